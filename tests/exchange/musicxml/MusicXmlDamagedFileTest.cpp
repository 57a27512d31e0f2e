// Damaged files do not crash the importer: every truncation of an exported score and of the committed
// compressed file, and files with random bytes changed, are imported into a new document (the test tree runs
// this under the sanitizers). A file that is not well-formed fails with a message that names it.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/exchange/musicxml/MusicXmlImportedFile.h"
#include "tests/exchange/musicxml/MusicXmlTestSupport.h"

using namespace musicxml_test;

namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class MusicXmlDamagedFileTest : public CMusicXmlFixture {
protected:
    void SetUp() override { checkWithPeerReader = false; }

    // The export of a fixture score with chords and spanning symbols, as text.
    std::string ExportedText() {
        BuildChordWithSpanners();
        if (!Export())
            return {};
        return ReadFile(lastFile);
    }
};

TEST_F(MusicXmlDamagedFileTest, EveryTruncationOfAnExportFailsWithAMessage) {
    const std::string text = ExportedText();
    ASSERT_FALSE(text.empty()) << message;
    const std::string rootEnd = "</score-partwise>";
    const size_t wellFormedFrom = text.rfind(rootEnd) + rootEnd.size();
    ASSERT_NE(text.rfind(rootEnd), std::string::npos);

    const fs::path path = folder.Path() / "cut.xml";
    std::vector<size_t> imported, unnamed;
    std::string firstUnnamed;
    for (size_t length = 0; length < text.size(); ++length) {
        WriteBytes(path, text.substr(0, length));
        const SImportedFile result = ImportFile(path);
        if (length < wellFormedFrom) {
            if (result.ok)
                imported.push_back(length);
            else if (result.message.find("cut.xml") == std::string::npos) {
                unnamed.push_back(length);
                if (firstUnnamed.empty())
                    firstUnnamed = result.message;
            }
        } else {
            // Only the line break after the root element is cut: the file is whole.
            EXPECT_TRUE(result.ok) << length << ": " << result.message;
        }
    }
    EXPECT_TRUE(imported.empty()) << imported.size() << " truncations imported, the first at " << imported[0];
    EXPECT_TRUE(unnamed.empty()) << unnamed.size()
                                 << " truncations failed without naming the file, the first at " << unnamed[0]
                                 << ": \"" << firstUnnamed << "\"";
}

TEST_F(MusicXmlDamagedFileTest, RandomByteChangesNeverCrash) {
    const std::string text = ExportedText();
    ASSERT_FALSE(text.empty()) << message;
    const std::string archive = ReadFile(fs::path(QUILLORA_TEST_DATA) / "musicxml" / "peer" / "piano.mxl");
    ASSERT_FALSE(archive.empty());

    // A fixed seed, so that a failure repeats.
    std::mt19937 random(70);
    struct SSource {
        const std::string* bytes;
        const char* name;
        int variants;
    };
    for (const SSource& source :
         {SSource{&text, "flipped.xml", 300}, SSource{&archive, "flipped.mxl", 200}}) {
        const fs::path path = folder.Path() / source.name;
        int failed = 0;
        for (int variant = 0; variant < source.variants; ++variant) {
            std::string bytes = *source.bytes;
            const int changes = 1 + int(random() % 8);
            for (int c = 0; c < changes; ++c)
                bytes[random() % bytes.size()] = char(random() % 256);
            WriteBytes(path, bytes);
            const SImportedFile result = ImportFile(path);
            if (!result.ok) {
                ++failed;
                EXPECT_FALSE(result.message.empty()) << source.name << " variant " << variant;
            }
        }
        // Most changes break the file or the archive's checksums; some land in texts and still import.
        RecordProperty(std::string(source.name) + " failed", failed);
    }
}

TEST(MusicXmlDamagedArchiveTest, EveryTruncationOfTheCompressedPieceFailsWithAMessage) {
    const std::string archive = ReadFile(fs::path(QUILLORA_TEST_DATA) / "musicxml" / "peer" / "piano.mxl");
    ASSERT_FALSE(archive.empty());
    TempFolder folder;
    const fs::path path = folder.Path() / "cut.mxl";
    std::vector<size_t> imported, silent;
    for (size_t length = 0; length < archive.size(); ++length) {
        WriteBytes(path, archive.substr(0, length));
        const SImportedFile result = ImportFile(path);
        if (result.ok)
            imported.push_back(length);
        else if (result.message.empty())
            silent.push_back(length);
    }
    EXPECT_TRUE(imported.empty()) << imported.size() << " truncations imported, the first at " << imported[0];
    EXPECT_TRUE(silent.empty()) << silent.size() << " truncations failed silently, the first at "
                                << silent[0];
}

} // namespace
