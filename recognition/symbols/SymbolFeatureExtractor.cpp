#include "recognition/symbols/SymbolFeatureExtractor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocNote.h"
#include "recognition/symbols/BoxMoments.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

constexpr int kMaxStaveIndex = 35;      // the highest stave index a box may name
constexpr double kSlotHeight = 0.9;     // slot height, spacings
constexpr double kNeighbourShift = 0.7; // sideways step of a chord neighbour's second try, head widths
constexpr int kMinSplitWidth = 3; // a failed slot this wide (pixels) is tried again past its thinnest column

// Acceptance ranges of ClassifyHead; every bound is exclusive.
constexpr int kMinPositionCode = 116;         // staff position codes, 128 the bottom line
constexpr int kMaxPositionCode = 146;         // highest staff position code (exclusive)
constexpr int kMaxStrokes = 3;                // stroke count must stay below this
constexpr double kMinCounterHeight = 0.49;    // counter height, spacings
constexpr double kMaxCounterHeight = 1.01;    // counter height, spacings
constexpr double kMaxRiseRatio = 0.4;         // share of counter columns whose top rises
constexpr int kMinMeanCounterWidth = 3;       // mean counter width of a head without a line, pixels
constexpr double kMinCounterWidth = 0.24;     // counter width, spacings
constexpr double kMaxCounterWidth = 0.91;     // counter width, spacings
constexpr double kMinHeadWidthFree = 1.32;    // head width of a head without a line through it, spacings
constexpr double kMinHeadWidthCrossed = 1.29; // head width of a head crossed by a line, spacings
constexpr double kMaxHeadWidth = 2.51;        // head width, spacings
constexpr double kMinHeadHeight = 0.49;       // head height, spacings
constexpr double kMaxHeadHeight = 1.51;       // head height, spacings
// Moment invariants (dimensionless) of a head without a line through it.
constexpr double kFreePhi1Min = 0.31;      // first invariant, free head
constexpr double kFreePhi1Max = 0.422;     // first invariant, free head
constexpr double kFreeSqrtPhi2Min = 0.02;  // root of the second invariant, free head
constexpr double kFreeSqrtPhi2Max = 0.236; // root of the second invariant, free head
// Moment invariants (dimensionless) of a head crossed by a line; the wider second range holds only once a
// head of the box is listed.
constexpr double kCrossedPhi1Min = 0.24;          // first invariant, crossed head
constexpr double kCrossedPhi1Max = 0.37;          // first invariant, crossed head
constexpr double kCrossedSqrtPhi2Min = 0.06;      // root of the second invariant, crossed head
constexpr double kCrossedSqrtPhi2Max = 0.205;     // root of the second invariant, crossed head
constexpr double kCrossedChordSqrtPhi2Min = 0.2;  // the same beside a listed head
constexpr double kCrossedChordSqrtPhi2Max = 0.23; // the same beside a listed head

// Staff position codes that need no ledger line: the spaces just outside the stave and everything between.
constexpr int kLowestFreeCode = 127;  // the space below the bottom line
constexpr int kHighestFreeCode = 137; // the space above the top line
constexpr int kBottomLineCode = 128;  // the bottom line's code; one step per line or space
constexpr int kTopLineCode = 136;     // the top line's code

constexpr int kWholeNoteClass = 97; // the whole-note net's class of a whole note

bool InOpenRange(double value, double low, double high) {
    return value > low && value < high;
}

} // namespace

// The finder reads the stave from its own copy of the stave table's entry and counts ink along the run
// records, so it needs neither the stave-line model nor the dispatcher's projection buffer.
CSymbolFeatureExtractor::CSymbolFeatureExtractor(CLocPageHub& hub, CRleImage& rleImage,
                                                 const CStaveLineModel*, const TStaveTable& staves,
                                                 std::span<int16_t>)
    : m_hub(hub), m_rleImage(rleImage), m_staves(staves) {}

bool CSymbolFeatureExtractor::FindHeads(const TBox& box, int stave, int& kind, int& aux,
                                        const CLocStaveParams&) {
    kind = 0;
    aux = 0;
    if (!CollectHeads(box, stave))
        return false;
    ConfirmByNet();
    return !m_heads.empty();
}

void CSymbolFeatureExtractor::AddHead(const TPixelRect& box, int position) {
    if (int(m_heads.size()) < kMaxHeads)
        m_heads.push_back({box, position});
}

bool CSymbolFeatureExtractor::SetStave(int stave) {
    if (stave < 0 || stave > kMaxStaveIndex || stave >= TStaveTable::kCapacity)
        return false;
    const TStave& entry = m_staves.staves[size_t(stave)];
    // Every threshold is a multiple of the spacing: a stave without one, or with one larger than the page,
    // cannot be judged.
    if (entry.spacing <= 0 || entry.spacing > std::max(m_rleImage.GetWidth(), m_rleImage.GetHeight()))
        return false;
    m_stave = entry;
    m_staveIndex = stave;
    m_spacing = entry.spacing;
    return true;
}

bool CSymbolFeatureExtractor::CollectHeads(const TBox& box, int stave) {
    if (!SetStave(stave))
        return false;
    TPixelRect rect = RectFromBox(box);
    m_rleImage.ClipRectToPage(rect);
    const int slots = int(rect.Height() / (kSlotHeight * m_spacing));
    m_slotCount = int16_t(std::clamp(slots, 0, int(INT16_MAX)));

    // Rows of paper across the whole box above the glyph are no part of any slot.
    while (rect.top < rect.bottom) {
        int start = 0, end = 0;
        if (!RowRun(rect.left, rect.top, start, end) || end < rect.right)
            break;
        ++rect.top;
    }

    m_heads.clear();
    const int slotHeight = m_slotCount > 0 ? rect.Height() / m_slotCount : 0;
    if (slotHeight <= 0)
        return true;
    for (int k = 0; k < m_slotCount; ++k) {
        TPixelRect slot{rect.left, rect.top + k * slotHeight, rect.right, rect.top + (k + 1) * slotHeight};
        TPixelRect head;
        if (TryHead(slot, &head)) {
            TryNeighbours(head);
            continue;
        }
        if (slot.Width() < kMinSplitWidth)
            continue;
        // Something joined to the head on its left (a barline, an accidental): start past the slot's
        // thinnest column (the first of them).
        int thinnest = slot.left, least = INT32_MAX;
        for (int x = slot.left; x < slot.right; ++x) {
            const int count =
                CRleImage::CountRecordBlack(slot.top, slot.bottom, m_rleImage.GetColumnRecord(x));
            if (count < least) {
                least = count;
                thinnest = x;
            }
        }
        slot.left = thinnest + 1;
        if (TryHead(slot, &head))
            TryNeighbours(head);
    }
    return true;
}

bool CSymbolFeatureExtractor::TryHead(TPixelRect box, TPixelRect* accepted) {
    m_rleImage.ClipRectToPage(box);
    if (box.IsEmpty() || !TrimBox(box) || !ClassifyHead(box))
        return false;
    if (GetHeadCount() < kMaxHeads)
        AddHead(box, m_position);
    if (accepted != nullptr)
        *accepted = box;
    return true;
}

void CSymbolFeatureExtractor::TryNeighbours(const TPixelRect& head) {
    const int a = head.left, b = head.top, c = head.right, d = head.bottom;
    const int w = c - a;
    const int f = (d - b) / 2;
    const int o = int(kNeighbourShift * w);
    // Lower left, lower right, upper right, upper left: a chord's heads stand beside each other half a head
    // apart; each side is tried next to the head and then overlapping it by a third.
    if (!TryHead({2 * a - c, b + f, a, d + f}))
        TryHead({a - o, b + f, c - o, d + f});
    if (!TryHead({c, b + f, 2 * c - a, d + f}))
        TryHead({a + o, b + f, c + o, d + f});
    if (!TryHead({c, b - f, 2 * c - a, d - f}) && !TryHead({a + o, b - f, c + o, d - f}))
        return;
    if (!TryHead({2 * a - c, b - f, a, d - f}))
        TryHead({a - o, b - f, c - o, d - f});
}

bool CSymbolFeatureExtractor::ClassifyHead(const TPixelRect& box) {
    m_accepted = false;
    FindLineThrough(box);

    // A row of paper inside the head (its edge rows aside) splits it: no head.
    if (box.Height() < 3)
        return false;
    for (int y = box.top + 1; y < box.bottom - 1; ++y)
        if (CRleImage::CountRecordBlack(box.left, box.right, m_rleImage.GetRowRecord(y)) == 0)
            return false;

    if (!MeasureCounter(box))
        return false;
    m_position = StaffPositionCode(box);
    for (const TWholeHead& listed : m_heads)
        if (listed.position == m_position)
            return false;

    m_headWidth = int16_t(std::min(box.Width(), int(INT16_MAX)));
    m_headHeight = int16_t(std::min(box.Height(), int(INT16_MAX)));
    m_strokes = CountStrokes(box);

    CBoxMoments moments(m_rleImage);
    moments.Compute(box.left, box.top, box.right, box.bottom);
    m_phi1 = moments.Feature1();
    m_sqrtPhi2 = moments.Feature2();
    if (!PassesMeasures() || !CheckLedgerLines(box, m_position))
        return false;
    m_accepted = true;
    UpdateMeanSize();
    return true;
}

bool CSymbolFeatureExtractor::PassesMeasures() const {
    const double sp = m_spacing;
    if (!InOpenRange(m_position, kMinPositionCode, kMaxPositionCode) || m_strokes >= kMaxStrokes)
        return false;
    if (!InOpenRange(m_counterHeight / sp, kMinCounterHeight, kMaxCounterHeight))
        return false;
    if (m_riseRatio >= kMaxRiseRatio || (!m_lineThrough && m_meanCounterWidth <= kMinMeanCounterWidth))
        return false;
    if (!InOpenRange(m_counterWidth / sp, kMinCounterWidth, kMaxCounterWidth))
        return false;
    const double minWidth = m_lineThrough ? kMinHeadWidthCrossed : kMinHeadWidthFree;
    if (!InOpenRange(m_headWidth / sp, minWidth, kMaxHeadWidth))
        return false;
    if (!InOpenRange(m_headHeight / sp, kMinHeadHeight, kMaxHeadHeight))
        return false;

    if (m_lineThrough) {
        if (!InOpenRange(m_phi1, kCrossedPhi1Min, kCrossedPhi1Max))
            return false;
        const bool narrow = InOpenRange(m_sqrtPhi2, kCrossedSqrtPhi2Min, kCrossedSqrtPhi2Max);
        const bool chord =
            !m_heads.empty() && InOpenRange(m_sqrtPhi2, kCrossedChordSqrtPhi2Min, kCrossedChordSqrtPhi2Max);
        return narrow || chord;
    }
    return InOpenRange(m_phi1, kFreePhi1Min, kFreePhi1Max) &&
           InOpenRange(m_sqrtPhi2, kFreeSqrtPhi2Min, kFreeSqrtPhi2Max);
}

int CSymbolFeatureExtractor::StaffPositionCode(const TPixelRect& box) const {
    TStaveLines lines;
    lines.x = (box.left + box.right) / 2;
    InterpolateStaveLines(lines, m_stave);
    if (lines.lineCount < 1 || lines.lineCount > TStaveLines::kMaxLines)
        return 0;
    const int count = std::min(lines.lineCount, 5);
    const int h = m_spacing / 2;
    if (h <= 0)
        return 0;
    const double centreY = (box.top + box.bottom - 1) / 2.0;
    const int topY = lines.y[0];
    const int bottomY = lines.y[size_t(count - 1)];
    const double steps = (bottomY - centreY) / h;
    // Halves round down above the bottom line; below it the steps are cut towards the line.
    const int u = steps > 0 ? int(std::ceil(steps - 0.5)) : int(steps);
    const bool odd = (u % 2) != 0;
    if (odd != m_lineThrough)
        return kBottomLineCode + u;
    if (centreY > topY - h && centreY < bottomY + h) {
        if (m_lineThrough) {
            for (int i = 0; i < count; ++i)
                if (std::fabs(lines.y[size_t(i)] - centreY) <= h)
                    return kBottomLineCode + 8 - 2 * i;
        } else {
            for (int i = 0; i + 1 < count; ++i)
                if (lines.y[size_t(i)] <= centreY && centreY <= lines.y[size_t(i) + 1])
                    return kBottomLineCode + 7 - 2 * i;
        }
    }
    return kBottomLineCode + u - 1;
}

bool CSymbolFeatureExtractor::CheckLedgerLines(const TPixelRect& box, int code) {
    m_expectedLedgers = 0;
    m_foundLedgers = 0;
    if (code >= kLowestFreeCode && code <= kHighestFreeCode)
        return true;
    m_expectedLedgers = code < kBottomLineCode ? (kBottomLineCode - code) / 2 : (code - kTopLineCode) / 2;
    m_foundLedgers = CountLedgerLines(code, box);
    return m_foundLedgers == m_expectedLedgers;
}

int CSymbolFeatureExtractor::CountLedgerLines(int position, const TPixelRect& head) const {
    return CLocWholeNoteCollector::CountLedgerLines(m_hub, position, head, m_staveIndex);
}

void CSymbolFeatureExtractor::UpdateMeanSize() {
    const double count = m_acceptedCount;
    m_meanHeight = (count * m_meanHeight + m_headHeight) / (count + 1);
    m_meanWidth = (count * m_meanWidth + m_headWidth) / (count + 1);
    if (m_acceptedCount < INT16_MAX)
        ++m_acceptedCount;
}

void CSymbolFeatureExtractor::ConfirmByNet() {
    sagacor::Sagacor* classifier = m_hub.GetClassifier();
    // Without the net nothing is confirmed, so nothing is kept.
    if (classifier == nullptr) {
        m_heads.clear();
        return;
    }
    std::erase_if(m_heads, [&](const TWholeHead& head) {
        const TBox square = CentredSquareBox(BoxFromRect(head.box), m_spacing);
        if (!m_hub.IsBoxInPage(square))
            return false;
        return classifier->ClassifyWholeNote(square).classId != kWholeNoteClass;
    });
}
