// The score's automatic drum track: the Automatic Drum Track dialog on the edited score, and its result
// recorded as one undo step that the MIDI model follows.
#include <memory>

#include "score/structure/Score.h"
#include "score/undo/OpScoreDrumTrack.h"
#include "score/undo/OperationTransaction.h"
#include "ui/instruments/drums/SelectAutoDrumPtrn.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/TransactionGroupScope.h"

namespace {

constexpr uint32_t kLabelDrumTrack = 44156;

} // namespace

bool CScoreEditor::OnAutomaticDrumTrack() {
    if (m_score == nullptr)
        return false;
    CSelectAutoDrumPtrn dialog(m_score);
    dialog.SetSettings(m_score->GetDrumTrackSettings());
    if (!dialog.DoModal())
        return false;
    // Executing the operation hands the list and the part to the score, which has the MIDI model keep the
    // drum track in that part alone.
    CGroupScope group(m_transaction, kLabelDrumTrack);
    auto operation = std::make_unique<COpScoreDrumTrack>(m_score, dialog.GetSettings(), dialog.GetDrumPart());
    if (m_transaction != nullptr)
        return m_transaction->Add(std::move(operation));
    return operation->Execute();
}
