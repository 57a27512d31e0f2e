// The dispatcher stage (S24) on hand-built stems: its trace order, and the follow-ups that settle the stems'
// marks and dots against the rests and key signatures. Staves of height 80 (spacing 20) with their top lines
// at 100 and 400.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ProgressDlg.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocNote.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/engine/StraightStave.h"
#include "tests/recognition/engine/SymbolPassRecorder.h"

namespace {

constexpr uint32_t kAngleBowing = 0x1;
constexpr uint32_t kBracketBowing = 0x2;
constexpr uint32_t kAccentAbove = 0x10;
constexpr uint32_t kAccentBelow = 0x20;
constexpr uint32_t kStrongAccentBelow = 0x80;
constexpr uint32_t kStaccatoAbove = 0x400;
constexpr uint32_t kStaccatoBelow = 0x800;
constexpr int kSharp = 128;

struct DispatcherStageFixture : testing::Test {
    void MakeStaves(int count) {
        for (int n = 0; n < count; ++n) {
            FillStraightStave(staves[size_t(n)], 100 + 300 * n, 100, 2000);
            hub.GetOrCreateStave(n).GetParams().Init(&staves[size_t(n)], &recognizer.GetPageBitmap(), 16, 16,
                                                     7);
        }
    }
    // A stem of stave n whose stem box and full rectangle are rect.
    CLocStem& AddStem(int n, const TShortRect& rect) {
        CLocStave& stave = *hub.GetStave(n);
        CLocStem& stem = stave.GetStem(stave.InsertStemBox(rect));
        stem.accepted = 1;
        return stem;
    }
    CLocStem& StemAt(int n, int left) {
        CLocStave& stave = *hub.GetStave(n);
        for (int m = 0; m < stave.GetStemCount(); ++m)
            if (stave.GetStem(m).stemBox.left == left)
                return stave.GetStem(m);
        ADD_FAILURE() << "no stem at " << left;
        return stave.GetStem(0);
    }
    // A head with dots (dotsBox) and an accidental (accidentalBox) when those are given.
    static CLocNote& AddHead(CLocStem& stem, const TShortRect& head, int dots = 0, TShortRect dotsBox = {},
                             TShortRect accidentalBox = {}) {
        CLocNote note;
        note.Init(nullptr);
        note.found = 1;
        note.solid = 1;
        note.position = 132;
        note.headBox = head;
        note.SetDots(dots, dotsBox);
        if (!accidentalBox.IsEmpty())
            note.SetAccidental(kSharp, accidentalBox, 0);
        stem.AppendNote(note, false);
        stem.UpdateDots();
        return stem.notes[size_t(stem.noteCount - 1)];
    }
    static void SetMark(CLocStem& stem, uint32_t bit, const TShortRect& box) {
        stem.marks |= bit;
        stem.SetMarkBox(std::countr_zero(bit), box.left, box.top, box.right, box.bottom);
    }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer{notifier};
    CLocPageHub& hub = recognizer.GetHub();
    std::array<TStave, 2> staves{};
};

} // namespace

TEST_F(DispatcherStageFixture, TheStageTracesItsPassesFinishesAndFollowUpsInOrder) {
    MakeStaves(1);
    CSymbolPassRecorder recorder;
    hub.SetTrace(&recorder);
    CProgressDlg progress;
    std::vector<TBox> leftover;
    hub.RunDispatcherStage(&progress, &leftover);
    hub.SetTrace(nullptr);
    std::vector<std::string> stages;
    for (const std::string& event : recorder.events)
        if (event.rfind("S24 ", 0) == 0)
            stages.push_back(event);
    EXPECT_EQ(stages, (std::vector<std::string>{
                          "S24 main pass", "S24 note pass", "S24 rest finish", "S24 key-signature finish",
                          "S24 clef finish", "S24 rest marks", "S24 dot marks", "S24 key-signature stems",
                          "S24 claimed key signatures", "S24 mark conflicts", "S24 stave marks"}));
    EXPECT_FALSE(progress.IsCancelled());
}

TEST_F(DispatcherStageFixture, OfTwoNeighbouringStemsWithOneMarkTheNearerKeepsIt) {
    struct Case {
        const char* name;
        int topA, bottomA, topB, bottomB; // stem A at x 320 (full rectangle from 300), stem B at x 305
        int leftB;                        // B's full rectangle starts here (400: the columns do not meet)
        uint32_t bit;
        TShortRect mark;
        bool keptA, keptB;
    };
    const TShortRect above{304, 40, 310, 46};
    const TShortRect below{304, 190, 310, 196};
    for (const Case& c : {
             Case{"above, A's top nearer", 60, 140, 100, 170, 305, kStaccatoAbove, above, true, false},
             Case{"above, B's top nearer", 100, 140, 60, 170, 305, kStaccatoAbove, above, false, true},
             Case{"above, equal: the later stem loses", 60, 140, 60, 170, 305, kStaccatoAbove, above, true,
                  false},
             Case{"a bowing angle counts as above", 100, 140, 60, 170, 305, kAngleBowing, above, false, true},
             Case{"below, B's bottom nearer", 60, 140, 100, 170, 305, kStaccatoBelow, below, false, true},
             Case{"columns apart: both keep", 60, 140, 100, 170, 400, kStaccatoAbove, above, true, true},
         }) {
        SCOPED_TRACE(c.name);
        hub.CleanUpPage();
        MakeStaves(1);
        CLocStem& a = AddStem(0, TShortRect{320, int16_t(c.topA), 322, int16_t(c.bottomA)});
        a.box.left = 300;
        SetMark(a, c.bit, c.mark);
        CLocStem& b = AddStem(
            0, TShortRect{int16_t(c.leftB), int16_t(c.topB), int16_t(c.leftB + 2), int16_t(c.bottomB)});
        SetMark(b, c.bit, c.mark);
        hub.ResolveMarkConflicts();
        EXPECT_EQ((StemAt(0, 320).marks & c.bit) != 0, c.keptA);
        EXPECT_EQ((StemAt(0, c.leftB).marks & c.bit) != 0, c.keptB);
    }
}

TEST_F(DispatcherStageFixture, MarksThatOtherSymbolsExplainGo) {
    struct Case {
        const char* name;
        uint32_t bit;
        int restKind; // a rest at the mark, 0 for none
        bool guitar;  // a guitar item at the mark
        bool kept;
    };
    for (const Case& c : {
             Case{"a bowing angle on an eighth rest", kAngleBowing, 5, false, false},
             Case{"a bowing angle on a quarter rest", kAngleBowing, 4, false, true},
             Case{"a strong accent below on an eighth rest", kStrongAccentBelow, 5, false, false},
             Case{"a bowing bracket on a guitar item", kBracketBowing, 0, true, false},
             Case{"a bowing bracket alone", kBracketBowing, 0, false, true},
         }) {
        SCOPED_TRACE(c.name);
        hub.CleanUpPage();
        MakeStaves(1);
        CLocStem& stem = AddStem(0, TShortRect{500, 60, 502, 140});
        const TShortRect mark{494, 200, 508, 210};
        SetMark(stem, c.bit, mark);
        // The item only touches the mark's bottom edge: edges count.
        const TPixelRect item{490, 210, 512, 240};
        if (c.restKind != 0)
            hub.GetRestManager().AddRest(0, item, c.restKind, 0);
        if (c.guitar)
            hub.GetGuitarManager().AddItem(0, item, 0);
        hub.ResolveMarkConflicts();
        EXPECT_EQ((StemAt(0, 500).marks & c.bit) != 0, c.kept);
    }
}

TEST_F(DispatcherStageFixture, ABelowMarkNearerTheNextStavesStemMovesThere) {
    struct Case {
        const char* name;
        TShortRect lower; // the stem of stave 1
        bool upperKeeps, lowerKeeps;
    };
    // The mark's centre row is 304; the upper stem's centre row 154, 150 away.
    for (const Case& c : {
             Case{"nearer the lower stem (130)", TShortRect{500, 400, 502, 470}, false, true},
             Case{"nearer the upper stem (170)", TShortRect{500, 430, 502, 520}, true, false},
             Case{"the lower stem a stave height aside", TShortRect{582, 400, 584, 470}, true, true},
         }) {
        SCOPED_TRACE(c.name);
        hub.CleanUpPage();
        MakeStaves(2);
        const TShortRect mark{495, 300, 510, 310};
        CLocStem& upper = AddStem(0, TShortRect{500, 120, 502, 190});
        SetMark(upper, kAccentBelow, mark);
        CLocStem& lower = AddStem(1, c.lower);
        SetMark(lower, kAccentAbove, mark);
        hub.ResolveStaveMarks();
        EXPECT_EQ((hub.GetStave(0)->GetStem(0).marks & kAccentBelow) != 0, c.upperKeeps);
        EXPECT_EQ((hub.GetStave(1)->GetStem(0).marks & kAccentAbove) != 0, c.lowerKeeps);
    }
}

TEST_F(DispatcherStageFixture, AKeySignatureThatAChordsAccidentalsClaimIsGoneBeforeTheApplyStage) {
    MakeStaves(1);
    const TPixelRect claimed{200, 100, 240, 180};
    const TPixelRect free{600, 100, 640, 180};
    // The chord right of the first key: its sharp reaches into the key's box; no stem meets the second.
    CLocStem& chord = AddStem(0, TShortRect{270, 60, 272, 150});
    AddHead(chord, TShortRect{256, 140, 270, 150}, 0, {}, TShortRect{232, 120, 242, 150});
    chord.box.left = 230;
    CLocStem& plain = AddStem(0, TShortRect{700, 60, 702, 150});
    AddHead(plain, TShortRect{686, 140, 700, 150});
    plain.box.left = 590;

    CLocStave& stave = *hub.GetStave(0);
    EXPECT_TRUE(stave.AnyStemMatches(claimed));
    EXPECT_FALSE(stave.AnyStemMatches(free)); // the plain chord reaches the key but has no accidental

    hub.GetKeySignManager().AddKey(0, 0, 0, std::vector<TPixelRect>{claimed});
    hub.GetKeySignManager().AddKey(0, 0, 0, std::vector<TPixelRect>{free});
    hub.RunDispatcherStage(nullptr, nullptr);
    ASSERT_EQ(hub.GetKeySignManager().GetCount(), 1);
    EXPECT_EQ(hub.GetKeySignManager().GetItem(0).left, 600);
    EXPECT_EQ(stave.GetStemCount(), 2); // the claim changes no stem
}

TEST_F(DispatcherStageFixture, AnEighthRestRightAfterADottedNoteTakesTheDotInItsBox) {
    struct Case {
        const char* name;
        int restKind;
        int stemX; // the rest starts at 400; half the stave height is 40
        bool dotKept;
    };
    for (const Case& c : {
             Case{"eighth rest", 5, 380, false},
             Case{"sixteenth rest", 6, 380, false},
             Case{"quarter rest", 4, 380, true},
             Case{"stem more than half a stave height left", 5, 359, true},
         }) {
        SCOPED_TRACE(c.name);
        hub.CleanUpPage();
        MakeStaves(1);
        CLocStem& stem = AddStem(0, TShortRect{int16_t(c.stemX), 60, int16_t(c.stemX + 2), 150});
        AddHead(stem, TShortRect{int16_t(c.stemX - 14), 140, int16_t(c.stemX), 150}, 1,
                TShortRect{402, 142, 406, 146});
        hub.GetRestManager().AddRest(0, TPixelRect{400, 120, 416, 160}, c.restKind, 0);
        hub.AttachRestMarks();
        const CLocStem& after = hub.GetStave(0)->GetStem(0);
        EXPECT_EQ(after.notes[0].dots, c.dotKept ? 1 : 0);
        EXPECT_EQ(after.dots, c.dotKept ? 1 : 0);
    }
}

// A release star printed against a head's right side offers the dot search a spoke of its ring: a dot whose
// centre lies in a recognised star goes before the chords are filed; a dot beside a star stays, and so do
// the dots of a chord whose other head carries one outside the star.
TEST_F(DispatcherStageFixture, ADotInARecognisedPedalStarIsTheStarsSpoke) {
    MakeStaves(1);
    CLocStem& starred = AddStem(0, TShortRect{300, 60, 302, 150});
    AddHead(starred, TShortRect{286, 140, 300, 150}, 1, TShortRect{304, 132, 308, 136});
    CLocStem& chord = AddStem(0, TShortRect{500, 60, 502, 150});
    AddHead(chord, TShortRect{486, 140, 500, 150}, 1, TShortRect{504, 142, 508, 146});
    AddHead(chord, TShortRect{486, 100, 500, 110}, 1, TShortRect{504, 102, 508, 106});
    CLocStem& beside = AddStem(0, TShortRect{700, 60, 702, 150});
    AddHead(beside, TShortRect{686, 140, 700, 150}, 1, TShortRect{704, 142, 708, 146});
    hub.GetPedalStar().AddItem(0, TPixelRect{303, 110, 330, 137}, 0);
    hub.GetPedalStar().AddItem(0, TPixelRect{503, 90, 530, 110}, 0);
    hub.GetPedalStar().AddItem(0, TPixelRect{709, 120, 740, 150}, 0);
    hub.DropDotsInPedalStars();
    EXPECT_EQ(StemAt(0, 300).notes[0].dots, 0);
    EXPECT_EQ(StemAt(0, 300).dots, 0);
    const CLocStem& chordAfter = StemAt(0, 500);
    EXPECT_EQ(chordAfter.notes[0].dots + chordAfter.notes[1].dots, 2);
    EXPECT_EQ(chordAfter.dots, 1);
    EXPECT_EQ(StemAt(0, 700).dots, 1);
}

TEST_F(DispatcherStageFixture, AStaccatoThatIsANotesSingleDotLeavesTheStem) {
    struct Case {
        const char* name;
        TShortRect ownHead; // the staccato stem's head; the mark's centre is (562, 102)
        int dots;           // of the dotted note; its dot lies 901 (squared) from its head
        bool staccatoKept, dotKept;
    };
    for (const Case& c : {
             Case{"the dot nearer its head than the mark to the stem's heads",
                  {586, 130, 600, 140},
                  1,
                  false,
                  true},
             Case{"the mark nearer the stem's own head", {566, 95, 580, 105}, 1, true, false},
             Case{"two dots are no single dot", {586, 130, 600, 140}, 2, true, true},
         }) {
        SCOPED_TRACE(c.name);
        hub.CleanUpPage();
        MakeStaves(2);
        CLocStem& marked = AddStem(0, TShortRect{600, 60, 602, 140});
        AddHead(marked, c.ownHead);
        SetMark(marked, kStaccatoAbove, TShortRect{560, 100, 566, 106});
        // The dotted note stands on the neighbouring stave's table.
        CLocStem& dotted = AddStem(1, TShortRect{540, 60, 542, 140});
        AddHead(dotted, TShortRect{526, 100, 540, 110}, c.dots, TShortRect{560, 101, 565, 106});
        hub.ResolveDotMarks();
        EXPECT_EQ((hub.GetStave(0)->GetStem(0).marks & (kStaccatoAbove | kStaccatoBelow)) != 0,
                  c.staccatoKept);
        EXPECT_EQ(hub.GetStave(1)->GetStem(0).notes[0].dots != 0, c.dotKept);
    }
}
