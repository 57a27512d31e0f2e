#pragma once

// Builds NIFF files byte by byte for the reader's and the importer's tests. Everything here is written from
// the format's tables (container, lists, chunks with fixed parts and tags, the chunk-length table, the string
// table), never with the program's NIFF writer, so a fault of the writer cannot hide a fault of the reader.
//
// A node is a chunk or a list. Lengths and pad bytes are computed when the bytes are made, so a test only
// states the fields; lengthOverride declares a wrong length on purpose for malformed files.
//
//   niff_test::CNiffTestFile file("6b");
//   file.AddPart(0, "Piano", "Pno.", 1);
//   auto& page = file.AddPage(2550, 3300);
//   auto& system = niff_test::CNiffTestFile::AddSystem(page);
//   auto& staff = niff_test::CNiffTestFile::AddStaff(system, 150, 300, 2200, 48, 0);
//   staff.Add(niff_test::TimeSlice(1, 0, 4, 0, 24));
//   std::vector<uint8_t> bytes = file.Bytes();

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace niff_test {

inline void PutByte(std::vector<uint8_t>& out, int64_t value) {
    out.push_back(uint8_t(value));
}
inline void PutShort(std::vector<uint8_t>& out, int64_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}
inline void PutLong(std::vector<uint8_t>& out, int64_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}
// Four characters, blank-padded when shorter.
inline void PutFourCC(std::vector<uint8_t>& out, std::string_view id) {
    for (size_t i = 0; i < 4; ++i)
        out.push_back(uint8_t(i < id.size() ? id[i] : ' '));
}

// Tag ids of the format's tag table.
namespace tag {
constexpr int AbsPlace = 1, AlterEnd = 2, AnchorOvr = 3, BezierIn = 5, BezierOut = 6, FontID = 13,
              GraceNote = 14, Height = 17, ID = 18, Invisible = 19, LogPlace = 22, LyricVOff = 23,
              MEndSys = 25, MStartSys = 26, NumFlags = 27, NumNodes = 28, NumStaffLines = 29, PartID = 32,
              RefPointOvr = 33, MultiMeasureRest = 35, Slashed = 37, SmallSize = 38, StaffName = 41,
              TieDir = 44, TupletDes = 45, VoiceID = 47, Width = 48, MultiSPart = 0xA0, SPartID = 0xA1;
} // namespace tag

class CNiffTestNode {
public:
    static CNiffTestNode Chunk(std::string_view id) {
        CNiffTestNode node;
        node.id = std::string(id);
        return node;
    }
    static CNiffTestNode List(std::string_view type) {
        CNiffTestNode node;
        node.id = "LIST";
        node.listType = std::string(type);
        return node;
    }

    bool IsList() const { return id == "LIST"; }

    // Fixed-part fields (or body bytes), appended in order.
    CNiffTestNode& Byte(int64_t value) {
        PutByte(data, value);
        return *this;
    }
    CNiffTestNode& Short(int64_t value) {
        PutShort(data, value);
        return *this;
    }
    CNiffTestNode& Long(int64_t value) {
        PutLong(data, value);
        return *this;
    }
    CNiffTestNode& Rational(int numerator, int denominator) { return Short(numerator).Short(denominator); }
    CNiffTestNode& FourCC(std::string_view value) {
        PutFourCC(data, value);
        return *this;
    }
    CNiffTestNode& Raw(const std::vector<uint8_t>& bytes) {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // A text and its NUL.
    CNiffTestNode& Text(std::string_view text) {
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
        return *this;
    }
    // A string offset of 2 or 4 bytes.
    CNiffTestNode& Offset(int64_t offset, bool wide) { return wide ? Long(offset) : Short(offset); }

    // Tags: id byte, size byte, the value and its pad byte.
    CNiffTestNode& Tag(int tagId, const std::vector<uint8_t>& value = {}) {
        data.push_back(uint8_t(tagId));
        data.push_back(uint8_t(value.size()));
        data.insert(data.end(), value.begin(), value.end());
        if (value.size() % 2)
            data.push_back(0);
        return *this;
    }
    CNiffTestNode& TagByte(int tagId, int64_t value) { return Tag(tagId, {uint8_t(value)}); }
    CNiffTestNode& TagShort(int tagId, int64_t value) {
        return Tag(tagId, {uint8_t(value >> 8), uint8_t(value)});
    }
    CNiffTestNode& TagPair(int tagId, int64_t first, int64_t second) {
        return Tag(tagId, {uint8_t(first >> 8), uint8_t(first), uint8_t(second >> 8), uint8_t(second)});
    }
    CNiffTestNode& TagFourCC(int tagId, std::string_view value) {
        std::vector<uint8_t> bytes;
        PutFourCC(bytes, value);
        return Tag(tagId, bytes);
    }
    CNiffTestNode& AbsPlace(int64_t horizontal, int64_t vertical) {
        return TagPair(tag::AbsPlace, horizontal, vertical);
    }
    CNiffTestNode& Width(int64_t value) { return TagShort(tag::Width, value); }
    CNiffTestNode& Height(int64_t value) { return TagShort(tag::Height, value); }
    CNiffTestNode& Id(int64_t value) { return TagShort(tag::ID, value); }
    CNiffTestNode& LogPlace(int horizontal, int vertical) {
        return Tag(tag::LogPlace, {uint8_t(horizontal), uint8_t(vertical), 0});
    }

    // Adds a child to a list and returns it (references to children stay valid as more are added).
    CNiffTestNode& Add(CNiffTestNode child) {
        children.push_back(std::move(child));
        return children.back();
    }

    // The length field as written: the data for a chunk; 4 + each child's 8 + length + pad for a list.
    uint32_t Length() const {
        if (lengthOverride >= 0)
            return uint32_t(lengthOverride);
        return ComputedLength();
    }
    uint32_t ComputedLength() const {
        if (!IsList())
            return uint32_t(data.size());
        uint32_t length = 4;
        for (const CNiffTestNode& child : children) {
            const uint32_t childLength = child.ComputedLength();
            length += 8 + childLength + childLength % 2;
        }
        return length;
    }
    // Header, body and pad byte.
    void Append(std::vector<uint8_t>& out) const {
        PutFourCC(out, id);
        PutLong(out, Length());
        if (IsList()) {
            PutFourCC(out, listType);
            for (const CNiffTestNode& child : children)
                child.Append(out);
        } else {
            out.insert(out.end(), data.begin(), data.end());
        }
        if (ComputedLength() % 2)
            out.push_back(0);
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        Append(out);
        return out;
    }

    std::string id;
    std::string listType;
    std::vector<uint8_t> data;
    std::list<CNiffTestNode> children;
    int64_t lengthOverride = -1;
};

// The chunk-length tables of NIFF 6a and 6b: 41 entries, id and fixed-part length (-1 variable body).
inline std::vector<std::pair<std::string, int32_t>> NiffLengthTable(bool sixB) {
    std::vector<std::pair<std::string, int32_t>> table = {
        {"acdl", 1}, {"altg", 3},  {"arpg", 1},  {"artc", 2}, {"augd", 0},  {"barl", 4}, {"beam", 2},
        {"chrd", 2}, {"clef", 3},  {"clt ", -1}, {"dynm", 1}, {"fing", 1},  {"fntd", 9}, {"glis", 0},
        {"gtgr", 4}, {"hrpn", 1},  {"keys", 1},  {"lyrc", 3}, {"nnfo", 14}, {"note", 6}, {"octv", 5},
        {"ornm", 2}, {"part", 10}, {"pghd", 0},  {"pren", 1}, {"pdlp", 1},  {"rept", 3}, {"rest", 6},
        {"slur", 0}, {"stbl", -1}, {"stem", 0},  {"sthd", 0}, {"stfg", 5},  {"syhd", 0}, {"text", 2},
        {"tie ", 0}, {"time", 2},  {"tmlo", 2},  {"tmpo", 8}, {"tmsl", 5},  {"tupl", 0}};
    if (sixB)
        for (auto& [id, length] : table) {
            if (id == "altg" || id == "chrd" || id == "fntd" || id == "gtgr" || id == "lyrc" ||
                id == "octv" || id == "text" || id == "tmpo")
                length += 2;
            else if (id == "part")
                length = 14;
        }
    return table;
}

// A 'tmsl' chunk: type (1 measure start, 2 event), start time, AbsPlace.
inline CNiffTestNode TimeSlice(int type, int numerator, int denominator, int horizontal, int vertical) {
    return CNiffTestNode::Chunk("tmsl")
        .Byte(type)
        .Rational(numerator, denominator)
        .AbsPlace(horizontal, vertical);
}

// A whole NIFF file: the setup section from the fields below, the data section as built by the test.
class CNiffTestFile {
public:
    // "6b" (any case) writes the 6b chunk-length table and long string offsets; anything else the 6a ones.
    explicit CNiffTestFile(std::string versionText = "6a")
        : version(std::move(versionText)), lengthTable(NiffLengthTable(version == "6b" || version == "6B")) {}

    bool LongOffsets() const {
        for (const auto& [id, length] : lengthTable)
            if (id == "part")
                return length == 14;
        return false;
    }

    // Adds a text to the string table (each distinct text once) and returns its offset.
    int32_t AddString(std::string_view text) {
        for (const auto& [known, offset] : stringOffsets)
            if (known == text)
                return offset;
        const int32_t offset = int32_t(strings.data.size());
        strings.Text(text);
        stringOffsets.emplace_back(std::string(text), offset);
        return offset;
    }
    // A 'part' chunk: id, name, abbreviation, staves, MIDI channel and cable -1, transposition.
    CNiffTestNode& AddPart(int partId, std::string_view name, std::string_view abbreviation, int staves,
                           int transposition = 0) {
        const bool wide = LongOffsets();
        CNiffTestNode part = CNiffTestNode::Chunk("part").Short(partId);
        part.Offset(AddString(name), wide).Offset(AddString(abbreviation), wide);
        part.Byte(staves).Byte(-1).Byte(-1).Byte(transposition);
        parts.push_back(std::move(part));
        return parts.back();
    }
    // A 'fntd' chunk: name, size in twentieths of a point, space height 0, where used -1, style bits.
    CNiffTestNode& AddFont(std::string_view name, int size, int style) {
        CNiffTestNode font = CNiffTestNode::Chunk("fntd").Offset(AddString(name), LongOffsets());
        font.Short(size).Short(0).Short(-1).Byte(style);
        fonts.push_back(std::move(font));
        return fonts.back();
    }
    // A RIFF info chunk ('ICOP', 'IENG', 'ISFT', 'IART', 'INAM') with its text.
    CNiffTestNode& AddInfo(std::string_view id, std::string_view text) {
        info.push_back(CNiffTestNode::Chunk(id).Text(text));
        return info.back();
    }

    // A page LIST with its 'pghd' (Width, Height).
    CNiffTestNode& AddPage(int width, int height) {
        CNiffTestNode& page = data.Add(CNiffTestNode::List("page"));
        page.Add(CNiffTestNode::Chunk("pghd").Width(width).Height(height));
        return page;
    }
    // A system LIST with its 'syhd'.
    static CNiffTestNode& AddSystem(CNiffTestNode& page) {
        CNiffTestNode& system = page.Add(CNiffTestNode::List("syst"));
        system.Add(CNiffTestNode::Chunk("syhd"));
        return system;
    }
    // A staff LIST with its 'sthd' (AbsPlace, Width, Height, and ID when staffId >= 0).
    static CNiffTestNode& AddStaff(CNiffTestNode& system, int horizontal, int vertical, int width, int height,
                                   int staffId = -1) {
        CNiffTestNode header = CNiffTestNode::Chunk("sthd").AbsPlace(horizontal, vertical).Width(width);
        header.Height(height);
        if (staffId >= 0)
            header.Id(staffId);
        CNiffTestNode& staff = system.Add(CNiffTestNode::List("staf"));
        staff.Add(std::move(header));
        return staff;
    }
    // A staff LIST with a header of the test's own.
    static CNiffTestNode& AddStaff(CNiffTestNode& system, CNiffTestNode header) {
        CNiffTestNode& staff = system.Add(CNiffTestNode::List("staf"));
        staff.Add(std::move(header));
        return staff;
    }

    // The 'nnfo' chunk: version text NUL-padded to 8 bytes, program type 2, units, MIDI clocks -1.
    CNiffTestNode Nnfo() const {
        CNiffTestNode nnfo = CNiffTestNode::Chunk("nnfo");
        for (size_t i = 0; i < 8; ++i)
            nnfo.Byte(i < version.size() ? uint8_t(version[i]) : 0);
        return nnfo.Byte(2).Byte(standardUnits).Short(absoluteUnits).Short(-1);
    }
    CNiffTestNode LengthTableChunk() const {
        CNiffTestNode table = CNiffTestNode::Chunk("clt ");
        for (const auto& [id, length] : lengthTable)
            table.FourCC(id).Long(length);
        return table;
    }
    // LIST 'setp' as written: 'clt ', 'nnfo', LIST 'prts', 'stbl', LIST 'fnts', LIST 'INFO', then extras.
    CNiffTestNode Setup() const {
        CNiffTestNode setup = CNiffTestNode::List("setp");
        if (writeLengthTable)
            setup.Add(LengthTableChunk());
        if (writeNnfo)
            setup.Add(Nnfo());
        CNiffTestNode& prts = setup.Add(CNiffTestNode::List("prts"));
        for (const CNiffTestNode& part : parts)
            prts.Add(part);
        setup.Add(strings);
        if (!fonts.empty()) {
            CNiffTestNode& fnts = setup.Add(CNiffTestNode::List("fnts"));
            for (const CNiffTestNode& font : fonts)
                fnts.Add(font);
        }
        if (!info.empty()) {
            CNiffTestNode& list = setup.Add(CNiffTestNode::List("INFO"));
            for (const CNiffTestNode& chunk : info)
                list.Add(chunk);
        }
        for (const CNiffTestNode& extra : extraSetup)
            setup.Add(extra);
        return setup;
    }
    // The container: 'RIFX', its length, the form type, then the lists.
    static std::vector<uint8_t> Container(std::string_view form, const std::list<CNiffTestNode>& lists,
                                          int64_t lengthOverride = -1) {
        CNiffTestNode riff = CNiffTestNode::List(form);
        riff.children = lists;
        std::vector<uint8_t> out;
        PutFourCC(out, "RIFX");
        PutLong(out, lengthOverride >= 0 ? lengthOverride : riff.ComputedLength());
        PutFourCC(out, form);
        for (const CNiffTestNode& list : lists)
            list.Append(out);
        return out;
    }
    std::vector<uint8_t> Bytes() const { return Container(formType, {Setup(), data}); }

    std::string version;
    std::string formType = "NIFF";
    int standardUnits = 1;
    int absoluteUnits = 300;
    bool writeNnfo = true;
    bool writeLengthTable = true;
    std::vector<std::pair<std::string, int32_t>> lengthTable;
    CNiffTestNode strings = CNiffTestNode::Chunk("stbl");
    std::vector<std::pair<std::string, int32_t>> stringOffsets;
    std::list<CNiffTestNode> parts;
    std::list<CNiffTestNode> fonts;
    std::list<CNiffTestNode> info;
    std::list<CNiffTestNode> extraSetup;
    CNiffTestNode data = CNiffTestNode::List("data");
};

} // namespace niff_test
