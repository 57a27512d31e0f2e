/*
 * Default target test by merge key alone; two MergeNone operations never match.
 */
#include "score/undo/AtomOperation.h"

bool CAtomOperation::IsSameTarget(const COperation& other) const {
    return GetMergeKey() != MergeNone && other.GetMergeKey() == GetMergeKey();
}
