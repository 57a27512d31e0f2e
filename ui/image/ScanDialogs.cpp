/*
 * Puts the two questions that can interrupt a scanning run: what to do about a blank page, and
 * whether another page follows. Each constructor lays out its texts and lets AddButtons wire a row
 * of buttons that end the dialog with their ids. DoModal hands the same button list and an
 * equivalent plain text to Ask, which gets the answer from the scripted answerer or from the user.
 * The list is shared so that the visible buttons and the accepted ids cannot drift apart.
 */
#include "ui/image/ScanDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <utility>
#include <vector>

#include "platform/UiRequests.h"

namespace {

struct SButton {
    const char* label;
    int id;
};

// A row of buttons under the dialog's texts, each ending the dialog with its id.
void AddButtons(QDialog& dialog, QVBoxLayout& layout, const std::vector<SButton>& buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (const SButton& button : buttons) {
        auto* push = new QPushButton(QString::fromUtf8(button.label), &dialog);
        push->setObjectName(QStringLiteral("button%1").arg(button.id));
        // The id is copied for the lambda, which runs long after the loop's reference has gone.
        // The dialog is captured by reference and is also the connection's context, so the
        // connection ends with it.
        const int id = button.id;
        QObject::connect(push, &QPushButton::clicked, &dialog, [&dialog, id] { dialog.done(id); });
        row->addWidget(push);
    }
    layout.addLayout(row);
}

// The dialog's answer: the scripted answerer's button when one is installed, else the user's.
int Ask(QDialog& dialog, const std::string& text, const std::vector<SButton>& buttons, int cancelId) {
    return RunDialogRequest([&] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = dialog.windowTitle().toStdString();
            question.text = text;
            for (const SButton& button : buttons)
                question.buttons.emplace_back(button.label);
            const int answer = answerer->Answer(question).button;
            // Only an id from the list counts as an answer; for the blank page question 4 is
            // returned as it is, while 1024 becomes cancelId.
            for (const SButton& button : buttons)
                if (button.id == answer)
                    return answer;
            return cancelId;
        }
        const int result = dialog.exec();
        // Esc and the close box end the dialog as Cancel.
        return result == QDialog::Rejected ? cancelId : result;
    });
}

// Both texts appear as labels and are joined with a line break for the answerer.
constexpr const char* kBlankText =
    "Quillora did not detect an image. Check that your music is placed properly in your scanner. If so, "
    "choose one of the following options:";
constexpr const char* kBlankOptions =
    "- Select another driver for the scanner (try WIA first),\n- Scan pages in Black & White. NOTE: Try "
    "alternate driver before making this choice.";
const std::vector<SButton> kBlankButtons = {{"Select driver", 1}, {"Scan in B/W", 4}, {"Cancel", 2}};
const std::vector<SButton> kNextButtons = {{"Next Page", 1}, {"Finish", 1024}, {"Cancel", 2}};

} // namespace

CScanBlankPageDlg::CScanBlankPageDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("No image detected"));
    auto* layout = new QVBoxLayout(this);
    for (const char* text : {kBlankText, kBlankOptions}) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    AddButtons(*this, *layout, kBlankButtons);
}

int CScanBlankPageDlg::DoModal() {
    return Ask(*this, std::string(kBlankText) + "\n" + kBlankOptions, kBlankButtons, 2);
}

// The count is written into its label once, so each new count needs a new dialog; the member is
// kept for the text that DoModal builds.
CScanNextPage::CScanNextPage(int pagesScanned, QWidget* parent)
    : QDialog(parent), m_pagesScanned(pagesScanned) {
    setWindowTitle(QStringLiteral("Scan"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Place next page into scanner."), this));
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("Number of pages scanned:"), this));
    auto* count = new QLabel(QString::number(pagesScanned), this);
    count->setObjectName(QStringLiteral("pagesScanned"));
    countRow->addWidget(count);
    countRow->addStretch();
    layout->addLayout(countRow);
    AddButtons(*this, *layout, kNextButtons);
}

int CScanNextPage::DoModal() {
    return Ask(*this,
               "Place next page into scanner.\nNumber of pages scanned: " + std::to_string(m_pagesScanned),
               kNextButtons, 2);
}
