/*
 * Turns a numeric id into a profile location by loading a string-table text and splitting it into
 * section, value name and default, then reads or writes the store behind one process-wide pointer.
 * The integer and byte accessors resolve the id this way, and rectangles travel as eight bytes
 * through the byte accessors. File-type registration writes to the same store under its own
 * section. With no store set, integer reads still give the default from the text, while the other
 * reads and the writes return false.
 */
#include "platform/NamedSettings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/ProfileStore.h"
#include "platform/StringTable.h"

namespace {

// The atomic covers the pointer alone. Nothing here deletes a store, so whoever sets one must keep
// it alive while calls can still be using it.
std::atomic<IProfileStore*> g_profile{nullptr};

struct SNamedParts {
    std::string section, key, defaultText;
};

std::optional<SNamedParts> Parts(uint32_t id) {
    SNamedParts parts;
    if (!ParseNamedSetting(id, parts.section, parts.key, parts.defaultText))
        return std::nullopt;
    return parts;
}

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would turn it into -25536
// and move the edge to the far side.
int16_t Narrow16(int32_t value) {
    return int16_t(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

} // namespace

IProfileStore* GetAppProfile() {
    return g_profile.load();
}
void SetAppProfile(IProfileStore* profile) {
    g_profile.store(profile);
}

// The outputs are assigned while text is still being read, so text must not view any of them.
// "A\nB" gives section A, key B and default B. Further line feeds stay in the default:
// "A\nB\nC\nD" gives the default "C\nD".
void SplitNamedSetting(std::string_view text, std::string& section, std::string& key,
                       std::string& defaultText) {
    size_t first = text.find('\n');
    if (first == std::string_view::npos) {
        section = key = defaultText = std::string(text);
        return;
    }
    section = std::string(text.substr(0, first));
    std::string_view rest = text.substr(first + 1);
    size_t second = rest.find('\n');
    if (second == std::string_view::npos) {
        key = defaultText = std::string(rest);
        return;
    }
    key = std::string(rest.substr(0, second));
    defaultText = std::string(rest.substr(second + 1));
}

bool ParseNamedSetting(uint32_t id, std::string& section, std::string& key, std::string& defaultText) {
    std::string text = LoadString(id);
    if (text.empty())
        return false;
    SplitNamedSetting(text, section, key, defaultText);
    return true;
}

// Starts at the units digit and multiplies the weight by ten per digit, skipping other characters:
// "12" and "1x2" both give 12.
int32_t ParseNamedDefault(std::string_view text) {
    int64_t sum = 0, weight = 1;
    for (size_t i = text.size(); i-- > 0;) {
        char c = text[i];
        // A minus ends the walk, so whatever stands before it is ignored: "12-34" gives -34. The
        // sum is capped at INT32_MAX, so the lowest result is -2147483647.
        if (c == '-')
            return int32_t(-std::min<int64_t>(sum, INT32_MAX));
        // After ten digits the weight is 10000000000 and further digits are dropped, which keeps
        // the 64-bit product far from overflow.
        if (c >= '0' && c <= '9' && weight <= 1000000000) {
            sum = std::min<int64_t>(sum + (c - '0') * weight, INT32_MAX);
            weight *= 10;
        }
    }
    return int32_t(sum);
}

int32_t GetNamedInt(uint32_t id) {
    std::optional<SNamedParts> parts = Parts(id);
    if (!parts)
        return 0;
    // Worked out before the store is consulted, because it is the answer both without a store and
    // when the store has no such integer.
    int32_t fallback = ParseNamedDefault(parts->defaultText);
    IProfileStore* profile = GetAppProfile();
    return profile ? profile->GetInt(parts->section, parts->key, fallback) : fallback;
}

bool SetNamedInt(uint32_t id, int32_t value) {
    std::optional<SNamedParts> parts = Parts(id);
    IProfileStore* profile = GetAppProfile();
    return parts && profile && profile->WriteInt(parts->section, parts->key, value);
}

// A value longer than size is cut and still answers true; a shorter one leaves the rest of the
// buffer as it was. Callers that need every byte filled must pass expectedSize.
bool GetNamedBytes(uint32_t id, void* buffer, size_t size, size_t expectedSize) {
    std::optional<SNamedParts> parts = Parts(id);
    IProfileStore* profile = GetAppProfile();
    if (!parts || !profile)
        return false;
    std::optional<std::vector<uint8_t>> value = profile->GetBinary(parts->section, parts->key);
    if (!value || (expectedSize != 0 && value->size() != expectedSize))
        return false;
    // A null buffer turns the call into a test that the value exists with the accepted length.
    if (buffer != nullptr)
        std::memcpy(buffer, value->data(), std::min(size, value->size()));
    return true;
}

bool SetNamedBytes(uint32_t id, const void* data, size_t size) {
    std::optional<SNamedParts> parts = Parts(id);
    IProfileStore* profile = GetAppProfile();
    if (!parts || !profile || (data == nullptr && size != 0))
        return false;
    return profile->WriteBinary(parts->section, parts->key,
                                std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
}

bool GetNamedRect(uint32_t id, SNamedRect& rect) {
    uint8_t bytes[NamedSetting::kRectByteSize];
    if (!GetNamedBytes(id, bytes, sizeof bytes, sizeof bytes))
        return false;
    // The step through int16_t restores the sign: bytes FE FF form 0xFFFE, which reads as -2 and
    // not 65534.
    auto field = [&](int index) {
        return int32_t(int16_t(uint16_t(bytes[2 * index] | bytes[2 * index + 1] << 8)));
    };
    rect = {field(0), field(1), field(2), field(3)};
    return true;
}

bool SetNamedRect(uint32_t id, const SNamedRect& rect) {
    uint8_t bytes[NamedSetting::kRectByteSize];
    const int32_t values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (int i = 0; i < 4; ++i) {
        uint16_t v = uint16_t(Narrow16(values[i]));
        bytes[2 * i] = uint8_t(v & 0xFF);
        bytes[2 * i + 1] = uint8_t(v >> 8);
    }
    return SetNamedBytes(id, bytes, sizeof bytes);
}

bool SetClassesRootValue(std::string_view subKey, std::string_view text, std::string_view valueName) {
    IProfileStore* profile = GetAppProfile();
    if (profile == nullptr || subKey.empty())
        return false;
    std::string name(subKey);
    if (!valueName.empty())
        name += "\\" + std::string(valueName);
    return profile->WriteString(kFileTypesSection, name, text);
}

// The entries of the type id are written before the extension that points to them, so a failure
// among them leaves the extension unwritten. The first failure ends the call, and entries already
// written stay.
bool RegisterFileType(uint32_t templateStringId, int iconIndex, const char* shellNewFile,
                      std::string_view programPath) {
    std::string text = LoadString(templateStringId);
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are kept so that the positions stay fixed: "a\n\nb" gives three parts. An empty
    // text gives one empty part and is turned down by the size check below.
    for (;;) {
        size_t end = text.find('\n', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const std::string path(programPath);
    const std::string openCommand = path + " \"%1\"";
    const std::string icon = path + "," + std::to_string(iconIndex);
    if (parts.size() <= 5 || parts[5].empty())
        return false;
    const std::string& typeId = parts[5];
    const std::string& typeName = parts.size() > 6 ? parts[6] : typeId;
    const std::string& extension = parts[4];
    if (!SetClassesRootValue(typeId, typeName) || !SetClassesRootValue(typeId + "\\DefaultIcon", icon) ||
        !SetClassesRootValue(typeId + "\\shell\\open\\command", openCommand))
        return false;
    if (extension.empty())
        return true;
    if (!SetClassesRootValue(extension, typeId))
        return false;
    // An empty shellNewFile differs from null: it writes an empty "NullFile" value, while a
    // non-empty one is stored as "FileName".
    if (shellNewFile != nullptr) {
        if (shellNewFile[0] != '\0')
            return SetClassesRootValue(extension + "\\ShellNew", shellNewFile, "FileName");
        return SetClassesRootValue(extension + "\\ShellNew", "", "NullFile");
    }
    return true;
}
