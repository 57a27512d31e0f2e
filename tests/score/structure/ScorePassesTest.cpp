// The score-wide passes over every part: chord diagrams aligned to the lowest one, the first marked
// measure's format extended backwards and marked measures cleared, each undone and redone as one group.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/GuitarChordChunk.h"
#include "score/model/MeasureSimplePosChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// A score with a history; the state a test compares is the grid dump plus whatever the test adds.
struct SPassScore {
    SPassScore() { history.SetOwner(&document); }

    // State 1, the edit in one group, state 2; undo gives state 1, redo state 2 again.
    void ExpectUndoable(const std::function<std::string()>& state, const std::function<void()>& edit) {
        const std::string before = state();
        transaction.Begin(1);
        edit();
        transaction.End();
        const std::string after = state();
        EXPECT_NE(after, before);
        history.Undo();
        EXPECT_EQ(state(), before);
        history.Redo();
        EXPECT_EQ(state(), after);
    }
    std::string Grids() const {
        std::string dump;
        for (int p = 0; p < document.score->GetPartCount(); ++p)
            dump += DumpGrid(*document.Grid(p));
        return dump;
    }

    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

CMeasureSimplePosChunk* AddPitched(CMeasure& measure, uint32_t tag, int32_t id, int32_t pitch) {
    auto chunk = std::make_unique<CMeasureSimplePosChunk>(tag, id, pitch);
    CMeasureSimplePosChunk* added = chunk.get();
    measure.AddChunk(chunk.release());
    return added;
}

} // namespace

TEST(ScorePasses, ChordDiagramsOfThreeMeasuresTakeTheLowestHeight) {
    SPassScore s;
    s.document.AddPart(1, 2, 3);
    const uint32_t tag = CGuitarChordChunk::kTag;
    // Three heights over three columns and both staves; a breath mark at the lowest height of all keeps its
    // own.
    std::vector<CMeasureSimplePosChunk*> diagrams = {
        AddPitched(*s.document.Measure(0, 0), tag, 901, 0x8800C00),
        AddPitched(*s.document.Measure(1, 0), tag, 902, 0x8800400),
        AddPitched(*s.document.Measure(2, 1), tag, 903, 0x8800800),
        AddPitched(*s.document.Measure(2, 1), tag, 904, 0x8800C00)};
    CMeasureSimplePosChunk* breath = AddPitched(*s.document.Measure(1, 1), MakeTag("brth"), 905, 0x8800000);
    const auto pitches = [&] {
        std::string text = s.Grids();
        for (const CMeasureSimplePosChunk* chunk : diagrams)
            text += ' ' + std::to_string(chunk->GetPitch());
        return text + ' ' + std::to_string(breath->GetPitch());
    };

    s.ExpectUndoable(pitches,
                     [&] { EXPECT_TRUE(s.document.score->AlignLowestPitch(&s.transaction, tag, false)); });
    for (const CMeasureSimplePosChunk* chunk : diagrams)
        EXPECT_EQ(chunk->GetPitch(), 0x8800400) << chunk->GetId();
    EXPECT_EQ(breath->GetPitch(), 0x8800000);

    // Selected only: the one selected diagram is the lowest of the selection and keeps its height.
    diagrams[0]->Select();
    s.transaction.Begin(1);
    EXPECT_TRUE(s.document.score->AlignLowestPitch(&s.transaction, tag, true));
    s.transaction.End();
    EXPECT_EQ(diagrams[0]->GetPitch(), 0x8800400);

    // No chunk of the tag: false, and nothing changes.
    const std::string before = pitches();
    s.transaction.Begin(1);
    EXPECT_FALSE(s.document.score->AlignLowestPitch(&s.transaction, MakeTag("pedl"), false));
    s.transaction.End();
    EXPECT_EQ(pitches(), before);
}

TEST(ScorePasses, MeasuresBeforeTheFirstMarkedOneTakeItsFormat) {
    SPassScore s;
    s.document.AddPart(1, 2, 4);
    s.document.AddPart(2, 1, 2);
    // Staff 0: columns 2 and 3 marked, column 2 the model. Staff 1 and the second part have no marked
    // measure.
    const int32_t model[] = {1700, 1300, 500, 0x8000100, 4, 0x8004};
    CMeasure& first = *s.document.Measure(2, 0);
    for (int i = 0; i <= CMeasure::ParamLineBase; ++i)
        first.SetParamDirect(i, model[i]);
    first.SelectMeasure();
    s.document.Measure(3, 0)->SelectMeasure();
    s.document.Measure(3, 0)->SetParamDirect(CMeasure::ParamDistanceAbove, 999);
    const auto params = [&](const CMeasure& m) {
        std::vector<int32_t> values;
        for (int i = 0; i < CMeasure::ParamCount; ++i)
            values.push_back(m.GetParam(i));
        return values;
    };
    const std::vector<int32_t> untouched = params(*s.document.Measure(0, 1));
    const std::vector<int32_t> ownMask = params(*s.document.Measure(0, 0));
    s.document.Measure(1, 0)->SetVisibleDirect(false);

    s.ExpectUndoable([&] { return s.Grids(); },
                     [&] { s.document.score->ExtendFirstMarkedFormat(&s.transaction); });
    for (int column = 0; column < 2; ++column) {
        const CMeasure& m = *s.document.Measure(column, 0);
        for (int i = 0; i <= CMeasure::ParamLineBase; ++i)
            EXPECT_EQ(m.GetParam(i), model[i]) << column << ' ' << i;
        // The hidden-line mask and the visibility are the measure's own.
        EXPECT_EQ(m.GetParam(CMeasure::ParamHiddenLines), ownMask[CMeasure::ParamHiddenLines]);
    }
    EXPECT_FALSE(s.document.Measure(1, 0)->IsVisible());
    EXPECT_EQ(s.document.Measure(3, 0)->GetParam(CMeasure::ParamDistanceAbove), 999);
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(params(*s.document.Measure(column, 1)), untouched) << column;
}

TEST(ScorePasses, MarkedMeasuresOfEveryPartAreCleared) {
    SPassScore s;
    s.document.AddPart(1, 1, 2);
    s.document.AddPart(2, 1, 2);
    AddPitched(*s.document.Measure(0, 0), MakeTag("brth"), 901, 0x8800000);
    AddPitched(*s.document.Grid(1)->GetSystem(1)->GetMeasure(0), MakeTag("brth"), 902, 0x8800000);
    AddPitched(*s.document.Grid(1)->GetSystem(0)->GetMeasure(0), MakeTag("brth"), 903, 0x8800000);
    // Nothing marked: nothing to clear.
    s.transaction.Begin(1);
    EXPECT_FALSE(s.document.score->ClearMarkedMeasures(&s.transaction));
    s.transaction.End();

    s.document.Grid(1)->GetSystem(1)->GetMeasure(0)->SelectMeasure();
    s.ExpectUndoable([&] { return s.Grids(); },
                     [&] { EXPECT_TRUE(s.document.score->ClearMarkedMeasures(&s.transaction)); });
    EXPECT_EQ(s.document.Grid(1)->GetSystem(1)->GetMeasure(0)->GetChunkCount(), 0);
    EXPECT_EQ(s.document.Grid(1)->GetSystem(0)->GetMeasure(0)->GetChunkCount(), 1);
    EXPECT_EQ(s.document.Measure(0, 0)->GetChunkCount(), 1);
}
