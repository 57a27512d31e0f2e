// The stave-start parser's decisions (the time vote of a system, the key change after a barline) and the
// time-signature manager: merging the parser's and the page pass's readings, filing them, the cautionary
// signature at a stave's end and the stems under a signature.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/stavestart/LocMgrTimeSign.h"
#include "recognition/symbols/LocPageHub.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/Part.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/symbols/ThreeStavePage.h"

namespace {

int16_t Time(int numerator, int denominator) {
    return int16_t((numerator << 8) | denominator);
}

TPixelRect Rect(int left, int top, int right, int bottom) {
    return TPixelRect{left, top, right, bottom};
}

using TTimeSignData = CLocMgrTimeSign::TTimeSignData;

} // namespace

TEST(StaveStartParser, TheSystemVoteDecidesOneTimeSignature) {
    struct TCase {
        const char* what;
        std::vector<int16_t> codes;
        bool decided;
        int numerator;
        int value;
    };
    const std::vector<TCase> cases = {
        {"3/4, 3/4, 8/4", {Time(3, 4), Time(3, 4), Time(8, 4)}, true, 3, 4},
        {"a tie of 3 and 8 goes to 3", {Time(3, 4), Time(8, 4)}, true, 3, 4},
        {"a tie of 2 and 6 goes to the later", {Time(2, 4), Time(6, 4)}, true, 6, 4},
        {"a tie of 9 and 3 goes to 3", {Time(9, 8), Time(3, 8), 0}, true, 3, 8},
        {"one 8/8 on two staves is not enough", {Time(8, 8), 0}, false, 0, 0},
        {"one 6/8 on two staves is", {Time(6, 8), 0}, true, 6, 8},
        {"one 3/4 on four staves", {0, Time(3, 4), 0, 0}, true, 3, 4},
        {"one common time on three staves", {4, 0, 0}, false, 0, 0},
        {"common time on two of three", {4, 4, 0}, true, 0, 4},
        {"cut time on one stave", {2}, true, 0, 2},
        {"nothing read", {0, 0, 0}, false, 0, 0},
        {"counters above 19 are no votes", {Time(20, 4), Time(3, 20), int16_t(0x8304)}, false, 0, 0},
        {"no staves", {}, false, 0, 0},
    };
    for (const TCase& c : cases) {
        int numerator = -1;
        int value = -1;
        const bool decided = CPageRecognizer::DecideTimeVote(c.codes, numerator, value);
        EXPECT_EQ(decided, c.decided) << c.what;
        if (decided && c.decided) {
            EXPECT_EQ(numerator, c.numerator) << c.what;
            EXPECT_EQ(value, c.value) << c.what;
        }
    }
}

TEST(StaveStartParser, KeyChangesAfterABarline) {
    struct TCase {
        const char* what;
        int naturals;
        int key;
        int keyInForce;
        bool accepted;
        bool afterDoubleBarline = false;
    };
    const std::vector<TCase> cases = {
        {"three naturals cancel three sharps", 3, 0, 0x103, true},
        {"two naturals do not cancel three sharps alone", 2, 0, 0x103, false},
        {"two flats after three sharps and three naturals", 3, 0x202, 0x103, true},
        {"two flats after three sharps and two naturals", 2, 0x202, 0x103, false},
        {"three naturals before a sharp key after two sharps", 3, 0x104, 0x102, false},
        {"one natural before one sharp after two sharps", 1, 0x101, 0x102, true},
        {"a longer key of the same kind", 0, 0x104, 0x102, true},
        {"a shorter key without naturals", 0, 0x101, 0x102, false},
        {"a key of the other kind without naturals", 0, 0x201, 0x102, false},
        {"any key where none is in force", 0, 0x201, 0, true},
        {"nothing read", 0, 0, 0x102, false},
        {"naturals with no key in force", 2, 0, 0, false},
        // After a double barline a new key stands alone when its engraver cancels nothing.
        {"a shorter key after a double barline", 0, 0x101, 0x102, true, true},
        {"a key of the other kind after a double barline", 0, 0x201, 0x102, true, true},
        {"the key in force again after a double barline", 0, 0x102, 0x102, false, true},
        {"nothing read after a double barline", 0, 0, 0x102, false, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CPageRecognizer::AcceptBarlineKey(c.naturals, c.key, c.keyInForce, c.afterDoubleBarline),
                  c.accepted)
            << c.what;
}

TEST(LocMgrTimeSign, ParserReadingsJoinTheSystemsFirstItem) {
    CLocMgrTimeSign manager(nullptr);
    manager.AddTimeSignature(true, 0, Rect(100, 100, 130, 180), 3, 4);
    manager.AddTimeSignature(false, 1, Rect(100, 300, 130, 380), 3, 4);
    // A different reading on a later stave of the system is dropped.
    manager.AddTimeSignature(false, 2, Rect(100, 500, 130, 580), 6, 8);
    manager.AddTimeSignature(true, 3, Rect(90, 700, 120, 780), 0, 4);
    ASSERT_EQ(manager.GetCount(), 2);
    const TTimeSignData& first = manager.GetTimeSign(0);
    EXPECT_EQ(first.boxes.size(), 2u);
    EXPECT_EQ(first.Bounds(), Rect(100, 100, 130, 380));
    EXPECT_FALSE(first.AllFromPagePass());
    EXPECT_EQ(manager.GetTimeSign(1).denominator, 4);
    EXPECT_THROW(manager.GetTimeSign(2), std::out_of_range);
    EXPECT_THROW(manager.GetTimeSign(-1), std::out_of_range);
}

TEST(LocMgrTimeSign, TheMergeKeepsTheParsersItemAndTheStrongerReading) {
    // The same 3/4 from the parser and the page pass: one item, the parser's, which gains the pass's box on
    // a stave it did not report.
    {
        CLocMgrTimeSign manager(nullptr);
        manager.AddTimeSignature(true, 0, Rect(100, 100, 130, 180), 3, 4);
        std::vector<TTimeSignData> readings;
        manager.FilePagePassReading(readings, 0, Rect(102, 100, 131, 180), 3, 4);
        manager.FilePagePassReading(readings, 1, Rect(101, 300, 131, 380), 3, 4);
        ASSERT_EQ(readings.size(), 1u);
        manager.AddPagePassReadings(readings);
        ASSERT_EQ(manager.GetCount(), 1);
        const TTimeSignData& item = manager.GetTimeSign(0);
        ASSERT_EQ(item.boxes.size(), 2u);
        EXPECT_EQ(item.boxes[0].fromPagePass, 0);
        EXPECT_EQ(item.boxes[1].rect, Rect(101, 300, 131, 380));
        EXPECT_EQ(item.boxes[1].fromPagePass, 1);
    }
    // A parser reading gives way to a conflicting pass reading.
    {
        CLocMgrTimeSign manager(nullptr);
        manager.AddTimeSignature(true, 0, Rect(100, 100, 130, 180), 8, 4);
        manager.AddTimeSignature(false, 1, Rect(100, 300, 130, 380), 8, 4);
        std::vector<TTimeSignData> readings;
        manager.FilePagePassReading(readings, 0, Rect(100, 100, 130, 180), 3, 4);
        manager.AddPagePassReadings(readings);
        ASSERT_EQ(manager.GetCount(), 1);
        EXPECT_EQ(manager.GetTimeSign(0).numerator, 3);
    }
    // Unless the parser read a number the numbers net never learnt: a nine the net takes for a three, or a
    // five over eight read as six; whichever item comes first.
    struct TUnknown {
        int parserNumerator, passNumerator;
        bool parserFirst;
    };
    for (const TUnknown& c : {TUnknown{9, 3, true}, TUnknown{9, 3, false}, TUnknown{5, 6, true}}) {
        CLocMgrTimeSign manager(nullptr);
        std::vector<TTimeSignData> readings;
        manager.FilePagePassReading(readings, 0, Rect(101, 100, 131, 180), c.passNumerator, 8);
        if (!c.parserFirst)
            manager.AddPagePassReadings(readings);
        manager.AddTimeSignature(true, 0, Rect(100, 100, 130, 180), c.parserNumerator, 8);
        if (c.parserFirst)
            manager.AddPagePassReadings(readings);
        else
            manager.MergeItems();
        ASSERT_EQ(manager.GetCount(), 1);
        EXPECT_EQ(manager.GetTimeSign(0).numerator, c.parserNumerator)
            << c.parserNumerator << " " << c.parserFirst;
        EXPECT_FALSE(manager.GetTimeSign(0).AllFromPagePass());
    }
    // Of two pass readings the one on more staves wins, the earlier on a tie.
    for (const bool tie : {false, true}) {
        CLocMgrTimeSign manager(nullptr);
        std::vector<TTimeSignData> readings;
        manager.FilePagePassReading(readings, 0, Rect(100, 100, 130, 180), 2, 4);
        manager.FilePagePassReading(readings, 0, Rect(105, 100, 135, 180), 3, 4);
        if (!tie)
            manager.FilePagePassReading(readings, 1, Rect(105, 300, 135, 380), 3, 4);
        manager.AddPagePassReadings(readings);
        ASSERT_EQ(manager.GetCount(), 1);
        EXPECT_EQ(manager.GetTimeSign(0).numerator, tie ? 2 : 3);
    }
    // Readings that do not overlap in x stay apart.
    {
        CLocMgrTimeSign manager(nullptr);
        manager.AddTimeSignature(true, 0, Rect(100, 100, 130, 180), 3, 4);
        manager.AddTimeSignature(true, 0, Rect(900, 100, 930, 180), 6, 8);
        manager.MergeItems();
        EXPECT_EQ(manager.GetCount(), 2);
    }
}

namespace {

// A recogniser whose hub knows the three one-stave systems of the page result (staves 0 and 1 one system with
// firstSystemOfTwo); stave 0's record ends at rightEnd.
struct CTimeSignHub {
    explicit CTimeSignHub(int rightEnd, bool firstSystemOfTwo = false)
        : page(firstSystemOfTwo), recognizer(notifier) {
        recognizer.SetPageSize(2550, 3300);
        for (int n = 0; n < 3; ++n) {
            TStave& stave = staves[size_t(n)];
            stave.spacing = 20;
            stave.leftEnd = 100;
            stave.rightEnd = n == 0 ? rightEnd : 2400;
            stave.sectionCount = 2;
            for (int s = 0; s < 2; ++s) {
                TStaveLines& section = stave.sections[size_t(s)];
                section.x = s == 0 ? 100 : stave.rightEnd;
                section.lineCount = 5;
                for (int i = 0; i < 5; ++i)
                    section.y[size_t(i)] = 300 + 400 * n + 20 * i;
            }
            Hub().GetOrCreateStave(n).GetParams().Init(&stave, &recognizer.GetPageBitmap(), 10, 12, 7);
        }
        Hub().SetPageResult(page.result.get());
    }
    CLocPageHub& Hub() { return recognizer.GetHub(); }
    CLocMgrTimeSign& Times() { return Hub().GetTimeSignManager(); }
    CTimeSignatureChunk* FirstMeter() const {
        return page.result->GetPart()->GetSystemManager()->GetSystem(0)->GetTimeSignature();
    }

    CThreeStavePage page;
    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    std::array<TStave, 3> staves{};
};

} // namespace

TEST(LocMgrTimeSign, StavesKnowTheirSystem) {
    CTimeSignHub hub(2400);
    EXPECT_EQ(hub.Hub().GetOrCreateStave(0).GetSystemIndex(), 0);
    EXPECT_EQ(hub.Hub().GetOrCreateStave(2).GetSystemIndex(), 2);
    EXPECT_EQ(hub.Hub().GetOrCreateStave(3).GetSystemIndex(), -1);
    EXPECT_EQ(CLocStave::GetSystemIndexOf(nullptr, 0), -1);
    // Readings of different systems are never merged.
    hub.Times().AddTimeSignature(true, 0, Rect(200, 300, 230, 380), 3, 4);
    hub.Times().AddTimeSignature(true, 1, Rect(200, 700, 230, 780), 6, 8);
    hub.Times().MergeItems();
    EXPECT_EQ(hub.Times().GetCount(), 2);
}

TEST(LocMgrTimeSign, CommonAndCutTimeReachTheScoreAsSymbols) {
    for (const int symbol : {4, 2}) {
        CTimeSignHub hub(2400);
        hub.Times().AddTimeSignature(true, 0, Rect(200, 300, 230, 381), 0, symbol);
        hub.Times().ApplyAll(*hub.page.result, 0);
        const CTimeSignatureChunk* meter = hub.FirstMeter();
        ASSERT_NE(meter, nullptr);
        EXPECT_EQ(meter->GetNumerator(), symbol);
        EXPECT_EQ(meter->GetDenominator(), 0);
    }
}

TEST(LocMgrTimeSign, TheRightmostSignatureAtAStaveEndIsCautionary) {
    // Stave 0 ends at 1200 with a height of 80: a signature reaching into 1120 .. 1200 is not filed when it
    // is the rightmost of its system, and is filed where the stave goes on.
    for (const int rightEnd : {1200, 2400}) {
        CTimeSignHub hub(rightEnd);
        hub.Times().AddTimeSignature(true, 0, Rect(1100, 300, 1130, 381), 3, 4);
        hub.Times().ApplyAll(*hub.page.result, 0);
        EXPECT_EQ(hub.FirstMeter() != nullptr, rightEnd == 2400) << rightEnd;
    }
    // An index outside the items is refused.
    CTimeSignHub hub(2400);
    EXPECT_THROW(hub.Times().ApplyItem(0, *hub.page.result, 0), std::out_of_range);
}

TEST(LocMgrTimeSign, StemsUnderASignatureAreRemovedOnEveryStave) {
    CTimeSignHub hub(2400);
    auto stem = [](int left, int top, int right, int bottom) {
        TShortRect r;
        r.Set(left, top, right, bottom);
        return r;
    };
    CLocStave& first = hub.Hub().GetOrCreateStave(0);
    CLocStave& second = hub.Hub().GetOrCreateStave(1);
    first.InsertStemBox(stem(205, 290, 208, 390));
    first.InsertStemBox(stem(600, 290, 603, 390));
    first.InsertStemBox(stem(210, 250, 213, 320));
    second.InsertStemBox(stem(215, 690, 218, 790));
    // The signature of system 0 also covers a stem of stave 1's area only through its own box there.
    hub.Times().AddTimeSignature(true, 0, Rect(200, 300, 230, 381), 3, 4);
    hub.Times().AddTimeSignature(false, 1, Rect(200, 700, 230, 781), 3, 4);
    hub.Times().RemoveCoveredStems();
    ASSERT_EQ(first.GetStemCount(), 1);
    EXPECT_EQ(first.GetStem(0).box.left, 600);
    EXPECT_EQ(second.GetStemCount(), 0);
}

TEST(LocMgrTimeSign, APagePassSignOnOneStaveOfSeveralIsNoTimeSignature) {
    // Staves 0 and 1 make one system, stave 2 another; the staves end at 2400. Each case files page-pass
    // readings of 2/2 at x on the staves given, after a parser item there or not, and expects an item or
    // none. A cautionary sign at the stave's end stays for the cautionary test (never filed, its stems
    // taken).
    struct TCase {
        const char* what;
        int x;
        std::vector<int> staves;
        bool parserItem;
        bool kept;
    };
    const TCase cases[] = {
        {"one stave of two", 1000, {0}, false, false},
        {"both staves of the system", 1000, {0, 1}, false, true},
        {"one stave of two where the parser read a signature", 1000, {1}, true, true},
        {"the only stave of its system", 1000, {2}, false, true},
        {"one stave of two at the stave's end", 2360, {0}, false, true},
    };
    for (const TCase& c : cases) {
        CTimeSignHub hub(2400, true);
        if (c.parserItem)
            hub.Times().AddTimeSignature(true, 0, Rect(c.x, 300, c.x + 30, 381), 3, 4);
        std::vector<TTimeSignData> readings;
        for (const int stave : c.staves)
            hub.Times().FilePagePassReading(
                readings, stave, Rect(c.x + 1, 300 + 400 * stave, c.x + 31, 381 + 400 * stave), 0, 2);
        hub.Times().AddPagePassReadings(readings);
        ASSERT_EQ(hub.Times().GetCount(), c.kept ? 1 : 0) << c.what;
        if (c.kept) {
            EXPECT_EQ(hub.Times().GetTimeSign(0).numerator, 0) << c.what;
            EXPECT_EQ(hub.Times().GetTimeSign(0).denominator, 2) << c.what;
        }
    }
}
