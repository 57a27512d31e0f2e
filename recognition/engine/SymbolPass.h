#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/IntervalList.h"
#include "recognition/engine/StaveAreaList.h"

class CImage;
struct PageImage;
struct TPixelRect;
struct TStave;

// What the symbol pass reports to whoever follows it (a test, a profiler): the named scoped timers of its
// steps and of the hub's stages as they start and end, every progress step and every cancel test, in order.
// A cancel test is reported before the progress line is asked, so a follower may cancel the line there.
class ISymbolPassTrace {
public:
    enum class EEvent { Begin, End, Step, CancelTest };
    virtual ~ISymbolPassTrace() = default;
    // name: the timer's name for Begin and End, "step" and "cancel" otherwise; elapsed is set for End.
    virtual void OnEvent(EEvent event, const char* name, std::chrono::nanoseconds elapsed) = 0;
    // The candidate list of the classifier pass as the dispatcher stage has handed it over. A test may add
    // boxes here, standing in for a dispatcher that finds them; nothing else changes it.
    virtual void OnLeftoverBoxes(std::vector<TBox>& /*boxes*/) {}
    // The picture of a segno and coda candidate (its rectangle on the page, right and bottom exclusive) just
    // before the jump-sign classifier reads it; the classifier training collects the candidates here.
    virtual void OnJumpSignPicture(const TPixelRect& /*rect*/, const CImage& /*picture*/) {}
};

// A named scoped timer of the symbol pass: reports its start and, when it goes out of scope, its end with
// the time it took. With no trace it only reads the clock.
class CSymbolPassTimer {
public:
    CSymbolPassTimer(ISymbolPassTrace* trace, const char* name);
    ~CSymbolPassTimer();
    CSymbolPassTimer(const CSymbolPassTimer&) = delete;
    CSymbolPassTimer& operator=(const CSymbolPassTimer&) = delete;

private:
    ISymbolPassTrace* m_trace;
    const char* m_name;
    std::chrono::steady_clock::time_point m_start;
};

// The working memory of one symbol pass, sized once when the pass starts and released at its end.
//
// The main block holds B + 3 columns of 7800 bytes (B: the largest barline count among the systems' first
// staves): column 0 for the stave starts, column k for barline k. Each column holds 100 signed 16-bit clef
// codes (one per stave), 100 key-signature words, 100 time-signature words and 100 stave-start records of
// 36 words (the clef's box and up to seven accidental boxes, four words each: left, top, right, bottom; the
// start parser's end x at word 34).
//
// The ten scratch buffers: interval lists 0 .. 3 (one per region and the merged result of a measure) and
// 6, 7 (the known symbols above and below the staves), projections 4 and 5 (each four 16-bit counts per
// pixel of the page's longer side), and per stave one list of unexplained ink (8) and one result list of
// the region above the stave (9, one more for the page).
struct TSymbolPassBuffers {
    static constexpr int kStaves = 100;
    static constexpr size_t kColumnBytes = 7800;
    static constexpr int kRecordWords = 36;
    static constexpr int kParserEndWord = 34;

    // (largestBarlineCount + 3) * 7800.
    static size_t MainBlockBytes(int largestBarlineCount);

    // Allocates the zero-filled main block; throws std::bad_alloc when it cannot be had or would pass the
    // byte limit.
    void AllocateMainBlock(int largestBarlineCount);
    // Allocates the scratch buffers with every list empty; throws std::bad_alloc when one cannot be had or
    // when they would take the pass past its byte limit (what was made is kept until Release).
    void AllocateScratch(int pageWidth, int pageHeight);
    // The bytes of the scratch buffers for a page of this size.
    static size_t ScratchBytes(int pageWidth, int pageHeight);
    void Release();
    bool IsReleased() const;

    // Word access to column k of the main block (clamped into the block, which must be allocated).
    int16_t& ClefCode(int column, int stave);
    int16_t& KeyWord(int column, int stave);
    int16_t& TimeWord(int column, int stave);
    int16_t* StartRecord(int column, int stave);
    int GetColumnCount() const { return int(mainBlock.size() / kColumnBytes); }

    std::vector<uint8_t> mainBlock;
    std::vector<TIntervalList> regionLists; // buffers 0 .. 3
    std::vector<TIntervalList> knownLists;  // buffers 6 and 7
    std::vector<int16_t> projections;       // buffers 4 and 5, one after the other
    std::vector<TIntervalList> inkLists;    // buffer 8: per stave
    std::vector<TIntervalList> aboveLists;  // buffer 9: per stave, and one more
    std::vector<TStaveAreaList> staveAreas; // per stave in loop order: boxes taken by clef changes
    // Per stave in loop order: the x where its first measure's content begins, after the clef, key and time
    // of the system's widest stave start (the stave's left end when none was read).
    std::vector<int32_t> contentStartX;
    std::pair<uint8_t, uint8_t> headSizeHint{0, 0};
    // The most the main block and the scratch buffers may take together.
    size_t byteLimit = SIZE_MAX;

private:
    int16_t* Word(int column, size_t offset);
};

// The head-size hint (a, b) of a stave, each kept to its low 8 bits. For a first section of n >= 3 lines with
// h the distance from its top line to its bottom line: a = ((h + 16) >> 5) + ((h + 2) >> 2) and
// b = ((h + 8) >> 4) + ((h + 2) >> 2); with fewer lines and spacing s: a = s + (s + 1) / 2, b = s + (s + 2)
// / 4.
std::pair<uint8_t, uint8_t> HeadSizeHint(const TStave& stave);

// The two-level grey image of a 1-bit page in the recognisers' normal form (set bits paper): one byte per
// pixel, rows top-down, ink 0 and paper 255. Empty for a page that is not 1-bit. Answers (width, height).
std::pair<int, int> MakeTwoLevelImage(const PageImage& page, std::vector<uint8_t>& out);
