// What positioned symbols link to across a part's grid: the dynamics mark in force at every vertical event
// and at the start and end of every measure, the visiting copies of pedal marks in the other staves of a
// barline group, and both after a save and a load of the whole score file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "score/model/BreathChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/ExpressionChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/VisitingPedalChunk.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

CVerticalEventChunk* AddEvent(CMeasure* measure, int32_t id, int32_t position) {
    auto event = std::make_unique<CVerticalEventChunk>(id);
    event->SetMeasurePosition(position);
    if (!event->AttachToMeasure(measure))
        return nullptr;
    return event.release();
}

// One part; the staves of the first two rows form one barline group.
class PositionedSymbolLinks : public ::testing::Test {
protected:
    void SetUp() override {
        // A part id above the ids the grid takes from the counter.
        document.AddPart(9000, 3, 4);
        history.SetOwner(&document);
    }
    CMeasure* At(int column, int row) const { return document.Measure(column, row); }
    CStaff* Staff(int row) const { return document.Grid()->GetStaff(row); }
    void GroupFirstTwoStaves() {
        Staff(0)->SetGroupFlags(CStaff::GroupDefault | CStaff::GroupBrace | CStaff::GroupBraceStart);
        Staff(1)->SetGroupFlags(CStaff::GroupDefault | CStaff::GroupBrace | CStaff::GroupBraceEnd);
    }

    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    COperationTransaction direct{&document, nullptr, &document.counter};
};

} // namespace

TEST_F(PositionedSymbolLinks, EventsAndMeasuresTakeTheMarkInForceAcrossSystems) {
    CVerticalEventChunk* before = AddEvent(At(0, 0), 900, 0x1000);
    CVerticalEventChunk* afterPiano = AddEvent(At(0, 0), 901, 0x3000);
    CVerticalEventChunk* carried = AddEvent(At(1, 0), 902, 0x1000);
    CVerticalEventChunk* beforeForte = AddEvent(At(2, 0), 903, 0x0400);
    CVerticalEventChunk* afterForte = AddEvent(At(2, 0), 904, 0x1000);
    CVerticalEventChunk* last = AddEvent(At(3, 0), 905, 0x1000);
    CVerticalEventChunk* otherStaff = AddEvent(At(1, 1), 906, 0x1000);
    CDynaSymbolChunk* piano = InsertDynaSymbol(&direct, At(0, 0), 5, 0x2000);
    CDynaSymbolChunk* forte = InsertDynaSymbol(&direct, At(2, 0), 8, 0x0800);
    ASSERT_NE(piano, nullptr);
    ASSERT_NE(forte, nullptr);

    EXPECT_EQ(before->GetDynamics(), nullptr);
    EXPECT_EQ(afterPiano->GetDynamics(), piano);
    EXPECT_EQ(carried->GetDynamics(), piano);
    EXPECT_EQ(beforeForte->GetDynamics(), piano);
    EXPECT_EQ(afterForte->GetDynamics(), forte);
    EXPECT_EQ(last->GetDynamics(), forte);
    EXPECT_EQ(otherStaff->GetDynamics(), nullptr);

    // A measure without a mark passes the carried one on.
    const CDynaSymbolChunk* expected[4][2] = {
        {nullptr, piano}, {piano, piano}, {piano, forte}, {forte, forte}};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(At(column, 0)->GetStartDynamics(), expected[column][0]) << column;
        EXPECT_EQ(At(column, 0)->GetEndDynamics(), expected[column][1]) << column;
    }
    EXPECT_EQ(piano->GetStartMeasures(), (std::vector<CMeasure*>{At(1, 0), At(2, 0)}));
    EXPECT_EQ(piano->GetEndMeasures(), (std::vector<CMeasure*>{At(0, 0), At(1, 0)}));
    EXPECT_EQ(piano->GetEvents().size(), 3u);
    EXPECT_EQ(forte->GetEvents(), (std::vector<CVerticalEventChunk*>{afterForte, last}));

    // Moving a mark moves what it governs: inside its measure, and into another measure.
    piano->SetPositionWithUndo(&direct, 0x0800);
    EXPECT_EQ(before->GetDynamics(), piano);
    forte->ChangeMeasureWithUndo(&direct, At(1, 0));
    EXPECT_EQ(carried->GetDynamics(), forte);
    EXPECT_EQ(beforeForte->GetDynamics(), forte);
    EXPECT_EQ(At(2, 0)->GetStartDynamics(), forte);
    EXPECT_EQ(piano->GetStartMeasures(), (std::vector<CMeasure*>{At(1, 0)}));
}

TEST_F(PositionedSymbolLinks, DestroyingAMarkLeavesNoLinkToIt) {
    CVerticalEventChunk* inOwn = AddEvent(At(0, 0), 900, 0x3000);
    CVerticalEventChunk* inNext = AddEvent(At(1, 0), 901, 0x1000);
    CVerticalEventChunk* inThird = AddEvent(At(2, 0), 902, 0x1000);
    CDynaSymbolChunk* mark = InsertDynaSymbol(&direct, At(0, 0), 9, 0x1000);
    ASSERT_NE(mark, nullptr);
    ASSERT_EQ(inThird->GetDynamics(), mark);

    // An event that dies leaves the mark's list.
    ASSERT_TRUE(inThird->DetachFromMeasure(At(2, 0), true, nullptr));
    EXPECT_EQ(mark->GetEvents(), (std::vector<CVerticalEventChunk*>{inOwn, inNext}));

    // The mark dies without a relink: every measure and event that named it lets go.
    ASSERT_TRUE(mark->DetachFromMeasure(At(0, 0), true, nullptr));
    EXPECT_EQ(inOwn->GetDynamics(), nullptr);
    EXPECT_EQ(inNext->GetDynamics(), nullptr);
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(At(column, 0)->GetStartDynamics(), nullptr) << column;
        EXPECT_EQ(At(column, 0)->GetEndDynamics(), nullptr) << column;
    }
    // Relinking and destroying the events touch the old links first: a link left behind would be a use of
    // freed memory.
    Staff(0)->RelinkDynamics();
    EXPECT_TRUE(inNext->DetachFromMeasure(At(1, 0), true, nullptr));

    // A measure that dies leaves the lists of the marks it named.
    CDynaSymbolChunk* other = InsertDynaSymbol(&direct, At(0, 0), 4, 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->GetStartMeasures().size(), 3u);
    At(2, 0)->DetachAllChunks(nullptr, false);
    document.Grid()->GetSystem(3)->GetMeasure(0)->RemoveFromGrid(nullptr);
    EXPECT_EQ(other->GetStartMeasures(), (std::vector<CMeasure*>{At(1, 0), At(2, 0)}));
}

TEST_F(PositionedSymbolLinks, DeletingAMarkHandsItsMeasuresToTheMarkBeforeAndUndoGivesThemBack) {
    CDynaSymbolChunk* piano = InsertDynaSymbol(&direct, At(0, 0), 5, 0x1000);
    CDynaSymbolChunk* forte = InsertDynaSymbol(&direct, At(2, 0), 8, 0x1000);
    CVerticalEventChunk* event = AddEvent(At(2, 0), 900, 0x2000);
    Staff(0)->RelinkDynamics();
    ASSERT_EQ(event->GetDynamics(), forte);
    const int32_t forteId = forte->GetId();

    transaction.Begin(44040);
    EXPECT_TRUE(forte->DeleteWithUndo(&transaction, 0));
    transaction.End();
    EXPECT_EQ(event->GetDynamics(), piano);
    EXPECT_EQ(At(3, 0)->GetStartDynamics(), piano);
    EXPECT_EQ(At(2, 0)->GetEndDynamics(), piano);

    ASSERT_EQ(history.Undo(), 1);
    auto* restored = dynamic_cast<CDynaSymbolChunk*>(At(2, 0)->FindChunkById(forteId));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(event->GetDynamics(), restored);
    EXPECT_EQ(At(3, 0)->GetStartDynamics(), restored);
    EXPECT_EQ(restored->GetVolume(), 95);

    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(event->GetDynamics(), piano);
}

TEST_F(PositionedSymbolLinks, TheGoverningMarkScalesTheVelocityThatSoundsAndUndoKeepsTheStoredOne) {
    CVerticalEventChunk* event = AddEvent(At(1, 0), 900, 0x2000);
    auto chord = std::make_unique<CStemChunk>(901, 4, 0);
    CNoteChunk* head = chord->CreateNote(902);
    int32_t voice = 0;
    ASSERT_TRUE(event->TakeVoiceChunk(chord.release(), voice));
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(head->GetEffectiveVelocity(), 85);

    CDynaSymbolChunk* mark = InsertDynaSymbol(&direct, At(0, 0), 8, 0x1000);
    ASSERT_NE(mark, nullptr);
    mark->SetVolume(50);
    EXPECT_EQ(head->GetVelocity(), 85);
    EXPECT_EQ(head->GetEffectiveVelocity(), 42);

    // Setting the velocity that sounds stores it unscaled; undo gives the stored velocity back, not the one
    // that sounded.
    transaction.Begin(44000);
    head->SetEffectiveVelocityWithUndo(&transaction, 60);
    transaction.End();
    EXPECT_EQ(head->GetVelocity(), 120);
    EXPECT_EQ(head->GetEffectiveVelocity(), 60);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(head->GetVelocity(), 85);

    // A mark of volume 0 silences its notes; a velocity set under it is not divided and is stored as high as
    // the record allows.
    mark->SetVolume(0);
    EXPECT_EQ(head->GetEffectiveVelocity(), 0);
    head->SetEffectiveVelocityWithUndo(&direct, 70);
    EXPECT_EQ(head->GetVelocity(), CNoteBaseChunk::kMaxStoredVelocity);
}

TEST_F(PositionedSymbolLinks, PedalVisitsTheOtherStavesOfItsBarlineGroup) {
    GroupFirstTwoStaves();
    // In the lower staff of the group: the upper one gets the visitor, the ungrouped third staff none.
    CPedalChunk* pedal = InsertPedal(&direct, At(1, 1), CPedalChunk::kKindDown, 0x2000);
    ASSERT_NE(pedal, nullptr);
    ASSERT_EQ(pedal->GetVisitors().size(), 1u);
    CVisitingPedalChunk* visitor = pedal->GetVisitors()[0];
    EXPECT_EQ(visitor->GetMeasure(), At(1, 0));
    EXPECT_EQ(visitor->GetPedal(), pedal);
    EXPECT_EQ(visitor->GetPosition(), 0x2000);
    EXPECT_EQ(visitor->GetKind(), CPedalChunk::kKindDown);
    EXPECT_EQ(visitor->GetEventCount(), 8);
    EXPECT_EQ(At(1, 2)->GetChunkCount(), 0);

    // Moving the pedal moves the visitor, and undo moves both back.
    transaction.Begin(44000);
    pedal->SetPositionWithUndo(&transaction, 0x3000);
    transaction.End();
    EXPECT_EQ(visitor->GetPosition(), 0x3000);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(visitor->GetPosition(), 0x2000);

    // Into another system: the visitor there replaces the old one.
    pedal->ChangeMeasureWithUndo(&direct, At(2, 1));
    EXPECT_EQ(At(1, 0)->GetChunkCount(), 0);
    ASSERT_EQ(pedal->GetVisitors().size(), 1u);
    EXPECT_EQ(pedal->GetVisitors()[0]->GetMeasure(), At(2, 0));

    // Ungrouped, the next update removes it.
    Staff(0)->SetGroupFlags(CStaff::GroupDefault);
    Staff(1)->SetGroupFlags(CStaff::GroupDefault);
    Staff(1)->UpdatePedals();
    EXPECT_TRUE(pedal->GetVisitors().empty());
    EXPECT_EQ(At(2, 0)->GetChunkCount(), 0);

    // Grouped again; deleting the pedal takes its visitor along, and undo brings both back.
    GroupFirstTwoStaves();
    Staff(1)->Update();
    ASSERT_EQ(At(2, 0)->GetChunkCount(), 1);
    const int32_t pedalId = pedal->GetId();
    transaction.Begin(44040);
    EXPECT_TRUE(pedal->DeleteWithUndo(&transaction, 0));
    transaction.End();
    EXPECT_EQ(At(2, 0)->GetChunkCount(), 0);
    ASSERT_EQ(history.Undo(), 1);
    auto* back = dynamic_cast<CPedalChunk*>(At(2, 1)->FindChunkById(pedalId));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetVisitors().size(), 1u);
    EXPECT_EQ(At(2, 0)->GetChunkCount(), 1);
    // A visitor is not the user's to delete.
    EXPECT_FALSE(back->GetVisitors()[0]->DeleteWithUndo(&direct, 0));
}

TEST_F(PositionedSymbolLinks, PedalMovesToTheTimeItIsGivenAndItsVisitorFollows) {
    GroupFirstTwoStaves();
    CMeasure* measure = At(0, 0);
    int32_t voice = 0;
    ASSERT_TRUE(AddEvent(measure, 900, 0)->TakeVoiceChunk(new CRestChunk(901, 4, 0), voice));
    voice = 0;
    ASSERT_TRUE(AddEvent(measure, 902, 0x4000)->TakeVoiceChunk(new CRestChunk(903, 4, 0), voice));
    measure->ComputeEventTimes(false);
    CPedalChunk* pedal = InsertPedal(&direct, measure, CPedalChunk::kKindUp, 0x1000);
    ASSERT_NE(pedal, nullptr);
    ASSERT_EQ(pedal->GetVisitors().size(), 1u);
    CVisitingPedalChunk* visitor = pedal->GetVisitors()[0];

    // The second quarter starts at the second event; asked through the visitor, the pedal moves.
    transaction.Begin(44000);
    visitor->MoveToTime(&transaction, nullptr, 0, 43008);
    transaction.End();
    EXPECT_EQ(pedal->GetPosition(), 0x4000);
    EXPECT_EQ(visitor->GetPosition(), 0x4000);
    EXPECT_EQ(pedal->GetTimePosition(), 43008);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(pedal->GetPosition(), 0x1000);
    EXPECT_EQ(visitor->GetPosition(), 0x1000);
}

TEST_F(PositionedSymbolLinks, VolumeOfAKindChangesOnEveryMarkOfThatKindInTheStaff) {
    CDynaSymbolChunk* pianoFirst = InsertDynaSymbol(&direct, At(0, 0), 5, 0x1000);
    CDynaSymbolChunk* forte = InsertDynaSymbol(&direct, At(1, 0), 8, 0x1000);
    CDynaSymbolChunk* pianoLater = InsertDynaSymbol(&direct, At(3, 0), 5, 0x1000);
    CDynaSymbolChunk* otherStaff = InsertDynaSymbol(&direct, At(0, 1), 5, 0x1000);
    ASSERT_TRUE(pianoFirst && forte && pianoLater && otherStaff);
    Staff(0)->SetDynamicsVolume(&transaction, 50, 5);
    EXPECT_EQ(pianoFirst->GetVolume(), 50);
    EXPECT_EQ(pianoLater->GetVolume(), 50);
    EXPECT_EQ(forte->GetVolume(), 95);
    EXPECT_EQ(otherStaff->GetVolume(), 65);
    // One undo step per mark.
    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(pianoFirst->GetVolume(), 65);
    EXPECT_EQ(pianoLater->GetVolume(), 65);
}

TEST_F(PositionedSymbolLinks, SaveAndLoadKeepEverySymbolAndRebuildTheLinks) {
    GroupFirstTwoStaves();
    CMeasure* first = At(0, 0);
    CBreathChunk* breath =
        static_cast<CBreathChunk*>(InsertSimpleMeasureChunk(&direct, first, CBreathChunk::kTag, 0, 0x7000));
    CDynaSymbolChunk* mark = InsertDynaSymbol(&direct, first, 6, 0x0400);
    CExpressionChunk* expression = InsertExpression(&direct, first, 0x5000);
    CRehearsalChunk* rehearsal =
        static_cast<CRehearsalChunk*>(InsertSimpleMeasureChunk(&direct, first, CRehearsalChunk::kTag, 3, 0));
    CPedalChunk* pedal = InsertPedal(&direct, first, CPedalChunk::kKindDown, 0x6000);
    ASSERT_TRUE(breath && mark && expression && rehearsal && pedal);
    breath->SetPitch(0x8800D00);
    mark->SetVolume(66);
    mark->SetUncommonName("poco f");
    mark->SetHidden(true);
    expression->SetUncommonName("con moto");
    rehearsal->SetHidden(true);
    // An event with a voice (an empty one would leave on loading).
    int32_t voice = 0;
    ASSERT_TRUE(AddEvent(At(2, 0), 900, 0x1000)->TakeVoiceChunk(new CRestChunk(901, 4, 0), voice));
    ASSERT_EQ(At(0, 1)->GetChunkCount(), 1); // the pedal's visitor
    // The widths as the layout's update leaves them.
    for (int i = 0; i < first->GetChunkCount(); ++i)
        first->GetChunk(i)->Update();

    CZudWriter writer;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, writer, false));
    const std::vector<uint8_t> bytes = WrittenBytes(writer);
    const std::string visitorTag = "pdv~";
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), visitorTag.begin(), visitorTag.end()), bytes.end());

    auto describe = [](const CMeasure& measure) {
        std::ostringstream out;
        for (int i = 0; i < measure.GetChunkCount(); ++i) {
            const CMeasureChunk* chunk = measure.GetChunk(i);
            const uint32_t tag = chunk->GetTag();
            out << char(tag >> 24) << char(tag >> 16) << char(tag >> 8) << char(tag) << '@'
                << chunk->GetPosition() << " pitch " << chunk->GetPitch() << " hidden " << chunk->IsHidden()
                << " text '" << chunk->GetUncommonName() << "'";
            if (auto* simple = dynamic_cast<const CSimpleMeasureChunk*>(chunk))
                out << " kind " << simple->GetKind() << " width " << simple->GetWidth();
            if (auto* dynamics = dynamic_cast<const CDynaSymbolChunk*>(chunk))
                out << " volume " << dynamics->GetVolume();
            out << '\n';
        }
        return out.str();
    };

    CGridTestDocument target;
    CZudReader reader(writer, &target);
    ASSERT_TRUE(CScoreFile::LoadZud(*target.score, &target, reader).ok);
    CMeasure* loaded = target.Measure(0, 0);
    EXPECT_EQ(describe(*loaded), describe(*first));
    EXPECT_EQ(describe(*target.Measure(0, 1)), describe(*At(0, 1)));

    // The links come back: the mark governs the event two systems on, the pedal visits the staff below.
    auto* loadedMark = dynamic_cast<CDynaSymbolChunk*>(loaded->FindFirstChunk(CDynaSymbolChunk::kTag));
    ASSERT_NE(loadedMark, nullptr);
    auto* loadedPedal = dynamic_cast<CPedalChunk*>(loaded->FindFirstChunk(CPedalChunk::kTag));
    ASSERT_NE(loadedPedal, nullptr);
    ASSERT_EQ(loadedPedal->GetVisitors().size(), 1u);
    EXPECT_EQ(loadedPedal->GetVisitors()[0]->GetMeasure(), target.Measure(0, 1));
    auto* event = dynamic_cast<CVerticalEventChunk*>(target.Measure(2, 0)->FindFirstChunk(MakeTag("vert")));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetDynamics(), loadedMark);
    EXPECT_EQ(target.Measure(3, 0)->GetStartDynamics(), loadedMark);

    // Cut short anywhere, the file loads or fails cleanly, and a loaded score tears down cleanly.
    for (size_t length = 0; length < bytes.size(); ++length) {
        CGridTestDocument damaged;
        CZudWriter stream;
        for (size_t i = 0; i < length; ++i)
            stream.WriteU8(bytes[i]);
        CZudReader cut(stream, &damaged);
        CScoreFile::LoadZud(*damaged.score, &damaged, cut);
    }
}
