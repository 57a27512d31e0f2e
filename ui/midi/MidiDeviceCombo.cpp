/*
 * Rebuilds a drop-down list from the output devices that the mask activates. Callers should
 * identify a device by its item data, not its row, because skipped devices and the optional first
 * entry shift the rows.
 */
#include "ui/midi/MidiDeviceCombo.h"

#include <QComboBox>
#include <bit>

#include "midi/playback/MidiDeviceManager.h"
#include "platform/StringTable.h"

namespace {

constexpr uint32_t kAllDevicesText = 24660;

} // namespace

void FillDeviceCombo(const CMidiDeviceManager& manager, uint32_t mask, QComboBox& combo, int kind,
                     bool addAll) {
    // Signals stay blocked until return, so refilling does not look like a choice to listeners.
    const QSignalBlocker blocker(combo);
    combo.clear();
    // This counts mask bits, not listed devices: 0b101 has two and qualifies, 0b100 does not.
    if (addAll && std::popcount(mask) > 1)
        combo.addItem(QString::fromStdString(LoadString(kAllDevicesText)), -1);
    for (const CMidiOutDevice& device : manager.GetOutputDevices()) {
        if (!device.IsActive(mask))
            continue;
        const int32_t index = device.GetIndex();
        QString text;
        switch (kind) {
        case DeviceComboIndex:
            text = QString::number(index);
            break;
        case DeviceComboLetter:
            // Index 2 gives 'C'.
            text = QChar(char16_t(u'A' + index));
            break;
        default:
            text = QString::fromStdString(device.GetName());
            break;
        }
        combo.addItem(text, index);
    }
    combo.setCurrentIndex(combo.count() > 0 ? 0 : -1);
}
