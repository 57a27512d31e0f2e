#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The text with every byte that starts no valid UTF-8 character replaced by U+FFFD; valid UTF-8 is returned
// unchanged.
std::string ToValidUtf8(std::string_view text);
// The number of characters of a UTF-8 text, and the byte offset at which its character `index` starts
// (the text's length for an index at or past its end; 0 for a negative one).
size_t Utf8Length(std::string_view text);
size_t Utf8Offset(std::string_view text, int64_t index);
