#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"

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
