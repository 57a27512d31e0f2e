#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A font description in the 60-byte layout that profiles and older score files store byte for byte: five
// little-endian 32-bit values, eight single bytes and a 32-byte face name ending in a zero byte.
struct tagLogFont {
    static constexpr size_t kByteSize = 60;
    static constexpr size_t kFaceNameSize = 32;

    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::array<char, kFaceNameSize> faceName{};

    // The face name up to its first zero byte (all 32 bytes when there is none).
    std::string GetFaceName() const;
    // Stores at most 31 bytes of the UTF-8 name, cut before a character that would not fit whole, and fills
    // the rest with zero bytes.
    void SetFaceName(std::string_view name);

    std::array<uint8_t, kByteSize> ToBytes() const;
    // Copies at most 60 bytes over the description in the stored layout; fields past the given bytes keep
    // their values.
    void OverlayBytes(const uint8_t* bytes, size_t count);

    bool operator==(const tagLogFont&) const = default;
};
