#include "midi/model/MidiCrescendo.h"

#include <algorithm>

#include "midi/model/MidiNote.h"
#include "midi/model/MidiScoreBuilder.h"
#include "score/spanning/DynamicsChunkData.h"

void CMidiCrescendo::Apply(CMidiMeasure* measure) {
    const auto* line = dynamic_cast<const CDynamicsChunkData*>(GetCounterpart());
    if (!line || !measure || GetNoteCount() == 0)
        return;
    const int64_t begin = line->GetBeginVelocity();
    const int64_t end = line->GetEndVelocity();
    if (begin == end || begin < 0 || begin > 127 || end < 0 || end > 127)
        return;
    // The notes' start times as the score gives them: a note of another measure may have been moved by that
    // measure's pass already (an arpeggio's roll), and the ramp must not depend on the order of the passes.
    auto startOf = [](const CMidiNote* note) { return int64_t(NoteStartAsBuilt(note)); };
    const int64_t first = startOf(GetNote(0));
    const int64_t span = startOf(GetNote(GetNoteCount() - 1)) - first;
    for (int i = 0; i < GetNoteCount(); ++i) {
        CMidiNote* note = GetNote(i);
        if (note->GetMeasure() != measure || !note->IsGroupEffective(this))
            continue;
        int64_t velocity = begin;
        if (span >= 1)
            velocity = begin + (startOf(note) - first) * (end - begin) / span;
        const auto value = int32_t(std::clamp<int64_t>(velocity, 0, 127));
        note->SetVelocity(value, value, false);
        note->SetReleaseVelocity(value, value, false);
    }
}
