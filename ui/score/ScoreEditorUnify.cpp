// The score-structure commands of the editor that act on the current part's staves as a whole: the
// Bracketing submenu, "Redir Izoro" (unify signatures) and the shift of every staff (Ctrl+Up / Ctrl+Down).
#include "platform/ProgressDlg.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/StaffBracketing.h"
#include "score/structure/SystemManager.h"
#include "ui/dialogs/BracketDlg.h"
#include "ui/dialogs/UnifyScoreDlg.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/TransactionGroupScope.h"

namespace {

constexpr uint32_t kBracketNone = 32951, kBrace = 32952, kGrandStaff = 32953;
constexpr uint32_t kLabelUnify = 44157;
constexpr uint32_t kLabelShiftStaves = 44090;
// Program setting: launch Redir Izoro by itself after a recognition.
constexpr int32_t kLaunchAfterRecognition = 530;
// The progress steps of the unification: the two clean-ups, then the key, time, clef and spacing passes.
constexpr int32_t kUnifySteps = 6;

} // namespace

void CScoreEditor::SetBracketing(uint32_t command) {
    int32_t kind = 0;
    switch (command) {
    case kBracketNone:
        kind = CBracketDlg::kKindNone;
        break;
    case kBrace:
        kind = CBracketDlg::kKindBrace;
        break;
    case kGrandStaff:
        kind = CBracketDlg::kKindGrandStaff;
        break;
    default:
        return;
    }
    CheckLayoutGeneration();
    if (!m_part)
        return;
    CStaffBracketing snapshot(m_part);
    CBracketDlg editor(&snapshot);
    editor.ApplyToStaves(kind);
    // Apply records only the words that changed; an unchanged part leaves an empty group, which the
    // transaction drops.
    snapshot.Apply(m_transaction);
    EnsureLayoutCurrent();
    if (m_view)
        m_view->UpdateAllViews();
}

bool CScoreEditor::IsBracketingChecked(uint32_t command) {
    CheckLayoutGeneration();
    const uint32_t flags = m_staffLine ? m_staffLine->GetGroupFlags() : 0;
    switch (command) {
    case kBracketNone:
        return (flags & CBracketDlg::kGroupingMask) == 0;
    case kBrace:
        return (flags & CBracketDlg::kBraceBits) != 0;
    case kGrandStaff:
        return (flags & CBracketDlg::kGrandStaffBits) != 0;
    default:
        return false;
    }
}

void CScoreEditor::UnifySignatures() {
    CheckLayoutGeneration();
    if (!m_score || !m_part)
        return;
    IPropertiesOwner* settings = m_view ? m_view->GetProgramSettings() : nullptr;
    CUnifyScoreDlg dialog;
    dialog.m_values.keyBasis = SUnifyScoreValues::KeyBasisForStaffCount(m_score->GetLargestStaffCount());
    dialog.m_values.doNotLaunch = !(settings && settings->GetPreferenceBool(kLaunchAfterRecognition));
    m_dialogOpen = true;
    const bool ok = dialog.DoModal();
    m_dialogOpen = false;
    if (ok) {
        // The spacing model: the part's first column, or the first column of the current printed system.
        int modelColumn = 0;
        if (dialog.m_values.spacingBasis == SUnifyScoreValues::kSpacingBasisActiveSystem && m_systemLine &&
            m_part->GetSystemManager())
            modelColumn = m_part->GetSystemManager()->IndexOfSystem(m_systemLine->GetFirstSystem());
        const SUnifyScoreValues values = dialog.m_values;
        RunBusyWorker([&](CProgressDlg& steps) { RunUnificationPasses(values, modelColumn, &steps); });
        EnsureLayoutCurrent();
        if (m_view)
            m_view->UpdateAllViews();
    }
    if (settings)
        settings->SetPreferenceBool(kLaunchAfterRecognition, !dialog.m_values.doNotLaunch);
}

void CScoreEditor::RunUnificationPasses(const SUnifyScoreValues& values, int modelColumn,
                                        CProgressDlg* progress) {
    CGroupScope group(m_transaction, kLabelUnify);
    const auto step = [progress] {
        if (progress)
            progress->Step();
    };
    if (progress) {
        progress->SetStatusTextId(kLabelUnify);
        progress->BeginPhase(kUnifySteps);
    }
    m_part->RemoveRedundantKeySignatures(m_transaction, progress);
    step();
    m_part->RemoveRedundantClefs(m_transaction, progress);
    step();
    if (values.unifyKeys)
        m_part->UnifyKeySignatures(m_transaction, values.keyBasis == SUnifyScoreValues::kKeyBasisFirstMeasure
                                                      ? CPart::kKeyBasisFirstMeasure
                                                      : CPart::kKeyBasisTopmostStaff);
    step();
    if (values.unifyTimes)
        m_part->UnifyTimeSignatures(m_transaction);
    step();
    if (values.unifyClefs)
        m_part->UnifyClefs(m_transaction, values.parseForChanges);
    step();
    if (values.unifySpacing)
        m_part->UnifySpacing(m_transaction, modelColumn);
    step();
    if (progress)
        progress->EndPhase();
}

void CScoreEditor::ShiftStaves(int32_t amount) {
    CheckLayoutGeneration();
    if (!m_part)
        return;
    {
        CGroupScope group(m_transaction, kLabelShiftStaves);
        m_part->ShiftAllStaves(m_transaction, amount);
    }
    EnsureLayoutCurrent();
    if (m_view)
        m_view->UpdateAllViews();
}
