#pragma once

#include <cstdint>

#include "score/layout/LayoutRecordPool.h"

class CChunk;
class COverlayMarkPool;
class CStaffLine;

// One mark of the velocity or the tempo overlay of a staff line: a rectangle (x in layout units from the
// staff line's left edge, y as fine position codes), the staff line and the chunk it shows, and a value.
// Marks live in the score's two overlay pools and are addressed by index, as the hit records are.
struct COverlayMark {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    CStaffLine* staffLine = nullptr;
    CChunk* chunk = nullptr;
    COverlayMarkPool* pool = nullptr;
    int32_t index = -1;
    int32_t value = 0;
    int32_t extra[2] = {0, 0};

    void Init(COverlayMarkPool* owner, int32_t ownIndex) {
        *this = COverlayMark{};
        pool = owner;
        index = ownIndex;
    }
    void ClearPool() { pool = nullptr; }
    void Set(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t markValue, CChunk* markChunk) {
        left = x1;
        top = y1;
        right = x2;
        bottom = y2;
        value = markValue;
        chunk = markChunk;
    }
};

// The score-wide pool of overlay marks; the score keeps one for velocity marks and one for tempo marks.
class COverlayMarkPool : public CLayoutRecordPool<COverlayMarkPool, COverlayMark> {};
