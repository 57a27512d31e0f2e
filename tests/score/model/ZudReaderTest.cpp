/*
 * Exercises CZudReader by writing bytes with a CZudWriter, reading them back and comparing values,
 * positions and the overrun flag. Reads have to follow the order of the writes, so a field that is
 * passed over wrongly also spoils the checks after it. Most tests use well-formed data, while
 * later ones cut a stream short at every length, feed in random bytes and load paths that cannot
 * be read as files.
 */
#include "score/model/ZudReader.h"
#include "score/model/DocumentContext.h"
#include "score/model/ScoreObject.h"
#include "score/model/ZudWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A stream whose header names the given version, followed by whatever the test writes.
CZudWriter WithHeader(uint16_t version) {
    // WriteHeader takes no version, so the two header fields are written by hand here to let a
    // test ask for an older layout. The reader takes up this version only when ReadHeader is
    // called.
    CZudWriter writer;
    writer.WriteU32(CZudWriter::kMagic);
    writer.WriteU16(version);
    return writer;
}

TEST(ZudReader, OverAWriterIsAVersion585Stream) {
    class CDocument : public CDocumentContext {
    } document;
    CZudWriter writer;
    writer.WriteU8(42);
    CZudReader reader(writer, &document);
    // Nothing wrote a header and ReadHeader was not called, so the version and magic checked here
    // are the ones the reader starts with. The length of 1 confirms that the stream holds just the
    // one byte.
    EXPECT_EQ(reader.GetVersion(), 585);
    EXPECT_EQ(reader.GetMagic(), 0x5A554420u);
    EXPECT_EQ(reader.GetDocument(), &document);
    EXPECT_EQ(reader.GetPosition(), 0u);
    EXPECT_EQ(reader.GetLength(), 1u);
    EXPECT_EQ(reader.ReadU8(), 42);
    EXPECT_EQ(reader.GetDrumKits(), CDrumKitTable());
}

TEST(ZudReader, StringsOfEveryStoredKind) {
    CZudWriter writer;
    writer.WriteEncodedBytes("caf\xE9", 4, kEncodingWindows1252);
    // These four bytes are two Shift-JIS characters. ReadString without an argument returns UTF-8,
    // so they come back as six bytes.
    writer.WriteEncodedBytes("\x93\xFA\x96\x7B", 4, kEncodingJapanese);
    writer.WriteEncodedBytes("\xE2\x82\xAC", 3, kEncodingUtf8);
    writer.WriteEncodedBytes("lost", 4, 7);
    writer.WriteEncodedBytes("ab\0cd", 5, kEncodingUtf8);
    writer.WriteEncodedBytes("", 0, kEncodingUtf8);
    writer.WriteU8(0x5A);
    CZudReader reader(writer, nullptr);
    EXPECT_EQ(reader.ReadString(), "caf\xC3\xA9");
    EXPECT_EQ(reader.ReadString(), "\xE6\x97\xA5\xE6\x9C\xAC");
    // The argument names the encoding of the result, not of the stored bytes: the three-byte UTF-8
    // euro sign comes back as the single Windows-1252 byte 0x80.
    EXPECT_EQ(reader.ReadString(kEncodingWindows1252), "\x80");
    EXPECT_EQ(reader.ReadString(kEncodingWindows1252), ""); // unknown kind 7
    EXPECT_EQ(reader.ReadString(), "ab");                   // ends at the first zero byte
    EXPECT_EQ(reader.ReadString(), "");
    EXPECT_EQ(reader.ReadU8(), 0x5A); // every string was passed over completely
    EXPECT_FALSE(reader.Overrun());
}

TEST(ZudReader, Version582StringsHaveNoKindByte) {
    CZudWriter writer = WithHeader(582);
    writer.WriteRawBytes("\x93t\xE9\x94", 4); // u16 count and the bytes: the layout of an old string
    writer.WriteRawBytes("z", 1);
    CZudReader reader(writer, nullptr);
    // Until this call the reader is at version 585 and would expect a kind byte in each string, so
    // the header has to be read before the first string.
    reader.ReadHeader();
    EXPECT_EQ(reader.GetVersion(), 582);
    EXPECT_EQ(reader.ReadString(), "\xE2\x80\x9Ct\xC3\xA9\xE2\x80\x9D"); // taken as Windows-1252
    EXPECT_EQ(reader.ReadString(kEncodingWindows1252), "z");
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Overrun());
}

TEST(ZudReader, FixedWidthFields) {
    CZudWriter writer;
    const char snare[8] = {'S', 'n', 'a', 'r', 'e', 0, 0, 0};
    writer.WriteEncodedBytes(snare, 8, kEncodingWindows1252);          // kept as stored
    writer.WriteEncodedBytes("Hi-hat open", 11, kEncodingWindows1252); // longer than the buffer
    writer.WriteEncodedBytes("caf\xC3\xA9", 5, kEncodingUtf8);         // converted, fits with its zero
    writer.WriteEncodedBytes("abcdef", 6, kEncodingUtf8);              // converted, but no room for a zero
    writer.WriteU8(0x77);
    CZudReader reader(writer, nullptr);

    char buffer[8] = {};
    reader.ReadStringToBuffer(buffer, 8, kEncodingWindows1252);
    EXPECT_EQ(std::memcmp(buffer, snare, 8), 0);

    // Cleared so that bytes left by the previous read cannot pass for the result of the next one.
    std::memset(buffer, 0, sizeof buffer);
    reader.ReadStringToBuffer(buffer, 8, kEncodingWindows1252);
    // Eight of the eleven bytes fit and fill the buffer with no closing zero, so the comparison
    // passes an explicit length. The other three are still passed over, or the next string would
    // start in the wrong place.
    EXPECT_EQ(std::string(buffer, 8), "Hi-hat o");

    std::memset(buffer, 0, sizeof buffer);
    reader.ReadStringToBuffer(buffer, 8, kEncodingWindows1252);
    // Five UTF-8 bytes become four Windows-1252 bytes, because the accented letter shrinks from
    // two to one. The fifth byte compared is the zero after them.
    EXPECT_EQ(std::string(buffer, 5), std::string("caf\xE9\0", 5));

    char small[3] = {};
    reader.ReadStringToBuffer(small, 3, kEncodingWindows1252);
    EXPECT_EQ(std::string(small, 3), "abc"); // the buffer keeps the copied bytes
    EXPECT_EQ(reader.ReadU8(), 0x77);
}

TEST(ZudReader, BlocksAndVectors) {
    CZudWriter writer;
    writer.WriteRawBytes("abcdef", 6);
    writer.WriteByteVector({1, 2, 3});
    writer.WriteIntVector({7, -7, 0x01020304});
    writer.WriteIntVector({});
    CZudReader reader(writer, nullptr);
    char buffer[4] = {};
    // Six bytes are stored but four are asked for. The result is the number copied, and the
    // remaining two are skipped, so the byte vector that follows reads correctly.
    EXPECT_EQ(reader.ReadRawBytes(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(reader.ReadByteVector(), (std::vector<uint8_t>{1, 2, 3}));
    // The starting element shows that ReadIntVector replaces the contents rather than appending.
    // The second read, of a stored empty vector, must likewise clear the three values.
    std::vector<int32_t> values{99};
    reader.ReadIntVector(values);
    EXPECT_EQ(values, (std::vector<int32_t>{7, -7, 0x01020304}));
    reader.ReadIntVector(values);
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(reader.AtEnd());
}

TEST(ZudReader, SkipToRecordEnd) {
    CZudWriter writer;
    for (int i = 0; i < 40; ++i)
        writer.WriteU8(uint8_t(i));
    CZudReader reader(writer, nullptr);
    reader.Skip(12);
    // The arguments are the record's start and length, and the target is their sum whatever the
    // current position: 10 + 14 = 24, reached from 12.
    reader.SkipToRecordEnd(10, 14); // a body that read too little
    EXPECT_EQ(reader.GetPosition(), 24u);
    reader.Skip(10);
    reader.SkipToRecordEnd(24, 6); // a body that read too much goes back to its record's end
    EXPECT_EQ(reader.GetPosition(), 30u);
    // Start plus length would be 30, where the reader already stands. Moving at least one byte
    // keeps a loop that steps from record to record from standing still.
    reader.SkipToRecordEnd(30, 0); // a zero length still moves on
    EXPECT_EQ(reader.GetPosition(), 31u);
    // 31 + 65535 lies far beyond the 40 bytes, so the position is held at 40, and this does not
    // count as an overrun.
    reader.SkipToRecordEnd(31, 0xFFFF); // a length past the data stops at its end
    EXPECT_EQ(reader.GetPosition(), 40u);
    EXPECT_FALSE(reader.Overrun());
}

// Reads a stream with every primitive in turn, as a careless loader would, until the data ends.
void ReadEverything(CZudReader& reader) {
    std::vector<int32_t> ints;
    char buffer[16];
    // The step limit ends the loop even if some read were to consume nothing. Results are thrown
    // away, since only the reader's position matters to the caller.
    for (int step = 0; step < 200 && !reader.AtEnd(); ++step) {
        switch (step % 9) {
        case 0:
            reader.ReadU32();
            break;
        case 1:
            reader.ReadU16();
            break;
        case 2:
            (void)reader.ReadString();
            break;
        case 3:
            reader.ReadStringToBuffer(buffer, sizeof buffer, kEncodingWindows1252);
            break;
        case 4:
            reader.ReadRawBytes(buffer, sizeof buffer);
            break;
        case 5:
            (void)reader.ReadByteVector();
            break;
        case 6:
            reader.ReadIntVector(ints);
            break;
        case 7:
            reader.GetDrumKits().Read(reader);
            break;
        case 8:
            (void)reader.ReadString(kEncodingJapanese);
            break;
        }
    }
}

TEST(ZudReader, TruncatedStreamReadsZerosAndSetsTheOverrunFlag) {
    CZudWriter full;
    full.WriteHeader();
    full.BeginRecord(MakeTag("text"), 9);
    full.WriteString("Allegro \xE2\x99\xA9");
    full.WriteIntVector({1, 2, 3});
    full.WriteRawBytes("raw", 3);
    full.EndRecord();
    // The string starts at offset 16, after 6 header bytes, a 4-byte tag, a 2-byte length and a
    // 4-byte id. It takes 3 bytes for kind and count, then 11 of text: 8 for "Allegro " and 3 for
    // the note sign.
    constexpr size_t kStringEnd = 16 + 3 + 11;
    // The full size is left out, so at least one byte is always missing and the overrun flag must
    // be set on each pass.
    for (size_t cut = 0; cut < full.Size(); ++cut) {
        CZudWriter writer;
        for (size_t i = 0; i < cut; ++i)
            writer.WriteU8(full.Data()[i]);
        CZudReader reader(writer, nullptr);
        reader.ReadHeader();
        uint32_t tag = reader.ReadU32();
        uint16_t length = reader.ReadU16();
        int32_t id = reader.ReadI32();
        std::string text = reader.ReadString();
        std::vector<int32_t> ints{5};
        reader.ReadIntVector(ints);
        char raw[3] = {1, 1, 1};
        size_t got = reader.ReadRawBytes(raw, 3);
        EXPECT_TRUE(reader.Overrun()) << cut;
        // A counted field that does not fit uses up what is left, so the position ends exactly at
        // the cut.
        EXPECT_EQ(reader.GetPosition(), cut) << cut;
        EXPECT_EQ(reader.GetErrorMessage(), "The file is damaged: its data ends before the end of a record.");

        // Numbers cut short have zeros where the data ended; counted fields cut short read as empty.
        auto expectedByte = [&](size_t offset) { return offset < cut ? full.Data()[offset] : 0; };
        // Numbers are stored high byte first. With a cut at 8, bytes 6 and 7 fill the upper half
        // of the tag and the lower half is zero.
        EXPECT_EQ(tag, uint32_t(expectedByte(6) << 24 | expectedByte(7) << 16 | expectedByte(8) << 8 |
                                expectedByte(9)))
            << cut;
        EXPECT_EQ(length, uint16_t(expectedByte(10) << 8 | expectedByte(11))) << cut;
        // The id 9 is stored as 0, 0, 0, 9, so it reads as 0 until its last byte, at offset 15, is
        // present.
        EXPECT_EQ(id, cut >= 16 ? 9 : 0) << cut;
        EXPECT_EQ(text, cut >= kStringEnd ? "Allegro \xE2\x99\xA9" : "") << cut;
        // Even when two of the three raw bytes remain, none are copied, and the buffer keeps the
        // ones it was filled with.
        EXPECT_EQ(got, 0u) << cut;
        EXPECT_EQ(raw[0], 1) << cut;
    }
}

TEST(ZudReader, RandomBytesNeverLeaveTheBuffer) {
    // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 500; ++round) {
        CZudWriter writer;
        size_t size = random() % 300;
        for (size_t i = 0; i < size; ++i)
            writer.WriteU8(uint8_t(random()));
        CZudReader reader(writer, nullptr);
        if (round % 2 == 0)
            reader.ReadHeader(); // random versions switch the kind byte and the drum-kit layout
        ReadEverything(reader);
        EXPECT_LE(reader.GetPosition(), reader.GetLength());
    }
}

TEST(ZudReader, LoadFileFailsOnMissingFilesAndFolders) {
    // A folder exists, and some platforms even let it be opened, so it tests a different failure
    // from a missing path.
    for (auto path :
         {std::filesystem::path("/nonexistent/quillora/score.zud"), std::filesystem::temp_directory_path()}) {
        CZudReader reader(path, nullptr);
        EXPECT_FALSE(reader.LoadFile()) << path;
        EXPECT_EQ(reader.GetLength(), 0u);
        EXPECT_EQ(reader.GetErrorMessage(), "Cannot read the file:\n" + path.string());
        // After a failed load the reader can still be called: it holds no data, and a number reads
        // as zero.
        EXPECT_EQ(reader.ReadU32(), 0u);
    }
}

} // namespace
