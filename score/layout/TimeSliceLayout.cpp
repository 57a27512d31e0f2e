#include "score/layout/TimeSliceLayout.h"

#include <algorithm>
#include <climits>

#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"

namespace {

// Width of a note head in layout columns.
constexpr int32_t kHeadColumns = 4;
// Room kept free above and below the items' bounds, in steps.
constexpr int32_t kRangeMargin = 5;
// Columns an unbeamed flag reaches right of the stem.
constexpr int32_t kFlagColumns = 6;
// Note values from the eighth on carry flags.
constexpr int kFirstFlaggedValue = CDurationChunk::kEighth;
// How far a flag hangs from the stem end, in 1/256 steps: six steps for the first flag and two more for each
// further one, the reach of the music font's flag glyphs.
constexpr int32_t kFlagFirstReach = 6 * 256;
constexpr int32_t kFlagFurtherReach = 2 * 256;
constexpr int32_t kNoObstacle = INT32_MAX;

CStemChunk* AsChord(CDurationChunk* item) {
    return item && item->GetTag() == CStemChunk::kTag ? static_cast<CStemChunk*>(item) : nullptr;
}

const CStemChunk* AsChord(const CDurationChunk* item) {
    return item && item->GetTag() == CStemChunk::kTag ? static_cast<const CStemChunk*>(item) : nullptr;
}

bool IsRest(const CDurationChunk* item) {
    return item && item->GetTag() == CRestChunk::kTag;
}

// A head stands on the far side of its stem: right of an up stem, left of a down stem.
bool IsDisplaced(const CNoteChunk& note, const CStemChunk& chord) {
    const uint8_t normalSide = chord.IsStemDown() ? CNoteChunk::kSideRight : CNoteChunk::kSideLeft;
    return note.GetHeadSide() != normalSide;
}

bool HasPlainHeadAt(const CStemChunk& chord, int32_t step) {
    for (int i = 0; i < chord.GetNoteCount(); ++i) {
        const CNoteChunk* note = chord.GetNoteAt(i);
        if (note && note->GetPositionWord() == step && !IsDisplaced(*note, chord))
            return true;
    }
    return false;
}

// The vertical span of an item in whole steps (position words).
void StepRange(const CDurationChunk& item, int32_t& lower, int32_t& upper) {
    lower = item.GetLowerBound() >> 8;
    upper = item.GetUpperBound() >> 8;
}

// The flag's extent in 1/256 steps: from its tip (the lower end) to its base (the upper end). An up stem's
// flag hangs down from the stem end, a down stem's flag rises from it.
void FlagExtent(const CStemChunk& chord, int32_t& tip, int32_t& base) {
    const int64_t reach =
        kFlagFirstReach + int64_t(kFlagFurtherReach) * (chord.GetNoteValue() - kFirstFlaggedValue);
    const int64_t end = chord.GetStemEnd();
    const int64_t low = chord.IsStemDown() ? end : end - reach;
    const int64_t high = chord.IsStemDown() ? end + reach : end;
    tip = int32_t(std::clamp<int64_t>(low, INT32_MIN, INT32_MAX));
    base = int32_t(std::clamp<int64_t>(high, INT32_MIN, INT32_MAX));
}

} // namespace

CTimeSliceLayout::CTimeSliceLayout(CVerticalEventChunk* timeSlice) : m_timeSlice(timeSlice) {}

void CTimeSliceLayout::Run() {
    // After Prepare: the items stand in layout order with offsets of 0.
    Prepare();
    // After SetRange: the skyline covers every item with a margin, all cells free.
    if (m_items.empty() || !SetRange())
        return;
    // After placing: every chord and rest has its offset; the skyline holds their right edges.
    for (CDurationChunk* item : m_items) {
        if (CStemChunk* chord = AsChord(item))
            PlaceChord(*chord);
        else if (IsRest(item))
            PlaceRest(*static_cast<CRestChunk*>(item));
    }
    // After the accidental steps: every head with an accidental has its accidental column.
    CollectAccidentals();
    if (m_accidentals.empty())
        return;
    OrderAccidentals();
    PlaceAccidentals();
    StoreAccidentalOffsets();
}

void CTimeSliceLayout::Prepare() {
    m_items.clear();
    m_skyline.clear();
    m_accidentals.clear();
    if (!m_timeSlice)
        return;
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        CDurationChunk* item = m_timeSlice->GetVoiceChunk(slot);
        if (!AsChord(item) && !IsRest(item))
            continue;
        item->SetColumnShift(0);
        m_items.push_back(item);
    }
    std::stable_sort(m_items.begin(), m_items.end(), [](const CDurationChunk* a, const CDurationChunk* b) {
        return a->GetLayoutVoice() < b->GetLayoutVoice();
    });
    for (size_t i = 0; i < m_items.size(); ++i) {
        const CStemChunk* chord = AsChord(m_items[i]);
        if (!chord || !chord->IsStemDown())
            continue;
        for (size_t j = i + 1; j < m_items.size(); ++j) {
            const CStemChunk* later = AsChord(m_items[j]);
            if (later && !later->IsStemDown() && chord->CollidesWith(*later)) {
                std::swap(m_items[i], m_items[j]);
                break;
            }
        }
    }
}

bool CTimeSliceLayout::SetRange() {
    int32_t high = 0;
    int32_t low = INT32_MAX;
    bool lowerFound = false;
    for (const CDurationChunk* item : m_items) {
        const CStemChunk* chord = AsChord(item);
        if (chord && chord->GetNoteCount() == 0)
            return false;
        int32_t lower = 0;
        int32_t upper = 0;
        StepRange(*item, lower, upper);
        high = std::max(high, upper);
        if (item->GetLowerBound() != INT32_MAX) {
            low = std::min(low, lower);
            lowerFound = true;
        }
    }
    if (high == 0 || !lowerFound || high == low)
        return false;
    m_highStep = int32_t(std::clamp<int64_t>(int64_t(high) + kRangeMargin, kLowestStep, kHighestStep));
    m_lowStep = int32_t(std::clamp<int64_t>(int64_t(low) - kRangeMargin, kLowestStep, kHighestStep));
    if (m_highStep <= m_lowStep)
        return false;
    m_skyline.assign(size_t(m_highStep - m_lowStep), SkylineCell{});
    return true;
}

const CTimeSliceLayout::SkylineCell* CTimeSliceLayout::CellAt(int32_t step) const {
    if (step < m_lowStep || step >= m_highStep || m_skyline.empty())
        return nullptr;
    return &m_skyline[size_t(step - m_lowStep)];
}

CTimeSliceLayout::SkylineCell* CTimeSliceLayout::Cell(int32_t step) {
    return const_cast<SkylineCell*>(CellAt(step));
}

void CTimeSliceLayout::ClampedRange(const CDurationChunk& item, int32_t& lo, int32_t& hi) const {
    int32_t lower = 0;
    int32_t upper = 0;
    StepRange(item, lower, upper);
    if (IsRest(&item))
        lower -= 1;
    lo = std::max(m_lowStep + 2, std::min(lower, m_highStep - 2));
    hi = std::max(m_lowStep + 2,
                  std::min(int32_t(std::min<int64_t>(int64_t(upper) + 1, INT32_MAX)), m_highStep - 2));
}

void CTimeSliceLayout::PlaceRest(CRestChunk& rest) {
    int32_t lo = 0;
    int32_t hi = 0;
    ClampedRange(rest, lo, hi);
    int32_t x = 0;
    for (int32_t step = lo; step <= hi; ++step)
        if (const SkylineCell* cell = CellAt(step))
            x = std::max(x, cell->right);
    rest.SetColumnShift(x);
    const int32_t right = x + CRestChunk::GetBaseColumnWidth(rest.GetNoteValue());
    for (int32_t step = lo; step <= hi; ++step)
        if (SkylineCell* cell = Cell(step))
            *cell = SkylineCell{nullptr, right};
}

void CTimeSliceLayout::PlaceChord(CStemChunk& chord) {
    // 1. Displaced heads stand left of everything already in their steps, unless the first of them shares a
    // head with the voice laid out before (a unison drawn once), which then costs one column only.
    int32_t e = 0;
    bool unison = false;
    bool displacedSeen = false;
    for (int i = 0; i < chord.GetNoteCount(); ++i) {
        const CNoteChunk* note = chord.GetNoteAt(i);
        if (!note || !IsDisplaced(*note, chord))
            continue;
        const SkylineCell* cell = CellAt(note->GetPositionWord());
        if (!cell)
            continue;
        if (!displacedSeen && cell->owner && note->CanShareHeadWith(*cell->owner)) {
            unison = true;
            continue;
        }
        e = std::max(e, cell->right);
        unison = false;
        displacedSeen = true;
    }
    // 2. The plain heads stand one head further right when the chord has displaced heads.
    const int32_t f = chord.HasDisplacedHeads() ? kHeadColumns : 0;
    // 3. Move right of whatever the chord's range meets, except at the steps of its own plain heads.
    int32_t lo = 0;
    int32_t hi = 0;
    ClampedRange(chord, lo, hi);
    for (int32_t step = lo; step <= hi; ++step) {
        const SkylineCell* cell = CellAt(step);
        if (!cell || cell->right == 0 || f + e >= cell->right)
            continue;
        if (HasPlainHeadAt(chord, step))
            continue;
        e = std::max(e, cell->right - f);
        e += unison ? 1 : 0;
        unison = false;
    }
    // 4. The offset.
    chord.SetColumnShift(e);
    // 5. The stem takes one column over the whole range.
    for (int32_t step = lo; step <= hi; ++step)
        if (SkylineCell* cell = Cell(step))
            *cell = SkylineCell{nullptr, e + f + 1};
    // 6. Each plain head takes its head width at its step and the steps next to it, and owns its step.
    for (int i = 0; i < chord.GetNoteCount(); ++i) {
        const CNoteChunk* note = chord.GetNoteAt(i);
        if (!note || IsDisplaced(*note, chord))
            continue;
        const int32_t d = note->GetPositionWord();
        if (!CellAt(d))
            continue;
        for (int32_t step = d - 1; step <= d + 1; ++step)
            if (SkylineCell* cell = Cell(step))
                *cell = SkylineCell{nullptr, e + f + kHeadColumns};
        Cell(d)->owner = note;
    }
    // 7. An unbeamed flag takes its columns over its height.
    if (chord.GetNoteValue() < kFirstFlaggedValue || chord.IsBeamed())
        return;
    int32_t tip = 0;
    int32_t base = 0;
    FlagExtent(chord, tip, base);
    int32_t from = (tip >> 8) + 1;
    int32_t to = (base >> 8) - 1;
    if (!chord.IsStemDown())
        to = std::min(to, (chord.GetUpperBound() >> 8) - 1);
    from = std::clamp(from, m_lowStep + 1, m_highStep - 1);
    to = std::clamp(to, m_lowStep + 1, m_highStep - 1);
    for (int32_t step = from; step <= to; ++step)
        if (SkylineCell* cell = Cell(step))
            *cell = SkylineCell{nullptr, e + f + kFlagColumns};
}

void CTimeSliceLayout::CollectAccidentals() {
    m_accidentals.clear();
    for (CDurationChunk* item : m_items) {
        const CStemChunk* chord = AsChord(item);
        if (!chord)
            continue;
        for (int i = 0; i < chord->GetNoteCount(); ++i) {
            const CNoteChunk* note = chord->GetNoteAt(i);
            if (!note || note->GetAccidentalFlags() == CNoteChunk::kAccidentalNone)
                continue;
            AccidentalSlot slot;
            slot.step = note->GetPositionWord();
            slot.headX = note->GetHeadColumnShift();
            CNoteChunk::GetAccidentalExtent(note->GetAccidentalFlags(), slot.up, slot.down, slot.width);
            slot.plainHead = !IsDisplaced(*note, *chord);
            auto same = std::find_if(m_accidentals.begin(), m_accidentals.end(),
                                     [&](const AccidentalSlot& other) { return other.step == slot.step; });
            if (same == m_accidentals.end()) {
                m_accidentals.push_back(slot);
                continue;
            }
            same->headX = std::min(same->headX, slot.headX);
            same->up = std::max(same->up, slot.up);
            same->down = std::max(same->down, slot.down);
            same->width = std::max(same->width, slot.width);
        }
    }
}

void CTimeSliceLayout::OrderAccidentals() {
    // 1. Right to left by head column; plain heads before displaced ones; top to bottom.
    std::stable_sort(m_accidentals.begin(), m_accidentals.end(),
                     [](const AccidentalSlot& a, const AccidentalSlot& b) {
                         if (a.headX != b.headX)
                             return a.headX > b.headX;
                         if (a.plainHead != b.plainHead)
                             return a.plainHead;
                         return a.step > b.step;
                     });
    for (AccidentalSlot& slot : m_accidentals)
        slot.order = AccidentalSlot::kNoOrder;
    // 2. Each pass takes every accidental that clears the one taken before it; the others wait for a later
    // pass. The first waiting one always clears the pass's start, so every pass takes at least one.
    int32_t next = 0;
    bool waited = true;
    while (waited) {
        waited = false;
        int64_t a = INT32_MAX;
        int64_t b = 0;
        for (AccidentalSlot& slot : m_accidentals) {
            if (slot.order != AccidentalSlot::kNoOrder)
                continue;
            if (a - slot.up - b + 1 < slot.step) {
                waited = true;
                continue;
            }
            slot.order = next++;
            a = slot.step;
            b = slot.down;
        }
    }
    // 3. In the order taken.
    std::stable_sort(m_accidentals.begin(), m_accidentals.end(),
                     [](const AccidentalSlot& a, const AccidentalSlot& b) { return a.order < b.order; });
}

void CTimeSliceLayout::PlaceAccidentals() {
    for (AccidentalSlot& slot : m_accidentals)
        slot.placed = false;
    for (AccidentalSlot& slot : m_accidentals) {
        int32_t edge = kNoObstacle;
        for (int64_t step = int64_t(slot.step) - slot.down; step <= int64_t(slot.step) + slot.up - 1; ++step)
            edge = std::min(edge, Obstacle(int32_t(step)));
        slot.rightEdge = edge == kNoObstacle ? 0 : edge;
        slot.placed = true;
    }
}

int32_t CTimeSliceLayout::Obstacle(int32_t step) const {
    int64_t edge = kNoObstacle;
    for (const CDurationChunk* item : m_items) {
        int32_t lower = 0;
        int32_t upper = 0;
        StepRange(*item, lower, upper);
        if (step < lower || step > upper)
            continue;
        const CStemChunk* chord = AsChord(item);
        if (chord && chord->HasDisplacedHeads()) {
            edge = std::min<int64_t>(edge, int64_t(chord->GetColumnShift()) + kHeadColumns);
            for (int i = 0; i < chord->GetNoteCount(); ++i) {
                const CNoteChunk* note = chord->GetNoteAt(i);
                if (note && note->GetPositionWord() == step)
                    edge = std::min<int64_t>(edge, note->GetHeadColumnShift());
            }
        } else {
            edge = std::min<int64_t>(edge, item->GetColumnShift());
        }
    }
    for (const AccidentalSlot& slot : m_accidentals) {
        if (!slot.placed)
            continue;
        if (int64_t(slot.step) - slot.down < step && step < int64_t(slot.step) + slot.up)
            edge = std::min<int64_t>(edge, int64_t(slot.rightEdge) - slot.width);
    }
    return int32_t(edge);
}

void CTimeSliceLayout::StoreAccidentalOffsets() {
    for (CDurationChunk* item : m_items) {
        CStemChunk* chord = AsChord(item);
        if (!chord)
            continue;
        for (int i = 0; i < chord->GetNoteCount(); ++i) {
            CNoteChunk* note = chord->GetNoteAt(i);
            if (!note || note->GetAccidentalFlags() == CNoteChunk::kAccidentalNone)
                continue;
            for (const AccidentalSlot& slot : m_accidentals) {
                if (slot.step == note->GetPositionWord()) {
                    note->SetAccidentalColumn(slot.rightEdge - 1);
                    break;
                }
            }
        }
    }
}
