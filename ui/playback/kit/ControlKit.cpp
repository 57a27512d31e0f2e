/*
 * Lightens or darkens a colour by one signed step per channel.
 */
#include "ui/playback/kit/ControlKit.h"

#include <QColor>
#include <algorithm>

namespace {

// Clamping before the bytes are packed again keeps a channel from carrying into its neighbour: 240
// + 32 stops at 255 instead of becoming 272.
int ShiftByte(int value, int delta) {
    return std::clamp(value + delta, 0, 255);
}

} // namespace

uint32_t ShiftColor(uint32_t colour, int delta) {
    const int red = ShiftByte(int(colour & 0xFF), delta);
    const int green = ShiftByte(int((colour >> 8) & 0xFF), delta);
    const int blue = ShiftByte(int((colour >> 16) & 0xFF), delta);
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
}

QColor ShiftColor(const QColor& colour, int delta) {
    return QColor(ShiftByte(colour.red(), delta), ShiftByte(colour.green(), delta),
                  ShiftByte(colour.blue(), delta), colour.alpha());
}
