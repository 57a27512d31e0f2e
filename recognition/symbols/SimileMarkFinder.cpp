#include "recognition/symbols/SimileMarkFinder.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <span>

#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"

namespace {

constexpr int kStaveLines = 5;         // the sign is only looked for on ordinary five-line staves
constexpr double kBandMargin = 0.15;   // how far a box may reach beyond lines 2 and 4, of their distance
constexpr double kLineRowShare = 0.9;  // a row this share of the box width black is a stave line
constexpr int kColumnCountSlack = 1;   // column counts (pixels) this close still match, walking left
constexpr double kMinSignWidth = 0.75; // the sign's width must exceed this, line spacings
constexpr double kMinSignHeight = 1.0; // the sign's height must exceed this, line spacings
constexpr double kMinScore = 0.62;     // a lower score is no measure-repeat sign
constexpr double kFirmScore = 0.81;    // a lower score gives a weak find

int32_t ClampToRange(int64_t value, int low, int high) {
    return int32_t(std::clamp<int64_t>(value, low, high));
}

} // namespace

void CSimileMarkFinder::Init() {
    m_stave = 0;
    m_left = m_top = m_right = m_bottom = 0;
    m_pageImage = nullptr;
    m_rleImage = nullptr;
    m_staves = nullptr;
    m_staveLineModel = nullptr;
    m_lines = TStaveLines{};
    m_lines.lineCount = kStaveLines;
    m_segmentTolerance = m_dotHalfHeight = m_minDotRows = 0;
    m_weak = false;
    m_score = 0;
}

// The lines are read from the stave table's own entries, so any stave can be asked, not only the one the
// stave-line model answers for; the model and the page image are kept for the page's other readers.
void CSimileMarkFinder::Bind(const PageImage* pageImage, const CRleImage* rleImage, const TStaveTable* staves,
                             const CStaveLineModel* staveLineModel) {
    m_pageImage = pageImage;
    m_rleImage = rleImage;
    m_staves = staves;
    m_staveLineModel = staveLineModel;
}

TBox CSimileMarkFinder::GetBox() const {
    return TBox{m_left, m_top, m_right - m_left, m_bottom - m_top};
}

bool CSimileMarkFinder::Test(int stave, const TBox& box) {
    m_weak = false;
    m_score = 0;
    if (m_rleImage == nullptr || m_staves == nullptr || !m_rleImage->IsBuilt())
        return false;
    // The box comes from the page: held to it before anything is read.
    const int width = m_rleImage->GetWidth(), height = m_rleImage->GetHeight();
    m_left = ClampToRange(box.x, 0, width);
    m_right = ClampToRange(int64_t(box.x) + box.width, 0, width);
    m_top = ClampToRange(box.y, 0, height);
    m_bottom = ClampToRange(int64_t(box.y) + box.height, 0, height);
    if (m_left >= m_right || m_top >= m_bottom)
        return false;
    m_stave = stave;
    if (!CheckBand(stave) || !FitToSign())
        return false;
    m_score = Score();
    if (m_score < kMinScore)
        return false;
    m_weak = m_score < kFirmScore;
    return true;
}

// The box must lie in the band of lines 2 to 4 of a five-line stave, with a little room above and below.
bool CSimileMarkFinder::CheckBand(int stave) {
    if (stave < 0 || stave >= TStaveTable::kCapacity || stave >= m_staves->staveCount)
        return false;
    m_lines = TStaveLines{};
    m_lines.lineCount = kStaveLines;
    m_lines.x = m_left;
    InterpolateStaveLines(m_lines, m_staves->staves[size_t(stave)]);
    if (m_lines.lineCount != kStaveLines)
        return false;
    const int64_t y2 = m_lines.y[1], y3 = m_lines.y[2], y4 = m_lines.y[3];
    // Lines out of order belong to no real stave; the halves of the sign are cut at the middle line.
    if (y4 - y2 <= 0 || y3 <= y2 || y3 >= y4)
        return false;
    const int64_t margin = int64_t(kBandMargin * double(y4 - y2));
    return m_top >= y2 - margin && int64_t(m_bottom) - 1 <= y4 + margin;
}

// Fits the box to the sign: its top and bottom to the rows just inside lines 2 and 4, its left and right
// edges out along the columns as long as their ink keeps changing.
bool CSimileMarkFinder::FitToSign() {
    const int y2 = m_lines.y[1], y4 = m_lines.y[3];
    // The band's rows are projected: they must lie on the page, which also bounds the buffer.
    if (y2 < 0 || y4 > m_rleImage->GetHeight())
        return false;
    const int band = y4 - y2;
    const int spacing = band / 2; // about one line spacing
    const int halfSpacing = spacing / 2;
    try {
        if (m_rowCounts.size() < size_t(band))
            m_rowCounts.resize(size_t(band));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::span<int16_t> rows(m_rowCounts.data(), size_t(band));
    std::fill(rows.begin(), rows.end(), int16_t(0));
    TShortRect rect;
    rect.Set(m_left, y2, m_right, y4);
    int min = 0, max = 0, mean = 0;
    m_rleImage->GetRowProjection(rect, min, max, mean, rows);

    // Rows of a stave line are nearly black across the box; the sign starts below line 2 and ends above
    // line 4, and neither may lie more than a quarter of the band inside.
    const double lineRow = kLineRowShare * double(m_right - m_left);
    int top = -1;
    for (int i = 0; i < band && top < 0; ++i)
        if (rows[size_t(i)] < lineRow)
            top = y2 + i;
    if (top < 0 || top - y2 > halfSpacing)
        return false;
    int bottomRow = -1;
    for (int i = band - 1; i >= 0 && bottomRow < 0; --i)
        if (rows[size_t(i)] < lineRow)
            bottomRow = y2 + i;
    if (bottomRow < 0 || y4 - bottomRow > halfSpacing)
        return false;

    // Columns outside the sign hold only the middle line; the edges move out while the counts change and
    // stop after half a line spacing of columns without a change (or at the page's edge).
    const int width = m_rleImage->GetWidth();
    auto columnCount = [&](int x) {
        return CRleImage::CountRecordBlack(top, bottomRow + 1, m_rleImage->GetColumnRecord(x));
    };
    int reference = columnCount(m_left);
    int patience = halfSpacing;
    for (int x = m_left - 1; x >= 0 && patience > 0; --x) {
        const int count = columnCount(x);
        if (std::abs(count - reference) > kColumnCountSlack) {
            m_left = x + 1;
            reference = count;
            patience = halfSpacing;
        } else {
            --patience;
        }
    }
    patience = halfSpacing;
    for (int x = m_right; x < width && patience > 0; ++x) {
        const int count = columnCount(x);
        if (count != reference) {
            m_right = x;
            reference = count;
            patience = halfSpacing;
        } else {
            --patience;
        }
    }

    const int signWidth = m_right - m_left, signHeight = bottomRow + 1 - top;
    if (!(signWidth > kMinSignWidth * spacing) || !(signHeight > kMinSignHeight * spacing) ||
        top >= y2 + halfSpacing || bottomRow <= y4 - halfSpacing)
        return false;
    m_top = top;
    m_bottom = bottomRow + 1;
    return true;
}
