// Stem pairs, splits and the final clean-up of a stem, on hand-built stems of a stave 80 pixels high.
#include <gtest/gtest.h>

#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocStem.h"
#include "tests/recognition/engine/StraightStave.h"

namespace {

// A flat five-line stave, spacing 20, top line at y `top`: H = 80.
TStave FlatStave(int top) {
    TStave stave;
    FillStraightStave(stave, top, 0, 2000);
    return stave;
}

struct PairsFixture : testing::Test {
    PairsFixture() { params.Init(&stave, nullptr, 16, 16, 7); }

    static CLocStem Stem(int left, int top, int bottom, int down) {
        CLocStem stem;
        stem.Init(nullptr, true);
        stem.stemBox.Set(left, top, left + 2, bottom);
        stem.box = stem.stemBox;
        stem.down = down;
        stem.accepted = 1;
        return stem;
    }
    // A head of height 10 and width 16 beside the stem, centred on row y.
    static void Head(CLocStem& stem, int leftOfStem, int position, int y, int solid = 1) {
        CLocNote note;
        note.Init(nullptr);
        note.found = 1;
        note.leftOfStem = leftOfStem;
        note.position = position;
        note.solid = solid;
        const int left = leftOfStem ? stem.stemBox.left - 16 : stem.stemBox.right;
        note.headBox.Set(left, y - 5, left + 16, y + 5);
        stem.AppendNote(note, false);
        stem.OrderNotes();
        stem.UpdateBox(true);
    }

    TStave stave = FlatStave(100);
    CLocStaveParams params;
};

} // namespace

TEST_F(PairsFixture, TwoStemsUpOfEqualFitSharingAHead) {
    // The left stem holds a second (128 left, 129 right); its right head is the right stem's left head.
    CLocStem left = Stem(100, 100, 210, 0);
    Head(left, 1, 128, 205);
    Head(left, 0, 129, 198);
    CLocStem right = Stem(120, 100, 210, 0);
    Head(right, 1, 129, 198);
    int out = -1;
    EXPECT_EQ(left.ResolveSharedHeads(right, out, params), 0);
    // Equal fits: the left of two stems up loses the heads right of it.
    ASSERT_EQ(left.noteCount, 1);
    EXPECT_EQ(left.notes[0].position, 128);
    EXPECT_EQ(right.noteCount, 1);

    // With only a right head the left stem goes.
    CLocStem alone = Stem(100, 100, 210, 0);
    Head(alone, 0, 129, 198);
    CLocStem other = Stem(120, 100, 210, 0);
    Head(other, 1, 129, 198);
    EXPECT_EQ(alone.ResolveSharedHeads(other, out, params), 1);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(other.noteCount, 1);
}

TEST_F(PairsFixture, SingleHeadStemsOfOppositeDirection) {
    struct Case {
        int downPosition; // the down stem's head position; 130 is the up stem's
        int result;
        int out;
    };
    // Sharing the head both stay; heads at different positions that overlap: the shorter stem goes.
    for (const Case c : {Case{130, 0, -1}, Case{131, 1, 0}}) {
        SCOPED_TRACE(c.downPosition);
        CLocStem up = Stem(100, 100, 210, 0);
        Head(up, 1, 130, 205);
        CLocStem downStem = Stem(82, 200, 300, 1);
        Head(downStem, 0, c.downPosition, 205);
        int out = -1;
        EXPECT_EQ(up.ResolveSharedHeads(downStem, out, params), c.result);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(up.noteCount, 1);
        EXPECT_EQ(downStem.noteCount, 1);
    }
}

TEST_F(PairsFixture, SplitAtASharedPosition) {
    // Two voices on one stroke: the heads lie far from both ends, a unison at 130 on both sides.
    CLocStem stem = Stem(100, 100, 300, 0);
    Head(stem, 1, 130, 200);
    Head(stem, 0, 130, 200);
    Head(stem, 0, 127, 230);
    stem.endBeams[1].leftCount = 1;
    ASSERT_TRUE(stem.NeedsSplit(params));

    CLocStem part;
    part.Init(nullptr, true);
    stem.SplitStem(part);
    // The cut is the unison's centre; the right head there and the head below go to the lower stem.
    EXPECT_EQ(stem.stemBox.bottom, 200);
    EXPECT_EQ(part.stemBox.top, 201);
    EXPECT_EQ(part.stemBox.bottom, 300);
    EXPECT_EQ(stem.down, 0);
    EXPECT_EQ(part.down, 1);
    ASSERT_EQ(stem.noteCount, 1);
    EXPECT_EQ(stem.notes[0].leftOfStem, 1);
    ASSERT_EQ(part.noteCount, 2);
    EXPECT_EQ(part.GetOrderedNote(0)->position, 130);
    EXPECT_EQ(part.GetOrderedNote(0)->leftOfStem, 0);
    EXPECT_EQ(part.accepted, 1);
    // The bottom end's beams go with the lower part.
    EXPECT_EQ(part.endBeams[1].leftCount, 1);
    EXPECT_EQ(stem.endBeams[1].leftCount, 0);
}

TEST_F(PairsFixture, NeedsSplitWantsHeadsFarFromBothEnds) {
    struct Case {
        int top, bottom;
        bool split;
    };
    // Heads span rows 195 .. 205; 3H/8 = 30 rows are needed at both ends.
    for (const Case c : {Case{165, 235, true}, Case{166, 235, false}, Case{165, 234, false}}) {
        SCOPED_TRACE(testing::Message() << c.top << ".." << c.bottom);
        CLocStem stem = Stem(100, c.top, c.bottom, 0);
        Head(stem, 1, 130, 200);
        Head(stem, 0, 131, 200);
        EXPECT_EQ(stem.NeedsSplit(params), c.split);
    }
    CLocStem single = Stem(100, 100, 300, 0);
    Head(single, 1, 130, 200);
    single.endBeams[0].rightCount = single.endBeams[1].leftCount = 1;
    EXPECT_FALSE(single.NeedsSplit(params));
    Head(single, 1, 126, 220);
    EXPECT_TRUE(single.NeedsSplit(params));
}

TEST_F(PairsFixture, SplitByKindMovesOneKind) {
    // An outline head above, two solid heads below: the solid heads go to the lower stem.
    CLocStem stem = Stem(100, 100, 300, 0);
    Head(stem, 1, 134, 160, 0);
    Head(stem, 1, 126, 240, 1);
    Head(stem, 0, 127, 235, 1);
    CLocStem part;
    part.Init(nullptr, true);
    stem.SplitStem(part);
    ASSERT_EQ(stem.noteCount, 1);
    EXPECT_EQ(stem.notes[0].solid, 0);
    ASSERT_EQ(part.noteCount, 2);
    // The lower stem starts half a head below the top of the solid heads; the upper ends half a head
    // above the bottom of the outline head.
    EXPECT_EQ(part.stemBox.top, 230 + 5);
    EXPECT_EQ(stem.stemBox.bottom, 165 - 5);
}

TEST_F(PairsFixture, CleanStemRemovesStemsOfThreeEighthsOfTheStave) {
    struct Case {
        int height;
        int result;
    };
    // (3H + 4) / 8 = 30.
    for (const Case c : {Case{30, 1}, Case{31, 0}}) {
        SCOPED_TRACE(c.height);
        CLocStem stem = Stem(100, 100, 100 + c.height, 0);
        Head(stem, 1, 128, 100 + c.height - 5);
        EXPECT_EQ(stem.CleanStem(params), c.result);
    }
}

TEST_F(PairsFixture, CleanStemDropsHeadsUnderTheFlagButNeverTheLast) {
    struct Case {
        int secondY; // the second head's centre; the first lies at the stem's top
        int left;
    };
    for (const Case c : {Case{195, 1}, Case{115, 1}}) {
        SCOPED_TRACE(c.secondY);
        CLocStem stem = Stem(100, 100, 200, 0);
        Head(stem, 1, 138, 105);
        Head(stem, 1, c.secondY == 195 ? 128 : 136, c.secondY);
        stem.flags = 1;
        stem.flagBox.Set(95, 98, 115, 125);
        stem.UpdateBox(true);
        EXPECT_EQ(stem.CleanStem(params), 0);
        ASSERT_EQ(stem.noteCount, c.left);
        if (c.secondY == 195) {
            EXPECT_EQ(stem.notes[0].position, 128);
        }
    }
}

TEST_F(PairsFixture, CleanStemRemovesShortStemsWithHeadsAtTheFreeEnd) {
    // Shorter than (3H + 2) / 4 = 60 with the head at the top of a stem up.
    CLocStem stem = Stem(100, 100, 150, 0);
    Head(stem, 1, 130, 110);
    Head(stem, 1, 128, 120);
    EXPECT_EQ(stem.CleanStem(params), 1);
    // A single head closer than (H + 2) / 4 = 20 rows to the free end.
    CLocStem single = Stem(100, 100, 200, 0);
    Head(single, 1, 130, 118);
    EXPECT_EQ(single.CleanStem(params), 1);
    // Mixed kinds keep the solid heads; a stem up is cut to end at its heads.
    CLocStem mixed = Stem(100, 100, 220, 0);
    Head(mixed, 1, 128, 200, 1);
    Head(mixed, 1, 130, 190, 0);
    EXPECT_EQ(mixed.CleanStem(params), 0);
    ASSERT_EQ(mixed.noteCount, 1);
    EXPECT_EQ(mixed.notes[0].solid, 1);
    EXPECT_EQ(mixed.stemBox.bottom, 205);
}

TEST_F(PairsFixture, NeighbourAccidentalsTrimTheLeftStem) {
    struct Case {
        TShortRect accidental; // of the right stem's head
        int result;
        int leftNotes;
    };
    // The left stem runs 100 .. 200; (3H + 2) / 4 = 60 rows must remain.
    for (const Case c : {Case{{96, 150, 110, 190}, 1, 1}, Case{{96, 160, 110, 190}, 0, 1},
                         Case{{100, 98, 116, 112}, 1, 0}, Case{{120, 150, 130, 190}, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.accidental.left << "," << c.accidental.top);
        CLocStem left = Stem(100, 100, 200, 1);
        Head(left, 0, 136, 105);
        CLocStem right = Stem(140, 100, 200, 0);
        Head(right, 1, 128, 195);
        right.notes[0].SetAccidental(128, c.accidental, 0);
        int out = -1;
        EXPECT_EQ(right.TrimByNeighbourAccidentals(left, out, params), c.result);
        EXPECT_EQ(out, 0); // the left stem is the other one
        EXPECT_EQ(left.noteCount, c.leftNotes);
    }
}

TEST_F(PairsFixture, FlagClashRemovesOutlineHeadsUnderTheFlag) {
    CLocStem flagged = Stem(100, 100, 200, 0);
    Head(flagged, 1, 128, 195);
    flagged.flags = 1;
    flagged.flagBox.Set(102, 100, 120, 140);
    // A stem down whose left head lies on the flagged stem and under its flag.
    CLocStem other = Stem(116, 110, 220, 1);
    Head(other, 1, 134, 115, 0);
    int out = -1;
    // The outline head under the flag goes, and with it the stem.
    EXPECT_EQ(other.ResolveFlagClash(flagged, out, params), 1);
    EXPECT_EQ(out, 1);

    // A solid head stays.
    CLocStem solid = Stem(116, 110, 220, 1);
    Head(solid, 1, 134, 115, 1);
    EXPECT_EQ(solid.ResolveFlagClash(flagged, out, params), 0);
    EXPECT_EQ(solid.noteCount, 1);
}

TEST_F(PairsFixture, TwinNotesTakeTheTwinStavesPositions) {
    // The twin stave lies above, its lines at 100 .. 180; the own stave's at 300 .. 380.
    const TStave lower = FlatStave(300);
    CLocStaveParams lowerParams;
    lowerParams.Init(&lower, nullptr, 16, 16, 7);
    CLocStem stem = Stem(100, 120, 330, 1);
    Head(stem, 0, 136, 130);
    Head(stem, 0, 131, 180);
    Head(stem, 0, 126, 320);
    stem.crossStave = 1;
    CLocStem twin = Stem(100, 120, 330, 1);
    Head(twin, 0, 135, 132);
    Head(twin, 0, 120, 320);
    stem.AdoptTwinNotes(lowerParams, twin, params, true);
    EXPECT_EQ(stem.crossStave, 0);
    // The head at 130 overlaps the twin's first head; the one at 180 lies on the bottom line (128); the
    // lowest head is not walked.
    EXPECT_EQ(stem.notes[0].position, 135);
    EXPECT_EQ(stem.notes[0].staveOffset, -1);
    EXPECT_EQ(stem.notes[1].position, 128);
    EXPECT_EQ(stem.notes[1].staveOffset, -1);
    EXPECT_EQ(stem.notes[2].position, 126);
    EXPECT_EQ(stem.notes[2].staveOffset, 0);
}
