#pragma once

#include <cstdint>

#include "score/model/ControlChange.h"
#include "score/model/SimpleMeasureChunk.h"

// What a pedal mark and its visiting copies share: the kind (1 pedal down, anything else pedal up) and the
// controller events they play. A pedal down sends, to each of the four voice tracks, the sustain controller
// 64 with 0 and then 127; a pedal up sends 0 to each.
class CPedalBaseChunk : public CSimpleMeasureChunk, public IControlChange {
public:
    static constexpr int32_t kKindUp = 0;
    static constexpr int32_t kKindDown = 1;
    // Sustain pedal.
    static constexpr int32_t kController = 64;
    // Step −7 of the own staff.
    static constexpr int32_t kDefaultPitch = 0x87FF900;

    CPedalBaseChunk(uint32_t tag, int32_t id, int32_t kind)
        : CSimpleMeasureChunk(tag, id, kDefaultPitch, kind) {}

    bool IsDown() const { return GetKind() == kKindDown; }

    // IControlChange: 8 events for a pedal down, else 4; event i goes to voice (i / 2 when down, else i) mod
    // 4; its value is 127 when the pedal is down and i is odd, else 0.
    int32_t GetEventCount() const override;
    int32_t GetEventKind(int32_t index) const override;
    int32_t GetController() const override { return kController; }
    int32_t GetEventValue(int32_t index) const override;
    // The events carry everything; nothing to push.
    void ApplyToPlayback() override {}
    int32_t GetTimePosition() const override { return CSimpleMeasureChunk::GetTimePosition(); }
    // Moves the mark, with undo, to the position of the time in its measure: nothing without a measure or
    // when the position is its own; a position the mark refuses is replaced by the one it accepts. The
    // playback system is not read: the mark stays in its own measure.
    void MoveToTime(COperationTransaction* transaction, CMidiSystem* system, int32_t reserved,
                    int32_t time) override;
};
