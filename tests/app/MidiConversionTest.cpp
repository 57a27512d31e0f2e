// "Convert MIDI to ZUD..." in the program: a MIDI file written by another program (mido) opened in its
// window, the "MIDI To ZUD" dialog answered by script, the sequence quantized in the MIDI document and a new
// score document with its staves, clefs, key, time signature and notes, saved as a score file and read back;
// Cancel in the progress dialog, one conversion at a time, notes without a voice reported, "ZUD View", and
// the commands' places and states.

#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MidiConversionTestTools.h"
#include "app/CommandIds.h"
#include "app/DocTemplate.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/conversion/MidiScoreConverter.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/MemoryProfileStore.h"
#include "platform/ProgressDlg.h"
#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "platform/qt/ProgressWindow.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/System.h"
#include "score/undo/Operation.h"
#include "tests/app/TestDocuments.h"
#include "tests/platform/TestEnvironment.h"
#include "ui/midi/MidiBaseFrame.h"
#include "ui/midi/MidiOverView.h"
#include "ui/score/Quillora4View.h"

namespace fs = std::filesystem;
using namespace conversion_test;

namespace {

constexpr uint32_t kConvert = 32890, kZudView = 33224;

class MidiConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = m_home.Root() / "program";
        fs::create_directories(m_program / "fonts");
        fs::copy_file(QUILLORA_MUSIC_FONT, m_program / "fonts" / "Velmor11.ttf",
                      fs::copy_options::overwrite_existing);
        SetProgramFolder(m_program);
        SetUiAnswerer(&m_answerer);
        m_argv.push_back(m_name.data());
        m_app = std::make_unique<CQuillora4App>(m_argc, m_argv.data());
        m_app->SetProfileOverride(&m_profile);
        m_app->SetInstanceServerPath(QString::fromStdString((m_home.Root() / "socket").string()));
        m_app->SetTemplateClasses(
            CQuillora4App::ScoreTemplate, [] { return std::make_unique<CQuillora4Doc>(); },
            [] { return new CZudFrame; }, [] { return new CQuillora4View; });
        m_app->SetTemplateClasses(
            CQuillora4App::MidiTemplate, [] { return std::make_unique<CQuillora4Doc>(); },
            [] { return new CMidiBaseFrame; }, [] { return new CMidiOverView; });
        ASSERT_TRUE(m_app->InitInstance());
        Frame()->resize(1200, 900);
        Spin();
        m_answerer.asked.clear();
    }
    void TearDown() override {
        m_app.reset();
        SetUiAnswerer(nullptr);
        SetProgramFolder({});
        CMidiScoreConverter::ResetOptions();
    }

    CMainFrame* Frame() const { return m_app->GetMainFrame(); }
    void Spin() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    const std::vector<std::unique_ptr<CDocument>>& ScoreDocuments() const {
        return m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments();
    }
    // Opens a MIDI file as File > Open does; answers the MIDI document, whose window is active.
    CQuillora4Doc* OpenMidi(const fs::path& path) {
        auto* document = dynamic_cast<CQuillora4Doc*>(m_app->OpenDocumentFile(path.string()));
        Spin();
        EXPECT_NE(document, nullptr);
        if (document) {
            EXPECT_TRUE(document->IsMidiDocument());
            EXPECT_EQ(Frame()->GetActiveView()->GetDocument(), document);
        }
        m_answerer.asked.clear();
        return document;
    }
    fs::path WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path path = m_home.Root() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::pair<bool, int> StateOf(uint32_t id) const {
        CCmdUI ui;
        const bool handled = Frame()->RouteUpdate(id, ui);
        return {handled && ui.enabled, ui.checked};
    }
    // The answer that runs the "MIDI To ZUD" dialog with the actions and OK (1) or Cancel (2).
    static SUiAnswer Dialog(std::vector<std::string> actions, int button = 1) {
        SUiAnswer answer;
        answer.button = button;
        answer.paths = std::move(actions);
        return answer;
    }
    // Every note of the sequence's tracks as "tick key length" (first pieces, in list order).
    static std::vector<std::string> Notes(const CMidi& midi) {
        std::vector<std::string> notes;
        for (int p = 0; p < midi.GetPartCount(); ++p)
            for (int t = 0; t < midi.GetPart(p)->GetTrackCount(); ++t) {
                const CMidiTrack* track = midi.GetPart(p)->GetTrack(t);
                for (int m = 0; m < track->GetMeasureCount(); ++m)
                    for (int e = 0; e < track->GetMeasure(m)->GetEventCount(); ++e)
                        if (auto* note = dynamic_cast<CMidiNote*>(track->GetMeasure(m)->GetEvent(e));
                            note && !note->IsNoteOff() && !note->GetTiedFrom())
                            notes.push_back(std::to_string(note->GetTime()) + " " +
                                            std::to_string(note->GetKey()) + " " +
                                            std::to_string(note->GetTiedDuration()));
            }
        return notes;
    }
    // The score's staves as the conversion tests read them, with each staff's name.
    static std::vector<std::vector<std::string>> Staves(CScore& score) {
        std::vector<std::vector<std::string>> staves;
        for (int p = 0; p < score.GetPartCount(); ++p) {
            CSystemManager* grid = score.GetPart(p)->GetSystemManager();
            for (int s = 0; s < grid->GetStaffCount(); ++s) {
                std::vector<std::string> rows{grid->GetStaff(s)->GetName()};
                for (const std::string& clef : Clefs(*grid->GetStaff(s)))
                    rows.push_back("clef " + clef);
                for (const std::string& row : DescribeStaff(*grid->GetStaff(s)))
                    rows.push_back(row);
                staves.push_back(rows);
            }
        }
        return staves;
    }

    CTestHome m_home;
    fs::path m_program;
    CMemoryProfileStore m_profile;
    CScriptedAnswerer m_answerer;
    std::string m_name = "quillora";
    std::vector<char*> m_argv;
    int m_argc = 1;
    std::unique_ptr<CQuillora4App> m_app;
    CQtProgressWindowFactory m_progressWindows;
};

// The notes of one measure of the trio, by staff, as the score shows them.
const std::vector<std::string> kViolin{"Violin I",  "clef 0:1",  "0:0:q74",  "0:128:q77", "0:256:q82",
                                       "1:0:h81",   "1:256:q79", "2:0:h.77", "3:0:q72",   "3:128:q76",
                                       "3:256:q77", "4:0:h.70~", "5:0:q70",  "5:128:rh"};
// The cello's dotted half F2 ends at the bar line where the next measure starts with F2: the conversion
// ties them. Its last measure holds the whole-measure rest, in the measure's middle.
const std::vector<std::string> kCello{"Cello",     "clef 0:2",  "0:0:h46",   "0:256:q41",
                                      "1:0:h51",   "1:256:q48", "2:0:h.41~", "3:0:h41",
                                      "3:256:q45", "4:0:h.46",  "5:192:rw"};

// The staves with the whole-measure rests at the measure's start: a score file read back gives them the time
// of their voice, which is the measure's start.
std::vector<std::vector<std::string>>
WithMeasureRestsAtTheStart(std::vector<std::vector<std::string>> staves) {
    for (std::vector<std::string>& rows : staves)
        for (std::string& row : rows)
            if (const size_t at = row.find(":192:rw"); at != std::string::npos)
                row.replace(at, 7, ":0:rw");
    return staves;
}

} // namespace

TEST_F(MidiConversionTest, AMidiFileBecomesANewScoreDocumentThatSavesAndReadsBack) {
    CQuillora4Doc* midiDocument = OpenMidi(fs::path(QUILLORA_TEST_DATA) / "midi" / "conversion-trio.mid");
    ASSERT_NE(midiDocument, nullptr);
    EXPECT_EQ(StateOf(kConvert), std::make_pair(true, -1));
    const size_t before = ScoreDocuments().size();

    // Measures per system "2"; the rest as the dialog opens (1/16 grids, note-off quantization, one voice).
    m_answerer.answers = {Dialog({"1138=2"})};
    ASSERT_TRUE(Frame()->RouteCommand(kConvert));
    Spin();
    ASSERT_EQ(m_answerer.asked.size(), 1u) << ::testing::PrintToString(m_answerer.Texts());
    EXPECT_EQ(m_answerer.asked[0].caption, "MIDI To ZUD");
    ASSERT_EQ(ScoreDocuments().size(), before + 1);
    auto* scoreDocument = dynamic_cast<CQuillora4Doc*>(ScoreDocuments().back().get());
    ASSERT_NE(scoreDocument, nullptr);
    ASSERT_TRUE(scoreDocument->HasScore());
    EXPECT_NE(scoreDocument->GetMidi(), nullptr);
    EXPECT_EQ(CMidiScoreConverter::GetCurrent(), nullptr);

    // The MIDI document keeps its quantized sequence: the violin's first note starts on the beat and ends on
    // the next one (it came 2 ticks late and 3 early).
    EXPECT_TRUE(midiDocument->IsModified());
    const std::vector<std::string> quantized = Notes(*midiDocument->GetMidi());
    EXPECT_NE(std::find(quantized.begin(), quantized.end(), "0 74 96"), quantized.end());
    EXPECT_FALSE(midiDocument->IsBusy());

    // Three staves in one part: the violin in the treble clef, the cello in the bass clef, the drums on a
    // two-line percussion staff; two flats and 3/4 everywhere but on the drums, quarter = 100.
    CScore* score = scoreDocument->GetScore();
    ASSERT_EQ(score->GetPartCount(), 1);
    CSystemManager* grid = score->GetPart(0)->GetSystemManager();
    ASSERT_EQ(grid->GetStaffCount(), 3);
    ASSERT_EQ(grid->GetSystemCount(), 6);
    const std::vector<std::vector<std::string>> staves = Staves(*score);
    EXPECT_EQ(staves[0], kViolin);
    EXPECT_EQ(staves[1], kCello);
    EXPECT_EQ(staves[2][0], "Drums");
    EXPECT_EQ(staves[2][1], "clef 0:10");
    EXPECT_TRUE(grid->GetStaff(2)->IsPercussion());
    EXPECT_EQ(grid->GetStaff(2)->GetMeasure(0)->GetVisibleLineCount(), 2);
    for (int s = 0; s < 2; ++s) {
        const CKeySignatureChunk* key = grid->GetStaff(s)->GetMeasure(0)->GetKeySignature();
        ASSERT_NE(key, nullptr) << s;
        EXPECT_EQ(key->GetCount(), 2);
        EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kFlats);
    }
    int32_t numerator = 0, denominator = 0;
    grid->GetSystem(0)->GetTimeSignature()->GetMeter(numerator, denominator);
    EXPECT_EQ(numerator, 3);
    EXPECT_EQ(denominator, 4);
    int32_t unit = 0, dots = 0, rate = 0;
    score->GetDefaultTempo(unit, dots, rate);
    EXPECT_EQ(rate, 100);
    // The new score's own sequence plays what it shows: the violin's first note of a quarter at 120 ticks
    // per quarter.
    const std::vector<std::string> played = Notes(*scoreDocument->GetMidi());
    EXPECT_NE(std::find(played.begin(), played.end(), "0 74 120"), played.end());

    // Its window shows the score.
    CQuillora4View* view = scoreDocument->FindScoreView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Frame()->GetActiveView(), view);
    Frame()->resize(1600, 1300);
    view->GetParentFrame()->showMaximized();
    Spin();
    view->OnDraw();
    const fs::path png = fs::path(QUILLORA_BUILD_DIR) / "midi-conversion-score.png";
    ASSERT_TRUE(view->GetBackBuffer().save(QString::fromStdString(png.string())));
    std::printf("converted score: %s\n", png.c_str());
    view->ZoomTo(view->GetZoom() * 200 / view->GetZoomPercent(), 0, 0, 0, true);
    view->ScrollView(0, 0);
    view->OnDraw();
    const fs::path zoomed = fs::path(QUILLORA_BUILD_DIR) / "midi-conversion-score-200.png";
    ASSERT_TRUE(view->GetBackBuffer().save(QString::fromStdString(zoomed.string())));
    std::printf("converted score at 200 %%: %s\n", zoomed.c_str());

    // Saved as a score file and read back: the same staves.
    const fs::path zud = m_home.Root() / "trio.zud";
    ASSERT_TRUE(scoreDocument->SaveAs(zud.string(), CQuillora4Doc::SaveZud, true));
    CQuillora4Doc reread;
    ASSERT_TRUE(reread.OnOpenDocument(zud.string()));
    ASSERT_NE(reread.GetScore(), nullptr);
    EXPECT_EQ(Staves(*reread.GetScore()), WithMeasureRestsAtTheStart(staves));

    // "ZUD View" of the score document shows its window; of the MIDI document it converts again.
    EXPECT_EQ(StateOf(kConvert).first, false);
    ASSERT_TRUE(Frame()->RouteCommand(kZudView));
    EXPECT_EQ(Frame()->GetActiveView(), view);
    m_answerer.asked.clear();
    m_answerer.answers = {Dialog({}, 2)};
    midiDocument->OnZudView();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].caption, "MIDI To ZUD");
    EXPECT_EQ(ScoreDocuments().size(), before + 1);
}

TEST_F(MidiConversionTest, CancelInTheProgressDialogMakesNoDocumentAndKeepsTheQuantizedSequence) {
    Track conductor{Meter(0, 4, 2)};
    Track melody{TrackName(0, "Melody")};
    for (int m = 0; m < 40; ++m)
        AddNote(melody, m * 480 + 5, 470, 0, 60 + m % 12);
    CQuillora4Doc* midiDocument = OpenMidi(WriteFile("long.mid", FileBytes(1, 120, {conductor, melody})));
    ASSERT_NE(midiDocument, nullptr);
    // The user presses Cancel as soon as the progress window runs; the worker waits for the window's loop
    // to make its first staff, so it sees the cancel after its first measure.
    struct CCancelAtOnce : public IProgressWindowFactory {
        void RunModal(CProgressDlg& dialog) override {
            dialog.UserCancel();
            window.RunModal(dialog);
        }
        CQtProgressWindowFactory window;
    } factory;
    CProgressDlg::SetWindowFactory(&factory);
    const size_t before = ScoreDocuments().size();
    m_answerer.answers = {Dialog({})};
    ASSERT_TRUE(Frame()->RouteCommand(kConvert));
    Spin();
    // The program's own kind of progress window again for the rest of the run.
    CProgressDlg::SetWindowFactory(&m_progressWindows);
    EXPECT_EQ(ScoreDocuments().size(), before);
    EXPECT_EQ(CMidiScoreConverter::GetCurrent(), nullptr);
    // The quantization stays: every note starts on a 16th.
    for (const std::string& note : Notes(*midiDocument->GetMidi()))
        EXPECT_EQ(std::stoi(note) % 30, 0) << note;
    EXPECT_TRUE(midiDocument->IsModified());
    // Nothing was reported: no box after the dialog.
    EXPECT_EQ(m_answerer.asked.size(), 1u) << ::testing::PrintToString(m_answerer.Texts());
}

TEST_F(MidiConversionTest, ASecondConversionIsRefusedWhileOneRuns) {
    Track conductor{Meter(0, 4, 2)};
    Track melody;
    AddNote(melody, 0, 480, 0, 60);
    CQuillora4Doc* midiDocument = OpenMidi(WriteFile("one.mid", FileBytes(1, 120, {conductor, melody})));
    ASSERT_NE(midiDocument, nullptr);
    const size_t before = ScoreDocuments().size();
    CMidiScoreConverter running;
    ASSERT_TRUE(running.IsActive());
    ASSERT_TRUE(Frame()->RouteCommand(kConvert));
    Spin();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].kind, SUiQuestion::MessageBox);
    EXPECT_EQ(m_answerer.asked[0].text, LoadString(47386));
    EXPECT_EQ(ScoreDocuments().size(), before);
    EXPECT_FALSE(midiDocument->IsModified()) << "nothing was quantized";
}

TEST_F(MidiConversionTest, NotesWithoutAVoiceAreReportedAfterTheConversion) {
    // Three notes over each other, starting apart: with two voices the third finds none, in each of two
    // measures.
    Track conductor{Meter(0, 4, 2)};
    Track melody;
    for (int m = 0; m < 2; ++m) {
        AddNote(melody, m * 480, 480, 0, 60);
        AddNote(melody, m * 480 + 120, 240, 0, 64);
        AddNote(melody, m * 480 + 240, 120, 0, 67);
    }
    ASSERT_NE(OpenMidi(WriteFile("three.mid", FileBytes(1, 120, {conductor, melody}))), nullptr);
    m_answerer.answers = {Dialog({"1140=2"}), {1, 0, {}}};
    ASSERT_TRUE(Frame()->RouteCommand(kConvert));
    Spin();
    ASSERT_EQ(m_answerer.asked.size(), 2u) << ::testing::PrintToString(m_answerer.Texts());
    EXPECT_EQ(m_answerer.asked[1].text, LoadString(47387, "2"));
}

TEST_F(MidiConversionTest, TheCommandsSitInTheMidiWindowsMenuAndFollowTheDocument) {
    Track conductor{Meter(0, 4, 2)};
    Track melody;
    AddNote(melody, 0, 480, 0, 60);
    ASSERT_NE(OpenMidi(WriteFile("menu.mid", FileBytes(1, 120, {conductor, melody}))), nullptr);
    std::vector<std::string> items;
    for (QAction* top : Frame()->menuBar()->actions())
        if (top->menu() && top->isVisible())
            for (QAction* action : top->menu()->actions())
                if (action->data().toUInt() == kConvert || action->data().toUInt() == kZudView)
                    items.push_back(top->text().toStdString() + " > " + action->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"&MIDI > Convert MIDI to &ZUD...", "&MIDI > ZUD View"}));
    EXPECT_EQ(StateOf(kConvert), std::make_pair(true, -1));
    EXPECT_EQ(StateOf(kZudView), std::make_pair(true, -1));

    // The Open MIDI shortcut: the MIDI window of the next file opened asks for the conversion at once.
    m_answerer.answers = {Dialog({}, 2)};
    m_app->SetModeFlag(CQuillora4App::ModeOpenMidiShortcut);
    ASSERT_NE(
        m_app->OpenDocumentFile(WriteFile("shortcut.mid", FileBytes(1, 120, {conductor, melody})).string()),
        nullptr);
    Spin();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].caption, "MIDI To ZUD");

    // The task window's "MIDI to ZUD" asks for a MIDI file and converts it; when the file dialog is
    // cancelled, the next MIDI file opened is not converted.
    const std::string task = WriteFile("task.mid", FileBytes(1, 120, {conductor, melody})).string();
    m_answerer.asked.clear();
    m_answerer.answers = {SUiAnswer{1, 0, {}, 0, {task}}, Dialog({}, 2)};
    EXPECT_EQ(StateOf(Command::TaskOpenMidi).first, true);
    ASSERT_TRUE(Frame()->RouteCommand(Command::TaskOpenMidi));
    Spin();
    ASSERT_EQ(m_answerer.asked.size(), 2u);
    EXPECT_EQ(m_answerer.asked[0].kind, SUiQuestion::OpenFileChooser);
    EXPECT_EQ(m_answerer.asked[1].caption, "MIDI To ZUD");
    m_answerer.asked.clear();
    m_answerer.answers = {SUiAnswer{2, 0, {}, 0, {}}};
    ASSERT_TRUE(Frame()->RouteCommand(Command::TaskOpenMidi));
    EXPECT_FALSE(m_app->TestModeFlag(CQuillora4App::ModeOpenMidiShortcut));
    ASSERT_NE(
        m_app->OpenDocumentFile(WriteFile("later.mid", FileBytes(1, 120, {conductor, melody})).string()),
        nullptr);
    Spin();
    EXPECT_EQ(m_answerer.asked.size(), 1u) << "only the file dialog was asked";
}

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
