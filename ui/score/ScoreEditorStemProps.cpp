// The properties of a clicked note or rest: its note value and dots, the half-beam side, the head shape, the
// ornament accidentals and the playback of its articulations and fermata, applied as one undo step.
#include <cstdint>

#include "score/layout/ChunkHitRect.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "ui/dialogs/properties/StemPropDlg.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/TransactionGroupScope.h"

namespace {

// Edits one clicked note or rest through a dialog that works on a snapshot of its state. InputsOf
// builds the snapshot; EditStem resolves the clicked chunk into note, chord and duration pointers,
// runs the dialog and writes the choices back in one undo group. Those pointers steer the rest of
// the method: a rest has only a duration, so the head, beam and articulation steps are skipped for
// it. Most setters run only when a value differs, which keeps unchanged values out of the undo
// step. Layout is refreshed after the group closes.
constexpr uint32_t kLabelProperties = 44164;
// Chords below this note-value code (breves and whole notes) offer no note controls.
constexpr int kFirstNoteValueWithNote = 3;

// Chord and note may be null, and their inputs then keep the defaults of SStemPropInputs. The
// duration must exist, since it is read for notes and rests alike.
SStemPropInputs InputsOf(const CDurationChunk& duration, const CStemChunk* chord, const CNoteChunk* note) {
    SStemPropInputs inputs;
    inputs.noteValue = duration.GetNoteValue();
    inputs.dots = duration.GetDots();
    inputs.fermata = duration.GetFermata() != 0;
    inputs.fermataByte = uint8_t(duration.GetParam(CDurationChunk::ParamFermataPercentage));
    if (note != nullptr) {
        inputs.note = true;
        inputs.noteSelected = note->IsSelected();
        inputs.headShape = note->GetHeadShape();
    }
    if (chord != nullptr) {
        const CStemArticulations& marks = chord->GetArticulations();
        inputs.chord = true;
        inputs.halfBeam = chord->GetParam(CStemChunk::ParamHalfBeamSide);
        inputs.beamed = chord->IsBeamed();
        // The dialog takes one ornament, so the first match wins: a chord marked with both a turn
        // and a mordent is presented as a turn.
        if (marks.Get(CStemArticulations::Turn) != 0)
            inputs.ornament = SStemPropInputs::Turn;
        else if (marks.Get(CStemArticulations::InvertedMordent) != 0)
            inputs.ornament = SStemPropInputs::UpperMordent;
        else if (marks.Get(CStemArticulations::Mordent) != 0)
            inputs.ornament = SStemPropInputs::LowerMordent;
        inputs.upperAccidental = marks.Get(CStemArticulations::UpperOrnamentAccidental);
        inputs.lowerAccidental = marks.Get(CStemArticulations::LowerOrnamentAccidental);
        inputs.staccato = marks.Get(CStemArticulations::Staccato) != 0;
        inputs.tenuto = marks.Get(CStemArticulations::Tenuto) != 0;
        // Both accent marks share one flag and one playback byte.
        inputs.accents =
            marks.Get(CStemArticulations::Accent) != 0 || marks.Get(CStemArticulations::SoftAccent) != 0;
        inputs.staccatoByte = marks.Get(CStemArticulations::StaccatoPercentage);
        inputs.tenutoByte = marks.Get(CStemArticulations::TenutoPercentage);
        inputs.accentByte = marks.Get(CStemArticulations::AccentPercentage);
    }
    return inputs;
}

} // namespace

void CScoreEditor::EditStem() {
    if (m_transaction == nullptr || m_hitRect == nullptr)
        return;
    CChunk* chunk = m_hitRect->GetChunk();
    if (chunk == nullptr)
        return;
    CNoteChunk* note = nullptr;
    CStemChunk* chord = nullptr;
    CDurationChunk* duration = nullptr;
    if (chunk->GetTag() == CNoteChunk::kTag) {
        note = dynamic_cast<CNoteChunk*>(chunk);
        // A note's value, dots and fermata are read from its chord, so the chord serves as the
        // duration. A note without a chord leaves it null and the edit ends below.
        chord = note != nullptr ? note->GetStemChunk() : nullptr;
        duration = chord;
    } else if (chunk->GetTag() == CRestChunk::kTag) {
        duration = dynamic_cast<CRestChunk*>(chunk);
    }
    if (duration == nullptr)
        return;
    // Dropping the note pointer removes the head-shape inputs and skips the head-shape writes. The
    // chord pointer stays, so a chord of value code 2 can still have its duration and
    // articulations edited.
    if (chord != nullptr && chord->GetNoteValue() < kFirstNoteValueWithNote)
        note = nullptr;

    CStemPropDlg dialog(InputsOf(*duration, chord, note),
                        m_view != nullptr ? m_view->GetProgramSettings() : nullptr);
    if (!dialog.DoModal())
        return;
    CheckLayoutGeneration();
    const CStemPropDlgModel& model = dialog.GetModel();
    CMeasure* measure = duration->GetMeasure();
    {
        CGroupScope group(m_transaction, kLabelProperties);
        if (note != nullptr) {
            const int32_t shape = model.headShapeIndex;
            CStaff* staff = measure != nullptr ? measure->GetStaff() : nullptr;
            // Similar heads on the staff take precedence over the single note, and a note that
            // already has the shape isn't written again. The selected heads further down are an
            // addition to either choice, not an alternative.
            if (model.applyToSimilar && staff != nullptr)
                staff->SetSimilarNoteHeads(m_transaction, note, shape);
            else if (note->GetHeadShape() != shape)
                note->SetHeadShapeWithUndo(m_transaction, shape);
            CSystemManager* grid = staff != nullptr ? staff->GetSystemManager() : nullptr;
            if (model.applyToSelected && grid != nullptr)
                grid->SetSelectedNoteHeads(m_transaction, shape);
        }
        if (chord != nullptr && chord->GetParam(CStemChunk::ParamHalfBeamSide) != model.halfBeamIndex)
            chord->SetParamWithUndo(m_transaction, CStemChunk::ParamHalfBeamSide, model.halfBeamIndex);

        // The dialog's list counts from 0 and note-value codes from 1, so index 2 stands for code
        // 3.
        const int32_t value = model.noteValueIndex + 1;
        // A change to either value writes both. Refreshing the measure and requesting new spacing
        // depend on the palette's modes and happen only after such a change.
        if (duration->GetNoteValue() != value || duration->GetDots() != model.dotsIndex) {
            duration->SetDurationValueWithUndo(m_transaction, value);
            duration->SetDotsWithUndo(m_transaction, model.dotsIndex, false);
            const uint32_t mode = GetPalette().GetToolMode();
            if (measure != nullptr && (mode & CPaletteManager::AutoBeaming) != 0)
                measure->Refresh(m_transaction);
            if (measure != nullptr && (mode & CPaletteManager::AutoSpacing) != 0)
                measure->RequestRespace();
        }

        // One playback byte: on every chord (and rest) of the score with "apply to all", else on this one.
        auto setParam = [&](SStemPropPage::Kind kind, int32_t index, bool rests) {
            // No page for this kind means that the dialog offered no such setting, and the stored
            // byte is left alone.
            const SStemPropPage* page = model.FindPage(kind);
            if (page == nullptr)
                return;
            const uint8_t byte = CStemPropDlgModel::StoredByte(*page);
            // The score-wide call doesn't compare first; the single write is skipped when the byte
            // is already equal.
            if (page->applyToAll && m_score != nullptr)
                m_score->SetVoiceParam(m_transaction, index, byte, true, rests);
            else if (duration->GetParam(index) != byte)
                duration->SetParamWithUndo(m_transaction, index, byte);
        };
        // The fermata is the one setting that also reaches rests, so it passes true and stands
        // outside the chord block.
        if (duration->GetFermata() != 0)
            setParam(SStemPropPage::Fermata, CDurationChunk::ParamFermataPercentage, true);
        if (chord != nullptr) {
            // These flags come from the snapshot taken when the dialog was built, so a percentage
            // is written only for marks the chord had then.
            const SStemPropInputs& inputs = model.GetInputs();
            if (inputs.accents)
                setParam(SStemPropPage::Accents, CStemChunk::ParamAccentPercentage, false);
            if (inputs.staccato)
                setParam(SStemPropPage::Staccato, CStemChunk::ParamStaccatoPercentage, false);
            if (inputs.tenuto)
                setParam(SStemPropPage::Tenuto, CStemChunk::ParamTenutoPercentage, false);

            // The copy is taken after the playback bytes are written, so the marks put back below
            // are those read at this point and not an earlier state.
            CStemArticulations marks = chord->GetArticulations();
            // The accidental indices go straight into the code table, so both must be valid
            // positions in it.
            marks.Set(CStemArticulations::UpperOrnamentAccidental,
                      CStemPropDlgModel::kAccidentalCodes[size_t(model.upperIndex)]);
            marks.Set(CStemArticulations::LowerOrnamentAccidental,
                      CStemPropDlgModel::kAccidentalCodes[size_t(model.lowerIndex)]);
            // Comparing the whole set means that unchanged accidentals add nothing to the undo
            // group.
            if (!(marks == chord->GetArticulations()))
                chord->SetArticulationsWithUndo(m_transaction, marks);
        }
    }
    // This runs for each confirmed dialog, even if no value changed.
    if (m_part != nullptr)
        m_part->Relayout();
    EnsureLayoutCurrent();
}
