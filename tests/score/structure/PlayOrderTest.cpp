/*
 * Dresses the barlines of small one-staff parts with repeats, endings and jump marks, then checks
 * the order in which BuildPlayOrder unfolds the columns. An entry of the order holds a column
 * index, its system and a pass number; the fixture extracts plain lists of columns and passes for
 * comparison. Barlines are dressed first and Build comes last. Other tests link a MIDI system to
 * each column and convert between ticks and positions in the order, and the last group uses
 * extreme counts, masks and jumps without a target, which must still give a finite order.
 */
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "score/model/JumpChunk.h"
#include "score/structure/PlayOrder.h"

namespace {

// A one-staff part of n columns whose barlines the tests dress with repeats, endings and jump marks.
// "Left(n)" is the left barline of column n, "End()" the right barline of the last column.
struct PlayOrderFixture {
    explicit PlayOrderFixture(int columns) { part = document.AddPart(1, 1, columns); }

    // A left barline also closes the column before it. A repeat that ends after column 1 is
    // therefore set on Left(2), and only the end of the last column needs End().
    CBarlineChunk* Left(int column) const { return document.Grid()->GetSystem(column)->GetLeftBarline(); }
    CBarlineChunk* End() const {
        const CSystemManager* grid = document.Grid();
        return grid->GetSystem(grid->GetSystemCount() - 1)->GetRightBarline();
    }
    static void Type(CBarlineChunk* barline, int32_t type) {
        barline->SetParam(CBarlineChunk::ParamType, type);
    }
    static void Count(CBarlineChunk* barline, int32_t count) {
        barline->SetParam(CBarlineChunk::ParamRepeatCount, count);
    }
    // Bit n-1 of the mask stands for pass n: 1 is the first ending, 2 the second, 3 the first and
    // second together, 4 the third. With stop set, the barline closes the ending before it; it may
    // open a new one at the same time, or with mask 0 only close.
    static void Ending(CBarlineChunk* barline, int32_t mask, bool stop) {
        barline->SetEndingMask(mask);
        barline->SetEndingEnd(stop);
    }
    void Mark(CBarlineChunk* barline, int32_t kind) {
        // The id is drawn from the document's counter, so several marks in one document, even on
        // one barline, get different ids.
        auto* jump = new CJumpChunk(document.counter.fetch_add(1) + 1000, kind);
        jump->AttachToBarline(barline);
    }

    CPlayOrder Build() {
        CPlayOrder order;
        part->BuildPlayOrder(order);
        return order;
    }
    static std::vector<int> Columns(const CPlayOrder& order) {
        std::vector<int> columns;
        for (int i = 0; i < order.GetCount(); ++i)
            columns.push_back(order.GetAt(i).columnIndex);
        return columns;
    }
    static std::vector<int> Passes(const CPlayOrder& order) {
        std::vector<int> passes;
        for (int i = 0; i < order.GetCount(); ++i)
            passes.push_back(order.GetAt(i).pass);
        return passes;
    }
    // Gives every column a linked MIDI system of the default 4/4 (480 ticks at 120 ticks per quarter).
    void LinkMidiSystems() {
        midi.SetDocument(&document);
        CMidiPart* midiPart = midi.NewPart(0);
        for (int i = 0; i < document.Grid()->GetSystemCount(); ++i)
            document.Grid()->GetSystem(i)->SetCounterpart(midiPart->AppendSystem(false));
    }

    CGridTestDocument document;
    CPart* part = nullptr;
    // Declared after the document: the MIDI systems unlink from the columns before the grid dies.
    CMidi midi;
};

// Both ends are included: Range(0, 3) is 0, 1, 2, 3. If first is greater than last, the list is
// empty.
std::vector<int> Range(int first, int last) {
    std::vector<int> range;
    for (int i = first; i <= last; ++i)
        range.push_back(i);
    return range;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

} // namespace

TEST(PlayOrder, WithoutRepeatsEveryColumnPlaysOnce) {
    PlayOrderFixture f(4);
    const CPlayOrder order = f.Build();
    EXPECT_EQ(PlayOrderFixture::Columns(order), Range(0, 3));
    EXPECT_EQ(PlayOrderFixture::Passes(order), std::vector<int>(4, 0));
    EXPECT_EQ(order.GetAt(2).system, f.document.Grid()->GetSystem(2));
}

TEST(PlayOrder, EndOfRepeatWithoutStartRepeatsFromTheFirstColumn) {
    PlayOrderFixture f(3);
    PlayOrderFixture::Type(f.Left(2), CBarlineChunk::TypeRepeatEnd);
    const CPlayOrder order = f.Build();
    EXPECT_EQ(PlayOrderFixture::Columns(order), (std::vector<int>{0, 1, 0, 1, 2}));
    // The pass is the number of times the same column has played before, counted from 0. Columns 0
    // and 1 come back with pass 1, while column 2 plays once and has 0.
    EXPECT_EQ(PlayOrderFixture::Passes(order), (std::vector<int>{0, 0, 1, 1, 0}));
}

TEST(PlayOrder, FirstAndSecondEndings) {
    // |: A B |1 C :|2 D
    PlayOrderFixture f(4);
    PlayOrderFixture::Type(f.Left(0), CBarlineChunk::TypeRepeatStart);
    // Column 2 plays in pass 1 only. In pass 2 the order goes from column 1 straight to column 3,
    // past the barline that ends the repeat.
    PlayOrderFixture::Ending(f.Left(2), 1, false);
    PlayOrderFixture::Type(f.Left(3), CBarlineChunk::TypeRepeatEnd);
    PlayOrderFixture::Ending(f.Left(3), 2, true);
    EXPECT_EQ(PlayOrderFixture::Columns(f.Build()), (std::vector<int>{0, 1, 2, 0, 1, 3}));
}

TEST(PlayOrder, RepeatCountAndThirdEndingSetThePasses) {
    {
        PlayOrderFixture f(4);
        PlayOrderFixture::Type(f.Left(1), CBarlineChunk::TypeRepeatStart);
        // The count is read from the barline that starts the repeat, and it is the total number of
        // passes: 3 gives columns 1 and 2 three times, not three extra times.
        PlayOrderFixture::Count(f.Left(1), 3);
        PlayOrderFixture::Type(f.Left(3), CBarlineChunk::TypeRepeatEnd);
        const CPlayOrder order = f.Build();
        EXPECT_EQ(PlayOrderFixture::Columns(order), (std::vector<int>{0, 1, 2, 1, 2, 1, 2, 3}));
        EXPECT_EQ(PlayOrderFixture::Passes(order), (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 0}));
    }
    {
        // |: A |1,2 B :|3 C | D with the stored count 2.
        PlayOrderFixture f(4);
        PlayOrderFixture::Type(f.Left(0), CBarlineChunk::TypeRepeatStart);
        // Mask 3 covers passes 1 and 2, mask 4 below covers pass 3. The third ending asks for
        // three passes, more than the stored count of 2, and the larger number wins: 0 1, 0 1, 0
        // 2, then 3.
        PlayOrderFixture::Ending(f.Left(1), 3, false);
        PlayOrderFixture::Type(f.Left(2), CBarlineChunk::TypeRepeatEnd);
        PlayOrderFixture::Ending(f.Left(2), 4, true);
        // Closes the third ending. Column 3 then belongs to no ending and plays once after the
        // repeat.
        PlayOrderFixture::Ending(f.Left(3), 0, true);
        EXPECT_EQ(PlayOrderFixture::Columns(f.Build()), (std::vector<int>{0, 1, 0, 1, 0, 2, 3}));
    }
}

TEST(PlayOrder, DalSegnoAlCodaSkipsToTheCoda) {
    PlayOrderFixture f(10);
    f.Mark(f.Left(2), CJumpChunk::KindSegno);
    f.Mark(f.Left(6), CJumpChunk::KindToCoda);
    f.Mark(f.Left(8), CJumpChunk::KindDalSegnoAlCoda);
    f.Mark(f.Left(8), CJumpChunk::KindCoda);
    // On the first run To Coda is passed over and columns 0 to 7 play. At Left(8) the D.S. goes
    // back to column 2; this time To Coda at Left(6) acts and leads to the Coda, which is on the
    // same barline as the D.S.
    EXPECT_EQ(PlayOrderFixture::Columns(f.Build()), Join({Range(0, 7), Range(2, 5), Range(8, 9)}));
}

TEST(PlayOrder, DaCapoAlFineEndsAtTheFine) {
    PlayOrderFixture f(8);
    f.Mark(f.Left(4), CJumpChunk::KindFine);
    f.Mark(f.Left(6), CJumpChunk::KindDaCapoAlFine);
    const CPlayOrder order = f.Build();
    // The Fine at Left(4) counts only after the jump back. The first run goes through it up to
    // column 5, the second stops before column 4.
    EXPECT_EQ(PlayOrderFixture::Columns(order), Join({Range(0, 5), Range(0, 3)}));

    // Columns 6 and 7 never play: backwards the nearest played column is 5, forwards there is none.
    const CSystem* last = f.document.Grid()->GetSystem(7);
    EXPECT_EQ(order.FindSystem(last), -1);
    EXPECT_EQ(order.FindNearestSystem(last, false, true), 5);
    EXPECT_EQ(order.FindNearestSystem(last, true, false), -1);
    // Column 2 is in the order twice, at index 2 and again at index 8 after the Da Capo. The first
    // one is returned.
    EXPECT_EQ(order.FindNearestSystem(f.document.Grid()->GetSystem(2), true, true), 2);
}

// The eleven-column part of repeats, endings, Segno, To Coda and D.S. al Coda.
static void DressElevenColumns(PlayOrderFixture& f) {
    // The form in columns: 0, repeat of 1 2 with first ending 3 and second ending 4, then 5 6 7
    // from the Segno, To Coda before 8, and D.S. al Coda and Coda both before 9.
    PlayOrderFixture::Type(f.Left(1), CBarlineChunk::TypeRepeatStart);
    PlayOrderFixture::Ending(f.Left(3), 1, false);
    PlayOrderFixture::Type(f.Left(4), CBarlineChunk::TypeRepeatEnd);
    PlayOrderFixture::Ending(f.Left(4), 2, true);
    PlayOrderFixture::Type(f.Left(5), CBarlineChunk::TypeDouble);
    PlayOrderFixture::Ending(f.Left(5), 0, true);
    f.Mark(f.Left(5), CJumpChunk::KindSegno);
    f.Mark(f.Left(8), CJumpChunk::KindToCoda);
    PlayOrderFixture::Type(f.Left(9), CBarlineChunk::TypeDouble);
    f.Mark(f.Left(9), CJumpChunk::KindDalSegnoAlCoda);
    f.Mark(f.Left(9), CJumpChunk::KindCoda);
    PlayOrderFixture::Type(f.End(), CBarlineChunk::TypeFinal);
}

TEST(PlayOrder, RepeatsEndingsAndDalSegnoAlCoda) {
    PlayOrderFixture f(11);
    DressElevenColumns(f);
    const CPlayOrder order = f.Build();
    // The repeat gives 0 1 2 3 1 2 4, the way on gives 5 6 7 8, the D.S. brings back 5 6 7, and To
    // Coda skips 8 and goes to 9 10.
    EXPECT_EQ(PlayOrderFixture::Columns(order),
              (std::vector<int>{0, 1, 2, 3, 1, 2, 4, 5, 6, 7, 8, 5, 6, 7, 9, 10}));
    EXPECT_EQ(PlayOrderFixture::Passes(order),
              (std::vector<int>{0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0}));
}

TEST(PlayOrder, RepeatWithFineAndDaCapoAlFine) {
    PlayOrderFixture f(5);
    PlayOrderFixture::Type(f.Left(1), CBarlineChunk::TypeRepeatStart);
    PlayOrderFixture::Type(f.Left(3), CBarlineChunk::TypeRepeatEnd);
    // Fine and the end of the repeat share this barline. On the first run the repeat is taken and
    // the Fine ignored; after the Da Capo the Fine ends the piece at once, without a second repeat
    // of 1 and 2.
    f.Mark(f.Left(3), CJumpChunk::KindFine);
    PlayOrderFixture::Type(f.End(), CBarlineChunk::TypeFinal);
    f.Mark(f.End(), CJumpChunk::KindDaCapoAlFine);
    const CPlayOrder order = f.Build();
    EXPECT_EQ(PlayOrderFixture::Columns(order), (std::vector<int>{0, 1, 2, 1, 2, 3, 4, 0, 1, 2}));
    // Columns 1 and 2 have already played twice when the Da Capo returns, so their pass is 2,
    // while column 0 has only 1.
    EXPECT_EQ(PlayOrderFixture::Passes(order), (std::vector<int>{0, 0, 0, 1, 1, 0, 0, 1, 2, 2}));
}

TEST(PlayOrder, TicksFollowTheMidiSystems) {
    PlayOrderFixture f(11);
    DressElevenColumns(f);
    f.LinkMidiSystems();
    const CPlayOrder order = f.Build();
    ASSERT_EQ(order.GetCount(), 16);
    ASSERT_NE(order.GetMidiSystemAt(0), nullptr);
    EXPECT_EQ(order.GetMidiSystemAt(0)->GetLength(), 480);
    EXPECT_EQ(order.GetMidiSystemAt(16), nullptr);
    EXPECT_EQ(order.GetMidiSystemAt(-1), nullptr);
    EXPECT_EQ(order.TickFromIndex(0), 0);
    // Each entry lasts 480 ticks, so index 5 starts at 5 × 480 = 2400. Tick 2399 still belongs to
    // index 4, and the total is 16 × 480 = 7680.
    EXPECT_EQ(order.TickFromIndex(5), 2400);
    EXPECT_EQ(order.IndexFromTick(2400), 5);
    EXPECT_EQ(order.IndexFromTick(2399), 4);
    EXPECT_EQ(order.IndexFromTick(0), 0);
    EXPECT_EQ(order.GetTotalTicks(), 7680);
    // A tick past the end gives the last index, 15. Only an empty order, checked below, has no
    // index to give and returns -1.
    EXPECT_EQ(order.IndexFromTick(100000), 15);

    EXPECT_TRUE(CPlayOrder().IsEmpty());
    EXPECT_EQ(CPlayOrder().GetTotalTicks(), 0);
    EXPECT_EQ(CPlayOrder().IndexFromTick(0), -1);
}

TEST(PlayOrder, MidiSystemLengthFromItsOwnMeterOrTheScore) {
    PlayOrderFixture f(2);
    f.LinkMidiSystems();
    CSystem* column = f.document.Grid()->GetSystem(0);
    CMidiSystem* midiSystem = column->GetMidiSystem();
    ASSERT_NE(midiSystem, nullptr);
    EXPECT_TRUE(midiSystem->IsFree());
    EXPECT_EQ(midiSystem->GetMeasureLength(), 480);
    EXPECT_EQ(midiSystem->GetMeasureCount(), 1);

    // Not free: the score column's 3/4 decides.
    CTimeSignatureChunk* meter = InsertTimeSignature(nullptr, column, 500);
    ASSERT_NE(meter, nullptr);
    meter->SetMeter(3, 4, 0);
    midiSystem->SetFree(false);
    // Three quarters of 120 ticks are 360, although the MIDI system itself began with 4/4 and 480
    // ticks.
    EXPECT_EQ(midiSystem->GetLength(), 360);
    // Free: the system measures its own time signature, which took the column's meter when it was set.
    midiSystem->SetFree(true);
    EXPECT_EQ(midiSystem->GetNumerator(), 3);
    EXPECT_EQ(midiSystem->GetLength(), 360);
}

// ---- Barlines read from files
// ---------------------------------------------------------------------------------

TEST(PlayOrderBadInput, RepeatCountsAreClampedForUnfoldingOnly) {
    for (const auto& [count, passes] : std::vector<std::pair<int32_t, int>>{{0, 1}, {1000000, 32}, {-5, 1}}) {
        PlayOrderFixture f(2);
        PlayOrderFixture::Type(f.Left(0), CBarlineChunk::TypeRepeatStart);
        PlayOrderFixture::Count(f.Left(0), count);
        PlayOrderFixture::Type(f.Left(1), CBarlineChunk::TypeRepeatEnd);
        // The passes are held between 1 and 32, and the extra 1 is column 1 after the repeat. The
        // count of 1000000 gives 33 entries; 0 and -5 give 2.
        EXPECT_EQ(f.Build().GetCount(), passes + 1) << count;
        // The limit applies to the unfolding alone. The barline keeps the count it was given, so
        // building an order must not rewrite the score.
        EXPECT_EQ(f.Left(0)->GetParam(CBarlineChunk::ParamRepeatCount), count);
    }
}

TEST(PlayOrderBadInput, EndingMaskWithBit31GivesAtMost32Passes) {
    PlayOrderFixture f(3);
    PlayOrderFixture::Type(f.Left(0), CBarlineChunk::TypeRepeatStart);
    // Bits 0 and 31 are set, which makes the int32_t negative. The highest bit still asks for pass
    // 32, so the order runs through 32 passes with column 1 in just two of them.
    PlayOrderFixture::Ending(f.Left(1), int32_t(0x80000001u), false);
    PlayOrderFixture::Type(f.Left(2), CBarlineChunk::TypeRepeatEnd);
    PlayOrderFixture::Ending(f.Left(2), 0, true);
    const CPlayOrder order = f.Build();
    // Column 0 plays in all 32 passes, column 1 in the first and the last.
    EXPECT_EQ(order.GetCount(), 32 + 2 + 1);
}

TEST(PlayOrderBadInput, JumpsWithoutTargetsLetTheRestPlay) {
    struct Case {
        const char* name;
        std::vector<int32_t> kinds;
    };
    for (const Case& c : std::vector<Case>{{"D.S. without Segno", {CJumpChunk::KindDalSegno}},
                                           {"To Coda without Coda", {CJumpChunk::KindToCoda}},
                                           {"D.C. al Fine without Fine", {CJumpChunk::KindDaCapoAlFine}},
                                           {"D.S. al Fine without Segno", {CJumpChunk::KindDalSegnoAlFine}},
                                           {"D.C. al Coda without Coda", {CJumpChunk::KindDaCapoAlCoda}}}) {
        PlayOrderFixture f(5);
        for (int32_t kind : c.kinds)
            f.Mark(f.Left(3), kind);
        // A jump whose mark is missing is dropped as a whole. Even D.C. al Fine does not go back
        // to the start when there is no Fine, so each column plays once.
        EXPECT_EQ(PlayOrderFixture::Columns(f.Build()), Range(0, 4)) << c.name;
    }
    // The same inside a repeated section: the pass goes on after the column.
    PlayOrderFixture f(5);
    // The two jumps before column 3 lie inside the repeat of columns 1 to 3, and the Da Capo is on
    // the barline that ends it. None has its target, so both passes run in full and column 4
    // follows.
    PlayOrderFixture::Type(f.Left(1), CBarlineChunk::TypeRepeatStart);
    PlayOrderFixture::Type(f.Left(4), CBarlineChunk::TypeRepeatEnd);
    f.Mark(f.Left(3), CJumpChunk::KindDalSegno);
    f.Mark(f.Left(3), CJumpChunk::KindToCoda);
    f.Mark(f.Left(4), CJumpChunk::KindDaCapoAlFine);
    EXPECT_EQ(PlayOrderFixture::Columns(f.Build()), (std::vector<int>{0, 1, 2, 3, 1, 2, 3, 4}));
}

TEST(PlayOrderBadInput, RandomBarlinesAlwaysGiveABoundedOrder) {
    // The fixed seed lets a failing round, whose number is printed, be run again.
    std::mt19937 random(20261213);
    const std::vector<int32_t> kinds{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};
    for (int round = 0; round < 400; ++round) {
        const int columns = 1 + int(random() % 12);
        PlayOrderFixture f(columns);
        std::vector<CBarlineChunk*> barlines;
        for (int i = 0; i < columns; ++i)
            barlines.push_back(f.Left(i));
        // Includes the right end as well, so a part of n columns has n + 1 barlines to dress.
        barlines.push_back(f.End());
        for (CBarlineChunk* barline : barlines) {
            PlayOrderFixture::Type(barline, 1 + int32_t(random() % 8));
            // Counts go up to 1000000, far above the 32 passes that are unfolded. Without that
            // limit the bound per column below could not hold.
            PlayOrderFixture::Count(barline, int32_t(random() % 1000001));
            PlayOrderFixture::Ending(barline, random() % 3 == 0 ? int32_t(random()) : 0, random() % 3 == 0);
            for (int32_t kind : kinds) {
                if (random() % 8 == 0)
                    f.Mark(barline, kind);
            }
        }
        const CPlayOrder order = f.Build();
        std::vector<int> perColumn(size_t(columns), 0);
        for (int i = 0; i < order.GetCount(); ++i) {
            const tagPlayOrderEntry& entry = order.GetAt(i);
            // These two must be ASSERTs, because the index is used on perColumn just below and a
            // bad one would write outside the vector.
            ASSERT_GE(entry.columnIndex, 0);
            ASSERT_LT(entry.columnIndex, columns);
            EXPECT_EQ(entry.system, f.document.Grid()->GetSystem(entry.columnIndex));
            ++perColumn[size_t(entry.columnIndex)];
        }
        // No exact order is expected from random barlines. The test asks that Build returns, that
        // entries match their columns, and that no column plays more than 2000 times.
        for (int count : perColumn)
            EXPECT_LE(count, 2000) << "round " << round;
    }
}
