#pragma once

#include <cstdint>

#include "score/spanning/ForwardingLongChunk.h"

// The piece class of the curved spanning symbols (CArcChunkData); they stand for their whole symbol and add
// nothing of their own.
class CArcChunk : public CForwardingLongChunk {
public:
    using CForwardingLongChunk::CForwardingLongChunk;
};
