#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "recognition/engine/PixelRect.h"

// One character the text recogniser read: its box, its text and how sure the recogniser is of it.
struct tagOcrChar {
    // Statuses: accepted (positive) or rejected (negative).
    static constexpr int32_t kAccepted = 1;
    static constexpr int32_t kAcceptedRetried = 2; // accepted, but the glyph took more than one attempt
    static constexpr int32_t kAcceptedReread = 3;  // accepted when read again on the page image
    static constexpr int32_t kDoubtful = -1;       // the tree's leaf doubted it, or a later step rejected it
    static constexpr int32_t kOutsideRanges = -2;  // outside its class's feature ranges

    // Right and bottom exclusive; relative to the run's rectangle while a glyph is recognised, page
    // coordinates once the character is in the engine's character list.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // The character (UTF-8), or "*" for a glyph that was not recognised.
    std::string text = "*";
    // For a doubtful glyph the tree's class name without its leading "*" ("_A", "sq"); else empty.
    std::string altText;
    int32_t status = kDoubtful;
    // The text line the character belongs to (0: none) and that line's place in reading order (101, 102,
    // ...).
    int32_t lineId = 0;
    int32_t lineNumber = 0;
    // Pixels of the glyph's connected component.
    int32_t inkCount = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsAccepted() const { return status > 0; }
    bool IsRejected() const { return status < 0; }
    TPixelRect GetRect() const { return {left, top, right, bottom}; }
    void SetRect(const TPixelRect& rect) {
        left = rect.left;
        top = rect.top;
        right = rect.right;
        bottom = rect.bottom;
    }

    // Whether this character may join a text line whose reference box, mean character height and last
    // character are given: its rows must overlap the reference rows by a tolerance that depends on the
    // heights, and a character of very different height far to the right of the line does not fit.
    bool FitsLine(const TPixelRect& reference, int32_t meanHeight, const tagOcrChar& last) const;
    // Whether this character, too short to fit the line, sits on the line's top edge to the right of the
    // line's end (an accent or a superscript that belongs to the line).
    bool TouchesLineFromAbove(const TPixelRect& reference) const;
};

// True when text holds at least one of the characters of set; both are UTF-8 and compared character by
// character, so "ß" matches only ß and never a byte of another character.
bool ContainsAnyOf(std::string_view text, std::string_view set);
// True when text starts with one of the characters of set (UTF-8, compared by character).
bool StartsWithAnyOf(std::string_view text, std::string_view set);

// The character of a character-net class id (the character code - 31): 17 gives "0", 34 "A", 66 "a". Ids that
// name no printable character give an empty text.
std::string CodeToChar(int32_t classId);
