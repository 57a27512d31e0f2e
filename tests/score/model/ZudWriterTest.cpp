/*
 * Checks the exact bytes a CZudWriter builds in memory, then hands the same writer to a CZudReader
 * to show that the values come back. BeginRecord, the payload writes and EndRecord must come in
 * that order. Failure belongs to the writer: once a value does not fit, Failed and GetErrorId
 * report it, a reader built on the writer sees length 0, and SaveFile refuses. The file tests work
 * in a folder made for each test and look at the disk after a save, failed saves included.
 */
#include "score/model/ZudWriter.h"
#include "score/model/ScoreObject.h"
#include "score/model/ZudReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const CZudWriter& writer) {
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty vector, so a
// missing file shows up as a failed comparison.
std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ZudWriter, NumbersAreBigEndianAndReadBack) {
    CZudWriter writer;
    writer.WriteBE(0x12345678, 4);
    writer.WriteBE(0xABCD, 2);
    writer.WriteBE(0x1FF, 1); // only the low byte
    // In two's complement -2 is 0xFFFFFFFE, which gives the last four bytes; the 0xFF before them
    // comes from 0x1FF.
    writer.WriteI32(-2);
    EXPECT_EQ(Bytes(writer),
              (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));

    // Plain numbers are stored without type or width, so the reads must repeat the writes in order
    // and size: 4, 2, 1 and 4 bytes, 11 in all.
    CZudReader reader(writer, nullptr);
    EXPECT_EQ(reader.ReadU32(), 0x12345678u);
    uint16_t u16 = 0;
    reader.ReadBE(u16, 2);
    EXPECT_EQ(u16, 0xABCD);
    EXPECT_EQ(reader.ReadU8(), 0xFF);
    EXPECT_EQ(reader.ReadI32(), -2);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Overrun());
}

TEST(ZudWriter, HeaderAndRecordBytes) {
    CZudWriter writer;
    writer.WriteHeader();
    writer.BeginRecord(MakeTag("meas"), 7);
    writer.WriteU32(0xDEADBEEF);
    // The length stands before the payload but depends on it, so it is right only after EndRecord.
    // It counts the 10-byte record head too: 10 + 4 = 14, stored as 0x000E.
    writer.EndRecord();
    EXPECT_FALSE(writer.IsRecordOpen());
    EXPECT_EQ(Bytes(writer),
              (std::vector<uint8_t>{0x5A, 0x55, 0x44, 0x20, 0x02, 0x49,                         //
                                    0x6D, 0x65, 0x61, 0x73, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x07, //
                                    0xDE, 0xAD, 0xBE, 0xEF}));
}

TEST(ZudWriter, StringsAreStoredAsUtf8KindThree) {
    CZudWriter writer;
    // The stored length counts UTF-8 bytes: 0xE9 becomes C3 A9, so four characters take five
    // bytes.
    writer.WriteString("caf\xE9", kEncodingWindows1252);
    writer.WriteString("\xC3\xA9t\xC3\xA9");                                             // UTF-8, the default
    writer.WriteString("\x82\xA0", kEncodingJapanese);                                   // hiragana a
    EXPECT_EQ(Bytes(writer), (std::vector<uint8_t>{3, 0, 5, 'c',  'a',  'f', 0xC3, 0xA9, //
                                                   3, 0, 5, 0xC3, 0xA9, 't', 0xC3, 0xA9, //
                                                   3, 0, 3, 0xE3, 0x81, 0x82}));
    CZudReader reader(writer, nullptr);
    // All three strings are stored alike, without their source encoding, so the reader must be
    // told which encoding to convert back to.
    EXPECT_EQ(reader.ReadString(kEncodingWindows1252), "caf\xE9");
    EXPECT_EQ(reader.ReadString(), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(reader.ReadStdString(kEncodingJapanese), "\x82\xA0");
}

TEST(ZudWriter, FixedFieldsBlocksAndVectors) {
    CZudWriter writer;
    const char field[8] = {'S', 'n', 'a', 'r', 'e', 0, 0, 0};
    writer.WriteEncodedBytes(field, sizeof field, kEncodingWindows1252);
    writer.WriteRawBytes("\x01\x02", 2);
    writer.WriteByteVector({9});
    // A vector's count is in elements, not bytes: count 2 is followed by eight bytes.
    writer.WriteIntVector({1, -1});
    EXPECT_EQ(Bytes(writer), (std::vector<uint8_t>{1, 0, 8, 'S', 'n', 'a', 'r',  'e',  0,    0,   0, //
                                                   0, 2, 1, 2,   0,   1,   9,                        //
                                                   0, 2, 0, 0,   0,   1,   0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(ZudWriter, BufferDoublesWhenFull) {
    CZudWriter writer;
    EXPECT_EQ(writer.Capacity(), 102400u);
    // Writes exactly one full buffer. Growth comes when the last free byte is used and not at the
    // next write, hence 204800 with 102400 bytes stored. The factor 7 makes neighbouring bytes
    // differ, so a copy shifted by a byte shows.
    for (size_t i = 0; i < 102400; ++i)
        writer.WriteU8(uint8_t(i * 7));
    EXPECT_EQ(writer.Capacity(), 204800u);
    ASSERT_EQ(writer.Size(), 102400u);
    for (size_t i = 0; i < 102400; ++i)
        ASSERT_EQ(writer.Data()[i], uint8_t(i * 7)) << i;
}

TEST(ZudWriter, RefusesWhatTheFormatCannotHold) {
    std::string big(65536, 'x');
    std::string fits(65535, 'x');
    struct SCase {
        const char* what;
        void (*write)(CZudWriter&, const std::string&, const std::string&);
        bool fails;
        uint32_t error;
    } cases[] = {
        {"string of 65535 bytes",
         [](CZudWriter& w, const std::string&, const std::string& f) { w.WriteString(f); }, false, 0},
        {"string of 65536 bytes",
         [](CZudWriter& w, const std::string& b, const std::string&) { w.WriteString(b); }, true,
         CZudWriter::kErrorFieldTooLong},
        {"1252 text growing past 65535 as UTF-8",
         [](CZudWriter& w, const std::string&, const std::string&) {
             // 40000 bytes would fit, but each 0xE9 takes two in UTF-8; the limit applies to the
             // resulting 80000.
             w.WriteString(std::string(40000, '\xE9'), kEncodingWindows1252);
         },
         true, CZudWriter::kErrorFieldTooLong},
        {"raw block",
         [](CZudWriter& w, const std::string& b, const std::string&) { w.WriteRawBytes(b.data(), b.size()); },
         true, CZudWriter::kErrorFieldTooLong},
        {"fixed field",
         [](CZudWriter& w, const std::string& b, const std::string&) {
             w.WriteEncodedBytes(b.data(), b.size(), 1);
         },
         true, CZudWriter::kErrorFieldTooLong},
        {"int vector",
         [](CZudWriter& w, const std::string&, const std::string&) {
             w.WriteIntVector(std::vector<int32_t>(65536));
         },
         true, CZudWriter::kErrorFieldTooLong},
        {"record of exactly 65535 bytes",
         [](CZudWriter& w, const std::string&, const std::string&) {
             w.BeginRecord(MakeTag("text"), 1);
             // 12 is the 10-byte record head plus the block's two-byte length, so the record ends
             // at exactly 65535.
             w.WriteRawBytes(std::string(65535 - 12, 'y').data(), 65535 - 12);
             w.EndRecord();
         },
         false, 0},
        {"record of 65536 bytes",
         [](CZudWriter& w, const std::string&, const std::string&) {
             w.BeginRecord(MakeTag("text"), 1);
             // 13 is the record head plus the string's kind byte and length. The string itself
             // fits at 65523 bytes, so the record's limit is the one exceeded.
             w.WriteString(std::string(65536 - 13, 'y'));
             w.EndRecord();
         },
         true, CZudWriter::kErrorRecordTooLong},
    };
    for (const auto& c : cases) {
        CZudWriter writer;
        c.write(writer, big, fits);
        EXPECT_EQ(writer.Failed(), c.fails) << c.what;
        EXPECT_EQ(writer.GetErrorId(), c.error) << c.what;
        EXPECT_FALSE(writer.IsRecordOpen()) << c.what;
        // A failed stream is never handed to a reader.
        CZudReader reader(writer, nullptr);
        EXPECT_EQ(reader.GetLength(), c.fails ? 0u : writer.Size()) << c.what;
    }
}

TEST(ZudWriter, RecordMisuseAssertsAndLeavesTheStreamUnchanged) {
    CZudWriter writer;
    // In a debug build the call runs in a child process that must die with this message; in a
    // build with NDEBUG it runs here, and the size checks then show that it wrote nothing.
    EXPECT_DEBUG_DEATH(writer.EndRecord(), "without an open record");
    EXPECT_EQ(writer.Size(), 0u);
    writer.BeginRecord(MakeTag("note"), 3);
    EXPECT_DEBUG_DEATH(writer.BeginRecord(MakeTag("stem"), 4), "while a record is open");
    EXPECT_EQ(writer.Size(), 10u);
    writer.EndRecord();
    EXPECT_EQ(Bytes(writer), (std::vector<uint8_t>{'n', 'o', 't', 'e', 0, 10, 0, 0, 0, 3}));
    EXPECT_FALSE(writer.Failed());
}

class ZudWriterFileTest : public ::testing::Test {
protected:
    // Test name and process id keep parallel runs apart. Leftovers under the same name are removed
    // first, since the tests count the files in the folder.
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("quillora_zudwriter_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                 std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    size_t FilesInFolder() const {
        return size_t(
            std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()));
    }
    std::filesystem::path m_dir;
};

TEST_F(ZudWriterFileTest, SaveReplacesTheFileAndLoadReadsItBack) {
    auto path = m_dir / "score.zud";
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // the save. Its 59 bytes exceed the 25 the save writes, so a tail left behind would show.
    std::ofstream(path) << "an older, longer file that the save must replace completely";
    CZudWriter writer(path);
    writer.WriteHeader();
    writer.BeginRecord(MakeTag("scor"), 1);
    writer.WriteString("Sonata");
    writer.EndRecord();
    ASSERT_TRUE(writer.SaveFile()) << writer.GetErrorMessage();
    EXPECT_EQ(FileBytes(path), Bytes(writer));
    EXPECT_EQ(FilesInFolder(), 1u); // no temporary file left behind

    CZudReader reader(path, nullptr);
    ASSERT_TRUE(reader.LoadFile());
    reader.ReadHeader();
    EXPECT_EQ(reader.GetMagic(), CZudReader::kMagic);
    EXPECT_EQ(reader.GetVersion(), 585);
    EXPECT_EQ(reader.ReadU32(), MakeTag("scor"));
    // The record head is read by hand; 19 is 10 for the head, 3 for the string's kind and length,
    // and 6 letters.
    EXPECT_EQ(reader.ReadU16(), 19);
    EXPECT_EQ(reader.ReadI32(), 1);
    EXPECT_EQ(reader.ReadString(), "Sonata");
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.GetErrorMessage(), "");
}

TEST_F(ZudWriterFileTest, OversizedFieldFailsTheSaveAndLeavesTheOldFile) {
    auto path = m_dir / "score.zud";
    std::ofstream(path) << "old contents";
    CZudWriter writer(path);
    writer.WriteHeader();
    writer.BeginRecord(MakeTag("text"), 5);
    writer.WriteString(std::string(70000, 'a'));
    // Closing the record after the failure must not replace the first error.
    writer.EndRecord();
    EXPECT_TRUE(writer.Failed());
    EXPECT_FALSE(writer.SaveFile());
    EXPECT_EQ(writer.GetErrorId(), CZudWriter::kErrorFieldTooLong);
    EXPECT_NE(writer.GetErrorMessage().find("65535"), std::string::npos);
    std::vector<uint8_t> old{'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'};
    EXPECT_EQ(FileBytes(path), old);
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(ZudWriterFileTest, UnwritablePlacesFailWithAMessage) {
    std::filesystem::create_directories(m_dir / "folder");
    for (auto path : {m_dir / "missing" / "score.zud", m_dir / "folder", std::filesystem::path()}) {
        CZudWriter writer(path);
        writer.WriteHeader();
        EXPECT_FALSE(writer.SaveFile()) << path;
        EXPECT_FALSE(writer.Failed()) << path; // the stream itself is fine
        EXPECT_EQ(writer.GetErrorId(), CZudWriter::kErrorCannotWrite) << path;
        EXPECT_EQ(writer.GetErrorMessage(), "Cannot write the file:\n" + path.string());
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "folder"));
    EXPECT_EQ(FilesInFolder(), 1u);
}

// Replacing the path itself with a new file would turn the link into a plain file; the save has to
// reach the file behind it.
TEST_F(ZudWriterFileTest, SaveThroughASymbolicLinkKeepsTheLink) {
    auto real = m_dir / "real.zud";
    auto link = m_dir / "link.zud";
    std::ofstream(real) << "old";
    std::filesystem::create_symlink(real, link);
    CZudWriter writer(link);
    writer.WriteHeader();
    ASSERT_TRUE(writer.SaveFile());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(FileBytes(real), Bytes(writer));
}

} // namespace
