#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CZudReader;
class CZudWriter;

// Styled text: lines of UTF-8 text drawn with one style of the score's text-style table. A value type, shared
// by text symbols, the in-place text editor and the text-change operation. Positions inside a line count
// characters, not bytes; an edit at a position outside the text changes nothing.
class CTextData {
public:
    // One empty line in style 0.
    CTextData();
    CTextData(std::string line, int32_t style);

    int32_t GetLineCount() const { return int32_t(m_lines.size()); }
    // A copy of line n, clamped to the last line; an empty text when there are none.
    std::string GetLine(int32_t n) const;
    const std::vector<std::string>& GetLines() const { return m_lines; }
    void SetLines(std::vector<std::string> lines);
    // The number of characters of line n (0 outside the text).
    int32_t GetLineLength(int32_t n) const;
    int32_t GetStyle() const { return m_style; }
    // Kept within what the record's u16 can hold.
    void SetStyle(int32_t style);

    // Inserts a character (a UTF-8 sequence) before the character at the position.
    void InsertChar(int32_t line, int32_t position, const std::string& character);
    void DeleteChar(int32_t line, int32_t position);
    // The line keeps its first `position` characters; the rest becomes a new line right after it.
    void SplitLine(int32_t line, int32_t position);
    // The line and the following one become one line.
    void JoinLines(int32_t line);
    // True when every line is empty.
    bool IsEmpty() const;

    // Style u16, line count u16, the lines as encoded strings. A count larger than the bytes left can hold
    // reads no line.
    void Read(CZudReader& reader);
    void Write(CZudWriter& writer) const;

    bool operator==(const CTextData&) const = default;

private:
    bool IsValidLine(int32_t line) const { return line >= 0 && line < GetLineCount(); }

    std::vector<std::string> m_lines;
    int32_t m_style = 0;
};
