#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "score/undo/Operation.h"

// An operation that changes one value (TValue: a number, a flag or a record compared with ==) of an object
// found by path from an old to a new value; with Indexed, the value is one of a numbered set (a parameter
// index). TBase is the path-keeping operation class the concrete operation derives from, TDerived the
// concrete operation itself: its stored-values constructor, (path, [index,] oldValue, newValue), builds the
// inverse.
//
// Successive changes merge when the operation carries a merge key: a later change of the same class, the same
// target and the same index that starts where this one ends folds in, and this one takes its new value.
// Operations without a merge key never merge.
template <class TBase, class TDerived, class TValue = int32_t, bool Indexed = false>
class CValueChangeOperation : public TBase {
public:
    // The same change with the values exchanged, on the same score.
    std::unique_ptr<COperation> CreateInverse() const override {
        std::unique_ptr<TDerived> inverse;
        if constexpr (Indexed)
            inverse = std::make_unique<TDerived>(this->GetPath(), m_index, m_newValue, m_oldValue);
        else
            inverse = std::make_unique<TDerived>(this->GetPath(), m_newValue, m_oldValue);
        inverse->SetScore(this->GetScore());
        return inverse;
    }

    bool CanAbsorb(const COperation& later) const override {
        const auto* change = dynamic_cast<const TDerived*>(&later);
        return change && this->IsSameTarget(later) && change->m_index == m_index &&
               change->m_oldValue == m_newValue;
    }

    bool Absorb(std::unique_ptr<COperation>& later) override {
        if (this->GetMergeKey() == COperation::MergeNone)
            return false;
        const auto* change = dynamic_cast<const TDerived*>(later.get());
        if (!change)
            return false;
        m_newValue = change->m_newValue;
        later.reset();
        return true;
    }

    int32_t GetIndex() const requires Indexed { return m_index; }
    const TValue& GetOldValue() const { return m_oldValue; }
    const TValue& GetNewValue() const { return m_newValue; }

protected:
    CValueChangeOperation(TValue oldValue, TValue newValue) requires(!Indexed)
        : m_oldValue(std::move(oldValue)), m_newValue(std::move(newValue)) {}
    CValueChangeOperation(int32_t index, TValue oldValue, TValue newValue) requires Indexed
        : m_index(index),
          m_oldValue(std::move(oldValue)),
          m_newValue(std::move(newValue)) {}

private:
    int32_t m_index = 0;
    TValue m_oldValue;
    TValue m_newValue;
};
