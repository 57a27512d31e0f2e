// The long-symbol localiser's frame: the stave geometry, the band scan with its dispatch of segments, the
// hand-over to the page result and the page's reset.
#include "recognition/symbols/LocLongLocalizer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "image/ImagePixels.h"
#include "image/PageImage.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/TextOcrEngine.h"
#include "recognition/classifiers/TextRecognizer.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocBeamTrace.h"
#include "recognition/symbols/Ending.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/Tuplet.h"

namespace {
// The band of a stave that starts a system reaches this many stave heights (H) above its top line.
constexpr int kBandAboveStaveHeights = 2;
// The band of a stave that ends a system reaches this many stave heights (H) below its top line.
constexpr int kBandBelowStaveHeights = 3;
// A segment within (T / kStaveLineCount + kLineSlack) / 2 pixels of a stave line is a piece of that line
// (T the lines' summed thickness: T / 5 is one line's thickness, plus 2 pixels of slack).
constexpr int kStaveLineCount = 5;
constexpr int kLineSlack = 2;
// Two arcs' body boxes overlap when the common width is more than this per mille of the first one's width.
constexpr int kBodyOverlapPermille = 499;

// True when the stave record of the table starts a system (no stave of its system lies above it).
bool StartsSystem(const TStave* stave) {
    return stave == nullptr || (stave->systemWord & StaveSystem::PrevInSystem) == 0;
}

// A slur's curve is tested against stems, heads and rests in strips this many columns wide ...
constexpr int kCurveStripColumns = 4;
// ... each reaching this many rows beyond the curve above and below (its thickness and the fit's slack).
constexpr int kCurveStripSlack = 2;

// The row of the curve through the arc's two ends and its crown (the box's middle column, at its top for an
// arched arc, its bottom row for a sagging one) at column x: the parabola through the three points.
double CurveRow(const CArcheInfo& arc, int x) {
    const double x0 = arc.leftEnd.x, y0 = arc.leftEnd.y;
    const double x2 = arc.rightEnd.x, y2 = arc.rightEnd.y;
    const double x1 = (arc.box.left + arc.box.right) / 2.0;
    const double y1 = arc.sagging ? arc.box.bottom - 1 : arc.box.top;
    if (!(x0 < x1 && x1 < x2))
        return y1;
    const double t = x;
    return y0 * (t - x1) * (t - x2) / ((x0 - x1) * (x0 - x2)) +
           y1 * (t - x0) * (t - x2) / ((x1 - x0) * (x1 - x2)) +
           y2 * (t - x0) * (t - x1) / ((x2 - x0) * (x2 - x1));
}

// True when the arc's curve itself runs through a stem, a head, a rest or a beam between its end chords: the
// columns within a head width of either end are left out, where the curve leaves its own chords. Stems and
// heads of the chords under an engraved slur reach into the box between its ends but stay clear of the
// curve. At most a quarter of the span is left out at each end: an arc no wider than two heads (a piece of
// a head, a stem or a flag) would otherwise have no column tested and pass as a slur.
bool CurveMeetsStemNoteOrRest(const CLocPageHub& hub, const CArcheInfo& arc, int headWidth) {
    const int margin = std::min(headWidth, (arc.rightEnd.x - arc.leftEnd.x) / 4);
    const int first = arc.leftEnd.x + margin;
    const int last = arc.rightEnd.x - margin;
    for (int x = first; x < last; x += kCurveStripColumns) {
        const int right = std::min(x + kCurveStripColumns, last);
        const double a = CurveRow(arc, x);
        const double b = CurveRow(arc, right);
        TPixelRect strip;
        strip.Set(x, int(std::min(a, b)) - kCurveStripSlack, right,
                  int(std::max(a, b)) + 1 + kCurveStripSlack);
        const TBox band{strip.left, strip.top, strip.Width(), strip.Height()};
        if (hub.MeetsStemNoteOrRest(strip) || hub.IntersectsBeam(band, 0))
            return true;
    }
    return false;
}

// The common width of the column ranges [a.left, a.right) and [b.left, b.right), 0 when they do not meet.
int64_t CommonWidth(const TPixelRect& a, const TPixelRect& b) {
    return std::max<int64_t>(0, int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left));
}
} // namespace

TLongStaveGeometry TLongStaveGeometry::Of(const CLocStaveParams& params) {
    TLongStaveGeometry g;
    const TStave* stave = params.GetStave();
    if (stave == nullptr || stave->sectionCount < 2)
        return g;
    params.GetStaveOrigin(g.x0, g.y0);
    g.x1 = stave->rightEnd;
    g.slope = params.GetSlope();
    g.H = params.GetStaveHeight();
    g.S = stave->spacing;
    g.T = stave->lineBandLevel;
    g.L = std::clamp<int>(stave->FirstSection().lineCount, 1, TStaveLines::kMaxLines);
    g.W = params.GetFirstHeadMean();
    g.B = params.GetWeightedSize();
    if (const TPageBitmap* page = params.GetPage()) {
        g.pageWidth = page->width;
        g.pageHeight = page->height;
    }
    return g;
}

CLocLongLocalizer::CLocLongLocalizer(CRleImage* image, CLocPageHub* hub) : m_image(image), m_hub(hub) {
    m_params.Clear();
}

CLocLongLocalizer::~CLocLongLocalizer() {
    Reset();
}

void CLocLongLocalizer::Reset() {
    m_arcs.clear();
    m_tuplets.clear();
    m_endings.clear();
}

void CLocLongLocalizer::SelectStave(int i) {
    m_staveIndex = i;
    m_params = m_hub->GetOrCreateStave(i).GetParams();
    m_stave = m_params.GetStave();
    m_geometry = TLongStaveGeometry::Of(m_params);
}

bool CLocLongLocalizer::HasStaveAboveInSystem(int i) const {
    return i > 0 && !StartsSystem(m_hub->GetOrCreateStave(i).GetParams().GetStave());
}

TLongStaveGeometry CLocLongLocalizer::GeometryOfStave(int i) const {
    return TLongStaveGeometry::Of(m_hub->GetOrCreateStave(i).GetParams());
}

std::vector<CLocLongLocalizer::TReadChar> CLocLongLocalizer::ReadText(const TPixelRect& box) const {
    std::vector<TReadChar> read;
    const PageImage* page = m_hub->GetPageImage();
    if (page == nullptr || box.IsEmpty())
        return read;
    CTextRecognizer recognizer(m_hub->GetClassifier(), 0);
    // The windows read here mostly hold no number: the character net would turn their rejected glyphs
    // into digits and make tuplets and endings of them, so only the tree reads them.
    recognizer.GetEngine().SetCharacterNet(nullptr);
    recognizer.Run(page, box.left, box.top, box.right, box.bottom);
    for (const tagOcrChar& c : recognizer.GetCharList())
        read.push_back(TReadChar{c.text, c.GetRect()});
    return read;
}

CLocLongLocalizer::TPageCopy CLocLongLocalizer::CopyOffLines(const TPixelRect& box,
                                                             const CLocStaveParams& params) const {
    TPageCopy copy(nullptr, FreeImage);
    const PageImage* page = m_hub->GetPageImage();
    const TStave* stave = params.GetStave();
    const TLongStaveGeometry g = TLongStaveGeometry::Of(params);
    if (page == nullptr || stave == nullptr || box.IsEmpty() || g.L <= 0)
        return copy;
    copy.reset(ExtractSubImage(page, box.left, box.top, box.Width(), box.Height()));
    if (!copy)
        return copy;
    // A line's pixels: the column runs through a line row no taller than a line (with a pixel to spare).
    const int lineRows = std::max(g.T / g.L, 1);
    const int thickest = lineRows + 1;
    for (int x = box.left; x < box.right; ++x) {
        const TStaveLines lines = StaveLinesAt(*stave, x);
        for (int i = 0; i < lines.lineCount; ++i) {
            const int y = lines.y[size_t(i)];
            for (int row = y - lineRows; row <= y + lineRows; ++row) {
                if (row < box.top || row >= box.bottom)
                    continue;
                const TImageRun run = ColumnRunAt(*m_image, x, row);
                if (!run.black || run.end - run.start > thickest)
                    continue;
                const int top = std::max(run.start, box.top), bottom = std::min(run.end, box.bottom);
                FillBilevelRect(copy.get(), x - box.left, top - box.top, 1, bottom - top, 1);
                break;
            }
        }
    }
    return copy;
}

std::vector<CLocLongLocalizer::TReadChar>
CLocLongLocalizer::ReadTextOffLines(const TPixelRect& boxIn, const CLocStaveParams& params) const {
    std::vector<TReadChar> read;
    TPixelRect box = boxIn;
    m_image->ClipRectToPage(box);
    const TPageCopy copy = CopyOffLines(box, params);
    if (!copy)
        return read;
    // The character net would read the page itself, lines included: only the tree reads the copy.
    CTextRecognizer recognizer(nullptr, 0);
    recognizer.GetEngine().SetCharacterNet(nullptr);
    recognizer.Run(copy.get(), 0, 0, box.Width(), box.Height());
    for (const tagOcrChar& c : recognizer.GetCharList()) {
        TPixelRect r = c.GetRect();
        r.left += box.left;
        r.right += box.left;
        r.top += box.top;
        r.bottom += box.top;
        read.push_back(TReadChar{c.text, r});
    }
    return read;
}

void CLocLongLocalizer::Localize(const TStaveTable& staveTable, const void* passThrough) {
    // After this: the page's stave table and the arcs' pass-through are known.
    m_passThrough = passThrough;
    m_staveTable = &staveTable;
    m_staveCount = std::clamp<int>(staveTable.staveCount, 0, TStaveTable::kCapacity);

    // After this: the tuplets over and under beam groups are filed.
    if (IsTupletSearch())
        FindBeamTuplets();

    // After this: every stave band has been scanned for arcs, hairpins, brackets and endings, and ties
    // between heads are found. The staves depend on each other (a stave's arcs stop the scan of the next
    // stave's band where they overlap), so they run in order.
    for (int i = 0; i < m_staveCount; ++i) {
        SelectStave(i);
        int upper = 0, lower = 0;
        GetSearchBand(i, upper, lower);
        ScanStaveBand(m_geometry.x0, upper, m_geometry.x1, lower);
        FindTiesBetweenNotes();
    }

    // Post-passes, also on a page without staves (they then find nothing).
    // After this: the halves beside numbers read alone have their brackets.
    if (IsTupletSearch())
        FindTupletsBesideNumbers();
    // After this: arcs that explain nothing and opposite pairs sharing an end are gone.
    CleanUpArcs();
    // After this: half tuplets are paired or completed.
    if (IsTupletSearch())
        CompleteTuplets();
    // After this: no arc lies on a tuplet bracket.
    RemoveArcsUnderTuplets();
}

void CLocLongLocalizer::GetSearchBand(int i, int& upper, int& lower) const {
    const TLongStaveGeometry g = GeometryOfStave(i);
    const TStave* stave = m_hub->GetOrCreateStave(i).GetParams().GetStave();
    const int64_t y0 = g.y0;
    const int64_t h = g.H;

    // Upper bound: a system's first stave looks 2H above its top line; a later stave of the system meets
    // the stave above in the middle between that stave's bottom line and its own top line.
    if (i == 0 || StartsSystem(stave)) {
        upper = int(std::max<int64_t>(0, y0 - kBandAboveStaveHeights * h));
    } else {
        const TLongStaveGeometry previous = GeometryOfStave(i - 1);
        upper = int((int64_t(previous.TopLineY(g.x0)) + previous.H + y0) / 2);
    }

    // Lower bound: a system's last stave looks 3H below its top line, never past the page; otherwise the
    // middle between its bottom line and the next stave's top line.
    const TStave* next =
        i + 1 < m_staveCount ? m_hub->GetOrCreateStave(i + 1).GetParams().GetStave() : nullptr;
    if (i + 1 >= m_staveCount || StartsSystem(next)) {
        lower = int(std::min<int64_t>(g.pageHeight, y0 + kBandBelowStaveHeights * h));
    } else {
        const TLongStaveGeometry following = GeometryOfStave(i + 1);
        lower = int((int64_t(following.TopLineY(g.x0)) + y0 + h) / 2);
    }
}

void CLocLongLocalizer::ScanStaveBand(int left, int top, int right, int bottom) {
    const int w = m_geometry.W;
    m_minArcGap = w / 2;

    TPixelRect band{left, top, right, bottom};
    m_image->ClipRectToPage(band);
    if (band.IsEmpty())
        return;

    // The row counts of the band: scratch buffer 5 must hold every row of it (a buffer too short for the
    // band would be read past its end, so such a band is not scanned).
    int16_t* buffer = m_params.GetTrBuf(5);
    if (buffer == nullptr)
        throw CLocExc_BadStaveParamsTrBuf();
    const int rows = band.Height();
    if (m_params.GetTrBufLength() < rows)
        return;
    TShortRect box;
    box.Set(band.left, band.top, band.right, band.bottom);
    int minCount = 0, maxCount = 0, meanCount = 0;
    m_image->GetRowProjection(box, minCount, maxCount, meanCount, std::span<int16_t>(buffer, size_t(rows)));
    // The searches that the segments start may use the scratch buffers themselves: the counts are kept
    // apart for the two passes.
    const std::vector<int16_t> counts(buffer, buffer + rows);

    // Every black run of the row longer than W, handed over as a segment. A run may start left of the band
    // or end right of it; the walk goes on from each run's end, so it always advances.
    const auto scanRow = [&](int y, bool topDown) {
        if (counts[size_t(y - band.top)] <= w)
            return;
        int x = band.left;
        while (x < band.right) {
            int first = x, end = x;
            const bool gap = m_image->GetRowRun(first, end, y) != 0;
            if (!gap && end - first > w)
                ClassifySegment(TArcSegment{first, y, end}, topDown);
            x = std::max(end, x + 1);
        }
    };
    for (int y = band.top; y < band.bottom; ++y)
        scanRow(y, true);
    // The bottom-up pass leaves out the band's top row, which the top-down pass saw first.
    for (int y = band.bottom - 1; y > band.top; --y)
        scanRow(y, false);
}

void CLocLongLocalizer::ClassifySegment(const TArcSegment& segment, bool topDown) {
    if (m_stave == nullptr)
        return;
    const int middle = segment.Middle();

    // A piece of a stave line.
    const TStaveLines lines = StaveLinesAt(*m_stave, middle);
    const int tolerance = (m_geometry.T / kStaveLineCount + kLineSlack) / 2;
    for (int k = 0; k < lines.lineCount; ++k)
        if (std::abs(lines.y[size_t(k)] - segment.y) <= tolerance)
            return;

    // A piece of an arc or hairpin already found.
    for (const auto& arc : m_arcs) {
        const TPixelRect& box = arc->box;
        if (box.top <= segment.y && segment.y < box.bottom && box.left <= segment.x1 &&
            segment.x0 <= box.right)
            return;
    }

    TArcSegment tried = segment;
    // Endings and tuplet brackets lie over (or, for brackets, under) the notes: they are looked for from
    // above only. Neither try ends the classification.
    if (topDown) {
        TrySegment(ESegmentTry::Ending, tried, topDown);
        tried = segment;
        if (IsTupletSearch() &&
            (segment.y < m_geometry.TopLineY(middle) || segment.y > m_geometry.BottomLineY(middle))) {
            TrySegment(ESegmentTry::TupletBracket, tried, topDown);
            tried = segment;
        }
    }
    if (TrySegment(ESegmentTry::Crescendo, tried, topDown))
        return;
    tried = segment;
    if (TrySegment(ESegmentTry::Decrescendo, tried, topDown))
        return;
    tried = segment;
    TrySegment(ESegmentTry::Arc, tried, topDown);
}

bool CLocLongLocalizer::TrySegment(ESegmentTry what, TArcSegment& segment, bool topDown) {
    switch (what) {
    case ESegmentTry::Ending:
        return FindEnding(segment);
    case ESegmentTry::TupletBracket:
        TryBracketTuplet(segment);
        return false;
    case ESegmentTry::Crescendo:
        return FindCrescendo(segment);
    case ESegmentTry::Decrescendo:
        return FindDecrescendo(segment);
    case ESegmentTry::Arc:
        FindArc(segment, topDown);
        return false;
    }
    return false;
}

void CLocLongLocalizer::ApplyToPage(CRecogPageResult& pageResult, int cursor) {
    // The page result creates the symbols as the default insert mode does; the palette's tool mode is
    // neither read nor changed here (it belongs to the user-interface thread).
    const size_t count = m_arcs.size();

    // An arc is passed over when it lies on a tuplet bracket, meets a stem, a note or a rest, or is a
    // hairpin that another one covers.
    const auto passedOver = [&](size_t i) {
        const CArcheInfo& arc = *m_arcs[i];
        return IsInsideTupletBox(arc.body) || m_hub->MeetsStemNoteOrRest(arc.body) ||
               (arc.IsHairpin() && IsDuplicateHairpin(i));
    };
    // The other arcs of its stave whose body boxes cover more than half of its body's width.
    const auto overlapping = [&](size_t i) {
        std::vector<const CArcheInfo*> found;
        const CArcheInfo& arc = *m_arcs[i];
        const int64_t width = arc.body.Width();
        if (width <= 0)
            return found;
        for (size_t j = 0; j < m_arcs.size(); ++j) {
            const CArcheInfo& other = *m_arcs[j];
            if (j != i && other.stave == arc.stave &&
                CommonWidth(arc.body, other.body) * 1000 / width > kBodyOverlapPermille)
                found.push_back(&other);
        }
        return found;
    };

    // After this: the hairpins that follow a dynamic mark start at its chord.
    AnchorHairpinsAfterDynamics();
    // After this: the hairpins broken over a line end are in the score, each as one.
    JoinBrokenHairpins(pageResult, cursor, [&](size_t i) { return !passedOver(i); });
    // A piece cut off open at its narrow end is a hairpin only as part of one broken over a line end; left
    // unjoined it is dropped.
    for (size_t i = 0; i < count; ++i)
        if (m_arcs[i]->IsHairpin() && m_arcs[i]->blunt)
            m_arcs[i]->applied = true;

    // An arc for the slur passes is passed over when its curve (not its whole body box, which holds
    // the chords under a slur) meets a stem, a note or a rest.
    const auto slurPassedOver = [&](size_t i) {
        const CArcheInfo& arc = *m_arcs[i];
        if (arc.IsHairpin())
            return passedOver(i);
        return IsInsideTupletBox(arc.body) ||
               CurveMeetsStemNoteOrRest(*m_hub, arc, GeometryOfStave(arc.stave).W);
    };

    // After this: the slurs broken over a line end whose piece on the next line arcs on past its first chord
    // are in the score, each as one (else the tie pass takes the first piece as a half tie).
    JoinSlursArcingOnPastLineStart(pageResult, cursor, [&](size_t i) { return !slurPassedOver(i); });

    // After this: every arc that is no symbol's part is a tie where the page result finds its heads, and
    // every hairpin is in the score.
    for (size_t i = 0; i < count; ++i)
        if (!m_arcs[i]->applied && !passedOver(i))
            m_arcs[i]->Apply(pageResult, cursor, false, overlapping(i));

    // After this: the slurs broken over a line end are in the score, each as one.
    JoinBrokenSlurs(pageResult, cursor, [&](size_t i) { return !slurPassedOver(i); });

    // After this: the arcs left over are slurs, except those lying between a tie above and a tie below
    // (the inner ties of a chord), which stay ties or nothing.
    for (size_t i = 0; i < count; ++i) {
        CArcheInfo& arc = *m_arcs[i];
        if (arc.applied || m_hub->IntersectsLongPedal(arc.body))
            continue;
        bool tieAbove = false, tieBelow = false;
        for (size_t j = 0; j < m_arcs.size() && !(tieAbove && tieBelow); ++j) {
            const CArcheInfo& tie = *m_arcs[j];
            if (j == i || tie.kind != CArcheInfo::kKindTie || tie.stave != arc.stave ||
                CommonWidth(tie.body, arc.body) <= 0)
                continue;
            tieAbove = tieAbove || tie.box.top < arc.box.top;
            tieBelow = tieBelow || tie.box.bottom > arc.box.bottom;
        }
        if (!slurPassedOver(i))
            arc.Apply(pageResult, cursor, !(tieAbove && tieBelow), overlapping(i));
    }

    // After this: the tuplets are in the score, square brackets first, then beam groups, then curved
    // brackets.
    ApplyTuplets(pageResult, cursor, CTuplet::kSquareBracket);
    ApplyTuplets(pageResult, cursor, CTuplet::kBeamGroup);
    ApplyTuplets(pageResult, cursor, CTuplet::kCurvedBracket);

    // After this: the endings mark their barlines, except those that are part of a guitar chord's frame.
    for (const auto& ending : m_endings) {
        if (!pageResult.SelectStaveByNumber(cursor, ending->stave))
            continue;
        TPixelRect guitarTest = ending->box;
        if (m_hub->FindGuitarOverlap(guitarTest) != nullptr)
            continue;
        TPixelRect box = ending->box;
        pageResult.InsertEnding(cursor, box, ending->leftHook, ending->rightHook, ending->numbers);
    }
}

const CTuplet* CLocLongLocalizer::FindTupletAtBox(const TPixelRect& rect) const {
    for (size_t i = 0; i < m_tuplets.size(); ++i)
        if (IsTupletApplicable(i) && m_tuplets[i]->NumberCovers(rect))
            return m_tuplets[i].get();
    return nullptr;
}

void CLocLongLocalizer::RemoveBeamTupletAtBox(const TPixelRect& rect) {
    for (size_t i = 0; i < m_tuplets.size(); ++i) {
        if (m_tuplets[i]->kind == CTuplet::kBeamGroup && IsTupletApplicable(i) &&
            m_tuplets[i]->NumberCovers(rect)) {
            // Nobody keeps the tuplet taken out: it is deleted here.
            m_tuplets.erase(m_tuplets.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}
