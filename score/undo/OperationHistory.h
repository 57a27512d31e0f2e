#pragma once

#include <memory>
#include <string>
#include <vector>

class CDocumentContext;
class COperation;

// The committed groups of a document, oldest first, with a cursor for undo and redo: the cursor stands on
// the most recent group in effect, or before the first group.
class COperationHistory {
public:
    // Command ids of the undo and redo drop-down lists.
    static constexpr int UndoCommand = 57643;
    static constexpr int RedoCommand = 57644;
    // A drop-down list shows at most this many rows.
    static constexpr int MaxListRows = 1000;

    COperationHistory() = default;
    COperationHistory(const COperationHistory&) = delete;
    COperationHistory& operator=(const COperationHistory&) = delete;
    ~COperationHistory();

    // The document that owns the history; only its autosave count is fed from here.
    void SetOwner(CDocumentContext* owner) { m_owner = owner; }
    CDocumentContext* GetOwner() const { return m_owner; }

    // Records a committed group: the groups after the cursor are destroyed, the group is appended and the
    // cursor put on it. The document is the one whose score the group changed (the owner when null).
    void Add(std::unique_ptr<COperation> group, CDocumentContext* document = nullptr);
    // Undoes the group at the cursor and moves the cursor back; 1 when a step was taken, 0 when not.
    int Undo();
    // Moves the cursor forward and runs that group again; 1 when a step was taken, 0 when not.
    int Redo();
    // A step taken by Undo or Redo ends with the group's score settling the state derived from the edits
    // (CScore::SettleDerivedState).
    bool CanUndo() const;
    bool CanRedo() const;
    // The group at the cursor; null when the history is empty or the cursor stands before the first group.
    const COperation* GetCurrent() const;
    // Destroys every group after the cursor (all of them when the cursor stands before the first).
    void DiscardRedo();
    // Groups from the first through the cursor; groups after the cursor.
    int CountUndoable() const;
    int CountRedoable() const;
    // Replaces the rows of a drop-down list with the undo labels of the groups: UndoCommand walks from the
    // cursor towards the oldest group, RedoCommand from the group after the cursor towards the newest. At
    // most MaxListRows rows; any other command leaves the list empty.
    void FillList(std::vector<std::string>& rows, int command) const;

    int GetCount() const { return int(m_entries.size()); }

private:
    // Counts one edit towards the owning document's autosave, when that document holds a score.
    void AutosaveTick();

    // Settles the score of the entry's document, once its group has run.
    void SettleAfterStep(size_t entry);

    std::vector<std::unique_ptr<COperation>> m_entries;
    // Per entry, the document whose score its group changes; null for the owner.
    std::vector<CDocumentContext*> m_documents;
    // Index of the group at the cursor; -1 before the first.
    int m_cursor = -1;
    CDocumentContext* m_owner = nullptr;
};
