// Horizontal spacing of a bar column.

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "score/layout/SystemSpacer.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

struct SystemSpacing : testing::Test {
    CGridTestDocument document;
    int32_t nextId = 1000;

    CSystem* Column(int staves) {
        document.AddPart(1, staves, 1);
        return document.Grid()->GetSystem(0);
    }
    // A time slice with one rest of the note value (or a grace slice) at the position and onset.
    CVerticalEventChunk* AddRest(CMeasure& measure, int32_t position, int32_t onset, int noteValue,
                                 bool grace = false) {
        auto event = std::make_unique<CVerticalEventChunk>(++nextId);
        event->SetMeasurePosition(position);
        event->SetGrace(grace);
        event->SetOnset(onset);
        auto rest = std::make_unique<CRestChunk>(++nextId, noteValue);
        rest->SetVoiceIndex(0);
        int32_t slot = 0;
        EXPECT_TRUE(event->TakeVoiceChunk(rest.get(), slot));
        rest.release();
        CVerticalEventChunk* added = event.get();
        measure.AddChunk(event.release());
        return added;
    }
};

TEST_F(SystemSpacing, StavesShareAColumnPerOnsetWithTheLargerWidths) {
    CSystem* system = Column(2);
    CSystemSpacer spacer(system, nullptr, true, 0, 5);
    spacer.AddColumn(960, 100, 50, 0, 0x3000);
    spacer.AddColumn(0, 10, 10, 1, 0x100);
    spacer.AddColumn(960, 300, 20, 1, 0x2800);
    spacer.AddColumn(960, 1, 1, 1, 0x1111); // the staff's old position is kept
    const auto& columns = spacer.GetColumns();
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].time, 0);
    EXPECT_EQ(columns[1].time, 960);
    EXPECT_EQ(columns[1].leftWidth, 300);
    EXPECT_EQ(columns[1].rightWidth, 50);
    EXPECT_EQ(columns[1].oldX, (std::vector<int32_t>{0x3000, 0x2800}));
    EXPECT_EQ(columns[0].oldX[0], CSystemSpacer::TimeColumn::kNoOldX);
}

TEST_F(SystemSpacing, MapPositionInterpolatesBetweenTheOldColumns) {
    CSystem* system = Column(1);
    CMeasure& measure = *system->GetMeasure(0);
    AddRest(measure, 0x1000, 0, 4);
    AddRest(measure, 0x5000, 1920, 4);
    system->ComputeEventTimes(false);
    system->ComputeActualLength();
    CSystemSpacer spacer(system, nullptr, true, 0, 0);
    spacer.CollectColumns();
    ASSERT_EQ(spacer.GetColumns().size(), 2u);
    ASSERT_TRUE(spacer.Distribute());
    const int32_t x0 = spacer.GetColumns()[0].x;
    const int32_t x1 = spacer.GetColumns()[1].x;
    EXPECT_LT(x0, x1);
    EXPECT_EQ(spacer.MapPosition(0, 0x1000), x0);
    EXPECT_EQ(spacer.MapPosition(0, 0x3000), x0 + (x1 - x0) / 2);
    EXPECT_EQ(spacer.MapPosition(0, 0x0800), x0 / 2);
    // An old position equal on both sides answers the previous column's new place.
    CSystemSpacer empty(system, nullptr, true, 0, 0);
    empty.AddColumn(0, 0, 0, 0, 0);
    EXPECT_EQ(empty.MapPosition(0, 0), 0);
}

TEST_F(SystemSpacing, AWholeMeasureRestStandsInTheMiddleAndGraceSlicesJustBefore) {
    CSystem* system = Column(2);
    CMeasure& alone = *system->GetMeasure(0);
    CVerticalEventChunk* whole = AddRest(alone, 0x0100, 0, CDurationChunk::kWhole);
    CMeasure& other = *system->GetMeasure(1);
    CVerticalEventChunk* grace = AddRest(other, 0x0100, 0, 4, true);
    CVerticalEventChunk* main = AddRest(other, 0x0200, 0, 4);
    CVerticalEventChunk* last = AddRest(other, 0x6000, 43008, 4);
    system->ComputeEventTimes(false);
    system->ComputeActualLength();
    // The grace slice holds a rest here, which the event times count; its main slice starts the measure.
    main->SetOnset(0);
    last->SetOnset(43008);
    ASSERT_GT(system->GetActualLength(), 0);
    CSystemSpacer spacer(system, nullptr, true, 0, 1);
    ASSERT_TRUE(spacer.Run());
    EXPECT_EQ(whole->GetPosition(), 0x4000);
    // The grace slice is asked to stand one unit before its main slice; the events' own position checks keep
    // their minimum gap, so both may end further apart, but the grace slice stays in front.
    EXPECT_GE(main->GetPosition(), spacer.GetColumns()[0].x);
    EXPECT_LT(grace->GetPosition(), main->GetPosition());
    EXPECT_GT(grace->GetPosition(), 0x0100);
}

TEST_F(SystemSpacing, ATightColumnIsWidenedByAQuarterAnOverfullOneByItsNeed) {
    // Narrower stored widths make the unit, and so the room the symbols need, larger.
    bool sawTight = false;
    bool sawOverfull = false;
    for (int32_t width = 40000; width >= 1500 && !(sawTight && sawOverfull); width -= 250) {
        CGridTestDocument document;
        document.AddPart(1, 1, 1);
        CSystem* system = document.Grid()->GetSystem(0);
        system->SetWidthValue(width);
        CMeasure& measure = *system->GetMeasure(0);
        int32_t id = 100;
        for (int i = 0; i < 4; ++i) {
            auto event = std::make_unique<CVerticalEventChunk>(++id);
            event->SetMeasurePosition(0x1000 * (i + 1));
            event->SetOnset(960 * i);
            auto rest = std::make_unique<CRestChunk>(++id, 4);
            rest->SetVoiceIndex(0);
            int32_t slot = 0;
            if (event->TakeVoiceChunk(rest.get(), slot))
                rest.release();
            measure.AddChunk(event.release());
        }
        system->ComputeEventTimes(false);
        system->ComputeActualLength();
        CSystemSpacer probe(system, nullptr, false, 0, 0);
        probe.CollectColumns();
        int64_t need = 0;
        for (const auto& column : probe.GetColumns())
            need += int64_t(column.leftWidth) + column.rightWidth;
        const bool tight = need > 0x8000 - 8192 && need <= 0x8000;
        const bool overfull = need > 0x8000;
        if ((tight && sawTight) || (overfull && sawOverfull) || (!tight && !overfull))
            continue;
        CSystemSpacer spacer(system, nullptr, true, 0, 0);
        spacer.Run();
        const double factor = tight ? 1.0 : double(need) / 32768.0;
        EXPECT_EQ(system->GetStoredWidth(), int32_t(std::ceil(factor * 1.25 * width)))
            << width << " " << need;
        // Without widening the column is left as it is.
        sawTight = sawTight || tight;
        sawOverfull = sawOverfull || overfull;
    }
    EXPECT_TRUE(sawTight);
    EXPECT_TRUE(sawOverfull);
}

TEST_F(SystemSpacing, XToPositionScalesTheContentToFractions) {
    CSystem* system = Column(1);
    system->SetWidthValue(10000);
    system->SetLeadingWidth(1000);
    system->SetTrailingWidth(1000);
    const CMeasure& measure = *system->GetMeasure(0);
    ASSERT_EQ(measure.GetContentWidth(), 8000);
    const struct {
        int32_t x;
        int32_t position;
    } cases[] = {
        {1000, 0},
        {9000, 0x8000},
        {5000, 0x4000},
        {0, -0x1000},
        {10000, 0x9000},
        // One unit is 4.096 fractions, truncated towards zero on both sides of the content's start.
        {1001, 4},
        {999, -4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(measure.XToPosition(c.x), c.position) << c.x;
    // A column whose edges leave no content has no scale.
    system->SetLeadingWidth(5000);
    system->SetTrailingWidth(5000);
    EXPECT_EQ(measure.XToPosition(5000), 0);
}

// Respacing inside an edit's group: the moves and the resize undo and redo with the edit.
struct Respacing : SystemSpacing {
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};

    Respacing() { history.SetOwner(&document); }
};

std::vector<int32_t> Positions(const CMeasure& measure) {
    std::vector<int32_t> positions;
    for (int i = 0; i < measure.GetChunkCount(); ++i)
        positions.push_back(measure.GetChunk(i)->GetPosition());
    return positions;
}

TEST(Respace, MovesAndTheResizeUndoWithTheEdit) {
    for (const int32_t width : {CSystem::kDefaultWidth, 2000}) {
        SCOPED_TRACE(width);
        CGridTestDocument document;
        document.AddPart(1, 2, 1);
        CSystem* system = document.Grid()->GetSystem(0);
        COperationHistory own;
        own.SetOwner(&document);
        COperationTransaction edit{&document, &own, &document.counter};
        system->SetWidthValue(width);
        CMeasure& upper = *system->GetMeasure(0);
        CMeasure& lower = *system->GetMeasure(1);
        // Quarter rests bunched at the start of the upper staff, placed without a history.
        int32_t id = 500;
        for (int i = 0; i < 4; ++i) {
            auto event = std::make_unique<CVerticalEventChunk>(++id);
            event->SetMeasurePosition(0x0100 * (i + 1));
            auto rest = std::make_unique<CRestChunk>(++id, 4);
            rest->SetVoiceIndex(0);
            int32_t slot = 0;
            ASSERT_TRUE(event->TakeVoiceChunk(rest.get(), slot));
            rest.release();
            upper.AddChunk(event.release());
        }
        system->ComputeEventTimes(false);
        const std::vector<int32_t> upperBefore = Positions(upper);
        const int lowerCount = lower.GetChunkCount();

        // The edit: two half rests in the lower staff, then the column is respaced in the same group.
        edit.Begin(1);
        ASSERT_NE(lower.InsertRestAt(&edit, 0.0, 256, 0), nullptr);
        ASSERT_NE(lower.InsertRestAt(&edit, 0.5, 256, 0), nullptr);
        EXPECT_TRUE(system->Respace(&edit));
        edit.End();
        const std::vector<int32_t> upperAfter = Positions(upper);
        const std::vector<int32_t> lowerAfter = Positions(lower);
        const int32_t widthAfter = system->GetStoredWidth();
        // Time slices stand in time order, and the half rests share the columns of the first and third
        // quarters.
        ASSERT_EQ(upperAfter.size(), 4u);
        EXPECT_NE(upperAfter, upperBefore);
        for (size_t i = 1; i < upperAfter.size(); ++i)
            EXPECT_LT(upperAfter[i - 1], upperAfter[i]);
        ASSERT_EQ(lower.GetChunkCount(), lowerCount + 2);
        EXPECT_EQ(lowerAfter[size_t(lowerCount)], upperAfter[0]);
        EXPECT_EQ(lowerAfter[size_t(lowerCount) + 1], upperAfter[2]);
        if (width == 2000)
            EXPECT_GT(widthAfter, width);
        else
            EXPECT_EQ(widthAfter, width);

        ASSERT_EQ(own.Undo(), 1);
        EXPECT_EQ(Positions(upper), upperBefore);
        EXPECT_EQ(lower.GetChunkCount(), lowerCount);
        EXPECT_EQ(system->GetStoredWidth(), width);
        ASSERT_EQ(own.Redo(), 1);
        EXPECT_EQ(Positions(upper), upperAfter);
        EXPECT_EQ(Positions(lower), lowerAfter);
        EXPECT_EQ(system->GetStoredWidth(), widthAfter);
    }
}

TEST_F(Respacing, AColumnWithoutDurationIsLeftAlone) {
    CSystem* system = Column(1);
    transaction.Begin(1);
    EXPECT_FALSE(system->Respace(&transaction));
    transaction.End();
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(system->GetStoredWidth(), CSystem::kDefaultWidth);
}

} // namespace
