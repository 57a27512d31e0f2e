#pragma once

#include <QDialog>
#include <memory>

class CScanDlgModel;
class CScanPages;
class CPreviewWnd;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;

// The Scan dialog: a 100-dpi preview with a crop rectangle drawn with the mouse, resolution and brightness,
// automatic resolution from the staff spacing, deskew and invert, and final scans of up to 32 pages. The
// rules live in CScanDlgModel; this window shows its state and forwards the user's actions to it.
class CScanDlg : public QDialog {
    Q_OBJECT
public:
    explicit CScanDlg(QWidget* parent = nullptr);
    ~CScanDlg() override;

    // Runs the dialog modally: 1 after pages were scanned (GetPages holds them), 2 when nothing is kept.
    int DoModal();
    // The pages of the last run; the caller takes them out (CScanPages::Take) or frees them.
    CScanPages& GetPages();

    // Reads the settings into the model without running the dialog (DoModal does it first).
    void Open();
    CScanDlgModel& GetModel();
    CPreviewWnd* GetPreviewWnd() const { return m_preview; }
    // Shows the model's state in the controls.
    void ShowModel();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class CHost;
    friend class CHost;

    void Post(int command);
    void UpdatePreviewCursor(const QPoint& point);

    std::unique_ptr<CHost> m_host;
    std::unique_ptr<CScanDlgModel> m_model;
    bool m_firstShow = true;
    bool m_ended = false;

    CPreviewWnd* m_preview;
    QScrollBar* m_resolutionBar;
    QLabel* m_resolutionText;
    QScrollBar* m_brightnessBar;
    QLabel* m_brightnessText;
    QCheckBox* m_autoResolution;
    QCheckBox* m_cropping;
    QCheckBox* m_autoPreview;
    QCheckBox* m_deskew;
    QCheckBox* m_invert;
    QPushButton* m_previewButton;
    QPushButton* m_finalScanButton;
    QPushButton* m_resetButton;
    QPushButton* m_cancelButton;
    QPushButton* m_selectScannerButton;
    QLabel* m_status;
};
