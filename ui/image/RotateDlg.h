#pragma once

#include <QDialog>
#include <functional>

class QButtonGroup;
class QLineEdit;

// The "Rotate" dialog of Rotate Any: an angle in degrees and the mode, 0 clip (the page keeps its size) or
// 1 expand (the page grows to hold the turned picture).
class CRotateDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRotateDlg(QWidget* parent = nullptr);

    double GetAngle() const { return m_angle; }
    int GetMode() const { return m_mode; }
    // Set the fields and the controls.
    void SetAngle(double angle);
    void SetMode(int mode);
    // The angle as typed (tests type text that is no number).
    void SetAngleText(const QString& text);

    // Answers the dialog in place of the user (tests): sets the controls and returns Accepted or Rejected.
    using Answerer = std::function<int(CRotateDlg& dialog)>;
    static void SetAnswerer(Answerer answerer);
    // Runs the dialog, or lets the answerer answer it; Accepted only with the fields read back.
    int Run();

    void accept() override;

private:
    // Reads the controls into the fields; false (with a message) when the angle is no number.
    bool ReadFields();

    double m_angle = 45.0;
    int m_mode = 1;
    QLineEdit* m_angleEdit = nullptr;
    QButtonGroup* m_modes = nullptr;
};
