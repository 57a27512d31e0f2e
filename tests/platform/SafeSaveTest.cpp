#include "platform/SafeSave.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class SafeSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() / ("quillora-safesave-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    size_t FilesIn() const { return size_t(std::distance(fs::directory_iterator(folder), {})); }

    fs::path folder;
};

const uint8_t kBytes[] = {'n', 'e', 'w'};

} // namespace

TEST_F(SafeSaveTest, ReplacesTheTargetAndKeepsItsPermissions) {
    fs::path target = folder / "score.zud";
    Write(target, "old");
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(WriteFileSafely(target, kBytes, sizeof kBytes));
    EXPECT_EQ(Read(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(FilesIn(), 1u); // no temporary file left behind
}

TEST_F(SafeSaveTest, SavingThroughALinkKeepsTheLink) {
    fs::path real = folder / "real.zud";
    fs::path link = folder / "link.zud";
    Write(real, "old");
    fs::create_symlink(real, link);
    ASSERT_TRUE(WriteFileSafely(link, kBytes, sizeof kBytes));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(real), "new");
}

TEST_F(SafeSaveTest, AnUncommittedSaveLeavesTheOldFileAndNoTemporary) {
    fs::path target = folder / "page.tif";
    Write(target, "old");
    {
        CSafeSave save(target);
        ASSERT_TRUE(save.IsReady());
        EXPECT_EQ(save.TempPath().parent_path(), folder);
        Write(save.TempPath(), "half");
    }
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(FilesIn(), 1u);
}

TEST_F(SafeSaveTest, SavesThatCannotBeWrittenFailAndLeaveTheOldFiles) {
    // Failures that hold for root as well, so the test runs wherever CI runs it.
    // A target whose parent is a regular file: no temporary file can be made beside it.
    const fs::path notAFolder = folder / "notes.txt";
    Write(notAFolder, "old");
    EXPECT_FALSE(WriteFileSafely(notAFolder / "score.zud", kBytes, sizeof kBytes));
    EXPECT_EQ(Read(notAFolder), "old");

    // A write cut short by the process's file size limit: the old file stays and no temporary is left.
    const fs::path target = folder / "score.zud";
    Write(target, "old");
    const std::string large(256 * 1024, 'x');
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old;
    lowered.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const bool saved = WriteFileSafely(target, reinterpret_cast<const uint8_t*>(large.data()), large.size());
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(FilesIn(), 2u); // the two old files, no temporary
}

TEST_F(SafeSaveTest, AMissingFolderFailsTheSave) {
    EXPECT_FALSE(WriteFileSafely(folder / "missing" / "score.zud", kBytes, sizeof kBytes));
    CSafeSave save(folder / "missing" / "x");
    EXPECT_FALSE(save.IsReady());
    EXPECT_FALSE(save.Commit());
}
