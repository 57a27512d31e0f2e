/*
 * Exercises the settings store against real files in a temporary home. Written values are held in
 * memory first and reach the file when the event loop runs, on Flush or when the store is
 * destroyed. The tests use processEvents to trigger the idle save, and block scopes to trigger the
 * one in the destructor. Reading back through a second store proves that the values came from
 * disk. Unreadable or damaged files must give the caller's default.
 */
#include "platform/qt/IniProfileStore.h"

#include <QCoreApplication>
#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/ShellUtilities.h"
#include "tests/platform/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(IniProfileStore, DefaultPathFollowsXdgConfigHome) {
    CTestHome home;
    // CTestHome sets XDG_CONFIG_HOME to this config folder; the relative value below is ignored in
    // favour of .config under HOME.
    EXPECT_EQ(CIniProfileStore::GetDefaultPath(), home.Root() / "config" / "Brenhold" / "Quillora.ini");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(CIniProfileStore::GetDefaultPath(), home.Home() / ".config" / "Brenhold" / "Quillora.ini");
}

TEST(IniProfileStore, WritesReachTheFileWhenIdleAndReadBack) {
    CTestHome home;
    const fs::path path = CIniProfileStore::GetDefaultPath();
    {
        CIniProfileStore store(path);
        EXPECT_TRUE(store.WriteInt("Settings", "601", 7));
        // Zero bytes and bytes of 0x80 and above cannot stand as plain text, so they show that the
        // encoding loses nothing.
        const uint8_t bytes[] = {1, 0, 0xFF, 0x7F, 0, 0x80, 9, 10};
        EXPECT_TRUE(store.WriteBinary("Settings", "WindowRect", bytes));
        // Commas, quotes and @ have a meaning in Qt's INI syntax, and the backslashes in the next
        // key do too; all must survive the round trip.
        EXPECT_TRUE(store.WriteString("Settings", "109", "caf\xC3\xA9, \"quoted\" @at"));
        EXPECT_TRUE(store.WriteString("FileTypes", "zudfile\\shell\\open\\command", "/bin/q \"%1\""));
        EXPECT_FALSE(fs::exists(path)); // not before the event loop is idle
        QCoreApplication::processEvents();
        ASSERT_TRUE(fs::exists(path));
        const std::string text = ReadText(path);
        EXPECT_NE(text.find("[Settings]\n"), std::string::npos);
        EXPECT_NE(text.find("\n601=7\n"), std::string::npos);
        store.WriteInt("Settings", "602", 8); // saved by the destructor
    }
    CIniProfileStore again(path);
    EXPECT_EQ(again.GetInt("Settings", "601", 0), 7);
    // The lower-case section name is deliberate: lookup ignores its case. This value was written
    // after the idle save, so only the destructor can have stored it.
    EXPECT_EQ(again.GetInt("settings", "602", 0), 8);
    EXPECT_EQ(again.GetBinary("Settings", "WindowRect"),
              (std::vector<uint8_t>{1, 0, 0xFF, 0x7F, 0, 0x80, 9, 10}));
    EXPECT_EQ(again.GetString("Settings", "109", ""), "caf\xC3\xA9, \"quoted\" @at");
    EXPECT_EQ(again.GetString("FileTypes", "zudfile\\shell\\open\\command", ""), "/bin/q \"%1\"");
    // A value of the wrong kind reads as the default.
    EXPECT_EQ(again.GetInt("Settings", "109", -1), -1);
    EXPECT_FALSE(again.GetBinary("Settings", "601").has_value());
}

TEST(IniProfileStore, BadFilesReadAsEmpty) {
    CTestHome home;
    const fs::path folder = home.Root() / "bad";
    fs::create_directories(folder);
    // The first content needs its explicit length of 20 because it starts with a zero byte, where
    // a C string would end. The second breaks off inside an escape sequence.
    struct SCase {
        const char* name;
        std::string content;
    } cases[] = {
        {"garbage.ini", std::string("\x00\xFF[[[\n=\n@ByteArray(\n", 20)},
        {"truncated.ini", "[Settings]\n601=@ByteArray(\\x"},
        {"binary.ini", std::string(4096, '\x01')},
    };
    for (const SCase& c : cases) {
        std::ofstream(folder / c.name, std::ios::binary) << c.content;
        CIniProfileStore store(folder / c.name);
        // 42 is the default passed in, so it cannot be confused with a zero produced by a failed
        // conversion.
        EXPECT_EQ(store.GetInt("Settings", "601", 42), 42) << c.name;
    }
    // A folder or a FIFO in place of the file is never opened (a FIFO would block the reader).
    fs::create_directories(folder / "dir.ini");
    EXPECT_EQ(CIniProfileStore(folder / "dir.ini").GetInt("Settings", "601", 42), 42);
    ASSERT_EQ(::mkfifo((folder / "fifo.ini").c_str(), 0600), 0);
    EXPECT_EQ(CIniProfileStore(folder / "fifo.ini").GetInt("Settings", "601", 42), 42);
    // Larger than the bound: not read.
    {
        // The valid entry comes first and the filler alone equals the limit, so the file is 17
        // bytes too long. Getting 42 rather than 5 shows that the file is refused as a whole, not
        // read up to the limit. The block closes the stream before the store opens the file.
        std::ofstream big(folder / "big.ini");
        big << "[Settings]\n601=5\n" << std::string(CIniProfileStore::kMaxFileSize, '#');
    }
    EXPECT_EQ(CIniProfileStore(folder / "big.ini").GetInt("Settings", "601", 42), 42);
}

TEST(IniProfileStore, UnwritableFolderKeepsValuesInMemory) {
    CTestHome home;
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const fs::path folder = home.Root() / "locked";
    fs::create_directories(folder);
    // Without write permission the missing "sub" folder cannot be created, so every save fails.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    {
        CIniProfileStore store(folder / "sub" / "Quillora.ini");
        store.WriteInt("Settings", "601", 3);
        QCoreApplication::processEvents();
        EXPECT_FALSE(store.Flush());
        // Once saving has failed, a write reports false but still takes effect in memory: the next
        // read gives 4, not 3.
        EXPECT_FALSE(store.WriteInt("Settings", "601", 4));
        EXPECT_EQ(store.GetInt("Settings", "601", 0), 4);
    }
    // Comes after the block so that the store's destructor still meets the locked folder.
    fs::permissions(folder, fs::perms::owner_all);
}
