/*
 * Refills a key list while the combo's signals are blocked, so listeners see neither the clearing
 * nor the new selection; row r holds key 127 - r.
 */
#include "ui/instruments/KeyComboBox.h"

#include <QComboBox>

#include "midi/model/MidiNote.h"
#include "score/instruments/InstrumentSets.h"

void FillKeyComboBox(QComboBox& combo, bool drums, int drumSet) {
    const QSignalBlocker blocker(combo);
    combo.clear();
    for (int key = 127; key >= 0; --key) {
        const std::string text = drums ? GetDrumName(key, drumSet) : FormatNoteName(key);
        combo.addItem(QString::fromStdString(text), key);
    }
    combo.setCurrentIndex(0);
}
