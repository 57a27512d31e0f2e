/*
 * Builds a small tool window at fixed template positions and later refits it to the picture it is
 * given. The constructor places the controls with placeholder texts; Create swaps in the real
 * texts and picture and shifts the rest by the difference in size. Closing runs through reject,
 * which copies the check box into m_check before hiding.
 */
#include "ui/dialogs/CheckedWindow.h"

#include <QCheckBox>
#include <QPushButton>

#include "platform/StringTable.h"
#include "ui/dialogs/BtnBmpStatic.h"

namespace {

// Template 20782 before it fits its picture: the picture's placeholder, the check box below it and Close at
// the bottom right.
constexpr int kMargin = 7;
const QRect kPictureRect(kMargin, kMargin, 100, 60);
const QRect kCheckRect(kMargin, 75, 100, 18);
// Right-aligned with the picture: x is 7 + 100 - 75 = 32, so both end at 107.
const QRect kCloseRect(kMargin + 100 - 75, 99, 75, 24);
const QSize kWindowSize(100 + 2 * kMargin, 130);

} // namespace

CCheckedWindow::CCheckedWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("checkedWindow");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setWindowTitle("[Window Title]");
    m_picture = new CBtnBmpStatic(this);
    m_picture->setGeometry(kPictureRect);
    m_checkBox = new QCheckBox("[CheckBox Text]", this);
    m_checkBox->setObjectName("check1040");
    m_checkBox->setGeometry(kCheckRect);
    m_close = new QPushButton("&Close", this);
    m_close->setObjectName("closeButton");
    m_close->setGeometry(kCloseRect);
    m_close->setAutoDefault(false);
    setFixedSize(kWindowSize);
    connect(m_close, &QPushButton::clicked, this, &CCheckedWindow::reject);
    connect(m_picture, &CBtnBmpStatic::Notify, this, &CCheckedWindow::OnNotify);
}

bool CCheckedWindow::Create(uint32_t captionId, uint32_t checkTextId, int bitmapId, bool show) {
    const std::string caption = LoadString(captionId);
    const std::string checkText = LoadString(checkTextId);
    // The picture is tried last, so a missing string returns before any control has changed.
    if (caption.empty() || checkText.empty() || !m_picture->SetBitmap(bitmapId))
        return false;
    setWindowTitle(QString::fromStdString(caption));
    m_checkBox->setText(QString::fromStdString(checkText));
    // The picture control takes the picture's size, its top-left corner kept; the rest moves by the change.
    const QSize bitmap = m_picture->GetBitmapSize();
    // Both differences must be read before the picture is resized, or they would be zero. A 300 x
    // 200 picture gives 200 and 140, so the first fit takes the window from 114 x 130 to 314 x
    // 270.
    const int dx = bitmap.width() - m_picture->width();
    const int dy = bitmap.height() - m_picture->height();
    m_picture->setGeometry(QRect(m_picture->pos(), bitmap));
    m_close->move(m_close->pos() + QPoint(dx, dy));
    m_checkBox->setGeometry(m_checkBox->x(), m_checkBox->y() + dy, m_checkBox->width() + dx,
                            m_checkBox->height());
    setFixedSize(width() + dx, height() + dy);
    if (show)
        this->show();
    return true;
}

void CCheckedWindow::reject() {
    // m_check changes only here, so GetCheck gives the state at the last close, not the live one.
    m_check = m_checkBox->isChecked() ? 1 : 0;
    hide();
}

void CCheckedWindow::OnNotify(int /*controlId*/, uint32_t /*code*/) {}
