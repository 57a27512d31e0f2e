#pragma once

#include <cstdint>

#include "score/spanning/LongChunk.h"

// The piece class of the curved spanning symbols (CArcChunkData); it adds nothing of its own.
class CArcChunk : public CLongChunk {
public:
    using CLongChunk::CLongChunk;
};
