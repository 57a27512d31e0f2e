#include "score/model/PedalBaseChunk.h"

#include "score/model/TempoChange.h"

namespace {
constexpr int32_t kVoiceCount = 4;
constexpr int32_t kValueDown = 127;
} // namespace

int32_t CPedalBaseChunk::GetEventCount() const {
    return IsDown() ? 2 * kVoiceCount : kVoiceCount;
}

int32_t CPedalBaseChunk::GetEventKind(int32_t index) const {
    const int32_t voice = IsDown() ? index / 2 : index;
    // A non-negative voice for any index.
    return ((voice % kVoiceCount) + kVoiceCount) % kVoiceCount;
}

int32_t CPedalBaseChunk::GetEventValue(int32_t index) const {
    return IsDown() && index % 2 != 0 ? kValueDown : 0;
}

void CPedalBaseChunk::MoveToTime(COperationTransaction* transaction, CMidiSystem* system, int32_t reserved,
                                 int32_t time) {
    (void)reserved;
    // A pedal moves in time as a tempo change does, to another system's measure when the system differs.
    MoveMeasureChunkToTime(this, transaction, system, time);
}
