// Measures: format parameters, grid placement and its links to clefs and key signatures, the chunk list and
// its searches, and the 'meas' record.
#include <gtest/gtest.h>

#include "score/model/MeasureSimplePosChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// Checks CMeasure from its default values up to its saved record, mostly on a grid document that
// each test builds for itself. Measure(column, staff) picks a cell of that grid, so Measure(1, 0)
// follows Measure(0, 0) on the same staff and takes over its clef and key. Calls given nullptr for
// the transaction change the score without recording it. The pass tests go through PassFixture
// instead, whose history lets them compare the state before an edit, after it and after undo. The
// record tests set expected bytes built by hand against what Save writes, and feed such bytes to
// Read.
constexpr uint32_t kTagVert = MakeTag("vert");
constexpr uint32_t kTagText = MakeTag("text");

// The expected values stand in parameter order: the two distances, line spacing, lower level, line
// count, line base and hidden-line mask. Many later numbers start from these defaults, for example
// 609 for the spacing, and the record tests rely on them when a field is absent.
TEST(MeasureFormat, NewMeasureHasTheInitialValues) {
    CMeasure measure(7);
    EXPECT_EQ(measure.GetTag(), MakeTag("meas"));
    const int32_t expected[] = {2286, 2286, 609, 0x87ff900, 5, 0x8000, 0};
    for (int i = 0; i < CMeasure::ParamCount; ++i)
        EXPECT_EQ(measure.GetParam(i), expected[i]) << "parameter " << i;
    // Index 7 is one past the last parameter and reads as 0.
    EXPECT_EQ(measure.GetParam(7), 0);
    EXPECT_TRUE(measure.IsVisible());
    EXPECT_FALSE(measure.IsRepeatLast());
    EXPECT_FALSE(measure.IsMeasureSelected());
    EXPECT_FALSE(measure.IsMeasureHighlighted());
    EXPECT_EQ(measure.GetRecognitionRect().page, -1);
    // 0x2A000 is 172032, the length of a whole note in time units; the onsets in the voice tests
    // are fractions of it.
    EXPECT_EQ(measure.GetDuration(), 0x2A000);
}

// The middle of the staff stays at 0x8004 because the line base is 0x8000 + 5 - lines, in steps of
// half a line distance. Three lines start at 0x8002 and reach two steps up to the middle; six
// start at 0x7fff and reach five steps up.
TEST(MeasureFormat, LineCountKeepsTheLinesCentred) {
    struct Case {
        int32_t request, lines, mask, base, visible;
    };
    // A request for two lines is stored as three with mask 2, which hides the middle one (bit 1).
    // That leaves two visible lines placed evenly round the centre, so the stored count and the
    // visible count differ in this case.
    for (const Case& c : {Case{2, 3, 2, 0x8002, 2}, Case{1, 1, 0, 0x8004, 1}, Case{6, 6, 0, 0x7fff, 6},
                          Case{5, 5, 0, 0x8000, 5}}) {
        CMeasure measure(1);
        measure.SetParamDirect(CMeasure::ParamHiddenLines, 0x10); // cleared by every request but 2
        measure.SetLineCount(c.request);
        EXPECT_EQ(measure.GetParam(CMeasure::ParamLineCount), c.lines) << c.request;
        EXPECT_EQ(measure.GetParam(CMeasure::ParamHiddenLines), c.mask) << c.request;
        EXPECT_EQ(measure.GetParam(CMeasure::ParamLineBase), c.base) << c.request;
        EXPECT_EQ(measure.GetVisibleLineCount(), c.visible) << c.request;
    }
    // Hidden bits above the line count do not hide lines.
    CMeasure measure(2);
    // 0x21 sets bits 0 and 5. The measure has five lines, bits 0 to 4, so just bit 0 hides one and
    // four stay visible.
    measure.SetParamDirect(CMeasure::ParamHiddenLines, 0x21);
    EXPECT_EQ(measure.GetVisibleLineCount(), 4);
}

// Copying to an ossia staff takes three quarters of the line spacing and a quarter of the
// distances, cut to whole numbers: 609 * 3 / 4 = 456 and 2286 / 4 = 571. The lower level is a
// position, not a distance, and is copied unscaled.
TEST(MeasureFormat, CopyFormatScalesBetweenRegularAndOssiaStaves) {
    CGridTestDocument document;
    CPart* part = document.AddPart(1, 2, 1);
    part->GetSystemManager()->GetStaff(1)->SetOssiaKind(1);
    CMeasure* regular = document.Measure(0, 0);
    CMeasure* ossia = document.Measure(0, 1);
    regular->SetParamDirect(CMeasure::ParamLowerLevel, 0x87ff000);
    regular->SetRepeatLast(true);

    regular->CopyFormatTo(ossia, nullptr, true, false);
    EXPECT_EQ(ossia->GetParam(CMeasure::ParamLineSpacing), 456);
    EXPECT_EQ(ossia->GetParam(CMeasure::ParamDistanceAbove), 571);
    EXPECT_EQ(ossia->GetParam(CMeasure::ParamDistanceBelow), 571);
    EXPECT_EQ(ossia->GetParam(CMeasure::ParamLowerLevel), 0x87ff000);
    EXPECT_TRUE(ossia->IsRepeatLast());

    regular->SetParamDirect(CMeasure::ParamLineCount, 3);
    // The way back multiplies by 4/3 and by 4, so the cut fractions are lost: 456 becomes 608, not
    // 609, and 571 becomes 2284, not 2286. The regular measure now has 3 lines and the ossia still
    // 5, so a copied line count would show.
    ossia->CopyFormatTo(regular, nullptr, false, true);
    EXPECT_EQ(regular->GetParam(CMeasure::ParamLineSpacing), 608);
    EXPECT_EQ(regular->GetParam(CMeasure::ParamDistanceAbove), 2284);
    EXPECT_EQ(regular->GetParam(CMeasure::ParamLineCount), 3); // distances only
}

// The factor is a percentage: 2286 * 150 / 100 = 3429 exactly, while 609 gives 913.5 and is cut to
// 913. The lower level and the line values are not checked here.
TEST(MeasureFormat, ScaleDistancesTruncates) {
    CMeasure measure(1);
    measure.ScaleDistances(nullptr, 150);
    EXPECT_EQ(measure.GetParam(0), 3429);
    EXPECT_EQ(measure.GetParam(1), 3429);
    EXPECT_EQ(measure.GetParam(2), 913);
}

// The pitch is that of the open string plus the fret, with string 0 the lowest. On six lines
// string 5 is 76 when open, so fret 2 gives 78. A string beyond the line count has no open pitch
// and yields the bare fret, 3 for fret 3. The default tuning depends on the line count: string 0
// is 52 on six lines but 40 on five.
TEST(MeasureFormat, TablatureStringPitches) {
    CMeasure measure(1);
    measure.SetParamDirect(CMeasure::ParamLineCount, 6);
    EXPECT_EQ(measure.GetTabStringPitch(0, 0), 52);
    EXPECT_EQ(measure.GetTabStringPitch(5, 2), 78);
    EXPECT_EQ(measure.GetTabStringPitch(6, 0), 0);
    EXPECT_EQ(measure.GetTabStringPitch(6, 3), 3);
    measure.SetParamDirect(CMeasure::ParamLineCount, 5);
    EXPECT_EQ(measure.GetTabStringPitch(0, 0), 40);

    // A tablature clef of the measure tunes its strings.
    CGridTestDocument document;
    document.AddPart(1, 1, 1);
    CMeasure* grid = document.Measure(0, 0);
    CClefChunk* clef = AddClef(*grid, 900, 0, CClefChunk::KindTablature);
    // The clef's own tuning replaces the default for the line count: 43 for the open string plus
    // fret 1 makes 44.
    clef->SetTabStringPitch(0, 43);
    EXPECT_EQ(grid->GetStartClef(), clef);
    EXPECT_EQ(grid->GetTabStringPitch(0, 1), 44);
}

// Placing a measure fills two links at once, the slot in its column and the one in its staff, and
// ties it to its left neighbour. It shares the neighbour's key signature and clef objects instead
// of getting copies, so the key lists two measures but still starts at the first.
TEST(MeasureGrid, PlacedMeasureContinuesKeyAndEndClefAndStaysHidden) {
    CGridTestDocument document;
    CPart* part = document.AddPart(1, 1, 1);
    CSystemManager* grid = part->GetSystemManager();
    CMeasure* first = document.Measure(0, 0);
    CClefChunk* clef = AddClef(*first, 900, 0, CClefChunk::KindBass);
    CKeySignatureChunk* key = first->SetKeySignature(nullptr, 3, CKeySignatureChunk::kFlats, false);
    ASSERT_NE(key, nullptr);

    // The column is made without a measure, which leaves its slot free for the one placed by hand.
    CSystem* column = grid->CreateSystem(50, 51, 1, false);
    ASSERT_EQ(column->GetMeasure(0), nullptr);
    // Ownership passes into the grid with the unique_ptr; the returned raw pointer is what the
    // test goes on using.
    CMeasure* placed = CMeasure::SetSystemAndStaff(std::make_unique<CMeasure>(52), column, grid->GetStaff(0));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(column->GetMeasure(0), placed);
    EXPECT_EQ(grid->GetStaff(0)->GetMeasure(1), placed);
    // A measure built on its own is visible, so it is the placing that hides it.
    EXPECT_FALSE(placed->IsVisible());
    EXPECT_EQ(placed->GetKeySignature(), key);
    EXPECT_TRUE(key->IsFirstMeasure(first));
    EXPECT_EQ(key->GetMeasures().size(), 2u);
    EXPECT_EQ(placed->GetStartClef(), clef);
    EXPECT_EQ(placed->GetEndClef(), clef);
    EXPECT_EQ(clef->GetStartingMeasures().back(), placed);
    EXPECT_EQ(placed->GetPrev(), first);
    EXPECT_EQ(first->GetNext(), placed);
}

// A key signature lives as long as some measure uses it. Here it starts at the last column and has
// a single user, so removing that measure ends both.
TEST(MeasureGrid, RemovalUnlinksAndDestroysWhatIsLeftAlone) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 1, 2)->GetSystemManager();
    CMeasure* last = document.Measure(1, 0);
    const CKeySignatureChunk* key = last->SetKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
    ASSERT_TRUE(key && key->IsFirstMeasure(last));
    // The addresses are taken as base pointers while the objects are alive. After the removal they
    // serve for comparison alone and must not be dereferenced.
    const CScoreObject* keyAddress = key;
    const CScoreObject* measureAddress = last;

    RemovedObjectList removed;
    last->RemoveFromGrid(&removed);
    // The key signature had no other measure and died with it; both addresses are reported.
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0], keyAddress);
    EXPECT_EQ(removed[1], measureAddress);
    EXPECT_EQ(grid->GetSystem(1)->GetMeasure(0), nullptr);
    EXPECT_EQ(grid->GetStaff(0)->GetMeasure(1), nullptr);
    EXPECT_EQ(grid->GetStaff(0)->GetMeasureCount(), 2); // the slot stays
}

// An inherited clef is the same object that the earlier measure holds, so changing its kind in
// place would change that measure too. A measure without a clef of its own therefore gets a new
// one at position 0, and the measures after it inherit the new clef in turn.
TEST(MeasureLinks, StartClefKindGivesAnInheritingMeasureItsOwnClef) {
    CGridTestDocument document;
    document.AddPart(1, 1, 3);
    CMeasure* first = document.Measure(0, 0);
    CMeasure* second = document.Measure(1, 0);
    CClefChunk* treble = AddClef(*first, 900, 0, CClefChunk::KindTreble);
    ASSERT_EQ(second->GetStartClef(), treble);

    CClefChunk* own = second->SetStartClefKind(nullptr, CClefChunk::KindBass);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, treble);
    EXPECT_EQ(own->GetMeasure(), second);
    EXPECT_EQ(own->GetPosition(), 0);
    EXPECT_EQ(treble->GetKind(), CClefChunk::KindTreble); // the earlier measure's clef is not changed
    EXPECT_EQ(second->GetStartClef(), own);
    EXPECT_EQ(document.Measure(2, 0)->GetStartClef(), own);

    // An own clef changes in place; the same kind again changes nothing.
    EXPECT_EQ(second->SetStartClefKind(nullptr, CClefChunk::KindAlto), own);
    EXPECT_EQ(own->GetKind(), CClefChunk::KindAlto);
    // The count of one shows that the change of kind did not put a second clef beside the first.
    EXPECT_EQ(second->GetChunkCount(), 1);
    EXPECT_EQ(first->SetStartClefKind(nullptr, CClefChunk::KindTreble), treble);

    // Without any clef the measure gets one at position 0.
    CGridTestDocument bare;
    bare.AddPart(1, 1, 1);
    CClefChunk* inserted = bare.Measure(0, 0)->SetStartClefKind(nullptr, CClefChunk::KindPercussion);
    ASSERT_NE(inserted, nullptr);
    EXPECT_TRUE(bare.Grid()->GetStaff(0)->IsPercussion());
}

// Four measures share one key of 2 sharps and the second is set to 3 flats. With keepFollowing the
// third measure gets a new key object, again of 2 sharps, and the fourth follows that one. Without
// it the flats run on through both.
TEST(MeasureLinks, KeySignatureKeepFollowingLeavesTheNextMeasureItsKey) {
    for (bool keepFollowing : {true, false}) {
        CGridTestDocument document;
        document.AddPart(1, 1, 4);
        CKeySignatureChunk* shared =
            document.Measure(0, 0)->SetKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
        ASSERT_EQ(document.Measure(3, 0)->GetKeySignature(), shared);

        CKeySignatureChunk* changed =
            document.Measure(1, 0)->SetKeySignature(nullptr, 3, CKeySignatureChunk::kFlats, keepFollowing);
        ASSERT_NE(changed, shared);
        EXPECT_TRUE(changed->IsFirstMeasure(document.Measure(1, 0)));
        EXPECT_EQ(document.Measure(0, 0)->GetKeySignature(), shared);
        const CKeySignatureChunk* next = document.Measure(2, 0)->GetKeySignature();
        ASSERT_NE(next, nullptr);
        if (keepFollowing) {
            EXPECT_NE(next, changed);
            EXPECT_EQ(next->GetCount(), 2);
            EXPECT_EQ(next->GetKind(), CKeySignatureChunk::kSharps);
            EXPECT_TRUE(next->IsFirstMeasure(document.Measure(2, 0)));
        } else {
            EXPECT_EQ(next, changed);
        }
        EXPECT_EQ(document.Measure(3, 0)->GetKeySignature(), next);
        // The same key again records and changes nothing.
        EXPECT_EQ(document.Measure(1, 0)->SetKeySignature(nullptr, 3, CKeySignatureChunk::kFlats, true),
                  changed);
    }
}

// The preference takes the width away from a measure that merely continues a clef. The measure
// that holds the clef keeps its 350, and one outside any staff has no clef and so no width.
TEST(MeasureLinks, StartClefWidthFollowsTheShowClefsPreference) {
    CGridTestDocument document;
    document.AddPart(1, 1, 2);
    AddClef(*document.Measure(0, 0), 900, 0, CClefChunk::KindTreble);
    EXPECT_EQ(document.Measure(1, 0)->GetStartClefWidth(100), 350);
    document.settings.SetPreferenceInt(8254, 1);
    EXPECT_EQ(document.Measure(1, 0)->GetStartClefWidth(100), 0);
    EXPECT_EQ(document.Measure(0, 0)->GetStartClefWidth(100), 350);
    EXPECT_EQ(CMeasure(5).GetStartClefWidth(100), 0);
}

// The list is sorted by position whatever the tag: 105 at 0, then 102 at 0x1000. The three at
// 0x4000 stay as they were added, 101, 103, 104, although texts and a vertical event are mixed.
// Saving writes the ids in this order, so it has to be stable.
TEST(MeasureChunkList, EqualPositionsKeepTheOrderOfInsertion) {
    CGridTestDocument document;
    document.AddPart(1, 1, 1);
    CMeasure& measure = *document.Measure(0, 0);
    AddTagged(measure, kTagText, 101, 0x4000);
    AddTagged(measure, kTagVert, 102, 0x1000);
    AddTagged(measure, kTagText, 103, 0x4000);
    AddTagged(measure, kTagVert, 104, 0x4000);
    AddTagged(measure, kTagVert, 105, 0);
    std::vector<int32_t> order;
    for (int i = 0; i < measure.GetChunkCount(); ++i)
        order.push_back(measure.GetChunk(i)->GetId());
    EXPECT_EQ(order, (std::vector<int32_t>{105, 102, 101, 103, 104}));
    // A chunk already held is not added twice.
    measure.AddChunk(measure.GetChunk(0));
    EXPECT_EQ(measure.GetChunkCount(), 5);
}

// The searches step from a held chunk to the next or previous one with the tag, and tag 0 matches
// any kind. A chunk that the measure does not hold gives no starting point, so the result is
// nullptr.
TEST(MeasureChunkList, Searches) {
    CGridTestDocument document;
    document.AddPart(1, 1, 1);
    CMeasure& measure = *document.Measure(0, 0);
    CMeasureChunk* a = AddTagged(measure, kTagVert, 101, 0x1000);
    CMeasureChunk* text = AddTagged(measure, kTagText, 102, 0x2000);
    CMeasureChunk* b = AddTagged(measure, kTagVert, 103, 0x3000);
    CMeasureChunk* c = AddTagged(measure, kTagVert, 104, 0x6000);

    EXPECT_EQ(measure.FindNextChunk(a, kTagVert), b);
    EXPECT_EQ(measure.FindNextChunk(a, 0), text);
    EXPECT_EQ(measure.FindPrevChunk(c, kTagText), text);
    EXPECT_EQ(measure.FindFirstChunk(kTagVert), a);
    EXPECT_EQ(measure.FindLastChunk(kTagVert), c);
    CMeasureChunk stranger(kTagVert, 999);
    EXPECT_EQ(measure.FindNextChunk(&stranger, 0), nullptr);
    EXPECT_EQ(measure.FindPrevChunk(&stranger, 0), nullptr);

    // Nearest vertical event: equal distances keep the earlier one; a direction limits the side.
    EXPECT_EQ(measure.FindNearestVerticalEvent(0x2000, 0), a);
    EXPECT_EQ(measure.FindNearestVerticalEvent(0x2000, 1), b);
    EXPECT_EQ(measure.FindNearestVerticalEvent(0x5000, 0), c);
    // Direction -1 looks to the left alone, and the first event, at 0x1000, lies to the right of
    // 0x0800.
    EXPECT_EQ(measure.FindNearestVerticalEvent(0x0800, -1), nullptr);
    EXPECT_EQ(measure.CountVerticals(), 3);

    // Ids: the key signature, though not in the list, is found first.
    CKeySignatureChunk* key = measure.SetKeySignature(nullptr, 1, CKeySignatureChunk::kSharps, false);
    EXPECT_EQ(measure.FindChunkById(key->GetId()), key);
    EXPECT_EQ(measure.FindChunkById(103), b);
    EXPECT_EQ(measure.FindChunkById(5555), nullptr);
    std::map<uint32_t, int> counts;
    measure.CountChunkTags(counts);
    EXPECT_EQ(counts[kTagVert], 3);
    EXPECT_EQ(counts[MakeTag("kysg")], 1);
}

// Emptiness is about the kind of chunk, not the chunk count: a clef and a meta event leave the
// measure empty, while one text ends that. The staff's answer changes along with its measure's.
TEST(MeasureChunkList, EmptyMeasuresHoldOnlyClefsAndMetaEvents) {
    CGridTestDocument document;
    document.AddPart(1, 1, 1);
    CMeasure& measure = *document.Measure(0, 0);
    EXPECT_TRUE(measure.IsEmpty());
    AddClef(measure, 900, 0, CClefChunk::KindTreble);
    AddTagged(measure, MakeTag("meta"), 901, 0);
    EXPECT_TRUE(measure.IsEmpty());
    EXPECT_TRUE(document.Grid()->GetStaff(0)->IsEmpty());
    AddTagged(measure, kTagText, 902, 0x100);
    EXPECT_FALSE(measure.IsEmpty());
    EXPECT_FALSE(document.Grid()->GetStaff(0)->IsEmpty());
}

// A clef in the middle of a measure sets its end clef and the start clef of the next measure, but
// not its own start clef. Taking the bass clef away has to reset both links to the treble clef;
// otherwise they would point at a removed object.
TEST(MeasureChunkList, RemovingAClefRelinksTheStaff) {
    CGridTestDocument document;
    document.AddPart(1, 1, 3);
    CClefChunk* treble = AddClef(*document.Measure(0, 0), 900, 0, CClefChunk::KindTreble);
    CClefChunk* bass = AddClef(*document.Measure(1, 0), 901, 0x4000, CClefChunk::KindBass);
    EXPECT_EQ(document.Measure(1, 0)->GetStartClef(), treble);
    EXPECT_EQ(document.Measure(1, 0)->GetEndClef(), bass);
    EXPECT_EQ(document.Measure(2, 0)->GetStartClef(), bass);

    RemovedObjectList removed;
    EXPECT_TRUE(document.Measure(1, 0)->RemoveChunk(bass, true, &removed));
    EXPECT_EQ(removed.size(), 1u);
    EXPECT_EQ(document.Measure(1, 0)->GetChunkCount(), 0);
    EXPECT_EQ(document.Measure(1, 0)->GetEndClef(), treble);
    EXPECT_EQ(document.Measure(2, 0)->GetStartClef(), treble);
    EXPECT_FALSE(document.Measure(1, 0)->RemoveChunk(treble, true, nullptr)); // not this measure's
}

// Moving hands over the chunk objects themselves: the pointer stays the same, its measure link
// changes, and it is sorted among the target's chunks, so 0x100 comes before 0x200.
TEST(MeasureChunkList, MovingAllChunksKeepsOneOwner) {
    CGridTestDocument document;
    document.AddPart(1, 1, 2);
    CMeasure& from = *document.Measure(0, 0);
    CMeasure& to = *document.Measure(1, 0);
    CMeasureChunk* chunk = AddTagged(from, kTagText, 101, 0x100);
    AddTagged(to, kTagText, 102, 0x200);
    from.MoveAllChunksTo(&to);
    EXPECT_EQ(from.GetChunkCount(), 0);
    ASSERT_EQ(to.GetChunkCount(), 2);
    EXPECT_EQ(to.GetChunk(0), chunk);
    EXPECT_EQ(chunk->GetMeasure(), &to);

    RemovedObjectList removed;
    to.SetRepeatLast(true);
    // Detaching reports both chunks in the removed list and also resets the measure, which loses
    // its repeat mark and becomes hidden.
    to.DetachAllChunks(&removed, true);
    EXPECT_EQ(to.GetChunkCount(), 0);
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_FALSE(to.IsRepeatLast());
    EXPECT_FALSE(to.IsVisible());
}

// A vertical event at the position with chords (or, for negative voices, rests) in the given voices.
CVerticalEventChunk* AddEvent(CMeasure& measure, int32_t id, int32_t position, std::vector<int> voices,
                              bool grace = false, int32_t onset = 0) {
    // Child ids run from ten times the event's id: event 12 with two voices holds 121 and 122.
    // Event ids used in one test must therefore keep these ranges apart.
    auto event = std::make_unique<CVerticalEventChunk>(id);
    event->SetMeasurePosition(position);
    event->SetGrace(grace);
    event->SetOnset(onset);
    int32_t childId = id * 10;
    for (int voice : voices) {
        std::unique_ptr<CDurationChunk> chunk;
        if (voice < 0)
            chunk = std::make_unique<CRestChunk>(++childId, 2);
        else
            chunk = std::make_unique<CStemChunk>(++childId);
        // Rests are coded as -(slot + 1), since a plain minus could not express slot 0: -1 is a
        // rest in slot 0 and -2 one in slot 1.
        int32_t slot = voice < 0 ? -voice - 1 : voice;
        chunk->SetVoiceIndex(slot);
        // The event takes the raw pointer first and the unique_ptr lets go of it afterwards, so in
        // the end the event alone owns the chunk.
        EXPECT_TRUE(event->TakeVoiceChunk(chunk.get(), slot));
        EXPECT_EQ(event->GetVoiceChunk(voice < 0 ? -voice - 1 : voice), chunk.get());
        chunk.release();
    }
    // The pointer is fetched before release() empties the unique_ptr; from AddChunk on the measure
    // owns the event.
    CVerticalEventChunk* added = event.get();
    measure.AddChunk(event.release());
    return added;
}

// The grace event is added before the first main event at the same position and onset, so it
// stands ahead of it in the list. Positions place the events in the layout while onsets give their
// time: 86016 is half of 172032 and 129024 is three quarters. Searches by position and by time
// thus use separate values.
TEST(MeasureVoices, SearchesAndQueriesOverVerticalEvents) {
    CGridTestDocument document;
    document.AddPart(1, 1, 2);
    CMeasure& measure = *document.Measure(0, 0);
    CVerticalEventChunk* grace = AddEvent(measure, 11, 0x1000, {1}, true, 0);
    CVerticalEventChunk* first = AddEvent(measure, 12, 0x1000, {0, 2}, false, 0);
    CVerticalEventChunk* second = AddEvent(measure, 13, 0x4000, {2}, false, 86016);
    CVerticalEventChunk* third = AddEvent(measure, 14, 0x6000, {0}, false, 129024);

    EXPECT_EQ(measure.FindNextMainVertical(nullptr), first);
    EXPECT_EQ(measure.FindNextMainVertical(first), second);
    EXPECT_EQ(measure.FindPrevMainVertical(first), nullptr); // the grace event does not count
    // A null start means from the far end: the forward search then gives the first main event and
    // the backward search the last.
    EXPECT_EQ(measure.FindPrevMainVertical(nullptr), third);
    // With neither flag the grace event is found, being first in the list; setting either flag
    // leads to the main event.
    EXPECT_EQ(measure.FindVerticalAtPosition(0x1000, false, false), grace);
    EXPECT_EQ(measure.FindVerticalAtPosition(0x1000, true, false), first);
    EXPECT_EQ(measure.FindVerticalAtPosition(0x1000, false, true), first);
    EXPECT_EQ(measure.FindVerticalAtTime(86016, false), second);
    EXPECT_EQ(measure.FindVerticalAtTime(0, true), first);
    // 0.75 * 172032 = 129024, the onset of the third event. 0.7 comes to about 120422, where
    // nothing starts, and the search does not fall back to a neighbour.
    EXPECT_EQ(measure.FindVerticalAtFraction(0.75, false), third); // 3/4 of a whole note
    EXPECT_EQ(measure.FindVerticalAtFraction(0.7, false), nullptr);

    // Voice chunks: within an event first, then the following events.
    CDurationChunk* firstV0 = first->GetVoiceChunk(0);
    EXPECT_EQ(measure.GetNextVoiceChunk(nullptr), grace->GetVoiceChunk(1));
    EXPECT_EQ(measure.GetNextVoiceChunk(firstV0), first->GetVoiceChunk(2));
    EXPECT_EQ(measure.GetNextVoiceChunk(first->GetVoiceChunk(2)), second->GetVoiceChunk(2));
    // The second event has no chunk in voice 0, so the search passes over it to the third.
    EXPECT_EQ(measure.FindNextVoiceChunk(firstV0, 0), third->GetVoiceChunk(0));
    EXPECT_EQ(measure.FindNextVoiceChunk(nullptr, 2), first->GetVoiceChunk(2));
    EXPECT_EQ(measure.FindPrevVoiceChunk(third->GetVoiceChunk(0), 2), second->GetVoiceChunk(2));
    EXPECT_EQ(measure.FindNextVoiceChunk(firstV0, 4), nullptr);
    CDurationChunk* previous = nullptr;
    CDurationChunk* next = nullptr;
    // The chunk marks a place in time and need not belong to the voice asked for: this one is in
    // voice 2, and its neighbours are sought in voice 0.
    measure.FindVoiceNeighbours(second->GetVoiceChunk(2), 0, previous, next);
    EXPECT_EQ(previous, firstV0);
    EXPECT_EQ(next, third->GetVoiceChunk(0));

    // Voices 0, 1 and 2 are used; a voice above 3 never is.
    EXPECT_TRUE(measure.UsesVoice(1));
    EXPECT_FALSE(measure.UsesVoice(3));
    EXPECT_FALSE(measure.UsesVoice(4));
    EXPECT_EQ(measure.CountUsedVoices(), 3);
    EXPECT_EQ(measure.CountVerticals(), 4);
    EXPECT_EQ(measure.IsSingleWholeRest(), nullptr);
    second->GetVoiceChunk(2)->Select();
    EXPECT_EQ(measure.CountSelectedVerticals(), 1);
    EXPECT_TRUE(measure.HasSelectedChunk(0));

    // The staff walks on into the next measure.
    CStaff* staff = document.Grid()->GetStaff(0);
    CVerticalEventChunk* later = AddEvent(*document.Measure(1, 0), 21, 0x100, {3});
    EXPECT_EQ(staff->FindNextMainVertical(third), later);
    EXPECT_EQ(staff->FindPrevMainVertical(later), third);
    EXPECT_EQ(staff->FindNextDurationChunk(third->GetVoiceChunk(0)), later->GetVoiceChunk(3));
    // No chunk of the first measure is in voice 3, so the staff's search has to cross the barline;
    // the measure's own searches end at the last event.
    EXPECT_EQ(staff->FindNextDurationChunkInVoice(firstV0, 3), later->GetVoiceChunk(3));
    EXPECT_EQ(staff->FindPrevVoiceChunk(later->GetVoiceChunk(3), 2), second->GetVoiceChunk(2));
    EXPECT_TRUE(staff->UsesVoice(3));
}

// The clef does not stand in the way, and the rest is found in slot 1, so it need not be in the
// first voice. A second event ends the case even though it has no voice chunks at all.
TEST(MeasureVoices, SingleWholeRest) {
    CGridTestDocument document;
    document.AddPart(1, 1, 1);
    CMeasure& measure = *document.Measure(0, 0);
    AddClef(measure, 900, 0, CClefChunk::KindTreble);
    CVerticalEventChunk* event = AddEvent(measure, 11, 0, {-2});
    CDurationChunk* rest = measure.IsSingleWholeRest();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest, event->GetVoiceChunk(1));
    AddEvent(measure, 12, 0x4000, {});
    EXPECT_EQ(measure.IsSingleWholeRest(), nullptr);
}

// ---- Passes over the chunks, with undo
// ------------------------------------------------------------------------

// A document with one measure and a history that records the passes.
struct PassFixture {
    PassFixture() {
        document.AddPart(1, 1, 1);
        history.SetOwner(&document);
    }
    CMeasure& Measure() { return *document.Measure(0, 0); }
    // Runs the pass as one undo group.
    template <typename Pass> void Run(Pass pass) {
        // All that the pass changes lands in one group, so a single Undo takes the whole run back.
        // Two runs need two.
        transaction.Begin(1);
        pass(&transaction);
        transaction.End();
    }

    // The order of these members matters: the transaction is built from the addresses of the two
    // above it, and since members are destroyed in reverse, it goes before they do.
    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

// The lowest pitch is the minimum over the chunks with the tag, or over the selected ones alone
// when the flag is set. Without a match the result stays INT32_MAX, so a caller has to test for
// that before using it as a pitch.
TEST(MeasurePasses, LowestPitchAndPitchesOfATag) {
    PassFixture f;
    const uint32_t breath = MakeTag("brth");
    auto add = [&](uint32_t tag, int32_t id, int32_t pitch) {
        auto chunk = std::make_unique<CMeasureSimplePosChunk>(tag, id, pitch);
        CMeasureSimplePosChunk* added = chunk.get();
        f.Measure().AddChunk(chunk.release());
        return added;
    };
    CMeasureSimplePosChunk* high = add(breath, 61, 0x8800C00);
    CMeasureSimplePosChunk* low = add(breath, 62, 0x8800400);
    CMeasureSimplePosChunk* other = add(MakeTag("expr"), 63, 0x8000000);
    high->Select();
    EXPECT_EQ(f.Measure().GetLowestPitch(breath, false), 0x8800400);
    EXPECT_EQ(f.Measure().GetLowestPitch(breath, true), 0x8800C00);
    EXPECT_EQ(f.Measure().GetLowestPitch(MakeTag("pedl"), false), INT32_MAX);

    // The flag limits the change to selected chunks, here just the high one. The second run
    // changes both, and the chunk with another tag is never touched.
    f.Run([&](COperationTransaction* t) { f.Measure().SetPitchOfChunks(t, breath, true, 0x8801000); });
    EXPECT_EQ(high->GetPitch(), 0x8801000);
    EXPECT_EQ(low->GetPitch(), 0x8800400);
    f.Run([&](COperationTransaction* t) { f.Measure().SetPitchOfChunks(t, breath, false, 0x8802000); });
    EXPECT_EQ(high->GetPitch(), 0x8802000);
    EXPECT_EQ(low->GetPitch(), 0x8802000);
    EXPECT_EQ(other->GetPitch(), 0x8000000);
    f.history.Undo();
    f.history.Undo();
    EXPECT_EQ(high->GetPitch(), 0x8800C00);
    EXPECT_EQ(low->GetPitch(), 0x8800400);
}

// Each case marks chords, rests or both. The first event holds a chord and a rest together, so the
// choice must be made per voice chunk and not per event; the second event has a rest in slot 0,
// where the first has its chord.
TEST(MeasurePasses, ParametersOfRestsAndChords) {
    struct Case {
        bool chords, rests;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "chords " << c.chords << " rests " << c.rests);
        PassFixture f;
        CVerticalEventChunk* first = AddEvent(f.Measure(), 11, 0x1000, {0, -2});
        CVerticalEventChunk* second = AddEvent(f.Measure(), 12, 0x4000, {-1});
        f.Run([&](COperationTransaction* t) {
            f.Measure().SetRestAndChordParam(t, CDurationChunk::ParamFermata, 1, c.chords, c.rests);
        });
        EXPECT_EQ(first->GetVoiceChunk(0)->GetFermata(), c.chords ? 1 : 0);
        EXPECT_EQ(first->GetVoiceChunk(1)->GetFermata(), c.rests ? 1 : 0);
        EXPECT_EQ(second->GetVoiceChunk(0)->GetFermata(), c.rests ? 1 : 0);
        f.history.Undo();
        EXPECT_EQ(first->GetVoiceChunk(0)->GetFermata(), 0);
        EXPECT_EQ(first->GetVoiceChunk(1)->GetFermata(), 0);
        EXPECT_EQ(second->GetVoiceChunk(0)->GetFermata(), 0);
    }
}

TEST(MeasurePasses, OnlySelectedChordsToggleTheirFlag) {
    PassFixture f;
    CVerticalEventChunk* first = AddEvent(f.Measure(), 11, 0x1000, {0, 2, -2});
    CVerticalEventChunk* second = AddEvent(f.Measure(), 12, 0x4000, {0});
    first->GetVoiceChunk(0)->Select();
    first->GetVoiceChunk(1)->Select(); // a rest: not a chord
    CDurationChunk* selected = first->GetVoiceChunk(0);
    // The starting value is read instead of assumed. The toggle turns 0 into 1 and anything else
    // into 0, and a second run has to bring the starting value back.
    const int32_t side = selected->GetParam(5);
    const int32_t others = first->GetVoiceChunk(2)->GetParam(5);
    ASSERT_EQ(second->GetVoiceChunk(0)->GetParam(5), others);
    f.Run([&](COperationTransaction* t) { f.Measure().ToggleSelectedChordFlag(t); });
    EXPECT_EQ(selected->GetParam(5), side == 0 ? 1 : 0);
    EXPECT_EQ(first->GetVoiceChunk(2)->GetParam(5), others);
    EXPECT_EQ(second->GetVoiceChunk(0)->GetParam(5), others);
    f.Run([&](COperationTransaction* t) { f.Measure().ToggleSelectedChordFlag(t); });
    EXPECT_EQ(selected->GetParam(5), side);
    f.history.Undo();
    EXPECT_EQ(selected->GetParam(5), side == 0 ? 1 : 0);
    f.history.Undo();
    EXPECT_EQ(selected->GetParam(5), side);
}

TEST(MeasurePasses, HeadShapesOfMatchingAndOfSelectedHeads) {
    PassFixture f;
    CVerticalEventChunk* first = AddEvent(f.Measure(), 11, 0x1000, {0, 1});
    CVerticalEventChunk* second = AddEvent(f.Measure(), 12, 0x4000, {0});
    // AddNote gets a note made with new, and the chord keeps it. The static_cast requires a chord
    // in that voice, so the events here are built without rests.
    auto head = [](CVerticalEventChunk* event, int voice, int32_t id, int32_t word) {
        CNoteChunk* note = new CNoteChunk(id, word);
        static_cast<CStemChunk*>(event->GetVoiceChunk(voice))->AddNote(note);
        return note;
    };
    CNoteChunk* low = head(first, 0, 801, 0x8000004);
    CNoteChunk* high = head(first, 0, 802, 0x8000008);
    CNoteChunk* other = head(first, 1, 803, 0x8000004);
    CNoteChunk* later = head(second, 0, 804, 0x8000004);
    auto shapes = [&] {
        return std::vector<int32_t>{low->GetHeadShape(), high->GetHeadShape(), other->GetHeadShape(),
                                    later->GetHeadShape()};
    };

    // Every head at the model's staff position, in every chord.
    f.Run([&](COperationTransaction* t) { f.Measure().SetHeadShapes(t, later, 2); });
    EXPECT_EQ(shapes(), (std::vector<int32_t>{2, 0, 2, 2}));
    f.Run([&](COperationTransaction* t) { f.Measure().SetHeadShapes(t, nullptr, 3); });
    EXPECT_EQ(shapes(), (std::vector<int32_t>{3, 3, 3, 3}));
    // Only the selected chord's heads.
    first->GetVoiceChunk(0)->Select();
    // The selection is on the chord, not on its heads, and covers both heads of the first event's
    // voice 0.
    f.Run([&](COperationTransaction* t) { f.Measure().SetSelectedHeadShapes(t, 1); });
    EXPECT_EQ(shapes(), (std::vector<int32_t>{1, 1, 3, 3}));
    for (int step = 0; step < 3; ++step)
        f.history.Undo();
    EXPECT_EQ(shapes(), (std::vector<int32_t>{0, 0, 0, 0}));
}

// The number printed after a text is the line stored in the entry, not its index, so the output
// shows whether entries were renumbered as well as moved. An empty entry prints as a dash.
std::string Lyrics(const CVerticalEventChunk& event) {
    std::string text;
    for (int line = 0; line < event.GetLyricCount(); ++line) {
        const CVeLyric entry = event.GetLyric(line);
        text += entry.IsEmpty() ? std::string("-") : entry.GetText() + std::to_string(entry.GetLine());
        text += ' ';
    }
    return text;
}

TEST(MeasurePasses, LyricLinesAreDeletedAndInsertedInEveryEvent) {
    PassFixture f;
    CVerticalEventChunk* first = AddEvent(f.Measure(), 11, 0x1000, {0});
    CVerticalEventChunk* second = AddEvent(f.Measure(), 12, 0x4000, {0});
    for (int line = 0; line < 3; ++line)
        first->SetLyric(CVeLyric(std::string(1, char('a' + line)), ' ', line), line);
    second->SetLyric(CVeLyric("x", ' ', 0), 0);

    f.Run([&](COperationTransaction* t) { f.Measure().DeleteLyricLine(t, 1); });
    EXPECT_EQ(Lyrics(*first), "a0 c1 ");
    EXPECT_EQ(Lyrics(*second), "x0 "); // no line 1 to delete
    f.Run([&](COperationTransaction* t) { f.Measure().DeleteLyricLine(t, 0); });
    EXPECT_EQ(Lyrics(*first), "c0 ");
    EXPECT_EQ(Lyrics(*second), "");
    f.history.Undo();
    f.history.Undo();
    EXPECT_EQ(Lyrics(*first), "a0 b1 c2 ");
    EXPECT_EQ(Lyrics(*second), "x0 ");

    // The two undone deletions are dropped before the new edits are recorded, so the Redo at the
    // end can repeat nothing but the first insertion.
    f.history.DiscardRedo();
    f.Run([&](COperationTransaction* t) { f.Measure().InsertLyricLine(t, 0); });
    EXPECT_EQ(Lyrics(*first), "- a1 b2 c3 ");
    EXPECT_EQ(Lyrics(*second), "- x1 ");
    f.Run([&](COperationTransaction* t) { f.Measure().InsertLyricLine(t, 3); });
    EXPECT_EQ(Lyrics(*first), "- a1 b2 - c4 ");
    EXPECT_EQ(Lyrics(*second), "- x1 ");
    f.history.Undo();
    f.history.Undo();
    EXPECT_EQ(Lyrics(*first), "a0 b1 c2 ");
    EXPECT_EQ(Lyrics(*second), "x0 ");
    f.history.Redo();
    EXPECT_EQ(Lyrics(*first), "- a1 b2 c3 ");
}

// ---- The 'meas' record
// -----------------------------------------------------------------------------------------

CRecordBytes MeasureBody(int32_t system, int32_t staff, int32_t key, bool withRect) {
    // Builds the body up to the repeat flag: 42 bytes without a rectangle, 58 with one. The caller
    // adds the chunk count and ids. The three ids are those of the system, the staff and the key
    // signature, with 0 for no key started here. The two distances differ, and one is negative, so
    // swapped fields or a lost sign would show.
    CRecordBytes body;
    body.U32(uint32_t(system)).U32(uint32_t(staff)).U32(uint32_t(key));
    body.U32(2000).U32(uint32_t(-30)).U16(700);    // distances, line spacing
    body.U32(0x87ff000).U32(0x8002).U32(3).U32(2); // lower level, line base, line count, mask
    if (withRect)
        body.U16(4).U32(10).U32(110).U32(20).U32(220); // page, left, right, top, bottom
    else
        body.U16(0xFFFF);
    body.U8(0).U8(1); // visible, repeat last
    return body;
}

void GiveRecordValues(CMeasure& measure) {
    measure.SetParamDirect(0, 2000);
    measure.SetParamDirect(1, -30);
    measure.SetParamDirect(2, 700);
    measure.SetParamDirect(3, 0x87ff000);
    // The request for two lines produces the stored values of the body: three lines, base 0x8002
    // and mask 2.
    measure.SetLineCount(2);
    measure.SetVisibleDirect(false);
    measure.SetRepeatLast(true);
}

TEST(MeasureRecord, WritesTheBodyOfTheRecordTable) {
    for (bool withRect : {false, true}) {
        CGridTestDocument document;
        document.AddPart(1, 1, 1);
        CMeasure& measure = *document.Measure(0, 0);
        GiveRecordValues(measure);
        if (withRect) {
            tagRecogRect rect;
            // Set takes left, top, right, bottom, while the record stores left, right, top,
            // bottom, so the middle two values change places between here and the bytes.
            rect.Set(4, 10, 20, 110, 220);
            measure.SetRecognitionRectDirect(rect);
        }
        CZudWriter writer;
        measure.Save(writer, false);
        CRecordBytes body =
            MeasureBody(measure.GetSystem()->GetId(), measure.GetStaff()->GetId(), 0, withRect);
        body.U16(0);
        EXPECT_EQ(WrittenBytes(writer), CRecordBytes::Record("meas", measure.GetId(), body).bytes)
            << withRect;
        // Without a rectangle the visible flag stands 40 bytes into the body.
        if (!withRect) {
            EXPECT_EQ(WrittenBytes(writer)[10 + 40], 0);
        }
    }
}

// A key signature is written by the measure where it begins: that measure's record carries its id
// and the key's own record follows. A measure further along the same key writes neither, so the
// key is saved once.
TEST(MeasureRecord, WritesChunkIdsAndTheKeySignatureItStarts) {
    CGridTestDocument document;
    document.AddPart(1, 1, 2);
    CMeasure& measure = *document.Measure(0, 0);
    GiveRecordValues(measure);
    CKeySignatureChunk* key = measure.SetKeySignature(nullptr, 3, CKeySignatureChunk::kFlats, false);
    ASSERT_EQ(document.Measure(1, 0)->GetKeySignature(), key);

    CZudWriter writer;
    measure.Save(writer, false);
    CRecordBytes body =
        MeasureBody(measure.GetSystem()->GetId(), measure.GetStaff()->GetId(), key->GetId(), false);
    body.U16(0);
    CRecordBytes expected = CRecordBytes::Record("meas", measure.GetId(), body);
    // The key signature's record: kind, count, change shown at the line end, hidden.
    expected.Raw(CRecordBytes::Record("kysg", key->GetId(), CRecordBytes().U8(0x20).U8(3).U8(1).U8(0)).bytes);
    EXPECT_EQ(WrittenBytes(writer), expected.bytes);

    // A measure that continues the key writes id 0 and no key record.
    CZudWriter next;
    document.Measure(1, 0)->Save(next, false);
    // A record header of 10 bytes is followed by a body of 44: the 42 fixed bytes and an empty
    // two-byte chunk count.
    EXPECT_EQ(next.Size(), 10u + 44u);
    // The key id starts 8 bytes into the body, after the system and staff ids; this is its last
    // byte.
    EXPECT_EQ(next.Data()[10 + 8 + 3], 0);
}

TEST(MeasureRecord, ListsItsChunkIdsInListOrderBeforeTheirRecords) {
    CGridTestDocument document;
    document.AddPart(1, 1, 1);
    CMeasure& measure = *document.Measure(0, 0);
    GiveRecordValues(measure);
    AddTagged(measure, MakeTag("text"), 71, 0x4000);
    AddTagged(measure, MakeTag("text"), 72, 0x1000);
    AddTagged(measure, MakeTag("text"), 73, 0x4000);

    CZudWriter writer;
    measure.Save(writer, false);
    CRecordBytes body = MeasureBody(measure.GetSystem()->GetId(), measure.GetStaff()->GetId(), 0, false);
    body.U16(3).U32(72).U32(71).U32(73);
    const std::vector<uint8_t> expected = CRecordBytes::Record("meas", measure.GetId(), body).bytes;
    const std::vector<uint8_t> written = WrittenBytes(writer);
    // The chunks' own records follow the measure's, so the output has to be longer than the
    // expected part. The check also keeps the range taken below inside the written bytes.
    ASSERT_GT(written.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + std::ptrdiff_t(expected.size())),
              expected);
}

// Reading depends on the version passed to the reader. AtEnd after each record shows that the
// fields were taken in step with the bytes, since a field too many or too few would leave the
// reader elsewhere.
TEST(MeasureRecord, ReadsByVersionAndIntoItsReferenceRows) {
    CRecordBytes body = MeasureBody(31, 32, 33, true);
    body.U16(2).U32(41).U32(42);
    CMeasure measure(5);
    CRecordReader reader(585, CRecordBytes::Record("meas", 5, body).bytes, nullptr);
    measure.Read(*reader);
    EXPECT_FALSE(reader->Overrun());
    EXPECT_TRUE(reader->AtEnd());
    const int32_t expected[] = {2000, -30, 700, 0x87ff000, 3, 0x8002, 2};
    for (int i = 0; i < CMeasure::ParamCount; ++i)
        EXPECT_EQ(measure.GetParam(i), expected[i]) << "parameter " << i;
    tagRecogRect rect;
    rect.Set(4, 10, 20, 110, 220);
    EXPECT_EQ(measure.GetRecognitionRect(), rect);
    EXPECT_FALSE(measure.IsVisible());
    EXPECT_TRUE(measure.IsRepeatLast());
    // Reading stores ids and links nothing yet. The rows hold, in order, the system, the staff,
    // the chunks and the key signature, which is not the order in the record, where the key id
    // comes before the chunks.
    const auto& rows = measure.PendingReferences();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], std::vector<int32_t>{31});
    EXPECT_EQ(rows[1], std::vector<int32_t>{32});
    EXPECT_EQ(rows[2], (std::vector<int32_t>{41, 42}));
    EXPECT_EQ(rows[3], std::vector<int32_t>{33});

    // Version 575 has no line base, line count or mask: the measure keeps its 5 lines.
    CRecordBytes old;
    // Here the recognition page follows straight after the lower level. The line values then come
    // from the constructor, not from the record.
    old.U32(31).U32(32).U32(0).U32(2000).U32(2000).U16(700).U32(0x87ff000).U16(0xFFFF).U8(1).U8(0).U16(0);
    CMeasure older(6);
    CRecordReader oldReader(575, CRecordBytes::Record("meas", 6, old).bytes, nullptr);
    older.Read(*oldReader);
    EXPECT_TRUE(oldReader->AtEnd());
    EXPECT_EQ(older.GetParam(CMeasure::ParamLineCount), 5);
    EXPECT_EQ(older.GetParam(CMeasure::ParamLineBase), 0x8000);
    EXPECT_EQ(older.GetParam(CMeasure::ParamHiddenLines), 0);
    EXPECT_TRUE(older.IsVisible());
}

TEST(MeasureRecord, OutOfRangeLineCountsAndMasksReadAsDefaults) {
    struct Case {
        uint32_t count, mask;
        int32_t lines, base, hidden;
    };
    for (const Case& c : {Case{40, 0, 5, 0x8000, 0}, Case{uint32_t(-1), 0, 5, 0x8000, 0},
                          Case{3, 0x8, 3, 0x7777, 0}, Case{3, 0x5, 3, 0x7777, 5}}) {
        CRecordBytes body;
        body.U32(1).U32(2).U32(0).U32(0).U32(0).U16(609).U32(0).U32(0x7777).U32(c.count).U32(c.mask);
        body.U16(0xFFFF).U8(1).U8(0).U16(0);
        CMeasure measure(5);
        CRecordReader reader(585, CRecordBytes::Record("meas", 5, body).bytes, nullptr);
        measure.Read(*reader);
        EXPECT_EQ(measure.GetParam(CMeasure::ParamLineCount), c.lines) << c.count;
        EXPECT_EQ(measure.GetParam(CMeasure::ParamLineBase), c.base) << c.count;
        EXPECT_EQ(measure.GetParam(CMeasure::ParamHiddenLines), c.hidden) << c.mask;
        // Replaced values are still consumed, so the fields after them are read from their right
        // places.
        EXPECT_TRUE(reader->AtEnd());
    }
}

// A chunk is taken when two references agree: the measure lists its id, and the chunk's own first
// row names this measure, 5. Chunk 42 is listed but names 77, so it stays unclaimed. Chunk 41 is
// listed twice and offered twice, yet is held once.
TEST(MeasureRecord, ResolvingTakesOnlyItsOwnChunksOnce) {
    CMeasure measure(5);
    measure.SetGridIdRefs(2, 1);
    measure.AddChunkIdRef(41);
    measure.AddChunkIdRef(41);
    measure.AddChunkIdRef(42);
    auto own = std::make_unique<CMeasureChunk>(kTagText, 41);
    // The rows have to exist before an entry can be set in them.
    own->PrepareReferences();
    own->PendingReferences()[0][0] = 5;
    auto stranger = std::make_unique<CMeasureChunk>(kTagText, 42);
    stranger->PrepareReferences();
    stranger->PendingReferences()[0][0] = 77;
    measure.ResolveReference(own.get());
    measure.ResolveReference(own.get());
    measure.ResolveReference(stranger.get());
    ASSERT_EQ(measure.GetChunkCount(), 1);
    EXPECT_EQ(measure.GetChunk(0), own.get());
    EXPECT_TRUE(own->IsClaimed());
    EXPECT_FALSE(stranger->IsClaimed());
    // Without this both the unique_ptr and the measure would delete the chunk. The unclaimed one
    // stays with its unique_ptr.
    own.release(); // the measure owns it now
}

} // namespace
