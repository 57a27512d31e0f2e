#pragma once

#include <cstdint>

#include "score/model/SimpleMeasureChunk.h"

// A breath mark ('brth'): one glyph, one glyph unit wide, at step 12 of its staff when created. It has no
// kind; its record carries 0 in the kind field, which reading ignores.
class CBreathChunk : public CSimpleMeasureChunk {
public:
    static constexpr uint32_t kTag = MakeTag("brth");
    // Palette command "Breath".
    static constexpr uint32_t kCommandBreath = 16551;

    explicit CBreathChunk(int32_t id);

    void UpdateWidth() override { SetWidth(1); }
    uint32_t GetPaletteCommandId() const override { return kCommandBreath; }
    // Draws the symbol at its hit record's anchor x and its position word, in the colours of its state.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // Group deletion with no tool or the breath tool, selection, insertion of any symbol without a tool.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;

protected:
    bool ReadsKind() const override { return false; }
};
