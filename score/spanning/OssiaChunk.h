#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/ForwardingLongChunk.h"

class COssiaChunkData;

// One piece of an ossia (tag 'oss~'). It draws nothing; selecting or deleting it acts on the whole ossia.
class COssiaChunk : public CForwardingLongChunk {
public:
    static constexpr uint32_t kTag = MakeTag("oss~");
    // The hit rectangle reaches one staff step above and below the middle line.
    static constexpr int32_t kHitMargin = 256;

    COssiaChunk(int32_t id, COssiaChunkData* ossia);

    COssiaChunkData* GetOssia() const;

    uint32_t GetPaletteCommandId() const override { return 0; }
    // False when the mode has bit 0; otherwise true exactly when the filter has 0x100.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // One rectangle over the piece, one staff step above and below the middle line.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // An ossia piece draws nothing: the ossia staff shows the measures it covers.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
};
