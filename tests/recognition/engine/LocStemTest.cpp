// Stem records: head order, slot bookkeeping, derived boxes and the ledger zones a stem gives back.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/PageRectRestorer.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocStem.h"

namespace {
// Makes a found head whose box rises 4 rows for each position, so a higher position lies higher on
// the page. Position 130 gives rows -120 to -110, off the page, so tests that compare heads with
// real rows replace headBox.
CLocNote Head(int position, bool left, int dots = 0) {
    CLocNote note;
    note.Init(nullptr);
    note.found = 1;
    note.position = position;
    note.leftOfStem = left ? 1 : 0;
    note.dots = dots;
    note.headBox = TShortRect{100, int16_t(400 - 4 * position), 112, int16_t(410 - 4 * position)};
    return note;
}

// A stem of 2 by 60 pixels without heads; tests append their own.
CLocStem EmptyStem() {
    CLocStem stem;
    stem.Init(nullptr, true);
    stem.stemBox = TShortRect{110, 200, 112, 260};
    return stem;
}

// Walks the order until GetOrderedNote returns null and packs each head into one number, position
// times 10 plus the left flag: 1341 is position 134 on the left, 1320 is position 132 on the
// right.
std::vector<int> OrderedPositions(CLocStem& stem) {
    std::vector<int> positions;
    for (int i = 0; stem.GetOrderedNote(i); ++i)
        positions.push_back(stem.GetOrderedNote(i)->position * 10 + stem.GetOrderedNote(i)->leftOfStem);
    return positions;
}

// Stands in for the page: it keeps the rectangles in call order and changes no pixels, so a test
// can compare exactly what was asked for.
struct RecordingRestorer : IPageRectRestorer {
    std::vector<TShortRect> rects;
    void RestoreRect(const TShortRect& rect, const uint8_t* savedPage) override {
        EXPECT_NE(savedPage, nullptr);
        rects.push_back(rect);
    }
};

// Five lines at 300, 320, ... 380 from x 100 to 1100.
TStave FlatStave() {
    // Both sections hold the same rows, so the stave is level and the outer lines are at 300 and
    // 380 whatever x a stem has.
    TStave stave;
    stave.spacing = 20;
    stave.leftEnd = 100;
    stave.rightEnd = 1100;
    stave.sectionCount = 2;
    for (int s = 0; s < 2; ++s) {
        stave.sections[size_t(s)].lineCount = 5;
        stave.sections[size_t(s)].x = s == 0 ? 100 : 1100;
        for (int i = 0; i < 5; ++i)
            stave.sections[size_t(s)].y[size_t(i)] = 300 + 20 * i;
    }
    return stave;
}
} // namespace

TEST(LocStem, OrderNotesMergesBothSidesTopFirst) {
    // The heads go in out of order and with mixed sides, so the slot order differs from the sorted
    // order.
    CLocStem stem = EmptyStem();
    stem.AppendNote(Head(134, true), false);
    stem.AppendNote(Head(130, true), false);
    stem.AppendNote(Head(132, false), false);
    stem.AppendNote(Head(130, false), false);
    stem.OrderNotes();
    EXPECT_EQ(stem.leftHeads, 2);
    EXPECT_EQ(stem.rightHeads, 2);
    // Equal positions: the right-of-stem head comes first.
    EXPECT_EQ(OrderedPositions(stem), (std::vector<int>{1341, 1320, 1300, 1301}));
    EXPECT_TRUE(stem.HasNoteAtPosition(132));
    EXPECT_FALSE(stem.HasNoteAtPosition(136));

    // Removing with unlink takes the head out of the order; the others follow once reordered.
    stem.RemoveNote(0, true);
    EXPECT_EQ(stem.noteCount, 3);
    EXPECT_EQ(stem.leftHeads, 1);
    // The later heads move down one slot, so the left 130 is now in slot 0 and the freed slot 3 is
    // cleared.
    EXPECT_EQ(stem.GetNote(0).position, 130);
    EXPECT_EQ(stem.GetNote(3).found, 0);
    stem.OrderNotes();
    EXPECT_EQ(OrderedPositions(stem), (std::vector<int>{1320, 1300, 1301}));
    // Removal is checked against the head count, not the slots: slot 3 can be read, but with three
    // heads it cannot be removed.
    EXPECT_THROW(stem.RemoveNote(3, true), CLocExc_BadNumNote);
}

TEST(LocStem, SlotIndexesAndCapacity) {
    CLocStem stem = EmptyStem();
    // Unused slots can be read too; the index only has to lie in 0 to 15.
    EXPECT_EQ(stem.GetNote(15).found, 0);
    try {
        stem.GetNote(16);
        FAIL() << "slot 16 does not exist";
    } catch (const CLocExc_BadNumNote& e) {
        EXPECT_EQ(e.GetNumber(), 16);
        EXPECT_EQ(e.GetText(), "CLocExc_BadNumNote(16)");
    }
    EXPECT_THROW(stem.GetNote(-1), CLocExc_BadNumNote);

    // Appending stops at 15 heads although there are 16 slots, so the last slot stays empty.
    for (int i = 0; i < CLocStem::kMaxNotes; ++i)
        stem.AppendNote(Head(120 + i, false), true);
    const TShortRect heads = stem.headsBox;
    // The refused append must change nothing: the checks below compare the count, the heads' box
    // and the spare slot.
    EXPECT_THROW(stem.AppendNote(Head(140, false), true), CLocExc_NoEmptyNote);
    EXPECT_EQ(stem.noteCount, 15);
    EXPECT_EQ(stem.headsBox, heads);
    EXPECT_EQ(stem.GetNote(15).found, 0);
    EXPECT_THROW(stem.AddNoteBox(140, TShortRect{0, 0, 5, 5}), CLocExc_NoEmptyNote);

    TLocHeadTryList tries;
    for (int i = 0; i < TLocHeadTryList::kCapacity; ++i)
        tries.Add(TLocHeadTry{TShortRect{}, 0, i});
    EXPECT_THROW(tries.Add(TLocHeadTry{}), CLocExc_NoEmptyNoteTry);
    // Entry i holds position i, so after removing the first, entry 0 holds 1 and the vacated entry
    // 55 is cleared from 55 to 0.
    tries.Remove(0);
    EXPECT_EQ(tries.count, 55);
    EXPECT_EQ(tries.entries[0].position, 1);
    EXPECT_EQ(tries.entries[55].position, 0);
}

TEST(LocStem, DotsDirectionAndSides) {
    struct Case {
        std::vector<int> dots;
        int expected;
    };
    // An even split goes to the lower count: 1 and 0 give 0, and 2, 2, 1, 1 give 1, while two
    // dotted heads out of three are enough for 1.
    for (const Case& c : {Case{{1, 0}, 0}, Case{{1, 1, 0}, 1}, Case{{2, 2, 1, 1}, 1}, Case{{3}, 3}}) {
        CLocStem stem = EmptyStem();
        int position = 120;
        for (int d : c.dots) {
            CLocNote note = Head(position++, false, d);
            // The right edge encodes the dot count, so the test can tell which heads dotsRight was
            // taken from.
            note.dotsBox = TShortRect{120, note.headBox.top, int16_t(125 + d), note.headBox.bottom};
            stem.AppendNote(note, true);
        }
        stem.UpdateDots();
        EXPECT_EQ(stem.dots, c.expected);
        if (c.expected > 0) {
            // The edge belongs to the count that was chosen, not to the widest dots: 2, 2, 1, 1
            // gives 126, though two heads reach 127.
            EXPECT_EQ(stem.dotsRight, 125 + c.expected);
            EXPECT_GE(stem.box.right, 125 + c.expected);
        }
    }

    CLocStem beamed = EmptyStem();
    beamed.endBeams[0].leftCount = 1;
    beamed.endBeams[1].rightCount = 2;
    beamed.UpdateDirection();
    EXPECT_EQ(beamed.down, 0) << "beams at both ends: the top end wins";
    // Without beams the heads' side decides: a head right of the stem means the stem goes down.
    CLocStem rightOnly = EmptyStem();
    rightOnly.AppendNote(Head(130, false), true);
    rightOnly.OrderNotes();
    rightOnly.UpdateDirection();
    EXPECT_EQ(rightOnly.down, 1);

    CLocStem leftOnly = EmptyStem();
    leftOnly.AppendNote(Head(134, true), true);
    leftOnly.AppendNote(Head(130, true), true);
    leftOnly.OrderNotes();
    // Side 0 is the left one, although leftOfStem is 1 for these heads. With no heads remaining,
    // the order is empty and the box shrinks back to the stem box.
    leftOnly.DropSide(0);
    EXPECT_EQ(leftOnly.noteCount, 0);
    EXPECT_EQ(leftOnly.leftHeads, 0);
    EXPECT_EQ(leftOnly.GetOrderedNote(0), nullptr);
    EXPECT_EQ(leftOnly.box, leftOnly.stemBox);

    CLocStem both = EmptyStem();
    both.AppendNote(Head(134, true), true);
    both.AppendNote(Head(128, false), true);
    both.OrderNotes();
    both.DropSide(0);
    EXPECT_EQ(both.noteCount, 1);
    // The kept right head moves from slot 1 into slot 0, and the slot it left is cleared.
    EXPECT_EQ(both.GetNote(0).position, 128);
    EXPECT_EQ(both.GetNote(1).found, 0);
}

TEST(LocStem, CopyKeepsOwnExtraHeadsAndRepointsOrder) {
    CLocStem source = EmptyStem();
    source.AppendNote(Head(130, true), true);
    source.AppendNote(Head(134, false), true);
    source.OrderNotes();
    source.extraHeads.Add(TLocHeadTry{TShortRect{1, 2, 3, 4}, 1, 99});
    CLocStem target = EmptyStem();
    // Two entries against the source's one, so both the count and the positions show whose list
    // survives the copy.
    target.extraHeads.Add(TLocHeadTry{TShortRect{5, 6, 7, 8}, 0, 7});
    target.extraHeads.Add(TLocHeadTry{TShortRect{5, 6, 7, 8}, 0, 8});
    target.CopyFrom(source);
    EXPECT_EQ(target.noteCount, 2);
    EXPECT_EQ(target.extraHeads.count, 2);
    EXPECT_EQ(target.extraHeads.entries[0].position, 7);
    // The order holds pointers into the stem's own slots, so the copy must point at the target's
    // heads, not the source's. Position 134 sits in slot 1 and comes first.
    EXPECT_EQ(target.GetOrderedNote(0), &target.GetNote(1));
    EXPECT_EQ(target.GetOrderedNote(2), nullptr);

    // A stem built from head boxes spans them all.
    CLocStem whole;
    whole.Init(nullptr, true);
    whole.AddNoteBox(130, TShortRect{10, 50, 30, 60});
    whole.AddNoteBox(134, TShortRect{12, 30, 34, 40});
    EXPECT_EQ(whole.box, (TShortRect{10, 30, 34, 60}));
    // There is no real stem here, so the stem box takes the union of the head boxes and the record
    // is marked stemless.
    EXPECT_EQ(whole.stemBox, whole.box);
    EXPECT_EQ(whole.stemless, 1);
    EXPECT_EQ(whole.accepted, 1);
}

TEST(LocStem, ClipToRangeDropsHeadsOutsideTheStem) {
    CLocStem stem = EmptyStem();
    CLocNote low = Head(120, false);
    low.headBox = TShortRect{112, 250, 124, 262};
    CLocNote high = Head(136, false);
    high.headBox = TShortRect{112, 200, 124, 212};
    stem.AppendNote(high, true);
    stem.AppendNote(low, true);
    stem.OrderNotes();
    EXPECT_FALSE(stem.ClipToRange(100, 300)) << "a range around the stem changes nothing";
    // q = (12 + 3) / 6 = 2: the low head's top + 2 = 252 reaches the new bottom 252.
    EXPECT_TRUE(stem.ClipToRange(195, 252));
    EXPECT_EQ(stem.noteCount, 1);
    EXPECT_EQ(stem.GetNote(0).position, 136);
    EXPECT_EQ(stem.stemBox.top, 200);
    EXPECT_EQ(stem.stemBox.bottom, 252);
}

TEST(LocStem, RestoreLedgerZonesGivesBackWhatLiesOutsideTheStave) {
    TStave stave = FlatStave();
    TPageBitmap page;
    page.width = 1000;
    page.height = 500;
    CLocStaveParams params;
    params.Init(&stave, &page, 10, 12, 7);
    // The recorder only checks that this pointer is not null, so the buffer's size and content do
    // not matter.
    const uint8_t saved[4] = {};

    struct Case {
        const char* name;
        TShortRect stemBox;
        std::vector<TShortRect> heads;
        std::vector<TShortRect> expected;
    };
    // A zone below the stave starts at the last line even when the box begins lower: the third
    // stem starts at 400 - 5 = 395, yet its rectangle starts at 380. Its width of 3 widens it by 3
    // on each side, while heads keep their width. In the head cases the stem covers rows 315 to
    // 375, inside the stave, and gives nothing back itself.
    const std::vector<Case> cases = {
        // Width 2 widens by 2; a quarter spacing (5) above and below; only the part above the top line.
        {"stem above", {200, 260, 202, 345}, {}, {{198, 255, 204, 300}}},
        // A width of 1 still widens by 2; the zone is clipped to the page at the top.
        {"clipped at the top", {10, 2, 11, 310}, {}, {{8, 0, 13, 300}}},
        {"clipped at the bottom", {500, 400, 503, 498}, {}, {{497, 380, 506, 500}}},
        // A head below the stave: grown by a quarter of its height (3) and given back from the last line
        // down.
        {"head below", {200, 320, 202, 370}, {{190, 388, 202, 400}}, {{190, 380, 202, 403}}},
        // A head zone ending 3 pixels under the last line moves its bottom onto the line: nothing to give.
        {"head snapped", {200, 320, 202, 370}, {{190, 372, 202, 381}}, {}},
    };
    for (const Case& c : cases) {
        CLocStem stem = EmptyStem();
        stem.stemBox = c.stemBox;
        for (const TShortRect& box : c.heads) {
            CLocNote note = Head(120, false);
            note.headBox = box;
            stem.AppendNote(note, false);
        }
        RecordingRestorer restorer;
        stem.RestoreLedgerZones(restorer, saved, params);
        // Order and number both count, so an empty list requires that the restorer is not called
        // at all.
        EXPECT_EQ(restorer.rects, c.expected) << c.name;
    }

    // More heads than slots: the 16 slots are given back, then the count is reported.
    CLocStem overfull = EmptyStem();
    // This stem stays between the outer lines and adds no rectangle, so the 16 counted at the end
    // all come from heads.
    overfull.stemBox = TShortRect{200, 320, 202, 370};
    for (int i = 0; i < CLocStem::kNoteSlots; ++i)
        overfull.notes[size_t(i)].headBox = TShortRect{190, 388, 202, 400};
    // The count is written directly because AppendNote throws once 15 heads are stored.
    overfull.noteCount = 17;
    RecordingRestorer restorer;
    try {
        overfull.RestoreLedgerZones(restorer, saved, params);
        FAIL() << "17 heads do not fit 16 slots";
    } catch (const CLocExc_BadNumNote& e) {
        EXPECT_EQ(e.GetNumber(), 16);
    }
    EXPECT_EQ(restorer.rects.size(), 16u);
}
