#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/ForwardingLongChunk.h"

class CTrillChunkData;

// One piece of a trill (tag 'tri~'). Its identity, selection, voice and base pitch are the trill's, and
// deleting it deletes the whole trill.
class CTrillChunk : public CForwardingLongChunk {
public:
    static constexpr uint32_t kTag = MakeTag("tri~");
    // The accidental tools: "Sharp", "Flat", "Natural".
    static constexpr uint32_t kCommandSharp = 16416;
    static constexpr uint32_t kCommandFlat = 16418;
    static constexpr uint32_t kCommandNatural = 16420;
    // The hit rectangle reaches one staff step above and below the line.
    static constexpr int32_t kHitMargin = 256;

    CTrillChunk(int32_t id, CTrillChunkData* trill);

    CTrillChunkData* GetTrill() const;

    uint32_t GetPaletteCommandId() const override;
    // True when extra has bit 0; or mode has 0x10 and the command is an accidental tool; or mode has 0x40
    // and the command is 0, "Trill" or an accidental tool; or mode has 0x100, 0x400 or 0x100000; or mode has
    // both 0x10 and 0x10000 and the command is 0.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // One rectangle from start x to end x (plus the end indent on the last piece), one staff step above and
    // below the base pitch.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;

    // Forwards to the trill.
    void SetAccidentalWithUndo(COperationTransaction* transaction, uint8_t accidental);
    // An accidental tool used on the piece: in insert mode "Sharp" gives 0x80, "Flat" 0x20 and "Natural"
    // 0x08; deleting gives 0. False, and nothing changes, for another command in insert mode.
    bool ApplyAccidentalTool(COperationTransaction* transaction, uint32_t command, bool deleting);

protected:
    // The sign with its accidental in the first piece, the wavy line in every piece.
    void DrawSpan(CScorePainter& painter, const CChunkHitRect& item, uint32_t flags,
                  const SDrawSpan& span) override;
};
