#include "recognition/symbols/DynamicMarkMatcher.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/BoxMoments.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/PedalMarks.h"

namespace {

// How far above the first stave (below the last) a mark may lie, in line spacings.
constexpr int kStaveMarginSpacings = 4;
// A lone run on the row above the box narrower than this (spacings) is a speck, not part of the glyph.
constexpr double kSpeckSpacings = 0.2;
// Half a stave line's thickness is taken as this fraction of the spacing (at least a pixel).
constexpr int kLineHalfThicknessDivisor = 8;
// A fitted glyph is at least this tall, in spacings.
constexpr int kMinHeightSpacings = 1;
// Two marks that touch meet in a row holding at most this much ink, in spacings.
constexpr double kNeckSpacings = 0.3;
// A beam or line that runs into a mark sideways holds at most this much ink per column, in spacings.
constexpr double kSideContactSpacings = 0.7;
// Scale of the moment invariants before they are truncated to the integers the references hold.
constexpr double kFeatureScale = 1000.0;

// Chain indices of the marks the lone-p rule reads.
constexpr int kPP = 2;
constexpr int kP = 3;
constexpr int kMP = 4;
constexpr int kFP = 5;
// The pedal network's classes: "Ped." and the release star.
constexpr int kPedClass = 158;
constexpr int kStarClass = 159;

static_assert(CLocPageHub::kDynamicCount == 13, "the chain holds thirteen dynamics");

int ToFeature(double value) {
    const double scaled = value * kFeatureScale;
    if (!std::isfinite(scaled))
        return 0;
    return int(std::clamp(std::trunc(scaled), double(INT32_MIN), double(INT32_MAX)));
}

int32_t ClampToInt(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

CDynamicMarkMatcher::TRecognisers CDynamicMarkMatcher::HubRecognisers(CLocPageHub& hub) {
    TRecognisers recognisers;
    for (int k = 0; k < CLocPageHub::kDynamicCount; ++k)
        recognisers.dynamics[size_t(k)] = &hub.GetDynamic(k);
    recognisers.ped = &hub.GetPedalPed();
    recognisers.star = &hub.GetPedalStar();
    return recognisers;
}

CDynamicMarkMatcher::CDynamicMarkMatcher(CLocPageHub& hub, const CRleImage& rleImage,
                                         const CStaveLineModel* staveLineModel, const TStaveTable& staves,
                                         std::span<int16_t> buffer)
    : CDynamicMarkMatcher(hub, rleImage, staveLineModel, staves, buffer, HubRecognisers(hub)) {}

CDynamicMarkMatcher::CDynamicMarkMatcher(CLocPageHub& hub, const CRleImage& rleImage,
                                         const CStaveLineModel* staveLineModel, const TStaveTable& staves,
                                         std::span<int16_t> buffer, const TRecognisers& recognisers)
    : m_hub(hub), m_rleImage(rleImage), m_staveLineModel(staveLineModel), m_staves(staves), m_buffer(buffer),
      m_recognisers(recognisers), m_seen(nullptr, 0, {}) {
    for (int k = 0; k < kChainLength; ++k)
        if (CSymbol* recogniser = Recogniser(k))
            recogniser->Bind(&m_staves, &m_rleImage, m_buffer);
}

CDynamicMarkMatcher::~CDynamicMarkMatcher() {
    for (int k = 0; k < kChainLength; ++k)
        if (CSymbol* recogniser = Recogniser(k))
            recogniser->Unbind();
}

CSymbol* CDynamicMarkMatcher::Recogniser(int k) const {
    if (k == kPed)
        return m_recognisers.ped;
    if (k == kStar)
        return m_recognisers.star;
    return k >= 0 && k < int(m_recognisers.dynamics.size()) ? m_recognisers.dynamics[size_t(k)] : nullptr;
}

int CDynamicMarkMatcher::Ask(int k, const TPixelRect& box, int stave, const TMarkFeatures& features) const {
    // "Ped." keeps the base Classify; its own test is asked by name.
    if (k == kPed)
        return m_recognisers.ped ? m_recognisers.ped->ClassifyPed(box, stave, features) : -1;
    CSymbol* recogniser = Recogniser(k);
    return recogniser ? recogniser->Classify(box, stave, features) : -1;
}

bool CDynamicMarkMatcher::IsSeen(const TPixelRect& box, int stave) const {
    for (int i = 0; i < m_seen.GetCount(); ++i) {
        const CLocMgr::TLocMgrData& seen = m_seen.GetItem(i);
        if (seen.stave == stave && seen.left <= box.left && box.right <= seen.right && seen.top <= box.top &&
            box.bottom <= seen.bottom)
            return true;
    }
    return false;
}

bool CDynamicMarkMatcher::MeetsFoundMark(const TPixelRect& box) const {
    for (int k = 0; k < kChainLength; ++k) {
        TPixelRect probe = box; // FindOverlapping replaces it by the item's rectangle
        if (const CSymbol* recogniser = Recogniser(k); recogniser && recogniser->FindOverlapping(probe) >= 0)
            return true;
    }
    return false;
}

bool CDynamicMarkMatcher::PedalNetAgrees(const TPixelRect& box, int k) const {
    sagacor::Sagacor* classifier = m_hub.GetClassifier();
    if (classifier == nullptr)
        return false;
    const sagacor::SymbolData answer = classifier->ClassifyPedal(PedalNetBox(BoxFromRect(box)));
    return (k == kPed && answer.classId == kPedClass) || (k == kStar && answer.classId == kStarClass);
}

bool CDynamicMarkMatcher::Test(TBox& box, int stave) {
    // 1. A box inside one already seen on its stave is a piece of a glyph already judged.
    ++m_tests;
    TPixelRect rect = RectFromBox(box);
    m_rleImage.ClipRectToPage(rect);
    if (rect.IsEmpty())
        return false;
    if (IsSeen(rect, stave)) {
        ++m_repeats;
        return false;
    }
    // 2. to 4. Fit the box; neither the box nor its fit may meet a mark already found.
    if (MeetsFoundMark(rect))
        return false;
    TPixelRect fitted = rect;
    if (!FitBox(fitted, stave)) {
        if (TestWidePedalMark(rect, stave, box) || TestTouchingMarks(fitted, stave, box) ||
            TestSideContact(fitted, stave, box))
            return true;
        m_seen.AddBox(stave, rect);
        return false;
    }
    if (MeetsFoundMark(fitted))
        return false;
    m_seen.AddBox(stave, fitted);
    return FileFit(fitted, stave, box) || TestTouchingMarks(fitted, stave, box) ||
           TestSideContact(fitted, stave, box);
}

bool CDynamicMarkMatcher::FileFit(const TPixelRect& fitted, int stave, TBox& box, bool cutPart) {
    // 5. and 6. The features of the fit, then the chain's first four marks; earlier recognisers win ties.
    m_features = ComputeFeatures(fitted);
    int best = m_limit;
    int winner = -1;
    const auto ask = [&](int k, const TPixelRect& b, const TMarkFeatures& features, int& bestScore,
                         int& bestK) {
        const int score = Ask(k, b, stave, features);
        if (score >= 0 && score < bestScore) {
            bestScore = score;
            bestK = k;
        }
    };
    for (int k = 0; k <= kP; ++k)
        ask(k, fitted, m_features, best, winner);

    // 7. A lone p may end a pp, mp or fp whose first letter stands apart: look at the box doubled to the
    // left.
    if (winner == kP) {
        TPixelRect extended{ClampToInt(2 * int64_t(fitted.left) - fitted.right), fitted.top, fitted.right,
                            fitted.bottom};
        FitBox(extended, stave); // a failed fit still leaves the box as far as it went
        if (!extended.IsEmpty()) {
            const TMarkFeatures features = ComputeFeatures(extended);
            int pairBest = m_limit;
            int pairWinner = -1;
            for (const int k : {kPP, kMP, kFP})
                ask(k, extended, features, pairBest, pairWinner);
            if (pairWinner >= 0 && !(cutPart && pairWinner == kFP)) {
                Recogniser(pairWinner)->AddBox(DynamicsStave(extended, stave), extended);
                box = BoxFromRect(extended);
                return true;
            }
        }
    }

    // 8. The rest of the chain, the pedal marks only when they are searched.
    for (int k = kMP; k < CLocPageHub::kDynamicCount; ++k)
        ask(k, fitted, m_features, best, winner);
    if (m_hub.IsPedalMarkSearchOn()) {
        ask(kPed, fitted, m_features, best, winner);
        ask(kStar, fitted, m_features, best, winner);
    }

    // 9. to 11. The winner files the fit; a pedal mark only when the pedal network names the same sign.
    if (winner < 0 || best >= m_limit || (cutPart && (winner == kP || winner == kFP)))
        return false;
    const bool pedal = winner == kPed || winner == kStar;
    if (pedal && !PedalNetAgrees(fitted, winner))
        return false;
    Recogniser(winner)->AddBox(pedal ? stave : DynamicsStave(fitted, stave), fitted);
    box = BoxFromRect(fitted);
    return true;
}

int CDynamicMarkMatcher::FindNeckRow(const TPixelRect& box, int stave) const {
    const int staves = std::clamp<int>(m_staves.staveCount, 0, TStaveTable::kCapacity);
    if (stave < 0 || stave >= staves || box.IsEmpty() || box.Height() > int(m_buffer.size()))
        return -1;
    const int sp = m_staves.staves[size_t(stave)].spacing;
    const int margin = kMinHeightSpacings * sp;
    if (sp <= 0 || box.Height() <= 2 * margin)
        return -1;
    TShortRect rows;
    rows.Set(box.left, box.top, box.right, box.bottom);
    int min = 0, max = 0, mean = 0;
    m_rleImage.GetRowProjection(rows, min, max, mean, m_buffer);
    const int middle = box.Height() / 2;
    int neck = -1;
    for (int i = margin; i < box.Height() - margin; ++i) {
        const int count = m_buffer[size_t(i)];
        if (count > kNeckSpacings * sp)
            continue;
        const int best = neck < 0 ? INT_MAX : m_buffer[size_t(neck)];
        if (count < best || (count == best && std::abs(i - middle) < std::abs(neck - middle)))
            neck = i;
    }
    return neck < 0 ? -1 : box.top + neck;
}

bool CDynamicMarkMatcher::TestTouchingMarks(const TPixelRect& grown, int stave, TBox& box) {
    const int neck = FindNeckRow(grown, stave);
    if (neck < 0)
        return false;
    TBox filed{};
    bool any = false;
    const TPixelRect parts[] = {{grown.left, grown.top, grown.right, neck},
                                {grown.left, neck + 1, grown.right, grown.bottom}};
    const TFitRowBounds bounds[] = {{INT64_MIN, neck}, {int64_t(neck) + 1, INT64_MAX}};
    for (int i = 0; i < 2; ++i) {
        TPixelRect part = parts[i];
        if (!FitBox(part, stave, kGrowthLimitSpacings, bounds[i]) || MeetsFoundMark(part))
            continue;
        TBox partBox{};
        if (FileFit(part, stave, partBox, true)) {
            filed = any ? UnionBox(filed, partBox) : partBox;
            any = true;
        }
    }
    if (any)
        box = filed;
    return any;
}

TPixelRect CDynamicMarkMatcher::StripSideContact(const TPixelRect& box, int stave) const {
    const int staves = std::clamp<int>(m_staves.staveCount, 0, TStaveTable::kCapacity);
    if (stave < 0 || stave >= staves || box.IsEmpty() || box.Width() > int(m_buffer.size()))
        return box;
    const int sp = m_staves.staves[size_t(stave)].spacing;
    if (sp <= 0)
        return box;
    TShortRect columns;
    columns.Set(box.left, box.top, box.right, box.bottom);
    int min = 0, max = 0, mean = 0;
    m_rleImage.GetColumnProjection(columns, min, max, mean, m_buffer);
    const int width = box.Width();
    // Thin against the mark as well: a fit that failed early may span only a few rows of the mark.
    const double contact = std::min(kSideContactSpacings * sp, max / 2.0);
    const auto thin = [&](int i) { return m_buffer[size_t(i)] <= contact; };
    int left = 0;
    while (left < width && thin(left))
        ++left;
    int right = width;
    while (right > left && thin(right - 1))
        --right;
    TPixelRect stripped = box;
    if (left >= sp)
        stripped.left = box.left + left;
    if (width - right >= sp)
        stripped.right = box.left + right;
    return stripped.Width() >= sp ? stripped : box;
}

bool CDynamicMarkMatcher::TestSideContact(const TPixelRect& grown, int stave, TBox& box) {
    TPixelRect part = StripSideContact(grown, stave);
    if (part == grown)
        return false;
    // Only a stripped side is held; the other may still grow over the rest of the mark.
    const TFitRowBounds bounds{INT64_MIN, INT64_MAX, part.left == grown.left ? INT64_MIN : part.left,
                               part.right == grown.right ? INT64_MAX : part.right};
    if (!m_hub.IsPedalMarkSearchOn() || !FitBox(part, stave, kPedalGrowthLimitSpacings, bounds) ||
        MeetsFoundMark(part))
        return false;
    return FilePedalFit(part, stave, box);
}

bool CDynamicMarkMatcher::TestWidePedalMark(const TPixelRect& rect, int stave, TBox& box) {
    if (!m_hub.IsPedalMarkSearchOn())
        return false;
    TPixelRect fitted = rect;
    if (!FitBox(fitted, stave, kPedalGrowthLimitSpacings) || MeetsFoundMark(fitted))
        return false;
    return FilePedalFit(fitted, stave, box);
}

bool CDynamicMarkMatcher::FilePedalFit(const TPixelRect& fitted, int stave, TBox& box) {
    const TMarkFeatures features = ComputeFeatures(fitted);
    int best = m_limit;
    int winner = -1;
    for (const int k : {kPed, kStar}) {
        const int score = Ask(k, fitted, stave, features);
        if (score >= 0 && score < best) {
            best = score;
            winner = k;
        }
    }
    if (winner < 0 || !PedalNetAgrees(fitted, winner))
        return false;
    m_features = features;
    Recogniser(winner)->AddBox(stave, fitted);
    box = BoxFromRect(fitted);
    return true;
}

int CDynamicMarkMatcher::DynamicsStave(const TPixelRect& box, int stave) const {
    const int staves = std::clamp<int>(m_staves.staveCount, 0, TStaveTable::kCapacity);
    if (stave <= 0 || stave >= staves)
        return stave;
    const TStave& own = m_staves.staves[size_t(stave)];
    if ((own.systemWord & StaveSystem::PrevInSystem) == 0)
        return stave;
    // A dynamic is printed below the stave it belongs to: one in the gap above a stave that is not its
    // system's first is the upper stave's, however near the lower one it stands.
    const int centreX = int((int64_t(box.left) + box.right) / 2);
    const int centreY = int((int64_t(box.top) + box.bottom) / 2);
    const TStaveLines lines = StaveLinesAt(own, centreX);
    return centreY < lines.GetLineY(0) ? stave - 1 : stave;
}

bool CDynamicMarkMatcher::IsColumnWhite(int x, const TPixelRect& box) const {
    int y = box.top, end = 0;
    return m_rleImage.GetColumnRun(x, y, end) == 1 && end >= box.bottom;
}

bool CDynamicMarkMatcher::IsRowWhite(int y, const TPixelRect& box) const {
    int x = box.left, end = 0;
    return m_rleImage.GetRowRun(x, end, y) == 1 && end >= box.right;
}

bool CDynamicMarkMatcher::CountsAsInkAbove(const TPixelRect& box, int sp) const {
    const int y = box.top - 1;
    int x = box.left, end = 0;
    if (m_rleImage.GetRowRun(x, end, y) == 1) {
        if (end >= box.right)
            return false; // white across the box
        x = end;
        if (m_rleImage.GetRowRun(x, end, y) == 1)
            return false; // nothing black in reach (the page's edge)
    }
    // The first black run over the box's columns: a narrow one with white after it up to the right edge is
    // a speck.
    const int runEnd = std::min(end, box.right);
    if (runEnd - std::max(x, box.left) >= kSpeckSpacings * sp)
        return true;
    if (runEnd >= box.right)
        return false;
    int gap = runEnd, gapEnd = 0;
    return !(m_rleImage.GetRowRun(gap, gapEnd, y) == 1 && gapEnd >= box.right);
}

bool CDynamicMarkMatcher::GrowRight(TPixelRect& box, int64_t limit, int64_t rightBound) const {
    while (box.right < std::min<int64_t>(m_rleImage.GetWidth(), rightBound) && !IsColumnWhite(box.right, box))
        if (++box.right - int64_t(box.left) > limit)
            return false;
    return true;
}

bool CDynamicMarkMatcher::GrowLeft(TPixelRect& box, int64_t limit, int64_t leftBound) const {
    while (box.left > std::max<int64_t>(0, leftBound) && !IsColumnWhite(box.left - 1, box))
        if (int64_t(box.right) - --box.left > limit)
            return false;
    return true;
}

bool CDynamicMarkMatcher::GrowDown(TPixelRect& box, int64_t limit, int64_t bottomBound) const {
    while (box.bottom < std::min<int64_t>(m_rleImage.GetHeight(), bottomBound) &&
           !IsRowWhite(box.bottom, box))
        if (++box.bottom - int64_t(box.top) > limit)
            return false;
    return true;
}

int64_t CDynamicMarkMatcher::GapFloor(const TPixelRect& box, const TStave& own) const {
    if ((own.systemWord & StaveSystem::PrevInSystem) == 0)
        return INT64_MAX;
    const int centreX = int((int64_t(box.left) + box.right) / 2);
    const int64_t lineTop = int64_t(StaveLinesAt(own, centreX).GetLineY(0)) -
                            std::max(1, own.spacing / kLineHalfThicknessDivisor);
    return box.top < lineTop ? lineTop : INT64_MAX; // a box starting on the line or below is no gap mark
}

bool CDynamicMarkMatcher::GrowUp(TPixelRect& box, int64_t limit, int sp, int64_t topBound) const {
    while (box.top > std::max<int64_t>(0, topBound) && CountsAsInkAbove(box, sp))
        if (int64_t(box.bottom) - --box.top > limit)
            return false;
    return true;
}

bool CDynamicMarkMatcher::FitBox(TPixelRect& box, int stave, double growthLimitSpacings,
                                 TFitRowBounds rows) const {
    m_rleImage.ClipRectToPage(box);
    box.top = int(std::max<int64_t>(box.top, rows.top));
    box.bottom = int(std::min<int64_t>(box.bottom, rows.bottom));
    box.left = int(std::max<int64_t>(box.left, rows.left));
    box.right = int(std::min<int64_t>(box.right, rows.right));
    const int staves = std::clamp<int>(m_staves.staveCount, 0, TStaveTable::kCapacity);
    if (box.IsEmpty() || stave < 0 || stave >= staves)
        return false;
    const TStave& own = m_staves.staves[size_t(stave)];
    const int sp = own.spacing;
    if (sp <= 0)
        return false;
    const auto limit = int64_t(growthLimitSpacings * sp);
    const auto centreX = [&box] { return int((int64_t(box.left) + box.right) / 2); };

    // 1. The box lies between the first stave's top line and the last stave's bottom line, give or take the
    // margin.
    {
        const TStaveLines first = StaveLinesAt(m_staves.staves[0], centreX());
        const TStaveLines last = StaveLinesAt(m_staves.staves[size_t(staves - 1)], centreX());
        const int64_t margin = int64_t(kStaveMarginSpacings) * sp;
        if (box.top < first.GetLineY(0) - margin ||
            box.bottom - 1 > last.GetLineY(last.lineCount - 1) + margin)
            return false;
    }

    // 1b. A mark in the gap above a stave that is not its system's first may rest on that stave's top line
    // (pedal marks are written so): the line is no part of the glyph, and growing along it would take the
    // whole line, so the box stays above it.
    const int64_t lineTop = std::min(GapFloor(box, own), rows.bottom);
    box.bottom = int(std::min<int64_t>(box.bottom, lineTop));

    // 2. The left edge moves onto the first inked column.
    while (IsColumnWhite(box.left, box))
        if (++box.left >= box.right)
            return false;

    // 3. Each side grows over the ink that crosses it, round after round until no side moves: a slanted
    // glyph (the f of mf or sf) leaves the box's columns as it goes down, and ink the later sides took in
    // reaches past the earlier ones. Every round grows the box, which the growth limit bounds.
    for (TPixelRect before{}; !(before == box);) {
        before = box;
        if (!GrowRight(box, limit, rows.right) || !GrowLeft(box, limit, rows.left) ||
            !GrowDown(box, limit, lineTop) || !GrowUp(box, limit, sp, rows.top))
            return false;
    }

    // 4. A glyph is not cut by its own stave's bottom line.
    {
        const TStaveLines lines = StaveLinesAt(own, centreX());
        const int bottomLine = lines.GetLineY(lines.lineCount - 1);
        if (box.top < bottomLine && bottomLine < box.bottom - 1)
            return false;
    }

    // 5. Ink above an empty row in the upper half belongs to something else: the top moves down to the last
    // such row.
    {
        const int height = box.Height();
        if (height > int(m_buffer.size()))
            return false;
        TShortRect rows;
        rows.Set(box.left, box.top, box.right, box.bottom);
        int min = 0, max = 0, mean = 0;
        m_rleImage.GetRowProjection(rows, min, max, mean, m_buffer);
        if (min == 0) {
            int lastEmpty = -1;
            for (int i = 0; i < height / 2; ++i)
                if (m_buffer[size_t(i)] == 0)
                    lastEmpty = i;
            if (lastEmpty > 0)
                box.top += lastEmpty;
        }
    }

    // 6. Trim the white rows at top and bottom, take in ink on the right once more, trim white columns on
    // the right and take in ink above once more.
    while (IsRowWhite(box.top, box))
        if (++box.top >= box.bottom)
            return false;
    while (IsRowWhite(box.bottom - 1, box))
        --box.bottom; // the top row holds ink, so this stops there
    if (!GrowRight(box, limit, rows.right))
        return false;
    while (IsColumnWhite(box.right - 1, box))
        if (--box.right <= box.left)
            return false;
    if (!GrowUp(box, limit, sp, rows.top))
        return false;

    // 7. Too flat for a mark.
    return box.Height() >= int64_t(kMinHeightSpacings) * sp;
}

TMarkFeatures CDynamicMarkMatcher::ComputeFeatures(const TPixelRect& box) const {
    CBoxMoments moments(m_rleImage);
    moments.Compute(box.left, box.top, box.right, box.bottom);
    TMarkFeatures features;
    features.f = {ToFeature(moments.Feature1()), ToFeature(moments.Feature2()),
                  ToFeature(moments.Feature3()), ToFeature(moments.Feature4()),
                  ToFeature(moments.Feature5()), ToFeature(moments.Feature6())};
    features.blackCount = moments.GetBlackCount();
    return features;
}

TBox CDynamicMarkMatcher::PedalNetBox(const TBox& box) {
    // Square with the larger side about the centre, then an eighth of the side more on every side.
    TBox square = box;
    if (square.width < square.height) {
        square.x = ClampToInt(int64_t(square.x) - (int64_t(square.height) - square.width) / 2);
        square.width = square.height;
    } else {
        square.y = ClampToInt(int64_t(square.y) - (int64_t(square.width) - square.height) / 2);
        square.height = square.width;
    }
    const int64_t e = square.width / 8;
    return TBox{ClampToInt(square.x - e), ClampToInt(square.y - e), ClampToInt(square.width + 2 * e),
                ClampToInt(square.height + 2 * e)};
}
