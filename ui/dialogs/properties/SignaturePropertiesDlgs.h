#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

// The property dialogs of key signatures, time signatures, barlines and tuplets. Each holds plain values
// that the caller fills from the symbol before it runs and reads after OK; the value rules below are kept
// apart from the windows so they can be checked without Qt.

// ---- Key signature
struct SKeySignatureValues {
    int index = 7; // 0 "7b" .. 7 "-" .. 14 "7#"
    bool hideCourtesy = false;
};
// The index of a key: 7 - count for flats (kind 32), 7 + count otherwise, kept within 0..14.
int KeySignatureIndexOf(int32_t count, uint8_t kind);
// The count and accidental kind of an index: |index - 7| and 32 (flats) below 7, else 128 (sharps).
std::pair<int32_t, uint8_t> KeySignatureOfIndex(int index);

// ---- Time signature
struct STimeSignatureValues {
    int32_t numerator = 4;
    int32_t denominator = 4; // 0 for the symbols: numerator 4 common time, 2 cut time
    std::string text;
    bool hideCourtesy = false;
};
// The text shown for a signature: "n/d", or "C|" / "C" for the symbols.
std::string TimeSignatureText(int32_t numerator, int32_t denominator);
// Reads the typed text into the pair; the pair is left as it is (and false returned) when the text names
// no valid signature.
bool ParseTimeSignatureText(const std::string& text, int32_t& numerator, int32_t& denominator);

// ---- Barline
struct SBarlineValues {
    int playback = 0;   // 0 "Current Time Signature", 1 "As written"
    int pageLayout = 0; // 0 default, 1 break page here, 2 never break the system here
    bool invisible = false;
    int repeatIndex = 0; // repeat count - 2
    bool split = false;
    bool playbackEnabled = true;
    bool splitEnabled = true;
    bool repeatEnabled = false;
};
// Only the repeat barline kinds carry a repeat count.
bool IsRepeatBarlineType(int32_t type);

// ---- Tuplet
struct STupletValues {
    int32_t division = 3;
    int32_t value = 2;
    bool hideValueNumber = false;
    int numberScope = 0; // 0 only this symbol, 1 all symbols
    bool hideSymbol = false;
    int symbolScope = 0; // 0 only this symbol, 1 all subsequent symbols
};
// Division and value below 1 become 1.
void NormaliseTupletValues(STupletValues& values);
// "d" when the value number is hidden, else "d:v".
std::string TupletTextOf(const STupletValues& values);

// What the four dialogs share: named controls, the OK and Cancel buttons, and the modal run through the
// program's dialog seam. A scripted answerer (tests) is asked with the dialog's caption; each path of its
// answer is an action on a control named by its label: "label=item" chooses a combo item (or types the
// text into an editable combo), "label=number" types into a number box, a bare label toggles a check box.
// Actions on disabled controls are ignored. Its button 1 is OK.
class CSymbolPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    // Runs the dialog modally; true on OK (the values were then stored).
    bool DoModal();
    void accept() override;

protected:
    CSymbolPropertiesDlg(const char* caption, int32_t templateId, QWidget* parent);
    // Starts a titled group; the controls added next go into it.
    void BeginGroup(const char* title);
    // A label and a combo box on a row of their own.
    QComboBox* AddCombo(const char* label, const char* name, const std::vector<const char*>& items,
                        bool editable = false);
    // A check box on a new row; a combo box beside the last check box, scripted as "<check label> scope".
    QCheckBox* AddCheck(const char* label, const char* name);
    QComboBox* AddComboBesideCheck(const char* name, const std::vector<const char*>& items);
    // A label and a number box (0..100) on a row of their own.
    QSpinBox* AddNumber(const char* label, const char* name);
    void AddButtons();
    // The controls' state into the caller's values.
    virtual void Store() = 0;

    std::vector<std::pair<std::string, QWidget*>> m_controls;

private:
    void ApplyAction(const std::string& label, const std::string& value, bool clicked);
    std::string m_caption;
    class QVBoxLayout* m_layout = nullptr;
    class QGridLayout* m_grid = nullptr;
    std::string m_lastCheck;
};

class CKeySignaturePropertiesDlg : public CSymbolPropertiesDlg {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 337;
    explicit CKeySignaturePropertiesDlg(SKeySignatureValues& values, QWidget* parent = nullptr);
    static bool Run(SKeySignatureValues& values);

protected:
    void Store() override;

private:
    SKeySignatureValues& m_values;
    QComboBox* m_signature = nullptr;
    QCheckBox* m_hide = nullptr;
};

class CTimeSignaturePropertiesDlg : public CSymbolPropertiesDlg {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 339;
    // Opening shows the text of the values' pair.
    explicit CTimeSignaturePropertiesDlg(STimeSignatureValues& values, QWidget* parent = nullptr);
    static bool Run(STimeSignatureValues& values);

protected:
    // The typed text is parsed into the pair (an invalid text keeps the old pair).
    void Store() override;

private:
    STimeSignatureValues& m_values;
    QComboBox* m_signature = nullptr;
    QCheckBox* m_hide = nullptr;
};

class CBarlinePropertiesDlg : public CSymbolPropertiesDlg {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 342;
    explicit CBarlinePropertiesDlg(SBarlineValues& values, QWidget* parent = nullptr);
    static bool Run(SBarlineValues& values);

protected:
    void Store() override;

private:
    SBarlineValues& m_values;
    QComboBox* m_playback = nullptr;
    QComboBox* m_pageLayout = nullptr;
    QCheckBox* m_invisible = nullptr;
    QComboBox* m_repeat = nullptr;
    QCheckBox* m_split = nullptr;
};

class CTupletPropertiesDlg : public CSymbolPropertiesDlg {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 353;
    explicit CTupletPropertiesDlg(STupletValues& values, QWidget* parent = nullptr);
    static bool Run(STupletValues& values);

protected:
    void Store() override;

private:
    STupletValues& m_values;
    QSpinBox* m_division = nullptr;
    QSpinBox* m_value = nullptr;
    QCheckBox* m_hideNumber = nullptr;
    QComboBox* m_numberScope = nullptr;
    QCheckBox* m_hideSymbol = nullptr;
    QComboBox* m_symbolScope = nullptr;
};
