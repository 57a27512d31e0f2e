#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text encodings of stored data. Texts in memory are UTF-8; files name the encoding of a stored text either
// by a code page or by an encoding kind (the ZUD stream stores the kind in front of every text).
//
// Windows-1252 goes through a table of our own: the 27 printable characters of 0x80..0x9F map to their
// Unicode characters, and the five bytes that code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map
// to the C1 control characters of the same value, so every byte sequence survives a round trip through UTF-8.
// Code page 932 (Japanese, Microsoft's Shift-JIS) goes through the C library's iconv.
//
// Decoding replaces bytes that form no character with U+FFFD; encoding replaces characters that the target
// code page cannot represent with '?'.

constexpr uint32_t kCodePageWindows1252 = 1252;
constexpr uint32_t kCodePageJapanese = 932;
constexpr uint32_t kCodePageUtf8 = 65001;

// Encoding kinds as stored in front of ZUD texts.
constexpr int kEncodingWindows1252 = 1;
constexpr int kEncodingJapanese = 2;
constexpr int kEncodingUtf8 = 3;

// Converts a text between two of the code pages 1252, 932 and 65001. An unsupported code page gives an empty
// text.
std::string ConvertCodePage(std::string_view text, uint32_t fromCodePage, uint32_t toCodePage);

// Converts a text of the given kind to UTF-8 into result: kind 1 from Windows-1252, kind 2 from code page
// 932, kind 3 copied unchanged. Any other kind leaves result untouched and returns false.
bool EncodingToUtf8(std::string_view text, int kind, std::string& result);

// The reverse of EncodingToUtf8: UTF-8 to kind 1 (Windows-1252), kind 2 (code page 932) or kind 3 (copied).
// Any other kind leaves result untouched and returns false.
bool Utf8ToEncoding(std::string_view text, int kind, std::string& result);

// Converts a text of one kind to another. Equal known kinds copy the text. When either kind is unknown the
// result is empty and the call returns false, so a text stored with an unknown kind reads as empty.
bool ConvertEncoding(std::string_view text, int fromKind, std::string& result, int toKind);

// Texts kept as bare bytes that declare no encoding (MIDI meta texts and the like). Reading: bytes that are
// valid UTF-8 and hold a byte of 0x80 or more read as UTF-8, anything else as Windows-1252. Writing: a text
// that Windows-1252 can hold is written in it, any other as UTF-8, so both directions give the text back.
std::string UndeclaredBytesToUtf8(std::string_view bytes);
std::string Utf8ToUndeclaredBytes(std::string_view text);
