/*
 * Loads a whole file of fixed-size feature records into memory. The header's count must account
 * for the file's length exactly before the vector is sized from it, so a damaged count cannot
 * cause a huge allocation. The caller's vector is emptied first and is empty again after a
 * failure.
 */
#include "tools/classifiers/FeatureFile.h"

#include <bit>
#include <cstring>
#include <fstream>

namespace {
constexpr char kMagic[4] = {'Q', 'L', 'E', 'X'};
constexpr size_t kHeaderBytes = 8;

// Builds the value from the highest byte down: 2C 01 00 00 gives 300. The uint8_t cast keeps a
// negative char from spreading its sign over the higher bits.
uint32_t ReadU32(const char* bytes) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[i]);
    return value;
}
} // namespace

bool ReadFeatureFile(const std::filesystem::path& path, std::vector<SFeatureRecord>& records,
                     std::string& error) {
    records.clear();
    const std::string name = path.string();
    std::ifstream in(path, std::ios::binary);
    std::error_code code;
    const uintmax_t length = std::filesystem::file_size(path, code);
    if (!in || code) {
        error = name + ": cannot be read";
        return false;
    }
    char header[kHeaderBytes];
    if (length < kHeaderBytes || !in.read(header, kHeaderBytes) || std::memcmp(header, kMagic, 4) != 0) {
        error = name + ": not a feature file (no QLEX header)";
        return false;
    }
    const uint32_t count = ReadU32(header + 4);
    if (length != kHeaderBytes + uintmax_t(count) * kFeatureRecordBytes) {
        error = name + ": " + std::to_string(length) + " bytes do not hold the " + std::to_string(count) +
                " records its header counts";
        return false;
    }
    records.resize(count);
    std::array<char, kFeatureRecordBytes> bytes{};
    for (SFeatureRecord& record : records) {
        if (!in.read(bytes.data(), bytes.size())) {
            error = name + ": cut short";
            records.clear();
            return false;
        }
        record.classifier = uint8_t(bytes[0]);
        record.source = uint8_t(bytes[1]);
        record.split = uint8_t(bytes[2]);
        record.label = bytes[3];
        record.page = ReadU32(bytes.data() + 4);
        // The four sides lie at bytes 8, 12, 16 and 20; the cast brings back negative coordinates.
        for (size_t i = 0; i < 4; ++i)
            record.box[i] = int32_t(ReadU32(bytes.data() + 8 + 4 * i));
        // The doubles are little-endian, as this machine's.
        static_assert(std::endian::native == std::endian::little);
        // The features start at byte 24, which leaves 1464 bytes, room for 183 doubles. Copying
        // them avoids reading doubles through a possibly misaligned pointer.
        std::memcpy(record.features.data(), bytes.data() + 24, sizeof(record.features));
    }
    return true;
}
