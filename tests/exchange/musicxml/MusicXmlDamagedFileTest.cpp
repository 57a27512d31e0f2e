// Damaged files do not crash the importer: every truncation of an exported score and of the committed
// compressed file, and files with random bytes changed, are imported into a new document (the test tree runs
// this under the sanitizers). A file that is not well-formed fails with a message naming it and the parser's
// line; an archive cut short fails with a message.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/exchange/musicxml/MusicXmlImportedFile.h"
#include "tests/exchange/musicxml/MusicXmlTestSupport.h"

using namespace musicxml_test;

namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The file the damaged versions are written to, one after the other: in memory (/dev/shm) where the machine
// has it, since rewriting a file on disk thousands of times costs more than importing it; else in the
// temporary folder. Its name ends in the given name; removed with the scope.
class CScratchFile {
public:
    explicit CScratchFile(const std::string& name) {
        std::error_code error;
        const fs::path memory = "/dev/shm";
        const fs::path folder = fs::is_directory(memory, error) && ::access(memory.c_str(), W_OK) == 0
                                    ? memory
                                    : fs::temp_directory_path();
        path = folder / ("quillora-damaged-" + std::to_string(::getpid()) + "-" + name);
    }
    ~CScratchFile() {
        std::error_code error;
        fs::remove(path, error);
    }
    CScratchFile(const CScratchFile&) = delete;
    CScratchFile& operator=(const CScratchFile&) = delete;
    fs::path path;
};

std::string CommittedArchive() {
    return ReadFile(fs::path(QUILLORA_TEST_DATA) / "musicxml" / "peer" / "piano.mxl");
}

// Changes 1 to 8 random bytes of the text to random values.
std::string WithRandomBytes(std::string bytes, std::mt19937& random) {
    const int changes = 1 + int(random() % 8);
    for (int c = 0; c < changes; ++c)
        bytes[random() % bytes.size()] = char(random() % 256);
    return bytes;
}

// Fixture scores of the export tests by name.
std::vector<CMusicXmlFixture::FixtureScore> Fixtures(const std::vector<std::string>& names) {
    std::vector<CMusicXmlFixture::FixtureScore> found;
    for (const CMusicXmlFixture::FixtureScore& score : CMusicXmlFixture::FixtureScores()) {
        if (std::find(names.begin(), names.end(), score.name) != names.end())
            found.push_back(score);
    }
    return found;
}

class MusicXmlDamagedFileTest : public CMusicXmlFixture,
                                public ::testing::WithParamInterface<CMusicXmlFixture::FixtureScore> {
protected:
    void SetUp() override {
        checkWithPeerReader = false;
        (this->*GetParam().build)();
        ASSERT_NE(Export(), nullptr) << message;
        text = ReadFile(lastFile);
        ASSERT_FALSE(text.empty());
    }
    std::string text;
};

// Every truncation of one score, the smallest that holds a chord, a beam, a slur, a tuplet and a lyric.
class MusicXmlTruncatedFileTest : public MusicXmlDamagedFileTest {};

TEST_P(MusicXmlTruncatedFileTest, FailsWithAMessageNamingTheFileAndLine) {
    const std::string rootEnd = "</score-partwise>";
    ASSERT_NE(text.rfind(rootEnd), std::string::npos);
    const size_t wellFormedFrom = text.rfind(rootEnd) + rootEnd.size();

    const CScratchFile scratch("cut.xml");
    const fs::path& path = scratch.path;
    std::vector<size_t> imported, unnamed;
    std::string firstUnnamed;
    CFileImporter importer;
    for (size_t length = 0; length < text.size(); ++length) {
        WriteBytes(path, text.substr(0, length));
        const SImportedFile result = importer.Import(path);
        if (length >= wellFormedFrom) {
            // Only the line break after the root element is cut: the file is whole.
            EXPECT_TRUE(result.ok) << length << ": " << result.message;
        } else if (result.ok) {
            imported.push_back(length);
        } else if (result.message.find("cut.xml") == std::string::npos ||
                   result.message.find("line") == std::string::npos) {
            unnamed.push_back(length);
            if (firstUnnamed.empty())
                firstUnnamed = result.message;
        }
    }
    EXPECT_TRUE(imported.empty()) << imported.size() << " truncations imported, the first at " << imported[0];
    EXPECT_TRUE(unnamed.empty())
        << unnamed.size()
        << " truncations failed without naming the file and the parser's line, the first at " << unnamed[0]
        << ": \"" << firstUnnamed << "\"";
}

INSTANTIATE_TEST_SUITE_P(ExportFixtures, MusicXmlTruncatedFileTest,
                         ::testing::ValuesIn(Fixtures({"ChordWithSpanners"})),
                         [](const auto& info) { return std::string(info.param.name); });

// Random changes of that score and of a grand staff with two voices and a whole rest.
TEST_P(MusicXmlDamagedFileTest, RandomByteChangesNeverCrash) {
    // A fixed seed, so that a failure repeats.
    std::mt19937 random(70);
    const CScratchFile scratch("changed.xml");
    const fs::path& path = scratch.path;
    CFileImporter importer;
    for (int variant = 0; variant < 200; ++variant) {
        WriteBytes(path, WithRandomBytes(text, random));
        const SImportedFile result = importer.Import(path);
        // Most changes break the XML; some land in texts or numbers and still import.
        if (!result.ok) {
            EXPECT_FALSE(result.message.empty()) << "variant " << variant;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ExportFixtures, MusicXmlDamagedFileTest,
                         ::testing::ValuesIn(Fixtures({"ChordWithSpanners", "TwoStaves"})),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MusicXmlDamagedArchiveTest, EveryTruncationFailsWithAMessage) {
    const std::string archive = CommittedArchive();
    ASSERT_FALSE(archive.empty());
    const CScratchFile scratch("cut.mxl");
    const fs::path& path = scratch.path;
    std::vector<size_t> imported, silent;
    CFileImporter importer;
    for (size_t length = 0; length < archive.size(); ++length) {
        WriteBytes(path, archive.substr(0, length));
        const SImportedFile result = importer.Import(path);
        if (result.ok)
            imported.push_back(length);
        else if (result.message.empty())
            silent.push_back(length);
    }
    EXPECT_TRUE(imported.empty()) << imported.size() << " truncations imported, the first at " << imported[0];
    EXPECT_TRUE(silent.empty()) << silent.size() << " truncations failed silently, the first at "
                                << silent[0];
}

TEST(MusicXmlDamagedArchiveTest, RandomByteChangesNeverCrash) {
    const std::string archive = CommittedArchive();
    ASSERT_FALSE(archive.empty());
    const CScratchFile scratch("changed.mxl");
    const fs::path& path = scratch.path;
    std::mt19937 random(70);
    CFileImporter importer;
    for (int variant = 0; variant < 200; ++variant) {
        WriteBytes(path, WithRandomBytes(archive, random));
        const SImportedFile result = importer.Import(path);
        // A change inside the compressed score fails its checksum; one in a name or a header field may not.
        if (!result.ok) {
            EXPECT_FALSE(result.message.empty()) << "variant " << variant;
        }
    }
}

} // namespace
