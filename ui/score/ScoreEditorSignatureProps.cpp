// The property dialogs of key signatures, time signatures, barlines and tuplets, opened on the symbol under
// the pointer in Properties mode. OK applies the dialog's values in one undo group "Properties"; then the
// part's event times are recomputed and the part laid out again. Cancel changes nothing.
#include "score/layout/ChunkHitRect.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/BarlineChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "ui/dialogs/properties/SignaturePropertiesDlgs.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/TransactionGroupScope.h"

namespace {

// Four editor actions that each copy a hit symbol's state into a value struct, let a dialog edit
// that struct in place and write it back through undoable setters. They start from m_hitRect and
// return without effect when it holds another kind of symbol or the dialog returns false. The
// writes sit in an inner block, so the undo group closes before FinishSignatureEdit refreshes
// times and layout. Barline and tuplet edits can reach past the hit symbol, to its system, its
// staff or the whole score.
constexpr uint32_t kLabelProperties = 44164;
// Placement flags of the line-start barline and of the barline that ends a printed line.
constexpr int32_t kLineStartBarline = 0x04, kLineEndBarline = 0x08;

// A null hit and a chunk of another type both give null, so callers need a single test.
template <class T> T* HitChunkAs(CChunkHitRect* hit) {
    return hit != nullptr ? dynamic_cast<T*>(hit->GetChunk()) : nullptr;
}

} // namespace

// The part's event times and layout follow the changed symbol.
void CScoreEditor::FinishSignatureEdit(bool layoutFirst) {
    if (m_part != nullptr) {
        // Only the tuplet edit asks for this extra pass, which lays the part out once before the
        // event times are computed and again after.
        if (layoutFirst)
            m_part->Relayout();
        if (CSystemManager* grid = m_part->GetSystemManager())
            grid->ComputeAllEventTimes();
        m_part->Relayout();
    }
    EnsureLayoutCurrent();
}

void CScoreEditor::EditKeySignature() {
    auto* key = HitChunkAs<CKeySignatureChunk>(m_hitRect);
    if (key == nullptr)
        return;
    SKeySignatureValues values;
    // The dialog handles one index for the pair of accidental count and kind; KeySignatureOfIndex
    // turns the chosen index back into the pair.
    values.index = KeySignatureIndexOf(key->GetCount(), key->GetKind());
    // Mode 0 means a hidden courtesy signature, and the write below uses the same mapping: checked
    // stores 0, unchecked 1.
    values.hideCourtesy = key->GetMode() == 0;
    if (!CKeySignaturePropertiesDlg::Run(values))
        return;
    const auto [count, kind] = KeySignatureOfIndex(values.index);
    {
        CGroupScope group(m_transaction, kLabelProperties);
        key->ChangeWithUndo(m_transaction, count, kind, values.hideCourtesy ? 0 : 1);
    }
    FinishSignatureEdit(false);
}

void CScoreEditor::EditTimeSignature() {
    auto* time = HitChunkAs<CTimeSignatureChunk>(m_hitRect);
    if (time == nullptr)
        return;
    STimeSignatureValues values;
    values.numerator = time->GetNumerator();
    values.denominator = time->GetDenominator();
    values.hideCourtesy = time->GetDisplayStyle() == 0;
    if (!CTimeSignaturePropertiesDlg::Run(values))
        return;
    {
        CGroupScope group(m_transaction, kLabelProperties);
        time->ChangeWithUndo(m_transaction, values.numerator, values.denominator,
                             values.hideCourtesy ? 0 : 1);
    }
    FinishSignatureEdit(false);
}

void CScoreEditor::EditBarline() {
    auto* barline = HitChunkAs<CBarlineChunk>(m_hitRect);
    if (barline == nullptr)
        return;
    CSystem* system = barline->GetRightSystem();
    const IPropertiesOwner* settings = m_score != nullptr ? m_score->GetSettings() : nullptr;
    SBarlineValues values;
    // Playback is the inverse of the property: 0 when the system follows the meter, 1 when it
    // doesn't or when the barline has no right system.
    values.playback = system != nullptr && system->GetProperty(CSystem::PropertyFollowsMeter) != 0 ? 0 : 1;
    values.pageLayout = barline->GetParam(2);
    values.invisible = barline->GetParam(1) != 0;
    // The dialog's index is the stored parameter less 2, so a stored 4 shows as 2 and goes back as
    // 4.
    values.repeatIndex = barline->GetParam(3) - 2;
    values.playbackEnabled =
        !(settings != nullptr && settings->GetPreferenceInt(CSystem::kPreferencePlayAsWritten) == 1);
    // A barline with either line-edge flag can't be split at: flags of 0x08 masked with 0x0C leave
    // 0x08, which turns the option off.
    values.splitEnabled = (m_hitRect->GetFlags() & (kLineStartBarline | kLineEndBarline)) == 0;
    values.repeatEnabled = IsRepeatBarlineType(barline->GetParam(0));
    if (!CBarlinePropertiesDlg::Run(values))
        return;
    {
        CGroupScope group(m_transaction, kLabelProperties);
        // With playback disabled by the score's preference, the system's property keeps its value.
        if (system != nullptr && values.playbackEnabled)
            system->SetProperty(m_transaction, CSystem::PropertyFollowsMeter, values.playback == 0 ? 1 : 0);
        barline->SetParamWithUndo(m_transaction, 2, values.pageLayout);
        barline->SetParamWithUndo(m_transaction, 1, values.invisible ? 1 : 0);
        barline->SetParamWithUndo(m_transaction, 3, values.repeatIndex + 2);
        if (values.split && m_systemLine != nullptr)
            m_systemLine->SplitAtBarline(m_transaction, barline, m_hitRect->GetX1());
    }
    FinishSignatureEdit(false);
}

void CScoreEditor::EditTuplet() {
    auto* piece = HitChunkAs<CLongChunk>(m_hitRect);
    auto* tuplet = piece != nullptr ? dynamic_cast<CTupletChunkData*>(piece->GetData()) : nullptr;
    if (tuplet == nullptr)
        return;
    STupletValues values;
    values.division = tuplet->GetActual();
    values.value = tuplet->GetNormal();
    // The tuplet's text tells whether the second number is shown: "3:2" contains a colon and shows
    // it, "3" doesn't.
    values.hideValueNumber = tuplet->GetText().find(':') == std::string::npos;
    values.hideSymbol = tuplet->IsHidden();
    if (!CTupletPropertiesDlg::Run(values))
        return;
    // Normalising comes before the text is built, so that the stored ratio and its printed text
    // come from the same numbers.
    NormaliseTupletValues(values);
    const std::string text = TupletTextOf(values);
    {
        CGroupScope group(m_transaction, kLabelProperties);
        tuplet->SetRatioWithUndo(m_transaction, values.division, values.value, text);
        // Scope 0 changes this tuplet alone; other scopes hand it to the staff as the reference,
        // and without a staff the visibility stays as it was.
        if (values.symbolScope == 0)
            tuplet->SetHiddenWithUndo(m_transaction, values.hideSymbol);
        else if (CStaff* staff = tuplet->GetStaff())
            staff->SetTupletsHidden(m_transaction, tuplet, values.hideSymbol);
        // Here the score also receives the division and value, along with the text to apply.
        if (values.numberScope == 1 && m_score != nullptr)
            m_score->SetTupletText(m_transaction, values.division, values.value, text);
    }
    FinishSignatureEdit(true);
}
