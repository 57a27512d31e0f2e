// Chords: the sorted head list, where the heads go beside the stem, the stem, the parameters and the record
// with its version gates; a tied chord saved and loaded through the record factory.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "score/model/NoteChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/TieChunkData.h"

namespace {

// These bits of a position word choose the staff. Their numeric order, below < own < above, is
// what lets a plain comparison of whole words sort heads across staves.
constexpr int32_t kOwn = 0x80000;
constexpr int32_t kBelow = 0x10000;
constexpr int32_t kAbove = 0x200000;

// The step sits in the low 16 bits with 0x8000 added, so negative steps stay positive and ordered:
// step -2 on the own staff is 0x87FFE, step 0 is 0x88000.
int32_t Step(int32_t step, int32_t selector = kOwn) {
    return selector | (0x8000 + step);
}

// A head made on its word and handed to the chord, which owns it from then on.
CNoteChunk* AddHead(CStemChunk& chord, int32_t id, int32_t word, uint8_t accidental = 0) {
    auto* head = new CNoteChunk(id, word, accidental);
    // The chord owns the head once this succeeds, so tests keep the returned pointer only for
    // looking and must not delete it while the chord holds it.
    EXPECT_TRUE(chord.AddNote(head));
    return head;
}

std::vector<int32_t> Words(const CStemChunk& chord) {
    std::vector<int32_t> words;
    for (int i = 0; i < chord.GetNoteCount(); ++i)
        words.push_back(chord.GetNoteAt(i)->GetPositionWord());
    return words;
}

std::vector<uint8_t> Bytes(const CZudWriter& writer) {
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

// The objects of a stream, read through the record factory with their references resolved.
ScoreObjectList Load(const CZudWriter& writer) {
    CZudReader reader(writer, nullptr);
    ScoreObjectList list;
    EXPECT_TRUE(ReadScoreObjectList(list, reader));
    ScoreObjectIdMap ids;
    // The map has to cover the whole list before any reference is resolved, because a record may
    // name an object stored after it.
    BuildObjectIdMap(list, ids);
    ResolveObjectReferences(list, ids);
    // The list holds plain pointers, and the caller has to delete the objects that no other object
    // owns.
    return list;
}

// Gives null both for an unknown id and for an object of another type, so a null check covers
// both.
template <class T> T* Find(const ScoreObjectList& list, int32_t id) {
    for (CScoreObject* object : list)
        if (object->GetId() == id)
            return dynamic_cast<T*>(object);
    return nullptr;
}

} // namespace

TEST(StemHeads, AreKeptSortedByTheirWholePositionWord) {
    CStemChunk chord(1, CDurationChunk::kQuarter, 0);
    CNoteChunk* four = AddHead(chord, 10, Step(4));
    CNoteChunk* two = AddHead(chord, 11, Step(2));
    CNoteChunk* six = AddHead(chord, 12, Step(6));
    EXPECT_EQ(Words(chord), (std::vector<int32_t>{Step(2), Step(4), Step(6)}));
    EXPECT_EQ(chord.GetLowestPosition(), Step(2));
    EXPECT_EQ(chord.GetHighestPosition(), Step(6));
    EXPECT_EQ(chord.GetLowestNote(), two);
    EXPECT_EQ(chord.GetHighestNote(), six);
    EXPECT_EQ(chord.GetNextNote(two), four);
    EXPECT_EQ(chord.GetNextNote(six), nullptr);
    // Passing null starts the walk: it yields the lowest head, and the highest head yields null at
    // the end.
    EXPECT_EQ(chord.GetNextNote(nullptr), two);
    EXPECT_EQ(chord.IndexOfNote(six), 2);

    // A second head on an existing word goes after it; a head on the staff below comes first whatever its
    // step, one on the staff above last.
    CNoteChunk* secondFour = AddHead(chord, 13, Step(4));
    // Its word is 0x1800C, less than 0x88002 for step 2 on the own staff; the head above has
    // 0x207FFA, more than any own-staff word although its step is -6.
    CNoteChunk* below = AddHead(chord, 14, Step(12, kBelow));
    CNoteChunk* above = AddHead(chord, 15, Step(-6, kAbove));
    ASSERT_EQ(chord.GetNoteCount(), 6);
    EXPECT_EQ(chord.GetNoteAt(0), below);
    EXPECT_EQ(chord.GetNoteAt(2), four);
    EXPECT_EQ(chord.GetNoteAt(3), secondFour);
    EXPECT_EQ(chord.GetNoteAt(5), above);
    // One head on a neighbouring staff is enough to make this false.
    EXPECT_FALSE(chord.IsOnOwnStaff());

    // Moving a head re-sorts the chord.
    two->SetPosition(Step(9), true);
    // The order is now below, four, secondFour, six, two, above.
    EXPECT_EQ(chord.GetNoteAt(4), two);
    EXPECT_EQ(chord.FindNoteByPosition(Step(9)), two);
    EXPECT_EQ(chord.FindChildById(14), below);
    EXPECT_EQ(chord.FindChildById(99), nullptr);
}

TEST(StemHeads, HeadsMoveBetweenChordsWithTheirOwnership) {
    CStemChunk first(1), second(2);
    CNoteChunk* head = AddHead(first, 10, Step(3));
    // Moving to the chord that already holds the head reports false and changes nothing.
    EXPECT_FALSE(head->MoveToStem(&first));
    EXPECT_TRUE(head->MoveToStem(&second));
    EXPECT_EQ(first.GetNoteCount(), 0);
    EXPECT_EQ(second.GetNoteAt(0), head);
    EXPECT_EQ(head->GetStem(), &second);
    EXPECT_FALSE(first.HasContent());
    // Ownership comes back to the caller here. A second removal gives null, because the chord no
    // longer holds that head.
    std::unique_ptr<CNoteChunk> taken = second.RemoveNote(head);
    EXPECT_EQ(taken.get(), head);
    EXPECT_EQ(head->GetStem(), nullptr);
    EXPECT_EQ(second.RemoveNote(head), nullptr);
    EXPECT_TRUE(first.AddNote(taken.release()));
    EXPECT_EQ(first.GetNoteAt(0), head);
    // This destroys the head, so the pointer must not be used afterwards.
    EXPECT_TRUE(head->DeleteFromStem());
    EXPECT_EQ(first.GetNoteCount(), 0);
}

TEST(StemLayout, ClustersAlternateFromTheStemRoot) {
    // C D E as steps -2, -1, 0 (an up stem puts C left, D right, E left).
    CStemChunk up(1, CDurationChunk::kQuarter, 0);
    // Placement starts at the lowest head for an up stem and at the highest for a down stem. Each
    // head a second or less from the one before it changes sides.
    CNoteChunk* c = AddHead(up, 10, Step(-2));
    CNoteChunk* d = AddHead(up, 11, Step(-1));
    CNoteChunk* e = AddHead(up, 12, Step(0));
    EXPECT_FALSE(up.IsStemDown());
    EXPECT_EQ(c->GetHeadSide(), CNoteChunk::kSideLeft);
    EXPECT_EQ(d->GetHeadSide(), CNoteChunk::kSideRight);
    EXPECT_EQ(e->GetHeadSide(), CNoteChunk::kSideLeft);
    EXPECT_TRUE(up.HasDisplacedHeads());
    // The result is the step part of the word alone, without the staff bits. D is the only head on
    // the right, so highest and lowest are both 0x7FFF.
    EXPECT_EQ(up.GetSideRange(7), 0x8000 - 1);  // right side, own staff, highest
    EXPECT_EQ(up.GetSideRange(10), 0x8000 - 1); // right side, own staff, lowest
    // With an up stem the right side is the displaced one, so D is shifted and C stays in the
    // normal column.
    EXPECT_EQ(d->GetHeadColumnShift(), 4);
    EXPECT_EQ(c->GetHeadColumnShift(), 0);

    // The same chord with the stem down: E right, D left, C right.
    up.SetStemLength(-1792);
    // The sides depend on the stem direction, so they are worked out again after the length has
    // changed its sign.
    up.ArrangeNoteHeads();
    EXPECT_EQ(e->GetHeadSide(), CNoteChunk::kSideRight);
    EXPECT_EQ(d->GetHeadSide(), CNoteChunk::kSideLeft);
    EXPECT_EQ(c->GetHeadSide(), CNoteChunk::kSideRight);

    // A unison counts as a second; heads on different staves never do.
    CStemChunk unison(2, CDurationChunk::kQuarter, 0);
    AddHead(unison, 20, Step(3));
    CNoteChunk* again = AddHead(unison, 21, Step(3));
    EXPECT_EQ(again->GetHeadSide(), CNoteChunk::kSideRight);
    CStemChunk cross(3, CDurationChunk::kQuarter, 0);
    // Both heads have step 3, but the staves differ, so there is no collision and neither is
    // displaced.
    AddHead(cross, 30, Step(3, kBelow));
    CNoteChunk* own = AddHead(cross, 31, Step(3));
    EXPECT_EQ(own->GetHeadSide(), CNoteChunk::kSideLeft);
    EXPECT_FALSE(cross.HasDisplacedHeads());
}

TEST(StemLength, DependsOnTheNoteValue) {
    CStemChunk half(1, CDurationChunk::kHalf, 0);
    CStemChunk whole(2, CDurationChunk::kWhole, 0);
    // The sign of the length carries the direction: positive is up, while zero and negative are
    // down. That is why the stemless whole note counts as down.
    EXPECT_EQ(half.GetStemLengthRaw(), 1792);
    EXPECT_EQ(whole.GetStemLengthRaw(), 0);
    EXPECT_FALSE(half.IsStemDown());
    EXPECT_TRUE(whole.IsStemDown());
    whole.SetStemLength(1000); // a whole note has no stem whatever it stores
    EXPECT_EQ(whole.GetStemLength(), 0);
    half.SetStemLength(0);
    EXPECT_TRUE(half.IsStemDown());
}

TEST(StemParams, HalfBeamSideAndPercentages) {
    CStemChunk chord(1);
    EXPECT_EQ(chord.GetParam(CStemChunk::ParamHalfBeamSide), 1);
    // A null transaction is accepted; the change is then made directly.
    chord.ToggleHalfBeamSideWithUndo(nullptr);
    EXPECT_EQ(chord.GetParam(CStemChunk::ParamHalfBeamSide), 0);
    // Any nonzero value is stored as 1, so 5 reads back as 1.
    chord.SetParam(CStemChunk::ParamHalfBeamSide, 5);
    EXPECT_EQ(chord.GetHalfBeamSide(), 1);
    EXPECT_EQ(chord.GetParam(CStemChunk::ParamStaccatoPercentage), 50);
    EXPECT_EQ(chord.GetParam(CStemChunk::ParamTenutoPercentage), 30);
    EXPECT_EQ(chord.GetParam(CStemChunk::ParamAccentPercentage), 25);
    chord.SetParam(CStemChunk::ParamAccentPercentage, 0x80 | 60);
    // The percentage parameters are a view of the articulation record, and the high bit passes
    // through unmasked.
    EXPECT_EQ(chord.GetArticulations().Get(CStemArticulations::AccentPercentage), 0x80 | 60);
    // Parameters the chord does not handle itself still reach the duration chunk it derives from.
    chord.SetParam(CDurationChunk::ParamDots, 2);
    EXPECT_EQ(chord.GetDots(), 2);
}

TEST(StemQueries, RecognitionRectanglesTiesAndNearestHeads) {
    CStemChunk chord(1);
    // Without recognised heads, left is the largest int and right is 0: the starting values of a
    // minimum and a maximum search, not real coordinates.
    EXPECT_EQ(chord.GetLeft(), 0x7fffffff);
    EXPECT_EQ(chord.GetRight(), 0);
    CNoteChunk* low = AddHead(chord, 10, Step(0));
    CNoteChunk* high = AddHead(chord, 11, Step(5));
    AddHead(chord, 12, Step(8)); // never recognised
    tagRecogRect rect;
    rect.Set(0, 100, 50, 112, 60);
    low->SetRecogRect(rect);
    rect.Set(0, 104, 40, 116, 49);
    // The bounds are the union of both rectangles: left from low, top from high, right from high,
    // bottom from low.
    high->SetRecogRect(rect);
    EXPECT_EQ(chord.GetLeft(), 100);
    EXPECT_EQ(chord.GetTop(), 40);
    EXPECT_EQ(chord.GetRight(), 116);
    EXPECT_EQ(chord.GetBottom(), 60);
    double total = 0;
    int count = 0;
    chord.SumHeadWidths(total, count);
    // The head without a rectangle is left out of the count, so an average stays correct: 12 + 12
    // = 24 over two heads.
    EXPECT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(total, 24.0);

    int32_t distance = 0;
    // Step 4 is one step from the head on 5 and four steps from the one on 0.
    EXPECT_EQ(chord.FindNearestNote(0, Step(4), distance), high);
    EXPECT_EQ(distance, 1);
    EXPECT_EQ(chord.FindNearestNote(0, Step(2), distance), low); // two steps from both: the first wins
    CStemChunk empty(2);
    EXPECT_EQ(empty.FindNearestNote(0, Step(2), distance), nullptr);
    // With no head to measure, the distance is set to the largest int, so the result loses any
    // comparison with a real one.
    EXPECT_EQ(distance, 0x7fffffff);

    // Tied chords: every tie must lead to the same chord.
    CStemChunk next(3), other(4);
    CNoteChunk* nextLow = AddHead(next, 30, Step(0));
    CNoteChunk* otherHigh = AddHead(other, 40, Step(5));
    CTieChunkData first(50), second(51);
    first.AddNote(low);
    first.AddNote(nextLow);
    // Side 1 follows ties that start at this chord, side 0 those that end at it. The untied heads
    // on steps 5 and 8 do not prevent an answer.
    EXPECT_EQ(chord.GetTiedChord(1), &next);
    EXPECT_EQ(next.GetTiedChord(0), &chord);
    EXPECT_EQ(chord.GetTiedChord(0), nullptr);
    second.AddNote(high);
    second.AddNote(otherHigh);
    // One tie now leads to next and the other to other, so there is no single chord to return.
    EXPECT_EQ(chord.GetTiedChord(1), nullptr);
}

TEST(StemQueries, HeadColumnsSharedBetweenVoices) {
    // Two voices can share a column when their stems point in opposite directions and they meet on
    // a head. Here both have step 4, which is the only head of the up chord and the top head of
    // the down chord.
    CStemChunk up(1, CDurationChunk::kQuarter, 0), down(2, CDurationChunk::kQuarter, 0);
    down.SetStemLength(-1792);
    AddHead(up, 10, Step(4));
    AddHead(down, 20, Step(4));
    AddHead(down, 21, Step(1));
    EXPECT_TRUE(up.CanShareHeadColumnWith(down));
    CStemChunk alsoUp(3, CDurationChunk::kQuarter, 0);
    AddHead(alsoUp, 30, Step(4));
    // Both stems point up, so the shared step is not enough.
    EXPECT_FALSE(up.CanShareHeadColumnWith(alsoUp));
    CStemChunk far(4, CDurationChunk::kQuarter, 0);
    far.SetStemLength(-1792);
    AddHead(far, 40, Step(9));
    EXPECT_FALSE(up.CanShareHeadColumnWith(far)); // wholly above
    CStemChunk dotted(5, CDurationChunk::kQuarter, 1);
    dotted.SetStemLength(-1792);
    AddHead(dotted, 50, Step(4));
    // Direction and step would fit, but one chord has a dot and the other has none.
    EXPECT_FALSE(up.CanShareHeadColumnWith(dotted));
}

TEST(StemRecord, VersionGatesOfTheArticulationsAndTheHalfBeamSide) {
    struct Case {
        uint16_t version;
        uint8_t sforzato;
        uint8_t ornament;
        int32_t halfBeamSide;
    };
    // Version 512 stores none of the three gated values, so the defaults 0, 0 and 1 must appear.
    // Version 519 stores all of them, each with a value that differs from its default.
    for (const Case& c : {Case{512, 0, 0, 1}, Case{519, 2, 0x20, 0}}) {
        CZudWriter writer;
        writer.WriteU32(CZudWriter::kMagic);
        writer.WriteU16(c.version);
        // The common duration-chunk body: no owner, voice 0, no permanent voice, a quarter, no rectangle.
        writer.WriteU32(0);
        writer.WriteU8(0);
        writer.WriteU8(0xFF);
        writer.WriteU16(4);
        for (int i = 0; i < 5; ++i)
            writer.WriteU8(i == 3 ? 50 : 0);
        writer.WriteU16(0xFFFF);
        // The articulation record as that version stores it.
        for (int i = 0; i < 9; ++i)
            writer.WriteU8(uint8_t(i == 0 ? 0xFF : 0));
        if (c.version >= 513)
            writer.WriteU8(2);
        // The percentages are in file order: accent, staccato, tenuto.
        writer.WriteU8(25);
        writer.WriteU8(50);
        writer.WriteU8(30);
        if (c.version >= 517) {
            writer.WriteU8(0x20);
            writer.WriteU8(0);
        }
        writer.WriteI32(-1500);
        // Zero is stored because a missing byte gives 1; if the reader skipped this byte, the
        // half-beam check would show it.
        if (c.version >= 519)
            writer.WriteU8(0);
        // The two lists hold the head ids and the partner ids, both empty here.
        writer.WriteIntVector({});
        writer.WriteIntVector({});
        writer.WriteU8(0xEE);
        CZudReader reader(writer, nullptr);
        reader.ReadHeader();
        CStemChunk chord(1);
        chord.Read(reader);
        EXPECT_EQ(reader.ReadU8(), 0xEE) << c.version;
        const CStemArticulations& articulations = chord.GetArticulations();
        EXPECT_EQ(articulations.GetPlacement(CStemArticulations::Staccato), -1);
        EXPECT_EQ(articulations.Get(CStemArticulations::Sforzato), c.sforzato) << c.version;
        EXPECT_EQ(articulations.Get(CStemArticulations::UpperOrnamentAccidental), c.ornament) << c.version;
        EXPECT_EQ(chord.GetHalfBeamSide(), c.halfBeamSide) << c.version;
        EXPECT_EQ(chord.GetStemLengthRaw(), -1500);
        EXPECT_TRUE(chord.IsStemDown());
    }
}

TEST(StemRecord, AChordWithThreeHeadsAndATieSavedAndLoadedComparesEqual) {
    // Two events, the first with a chord of three heads, the second with one head tied from the middle one.
    CVerticalEventChunk firstEvent(1), secondEvent(2);
    auto owned = std::make_unique<CStemChunk>(10, CDurationChunk::kHalf, 1);
    CStemChunk* chord = owned.get();
    chord->SetVoiceIndex(0);
    ASSERT_TRUE(chord->AttachToVerticalEvent(&firstEvent));
    // The event owns the chord only after a successful attach. Until then the unique pointer keeps
    // it, so a failed assertion above does not leak it.
    owned.release();
    CNoteChunk* low = AddHead(*chord, 11, Step(0), CNoteChunk::kSharp);
    CNoteChunk* middle = AddHead(*chord, 12, Step(4), CNoteChunk::kFlat | CNoteChunk::kParentheses);
    CNoteChunk* high = AddHead(*chord, 13, Step(7));
    low->SetVelocity(100);
    high->SetHeadShape(2);
    tagRecogRect rect;
    rect.Set(3, 10, 20, 30, 40);
    middle->SetRecogRect(rect);
    CStemArticulations articulations;
    articulations.Set(CStemArticulations::Accent, 0xFF);
    articulations.Set(CStemArticulations::TremoloStrokes, 2);
    chord->SetArticulations(articulations);
    chord->SetStemLength(2000);

    owned = std::make_unique<CStemChunk>(20, CDurationChunk::kQuarter, 0);
    CStemChunk* next = owned.get();
    next->SetVoiceIndex(0);
    ASSERT_TRUE(next->AttachToVerticalEvent(&secondEvent));
    owned.release();
    CNoteChunk* tiedTo = AddHead(*next, 21, Step(4));
    CTieChunkData tie(30);
    tie.AddNote(middle);
    tie.AddNote(tiedTo);
    tie.SetBelow(false);

    CZudWriter saved;
    // Saving an event also writes its chords and their heads. The tie belongs to neither event and
    // needs its own record.
    firstEvent.Save(saved, false);
    secondEvent.Save(saved, false);
    tie.Save(saved);
    ASSERT_FALSE(saved.Failed());

    ScoreObjectList list = Load(saved);
    auto* loadedChord = Find<CStemChunk>(list, 10);
    auto* loadedTie = Find<CTieChunkData>(list, 30);
    auto* loadedFirst = Find<CVerticalEventChunk>(list, 1);
    auto* loadedSecond = Find<CVerticalEventChunk>(list, 2);
    ASSERT_NE(loadedChord, nullptr);
    ASSERT_NE(loadedTie, nullptr);
    ASSERT_NE(loadedFirst, nullptr);
    ASSERT_NE(loadedSecond, nullptr);
    EXPECT_EQ(loadedChord->GetVerticalEvent(), loadedFirst);
    EXPECT_EQ(Words(*loadedChord), Words(*chord));
    // The heads are on steps 0, 4 and 7, so index 1 is the tied middle one.
    CNoteChunk* loadedMiddle = loadedChord->GetNoteAt(1);
    ASSERT_NE(loadedMiddle, nullptr);
    EXPECT_EQ(loadedMiddle->GetStem(), loadedChord);
    EXPECT_EQ(loadedMiddle->GetTie(1), loadedTie);
    EXPECT_EQ(loadedTie->GetStartNote(), loadedMiddle);
    ASSERT_NE(loadedTie->GetEndNote(), nullptr);
    EXPECT_EQ(loadedTie->GetEndNote()->GetTie(0), loadedTie);
    // The end head was made without an accidental, yet it must sound at the same pitch as the flat
    // head where the tie starts.
    EXPECT_EQ(loadedTie->GetEndNote()->GetMidiPitch(false), middle->GetMidiPitch(false));
    EXPECT_EQ(loadedChord->GetArticulations(), articulations);

    // Saved again, the loaded objects give the same bytes.
    CZudWriter again;
    loadedFirst->Save(again, false);
    loadedSecond->Save(again, false);
    loadedTie->Save(again);
    EXPECT_EQ(Bytes(again), Bytes(saved));

    // Deleting the events also frees their chords and heads, so only these three objects are
    // deleted here.
    delete loadedFirst;
    delete loadedSecond;
    delete loadedTie;
}

TEST(StemRecord, HeadsAreTakenOnlyWhenBothRecordsAgree) {
    // Chord 10 names heads 11 and 12. Head 11 names the chord, head 12 names chord 99, and head 13 names the
    // chord without being named by it.
    CZudWriter records;
    records.BeginRecord(CStemChunk::kTag, 10);
    {
        CZudWriter plain;
        // A default chord supplies a valid body, so the test sets only the lists that matter. Each
        // empty list takes 2 bytes, which is why the copy stops 4 bytes before the end.
        CStemChunk(10).WriteBody(plain, false);
        // Everything up to the two empty int vectors at the end, then the head ids and no partners.
        for (size_t i = 0; i + 4 < plain.Size(); ++i)
            records.WriteU8(plain.Data()[i]);
    }
    records.WriteIntVector({11, 12});
    records.WriteIntVector({});
    records.EndRecord();
    for (const auto& [id, chordId] : std::vector<std::pair<int32_t, int32_t>>{{11, 10}, {12, 99}, {13, 10}}) {
        records.BeginRecord(CNoteChunk::kTag, id);
        CZudWriter plain;
        CNoteChunk(id, Step(id - 10), 0).WriteBody(plain, false);
        // The first 4 bytes of a head's body are the id of its chord. They are written by hand
        // here, and the copy goes on from byte 4.
        records.WriteU32(uint32_t(chordId));
        for (size_t i = 4; i < plain.Size(); ++i)
            records.WriteU8(plain.Data()[i]);
        records.EndRecord();
    }
    CZudReader reader(records, nullptr);
    ScoreObjectList list;
    ASSERT_TRUE(ReadScoreObjectList(list, reader));
    // One chord and three heads; the list holds them all, whether or not they were taken.
    ASSERT_EQ(list.size(), 4u);
    ScoreObjectIdMap ids;
    BuildObjectIdMap(list, ids);
    ResolveObjectReferences(list, ids);
    ResolveObjectReferences(list, ids); // resolving twice takes nothing twice
    auto* chord = Find<CStemChunk>(list, 10);
    ASSERT_NE(chord, nullptr);
    // A head is taken only when the chord lists it and the head names that chord in return. Head
    // 12 fails the second condition and head 13 the first.
    ASSERT_EQ(chord->GetNoteCount(), 1);
    EXPECT_EQ(chord->GetNoteAt(0)->GetId(), 11);
    EXPECT_EQ(Find<CNoteChunk>(list, 12)->GetStem(), nullptr);
    EXPECT_EQ(Find<CNoteChunk>(list, 13)->GetStem(), nullptr);
    // What the chord did not take stays with the load, which frees it; the chord frees its head.
    CNoteChunk* refused = Find<CNoteChunk>(list, 12);
    CNoteChunk* unnamed = Find<CNoteChunk>(list, 13);
    delete refused;
    delete unnamed;
    delete chord;
}
