#pragma once

// Layout pools for a test body whose chunks live in the fixture's score. A chunk that takes layout records
// keeps the address of their pool and lets go of them when it goes; a pool that is a local of the test goes
// before the fixture's score, so it first makes its chunks forget every record it still holds. A pool that
// outlives its chunks is a plain one: these would reach for chunks that are gone.

#include <cstdint>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"

class CTestHitRectPool : public CChunkHitRectPool {
public:
    ~CTestHitRectPool() {
        for (int32_t index = 0; index < GetCapacity(); ++index) {
            if (IsTaken(index))
                GetRecord(index)->Release();
        }
    }
};

class CTestPlacementPool : public CChunkPlacementPool {
public:
    ~CTestPlacementPool() {
        for (int32_t index = 0; index < GetCapacity(); ++index) {
            if (IsTaken(index))
                GetRecord(index)->Unlink();
        }
    }
};
