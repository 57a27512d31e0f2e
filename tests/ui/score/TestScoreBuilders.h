#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/score/structure/GridTestDocument.h"

// Adds to the measure an event at the position holding one chord of the value code in the voice slot, or
// adds the chord to the event given. The heads stand on the steps (step 0 is the staff's bottom line); the
// stem points down when asked. The chunk ids come from the counter id, each pre-incremented.
inline CStemChunk* AddTestChord(int32_t& id, CMeasure* measure, int32_t position, int code,
                                const std::vector<int32_t>& steps, int32_t voice = 0, bool stemDown = false,
                                CVerticalEventChunk* event = nullptr) {
    constexpr int32_t kBottomLineCode = 0x88000; // staff-position code of step 0
    if (!event) {
        auto made = std::make_unique<CVerticalEventChunk>(++id);
        made->SetMeasurePosition(position);
        event = made.get();
        measure->AddChunk(made.release());
    }
    auto chord = std::make_unique<CStemChunk>(++id, code, 0);
    if (stemDown)
        chord->SetStemLength(-CStemChunk::kDefaultStemLength);
    for (int32_t step : steps)
        chord->CreateNote(++id)->SetPosition(kBottomLineCode + step, true);
    chord->UpdateNotes();
    CStemChunk* added = chord.get();
    EXPECT_TRUE(event->TakeVoiceChunk(chord.release(), voice));
    return added;
}

// Adds to the score a part with one staff of each ossia kind (0 for a plain staff) and the columns of the
// width, every measure shown with the space above and below it, a treble clef on every staff and 4/4. The
// chunk ids come from the counter id, each pre-incremented.
inline void AddTestPart(CScore& score, int32_t& id, const std::vector<int32_t>& ossiaKinds, int columns,
                        int32_t columnWidth, int32_t space) {
    auto part = std::make_unique<CPart>(1);
    part->SetScore(&score);
    CSystemManager* grid = part->GetSystemManager();
    for (int row = 0; row < int(ossiaKinds.size()); ++row)
        grid->CreateStaff(0, ossiaKinds[size_t(row)], row);
    for (int column = 0; column < columns; ++column) {
        CSystem* system = grid->InsertSystemAt(column, columnWidth, CBarlineChunk::TypeSingle);
        for (int row = 0; row < system->GetMeasureCount(); ++row) {
            CMeasure* measure = system->GetMeasure(row);
            measure->SetVisibleDirect(true);
            measure->SetParamDirect(CMeasure::ParamDistanceAbove, space);
            measure->SetParamDirect(CMeasure::ParamDistanceBelow, space);
        }
    }
    for (int row = 0; row < grid->GetStaffCount(); ++row)
        AddClef(*grid->GetSystem(0)->GetMeasure(row), ++id, 0, CClefChunk::KindTreble);
    InsertTimeSignature(nullptr, grid->GetSystem(0), ++id)->SetMeter(4, 4, 1);
    grid->PropagateTimeSignatures();
    score.AddPart(std::move(part));
}

// Runs the edit on the test score s (its history, Bytes and LastLabel), expects one undo step with the label
// and a changed score, then undo to the original bytes and redo to the edited ones, the score laid out again
// after each; check runs after the edit and again after the redo.
template <class TScore>
void ExpectOneStep(TScore& s, uint32_t label, const std::function<void()>& edit,
                   const std::function<void()>& check) {
    const std::vector<uint8_t> before = s.Bytes();
    edit();
    ASSERT_EQ(s.history.CountUndoable(), 1);
    EXPECT_EQ(s.LastLabel(), label);
    const std::vector<uint8_t> after = s.Bytes();
    EXPECT_NE(after, before);
    check();
    ASSERT_EQ(s.history.Undo(), 1);
    s.score->Relayout(nullptr);
    EXPECT_EQ(s.Bytes(), before);
    ASSERT_EQ(s.history.Redo(), 1);
    s.score->Relayout(nullptr);
    EXPECT_EQ(s.Bytes(), after);
    check();
}
