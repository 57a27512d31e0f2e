/*
 * Replaces the score's whole list of text styles and captures the previous list on construction.
 */
#include "score/undo/OpScoreTextStylesChange.h"

#include "score/structure/Score.h"

COpScoreTextStylesChange::COpScoreTextStylesChange(CScore* score, const CETextStyleMgr& styles)
    : m_target(score), m_newStyles(styles.GetStyles()) {
    if (score)
        m_oldStyles = score->GetTextStyles().GetStyles();
}

bool COpScoreTextStylesChange::Execute() {
    if (!m_target)
        return false;
    m_target->GetTextStyles().Assign(m_newStyles);
    return true;
}

std::unique_ptr<COperation> COpScoreTextStylesChange::CreateInverse() const {
    // The constructor reads the inverse's own old styles from the live score, so an inverse made
    // before Execute would not record the new ones.
    CETextStyleMgr old;
    old.Assign(m_oldStyles);
    return std::make_unique<COpScoreTextStylesChange>(m_target, old);
}
