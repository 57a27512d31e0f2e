#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "score/model/PropertyLayout.h"

class CDialogPropertiesManager;
class CPropertyItem;
class CPropertySet;
class IPropertiesOwner;

// Where the command buttons of a preferences dialog go: the window that opened it. Empty: the main frame.
using PropertiesCommandSink = std::function<void(uint32_t commandId)>;

// What the program lends the preferences dialog, installed by the application: the dialog's window run
// modally, commands for the main frame, the program's steps after Apply, and the two choosers a button opens.
class IPropertiesDialogHost {
public:
    virtual ~IPropertiesDialogHost() = default;
    // Shows the dialog's window and answers its result (1 OK, 2 Cancel).
    virtual int RunModal(CDialogPropertiesManager& dialog) = 0;
    virtual void SendCommandToMainFrame(uint32_t commandId) = 0;
    // After Apply committed the values: the current score document re-applies its settings, the program's
    // entries that follow preferences are rewritten and the main window is repainted.
    virtual void OnPreferencesApplied() = 0;
    // The colour chooser starting at the colour; true with the chosen colour on OK.
    virtual bool ChooseColour(uint32_t& colour) = 0;
    // The PDF printer chooser; true with the chosen printer's name on OK.
    virtual bool ChoosePdfPrinter(std::string& printerName) = 0;
};
void SetPropertiesDialogHost(IPropertiesDialogHost* host);
IPropertiesDialogHost* GetPropertiesDialogHost();

// A rectangle of the dialog template in dialog units.
struct SDialogUnitRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// One window the dialog makes from its layout, in dialog pixels of the dialog's client area. The windows
// hold the state the user sees (text, check, selection, position); the dialog's window mirrors them.
struct SPropertiesWindow {
    // The record kinds of CPropertyControl, the group box of a frame, and the windows an edit or a slider
    // makes beside itself.
    enum EKind : int32_t {
        GroupBox = 0,
        Static = CPropertyControl::Static,
        PushButton = CPropertyControl::PushButton,
        CheckBox = CPropertyControl::CheckBox,
        RadioButton = CPropertyControl::RadioButton,
        Edit = CPropertyControl::Edit,
        ComboBox = CPropertyControl::ComboBox,
        Slider = CPropertyControl::Slider,
        SpinButton = 20, // an edit's up-down control
        ValueLabel = 21, // a slider's value label
    };

    int32_t kind = Static;
    int32_t id = 0;
    int32_t page = 0;
    SPropertyRect rect;
    std::string text;
    std::vector<std::string> entries; // drop-down list
    int32_t dropHeight = 0;           // drop-down list: the height of the open list
    bool checked = false;
    int32_t selection = -1;
    int32_t position = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    bool enabled = true;
    bool groupStart = false; // radio button: the first of its group
    // A painted static: solid fill, or an outlined swatch, in 0x00BBGGRR.
    std::optional<uint32_t> fillColour;
    bool outlined = false;
    CPropertyItem* item = nullptr;
    const CPropertyControl* record = nullptr;
};

// The reactions of the program preferences that the generic layout cannot express: converting the zoom
// calibration length (edit 49) when the page units (list 48) change between inches and cm, and enabling the
// minutes and actions edits (116 to 119) by the autosave rule (radios 112 to 115). A dialog without those
// controls is left alone.
class CDPMExceptionalBehavior {
public:
    explicit CDPMExceptionalBehavior(CDialogPropertiesManager& dialog) : m_dialog(dialog) {}
    virtual ~CDPMExceptionalBehavior() = default;
    // initial: at opening, when nothing is compared with what was seen before.
    void Update(bool initial);
    // Keeps the current units selection and autosave rule.
    void Remember();

private:
    // The index of the checked autosave radio, -1 when none is checked.
    int32_t CheckedRule() const;

    CDialogPropertiesManager& m_dialog;
    int32_t m_lastUnits = -1;
    int32_t m_lastRule = -1;
};

// The generated preferences dialog without its window: it makes the windows of every page from the set's
// layout, exchanges the items' edited values with them by each item's main control kind, and runs OK, Apply,
// Cancel and "Restore default". The window side (ui/dialogs/PropertiesDialog.h) shows the windows, writes
// the user's input into them and passes each event here.
class CDialogPropertiesManager {
public:
    // The dialog template in dialog units (x, y, width, height).
    static constexpr SDialogUnitRect kDialogSize{0, 0, 435, 301};
    static constexpr SDialogUnitRect kPageList{7, 7, 79, 287};
    static constexpr SDialogUnitRect kTitle{95, 7, 332, 20};
    static constexpr SDialogUnitRect kRestoreDefault{95, 280, 76, 14};
    static constexpr SDialogUnitRect kOk{270, 280, 50, 14};
    static constexpr SDialogUnitRect kApply{324, 280, 50, 14};
    static constexpr SDialogUnitRect kCancel{377, 280, 50, 14};
    static constexpr int32_t kPageListId = 2039, kTitleId = 2040;
    static constexpr int32_t kOkId = 1, kCancelId = 2, kApplyId = 3, kRestoreDefaultId = 4;
    // The closed height of a drop-down list; its record's height is that of the open list.
    static constexpr int32_t kComboBoxHeight = 20;
    // The message of an edit whose text is not a number of the item's kind.
    static constexpr const char* kEnterNumber = "Please enter a number.";
    static constexpr const char* kEnterInteger = "Please enter an integer.";

    // mode: "Restore default" also reloads the profile's values; startPage: the caption's string id of the
    // page shown first (0 or less: the first page).
    // The owner's preferences set is shown; it must exist.
    CDialogPropertiesManager(IPropertiesOwner& owner, bool mode, int32_t startPage,
                             PropertiesCommandSink sink);
    CDialogPropertiesManager(const CDialogPropertiesManager&) = delete;
    CDialogPropertiesManager& operator=(const CDialogPropertiesManager&) = delete;
    ~CDialogPropertiesManager();

    // Opening: the edited values start at the current values and the windows are made.
    void OnInitDialog();

    const std::string& GetCaption() const { return m_caption; }
    const std::vector<std::string>& GetPageCaptions() const { return m_pageCaptions; }
    int32_t GetSelectedPage() const { return m_selectedPage; }
    const std::string& GetSelectedPageCaption() const;
    std::vector<SPropertiesWindow>& GetWindows() { return m_windows; }
    const std::vector<SPropertiesWindow>& GetWindows() const { return m_windows; }
    // The first window of that id that the user works with (the group boxes and unbound statics have none).
    SPropertiesWindow* FindWindow(int32_t id);
    const SPropertiesWindow* FindWindow(int32_t id) const;
    bool IsVisible(const SPropertiesWindow& window) const { return window.page == m_selectedPage; }

    // Dialog units to dialog pixels, with one factor for both directions so every rectangle keeps its
    // proportions; the factor is large enough for the largest page of the layout to fit above the buttons.
    SPropertyRect ToPixels(const SDialogUnitRect& dialogUnits) const;
    double GetUnitScale() const { return m_scale; }

    // ---- Events from the window side (the user's input already written into the windows)
    // A click ("clicked" notification) of a control or a button; the radio buttons of a group check only the
    // clicked one.
    void OnCommand(int32_t id);
    // The selection of a drop-down list changed.
    void OnSelectionChange(int32_t id);
    void OnSelectPage(int32_t index);
    // An up-down step on the spin control id.
    void OnSpinDelta(int32_t id, int32_t delta);
    // The slider moved to its window's position.
    void OnSliderMoved(int32_t id);

    // 0 while the dialog is open, else its result (1 OK, 2 Cancel).
    int GetResult() const { return m_result; }

    // Both directions of the data exchange; false when a text was not a number (after the message).
    bool ExchangeFromControls();
    void ExchangeIntoControls();
    // Swatches, painted blocks and the texts of string items' statics from the edited values.
    void RefreshSecondaryControls();
    void Apply();
    void RestoreDefault();

private:
    void MakeWindows();
    void MakeItemWindows(CPropertyItem& item, int32_t page, int32_t originX, int32_t originY);
    void ComputeScale();
    std::vector<SPropertiesWindow*> RadioGroup(int32_t firstId);
    void OnItemButton(CPropertyItem& item);

    IPropertiesOwner& m_owner;
    CPropertySet& m_set;
    bool m_mode;
    int32_t m_startPage;
    PropertiesCommandSink m_sink;
    std::string m_caption;
    std::vector<std::string> m_pageCaptions;
    std::vector<SPropertiesWindow> m_windows;
    int32_t m_selectedPage = 0;
    double m_scale = 1.5;
    int m_result = 0;
    CDPMExceptionalBehavior m_exceptional;
};
