/*
 * Shows a dialog about one page of an image file and turns the page's pixel size and resolution
 * into texts for the chosen unit. ShowImageFileInfo loads the file, keeps a copy of the page,
 * makes it 1-bit for the preview if needed and lends it to the dialog. Run then restores the
 * stored unit through SetUnit, which calls ShowValues; a click on a unit button leads there too.
 * SetImage and SetFileInfo must come before Run, because they merely store what ShowValues later
 * reads. Pressing OK saves the unit.
 */
#include "ui/image/ImageInfoDlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "image/ImageFiles.h"
#include "image/ImageGrey.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "platform/StringTable.h"
#include "ui/image/PreviewWnd.h"

namespace {

constexpr int kUnitSetting = 193;

CImageInfoDlg::Answerer& AnswererHook() {
    static CImageInfoDlg::Answerer answerer;
    return answerer;
}

QString Text(uint32_t id) {
    return QString::fromStdString(LoadString(id));
}

QString Unsigned(int64_t value) {
    return QString::number(uint32_t(value));
}

// Adding 0.5 before cutting off rounds to the nearest whole number for values from 0 up: 11811 *
// 0.0254 is 299.9994, which becomes 300.
int32_t Dpi(int32_t pelsPerMeter) {
    return int32_t(std::trunc(pelsPerMeter * 0.0254 + 0.5));
}

// Divides by the rounded dpi, so 2480 pixels at 300 give "8.3". A density from 0 to 19 pixels per
// metre rounds to 0 dpi and shows the dash.
QString Inches(int32_t pixels, int32_t dpi) {
    if (dpi == 0)
        return "–";
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", double(pixels) / dpi);
    return text;
}

// Works from the exact pixels per metre, not from the rounded dpi: 2480 / 11811 * 1000 is 209.97,
// shown as 210.
QString Millimetres(int32_t pixels, int32_t pelsPerMeter) {
    if (pelsPerMeter == 0)
        return "–";
    return Unsigned(int64_t(std::trunc(double(pixels) / pelsPerMeter * 1000.0 + 0.5)));
}

struct SPageDeleter {
    void operator()(PageImage* image) const { FreeImage(image); }
};
using PagePtr = std::unique_ptr<PageImage, SPageDeleter>;

} // namespace

CImageInfoDlg::SValues CImageInfoDlg::ComputeValues(int32_t width, int32_t height, int32_t xPelsPerMeter,
                                                    int32_t yPelsPerMeter, int unit) {
    SValues values;
    const int32_t xDpi = Dpi(xPelsPerMeter), yDpi = Dpi(yPelsPerMeter);
    switch (unit) {
    case kUnitInch:
        values.width = Inches(width, xDpi);
        values.height = Inches(height, yDpi);
        values.xResolution = Unsigned(xDpi);
        values.yResolution = Unsigned(yDpi);
        values.sizeUnit = Text(24714);
        values.resolutionUnit = Text(24713);
        break;
    case kUnitMillimetre:
        values.width = Millimetres(width, xPelsPerMeter);
        values.height = Millimetres(height, yPelsPerMeter);
        // Pixels per millimetre, rounded: (11811 + 500) / 1000 gives 12. The 64-bit sum cannot
        // overflow when the density is near the int32_t limit.
        values.xResolution = Unsigned((int64_t(xPelsPerMeter) + 500) / 1000);
        values.yResolution = Unsigned((int64_t(yPelsPerMeter) + 500) / 1000);
        values.sizeUnit = Text(24715);
        values.resolutionUnit = Text(24716);
        break;
    default:
        values.width = Unsigned(width);
        values.height = Unsigned(height);
        values.xResolution = Unsigned(xDpi);
        values.yResolution = Unsigned(yDpi);
        values.sizeUnit = Text(24712);
        values.resolutionUnit = Text(24713);
        break;
    }
    return values;
}

CImageInfoDlg::CImageInfoDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Image Info");
    auto* layout = new QHBoxLayout(this);
    m_preview = new CPreviewWnd(this);
    m_preview->setObjectName("preview");
    m_preview->setFixedSize(160, 220);
    layout->addWidget(m_preview, 0, Qt::AlignTop);

    auto* right = new QVBoxLayout;
    auto* grid = new QGridLayout;
    // The object name given to each value label is the key by which Field finds it later, so
    // ShowValues and GetFieldText depend on these strings. A row without a unit label lets its
    // value span two columns.
    auto addRow = [&](int row, const char* label, const char* name, const char* unitName) {
        grid->addWidget(new QLabel(label, this), row, 0);
        auto* value = new QLabel(this);
        value->setObjectName(name);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, row, 1, 1, unitName != nullptr ? 1 : 2);
        if (unitName != nullptr) {
            auto* unit = new QLabel(this);
            unit->setObjectName(unitName);
            grid->addWidget(unit, row, 2);
        }
    };
    addRow(0, "Title:", "title", nullptr);
    addRow(1, "Page:", "page", nullptr);
    addRow(2, "Type:", "type", nullptr);
    addRow(3, "Folder:", "folder", nullptr);
    addRow(4, "Bits Per Pixel:", "bits", nullptr);
    addRow(5, "Width:", "width", "widthUnit");
    addRow(6, "Height:", "height", "heightUnit");
    addRow(7, "Horizontal Resolution:", "xres", "xresUnit");
    addRow(8, "Vertical Resolution:", "yres", "yresUnit");
    grid->setColumnStretch(1, 1);
    right->addLayout(grid);

    auto* unitBox = new QGroupBox("Unit", this);
    auto* unitLayout = new QHBoxLayout(unitBox);
    m_units = new QButtonGroup(this);
    const char* unitTexts[] = {"Pixel", "Inch", "Milimeter"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(unitTexts[i], unitBox);
        // The button ids 0 to 2 are the EUnit values, so the order of unitTexts must follow the
        // enum.
        m_units->addButton(button, i);
        unitLayout->addWidget(button);
    }
    m_units->button(0)->setChecked(true);
    // idClicked comes from a user's click and not from setChecked, which is why SetUnit calls
    // ShowValues itself.
    connect(m_units, &QButtonGroup::idClicked, this, [this](int) { ShowValues(); });
    right->addWidget(unitBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CImageInfoDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    right->addWidget(buttons);
    layout->addLayout(right, 1);
}

void CImageInfoDlg::SetImage(const PageImage* image, int bitsPerPixel) {
    m_image = image;
    m_bitsPerPixel = bitsPerPixel;
}

void CImageInfoDlg::SetFileInfo(const std::string& path, int page) {
    const QString text = QString::fromStdString(path);
    // Stored paths may use either separator.
    const qsizetype slash = std::max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
    // lastIndexOf gives -1 when a separator is absent, so the larger result is the last separator
    // of either kind. "C:\scans\page.01.tif" gives the folder "C:\scans" and leaves "page.01.tif"
    // as the title.
    if (slash > 0) {
        m_title = text.mid(slash + 1);
        m_folder = text.left(slash);
    } else {
        m_title = text;
        m_folder.clear();
    }
    const qsizetype dot = m_title.lastIndexOf('.');
    // The last dot splits off the type: "page.01.tif" becomes title "page.01" and type "TIF". A
    // name whose single dot comes first keeps it and has no type.
    if (dot > 0) {
        m_type = m_title.mid(dot + 1).toUpper();
        m_title = m_title.left(dot);
    } else {
        m_type.clear();
    }
    m_page = page;
}

int CImageInfoDlg::GetUnit() const {
    return std::max(0, m_units->checkedId());
}

void CImageInfoDlg::SetUnit(int unit) {
    if (QAbstractButton* button = m_units->button(std::clamp(unit, 0, 2)))
        button->setChecked(true);
    ShowValues();
}

QLabel* CImageInfoDlg::Field(const char* name) const {
    return findChild<QLabel*>(name);
}

QString CImageInfoDlg::GetFieldText(const char* name) const {
    const QLabel* label = Field(name);
    return label != nullptr ? label->text() : QString();
}

void CImageInfoDlg::ShowValues() {
    Field("title")->setText(m_title);
    Field("page")->setText(QString::number(m_page));
    Field("type")->setText(m_type);
    Field("folder")->setText(m_folder);
    // A page binarised for the preview would report 1 bit, so the caller's count wins unless it is
    // 0.
    const int bits = m_bitsPerPixel != 0 ? m_bitsPerPixel : GetImageBitCount(m_image);
    Field("bits")->setText(QString::number(bits));
    int32_t width = 0, height = 0;
    GetImageSize(m_image, &width, &height);
    const SBitmapInfoHeader* header = m_image != nullptr ? m_image->header : nullptr;
    const SValues values = ComputeValues(width, height, header != nullptr ? header->biXPelsPerMeter : 0,
                                         header != nullptr ? header->biYPelsPerMeter : 0, GetUnit());
    Field("width")->setText(values.width);
    Field("height")->setText(values.height);
    Field("xres")->setText(values.xResolution);
    Field("yres")->setText(values.yResolution);
    Field("widthUnit")->setText(values.sizeUnit);
    Field("heightUnit")->setText(values.sizeUnit);
    Field("xresUnit")->setText(values.resolutionUnit);
    Field("yresUnit")->setText(values.resolutionUnit);
}

void CImageInfoDlg::accept() {
    if (CQuillora4App* app = CQuillora4App::GetApp())
        app->SetSettingInt(kUnitSetting, GetUnit());
    QDialog::accept();
}

void CImageInfoDlg::SetAnswerer(Answerer answerer) {
    AnswererHook() = std::move(answerer);
}

int CImageInfoDlg::Run() {
    m_preview->SetPage(m_image);
    const CQuillora4App* app = CQuillora4App::GetApp();
    const int stored = app != nullptr ? app->GetSettingInt(kUnitSetting) : 0;
    // A stored number outside 0 to 2 falls back to pixels. SetUnit also fills the fields, so this
    // must come before the dialog is shown or answered.
    SetUnit(stored >= 0 && stored <= 2 ? stored : 0);
    if (AnswererHook()) {
        // The dialog is not shown here. Accepted still passes through accept, so the unit is saved
        // just as with the OK button.
        const int result = AnswererHook()(*this);
        if (result == QDialog::Accepted)
            accept();
        return result;
    }
    return exec();
}

void ShowImageFileInfo(const std::filesystem::path& path, int pageIndex) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error) || ::access(path.c_str(), R_OK) != 0)
        return;
    ImageShell* shell = LoadImages(path, nullptr);
    if (shell == nullptr)
        return;
    PagePtr copy;
    if (pageIndex >= 0 && pageIndex < shell->count) {
        const PageImage* page = GetShellImage(shell, pageIndex);
        int32_t width = 0, height = 0;
        GetImageSize(page, &width, &height);
        // A full-size copy of the page, so that the shell can be freed before the dialog opens. An
        // index outside the file leaves copy empty.
        copy.reset(ExtractSubImage(page, 0, 0, width, height));
    }
    FreeShell(shell);
    if (!copy)
        return;
    // Read before the page is replaced by its 1-bit version, since the dialog reports the depth
    // the page had when loaded.
    const int bits = GetImageBitCount(copy.get());
    if (bits > 1) {
        // The preview shows 1-bit pages; a grey page is shown binarised at its automatic threshold.
        PagePtr bilevel(NewImage());
        if (!bilevel || BinariseImage(bilevel.get(), copy.get(), ComputeThreshold(copy.get())) != kImageOk)
            return;
        // The resolution is carried over because ShowValues takes it from the header of the image
        // it is given.
        SetXPelsPerMeter(bilevel.get(), copy->header->biXPelsPerMeter);
        SetYPelsPerMeter(bilevel.get(), copy->header->biYPelsPerMeter);
        copy = std::move(bilevel);
    }
    CQuillora4App* app = CQuillora4App::GetApp();
    // Declared after copy and so destroyed before it: the page outlives the dialog that points to
    // it.
    CImageInfoDlg dialog(app != nullptr ? app->GetMainFrame() : nullptr);
    dialog.SetImage(copy.get(), bits);
    dialog.SetFileInfo(path.string(), pageIndex + 1);
    dialog.Run();
}
