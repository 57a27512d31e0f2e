#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/BoundedReader.h"
#include "platform/CodePage.h"
#include "score/model/DrumKitTable.h"

class CDocumentContext;
class CZudWriter;

// Holds a whole ZUD stream in memory and hands out its fields, every number big-endian. Reading never leaves
// the buffer: a read past the end yields zero bytes, stops at the end and sets the overrun flag, which the
// loaders test after reading. A counted field (string, block, vector) whose count runs past the end reads as
// empty and sets the flag, so a count from the data never decides an allocation.
//
// Texts come out as UTF-8 unless the caller asks for another kind; whatever kind the stream stored them in is
// converted.
class CZudReader {
public:
    static constexpr uint32_t kMagic = 0x5A554420; // "ZUD "
    // From this version on an encoded string carries its kind byte; older strings are Windows-1252.
    static constexpr uint16_t kFirstVersionWithStringKind = 583;

    // A file stream; LoadFile reads the file, ReadHeader its magic and version. The document may be null.
    CZudReader(std::filesystem::path path, CDocumentContext* document);
    // A memory stream over a copy of the writer's bytes: magic "ZUD " and version 585, no header in the
    // bytes.
    CZudReader(const CZudWriter& writer, CDocumentContext* document);
    CZudReader(const CZudReader&) = delete;
    CZudReader& operator=(const CZudReader&) = delete;

    // Reads the whole file into memory. False when it is not a regular file or cannot be read.
    bool LoadFile();
    // Reads the magic (u32) and the version (u16). The caller checks both.
    void ReadHeader();

    // An n-byte (1, 2 or 4) big-endian number.
    uint32_t ReadBE(int n) { return m_in.ReadBE(n); }
    // Field reads into a member. A record ends where its length says, and a record written by an older or a
    // damaged writer can end before its last fields: a field that does not fit before the end leaves the
    // destination at the value it had (the class's initial value), moves to the end and sets the overrun
    // flag. The plain reads above yield 0 there instead.
    template <typename T> bool ReadBE(T& destination, int n) {
        if (!m_in.CanRead(size_t(n))) {
            m_in.Skip(size_t(n));
            return false;
        }
        destination = T(ReadBE(n));
        return true;
    }
    // An integer field of the destination's width; a bool reads one byte, true when it is not 0.
    template <typename T> bool ReadField(T& destination) {
        static_assert(std::is_integral_v<T> && sizeof(T) <= 4);
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t byte = 0;
            if (!ReadBE(byte, 1))
                return false;
            destination = byte != 0;
            return true;
        } else {
            return ReadBE(destination, int(sizeof(T)));
        }
    }
    // Whether a field of n bytes lies whole before the end of the record (or of the data, outside a record),
    // for fields that are checked or converted before they are stored. When it does not, the reader moves to
    // the end and sets the overrun flag, so that no later, shorter field is read from the remains of this
    // one.
    bool FieldFits(size_t n) {
        if (m_in.CanRead(n))
            return true;
        m_in.Skip(n);
        return false;
    }
    uint8_t ReadU8() { return m_in.ReadU8(); }
    uint16_t ReadU16() { return m_in.ReadU16BE(); }
    uint32_t ReadU32() { return m_in.ReadU32BE(); }
    int32_t ReadI32() { return m_in.ReadI32BE(); }

    // The next n bytes in stream order; what lies past the end is zero.
    void ReadRaw(void* destination, size_t n) { m_in.ReadBytes(destination, n); }
    void ReadBytes(void* destination, size_t n) { m_in.ReadBytes(destination, n); }

    // An encoded string, converted to the wanted kind. The text ends at the first zero byte of the stored
    // bytes. A string stored with a kind other than 1, 2 and 3 reads as empty.
    std::string ReadString(int wantedKind = kEncodingUtf8);
    std::string ReadStdString(int wantedKind = kEncodingUtf8) { return ReadString(wantedKind); }
    // A string field into a member: the member keeps its value when the string does not lie whole before
    // the record's end.
    bool ReadStringField(std::string& destination, int wantedKind = kEncodingUtf8);
    // An encoded string into a fixed buffer of the given width (a fixed-width text field): copies up to width
    // stored bytes and moves past all of them. When the stored kind differs from the wanted one, the copied
    // text (up to its first zero) is converted and written back with a terminating zero if the result is
    // shorter than the width; otherwise the buffer keeps the copied bytes. Callers clear the buffer first.
    void ReadStringToBuffer(char* buffer, size_t width, int wantedKind);
    // A raw byte block into a buffer of the given capacity: copies up to capacity bytes, moves past the whole
    // block and returns the number of bytes copied.
    size_t ReadRawBytes(void* buffer, size_t capacity);
    // A byte vector (u16 count, the bytes).
    std::vector<uint8_t> ReadByteVector();
    // An int vector (u16 count, count i32 values); the vector is resized to the count and filled in order.
    void ReadIntVector(std::vector<int32_t>& values);

    // Moves to the end of a record that began at recordStart with the given length field: to
    // recordStart + length, at least one byte past the record start, and never past the end of the data. It
    // moves back when a body read more than its record, so the next record is read from its own start.
    void SkipToRecordEnd(size_t recordStart, uint32_t recordLength);
    // Skips n bytes; past the end stops at the end and sets the overrun flag.
    void Skip(size_t n) { m_in.Skip(n); }
    // Moves to an absolute position (a reader that reads a stretch twice); past the end stops at the end and
    // sets the overrun flag.
    void Seek(size_t position) { m_in.Seek(position); }
    // Confines reading to the bytes before end (clamped to the data), so that a record body never reads into
    // the next record: past it reads yield zeros and set the overrun flag. EndRecordWindow lifts the limit,
    // keeps the position where the body stopped and returns whether the body stayed inside the window.
    void BeginRecordWindow(size_t end);
    bool EndRecordWindow();

    size_t GetPosition() const { return m_in.Position(); }
    size_t GetLength() const { return m_in.Size(); }
    size_t Remaining() const { return m_in.Remaining(); }
    bool AtEnd() const { return m_in.AtEnd(); }
    // True once a read went past the end of the data.
    bool Overrun() const { return m_in.Overrun() || m_overrunOutsideWindow; }

    uint32_t GetMagic() const { return m_magic; }
    uint16_t GetVersion() const { return m_version; }
    // For streams whose version is not in a ZUD header (the page-size presets file names it in a text).
    void SetVersion(uint16_t version) { m_version = version; }
    const std::filesystem::path& GetPath() const { return m_path; }
    CDocumentContext* GetDocument() const { return m_document; }
    // The score-wide drum kits of files older than 576; default kits until the score record replaces them.
    CDrumKitTable& GetDrumKits() { return m_drumKits; }
    const CDrumKitTable& GetDrumKits() const { return m_drumKits; }

    // Why reading failed: the file could not be read, or the data ended inside a value. Empty otherwise.
    std::string GetErrorMessage() const;

    // String-table ids of the reader's messages.
    static constexpr uint32_t kErrorCannotRead = 24903;
    static constexpr uint32_t kErrorDataEndsEarly = 24904;

private:
    friend class CZudWriter;
    // Replaces the stream's bytes and starts reading them from the front.
    void SetBuffer(std::vector<uint8_t> data);
    // Reads the kind (from version 583) and the count of an encoded string. False, at the end of the data
    // with the overrun flag set, when the count runs past the end.
    bool ReadStringHeader(int& kind, size_t& count);

    std::vector<uint8_t> m_data;
    CBoundedReader m_in;
    std::filesystem::path m_path;
    CDocumentContext* m_document = nullptr;
    uint32_t m_magic = 0;
    uint16_t m_version = 0;
    CDrumKitTable m_drumKits;
    bool m_loadFailed = false;
    // The overrun flag as it stood when a record window was opened (the window's reader starts clear).
    bool m_overrunOutsideWindow = false;
};
