/*
 * Ties a rehearsal mark's kind to its palette command and adds a trailing hidden byte to the base
 * class record.
 */
#include "score/model/RehearsalChunk.h"

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {
// Step 12 of the own staff.
constexpr int32_t kDefaultPitch = 0x8800C00;
} // namespace

CRehearsalChunk::CRehearsalChunk(int32_t id, int32_t kind)
    : CSimpleMeasureChunk(kTag, id, kDefaultPitch, kind) {
    // During construction this runs the class's own override, which sets the width to 3.
    UpdateWidth();
}

uint32_t CRehearsalChunk::GetPaletteCommandId() const {
    // A kind from a damaged file names no tool.
    const int32_t kind = GetKind();
    // Kind 4, for example, gives 16536 + 4 = 16540.
    return kind >= 0 && kind < kKindCount ? kCommandFirstRehearsal + uint32_t(kind) : 0;
}

bool CRehearsalChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                     uint32_t extra) const {
    (void)area;
    const bool ownTool = command >= kCommandFirstRehearsal && command < kCommandFirstRehearsal + kKindCount;
    return MatchesSimpleCommand(mode, command, extra, ownTool, false, false, false);
}

void CRehearsalChunk::Read(CZudReader& reader) {
    CSimpleMeasureChunk::Read(reader);
    // A record that ends after the base part keeps the hidden state it already has.
    if (reader.FieldFits(1))
        SetHidden(reader.ReadU8() != 0);
}

void CRehearsalChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CSimpleMeasureChunk::WriteBody(writer, selectionOnly);
    writer.WriteU8(IsHidden() ? 1 : 0);
}
