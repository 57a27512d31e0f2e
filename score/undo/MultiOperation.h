#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "score/undo/Operation.h"

// An ordered group of operations, undone and redone as a whole: the changes of one user action (opened by the
// transaction with an undo label) or the inverse of such a group (named by inversion). Groups never merge
// with anything.
class CMultiOperation : public COperation {
public:
    explicit CMultiOperation(std::string name) : COperation(std::move(name)) {}
    explicit CMultiOperation(uint32_t label) : COperation(label) {}

    // Adds a child without executing it. An operation with a merge key is first offered to the existing
    // children, newest first; the first that absorbs it keeps its place and the new operation is destroyed.
    // Otherwise it is appended. The group owns its children.
    void Add(std::unique_ptr<COperation> operation);

    // Runs every child, oldest first, each followed by its ResetTargets. A child that fails leaves its change
    // out and the others still run; the group always answers true.
    bool Execute() override;
    // The group that undoes this one: named "<name> - inverted", holding the inverses of the children from
    // the newest to the oldest (merging applies as they are added).
    std::unique_ptr<COperation> CreateInverse() const override;

    size_t GetChildCount() const { return m_children.size(); }
    COperation* GetChild(size_t i) const { return i < m_children.size() ? m_children[i].get() : nullptr; }

private:
    std::vector<std::unique_ptr<COperation>> m_children;
    // The children that may absorb a later operation, by merge key and merge target, oldest first: a group
    // of many changes finds a merge partner without walking all of them.
    std::map<std::pair<int32_t, uint64_t>, std::vector<size_t>> m_mergeCandidates;
};
