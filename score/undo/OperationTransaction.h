#pragma once

#include <cstdint>
#include <memory>

#include "score/model/DocumentContext.h"

class CMultiOperation;
class COperation;
class COperationHistory;
class CScore;

// Groups the operations of one user action. The edit code opens a group with an undo label, adds one
// operation per change (each is applied at once) and closes the group; closing the outermost level hands the
// group to the history. Built without a history (loaders, importers, recognition and other batch code), the
// same edit code applies every change and nothing is recorded. The transaction also hands out new persistent
// object ids.
class COperationTransaction {
public:
    // The document whose score and MIDI sequence the operations change, the history that receives closed
    // groups (null: nothing is recorded) and the object-id counter (null: the transaction keeps a private
    // counter starting at 0).
    COperationTransaction(CDocumentContext* document, COperationHistory* history, ObjectIdCounter* idCounter);
    COperationTransaction(const COperationTransaction&) = delete;
    COperationTransaction& operator=(const COperationTransaction&) = delete;
    // A group still open is discarded; its changes stay applied.
    ~COperationTransaction();

    // Opens one nesting level; the outermost level creates the group with the undo label (a string-table id,
    // 0 where nothing is ever shown) and drops the score's pending respace requests
    // (CScore::DropRespaceRequests). Inner levels only count.
    void Begin(uint32_t label);
    // Applies the operation and collects it in the open group; true when it was applied and kept. The
    // transaction owns the operation in every case: without an open group, or when it fails, the operation is
    // destroyed, false is returned and nothing is applied or recorded.
    bool Add(std::unique_ptr<COperation> operation);
    // Closes one nesting level. The outermost End first lets the score the operations changed settle the
    // state derived from them (CScore::SettleDerivedState with this transaction, so the respacing it records
    // joins the group), then commits a non-empty group to the history and marks the document modified; an
    // empty group, or any group without a history, leaves no trace. An End without an open level does
    // nothing.
    void End();
    // Undoes and discards the open group, then settles the score as End does; the depth becomes 0 whatever
    // it was, so the caller does not close the levels it had opened.
    void Rollback();
    // A new persistent object id: the counter's value after its increment. Safe to call from several threads
    // sharing the document's counter.
    int32_t NewObjectId();

    // The history, or null when the transaction records nothing. Edit code that finds none calls the plain
    // setters directly, with the same effect.
    COperationHistory* GetHistory() const { return m_history; }
    CDocumentContext* GetDocument() const { return m_document; }
    ObjectIdCounter* GetIdCounter() const { return m_idCounter; }
    // Nesting depth: 0 when no group is open.
    int32_t GetDepth() const { return m_depth; }
    // The group being collected, or null.
    const CMultiOperation* GetOpenGroup() const { return m_openGroup.get(); }

    // When set, every score operation added works on this score instead of the document's (a page score being
    // built by recognition, a score being finished).
    void SetOverrideScore(CScore* score) { m_overrideScore = score; }
    CScore* GetOverrideScore() const { return m_overrideScore; }

private:
    // The score the operations work on: the override score, else the document's; null for neither.
    CScore* GetTargetScore() const;

    int32_t m_depth = 0;
    CDocumentContext* m_document;
    CScore* m_overrideScore = nullptr;
    std::unique_ptr<CMultiOperation> m_openGroup;
    COperationHistory* m_history;
    ObjectIdCounter* m_idCounter;
    std::unique_ptr<ObjectIdCounter> m_ownCounter;
};

// Whether an edit goes into the transaction as an operation: a transaction that keeps an undo history records
// it; without a history (loaders, importers, recognition) or without a transaction the plain setter changes
// the model directly.
inline bool IsRecording(const COperationTransaction* transaction) {
    return transaction && transaction->GetHistory();
}
