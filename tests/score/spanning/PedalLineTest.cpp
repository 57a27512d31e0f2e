// Pedal lines: the line's and the steps' records, the steps' controller events, their visitors in a grand
// staff (never written, nor listed by their measures' records, and dropped from files that list them),
// deleting and pasting with undo, and the steps' handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/BreathChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/spanning/LongPedalChunk.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/TestLayoutPools.h"
#include "tests/score/spanning/SpanningTestScore.h"
#include "tests/score/structure/ScoreBytes.h"

namespace {

class PedalLines : public CSpanningEditScore {
protected:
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
        return OnlySymbol<CLongPedalChunkData>(on);
    }
    // Where the steps stand (measure index, position).
    static std::vector<std::pair<int, int32_t>> Places(const CLongPedalChunkData* pedal) {
        std::vector<std::pair<int, int32_t>> places;
        for (const CLongPedalStepChunk* step : pedal->GetSteps())
            places.emplace_back(step->GetMeasure() ? step->GetMeasure()->GetIndexInStaff() : -1,
                                step->GetPosition());
        return places;
    }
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
    CTestHitRectPool hitPool;
    std::vector<int32_t> rects;
    const int32_t lineX = 300;
    piece->BuildHitRects(hitPool, lineX, 800, rects);
    ASSERT_EQ(rects.size(), 1u);
    const CChunkHitRect* item = hitPool.GetRecord(rects[0]);
    EXPECT_EQ(item->GetX1(), lineX + pedal->GetSteps()[0]->GetX());
    EXPECT_EQ(item->GetY1(), pedal->GetBasePitch());
    EXPECT_EQ(item->GetY2(), pedal->GetBasePitch() + pedal->GetHeight());

    CTestPlacementPool pool;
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

// The 'meas' records of a saved file with the chunk ids each lists, and the ids of all its records.
struct SMeasureList {
    int32_t id = 0;
    size_t recordStart = 0;
    size_t countAt = 0; // where the chunk count stands in the file
    std::vector<int32_t> chunkIds;
};
struct SFileRecords {
    std::set<int32_t> ids;
    std::vector<SMeasureList> measures;
};

uint32_t BigEndianAt(const std::vector<uint8_t>& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes.at(at + size_t(i));
    return value;
}

SFileRecords ReadRecords(const std::vector<uint8_t>& bytes) {
    SFileRecords records;
    // The records follow the magic and the version.
    for (size_t at = 6; at + 10 <= bytes.size();) {
        const size_t length = BigEndianAt(bytes, at + 4, 2);
        if (length < 10 || at + length > bytes.size()) {
            ADD_FAILURE() << "a record at " << at << " runs past the file";
            break;
        }
        const int32_t id = int32_t(BigEndianAt(bytes, at + 6, 4));
        records.ids.insert(id);
        if (BigEndianAt(bytes, at, 4) == MakeTag("meas")) {
            // The chunk list follows the recognition rectangle, whose page index -1 stands alone.
            const size_t body = at + 10;
            const bool withRectangle = BigEndianAt(bytes, body + 38, 2) != 0xFFFF;
            SMeasureList list{id, at, body + (withRectangle ? 58 : 42), {}};
            const size_t count = BigEndianAt(bytes, list.countAt, 2);
            for (size_t i = 0; i < count; ++i)
                list.chunkIds.push_back(int32_t(BigEndianAt(bytes, list.countAt + 2 + 4 * i, 4)));
            records.measures.push_back(list);
        }
        at += length;
    }
    return records;
}

// The (measure, chunk) ids that a measure record lists but no record of the file carries.
std::vector<std::pair<int32_t, int32_t>> ListedButNotWritten(const std::vector<uint8_t>& bytes) {
    const SFileRecords records = ReadRecords(bytes);
    std::vector<std::pair<int32_t, int32_t>> missing;
    for (const SMeasureList& measure : records.measures)
        for (int32_t id : measure.chunkIds)
            if (!records.ids.contains(id))
                missing.emplace_back(measure.id, id);
    return missing;
}

std::vector<int32_t> ListedBy(const std::vector<uint8_t>& bytes, const CMeasure* measure) {
    for (const SMeasureList& list : ReadRecords(bytes).measures)
        if (list.id == measure->GetId())
            return list.chunkIds;
    ADD_FAILURE() << "no record of measure " << measure->GetId();
    return {};
}

// The file with the id put first into the chunk list of the measure's record, as files of earlier builds
// listed the visiting steps they never wrote.
std::vector<uint8_t> WithListedId(std::vector<uint8_t> bytes, const CMeasure* measure, int32_t id) {
    for (const SMeasureList& list : ReadRecords(bytes).measures) {
        if (list.id != measure->GetId())
            continue;
        auto putU16 = [&bytes](size_t at, size_t value) {
            bytes[at] = uint8_t(value >> 8);
            bytes[at + 1] = uint8_t(value);
        };
        putU16(list.recordStart + 4, BigEndianAt(bytes, list.recordStart + 4, 2) + 4);
        putU16(list.countAt, list.chunkIds.size() + 1);
        const std::vector<uint8_t> value{uint8_t(uint32_t(id) >> 24), uint8_t(id >> 16), uint8_t(id >> 8),
                                         uint8_t(id)};
        bytes.insert(bytes.begin() + std::ptrdiff_t(list.countAt + 2), value.begin(), value.end());
        return bytes;
    }
    ADD_FAILURE() << "no record of measure " << measure->GetId();
    return bytes;
}

class GrandStaffPedals : public ::testing::Test {
protected:
    void SetUp() override {
        document.AddPart(90000, 2, 2);
        grid = document.Grid();
        grid->GetStaff(0)->SetGroupFlags(CStaff::GroupDefault | CStaff::GroupBrace | CStaff::GroupBraceStart);
        grid->GetStaff(1)->SetGroupFlags(CStaff::GroupDefault | CStaff::GroupBrace | CStaff::GroupBraceEnd);
        history.SetOwner(&document);
    }
    // The line of the lower staff, bass measure 0 to bass measure 1, made in one undo group.
    CLongPedalChunkData* BassLine() {
        transaction.Begin(CLongPedalChunkData::kLabelInsertPedal);
        CLongPedalChunkData* pedal =
            CreateLongPedal(&transaction, 8, document.Measure(0, 1), 0x1000, document.Measure(1, 1), 0x2000);
        transaction.End();
        return pedal;
    }
    static CLongPedalChunkData* LineOf(const CStaff* staff) {
        return staff->GetLongChunkCount() == 1 ? dynamic_cast<CLongPedalChunkData*>(staff->GetLongChunk(0))
                                               : nullptr;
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
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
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

TEST_F(GrandStaffPedals, UpperRecordsListOnlyWrittenChunksAndUndoRedoAndReloadKeepTheBytes) {
    CLongPedalChunkData* pedal = BassLine();
    ASSERT_NE(pedal, nullptr);
    ASSERT_EQ(VisitorsIn(document.Measure(0, 0)).size(), 1u);
    ASSERT_EQ(VisitorsIn(document.Measure(1, 0)).size(), 1u);

    // The bass measures list their steps; the upper ones, which hold only visitors, list nothing.
    const std::vector<uint8_t> saved = SaveScoreBytes(*document.score);
    EXPECT_TRUE(ListedButNotWritten(saved).empty());
    EXPECT_EQ(ListedBy(saved, document.Measure(0, 1)), std::vector<int32_t>{pedal->GetSteps()[0]->GetId()});
    EXPECT_TRUE(ListedBy(saved, document.Measure(0, 0)).empty());
    EXPECT_TRUE(ListedBy(saved, document.Measure(1, 0)).empty());

    // Redo, and undo of the line's deletion, make the visitors again under new ids: the file stays the same.
    history.Undo();
    EXPECT_TRUE(VisitorsIn(document.Measure(0, 0)).empty());
    history.Redo();
    ASSERT_EQ(VisitorsIn(document.Measure(0, 0)).size(), 1u);
    EXPECT_EQ(SaveScoreBytes(*document.score), saved);
    ASSERT_NE(LineOf(grid->GetStaff(1)), nullptr);
    ASSERT_TRUE(LineOf(grid->GetStaff(1))->GetFirstPiece()->DeleteWithUndo(&transaction, 0));
    EXPECT_TRUE(VisitorsIn(document.Measure(0, 0)).empty());
    history.Undo();
    ASSERT_EQ(VisitorsIn(document.Measure(0, 0)).size(), 1u);
    EXPECT_EQ(SaveScoreBytes(*document.score), saved);

    // Loaded, the visitors are made again; saved, loaded and saved again the bytes stay the same.
    CGridTestDocument loaded;
    ASSERT_TRUE(LoadScoreBytes(saved, loaded));
    EXPECT_EQ(VisitorsIn(loaded.Measure(0, 0)).size(), 1u);
    const std::vector<uint8_t> again = SaveScoreBytes(*loaded.score);
    EXPECT_TRUE(ListedButNotWritten(again).empty());
    CGridTestDocument reloaded;
    ASSERT_TRUE(LoadScoreBytes(again, reloaded));
    EXPECT_EQ(SaveScoreBytes(*reloaded.score), again);
}

TEST_F(GrandStaffPedals, AListedChunkTheFileDoesNotHoldIsDroppedWithALogLineAndTheRestLoads) {
    ASSERT_NE(BassLine(), nullptr);
    COperationTransaction direct{&document, nullptr, &document.counter};
    ASSERT_NE(InsertSimpleMeasureChunk(&direct, document.Measure(0, 0), CBreathChunk::kTag, 0, 0x7000),
              nullptr);
    const std::vector<uint8_t> saved = SaveScoreBytes(*document.score);
    // As files of earlier builds did: the upper measure lists an id whose record the file does not hold,
    // ahead of its breath mark.
    const int32_t dangling = 777777;
    const std::vector<uint8_t> damaged = WithListedId(saved, document.Measure(0, 0), dangling);
    ASSERT_EQ(ListedButNotWritten(damaged),
              (std::vector<std::pair<int32_t, int32_t>>{{document.Measure(0, 0)->GetId(), dangling}}));

    const size_t logged = GetLogLineCount();
    CGridTestDocument loaded;
    ASSERT_TRUE(LoadScoreBytes(damaged, loaded));
    const std::vector<std::string> lines = GetLogLines(logged);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::to_string(dangling)), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(std::to_string(document.Measure(0, 0)->GetId())), std::string::npos) << lines[0];

    // The rest of the measure is there, the line and its visitors too, and the loaded score saves what the
    // undamaged file loads to.
    const CMeasure* upper = loaded.Measure(0, 0);
    EXPECT_NE(upper->FindFirstChunk(CBreathChunk::kTag), nullptr);
    EXPECT_EQ(VisitorsIn(upper).size(), 1u);
    ASSERT_NE(LineOf(loaded.Grid()->GetStaff(1)), nullptr);
    EXPECT_EQ(LineOf(loaded.Grid()->GetStaff(1))->GetSteps().size(), 2u);
    CGridTestDocument plain;
    ASSERT_TRUE(LoadScoreBytes(saved, plain));
    EXPECT_EQ(SaveScoreBytes(*loaded.score), SaveScoreBytes(*plain.score));
}

// Edits of the upper staff's measures leave the bass line's steps one visitor each, linked to its step and
// standing where the step stands, after the edit, its undo and its redo: as a reload of the file makes them.
struct SVisitedMeasureEdit {
    const char* name;
    void (*edit)(CGridTestDocument& document, COperationTransaction& transaction);
};

class GrandStaffPedalEdits : public GrandStaffPedals,
                             public ::testing::WithParamInterface<SVisitedMeasureEdit> {
protected:
    void ExpectVisitorsInPlace(const CLongPedalChunkData* pedal) const {
        for (const CLongPedalStepChunk* step : pedal->GetSteps()) {
            const CMeasure* upper = document.Measure(step->GetMeasure()->GetIndexInStaff(), 0);
            const std::vector<CLongPedalStepVisitingChunk*> visitors = VisitorsIn(upper);
            ASSERT_EQ(visitors.size(), 1u);
            EXPECT_EQ(visitors[0]->GetStep(), step);
            EXPECT_EQ(step->GetVisitors(), visitors);
            EXPECT_EQ(visitors[0]->GetPosition(), step->GetPosition());
        }
    }
};

TEST_P(GrandStaffPedalEdits, KeepEveryStepOneVisitorAtItsPlace) {
    CLongPedalChunkData* pedal = BassLine();
    ASSERT_NE(pedal, nullptr);
    // Something in the upper measure for the edits to clear or space around the visitor.
    transaction.Begin(1);
    ASSERT_NE(document.Measure(0, 0)->InsertRestAt(&transaction, 0.5, 256, 0), nullptr);
    transaction.End();

    transaction.Begin(1);
    GetParam().edit(document, transaction);
    transaction.End();
    ExpectVisitorsInPlace(pedal);
    ASSERT_EQ(history.Undo(), 1);
    ExpectVisitorsInPlace(pedal);
    ASSERT_EQ(history.Redo(), 1);
    ExpectVisitorsInPlace(pedal);

    CGridTestDocument loaded;
    ASSERT_TRUE(LoadScoreBytes(SaveScoreBytes(*document.score), loaded));
    ASSERT_NE(LineOf(loaded.Grid()->GetStaff(1)), nullptr);
    for (const CLongPedalStepChunk* step : LineOf(loaded.Grid()->GetStaff(1))->GetSteps()) {
        ASSERT_EQ(step->GetVisitors().size(), 1u);
        EXPECT_EQ(step->GetVisitors()[0]->GetPosition(), step->GetPosition());
    }
}

INSTANTIATE_TEST_SUITE_P(
    VisitedMeasures, GrandStaffPedalEdits,
    ::testing::Values(
        // Emptying the measure takes its visitor out with its content.
        SVisitedMeasureEdit{"RepeatLastMeasure",
                            [](CGridTestDocument& document, COperationTransaction& transaction) {
                                document.Measure(0, 0)->MakeRepeatLastMeasure(&transaction);
                            }},
        SVisitedMeasureEdit{"ClearContents",
                            [](CGridTestDocument& document, COperationTransaction& transaction) {
                                document.Measure(0, 0)->ClearContents(&transaction, false);
                            }},
        // Respacing maps the other symbols between the time slices of each staff on its own: a visitor
        // stays with its step.
        SVisitedMeasureEdit{"Respace",
                            [](CGridTestDocument& document, COperationTransaction& transaction) {
                                for (double fraction : {0.0, 0.25, 0.75})
                                    document.Measure(0, 0)->InsertRestAt(&transaction, fraction, 512, 0);
                                document.Measure(0, 1)->InsertRestAt(&transaction, 0.0, 128, 0);
                                document.Grid()->GetSystem(0)->Respace(&transaction);
                            }}),
    [](const ::testing::TestParamInfo<SVisitedMeasureEdit>& info) { return std::string(info.param.name); });

} // namespace
