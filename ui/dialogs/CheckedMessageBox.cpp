/*
 * Runs a message box whose texts, button set and check state are stored in members first and shown
 * afterwards. The show operations end in Show(), which arms the box and calls DoModal(); that
 * prepares the controls from a computed layout, then asks either the scripted answerer or the
 * user. A button click stores the check state before it closes the box with a result code, so the
 * state can be read once the call returns. Options such as the default button must be set before a
 * show operation, because it returns only when the box is done.
 */
#include "ui/dialogs/CheckedMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// May still return null when no window of the program is active; the box then has no parent.
QWidget* MainWindowOf(QWidget* parent) {
    if (parent != nullptr)
        return parent;
    return QApplication::activeWindow();
}

} // namespace

CCheckedMessageBox::CCheckedMessageBox(QWidget* parent) : QDialog(parent) {
    setObjectName("checkedMessageBox");
    m_icon = new QLabel(this);
    m_icon->setObjectName("icon");
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName("text");
    // Left to itself, QLabel guesses the format and could take a text with angle brackets for rich
    // text.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_checkBox = new QCheckBox(this);
    m_checkBox->setObjectName("checkBox");
    for (int i = 0; i < 3; ++i) {
        m_buttons[size_t(i)] = new QPushButton(this);
        m_buttons[size_t(i)]->setObjectName(QString("button%1").arg(i + 1));
        // Push buttons in a QDialog are auto-default otherwise, and the focused one would take
        // Enter away from the default chosen in Prepare().
        m_buttons[size_t(i)]->setAutoDefault(false);
        connect(m_buttons[size_t(i)], &QPushButton::clicked, this, [this, i] { OnButton(i + 1); });
    }
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

CCheckedMessageBox::~CCheckedMessageBox() = default;

int CCheckedMessageBox::Show(const std::string& caption, const std::string& text,
                             const std::string& checkText, uint32_t style, int checkState) {
    m_caption = caption;
    m_text = text;
    m_checkText = checkText;
    m_style = style;
    m_checkState = checkState;
    m_armed = true;
    return DoModal();
}

int CCheckedMessageBox::ShowIds(uint32_t captionId, uint32_t textId, uint32_t checkTextId, uint32_t style,
                                int checkState) {
    return Show(LoadString(captionId), LoadString(textId), LoadString(checkTextId), style, checkState);
}

int CCheckedMessageBox::ShowCustom(uint32_t captionId, uint32_t textId, uint32_t checkTextId,
                                   const char* button1, const char* button2, const char* button3,
                                   int checkState) {
    // The first missing text decides: with button2 null the style is 0, whatever button3 holds.
    uint32_t style = button2 == nullptr ? 0 : button3 == nullptr ? 4 : 3;
    m_customTexts = true;
    // A std::string must not be built from a null pointer, so a missing text becomes an empty one.
    m_buttonTexts = {button1 ? button1 : "", button2 ? button2 : "", button3 ? button3 : ""};
    return ShowIds(captionId, textId, checkTextId, style, checkState);
}

int CCheckedMessageBox::ShowCustomIds(uint32_t captionId, uint32_t textId, uint32_t checkTextId,
                                      uint32_t button1Id, uint32_t button2Id, uint32_t button3Id,
                                      uint32_t extraStyle, int checkState, int defaultButton) {
    uint32_t style = button2Id == 0 ? 0 : button3Id == 0 ? 4 : 3;
    // The custom texts have to be in place before ShowIds(), which runs the box at once.
    m_customTexts = true;
    m_buttonTexts = {LoadString(button1Id), button2Id ? LoadString(button2Id) : std::string(),
                     button3Id ? LoadString(button3Id) : std::string()};
    m_defaultButton = defaultButton;
    // The extra bits are merged into the button set chosen above, so they must leave its bits
    // alone: 4 with an extra 1 would become 5, another set.
    return ShowIds(captionId, textId, checkTextId, style | extraStyle, checkState);
}

int CCheckedMessageBox::ShowChoiceIds(uint32_t captionId, const std::string& text, uint32_t button1Id,
                                      uint32_t button2Id) {
    m_customTexts = true;
    m_buttonTexts = {LoadString(button1Id), LoadString(button2Id), std::string()};
    m_showCheckBox = false;
    return Show(LoadString(captionId), text, std::string(), 4, 0);
}

// Sets up to 5 take the platform box's result codes. For a higher value button 1 gives 1 and the
// others 0, which OnButton() takes as "stay open".
int CCheckedMessageBox::ResultOf(int button) const {
    const uint32_t set = m_style & MessageBoxStyle::ButtonMask;
    if (set > 5)
        return button == 1 ? 1 : 0;
    return GetMessageBoxButtonResult(m_style, button);
}

int CCheckedMessageBox::DoModal() {
    if (!m_armed)
        return -1;
    const int result = RunOnUiThread([this] { return Answer(); });
    // The box closed: it is unarmed and its custom texts are gone.
    m_armed = false;
    // Only the arming and the custom texts end with the run; the default button, the enabled mask
    // and the check-box switch carry over to the next showing of the same object.
    m_customTexts = false;
    m_buttonTexts = {};
    return result;
}

int CCheckedMessageBox::Answer() {
    // Needed for the scripted path too: the button labels put in the question come from the layout
    // computed here.
    Prepare();
    if (IUiAnswerer* answerer = GetUiAnswerer()) {
        SUiQuestion question;
        question.kind = SUiQuestion::CheckedMessageBox;
        question.text = m_text;
        question.caption = m_caption;
        question.style = m_style;
        question.checkText = m_showCheckBox ? m_checkText : std::string();
        question.checkState = m_checkState;
        for (const std::string& label : m_layout.labels)
            if (!label.empty())
                question.buttons.push_back(label);
        SUiAnswer answer = answerer->Answer(question);
        m_checkState = answer.checkState;
        // The answer's number is returned as it stands, without going through ResultOf(), so it
        // has to be the result code the caller expects.
        return answer.button;
    }
    return exec();
}

SCheckedBoxMetrics CCheckedMessageBox::GetMetrics() const {
    SCheckedBoxMetrics m;
    const QFontMetrics font(this->font());
    m.charHeight = font.height();
    // The font metrics are captured by value because the function outlives this call inside the
    // returned metrics.
    m.textWidth = [font](std::string_view line) {
        return font.horizontalAdvance(QString::fromUtf8(line.data(), qsizetype(line.size())));
    };
    const QStyle* s = style();
    m.checkMarkWidth = s->pixelMetric(QStyle::PM_IndicatorWidth);
    m.checkMarkHeight = s->pixelMetric(QStyle::PM_IndicatorHeight);
    m.edgeWidth = m.edgeHeight = s->pixelMetric(QStyle::PM_DefaultFrameWidth);
    m.iconWidth = m.iconHeight = s->pixelMetric(QStyle::PM_MessageBoxIconSize);
    // The template's button is 52 × 14 dialog units: a unit is a quarter of the average character width
    // across and an eighth of the character height down.
    m.buttonWidth = DialogUnitsToPixels(*this, 52);
    // Multiplied before dividing to keep the fraction: a height of 13 gives 182 / 8 = 22, where 13
    // / 8 first would leave only 14.
    m.buttonHeight = 14 * font.height() / 8;
    // Qt places the client area itself: the window frame and caption do not enter the client layout.
    m.frameWidth = m.frameHeight = m.captionHeight = 0;
    QScreen* screen = QApplication::primaryScreen();
    // The available area can start away from 0, 0, so its origin is passed on along with its size;
    // without a screen a fixed size stands in.
    const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    m.desktop = {desktop.x(), desktop.y(), desktop.width(), desktop.height()};
    return m;
}

void CCheckedMessageBox::Prepare() {
    setWindowTitle(Q(m_caption));
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxWarning;
    switch (m_style & MessageBoxStyle::IconMask) {
    case MessageBoxStyle::IconHand:
        icon = QStyle::SP_MessageBoxCritical;
        break;
    case MessageBoxStyle::IconQuestion:
        icon = QStyle::SP_MessageBoxQuestion;
        break;
    case MessageBoxStyle::IconAsterisk:
        icon = QStyle::SP_MessageBoxInformation;
        break;
    default:
        break; // 0x30, 0 and every other value: the exclamation icon
    }
    SCheckedBoxInput input;
    input.text = m_text;
    input.checkText = m_checkText;
    input.style = m_style;
    input.showCheckBox = m_showCheckBox;
    input.customTexts = m_customTexts;
    input.buttonTexts = m_buttonTexts;
    const SCheckedBoxMetrics metrics = GetMetrics();
    // Everything placed below comes from this layout, so the members must hold their final values
    // by now.
    m_layout = ComputeCheckedMessageBoxLayout(input, metrics);
    const int iconSize = metrics.iconWidth;
    m_icon->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(iconSize, iconSize));

    auto place = [](QWidget* widget, const SBoxRect& r) { widget->setGeometry(r.x, r.y, r.width, r.height); };
    setFixedSize(m_layout.window.width, m_layout.window.height);
    move(m_layout.window.x, m_layout.window.y);
    place(m_icon, m_layout.icon);
    // The text keeps "\r" and "\n" as line breaks, as the layout counted them.
    QString text = Q(m_text);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_textLabel->setText(text);
    place(m_textLabel, m_layout.text);
    m_checkBox->setText(Q(m_checkText));
    // Any value but 0 ticks the box, yet OnButton() hands back only 0 or 1: a start value of 5
    // returns as 1 if the tick is left alone.
    m_checkBox->setChecked(m_checkState != 0);
    place(m_checkBox, m_layout.checkBox);
    m_checkBox->setVisible(m_showCheckBox);
    for (int i = 0; i < 3; ++i) {
        QPushButton* button = m_buttons[size_t(i)];
        const std::string& label = m_layout.labels[size_t(i)];
        button->setText(Q(label));
        place(button, m_layout.buttons[size_t(i)]);
        button->setVisible(!label.empty());
        // The bits run from high to low: 4, 2 and 1 for buttons 1, 2 and 3. A mask of 5 therefore
        // disables button 2 alone.
        button->setEnabled((m_enabledButtons & (4 >> i)) != 0);
        button->setDefault(false);
    }
    // Button 1 is the default unless 2 or 3 is asked for and enabled.
    int defaultButton = 1;
    // Checked after the loop, which has just set the enabled states. A request for button 3 falls
    // back to button 1 when the third label is empty.
    if ((m_defaultButton == 2 || m_defaultButton == 3) &&
        m_buttons[size_t(m_defaultButton - 1)]->isEnabled() &&
        !m_layout.labels[size_t(m_defaultButton - 1)].empty())
        defaultButton = m_defaultButton;
    m_buttons[size_t(defaultButton - 1)]->setDefault(true);
}

void CCheckedMessageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    for (QPushButton* button : m_buttons)
        if (button->isDefault() && button->isEnabled())
            button->setFocus();
}

void CCheckedMessageBox::OnButton(int button) {
    // Read before done(), which ends the modal run; the callers fetch the state right after it.
    m_checkState = m_checkBox->isChecked() ? 1 : 0;
    const int result = ResultOf(button);
    if (result != 0)
        done(result);
}

void CCheckedMessageBox::reject() {
    // Esc and the close box act as button 2 where the style has one; a box with OK alone stays open.
    const uint32_t set = m_style & MessageBoxStyle::ButtonMask;
    if (set >= 1 && set <= 5)
        OnButton(2);
}

int CheckedMessageBox(uint32_t captionId, uint32_t textId, uint32_t checkTextId, uint32_t style,
                      int* checkState, QWidget* parent) {
    CCheckedMessageBox box(MainWindowOf(parent));
    int result = box.ShowIds(captionId, textId, checkTextId, style, checkState ? *checkState : 1);
    // Copied back whichever button closed the box, so a caller that treats one of them as a cancel
    // has to ignore the new state itself.
    if (checkState)
        *checkState = box.GetCheckState();
    return result;
}

int CheckedMessageBoxCustom(uint32_t captionId, uint32_t textId, uint32_t checkTextId, const char* button1,
                            const char* button2, const char* button3, int* checkState) {
    // This form takes no parent, so the box belongs to the window active at the time of the call.
    CCheckedMessageBox box(MainWindowOf(nullptr));
    int result = box.ShowCustom(captionId, textId, checkTextId, button1, button2, button3,
                                checkState ? *checkState : 1);
    if (checkState)
        *checkState = box.GetCheckState();
    return result;
}

int CheckedMessageBoxCustomIds(uint32_t captionId, uint32_t textId, uint32_t checkTextId, uint32_t button1Id,
                               uint32_t button2Id, uint32_t button3Id, uint32_t extraStyle, int* checkState,
                               int defaultButton) {
    CCheckedMessageBox box(MainWindowOf(nullptr));
    // A default button other than 2 or 3 leaves button 1 as the default.
    int result = box.ShowCustomIds(captionId, textId, checkTextId, button1Id, button2Id, button3Id,
                                   extraStyle, checkState ? *checkState : 1, defaultButton);
    if (checkState)
        *checkState = box.GetCheckState();
    return result;
}
