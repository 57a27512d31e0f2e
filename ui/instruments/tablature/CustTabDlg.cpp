/*
 * Lets the user set the number of strings and the pitch of each for a custom tablature, and load
 * or save such tunings as named templates. The model holds the working tuning; the dialog writes
 * edits into it and fills its controls from it, with m_showing silencing their signals meanwhile.
 * DoModal first calls OnInitDialog, which loads the templates, so SetTuning belongs before it. A
 * pitch change restarts a one-shot timer, and the matching template's name is looked up when that
 * runs out. Only Commit, on OK, copies the edited tuning to m_tuning; cancelling leaves that as
 * SetTuning made it.
 */
#include "ui/instruments/tablature/CustTabDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "midi/model/MidiNote.h"
#include "platform/MessageBox.h"
#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr const char* kCaption = "Custom tabulature";
constexpr const char* kCountLabel = "Number of Strings:";
// Act compares a scripted action's label with this text, which lacks the colon of the visible
// label.
constexpr const char* kCountAction = "Number of Strings";
constexpr const char* kLoadLabel = "Load template";
constexpr const char* kSaveLabel = "Save as template";
constexpr const char* kTemplateLabel = "Template:";
constexpr const char* kPitchLabel = "String tuning (string 1 is the highest):";
constexpr const char* kCountRange = "Please enter an integer between 1 and 20.";

QString Text(const char* text) {
    return QString::fromUtf8(text);
}

void ShowCountRangeMessage() {
    MessageBoxText(kCountRange, "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
}

// The label a scripted action uses for a string, counted from 1; the rows on screen show the bare
// number.
std::string StringLabel(int string) {
    return "String " + std::to_string(string);
}

} // namespace

// ---- The model

CCustTabDlgModel::CCustTabDlgModel(const tagTabTuning& tuning) {
    SetTuning(tuning);
}

void CCustTabDlgModel::SetTuning(const tagTabTuning& tuning) {
    m_tuning = tuning;
    // A tuning from a damaged staff still shows within the lists' range.
    m_tuning.count = std::clamp(m_tuning.count, 1, kMaxStrings);
    // Pitches of unused strings are limited too, because raising the count later brings them into
    // view.
    for (int32_t& pitch : m_tuning.pitches)
        pitch = std::clamp(pitch, 0, 127);
    UpdateTemplateName();
}

int CCustTabDlgModel::LineOfPitch(int32_t pitch) {
    return 127 - std::clamp(pitch, 0, 127);
}

int32_t CCustTabDlgModel::PitchOfLine(int line) {
    return 127 - std::clamp(line, 0, 127);
}

// Built once, on the first call, and then shared. The order must match LineOfPitch, so key 127
// goes in first.
const std::vector<std::string>& CCustTabDlgModel::PitchNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> lines;
        for (int key = 127; key >= 0; --key)
            lines.push_back(FormatNoteName(key));
        return lines;
    }();
    return names;
}

// A count out of range is refused and changes nothing. Pitches beyond the new count are kept, so
// going from 6 strings to 4 and back brings the old pitches of strings 5 and 6 back.
bool CCustTabDlgModel::SetCount(int32_t count) {
    if (count < 1 || count > kMaxStrings)
        return false;
    m_tuning.count = count;
    UpdateTemplateName();
    return true;
}

// The string is checked against the maximum, not the count in use. The template name is not looked
// up here; the caller has to call UpdateTemplateName, which the dialog does from its pitch timer.
bool CCustTabDlgModel::SetPitch(int string, int32_t pitch) {
    if (string < 1 || string > kMaxStrings || pitch < 0 || pitch > 127)
        return false;
    m_tuning.pitches[size_t(string - 1)] = pitch;
    return true;
}

void CCustTabDlgModel::LoadTemplates() {
    m_templates.Load();
    UpdateTemplateName();
}

// The name is a stored result, so it has to be looked up again after a change of the tuning or of
// the templates.
void CCustTabDlgModel::UpdateTemplateName() {
    m_templateName = FindTabTemplateName(m_templates, m_tuning);
}

void CCustTabDlgModel::ApplyTemplate(const CTabTemplate& tabTemplate) {
    ApplyTabTemplate(tabTemplate, m_tuning);
    // Limited again once the template is applied, since DoModal uses the count as a bound when it
    // indexes the pitches.
    m_tuning.count = std::clamp(m_tuning.count, 1, kMaxStrings);
    UpdateTemplateName();
}

bool CCustTabDlgModel::SaveTemplate(const std::string& displayName) {
    // The user's file is rewritten from a fresh read, so templates saved meanwhile by another dialog stay.
    CTabTemplateMap fresh;
    fresh.Load();
    // Save runs only if Set accepted the name and tuning, so a refused entry does not rewrite the
    // file.
    const bool saved = fresh.Set(displayName, m_tuning) && fresh.Save();
    // Read again even if saving failed, so that the model's list and template name follow what is
    // stored.
    LoadTemplates();
    return saved;
}

// ---- The dialog

CCustTabDlg::CCustTabDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Text(kCaption));
    setObjectName(QString::number(kTemplateId));
    BuildControls();
}

CCustTabDlg::~CCustTabDlg() = default;

void CCustTabDlg::SetTuning(const tagTabTuning& tuning) {
    m_model.SetTuning(tuning);
    // Taken back from the model, so that the result has the limited values even if the dialog is
    // cancelled.
    m_tuning = m_model.GetTuning();
}

void CCustTabDlg::Commit() {
    m_pitchTimer->stop();
    // From here on OnCountEdited ignores the spin box, so a late signal cannot change the model.
    m_initialised = false;
    m_tuning = m_model.GetTuning();
}

void CCustTabDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* countRow = new QHBoxLayout;
    auto* countLabel = new QLabel(Text(kCountLabel), this);
    m_count = new QSpinBox(this);
    m_count->setObjectName(QString::number(kCountSpinId));
    m_count->setRange(1, tagTabTuning::kMaxStrings);
    // The text field inside the spin box gets an object name of its own, so that it can be found
    // apart from the box.
    m_count->findChild<QLineEdit*>()->setObjectName(QString::number(kCountId));
    countLabel->setBuddy(m_count);
    countRow->addWidget(countLabel);
    countRow->addWidget(m_count);
    countRow->addStretch(1);
    layout->addLayout(countRow);

    auto* pitchLabel = new QLabel(Text(kPitchLabel), this);
    layout->addWidget(pitchLabel);
    // Two columns of ten strings keep the dialog short enough for small screens.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(DialogUnitsToPixels(*this, 6));
    QStringList names;
    for (const std::string& name : CCustTabDlgModel::PitchNames())
        names << QString::fromStdString(name);
    constexpr int kRowsPerColumn = tagTabTuning::kMaxStrings / 2;
    for (int i = 0; i < tagTabTuning::kMaxStrings; ++i) {
        auto* label = new QLabel(QString::number(i + 1), this);
        label->setObjectName(QString::number(kFirstLabelId + i));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* list = new QComboBox(this);
        list->setObjectName(QString::number(kFirstPitchListId + i));
        list->addItems(names);
        list->setMaxVisibleItems(16);
        label->setBuddy(list);
        const int row = i % kRowsPerColumn;
        // Each string takes two grid columns, one for the label and one for the list. For i = 13
        // the row is 3, the label's column 2 and the list's column 3.
        const int column = (i / kRowsPerColumn) * 2;
        grid->addWidget(label, row, column);
        grid->addWidget(list, row, column + 1);
        m_labels[size_t(i)] = label;
        m_pitchLists[size_t(i)] = list;
        // Connected only after the names are in: filling an empty combo box selects its first
        // line, and that signal would set the pitch to 127 and use m_pitchTimer before it is
        // created.
        connect(list, &QComboBox::currentIndexChanged, this, [this, i](int line) {
            if (m_showing || line < 0)
                return;
            m_model.SetPitch(i + 1, CCustTabDlgModel::PitchOfLine(line));
            // Starting a running timer restarts it, so several quick changes lead to one template
            // lookup.
            m_pitchTimer->start();
        });
    }
    // Columns 0 to 3 hold the strings; the empty fifth one takes up the spare width.
    grid->setColumnStretch(4, 1);
    layout->addLayout(grid);

    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(new QLabel(Text(kTemplateLabel), this));
    m_templateName = new QLabel(this);
    m_templateName->setObjectName(QString::number(kTemplateNameId));
    m_templateName->setMinimumWidth(DialogUnitsToPixels(*this, 100));
    templateRow->addWidget(m_templateName, 1);
    layout->addLayout(templateRow);

    auto* buttons = new QHBoxLayout;
    m_load = new QPushButton(Text(kLoadLabel), this);
    m_load->setObjectName(QString::number(kLoadTemplateId));
    m_save = new QPushButton(Text(kSaveLabel), this);
    m_save->setObjectName(QString::number(kSaveTemplateId));
    buttons->addWidget(m_load);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    buttons->addWidget(CreateOkCancelButtons(*this));
    layout->addLayout(buttons);

    m_pitchTimer = new QTimer(this);
    m_pitchTimer->setSingleShot(true);
    m_pitchTimer->setInterval(kPitchTimerMs);
    connect(m_pitchTimer, &QTimer::timeout, this, &CCustTabDlg::OnPitchTimer);
    connect(m_count, &QSpinBox::valueChanged, this, [this] { OnCountEdited(); });
    connect(m_load, &QPushButton::clicked, this, &CCustTabDlg::OnLoadTemplate);
    connect(m_save, &QPushButton::clicked, this, &CCustTabDlg::OnSaveTemplate);
}

void CCustTabDlg::OnInitDialog() {
    m_model.LoadTemplates();
    ShowStringRows();
    ShowTemplateName();
    // Set last, so that filling the controls for the first time does not count as an edit.
    m_initialised = true;
}

void CCustTabDlg::ShowStringRows() {
    // Without this flag each setCurrentIndex below would write to the model and start the pitch
    // timer as if the user had chosen the line.
    m_showing = true;
    const tagTabTuning& tuning = m_model.GetTuning();
    m_count->setValue(tuning.count);
    // Hidden rows are filled as well, so they already show the right pitch when the count grows.
    for (int i = 0; i < tagTabTuning::kMaxStrings; ++i) {
        const bool shown = m_model.IsRowShown(i + 1);
        m_pitchLists[size_t(i)]->setCurrentIndex(CCustTabDlgModel::LineOfPitch(tuning.pitches[size_t(i)]));
        m_pitchLists[size_t(i)]->setVisible(shown);
        m_labels[size_t(i)]->setVisible(shown);
    }
    m_showing = false;
}

void CCustTabDlg::ShowTemplateName() {
    m_templateName->setText(QString::fromStdString(m_model.GetTemplateName()));
}

void CCustTabDlg::OnCountEdited() {
    if (!m_initialised || m_showing)
        return;
    m_model.SetCount(m_count->value());
    ShowStringRows();
    ShowTemplateName();
}

void CCustTabDlg::OnPitchTimer() {
    // The timer has run out when it calls this itself, but OnSaveTemplate and DoModal call it
    // early, and then it must not fire a second time.
    m_pitchTimer->stop();
    m_model.UpdateTemplateName();
    ShowTemplateName();
}

void CCustTabDlg::OnSaveTemplate() {
    // A pitch change still waiting for its timer is part of the tuning saved.
    if (m_pitchTimer->isActive())
        OnPitchTimer();
    CCustTabSaveTemplateDlg chooser(this);
    // Either way the templates are read again, by SaveTemplate or directly, so the name shown
    // below follows the stored list.
    if (chooser.DoModal())
        m_model.SaveTemplate(chooser.GetName());
    else
        m_model.LoadTemplates();
    ShowTemplateName();
}

void CCustTabDlg::OnLoadTemplate() {
    CCustTabLoadTemplateDlg chooser(this);
    if (!chooser.DoModal() || chooser.GetName().empty())
        return;
    // Looked up in the chooser's own templates, the ones its list was filled from. The pointer
    // leads into the chooser and is valid only while that lives.
    const CTabTemplate* chosen = chooser.GetTemplates().Find(chooser.GetName());
    if (chosen == nullptr)
        return;
    m_model.ApplyTemplate(*chosen);
    ShowStringRows();
    ShowTemplateName();
}

void CCustTabDlg::accept() {
    // The spin box holds only counts of 1 to 20; a text it cannot take keeps the dialog open.
    if (!m_count->hasAcceptableInput()) {
        ShowCountRangeMessage();
        m_count->setFocus();
        return;
    }
    // The result must be in m_tuning before the dialog closes, since a caller may read it as soon
    // as it is accepted.
    Commit();
    QDialog::accept();
}

// No Commit here: the edits stay in the model and m_tuning keeps its value.
void CCustTabDlg::reject() {
    m_pitchTimer->stop();
    m_initialised = false;
    QDialog::reject();
}

// Carries out one scripted action through the same handlers a user's click or choice would reach.
// A label that matches nothing is ignored.
void CCustTabDlg::Act(const std::string& label, const std::string& value, bool clicked) {
    if (clicked) {
        if (label == kLoadLabel)
            OnLoadTemplate();
        else if (label == kSaveLabel)
            OnSaveTemplate();
        return;
    }
    if (label == kCountAction) {
        const std::optional<int32_t> count = ParseDialogInteger(value);
        if (!count)
            ShowEnterIntegerMessage();
        else if (!m_model.SetCount(*count))
            ShowCountRangeMessage();
        // Also done after a refused value, which puts the unchanged count back on show.
        ShowStringRows();
        ShowTemplateName();
        return;
    }
    for (int i = 0; i < tagTabTuning::kMaxStrings; ++i) {
        if (label != StringLabel(i + 1))
            continue;
        // findText looks for the whole text with matching case and gives -1 for a note name that
        // is not in the list.
        const int line = m_pitchLists[size_t(i)]->findText(QString::fromStdString(value));
        // The list is shown only for strings in use; a hidden list cannot be chosen from.
        if (line >= 0 && m_model.IsRowShown(i + 1)) {
            // m_showing is not set here, so the list's own handler stores the pitch and starts the
            // timer. Choosing the line already current sends no signal and changes nothing.
            m_pitchLists[size_t(i)]->setCurrentIndex(line);
        }
        return;
    }
}

bool CCustTabDlg::DoModal() {
    OnInitDialog();
    SUiQuestion question;
    question.caption = kCaption;
    // Read after OnInitDialog. The question lists one note name per string in use, string 1 first.
    const tagTabTuning& tuning = m_model.GetTuning();
    for (int i = 0; i < tuning.count; ++i)
        question.filters.push_back(FormatNoteName(tuning.pitches[size_t(i)]));
    const bool ok = RunModelDialog(
        *this, question,
        [this](const SDialogAction& action) { Act(action.label, action.value, action.clicked); },
        [this] {
            // The scripted user waits for the pitch timer before answering.
            if (m_pitchTimer->isActive())
                OnPitchTimer();
        },
        [this] { Commit(); });
    // Repeated here for every way out of the dialog, so the timer cannot fire after DoModal has
    // returned.
    m_pitchTimer->stop();
    m_initialised = false;
    return ok;
}

// ---- The template name dialogs

CCustTabLoadTemplateDlg::CCustTabLoadTemplateDlg(QWidget* parent) : CLoadTemplateDlg(parent) {}

// The templates stay in a member because OnLoadTemplate looks up the chosen name in them after the
// dialog has closed.
void CCustTabLoadTemplateDlg::OnInitDialog() {
    m_templates.Load();
    GetList()->clear();
    for (const auto& [display, entry] : m_templates.GetTemplates())
        GetList()->addItem(QString::fromStdString(display));
    // The first template is preselected, so OK works without a click; an empty list has no line to
    // select.
    if (GetList()->count() > 0)
        GetList()->setCurrentIndex(0);
}

CCustTabSaveTemplateDlg::CCustTabSaveTemplateDlg(QWidget* parent) : CSaveTemplateDlg(parent) {}

// Only the existing names are offered here, so a local map is enough; SaveTemplate reads the file
// afresh before it writes.
void CCustTabSaveTemplateDlg::OnInitDialog() {
    CTabTemplateMap templates;
    templates.Load();
    GetCombo()->clear();
    for (const auto& [display, entry] : templates.GetTemplates())
        GetCombo()->addItem(QString::fromStdString(display));
}
