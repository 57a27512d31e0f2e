/*
 * Turns the text index of a picture atlas into a map from picture id to rectangle and two extra
 * numbers. The text is cut into lines, ParseLine reads seven 64-bit fields from a line, and the
 * entry is kept only if its bounds hold. Rejected lines are dropped without a report.
 */
#include "ui/score/PaletteGraphicsIndex.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace {

// The fields of one line; false unless it holds exactly seven whole numbers.
bool ParseLine(std::string_view line, std::array<int64_t, 7>& fields) {
    size_t count = 0;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
            ++at;
        if (at == line.size())
            break;
        if (count == fields.size())
            return false;
        const char* first = line.data() + at;
        const char* last = line.data() + line.size();
        const auto [ptr, error] = std::from_chars(first, last, fields[count]);
        // A number must end at a blank or at the line's end, so "12x" and "1.5" reject the whole
        // line.
        if (error != std::errc() || (ptr != last && *ptr != ' ' && *ptr != '\t' && *ptr != '\r'))
            return false;
        at = static_cast<size_t>(ptr - line.data());
        ++count;
    }
    return count == fields.size();
}

} // namespace

std::map<int32_t, SPaletteAtlasEntry> ParsePaletteAtlasIndex(const std::string& text, int32_t atlasWidth,
                                                             int32_t atlasHeight) {
    std::map<int32_t, SPaletteAtlasEntry> entries;
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // Without a final newline end is npos: the line takes all that remains and rest becomes
        // empty, ending the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line[0] == '#')
            continue;
        std::array<int64_t, 7> f{};
        if (!ParseLine(line, f))
            continue;
        const auto [id, x, y, w, h, a, b] = f;
        // On an atlas 100 wide, x 90 with w 10 fits and w 11 does not.
        if (id < 0 || id > INT32_MAX || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > atlasWidth ||
            y + h > atlasHeight || a < 0 || b < 0 || a >= w || b >= h)
            continue;
        entries.emplace(static_cast<int32_t>(id),
                        SPaletteAtlasEntry{static_cast<int32_t>(x), static_cast<int32_t>(y),
                                           static_cast<int32_t>(w), static_cast<int32_t>(h),
                                           static_cast<int32_t>(a), static_cast<int32_t>(b)});
    }
    return entries;
}
