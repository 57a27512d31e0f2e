#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QSpinBox;

// The three small dialogs that ask for the values of the palettes' custom tools: the measure count of the
// multiple-measure rest, the custom time signature, and the custom rhythmic group.

// What one of them shows and checks, without a window: its caption, and per value the edit's label, the
// typed text and the range. OK takes the values only when every text is a whole number inside its range.
class CPalCustomValuesModel {
public:
    struct SField {
        int32_t editId; // edit control 1152 or 1153
        int32_t spinId; // its spin control 1168 or 1169
        std::string label;
        int32_t minimum;
        int32_t maximum;
        std::string text; // as typed
    };

    // The rest count (template 146), the time signature (147) or the rhythmic group (148).
    static CPalCustomValuesModel ForRest(uint16_t count);
    static CPalCustomValuesModel ForTimeSignature(uint16_t numerator, uint16_t denominator);
    static CPalCustomValuesModel ForRhythmicGroup(uint16_t divisions, uint16_t value);

    int32_t GetTemplateId() const { return m_templateId; }
    const std::string& GetCaption() const { return m_caption; }
    std::vector<SField>& GetFields() { return m_fields; }
    const std::vector<SField>& GetFields() const { return m_fields; }
    // Types a text into the field (by its index); out-of-range indexes change nothing.
    void SetText(size_t field, const std::string& text);

    // Checks the typed texts at OK. Empty when they are all good; else the message that refuses them (the
    // standard messages for a text that is not a whole number and for a number outside the range), with the
    // index of the field at fault.
    std::string Validate(size_t& badField) const;
    // The values, once Validate answered empty.
    uint16_t GetValue(size_t field) const;

private:
    CPalCustomValuesModel(int32_t templateId, std::vector<SField> fields);

    int32_t m_templateId;
    std::string m_caption;
    std::vector<SField> m_fields;
};

// The window over a CPalCustomValuesModel: one spin box per value and OK and Cancel. OK with a text that
// does not pass shows the message and keeps the dialog open.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption, the labels as
// its rows and the current texts in checkText joined by "|"; the answer's paths are the texts typed into the
// fields, in order, and its button 1 is OK. A refused answer shows the message and ends as Cancel.
class CPalCustomValuesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPalCustomValuesDlg(CPalCustomValuesModel model, QWidget* parent = nullptr);

    // Shows the dialog modally through the user-interface thread; true on OK with good values.
    bool DoModal();
    const CPalCustomValuesModel& GetModel() const { return m_model; }

    void accept() override;

private:
    // The typed texts into the model; then the check. True when they pass.
    bool TakeTexts();

    CPalCustomValuesModel m_model;
    std::vector<QSpinBox*> m_spins;
};

// The dialogs by their names: each a CPalCustomValuesDlg on its model.
class CPalCustomRestDlg : public CPalCustomValuesDlg {
public:
    explicit CPalCustomRestDlg(uint16_t count, QWidget* parent = nullptr)
        : CPalCustomValuesDlg(CPalCustomValuesModel::ForRest(count), parent) {}
};
class CPalCustomTimeSignatureDlg : public CPalCustomValuesDlg {
public:
    CPalCustomTimeSignatureDlg(uint16_t numerator, uint16_t denominator, QWidget* parent = nullptr)
        : CPalCustomValuesDlg(CPalCustomValuesModel::ForTimeSignature(numerator, denominator), parent) {}
};
class CPalCustomRhytmicGroupDlg : public CPalCustomValuesDlg {
public:
    CPalCustomRhytmicGroupDlg(uint16_t divisions, uint16_t value, QWidget* parent = nullptr)
        : CPalCustomValuesDlg(CPalCustomValuesModel::ForRhythmicGroup(divisions, value), parent) {}
};

// Each runs its dialog on the values; true on OK, when the values are replaced by the dialog's.
bool RunCustomRestDialog(uint16_t& count);
bool RunCustomTimeSignatureDialog(uint16_t& numerator, uint16_t& denominator);
bool RunCustomRhythmicGroupDialog(uint16_t& divisions, uint16_t& value);
