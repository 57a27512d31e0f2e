// The MIDI devices and metronome dialogs on a device manager holding the MIDI Mapper, an ALSA port, the
// built-in synthesizer and the sampled-sound player's output, with the program settings and a profile of
// their own.

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "MidiDialogsTestTools.h"
#include "midi/playback/MidiDeviceManager.h"
#include "platform/MemoryProfileStore.h"
#include "platform/UiRequests.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "tests/ui/ScriptedUser.h"
#include "ui/midi/MidiDeviceCombo.h"
#include "ui/midi/MidiDeviceDialog.h"
#include "ui/midi/MidiMetronomeDialog.h"
#include "ui/midi/MidiNumberField.h"

using namespace midi_dialog_test;

namespace {

// Drives the device dialog, the metronome dialog and the device combo through their Qt controls,
// then checks what reaches the getters, the profile and the numbered program settings. Each test
// gets a fresh fixture whose manager, settings and profile are the state the dialogs read and
// write. A test builds a dialog on them, calls InitDialog to fill the controls, acts on controls
// found by numeric id, and calls accept before reading results. The last test runs the dialogs
// through DoModal instead, with a scripted user pressing the controls.
class CSetupSettings : public IPropertiesOwner {
public:
    CSetupSettings() { RegisterProgramSettings(*this); }
};

// A device's place in this list is its number plus one, because the Mapper has number -1 and comes
// first. The tests use both: masks are built from device numbers, while list rows and combo data
// are places. The built-in synthesizer, for example, is device 1 at place 2.
std::vector<CMidiOutDevice> Outputs() {
    std::vector<CMidiOutDevice> outputs{CMidiOutDevice(-1, kMidiMapperName), CMidiOutDevice(0, "Port 14:0"),
                                        CMidiOutDevice(1, "Built-in synthesizer"),
                                        CMidiOutDevice(2, kCustomOutputName)};
    // The synthesizer plays percussion on channel 10 (the default map); the port nowhere.
    outputs[1].GetInstrumentMaps()[0].percussionMask = 0;
    return outputs;
}

std::vector<CMidiInDevice> Inputs() {
    return {CMidiInDevice(0, "Keyboard 20:0"), CMidiInDevice(1, "Pads 24:0")};
}

class MidiSetupDialogsTest : public ::testing::Test {
protected:
    // The Mapper's bit is left out, so a dialog opens with the port and the synthesizer selected,
    // which are rows 1 and 2, and with the keyboard as the input.
    void SetUp() override {
        manager.SetOutputDevices(Outputs(), DeviceMaskBit(0) | DeviceMaskBit(1));
        manager.SetInputDevices(Inputs(), DeviceMaskBit(0));
    }
    // Builds both lists anew on each call, so a dialog shows the same devices that SetUp gave the
    // manager.
    CMidiDeviceDialog::DeviceLister Lister() {
        return [](std::vector<CMidiOutDevice>& outputs, std::vector<CMidiInDevice>& inputs) {
            outputs = Outputs();
            inputs = Inputs();
        };
    }
    static std::vector<std::string> Selected(QListWidget& list) {
        std::vector<std::string> rows;
        for (QListWidgetItem* item : list.selectedItems())
            rows.push_back(item->text().toStdString());
        return rows;
    }
    // As clicks in the list: the first row alone, then each further row added (Ctrl+click).
    static void Select(QListWidget& list, std::initializer_list<int> rows) {
        bool first = true;
        for (int row : rows) {
            // Each call changes the selection by itself, so the dialog can react after every row,
            // as it would between two clicks. With {0, 3} it sees the Mapper alone first, then the
            // Mapper together with row 3.
            list.setCurrentRow(row,
                               first ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
            first = false;
        }
    }

    CMidiDeviceManager manager;
    CSetupSettings settings;
    CMemoryProfileStore profile;
};

} // namespace

TEST_F(MidiSetupDialogsTest, DeviceDialogNeverCombinesTheMapperAndNeverChoosesNothing) {
    CMidiDeviceDialog dialog(manager, nullptr, Lister(), &profile);
    dialog.InitDialog();
    QListWidget* outputs = Control<QListWidget>(dialog, 20978);
    ASSERT_NE(outputs, nullptr);
    ASSERT_EQ(outputs->count(), 4);
    EXPECT_EQ(Selected(*outputs), (std::vector<std::string>{"Port 14:0", "Built-in synthesizer"}))
        << "the manager's mask";
    EXPECT_EQ(Selected(*Control<QListWidget>(dialog, 20977)), (std::vector<std::string>{"Keyboard 20:0"}));
    SavePicture(dialog, "midi-devices.png");

    // The Mapper chosen together with another device stands alone.
    Select(*outputs, {0, 3});
    EXPECT_EQ(Selected(*outputs), (std::vector<std::string>{kMidiMapperName}));
    // Nothing chosen selects the Mapper.
    outputs->clearSelection();
    EXPECT_EQ(Selected(*outputs), (std::vector<std::string>{kMidiMapperName}));
    dialog.accept();
    // The Mapper is device -1 and holds the lowest mask bit, hence 1.
    EXPECT_EQ(dialog.GetOutputMask(), 1u);
    EXPECT_EQ(profile.GetString(kMidiDevsSection, kOutDevNamesValue, "?"), "MIDI Mapper\n");
}

TEST_F(MidiSetupDialogsTest, DeviceDialogStoresTheChosenNamesAndTheModWheelOption) {
    CMidiDeviceDialog dialog(manager, nullptr, Lister(), &profile);
    dialog.SetProgramSettings(&settings);
    dialog.InitDialog();
    // Row 3 is device 2, which gives DeviceMaskBit(2) in the mask and its name in the profile.
    Select(*Control<QListWidget>(dialog, 20978), {3});
    Control<QCheckBox>(dialog, 2124)->click();
    dialog.accept();
    EXPECT_EQ(profile.GetString(kMidiDevsSection, kOutDevNamesValue, "?"), "VST plugins\n");
    // The inputs were not touched, so accepting stores the selection preset from the manager's
    // mask.
    EXPECT_EQ(profile.GetString(kMidiDevsSection, kInpDevNamesValue, "?"), "Keyboard 20:0\n");
    EXPECT_EQ(dialog.GetOutputMask(), DeviceMaskBit(2));
    EXPECT_EQ(dialog.GetInputMask(), DeviceMaskBit(0));
    EXPECT_TRUE(dialog.GetModWheel());
    EXPECT_TRUE(settings.GetSettingBool(1825));

    // Two outputs without the Mapper are kept, in list order.
    CMidiDeviceDialog two(manager, nullptr, Lister(), &profile);
    two.SetProgramSettings(&settings);
    two.InitDialog();
    // The first dialog stored 1825 as true, yet this one opens unchecked: InitDialog does not read
    // the setting. Accepting then writes the unchecked state back, which is why 1825 is false at
    // the end.
    EXPECT_TRUE(Control<QCheckBox>(two, 2124)->isChecked() == false) << "the opener sets the option";
    // Row 2 is picked before row 1 to show that the stored order does not follow the order of the
    // clicks.
    Select(*Control<QListWidget>(two, 20978), {2, 1});
    two.accept();
    EXPECT_EQ(profile.GetString(kMidiDevsSection, kOutDevNamesValue, "?"),
              "Port 14:0\nBuilt-in synthesizer\n");
    EXPECT_FALSE(settings.GetSettingBool(1825));
}

TEST_F(MidiSetupDialogsTest, RefreshListsTheDevicesAgainWithTheManagersMasks) {
    // Counts the listings: one by the time the dialog is open and a second for the refresh button.
    int listed = 0;
    CMidiDeviceDialog dialog(
        manager, nullptr,
        [&listed](std::vector<CMidiOutDevice>& outputs, std::vector<CMidiInDevice>& inputs) {
            ++listed;
            outputs = Outputs();
            // The second listing loses its last output, the very row that was selected before the
            // refresh.
            if (listed > 1)
                outputs.pop_back();
            inputs.clear();
        },
        &profile);
    dialog.InitDialog();
    QListWidget* outputs = Control<QListWidget>(dialog, 20978);
    Select(*outputs, {3});
    Control<QPushButton>(dialog, 20981)->click();
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(outputs->count(), 3);
    // The selection comes from the manager's mask again, not from the user's pick of row 3.
    EXPECT_EQ(Selected(*outputs), (std::vector<std::string>{"Port 14:0", "Built-in synthesizer"}));
    EXPECT_EQ(Control<QListWidget>(dialog, 20977)->count(), 0);
    dialog.accept();
    // The manager's input mask still names device 0, but a device that is no longer listed cannot
    // be chosen, so the result is 0.
    EXPECT_EQ(dialog.GetInputMask(), 0u);
    EXPECT_EQ(profile.GetString(kMidiDevsSection, kInpDevNamesValue, "?"), "");
}

TEST_F(MidiSetupDialogsTest, DeviceComboListsTheActiveDevicesByKind) {
    QComboBox combo;
    // Two active devices, the Mapper and the synthesizer. With the leading "All devices" row that
    // makes three rows.
    const uint32_t mask = DeviceMaskBit(-1) | DeviceMaskBit(1);
    FillDeviceCombo(manager, mask, combo, DeviceComboLetter, true);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0).toStdString(), "All devices");
    EXPECT_EQ(combo.itemData(0).toInt(), -1);
    // Letters follow the place in the manager's whole list, not the row in the combo. The Mapper
    // at place 0 is A, the synthesizer at place 2 is C, and B is skipped because the port is not
    // in the mask.
    EXPECT_EQ(combo.itemText(1).toStdString(), "A");
    EXPECT_EQ(combo.itemText(2).toStdString(), "C");
    // The item data is the place in the manager's list, here 2, and not the device number 1.
    EXPECT_EQ(combo.itemData(2).toInt(), 2);
    EXPECT_EQ(combo.currentIndex(), 0);
    FillDeviceCombo(manager, DeviceMaskBit(1), combo, DeviceComboName, true);
    ASSERT_EQ(combo.count(), 1) << "one device: no \"All devices\"";
    EXPECT_EQ(combo.itemText(0).toStdString(), "Built-in synthesizer");
    // With false there is no "All devices" row, so row 1 is already the second active device and
    // shows its place, 2.
    FillDeviceCombo(manager, mask, combo, DeviceComboIndex, false);
    EXPECT_EQ(combo.itemText(1).toStdString(), "2");
}

TEST_F(MidiSetupDialogsTest, MetronomeSynchroStartAndCountInExcludeEachOther) {
    // Setting 1441 holds the count-in and 1440 the synchro start.
    settings.SetSettingInt(1441, 2);
    CMidiMetronomeDialog dialog(settings, manager);
    dialog.InitDialog();
    EXPECT_EQ(Text(dialog, 21036), "2");
    QCheckBox* synchro = Control<QCheckBox>(dialog, 21035);
    synchro->click();
    EXPECT_TRUE(synchro->isChecked());
    EXPECT_EQ(Text(dialog, 21036), "0");
    ASSERT_NE(dialog.findChild<QWidget*>("21037"), nullptr);
    // The arrows are child buttons of the spin widget 21037, which works on the edit 21036.
    // Raising the count-in from 0 to 1 has to clear the synchro start.
    dialog.findChild<QWidget*>("21037")->findChild<QToolButton*>("up")->click();
    EXPECT_EQ(Text(dialog, 21036), "1");
    EXPECT_FALSE(synchro->isChecked());
    // The spins keep 0..127; typed digits are taken as they are.
    for (int i = 0; i < 5; ++i)
        dialog.findChild<QWidget*>("21037")->findChild<QToolButton*>("down")->click();
    EXPECT_EQ(Text(dialog, 21036), "0");
    TypeOver(dialog, 21040, "1x");
    EXPECT_EQ(Text(dialog, 21040), "120") << "only digits: the typing is undone";
    TypeOver(dialog, 21040, "200");
    dialog.accept();
    // 200 lies above the 127 where the arrows stop, yet it is stored unchanged because it was
    // typed.
    EXPECT_EQ(settings.GetSettingInt(1436), 200);
    EXPECT_EQ(settings.GetSettingInt(1441), 0);
    EXPECT_FALSE(settings.GetSettingBool(1440));

    // With synchro start stored, the dialog opens with no count-in.
    settings.SetSettingBool(1440, true);
    settings.SetSettingInt(1441, 3);
    CMidiMetronomeDialog again(settings, manager);
    again.InitDialog();
    EXPECT_EQ(Text(again, 21036), "0");
    EXPECT_TRUE(Control<QCheckBox>(again, 21035)->isChecked());
}

TEST_F(MidiSetupDialogsTest, MetronomeKeyListsNameDrumsOnAPercussionChannel) {
    CMidiMetronomeDialog dialog(settings, manager);
    dialog.InitDialog();
    // The active devices by port letter; setting 1438 (0) names none of them, so the first is taken.
    QComboBox* ports = Control<QComboBox>(dialog, 21034);
    ASSERT_EQ(ports->count(), 2);
    EXPECT_EQ(ports->itemText(0).toStdString(), "B");
    EXPECT_EQ(dialog.GetDeviceIndex(), 1);
    // The list counts channels from 1, while setting 1439 counts from 0, so "10" is stored as 9.
    EXPECT_EQ(Text(dialog, 20905), "10");
    // Key 42 is 3 * 12 + 6, which is F# in octave 3 by this numbering.
    EXPECT_EQ(Text(dialog, 21039), "F#-3") << "the port has no percussion channel: note names";
    // The synthesizer plays percussion on channel 10, so changing the port renames the keys in
    // both lists while key 42 stays selected.
    Choose(dialog, 21034, "C");
    EXPECT_EQ(Text(dialog, 21039), "Closed Hi Hat");
    EXPECT_EQ(Text(dialog, 21043), "Closed Hi Hat");
    SavePicture(dialog, "midi-metronome.png");
    // Channel 9 is not a percussion channel on this device, so the same key goes back to its note
    // name.
    Choose(dialog, 20905, "9");
    EXPECT_EQ(Text(dialog, 21039), "F#-3");
    // Channel 10 must be restored before the next choice, since the key lists offer drum names
    // only on a percussion channel.
    Choose(dialog, 20905, "10");
    Choose(dialog, 21043, "Acou Bass Drum");
    Control<QCheckBox>(dialog, 21033)->click();
    EXPECT_FALSE(Control<QCheckBox>(dialog, 21032)->isChecked()) << "the other mode excludes the metronome";
    dialog.accept();
    // The stored device is again a place in the manager's list. The two keys are stored as key
    // numbers, 42 for the untouched one and 35 for the chosen drum.
    EXPECT_EQ(settings.GetSettingInt(1438), 2);
    EXPECT_EQ(settings.GetSettingInt(1439), 9);
    EXPECT_EQ(settings.GetSettingInt(1434), 42);
    EXPECT_EQ(settings.GetSettingInt(1435), 35);
    EXPECT_FALSE(settings.GetSettingBool(1431));
    EXPECT_TRUE(settings.GetSettingBool(1432));
}

TEST_F(MidiSetupDialogsTest, AScriptedUserActsOnTheControlsByObjectName) {
    {
        // A bare id clicks a control, and "id=text" sets it, with "|" between several list rows.
        // The last argument ends the dialog: 1 accepts and 2 cancels. The user has to exist before
        // DoModal, which does not return until the dialog closes.
        CScriptedUser user({"20978=Built-in synthesizer|VST plugins", "2124"}, 1);
        CMidiDeviceDialog dialog(manager, nullptr, Lister(), &profile);
        dialog.SetProgramSettings(&settings);
        ASSERT_TRUE(dialog.DoModal());
        EXPECT_EQ(user.captions, (std::vector<std::string>{"Midi devices"}));
        EXPECT_EQ(profile.GetString(kMidiDevsSection, kOutDevNamesValue, "?"),
                  "Built-in synthesizer\nVST plugins\n");
        EXPECT_TRUE(settings.GetSettingBool(1825));
    }
    {
        // Cancel keeps every setting.
        CScriptedUser user({"21035", "21040=64"}, 2);
        CMidiMetronomeDialog dialog(settings, manager);
        EXPECT_FALSE(dialog.DoModal());
        EXPECT_FALSE(settings.GetSettingBool(1440));
        EXPECT_EQ(settings.GetSettingInt(1436), 120);
    }
    // The same script as in the cancelled run, now accepted, so the difference in the settings
    // comes from the closing button alone.
    CScriptedUser user({"21035", "21040=64"}, 1);
    CMidiMetronomeDialog dialog(settings, manager);
    EXPECT_TRUE(dialog.DoModal());
    EXPECT_TRUE(settings.GetSettingBool(1440));
    EXPECT_EQ(settings.GetSettingInt(1441), 0);
    EXPECT_EQ(settings.GetSettingInt(1436), 64);
}
