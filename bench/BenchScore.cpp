/*
 * Generates a large, regular score in memory and sets the sizes of its measures. BuildBenchScore
 * works from the outside in: score, part, a grid of staves and columns, then the chords of each
 * measure, with the finished part joined to the score last. ShapeBenchScorePages comes second, as
 * it needs that part at index 0. Object ids are drawn from the document's counter, and the score
 * is given the document's address, so the document should outlive it.
 */
#include "bench/BenchScore.h"

#include "score/model/BarlineChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

std::unique_ptr<CScore> BuildBenchScore(CBenchDocument& document, bool withNoteHeads) {
    using Shape = tagBenchScoreShape;
    auto score = std::make_unique<CScore>();
    score->SetDocument(&document);
    score->SetTitleAndComposer("Benchmark", "Generated");
    auto part = std::make_unique<CPart>(TakeNextObjectId(&document.counter));
    part->SetScore(score.get());
    CSystemManager* grid = part->GetSystemManager();
    for (int row = 0; row < Shape::kStaves; ++row)
        grid->CreateStaff(0, 0, row);
    // Each index is one past the columns this loop has already inserted, so it appends. 100 * 40
    // gives 4000 columns, and with four chords in each of the 16000 measures, 64000 chords.
    for (int column = 0; column < Shape::kPages * Shape::kColumnsPerPage; ++column)
        grid->InsertSystemAt(column, CSystem::kDefaultWidth, CBarlineChunk::TypeSingle);
    for (int column = 0; column < grid->GetSystemCount(); ++column) {
        CSystem* system = grid->GetSystem(column);
        for (int row = 0; row < system->GetMeasureCount(); ++row) {
            CMeasure* measure = system->GetMeasure(row);
            for (int i = 0; i < Shape::kChordsPerMeasure; ++i) {
                auto event = std::make_unique<CVerticalEventChunk>(TakeNextObjectId(&document.counter));
                // The chords are evenly spaced, 0x1C00 apart: 0x1000, 0x2C00, 0x4800 and 0x6400.
                event->SetMeasurePosition(0x1000 + i * 0x1C00);
                auto* chord = new CStemChunk(TakeNextObjectId(&document.counter));
                if (withNoteHeads) {
                    // Steps 0..3 above the bottom line, one per beat.
                    chord->CreateNote(TakeNextObjectId(&document.counter))->SetPosition(0x88000 + i, true);
                    chord->SortNotes();
                }
                // Set afresh for each event, so every chord is offered as voice 0 whatever the
                // call does with its argument.
                int32_t voice = 0;
                event->TakeVoiceChunk(chord, voice);
                measure->AddChunk(event.release());
            }
            // Runs once all four chords are in the measure, since the times depend on its events.
            measure->ComputeEventTimes(false);
            if (withNoteHeads)
                measure->UpdatePitchContext();
        }
    }
    // The move leaves part null, so all work through it has to be done before this.
    score->AddPart(std::move(part));
    return score;
}

void ShapeBenchScorePages(CScore& score) {
    constexpr int32_t kColumnWidth = 16000;
    constexpr int32_t kLineSpacing = 400;
    constexpr int32_t kStaffDistance = 245;
    CSystemManager* grid = score.GetPart(0)->GetSystemManager();
    // Every column gets the same width and every measure the same spacing. This only stores
    // values; the pages change when the score is next laid out.
    for (int column = 0; column < grid->GetSystemCount(); ++column) {
        CSystem* system = grid->GetSystem(column);
        system->SetWidthValue(kColumnWidth);
        for (int row = 0; row < system->GetMeasureCount(); ++row) {
            CMeasure* measure = system->GetMeasure(row);
            measure->SetParamDirect(CMeasure::ParamLineSpacing, kLineSpacing);
            measure->SetParamDirect(CMeasure::ParamDistanceAbove, kStaffDistance);
            measure->SetParamDirect(CMeasure::ParamDistanceBelow, kStaffDistance);
        }
    }
}
