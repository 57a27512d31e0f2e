// Chords and note heads on the fixture score as the layout draws and drags them: the connecting line of a
// chord written on the neighbouring staff, and the vertical drag of a head's handle.

#include <vector>

#include <gtest/gtest.h>

#include "platform/RecordingDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/StaffSelector.h"
#include "score/model/VisitingVe.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"

namespace {

// The cross-staff line style: 1 dotted.
constexpr int32_t kSettingLineStyle = 8248;

struct NoteLayout : testing::Test {
    NoteLayout() { history.SetOwner(&fixture); }

    // The voice-0 chunk of the event at the position in the treble measure of the column.
    CDurationChunk* VoiceAt(int column, int32_t position) const {
        CMeasure* measure = fixture.Measure(column, 0);
        CVerticalEventChunk* event = measure->FindVerticalAtPosition(position, true, false);
        return event ? event->GetVoiceChunk(0) : nullptr;
    }
    const CChunkHitRect* MainRecord(const CChunk* chunk) const {
        const CChunkHitRectPool* pool = chunk->GetHitRectPool();
        for (int32_t index : chunk->GetHitRects()) {
            const CChunkHitRect* record = pool->GetRecord(index);
            if (record && (record->GetFlags() & 0x600) == 0)
                return record;
        }
        return nullptr;
    }
    // The line calls made while the chord's own record is drawn alone on its staff line (the first one of
    // page 0 unless given).
    std::vector<DrawCall> ChordLines(const CStemChunk* chord, CStaffLine* on = nullptr) {
        CRecordingDrawContext dc;
        painter.Begin(&dc, false, true);
        painter.SetCurrentStaffLine(on ? on : line);
        painter.UseStaffOrigin();
        MainRecord(chord)->Draw(painter, 0x8, nullptr, 0);
        painter.End();
        return dc.CallsOf(DrawCall::Kind::Line);
    }

    FixtureScore fixture;
    COperationHistory history;
    COperationTransaction transaction{&fixture, &history, &fixture.counter};
    CStaffLine* line = fixture.score->GetPage(0)->GetLine(0)->GetStaffLine(0);
    CScorePainter painter;
};

TEST_F(NoteLayout, AChordOnTheStaffBelowIsJoinedToItsNeighboursOnTheOwnStaff) {
    // Bar 2 of the treble staff: an eighth rest, a quarter (step 5) and a quarter rest in voice 0.
    ASSERT_EQ(line->GetMeasure(2), fixture.Measure(2, 0));
    auto* chord = dynamic_cast<CStemChunk*>(VoiceAt(2, FixtureScore::kBeat2));
    ASSERT_NE(chord, nullptr);
    const CDurationChunk* before = VoiceAt(2, 0x1C00);
    const CDurationChunk* after = VoiceAt(2, FixtureScore::kBeat3);
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    line->BuildItems(false);
    const size_t ownStaffLines = ChordLines(chord).size();

    // The same chord written on the staff below.
    chord->GetNoteAt(0)->SetPosition(kStaffSelectorBelow | 0x8005, true);
    chord->UpdateNotes();
    ASSERT_TRUE(chord->IsOnLowerStaff());
    line->BuildItems(false);
    const std::vector<DrawCall> lines = ChordLines(chord);
    ASSERT_EQ(lines.size(), ownStaffLines + 2);

    // From below the rest before it to above the chord, then from above the chord to below the rest after
    // it, each end half a space inside the symbols' x.
    painter.SetCurrentStaffLine(line);
    painter.UseStaffOrigin();
    const int32_t halfSpace = painter.GetCurrentStaffRecord()->spacing / 2;
    const CChunkHitRect* self = MainRecord(chord);
    const CChunkHitRect* left = MainRecord(before);
    const CChunkHitRect* right = MainRecord(after);
    const int32_t top = painter.PosCodeToY(self->GetY2() + 512);
    const DcRect first{painter.DevX(left->GetAnchor()) + halfSpace, painter.PosCodeToY(left->GetY1() - 512),
                       painter.DevX(self->GetAnchor()) - halfSpace, top};
    const DcRect second{painter.DevX(self->GetAnchor()) + halfSpace, top,
                        painter.DevX(right->GetAnchor()) - halfSpace,
                        painter.PosCodeToY(right->GetY1() - 512)};
    EXPECT_EQ(lines[lines.size() - 2].rect, first);
    EXPECT_EQ(lines.back().rect, second);

    // Dotted, each line becomes several strokes.
    fixture.settings.AddInt(kSettingLineStyle, false, 1);
    EXPECT_GT(ChordLines(chord).size(), ownStaffLines + 4);
}

TEST_F(NoteLayout, ACrossStaffChordAloneInItsBarJoinsTheNeighboursOfTheAdjacentBarsOnItsLine) {
    // Bar 1 holds a single chord in voice 0; the chunks before and after it stand in bars 0 and 2 on the same
    // line. Bar 9 is the same pattern at the start of the fourth line: the chunk before it ends the line
    // above.
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    CStaffLine* fourth = fixture.score->GetPage(0)->GetLine(3)->GetStaffLine(0);
    ASSERT_EQ(line->GetMeasure(1), fixture.Measure(1, 0));
    ASSERT_EQ(fourth->GetMeasure(0), fixture.Measure(9, 0));
    struct Case {
        int column;
        CStaffLine* staffLine;
        bool joinsBefore;
    };
    for (const Case& c : {Case{1, line, true}, Case{9, fourth, false}}) {
        SCOPED_TRACE(c.column);
        auto* chord = dynamic_cast<CStemChunk*>(VoiceAt(c.column, FixtureScore::kBeat1));
        ASSERT_NE(chord, nullptr);
        c.staffLine->BuildItems(false);
        const size_t ownStaffLines = ChordLines(chord, c.staffLine).size();
        chord->GetNoteAt(0)->SetPosition(kStaffSelectorBelow | 0x8004, true);
        chord->UpdateNotes();
        ASSERT_TRUE(chord->IsOnLowerStaff());
        c.staffLine->BuildItems(false);
        line->BuildItems(false);
        const std::vector<DrawCall> lines = ChordLines(chord, c.staffLine);
        ASSERT_EQ(lines.size(), ownStaffLines + (c.joinsBefore ? 2 : 1));

        // The last line runs from above the chord to below the first chunk of the next bar.
        painter.SetCurrentStaffLine(c.staffLine);
        painter.UseStaffOrigin();
        const int32_t halfSpace = painter.GetCurrentStaffRecord()->spacing / 2;
        const CChunkHitRect* self = MainRecord(chord);
        const CChunkHitRect* right = MainRecord(VoiceAt(c.column + 1, FixtureScore::kBeat1));
        ASSERT_NE(right, nullptr);
        const int32_t top = painter.PosCodeToY(self->GetY2() + 512);
        EXPECT_EQ(lines.back().rect, (DcRect{painter.DevX(self->GetAnchor()) + halfSpace, top,
                                             painter.DevX(right->GetAnchor()) - halfSpace,
                                             painter.PosCodeToY(right->GetY1() - 512)}));
        if (c.joinsBefore) {
            const CChunkHitRect* left = MainRecord(VoiceAt(c.column - 1, FixtureScore::kBeat3));
            ASSERT_NE(left, nullptr);
            EXPECT_EQ(
                lines[lines.size() - 2].rect,
                (DcRect{painter.DevX(left->GetAnchor()) + halfSpace, painter.PosCodeToY(left->GetY1() - 512),
                        painter.DevX(self->GetAnchor()) - halfSpace, top}));
        }
    }
}

TEST_F(NoteLayout, DraggingAnUnselectedHeadMovesItWithUndoAndASelectedOneStays) {
    auto* chord = dynamic_cast<CStemChunk*>(VoiceAt(2, FixtureScore::kBeat2));
    ASSERT_NE(chord, nullptr);
    CNoteChunk* head = chord->GetNoteAt(0);
    const int32_t word = head->GetPositionWord();
    CChunkPlacement handle;
    handle.Set(0, word * 256, 6, head, CChunkPlacement::kPointNoteHead);

    // Dragged two steps down onto the staff below: the event gets its visitor there, the pitch cache
    // follows, and one undo puts the head back.
    const int32_t target = kStaffSelectorBelow | 0x8006;
    transaction.Begin(1);
    head->HandleEditAction(&handle, 0, target * 256 + 0x40, &transaction);
    transaction.End();
    EXPECT_EQ(head->GetPositionWord(), target);
    EXPECT_NE(chord->GetVerticalEvent()->GetVisitingBelow(), nullptr);
    EXPECT_EQ(head->GetPitchCache(), head->GetMidiPitch(false));
    EXPECT_EQ(history.Undo(), 1);
    EXPECT_EQ(head->GetPositionWord(), word);
    // No head names the staff below any more: the visitor goes, as a reload would not make it.
    EXPECT_EQ(chord->GetVerticalEvent()->GetVisitingBelow(), nullptr);

    // Another handle point, or a selected head (the editor moves the whole selection), changes nothing.
    CChunkPlacement other;
    other.Set(0, word * 256, 6, head, CChunkPlacement::kPointNoteHead + 1);
    head->HandleEditAction(&other, 0, (word + 3) * 256, &transaction);
    EXPECT_EQ(head->GetPositionWord(), word);
    head->Select();
    head->HandleEditAction(&handle, 0, (word + 3) * 256, &transaction);
    EXPECT_EQ(head->GetPositionWord(), word);
}

// The visitor a cross-staff head's event keeps on the staff below stands where the event stands, through a
// move of the event, its undo and its redo.
TEST_F(NoteLayout, ACrossStaffEventsVisitorFollowsItsMovesAndTheirUndo) {
    auto* chord = dynamic_cast<CStemChunk*>(VoiceAt(2, FixtureScore::kBeat2));
    ASSERT_NE(chord, nullptr);
    CNoteChunk* head = chord->GetNoteAt(0);
    transaction.Begin(1);
    head->SetPositionWithUndo(&transaction, kStaffSelectorBelow | 0x8006, false);
    transaction.End();
    CVerticalEventChunk* event = chord->GetVerticalEvent();
    const CVisitingVe* visitor = event->GetVisitingBelow();
    ASSERT_NE(visitor, nullptr);
    const int32_t from = event->GetPosition();
    ASSERT_EQ(visitor->GetPosition(), from);

    transaction.Begin(1);
    event->SetPositionWithUndo(&transaction, from + 100);
    transaction.End();
    ASSERT_EQ(event->GetVisitingBelow(), visitor);
    EXPECT_EQ(visitor->GetPosition(), from + 100);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(event->GetPosition(), from);
    EXPECT_EQ(visitor->GetPosition(), from);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(visitor->GetPosition(), from + 100);
}

} // namespace
