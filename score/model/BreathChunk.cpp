/*
 * Creates a breath mark at the default pitch with kind 0, and leaves command matching to the
 * shared simple-symbol test, which hears whether the breath tool is active.
 */
#include "score/model/BreathChunk.h"

namespace {
// Step 12 of the own staff.
constexpr int32_t kDefaultPitch = 0x8800C00;
} // namespace

CBreathChunk::CBreathChunk(int32_t id) : CSimpleMeasureChunk(kTag, id, kDefaultPitch, 0) {}

bool CBreathChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                  uint32_t extra) const {
    (void)area;
    return MatchesSimpleCommand(mode, command, extra, command == kCommandBreath, false, false, false);
}
