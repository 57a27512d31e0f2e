/*
 * Puts an instrument map model on screen and feeds the user's input back into it. BuildControls
 * creates and connects the widgets once; most handlers change m_model and then call ShowModel,
 * which rewrites the controls, so the state lives in the model and not in the widgets. The bank
 * edit differs: typed text is only checked while typing and reaches the model when the edit is
 * left or the dialog is accepted. DoModal opens the model before anything is shown, and scripted
 * actions arrive through Act, which works on the same model.
 */
#include "ui/instruments/InstrumentSettingsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "platform/qt/QtUiRequests.h"
#include "score/instruments/InstrumentSets.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/instruments/InstrumentSettingsDialogCustom.h"

namespace {

constexpr const char* kCaption = "Instrument Settings";
constexpr const char* kPortLabel = "MIDI Port:";
constexpr const char* kBankLabel = "Bank:";
constexpr const char* kAllLabel = "All";
constexpr const char* kInstrumentLabel = "Instrument:";
constexpr const char* kDrumKitLabel = "Drum Kit:";
constexpr const char* kChannelAction = "Channel ";
constexpr const char* kInstrumentRadio = "Instrument";
constexpr const char* kPercussionRadio = "Percussion";

constexpr uint32_t kCannotSaveText = 24720;
constexpr uint32_t kCannotLoadText = 24721;
constexpr uint32_t kCustomFilesFilter = 24724;
constexpr uint32_t kAllFilesFilter = 24725;

// Only the first %1 gives way to the path; a text without that marker is shown as it stands.
void ShowFileMessage(uint32_t textId, const std::string& path) {
    std::string text = LoadString(textId);
    const size_t at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, path);
    MessageBoxText(text, {}, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
}

// MatchFixedString alone ignores case, so the second flag is what makes the match exact. The
// result is -1 when no item has the text.
int FindText(const QComboBox& box, const std::string& text) {
    return box.findText(QString::fromStdString(text), Qt::MatchFixedString | Qt::MatchCaseSensitive);
}

} // namespace

CInstrumentSettingsDialog::CInstrumentSettingsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(kCaption);
    setObjectName(QString::number(kTemplateId));
    BuildControls();
}

CInstrumentSettingsDialog::~CInstrumentSettingsDialog() = default;

void CInstrumentSettingsDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    // Port and bank.
    auto* portRow = new QGridLayout;
    // The ampersand makes the first letter the Alt shortcut, which moves the focus to the buddy
    // set below. The constant itself stays free of it because Act compares action labels with the
    // constant.
    auto* portLabel = new QLabel(QString("&") + kPortLabel, this);
    m_port = new QComboBox(this);
    m_port->setObjectName(QString::number(kPortId));
    m_port->setMinimumContentsLength(12);
    portLabel->setBuddy(m_port);
    m_bankLabel = new QLabel(QString("&") + kBankLabel, this);
    m_bankLabel->setObjectName(QString::number(kBankLabelId));
    m_bankEdit = new QLineEdit(this);
    m_bankEdit->setObjectName(QString::number(kBankId));
    m_bankEdit->setMaxLength(5);
    // Room for six digits plus 12 pixels, so the five characters the edit takes also fit beside
    // its frame.
    m_bankEdit->setFixedWidth(QFontMetrics(font()).horizontalAdvance("000000") + 12);
    m_bankLabel->setBuddy(m_bankEdit);
    auto* spin = new QWidget(this);
    spin->setObjectName(QString::number(kSpinId));
    auto* spinLayout = new QVBoxLayout(spin);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    spinLayout->setSpacing(0);
    m_up = new QToolButton(spin);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(spin);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {m_up, m_down}) {
        button->setFixedSize(18, 11);
        spinLayout->addWidget(button);
    }
    m_all = new QCheckBox(QString("A&ll"), this);
    m_all->setObjectName(QString::number(kAllId));
    portRow->addWidget(portLabel, 0, 0);
    portRow->addWidget(m_port, 0, 1);
    portRow->setColumnMinimumWidth(2, 16);
    portRow->addWidget(m_bankLabel, 0, 3);
    auto* bank = new QHBoxLayout;
    bank->setSpacing(2);
    bank->addWidget(m_bankEdit);
    bank->addWidget(spin);
    bank->addSpacing(8);
    bank->addWidget(m_all);
    portRow->addLayout(bank, 0, 4);
    portRow->setColumnStretch(5, 1);

    // The two sets.
    auto* instrumentLabel = new QLabel(QString("&") + kInstrumentLabel, this);
    m_instruments = new QComboBox(this);
    m_instruments->setObjectName(QString::number(kInstrumentsId));
    instrumentLabel->setBuddy(m_instruments);
    auto* drumLabel = new QLabel(QString("&") + kDrumKitLabel, this);
    m_drums = new QComboBox(this);
    m_drums->setObjectName(QString::number(kDrumKitsId));
    drumLabel->setBuddy(m_drums);
    // The item index in both lists is the position the model works with. Drum set names are
    // numbered from kFirstDrumSet on, so the offset is added for the name lookup.
    for (int position = 0; position < CInstrumentSettingsModel::kSetsPerList; ++position) {
        m_instruments->addItem(QString::fromStdString(GetInstrumentSetName(position)));
        m_drums->addItem(
            QString::fromStdString(GetDrumSetName(position + CInstrumentSettingsModel::kFirstDrumSet)));
    }
    portRow->addWidget(instrumentLabel, 1, 0);
    portRow->addWidget(m_instruments, 1, 1);
    portRow->addWidget(drumLabel, 1, 3);
    portRow->addWidget(m_drums, 1, 4, 1, 2);
    layout->addLayout(portRow);

    // The channels: a column per channel under its number, the instrument button above the percussion one.
    auto* channels = new QGroupBox("Channels", this);
    auto* grid = new QGridLayout(channels);
    grid->setHorizontalSpacing(4);
    grid->addWidget(new QLabel(kInstrumentRadio, channels), 1, 0);
    grid->addWidget(new QLabel(kPercussionRadio, channels), 2, 0);
    for (int k = 0; k < CInstrumentSettingsModel::kChannelCount; ++k) {
        auto* number = new QLabel(QString::number(k + 1), channels);
        number->setAlignment(Qt::AlignCenter);
        grid->addWidget(number, 0, k + 1, Qt::AlignHCenter);
        // Each channel's pair is its own exclusive group.
        auto* pair = new QWidget(channels);
        auto* pairLayout = new QVBoxLayout(pair);
        pairLayout->setContentsMargins(0, 0, 0, 0);
        m_instrumentRadios[size_t(k)] = new QRadioButton(pair);
        // Ids run in pairs, with the instrument button first: channel 1 (k = 0) has 21058 and
        // 21059, channel 10 (k = 9) has 21076 and 21077, and channel 16 ends at 21089.
        m_instrumentRadios[size_t(k)]->setObjectName(QString::number(kFirstChannelRadioId + 2 * k));
        m_instrumentRadios[size_t(k)]->setToolTip(QString("Channel %1: instrument").arg(k + 1));
        m_percussionRadios[size_t(k)] = new QRadioButton(pair);
        m_percussionRadios[size_t(k)]->setObjectName(QString::number(kFirstChannelRadioId + 2 * k + 1));
        m_percussionRadios[size_t(k)]->setToolTip(QString("Channel %1: percussion").arg(k + 1));
        pairLayout->addWidget(m_instrumentRadios[size_t(k)]);
        pairLayout->addWidget(m_percussionRadios[size_t(k)]);
        // The pair spans grid rows 1 and 2, so that its two buttons stand beside the two row
        // labels.
        grid->addWidget(pair, 1, k + 1, 2, 1, Qt::AlignHCenter);
        // One connection serves both buttons: choosing the instrument button unchecks this one
        // through the pair's exclusivity, which arrives here as false. Unlike clicked, toggled
        // also fires for setChecked, so m_showing has to hold back the changes ShowModel makes.
        connect(m_percussionRadios[size_t(k)], &QRadioButton::toggled, this, [this, k](bool checked) {
            if (!m_showing)
                m_model.SetPercussionChannel(k + 1, checked);
        });
    }
    layout->addWidget(channels);

    // The custom names.
    auto* custom = new QGroupBox("Custom Instrument Names", this);
    auto* customLayout = new QHBoxLayout(custom);
    auto* save = new QPushButton("&Save", custom);
    save->setObjectName(QString::number(kSaveId));
    auto* load = new QPushButton("&Load", custom);
    load->setObjectName(QString::number(kLoadId));
    auto* edit = new QPushButton("&Edit", custom);
    edit->setObjectName(QString::number(kEditId));
    for (QPushButton* button : {save, load, edit}) {
        // An auto-default button would become the dialog's default while focused, and Enter would
        // then press it in place of OK.
        button->setAutoDefault(false);
        customLayout->addWidget(button);
    }
    customLayout->addStretch(1);
    layout->addWidget(custom);
    layout->addWidget(CreateOkCancelButtons(*this));

    // The signals activated and clicked are not emitted by setCurrentIndex or setChecked, so the
    // ShowModel call in these handlers does not start them again.
    connect(m_port, &QComboBox::activated, this, [this](int item) {
        m_model.ChoosePortItem(item);
        ShowModel();
    });
    connect(m_all, &QCheckBox::clicked, this, [this](bool checked) {
        m_model.SetAll(checked);
        ShowModel();
    });
    connect(m_up, &QToolButton::clicked, this, [this] {
        m_model.Spin(1);
        ShowModel();
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        m_model.Spin(-1);
        ShowModel();
    });
    // textEdited stays silent on setText, so OnBankEdited can put the last good text back without
    // calling itself.
    connect(m_bankEdit, &QLineEdit::textEdited, this, &CInstrumentSettingsDialog::OnBankEdited);
    connect(m_bankEdit, &QLineEdit::editingFinished, this, &CInstrumentSettingsDialog::OnBankLeft);
    connect(m_instruments, &QComboBox::activated, this,
            [this](int position) { m_model.SetInstrumentPosition(position); });
    connect(m_drums, &QComboBox::activated, this,
            [this](int position) { m_model.SetDrumPosition(position); });
    connect(save, &QPushButton::clicked, this, &CInstrumentSettingsDialog::OnSave);
    connect(load, &QPushButton::clicked, this, &CInstrumentSettingsDialog::OnLoad);
    connect(edit, &QPushButton::clicked, this, &CInstrumentSettingsDialog::OnEdit);
}

// Channels count from 1, the arrays from 0: channel 10 is element 9. A channel outside the range
// gives nullptr.
QRadioButton* CInstrumentSettingsDialog::GetChannelRadio(int channel, bool percussion) const {
    if (channel < 1 || channel > CInstrumentSettingsModel::kChannelCount)
        return nullptr;
    return percussion ? m_percussionRadios[size_t(channel - 1)] : m_instrumentRadios[size_t(channel - 1)];
}

// Rewrites every control that shows a model value, whatever has changed. m_showing stays set
// throughout because the radio buttons emit toggled here, and a focused bank edit that becomes
// disabled can emit editingFinished; without the flag, half-updated controls would be written back
// into the model.
void CInstrumentSettingsDialog::ShowModel() {
    m_showing = true;
    // Clearing the list also loses its selection, so the current item has to be set again after
    // the refill.
    m_port->clear();
    for (const CInstrumentSettingsModel::SPortItem& item : m_model.GetPortItems())
        m_port->addItem(QString::fromStdString(item.label), item.data);
    m_port->setCurrentIndex(m_model.GetSelectedPortItem());
    m_all->setEnabled(m_model.IsAllEnabled());
    m_bankLabel->setEnabled(m_model.IsAllEnabled());
    m_all->setChecked(m_model.IsAllChecked());
    m_bankEdit->setEnabled(m_model.IsBankEnabled());
    m_up->setEnabled(m_model.IsBankEnabled());
    m_down->setEnabled(m_model.IsBankEnabled());
    // The fallback text moves together with the edit, so a later refused keystroke returns to what
    // the model shows and not to an older entry.
    m_goodBankText = QString::fromStdString(m_model.GetBankText());
    m_bankEdit->setText(m_goodBankText);
    m_instruments->setCurrentIndex(m_model.GetInstrumentPosition());
    m_drums->setCurrentIndex(m_model.GetDrumPosition());
    // Checking one button of a pair is enough, as its exclusive partner is unchecked by it. The
    // loop stays within the channel range, so the radio pointer is not null.
    for (int k = 1; k <= CInstrumentSettingsModel::kChannelCount; ++k)
        GetChannelRadio(k, m_model.IsPercussionChannel(k))->setChecked(true);
    m_showing = false;
}

// Runs after the text has changed, so a refused text is replaced and not prevented. An accepted
// text is only remembered here; passing it to the model waits for OnBankLeft.
void CInstrumentSettingsDialog::OnBankEdited(const QString& text) {
    if (!m_bankEdit->isEnabled() || CInstrumentSettingsModel::IsBankTextAcceptable(text.toStdString())) {
        m_goodBankText = text;
        return;
    }
    m_bankEdit->setText(m_goodBankText);
    QApplication::beep();
    // With everything selected, the next keystroke replaces the whole restored text.
    m_bankEdit->selectAll();
}

// Reached both from editingFinished and from accept, so the same text may arrive twice in a row.
// The controls are refreshed only when SetBankText returns true.
void CInstrumentSettingsDialog::OnBankLeft() {
    if (m_showing || !m_bankEdit->isEnabled())
        return;
    if (m_model.SetBankText(m_bankEdit->text().toStdString()))
        ShowModel();
}

// Both callers take an empty path as a cancelled chooser and stop without a message. When no
// settings store is set, the stored path counts as empty.
std::string CInstrumentSettingsDialog::AskCustomNamesPath(bool save) const {
    const std::string stored =
        m_settings ? m_settings->GetSettingString(kSettingCustomNamesFile) : std::string();
    // Program folders are not writable on this system: the chooser starts at the file last used, else in
    // the per-user data folder.
    std::string start = stored.empty() ? GetUserDataPath("") : stored;
    // Qt separates the filters within one string by two semicolons; the open chooser takes them as
    // a list instead.
    const std::string filter = LoadString(kCustomFilesFilter) + ";;" + LoadString(kAllFilesFilter);
    if (save)
        return AskSaveFilePath(start, filter, "CIF");

    // The method is const, but the chooser needs a non-const parent, hence the cast.
    return AskOpenFilePath(const_cast<CInstrumentSettingsDialog*>(this), start,
                           {LoadString(kCustomFilesFilter), LoadString(kAllFilesFilter)});
}

void CInstrumentSettingsDialog::OnSave() {
    const std::string path = AskCustomNamesPath(true);
    if (path.empty())
        return;
    if (!SaveCustomNamesFile(kCustomInstrumentSet, kCustomDrumSet, path, m_settings))
        ShowFileMessage(kCannotSaveText, path);
}

void CInstrumentSettingsDialog::OnLoad() {
    const std::string path = AskCustomNamesPath(false);
    if (path.empty())
        return;
    if (!LoadCustomNamesFile(path, m_settings))
        ShowFileMessage(kCannotLoadText, path);
    // This also runs after a failed load, once its message has been closed.
    m_model.ShowCustomSets();
    ShowModel();
}

void CInstrumentSettingsDialog::OnEdit() {
    CInstrumentSettingsDialogCustom dialog;
    dialog.DoModal();
}

// Carries out one scripted action. Text labels are compared with the constants without ampersands,
// and an unknown label changes nothing in the model. The set lists ignore a name they do not
// contain, since FindText then gives -1.
void CInstrumentSettingsDialog::Act(const SDialogAction& action) {
    if (action.label == kPortLabel) {
        m_model.ChoosePortItem(FindText(*m_port, action.value));
    } else if (action.label == kAllLabel) {
        m_model.SetAll(!m_model.IsAllChecked());
    } else if (action.label == kBankLabel) {
        m_model.SetBankText(action.value);
    } else if (action.label == "Up" || action.label == "Down") {
        m_model.Spin(action.label == "Up" ? 1 : -1);
    } else if (action.label == kInstrumentLabel) {
        if (const int position = FindText(*m_instruments, action.value); position >= 0)
            m_model.SetInstrumentPosition(position);
    } else if (action.label == kDrumKitLabel) {
        if (const int position = FindText(*m_drums, action.value); position >= 0)
            m_model.SetDrumPosition(position);
    } else if (action.label.rfind(kChannelAction, 0) == 0) {
        // The label starts with the prefix, so the number follows its 8 characters: "Channel 10"
        // gives 10. A value other than "Percussion" makes it an instrument channel.
        const int channel = std::atoi(action.label.c_str() + std::char_traits<char>::length(kChannelAction));
        m_model.SetPercussionChannel(channel, action.value == kPercussionRadio);
    } else if (action.label == "Save") {
        OnSave();
    } else if (action.label == "Load") {
        OnLoad();
    } else if (action.label == "Edit") {
        OnEdit();
    }
    // The branches above change the model directly and not through the widgets, so the controls
    // have to catch up here.
    ShowModel();
}

void CInstrumentSettingsDialog::accept() {
    // Must come before Apply: accept can be called while the bank edit still has the focus, when
    // no editingFinished has passed its text on, and Apply would then work with the old bank.
    OnBankLeft();
    m_model.Apply();
    QDialog::accept();
}

bool CInstrumentSettingsDialog::DoModal() {
    // Open comes first, as both ShowModel and the port labels collected below read the model. The
    // question therefore lists the ports as they stood at opening, before the first action.
    m_model.Open();
    ShowModel();
    SUiQuestion question;
    question.caption = kCaption;
    for (const CInstrumentSettingsModel::SPortItem& item : m_model.GetPortItems())
        question.filters.push_back(item.label);
    return RunModelDialog(
        *this, question, [this](const SDialogAction& action) { Act(action); }, [this] { ShowModel(); },
        [this] { m_model.Apply(); });
}
