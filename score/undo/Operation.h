#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Root of every edit operation. An operation applies one change (or, as a group, a list of them), builds the
// operation that undoes it, and, for changes that come in long runs such as mouse drags, can fold a following
// operation of the same kind into itself.
class COperation {
public:
    // Merge keys of the operations that fold drags into one change; 0 never merges.
    enum MergeKey : int32_t {
        MergeNone = 0,
        MergeChunkMove = 1,     // horizontal position of a measure chunk
        MergeSystemResize = 2,  // width of a system
        MergeStemHeight = 4,    // stem length
        MergeVerticalPos = 5,   // vertical position of a rest or positioned symbol
        MergePointPos = 6,      // arc point, beam end, jump symbol position
        MergeLongChunkProp = 7, // property of a spanning symbol
        MergeNoteParam = 8      // note parameter
    };

    // Without name or label.
    COperation() = default;
    // A group built by inversion carries a name.
    explicit COperation(std::string name) : m_name(std::move(name)) {}
    // A group opened by the transaction carries the string-table id of its undo label.
    explicit COperation(uint32_t label) : m_label(label) {}
    COperation(const COperation&) = delete;
    COperation& operator=(const COperation&) = delete;
    virtual ~COperation() = default;

    // A new operation that undoes this one; null when none can be built.
    virtual std::unique_ptr<COperation> CreateInverse() const = 0;
    // Applies the change; true on success.
    virtual bool Execute() = 0;
    // True when the given later operation can be folded into this one.
    virtual bool CanAbsorb(const COperation& /*later*/) const { return false; }
    // Folds the later operation into this one and destroys it (later becomes null); true. Operations that
    // never merge answer false and leave it alone.
    virtual bool Absorb(std::unique_ptr<COperation>& /*later*/) { return false; }
    // A summary of the operation's target for merging: two operations whose values differ never absorb one
    // another, so a group looks for a merge only among operations of the same merge key and value. The
    // default (0) puts every operation of a merge key together.
    virtual uint64_t GetMergeTarget() const { return 0; }
    // Forgets what the operation has cached about its targets, so that its next run finds them again by id.
    virtual void ResetTargets() {}

    const std::string& GetName() const { return m_name; }
    uint32_t GetLabel() const { return m_label; }
    int32_t GetMergeKey() const { return m_mergeKey; }

protected:
    void SetMergeKey(int32_t key) { m_mergeKey = key; }

private:
    std::string m_name;
    uint32_t m_label = 0;
    int32_t m_mergeKey = MergeNone;
};
