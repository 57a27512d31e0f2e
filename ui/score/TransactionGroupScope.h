// One undo group of the editor's transaction held open for a scope.
#pragma once

#include <cstdint>

#include "score/undo/OperationTransaction.h"

// Opens a group on the transaction and closes it when the scope ends (nothing without a transaction).
class CGroupScope {
public:
    CGroupScope(COperationTransaction* transaction, uint32_t label) : m_transaction(transaction) {
        if (m_transaction != nullptr)
            m_transaction->Begin(label);
    }
    ~CGroupScope() {
        if (m_transaction != nullptr)
            m_transaction->End();
    }
    CGroupScope(const CGroupScope&) = delete;
    CGroupScope& operator=(const CGroupScope&) = delete;

private:
    COperationTransaction* m_transaction;
};
