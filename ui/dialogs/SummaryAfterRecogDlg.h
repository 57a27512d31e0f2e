#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;

// The recognition summary as the document keeps it: systems found, pages, the largest part count of a
// system, how many systems have it, the page of that system, then the same three for the smallest.
using SystemReportCounts = std::array<int32_t, 8>;

// The report's text, one line each for the systems found, the largest and the smallest system; a page is
// named only when exactly one system has that size.
std::string BuildSystemReportText(const SystemReportCounts& counts);

// The "System Report" shown after a recognition: the report text, an advice, the box "Do not show System
// Reports anymore" and four buttons that close it with their own result: 1 open the score, 3 open the image
// editor, 4 open the system manager, 2 cancel. A scripted answerer (tests) is asked in place of the user.
class CSummaryAfterRecogDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResultOpenScore = 1;
    static constexpr int kResultCancel = 2;
    static constexpr int kResultOpenImages = 3;
    static constexpr int kResultSystemManager = 4;

    CSummaryAfterRecogDlg(const SystemReportCounts& counts, QWidget* parent = nullptr);

    // Shows the report modally through the user-interface thread; the button's result.
    int DoModal();
    bool IsDoNotShowChecked() const { return m_doNotShow; }
    const std::string& GetReportText() const { return m_reportText; }

private:
    std::string m_reportText;
    bool m_doNotShow = false;
    QCheckBox* m_checkBox = nullptr;
};
