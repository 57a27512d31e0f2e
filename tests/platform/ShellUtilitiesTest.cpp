/*
 * Pins down the path, folder, paper-size, text-conversion and process helpers by comparing their
 * results with literal values. Tests that change environment variables or write files hold a
 * CTestHome, which redirects the home and XDG variables into a temporary folder and restores them
 * on destruction. Variables set inside such a test therefore need no clean-up of their own. The
 * program folder override is separate process-wide state, so its test has to clear it by hand.
 */
#include "platform/ShellUtilities.h"

#include <fstream>

#include <gtest/gtest.h>

#include "tests/platform/TestEnvironment.h"

namespace fs = std::filesystem;

// Either separator splits, and the last one of either kind wins. For "/b.zud" the folder is empty
// without its separator and "/" with it, so only the second form tells the root from no folder at
// all. The title stops at the first dot: "my.score.zud" gives "my".
TEST(ShellUtilities, PathSplittingWithBothSeparators) {
    struct SCase {
        const char* path;
        const char* folder;
        const char* folderWithSeparator;
        const char* name;
        const char* title;
    } cases[] = {
        {"C:\\a\\b.zud", "C:\\a", "C:\\a\\", "b.zud", "b"},
        {"/home/ann/b.zud", "/home/ann", "/home/ann/", "b.zud", "b"},
        {"b.zud", "", "", "b.zud", "b"},
        {"C:\\x\\my.score.zud", "C:\\x", "C:\\x\\", "my.score.zud", "my"},
        {"/b.zud", "", "/", "b.zud", "b"},
        {"/mixed\\sep/name", "/mixed\\sep", "/mixed\\sep/", "name", "name"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetFolderOfPath(c.path, false), c.folder);
        EXPECT_EQ(GetFolderOfPath(c.path, true), c.folderWithSeparator);
        EXPECT_EQ(GetFileNameOfPath(c.path), c.name);
        EXPECT_EQ(GetFileTitleOfPath(c.path), c.title);
    }
    // The extension starts at the last dot and includes it, unlike the title, which ends at the
    // first dot. "." and ".." are folder names and have none.
    EXPECT_EQ(GetExtension("archive.tar.gz"), ".gz");
    EXPECT_EQ(GetExtension("."), "");
    EXPECT_EQ(GetExtension(".."), "");
    EXPECT_EQ(GetExtension("noext"), "");
}

TEST(ShellUtilities, UserDataPathFollowsXdgDataHome) {
    CTestHome home;
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(GetUserDataPath("Pages/"), "/tmp/xdg-data/Quillora/Pages/");
    // An unset, relative or empty XDG_DATA_HOME must each lead to this path below HOME.
    const std::string fallback = home.Home().string() + "/.local/share/Quillora/Pages/";
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(GetUserDataPath("Pages/"), fallback);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(GetUserDataPath("Pages/"), fallback);
    ::setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(GetUserDataPath("Pages/"), fallback);
}

TEST(ShellUtilities, HomeFromPasswordDatabaseWhenHomeIsUnusable) {
    CTestHome home;
    ::setenv("HOME", "relative", 1);
    // Kept to check that a relative HOME and a missing one lead to the same folder.
    std::string fromDatabase = GetHomeFolder();
    ASSERT_FALSE(fromDatabase.empty());
    EXPECT_EQ(fromDatabase[0], '/');
    ::unsetenv("HOME");
    EXPECT_EQ(GetHomeFolder(), fromDatabase);
}

TEST(ShellUtilities, DocumentsFolderIsCreatedWithTrailingSeparator) {
    CTestHome home;
    EXPECT_EQ(GetMyDocumentsPath(), home.Home().string() + "/Documents/");
    EXPECT_TRUE(fs::is_directory(home.Home() / "Documents"));
    // CTestHome points XDG_CONFIG_HOME here but does not create the folder. The second lookup must
    // see the new file, so the first result may not be cached.
    fs::create_directories(home.Root() / "config");
    std::ofstream(home.Root() / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    EXPECT_EQ(GetMyDocumentsPath(), home.Home().string() + "/Papers/");
}

TEST(ShellUtilities, ProgramFolderCanBeRedirected) {
    SetProgramFolder("/tmp/quillora-program");
    EXPECT_EQ(GetProgramPath("fonts/"), "/tmp/quillora-program/fonts/");
    // An empty folder ends the redirection; without this call it would last into later tests in
    // the same process.
    SetProgramFolder({});
    EXPECT_NE(GetProgramFolder().find("share/quillora/"), std::string::npos);
}

TEST(ShellUtilities, LeastCommonMultipleAndPaperSizes) {
    EXPECT_EQ(LeastCommonMultiple(4, 6), 12);
    EXPECT_EQ(LeastCommonMultiple(0, 6), 0);
    EXPECT_EQ(LeastCommonMultiple(6, 0), 0);
    // The product is 4295229443; wrapped to 32 bits it would be 262147, a plausible positive
    // number that a sign check would miss.
    EXPECT_EQ(LeastCommonMultiple(65537, 65539), INT32_MAX); // passes 32 bits: clamped, never wrapped
    EXPECT_EQ(LeastCommonMultiple(46340, 2), 46340);
    const double sizes[4][2] = {{8.5, 11.0}, {8.284, 11.716}, {8.5, 14.0}, {8.5, 11.0}};
    for (int kind = 0; kind < 4; ++kind) {
        EXPECT_DOUBLE_EQ(GetPaperWidthInches(kind), sizes[kind][0]);
        EXPECT_DOUBLE_EQ(GetPaperHeightInches(kind), sizes[kind][1]);
    }
    // The expected bytes are Windows-1252: C3 A9 becomes E9, and the euro sign E2 82 AC becomes
    // 80.
    EXPECT_EQ(ConvertUtf8ToAnsi("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");
}

TEST(ShellUtilities, CreateAndListFiles) {
    CTestHome home;
    const fs::path root = home.Root() / "tree";
    CreateDirectories((root / "b" / "c").string());
    ASSERT_TRUE(fs::is_directory(root / "b" / "c"));
    std::ofstream(root / "a.txt") << "a";
    std::ofstream(root / "b" / "x.txt") << "x";
    std::ofstream(root / "b" / "c" / "y.txt") << "y";
    std::ofstream(root / "z.txt") << "z";
    fs::create_directory_symlink(root, root / "b" / "loop"); // a link back to the top
    std::vector<std::string> files;
    ListFiles(root.string(), files, true);
    // Entries come in name order, with a folder's contents at the folder's own place: b/c/y.txt
    // precedes b/x.txt. The link b/loop is neither followed nor listed; following it would list
    // the tree again.
    const std::vector<std::string> expected = {(root / "a.txt").string(),
                                               (root / "b" / "c" / "y.txt").string(),
                                               (root / "b" / "x.txt").string(), (root / "z.txt").string()};
    EXPECT_EQ(files, expected);
    files.clear();
    ListFiles(root.string(), files, false);
    EXPECT_EQ(files, (std::vector<std::string>{(root / "a.txt").string(), (root / "z.txt").string()}));
}

TEST(ShellUtilities, RunAndWaitPassesArgumentsUnchanged) {
    CTestHome home;
    EXPECT_TRUE(RunAndWait("true"));
    EXPECT_FALSE(RunAndWait("false"));
    EXPECT_FALSE(RunAndWait("/nonexistent/program"));
    const fs::path out = home.Root() / "out.txt";
    // If the argument were pasted into a shell command line, the part after the semicolon would
    // run and create the file checked below.
    const std::string argument = "a b; touch " + (home.Root() / "hacked").string();
    // The "sh" after the script becomes $0, so the argument arrives as $1 and the output path as
    // $2. printf adds no newline, which allows an exact comparison.
    ASSERT_TRUE(RunAndWait("sh", {"-c", "printf '%s' \"$1\" > \"$2\"", "sh", argument, out.string()}));
    std::ifstream file(out);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, argument);
    EXPECT_FALSE(fs::exists(home.Root() / "hacked"));
}
