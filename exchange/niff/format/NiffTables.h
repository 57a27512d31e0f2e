#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "exchange/niff/format/NiffChunk.h"

// The chunks of the setup section whose body is not a fixed part: the chunk-length table, the string table
// and the RIFF info chunks. None of them carries tags.

// One entry of the chunk-length table: a chunk kind and the size of its fixed part in NIFF 6a and in 6b
// (−1 for kinds with a variable body).
struct SNiffLengthEntry {
    uint32_t id;
    int32_t length6a;
    int32_t length6b;
};

// The 41 entries of the chunk-length table, in file order.
std::span<const SNiffLengthEntry> NiffChunkLengthTable();

// 'clt ' with the 6a lengths: 41 entries of id and fixed length, 328 bytes.
class chk_LengthTbl : public chunk {
public:
    static constexpr uint32_t kId = MakeFourCC("clt ");
    chk_LengthTbl() : chunk(kId, 328) {}
    void Write(std::vector<uint8_t>& out) const override;
};

// 'clt ' with the 6b lengths.
class chk_lLengthTbl : public chunk {
public:
    static constexpr uint32_t kId = MakeFourCC("clt ");
    chk_lLengthTbl() : chunk(kId, 328) {}
    void Write(std::vector<uint8_t>& out) const override;
};

// 'stbl': the texts one after another, each with its NUL. A text's offset is the position of its first
// byte in the body; a text already present is stored once. Texts are stored as the bytes given.
class chk_StringTbl : public chunk {
public:
    static constexpr uint32_t kId = MakeFourCC("stbl");
    chk_StringTbl() : chunk(kId, 0) {}

    // The offset of the text, appending it when it is not present yet, or when its earlier copy lies beyond
    // what the caller's offsets can address (with 2-byte offsets: above 32767). Keeps this chunk's and
    // every ancestor's length current, pad byte included. −1 when memory runs out or the table would pass
    // the largest 32-bit offset; the table is then unchanged.
    int32_t AddString(std::string_view text, bool longOffsets);

    // The offset the next new text will get.
    int32_t GetTotal() const { return int32_t(m_body.size()); }

    void Write(std::vector<uint8_t>& out) const override;

private:
    // Looks texts up without copying them into a std::string first.
    struct STextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    std::string m_body;
    // The first offset of each text.
    std::unordered_map<std::string, int32_t, STextHash, std::equal_to<>> m_offsets;
    // Whether the ancestors' lengths hold this chunk's pad byte.
    bool m_padCounted = false;
};

// A RIFF info chunk: one text followed by its NUL.
class chk_RiffInfoBase : public chunk {
public:
    explicit chk_RiffInfoBase(uint32_t id) : chunk(id, 0) {}

    // Stores the text and adds its length + 1 to this chunk and every ancestor, and the pad byte to the
    // ancestors when the text's length is even. A second call replaces the first text. Throws
    // std::bad_alloc when memory runs out; the chunk is then unchanged.
    void SetText(std::string_view text);
    const std::string& GetText() const { return m_text; }

    void Write(std::vector<uint8_t>& out) const override;

private:
    std::string m_text;
    bool m_hasText = false;
};

template <uint32_t ID> class chk_RiffInfo : public chk_RiffInfoBase {
public:
    static constexpr uint32_t kId = ID;
    chk_RiffInfo() : chk_RiffInfoBase(ID) {}
};

class chk_IART : public chk_RiffInfo<MakeFourCC("IART")> {};
class chk_ICOP : public chk_RiffInfo<MakeFourCC("ICOP")> {};
class chk_IENG : public chk_RiffInfo<MakeFourCC("IENG")> {};
class chk_INAM : public chk_RiffInfo<MakeFourCC("INAM")> {};
class chk_ISFT : public chk_RiffInfo<MakeFourCC("ISFT")> {};
