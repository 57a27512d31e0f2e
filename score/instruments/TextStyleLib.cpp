/*
 * Loads a style library from disk into a collection and writes it back when the object is
 * destroyed. Loading prefers the per-user file and falls back to the program folder's, while
 * saving goes to the per-user path alone. A flag set by a failed load carries over to the
 * destructor and suppresses its save.
 */
#include "score/instruments/TextStyleLib.h"

#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "score/instruments/InstrumentFiles.h"

namespace {

constexpr uint8_t kHeader[8] = {'Q', 'T', 'S', 'L', 0, 0, 0, 1};
// 64 MiB, which is room for 508,400 records after the header.
constexpr size_t kMaxFileBytes = 64 << 20;

} // namespace

// Leaves problem alone on success. A file of 282 bytes yields two styles and then false: 8 + 2 *
// 132 = 272, and the remaining 10 bytes are no whole record.
bool ParseTextStyleLibrary(const uint8_t* data, size_t size, std::vector<tagETextStyle>& styles,
                           const char*& problem) {
    if (size < sizeof kHeader || std::memcmp(data, kHeader, sizeof kHeader) != 0) {
        problem = "does not start like a text-style library";
        return false;
    }
    size_t at = sizeof kHeader;
    while (size - at >= tagETextStyle::kLibraryRecordSize) {
        styles.push_back(tagETextStyle::FromLibraryRecord(data + at));
        at += tagETextStyle::kLibraryRecordSize;
    }
    if (at != size) {
        problem = "ends inside a style record";
        return false;
    }
    return true;
}

std::filesystem::path GetTextStyleLibraryPath() {
    return GetInstrumentUserFolder() / CETextStyleLib::kFileName;
}

std::filesystem::path GetProgramTextStyleLibraryPath() {
    return GetInstrumentProgramFolder() / CETextStyleLib::kFileName;
}

CETextStyleLib::CETextStyleLib() {
    // The base constructor has put in the five standard styles; they must go before Load, which
    // appends, so that the library holds just what its file holds.
    m_styles.clear();
    Load();
}

CETextStyleLib::~CETextStyleLib() {
    if (!m_loadFailed)
        Save();
}

int CETextStyleLib::FindByName(std::string_view name) const {
    for (size_t i = 0; i < m_styles.size(); ++i) {
        if (m_styles[i].GetName() == name)
            return int(i);
    }
    return -1;
}

bool CETextStyleLib::Load() {
    m_loadFailed = false;
    std::filesystem::path path = GetTextStyleLibraryPath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        path = GetProgramTextStyleLibraryPath();
    if (!std::filesystem::exists(path, ec))
        return false;
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxFileBytes);
    // Stands for the case where no bytes came back; a parse that fails replaces it with its own
    // reason.
    const char* problem = "cannot be read or is too large";
    if (bytes) {
        std::vector<tagETextStyle> styles;
        const bool whole = ParseTextStyleLibrary(bytes->data(), bytes->size(), styles, problem);
        // Done before the result is looked at, so the whole records ahead of the damage are kept.
        m_styles.insert(m_styles.end(), styles.begin(), styles.end());
        if (whole)
            return true;
    }
    m_loadFailed = true;
    ReportInstrumentFileProblem(path, problem,
                                m_styles.empty() ? "An empty library" : "The styles read before the damage");
    return false;
}

// The file on disk is parsed again before it is replaced, since it may not be the one that was
// loaded. The parsed styles are thrown away; only whether the file is whole matters, and a false
// from KeepDamagedFile ends the save before anything is written.
bool CETextStyleLib::Save() {
    const std::filesystem::path path = GetTextStyleLibraryPath();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxFileBytes);
        std::vector<tagETextStyle> scratch;
        const char* problem = nullptr;
        const bool clean = bytes && ParseTextStyleLibrary(bytes->data(), bytes->size(), scratch, problem);
        if (!KeepDamagedFile(path, clean))
            return false;
    }
    std::string out(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
    for (const tagETextStyle& style : m_styles) {
        const auto record = style.ToLibraryRecord();
        out.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    return SaveInstrumentFile(path, out);
}
