// The score and its parts: defaults, parts inserted and removed with undo, part parameters, and the copy of
// whole parts through the record stream, including streams that are cut short or damaged.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/BarlineChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/LayoutGeneration.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpScoreTitleComposer.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// The registration in SetUp and the chunks built here share this value. A record saved under it
// can only come back as a chunk while the factory maps the same tag to MakeTestChunk.
constexpr uint32_t kTestChunkTag = MakeTag("tstc");

// A measure chunk the factory knows under a tag of its own, so that chunks travel through the stream.
std::unique_ptr<CScoreObject> MakeTestChunk(uint32_t tag, int32_t id, int32_t) {
    // The third argument is left unnamed and unused. It is there only so that the function fits
    // the factory's creator signature.
    return std::make_unique<CMeasureChunk>(tag, id);
}

// The smallest document a score can live in: one id counter and one score that points back to it.
// The members are public so that the tests can reach the counter and the score directly.
class CScoreDocument : public CDocumentContext {
public:
    // A test that loads or adopts objects passes a high firstId, such as 5000. An id above that
    // number then proves that the object was numbered by this document and did not keep the id it
    // had before.
    explicit CScoreDocument(int32_t firstId = 0) : counter(firstId), score(std::make_unique<CScore>()) {
        score->SetDocument(this);
    }
    CScore* GetScore() override { return score.get(); }
    ObjectIdCounter* GetIdCounter() override { return &counter; }

    // The counter is declared before the score, so it is constructed first and destroyed last.
    // While the score is being built or torn down, the counter it can reach through the document
    // is still alive. Keep this order.
    ObjectIdCounter counter;
    std::unique_ptr<CScore> score;
};

// The factory's registration is shared by the whole process, not held by the fixture object. SetUp
// therefore adds the test tag before each test and TearDown sets it back to null, so that no later
// test inherits the creator.
class ScoreAndParts : public ::testing::Test {
protected:
    void SetUp() override { CObjectFactory::RegisterClass(kTestChunkTag, &MakeTestChunk); }
    void TearDown() override { CObjectFactory::RegisterClass(kTestChunkTag, nullptr); }

    // Inserts a part of staves × systems at the index, directly (no history); every measure gets a chunk
    // and its own line spacing, so that copies can be told apart from defaults.
    CPart* BuildPart(CScoreDocument& document, int index, int staves, int systems, const std::string& name) {
        // A transaction with a null history applies the edits but records no undo steps. Tests
        // that build their parts this way start with an empty history, and their first Undo
        // reaches only their own change.
        COperationTransaction batch(&document, nullptr, &document.counter);
        CPart* part = document.score->InsertPartWithUndo(&batch, index);
        EXPECT_NE(part, nullptr);
        CSystemManager* grid = part->GetSystemManager();
        // An inserted part already has one staff and one system, which is also what SkeletonIds
        // relies on. Both this loop and the column loop below therefore start at 1. Each new staff
        // is then filled so that its row has a measure in every existing column.
        for (int row = 1; row < staves; ++row) {
            grid->CreateStaff(0, row == 2 ? 1 : 0, row);
            grid->FillStaffRow(row, &batch, &document.counter);
        }
        // A 3/4 meter from the first column on, carried over to the columns inserted after it.
        grid->GetSystem(0)->SetTimeSignature(&batch, 3, 4);
        // The second argument differs from column to column (9001, 9002, 9003 for four systems),
        // so the columns are not interchangeable. The rows must be complete before this point,
        // since inserting a column has to give each staff its measure.
        for (int column = 1; column < systems; ++column)
            grid->InsertSystemAt(column, 9000 + column, 1);
        for (int column = 0; column < systems; ++column) {
            for (int row = 0; row < staves; ++row) {
                CMeasure* measure = grid->GetSystem(column)->GetMeasure(row);
                // The value encodes the cell: column 2, row 1 gets 521. The chunk position below
                // does the same and gives 3001. A measure or chunk copied into the wrong cell
                // therefore shows up in Describe. The scheme stays unique as long as there are
                // fewer than ten rows.
                measure->SetParamDirect(CMeasure::ParamLineSpacing, 500 + 10 * column + row);
                auto chunk = std::make_unique<CMeasureChunk>(kTestChunkTag, batch.NewObjectId());
                chunk->SetMeasurePosition(1000 * (column + 1) + row);
                // release() ends the unique_ptr's ownership, so the chunk is not deleted at the
                // end of the loop body and stays valid inside the measure it is attached to.
                chunk.release()->AttachToMeasure(measure);
            }
        }
        part->SetName(name);
        // Only two of the four parameters leave their defaults. PartParametersNameAndTheirUndo
        // changes the other two and expects them to go back to 0, so setting them here would break
        // that test.
        part->SetParamDirect(CPart::ParamShowTitle, 1);
        part->SetParamDirect(CPart::ParamComposerOffset, 777);
        return part;
    }
};

// Everything of a part's structure that a copy must keep, without ids.
std::vector<std::string> Describe(const CPart& part) {
    // The result is a flat list of lines: the part, its staves, then for each column the meter,
    // the system and its measures. Two parts are equal in structure when their lists are equal.
    // Ids are left out because a copy gets new ones.
    std::vector<std::string> lines;
    lines.push_back("part " + part.GetName() + " " + std::to_string(part.GetParam(0)) + " " +
                    std::to_string(part.GetParam(1)) + " " + std::to_string(part.GetParam(2)) + " " +
                    std::to_string(part.GetParam(3)));
    // A part without a grid yields just its own line, so the function can be called on a part that
    // has not been given a score yet.
    const CSystemManager* grid = part.GetSystemManager();
    if (!grid)
        return lines;
    for (int row = 0; row < grid->GetStaffCount(); ++row)
        lines.push_back("staff " + std::to_string(grid->GetStaff(row)->GetOssiaKind()));
    for (int column = 0; column < grid->GetSystemCount(); ++column) {
        const CSystem* system = grid->GetSystem(column);
        const CTimeSignatureChunk* meter = system->GetTimeSignature();
        // Besides the numbers, the line records whether the system holds the meter itself. A copy
        // that showed 3/4 everywhere but gave each column a meter of its own would differ from an
        // original in which later columns only take it over.
        lines.push_back("meter " + (meter ? std::to_string(meter->GetNumerator()) + "/" +
                                                std::to_string(meter->GetDenominator()) + " own " +
                                                std::to_string(system->OwnsTimeSignature())
                                          : std::string("none")));
        // Neighbouring systems share one barline object, so this compares pointers, not values.
        // Two equal but separate barlines would print 0. Column 0 has no left neighbour and counts
        // as sharing, which also keeps column - 1 from going below zero.
        lines.push_back("system " + std::to_string(system->GetStoredWidth()) + " shares left barline " +
                        std::to_string(column == 0 || grid->GetSystem(column - 1)->GetRightBarline() ==
                                                          system->GetLeftBarline()));
        for (int row = 0; row < system->GetMeasureCount(); ++row) {
            const CMeasure* measure = system->GetMeasure(row);
            std::string line = "measure";
            for (int index = 0; index < CMeasure::ParamCount; ++index)
                line += " " + std::to_string(measure->GetParam(index));
            // Each measure is reachable through its system and through its staff. This checks that
            // both ways agree on the row, which a copy can get wrong even when all the values are
            // right.
            line += measure->GetStaff() == grid->GetStaff(row) ? " on its staff" : " OFF ITS STAFF";
            for (int i = 0; i < measure->GetChunkCount(); ++i) {
                const CMeasureChunk* chunk = measure->GetChunk(i);
                // The position follows the tag, so with one chunk in a cell a BuildPart measure
                // reads like "chunk tag@3001". The back link from the chunk to its measure is
                // checked too, since copying the chunk list alone would leave it pointing at the
                // old measure.
                line += " chunk " + std::to_string(chunk->GetTag()) + "@" +
                        std::to_string(chunk->GetPosition()) +
                        (chunk->GetMeasure() == measure ? "" : " UNLINKED");
            }
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<int32_t> IdsOf(CScoreObject& root) {
    // CollectObjects appends the root itself as well as everything below it, and a barline shared
    // by two systems appears once. The size of the list is therefore the number of distinct
    // objects.
    std::vector<CScoreObject*> objects;
    root.CollectObjects(objects);
    std::vector<int32_t> ids;
    for (CScoreObject* object : objects)
        ids.push_back(object->GetId());
    return ids;
}

// The ids of a one-staff, one-system part: part, staff, system, measure, left and right barline.
std::vector<int32_t> SkeletonIds(const CPart& part) {
    // There are no null checks here: the part must already have a grid with a staff, a system and
    // a measure. On a larger part the result would cover only the first cell.
    const CSystemManager* grid = part.GetSystemManager();
    const CSystem* system = grid->GetSystem(0);
    return {part.GetId(),
            grid->GetStaff(0)->GetId(),
            system->GetId(),
            system->GetMeasure(0)->GetId(),
            system->GetLeftBarline()->GetId(),
            system->GetRightBarline()->GetId()};
}

// The records of the parts of a score, as a whole-file load reads them after the score record.
CZudWriter SaveParts(CScore& score) {
    // Parts are written in part order, one after the other. The truncation test depends on this,
    // because it takes the size of the first part's records as the point where the second part
    // begins.
    CZudWriter writer;
    for (int i = 0; i < score.GetPartCount(); ++i)
        score.GetPart(i)->Save(writer, false);
    return writer;
}

// The list holds the ids as they were when saved. LoadObjects uses such a list to pick parts from
// the stream and to order them, while the loaded objects themselves get new ids.
std::vector<int32_t> PartIds(const CScore& score) {
    std::vector<int32_t> ids;
    for (int i = 0; i < score.GetPartCount(); ++i)
        ids.push_back(score.GetPart(i)->GetId());
    return ids;
}

// A memory stream over the first `length` bytes of a writer's stream (or over other bytes).
CZudWriter StreamOf(const uint8_t* bytes, size_t length) {
    // The bytes are copied one by one into a new writer, so the result does not depend on the
    // source buffer. A length of 0 gives an empty stream, which the truncation and noise tests
    // both use.
    CZudWriter writer;
    for (size_t i = 0; i < length; ++i)
        writer.WriteU8(bytes[i]);
    return writer;
}

} // namespace

TEST_F(ScoreAndParts, NewScoreDefaults) {
    CScore score;
    EXPECT_EQ(score.GetTag(), MakeTag("scor"));
    EXPECT_EQ(score.GetId(), 0);
    EXPECT_EQ(score.GetPartCount(), 0);
    // Counting starts at 1 because 0 is kept out of the sequence. A stored generation of 0 can
    // therefore never equal a score's current one.
    EXPECT_EQ(score.GetLayoutGeneration(), 1);
    // The generation wraps past the largest value and never takes 0.
    EXPECT_EQ(NextLayoutGeneration(1), 2);
    EXPECT_EQ(NextLayoutGeneration(INT32_MAX), INT32_MIN);
    EXPECT_EQ(NextLayoutGeneration(-1), 1);
    // The variables start with values that differ from the expected defaults, so a GetDefaultTempo
    // that left one of them untouched would fail the checks below.
    int32_t unit = 0, dots = -1, rate = 0;
    score.GetDefaultTempo(unit, dots, rate);
    EXPECT_EQ(unit, 4);
    EXPECT_EQ(dots, 0);
    EXPECT_EQ(rate, 100);
    EXPECT_EQ(score.GetDefaultTempoInQuarters(), 100);
    // 0xFFFF is the largest 16-bit value, so both channels of each device start at the top of the
    // range.
    for (int device = 0; device < CScore::kVolumeCount; ++device) {
        EXPECT_EQ(score.GetLeftVolume(device), 0xFFFF);
        EXPECT_EQ(score.GetRightVolume(device), 0xFFFF);
    }
    EXPECT_EQ(score.GetParam(0), 0);
    // Counter and settings are reached through the document. This score was never given one, so
    // both come back null.
    EXPECT_EQ(score.GetIdCounter(), nullptr);
    EXPECT_EQ(score.GetSettings(), nullptr);
    EXPECT_EQ(score.GetPlacementPool().GetCapacity(), 1000);
    EXPECT_EQ(score.GetHitRectPool().GetCapacity(), 1000);
}

TEST_F(ScoreAndParts, DefaultTempoInQuartersAndItsUndo) {
    CScoreDocument document;
    COperationHistory history;
    COperationTransaction transaction(&document, &history, &document.counter);
    // A dotted quarter at 60 is 90 quarters a minute; a half at 50 is 100.
    EXPECT_TRUE(document.score->SetDefaultTempo(&transaction, 4, 1, 60));
    // The unit is a code, not a fraction: 4 is the quarter and 3 the half. One dot adds half the
    // value, so 60 dotted quarters make 60 * 1.5 = 90, and 50 halves make 50 * 2 = 100.
    EXPECT_EQ(document.score->GetDefaultTempoInQuarters(), 90);
    EXPECT_TRUE(document.score->SetDefaultTempo(&transaction, 3, 0, 50));
    EXPECT_EQ(document.score->GetDefaultTempoInQuarters(), 100);
    // No Begin and End surround the two changes, so each became an undo step of its own. The first
    // Undo brings back the dotted quarter and the second one the default.
    history.Undo();
    EXPECT_EQ(document.score->GetDefaultTempoInQuarters(), 90);
    history.Undo();
    EXPECT_EQ(document.score->GetDefaultTempoInQuarters(), 100);
    // The half at 50 and the default quarter at 100 both convert to 100 quarters. The converted
    // value alone cannot tell which of the two is in force, so the stored rate is read as well: it
    // must be 100, not 50.
    int32_t unit = 0, dots = 0, rate = 0;
    document.score->GetDefaultTempo(unit, dots, rate);
    EXPECT_EQ(rate, 100);
}

TEST_F(ScoreAndParts, ScoreParameterOtherThanZeroIsNoParameter) {
    CScore score;
    score.SetParamDirect(1, 5);
    score.SetParamDirect(-1, 5);
    EXPECT_EQ(score.GetParam(1), 0);
    EXPECT_EQ(score.GetParam(-1), 0);
    score.SetParamDirect(0, 7);
    // Parameter 0 is a flag: any non-zero value, here 7, is stored as 1. Writes to the other
    // indexes above were dropped, and reading those gives 0.
    EXPECT_EQ(score.GetParam(0), 1);
}

TEST_F(ScoreAndParts, InsertingAtIndexZeroMovesTheOthersAndUndoRestoresIds) {
    CScoreDocument document;
    CPart* a = BuildPart(document, 0, 1, 1, "a");
    CPart* b = BuildPart(document, 1, 1, 1, "b");
    // The history is created after the two parts are built, so the insertion below is its only
    // step and a single Undo leads back to exactly two parts.
    COperationHistory history;
    COperationTransaction transaction(&document, &history, &document.counter);
    CPart* inserted = document.score->InsertPartWithUndo(&transaction, 0);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->GetPartIndex(), 0);
    EXPECT_EQ(a->GetPartIndex(), 1);
    EXPECT_EQ(b->GetPartIndex(), 2);
    // The ids are noted while the part is still in the score. After Undo the pointer to the
    // inserted part must not be used, since Redo may build a new object. From there on the part is
    // found again by its id.
    const int32_t insertedId = inserted->GetId();
    const std::vector<int32_t> ids = SkeletonIds(*inserted);
    EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), 6u);

    history.Undo();
    EXPECT_EQ(document.score->GetPartCount(), 2);
    EXPECT_EQ(document.score->FindPartById(insertedId), nullptr);
    EXPECT_EQ(a->GetPartIndex(), 0);
    history.Redo();
    CPart* again = document.score->FindPartById(insertedId);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetPartIndex(), 0);
    EXPECT_EQ(SkeletonIds(*again), ids);
}

TEST_F(ScoreAndParts, ObjectsMadeWithoutADocumentTakeIdsWhenTheirPartJoinsOne) {
    // A page score's part: built without a document, every id is 0.
    auto part = std::make_unique<CPart>(0);
    part->InitWithIds(nullptr, 0, 0, 0, 0, 0);
    part->GetSystemManager()->InsertSystemAt(1, 9000, 1);
    CScoreDocument document(100);
    // The raw pointer is taken before the move, because part is empty afterwards. It stays usable
    // because the score now owns the same object.
    CPart* added = part.get();
    document.score->AddPart(std::move(part));
    // The count is 1 part + 1 staff + 2 systems + 3 barlines + 2 measures = 9. There are three
    // barlines and not four because the two systems share the middle one. Collecting that one
    // twice would give 10.
    const std::vector<int32_t> ids = IdsOf(*added);
    // Part, staff, two systems, three barlines and two measures: each collected once, each with an id of its
    // own.
    EXPECT_EQ(ids.size(), 9u);
    EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), 9u);
    const CSystemManager* grid = added->GetSystemManager();
    for (int column = 0; column < grid->GetSystemCount(); ++column)
        EXPECT_GT(grid->GetSystem(column)->GetMeasure(0)->GetId(), 100);
    for (int32_t id : ids)
        EXPECT_GT(id, 100);
}

TEST_F(ScoreAndParts, RemovingTheDrumPartClearsIt) {
    CScoreDocument document;
    BuildPart(document, 0, 1, 1, "a");
    CPart* drums = BuildPart(document, 1, 1, 1, "drums");
    document.score->SetDrumPart(drums);
    EXPECT_EQ(document.score->GetDrumPart(), drums);
    // The score refers to its drum part by a plain pointer. Removing the part has to clear that
    // pointer, or GetDrumPart would return a deleted object.
    document.score->RemovePartAt(1);
    EXPECT_EQ(document.score->GetDrumPart(), nullptr);
    EXPECT_EQ(document.score->GetPartCount(), 1);
    // A part of no score is never the drum part.
    CPart stray(99);
    document.score->SetDrumPart(&stray);
    EXPECT_EQ(document.score->GetDrumPart(), nullptr);
}

TEST_F(ScoreAndParts, PartParametersNameAndTheirUndo) {
    CScoreDocument document;
    CPart* part = BuildPart(document, 0, 1, 1, "violin");
    COperationHistory history;
    COperationTransaction transaction(&document, &history, &document.counter);
    // Begin and End join the three changes into one step, so the single Undo below takes back the
    // name and both parameters together.
    transaction.Begin(44001);
    EXPECT_TRUE(part->SetParam(&transaction, CPart::ParamShowComposer, 9));
    EXPECT_TRUE(part->SetParam(&transaction, CPart::ParamTitleOffset, -300));
    EXPECT_TRUE(part->SetNameWithUndo(&transaction, "viola"));
    transaction.End();
    // The show flag was set to 9 and reads back as 1, while the offset keeps its exact value,
    // negative sign included.
    EXPECT_EQ(part->GetParam(CPart::ParamShowComposer), 1);
    EXPECT_EQ(part->GetParam(CPart::ParamTitleOffset), -300);
    EXPECT_EQ(part->GetName(), "viola");
    // A part has four parameters, 0 to 3. Reading the first index past them gives 0 and does not
    // touch other memory.
    EXPECT_EQ(part->GetParam(4), 0);
    history.Undo();
    EXPECT_EQ(part->GetParam(CPart::ParamShowComposer), 0);
    EXPECT_EQ(part->GetParam(CPart::ParamTitleOffset), 0);
    EXPECT_EQ(part->GetName(), "violin");
}

TEST_F(ScoreAndParts, SetScoreCreatesTheGridOnceSizedByTheIdRows) {
    CScoreDocument document;
    CPart part(5);
    for (int32_t id : {10, 11, 12})
        part.AddPendingStaffId(id);
    for (int32_t id : {20, 21, 22, 23, 24})
        part.AddPendingSystemId(id);
    // Joining a score creates the grid, sized by the pending id lists: three staff ids and five
    // system ids make 3 rows by 5 columns. The slots are still empty, which is why GetStaff(0) is
    // null and the grid does not yet count as complete.
    part.SetScore(document.score.get());
    CSystemManager* grid = part.GetSystemManager();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetStaffCount(), 3);
    EXPECT_EQ(grid->GetSystemCount(), 5);
    EXPECT_EQ(grid->GetStaff(0), nullptr);
    // Leaving the score clears only the link to it. The grid object stays the same one, so a part
    // can be taken out of its score without losing its contents.
    part.SetScore(nullptr);
    EXPECT_EQ(part.GetSystemManager(), grid);
    EXPECT_EQ(part.GetScore(), nullptr);
    EXPECT_FALSE(part.GridIsComplete());
}

TEST_F(ScoreAndParts, CloneKeepsTheStructureWithFreshIds) {
    CScoreDocument document;
    CPart* first = BuildPart(document, 0, 3, 4, "first");
    CPart* second = BuildPart(document, 1, 2, 2, "second");
    // The two parts differ in size, 3 by 4 and 2 by 2, so a copy that swapped rows and columns or
    // assumed a fixed size would fail on the first of them.
    for (CPart* part : {first, second}) {
        ASSERT_TRUE(part->GridIsComplete());
        // The staves carry their track-name events, as every updated staff does; the copy's update keeps
        // them.
        for (CStaff* staff : part->GetSystemManager()->GetStaves())
            staff->SyncTrackNameEvent(nullptr);
        // The score is passed in for its document's id counter, not as the new owner. The copy
        // belongs to no score until it is added to one, as the null GetScore below shows.
        std::unique_ptr<CPart> copy = part->Clone(document.score.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetScore(), nullptr);
        EXPECT_TRUE(copy->GridIsComplete());
        EXPECT_EQ(Describe(*copy), Describe(*part));

        const std::vector<int32_t> originalIds = IdsOf(*part);
        const std::vector<int32_t> copyIds = IdsOf(*copy);
        EXPECT_EQ(copyIds.size(), originalIds.size());
        // Both id lists go into one set. Its size equals the sum of the two list sizes only if no
        // id repeats within either part or between them. The check for 0 is separate, since a
        // single unnumbered object would still count as unique.
        std::set<int32_t> all(originalIds.begin(), originalIds.end());
        all.insert(copyIds.begin(), copyIds.end());
        EXPECT_EQ(all.size(), originalIds.size() + copyIds.size()) << "ids are fresh and unique";
        EXPECT_EQ(all.count(0), 0u);
    }
}

TEST_F(ScoreAndParts, ScoreReloadedFromItsRecordsComparesEqual) {
    CScoreDocument source;
    BuildPart(source, 0, 3, 4, "first");
    BuildPart(source, 1, 2, 2, "second");
    CZudWriter writer = SaveParts(*source.score);
    ASSERT_FALSE(writer.Failed());

    // Numbering in the target starts at 5000, above the ids of the small source document. The
    // check at the end of the test can then tell new ids from ids carried over from the records.
    CScoreDocument target(5000);
    CZudReader reader(writer, &target);
    // The error id starts at 1 and not 0, so that the check after the load shows that a successful
    // load really resets it.
    uint32_t errorId = 1;
    // The listed order decides the part order, not the order of the records.
    std::vector<int32_t> ids = PartIds(*source.score);
    std::reverse(ids.begin(), ids.end());
    ASSERT_TRUE(target.score->LoadObjects(reader, ids, errorId));
    EXPECT_EQ(errorId, 0u);
    ASSERT_EQ(target.score->GetPartCount(), 2);
    EXPECT_EQ(Describe(*target.score->GetPart(0)), Describe(*source.score->GetPart(1)));
    EXPECT_EQ(Describe(*target.score->GetPart(1)), Describe(*source.score->GetPart(0)));
    std::vector<CScoreObject*> objects;
    target.score->CollectObjects(objects);
    for (CScoreObject* object : objects)
        EXPECT_GT(object->GetId(), 5000);
}

TEST_F(ScoreAndParts, ListedIdsWithoutARecordAreDroppedAndUnlistedPartsFreed) {
    CScoreDocument source;
    CPart* kept = BuildPart(source, 0, 1, 2, "kept");
    BuildPart(source, 1, 1, 1, "unlisted");
    CZudWriter writer = SaveParts(*source.score);
    CScoreDocument target;
    CZudReader reader(writer, &target);
    uint32_t errorId = 0;
    // The list names an id that has no record, and then the same part twice. The first is skipped
    // and the repetition adds nothing, so one part remains. Its index is 0 because indexes follow
    // the parts actually placed, not the positions in the list.
    ASSERT_TRUE(target.score->LoadObjects(reader, {424242, kept->GetId(), kept->GetId()}, errorId));
    ASSERT_EQ(target.score->GetPartCount(), 1);
    EXPECT_EQ(Describe(*target.score->GetPart(0)), Describe(*kept));
    EXPECT_EQ(target.score->GetPart(0)->GetPartIndex(), 0);
}

TEST_F(ScoreAndParts, ZeroLengthRecordFailsTheLoadAndFreesWhatWasRead) {
    CScoreDocument source;
    BuildPart(source, 0, 2, 2, "first");
    CZudWriter writer = SaveParts(*source.score);
    // A record header of length 0 after the whole part.
    writer.WriteU32(MakeTag("meas"));
    // The zero goes into the length field, and the word after it completes the header. The stream
    // is therefore not cut short: the load has to reject the length itself, since a record of no
    // length would not move the reader forward.
    writer.WriteU16(0);
    writer.WriteU32(1);
    CScoreDocument target;
    CZudReader reader(writer, &target);
    uint32_t errorId = 0;
    // The part before the bad record is complete, yet it is not kept. A load either succeeds as a
    // whole or leaves the score without parts.
    EXPECT_FALSE(target.score->LoadObjects(reader, PartIds(*source.score), errorId));
    EXPECT_EQ(errorId, kMessageFileCorrupted);
    EXPECT_EQ(target.score->GetPartCount(), 0);
}

TEST_F(ScoreAndParts, TitleAndComposerChangeIsUndone) {
    CScoreDocument document;
    // This first change goes straight into the score without a history. It is the state that Undo
    // returns to and cannot itself be undone.
    document.score->SetTitleAndComposer("Old", "Someone");
    COperationHistory history;
    COperationTransaction transaction(&document, &history, &document.counter);
    transaction.Begin(44001);
    EXPECT_TRUE(
        transaction.Add(std::make_unique<COpScoreTitleComposer>(document.score.get(), "New", "Else")));
    transaction.End();
    // Adding the operation to the transaction also carries it out, so the new title is already in
    // place here. Title and composer travel in one operation, and one Undo restores both.
    EXPECT_EQ(document.score->GetTitle(), "New");
    history.Undo();
    EXPECT_EQ(document.score->GetTitle(), "Old");
    EXPECT_EQ(document.score->GetComposer(), "Someone");
    history.Redo();
    EXPECT_EQ(document.score->GetComposer(), "Else");
}

TEST_F(ScoreAndParts, EveryTruncationLoadsSafelyAndOnlyWholePartsSurvive) {
    CScoreDocument source;
    BuildPart(source, 0, 2, 3, "first");
    BuildPart(source, 1, 2, 2, "second");
    CZudWriter whole = SaveParts(*source.score);
    // Where the first part's records end: the only place besides 0 where a cut leaves whole parts.
    CZudWriter firstOnly;
    // The first part is saved a second time on its own, only to learn its size in bytes. This
    // works because SaveParts writes the same records at the start of the whole stream.
    source.score->GetPart(0)->Save(firstOnly, false);
    const std::vector<int32_t> ids = PartIds(*source.score);

    // Every proper prefix is tried, from the empty stream to one byte short of the whole. The
    // source parts are kept small because each round copies its prefix and runs a full load.
    for (size_t length = 0; length < whole.Size(); ++length) {
        CZudWriter cut = StreamOf(whole.Data(), length);
        CScoreDocument target;
        CZudReader reader(cut, &target);
        uint32_t errorId = 0;
        const bool loaded = target.score->LoadObjects(reader, ids, errorId);
        // At these two lengths the stream ends between parts, so nothing in it is broken. The ids
        // that were not found are dropped as in the test above, leaving no part or one. Any other
        // cut falls inside a part and must be refused, even when it lies exactly between two
        // records.
        if (length == 0 || length == firstOnly.Size()) {
            EXPECT_TRUE(loaded) << length;
            EXPECT_EQ(target.score->GetPartCount(), length == 0 ? 0 : 1);
        } else {
            EXPECT_FALSE(loaded) << length;
            EXPECT_EQ(errorId, kMessageFileCorrupted);
            EXPECT_EQ(target.score->GetPartCount(), 0);
        }
        // This is checked after failed loads too: a score without parts counts as complete, so a
        // half-built grid left behind is what would fail here.
        EXPECT_TRUE(target.score->GridIsComplete());
    }
}

TEST_F(ScoreAndParts, DamagedAndRandomStreamsLoadSafely) {
    CScoreDocument source;
    BuildPart(source, 0, 2, 3, "first");
    BuildPart(source, 1, 1, 2, "second");
    CZudWriter whole = SaveParts(*source.score);
    const std::vector<int32_t> ids = PartIds(*source.score);
    // The seed is fixed so that a failing round comes back on the next run with the same bytes.
    // Adding or removing a call to random() shifts all the data that follows it.
    std::mt19937 random(20240611);

    // The lambda cannot demand a failure, because some damage goes unnoticed by the reader, for
    // example a changed value that is still in range. It checks what must hold in either case and
    // asks for an empty score only when the load was refused.
    auto load = [&ids](const std::vector<uint8_t>& bytes) {
        CZudWriter stream = StreamOf(bytes.data(), bytes.size());
        CScoreDocument target;
        CZudReader reader(stream, &target);
        uint32_t errorId = 0;
        const bool loaded = target.score->LoadObjects(reader, ids, errorId);
        // Whatever was accepted is a whole grid; whatever was refused left nothing behind.
        EXPECT_TRUE(target.score->GridIsComplete());
        if (!loaded) {
            EXPECT_EQ(target.score->GetPartCount(), 0);
        }
    };
    const std::vector<uint8_t> original(whole.Data(), whole.Data() + whole.Size());
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> damaged = original;
        // Between 1 and 8 bytes are overwritten. The same position can be hit twice and a new byte
        // can equal the old one, so a round may even leave the stream as it was.
        const int flips = 1 + int(random() % 8);
        for (int i = 0; i < flips; ++i)
            damaged[random() % damaged.size()] = uint8_t(random());
        load(damaged);
    }
    for (int round = 0; round < 200; ++round) {
        // The length runs from 0 to 599, so empty streams and ones shorter than a record header
        // can occur as well.
        std::vector<uint8_t> noise(random() % 600);
        for (uint8_t& byte : noise)
            byte = uint8_t(random());
        load(noise);
    }
}

namespace {

// A part worth deleting: three staves and four columns with clefs (one changing mid-row), key signatures,
// two meters, tagged chunks, measure formats, flags and rectangles, column widths, properties and a
// multi-measure rest, barline kinds and endings, and a named part with its flags and offsets.
CPart* BuildFilledPart(CGridTestDocument& document, int32_t partId) {
    CPart* part = document.AddPart(partId, 3, 4);
    CSystemManager* grid = part->GetSystemManager();
    // Ids for hand-made clefs and chunks come from the document's own counter, the same one the
    // transaction below draws from, so the two ways of creating objects do not hand out the same
    // number twice.
    auto next = [&document]() { return TakeNextObjectId(&document.counter); };
    for (int row = 0; row < 3; ++row) {
        CMeasure* first = grid->GetSystem(0)->GetMeasure(row);
        // The top two rows start with a treble clef and the third with a bass clef. Row 1 changes
        // to bass at column 2 below, so a restore that used one clef per staff for the whole row
        // would be noticed.
        AddClef(*first, next(), 0, row == 2 ? CClefChunk::KindBass : CClefChunk::KindTreble);
        first->SetKeySignature(nullptr, 2, 1, false);
    }
    AddClef(*grid->GetSystem(2)->GetMeasure(1), next(), 0, CClefChunk::KindBass);
    grid->GetSystem(3)->GetMeasure(0)->SetKeySignature(nullptr, 3, 2, false);
    grid->GetSystem(0)->SetTimeSignature(nullptr, 3, 4);
    grid->GetSystem(2)->SetTimeSignature(nullptr, 6, 8);
    for (int column = 0; column < 4; ++column) {
        CSystem* system = grid->GetSystem(column);
        // Widths run from 8000 to 8300 and spacings from 40 to 43, and the meter property
        // alternates between 0 and 1. No two columns have the same set of values, so columns put
        // back in the wrong order show up.
        system->SetWidthValue(8000 + 100 * column);
        system->SetPropertyValue(CSystem::PropertySpacing, 40 + column);
        system->SetPropertyValue(CSystem::PropertyFollowsMeter, column % 2);
        for (int row = 0; row < 3; ++row) {
            CMeasure* measure = system->GetMeasure(row);
            measure->SetParamDirect(CMeasure::ParamLineSpacing, 500 + 10 * column + row);
            measure->SetParamDirect(CMeasure::ParamDistanceAbove, 3000 + row);
            // The first chunk's position encodes its cell, so column 2, row 1 gives 3001. The
            // second one stands at 20000 in all cells, so those differ only by id and by the
            // measure they are in.
            AddTagged(*measure, kTestChunkTag, next(), 1000 * (column + 1) + row);
            AddTagged(*measure, kTestChunkTag, next(), 20000);
        }
    }
    // Notes: a chord of two heads with an accidental and a velocity, and a rest in another voice.
    COperationTransaction build(&document, nullptr, &document.counter);
    CVerticalEventChunk* event =
        CVerticalEventChunk::InsertVerticalEvent(&build, grid->GetSystem(1)->GetMeasure(1), 4000);
    // InsertStemChunk returns a more general type, and the cast gives access to the heads. The
    // chord goes into voice 0 and the rest below into voice 1 of the same event, so one event has
    // to bring back two voices.
    auto* chord =
        dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&build, event, 0, CDurationChunk::kHalf));
    // ASSERT_NE cannot be used here, because it returns without a value and this function returns
    // a pointer. The failure is reported with EXPECT, and the if keeps the following lines from
    // using a null chord.
    EXPECT_NE(chord, nullptr);
    if (chord) {
        // The two position words are 0x88000 and 0x88004, so the heads are distinct. One carries
        // only an accidental and the other only a velocity, so mixing up the heads on restore
        // changes the snapshot.
        CNoteChunk::InsertNoteChunk(&build, chord, 0x80000 | 0x8000)
            ->SetAccidentalWithUndo(&build, CNoteChunk::kSharp);
        CNoteChunk::InsertNoteChunk(&build, chord, 0x80000 | 0x8004)->SetVelocityWithUndo(&build, 100);
    }
    EXPECT_NE(CRestChunk::InsertRestChunk(&build, event, 1, CDurationChunk::kHalf), nullptr);
    grid->GetSystem(1)->GetMeasure(2)->SetVisibleDirect(false);
    grid->GetSystem(1)->GetMeasure(0)->SetRepeatLast(true);
    grid->GetSystem(0)->GetMeasure(0)->SetLineCount(2);
    tagRecogRect rect;
    rect.Set(4, 10, 20, 300, 400);
    grid->GetSystem(3)->GetMeasure(1)->SetRecognitionRectDirect(rect);
    grid->GetSystem(0)->GetMeasure(0)->SetRecognitionRectDirect(rect);
    grid->GetSystem(3)->SetMultiRestCount(4);
    // An inner barline belongs to two columns: the left barline of system 1 is also the right one
    // of system 0. A restore has to bring back one shared object with these values. The outer
    // barlines, left of column 0 and right of column 3, have only one system.
    grid->GetSystem(0)->GetLeftBarline()->SetParam(CBarlineChunk::ParamLayoutMark, 2);
    grid->GetSystem(1)->GetLeftBarline()->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatStart);
    grid->GetSystem(2)->GetLeftBarline()->SetEndingMask(3);
    grid->GetSystem(2)->GetLeftBarline()->SetParam(CBarlineChunk::ParamRepeatCount, 3);
    grid->GetSystem(3)->GetRightBarline()->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeFinal);
    grid->GetSystem(3)->GetRightBarline()->SetEndingEnd(true);
    part->SetName("violins");
    // Here all four part parameters differ from their defaults, and Snapshot prints all four, so
    // losing any one of them on undo is noticed.
    part->SetParamDirect(CPart::ParamShowTitle, 1);
    part->SetParamDirect(CPart::ParamShowComposer, 1);
    part->SetParamDirect(CPart::ParamTitleOffset, -120);
    part->SetParamDirect(CPart::ParamComposerOffset, 777);
    return part;
}

// The part and its whole grid as text, with what the grid dump leaves out: clef kinds, keys and meters.
std::string Snapshot(const CPart& part) {
    // Unlike Describe, this text includes ids. A clone must get new ids, but undoing a deletion
    // has to bring back the same ones, because other undo steps may refer to objects by id.
    std::ostringstream out;
    out << "part " << part.GetId() << " index " << part.GetPartIndex() << " '" << part.GetName() << "'";
    for (int index = 0; index < 4; ++index)
        out << ' ' << part.GetParam(index);
    out << '\n' << DumpGrid(*part.GetSystemManager());
    const CSystemManager* grid = part.GetSystemManager();
    for (int column = 0; column < grid->GetSystemCount(); ++column) {
        const CSystem* system = grid->GetSystem(column);
        if (const CTimeSignatureChunk* meter = system->GetTimeSignature())
            out << "meter " << meter->GetNumerator() << '/' << meter->GetDenominator() << '\n';
        for (int row = 0; row < system->GetMeasureCount(); ++row) {
            const CMeasure* measure = system->GetMeasure(row);
            // -1 stands for no clef or no key signature, which keeps a missing object apart from
            // one whose kind or count is 0.
            out << "clef " << (measure->GetStartClef() ? measure->GetStartClef()->GetKind() : -1) << " key "
                << (measure->GetKeySignature() ? measure->GetKeySignature()->GetCount() : -1) << '\n';
            for (int i = 0; i < measure->GetChunkCount(); ++i) {
                // For a chunk that is not a vertical event the cast gives null, and the loop
                // condition below then ends before the first voice.
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
                for (int voice = 0; event && voice < CVerticalEventChunk::kVoiceCount; ++voice) {
                    const CDurationChunk* chunk = event->GetVoiceChunk(voice);
                    if (!chunk)
                        continue;
                    out << "  voice " << voice << ' ' << chunk->GetId() << " tag " << chunk->GetTag()
                        << " value " << chunk->GetNoteValue();
                    // A rest also sits in a voice but is not a stem chunk. The cast then gives
                    // null, and only the line with its id, tag and value is written, without
                    // heads.
                    const auto* stem = dynamic_cast<const CStemChunk*>(chunk);
                    for (int h = 0; stem && h < stem->GetNoteCount(); ++h) {
                        const CNoteChunk* head = stem->GetNoteAt(h);
                        // The flags are converted to int so that they print as a number. A
                        // one-byte type would go into the stream as a character.
                        out << " head " << head->GetId() << " word " << head->GetPositionWord()
                            << " accidental " << int(head->GetAccidentalFlags()) << " velocity "
                            << head->GetVelocity();
                    }
                    out << '\n';
                }
            }
        }
    }
    return out.str();
}

} // namespace

TEST_F(ScoreAndParts, DeletingAPartIsUndoneWithItsIdsAndValues) {
    CGridTestDocument document;
    // The part to delete stands between two others. The one before must keep index 0, and the one
    // after must move from 2 to 1 and back, which shows that the part returns to its old place and
    // not to the end.
    CPart* before = document.AddPart(1, 1, 2);
    CPart* part = BuildFilledPart(document, 2);
    CPart* after = document.AddPart(3, 2, 1);
    const std::string original = Snapshot(*part);
    // BuildFilledPart only reports a missing chord and carries on. Without this check, two
    // snapshots that both lack notes would compare equal and the test would say nothing about
    // notes.
    ASSERT_NE(original.find(" head "), std::string::npos) << "the part holds notes";
    const int objectCount = int(IdsOf(*part).size());
    COperationHistory history;
    history.SetOwner(&document);
    COperationTransaction transaction(&document, &history, &document.counter);

    // DeletePart opens and closes the transaction by itself, so no Begin is needed here.
    // Afterwards the depth is back at 0 and the whole deletion is a single undo step.
    ASSERT_TRUE(document.score->DeletePart(part, &transaction));
    EXPECT_EQ(transaction.GetDepth(), 0);
    EXPECT_EQ(history.CountUndoable(), 1);
    EXPECT_EQ(document.score->GetPartCount(), 2);
    EXPECT_EQ(document.score->FindPartById(2), nullptr);
    EXPECT_EQ(after->GetPartIndex(), 1);
    // The second pass matters: its Undo follows a Redo and so rebuilds the part from what the
    // repeated deletion saved, not from the first one.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        history.Undo();
        CPart* back = document.score->FindPartById(2);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Snapshot(*back), original);
        EXPECT_EQ(int(IdsOf(*back).size()), objectCount);
        EXPECT_TRUE(back->GridIsComplete());
        EXPECT_EQ(before->GetPartIndex(), 0);
        EXPECT_EQ(after->GetPartIndex(), 2);
        history.Redo();
        EXPECT_EQ(document.score->FindPartById(2), nullptr);
        EXPECT_EQ(document.score->GetPartCount(), 2);
    }
}

TEST_F(ScoreAndParts, DeletingAPartWithoutAHistoryRemovesItAtOnce) {
    CGridTestDocument document;
    document.AddPart(1, 1, 1);
    CPart* part = BuildFilledPart(document, 2);
    COperationTransaction direct(&document, nullptr, &document.counter);
    ASSERT_TRUE(document.score->DeletePart(part, &direct));
    EXPECT_EQ(direct.GetDepth(), 0);
    EXPECT_EQ(document.score->GetPartCount(), 1);
    EXPECT_EQ(document.score->FindPartById(2), nullptr);
    // A null transaction is accepted too and deletes directly, just like one without a history.
    // The last part may go as well, leaving an empty score.
    ASSERT_TRUE(document.score->DeletePart(document.score->GetPart(0), nullptr));
    EXPECT_EQ(document.score->GetPartCount(), 0);

    // A part of no score, or of another one, is not this score's to delete.
    CGridTestDocument other;
    CPart* foreign = other.AddPart(9, 1, 1);
    EXPECT_FALSE(document.score->DeletePart(foreign, nullptr));
    EXPECT_FALSE(document.score->DeletePart(nullptr, nullptr));
    EXPECT_EQ(other.score->GetPartCount(), 1);
}

TEST_F(ScoreAndParts, ClearingAGridLeavesOneEmptyCellAndUndoGivesTheGridBack) {
    CGridTestDocument document;
    CPart* part = BuildFilledPart(document, 2);
    CSystemManager* grid = part->GetSystemManager();
    // One of the selected measures disappears with the clearing and the other lies in the cell
    // that stays. The remaining one has to lose its selection, which is checked below.
    grid->GetSystem(2)->GetMeasure(1)->SelectMeasure();
    grid->GetSystem(0)->GetMeasure(0)->SelectMeasure();
    const std::string original = DumpGrid(*grid);
    // These ids show that the first staff and the first system survive as they are and are not
    // replaced by a new pair.
    const int32_t firstStaff = grid->GetStaff(0)->GetId();
    const int32_t firstSystem = grid->GetSystem(0)->GetId();
    COperationHistory history;
    history.SetOwner(&document);
    COperationTransaction transaction(&document, &history, &document.counter);
    // The caller opens the step here, whereas DeletePart does so itself. The number of operations
    // behind the clearing does not matter to Undo, because they all fall between Begin and End.
    transaction.Begin(1);
    ASSERT_TRUE(grid->ClearAll(&transaction));
    transaction.End();
    ASSERT_EQ(grid->GetStaffCount(), 1);
    ASSERT_EQ(grid->GetSystemCount(), 1);
    EXPECT_EQ(grid->GetStaff(0)->GetId(), firstStaff);
    EXPECT_EQ(grid->GetSystem(0)->GetId(), firstSystem);
    const CMeasure* left = grid->GetSystem(0)->GetMeasure(0);
    EXPECT_EQ(left->GetChunkCount(), 0);
    EXPECT_FALSE(left->IsMeasureSelected());
    // Column 0 held the 3/4 meter of its own, so the surviving system is emptied as well, not only
    // its measure.
    EXPECT_FALSE(grid->GetSystem(0)->OwnsTimeSignature());
    EXPECT_TRUE(part->GridIsComplete());
    const std::string cleared = DumpGrid(*grid);
    history.Undo();
    EXPECT_EQ(DumpGrid(*grid), original);
    history.Redo();
    EXPECT_EQ(DumpGrid(*grid), cleared);

    // Without a history the same clearing happens directly.
    CGridTestDocument direct;
    CPart* other = BuildFilledPart(direct, 5);
    ASSERT_TRUE(other->GetSystemManager()->ClearAll(nullptr));
    EXPECT_EQ(other->GetSystemManager()->GetStaffCount(), 1);
    EXPECT_EQ(other->GetSystemManager()->GetSystemCount(), 1);
    EXPECT_EQ(other->GetSystemManager()->GetSystem(0)->GetMeasure(0)->GetChunkCount(), 0);
    EXPECT_TRUE(other->GridIsComplete());
}

TEST_F(ScoreAndParts, AddingAStaffModelledOnAnotherIsOneUndoStep) {
    CGridTestDocument document;
    CPart* part = document.AddPart(1, 2, 3);
    CSystemManager* grid = part->GetSystemManager();
    AddClef(*grid->GetSystem(0)->GetMeasure(1), TakeNextObjectId(&document.counter), 0, CClefChunk::KindBass);
    for (int column = 0; column < 3; ++column)
        grid->GetSystem(column)->GetMeasure(1)->SetParamDirect(CMeasure::ParamLineSpacing, 600 + column);
    // The two staves form a brace; the new staff is modelled on the lower one.
    grid->GetStaff(0)->SetGroupFlags(0x307);
    grid->GetStaff(1)->SetGroupFlags(0x507);
    const std::string original = DumpGrid(*grid);
    COperationHistory history;
    history.SetOwner(&document);
    COperationTransaction transaction(&document, &history, &document.counter);

    // The row is clamped to the staff count: the new staff goes last.
    CStaff* added = part->AddStaff(&transaction, 7, 0, grid->GetStaff(1));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(transaction.GetDepth(), 0);
    // AddStaff makes several changes (the staff, its measures, a clef and the group flags) but
    // closes them into one step that appears in the undo list under one label.
    EXPECT_EQ(history.CountUndoable(), 1);
    EXPECT_EQ(added->GetRowIndex(), 2);
    EXPECT_TRUE(part->GridIsComplete());
    std::vector<std::string> labels;
    history.FillList(labels, COperationHistory::UndoCommand);
    EXPECT_EQ(labels, std::vector<std::string>{"Create staff"});
    // Below its model the new staff joins the model's barline group and brace and takes over their last bits.
    EXPECT_EQ(grid->GetStaff(0)->GetGroupFlags(), 0x307u);
    // The model goes from 0x507 to 0x103, so it gives up 0x404. The new staff has 0x505, which
    // contains 0x404: the bits 0x400 and 0x004 have moved down to the new last staff. The upper
    // staff is not affected and keeps 0x307.
    EXPECT_EQ(grid->GetStaff(1)->GetGroupFlags(), 0x103u);
    EXPECT_EQ(added->GetGroupFlags(), 0x505u);
    for (int column = 0; column < 3; ++column) {
        const CMeasure* measure = added->GetMeasure(column);
        ASSERT_NE(measure, nullptr);
        EXPECT_FALSE(measure->IsVisible());
        EXPECT_EQ(measure->GetParam(CMeasure::ParamLineSpacing), 600 + column);
    }
    ASSERT_NE(added->GetMeasure(0)->GetStartClef(), nullptr);
    EXPECT_EQ(added->GetMeasure(0)->GetStartClef()->GetKind(), CClefChunk::KindBass);
    const std::string withStaff = DumpGrid(*grid);
    for (int pass = 0; pass < 2; ++pass) {
        history.Undo();
        EXPECT_EQ(DumpGrid(*grid), original);
        history.Redo();
        EXPECT_EQ(DumpGrid(*grid), withStaff);
    }

    // An ossia staff at the top without a model, directly.
    CStaff* ossia = part->AddStaff(nullptr, -3, 1, nullptr);
    ASSERT_NE(ossia, nullptr);
    // The requested row -3 is raised to 0, the lower counterpart of the clamping above. The staff
    // kind comes from the third argument.
    EXPECT_EQ(ossia->GetRowIndex(), 0);
    EXPECT_EQ(ossia->GetOssiaKind(), 1);
    EXPECT_EQ(ossia->GetMeasure(0)->GetStartClef(), nullptr);
    EXPECT_EQ(ossia->GetMeasure(2)->GetParam(CMeasure::ParamLineSpacing),
              CMeasure(0).GetParam(CMeasure::ParamLineSpacing));
    EXPECT_TRUE(part->GridIsComplete());
}

TEST_F(ScoreAndParts, SystemFormatLineSpacingAndFirstIndentReachEveryColumnAndAreUndone) {
    CGridTestDocument document;
    CPart* part = document.AddPart(1, 2, 3);
    CSystemManager* grid = part->GetSystemManager();
    // Indents and line spacings start with different non-zero values in each column. Otherwise the
    // checks could not show that the indents are reset to 0 or that the line spacing is left
    // alone.
    for (int column = 0; column < 3; ++column) {
        grid->GetSystem(column)->SetPropertyValue(CSystem::PropertyLeftIndent, 50 + column);
        grid->GetSystem(column)->SetPropertyValue(CSystem::PropertyRightIndent, 70 + column);
        grid->GetSystem(column)->GetMeasure(1)->SetParamDirect(CMeasure::ParamLineSpacing, 700 + column);
    }
    const std::string original = DumpGrid(*grid);
    COperationHistory history;
    history.SetOwner(&document);
    COperationTransaction transaction(&document, &history, &document.counter);
    transaction.Begin(1);
    part->SetSystemFormat(&transaction, 333, 1111, 2222);
    // The order of these two calls matters. SetSystemFormat sets the left indents to 0, so column
    // 0 goes from 50 to 0 and then to 900. The other way round, the first indent would be wiped
    // out again.
    part->SetFirstSystemIndent(&transaction, 900);
    transaction.End();
    for (int column = 0; column < 3; ++column) {
        const CSystem* system = grid->GetSystem(column);
        EXPECT_EQ(system->GetProperty(CSystem::PropertySpacing), 333);
        EXPECT_EQ(system->GetProperty(CSystem::PropertyLeftIndent), column == 0 ? 900 : 0);
        EXPECT_EQ(system->GetProperty(CSystem::PropertyRightIndent), 0);
        for (int row = 0; row < 2; ++row) {
            const CMeasure* measure = system->GetMeasure(row);
            EXPECT_EQ(measure->GetParam(CMeasure::ParamDistanceAbove), 1111);
            EXPECT_EQ(measure->GetParam(CMeasure::ParamDistanceBelow), 2222);
        }
        // The line spacing stays each measure's own.
        EXPECT_EQ(system->GetMeasure(1)->GetParam(CMeasure::ParamLineSpacing), 700 + column);
    }
    // This is a second step of its own, which is why two Undo calls are needed below. It
    // overwrites the 700, 701 and 702 kept so far but leaves the distances above as the first step
    // set them.
    transaction.Begin(1);
    part->SetLineSpacing(&transaction, 444);
    transaction.End();
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 2; ++row) {
            const CMeasure* measure = grid->GetSystem(column)->GetMeasure(row);
            EXPECT_EQ(measure->GetParam(CMeasure::ParamLineSpacing), 444);
            EXPECT_EQ(measure->GetParam(CMeasure::ParamDistanceAbove), 1111);
        }
    }
    history.Undo();
    history.Undo();
    EXPECT_EQ(DumpGrid(*grid), original);
}

TEST_F(ScoreAndParts, AppendedLinesHaveEqualColumnsInTheFormatOfTheLastColumn) {
    CGridTestDocument document;
    CPart* part = document.AddPart(1, 2, 2);
    CSystemManager* grid = part->GetSystemManager();
    // The lower staff is made an ossia before the lines are appended, because the new measures
    // take their visibility from the kind of their staff: row 0 is shown and row 1 stays hidden.
    grid->GetStaff(1)->SetOssiaKind(2);
    CSystem* last = grid->GetSystem(1);
    // Only the last column gets these values. Finding 345, 67 and 650 in the new columns shows
    // that the format was taken from it and not from column 0.
    last->SetPropertyValue(CSystem::PropertySpacing, 345);
    last->SetPropertyValue(CSystem::PropertyTopOffset, 67);
    last->GetMeasure(0)->SetParamDirect(CMeasure::ParamLineSpacing, 650);
    const std::string original = DumpGrid(*grid);
    COperationHistory history;
    history.SetOwner(&document);
    COperationTransaction transaction(&document, &history, &document.counter);

    transaction.Begin(1);
    // Two lines of four columns add 8 systems to the 2 that exist, which makes 10.
    part->AppendSystems(&transaction, 2, 4);
    transaction.End();
    ASSERT_EQ(grid->GetSystemCount(), 10);
    EXPECT_TRUE(part->GridIsComplete());
    for (int line = 0; line < 2; ++line) {
        // The first new line starts at column 2 and the second at 2 + 4 = 6. The width is read
        // from the first column of each line, and the inner loop then holds the other columns to
        // it.
        const int32_t width = grid->GetSystem(2 + 4 * line)->GetStoredWidth();
        EXPECT_GT(width, 0);
        EXPECT_LT(width, CPart::kLineAloneWidth);
        for (int column = 2 + 4 * line; column < 6 + 4 * line; ++column) {
            const CSystem* system = grid->GetSystem(column);
            EXPECT_EQ(system->GetStoredWidth(), width) << column;
            EXPECT_EQ(system->GetProperty(CSystem::PropertySpacing), 345);
            EXPECT_EQ(system->GetProperty(CSystem::PropertyTopOffset), 67);
            EXPECT_TRUE(system->GetMeasure(0)->IsVisible());
            EXPECT_FALSE(system->GetMeasure(1)->IsVisible()) << "ossia measures stay hidden";
            EXPECT_EQ(system->GetMeasure(0)->GetParam(CMeasure::ParamLineSpacing), 650);
        }
    }
    const std::string appended = DumpGrid(*grid);
    history.Undo();
    EXPECT_EQ(DumpGrid(*grid), original);
    history.Redo();
    EXPECT_EQ(DumpGrid(*grid), appended);

    // No line adds nothing; columns below 1 count as 1.
    part->AppendSystems(nullptr, 0, 3);
    EXPECT_EQ(grid->GetSystemCount(), 10);
    part->AppendSystems(nullptr, 1, 0);
    // The single column gets 77724 - 2 * 4572 = 68580 units. A Letter page is 8.5 inches wide, so
    // there are 9144 units to the inch and 4572 is one half-inch margin.
    ASSERT_EQ(grid->GetSystemCount(), 11);
    // The new line alone on its line takes the page's usable width (Letter with half-inch margins).
    EXPECT_EQ(grid->GetSystem(10)->GetStoredWidth(), 77724 - 2 * 4572);
    EXPECT_TRUE(part->GridIsComplete());

    // A format copy that keeps the target's top offset.
    CSystem* target = grid->GetSystem(0);
    // The target's offset is set to 5 so that it differs from the 67 of the source. Had both been
    // equal, a copied offset could not be told from a kept one.
    target->SetPropertyValue(CSystem::PropertyTopOffset, 5);
    EXPECT_TRUE(last->CopyFormatTo(target, nullptr, true, false, false));
    EXPECT_EQ(target->GetProperty(CSystem::PropertySpacing), 345);
    EXPECT_EQ(target->GetProperty(CSystem::PropertyTopOffset), 5);
    EXPECT_EQ(target->GetMeasure(0)->GetParam(CMeasure::ParamLineSpacing), 650);
    // Copying a system's format onto itself is refused, and the return value says so.
    EXPECT_FALSE(last->CopyFormatTo(last, nullptr, false, false, false));
}

// The smallest case: one staff, one system and one part. The score passes through having no parts
// at all, and Undo has to rebuild the part with no neighbour to place it next to and no other
// column to share a barline or meter with.
TEST_F(ScoreAndParts, DeletingTheOnlyPartOfOneCellIsUndone) {
    CGridTestDocument document;
    CPart* part = document.AddPart(4, 1, 1);
    CSystem* system = part->GetSystemManager()->GetSystem(0);
    CMeasure* measure = system->GetMeasure(0);
    AddClef(*measure, TakeNextObjectId(&document.counter), 0, CClefChunk::KindBass);
    measure->SetKeySignature(nullptr, 4, 2, false);
    system->SetTimeSignature(nullptr, 2, 2);
    AddTagged(*measure, kTestChunkTag, TakeNextObjectId(&document.counter), 9000);
    system->GetLeftBarline()->SetParam(CBarlineChunk::ParamHidden, 1);
    // The snapshot is taken before the deletion. The pointers to the part, its system and its
    // measure are not used after it, since the objects that Undo brings back may be new ones. The
    // part is fetched again from the score in each pass.
    const std::string original = Snapshot(*part);
    COperationHistory history;
    history.SetOwner(&document);
    COperationTransaction transaction(&document, &history, &document.counter);
    ASSERT_TRUE(document.score->DeletePart(part, &transaction));
    EXPECT_EQ(document.score->GetPartCount(), 0);
    for (int pass = 0; pass < 2; ++pass) {
        history.Undo();
        ASSERT_EQ(document.score->GetPartCount(), 1);
        EXPECT_EQ(Snapshot(*document.score->GetPart(0)), original);
        history.Redo();
        EXPECT_EQ(document.score->GetPartCount(), 0);
    }
}
