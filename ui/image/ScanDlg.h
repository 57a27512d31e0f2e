#pragma once

#include <QDialog>
#include <memory>

class CScanPages;

// The Scan dialog: a 100-dpi preview with a crop rectangle drawn with the mouse, resolution and brightness,
// automatic resolution from the staff spacing, deskew and invert, and final scans of up to 32 pages.
class CScanDlg : public QDialog {
    Q_OBJECT
public:
    explicit CScanDlg(QWidget* parent = nullptr);
    ~CScanDlg() override;

    // Runs the dialog modally: 1 after pages were scanned (GetPages holds them), 2 when nothing is kept.
    int DoModal();
    // The pages of the last run; the caller takes them out (CScanPages::Take) or frees them.
    CScanPages& GetPages();
};
