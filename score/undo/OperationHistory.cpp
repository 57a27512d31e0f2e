/*
 * Keeps a linear undo history: groups in m_entries, their documents at the same indexes in
 * m_documents, and m_cursor at the last group in effect. Undo runs a fresh inverse of the group at
 * the cursor and then steps back; Redo steps forward and runs the stored group again. Add first
 * drops what lies beyond the cursor, so undone groups cannot be redone after a new edit.
 */
#include "score/undo/OperationHistory.h"

#include <utility>

#include "platform/StringTable.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Score.h"
#include "score/undo/Operation.h"

// The entries are moved to a local, so m_entries is already empty while the operations are
// destroyed.
COperationHistory::~COperationHistory() {
    std::vector<std::unique_ptr<COperation>> entries = std::move(m_entries);
    entries.clear();
}

void COperationHistory::AutosaveTick() {
    if (m_owner && m_owner->GetScore())
        m_owner->OnAutosaveEdit();
}

void COperationHistory::Add(std::unique_ptr<COperation> group, CDocumentContext* document) {
    if (!group)
        return;
    AutosaveTick();
    DiscardRedo();
    m_entries.push_back(std::move(group));
    m_documents.push_back(document);
    m_cursor = int(m_entries.size()) - 1;
}

// Settles the score of the document recorded with the entry, or the owner's when none was
// recorded.
void COperationHistory::SettleAfterStep(size_t entry) {
    CDocumentContext* document =
        entry < m_documents.size() && m_documents[entry] ? m_documents[entry] : m_owner;
    if (CScore* score = document ? document->GetScore() : nullptr)
        score->SettleDerivedState();
}

int COperationHistory::Undo() {
    if (!CanUndo())
        return 0;
    AutosaveTick();
    // Without an inverse the cursor stays put, so the next undo tries the same group again.
    std::unique_ptr<COperation> inverse = m_entries[size_t(m_cursor)]->CreateInverse();
    if (!inverse)
        return 0;
    inverse->Execute();
    inverse.reset();
    SettleAfterStep(size_t(m_cursor));
    --m_cursor;
    return 1;
}

int COperationHistory::Redo() {
    if (!CanRedo())
        return 0;
    AutosaveTick();
    ++m_cursor;
    m_entries[size_t(m_cursor)]->Execute();
    SettleAfterStep(size_t(m_cursor));
    return 1;
}

bool COperationHistory::CanUndo() const {
    return !m_entries.empty() && m_cursor >= 0;
}

bool COperationHistory::CanRedo() const {
    return !m_entries.empty() && m_cursor + 1 < int(m_entries.size());
}

const COperation* COperationHistory::GetCurrent() const {
    return m_cursor >= 0 && size_t(m_cursor) < m_entries.size() ? m_entries[size_t(m_cursor)].get() : nullptr;
}

void COperationHistory::DiscardRedo() {
    // With five entries and the cursor at 2, keep is 3 and entries 3 and 4 go; with the cursor at
    // -1, keep is 0 and all go.
    size_t keep = size_t(m_cursor + 1);
    if (keep >= m_entries.size())
        return;
    // Moved out first: the history is consistent again before the discarded groups die.
    std::vector<std::unique_ptr<COperation>> discarded(
        std::make_move_iterator(m_entries.begin() + long(keep)), std::make_move_iterator(m_entries.end()));
    m_entries.resize(keep);
    m_documents.resize(keep);
    discarded.clear();
}

int COperationHistory::CountUndoable() const {
    return m_cursor + 1;
}

int COperationHistory::CountRedoable() const {
    return int(m_entries.size()) - (m_cursor + 1);
}

// Undo rows run from the cursor back to older groups, redo rows forward from the group after it.
// Both stop at MaxListRows, and another command leaves the list empty.
void COperationHistory::FillList(std::vector<std::string>& rows, int command) const {
    rows.clear();
    if (command == UndoCommand) {
        for (int i = m_cursor; i >= 0 && int(rows.size()) < MaxListRows; --i)
            rows.push_back(LoadString(m_entries[size_t(i)]->GetLabel()));
    } else if (command == RedoCommand) {
        for (size_t i = size_t(m_cursor + 1); i < m_entries.size() && int(rows.size()) < MaxListRows; ++i)
            rows.push_back(LoadString(m_entries[i]->GetLabel()));
    }
}
