#pragma once

#include <QDialog>
#include <cstdint>

class QAbstractButton;
class QCheckBox;
class QRadioButton;

// The choices of "Redir Izoro" (unify signatures): which signatures and spacings the score editor makes
// uniform across the score, and whether it runs by itself after a recognition. A plain value holder with
// the dialog's enabling rules, tested without Qt.
struct SUnifyScoreValues {
    // Key basis and spacing basis.
    static constexpr int32_t kKeyBasisTopmostStaff = 0, kKeyBasisFirstMeasure = 1;
    static constexpr int32_t kSpacingBasisActiveSystem = 0, kSpacingBasisFirstSystem = 1;

    bool unifyKeys = true;
    int32_t keyBasis = kKeyBasisFirstMeasure;
    bool unifyTimes = false;
    bool unifyClefs = false;
    bool parseForChanges = false;
    bool unifySpacing = false;
    int32_t spacingBasis = kSpacingBasisActiveSystem;
    bool doNotLaunch = false;

    // Which controls can be used: the key-basis radios follow "Unify Key Signatures", "Parse for changes"
    // follows "Unify Clef Signs", the spacing-basis radios follow the spacing box.
    bool IsKeyBasisEnabled() const { return unifyKeys; }
    bool IsParseEnabled() const { return unifyClefs; }
    bool IsSpacingBasisEnabled() const { return unifySpacing; }
    // The key basis the caller preselects: the first measure when some part has more than five staves (an
    // orchestral or choral score), else the topmost staff line.
    static int32_t KeyBasisForStaffCount(int32_t largestStaffCount) {
        return largestStaffCount > 5 ? kKeyBasisFirstMeasure : kKeyBasisTopmostStaff;
    }
};

// The modal "Redir Izoro" dialog (template 157) over SUnifyScoreValues. Checking or unchecking a box
// re-applies the enabling rules; "Do not launch Redir Izoro after Recognition" is stored the moment it is
// clicked, so Cancel keeps it too.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption and the
// controls' texts as its rows; each path "<control text>=1" or "=0" ticks or clears a box or chooses a radio
// (a control that is disabled at that moment is left alone), and button 1 is OK.
class CUnifyScoreDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 157;

    explicit CUnifyScoreDlg(QWidget* parent = nullptr);
    ~CUnifyScoreDlg() override;

    // Read by the caller after DoModal; set before it.
    SUnifyScoreValues m_values;

    // Puts the values into the controls and applies the enabling rules.
    void LoadControls();
    // Reads the controls back into the values.
    void ReadControls();
    // True on OK.
    bool DoModal();

    // The control of a text (the scripted answers and tests find controls this way); null when none.
    QAbstractButton* FindControl(const char* text) const;

private:
    void UpdateEnabling();

    QCheckBox* m_unifyKeys = nullptr;
    QRadioButton* m_keyTopmost = nullptr;
    QRadioButton* m_keyFirstMeasure = nullptr;
    QCheckBox* m_unifyTimes = nullptr;
    QCheckBox* m_unifyClefs = nullptr;
    QCheckBox* m_parse = nullptr;
    QCheckBox* m_unifySpacing = nullptr;
    QRadioButton* m_spacingActive = nullptr;
    QRadioButton* m_spacingFirst = nullptr;
    QCheckBox* m_doNotLaunch = nullptr;
};
