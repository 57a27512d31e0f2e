#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A group of notes and rests described by their note values: two characters per symbol, the value letter
// ('A' + code − 1 for a note, 'a' + code − 1 for a rest; code 1 breve … 9 hundred-twenty-eighth) and the
// number of dots as a digit. AppendDurationCode (score/model/Chunk.h) writes them; the automatic tuplet
// finder compares beamed groups by them and the editor's question names them in words.

// The number of codes from the start that are rests (small letters), stopping at the first note.
int CountLeadingRests(std::string_view code);
// The same from the end.
int CountTrailingRests(std::string_view code);
// The group in words, each distinct code once with its count's noun, in byte order of the codes (notes
// before rests): "D0D0E1e0" gives "quarter notes, eighth dotted note and eighth rest". A last odd character
// is ignored.
std::string DescribeSymbolGroup(std::string_view code);

// A size together with its zoomed value, for the editor's zoom and the preference dialogs.
struct CScaledSize {
    int32_t scaledWidth = 0;
    int32_t scaledHeight = 0;
    int32_t width = 0;
    int32_t height = 0;

    // Scaled width and height are width and height × percent / 100, in floating point and truncated.
    void Set(int32_t newWidth, int32_t newHeight, double percent);
};
