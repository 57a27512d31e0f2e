/*
 * Reads through a position that stays between 0 and m_size, which keeps Remaining from wrapping
 * below zero. The overrun flag stays set through later successful reads and seeks until
 * ClearOverrun.
 */
#include "platform/BoundedReader.h"

#include <cstring>

void CBoundedReader::Seek(size_t position) {
    if (position > m_size) {
        m_position = m_size;
        m_overrun = true;
        return;
    }
    m_position = position;
}

void CBoundedReader::Skip(size_t n) {
    // Compared with what remains, since m_position + n could wrap for a huge n.
    if (n > Remaining()) {
        m_position = m_size;
        m_overrun = true;
        return;
    }
    m_position += n;
}

uint8_t CBoundedReader::ReadU8() {
    if (m_position >= m_size) {
        m_overrun = true;
        return 0;
    }
    return m_data[m_position++];
}

uint32_t CBoundedReader::ReadBE(int n) {
    uint32_t value = 0;
    if (n > 0 && size_t(n) <= Remaining()) {
        // The whole number lies before the end (the usual case): no check per byte.
        const uint8_t* bytes = m_data + m_position;
        for (int i = 0; i < n; ++i)
            value = (value << 8) | bytes[i];
        m_position += size_t(n);
        return value;
    }
    // Byte by byte near the end, missing bytes count as zero: with only 0x12 left, a two-byte read
    // gives 0x1200 and sets the flag.
    for (int i = 0; i < n; ++i)
        value = (value << 8) | ReadU8();
    return value;
}

uint16_t CBoundedReader::ReadU16BE() {
    return uint16_t(ReadBE(2));
}

uint32_t CBoundedReader::ReadU32BE() {
    return ReadBE(4);
}

uint16_t CBoundedReader::ReadU16LE() {
    // The low byte is read in its own statement because the operands of | have no fixed order of
    // evaluation.
    uint16_t low = ReadU8();
    return uint16_t(low | (uint16_t(ReadU8()) << 8));
}

uint32_t CBoundedReader::ReadU32LE() {
    uint32_t low = ReadU16LE();
    return low | (uint32_t(ReadU16LE()) << 16);
}

void CBoundedReader::ReadBytes(void* destination, size_t n) {
    auto* out = static_cast<uint8_t*>(destination);
    size_t available = n <= Remaining() ? n : Remaining();
    // Skips memcpy when nothing is left, as the data pointer of an empty reader may be null.
    if (available > 0)
        std::memcpy(out, m_data + m_position, available);
    if (available < n) {
        std::memset(out + available, 0, n - available);
        m_overrun = true;
    }
    m_position += available;
}
