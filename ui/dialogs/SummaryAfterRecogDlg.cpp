/*
 * Turns the eight counts of a recognition into a short text and shows it in a modal dialog that
 * the user leaves through one of four buttons. The text is built once, in the constructor, from
 * string-table formats that take two numbers each. One button table drives both the widgets and
 * the question put to a scripted answerer. DoModal returns the chosen result and notes the state
 * of the box, which the caller reads afterwards; no setting is stored here.
 */
#include "ui/dialogs/SummaryAfterRecogDlg.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "platform/StringTable.h"
#include "platform/UiRequests.h"

namespace {

constexpr uint32_t kSystemsFoundText = 63032;
constexpr uint32_t kLargestOnPageText = 63033, kLargestText = 63034;
constexpr uint32_t kSmallestOnPageText = 63035, kSmallestText = 63036;
constexpr uint32_t kAdviceText = 61489;
constexpr const char* kCaption = "System Report ";
constexpr const char* kDoNotShowText = "Do not show System Reports anymore";

// The buttons, left to right, with the result each closes the dialog with.
struct SButton {
    int id;
    const char* text;
};
constexpr SButton kButtons[] = {{CSummaryAfterRecogDlg::kResultOpenScore, "Open Quillora file"},
                                {CSummaryAfterRecogDlg::kResultOpenImages, "Open &Image Editor"},
                                {CSummaryAfterRecogDlg::kResultSystemManager, "Open Super &System"},
                                {CSummaryAfterRecogDlg::kResultCancel, "Cancel"}};

// One line of the report: the format string with its two numbers.
std::string FormatLine(uint32_t id, int32_t first, int32_t second) {
    const std::string format = LoadString(id);
    // The first pass only measures and the second writes, so the line may have any length. The
    // format has to take two ints in this order. A failed or empty result gives an empty string,
    // which drops the line from the report.
    const int length = std::snprintf(nullptr, 0, format.c_str(), int(first), int(second));
    if (length <= 0)
        return std::string();
    // One character more than the text, for the terminating zero that snprintf writes; the resize
    // below cuts it off again.
    std::string line(size_t(length) + 1, '\0');
    std::snprintf(line.data(), line.size(), format.c_str(), int(first), int(second));
    line.resize(size_t(length));
    return line;
}

// The size line: the page when exactly one system has the size, else the number of such systems.
std::string SizeLine(uint32_t onPageId, uint32_t countId, int32_t parts, int32_t systems, int32_t page) {
    // With 5 parts, 1 system and page 3, the first format gets 5 and 3. With 4 such systems the
    // second gets 5 and 4, and the page is ignored.
    return systems == 1 ? FormatLine(onPageId, parts, page) : FormatLine(countId, parts, systems);
}

} // namespace

std::string BuildSystemReportText(const SystemReportCounts& counts) {
    return FormatLine(kSystemsFoundText, counts[0], counts[1]) +
           SizeLine(kLargestOnPageText, kLargestText, counts[2], counts[3], counts[4]) +
           SizeLine(kSmallestOnPageText, kSmallestText, counts[5], counts[6], counts[7]);
}

CSummaryAfterRecogDlg::CSummaryAfterRecogDlg(const SystemReportCounts& counts, QWidget* parent)
    : QDialog(parent), m_reportText(BuildSystemReportText(counts)) {
    setWindowTitle(QString::fromUtf8(kCaption));
    auto* layout = new QVBoxLayout(this);
    // The report's lines end in "\r\n"; the label shows them as plain lines.
    auto* report = new QLabel(QString::fromStdString(m_reportText).remove('\r').trimmed(), this);
    report->setObjectName("1190");
    report->setFrameShape(QFrame::StyledPanel);
    report->setMargin(8);
    report->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(report);
    auto* advice = new QLabel(QString::fromStdString(LoadString(kAdviceText)), this);
    advice->setObjectName("1191");
    advice->setWordWrap(true);
    layout->addWidget(advice);
    m_checkBox = new QCheckBox(QString::fromUtf8(kDoNotShowText), this);
    m_checkBox->setObjectName("1187");
    layout->addWidget(m_checkBox);
    auto* buttons = new QHBoxLayout;
    for (const SButton& row : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(row.text), this);
        button->setObjectName(QString::number(row.id));
        button->setDefault(row.id == kResultOpenScore);
        // The id is captured by value, so each button closes the dialog with its own result, and
        // exec() returns that number.
        connect(button, &QPushButton::clicked, this, [this, id = row.id] { done(id); });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
}

int CSummaryAfterRecogDlg::DoModal() {
    return RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            question.text = m_reportText;
            question.checkText = kDoNotShowText;
            for (const SButton& row : kButtons)
                question.buttons.push_back(row.text);
            const SUiAnswer answer = answerer->Answer(question);
            m_doNotShow = answer.checkState != 0;
            // Passed on unchanged, so the answerer must give a kResult value and not a position in
            // the row: the image editor's button is second, but its result is 3.
            return answer.button;
        }
        // Escape or the window's close box makes exec() return 0, which no button uses. The box is
        // read however the dialog ended, so a tick counts on Cancel too.
        const int result = exec();
        m_doNotShow = m_checkBox->isChecked();
        // Closing the window is Cancel.
        return result == QDialog::Rejected ? kResultCancel : result;
    });
}
