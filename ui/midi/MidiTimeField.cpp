#include "ui/midi/MidiTimeField.h"

#include <QLineEdit>
#include <cstdlib>

#include "midi/model/MidiPart.h"
#include "ui/midi/MidiNumberField.h"

int32_t SnapMidiTime(int32_t tick, int32_t reference, int32_t grid) {
    if (grid < 2)
        return tick;
    // Nearest multiple, halves rounded up, in 64 bits so that ticks near the top of the range stay exact.
    const int64_t multiple = (int64_t(tick) + grid / 2) / grid * grid;
    const int64_t toMultiple = std::llabs(multiple - tick);
    const int64_t toReference = std::llabs(int64_t(reference) - tick);
    if (toReference < toMultiple)
        return reference;
    return multiple > INT32_MAX ? int32_t(multiple - grid) : int32_t(multiple);
}

CMidiTimeField::CMidiTimeField(const CMidiPart* part, QLineEdit* edit, CMidiSpinButtons* spin,
                               QObject* parent)
    : QObject(parent), m_part(part), m_edit(edit) {
    connect(m_edit, &QLineEdit::textEdited, this, &CMidiTimeField::OnTextEdited);
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        if (!m_busy)
            emit Left();
    });
    if (spin)
        connect(spin, &CMidiSpinButtons::Stepped, this, &CMidiTimeField::Stepped);
    SelectWholeTextOnFocus(m_edit);
}

int32_t CMidiTimeField::ParseText() const {
    return m_part ? m_part->ParseTickText(m_edit->text().toStdString()) : -1;
}

void CMidiTimeField::ShowTick(int32_t tick) {
    m_tick = tick < 0 ? -1 : tick;
    m_busy = true;
    // Setting the text empties the edit's undo buffer.
    m_edit->setText(m_tick < 0 || !m_part ? QString() : QString::fromStdString(m_part->FormatTime(m_tick)));
    m_busy = false;
}

void CMidiTimeField::OnTextEdited() {
    if (m_busy)
        return;
    const int32_t tick = ParseText();
    m_busy = true;
    if (tick < 0) {
        RefuseTypedText(m_edit, true);
    } else {
        m_tick = tick;
        // The text stays as typed; setting it again only empties the undo buffer.
        const int cursor = m_edit->cursorPosition();
        m_edit->setText(m_edit->text());
        m_edit->setCursorPosition(cursor);
    }
    m_busy = false;
}
