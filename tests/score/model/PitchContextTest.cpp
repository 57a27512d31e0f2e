// The pitch context of a measure's columns: the clef in force, the accidentals carried through the measure,
// and the visiting events that give cross-staff heads the neighbouring staff's context.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/ClefChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StaffSelector.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VeBaseChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/VisitingVe.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/TestLayoutPools.h"

namespace {

constexpr uint8_t kSharp = 0x80;
constexpr uint8_t kNatural = 0x08;

// A vertical event whose chords hold the given heads (position word with staff selector, written
// accidental). It enters the written accidentals into the measure's pass as chords do and remembers which
// staves asked it to refresh its pitches.
class CWrittenColumn : public CVeBaseChunk {
public:
    struct Head {
        int32_t word;
        uint8_t accidental;
    };

    CWrittenColumn(int32_t id, std::vector<Head> heads) : CVeBaseChunk(MakeTag("vert"), id), m_heads(heads) {}
    ~CWrittenColumn() override { DetachVisitingVes(nullptr); }

    void RecordWrittenAccidentals(AccidentalTable& state, int32_t selector) override {
        for (const Head& head : m_heads) {
            if (StaffSelectorOf(head.word) != selector)
                continue;
            const std::optional<int> alteration = AlterationOfAccidental(head.accidental);
            if (alteration)
                SetAccidentalInForce(state, GetClefFor(selector)->GetDiatonicIndex(head.word), *alteration);
        }
    }
    void RefreshNotePitchesOnStaff(int32_t selector) override { refreshed.push_back(selector); }

    // The MIDI pitch a note head computes at a position word: its staff's clef and accidentals in force.
    int PitchAt(int32_t word) {
        const int32_t selector = StaffSelectorOf(word);
        const int32_t index = GetClefFor(selector)->GetDiatonicIndex(word);
        return PitchOfDiatonicIndex(index, GetAccidentalInForce(GetAccidentalsAfterFor(selector), index));
    }

    std::vector<int32_t> refreshed;

private:
    std::vector<Head> m_heads;
};

class CPitchDocument : public CDocumentContext {
public:
    CPitchDocument() : score(std::make_unique<CScore>()) { score->SetDocument(this); }
    CScore* GetScore() override { return score.get(); }
    ObjectIdCounter* GetIdCounter() override { return &counter; }

    ObjectIdCounter counter{1000};
    std::unique_ptr<CScore> score;
};

class PitchContext : public ::testing::Test {
protected:
    // Two staves (rows), two systems (columns).
    void SetUp() override {
        auto part = std::make_unique<CPart>(1);
        part->SetScore(document.score.get());
        grid = part->GetSystemManager();
        for (int row = 0; row < 2; ++row)
            grid->CreateStaff(0, 0, row);
        for (int column = 0; column < 2; ++column) {
            auto system = std::make_unique<CSystem>(TakeNextObjectId(&document.counter), 0, grid, -1);
            grid->SetSystemAt(column, std::move(system))->Populate(grid, grid->GetStaves(), column, 10668);
        }
        document.score->AddPart(std::move(part));
    }

    CMeasure* Measure(int column, int row) const { return grid->GetSystem(column)->GetMeasure(row); }
    // A clef of the kind at the position of the measure, the staff's clefs relinked.
    CClefChunk* AddClef(CMeasure* measure, int32_t position, int32_t kind) {
        CClefChunk* clef = InsertClefChunk(&direct, measure, position, TakeNextObjectId(&document.counter));
        clef->SetKindWithUndo(&direct, kind);
        return clef;
    }
    CWrittenColumn* AddColumn(CMeasure* measure, int32_t position, std::vector<CWrittenColumn::Head> heads) {
        auto column = std::make_unique<CWrittenColumn>(TakeNextObjectId(&document.counter), std::move(heads));
        column->SetMeasurePosition(position);
        CWrittenColumn* raw = column.release();
        measure->AddChunk(raw);
        return raw;
    }

    CPitchDocument document;
    CSystemManager* grid = nullptr;
    // Changes without history apply at once.
    COperationTransaction direct{&document, nullptr, &document.counter};
};

// F4 is diatonic index 38 and stands on step 1 under a treble clef.
constexpr int kF4 = 38;
constexpr int kF5 = 45;
constexpr int kE4 = 37;

} // namespace

TEST_F(PitchContext, ASharpCarriesForwardInItsMeasure) {
    CMeasure* measure = Measure(0, 0);
    AddClef(measure, 0, CClefChunk::KindTreble);
    CKeySignatureChunk* key = InsertKeySignature(&direct, 77, measure);
    key->ChangeWithUndo(&direct, 2, CKeySignatureChunk::kFlats, 0);
    CWrittenColumn* first = AddColumn(measure, 4000, {{0x88001, kSharp}});
    CWrittenColumn* middle = AddColumn(measure, 12000, {});
    CWrittenColumn* last = AddColumn(measure, 20000, {{0x88000, kNatural}});
    measure->UpdatePitchContext();

    // Before the first column only the key is in force; after it F4 is sharp for the rest of the measure,
    // in that octave only.
    EXPECT_EQ(GetAccidentalInForce(first->GetAccidentalsBefore(), kF4), 0);
    EXPECT_EQ(GetAccidentalInForce(first->GetAccidentalsBefore(), kE4), -1);
    for (CWrittenColumn* column : {first, middle, last})
        EXPECT_EQ(GetAccidentalInForce(column->GetAccidentalsAfter(), kF4), 1);
    EXPECT_EQ(GetAccidentalInForce(middle->GetAccidentalsAfter(), kF5), 0);
    EXPECT_EQ(middle->PitchAt(0x88001), 66); // F#4
    EXPECT_EQ(middle->PitchAt(0x88000), 63); // Eb4 from the key
    // A natural cancels the key's flat from its own column on.
    EXPECT_EQ(GetAccidentalInForce(last->GetAccidentalsBefore(), kE4), -1);
    EXPECT_EQ(last->PitchAt(0x88000), 64);
    EXPECT_EQ(first->refreshed, std::vector<int32_t>{kStaffSelectorOwn});

    // The next measure shares the key and starts again from it.
    CWrittenColumn* next = AddColumn(Measure(1, 0), 4000, {});
    Measure(1, 0)->UpdatePitchContext();
    EXPECT_EQ(Measure(1, 0)->GetKeySignature(), key);
    EXPECT_EQ(next->PitchAt(0x88001), 65);
    EXPECT_EQ(next->PitchAt(0x88000), 63);
}

TEST_F(PitchContext, ColumnsAfterAClefChangeTakeItsClef) {
    CMeasure* measure = Measure(0, 0);
    CClefChunk* treble = AddClef(measure, 0, CClefChunk::KindTreble);
    CWrittenColumn* before = AddColumn(measure, 4000, {});
    CClefChunk* bass = AddClef(measure, 10000, CClefChunk::KindBass);
    CWrittenColumn* after = AddColumn(measure, 16000, {});
    measure->UpdatePitchContext();

    EXPECT_EQ(measure->GetStartClef(), treble);
    EXPECT_EQ(before->GetOwnClef(), nullptr); // the start clef is in force
    EXPECT_EQ(before->GetClef(), treble);
    EXPECT_EQ(after->GetOwnClef(), bass);
    EXPECT_EQ(bass->GetEvents(), std::vector<CVeBaseChunk*>{after});
    EXPECT_EQ(after->PitchAt(0x88000), 43); // G2 on the bottom line

    // The next measure starts with the bass clef, and a column there reads it through its measure.
    CWrittenColumn* next = AddColumn(Measure(1, 0), 4000, {});
    Measure(1, 0)->UpdatePitchContext();
    EXPECT_EQ(Measure(1, 0)->GetStartClef(), bass);
    EXPECT_EQ(next->GetClef(), bass);

    // When the clef change goes, its columns lose it (both sides of the link) and read the start clef again.
    ASSERT_TRUE(bass->DeleteWithUndo(&direct, 0));
    EXPECT_EQ(after->GetOwnClef(), nullptr);
    EXPECT_EQ(after->GetClef(), treble);
    EXPECT_EQ(Measure(1, 0)->GetStartClef(), treble);
}

TEST_F(PitchContext, AColumnWithoutClefsReadsTheDefaultTrebleClef) {
    CWrittenColumn* column = AddColumn(Measure(0, 1), 4000, {});
    Measure(0, 1)->UpdatePitchContext();
    EXPECT_EQ(column->GetClef(), &CClefChunk::GetDefaultClef());
    EXPECT_EQ(column->PitchAt(0x88004), 71);
    CWrittenColumn detached(5, {});
    EXPECT_EQ(detached.GetClef(), &CClefChunk::GetDefaultClef());
}

TEST_F(PitchContext, ACrossStaffNoteUsesTheNeighbouringStaffsContext) {
    AddClef(Measure(0, 0), 0, CClefChunk::KindTreble);
    CClefChunk* bass = AddClef(Measure(0, 1), 0, CClefChunk::KindBass);
    // A chord on the lower staff with one head on its own staff and a sharp F4 on the staff above.
    CWrittenColumn* lower = AddColumn(Measure(0, 1), 8000, {{0x88000, 0}, {0x208001, kSharp}});
    CWrittenColumn* upperLater = AddColumn(Measure(0, 0), 16000, {});
    CWrittenColumn* lowerLater = AddColumn(Measure(0, 1), 16000, {});
    Measure(0, 0)->UpdatePitchContext();
    Measure(0, 1)->UpdatePitchContext();

    // The head above takes the treble clef of the staff above through a visiting event there, made when the
    // head first asks for its context.
    EXPECT_EQ(lower->PitchAt(0x88000), 43);
    EXPECT_EQ(lower->GetVisitingAbove(), nullptr);
    const int32_t nextId = document.counter + 1;
    EXPECT_EQ(lower->PitchAt(0x208001), 66);
    CVisitingVe* visitor = lower->GetVisitingAbove();
    ASSERT_NE(visitor, nullptr);
    EXPECT_EQ(visitor->GetMeasure(), Measure(0, 0));
    EXPECT_EQ(visitor->GetPosition(), 8000);
    EXPECT_EQ(visitor->GetShownEvent(), lower);
    EXPECT_EQ(visitor->GetTag(), MakeTag("vis~"));
    EXPECT_EQ(visitor->GetId(), nextId);
    EXPECT_EQ(lower->GetClefFor(kStaffSelectorOwn), bass);
    EXPECT_EQ(lower->GetVisitingBelow(), nullptr);

    // Its sharp holds on the staff above, not on its own staff.
    EXPECT_EQ(GetAccidentalInForce(upperLater->GetAccidentalsAfter(), kF4), 1);
    EXPECT_EQ(upperLater->PitchAt(0x88001), 66);
    const AccidentalTable none{};
    EXPECT_EQ(lowerLater->GetAccidentalsAfter(), none);
    EXPECT_EQ(lower->GetAccidentalsAfter(), none);
    // The staff above's pass asked the shown event to refresh its heads on that staff.
    EXPECT_EQ(lower->refreshed.back(), kStaffSelectorAbove);
}

TEST_F(PitchContext, NoVisitorAboveTheTopStaffOrBelowTheBottomOne) {
    CWrittenColumn* top = AddColumn(Measure(0, 0), 8000, {{0x208001, kSharp}});
    CWrittenColumn* bottom = AddColumn(Measure(0, 1), 8000, {});
    Measure(0, 0)->UpdatePitchContext();
    const int32_t before = document.counter;

    EXPECT_EQ(top->GetVisitingVe(kStaffSelectorAbove), nullptr);
    EXPECT_EQ(bottom->GetVisitingVe(kStaffSelectorBelow), nullptr);
    EXPECT_EQ(top->GetVisitingVe(kStaffSelectorOwn), nullptr);
    EXPECT_EQ(top->GetVisitingVe(0x40000), nullptr);
    // The context then comes from the event itself.
    EXPECT_EQ(top->GetClefFor(kStaffSelectorAbove), top->GetClef());
    EXPECT_EQ(&top->GetAccidentalsAfterFor(kStaffSelectorAbove), &top->GetAccidentalsAfter());
    EXPECT_EQ(document.counter, before);
    EXPECT_EQ(Measure(0, 0)->GetChunkCount(), 1);

    // A visitor never gets visitors of its own.
    CVisitingVe* visitor = top->GetVisitingVe(kStaffSelectorBelow);
    ASSERT_NE(visitor, nullptr);
    EXPECT_EQ(visitor->GetVisitingVe(kStaffSelectorBelow), nullptr);
    EXPECT_EQ(visitor->GetVisitingVe(kStaffSelectorAbove), nullptr);
}

// A chord's head that names the staff above the top staff reads the top staff's clef and accidentals: the
// top staff's pass refreshes it with the chord's own heads (no visitor's pass can reach it).
TEST_F(PitchContext, AHeadNamingAMissingStaffIsRefreshedWithItsOwnStaff) {
    CMeasure* measure = Measure(0, 0);
    measure->SetKeySignature(&direct, 1, CKeySignatureChunk::kSharps, false);
    auto event = std::make_unique<CVerticalEventChunk>(TakeNextObjectId(&document.counter));
    event->SetMeasurePosition(8000);
    auto* chord = new CStemChunk(TakeNextObjectId(&document.counter));
    int32_t voice = 0;
    ASSERT_TRUE(event->TakeVoiceChunk(chord, voice));
    // Step 8 of the treble clef, F5, under the key's sharp.
    auto* head = new CNoteChunk(TakeNextObjectId(&document.counter), kStaffSelectorAbove | 0x8008);
    ASSERT_TRUE(chord->AddNote(head));
    ASSERT_TRUE(measure->AddChunk(event.release()));
    measure->UpdatePitchContext();
    EXPECT_EQ(head->GetDiatonicIndex(), kF5);
    EXPECT_EQ(head->GetAccidentalInForce(), 1);
    EXPECT_EQ(head->GetMidiPitch(false), 78);
}

TEST_F(PitchContext, VisitorsAreNeverSavedAndDeletingOneOnlyDetachesIt) {
    CWrittenColumn* lower = AddColumn(Measure(0, 1), 8000, {{0x208001, kSharp}});
    CVisitingVe* visitor = lower->GetVisitingVe(kStaffSelectorAbove);
    ASSERT_NE(visitor, nullptr);

    CZudWriter writer;
    visitor->Save(writer, false);
    EXPECT_EQ(writer.Size(), 0u);
    Measure(0, 0)->Save(writer, false);
    const std::vector<uint8_t> bytes(writer.Data(), writer.Data() + writer.Size());
    const uint8_t visitingTag[4] = {'v', 'i', 's', '~'};
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), visitingTag, visitingTag + 4), bytes.end());
    // Nor does the measure's record list it: the record (the only one written) ends with a chunk count of 0.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes.back(), 0);

    // Deleting records nothing and takes the visitor out of its measure; the event forgets it and makes a new
    // one when it is asked again.
    COperationHistory history;
    COperationTransaction recording(&document, &history, &document.counter);
    recording.Begin(0);
    EXPECT_TRUE(visitor->DeleteWithUndo(&recording, 0));
    recording.End();
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(Measure(0, 0)->GetChunkCount(), 0);
    EXPECT_EQ(lower->GetVisitingAbove(), nullptr);
    CVisitingVe* again = lower->GetVisitingVe(kStaffSelectorAbove);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Measure(0, 0)->GetChunkCount(), 1);

    // When the event leaves its measure its visitors go with it.
    lower->DetachVisitingVes(nullptr);
    EXPECT_EQ(Measure(0, 0)->GetChunkCount(), 0);
    EXPECT_EQ(lower->GetVisitingAbove(), nullptr);
}

TEST(PitchContextWithoutDocument, VisitorsTakeIdZero) {
    // A part outside any document has no id counter.
    CPart part(1);
    part.CreateGrid(nullptr);
    CSystemManager* grid = part.GetSystemManager();
    grid->CreateStaff(5, 0, 0);
    grid->CreateStaff(6, 0, 1);
    auto system = std::make_unique<CSystem>(7, 0, grid, -1);
    grid->SetSystemAt(0, std::move(system))->Populate(grid, grid->GetStaves(), 0, 10668);
    auto column = std::make_unique<CWrittenColumn>(8, std::vector<CWrittenColumn::Head>{});
    CWrittenColumn* lower = column.release();
    grid->GetSystem(0)->GetMeasure(1)->AddChunk(lower);
    CVisitingVe* visitor = lower->GetVisitingVe(kStaffSelectorAbove);
    ASSERT_NE(visitor, nullptr);
    EXPECT_EQ(visitor->GetId(), 0);
}

TEST_F(PitchContext, KeyAndClefChangesRefreshTheColumnsTheyReach) {
    CMeasure* first = Measure(0, 0);
    CClefChunk* clef = AddClef(first, 0, CClefChunk::KindTreble);
    CWrittenColumn* later = AddColumn(Measure(1, 0), 4000, {});
    CKeySignatureChunk* key = InsertKeySignature(&direct, 80, first);
    key->ChangeWithUndo(&direct, 1, CKeySignatureChunk::kSharps, 0);
    EXPECT_EQ(later->PitchAt(0x88001), 66); // F#4 from the key, without a pass of the test's own

    clef->SetKindWithUndo(&direct, CClefChunk::KindBass);
    EXPECT_EQ(later->PitchAt(0x88000), 43);
    EXPECT_EQ(later->PitchAt(0x88006), 54); // F#3 on the fourth line under the bass clef
}

TEST_F(PitchContext, AChangeClefKeepsClearOfItsNeighbours) {
    CMeasure* measure = Measure(0, 0);
    CClefChunk* start = AddClef(measure, 0, CClefChunk::KindTreble);
    CClefChunk* first = AddClef(measure, 2000, CClefChunk::KindBass);
    CClefChunk* change = AddClef(measure, 20000, CClefChunk::KindAlto);

    // A change clef never reaches the start of the measure; the clef at the start may stay there.
    first->SetPositionWithUndo(&direct, 0);
    EXPECT_EQ(first->GetPosition(), 1);
    start->SetPositionWithUndo(&direct, 0);
    EXPECT_EQ(start->GetPosition(), 0);

    const int32_t head = measure->GetMinimumGap();
    ASSERT_GT(head, 0);
    const int32_t gap = head + head / 4;
    int32_t adjusted = -1;
    // Moving left past the previous clef stops a gap after it; moving right towards the next column stops a
    // gap before it.
    EXPECT_FALSE(change->CheckPosition(500, adjusted));
    EXPECT_EQ(adjusted, 1 + gap);
    EXPECT_TRUE(change->CheckPosition(1 + gap + 10, adjusted));
    CWrittenColumn* column = AddColumn(measure, 26000, {});
    EXPECT_FALSE(change->CheckPosition(30000, adjusted));
    EXPECT_EQ(adjusted, column->GetPosition() - gap);
    EXPECT_TRUE(change->CheckPosition(20000, adjusted));
}

TEST_F(PitchContext, HitRecordsAndHandles) {
    CMeasure* measure = Measure(0, 0);
    CClefChunk* start = AddClef(measure, 0, CClefChunk::KindTreble);
    CClefChunk* change = AddClef(measure, 16384, CClefChunk::KindBass);
    CTestHitRectPool pool;
    std::vector<int32_t> rects;

    // At the start of a staff line: at x, full width, from step 9 down to step -1.
    start->BuildHitRects(pool, 100, 40, rects, 0x1);
    ASSERT_EQ(rects.size(), 1u);
    const CChunkHitRect* lineStart = pool.GetRecord(rects[0]);
    EXPECT_EQ(lineStart->GetChunk(), start);
    EXPECT_EQ(lineStart->GetX1(), 100);
    EXPECT_EQ(lineStart->GetX2(), 240);
    EXPECT_EQ(lineStart->GetY1(), 0x87fff00);
    EXPECT_EQ(lineStart->GetY2(), 0x8800900);
    EXPECT_EQ(start->GetHitRects(), std::vector<int32_t>{rects[0]});
    // A clef at position 0 is left out where the line start draws it.
    start->BuildHitRects(pool, 100, 40, rects, 0x2);
    EXPECT_EQ(rects.size(), 1u);
    // A change clef stands at its place in the measure, small.
    change->BuildHitRects(pool, 100, 40, rects);
    ASSERT_EQ(rects.size(), 2u);
    const CChunkHitRect* small = pool.GetRecord(rects[1]);
    EXPECT_EQ(small->GetX1(), change->GetX() + 100);
    EXPECT_EQ(small->GetX2() - small->GetX1(), 70);

    // Its drag handle sits on the middle line; a line-start clef gets none.
    CTestPlacementPool placements;
    std::vector<int32_t> handles;
    start->PlaceInStaffLine(placements, handles, lineStart);
    EXPECT_TRUE(handles.empty());
    change->PlaceInStaffLine(placements, handles, pool.GetRecord(rects[1]));
    ASSERT_EQ(handles.size(), 1u);
    const CChunkPlacement* handle = placements.GetRecord(handles[0]);
    EXPECT_EQ(handle->GetX(), small->GetAnchor());
    EXPECT_EQ(handle->GetY(), 0x800400);
    EXPECT_EQ(handle->GetKind(), 2);
    EXPECT_EQ(handle->GetChunk(), change);

    // A key change that changes nothing takes no room; at a line start it shows its accidentals.
    CKeySignatureChunk previous(81), same(82);
    previous.SetKey(2, CKeySignatureChunk::kSharps, 0);
    same.SetKey(2, CKeySignatureChunk::kSharps, 0);
    same.SetPrevious(&previous);
    std::vector<int32_t> keyRects;
    same.BuildHitRects(pool, 0, 10, keyRects, 0, CClefChunk::KindBass);
    EXPECT_TRUE(keyRects.empty());
    same.BuildHitRects(pool, 0, 10, keyRects, 0x1, CClefChunk::KindBass);
    ASSERT_EQ(keyRects.size(), 1u);
    EXPECT_EQ(pool.GetRecord(keyRects[0])->GetX2(), 25);
    EXPECT_EQ(pool.GetRecord(keyRects[0])->GetValue(), CClefChunk::KindBass);
    same.SetPrevious(nullptr);

    CTimeSignatureChunk meter(83);
    std::vector<int32_t> meterRects;
    meter.BuildHitRects(pool, 50, 30, meterRects);
    ASSERT_EQ(meterRects.size(), 1u);
    EXPECT_EQ(pool.GetRecord(meterRects[0])->GetX2(), 110);

    // The clefs outlive these pools: they forget their records before the pools go.
    start->ClearHitRects();
    change->ClearHitRects();
    change->DetachPlacement(handles[0], false);
}
