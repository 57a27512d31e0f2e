#include "midi/model/MidiAccelerando.h"

#include <algorithm>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTempoInForce.h"
#include "midi/model/MidiTrack.h"
#include "platform/Arithmetic.h"
#include "score/spanning/TempoChunkData.h"

namespace {

// The number of steps a line is divided into.
constexpr int64_t kSteps = 10;

} // namespace

CMidiAccelerando::CMidiAccelerando() : CMidiNormalEventAddingGroup(KindAccelerando, -1) {}

CTempoChunkData* CMidiAccelerando::GetTempoData() const {
    return dynamic_cast<CTempoChunkData*>(GetCounterpart());
}

void CMidiAccelerando::GetMeasures(std::vector<CMidiMeasure*>& measures) const {
    std::vector<CMidiMeasure*> notes;
    CMidiNoteGroup::GetMeasures(notes);
    measures.clear();
    for (CMidiMeasure* measure : notes) {
        measures.push_back(measure);
        CMidiSystem* system = measure->GetSystem();
        CMidiMeasure* first = system ? system->GetMeasure(0) : nullptr;
        if (first && first != measure && std::find(measures.begin(), measures.end(), first) == measures.end())
            measures.push_back(first);
    }
}

void CMidiAccelerando::InvalidateMeasures() {
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    for (CMidiMeasure* measure : measures)
        measure->MarkChanged(false);
}

void CMidiAccelerando::Apply(CMidiMeasure* measure) {
    const CTempoChunkData* data = GetTempoData();
    CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    CMidiMeasure* target = system ? system->GetMeasure(0) : nullptr;
    CMidiTrack* track = target ? target->GetTrack() : nullptr;
    if (!data || !target || !track) {
        m_generated.RemoveAll();
        return;
    }
    const int64_t systemStart = system->GetStartTick();
    const int64_t systemEnd = systemStart + system->GetLength();
    CMidiGeneratedRun run(m_generated, target);

    const int64_t a = data->GetStartTime();
    const int64_t b = data->GetEndTime();
    // The tempo where the line starts, leaving out the steps of this line itself.
    const CMidiTempo* reference = a < b ? FindTempoInForce(track->GetPart(), int32_t(a),
                                                           [this](const CMidiTempo* tempo) {
                                                               return tempo->GetGeneratingGroup() == this;
                                                           })
                                        : nullptr;
    // A tempo of 0 microseconds has no quarters per minute to change: the line plays as written.
    if (reference && reference->GetTempo() > 0) {
        const int64_t c = reference->GetBpm();
        const int64_t restore = reference->GetTempo();
        const int64_t begin = c * data->GetBeginValue() / 100;
        const int64_t delta = c * data->GetEndValue() / 100 - begin;
        const int64_t step = (b - a) / kSteps;
        if (step > 0 && delta != 0) {
            // The first step boundary after the system's start (or after the line's start inside it).
            int64_t m = a >= systemStart ? a : a + step * ((systemStart - a) / step);
            m += step;
            CMidiTempo* last = nullptr;
            for (; m <= b && m <= systemEnd; m += step) {
                const int64_t bpm = begin + (m - a) * delta / ((b - a) - step);
                // A value that is not positive would stall playback: that step is left out.
                if (bpm <= 0)
                    continue;
                // A boundary on the system's end belongs to this system.
                CMidiTempo* tempo =
                    m_generated.GenerateEvent<CMidiTempo>(run, track, int32_t(m), m == systemEnd);
                if (!tempo)
                    continue;
                tempo->SetTempo(CMidiTempo::ConvertTempo(ClampToInt32(bpm)));
                last = tempo;
            }
            // The line's last boundary brings back the tempo it started from.
            if (last && systemEnd >= b)
                last->SetTempo(int32_t(restore));
        }
    }
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    m_generated.Finish(run, measures);
}
