// Operation target paths: resolution by persistent ids down the score's tree, and what happens when a target
// is gone.
#include <gtest/gtest.h>

#include "UndoTestDocument.h"
#include "score/model/MeasureChunk.h"
#include "score/structure/Staff.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OpMeasureParam.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// The tests in this file that edit a measure edit this parameter. A freshly built measure is
// expected to hold 2286 for it, so 2286 after an undo means the edit was taken back completely.
constexpr int kDistance = CMeasure::ParamDistanceBelow;
using Path = CScoreAtomOperation::Path;

// The fixture gives the tests two parts: part 100 with a grid of two by two and part 200 with a
// single cell. Tests take the ids of the measure at (1, 1), change some of them, and either
// resolve the path directly through Resolves or send it through a transaction that records in the
// history.
class OperationPath : public ::testing::Test {
protected:
    void SetUp() override {
        document.AddPart(100, 2, 2);
        document.AddPart(200, 1, 1);
        history.SetOwner(&document);
        // grid and measure are borrowed pointers into the document. A test that takes the measure
        // out of the grid has to hold it itself for as long as it uses the pointer.
        grid = document.score->GetPart(0)->GetSystemManager();
        measure = document.Measure(1, 1);
        auto chunk = std::make_unique<CMeasureChunk>(MakeTag("text"), 5000);
        // release() gives up the fixture's ownership of the chunk. Tests reach it later by its id
        // 5000 and keep no pointer to it.
        measure->AddChunk(chunk.release());
    }
    // The path of the measure at (column 1, row 1) of the first part, as an operation built on it has it.
    Path MeasurePath() const { return COpMeasureParam(measure, kDistance, 0).GetPath(); }
    // Resolves the ids of the path with the given depth.
    bool Resolves(const Path& ids, int32_t depth, Path* resolved = nullptr) const {
        // The operation is not executed here. ResolvePath is called on it directly, and the depth
        // is the argument that varies between calls.
        CDragParamOperation operation(ids, kDistance, 0, 0, COperation::MergeNone, depth);
        Path path;
        // Only the ids are copied into a fresh path, so an object pointer in the result comes from
        // this lookup and not from the caller's path.
        path.ids = ids.ids;
        bool result = operation.ResolvePath(document.score.get(), path);
        if (resolved)
            *resolved = path;
        return result;
    }

    // Members are destroyed in reverse order: the transaction goes first, then the history, then
    // the document they both point to. Moving the document below them would leave them with a
    // dangling pointer during destruction.
    CUndoTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    CSystemManager* grid = nullptr;
    CMeasure* measure = nullptr;
};

} // namespace

TEST_F(OperationPath, PathFromAMeasureNamesPartSystemStaffAndMeasure) {
    Path path = MeasurePath();
    EXPECT_EQ(path.ids[CScoreAtomOperation::PathPart], 100);
    EXPECT_EQ(path.ids[CScoreAtomOperation::PathSystem], grid->GetSystem(1)->GetId());
    EXPECT_EQ(path.ids[CScoreAtomOperation::PathStaff], grid->GetStaff(1)->GetId());
    EXPECT_EQ(path.ids[CScoreAtomOperation::PathMeasure], measure->GetId());
    // An id of 0 marks an entry that is not given, so this path ends at the measure.
    EXPECT_EQ(path.ids[CScoreAtomOperation::PathChunk], 0);

    Path resolved;
    ASSERT_TRUE(Resolves(path, 0, &resolved));
    EXPECT_EQ(resolved.objects[CScoreAtomOperation::PathMeasure], measure);
    EXPECT_EQ(resolved.objects[CScoreAtomOperation::PathStaff], grid->GetStaff(1));

    // A path with a staff and no system finds the measure among the staff's measures.
    path.ids[CScoreAtomOperation::PathSystem] = 0;
    // Resolves overwrites the whole result, so the system pointer of the first lookup is gone and
    // the null expected below belongs to this one.
    ASSERT_TRUE(Resolves(path, 0, &resolved));
    EXPECT_EQ(resolved.objects[CScoreAtomOperation::PathMeasure], measure);
    EXPECT_EQ(resolved.objects[CScoreAtomOperation::PathSystem], nullptr);
}

TEST_F(OperationPath, DepthDecidesHowFarBelowTheMeasureTheLookupGoes) {
    Path withChunk = MeasurePath();
    withChunk.ids[CScoreAtomOperation::PathChunk] = 5000;
    Path missingChunk = MeasurePath();
    missingChunk.ids[CScoreAtomOperation::PathChunk] = 5001; // an object still to be created
    // The path starts from the one with the existing chunk 5000, so the child 6000 is the one
    // entry that cannot be found. Depth 1 stops before it and succeeds, depth 2 reaches it and
    // fails.
    Path withChild = withChunk;
    withChild.ids[CScoreAtomOperation::PathChild] = 6000;
    // Part 200 exists, but the system, staff and measure ids still come from part 100. The lookup
    // must search within the named part and not in the whole score.
    Path wrongPart = MeasurePath();
    wrongPart.ids[CScoreAtomOperation::PathPart] = 200;
    Path wrongStaff = MeasurePath();
    wrongStaff.ids[CScoreAtomOperation::PathStaff] = 999;
    // A zero entry ends the search without an error, unlike an id that names nothing. That is why
    // the two paths with a zero resolve even at depth 3.
    Path noPart = MeasurePath();
    noPart.ids[CScoreAtomOperation::PathPart] = 0;
    Path noMeasure = MeasurePath();
    noMeasure.ids[CScoreAtomOperation::PathMeasure] = 0;

    struct Case {
        const char* what;
        // The path is held by reference, so the paths built above must outlive the table.
        const Path& path;
        int32_t depth;
        bool resolves;
    } cases[] = {
        {"depth 0 carries a missing chunk id as a value", missingChunk, 0, true},
        {"depth 1 looks the missing chunk up", missingChunk, 1, false},
        {"depth 1 finds the chunk", withChunk, 1, true},
        {"depth 1 does not look at entry 5", withChild, 1, true},
        {"depth 2 looks entry 5 up", withChild, 2, false},
        {"ids of another part", wrongPart, 0, false},
        {"a staff the part does not have", wrongStaff, 0, false},
        {"no part: nothing to find", noPart, 3, true},
        {"no measure: stops at system and staff", noMeasure, 3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resolves(c.path, c.depth), c.resolves) << c.what;

    Path resolved;
    ASSERT_TRUE(Resolves(withChunk, 1, &resolved));
    EXPECT_EQ(resolved.objects[CScoreAtomOperation::PathChunk], measure->FindChunkById(5000));
    // The same path at depth 0 succeeds as well but leaves the chunk pointer null, so success
    // alone does not mean that the chunk was looked up.
    ASSERT_TRUE(Resolves(withChunk, 0, &resolved));
    EXPECT_EQ(resolved.objects[CScoreAtomOperation::PathChunk], nullptr);

    // Without a score nothing resolves.
    CDragParamOperation operation(withChunk, kDistance, 0, 0, COperation::MergeNone, 1);
    Path path = withChunk;
    EXPECT_FALSE(operation.ResolvePath(nullptr, path));
}

TEST_F(OperationPath, SameTargetNeedsTheSameKeyAndAllSevenIds) {
    // The ids 6000 and 7000 name nothing in the document. Comparing targets therefore has to work
    // on the ids alone, without resolving them.
    Path deep = MeasurePath();
    deep.ids[CScoreAtomOperation::PathChunk] = 5000;
    deep.ids[CScoreAtomOperation::PathChild] = 6000;
    deep.ids[CScoreAtomOperation::PathGrandchild] = 7000;
    Path otherNote = deep;
    otherNote.ids[CScoreAtomOperation::PathGrandchild] = 7001;

    CDragParamOperation note(deep, kDistance, 0, 1, COperation::MergeNoteParam, 3);
    // The two values differ from those of the first operation and must not affect the comparison.
    CDragParamOperation sameNote(deep, kDistance, 1, 2, COperation::MergeNoteParam, 3);
    CDragParamOperation differentNote(otherNote, kDistance, 1, 2, COperation::MergeNoteParam, 3);
    CDragParamOperation otherKey(deep, kDistance, 1, 2, COperation::MergeStemHeight, 3);
    CDragParamOperation noKey(deep, kDistance, 1, 2, COperation::MergeNone, 3);
    EXPECT_TRUE(note.IsSameTarget(sameNote));
    EXPECT_FALSE(note.IsSameTarget(differentNote));
    EXPECT_FALSE(note.IsSameTarget(otherKey));
    // MergeNone rules out a match even when an operation is compared with itself, so two edits
    // without a key do not count as edits of the same target.
    EXPECT_FALSE(noKey.IsSameTarget(noKey));
    EXPECT_FALSE(note.IsSameTarget(CMultiOperation(0u)));
}

TEST_F(OperationPath, OperationOnADeletedTargetFailsWithoutTouchingIt) {
    enum class Deleted { Part, Staff, Measure, MeasureOfStaffOnlyPath };
    for (Deleted deleted :
         {Deleted::Part, Deleted::Staff, Deleted::Measure, Deleted::MeasureOfStaffOnlyPath}) {
        // The trace prints the enum's number: 0 is the part, 1 the staff, 2 the measure and 3 the
        // measure reached without a system id.
        SCOPED_TRACE(int(deleted));
        // The deletions below bypass the history and cannot be undone, so each pass needs a
        // document of its own.
        CUndoTestDocument local;
        local.AddPart(100, 2, 2);
        COperationHistory localHistory;
        COperationTransaction edit(&local, &localHistory, &local.counter);
        CMeasure* target = local.Measure(1, 1);
        // The bystander differs from the target in both column and row, so it survives the removal
        // of the target's staff or measure. It is lost only with the whole part.
        CMeasure* bystander = local.Measure(0, 0);
        CSystemManager* localGrid = local.score->GetPart(0)->GetSystemManager();

        // Both edits share one group, so a single undo meets the missing target and the surviving
        // one together.
        edit.Begin(44047);
        ASSERT_TRUE(target->SetParam(&edit, kDistance, 1234));
        ASSERT_TRUE(bystander->SetParam(&edit, kDistance, 4321));
        edit.End();
        // The path has to be taken before the deletion, since the target pointer dangles
        // afterwards. The ids are plain numbers and stay usable.
        Path path = COpMeasureParam(target, kDistance, 0).GetPath();
        if (deleted == Deleted::MeasureOfStaffOnlyPath)
            path.ids[CScoreAtomOperation::PathSystem] = 0;

        switch (deleted) {
        case Deleted::Part:
            local.score->RemovePartAt(0);
            bystander = nullptr;
            break;
        case Deleted::Staff:
            localGrid->RemoveStaff(localGrid->GetStaff(1));
            break;
        case Deleted::Measure:
        case Deleted::MeasureOfStaffOnlyPath:
            // TakeMeasure hands over ownership, and reset() destroys the measure at once.
            localGrid->GetSystem(1)->TakeMeasure(1).reset();
            break;
        }

        // Undo skips the change whose target is gone and still counts as a step; the rest is undone.
        EXPECT_EQ(localHistory.Undo(), 1);
        if (bystander) {
            EXPECT_EQ(bystander->GetParam(kDistance), 2286);
        }
        EXPECT_EQ(localHistory.Redo(), 1);
        if (bystander) {
            EXPECT_EQ(bystander->GetParam(kDistance), 4321);
        }

        // Recorded anew, the change is refused and leaves the group empty.
        edit.Begin(44047);
        // Add runs the operation straight away. It returns false when the target cannot be found,
        // and the operation does not enter the group.
        EXPECT_FALSE(edit.Add(std::make_unique<COpMeasureParam>(path, kDistance, 1234, 99)));
        EXPECT_EQ(edit.GetOpenGroup()->GetChildCount(), 0u);
        edit.End();
        // The empty group is not recorded: the count stays at the one group from the first edit.
        EXPECT_EQ(localHistory.GetCount(), 1);
    }
}

TEST_F(OperationPath, ResolvedPointersAreForgottenAfterEveryRun) {
    transaction.Begin(44047);
    ASSERT_TRUE(measure->SetParam(&transaction, kDistance, 1234));
    // The operation is inspected while its group is still open. It has already run by now, yet it
    // must hold no pointers, or a later undo could follow one to a measure that no longer exists.
    const auto* recorded = dynamic_cast<const COpMeasureParam*>(transaction.GetOpenGroup()->GetChild(0));
    ASSERT_NE(recorded, nullptr);
    EXPECT_FALSE(recorded->IsResolved());
    transaction.End();

    // Undo and redo find the measure again by its ids, here in a measure put back into the same cell after
    // being taken out of the grid.
    CSystem* system = grid->GetSystem(1);
    CStaff* staff = grid->GetStaff(1);
    std::unique_ptr<CMeasure> taken = system->TakeMeasure(1);
    // The measure is listed by both its system and its staff, so it has to leave both before its
    // ids lead nowhere.
    staff->RemoveMeasureAt(1, true);
    // The undo counts as a step although it finds no measure, which is why the measure still holds
    // 1234.
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(taken->GetParam(kDistance), 1234);
    // The raw pointer is saved first because the move below empties the owner.
    CMeasure* back = taken.get();
    system->SetMeasure(1, std::move(taken));
    staff->SetMeasure(1, back);
    // The history stands before the edit after the skipped undo. Redo writes 1234, which the
    // measure already holds, and the undo after it brings 2286 back.
    ASSERT_EQ(history.Redo(), 1);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(back->GetParam(kDistance), 2286);
}

TEST_F(OperationPath, OverrideScoreRedirectsUnresolvedOperations) {
    // A page score built the same way holds the same ids as the document's score.
    CUndoTestDocument page;
    page.AddPart(100, 2, 2);
    page.AddPart(200, 1, 1);
    Path path = MeasurePath();

    COperationTransaction builder(&document, nullptr, &document.counter);
    // The override must be set before Add, because Add resolves the path at once.
    builder.SetOverrideScore(page.score.get());
    builder.Begin(0);
    EXPECT_TRUE(builder.Add(std::make_unique<COpMeasureParam>(path, kDistance, 2286, 55)));
    builder.End();
    EXPECT_EQ(page.Measure(1, 1)->GetParam(kDistance), 55);
    EXPECT_EQ(measure->GetParam(kDistance), 2286);

    // Without a document the operation has no score to resolve in.
    COperationTransaction detached(nullptr, nullptr, nullptr);
    detached.Begin(0);
    EXPECT_FALSE(detached.Add(std::make_unique<COpMeasureParam>(path, kDistance, 2286, 56)));
    detached.End();
}

TEST_F(OperationPath, PathSetters) {
    CDragParamOperation operation(MeasurePath(), kDistance, 0, 0, COperation::MergeNone, 0);
    EXPECT_FALSE(operation.IsResolved());
    operation.SetPathEntry(CScoreAtomOperation::PathChunk, measure->FindChunkById(5000));
    EXPECT_FALSE(operation.IsResolved());
    // Setting the part entry is what turns the resolved flag on; the chunk entry before it did
    // not. The entries are not checked against each other: chunk 5000 stays although it lies in
    // part 100.
    operation.SetPathEntry(CScoreAtomOperation::PathPart, document.score->GetPart(1));
    EXPECT_TRUE(operation.IsResolved());
    EXPECT_EQ(operation.GetPath().ids[CScoreAtomOperation::PathChunk], 5000);
    EXPECT_EQ(operation.GetPath().ids[CScoreAtomOperation::PathPart], 200);
    operation.SetPathEntry(CScoreAtomOperation::PathChunk, nullptr);
    EXPECT_EQ(operation.GetPath().ids[CScoreAtomOperation::PathChunk], 0);
    operation.ResetTargets();
    EXPECT_FALSE(operation.IsResolved());

    // Second paths get ids and objects but never touch the resolved flag.
    Path second;
    operation.SetPathFromStaff(grid->GetStaff(1), second);
    EXPECT_EQ(second.ids[CScoreAtomOperation::PathStaff], grid->GetStaff(1)->GetId());
    EXPECT_EQ(second.ids[CScoreAtomOperation::PathPart], 100);
    operation.SetPathFromSystem(grid->GetSystem(0), second, false);
    EXPECT_EQ(second.ids[CScoreAtomOperation::PathSystem], grid->GetSystem(0)->GetId());
    // Part 200 is written first so that the 100 expected below must come from the next call, which
    // with true as its last argument also takes the part from the system.
    operation.SetPathFromPart(document.score->GetPart(1), second);
    operation.SetPathFromSystem(grid->GetSystem(1), second, true);
    EXPECT_EQ(second.ids[CScoreAtomOperation::PathPart], 100);
    EXPECT_FALSE(operation.IsResolved());

    // A measure outside any staff takes its part from its system.
    CSystem* system = grid->GetSystem(0);
    std::unique_ptr<CMeasure> taken = system->TakeMeasure(0);
    grid->GetStaff(0)->RemoveMeasureAt(0, true);
    // The measure's own link to its staff is cleared too, so that the path gets no staff id.
    taken->SetStaffLink(nullptr);
    CMeasure* loose = taken.get();
    system->SetMeasure(0, std::move(taken));
    Path looseMeasure;
    operation.SetPathFromMeasure(loose, looseMeasure);
    EXPECT_EQ(looseMeasure.ids[CScoreAtomOperation::PathPart], 100);
    EXPECT_EQ(looseMeasure.ids[CScoreAtomOperation::PathStaff], 0);
    // This is the counterpart of the path without a system: here the system alone is enough to
    // find the measure.
    EXPECT_TRUE(Resolves(looseMeasure, 0));
}
