#include "platform/DesktopRegistration.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/SafeSave.h"
#include "platform/ShellUtilities.h"
#include "platform/Utf8Text.h"

namespace fs = std::filesystem;

namespace {

// Files the registration reads back or copies are small; anything larger is not ours to compare or install.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

bool IsValidUtf8(std::string_view text) {
    return ToValidUtf8(text) == text;
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string XmlEscaped(std::string_view text) {
    std::string out;
    for (char c : ToValidUtf8(text)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control characters are not allowed in XML 1.0 texts; a blank stands in.
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

// A magic value as the package's string match reads it: printable ASCII as it is, a backslash doubled,
// other bytes as \xHH; then escaped for the attribute.
std::string MagicValue(std::string_view magic) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : magic) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (byte >= 0x20 && byte < 0x7F)
            out += c;
        else
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    }
    return XmlEscaped(out);
}

// A value of a desktop entry's key: backslashes doubled (the only escape a line-free text needs).
std::string EntryValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// One argument of an Exec line: quoted when it holds a character the line reserves, with '"', '`', '$' and
// '\' escaped inside the quotes, and '%' doubled so it is not read as a field code.
std::string ExecArgument(std::string_view argument) {
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    std::string out;
    if (quote)
        out += '"';
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    if (quote)
        out += '"';
    return out;
}

// True when candidate is folder or lies inside it (both without links to resolve).
bool IsSameOrUnder(const fs::path& folder, const fs::path& candidate) {
    const fs::path rest = candidate.lexically_relative(folder);
    return !rest.empty() && *rest.begin() != "..";
}

// True when path, with every symbolic link along it below root resolved, stays inside root. A link that
// leads nowhere (dangling, looping) counts as leaving. root must be canonical.
bool StaysInside(const fs::path& root, const fs::path& path) {
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty())
        return false;
    fs::path walked = root;
    for (const fs::path& part : relative) {
        if (part == "..")
            return false;
        if (part == "." || part.empty())
            continue;
        walked /= part;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(walked, ec);
        if (status.type() == fs::file_type::not_found)
            return true; // the rest is made below a folder inside root
        if (ec)
            return false;
        if (status.type() == fs::file_type::symlink) {
            const fs::path resolved = fs::canonical(walked, ec);
            if (ec || !IsSameOrUnder(root, resolved))
                return false;
            walked = resolved;
        }
    }
    return true;
}

// Reads a regular file of at most kMaxFileBytes; false when it is missing, larger or cannot be read.
bool ReadSmallFile(const fs::path& path, std::string& bytes) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxFileBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad() && bytes.size() == size;
}

enum class EWrite { Unchanged, Written, Refused };

// Writes bytes to root / relative when the file is missing or differs, creating its folders; refused when
// the folder or the file would lie outside root.
EWrite WriteWhenDifferent(const fs::path& root, const fs::path& relative, const std::string& bytes) {
    const fs::path target = root / relative;
    const fs::path folder = target.parent_path();
    if (!StaysInside(root, folder))
        return EWrite::Refused;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !StaysInside(root, folder) || !StaysInside(root, target))
        return EWrite::Refused;
    std::string existing;
    if (ReadSmallFile(target, existing) && existing == bytes)
        return EWrite::Unchanged;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    return WriteFileSafely(target, data, bytes.size()) ? EWrite::Written : EWrite::Refused;
}

// True when the data folder is, or lies inside, one of the system's data folders ($XDG_DATA_DIRS, by default
// /usr/local/share and /usr/share). An entry inside the user's home is the user's own, not the system's.
bool IsSystemDataFolder(const fs::path& dataHome) {
    const char* value = std::getenv("XDG_DATA_DIRS");
    const std::string list = value != nullptr && value[0] != '\0' ? value : "/usr/local/share:/usr/share";
    std::error_code ec;
    const fs::path home = fs::weakly_canonical(GetHomeFolder(), ec);
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const fs::path entry(list.substr(start, end - start));
        start = end + 1;
        if (!entry.is_absolute())
            continue;
        const fs::path folder = fs::weakly_canonical(entry, ec);
        if (ec || (!home.empty() && home != "/" && IsSameOrUnder(home, folder)))
            continue;
        if (IsSameOrUnder(folder, dataHome))
            return true;
    }
    return false;
}

} // namespace

fs::path GetUserDataHome() {
    const char* value = std::getenv("XDG_DATA_HOME");
    if (value != nullptr && value[0] == '/')
        return fs::path(value);
    return fs::path(GetHomeFolder()) / ".local" / "share";
}

bool DescribeDesktopFileType(std::string_view templateText, std::string_view magic, SDesktopFileType& type) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = templateText.find('\n', start);
        parts.push_back(templateText.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (parts.size() <= 5 || parts[4].size() < 2 || parts[4][0] != '.')
        return false;
    std::string suffix(parts[4].substr(1));
    // One extension, made of letters and digits: it becomes part of a MIME type and a glob.
    if (!std::all_of(suffix.begin(), suffix.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return false;
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
    type.mimeType = "application/x-" + suffix;
    type.extension = "." + suffix;
    type.typeName = std::string(parts.size() > 6 && !parts[6].empty() ? parts[6] : parts[5]);
    if (type.typeName.empty())
        type.typeName = suffix;
    type.magic = std::string(magic);
    return true;
}

std::string MakeMimePackage(const SDesktopFileType& type, std::string_view iconName) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    text += "  <mime-type type=\"" + XmlEscaped(type.mimeType) + "\">\n";
    text += "    <comment>" + XmlEscaped(type.typeName) + "</comment>\n";
    if (!iconName.empty())
        text += "    <icon name=\"" + XmlEscaped(iconName) + "\"/>\n";
    text += "    <glob pattern=\"*" + XmlEscaped(type.extension) + "\"/>\n";
    if (!type.magic.empty()) {
        text += "    <magic priority=\"50\">\n";
        text += "      <match type=\"string\" offset=\"0\" value=\"" + MagicValue(type.magic) + "\"/>\n";
        text += "    </magic>\n";
    }
    text += "  </mime-type>\n</mime-info>\n";
    return text;
}

std::string MakeDesktopEntry(const SDesktopProgram& program, const SDesktopFileType& type) {
    const std::string executable = program.executable.string();
    if (executable.empty() || !IsValidUtf8(executable) || HasControlCharacter(executable))
        return {};
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + EntryValue(ToValidUtf8(program.name)) + "\n";
    // Hides the entry once the program it names is gone (a deleted build tree).
    text += "TryExec=" + EntryValue(executable) + "\n";
    text += "Exec=" + EntryValue(ExecArgument(executable)) + " %f\n";
    text += "Icon=" + EntryValue(program.fileName) + "\n";
    text += "Terminal=false\n";
    text += "Categories=AudioVideo;Music;\n";
    text += "MimeType=" + EntryValue(type.mimeType) + ";\n";
    return text;
}

SDesktopRegistrationResult RegisterDesktopFileType(const SDesktopProgram& program,
                                                   const SDesktopFileType& type, const fs::path& dataHome) {
    SDesktopRegistrationResult result;
    std::error_code ec;
    if (dataHome.empty() || !dataHome.is_absolute() || program.fileName.empty() ||
        program.fileName.find_first_of("/\\") != std::string::npos) {
        result.refused = 1;
        return result;
    }
    if (IsSystemDataFolder(fs::weakly_canonical(dataHome, ec)) || ec) {
        result.refused = 1;
        return result;
    }
    fs::create_directories(dataHome, ec);
    const fs::path root = fs::canonical(dataHome, ec);
    if (ec || !fs::is_directory(root, ec) || IsSystemDataFolder(root)) {
        result.refused = 1;
        return result;
    }
    auto count = [&](EWrite outcome) {
        result.written += outcome == EWrite::Written;
        result.refused += outcome == EWrite::Refused;
        return outcome;
    };

    std::string icon;
    if (!program.iconSource.empty() && ReadSmallFile(program.iconSource, icon))
        count(WriteWhenDifferent(root, fs::path("icons/hicolor/scalable/apps") / (program.fileName + ".svg"),
                                 icon));

    const EWrite package =
        count(WriteWhenDifferent(root, fs::path("mime/packages") / (program.fileName + ".xml"),
                                 MakeMimePackage(type, program.fileName)));
    const std::string entryText = MakeDesktopEntry(program, type);
    EWrite entry = EWrite::Refused;
    if (entryText.empty())
        ++result.refused;
    else
        entry = count(
            WriteWhenDifferent(root, fs::path("applications") / (program.fileName + ".desktop"), entryText));

    // The desktop reads the compiled MIME database, not the packages: it is rebuilt after a change, or when a
    // written package has none yet.
    const fs::path mime = root / "mime";
    if (package == EWrite::Written ||
        (package == EWrite::Unchanged && !fs::exists(mime / "mime.cache", ec) && StaysInside(root, mime))) {
        RunAndWait("update-mime-database", {mime.string()});
        result.ranTools = true;
    }
    if (entry == EWrite::Written) {
        RunAndWait("update-desktop-database", {(root / "applications").string()});
        result.ranTools = true;
    }
    return result;
}
