/*
 * Creates tags and chunks through finscore and fills in their fields, narrowing wide values on the
 * way. A tag is already attached to its chunk when finscore returns it, so the helpers only set
 * values through the pointer and report a null as false. The two chunk builders choose between a
 * short and a long form and return null on failure, leaving callers one base type to handle.
 */
#include "exchange/niff/export/Zud_FINWriting.h"

#include <algorithm>
#include <cmath>

#include "exchange/niff/format/FinScore.h"

namespace niff_writing {

int32_t TruncateToInt(double value) {
    if (!std::isfinite(value))
        return 0;
    // Clamping comes before the cast because converting an out-of-range double to int32_t is
    // undefined; 1e12 becomes INT32_MAX.
    return int32_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

CZud_FIN::CRatio BaseValue(int code) {
    // Keeps the shifts in range: code 0 counts as 1 and gives 2/1, code 12 counts as 9 and gives
    // 1/128.
    code = std::clamp(code, 1, 9);
    return code <= 2 ? CZud_FIN::CRatio(uint64_t(1) << (2 - code), 1)
                     : CZud_FIN::CRatio(1, uint64_t(1) << (code - 2));
}

int8_t RestStaffStep(int32_t staffHeight, int32_t y) {
    const double height = staffHeight;
    const double step = height * 0.125;
    // A staff without height has no steps to count.
    if (!(step > 0))
        return 0;
    // Steps count up from the bottom line, and the added half step rounds to the nearest one. With
    // height 80 the step is 10: y = 40 gives 45/10, so 4, and y = 0 gives 85/10, so 8.
    return int8_t(uint8_t(uint32_t(TruncateToInt((step / 2 + height - y) / step))));
}

bool AddAbsPlace(finscore& score, finchunkbase* chunk, int32_t horizontal, int32_t vertical) {
    tag_AbsPlace* place = score.NewTag_AbsPlace(chunk);
    if (!place)
        return false;
    // Low16 wraps instead of clamping: 70000 is stored as 4464 and 40000 as -25536.
    place->SetPlace(Low16(horizontal), Low16(vertical));
    return true;
}

bool AddHeight(finscore& score, finchunkbase* chunk, int32_t height) {
    tag_Height* tag = score.NewTag_Height(chunk);
    if (!tag)
        return false;
    tag->SetHeight(Low16(height));
    return true;
}

bool AddWidth(finscore& score, finchunkbase* chunk, int32_t width) {
    tag_Width* tag = score.NewTag_Width(chunk);
    if (!tag)
        return false;
    tag->SetWidth(Low16(width));
    return true;
}

bool AddLogPlace(finscore& score, finchunkbase* chunk, uint8_t horizontal, uint8_t vertical) {
    tag_LogPlace* place = score.NewTag_LogPlace(chunk);
    if (!place)
        return false;
    place->SetPlace(horizontal, vertical, 0);
    return true;
}

bool AddInvisible(finscore& score, finchunkbase* chunk, bool hidden) {
    // A visible symbol needs no tag and counts as success, so false means only that the tag could
    // not be made.
    return !hidden || score.NewTag_Invisible(chunk) != nullptr;
}

bool AddAnchor(finscore& score, finchunkbase* chunk, uint32_t fourcc) {
    tag_AnchorOvr* anchor = score.NewTag_AnchorOvr(chunk);
    if (!anchor)
        return false;
    anchor->SetAnchor(fourcc);
    return true;
}

bool AddId(finscore& score, finchunkbase* chunk, int32_t id) {
    tag_ID* tag = score.NewTag_ID(chunk);
    if (!tag)
        return false;
    tag->SetID(Low16(id));
    return true;
}

bool AddIdUnlessNegative(finscore& score, finchunkbase* chunk, int32_t id) {
    // Tests the bit that would make the stored 16-bit value negative, so 32768 gets no tag either,
    // and skipping it still answers true.
    return (uint32_t(id) & 0x8000u) != 0 || AddId(score, chunk, id);
}

bool AddNumNodes(finscore& score, finchunkbase* chunk, int32_t count) {
    tag_NumNodes* tag = score.NewTag_NumNodes(chunk);
    if (!tag)
        return false;
    tag->SetCount(Low16(count));
    return true;
}

finchunkbase* NewTempoChunk(finscore& score, bool longOffsets, int32_t text, int16_t unitNum, int16_t unitDen,
                            int16_t beatsPerMinute) {
    // The long form takes the text offset in full 32 bits; the short form below keeps only its low
    // 16.
    if (longOffsets) {
        chk_lTempo* tempo = score.NewlTempo();
        if (tempo) {
            tempo->SetText(text);
            tempo->SetBeatUnit(unitNum, unitDen);
            tempo->SetBeatsPerMinute(beatsPerMinute);
        }
        return tempo;
    }
    chk_Tempo* tempo = score.NewTempo();
    if (tempo) {
        tempo->SetText(Low16(text));
        tempo->SetBeatUnit(unitNum, unitDen);
        tempo->SetBeatsPerMinute(beatsPerMinute);
    }
    return tempo;
}

finchunkbase* NewLyricChunk(finscore& score, bool longOffsets, int32_t text, uint8_t verse) {
    if (longOffsets) {
        chk_lLyric* lyric = score.NewlLyric();
        if (lyric) {
            lyric->SetText(text);
            lyric->SetVerse(verse);
        }
        return lyric;
    }
    chk_Lyric* lyric = score.NewLyric();
    // A failed allocation skips the setters and the null goes back to the caller.
    if (lyric) {
        lyric->SetText(Low16(text));
        lyric->SetVerse(verse);
    }
    return lyric;
}

} // namespace niff_writing
