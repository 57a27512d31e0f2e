#pragma once

// The check every editing test makes of one user action: it leaves exactly one undo step with the expected
// label, the step changes the score's bytes, undo gives back the bytes before it and redo those after it.

#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "tests/score/structure/ScoreBytes.h"

// Runs the edit and checks its one undo step; check runs on the edited score and again after the redo.
inline void ExpectOneUndoStep(CScore& score, COperationHistory& history, uint32_t label,
                              const std::function<void()>& edit, const std::function<void()>& check = {}) {
    const std::vector<uint8_t> before = SaveScoreBytes(score);
    const int steps = history.CountUndoable();
    edit();
    ASSERT_EQ(history.CountUndoable(), steps + 1);
    ASSERT_NE(history.GetCurrent(), nullptr);
    EXPECT_EQ(history.GetCurrent()->GetLabel(), label);
    const std::vector<uint8_t> after = SaveScoreBytes(score);
    EXPECT_NE(after, before);
    if (check)
        check();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(SaveScoreBytes(score), before);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(SaveScoreBytes(score), after);
    if (check)
        check();
}

// Runs an edit that must leave the score and its history as they were (Cancel, a refused value).
inline void ExpectNoChange(CScore& score, COperationHistory& history, const std::function<void()>& edit) {
    const std::vector<uint8_t> before = SaveScoreBytes(score);
    const int steps = history.CountUndoable();
    edit();
    EXPECT_EQ(history.CountUndoable(), steps);
    EXPECT_EQ(SaveScoreBytes(score), before);
}
