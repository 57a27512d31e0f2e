#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/LongChunkOperation.h"

class CLongChunkData;
class CMeasure;

// Creates the start or end marker of a spanning symbol in a measure at a position fraction and attaches it to
// the symbol's data object, which then rebuilds its pieces. The own path names the measure and carries the
// marker's id in the chunk entry without resolving it; a second path names the data object.
class COpLongChunkEndCreate : public CLongChunkOperation {
public:
    // From the live data object and measure.
    COpLongChunkEndCreate(CLongChunkData* data, CMeasure* measure, uint32_t tag, int32_t id,
                          int32_t position);
    // From stored values (the inverse of a deletion); earlier is the number of saved chunks at the position
    // the marker goes behind (-1: behind all of them).
    COpLongChunkEndCreate(const Path& path, const Path& dataPath, uint32_t tag, int32_t position,
                          int earlier = -1);

    // CreateLongChunkEnd, then the data object's RebuildPieces; false when the measure or the data object is
    // not found, the measure already holds a chunk of the id, or the tag is not one of the symbol's markers.
    bool Execute() override;
    // COpLongChunkEndDel of the same marker.
    std::unique_ptr<COperation> CreateInverse() const override;

    uint32_t GetMarkerTag() const { return m_tag; }
    int32_t GetPosition() const { return m_position; }
    const Path& GetDataPath() const { return m_dataPath; }

private:
    Path m_dataPath;
    uint32_t m_tag;
    int32_t m_position;
    int m_earlier = -1;
};

// Creates a marker of the tag with that id, sets its position fraction, attaches it to the measure (which
// owns it from then on) and to the data object. False, with nothing created, for a null data object or
// measure, or a tag that is not the data object's start or end tag. With earlier at 0 or above the marker
// then stands behind that many of the saved chunks at its position (CMeasure::PlaceAtPosition).
bool CreateLongChunkEnd(CLongChunkData* data, CMeasure* measure, uint32_t tag, int32_t id, int32_t position,
                        int earlier = -1);
