// The unification passes of "Redir Izoro" and the shift of every staff, each run as an undoable edit on a
// small grid: the expected state after the pass, the saved bytes back after undo, the edit again after redo.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/Staff.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/TestScoreBuilders.h"

namespace {

constexpr uint8_t kSharps = CKeySignatureChunk::kSharps, kFlats = CKeySignatureChunk::kFlats;
constexpr int32_t kStepZero = 0x88000; // the position code of the bottom line

// One part of the staves and columns, a treble clef on every staff, with an undo history.
struct UnifyFixture {
    UnifyFixture(int staves, int columns) {
        document.AddPart(1, staves, columns);
        history.SetOwner(&document);
        for (int row = 0; row < staves; ++row)
            AddClef(*Measure(0, row), ++id, 0, CClefChunk::KindTreble);
    }
    CPart* Part() const { return document.score->GetPart(0); }
    CMeasure* Measure(int column, int row) const { return document.Measure(column, row); }
    void SetKey(int column, int row, int32_t count, uint8_t kind) {
        Measure(column, row)->SetKeySignature(&direct, count, kind, false);
    }
    // count × (+1 sharps, −1 flats) of the key in force; 0 without one.
    int32_t Key(int column, int row) const {
        const CKeySignatureChunk* key = Measure(column, row)->GetKeySignature();
        if (!key)
            return 0;
        return key->IsFlats() ? -key->GetEffectiveCount() : key->GetEffectiveCount();
    }
    // Runs the pass in one group, expects one undo step that changed the bytes, then checks, undoes to the
    // original bytes, redoes to the edited ones and checks again.
    void ExpectEdit(const std::function<void(COperationTransaction*)>& pass,
                    const std::function<void()>& check) {
        const std::vector<uint8_t> before = SaveScoreBytes(*document.score);
        transaction.Begin(44157);
        pass(&transaction);
        transaction.End();
        ASSERT_EQ(history.CountUndoable(), 1);
        const std::vector<uint8_t> after = SaveScoreBytes(*document.score);
        EXPECT_NE(after, before);
        check();
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(SaveScoreBytes(*document.score), before);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(SaveScoreBytes(*document.score), after);
        check();
    }

    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    COperationTransaction direct{&document, nullptr, &document.counter};
    int32_t id = 500000;
};

} // namespace

TEST(PartUnify, KeysFollowTheTopmostStaffColumnByColumn) {
    UnifyFixture s(2, 3);
    s.SetKey(0, 0, 2, kSharps);
    s.SetKey(2, 0, 1, kFlats);
    s.SetKey(1, 1, 3, kFlats); // a misread key on the lower staff
    s.ExpectEdit(
        [&](COperationTransaction* t) { s.Part()->UnifyKeySignatures(t, CPart::kKeyBasisTopmostStaff); },
        [&] {
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ(s.Key(column, 1), s.Key(column, 0)) << column;
            EXPECT_EQ(s.Key(1, 1), 2);
            EXPECT_EQ(s.Key(2, 1), -1);
        });
}

TEST(PartUnify, KeysFromTheFirstMeasureKeepEachStaffsOwnKey) {
    // A transposing lower staff: one sharp more than the upper one, with a misread key in column 2.
    UnifyFixture s(2, 3);
    s.SetKey(0, 0, 1, kFlats);
    s.SetKey(0, 1, 1, kSharps);
    s.SetKey(2, 1, 4, kSharps);
    s.SetKey(1, 0, 2, kSharps);
    s.ExpectEdit(
        [&](COperationTransaction* t) { s.Part()->UnifyKeySignatures(t, CPart::kKeyBasisFirstMeasure); },
        [&] {
            for (int column = 0; column < 3; ++column) {
                EXPECT_EQ(s.Key(column, 0), -1) << column;
                EXPECT_EQ(s.Key(column, 1), 1) << column;
            }
        });
}

TEST(PartUnify, LineStartClefsFollowTheFirstClefOrTheLastChange) {
    struct Case {
        bool parse;
        int32_t expected; // the kind at the start of column 2
    };
    for (const Case c : {Case{false, CClefChunk::KindTreble}, Case{true, CClefChunk::KindBass}}) {
        UnifyFixture s(1, 3);
        // Column 1 changes to bass in the middle; column 2 starts with a misread alto clef.
        AddClef(*s.Measure(1, 0), ++s.id, 0x4000, CClefChunk::KindBass);
        AddClef(*s.Measure(2, 0), ++s.id, 0, CClefChunk::KindAlto);
        s.ExpectEdit([&](COperationTransaction* t) { s.Part()->UnifyClefs(t, c.parse); },
                     [&] {
                         ASSERT_NE(s.Measure(2, 0)->GetStartClef(), nullptr);
                         EXPECT_EQ(s.Measure(2, 0)->GetStartClef()->GetKind(), c.expected) << c.parse;
                         // The change inside column 1 stays.
                         EXPECT_EQ(s.Measure(1, 0)->GetEndClef()->GetKind(), CClefChunk::KindBass);
                     });
    }
}

TEST(PartUnify, TimeSignaturesTakeTheFirstOnesStyleAndSpacingTheModelColumns) {
    UnifyFixture s(2, 3);
    InsertTimeSignature(nullptr, s.document.Grid()->GetSystem(0), ++s.id)->SetMeter(4, 4, 0);
    InsertTimeSignature(nullptr, s.document.Grid()->GetSystem(2), ++s.id)->SetMeter(3, 4, 1);
    s.document.Grid()->PropagateTimeSignatures();
    s.ExpectEdit([&](COperationTransaction* t) { s.Part()->UnifyTimeSignatures(t); },
                 [&] {
                     const CTimeSignatureChunk* last = s.document.Grid()->GetSystem(2)->GetTimeSignature();
                     EXPECT_EQ(last->GetDisplayStyle(), 0);
                     EXPECT_EQ(last->GetNumerator(), 3);
                 });

    UnifyFixture spacing(2, 3);
    spacing.Measure(1, 1)->SetParamDirect(CMeasure::ParamDistanceAbove, 2222);
    spacing.Measure(1, 0)->SetVisibleDirect(true);
    spacing.Measure(1, 1)->SetVisibleDirect(true);
    spacing.ExpectEdit([&](COperationTransaction* t) { spacing.Part()->UnifySpacing(t, 1); },
                       [&] {
                           for (int column = 0; column < 3; ++column)
                               EXPECT_EQ(spacing.Measure(column, 1)->GetParam(CMeasure::ParamDistanceAbove),
                                         2222);
                       });
    // A model column outside the part changes nothing.
    const std::vector<uint8_t> before = SaveScoreBytes(*spacing.document.score);
    spacing.Part()->UnifySpacing(&spacing.direct, 3);
    spacing.Part()->UnifySpacing(&spacing.direct, -1);
    EXPECT_EQ(SaveScoreBytes(*spacing.document.score), before);
}

TEST(PartUnify, ShiftingEveryStaffMovesEachHeadAndRestOnceTiesIncluded) {
    UnifyFixture s(2, 2);
    CStemChunk* first = AddTestChord(s.id, s.Measure(0, 0), 0x6000, CDurationChunk::kHalf, {2, 4});
    CStemChunk* second = AddTestChord(s.id, s.Measure(1, 0), 0x1000, CDurationChunk::kHalf, {4});
    CStemChunk* lower = AddTestChord(s.id, s.Measure(0, 1), 0x1000, CDurationChunk::kQuarter, {0});
    ASSERT_NE(first->GetHighestNote()->CreateTieWithUndo(&s.direct, second->GetFirstNote(), false, false),
              nullptr);
    s.ExpectEdit([&](COperationTransaction* t) { s.Part()->ShiftAllStaves(t, 1); },
                 [&] {
                     EXPECT_EQ(first->GetLowestNote()->GetPositionWord(), kStepZero + 3);
                     EXPECT_EQ(first->GetHighestNote()->GetPositionWord(), kStepZero + 5);
                     EXPECT_EQ(second->GetFirstNote()->GetPositionWord(), kStepZero + 5);
                     EXPECT_EQ(lower->GetFirstNote()->GetPositionWord(), kStepZero + 1);
                 });
}

TEST(PartUnify, TheLargestStaffCountOfTheScore) {
    UnifyFixture s(2, 1);
    EXPECT_EQ(s.document.score->GetLargestStaffCount(), 2);
    s.document.AddPart(2, 6, 1);
    EXPECT_EQ(s.document.score->GetLargestStaffCount(), 6);
    CGridTestDocument empty;
    EXPECT_EQ(empty.score->GetLargestStaffCount(), 0);
}
