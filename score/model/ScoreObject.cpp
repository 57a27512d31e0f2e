/*
 * Implements the per-thread destruction watch and the pending-reference table of score objects.
 * The two work apart: the watch is one thread-local pointer, while the table belongs to each
 * object.
 */
#include "score/model/ScoreObject.h"

#include <algorithm>

namespace {
// Not owned: the set has to outlive the watch, because every destructor on this thread erases
// through the pointer.
thread_local CScoreObject::WatchedObjects* t_watched = nullptr;
} // namespace

CScoreObject::~CScoreObject() {
    if (t_watched)
        t_watched->erase(this);
}

CScoreObject::WatchedObjects* CScoreObject::WatchDestruction(WatchedObjects* watched) {
    WatchedObjects* previous = t_watched;
    t_watched = watched;
    return previous;
}

bool CScoreObject::HasPendingReference(int row, int32_t id) const {
    if (row < 0 || size_t(row) >= m_pendingReferences.size())
        return false;
    const PendingRow& ids = m_pendingReferences[size_t(row)];
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void CScoreObject::ResolvePendingReferences(const ScoreObjectIdMap& idMap) {
    // Index loops: ResolveReference may add rows to the table (a class sizing it late), so iterators could
    // be invalidated.
    for (size_t row = 0; row < m_pendingReferences.size(); ++row) {
        for (size_t i = 0; i < m_pendingReferences[row].size(); ++i) {
            const int32_t id = m_pendingReferences[row][i];
            // Id 0 is looked up too, but is passed over silently when the map lacks it.
            if (CScoreObject* const* entry = idMap.Lookup(id))
                ResolveReference(*entry);
            else if (id != 0)
                ReferenceMissing(int(row), id);
        }
    }
}
