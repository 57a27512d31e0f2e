#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class IPropertiesOwner;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// What the two-slider property dialog shows and does, without a window. The caller fills the members before
// the dialog runs and reads the values back after OK; the dialog's own members are marked.
class CDynaChunkPropDlgModel {
public:
    std::string caption;
    // The labels beside slider 1 and slider 2, the text of the apply-to-all check and of the "None" check.
    std::string label1;
    std::string label2;
    std::string applyAllText;
    std::string noneText;
    bool showApplyAll = true;
    bool showFuture = true;
    bool showReset = true;
    bool hideSlider1 = false;
    bool hideSlider2 = false;
    bool hideNone = true;
    // The uncommon-name edit with its label.
    bool showName = false;
    // Slider constraints: the one not moved follows the moved one.
    bool endNotBelowStart = false;
    bool startNotBelowEnd = false;
    // One range for both sliders.
    int32_t minimum = 0;
    int32_t maximum = 127;
    // "Back to default" takes these; "Reset Defaults" makes them the factory values.
    int32_t default1 = 0;
    int32_t default2 = 0;
    bool defaultNone = false;
    int32_t factory1 = 0;
    int32_t factory2 = 0;
    bool factoryNone = false;
    // In and out.
    int32_t value1 = 0;
    int32_t value2 = 0;
    bool none = false;
    bool applyToAll = false;
    std::string uncommonName;
    // The dialog's own: "Apply these settings in for all future files?" and whether "Reset Defaults" was
    // pressed.
    bool futureFiles = false;
    bool resetPressed = false;

    CDynaChunkPropDlgModel();

    // Opening: both values kept within the range.
    void Open();
    // Slider 2 works unless it is hidden or the shown "None" is ticked.
    bool Slider2Enabled() const { return !hideSlider2 && (hideNone || !none); }
    // A slider moved (which is 1 or 2) to the position, kept within the range; when that breaks the
    // constraint the other slider takes the moved one's value.
    void MoveSlider(int which, int32_t position);
    void SetNone(bool on) { none = on; }
    // "Back to default": the values (and the shown "None") from the defaults.
    void BackToDefault();
    // "Reset Defaults": the defaults become the factory values; the sliders stay until "Back to default".
    void ResetDefaults();
    // OK: the uncommon name loses its blanks on both sides.
    void Accept();
};

// The symbols the editor opens the two-slider dialog for.
enum class EDynaSymbol {
    CrescendoHairpin,
    DecrescendoHairpin,
    Slur,
    CrescendoMark,
    DecrescendoMark,
    Accelerando,
    Decelerando,
    Ritenuto,
    DynamicMark,
    TempoWord,
};

// The dialog configured for a symbol: caption, texts, range, shown parts, constraint, the stored defaults
// (from the program settings; the factory values without them) and the factory values. type is the dynamics
// mark's or tempo word's type; defaultTempo the score's default tempo in quarter notes per minute, shown
// for a tempo word without a tempo of its own. The caller then sets the symbol's values.
CDynaChunkPropDlgModel ConfigureDynaChunkPropDlg(EDynaSymbol symbol, const IPropertiesOwner* settings,
                                                 int32_t type = 0, int32_t defaultTempo = 120);
// After OK: "Reset Defaults" stores the factory values into the symbol's settings, then "for all future
// files" stores the chosen ones.
void StoreDynaChunkDefaults(const CDynaChunkPropDlgModel& model, EDynaSymbol symbol,
                            IPropertiesOwner* settings, int32_t type = 0);
// The tempo a tempo word takes after OK: 0 (the score's default) while "None" stays ticked.
inline int32_t TempoWordTempoOf(const CDynaChunkPropDlgModel& model) {
    return model.none ? 0 : model.value2;
}

// The modal two-slider property dialog (template 270) over CDynaChunkPropDlgModel.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption, the
// apply-to-all text as its text and the two labels as its rows; each of the answer's paths is an action, in
// order: "Slider 1=<position>", "Slider 2=<position>", "Name=<text>", or a click on "None" (check 1197,
// whatever its text), "Apply to all", "Future files", "Back to default" or "Reset Defaults". Actions on
// hidden or disabled controls are ignored. Its button 1 is OK.
class CDynaChunkPropDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 270;

    explicit CDynaChunkPropDlg(CDynaChunkPropDlgModel& model, QWidget* parent = nullptr);
    ~CDynaChunkPropDlg() override;
    // Shows the dialog modally on the user-interface thread; true on OK (the model then holds the choice).
    bool DoModal();
    static bool Run(CDynaChunkPropDlgModel& model);

    void accept() override;

private:
    void BuildControls();
    void ShowModel();
    void Act(const std::string& label, const std::string& value, bool clicked);

    CDynaChunkPropDlgModel& m_model;
    QLabel* m_label1 = nullptr;
    QSlider* m_slider1 = nullptr;
    QLineEdit* m_edit1 = nullptr;
    QLabel* m_label2 = nullptr;
    QSlider* m_slider2 = nullptr;
    QLineEdit* m_edit2 = nullptr;
    QCheckBox* m_none = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_applyAll = nullptr;
    QCheckBox* m_future = nullptr;
    QPushButton* m_backToDefault = nullptr;
    QPushButton* m_resetDefaults = nullptr;
    bool m_showing = false;
};
