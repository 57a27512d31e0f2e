/*
 * Shows a frameless modal window of picture buttons, each standing for one main-window command,
 * and posts the command of the one chosen. The static row table feeds everything: the constructor
 * makes a button and a label from each row, the model looks up descriptions in it, and a scripted
 * answer is matched against its labels. Mouse events become the buttons' Hovered and Clicked
 * signals, which lead to the model's description and to Choose. A global pointer is set in the
 * constructor and cleared when the window ends, so that other code can find the window and close
 * it.
 */
#include "ui/dialogs/TaskDlg.h"

#include <QBitmap>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "ui/dialogs/BitmapResources.h"

namespace {

constexpr const char* kTitle = "Quillora Task Window";
constexpr const char* kChoose = "Choose an action";
constexpr const char* kHint = "Open this window any time with \u201cCtrl + W\u201d";
constexpr uint32_t kRecentTextId = 63534;

// The window's geometry (template 348): eight slots of labels in a row, each button centred above its label
// with its top 65 pixels above the label's top; the description below them.
constexpr int kSlotLeft = 16, kSlotWidth = 92, kLabelTop = 130, kLabelWidth = 86, kLabelHeight = 30;
constexpr int kButtonAbove = 65;
// 2 * 16 + 7 * 92 = 676 pixels: room for seven slots although there are eight rows, since 106 and
// 107 share one.
constexpr int kWidth = 2 * kSlotLeft + 7 * kSlotWidth, kHeight = 236;

// The open window, registered while it runs.
CTaskDlg* g_openTaskDlg = nullptr;

const QColor kTransparent(255, 0, 255);

} // namespace

// ---- The model

const std::vector<CTaskModel::SRow>& CTaskModel::GetRows() {
    // Built on the first call and unchanged afterwards, so the pointers FindRow hands out stay
    // valid. The order of the rows is the order on screen, and the ids run on without gaps because
    // the label names are computed from them.
    static const std::vector<SRow> rows = {
        {100, "Recent score", 63529, kRecentTextId, {41712, 41713, 41714}},
        {101, "Browse for Files", 32914, 63535, {41697, 41698, 41699}},
        {102, "Scan Music", 32867, 63531, {41721, 41722, 41723}},
        {103, "Recognize Scans", 32863, 63532, {41718, 41719, 41720}},
        {104, "New ZUD file", 57600, 63536, {41709, 41710, 41711}},
        {105, "MIDI to ZUD", 63530, 63537, {41706, 41707, 41708}},
        // The slot of 106 is kept empty and hidden: it has no command.
        {106, "", 0, 0, {0, 0, 0}},
        {107, "Image Editor", 63528, 63533, {41700, 41701, 41702}},
    };
    return rows;
}

const CTaskModel::SRow* CTaskModel::FindRow(int id) {
    for (const SRow& row : GetRows())
        if (row.id == id)
            return &row;
    return nullptr;
}

bool CTaskModel::IsShown(int id) const {
    if (id == 106)
        return false;
    // The slot of 100 stays blank when its button is hidden; the others do not move up.
    if (id == 100)
        return !m_recentScore.empty();
    return FindRow(id) != nullptr;
}

void CTaskModel::OnHover(int id, int left) {
    // Entering a button that is already current does nothing, so its string is not loaded again.
    if (left == 0 && id != m_hoverId) {
        const SRow* row = FindRow(id);
        // An unknown id, or a row without a description, leaves the current description as it is.
        if (row == nullptr || row->textId == 0)
            return;
        m_hoverId = id;
        m_description = LoadString(row->textId);
        if (id == 100)
            m_description += "\n" + m_recentScore;
    } else if (left == 1 && id == m_hoverId) {
        // Only the current button may clear the text. If 102 is entered before the leave of 101
        // arrives, m_hoverId is already 102 and the late leave is ignored, so the new description
        // survives.
        m_hoverId = 0;
        m_description.clear();
    }
}

// ---- The button

CTaskButton::CTaskButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize, kSize);
    // Without tracking, Qt sends move events only while a mouse button is held, and mouseMoveEvent
    // could not notice the mouse coming in.
    setMouseTracking(true);
}

bool CTaskButton::Create(QWidget* parent, int id, int x, int y, int normalId, int pressedId, int hoverId) {
    bool loaded = true;
    // Same order as EState, because paintEvent picks the picture with m_state as the index.
    const int ids[3] = {normalId, pressedId, hoverId};
    for (int state = 0; state < 3; ++state) {
        QPixmap picture = LoadBitmapResource(ids[state]);
        if (picture.isNull()) {
            // The other pictures are still loaded. The missing one stays a null pixmap, which
            // draws nothing, so just the face shows in that state.
            loaded = false;
            continue;
        }
        picture.setMask(picture.createMaskFromColor(kTransparent, Qt::MaskInColor));
        m_pictures[state] = picture;
    }
    setParent(parent);
    m_id = id;
    setObjectName(QString("taskButton%1").arg(id));
    move(x, y);
    return loaded;
}

void CTaskButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The face is painted before the opacity is lowered, so on a disabled button only the picture
    // fades.
    painter.fillRect(rect(), palette().color(QPalette::Button));
    // A button whose command the main window does not take is drawn faded.
    if (!isEnabled())
        painter.setOpacity(0.35);
    painter.drawPixmap(0, 0, m_pictures[m_state]);
}

void CTaskButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_state = Pressed;
    update();
}

void CTaskButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_state = Hover;
    update();
    // Emitted last, after the button's own state is settled, because the window's handler ends the
    // dialog.
    emit Clicked(m_id);
}

void CTaskButton::mouseMoveEvent(QMouseEvent* event) {
    // Normal means the mouse was not over the button until now, so the first move counts as the
    // entry and later moves send no signal.
    if (m_state == Normal)
        emit Hovered(m_id, 0);
    m_state = (event->buttons() & Qt::LeftButton) ? Pressed : Hover;
    update();
}

void CTaskButton::leaveEvent(QEvent*) {
    if (m_state == Hover)
        emit Hovered(m_id, 1);
    m_state = Normal;
    update();
}

// ---- The window

CTaskDlg::CTaskDlg(std::string recentScore, std::function<void(uint32_t)> post,
                   std::function<bool(uint32_t)> isEnabled, QWidget* parent)
    : QDialog(parent), m_model(std::move(recentScore)), m_post(std::move(post)),
      m_isEnabled(std::move(isEnabled)) {
    setObjectName("taskDlg");
    // No caption: the window draws its own title and its own close button.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);

    auto* title = new QLabel(kTitle, this);
    title->setObjectName(QString("static%1").arg(kTitleId));
    QFont titleFont("Arial");
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    title->setFont(titleFont);
    // The width stops 30 pixels short of the right margin, leaving the corner to the close button.
    title->setGeometry(kSlotLeft, 10, kWidth - 2 * kSlotLeft - 30, 28);
    auto* choose = new QLabel(kChoose, this);
    choose->setGeometry(kSlotLeft, 40, 300, 18);
    m_close = new QPushButton("X", this);
    m_close->setObjectName("closeButton");
    m_close->setGeometry(kWidth - 30, 6, 22, 22);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    // Opening: registered as the open task window, the buttons made above their labels, the focus on the
    // first one; 106's slot and, without a recent score, 100's are hidden.
    g_openTaskDlg = this;
    int slot = 0;
    for (const CTaskModel::SRow& row : CTaskModel::GetRows()) {
        // The hidden 106 shares the last slot with 107.
        const int x = kSlotLeft + std::min(slot, 6) * kSlotWidth;
        // Ids 100 to 105 take slots 0 to 5. 106 does not advance the counter, so 107 also gets
        // slot 6, at x = 16 + 6 * 92 = 568.
        if (row.id != 106)
            ++slot;
        auto* label = new QLabel(QString::fromUtf8(row.label), this);
        // Row 101 gives 2110 + 101 - 100, so its label is named "static2111".
        label->setObjectName(QString("static%1").arg(kFirstLabelId + row.id - 100));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        label->setGeometry(x, kLabelTop, kLabelWidth, kLabelHeight);
        auto* button = new CTaskButton(this);
        // Centred by (86 - 60) / 2 = 13 pixels from the label's left edge, with its top at 130 -
        // 65 = 65; the 60-pixel button ends 5 pixels above the label.
        button->Create(this, row.id, x + (kLabelWidth - CTaskButton::kSize) / 2, kLabelTop - kButtonAbove,
                       row.pictures[0], row.pictures[1], row.pictures[2]);
        const bool shown = m_model.IsShown(row.id);
        label->setVisible(shown);
        button->setVisible(shown);
        // A command the main window does not take yet greys its button instead of doing nothing.
        if (row.command != 0 && m_isEnabled && !m_isEnabled(row.command))
            button->setEnabled(false);
        connect(button, &CTaskButton::Clicked, this, &CTaskDlg::Choose);
        connect(button, &CTaskButton::Hovered, this, &CTaskDlg::OnHover);
        // The two lists grow together: GetLabel finds a label by the index of its button.
        m_buttons.push_back(button);
        m_labels.push_back(label);
    }
    m_description = new QLabel(this);
    m_description->setObjectName(QString("static%1").arg(kDescriptionId));
    m_description->setGeometry(kSlotLeft, kLabelTop + kLabelHeight + 8, kWidth - 2 * kSlotLeft, 36);
    m_description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* hint = new QLabel(QString::fromUtf8(kHint), this);
    hint->setGeometry(kSlotLeft, kHeight - 26, kWidth - 2 * kSlotLeft, 18);
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The window is not on screen yet, so isVisible() would be false for each button; isVisibleTo
    // tells which ones will show with it.
    for (CTaskButton* button : m_buttons)
        if (button->isVisibleTo(this) && button->isEnabled()) {
            button->setFocus();
            break;
        }
}

CTaskDlg::~CTaskDlg() {
    // If a newer window has registered itself meanwhile, its entry must stay.
    if (g_openTaskDlg == this)
        g_openTaskDlg = nullptr;
}

CTaskDlg* CTaskDlg::GetOpen() {
    return g_openTaskDlg;
}

CTaskButton* CTaskDlg::GetButton(int id) const {
    for (CTaskButton* button : m_buttons)
        if (button->GetId() == id)
            return button;
    return nullptr;
}

QLabel* CTaskDlg::GetLabel(int id) const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->GetId() == id)
            return m_labels[i];
    return nullptr;
}

void CTaskDlg::Choose(int id) {
    const CTaskModel::SRow* row = CTaskModel::FindRow(id);
    if (row == nullptr || row->command == 0 || !m_model.IsShown(id))
        return;
    // Asked again although the constructor greyed the buttons: the main window's state may have
    // changed since, and a scripted choice does not go through a button. On refusal the window
    // stays open. Without an m_isEnabled function, each shown command is accepted.
    if (m_isEnabled && !m_isEnabled(row->command))
        return;
    // The command is handed over while this window is still registered as the open one; done()
    // clears that afterwards.
    if (m_post)
        m_post(row->command);
    done(0);
}

void CTaskDlg::OnHover(int id, int left) {
    m_model.OnHover(id, left);
    m_description->setText(QString::fromStdString(m_model.GetDescription()));
}

// QDialog's accept() and reject() both end in this virtual method, so the close button, Escape and
// CloseTaskWindow pass through here too.
void CTaskDlg::done(int /*result*/) {
    // OK, Cancel, closing and a button all end the window with 0 and clear the open window.
    if (g_openTaskDlg == this)
        g_openTaskDlg = nullptr;
    QDialog::done(0);
}

int CTaskDlg::DoModal() {
    return RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kTitle;
            for (const CTaskModel::SRow& row : CTaskModel::GetRows())
                if (m_model.IsShown(row.id))
                    question.filters.emplace_back(row.label);
            question.buttons = {"X"};
            // The answer is matched by label, not by button number. "Scan Music" finds row 102 and
            // goes through Choose with the same checks as a click; an empty or unknown text
            // chooses nothing.
            const SUiAnswer answer = answerer->Answer(question);
            for (const CTaskModel::SRow& row : CTaskModel::GetRows())
                if (!answer.text.empty() && answer.text == row.label && m_model.IsShown(row.id))
                    Choose(row.id);
            // Needed when no row matched or Choose refused; after a successful choice the window
            // has already been ended.
            done(0);
            return 0;
        }
        exec();
        return 0;
    });
}

void CloseTaskWindow() {
    // This ends the modal loop but does not delete the dialog, which stays with its owner.
    if (g_openTaskDlg != nullptr)
        g_openTaskDlg->accept();
}
