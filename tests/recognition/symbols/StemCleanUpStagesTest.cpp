// The hub's stem stages on hand-built stems: the cross-stave copies (S7), the clean-up steps (S18) and the
// grace-note removal (S21). Staves of height 80 (spacing 20) with their top lines at 100 and 400.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <utility>
#include <vector>

#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocBeamPage.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/engine/StraightStave.h"

namespace {

TStave FlatStave(int top) {
    TStave stave;
    FillStraightStave(stave, top, 100, 2000);
    return stave;
}

struct StemStagesFixture : testing::Test {
    // count staves, stave n with its top line at 100 + 300 n.
    void MakeStaves(int count) {
        for (int n = 0; n < count; ++n) {
            staves[size_t(n)] = FlatStave(100 + 300 * n);
            hub.GetOrCreateStave(n).GetParams().Init(&staves[size_t(n)], &recognizer.GetPageBitmap(), 16, 16,
                                                     7);
        }
    }
    CLocStem& AddStem(int n, const TShortRect& rect) {
        CLocStave& stave = *hub.GetStave(n);
        const int m = stave.InsertStemBox(rect);
        CLocStem& stem = stave.GetStem(m);
        stem.accepted = 1;
        return stem;
    }
    // A left head of width 16 and height 10 centred on row y.
    static void AddHead(CLocStem& stem, int position, int y) {
        CLocNote note;
        note.Init(nullptr);
        note.found = 1;
        note.leftOfStem = 1;
        note.solid = 1;
        note.position = position;
        note.headBox.Set(stem.stemBox.left - 16, y - 5, stem.stemBox.left, y + 5);
        stem.AppendNote(note, false);
        stem.OrderNotes();
        stem.UpdateBox(true);
    }
    std::vector<int> Lefts(int n) {
        std::vector<int> lefts;
        for (int m = 0; m < hub.GetStave(n)->GetStemCount(); ++m)
            lefts.push_back(hub.GetStave(n)->GetStem(m).stemBox.left);
        return lefts;
    }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer{notifier};
    CLocPageHub& hub = recognizer.GetHub();
    std::array<TStave, 4> staves{};
};

} // namespace

TEST_F(StemStagesFixture, StemsReachingPastTheMiddleAreCopiedIntoTheNeighbouringStave) {
    struct Case {
        int top, bottom; // of a stem of stave 1 (lines 400 .. 480)
        bool copied;
    };
    // Up: the top above (400 + 180 + 1) / 2 = 290, and the bottom above 440 (or the top within 40 of 180).
    for (const Case c :
         {Case{280, 430, true}, Case{291, 430, false}, Case{285, 445, false}, Case{215, 445, true}}) {
        SCOPED_TRACE(testing::Message() << c.top << ".." << c.bottom);
        hub.CleanUpPage();
        MakeStaves(2);
        AddStem(1, TShortRect{300, int16_t(c.top), 302, int16_t(c.bottom)});
        hub.CopyCrossStaveStems();
        ASSERT_EQ(hub.GetStave(0)->GetStemCount(), c.copied ? 1 : 0);
        EXPECT_EQ(hub.GetStave(1)->GetStem(0).crossStave, c.copied ? 1 : 0);
        if (c.copied) {
            EXPECT_EQ(hub.GetStave(0)->GetStem(0).crossStave, 1);
            EXPECT_EQ(hub.GetStave(0)->GetStem(0).stemBox, hub.GetStave(1)->GetStem(0).stemBox);
        }
    }

    // Down: the bottom past 180 + (3 * 220 + 5) / 10 = 246 and the top below 140. The copy is not copied
    // again.
    hub.CleanUpPage();
    MakeStaves(2);
    AddStem(0, TShortRect{500, 150, 502, 300});
    AddStem(0, TShortRect{600, 130, 602, 300});
    AddStem(0, TShortRect{700, 150, 702, 246});
    hub.CopyCrossStaveStems();
    EXPECT_EQ(Lefts(1), std::vector<int>{500});
    EXPECT_EQ(Lefts(0), (std::vector<int>{700, 600, 500}));
}

TEST_F(StemStagesFixture, NotelessStemsGoAndThoseTouchingNoNoteBecomeBarlineCandidates) {
    MakeStaves(1);
    AddStem(0, TShortRect{300, 100, 302, 180});
    AddStem(0, TShortRect{510, 100, 512, 200});
    CLocStem& chord = AddStem(0, TShortRect{520, 100, 522, 200});
    AddHead(chord, 128, 195);
    hub.CleanUpStems();
    // The stem at 510 meets the chord's head: it goes without becoming a candidate.
    ASSERT_EQ(hub.GetBarlineManager().GetCandidates().size(), 1u);
    EXPECT_EQ(hub.GetBarlineManager().GetCandidates()[0], (TBox{300, 100, 2, 80}));
    EXPECT_EQ(Lefts(0), std::vector<int>{520});
}

TEST_F(StemStagesFixture, TheFlagVoteClearsTheMarkerFewerStemsCarry) {
    struct Case {
        int zeros, ones;
        int cleared; // the marker whose flags go, -1 for none
    };
    for (const Case c : {Case{3, 3, 0}, Case{3, 2, 1}, Case{2, 3, 0}, Case{3, 0, -1}}) {
        SCOPED_TRACE(testing::Message() << c.zeros << " zeros, " << c.ones << " ones");
        hub.CleanUpPage();
        MakeStaves(2);
        for (int k = 0; k < c.zeros + c.ones; ++k) {
            CLocStem& stem =
                AddStem(k % 2, TShortRect{int16_t(300 + 20 * k), 100, int16_t(302 + 20 * k), 200});
            stem.flags = 1;
            stem.flagMarker = k < c.zeros ? 0 : 1;
            stem.flagBox.Set(302, 100, 310, 120);
        }
        // A stem without flags takes no part.
        AddStem(0, TShortRect{900, 100, 902, 200}).flagMarker = 0;
        hub.ResolveSideMarks();
        for (int n = 0; n < 2; ++n) {
            for (int m = 0; m < hub.GetStave(n)->GetStemCount(); ++m) {
                const CLocStem& stem = hub.GetStave(n)->GetStem(m);
                if (stem.stemBox.left == 900)
                    continue;
                const bool cleared = stem.flagMarker == c.cleared;
                EXPECT_EQ(stem.flags, cleared ? 0 : 1);
                EXPECT_EQ(stem.flagBox.IsEmpty(), cleared);
            }
        }
    }
}

TEST_F(StemStagesFixture, WhichCopyGoesAnswersEachOfItsCases) {
    // Staves 0 (lines 100 .. 180) and 1 (400 .. 480); the line between them lies at 290.
    struct Case {
        const char* name;
        std::vector<int> firstHeads, secondHeads; // head centres of the copies in stave 0 and stave 1
        bool secondIsCopy;
        TShortRect firstRows, secondRows;
        int answer;
    };
    const TShortRect lowRows{284, 410, 300, 470};
    const TShortRect highRows{284, 110, 300, 170};
    const std::vector<Case> cases = {
        {"not both copies", {250}, {250}, false, {}, {}, -1},
        {"a single head on stave 0", {150}, {150}, true, {}, {}, 1},
        {"a single head on stave 1", {300}, {420}, true, {}, {}, 0},
        {"the rows lie on stave 1", {250, 270}, {250, 270}, true, lowRows, lowRows, 0},
        {"the rows lie on stave 0", {250, 270}, {250, 270}, true, highRows, highRows, 1},
        {"different heads: the farther copy goes", {230, 300}, {230, 330}, true, {}, {}, 0},
        {"more heads above the line between the staves", {250, 300, 270}, {250, 300, 270}, true, {}, {}, 1},
        {"more heads below it", {250, 300, 310}, {250, 300, 310}, true, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.CleanUpPage();
        MakeStaves(2);
        CLocStem& first = AddStem(0, TShortRect{300, 200, 302, 380});
        CLocStem& second = AddStem(1, TShortRect{300, 200, 302, 380});
        for (int y : c.firstHeads)
            AddHead(first, 130, y);
        for (int y : c.secondHeads)
            AddHead(second, 130, y);
        first.crossStave = 1;
        second.crossStave = c.secondIsCopy ? 1 : 0;
        first.rowBox = c.firstRows;
        second.rowBox = c.secondRows;
        EXPECT_EQ(hub.WhichCopyGoes(0, 0, 1, 0), c.answer);
    }
}

TEST_F(StemStagesFixture, DuplicateCopiesLeaveOneStave) {
    MakeStaves(2);
    CLocStem& first = AddStem(0, TShortRect{300, 200, 302, 380});
    CLocStem& second = AddStem(1, TShortRect{300, 200, 302, 380});
    AddHead(first, 130, 250);
    AddHead(second, 130, 250);
    AddHead(first, 128, 270);
    AddHead(second, 128, 270);
    first.crossStave = second.crossStave = 1;
    hub.RemoveDuplicateStems();
    // Both heads lie above the line between the staves: the lower stave's copy goes.
    EXPECT_EQ(hub.GetStave(0)->GetStemCount(), 1);
    EXPECT_EQ(hub.GetStave(1)->GetStemCount(), 0);
}

TEST_F(StemStagesFixture, GraceItemsTakeTheHeadsTheyCoverByMoreThanHalf) {
    MakeStaves(1);
    CLocStem& two = AddStem(0, TShortRect{300, 100, 302, 200});
    AddHead(two, 128, 195);
    AddHead(two, 130, 180);
    AddHead(AddStem(0, TShortRect{500, 100, 502, 200}), 128, 195);
    AddHead(AddStem(0, TShortRect{700, 100, 702, 200}), 128, 195);
    // Heads are 16 x 10: the item over the stem at 500 covers 8 of its columns (500 per mille), the one
    // at 700 covers 7 (437 per mille); the first covers the lower head of the stem at 300 whole.
    for (const TShortRect& rect :
         {TShortRect{280, 188, 300, 202}, TShortRect{484, 180, 492, 210}, TShortRect{684, 180, 691, 210}})
        ASSERT_NE(hub.GetGraceNotesManager().AddItem(0, rect), nullptr);
    // The stems run right to left: the stem at 500 is index 1, the one watched.
    EXPECT_EQ(hub.ApplyGraceItems(0, 1), 1);
    EXPECT_EQ(Lefts(0), (std::vector<int>{700, 300}));
    const CLocStem& kept = hub.GetStave(0)->GetStem(1);
    ASSERT_EQ(kept.noteCount, 1);
    EXPECT_EQ(kept.notes[0].position, 130);
    EXPECT_EQ(hub.GetStave(0)->GetStem(0).noteCount, 1);
}

// The item found left of a chord spans half an ordinary head width either side of the grace stem, so it
// holds less than half of the grace note's own head; the stem standing inside it still makes that record
// the grace note's, which goes, and the chord's stem outside it stays.
TEST_F(StemStagesFixture, AGraceItemTakesTheRecordWhoseStemStandsInsideIt) {
    MakeStaves(1);
    AddHead(AddStem(0, TShortRect{500, 130, 502, 190}), 128, 185);
    AddHead(AddStem(0, TShortRect{560, 100, 562, 200}), 128, 195);
    // Columns 493 .. 509 hold 7 of the grace head's 16 (437 per mille) and none of the chord's head.
    ASSERT_NE(hub.GetGraceNotesManager().AddItem(0, TShortRect{493, 130, 509, 196}), nullptr);
    // The stems run right to left: the grace stem at 500 is index 1, the one watched.
    EXPECT_EQ(hub.ApplyGraceItems(0, 1), 1);
    EXPECT_EQ(Lefts(0), std::vector<int>{560});
}

TEST_F(StemStagesFixture, ACrossStaveChordStaysInOneStaveWithItsHeadsStaveOffsets) {
    // A chord of two heads on the upper stave (lines 100 .. 180) and one on the lower (400 .. 480), copied
    // into both staves; each copy has the positions of its own stave.
    MakeStaves(2);
    CLocStem& upper = AddStem(0, TShortRect{300, 150, 302, 450});
    AddHead(upper, 133, 160);
    AddHead(upper, 132, 170);
    AddHead(upper, 110, 430);
    upper.crossStave = 1;
    CLocStem& lower = AddStem(1, TShortRect{300, 150, 302, 450});
    AddHead(lower, 150, 160);
    AddHead(lower, 149, 170);
    AddHead(lower, 130, 430);
    lower.crossStave = 1;
    hub.ResolveCrossStaveStems();
    // The stem reaches 50 rows into the lower stave and 30 into the upper: the lower stave keeps it.
    EXPECT_EQ(hub.GetStave(0)->GetStemCount(), 0);
    ASSERT_EQ(hub.GetStave(1)->GetStemCount(), 1);
    const CLocStem& kept = hub.GetStave(1)->GetStem(0);
    EXPECT_EQ(kept.crossStave, 0);
    ASSERT_EQ(kept.noteCount, 3);
    const std::vector<std::pair<int, int>> heads = {{kept.notes[0].position, kept.notes[0].staveOffset},
                                                    {kept.notes[1].position, kept.notes[1].staveOffset},
                                                    {kept.notes[2].position, kept.notes[2].staveOffset}};
    EXPECT_EQ(heads, (std::vector<std::pair<int, int>>{{133, -1}, {132, -1}, {130, 0}}));
}

TEST_F(StemStagesFixture, CopiesFollowTheStaveGroupsAndPassOverOssias) {
    struct Case {
        const char* name;
        int ossia;                // stave whose ossia word is set, -1 for none
        std::array<int, 3> group; // the staves' group flags: 1 bound above, 4 bound below, 0x20 takes no copy
        int from;                 // stave of the stem
        TShortRect stem;
        std::vector<int> copies; // staves that receive a copy
    };
    // Staves at 100, 400 and 700 (bottom lines 180, 480, 780).
    const TShortRect up{300, 430, 302, 730};
    const TShortRect down{300, 150, 302, 450};
    const std::vector<Case> cases = {
        {"up into the next stave", -1, {0, 0, 0}, 2, up, {1}},
        {"up past an ossia into the stave above it", 1, {0, 0, 0}, 2, up, {0}},
        {"up from a stave bound below to the first of its group", -1, {0, 5, 0}, 2, up, {0}},
        {"nothing when that group starts at a stave 0 bound above", -1, {1, 5, 0}, 2, up, {}},
        {"down into the next stave", -1, {0, 0, 0}, 0, down, {1}},
        {"down refused by a stave that takes no copies", -1, {0, 0x20, 0}, 0, down, {}},
        {"nothing down into a last stave bound both ways", -1, {0, 0, 5}, 1, {300, 450, 302, 750}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.CleanUpPage();
        MakeStaves(3);
        if (c.ossia >= 0)
            staves[size_t(c.ossia)].ossiaWord = 1;
        for (int n = 0; n < 3; ++n)
            staves[size_t(n)].splitWord = c.group[size_t(n)];
        AddStem(c.from, c.stem);
        hub.CopyCrossStaveStems();
        std::vector<int> copies;
        for (int n = 0; n < 3; ++n)
            if (n != c.from && hub.GetStave(n)->GetStemCount() > 0)
                copies.push_back(n);
        EXPECT_EQ(copies, c.copies);
    }
}

TEST_F(StemStagesFixture, RandomStemsGoThroughTheStemStagesWithoutHarm) {
    // Random stems and heads, some outside the page, on three staves of which the middle one has a line
    // spacing of 0: the stages run to their end and leave that stave alone.
    std::mt19937 random(52);
    for (int page = 0; page < 30; ++page) {
        hub.CleanUpPage();
        MakeStaves(3);
        staves[1].spacing = 0;
        for (int n = 0; n < 3; ++n) {
            for (int k = 0; k < 40; ++k) {
                const int left = int(random() % 2200) - 100;
                const int top = int(random() % 1000) - 50;
                CLocStem& stem = AddStem(n, TShortRect{int16_t(left), int16_t(top), int16_t(left + 2),
                                                       int16_t(top + 1 + int(random() % 300))});
                stem.crossStave = int(random() % 4 == 0);
                stem.flags = int(random() % 3);
                stem.flagMarker = int(random() % 2);
                stem.flagBox.Set(left, top, left + 12, top + 30);
                stem.endBeams[random() % 2].leftCount = int(random() % 2);
                const int heads = int(random() % 6);
                for (int h = 0; h < heads; ++h) {
                    AddHead(stem, 120 + int(random() % 24), stem.stemBox.top + int(random() % 300));
                    stem.notes[size_t(h)].leftOfStem = int(random() % 2);
                    stem.notes[size_t(h)].solid = int(random() % 2);
                }
                stem.OrderNotes();
            }
        }
        const int untouched = hub.GetStave(1)->GetStemCount();
        hub.CopyCrossStaveStems();
        EXPECT_EQ(hub.GetStave(1)->GetStemCount(), untouched);
        hub.CleanUpStems();
        hub.RemoveGraceCoveredStems();
        EXPECT_EQ(hub.GetStave(1)->GetStemCount(), untouched);
        for (int n : {0, 2})
            for (int m = 0; m < hub.GetStave(n)->GetStemCount(); ++m)
                EXPECT_GE(hub.GetStave(n)->GetStem(m).noteCount, 1);
    }
}

TEST_F(StemStagesFixture, TheCleanUpSplitsTwoVoicesAndSettlesPairs) {
    MakeStaves(1);
    // Two voices on one stroke: a head left of it at row 140 and one right of it at row 160.
    CLocStem& voices = AddStem(0, TShortRect{300, 100, 302, 300});
    AddHead(voices, 132, 140);
    CLocNote right;
    right.Init(nullptr);
    right.found = right.solid = 1;
    right.position = 130;
    right.headBox.Set(302, 155, 318, 165);
    voices.AppendNote(right, true);
    voices.OrderNotes();
    // Two stems up sharing a head that lies right of the left one: the left one goes.
    CLocStem& keeps = AddStem(0, TShortRect{520, 100, 522, 210});
    AddHead(keeps, 129, 198);
    CLocStem& loses = AddStem(0, TShortRect{500, 100, 502, 210});
    CLocNote shared = keeps.notes[0];
    shared.leftOfStem = 0;
    shared.headBox.Set(502, 193, 518, 203);
    loses.AppendNote(shared, true);
    loses.OrderNotes();

    hub.CleanUpStems();
    ASSERT_EQ(Lefts(0), (std::vector<int>{520, 300, 300}));
    CLocStave& stave = *hub.GetStave(0);
    // The upper voice's stem up ends at its head, the lower voice's stem down starts at its head.
    EXPECT_EQ(stave.GetStem(1).down, 0);
    EXPECT_EQ(stave.GetStem(1).stemBox, (TShortRect{300, 100, 302, 145}));
    EXPECT_EQ(stave.GetStem(2).down, 1);
    EXPECT_EQ(stave.GetStem(2).stemBox, (TShortRect{300, 155, 302, 300}));
    EXPECT_EQ(stave.GetStem(0).noteCount, 1);
}

TEST_F(StemStagesFixture, ASplitHandsTheBeamGroupsBottomEndReferenceToTheLowerPart) {
    MakeStaves(1);
    AddStem(0, TShortRect{600, 100, 602, 200});
    CLocStem& voices = AddStem(0, TShortRect{300, 100, 302, 300});
    AddHead(voices, 132, 140);
    CLocNote right;
    right.Init(nullptr);
    right.found = right.solid = 1;
    right.position = 130;
    right.headBox.Set(302, 155, 318, 165);
    voices.AppendNote(right, true);
    voices.OrderNotes();
    AddHead(AddStem(0, TShortRect{100, 100, 102, 200}), 128, 195);
    // Groups at the split stem's top end, at its bottom end and at the stem after it.
    for (const auto& [stem, end] : {std::pair{1, 0}, std::pair{1, 1}, std::pair{2, 0}}) {
        CLocBeamPage group;
        group.AddStem(0, stem, end);
        group.line.x0 = 100 * stem + end;
        hub.GetBeamManager().AddGroup(group);
    }
    hub.CleanUpStems();
    ASSERT_EQ(Lefts(0), (std::vector<int>{300, 300, 100}));
    std::vector<std::pair<int, int>> refs;
    for (int g = 0; g < hub.GetBeamManager().GetGroupCount(); ++g)
        refs.emplace_back(hub.GetBeamManager().GetGroup(g).stems[0].stem,
                          hub.GetBeamManager().GetGroup(g).stems[0].end);
    // The stem at 600 had no heads and went before the split: the split stem is stem 0, its part stem 1.
    EXPECT_EQ(refs, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 0}}));
}
