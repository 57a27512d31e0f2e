#pragma once

#include <QDialog>
#include <QRect>
#include <functional>

class QCheckBox;
class QLabel;
class QSlider;

// The "Thresholding" dialog: a threshold level from 0 (darkest) to 255 (lightest) with its percentage, a
// Preview button that ends the dialog with kPreview, and "Apply to all pages". The note about grey scans and
// the check box can be hidden.
class CThresholdDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPreview = 2012;

    explicit CThresholdDlg(QWidget* parent = nullptr);

    int GetLevel() const { return m_level; }
    void SetLevel(int level);
    bool GetApplyToAll() const { return m_applyToAll != 0; }
    void SetApplyToAll(bool on);
    void SetShowNote(bool show) { m_showNote = show ? 1 : 0; }
    void SetShowCheckBox(bool show) { m_showCheckBox = show ? 1 : 0; }
    // Where the dialog was when Preview ended it; the next dialog opens there. Empty until then.
    QRect GetSavedRect() const { return m_savedRect; }
    void SetSavedRect(const QRect& rect) { m_savedRect = rect; }
    // The percentage label's text for a level: trunc(level * 100 / 255) and "%".
    static QString PercentText(int level);
    QString GetPercentLabelText() const;

    // Answers the dialog in place of the user (tests): sets the controls and returns Accepted, Rejected or
    // kPreview (the answerer may call Preview() itself).
    using Answerer = std::function<int(CThresholdDlg& dialog)>;
    static void SetAnswerer(Answerer answerer);
    // Shows the dialog modally (or lets the answerer answer it): Accepted, Rejected or kPreview; Accepted
    // and kPreview with the fields read back.
    int Run();

    // Reads the fields back, keeps the window rectangle and ends the dialog with kPreview.
    void Preview();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Brings the controls to the fields: visibility, slider and label.
    void ShowFields();
    void ReadFields();

    int m_level = 128;
    QSlider* m_slider = nullptr;
    QLabel* m_note = nullptr;
    int m_showNote = 1;
    int m_showCheckBox = 1;
    QRect m_savedRect;
    QCheckBox* m_applyAllBox = nullptr;
    int m_applyToAll = 1;
    QLabel* m_percent = nullptr;
};

// Asks the user to confirm an automatic threshold: the dialog with the note and without the check box, the
// level preset. The dialog's level after OK, the given level after Cancel or Preview.
int ConfirmThresholdLevel(int level);
