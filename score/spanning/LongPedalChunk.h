#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/ForwardingLongChunk.h"

class CLongPedalChunkData;
class CLongPedalStepChunk;

// One piece of a pedal line (tag 'ped~'): the stretch of the line in one measure, with the line's steps that
// stand in that measure. Its identity, selection and base pitch are the line's, it has no voice, and
// deleting it deletes the whole line.
class CLongPedalChunk : public CForwardingLongChunk {
public:
    static constexpr uint32_t kTag = MakeTag("ped~");
    // Palette commands "Pedal": the bracket with notches and the sloped line.
    static constexpr uint32_t kCommandBracket = 16534;
    static constexpr uint32_t kCommandSloped = 16535;

    CLongPedalChunk(int32_t id, CLongPedalChunkData* pedal);

    CLongPedalChunkData* GetPedal() const;
    // The line's steps in this piece's measure, in line order (set by the line's UpdatePieceExtents).
    const std::vector<CLongPedalStepChunk*>& GetSteps() const { return m_steps; }
    void ClearSteps() { m_steps.clear(); }
    void AddStep(CLongPedalStepChunk* step) { m_steps.push_back(step); }
    void RemoveStep(const CLongPedalStepChunk* step) { std::erase(m_steps, step); }

    // A pedal line applies to every voice.
    int32_t GetVoice() const override { return -1; }
    // 16535 for the sloped line (kind 7), 16534 for every other kind.
    uint32_t GetPaletteCommandId() const override;
    // True when extra has bit 0; or mode has 0x40 and the command is a pedal-line tool or 0; with mode 0x10
    // and the bracket tool, whether the line is a bracket (kind 8); otherwise true when mode has 0x100, or
    // both 0x10 and 0x10000 with command 0.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // One rectangle from start x to end x (plus the line's offset) from the base pitch to base pitch +
    // height.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // The handles of the piece's steps.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;

protected:
    // The sloped line (kind 7) or the bracket with a notch at each middle step of the piece.
    void DrawSpan(CScorePainter& painter, const CChunkHitRect& item, uint32_t flags,
                  const SDrawSpan& span) override;
    // A pedal line takes no voice colour.
    int32_t GetDrawVoice() const override { return -1; }

private:
    std::vector<CLongPedalStepChunk*> m_steps;
};
