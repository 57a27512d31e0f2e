// The editor's commands on the selection, the printed system and the score, run the way the menus run them:
// on a laid-out score with a real transaction and history, each one compared through the saved score bytes
// before, after, after undo and after redo.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/StemArticulations.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

namespace {

class CMessageView : public CQuietEditorView {
public:
    std::vector<uint32_t> messages;

    void ShowMessage(uint32_t stringId) override { messages.push_back(stringId); }
};

constexpr int32_t kColumnWidth = 20000; // three columns to a Letter line
constexpr int32_t kSpace = 1500;
constexpr int32_t kStep = 0x88000;

// A score of one part on the grid test document with the editor of its view: the staves (their ossia kinds)
// and columns asked for, every measure shown, a clef on every staff and 4/4.
struct CommandScore : CGridTestDocument {
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    COperationTransaction direct{this, nullptr, &counter};
    CMessageView view;
    std::unique_ptr<CScoreEditor> editor;
    int32_t id = 700000;

    explicit CommandScore(const std::vector<int32_t>& ossiaKinds, int columns = 4) {
        history.SetOwner(this);
        AddTestPart(*score, id, ossiaKinds, columns, kColumnWidth, kSpace);
    }
    ~CommandScore() override { editor.reset(); }

    // Lays the score out and opens the editor on the printed system and staff line.
    void Open(int line = 0, int staffLine = 0) {
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetIndices(0, line, staffLine);
        ASSERT_TRUE(editor->RefreshLayoutState());
    }

    // An event at the position with one chord (heads on the steps) in the voice slot, or a chord added to
    // the event given.
    CStemChunk* AddChord(CMeasure* measure, int32_t position, int code, std::vector<int32_t> steps,
                         int32_t voice, bool stemDown = false, CVerticalEventChunk* event = nullptr) {
        return AddTestChord(id, measure, position, code, steps, voice, stemDown, event);
    }
    CGuitarChordChunk* AddGuitarChord(CMeasure* measure, int32_t position, int32_t pitch) {
        CreateMeasureChunk(CGuitarChordChunk::kTag, ++id, measure, position, 0);
        auto* chord = dynamic_cast<CGuitarChordChunk*>(measure->FindChunkById(id));
        chord->SetPitch(pitch);
        return chord;
    }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }
    uint32_t LastLabel() const { return history.GetCurrent() ? history.GetCurrent()->GetLabel() : 0; }
};

// The command fixture: two staves, four columns (two printed systems: three columns and one).
//   column 0, staff 0: four eighths beamed together;
//   column 1, staff 0: an event with chords in voices 0 (up, staccato above and accent below, pinned to voice
//   0) and 1 (down), and an event with a chord of four heads;
//   column 2: a guitar chord on each staff, at different heights;
//   column 3, staff 0: four unbeamed eighths.
struct ContentScore : CommandScore {
    std::vector<CDurationChunk*> beamed;
    std::vector<CDurationChunk*> loose;
    CStemChunk* upper = nullptr;
    CStemChunk* lower = nullptr;
    CStemChunk* fourHeads = nullptr;
    CGuitarChordChunk* highChord = nullptr;
    CGuitarChordChunk* lowChord = nullptr;

    ContentScore() : CommandScore({0, 0}) {
        for (int i = 0; i < 4; ++i) {
            beamed.push_back(AddChord(Measure(0, 0), 0x1000 + i * 0x2000, CDurationChunk::kEighth, {4}, 0));
            loose.push_back(AddChord(Measure(3, 0), 0x1000 + i * 0x2000, CDurationChunk::kEighth, {5}, 0));
        }
        Measure(0, 0)->BeamChords(&direct, beamed);
        upper = AddChord(Measure(1, 0), 0x2000, CDurationChunk::kQuarter, {6, 8}, 0);
        lower =
            AddChord(Measure(1, 0), 0, CDurationChunk::kQuarter, {0, 2}, 1, true, upper->GetVerticalEvent());
        CStemArticulations articulations;
        articulations.Set(CStemArticulations::Staccato, 0xFF);
        articulations.Set(CStemArticulations::Accent, 1);
        upper->SetArticulations(articulations);
        upper->SetPermanentVoice(0);
        fourHeads = AddChord(Measure(1, 0), 0x6000, CDurationChunk::kHalf, {0, 2, 4, 6}, 0);
        highChord = AddGuitarChord(Measure(2, 0), 0x4000, kStep + 12);
        lowChord = AddGuitarChord(Measure(2, 1), 0x4000, kStep + 10);
        Open();
    }

    int CountEvents(int column, int row) const {
        int count = 0;
        for (int i = 0; i < Measure(column, row)->GetChunkCount(); ++i)
            count += Measure(column, row)->GetChunk(i)->GetTag() == MakeTag("vert");
        return count;
    }
    CStemChunk* ChordById(int column, int row, int32_t chordId) const {
        const CMeasure* measure = Measure(column, row);
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
            for (int slot = 0; event && slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                if (event->GetVoiceChunk(slot) && event->GetVoiceChunk(slot)->GetId() == chordId)
                    return dynamic_cast<CStemChunk*>(event->GetVoiceChunk(slot));
            }
        }
        return nullptr;
    }
};

struct CommandCase {
    std::string name;
    uint32_t label;
    std::function<void(ContentScore&)> select;
    std::function<void(CScoreEditor&)> run;
    // The state after the command (the objects looked up again: undo and redo may rebuild them).
    std::function<void(ContentScore&)> check;
};

TEST(ScoreEditorCommands, EachCommandIsOneUndoStep) {
    const auto selectAll = [](std::vector<CDurationChunk*>& chords) {
        for (CDurationChunk* chord : chords)
            chord->Select();
    };
    const std::vector<CommandCase> cases = {
        {"beam toggles a whole beam off", 44016, [&](ContentScore& s) { selectAll(s.beamed); },
         [](CScoreEditor& e) { e.BeamSelection(); },
         [](ContentScore& s) {
             for (CDurationChunk* chord : s.beamed)
                 EXPECT_FALSE(s.ChordById(0, 0, chord->GetId())->IsBeamed());
         }},
        {"flip turns the selected stem over", 44092, [](ContentScore& s) { s.fourHeads->Select(); },
         [](CScoreEditor& e) { EXPECT_TRUE(e.FlipSelectedStems()); },
         [](ContentScore& s) { EXPECT_LT(s.ChordById(1, 0, s.fourHeads->GetId())->GetStemLengthRaw(), 0); }},
        {"split voices halves a chord of four heads", 44099, [](ContentScore& s) { s.fourHeads->Select(); },
         [](CScoreEditor& e) { e.SplitVoices(); },
         [](ContentScore& s) {
             CStemChunk* chord = s.ChordById(1, 0, s.fourHeads->GetId());
             ASSERT_NE(chord, nullptr);
             EXPECT_EQ(chord->GetNoteCount(), 2);
             EXPECT_EQ(chord->GetVerticalEvent()->CountVoices(true), 2);
         }},
        {"vertical alignment joins two events", 44136,
         [](ContentScore& s) {
             s.upper->Select();
             s.fourHeads->Select();
         },
         [](CScoreEditor& e) { e.AlignVertically(); },
         [](ContentScore& s) { EXPECT_EQ(s.CountEvents(1, 0), 1); }},
        {"swap stems exchanges the layout voices", 44155,
         [](ContentScore& s) {
             s.upper->SetParam(CDurationChunk::ParamLayoutVoice, 0);
             s.lower->SetParam(CDurationChunk::ParamLayoutVoice, 1);
             s.upper->Select();
             s.lower->Select();
         },
         [](CScoreEditor& e) { e.SwapStems(); },
         [](ContentScore& s) {
             EXPECT_EQ(s.ChordById(1, 0, s.upper->GetId())->GetLayoutVoice(), 1);
             EXPECT_EQ(s.ChordById(1, 0, s.lower->GetId())->GetLayoutVoice(), 0);
         }},
        {"half beams change side", 44197, [](ContentScore& s) { s.beamed[1]->Select(); },
         [](CScoreEditor& e) { e.ToggleHalfBeams(); },
         [](ContentScore& s) { EXPECT_EQ(s.ChordById(0, 0, s.beamed[1]->GetId())->GetParam(5), 0); }},
        {"articulations of the selected chord go, the selection stays", 44199,
         [](ContentScore& s) { s.upper->Select(); }, [](CScoreEditor& e) { e.DeleteSelectedArticulations(); },
         [](ContentScore& s) {
             EXPECT_EQ(s.ChordById(1, 0, s.upper->GetId())->GetArticulations(), CStemArticulations());
         }},
        {"delete removes the selected chord and its event", 44043,
         [](ContentScore& s) { s.fourHeads->Select(); }, [](CScoreEditor& e) { e.DeleteSelectedObjects(); },
         [](ContentScore& s) { EXPECT_EQ(s.CountEvents(1, 0), 1); }},
        {"default voices unpin the selected chord", 44100, [](ContentScore& s) { s.upper->Select(); },
         [](CScoreEditor& e) { e.RestoreDefaultVoices(); },
         [](ContentScore& s) { EXPECT_EQ(s.ChordById(1, 0, s.upper->GetId())->GetPermanentVoice(), -1); }},
        {"insert below adds a column after the printed system", 44001, nullptr,
         [](CScoreEditor& e) { e.InsertSystemBelow(); },
         [](ContentScore& s) { EXPECT_EQ(s.Grid()->GetSystemCount(), 5); }},
        {"insert above adds a column before the printed system", 44002, nullptr,
         [](CScoreEditor& e) { e.InsertSystemAbove(); },
         [](ContentScore& s) { EXPECT_EQ(s.Grid()->GetSystemCount(), 5); }},
        {"remove deletes the printed system's three columns", 44003, nullptr,
         [](CScoreEditor& e) { e.RemoveSystem(); },
         [](ContentScore& s) { EXPECT_EQ(s.Grid()->GetSystemCount(), 1); }},
        {"remove staff hides the staff on the printed system", 44004, nullptr,
         [](CScoreEditor& e) { e.RemoveStaffLine(); },
         [](ContentScore& s) {
             for (int column = 0; column < 3; ++column)
                 EXPECT_FALSE(s.Measure(column, 0)->IsVisible()) << column;
             EXPECT_TRUE(s.Measure(3, 0)->IsVisible());
         }},
        {"auto beaming beams the selected measure by beats", 44194,
         [](ContentScore& s) { s.Measure(3, 0)->SelectMeasure(); },
         [](CScoreEditor& e) { e.ApplyAutoBeams(); },
         [](ContentScore& s) {
             for (CDurationChunk* chord : s.loose)
                 EXPECT_TRUE(s.ChordById(3, 0, chord->GetId())->IsBeamed());
         }},
        {"auto spacing respaces the selected measure's column", 44195,
         [](ContentScore& s) { s.Measure(1, 0)->SelectMeasure(); },
         [](CScoreEditor& e) { e.ApplyAutoSpace(); }, [](ContentScore&) {}},
        {"align to bottom gives every guitar chord the lowest height", 41745, nullptr,
         [](CScoreEditor& e) { e.AlignChordDiagrams(); },
         [](ContentScore& s) {
             for (const CGuitarChordChunk* chord : {s.highChord, s.lowChord}) {
                 const auto* found = dynamic_cast<const CGuitarChordChunk*>(
                     chord->GetMeasure()->FindChunkById(chord->GetId()));
                 ASSERT_NE(found, nullptr);
                 EXPECT_EQ(found->GetPitch(), kStep + 10);
             }
         }},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        ContentScore s;
        if (c.select)
            c.select(s);
        ExpectOneStep(
            s, c.label, [&] { c.run(*s.editor); }, [&] { c.check(s); });
    }
}

TEST(ScoreEditorCommands, CommandsWithoutTheirSelectionLeaveNoUndoStep) {
    ContentScore s;
    const std::vector<uint8_t> before = s.Bytes();
    // Nothing selected: nothing to flip (the view then toggles the stem bits instead).
    EXPECT_FALSE(s.editor->FlipSelectedStems());
    // No measure selected whole: the user is told to select all first, for beaming and for spacing.
    s.upper->Select();
    s.editor->ApplyAutoBeams();
    s.editor->ApplyAutoSpace();
    EXPECT_EQ(s.view.messages, (std::vector<uint32_t>{44196, 44196}));
    EXPECT_EQ(s.history.CountUndoable(), 0);
    EXPECT_EQ(s.Bytes(), before);
}

TEST(ScoreEditorCommands, AlignChordDiagramsTakesOnlySelectedChordsWhenThereAreAny) {
    ContentScore s;
    CGuitarChordChunk* third = s.AddGuitarChord(s.Measure(3, 1), 0x4000, kStep + 2);
    s.score->Relayout(nullptr);
    s.highChord->Select();
    third->Select();
    s.editor->AlignChordDiagrams();
    EXPECT_EQ(s.highChord->GetPitch(), kStep + 2);
    EXPECT_EQ(third->GetPitch(), kStep + 2);
    EXPECT_EQ(s.lowChord->GetPitch(), kStep + 10);
}

TEST(ScoreEditorCommands, RemovingTheOnlyPrintedSystemEmptiesItsColumn) {
    CommandScore s({0}, 1);
    s.AddChord(s.Measure(0, 0), 0x2000, CDurationChunk::kQuarter, {4}, 0);
    s.Open();
    const int32_t columnId = s.Grid()->GetSystem(0)->GetId();
    s.editor->RemoveSystem();
    ASSERT_EQ(s.Grid()->GetSystemCount(), 1);
    EXPECT_EQ(s.Grid()->GetSystem(0)->GetId(), columnId);
    EXPECT_EQ(s.Measure(0, 0)->GetChunkCount(), 0);
    EXPECT_EQ(s.LastLabel(), 44003u);
    // The part is laid out again around its one empty column.
    EXPECT_EQ(s.editor->GetCurrentSystemLine()->GetFirstSystem(), s.Grid()->GetSystem(0));
}

TEST(ScoreEditorCommands, InsertBelowGivesAColumnThatFillsAPrintedLine) {
    CommandScore s({0, 0}, 4);
    s.Open();
    CSystem* last = s.editor->GetCurrentSystemLine()->GetLastSystem();
    s.editor->InsertSystemBelow();
    CSystem* added = s.Grid()->GetSystem(3);
    ASSERT_NE(added, last);
    EXPECT_EQ(s.Grid()->GetSystem(2), last);
    CSystemLine* line = s.score->GetPart(0)->FindPrintedSystemOf(added);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetColumnCount(), 1);
    // Its measures are shown with the format of the column it follows.
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(added->GetMeasure(row)->IsVisible());
        EXPECT_EQ(added->GetMeasure(row)->GetParam(CMeasure::ParamDistanceAbove), kSpace);
    }
    // The printed systems before it keep their columns.
    EXPECT_EQ(s.score->GetPart(0)->FindPrintedSystemOf(last)->GetColumnCount(), 3);
}

// The update tests of the staff commands, for the current staff line of the first or second printed system.
TEST(ScoreEditorCommands, StaffUpdateTests) {
    struct Case {
        const char* name;
        std::vector<int32_t> ossiaKinds;
        int hiddenRow; // the row hidden on the second printed system (-1 none)
        int line;
        int staffLine;
        bool canRemove, canInsertAbove, canInsertBelow, isOssia;
    } cases[] = {
        {"one staff", {0}, -1, 0, 0, false, true, true, false},
        {"two staves, the upper", {0, 0}, -1, 0, 0, true, false, false, false},
        {"two staves, the lower", {0, 0}, -1, 0, 1, true, false, false, false},
        {"two staves, the lower hidden here", {0, 0}, 1, 1, 0, false, false, true, false},
        {"two staves, the upper hidden here", {0, 0}, 0, 1, 0, false, true, false, false},
        {"three staves, the middle", {0, 0, 0}, -1, 0, 1, true, false, false, false},
        {"three staves, the first hidden here", {0, 0, 0}, 0, 1, 0, true, true, false, false},
        {"ossia below the first staff", {0, 2, 0}, -1, 0, 1, true, false, false, true},
        {"ossia, its staff hidden here", {0, 2, 0}, 0, 1, 0, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandScore s(c.ossiaKinds, 4);
        if (c.hiddenRow >= 0)
            s.Measure(3, c.hiddenRow)->SetVisibleDirect(false);
        s.Open(c.line, c.staffLine);
        EXPECT_EQ(s.editor->CanRemoveStaff(), c.canRemove);
        EXPECT_EQ(s.editor->CanInsertStaffAbove(), c.canInsertAbove);
        EXPECT_EQ(s.editor->CanInsertStaffBelow(), c.canInsertBelow);
        EXPECT_EQ(s.editor->CanInsertStaff(), c.canInsertAbove || c.canInsertBelow);
        EXPECT_EQ(s.editor->IsOssiaStaff(), c.isOssia);
    }
}

} // namespace
