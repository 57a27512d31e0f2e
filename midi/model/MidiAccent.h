#pragma once

#include <cstdint>

#include "midi/model/MidiArticulationGroup.h"

// An accent of a chord: its notes sound louder than the score gives them. Kinds 7 and 6 are the two accent
// markings, scaled by the chord's accent percentage (record byte 12, switched off by its bit 7); kinds 4 and
// 5 are the strong accents (sforzato, sforzando), always 30 % louder. The velocity is computed from the score
// velocity, never from the sounding one, so accents do not add up: the last applied wins.
class CMidiAccent : public CMidiArticulationGroup {
public:
    static constexpr int32_t kStrongPercentage = 30;

    explicit CMidiAccent(int32_t kind, int32_t id = -1) : CMidiArticulationGroup(kind, id) {}

    bool IsStrong() const { return GetKind() == KindAccentFirst || GetKind() == KindAccentFirst + 1; }
    void Apply(CMidiMeasure* measure) override;
};
