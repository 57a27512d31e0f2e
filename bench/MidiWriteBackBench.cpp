#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/MidiBenchDocument.h"
#include "midi/conversion/MidiWriteBack.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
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
// the top measure of column 2000 given another length in the sequence (a sixteenth, then a dotted sixteenth
// in turn), then its measure notated again into the score. Undoing the write-back (back to the score before
// it and the sequence with the edit) is not timed.

namespace {

// A scratch score with its own id counter and instrument list, keeping the positions it copies, as the
// write-back's scratch document does.
class CClipboardDocument : public CBenchDocument {
public:
    CClipboardDocument() { score.SetDocument(this); }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }
    bool IsAutoSpacing() override { return false; }

    CMidiInstrumentList instruments{&counter};
    CScore score;
};

// The first sounding note of the MIDI measure of the top measure in the column; null when it has none.
CMidiNote* FirstNoteOfColumn(CScore& score, int column) {
    CSystem* system = score.GetPart(0)->GetSystemManager()->GetSystem(column);
    CMeasure* measure = system ? system->GetMeasure(0) : nullptr;
    auto* midiMeasure = measure ? dynamic_cast<CMidiMeasure*>(measure->GetCounterpart()) : nullptr;
    for (int e = 0; midiMeasure && e < midiMeasure->GetEventCount(); ++e) {
        auto* note = dynamic_cast<CMidiNote*>(midiMeasure->GetEvent(e));
        if (note && !note->IsNoteOff())
            return note;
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
        note->ChangeTiedDuration(&direct, note->GetTiedDuration() == 30 ? 45 : 30);
        CollectTouchedMeasures(note, affected);
        transaction.Begin(0);
        WriteMidiMeasuresToScore(affected, &transaction);
        transaction.End();
        state.PauseTiming();
        history.Undo();
        document.midi->ApplyAllChanges(true);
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
    SPartCopyRequest request;
    request.trimEdgeSystems = false;
    request.dropEmptyStaves = false;
    if (state.range(0) == 1)
        request.columns = {2000};
    for (auto _ : state) {
        // A new scratch score each time, as the write-back makes one.
        CClipboardDocument clipboard;
        if (!CopyPartSelection(*document.score->GetPart(0), clipboard.score, request)) {
            state.SkipWithError("nothing copied");
            break;
        }
    }
}
BENCHMARK(ScratchCopyOfColumn2000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
