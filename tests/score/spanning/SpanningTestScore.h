#pragma once

// What the spanning-symbol tests share: a document with one part of one staff and a few systems, and helpers
// that put vertical events with chords and rests into its measures and span tuplets over them.

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TupletChunkData.h"
#include "tests/score/structure/GridTestDocument.h"

// Staff step s on the own staff as a position word.
constexpr int32_t OwnStep(int32_t step) {
    return 0x88000 + step;
}

class CSpanningTestScore : public ::testing::Test {
protected:
    void BuildGrid(int systemCount) {
        // The part id lies clear of the ids the counter gives the grid and the chunks.
        document.AddPart(90000, 1, systemCount);
        staff = document.Grid()->GetStaff(0);
    }
    CMeasure* Measure(int column) const { return document.Measure(column, 0); }

    CVerticalEventChunk* AddEvent(CMeasure* measure, int32_t position) {
        auto event = std::make_unique<CVerticalEventChunk>(++document.counter);
        event->SetMeasurePosition(position);
        CVerticalEventChunk* added = event.get();
        EXPECT_TRUE(measure->AddChunk(event.release()));
        return added;
    }
    // A chord with one head at the staff step, stem up with the default length for its value.
    CStemChunk* AddChord(CVerticalEventChunk* event, int32_t voice, int code, int dots = 0,
                         int32_t step = 4) {
        auto chord = std::make_unique<CStemChunk>(++document.counter, code, dots);
        chord->CreateNote(++document.counter)->SetPosition(OwnStep(step), true);
        chord->SortNotes();
        CStemChunk* added = chord.get();
        // A new chunk goes into the slot of its voice index.
        added->SetVoiceIndex(voice);
        EXPECT_TRUE(event->TakeVoiceChunk(chord.release(), voice));
        return added;
    }
    CRestChunk* AddRest(CVerticalEventChunk* event, int32_t voice, int code, int dots = 0) {
        auto rest = std::make_unique<CRestChunk>(++document.counter, code, dots);
        CRestChunk* added = rest.get();
        added->SetVoiceIndex(voice);
        EXPECT_TRUE(event->TakeVoiceChunk(rest.release(), voice));
        return added;
    }
    // A tuplet made without a transaction, its pieces and chunk list built.
    CTupletChunkData* Span(CMeasure* start, int32_t startPosition, CMeasure* end, int32_t endPosition) {
        CTupletChunkData* tuplet = CreateTuplet(nullptr, start, startPosition, end, endPosition);
        EXPECT_NE(tuplet, nullptr);
        return tuplet;
    }
    int CountTagged(const CMeasure* measure, uint32_t tag) const {
        int count = 0;
        for (int i = 0; i < measure->GetChunkCount(); ++i)
            count += measure->GetChunk(i)->GetTag() == tag ? 1 : 0;
        return count;
    }

    CGridTestDocument document;
    CStaff* staff = nullptr;
};
