/*
 * Builds the stream in one growing byte buffer, where the vector's size is the capacity and m_size
 * counts the bytes in use. Numbers pass through WriteBE and all bytes through Append, which makes
 * room first. BeginRecord leaves a gap for the length that EndRecord fills in, so a body is
 * written between the two calls. An oversized field or record sets a lasting stream error, which
 * SaveFile and CopyTo test before they hand out bytes.
 */
#include "score/model/ZudWriter.h"

#include <cassert>
#include <cstring>

#include "platform/SafeSave.h"
#include "platform/StringTable.h"
#include "score/model/ZudReader.h"

CZudWriter::CZudWriter(std::filesystem::path path) : m_data(kInitialCapacity), m_path(std::move(path)) {}

void CZudWriter::Reserve(size_t n) {
    size_t capacity = m_data.size();
    // The strict comparison keeps at least one byte spare: at capacity 102400, size 102399 and n 1
    // reach 102400, so the buffer doubles to 204800.
    if (m_size + n < capacity)
        return;
    // Doubling once suffices for every field the format can hold; the loop covers larger appends as well.
    while (m_size + n >= capacity)
        capacity *= 2;
    // Growing can move the bytes, so a pointer taken earlier from Data() no longer holds
    // afterwards.
    m_data.resize(capacity);
}

void CZudWriter::Append(const void* bytes, size_t n) {
    // An empty vector or view may give a null pointer, which memcpy must not receive even for zero
    // bytes.
    if (n == 0)
        return;
    Reserve(n);
    std::memcpy(m_data.data() + m_size, bytes, n);
    m_size += n;
}

void CZudWriter::Fail(uint32_t errorId) {
    // The first fault is kept here for good, while m_lastError follows the latest one.
    if (m_streamError == 0)
        m_streamError = errorId;
    m_lastError = errorId;
}

void CZudWriter::WriteHeader() {
    WriteU32(kMagic);
    WriteU16(kVersion);
}

void CZudWriter::BeginRecord(uint32_t tag, int32_t id) {
    assert(!IsRecordOpen() && "BeginRecord while a record is open");
    if (IsRecordOpen())
        return;
    // An offset stays valid when the buffer moves during the body; a pointer would not.
    m_recordStart = std::ptrdiff_t(m_size);
    WriteU32(tag);
    WriteU16(0);
    WriteI32(id);
}

void CZudWriter::EndRecord() {
    assert(IsRecordOpen() && "EndRecord without an open record");
    if (!IsRecordOpen())
        return;
    size_t start = size_t(m_recordStart);
    size_t length = m_size - start;
    // Closed before the length test, so that a record that is too long does not stay open and
    // block the next BeginRecord.
    m_recordStart = -1;
    if (length > kMaxRecordLength) {
        Fail(kErrorRecordTooLong);
        return;
    }
    // The length follows the four tag bytes. A length of 300 (0x012C) stores 0x01 and then 0x2C.
    m_data[start + 4] = uint8_t(length >> 8);
    m_data[start + 5] = uint8_t(length);
}

void CZudWriter::WriteBE(uint32_t value, int n) {
    assert(n == 1 || n == 2 || n == 4);
    uint8_t bytes[4];
    int count = n < 1 ? 0 : (n > 4 ? 4 : n);
    for (int i = 0; i < count; ++i)
        bytes[i] = uint8_t(value >> (8 * (count - 1 - i)));
    Append(bytes, size_t(count));
}

void CZudWriter::WriteEncodedBytes(const void* bytes, size_t count, int kind) {
    // Tested before the kind is written, so a refused field leaves no bytes behind.
    if (count > kMaxFieldCount) {
        Fail(kErrorFieldTooLong);
        return;
    }
    WriteU8(uint8_t(kind));
    WriteU16(uint16_t(count));
    Append(bytes, count);
}

void CZudWriter::WriteString(std::string_view text, int kind) {
    if (kind == kEncodingUtf8) {
        WriteEncodedBytes(text.data(), text.size(), kEncodingUtf8);
        return;
    }
    // A text of an unknown kind converts to nothing and is stored as an empty text.
    std::string utf8;
    EncodingToUtf8(text, kind, utf8);
    WriteEncodedBytes(utf8.data(), utf8.size(), kEncodingUtf8);
}

void CZudWriter::WriteRawBytes(const void* bytes, size_t count) {
    if (count > kMaxFieldCount) {
        Fail(kErrorFieldTooLong);
        return;
    }
    WriteU16(uint16_t(count));
    Append(bytes, count);
}

void CZudWriter::WriteIntVector(const std::vector<int32_t>& values) {
    // The limit counts values, not bytes: 65535 values take 262140 bytes, which EndRecord then
    // refuses inside a record.
    if (values.size() > kMaxFieldCount) {
        Fail(kErrorFieldTooLong);
        return;
    }
    WriteU16(uint16_t(values.size()));
    for (int32_t value : values)
        WriteI32(value);
}

bool CZudWriter::SaveFile() {
    if (Failed()) {
        m_lastError = m_streamError;
        return false;
    }
    // A record still open has no length yet; saving it would write a corrupt file.
    assert(!IsRecordOpen() && "SaveFile with an open record");
    if (IsRecordOpen() || m_path.empty() || !WriteFile(m_path)) {
        m_lastError = kErrorCannotWrite;
        return false;
    }
    // Clears the error of an earlier failed save once a retry succeeds.
    m_lastError = 0;
    return true;
}

bool CZudWriter::WriteFile(const std::filesystem::path& path) {
    return WriteFileSafely(path, m_data.data(), m_size);
}

size_t CZudWriter::CopyTo(CZudReader& reader) const {
    if (Failed()) {
        reader.SetBuffer({});
        return 0;
    }
    reader.SetBuffer(std::vector<uint8_t>(m_data.begin(), m_data.begin() + std::ptrdiff_t(m_size)));
    return m_size;
}

std::string CZudWriter::GetErrorMessage() const {
    if (m_lastError == 0)
        return {};
    return LoadString(m_lastError, m_path.string());
}
