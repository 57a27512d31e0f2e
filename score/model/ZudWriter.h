#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"

class CZudReader;

// Builds a ZUD stream in memory: a file header, then flat records (tag, length, id, body), every number
// big-endian. Writes it to a file with SaveFile or hands a copy to a reader with CopyTo.
//
// The format cannot hold a record longer than 65535 bytes or a string, block or vector longer than its 16-bit
// count. Meeting one makes the stream fail (Failed, GetErrorMessage); a failed stream is never saved or
// copied, so a save ends with an error instead of a file with a wrapped length.
class CZudWriter {
public:
    static constexpr uint32_t kMagic = 0x5A554420; // "ZUD "
    static constexpr uint16_t kVersion = 585;
    static constexpr size_t kInitialCapacity = 102400;
    static constexpr size_t kMaxRecordLength = 0xFFFF;
    static constexpr size_t kMaxFieldCount = 0xFFFF;
    static constexpr size_t kRecordHeaderSize = 10;

    // An empty path makes a memory stream.
    explicit CZudWriter(std::filesystem::path path = {});
    CZudWriter(const CZudWriter&) = delete;
    CZudWriter& operator=(const CZudWriter&) = delete;
    CZudWriter(CZudWriter&&) = default;
    CZudWriter& operator=(CZudWriter&&) = default;

    // The magic "ZUD " and the version 585.
    void WriteHeader();

    // Opens a record: tag, a length placeholder and the id. Only one record is open at a time; beginning one
    // while another is open is a programming error (asserts; in release builds the call does nothing).
    void BeginRecord(uint32_t tag, int32_t id);
    // Closes the open record by writing its length, header included. Without an open record it asserts and
    // in release builds does nothing. A record longer than 65535 bytes fails the stream.
    void EndRecord();
    bool IsRecordOpen() const { return m_recordStart >= 0; }

    // Appends the low n bytes (1, 2 or 4) of the value, most significant first.
    void WriteBE(uint32_t value, int n);
    void WriteU8(uint8_t value) { WriteBE(value, 1); }
    void WriteU16(uint16_t value) { WriteBE(value, 2); }
    void WriteU32(uint32_t value) { WriteBE(value, 4); }
    void WriteI32(int32_t value) { WriteBE(uint32_t(value), 4); }

    // An encoded string as stored: u8 kind, u16 count, the bytes. Fixed-width text fields call it with kind 1
    // and the full width of the field.
    void WriteEncodedBytes(const void* bytes, size_t count, int kind);
    // Writes a text given in the kind named (UTF-8 unless said otherwise). It is stored as UTF-8, kind 3.
    void WriteString(std::string_view text, int kind = kEncodingUtf8);
    void WriteStdString(std::string_view text, int kind = kEncodingUtf8) { WriteString(text, kind); }
    // A raw byte block or byte vector: u16 count, the bytes.
    void WriteRawBytes(const void* bytes, size_t count);
    void WriteByteVector(const std::vector<uint8_t>& bytes) { WriteRawBytes(bytes.data(), bytes.size()); }
    // An int vector: u16 count, then each value as i32.
    void WriteIntVector(const std::vector<int32_t>& values);

    // Writes the stream to the path: into a temporary file beside it, which then replaces the target. False,
    // with the target untouched, when the stream has failed, a record is still open, or the file cannot be
    // written.
    bool SaveFile();

    // Gives the reader a memory stream over a copy of the bytes and returns their number. A failed stream
    // gives an empty copy and returns 0.
    size_t CopyTo(CZudReader& reader) const;

    // True once the stream met a value the format cannot hold; it stays failed.
    bool Failed() const { return m_streamError != 0; }
    // The string-table id of the last fault (the stream's own, or a save that could not write the file; 0
    // when none) and its text, with the path filled in.
    uint32_t GetErrorId() const { return m_lastError; }
    std::string GetErrorMessage() const;

    const uint8_t* Data() const { return m_data.data(); }
    size_t Size() const { return m_size; }
    size_t Capacity() const { return m_data.size(); }
    const std::filesystem::path& GetPath() const { return m_path; }

    // String-table ids of the writer's messages.
    static constexpr uint32_t kErrorRecordTooLong = 24900;
    static constexpr uint32_t kErrorFieldTooLong = 24901;
    static constexpr uint32_t kErrorCannotWrite = 24902;

private:
    // Makes room for n more bytes: doubles the buffer when size + n reaches its capacity.
    void Reserve(size_t n);
    void Append(const void* bytes, size_t n);
    void Fail(uint32_t errorId);
    bool WriteFile(const std::filesystem::path& target);

    std::vector<uint8_t> m_data;
    size_t m_size = 0;
    std::ptrdiff_t m_recordStart = -1;
    std::filesystem::path m_path;
    uint32_t m_streamError = 0;
    uint32_t m_lastError = 0;
};
