#include "ui/dialogs/AssociateDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "image/ImageHooks.h"
#include "image/ImageSlot.h"
#include "image/PdfPages.h"
#include "platform/MessageBox.h"
#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/image/PdfToTiffDlg.h"
#include "ui/image/PreviewWnd.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCaption = "Associate Image Files";
constexpr uint32_t kColumnZud = 66;            // "ZUD"
constexpr uint32_t kColumnImage = 68;          // "Associated Image"
constexpr uint32_t kChooserTitle = 25;         // "Add files to associate"
constexpr uint32_t kPartPageLabel = 24731;     // "part %d, page %d"
constexpr uint32_t kPageLabel = 24732;         // "page %d"
constexpr uint32_t kTextCannotOpen = 63052;    // the image library cannot read the file
constexpr uint32_t kTextCompressedBmp = 63057; // compressed bitmap
constexpr int32_t kSettingPreview = 96;
constexpr int kZudColumnWidth = 80;

constexpr const char* kLoadText = "&Load Image ->";
constexpr const char* kAssociateText = "&Associate";
constexpr const char* kDisassociateText = "Disassociate image to ZUD";
constexpr const char* kPreviewText = "&Preview";

// The arrow beside "&Associate": how far right of the button it runs, how far above its top it turns, and
// the height of its head.
constexpr int kArrowGap = 6;
constexpr int kArrowRise = 20;
constexpr int kArrowHead = 10;

// A number put into a format of the string table; the format is the program's own.
std::string Format(uint32_t id, int a, int b = 0) {
    const std::string format = LoadString(id);
    char text[128];
    std::snprintf(text, sizeof text, format.c_str(), a, b);
    return text;
}

// The messages the image library reports while one file is read, kept to tell the user why the file was
// refused. The library's hook is process-wide: the capture keeps only what this thread reports while it
// reads, and forwards every message to the hook it replaced.
thread_local std::string* t_captured = nullptr;
std::atomic<ImageMessageHookFn> g_forward{nullptr};

void CaptureImageMessage(const char* routine, int level, const char* format, va_list args) {
    if (t_captured != nullptr && t_captured->empty()) {
        va_list copy;
        va_copy(copy, args);
        char text[512];
        std::vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
        *t_captured = text;
        while (!t_captured->empty() && (t_captured->back() == '\n' || t_captured->back() == '.'))
            t_captured->pop_back();
    }
    if (const ImageMessageHookFn forward = g_forward.load())
        forward(routine, level, format, args);
}

// Page count of an image file as GetFilePageCount gives it, with the library's first message on failure.
int CountPages(const std::string& path, int32_t* count, std::string& message) {
    t_captured = &message;
    const ImageMessageHookFn previous = SetImageMessageHook(&CaptureImageMessage);
    g_forward = previous != &CaptureImageMessage ? previous : nullptr;
    const int status = GetFilePageCount(path, count);
    SetImageMessageHook(previous);
    t_captured = nullptr;
    return status;
}

} // namespace

// ---- CAssociateDlgModel

std::string CAssociateDlgModel::ImageText(const SPageImageRecord& record) {
    if (record.imagePageCount < 1)
        return {};
    const std::string name = GetFileNameOfPath(record.imagePath);
    if (record.imagePageCount == 1)
        return name;
    // The page is shown as the 16-bit number the score file keeps.
    return name + ", p. " + std::to_string(int16_t(record.imagePage));
}

std::string CAssociateDlgModel::RowLabel(const SPageImageRecord& record) const {
    if (m_partCount < 2)
        return Format(kPageLabel, record.page + 1);
    return Format(kPartPageLabel, record.part + 1, record.page + 1);
}

const SPageImageRecord* CAssociateDlgModel::GetEntry(int index) const {
    return index >= 0 && index < GetEntryCount() ? m_entries[size_t(index)].get() : nullptr;
}

std::string CAssociateDlgModel::GetEntryText(int index) const {
    const SPageImageRecord* entry = GetEntry(index);
    return entry != nullptr ? ImageText(*entry) : std::string();
}

void CAssociateDlgModel::AddImagePages(const std::string& path, int32_t pageCount) {
    for (int32_t page = 1; page <= pageCount; ++page) {
        auto entry = std::make_unique<SPageImageRecord>();
        entry->imagePath = path;
        entry->imagePage = page;
        entry->imagePageCount = pageCount;
        m_entries.push_back(std::move(entry));
    }
}

bool CAssociateDlgModel::Associate() {
    SPageImageRecord* row = m_records.GetAt(selectedRow);
    const SPageImageRecord* entry = GetEntry(selectedEntry);
    if (row == nullptr || entry == nullptr)
        return false;
    row->imagePath = entry->imagePath;
    row->imagePage = entry->imagePage;
    row->imagePageCount = entry->imagePageCount;
    m_entries.erase(m_entries.begin() + selectedEntry);
    if (selectedEntry >= GetEntryCount())
        selectedEntry = -1;
    // The next score page is the likely next target; on the last one the choice stays.
    if (selectedRow + 1 < m_records.GetCount())
        ++selectedRow;
    return true;
}

void CAssociateDlgModel::Disassociate() {
    for (int i = 0; i < m_records.GetCount(); ++i) {
        SPageImageRecord* record = m_records.GetAt(i);
        record->imagePath.clear();
        record->imagePage = 0;
    }
}

const SPageImageRecord* CAssociateDlgModel::GetPreviewEntry() const {
    const SPageImageRecord* entry = GetEntry(selectedEntry);
    return preview && entry != nullptr && entry->HasImage() ? entry : nullptr;
}

// ---- CAssociateDlg

CAssociateDlg::CAssociateDlg(QWidget* parent, IPropertiesOwner* settings)
    : QDialog(parent), m_settings(settings) {
    setWindowTitle(kCaption);
    Build();
}

CAssociateDlg::~CAssociateDlg() = default;

void CAssociateDlg::Build() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);

    m_pages = new QTreeWidget(this);
    m_pages->setColumnCount(2);
    m_pages->setHeaderLabels(
        {QString::fromStdString(LoadString(kColumnZud)), QString::fromStdString(LoadString(kColumnImage))});
    m_pages->setRootIsDecorated(false);
    m_pages->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pages->setMinimumSize(300, 300);
    // "Associated Image" takes what "ZUD" leaves.
    m_pages->header()->setStretchLastSection(true);
    m_pages->setColumnWidth(0, kZudColumnWidth);
    grid->addWidget(m_pages, 0, 0, 3, 1);

    // The middle column: Load Image at the top, Associate low enough for its arrow to show above it.
    m_load = new QPushButton(kLoadText, this);
    m_associate = new QPushButton(kAssociateText, this);
    auto* middle = new QVBoxLayout;
    middle->addWidget(m_load);
    middle->addStretch(1);
    middle->addSpacing(kArrowRise + kArrowHead + 8);
    middle->addWidget(m_associate);
    middle->addStretch(2);
    grid->addLayout(middle, 0, 1, 3, 1);

    m_images = new QListWidget(this);
    m_images->setSelectionMode(QAbstractItemView::SingleSelection);
    m_images->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_images->setMinimumWidth(180);
    grid->addWidget(m_images, 0, 2, 3, 1);

    m_preview = new CPreviewWnd(this);
    m_preview->setMinimumSize(200, 260);
    grid->addWidget(m_preview, 0, 3, 2, 1);
    m_previewCheck = new QCheckBox(kPreviewText, this);
    grid->addWidget(m_previewCheck, 2, 3);

    m_disassociate = new QPushButton(kDisassociateText, this);
    grid->addWidget(m_disassociate, 3, 0, Qt::AlignLeft);
    layout->addLayout(grid);
    layout->addWidget(CreateOkCancelButtons(*this));

    connect(m_load, &QPushButton::clicked, this, &CAssociateDlg::OnLoadImage);
    connect(m_associate, &QPushButton::clicked, this, &CAssociateDlg::OnAssociate);
    connect(m_disassociate, &QPushButton::clicked, this, &CAssociateDlg::OnDisassociate);
    connect(m_previewCheck, &QCheckBox::clicked, this, [this](bool on) {
        m_model.preview = on;
        RefreshPreview();
    });
    connect(m_images, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_filling)
            return;
        m_model.selectedEntry = row;
        RefreshPreview();
    });
    connect(m_pages, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_filling)
            m_model.selectedRow = item != nullptr ? m_pages->indexOfTopLevelItem(item) : -1;
    });
}

void CAssociateDlg::Fill() {
    m_filling = true;
    m_pages->clear();
    const CImgList& records = m_model.GetRecords();
    for (int i = 0; i < records.GetCount(); ++i) {
        const SPageImageRecord& record = *records.GetAt(i);
        auto* item = new QTreeWidgetItem(m_pages);
        item->setText(0, QString::fromStdString(m_model.RowLabel(record)));
        item->setText(1, QString::fromStdString(CAssociateDlgModel::ImageText(record)));
    }
    // "ZUD" is 80 pixels wide, or as wide as its longest label in this font.
    m_pages->resizeColumnToContents(0);
    m_pages->setColumnWidth(0, std::max(m_pages->columnWidth(0), kZudColumnWidth));
    m_images->clear();
    for (int i = 0; i < m_model.GetEntryCount(); ++i)
        m_images->addItem(QString::fromStdString(m_model.GetEntryText(i)));
    m_filling = false;
    ShowChoices();
}

void CAssociateDlg::ShowChoices() {
    m_filling = true;
    m_pages->setCurrentItem(m_pages->topLevelItem(m_model.selectedRow));
    if (m_model.GetEntry(m_model.selectedEntry) != nullptr)
        m_images->setCurrentRow(m_model.selectedEntry);
    else {
        m_images->setCurrentRow(-1);
        m_model.selectedEntry = -1;
    }
    m_previewCheck->setChecked(m_model.preview);
    m_filling = false;
    RefreshPreview();
}

void CAssociateDlg::RefreshPreview() {
    if (const SPageImageRecord* entry = m_model.GetPreviewEntry())
        m_preview->ShowFilePage(fs::path(entry->imagePath), entry->imagePage);
    else
        m_preview->ShowFilePage(fs::path(), 0);
}

int CAssociateDlg::LoadFiles(const std::vector<std::string>& paths) {
    const int before = m_model.GetEntryCount();
    std::string refused;
    for (const std::string& given : paths) {
        std::string path = given;
        if (IsPdfPath(path)) {
            // The pages come from the TIFF made beside the PDF; a conversion that fails or is cancelled has
            // told the user already and adds nothing.
            const fs::path tiff = PdfOutputPath(path);
            if (!ConvertPdfToTiff(path, tiff))
                continue;
            path = tiff.string();
        }
        int32_t count = 0;
        std::string reason;
        const int status = CountPages(path, &count, reason);
        if (status != 0 || count < 1) {
            // The program's own text says what to do; the library's message says what is wrong.
            refused += GetFileNameOfPath(path) + ": " +
                       LoadString(status == kSlotCompressedBitmap ? kTextCompressedBmp : kTextCannotOpen);
            if (!reason.empty())
                refused += " (" + reason + ")";
            refused += "\n";
            continue;
        }
        m_model.AddImagePages(path, count);
    }
    // The first new entry is chosen; with none the choice stays.
    if (m_model.GetEntryCount() > before)
        m_model.selectedEntry = before;
    Fill();
    if (!refused.empty())
        MessageBoxText(refused, kCaption, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    return m_model.GetEntryCount() - before;
}

void CAssociateDlg::OnLoadImage() {
    SUiQuestion question;
    question.kind = SUiQuestion::OpenFileChooser;
    question.caption = LoadString(kChooserTitle);
    question.filters = {"Image Files (*.tif *.tiff *.pdf *.bmp)", "All files (*)"};
    SUiAnswer answer;
    RunDialogRequest([&] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            answer = answerer->Answer(question);
            return 0;
        }
        QFileDialog dialog(this, QString::fromStdString(question.caption));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        QStringList filters;
        for (const std::string& text : question.filters)
            filters.push_back(QString::fromStdString(text));
        dialog.setNameFilters(filters);
        if (dialog.exec() != QDialog::Accepted) {
            answer.button = MessageBoxResult::Cancel;
            return 0;
        }
        answer.button = MessageBoxResult::Ok;
        for (const QString& file : dialog.selectedFiles())
            answer.paths.push_back(file.toStdString());
        return 0;
    });
    if (answer.button == MessageBoxResult::Ok && !answer.paths.empty())
        LoadFiles(answer.paths);
}

void CAssociateDlg::OnAssociate() {
    if (m_model.Associate())
        Fill();
}

void CAssociateDlg::OnDisassociate() {
    m_model.Disassociate();
    Fill();
}

void CAssociateDlg::Act(const std::string& label, const std::string& value, bool clicked) {
    if (label == "Load")
        LoadFiles({value});
    else if (label == "Row" || label == "Image") {
        const std::optional<int32_t> index = ParseDialogInteger(value);
        if (!index)
            return;
        (label == "Row" ? m_model.selectedRow : m_model.selectedEntry) = *index;
        if (m_model.GetRecords().GetAt(m_model.selectedRow) == nullptr)
            m_model.selectedRow = -1;
        ShowChoices();
    } else if (!clicked)
        return;
    else if (label == kAssociateText)
        OnAssociate();
    else if (label == kDisassociateText)
        OnDisassociate();
    else if (label == kLoadText)
        OnLoadImage();
    else if (label == kPreviewText) {
        m_model.preview = !m_model.preview;
        ShowChoices();
    }
}

void CAssociateDlg::accept() {
    if (m_settings != nullptr)
        m_settings->SetSettingBool(kSettingPreview, m_model.preview);
    QDialog::accept();
}

bool CAssociateDlg::DoModal() {
    const int result = RunDialogRequest([this] {
        m_model.preview = m_settings == nullptr || m_settings->GetSettingBool(kSettingPreview);
        m_model.selectedRow = m_model.GetRecords().GetCount() > 0 ? 0 : -1;
        Fill();
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            for (int i = 0; i < m_model.GetRecords().GetCount(); ++i)
                question.filters.push_back(m_model.RowLabel(*m_model.GetRecords().GetAt(i)));
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            for (const SDialogAction& action : ParseDialogActions(answer.paths))
                Act(action.label, action.value, action.clicked);
            if (answer.button != 1)
                return 2;
            accept();
            return 1;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

void CAssociateDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (m_associate == nullptr || !m_associate->isVisible())
        return;
    // An arrow from the right of "&Associate" up above it and back to its middle, pointing up at the list
    // of score pages' side of the dialog: the button moves the chosen image page there.
    const QRect button = m_associate->geometry();
    const int right = button.right() + kArrowGap;
    const int middleY = button.center().y();
    const int middleX = button.center().x();
    const int turn = button.top() - kArrowRise;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(button.right() + 1, middleY, right, middleY);
    painter.drawLine(right, middleY, right, turn);
    painter.drawLine(right, turn, middleX, turn);
    // The head: ten lines, each one pixel wider on both sides than the one above, the widest on the turn.
    for (int line = 0; line < kArrowHead; ++line)
        painter.drawLine(middleX - line, turn - kArrowHead + 1 + line, middleX + line,
                         turn - kArrowHead + 1 + line);
}
