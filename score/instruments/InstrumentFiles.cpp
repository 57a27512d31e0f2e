/*
 * Locates the user's and the shipped data folders, reads and saves the files in them and gathers
 * messages about damaged ones. One mutex guards the program folder, the sink, the message list and
 * the set of files already reported. A message is stored under the lock, while the sink is called
 * after the lock is released. A save that may replace a damaged file needs KeepDamagedFile first
 * and must stop when that returns false.
 */
#include "score/instruments/InstrumentFiles.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "platform/SafeSave.h"

namespace {

std::mutex g_mutex;
std::filesystem::path g_programFolder;
std::function<void(const std::string&)> g_sink;
std::vector<std::string> g_messages;
std::set<std::string> g_reported;

std::filesystem::path WithSeparator(std::filesystem::path folder) {
    // Appending an empty component adds the trailing separator: "/a/b" becomes "/a/b/", and a path
    // that already ends in one is unchanged.
    folder /= "";
    return folder;
}

// $HOME when it is an absolute path, else the home folder of the user's account.
std::filesystem::path HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    if (const passwd* account = ::getpwuid(::getuid());
        account && account->pw_dir && account->pw_dir[0] == '/')
        return account->pw_dir;
    return "/";
}

} // namespace

std::filesystem::path GetInstrumentUserFolder() {
    std::filesystem::path base;
    const char* data = std::getenv("XDG_DATA_HOME");
    // An empty or relative value is ignored, as it would make the folder depend on the current
    // directory.
    if (data && data[0] == '/')
        base = data;
    else
        base = HomeFolder() / ".local" / "share";
    return WithSeparator(base / "Quillora");
}

std::filesystem::path GetInstrumentProgramFolder() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_programFolder.empty())
            return WithSeparator(g_programFolder);
    }
    std::error_code ec;
    // Linux gives the running executable's path through this link. For /opt/q/bin/app the result
    // is /opt/q/share/quillora/. If the link cannot be read, the returned path is empty, which
    // callers must expect.
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return WithSeparator((executable.parent_path() / ".." / "share" / "quillora").lexically_normal());
}

void SetInstrumentProgramFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(g_mutex);
    g_programFolder = folder;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, size_t maxBytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // The size is checked before memory is set aside for it; a file of exactly maxBytes is
    // accepted.
    if (ec || size > maxBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A file that shrank since its size was taken fails here. An empty file skips the read and
    // gives an empty vector, which differs from no result.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        return std::nullopt;
    // A file that grew while it was read is taken as far as its size said.
    return bytes;
}

void ReportInstrumentFileProblem(const std::filesystem::path& path, std::string_view problem,
                                 std::string_view fallback) {
    std::string message = "The file \"" + path.string() + "\" " + std::string(problem) + ".";
    if (!fallback.empty())
        message += " " + std::string(fallback) + " is used instead.";
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard lock(g_mutex);
        // The normalised path is the key, so "a/./b" and "a/b" count as one file. A second report
        // is dropped even if it names another problem.
        if (!g_reported.insert(path.lexically_normal().string()).second)
            return;
        g_messages.push_back(message);
        // The sink is copied under the lock and called outside it. A sink that itself reports or
        // takes messages would otherwise lock the same non-recursive mutex twice.
        sink = g_sink;
    }
    if (sink)
        sink(message);
}

void SetInstrumentMessageSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

std::vector<std::string> TakeInstrumentFileMessages() {
    std::lock_guard lock(g_mutex);
    std::vector<std::string> messages;
    // Empties the list but not the set of reported files, so a message that was taken does not
    // come up again.
    messages.swap(g_messages);
    return messages;
}

void ResetInstrumentFileMessages() {
    std::lock_guard lock(g_mutex);
    g_reported.clear();
    g_messages.clear();
}

bool KeepDamagedFile(const std::filesystem::path& path, bool readsCleanly) {
    std::error_code ec;
    if (readsCleanly || !std::filesystem::is_regular_file(path, ec))
        return true;
    std::filesystem::path copy = path;
    // Extends the file name instead of adding a path component: "a.ini" becomes "a.ini.damaged".
    // An earlier copy of that name is overwritten.
    copy += ".damaged";
    if (!std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, ec))
        return false;
    std::string message = "The file \"" + path.string() + "\" was damaged. It is kept as \"" + copy.string() +
                          "\" and replaced.";
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard lock(g_mutex);
        // Does not consult the set of reported files, so the user hears of each copy made, even
        // for a file already reported as damaged.
        g_messages.push_back(message);
        sink = g_sink;
    }
    if (sink)
        sink(message);
    return true;
}

bool SaveInstrumentFile(const std::filesystem::path& path, const std::string& bytes) {
    std::error_code ec;
    // A bare file name has no folder to create. An error here is not returned by itself; the
    // result is that of the write.
    if (!path.parent_path().empty())
        std::filesystem::create_directories(path.parent_path(), ec);
    return WriteFileSafely(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool HasNoControlCharacters(std::string_view name) {
    // The bytes are taken as unsigned, so those of UTF-8 characters from 0x80 up pass; as signed
    // values they would fall below 0x20.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool IsPlainFileName(std::string_view name, size_t maxBytes) {
    if (name.empty() || name.size() > maxBytes || name == "." || name == ".." ||
        !HasNoControlCharacters(name))
        return false;
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return false;
    // Refuses two dots in a row anywhere, so "a..b" is turned down as well.
    return name.find("..") == std::string_view::npos;
}
