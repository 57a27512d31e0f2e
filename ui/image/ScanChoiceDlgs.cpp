/*
 * Builds modal choice dialogs from lists of texts and buttons, and runs the scanner selection
 * command on top of one of them. The base class creates one push button per entry, and the derived
 * classes supply just captions, texts and ids. DoModal either shows the window or describes it to
 * a scripted answerer, and both ways end in a button id or Cancel. SelectScannerCommand uses that
 * id to decide whether settings change and the device list opens.
 */
#include "ui/image/ScanChoiceDlgs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Quillora4App.h"
#include "image/scanning/ScanLayer.h"
#include "platform/UiRequests.h"

namespace {

// Settings of the scanner advice and of the pixel depth of scans (8 grey, 1 black and white).
constexpr int32_t kSettingShowScannerAdvice = 214, kSettingScanBits = 216;
constexpr int kCancel = 2;

} // namespace

// The texts and buttons are kept because DoModal describes them to the answerer later. Labels are
// stored as bare pointers, so they must outlive the dialog; the string literals used below do.
CScanChoiceDlg::CScanChoiceDlg(QWidget* parent, const char* caption, const std::vector<std::string>& texts,
                               const std::vector<SButton>& buttons, const char* checkText)
    : QDialog(parent), m_texts(texts), m_buttons(buttons) {
    setWindowTitle(QString::fromUtf8(caption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    for (const std::string& text : m_texts) {
        auto* label = new QLabel(QString::fromStdString(text), this);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    for (const SButton& button : m_buttons) {
        auto* push = new QPushButton(QString::fromUtf8(button.label), this);
        push->setObjectName(QString("button%1").arg(button.id));
        // With autoDefault off, Enter does not follow the focus from button to button; the first
        // button is made the default below.
        push->setAutoDefault(false);
        connect(push, &QPushButton::clicked, this, [this, id = button.id] { done(id); });
        layout->addWidget(push);
        // Must stay in step with m_buttons: GetButton finds the index in one list and uses it in
        // the other.
        m_pushButtons.push_back(push);
    }
    if (!m_pushButtons.empty())
        m_pushButtons.front()->setDefault(true);
    if (checkText != nullptr) {
        m_check = new QCheckBox(QString::fromUtf8(checkText), this);
        m_check->setObjectName("check");
        layout->addWidget(m_check);
    }
    setMinimumWidth(320);
}

int CScanChoiceDlg::DoModal() {
    return RunDialogRequest([this] {
        IUiAnswerer* answerer = GetUiAnswerer();
        if (answerer == nullptr)
            return exec();
        SUiQuestion question;
        question.kind = SUiQuestion::Dialog;
        question.caption = windowTitle().toStdString();
        for (const std::string& text : m_texts)
            question.text += text + "\n";
        for (const SButton& button : m_buttons)
            question.buttons.emplace_back(button.label);
        if (m_check != nullptr) {
            question.checkText = m_check->text().toStdString();
            question.checkState = m_check->isChecked() ? 1 : 0;
        }
        const SUiAnswer answer = answerer->Answer(question);
        // Copying the answer into the real check box lets IsChecked work the same for scripted and
        // user answers.
        if (m_check != nullptr)
            m_check->setChecked(answer.checkState != 0);
        // Only a button the user could press ends the dialog with its id.
        const QPushButton* pressed = GetButton(answer.button);
        return pressed != nullptr && pressed->isEnabled() ? answer.button : kCancel;
    });
}

bool CScanChoiceDlg::IsChecked() const {
    return m_check != nullptr && m_check->isChecked();
}

void CScanChoiceDlg::SetButtonEnabled(int id, bool enabled) {
    if (QPushButton* button = GetButton(id))
        button->setEnabled(enabled);
}

QPushButton* CScanChoiceDlg::GetButton(int id) const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].id == id)
            return m_pushButtons[i];
    return nullptr;
}

// QDialog's own reject would end with 0, which is no button id here; this override makes Esc
// return 2 like the Cancel button.
void CScanChoiceDlg::reject() {
    done(kCancel);
}

CSelectScannerDlg::CSelectScannerDlg(QWidget* parent)
    : CScanChoiceDlg(parent, "Select Scanner",
                     {"Choose your scanner from the list. If the page comes out blank, try scanning in black "
                      "and white."},
                     {{1, "Select Scanner"}}, "Never show this again") {
    setObjectName("selectScannerDlg");
}

CPostScanDlg::CPostScanDlg(QWidget* parent)
    : CScanChoiceDlg(
          parent, "Scan", {},
          {{1, "Save As and Begin Recognition"}, {1024, "Open Pages in Image Editor"}, {2, "Cancel"}}) {
    setObjectName("postScanDlg");
}

CPostScanUIDlg::CPostScanUIDlg(QWidget* parent)
    : CScanChoiceDlg(parent, "Scan", {},
                     {{1, "Save As and Begin &Recognition"},
                      {1024, "&Open Pages in Image Editor"},
                      {1025, "Scan &Next Page"},
                      {2, "Cancel"}}) {
    setObjectName("postScanUIDlg");
}

// Cancelled advice returns -1 before either setting is touched. Without an application object
// there is no advice and nothing to store, and the device list opens directly.
int SelectScannerCommand(QWidget* mainWindow) {
    CQuillora4App* app = CQuillora4App::GetApp();
    if (app != nullptr && app->GetSettingBool(kSettingShowScannerAdvice)) {
        CSelectScannerDlg advice(mainWindow);
        if (advice.DoModal() != 1)
            return -1;
        // The box says "never show" while the setting says "show", hence the negation: ticked
        // stores false, and the next call skips the advice.
        app->SetSettingBool(kSettingShowScannerAdvice, !advice.IsNeverShowChecked());
    }
    if (app != nullptr)
        app->SetSettingInt(kSettingScanBits, 8);
    return SelectScanSource(mainWindow);
}
