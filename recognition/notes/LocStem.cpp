/*
 * Keeps the record of one stem: note heads packed into slots, the rectangles derived from them,
 * and the head order, direction and dot count read off them. Heads enter through AddNoteBox or
 * AppendNote; each removal closes its gap, so the filled slots stay 0 to noteCount - 1.
 * UpdateHeadBounds derives the head rectangles from the slots, and UpdateBox joins them with the
 * stem, dots, mark and flag boxes, so changed heads need both steps before box fits again.
 * OrderNotes and DropSide rely on the left-of-stem heads filling the slots ahead of the
 * right-of-stem heads.
 */
#include "recognition/notes/LocStem.h"

#include <algorithm>

#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageRectRestorer.h"

namespace {
// The bounding rectangle of a and b, an empty one taking no part.
TShortRect Unite(const TShortRect& a, const TShortRect& b) {
    TShortRect out;
    // When Union reports no result, whatever it left in out is dropped and the caller gets a
    // default rectangle.
    if (!TShortRect::Union(out, a, b))
        return TShortRect{};
    return out;
}

// Component minimum of the left and top edges and maximum of the right and bottom edges, empty or not.
TShortRect Span(const TShortRect& a, const TShortRect& b) {
    TShortRect out;
    out.left = std::min(a.left, b.left);
    out.top = std::min(a.top, b.top);
    out.right = std::max(a.right, b.right);
    out.bottom = std::max(a.bottom, b.bottom);
    return out;
}
} // namespace

// The test comes before the write, so a throw leaves both count and the entries untouched.
void TLocHeadTryList::Add(const TLocHeadTry& entry) {
    if (count < 0 || count >= kCapacity)
        throw CLocExc_NoEmptyNoteTry();
    entries[size_t(count++)] = entry;
}

void TLocHeadTryList::Remove(int i) {
    if (i < 0 || i >= count || count > kCapacity)
        return;
    // The copy runs toward lower indexes, which std::copy allows for overlapping ranges. The
    // vacated last entry is then reset, so nothing stale stays behind count.
    std::copy(entries.begin() + i + 1, entries.begin() + count, entries.begin() + i);
    entries[size_t(--count)] = TLocHeadTry{};
}

void TLocHeadTryList::Clear() {
    entries.fill(TLocHeadTry{});
    count = 0;
}

CLocStem& CLocStem::Init(CLocPageHub* owner, bool bind) {
    for (TLocBeamTrace& trace : endTraces)
        trace.Init(nullptr);
    extraHeads.Clear();
    for (CLocNote& note : notes)
        note.Init(nullptr);
    if (bind) {
        // The owner has to be set first, because Clear binds both traces again with the hub stored
        // here.
        SetOwner(owner);
        Clear();
    }
    return *this;
}

void CLocStem::SetOwner(CLocPageHub* owner) {
    hub = owner;
    for (TLocBeamTrace& trace : endTraces)
        trace.hub = owner;
    for (CLocNote& note : notes)
        note.owner = owner;
}

// Leaves hub and extraHeads alone. Most counters restart at 0, but solid and flagMarker restart at
// 1.
void CLocStem::Clear() {
    accepted = crossStave = down = 0;
    noteCount = leftHeads = rightHeads = rowCount = 0;
    stemless = dots = dotsRight = 0;
    marks = 0;
    flags = filed = 0;
    beamPass = 0;
    solid = 1;
    flagMarker = 1;
    stemBox = box = rowBox = headsBox = headsAndAccidentalsBox = flagBox = TShortRect{};
    markBoxes.fill(TShortRect{});
    headTries.Clear();
    endBeams.fill(TLocEndBeams{});
    for (TLocBeamTrace& trace : endTraces)
        trace.Init(hub);
    for (CLocNote& note : notes)
        note.Clear();
    ordered.fill(-1);
}

void CLocStem::CopyFrom(const CLocStem& other) {
    if (&other == this)
        return;
    // The plain assignment below overwrites every member, so this stem's own extra heads are set
    // aside first and put back afterwards.
    const TLocHeadTryList ownExtraHeads = extraHeads;
    *this = other;
    extraHeads = ownExtraHeads;
    // Order entries from noteCount on are forced to -1, so that GetOrderedNote answers null there
    // whatever the source held.
    for (int i = std::clamp(noteCount, 0, kNoteSlots); i < kNoteSlots; ++i)
        ordered[size_t(i)] = -1;
}

CLocNote& CLocStem::GetNote(int n) {
    if (n < 0 || n >= kNoteSlots)
        throw CLocExc_BadNumNote(n);
    return notes[size_t(n)];
}

const CLocNote& CLocStem::GetNote(int n) const {
    if (n < 0 || n >= kNoteSlots)
        throw CLocExc_BadNumNote(n);
    return notes[size_t(n)];
}

// The pointer names a slot, not a head: once a removal shifts the slots, the same pointer may show
// another head.
CLocNote* CLocStem::GetOrderedNote(int i) {
    if (i < 0 || i >= kNoteSlots || ordered[size_t(i)] < 0)
        return nullptr;
    return &notes[size_t(ordered[size_t(i)])];
}

bool CLocStem::HasNoteAtPosition(int position) const {
    // GetNote checks the index, so a noteCount above 16 ends in CLocExc_BadNumNote unless a match
    // comes earlier.
    for (int i = 0; i < noteCount; ++i)
        if (GetNote(i).position == position)
            return true;
    return false;
}

void CLocStem::OrderNotes() {
    const int count = std::clamp(noteCount, 0, kMaxNotes);
    leftHeads = 0;
    for (int i = 0; i < count; ++i)
        if (notes[size_t(i)].leftOfStem != 0)
            ++leftHeads;
    rightHeads = count - leftHeads;
    // Merge the left run (slots 0 .. leftHeads - 1) with the right run, both top head first; on equal
    // positions the right-of-stem head comes first.
    int l = 0, r = leftHeads, out = 0;
    // Example: left heads at positions 140 and 136 in slots 0 and 1, right heads at 138 and 136 in
    // slots 2 and 3. 140 beats 138, then 138 beats 136, and the tie at 136 goes to the right head,
    // so ordered becomes 0, 2, 3, 1 and then -1.
    while (l < leftHeads && r < count) {
        if (notes[size_t(l)].position > notes[size_t(r)].position)
            ordered[size_t(out++)] = int8_t(l++);
        else
            ordered[size_t(out++)] = int8_t(r++);
    }
    while (l < leftHeads)
        ordered[size_t(out++)] = int8_t(l++);
    while (r < count)
        ordered[size_t(out++)] = int8_t(r++);
    for (; out < kNoteSlots; ++out)
        ordered[size_t(out)] = -1;
}

void CLocStem::EraseSlot(int n) {
    // The side must be read before the shift below overwrites slot n. The index is not checked
    // here; the callers pass only filled slots.
    if (notes[size_t(n)].leftOfStem != 0)
        --leftHeads;
    else
        --rightHeads;
    for (int i = n; i + 1 < noteCount; ++i)
        notes[size_t(i)] = notes[size_t(i + 1)];
    --noteCount;
    notes[size_t(noteCount)].Clear();
}

void CLocStem::RemoveNote(int n, bool unlink) {
    // Counts above 16 are refused as well, since EraseSlot shifts up to noteCount without a check
    // of its own.
    if (n < 0 || n >= noteCount || noteCount > kNoteSlots)
        throw CLocExc_BadNumNote(n);
    if (unlink) {
        const auto it = std::find(ordered.begin(), ordered.end(), int8_t(n));
        if (it != ordered.end()) {
            std::copy(it + 1, ordered.end(), it);
            ordered.back() = -1;
        }
    }
    EraseSlot(n);
}

void CLocStem::AddNoteBox(int position, const TShortRect& headBox) {
    if (noteCount < 0 || noteCount >= kMaxNotes)
        throw CLocExc_NoEmptyNote();
    CLocNote& note = notes[size_t(noteCount)];
    note.Clear();
    note.found = 1;
    note.position = position;
    note.headBox = headBox;
    note.leftOfStem = 0;
    ++noteCount;
    stemless = 1;
    // The first head replaces whatever box held; later ones extend it. Without a stem, the head
    // area also serves as stem box and heads box.
    box = noteCount == 1 ? headBox : Span(box, headBox);
    headsBox = box;
    stemBox = box;
    accepted = 1;
}

void CLocStem::AppendNote(const CLocNote& note, bool updateBounds) {
    if (noteCount < 0 || noteCount >= kMaxNotes)
        throw CLocExc_NoEmptyNote();
    // Only the slot and the count change here. The side counts and the head order stay as they
    // were until OrderNotes works them out again.
    notes[size_t(noteCount++)] = note;
    if (updateBounds)
        UpdateHeadBounds();
}

void CLocStem::RemoveNotesByKind(bool keepSolid) {
    bool removed = false;
    // Walking downward keeps the remaining indexes valid, because EraseSlot moves only the slots
    // above the erased one.
    for (int i = std::min(noteCount, kNoteSlots) - 1; i >= 0; --i) {
        const bool isSolid = notes[size_t(i)].solid != 0;
        if (isSolid != keepSolid) {
            EraseSlot(i);
            removed = true;
        }
    }
    if (removed)
        UpdateBox(true);
}

void CLocStem::DropSide(int side) {
    const int count = std::clamp(noteCount, 0, kMaxNotes);
    const int left = std::clamp(leftHeads, 0, count);
    if ((side == 0 ? left : count - left) == 0)
        return;
    int kept = 0;
    // The left run lies in slots 0 to left - 1, so dropping it means moving the right run down.
    // With one left and two right heads, slots 1 and 2 move to 0 and 1 and slot 2 is cleared.
    // Dropping the right side only needs the tail cleared.
    if (side == 0) {
        kept = count - left;
        for (int i = 0; i < kept; ++i)
            notes[size_t(i)] = notes[size_t(left + i)];
        leftHeads = 0;
    } else {
        kept = left;
        rightHeads = 0;
    }
    for (int i = kept; i < count; ++i)
        notes[size_t(i)].Clear();
    noteCount = kept;
    // One side alone is already sorted top head first, so the order is simply the slot numbers.
    for (int i = 0; i < kNoteSlots; ++i)
        ordered[size_t(i)] = i < kept ? int8_t(i) : int8_t(-1);
    if (kept > 0) {
        UpdateHeadBounds();
    } else {
        // Without heads the head bounds would still hold the dropped heads and keep them in the box.
        headsBox = headsAndAccidentalsBox = TShortRect{};
    }
    UpdateBox(false);
}

bool CLocStem::ClipToRange(int top, int bottom) {
    const int newTop = std::max<int>(top, stemBox.top);
    const int newBottom = std::min<int>(bottom, stemBox.bottom);
    if (newTop == stemBox.top && newBottom == stemBox.bottom)
        return false;
    stemBox.top = ClampToShort(newTop);
    stemBox.bottom = ClampToShort(newBottom);
    bool removed = false;
    for (int i = std::min(noteCount, kNoteSlots) - 1; i >= 0; --i) {
        const TShortRect& head = notes[size_t(i)].headBox;
        // A sixth of the head's height, rounded: 12 rows give 2 and 15 give 3. A head must reach
        // more than this far into the shortened stem to stay, so a mere touch does not save it.
        const int q = (head.Height() + 3) / 6;
        if (head.top + q >= stemBox.bottom || head.bottom - q <= stemBox.top) {
            RemoveNote(i, true);
            removed = true;
        }
    }
    if (removed && noteCount > 0)
        UpdateBox(true);
    return removed;
}

void CLocStem::UpdateHeadBounds() {
    // The stem box turned inside out is empty to the union, so the first head sets the bounds.
    headsBox = TShortRect{stemBox.right, stemBox.bottom, stemBox.left, stemBox.top};
    headsAndAccidentalsBox = headsBox;
    for (int i = 0; i < std::min(noteCount, kNoteSlots); ++i) {
        const CLocNote& note = notes[size_t(i)];
        headsBox = Unite(headsBox, note.headBox);
        // Without accidentals this rectangle stays inside out, and the union after the loop then
        // makes it equal to headsBox.
        if (note.accidental != CLocNote::kNoAccidental)
            headsAndAccidentalsBox = Unite(headsAndAccidentalsBox, note.accidentalBox);
    }
    headsAndAccidentalsBox = Unite(headsBox, headsAndAccidentalsBox);
    // Span can only grow box; UpdateBox is the step that can shrink it. Span counts empty
    // rectangles too, so the callers here ask only when a head is filled.
    box = Span(box, headsAndAccidentalsBox);
}

void CLocStem::UpdateBox(bool withHeads) {
    if (withHeads && noteCount > 0)
        UpdateHeadBounds();
    // Starts afresh from the stem box, so parts removed since the last call no longer count.
    box = Unite(stemBox, headsAndAccidentalsBox);
    if (dots > 0)
        box.right = std::max<int16_t>(box.right, ClampToShort(dotsRight));
    // An empty mark box takes no part in the union, so no test for a set mark is needed; only a
    // value with all 32 bits set skips it.
    if (marks != 0xFFFFFFFFu)
        box = Unite(box, markBoxes[0]);
    if (flags > 0)
        box = Unite(box, flagBox);
}

// Beams decide first, the top end before the bottom end, then heads that all lie on one side. A
// stem with no beams and no heads comes out as down. With heads on both sides the nearer end
// decides: stem rows 100 to 160 and heads 104 to 120 leave gaps of 4 and 40, so down is 1; equal
// gaps also give 1.
void CLocStem::UpdateDirection() {
    const auto hasBeams = [](const TLocEndBeams& end) { return end.leftCount > 0 || end.rightCount > 0; };
    if (hasBeams(endBeams[0]))
        down = 0;
    else if (hasBeams(endBeams[1]))
        down = 1;
    else if (leftHeads == 0)
        down = 1;
    else if (rightHeads == 0)
        down = 0;
    else
        down = headsBox.top - stemBox.top <= stemBox.bottom - headsBox.bottom ? 1 : 0;
}

void CLocStem::UpdateDots() {
    std::array<int, 4> counts{};
    const int count = std::min(noteCount, kNoteSlots);
    for (int i = 0; i < count; ++i) {
        const int d = notes[size_t(i)].dots;
        if (d >= 0 && d <= 3)
            ++counts[size_t(d)];
    }
    dots = 0;
    // The strict comparison lets the smaller dot count win a tie, and heads without dots vote too.
    // Dot counts 0, 1, 1, 2 give 1, while 0, 0, 1, 1 give 0.
    for (int d = 1; d <= 3; ++d)
        if (counts[size_t(d)] > counts[size_t(dots)])
            dots = d;
    if (dots > 0) {
        // Starting at the heads' right edge keeps dotsRight from falling left of the heads. With
        // no dots it keeps its old value, which UpdateBox then does not read.
        dotsRight = headsBox.right;
        for (int i = 0; i < count; ++i)
            if (notes[size_t(i)].dots == dots)
                dotsRight = std::max<int>(dotsRight, notes[size_t(i)].dotsBox.right);
        box.right = std::max<int16_t>(box.right, ClampToShort(dotsRight));
    }
}

void CLocStem::SetMarkBox(int k, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    // An index outside the 16 boxes is ignored. The bits in marks are not touched here.
    if (k < 0 || k >= int(markBoxes.size()))
        return;
    markBoxes[size_t(k)] = TShortRect{left, top, right, bottom};
}

TLocBeamTrace& CLocStem::GetEndTrace(int end) {
    // Any end other than 0 means the bottom one.
    return endTraces[end == 0 ? 0 : 1];
}

TLocBeamTrace& CLocStem::GetRecognizedEndTrace(int end) {
    TLocBeamTrace& trace = GetEndTrace(end);
    if (!trace.present)
        throw CLocExc_NotRecognizedBeam();
    return trace;
}

void CLocStem::RestoreLedgerZones(IPageRectRestorer& restorer, const uint8_t* savedPage,
                                  const CLocStaveParams& params) const {
    if (!params.GetStave() || !params.GetPage() || !savedPage)
        return;
    for (const TShortRect& zone : MaskZones(params))
        for (const TShortRect& part : OutsideStaveParts(zone, params))
            restorer.RestoreRect(part, savedPage);
    // Checked only after the loop, so the zones gathered from the slots have been restored by the
    // time this throws.
    if (noteCount > kNoteSlots)
        throw CLocExc_BadNumNote(kNoteSlots);
}

bool CLocStem::ClearClashingAccidentals(const CLocStem& other, const CLocStaveParams& params) {
    const int height = params.GetStaveHeight();
    // Integer division rounds down: a stave height of 40 asks for an overlap of at least 5 by 10,
    // so one of 4 by 20 changes nothing.
    const int minWidth = height / 8;
    const int minHeight = height / 4;
    const int own = std::clamp(noteCount, 0, kNoteSlots);
    const int theirs = std::clamp(other.noteCount, 0, kNoteSlots);
    bool cleared = false;
    for (int j = 0; j < theirs; ++j) {
        const CLocNote& clash = other.notes[size_t(j)];
        if (clash.accidental == CLocNote::kNoAccidental)
            continue;
        for (int i = 0; i < own; ++i) {
            CLocNote& note = notes[size_t(i)];
            if (note.accidental == CLocNote::kNoAccidental)
                continue;
            TShortRect common;
            if (!TShortRect::Intersect(common, note.accidentalBox, clash.accidentalBox) ||
                common.Width() < minWidth || common.Height() < minHeight)
                continue;
            // Once cleared, the head is skipped for the remaining heads of the other stem, whose
            // own accidentals are only read.
            note.accidental = CLocNote::kNoAccidental;
            note.accidentalBox = TShortRect{};
            cleared = true;
        }
    }
    // The head bounds are derived again as well, since headsAndAccidentalsBox still covers the
    // cleared accidental.
    if (cleared)
        UpdateBox(true);
    return cleared;
}
