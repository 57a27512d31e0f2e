// Capturing drum styles from the percussion notes of a MIDI sequence: the capture itself, the dialog's range
// and OK rules without a window, and the document's Generate Drum Pattern command answered by script.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/CmdTarget.h"
#include "app/Quillora4Doc.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiNote.h"
#include "platform/MessageBox.h"
#include "platform/UiRequests.h"
#include "score/instruments/DrumStyle.h"
#include "tests/midi/model/MidiModelFixture.h"
#include "tests/score/instruments/InstrumentTestSupport.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "ui/instruments/drums/DrumTrackCreateDialog.h"
#include "ui/instruments/drums/DrumTrackCreateDialogModel.h"

namespace {

constexpr uint32_t kGenerateDrumPattern = 22466;

// One part at 120 ticks per quarter: the conductor track and two tracks, four 4/4 systems of 480 ticks
// (starting at 0, 480, 960 and 1440) and a fifth system of two 4/4 bars from 1920. Notes go in with undo, in
// track 1 unless told.
class DrumCapture : public InstrumentFolders {
protected:
    void SetUp() override {
        InstrumentFolders::SetUp();
        document.instruments.SetDocument(&document);
        part = document.AddPart(3, 5);
        part->GetSystem(4)->SetMeasureCount(2);
        drums = document.instruments.GetPercussionInstrument();
        piano = document.instruments.CreateInstrument();
        piano->SetChannel(0);
    }
    CMidiNote* AddNote(int32_t tick, int32_t duration, int32_t key, bool percussion = true,
                       CMidiPart* in = nullptr, int track = 1) {
        CMidiPart* into = in ? in : part;
        CMidiNote* note = nullptr;
        document.transaction.Begin(0);
        CMidiSystem* system = into->FindSystemAt(tick, false);
        note = InsertMidiNote(&document.transaction, system->GetMeasureOf(into->GetTrack(track)),
                              percussion ? drums : piano, tick - system->GetStartTick(), duration, key, 90);
        document.transaction.End();
        return note;
    }
    CDrumStyle Capture(CMidiTrack* track, int32_t first, int32_t length) {
        CDrumStyle style;
        style.SetName("Probe");
        CaptureDrumEvents(document.midi, {track, first, length}, style);
        return style;
    }

    CMidiModelDocument document;
    CMidiPart* part = nullptr;
    CMidiInstrument* drums = nullptr;
    CMidiInstrument* piano = nullptr;
};

std::vector<CDrumEvent> Events(const CDrumStyle& style) {
    return {style.GetEvents().begin(), style.GetEvents().end()};
}

CDrumEvent Event(uint16_t measure, uint8_t beat, uint16_t fraction, uint8_t key, uint16_t duration) {
    CDrumEvent event;
    event.measure = measure;
    event.beat = beat;
    event.fraction = fraction;
    event.key = key;
    event.duration = duration;
    event.velocity = 90;
    return event;
}

} // namespace

TEST_F(DrumCapture, NotesBecomeBeatRelativeEventsOfTheRange) {
    AddNote(130, 60, 42);                        // measure 1: beat 1, 83 thousandths, half a beat
    AddNote(480 + 240, 120, 38);                 // measure 2, beat 2
    AddNote(480 + 100, 120, 60, false);          // a piano note is no drum
    AddNote(400, 200, 49);                       // a roll tied across the bar line into measure 2
    AddNote(960 + 10, 30, 36, true, nullptr, 2); // measure 3, the second track
    AddNote(1920 + 480 + 120, 60, 46);           // the second bar of the two-bar system (measure 6)
    AddNote(1440 + 10, 60, 64, false);           // measure 4 holds a piano note only
    ASSERT_NE(part->FindSystemAt(400, false)->GetMeasureOf(part->GetTrack(1)), nullptr);

    // The first two measures of track 1: the roll once, with its whole 200 ticks; the piano note left out.
    CDrumStyle two = Capture(part->GetTrack(1), 1, 2);
    EXPECT_EQ(Events(two), (std::vector<CDrumEvent>{Event(0, 1, 83, 42, 500), Event(0, 3, 333, 49, 1666),
                                                    Event(1, 2, 0, 38, 1000)}));
    EXPECT_EQ(two.GetMeasures(), 2);
    EXPECT_EQ(two.GetBeats(), 4);
    EXPECT_EQ(two.GetName(), "Probe");

    // From measure 2 on, the events count from the range's first measure; the roll started before it.
    EXPECT_EQ(Events(Capture(part->GetTrack(1), 2, 1)), (std::vector<CDrumEvent>{Event(0, 2, 0, 38, 1000)}));

    // Every track: the second track's note joins in time order.
    const std::vector<CDrumEvent> all = Events(Capture(nullptr, 2, 2));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1], Event(1, 0, 83, 36, 250));

    // A two-bar system is captured bar by bar: its second bar is measure 6, with its own bar's timing.
    EXPECT_EQ(Events(Capture(part->GetTrack(1), 6, 1)), (std::vector<CDrumEvent>{Event(0, 1, 0, 46, 500)}));
    CDrumStyle whole = Capture(part->GetTrack(1), 5, 2);
    EXPECT_EQ(Events(whole), (std::vector<CDrumEvent>{Event(1, 1, 0, 46, 500)}));
    EXPECT_EQ(whole.GetMeasures(), 2);

    // Two measures of which only the first has notes give a two-measure pattern whose second is silent.
    CDrumStyle silentEnd = Capture(part->GetTrack(2), 3, 2);
    EXPECT_EQ(silentEnd.GetEvents().size(), 1u);
    EXPECT_EQ(silentEnd.GetMeasures(), 2);

    // A length past the end stops at the part's last measure.
    EXPECT_EQ(Capture(part->GetTrack(1), 6, 40).GetMeasures(), 1);
    // A range of piano notes only gives no events.
    EXPECT_FALSE(Capture(part->GetTrack(1), 4, 1).HasEvents());

    // A note longer than the field can hold (600 beats) keeps the longest duration, not a wrapped one.
    CDrumEvent longRoll;
    longRoll.SetTiming(130, 120 * 600, 480, 4);
    EXPECT_EQ(longRoll.duration, 0xFFFF);
    EXPECT_EQ(longRoll.fraction, 83);
}

TEST_F(DrumCapture, AllTakesEveryPartOnTheFirstPartsMeasures) {
    // A second part whose systems are 3/4 (360 ticks): its notes are placed by the first part's 4/4 bars.
    CMidiPart* second = document.AddPart(2, 4);
    for (int i = 0; i < second->GetSystemCount(); ++i)
        second->GetSystem(i)->SetSignatureFields(3, 4, 120, 8);
    AddNote(720 + 30, 60, 51, true, second); // tick 750: measure 2 of the first part, 270 into it
    AddNote(60, 60, 42);
    const std::vector<CDrumEvent> all = Events(Capture(nullptr, 1, 2));
    EXPECT_EQ(all, (std::vector<CDrumEvent>{Event(0, 0, 500, 42, 500), Event(1, 2, 250, 51, 500)}));
    // Only the second part's track: its own 3/4 measures (tick 750 is 30 ticks into its third measure).
    EXPECT_EQ(Events(Capture(second->GetTrack(1), 3, 1)),
              (std::vector<CDrumEvent>{Event(0, 0, 250, 51, 500)}));
}

TEST_F(DrumCapture, RangeFollowsTheSource) {
    CMidiPart* second = document.AddPart(2, 2);
    CDrumTrackCreateModel model(&document.midi);
    model.SetLength(3);
    model.Init();
    // The tracks by their full names and "All", sorted; "All" chosen over the whole sequence (6 measures).
    std::vector<std::string> texts;
    for (const auto& line : model.GetSourceLines())
        texts.push_back(line.text);
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts.front(), "All");
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
    EXPECT_EQ(model.GetSourceLines()[size_t(model.GetSourceIndex())].track, nullptr);
    EXPECT_EQ(model.GetTotalMeasures(), 6);
    EXPECT_EQ(model.GetGenreLines().front().text, "AfroCuban");
    EXPECT_EQ(model.GetGenreLines()[size_t(model.FindGenreLine(0))].text, "Rock");

    struct SCase {
        int32_t first, length, wantFirst, wantLength;
    };
    for (const SCase& c :
         {SCase{9, 1, 6, 1}, SCase{2, 0, 2, 1}, SCase{4, 10, 4, 3}, SCase{0, 2, 1, 2}, SCase{-5, -5, 1, 1}}) {
        model.SetFirstMeasure(c.first);
        model.SetRangeLength(c.length);
        EXPECT_EQ(model.GetFirstMeasure(), c.wantFirst) << c.first << "," << c.length;
        EXPECT_EQ(model.GetLength(), c.wantLength) << c.first << "," << c.length;
        EXPECT_EQ(model.GetLengthMax(), 6 - model.GetFirstMeasure() + 1);
    }
    // The second part's track has two measures: the range shrinks with the source.
    model.SetFirstMeasure(2);
    model.SetRangeLength(4);
    for (size_t i = 0; i < model.GetSourceLines().size(); ++i)
        if (model.GetSourceLines()[i].track == second->GetTrack(1))
            model.SetSourceIndex(int(i));
    EXPECT_EQ(model.GetTotalMeasures(), 2);
    EXPECT_EQ(model.GetFirstMeasure(), 2);
    EXPECT_EQ(model.GetLength(), 1);
}

TEST_F(DrumCapture, OkChecksTheNameAndKeepsAnExistingStyleUnlessAllowed) {
    AddNote(0, 120, 36);
    CDrumTrackCreateModel model(&document.midi);
    model.Init();
    int asked = 0;
    auto answer = [&asked](bool yes) {
        return [&asked, yes] {
            ++asked;
            return yes;
        };
    };
    EXPECT_EQ(model.Accept(answer(true)), CDrumTrackCreateModel::EmptyName);
    for (const char* name : {"../Rock", "a/b", "a\\b", "..", "Tab\tName"}) {
        model.SetName(name);
        EXPECT_EQ(model.Accept(answer(true)), CDrumTrackCreateModel::InvalidName) << name;
    }
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(fs::exists(UserFolder() / "Style"));

    model.SetName("Beat One");
    model.SetGenre(16);
    ASSERT_EQ(model.Accept(answer(true)), CDrumTrackCreateModel::Saved);
    EXPECT_EQ(asked, 0);
    const fs::path file = UserFolder() / "Style" / "Beat One.qld";
    const std::string saved = ReadText(file);
    CDrumStyle back;
    back.SetName("Beat One");
    ASSERT_TRUE(back.Load(true));
    EXPECT_EQ(back.GetGenre(), 16);
    EXPECT_EQ(Events(back), (std::vector<CDrumEvent>{Event(0, 0, 0, 36, 1000)}));

    // The style exists now: No keeps the old file as it was, Yes writes the new capture.
    AddNote(240, 120, 38);
    EXPECT_EQ(model.Accept(answer(false)), CDrumTrackCreateModel::KeptExisting);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadText(file), saved);
    EXPECT_EQ(model.Accept(answer(true)), CDrumTrackCreateModel::Saved);
    EXPECT_NE(ReadText(file), saved);

    // A shipped style of the name counts as existing too.
    WriteBytes(ProgramFolder() / "Style" / "Shipped.qld", back.ToFileBytes());
    model.SetName("Shipped");
    EXPECT_EQ(model.Accept(answer(false)), CDrumTrackCreateModel::KeptExisting);
    EXPECT_FALSE(fs::exists(UserFolder() / "Style" / "Shipped.qld"));

    // A range without drum notes saves nothing.
    model.SetName("Nothing");
    model.SetFirstMeasure(4);
    EXPECT_EQ(model.Accept(answer(true)), CDrumTrackCreateModel::NoEvents);
    EXPECT_FALSE(fs::exists(UserFolder() / "Style" / "Nothing.qld"));
}

namespace {

// Answers the capture dialog round by round (actions, button) and the message boxes with the given buttons
// in order (OK when none is left); every message is recorded. The first round writes the dialog's picture.
class CCaptureUser : public IUiAnswerer {
public:
    CCaptureUser() { SetUiAnswerer(this); }
    ~CCaptureUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            if (!boxes.empty()) {
                answer.button = boxes.front();
                boxes.erase(boxes.begin());
            }
            return answer;
        }
        captions.push_back(question.caption);
        if (each)
            each(FindDialog());
        answer.button = 2;
        if (!rounds.empty()) {
            answer.paths = rounds.front().first;
            answer.button = rounds.front().second;
            rounds.erase(rounds.begin());
        }
        return answer;
    }
    static QDialog* FindDialog() {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->objectName() == "274")
                return dialog;
        return nullptr;
    }
    std::vector<std::pair<std::vector<std::string>, int>> rounds;
    std::vector<int> boxes;
    std::function<void(QDialog*)> each;
    std::vector<std::string> captions;
    std::vector<std::string> messages;
};

// A score document of one staff and four 4/4 columns, its sequence built from the score, with drum notes
// put into the staff's track: a bass drum on every beat of measure 1 and a snare on beat 2 of measure 3.
class GenerateDrumPattern : public InstrumentFolders {
protected:
    void SetUp() override {
        InstrumentFolders::SetUp();
        // The score as a document holds it: one staff and four columns, written as a score file and opened.
        auto score = std::make_unique<CScore>();
        CScore* raw = score.get();
        source.SetScore(std::move(score));
        auto made = std::make_unique<CPart>(101);
        made->SetScore(raw);
        made->GetSystemManager()->CreateStaff(0, 0, 0);
        for (int column = 0; column < 4; ++column)
            made->GetSystemManager()->InsertSystemAt(column, CSystem::kDefaultWidth,
                                                     CBarlineChunk::TypeSingle);
        raw->AddPart(std::move(made));
        const std::string path = (Root() / "drums.zud").string();
        ASSERT_TRUE(source.SaveRecoveryCopy(path));
        ASSERT_TRUE(document.OnOpenDocument(path));
        CMidi* midi = document.GetMidi();
        ASSERT_NE(midi, nullptr);
        CMidiPart* part = midi->GetPart(0);
        ASSERT_NE(part, nullptr);
        ASSERT_GE(part->GetTrackCount(), 2);
        track = part->GetTrack(1);
        CMidiInstrument* drums = document.GetInstrumentList()->GetPercussionInstrument();
        const int32_t bar = part->GetSystem(0)->GetMeasureLength();
        const int32_t beat = bar / 4;
        auto add = [&](int32_t tick, int32_t key) {
            CMidiSystem* system = part->FindSystemAt(tick, false);
            document.GetTransaction()->Begin(0);
            ASSERT_NE(InsertMidiNote(document.GetTransaction(), system->GetMeasureOf(track), drums,
                                     tick - system->GetStartTick(), beat / 2, key, 100),
                      nullptr);
            document.GetTransaction()->End();
        };
        for (int i = 0; i < 4; ++i)
            add(i * beat, 36);
        add(2 * bar + beat, 38);
    }
    bool Enabled() {
        CCmdUI ui;
        ui.id = kGenerateDrumPattern;
        return document.OnCmdMsg(kGenerateDrumPattern, &ui) && ui.enabled;
    }
    fs::path StyleFile(const std::string& name) const { return UserFolder() / "Style" / (name + ".qld"); }

    CQuillora4Doc source;
    CQuillora4Doc document;
    CMidiTrack* track = nullptr;
};

} // namespace

TEST_F(GenerateDrumPattern, CapturesThroughTheCommandAndRemembersTheStyle) {
    EXPECT_TRUE(Enabled());
    CQuillora4Doc empty;
    CCmdUI ui;
    EXPECT_TRUE(empty.OnCmdMsg(kGenerateDrumPattern, &ui));
    EXPECT_FALSE(ui.enabled);

    CCaptureUser user;
    // Round 1: no name (61467). Round 2: measure 2 holds no drums (61469). Round 3: measures 1 to 3.
    user.rounds = {{{}, 1},
                   {{"Name=Four On Floor", "Style=Swing", "Begining measure=2", "Length=1"}, 1},
                   {{"Begining measure=1", "Length=3"}, 1}};
    int round = 0;
    user.each = [&](QDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        if (round++ != 0)
            return;
        // As it opens: "All" chosen, measure 1, length 1, the whole sequence of 4 measures.
        auto* source = dialog->findChild<QComboBox*>("20996");
        auto* first = dialog->findChild<QSpinBox*>("1167");
        auto* length = dialog->findChild<QSpinBox*>("1169");
        ASSERT_TRUE(source && first && length);
        EXPECT_EQ(source->currentText(), "All");
        EXPECT_EQ(source->count(), 1 + document.GetMidi()->GetPart(0)->GetTrackCount());
        EXPECT_EQ(first->maximum(), 4);
        EXPECT_EQ(length->value(), 1);
        EXPECT_EQ(length->maximum(), 4);
        dialog->show();
        QApplication::processEvents();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        const std::string path = std::string(QUILLORA_BUILD_DIR) + "/drum-pattern-capture.png";
        EXPECT_TRUE(dialog->grab().save(QString::fromStdString(path)));
        std::printf("Capture dialog: %s\n", path.c_str());
        dialog->hide();
    };
    document.OnCmdMsg(kGenerateDrumPattern, nullptr);
    EXPECT_EQ(user.captions, std::vector<std::string>(3, "Generate Automatic Drumtrack Pattern"));
    EXPECT_EQ(user.messages, (std::vector<std::string>{"Please enter name for new style.",
                                                       "There aren't drum events in selected region. Please "
                                                       "correct your selection."}));

    CDrumStyle saved;
    saved.SetName("Four On Floor");
    ASSERT_TRUE(fs::exists(StyleFile("Four On Floor")));
    ASSERT_TRUE(saved.Load(true));
    EXPECT_EQ(saved.GetGenre(), 16); // Swing
    EXPECT_EQ(saved.GetMeasures(), 3);
    EXPECT_EQ(saved.GetEvents().size(), 5u);
    EXPECT_EQ(saved.GetEvents().back().measure, 2);
    EXPECT_EQ(saved.GetEvents().back().beat, 1);
    EXPECT_EQ(document.GetDrumStyle().GetName(), "Four On Floor");
    EXPECT_EQ(document.GetDrumStyle().GetGenre(), 16);

    // The next run opens on the remembered name and genre; the existing style kept (No) leaves the file
    // untouched and the dialog open, and Cancel then ends it without a change.
    const std::string before = ReadText(StyleFile("Four On Floor"));
    CCaptureUser again;
    again.rounds = {{{"Length=1"}, 1}, {{}, 2}};
    again.boxes = {MessageBoxResult::No};
    again.each = [&](QDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>("1172");
        auto* genre = dialog->findChild<QComboBox*>("1171");
        ASSERT_TRUE(name && genre);
        EXPECT_EQ(name->text(), "Four On Floor");
        EXPECT_EQ(genre->currentText(), "Swing");
    };
    document.OnCmdMsg(kGenerateDrumPattern, nullptr);
    EXPECT_EQ(again.captions.size(), 2u);
    EXPECT_EQ(again.messages,
              (std::vector<std::string>{"Style exist!\nOverwrite previous style definition?"}));
    EXPECT_EQ(ReadText(StyleFile("Four On Floor")), before);
}
