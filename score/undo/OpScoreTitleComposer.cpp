/*
 * Sets title and composer together, even when just one of them differs.
 */
#include "score/undo/OpScoreTitleComposer.h"

#include <utility>

#include "score/structure/Score.h"

COpScoreTitleComposer::COpScoreTitleComposer(CScore* score, std::string title, std::string composer)
    : m_target(score), m_newTitle(std::move(title)), m_newComposer(std::move(composer)) {
    // Without a score the old texts stay empty and Execute fails.
    if (score) {
        m_oldTitle = score->GetTitle();
        m_oldComposer = score->GetComposer();
    }
}

bool COpScoreTitleComposer::Execute() {
    if (!m_target)
        return false;
    m_target->SetTitleAndComposer(m_newTitle, m_newComposer);
    return true;
}

std::unique_ptr<COperation> COpScoreTitleComposer::CreateInverse() const {
    // Made after Execute, the inverse finds this operation's new texts in the score and can itself
    // be inverted.
    return std::make_unique<COpScoreTitleComposer>(m_target, m_oldTitle, m_oldComposer);
}
