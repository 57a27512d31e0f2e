// Merging a column's measures into spare rows of another column, reordering the staves of columns, and
// spreading one key signature over a column.

#include <algorithm>
#include <map>
#include <vector>

#include "score/model/KeySignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

bool CSystem::GetOrCreateSpareStaff(COperationTransaction* transaction, CStaff*& out) {
    out = nullptr;
    int runStart = GetMeasureCount();
    while (runStart > 0 && GetMeasure(runStart - 1) && !GetMeasure(runStart - 1)->IsVisible())
        --runStart;
    if (runStart < GetMeasureCount()) {
        out = GetStaffAt(runStart);
        return false;
    }
    if (!m_systemManager || m_systemManager->GetStaffCount() >= 2)
        return false;
    out = m_systemManager->InsertStaff(transaction, 0, m_systemManager->GetStaffCount());
    return out != nullptr;
}

bool CSystem::MergeInto(CSystem* other, COperationTransaction* transaction) {
    if (!other || other == this || !m_systemManager || other->GetSystemManager() != m_systemManager)
        return false;
    for (int slot = 0; slot < GetMeasureCount(); ++slot) {
        if (!HasVisibleMeasureFrom(slot))
            continue;
        CStaff* source = GetStaffAt(slot);
        if (!source)
            continue;
        CStaff* spare = nullptr;
        const bool created = other->GetOrCreateSpareStaff(transaction, spare);
        if (!spare)
            return false;
        if (created) {
            spare->SetBracketFlags(transaction, source->GetGroupFlags());
            spare->SetTemplate(transaction, source->GetInstrumentIndex());
        }
        if (!SwapMeasureCells(transaction, spare, other, source, this))
            return false;
    }
    // The MIDI measures follow the exchanged cells, and the column's MIDI system leaves with the column. Its
    // conductor measure holds only what the model derives (the meter event) or files anew (the default
    // tempo), so nothing of it is moved into the receiving system: a moved meter event would play twice.
    return Delete(transaction);
}

namespace {

// The regular indices of the staves whose measure in the column is visible, top to bottom.
std::vector<int> VisibleRegularRows(const CSystem& system) {
    std::vector<int> rows;
    for (int slot = 0; slot < system.GetMeasureCount(); ++slot) {
        const CMeasure* measure = system.GetMeasure(slot);
        const CStaff* staff = system.GetStaffAt(slot);
        if (measure && staff && staff->GetOssiaKind() == 0 && measure->IsVisible())
            rows.push_back(staff->GetRegularIndex());
    }
    return rows;
}

// Realises "the measure at position j goes to position order[j]" by exchanging cells: position p takes the
// measure meant for it from wherever it stands now, so a cycle of n positions costs n - 1 exchanges.
void PermuteColumn(CSystem& system, const int32_t* order, int count, COperationTransaction* transaction) {
    if (system.CountVisibleRegularMeasures() != count)
        return;
    const std::vector<int> rows = VisibleRegularRows(system);
    if (int(rows.size()) != count)
        return;
    CSystemManager* grid = system.GetSystemManager();
    std::vector<int> wanted(size_t(count), 0); // wanted[p]: the position whose measure ends at p
    for (int j = 0; j < count; ++j)
        wanted[size_t(order[j])] = j;
    std::vector<int> holding(size_t(count), 0); // holding[p]: the position whose measure stands at p now
    for (int p = 0; p < count; ++p)
        holding[size_t(p)] = p;
    for (int p = 0; p < count; ++p) {
        if (holding[size_t(p)] == wanted[size_t(p)])
            continue;
        int q = p + 1;
        while (q < count && holding[size_t(q)] != wanted[size_t(p)])
            ++q;
        if (q == count)
            return;
        CStaff* staffP = grid->GetRegularStaff(rows[size_t(p)]);
        CStaff* staffQ = grid->GetRegularStaff(rows[size_t(q)]);
        if (!staffP || !staffQ)
            return;
        SwapMeasureCells(transaction, staffP, &system, staffQ, &system);
        SwapOssiaMeasures(transaction, staffP, &system, staffQ, &system);
        std::swap(holding[size_t(p)], holding[size_t(q)]);
    }
}

// Moves the measures of the visible regular rows, in order, to the target rows: the measure meant for each
// row is fetched by one cell exchange, so every row of the union ends with its measure. The rows that lose
// their measure to no target take the hidden measures of the targets that were not sources, in order.
void RelinkColumn(CSystem& system, const std::vector<int>& targets, COperationTransaction* transaction) {
    const std::vector<int> sources = VisibleRegularRows(system);
    if (sources.size() != targets.size())
        return;
    std::map<int, int> wanted; // row -> the row whose measure ends there
    for (size_t j = 0; j < sources.size(); ++j)
        wanted[targets[j]] = sources[j];
    std::vector<int> freed; // sources that are no target, top to bottom
    for (const int row : sources) {
        if (!wanted.count(row))
            freed.push_back(row);
    }
    size_t next = 0;
    for (const int row : targets) {
        if (std::find(sources.begin(), sources.end(), row) == sources.end() && next < freed.size())
            wanted[freed[next++]] = row;
    }
    CSystemManager* grid = system.GetSystemManager();
    std::map<int, int> holding; // row -> the row whose measure stands there now
    for (const auto& entry : wanted)
        holding[entry.first] = entry.first;
    for (const auto& [row, from] : wanted) {
        if (holding[row] == from)
            continue;
        auto source = std::find_if(holding.begin(), holding.end(),
                                   [from = from](const auto& entry) { return entry.second == from; });
        if (source == holding.end())
            return;
        CStaff* staffA = grid->GetRegularStaff(row);
        CStaff* staffB = grid->GetRegularStaff(source->first);
        if (!staffA || !staffB)
            return;
        SwapMeasureCells(transaction, staffA, &system, staffB, &system);
        SwapOssiaMeasures(transaction, staffA, &system, staffB, &system);
        std::swap(holding[row], source->second);
    }
}

} // namespace

void CSystem::RelinkParts(const int32_t* staffIndices, int count, COperationTransaction* transaction,
                          int32_t mode) {
    if (!staffIndices || count <= 0 || !m_systemManager || CountVisibleRegularMeasures() != count)
        return;
    std::vector<int> targets;
    for (int j = 0; j < count; ++j) {
        const int row = staffIndices[j];
        if (!m_systemManager->GetRegularStaff(row) ||
            std::find(targets.begin(), targets.end(), row) != targets.end())
            return;
        targets.push_back(row);
    }
    for (CSystem* system = this; system && system->CountVisibleRegularMeasures() == count;
         system = mode == kPermuteToEnd ? system->GetNext() : nullptr)
        RelinkColumn(*system, targets, transaction);
}

void CSystem::PermuteStaves(const int32_t* order, int count, COperationTransaction* transaction,
                            int32_t mode) {
    if (!order || count <= 0 || !m_systemManager)
        return;
    // Only a permutation of 0..count - 1: anything else could send two measures to one row.
    std::vector<bool> seen(size_t(count), false);
    for (int j = 0; j < count; ++j) {
        if (order[j] < 0 || order[j] >= count || seen[size_t(order[j])])
            return;
        seen[size_t(order[j])] = true;
    }
    for (CSystem* system = this; system; system = mode == kPermuteToEnd ? system->GetNext() : nullptr)
        PermuteColumn(*system, order, count, transaction);
}

void SwapOssiaMeasures(COperationTransaction* transaction, CStaff* staffA, CSystem* systemA, CStaff* staffB,
                       CSystem* systemB) {
    if (!staffA || !staffB || !systemA || !systemB)
        return;
    const int above = std::max(staffA->CountOssiaAbove(), staffB->CountOssiaAbove());
    for (int i = 0; i < above; ++i) {
        CStaff* ossiaA = staffA->EnsureOssiaAbove(transaction, i, staffB->GetOssiaAbove(i));
        CStaff* ossiaB = staffB->EnsureOssiaAbove(transaction, i, staffA->GetOssiaAbove(i));
        if (ossiaA && ossiaB)
            SwapMeasureCells(transaction, ossiaA, systemA, ossiaB, systemB);
    }
    const int below = std::max(staffA->CountOssiaBelow(), staffB->CountOssiaBelow());
    for (int i = 0; i < below; ++i) {
        CStaff* ossiaA = staffA->EnsureOssiaBelow(transaction, i, staffB->GetOssiaBelow(i));
        CStaff* ossiaB = staffB->EnsureOssiaBelow(transaction, i, staffA->GetOssiaBelow(i));
        if (ossiaA && ossiaB)
            SwapMeasureCells(transaction, ossiaA, systemA, ossiaB, systemB);
    }
}

void CSystem::SpreadFirstKeySignature(COperationTransaction* transaction) {
    CMeasure* model = GetFirstVisibleMeasure();
    if (!model) {
        for (int slot = 0; slot < GetMeasureCount() && !model; ++slot)
            model = GetMeasure(slot);
    }
    if (!model)
        return;
    const CKeySignatureChunk* own = model->GetKeySignature();
    if (own && !own->IsFirstMeasure(model))
        own = nullptr;
    const int32_t count = own ? own->GetCount() : 0;
    const uint8_t kind = own ? own->GetKind() : 0;
    const uint8_t mode = own ? own->GetMode() : 0;
    // A snapshot of the measures: deleting a key signature does not change the slots, but be safe.
    std::vector<CMeasure*> measures;
    for (int slot = 0; slot < GetMeasureCount(); ++slot) {
        if (GetMeasure(slot) && GetMeasure(slot) != model)
            measures.push_back(GetMeasure(slot));
    }
    for (CMeasure* measure : measures) {
        CKeySignatureChunk* key = measure->GetKeySignature();
        if (key && key->IsFirstMeasure(measure)) {
            if (own)
                key->ChangeWithUndo(transaction, count, kind, mode);
            else
                key->DeleteWithUndo(transaction, 0);
        } else if (own) {
            const int32_t id =
                transaction ? transaction->NewObjectId()
                            : TakeNextObjectId(m_systemManager ? m_systemManager->GetIdCounter() : nullptr);
            if (CKeySignatureChunk* added = InsertKeySignature(transaction, id, measure))
                added->ChangeWithUndo(transaction, count, kind, mode);
        }
        if (CStaff* staff = measure->GetStaff())
            staff->LinkKeySignatures();
    }
}
