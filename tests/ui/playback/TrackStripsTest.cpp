// The track strips as the user meets them: the rows a score or a MIDI file gives, their numbers and colour
// bands, the controls by their ids, and the edits made through them: volume and pan, mute and solo, channel
// and port, the staff name, the channel box's colour, the scroll bars; with a picture of the window.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestRig.h"
#include "ScoreMidiDocument.h"
#include "midi/files/MidiFileReader.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiParams.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiPlayback.h"
#include "platform/UiRequests.h"
#include "score/instruments/InstrumentSets.h"
#include "score/model/ClefChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/ProgramSettings.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/app/TestDocuments.h"
#include "ui/playback/MidiConsole.h"
#include "ui/playback/TrPlDlg.h"
#include "ui/playback/TrPlStrip.h"
#include "ui/playback/kit/ChanBox.h"
#include "ui/playback/kit/MCCheckBox.h"
#include "ui/playback/kit/MCComboBox.h"
#include "ui/playback/kit/MCScrollBar.h"

namespace {

using L = CTrPlLayout;

int Id(int row, int kind) {
    return CTrPlDlg::kFirstId + CTrPlDlg::kIdsPerRow * row + kind;
}

template <class T> T* Control(QWidget& window, int id) {
    return window.findChild<T*>(QString::number(id));
}

QString Text(QWidget& window, int row, int kind) {
    QLabel* label = Control<QLabel>(window, Id(row, kind));
    return label ? label->text() : QString("<none>");
}

void SavePicture(QWidget& window, const char* name) {
    window.show();
    QApplication::processEvents();
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
    EXPECT_TRUE(window.grab().save(QString::fromStdString(path)));
    std::printf("%s\n", path.c_str());
}

// Program settings with the colour mode the test names.
class CSettings : public IPropertiesOwner {
public:
    CSettings() { RegisterProgramSettings(*this); }
};

// A score document whose parts hold staves with one quarter note in each voice the test asks for; every
// edit is one undo group of the document's transaction.
class CStripsScore {
public:
    CStripsScore() {
        // The voices' instruments find their sequence through the document, as in the program.
        document.instruments.SetDocument(&document);
        document.editTransaction = &transaction;
    }
    ~CStripsScore() { document.editTransaction = nullptr; }

    // Adds parts of staffCount staves over two columns each; the sequence follows the score.
    void AddParts(int partCount, int staffCount) {
        for (int p = 0; p < partCount; ++p)
            document.AddPart(100 + p, staffCount, 2);
        document.midi->AttachToScore(document.score.get());
    }
    // A quarter E4 in the voice of the staff's first measure, its instrument on the channel.
    CMidiInstrument* AddVoice(int part, int row, int voice, int channel) {
        CMeasure* measure = document.Grid(part)->GetSystem(0)->GetMeasure(row);
        transaction.Begin(0);
        CVerticalEventChunk* event =
            CVerticalEventChunk::InsertVerticalEvent(&transaction, measure, 0x1000 + 0x400 * voice);
        auto* chord = event ? dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(
                                  &transaction, event, voice, CDurationChunk::kQuarter))
                            : nullptr;
        if (chord)
            CNoteChunk::InsertNoteChunk(&transaction, chord,
                                        0x80000 | (CClefChunk::GetMiddleCWord(CClefChunk::KindTreble) + 2));
        transaction.End();
        CMidiInstrument* instrument = Staff(part, row)->GetVoiceInstrument(voice, &document);
        EXPECT_NE(instrument, nullptr);
        if (instrument)
            instrument->SetChannel(uint8_t(channel));
        return instrument;
    }
    CStaff* Staff(int part, int row) const { return document.Grid(part)->GetStaff(row); }
    CMidi* Midi() const { return document.midi.get(); }

    CScoreMidiDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

// A MIDI document without score: the sequence a standard MIDI file gives, its instruments in the document's
// list.
class CMidiOnlyDocument : public CDocumentContext {
public:
    CMidiOnlyDocument() : instruments(&counter) {
        instruments.SetDocument(this);
        midi->SetDocument(this);
    }
    ~CMidiOnlyDocument() override { midi.reset(); }
    CMidi* GetMidi() override { return midi.get(); }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    COperationTransaction* GetTransaction() override { return &transaction; }

    // Reads a format-1 file: a conductor track, then one track with a note on each of the channels.
    bool Read(const std::vector<int>& channels) {
        std::vector<uint8_t> track;
        for (int channel : channels) {
            const auto status = uint8_t(channel & 0xF);
            track.insert(track.end(),
                         {0x00, uint8_t(0x90 | status), 64, 90, 0x60, uint8_t(0x80 | status), 64, 0});
        }
        track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
        std::vector<uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 120};
        const std::vector<uint8_t> conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1,
                                                0x20, 0x00, 0xFF, 0x2F, 0x00};
        for (const std::vector<uint8_t>* chunk :
             {&conductor, static_cast<const std::vector<uint8_t>*>(&track)}) {
            const auto size = uint32_t(chunk->size());
            bytes.insert(bytes.end(), {'M', 'T', 'r', 'k', uint8_t(size >> 24), uint8_t(size >> 16),
                                       uint8_t(size >> 8), uint8_t(size)});
            bytes.insert(bytes.end(), chunk->begin(), chunk->end());
        }
        CMidiFileReader reader("");
        return reader.Read(midi.get(), bytes.data(), int32_t(bytes.size()));
    }
    // The instrument of a channel.
    CMidiInstrument* OnChannel(int channel) const {
        for (int i = 0; i < instruments.GetCount(); ++i)
            if (instruments.GetAt(i)->GetChannel() == channel && instruments.GetAt(i)->GetEventUseCount() > 0)
                return instruments.GetAt(i);
        return nullptr;
    }

    ObjectIdCounter counter{0};
    CMidiInstrumentList instruments;
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    std::unique_ptr<CMidi> midi = std::make_unique<CMidi>();
};

class TrackStripsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No MIDI input on the test machine.
        SetMidiInputSource([] { return std::vector<std::string>(); });
        SetUiAnswerer(&answerer);
        SetMidiProgramSettings(&settings);
        // Two ports: the MIDI Mapper (A) and a synthesizer (B) with General MIDI names and drums on
        // channel 10.
        std::vector<CMidiOutDevice> devices = {CMidiOutDevice(-1, "MIDI Mapper"), CMidiOutDevice(0, "Synth")};
        for (CMidiOutDevice& device : devices)
            device.GetInstrumentMaps() = {SInstrumentMap{0, 7, 0x200}};
        GetMidiDeviceManager()->SetOutputDevices(devices, 0x3);
    }
    void TearDown() override {
        DeleteMidiDeviceManager();
        SetMidiProgramSettings(nullptr);
        SetUiAnswerer(nullptr);
        SetMidiInputSource(nullptr);
    }
    // The strips of a sequence in a parent as wide as the console's strips area.
    std::unique_ptr<CTrPlDlg> Strips(CMidi* midi) {
        auto strips = std::make_unique<CTrPlDlg>(midi, nullptr);
        strips->resize(780, strips->GetNaturalHeight());
        return strips;
    }

    CSettings settings;
    CScriptedAnswerer answerer;
};

TEST_F(TrackStripsTest, AStaffWithFourVoicesOnFourChannelsGivesFourRowsInOneBand) {
    CStripsScore score;
    score.AddParts(1, 2);
    for (int voice = 0; voice < 4; ++voice)
        score.AddVoice(0, 0, voice, voice);
    score.AddVoice(0, 1, 0, 4);
    auto strips = Strips(score.Midi());
    ASSERT_EQ(strips->GetRowCount(), 5);
    // The rows of the first staff by voice, their boxes showing the voice; then the second staff.
    const CStaff* treble = score.Staff(0, 0);
    for (int row = 0; row < 4; ++row) {
        int voice = -1;
        EXPECT_EQ(strips->GetRow(row)->GetInstrument()->GetStaffLink(&voice), treble);
        EXPECT_EQ(voice, row);
        EXPECT_EQ(Text(*strips, row, L::KindNumber), "1");
        CChanBox* box = Control<CChanBox>(*strips, Id(row, L::KindChannelBox));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString::asprintf("%2d", row + 1));
    }
    EXPECT_EQ(Text(*strips, 4, L::KindNumber), "2");
    // One light band for the four rows, a dark one for the fifth, light below.
    const STrPlBackground background = strips->GetBackground();
    ASSERT_EQ(background.bands.size(), 2u);
    EXPECT_EQ(background.rowBrush, (std::vector<int>{0, 0, 0, 0, 1}));
    EXPECT_EQ(background.restBrush, 0);
    EXPECT_EQ(strips->GetNaturalHeight(), strips->GetLayout().NextRowTop(5));

    // A score's rows: the staff-name list and the lock box, no name edit; the ids run 16 to a row.
    for (int row = 0; row < 5; ++row) {
        EXPECT_NE(Control<CMCComboBox>(*strips, Id(row, L::KindStaffName)), nullptr);
        EXPECT_EQ(Control<QLineEdit>(*strips, Id(row, L::KindNameEdit)), nullptr);
        for (int kind : {L::KindChannel, L::KindPort, L::KindInstrument, L::KindTransposition})
            EXPECT_NE(Control<CMCComboBox>(*strips, Id(row, kind)), nullptr) << kind;
        for (int kind : {L::KindLock, L::KindMute, L::KindSolo})
            EXPECT_NE(Control<CMCCheckBox>(*strips, Id(row, kind)), nullptr) << kind;
        for (int kind : {L::KindVolume, L::KindPan})
            EXPECT_NE(Control<CMCScrollBar>(*strips, Id(row, kind)), nullptr) << kind;
        EXPECT_EQ(Text(*strips, row, L::KindVolumeText), "100");
        EXPECT_EQ(Text(*strips, row, L::KindPanText), "0");
    }
    EXPECT_TRUE(Control<CMCCheckBox>(*strips, Id(0, L::KindLock))->isVisibleTo(strips.get()));
    // The controls lie where the template puts them, one row step apart.
    const STrPlRect second = strips->GetRow(1)->GetRect();
    EXPECT_EQ(second.top, strips->GetLayout().firstRow.top + strips->GetLayout().rowStep);
    const STrPlRect mute = L::ControlRect(second, strips->GetLayout().entries[L::KindMute]);
    EXPECT_EQ(Control<QWidget>(*strips, Id(1, L::KindMute))->geometry(),
              QRect(mute.left, mute.top, mute.Width(), mute.Height()));
    SavePicture(*strips, "track-strips.png");
}

TEST_F(TrackStripsTest, RowsAreNumberedByTrackWithThePartFromThreePartsOn) {
    for (const auto& [parts, expected] :
         {std::pair{2, std::vector<QString>{"1", "2", "1", "2"}},
          std::pair{3, std::vector<QString>{"1:1", "1:2", "2:1", "2:2", "3:1", "3:2"}}}) {
        CStripsScore score;
        score.AddParts(parts, 2);
        for (int part = 0; part < parts; ++part)
            for (int row = 0; row < 2; ++row)
                score.AddVoice(part, row, 0, 2 * part + row);
        auto strips = Strips(score.Midi());
        std::vector<QString> numbers;
        for (int row = 0; row < strips->GetRowCount(); ++row)
            numbers.push_back(Text(*strips, row, L::KindNumber));
        EXPECT_EQ(numbers, expected) << parts;
    }
}

TEST_F(TrackStripsTest, ASequenceWithoutTracksGivesAnEmptyWindowInTheDarkBrush) {
    CMidiOnlyDocument document;
    auto strips = Strips(document.midi.get());
    EXPECT_EQ(strips->GetRowCount(), 0);
    EXPECT_EQ(strips->findChild<QWidget*>(QString::number(CTrPlDlg::kFirstId)), nullptr);
    EXPECT_EQ(strips->GetNaturalHeight(), strips->GetLayout().firstRow.top);
    strips->resize(300, 60);
    const QImage picture = strips->grab().toImage();
    EXPECT_EQ(picture.pixelColor(150, 30), strips->GetBrushColor(1));
    EXPECT_NE(strips->GetBrushColor(0), strips->GetBrushColor(1));
    // Without a sequence at all the same.
    auto none = Strips(nullptr);
    EXPECT_EQ(none->GetRowCount(), 0);
}

TEST_F(TrackStripsTest, DraggingAVolumeSliderWhileStoppedWritesOnlyOnRelease) {
    CEngineTestRig rig;
    ASSERT_TRUE(rig.loaded);
    GetMidiDeviceManager()->SetOutputDevices({CMidiOutDevice(-1, "MIDI Mapper")}, 0x1);
    CStripsScore score;
    score.AddParts(1, 1);
    CMidiInstrument* instrument = score.AddVoice(0, 0, 0, 3);
    auto strips = Strips(score.Midi());
    strips->show();
    ASSERT_EQ(strips->GetRowCount(), 1);
    auto* slider = Control<CMCScrollBar>(*strips, Id(0, L::KindVolume));
    ASSERT_NE(slider, nullptr);
    const int groups = score.history.CountUndoable();
    rig.words.clear();
    const auto setups = [&] {
        int count = 0;
        for (const auto& sent : rig.words)
            if ((sent.word & 0xFFFF) == (0xB0 | 3 | 121 << 8))
                ++count;
        return count;
    };

    // Press on the thumb and drag to the left: the value text follows every step, nothing is written.
    const QPoint thumb = slider->GetThumbRect().center();
    QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
    QString shown;
    for (int dx = 5; dx <= 30; dx += 5) {
        QMouseEvent move(QEvent::MouseMove, QPointF(thumb - QPoint(dx, 0)),
                         slider->mapToGlobal(QPointF(thumb)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(slider, &move);
        EXPECT_NE(Text(*strips, 0, L::KindVolumeText), shown) << dx;
        shown = Text(*strips, 0, L::KindVolumeText);
    }
    EXPECT_EQ(instrument->GetVolume(), 100);
    EXPECT_EQ(score.history.CountUndoable(), groups);
    EXPECT_EQ(setups(), 0);

    // The release writes one controller 7 at the start, takes the value and sends one set-up.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, thumb - QPoint(30, 0));
    const int value = shown.toInt();
    EXPECT_LT(value, 100);
    EXPECT_EQ(instrument->GetVolume(), value);
    EXPECT_EQ(Text(*strips, 0, L::KindVolumeText), QString::number(value));
    EXPECT_EQ(score.history.CountUndoable(), groups + 1);
    EXPECT_EQ(setups(), 1);
    CMidiTrack* track = strips->GetRow(0)->GetTrack();
    auto* control =
        dynamic_cast<CMidiControlEvent*>(track->FindEventAt(0, CMidiTrackEvent::kStatusControl, 7));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetValue(), value << 7);
    // Undo takes the controller event back in one step.
    score.history.Undo();
    EXPECT_EQ(track->FindEventAt(0, CMidiTrackEvent::kStatusControl, 7), nullptr);
}

TEST_F(TrackStripsTest, MutingWhileAnotherIsSoloMutesEveryOtherChannelExplicitly) {
    CMidiOnlyDocument document;
    ASSERT_TRUE(document.Read({0, 1, 2}));
    CMidiInstrument* first = document.OnChannel(0);
    CMidiInstrument* second = document.OnChannel(1);
    CMidiInstrument* third = document.OnChannel(2);
    ASSERT_TRUE(first && second && third);
    second->SetSolo(true);
    auto strips = Strips(document.midi.get());
    ASSERT_EQ(strips->GetRowCount(), 3);
    // The soloed channel's box is on; the others show muted.
    EXPECT_TRUE(Control<CMCCheckBox>(*strips, Id(1, L::KindSolo))->GetChecked());
    EXPECT_TRUE(Control<CMCCheckBox>(*strips, Id(0, L::KindMute))->GetChecked());
    EXPECT_TRUE(Control<CMCCheckBox>(*strips, Id(2, L::KindMute))->GetChecked());

    // Clicking the third channel's mute box takes it out of the muted ones: the solo becomes mutes.
    QTest::mouseClick(Control<CMCCheckBox>(*strips, Id(2, L::KindMute)), Qt::LeftButton);
    EXPECT_EQ(document.instruments.GetSolo(), nullptr);
    EXPECT_TRUE(first->GetOwnMute());
    EXPECT_FALSE(second->GetOwnMute());
    EXPECT_FALSE(third->GetOwnMute());
    EXPECT_TRUE(Control<CMCCheckBox>(*strips, Id(0, L::KindMute))->GetChecked());
    EXPECT_FALSE(Control<CMCCheckBox>(*strips, Id(1, L::KindSolo))->GetChecked());
    EXPECT_FALSE(Control<CMCCheckBox>(*strips, Id(2, L::KindMute))->GetChecked());
    // The volume went into the sequence at its start.
    CMidiTrack* track = strips->GetRow(2)->GetTrack();
    EXPECT_NE(track->FindEventAt(0, CMidiTrackEvent::kStatusControl, 7), nullptr);

    // Solo on the first: the others show muted; off again: back to the plain mutes.
    QTest::mouseClick(Control<CMCCheckBox>(*strips, Id(0, L::KindSolo)), Qt::LeftButton);
    EXPECT_EQ(document.instruments.GetSolo(), first);
    EXPECT_TRUE(Control<CMCCheckBox>(*strips, Id(1, L::KindMute))->GetChecked());
    QTest::mouseClick(Control<CMCCheckBox>(*strips, Id(0, L::KindSolo)), Qt::LeftButton);
    EXPECT_EQ(document.instruments.GetSolo(), nullptr);
    EXPECT_FALSE(Control<CMCCheckBox>(*strips, Id(1, L::KindMute))->GetChecked());
}

TEST_F(TrackStripsTest, MovingAnInstrumentToAPercussionChannelMakesItPercussion) {
    CMidiOnlyDocument document;
    ASSERT_TRUE(document.Read({0}));
    CMidiInstrument* instrument = document.OnChannel(0);
    ASSERT_NE(instrument, nullptr);
    auto strips = Strips(document.midi.get());
    ASSERT_EQ(strips->GetRowCount(), 1);
    auto* list = Control<CMCComboBox>(*strips, Id(0, L::KindInstrument));
    auto* channels = Control<CMCComboBox>(*strips, Id(0, L::KindChannel));
    ASSERT_TRUE(list && channels);
    EXPECT_EQ(list->GetCount(), 128);
    EXPECT_EQ(list->GetLBText(35), QString::fromStdString(GetInstrumentName(35, 0)));
    EXPECT_EQ(channels->GetLBText(9), "10");

    channels->SetCurSel(9);
    strips->OnRowCommand(Id(0, L::KindChannel), 1);
    EXPECT_EQ(instrument->GetChannel(), 9);
    EXPECT_TRUE(instrument->IsPercussion());
    EXPECT_EQ(list->GetCount(), 128);
    EXPECT_EQ(list->GetLBText(35), QString::fromStdString(GetDrumName(35, 7)));
    EXPECT_NE(GetDrumName(35, 7), GetInstrumentName(35, 0));
    // The box shows the new channel; back on channel 1 the program names return.
    EXPECT_EQ(Control<CChanBox>(*strips, Id(0, L::KindChannelBox))->text(), "10");
    channels->SetCurSel(0);
    strips->OnRowCommand(Id(0, L::KindChannel), 1);
    EXPECT_FALSE(instrument->IsPercussion());
    EXPECT_EQ(list->GetLBText(35), QString::fromStdString(GetInstrumentName(35, 0)));

    // The port: B is the synthesizer.
    auto* ports = Control<CMCComboBox>(*strips, Id(0, L::KindPort));
    ASSERT_NE(ports, nullptr);
    ASSERT_EQ(ports->GetCount(), 2);
    EXPECT_EQ(ports->GetLBText(1), "B");
    ports->SetCurSel(1);
    strips->OnRowCommand(Id(0, L::KindPort), 1);
    EXPECT_EQ(instrument->GetDevice(), 1);
}

TEST_F(TrackStripsTest, ATemplateNameSetsTheStaffsInstrumentAndANewNameOnlyRenames) {
    CStripsScore score;
    score.AddParts(1, 1);
    std::vector<CMidiInstrument*> voices;
    for (int voice = 0; voice < 4; ++voice) {
        voices.push_back(score.AddVoice(0, 0, voice, voice));
        voices.back()->SetTransposition(voice + 1);
        ASSERT_TRUE(voices.back()->ChangeProgram(nullptr, uint8_t(70 + voice)));
    }
    CStaff* staff = score.Staff(0, 0);
    const CInstrumentTable& table = score.document.score->GetInstrumentTable();
    ASSERT_GT(table.GetCount(), 3);
    const int entry = table.GetCount() - 1;
    const std::string name = table.GetName(entry);
    const int program = table.GetProgram(entry);
    auto strips = Strips(score.Midi());
    ASSERT_EQ(strips->GetRowCount(), 4);
    auto* names = Control<CMCComboBox>(*strips, Id(0, L::KindStaffName));
    ASSERT_NE(names, nullptr);
    // The list: the score's template names (no staff has a name of its own yet).
    EXPECT_EQ(names->GetCount(), table.GetCount());
    const int groups = score.history.CountUndoable();

    // The name typed in other letters: the template's own text, its program on every voice, the voices'
    // transpositions follow the staff again.
    names->SetWindowText(QString::fromStdString(name).toUpper());
    strips->OnRowCommand(Id(0, L::KindStaffName), 4);
    EXPECT_EQ(staff->GetInstrumentIndex(), entry);
    EXPECT_EQ(staff->GetName(), name);
    for (int voice = 0; voice < 4; ++voice) {
        EXPECT_EQ(staff->GetVoiceProgram(voice), program) << voice;
        EXPECT_EQ(voices[size_t(voice)]->GetOwnTransposition(), CMidiInstrument::kTranspositionFromEntry)
            << voice;
    }
    EXPECT_EQ(score.history.CountUndoable(), groups + 1);
    EXPECT_EQ(Control<QLabel>(*strips, Id(3, L::KindNameLabel))->text(), QString::fromStdString(name));

    // A name nobody has: only the staff's name changes.
    names->SetWindowText("Melody");
    strips->OnRowCommand(Id(0, L::KindStaffName), 9);
    EXPECT_EQ(staff->GetName(), "Melody");
    EXPECT_EQ(staff->GetInstrumentIndex(), entry);
    for (int voice = 0; voice < 4; ++voice)
        EXPECT_EQ(staff->GetVoiceProgram(voice), program) << voice;
    EXPECT_EQ(score.history.CountUndoable(), groups + 2);
    // The list now starts with the staff's own name.
    EXPECT_EQ(names->GetLBText(0), "Melody");
}

TEST_F(TrackStripsTest, TheChannelBoxChangesTheColourOnlyInThePartColourMode) {
    CStripsScore score;
    score.AddParts(1, 1);
    score.AddVoice(0, 0, 0, 0);
    auto strips = Strips(score.Midi());
    ASSERT_EQ(strips->GetRowCount(), 1);
    auto* box = Control<CChanBox>(*strips, Id(0, L::KindChannelBox));
    ASSERT_NE(box, nullptr);

    // Voice colours: the message, nothing else.
    settings.SetSettingDword(160, 1);
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(answerer.asked.size(), 1u);
    EXPECT_EQ(answerer.asked[0].text,
              "Changing of voice color is available only when current color mode is Part/Color.");

    // Part colours: the colour dialog's choice goes into the score's table for the staff's template.
    settings.SetSettingDword(160, 2);
    answerer.asked.clear();
    answerer.answers = {{1, 0, "", 0, {"Color=#204080"}}};
    QTest::mouseClick(box, Qt::LeftButton);
    const CStaff* staff = score.Staff(0, 0);
    EXPECT_EQ(score.document.score->GetInstrumentTable().GetColour(staff->GetInstrumentIndex()), 0x804020u);
    EXPECT_EQ(box->GetBackgroundColor(), QColor(0x20, 0x40, 0x80));
}

TEST_F(TrackStripsTest, TheWindowScrollsItsRowsAndComesBackWhenEverythingFits) {
    CStripsScore score;
    score.AddParts(1, 4);
    for (int row = 0; row < 4; ++row)
        for (int voice = 0; voice < 2; ++voice)
            score.AddVoice(0, row, voice, 2 * row + voice);
    auto strips = Strips(score.Midi());
    ASSERT_EQ(strips->GetRowCount(), 8);
    strips->show();
    // Three rows' height and less than the full width: both bars show.
    strips->resize(400, 3 * strips->GetLayout().rowStep);
    QScrollBar* vertical = strips->GetScrollBar(Qt::Vertical);
    QScrollBar* horizontal = strips->GetScrollBar(Qt::Horizontal);
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_TRUE(horizontal->isVisible());
    const STrPlRect client = strips->GetClientRect();
    EXPECT_EQ(vertical->maximum(), strips->GetContentRect().Height() - client.Height());
    QWidget* number = Control<QWidget>(*strips, Id(0, L::KindNumber));
    const QPoint start = number->pos();

    strips->OnVScroll(L::LineDown, 0);
    EXPECT_EQ(number->pos(), start - QPoint(0, strips->GetLayout().rowStep));
    EXPECT_EQ(vertical->value(), strips->GetLayout().rowStep);
    strips->OnHScroll(L::ThumbTrack, 37);
    EXPECT_EQ(number->pos(), start - QPoint(30, strips->GetLayout().rowStep));
    EXPECT_EQ(strips->GetRow(0)->GetRect().left, strips->GetLayout().firstRow.left - 30);
    strips->OnVScroll(L::Bottom, 0);
    EXPECT_EQ(strips->GetContentRect().bottom, client.bottom);

    // Room for everything: back to the start, no bars.
    strips->resize(900, strips->GetNaturalHeight());
    EXPECT_FALSE(vertical->isVisible());
    EXPECT_FALSE(horizontal->isVisible());
    EXPECT_EQ(number->pos(), start);
}

TEST_F(TrackStripsTest, InTheConsoleTheFaceDragsItTheColumnsCarryItsHeadingsAndEscapeClosesIt) {
    CStripsScore score;
    score.AddParts(1, 2);
    score.AddVoice(0, 0, 0, 0);
    score.AddVoice(0, 1, 0, 1);
    auto* console = new CMidiConsole(score.Midi());
    console->show();
    QApplication::processEvents();
    auto* strips = console->findChild<CTrPlDlg*>();
    ASSERT_NE(strips, nullptr);
    ASSERT_EQ(strips->GetRowCount(), 2);
    EXPECT_EQ(strips->GetTextColor(), console->findChild<CTrPlDlg*>()->GetTextColor());

    // A press on the face between the rows and a move drag the console by the offset.
    const QPoint start = console->pos();
    const QPoint face(strips->GetLayout().firstRow.left + 200, strips->GetRow(0)->GetRect().bottom + 3);
    ASSERT_EQ(strips->childAt(face), nullptr);
    QTest::mousePress(strips, Qt::LeftButton, {}, face);
    QMouseEvent move(QEvent::MouseMove, QPointF(face + QPoint(15, 7)), strips->mapToGlobal(QPointF(face)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(strips, &move);
    EXPECT_EQ(console->pos(), start + QPoint(15, 7));
    // The window moved under the pointer, which is over the starting point again: the release moves nothing.
    QTest::mouseRelease(strips, Qt::LeftButton, {}, face);
    EXPECT_EQ(console->pos(), start + QPoint(15, 7));

    // Scrolled across, the console's headings move with the columns.
    strips->resize(300, strips->height());
    QWidget* heading = console->findChild<QWidget*>("1129");
    ASSERT_NE(heading, nullptr);
    const int headingX = heading->x();
    strips->OnHScroll(L::LineDown, 0);
    EXPECT_EQ(heading->x(), headingX - 10);

    // Escape closes the console that shows this sequence.
    QTest::keyClick(Control<QWidget>(*strips, Id(0, L::KindMute)), Qt::Key_Escape);
    EXPECT_EQ(CMidiConsole::GetConsole(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TrackStripsTest, AMidiFilesRowsRenameTheirTrackAndChangeProgramAndTransposition) {
    CMidiOnlyDocument document;
    ASSERT_TRUE(document.Read({0, 1}));
    CMidiInstrument* instrument = document.OnChannel(1);
    ASSERT_NE(instrument, nullptr);
    auto strips = Strips(document.midi.get());
    ASSERT_EQ(strips->GetRowCount(), 2);
    // Without a score: a name edit, no staff-name list, no lock box.
    auto* edit = Control<QLineEdit>(*strips, Id(1, L::KindNameEdit));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Control<CMCComboBox>(*strips, Id(1, L::KindStaffName)), nullptr);
    EXPECT_FALSE(Control<CMCCheckBox>(*strips, Id(1, L::KindLock))->isVisibleTo(strips.get()));

    // The space bar types into the name edit; the new name goes to the track as one undo step.
    edit->clear();
    QTest::keyClicks(edit, "Lead");
    QTest::keyClick(edit, Qt::Key_Space);
    QTest::keyClicks(edit, "line");
    QTest::keyClick(edit, Qt::Key_Return);
    CMidiTrack* track = strips->GetRow(1)->GetTrack();
    EXPECT_EQ(track->GetName(), "Lead line");
    EXPECT_EQ(Control<QLabel>(*strips, Id(1, L::KindNameLabel))->text(), "Lead line");
    EXPECT_EQ(document.history.CountUndoable(), 1);
    // Elsewhere the space bar is the document's play key: a check box does not toggle.
    auto* mute = Control<CMCCheckBox>(*strips, Id(1, L::KindMute));
    QTest::keyClick(mute, Qt::Key_Space);
    EXPECT_EQ(mute->GetChecked(), 0);

    // Program 40 from the list, as one undo step; transposition -3.
    auto* programs = Control<CMCComboBox>(*strips, Id(1, L::KindInstrument));
    programs->SetCurSel(40);
    strips->OnRowCommand(Id(1, L::KindInstrument), 1);
    EXPECT_EQ(instrument->GetProgram(), 40);
    EXPECT_EQ(programs->GetCurSel(), instrument->GetEffectiveProgram());
    EXPECT_EQ(document.history.CountUndoable(), 2);
    auto* transpositions = Control<CMCComboBox>(*strips, Id(1, L::KindTransposition));
    ASSERT_EQ(transpositions->GetCount(), 49);
    EXPECT_EQ(transpositions->GetCurSel(), 24);
    transpositions->SetCurSel(27);
    strips->OnRowCommand(Id(1, L::KindTransposition), 1);
    EXPECT_EQ(instrument->GetTransposition(), -3);

    // Playing while recording over: the transposition lists are enabled again.
    transpositions->setEnabled(false);
    strips->SetPlayingWhileRecording(true);
    EXPECT_FALSE(transpositions->isEnabled());
    strips->SetPlayingWhileRecording(false);
    EXPECT_TRUE(transpositions->isEnabled());
}

TEST_F(TrackStripsTest, WhilePlayingVolumeAndPanGoOutAtOnceAndNothingIsWritten) {
    CEngineTestRig rig({{"Port A", 1}}, {}, {}, false);
    CMidiPlayback* playback = GetMidiPlayback();
    ASSERT_TRUE(playback->LoadTimerLibrary());
    CStripsScore score;
    score.AddParts(1, 1);
    CMidiInstrument* instrument = score.AddVoice(0, 0, 0, 2);
    auto strips = Strips(score.Midi());
    strips->show();
    score.Midi()->Play();
    ASSERT_TRUE(score.Midi()->IsPlaying());
    const int groups = score.history.CountUndoable();
    rig.words.clear();

    // A page step of the pan slider, which only moves the display while stopped, sounds at once.
    strips->OnRowScroll(Id(0, L::KindPan), L::PageDown, 0);
    EXPECT_EQ(instrument->GetPan(), 74);
    EXPECT_EQ(Text(*strips, 0, L::KindPanText), "10");
    const auto sent = [&](uint32_t controller, uint32_t value) {
        for (const auto& word : rig.words)
            if ((word.word & 0xFFFFFF) == (0xB0 | 2 | controller << 8 | value << 16))
                return true;
        return false;
    };
    EXPECT_TRUE(sent(10, 74));
    EXPECT_TRUE(sent(121, 0));
    // Dragging the volume: every step sounds.
    strips->OnRowScroll(Id(0, L::KindVolume), L::ThumbTrack, 60);
    EXPECT_EQ(instrument->GetVolume(), 60);
    EXPECT_TRUE(sent(7, 60));
    EXPECT_EQ(score.history.CountUndoable(), groups);
    score.Midi()->Stop();
    DeleteMidiPlayback();
}

} // namespace
