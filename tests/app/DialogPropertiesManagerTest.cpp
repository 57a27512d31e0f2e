// The preferences dialog's model over the program's and the document's real catalogues, without windows.
#include "score/model/DialogPropertiesManager.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/MemoryProfileStore.h"
#include "platform/UiRequests.h"
#include "score/model/DocumentSettings.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "tests/platform/RecordingAnswerer.h"

namespace {

// Added to a control's id, this bit names its second window: 8337 + kSecondary is the text showing
// the chosen printer, 1552 + kSecondary the swatch beside the colour button.
constexpr int32_t kSecondary = CPropertyControl::kSecondaryIdBit;

// A host whose choosers answer what the test put in and which records the commands and Apply steps.
class CFakeHost : public IPropertiesDialogHost {
public:
    // The host is registered globally for as long as this object lives, and the destructor leaves
    // none rather than an earlier one, so two must not overlap. Declare it before the dialog, so
    // that it is still there when the dialog is destroyed.
    CFakeHost() { SetPropertiesDialogHost(this); }
    ~CFakeHost() override { SetPropertiesDialogHost(nullptr); }
    // 2 is the result Cancel gives, so a modal run through this host counts as cancelled.
    int RunModal(CDialogPropertiesManager&) override { return 2; }
    void SendCommandToMainFrame(uint32_t command) override {
        mainFrameCommands.push_back(command);
        // Runs while the dialog is still inside its command handler, so a test can change a
        // preference behind the open dialog's back.
        if (onCommand)
            onCommand(command);
    }
    void OnPreferencesApplied() override { ++applied; }
    bool ChooseColour(uint32_t& colour) override {
        // No answer stands for a cancelled chooser: false is returned and the caller's colour
        // stays untouched.
        if (!colourAnswer)
            return false;
        colour = *colourAnswer;
        return true;
    }
    bool ChoosePdfPrinter(std::string& name) override {
        if (!printerAnswer)
            return false;
        name = *printerAnswer;
        return true;
    }

    std::vector<uint32_t> mainFrameCommands;
    std::function<void(uint32_t)> onCommand;
    int applied = 0;
    std::optional<uint32_t> colourAnswer;
    std::optional<std::string> printerAnswer;
};

class CProgram : public IPropertiesOwner {
public:
    explicit CProgram(IProfileStore* profile) : IPropertiesOwner(profile) {
        // Registering in the constructor means the preference set exists before a test sets a
        // value or opens a dialog on this owner.
        RegisterProgramSettings(*this, {}, {"Piano", "Violin", "Flute"}, {"Arial", "Times New Roman"});
    }
};

class CDocumentSettings : public IPropertiesOwner {
public:
    // Given the same profile as a CProgram, the document can find the values the program saved
    // there; the restore-default test depends on that sharing.
    explicit CDocumentSettings(IProfileStore* profile) : IPropertiesOwner(profile) {
        RegisterDocumentSettings(*this, {"Arial", "Times New Roman"});
    }
};

// Every preference's current value as text, by id.
std::map<int32_t, std::string> Snapshot(const IPropertiesOwner& owner) {
    std::map<int32_t, std::string> values;
    // Text is tried first, then a number. An item with neither is left out of the map, so a change
    // to it would not be noticed. Numbers go through std::to_string and its six decimals: 4.3 is
    // kept as "4.300000".
    for (const auto& [id, item] : owner.GetPreferenceSet()->GetItems()) {
        if (const std::string* text = item->GetCurrentText())
            values[id] = *text;
        else if (std::optional<double> number = item->GetCurrentNumber())
            values[id] = std::to_string(*number);
    }
    return values;
}

// A manager opened as ShowDialog opens it: edited values from the current ones, then the windows.
struct SOpenDialog {
    // The document tests that restore defaults, send commands or read a slider pass mode true. The
    // mode decides where Restore Default takes its values from: the saved program values when
    // true, the registered defaults when false.
    SOpenDialog(IPropertiesOwner& owner, bool mode = false, int32_t startPage = 0,
                PropertiesCommandSink sink = {})
        : dialog(owner, mode, startPage, std::move(sink)) {
        // The windows are filled from the edited values, so this has to come before OnInitDialog.
        // The argument false selects the direction from current to edited; nothing is committed
        // here.
        for (const auto& [id, item] : owner.GetPreferenceSet()->GetItems())
            item->CommitEdit(false);
        dialog.OnInitDialog();
    }
    SPropertiesWindow& Window(int32_t id) {
        SPropertiesWindow* window = dialog.FindWindow(id);
        EXPECT_NE(window, nullptr) << id;
        static SPropertiesWindow none;
        return window != nullptr ? *window : none;
    }
    void Click(int32_t id) {
        // A check box flips before its command is sent, so the handler sees the new state. Radio
        // buttons are not touched here: checking one and clearing the others is left to the
        // dialog. An unknown id is not reported, and its command is sent all the same.
        if (SPropertiesWindow* window = dialog.FindWindow(id);
            window && window->kind == SPropertiesWindow::CheckBox)
            window->checked = !window->checked;
        dialog.OnCommand(id);
    }
    void Select(int32_t id, int32_t index) {
        // The new index must be in place before the notice, because the handler reads it from the
        // window.
        Window(id).selection = index;
        dialog.OnSelectionChange(id);
    }
    CDialogPropertiesManager dialog;
};

TEST(DialogPropertiesManager, CancelAndOkWithoutEditsLeaveEveryValueUnchanged) {
    CMemoryProfileStore profile;
    CProgram program(&profile);
    // 48 starts at 0, so with 1 stored a dialog that fell back to the defaults would also show up
    // as a difference.
    program.SetPreferenceInt(48, 1);
    program.SetPreferenceBool(66, true);
    const std::map<int32_t, std::string> before = Snapshot(program);
    {
        // Edits of several kinds, then Cancel: nothing is committed.
        SOpenDialog open(program);
        open.Click(64);
        open.Select(48, 0);
        // The text is put in with no notice to the dialog, as the dialog reads the edits when it
        // commits.
        open.Window(49).text = "9.5";
        open.Click(115);
        open.Window(116).text = "77";
        open.dialog.OnCommand(CDialogPropertiesManager::kCancelId);
        EXPECT_EQ(open.dialog.GetResult(), 2);
    }
    EXPECT_EQ(Snapshot(program), before);
    // Through ShowDialog and the modal seam: Cancel, then OK with the values as they stand.
    for (int button : {2, 1}) {
        // A new recorder for each button keeps the count of questions at one per run. No fake host
        // is registered in this test, so ShowDialog reaches the answerer, whose button becomes the
        // result.
        CRecordingAnswerer answerer(button);
        EXPECT_EQ(program.ShowDialog(), button);
        ASSERT_EQ(answerer.questions.size(), 1u);
        EXPECT_EQ(answerer.questions[0].kind, SUiQuestion::PropertiesDialog);
        EXPECT_EQ(answerer.questions[0].caption, "Program Preferences");
        EXPECT_EQ(Snapshot(program), before);
    }
}

TEST(DialogPropertiesManager, CalibrationLengthFollowsThePageUnits) {
    CMemoryProfileStore profile;
    CProgram program(&profile);
    SOpenDialog open(program);
    EXPECT_EQ(open.Window(48).selection, 0); // inches
    EXPECT_EQ(open.Window(49).text, "4.3");
    open.Select(48, 1);
    // 4.3 in × 2.54 = 10.922 cm, written with two decimals as 10.92. The way back starts from that
    // rounded text: 10.92 / 2.54 = 4.299, shown as 4.30 and no longer as the initial 4.3.
    EXPECT_EQ(open.Window(49).text, "10.92");
    open.Select(48, 0);
    EXPECT_EQ(open.Window(49).text, "4.30");
    // The same selection again converts nothing; cm is kept after OK with its length.
    open.Select(48, 0);
    // A second conversion would have divided again: 4.30 / 2.54 = 1.69.
    EXPECT_EQ(open.Window(49).text, "4.30");
    open.Select(48, 1);
    open.dialog.OnCommand(CDialogPropertiesManager::kOkId);
    EXPECT_EQ(open.dialog.GetResult(), 1);
    EXPECT_EQ(program.GetPreferenceInt(48), 1);
    // The committed length is the rounded number shown in the edit, not 10.922.
    EXPECT_DOUBLE_EQ(program.GetPreferenceDouble(49), 10.92);
}

TEST(DialogPropertiesManager, AutosaveRuleEnablesItsEdits) {
    CMemoryProfileStore profile;
    CProgram program(&profile);
    SOpenDialog open(program);
    // The default rule 2 ("What is first") is shown checked with both edits enabled.
    EXPECT_TRUE(open.Window(114).checked);
    // The first row differs from the default rule and each later row from the one before, so every
    // click has to move the check mark. 116 and 117 are the minutes edit and its up-down, 118 and
    // 119 the same pair for actions.
    const struct {
        int32_t radio;
        bool minutes;
        bool actions;
    } cases[] = {{115, false, false}, {114, true, true}, {112, true, false}, {113, false, true}};
    for (const auto& c : cases) {
        open.Click(c.radio);
        for (int32_t id : {112, 113, 114, 115})
            EXPECT_EQ(open.Window(id).checked, id == c.radio) << c.radio;
        EXPECT_EQ(open.Window(116).enabled, c.minutes) << c.radio;
        EXPECT_EQ(open.Window(117).enabled, c.minutes) << c.radio;
        EXPECT_EQ(open.Window(118).enabled, c.actions) << c.radio;
        EXPECT_EQ(open.Window(119).enabled, c.actions) << c.radio;
    }
    open.Click(115);
    open.dialog.OnCommand(CDialogPropertiesManager::kApplyId);
    // The group is stored under the id of its first button, as the offset from it: 115 - 112 = 3.
    // The default 2 is button 114 in the same way.
    EXPECT_EQ(program.GetPreferenceInt(112), 3);
}

TEST(DialogPropertiesManager, RestoreDefaultOfADocumentTakesTheProgramsSavedValues) {
    CMemoryProfileStore profile;
    CProgram program(&profile);
    program.SetPreferenceInt(8240, 3); // saved to the profile by the program preferences
    CDocumentSettings document(&profile);
    // Differs from the program's saved 3, so the restored selection can't be mistaken for the
    // document's own value.
    document.SetPreferenceInt(8240, 0);
    document.SetPreferenceInt(8260, 150); // "Multimeasure rests" size: the profile holds none
    {
        SOpenDialog open(document, true);
        EXPECT_EQ(open.Window(8240).selection, 0);
        open.dialog.OnCommand(CDialogPropertiesManager::kRestoreDefaultId);
        EXPECT_EQ(open.Window(8240).selection, 3);
        // With nothing saved for this item, the restore falls back to the registered default of
        // 100.
        EXPECT_EQ(open.Window(8260).text, "100");
        open.dialog.OnCommand(CDialogPropertiesManager::kOkId);
    }
    EXPECT_EQ(document.GetPreferenceInt(8240), 3);
    EXPECT_EQ(document.GetPreferenceInt(8260), 100);
    // The program's own dialog (mode false) restores the registered default.
    SOpenDialog open(program);
    open.dialog.OnCommand(CDialogPropertiesManager::kRestoreDefaultId);
    // The program's current and saved value is 3, yet 5 appears: with mode false the saved value
    // is not consulted.
    EXPECT_EQ(open.Window(8240).selection, 5);
}

TEST(DialogPropertiesManager, StartPageIsChosenByItsCaption) {
    CMemoryProfileStore profile;
    CProgram program(&profile);
    const struct {
        int32_t startPage;
        std::string selected;
    } cases[] = {{0, "User Interface"}, {47175, "Autosave"}, {47202, "ZUD-PDF"}, {47177, "User Interface"}};
    for (const auto& c : cases) {
        // The start page is a constructor argument, so each case needs a dialog of its own. 47177
        // ends on the same page as 0.
        SOpenDialog open(program, false, c.startPage);
        EXPECT_EQ(open.dialog.GetSelectedPageCaption(), c.selected) << c.startPage;
    }
}

TEST(DialogPropertiesManager, ChoosingAPrinterByNameSwitchesTheDriverToOther) {
    CMemoryProfileStore profile;
    CProgram program(&profile);
    CFakeHost host;
    SOpenDialog open(program, false, 47202);
    EXPECT_EQ(open.Window(8336).selection, 0);
    // A cancelled or empty choice changes nothing.
    open.dialog.OnCommand(8337);
    host.printerAnswer = "";
    open.dialog.OnCommand(8337);
    EXPECT_EQ(open.Window(8336).selection, 0);
    host.printerAnswer = "Office Laser";
    open.dialog.OnCommand(8337);
    // The name button changes a second control as well: index 4 is the "Other" driver, and OK has
    // to commit both values together.
    EXPECT_EQ(open.Window(8336).selection, 4);
    EXPECT_EQ(open.Window(8337 + kSecondary).text, "Office Laser");
    open.dialog.OnCommand(CDialogPropertiesManager::kOkId);
    EXPECT_EQ(program.GetPreferenceInt(8336), 4);
    EXPECT_EQ(program.GetPreferenceString(8337), "Office Laser");
    // OK applies once for the whole dialog, not once per changed item.
    EXPECT_EQ(host.applied, 1);
}

TEST(DialogPropertiesManager, CommandAndColourButtons) {
    CMemoryProfileStore profile;
    CProgram program(&profile);
    CFakeHost host;
    // An installer command reaches the main frame; the driver value it set is read again and shown.
    host.onCommand = [&program](uint32_t command) {
        if (command == 33222)
            program.SetPreferenceInt(8336, 2);
    };
    {
        SOpenDialog open(program);
        open.dialog.OnCommand(217);
        open.dialog.OnCommand(8340);
        // The command sent is not the button's id: 217 sends 32868 and 8340 sends 33222.
        EXPECT_EQ(host.mainFrameCommands, (std::vector<uint32_t>{32868, 33222}));
        // The callback wrote 2 straight into the preference. Had the dialog not read it again, the
        // window would still show the old driver and OK would write that back.
        EXPECT_EQ(open.Window(8336).selection, 2);
        // A colour button stores the chosen colour as edited value and the swatch shows it.
        host.colourAnswer = 0x123456;
        open.dialog.OnCommand(1552);
        EXPECT_EQ(open.Window(1552 + kSecondary).fillColour, std::optional<uint32_t>(0x123456));
        open.dialog.OnCommand(CDialogPropertiesManager::kOkId);
    }
    // Checked after OK, since until then the colour is held as an edited value.
    EXPECT_EQ(program.GetPreferenceDword(1552), 0x123456u);
    // With an owner, commands go to the owner instead.
    std::vector<uint32_t> owned;
    CDocumentSettings document(&profile);
    // The sink keeps a reference to the vector, which is therefore declared before the dialog.
    SOpenDialog open(document, true, 0, [&owned](uint32_t command) { owned.push_back(command); });
    open.dialog.OnCommand(8292);
    EXPECT_EQ(owned, (std::vector<uint32_t>{33212}));
}

TEST(DialogPropertiesManager, InvalidNumberIsNamedAndTheOtherItemsAreCommitted) {
    CMemoryProfileStore profile;
    CProgram program(&profile);
    CRecordingAnswerer answerer;
    SOpenDialog open(program);
    open.Window(49).text = "four";
    open.Window(70).text = "12x";
    open.Click(64);
    open.Window(116).text = " 25 ";
    open.dialog.OnCommand(CDialogPropertiesManager::kApplyId);
    // Two fields are invalid but one Apply asks one question.
    ASSERT_EQ(answerer.questions.size(), 1u);
    EXPECT_EQ(answerer.questions[0].text, CDialogPropertiesManager::kEnterNumber);
    EXPECT_DOUBLE_EQ(program.GetPreferenceDouble(49), 4.3);
    // "12x" is refused as a whole rather than read as 12, and the item keeps its 4. Blanks around
    // a number are accepted: " 25 " becomes 25.
    EXPECT_EQ(program.GetPreferenceInt(70), 4);
    // The box starts checked, so the click clears it.
    EXPECT_FALSE(program.GetPreferenceBool(64));
    EXPECT_EQ(program.GetPreferenceInt(116), 25);
}

TEST(DialogPropertiesManager, OutOfRangeValuesAreClampedByTheItem) {
    CMemoryProfileStore profile;
    CProgram program(&profile);
    SOpenDialog open(program);
    open.Window(70).text = "500";     // spin 0..60
    open.Window(8242).text = "-5";    // plain edit 0..100
    open.Window(8300).text = "99999"; // 1..10000
    open.dialog.OnCommand(CDialogPropertiesManager::kApplyId);
    EXPECT_EQ(program.GetPreferenceInt(70), 60);
    EXPECT_EQ(program.GetPreferenceInt(8242), 0);
    EXPECT_EQ(program.GetPreferenceInt(8300), 10000);
    // The up-down steps from the edit's number and stays inside its range.
    open.Window(116).text = "100";
    // 117 is the up-down of edit 116. 100 is the top of the range, so a step of +1 leaves it
    // there; -3 then gives 97.
    open.dialog.OnSpinDelta(117, 1);
    EXPECT_EQ(open.Window(116).text, "100");
    open.dialog.OnSpinDelta(117, -3);
    EXPECT_EQ(open.Window(116).text, "97");
    // The document's sliders hold their range whatever the stored value.
    CDocumentSettings document(&profile);
    document.SetPreferenceInt(8324, 400);
    SOpenDialog documentDialog(document, true);
    // The preference takes 400 as it is; the limit is applied when the slider is filled, which
    // puts it at 50.
    EXPECT_EQ(documentDialog.Window(8324).position, 50);
}

// Every page's windows lie inside the page area, right of the page list, below the title and above the
// buttons, and no two controls of a page overlap.
TEST(DialogPropertiesManager, EveryPageFitsAndNoControlsOverlap) {
    CMemoryProfileStore profile;
    CProgram program(&profile);
    CDocumentSettings document(&profile);
    for (IPropertiesOwner* owner :
         {static_cast<IPropertiesOwner*>(&program), static_cast<IPropertiesOwner*>(&document)}) {
        SOpenDialog open(*owner);
        const CDialogPropertiesManager& d = open.dialog;
        // The frame rectangles are converted with the dialog's own ToPixels, so that they can be
        // compared with the windows' pixel rectangles.
        const SPropertyRect list = d.ToPixels(CDialogPropertiesManager::kPageList);
        const SPropertyRect title = d.ToPixels(CDialogPropertiesManager::kTitle);
        const SPropertyRect buttons = d.ToPixels(CDialogPropertiesManager::kOk);
        const std::vector<SPropertiesWindow>& windows = d.GetWindows();
        for (size_t i = 0; i < windows.size(); ++i) {
            const SPropertiesWindow& w = windows[i];
            // The window's page is used as an index into the captions, so it must be a valid page
            // number before any check below runs.
            const std::string where = d.GetPageCaptions()[size_t(w.page)] + " window " +
                                      std::to_string(w.id) + " \"" + w.text + "\"";
            EXPECT_GT(w.rect.left, list.right) << where;
            EXPECT_GT(w.rect.top, title.bottom) << where;
            // The right edge may coincide with the title's, while the other three sides need a
            // gap.
            EXPECT_LE(w.rect.right, title.right) << where;
            EXPECT_LT(w.rect.bottom, buttons.top) << where;
            // A group box encloses other controls, so it is held to the page area but left out of
            // the overlap test, here and again as the second window of a pair.
            if (w.kind == SPropertiesWindow::GroupBox)
                continue;
            // Starting at i + 1 compares each pair once and no window with itself. The list holds
            // the windows of all pages, hence the page test below.
            for (size_t j = i + 1; j < windows.size(); ++j) {
                const SPropertiesWindow& v = windows[j];
                if (v.page != w.page || v.kind == SPropertiesWindow::GroupBox)
                    continue;
                // Rectangles overlap when they do so on both axes. The comparisons are strict, so
                // touching is allowed: one ending at 100 and the next starting at 100 do not
                // overlap.
                const bool overlap = w.rect.left < v.rect.right && v.rect.left < w.rect.right &&
                                     w.rect.top < v.rect.bottom && v.rect.top < w.rect.bottom;
                EXPECT_FALSE(overlap) << where << " and " << v.id << " \"" << v.text << "\"";
            }
        }
    }
}

} // namespace
