#pragma once

#include <QDialog>
#include <cstdint>

class CMidiNumberField;
class CMidiSystem;
class QComboBox;
class QGridLayout;
class QRadioButton;
class QScrollBar;

// What the system dialog and the file dialog share: the time signature's numerator (list 20949, "1" to
// "32") and denominator (list 20950, 1 to 64), the key (list 20951, index = key + 7), the tempo in quarter
// notes per minute (edit 20959 with scroll bar 21013, a tempo number field) and the mode (radios 20952 major,
// 20953 minor). After OK the accessors give the results: numerator = index + 1, denominator = 2 to the power
// of the index (0 for either when its list has nothing selected), key = index - 7.
class CMidiSignatureDialog : public QDialog {
    Q_OBJECT
public:
    ~CMidiSignatureDialog() override;

    int32_t GetNumerator() const { return m_numerator >= 0 ? m_numerator + 1 : 0; }
    int32_t GetDenominator() const {
        return m_denominator >= 0 && m_denominator < 7 ? 1 << m_denominator : 0;
    }
    int32_t GetKey() const { return m_key - 7; }
    // Major 0, minor 1.
    int32_t GetMode() const { return m_mode; }
    int32_t GetTempo() const { return m_tempo; }
    CMidiNumberField* GetTempoField() const { return m_tempoField; }

    // Sets up the controls from the fields (DoModal does it; tests call it to drive the controls).
    virtual void InitDialog();
    // Runs the dialog modally (or through the scripted answerer); true on OK.
    bool DoModal();
    void accept() override;

protected:
    CMidiSignatureDialog(const char* caption, int templateId, QWidget* parent);
    // The fields read from a system: numerator, denominator, tempo (the first track's tempo event at the
    // system's start, else the sequence's default tempo, else 0), key and mode (its first key-signature
    // event, else C major). A null system leaves the numerator and denominator at -1.
    void ReadSystem(const CMidiSystem* system);
    // The grid the derived dialogs add their rows to, below the shared ones.
    QGridLayout* GetGrid() const { return m_grid; }
    int NextRow() const;

    // On entry the numerator and denominator themselves; after InitDialog (system dialog) or OK the indexes.
    int32_t m_numerator = -1;
    int32_t m_denominator = -1;
    int32_t m_key = 7;
    int32_t m_tempo = 0;
    int32_t m_mode = 0;
    QComboBox* m_numeratorList = nullptr;
    QComboBox* m_denominatorList = nullptr;

private:
    void BuildControls();

    QGridLayout* m_grid = nullptr;
    QComboBox* m_keyList = nullptr;
    QScrollBar* m_tempoBar = nullptr;
    CMidiNumberField* m_tempoField = nullptr;
    QRadioButton* m_major = nullptr;
    QRadioButton* m_minor = nullptr;
};
