#include "recognition/notes/LocStaffHeadSearch.h"

#include <algorithm>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocNote.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// The class the notes-on-stems nets give for a note head.
constexpr int kStemNoteHeadClass = 169;
// The notes-on-stems nets' places in the classifier library's net order.
constexpr int kStemNotesLinesNet = 15;
constexpr int kStemNotesSpacesNet = 16;
// Staff position code of stave-line index 0, the top line of a five-line stave; the code grows upward.
constexpr int kTopLineCode = 136;
// Head tries with codes in this range lie inside a five-line stave or in the spaces just beyond it.
constexpr int kInsideLowestCode = 127;
constexpr int kInsideHighestCode = 137;
// The inside search reaches from the space above the top line to the space below the bottom line.
constexpr int kFirstInsideIndex = -1;
constexpr int kInsideIndexEnd = 10;
// A head box covering a head of the stem by more than this share of the smaller box, per mille, is taken.
constexpr int64_t kTakenOverlapPermille = 199;
// The stave's line count at the stem for the search inside the stave.
constexpr int kFiveLines = 5;

TBox BoxOf(const TShortRect& r) {
    return TBox{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The centre column of the columns left .. right - 1.
int CentreColumn(int left, int right) {
    return (left + right - 1) / 2;
}

// Area of the common part of two rectangles, 0 when they do not meet.
int64_t OverlapArea(const TShortRect& a, const TShortRect& b) {
    const int64_t w = int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const int64_t h = int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

int64_t Area(const TShortRect& r) {
    return r.IsEmpty() ? 0 : int64_t(r.Width()) * r.Height();
}

bool RowInBox(int y, const TBox& box) {
    return !box.IsEmpty() && y >= box.y && int64_t(y) < int64_t(box.y) + box.height;
}

} // namespace

CLocStaffHeadSearch::CLocStaffHeadSearch(const CLocStem& stem, const TLocHeadTry* triesBegin,
                                         const TLocHeadTry* triesEnd, CLocStaveParams& params)
    : m_stem(stem), m_triesBegin(triesBegin), m_triesEnd(triesEnd), m_params(params) {}

int CLocStaffHeadSearch::Run(std::vector<TLocHeadTry>& out) {
    m_found.clear();
    // The heads are confirmed by the notes-on-stems nets only: without them none can be added, and the
    // head tests along the stem are not worth their time.
    sagacor::Sagacor* classifier = m_stem.hub != nullptr ? m_stem.hub->GetClassifier() : nullptr;
    if (classifier == nullptr || (!classifier->GetNet(kStemNotesLinesNet).IsLoaded() &&
                                  !classifier->GetNet(kStemNotesSpacesNet).IsLoaded()))
        return 0;
    // After BuildRange: the head size, the beam rows and the stem band are known (a stem without tries has
    // no head size and is not searched).
    if (!BuildRange())
        return 0;
    // After SearchInsideStave: the heads at the uncovered positions inside a five-line stave.
    SearchInsideStave();
    // After SearchLedgerLines: the heads on and between the ledger lines the stem reaches.
    SearchLedgerLines();
    out.insert(out.end(), m_found.begin(), m_found.end());
    return int(m_found.size());
}

bool CLocStaffHeadSearch::BuildRange() {
    m_range = TLocStaffRange{};
    const TStave* stave = m_params.GetStave();
    if (m_triesBegin == nullptr || m_triesEnd <= m_triesBegin || stave == nullptr || stave->spacing <= 0)
        return false;
    std::vector<int> widths, heights;
    for (const TLocHeadTry* t = m_triesBegin; t != m_triesEnd; ++t) {
        widths.push_back(t->box.Width());
        heights.push_back(t->box.Height());
    }
    const size_t middle = widths.size() / 2;
    std::nth_element(widths.begin(), widths.begin() + std::ptrdiff_t(middle), widths.end());
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(middle), heights.end());
    m_range.headWidth = widths[middle];
    m_range.headHeight = heights[middle];

    // Beam rows and the stem reach half a spacing further up and down.
    const int e = (stave->spacing + 1) / 2;
    const auto stretched = [e](TBox box) {
        if (!box.IsEmpty()) {
            box.y -= e;
            box.height += 2 * e;
        }
        return box;
    };
    constexpr int kBothSides = 2;
    m_range.topBeam = stretched(m_stem.GetEndBeamBox(0, kBothSides));
    m_range.bottomBeam = stretched(m_stem.GetEndBeamBox(1, kBothSides));
    const TShortRect& s = m_stem.stemBox;
    m_range.stemBand = TBox{s.left, s.top - e, s.right - s.left, s.bottom - s.top + 2 * e};
    return true;
}

TStaveLines CLocStaffHeadSearch::LinesAtStem() const {
    TStaveLines lines;
    lines.x = (m_stem.stemBox.left + m_stem.stemBox.right) / 2;
    if (const TStave* stave = m_params.GetStave())
        InterpolateStaveLines(lines, *stave);
    lines.lineCount = std::clamp<int32_t>(lines.lineCount, 1, TStaveLines::kMaxLines);
    return lines;
}

void CLocStaffHeadSearch::SearchInsideStave() {
    const TStaveLines lines = LinesAtStem();
    if (lines.lineCount != kFiveLines)
        return;
    // The tries inside the stave are tested again; the positions they cover are not searched.
    int a = kInsideIndexEnd, b = kFirstInsideIndex;
    for (const TLocHeadTry* t = m_triesBegin; t != m_triesEnd; ++t) {
        if (t->position < kInsideLowestCode || t->position > kInsideHighestCode)
            continue;
        TestHeadBox(t->box, t->side, t->position);
        const int index = kTopLineCode - t->position;
        a = std::min(a, index);
        b = std::max(b, index + 1);
    }
    const TBox& band = m_range.stemBand;
    const int s = std::max(lines.GetNearestPosition(band.y), kFirstInsideIndex);
    const int u = std::min(lines.GetNearestPosition(band.y + band.height - 1) + 1, kInsideIndexEnd);
    if (a > b) {
        // No try inside the stave: every position along the stem once.
        for (int p = s; p < u; ++p)
            TryPosition(p, lines.GetPositionY(p));
        return;
    }
    for (int p = s; p < a; ++p)
        TryPosition(p, lines.GetPositionY(p));
    for (int p = b; p < u; ++p)
        TryPosition(p, lines.GetPositionY(p));
}

void CLocStaffHeadSearch::SearchLedgerLines() {
    CLocPageHub* hub = m_stem.hub;
    const TStave* stave = m_params.GetStave();
    if (hub == nullptr || stave == nullptr)
        return;
    // The ledger lines are looked for one and a half spacings either side of the stem's centre.
    const int a = (3 * stave->spacing + 1) / 2;
    const int xm = (m_stem.stemBox.left + m_stem.stemBox.right) / 2;
    if (xm < a || hub->GetPageWidth() < xm + a + 1)
        return;
    const TStaveLines lines = LinesAtStem();
    LedgerLineFinder finder(*hub);
    std::vector<TLedgerColumn> columns;
    if (lines.GetLineY(0) >= m_stem.stemBox.top)
        finder.FindLedgerLines(xm - a, xm + a + 1, true, m_params, columns);
    if (m_stem.stemBox.bottom >= lines.GetLineY(lines.lineCount - 1))
        finder.FindLedgerLines(xm - a, xm + a + 1, false, m_params, columns);
    for (const TLedgerColumn& column : columns)
        SearchLedgerColumn(column);
}

void CLocStaffHeadSearch::SearchLedgerColumn(const TLedgerColumn& column) {
    if (column.empty())
        return;
    const TStaveLines lines = LinesAtStem();
    const int n = lines.lineCount;
    const auto centreRow = [](const TBox& box) { return int((2 * int64_t(box.y) + box.height - 1) / 2); };
    const TBox& first = column.front();
    const bool below = first.y > lines.GetPositionY(0);
    const int dir = below ? 1 : -1;
    // c: the last position passed, the stave's outer space; g: half the distance from the outer line to the
    // first ledger line, the step from the last line to the space beyond it.
    int c = below ? 2 * n - 1 : -1;
    const int g = below ? (centreRow(first) - lines.GetPositionY(2 * n - 2) + 1) / 2
                        : (lines.GetPositionY(0) - first.y + 1) / 2;
    for (size_t i = 0; i + 1 < column.size(); ++i) {
        const int e = c + dir;
        c = e + dir;
        TryPosition(e, column[i].y);
        TryPosition(c, column[i].y + dir * (std::abs(column[i + 1].y - column[i].y) / 2));
    }
    const int e = c + dir;
    c = e + dir;
    const int last = centreRow(column.back());
    TryPosition(e, last);
    TryPosition(c, last + dir * g);
}

void CLocStaffHeadSearch::TryPosition(int p, int y) {
    if (RowInBox(y, m_range.topBeam) || RowInBox(y, m_range.bottomBeam) || !RowInBox(y, m_range.stemBand))
        return;
    const int w = m_range.headWidth, h = m_range.headHeight;
    const int t = y - h / 2;
    const TShortRect& stem = m_stem.stemBox;
    const int code = kTopLineCode - p;
    for (int side = 0; side < 2; ++side) {
        TShortRect box;
        if (side == 0)
            box.Set(stem.left - w, t, stem.left, t + h);
        else
            box.Set(stem.right, t, stem.right + w, t + h);
        if (TestHeadBox(box, side, code))
            continue;
        // Once more with the box moved sideways onto the stem.
        if (CentreColumn(box.left, box.right) < stem.left)
            box.Offset(stem.right - box.right, 0);
        else
            box.Offset(stem.left - box.left, 0);
        TestHeadBox(box, side, code);
    }
}

bool CLocStaffHeadSearch::IsCodeFound(int code) const {
    return std::any_of(m_found.begin(), m_found.end(),
                       [code](const TLocHeadTry& e) { return e.position == code; });
}

bool CLocStaffHeadSearch::TestHeadBox(const TShortRect& box, int side, int code) {
    CLocPageHub* hub = m_stem.hub;
    const TStave* stave = m_params.GetStave();
    if (hub == nullptr || stave == nullptr || !hub->IsBoxInPage(BoxOf(box)))
        return false;
    // A position the stem or this search already holds is not searched again.
    if (m_stem.HasNoteAtPosition(code) || IsCodeFound(code) || OverlapsTakenHead(box))
        return false;
    CLocNote note;
    note.Init(hub);
    if (note.FindHeadBesideStem(side == 0 ? 1 : 0, code, box, m_params) == 0)
        return false;

    // The head becomes one spacing wide, from its edge at the stem.
    const int sp = stave->spacing;
    TShortRect head = note.headBox;
    const TShortRect& stem = m_stem.stemBox;
    if (CentreColumn(head.left, head.right) < CentreColumn(stem.left, stem.right))
        head.Set(head.right - sp, head.top, head.right, head.bottom);
    else
        head.Set(head.left, head.top, head.left + sp, head.bottom);

    const TBox square = CentredSquareBox(BoxOf(head), sp);
    sagacor::Sagacor* classifier = hub->GetClassifier();
    if (!hub->IsBoxInPage(square) || classifier == nullptr)
        return true;
    const bool onLine = code % 2 == 0;
    const int answer = onLine ? classifier->ClassifyStemNoteOnLine(square).classId
                              : classifier->ClassifyStemNoteInSpace(square).classId;
    if (answer == kStemNoteHeadClass && int(m_found.size()) < kMaxHeads) {
        const int entrySide = CentreColumn(head.left, head.right) >= stem.left ? 1 : 0;
        m_found.push_back(TLocHeadTry{head, entrySide, code});
    }
    return true;
}

bool CLocStaffHeadSearch::OverlapsTakenHead(const TShortRect& box) const {
    const int count = std::clamp(m_stem.noteCount, 0, CLocStem::kNoteSlots);
    for (int i = 0; i < count; ++i) {
        const TShortRect& head = m_stem.GetNote(i).headBox;
        const int64_t smaller = std::min(Area(box), Area(head));
        if (smaller <= 0)
            continue;
        if (OverlapArea(box, head) * 1000 / smaller > kTakenOverlapPermille)
            return true;
    }
    return false;
}
