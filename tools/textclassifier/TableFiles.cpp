/*
 * Builds the classifier's range table from glyph features, and writes and checksums the trainer's
 * output files. The range table is laid out by position: row c belongs to name c of the class
 * list, so whoever sorts glyphs into classes must use that same order. Files are replaced by a
 * rename, and the checksum list reads them back from disk, so it has to be made after they are
 * written.
 */
#include "tools/textclassifier/TableFiles.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <QByteArray>
#include <QCryptographicHash>

#include <unistd.h>

namespace {

void PutInt32(std::vector<uint8_t>& out, int32_t value) {
    const uint32_t bits = uint32_t(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(bits >> shift));
}

int32_t ClampToInt32(double value) {
    // Written as a negation so that NaN, which fails every ordered comparison, gives the minimum
    // here and never reaches the cast, which is undefined for it.
    if (!(value > double(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

} // namespace

// 9 digits, 26 small letters, 17 capitals and 14 punctuation classes make the 66 of
// kRangeClassCount; a change here must keep the two equal.
std::vector<std::string> RangeClassNames() {
    std::vector<std::string> names;
    for (char c = '1'; c <= '9'; ++c)
        names.emplace_back(1, c);
    for (char c = 'a'; c <= 'z'; ++c)
        names.emplace_back(1, c);
    for (char c : std::string_view("ABDEFGHIJKLMNQRTY"))
        names.push_back(std::string("_") + c);
    for (char c : std::string_view("adefhijlmnqrst"))
        names.push_back(std::string("s") + c);
    return names;
}

std::vector<uint8_t> MakeRangeTable(const std::vector<std::vector<const FeatureRow*>>& perClass) {
    std::vector<uint8_t> table;
    table.reserve(kRangeTableBytes);
    for (size_t c = 0; c < kRangeClassCount; ++c) {
        FeatureRow lo{}, hi{};
        const std::vector<const FeatureRow*> none;
        const std::vector<const FeatureRow*>& glyphs = c < perClass.size() ? perClass[c] : none;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            for (int k = 0; k < kTrainedFeatureCount; ++k) {
                const double x = (*glyphs[i])[size_t(k)];
                // The first glyph sets both bounds. Starting from the zeros in lo would turn a
                // minimum of 12 into 0.
                lo[size_t(k)] = i == 0 ? x : std::min(lo[size_t(k)], x);
                hi[size_t(k)] = i == 0 ? x : std::max(hi[size_t(k)], x);
            }
        }
        // Rounding outward keeps each glyph inside its class's range: values from 3.2 to 7.5 are
        // stored as 3 and 8.
        for (int k = 0; k < kTrainedFeatureCount; ++k)
            PutInt32(table, ClampToInt32(std::floor(lo[size_t(k)])));
        for (int k = 0; k < kTrainedFeatureCount; ++k)
            PutInt32(table, ClampToInt32(std::ceil(hi[size_t(k)])));
    }
    return table;
}

bool WriteFileSafely(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
    // The process id keeps two running trainers off each other's temporary file, and staying in
    // the target's folder keeps the rename within one folder.
    const std::filesystem::path temporary = path.string() + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Closing flushes the buffer, so a write that fails late, as on a full disk, is seen
        // before the old file is replaced.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            error = path.string() + ": cannot be written";
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) {
        std::filesystem::remove(temporary, code);
        error = path.string() + ": cannot be replaced";
        return false;
    }
    return true;
}

std::string Sha256Hex(std::string_view bytes) {
    const QByteArray digest = QCryptographicHash::hash(QByteArray(bytes.data(), qsizetype(bytes.size())),
                                                       QCryptographicHash::Sha256);
    return digest.toHex().toStdString();
}

bool MakeChecksumList(const std::filesystem::path& folder, const std::vector<std::string>& names,
                      std::string& list, std::string& error) {
    list.clear();
    for (const std::string& name : names) {
        std::ifstream in(folder / name, std::ios::binary);
        if (!in) {
            error = (folder / name).string() + ": cannot be read";
            return false;
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        list += Sha256Hex(bytes.str()) + "  " + name + "\n";
    }
    return true;
}
