#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/LongChunkOperation.h"

class CLongChunkEnd;

// Removes the start or end marker of a spanning symbol from its measure and deletes it; the data object then
// rebuilds its pieces. It keeps the marker's path, its data object's path, its tag and its position, so that
// its inverse re-creates the marker with the same id where it stood among the chunks at its position.
class COpLongChunkEndDel : public CLongChunkOperation {
public:
    // From the live marker.
    explicit COpLongChunkEndDel(CLongChunkEnd* marker);
    // From stored values (the inverse of a creation).
    COpLongChunkEndDel(const Path& path, const Path& dataPath, uint32_t tag, int32_t position);

    // False when the marker is not found.
    bool Execute() override;
    // COpLongChunkEndCreate of the same marker.
    std::unique_ptr<COperation> CreateInverse() const override;

    uint32_t GetMarkerTag() const { return m_tag; }
    int32_t GetPosition() const { return m_position; }

private:
    Path m_dataPath;
    uint32_t m_tag;
    int32_t m_position;
    // Saved chunks at the position that stood before it (CMeasure::CountEarlierAtPosition); -1 when not
    // known.
    int m_earlier = -1;
};
