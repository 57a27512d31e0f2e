// The track, new-track, system and file dialogs on the MIDI model fixture (one part: the conductor track and
// two tracks; systems of 4/4, 4/4, 3/4 and 6/8), driven through their controls.

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "MidiDialogsTestTools.h"
#include "tests/midi/model/MidiModelFixture.h"
#include "ui/midi/MidiFileDialog.h"
#include "ui/midi/MidiNewTrackDialog.h"
#include "ui/midi/MidiNumberField.h"
#include "ui/midi/MidiSystemDialog.h"
#include "ui/midi/MidiTrackDialog.h"

using namespace midi_dialog_test;

namespace {

// Runs the new-track, track, system and file dialogs on a small MIDI document and checks both the
// values they return and the changes they make to the model. Most tests fill a dialog with
// InitDialog, act on controls found by numeric id, accept, and then read the getters. Some buttons
// edit the document at once, and those tests compare the undo count before and after and undo the
// change. A separate table test covers the typing rules of the number fields without any document.
class MidiTrackDialogsTest : public MidiModelTest {
protected:
    // The base SetUp must run first, since it provides the part and tracks named here. Track 0
    // gets no name, so its row reads "Piano: " with nothing after the colon.
    void SetUp() override {
        MidiModelTest::SetUp();
        Edit([this](COperationTransaction* transaction) {
            Track(1)->SetName(transaction, "Right");
            Track(2)->SetName(transaction, "Left");
        });
        part->SetName("Piano");
    }
    std::vector<std::string> Rows(QListWidget& list) {
        std::vector<std::string> rows;
        for (int i = 0; i < list.count(); ++i)
            rows.push_back(list.item(i)->text().toStdString());
        return rows;
    }
};

} // namespace

TEST_F(MidiTrackDialogsTest, NewTrackDialogWithOneTrackReadsTheSecondTrackAsTheFirst) {
    // Both modes must give the same results when only one track is recorded; they differ in
    // whether the second list is shown.
    for (bool twoTrackMode : {false, true}) {
        CMidiNewTrackDialog dialog(&document);
        dialog.SetTwoTrackMode(twoTrackMode);
        dialog.InitDialog();
        QListWidget* first = Control<QListWidget>(dialog, 2089);
        QListWidget* second = Control<QListWidget>(dialog, 20891);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(Rows(*first), (std::vector<std::string>{"Piano: ", "Piano: Right", "Piano: Left"}));
        // The default is the first track that is not a part's base track.
        EXPECT_EQ(dialog.GetFirstTrack(), Track(1));
        // Tests isHidden and not isVisible, because the dialog is never shown here and isVisible
        // would be false in both modes.
        EXPECT_EQ(second->isHidden(), !twoTrackMode);
        EXPECT_FALSE(second->isEnabled()) << "the two-tracks option starts off";
        first->item(2)->setSelected(true);
        EXPECT_EQ(second->currentRow(), 2) << "the second list follows the first";
        dialog.accept();
        EXPECT_EQ(dialog.GetFirstTrack(), Track(2));
        // With the two-tracks option off, the second track is the first one, so a caller may read
        // either getter.
        EXPECT_EQ(dialog.GetSecondTrack(), Track(2));
        if (twoTrackMode)
            SavePicture(dialog, "midi-new-track-two.png");
        else
            SavePicture(dialog, "midi-new-track-one.png");
    }
}

TEST_F(MidiTrackDialogsTest, NewTrackDialogTwoTracksSplitAtTheChosenKey) {
    CMidiNewTrackDialog dialog(&document);
    dialog.SetTwoTrackMode(true);
    dialog.InitDialog();
    // Keys are named by key / 12 for the octave, so 60 is C-5, and the G-4 chosen below is 4 * 12
    // + 7 = 55.
    EXPECT_EQ(Text(dialog, 2036), "C-5") << "key 60 preselected";
    // Turning the option on unlocks the second list and the split key. It has to come before the
    // choices below.
    Control<QCheckBox>(dialog, 1158)->click();
    QListWidget* second = Control<QListWidget>(dialog, 20891);
    EXPECT_TRUE(second->isEnabled());
    EXPECT_TRUE(Control<QComboBox>(dialog, 2036)->isEnabled());
    second->item(2)->setSelected(true);
    Choose(dialog, 2036, "G-4");
    dialog.accept();
    EXPECT_TRUE(dialog.IsTwoTracks());
    // With two tracks the lists are independent: choosing row 2 in the second list left the first
    // at its default.
    EXPECT_EQ(dialog.GetFirstTrack(), Track(1));
    EXPECT_EQ(dialog.GetSecondTrack(), Track(2));
    EXPECT_EQ(dialog.GetKey(), 55);
    // Turning the option off again makes the second track the first.
    CMidiNewTrackDialog again(&document);
    again.SetTwoTrackMode(true);
    // The preset second track does not turn the option on. Accepting with it off replaces Track(2)
    // with the first track, which is the default Track(1).
    again.SetSecondTrack(Track(2));
    again.InitDialog();
    again.accept();
    EXPECT_EQ(again.GetSecondTrack(), Track(1));
}

TEST_F(MidiTrackDialogsTest, NewTrackButtonInsertsAfterTheReferenceTrackInOneUndoGroup) {
    CMidiNewTrackDialog dialog(&document);
    dialog.SetFirstTrack(Track(1));
    dialog.InitDialog();
    EXPECT_EQ(Text(dialog, 1185), "new track");
    TypeOver(dialog, 1185, "Melody");
    const int steps = document.history.CountUndoable();
    // Button 3 inserts the track at once, while the dialog stays open. The new track takes index
    // 2, right after the reference track, and "Left" moves from 2 to 3.
    Control<QPushButton>(dialog, 3)->click();
    ASSERT_EQ(part->GetTrackCount(), 4);
    EXPECT_EQ(Track(2)->GetName(), "Melody");
    // The new track becomes the chosen one, and the list is filled again to show it in its place.
    EXPECT_EQ(dialog.GetFirstTrack(), Track(2));
    EXPECT_EQ(Rows(*Control<QListWidget>(dialog, 2089)),
              (std::vector<std::string>{"Piano: ", "Piano: Right", "Piano: Melody", "Piano: Left"}));
    EXPECT_CONSISTENT(document.midi);
    EXPECT_EQ(document.history.CountUndoable(), steps + 1) << "one group for the whole insertion";
    // A single Undo must take back the insertion and the naming together, which brings "Left" back
    // to index 2.
    document.history.Undo();
    EXPECT_EQ(part->GetTrackCount(), 3);
    EXPECT_EQ(Track(2)->GetName(), "Left");

    // A format-0 sequence gets no new track.
    document.midi.SetFileFormat(0);
    CMidiNewTrackDialog formatZero(&document);
    formatZero.InitDialog();
    EXPECT_EQ(formatZero.GetFirstTrack(), Track(0)) << "a format-0 file records into its one track";
    Control<QPushButton>(formatZero, 3)->click();
    EXPECT_EQ(part->GetTrackCount(), 3);
}

TEST_F(MidiTrackDialogsTest, TrackDialogRenamesInOneStepAndAppendsTracks) {
    CMidiTrackDialog dialog;
    dialog.SetTrack(Track(1));
    dialog.InitDialog();
    EXPECT_EQ(Text(dialog, 20928), "Right");
    // These four buttons stay disabled for this track, while the append button 20484 is enabled.
    for (int id : {20486, 20487, 20485, 20488})
        EXPECT_FALSE(Control<QPushButton>(dialog, id)->isEnabled()) << id;
    EXPECT_FALSE(Control<QLineEdit>(dialog, 20935)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(dialog, 20484)->isEnabled());
    // The count is taken before accepting, so that an empty undo step for an unchanged name would
    // show up as a difference.
    const int steps = document.history.CountUndoable();
    dialog.accept();
    EXPECT_EQ(document.history.CountUndoable(), steps) << "the same name records nothing";

    // A fresh dialog for the changed name: the same accept now adds exactly one step, and one Undo
    // restores "Right".
    CMidiTrackDialog rename;
    rename.SetTrack(Track(1));
    rename.InitDialog();
    TypeOver(rename, 20928, "Treble");
    SavePicture(rename, "midi-track.png");
    rename.accept();
    EXPECT_EQ(Track(1)->GetName(), "Treble");
    EXPECT_EQ(document.history.CountUndoable(), steps + 1);
    document.history.Undo();
    EXPECT_EQ(Track(1)->GetName(), "Right");

    CMidiTrackDialog append;
    append.SetTrack(Track(1));
    append.InitDialog();
    TypeOver(append, 20928, "Pedal");
    // The append button gives the typed name to a new track at the end and closes the dialog as
    // accepted, without a call to accept. GetTrack then returns the new track at index 3, not the
    // one the dialog was opened on.
    Control<QPushButton>(append, 20484)->click();
    ASSERT_EQ(part->GetTrackCount(), 4);
    EXPECT_EQ(Track(3)->GetName(), "Pedal");
    EXPECT_EQ(append.GetTrack(), Track(3));
    EXPECT_EQ(append.result(), QDialog::Accepted);
    EXPECT_EQ(Track(1)->GetName(), "Right") << "the old track keeps its name";
}

// The rules judge the whole text after each change. An empty text passes for Tempo, so the field
// can be cleared before typing, but is refused for Metronome and RepeatCount. Zero passes only for
// Metronome among the rules tried with it. TrackNumber takes -64 but refuses 65, and a lone "-" is
// refused too.
TEST(MidiNumberFieldRules, TypingChecksOfEachRule) {
    struct Case {
        EMidiNumberRule rule;
        const char* text;
        bool accepted;
    } cases[] = {
        {EMidiNumberRule::Tempo, "", true},
        {EMidiNumberRule::Tempo, "0", false},
        {EMidiNumberRule::Tempo, "00", false},
        {EMidiNumberRule::Tempo, "400", true},
        {EMidiNumberRule::Tempo, "12a", false},
        {EMidiNumberRule::Tempo, "-5", false},
        {EMidiNumberRule::Metronome, "0", true},
        {EMidiNumberRule::Metronome, "", false},
        {EMidiNumberRule::RepeatCount, "0", false},
        {EMidiNumberRule::RepeatCount, "", false},
        {EMidiNumberRule::RepeatCount, "7", true},
        {EMidiNumberRule::TrackNumber, "-64", true},
        {EMidiNumberRule::TrackNumber, "65", false},
        {EMidiNumberRule::TrackNumber, "-", false},
        {EMidiNumberRule::TrackNumber, "1000", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMidiNumberTypingAccepted(c.rule, c.text), c.accepted)
            << int(c.rule) << " '" << c.text << "'";
    // Reads the digits at the start and ignores what follows. A number too large for 32 bits is
    // held at INT32_MAX, and a leading space means there is no number at all.
    EXPECT_EQ(MidiLeadingInteger("480 ticks"), 480);
    EXPECT_EQ(MidiLeadingInteger("99999999999"), INT32_MAX);
    EXPECT_FALSE(MidiLeadingInteger(" 5").has_value());
}

TEST_F(MidiTrackDialogsTest, SystemDialogTempoFieldRefusesWhatNoTempoCanBe) {
    // A MIDI tempo is stored in microseconds per quarter note: 60,000,000 / 500,000 gives the 120
    // shown by the dialog.
    Edit([&](COperationTransaction* transaction) { part->GetSystem(0)->SetTempo(transaction, 500000); });
    CMidiSystemDialog dialog(part->GetSystem(0));
    dialog.InitDialog();
    // Qt gives keyboard focus only to visible widgets, and this test depends on the edit being
    // left.
    dialog.show();
    EXPECT_EQ(Text(dialog, 20959), "120");
    QScrollBar* bar = Control<QScrollBar>(dialog, 21013);
    EXPECT_EQ(bar->minimum(), 20);
    EXPECT_EQ(bar->maximum(), 300);
    EXPECT_EQ(bar->value(), 120);

    // 0 is refused while typing: the edit returns to the last accepted text.
    TypeOver(dialog, 20959, "0");
    EXPECT_EQ(Text(dialog, 20959), "120");
    // 400 is taken on leaving the edit; the scroll range grows to hold it.
    TypeOver(dialog, 20959, "400");
    Leave(dialog, 20959);
    EXPECT_EQ(dialog.GetTempoField()->GetValue(), 400);
    EXPECT_EQ(bar->maximum(), 400);
    EXPECT_EQ(bar->minimum(), 20);
    EXPECT_EQ(bar->value(), 400);
    // Below 4 quarters per minute no tempo event can hold the tempo: refused, the last value stays.
    TypeOver(dialog, 20959, "3");
    Leave(dialog, 20959);
    EXPECT_EQ(dialog.GetTempoField()->GetValue(), 400);
    // The scroll bar steps by one and by pages of ten.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(Text(dialog, 20959), "390");
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    dialog.accept();
    EXPECT_EQ(dialog.GetTempo(), 391);
}

TEST_F(MidiTrackDialogsTest, SystemDialogShowsAndReadsTheSignatureAndKey) {
    // The fourth system is a 6/8; give it two flats minor.
    CMidiSystem* system = part->GetSystem(3);
    system->SetKeySignature(0, -2, 1);
    CMidiSystemDialog dialog(system);
    dialog.InitDialog();
    EXPECT_EQ(Text(dialog, 20949), "6");
    EXPECT_EQ(Text(dialog, 20950), "8");
    // The key list runs from seven flats upward, so the row is the key plus 7: -2 + 7 = 5. C
    // major, key 0, is row 7 in the second dialog.
    EXPECT_EQ(Control<QComboBox>(dialog, 20951)->currentIndex(), 5);
    // 20953 is the minor button and 20952 the major one, matching mode 1 set above.
    EXPECT_TRUE(Control<QRadioButton>(dialog, 20953)->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(dialog, 20952)->isChecked());
    SavePicture(dialog, "midi-system.png");
    dialog.accept();
    EXPECT_EQ(dialog.GetNumerator(), 6);
    // The denominator is returned as the written number 8, not as the power of two that a MIDI
    // file stores.
    EXPECT_EQ(dialog.GetDenominator(), 8);
    EXPECT_EQ(dialog.GetKey(), -2);
    EXPECT_EQ(dialog.GetMode(), 1);

    // A system without a key-signature event shows C major; a changed choice reads back.
    CMidiSystemDialog plain(part->GetSystem(0));
    plain.InitDialog();
    EXPECT_EQ(Control<QComboBox>(plain, 20951)->currentIndex(), 7);
    EXPECT_TRUE(Control<QRadioButton>(plain, 20952)->isChecked());
    Choose(plain, 20949, "3");
    Choose(plain, 20950, "2");
    plain.accept();
    EXPECT_EQ(plain.GetNumerator(), 3);
    EXPECT_EQ(plain.GetDenominator(), 2);
}

TEST_F(MidiTrackDialogsTest, FileDialogReadsTheFirstSystemAndTheTicksPerQuarter) {
    CMidiFileDialog dialog(part);
    dialog.InitDialog();
    EXPECT_EQ(Text(dialog, 20949), "4");
    EXPECT_EQ(Text(dialog, 20950), "4");
    EXPECT_EQ(Text(dialog, 20948), "120");
    EXPECT_EQ(Control<QComboBox>(dialog, 20981)->currentIndex(), 0);
    SavePicture(dialog, "midi-file.png");
    // The ticks box is editable, and its number is read from the start of the text, so the words
    // after 480 do no harm.
    Control<QComboBox>(dialog, 20948)->setEditText("480 per quarter");
    // Picks row 1 by its own text, so the test does not depend on the wording. GetNameSet returns
    // the row.
    Choose(dialog, 20981, Control<QComboBox>(dialog, 20981)->itemText(1).toUtf8().constData());
    dialog.accept();
    EXPECT_EQ(dialog.GetTicksPerQuarter(), 480);
    EXPECT_EQ(dialog.GetNameSet(), 1);
    EXPECT_EQ(dialog.GetNumerator(), 4);

    // A part without systems: nothing selected in the signature lists, and no shift by a negative index.
    CMidiPart* empty = document.AddPart(1, 0);
    CMidiFileDialog none(empty);
    none.InitDialog();
    EXPECT_EQ(Control<QComboBox>(none, 20949)->currentIndex(), -1);
    // A text that does not start with a digit gives 0 ticks, so the caller has to expect 0 here.
    Control<QComboBox>(none, 20948)->setEditText("many");
    none.accept();
    // With no row selected both signature getters return 0, which a caller must not take for a
    // real signature.
    EXPECT_EQ(none.GetNumerator(), 0);
    EXPECT_EQ(none.GetDenominator(), 0);
    EXPECT_EQ(none.GetTicksPerQuarter(), 0);
}
