#pragma once

#include <cstdint>

#include "midi/model/MidiStyle.h"

class CDurationChunk;

// Swing: pairs of beamed eighths play long-short, 2:1. In each voice, an eighth followed in its beam by
// another eighth (neither in a tuplet, no note of either tied) forms a pair: the first is lengthened to 4/3,
// the second starts that much later and keeps 2/3 of its length, so two 60-tick eighths play 80 + 40 with the
// second 20 ticks late. The notated times and lengths stay as written. A pair may cross a bar line; the pass
// over the measure of the second eighth changes the first one in the previous measure.
class CStyleSwing : public CMidiStyle {
public:
    explicit CStyleSwing(int32_t id = -1) : CMidiStyle(KindSwing, id) {}

    void PreApply(CMidiMeasure* measure) override;
    // Queues the measure, and the previous (next) measure of the track when the measure's first (last)
    // vertical event holds an eighth that pairs with a chord there.
    void ApplyToMeasure(CMidiMeasure* measure) override;

private:
    // Lengthens the first chord's notes and delays the second's (both untied).
    void SwingPair(const CDurationChunk* first, const CDurationChunk* second);
};
