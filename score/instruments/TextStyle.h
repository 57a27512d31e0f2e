#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LogFont.h"

class CZudReader;
class CZudWriter;

// One text style: a name, a font and a colour, and one further value that is kept, copied, stored and
// compared with the style and not otherwise used. The name and the font's face are fixed-width fields of
// Windows-1252 bytes, kept as stored; the accessors speak UTF-8.
struct tagETextStyle {
    static constexpr size_t kNameWidth = 64;
    static constexpr size_t kLibraryRecordSize = 132;

    std::array<char, kNameWidth> name{};
    tagLogFont font;
    uint32_t colour = 0; // red in the low byte, then green, then blue
    int32_t further = 0;

    std::string GetName() const;
    // Stores the UTF-8 name as Windows-1252, cut to 63 bytes; false (unchanged) when the code page cannot
    // hold it.
    bool SetName(std::string_view text);
    std::string GetFaceName() const;
    bool SetFaceName(std::string_view text);

    // The 132-byte record of the library file, little-endian: name, font, colour, further value.
    std::array<uint8_t, kLibraryRecordSize> ToLibraryRecord() const;
    static tagETextStyle FromLibraryRecord(const uint8_t* bytes);

    bool operator==(const tagETextStyle&) const = default;
};

// Colour, further value, height, width, italic, underline, name and face equal (names and faces byte by
// byte up to their terminators); the weight and the other font fields are not compared.
bool StylesEqual(const tagETextStyle& a, const tagETextStyle& b);

// The ordered text styles of a score. Every text refers to a style by its index; the first five are the
// standard styles (Default, Lyric, Title, Composer, Part names), which can be changed but not removed, and
// styles are only ever appended.
class CETextStyleMgr {
public:
    static constexpr int kStandardStyleCount = 5;
    // String-table ids of the standard styles' names.
    static constexpr uint32_t kStandardNameIds[kStandardStyleCount] = {24580, 24581, 33209, 33208, 33210};
    static constexpr const char* kStandardFace = "Times New Roman";

    // Five standard styles.
    CETextStyleMgr();
    virtual ~CETextStyleMgr() = default;
    CETextStyleMgr(const CETextStyleMgr&) = default;
    CETextStyleMgr& operator=(const CETextStyleMgr&) = default;

    bool operator==(const CETextStyleMgr& other) const { return m_styles == other.m_styles; }

    // Writes the standard styles into positions 0 to 4 (fields the table does not name keep their values);
    // the collection grows to five when shorter.
    void SetDefaultStyles();
    // The standard style at a position 0..4.
    static tagETextStyle StandardStyle(int position);

    int GetSize() const { return int(m_styles.size()); }
    bool IsValidIndex(int i) const { return i >= 0 && i < GetSize(); }
    // The style at the index; style 0 for an index outside the collection.
    const tagETextStyle& GetAt(int i) const;
    // Appends a copy; its index.
    int Add(const tagETextStyle& style);
    // Replaces the style at an existing index; false, changing nothing, outside the collection.
    bool SetAt(int i, const tagETextStyle& style);
    // Replaces every style (a whole table from an edit operation). Fewer than five are completed with the
    // standard styles.
    void Assign(std::vector<tagETextStyle> styles);
    const std::vector<tagETextStyle>& GetStyles() const { return m_styles; }
    // Removes the style at the index (the following ones move up); false outside the collection. For the
    // style library and a dialog's working copy: a score's own collection never removes a style.
    bool RemoveAt(int i);

    // The first style equal to it (StylesEqual); -1 when none.
    int FindEqual(const tagETextStyle& style) const;
    // The equal style of other's style j, else a copy appended; its index (-1 for j outside other).
    int MergeStyle(const CETextStyleMgr& other, int j);
    // For every style j of other, map[j] receives MergeStyle(other, j).
    void MergeStyles(const CETextStyleMgr& other, std::map<int, int>& map);
    // Appends a copy of style 0 with the height -size and the italic flag, named "Recognition <size>".
    int AddRecognitionStyle(int size, bool italic);
    // The first style from position 5 on with height -size and italic set exactly when asked; -1 when none.
    int FindRecognitionStyle(int size, bool italic) const;

    // The stored collection (u32 count, then each style). A collection that does not lie whole before the
    // end of the record leaves this one as it was (false).
    bool ReadZud(CZudReader& reader);
    void WriteZud(CZudWriter& writer) const;

protected:
    std::vector<tagETextStyle> m_styles;
};
