// The system manager's grid: rows and columns with their barlines, measure numbers, lookups and the order in
// which a part's grid is saved.
#include <gtest/gtest.h>

#include "tests/score/structure/GridTestDocument.h"

namespace {

// Every row and column index equals its position, every staff has one slot per system and every system one
// per staff, the two sides of each cell agree, and neighbouring columns share one barline.
void ExpectConsistentGrid(const CSystemManager& grid) {
    // The shared helper checks the cells. The loop below adds the barline chain, in which each
    // barline must point back at the systems on its two sides.
    ExpectConsistentCells(grid);
    for (int column = 0; column < grid.GetSystemCount(); ++column) {
        const CSystem* system = grid.GetSystem(column);
        ASSERT_NE(system, nullptr);
        ASSERT_NE(system->GetLeftBarline(), nullptr);
        ASSERT_NE(system->GetRightBarline(), nullptr);
        EXPECT_EQ(system->GetLeftBarline()->GetRightSystem(), system);
        EXPECT_EQ(system->GetRightBarline()->GetLeftSystem(), system);
        // One past the last column gives null, so the same comparison also demands that the last
        // barline has no system to its right.
        const CSystem* next = grid.GetSystem(column + 1);
        EXPECT_EQ(system->GetRightBarline()->GetRightSystem(), next);
        if (next) {
            EXPECT_EQ(next->GetLeftBarline(), system->GetRightBarline());
        }
    }
    // A grid without columns has no first system and passes without any barline check.
    if (const CSystem* first = grid.GetFirstSystem()) {
        EXPECT_EQ(first->GetLeftBarline()->GetLeftSystem(), nullptr);
    }
}

TEST(GridColumns, InsertingAtColumnZeroHandsTheOldFirstBarlineToTheNewColumn) {
    CGridTestDocument document;
    document.settings.SetPreferenceInt(CSystemManager::kPreferenceStartingNumber, 5);
    CSystemManager* grid = document.AddPart(1, 2, 1)->GetSystemManager();
    CSystem* old = grid->GetSystem(0);
    CBarlineChunk* oldLeft = old->GetLeftBarline();
    CBarlineChunk* oldRight = old->GetRightBarline();
    EXPECT_EQ(oldLeft->GetMeasureNumber(), 5);

    // At column 0 the side asked for makes no difference: barline 71 lands on the far left and the
    // former first barline becomes the shared one. Each pass builds its own document, so the two
    // insertions don't affect each other.
    for (bool newBarlineOnLeft : {false, true}) {
        CGridTestDocument other;
        CSystemManager* twin = other.AddPart(1, 2, 1)->GetSystemManager();
        CBarlineChunk* first = twin->GetSystem(0)->GetLeftBarline();
        CSystem* inserted = twin->CreateSystem(70, 71, 0, newBarlineOnLeft);
        EXPECT_EQ(inserted->GetRightBarline(), first) << newBarlineOnLeft;
        EXPECT_EQ(inserted->GetLeftBarline()->GetId(), 71) << newBarlineOnLeft;
        ExpectConsistentGrid(*twin);
    }

    // The same insertion on the first document, now checking contents and numbers. From left to
    // right the barlines are then 71, oldLeft and oldRight.
    CSystem* inserted = grid->CreateSystem(70, 71, 0, false);
    EXPECT_EQ(grid->GetSystem(0), inserted);
    EXPECT_EQ(inserted->GetRightBarline(), oldLeft);
    // The old column keeps its left barline object. It is now shared with the new column and not
    // replaced by a copy.
    EXPECT_EQ(old->GetLeftBarline(), oldLeft);
    EXPECT_EQ(inserted->GetLeftBarline()->GetId(), 71);
    EXPECT_EQ(inserted->GetLeftBarline()->GetType(), CBarlineChunk::TypeSingle);
    EXPECT_EQ(inserted->GetMeasure(0), nullptr); // the cells stay empty
    // The numbers start again at the starting number.
    EXPECT_EQ(inserted->GetMeasureNumber(), 5);
    EXPECT_EQ(old->GetMeasureNumber(), 6);
    EXPECT_EQ(oldRight->GetMeasureNumber(), 7);
    ExpectConsistentGrid(*grid);
}

TEST(GridColumns, AppendingMovesTheLastBarlineOnlyWhenTheNewBarlineGoesLeft) {
    for (bool newBarlineOnLeft : {true, false}) {
        CGridTestDocument document;
        CSystemManager* grid = document.AddPart(1, 1, 2)->GetSystemManager();
        CBarlineChunk* end = grid->GetLastSystem()->GetRightBarline();
        // A final barline at the end can be told from a new one. When the new barline goes right
        // it has to be single, so it does not take over the type of its neighbour.
        end->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeFinal);
        // Index 99 lies far beyond the two columns and counts as an append.
        CSystem* appended = grid->CreateSystem(70, 71, 99, newBarlineOnLeft);
        EXPECT_EQ(grid->GetLastSystem(), appended);
        // With the new barline on the left, the former last column ends at 71 and the appended one
        // runs from 71 to the final barline. Otherwise the final barline stays where it was, now
        // between the two, and 71 closes the grid.
        if (newBarlineOnLeft) {
            EXPECT_EQ(appended->GetRightBarline(), end);
            EXPECT_EQ(appended->GetLeftBarline()->GetId(), 71);
        } else {
            EXPECT_EQ(appended->GetLeftBarline(), end);
            EXPECT_EQ(appended->GetRightBarline()->GetId(), 71);
            EXPECT_EQ(appended->GetRightBarline()->GetType(), CBarlineChunk::TypeSingle);
        }
        ExpectConsistentGrid(*grid);
    }
}

TEST(GridColumns, InsertSystemAtTakesItsIdsInOrderAndKeepsThePartsFirstBarline) {
    CGridTestDocument document;
    // Two staves and no columns, so there is no barline yet and the first insertion has to create
    // two.
    CSystemManager* grid = document.AddPart(1, 2, 0)->GetSystemManager();
    // Read before the insertion. Ids are taken by counting up first, so the first new id is start
    // + 1.
    const int32_t start = document.counter;
    CSystem* first = grid->InsertSystemAt(0, 4000, CBarlineChunk::TypeDouble);
    // System, the measures in row order, the left barline (a new grid has none), the right barline.
    EXPECT_EQ(first->GetId(), start + 1);
    EXPECT_EQ(first->GetMeasure(0)->GetId(), start + 2);
    EXPECT_EQ(first->GetMeasure(1)->GetId(), start + 3);
    EXPECT_EQ(first->GetLeftBarline()->GetId(), start + 4);
    EXPECT_EQ(first->GetRightBarline()->GetId(), start + 5);
    // The requested type also reaches the left barline when the insertion has to create it.
    EXPECT_EQ(first->GetLeftBarline()->GetType(), CBarlineChunk::TypeDouble);
    EXPECT_EQ(first->GetStoredWidth(), 4000);
    EXPECT_TRUE(first->GetMeasure(0)->IsVisible());

    CBarlineChunk* partStart = first->GetLeftBarline();
    // A distinct type on the part's first barline, set before a column is put in front of it.
    partStart->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatStart);
    // Unlike CreateSystem at column 0, this leaves the part's first barline at the far left and
    // puts the new barline on the right of the new column, where the old first column now begins.
    CSystem* before = grid->InsertSystemAt(0, 4000, CBarlineChunk::TypeSingle);
    EXPECT_EQ(before->GetLeftBarline(), partStart);
    EXPECT_EQ(before->GetRightBarline(), first->GetLeftBarline());
    // Inserted between the two columns: its left barline is the one they shared so far, and the
    // new barline on its right becomes the left one of the last column.
    CSystem* middle = grid->InsertSystemAt(1, 4000, CBarlineChunk::TypeSingle);
    EXPECT_EQ(middle->GetLeftBarline(), before->GetRightBarline());
    EXPECT_EQ(middle->GetRightBarline(), first->GetLeftBarline());
    ExpectConsistentGrid(*grid);
    // Three columns of 4000 each.
    EXPECT_EQ(grid->GetTotalWidth(), 12000);
}

TEST(GridColumns, RemovingAColumnKeepsTheBarlineOnTheOtherSide) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 2, 3)->GetSystemManager();
    CBarlineChunk* end = grid->GetSystem(2)->GetRightBarline();
    end->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeFinal);
    // The id is kept and not the pointer, because the removal drops this barline and only a lookup
    // by id can show that it is gone.
    const int32_t leftOfLast = grid->GetSystem(2)->GetLeftBarline()->GetId();

    RemovedObjectList removed;
    // The second argument chooses the barline to drop: true takes the left one, so the previous
    // column now ends at the end barline. The caller owns the returned system, and the list
    // receives one entry.
    std::unique_ptr<CSystem> last = grid->RemoveSystem(grid->GetSystem(2), true, &removed);
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(grid->GetSystem(1)->GetRightBarline(), end); // the end-of-piece barline survives
    EXPECT_EQ(grid->FindBarlineById(leftOfLast), nullptr);
    // The detached system no longer refers to any barline, so it can be destroyed while the
    // surviving one stays in the grid.
    EXPECT_EQ(last->GetLeftBarline(), nullptr);
    EXPECT_EQ(last->GetRightBarline(), nullptr);
    last.reset();
    ExpectConsistentGrid(*grid);

    // Without dropping the left barline, the part's first barline becomes the next column's left one.
    const int32_t partStart = grid->GetSystem(0)->GetLeftBarline()->GetId();
    const int32_t between = grid->GetSystem(0)->GetRightBarline()->GetId();
    // With false the right barline goes instead. A null list is accepted when the caller doesn't
    // need the dropped object.
    std::unique_ptr<CSystem> first = grid->RemoveSystem(grid->GetSystem(0), false, nullptr);
    ASSERT_NE(first, nullptr);
    first.reset();
    EXPECT_EQ(grid->GetSystem(0)->GetLeftBarline()->GetId(), partStart);
    EXPECT_EQ(grid->FindBarlineById(between), nullptr);
    ExpectConsistentGrid(*grid);
    // The column that was second now comes first, and the numbers have been counted again from 1.
    EXPECT_EQ(grid->GetSystem(0)->GetMeasureNumber(), 1);
    // A null system is answered with null and removes nothing.
    EXPECT_EQ(grid->RemoveSystem(nullptr, true, nullptr), nullptr);
}

TEST(GridColumns, RestoringAColumnPutsItsBarlineBackOnItsOwnSide) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 1, 2)->GetSystemManager();
    CBarlineChunk* partStart = grid->GetSystem(0)->GetLeftBarline();
    // Only the id outlives the removal, and the restore below needs it to recreate the barline
    // under its old identity.
    const int32_t between = grid->GetSystem(0)->GetRightBarline()->GetId();
    // Resetting the returned pointer destroys the system at once, so the restore builds a new
    // object and can't reuse the old one.
    grid->RemoveSystem(grid->GetSystem(0), false, nullptr).reset();
    ASSERT_EQ(grid->GetSystem(0)->GetLeftBarline(), partStart);

    // Unlike an insertion at column 0, the part's first barline stays first.
    CSystem* restored = grid->RestoreSystem(70, between, 0, false);
    EXPECT_EQ(grid->GetSystem(0), restored);
    EXPECT_EQ(restored->GetLeftBarline(), partStart);
    EXPECT_EQ(restored->GetRightBarline()->GetId(), between);
    EXPECT_EQ(grid->GetSystem(1)->GetLeftBarline(), restored->GetRightBarline());
    ExpectConsistentGrid(*grid);

    // Into an empty grid, with both barline ids.
    CGridTestDocument other;
    CSystemManager* empty = other.AddPart(1, 1, 0)->GetSystemManager();
    // An empty grid has no barline to share, so the call needs a second id: 81 becomes the left
    // barline and 82 the right one.
    CSystem* only = empty->RestoreSystem(80, 81, 0, true, 82);
    EXPECT_EQ(only->GetLeftBarline()->GetId(), 81);
    EXPECT_EQ(only->GetRightBarline()->GetId(), 82);
    ExpectConsistentGrid(*empty);
}

// Column lookups start where the last one ended: every order, a second grid in between and a grid that
// shrank under the last answer still find each column's own index, and a column that left finds none.
TEST(GridColumns, IndexOfSystemAnswersInAnyOrder) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 1, 6)->GetSystemManager();
    CSystemManager* other = document.AddPart(2, 1, 3)->GetSystemManager();
    // The order mixes jumps to both ends, the same column twice and single steps in both
    // directions. The second grid is asked in between with the column modulo 3, so 5 becomes its
    // column 2.
    for (int column : {5, 0, 4, 4, 1, 3, 2, 5}) {
        EXPECT_EQ(grid->IndexOfSystem(grid->GetSystem(column)), column);
        EXPECT_EQ(other->IndexOfSystem(other->GetSystem(column % 3)), column % 3);
        // A system of the other grid is not found, even when its index would be valid here.
        EXPECT_EQ(other->IndexOfSystem(grid->GetSystem(column)), CSystemManager::NotFound);
    }
    EXPECT_EQ(grid->IndexOfSystem(nullptr), CSystemManager::NotFound);

    // Leaves 5 as the last answer. Removing column 4 then leaves only indices 0 to 4, so that
    // answer lies beyond the end when the next lookup starts.
    ASSERT_EQ(grid->IndexOfSystem(grid->GetSystem(5)), 5);
    std::unique_ptr<CSystem> removed = grid->RemoveSystem(grid->GetSystem(4), false, nullptr);
    ASSERT_NE(removed, nullptr);
    // The unique_ptr keeps the system alive, so the pointer is valid although the grid no longer
    // holds it.
    EXPECT_EQ(grid->IndexOfSystem(removed.get()), CSystemManager::NotFound);
    // Walks backwards: the former column 5 must now report 4, while columns 0 to 3 keep their
    // indices.
    for (int column = 4; column >= 0; --column)
        EXPECT_EQ(grid->GetSystem(column)->GetIndex(), column);
}

TEST(GridNumbers, AMultiMeasureRestCountsItsBars) {
    CGridTestDocument document;
    document.settings.SetPreferenceInt(CSystemManager::kPreferenceStartingNumber, 12);
    CSystemManager* grid = document.AddPart(1, 1, 2)->GetSystemManager();
    // Five bars starting at 12 cover 12 to 16, so the next column begins at 17.
    grid->GetSystem(0)->SetMultiRestCount(5);
    EXPECT_EQ(grid->GetSystem(0)->GetMeasureNumber(), 12);
    EXPECT_EQ(grid->GetSystem(1)->GetMeasureNumber(), 17);
    EXPECT_EQ(grid->FindSystemByMeasureNumber(12), grid->GetSystem(0));
    // Bar 14 has no column of its own and leads to the rest that contains it.
    EXPECT_EQ(grid->FindSystemByMeasureNumber(14), grid->GetSystem(0));
    EXPECT_EQ(grid->FindSystemByMeasureNumber(17), grid->GetSystem(1));
    // 11 comes before the starting number and 18 after the last bar, and neither is moved to the
    // nearest column.
    EXPECT_EQ(grid->FindSystemByMeasureNumber(11), nullptr);
    EXPECT_EQ(grid->FindSystemByMeasureNumber(18), nullptr);
    EXPECT_EQ(grid->GetFirstMeasureNumber(), 12);
    EXPECT_EQ(grid->GetLastMeasureNumber(), 17);

    // With the rest in the last column, its bars still find it.
    grid->GetSystem(0)->SetMultiRestCount(0);
    // The first column is now an ordinary bar 12 and the rest covers 13 to 17. The last column has
    // no follower to limit it, so its own count must decide that 17 belongs to it and 18 does not.
    grid->GetSystem(1)->SetMultiRestCount(5);
    EXPECT_EQ(grid->GetSystem(1)->GetMeasureNumber(), 13);
    EXPECT_EQ(grid->FindSystemByMeasureNumber(16), grid->GetSystem(1));
    EXPECT_EQ(grid->FindSystemByMeasureNumber(17), grid->GetSystem(1));
    EXPECT_EQ(grid->FindSystemByMeasureNumber(18), nullptr);
    // A count of 1 is an ordinary bar.
    grid->GetSystem(0)->SetMultiRestCount(1);
    EXPECT_EQ(grid->GetSystem(1)->GetMeasureNumber(), 13);
}

TEST(GridRows, RegularStavesAndIndices) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 4, 2)->GetSystemManager();
    // Rows 0 and 2 become ossias, of different kinds, so the regular rows are 1 and 3. Regular
    // index 1 therefore means row 3, and index 2 doesn't exist.
    grid->GetStaff(0)->SetOssiaKind(1);
    grid->GetStaff(2)->SetOssiaKind(2);
    EXPECT_EQ(grid->GetRegularStaff(1), grid->GetStaff(3));
    EXPECT_EQ(grid->GetRegularStaff(2), nullptr);
    EXPECT_EQ(grid->GetRegularStaffCount(), 2);
    // An ossia has no regular index, so the answer is NotFound and not the index of a neighbouring
    // regular staff.
    EXPECT_EQ(grid->RegularIndexOfStaff(grid->GetStaff(0)), CSystemManager::NotFound);
    EXPECT_EQ(grid->RegularIndexOfStaff(grid->GetStaff(3)), 1);
    // Indices outside the grid, below zero or equal to the count, give null, so callers may probe
    // the neighbours of an edge cell.
    EXPECT_EQ(grid->GetSystem(-1), nullptr);
    EXPECT_EQ(grid->GetStaff(4), nullptr);

    // A row inserted in the middle gets empty cells, and the rows below move down.
    CStaff* added = grid->CreateStaff(0, 0, 1);
    EXPECT_EQ(grid->GetStaff(1), added);
    EXPECT_EQ(grid->GetSystem(0)->GetMeasure(1), nullptr);
    // The measure that was in row 1 is now in row 2, and its staff has moved with it.
    EXPECT_EQ(grid->GetSystem(0)->GetMeasure(2)->GetStaff(), grid->GetStaff(2));
    // Fills the empty cells of the new row. No counter is passed, yet the measures can still be
    // found by their ids below. They start out hidden, unlike those of InsertSystemAt.
    grid->FillStaffRow(1, nullptr, nullptr);
    ExpectConsistentGrid(*grid);
    EXPECT_FALSE(grid->GetSystem(1)->GetMeasure(1)->IsVisible());
    EXPECT_EQ(grid->FindMeasureById(grid->GetSystem(1)->GetMeasure(1)->GetId()),
              grid->GetSystem(1)->GetMeasure(1));

    // Row 2 is the former row 1. Its removal takes the count from five back to four, and the rows
    // below move up.
    CStaff* removed = grid->GetStaff(2);
    grid->RemoveStaff(removed);
    ExpectConsistentGrid(*grid);
    EXPECT_EQ(grid->GetStaffCount(), 4);
}

TEST(GridSetup, DefaultAndGivenIdGrids) {
    CGridTestDocument document;
    auto part = std::make_unique<CPart>(1);
    // The part gets its score before its grid is set up.
    part->SetScore(document.score.get());
    CSystemManager* grid = part->GetSystemManager();
    grid->InitDefault(part.get());
    ASSERT_EQ(grid->GetStaffCount(), 1);
    ASSERT_EQ(grid->GetSystemCount(), 1);
    // The default grid starts with a stored width of 100, while the grid with given ids below
    // starts at 10668.
    EXPECT_EQ(grid->GetSystem(0)->GetStoredWidth(), 100);
    ExpectConsistentGrid(*grid);

    auto given = std::make_unique<CPart>(2);
    given->SetScore(document.score.get());
    CSystemManager* ids = given->GetSystemManager();
    // The ids are staff, system, measure, left barline and right barline, in this order. The
    // checks below tie each number to its object.
    ids->InitWithIds(given.get(), 21, 22, 23, 24, 25);
    ASSERT_EQ(ids->GetSystemCount(), 1);
    EXPECT_EQ(ids->GetStaff(0)->GetId(), 21);
    EXPECT_EQ(ids->GetSystem(0)->GetId(), 22);
    EXPECT_EQ(ids->GetSystem(0)->GetMeasure(0)->GetId(), 23);
    EXPECT_EQ(ids->GetSystem(0)->GetLeftBarline()->GetId(), 24);
    EXPECT_EQ(ids->GetSystem(0)->GetRightBarline()->GetId(), 25);
    EXPECT_EQ(ids->GetSystem(0)->GetStoredWidth(), 10668);
    EXPECT_EQ(ids->GetFirstMeasure(false), ids->GetSystem(0)->GetMeasure(0));
    EXPECT_EQ(ids->FindBarlineById(25), ids->GetSystem(0)->GetRightBarline());
    ExpectConsistentGrid(*ids);
}

TEST(GridSaving, IdListsAndTheOrderOfTheRecords) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 2, 2)->GetSystemManager();
    CZudWriter ids;
    // Both lists go into one writer, so their order in the bytes is the order of these two calls.
    grid->WriteStaffIds(ids);
    grid->WriteSystemIds(ids);
    CRecordBytes expected;
    // Each list is a 16-bit count followed by 32-bit ids, here 2 + 4 + 4 = 10 bytes.
    expected.U16(2).U32(uint32_t(grid->GetStaff(0)->GetId())).U32(uint32_t(grid->GetStaff(1)->GetId()));
    expected.U16(2).U32(uint32_t(grid->GetSystem(0)->GetId())).U32(uint32_t(grid->GetSystem(1)->GetId()));
    EXPECT_EQ(WrittenBytes(ids), expected.bytes);

    // Records: first barline, then each system with its measures followed by its right barline.
    CZudWriter records;
    grid->SaveSystems(records, false);
    std::vector<std::pair<uint32_t, int32_t>> order;
    CZudReader reader(records, nullptr);
    while (!reader.AtEnd()) {
        // The start of the record is taken before its tag is read, because the skip at the end of
        // the loop works from that position and the length.
        const size_t start = reader.GetPosition();
        const uint32_t tag = reader.ReadU32();
        const uint32_t length = reader.ReadU16();
        // Tag, length and id make up the header of 4 + 2 + 4 bytes. Only the tag and the id are
        // kept; the body is skipped unread.
        order.emplace_back(tag, int32_t(reader.ReadU32()));
        reader.SkipToRecordEnd(start, length);
    }
    const CSystem* s0 = grid->GetSystem(0);
    const CSystem* s1 = grid->GetSystem(1);
    // The barline between the two columns appears once, as the right one of the first system. The
    // second system record follows it directly, with no left barline of its own.
    const std::vector<std::pair<uint32_t, int32_t>> want = {
        {MakeTag("brln"), s0->GetLeftBarline()->GetId()},  {MakeTag("syst"), s0->GetId()},
        {MakeTag("meas"), s0->GetMeasure(0)->GetId()},     {MakeTag("meas"), s0->GetMeasure(1)->GetId()},
        {MakeTag("brln"), s0->GetRightBarline()->GetId()}, {MakeTag("syst"), s1->GetId()},
        {MakeTag("meas"), s1->GetMeasure(0)->GetId()},     {MakeTag("meas"), s1->GetMeasure(1)->GetId()},
        {MakeTag("brln"), s1->GetRightBarline()->GetId()}};
    EXPECT_EQ(order, want);

    std::vector<CScoreObject*> collected;
    grid->CollectObjects(collected);
    // Systems with their measures, right barlines, staves, the first barline.
    EXPECT_EQ(collected.size(), 2u * 3u + 2u + 2u + 1u);
}

TEST(GridBarlines, EndingsFitTheBarlineType) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 1, 3)->GetSystemManager();
    CBarlineChunk* single = grid->GetSystem(0)->GetRightBarline();
    // This barline has no ending mask, so closing an ending turns the single barline into a final
    // one and not into a repeat.
    single->SetEndingEndWithUndo(nullptr, true);
    EXPECT_EQ(single->GetType(), CBarlineChunk::TypeFinal);

    CBarlineChunk* second = grid->GetSystem(1)->GetRightBarline();
    // A mask alone leaves a single barline single. Once the ending is also closed, the type
    // becomes a repeat end.
    second->SetEndingMaskWithUndo(nullptr, 2);
    EXPECT_EQ(second->GetType(), CBarlineChunk::TypeSingle);
    second->SetEndingEndWithUndo(nullptr, true);
    EXPECT_EQ(second->GetType(), CBarlineChunk::TypeRepeatEnd);

    CBarlineChunk* last = grid->GetSystem(2)->GetRightBarline();
    // A double barline does not keep its type when an ending mask is set: it falls back to single.
    // Its repeat count reads 2 although nothing here has set it.
    last->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeDouble);
    last->SetEndingMaskWithUndo(nullptr, 1);
    EXPECT_EQ(last->GetType(), CBarlineChunk::TypeSingle);
    EXPECT_EQ(last->GetParam(CBarlineChunk::ParamRepeatCount), 2);
    // A parameter index that doesn't exist reads as 0.
    EXPECT_EQ(last->GetParam(9), 0);
}

TEST(GridBarlines, RecordByVersion) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 1, 2)->GetSystemManager();
    CBarlineChunk* barline = grid->GetSystem(0)->GetRightBarline();
    barline->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatStart);
    // The hidden parameter works as a flag: 5 goes in and 1 comes out, and the saved byte has to
    // be 1 as well.
    barline->SetParam(CBarlineChunk::ParamHidden, 5);
    barline->SetParam(CBarlineChunk::ParamLayoutMark, 2);
    barline->SetParam(CBarlineChunk::ParamRepeatCount, 3);
    barline->SetEndingMask(3);
    barline->SetEndingEnd(true);
    EXPECT_EQ(barline->GetParam(CBarlineChunk::ParamHidden), 1);

    CZudWriter writer;
    barline->Save(writer, false);
    CRecordBytes body;
    // The body starts with the type and the ids of the left and right systems. The ending mask and
    // the single-byte values come at its end.
    body.U32(4).U32(uint32_t(grid->GetSystem(0)->GetId())).U32(uint32_t(grid->GetSystem(1)->GetId())).U32(1);
    body.U16(0).U32(3).U8(1).U8(3).U8(2).U8(1);
    EXPECT_EQ(WrittenBytes(writer), CRecordBytes::Record("brln", barline->GetId(), body).bytes);

    CBarlineChunk loaded(barline->GetId());
    CZudReader reader(writer, nullptr);
    // Steps over the header of 10 bytes (tag, length and id), because Read starts at the body.
    reader.Skip(10);
    loaded.Read(reader);
    EXPECT_TRUE(reader.AtEnd());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(loaded.GetParam(i), barline->GetParam(i)) << i;
    EXPECT_EQ(loaded.GetEndingMask(), 3);
    EXPECT_TRUE(loaded.GetEndingEnd());
    // A barline read by itself has no grid in which to look up its neighbours. It keeps their ids
    // as pending references, left before right.
    EXPECT_EQ(loaded.PendingReferences()[0],
              (std::vector<int32_t>{grid->GetSystem(0)->GetId(), grid->GetSystem(1)->GetId()}));

    // Version 517 has no repeat count: it stays 2. An unknown type reads as single, a bad mark as none.
    CRecordBytes old;
    // Ends with three single bytes where the current record has four, because the repeat count is
    // absent. 99 is the unknown type and 7 the bad layout mark; both must be replaced without
    // upsetting the fields after them.
    old.U32(99).U32(0).U32(0).U32(1).U16(0).U32(0).U8(0).U8(7).U8(0);
    CBarlineChunk older(8);
    CRecordReader oldReader(517, CRecordBytes::Record("brln", 8, old).bytes, nullptr);
    older.Read(*oldReader);
    // Reaching the end shows that the reader took no byte for the missing repeat count.
    EXPECT_TRUE(oldReader->AtEnd());
    EXPECT_EQ(older.GetParam(CBarlineChunk::ParamRepeatCount), 2);
    EXPECT_EQ(older.GetType(), CBarlineChunk::TypeSingle);
    EXPECT_EQ(older.GetParam(CBarlineChunk::ParamLayoutMark), 0);
}

} // namespace
