// The dynamics recognisers: their reference values, the filing of their marks, each mark's Classify (size
// gates, feature distance, letter tests) and the projection tests of f and ff. The letter tests themselves
// live in DynamicLetterTests.cpp.
#include "recognition/symbols/DynamicSymbol.h"

#include <algorithm>
#include <cstddef>

#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/StaveTable.h"

namespace {

// Palette tool ids of the marks and the page result's dynamics kinds that go with them.
struct TToolKind {
    int32_t toolId;
    int kind;
};
constexpr TToolKind kToolKinds[] = {
    {16508, 3},  // ppp
    {16509, 4},  // pp
    {16510, 5},  // p
    {16511, 6},  // mp
    {16512, 7},  // mf
    {16513, 8},  // f
    {16514, 9},  // ff
    {16515, 10}, // fff
    {16554, 13}, // pppp
    {16555, 14}, // ffff
    {16558, 15}, // fp
};

// Size gates, in line spacings of the stave (w, h: the box's width and height).
// pp: w >= 2.4, h >= 1.4.
constexpr double kPpMinWidth = 2.4;
constexpr double kPpMinHeight = 1.4;
// p: 1 <= w < 2.8, h >= 1.4.
constexpr double kPMinWidth = 1.0;
constexpr double kPWidthBound = 2.8;
constexpr double kPMinHeight = 1.4;
// mp: 2.6 <= w <= 3.8, h >= 1.5.
constexpr double kMpMinWidth = 2.6;
constexpr double kMpMaxWidth = 3.8;
constexpr double kMpMinHeight = 1.5;
// fp, mf and sf: w and h at least 2.
constexpr double kTwoLetterMinSize = 2.0;
// f: w >= 1, 2 <= h <= 4, and the box narrower than 1.5 h (a ratio, no unit).
constexpr double kFMinWidth = 1.0;
constexpr double kFMinHeight = 2.0;
constexpr double kFMaxHeight = 4.0;
constexpr double kFWidthPerHeight = 1.5;
// ff: w >= 2, h >= 2.1, and the box at most 1.5 h wide (a ratio, no unit).
constexpr double kFfMinWidth = 2.0;
constexpr double kFfMinHeight = 2.1;
constexpr double kFfWidthPerHeight = 1.5;
// sfz: w and h at least 2.8.
constexpr double kSfzMinSize = 2.8;

// f's projections: the widest row holds at least 0.5 spacings of black; rows under 0.2 spacings of black are
// thin, and more than one spacing of thin rows is no f.
constexpr double kFMinWidestRow = 0.5;
constexpr double kFThinRow = 0.2;
constexpr double kFMaxThinRows = 1.0;
// ff's projections: no column is black to within 2 pixels of the box's height (no full stem without its
// hook), and black covers at least a fifth of the box (a share, no unit).
constexpr int kFfColumnMarginPixels = 2;
constexpr double kFfMinFill = 0.2;
// ff is compared with two reference sets (two engravings of the pair), the nearer one counting.
constexpr CSymbol::TReferences kFfReferencesA = {265, 156, 11, 12, 0, 4};
constexpr CSymbol::TReferences kFfReferencesB = {250, 164, 11, 10, 0, 0};

} // namespace

// ---- Filing and page reads
// ------------------------------------------------------------------------------------------

void CDynamicSymbol::ApplyAll(CRecogPageResult& pageResult, int cursor) {
    SortItems();
    const int kind = KindOfToolId(m_toolId);
    if (kind < 0)
        return; // sf and sfz are note marks, not dynamics: recognised so they are erased, never filed
    bool onStave = false;
    for (int i = 0; i < GetCount(); ++i) {
        const TLocMgrData& item = ItemAt(i);
        if (i == 0 || item.stave != ItemAt(i - 1).stave)
            onStave = pageResult.SelectStaveByNumber(cursor, item.stave);
        // An item whose stave the page result lacks is dropped rather than filed on the last stave selected.
        if (onStave)
            pageResult.InsertDynamics(cursor, ResultBox(item), kind);
    }
}

int CDynamicSymbol::KindOfToolId(int32_t toolId) {
    for (const TToolKind& entry : kToolKinds)
        if (entry.toolId == toolId)
            return entry.kind;
    return -1;
}

int CDynamicSymbol::Spacing(int stave) const {
    if (!m_staves || stave < 0 || stave >= std::min(m_staves->staveCount, TStaveTable::kCapacity))
        return 0;
    return std::max(0, m_staves->staves[size_t(stave)].spacing);
}

bool CDynamicSymbol::PrepareBox(const TPixelRect& in, int stave, TPixelRect& box, int& sp, double minWidth,
                                double minHeight) const {
    if (!m_rleImage)
        return false;
    box = in;
    m_rleImage->ClipRectToPage(box);
    sp = Spacing(stave);
    return !box.IsEmpty() && sp > 0 && box.Width() >= minWidth * sp && box.Height() >= minHeight * sp;
}

int CDynamicSymbol::ScoreOfDistance(double distance) const {
    return distance > m_limit ? -1 : int(distance);
}

CDynamicSymbol::TRun CDynamicSymbol::RowRun(int x, int y) const {
    const int width = m_rleImage->GetWidth();
    if (x < 0 || x >= width || y < 0 || y >= m_rleImage->GetHeight())
        return {x, x, false};
    int start = x, end = 0;
    const bool gap = m_rleImage->GetRowRun(start, end, y) != 0;
    if (end > x)
        return {start, end, !gap};
    // White from x with no black after it (the lookup answers an empty run there).
    return {std::min(start, x), width, false};
}

CDynamicSymbol::TRun CDynamicSymbol::ColumnRun(int x, int y) const {
    const int height = m_rleImage->GetHeight();
    if (x < 0 || x >= m_rleImage->GetWidth() || y < 0 || y >= height)
        return {y, y, false};
    int start = y, end = 0;
    const bool gap = m_rleImage->GetColumnRun(x, start, end) != 0;
    if (end > y)
        return {start, end, !gap};
    return {std::min(start, y), height, false};
}

std::span<const int16_t> CDynamicSymbol::ProjectRows(const TPixelRect& box) const {
    if (box.IsEmpty() || size_t(box.Height()) > m_buffer.size())
        return {};
    TShortRect rect;
    rect.Set(box.left, box.top, box.right, box.bottom);
    TShortRect clipped = rect;
    m_rleImage->ClipShortRectToPage(clipped);
    if (!(clipped == rect))
        return {};
    int min = 0, max = 0, mean = 0;
    m_rleImage->GetRowProjection(rect, min, max, mean, m_buffer);
    return m_buffer.first(size_t(box.Height()));
}

std::span<const int16_t> CDynamicSymbol::ProjectColumns(const TPixelRect& box) const {
    if (box.IsEmpty() || size_t(box.Width()) > m_buffer.size())
        return {};
    TShortRect rect;
    rect.Set(box.left, box.top, box.right, box.bottom);
    TShortRect clipped = rect;
    m_rleImage->ClipShortRectToPage(clipped);
    if (!(clipped == rect))
        return {};
    int min = 0, max = 0, mean = 0;
    m_rleImage->GetColumnProjection(rect, min, max, mean, m_buffer);
    return m_buffer.first(size_t(box.Width()));
}

int CDynamicSymbol::FirstBlackInRow(int x, int y, int limit) const {
    const TRun run = RowRun(x, y);
    const int first = run.black ? x : run.end;
    return run.end > x ? std::min(first, limit) : limit;
}

// ---- The projection tests of f and ff
// -------------------------------------------------------------------------------

bool CDynamicSymbol::TestFProjections(const TPixelRect& box, int sp) const {
    const std::span<const int16_t> columns = ProjectColumns(box);
    if (columns.empty() || *std::max_element(columns.begin(), columns.end()) >= box.Height())
        return false;
    const std::span<const int16_t> rows = ProjectRows(box);
    if (rows.empty())
        return false;
    int widest = 0, thinRows = 0;
    for (int16_t count : rows) {
        if (count == 0)
            return false;
        widest = std::max<int>(widest, count);
        if (count < kFThinRow * sp)
            ++thinRows;
    }
    return widest >= kFMinWidestRow * sp && thinRows <= kFMaxThinRows * sp;
}

bool CDynamicSymbol::TestFfProjections(const TPixelRect& box) const {
    const std::span<const int16_t> rows = ProjectRows(box);
    if (rows.empty() || std::find(rows.begin(), rows.end(), 0) != rows.end())
        return false;
    const std::span<const int16_t> columns = ProjectColumns(box);
    if (columns.empty() || std::find(columns.begin(), columns.end(), 0) != columns.end())
        return false;
    if (*std::max_element(columns.begin(), columns.end()) >= box.Height() - kFfColumnMarginPixels)
        return false;
    double black = 0;
    for (int16_t count : columns)
        black += count;
    return black >= kFfMinFill * double(box.Width()) * double(box.Height());
}

// ---- The marks
// ---------------------------------------------------------------------------------------------------------

CDynamicPP::CDynamicPP(CLocPageHub* hub) : CDynamicSymbol(hub, 16509, {290, 163, 21, 8, 0, 1}, 60) {}

int CDynamicPP::Classify(const TPixelRect& in, int stave, const TMarkFeatures& features) {
    TPixelRect box;
    int sp = 0;
    if (!PrepareBox(in, stave, box, sp, kPpMinWidth, kPpMinHeight))
        return -1;
    const int score = ScoreOfDistance(FeatureDistance(features, m_references));
    if (score < 0)
        return -1;
    const TPixelRect right{(box.left + box.right) / 2, box.top, box.right, box.bottom};
    if (!TestP(right, sp))
        return -1;
    const TPixelRect left{box.left, box.top, FindPpSplit(box), box.bottom};
    return TestP(left, sp) ? score : -1;
}

CDynamicP::CDynamicP(CLocPageHub* hub) : CDynamicSymbol(hub, 16510, {265, 136, 66, 21, 0, 7}, 60) {}

int CDynamicP::Classify(const TPixelRect& in, int stave, const TMarkFeatures& features) {
    TPixelRect box;
    int sp = 0;
    if (!PrepareBox(in, stave, box, sp) || box.Width() < kPMinWidth * sp ||
        box.Width() >= kPWidthBound * sp || box.Height() < kPMinHeight * sp || features.f[5] == 0)
        return -1;
    const int score = ScoreOfDistance(FeatureDistance(features, m_references));
    return score >= 0 && TestP(box, sp) ? score : -1;
}

CDynamicMP::CDynamicMP(CLocPageHub* hub) : CDynamicSymbol(hub, 16511, {287, 178, 59, 12, 0, 1}, 50) {}

int CDynamicMP::Classify(const TPixelRect& in, int stave, const TMarkFeatures& features) {
    TPixelRect box;
    int sp = 0;
    if (!PrepareBox(in, stave, box, sp) || box.Width() < kMpMinWidth * sp || box.Width() > kMpMaxWidth * sp ||
        box.Height() < kMpMinHeight * sp)
        return -1;
    const int score = ScoreOfDistance(FeatureDistance(features, m_references));
    if (score < 0 || !TestM(box, sp))
        return -1;
    const TPixelRect right{(box.left + box.right) / 2, box.top, box.right, box.bottom};
    return TestP(right, sp) ? score : -1;
}

CDynamicFP::CDynamicFP(CLocPageHub* hub) : CDynamicSymbol(hub, 16558, {257, 85, 64, 27, 1, 7}, 55) {}

int CDynamicFP::Classify(const TPixelRect& in, int stave, const TMarkFeatures& features) {
    TPixelRect box;
    int sp = 0;
    if (!PrepareBox(in, stave, box, sp, kTwoLetterMinSize, kTwoLetterMinSize))
        return -1;
    const int score = ScoreOfDistance(FeatureDistance(features, m_references));
    TPixelRect pPart;
    if (score < 0 || !NarrowFp(box, sp, pPart) || !TestP(pPart, sp))
        return -1;
    return TestColumnRise(box, pPart.left, sp) ? score : -1;
}

CDynamicMF::CDynamicMF(CLocPageHub* hub) : CDynamicSymbol(hub, 16512, {253, 137, 88, 28, 1, 6}, 62) {}

int CDynamicMF::Classify(const TPixelRect& in, int stave, const TMarkFeatures& features) {
    TPixelRect box;
    int sp = 0;
    if (!PrepareBox(in, stave, box, sp, kTwoLetterMinSize, kTwoLetterMinSize))
        return -1;
    const int score = ScoreOfDistance(FeatureDistance(features, m_references));
    return score >= 0 && TestM(box, sp) && TestF(box, sp) ? score : -1;
}

CDynamicF::CDynamicF(CLocPageHub* hub) : CDynamicSymbol(hub, 16513, {297, 259, 23, 24, 0, 12}, 50) {}

int CDynamicF::Classify(const TPixelRect& in, int stave, const TMarkFeatures& features) {
    TPixelRect box;
    int sp = 0;
    if (!PrepareBox(in, stave, box, sp, kFMinWidth, kFMinHeight) || box.Height() > kFMaxHeight * sp ||
        box.Width() >= kFWidthPerHeight * box.Height())
        return -1;
    const int score = ScoreOfDistance(FeatureDistance(features, m_references));
    return score >= 0 && TestFProjections(box, sp) ? score : -1;
}

// ff keeps its two reference sets in Classify; its base references stay empty.
CDynamicFF::CDynamicFF(CLocPageHub* hub) : CDynamicSymbol(hub, 16514, {}, 25) {}

int CDynamicFF::Classify(const TPixelRect& in, int stave, const TMarkFeatures& features) {
    TPixelRect box;
    int sp = 0;
    if (!PrepareBox(in, stave, box, sp, kFfMinWidth, kFfMinHeight) ||
        box.Width() > kFfWidthPerHeight * box.Height())
        return -1;
    const double distance =
        std::min(FeatureDistance(features, kFfReferencesA), FeatureDistance(features, kFfReferencesB));
    const int score = ScoreOfDistance(distance);
    return score >= 0 && TestFfProjections(box) ? score : -1;
}

// sf and sfz measure their fifth and sixth features against the fourth reference too.
CDynamicSF::CDynamicSF(CLocPageHub* hub) : CDynamicSymbol(hub, 16516, {262, 170, 59, 17, 17, 17}, 60) {}

int CDynamicSF::Classify(const TPixelRect& in, int stave, const TMarkFeatures& features) {
    TPixelRect box;
    int sp = 0;
    if (!PrepareBox(in, stave, box, sp, kTwoLetterMinSize, kTwoLetterMinSize))
        return -1;
    const int score = ScoreOfDistance(FeatureDistance(features, m_references));
    return score >= 0 && TestS(box, sp) && TestF(box, sp) ? score : -1;
}

CDynamicSFZ::CDynamicSFZ(CLocPageHub* hub) : CDynamicSymbol(hub, 16517, {285, 158, 34, 11, 11, 11}, 20) {}

int CDynamicSFZ::Classify(const TPixelRect& in, int stave, const TMarkFeatures& features) {
    TPixelRect box;
    int sp = 0;
    if (!PrepareBox(in, stave, box, sp, kSfzMinSize, kSfzMinSize))
        return -1;
    return ScoreOfDistance(FeatureDistance(features, m_references));
}
