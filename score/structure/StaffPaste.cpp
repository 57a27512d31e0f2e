// Pasting a staff of the clipboard into a staff of a part: its measures column by column, its spanning
// symbols, its voice instruments, and its grouping, instrument entry and names.

#include <vector>

#include "midi/model/MidiInstrument.h"
#include "platform/ProgressDlg.h"
#include "score/model/BarlineChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/PasteOptions.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/spanning/LongChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// A column inserted for the paste takes the source column's width and its spacing, name position and
// indents, with undo.
void TakeColumnFormat(CSystem* target, COperationTransaction* transaction, const CSystem* source) {
    if (!target || !source)
        return;
    target->Resize(transaction, source->GetStoredWidth());
    for (const int index : {CSystem::PropertySpacing, CSystem::PropertyNamePosition,
                            CSystem::PropertyLeftIndent, CSystem::PropertyRightIndent})
        target->SetProperty(transaction, index, source->GetProperty(index));
}

// The target grid's column k, inserted (with a new barline on its left) when missing.
CSystem* ColumnAt(CSystemManager& grid, int k, COperationTransaction* transaction, bool& inserted) {
    inserted = false;
    if (k >= 0 && k < grid.GetSystemCount())
        return grid.GetSystem(k);
    inserted = true;
    return grid.InsertSystem(transaction, k, true);
}

} // namespace

void CStaff::PasteStaff(CStaff* target, COperationTransaction* transaction, CPasteAssociationsMap& idMap,
                        const tagPasteOptions* options, CProgressDlg* progress, int systemIndex,
                        int32_t offset, bool contentOnly) {
    CSystemManager* grid = target ? target->GetSystemManager() : nullptr;
    if (!grid || systemIndex < 0)
        return;
    const CMeasure* first = GetMeasureCount() > 0 ? GetMeasure(0) : nullptr;
    const CSystem* sourceSystem = first ? first->GetSystem() : nullptr;

    if (!target->GetMeasure(systemIndex)) {
        bool inserted = false;
        CSystem* column = ColumnAt(*grid, systemIndex, transaction, inserted);
        TakeColumnFormat(column, transaction, sourceSystem);
    }

    if (!contentOnly) {
        CSystem* startColumn = systemIndex < grid->GetSystemCount() ? grid->GetSystem(systemIndex) : nullptr;
        if (first && sourceSystem && sourceSystem->GetLeftBarline() && startColumn &&
            startColumn->GetLeftBarline())
            sourceSystem->GetLeftBarline()->CopyPropertiesTo(startColumn->GetLeftBarline(), transaction);
        if (progress)
            progress->BeginPhase(GetMeasureCount());
        // Both byte 4 and the replace byte: existing columns take the source columns' format too.
        const bool reformat =
            options && options->Has(tagPasteOptions::Unnamed4) && options->Has(tagPasteOptions::Replace);
        int k = systemIndex;
        for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
            const CSystem* from = measure ? measure->GetSystem() : nullptr;
            bool inserted = false;
            CSystem* column = ColumnAt(*grid, k, transaction, inserted);
            if (column && (inserted || column->GetStoredWidth() == 0)) {
                if (!inserted)
                    column = grid->InsertSystem(transaction, k, true);
                TakeColumnFormat(column, transaction, from);
            } else if (column && reformat) {
                TakeColumnFormat(column, transaction, from);
            }
            if (column && measure && from) {
                measure->PasteInto(target->GetMeasure(k), transaction, idMap,
                                   options ? options->bytes.data() : nullptr, offset);
                if (from->OwnsTimeSignature())
                    from->GetTimeSignature()->PasteCopy(column, transaction, idMap);
                column->SetProperty(transaction, CSystem::PropertySpacing,
                                    from->GetProperty(CSystem::PropertySpacing));
                if (from->GetRightBarline() && column->GetRightBarline())
                    from->GetRightBarline()->CopyPropertiesTo(column->GetRightBarline(), transaction);
            }
            ++k;
            if (progress)
                progress->Step();
        }
        if (progress)
            progress->EndPhase();
    }

    // Pasting a symbol into the target adds nothing to this staff's list; the list is copied all the same.
    std::vector<CLongChunkData*> symbols;
    for (int i = 0; i < GetLongChunkCount(); ++i)
        symbols.push_back(GetLongChunk(i));
    for (CLongChunkData* data : symbols)
        data->PasteCopy(target, transaction, idMap, offset);

    for (int voice = 0; voice < kVoiceCount; ++voice) {
        const CMidiInstrument* own = GetVoiceInstrumentSlot(voice);
        CMidiInstrument* theirs = target->GetVoiceInstrumentSlot(voice);
        if (own && theirs && own != theirs)
            theirs->CopySettings(*own);
    }

    if (!contentOnly) {
        target->SetBracketFlags(transaction, GetGroupFlags());
        target->SetTemplate(transaction, GetInstrumentIndex());
        target->SetNames(transaction, GetName(), GetAbbreviation());
    }
    idMap.Associate(GetId(), target);
}
