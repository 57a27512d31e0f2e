// The playback properties of a clicked hairpin, slur, written crescendo, tempo-change line, dynamics mark or
// tempo word (the two-slider dialog), of a metronome mark (the tempo dialog) and of a multi-measure rest
// (the rest-count dialog). OK applies the result as one undo group, to this symbol or, with "apply to all",
// to every symbol of its kind in the score; the stored defaults the dialog offers to change are program
// settings, written only on OK. Cancel changes nothing.
#include <cstdint>
#include <string>

#include "score/layout/ChunkHitRect.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/SlurChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "ui/dialogs/PalCustomDialogs.h"
#include "ui/dialogs/TempoDlg.h"
#include "ui/dialogs/properties/DynaChunkPropDlg.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/TransactionGroupScope.h"

namespace {

// Undo label of the multi-measure rest edit alone; the other grouped edits below take their label
// from the symbol's own class.
constexpr uint32_t kLabelProperties = 44164;

// Gives null both when nothing was hit and when the hit symbol is of another class, so a caller
// needs a single test before it reads the symbol.
template <class T> T* HitChunkAs(CChunkHitRect* hit) {
    return hit != nullptr ? dynamic_cast<T*>(hit->GetChunk()) : nullptr;
}

// The spanning symbol whose piece was hit, when it is of the class.
template <class T> T* HitDataAs(CChunkHitRect* hit) {
    // The hit area holds one drawn piece, while the playback values belong to the data behind it.
    // Hence two casts: first to the piece, then from its data to the wanted class. Either one
    // failing gives null.
    auto* piece = HitChunkAs<CLongChunk>(hit);
    return piece != nullptr ? dynamic_cast<T*>(piece->GetData()) : nullptr;
}

} // namespace

// Unlike the two-slider edits, this one has no "apply to all" and stores no defaults: a single
// undoable call on the clicked mark carries beat value, dots and speed together, so no group is
// opened here.
void CScoreEditor::EditTempoMark() {
    auto* mark = HitChunkAs<CTempoMarkChunk>(m_hitRect);
    // The hidden points of the tempo graph have no properties.
    if (mark == nullptr || !mark->IsDisplayed())
        return;
    STempoDialogValues values;
    // Fills the three fields in place, so the dialog opens on the mark's present tempo. The dialog
    // then writes the user's choice into the same structure.
    mark->GetTempo(values.beatValue, values.dots, values.bpm);
    if (!RunTempoDialog(values))
        return;
    CheckLayoutGeneration();
    mark->SetTempoWithUndo(m_transaction, values.beatValue, values.dots, values.bpm);
    if (m_part != nullptr)
        m_part->Relayout();
    EnsureLayoutCurrent();
}

void CScoreEditor::EditHairpin() {
    IPropertiesOwner* settings = m_view != nullptr ? m_view->GetProgramSettings() : nullptr;
    auto* hairpin = HitDataAs<CHairpinChunkData>(m_hitRect);
    if (hairpin == nullptr)
        return;
    const int32_t type = hairpin->GetType();
    // Only the softer type selects the decrescendo entry; every other type value is treated as a
    // crescendo.
    const EDynaSymbol symbol = type == CDynamicsChunkData::kTypeSofter ? EDynaSymbol::DecrescendoHairpin
                                                                       : EDynaSymbol::CrescendoHairpin;
    CDynaChunkPropDlgModel model = ConfigureDynaChunkPropDlg(symbol, settings);
    // The hairpin's own velocities replace whatever the configured model holds. This must follow
    // the configuring call, which returns a whole new model and would discard values set earlier.
    model.value1 = hairpin->GetBeginVelocity();
    model.value2 = hairpin->GetEndVelocity();
    if (!CDynaChunkPropDlg::Run(model))
        return;
    CheckLayoutGeneration();
    // Takes the same symbol that configured the dialog, so a changed default goes back to the
    // entry it was read for.
    StoreDynaChunkDefaults(model, symbol, settings);
    // The type narrows the change to hairpins of the same direction: started from a decrescendo,
    // it passes the softer type and leaves crescendos alone. Without a score, the choice falls
    // back to the clicked hairpin.
    if (model.applyToAll && m_score != nullptr)
        m_score->SetHairpinVelocities(m_transaction, model.value1, model.value2, type);
    else
        hairpin->SetVelocityRangeWithUndo(m_transaction, model.value1, model.value2);
    if (m_part != nullptr)
        m_part->Relayout();
    EnsureLayoutCurrent();
}

// A slur uses only the second slider value and the "None" box. It has no type to pass on, so
// "apply to all" hands the score just the value and the on/off flag.
void CScoreEditor::EditSlur() {
    IPropertiesOwner* settings = m_view != nullptr ? m_view->GetProgramSettings() : nullptr;
    auto* slur = HitDataAs<CSlurChunkData>(m_hitRect);
    if (slur == nullptr)
        return;
    CDynaChunkPropDlgModel model = ConfigureDynaChunkPropDlg(EDynaSymbol::Slur, settings);
    model.value2 = slur->GetExtendValue();
    // The model's flag is the reverse of the one the setters take. A slur whose extension is off
    // opens with "None" ticked; if that stays so, OK passes false as the flag, together with the
    // number still in value2.
    model.none = slur->IsExtendOff();
    if (!CDynaChunkPropDlg::Run(model))
        return;
    CheckLayoutGeneration();
    StoreDynaChunkDefaults(model, EDynaSymbol::Slur, settings);
    // "None" switches the legato extension off.
    if (model.applyToAll && m_score != nullptr)
        m_score->SetSlurExtension(m_transaction, model.value2, !model.none);
    else
        slur->SetExtendDurationWithUndo(m_transaction, model.value2, !model.none);
    if (m_part != nullptr)
        m_part->Relayout();
    EnsureLayoutCurrent();
}

void CScoreEditor::EditCrescendoLine() {
    IPropertiesOwner* settings = m_view != nullptr ? m_view->GetProgramSettings() : nullptr;
    auto* line = HitDataAs<CCrescendoChunkData>(m_hitRect);
    if (line == nullptr)
        return;
    const int32_t type = line->GetType();
    const EDynaSymbol symbol =
        type == CDynamicsChunkData::kTypeSofter ? EDynaSymbol::DecrescendoMark : EDynaSymbol::CrescendoMark;
    CDynaChunkPropDlgModel model = ConfigureDynaChunkPropDlg(symbol, settings);
    model.value1 = line->GetBeginVelocity();
    model.value2 = line->GetEndVelocity();
    model.uncommonName = line->GetUncommonName();
    if (!CDynaChunkPropDlg::Run(model))
        return;
    CheckLayoutGeneration();
    StoreDynaChunkDefaults(model, symbol, settings);
    {
        // Name and velocities are two separate undoable changes, and the group joins them into one
        // undo step. The inner braces end it before the relayout below.
        CGroupScope group(m_transaction, CDynamicsChunkData::kLabelProperties);
        // The name goes to the clicked line only, even with "apply to all"; the score-wide call
        // below carries velocities and type but no name.
        line->SetUncommonNameWithUndo(m_transaction, model.uncommonName);
        if (model.applyToAll && m_score != nullptr)
            m_score->SetCrescendoVelocities(m_transaction, model.value1, model.value2, type);
        else
            line->SetVelocityRangeWithUndo(m_transaction, model.value1, model.value2);
    }
    if (m_part != nullptr)
        m_part->Relayout();
    EnsureLayoutCurrent();
}

void CScoreEditor::EditTempoLine() {
    IPropertiesOwner* settings = m_view != nullptr ? m_view->GetProgramSettings() : nullptr;
    auto* line = HitDataAs<CAccelerandoChunkData>(m_hitRect);
    if (line == nullptr)
        return;
    const int32_t type = line->GetType();
    // Accelerando is the fallback: any type that is neither decelerando nor ritenuto opens the
    // dialog with that entry.
    EDynaSymbol symbol = EDynaSymbol::Accelerando;
    if (type == CAccelerandoChunkData::kTypeDecelerando)
        symbol = EDynaSymbol::Decelerando;
    else if (type == CAccelerandoChunkData::kTypeRitenuto)
        symbol = EDynaSymbol::Ritenuto;
    CDynaChunkPropDlgModel model = ConfigureDynaChunkPropDlg(symbol, settings);
    model.value1 = line->GetBeginValue();
    model.value2 = line->GetEndValue();
    model.uncommonName = line->GetUncommonName();
    if (!CDynaChunkPropDlg::Run(model))
        return;
    CheckLayoutGeneration();
    StoreDynaChunkDefaults(model, symbol, settings);
    {
        CGroupScope group(m_transaction, CAccelerandoChunkData::kLabelProperties);
        line->SetUncommonNameWithUndo(m_transaction, model.uncommonName);
        // With "apply to all" the type keeps the kinds apart: a range set from a ritenuto is
        // passed with the ritenuto type, so decelerando lines keep theirs.
        if (model.applyToAll && m_score != nullptr)
            m_score->SetAccelerandoRange(m_transaction, model.value1, model.value2, type);
        else
            line->SetTempoRangeWithUndo(m_transaction, model.value1, model.value2);
    }
    if (m_part != nullptr)
        m_part->Relayout();
    EnsureLayoutCurrent();
}

void CScoreEditor::EditMultiRest(int32_t logicalX) {
    // The layout check comes first here, not after the dialog, because the measure is looked up by
    // its x position instead of being taken from the hit symbol.
    CheckLayoutGeneration();
    int32_t xInMeasure = 0;
    CMeasure* measure = FindMeasureAt(logicalX, xInMeasure);
    CSystem* column = measure != nullptr ? measure->GetSystem() : nullptr;
    // The rest count is kept on the column, not on the measure. A count of zero or less means
    // there is no multi-measure rest at this place, and the dialog does not open.
    if (column == nullptr || column->GetMultiRestCount() <= 0)
        return;
    // The dialog edits this 16-bit copy in place; the column keeps its old count until the dialog
    // is confirmed.
    auto count = static_cast<uint16_t>(column->GetMultiRestCount());
    if (!RunCustomRestDialog(count))
        return;
    {
        CGroupScope group(m_transaction, kLabelProperties);
        column->SetMultiRest(m_transaction, count);
    }
    if (m_part != nullptr)
        m_part->Relayout();
    EnsureLayoutCurrent();
}

void CScoreEditor::EditDynamicsMark() {
    IPropertiesOwner* settings = m_view != nullptr ? m_view->GetProgramSettings() : nullptr;
    auto* mark = HitChunkAs<CDynaSymbolChunk>(m_hitRect);
    if (mark == nullptr)
        return;
    const int32_t type = mark->GetKind();
    // The mark's kind goes along with the symbol, here and when the defaults are stored, so both
    // calls address the same kind of dynamics mark.
    CDynaChunkPropDlgModel model = ConfigureDynaChunkPropDlg(EDynaSymbol::DynamicMark, settings, type);
    model.value2 = mark->GetVolume();
    model.uncommonName = mark->GetUncommonName();
    if (!CDynaChunkPropDlg::Run(model))
        return;
    CheckLayoutGeneration();
    {
        CGroupScope group(m_transaction, CDynaSymbolChunk::kLabelDynamicSymbolProperties);
        // An unchanged name is skipped, so it adds no name change to the undo group.
        if (mark->GetUncommonName() != model.uncommonName)
            mark->SetUncommonNameWithUndo(m_transaction, model.uncommonName);
        // Although it stands inside the group, this call receives the settings and not the
        // transaction, so a default stored here is not among the undoable changes.
        StoreDynaChunkDefaults(model, EDynaSymbol::DynamicMark, settings, type);
        if (model.applyToAll && m_score != nullptr)
            m_score->SetDynamicVolume(m_transaction, model.value2, type);
        else
            mark->SetVolumeWithUndo(m_transaction, model.value2);
    }
    if (m_part != nullptr)
        m_part->Relayout();
    EnsureLayoutCurrent();
}

void CScoreEditor::EditTempoWord() {
    IPropertiesOwner* settings = m_view != nullptr ? m_view->GetProgramSettings() : nullptr;
    auto* word = HitChunkAs<CTempoSymbolChunk>(m_hitRect);
    if (word == nullptr)
        return;
    const int32_t type = word->GetKind();
    // Without a score, 120 stands in as the default tempo.
    const int32_t defaultTempo = m_score != nullptr ? m_score->GetDefaultTempoInQuarters() : 120;
    CDynaChunkPropDlgModel model =
        ConfigureDynaChunkPropDlg(EDynaSymbol::TempoWord, settings, type, defaultTempo);
    // A word without a tempo of its own shows the score's default tempo with "None" ticked.
    const int32_t own = word->GetBeatsPerMinute();
    // Zero marks a word with no tempo of its own. With a score default of 96, a word holding 0
    // shows 96 and ticks "None", while a word holding 72 shows 72 with the box clear.
    model.value2 = own != 0 ? own : defaultTempo;
    model.none = own == 0;
    model.uncommonName = word->GetUncommonName();
    if (!CDynaChunkPropDlg::Run(model))
        return;
    CheckLayoutGeneration();
    // The tempo is worked out from the whole model, not read from value2, since the "None" choice
    // matters too. Both branches below use this one result.
    const int32_t tempo = TempoWordTempoOf(model);
    {
        CGroupScope group(m_transaction, CTempoSymbolChunk::kLabelTempoProperties);
        if (word->GetUncommonName() != model.uncommonName)
            word->SetUncommonNameWithUndo(m_transaction, model.uncommonName);
        StoreDynaChunkDefaults(model, EDynaSymbol::TempoWord, settings, type);
        // The type limits the score-wide change to tempo words of the same kind; the name set
        // above stays with the clicked word.
        if (model.applyToAll && m_score != nullptr)
            m_score->SetTempoWordRate(m_transaction, tempo, type);
        else
            word->SetTempoWithUndo(m_transaction, tempo);
    }
    if (m_part != nullptr)
        m_part->Relayout();
    EnsureLayoutCurrent();
}
