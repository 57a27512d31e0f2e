/*
 * Asks which PDF output to use and stores the answer as a program preference, or opens the
 * preferences dialog instead. The model decides from the installed flags what each button says,
 * whether it is enabled and what a press means; the dialog builds its widgets from that and
 * carries out the result in OnButton. DoModal reaches OnButton either through a click or through a
 * scripted answer, so both have the same effect on the settings.
 */
#include "ui/dialogs/ConfigPDFExportDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/UiRequests.h"
#include "score/model/PropertiesOwner.h"

namespace {

constexpr const char* kCaption = "PDF driver configuration...";
constexpr const char* kPrompt =
    "You need to configure your PDF output driver first.\nPlease select one of below:";
// The order is that of the buttons on screen, and m_buttons uses the same indexes, which GetButton
// relies on.
constexpr int kButtonIds[4] = {CConfigPDFExportModel::IdCutePdf, CConfigPDFExportModel::IdPdf995,
                               CConfigPDFExportModel::IdPdfCreator, CConfigPDFExportModel::IdPreferences};

} // namespace

bool CConfigPDFExportModel::IsUsable(int32_t driver, const Installed& installed) {
    if (driver == kDriverOther)
        return true;
    // The range test comes first because it guards the index: drivers 1 to 3 use flags 0 to 2,
    // while 0 or 5 gives false without touching the array.
    return driver >= 1 && driver <= 3 && installed[size_t(driver - 1)];
}

int32_t CConfigPDFExportModel::DriverOf(int button) {
    switch (button) {
    case IdCutePdf:
        return 1;
    case IdPdf995:
        return 2;
    case IdPdfCreator:
        return 3;
    default:
        return 0;
    }
}

bool CConfigPDFExportModel::IsEnabled(int button) const {
    if (button == IdPreferences)
        return true;
    const int32_t driver = DriverOf(button);
    // An unknown id has driver 0, which would index at -1; the first test stops that.
    return driver != 0 && m_installed[size_t(driver - 1)];
}

std::string CConfigPDFExportModel::GetButtonText(int button) const {
    std::string text;
    switch (button) {
    case IdCutePdf:
        text = "Use CutePDF";
        break;
    case IdPdf995:
        text = "Use PDF995";
        break;
    case IdPdfCreator:
        text = "Use PDFCreator";
        break;
    case IdPreferences:
        return "Open preferences for more options...";
    default:
        return {};
    }
    // The driver installers are not part of this program: a driver that is not there is not offered.
    if (!IsEnabled(button))
        text += " (not available)";
    return text;
}

CConfigPDFExportModel::SResult CConfigPDFExportModel::Press(int button) const {
    // The result starts as "store nothing" (-1), so a disabled or unknown button leaves both parts
    // unset.
    SResult result;
    if (button == IdPreferences)
        result.openPreferences = true;
    else if (IsEnabled(button))
        result.driver = DriverOf(button);
    return result;
}

CConfigPDFExportDlg::CConfigPDFExportDlg(IPropertiesOwner& settings,
                                         CConfigPDFExportModel::Installed installed, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_model(installed) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(CConfigPDFExportModel::kTemplateId));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QString::fromUtf8(kPrompt), this);
    prompt->setObjectName("prompt");
    layout->addWidget(prompt);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const int id = kButtonIds[i];
        if (id == CConfigPDFExportModel::IdPreferences)
            layout->addSpacing(8);
        auto* button = new QPushButton(QString::fromStdString(m_model.GetButtonText(id)), this);
        button->setObjectName(QString::number(id));
        button->setEnabled(m_model.IsEnabled(id));
        button->setAutoDefault(false);
        // The id is captured by value because the loop variable is gone by the time a click
        // arrives.
        connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
        layout->addWidget(button);
        m_buttons[i] = button;
    }
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

CConfigPDFExportDlg::~CConfigPDFExportDlg() = default;

QPushButton* CConfigPDFExportDlg::GetButton(int id) const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (kButtonIds[i] == id)
            return m_buttons[i];
    return nullptr;
}

void CConfigPDFExportDlg::OnButton(int id) {
    const CConfigPDFExportModel::SResult result = m_model.Press(id);
    // The test is against -1, not 0, since 0 is itself a preference value.
    if (result.driver >= 0)
        m_settings.SetPreferenceInt(CConfigPDFExportModel::kPreferenceDriver, result.driver);
    if (result.openPreferences)
        m_settings.ShowDialog({}, false, CConfigPDFExportModel::kPreferencesPage);
    done(1);
}

int CConfigPDFExportDlg::DoModal() {
    return RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            question.text = kPrompt;
            for (int id : kButtonIds)
                question.buttons.push_back(m_model.GetButtonText(id));
            const SUiAnswer answer = answerer->Answer(question);
            // Only button 1 together with a matching, enabled button text counts as a press; any
            // other answer ends as 2, like Esc.
            if (answer.button != 1)
                return 2;
            for (int id : kButtonIds) {
                // A button that is not offered cannot be pressed.
                if (m_model.GetButtonText(id) == answer.text && m_model.IsEnabled(id)) {
                    OnButton(id);
                    return 1;
                }
            }
            return 2;
        }
        // OnButton closes with done(1), so any other code from exec means that no button was
        // pressed.
        return exec() == 1 ? 1 : 2;
    });
}
