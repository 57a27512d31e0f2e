#pragma once

#include <cstdint>
#include <functional>

class CMidi;
class CMidiPart;
class CMidiTempo;

// The tempo that the tempo groups (accelerando lines, fermatas) start from: the last tempo event of the
// part's first track at or before the tick, in event order, that `skip` does not reject (each group leaves
// out the events that tempo groups made); the sequence's default tempo when there is none; null without
// either.
CMidiTempo* FindTempoInForce(const CMidiPart* part, int32_t tick,
                             const std::function<bool(const CMidiTempo*)>& skip);

// After a tempo the groups start from changed outside them (the sequence's default tempo): every first-track
// measure with tempo groups registered is recomputed, so that their events follow.
void ReapplyTempoGroups(CMidi* midi);
