#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/BarlineOperation.h"

class CBarlineChunk;

// Changes one parameter of a barline (0 type, 1 hidden flag, 2 page-layout mark, 3 repeat count).
class COpBarlineParam : public CBarlineOperation {
public:
    COpBarlineParam(CBarlineChunk* barline, int32_t index, int32_t value);
    COpBarlineParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue);

    // SetBarlineParam with the new value; false when the barline is not found.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int32_t m_index;
    int32_t m_oldValue;
    int32_t m_newValue;
};

// CBarlineChunk::SetParam. False without a barline.
bool SetBarlineParam(CBarlineChunk* barline, int32_t index, int32_t value);
