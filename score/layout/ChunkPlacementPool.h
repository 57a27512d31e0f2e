#pragma once

#include "score/layout/ChunkPlacement.h"
#include "score/layout/LayoutRecordPool.h"

// The score-wide pool of nudge-handle records. The score creates it and grows it to 1,000 records; staff
// lines take records while they build their handle lists and give them back when they clear the lists.
class CChunkPlacementPool : public CLayoutRecordPool<CChunkPlacementPool, CChunkPlacement> {};
