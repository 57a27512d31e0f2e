// The ownership spine of a score: parts, their grids of staves and systems, measures and their chunk lists,
// with creation, destruction and the lookups by persistent id.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/DocumentContext.h"
#include "score/model/MeasureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// The document side the model sees: the score and the object-id counter.
class CGridDocument : public CDocumentContext {
public:
    // The score keeps a link back to this document, so the document has to stay at the address
    // where it was built for as long as the score lives.
    CGridDocument() : score(std::make_unique<CScore>()) { score->SetDocument(this); }
    CScore* GetScore() override { return score.get(); }
    ObjectIdCounter* GetIdCounter() override { return &counter; }

    // Declared before the score on purpose: members are destroyed in reverse order, so the counter
    // is still there while the score and its parts go away.
    ObjectIdCounter counter{0};
    std::unique_ptr<CScore> score;
};

// Adds a part with the given grid to the score: staves first, then one populated system per column, all ids
// from the document's counter.
CPart* AddGridPart(CScore& score, int32_t partId, int staffCount, int systemCount) {
    auto part = std::make_unique<CPart>(partId);
    // This call has to come before GetSystemManager: a part has no grid until it is given a score,
    // and the grid then works with the counter of the score's document.
    part->SetScore(&score);
    CSystemManager* grid = part->GetSystemManager();
    // The staves must exist before the systems are populated, because Populate makes one measure
    // for each staff in the list it is given.
    for (int row = 0; row < staffCount; ++row)
        grid->CreateStaff(0, 0, row);
    for (int column = 0; column < systemCount; ++column) {
        // The system starts with no measures and takes its id before Populate runs, so its own id
        // comes just before those of its measures.
        auto system = std::make_unique<CSystem>(TakeNextObjectId(grid->GetIdCounter()), 0, grid, -1);
        // SetSystemAt takes the system over and returns a plain pointer to it, so Populate works
        // on a system that already sits in its column.
        grid->SetSystemAt(column, std::move(system))->Populate(grid, grid->GetStaves(), column, 10668);
    }
    // The plain pointer is fetched before the move empties the unique_ptr. It stays usable only
    // while the score keeps the part.
    CPart* added = part.get();
    score.AddPart(std::move(part));
    return added;
}

// The returned pointer does not own the chunk: the measure does from here on. The position is set
// before the chunk is added because the measure files it by position.
CMeasureChunk* AddChunk(CMeasure& measure, int32_t id, int32_t position) {
    auto chunk = std::make_unique<CMeasureChunk>(MakeTag("text"), id);
    chunk->SetMeasurePosition(position);
    measure.AddChunk(chunk.get());
    return chunk.release();
}

} // namespace

TEST(ScoreGrid, BuildsGridWithIdsFromTheDocumentCounter) {
    CGridDocument document;
    CPart* part = AddGridPart(*document.score, 100, 2, 2);
    CSystemManager* grid = part->GetSystemManager();
    ExpectConsistentCells(*grid);

    // Staves take ids 1 and 2; each system its own id, then its measures in row order.
    EXPECT_EQ(grid->GetStaff(0)->GetId(), 1);
    EXPECT_EQ(grid->GetStaff(1)->GetId(), 2);
    EXPECT_EQ(grid->GetSystem(0)->GetId(), 3);
    EXPECT_EQ(grid->GetSystem(0)->GetMeasure(0)->GetId(), 4);
    EXPECT_EQ(grid->GetSystem(0)->GetMeasure(1)->GetId(), 5);
    EXPECT_EQ(grid->GetSystem(1)->GetId(), 6);
    // The counter holds the last id handed out, not the next free one: 2 staves, 2 systems and 4
    // measures make 8.
    EXPECT_EQ(document.counter.load(), 8);

    // These links lead from each level back up to the part and the score, so code that holds only
    // a staff or a measure can still reach its owners.
    EXPECT_EQ(part->GetScore(), document.score.get());
    EXPECT_EQ(grid->GetPart(), part);
    EXPECT_EQ(grid->GetStaff(1)->GetPart(), part);
    EXPECT_EQ(grid->GetSystem(1)->GetScore(), document.score.get());
    EXPECT_EQ(grid->GetSystem(1)->GetMeasure(1)->GetPart(), part);
    EXPECT_TRUE(grid->GetSystem(0)->GetMeasure(0)->IsVisible());
    EXPECT_EQ(grid->GetSystem(1)->GetIndex(), 1);
    EXPECT_EQ(grid->GetStaff(1)->GetIndex(), 1);
}

TEST(ScoreGrid, SetScoreSizesTheGridOnceFromTheReferenceRows) {
    CGridDocument document;
    CPart part(7);
    // The first row lists staff ids and the second system ids. Their lengths, 3 and 5, become the
    // number of rows and columns.
    part.PendingReferences() = {{11, 12, 13}, {21, 22, 23, 24, 25}};
    part.SetScore(document.score.get());
    CSystemManager* grid = part.GetSystemManager();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetStaffCount(), 3);
    EXPECT_EQ(grid->GetSystemCount(), 5);
    // Sizing makes slots only. Each stays null until an object is placed in it.
    EXPECT_EQ(grid->GetStaff(0), nullptr);
    EXPECT_EQ(grid->GetIdCounter(), &document.counter);

    // A second SetScore changes the score link but keeps the grid, so pointers to the grid stay
    // good.
    CScore other;
    part.SetScore(&other);
    EXPECT_EQ(part.GetSystemManager(), grid);
    EXPECT_EQ(part.GetScore(), &other);

    // Loaded objects go into their listed slots.
    auto system = std::make_unique<CSystem>(24, 0, grid, -1);
    // Id 24 is the fourth entry of the system row, which makes its slot 3.
    EXPECT_EQ(grid->SetSystemAt(3, std::move(system))->GetColumnIndex(), 3);
    EXPECT_EQ(grid->FindSystemById(24), grid->GetSystem(3));
    // Slot 5 lies past the three sized from the references, so the list grows to 6 staves and the
    // slots between stay empty. A negative slot is refused with null.
    EXPECT_EQ(grid->SetStaffAt(5, std::make_unique<CStaff>(13))->GetId(), 13);
    EXPECT_EQ(grid->GetStaffCount(), 6);
    EXPECT_EQ(grid->SetStaffAt(-1, std::make_unique<CStaff>(14)), nullptr);
}

TEST(ScoreGrid, CreatingAStaffShiftsRowsAndKeepsEveryMeasureWithItsStaff) {
    CGridDocument document;
    CSystemManager* grid = AddGridPart(*document.score, 100, 2, 3)->GetSystemManager();
    CStaff* top = grid->GetStaff(0);
    CStaff* bottom = grid->GetStaff(1);
    // The pointer is kept from before the insertion to show that the same measure object moves
    // from row 1 to row 2, rather than being made anew.
    CMeasure* bottomMeasure = grid->GetSystem(2)->GetMeasure(1);

    CStaff* middle = grid->CreateStaff(0, 1, 1);
    // An id of 0 asks for the next one from the counter. The grid has used 11 so far (2 staves, 3
    // systems, 6 measures), so this staff gets 12.
    EXPECT_EQ(middle->GetId(), document.counter.load());
    EXPECT_EQ(middle->GetOssiaKind(), 1);
    ASSERT_EQ(grid->GetStaffCount(), 3);
    EXPECT_EQ(grid->GetStaff(0), top);
    EXPECT_EQ(grid->GetStaff(1), middle);
    EXPECT_EQ(grid->GetStaff(2), bottom);
    // The new row's cells are empty; the old measures moved with their staff.
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(grid->GetSystem(column)->GetMeasure(1), nullptr);
        EXPECT_EQ(middle->GetMeasure(column), nullptr);
    }
    EXPECT_EQ(grid->GetSystem(2)->GetMeasure(2), bottomMeasure);
    ExpectConsistentCells(*grid);

    // Past the end appends; a given id is kept.
    CStaff* last = grid->CreateStaff(555, 0, 99);
    // Row 99 is cut back to the end of the list, which is row 3 when there are three staves.
    EXPECT_EQ(grid->GetStaff(3), last);
    EXPECT_EQ(last->GetId(), 555);
    ExpectConsistentCells(*grid);
}

TEST(ScoreGrid, RegularStaffQueriesSkipOssiaStaves) {
    // This grid has no part, so each staff below is given an explicit id instead of drawing one
    // from a counter.
    CSystemManager grid(nullptr);
    CStaff* ossiaTop = grid.CreateStaff(1, 1, 0);
    CStaff* first = grid.CreateStaff(2, 0, 1);
    grid.CreateStaff(3, 2, 2);
    CStaff* second = grid.CreateStaff(4, 0, 3);

    // The ossia kinds by row are 1, 0, 2, 0. Only kind 0 counts as regular, so rows 1 and 3 become
    // regular indexes 0 and 1.
    EXPECT_EQ(grid.GetRegularStaffCount(), 2);
    EXPECT_EQ(grid.GetRegularStaff(0), first);
    EXPECT_EQ(grid.GetRegularStaff(1), second);
    EXPECT_EQ(grid.GetRegularStaff(2), nullptr);
    EXPECT_EQ(grid.GetRegularStaff(-1), nullptr);
    EXPECT_EQ(grid.RegularIndexOfStaff(second), 1);
    // An ossia staff of this grid gets the same answer as a staff from elsewhere. Only
    // IndexOfStaff tells the two cases apart.
    EXPECT_EQ(grid.RegularIndexOfStaff(ossiaTop), CSystemManager::NotFound);

    CStaff foreign(9);
    EXPECT_EQ(grid.IndexOfStaff(&foreign), CSystemManager::NotFound);
    EXPECT_EQ(grid.RegularIndexOfStaff(&foreign), CSystemManager::NotFound);
    EXPECT_EQ(grid.IndexOfSystem(nullptr), CSystemManager::NotFound);
    EXPECT_EQ(grid.GetStaff(4), nullptr);
    EXPECT_EQ(grid.GetSystem(-1), nullptr);
    EXPECT_EQ(grid.GetFirstSystem(), nullptr);
}

TEST(ScoreGrid, FindsEveryLevelById) {
    CGridDocument document;
    CScore& score = *document.score;
    CPart* first = AddGridPart(score, 100, 2, 2);
    CPart* second = AddGridPart(score, 200, 1, 1);
    CSystemManager* grid = first->GetSystemManager();
    CSystem* system = grid->GetSystem(1);
    CStaff* staff = grid->GetStaff(1);
    CMeasure* measure = system->GetMeasure(1);
    CMeasureChunk* chunk = AddChunk(*measure, 900, 0);

    EXPECT_EQ(score.FindPartById(200), second);
    EXPECT_EQ(score.FindPartById(300), nullptr);
    EXPECT_EQ(score.GetPartIndex(second), 1);
    EXPECT_EQ(second->GetPartIndex(), 1);
    EXPECT_EQ(first->FindSystemById(system->GetId()), system);
    EXPECT_EQ(first->FindStaffById(staff->GetId()), staff);
    // Both parts draw from one counter, so their ids never overlap: the first uses 1 to 8 and the
    // second 9 to 11. A search through the wrong part therefore finds nothing.
    EXPECT_EQ(second->FindStaffById(staff->GetId()), nullptr);
    EXPECT_EQ(grid->FindMeasureById(measure->GetId()), measure);
    EXPECT_EQ(system->FindMeasureById(measure->GetId()), measure);
    EXPECT_EQ(grid->GetSystem(0)->FindMeasureById(measure->GetId()), nullptr);
    EXPECT_EQ(staff->FindMeasure(measure->GetId()), measure);
    EXPECT_EQ(grid->GetStaff(0)->FindMeasure(measure->GetId()), nullptr);
    // The two indexes mean different things although both are 1 here: in the staff it is the
    // column, in the system the row.
    EXPECT_EQ(staff->IndexOfMeasure(measure), 1);
    EXPECT_EQ(system->IndexOfMeasure(measure), 1);
    EXPECT_EQ(measure->FindChunkById(900), chunk);
    EXPECT_EQ(measure->FindChunkById(901), nullptr);

    // A part without a grid answers null.
    CPart bare(5);
    EXPECT_EQ(bare.FindStaffById(staff->GetId()), nullptr);
    EXPECT_EQ(bare.FindSystemById(system->GetId()), nullptr);
}

TEST(ScoreGrid, RemovingAStaffDestroysItsRowAndRenumbersTheRest) {
    CGridDocument document;
    CSystemManager* grid = AddGridPart(*document.score, 100, 3, 2)->GetSystemManager();
    CStaff* middle = grid->GetStaff(1);
    // The ids are copied now because RemoveStaff destroys the staff and its measures, after which
    // neither may be read.
    int32_t middleId = middle->GetId();
    int32_t middleMeasureId = grid->GetSystem(0)->GetMeasure(1)->GetId();
    CMeasure* bottomMeasure = grid->GetSystem(1)->GetMeasure(2);

    grid->RemoveStaff(middle);
    EXPECT_EQ(grid->GetStaffCount(), 2);
    EXPECT_EQ(grid->FindStaffById(middleId), nullptr);
    EXPECT_EQ(grid->FindMeasureById(middleMeasureId), nullptr);
    // The bottom measure moves up from row 2 to row 1 in each column, still as the same object.
    EXPECT_EQ(grid->GetSystem(1)->GetMeasure(1), bottomMeasure);
    ExpectConsistentCells(*grid);

    // A staff of another grid is left alone.
    CSystemManager other(nullptr);
    CStaff* foreign = other.CreateStaff(77, 0, 0);
    grid->RemoveStaff(foreign);
    grid->RemoveStaff(nullptr);
    EXPECT_EQ(grid->GetStaffCount(), 2);
    EXPECT_EQ(other.FindStaffById(77), foreign);
}

TEST(ScoreGrid, RemovingAPartDestroysItAndRenumbersTheRest) {
    CGridDocument document;
    CScore& score = *document.score;
    AddGridPart(score, 100, 1, 1);
    AddGridPart(score, 200, 1, 1);
    CPart* third = AddGridPart(score, 300, 1, 1);

    // Indexes outside the list are ignored, so the count stays at 3.
    score.RemovePartAt(5);
    score.RemovePartAt(-1);
    EXPECT_EQ(score.GetPartCount(), 3);

    score.RemovePartAt(0);
    EXPECT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(score.FindPartById(100), nullptr);
    EXPECT_EQ(score.GetPart(1), third);
    // A part's index follows its place in the list: with part 100 gone, part 300 moves from 2 to
    // 1.
    EXPECT_EQ(third->GetPartIndex(), 1);
    EXPECT_EQ(score.GetPart(2), nullptr);
}

TEST(ScoreGrid, MeasureTakenOutOfItsSystemLeavesNoLinkBehindWhenDestroyed) {
    CGridDocument document;
    CSystemManager* grid = AddGridPart(*document.score, 100, 2, 2)->GetSystemManager();
    CStaff* staff = grid->GetStaff(0);
    CSystem* system = grid->GetSystem(1);
    int32_t id = system->GetMeasure(0)->GetId();

    // TakeMeasure empties the system's slot and passes ownership to the caller, but the staff goes
    // on pointing at the measure.
    std::unique_ptr<CMeasure> taken = system->TakeMeasure(0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(system->GetMeasure(0), nullptr);
    EXPECT_EQ(system->TakeMeasure(0), nullptr);
    EXPECT_EQ(system->TakeMeasure(9), nullptr);
    EXPECT_EQ(staff->GetMeasure(1), taken.get());
    // Destroying the measure clears its slot in the staff. Without that, column 1 would hold a
    // dangling pointer.
    taken.reset();
    EXPECT_EQ(staff->GetMeasure(1), nullptr);
    EXPECT_EQ(staff->FindMeasure(id), nullptr);
    EXPECT_EQ(grid->FindMeasureById(id), nullptr);

    // A measure put back into a slot belongs to that system again.
    auto measure = std::make_unique<CMeasure>(id);
    CMeasure* placed = measure.get();
    // The system owns the measure and the staff only points to it, so both sides have to be set:
    // row 0 in the system, column 1 in the staff.
    system->SetMeasure(0, std::move(measure));
    staff->SetMeasure(1, placed);
    EXPECT_EQ(placed->GetSystem(), system);
    EXPECT_EQ(placed->GetStaff(), staff);
    ExpectConsistentCells(*grid);
}

TEST(ScoreGrid, StaffMeasureSlots) {
    CStaff staff(1);
    // The staff starts with 2 empty slots. The two insertions below add slots rather than fill
    // these, giving a, empty, empty, b.
    staff.Initialize(nullptr, 0, 2);
    CMeasure a(10), b(11), c(12);
    staff.InsertMeasureAt(-5, &a); // clamped to the front
    staff.InsertMeasureAt(99, &b); // clamped to the end
    ASSERT_EQ(staff.GetMeasureCount(), 4);
    EXPECT_EQ(staff.GetMeasure(0), &a);
    EXPECT_EQ(staff.GetMeasure(3), &b);
    EXPECT_EQ(a.GetStaff(), &staff);

    // The slots now read a, c, empty, b. Removing a without keepSlot also drops the empty one,
    // which leaves c, b.
    staff.SetMeasure(1, &c);
    // Without keepSlot every empty slot goes, not only the one emptied.
    EXPECT_EQ(staff.RemoveMeasureAt(0, false), &a);
    ASSERT_EQ(staff.GetMeasureCount(), 2);
    EXPECT_EQ(staff.GetMeasure(0), &c);
    EXPECT_EQ(staff.GetMeasure(1), &b);
    // With keepSlot the slot is emptied but stays, so later columns keep their index and the count
    // is still 2.
    EXPECT_EQ(staff.RemoveMeasureAt(1, true), &b);
    EXPECT_EQ(staff.GetMeasureCount(), 2);
    EXPECT_EQ(staff.RemoveMeasureAt(2, true), nullptr);
    EXPECT_EQ(staff.IndexOfMeasure(&b), -1);
}

TEST(ScoreGrid, ChunkListStaysSortedAndIsOwnedByTheMeasure) {
    CMeasure measure(1);
    CMeasureChunk* late = AddChunk(measure, 10, 0x6000);
    CMeasureChunk* early = AddChunk(measure, 11, 0x1000);
    // A chunk with an equal position goes behind those already there, so chunks at one position
    // keep the order in which they were added.
    CMeasureChunk* sameAsLate = AddChunk(measure, 12, 0x6000);
    EXPECT_TRUE(measure.AddChunk(early)); // already held: not added twice
    EXPECT_FALSE(measure.AddChunk(nullptr));

    ASSERT_EQ(measure.GetChunkCount(), 3);
    EXPECT_EQ(measure.GetChunk(0), early);
    EXPECT_EQ(measure.GetChunk(1), late);
    EXPECT_EQ(measure.GetChunk(2), sameAsLate);
    EXPECT_EQ(measure.GetChunk(3), nullptr);
    EXPECT_EQ(late->GetMeasure(), &measure);

    // The move from 0x1000 to 0x7000 takes this chunk past both at 0x6000, so sorting puts it
    // last.
    early->SetMeasurePosition(0x7000);
    measure.SortChunks();
    EXPECT_EQ(measure.GetChunk(2), early);
    // The sanitizer build checks that the measure destroys its chunks.
}

TEST(ScoreGrid, ParametersByIndex) {
    CMeasure measure(1);
    const int32_t defaults[CMeasure::ParamCount] = {2286, 2286, 609, 0x87ff900, 5, 0x8000, 0};
    for (int i = 0; i < CMeasure::ParamCount; ++i)
        EXPECT_EQ(measure.GetParam(i), defaults[i]) << "parameter " << i;
    // An index outside the list reads as 0, which is also the default of the last parameter, so 0
    // alone does not tell a bad index from a real value.
    EXPECT_EQ(measure.GetParam(7), 0);
    EXPECT_EQ(measure.GetParam(-1), 0);
    measure.SetParamDirect(7, 123);
    measure.SetParamDirect(CMeasure::ParamHiddenLines, -1);
    EXPECT_EQ(measure.GetParam(CMeasure::ParamHiddenLines), -1);

    CScore score;
    EXPECT_EQ(score.GetParam(0), 0);
    score.SetParamDirect(0, 5);
    // Parameter 0 of the score acts as a flag: 5 goes in and 1 comes back. Index 1 stores nothing
    // and reads 0.
    EXPECT_EQ(score.GetParam(0), 1);
    score.SetParamDirect(1, 5);
    EXPECT_EQ(score.GetParam(1), 0);
    EXPECT_EQ(score.GetTag(), MakeTag("scor"));
    EXPECT_EQ(score.GetId(), 0);
    // The counter belongs to the document, so a score without one has none to offer.
    EXPECT_EQ(score.GetIdCounter(), nullptr);
}

TEST(ScoreGrid, SystemWidthNeverBelowOne) {
    CSystem system(1, 2, nullptr, 0);
    EXPECT_EQ(system.GetMeasureCount(), 2);
    EXPECT_EQ(system.GetStoredWidth(), 10668);
    // The width is raised to 1 when it is set, so the stored and the laid-out width both show the
    // limit.
    system.SetWidthValue(-20);
    EXPECT_EQ(system.GetStoredWidth(), 1);
    EXPECT_EQ(system.GetLaidOutWidth(), 1);
    // Without a grid the system has no column and no part, and it answers with NotFound and null.
    EXPECT_EQ(system.GetIndex(), CSystemManager::NotFound);
    EXPECT_EQ(system.GetPart(), nullptr);
}
