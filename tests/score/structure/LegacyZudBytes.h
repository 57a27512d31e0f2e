#pragma once

// Writes score files of the older layout (versions below 512) from a description, so that tests build their
// fixtures from the layout's own tables instead of shipping files. Every number is big-endian; a fixed-width
// string is a 16-bit count equal to its width followed by that many Windows-1252 bytes, zero-padded. Every
// version gate of the layout is a parameter: the same description written at two versions gives the two
// layouts.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace legacy_zud {

// Version gates of the older layout (the field is present from that version on).
constexpr uint16_t kStyleCountFrom = 267;
constexpr uint16_t kExactStyleCountFrom = 298;
constexpr uint16_t kTextAreaFrom = 266;
constexpr uint16_t kNoEarlyBlockFrom = 276; // the early block is present up to 275
constexpr uint16_t kPaddingGoneFrom = 273;
constexpr uint16_t kDrumSettingsFrom = 292;
constexpr uint16_t kRowGapFrom = 279;
constexpr uint16_t kWideHeaderFrom = 285;
constexpr uint16_t kVoiceFrom = 291;

// A big-endian byte stream with the header of a score file.
class CLegacyZudBytes {
public:
    explicit CLegacyZudBytes(uint16_t version) : m_version(version) {
        Tag("ZUD ");
        U16(version);
    }

    uint16_t Version() const { return m_version; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

    void U8(uint32_t value) { m_bytes.push_back(uint8_t(value)); }
    void U16(uint32_t value) {
        U8(value >> 8);
        U8(value);
    }
    void U32(uint32_t value) {
        U16(value >> 16);
        U16(value);
    }
    void Tag(const char* tag) {
        for (int i = 0; i < 4; ++i)
            U8(uint8_t(tag[i]));
    }
    void Zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    void Append(const std::vector<uint8_t>& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    // A fixed-width string field: count = width, the Windows-1252 bytes, zeros up to the width.
    void String(const std::string& text, size_t width) {
        U16(uint32_t(width));
        for (size_t i = 0; i < width; ++i)
            U8(i < text.size() ? uint8_t(text[i]) : 0);
    }

private:
    uint16_t m_version;
    std::vector<uint8_t> m_bytes;
};

// One symbol record: the header fields and the body bytes as they are stored.
struct SRecord {
    std::string tag;
    uint8_t size = 16;
    uint8_t flags = 0;
    int16_t offset = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    std::vector<uint8_t> body;
};

inline SRecord Marker(const char* tag, int16_t left = 0) {
    SRecord record;
    record.tag = tag;
    record.left = left;
    record.right = left;
    return record;
}

// A barline record at x = left with its kind byte, ending byte and ending count.
inline SRecord Barline(int16_t left, uint8_t kind = 0, uint8_t ending = 0, uint8_t count = 0) {
    SRecord record = Marker("barl", left);
    record.body = {0, 0, 0, 0, kind, 0, ending, count};
    return record;
}

// Big-endian bytes of a body field.
inline void PutBE(std::vector<uint8_t>& body, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i)
        body.push_back(uint8_t(value >> (8 * i)));
}

inline void WriteRecord(CLegacyZudBytes& out, const SRecord& record) {
    out.Tag(record.tag.c_str());
    out.U8(record.size);
    if (out.Version() >= kWideHeaderFrom) {
        out.U8(record.flags);
        out.U16(uint16_t(record.offset));
    } else {
        out.U8(uint8_t(record.offset));
    }
    const char last = record.tag.size() == 4 ? record.tag[3] : 0;
    if (last != '~' && last != '^') {
        out.U16(uint16_t(record.left));
        out.U16(uint16_t(record.top));
        out.U16(uint16_t(record.right));
        out.U16(uint16_t(record.bottom));
    }
    out.Append(record.body);
}

// One staff block: the row rectangle (pixels), its records, and the text area. Records in surplus follow
// 'send' and are read past while the running sum of size bytes does not exceed the declared total; unless
// set, the declared total is one less than the sum of every size byte, so that reading stops after the last
// surplus record.
struct SBlock {
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
    std::vector<SRecord> records;
    std::vector<SRecord> surplus;
    std::vector<uint8_t> textArea;
    int32_t declaredTotal = -1;
};

inline void WriteBlock(CLegacyZudBytes& out, const SBlock& block) {
    out.Zeros(2);
    out.U16(block.left);
    out.U16(block.top);
    out.U16(block.right);
    out.U16(block.bottom);
    if (out.Version() >= kRowGapFrom)
        out.Zeros(2);
    out.Zeros(4);
    uint32_t total = 0;
    for (const SRecord& record : block.records)
        total += record.size & (out.Version() >= kWideHeaderFrom ? 0xFF : 0x7F);
    for (const SRecord& record : block.surplus)
        total += record.size & (out.Version() >= kWideHeaderFrom ? 0xFF : 0x7F);
    out.Zeros(6);
    out.U16(block.declaredTotal >= 0 ? uint32_t(block.declaredTotal) : total - 1);
    if (out.Version() >= kTextAreaFrom)
        out.U16(uint32_t(block.textArea.size()));
    for (const SRecord& record : block.records)
        WriteRecord(out, record);
    for (const SRecord& record : block.surplus)
        WriteRecord(out, record);
    if (out.Version() >= kTextAreaFrom)
        out.Append(block.textArea);
}

struct SStaffEntry {
    uint8_t staff = 0;
    uint8_t sizeKind = 0;
    uint16_t y = 0;
};

// A system row: its staff entries and one block per entry, in entry order.
struct SRow {
    std::vector<SStaffEntry> entries;
    std::vector<SBlock> blocks;
};

inline void WriteRow(CLegacyZudBytes& out, const SRow& row) {
    out.Zeros(2);
    out.U16(0);
    out.U16(0);
    out.U16(uint32_t(row.entries.size()));
    for (const SStaffEntry& entry : row.entries) {
        out.U8(entry.staff);
        out.Zeros(1);
        out.U8(entry.sizeKind);
        out.Zeros(out.Version() < kPaddingGoneFrom ? 8 : 4);
        out.U16(entry.y);
        out.U16(0);
    }
    out.Zeros(8);
    out.U16(0);
    for (const SBlock& block : row.blocks)
        WriteBlock(out, block);
}

struct SPage {
    int16_t templateSetting = 2; // the template's second small integer setting
    int16_t resolution = 300;
    int16_t width = 2480, height = 3508;
    std::array<int16_t, 4> margins{150, 150, 150, 150};
    std::string imagePath;
    uint16_t pageNumber = 1;
    std::vector<SRow> rows;
};

inline void WritePage(CLegacyZudBytes& out, const SPage& page) {
    out.Zeros(2);
    const int16_t values[11] = {0,
                                page.templateSetting,
                                0,
                                page.resolution,
                                0,
                                page.width,
                                page.height,
                                page.margins[0],
                                page.margins[1],
                                page.margins[2],
                                page.margins[3]};
    for (int16_t value : values)
        out.U16(uint16_t(value));
    out.String(page.imagePath, 256);
    out.U16(page.pageNumber);
    out.U16(uint32_t(page.rows.size()));
    for (const SRow& row : page.rows)
        WriteRow(out, row);
}

struct SStaff {
    std::array<uint8_t, 4> programs{0, 0, 0, 0};
    uint16_t groupFlags = 7;
    int16_t instrument = -1; // stored from 276
    std::string name;
    std::string abbreviation;
};

struct SPart {
    std::vector<SStaff> staves;
    std::string name;
    std::vector<SPage> pages;
};

inline void WriteEarlyBlock(CLegacyZudBytes& out) {
    out.Zeros(4);
    out.U16(0);
}

inline void WritePart(CLegacyZudBytes& out, const SPart& part) {
    const uint16_t v = out.Version();
    out.Zeros(26);
    if (v < kNoEarlyBlockFrom)
        WriteEarlyBlock(out);
    out.Zeros(4);
    out.U16(uint32_t(part.staves.size()));
    for (const SStaff& staff : part.staves) {
        out.Zeros(3);
        for (uint8_t program : staff.programs)
            out.U8(program);
        if (v < kPaddingGoneFrom)
            out.Zeros(4);
        out.U16(0);
        out.U16(staff.groupFlags);
    }
    for (const SStaff& staff : part.staves) {
        if (v >= kNoEarlyBlockFrom)
            out.U16(uint16_t(staff.instrument));
        out.String(staff.name, 128);
        out.String(staff.abbreviation, 16);
    }
    if (v >= kNoEarlyBlockFrom)
        out.Zeros((v >= 288 ? 36 : 32) * 40);
    if (v >= 282)
        out.Zeros(3);
    if (v >= 283)
        out.Zeros(1);
    out.String(part.name, 128);
    out.String("", 16);
    out.U16(uint32_t(part.pages.size()));
    for (const SPage& page : part.pages)
        WritePage(out, page);
}

// A stored text style: name, font fields as stored, face name, option value and colour.
struct SStyle {
    std::string name;
    int32_t height = 0;
    int32_t width = 0;
    int32_t weight = 400;
    uint8_t italic = 0;
    std::string face = "Times New Roman";
    uint32_t option = 0;
    uint32_t colour = 0;
};

// The whole file. Staff sizes are (kind value, staff height in pixels).
struct SScore {
    std::vector<SStyle> styles;
    std::vector<std::pair<int16_t, int16_t>> staffSizes{{0, 40}};
    std::string title;
    std::string composer;
    std::vector<SPart> parts;
};

// A stored style is a raw 132-byte record: the name in 64 bytes, the font's five numbers and eight bytes, the
// face in 32 bytes, then the option value and the colour. Its numbers are copied as the machine stored them,
// little-endian.
inline void WriteStyle(CLegacyZudBytes& out, const SStyle& style) {
    auto raw = [&](const std::string& text, size_t width) {
        for (size_t i = 0; i < width; ++i)
            out.U8(i < text.size() ? uint8_t(text[i]) : 0);
    };
    auto le32 = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.U8(value >> (8 * i));
    };
    raw(style.name, 64);
    le32(uint32_t(style.height));
    le32(uint32_t(style.width));
    le32(0);
    le32(0);
    le32(uint32_t(style.weight));
    out.U8(style.italic);
    out.Zeros(7);
    raw(style.face, 32);
    le32(style.option);
    le32(style.colour);
}

inline std::vector<uint8_t> WriteLegacyScore(uint16_t version, const SScore& score) {
    CLegacyZudBytes out(version);
    if (version >= kStyleCountFrom) {
        out.U16(uint32_t(score.styles.size()));
        for (const SStyle& style : score.styles)
            WriteStyle(out, style);
    }
    out.U16(uint32_t(score.staffSizes.size()));
    for (const auto& [kind, height] : score.staffSizes) {
        out.U16(uint16_t(kind));
        out.U16(uint16_t(height));
    }
    out.U16(0); // instrument table: no entries
    out.U16(0); // and its instrument set
    if (version >= kDrumSettingsFrom)
        out.U16(0); // drum-track settings: an empty style name
    out.Zeros(22);
    if (version < kNoEarlyBlockFrom)
        WriteEarlyBlock(out);
    out.U16(uint32_t(score.parts.size()));
    out.String(score.title, 48);
    out.String(score.composer, 48);
    if (version >= 286)
        out.U16(0);
    out.U16(0);
    if (version >= 265)
        out.U16(0);
    if (version >= 271)
        out.U16(0);
    if (version >= 276)
        out.Zeros(518);
    if (version >= 287)
        out.Zeros(33);
    for (const SPart& part : score.parts)
        WritePart(out, part);
    return out.Bytes();
}

// Writes the bytes as a seed of the score-file fuzz target when QUILLORA_ZUD_SEED_DIR names a folder (the
// corpus is refreshed that way: QUILLORA_ZUD_SEED_DIR=fuzz/corpus/zud).
inline void WriteSeedFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const char* folder = std::getenv("QUILLORA_ZUD_SEED_DIR");
    if (!folder || !*folder)
        return;
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace legacy_zud
