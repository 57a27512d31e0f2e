#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/MidiBenchDocument.h"
#include "midi/conversion/MidiWriteBack.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiNote.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/PartClipboard.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

// Writing one edited MIDI measure back into the long score (4000 columns of four staves): the first note of
// the top measure of column 2000 shortened to an eighth in the sequence, then notated again into its score
// measure. Undoing the write-back, which gives the sequence its note back, is not timed.

namespace {

// A clipboard score with its own id counter and instrument list.
class CClipboardDocument : public CBenchDocument {
public:
    CClipboardDocument() { score.SetDocument(this); }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    CMidiInstrumentList instruments{&counter};
    CScore score;
};

// The MIDI note of the first head of the top measure in the column; null when it has none.
CMidiNote* FirstNoteOfColumn(CScore& score, int column) {
    CSystem* system = score.GetPart(0)->GetSystemManager()->GetSystem(column);
    CMeasure* measure = system ? system->GetMeasure(0) : nullptr;
    for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
        auto* chord = event ? dynamic_cast<CStemChunk*>(event->GetNextVoiceChunk(nullptr)) : nullptr;
        CNoteBaseChunk* head = chord ? chord->GetFirstNote() : nullptr;
        if (head)
            return dynamic_cast<CMidiNote*>(head->GetCounterpart());
    }
    return nullptr;
}

void WriteBackOneMeasureInColumn2000(benchmark::State& state) {
    CMidiBenchDocument document;
    document.midi = std::make_unique<CMidi>();
    document.midi->AttachToScore(document.score.get());
    COperationHistory history;
    // The MIDI edit is made without history, as the MIDI editor's parameter columns make it; only the
    // write-back is recorded.
    COperationTransaction direct(&document, nullptr, &document.counter);
    COperationTransaction transaction(&document, &history, &document.counter);
    for (auto _ : state) {
        state.PauseTiming();
        CMidiNote* note = FirstNoteOfColumn(*document.score, 2000);
        state.ResumeTiming();
        if (!note) {
            state.SkipWithError("no MIDI note in column 2000");
            break;
        }
        std::vector<CMidiMeasure*> affected;
        CollectTouchedMeasures(note, affected);
        note->ChangeTiedDuration(&direct, note->GetTiedDuration() / 2);
        CollectTouchedMeasures(note, affected);
        transaction.Begin(0);
        WriteMidiMeasuresToScore(affected, &transaction);
        transaction.End();
        state.PauseTiming();
        history.Undo();
        state.ResumeTiming();
    }
}
BENCHMARK(WriteBackOneMeasureInColumn2000)->Unit(benchmark::kMillisecond);

// The scratch copy alone: the voice content of the top measure of column 2000 copied with every column of the
// part (0), as the write-back first did, or with its own column only (1), as it does now.
void ScratchCopyOfColumn2000(benchmark::State& state) {
    CMidiBenchDocument document;
    CSystemManager* grid = document.score->GetPart(0)->GetSystemManager();
    grid->GetSystem(2000)->GetMeasure(0)->SelectVoiceEvents();
    CClipboardDocument clipboard;
    SPartCopyRequest request;
    request.trimEdgeSystems = false;
    request.dropEmptyStaves = false;
    if (state.range(0) == 1)
        request.columns = {2000};
    for (auto _ : state) {
        if (!CopyPartSelection(*document.score->GetPart(0), clipboard.score, request)) {
            state.SkipWithError("nothing copied");
            break;
        }
    }
}
BENCHMARK(ScratchCopyOfColumn2000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
