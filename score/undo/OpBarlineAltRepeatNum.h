#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/BarlineOperation.h"

class CBarlineChunk;

// Changes the mask of the alternative endings that start at a barline (bit k: played on pass k + 1); the
// part's measures are then renumbered.
class COpBarlineAltRepeatNum : public CBarlineOperation {
public:
    COpBarlineAltRepeatNum(CBarlineChunk* barline, int32_t mask);
    COpBarlineAltRepeatNum(const Path& path, int32_t oldMask, int32_t newMask);

    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int32_t m_oldMask;
    int32_t m_newMask;
};
