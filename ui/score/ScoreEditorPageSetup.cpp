#include "ui/score/ScoreEditor.h"

#include "platform/ProgressDlg.h"
#include "score/layout/PageTemplateSet.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/undo/OperationTransaction.h"
#include "ui/dialogs/DialogDocumentPageSetup.h"
#include "ui/score/ScoreEditorView.h"

namespace {

constexpr uint32_t kLabelPageSettings = 44135;
constexpr uint32_t kFormatScoreCommand = 32947;
// Document setting "Minimize reformating": a new page set-up keeps the printed lines' bars together.
constexpr int32_t kSettingKeepLineBreaks = 8251;
// Score parameter 0: the score still has the layout of its recognised pages.
constexpr int kParamRecognisedLayout = 0;

} // namespace

bool CScoreEditor::PageSetup(bool /*modeless*/) {
    // The print-preview (modeless) form and the modal form run the same dialog: it has its own loop either
    // way.
    if (m_score == nullptr || m_part == nullptr)
        return true;
    CDialogDocumentPageSetup dialog(nullptr, m_view ? m_view->GetProgramSettings() : nullptr);
    dialog.SetTemplateSet(m_part->GetPageTemplates());
    dialog.SetPartCount(m_score->GetPartCount());
    dialog.SetFormatScoreHandler([this] {
        if (m_view)
            m_view->PostCommand(kFormatScoreCommand);
    });
    const int result = dialog.DoModal();
    if (result != CDialogDocumentPageSetup::kResultOk && result != CDialogDocumentPageSetup::kResultApply)
        return true;
    RunPageSetupStep(dialog.GetTemplateSet(), dialog.GetAllParts());
    return result != CDialogDocumentPageSetup::kResultApply;
}

void CScoreEditor::ReapplyPageSetup() {
    if (m_score == nullptr || m_part == nullptr)
        return;
    CDialogDocumentPageSetup dialog(nullptr, m_view ? m_view->GetProgramSettings() : nullptr);
    dialog.SetTemplateSet(m_part->GetPageTemplates());
    dialog.SetPartCount(m_score->GetPartCount());
    if (dialog.HasRecognizedTemplates() != 2)
        return;
    dialog.CenterOnPage();
    RunPageSetupStep(dialog.GetTemplateSet(), false);
}

void CScoreEditor::ApplyPageSetup(CProgressDlg& progress, const CPageTemplateSet& set, bool allParts) {
    const bool keepLineBreaks = m_view && m_view->GetDocumentSettingInt(kSettingKeepLineBreaks) > 0;
    progress.BeginPhase(1);
    if (allParts)
        m_score->ApplyPageTemplates(m_transaction, set, keepLineBreaks, &progress);
    else
        m_part->SetPageTemplates(m_transaction, set, keepLineBreaks, &progress);
    progress.Step();
    progress.EndPhase();
}

void CScoreEditor::RunPageSetupStep(const CPageTemplateSet& set, bool allParts) {
    BeginGroup(kLabelPageSettings);
    RunBusyWorker([&](CProgressDlg& dialog) { ApplyPageSetup(dialog, set, allParts); });
    // Pages set up by hand replace the recognised layout.
    if (m_score->GetParam(kParamRecognisedLayout) != 0)
        m_score->SetParam(m_transaction, kParamRecognisedLayout, 0);
    if (m_transaction)
        m_transaction->End();
    m_score->Relayout(nullptr);
    CheckLayoutGeneration();
    if (m_view)
        m_view->UpdateAllViews();
}
