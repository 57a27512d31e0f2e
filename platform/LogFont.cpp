/*
 * Converts a font description to and from its stored byte image and fits face names into their
 * fixed field. ToBytes and OverlayBytes use the same offsets, so a change in one needs the same
 * change in the other. PutLE and GetLE handle the numbers byte by byte, which keeps the image
 * independent of the host's byte order and struct padding.
 */
#include "platform/LogFont.h"

#include <cstring>

namespace {

void PutLE(uint8_t* out, int32_t value) {
    uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(v >> (8 * i));
}

int32_t GetLE(const uint8_t* in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(in[i]) << (8 * i);
    return int32_t(v);
}

} // namespace

std::string tagLogFont::GetFaceName() const {
    size_t length = 0;
    while (length < kFaceNameSize && faceName[length] != '\0')
        ++length;
    return std::string(faceName.data(), length);
}

void tagLogFont::SetFaceName(std::string_view name) {
    // One byte is held back for the closing zero.
    size_t length = name.size() < kFaceNameSize - 1 ? name.size() : kFaceNameSize - 1;
    // Step back over continuation bytes (10xxxxxx) so that the cut falls before a lead byte.
    if (length < name.size()) {
        // If a two-byte character takes bytes 30 and 31 of a 32-byte name, length starts at 31 on
        // the continuation byte and drops to 30, leaving the character out whole.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    // Clearing the whole field supplies the closing zero and removes the tail of a longer earlier
    // name, which ToBytes and operator== would otherwise still see.
    faceName.fill('\0');
    std::memcpy(faceName.data(), name.data(), length);
}

std::array<uint8_t, tagLogFont::kByteSize> tagLogFont::ToBytes() const {
    std::array<uint8_t, kByteSize> bytes{};
    PutLE(&bytes[0], height);
    PutLE(&bytes[4], width);
    PutLE(&bytes[8], escapement);
    PutLE(&bytes[12], orientation);
    PutLE(&bytes[16], weight);
    bytes[20] = italic;
    bytes[21] = underline;
    bytes[22] = strikeOut;
    bytes[23] = charSet;
    bytes[24] = outPrecision;
    bytes[25] = clipPrecision;
    bytes[26] = quality;
    bytes[27] = pitchAndFamily;
    std::memcpy(&bytes[28], faceName.data(), kFaceNameSize);
    return bytes;
}

void tagLogFont::OverlayBytes(const uint8_t* bytes, size_t count) {
    // Starts from the current values so that a short input changes only what it covers: 22 bytes
    // replace the five numbers, italic and underline. A count that ends inside a number replaces
    // just its low bytes.
    std::array<uint8_t, kByteSize> image = ToBytes();
    if (bytes != nullptr && count > 0)
        std::memcpy(image.data(), bytes, count < kByteSize ? count : kByteSize);
    height = GetLE(&image[0]);
    width = GetLE(&image[4]);
    escapement = GetLE(&image[8]);
    orientation = GetLE(&image[12]);
    weight = GetLE(&image[16]);
    italic = image[20];
    underline = image[21];
    strikeOut = image[22];
    charSet = image[23];
    outPrecision = image[24];
    clipPrecision = image[25];
    quality = image[26];
    pitchAndFamily = image[27];
    std::memcpy(faceName.data(), &image[28], kFaceNameSize);
}
