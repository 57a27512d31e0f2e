#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

class IPropertiesOwner;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The playback dialogs of arpeggios and trills. Each holds the value of the clicked symbol on a slider, a
// check box that applies it to every symbol of the kind in the score, one that keeps it as the default of
// new symbols, "Back to default" (the slider takes the stored default) and "Reset Defaults" (the stored
// default takes the factory value at once: a later Cancel keeps it). The defaults are program settings.

// ---- Arpeggio

// The arpeggio dialog without a window: a five-step slider over the roll lengths 0, 32, 64, 96 and 128
// (setting 1062).
class CArpeggioPropDlgModel {
public:
    static constexpr int32_t kSetting = 1062;
    static constexpr uint8_t kFactory = 32;
    static constexpr std::array<uint8_t, 5> kValues{0, 32, 64, 96, 128};
    static constexpr int kMiddle = 2;

    // value: the arpeggio's roll length; settings: the program settings (may be null: the defaults'
    // buttons and "future files" then do nothing).
    CArpeggioPropDlgModel(uint8_t value, IPropertiesOwner* settings);

    // The slider step of a roll length: its index among the five values, the middle for any other value.
    static int PositionOf(int32_t value);

    int GetPosition() const { return m_position; }
    void MoveSlider(int position);
    // The roll length the slider stands for.
    uint8_t GetValue() const { return kValues[size_t(m_position)]; }

    bool applyToAll = false;
    bool futureFiles = false;

    // "Back to default": the slider from setting 1062.
    void BackToDefault();
    // "Reset Defaults": setting 1062 takes the factory value now; the slider stays.
    void ResetDefaults();
    // OK: with "future files" the value becomes the setting.
    void Accept();

private:
    IPropertiesOwner* m_settings;
    int m_position = kMiddle;
};

// The modal arpeggio dialog (template 340, "Arpeggio properties") over CArpeggioPropDlgModel.
//
// A scripted answerer (tests) is asked in place of the user with the caption; each path of its answer is an
// action, in order: "Slider=<step 0..4>", or a click on "Apply these settings to all arpeggios", "Apply
// these settings in for all future files?", "Back to default" or "Reset Defaults". Its button 1 is OK.
class CArpeggioPropDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 340;
    static constexpr const char* kCaption = "Arpeggio properties";

    CArpeggioPropDlg(uint8_t value, IPropertiesOwner* settings, QWidget* parent = nullptr);
    ~CArpeggioPropDlg() override;
    // Shows the dialog modally on the user-interface thread; true on OK.
    bool DoModal();
    const CArpeggioPropDlgModel& GetModel() const { return m_model; }

    void accept() override;

private:
    void BuildControls();
    void ShowModel();
    void Act(const std::string& label, const std::string& value, bool clicked);

    CArpeggioPropDlgModel m_model;
    QSlider* m_slider = nullptr;
    QCheckBox* m_applyAll = nullptr;
    QCheckBox* m_future = nullptr;
    QPushButton* m_backToDefault = nullptr;
    QPushButton* m_resetDefaults = nullptr;
    bool m_showing = false;
};

// ---- Trill

// The trill dialog without a window: the permutation level 1..32 and how many alternating notes it makes
// on the note values of the examples (setting 1030 keeps the default level in its low 6 bits).
class CTrillPropDlgModel {
public:
    static constexpr int32_t kSetting = 1030;
    static constexpr int32_t kFactory = 8;
    static constexpr int32_t kMinimum = 1;
    static constexpr int32_t kMaximum = 32;
    static constexpr int32_t kLevelBits = 0x3f;
    // The note values of the examples, longest first.
    static constexpr std::array<const char*, 5> kExampleNotes{"Whole note", "Half note", "Quarter note",
                                                              "Eighth note", "16th note"};

    // level: the trill's level (its low 6 bits), kept within 1..32; settings as for the arpeggio.
    explicit CTrillPropDlgModel(int32_t level = 4, IPropertiesOwner* settings = nullptr);

    int32_t GetLevel() const { return m_level; }
    void MoveSlider(int32_t level);
    // The alternating notes on a whole, half, quarter, eighth and 16th note: 4L, 2L, then twice L/2, L/4
    // and L/8 rounded up.
    std::array<int32_t, 5> GetExamples() const;

    bool applyToAll = false;
    bool futureFiles = false;

    // "Back to default": the level from setting 1030.
    void BackToDefault();
    // "Reset Defaults": setting 1030 takes the factory level now; the slider stays.
    void ResetDefaults();
    // OK: with "future files" the level becomes the setting.
    void Accept();

private:
    IPropertiesOwner* m_settings;
    int32_t m_level = 4;
};

// The modal trill dialog (template 277, "Trill Properties") over CTrillPropDlgModel.
//
// A scripted answerer is asked with the caption and, as its rows, the five example texts as the dialog opens;
// each path of its answer is an action, in order: "Slider=<level>", or a click on "Apply this settings to all
// trills", "Apply these settings in for all future files?", "Back to default" or "Reset Defaults". Its
// button 1 is OK.
class CTrillPropDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 277;
    static constexpr const char* kCaption = "Trill Properties";

    CTrillPropDlg(int32_t level, IPropertiesOwner* settings, QWidget* parent = nullptr);
    ~CTrillPropDlg() override;
    bool DoModal();
    const CTrillPropDlgModel& GetModel() const { return m_model; }
    // The example texts as shown ("Whole note: 12"), for the scripted question.
    std::array<std::string, 5> GetExampleTexts() const;

    void accept() override;

private:
    void BuildControls();
    void ShowModel();
    void Act(const std::string& label, const std::string& value, bool clicked);

    CTrillPropDlgModel m_model;
    QSlider* m_slider = nullptr;
    QLineEdit* m_level = nullptr;
    std::array<QLabel*, 5> m_examples{};
    QCheckBox* m_applyAll = nullptr;
    QCheckBox* m_future = nullptr;
    QPushButton* m_backToDefault = nullptr;
    QPushButton* m_resetDefaults = nullptr;
    bool m_showing = false;
};
