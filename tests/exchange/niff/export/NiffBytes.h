#pragma once

// A small reader of NIFF file bytes for the writer tests: the chunk tree, chunks found by a path of FOURCCs,
// fixed-part fields, tags and strings. It trusts the bytes only as far as a test needs: lengths are checked
// against the buffer so a broken file fails the test instead of reading outside it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace niff_test {

constexpr uint32_t Fourcc(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

inline std::string FourccText(uint32_t id) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char((id >> (24 - 8 * i)) & 0xFF);
    return text;
}

struct NiffTag {
    uint8_t id = 0;
    std::vector<uint8_t> value;

    int16_t Short(size_t offset) const {
        return offset + 1 < value.size() ? int16_t(uint16_t(value[offset] << 8 | value[offset + 1])) : 0;
    }
    int32_t Long(size_t offset) const {
        if (offset + 3 >= value.size())
            return 0;
        return int32_t(uint32_t(value[offset]) << 24 | uint32_t(value[offset + 1]) << 16 |
                       uint32_t(value[offset + 2]) << 8 | value[offset + 3]);
    }
    uint8_t Byte(size_t offset) const { return offset < value.size() ? value[offset] : 0; }
};

struct NiffChunk {
    uint32_t id = 0;       // 'LIST', 'RIFX' or the chunk's id
    uint32_t listType = 0; // lists: their type; 0 for plain chunks
    size_t bodyOffset = 0; // first byte after the header (after the list type for lists)
    uint32_t length = 0;   // as declared
    std::vector<NiffChunk> children;

    bool IsList() const { return listType != 0; }
    // The id a path names it by: the list type for lists, else the chunk id.
    uint32_t Name() const { return listType ? listType : id; }
};

class NiffBytes {
public:
    explicit NiffBytes(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {
        if (m_bytes.size() < 12) {
            m_error = "file shorter than a container header";
            return;
        }
        m_root.id = ReadU32(0);
        m_root.length = ReadU32(4);
        m_root.listType = ReadU32(8);
        m_root.bodyOffset = 12;
        if (size_t(m_root.length) + 8 > m_bytes.size()) {
            m_error = "container length beyond the file";
            return;
        }
        ParseChildren(m_root, 12, 8 + size_t(m_root.length));
        ReadLengthTable();
    }

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    const NiffChunk& Root() const { return m_root; }

    // Every chunk at the path, in file order: names separated by '/', each a list type or a chunk id
    // ("data/page/syst/staf/tmsl"). Relative to the given list (the container by default).
    std::vector<const NiffChunk*> FindAll(const std::string& path, const NiffChunk* from = nullptr) const {
        std::vector<std::string> names;
        std::stringstream stream(path);
        std::string name;
        while (std::getline(stream, name, '/'))
            names.push_back(Pad(name));
        std::vector<const NiffChunk*> found;
        Collect(from ? *from : m_root, names, 0, found);
        return found;
    }
    const NiffChunk* Find(const std::string& path, const NiffChunk* from = nullptr) const {
        auto all = FindAll(path, from);
        return all.empty() ? nullptr : all.front();
    }
    // The plain children of a list, in order (a staff's chunk stream), optionally only those with the id.
    static std::vector<const NiffChunk*> Children(const NiffChunk& list, uint32_t id = 0) {
        std::vector<const NiffChunk*> found;
        for (const NiffChunk& child : list.children)
            if (id == 0 || child.Name() == id)
                found.push_back(&child);
        return found;
    }

    // The fixed part's size of a chunk kind from the file's own length table (-1 when it has none).
    int32_t FixedSize(uint32_t id) const {
        auto it = m_fixedSizes.find(id);
        return it == m_fixedSizes.end() ? -1 : it->second;
    }

    // Fixed-part fields, big-endian, from the chunk's body.
    uint8_t Byte(const NiffChunk& chunk, size_t offset) const {
        size_t at = chunk.bodyOffset + offset;
        return at < m_bytes.size() && offset < chunk.length ? m_bytes[at] : 0;
    }
    int8_t SignedByte(const NiffChunk& chunk, size_t offset) const { return int8_t(Byte(chunk, offset)); }
    int16_t Short(const NiffChunk& chunk, size_t offset) const {
        return int16_t(uint16_t(Byte(chunk, offset) << 8 | Byte(chunk, offset + 1)));
    }
    int32_t Long(const NiffChunk& chunk, size_t offset) const {
        return int32_t(uint32_t(Byte(chunk, offset)) << 24 | uint32_t(Byte(chunk, offset + 1)) << 16 |
                       uint32_t(Byte(chunk, offset + 2)) << 8 | Byte(chunk, offset + 3));
    }
    // The whole body (after the header) as bytes.
    std::vector<uint8_t> Body(const NiffChunk& chunk) const {
        size_t end = std::min(m_bytes.size(), chunk.bodyOffset + chunk.length);
        return std::vector<uint8_t>(m_bytes.begin() + long(chunk.bodyOffset), m_bytes.begin() + long(end));
    }
    // A string offset field: 2 bytes, or 4 with long offsets.
    int32_t StringOffset(const NiffChunk& chunk, size_t offset, bool longOffsets) const {
        return longOffsets ? Long(chunk, offset) : Short(chunk, offset);
    }
    // The text at an offset of the string table ("" for -1 or an offset outside it).
    std::string String(int32_t offset) const {
        const NiffChunk* table = Find("setp/stbl");
        if (!table || offset < 0 || uint32_t(offset) >= table->length)
            return {};
        const char* start =
            reinterpret_cast<const char*>(m_bytes.data() + table->bodyOffset + size_t(offset));
        size_t room = table->length - size_t(offset);
        return std::string(start, strnlen(start, room));
    }
    // A RIFF info chunk's text.
    std::string InfoText(const NiffChunk& chunk) const {
        const char* start = reinterpret_cast<const char*>(m_bytes.data() + chunk.bodyOffset);
        return std::string(start, strnlen(start, chunk.length));
    }

    // The tags after the fixed part (the size the length table gives).
    std::vector<NiffTag> Tags(const NiffChunk& chunk) const {
        std::vector<NiffTag> tags;
        int32_t fixed = FixedSize(chunk.id);
        if (fixed < 0)
            return tags;
        size_t at = chunk.bodyOffset + size_t(fixed);
        size_t end = chunk.bodyOffset + chunk.length;
        while (at + 2 <= end && end <= m_bytes.size()) {
            NiffTag tag;
            tag.id = m_bytes[at];
            uint8_t size = m_bytes[at + 1];
            if (at + 2 + size > end)
                break;
            tag.value.assign(m_bytes.begin() + long(at + 2), m_bytes.begin() + long(at + 2 + size));
            tags.push_back(std::move(tag));
            at += 2 + size + (size & 1);
        }
        return tags;
    }
    std::optional<NiffTag> FindTag(const NiffChunk& chunk, uint8_t id) const {
        for (NiffTag& tag : Tags(chunk))
            if (tag.id == id)
                return tag;
        return std::nullopt;
    }
    std::vector<uint8_t> TagIds(const NiffChunk& chunk) const {
        std::vector<uint8_t> ids;
        for (const NiffTag& tag : Tags(chunk))
            ids.push_back(tag.id);
        return ids;
    }

    // The version text of 'nnfo'.
    std::string Version() const {
        const NiffChunk* info = Find("setp/nnfo");
        if (!info)
            return {};
        std::string text;
        for (size_t i = 0; i < 8 && Byte(*info, i) != 0; ++i)
            text += char(Byte(*info, i));
        return text;
    }

private:
    static std::string Pad(std::string name) {
        name.resize(4, ' ');
        return name;
    }
    uint32_t ReadU32(size_t at) const {
        return uint32_t(m_bytes[at]) << 24 | uint32_t(m_bytes[at + 1]) << 16 |
               uint32_t(m_bytes[at + 2]) << 8 | m_bytes[at + 3];
    }
    void ParseChildren(NiffChunk& list, size_t at, size_t end) {
        while (at + 8 <= end) {
            NiffChunk child;
            child.id = ReadU32(at);
            child.length = ReadU32(at + 4);
            child.bodyOffset = at + 8;
            size_t childEnd = at + 8 + size_t(child.length);
            if (childEnd > end) {
                m_error = "chunk " + FourccText(child.id) + " reaches beyond its list";
                return;
            }
            if (child.id == Fourcc("LIST")) {
                if (child.length < 4) {
                    m_error = "list shorter than its type";
                    return;
                }
                child.listType = ReadU32(at + 8);
                child.bodyOffset = at + 12;
                ParseChildren(child, at + 12, childEnd);
            }
            list.children.push_back(std::move(child));
            at = childEnd + (childEnd & 1 ? 1 : 0);
            if (!m_error.empty())
                return;
        }
        if (at != end && at != end + 1 && m_error.empty())
            m_error = "list " + FourccText(list.Name()) + " does not end on a chunk boundary";
    }
    void ReadLengthTable() {
        const NiffChunk* table = Find("setp/clt ");
        if (!table)
            return;
        for (size_t i = 0; i + 8 <= table->length; i += 8)
            m_fixedSizes[ReadU32(table->bodyOffset + i)] = int32_t(ReadU32(table->bodyOffset + i + 4));
    }
    static void Collect(const NiffChunk& list, const std::vector<std::string>& names, size_t depth,
                        std::vector<const NiffChunk*>& found) {
        if (depth >= names.size())
            return;
        uint32_t want = Fourcc4(names[depth]);
        for (const NiffChunk& child : list.children) {
            if (child.Name() != want)
                continue;
            if (depth + 1 == names.size())
                found.push_back(&child);
            else
                Collect(child, names, depth + 1, found);
        }
    }
    static uint32_t Fourcc4(const std::string& name) {
        return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
               uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
    }

    std::vector<uint8_t> m_bytes;
    NiffChunk m_root;
    std::map<uint32_t, int32_t> m_fixedSizes;
    std::string m_error;
};

} // namespace niff_test
