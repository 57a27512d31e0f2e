#pragma once

#include "score/layout/ChunkHitRect.h"
#include "score/layout/LayoutRecordPool.h"

// The score-wide pool of hit records. The score creates it and grows it to 1,000 records; staff lines take
// records while they build their item lists and give them back when they clear them.
class CChunkHitRectPool : public CLayoutRecordPool<CChunkHitRectPool, CChunkHitRect> {};
