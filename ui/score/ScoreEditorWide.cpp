// The score-wide commands of the velocity and tempo controllers, and the offer to put a tuplet that was just
// inserted over every similar beamed group of the score.
#include <QGuiApplication>
#include <string>

#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/SymbolGroupCode.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Score.h"
#include "score/undo/OperationTransaction.h"
#include "ui/dialogs/CheckedMessageBox.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

namespace {

constexpr uint32_t kLabelInsertTuplet = 44081;
constexpr uint32_t kMessageAutoTuplets = 25100;
constexpr uint32_t kCaptionAutoTuplets = 25130;
constexpr uint32_t kCheckAutoTuplets = 25131;
// The word of a tuplet kind: 25113 + kind (0 rests, 1 dotted, 2 duplets ... 12 12-tuplets).
constexpr uint32_t kFirstKindWord = 25113;
constexpr int32_t kLastKind = 12;
// Document setting: offer auto tuplets after a tuplet insertion.
constexpr int32_t kAutoTupletsSetting = 8253;
// The commands of the four factors: 33140..33143 give 20..80 % of velocity, 33144..33147 of tempo.
constexpr int64_t kVelocityFactorBase = 662780;
constexpr int64_t kTempoFactorBase = 662860;

// The wait cursor while a score-wide pass runs (nothing without a GUI application).
class CWaitCursorScope {
public:
    CWaitCursorScope() : m_set(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_set)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~CWaitCursorScope() {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;

private:
    bool m_set;
};

// Replaces the text's printf markers %s and %i in order by the arguments.
std::string FormatMessage(std::string text, const std::string& word, int32_t count,
                          const std::string& group) {
    const std::string values[3] = {word, std::to_string(count), group};
    size_t from = 0;
    for (const std::string& value : values) {
        const size_t at = text.find('%', from);
        if (at == std::string::npos || at + 1 >= text.size())
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

} // namespace

void CScoreEditor::OfferAutoTuplets(const std::string& pattern, int32_t kind, int32_t,
                                    CLongChunkData* tupletData) {
    auto* tuplet = dynamic_cast<CTupletChunkData*>(tupletData);
    IPropertiesOwner* settings = m_score != nullptr ? m_score->GetSettings() : nullptr;
    if (tuplet == nullptr || settings == nullptr || !settings->GetPreferenceBool(kAutoTupletsSetting))
        return;
    const std::string word =
        kind >= 0 && kind <= kLastKind ? LoadString(kFirstKindWord + uint32_t(kind)) : "";
    const std::string text = FormatMessage(LoadString(kMessageAutoTuplets), word, int32_t(pattern.size() / 2),
                                           DescribeSymbolGroup(pattern));
    CCheckedMessageBox box;
    const int answer = box.Show(LoadString(kCaptionAutoTuplets), text, LoadString(kCheckAutoTuplets),
                                MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion, 0);
    if (answer == MessageBoxResult::Yes) {
        if (m_transaction != nullptr)
            m_transaction->Begin(kLabelInsertTuplet);
        m_score->ApplyStaffSetting(m_transaction, pattern, tuplet->GetActual(), tuplet->GetNormal(),
                                   tuplet->GetText());
        if (m_transaction != nullptr)
            m_transaction->End();
        m_score->ComputeEventTimes();
    }
    // The box's tick stops the offers for this document, whatever the answer.
    if (box.GetCheckState() != 0)
        settings->SetPreferenceBool(kAutoTupletsSetting, false);
    EnsureLayoutCurrent();
}

void CScoreEditor::ResetVelocity() {
    if (m_score == nullptr)
        return;
    CWaitCursorScope wait;
    if (m_score->ResetVelocities(m_transaction) && m_view != nullptr)
        m_view->UpdateAllViews();
}

void CScoreEditor::NormaliseVelocity(uint32_t command) {
    if (m_score == nullptr)
        return;
    const double factor = double(int64_t{command} * 20 - kVelocityFactorBase) / 100.0;
    if (factor <= 0.0 || factor >= 1.0)
        return;
    CWaitCursorScope wait;
    if (m_score->CompressVelocities(m_transaction, factor) && m_view != nullptr)
        m_view->UpdateAllViews();
}

void CScoreEditor::ResetTempo() {
    if (m_score == nullptr)
        return;
    CWaitCursorScope wait;
    if (m_score->RemoveTempoMarks(m_transaction)) {
        RefreshTempoGraphs();
        if (m_view != nullptr)
            m_view->UpdateAllViews();
    }
}

void CScoreEditor::NormaliseTempo(uint32_t command) {
    if (m_score == nullptr)
        return;
    const double factor = double(int64_t{command} * 20 - kTempoFactorBase) / 100.0;
    if (factor <= 0.0 || factor >= 1.0)
        return;
    CWaitCursorScope wait;
    if (m_score->CompressTempoMarks(m_transaction, factor)) {
        RefreshTempoGraphs();
        if (m_view != nullptr)
            m_view->UpdateAllViews();
    }
    m_generationSeen = 0;
}
