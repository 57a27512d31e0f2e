#pragma once

#include <cstdint>
#include <string>

class CETextStyleMgr;
class CZudReader;
class CZudWriter;
class ITextMeasurer;

// One lyric entry of a vertical event: the syllable sung at that event on one lyric line (verse) and how it
// joins the next syllable of the line. A plain value, copied freely; the event keeps one per line.
class CVeLyric {
public:
    // What follows the syllable.
    static constexpr int kSeparatorWordEnd = ' ';
    static constexpr int kSeparatorHyphen = '-';
    static constexpr int kSeparatorExtender = '_';

    // An empty entry: no syllable on this line at this event.
    CVeLyric() = default;
    // An entry with the text, separator and line; it is empty exactly when the text is "".
    CVeLyric(std::string text, int separator, int line);

    const std::string& GetText() const { return m_text; }
    int GetSeparator() const { return m_separator; }
    int GetLine() const { return m_line; }
    void SetLine(int line) { m_line = line; }
    bool IsEmpty() const { return m_empty; }
    // The laid-out width of the text; the layout measures it, 0 for "_" and "-". Not stored.
    int GetWidth() const { return m_width; }
    void SetWidth(int width) { m_width = width; }
    // Measures the text in the "Lyric" style (style 1) at zoom 100 and keeps it as the width; 0 for "_" and
    // "-".
    void MeasureWidth(ITextMeasurer& measurer, const CETextStyleMgr* styles);
    // "_" alone draws only an extender line; "-" alone only a hyphen.
    bool IsExtenderOnly() const { return m_text == "_"; }
    bool IsHyphenOnly() const { return m_text == "-"; }

    // Stored form: u8 empty flag (1: nothing else follows), then u8 line, u8 separator and the text as an
    // encoded string. Reading an empty entry sets only the empty flag; any non-zero flag byte reads as empty.
    void Write(CZudWriter& writer) const;
    void Read(CZudReader& reader);

    // Joins the other entry into this one when the measure merges two close events: false when both are
    // empty; when only this one is empty it becomes a copy of other; when both hold text, the texts are
    // joined without a space and the separator becomes other's. True whenever the caller should store the
    // entry back.
    bool Merge(const CVeLyric& other);
    // The lyric text playback sends for the entry: "" for "_", the text followed by the separator unless
    // that is a hyphen or an extender. (An empty entry sends nothing at all.)
    std::string GetPlaybackText() const;

    bool operator==(const CVeLyric& other) const = default;

private:
    std::string m_text;
    int m_separator = kSeparatorWordEnd;
    int m_width = 0;
    int m_line = 0;
    bool m_empty = true;
};
