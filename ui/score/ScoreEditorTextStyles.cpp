// The score editor's text-style command: the text-style dialog on the whole score.
#include "platform/DrawContext.h"
#include "score/structure/Score.h"
#include "ui/instruments/TextStylesCommand.h"
#include "ui/score/ScoreEditor.h"

bool CScoreEditor::EditTextStyles() {
    if (m_score == nullptr)
        return false;
    int32_t chosen = -1;
    {
        const bool wasOpen = m_dialogOpen;
        m_dialogOpen = true;
        chosen = CTextStylesCommand(m_score, m_transaction).Run(0, false);
        m_dialogOpen = wasOpen;
    }
    if (chosen < 0)
        return false;
    // The texts' sizes follow their styles' fonts.
    if (IDrawContext* dc = TakeDirectDC()) {
        m_score->UpdateTextExtents(*dc);
        GiveBackDirectDC(dc);
    }
    return true;
}
