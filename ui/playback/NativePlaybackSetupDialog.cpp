/*
 * Edits an ordered chain of plug-in paths and passes it on to the settings and the open player.
 * The constructor fills the list from the stored chain; after that the list widget holds the
 * working state, and the editing buttons change it and mark it modified. Apply collects the list,
 * stores it and restarts the player, and accept does so when changes are pending. RefreshButtons
 * derives the button states from the selection, the modified flag and the player, and has to run
 * after a change to one of them. Plug-in windows are addressed by line position.
 */
#include "ui/playback/NativePlaybackSetupDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "platform/qt/QtUiRequests.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/midi/MidiDialogRun.h"

namespace {

// The texts of the two toggle buttons.
constexpr uint32_t kShowEditorText = 50043;
constexpr uint32_t kHideEditorText = 50044;
constexpr uint32_t kShowParametersText = 50045;
constexpr uint32_t kHideParametersText = 50046;

// The filters of the file chooser: plug-in libraries, then every file.
constexpr const char* kPluginFilter = "VST plugins (*.so)";
constexpr const char* kAllFilesFilter = "All Files (*)";

QPushButton* MakeButton(QWidget* parent, const QString& text, int id) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of these in place of the dialog's default button.
    button->setAutoDefault(false);
    return button;
}

} // namespace

SSetupButtons SetupButtonRules(int selection, int count, bool modified, bool player) {
    SSetupButtons buttons;
    buttons.change = selection != -1;
    buttons.remove = selection >= 0;
    // Applying needs no selected line, only a pending change and an open player. Without a player,
    // changes are stored by accept.
    buttons.apply = modified && player;
    // The player finds a plug-in by its position in the chain. Once the list has been edited, a
    // line's position may belong to another plug-in in the player, so the windows stay out of
    // reach until Apply.
    buttons.showEditor = player && !modified && selection != -1;
    buttons.showParameters = buttons.showEditor;
    buttons.moveUp = selection >= 2;
    buttons.moveDown = selection >= 1 && selection + 1 < count;
    return buttons;
}

// "a\nb\nc" gives a and b. Two line feeds in a row give an empty path, and an empty text gives no
// paths.
std::vector<std::string> SplitPluginChain(const std::string& text) {
    std::vector<std::string> paths;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        paths.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

CNativePlaybackSetupDialog::CNativePlaybackSetupDialog(IPropertiesOwner& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle("VST Playback Setup");
    BuildControls();
    m_paths = SplitPluginChain(m_settings.GetSettingString(kSettingPlugins));
    m_modified = false;
    FillList();
    RefreshButtons();
    // Registered last, because from here on RefreshButtons can be called from outside and needs
    // the finished controls.
    SetActiveVstSetupDialog(this);
}

CNativePlaybackSetupDialog::~CNativePlaybackSetupDialog() {
    // The check keeps this dialog from clearing the registration of another one that has taken its
    // place.
    if (GetActiveVstSetupDialog() == this)
        SetActiveVstSetupDialog(nullptr);
}

void CNativePlaybackSetupDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName("2101");
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setMinimumWidth(DialogUnitsToPixels(*this, 200));
    body->addWidget(m_list, 1);

    auto* column = new QVBoxLayout;
    m_add = MakeButton(this, "&Add...", 2012);
    m_change = MakeButton(this, "&Change...", 2016);
    m_moveUp = MakeButton(this, "Move &Up", 2017);
    m_moveDown = MakeButton(this, "Move &Down", 2018);
    m_remove = MakeButton(this, "&Remove", 3);
    m_apply = MakeButton(this, "A&pply", 20900);
    m_editor = MakeButton(this, QString::fromStdString(LoadString(kShowEditorText)), 2019);
    m_parameters = MakeButton(this, QString::fromStdString(LoadString(kShowParametersText)), 2024);
    m_defaults = MakeButton(this, "De&fault Plugins", 2182);
    for (QPushButton* button : {m_add, m_change, m_moveUp, m_moveDown, m_remove})
        column->addWidget(button);
    column->addSpacing(DialogUnitsToPixels(*this, 6));
    for (QPushButton* button : {m_apply, m_editor, m_parameters})
        column->addWidget(button);
    column->addStretch();
    column->addWidget(m_defaults);
    body->addLayout(column);
    layout->addLayout(body, 1);

    m_modWheel = MakeMidiDialogBox(this, "Use &Mod Wheel Controller for Velocity", 2124);
    layout->addWidget(m_modWheel);
    layout->addWidget(CreateOkCancelButtons(*this));

    // The connections follow the creation of all controls, as RefreshButtons touches most of the
    // buttons.
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CNativePlaybackSetupDialog::RefreshButtons);
    connect(m_add, &QPushButton::clicked, this, &CNativePlaybackSetupDialog::OnAdd);
    connect(m_change, &QPushButton::clicked, this, &CNativePlaybackSetupDialog::OnChange);
    connect(m_moveUp, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(m_moveDown, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(m_remove, &QPushButton::clicked, this, &CNativePlaybackSetupDialog::OnRemove);
    connect(m_apply, &QPushButton::clicked, this, &CNativePlaybackSetupDialog::Apply);
    connect(m_editor, &QPushButton::clicked, this, &CNativePlaybackSetupDialog::OnToggleEditor);
    connect(m_parameters, &QPushButton::clicked, this, &CNativePlaybackSetupDialog::OnToggleParameters);
    connect(m_defaults, &QPushButton::clicked, this, &CNativePlaybackSetupDialog::OnDefaultPlugins);
}

void CNativePlaybackSetupDialog::FillList() {
    // Clearing the list drops the selection too, so both callers refresh the buttons afterwards.
    m_list->clear();
    for (const std::string& path : m_paths)
        m_list->addItem(QString::fromStdString(path));
}

int CNativePlaybackSetupDialog::Selection() const {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // The −1 for no selection is the value that SetupButtonRules expects.
    return selected.isEmpty() ? -1 : m_list->row(selected.front());
}

void CNativePlaybackSetupDialog::SetModified() {
    m_modified = true;
    RefreshButtons();
}

// The check box stands apart from the chain: toggling it does not mark the dialog modified, and
// Apply does not store it. Its state passes through this method and GetModWheel.
void CNativePlaybackSetupDialog::SetModWheel(bool on) {
    m_modWheel->setChecked(on);
}

bool CNativePlaybackSetupDialog::GetModWheel() const {
    return m_modWheel->isChecked();
}

bool CNativePlaybackSetupDialog::DoModal() {
    // The dialog holds back only the main window: the plug-in editor and the parameter window it opens are
    // windows of their own, and stay usable while it runs.
    setWindowModality(Qt::WindowModal);
    return RunMidiDialog(*this);
}

void CNativePlaybackSetupDialog::RefreshButtons() {
    const int selection = Selection();
    CNativeSoundsPlayer* player = GetNativeSoundsPlayer();
    const SSetupButtons rules = SetupButtonRules(selection, m_list->count(), m_modified, player != nullptr);
    m_change->setEnabled(rules.change);
    m_remove->setEnabled(rules.remove);
    m_apply->setEnabled(rules.apply);
    m_editor->setEnabled(rules.showEditor);
    m_parameters->setEnabled(rules.showParameters);
    m_moveUp->setEnabled(rules.moveUp);
    m_moveDown->setEnabled(rules.moveDown);

    const auto position = static_cast<size_t>(std::max(selection, 0));
    const bool editorShown = player && selection >= 0 && player->IsEditorVisible(position);
    const bool parametersShown = player && selection >= 0 && player->AreParametersVisible(position);
    // The captions follow the state the player reports, so a plug-in window closed by other means
    // is reflected at the next refresh.
    m_editor->setText(QString::fromStdString(LoadString(editorShown ? kHideEditorText : kShowEditorText)));
    m_parameters->setText(
        QString::fromStdString(LoadString(parametersShown ? kHideParametersText : kShowParametersText)));
}

std::string CNativePlaybackSetupDialog::AskPluginPath() {
    return AskOpenFilePath(this, std::string(), {kPluginFilter, kAllFilesFilter});
}

void CNativePlaybackSetupDialog::OnAdd() {
    const std::string path = AskPluginPath();
    if (path.empty())
        return;
    // A new path goes to the end of the chain; in an empty list it becomes the first line and so
    // the instrument. The selection is left as it is.
    m_list->addItem(QString::fromStdString(path));
    SetModified();
}

void CNativePlaybackSetupDialog::OnChange() {
    const int selection = Selection();
    if (selection < 0)
        return;
    const std::string path = AskPluginPath();
    if (path.empty())
        return;
    // Replaces the text in place, so the line keeps its position in the chain. Choosing the same
    // path again still counts as a modification.
    m_list->item(selection)->setText(QString::fromStdString(path));
    m_list->setCurrentRow(selection);
    SetModified();
}

void CNativePlaybackSetupDialog::OnMove(int direction) {
    const int selection = Selection();
    const int target = selection + direction;
    // Guards the ends of the list only. That the first line stays in place is ensured by the
    // enabled states of the two buttons.
    if (selection < 0 || target < 0 || target >= m_list->count())
        return;
    QListWidgetItem* item = m_list->takeItem(selection);
    // The target fits the list after the removal: moving B down in A, B, C takes it out, leaving
    // A, C, and inserting at 2 gives A, C, B.
    m_list->insertItem(target, item);
    // Keeps the moved line selected, so repeated clicks carry it further.
    m_list->setCurrentRow(target);
    SetModified();
}

void CNativePlaybackSetupDialog::OnRemove() {
    const int selection = Selection();
    if (selection < 0)
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_list->takeItem(selection);
    SetModified();
}

void CNativePlaybackSetupDialog::OnToggleEditor() {
    const int selection = Selection();
    if (CNativeSoundsPlayer* player = GetNativeSoundsPlayer(); player && selection >= 0) {
        const auto position = static_cast<size_t>(selection);
        if (player->IsEditorVisible(position))
            player->HideEditor(position);
        else
            player->ShowEditor(position);
    }
    // Runs even if nothing was toggled, which brings the caption and enabled states in line with
    // the player.
    RefreshButtons();
}

// Works like OnToggleEditor, for the plug-in's parameter window.
void CNativePlaybackSetupDialog::OnToggleParameters() {
    const int selection = Selection();
    if (CNativeSoundsPlayer* player = GetNativeSoundsPlayer(); player && selection >= 0) {
        const auto position = static_cast<size_t>(selection);
        if (player->AreParametersVisible(position))
            player->HideParameters(position);
        else
            player->ShowParameters(position);
    }
    RefreshButtons();
}

void CNativePlaybackSetupDialog::Apply() {
    m_paths.clear();
    std::string chain;
    for (int row = 0; row < m_list->count(); ++row) {
        const std::string path = m_list->item(row)->text().toStdString();
        if (path.empty())
            continue;
        m_paths.push_back(path);
        // Every path ends with a line feed, the last included, because SplitPluginChain drops text
        // without one. Two lines "/a.so" and "/b.so" are stored as "/a.so\n/b.so\n"; an empty list
        // stores an empty text.
        chain += path + '\n';
    }
    // Stored before the player restarts, so the new chain is in the settings by then.
    m_settings.SetSettingString(kSettingPlugins, chain);
    // The open player loads the new chain in place.
    if (CNativeSoundsPlayer* player = GetNativeSoundsPlayer()) {
        // The engine timer is off from before Stop until after Start, so the restart lies wholly
        // between the two timer calls.
        player->StopEngineTimer();
        player->Stop();
        player->Start();
        player->StartEngineTimer();
    }
    // Cleared before the refresh, which then disables Apply and lets the plug-in windows be opened
    // again if a line is selected and a player is open.
    m_modified = false;
    RefreshButtons();
}

void CNativePlaybackSetupDialog::OnDefaultPlugins() {
    std::string found = FindDefaultPlugins();
    // Without a closing line feed the last path found would be lost in the split. When nothing is
    // found, the text becomes a single line feed and the list shows one blank line, which Apply
    // skips.
    if (found.empty() || found.back() != '\n')
        found += '\n';
    m_paths = SplitPluginChain(found);
    FillList();
    // The found plug-ins replace the whole list but are not stored until Apply or OK.
    SetModified();
}

void CNativePlaybackSetupDialog::accept() {
    // An unchanged list is not stored again, so OK then leaves the player running undisturbed.
    // Cancel does not take back what Apply has already stored.
    if (m_modified)
        Apply();
    QDialog::accept();
}
