/*
 * Tests edits on a grid of staves and columns, where a measure stands in a staff and in a column
 * at once and an edit has to keep both in step. The usual test builds a GridFixture, dumps the
 * grid as text, runs one edit inside a transaction and checks the cells it touched. It then walks
 * the edit through undo and redo and compares dumps, so a change that was not recorded shows up as
 * a difference. Edits that must be refused are covered too, in some cases with a check that the
 * history stays empty.
 */
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "score/model/RestChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/OpSwapMeasures.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Members are built in the order they are declared. The transaction takes the addresses of the
// document and the history, so it comes after both and is destroyed before them.
struct GridFixture {
    GridFixture(int staves, int columns) {
        part = document.AddPart(1, staves, columns);
        history.SetOwner(&document);
    }
    CSystemManager* Grid() const { return document.Grid(); }
    CSystem* Column(int i) const { return Grid()->GetSystem(i); }
    CStaff* Staff(int i) const { return Grid()->GetStaff(i); }
    std::string Dump() const { return DumpGrid(*Grid()); }
    template <typename Edit> void Run(Edit edit) {
        // What the edit records between Begin and End becomes one undo step, which the single Undo
        // calls in the tests rely on.
        transaction.Begin(1);
        edit(&transaction);
        transaction.End();
    }
    // Leaves the grid undone, so a test that needs the edited state afterwards has to call Redo
    // itself. The second Undo shows that a redone edit can be undone again.
    void ExpectRoundTrip(const std::string& before, const std::string& after) {
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Dump(), before);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(Dump(), after);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Dump(), before);
    }

    CGridTestDocument document;
    CPart* part = nullptr;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

} // namespace

TEST(SystemEdits, SwapMeasureCellsTwiceRestoresBothCells) {
    GridFixture f(2, 2);
    CMeasure* a = f.Staff(0)->GetMeasure(0);
    CMeasure* b = f.Staff(1)->GetMeasure(1);
    AddTagged(*a, MakeTag("text"), 900, 0x1000);
    const std::string before = f.Dump();
    f.Run([&](COperationTransaction* t) {
        EXPECT_TRUE(SwapMeasureCells(t, f.Staff(0), f.Column(0), f.Staff(1), f.Column(1)));
    });
    EXPECT_EQ(f.Staff(0)->GetMeasure(0), b);
    EXPECT_EQ(f.Staff(1)->GetMeasure(1), a);
    EXPECT_EQ(f.Column(1)->GetMeasure(1), a);
    EXPECT_EQ(a->GetStaff(), f.Staff(1));
    EXPECT_EQ(a->GetSystem(), f.Column(1));
    ExpectConsistentCells(*f.Grid());
    const std::string after = f.Dump();
    f.ExpectRoundTrip(before, after);

    // The same exchange again gives the cells back.
    f.history.Redo();
    // ExpectRoundTrip ended undone, so the Redo above first brings back the exchanged state.
    // Staves and columns stay in place while the measures move, so the same arguments exchange
    // them back.
    f.Run([&](COperationTransaction* t) {
        SwapMeasureCells(t, f.Staff(0), f.Column(0), f.Staff(1), f.Column(1));
    });
    EXPECT_EQ(f.Dump(), before);
}

TEST(SystemEdits, SwapOperationExecutedTwiceLeavesBothCells) {
    GridFixture f(2, 2);
    CMeasure* a = f.Staff(0)->GetMeasure(0);
    CMeasure* b = f.Staff(1)->GetMeasure(1);
    AddTagged(*a, MakeTag("text"), 900, 0x1000);
    const std::string before = f.Dump();
    COpSwapMeasures swap(f.Staff(0), f.Column(0), f.Staff(1), f.Column(1));
    swap.SetDocument(&f.document);
    ASSERT_TRUE(swap.Execute());
    EXPECT_EQ(f.Staff(0)->GetMeasure(0), b);
    EXPECT_EQ(f.Staff(1)->GetMeasure(1), a);
    ExpectConsistentCells(*f.Grid());
    // Its inverse is the same exchange, from the stored paths.
    std::unique_ptr<COperation> inverse = swap.CreateInverse();
    ASSERT_NE(inverse, nullptr);
    // SetDocument is reached through CScoreAtomOperation, not through the base class that
    // CreateInverse returns, and the inverse is given its document before it runs.
    auto* atom = dynamic_cast<CScoreAtomOperation*>(inverse.get());
    ASSERT_NE(atom, nullptr);
    atom->SetDocument(&f.document);
    ASSERT_TRUE(inverse->Execute());
    EXPECT_EQ(f.Dump(), before);
    ASSERT_TRUE(swap.Execute());
    ASSERT_TRUE(swap.Execute());
    EXPECT_EQ(f.Dump(), before);
    ExpectConsistentCells(*f.Grid());
}

TEST(SystemEdits, SwapAcrossTwoPartsIsRefused) {
    GridFixture f(1, 1);
    f.document.AddPart(2, 1, 1);
    CSystemManager* other = f.document.Grid(1);
    // Both cells are row 0, column 0, but of different parts. The operation and the grid's own
    // SwapMeasures must each refuse the pair.
    COpSwapMeasures swap(f.Staff(0), f.Column(0), other->GetStaff(0), other->GetSystem(0));
    swap.SetDocument(&f.document);
    EXPECT_FALSE(swap.Execute());
    EXPECT_FALSE(f.Grid()->SwapMeasures(f.Staff(0), 0, other->GetStaff(0), 0));
}

namespace {

// Every measure links the key carried along its own row (the last key that starts in it or in an earlier
// measure of the row), or none before the row's first key.
void ExpectKeysCarriedInTheirRows(const CSystemManager& grid) {
    for (int row = 0; row < grid.GetStaffCount(); ++row) {
        const CStaff* staff = grid.GetStaff(row);
        const CKeySignatureChunk* carried = nullptr;
        for (int column = 0; column < staff->GetMeasureCount(); ++column) {
            const CMeasure* measure = staff->GetMeasure(column);
            const CKeySignatureChunk* key = measure->GetKeySignature();
            // Only a key that starts in this measure replaces the carried one. A link left over
            // from an earlier place, or one dropped too early, therefore differs from the carried
            // key and fails.
            if (key && key->IsFirstMeasure(measure))
                carried = key;
            EXPECT_EQ(key, carried) << "row " << row << " column " << column;
        }
    }
}

std::vector<uint8_t> SavedBytes(CScore& score) {
    CZudWriter writer;
    EXPECT_TRUE(CScoreFile::SaveZud(score, writer, false));
    return WrittenBytes(writer);
}

} // namespace

TEST(SystemEdits, SwappedCellsLinkOnlyTheKeysOfTheirRowsAndUndoGivesTheKeysBack) {
    // Two sharps from column 0 of staff 0; an F in column 2 of staff 1, which plays in no key.
    struct tagCase {
        const char* what;
        int rowA, columnA, rowB, columnB;
        bool keyStartMoves;
    };
    // In the first case the key moves to row 1, column 1, so column 2 there must gain it and row 0
    // must lose it. In the second it lands in the last column and has no followers; in the third
    // its own row has no key before column 2. In the fourth the key stays, and the two measures of
    // column 1 trade places as follower and non-follower.
    for (const tagCase& entry : {tagCase{"the key's first measure into the other row", 0, 0, 1, 1, true},
                                 tagCase{"the key's first measure past its followers", 0, 0, 1, 2, true},
                                 tagCase{"the key's first measure within its row", 0, 0, 0, 2, true},
                                 tagCase{"a measure that follows the key", 0, 1, 1, 1, false}}) {
        SCOPED_TRACE(entry.what);
        GridFixture f(2, 3);
        CKeySignatureChunk* key =
            f.document.Measure(0, 0)->SetKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
        ASSERT_NE(key, nullptr);
        CMeasure* keyStart = f.document.Measure(0, 0);
        auto event = std::make_unique<CVerticalEventChunk>(900);
        auto* chord = new CStemChunk(901);
        // 0x88001 sounds as MIDI 65 with no key. Under two sharps the F would become 66, so the
        // pitch tells whether its measure links the key.
        ASSERT_TRUE(chord->AddNote(new CNoteChunk(902, 0x88001)));
        int32_t voice = 0;
        chord->SetVoiceIndex(0);
        ASSERT_TRUE(event->TakeVoiceChunk(chord, voice));
        ASSERT_TRUE(f.document.Measure(2, 1)->AddChunk(event.release()));
        const CNoteChunk* fNatural = chord->GetNoteAt(0);
        f.Staff(0)->LinkKeySignatures();
        f.Staff(1)->LinkKeySignatures();
        ASSERT_EQ(f.document.Measure(2, 0)->GetKeySignature(), key);
        ASSERT_EQ(fNatural->GetMidiPitch(false), 65);
        const std::string before = f.Dump();
        const std::vector<uint8_t> savedBefore = SavedBytes(*f.document.score);

        f.Run([&](COperationTransaction* t) {
            EXPECT_TRUE(SwapMeasureCells(t, f.Staff(entry.rowA), f.Column(entry.columnA), f.Staff(entry.rowB),
                                         f.Column(entry.columnB)));
        });
        ExpectKeysCarriedInTheirRows(*f.Grid());
        // A key starts where its first measure now stands, and only there.
        if (entry.keyStartMoves) {
            // keyStart points to the measure, not to its cell, so it is the same measure wherever
            // the exchange has put it.
            EXPECT_EQ(key->GetFirstMeasure(), keyStart);
        }
        const std::string after = f.Dump();

        ASSERT_EQ(f.history.Undo(), 1);
        EXPECT_EQ(f.Dump(), before);
        EXPECT_EQ(SavedBytes(*f.document.score), savedBefore);
        // In the first case the exchange had linked this measure to the key. Undo must remove that
        // link, or the F would stay at 66.
        EXPECT_EQ(f.document.Measure(2, 1)->GetKeySignature(), nullptr);
        EXPECT_EQ(fNatural->GetMidiPitch(false), 65);
        ASSERT_EQ(f.history.Redo(), 1);
        EXPECT_EQ(f.Dump(), after);
        ExpectKeysCarriedInTheirRows(*f.Grid());
    }
}

TEST(SystemEdits, DeleteHandsItsTimeSignatureToTheNextColumn) {
    GridFixture f(1, 3);
    CTimeSignatureChunk* meter = InsertTimeSignature(nullptr, f.Column(1), 800);
    ASSERT_NE(meter, nullptr);
    meter->SetMeter(3, 4, 0);
    // Column 2 uses the meter of column 1 without owning it, so deleting column 1 would leave it
    // without a meter unless ownership passes on.
    meter->AddSystem(f.Column(2), true);
    ASSERT_EQ(f.Column(2)->GetTimeSignature(), meter);
    ASSERT_FALSE(f.Column(2)->OwnsTimeSignature());
    const std::string before = f.Dump();
    CSystem* next = f.Column(2);

    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Column(1)->Delete(t)); });
    ASSERT_EQ(f.Grid()->GetSystemCount(), 2);
    EXPECT_EQ(f.Column(1), next);
    ASSERT_TRUE(next->OwnsTimeSignature());
    EXPECT_EQ(next->GetTimeSignature()->GetNumerator(), 3);
    EXPECT_EQ(next->GetTimeSignature()->GetDenominator(), 4);
    ExpectConsistentCells(*f.Grid());
    const std::string after = f.Dump();
    f.ExpectRoundTrip(before, after);
    ExpectConsistentCells(*f.Grid());
}

TEST(SystemEdits, TheOnlyColumnIsNotDeleted) {
    GridFixture f(2, 1);
    const std::string before = f.Dump();
    f.Run([&](COperationTransaction* t) { EXPECT_FALSE(f.Column(0)->Delete(t)); });
    // A refused edit records nothing, so no empty step is left to undo.
    EXPECT_FALSE(f.history.CanUndo());
    EXPECT_EQ(f.Dump(), before);
}

TEST(SystemEdits, SplitMovesTheMultiRestOnlyLeftOfTheMiddle) {
    // The default width is 10668 and its middle 5334. The multi-rest goes to the new right column
    // only if the cut is left of the middle: 3000 moves it, 5334 itself does not.
    for (const auto& [x, moves] :
         std::vector<std::pair<int32_t, bool>>{{3000, true}, {5334, false}, {8000, false}}) {
        GridFixture f(1, 1);
        f.Column(0)->SetMultiRestCount(4);
        f.Column(0)->SetPropertyValue(CSystem::PropertyTopOffset, 77);
        const std::string before = f.Dump();
        CSystem* added = nullptr;
        f.Run([&](COperationTransaction* t) { added = f.Column(0)->SplitAt(x, t); });
        ASSERT_NE(added, nullptr);
        ASSERT_EQ(f.Grid()->GetSystemCount(), 2);
        EXPECT_EQ(f.Column(1), added);
        EXPECT_EQ(added->GetMultiRestCount(), moves ? 4 : 0) << x;
        EXPECT_EQ(f.Column(0)->GetMultiRestCount(), moves ? 0 : 4) << x;
        EXPECT_EQ(added->GetProperty(CSystem::PropertyTopOffset), 0);
        EXPECT_EQ(f.Column(0)->GetStoredWidth(), x);
        EXPECT_EQ(added->GetStoredWidth(), CSystem::kDefaultWidth - x);
        ExpectConsistentCells(*f.Grid());
        f.ExpectRoundTrip(before, f.Dump());
    }
}

TEST(SystemEdits, SpanWidthAndScaledFormat) {
    GridFixture f(1, 3);
    EXPECT_EQ(f.Column(0)->GetSpanWidth(), CSystem::kDefaultWidth);
    // The mark on the right barline joins column 0 to the next one, so its span covers two default
    // widths.
    f.Column(0)->GetRightBarline()->SetParam(CBarlineChunk::ParamLayoutMark, 2);
    EXPECT_EQ(f.Column(0)->GetSpanWidth(), 2 * CSystem::kDefaultWidth);

    f.Column(1)->GetMeasure(0)->SetParamDirect(CMeasure::ParamDistanceAbove, 2286);
    f.Run([&](COperationTransaction* t) { f.Column(1)->ScaleFormat(t, 75); });
    // 75 percent of 10668 is exactly 8001, while 2286 gives 1714.5, which is cut to 1714. The
    // distance was set directly, outside the transaction, so undo returns to 2286 and no further.
    EXPECT_EQ(f.Column(1)->GetStoredWidth(), 8001);
    EXPECT_EQ(f.Column(1)->GetMeasure(0)->GetParam(CMeasure::ParamDistanceAbove), 1714);
    f.history.Undo();
    EXPECT_EQ(f.Column(1)->GetStoredWidth(), CSystem::kDefaultWidth);
    EXPECT_EQ(f.Column(1)->GetMeasure(0)->GetParam(CMeasure::ParamDistanceAbove), 2286);
}

TEST(SystemManagerEdits, TwoStaffBrace) {
    GridFixture f(2, 1);
    // With the two new staves the rows are an ossia above the first regular staff, that staff, an
    // ossia below it, and the second regular staff.
    f.Grid()->CreateStaff(0, 1, 0);
    f.Grid()->CreateStaff(0, 2, 2);
    f.Grid()->GetStaff(0)->SetGroupFlags(0x7 | 0x10);
    f.Grid()->GetStaff(1)->SetGroupFlags(0x3 | 0x20);
    const std::string before = f.Dump();
    f.Run([&](COperationTransaction* t) { f.Grid()->SetTwoStaffBrace(t); });
    std::vector<uint32_t> words;
    for (int row = 0; row < 4; ++row)
        words.push_back(f.Staff(row)->GetGroupFlags());
    // The bits 0x10 and 0x20 are cleared and the low bits kept. The brace runs from one regular
    // staff to the other: 0x3 becomes 0x303 at its start, the ossia inside gets 0x107 and the last
    // row 0x507, while the ossia on top stays outside with 0x7.
    EXPECT_EQ(words, (std::vector<uint32_t>{0x7, 0x303, 0x107, 0x507}));
    f.ExpectRoundTrip(before, f.Dump());

    // Three regular staves are not a pair, so nothing changes and nothing is recorded. The four
    // rows above were accepted because ossias do not count.
    GridFixture three(3, 1);
    const std::string unchanged = three.Dump();
    three.Run([&](COperationTransaction* t) { three.Grid()->SetTwoStaffBrace(t); });
    EXPECT_EQ(three.Dump(), unchanged);
    EXPECT_FALSE(three.history.CanUndo());
}

TEST(SystemManagerEdits, VoiceUsageCoversEveryStaff) {
    CGridTestDocument document;
    document.AddPart(1, 101, 1);
    CMeasure* last = document.Measure(0, 100);
    auto event = std::make_unique<CVerticalEventChunk>(5000);
    int32_t voice = 2;
    auto* rest = new CRestChunk(5001);
    rest->SetVoiceIndex(2);
    ASSERT_TRUE(event->TakeVoiceChunk(rest, voice));
    last->AddChunk(event.release());
    std::vector<std::array<uint32_t, 4>> table;
    document.Grid()->GetVoiceUsage(table);
    ASSERT_EQ(table.size(), 101u);
    // The table has one row per staff and one entry per voice. The rest in voice 2 of the last
    // staff sets entry 2, so a rest alone counts as use.
    EXPECT_EQ(table[100], (std::array<uint32_t, 4>{0, 0, 1, 0}));
    EXPECT_EQ(table[0], (std::array<uint32_t, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(document.Grid()->HasSeveralStaves());
    EXPECT_FALSE(document.Grid()->HasAtMostOneStaff());

    document.Grid()->ScaleSystemWidths(50);
    EXPECT_EQ(document.Grid()->GetSystem(0)->GetStoredWidth(), CSystem::kDefaultWidth / 2);
}
