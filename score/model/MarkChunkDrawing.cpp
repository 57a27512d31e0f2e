// Drawing of the positioned marks: breath marks, dynamics, expressions, pedal marks, rehearsal marks, tempo
// words, metronome marks and the jump marks of barlines. Each pushes the colours of its state, lets the score
// painter draw its word or glyph at the anchor x of its hit record and its position word, and pops them.

#include <cstdint>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ScorePainter.h"
#include "score/model/BreathChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/ExpressionChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"

namespace {

// The state flags a positioned mark is drawn with: the selected flag added when the chunk is selected.
uint32_t WithSelection(const CChunk& chunk, uint32_t flags) {
    return chunk.IsSelected() ? flags | SymbolState::Selected : flags;
}

// Pushes the chunk colours, draws and pops them again; false without a hit record.
template <typename DrawMark>
bool DrawInColours(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t voice,
                   DrawMark draw) {
    if (!item)
        return false;
    painter.PushChunkColors(flags, voice, 0);
    draw(item->GetAnchor());
    painter.PopChunkColors(1);
    return true;
}

} // namespace

bool CBreathChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    return DrawInColours(painter, item, WithSelection(*this, flags), GetVoice(),
                         [&](int32_t x) { painter.DrawBreathMark(x, GetPitch()); });
}

bool CDynaSymbolChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    return DrawInColours(painter, item, WithSelection(*this, flags), GetVoice(), [&](int32_t x) {
        const std::string name = GetUncommonName();
        if (name.empty())
            painter.DrawDynamic(x, GetPitch(), GetKind());
        else
            painter.DrawDynamicText(x, GetPitch(), name);
    });
}

bool CExpressionChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    return DrawInColours(painter, item, WithSelection(*this, flags), GetVoice(),
                         [&](int32_t x) { painter.DrawExpressionText(x, GetPitch(), GetText()); });
}

bool CPedalChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    return DrawInColours(painter, item, WithSelection(*this, flags), GetVoice(),
                         [&](int32_t x) { painter.DrawPedalMark(x, GetPitch(), GetKind()); });
}

bool CRehearsalChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    return DrawInColours(painter, item, WithSelection(*this, flags), GetVoice(),
                         [&](int32_t x) { painter.DrawRehearsalMark(x, GetPitch(), GetKind()); });
}

bool CTempoSymbolChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    return DrawInColours(painter, item, WithSelection(*this, flags), GetVoice(), [&](int32_t x) {
        const std::string name = GetUncommonName();
        if (name.empty())
            painter.DrawTempoWord(x, GetPitch(), GetKind());
        else
            painter.DrawTempoText(x, GetPitch(), name);
    });
}

bool CTempoMarkChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    // A mark whose display flag is off still sets the tempo but is not shown.
    if (!IsDisplayed())
        return false;
    return DrawInColours(painter, item, flags, -1, [&](int32_t x) {
        int32_t beat = 4;
        int32_t dots = 0;
        int32_t beatsPerMinute = 120;
        GetTempo(beat, dots, beatsPerMinute);
        painter.DrawTempoMark(x, GetPitch(), beat, beatsPerMinute, dots);
    });
}

bool CJumpChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    if (IsHidden())
        flags |= SymbolState::Hidden;
    return DrawInColours(painter, item, flags, -1,
                         [&](int32_t x) { painter.DrawJumpMark(x, m_positionWord, m_kind); });
}
