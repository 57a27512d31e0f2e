#include "recognition/classifiers/OcrChar.h"

#include <algorithm>
#include <cmath>

#include "platform/DrawContext.h"

namespace {

// Characters that stand beside letters rather than in their rows: dashes, underscores, commas, dots and
// double quotes get a smaller overlap tolerance when a character is tested against a line.
constexpr std::string_view kLineMarks = "-_,.";

// Largest gap in pixels to the right of a line over which a character of very different height may still
// join it.
constexpr int32_t kFarGap = 40;

// Characters more than this many pixels high only touch a line from above when they are close to it.
constexpr int32_t kTallTouchingChar = 19;

} // namespace

bool ContainsAnyOf(std::string_view text, std::string_view set) {
    const std::u32string characters = Utf8ToCodePoints(set);
    for (char32_t c : Utf8ToCodePoints(text))
        if (characters.find(c) != std::u32string::npos)
            return true;
    return false;
}

bool StartsWithAnyOf(std::string_view text, std::string_view set) {
    const std::u32string characters = Utf8ToCodePoints(text);
    return !characters.empty() && Utf8ToCodePoints(set).find(characters.front()) != std::u32string::npos;
}

std::string CodeToChar(int32_t classId) {
    // Net ids 1 to 95 are the printable ASCII characters; 96 and up are musical symbols.
    if (classId < 1 || classId > 95)
        return {};
    return std::string(1, char(classId + 31));
}

bool tagOcrChar::FitsLine(const TPixelRect& reference, int32_t meanHeight, const tagOcrChar& last) const {
    const int32_t height = Height();
    // A line whose last character was rejected takes only characters that reach its right end, except
    // punctuation that may sit under it.
    if (reference.right - right > 2 && !ContainsAnyOf(text, ",.") && last.IsRejected())
        return false;
    if (height == 0)
        return false;
    const bool marks = ContainsAnyOf(text, kLineMarks) || ContainsAnyOf(last.text, kLineMarks);
    const double ratio = double(meanHeight) / height;
    int32_t tolerance = int32_t(std::min(height, reference.Height()) * 0.35);
    if ((ratio < 0.5 || ratio > 2) && left - reference.right > kFarGap && !marks)
        return false;
    if (marks || ContainsAnyOf(text, "\"") || ContainsAnyOf(last.text, "\""))
        tolerance -= 3;
    return reference.bottom >= top + tolerance && bottom - tolerance >= reference.top;
}

bool tagOcrChar::TouchesLineFromAbove(const TPixelRect& reference) const {
    const int32_t height = Height();
    return right > reference.right && bottom >= reference.top && top < reference.top &&
           height < 0.75 * reference.Height() &&
           (height <= kTallTouchingChar || left - reference.right < 2 * Width());
}
