#pragma once

// What the spanning-symbol tests share: a document with one part of one staff and a few systems, helpers
// that put vertical events with chords, heads and rests into its measures and span tuplets over them, and the
// same score with an undo history for the editing tests.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

// Staff step s on the own staff as a position word.
constexpr int32_t OwnStep(int32_t step) {
    return 0x88000 + step;
}

// Where the first record of the tag starts in the bytes (npos when there is none).
inline size_t FindRecord(const std::vector<uint8_t>& bytes, uint32_t tag) {
    const uint8_t key[] = {uint8_t(tag >> 24), uint8_t(tag >> 16), uint8_t(tag >> 8), uint8_t(tag)};
    auto found = std::search(bytes.begin(), bytes.end(), std::begin(key), std::end(key));
    return found == bytes.end() ? std::string::npos : size_t(found - bytes.begin());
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
    // The head of a new chord at the position (voice 0, quarter note) at the staff step.
    CNoteChunk* Head(CMeasure* measure, int32_t position, int32_t step = 4) {
        return AddChord(AddEvent(measure, position), 0, 4, 0, step)->GetNoteAt(0);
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
    // The only spanning symbol of the staff (the fixture's staff for null) when it is a T, else null.
    template <class T> T* OnlySymbol(const CStaff* on = nullptr) const {
        const CStaff* where = on ? on : staff;
        return where->GetLongChunkCount() == 1 ? dynamic_cast<T*>(where->GetLongChunk(0)) : nullptr;
    }
    // The document's score as a saved file.
    std::vector<uint8_t> Saved() {
        CZudWriter writer;
        EXPECT_TRUE(CScoreFile::SaveZud(*document.score, writer, false));
        return WrittenBytes(writer);
    }
    // The bytes loaded into a new score of the target document; null when the load failed.
    static std::unique_ptr<CScore> LoadScore(const std::vector<uint8_t>& bytes, CGridTestDocument& target) {
        CZudWriter stream;
        for (uint8_t byte : bytes)
            stream.WriteU8(byte);
        CZudReader reader(stream, &target);
        auto score = std::make_unique<CScore>();
        if (!CScoreFile::LoadZud(*score, &target, reader).ok)
            return nullptr;
        return score;
    }
    static CStaff* StaffOf(const CScore& score) { return score.GetPart(0)->GetSystemManager()->GetStaff(0); }
    int CountTagged(const CMeasure* measure, uint32_t tag) const {
        int count = 0;
        for (int i = 0; i < measure->GetChunkCount(); ++i)
            count += measure->GetChunk(i)->GetTag() == tag ? 1 : 0;
        return count;
    }

    CGridTestDocument document;
    CStaff* staff = nullptr;
};

// The score of three systems with an undo history: edits made through the transaction are recorded there.
class CSpanningEditScore : public CSpanningTestScore {
protected:
    void SetUp() override {
        BuildGrid(3);
        history.SetOwner(&document);
    }
    // The undo labels, latest first, and the latest alone ("" when there is none).
    std::vector<std::string> UndoLabels() const {
        std::vector<std::string> rows;
        history.FillList(rows, COperationHistory::UndoCommand);
        return rows;
    }
    std::string LastUndoLabel() const {
        const std::vector<std::string> rows = UndoLabels();
        return rows.empty() ? std::string() : rows.front();
    }

    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};
