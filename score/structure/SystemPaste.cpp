// Pasting a column of the clipboard into a part: the target measure of each staff, the measures' content,
// the time signature, properties and barlines.

#include <algorithm>
#include <memory>
#include <vector>

#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/PasteOptions.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

bool InMap(int32_t index) {
    return index >= 0 && index < tagPasteOptions::kMapSize;
}

// The spacing and name position of the source column, then the indents of the given column (the source
// itself or a neighbour of the target), with undo.
void CopyProperties(CSystem* target, COperationTransaction* transaction, const CSystem& source,
                    const CSystem* spacing) {
    target->SetProperty(transaction, CSystem::PropertySpacing, source.GetProperty(CSystem::PropertySpacing));
    target->SetProperty(transaction, CSystem::PropertyNamePosition,
                        source.GetProperty(CSystem::PropertyNamePosition));
    if (spacing) {
        target->SetProperty(transaction, CSystem::PropertyLeftIndent,
                            spacing->GetProperty(CSystem::PropertyLeftIndent));
        target->SetProperty(transaction, CSystem::PropertyRightIndent,
                            spacing->GetProperty(CSystem::PropertyRightIndent));
    }
}

} // namespace

CMeasure* CSystem::MatchTargetStaff(const CStaff* source, COperationTransaction* transaction,
                                    tagPasteOptions& options) {
    if (!source || !InMap(source->GetInstrumentIndex()))
        return nullptr;
    // A negative value is the merge's "no room" answer: that staff finds no target.
    const int32_t v = options.instrumentMap[size_t(source->GetInstrumentIndex())];
    if (!InMap(v))
        return nullptr;
    int32_t& counter = options.counters[size_t(v)];
    int32_t seen = 0;
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        const CStaff* staff = measure ? measure->GetStaff() : nullptr;
        if (!staff || staff->GetInstrumentIndex() != v)
            continue;
        if (seen++ == counter) {
            ++counter;
            options.usedVoices[size_t(v)] = 1;
            return measure.get();
        }
    }
    CSystemManager* grid = GetSystemManager();
    if (!grid)
        return nullptr;
    CStaff* added = grid->InsertStaff(transaction, 0, grid->GetStaffCount());
    if (!added)
        return nullptr;
    // The new staff plays the destination's entry that the source's entry was merged into.
    added->SetTemplate(transaction, v);
    added->SetNames(transaction, source->GetName(), source->GetAbbreviation());
    added->SetBracketFlags(transaction, source->GetGroupFlags());
    ++counter;
    options.usedVoices[size_t(v)] = 1;
    const int column = grid->IndexOfSystem(this);
    return column == CSystemManager::NotFound ? nullptr : added->GetMeasure(column);
}

CSystem* CSystem::PasteInto(CSystemManager* grid, int& k, COperationTransaction* transaction,
                            CPasteAssociationsMap& idMap, tagPasteOptions* options) {
    if (!grid)
        return nullptr;
    // Without options the staves are matched by their own instrument indices.
    tagPasteOptions defaults;
    tagPasteOptions& matching = options ? *options : defaults;
    matching.counters.fill(0);

    CSystem* target = nullptr;
    if (options && options->Has(tagPasteOptions::InsertNewBars)) {
        target = grid->InsertSystem(transaction, k, options->Has(tagPasteOptions::BeforeBarline));
        if (target)
            target->Resize(transaction, GetStoredWidth());
    } else {
        target = k >= 0 && k < grid->GetSystemCount() ? grid->GetSystem(k) : nullptr;
        if (!target) {
            target = grid->InsertSystem(transaction, k, true);
            if (target)
                target->Resize(transaction, GetStoredWidth());
        }
    }
    if (!target)
        return nullptr;
    ++k;

    const uint8_t* bytes = options ? options->bytes.data() : nullptr;
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (!measure)
            continue;
        if (options && !options->Has(tagPasteOptions::Unnamed4) && !options->Has(tagPasteOptions::Unnamed2) &&
            !measure->IsVisible())
            continue;
        CMeasure* into = target->MatchTargetStaff(measure->GetStaff(), transaction, matching);
        if (!into)
            continue;
        if (options && options->Has(tagPasteOptions::Replace))
            into->DeleteChunksInRange(transaction, 0, 0, CMeasureChunk::kPositionEnd, true, false);
        measure->PasteInto(into, transaction, idMap, bytes, 0);
    }

    const bool wholeColumn =
        !options || options->Has(tagPasteOptions::Unnamed4) ||
        (options->Has(tagPasteOptions::InsertNewBars) && options->Has(tagPasteOptions::MeasurePaste));
    if (wholeColumn) {
        if (OwnsTimeSignature()) {
            GetTimeSignature()->PasteCopy(target, transaction, idMap);
        } else {
            bool earlier = false;
            for (const CSystem* system = target; system && !earlier; system = system->GetPrev())
                earlier = system->GetTimeSignature() != nullptr;
            // No meter anywhere before: the first one after the target moves to the target.
            for (CSystem* system = earlier ? nullptr : target->GetNext(); system;
                 system = system->GetNext()) {
                if (!system->OwnsTimeSignature())
                    continue;
                CTimeSignatureChunk* later = system->GetTimeSignature();
                later->PasteCopy(target, transaction, idMap);
                later->DeleteWithUndo(transaction, 0);
                break;
            }
        }
        const bool ownSpacing = !options || options->Has(tagPasteOptions::Unnamed4);
        CopyProperties(target, transaction, *this,
                       ownSpacing          ? this
                       : target->GetNext() ? target->GetNext()
                                           : target->GetPrev());
    }

    if (options && !options->Has(tagPasteOptions::Unnamed4)) {
        if (options->Has(tagPasteOptions::BeforeBarline)) {
            if (GetLeftBarline() && target->GetLeftBarline())
                GetLeftBarline()->CopyPropertiesTo(target->GetLeftBarline(), transaction);
            target->SetMultiRest(transaction, GetMultiRestCount());
            return target;
        }
        if (GetRightBarline() && target->GetRightBarline())
            GetRightBarline()->CopyPropertiesTo(target->GetRightBarline(), transaction);
    }
    target->SetMultiRest(transaction, GetMultiRestCount());
    return target;
}

namespace {

// The clefs at the seams of a range of new bars: the first pasted measure of a row continues the clef in
// force before it, and the measure after the range gets back the clef it had when the paste changed it.
void KeepClefsAtSeams(const CSystem& first, const CSystem& last, COperationTransaction* transaction) {
    for (int row = 0; row < first.GetMeasureCount(); ++row) {
        CMeasure* pastedFirst = first.GetMeasure(row);
        CMeasure* pastedLast = last.GetMeasure(row);
        CMeasure* before = pastedFirst ? pastedFirst->GetPrev() : nullptr;
        CClefChunk* inForce = before ? before->GetEndClef() : nullptr;
        if (!inForce)
            continue;
        CClefChunk* start = pastedFirst->GetStartClef();
        if (start && start != inForce && start->GetKind() == inForce->GetKind() &&
            start->GetMeasure() == pastedFirst) {
            start->DeleteWithUndo(transaction, 0);
            pastedFirst->SetStartClef(inForce);
        }
        CMeasure* after = pastedLast ? pastedLast->GetNext() : nullptr;
        CClefChunk* afterStart = after ? after->GetStartClef() : nullptr;
        if (!afterStart || afterStart != pastedLast->GetEndClef() ||
            afterStart->GetKind() == inForce->GetKind())
            continue;
        const int32_t id = transaction ? transaction->NewObjectId() : 0;
        if (CClefChunk* clef = InsertClefChunk(transaction, after, 0, id)) {
            clef->SetHiddenWithUndo(transaction, false);
            clef->SetKindWithUndo(transaction, inForce->GetKind());
        }
    }
}

} // namespace

CSystem* CSystemManager::PasteSystems(CSystemManager* target, int k, COperationTransaction* transaction,
                                      CPasteAssociationsMap& pasteMap, tagPasteOptions* options) {
    if (!target)
        return nullptr;
    const int firstIndex = k;
    CSystem* first = nullptr;
    CSystem* last = nullptr;
    // The list is copied: a paste into the own grid would add columns to it.
    std::vector<CSystem*> columns;
    for (const std::unique_ptr<CSystem>& system : m_systems)
        columns.push_back(system.get());
    for (CSystem* system : columns) {
        CSystem* pasted = system ? system->PasteInto(target, k, transaction, pasteMap, options) : nullptr;
        if (pasted && !first)
            first = pasted;
        if (pasted)
            last = pasted;
    }
    if (!first)
        return nullptr;
    if (options && options->Has(tagPasteOptions::InsertNewBars))
        KeepClefsAtSeams(*first, *last, transaction);

    // The spanning symbols follow the content: the measures are in place, so only the symbols, the voice
    // instruments and the staff association are pasted here.
    const int column = std::max(0, std::min(firstIndex, target->GetSystemCount() - 1));
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        auto* into = staff ? dynamic_cast<CStaff*>(pasteMap.FindCopy(staff->GetId())) : nullptr;
        if (into && into->GetSystemManager() == target)
            staff->PasteStaff(into, transaction, pasteMap, options, nullptr, column, 0, true);
    }
    if (CPart* part = target->GetPart())
        part->NormaliseBracketing(transaction);
    return first;
}
