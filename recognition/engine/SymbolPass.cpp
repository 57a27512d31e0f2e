/*
 * Provides the working memory of the symbol pass, a scoped timer that reports to a trace, and
 * helpers that prepare its input from the stave and the page bitmap. The main block is allocated
 * first and the scratch lists second, because the scratch check counts what the main block already
 * uses against the shared byte limit. The block is raw bytes split into equal columns, and the
 * word accessors turn a column and a stave into an offset within it. Release gives the memory
 * back.
 */
#include "recognition/engine/SymbolPass.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "image/PageImage.h"
#include "recognition/engine/Stave.h"

CSymbolPassTimer::CSymbolPassTimer(ISymbolPassTrace* trace, const char* name)
    : m_trace(trace), m_name(name), m_start(std::chrono::steady_clock::now()) {
    // The clock has started by now, so time spent in the Begin handler counts towards the elapsed
    // time reported at the end.
    if (m_trace != nullptr)
        m_trace->OnEvent(ISymbolPassTrace::EEvent::Begin, m_name, {});
}

// Reporting from the destructor means that End is sent however the scope is left, by an early
// return or an exception too.
CSymbolPassTimer::~CSymbolPassTimer() {
    if (m_trace != nullptr)
        m_trace->OnEvent(ISymbolPassTrace::EEvent::End, m_name, std::chrono::steady_clock::now() - m_start);
}

size_t TSymbolPassBuffers::MainBlockBytes(int largestBarlineCount) {
    // Three columns are added to the barline count: 5 barlines give 8 columns, and a negative
    // count still gives 3.
    return size_t(std::max(0, largestBarlineCount) + 3) * kColumnBytes;
}

void TSymbolPassBuffers::AllocateMainBlock(int largestBarlineCount) {
    const size_t bytes = MainBlockBytes(largestBarlineCount);
    // Checked before the assignment, so a refused request leaves the existing block as it was.
    if (bytes > byteLimit)
        throw std::bad_alloc();
    mainBlock.assign(bytes, 0);
}

size_t TSymbolPassBuffers::ScratchBytes(int pageWidth, int pageHeight) {
    const size_t side = size_t(std::max({pageWidth, pageHeight, 1}));
    // These terms must match the assignments in AllocateScratch: 4 region lists, 2 known lists,
    // one ink list per stave, and one above list per stave plus one more. A list added there but
    // not here would escape the limit.
    const size_t lists = 4 + 2 + size_t(kStaves) + size_t(kStaves) + 1;
    return lists * sizeof(TIntervalList) + 2 * 4 * side * sizeof(int16_t) +
           size_t(kStaves) * sizeof(TStaveAreaList);
}

void TSymbolPassBuffers::AllocateScratch(int pageWidth, int pageHeight) {
    // The inner minimum keeps the unsigned subtraction from wrapping when the main block is larger
    // than the limit. With a limit of 100 and a block of 30, up to 70 bytes of scratch are
    // allowed.
    if (ScratchBytes(pageWidth, pageHeight) > byteLimit - std::min(byteLimit, mainBlock.size()))
        throw std::bad_alloc();
    const size_t side = size_t(std::max({pageWidth, pageHeight, 1}));
    regionLists.assign(4, TIntervalList{});
    projections.assign(2 * 4 * side, 0);
    knownLists.assign(2, TIntervalList{});
    inkLists.assign(size_t(kStaves), TIntervalList{});
    aboveLists.assign(size_t(kStaves) + 1, TIntervalList{});
    staveAreas.assign(size_t(kStaves), TStaveAreaList{});
}

void TSymbolPassBuffers::Release() {
    // Swapping with an empty temporary frees the storage, whereas clear() would keep the capacity.
    std::vector<uint8_t>().swap(mainBlock);
    std::vector<TIntervalList>().swap(regionLists);
    std::vector<TIntervalList>().swap(knownLists);
    std::vector<int16_t>().swap(projections);
    std::vector<TIntervalList>().swap(inkLists);
    std::vector<TIntervalList>().swap(aboveLists);
    std::vector<TStaveAreaList>().swap(staveAreas);
    contentStartX.clear();
    headSizeHint = {0, 0};
}

bool TSymbolPassBuffers::IsReleased() const {
    return mainBlock.empty() && regionLists.empty() && knownLists.empty() && projections.empty() &&
           inkLists.empty() && aboveLists.empty() && staveAreas.empty();
}

int16_t* TSymbolPassBuffers::Word(int column, size_t offset) {
    // The offset is in bytes from the start of the column. Columns outside the block are clamped
    // to the nearest one, but the block must have been allocated, as an empty one has no word to
    // point to.
    const size_t at =
        size_t(std::clamp(column, 0, std::max(0, GetColumnCount() - 1))) * kColumnBytes + offset;
    return reinterpret_cast<int16_t*>(mainBlock.data() + at);
}

int16_t& TSymbolPassBuffers::ClefCode(int column, int stave) {
    return *Word(column, 2 * size_t(std::clamp(stave, 0, kStaves - 1)));
}

int16_t& TSymbolPassBuffers::KeyWord(int column, int stave) {
    // Within a column the clef words start at byte 0, key words at 200, time words at 400 and
    // start records at 600. Stave 3 therefore has its clef at 6, its key at 206 and its time at
    // 406.
    return *Word(column, 200 + 2 * size_t(std::clamp(stave, 0, kStaves - 1)));
}

int16_t& TSymbolPassBuffers::TimeWord(int column, int stave) {
    return *Word(column, 400 + 2 * size_t(std::clamp(stave, 0, kStaves - 1)));
}

int16_t* TSymbolPassBuffers::StartRecord(int column, int stave) {
    return Word(column, 600 + 2 * kRecordWords * size_t(std::clamp(stave, 0, kStaves - 1)));
}

std::pair<uint8_t, uint8_t> HeadSizeHint(const TStave& stave) {
    const TStaveLines& lines = stave.FirstSection();
    const int n = lines.lineCount;
    int a = 0;
    int b = 0;
    if (n >= 3) {
        // h spans the first to the last line. For five lines with h = 80, a is 3 + 20 = 23 and b
        // is 5 + 20 = 25, the shifts being divisions with rounding.
        const int h = lines.GetLineY(n - 1) - lines.GetLineY(0);
        a = ((h + 16) >> 5) + ((h + 2) >> 2);
        b = ((h + 8) >> 4) + ((h + 2) >> 2);
    } else {
        const int s = stave.spacing;
        a = s + (s + 1) / 2;
        b = s + (s + 2) / 4;
    }
    return {uint8_t(a & 0xff), uint8_t(b & 0xff)};
}

std::pair<int, int> MakeTwoLevelImage(const PageImage& page, std::vector<uint8_t>& out) {
    // Cleared before the checks, so each (0, 0) result comes with an empty buffer.
    out.clear();
    if (page.header == nullptr || page.topRow == nullptr || GetImageBitCount(&page) != 1)
        return {0, 0};
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(&page, &width, &height);
    if (width <= 0 || height <= 0)
        return {0, 0};
    // Each byte of the bitmap becomes eight pixels at once, from a table of the 256 patterns. A row is made
    // in a small buffer and appended, so the page's memory is written once.
    static const std::array<std::array<uint8_t, 8>, 256> kPatterns = [] {
        std::array<std::array<uint8_t, 8>, 256> patterns{};
        // The highest bit is the leftmost pixel and a set bit becomes 255: byte 0xA0 gives 255, 0,
        // 255 and then five zeros.
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                patterns[size_t(byte)][size_t(bit)] = (byte & (0x80 >> bit)) != 0 ? 255 : 0;
        return patterns;
    }();
    // Rows are expanded in whole bytes and then cut: width 10 takes 2 bytes and 16 pixels, of
    // which the first 10 are appended.
    const size_t rowBytes = (size_t(width) + 7) / 8;
    std::vector<uint8_t> pixels(rowBytes * 8);
    out.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // The stride is subtracted, so with a positive bytesPerRow lower rows lie at lower
        // addresses: at 4 bytes per row, row 3 starts 12 bytes before topRow.
        const uint8_t* row = page.topRow - ptrdiff_t(y) * page.bytesPerRow;
        for (size_t i = 0; i < rowBytes; ++i)
            std::memcpy(pixels.data() + 8 * i, kPatterns[row[i]].data(), 8);
        out.insert(out.end(), pixels.begin(), pixels.begin() + width);
    }
    return {width, height};
}
