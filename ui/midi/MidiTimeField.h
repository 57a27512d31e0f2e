#pragma once

#include <QObject>
#include <cstdint>

class CMidiPart;
class CMidiSpinButtons;
class QLineEdit;

// The tick a snap gives: the nearer of the reference and the multiple of the grid nearest to the tick (the
// multiple when both are as near); the tick itself for a grid below 2.
int32_t SnapMidiTime(int32_t tick, int32_t reference, int32_t grid);

// A time field of the paste and selection dialogs: an edit that shows an absolute tick as the sequence shows
// times (measure:beat:tick or plain ticks) and a pair of spin buttons. Every change of the text is read at
// once: a text that reads as no time is refused (undone with the error beep, the whole text selected), a
// readable one becomes the field's tick and the edit's undo buffer is emptied, so that the next refusal
// returns to it. What leaving the edit and the spins do belongs to the dialog (Left and Stepped).
class CMidiTimeField : public QObject {
    Q_OBJECT
public:
    // The part reads and writes the texts; without one no text reads as a time.
    CMidiTimeField(const CMidiPart* part, QLineEdit* edit, CMidiSpinButtons* spin, QObject* parent);

    // The tick, -1 for none.
    int32_t GetTick() const { return m_tick; }
    // Stores the tick and writes its text (empty for a negative tick), emptying the undo buffer.
    void ShowTick(int32_t tick);
    // The tick the current text reads as, -1 when it reads as none.
    int32_t ParseText() const;
    QLineEdit* GetEdit() const { return m_edit; }

signals:
    // The edit lost the focus (or Return was pressed in it).
    void Left();
    // Spin up (+1) or down (-1).
    void Stepped(int delta);

private:
    void OnTextEdited();

    const CMidiPart* m_part;
    QLineEdit* m_edit;
    int32_t m_tick = -1;
    bool m_busy = false;
};
