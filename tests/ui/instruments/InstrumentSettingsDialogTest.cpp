// The instrument settings and custom names dialogs: their models as tables, the settings dialog run through
// the MIDI device manager's entry point and answered by script, the custom names file buttons, and the
// in-place name editor driven by keys and clicks, with pictures of both dialogs in the build tree.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "midi/playback/MidiDeviceManager.h"
#include "platform/UiRequests.h"
#include "score/instruments/InstrumentSets.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "ui/instruments/InstrumentSettingsDialog.h"
#include "ui/instruments/InstrumentSettingsDialogCustom.h"
#include "ui/instruments/InstrumentSettingsDialogModel.h"

namespace fs = std::filesystem;

namespace {

// The default device and two ports; the mask makes the given ones active.
std::vector<CMidiOutDevice> ThreeRecords() {
    // A record's index is its device id plus one here: id -1 sits at 0, id 0 at 1 and id 1 at 2.
    // The tests index the records by position but build masks from ids, so keep the two apart when
    // adding cases.
    return {CMidiOutDevice(-1, "MIDI Mapper"), CMidiOutDevice(0, "Synth"), CMidiOutDevice(1, "Sampler")};
}

// Ors together one bit per device id. For example {-1, 0} gives 1 | 2 = 3, and an empty list gives
// 0, which means no device is active.
uint32_t MaskOf(std::initializer_list<int32_t> ids) {
    uint32_t mask = 0;
    for (int32_t id : ids)
        mask |= DeviceMaskBit(id);
    return mask;
}

// The fields are the instrument set, the drum set and the percussion channel mask. Drum sets are
// numbered on from 6, so 6 is position 0 in the drum list. Channel n has bit n - 1, so 0x200 is
// channel 10.
const SInstrumentMap kDefaultMap{0, 6, 0x200};

// The custom tables start as the General MIDI names in every test and are put back afterwards.
class CustomNamesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetCustomNames(); }
    // The tables are reached through free functions and outlive any model or dialog, so names
    // written by an OK would otherwise carry over into the next test.
    void TearDown() override { ResetCustomNames(); }
};

} // namespace

// ---- The settings model

TEST(InstrumentSettingsModel, ThePortListAndEnablingFollowTheActiveDevices) {
    // The port is an index into the records, not a device id: with device 1 alone active it is 2.
    // A single active device gets no "All devices" entry and is chosen at once. Port -1 goes both
    // with an empty list and with "All devices", so the labels and the enabled state tell those
    // two apart.
    struct Case {
        uint32_t mask;
        std::vector<std::string> labels;
        int32_t port;
        bool allEnabled;
    } cases[] = {
        {0, {}, -1, false},
        {MaskOf({1}), {"C"}, 2, true},
        {MaskOf({-1, 0}), {"All devices", "A", "B"}, -1, false},
    };
    for (const Case& c : cases) {
        CInstrumentSettingsModel model;
        // Open takes no arguments, so the records and the mask it starts from have to be set
        // before it.
        model.SetRecords(ThreeRecords(), c.mask);
        model.Open();
        std::vector<std::string> labels;
        for (const auto& item : model.GetPortItems())
            labels.push_back(item.label);
        EXPECT_EQ(labels, c.labels) << c.mask;
        EXPECT_EQ(model.GetPort(), c.port) << c.mask;
        EXPECT_EQ(model.IsAllEnabled(), c.allEnabled) << c.mask;
        // All starts checked even where its box is disabled. While it is checked no single bank is
        // chosen, which is why the bank is disabled and its text empty.
        EXPECT_TRUE(model.IsAllChecked()) << c.mask;
        EXPECT_FALSE(model.IsBankEnabled()) << c.mask;
        EXPECT_EQ(model.GetBankText(), "") << c.mask;
        EXPECT_EQ(model.GetPercussionMask(), c.mask == 0 ? 0 : 0x200) << "with no record nothing is shown";
    }
}

TEST(InstrumentSettingsModel, OkWithAllDevicesAppliesToEveryPortAndEveryMap) {
    std::vector<CMidiOutDevice> records = ThreeRecords();
    // Three maps on the last record show that Apply overwrites the whole list of a port, not just
    // its first bank.
    records[2].GetInstrumentMaps().resize(3);
    CInstrumentSettingsModel model;
    model.SetRecords(records, MaskOf({0, 1}));
    model.Open();
    ASSERT_EQ(model.GetPortItems().front().data, -1);
    // With "All devices" chosen there is no single port, so this gives the first active record.
    // The mapper at index 0 is not in the mask, which leaves 1.
    EXPECT_EQ(model.GetFirstPort(), 1);
    model.SetInstrumentPosition(1);
    model.SetDrumPosition(5);
    // Starting from the mask 0x200, clearing channel 10 leaves 0 and setting channel 16 adds 1 <<
    // 15, so the mask ends as 0x8000.
    model.SetPercussionChannel(10, false);
    model.SetPercussionChannel(16, true);
    model.Apply();
    // Instrument position 1 is stored unchanged, while drum position 5 is stored as 6 + 5 = 11.
    const SInstrumentMap edited{1, 11, 0x8000};
    EXPECT_EQ(model.GetRecords()[0].GetInstrumentMaps(), std::vector<SInstrumentMap>{kDefaultMap})
        << "an inactive device keeps its map";
    EXPECT_EQ(model.GetRecords()[1].GetInstrumentMaps(), std::vector<SInstrumentMap>{edited});
    EXPECT_EQ(model.GetRecords()[2].GetInstrumentMaps(), std::vector<SInstrumentMap>(3, edited));
}

TEST(InstrumentSettingsModel, ABankBeyondThePortsMapsLengthensTheListWithDefaultMaps) {
    CInstrumentSettingsModel model;
    model.SetRecords(ThreeRecords(), MaskOf({0, 1}));
    model.Open();
    // Item 0 is "All devices" because two devices are active, so item 2 is the second active
    // device. The port it gives is record index 2, although that device's id is 1.
    model.ChoosePortItem(2); // "B", record 2
    ASSERT_EQ(model.GetPort(), 2);
    // Unchecking All moves from the whole port to its bank 0, so the edits below touch one map of
    // the list.
    model.SetAll(false);
    EXPECT_EQ(model.GetBankText(), "0");
    ASSERT_TRUE(model.SetBankText("20"));
    // The values are set after the bank because choosing a bank with a stored map shows that map's
    // values in place of those set before.
    model.SetInstrumentPosition(3);
    model.SetPercussionChannel(1, true);
    model.Apply();
    const std::vector<SInstrumentMap>& maps = model.GetRecords()[2].GetInstrumentMaps();
    // Banks are zero-based indexes into the list, so storing bank 20 needs 21 maps. The 20 before
    // it are the existing map of bank 0 and 19 added ones.
    ASSERT_EQ(maps.size(), 21u);
    for (size_t bank = 0; bank < 20; ++bank)
        EXPECT_EQ(maps[bank], kDefaultMap) << bank;
    // Drum set 6 comes from the values that were shown before the edit, and channel 1 adds bit 0
    // to 0x200, giving 0x201.
    EXPECT_EQ(maps[20], (SInstrumentMap{3, 6, 0x201}));
    EXPECT_EQ(model.GetRecords()[1].GetInstrumentMaps().size(), 1u) << "the other port is left alone";
}

TEST(InstrumentSettingsModel, TheBankStaysWithinZeroAnd16383) {
    CInstrumentSettingsModel model;
    model.SetRecords(ThreeRecords(), MaskOf({0}));
    model.Open();
    model.SetAll(false);
    // Spinning stops at either end of the range instead of wrapping round: one down from 0 stays
    // 0, and below, one up from 16383 stays 16383.
    model.Spin(-1);
    EXPECT_EQ(model.GetBank(), 0);
    ASSERT_TRUE(model.SetBankText("16383"));
    model.Spin(1);
    EXPECT_EQ(model.GetBank(), 16383);

    // A text passes when it is one to five digits with a value of at most 16383. Leading zeros are
    // fine, so "00020" is bank 20, while "123456" is too long and "99999" too large. A sign, a
    // space or a letter refuses the whole text.
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {{"16383", true}, {"00020", true}, {"16384", false}, {"99999", false}, {"123456", false},
                 {"", false},     {"12a", false},  {"-1", false},    {" 5", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CInstrumentSettingsModel::IsBankTextAcceptable(c.text), c.accepted) << c.text;
    EXPECT_FALSE(model.SetBankText("16384"));
    EXPECT_EQ(model.GetBank(), 16383) << "a refused text keeps the bank";
}

TEST(InstrumentSettingsModel, ChoosingAPortOrBankShowsItsStoredValuesAndDropsUnappliedOnes) {
    std::vector<CMidiOutDevice> records = ThreeRecords();
    // Bank 0 shows instrument position 2, drum position 7 - 6 = 1 and channel 1. Bank 1 shows
    // position 4, and its 0x0300 sets bits 8 and 9, which are channels 9 and 10.
    records[1].GetInstrumentMaps() = {{2, 7, 0x0001}, {4, 10, 0x0300}};
    CInstrumentSettingsModel model;
    model.SetRecords(records, MaskOf({0, 1}));
    model.Open();
    model.ChoosePortItem(1); // "A"
    EXPECT_EQ(model.GetInstrumentPosition(), 2);
    EXPECT_EQ(model.GetDrumPosition(), 1);
    EXPECT_TRUE(model.IsPercussionChannel(1));
    // This value is not applied before the bank changes, so it must be gone once bank 1 is shown.
    model.SetInstrumentPosition(5);
    model.SetAll(false);
    model.Spin(1);
    EXPECT_EQ(model.GetInstrumentPosition(), 4) << "bank 1's values";
    EXPECT_TRUE(model.IsPercussionChannel(9));
    EXPECT_TRUE(model.IsPercussionChannel(10));
    // A bank past the stored maps keeps the values shown.
    ASSERT_TRUE(model.SetBankText("7"));
    EXPECT_EQ(model.GetInstrumentPosition(), 4);
    model.ChoosePortItem(2); // "B": its default map
    // Choosing a port also gives up the chosen bank: -1 means that no single bank is selected.
    EXPECT_EQ(model.GetBank(), -1);
    EXPECT_EQ(model.GetInstrumentPosition(), 0);
    EXPECT_EQ(model.GetPercussionMask(), 0x200);
    // Custom is at position 5 in both lists. This changes what is shown for the current port, as
    // if the user had picked Custom twice.
    model.ShowCustomSets();
    EXPECT_EQ(model.GetInstrumentPosition(), 5);
    EXPECT_EQ(model.GetDrumPosition(), 5);
}

TEST(MidiDeviceManager, SetInstrumentMapsTakesOnlyTheMapsOfRecordsItHas) {
    CMidiDeviceManager manager;
    manager.SetOutputDevices(ThreeRecords(), MaskOf({-1}));
    // Device 0 comes first here but second in the manager, so its maps can only arrive at the
    // right record if records are matched by device id. Its new name must not be taken over, and
    // id 7, which the manager does not have, must not add a record.
    std::vector<CMidiOutDevice> edited = {CMidiOutDevice(0, "renamed"), CMidiOutDevice(7, "gone")};
    edited[0].GetInstrumentMaps() = {{1, 8, 0}, {2, 9, 1}};
    manager.SetInstrumentMaps(edited);
    EXPECT_EQ(manager.GetOutputDevices()[1].GetName(), "Synth");
    EXPECT_EQ(manager.GetOutputDevices()[1].GetInstrumentMaps().size(), 2u);
    EXPECT_EQ(manager.GetOutputDevices()[0].GetInstrumentMaps(), std::vector<SInstrumentMap>{kDefaultMap});
    EXPECT_EQ(manager.GetOutputDevices().size(), 3u);
    // The bit number is the id plus one, modulo 32. The mapper's -1 gives bit 0 and id 0 gives bit
    // 1, while 31 + 1 = 32 comes round to bit 0 again, so device 31 shares the mapper's bit.
    EXPECT_EQ(DeviceMaskBit(-1), 1u);
    EXPECT_EQ(DeviceMaskBit(0), 2u);
    EXPECT_EQ(DeviceMaskBit(31), 1u) << "ids wrap at 32 bits";
}

// ---- The custom names model

TEST_F(CustomNamesTest, TakeNamesFromAndClearAllReachTheTablesOnlyOnOk) {
    CCustomNamesModel model;
    model.Open();
    // A line shows its number counted from 1, a tab and the name, while the line index and the
    // name tables count from 0.
    EXPECT_EQ(model.GetLineText(0), "1\tGrand Piano");
    model.SetTab(1);
    EXPECT_EQ(model.GetSetNames().front(), "No Drums");
    model.SetSetPosition(1); // "General Midi Drums"
    // Clearing first makes sure that the names checked below come from the chosen set and not from
    // what the tab already held.
    model.ClearAll();
    model.TakeNamesFrom();
    EXPECT_EQ(model.GetLineText(35), "36\tAcou Bass Drum");
    // The set has no name for this drum, so the placeholder with the line's number is taken over
    // as if it were a name.
    EXPECT_EQ(model.GetLineText(0), "1\t - 1 - ");
    model.ClearAll();
    // The first argument is the tab, 0 for instruments and 1 for drums, and the second is the
    // zero-based line.
    EXPECT_EQ(model.GetName(1, 35), "");
    EXPECT_EQ(model.GetName(0, 0), "Grand Piano") << "only the current tab";
    EXPECT_EQ(GetDrumName(35, kCustomDrumSet), "Acou Bass Drum") << "nothing written before OK";
    // The argument is the text of the open editor, which is empty here because no name is being
    // edited. Ok returns true when the dialog may close.
    ASSERT_TRUE(model.Ok({}));
    for (int n = 0; n < 128; ++n)
        ASSERT_EQ(GetDrumName(n, kCustomDrumSet), "") << n;
    EXPECT_EQ(GetInstrumentName(0, kCustomInstrumentSet), "Grand Piano");
    // A file saved now holds the emptied names as empty values.
    const fs::path folder = fs::path(QUILLORA_BUILD_DIR) / "test-output" / "custom-names-cleared";
    fs::create_directories(folder);
    ASSERT_TRUE(SaveCustomNamesFile(kCustomInstrumentSet, kCustomDrumSet, folder / "cleared.CIF", nullptr));
    std::ifstream in(folder / "cleared.CIF");
    std::stringstream text;
    text << in.rdbuf();
    const std::string saved = text.str();
    // Both sections use the same number keys, so the search for key 35 has to start at the drum
    // section.
    const size_t drums = saved.find("[DrumNames]");
    ASSERT_NE(drums, std::string::npos);
    // The line breaks on both sides make the match a whole line, which proves that the key is
    // there with nothing after the equals sign.
    EXPECT_NE(saved.find("\n35=\n", drums), std::string::npos);
    EXPECT_NE(saved.find("0=Grand Piano"), std::string::npos);
    fs::remove_all(folder);

    // Cancel writes nothing.
    CCustomNamesModel cancelled;
    cancelled.Open();
    cancelled.ClearAll();
    EXPECT_TRUE(cancelled.Cancel());
    EXPECT_EQ(GetInstrumentName(0, kCustomInstrumentSet), "Grand Piano");
}

TEST_F(CustomNamesTest, OkAndCancelWhileEditingEndTheEditAndKeepTheDialog) {
    CCustomNamesModel model;
    model.Open();
    // Edit needs a selected line and no edit in progress: it is off before a line is chosen, on
    // after SelectLine and off again once StartEdit succeeds.
    EXPECT_FALSE(model.IsEditEnabled());
    model.SelectLine(4);
    EXPECT_TRUE(model.IsEditEnabled());
    ASSERT_TRUE(model.StartEdit(4));
    EXPECT_FALSE(model.IsEditEnabled());
    EXPECT_FALSE(model.IsTabEnabled());
    model.SetTab(1);
    EXPECT_EQ(model.GetTab(), 0) << "the tabs wait while editing";
    // While a name is being edited Ok stores the text in the model, ends the edit and returns
    // false, which keeps the dialog open. The shared tables change on a later Ok made with no edit
    // open.
    EXPECT_FALSE(model.Ok("Piano Five"));
    EXPECT_FALSE(model.IsEditing());
    EXPECT_EQ(model.GetName(0, 4), "Piano Five");
    EXPECT_EQ(GetInstrumentName(4, kCustomInstrumentSet), "Rhodes E. Piano") << "that OK only committed";

    ASSERT_TRUE(model.StartEdit(4));
    // Cancel works in the same two steps: during an edit it drops that edit and returns false,
    // leaving the name as it was.
    EXPECT_FALSE(model.Cancel());
    EXPECT_EQ(model.GetName(0, 4), "Piano Five");
    // Moving past the first or last line keeps editing where it is.
    ASSERT_TRUE(model.StartEdit(0));
    EXPECT_FALSE(model.MoveEdit(-1, "first"));
    EXPECT_TRUE(model.IsEditing());
    ASSERT_TRUE(model.MoveEdit(1, "first"));
    EXPECT_EQ(model.GetSelectedLine(), 1);
    EXPECT_EQ(model.GetName(0, 0), "first");
    model.EndEdit(true, "second");
    ASSERT_TRUE(model.Ok({}));
    EXPECT_EQ(GetInstrumentName(1, kCustomInstrumentSet), "second");
    EXPECT_EQ(GetInstrumentName(4, kCustomInstrumentSet), "Piano Five");
}

// ---- The dialogs

namespace {

class CSettingsStore : public IPropertiesOwner {
public:
    // Registering the program settings on this store lets a dialog remember the custom names file
    // in an object of the test's own.
    CSettingsStore() { RegisterProgramSettings(*this); }
};

// Answers the dialogs in order from a list of scripted answers, recording every question; the dialogs asked
// are drawn so their pictures can be saved.
class CScriptedUser : public IUiAnswerer {
public:
    explicit CScriptedUser(std::deque<SUiAnswer> answers) : m_answers(std::move(answers)) {
        // The answerer is global, so this object has to exist before a dialog runs, and a second
        // one takes over from the first.
        SetUiAnswerer(this);
    }
    // The destructor sets the answerer to null and does not bring back an earlier one. An outer
    // scripted user therefore gets no more questions after an inner one has ended.
    ~CScriptedUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        // Recording comes before any early return, so message boxes and questions asked after the
        // script has run out are counted too.
        questions.push_back(question);
        if (question.kind == SUiQuestion::Dialog) {
            // The question carries only a caption, so the widget is looked up by window title. The
            // cast limits the pictures to the settings dialog, and a later match replaces an
            // earlier picture.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->windowTitle().toStdString() == question.caption &&
                    dynamic_cast<CInstrumentSettingsDialog*>(widget) != nullptr) {
                    // The dialog need not have been shown yet, so it is sized to its layout before
                    // it is drawn.
                    widget->adjustSize();
                    picture = widget->grab().toImage();
                }
            }
        }
        // Message boxes are answered OK and take no scripted answer.
        if (question.kind == SUiQuestion::MessageBox || m_answers.empty())
            return SUiAnswer{};
        // Answers are used in the order the questions come. A dialog's own answer is taken first,
        // then those of the file choosers or dialogs its actions open.
        SUiAnswer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    // For dialogs this gives the caption and for other kinds the message text, in the order asked.
    std::vector<std::string> TextsOf(SUiQuestion::EKind kind) const {
        std::vector<std::string> texts;
        for (const SUiQuestion& question : questions) {
            if (question.kind == kind)
                texts.push_back(question.kind == SUiQuestion::Dialog ? question.caption : question.text);
        }
        return texts;
    }
    std::vector<SUiQuestion> questions;
    QImage picture;

private:
    std::deque<SUiAnswer> m_answers;
};

// The action strings travel in the answer's paths. Button 1, the default, ends the dialog with OK,
// and the tests pass 2 for Cancel.
SUiAnswer Actions(std::vector<std::string> actions, int button = 1) {
    SUiAnswer answer;
    answer.button = button;
    answer.paths = std::move(actions);
    return answer;
}

SUiAnswer ChosenFile(const fs::path& path) {
    SUiAnswer answer;
    answer.path = path.string();
    answer.paths = {path.string()};
    return answer;
}

fs::path TestFolder(const char* name) {
    const fs::path folder = fs::path(QUILLORA_BUILD_DIR) / "test-output" / name;
    // Leftovers of an earlier run would let a check for a saved file pass wrongly. Everything
    // under the folder is deleted, so the name must belong to one test alone.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void SavePicture(const QImage& picture, const char* name) {
    // A failing ASSERT returns from this helper only, so the calling test is marked as failed but
    // carries on.
    ASSERT_FALSE(picture.isNull());
    const fs::path png = fs::path(QUILLORA_BUILD_DIR) / name;
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
    std::printf("%s\n", png.string().c_str());
}

} // namespace

TEST(InstrumentSettingsDialog, WithoutEngineDevicesTheDialogRunsOnTheMapperAlone) {
    // The manager is shared by the whole program. Deleting it first drops devices set by an
    // earlier test, and the next GetMidiDeviceManager then supplies a fresh one.
    DeleteMidiDeviceManager();
    InstallInstrumentSettingsDialog();
    CScriptedUser user({Actions({"Instrument:=MT32", "Bank:=3"})});
    EXPECT_TRUE(GetMidiDeviceManager()->EditInstrumentSettings(nullptr));
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].caption, "Instrument Settings");
    ASSERT_EQ(GetMidiDeviceManager()->GetOutputDevices().size(), 1u) << "the MIDI Mapper";
    EXPECT_EQ(GetMidiDeviceManager()->GetOutputDevices()[0].GetName(), "MIDI Mapper");
    DeleteMidiDeviceManager();
}

TEST(InstrumentSettingsDialog, TheManagersEntryPointTakesOverTheEditedMapsOnOkOnly) {
    DeleteMidiDeviceManager();
    InstallInstrumentSettingsDialog();
    CMidiDeviceManager* manager = GetMidiDeviceManager();
    // The mask leaves the mapper out, so the dialog should offer "All devices" and the two ports.
    manager->SetOutputDevices(ThreeRecords(), MaskOf({0, 1}));
    {
        // The actions run in order. "All" is unchecked, the bank becomes 20, 16384 is refused and
        // "Up" makes it 21. The values chosen after that belong to bank 21: MT32 is set 1 and
        // Roland GS Drums is 8. Channel 10 loses its bit and channel 2 gets 0x0002.
        CScriptedUser user(
            {Actions({"MIDI Port:=C", "All", "Bank:=20", "Bank:=16384", "Up", "Instrument:=MT32",
                      "Drum Kit:=Roland GS Drums", "Channel 10=Instrument", "Channel 2=Percussion"})});
        ASSERT_TRUE(manager->EditInstrumentSettings(nullptr));
        ASSERT_EQ(user.questions.size(), 1u);
        // The question's filters carry the labels of the port list, with each letter following the
        // record's index: record 1 is B and record 2 is C.
        EXPECT_EQ(user.questions[0].filters, (std::vector<std::string>{"All devices", "B", "C"}));
        SavePicture(user.picture, "instrument-settings.png");
    }
    const std::vector<SInstrumentMap>& maps = manager->GetOutputDevices()[2].GetInstrumentMaps();
    ASSERT_EQ(maps.size(), 22u) << "bank 20, one up; 16384 was refused";
    EXPECT_EQ(maps[21], (SInstrumentMap{1, 8, 0x0002}));
    EXPECT_EQ(maps[20], kDefaultMap);
    EXPECT_EQ(manager->GetOutputDevices()[1].GetInstrumentMaps().size(), 1u);

    // Cancel takes nothing over.
    CScriptedUser cancel({Actions({"MIDI Port:=B", "Instrument:=Numeric"}, 2)});
    EXPECT_FALSE(manager->EditInstrumentSettings(nullptr));
    EXPECT_EQ(manager->GetOutputDevices()[1].GetInstrumentMaps(), std::vector<SInstrumentMap>{kDefaultMap});
    DeleteMidiDeviceManager();
}

TEST(InstrumentSettingsDialog, TheControlsShowTheModelAndRefuseABadBankWhileTyping) {
    CInstrumentSettingsDialog dialog;
    std::vector<CMidiOutDevice> records = ThreeRecords();
    // Instrument set 3 and drum set 9, at position 9 - 6 = 3, are the two Yamaha XG entries. The
    // mask 0x0201 makes channels 1 and 10 percussion.
    records[1].GetInstrumentMaps() = {{3, 9, 0x0201}};
    dialog.GetModel().SetRecords(records, MaskOf({0}));
    // Cancelling makes DoModal return false but leaves the model and controls as the script left
    // them, with All unchecked and bank 0 shown, so they can be checked below.
    CScriptedUser user({Actions({"All"}, 2)});
    EXPECT_FALSE(dialog.DoModal());
    EXPECT_EQ(dialog.GetPortList()->count(), 1);
    EXPECT_EQ(dialog.GetPortList()->currentText(), "B");
    EXPECT_EQ(dialog.GetInstrumentList()->currentText(), "Yamaha XG");
    EXPECT_EQ(dialog.GetDrumKitList()->currentText(), "Yamaha XG Drums");
    EXPECT_TRUE(dialog.GetChannelRadio(1, true)->isChecked());
    EXPECT_TRUE(dialog.GetChannelRadio(2, false)->isChecked());
    EXPECT_TRUE(dialog.GetChannelRadio(10, true)->isChecked());
    EXPECT_FALSE(dialog.GetAllBox()->isChecked());
    ASSERT_TRUE(dialog.GetBankEdit()->isEnabled());
    EXPECT_EQ(dialog.GetBankEdit()->text(), "0");

    // Typing: digits stay, a letter or a bank past 16383 is undone.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* bank = dialog.GetBankEdit();
    bank->setFocus();
    // Selecting the "0" lets the first typed digit replace it instead of being added to it.
    bank->selectAll();
    QTest::keyClicks(bank, "163");
    EXPECT_EQ(bank->text(), "163");
    QTest::keyClicks(bank, "x");
    EXPECT_EQ(bank->text(), "163");
    EXPECT_EQ(bank->selectedText(), "163") << "a refused text is selected";
    // The refused letter left the whole text selected, and typing would replace it. End drops the
    // selection, so the digits are added after "163".
    QTest::keyClick(bank, Qt::Key_End);
    // The 8 gives 1638, which is accepted. The 4 would give 16384 and is undone.
    QTest::keyClicks(bank, "84");
    EXPECT_EQ(bank->text(), "1638") << "16384 is past the largest bank";
    QTest::keyClick(bank, Qt::Key_End);
    // Three of the key presses shorten 1638 to 163, 16 and 1. The fourth would leave an empty
    // text, which is refused like any other bad bank.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(bank, Qt::Key_Backspace);
    EXPECT_EQ(bank->text(), "1") << "the edit cannot be emptied";
    QTest::keyClick(bank, Qt::Key_Tab);
    EXPECT_EQ(dialog.GetModel().GetBank(), 1) << "leaving the edit takes the bank";
}

TEST_F(CustomNamesTest, SaveAndLoadGoThroughTheFileAndShowCustomInBothLists) {
    const fs::path folder = TestFolder("instrument-settings-files");
    const fs::path good = folder / "names.CIF";
    CSettingsStore settings;
    SetCustomDrumName(36, "My Kick");
    {
        CInstrumentSettingsDialog dialog;
        dialog.SetProgramSettings(&settings);
        // The first answer belongs to the settings dialog. Its "Save" action opens the file
        // chooser, which takes the second answer.
        CScriptedUser user({Actions({"Save"}), ChosenFile(good)});
        ASSERT_TRUE(dialog.DoModal());
        EXPECT_TRUE(user.TextsOf(SUiQuestion::MessageBox).empty());
    }
    EXPECT_EQ(settings.GetSettingString(kSettingCustomNamesFile), good.string());
    {
        std::ifstream in(good);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("36=My Kick"), std::string::npos);
    }

    // A file that cannot be written or read shows its message, names the file and keeps the dialog open.
    const fs::path missing = folder / "no-such-folder" / "names.CIF";
    // With the names reset, "My Kick" can only come back by way of the file, so finding it below
    // proves the load.
    ResetCustomNames();
    CInstrumentSettingsDialog dialog;
    dialog.SetProgramSettings(&settings);
    // The three choosers take the three files in turn. Both failures show a message box, which
    // uses up no answer, so the last "Load" gets the good file.
    CScriptedUser user(
        {Actions({"Save", "Load", "Load"}), ChosenFile(missing), ChosenFile(missing), ChosenFile(good)});
    ASSERT_TRUE(dialog.DoModal());
    const std::vector<std::string> messages = user.TextsOf(SUiQuestion::MessageBox);
    ASSERT_EQ(messages.size(), 2u) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(messages[0], "Cannot save instrument names to file:\n" + missing.string());
    EXPECT_EQ(messages[1], "Cannot load instrument names from file:\n" + missing.string());
    EXPECT_EQ(dialog.GetInstrumentList()->currentText(), "Custom");
    EXPECT_EQ(dialog.GetDrumKitList()->currentText(), "Custom");
    EXPECT_EQ(GetDrumName(36, kCustomDrumSet), "My Kick") << "the second Load read the file";
    EXPECT_EQ(settings.GetSettingString(kSettingCustomNamesFile), good.string());
    // The chooser starts at the file last used.
    for (const SUiQuestion& question : user.questions) {
        if (question.kind == SUiQuestion::SaveFileChooser || question.kind == SUiQuestion::OpenFileChooser) {
            EXPECT_EQ(question.path, good.string());
        }
    }
    fs::remove_all(folder);
}

TEST_F(CustomNamesTest, EditRunsTheCustomNamesDialogAndItsOkWritesTheTables) {
    // The settings dialog is asked first, and its "Edit" opens the names dialog, which takes the
    // second answer and ends with OK. The outer Cancel comes after that and does not undo the
    // names already written.
    CScriptedUser user(
        {Actions({"Edit"}, 2),
         Actions({"Drums", "Names from=General Midi Drums", "Take names from:", "Instruments", "Line=3",
                  "Edit", "Name=Piano Three", "Down", "Name=Piano Four", "Escape", "Line=1", "Clear"})});
    CInstrumentSettingsDialog dialog;
    EXPECT_FALSE(dialog.DoModal()) << "the settings dialog itself was cancelled";
    EXPECT_EQ(user.TextsOf(SUiQuestion::Dialog),
              (std::vector<std::string>{"Instrument Settings", "Custom Instrument Names"}));
    EXPECT_EQ(GetDrumName(35, kCustomDrumSet), "Acou Bass Drum");
    EXPECT_EQ(GetDrumName(0, kCustomDrumSet), " - 1 - ");
    EXPECT_EQ(GetInstrumentName(0, kCustomInstrumentSet), "");
    // "Line=3" counts from 1 and so edits index 2. "Down" commits "Piano Three" there and moves
    // the editor to index 3, where "Escape" drops "Piano Four".
    EXPECT_EQ(GetInstrumentName(2, kCustomInstrumentSet), "Piano Three");
    EXPECT_EQ(GetInstrumentName(3, kCustomInstrumentSet), "Honky-tonk") << "Escape dropped line 4";

    // Cancel writes nothing; an OK that only commits an open editor leaves the run cancelled.
    CScriptedUser second({Actions({"Clear All"}, 2), Actions({"Line=5", "Edit", "Name=x"}, 1)});
    CInstrumentSettingsDialogCustom custom;
    EXPECT_FALSE(custom.DoModal());
    EXPECT_FALSE(custom.DoModal());
    EXPECT_EQ(GetInstrumentName(2, kCustomInstrumentSet), "Piano Three");
    EXPECT_EQ(GetInstrumentName(4, kCustomInstrumentSet), "Rhodes E. Piano");
}

TEST_F(CustomNamesTest, TheInPlaceEditorFollowsKeysAndClicks) {
    CInstrumentSettingsDialogCustom dialog;
    dialog.Open();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* list = dialog.GetList();
    QLineEdit* editor = dialog.GetEditor();
    list->setFocus();
    // Making an item current in the list must also select that line in the model, since the editor
    // opens on the model's line.
    list->setCurrentItem(list->topLevelItem(2));
    ASSERT_EQ(dialog.GetModel().GetSelectedLine(), 2);

    // Enter in the list opens the editor over the line's name, level with the line.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(editor->text(), "El. Grand Piano");
    EXPECT_EQ(editor->selectedText(), "El. Grand Piano");
    const QRect row = list->visualItemRect(list->topLevelItem(2));
    const QPoint rowMiddle = list->viewport()->mapTo(&dialog, row.center());
    // One pixel is allowed for rounding when the two middles are computed. The next check wants
    // the editor to begin no further left than the name column, which starts where the number
    // column ends.
    EXPECT_LE(std::abs(editor->geometry().center().y() - rowMiddle.y()), 1);
    EXPECT_GE(editor->geometry().left(),
              list->viewport()->mapTo(&dialog, QPoint(0, 0)).x() + list->columnWidth(0) - 1);
    SavePicture(dialog.grab().toImage(), "custom-instrument-names.png");

    // Down commits and edits the next line; Escape drops that line's text; Enter in the edit commits and
    // keeps the dialog.
    QTest::keyClicks(editor, "Saloon");
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(dialog.GetModel().GetName(0, 2), "Saloon");
    EXPECT_EQ(dialog.GetModel().GetSelectedLine(), 3);
    QTest::keyClicks(editor, "dropped");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.GetModel().GetName(0, 3), "Honky-tonk");
    EXPECT_EQ(list->topLevelItem(2)->text(1), "Saloon");

    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClicks(editor, "Four");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(dialog.GetModel().GetName(0, 3), "Four");

    // A click on another line while editing commits and edits the clicked line; a click elsewhere commits.
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClicks(editor, "Again");
    const QRect sixth = list->visualItemRect(list->topLevelItem(5));
    // The list is disabled while a name is being edited, so the click goes to the dialog itself,
    // at the line's position converted to the dialog's coordinates.
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, list->viewport()->mapTo(&dialog, sixth.center()));
    EXPECT_EQ(dialog.GetModel().GetName(0, 3), "Again");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(dialog.GetModel().GetSelectedLine(), 5);
    QTest::keyClicks(editor, "Six");
    // The bottom left corner lies outside the list and the editor, so this click ends the edit
    // without starting another.
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(2, dialog.height() - 2));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(dialog.GetModel().GetName(0, 5), "Six");

    // OK when no name is being edited closes the dialog and writes the tables.
    QTest::mouseClick(dialog.findChild<QWidget*>("1"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(GetInstrumentName(5, kCustomInstrumentSet), "Six");
}
