#pragma once

#include <cstddef>
#include <cstdint>

// Reads numbers and bytes from a buffer of outside data without ever leaving it. Reading past the end yields
// zero bytes, leaves the position at the end and sets the overrun flag, so a parser can read a whole record
// and check once. Every file reader (ZUD, BMP, MIDI, NIFF, settings...) sits on this.
class CBoundedReader {
public:
    CBoundedReader() = default;
    CBoundedReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Size() const { return m_size; }
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_size - m_position; }
    bool AtEnd() const { return m_position >= m_size; }
    bool Overrun() const { return m_overrun; }
    void ClearOverrun() { m_overrun = false; }
    const uint8_t* Data() const { return m_data; }

    // True when n more bytes can be read. Callers check counts from the data with this before allocating.
    bool CanRead(size_t n) const { return n <= Remaining(); }

    // Moves to an absolute offset; an offset past the end stops at the end and sets the overrun flag.
    void Seek(size_t position);
    // Skips n bytes; past the end stops at the end and sets the overrun flag.
    void Skip(size_t n);

    uint8_t ReadU8();
    uint16_t ReadU16BE();
    uint32_t ReadU32BE();
    int32_t ReadI32BE() { return int32_t(ReadU32BE()); }
    uint16_t ReadU16LE();
    uint32_t ReadU32LE();
    int32_t ReadI32LE() { return int32_t(ReadU32LE()); }
    // Reads an n-byte (1..4) big-endian number.
    uint32_t ReadBE(int n);

    // Copies n bytes; what lies past the end is filled with zeros.
    void ReadBytes(void* destination, size_t n);

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    bool m_overrun = false;
};
