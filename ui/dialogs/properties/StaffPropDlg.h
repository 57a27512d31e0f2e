#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "score/instruments/TabTemplate.h"
#include "score/model/DrumKitTable.h"

class IPropertiesOwner;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
struct SDialogAction;

// What the staff properties dialog shows and decides without a window: the staff-type table, the choices
// the caller applies afterwards, and the enabling rules that follow every change.
class CStaffPropDlgModel {
public:
    // Kinds of staff.
    enum EKind : int32_t { KindStandard = 0, KindPercussion = 1, KindTablature = 2 };
    // Scopes of "Apply to:".
    enum EScope : int32_t { AllPartsAllSystems = 0, EntirePart = 1, SystemOnward = 2, CurrentSystem = 3 };
    // One row of the staff-type list: its line count (-1: the custom tuning's string count), the staff
    // position word of its lowest line, its hidden-line mask and its kind.
    struct SStaffType {
        const char* name;
        int32_t lines;
        int32_t lowestLine;
        int32_t hiddenLines;
        int32_t kind;
    };
    static constexpr int kTypeCount = 10;
    static constexpr int kTypeStandard = 0, kTypeGuitarTab = 1, kTypeCustomTab = 4;
    static const std::array<SStaffType, kTypeCount>& Types();
    static constexpr std::array<const char*, 4> kScopes{"All parts in all systems", "Entire part", "System+",
                                                        "Current staffline or system"};
    static constexpr int32_t kMinMeasures = 1, kMaxMeasures = 20;

    // The row matching a staff's first shown measure (line count, lowest line, hidden-line mask, kind); a
    // tablature whose start clef carries its own tuning is "Custom TAB". Row 0 when no row matches.
    static int FindType(int32_t lines, int32_t lowestLine, int32_t hiddenLines, int32_t kind, bool ownTuning);

    // ---- The choices (in, out or both)
    std::string partName;
    bool visibility = false;
    // 0 "Hide Staff", 1 "Show Staff".
    int32_t show = 1;
    bool applyStaffType = false;
    int staffType = kTypeStandard;
    bool convertFingerings = true;
    bool applyLineSpacing = false;
    bool setMeasures = false;
    int32_t measuresPerLine = 4;
    int32_t scope = EntirePart;
    bool scopeChosen = false;
    bool openedOnStaffLine = false;
    bool staffIsTablature = false;
    tagTabTuning tuning;
    CDrumKitTable drumKits;
    uint8_t kitIndex = 0;
    bool percussionMapChanged = false;

    // ---- Enabling rules
    bool IsApplyStaffTypeEnabled() const { return false; }
    bool IsLineSpacingEnabled() const { return openedOnStaffLine; }
    bool IsHideEnabled() const { return visibility && scope != AllPartsAllSystems; }
    bool IsShowEnabled() const { return visibility; }
    bool IsMeasuresEnabled() const { return setMeasures; }
    bool IsTypeListEnabled() const { return applyStaffType; }
    bool IsConvertFingeringsEnabled() const;
    bool IsPercussionMapEnabled() const;
    bool IsCustomTabEnabled() const;

    // ---- Changes as the user makes them
    // The scope counts as chosen from then on; "All parts in all systems" forces "Show Staff".
    void SetScope(int32_t value);
    void SetVisibility(bool on);
    void SetShow(int32_t value);
    // Choosing a type, or ticking "Apply staff type", sets the scope to "Entire part" unless the user chose
    // one.
    void SetStaffType(int index);
    void SetApplyStaffType(bool on);

    const SStaffType& GetType() const;
    // The line count the percussion map edits for the chosen type: its lines, one fewer with a hidden line.
    int32_t PercussionLineCount() const;
    // OK asks the data-loss question first when the staff is to be hidden.
    bool HidesStaff() const { return visibility && show == 0; }
    // The measures value is within 1..20.
    bool IsMeasuresValid() const {
        return measuresPerLine >= kMinMeasures && measuresPerLine <= kMaxMeasures;
    }

private:
    void ForceShowForAllParts();
};

// The staff properties dialog (template 314, "Staff properties"): hide or show a staff, change its type with
// its percussion map or tablature tuning, give it the current line spacing and re-break its systems, over
// the scope chosen. It only collects the choices; the caller applies them.
//
// Results: 1 OK, 2 Cancel, 2014 "Open Line/Staff Spacing".
//
// A scripted answerer (tests) is asked in place of the user, once per round: the question names the caption
// and lists the page texts as its rows; the answer's paths are actions in order: a click on "Visibility",
// "Hide Staff", "Show Staff", "Apply staff type", "Convert fingerings", "Apply current line spacing", "Set
// number of measures", "Percussion Map...", "Custom TAB Setup..." or "Open Line/Staff Spacing";
// "Staff type=<item>", "Apply to:=<item>", "Measures=<number>". A disabled control is left alone. Button 1 is
// OK: when OK refuses (a measures value out of range, No to the data-loss question) the answerer is asked
// again.
class CStaffPropDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 314;
    static constexpr int kResultSpacing = 2014;
    // Preference "Notify if changing staff properties will cause losing data".
    static constexpr int32_t kNotifyDataLossPreference = 1063;
    static constexpr uint32_t kDataLossText = 52037;

    // settings: the program settings (preference 1063); may be null, then nothing is asked.
    explicit CStaffPropDlg(IPropertiesOwner* settings, QWidget* parent = nullptr);
    ~CStaffPropDlg() override;

    CStaffPropDlgModel& GetModel() { return m_model; }
    // Opens on the staff-type page (the staff type preset).
    void SetOpenOnTypePage(bool on) { m_openOnTypePage = on; }
    // Runs the dialog modally on the user-interface thread: 1, 2 or 2014.
    int DoModal();

    // The buttons that run the percussion map and custom tablature dialogs (for the model's copies).
    void OnPercussionMap();
    void OnCustomTab();
    void accept() override;

    QTabWidget* GetPages() const { return m_pages; }

private:
    void BuildControls();
    void ShowModel();
    void Act(const SDialogAction& action);
    void ReadMeasures();
    // The OK checks: the measures range, then the data-loss question. False keeps the dialog open.
    bool ConfirmOk();

    CStaffPropDlgModel m_model;
    IPropertiesOwner* m_settings;
    bool m_openOnTypePage = false;
    bool m_showing = false;
    QLabel* m_name = nullptr;
    QTabWidget* m_pages = nullptr;
    QCheckBox* m_visibility = nullptr;
    QRadioButton* m_hide = nullptr;
    QRadioButton* m_show = nullptr;
    QCheckBox* m_lineSpacing = nullptr;
    QCheckBox* m_setMeasures = nullptr;
    QSpinBox* m_measures = nullptr;
    QPushButton* m_spacing = nullptr;
    QCheckBox* m_applyType = nullptr;
    QComboBox* m_type = nullptr;
    QCheckBox* m_convert = nullptr;
    QPushButton* m_percussionMap = nullptr;
    QPushButton* m_customTab = nullptr;
    QComboBox* m_scope = nullptr;
};
