#include "midi/model/MidiCrescendo.h"

#include <algorithm>

#include "midi/model/MidiNote.h"
#include "score/spanning/DynamicsChunkData.h"

void CMidiCrescendo::Apply(CMidiMeasure* measure) {
    const auto* line = dynamic_cast<const CDynamicsChunkData*>(GetCounterpart());
    if (!line || !measure || GetNoteCount() == 0)
        return;
    const int64_t begin = line->GetBeginVelocity();
    const int64_t end = line->GetEndVelocity();
    if (begin == end || begin < 0 || begin > 127 || end < 0 || end > 127)
        return;
    const int64_t first = GetNote(0)->GetTime();
    const int64_t span = int64_t(GetNote(GetNoteCount() - 1)->GetTime()) - first;
    for (int i = 0; i < GetNoteCount(); ++i) {
        CMidiNote* note = GetNote(i);
        if (note->GetMeasure() != measure || !note->IsGroupEffective(this))
            continue;
        int64_t velocity = begin;
        if (span >= 1)
            velocity = begin + (note->GetTime() - first) * (end - begin) / span;
        const auto value = int32_t(std::clamp<int64_t>(velocity, 0, 127));
        note->SetVelocity(value, value, false);
        note->SetReleaseVelocity(value, value, false);
    }
}
