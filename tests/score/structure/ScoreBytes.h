#pragma once

// A whole score saved to ZUD bytes in memory, and such bytes loaded into a test document's score.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/ScoreFile.h"
#include "tests/score/structure/GridTestDocument.h"

inline std::vector<uint8_t> SaveScoreBytes(CScore& score) {
    CZudWriter writer;
    EXPECT_TRUE(CScoreFile::SaveZud(score, writer, false));
    return WrittenBytes(writer);
}

// Loads the bytes into the document's score; whether the load succeeded.
inline bool LoadScoreBytes(const std::vector<uint8_t>& bytes, CGridTestDocument& document) {
    CZudWriter writer;
    for (uint8_t byte : bytes)
        writer.WriteU8(byte);
    CZudReader reader(writer, &document);
    return CScoreFile::LoadZud(*document.score, &document, reader).ok;
}
