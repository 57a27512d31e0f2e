/*
 * Helpers around the file system, processes and a few conversions. Path strings are split by text
 * alone, without asking the disk. The folder getters try the environment first and fall back to
 * the system, and they build on each other: data, configuration and documents paths start from the
 * home folder when nothing else is set. Other functions list files, run a program and wait for it,
 * convert text, and answer a common multiple and paper sizes.
 */
#include "platform/ShellUtilities.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include <pwd.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Arithmetic.h"
#include "platform/CodePage.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

size_t FindLastSeparator(std::string_view path) {
    // Both kinds of slash count, so paths written in the Windows manner are split as well.
    return path.find_last_of("/\\");
}

std::string WithTrailingSlash(std::string text) {
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

// An environment variable that holds an absolute path, or empty.
std::string AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // A relative value is treated as unset, since it would depend on the current folder.
    if (value == nullptr || value[0] != '/')
        return {};
    return value;
}

// Guards g_programFolderOverride, which one thread may set while another asks for the program
// folder.
std::mutex g_programFolderMutex;
fs::path g_programFolderOverride;

} // namespace

// For "/usr/lib" this gives "/usr/" with the separator and "/usr" without. A path with no
// separator has no folder and gives an empty string, as does "/lib" without the separator.
std::string GetFolderOfPath(std::string_view path, bool withSeparator) {
    size_t pos = FindLastSeparator(path);
    if (pos == std::string_view::npos || (pos == 0 && !withSeparator))
        return {};
    return std::string(path.substr(0, withSeparator ? pos + 1 : pos));
}

std::string GetFileNameOfPath(std::string_view path) {
    size_t pos = FindLastSeparator(path);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

// Cuts at the first dot, not the last: "docs/a.tar.gz" gives "a", and a name that starts with a
// dot gives an empty title.
std::string GetFileTitleOfPath(std::string_view path) {
    std::string name = GetFileNameOfPath(path);
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Cuts at the last dot and keeps it, so "a.tar.gz" gives ".gz". The special names "." and ".."
// have no extension. Expects a bare file name, as separators are not looked at.
std::string GetExtension(std::string_view name) {
    if (name == "." || name == "..")
        return {};
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

// The first source that answers wins: the folder set by SetProgramFolder, then the environment
// variable, then a folder relative to the running executable. The result ends in a slash, which
// GetProgramPath relies on when it appends a name.
std::string GetProgramFolder() {
    {
        std::lock_guard lock(g_programFolderMutex);
        if (!g_programFolderOverride.empty())
            return WithTrailingSlash(g_programFolderOverride.string());
    }
    // Test runs of the built program point it at a folder of their own.
    if (std::string fromEnvironment = AbsoluteFromEnvironment("QUILLORA_PROGRAM_FOLDER");
        !fromEnvironment.empty())
        return WithTrailingSlash(fromEnvironment);
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return WithTrailingSlash(fs::current_path(ec).string());
    // An executable in /usr/bin gives /usr/share/quillora. The ".." is resolved in the text alone,
    // so the folder need not exist.
    fs::path folder = (exe.parent_path() / ".." / "share" / "quillora").lexically_normal();
    return WithTrailingSlash(folder.string());
}

std::string GetProgramPath(std::string_view name) {
    return GetProgramFolder() + std::string(name);
}

// An empty path takes the override away again, because GetProgramFolder skips an empty one.
void SetProgramFolder(const fs::path& folder) {
    std::lock_guard lock(g_programFolderMutex);
    g_programFolderOverride = folder;
}

// Answers without adding a slash, so callers that append to it go through WithTrailingSlash first.
std::string GetHomeFolder() {
    std::string home = AbsoluteFromEnvironment("HOME");
    if (!home.empty())
        return home;
    // getpwuid_r with a bounded buffer: the entry of the real user, whatever the environment says.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // A return of 0 with a null result means that the user has no entry, so both are checked.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] == '/')
        return result->pw_dir;
    return "/";
}

// Only builds the path; neither the folder nor the file is created here.
std::string GetUserDataPath(std::string_view name) {
    std::string base = AbsoluteFromEnvironment("XDG_DATA_HOME");
    if (base.empty())
        base = WithTrailingSlash(GetHomeFolder()) + ".local/share";
    return WithTrailingSlash(base) + "Quillora/" + std::string(name);
}

std::string GetUserConfigFolder() {
    std::string base = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    if (base.empty())
        base = WithTrailingSlash(GetHomeFolder()) + ".config";
    return WithTrailingSlash(base);
}

// Starts from Documents in the home folder and lets the user's settings replace it. The folder is
// created if needed, and an empty string means that it could not be had.
std::string GetMyDocumentsPath() {
    std::string home = WithTrailingSlash(GetHomeFolder());
    std::string folder = home + "Documents";
    // user-dirs.dirs holds lines such as XDG_DOCUMENTS_DIR="$HOME/Documents". It is read up to a bound, and
    // only values that are "$HOME/..." or absolute are taken.
    std::ifstream dirs(GetUserConfigFolder() + "user-dirs.dirs");
    std::string line;
    // If several lines set the folder, the last usable one wins, as the loop doesn't stop at a
    // match.
    for (int count = 0; count < 1000 && dirs && std::getline(dirs, line); ++count) {
        const std::string_view key = "XDG_DOCUMENTS_DIR=\"";
        if (line.size() > 4096 || line.compare(0, key.size(), key) != 0)
            continue;
        size_t end = line.find('"', key.size());
        if (end == std::string::npos)
            continue;
        std::string value = line.substr(key.size(), end - key.size());
        // The six characters of "$HOME/" are dropped because home already ends in a slash:
        // "$HOME/Texts" becomes the home folder followed by "Texts".
        if (value.rfind("$HOME/", 0) == 0)
            folder = home + value.substr(6);
        else if (!value.empty() && value[0] == '/')
            folder = value;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Asks for the outcome instead of the error code, which also catches a plain file of that
    // name.
    if (!fs::is_directory(folder, ec))
        return {};
    return WithTrailingSlash(folder);
}

// Turns backslashes into slashes first, since on Linux a backslash is an ordinary character of a
// name. Errors are not passed on, so a caller that needs the folder must check for it.
void CreateDirectories(std::string_view path) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    std::error_code ec;
    fs::create_directories(fs::path(text), ec);
}

// Appends to the list without clearing it. A folder that can't be opened adds nothing, and the
// contents of a subfolder come at that folder's place in the sorted order.
void ListFiles(std::string_view folder, std::vector<std::string>& list, bool recursive) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(std::string(folder)), ec);
    if (ec)
        return;
    std::vector<fs::directory_entry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        entries.push_back(*it);
    }
    // The system lists entries in no fixed order; sorting makes the result the same on each run.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& entry : entries) {
        std::error_code kindError;
        if (entry.is_symlink(kindError) && entry.is_directory(kindError))
            continue; // a link to a folder could lead back into the walk
        if (entry.is_directory(kindError)) {
            if (recursive)
                ListFiles(entry.path().string(), list, true);
        } else if (entry.is_regular_file(kindError)) {
            list.push_back(entry.path().string());
        }
    }
}

// True only when the program started, ended by itself and returned exit code 0; death by a signal
// counts as failure. The program is looked up in PATH when its name has no slash.
bool RunAndWait(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argStorage;
    argStorage.push_back(program);
    argStorage.insert(argStorage.end(), arguments.begin(), arguments.end());
    // The pointers lead into argStorage, so it must be complete before this point: adding a string
    // later could move the others and leave them dangling.
    std::vector<char*> argv;
    for (std::string& arg : argStorage)
        argv.push_back(arg.data());
    // The argument list has to end with a null pointer, which is how its length is known.
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp starts the program directly with the argument list: no shell sees the arguments.
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait while the program is still running, so only other errors end
    // it.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    WaitForChildProcesses(pid);
    return true;
}

// Works in two passes: it first collects the processes whose parent is the given id, then waits
// for one after the other. Processes that start after the first pass are not noticed.
void WaitForChildProcesses(int processId) {
    std::vector<int> children;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::ifstream stat(it->path() / "stat");
        std::string line;
        // A process may end between the listing and this read, so an unreadable entry is simply
        // skipped.
        if (!std::getline(stat, line))
            continue;
        // Fields after the command name, which is in parentheses and may itself hold blanks or ')'.
        size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size())
            continue;
        // The text two characters after the parenthesis starts with the state and the parent: "42
        // (a b) S 7" gives S and 7.
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 2, "%c %d", &state, &parent) == 2 && parent == processId)
            children.push_back(std::atoi(name.c_str()));
    }
    for (int child : children) {
        // Not our child, so waitpid cannot be used: poll until its /proc entry is gone or it is a zombie.
        const fs::path stat = fs::path("/proc") / std::to_string(child) / "stat";
        for (;;) {
            std::ifstream file(stat);
            std::string line;
            if (!std::getline(file, line))
                break;
            size_t close = line.rfind(')');
            if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z')
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

std::string ConvertUtf8ToAnsi(std::string_view text) {
    return ConvertCodePage(text, kCodePageUtf8, kCodePageWindows1252);
}

// Divides one number by the greatest common divisor and multiplies by the other. Signs are
// ignored, and 0 on either side gives 0, which also keeps the division below from dividing by 0.
int32_t LeastCommonMultiple(int32_t a, int32_t b) {
    int64_t x = a < 0 ? -int64_t(a) : int64_t(a);
    int64_t y = b < 0 ? -int64_t(b) : int64_t(b);
    if (x == 0 || y == 0)
        return 0;
    int64_t small = std::min(x, y), large = std::max(x, y);
    // Euclid's algorithm; large ends as the divisor. For 4 and 6 the pair (4, 6) becomes (2, 4),
    // then (0, 2), and 4 / 2 × 6 gives 12.
    while (small != 0) {
        int64_t rest = large % small;
        large = small;
        small = rest;
    }
    // x / gcd × y fits in 64 bits for any two 32-bit magnitudes.
    return ClampToInt32(x / large * y);
}

namespace {
struct SPaperSize {
    double width, height;
};
// Indexed by the paper kind, so the order of the entries matters; sizes are in inches, width
// first.
constexpr SPaperSize kPaperSizes[] = {{8.5, 11.0}, {8.284, 11.716}, {8.5, 14.0}, {8.5, 11.0}};
const SPaperSize& PaperSize(int kind) {
    // A kind outside 0 to 3 gets the first entry, so width and height still come from the same
    // sheet.
    return kind >= 0 && kind <= 3 ? kPaperSizes[kind] : kPaperSizes[0];
}
} // namespace

double GetPaperWidthInches(int kind) {
    return PaperSize(kind).width;
}
double GetPaperHeightInches(int kind) {
    return PaperSize(kind).height;
}
