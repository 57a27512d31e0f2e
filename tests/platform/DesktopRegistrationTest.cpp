/*
 * Registers a file type with a Linux desktop inside a temporary test home and checks what lands in
 * the data folder: a MIME package, a desktop entry and an icon. The fixture prepares the program
 * and type descriptions, and each test calls the registration, then compares its counts of written
 * and refused files with the folder's contents. Other tests check the generated texts alone, links
 * and system folders that must not be written through, and the answers of the real desktop tools
 * where these are installed. Tests that change environment variables put them back at their end.
 */
#include "platform/DesktopRegistration.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "tests/platform/TestEnvironment.h"

// POSIX leaves this declaration to the program. Passing it to the spawned tools lets them see
// variables the tests change, such as XDG_CURRENT_DESKTOP.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// These three paths are relative to the data folder and are joined to Data().
const char* const kEntry = "applications/quillora.desktop";
const char* const kPackage = "mime/packages/quillora.xml";
const char* const kIcon = "icons/hicolor/scalable/apps/quillora.svg";

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison and not as an exception.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// Every regular file below a folder with its bytes, to show that a folder was left exactly as it was.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // The iterator throws if the folder does not exist, and by default it does not descend into
    // linked folders.
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            files[item.path().lexically_relative(folder).string()] = ReadText(item.path());
    return files;
}

// The first program of that name along $PATH, or empty.
fs::path FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    // For the list "/a::/b" the pieces start at 0, 3 and 4. The one at 3 is empty and is skipped
    // by the end > start test; after the last piece start becomes 7, past the size of 6, and the
    // loop ends.
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const fs::path candidate = fs::path(list.substr(start, end - start)) / name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// Runs a program with an argument list and returns what it printed, without its trailing line feed.
std::string Output(const fs::path& program, const std::vector<std::string>& arguments,
                   const fs::path& scratch) {
    std::vector<std::string> storage = {program.string()};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    // These pointers refer into storage, which must not grow or go away before the spawn. The list
    // begins with the program itself and has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const fs::path out = scratch / "output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is standard output. The same file serves every call with this scratch folder,
    // so it is truncated; otherwise a short answer would keep the tail of a longer earlier one.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn does not search PATH, which is why callers pass the full path from FindProgram.
    // It returns an error number directly, with 0 for success.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return "(not started)";
    int status = 0;
    // The output is complete only once the child has ended, so the wait must come before the read.
    waitpid(pid, &status, 0);
    std::string text = ReadText(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Gives each test a fresh home, a valid type and a program whose icon file really exists. The icon
// source lies outside the data folder, so a copy found there must come from the registration.
class DesktopRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        // The type comes from the program's own string 129, with "ZUD " as the leading bytes of
        // its files. A failed assertion here also keeps the test body from running.
        ASSERT_TRUE(DescribeDesktopFileType(LoadString(129), "ZUD ", m_type));
        m_icon = m_home.Root() / "program" / "desktop" / "quillora.svg";
        WriteText(m_icon, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
        m_program = {"Quillora", "quillora", "/opt/q/bin/quillora", m_icon};
    }
    fs::path Data() const { return m_home.Root() / "data"; }
    // Reads m_program and m_type at each call, so a test can change them and register again.
    SDesktopRegistrationResult Register() {
        return RegisterDesktopFileType(m_program, m_type, GetUserDataHome());
    }

    CTestHome m_home;
    SDesktopFileType m_type;
    SDesktopProgram m_program;
    fs::path m_icon;
};

} // namespace

TEST_F(DesktopRegistration, FreshFolderGetsThePackageTheEntryAndTheIcon) {
    // The checks below look in Data(), so this first makes sure that the registration is aimed at
    // the same folder.
    EXPECT_EQ(GetUserDataHome(), Data());
    const SDesktopRegistrationResult result = Register();
    EXPECT_EQ(result.written, 3);
    EXPECT_EQ(result.refused, 0);
    EXPECT_EQ(ReadText(Data() / kPackage),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"application/x-zud\">\n"
              "    <comment>Ziredavu Zeduvize Rudera</comment>\n"
              "    <icon name=\"quillora\"/>\n"
              "    <glob pattern=\"*.zud\"/>\n"
              "    <magic priority=\"50\">\n"
              "      <match type=\"string\" offset=\"0\" value=\"ZUD \"/>\n"
              "    </magic>\n"
              "  </mime-type>\n"
              "</mime-info>\n");
    EXPECT_EQ(ReadText(Data() / kEntry), "[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quillora\n"
                                         "TryExec=/opt/q/bin/quillora\n"
                                         "Exec=/opt/q/bin/quillora %f\n"
                                         "Icon=quillora\n"
                                         "Terminal=false\n"
                                         "Categories=AudioVideo;Music;\n"
                                         "MimeType=application/x-zud;\n");
    EXPECT_EQ(ReadText(Data() / kIcon), ReadText(m_icon));
    // No temporary file of the safe save is left behind.
    EXPECT_EQ(Snapshot(Data() / "mime" / "packages").size(), 1u);
    EXPECT_EQ(Snapshot(Data() / "icons").size(), 1u);

    // A second start finds everything in place and writes nothing: the files keep their times.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    // The times are set a year back so that a rewrite is unmistakable even on a file system with
    // coarse time stamps.
    for (const char* file : {kEntry, kPackage, kIcon})
        fs::last_write_time(Data() / file, old);
    const SDesktopRegistrationResult again = Register();
    EXPECT_EQ(again.written, 0);
    EXPECT_EQ(again.refused, 0);
    for (const char* file : {kEntry, kPackage, kIcon})
        EXPECT_EQ(fs::last_write_time(Data() / file), old) << file;

    // The program moved: only the entry is written again. A program without an icon file still names it.
    m_program.executable = "/usr/local/bin/quillora";
    // The icon installed earlier stays in place; a missing source is neither written nor fatal, so
    // the count below is 1 for the entry alone.
    m_program.iconSource = m_home.Root() / "missing.svg";
    EXPECT_EQ(Register().written, 1);
    EXPECT_NE(ReadText(Data() / kEntry).find("\nExec=/usr/local/bin/quillora %f\nIcon=quillora\n"),
              std::string::npos);
    EXPECT_EQ(fs::last_write_time(Data() / kPackage), old);
}

TEST_F(DesktopRegistration, TypeAndEntryTextsKeepToTheirFormats) {
    // The type from a template text: extension, name (the type id standing in), lower-case MIME type.
    SDesktopFileType type;
    // The text holds line-feed separated fields. The seventh, the readable type name, is missing
    // here, so the sixth, "zuxfile", takes its place.
    ASSERT_TRUE(DescribeDesktopFileType("\nX\nX\nX Files\n.ZuX\nzuxfile", "", type));
    EXPECT_EQ(type.mimeType, "application/x-zux");
    EXPECT_EQ(type.extension, ".zux");
    EXPECT_EQ(type.typeName, "zuxfile");
    // In order, these are refused for naming two extensions, for an empty extension, for a slash
    // in the extension, and for ending before the extension field.
    for (const char* text : {"\nImage\nImage\nImage Files\n.tif;.tiff\nImage.Document\nImage Document",
                             "\nX\nX\nX Files\n\nxfile\nX", "\nX\nX\nX Files\n.x/y\nxfile\nX", "\nX\nX"})
        EXPECT_FALSE(DescribeDesktopFileType(text, "", type)) << text;

    // Texts with characters the XML package reserves, and magic bytes that are not printable.
    type = {"application/x-zud", "Scores & <parts>", ".zud", std::string("Z\\\x01\"", 4)};
    const std::string package = MakeMimePackage(type, "");
    EXPECT_NE(package.find("<comment>Scores &amp; &lt;parts&gt;</comment>"), std::string::npos);
    // The magic is Z, a backslash, the byte 01 and a quotation mark. The backslash is doubled and
    // the byte is written as a hexadecimal escape, both for the magic syntax; the quotation mark
    // becomes an XML entity because the value stands in an attribute.
    EXPECT_NE(package.find("value=\"Z\\\\\\x01&quot;\""), std::string::npos);
    // An empty icon name leaves the icon element out altogether.
    EXPECT_EQ(package.find("<icon"), std::string::npos);

    // Program paths in the entry: quoted where the Exec line reserves a character, '%' doubled, backslashes
    // doubled once for the quoting and once for the value; a path the entry cannot hold gives no entry.
    const struct {
        const char* path;
        const char* exec; // nullptr: no entry
        const char* tryExec;
    } cases[] = {
        {"/opt/q/quillora", "/opt/q/quillora %f", "/opt/q/quillora"},
        {"/home/a b/quillora", "\"/home/a b/quillora\" %f", "/home/a b/quillora"},
        {"/opt/100%/q$x", "\"/opt/100%%/q\\\\$x\" %f", "/opt/100%/q$x"},
        {"/opt/a\\b", "\"/opt/a\\\\\\\\b\" %f", "/opt/a\\\\b"},
        {"/opt/Müsik/quillora", "/opt/Müsik/quillora %f", "/opt/Müsik/quillora"},
        {"/opt/line\nbreak", nullptr, nullptr},
        {"/opt/\xff/quillora", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const std::string entry = MakeDesktopEntry({"Quillora", "quillora", c.path, {}}, type);
        // This has to come before the texts are joined, since adding a null pointer to a
        // std::string is undefined. The two such paths contain a line feed and a byte that is not
        // valid UTF-8.
        if (c.exec == nullptr) {
            EXPECT_EQ(entry, "") << c.path;
            continue;
        }
        // For "/opt/a\b" the quoting turns one backslash into two and the value escaping turns
        // those into four. A dollar sign gets one backslash from the quoting, which the value
        // escaping doubles.
        EXPECT_NE(entry.find(std::string("\nExec=") + c.exec + "\n"), std::string::npos) << entry;
        // TryExec is a plain value, not a command line: no quotes, no doubled '%', and a backslash
        // is doubled only once.
        EXPECT_NE(entry.find(std::string("\nTryExec=") + c.tryExec + "\n"), std::string::npos) << entry;
    }
}

TEST_F(DesktopRegistration, SymbolicLinksLeadingOutAreNotFollowed) {
    const struct {
        const char* name;
        const char* link;   // below the data folder
        const char* target; // "outside/..." below the test root, "data/..." inside the data folder
        int refused;
    } cases[] = {
        {"applications folder leads out", "applications", "outside/apps", 1},
        {"entry file leads out", kEntry, "outside/victim.desktop", 1},
        {"mime folder leads out", "mime", "outside/mime", 1},
        {"packages folder leads nowhere", "mime/packages", "outside/missing", 1},
        {"icons folder leads out", "icons/hicolor", "outside/hicolor", 1},
        {"link to a folder inside", "applications", "data/elsewhere", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a clean start, because links and files of the previous one would change
        // the counts. remove_all deletes a link itself and not what it points to.
        fs::remove_all(Data());
        fs::remove_all(m_home.Root() / "outside");
        fs::create_directories(m_home.Root() / "outside");
        WriteText(m_home.Root() / "outside" / "keep.txt", "keep");
        const fs::path target = m_home.Root() / c.target;
        // This one target is left absent so that its link dangles; the check further down shows
        // that the registration did not create it.
        if (std::string(c.target) != "outside/missing") {
            // A target ending in .desktop stands for a linked file, the others for linked folders.
            if (fs::path(c.target).extension() == ".desktop")
                WriteText(target, "kept");
            else
                fs::create_directories(target);
        }
        // Only the parent is created, since create_symlink fails if something already exists under
        // the link's own name.
        fs::create_directories((Data() / c.link).parent_path());
        fs::create_symlink(target, Data() / c.link);
        const auto before = Snapshot(m_home.Root() / "outside");

        const SDesktopRegistrationResult result = Register();
        EXPECT_EQ(result.refused, c.refused);
        // A refused link costs just the one file behind it; the other two are still written.
        EXPECT_EQ(result.written, 3 - c.refused);
        EXPECT_EQ(Snapshot(m_home.Root() / "outside"), before);
        // Snapshot lists regular files only, so a newly created empty folder would escape it and
        // needs its own check.
        EXPECT_FALSE(fs::exists(m_home.Root() / "outside" / "missing"));
        if (c.refused == 0) {
            // A link that stays within the data folder is followed, so the entry arrives in the
            // folder it points to.
            EXPECT_NE(ReadText(target / "quillora.desktop").find("MimeType=application/x-zud;"),
                      std::string::npos);
        }
    }
}

TEST_F(DesktopRegistration, NothingIsWrittenInTheSystemsDataFolders) {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // The value is copied because a later setenv may invalidate the pointer from getenv.
    const std::string saved = dirs ? dirs : "";
    const fs::path system = m_home.Root() / "system";
    fs::create_directories(system / "share");
    ::setenv("XDG_DATA_DIRS", ("relative:" + (system / "share").string()).c_str(), 1);
    // Tries a folder on the system list and a folder below it that does not exist yet. The
    // registration is refused as a whole, which counts as 1 and not as 3.
    for (const fs::path& folder : {system / "share", system / "share" / "user"})
        EXPECT_EQ(RegisterDesktopFileType(m_program, m_type, folder).refused, 1) << folder;
    EXPECT_EQ(Snapshot(system).size(), 0u);
    EXPECT_FALSE(fs::exists(system / "share" / "user"));
    // A system list naming a folder of the user's own home does not make the home a system folder.
    ::setenv("XDG_DATA_DIRS", (m_home.Home() / ".local" / "share").c_str(), 1);
    EXPECT_EQ(RegisterDesktopFileType(m_program, m_type, m_home.Home() / ".local" / "share").written, 3);
    // Unset and empty are different states, so a variable that was absent is removed again. The
    // checks above use EXPECT, which carries on after a failure; an ASSERT would return before
    // this point.
    if (dirs)
        ::setenv("XDG_DATA_DIRS", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_DIRS");
}

TEST_F(DesktopRegistration, DesktopToolsKnowTheRegisteredType) {
    const fs::path xdgMime = FindProgram("xdg-mime");
    // These tools belong to the desktop and not to the program, so their absence skips the test
    // and does not fail it.
    if (xdgMime.empty() || FindProgram("gio").empty() || FindProgram("update-mime-database").empty())
        GTEST_SKIP() << "xdg-mime, gio or update-mime-database is not installed";
    const SDesktopRegistrationResult result = Register();
    ASSERT_EQ(result.written, 3);
    EXPECT_TRUE(result.ranTools);
    // update-mime-database writes this cache, so its presence shows that the tool ran on the
    // user's folder.
    EXPECT_TRUE(fs::exists(Data() / "mime" / "mime.cache"));
    if (!FindProgram("desktop-file-validate").empty()) {
        EXPECT_TRUE(RunAndWait("desktop-file-validate", {(Data() / kEntry).string()}));
    }

    // By name, and by the first bytes alone. xdg-mime asks gio, which reads the user's MIME database, when
    // it takes the desktop for GNOME; on other desktops it may fall back to a tool that knows no packages.
    WriteText(m_home.Root() / "score.zud", std::string("ZUD \0\0\x02\x00", 8));
    // Without an extension only the magic at offset 0 can identify the file. The explicit length
    // of 8 keeps the zero bytes, at which a plain literal would be cut off.
    WriteText(m_home.Root() / "score-without-extension", std::string("ZUD \0\0\x02\x00", 8));
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string saved = desktop ? desktop : "";
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    EXPECT_EQ(Output(xdgMime, {"query", "filetype", (m_home.Root() / "score.zud").string()}, m_home.Root()),
              "application/x-zud");
    EXPECT_EQ(Output(xdgMime, {"query", "filetype", (m_home.Root() / "score-without-extension").string()},
                     m_home.Root()),
              "application/x-zud");
    // The program that opens the type, from the cache update-desktop-database wrote beside the entry.
    if (!FindProgram("update-desktop-database").empty()) {
        EXPECT_EQ(Output(xdgMime, {"query", "default", "application/x-zud"}, m_home.Root()),
                  "quillora.desktop");
    }
    if (desktop)
        ::setenv("XDG_CURRENT_DESKTOP", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CURRENT_DESKTOP");
}
