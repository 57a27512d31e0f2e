/*
 * Keeps its own 0 or 1 value and adds the variant to the slot base it picks: checked with variant
 * 2 draws slot 3 + 2 = 5.
 */
#include "ui/playback/kit/MCCheckBox.h"

#include <QMouseEvent>

CMCCheckBox::CMCCheckBox(QWidget* parent) : CMCButton(parent) {}

void CMCCheckBox::SetChecked(int checked) {
    m_checked = checked != 0 ? 1 : 0;
    update();
}

int CMCCheckBox::ChooseImageSlot() const {
    return (m_checked != 0 ? kCheckedSlot : kNormalSlot) + m_variant;
}

void CMCCheckBox::mousePressEvent(QMouseEvent* event) {
    CMCButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_checked = 1 - m_checked;
    update();
}
