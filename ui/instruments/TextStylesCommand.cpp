/*
 * Runs the text-style dialog on a copy of the score's styles and turns the outcome into score
 * changes inside one transaction group. Without a score or after Cancel, Run returns -1 before the
 * group opens, so nothing is recorded.
 */
#include "ui/instruments/TextStylesCommand.h"

#include <memory>

#include "platform/StringTable.h"
#include "score/structure/Score.h"
#include "score/undo/OpScoreTextStylesChange.h"
#include "score/undo/OperationTransaction.h"
#include "ui/instruments/TextStylesDlg.h"
#include "ui/score/TransactionGroupScope.h"

int CTextStylesCommand::Run(int initialStyle, bool fixedStyle) {
    if (m_score == nullptr)
        return -1;
    CETextStyleMgr styles = m_score->GetTextStyles();
    CTextStylesDlg dialog(styles, LoadString(kSampleText));
    dialog.SetCurrentStyle(initialStyle);
    dialog.SetFixedStyle(fixedStyle);
    if (!dialog.DoModal())
        return -1;
    const int chosen = dialog.GetCurrentStyle();
    CGroupScope group(m_transaction, kLabelChangeTextStyles);
    for (int index : dialog.GetDeleted())
        m_score->ResetTextStyle(m_transaction, index);
    // An OK without a change of the styles records no change of them.
    if (!(styles == m_score->GetTextStyles())) {
        if (IsRecording(m_transaction))
            m_transaction->Add(std::make_unique<COpScoreTextStylesChange>(m_score, styles));
        else
            m_score->GetTextStyles() = styles;
    }
    // Comes after the styles change, because the chosen index can belong to a style that was added
    // in this run.
    m_score->SetSelectedTextStyle(m_transaction, chosen);
    return chosen;
}
