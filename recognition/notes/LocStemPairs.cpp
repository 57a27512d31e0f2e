// Stems against each other: splitting a stem that holds two voices, the pair rules the hub asks of two stems
// whose boxes meet, the adoption of a cross-stave twin's positions and the final clean-up of a stem.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocStem.h"

namespace {
// Thresholds in the stave height H (top line to bottom line) unless told otherwise.
constexpr int kSplitEndNum = 3, kSplitEndDen = 8;   // a voice's heads lie >= 3H/8 from the stem's end
constexpr int kShortStemNum = 3, kShortStemDen = 4; // a stem under (3H + 2) / 4 is short
constexpr int kTinyStemNum = 3, kTinyStemDen = 8;   // a stem of (3H + 4) / 8 or less is no stem
constexpr int kLongStemNum = 4, kLongStemDen = 7;   // a stem over (4H + 6) / 7 is long enough to fit
constexpr int kAccidentalOverlapDen = 8;            // an accidental takes a head it meets by (H + 4) / 8
constexpr int kFlagNeighbourDen = 3;                // a stem within H / 3 right of a flagged one
constexpr int kSameNoteWidthDen = 5;                // heads overlapping by a fifth of the width ...
constexpr int kSameNoteHeightDen = 6;               // ... and a sixth of the height are compared
constexpr int kFlagReachNum = 3, kFlagReachDen = 2; // a head within 1.5 head heights of the flag end
// The breaks cut out of two stems that overlap end to end: the loop stops after this many rounds.
constexpr int kMaxBreakRounds = 64;
// Mark bits of a tenuto above or below the chord: a short line that may be a stave or ledger line.
constexpr uint32_t kTenutoMarks = 0x300;

int Centre(const TShortRect& box) {
    return (box.top + box.bottom) / 2;
}

bool Meets(const TShortRect& a, const TShortRect& b) {
    TShortRect common;
    return TShortRect::Intersect(common, a, b);
}

// The count is held between 0 and kMaxNotes, so loops over the slots stay inside the note array
// whatever noteCount holds.
int Slots(const CLocStem& stem) {
    return std::clamp(stem.noteCount, 0, CLocStem::kMaxNotes);
}

// The side that fits the stem's direction: left of a stem up, right of a stem down.
bool OnFittingSide(const CLocStem& stem, const CLocNote& note) {
    return (note.leftOfStem != 0) == (stem.down == 0);
}
} // namespace

// ---- Splits

bool CLocStem::NeedsSplit(const CLocStaveParams& params) const {
    // Two voices need at least two heads, whatever beams or free stem ends are present.
    if (Slots(*this) < 2)
        return false;
    const auto hasLevels = [](const TLocEndBeams& end) { return end.leftCount > 0 || end.rightCount > 0; };
    // Beams at both ends settle it alone; the positions of the heads are not looked at.
    if (hasLevels(endBeams[0]) && hasLevels(endBeams[1]))
        return true;
    // Without beams at both ends, three things must hold together: heads on both sides of the
    // stem, and a free stretch of stem both above and below the heads. With H = 64 each stretch
    // must measure at least 24 rows.
    const int reach = kSplitEndNum * params.GetStaveHeight() / kSplitEndDen;
    return CountSide(0) > 0 && CountSide(1) > 0 && headsBox.top - stemBox.top >= reach &&
           stemBox.bottom - headsBox.bottom >= reach;
}

// This stem keeps the upper voice and becomes a stem up, while part receives the lower voice as a
// stem down. Chords that mix solid and outline heads are divided by kind, the others by a cut row.
// With no heads at all, part is left untouched.
void CLocStem::SplitStem(CLocStem& part) {
    const int count = Slots(*this);
    bool anySolid = false, anyOutline = false;
    for (int i = 0; i < count; ++i)
        (notes[size_t(i)].solid != 0 ? anySolid : anyOutline) = true;
    if (anySolid && anyOutline) {
        SplitByKind(part);
        return;
    }
    if (count < 1)
        return;

    // The cut row: between two heads at one position, at a break in the stroke, or between the closest
    // heads.
    int cut = 0;
    bool shared = false;
    int sharedPosition = 0;
    for (int i = 1; i < count && !shared; ++i) {
        for (int j = 0; j < i && !shared; ++j) {
            // Two heads at one position cannot belong to one voice, so the first such pair ends
            // the search and decides the cut before any break or gap is considered.
            if (notes[size_t(i)].position != notes[size_t(j)].position)
                continue;
            shared = true;
            sharedPosition = notes[size_t(i)].position;
            // The mean of the two centres, rounded up: centres 100 and 103 give row 102.
            cut = (Centre(notes[size_t(i)].headBox) + Centre(notes[size_t(j)].headBox) + 1) / 2;
        }
    }
    if (!shared) {
        int first = -1, last = -1;
        // The search covers only the rows from the top to the bottom of the heads, since a gap
        // beyond them would not separate any heads.
        if (FindStemBreak(1, headsBox.top, headsBox.bottom, stemBox.left, stemBox.right, first, last)) {
            cut = (first + last) / 2;
            int m = headsBox.bottom, big = headsBox.top;
            bool anyAbove = false, allAbove = true;
            for (int i = 0; i < count; ++i) {
                const int c = Centre(notes[size_t(i)].headBox);
                if (c < m)
                    m = c;
                else
                    big = std::max(big, c);
                if (c <= cut)
                    anyAbove = true;
                else
                    allAbove = false;
            }
            // A break above every head centre would send all heads to part. One row below the
            // highest centre keeps that head here: with centres 40 and 60 and a break around row
            // 22, the cut becomes 41, so 40 stays and 60 moves.
            if (!anyAbove)
                cut = m + 1;
            else if (allAbove)
                cut = big - 1;
        } else if (count == 2) {
            cut = (Centre(notes[0].headBox) + Centre(notes[1].headBox) + 1) / 2;
        } else {
            // The centres are sorted first because slots need not run from top to bottom. Centres
            // 20, 30, 34 and 50 have gaps of 10, 4 and 16, so the cut falls between 30 and 34, at
            // row 32. Among equal gaps the topmost wins.
            std::vector<int> centres;
            for (int i = 0; i < count; ++i)
                centres.push_back(Centre(notes[size_t(i)].headBox));
            std::sort(centres.begin(), centres.end());
            size_t best = 1;
            for (size_t k = 2; k < centres.size(); ++k)
                if (centres[k] - centres[k - 1] < centres[best] - centres[best - 1])
                    best = k;
            cut = (centres[best - 1] + centres[best]) / 2;
        }
    }

    // The two strokes do not overlap here: this one ends at the cut row and part begins on the row
    // after it.
    StartSplit(part, cut + 1, cut);
    std::array<bool, kNoteSlots> moving{};
    for (int i = 0; i < count; ++i) {
        const CLocNote& note = notes[size_t(i)];
        // At a shared position the two centres can be almost or exactly equal, so the cut row
        // alone may not part them. The head right of the stem is therefore moved as well, right
        // being the fitting side of the stem down that part becomes.
        moving[size_t(i)] =
            Centre(note.headBox) > cut || (shared && note.leftOfStem == 0 && note.position == sharedPosition);
    }
    FinishSplit(part, moving);
}

// Divides a mixed chord so that each stem ends up with one kind of head. The choice to make is
// which kind leaves for part, the stem down, and which stays on this one, the stem up.
void CLocStem::SplitByKind(CLocStem& part) {
    const int count = Slots(*this);
    int solidLeft = 0, solidRight = 0, left = 0, right = 0, heightSum = 0;
    TShortRect solidBox, outlineBox;
    for (int i = 0; i < count; ++i) {
        const CLocNote& note = notes[size_t(i)];
        const bool isSolid = note.solid != 0;
        (note.leftOfStem != 0 ? left : right) += 1;
        if (isSolid)
            (note.leftOfStem != 0 ? solidLeft : solidRight) += 1;
        TShortRect& kind = isSolid ? solidBox : outlineBox;
        TShortRect::Union(kind, kind, note.headBox);
        heightSum += note.headBox.Height();
    }
    if (count < 1)
        return;
    // Mean head height rounded to nearest: heights 14 and 15 give 15.
    const int meanHeight = (heightSum + count / 2) / count;

    bool solidMoves = true;
    // The tests run in order and the first match wins. Solid heads stay if none is on the right or
    // if they own all the left heads; they move if none is on the left or if they own all the
    // right ones. Otherwise the kind reaching lower moves, and on equal bottoms the solid one
    // does. Two solid heads left and one outline right: the solid ones stay.
    if (solidRight == 0 || solidLeft == left)
        solidMoves = false;
    else if (solidLeft == 0 || solidRight == right)
        solidMoves = true;
    else if (solidBox.bottom < outlineBox.bottom)
        solidMoves = false;
    const TShortRect& moves = solidMoves ? solidBox : outlineBox;
    const TShortRect& stays = solidMoves ? outlineBox : solidBox;

    // Each stroke ends about the middle of its outermost head. Kinds may interleave, so the
    // strokes can overlap: with a mean height of 14, a moving box from row 40 and a staying box
    // down to row 90, part starts at 47 and this stem ends at 83.
    StartSplit(part, moves.top + meanHeight / 2, stays.bottom - meanHeight / 2);
    std::array<bool, kNoteSlots> moving{};
    for (int i = 0; i < count; ++i)
        moving[size_t(i)] = (notes[size_t(i)].solid != 0) == solidMoves;
    FinishSplit(part, moving);
}

// Prepares both strokes before any head moves. The caller passes the top row of part and the new
// bottom row of this stem; the heads follow in FinishSplit, which expects part to be cleared
// already.
void CLocStem::StartSplit(CLocStem& part, int partTop, int thisBottom) {
    part.Clear();
    part.accepted = 1;
    part.crossStave = crossStave;
    // Copied before this stem is shortened, so that part keeps the original bottom end.
    part.stemBox = stemBox;
    part.box = box;
    part.stemBox.top = ClampToShort(partTop);
    stemBox.bottom = ClampToShort(thisBottom);
    // Index 1 is the bottom end, which now belongs to part. Its beams and traces are handed over
    // and then cleared here, or both stems would claim them.
    part.endBeams[1] = endBeams[1];
    part.endTraces[1] = endTraces[1];
    endBeams[1] = TLocEndBeams{};
    endTraces[1].Clear();
}

void CLocStem::FinishSplit(CLocStem& part, const std::array<bool, kNoteSlots>& moving) {
    const int count = Slots(*this);
    // Heads are copied to part before they are removed here, because moving is indexed by the
    // slots as they stood when the caller filled it.
    for (int i = 0; i < count; ++i)
        if (moving[size_t(i)])
            part.AppendNote(notes[size_t(i)], false);
    RemoveSlots(moving);
    UpdateHeadBounds();
    part.UpdateHeadBounds();
    // Upper voice up, lower voice down, whatever direction the undivided stem had.
    down = 0;
    part.down = 1;
    OrderNotes();
    part.OrderNotes();
}

// Removes the flagged slots and tells whether any went. Boxes, order and direction are not
// refreshed here; callers do that once, after the whole batch, and also test whether any head is
// left.
bool CLocStem::RemoveSlots(const std::array<bool, kNoteSlots>& removing) {
    bool removed = false;
    // Runs from the last slot down, so that a removal does not renumber the slots still to be
    // tested.
    for (int i = Slots(*this) - 1; i >= 0; --i) {
        if (!removing[size_t(i)])
            continue;
        RemoveNote(i, false);
        removed = true;
    }
    return removed;
}

// Side 0 counts the heads left of the stem; other values count those on the right.
int CLocStem::CountSide(int side) const {
    int n = 0;
    for (int i = 0; i < Slots(*this); ++i)
        if ((notes[size_t(i)].leftOfStem != 0) == (side == 0))
            ++n;
    return n;
}

// ---- Pair rules

int CLocStem::TrimByNeighbourAccidentals(CLocStem& other, int& out, const CLocStaveParams& params) {
    // Stems that overlap horizontally have no clear left and right neighbour, so the rule does not
    // apply. As in the other pair rules, a return of 1 means that out names the losing stem, 1 for
    // this one and 0 for other; a return of 0 names none.
    if (stemBox.OverlapsHorizontally(other.stemBox))
        return 0;
    CLocStem& left = stemBox.left < other.stemBox.left ? *this : other;
    // The right stem is only read. Its accidentals reach towards the left stem, so strokes and
    // heads on that side may be pieces of an accidental.
    const CLocStem& right = &left == this ? other : *this;
    out = &left == this ? 1 : 0;
    const int height = params.GetStaveHeight();
    // With H = 64 a stem must keep 48 rows, and a head counts as covered when the overlap is at
    // least 8 in both width and height.
    const int minStem = (kShortStemNum * height + 2) / kShortStemDen;
    const int minOverlap = (height + 4) / kAccidentalOverlapDen;
    try {
        for (int j = 0; j < Slots(right); ++j) {
            const CLocNote& clash = right.notes[size_t(j)];
            if (clash.accidental == CLocNote::kNoAccidental)
                continue;
            const TShortRect& accidental = clash.accidentalBox;
            if (Meets(accidental, left.stemBox)) {
                // The piece above the accidental is kept if the stem starts above it, otherwise
                // the piece below. For a stem from 100 to 200 with H = 64, an accidental from 160
                // to 190 leaves 60 rows and the stem is clipped; one from 140 to 170 leaves 40,
                // under 48, and the stem is given up.
                int top = left.stemBox.top, bottom = left.stemBox.bottom;
                if (top < accidental.top)
                    bottom = accidental.top;
                else
                    top = accidental.bottom;
                if (bottom - top < minStem)
                    return 1;
                left.ClipToRange(top, bottom);
            }
            std::array<bool, kNoteSlots> covered{};
            for (int i = 0; i < Slots(left); ++i) {
                TShortRect common;
                covered[size_t(i)] =
                    TShortRect::Intersect(common, left.notes[size_t(i)].headBox, accidental) &&
                    common.Width() >= minOverlap && common.Height() >= minOverlap;
            }
            if (left.RemoveSlots(covered) && left.noteCount > 0)
                left.UpdateBox(true);
        }
        // Clipping and the removal of covered heads can together empty the left stem, so the test
        // waits until all accidentals have been applied.
        if (left.noteCount < 1)
            return 1;
    } catch (const CLocExc&) {
        // An exception ends the rule without naming a stem; trims already made to the left stem
        // remain.
        return 0;
    }
    return 0;
}

int CLocStem::ResolveFlagClash(CLocStem& other, int& out, const CLocStaveParams& params) {
    const int reach = params.GetStaveHeight() / kFlagNeighbourDen;
    // The second pass swaps the roles, so each stem is tried once as the flagged one. It works on
    // the boxes as the first pass left them, which is why a reduced stem is updated at once.
    for (int pass = 0; pass < 2; ++pass) {
        const CLocStem& flagged = pass == 0 ? *this : other;
        CLocStem& heads = pass == 0 ? other : *this;
        out = pass;
        if (flagged.flags <= 0 || !Meets(heads.headsBox, flagged.stemBox))
            continue;
        // A stem in the same direction, close on the right and with heads only on its left, has
        // those heads where the flag hangs, so it is given up whole. With H = 64 the gap must be 1
        // to 20.
        const int gap = heads.stemBox.left - flagged.stemBox.right;
        if (flagged.down == heads.down && gap > 0 && gap < reach && heads.CountSide(1) == 0)
            return 1;
        std::array<bool, kNoteSlots> under{};
        for (int i = 0; i < Slots(heads); ++i) {
            const CLocNote& note = heads.notes[size_t(i)];
            // Only outline heads are dropped for touching the flag; solid ones stay.
            under[size_t(i)] = note.solid == 0 && Meets(note.headBox, flagged.flagBox);
        }
        if (heads.RemoveSlots(under)) {
            if (heads.noteCount < 1)
                return 1;
            heads.UpdateBox(true);
        }
    }
    return 0;
}

// Pairs up overlapping heads of the two stems and marks them by slot: 1 for a head with a twin at
// the same position, 2 for one that only overlaps heads at other positions. The marks hold only
// until a head is removed. Returns the number of pairs compared.
int CLocStem::CompareHeads(CLocStem& other, const TShortRect& area, THeadMarks& headMarks) {
    headMarks = THeadMarks{};
    for (int i = 0; i < Slots(*this); ++i) {
        CLocNote& note = notes[size_t(i)];
        if (!Meets(note.headBox, area))
            continue;
        // Relative to this stem's head: one 20 wide and 18 high needs a common area of at least 4
        // by 3.
        const int minWidth = note.headBox.Width() / kSameNoteWidthDen;
        const int minHeight = note.headBox.Height() / kSameNoteHeightDen;
        for (int j = 0; j < Slots(other); ++j) {
            CLocNote& twin = other.notes[size_t(j)];
            TShortRect common;
            if (!TShortRect::Intersect(common, note.headBox, twin.headBox) || common.Width() < minWidth ||
                common.Height() < minHeight)
                continue;
            ++headMarks.compared;
            if (note.position == twin.position) {
                headMarks.own[size_t(i)] = headMarks.other[size_t(j)] = 1;
                // The first shared pair sets both extremes and later ones widen them, so the
                // shared count may be raised only after both have been updated.
                headMarks.lowest =
                    headMarks.shared == 0 ? note.position : std::min(headMarks.lowest, note.position);
                headMarks.highest =
                    headMarks.shared == 0 ? note.position : std::max(headMarks.highest, note.position);
                ++headMarks.shared;
                const bool mine = note.accidental != CLocNote::kNoAccidental;
                const bool theirs = twin.accidental != CLocNote::kNoAccidental;
                // Twins stand for the same note, so an accidental found on just one of them is
                // given to the other. If both have one, neither changes.
                if (mine && !theirs) {
                    twin.CopyAccidental(note);
                    other.UpdateBox(true);
                } else if (theirs && !mine) {
                    note.CopyAccidental(twin);
                    UpdateBox(true);
                }
            } else {
                // A mark of 1 is never lowered to 2 by a later pair, while a 2 can still become 1.
                if (headMarks.own[size_t(i)] == 0)
                    headMarks.own[size_t(i)] = 2;
                if (headMarks.other[size_t(j)] == 0)
                    headMarks.other[size_t(j)] = 2;
            }
        }
    }
    return headMarks.compared;
}

bool CLocStem::DropMisplacedHeads(const std::array<int8_t, kNoteSlots>* marks) {
    const int count = Slots(*this);
    if (count < 1)
        return false;
    std::array<bool, kNoteSlots> removing{};
    // A lone head has no neighbour to excuse it: on the wrong side it goes, and marks are not
    // consulted.
    if (count == 1) {
        removing[0] = !OnFittingSide(*this, notes[0]);
    } else {
        OrderNotes();
        // From the head end: the lowest head of a stem up, the highest of a stem down.
        const CLocNote* kept = nullptr;
        bool marked = false;
        for (int k = 0; k < count; ++k) {
            const int slot = ordered[size_t(down == 0 ? count - 1 - k : k)];
            if (slot < 0)
                continue;
            const CLocNote& note = notes[size_t(slot)];
            bool drop = false;
            if (kept == nullptr) {
                drop = !OnFittingSide(*this, note);
            } else {
                // Measured against the last kept head. The same position is a duplicate; one step
                // away must change sides, as seconds do; farther away must be on the fitting side.
                // For a stem up with 10 left, 11 right and 13 right, 11 stays and 13 goes.
                const int step = note.position - kept->position;
                const bool sameSide = note.leftOfStem == kept->leftOfStem;
                drop = step == 0 || ((step == 1 || step == -1) ? sameSide : !OnFittingSide(*this, note));
            }
            removing[size_t(slot)] = drop;
            marked = marked || drop;
            if (!drop)
                kept = &note;
        }
        // With marks given, only heads that clashed with the other stem may go; unmarked ones are
        // spared even if misplaced.
        if (marked && marks != nullptr)
            for (int i = 0; i < count; ++i)
                if ((*marks)[size_t(i)] == 0)
                    removing[size_t(i)] = false;
    }
    if (!RemoveSlots(removing))
        return false;
    // Order, box and direction all depend on the remaining heads. The stem may now be empty, so
    // callers check noteCount.
    OrderNotes();
    UpdateBox(true);
    UpdateDirection();
    return true;
}

// Scores the stem from 0 to 2: one point for length, one for lying as its direction demands.
// ResolveSharedHeads compares the two scores, and the lower one loses.
int CLocStem::DirectionFit(const CLocStem& other, const CLocStaveParams& params) const {
    const int height = params.GetStaveHeight();
    int fit = stemBox.Height() > (kLongStemNum * height + 6) / kLongStemDen ? 1 : 0;
    // With H = 64 this is 16, and a stem needs more than 37 rows for the length point. The free
    // end must stick out by more than 16 and the other end by less. The first two cases go by
    // geometry and never read down; the third accepts a stem up running on below its heads where
    // it meets the flag of a stem down.
    const int a = (height + 2) / 4;
    const int above = headsBox.top - stemBox.top;
    const int below = stemBox.bottom - headsBox.bottom;
    const int left = CountSide(0), right = CountSide(1);
    const bool fits =
        (above > a && below < a && left >= right) || (above < a && below > a && right >= left) ||
        (down == 0 && other.down == 1 && other.flags > 0 && Meets(other.flagBox, stemBox) && below > a);
    return fit + (fits ? 1 : 0);
}

int CLocStem::ResolveSharedHeads(CLocStem& other, int& out, const CLocStaveParams& params) {
    try {
        THeadMarks headMarks;
        // Steps 1 and 2: compare, drop the misplaced heads, and start again while heads go.
        for (;;) {
            TShortRect area;
            if (!TShortRect::Intersect(area, headsBox, other.headsBox) ||
                CompareHeads(other, area, headMarks) == 0)
                return 0;
            // Both stems are cleaned before either result is tested. Any removal makes the marks
            // stale, so the comparison is repeated; each further round costs at least one head, so
            // the loop ends.
            const bool ownLost = DropMisplacedHeads(&headMarks.own);
            const bool otherLost = other.DropMisplacedHeads(&headMarks.other);
            if (noteCount < 1) {
                out = 1;
                return 1;
            }
            if (other.noteCount < 1) {
                out = 0;
                return 1;
            }
            if (!ownLost && !otherLost)
                break;
        }

        const int f = DirectionFit(other, params);
        const int g = other.DirectionFit(*this, params);
        const auto name = [&out](bool self) {
            out = self ? 1 : 0;
            return 1;
        };
        if (down == other.down) {
            // The stem that fits worse; on equal fits the left of two stems up, the right of two stems down.
            bool self = f < g;
            // Equal left edges name the other stem.
            if (f == g)
                self = down == 0 ? stemBox.left < other.stemBox.left : stemBox.left > other.stemBox.left;
            CLocStem& fix = self ? *this : other;
            const int unfitting = fix.down == 0 ? 1 : 0;
            const int misplaced = fix.CountSide(unfitting);
            // If no head or every head is on the unfitting side, dropping that side would change
            // nothing or empty the stem, so the whole stem is named. Otherwise only that side
            // goes.
            if (misplaced == 0 || misplaced == Slots(fix))
                return name(self);
            fix.DropSide(unfitting);
            return 0;
        }
        if (f != g) {
            const bool self = f < g;
            CLocStem& loser = self ? *this : other;
            const auto& marks = self ? headMarks.own : headMarks.other;
            std::array<bool, kNoteSlots> marked{};
            // The worse fitting stem gives up every head that clashed, both shared notes and mere
            // overlaps, and is named only if nothing remains.
            for (int i = 0; i < kNoteSlots; ++i)
                marked[size_t(i)] = marks[size_t(i)] != 0;
            loser.RemoveSlots(marked);
            if (loser.noteCount < 1)
                return name(self);
            loser.UpdateBox(true);
            return 0;
        }

        // Opposite directions, equal fits.
        const auto shorter = [&]() { return name(stemBox.Height() < other.stemBox.Height()); };
        // One head each at the same position is one note sung by two voices, so both stems stay.
        // At different positions the shorter stem goes.
        if (Slots(*this) == 1 && Slots(other) == 1)
            return headMarks.shared > 0 ? 0 : shorter();
        if (headMarks.shared == 0)
            return 0;
        CLocStem& up = down == 0 ? *this : other;
        CLocStem& downStem = down == 0 ? other : *this;
        // A quarter of the stave height, 16 for H = 64, by which each break search reaches past
        // the end of the opposite stem.
        const int d = (params.GetStaveHeight() + 2) / 4;
        for (int round = 0; round < kMaxBreakRounds && up.stemBox.bottom > downStem.stemBox.top; ++round) {
            int first = -1, last = -1;
            bool cut = false;
            // Say the stem up spans 100 to 220 and the stem down 180 to 300, with d = 16. The
            // first is searched from row 220 to 164. If it is cut to end at 190, the second is
            // searched from 180 to 206, because its range uses the bottom just shortened.
            if (up.FindStemBreak(0, up.stemBox.bottom, downStem.stemBox.top - d, up.stemBox.left,
                                 up.stemBox.right, first, last)) {
                up.ClipToRange(up.stemBox.top, last);
                cut = true;
            }
            if (downStem.FindStemBreak(0, downStem.stemBox.top, up.stemBox.bottom + d, downStem.stemBox.left,
                                       downStem.stemBox.right, first, last)) {
                downStem.ClipToRange(last + 1, downStem.stemBox.bottom);
                cut = true;
            }
            // Clipping can take heads away with the stroke, so both stems are checked before
            // anything else uses them.
            if (noteCount < 1)
                return name(true);
            if (other.noteCount < 1)
                return name(false);
            if (!cut)
                break;
            TShortRect area;
            if (TShortRect::Intersect(area, headsBox, other.headsBox))
                CompareHeads(other, area, headMarks);
            else
                headMarks = THeadMarks{};
            DropMisplacedHeads(nullptr);
            other.DropMisplacedHeads(nullptr);
            if (noteCount < 1)
                return name(true);
            if (other.noteCount < 1)
                return name(false);
            if (Slots(*this) == 1 && Slots(other) == 1)
                return headMarks.shared > 0 ? 0 : shorter();
        }
        if (headMarks.shared == 0)
            return 0;

        // The keeping stem holds the shared note at its extreme position; the other gives up one there.
        const bool keepOther = (other.down == 1 && Slots(*this) > 1) || Slots(other) == 1;
        // Whichever stem gives, it still has two or more heads here, since the case of one head
        // each has already returned; losing one cannot empty it.
        CLocStem& keeper = keepOther ? other : *this;
        CLocStem& giver = keepOther ? *this : other;
        const auto& keeperMarks = keepOther ? headMarks.other : headMarks.own;
        const auto& giverMarks = keepOther ? headMarks.own : headMarks.other;
        // The extreme nearest the keeper's head end. With shared positions 130 and 132 and a
        // keeper down, w is 132: the keeper holds 132 and loses 130, the giver loses 132 and keeps
        // 130.
        const int w = keeper.down == 1 ? headMarks.highest : headMarks.lowest;
        std::array<bool, kNoteSlots> keeperLoses{}, giverLoses{};
        bool keptOne = false;
        for (int i = 0; i < Slots(keeper); ++i) {
            const bool marked = keeperMarks[size_t(i)] != 0;
            const bool atW = keeperMarks[size_t(i)] == 1 && keeper.notes[size_t(i)].position == w;
            // The keeper loses all its marked heads except the first one at w; a second head there
            // goes too.
            keeperLoses[size_t(i)] = marked && !(atW && !keptOne);
            keptOne = keptOne || atW;
        }
        for (int i = 0; i < Slots(giver); ++i) {
            if (giverMarks[size_t(i)] == 1 && giver.notes[size_t(i)].position == w) {
                giverLoses[size_t(i)] = true;
                break;
            }
        }
        keeper.RemoveSlots(keeperLoses);
        giver.RemoveSlots(giverLoses);
        keeper.UpdateBox(true);
        giver.UpdateBox(true);
        return 0;
    } catch (const CLocExc&) {
        return 0;
    }
}

// ---- Cross-stave twins and the final test

void CLocStem::AdoptTwinNotes(const CLocStaveParams& /*ownParams*/, const CLocStem& twin,
                              const CLocStaveParams& twinParams, bool twinAbove) {
    // Cleared before the early return, so a stem with fewer than two heads also stops counting as
    // cross-stave.
    crossStave = 0;
    const int count = Slots(*this);
    if (count < 2)
        return;
    int x0 = 0, y0 = 0;
    twinParams.GetStaveOrigin(x0, y0);
    const int twinHeight = twinParams.GetStaveHeight();
    // The top line of the twin's stave at this stem's column, following the slope: 640 columns
    // from the origin at a slope of 1/64 lies 10 rows lower.
    const int top = y0 + int((stemBox.left - x0) * twinParams.GetSlope());
    const int bottom = top + twinHeight;
    // Half a line spacing, the distance between neighbouring positions: a height of 64 gives 8.
    // The minimum of 1 prevents a division by zero.
    const int step = std::max(1, (twinHeight + 4) / 8);
    const int twinSlots = Slots(twin);
    OrderNotes();
    // Twin above: from the top head to the second lowest; twin below: from the bottom to the second highest.
    for (int k = 0; k + 1 < count; ++k) {
        const int slot = ordered[size_t(twinAbove ? k : count - 1 - k)];
        if (slot < 0)
            continue;
        CLocNote& note = notes[size_t(slot)];
        const int centre = Centre(note.headBox);
        // Heads up to half their height outside the twin's outer lines still count as lying on its
        // stave.
        const int half = note.headBox.Height() / 2;
        if (centre < top - half || centre > bottom + half)
            continue;
        note.staveOffset = twinAbove ? -1 : 1;
        int best = -1, bestSize = 0;
        for (int j = 0; j + 1 < twinSlots; ++j) {
            TShortRect common;
            if (!TShortRect::Intersect(common, note.headBox, twin.notes[size_t(j)].headBox))
                continue;
            // The largest overlap, measured as width plus height, picks the twin head; the first
            // wins a tie.
            const int size = common.Width() + common.Height();
            if (best < 0 || size > bestSize) {
                best = j;
                bestSize = size;
            }
        }
        // The twin's own reading is preferred. Otherwise the position is counted up from 128 on
        // the bottom line: with the line at row 464, a step of 8 and a centre at 444, (4 + 464 -
        // 444) / 8 = 3 gives 131.
        note.position =
            best >= 0 ? twin.notes[size_t(best)].position : 128 + (step / 2 + bottom - centre) / step;
    }
}

// Returns 1 if the stem should be given up and 0 if it stands. Heads are settled first, then
// lengths are tested, and only a stem that passes has its stroke trimmed and its marks searched.
int CLocStem::CleanStem(CLocStaveParams& params) {
    OrderNotes();
    UpdateDirection();
    DropMisplacedHeads(nullptr);
    if (noteCount < 1)
        return 1;
    bool anySolid = false, anyOutline = false;
    for (int i = 0; i < Slots(*this); ++i)
        (notes[size_t(i)].solid != 0 ? anySolid : anyOutline) = true;
    if (anySolid && anyOutline)
        RemoveNotesByKind(true);
    OrderNotes();

    const int height = params.GetStaveHeight();
    const int count = Slots(*this);
    const CLocNote* first = GetOrderedNote(0);
    const CLocNote* last = GetOrderedNote(count - 1);
    if (first == nullptr || last == nullptr)
        return 1;
    const int toTop = first->headBox.top - stemBox.top;
    const int toBottom = stemBox.bottom - last->headBox.bottom;
    // A short stem whose heads sit nearer its free end than its head end.
    if (stemBox.Height() < (kShortStemNum * height + 2) / kShortStemDen &&
        (down == 0 ? toTop < toBottom : toBottom < toTop))
        return 1;
    // A single head must keep clear of the free end by a quarter of the height, 16 rows for H =
    // 64.
    const int quarter = (height + 2) / 4;
    if (count == 1 && (down == 0 ? first->headBox.top < stemBox.top + quarter
                                 : first->headBox.bottom > stemBox.bottom - quarter))
        return 1;

    // anySolid was read before one kind was removed, so a chord that was mixed counts as solid.
    solid = anySolid ? 1 : 0;
    if (stemBox.Height() <= (kTinyStemNum * height + 4) / kTinyStemDen)
        return 1;
    UpdateDots();

    if (count > 1 && flags > 0) {
        bool removed = false;
        // A solid head more than half covered by the flag and close to the flag end is taken for
        // part of the flag. At a height of 16, close means within 24 rows. The loop always leaves
        // one head.
        for (int i = Slots(*this) - 1; i >= 0 && noteCount > 1; --i) {
            const CLocNote& note = notes[size_t(i)];
            const int h = note.headBox.Height();
            TShortRect common;
            const bool under = note.solid != 0 && TShortRect::Intersect(common, note.headBox, flagBox) &&
                               2 * common.Height() > h;
            const int reach = kFlagReachNum * h / kFlagReachDen;
            const bool nearEnd = down == 0 ? note.headBox.top <= stemBox.top + reach
                                           : note.headBox.bottom >= stemBox.bottom - reach;
            if (under && nearEnd) {
                RemoveNote(i, false);
                removed = true;
            }
        }
        if (removed) {
            // The head bounds must be current before the trim below, which cuts the stroke to
            // them.
            OrderNotes();
            UpdateHeadBounds();
        }
    }

    bool cut = false;
    // The stroke is cut back where it runs past the heads at the head end; the free end is not
    // touched.
    if (down == 0 && stemBox.bottom > headsBox.bottom) {
        stemBox.bottom = headsBox.bottom;
        cut = true;
    } else if (down == 1 && stemBox.top < headsBox.top) {
        stemBox.top = headsBox.top;
        cut = true;
    }
    if (cut)
        UpdateBox(false);

    FindMarks(params);
    if ((marks & kTenutoMarks) != 0 && rowCount > 0)
        ClearMarksOnRows(rowBox, params);
    return 0;
}
