/*
 * Keeps the bytes in one owned block, with a single cursor that both reading and writing move.
 * Resize is where the block is replaced, writes go through Reserve and then copy, and reads
 * compare their size with GetRemaining before they touch the block. Each method leaves 0 <= cursor
 * <= length <= capacity, and the pointer arithmetic on the block rests on that. Load fills the
 * block from the file at the path, and Save hands the bytes to WriteFileSafely.
 */
#include "midi/files/MidiFileBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "platform/SafeSave.h"
#include "platform/StringTable.h"

CMidiFileBuffer::CMidiFileBuffer(std::string path) : m_path(std::move(path)) {}

// A failed allocation is not reported: the buffer stays empty, so a caller can tell only by
// comparing GetLength with n.
CMidiFileBuffer::CMidiFileBuffer(int32_t n, const uint8_t* bytes) {
    if (n > 0 && bytes && Resize(n))
        std::memcpy(m_data.get(), bytes, size_t(n));
}

bool CMidiFileBuffer::Resize(int32_t n) {
    if (n <= 0) {
        m_data.reset();
        m_length = m_capacity = m_cursor = 0;
        return true;
    }
    // With a capacity of 100, any n from 50 to 100 ends here without a copy. Bytes between the old
    // and the new length are not cleared and may still hold what was there before a shrink.
    if (n <= m_capacity && n >= m_capacity / 2) {
        m_length = n;
        m_cursor = std::min(m_cursor, n);
        return true;
    }
    // Doubling is worth it only when growing; a shrink below half the capacity gives the memory back.
    const int64_t doubled = int64_t(m_capacity) * 2;
    int32_t capacity = n;
    // From a capacity of 100, n = 120 allocates 200, n = 300 exactly 300 and n = 40 exactly 40.
    // The limit test keeps the cast from overflowing.
    if (n > m_capacity && n <= doubled && doubled <= std::numeric_limits<int32_t>::max())
        capacity = int32_t(doubled);
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size_t(capacity)]());
    if (!block)
        return false;
    const int32_t kept = std::min(m_length, n);
    if (kept > 0)
        std::memcpy(block.get(), m_data.get(), size_t(kept));
    m_data = std::move(block);
    m_capacity = capacity;
    m_length = n;
    m_cursor = std::min(m_cursor, n);
    return true;
}

bool CMidiFileBuffer::Reserve(int32_t k) {
    // Summed in 64 bits, because cursor plus k may pass the 32-bit range. A negative k counts as
    // 0.
    const int64_t end = int64_t(m_cursor) + std::max(k, 0);
    if (end > std::numeric_limits<int32_t>::max())
        return false;
    return end <= m_length || Resize(int32_t(end));
}

void CMidiFileBuffer::SetCursor(int32_t cursor) {
    m_cursor = std::clamp(cursor, 0, m_length);
}

bool CMidiFileBuffer::ReadBytes(int32_t n, void* target) {
    if (n < 0 || n > GetRemaining())
        return false;
    if (n > 0)
        std::memcpy(target, m_data.get() + m_cursor, size_t(n));
    m_cursor += n;
    return true;
}

// The source must not point into this buffer: Reserve may free the block it lies in before the
// copy runs.
bool CMidiFileBuffer::WriteBytes(int32_t n, const void* source) {
    if (n < 0 || !Reserve(n))
        return false;
    if (n > 0)
        std::memcpy(m_data.get() + m_cursor, source, size_t(n));
    m_cursor += n;
    return true;
}

std::string CMidiFileBuffer::ReadString(int32_t n) {
    if (n <= 0 || n > GetRemaining())
        return {};
    std::string text(reinterpret_cast<const char*>(m_data.get() + m_cursor), size_t(n));
    m_cursor += n;
    return text;
}

bool CMidiFileBuffer::WriteString(std::string_view text) {
    if (text.size() > size_t(std::numeric_limits<int32_t>::max()))
        return false;
    return WriteBytes(int32_t(text.size()), text.data());
}

// A value cut off by the end of the data leaves the cursor at that end, not back at its first
// byte. The bytes 0x81 0x48 give 1 * 128 + 72 = 200.
uint32_t CMidiFileBuffer::ReadVarLen(bool* complete) {
    uint32_t value = 0;
    while (m_cursor < m_length) {
        const uint8_t byte = m_data[size_t(m_cursor++)];
        value = (value << 7) | (byte & 0x7Fu);
        if (!(byte & 0x80)) {
            if (complete)
                *complete = true;
            return value;
        }
    }
    if (complete)
        *complete = false;
    return value;
}

bool CMidiFileBuffer::WriteVarLen(uint32_t value) {
    // Filled from the end: the last byte holds the lowest 7 bits and the only clear top bit.
    uint8_t bytes[5];
    // Five bytes suffice, as 32 bits make at most five groups of 7. For 200 the last byte becomes
    // 0x48 and the one before it 0x81, so two bytes go out from position 3.
    int position = 5;
    bytes[--position] = uint8_t(value & 0x7F);
    for (value >>= 7; value; value >>= 7)
        bytes[--position] = uint8_t(0x80 | (value & 0x7F));
    return WriteBytes(5 - position, bytes + position);
}

bool CMidiFileBuffer::WriteBE16(uint16_t value) {
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    return WriteBytes(2, bytes);
}

bool CMidiFileBuffer::WriteBE32(uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                              uint8_t(value)};
    return WriteBytes(4, bytes);
}

bool CMidiFileBuffer::SetError(uint32_t stringId) {
    m_error = LoadString(stringId);
    return false;
}

bool CMidiFileBuffer::Save(bool truncate) const {
    if (m_path.empty())
        return false;
    const uint8_t* data = m_length > 0 ? m_data.get() : nullptr;
    if (truncate)
        return WriteFileSafely(m_path, data, size_t(std::max(m_length, 0)));
    // Appending: the present bytes and ours go out together, so the file is still replaced whole.
    std::vector<uint8_t> bytes;
    std::error_code error;
    if (std::filesystem::exists(m_path, error)) {
        std::ifstream in(m_path, std::ios::binary);
        // An existing file that cannot be opened ends the save; going on would replace it with our
        // bytes alone.
        if (!in)
            return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return false;
    }
    if (data)
        bytes.insert(bytes.end(), data, data + m_length);
    return WriteFileSafely(m_path, bytes.data(), bytes.size());
}

bool CMidiFileBuffer::Load() {
    std::FILE* file = std::fopen(m_path.c_str(), "rb");
    if (!file)
        return false;
    bool loaded = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size >= 0 && size <= std::numeric_limits<int32_t>::max() && std::fseek(file, 0, SEEK_SET) == 0 &&
            Resize(int32_t(size))) {
            loaded = size == 0 || std::fread(m_data.get(), 1, size_t(size), file) == size_t(size);
            m_cursor = 0;
            // A short read empties the buffer, so no partly filled block is taken for the file.
            if (!loaded)
                Resize(0);
        }
    }
    std::fclose(file);
    return loaded;
}

uint32_t CMidiFileBuffer::ReadLE32() {
    uint8_t bytes[4];
    if (!ReadBytes(4, bytes))
        return 0;
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}

bool CMidiFileBuffer::ReadChunkHeader(std::string_view tag, uint32_t& length) {
    if (GetRemaining() < 8)
        return false;
    const int32_t start = m_cursor;
    if (ReadString(4) != tag) {
        m_cursor = start;
        return false;
    }
    uint8_t bytes[4];
    // Cannot fail, since 8 bytes were there at the start. The length is passed on as the file
    // gives it, so the caller has to bound it.
    ReadBytes(4, bytes);
    length = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    return true;
}
