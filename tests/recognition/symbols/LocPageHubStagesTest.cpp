// The hub's stages built here: the stem census, the stave-start stems, the line-thickness measure, the area
// stage with the long-symbol stage's page swap and its pair reconciliation, the note queries, the fingering
// arbitration over beam groups, and the clean-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "image/PageImage.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/notes/LocBeamPage.h"
#include "recognition/notes/LocMgrGraceNotes.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"
#include "score/model/VerticalEventChunk.h"
#include "tests/recognition/classifiers/LinearBlocks.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/symbols/ThreeStavePage.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

TStave FlatStave(int top, int left, int right) {
    TStave stave;
    stave.spacing = 20;
    stave.leftEnd = left;
    stave.rightEnd = right;
    stave.sectionCount = 2;
    for (int s = 0; s < 2; ++s) {
        TStaveLines& section = stave.sections[size_t(s)];
        section.x = s == 0 ? left : right;
        section.lineCount = 5;
        for (int i = 0; i < 5; ++i)
            section.y[size_t(i)] = top + 20 * i;
    }
    return stave;
}

// A recogniser whose run-length page holds a drawn page (set bits paper), with the working 1-bit copy.
struct CDrawnHubPage {
    explicit CDrawnHubPage(const TInkPage& ink) : recognizer(notifier), hub(recognizer.GetHub()) {
        bits = PackBottomUp(ink, true);
        page.reset(NewBilevelImage(ink.height, ink.width));
        std::memcpy(page->bits, bits.data(),
                    std::min(bits.size(), size_t(page->bytesPerRow) * size_t(ink.height)));
        EXPECT_TRUE(recognizer.SetPage(*page));
        EXPECT_GT(recognizer.PrepareRunLengthPage(page->bits), 0);
    }
    // Black pixels of the run-length page in the box.
    int InkIn(int x, int y, int width, int height) const {
        std::vector<int16_t> buffer(size_t(std::max(width, height)) + 1);
        return recognizer.GetRleImage().CountBlack(TBox{x, y, width, height}, buffer);
    }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    std::vector<uint8_t> bits;
    std::unique_ptr<PageImage, void (*)(PageImage*)> page{nullptr, FreeImage};
};

} // namespace

TEST(LocPageHubStages, StemCensusSetsTheThinStemFlag) {
    struct Case {
        int wide, thin;
        bool flag;
    };
    for (const Case c :
         {Case{0, 3, true}, Case{0, 0, true}, Case{10, 5, true}, Case{10, 4, false}, Case{1, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.wide << " wide, " << c.thin << " thin");
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        CLocPageHub& hub = recognizer.GetHub();
        CLocStave& stave = hub.GetOrCreateStave(0);
        for (int k = 0; k < c.wide + c.thin; ++k) {
            const int16_t left = int16_t(10 * k);
            stave.InsertStemBox(TShortRect{left, 10, int16_t(left + (k < c.wide ? 3 : 2)), 60});
        }
        hub.CensusStemWidths();
        EXPECT_EQ(hub.IsThinStemPage(), c.flag);
        // The census never clears the flag; the clean-up does.
        hub.SetThinStemPage(true);
        hub.CensusStemWidths();
        EXPECT_TRUE(hub.IsThinStemPage());
        hub.CleanUpPage();
        EXPECT_FALSE(hub.IsThinStemPage());
    }
}

TEST(LocPageHubStages, StaveStartStemsLeftOfTheContentStartGo) {
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    CLocPageHub& hub = recognizer.GetHub();
    for (int n = 0; n < 2; ++n)
        for (int16_t left : {50, 199, 200, 300})
            hub.GetOrCreateStave(n).InsertStemBox(TShortRect{left, 10, int16_t(left + 2), 60});
    const std::vector<int32_t> contentStart = {200, 100000};
    hub.RemoveStaveStartStems(contentStart);
    std::vector<int> kept;
    for (int m = 0; m < hub.GetStave(0)->GetStemCount(); ++m)
        kept.push_back(hub.GetStave(0)->GetStem(m).stemBox.left);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<int>{200, 300}));
    EXPECT_EQ(hub.GetStave(1)->GetStemCount(), 0);
}

TEST(LocPageHubStages, LineThicknessIsTheMedianWindowCount) {
    TPageDrawing drawing = MakeStavePage(1275, 1650, 300, 1, 20, 3);
    drawing.staves[0].barlines = false;
    const TStaveDrawing& drawn = drawing.staves[0];
    for (int thickened : {0, 2, 3}) {
        SCOPED_TRACE(thickened);
        // The first `thickened` lines are 5 pixels thick instead of 3.
        TInkPage ink = DrawStavePage(drawing);
        for (int line = 0; line < thickened; ++line) {
            const int y = drawn.top + line * drawn.spacing;
            Ink(ink, drawn.left, y - 1, drawn.right, y + 4);
        }
        CDrawnHubPage page(ink);
        ASSERT_EQ(page.recognizer.GetStaveTable()->staveCount, 1);
        const TStave& stave = page.recognizer.GetStaveTable()->staves[0];
        // Windows one spacing wide and (2s + 3) / 6 = 7 rows high hold a whole line: s x thickness pixels;
        // the element at count / 2 is a thick line's only when three of the five lines are thick.
        EXPECT_EQ(page.hub.MeasureLineThickness(stave), 20 * (thickened >= 3 ? 5 : 3));
    }
    // A stave shorter than two spacings gives no window: its height over its line count.
    CDrawnHubPage page(DrawStavePage(drawing));
    EXPECT_EQ(page.hub.MeasureLineThickness(FlatStave(100, 200, 230)), 80 / 5);
}

TEST(LocPageHubStages, AreaStagePaintsTheWorkingCopyAndLongSymbolsSeeTheUntouchedPage) {
    TPageDrawing drawing = MakeStavePage(1275, 1650, 300, 1, 20, 3);
    drawing.staves[0].barlines = false;
    const TStaveDrawing& drawn = drawing.staves[0];
    // A blot above the stave's start, under a clef item that the area stage paints out.
    TInkPage ink = DrawStavePage(drawing);
    const int bx = drawn.left + 40, by = drawn.top - 25;
    Ink(ink, bx, by, bx + 10, by + 10);
    CDrawnHubPage page(ink);
    ASSERT_EQ(page.InkIn(bx, by, 10, 10), 100);
    page.hub.GetClefManager().AddItem(
        0, TPixelRect{drawn.left + 20, drawn.top - 30, drawn.left + 80, drawn.top + 110}, 1);
    // Before the area stage the stages read the job's page; from it on the mask's working copy.
    const PageImage jobPage;
    page.hub.SetJobPage(&jobPage);
    EXPECT_EQ(page.hub.GetPageImage(), &jobPage);
    std::vector<uint8_t> holder;
    page.hub.CollectUsedAreas(*page.page, *page.recognizer.GetStaveTable(), &holder);
    ASSERT_NE(page.hub.GetSavedPage(), nullptr);
    EXPECT_EQ(page.hub.GetPageImage(), page.page.get());
    // The run-length page shows the cleaned page, whose stave lines are drawn back; the holder has the
    // cleaned page as ink 0 and paper 255.
    EXPECT_EQ(page.InkIn(bx, by, 10, 10), 0);
    EXPECT_GT(page.InkIn(bx, drawn.top, 10, 3), 0);
    ASSERT_EQ(holder.size(), size_t(1275) * 1650);
    EXPECT_EQ(holder[size_t(by) * 1275 + size_t(bx)], 255);
    EXPECT_EQ(holder[size_t(drawn.top + 1) * 1275 + size_t(drawn.right - 40)], 0);
    page.hub.LocateLongSymbols(*page.recognizer.GetStaveTable());
    // The run-length page is rebuilt from the untouched page; the page image holds the cleaned one.
    EXPECT_EQ(page.InkIn(bx, by, 10, 10), 100);
    std::vector<uint8_t> cleaned;
    MakeTwoLevelImage(*page.page, cleaned);
    ASSERT_EQ(cleaned.size(), holder.size());
    EXPECT_EQ(cleaned[size_t(by) * 1275 + size_t(bx)], 255);
    page.hub.CleanUpPage();
    EXPECT_EQ(page.hub.GetSavedPage(), nullptr);
    EXPECT_EQ(page.hub.GetClefManager().GetCount(), 0);
    EXPECT_EQ(page.hub.GetPageImage(), nullptr);
}

namespace {

// Stem m of stave 0 whose stem box starts at left.
CLocStem& StemAt(CLocPageHub& hub, int left) {
    CLocStave& stave = *hub.GetStave(0);
    for (int m = 0; m < stave.GetStemCount(); ++m)
        if (stave.GetStem(m).stemBox.left == left)
            return stave.GetStem(m);
    throw std::runtime_error("no stem");
}

// A stem at left with one head beside it, with an accidental box unless it is empty.
void AddStemWithHead(CLocPageHub& hub, int16_t left, TShortRect head, TShortRect accidental) {
    CLocStave& stave = hub.GetOrCreateStave(0);
    stave.InsertStemBox(TShortRect{left, 100, int16_t(left + 2), 200});
    CLocStem& stem = StemAt(hub, left);
    CLocNote& note = stem.notes[0];
    note.Init(&hub);
    note.headBox = head;
    if (!accidental.IsEmpty()) {
        note.accidental = 128;
        note.accidentalBox = accidental;
    }
    stem.noteCount = 1;
    stem.UpdateBox(true);
}

} // namespace

TEST(LocPageHubStages, ReconciledPairsLoseTheFirstStemsClashingAccidental) {
    // Stave height 80: accidental boxes clash from 10 columns and 20 rows of overlap. The table runs right
    // to left, so the stem at 300 is the first of the pair and the one to lose its accidental.
    const TShortRect right{270, 170, 282, 200};
    struct Case {
        TShortRect left; // the accidental of the stem at 250
        bool cleared;
    };
    for (const Case c : {Case{{272, 170, 282, 190}, true}, Case{{273, 170, 282, 190}, false},
                         Case{{272, 171, 282, 190}, false}, Case{{}, false}}) {
        SCOPED_TRACE(testing::Message() << c.left.left << "," << c.left.top);
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        CLocPageHub& hub = recognizer.GetHub();
        const TStave stave = FlatStave(100, 100, 2000);
        hub.GetOrCreateStave(0).GetParams().Init(&stave, &recognizer.GetPageBitmap(), 10, 12, 7);
        AddStemWithHead(hub, 300, TShortRect{284, 175, 300, 190}, right);
        AddStemWithHead(hub, 250, TShortRect{252, 175, 268, 190}, c.left);
        hub.ReconcileStemPairs();
        const CLocStem& first = StemAt(hub, 300);
        EXPECT_EQ(first.notes[0].accidental, c.cleared ? CLocNote::kNoAccidental : 128);
        // The box follows: without its accidental the stem's box starts at its head.
        EXPECT_EQ(first.box.left, c.cleared ? 284 : 270);
        EXPECT_EQ(StemAt(hub, 250).notes[0].accidental, c.left.IsEmpty() ? CLocNote::kNoAccidental : 128);
    }
}

TEST(LocPageHubStages, NoteBoxAndNoteHeadQueries) {
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    CLocPageHub& hub = recognizer.GetHub();
    EXPECT_FALSE(hub.IntersectsNoteBox(TBox{0, 0, 1000, 1000}));
    AddStemWithHead(hub, 300, TShortRect{284, 175, 300, 190}, TShortRect{270, 170, 282, 200});
    // A filled slot beyond the note count is no note.
    StemAt(hub, 300).notes[1].headBox = TShortRect{500, 500, 520, 520};
    struct Case {
        TBox box;
        bool noteBox, noteHead;
    };
    for (const Case c : {Case{{265, 160, 6, 20}, true, false}, Case{{290, 180, 4, 4}, false, true},
                         Case{{280, 150, 6, 60}, true, true}, Case{{282, 100, 2, 60}, false, false},
                         Case{{500, 500, 20, 20}, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.box.x << "," << c.box.y);
        EXPECT_EQ(hub.IntersectsNoteBox(c.box), c.noteBox);
        EXPECT_EQ(hub.IntersectsNoteHead(c.box), c.noteHead);
    }
}

TEST(LocPageHubStages, FingeringsOnTwoNotesOfABeamGroupTakeItsTupletAway) {
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    CLocPageHub& hub = recognizer.GetHub();
    // Stems at 100, 200 and 300 with a head each; the table runs right to left (300 is stem 0).
    for (int16_t left : {100, 200, 300})
        AddStemWithHead(hub, left, TShortRect{int16_t(left - 16), 175, left, 190}, TShortRect{});
    CLocBeamPage group;
    group.Reset();
    group.line.x0 = 100;
    group.AddStem(0, 1, 0); // the stem at 200
    group.AddStem(0, 2, 0); // the stem at 100
    hub.GetBeamManager().AddGroup(group);
    auto fingeringAbove = [](int x) { return TPixelRect{x - 12, 140, x - 4, 150}; };
    struct Case {
        std::vector<int> fingerings; // over the heads of these stems
        size_t found;
    };
    for (const Case& c :
         {Case{{100, 200}, 2}, Case{{100}, 0}, Case{{100, 300}, 0}, Case{{100, 200, 300}, 2}}) {
        SCOPED_TRACE(c.fingerings.size());
        for (int x : c.fingerings)
            hub.GetFingeringManager().AddItem(0, fingeringAbove(x), 3);
        const std::vector<TPixelRect> found = hub.FindBeamGroupFingerings();
        EXPECT_EQ(found.size(), c.found);
        if (c.found == 2) {
            EXPECT_EQ(found[0], fingeringAbove(100));
            EXPECT_EQ(found[1], fingeringAbove(200));
        }
        hub.GetFingeringManager().RemoveAll();
    }

    // Removing a stem takes it out of its groups and moves the group's later stems down; a group left
    // without stems goes.
    hub.RemoveStem(0, 0);
    ASSERT_EQ(hub.GetBeamManager().GetGroupCount(), 1);
    EXPECT_TRUE(hub.GetBeamManager().GetGroup(0).ContainsStem(0, 0));
    EXPECT_TRUE(hub.GetBeamManager().GetGroup(0).ContainsStem(0, 1));
    hub.RemoveStem(0, 0);
    hub.RemoveStem(0, 0);
    EXPECT_EQ(hub.GetBeamManager().GetGroupCount(), 0);
    EXPECT_THROW(hub.GetBeamManager().GetGroup(0), std::out_of_range);
    hub.GetBeamManager().AddGroup(group);
    hub.CleanUpPage();
    EXPECT_EQ(hub.GetBeamManager().GetGroupCount(), 0);
}

namespace {

// A ring of ink 4 pixels thick inside the square of side `size` at (x, y).
void Ring(TInkPage& page, int x, int y, int size) {
    const int r2 = size * size;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            const int dx = 2 * column - (size - 1), dy = 2 * row - (size - 1);
            const int d = dx * dx + dy * dy;
            if (d <= r2 && d >= (size - 8) * (size - 8))
                page.ink[size_t(y + row) * size_t(page.width) + size_t(x + column)] = 1;
        }
}

// The segno and coda search over a one-stave page (spacing 20, no barlines) with ink drawn by the caller,
// its jump-sign classifier answering class `answer` (0 'C', 1 'S', 2 '0') for every picture.
struct CJumpSignPage {
    CJumpSignPage(const std::function<void(TInkPage&, const TStaveDrawing&)>& draw, int answer) {
        drawing.staves[0].barlines = false;
        TInkPage ink = DrawStavePage(drawing);
        draw(ink, drawing.staves[0]);
        page = std::make_unique<CDrawnHubPage>(ink);
        std::array<double, 3> scores{};
        scores[size_t(answer)] = 1.0;
        table = ConstantScores(scores, {'C', 'S', '0'}).Bytes();
        page->hub.SetJumpSignTable(table);
        page->hub.SetJobPage(page->page.get());
    }
    // The search over the measure whose left edge is measureLeft; answers the last searched x.
    int Search(int measureLeft, int lastSearchedX = 0) {
        const TStaveDrawing& drawn = drawing.staves[0];
        TShortRect band;
        band.Set(measureLeft, drawn.top - 120, measureLeft + 400, drawn.top + 200);
        page->hub.FindJumpSigns(0, FlatStave(drawn.top, drawn.left, drawn.right), band, lastSearchedX);
        return lastSearchedX;
    }
    std::vector<TPixelRect> Filed(int value) const {
        std::vector<TPixelRect> filed;
        const CLocMgrJumps& jumps = page->hub.GetJumpsManager();
        for (int i = 0; i < jumps.GetCount(); ++i) {
            const CLocMgr::TLocMgrData& item = jumps.GetItem(i);
            EXPECT_EQ(item.value, value);
            filed.push_back(TPixelRect{item.left, item.top, item.right, item.bottom});
        }
        return filed;
    }

    TPageDrawing drawing = MakeStavePage(1275, 1650, 300, 1, 20, 3);
    std::unique_ptr<CDrawnHubPage> page;
    std::vector<std::byte> table;
};

constexpr int kMeasureOffset = 300; // the measure's left edge, from the stave's left end

} // namespace

TEST(LocPageHubStages, JumpSignCandidatesNeedOneAndAHalfSpacingsBeforeTheClassifier) {
    // A block 40 wide above the stave near the measure's edge, of the given height: 1.5 s is 30 rows.
    struct Case {
        int height;
        int answer;
        bool filed;
    };
    for (const Case c : {Case{20, 1, false}, Case{29, 1, false}, Case{30, 1, true}, Case{40, 1, true},
                         Case{40, 2, false}, Case{40, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.height << " rows, class " << c.answer);
        int x = 0, y = 0;
        CJumpSignPage page(
            [&](TInkPage& ink, const TStaveDrawing& drawn) {
                x = drawn.left + kMeasureOffset - 20;
                y = drawn.top - 30 - c.height;
                Ink(ink, x, y, x + 40, y + c.height);
                // A coda needs a stroke through its middle row longer than 0.8 x its width: the block is one.
            },
            c.answer);
        const int measureLeft = page.drawing.staves[0].left + kMeasureOffset;
        const int last = page.Search(measureLeft);
        const std::vector<TPixelRect> filed = page.Filed(c.answer == 0 ? 'C' : 'S');
        if (c.filed) {
            ASSERT_EQ(filed.size(), 1u);
            EXPECT_EQ(filed[0], (TPixelRect{x, y, x + 40, y + c.height}));
        } else {
            EXPECT_TRUE(filed.empty());
        }
        // A candidate that reached the classifier moves the last searched x to its right edge; the others
        // leave it at 4 s right of the measure's edge.
        EXPECT_EQ(last, c.height >= 30 ? x + 39 : measureLeft + 80);
    }
}

TEST(LocPageHubStages, ACodaNeedsAVerticalStrokeThroughItsMiddleRow) {
    for (const int stroke : {0, 30, 48}) {
        SCOPED_TRACE(stroke);
        CJumpSignPage page(
            [&](TInkPage& ink, const TStaveDrawing& drawn) {
                const int x = drawn.left + kMeasureOffset - 20, y = drawn.top - 80;
                Ring(ink, x, y, 40);
                // The stroke through the ring's centre, centred on its middle row.
                Ink(ink, x + 19, y + 20 - stroke / 2, x + 21, y + 20 + stroke / 2);
            },
            0);
        page.Search(page.drawing.staves[0].left + kMeasureOffset);
        // The box is the ring's, 40 wide unless the stroke is longer: it must be longer than 32 rows.
        EXPECT_EQ(page.Filed('C').size(), stroke == 48 ? 1u : 0u);
    }
}

TEST(LocPageHubStages, OfOverlappingJumpSignsTheLargerStays) {
    for (const int itemSize : {30, 50}) {
        SCOPED_TRACE(itemSize);
        int x = 0, y = 0;
        CJumpSignPage page(
            [&](TInkPage& ink, const TStaveDrawing& drawn) {
                x = drawn.left + kMeasureOffset - 20;
                y = drawn.top - 80;
                Ring(ink, x, y, 40);
            },
            1);
        // A sign filed before, overlapping the ring, smaller or larger than the ring's 40 x 40.
        page.page->hub.GetJumpsManager().AddItem(0, TPixelRect{x + 30, y, x + 30 + itemSize, y + itemSize},
                                                 'S');
        const int last = page.Search(page.drawing.staves[0].left + kMeasureOffset);
        const std::vector<TPixelRect> filed = page.Filed('S');
        ASSERT_EQ(filed.size(), 1u);
        EXPECT_EQ(filed[0].left, itemSize < 40 ? x : x + 30);
        // Also a candidate that lost moves the last searched x to its right edge.
        EXPECT_EQ(last, x + 39);
    }
}

TEST(LocPageHubStages, AMeasuresJumpSearchNeverReachesBackIntoThePreviousOnes) {
    // Measure A's area ends 4 s = 80 pixels right of its edge; measure B, 100 pixels on, would reach back
    // to 20 right of A's edge. A sign lying from 30 to 70 right of A's edge belongs to A's area only.
    for (const int lastSearched : {0, 80}) {
        SCOPED_TRACE(lastSearched);
        int measureA = 0;
        CJumpSignPage page(
            [&](TInkPage& ink, const TStaveDrawing& drawn) {
                measureA = drawn.left + kMeasureOffset;
                Ring(ink, measureA + 30, drawn.top - 80, 40);
            },
            1);
        const int last = page.Search(measureA + 100, lastSearched == 0 ? 0 : measureA + lastSearched);
        EXPECT_EQ(page.Filed('S').size(), lastSearched == 0 ? 1u : 0u);
        EXPECT_EQ(last, lastSearched == 0 ? measureA + 69 : measureA + 180);
    }
    // Measure A's own search over a page without ink there moves the last searched x to 4 s past its edge.
    CJumpSignPage empty([](TInkPage&, const TStaveDrawing&) {}, 1);
    EXPECT_EQ(empty.Search(empty.drawing.staves[0].left + kMeasureOffset),
              empty.drawing.staves[0].left + kMeasureOffset + 80);
    EXPECT_TRUE(empty.Filed('S').empty());
}

TEST(LocPageHubStages, AreaStagePaintsEveryStemWithItsHeadsAndAccidentals) {
    TPageDrawing drawing = MakeStavePage(1275, 1650, 300, 1, 20, 3);
    drawing.staves[0].barlines = false;
    const TStaveDrawing& drawn = drawing.staves[0];
    // A stem up from 60 rows above the stave to a head on the bottom line, with a sharp before the head,
    // and a blot that nothing covers.
    TInkPage ink = DrawStavePage(drawing);
    const int x = drawn.left + 400, bottomLine = drawn.top + 4 * drawn.spacing;
    Ink(ink, x, drawn.top - 60, x + 2, bottomLine);
    Ink(ink, x - 22, bottomLine - 8, x, bottomLine + 8);
    Ink(ink, x - 50, bottomLine - 25, x - 38, bottomLine + 15);
    Ink(ink, x + 200, drawn.top - 60, x + 210, drawn.top - 50);
    CDrawnHubPage page(ink);
    const TStave& stave = page.recognizer.GetStaveTable()->staves[0];
    page.hub.InitStaveParams(0, stave, 20, 22, 0);
    CLocStave& record = *page.hub.GetStave(0);
    record.InsertStemBox(
        TShortRect{int16_t(x), int16_t(drawn.top - 60), int16_t(x + 2), int16_t(bottomLine)});
    CLocStem& stem = record.GetStem(0);
    CLocNote note;
    note.Init(&page.hub);
    note.headBox.Set(x - 22, bottomLine - 8, x, bottomLine + 8);
    note.SetAccidental(
        128, TShortRect{int16_t(x - 50), int16_t(bottomLine - 25), int16_t(x - 38), int16_t(bottomLine + 15)},
        0);
    stem.AppendNote(note, true);
    ASSERT_GT(page.InkIn(x, drawn.top - 60, 2, 60), 0);

    std::vector<uint8_t> holder;
    page.hub.CollectUsedAreas(*page.page, *page.recognizer.GetStaveTable(), &holder);
    // Stem, head and accidental are gone (the stave lines are drawn back); the blot stays.
    EXPECT_EQ(page.InkIn(x, drawn.top - 60, 2, 60), 0);
    EXPECT_EQ(page.InkIn(x - 22, bottomLine + 5, 22, 3), 0);
    EXPECT_EQ(page.InkIn(x - 50, bottomLine - 15, 12, 10), 0);
    EXPECT_EQ(page.InkIn(x + 200, drawn.top - 60, 10, 10), 100);
    EXPECT_GT(page.InkIn(x - 50, drawn.top, 60, 2), 0);
    page.hub.CleanUpPage();
}

TEST(LocPageHubStages, FilingFilesEveryStemOnceButNoneOnATimeSignatureAndThenTheGraceNotes) {
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    CLocPageHub& hub = recognizer.GetHub();
    CThreeStavePage page;
    const TStave stave = FlatStave(300, 100, 2400);
    hub.GetOrCreateStave(0).GetParams().Init(&stave, &recognizer.GetPageBitmap(), 20, 22, 0);
    AddStemWithHead(hub, 1000, TShortRect{980, 372, 1000, 388}, {});
    AddStemWithHead(hub, 1500, TShortRect{1480, 372, 1500, 388}, {});
    AddStemWithHead(hub, 2000, TShortRect{1980, 372, 2000, 388}, {});
    for (int left : {1000, 1500, 2000})
        StemAt(hub, left).notes[0].position = 128;
    StemAt(hub, 2000).filed = 1;
    // A time signature over the stem at 1500.
    hub.GetTimeSignManager().AddTimeSignature(true, 0, TPixelRect{1490, 300, 1530, 380}, 4, 4);
    // A grace note before the stem at 1000.
    CLocMgrGraceNotes::TGraceItem* item =
        hub.GetGraceNotesManager().AddItem(0, TShortRect{950, 330, 966, 380});
    ASSERT_NE(item, nullptr);
    CLocNote graceHead;
    graceHead.InitWithBox(&hub, TShortRect{950, 370, 966, 380}, 129, 255, 0);
    CLocStem group;
    group.Init(&hub, true);
    group.AppendNote(graceHead, true);
    item->headGroups.push_back(group);

    hub.ApplyToPageResult(*page.result);
    EXPECT_EQ(StemAt(hub, 1000).filed, 1);
    EXPECT_EQ(StemAt(hub, 1500).filed, 0);
    ASSERT_TRUE(page.result->SelectStaveByNumber(0, 0));
    std::vector<CVerticalEventChunk*> events;
    page.result->CollectLineEvents(0, events);
    int chords = 0, graces = 0;
    for (const CVerticalEventChunk* event : events)
        for (CDurationChunk* chunk = event->GetNextVoiceChunk(nullptr); chunk;
             chunk = event->GetNextVoiceChunk(chunk))
            (event->IsGrace() ? graces : chords) += 1;
    EXPECT_EQ(chords, 1);
    EXPECT_EQ(graces, 1);
    hub.CleanUpPage();
}
