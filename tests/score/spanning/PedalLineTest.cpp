// Pedal lines: the line's and the steps' records, the steps' controller events, their visitors in a grand
// staff, deleting and pasting with undo, and the steps' handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/ObjectFactory.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/spanning/LongPedalChunk.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

class PedalLines : public CSpanningTestScore {
protected:
    void SetUp() override {
        BuildGrid(3);
        history.SetOwner(&document);
    }
    // A line of the kind with steps at (measure, position), made without a transaction.
    CLongPedalChunkData* Line(int32_t kind, std::vector<std::pair<int, int32_t>> steps) {
        CLongPedalChunkData* pedal =
            CreateLongPedal(nullptr, kind, Measure(steps.front().first), steps.front().second,
                            Measure(steps.back().first), steps.back().second);
        EXPECT_NE(pedal, nullptr);
        for (size_t i = 1; pedal && i + 1 < steps.size(); ++i)
            EXPECT_NE(CreateStepWithUndo(nullptr, Measure(steps[i].first), steps[i].second, pedal), nullptr);
        return pedal;
    }
    CLongPedalChunkData* Only(const CStaff* on = nullptr) const {
        const CStaff* where = on ? on : staff;
        return where->GetLongChunkCount() == 1 ? dynamic_cast<CLongPedalChunkData*>(where->GetLongChunk(0))
                                               : nullptr;
    }
    // Where the steps stand (measure index, position).
    static std::vector<std::pair<int, int32_t>> Places(const CLongPedalChunkData* pedal) {
        std::vector<std::pair<int, int32_t>> places;
        for (const CLongPedalStepChunk* step : pedal->GetSteps())
            places.emplace_back(step->GetMeasure() ? step->GetMeasure()->GetIndexInStaff() : -1,
                                step->GetPosition());
        return places;
    }
    std::string LastUndoLabel() {
        std::vector<std::string> labels;
        history.FillList(labels, COperationHistory::UndoCommand);
        return labels.empty() ? std::string() : labels.front();
    }

    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

TEST_F(PedalLines, RecordsOfTheLineAndItsStepsAreByteExactAndLoadBack) {
    CLongPedalChunkData* pedal = Line(CLongPedalChunkData::kKindBracket, {{0, 0x1000}, {2, 0x6000}});
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->GetBasePitch(), CLongPedalChunkData::kDefaultBasePitch);
    EXPECT_EQ(pedal->GetHeight(), CLongPedalChunkData::kDefaultHeight);
    EXPECT_EQ(pedal->GetVoice(), -1);
    CLongPedalStepChunk* middle = CreateStepWithUndo(nullptr, Measure(1), 0x4000, pedal);
    ASSERT_NE(middle, nullptr);
    pedal->SetBasePitch(0x087FF400);
    pedal->SetMainProperty(2048);
    pedal->SetHidden(true);
    ASSERT_EQ(pedal->GetSteps().size(), 3u);
    EXPECT_EQ(pedal->GetSteps()[1], middle);
    EXPECT_EQ(pedal->GetPieceList().size(), 3u);

    CZudWriter writer;
    pedal->Save(writer);
    CRecordBytes body = CRecordBytes().U32(uint32_t(staff->GetId())).U32(0).U32(0).U8(1);
    body.U16(8).U32(0x087FF400).U32(2048).U16(3);
    for (const CLongPedalStepChunk* step : pedal->GetSteps())
        body.U32(uint32_t(step->GetId()));
    EXPECT_EQ(WrittenBytes(writer), CRecordBytes::Record("ped-", pedal->GetId(), body).bytes);

    CZudWriter stepWriter;
    middle->Save(stepWriter, false);
    const CRecordBytes stepBody =
        CRecordBytes().U32(uint32_t(Measure(1)->GetId())).U32(0x4000).U32(uint32_t(pedal->GetId()));
    EXPECT_EQ(WrittenBytes(stepWriter), CRecordBytes::Record("ped^", middle->GetId(), stepBody).bytes);

    // The whole score loads back with the line, its values, its steps in order and its pieces.
    CZudWriter whole;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, whole, false));
    CGridTestDocument target;
    CZudReader reader(whole, &target);
    CScore loaded;
    ASSERT_TRUE(CScoreFile::LoadZud(loaded, &target, reader).ok);
    CLongPedalChunkData* copy = Only(loaded.GetPart(0)->GetSystemManager()->GetStaff(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKind(), 8);
    EXPECT_EQ(copy->GetBasePitch(), 0x087FF400);
    EXPECT_EQ(copy->GetHeight(), 2048);
    EXPECT_TRUE(copy->IsHidden());
    EXPECT_EQ(Places(copy), (std::vector<std::pair<int, int32_t>>{{0, 0x1000}, {1, 0x4000}, {2, 0x6000}}));
    for (const CLongPedalStepChunk* step : copy->GetSteps())
        EXPECT_EQ(step->GetPedal(), copy);
    EXPECT_EQ(copy->GetPieceList().size(), 3u);
    EXPECT_EQ(copy->GetFirstPiece()->GetStartX(), copy->GetSteps().front()->GetX());
    EXPECT_EQ(copy->GetLastPiece()->GetEndX(), copy->GetSteps().back()->GetX());
}

TEST_F(PedalLines, StepsOfferedOutOfOrderAreSortedByTheNextExtentUpdate) {
    // The line's record lists three steps; their records name the line.
    const int32_t lineId = 5000;
    const std::vector<std::pair<int, int32_t>> places{{0, 0x6000}, {1, 0x1000}, {0, 0x2000}};
    CRecordBytes body = CRecordBytes().U32(uint32_t(staff->GetId())).U32(0).U32(0).U8(0);
    body.U16(7).U32(0x087FF000).U32(2304).U16(3).U32(5001).U32(5002).U32(5003);
    CRecordReader lineReader(600, CRecordBytes::Record("ped-", lineId, body).bytes, &document);
    auto line = std::make_unique<CLongPedalChunkData>(lineId);
    line->Read(*lineReader);
    EXPECT_EQ(line->GetKind(), 7);
    EXPECT_EQ(line->GetPendingStepIds(), (std::vector<int32_t>{5001, 5002, 5003}));
    std::vector<CLongPedalStepChunk*> steps;
    for (int i = 0; i < 3; ++i) {
        const CRecordBytes stepBody = CRecordBytes()
                                          .U32(uint32_t(Measure(places[size_t(i)].first)->GetId()))
                                          .U32(uint32_t(places[size_t(i)].second))
                                          .U32(uint32_t(lineId));
        CRecordReader stepReader(600, CRecordBytes::Record("ped^", 5001 + i, stepBody).bytes, &document);
        auto step = std::make_unique<CLongPedalStepChunk>(5001 + i);
        step->Read(*stepReader);
        step->SetMeasurePosition(places[size_t(i)].second);
        ASSERT_TRUE(step->AttachToMeasure(Measure(places[size_t(i)].first)));
        steps.push_back(step.release());
    }
    // A step whose record names another line is not taken.
    auto stranger = std::make_unique<CLongPedalStepChunk>(5002);
    line->ResolveReference(stranger.get());
    EXPECT_TRUE(line->GetSteps().empty());

    for (CLongPedalStepChunk* step : {steps[1], steps[2], steps[0]})
        line->ResolveReference(step);
    EXPECT_EQ(line->GetSteps(), (std::vector<CLongPedalStepChunk*>{steps[1], steps[2], steps[0]}));
    line->UpdatePieceExtents();
    EXPECT_EQ(line->GetSteps(), (std::vector<CLongPedalStepChunk*>{steps[2], steps[0], steps[1]}));
    EXPECT_EQ(steps[0]->GetPedal(), line.get());
    // The line lets its steps go as it dies; the measures delete them.
    line.reset();
    EXPECT_EQ(CountTagged(Measure(0), CLongPedalStepChunk::kTag), 0);
    EXPECT_EQ(CountTagged(Measure(1), CLongPedalStepChunk::kTag), 0);
}

TEST_F(PedalLines, StepsSendTheSustainControllerAsFirstMiddleAndLast) {
    CLongPedalChunkData* pedal = Line(8, {{0, 0x1000}, {1, 0x2000}, {2, 0x3000}});
    ASSERT_NE(pedal, nullptr);
    ASSERT_EQ(pedal->GetSteps().size(), 3u);
    struct tagEvents {
        std::vector<int32_t> voices, values;
    };
    auto eventsOf = [](const IControlChange& step) {
        tagEvents events;
        for (int32_t i = 0; i < step.GetEventCount(); ++i) {
            events.voices.push_back(step.GetEventKind(i));
            events.values.push_back(step.GetEventValue(i));
        }
        return events;
    };
    const std::vector<int32_t> pressVoices{0, 0, 1, 1, 2, 2, 3, 3};
    const std::vector<int32_t> pressValues{0, 127, 0, 127, 0, 127, 0, 127};
    const tagEvents first = eventsOf(*pedal->GetSteps()[0]);
    EXPECT_EQ(first.voices, pressVoices);
    EXPECT_EQ(first.values, pressValues);
    const tagEvents middle = eventsOf(*pedal->GetSteps()[1]);
    EXPECT_EQ(middle.voices, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(middle.values, (std::vector<int32_t>{0, 0, 127, 0, 0, 127, 0, 0, 127, 0, 0, 127}));
    const tagEvents last = eventsOf(*pedal->GetSteps()[2]);
    EXPECT_EQ(last.voices, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(last.values, (std::vector<int32_t>{0, 0, 0, 0}));
    for (const CLongPedalStepChunk* step : pedal->GetSteps())
        EXPECT_EQ(step->GetController(), 64);

    // Down to one step: incomplete, but the line stays and the step presses the pedal; a step without a line
    // sends nothing.
    CLongPedalStepChunk* released = pedal->GetSteps()[2];
    ASSERT_TRUE(pedal->GetSteps()[1]->DeleteWithUndo(nullptr, 0));
    // A step destroyed with its measure's chunks leaves the line too.
    ASSERT_TRUE(released->DetachFromMeasure(released->GetMeasure(), true, nullptr));
    ASSERT_EQ(pedal->GetSteps().size(), 1u);
    EXPECT_FALSE(pedal->IsComplete());
    staff->RebuildSpanningSymbols(nullptr);
    ASSERT_EQ(Only(), pedal);
    const tagEvents alone = eventsOf(*pedal->GetSteps()[0]);
    EXPECT_EQ(alone.voices, pressVoices);
    EXPECT_EQ(alone.values, pressValues);
    CLongPedalStepChunk loose(1);
    EXPECT_EQ(loose.GetEventCount(), 0);
}

TEST_F(PedalLines, DeletedWithUndoAndRedo) {
    transaction.Begin(CLongPedalChunkData::kLabelInsertPedal);
    CLongPedalChunkData* pedal = CreateLongPedal(&transaction, CLongPedalChunkData::kKindBracket, Measure(0),
                                                 0x1000, Measure(2), 0x5000);
    ASSERT_NE(pedal, nullptr);
    ASSERT_NE(CreateStepWithUndo(&transaction, Measure(1), 0x3000, pedal), nullptr);
    pedal->SetBasePitchWithUndo(&transaction, 0x087FF200);
    pedal->SetMainPropertyWithUndo(&transaction, 1536);
    transaction.End();
    EXPECT_EQ(LastUndoLabel(), "Insert pedal");
    const int32_t id = pedal->GetId();

    using State =
        std::tuple<int, int32_t, int32_t, int32_t, int32_t, std::vector<std::pair<int, int32_t>>, size_t>;
    auto state = [&] {
        CLongPedalChunkData* current = Only();
        if (!current)
            return State{staff->GetLongChunkCount(), 0, 0, 0, 0, {}, 0};
        return State{staff->GetLongChunkCount(),    current->GetId(),     current->GetKind(),
                     current->GetBasePitch(),       current->GetHeight(), Places(current),
                     current->GetPieceList().size()};
    };
    const State full{1, id, 8, 0x087FF200, 1536, {{0, 0x1000}, {1, 0x3000}, {2, 0x5000}}, 3};
    const State none{0, 0, 0, 0, 0, {}, 0};
    EXPECT_EQ(state(), full);
    history.Undo();
    EXPECT_EQ(state(), none);
    history.Redo();
    EXPECT_EQ(state(), full);

    // The whole line, through a piece.
    ASSERT_TRUE(Only()->GetFirstPiece()->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(LastUndoLabel(), "Delete pedal");
    EXPECT_EQ(state(), none);
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(CountTagged(Measure(column), CLongPedalStepChunk::kTag), 0);
    history.Undo();
    EXPECT_EQ(state(), full);
    history.Redo();
    EXPECT_EQ(state(), none);
    history.Undo();

    // A middle step alone: the line keeps the other two.
    transaction.Begin(CLongPedalChunkData::kLabelDeletePedal);
    ASSERT_TRUE(Only()->GetSteps()[1]->DeleteWithUndo(&transaction, 0));
    transaction.End();
    const State twoSteps{1, id, 8, 0x087FF200, 1536, {{0, 0x1000}, {2, 0x5000}}, 3};
    EXPECT_EQ(state(), twoSteps);
    history.Undo();
    EXPECT_EQ(state(), full);
    for (const CLongPedalStepChunk* step : Only()->GetSteps())
        EXPECT_EQ(step->GetPedal(), Only());
    history.Redo();
    EXPECT_EQ(state(), twoSteps);
}

TEST_F(PedalLines, PastedLineKeepsKindValuesAndSteps) {
    CLongPedalChunkData* pedal =
        Line(CLongPedalChunkData::kKindSloped, {{0, 0x1000}, {0, 0x3000}, {1, 0x2000}});
    ASSERT_NE(pedal, nullptr);
    pedal->SetBasePitch(0x087FF600);
    pedal->SetMainProperty(1024);
    CPasteAssociationsMap map;
    // The source's measures 0 and 1 land in measures 1 and 2; from 0x8000 - offset on, measure 0's content
    // runs on into measure 2.
    const int32_t offset = 0x6000;
    map.AddPastedMeasure(Measure(0)->GetId(), 0, Measure(1));
    map.AddPastedMeasure(Measure(0)->GetId(), 0x8000 - offset, Measure(2));
    map.AddPastedMeasure(Measure(1)->GetId(), 0, Measure(2));
    transaction.Begin(0);
    pedal->PasteCopy(staff, &transaction, map, offset);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 2);
    auto* copy = dynamic_cast<CLongPedalChunkData*>(staff->GetLongChunk(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKind(), CLongPedalChunkData::kKindSloped);
    EXPECT_EQ(copy->GetBasePitch(), 0x087FF600);
    EXPECT_EQ(copy->GetHeight(), 1024);
    EXPECT_EQ(Places(copy), (std::vector<std::pair<int, int32_t>>{{1, 0x7000}, {2, 0x1000}, {2, 0x8000}}));
    EXPECT_EQ(copy->GetFirstPiece()->GetPaletteCommandId(), CLongPedalChunk::kCommandSloped);
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
    EXPECT_EQ(CountTagged(Measure(2), CLongPedalStepChunk::kTag), 0);
}

TEST_F(PedalLines, StepHandlesAndTheirDrags) {
    CLongPedalChunkData* pedal = Line(8, {{0, 0x1000}, {0, 0x4000}, {0, 0x6000}});
    ASSERT_NE(pedal, nullptr);
    CLongChunk* piece = pedal->GetFirstPiece();
    ASSERT_NE(piece, nullptr);
    CChunkHitRectPool hitPool;
    std::vector<int32_t> rects;
    const int32_t lineX = 300;
    piece->BuildHitRects(hitPool, lineX, 800, rects);
    ASSERT_EQ(rects.size(), 1u);
    const CChunkHitRect* item = hitPool.GetRecord(rects[0]);
    EXPECT_EQ(item->GetX1(), lineX + pedal->GetSteps()[0]->GetX());
    EXPECT_EQ(item->GetY1(), pedal->GetBasePitch());
    EXPECT_EQ(item->GetY2(), pedal->GetBasePitch() + pedal->GetHeight());

    CChunkPlacementPool pool;
    std::vector<int32_t> placements;
    piece->PlaceInStaffLine(pool, placements, item);
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> handles;
    for (int32_t index : placements) {
        const CChunkPlacement* placement = pool.GetRecord(index);
        handles.emplace_back(placement->GetKind(), placement->GetPoint(), placement->GetX(),
                             placement->GetY());
    }
    const int32_t base = pedal->GetBasePitch();
    const int32_t top = base + pedal->GetHeight();
    auto x = [&](int i) { return lineX + pedal->GetSteps()[size_t(i)]->GetX(); };
    EXPECT_EQ(handles, (std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>>{
                           {3, 3, x(0), base},
                           {3, 5, x(0), top},
                           {2, 1, x(1), base + pedal->GetHeight() / 2},
                           {3, 3, x(2), base},
                           {3, 5, x(2), top},
                       }));

    // The base handle moves the base pitch, the top handle sets the height, both in one undo step each.
    CChunkPlacement* baseHandle = pool.GetRecord(placements[0]);
    transaction.Begin(0);
    pedal->GetSteps()[0]->HandleEditAction(baseHandle, baseHandle->GetX(), base + 512, &transaction);
    transaction.End();
    EXPECT_EQ(pedal->GetBasePitch(), base + 512);
    CChunkPlacement* topHandle = pool.GetRecord(placements[4]);
    transaction.Begin(0);
    pedal->GetSteps()[2]->HandleEditAction(topHandle, topHandle->GetX(), base + 512 + 1024, &transaction);
    transaction.End();
    EXPECT_EQ(pedal->GetHeight(), 1024);
    history.Undo();
    history.Undo();
    EXPECT_EQ(pedal->GetBasePitch(), base);
    EXPECT_EQ(pedal->GetHeight(), CLongPedalChunkData::kDefaultHeight);
    // The pools die before the score: the piece lets go of its rectangle first.
    piece->ClearHitRects();
}

class GrandStaffPedals : public ::testing::Test {
protected:
    void SetUp() override {
        document.AddPart(90000, 2, 2);
        grid = document.Grid();
        grid->GetStaff(0)->SetGroupFlags(CStaff::GroupDefault | CStaff::GroupBrace | CStaff::GroupBraceStart);
        grid->GetStaff(1)->SetGroupFlags(CStaff::GroupDefault | CStaff::GroupBrace | CStaff::GroupBraceEnd);
    }
    std::vector<CLongPedalStepVisitingChunk*> VisitorsIn(const CMeasure* measure) const {
        std::vector<CLongPedalStepVisitingChunk*> visitors;
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            if (auto* visitor = dynamic_cast<CLongPedalStepVisitingChunk*>(measure->GetChunk(i)))
                visitors.push_back(visitor);
        }
        return visitors;
    }

    CGridTestDocument document;
    CSystemManager* grid = nullptr;
};

TEST_F(GrandStaffPedals, StepsInTheUpperStaffVisitTheLowerAndAreNeverSavedThere) {
    CLongPedalChunkData* pedal =
        CreateLongPedal(nullptr, 8, document.Measure(0, 0), 0x1000, document.Measure(1, 0), 0x2000);
    ASSERT_NE(pedal, nullptr);
    CLongPedalStepChunk* first = pedal->GetSteps()[0];
    ASSERT_EQ(first->GetVisitors().size(), 1u);
    CLongPedalStepVisitingChunk* visitor = first->GetVisitors()[0];
    EXPECT_EQ(visitor->GetMeasure(), document.Measure(0, 1));
    EXPECT_EQ(visitor->GetPosition(), 0x1000);
    EXPECT_EQ(VisitorsIn(document.Measure(1, 1)).size(), 1u);
    // A visitor answers with its step's events.
    EXPECT_EQ(visitor->GetEventCount(), 8);
    EXPECT_EQ(visitor->GetEventValue(1), 127);
    EXPECT_FALSE(visitor->DeleteWithUndo(nullptr, 0));

    // The visitor follows the step's moves.
    first->SetPositionWithUndo(nullptr, 0x3000);
    EXPECT_EQ(visitor->GetPosition(), 0x3000);

    // No 'lpv~' record in the file, and the loaded score makes its visitors again.
    CZudWriter writer;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, writer, false));
    const std::vector<uint8_t> bytes = WrittenBytes(writer);
    const std::vector<uint8_t> tag{'l', 'p', 'v', '~'};
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end()), bytes.end());
    CGridTestDocument target;
    CZudReader reader(writer, &target);
    CScore loaded;
    ASSERT_TRUE(CScoreFile::LoadZud(loaded, &target, reader).ok);
    const CStaff* loadedStaff = loaded.GetPart(0)->GetSystemManager()->GetStaff(0);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 1);
    auto* copy = dynamic_cast<CLongPedalChunkData*>(loadedStaff->GetLongChunk(0));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetSteps().size(), 2u);
    EXPECT_EQ(copy->GetSteps()[0]->GetVisitors().size(), 1u);

    // Ungrouped staves lose the visitors at the next update.
    grid->GetStaff(0)->SetGroupFlags(CStaff::GroupDefault);
    grid->GetStaff(1)->SetGroupFlags(CStaff::GroupDefault);
    grid->GetStaff(0)->UpdatePedals();
    EXPECT_TRUE(first->GetVisitors().empty());
    EXPECT_TRUE(VisitorsIn(document.Measure(0, 1)).empty());
    EXPECT_TRUE(VisitorsIn(document.Measure(1, 1)).empty());
}

} // namespace
