#pragma once

#include <QDialog>

// The two questions of a scanning run. Each ends with the id of the button pressed; a scripted answerer
// (platform/UiRequests.h) is asked in their place and its answer's button is taken as that id.

// "No image detected": the preview came out blank. "Select driver" (1), "Scan in B/W" (4), "Cancel" (2).
class CScanBlankPageDlg : public QDialog {
    Q_OBJECT
public:
    explicit CScanBlankPageDlg(QWidget* parent = nullptr);
    int DoModal();
};

// "Scan" between pages: "Place next page into scanner." with the pages scanned so far. "Next Page" (1),
// "Finish" (1024), "Cancel" (2).
class CScanNextPage : public QDialog {
    Q_OBJECT
public:
    CScanNextPage(int pagesScanned, QWidget* parent = nullptr);
    int DoModal();

private:
    int m_pagesScanned;
};
