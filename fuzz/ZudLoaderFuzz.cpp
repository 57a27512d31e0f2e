// The whole-score loader over arbitrary bytes: header, score record and every record the tag factory reads.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDocument.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The memory stream copies the writer's bytes; the header is read from the bytes like a file's.
    CZudWriter bytes;
    for (size_t i = 0; i < size; ++i)
        bytes.WriteU8(data[i]);
    CFuzzDocument document;
    CZudReader reader(bytes, &document);
    CScore score;
    CScoreFile::LoadZud(score, &document, reader);
    return 0;
}
