#pragma once

#include <cstdint>

#include "exchange/niff/export/Zud_FIN.h"

class finchunkbase;
class finscore;

// Small pieces the NIFF symbol writers share (Zud_FINSymbols.cpp, Zud_FINMultiNode.cpp): the values of
// tags that many chunks carry, and the arithmetic of positions. Each tag helper answers false when the tag
// cannot be made; every 16-bit field takes the low 16 bits of its value.
namespace niff_writing {

inline int16_t Low16(int64_t value) {
    return int16_t(uint16_t(uint64_t(value)));
}

// (a + b) / 2, truncated toward zero, without overflow.
inline int32_t Middle(int32_t a, int32_t b) {
    return int32_t((int64_t(a) + b) / 2);
}

// A double truncated toward zero, kept inside the 32-bit range.
int32_t TruncateToInt(double value);

// The undotted value of a note-value code in whole notes: 1 / 2^(code - 2) (a breve is 2/1).
CZud_FIN::CRatio BaseValue(int code);

// The staff step of a rest or breath mark whose reference y (NIFF units below the top line) lies on a
// staff of that height: (step / 2 + height - y) / step, truncated, with step an eighth of the height.
int8_t RestStaffStep(int32_t staffHeight, int32_t y);

bool AddAbsPlace(finscore& score, finchunkbase* chunk, int32_t horizontal, int32_t vertical);
bool AddHeight(finscore& score, finchunkbase* chunk, int32_t height);
bool AddWidth(finscore& score, finchunkbase* chunk, int32_t width);
bool AddLogPlace(finscore& score, finchunkbase* chunk, uint8_t horizontal, uint8_t vertical);
// Invisible only when hidden.
bool AddInvisible(finscore& score, finchunkbase* chunk, bool hidden);
bool AddAnchor(finscore& score, finchunkbase* chunk, uint32_t fourcc);
bool AddId(finscore& score, finchunkbase* chunk, int32_t id);
// No ID tag for an id with bit 0x8000 set (-1: the symbol has none).
bool AddIdUnlessNegative(finscore& score, finchunkbase* chunk, int32_t id);
bool AddNumNodes(finscore& score, finchunkbase* chunk, int32_t count);

// A 'tmpo' (the long form with long offsets) with its fields set.
finchunkbase* NewTempoChunk(finscore& score, bool longOffsets, int32_t text, int16_t unitNum, int16_t unitDen,
                            int16_t beatsPerMinute);
// A 'lyrc' (the long form with long offsets) with its fields set.
finchunkbase* NewLyricChunk(finscore& score, bool longOffsets, int32_t text, uint8_t verse);

} // namespace niff_writing
