#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The building blocks of a NIFF file held in memory: chunks, tags and lists. Every object keeps its length
// current as children, tags and texts are added, so the finished tree is written in one forward pass into a
// byte buffer, never seeking back to patch a length.
//
// Lengths follow the RIFF rules: a chunk's length counts its body (fixed part and tags, or list type and
// children, or text body) but neither its 8-byte header nor its own pad byte; a list's length is
// 4 + sum over its children of (8 + child length + 1 when the child length is odd). Every multi-byte number
// is big-endian, and values are stored in file byte order when they are set, so writing only copies bytes.

class finlist;

// A FOURCC as a 32-bit value whose first character is the most significant byte.
constexpr uint32_t MakeFourCC(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Big-endian stores into a fixed part or a tag value.
inline void NiffStoreByte(uint8_t* at, uint8_t value) {
    at[0] = value;
}
inline void NiffStoreShort(uint8_t* at, int16_t value) {
    at[0] = uint8_t(uint16_t(value) >> 8);
    at[1] = uint8_t(uint16_t(value));
}
inline void NiffStoreLong(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

// Appends big-endian numbers to an output buffer.
void NiffAppendLong(std::vector<uint8_t>& out, uint32_t value);

// Base of everything written as a chunk or a list.
class chunk {
public:
    explicit chunk(uint32_t id, uint32_t length = 0) : m_id(id), m_length(length) {}
    virtual ~chunk() = default;
    chunk(const chunk&) = delete;
    chunk& operator=(const chunk&) = delete;

    // Appends the chunk to the buffer. The base writes the 8-byte header only: id, then length.
    virtual void Write(std::vector<uint8_t>& out) const;

    uint32_t GetId() const { return m_id; }
    uint32_t GetLength() const { return m_length; }
    // The pad byte that follows the chunk in its list: 1 when the length is odd.
    uint32_t GetPad() const { return m_length & 1u; }
    // The bytes the chunk takes inside its list: header, body and pad byte.
    uint64_t GetWireSize() const { return 8u + uint64_t(m_length) + GetPad(); }
    finlist* GetParent() const { return m_parent; }

    // Adds n to this chunk's length and to every ancestor's; subtracts n the same way. Neither touches pad
    // bytes: a caller that changes the parity of a length corrects the ancestors itself.
    void AddLength(uint32_t n);
    void SubtractLength(uint32_t n);

private:
    friend class finlist;

    uint32_t m_id;
    uint32_t m_length;
    finlist* m_parent = nullptr;
};

// Base of every tag: an 8-bit id and an 8-bit value size; the value bytes live in fintag.
class tag {
public:
    tag(uint8_t id, uint8_t size) : m_id(id), m_size(size) {}
    virtual ~tag() = default;
    tag(const tag&) = delete;
    tag& operator=(const tag&) = delete;

    // Appends the tag. The base writes id and size.
    virtual void Write(std::vector<uint8_t>& out) const;

    uint8_t GetId() const { return m_id; }
    uint8_t GetSize() const { return m_size; }
    // The bytes the tag takes inside its chunk: size + 2, + 1 when the size is odd.
    uint32_t GetWireSize() const { return uint32_t(m_size) + 2u + (m_size & 1u); }

private:
    uint8_t m_id;
    uint8_t m_size;
};

// A tag whose value is SIZE bytes, kept in file byte order; zero until set.
template <uint8_t ID, uint8_t SIZE> class fintag : public tag {
public:
    static constexpr uint8_t kId = ID;
    static constexpr uint8_t kSize = SIZE;

    fintag() : tag(ID, SIZE) {}

    // Id, size, the value, and a zero pad byte when the size is odd.
    void Write(std::vector<uint8_t>& out) const override {
        tag::Write(out);
        out.insert(out.end(), m_value.begin(), m_value.end());
        if (SIZE & 1)
            out.push_back(0);
    }

    std::span<const uint8_t> GetValue() const { return m_value; }

protected:
    void StoreByte(size_t offset, uint8_t value) { NiffStoreByte(m_value.data() + offset, value); }
    void StoreShort(size_t offset, int16_t value) { NiffStoreShort(m_value.data() + offset, value); }
    void StoreLong(size_t offset, int32_t value) { NiffStoreLong(m_value.data() + offset, uint32_t(value)); }

private:
    std::array<uint8_t, SIZE> m_value{};
};

// The part of every fixed-size chunk that does not depend on its size: the tags, in the order added.
class finchunkbase : public chunk {
public:
    finchunkbase(uint32_t id, uint32_t fixedSize) : chunk(id, fixedSize) {}

    // Header, the fixed part, each tag in order, then a zero byte when the length is odd.
    void Write(std::vector<uint8_t>& out) const override;

    // Appends the tag and adds its wire size to this chunk's length and to every ancestor's. Throws
    // std::bad_alloc when memory runs out; the chunk is then unchanged.
    virtual tag* AddTag(std::unique_ptr<tag> added);

    size_t GetTagCount() const { return m_tags.size(); }
    const tag* GetTag(size_t index) const { return m_tags[index].get(); }

    virtual std::span<const uint8_t> GetFixedPart() const = 0;

private:
    std::vector<std::unique_ptr<tag>> m_tags;
};

// A chunk with id FOURCC and a fixed part of SIZE bytes, kept in file byte order; zero until set. The
// chunk classes derive from it and add only setters, each of which stores one field at its offset and
// never changes a length.
template <uint32_t FOURCC, uint32_t SIZE> class finchunk : public finchunkbase {
public:
    static constexpr uint32_t kId = FOURCC;
    static constexpr uint32_t kFixedSize = SIZE;

    finchunk() : finchunkbase(FOURCC, SIZE) {}

    std::span<const uint8_t> GetFixedPart() const override { return m_fixed; }

protected:
    void StoreByte(size_t offset, uint8_t value) { NiffStoreByte(m_fixed.data() + offset, value); }
    void StoreShort(size_t offset, int16_t value) { NiffStoreShort(m_fixed.data() + offset, value); }
    void StoreLong(size_t offset, int32_t value) { NiffStoreLong(m_fixed.data() + offset, uint32_t(value)); }
    void StoreRational(size_t offset, int16_t numerator, int16_t denominator) {
        StoreShort(offset, numerator);
        StoreShort(offset + 2, denominator);
    }

private:
    std::array<uint8_t, SIZE> m_fixed{};
};

// A list: id 'LIST' (or the id given), a list type and its children in the order added. A new list has
// length 4, the list type.
class finlist : public chunk {
public:
    explicit finlist(uint32_t listType, uint32_t id = MakeFourCC("LIST")) : chunk(id, 4), m_type(listType) {}

    // Header, list type, each child, then a zero byte when the length is odd (never, for a list).
    void Write(std::vector<uint8_t>& out) const override;

    // Takes the child, sets its parent, appends it and adds 8 + its length + its pad byte to this list's
    // length and to every ancestor's. Throws std::bad_alloc when memory runs out; the list and the child
    // are then unchanged.
    chunk* AddChunk(std::unique_ptr<chunk> child);

    uint32_t GetListType() const { return m_type; }
    size_t GetChildCount() const { return m_children.size(); }
    chunk* GetChild(size_t index) const { return m_children[index].get(); }

private:
    uint32_t m_type;
    std::vector<std::unique_ptr<chunk>> m_children;
};
