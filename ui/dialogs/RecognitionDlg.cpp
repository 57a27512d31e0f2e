/*
 * Builds the batch of page images for a recognition run, together with a small dialog that asks
 * for a part's name. m_entries holds the batch and Refill rebuilds the list widget from it, so a
 * list row is also an index into m_entries. Removing, moving and grouping read the selected rows,
 * change m_entries, then call Refill, which also brings the preview and the buttons up to date.
 * Options are read from the settings at opening and written back by accept and by reject. accept
 * moves the items into the caller's list, if there is one, and leaves the batch empty.
 */
#include "ui/dialogs/RecognitionDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "image/ImageFiles.h"
#include "image/ImageSlot.h"
#include "image/PageImage.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "recognition/engine/RecogList.h"
#include "recognition/engine/RecognitionRun.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/CheckedMessageBox.h"
#include "ui/image/PdfToTiffDlg.h"
#include "ui/image/PreviewWnd.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTextPart = 24620;           // "PART: "
constexpr uint32_t kTabPreview = 63030;         // "Preview"
constexpr uint32_t kTabOptions = 63031;         // "Options"
constexpr uint32_t kTextUnsupported = 63041;    // unsupported image format
constexpr uint32_t kTextCompressedBmp = 63057;  // compressed bitmap
constexpr uint32_t kTextOpenConverted = 63069;  // open converted pages in the image editor?
constexpr uint32_t kCheckDoNotShow = 63070;     // "Do not show this option anymore"
constexpr uint32_t kCaptionImageEditor = 63071; // "Open in Image Editor"
constexpr uint32_t kTextReminder = 63072;       // reminder of FILE > OPEN
// The status of GetFilePageCount for which AddFile shows a message of its own; other failures
// share the unsupported-format text.
constexpr int kCompressedBmp = -2040;
constexpr int kPartNameLength = 64;

// Settings the options tab edits.
constexpr int kFretboardStrings = 513, kTuplets = 517, kHymnalFonts = 520, kPedals = 522, kBowings = 523,
              kPartLinking = 524, kJoinVoices = 525, kOssias = 529, kTriplets = 533, kOpenConverted = 544,
              kAskConverted = 545, kPercussion = 547;

// One path for the whole program, created on first use. The dialog's constructor adds the file but
// leaves the path in place; an empty path means there is nothing to preload.
std::string& PreloadedPath() {
    static std::string path;
    return path;
}

// Lets AddFile recognise a PDF whatever the case of its name: "Scan.PDF" gives ".pdf", and a name
// without an extension gives an empty string. The lambda takes unsigned char because tolower is
// undefined for negative char values.
std::string LowerExtension(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// The text before the last '.', the whole text without one.
std::string BeforeLastDot(const std::string& text) {
    // Searching from the end keeps earlier dots: "a.b.tif" gives "a.b".
    const size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(0, dot);
}

} // namespace

// ---- CPartNameDlg
// --------------------------------------------------------------------------------------------

CPartNameDlg::CPartNameDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Part Name");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Part &Name", this));
    m_edit = new QLineEdit(this);
    // The limit also applies to text set from code, so a longer name proposed through SetName is
    // cut to 64 characters.
    m_edit->setMaxLength(kPartNameLength);
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CPartNameDlg::SetName(const std::string& name) {
    m_edit->setText(QString::fromStdString(name));
}

std::string CPartNameDlg::GetName() const {
    return m_edit->text().toStdString();
}

// ---- CRecognitionDlg
// -----------------------------------------------------------------------------------------

void CRecognitionDlg::SetPreloadedImagePath(const std::string& path) {
    PreloadedPath() = path;
}

const std::string& CRecognitionDlg::GetPreloadedImagePath() {
    return PreloadedPath();
}

CRecognitionDlg::CRecognitionDlg(QWidget* parent, CRecogList* output, IPropertiesOwner* settings)
    : QDialog(parent), m_output(output), m_settings(settings) {
    setWindowTitle("Begin Recognition");
    // Build must come first, as the next two calls use its widgets. Setting the tuplets box in
    // LoadOptions can already run UpdateEnabling through the toggled signal, so the buttons have
    // to exist by then.
    Build();
    LoadOptions();
    UpdateEnabling();
    if (!PreloadedPath().empty())
        AddFile(PreloadedPath());
    UpdateEnabling();
}

// Defined here and not in the header, where CRecogItem is only declared: destroying the unique_ptr
// in each entry needs the complete type.
CRecognitionDlg::~CRecognitionDlg() = default;

void CRecognitionDlg::Build() {
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setMinimumWidth(260);
    left->addWidget(m_list);
    auto* row = new QGridLayout;
    auto* add = new QPushButton("&Add Files...", this);
    m_remove = new QPushButton("&Remove", this);
    m_up = new QPushButton("Move &Up", this);
    m_down = new QPushButton("Move &Down", this);
    m_saveAs = new QPushButton("&Save As...", this);
    m_group = new QPushButton("&Group to Score-Part...", this);
    row->addWidget(add, 0, 0);
    row->addWidget(m_remove, 0, 1);
    row->addWidget(m_up, 1, 0);
    row->addWidget(m_down, 1, 1);
    row->addWidget(m_saveAs, 2, 0);
    row->addWidget(m_group, 2, 1);
    left->addLayout(row);
    layout->addLayout(left);

    auto* right = new QVBoxLayout;
    m_tabs = new QTabWidget(this);
    m_preview = new CPreviewWnd(this);
    m_preview->setMinimumSize(240, 300);
    m_tabs->addTab(m_preview, QString::fromStdString(LoadString(kTabPreview)));
    m_options = new QWidget(this);
    auto* grid = new QGridLayout(m_options);
    // Each pair ties a setting to its check box. Boxes entered in m_checks are loaded and stored
    // by the loops in LoadOptions and StoreOptions, so a new one needs no further code there.
    const std::pair<int, const char*> checks[] = {
        {kTuplets, "Tu&plets"}, {kTriplets, "Limit to Triplets"}, {kPedals, "&Pedals"},
        {kBowings, "&Bowings"}, {kHymnalFonts, "&Hymnal Fonts"},  {kOssias, "Ossias"}};
    // The next free grid row. It advances with the last widget of a row, so a label placed at line
    // shares its row with the combo box placed at line++.
    int line = 0;
    for (const auto& [setting, text] : checks) {
        auto* box = new QCheckBox(text, m_options);
        grid->addWidget(box, line++, 0, 1, 2);
        m_checks.emplace_back(setting, box);
    }
    m_tablature = new QCheckBox("Recognize tablature, percussion and/or split systems", m_options);
    m_tablature->setEnabled(false);
    grid->addWidget(m_tablature, line++, 0, 1, 2);
    auto* percussion = new QCheckBox("Convert 4-line staff to percussion", m_options);
    grid->addWidget(percussion, line++, 0, 1, 2);
    m_checks.emplace_back(kPercussion, percussion);
    auto* text = new QCheckBox("&Text", m_options);
    text->setEnabled(false);
    grid->addWidget(text, line++, 0, 1, 2);
    grid->addWidget(new QLabel("Join Offset Voices", m_options), line, 0);
    m_joinVoices = new QComboBox(m_options);
    // The item's index is the value stored in the settings, so reordering or inserting items would
    // change the meaning of saved values. The clamp in LoadOptions must follow the number of
    // items.
    m_joinVoices->addItems({"Exactly aligned", "Within 1/8 of a notehead", "Within 1/4 of a notehead",
                            "Within 1/2 of a notehead", "Within 3/4 of a notehead"});
    grid->addWidget(m_joinVoices, line++, 1);
    grid->addWidget(new QLabel("Part Linking", m_options), line, 0);
    m_partLinking = new QComboBox(m_options);
    m_partLinking->addItems({"Add new parts to top", "Add new parts to bottom"});
    grid->addWidget(m_partLinking, line++, 1);
    m_fretboardLabel = new QLabel("Fretboard Strings", m_options);
    grid->addWidget(m_fretboardLabel, line, 0);
    m_fretboard = new QComboBox(m_options);
    // Unlike the other two combo boxes, this one is loaded and stored by the number in its text,
    // so the order of its items is free.
    m_fretboard->addItems({"10 ", "8", "6", "5", "4"});
    grid->addWidget(m_fretboard, line++, 1);
    // line now names the empty row below the last control; giving it the stretch keeps the
    // controls together at the top.
    grid->setRowStretch(line, 1);
    m_tabs->addTab(m_options, QString::fromStdString(LoadString(kTabOptions)));
    // The dialog opens on the options tab. Selecting an entry loads no preview until the user
    // turns to tab 0, as OnSelectionChanged tests for that index.
    m_tabs->setCurrentIndex(1);
    right->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(this);
    m_begin = buttons->addButton("&Begin Recognition", QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRecognitionDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRecognitionDlg::reject);
    right->addWidget(buttons);
    layout->addLayout(right);

    connect(add, &QPushButton::clicked, this, &CRecognitionDlg::OnAddFiles);
    connect(m_remove, &QPushButton::clicked, this, &CRecognitionDlg::RemoveSelected);
    connect(m_up, &QPushButton::clicked, this, &CRecognitionDlg::MoveSelectedUp);
    connect(m_down, &QPushButton::clicked, this, &CRecognitionDlg::MoveSelectedDown);
    connect(m_saveAs, &QPushButton::clicked, this, &CRecognitionDlg::OnSaveAs);
    connect(m_group, &QPushButton::clicked, this, &CRecognitionDlg::OnGroup);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CRecognitionDlg::OnSelectionChanged);
    // A double click previews the entry whichever tab shows.
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { PreviewEntry(m_list->row(item)); });
    // Turning to the preview tab shows the selected page, and leaving it clears the preview.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int) { OnSelectionChanged(); });
    // The triplets box is only enabled while tuplets are on, so each toggle has to recompute the
    // enabling.
    if (QCheckBox* tuplets = GetCheck(kTuplets))
        connect(tuplets, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
}

// Returns null for a setting that has no check box, such as kJoinVoices, whose control is a combo
// box.
QCheckBox* CRecognitionDlg::GetCheck(int setting) const {
    for (const auto& [id, box] : m_checks)
        if (id == setting)
            return box;
    return nullptr;
}

void CRecognitionDlg::LoadOptions() {
    if (!m_settings)
        return;
    // The clamp keeps a stored value within the items: 7 becomes 4, -1 becomes 0. Without it an
    // index out of range would leave the combo box with no current item, and StoreOptions would
    // then write -1.
    m_joinVoices->setCurrentIndex(std::clamp(m_settings->GetSettingInt(kJoinVoices), 0, 4));
    m_partLinking->setCurrentIndex(std::clamp(m_settings->GetSettingInt(kPartLinking), 0, 1));
    for (const auto& [setting, box] : m_checks)
        box->setChecked(m_settings->GetSettingBool(setting));
    const int strings = m_settings->GetSettingInt(kFretboardStrings);
    // A value below 1 means there is no string count to choose, so the control is disabled.
    // StoreOptions makes the same test and then leaves the setting alone.
    if (strings < 1) {
        m_fretboardLabel->setEnabled(false);
        m_fretboard->setEnabled(false);
    } else {
        for (int i = 0; i < m_fretboard->count(); ++i)
            if (m_fretboard->itemText(i).trimmed().toInt() == strings)
                m_fretboard->setCurrentIndex(i);
    }
}

// Writes the check boxes whether they are enabled or not. A disabled box keeps its tick, so
// turning tuplets off does not lose the triplets choice. Does nothing without settings.
void CRecognitionDlg::StoreOptions() {
    if (!m_settings)
        return;
    m_settings->SetSettingInt(kJoinVoices, m_joinVoices->currentIndex());
    m_settings->SetSettingInt(kPartLinking, m_partLinking->currentIndex());
    for (const auto& [setting, box] : m_checks)
        m_settings->SetSettingBool(setting, box->isChecked());
    if (m_settings->GetSettingInt(kFretboardStrings) >= 1)
        m_settings->SetSettingInt(kFretboardStrings, m_fretboard->currentText().trimmed().toInt());
}

std::string CRecognitionDlg::GetEntryText(int i) const {
    return i >= 0 && i < GetEntryCount() ? m_entries[size_t(i)].text : std::string();
}

bool CRecognitionDlg::IsGroupEntry(int i) const {
    return i >= 0 && i < GetEntryCount() && m_entries[size_t(i)].item->IsGroup();
}

// Rebuilds the list widget from m_entries and selects the given rows; rows that do not exist are
// passed over. Call it after each change to m_entries, since the other methods use list rows as
// indices into that vector.
void CRecognitionDlg::Refill(const std::vector<int>& selection) {
    // Clearing the list and selecting items emit selection signals while the list is only partly
    // built. The flag makes OnSelectionChanged ignore them, and the single call at the end
    // replaces them.
    m_filling = true;
    m_list->clear();
    for (const SEntry& entry : m_entries)
        m_list->addItem(QString::fromStdString(entry.text));
    for (int row : selection)
        if (QListWidgetItem* item = m_list->item(row))
            item->setSelected(true);
    // NoUpdate moves the keyboard position without touching the selection; the default would
    // reduce a selection of several rows to this one.
    if (!selection.empty())
        m_list->setCurrentRow(selection.front(), QItemSelectionModel::NoUpdate);
    m_filling = false;
    // The preview follows the new selection, as after a click.
    OnSelectionChanged();
}

// Places the entry after those with an equal text, so entries with the same text keep the order in
// which they were added.
void CRecognitionDlg::InsertSorted(SEntry entry) {
    const auto place =
        std::upper_bound(m_entries.begin(), m_entries.end(), entry.text,
                         [](const std::string& text, const SEntry& e) { return text < e.text; });
    m_entries.insert(place, std::move(entry));
}

void CRecognitionDlg::SelectEntries(const std::vector<int>& rows) {
    Refill(rows);
}

// The rows come in ascending order, however the user clicked them. Callers depend on this: front()
// is the topmost row, back() the lowest, and walking backwards allows erasing by index.
std::vector<int> CRecognitionDlg::GetSelectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

// Decides whether a converted PDF goes to the image editor. A stored yes answers at once;
// otherwise the question appears only while kAskConverted is set, and without settings the answer
// is no.
bool CRecognitionDlg::AskAboutConvertedPdf() {
    if (m_settings && m_settings->GetSettingBool(kOpenConverted))
        return true;
    if (!m_settings || !m_settings->GetSettingBool(kAskConverted))
        return false;
    CCheckedMessageBox box(this);
    const int answer = box.ShowIds(kCaptionImageEditor, kTextOpenConverted, kCheckDoNotShow,
                                   MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion, 0);
    const bool yes = answer == MessageBoxResult::Yes;
    // Ticking the box makes the answer permanent: it is stored and the question turned off. After
    // a ticked No, both settings are false and later calls return false without a message.
    if (box.GetCheckState() != 0) {
        m_settings->SetSettingBool(kOpenConverted, yes);
        m_settings->SetSettingBool(kAskConverted, false);
        if (!yes)
            MessageBoxId(kTextReminder, kCaptionImageEditor,
                         MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk);
    }
    return yes;
}

// Leaves the batch untouched on each path that returns 0. Such a result can also mean that the
// user chose the image editor, in which case the dialog has been rejected.
int CRecognitionDlg::AddFile(const std::string& given) {
    std::string path = given;
    if (LowerExtension(path) == ".pdf") {
        const fs::path tiff = fs::path(path).replace_extension("tif");
        if (!ConvertPdfToTiff(path, tiff))
            return 0;
        // From here on the TIFF stands for the PDF: pages are counted in it and the entries refer
        // to it.
        path = tiff.string();
        // Opening the pages in the image editor ends the dialog; the editor is the image document's.
        if (AskAboutConvertedPdf()) {
            reject();
            return 0;
        }
    }
    int32_t count = 0;
    const int status = GetFilePageCount(path, &count);
    if (status != 0 || count < 1) {
        MessageBoxId(status == kCompressedBmp ? kTextCompressedBmp : kTextUnsupported, 0,
                     MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return 0;
    }
    // Pages count from 1. Page 0 is used for the part headers made in GroupSelected and accept.
    for (int page = 1; page <= count; ++page) {
        SEntry entry;
        entry.text = GetRecognitionEntryText(path, page, count);
        entry.item = std::make_unique<CRecogItem>(path, page, nullptr);
        InsertSorted(std::move(entry));
    }
    Refill(GetSelectedRows());
    return count;
}

void CRecognitionDlg::RemoveSelected() {
    const std::vector<int> rows = GetSelectedRows();
    if (rows.empty())
        return;
    // Erasing from the bottom up keeps the remaining indices valid. With rows 1 and 3, erasing 1
    // first would shift the entry at 3 to 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_entries.erase(m_entries.begin() + *it);
    if (m_entries.empty()) {
        Refill({});
        return;
    }
    // Selects the entry that moved into the first gap, or the last entry when the gap was at the
    // end: removing rows 3 and 4 of five leaves three entries and selects min(3, 2) = 2.
    Refill({std::min(rows.front(), GetEntryCount() - 1)});
}

// Works from the top so that a selected block moves as a whole: rows 2 and 3 swap with 1 and then
// 2, and end as 1 and 2.
void CRecognitionDlg::MoveSelectedUp() {
    std::vector<int> rows = GetSelectedRows();
    std::vector<int> selection;
    for (int a : rows) {
        // Rows ascend, so row 0 can only be the first one met. Nothing has moved by then, and the
        // old selection is kept.
        if (a == 0)
            break;
        std::swap(m_entries[size_t(a - 1)], m_entries[size_t(a)]);
        selection.push_back(a - 1);
    }
    Refill(selection.empty() ? rows : selection);
}

// Mirrors MoveSelectedUp from the bottom: with rows 1 and 2, row 2 moves to 3 first, making room
// for row 1. If the last entry is selected, nothing moves.
void CRecognitionDlg::MoveSelectedDown() {
    std::vector<int> rows = GetSelectedRows();
    std::vector<int> selection;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int a = *it;
        if (a + 1 >= GetEntryCount())
            break;
        std::swap(m_entries[size_t(a)], m_entries[size_t(a + 1)]);
        selection.insert(selection.begin(), a + 1);
    }
    Refill(selection.empty() ? rows : selection);
}

bool CRecognitionDlg::GroupSelected(const std::string& name) {
    const std::vector<int> rows = GetSelectedRows();
    // Refusing group entries keeps groups one level deep, which SaveBatchAs and accept count on
    // when they expand them.
    if (rows.empty() || std::any_of(rows.begin(), rows.end(), [this](int r) { return IsGroupEntry(r); }))
        return false;
    auto group = std::make_unique<CRecogList>();
    // The items are moved out in list order, leaving entries with a null item. These must be
    // erased before Refill, whose selection update calls IsGroupEntry and would use the null
    // pointer.
    for (int r : rows)
        group->AddItem(std::move(m_entries[size_t(r)].item));
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_entries.erase(m_entries.begin() + *it);
    SEntry header;
    header.text = LoadString(kTextPart) + name;
    header.item = std::make_unique<CRecogItem>(name, 0, std::move(group));
    // front() is the smallest erased row, so nothing above it has shifted and it is still the
    // right place. Grouping rows 1 and 3 of five leaves four entries with the header at 1.
    m_entries.insert(m_entries.begin() + rows.front(), std::move(header));
    Refill({rows.front()});
    return true;
}

void CRecognitionDlg::OnGroup() {
    const std::vector<int> rows = GetSelectedRows();
    if (rows.empty())
        return;
    CPartNameDlg dialog(this);
    // Proposes the first selected entry's text up to its last dot; the user can change it before
    // the group is made.
    dialog.SetName(BeforeLastDot(GetEntryText(rows.front())));
    if (dialog.exec() == QDialog::Accepted)
        GroupSelected(dialog.GetName());
}

bool CRecognitionDlg::SaveBatchAs(const std::string& chosen, int saveCode) {
    const std::string target = BeforeLastDot(chosen) + ".TIF";
    // Every page that loads, in list order, groups expanded.
    std::vector<CRecogItem*> items;
    for (const SEntry& entry : m_entries) {
        if (!entry.item->IsGroup()) {
            items.push_back(entry.item.get());
            continue;
        }
        const CRecogList* group = entry.item->GetGroupList();
        for (int i = 0; i < group->GetCount(); ++i)
            items.push_back(group->GetItem(i));
    }
    std::vector<const PageImage*> pages;
    // pages borrows images from the items, and the items belong to m_entries, so the batch must
    // not be cleared until the file has been written.
    for (CRecogItem* item : items)
        if (item->LoadPageImage(false))
            pages.push_back(item->GetSourceImage());
    if (pages.empty())
        return false;
    // The image library writes the whole file to a temporary name beside the target and replaces the
    // target only once the write is complete, so a failed write leaves the old file as it was.
    if (SaveImageArray(target, pages.data(), int32_t(pages.size()), saveCode) != 0)
        return false;
    m_entries.clear();
    // Empties the list widget as well, as AddFile reads the selection from it and would otherwise
    // carry over rows of the old batch.
    Refill({});
    AddFile(target);
    return true;
}

void CRecognitionDlg::OnSaveAs() {
    QString filter;
    const QString chosen = QFileDialog::getSaveFileName(
        this, "Save As", QString(), "Tiff Uncompressed (*.tif);;Tiff CCITT G4 (*.tif)", &filter);
    if (chosen.isEmpty())
        return;
    SaveBatchAs(chosen.toStdString(),
                filter.startsWith("Tiff Uncompressed") ? kSaveTiffNoneAlt : kSaveTiffGroup4Alt);
}

void CRecognitionDlg::OnAddFiles() {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, "Add Files",
        QString::fromStdString(m_settings ? m_settings->GetSettingString(269) : std::string()),
        "Image Files (*.tif *.tiff *.pdf *.bmp);;All files (*)");
    for (const QString& file : files)
        AddFile(file.toStdString());
    // The folder of the first chosen file is kept, and the next file dialog starts there.
    if (!files.isEmpty() && m_settings)
        m_settings->SetSettingString(269, fs::path(files.front().toStdString()).parent_path().string());
    UpdateEnabling();
}

void CRecognitionDlg::OnSelectionChanged() {
    if (m_filling)
        return;
    const std::vector<int> rows = GetSelectedRows();
    // Previews only a single selection on the preview tab; anything else passes -1, which clears
    // the view.
    PreviewEntry(m_tabs->currentIndex() == 0 && rows.size() == 1 ? rows.front() : -1);
    UpdateEnabling();
}

void CRecognitionDlg::PreviewEntry(int row) {
    const CRecogItem* item =
        row >= 0 && row < GetEntryCount() && !IsGroupEntry(row) ? m_entries[size_t(row)].item.get() : nullptr;
    if (item)
        m_preview->ShowFilePage(fs::path(item->GetPath()), item->GetPage());
    else
        m_preview->ShowFilePage(fs::path(), 0);
}

// Derives every state afresh from the entries, the selection and the boxes, so it can be called at
// any time after Build.
void CRecognitionDlg::UpdateEnabling() {
    const std::vector<int> rows = GetSelectedRows();
    const bool any = !rows.empty();
    m_remove->setEnabled(any);
    m_up->setEnabled(any && rows.front() > 0);
    m_down->setEnabled(any && rows.back() < GetEntryCount() - 1);
    m_saveAs->setEnabled(!m_entries.empty());
    m_group->setEnabled(any &&
                        std::none_of(rows.begin(), rows.end(), [this](int r) { return IsGroupEntry(r); }));
    int groups = 0;
    for (int i = 0; i < GetEntryCount(); ++i)
        groups += IsGroupEntry(i) ? 1 : 0;
    // A batch is either all loose pages or all groups. Mixed, a loose page would belong to no
    // part, so recognition cannot begin.
    m_begin->setEnabled(!m_entries.empty() && (groups == 0 || groups == GetEntryCount()));
    if (QCheckBox* triplets = GetCheck(kTriplets))
        triplets->setEnabled(GetCheck(kTuplets)->isChecked());
    if (QCheckBox* percussion = GetCheck(kPercussion))
        percussion->setEnabled(m_tablature->isChecked());
}

void CRecognitionDlg::accept() {
    int groups = 0;
    for (int i = 0; i < GetEntryCount(); ++i)
        groups += IsGroupEntry(i) ? 1 : 0;
    // Repeats the condition of the begin button because accept is public and can be called without
    // it. Returning early keeps the dialog open and the batch intact.
    if (m_entries.empty() || (groups != 0 && groups != GetEntryCount()))
        return;
    if (m_output) {
        if (groups == 0) {
            // One part: a header named after the first page's file, then every page.
            m_output->AddItem(
                std::make_unique<CRecogItem>(GetRecognitionPartName(m_entries.front().item->GetPath()), 0,
                                             std::make_unique<CRecogList>()));
            for (SEntry& entry : m_entries)
                m_output->AddItem(std::move(entry.item));
        } else {
            for (SEntry& entry : m_entries) {
                CRecogList* pages = entry.item->GetGroupList();
                // The pages are taken out before the header is moved on, since pages points into
                // the list that the header owns. The output is flat: a group of two pages becomes
                // header, page, page, and the header's own list is left empty.
                std::vector<std::unique_ptr<CRecogItem>> taken = pages->TakeItems();
                m_output->AddItem(std::move(entry.item));
                for (std::unique_ptr<CRecogItem>& page : taken)
                    m_output->AddItem(std::move(page));
            }
        }
    }
    m_entries.clear();
    StoreOptions();
    QDialog::accept();
}

// Drops the batch without touching the caller's list, but keeps the options. AddFile also comes
// here when a converted PDF is to be opened in the image editor.
void CRecognitionDlg::reject() {
    m_entries.clear();
    StoreOptions();
    QDialog::reject();
}
