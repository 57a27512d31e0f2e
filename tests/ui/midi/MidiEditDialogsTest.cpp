// The paste, selection, play-range and velocity/duration dialogs of the MIDI editor on the MIDI model fixture
// (one part of 120 ticks per quarter: the conductor track and two tracks; bars start at 0, 480, 960 (3/4),
// 1320 and 1680 (6/8), the part ends at 2040), driven through their controls, with a picture of each.

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "MidiDialogsTestTools.h"
#include "midi/model/MidiClipboard.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/UiRequests.h"
#include "tests/midi/model/MidiModelFixture.h"
#include "tests/midi/model/ScoreMidiDocument.h"
#include "ui/midi/MidiNumberField.h"
#include "ui/midi/MidiPasteDialog.h"
#include "ui/midi/MidiPlayRangeDialog.h"
#include "ui/midi/MidiSelectionDialog.h"
#include "ui/midi/MidiTimeField.h"
#include "ui/midi/MidiVelocityDurationDialog.h"

using namespace midi_dialog_test;

namespace {

class MidiEditDialogsTest : public MidiModelTest {
protected:
    // A note at an absolute tick of a track, outside the history.
    CMidiNote* Note(int track, int32_t tick, int32_t duration, int32_t key, CMidiInstrument* instrument) {
        CMidiMeasure* measure = Track(track)->GetMeasureAt(tick, false);
        return InsertMidiNote(nullptr, measure, instrument, tick - measure->GetSystem()->GetStartTick(),
                              duration, key, 80);
    }
    // The starts and lengths of the track's notes, "start+length " in time order.
    std::string Notes(int track) const {
        std::string out;
        for (int m = 0; m < Track(track)->GetMeasureCount(); ++m) {
            CMidiMeasure* measure = Track(track)->GetMeasure(m);
            for (int i = 0; i < measure->GetEventCount(); ++i)
                if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i)); note && !note->GetTiedFrom())
                    out += std::to_string(note->GetNotatedTime()) + "+" +
                           std::to_string(note->GetTiedDuration(true)) + " ";
        }
        return out;
    }
    static void Click(QWidget& dialog, int spinId, const char* arrow) {
        QWidget* spin = dialog.findChild<QWidget*>(QString::number(spinId));
        ASSERT_NE(spin, nullptr) << spinId;
        spin->findChild<QToolButton*>(arrow)->click();
    }
    // Replaces the first character of the edit's text by typing, as a user changes the measure of a
    // measure:beat:tick time.
    static void TypeFirst(QWidget& dialog, int id, const char* text) {
        QLineEdit* edit = Control<QLineEdit>(dialog, id);
        ASSERT_NE(edit, nullptr);
        edit->setSelection(0, 1);
        QTest::keyClicks(edit, text);
    }
    static std::vector<std::string> Selected(QListWidget& list) {
        std::vector<std::string> rows;
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->isSelected())
                rows.push_back(list.item(i)->text().toStdString());
        return rows;
    }
    void UseTicks() { document.settings.SetSettingInt(CMidiModelDocument::kSettingRawTicks, 1); }
};

// Answers every message box with OK and keeps its text.
class CMessageKeeper : public IUiAnswerer {
public:
    CMessageKeeper() { SetUiAnswerer(this); }
    ~CMessageKeeper() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        messages.push_back(question.text);
        return SUiAnswer();
    }
    std::vector<std::string> messages;
};

} // namespace

TEST(MidiSnapTime, TakesTheNearerOfTheReferenceAndTheGrid) {
    struct Case {
        int32_t tick, reference, grid, snapped;
    } cases[] = {
        {250, 130, 120, 240}, // the grid is nearer
        {140, 130, 120, 130}, // the reference is nearer
        {180, 0, 120, 240},   // halves go up
        {77, 5, 1, 77},       // a grid of one tick leaves the tick
        {INT32_MAX, 0, 1000, INT32_MAX / 1000 * 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnapMidiTime(c.tick, c.reference, c.grid), c.snapped) << c.tick;
}

TEST_F(MidiEditDialogsTest, PasteIntoNewTracksGoesToTheEndOfThePartWhateverTrackIsChosen) {
    Note(1, 10, 30, 60, first)->SetFlagged(true);
    Note(2, 20, 30, 62, second)->SetFlagged(true);
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.Copy(part));
    part->SetFlaggedAll(false, false);

    for (int chosen : {1, 2}) {
        SCOPED_TRACE(chosen);
        CMidiPasteDialog dialog(part);
        dialog.SetStartTick(960);
        dialog.SetTargetTrack(Track(chosen));
        dialog.InitDialog();
        QListWidget* tracks = Control<QListWidget>(dialog, 20996);
        ASSERT_EQ(tracks->count(), 3);
        EXPECT_EQ(Selected(*tracks), std::vector<std::string>{tracks->item(chosen)->text().toStdString()});
        EXPECT_TRUE(Control<QRadioButton>(dialog, 21008)->isChecked()) << "mixing in is the default";
        Control<QRadioButton>(dialog, 21007)->click();
        if (chosen == 1)
            SavePicture(dialog, "midi-paste.png");
        dialog.accept();
        EXPECT_EQ(dialog.GetTargetTrack(), Track(chosen));
        EXPECT_TRUE(dialog.IsNewTracks());
        const int steps = document.history.CountUndoable();
        ASSERT_TRUE(dialog.PasteFromClipboard(clipboard));
        EXPECT_EQ(document.history.CountUndoable(), steps + 1);
        ASSERT_EQ(part->GetTrackCount(), 5);
        EXPECT_EQ(Notes(1), "10+30 ");
        EXPECT_EQ(Notes(2), "20+30 ");
        EXPECT_EQ(Notes(3), "960+30 ");
        EXPECT_EQ(Notes(4), "970+30 ");
        EXPECT_CONSISTENT(document.midi);
        ASSERT_EQ(document.history.Undo(), 1);
        ASSERT_EQ(part->GetTrackCount(), 3);
    }

    // What each choice tells the clipboard.
    struct Case {
        int placement, tracks, mode;
        bool merge, newTracks;
    } cases[] = {{0, 0, CMidiClipboard::kModeMix, false, true},
                 {1, 0, CMidiClipboard::kModeMix, false, false},
                 {2, 1, CMidiClipboard::kModeReplace, true, false},
                 {3, 0, CMidiClipboard::kModeInsert, false, false}};
    for (const Case& c : cases) {
        CMidiPasteDialog dialog(part);
        dialog.InitDialog();
        Control<QRadioButton>(dialog, 21007 + c.placement)->click();
        Control<QRadioButton>(dialog, 20994 + c.tracks)->click();
        dialog.accept();
        EXPECT_EQ(dialog.GetPlacementChoice(), c.placement);
        EXPECT_EQ(dialog.GetPasteMode(), c.mode) << c.placement;
        EXPECT_EQ(dialog.IsMerge(), c.merge) << c.placement;
        EXPECT_EQ(dialog.IsNewTracks(), c.newTracks) << c.placement;
    }
    // Without a chosen track only new tracks can take the paste; the list can be switched off.
    CMidiPasteDialog none(part);
    none.SetTrackListEnabled(false);
    none.InitDialog();
    EXPECT_FALSE(Control<QListWidget>(none, 20996)->isEnabled());
    EXPECT_FALSE(Control<QRadioButton>(none, 20994)->isEnabled());
    none.accept();
    EXPECT_EQ(none.GetTargetTrack(), nullptr);
    EXPECT_FALSE(none.PasteFromClipboard(clipboard));
    EXPECT_EQ(part->GetTrackCount(), 3);
}

TEST_F(MidiEditDialogsTest, PasteTimeSpinMovesByTheSnapGridFromThePastePosition) {
    document.midi.SetSnap(22406);
    ASSERT_EQ(document.midi.GetSnap(), 120) << "a quarter note";
    CMidiPasteDialog dialog(part);
    dialog.SetStartTick(480);
    dialog.InitDialog();
    EXPECT_EQ(Text(dialog, 20993), "2:1:0000");
    Click(dialog, 21000, "up");
    EXPECT_EQ(dialog.GetCurrentTick(), 600);
    EXPECT_EQ(Text(dialog, 20993), "2:2:0000");
    Click(dialog, 21000, "down");
    Click(dialog, 21000, "down");
    EXPECT_EQ(dialog.GetCurrentTick(), 360);
    // A typed time that reads as none is refused; a readable one is the time at once and snaps against the
    // paste position when the field is left.
    TypeFirst(dialog, 20993, "x");
    EXPECT_EQ(Text(dialog, 20993), "1:4:0000");
    QLineEdit* time = Control<QLineEdit>(dialog, 20993);
    time->setText("3:1:0050");
    emit time->textEdited(time->text());
    EXPECT_EQ(dialog.GetCurrentTick(), 1010);
    emit time->editingFinished();
    EXPECT_EQ(dialog.GetCurrentTick(), 960);
    EXPECT_EQ(Text(dialog, 20993), "3:1:0000");

    // Opened by no MIDI view: a quarter note per step and no snapping.
    CMidiPasteDialog plain(part);
    plain.SetSnapGrid(0);
    plain.SetStartTick(130);
    plain.InitDialog();
    Click(plain, 21000, "up");
    EXPECT_EQ(plain.GetCurrentTick(), 250);
    for (int i = 0; i < 4; ++i)
        Click(plain, 21000, "down");
    EXPECT_EQ(plain.GetCurrentTick(), 0) << "never below 0";

    // The repeat count stays within 1..100, typed or stepped.
    EXPECT_EQ(Text(dialog, 21001), "1");
    Click(dialog, 21002, "down");
    EXPECT_EQ(dialog.GetRepeatCount(), 1u);
    TypeOver(dialog, 21001, "0");
    EXPECT_EQ(Text(dialog, 21001), "1") << "refused while typing";
    TypeOver(dialog, 21001, "500");
    Leave(dialog, 21001);
    EXPECT_EQ(Text(dialog, 21001), "100");
    Click(dialog, 21002, "up");
    EXPECT_EQ(dialog.GetRepeatCount(), 100u);
    TypeOver(dialog, 21001, "7");
    Click(dialog, 21002, "up");
    dialog.accept();
    EXPECT_EQ(dialog.GetRepeatCount(), 8u) << "the spin steps from the typed count";
}

TEST_F(MidiEditDialogsTest, SelectionDialogKeepsItsRangeAndChoicesInStep) {
    UseTicks();
    document.midi.SetSnap(22401);
    Track(2)->Mark();
    CMidiSelectionDialog dialog(&document.midi);
    dialog.InitDialog();
    QListWidget* tracks = Control<QListWidget>(dialog, 21010);
    QListWidget* channels = Control<QListWidget>(dialog, 21014);
    ASSERT_EQ(tracks->count(), 3);
    EXPECT_EQ(Selected(*tracks), std::vector<std::string>{tracks->item(2)->text().toStdString()})
        << "the marked track";
    EXPECT_EQ(channels->count(), 16);
    EXPECT_EQ(channels->item(0)->text().toStdString(), "  1");
    EXPECT_EQ(channels->item(15)->text().toStdString(), " 16");
    EXPECT_TRUE(Control<QCheckBox>(dialog, 21013)->isChecked());
    EXPECT_TRUE(channels->isHidden());
    EXPECT_EQ(Text(dialog, 21006), "");
    EXPECT_EQ(dialog.GetFromTick(), -1);

    // Unticking all channels shows the list with only the first channel chosen; taking that away ticks the
    // box again.
    Control<QCheckBox>(dialog, 21013)->click();
    EXPECT_FALSE(channels->isHidden());
    EXPECT_EQ(Selected(*channels), std::vector<std::string>{"  1"});
    channels->item(0)->setSelected(false);
    EXPECT_TRUE(Control<QCheckBox>(dialog, 21013)->isChecked());
    EXPECT_TRUE(channels->isHidden());

    // Ticking the whole range gives 0 to the sequence's length.
    Control<QCheckBox>(dialog, 21011)->click();
    EXPECT_EQ(Text(dialog, 21006), "0");
    EXPECT_EQ(Text(dialog, 21007), "2040");
    EXPECT_EQ(dialog.GetToTick(), document.midi.GetEndTick());
    Control<QCheckBox>(dialog, 21011)->click();
    EXPECT_EQ(Text(dialog, 21007), "0");
    EXPECT_TRUE(Selected(*tracks).empty()) << "an empty range chooses no track";

    // A from beyond the end is clamped; a to below from pulls from down when the field is left.
    TypeOver(dialog, 21006, "x");
    EXPECT_EQ(Text(dialog, 21006), "0") << "refused while typing";
    TypeOver(dialog, 21006, "9999");
    Leave(dialog, 21006);
    EXPECT_EQ(dialog.GetFromTick(), 2040);
    EXPECT_EQ(dialog.GetToTick(), 2040) << "to follows from up";
    TypeOver(dialog, 21006, "600");
    Leave(dialog, 21006);
    EXPECT_EQ(dialog.GetFromTick(), 600);
    EXPECT_EQ(tracks->selectedItems().size(), 3) << "a range with no track chosen takes them all";
    TypeOver(dialog, 21007, "300");
    Leave(dialog, 21007);
    EXPECT_EQ(dialog.GetToTick(), 300);
    EXPECT_EQ(dialog.GetFromTick(), 300);
    EXPECT_EQ(Text(dialog, 21006), "300");
    EXPECT_TRUE(Selected(*tracks).empty());

    // The spins step a time by the snap grid; the other time follows so the range never turns round.
    Click(dialog, 21009, "up");
    EXPECT_EQ(dialog.GetToTick(), 301);
    Click(dialog, 21008, "up");
    Click(dialog, 21008, "up");
    EXPECT_EQ(dialog.GetFromTick(), 302);
    EXPECT_EQ(dialog.GetToTick(), 302);

    // Choosing a track for an empty range takes the whole range; all tracks ticks its box.
    tracks->item(1)->setSelected(true);
    EXPECT_EQ(dialog.GetFromTick(), 0);
    EXPECT_EQ(dialog.GetToTick(), 2040);
    EXPECT_TRUE(Control<QCheckBox>(dialog, 21011)->isChecked());
    Control<QCheckBox>(dialog, 21012)->click();
    EXPECT_EQ(tracks->selectedItems().size(), 3);
    SavePicture(dialog, "midi-selection.png");
}

TEST_F(MidiEditDialogsTest, SelectionDialogMarksTheRangeOnTheChosenTracksAndChannels) {
    UseTicks();
    document.midi.SetSnap(22401);
    CMidiNote* early = Note(1, 100, 30, 60, first);
    CMidiNote* inside = Note(1, 500, 30, 62, first);
    CMidiNote* otherChannel = Note(1, 520, 30, 64, second);
    CMidiNote* otherTrack = Note(2, 500, 30, 65, first);
    Track(2)->Mark();
    document.hints.clear();

    CMidiSelectionDialog dialog(&document.midi);
    dialog.SetPreferredTrack(Track(1));
    dialog.InitDialog();
    TypeOver(dialog, 21006, "480");
    Leave(dialog, 21006);
    TypeOver(dialog, 21007, "960");
    Leave(dialog, 21007);
    QListWidget* tracks = Control<QListWidget>(dialog, 21010);
    EXPECT_EQ(Selected(*tracks), std::vector<std::string>{tracks->item(1)->text().toStdString()})
        << "the preferred track alone";
    Control<QCheckBox>(dialog, 21013)->click();
    dialog.accept();
    EXPECT_EQ(dialog.GetChannelMask(), 1);
    EXPECT_TRUE(Track(1)->IsMarked());
    EXPECT_FALSE(Track(2)->IsMarked()) << "the old marking went first";
    EXPECT_TRUE(inside->IsMarked());
    EXPECT_FALSE(early->IsMarked());
    EXPECT_FALSE(otherChannel->IsMarked());
    EXPECT_FALSE(otherTrack->IsMarked());
    ASSERT_FALSE(document.hints.empty());
    EXPECT_EQ(document.hints.back().code, kHintSelectionChanged);

    // Button 20483 takes everything.
    CMidiSelectionDialog all(&document.midi);
    all.InitDialog();
    Control<QPushButton>(all, 20483)->click();
    EXPECT_EQ(all.result(), QDialog::Accepted);
    EXPECT_EQ(all.GetChannelMask(), -1);
    for (CMidiNote* note : {early, inside, otherChannel, otherTrack})
        EXPECT_TRUE(note->IsMarked());
}

TEST(MidiSelectionDialogScore, AScoreLinkedSequenceListsFourVoices) {
    CScoreMidiDocument document;
    document.AddPart(1, 2, 2);
    document.midi->AttachToScore(document.score.get());
    CMidiSelectionDialog dialog(document.midi.get());
    dialog.InitDialog();
    QListWidget* channels = Control<QListWidget>(dialog, 21014);
    ASSERT_NE(channels, nullptr);
    ASSERT_EQ(channels->count(), 4);
    EXPECT_EQ(channels->item(3)->text().toStdString(), "  4");
    EXPECT_EQ(Control<QListWidget>(dialog, 21010)->count(), document.midi->GetPart(0)->GetTrackCount());
}

TEST_F(MidiEditDialogsTest, PlayRangeDialogSetsTheMeasuresThatPlay) {
    ASSERT_EQ(document.midi.GetMeasureCount(), 5);
    QPointer<CMidiPlayRangeDialog> dialog = new CMidiPlayRangeDialog(&document.midi);
    EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), dialog.data());
    EXPECT_EQ(Text(*dialog, 1152), "1");
    EXPECT_EQ(Text(*dialog, 1153), "5");
    SavePicture(*dialog, "midi-play-range.png");

    // From 3 to 3 plays one measure: the third, 960 to 1320.
    Control<QLineEdit>(*dialog, 1152)->setText("3");
    Control<QLineEdit>(*dialog, 1153)->setText("3");
    Control<QCheckBox>(*dialog, 1040)->click();
    Control<QPushButton>(*dialog, 1)->click();
    EXPECT_FALSE(document.midi.IsWholePiece());
    EXPECT_EQ(document.midi.GetRangeFrom(), 2);
    EXPECT_EQ(document.midi.GetRangeTo(), 2);
    EXPECT_EQ(document.midi.GetRangeStartTick(), 960);
    EXPECT_EQ(document.midi.GetRangeEndTick(), 1320);
    EXPECT_TRUE(document.midi.IsLooping());

    // Measures outside 1..count, or a to before from, are reported and change nothing.
    {
        CMessageKeeper keeper;
        for (auto [from, to] :
             {std::pair{"0", "3"}, std::pair{"4", "3"}, std::pair{"2", "6"}, std::pair{"a", "3"}}) {
            Control<QLineEdit>(*dialog, 1152)->setText(from);
            Control<QLineEdit>(*dialog, 1153)->setText(to);
            EXPECT_FALSE(dialog->Apply()) << from << "-" << to;
        }
        EXPECT_EQ(keeper.messages, (std::vector<std::string>{"Please enter an integer between 1 and 5.",
                                                             "Please enter an integer between 4 and 5.",
                                                             "Please enter an integer between 2 and 5.",
                                                             "Please enter an integer."}));
        EXPECT_EQ(document.midi.GetRangeFrom(), 2);
    }

    // The spins and the end buttons keep within 1..count; 1 to the last measure is the whole piece again.
    Control<QLineEdit>(*dialog, 1152)->setText("2");
    Click(*dialog, 1168, "down");
    Click(*dialog, 1168, "down");
    EXPECT_EQ(Text(*dialog, 1152), "1");
    Control<QPushButton>(*dialog, 1025)->click();
    EXPECT_EQ(Text(*dialog, 1153), "5");
    Click(*dialog, 1169, "up");
    EXPECT_EQ(Text(*dialog, 1153), "5");
    // The space bar in a measure field plays (applies).
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(Control<QLineEdit>(*dialog, 1153), &space);
    EXPECT_TRUE(document.midi.IsWholePiece());
    EXPECT_EQ(document.midi.GetRangeEndTick(), 2041);

    // Re-targeted, it shows that sequence's range; Cancel gives it the whole piece and closes.
    document.midi.SetPlayRange(1, 3, false, true);
    dialog->SetMidi(&document.midi);
    EXPECT_EQ(Text(*dialog, 1152), "2");
    EXPECT_EQ(Text(*dialog, 1153), "4");
    Control<QPushButton>(*dialog, 1027)->click();
    EXPECT_TRUE(document.midi.IsWholePiece());
    EXPECT_FALSE(document.midi.IsLooping());
    EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(MidiEditDialogsTest, PlayRangeDialogClosesWithoutApplyingFromItsFrameOrForNoSequence) {
    document.midi.SetPlayRange(0, 1, false, false);
    QPointer<CMidiPlayRangeDialog> dialog = new CMidiPlayRangeDialog(&document.midi);
    Control<QLineEdit>(*dialog, 1153)->setText("5");
    dialog->close();
    EXPECT_EQ(document.midi.GetRangeTo(), 1);
    EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());

    // Close applies; SetMidi(null) closes.
    dialog = new CMidiPlayRangeDialog(&document.midi);
    Control<QLineEdit>(*dialog, 1153)->setText("4");
    Control<QPushButton>(*dialog, 1026)->click();
    EXPECT_EQ(document.midi.GetRangeTo(), 3);
    EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), nullptr);
    dialog = new CMidiPlayRangeDialog(&document.midi);
    dialog->SetMidi(nullptr);
    EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(MidiEditDialogsTest, VelocityDurationDialogKeepsItsPercentagesWithin200) {
    CMidiVelocityDurationDialog dialog;
    dialog.InitDialog();
    EXPECT_EQ(Text(dialog, 20903), "100");
    EXPECT_EQ(Text(dialog, 21017), "100");
    EXPECT_FALSE(dialog.ChangesAnything());
    SavePicture(dialog, "midi-velocity-duration.png");
    QScrollBar* velocity = Control<QScrollBar>(dialog, 21020);
    QScrollBar* duration = Control<QScrollBar>(dialog, 21018);
    for (QScrollBar* bar : {velocity, duration}) {
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 200);
        EXPECT_EQ(bar->value(), 100);
    }
    // Typed above 200: taken as 200 on leaving, the scroll range unchanged.
    TypeOver(dialog, 20903, "350");
    Leave(dialog, 20903);
    EXPECT_EQ(Text(dialog, 20903), "200");
    EXPECT_EQ(velocity->maximum(), 200);
    EXPECT_EQ(dialog.GetVelocityPercent(), 200u);
    // 0 is refused while typing; the scroll bar's left end is the smallest scale, 1.
    TypeOver(dialog, 21017, "0");
    EXPECT_EQ(Text(dialog, 21017), "100");
    duration->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(dialog.GetDurationPercent(), 1u);
    duration->triggerAction(QAbstractSlider::SliderPageStepAdd);
    dialog.accept();
    EXPECT_EQ(dialog.GetDurationPercent(), 11u);
    EXPECT_TRUE(dialog.ChangesAnything());
    // An opener's value outside the range is brought inside.
    CMidiVelocityDurationDialog preset;
    preset.SetDurationPercent(900);
    preset.InitDialog();
    EXPECT_EQ(preset.GetDurationPercent(), 200u);
}
