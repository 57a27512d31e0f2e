/*
 * Gathers rest candidates into one item per rest and later writes each item to the page result.
 * Filing compares a candidate with the items in the order they were filed, and the first rule that
 * fits either absorbs or drops it. Applying an item runs the other way round the page: it looks
 * for a fermata, stores that box in the item, counts augmentation dots, and then inserts the rest
 * with both answers. The stored fermata boxes are what IsInsideExtraArea tests, so it answers true
 * only after rests have been applied. The hub supplies stave sizes and the run-length image;
 * without them the searches report nothing and the rest is inserted plain.
 */
#include "recognition/symbols/LocMgrRest.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/DotFinder.h"
#include "recognition/notes/MarkDetector.h"
#include "recognition/symbols/LocPageHub.h"
#include "score/model/RestChunk.h"

namespace {

// Note values of the rests a classifier piece may belong to (whole and half rests, drawn as blocks).
constexpr int kWholeRest = 2;
constexpr int kHalfRest = 3;
// Augmentation dots a rest can carry.
constexpr int kMaxDots = 3;
// The rest's fermata answers are the detector's bits.
static_assert(CLocMgrRest::kFermataAbove == int(MarkDetector::kFermataAbove));
static_assert(CLocMgrRest::kFermataBelow == int(MarkDetector::kFermataBelow));
// Fermata placements of a rest chunk.
constexpr int kPlacedAbove = -1;
constexpr int kPlacedBelow = 1;

// Linear search over a handful of class codes; the list lives only for the call.
bool IsIn(int code, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

TBox BoxOf(const TPixelRect& rect) {
    // Right and bottom are exclusive, so the differences are the sizes: columns 10 to 14 give a
    // width of 4.
    return TBox{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

TPixelRect Union(const CLocMgr::TLocMgrData& a, const TPixelRect& b) {
    return TPixelRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                      std::max(a.bottom, b.bottom)};
}

void SetRect(CLocMgr::TLocMgrData& item, const TPixelRect& rect) {
    item.left = rect.left;
    item.top = rect.top;
    item.right = rect.right;
    item.bottom = rect.bottom;
}

// A fraction of the spacing in whole pixels, truncated toward zero.
int Spacings(double factor, int spacing) {
    // With a spacing of 16, 0.3 gives 4 (from 4.8) and 1.2 gives 19 (from 19.2).
    return int(factor * spacing);
}

} // namespace

// The rules are tried in turn for each item, so their order matters: a piece beside a block rest
// is taken before the test for split halves, and the test for a repeated find comes last. An
// absorbed candidate leaves the item's value and classCode as the first candidate set them.
void CLocMgrRest::AddRest(int stave, const TPixelRect& rect, int restKind, int classCode) {
    const CLocPageHub* hub = GetHub();
    const int s = hub ? hub->GetLineSpacing(stave) : 0;
    // Rounded up, so a spacing of 15 gives 8. Without a hub or a known stave the spacing is 0 and
    // so is this limit.
    const int halfSpacing = (s + 1) / 2;
    const TBox candidate = BoxOf(rect);
    for (int i = 0; i < GetCount(); ++i) {
        auto& item = static_cast<TRestItem&>(ItemAt(i));
        const TBox existing = BoxOf(TPixelRect{item.left, item.top, item.right, item.bottom});
        const bool rowsMeet = existing.GetOverlapHeight(candidate) > 0;
        const bool columnsMeet = existing.GetOverlapWidth(candidate) > 0;
        // A classifier piece right beside a whole or half rest belongs to it; a narrow block grows over it.
        if (IsIn(classCode, {112, 113}) && (item.value == kWholeRest || item.value == kHalfRest) &&
            rowsMeet && existing.GetHorizontalGap(candidate) <= s) {
            // Only a block no wider than half a spacing takes in the piece's rectangle. Beside a
            // wider block the piece is dropped and the rectangle stays, but the candidate is used
            // up in both cases.
            if (existing.width <= halfSpacing)
                SetRect(item, Union(item, rect));
            return;
        }
        // The upper and lower halves of one rest, found apart.
        for (const auto& codes : {std::initializer_list<int>{114, 197, 198}, {115, 199, 200}}) {
            // Both codes must come from the same group: 114 joins 197 or 198, but never 115. The
            // second half's restKind is not compared, so the halves join even if they were given
            // different kinds.
            if (IsIn(item.classCode, codes) && IsIn(classCode, codes) && columnsMeet &&
                existing.GetVerticalGap(candidate) <= halfSpacing) {
                SetRect(item, Union(item, rect));
                return;
            }
        }
        // The same rest found twice.
        if (item.value == restKind && existing.Intersects(candidate))
            return;
    }
    auto item = std::make_unique<TRestItem>();
    item->stave = stave;
    SetRect(*item, rect);
    item->value = restKind;
    item->classCode = classCode;
    AppendItem(std::move(item));
}

// The far corner is the last pixel inside the box, hence the minus 1. Since the area is an upright
// rectangle, holding these two opposite corners means holding the whole box.
bool CLocMgrRest::IsInsideExtraArea(const TBox& box) const {
    const int x0 = box.x;
    const int y0 = box.y;
    const int x1 = box.x + box.width - 1;
    const int y1 = box.y + box.height - 1;
    for (int i = 0; i < GetCount(); ++i) {
        const TPixelRect& extra = GetRest(i).extra;
        if (extra.IsEmpty())
            continue;
        // A fermata box at columns 100 to 120 and rows 40 to 50 gives dx 10 and dy 5, so the area
        // tested is columns 90 to 130 and rows 35 to 55.
        const int dx = extra.Width() / 2;
        const int dy = extra.Height() / 2;
        const TPixelRect area{extra.left - dx, extra.top - dy, extra.right + dx, extra.bottom + dy};
        const auto inside = [&area](int x, int y) {
            return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
        };
        if (inside(x0, y0) && inside(x1, y1))
            return true;
    }
    return false;
}

const CLocMgrRest::TRestItem& CLocMgrRest::GetRest(int n) const {
    // The cast is unchecked and relies on items being filed as TRestItem, as AddRest does.
    return static_cast<const TRestItem&>(GetItem(n));
}

void CLocMgrRest::ApplyItem(int i, CRecogPageResult& pageResult, int cursor) {
    auto& item = static_cast<TRestItem&>(ItemAt(i));
    int spacing = 0;
    int staveHeight = 0;
    if (CLocPageHub* hub = GetHub()) {
        spacing = hub->GetLineSpacing(item.stave);
        // GetStave throws for a number outside the slots, whereas GetLineSpacing answers 0; this
        // test keeps a rest with such a number from ending the apply.
        if (item.stave >= 0 && item.stave < CLocPageHub::kStaveSlots)
            if (const CLocStave* stave = hub->GetStave(item.stave))
                staveHeight = stave->GetParams().GetStaveHeight();
    }
    TPixelRect fermataBox;
    const TPixelRect rect{item.left, item.top, item.right, item.bottom};
    // The fermata comes before the insert so that its box is kept in the item even when InsertRest
    // returns no rest.
    const int fermata = FindFermata(rect, fermataBox);
    if (fermata == kFermataAbove || fermata == kFermataBelow)
        item.extra = fermataBox;
    const int dots = CountDots(item, spacing, staveHeight);
    CRestChunk* rest = pageResult.InsertRest(cursor, item.left, item.value, dots, ResultBox(item));
    // A fermata over the rest is placed above it (-1), one under it below (+1).
    if (rest != nullptr && fermata == kFermataAbove)
        rest->SetFermata(kPlacedAbove);
    else if (rest != nullptr && fermata == kFermataBelow)
        rest->SetFermata(kPlacedBelow);
}

// Walks to the right from dot to dot. With a spacing of 16 the first window runs from 4 to 19
// columns past the rest and starts 4 rows above its top, and a dot must measure 3 to 11 pixels.
// The count ends at the first window without a dot, at a find that fails the dot test, or at three
// dots.
int CLocMgrRest::CountDots(const TRestItem& item, int spacing, int staveHeight) {
    TPixelRect window{item.right + Spacings(0.3, spacing), item.top - Spacings(0.3, spacing),
                      item.right + Spacings(1.2, spacing), item.bottom};
    int dots = 0;
    while (dots < kMaxDots) {
        TBox dot;
        if (!FindDot(window, Spacings(0.2, spacing), Spacings(0.7, spacing), dot) ||
            !PassesDotTest(dot, staveHeight))
            break;
        ++dots;
        // The next dot follows this one within 1.2 spacings.
        window.left = dot.x + dot.width;
        // Only the columns move on; the rows stay those of the first window, so all dots are
        // sought at the rest's height.
        window.right = window.left + Spacings(1.2, spacing);
    }
    // The wider search runs only when the first one found nothing, starts right at the rest's edge
    // and can add one dot at most. Clipping comes first, so a rest at the page's right edge leaves
    // an empty box and no search.
    if (dots == 0) {
        TBox beside{item.right, item.top, Spacings(1.5, spacing), item.bottom - item.top};
        if (CLocPageHub* hub = GetHub())
            hub->ClipBoxToPage(beside);
        if (!beside.IsEmpty() && FindDotBeside(beside))
            dots = 1;
    }
    return dots;
}

// Each missing prerequisite (image, stave, line data, a non-empty box) gives the answer 0, which
// ApplyItem treats as no fermata. The output rectangle is written only for a single fermata.
int CLocMgrRest::FindFermata(const TPixelRect& rest, TPixelRect& fermata) {
    CLocPageHub* hub = GetHub();
    CRleImage* image = hub ? hub->GetRleImage() : nullptr;
    if (image == nullptr)
        return 0;
    // The rest stands on the stave nearest to it; the detector measures from that stave's lines.
    const CLocStave* stave = hub->FindNearestStave(rest);
    if (stave == nullptr)
        return 0;
    const CLocStaveParams& params = stave->GetParams();
    const TStave* lines = params.GetStave();
    if (lines == nullptr || lines->spacing <= 0)
        return 0;
    TMarkSearch search;
    // The search works in 16-bit coordinates. Clamping can collapse a rectangle far outside that
    // range, so emptiness is tested afterwards.
    search.chordBox.Set(ClampToShort(rest.left), ClampToShort(rest.top), ClampToShort(rest.right),
                        ClampToShort(rest.bottom));
    if (search.chordBox.IsEmpty())
        return 0;
    int firstX = 0, firstY = 0;
    try {
        params.GetStaveOrigin(firstX, firstY);
    } catch (const CLocExc&) {
        return 0;
    }
    const int centreX = (search.chordBox.left + search.chordBox.right) / 2;
    search.lineThickness = lines->lineBandLevel;
    search.headWidth = params.GetFirstHeadMean();
    // The stave's top is taken under the rest's centre, not at the stave's start: with a slope of
    // 0.01 and a centre 550 columns right of the origin, the top lies 5 rows lower.
    search.staveTop = firstY + int((centreX - firstX) * params.GetSlope());
    search.staveHeight = params.GetStaveHeight();
    search.staveBottom = search.staveTop + search.staveHeight;
    search.params = &params;
    TShortRect above, below;
    uint32_t found = 0;
    try {
        found = MarkDetector(*image).FindFermata(search, above, below);
    } catch (const CLocExc&) {
        // A stave without scratch buffers is searched for no fermata; the rest is filed all the same.
        return 0;
    }
    // One fermata, over or under the rest; with both the answer names neither.
    if (found == MarkDetector::kFermataAbove) {
        fermata = TPixelRect{above.left, above.top, above.right, above.bottom};
        return kFermataAbove;
    }
    if (found == MarkDetector::kFermataBelow) {
        fermata = TPixelRect{below.left, below.top, below.right, below.bottom};
        return kFermataBelow;
    }
    // With both bits set this returns 12, which matches neither constant in ApplyItem, so no box
    // is stored and no placement set. With no bit set it returns 0.
    return int(found);
}

bool CLocMgrRest::FindDot(const TPixelRect& window, int minSize, int maxSize, TBox& dot) {
    CLocPageHub* hub = GetHub();
    // A spacing below 5 makes CountDots pass a minSize of 0, which is refused here, so such a rest
    // relies on the wider search alone.
    if (hub == nullptr || hub->GetRleImage() == nullptr || minSize < 1)
        return false;
    TShortRect box;
    box.Set(ClampToShort(window.left), ClampToShort(window.top), ClampToShort(window.right),
            ClampToShort(window.bottom));
    hub->GetRleImage()->ClipShortRectToPage(box);
    if (box.IsEmpty())
        return false;
    // The row projection and the traced edges (two words a row) of the window.
    std::vector<int16_t> projection(size_t(box.Height())), edges(2 * size_t(box.Height()) + 2);
    TShortRect found;
    if (DotFinder(*hub->GetRleImage(), hub).FindDot(box, projection, edges, minSize, maxSize, 0, found) == 0)
        return false;
    // dot is written only on success; CountDots reads it only after a true answer.
    dot = TBox{found.left, found.top, found.Width(), found.Height()};
    return true;
}

bool CLocMgrRest::PassesDotTest(const TBox& dot, int staveHeight) {
    CLocPageHub* hub = GetHub();
    // The image is checked before the finder is built on it, so a missing hub or image counts as a
    // failed test.
    return hub != nullptr && hub->GetRleImage() != nullptr &&
           DotFinder(*hub->GetRleImage(), hub).IsDot(dot, staveHeight);
}

bool CLocMgrRest::FindDotBeside(const TBox& box) {
    CLocPageHub* hub = GetHub();
    if (hub == nullptr || hub->GetRleImage() == nullptr)
        return false;
    // The box lies beside the rest, so its nearest stave is the rest's.
    const CLocStave* stave = hub->FindNearestStave(box.ToRect());
    if (stave == nullptr)
        return false;
    TBox dot;
    DotFinder(*hub->GetRleImage(), hub).FindDotInRegion(dot, box, nullptr, 0, stave->GetParams());
    // The search reports through its output box: a box still empty means that no dot was found.
    return !dot.IsEmpty();
}
