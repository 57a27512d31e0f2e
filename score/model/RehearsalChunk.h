#pragma once

#include <cstdint>

#include "score/model/SimpleMeasureChunk.h"

// A rehearsal mark ('fing'): one of ten rehearsal glyphs chosen by its kind 0..9, three glyph units wide and
// three staff steps high above its word. Its record carries the hidden flag a second time after the kind; the
// last byte read decides.
class CRehearsalChunk : public CSimpleMeasureChunk {
public:
    static constexpr uint32_t kTag = MakeTag("fing");
    // Palette commands "Rehearsal mark": the first one plus the kind.
    static constexpr uint32_t kCommandFirstRehearsal = 16536;
    static constexpr int32_t kKindCount = 10;

    CRehearsalChunk(int32_t id, int32_t kind = 0);

    int32_t GetExtentAbove() const override { return 3; }
    void UpdateWidth() override { SetWidth(3); }
    // The first rehearsal command plus the kind; 0 for a kind outside 0..9.
    uint32_t GetPaletteCommandId() const override;
    // Draws the symbol at its hit record's anchor x and its position word, in the colours of its state.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // Group deletion with no tool or a rehearsal tool, selection, insertion of any symbol without a tool.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;

    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;
};
