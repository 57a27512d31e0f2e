// The Automatic Drum Track dialog: the style-file list and the pattern-list edits of its model as tables,
// the dialog's controls (with a picture), the editor's OK as one undo step that the MIDI model's drum track
// follows, and the score window's command reaching it from the Score menu and the tool box.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/CmdTarget.h"
#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/UiRequests.h"
#include "score/instruments/DrumStyle.h"
#include "score/instruments/DrumTrackSettings.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/instruments/InstrumentTestSupport.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/GridTestDocument.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "tests/ui/score/UndoStepCheck.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/instruments/drums/SelectAutoDrumPtrn.h"
#include "ui/instruments/drums/SelectAutoDrumPtrnModel.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kAutomaticDrumTrack = 33174;
constexpr uint32_t kLabelDrumTrack = 44156;

// A style of one pattern measure: a note on every beat (keys 36 up), half a beat long.
CDrumStyle MakeStyle(const std::string& name, uint16_t beats, uint8_t genre = 0) {
    CDrumStyle style;
    style.SetName(name);
    style.SetBeats(beats);
    style.SetGenre(genre);
    for (uint8_t b = 0; b < beats; ++b)
        style.AddEvent(CDrumEvent{0, b, 0, uint8_t(36 + b), 500, 100});
    return style;
}

// Answers the dialog with the actions and the button; keeps the questions.
class CDrumTrackUser : public IUiAnswerer {
public:
    CDrumTrackUser(std::vector<std::string> actions, int button = 1)
        : m_actions(std::move(actions)), m_button(button) {
        SetUiAnswerer(this);
    }
    ~CDrumTrackUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CSelectAutoDrumPtrn*>(widget); dialog != nullptr && look)
                look(*dialog);
        SUiAnswer answer;
        answer.button = m_button;
        answer.paths = m_actions;
        return answer;
    }
    std::vector<SUiQuestion> questions;
    // Looks at the dialog as it opens.
    std::function<void(CSelectAutoDrumPtrn&)> look;

private:
    std::vector<std::string> m_actions;
    int m_button;
};

using Lines = std::vector<std::string>;

// ---- The style files

class AutoDrumStyleFiles : public InstrumentFolders {
protected:
    void SaveProgramStyle(const CDrumStyle& style) const {
        WriteBytes(ProgramFolder() / "Style" / (style.GetName() + ".qld"), style.ToFileBytes());
    }
    fs::path UserStyles() const { return UserFolder() / "Style"; }
};

TEST_F(AutoDrumStyleFiles, ListedOnceByBeatsThenNameWithTheUsersFirst) {
    ASSERT_TRUE(MakeStyle("Rock", 4, 1).Save());
    ASSERT_TRUE(MakeStyle("Roc", 4).Save());
    ASSERT_TRUE(MakeStyle("Waltz", 3, 23).Save());
    ASSERT_TRUE(MakeStyle("Swing.Slow", 4, 16).Save());
    SaveProgramStyle(MakeStyle("Rock", 4, 9));  // hidden by the user's Rock
    SaveProgramStyle(MakeStyle("Bossa", 2, 9)); // only shipped
    // Not listed: a file that is no drum style, one of a newer version, one cut inside its header, a file of
    // another extension and a folder.
    WriteBytes(UserStyles() / "Junk.qld", std::string("RIFF0000000000000"));
    std::string newer = MakeStyle("Newer", 4).ToFileBytes();
    newer[4] = 2;
    WriteBytes(UserStyles() / "Newer.qld", newer);
    WriteBytes(UserStyles() / "Short.qld", MakeStyle("Short", 4).ToFileBytes().substr(0, 9));
    WriteBytes(UserStyles() / "Notes.txt", MakeStyle("Notes", 4).ToFileBytes());
    fs::create_directories(UserStyles() / "Folder.qld");

    CSelectAutoDrumPtrnModel model;
    model.SetStyleRecords(CSelectAutoDrumPtrnModel::ListStyleFiles());
    std::vector<Lines> rows;
    for (int row = 0; row < model.GetStyleCount(); ++row)
        rows.push_back(model.GetStyleTexts(row));
    // "Roc" is a name of its own although "Rock" begins with it.
    EXPECT_EQ(rows, (std::vector<Lines>{{"Swing.Slow", "Swing", "4", "1"},
                                        {"Rock", "Pop", "4", "1"},
                                        {"Roc", "Rock", "4", "1"},
                                        {"Waltz", "Waltz", "3", "1"},
                                        {"Bossa", "Latin", "2", "1"}}));

    // A header click sorts ascending by that column, texts without regard to case, and keeps the selection.
    model.SelectStyle(model.FindStyle("Waltz"));
    const struct {
        int column;
        Lines names;
    } sorts[] = {
        {0, {"Bossa", "Roc", "Rock", "Swing.Slow", "Waltz"}},
        {1, {"Bossa", "Rock", "Roc", "Swing.Slow", "Waltz"}}, // Latin, Pop, Rock, Swing, Waltz
        {2, {"Bossa", "Waltz", "Rock", "Roc", "Swing.Slow"}}, // equal beats keep the order before
    };
    for (const auto& sort : sorts) {
        SCOPED_TRACE(sort.column);
        model.SortStyles(sort.column);
        Lines names;
        for (int row = 0; row < model.GetStyleCount(); ++row)
            names.push_back(model.GetStyle(row).name);
        EXPECT_EQ(names, sort.names);
        EXPECT_EQ(model.GetSelectedStyle(), model.FindStyle("Waltz"));
    }
}

// ---- The pattern list

class AutoDrumPatternList : public InstrumentFolders {
protected:
    void SetUp() override {
        InstrumentFolders::SetUp();
        for (const char* name : {"Rock", "Pop"})
            ASSERT_TRUE(MakeStyle(name, 4).Save());
        model.SetStyleRecords(CSelectAutoDrumPtrnModel::ListStyleFiles());
        model.Init(CDrumTrackSettings(), {"Piano"}, -1);
    }
    void Insert(const char* name, int32_t from) {
        model.SelectStyle(model.FindStyle(name));
        model.SetFromMeasure(from);
        if (*name == '\0')
            model.InsertSilence();
        else
            model.Insert();
    }
    CSelectAutoDrumPtrnModel model;
};

TEST_F(AutoDrumPatternList, OpensOnOneSilenceAndInsertsFromTheMeasure) {
    EXPECT_EQ(model.GetPatternLines(), Lines{"  1 - ...\t"});
    EXPECT_EQ(model.GetSelectedLine(), 0);
    EXPECT_FALSE(model.GetControls().beginShown);
    EXPECT_FALSE(model.GetControls().endShown);
    // Without a style chosen "Insert" does nothing.
    model.SetFromMeasure(5);
    model.Insert();
    EXPECT_EQ(model.GetPatternLines(), Lines{"  1 - ...\t"});

    Insert("Rock", 5);
    EXPECT_EQ(model.GetPatternLines(), (Lines{"  1 - 4  \t", "  5 - ...\tRock"}));
    EXPECT_TRUE(model.GetSettings().GetEntries().back().HasEvents());
    // The open style: Begin from 1 on, no End, only the swap with the entry before.
    model.SelectLine(1);
    const CSelectAutoDrumPtrnModel::SControls& rock = model.GetControls();
    EXPECT_TRUE(rock.beginShown);
    EXPECT_EQ(rock.begin, 5);
    EXPECT_EQ(rock.beginMin, 1);
    EXPECT_EQ(rock.beginMax, 999);
    EXPECT_FALSE(rock.endShown);
    EXPECT_TRUE(rock.swapPreviousEnabled);
    EXPECT_FALSE(rock.swapNextEnabled);

    // "X" on the closing silence lets the style before it play to the end; the last line stays selected.
    Insert("", 9);
    EXPECT_EQ(model.GetPatternLines(), (Lines{"  1 - 4  \t", "  5 - 8  \tRock", "  9 - ...\t"}));
    model.SelectLine(2);
    model.RemoveSelected();
    EXPECT_EQ(model.GetPatternLines(), (Lines{"  1 - 4  \t", "  5 - ...\tRock"}));
    EXPECT_EQ(model.GetSelectedLine(), 1);

    // The from measure keeps to its control's range.
    for (const auto& [typed, kept] : {std::pair{0, 1}, {-3, 1}, {999, 999}, {5000, 999}}) {
        model.SetFromMeasure(typed);
        EXPECT_EQ(model.GetFromMeasure(), kept) << typed;
    }
}

TEST_F(AutoDrumPatternList, SwapsBeginEndAndDeleteAll) {
    Insert("Rock", 5);
    Insert("Pop", 9);
    ASSERT_EQ(model.GetPatternLines(), (Lines{"  1 - 4  \t", "  5 - 8  \tRock", "  9 - ...\tPop"}));

    // The styles change places, the ranges stay, and the selection goes with the style.
    model.SelectLine(1);
    ASSERT_TRUE(model.GetControls().endShown);
    EXPECT_EQ(model.GetControls().end, 8);
    EXPECT_TRUE(model.SwapWithNext());
    EXPECT_EQ(model.GetPatternLines(), (Lines{"  1 - 4  \t", "  5 - 8  \tPop", "  9 - ...\tRock"}));
    EXPECT_EQ(model.GetSelectedLine(), 2);
    EXPECT_FALSE(model.SwapWithNext());
    EXPECT_TRUE(model.SwapWithPrevious());
    EXPECT_EQ(model.GetPatternLines(), (Lines{"  1 - 4  \t", "  5 - 8  \tRock", "  9 - ...\tPop"}));
    EXPECT_EQ(model.GetSelectedLine(), 1);

    // Begin and End move the selected entry's range; the neighbours give way or the gap falls silent.
    const struct {
        const char* what;
        bool begin;
        int32_t value;
        Lines lines;
        int selected;
    } edits[] = {
        {"a longer end pushes the next style on",
         false,
         10,
         {"  1 - 4  \t", "  5 - 10 \tRock", " 11 - ...\tPop"},
         1},
        {"an earlier begin takes the silence",
         true,
         3,
         {"  1 - 2  \t", "  3 - 10 \tRock", " 11 - ...\tPop"},
         1},
        {"a shorter end leaves silence",
         false,
         6,
         {"  1 - 2  \t", "  3 - 6  \tRock", "  7 - 10 \t", " 11 - ...\tPop"},
         1},
        {"a begin below the range is held at it",
         true,
         0,
         {"  1 - 6  \tRock", "  7 - 10 \t", " 11 - ...\tPop"},
         0},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.what);
        if (edit.begin)
            model.SetBegin(edit.value);
        else
            model.SetEnd(edit.value);
        EXPECT_EQ(model.GetPatternLines(), edit.lines);
        EXPECT_EQ(model.GetSelectedLine(), edit.selected);
    }

    model.DeleteAll();
    EXPECT_EQ(model.GetPatternLines(), Lines{"  1 - ...\t"});
    EXPECT_FALSE(model.GetControls().beginShown);
}

TEST(AutoDrumPartList, ShownFromTwoPartsAndNamesEachPart) {
    CSelectAutoDrumPtrnModel one;
    one.Init(CDrumTrackSettings(), {"Piano"}, -1);
    EXPECT_FALSE(one.IsPartListShown());
    EXPECT_EQ(one.GetDrumPart(), 0);

    CSelectAutoDrumPtrnModel three;
    three.Init(CDrumTrackSettings(), {"", "Drums", ""}, 1);
    EXPECT_TRUE(three.IsPartListShown());
    EXPECT_EQ(three.GetPartLines(), (Lines{"1", "2: Drums", "3"}));
    EXPECT_EQ(three.GetDrumPart(), 1);
    three.SelectPart(2);
    EXPECT_EQ(three.GetDrumPart(), 2);
    three.SelectPart(-1);
    EXPECT_EQ(three.GetDrumPart(), 2);

    CSelectAutoDrumPtrnModel none;
    none.Init(CDrumTrackSettings(), {}, -1);
    EXPECT_EQ(none.GetDrumPart(), -1);
}

// ---- The dialog and the editor

// A score of two parts of eight bar columns each, with its MIDI sequence, and an editor on it. The per-user
// "Style" folder holds "Beat" (4 beats) and "Waltz" (3 beats).
class AutoDrumTrackScore : public InstrumentFolders {
protected:
    class CDocument : public CGridTestDocument {
    public:
        ~CDocument() override { midi.reset(); }
        CMidi* GetMidi() override { return midi.get(); }
        std::unique_ptr<CMidi> midi = std::make_unique<CMidi>();
    };

    void SetUp() override {
        InstrumentFolders::SetUp();
        ASSERT_TRUE(MakeStyle("Beat", 4).Save());
        ASSERT_TRUE(MakeStyle("Waltz", 3).Save());
        history.SetOwner(&document);
        first = document.AddPart(1, 1, 8);
        second = document.AddPart(2, 1, 8);
        second->SetName("Drums");
        for (int p = 0; p < 2; ++p)
            for (int i = 0; i < 8; ++i)
                document.Grid(p)->GetSystem(i)->ComputeEventTimes(false);
        document.midi->AttachToScore(document.score.get());
        editor = std::make_unique<CScoreEditor>(document.score.get(), &transaction, &view);
    }
    void TearDown() override {
        editor.reset();
        InstrumentFolders::TearDown();
    }
    // The keys sounding in each measure of the drum track of the part's MIDI part; empty without a track.
    std::vector<std::vector<int>> DrumKeys(int part) const {
        std::vector<std::vector<int>> keys;
        CMidiPart* midiPart = document.midi->GetPart(part);
        CMidiTrack* drums = midiPart != nullptr ? midiPart->GetDrumTrackIfAny() : nullptr;
        for (int m = 0; drums != nullptr && m < drums->GetMeasureCount(); ++m) {
            keys.emplace_back();
            const CMidiMeasure* measure = drums->GetMeasure(m);
            for (int i = 0; i < measure->GetEventCount(); ++i)
                if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i)); note && !note->IsNoteOff())
                    keys.back().push_back(note->GetKey());
        }
        return keys;
    }

    CDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    CQuietEditorView view;
    CPart* first = nullptr;
    CPart* second = nullptr;
    std::unique_ptr<CScoreEditor> editor;
};

TEST_F(AutoDrumTrackScore, TheDialogShowsTheListAndItsControls) {
    CDrumTrackSettings patterns;
    patterns.InsertRange("Waltz", 2, 5);
    document.score->SetDrumTrack(&patterns, second);

    CSelectAutoDrumPtrn dialog(document.score.get());
    dialog.SetSettings(document.score->GetDrumTrackSettings());
    auto* styles = dialog.findChild<QTreeWidget*>("1173");
    auto* lines = dialog.findChild<QTreeWidget*>("2019");
    auto* begin = dialog.findChild<QSpinBox*>("2027");
    auto* end = dialog.findChild<QSpinBox*>("2028");
    auto* parts = dialog.findChild<QComboBox*>("2076");
    ASSERT_TRUE(styles && lines && begin && end && parts);
    EXPECT_EQ(dialog.windowTitle(), "Automatic Drum Track");
    ASSERT_EQ(styles->topLevelItemCount(), 2);
    EXPECT_EQ(styles->headerItem()->text(0), "Drum pattern");
    // The columns are at least as wide as given, and wide enough for their headers.
    for (const auto& [column, width] : {std::pair{0, 130}, {1, 100}, {2, 50}, {3, 58}}) {
        EXPECT_GE(styles->columnWidth(column), width);
        EXPECT_GE(styles->columnWidth(column), styles->header()->sectionSizeHint(column));
    }
    EXPECT_EQ(styles->topLevelItem(0)->text(0), "Beat");
    EXPECT_EQ(styles->topLevelItem(1)->text(2), "3");
    ASSERT_EQ(lines->topLevelItemCount(), 3);
    EXPECT_EQ(lines->topLevelItem(1)->text(0), "  3 - 6  ");
    EXPECT_EQ(lines->topLevelItem(1)->text(1), "Waltz");
    // Two parts: the list shows, on the score's drum part.
    EXPECT_FALSE(parts->isHidden());
    EXPECT_EQ(parts->currentText(), "2: Drums");
    EXPECT_TRUE(begin->isHidden()); // the silence of line 0 is selected
    EXPECT_TRUE(end->isHidden());

    // Choosing the closed style shows its Begin and End; the user's clicks reach the model.
    lines->setCurrentItem(lines->topLevelItem(1));
    EXPECT_FALSE(begin->isHidden());
    EXPECT_FALSE(end->isHidden());
    EXPECT_EQ(begin->value(), 3);
    EXPECT_EQ(end->value(), 6);
    EXPECT_EQ(end->minimum(), 3);
    end->setValue(7);
    EXPECT_EQ(lines->topLevelItem(1)->text(0), "  3 - 7  ");
    styles->setCurrentItem(styles->topLevelItem(0));
    dialog.findChild<QSpinBox*>("2022")->setValue(12);
    dialog.findChild<QPushButton*>("2012")->click();
    ASSERT_EQ(lines->topLevelItemCount(), 4);
    EXPECT_EQ(lines->topLevelItem(3)->text(1), "Beat");
    // The line selected before stays selected, with both neighbours to swap with.
    EXPECT_EQ(lines->currentItem(), lines->topLevelItem(1));
    EXPECT_TRUE(dialog.findChild<QPushButton*>("2016")->isEnabled());
    EXPECT_TRUE(dialog.findChild<QPushButton*>("2017")->isEnabled());

    dialog.adjustSize();
    dialog.show();
    QApplication::processEvents();
    // Nothing is cut or overlaps: every button is as wide as its text needs.
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    EXPECT_GE(styles->viewport()->width(), 130 + 100 + 50 + 58);
    const fs::path png = fs::path(QUILLORA_BUILD_DIR) / "automatic-drum-track.png";
    ASSERT_TRUE(dialog.grab().save(QString::fromStdString(png.string())));
    std::printf("Automatic Drum Track dialog: %s\n", png.string().c_str());
}

TEST_F(AutoDrumTrackScore, OkIsOneUndoStepThatTheDrumTrackFollows) {
    const CDrumTrackSettings original = document.score->GetDrumTrackSettings();
    {
        CDrumTrackUser user({"Style=Beat", "from measure no.=3", "Insert"}, 2);
        ExpectNoChange(*document.score, history, [&] { EXPECT_FALSE(editor->OnAutomaticDrumTrack()); });
    }
    EXPECT_TRUE(DrumKeys(0).empty());

    CDrumTrackUser user({"Style=Beat", "from measure no.=3", "Insert", "Part=1"});
    const std::vector<std::vector<int>> played{{},
                                               {},
                                               {36, 37, 38, 39},
                                               {36, 37, 38, 39},
                                               {36, 37, 38, 39},
                                               {36, 37, 38, 39},
                                               {36, 37, 38, 39},
                                               {36, 37, 38, 39}};
    ExpectOneUndoStep(
        *document.score, history, kLabelDrumTrack, [&] { EXPECT_TRUE(editor->OnAutomaticDrumTrack()); },
        [&] {
            const CDrumTrackSettings& settings = document.score->GetDrumTrackSettings();
            ASSERT_EQ(settings.GetCount(), 2);
            EXPECT_EQ(settings.GetEntries().back().GetName(), "Beat");
            EXPECT_EQ(settings.GetEntries().back().GetFirstMeasure(), 2);
            EXPECT_EQ(document.score->GetDrumPart(), second);
            EXPECT_TRUE(DrumKeys(0).empty());
            EXPECT_EQ(DrumKeys(1), played);
        });
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].caption, "Automatic Drum Track");
    EXPECT_EQ(user.questions[0].filters, (Lines{"Beat", "Waltz"}));
    EXPECT_EQ(user.questions[0].text, "  1 - ...\t\n");
    // Undo takes the notes away again.
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_TRUE(document.score->GetDrumTrackSettings() == original);
    EXPECT_TRUE(DrumKeys(1).empty());
}

// ---- The score window's command

class AutoDrumTrackCommand : public InstrumentFolders {
protected:
    class CPreferences : public IPropertiesOwner {
    public:
        CPreferences() { RegisterProgramSettings(*this); }
    };
    void SetUp() override {
        InstrumentFolders::SetUp();
        ASSERT_TRUE(MakeStyle("Beat", 4).Save());
        document.SetScore(std::move(fixture.score));
        document.GetIdCounter()->store(fixture.counter.load());
        document.GetScore()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        view = OpenScoreWindow(*frame, document, preferences, &palette, &zud);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        frame.reset();
        InstrumentFolders::TearDown();
    }

    FixtureScore fixture;
    CQuillora4Doc document;
    CPreferences preferences;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CZudFrame* zud = nullptr;
    CQuillora4View* view = nullptr;
};

TEST_F(AutoDrumTrackCommand, TheScoreMenuAndTheToolBoxOpenTheDialog) {
    QAction* row = frame->findChild<QAction*>(QString("menu129command%1").arg(kAutomaticDrumTrack));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), "Automatic Drum Track...");
    CCmdUI ui;
    ASSERT_TRUE(view->UpdateCommand(kAutomaticDrumTrack, ui));
    EXPECT_TRUE(ui.enabled);
    frame->UpdateToolBoxes();
    EXPECT_TRUE(frame->GetAction(kAutomaticDrumTrack)->isEnabled());

    CScore& score = *document.GetScore();
    COperationHistory& history = document.GetHistory();
    {
        // One part: the part list stays hidden and the drum track goes to that part.
        CDrumTrackUser user({"Style=Beat", "from measure no.=2", "Insert", "Part=5"});
        bool looked = false;
        user.look = [&looked](CSelectAutoDrumPtrn& dialog) {
            looked = true;
            EXPECT_TRUE(dialog.findChild<QComboBox*>("2076")->isHidden());
            EXPECT_TRUE(dialog.findChild<QLabel*>("2077")->isHidden());
        };
        ExpectOneUndoStep(
            score, history, kLabelDrumTrack, [&] { row->trigger(); },
            [&] {
                EXPECT_EQ(score.GetDrumTrackSettings().GetEntries().back().GetListText(), "  2 - ...\tBeat");
                EXPECT_EQ(score.GetDrumPart(), score.GetPart(0));
            });
        EXPECT_EQ(user.questions.size(), 1u);
        EXPECT_TRUE(looked);
    }
    // The tool box's button runs the same command.
    CDrumTrackUser cancel({"Delete all"}, 2);
    ExpectNoChange(score, history, [&] { frame->GetAction(kAutomaticDrumTrack)->trigger(); });
    EXPECT_EQ(cancel.questions.size(), 1u);
}

} // namespace
