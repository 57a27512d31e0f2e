/*
 * Keeps a list of page templates and moves it to and from a versioned binary file. Load passes the
 * loaded file to Read, which checks the version text and then takes a count byte and that many
 * records; BuiltIns fills the list when the file cannot be loaded, the version is unknown or not
 * even one record survives damage. Add, Find and RemoveEqual work on the same list in memory, and
 * their changes reach a file only through Save or Write.
 */
#include "ui/dialogs/PagePresets.h"

#include <algorithm>
#include <string_view>

#include "platform/ShellUtilities.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

constexpr std::string_view kVersionText7 = "VER 007";
constexpr std::string_view kVersionText8 = "VER 008";

// The version text in either form: a kind byte (1 to 3) before its length, or the length directly. Empty
// when the data ends first or the text is not seven bytes long.
std::string ReadVersionText(CZudReader& reader) {
    const uint8_t first = reader.ReadU8();
    // Without a kind byte, the first byte is the high half of the length: 00 07 gives 7.
    const uint32_t length =
        first >= 1 && first <= 3 ? reader.ReadU16() : (uint32_t(first) << 8) | reader.ReadU8();
    if (reader.Overrun() || length != kVersionText8.size() || reader.Remaining() < length)
        return {};
    std::string text(length, '\0');
    reader.ReadRaw(text.data(), length);
    return text;
}

} // namespace

// Replaces only the first "%s"; a message without one comes back unchanged.
std::string CPagePresets::MessageWithPath(const char* message, const std::filesystem::path& path) {
    std::string text = message;
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, path.string());
    return text;
}

std::filesystem::path CPagePresets::GetDefaultPath() {
    return std::filesystem::path(GetUserDataPath("Pages")) / "pages.qlp";
}

CPagePresets::ELoadResult CPagePresets::Load(const std::filesystem::path& path) {
    CreateDirectories(path.parent_path().string());
    CZudReader reader(path, nullptr);
    if (!reader.LoadFile()) {
        BuiltIns();
        return ELoadResult::BuiltIns;
    }
    return Read(reader);
}

CPagePresets::ELoadResult CPagePresets::Read(CZudReader& reader) {
    const std::string version = ReadVersionText(reader);
    if (version == kVersionText7)
        reader.SetVersion(kVersion7);
    else if (version == kVersionText8)
        reader.SetVersion(kVersion8);
    else {
        BuiltIns();
        return ELoadResult::BuiltIns;
    }
    // A count of 0 is valid and leaves an empty list, not the built-in one.
    const int count = reader.ReadU8();
    std::vector<CPageTemplate> presets;
    bool damaged = reader.Overrun();
    for (int i = 0; i < count && !damaged; ++i) {
        CPageTemplate preset;
        // The record reader stops at the end of the data: an incomplete last record is dropped.
        if (preset.Read(reader, false))
            presets.push_back(std::move(preset));
        else
            damaged = true;
    }
    // Records read before the damage are kept: if the second of three fails, the list holds one
    // preset and the result is still Damaged.
    if (damaged && presets.empty()) {
        BuiltIns();
        return ELoadResult::Damaged;
    }
    m_presets = std::move(presets);
    return damaged ? ELoadResult::Damaged : ELoadResult::Read;
}

void CPagePresets::Write(CZudWriter& writer) const {
    writer.WriteString(kVersionText8);
    // The count must match the records that follow, so both use the capped number; presets past
    // the cap are not written.
    const size_t count = std::min(m_presets.size(), kMaxPresets);
    writer.WriteU8(uint8_t(count));
    for (size_t i = 0; i < count; ++i)
        m_presets[i].Write(writer);
}

bool CPagePresets::Save(const std::filesystem::path& path, std::string& message) const {
    CreateDirectories(path.parent_path().string());
    CZudWriter writer(path);
    Write(writer);
    if (writer.SaveFile())
        return true;
    message = MessageWithPath(kSaveFailedMessage, path);
    return false;
}

void CPagePresets::BuiltIns() {
    m_presets.assign(size_t(CPageTemplate::kPresetCount), CPageTemplate());
    for (int row = 0; row < CPageTemplate::kPresetCount; ++row) {
        CPageTemplate& preset = m_presets[size_t(row)];
        preset.LoadPreset(row);
        // Set after LoadPreset so that it replaces whatever side value the load left.
        preset.sideValue = CPageTemplate::kSideNone;
    }
}

bool CPagePresets::Add(const CPageTemplate& preset) {
    if (m_presets.size() >= kMaxPresets)
        return false;
    m_presets.push_back(preset);
    return true;
}

// Captions depend on the settings passed in; among equal captions the first index wins.
int CPagePresets::Find(const std::string& displayName, const IPropertiesOwner* programSettings) const {
    for (size_t i = 0; i < m_presets.size(); ++i)
        if (m_presets[i].GetCaption(programSettings) == displayName)
            return int(i);
    return -1;
}

int CPagePresets::RemoveEqual(const CPageTemplate& preset) {
    const CPageTemplate removed = preset; // the argument may be an element of the list
    const auto end = std::remove_if(m_presets.begin(), m_presets.end(),
                                    [&](const CPageTemplate& p) { return p.Equals(removed); });
    // Counted before the erase, which invalidates the iterator.
    const int count = int(m_presets.end() - end);
    m_presets.erase(end, m_presets.end());
    return count;
}
