/*
 * Lets a user edit one page template's paper, orientation, size, margins and name, by typing,
 * stepping or dragging margin lines on a thumbnail. The model holds the template plus the text and
 * spin position shown for each length; the dialog's handlers change the model and then call
 * ShowModel, which copies it back into the widgets and the thumbnail. The thumbnail holds a copy
 * of the page's numbers and reports the mouse in page units, leaving hit testing and dragging to
 * the model. A caller puts the template in before DoModal and takes it out after OK, once Accept
 * has checked the texts.
 */
#include "ui/dialogs/PageTemplateSettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/layout/PageTemplateSet.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/DialogValues.h"

namespace {

using ELength = CPageMarginsModel::ELength;

constexpr const char* kCaption = "Page Margins";
// These label texts serve as the rows of a scripted question and as the keys its answer's actions
// are matched against, so changing one also changes what a script must send.
constexpr const char* kPaperLabel = "Type of Page";
constexpr const char* kOrientationLabel = "Orientation";
constexpr const char* kNameLabel = "Name";
constexpr const char* kEnterNumberMessage = "Please enter a number.";
// The unit names beside the edits.
constexpr uint32_t kInchesText = 52000;
constexpr uint32_t kCentimetresText = 52001;

// The template field, the label (without its mnemonic) and the ids of each length's edit and spin.
struct SLengthControl {
    // A pointer to member lets one routine read or write any of the six lengths, given its index.
    int32_t CPageTemplate::*field;
    const char* label;
    const char* mnemonicLabel;
    int editId;
    int spinId;
};
// Indexed by ELength, so the rows must stay in the enum's order: Width, Height, Top, Bottom, Left,
// Right. A row out of place would tie an edit to another length's field.
constexpr SLengthControl kLengths[CPageMarginsModel::LengthCount] = {
    {&CPageTemplate::width, "Page Width", "Page &Width:", 1152, 1168},
    {&CPageTemplate::height, "Page Height", "Page &Height:", 1153, 1169},
    {&CPageTemplate::topMargin, "Top", "&Top:", 1156, 1172},
    {&CPageTemplate::bottomMargin, "Bottom", "&Bottom:", 1157, 1173},
    {&CPageTemplate::leftMargin, "Left", "&Left:", 1154, 1170},
    {&CPageTemplate::rightMargin, "Right", "&Right:", 1155, 1171},
};
// The unit labels, one per length.
constexpr int kUnitLabelIds[CPageMarginsModel::LengthCount] = {1088, 1089, 1090, 1092, 1093, 1094};

// Sizes differ from margins in two ways: they can be edited for custom paper only, and their spin
// range starts above zero.
bool IsSize(ELength length) {
    return length == CPageMarginsModel::Width || length == CPageMarginsModel::Height;
}

// A decimal number typed into an edit (white space around it allowed); none for any other text.
std::optional<double> ParseLength(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const std::string trimmed = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    // strtod reports an out-of-range number through errno but does not clear it on success, so an
    // old error would otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(trimmed.c_str(), &end);
    // Refuses text with no number at its start, text with anything left over such as "12cm",
    // numbers out of range, and the "inf" and "nan" that strtod itself accepts.
    if (errno != 0 || end == trimmed.c_str() || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Strips blanks only, not tabs; a text of nothing but blanks becomes empty.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Halves round away from zero, so 12.5 gives 13. The long casts give clamp three arguments of one
// type.
int32_t RoundToInt(double value) {
    return int32_t(std::clamp(std::lround(value), long(INT32_MIN), long(INT32_MAX)));
}

} // namespace

// ---- The model

CPageMarginsModel::CPageMarginsModel(bool metric) : m_metric(metric) {
    // Fills the texts and positions from the default template, so the model can be shown before
    // Open is called.
    ShowAll();
}

void CPageMarginsModel::Open(const CPageTemplate& pageTemplate) {
    m_template = pageTemplate;
    // The trimmed name is kept apart from the template, whose own name stays as it came until
    // Accept overwrites it.
    m_name = Trim(pageTemplate.name);
    ShowAll();
}

std::string CPageMarginsModel::FormatLength(int32_t units) const {
    char buffer[32];
    // With inches, 77724 units / 9144 gives "8.5"; with centimetres, 75600 / 3600 gives "21.0".
    std::snprintf(buffer, sizeof buffer, "%.1f", double(units) / GetUnit());
    return buffer;
}

// The result is in tenths of the display unit, like the positions: a size starts at 4.0 inches or
// 10.0 cm, a margin at 0.
int32_t CPageMarginsModel::GetSpinMin(ELength length) const {
    if (!IsSize(length))
        return 0;
    return m_metric ? kSizeMinCm : kSizeMinInches;
}

int32_t CPageMarginsModel::GetSpinMax(ELength length) const {
    if (IsSize(length))
        return m_metric ? kSizeMaxCm : kSizeMaxInches;
    return m_metric ? kMarginMaxCm : kMarginMaxInches;
}

int32_t CPageMarginsModel::GetLength(ELength length) const {
    return m_template.*kLengths[length].field;
}

int CPageMarginsModel::GetPaperIndex() const {
    const int32_t kind = m_template.paperKind;
    // Row -1 leaves the combo with no selection, so a kind outside the list is not shown as some
    // other paper.
    return kind >= 0 && kind < int32_t(kPaperTexts.size()) ? int(kind) : -1;
}

int CPageMarginsModel::GetOrientationIndex() const {
    const int32_t orientation = m_template.orientation;
    return orientation >= 0 && orientation < int32_t(kOrientationTexts.size()) ? int(orientation) : -1;
}

void CPageMarginsModel::SetLength(ELength length, int32_t units) {
    m_template.*kLengths[length].field = units;
}

// The text and position are rounded and the position is held to the spin's range, but the field is
// left exact. In inches a width of 75600 units (8.27) shows "8.3" at position 83 and stays 75600
// until it is edited.
void CPageMarginsModel::ShowLength(ELength length) {
    const int32_t units = GetLength(length);
    m_texts[length] = FormatLength(units);
    m_positions[length] =
        std::clamp(RoundToInt(double(units) * 10.0 / GetUnit()), GetSpinMin(length), GetSpinMax(length));
}

void CPageMarginsModel::ShowAll() {
    for (int i = 0; i < LengthCount; ++i)
        ShowLength(ELength(i));
}

void CPageMarginsModel::TypeText(ELength length, const std::string& text) {
    // The edits are disabled for standard paper, but a scripted action calls this directly, so the
    // rule has to be enforced here too.
    if (IsSize(length) && !IsSizeEnabled())
        return;
    // Stored before parsing, so that half-typed text such as "-" or an empty edit stays on screen
    // and Accept can refuse it. The length then keeps its last good value.
    m_texts[length] = text;
    const std::optional<double> value = ParseLength(text);
    if (!value)
        return;
    // The spins' range bounds what can be typed as well.
    const double tenths = std::clamp(*value * 10.0, double(GetSpinMin(length)), double(GetSpinMax(length)));
    // Typing "2.5" in centimetres gives 25 tenths and 9000 units. Typing "50" for a margin in
    // inches is held to 160 tenths, so 146304 units are stored while the text remains "50".
    SetLength(length, RoundToInt(tenths * GetUnit() / 10.0));
    m_positions[length] = RoundToInt(tenths);
}

// Starts from the stored position, not the text, so a step after unreadable text goes on from the
// last good value and replaces that text with a number.
bool CPageMarginsModel::Step(ELength length, int32_t delta) {
    if (IsSize(length) && !IsSizeEnabled())
        return false;
    // Added in 64 bits so that a large delta cannot overflow before the range check.
    const int64_t position = int64_t(m_positions[length]) + delta;
    if (position < GetSpinMin(length) || position > GetSpinMax(length))
        return false;
    m_positions[length] = int32_t(position);
    // The length is recomputed from the position, which drops any fraction finer than a tenth:
    // stepping up from position 83 in inches gives 84, thus 76810 units.
    SetLength(length, RoundToInt(double(position) * GetUnit() / 10.0));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", double(position) / 10.0);
    m_texts[length] = buffer;
    return true;
}

// Makes the sides agree with the orientation: an 8.5 by 14 page set to landscape becomes 14 by
// 8.5. A square page looks the same either way, and an orientation that is neither of the two
// leaves the size alone. The margins are not swapped with the sides.
void CPageMarginsModel::ApplyOrientationRule() {
    const bool swap =
        (m_template.orientation == CPageTemplate::kPortrait && m_template.width >= m_template.height) ||
        (m_template.orientation == CPageTemplate::kLandscape && m_template.width < m_template.height);
    if (swap)
        std::swap(m_template.width, m_template.height);
}

void CPageMarginsModel::ChoosePaper(int kind) {
    // A combo with no selection reports -1, which must not reach the template.
    if (kind < 0 || kind >= int(kPaperTexts.size()))
        return;
    m_template.paperKind = kind;
    // The standard sizes are set upright first and turned afterwards by the orientation rule.
    // Custom falls to the default case and starts from the size the page already has.
    switch (kind) {
    case CPageTemplate::kPaperLetter:
        m_template.width = CPageTemplate::kLetterWidth;
        m_template.height = CPageTemplate::kLetterHeight;
        break;
    case CPageTemplate::kPaperA4:
        m_template.width = CPageTemplate::kA4Width;
        m_template.height = CPageTemplate::kA4Height;
        break;
    case CPageTemplate::kPaperLegal:
        m_template.width = CPageTemplate::kLetterWidth;
        m_template.height = CPageTemplate::kLegalHeight;
        break;
    default:
        break;
    }
    ApplyOrientationRule();
    // Rewrites all six texts, margins included, so an unreadable text typed earlier is replaced by
    // the length still held.
    ShowAll();
}

void CPageMarginsModel::ChooseOrientation(int orientation) {
    if (orientation < 0 || orientation >= int(kOrientationTexts.size()))
        return;
    m_template.orientation = orientation;
    ApplyOrientationRule();
    ShowAll();
}

// The point is in page units from the page's top left corner. With a width of 77724 the tolerance
// is 9715.5, so a left margin of 9144 is caught for x up to 18859.5. Where the zones of opposite
// lines overlap, left wins over right and top over bottom, so at most one line per axis is
// returned.
int32_t CPageMarginsModel::HitTest(double x, double y) const {
    const CPageTemplate& t = m_template;
    const double tolerance = t.width / 8.0;
    const double rightX = t.width - t.rightMargin;
    const double bottomY = t.height - t.bottomMargin;
    // A line can be caught only along the stretch between the two lines that cross it, widened by
    // the tolerance so that the corners count for both.
    const bool betweenTopAndBottom = y >= t.topMargin - tolerance && y <= bottomY + tolerance;
    const bool betweenLeftAndRight = x >= t.leftMargin - tolerance && x <= rightX + tolerance;
    int32_t flags = 0;
    if (betweenTopAndBottom && std::abs(x - t.leftMargin) <= tolerance)
        flags |= DragLeft;
    else if (betweenTopAndBottom && std::abs(x - rightX) <= tolerance)
        flags |= DragRight;
    if (betweenLeftAndRight && std::abs(y - t.topMargin) <= tolerance)
        flags |= DragTop;
    else if (betweenLeftAndRight && std::abs(y - bottomY) <= tolerance)
        flags |= DragBottom;
    return flags;
}

CPageMarginsModel::ECursor CPageMarginsModel::CursorFor(int32_t flags) {
    switch (flags) {
    case DragBottom:
    case DragTop:
        return CursorVertical;
    case DragRight:
    case DragLeft:
        return CursorHorizontal;
    // Bottom right and top left share one diagonal, the other two corners the opposite one. No
    // flags, or a combination that is not a single line or corner, gives the arrow.
    case DragBottom | DragRight:
    case DragTop | DragLeft:
        return CursorDiagonalNwSe;
    case DragTop | DragRight:
    case DragBottom | DragLeft:
        return CursorDiagonalNeSw;
    default:
        return CursorArrow;
    }
}

// Moves at most one line per axis, so a corner drag changes two margins. The new margin is the
// distance from its own edge: with a width of 77724, dragging the right line to x = 68580 gives a
// right margin of 9144.
void CPageMarginsModel::Drag(int32_t flags, double x, double y) {
    CPageTemplate& t = m_template;
    // A margin dragged off the page would be negative or wider than the page: it stops at the page's edge.
    const auto onPage = [](double value, int32_t length) {
        // The inner max keeps the upper bound from falling below 0 for a negative page size, since
        // clamp requires ordered bounds.
        return std::clamp(RoundToInt(value), 0, std::max(0, length));
    };
    if (flags & DragTop) {
        t.topMargin = onPage(y, t.height);
        ShowLength(Top);
    } else if (flags & DragBottom) {
        t.bottomMargin = onPage(t.height - y, t.height);
        ShowLength(Bottom);
    }
    if (flags & DragLeft) {
        t.leftMargin = onPage(x, t.width);
        ShowLength(Left);
    } else if (flags & DragRight) {
        t.rightMargin = onPage(t.width - x, t.width);
        ShowLength(Right);
    }
}

// Checks the texts in ELength order and returns at the first bad one, before the name is stored,
// so a refusal leaves the template unchanged.
std::optional<CPageMarginsModel::ELength> CPageMarginsModel::Accept() {
    for (int i = 0; i < LengthCount; ++i)
        if (!ParseLength(m_texts[i]))
            return ELength(i);
    // The lengths were taken as they were typed, stepped or dragged. A text the program wrote shows the
    // length rounded to a tenth: reading it back would move a standard paper size or a margin by up to half a
    // tenth, so the exact length stays.
    m_template.name = m_name;
    return std::nullopt;
}

// ---- The page thumbnail

double ComputePreviewPageRect(const QRectF& client, double pageWidth, double pageHeight, QRectF& pageRect) {
    if (pageWidth <= 0 || pageHeight <= 0 || client.isEmpty()) {
        pageRect = QRectF();
        return 0.0;
    }
    // The tighter direction decides: a 100 by 200 page in a 200 by 200 client gets min(1, 2) *
    // 0.95 = 0.95, so it is drawn 95 by 190 with its top left corner at (52.5, 5).
    const double scale = 0.95 * std::min(client.height() / pageHeight, client.width() / pageWidth);
    const QSizeF size(pageWidth * scale, pageHeight * scale);
    pageRect = QRectF(client.center() - QPointF(size.width() / 2, size.height() / 2), size);
    return scale;
}

CPagePreviewWnd::CPagePreviewWnd(QWidget* parent) : QWidget(parent) {
    setObjectName("1091");
    // Without tracking, Qt sends moves only while a button is down, and the hover that picks the
    // margin line and cursor would not happen.
    setMouseTracking(true);
    setMinimumSize(170, 210);
}

void CPagePreviewWnd::SetPage(int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                              int32_t bottom, bool background) {
    m_width = width;
    m_height = height;
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_background = background;
    update();
}

double CPagePreviewWnd::PageRect(const QRectF& client, QRectF& pageRect) const {
    return ComputePreviewPageRect(client, m_width, m_height, pageRect);
}

QPointF CPagePreviewWnd::ClientToPage(const QPointF& point) const {
    QRectF page;
    const double scale = PageRect(QRectF(rect()), page);
    // No page is drawn at scale 0, so the origin is returned instead of dividing by zero.
    // Otherwise points beside the page map to negative values or beyond its size.
    if (scale <= 0)
        return {};
    return (point - page.topLeft()) / scale;
}

QImage CPagePreviewWnd::Render() const {
    // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QRectF page;
    const double scale = PageRect(QRectF(image.rect()), page);
    const QColor shadow = palette().color(QPalette::Dark);
    if (m_background) {
        painter.fillRect(image.rect(), palette().color(QPalette::Button));
        painter.fillRect(page.translated(4, 4), shadow);
    }
    // An empty page has no lines to draw, and leaving here also ensures the clamps below get a
    // rectangle with ordered edges.
    if (scale <= 0)
        return image;
    painter.fillRect(page, Qt::white);
    painter.setPen(QPen(shadow, 1));
    // Margins larger than the page would put their lines outside it; they are drawn on the page's
    // edge instead, while the stored margins stay as they are.
    const auto clampX = [&](double x) { return std::clamp(x, page.left(), page.right()); };
    const auto clampY = [&](double y) { return std::clamp(y, page.top(), page.bottom()); };
    const double left = clampX(page.left() + m_left * scale);
    const double right = clampX(page.right() - m_right * scale);
    const double top = clampY(page.top() + m_top * scale);
    const double bottom = clampY(page.bottom() - m_bottom * scale);
    painter.drawLine(QPointF(left, page.top()), QPointF(left, page.bottom()));
    painter.drawLine(QPointF(right, page.top()), QPointF(right, page.bottom()));
    painter.drawLine(QPointF(page.left(), top), QPointF(page.right(), top));
    painter.drawLine(QPointF(page.left(), bottom), QPointF(page.right(), bottom));
    return image;
}

void CPagePreviewWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), Render());
}

void CPagePreviewWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    emit MouseMoved(ClientToPage(point), rect().contains(point.toPoint()),
                    (event->buttons() & Qt::LeftButton) != 0);
}

void CPagePreviewWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    emit MousePressed(ClientToPage(point), rect().contains(point.toPoint()));
}

void CPagePreviewWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    emit MouseReleased(ClientToPage(point), rect().contains(point.toPoint()));
}

// ---- The dialog

CPageTemplateSettings::CPageTemplateSettings(QWidget* parent, const IPropertiesOwner* programSettings)
    : QDialog(parent), m_model(programSettings != nullptr &&
                               programSettings->GetPreferenceInt(CPageTemplate::kSettingMetricUnits) > 0),
      m_templateSet(std::make_unique<CPageTemplateSet>()) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    BuildControls();
    ShowModel();
}

// Defined here because the header only forward-declares CPageTemplateSet, and the unique_ptr needs
// the complete type to delete it.
CPageTemplateSettings::~CPageTemplateSettings() = default;

void CPageTemplateSettings::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* fields = new QVBoxLayout;
    const QString unitName =
        QString::fromStdString(LoadString(m_model.IsMetric() ? kCentimetresText : kInchesText));

    auto* paperGrid = new QGridLayout;
    m_paper = new QComboBox(this);
    m_paper->setObjectName("1137");
    for (const char* text : CPageMarginsModel::kPaperTexts)
        m_paper->addItem(QString::fromUtf8(text));
    m_orientation = new QComboBox(this);
    m_orientation->setObjectName("1138");
    for (const char* text : CPageMarginsModel::kOrientationTexts)
        m_orientation->addItem(QString::fromUtf8(text));
    auto* paperLabel = new QLabel("Type of &Page:", this);
    paperLabel->setBuddy(m_paper);
    auto* orientationLabel = new QLabel("&Orientation:", this);
    orientationLabel->setBuddy(m_orientation);
    paperGrid->addWidget(paperLabel, 0, 0);
    paperGrid->addWidget(m_paper, 0, 1, 1, 3);
    paperGrid->addWidget(orientationLabel, 1, 0);
    paperGrid->addWidget(m_orientation, 1, 1, 1, 3);

    // One row per length: label, edit, the spin's two buttons and the unit.
    const auto addLength = [&](QGridLayout* grid, int row, ELength length) {
        const SLengthControl& control = kLengths[length];
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(control.editId));
        edit->setMaximumWidth(70);
        auto* label = new QLabel(QString::fromUtf8(control.mnemonicLabel), this);
        label->setBuddy(edit);
        auto* up = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        up->setObjectName(QString::number(control.spinId));
        auto* down = new QToolButton(this);
        down->setArrowType(Qt::DownArrow);
        for (QToolButton* button : {up, down}) {
            button->setFixedSize(16, 11);
            // A held button keeps emitting clicked, so the length goes on stepping until Step
            // refuses at the end of the range.
            button->setAutoRepeat(true);
        }
        auto* spin = new QVBoxLayout;
        spin->setSpacing(0);
        spin->addWidget(up);
        spin->addWidget(down);
        auto* unit = new QLabel(unitName, this);
        unit->setObjectName(QString::number(kUnitLabelIds[length]));
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addLayout(spin, row, 2);
        grid->addWidget(unit, row, 3);
        m_edits[length] = edit;
        m_spinButtons[length] = {up, down};
        connect(edit, &QLineEdit::textEdited, this, [this, length](const QString& text) {
            if (m_updating & 1)
                return;
            m_model.TypeText(length, text.toStdString());
            ShowModel();
        });
        connect(up, &QToolButton::clicked, this, [this, length] { StepLength(length, 1); });
        connect(down, &QToolButton::clicked, this, [this, length] { StepLength(length, -1); });
    };
    addLength(paperGrid, 2, CPageMarginsModel::Width);
    addLength(paperGrid, 3, CPageMarginsModel::Height);
    fields->addLayout(paperGrid);

    auto* margins = new QGroupBox("Margins", this);
    auto* marginGrid = new QGridLayout(margins);
    addLength(marginGrid, 0, CPageMarginsModel::Top);
    addLength(marginGrid, 1, CPageMarginsModel::Bottom);
    addLength(marginGrid, 2, CPageMarginsModel::Left);
    addLength(marginGrid, 3, CPageMarginsModel::Right);
    fields->addWidget(margins);

    auto* nameRow = new QHBoxLayout;
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName("1185");
    auto* nameLabel = new QLabel("&Name:", this);
    nameLabel->setBuddy(m_nameEdit);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_nameEdit);
    fields->addLayout(nameRow);
    fields->addStretch(1);
    columns->addLayout(fields);

    m_preview = new CPagePreviewWnd(this);
    columns->addWidget(m_preview, 1);
    layout->addLayout(columns);
    layout->addWidget(CreateOkCancelButtons(*this));

    // Connected after the rows were added: filling an empty combo selects its first row and
    // signals the change, which would otherwise choose a paper during construction. The bit 2
    // check similarly ignores the changes ShowModel makes itself.
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_updating & 2)
            return;
        m_model.ChoosePaper(index);
        ShowModel();
    });
    connect(m_orientation, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_updating & 2)
            return;
        m_model.ChooseOrientation(index);
        ShowModel();
    });
    connect(m_nameEdit, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.SetNameText(text.toStdString()); });
    connect(m_preview, &CPagePreviewWnd::MouseMoved, this,
            [this](QPointF point, bool inside, bool leftButton) {
                // The lines to drag are picked while hovering and stay fixed while the button is
                // held, so a margin dragged past another line does not hand the drag over to it.
                if (!leftButton) {
                    m_dragFlags = inside ? m_model.HitTest(point.x(), point.y()) : 0;
                    ShowCursor();
                    return;
                }
                // Moves outside the thumbnail are ignored; the margin stays where the last point
                // inside put it.
                if (inside && m_dragFlags != 0) {
                    m_model.Drag(m_dragFlags, point.x(), point.y());
                    ShowModel();
                }
            });
    // Relies on the flags from the last hover. The grab keeps mouse events coming to the
    // thumbnail, so a release outside it still ends the drag.
    connect(m_preview, &CPagePreviewWnd::MousePressed, this, [this](QPointF, bool inside) {
        if (m_dragFlags != 0 && inside) {
            m_capturing = true;
            m_preview->grabMouse();
        }
    });
    connect(m_preview, &CPagePreviewWnd::MouseReleased, this, [this](QPointF, bool inside) {
        // A release without a grab of ours, such as after a press away from the lines, must not
        // release the mouse.
        if (!m_capturing)
            return;
        m_capturing = false;
        m_preview->releaseMouse();
        // Outside, no line is under the mouse any more. Inside, the flags are kept, so another
        // press can continue with the same line without a move first.
        if (!inside) {
            m_dragFlags = 0;
            ShowCursor();
        }
    });
}

void CPageTemplateSettings::ShowCursor() {
    switch (CPageMarginsModel::CursorFor(m_dragFlags)) {
    case CPageMarginsModel::CursorVertical:
        m_preview->setCursor(Qt::SizeVerCursor);
        break;
    case CPageMarginsModel::CursorHorizontal:
        m_preview->setCursor(Qt::SizeHorCursor);
        break;
    case CPageMarginsModel::CursorDiagonalNwSe:
        m_preview->setCursor(Qt::SizeFDiagCursor);
        break;
    case CPageMarginsModel::CursorDiagonalNeSw:
        m_preview->setCursor(Qt::SizeBDiagCursor);
        break;
    case CPageMarginsModel::CursorArrow:
        m_preview->unsetCursor();
        break;
    }
}

void CPageTemplateSettings::SetTemplate(const CPageTemplate& pageTemplate) {
    m_model.Open(pageTemplate);
    ShowModel();
}

// Call after any change to the model that the controls should show. Setting widgets can signal
// back into the handlers, so m_updating marks the program's own writes: bit 1 for texts, bit 2 for
// combos.
void CPageTemplateSettings::ShowModel() {
    m_updating |= 1;
    const bool sizeEnabled = m_model.IsSizeEnabled();
    for (int i = 0; i < CPageMarginsModel::LengthCount; ++i) {
        const ELength length = ELength(i);
        const QString text = QString::fromStdString(m_model.GetText(length));
        // Setting a text moves the cursor to the end. Skipping equal text lets the user go on
        // typing in mid-text, since TypeText stores the text exactly as typed.
        if (m_edits[i]->text() != text)
            m_edits[i]->setText(text);
        const bool enabled = !IsSize(length) || sizeEnabled;
        m_edits[i]->setEnabled(enabled);
        m_spinButtons[i].first->setEnabled(enabled);
        m_spinButtons[i].second->setEnabled(enabled);
    }
    const QString name = QString::fromStdString(m_model.GetNameText());
    if (m_nameEdit->text() != name)
        m_nameEdit->setText(name);
    m_updating &= ~1;
    m_updating |= 2;
    m_paper->setCurrentIndex(m_model.GetPaperIndex());
    m_orientation->setCurrentIndex(m_model.GetOrientationIndex());
    m_updating &= ~2;
    ShowPreview();
}

void CPageTemplateSettings::ShowPreview() {
    const CPageTemplate& t = m_model.GetTemplate();
    m_preview->SetPage(t.width, t.height, t.leftMargin, t.topMargin, t.rightMargin, t.bottomMargin, true);
}

void CPageTemplateSettings::StepLength(ELength length, int32_t delta) {
    // A refused step changed nothing, so there is nothing to show again.
    if (m_model.Step(length, delta))
        ShowModel();
}

bool CPageTemplateSettings::TakeValues() {
    if (const std::optional<ELength> refused = m_model.Accept()) {
        MessageBoxText(kEnterNumberMessage, "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        // Focus goes to the first refused edit with its text selected, so that typing replaces it.
        m_edits[*refused]->setFocus();
        m_edits[*refused]->selectAll();
        return false;
    }
    return true;
}

// The dialog closes with OK only once the texts pass; otherwise it stays open for correction.
void CPageTemplateSettings::accept() {
    if (TakeValues())
        QDialog::accept();
}

// Inside the request 1 stands for OK and 2 for cancelled, whether the answer comes from a script
// or from exec.
bool CPageTemplateSettings::DoModal() {
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            question.text = m_model.GetNameText();
            question.filters = {kPaperLabel, kOrientationLabel};
            for (const SLengthControl& control : kLengths)
                question.filters.emplace_back(control.label);
            question.filters.emplace_back(kNameLabel);
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            // Actions run in order through the same model calls as the controls, so order matters:
            // "Type of Page=Custom" has to precede "Page Width=9", which is ignored for standard
            // paper. Unknown labels and row texts that match no row do nothing.
            for (const SDialogAction& action : ParseDialogActions(answer.paths)) {
                if (action.label == kPaperLabel) {
                    for (size_t i = 0; i < CPageMarginsModel::kPaperTexts.size(); ++i)
                        if (action.value == CPageMarginsModel::kPaperTexts[i])
                            m_model.ChoosePaper(int(i));
                } else if (action.label == kOrientationLabel) {
                    for (size_t i = 0; i < CPageMarginsModel::kOrientationTexts.size(); ++i)
                        if (action.value == CPageMarginsModel::kOrientationTexts[i])
                            m_model.ChooseOrientation(int(i));
                } else if (action.label == kNameLabel) {
                    m_model.SetNameText(action.value);
                } else {
                    for (int i = 0; i < CPageMarginsModel::LengthCount; ++i)
                        if (action.label == kLengths[i].label)
                            m_model.TypeText(ELength(i), action.value);
                }
            }
            ShowModel();
            // The actions have already changed the model by now, even on cancel; the result tells
            // the caller not to take the template.
            if (answer.button != 1)
                return 2;
            // The scripted user cannot type again: a refused text ends the dialog as cancelled.
            return TakeValues() ? 1 : 2;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

// The dialog edits its own copy, so on cancel the caller's template is unchanged. On OK the copy
// is assigned back while the dialog that owns it still exists.
bool RunPageTemplateSettings(CPageTemplate& pageTemplate, const IPropertiesOwner* programSettings,
                             QWidget* parent) {
    CPageTemplateSettings dialog(parent, programSettings);
    dialog.SetTemplate(pageTemplate);
    if (!dialog.DoModal())
        return false;
    pageTemplate = dialog.GetTemplate();
    return true;
}
