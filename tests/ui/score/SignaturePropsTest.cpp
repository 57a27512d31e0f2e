// The key, time, barline and tuplet property operations of the editor, answered by a scripted user.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/RecordingDrawContext.h"
#include "platform/UiRequests.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/LayoutRect.h"
#include "score/model/BarlineChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/System.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/ScriptedUser.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "tests/ui/score/UndoStepCheck.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreSelection.h"

namespace {

constexpr int32_t kColumnWidth = 20000;
constexpr int32_t kSpace = 5000;
constexpr uint32_t kLabelProperties = 44164;

// One treble staff in 4/4 with three flats, four columns; columns 0, 1 and 3 hold a triplet of eighths each
// and column 0 a second one. A real transaction and history record every edit.
struct SigScore : CGridTestDocument {
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    COperationTransaction direct{this, nullptr, &counter};
    CQuietEditorView view;
    CPaletteManager palette;
    std::unique_ptr<CScoreEditor> editor;
    int32_t id = 800000;
    std::vector<CTupletChunkData*> tuplets; // column 0 (two), column 1, column 3

    SigScore() {
        history.SetOwner(this);
        settings.AddBool(8253, false, true);
        AddTestPart(*score, id, {0}, 4, kColumnWidth, kSpace);
        InsertKeySignature(&direct, ++id, Measure(0, 0))->ChangeWithUndo(&direct, 3, 32, 1);
        std::vector<std::vector<CDurationChunk*>> groups;
        for (const auto& [column, group] : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {3, 0}}) {
            std::vector<CDurationChunk*> chords;
            for (int i = 0; i < 3; ++i)
                chords.push_back(AddTestChord(id, Measure(column, 0), 0x400 + (group * 3 + i) * 0x1000,
                                              CDurationChunk::kEighth, {4}, 0, false));
            Measure(column, 0)->BeamChords(&direct, chords);
            groups.push_back(chords);
        }
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetPalette(&palette);
        editor->SetZoom(100);
        editor->SetIndices(0, 0, 0);
        EXPECT_TRUE(editor->RefreshLayoutState());
        // A second identical tuplet offers to make the same tuplet everywhere: the user says No.
        CScriptedUser no({}, 7);
        for (const auto& chords : groups) {
            CScoreSelection selection;
            for (CDurationChunk* chord : chords)
                selection.AddObject(chord);
            editor->InsertTuplet(selection, 16499, 0, 0, false);
        }
        for (int column : {0, 1, 3})
            for (int i = 0; i < Measure(column, 0)->GetChunkCount(); ++i)
                if (auto* marker = dynamic_cast<CLongChunkEnd*>(Measure(column, 0)->GetChunk(i)))
                    if (auto* tuplet = dynamic_cast<CTupletChunkData*>(marker->GetData());
                        tuplet && marker->GetTag() == CTupletChunkData::kStartTag)
                        tuplets.push_back(tuplet);
        EXPECT_EQ(tuplets.size(), 4u);
        Draw();
    }
    ~SigScore() override { editor.reset(); }

    void Draw() {
        CRecordingDrawContext screen;
        editor->DrawScore(screen, tagLayoutRect{});
    }
    // Makes the symbol's first hit record the editor's current one, as a press on it does.
    void Hit(const CScoreObject* object) {
        Draw();
        CChunkHitRect* record = editor->FindHitRecord(object);
        ASSERT_NE(record, nullptr);
        editor->MakeHitCurrent(record);
    }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }

    void ExpectOneStep(const std::function<void()>& edit, const std::function<void()>& check) {
        ExpectOneUndoStep(*score, history, kLabelProperties, edit, check);
    }
    void ExpectNothing(const std::function<void()>& edit) { ExpectNoChange(*score, history, edit); }
};

} // namespace

TEST(SignatureProps, KeyIndexZeroAndFourteen) {
    SigScore s;
    CKeySignatureChunk* key = s.Measure(0, 0)->GetKeySignature();
    ASSERT_NE(key, nullptr);
    for (const auto& [item, kind] : std::vector<std::pair<std::string, int>>{{"7#", 128}, {"7b", 32}}) {
        s.Hit(key);
        CScriptedUser user({"Signature type:=" + item});
        s.ExpectOneStep([&] { s.editor->EditKeySignature(); },
                        [&] {
                            EXPECT_EQ(key->GetCount(), 7);
                            EXPECT_EQ(key->GetKind(), kind);
                            EXPECT_EQ(key->GetMode(), 1);
                        });
        EXPECT_EQ(user.captions, std::vector<std::string>{"Key Signature properties"});
    }
    s.Hit(key);
    CScriptedUser cancel({"Signature type:=-"}, 2);
    s.ExpectNothing([&] { s.editor->EditKeySignature(); });
}

TEST(SignatureProps, TimeSignatureTypedTexts) {
    SigScore s;
    CTimeSignatureChunk* time = s.Grid()->GetSystem(0)->GetTimeSignature();
    ASSERT_NE(time, nullptr);
    s.Hit(time);
    {
        CScriptedUser user({"Signature type: =  c "});
        // A label the dialog does not have changes nothing; the signature stays 4/4 and OK records it.
        s.editor->EditTimeSignature();
    }
    s.Hit(time);
    CScriptedUser user({"Signature type:= c ", "Don't show signature change at the end of system."});
    s.ExpectOneStep([&] { s.editor->EditTimeSignature(); },
                    [&] {
                        EXPECT_EQ(time->GetNumerator(), 4);
                        EXPECT_EQ(time->GetDenominator(), 0);
                        EXPECT_EQ(time->GetDisplayStyle(), 0);
                    });
}

TEST(SignatureProps, BarlinePageLayoutAndHidden) {
    SigScore s;
    CBarlineChunk* barline = s.Grid()->GetSystem(1)->GetRightBarline();
    ASSERT_NE(barline, nullptr);
    // The barline's record as the staff line holds it (the editor draws barlines from the system's line).
    CChunkHitRect record;
    record.SetChunk(barline);
    s.editor->MakeHitCurrent(&record);
    // A single barline offers no repeat count: the choice is ignored and the count stays 2.
    CScriptedUser user(
        {"Page layout:=Never break system at this barline", "Make invisible", "Repeat Section:=5"});
    s.ExpectOneStep([&] { s.editor->EditBarline(); },
                    [&] {
                        EXPECT_EQ(barline->GetParam(2), 2);
                        EXPECT_EQ(barline->GetParam(1), 1);
                        EXPECT_EQ(barline->GetParam(3), 2);
                    });
    s.editor->MakeHitCurrent(&record);
    CScriptedUser cancel({"Make invisible"}, 2);
    s.ExpectNothing([&] { s.editor->EditBarline(); });
}

TEST(SignatureProps, TupletZeroBecomesOneToOne) {
    SigScore s;
    CTupletChunkData* tuplet = s.tuplets[0];
    s.Hit(tuplet->GetFirstPiece());
    // The triplet shows one number; ticking "Value Number" off shows the ratio.
    CScriptedUser user({"Division=0", "Value=0", "Value Number"});
    s.ExpectOneStep([&] { s.editor->EditTuplet(); },
                    [&] {
                        EXPECT_EQ(tuplet->GetActual(), 1);
                        EXPECT_EQ(tuplet->GetNormal(), 1);
                        EXPECT_EQ(tuplet->GetText(), "1:1");
                        // The other tuplets keep their ratio.
                        EXPECT_EQ(s.tuplets[1]->GetActual(), 3);
                    });
}

TEST(SignatureProps, HidingSubsequentTupletsStopsTwoMeasuresAway) {
    SigScore s;
    s.Hit(s.tuplets[0]->GetFirstPiece());
    CScriptedUser user({"Symbol", "Symbol scope=All subsequent symbols"});
    s.ExpectOneStep([&] { s.editor->EditTuplet(); },
                    [&] {
                        EXPECT_FALSE(s.tuplets[0]->IsHidden());
                        EXPECT_TRUE(s.tuplets[1]->IsHidden());
                        EXPECT_TRUE(s.tuplets[2]->IsHidden());
                        // Column 3 lies two measures past the last hidden tuplet: the walk ended.
                        EXPECT_FALSE(s.tuplets[3]->IsHidden());
                    });
}
