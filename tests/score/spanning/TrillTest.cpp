// Trills: the chords they collect between their markers, their accidental, level and base pitch, their
// record with its version gates, deleting and pasting with undo, the fitting after recognition, and
// whole-file round trips and damaged records.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/spanning/TrillChunk.h"
#include "score/spanning/TrillChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

// Every trill of the score agrees with its markers and pieces, and its chord list with the trill lists of its
// chords.
void ExpectConsistentTrills(const CScore& score) {
    // Visits each staff of each part, so a symbol that names another staff than the one listing it
    // is reported too. EXPECT, unlike ASSERT, lets the walk go on and show further mismatches.
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* grid = score.GetPart(p)->GetSystemManager();
        for (int row = 0; row < grid->GetStaffCount(); ++row) {
            const CStaff* staff = grid->GetStaff(row);
            for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
                const CLongChunkData* data = staff->GetLongChunk(i);
                EXPECT_EQ(data->GetStaff(), staff);
                // Either marker may be null, as after loading a damaged record, and is then passed
                // over. A marker that exists has to point back to its symbol.
                for (const CLongChunkEnd* marker : {data->GetStart(), data->GetEnd()}) {
                    if (marker) {
                        EXPECT_EQ(marker->GetData(), data);
                    }
                }
                for (const CLongChunk* piece : data->GetPieceList())
                    EXPECT_EQ(piece->GetData(), data);
                // Long chunks of other kinds, such as tuplets, have no chord list of this sort and
                // end with the general checks above.
                const auto* trill = dynamic_cast<const CTrillChunkData*>(data);
                if (!trill)
                    continue;
                for (const CStemChunk* chord : trill->GetChords()) {
                    bool listed = false;
                    // GetTrillAt returns null past the chord's last trill, which ends the loop.
                    // The trill can stand at any index, because one chord may lie under several
                    // trills.
                    for (int t = 0; chord->GetTrillAt(t); ++t)
                        listed = listed || chord->GetTrillAt(t) == trill;
                    EXPECT_TRUE(listed);
                }
            }
        }
    }
}

class Trills : public CSpanningEditScore {
protected:
    CTrillChunkData* Trill(CMeasure* start, int32_t startPosition, CMeasure* end, int32_t endPosition) {
        // The null transaction creates the trill without an undo step. The check below is an
        // EXPECT because ASSERT returns without a value and so cannot be used in a function that
        // returns one.
        CTrillChunkData* trill = CreateTrill(nullptr, start, startPosition, end, endPosition);
        EXPECT_NE(trill, nullptr);
        return trill;
    }
};

TEST_F(Trills, CollectTheChordsBetweenTheirMarkersInTheirVoice) {
    // The markers will lie at 0x1000 in measure 0 and 0x4000 in measure 1. This chord at 0x0800
    // falls before the first and the one at 0x5000 after the second, so both must stay out of the
    // list.
    CStemChunk* before = AddChord(AddEvent(Measure(0), 0x0800), 1, 5);
    CVerticalEventChunk* first = AddEvent(Measure(0), 0x2000);
    CStemChunk* slot0 = AddChord(first, 0, 5);
    CStemChunk* slot1 = AddChord(first, 1, 5);
    CVerticalEventChunk* second = AddEvent(Measure(1), 0x1000);
    CRestChunk* rest = AddRest(second, 1, 5);
    CStemChunk* slot3 = AddChord(second, 3, 5);
    CStemChunk* later = AddChord(AddEvent(Measure(1), 0x3000), 1, 5);
    CStemChunk* after = AddChord(AddEvent(Measure(1), 0x5000), 1, 5);

    // All voices: every chord of every slot between the markers, rests passed over.
    CTrillChunkData* trill = Trill(Measure(0), 0x1000, Measure(1), 0x4000);
    EXPECT_EQ(trill->GetVoice(), -1);
    // The list is ordered by event and, within an event, by slot: slot0 and slot1 at 0x2000, slot3
    // at 0x1000 of the next measure, then later at 0x3000.
    EXPECT_EQ(trill->GetChords(), (std::vector<CStemChunk*>{slot0, slot1, slot3, later}));
    EXPECT_EQ(slot3->GetTrillAt(0), trill);
    EXPECT_EQ(slot3->GetTrillAt(1), nullptr);
    EXPECT_EQ(before->GetTrillCount(), 0);
    EXPECT_EQ(after->GetTrillCount(), 0);
    EXPECT_EQ(rest->GetTupletCount(), 0);
    // One piece is made for each measure the trill touches, here two, and the next check finds
    // just one of them in measure 0.
    EXPECT_EQ(trill->GetPieceList().size(), 2u);
    EXPECT_EQ(CountTagged(Measure(0), CTrillChunkData::kPieceTag), 1);

    // Voice 1: only slot 1 of each event; the rest there is skipped.
    trill->SetVoice(1);
    EXPECT_EQ(trill->GetChords(), (std::vector<CStemChunk*>{slot1, later}));
    EXPECT_EQ(slot0->GetTrillCount(), 0);
    EXPECT_EQ(trill->GetFirstChord(), slot1);
    // The highlight follows the chord list, so after the change of voice slot0 is left out
    // although it lies between the markers.
    trill->HighlightAssociatedChunks(true);
    EXPECT_TRUE(slot1->IsHighlighted());
    EXPECT_FALSE(slot0->IsHighlighted());
    trill->HighlightAssociatedChunks(false);
    EXPECT_FALSE(later->IsHighlighted());

    // A chord that dies leaves the trill; a trill that dies releases its chords.
    ASSERT_NE(later->DetachFromVerticalEvent(), nullptr);
    EXPECT_EQ(trill->GetChords(), (std::vector<CStemChunk*>{slot1}));
    // This trill covers all voices and ends in measure 0. It puts slot1 under two trills and owns
    // nothing in measure 1, so the zero counts there further down show that the deleted trill took
    // its piece and end marker along.
    CTrillChunkData* second_trill = Trill(Measure(0), 0x1000, Measure(0), 0x3000);
    EXPECT_EQ(slot1->GetTrillCount(), 2);
    ASSERT_TRUE(trill->DeleteWithUndo(nullptr));
    // The chord's list closes the gap: second_trill moves from index 1 to index 0.
    EXPECT_EQ(slot1->GetTrillAt(0), second_trill);
    EXPECT_EQ(slot1->GetTrillCount(), 1);
    EXPECT_EQ(CountTagged(Measure(1), CTrillChunkData::kPieceTag), 0);
    EXPECT_EQ(CountTagged(Measure(1), CTrillChunkData::kEndTag), 0);
    ExpectConsistentTrills(*document.score);
}

TEST_F(Trills, PiecesActForTheTrill) {
    // The markers lie in different measures so that the trill has two pieces, and a call on one
    // can be checked on the other.
    CTrillChunkData* trill = Trill(Measure(0), 0x1000, Measure(1), 0x2000);
    trill->SetVoice(2);
    trill->SetBasePitch(0x08800800);
    auto* first = dynamic_cast<CTrillChunk*>(trill->GetFirstPiece());
    auto* last = dynamic_cast<CTrillChunk*>(trill->GetLastPiece());
    ASSERT_TRUE(first && last && first != last);
    EXPECT_TRUE(trill->IsComplete());
    EXPECT_TRUE(trill->HasBasePitch());
    EXPECT_EQ(first->GetVoice(), 2);
    EXPECT_EQ(last->GetBasePitch(), 0x08800800);
    EXPECT_EQ(first->GetSymbolId(), trill->GetId());
    EXPECT_EQ(first->GetPaletteCommandId(), 16440u);
    // Selecting any piece marks the trill as selected, and the other piece reports the same state.
    last->Select();
    EXPECT_TRUE(trill->IsSelected());
    EXPECT_TRUE(first->IsSelected());
    EXPECT_GE(trill->GetTotalLength(), 1);
    // The indent depends on the argument: 800 gives 900, while 7 stays 7. The 900 returns in the
    // hit rectangle below, which is built with 800.
    EXPECT_EQ(trill->GetEndIndent(800), 900);
    EXPECT_EQ(trill->GetEndIndent(7), 7);

    // Command matching: filter word, command, mode word.
    struct tagMatch {
        uint32_t filter, command, extra;
        bool matches;
    };
    // The same command can match under one filter and fail under another: the trill's palette
    // command 16440 is refused with filter 0x10 and accepted with 0x40. The rows with 0x400 and
    // 0x100000 match with command 99, and filter 0 matches in the row whose mode word is 1.
    const tagMatch matches[] = {
        {0, 12345, 1, true},     {0x10, 16416, 0, true}, {0x10, 16440, 0, false}, {0x40, 0, 0, true},
        {0x40, 16440, 0, true},  {0x40, 16420, 0, true}, {0x40, 16441, 0, false}, {0x400, 99, 0, true},
        {0x100000, 99, 0, true}, {0x10010, 0, 0, true},  {0x10010, 5, 0, false},  {0, 0, 0, false},
    };
    for (const tagMatch& entry : matches)
        EXPECT_EQ(first->MatchesCommand(nullptr, entry.filter, entry.command, entry.extra), entry.matches)
            << entry.filter << " " << entry.command;

    // The hit rectangle: one staff step around the base pitch; the last piece reaches the end indent further.
    CChunkHitRectPool& pool = document.score->GetHitRectPool();
    std::vector<int32_t> rects;
    last->BuildHitRects(pool, 100, 800, rects);
    ASSERT_EQ(rects.size(), 1u);
    const CChunkHitRect* rect = pool.GetRecord(rects[0]);
    ASSERT_NE(rect, nullptr);
    // The 100 handed to BuildHitRects shifts both edges. The right edge goes 900 further, the
    // value GetEndIndent(800) gave above.
    EXPECT_EQ(rect->GetX1(), last->GetStartX() + 100);
    EXPECT_EQ(rect->GetX2(), last->GetEndX() + 100 + 900);
    // With the base pitch at 0x08800800 the rectangle reaches from 0x08800700 to 0x08800900.
    EXPECT_EQ(rect->GetY1(), 0x08800800 - 256);
    EXPECT_EQ(rect->GetY2(), 0x08800800 + 256);
}

TEST_F(Trills, RecordVersionGatesAndShortRecords) {
    // The part at the head of a full body takes 13 bytes: staff id 7, start marker 8, end marker 9
    // and one more byte.
    auto common = [] { return CRecordBytes().U32(7).U32(8).U32(9).U8(0); };
    // One row holds the file version, the body bytes, and the four values expected after reading.
    struct tagCase {
        const char* name;
        uint16_t version;
        CRecordBytes body;
        int32_t voice, value, accidental, basePitch;
    };
    const int32_t def = CTrillChunkData::kDefaultBasePitch;
    // The version decides which fields a body holds: 519 has the level only, 520 and 528 add the
    // accidental, and 529 puts a voice byte before the level and the base pitch at the end. A
    // field that is absent keeps its default. One cut in the middle counts as absent too: two of
    // the four base pitch bytes give the default and not a value put together from half a field.
    const tagCase cases[] = {
        {"519: level only", 519, common().U16(5), -1, 5, 0, def},
        {"520: level and accidental", 520, common().U16(6).U8(0x80), -1, 6, 0x80, def},
        {"528: level and accidental", 528, common().U16(7).U8(0x20), -1, 7, 0x20, def},
        {"529: every field", 529, common().U8(1).U16(9).U8(0x08).U32(0x08800400), 1, 9, 0x08, 0x08800400},
        {"voice 0xFF is all voices", 585, common().U8(0xFF).U16(3).U8(0).U32(5), -1, 3, 0, 5},
        {"voice out of range is all voices", 585, common().U8(7).U16(3).U8(0).U32(5), -1, 3, 0, 5},
        {"level 72 reads as 8", 585, common().U8(0).U16(72).U8(0).U32(5), 0, 8, 0, 5},
        {"cut after the voice", 585, common().U8(2), 2, 8, 0, def},
        {"cut inside the base pitch", 585, common().U8(2).U16(4).U8(0x80).U16(0), 2, 4, 0x80, def},
        {"common part only, cut", 585, CRecordBytes().U32(7).U32(8), -1, 8, 0, def},
    };
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        CRecordReader reader(entry.version, CRecordBytes::Record("tri-", 20, entry.body).bytes, &document);
        // Limits the reader to this one record, so that a short body ends the fields early. The
        // window has to be closed again after the read.
        reader->BeginRecordWindow(10 + 6 + entry.body.bytes.size());
        // The trill stands alone, outside any staff, so ids from the record stay pending and no
        // chords are collected.
        CTrillChunkData trill(20);
        trill.Read(*reader);
        reader->EndRecordWindow();
        EXPECT_EQ(trill.GetVoice(), entry.voice);
        EXPECT_EQ(trill.GetValue(), entry.value);
        EXPECT_EQ(trill.GetExtraFlag(), entry.accidental);
        EXPECT_EQ(trill.GetBasePitch(), entry.basePitch);
        // The staff id comes first in the body and is complete even in the shortest case, so it is
        // expected in all of them.
        EXPECT_EQ(trill.GetPendingStaffId(), 7);
    }
}

TEST_F(Trills, WrittenRecordHoldsEveryField) {
    CTrillChunkData* trill = Trill(Measure(0), 0x1000, Measure(1), 0x2000);
    trill->SetVoice(3);
    // The level is written as it stands. Reading 72 back gives 8, as a case in the previous test
    // shows, so this test compares bytes and does not reload the record.
    trill->SetValue(72);
    trill->SetAccidental(0x20);
    trill->SetBasePitch(0x087FF000);
    CZudWriter writer;
    trill->Save(writer);
    const std::vector<uint8_t> bytes = WrittenBytes(writer);
    // The order is that of version 529: the 13 common bytes, then voice, level, accidental and
    // base pitch, 13 + 1 + 2 + 1 + 4 = 21 bytes.
    CRecordBytes expected = CRecordBytes()
                                .U32(uint32_t(staff->GetId()))
                                .U32(uint32_t(trill->GetStart()->GetId()))
                                .U32(uint32_t(trill->GetEnd()->GetId()))
                                .U8(0)
                                .U8(3)
                                .U16(72)
                                .U8(0x20)
                                .U32(0x087FF000);
    // Skips the 10 header bytes (tag, length and id) and compares the body alone.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.end()), expected.bytes);
}

TEST_F(Trills, FittingAfterRecognitionMovesTheMarkersAroundTheNearestEvent) {
    // This distance is the reach of the fitting, in position units. The test places its markers
    // exactly at the limit and one unit beyond it.
    const int32_t spacing = Measure(0)->GetSpacingAsPosition();
    ASSERT_GT(spacing, 2);
    const int32_t at = 0x4000;
    AddChord(AddEvent(Measure(0), at), 0, 4);

    // Within reach: the start goes just before the event, an end in the same measure just after it.
    CTrillChunkData* near = Trill(Measure(0), at - spacing, Measure(0), 0x7000);
    near->FitToEvent();
    // With the event at 0x4000 the markers go to 0x3FFF and 0x4001. The trill then encloses this
    // event as tightly as positions allow.
    EXPECT_EQ(near->GetStart()->GetPosition(), at - 1);
    EXPECT_EQ(near->GetEnd()->GetPosition(), at + 1);
    // The measure keeps its chunks sorted by position.
    for (int i = 1; i < Measure(0)->GetChunkCount(); ++i)
        EXPECT_LE(Measure(0)->GetChunk(i - 1)->GetPosition(), Measure(0)->GetChunk(i)->GetPosition());

    // An end in another measure stays.
    CTrillChunkData* across = Trill(Measure(0), at + spacing, Measure(1), 0x1000);
    across->FitToEvent();
    EXPECT_EQ(across->GetStart()->GetPosition(), at - 1);
    EXPECT_EQ(across->GetEnd()->GetPosition(), 0x1000);

    // Out of reach, or without an event: nothing moves.
    CTrillChunkData* far = Trill(Measure(0), at - spacing - 1, Measure(0), 0x7000);
    far->FitToEvent();
    EXPECT_EQ(far->GetStart()->GetPosition(), at - spacing - 1);
    // Measure 2 has no event at all; those in other measures are not considered.
    CTrillChunkData* empty = Trill(Measure(2), 0x1000, Measure(2), 0x2000);
    empty->FitToEvent();
    EXPECT_EQ(empty->GetStart()->GetPosition(), 0x1000);
    EXPECT_EQ(empty->GetEnd()->GetPosition(), 0x2000);
}

// ---- Undo
// -----------------------------------------------------------------------------------------------------

class TrillEdits : public Trills {
protected:
    // A snapshot of the first trill together with counts from the measures. The defaulted
    // comparison covers all members, so a single EXPECT_EQ shows whether an undo restored
    // everything.
    struct tagState {
        int count;
        int32_t id, voice, value, accidental, basePitch;
        bool hidden;
        int chords, startMarkers, endMarkers, pieces;
        bool operator==(const tagState&) const = default;
    };
    tagState State() const {
        // The initial zeros are also the expected result for a staff without a trill.
        tagState state{staff->GetLongChunkCount(), 0, 0, 0, 0, 0, false, 0, 0, 0, 0};
        // Markers and pieces are counted in the measures and not through the trill, so one left
        // behind by a deletion would still show up.
        for (int column = 0; column < 3; ++column) {
            state.startMarkers += CountTagged(Measure(column), CTrillChunkData::kStartTag);
            state.endMarkers += CountTagged(Measure(column), CTrillChunkData::kEndTag);
            state.pieces += CountTagged(Measure(column), CTrillChunkData::kPieceTag);
        }
        // The cast gives null when the staff has no long chunk or its first is no trill, and the
        // trill's own fields then stay 0.
        if (auto* trill = dynamic_cast<CTrillChunkData*>(staff->GetLongChunk(0))) {
            state.id = trill->GetId();
            state.voice = trill->GetVoice();
            state.value = trill->GetValue();
            state.accidental = trill->GetExtraFlag();
            state.basePitch = trill->GetBasePitch();
            state.hidden = trill->IsHidden();
            state.chords = trill->GetChordCount();
        }
        return state;
    }
};

TEST_F(TrillEdits, DeletingUndoingAndRedoing) {
    CStemChunk* chord = AddChord(AddEvent(Measure(0), 0x2000), 1, 6);
    AddChord(AddEvent(Measure(1), 0x1000), 1, 6);
    CTrillChunkData* trill = Trill(Measure(0), 0x1000, Measure(1), 0x2000);
    // Each property gets a value other than its default, so that an undo which forgot to restore
    // one would not go unnoticed.
    trill->SetVoice(1);
    trill->SetValue(21);
    trill->SetAccidental(CTrillChunkData::kAccidentalFlat);
    trill->SetBasePitch(0x08800C00);
    trill->SetHidden(true);
    const tagState original = State();
    // Confirms that the snapshot really includes chords and pieces; otherwise the comparisons
    // after the undo would prove little.
    ASSERT_EQ(original.chords, 2);
    ASSERT_EQ(original.pieces, 2);

    // Deleting a piece deletes the whole trill.
    ASSERT_TRUE(trill->GetLastPiece()->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(State(), (tagState{0, 0, 0, 0, 0, 0, false, 0, 0, 0, 0}));
    EXPECT_EQ(chord->GetTrillCount(), 0);
    // The front of the list is the newest step.
    EXPECT_EQ(UndoLabels().front(), "Delete trill");

    history.Undo();
    // The comparison includes the id, so the trill has to return under the same one. Its chord
    // list is filled again as well, as the chord's count of 1 confirms.
    EXPECT_EQ(State(), original);
    EXPECT_EQ(chord->GetTrillCount(), 1);
    ExpectConsistentTrills(*document.score);
    history.Redo();
    EXPECT_EQ(State().count, 0);
    EXPECT_EQ(chord->GetTrillCount(), 0);
    history.Undo();
    EXPECT_EQ(State(), original);
}

TEST_F(TrillEdits, AccidentalToolsAndLevelWithUndo) {
    CTrillChunkData* trill = Trill(Measure(0), 0x1000, Measure(0), 0x2000);
    auto* piece = dynamic_cast<CTrillChunk*>(trill->GetFirstPiece());
    ASSERT_NE(piece, nullptr);
    // The last argument selects between applying the tool (false) and deleting (true).
    ASSERT_TRUE(piece->ApplyAccidentalTool(&transaction, CTrillChunk::kCommandSharp, false));
    EXPECT_EQ(trill->GetExtraFlag(), 0x80);
    EXPECT_EQ(UndoLabels().front(), "Change trill accidental");
    ASSERT_TRUE(piece->ApplyAccidentalTool(&transaction, CTrillChunk::kCommandNatural, false));
    // The new accidental replaces the old one and is not combined with it: after 0x80 the natural
    // gives 0x08 and not 0x88.
    EXPECT_EQ(trill->GetExtraFlag(), 0x08);
    ASSERT_TRUE(piece->ApplyAccidentalTool(&transaction, CTrillChunk::kCommandFlat, false));
    EXPECT_EQ(trill->GetExtraFlag(), 0x20);
    // Deleting with any accidental tool removes it; another command in insert mode does nothing.
    ASSERT_TRUE(piece->ApplyAccidentalTool(&transaction, CTrillChunk::kCommandSharp, true));
    EXPECT_EQ(trill->GetExtraFlag(), 0);
    EXPECT_FALSE(piece->ApplyAccidentalTool(&transaction, 16440, false));
    // Takes back the removal, the last step that changed anything; the refused command before it
    // left no step.
    history.Undo();
    EXPECT_EQ(trill->GetExtraFlag(), 0x20);

    trill->SetValueWithUndo(&transaction, 31);
    EXPECT_EQ(trill->GetValue(), 31);
    EXPECT_EQ(UndoLabels().front(), "Trill properties");
    history.Undo();
    EXPECT_EQ(trill->GetValue(), CTrillChunkData::kDefaultPermutationLevel);
    history.Redo();
    EXPECT_EQ(trill->GetValue(), 31);

    // Base pitch changes of one symbol fold into one step.
    transaction.Begin(0);
    trill->SetBasePitchWithUndo(&transaction, 0x08800100);
    trill->SetBasePitchWithUndo(&transaction, 0x08800200);
    transaction.End();
    EXPECT_EQ(trill->GetBasePitch(), 0x08800200);
    history.Undo();
    EXPECT_EQ(trill->GetBasePitch(), CTrillChunkData::kDefaultBasePitch);
}

TEST_F(TrillEdits, EveryTrillOfTheScoreTakesTheLevelInOneStep) {
    CTrillChunkData* first = Trill(Measure(0), 0x1000, Measure(0), 0x2000);
    CTrillChunkData* second = Trill(Measure(1), 0x1000, Measure(2), 0x2000);
    // A symbol that is no trill, to show that the change for the whole score passes over it: its
    // count stays 3.
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(0), 0x2000);
    // Gives the two trills different levels beforehand. The undo then has to restore each one's
    // own level, 3 and the default, and cannot write one value to both.
    first->SetValue(3);
    document.score->SetTrillValue(&transaction, 20);
    EXPECT_EQ(first->GetValue(), 20);
    EXPECT_EQ(second->GetValue(), 20);
    EXPECT_EQ(tuplet->GetActual(), 3);
    // The history holds exactly one entry although two trills were changed.
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Trill properties"}));
    history.Undo();
    EXPECT_EQ(first->GetValue(), 3);
    EXPECT_EQ(second->GetValue(), CTrillChunkData::kDefaultPermutationLevel);
}

TEST_F(TrillEdits, CreatingWithUndo) {
    CStemChunk* chord = AddChord(AddEvent(Measure(0), 0x2000), 0, 4);
    transaction.Begin(44001);
    CTrillChunkData* trill = CreateTrill(&transaction, Measure(0), 0x1000, Measure(1), 0x3000);
    ASSERT_NE(trill, nullptr);
    transaction.End();
    const tagState created = State();
    // Expected are one trill in all voices (-1) with level 8, one collected chord, one marker of
    // each kind, and two pieces because the trill spans two measures.
    EXPECT_EQ(created,
              (tagState{1, trill->GetId(), -1, 8, 0, CTrillChunkData::kDefaultBasePitch, false, 1, 1, 1, 2}));
    EXPECT_EQ(chord->GetTrillAt(0), trill);
    history.Undo();
    EXPECT_EQ(State(), (tagState{0, 0, 0, 0, 0, 0, false, 0, 0, 0, 0}));
    EXPECT_EQ(chord->GetTrillCount(), 0);
    // Redo has to produce the same id as the first creation, since the id is part of the compared
    // state.
    history.Redo();
    EXPECT_EQ(State(), created);
}

TEST_F(TrillEdits, PastedTrillKeepsVoiceAndLevelButNotAccidentalOrPitch) {
    CTrillChunkData* source = Trill(Measure(0), 0x1000, Measure(0), 0x7000);
    source->SetVoice(1);
    source->SetValue(72);
    source->SetAccidental(0x80);
    source->SetBasePitch(0x08800000);
    CPasteAssociationsMap map;
    // The two entries split the source measure at 0x6000: positions before it go to measure 1,
    // those from there on to measure 2.
    map.AddPastedMeasure(Measure(0)->GetId(), 0, Measure(1));
    map.AddPastedMeasure(Measure(0)->GetId(), 0x6000, Measure(2));
    transaction.Begin(44001);
    // The offset moves the start from 0x1000 to 0x1000 + 0x2000 = 0x3000 in measure 1. The end at
    // 0x7000 lies 0x1000 past the split and so lands at 0x1000 in measure 2.
    source->PasteCopy(staff, &transaction, map, 0x2000);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 2);
    auto* copy = dynamic_cast<CTrillChunkData*>(staff->GetLongChunk(1));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->GetStart() && copy->GetEnd());
    EXPECT_EQ(copy->GetStart()->GetMeasure(), Measure(1));
    EXPECT_EQ(copy->GetStart()->GetPosition(), 0x3000);
    EXPECT_EQ(copy->GetEnd()->GetMeasure(), Measure(2));
    EXPECT_EQ(copy->GetEnd()->GetPosition(), 0x1000);
    EXPECT_EQ(copy->GetVoice(), 1);
    // The source's level 72 arrives as 8, the same result as reading a record with level 72.
    EXPECT_EQ(copy->GetValue(), 8);
    EXPECT_EQ(copy->GetExtraFlag(), 0);
    EXPECT_EQ(copy->GetBasePitch(), CTrillChunkData::kDefaultBasePitch);
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
}

TEST_F(TrillEdits, ATrillOfOneVoiceFollowsItsFirstChordWhenVoicesAreReordered) {
    // Voice 0 holds the low chord and voice 1 the high one in the second event: reordering swaps them.
    auto addChord = [this](CVerticalEventChunk* event, int32_t voice, int32_t step, bool down) {
        CStemChunk* chord = AddChord(event, voice, 4, 0, step);
        chord->SetStemLength(down ? -1000 : 1000);
        return chord;
    };
    // This event is in order already, with the high chord stem up in voice 0 and the low one stem
    // down in voice 1. It lies before both trills.
    CVerticalEventChunk* first = AddEvent(Measure(0), 0);
    addChord(first, 0, 8, false);
    addChord(first, 1, 0, true);
    CVerticalEventChunk* crossed = AddEvent(Measure(0), 0x4000);
    CStemChunk* low = addChord(crossed, 0, 1, true);
    addChord(crossed, 1, 9, false);
    // Both trills enclose only the crossed event. One is then tied to voice 0 and the other stays
    // on all voices, so that the two can be compared.
    CTrillChunkData* trill = Trill(Measure(0), 0x3000, Measure(0), 0x5000);
    CTrillChunkData* everyVoice = Trill(Measure(0), 0x3000, Measure(0), 0x5000);
    trill->SetVoice(0);
    ASSERT_EQ(trill->GetFirstChord(), low);

    transaction.Begin(44001);
    EXPECT_TRUE(crossed->ReorderVoicesWithUndo(&transaction, true));
    transaction.End();
    EXPECT_EQ(low->GetVoice(), 1);
    // The trill stays with its chord and not with the voice number: low moves from voice 0 to 1
    // and the trill's voice changes with it. The trill on all voices has nothing to follow and
    // keeps -1.
    EXPECT_EQ(trill->GetVoice(), 1);
    EXPECT_EQ(trill->GetFirstChord(), low);
    EXPECT_EQ(everyVoice->GetVoice(), -1);
    history.Undo();
    EXPECT_EQ(low->GetVoice(), 0);
    EXPECT_EQ(trill->GetVoice(), 0);
    // The chord list is derived from the voice and the markers, and is built again here from the
    // restored voice before it is compared.
    trill->RebuildChordList();
    EXPECT_EQ(trill->GetFirstChord(), low);
}

// ---- Whole files
// ----------------------------------------------------------------------------------------------

class TrillFiles : public Trills {
protected:
    // A trill over two measures in voice 0 with a sharp, and a chord after it.
    void BuildScore() {
        // The trill takes two chords from this score: the one here and the one at 0x1000 in
        // measure 1. The chord at 0x1800 is in voice 1, and the one at 0x6000 lies past the end
        // marker at 0x2000.
        AddChord(AddEvent(Measure(0), 0x4000), 0, 5);
        AddRest(AddEvent(Measure(0), 0x6000), 0, 5);
        AddChord(AddEvent(Measure(1), 0x1000), 0, 5, 0, 1);
        AddChord(AddEvent(Measure(1), 0x1800), 1, 5);
        AddChord(AddEvent(Measure(1), 0x6000), 0, 4);
        trill = Trill(Measure(0), 0x3000, Measure(1), 0x2000);
        trill->SetVoice(0);
        trill->SetValue(13);
        trill->SetAccidental(0x80);
        trill->SetBasePitch(0x08801200);
        trill->SetHidden(true);
    }
    // Returns null if the score does not load, which the callers have to allow for. Any score that
    // does load is checked for consistency first, so each test using this gets that check as well.
    std::unique_ptr<CScore> Load(const std::vector<uint8_t>& bytes) {
        std::unique_ptr<CScore> score = LoadScore(bytes, target);
        if (score)
            ExpectConsistentTrills(*score);
        return score;
    }

    CTrillChunkData* trill = nullptr;
    // Loaded scores use this document and not the one they were saved from. As a member it
    // outlives the scores the tests hold in local variables.
    CGridTestDocument target;
};

TEST_F(TrillFiles, SaveThenLoadKeepsTheTrillItsMarkersAndItsChords) {
    BuildScore();
    ASSERT_EQ(trill->GetChordCount(), 2);
    std::unique_ptr<CScore> loaded = Load(Saved());
    ASSERT_NE(loaded, nullptr);
    CStaff* loadedStaff = StaffOf(*loaded);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 1);
    auto* copy = dynamic_cast<CTrillChunkData*>(loadedStaff->GetLongChunk(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetVoice(), 0);
    EXPECT_EQ(copy->GetValue(), 13);
    EXPECT_EQ(copy->GetExtraFlag(), 0x80);
    EXPECT_EQ(copy->GetBasePitch(), 0x08801200);
    EXPECT_TRUE(copy->IsHidden());
    ASSERT_NE(copy->GetStart(), nullptr);
    ASSERT_NE(copy->GetEnd(), nullptr);
    EXPECT_EQ(copy->GetStart()->GetMeasure(), loadedStaff->GetMeasure(0));
    EXPECT_EQ(copy->GetEnd()->GetMeasure(), loadedStaff->GetMeasure(1));
    EXPECT_EQ(copy->GetEnd()->GetPosition(), 0x2000);
    EXPECT_EQ(copy->GetPieceList().size(), 2u);
    // The same chords (event position, voice, note value) in the same order.
    ASSERT_EQ(copy->GetChordCount(), 2);
    for (size_t i = 0; i < 2; ++i) {
        const CStemChunk* loadedChord = copy->GetChords()[i];
        const CStemChunk* savedChord = trill->GetChords()[i];
        EXPECT_EQ(loadedChord->GetVerticalEvent()->GetPosition(),
                  savedChord->GetVerticalEvent()->GetPosition());
        EXPECT_EQ(loadedChord->GetVoice(), savedChord->GetVoice());
        EXPECT_EQ(loadedChord->GetNoteValue(), savedChord->GetNoteValue());
        // The links back from the chords are not taken over from the saved score but must point to
        // the loaded trill.
        EXPECT_EQ(loadedChord->GetTrillAt(0), copy);
    }
}

TEST_F(TrillFiles, ARecordNamingObjectsOfTheWrongClassLoadsWithoutThem) {
    BuildScore();
    std::vector<uint8_t> bytes = Saved();
    const size_t at = FindRecord(bytes, CTrillChunkData::kTag);
    ASSERT_NE(at, std::string::npos);
    // The start-marker id names a vertical event, the end-marker id a measure.
    const int32_t event = Measure(0)->FindFirstChunk(MakeTag("vert"))->GetId();
    const int32_t measure = Measure(1)->GetId();
    // Ids are stored high byte first, hence the shifts 24, 16, 8 and 0. After the 10 header bytes
    // the staff id takes body bytes 0 to 3, the start marker 4 to 7 and the end marker 8 to 11.
    for (int i = 0; i < 4; ++i) {
        bytes[at + 10 + 4 + size_t(i)] = uint8_t(uint32_t(event) >> (24 - 8 * i));
        bytes[at + 10 + 8 + size_t(i)] = uint8_t(uint32_t(measure) >> (24 - 8 * i));
    }
    std::unique_ptr<CScore> loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    CStaff* loadedStaff = StaffOf(*loaded);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 1);
    const auto* copy = dynamic_cast<const CTrillChunkData*>(loadedStaff->GetLongChunk(0));
    ASSERT_NE(copy, nullptr);
    // The trill itself is kept, as its staff id is intact. Without markers it covers no measure,
    // so it has neither pieces nor chords.
    EXPECT_EQ(copy->GetStart(), nullptr);
    EXPECT_EQ(copy->GetEnd(), nullptr);
    EXPECT_TRUE(copy->GetPieceList().empty());
    EXPECT_EQ(copy->GetChordCount(), 0);
}

TEST_F(TrillFiles, ShortAndDamagedTrillRecordsLoadWithoutHarm) {
    BuildScore();
    const std::vector<uint8_t> original = Saved();
    const size_t at = FindRecord(original, CTrillChunkData::kTag);
    ASSERT_NE(at, std::string::npos);
    // The stored length is high byte first and includes the 10 header bytes; the loop below and
    // the random offsets both depend on that.
    const size_t length = (size_t(original[at + 4]) << 8) | original[at + 5];

    // The record cut short at every length: the fields it lacks keep their defaults.
    for (size_t body = 0; body + 10 < length; ++body) {
        std::vector<uint8_t> bytes(original.begin(), original.begin() + std::ptrdiff_t(at));
        // The new length has to match the shortened body, because the reader finds the next record
        // by it.
        CRecordBytes header = CRecordBytes().Tag("tri-").U16(uint32_t(10 + body));
        bytes.insert(bytes.end(), header.bytes.begin(), header.bytes.end());
        // Copies the id, which starts at offset 6, and the first body bytes. The rest of the file
        // follows unchanged from the end of the old record.
        bytes.insert(bytes.end(), original.begin() + std::ptrdiff_t(at + 6),
                     original.begin() + std::ptrdiff_t(at + 10 + body));
        bytes.insert(bytes.end(), original.begin() + std::ptrdiff_t(at + length), original.end());
        std::unique_ptr<CScore> loaded = Load(bytes);
        ASSERT_NE(loaded, nullptr) << body;
        const CStaff* loadedStaff = StaffOf(*loaded);
        // The first four body bytes are the staff id. Without all of them the trill cannot be
        // assigned to a staff and does not appear, while the rest of the score still loads.
        ASSERT_EQ(loadedStaff->GetLongChunkCount(), body >= 4 ? 1 : 0) << body;
        if (body >= 4) {
            const auto* copy = dynamic_cast<const CTrillChunkData*>(loadedStaff->GetLongChunk(0));
            ASSERT_NE(copy, nullptr);
            // The level is complete after the 13 common bytes, 1 for the voice and 2 for itself,
            // that is from body 16 on. The accidental needs 17 and the base pitch 21, which this
            // loop never reaches, so the pitch is the default each time.
            if (body < 13 + 1 + 2) {
                EXPECT_EQ(copy->GetValue(), CTrillChunkData::kDefaultPermutationLevel) << body;
            }
            if (body < 13 + 1 + 2 + 1) {
                EXPECT_EQ(copy->GetExtraFlag(), 0) << body;
            }
            if (body < 13 + 1 + 2 + 1 + 4) {
                EXPECT_EQ(copy->GetBasePitch(), CTrillChunkData::kDefaultBasePitch) << body;
            }
        }
    }

    // Random damage inside the record: whatever loads is consistent.
    std::mt19937 random(2120);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = original;
        const int flips = 1 + int(random() % 4);
        // Offsets start after the tag and the length, so the record keeps its place and size in
        // the file and only its id and body are changed. A new byte may happen to equal the old
        // one.
        for (int i = 0; i < flips; ++i)
            bytes[at + 6 + random() % (length - 6)] = uint8_t(random());
        // The result is dropped: a score that is refused is accepted as an outcome, and one that
        // loads has been checked inside Load.
        Load(bytes);
    }
}

} // namespace
