#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The growable byte buffer of a standard MIDI file: the file reader and writer frame chunks and delta times
// through it, and every event class writes its own file bytes into it and reads its own payload from it.
// Words are big-endian; lengths and delta times are MIDI variable-length quantities.
//
// Reads are bounded by the bytes in use: a read that needs more than remain fails without moving the cursor,
// so outside data never takes a read past the end. Writes go at the cursor, overwrite what is there, grow the
// buffer as needed and fail only when the memory cannot be had.
class CMidiFileBuffer {
public:
    // An empty buffer for the file at that path.
    explicit CMidiFileBuffer(std::string path = {});
    // A copy of n bytes (none for n <= 0), cursor at the start.
    CMidiFileBuffer(int32_t n, const uint8_t* bytes);

    // Sizes the buffer to n bytes in use. n <= 0 frees everything. When n fits the capacity and is at least
    // half of it, only the length changes; otherwise a new block is allocated, twice the old capacity when
    // that is enough, else exactly n (also exactly n when shrinking below half the capacity), and the bytes
    // that fit are copied. The cursor keeps its offset, clipped to n. False when the memory cannot be had
    // (the buffer is then unchanged).
    bool Resize(int32_t n);
    // Grows the length so that k bytes follow the cursor.
    bool Reserve(int32_t k);

    int32_t GetLength() const { return m_length; }
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetCursor() const { return m_cursor; }
    // Moves the cursor, clamped to 0..length.
    void SetCursor(int32_t cursor);
    // Bytes between the cursor and the end of the bytes in use.
    int32_t GetRemaining() const { return m_length - m_cursor; }
    // The bytes in use (null when there are none).
    const uint8_t* GetData() const { return m_length > 0 ? m_data.get() : nullptr; }
    const std::string& GetPath() const { return m_path; }

    // Copies n bytes to target and advances; false, without moving, when fewer than n remain or n < 0.
    bool ReadBytes(int32_t n, void* target);
    bool WriteBytes(int32_t n, const void* source);
    // n bytes as text (no terminator expected); empty without moving when n <= 0 or fewer than n remain.
    std::string ReadString(int32_t n);
    // The text's bytes without terminator.
    bool WriteString(std::string_view text);

    // A variable-length quantity: bytes with the top bit set give their low 7 bits and go on, the first
    // without it ends the value (bits above 32 are lost). At the end of the data the value read so far is
    // returned; complete, when given, then tells false.
    uint32_t ReadVarLen(bool* complete = nullptr);
    // 7-bit groups, most significant first, the top bit set on every byte but the last (0 is one 0x00).
    bool WriteVarLen(uint32_t value);
    bool WriteBE16(uint16_t value);
    bool WriteBE32(uint32_t value);

    // Reads the whole file at the path into the buffer (cursor at the start); false when it cannot be opened
    // or read, or is too large for the buffer.
    bool Load();
    // A little-endian 32-bit word (RIFF sizes); 0, without moving, when fewer than 4 bytes remain.
    uint32_t ReadLE32();
    // A chunk header: a 4-byte tag and, when it is the expected tag, the 32-bit length after it. False, with
    // the cursor back where it was, when fewer than 8 bytes remain or the tag is another.
    bool ReadChunkHeader(std::string_view tag, uint32_t& length);

    // Keeps the string-table text of the failure; false, so a failing step can return it.
    bool SetError(uint32_t stringId);
    const std::string& GetErrorText() const { return m_error; }
    void ClearError() { m_error.clear(); }

    // Writes the bytes in use to the path: in place of the file with truncate, after its present bytes
    // without. Either way the file is replaced only after a complete write through a temporary file beside
    // it, so a failing save leaves the old file as it was. False when the file cannot be written.
    bool Save(bool truncate = true) const;

private:
    std::unique_ptr<uint8_t[]> m_data;
    int32_t m_cursor = 0;
    int32_t m_length = 0;
    int32_t m_capacity = 0;
    std::string m_path;
    std::string m_error;
};
