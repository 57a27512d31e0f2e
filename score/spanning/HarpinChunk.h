#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/ForwardingLongChunk.h"

class CHairpinChunkData;

// One piece of a hairpin (tag 'dyn~'). Its identity, selection, voice and height are the hairpin's, and
// deleting it deletes the whole hairpin.
class CHarpinChunk : public CForwardingLongChunk {
public:
    static constexpr uint32_t kTag = MakeTag("dyn~");
    // The flag of the grips at the open end: the drag sets the opening.
    static constexpr int32_t kEditOpening = 0x8;
    // Grip types: the open end's upper and lower edge at the start (decrescendo) or the end (crescendo).
    static constexpr int32_t kGripStartUpper = 25;
    static constexpr int32_t kGripStartLower = 41;
    static constexpr int32_t kGripEndUpper = 26;
    static constexpr int32_t kGripEndLower = 42;

    CHarpinChunk(int32_t id, CHairpinChunkData* hairpin);

    CHairpinChunkData* GetHairpin() const;

    // "Decrescendo" for type 2, else "Crescendo".
    uint32_t GetPaletteCommandId() const override;
    // True when extra has bit 0; or mode has 0x40 and the command is 0 or a hairpin tool; or mode has 0x100,
    // 0x400 or 0x100000; or mode has both 0x10 and 0x10000 and the command is 0.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // One rectangle from start x to end x (plus the end indent on the last piece), over the opening around
    // the base pitch.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // The grips: a crescendo's point at the start (type 5) and its open end's edges at the end (26 above,
    // 42 below, carrying the end indent); a decrescendo's open edges at the start (25, 41) and its point at
    // the end (6, carrying the end indent).
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // Flag 8 sets the opening to the distance of the vertical value from the base pitch, at least 128; then
    // the common flags.
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;

protected:
    // The wedge's stretch of this piece, opening at the end for type 1.
    void DrawSpan(CScorePainter& painter, const CChunkHitRect& item, uint32_t flags,
                  const SDrawSpan& span) override;
};
