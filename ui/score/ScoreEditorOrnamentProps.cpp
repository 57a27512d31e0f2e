// The playback properties of a clicked arpeggio or trill: the arpeggio's roll length and the trill's
// permutation level, on this symbol or on every one of its kind in the score, applied as one undo step.
#include <cstdint>

#include "score/layout/ChunkHitRect.h"
#include "score/model/ArpeggioChunk.h"
#include "score/spanning/TrillChunk.h"
#include "score/spanning/TrillChunkData.h"
#include "score/structure/Score.h"
#include "ui/dialogs/properties/OrnamentPropDlgs.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/TransactionGroupScope.h"

namespace {

constexpr uint32_t kLabelArpeggioProperties = 44163;

} // namespace

void CScoreEditor::EditArpeggio() {
    // With no transaction to record into or no symbol under the last hit, the command ends before
    // a dialog appears.
    if (m_transaction == nullptr || m_hitRect == nullptr)
        return;
    CChunk* chunk = m_hitRect->GetChunk();
    // The tag is compared before the cast, and a chunk that fails either test leaves a null
    // pointer, so a click on another kind of symbol does nothing.
    auto* arpeggio = chunk != nullptr && chunk->GetTag() == CArpeggioChunk::kTag
                         ? dynamic_cast<CArpeggioChunk*>(chunk)
                         : nullptr;
    if (arpeggio == nullptr)
        return;
    CArpeggioPropDlg dialog(arpeggio->GetRollLength(),
                            m_view != nullptr ? m_view->GetProgramSettings() : nullptr);
    if (!dialog.DoModal())
        return;
    // The arpeggio was taken into a local before the dialog ran, so nothing below reads m_hitRect
    // again.
    CheckLayoutGeneration();
    const CArpeggioPropDlgModel& model = dialog.GetModel();
    CGroupScope group(m_transaction, kLabelArpeggioProperties);
    // With applyToAll set, the score's setter runs even when the clicked arpeggio already has the
    // chosen value, because others may differ. Without a score the choice falls back to the
    // clicked arpeggio, which is written only if its value changes.
    if (model.applyToAll && m_score != nullptr)
        m_score->SetArpeggioProperty(m_transaction, model.GetValue());
    else if (arpeggio->GetRollLength() != model.GetValue())
        arpeggio->SetPropertyWithUndo(m_transaction, model.GetValue());
}

void CScoreEditor::EditTrill() {
    if (m_transaction == nullptr || m_hitRect == nullptr)
        return;
    CChunk* chunk = m_hitRect->GetChunk();
    auto* piece = chunk != nullptr && chunk->GetTag() == CTrillChunk::kTag ? dynamic_cast<CTrillChunk*>(chunk)
                                                                           : nullptr;
    // The hit symbol is only a piece. The value belongs to the trill data behind it, so both the
    // comparison and the edit below go through that data.
    CTrillChunkData* trill = piece != nullptr ? piece->GetTrill() : nullptr;
    if (trill == nullptr)
        return;
    CTrillPropDlg dialog(trill->GetValue(), m_view != nullptr ? m_view->GetProgramSettings() : nullptr);
    if (!dialog.DoModal())
        return;
    CheckLayoutGeneration();
    // Both setters open the trill's own group "Trill properties".
    const int32_t level = dialog.GetModel().GetLevel() & CTrillPropDlgModel::kLevelBits;
    if (dialog.GetModel().applyToAll && m_score != nullptr)
        m_score->SetTrillValue(m_transaction, level);
    else if (trill->GetValue() != level)
        trill->SetValueWithUndo(m_transaction, level);
}
