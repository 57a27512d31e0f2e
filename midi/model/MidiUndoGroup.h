#pragma once

#include <cstdint>

#include "score/undo/OperationTransaction.h"

// One labelled undo group of a MIDI model edit, opened on construction and closed on destruction (nothing
// without a transaction). An edit that fails at a later step calls Fail: a group that is the outermost one is
// rolled back, so no half-done edit is left behind; a nested group just closes and leaves the decision to the
// edit that opened the outer one.
class CMidiUndoGroup {
public:
    CMidiUndoGroup(COperationTransaction* transaction, uint32_t label) : m_transaction(transaction) {
        if (m_transaction) {
            m_transaction->Begin(label);
            m_outermost = m_transaction->GetDepth() == 1;
        }
    }
    CMidiUndoGroup(const CMidiUndoGroup&) = delete;
    CMidiUndoGroup& operator=(const CMidiUndoGroup&) = delete;
    ~CMidiUndoGroup() {
        if (m_transaction && !m_closed)
            m_transaction->End();
    }

    void Fail() {
        if (!m_transaction || m_closed)
            return;
        m_closed = true;
        if (m_outermost)
            m_transaction->Rollback();
        else
            m_transaction->End();
    }

private:
    COperationTransaction* m_transaction;
    bool m_outermost = false;
    bool m_closed = false;
};
