// Two-chord tremolos: the record and the chords' links in theirs, the halved durations, the partner a chord
// can pair with, deleting (also with a chord) and pasting with undo, and following the chords' staff.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongTremoloChunk.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/OpLongChunkCreate.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/TestLayoutPools.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

// Adds short builders to CSpanningEditScore, whose document, staff, history and transaction the
// tests use directly. Where a test passes nullptr as the transaction, the edit is made without an
// undo step.
class Tremolos : public CSpanningEditScore {
protected:
    // Places the chord in voice 0; the defaults give an undotted half note.
    CStemChunk* Chord(CMeasure* measure, int32_t position, int code = CDurationChunk::kHalf, int dots = 0) {
        return AddChord(AddEvent(measure, position), 0, code, dots);
    }
    // The result can be null: state() below calls this after an undo or a deletion, when the score
    // has no tremolo.
    CLongTremoloChunkData* Only() const { return OnlySymbol<CLongTremoloChunkData>(); }
};

TEST_F(Tremolos, RecordIs32BytesAndTheChordsNameTheTremoloAfterTheirBeam) {
    CStemChunk* a = Chord(Measure(0), 0x1000);
    CStemChunk* b = Chord(Measure(0), 0x5000);
    // No transaction is given, so nothing is recorded. A new tremolo starts with 1 stroke until
    // the property is set below.
    CLongTremoloChunkData* tremolo = CreateTremolo(nullptr, a, b);
    ASSERT_NE(tremolo, nullptr);
    EXPECT_EQ(tremolo->GetStrokes(), 1);
    tremolo->SetProperty(CLongTremoloChunkData::kStrokesIndex, 3);
    CZudWriter writer;
    tremolo->Save(writer);
    // The header takes 10 bytes (tag 4, length 2, id 4) and the body 4 + 4 + 4 + 1 + 4 + 4 + 1 =
    // 22, together 32. The two zero ids stand where a trill's record has its marker ids; a tremolo
    // is tied to its two chords instead.
    const CRecordBytes body = CRecordBytes()
                                  .U32(uint32_t(staff->GetId()))
                                  .U32(0)
                                  .U32(0)
                                  .U8(0)
                                  .U32(uint32_t(a->GetId()))
                                  .U32(uint32_t(b->GetId()))
                                  .U8(3);
    const std::vector<uint8_t> bytes = WrittenBytes(writer);
    EXPECT_EQ(bytes, CRecordBytes::Record("tre-", tremolo->GetId(), body).bytes);
    EXPECT_EQ(bytes.size(), 32u);

    // The stroke byte reads back as that many strokes.
    CRecordReader reader(600, bytes, &document);
    // A loose object outside any staff. Its chords are known only by the ids in the record, so the
    // pending ids are compared and not chord pointers.
    CLongTremoloChunkData read(1);
    read.Read(*reader);
    EXPECT_EQ(read.GetStrokes(), 3);
    EXPECT_EQ(read.GetPendingChordId(true), a->GetId());
    EXPECT_EQ(read.GetPendingChordId(false), b->GetId());

    // A beamed chord of a tremolo names the beam before the tremolo: the partner vector ends its record.
    CStemChunk* c = Chord(Measure(1), 0x1000, 5);
    CStemChunk* d = Chord(Measure(1), 0x3000, 5);
    CBeamChunkData* beam = CreateBeamChunkData(nullptr, staff);
    ASSERT_TRUE(beam->AddStem(c));
    ASSERT_TRUE(beam->AddStem(d));
    CLongTremoloChunkData* beamed = CreateTremolo(nullptr, c, d);
    ASSERT_NE(beamed, nullptr);
    CZudWriter chordWriter;
    c->Save(chordWriter, false);
    const std::vector<uint8_t> chord = WrittenBytes(chordWriter);
    // The partner vector is a 16-bit count followed by the ids, so it takes 2 + 4 + 4 = 10 bytes.
    const CRecordBytes partners =
        CRecordBytes().U16(2).U32(uint32_t(beam->GetId())).U32(uint32_t(beamed->GetId()));
    ASSERT_GT(chord.size(), partners.bytes.size());
    // The chord's own record comes first; its heads' records follow it.
    const size_t chordLength = size_t(chord[4]) << 8 | chord[5];
    EXPECT_EQ(std::vector<uint8_t>(chord.begin() + std::ptrdiff_t(chordLength - partners.bytes.size()),
                                   chord.begin() + std::ptrdiff_t(chordLength)),
              partners.bytes);

    // The whole score loads back with both tremolos, their strokes and their links.
    CZudWriter whole;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, whole, false));
    // The copy is loaded into a document of its own, apart from the one that holds the saved
    // score.
    CGridTestDocument target;
    CZudReader wholeReader(whole, &target);
    CScore loaded;
    ASSERT_TRUE(CScoreFile::LoadZud(loaded, &target, wholeReader).ok);
    CStaff* loadedStaff = loaded.GetPart(0)->GetSystemManager()->GetStaff(0);
    int found = 0;
    for (int i = 0; i < loadedStaff->GetLongChunkCount(); ++i) {
        // The staff's list also holds the beam, which is passed over. Counting in found makes sure
        // that the checks below really ran for two tremolos.
        auto* copy = dynamic_cast<CLongTremoloChunkData*>(loadedStaff->GetLongChunk(i));
        if (!copy)
            continue;
        ++found;
        ASSERT_TRUE(copy->IsComplete());
        EXPECT_EQ(copy->GetFirstChord()->GetTremolo(), copy);
        EXPECT_EQ(copy->GetSecondChord()->GetTremolo(), copy);
        EXPECT_TRUE(copy->GetFirstChord()->IsTremoloStart());
        EXPECT_EQ(copy->GetFirstChord()->GetTremoloPartner(), copy->GetSecondChord());
        // The note value tells the two apart: the tremolo on half notes was set to 3 strokes, the
        // one on eighths kept the 1 it was created with.
        EXPECT_EQ(copy->GetStrokes(), copy->GetFirstChord()->GetNoteValue() == CDurationChunk::kHalf ? 3 : 1);
        EXPECT_EQ(copy->GetPieceList().size(), 1u);
    }
    EXPECT_EQ(found, 2);
}

TEST_F(Tremolos, ChordsLastHalfTheirValueAndPairOnlyWithALikeChord) {
    CStemChunk* a = Chord(Measure(0), 0x1000);
    CStemChunk* b = Chord(Measure(0), 0x5000);
    // Taken before the tremolo exists, so it holds the full length, which b is measured against
    // once it is joined.
    const int32_t half = a->GetDuration(true);
    EXPECT_EQ(a->FindTremoloPartnerCandidate(), b);
    CLongTremoloChunkData* tremolo = CreateTremolo(nullptr, a, b);
    ASSERT_NE(tremolo, nullptr);
    EXPECT_EQ(a->GetDuration(true), CDurationChunk::kQuarterDuration);
    EXPECT_EQ(b->GetDuration(true), half / 2);
    // A chord that already belongs to a tremolo gets no candidate, although b still follows it.
    EXPECT_EQ(a->FindTremoloPartnerCandidate(), nullptr);
    EXPECT_EQ(tremolo->GetVoice(), 0);
    EXPECT_FALSE(tremolo->IsHidden());
    // The heights lie at the stem ends (stems up here).
    EXPECT_EQ(tremolo->GetFirstHeight(), a->GetUpperBound());
    // A tremolo whose first chord is hidden counts as hidden; its own flag stays clear.
    a->SetHidden(true);
    EXPECT_TRUE(tremolo->IsHidden());
    // The qualified call bypasses the override that also asks the first chord, and reads the
    // tremolo's own flag.
    EXPECT_FALSE(tremolo->CLongChunkData::IsHidden());

    // Refused: a following beamed eighth, a following chord with one dot more, a rest.
    CStemChunk* c = Chord(Measure(1), 0x1000, 5);
    CStemChunk* d = Chord(Measure(1), 0x2000, 5);
    // Without a beam d is accepted, which shows that the beam added next is the cause of the
    // refusal.
    EXPECT_EQ(c->FindTremoloPartnerCandidate(), d);
    CBeamChunkData* beam = CreateBeamChunkData(nullptr, staff);
    ASSERT_TRUE(beam->AddStem(d));
    EXPECT_EQ(c->FindTremoloPartnerCandidate(), nullptr);
    CStemChunk* e = Chord(Measure(2), 0x1000, 4);
    // The note value equals that of e, but the dot makes this chord last longer, so the two cannot
    // share the time equally.
    Chord(Measure(2), 0x2000, 4, 1);
    EXPECT_EQ(e->FindTremoloPartnerCandidate(), nullptr);
    CStemChunk* f = Chord(Measure(2), 0x5000, 4);
    AddRest(AddEvent(Measure(2), 0x6000), 0, 4);
    EXPECT_EQ(f->FindTremoloPartnerCandidate(), nullptr);

    // A tremolo made through a transaction without a history holds both chords at once.
    COperationTransaction plain(&document, nullptr, &document.counter);
    CStemChunk* g = Chord(Measure(2), 0x7000, 4);
    AddChord(AddEvent(Measure(2), 0x7800), 0, 4);
    // The rest at 0x6000 lies before g, so it is not in the way. The chord at 0x7800 comes next in
    // voice 0 and becomes the partner.
    CLongTremoloChunkData* made = CreateTremolo(&plain, g, g->FindTremoloPartnerCandidate());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsComplete());
    EXPECT_EQ(made->GetFirstChord(), g);
    EXPECT_EQ(made->GetPieceList().size(), 1u);

    CTestHitRectPool pool;
    std::vector<int32_t> rects;
    made->GetFirstPiece()->BuildHitRects(pool, 40, 800, rects);
    ASSERT_EQ(rects.size(), 1u);
    // The rectangle is 0x00801000 - 0x00800F00 = 0x100 high.
    EXPECT_EQ(pool.GetRecord(rects[0])->GetY1(), 0x00800F00);
    EXPECT_EQ(pool.GetRecord(rects[0])->GetY2(), 0x00801000);
    // The piece belongs to the document and outlives the local pool, so it gives up its rectangles
    // while the pool still exists.
    made->GetFirstPiece()->ClearHitRects();
}

TEST_F(Tremolos, DeletedWithUndoAlsoWithOneOfItsChords) {
    CStemChunk* a = Chord(Measure(0), 0x1000);
    CStemChunk* b = Chord(Measure(0), 0x5000);
    // Creation and the stroke change share one Begin/End pair, so the single Undo below takes back
    // both and Redo returns a tremolo with 3 strokes.
    transaction.Begin(CLongTremoloChunkData::kLabelInsertTremolo);
    CLongTremoloChunkData* tremolo = CreateTremolo(&transaction, a, b);
    ASSERT_NE(tremolo, nullptr);
    tremolo->SetPropertyWithUndo(&transaction, CLongTremoloChunkData::kStrokesIndex, 3);
    transaction.End();
    EXPECT_EQ(LastUndoLabel(), "Insert tremolo");
    const int32_t id = tremolo->GetId();
    const int32_t firstId = a->GetId();
    const int32_t secondId = b->GetId();
    // Looked up by id: undo re-creates deleted chords.
    auto chordOf = [&](int32_t chordId) -> CStemChunk* {
        for (int i = 0; i < Measure(0)->GetChunkCount(); ++i) {
            if (auto* chord = dynamic_cast<CStemChunk*>(Measure(0)->GetChunk(i)->FindChildById(chordId)))
                return chord;
        }
        return nullptr;
    };
    // Puts everything that has to agree into one vector, so that one comparison covers the
    // tremolo, the links in both directions, the durations and the pieces in the measure. Tremolo
    // and chords are fetched anew on each call, because a pointer kept across an undo may be
    // stale.
    auto state = [&] {
        CLongTremoloChunkData* current = Only();
        CStemChunk* first = chordOf(firstId);
        CStemChunk* second = chordOf(secondId);
        return std::vector<int64_t>{staff->GetLongChunkCount(),
                                    current ? current->GetId() : 0,
                                    current ? current->GetStrokes() : 0,
                                    current && current->GetFirstChord() == first,
                                    current && current->GetSecondChord() == second,
                                    first && first->GetTremolo() == current,
                                    second && second->GetTremolo() == current,
                                    first ? first->GetDuration(true) : 0,
                                    second ? second->GetDuration(true) : 0,
                                    CountTagged(Measure(0), CLongTremoloChunkData::kPieceTag)};
    };
    const int64_t quarter = CDurationChunk::kQuarterDuration;
    // The id is part of the state: Undo and Redo have to bring the tremolo back under the id it
    // had before.
    const std::vector<int64_t> joined{1, id, 3, 1, 1, 1, 1, quarter, quarter, 1};
    // The two chord links still read 1 here: current is null, each chord's GetTremolo() is null
    // too, and so the comparison holds. The durations return to a full half note, 2 * quarter.
    const std::vector<int64_t> apart{0, 0, 0, 0, 0, 1, 1, 2 * quarter, 2 * quarter, 0};
    EXPECT_EQ(state(), joined);
    history.Undo();
    EXPECT_EQ(state(), apart);
    history.Redo();
    EXPECT_EQ(state(), joined);

    // Through a piece, inside the editor's group.
    transaction.Begin(CLongTremoloChunkData::kLabelDeleteTremolo);
    EXPECT_TRUE(Only()->GetFirstPiece()->DeleteWithUndo(&transaction, 0));
    transaction.End();
    EXPECT_EQ(LastUndoLabel(), "Delete tremolo");
    EXPECT_EQ(state(), apart);
    history.Undo();
    EXPECT_EQ(state(), joined);
    history.Redo();
    EXPECT_EQ(state(), apart);
    // Restores the joined state, from which the next part starts.
    history.Undo();

    // Deleting one chord takes the tremolo along in the same step; undo brings back both.
    ASSERT_TRUE(chordOf(secondId)->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    EXPECT_EQ(chordOf(secondId), nullptr);
    EXPECT_EQ(chordOf(firstId)->GetTremolo(), nullptr);
    // The chord left behind gets its full length back, since only a joined chord is halved.
    EXPECT_EQ(chordOf(firstId)->GetDuration(true), 2 * quarter);
    history.Undo();
    EXPECT_EQ(state(), joined);
    history.Redo();
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
}

TEST_F(Tremolos, PastedWithBothChordsLinksTheCopies) {
    CStemChunk* a = Chord(Measure(0), 0x1000);
    CStemChunk* b = Chord(Measure(0), 0x5000);
    CLongTremoloChunkData* tremolo = CreateTremolo(nullptr, a, b);
    ASSERT_NE(tremolo, nullptr);
    tremolo->SetProperty(CLongTremoloChunkData::kStrokesIndex, 2);
    CStemChunk* c = Chord(Measure(1), 0x1000);
    CStemChunk* d = Chord(Measure(1), 0x5000);
    CPasteAssociationsMap map;
    // The paste does not make the chords. It looks up each source chord's id here to learn which
    // existing chord takes its place in the copy.
    map.Associate(a->GetId(), c);
    map.Associate(b->GetId(), d);
    transaction.Begin(0);
    tremolo->PasteCopy(staff, &transaction, map, 0);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 2);
    // The source keeps index 0 and the copy is appended after it.
    auto* copy = dynamic_cast<CLongTremoloChunkData*>(staff->GetLongChunk(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetStrokes(), 2);
    EXPECT_EQ(copy->GetFirstChord(), c);
    EXPECT_EQ(copy->GetSecondChord(), d);
    EXPECT_EQ(c->GetTremolo(), copy);
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
    // c was added without a transaction and so survives the undo; only its link to the copy goes.
    EXPECT_EQ(c->GetTremolo(), nullptr);
}

class TremoloStaves : public Tremolos {
protected:
    // Replaces the inherited SetUp without calling it, so the staff pointer and the history's
    // owner must be set here. The part needs two staves, since the test moves a symbol from the
    // upper to the lower one.
    void SetUp() override {
        document.AddPart(90000, 2, 3);
        staff = document.Grid()->GetStaff(0);
        history.SetOwner(&document);
    }
};

TEST_F(TremoloStaves, FollowTheStaffOfTheirChords) {
    CStaff* lower = document.Grid()->GetStaff(1);
    ASSERT_NE(lower, nullptr);
    CStemChunk* upperChord = Chord(Measure(0), 0x1000);
    CStemChunk* a = Chord(document.Measure(0, 1), 0x1000);
    CStemChunk* b = Chord(document.Measure(0, 1), 0x5000);

    // Both chords in the lower staff: the tremolo moves there.
    ASSERT_TRUE(CreateLongChunkData(staff, CLongTremoloChunkData::kTag, 7000, 0));
    auto* tremolo = dynamic_cast<CLongTremoloChunkData*>(staff->FindLongChunkData(7000));
    ASSERT_TRUE(tremolo->AddChord(a));
    ASSERT_TRUE(tremolo->AddChord(b));
    transaction.Begin(0);
    tremolo->MoveToEndsStaff(&transaction);
    transaction.End();
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    // The tremolo is moved and not copied: both its id and its address stay the same.
    EXPECT_EQ(lower->FindLongChunkData(7000), tremolo);
    EXPECT_EQ(tremolo->GetStaff(), lower);

    // Chords in two staves: the tremolo deletes itself.
    ASSERT_TRUE(CreateLongChunkData(staff, CLongTremoloChunkData::kTag, 7001, 0));
    auto* split = dynamic_cast<CLongTremoloChunkData*>(staff->FindLongChunkData(7001));
    // This chord is in the lower staff while upperChord is in the upper one, so no single staff
    // fits both ends.
    CStemChunk* c = Chord(document.Measure(1, 1), 0x1000);
    ASSERT_TRUE(split->AddChord(upperChord));
    ASSERT_TRUE(split->AddChord(c));
    transaction.Begin(0);
    split->MoveToEndsStaff(&transaction);
    transaction.End();
    EXPECT_EQ(staff->FindLongChunkData(7001), nullptr);
    EXPECT_EQ(upperChord->GetTremolo(), nullptr);
    history.Undo();
    ASSERT_NE(staff->FindLongChunkData(7001), nullptr);
    EXPECT_NE(upperChord->GetTremolo(), nullptr);
    // After the undo the tremolo may be a new object, so split is no longer used and the links of
    // the two chords are compared with each other.
    EXPECT_EQ(c->GetTremolo(), upperChord->GetTremolo());
}

} // namespace
