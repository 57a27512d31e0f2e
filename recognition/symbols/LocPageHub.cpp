/*
 * Owns the page's staves and symbol managers and answers the recognisers' questions about what
 * already lies where. Staves sit in numbered slots that are created on demand; the loops over
 * staves mostly run over the unbroken run of filled slots from 0, which is why they use a slot
 * without a null test. Overlap questions compare a rectangle with filed items, stems and notes,
 * and several of them replace the caller's rectangle with the one found. The last group of methods
 * restores or paints page areas in the bitmap and then rebuilds the run-length tables, which must
 * follow after every such change.
 */
#include "recognition/symbols/LocPageHub.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "image/PageImage.h"
#include "recognition/classifiers/JumpSignClassifier.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocSegment.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/LocLongLocalizer.h"

namespace {

// A stave of this many lines or fewer reaches its extra distance further toward its neighbour.
constexpr int kFewLines = 3;

bool IsSlot(int n) {
    // Valid numbers are 0 to kStaveSlots - 1; methods that must not throw ask this, the others go
    // through CheckSlot.
    return n >= 0 && n < CLocPageHub::kStaveSlots;
}

void CheckSlot(int n) {
    if (!IsSlot(n))
        throw CLocExc_BadNumStave(n);
}

// Rectangles that meet or touch (right and bottom exclusive, so a shared edge column counts).
bool MeetsWithEdges(const CLocMgr::TLocMgrData& item, int itemTop, const TPixelRect& rect) {
    return item.left <= rect.right && rect.left <= item.right && itemTop <= rect.bottom &&
           rect.top <= item.bottom;
}

// The first item of manager that meets rect (edges included, the item's top raised by raise(item)); rect
// becomes the item's rectangle.
template <typename Raise>
const CLocMgr::TLocMgrData* FindOverlap(const CLocMgr& manager, TPixelRect& rect, Raise raise) {
    // Items are tried in the order they are held, so with several overlaps the first one wins, not
    // the largest or nearest.
    for (int i = 0; i < manager.GetCount(); ++i) {
        const CLocMgr::TLocMgrData& item = manager.GetItem(i);
        if (MeetsWithEdges(item, item.top - raise(item), rect)) {
            // The raise only widens the test; the caller receives the item's own top. If nothing
            // meets, rect keeps its value.
            rect = TPixelRect{item.left, item.top, item.right, item.bottom};
            return &item;
        }
    }
    return nullptr;
}

TPixelRect RectOf(const TShortRect& rect) {
    return TPixelRect{rect.left, rect.top, rect.right, rect.bottom};
}

bool Overlaps(const TBox& box, const TShortRect& rect) {
    // An empty rectangle marks a box that was not set and meets nothing.
    return !rect.IsEmpty() && box.Intersects(TBox{rect.left, rect.top, rect.Width(), rect.Height()});
}

// Rebuilds the run-length page when it leaves scope, so that the run tables follow the bitmap also when a
// restore throws.
class CRebuildOnExit {
public:
    explicit CRebuildOnExit(CLocUsedArea& usedArea) : m_usedArea(usedArea) {}
    // An exception leaving a destructor during unwinding would end the program, so none is let
    // out.
    ~CRebuildOnExit() {
        try {
            m_usedArea.Rebuild();
        } catch (...) {
            // Out of memory while unwinding: the tables stay as they were; the page fails anyway.
        }
    }
    CRebuildOnExit(const CRebuildOnExit&) = delete;
    CRebuildOnExit& operator=(const CRebuildOnExit&) = delete;

private:
    CLocUsedArea& m_usedArea;
};

} // namespace

// rleImage is dereferenced for the stroke finders and must not be null. The members receive this
// while the hub is still being built, so their constructors cannot count on members declared after
// them.
CLocPageHub::CLocPageHub(CRleImage* rleImage, const CStaveLineModel* staveLineModel, CPageRecognizer* owner)
    : m_owner(owner), m_rleImage(rleImage), m_staveLineModel(staveLineModel),
      m_strokeFinder1(*rleImage, this), m_strokeFinder2(*rleImage, this), m_arpeggios(this), m_trash(this),
      m_guitar(this), m_guitarChord(this), m_text(this), m_beam(this), m_clef(this), m_keySign(this),
      m_timeSign(this), m_rest(this), m_barline(this), m_jumps(this), m_multiRests(this), m_graceNotes(this),
      m_ossia(this), m_measureRepeat(this), m_trill(this), m_fingering(this), m_longPedal(this),
      m_pedalPed(this), m_pedalStar(this),
      m_longLocalizer(std::make_unique<CLocLongLocalizer>(rleImage, this)), m_octaveLines(rleImage, this),
      m_usedArea(rleImage), m_jumpSignTable(CJumpSignClassifier::CompiledTable()) {
    // The order is part of the contract: IsDynamicOrPedal picks out one entry by its index
    // kDynamicFP, so a new dynamic must not shift the others unnoticed.
    m_dynamics = {std::make_unique<CDynamicPPPP>(this), std::make_unique<CDynamicPPP>(this),
                  std::make_unique<CDynamicPP>(this),   std::make_unique<CDynamicP>(this),
                  std::make_unique<CDynamicMP>(this),   std::make_unique<CDynamicFP>(this),
                  std::make_unique<CDynamicMF>(this),   std::make_unique<CDynamicF>(this),
                  std::make_unique<CDynamicFF>(this),   std::make_unique<CDynamicFFF>(this),
                  std::make_unique<CDynamicFFFF>(this), std::make_unique<CDynamicSF>(this),
                  std::make_unique<CDynamicSFZ>(this)};
    ResetStaves();
}

// Defined here, where the long localizer's header is included, because destroying an object
// through unique_ptr needs its complete type.
CLocPageHub::~CLocPageHub() = default;

// ---- Staves

void CLocPageHub::ResetStaves() {
    // Destroys the staves with their stems; pointers and references handed out earlier dangle
    // afterwards.
    for (auto& slot : m_staves)
        slot.reset();
    m_stavePairs.fill({1, 1});
    m_createdCount = 0;
}

// Two different failures: a number outside the slots throws, an empty slot gives null. The hub
// keeps ownership.
CLocStave* CLocPageHub::GetStave(int n) const {
    CheckSlot(n);
    return m_staves[size_t(n)].get();
}

CLocStave& CLocPageHub::GetOrCreateStave(int n) {
    CheckSlot(n);
    auto& slot = m_staves[size_t(n)];
    if (!slot) {
        // Only a failed allocation of the stave itself turns into CLocExc_NoMemory. An exception
        // from its constructor passes through, leaving the slot empty and the count unchanged.
        slot.reset(new (std::nothrow) CLocStave(this, n));
        if (!slot)
            throw CLocExc_NoMemory();
        ++m_createdCount;
    }
    return *slot;
}

// Counts up to the first gap, not the filled slots: with slots 0, 1 and 3 filled the answer is 2,
// while m_createdCount is 3.
int CLocPageHub::GetStaveCount() const {
    int count = 0;
    while (count < kStaveSlots && m_staves[size_t(count)])
        ++count;
    return count;
}

CLocStem& CLocPageHub::GetStemOfStave(int n, int m) {
    CLocStave* stave = GetStave(n);
    // Unlike GetStave, an empty slot is an error here, since there is no stem to return a
    // reference to.
    if (!stave)
        throw CLocExc_BadNumStave(n);
    return stave->GetStem(m);
}

std::pair<int32_t, int32_t>& CLocPageHub::GetStavePair(int n) {
    CheckSlot(n);
    return m_stavePairs[size_t(n)];
}

void CLocPageHub::RemoveStem(int n, int m) {
    CLocStave* stave = IsSlot(n) ? m_staves[size_t(n)].get() : nullptr;
    if (!stave)
        throw CLocExc_BadNumStave(n);
    // The beams drop the stem while m still names it in the stave; once the stave has removed it,
    // the number no longer identifies that stem.
    m_beam.RemoveStem(n, m);
    stave->RemoveStemAt(m);
}

template <typename Step>
CLocStave* CLocPageHub::WalkToNearestStave(const TPixelRect& rect, int* index, Step stave) const {
    // Walks the staves by number and stops as soon as the distance grows, so it relies on staves
    // being numbered down the page. With stave centres at rows 100, 300 and 500 and a rectangle
    // centred at 320, the distances are 220, 20 and 180, and stave 1 is returned. At equal
    // distances the later stave wins. Without any stave the answer is null and index stays
    // untouched.
    const int64_t centre = (int64_t(rect.top) + rect.bottom) / 2;
    CLocStave* previous = nullptr;
    int64_t previousDistance = 0;
    int n = 0;
    for (CLocStave* record = stave(0); record != nullptr; record = stave(++n)) {
        int x = 0;
        int y = 0;
        record->GetParams().GetStaveOrigin(x, y);
        // Computed in 64 bits, so that coordinates near the int limits do not overflow in the sum
        // or the difference.
        const int64_t distance = std::llabs(int64_t(y) + record->GetParams().GetStaveHeight() / 2 - centre);
        if (previous != nullptr && distance > previousDistance) {
            if (index)
                *index = n - 1;
            return previous;
        }
        previous = record;
        previousDistance = distance;
    }
    if (previous != nullptr && index)
        *index = n - 1;
    return previous;
}

CLocStave* CLocPageHub::FindNearestStave(const TPixelRect& rect, int* index) const {
    // Only staves that exist already are considered; nothing is created.
    const int count = GetStaveCount();
    return WalkToNearestStave(rect, index,
                              [&](int n) { return n < count ? m_staves[size_t(n)].get() : nullptr; });
}

CLocStave* CLocPageHub::FindOrCreateNearestStave(const TPixelRect& rect, int* index) {
    const TStaveTable* table = m_owner ? m_owner->GetStaveTable() : nullptr;
    // The count comes from the stave table and is clamped to the slots, because GetOrCreateStave
    // throws beyond them. Without an owner or table it is 0 and the answer is null.
    const int count = table ? std::clamp(int(table->staveCount), 0, kStaveSlots) : 0;
    // The walk creates the staves it visits, in general up to the one after the nearest, as it
    // must see the distance grow before it stops.
    return WalkToNearestStave(rect, index, [&](int n) { return n < count ? &GetOrCreateStave(n) : nullptr; });
}

CLocStave* CLocPageHub::FindStaveByParams(const CLocStaveParams* params) const {
    // Compares addresses, not contents: params must be the very object inside one of the staves. A
    // copy finds nothing.
    for (const auto& slot : m_staves)
        if (slot && &slot->GetParams() == params)
            return slot.get();
    return nullptr;
}

// Gives the row halfway between the last line of stave n and the first line of stave n + 1 at
// column x. Both numbers must be valid slots, so the highest slot throws even when it holds the
// last stave.
int CLocPageHub::GetYBetweenStaves(int n, int x) const {
    CheckSlot(n);
    CheckSlot(n + 1);
    // Below the last stave there is no neighbour, so the space reaches down to the page's bottom
    // row.
    if (n + 1 == GetStaveCount())
        return GetPageHeight() - 1;
    const CLocStave* upper = m_staves[size_t(n)].get();
    const CLocStave* lower = m_staves[size_t(n + 1)].get();
    if (!upper || !upper->GetParams().GetStave())
        throw CLocExc_BadNumStave(n);
    if (!lower || !lower->GetParams().GetStave())
        throw CLocExc_BadNumStave(n + 1);
    const auto linesAt = [x](const TStave& stave) {
        TStaveLines lines;
        lines.x = x;
        InterpolateStaveLines(lines, stave);
        // The clamp keeps the index of the last line inside the array, also for a stave that
        // reports no lines.
        lines.lineCount = std::clamp<int32_t>(lines.lineCount, 1, TStaveLines::kMaxLines);
        return lines;
    };
    const TStaveLines above = linesAt(*upper->GetParams().GetStave());
    const TStaveLines below = linesAt(*lower->GetParams().GetStave());
    int64_t last = above.y[size_t(above.lineCount - 1)];
    int64_t first = below.y[0];
    // A three-line stave with its last line at row 200 and an extra distance of 10 counts as
    // ending at 210; above a five-line stave starting at row 300 the result is 255.
    if (above.lineCount <= kFewLines)
        last += above.lastWord;
    if (below.lineCount <= kFewLines)
        first -= below.lastWord;
    return int((last + first) / 2);
}

int CLocPageHub::FindStavesTouchingBox(const TPixelRect& rect, std::vector<int>& staves) const {
    // Earlier contents of the caller's vector are dropped; the numbers come out in ascending
    // order.
    staves.clear();
    const TBox box = BoxFromRect(rect);
    const int count = GetStaveCount();
    for (int n = 0; n < count; ++n)
        if (m_staves[size_t(n)]->BoxTouchesStave(box))
            staves.push_back(n);
    return int(staves.size());
}

int CLocPageHub::GetLineSpacing(int n) const {
    // An unknown stave or one without line data gives 0 instead of an exception, so callers such
    // as CLocMgrRest::AddRest need no check of their own but must cope with a spacing of 0.
    if (!IsSlot(n) || !m_staves[size_t(n)])
        return 0;
    const TStave* stave = m_staves[size_t(n)]->GetParams().GetStave();
    return stave ? stave->spacing : 0;
}

// ---- Page geometry

int CLocPageHub::GetPageWidth() const {
    // Without an owner the page measures 0 by 0: IsBoxInPage then refuses every box and the clip
    // methods return empty ones.
    return m_owner ? m_owner->GetPageBitmap().width : 0;
}

int CLocPageHub::GetPageHeight() const {
    return m_owner ? m_owner->GetPageBitmap().height : 0;
}

bool CLocPageHub::IsBoxInPage(const TBox& box) const {
    // The last pixel must lie inside the page, so a box ending exactly at the page edge passes.
    // The sums are made in 64 bits, so a huge width cannot wrap round to a small number.
    return box.width > 0 && box.height > 0 && box.x >= 0 && box.y >= 0 &&
           int64_t(box.x) + box.width - 1 < GetPageWidth() &&
           int64_t(box.y) + box.height - 1 < GetPageHeight();
}

void CLocPageHub::ClipBoxToPage(TBox& box) const {
    const int width = GetPageWidth();
    const int height = GetPageHeight();
    if (box.x < 0)
        box.x = 0;
    // At a page width of 100, a box at column 90 with width 30 is cut to width 10. A box that
    // starts beyond the edge gets a width of 0 or less and is emptied below.
    if (int64_t(box.x) + box.width - 1 >= width)
        box.width = width - box.x;
    if (box.y < 0)
        box.y = 0;
    if (int64_t(box.y) + box.height - 1 >= height)
        box.height = height - box.y;
    if (box.width <= 0 || box.height <= 0)
        box = TBox{};
}

void CLocPageHub::ClipRectToPage(TPixelRect& rect) const {
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, GetPageWidth());
    rect.bottom = std::min(rect.bottom, GetPageHeight());
    // A rectangle wholly outside the page ends with crossed or equal edges; it is reset to zeros
    // so that callers see one form of empty.
    if (rect.IsEmpty())
        rect = TPixelRect{};
}

// ---- Questions of the recognisers

const CLocMgr::TLocMgrData* CLocPageHub::FindGuitarOverlap(TPixelRect& rect) const {
    // A diagram 60 rows tall with its top at row 120 is met from row 110 on, yet rect receives the
    // top 120.
    return FindOverlap(m_guitar, rect,
                       [](const CLocMgr::TLocMgrData& item) { return (item.bottom - item.top) / 6; });
}

const CLocMgr::TLocMgrData* CLocPageHub::FindTimeSignatureOverlap(TPixelRect& rect) const {
    return FindOverlap(m_timeSign, rect, [](const CLocMgr::TLocMgrData&) { return 0; });
}

const CLocMgr::TLocMgrData* CLocPageHub::FindClefOverlap(TPixelRect& rect) const {
    return FindOverlap(m_clef, rect, [](const CLocMgr::TLocMgrData&) { return 0; });
}

bool CLocPageHub::IntersectsLongPedal(const TPixelRect& rect) const {
    return m_longPedal.IntersectsAnyItem(rect);
}

template <typename NoteBox> bool CLocPageHub::IntersectsAnyNote(const TBox& box, NoteBox noteBox) const {
    const int count = GetStaveCount();
    for (int n = 0; n < count; ++n) {
        CLocStave& stave = *m_staves[size_t(n)];
        for (int m = 0; m < stave.GetStemCount(); ++m) {
            const CLocStem& stem = stave.GetStem(m);
            // The count is clamped to the array before it serves as a loop limit, so a bad count
            // cannot read past the note slots.
            const int notes = std::clamp(stem.noteCount, 0, CLocStem::kNoteSlots);
            for (int k = 0; k < notes; ++k)
                if (Overlaps(box, noteBox(stem.notes[size_t(k)])))
                    return true;
        }
    }
    return false;
}

// Asks for the notes' accidental boxes; the heads are asked separately by IntersectsNoteHead.
bool CLocPageHub::IntersectsNoteBox(const TBox& box) const {
    return IntersectsAnyNote(box,
                             [](const CLocNote& note) -> const TShortRect& { return note.accidentalBox; });
}

bool CLocPageHub::IntersectsNoteHead(const TBox& box) const {
    return IntersectsAnyNote(box, [](const CLocNote& note) -> const TShortRect& { return note.headBox; });
}

// Pedal marks are asked before the dynamics, and the first hit ends the search. Its rectangle
// replaces box; without a hit box is unchanged. The entry kDynamicFP is left out here, while
// FindDynamicMeeting asks all of them.
bool CLocPageHub::IsDynamicOrPedal(TBox& box) const {
    TPixelRect rect = RectFromBox(box);
    const auto holds = [&rect](const CLocMgr& recogniser) {
        return FindOverlap(recogniser, rect, [](const CLocMgr::TLocMgrData&) { return 0; }) != nullptr;
    };
    bool found = holds(m_pedalPed) || holds(m_pedalStar);
    for (int k = 0; k < kDynamicCount && !found; ++k)
        if (k != kDynamicFP)
            found = holds(*m_dynamics[size_t(k)]);
    if (found)
        box = BoxFromRect(rect);
    return found;
}

bool CLocPageHub::FindDynamicMeeting(TPixelRect& rect) const {
    // The first hit also overwrites rect with the found item's rectangle, so a caller that still
    // needs its own must keep a copy.
    for (const std::unique_ptr<CDynamicSymbol>& dynamic : m_dynamics)
        if (FindOverlap(*dynamic, rect, [](const CLocMgr::TLocMgrData&) { return 0; }) != nullptr)
            return true;
    return false;
}

bool CLocPageHub::IntersectsOctaveLine(const TPixelRect& rect) const {
    return m_octaveLines.IntersectsAny(rect);
}

bool CLocPageHub::IsInsideMarkArea(const TBox& box) const {
    // A stem's fermata area holds the box when it holds both of its corners.
    TLocSegment corners;
    // Both corners are pixels inside the box: a box at (10, 10) of 20 by 5 gives (10, 10) and (29,
    // 14).
    corners.Set(box.x, box.y, box.x + box.width - 1, box.y + box.height - 1, 1);
    for (int n = 0; n < std::min(GetCreatedCount(), kStaveSlots); ++n) {
        CLocStave* stave = GetStave(n);
        if (stave == nullptr)
            continue;
        for (int m = 0; m < stave->GetStemCount(); ++m)
            if (stave->GetStem(m).FermataContains(corners))
                return true;
    }
    return m_rest.IsInsideExtraArea(box);
}

bool CLocPageHub::IntersectsBeam(const TBox& box, int minLength) const {
    for (int i = 0; i < m_beam.GetGroupCount(); ++i) {
        const CLocBeamPage& group = m_beam.GetGroup(i);
        // A minLength below 1 switches the filter off. Length is measured in columns only, so a
        // beam's slope does not count.
        if (minLength >= 1 && std::abs(group.line.x1 - group.line.x0) < minLength)
            continue;
        try {
            // The start value -1 lies outside the slots, so if no stem sets it, GetStave throws
            // and the group is skipped by the handler below.
            int stave = -1, bottomEnd = 0;
            group.GetPrevailingStem(stave, bottomEnd);
            const CLocStave* record = GetStave(stave);
            if (record != nullptr && group.line.ReachesBox(box, record->GetParams()))
                return true;
        } catch (const CLocExc&) {
            // A group without stems or on a stave outside the slots has no band to ask.
        }
    }
    return false;
}

bool CLocPageHub::FindBeamOverlap(TPixelRect& rect, int minWidth) const {
    for (int i = 0; i < m_beam.GetGroupCount(); ++i) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        m_beam.GetGroupStart(i, x0, y0);
        m_beam.GetGroupEnd(i, x1, y1);
        // The ends are sorted because a beam may rise or fall. A level beam gives a span without
        // height, which the edge-inclusive test below can still match.
        const TPixelRect span{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
        if (minWidth >= 1 && span.Width() < minWidth)
            continue;
        // Edges included: a rectangle touching the span meets it.
        if (span.left <= rect.right && rect.left <= span.right && span.top <= rect.bottom &&
            rect.top <= span.bottom) {
            rect = span;
            return true;
        }
    }
    return false;
}

// Asks just the managers that GetManagers lists. Arpeggios, dynamics, pedal marks and octave lines
// are not among them, so an area can count as free although one of those lies in it.
bool CLocPageHub::IsAreaFree(const TShortRect& rect) const {
    const TPixelRect area = RectOf(rect);
    const auto managers = GetManagers();
    return std::none_of(managers.begin(), managers.end(),
                        [&area](const CLocMgr* manager) { return manager->IntersectsAnyItem(area); });
}

// ---- The saved page

void CLocPageHub::SetSavedPage(std::unique_ptr<PageImage> block) {
    // The hub takes ownership, and a page saved earlier is freed by the assignment.
    m_savedPage = std::move(block);
}

void CLocPageHub::FreeSavedPage() {
    m_savedPage.reset();
}

bool CLocPageHub::SwapSavedPage() {
    // Without a saved page the answer is false and the working page is not touched.
    return m_savedPage != nullptr && m_usedArea.SwapPage(*m_savedPage);
}

void CLocPageHub::RestoreLedgerZones() {
    // Declared first so that its destructor runs after the loop, rebuilding the tables once for
    // all stems instead of once for each.
    CRebuildOnExit rebuild(m_usedArea);
    // A saved page of another size than the page has nothing to give back.
    const uint8_t* saved =
        m_savedPage && m_usedArea.HasPageSize(*m_savedPage) ? GetImageBits(m_savedPage.get()) : nullptr;
    const int count = GetStaveCount();
    for (int n = 0; n < count; ++n) {
        CLocStave& stave = *m_staves[size_t(n)];
        for (int m = 0; m < stave.GetStemCount(); ++m)
            stave.GetStem(m).RestoreLedgerZones(m_usedArea, saved, stave.GetParams());
    }
}

void CLocPageHub::UpdateUsedArea() {
    // Without a bitmap there is nothing to paint, and the run tables are left alone.
    if (m_usedArea.GetPage() == nullptr)
        return;
    const int count = GetStaveCount();
    for (int n = 0; n < count; ++n) {
        CLocStave& stave = *m_staves[size_t(n)];
        for (int m = 0; m < stave.GetStemCount(); ++m) {
            try {
                stave.GetStem(m).MarkUsedAreas(m_usedArea, 0, stave.GetParams());
            } catch (const CLocExc&) {
                // A stem that cannot be painted stays on the page; the others are painted.
            }
        }
    }
    // The stave lines under the painted zones belong to the stave, as after the area stage.
    m_usedArea.ClearLineBands();
    // Comes last, as the tables must reflect both the painted stems and the cleared line bands.
    m_usedArea.Rebuild();
}

// ---- Members

const PageImage* CLocPageHub::GetPageImage() const {
    // The working bitmap takes precedence because painting changes it; the job's page serves only
    // while there is none, and may itself be null.
    const PageImage* working = m_usedArea.GetPage();
    return working ? working : m_jobPage;
}

// The size 18 is written out in both overloads, so adding a manager means changing both. A manager
// missing from this list is also missing from the test in IsAreaFree.
std::array<CLocMgr*, 18> CLocPageHub::GetManagers() {
    return {&m_trash,      &m_guitar,   &m_guitarChord,   &m_text,    &m_beam,      &m_clef,
            &m_keySign,    &m_timeSign, &m_rest,          &m_barline, &m_jumps,     &m_multiRests,
            &m_graceNotes, &m_ossia,    &m_measureRepeat, &m_trill,   &m_fingering, &m_longPedal};
}

std::array<const CLocMgr*, 18> CLocPageHub::GetManagers() const {
    // The cast is harmless because the other overload only takes the members' addresses; the copy
    // below makes the pointers const again for the caller.
    const auto managers = const_cast<CLocPageHub*>(this)->GetManagers();
    std::array<const CLocMgr*, 18> out{};
    std::copy(managers.begin(), managers.end(), out.begin());
    return out;
}

void CLocPageHub::AddArpeggioCandidate(int stave, int left, int top, int right, int bottom) {
    // The dispatcher's edges are inclusive; the table takes right and bottom exclusive.
    m_arpeggios.AddBox(left, top, right + 1, bottom + 1, stave);
}

// Stricter than the edge-inclusive tests above: a rectangle whose right edge is 50 does not meet a
// head whose left edge is 50. Each stem's own box is asked before its note heads, and the rests
// come after all staves. An empty rectangle meets nothing.
bool CLocPageHub::MeetsStemNoteOrRest(const TPixelRect& rect) const {
    if (rect.IsEmpty())
        return false;
    // Rectangles meet when they share a pixel; a common edge line alone does not count.
    const auto meets = [&rect](const TShortRect& other) {
        return !other.IsEmpty() && other.left < rect.right && rect.left < other.right &&
               other.top < rect.bottom && rect.top < other.bottom;
    };
    const int count = GetStaveCount();
    for (int n = 0; n < count; ++n) {
        CLocStave& stave = *m_staves[size_t(n)];
        for (int m = 0; m < stave.GetStemCount(); ++m) {
            const CLocStem& stem = stave.GetStem(m);
            if (meets(stem.stemBox))
                return true;
            const int notes = std::clamp(stem.noteCount, 0, CLocStem::kNoteSlots);
            for (int k = 0; k < notes; ++k)
                if (meets(stem.notes[size_t(k)].headBox))
                    return true;
        }
    }
    return m_rest.IntersectsAnyItem(rect);
}

bool CLocPageHub::IsBandClaimedByStave(const TPixelRect& band) const {
    // The list is needed only for its length; the caller learns that some stave touches the band,
    // not which one.
    std::vector<int> staves;
    return FindStavesTouchingBox(band, staves) > 0;
}
