// The rests net's opinion of a leftover candidate, and the page rules that settle the net's block-rest and
// quarter-rest classes.
#include <algorithm>
#include <cstdlib>

#include "recognition/engine/LocStave.h"
#include "recognition/engine/RleImage.h"
#include "recognition/notes/RestRecognizer.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Classes of the rests net.
constexpr int kNetQuarter = 114;
constexpr int kNetEighth = 115;
constexpr int kNetSixteenth = 116;
constexpr int kNetThirtySecond = 117;
constexpr int kNetWholeAfterDecision = 112;
constexpr int kNetHalfAfterDecision = 113;
constexpr int kNetBlock = 194;
constexpr int kNetQuarterAlt = 195;
constexpr int kNetQuarterTop = 197;    // a quarter rest cut below: keep its top
constexpr int kNetQuarterBottom = 198; // a quarter rest cut above: keep its bottom
constexpr int kNetEighthAlt1 = 199;
constexpr int kNetEighthAlt2 = 200;

constexpr int kMaxLinesExtended = 3; // lines: staves of at most this many lines reach their extension
constexpr int kWideningLo = 800;     // per mille of the mean slice: a slice this dark widens the box
constexpr int kWideningHi = 1200;    // per mille of the mean slice
constexpr int kSliceWidth = 3;       // pixels: width of a widening slice
constexpr int kMaxInkSlices = 1000;  // slices: cap of the whole-or-half line search
constexpr int kHalfRestReach = 2;    // spacings: a block this near the top line sits on it (half rest)

TStaveLines LinesOf(const TStave& stave, int x) {
    TStaveLines lines;
    lines.x = x;
    lines.lineCount = 5;
    InterpolateStaveLines(lines, stave);
    return lines;
}

// The band of the stave's lines, pushed out by the lines' extension on staves of few lines.
void StaveBand(const TStaveLines& lines, int& y0, int& yN) {
    const int n = std::clamp<int>(lines.lineCount, 1, TStaveLines::kMaxLines);
    y0 = lines.GetLineY(0);
    yN = lines.GetLineY(n - 1);
    if (n <= kMaxLinesExtended) {
        y0 -= lines.lastWord;
        yN += lines.lastWord;
    }
}

} // namespace

sagacor::SymbolData CRestRecognizer::ConfirmWithRestsNet(const TBox& candidate, const CLocStave& stave,
                                                         int& code) {
    code = kNoRestByNet;
    const TStave* staveRecord = stave.GetParams().GetStave();
    if (!m_hub.IsBoxInPage(candidate) || staveRecord == nullptr || staveRecord->spacing <= 0)
        return {};
    const int sp = staveRecord->spacing;
    const int thickness = staveRecord->lineBandLevel;
    TBox box = candidate;
    const int cx = (2 * box.x + box.width - 1) / 2;
    const TStaveLines lines = LinesOf(*staveRecord, cx);
    const int n = std::clamp<int>(lines.lineCount, 1, TStaveLines::kMaxLines);
    const int staveHeight = lines.GetLineY(n - 1) - lines.GetLineY(0) + 1;

    // Widening: a block cut short on its right takes the columns that are as dark as its own.
    if (box.height >= (2 * thickness + 3) / 6 && box.height <= (3 * thickness + 1) / 2 &&
        box.width >= kSliceWidth && box.width <= staveHeight) {
        int64_t sum = 0;
        const int slices = box.width - kSliceWidth + 1;
        for (int i = 0; i < slices; ++i)
            sum += CountBlack(TPixelRect{box.x + i, box.y, box.x + i + kSliceWidth, box.y + box.height});
        const int64_t mean = sum / slices;
        if (mean != 0) {
            const int maxSlices = (3 * thickness + 1) / 2;
            int lastRight = -1;
            for (int i = 0; i < maxSlices; ++i) {
                const TBox slice{box.x + box.width - 2 + i, box.y, kSliceWidth, box.height};
                if (!m_hub.IsBoxInPage(slice))
                    break;
                const int64_t perMille =
                    int64_t(CountBlack(
                        TPixelRect{slice.x, slice.y, slice.x + kSliceWidth, slice.y + slice.height})) *
                    1000 / mean;
                if (perMille < kWideningLo || perMille > kWideningHi)
                    break;
                lastRight = slice.x + kSliceWidth - 1;
            }
            if (lastRight >= box.x + box.width)
                box.width = lastRight - box.x + 1;
        }
    }
    if (box.width < (sp + 1) / 2)
        return {};
    if (staveHeight < box.width || box.height < (2 * sp + 3) / 6 || staveHeight < box.height)
        return {};
    int y0, yN;
    StaveBand(lines, y0, yN);
    const int e = (sp + 1) / 2;
    if (box.y + box.height - 1 < y0 - e || box.y > yN + e)
        return {};
    const int cy = (2 * box.y + box.height - 1) / 2;
    const TBox square{cx - staveHeight / 2, cy - staveHeight / 2, staveHeight, staveHeight};
    if (square.IsEmpty())
        return {};
    if (!m_hub.IsBoxInPage(square))
        return {};
    sagacor::Sagacor* classifier = m_hub.GetClassifier();
    if (classifier == nullptr) // the net is not loaded
        return {};
    return InterpretRestsNetClass(classifier->ClassifyRest(square), box, stave, code);
}

sagacor::SymbolData CRestRecognizer::InterpretRestsNetClass(sagacor::SymbolData record, const TBox& box,
                                                            const CLocStave& stave, int& code) {
    record.x = box.x;
    record.y = box.y;
    record.width = box.width;
    record.height = box.height;
    const TStave* staveRecord = stave.GetParams().GetStave();
    switch (record.classId) {
    case kNetEighth:
    case kNetEighthAlt1:
    case kNetEighthAlt2:
        code = kEighthRest;
        return record;
    case kNetSixteenth:
        code = kSixteenthRest;
        return record;
    case kNetThirtySecond:
        code = kThirtySecondRest;
        return record;
    case kNetBlock:
        if (staveRecord != nullptr && box.height > kMaxNetBlockHeightSpacings * staveRecord->spacing) {
            code = kNoRestByNet;
            return {};
        }
        code = DecideWholeOrHalf(box, stave);
        record.classId = code == kWholeRest ? kNetWholeAfterDecision : kNetHalfAfterDecision;
        return record;
    case kNetQuarterTop:
    case kNetQuarterBottom: {
        TBox stretched = box;
        if (staveRecord != nullptr && StretchQuarterBox(stretched, record.classId, staveRecord->spacing)) {
            record.x = stretched.x;
            record.y = stretched.y;
            record.width = stretched.width;
            record.height = stretched.height;
            record.classId = kNetQuarter;
        }
        code = kQuarterRest;
        return record;
    }
    case kNetQuarter:
    case kNetQuarterAlt:
        code = kQuarterRest;
        return record;
    default: // "none of the net's symbols" among them
        code = kNoRestByNet;
        return {};
    }
}

bool CRestRecognizer::StretchQuarterBox(TBox& box, int classId, int spacing) const {
    const int a = (9 * spacing + 2) / 4;
    if (box.height >= a)
        return false;
    TBox stretched = box;
    stretched.height = a;
    if (classId == kNetQuarterBottom)
        stretched.y = box.y + box.height - a;
    if (!m_hub.IsBoxInPage(stretched))
        return false;
    box = stretched;
    return true;
}

int CRestRecognizer::DecideWholeOrHalf(const TBox& box, const CLocStave& stave) {
    const TStave* staveRecord = stave.GetParams().GetStave();
    if (staveRecord == nullptr || staveRecord->spacing <= 0)
        return kWholeRest;
    const int sp = staveRecord->spacing;
    const int cx = (2 * box.x + box.width - 1) / 2;
    const int cy = (2 * box.y + box.height - 1) / 2;
    const TStaveLines lines = LinesOf(*staveRecord, cx);
    int y0, yN;
    StaveBand(lines, y0, yN);
    if (!(y0 < cy && cy < yN))
        return std::abs(box.y + box.height - 1 - y0) < kHalfRestReach * sp ? kHalfRest : kWholeRest;

    // The least ink of the box's columns between its centre and the line above (below) it.
    auto leastInk = [&](bool above) {
        if (lines.lineCount != 5)
            return -1;
        int i = 0;
        while (i < 4 && !(lines.GetPositionY(2 * i) < cy && cy < lines.GetPositionY(2 * i + 2)))
            ++i;
        if (i == 4)
            return -1;
        const int bandX = cx - 2 * sp + 1;
        const int first = above ? lines.GetPositionY(2 * i) - (sp + 2) / 4 : cy + 1;
        const int last = above ? cy : lines.GetPositionY(2 * i + 2) + (sp + 2) / 4;
        const TBox band{bandX, first, 4 * sp, last - first + 1};
        if (!m_hub.IsBoxInPage(band) || band.height > kMaxInkSlices)
            return -1;
        int lineRow = -1, darkest = -1;
        for (int r = first; r < last; ++r) { // two-row slices, one row apart
            const int count = CountBlack(TPixelRect{bandX, r, bandX + 4 * sp, r + 2});
            if (count > darkest) {
                darkest = count;
                lineRow = r;
            }
        }
        if (lineRow < 0)
            return -1;
        int least = -1;
        for (int r = std::min(cy, lineRow); r < std::max(cy, lineRow); ++r) {
            const int count = CountBlack(TPixelRect{box.x, r, box.x + box.width, r + 2});
            if (least < 0 || count < least)
                least = count;
        }
        return least;
    };
    const int gA = leastInk(true);
    const int gB = leastInk(false);
    if (gA == -1 && gB == -1)
        return kWholeRest;
    return gA < gB ? kHalfRest : kWholeRest;
}
