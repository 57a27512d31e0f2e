// The score's tables inside the score record: round trips of a record made elsewhere and of a score built
// here, their version gates, merges between scores with undo, and a record too large to save.

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/PaletteStateRecord.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

namespace fs = std::filesystem;

// A document with a palette state and no settings store.
class CPaletteDocument : public CDocumentContext {
public:
    // Hands out the address of the member, so a load fills `palette` in place and a test can
    // inspect it afterwards through the document.
    CPaletteStateRecord* GetPaletteState() override { return &palette; }
    CPaletteStateRecord palette;
};

// Stored strings carry a kind byte from version 583 on.
bool g_kinds = true;

// The length counts the characters alone, with no terminator. "Pop" takes 6 bytes with the kind
// byte (1 + 2 + 3) and 5 without it.
void Str(CRecordBytes& b, uint8_t kind, const std::string& text) {
    if (g_kinds)
        b.U8(kind);
    b.U16(uint32_t(text.size()));
    b.bytes.insert(b.bytes.end(), text.begin(), text.end());
}

// Only the name, height, italic byte and colour vary. A negative height is stored as its two's
// complement: -10 becomes 0xFFFFFFF6.
void Style(CRecordBytes& b, const std::string& name, int32_t height, uint8_t italic, uint32_t colour) {
    Str(b, 1, name);
    b.U32(uint32_t(height)).U32(0).U32(0).U32(0).U32(400);
    b.U8(italic).U8(0).U8(0).U8(1).U8(0).U8(0).U8(0).U8(0);
    Str(b, 1, "Arial");
    b.U32(colour).U32(0);
}

// Pads the text with zero bytes to a fixed width, and the stored length is that width: "Flute" in
// a 26-byte field has length 26. The text must not be longer than the width, because the copy does
// not check it.
void FixedName(CRecordBytes& b, const std::string& text, size_t width) {
    std::string field(width, '\0');
    std::copy(text.begin(), text.end(), field.begin());
    Str(b, 1, field);
}

// The body of a score record made elsewhere, field by field.
CRecordBytes ForeignBody(uint16_t version) {
    // Str reads this global, so it has to be set before the first string is written.
    g_kinds = version >= 583;
    CRecordBytes body;
    body.U16(0);
    Str(body, 3, "Title");
    Str(body, 3, "Composer");
    body.U16(4).U8(0).U16(100);
    // Instrument table: three entries, one drum, one name with bytes after its terminator.
    body.U16(3).U16(1);
    // The high bit of an entry's first word marks a drum. The other two entries leave it clear.
    body.U16(0x8000);
    FixedName(body, "Snare", 26);
    FixedName(body, "Sn", 12);
    body.U16(38).U16(0).U32(0x000000FF);
    body.U16(1);
    // The explicit length of 20 is needed: built from the literal alone, the string would stop at
    // the zero byte after "Flute" and lose the 14 bytes behind it.
    FixedName(body, std::string("Flute\0old name bytes", 20), 26);
    FixedName(body, "Fl", 12);
    body.U16(73).U16(0).U32(24576);
    body.U16(7);
    FixedName(body, "Tuba", 26);
    FixedName(body, "Tb", 12);
    body.U16(58).U16(0xFFF4).U32(9803263);
    // Seven text styles.
    body.U32(7);
    for (int i = 0; i < 7; ++i)
        Style(body, "Style " + std::to_string(i), -10 - i, uint8_t(i % 2), uint32_t(i));
    body.U32(0).U32(0); // settings blocks
    // The palette block is present only from 581 on; an older body goes straight from the settings
    // blocks to the pattern list.
    if (version >= 581) {
        body.U8(1).U32(3).U32(174);
        for (int i = 0; i < 174; ++i)
            body.U8(i == 10 ? 1 : 0);
        body.U32(5);
        // The values are 1 to 5, so index 4 holds 5, which the round trip test looks for.
        for (int i = 0; i < 5; ++i)
            body.U16(uint32_t(i + 1));
        body.U32(7);
        for (int i = 0; i < 7; ++i) {
            // A shown bar is followed by two 32-bit numbers, a hidden one by nothing. Bars 0 and 1
            // take 9 bytes each, the other five 1 byte each.
            body.U8(i < 2 ? 1 : 0);
            if (i < 2)
                body.U32(uint32_t(100 * i)).U32(50);
        }
        body.U32(18);
        for (int i = 0; i < 18; ++i)
            body.U8(0);
    }
    // Pattern list: silence 0-3, Rock 4-7, Pop from 8.
    body.U16(2).U32(4).U32(7);
    Str(body, 3, "Rock");
    // The largest signed 32-bit number as the last position leaves Pop open-ended. The silence at
    // 0-3 has no entry of its own; it is the gap before Rock's start at 4.
    body.U32(8).U32(0x7FFFFFFF);
    Str(body, 3, "Pop");
    body.U32(0); // drum part
    for (int device = 0; device < 32; ++device)
        body.U16(0xFFFF).U16(0xFFFF);
    body.U32(64).U32(100).U8(0);
    return body;
}

// The version given here must be the one the body was built for, since it tells the reader which
// fields to expect.
std::vector<uint8_t> FileOf(uint16_t version, const CRecordBytes& body) {
    CRecordBytes file;
    file.U32(MakeTag("ZUD ")).U16(version);
    file.Raw(CRecordBytes::Record("scor", 0, body).bytes);
    return file.bytes;
}

CZudWriter Stream(const std::vector<uint8_t>& bytes) {
    CZudWriter stream;
    for (uint8_t b : bytes)
        stream.WriteU8(b);
    return stream;
}

TEST(ScoreTables, ARecordMadeElsewhereComesBackByteForByte) {
    const std::vector<uint8_t> file = FileOf(585, ForeignBody(585));
    CPaletteDocument document;
    CZudWriter stream = Stream(file);
    CZudReader reader(stream, &document);
    CScore score;
    ASSERT_TRUE(CScoreFile::LoadZud(score, &document, reader).ok);
    EXPECT_EQ(score.GetInstrumentTable().GetCount(), 3);
    EXPECT_TRUE(score.GetInstrumentTable().IsDrum(0));
    EXPECT_EQ(score.GetInstrumentTable().GetName(1), "Flute");
    EXPECT_EQ(score.GetTextStyles().GetSize(), 7);
    EXPECT_TRUE(document.palette.valid);
    EXPECT_EQ(document.palette.values[4], 5);
    EXPECT_TRUE(document.palette.bars[1].shown);
    EXPECT_EQ(score.GetDrumTrackSettings().CountNamed(), 2);

    CZudWriter saved;
    ASSERT_TRUE(CScoreFile::SaveZud(score, saved, false));
    // Equality covers the file header and the palette block too. The foreign version must
    // therefore be the one SaveZud writes, and the save must find the palette in the document
    // given at load.
    EXPECT_EQ(WrittenBytes(saved), file);
}

TEST(ScoreTables, ScoreBuiltHereSavesAndLoadsItsTables) {
    CPaletteDocument document;
    CScore score;
    score.SetDocument(&document);
    CInstrumentTable& table = score.GetInstrumentTable();
    // A newly constructed table has 69 entries, so the added one gets index 69.
    const int added = table.AddEntry();
    ASSERT_EQ(table.GetCount(), 70);
    // 25 letters are the longest name that leaves room for a terminator in the 26-byte field.
    table.SetName(added, "ABCDEFGHIJKLMNOPQRSTUVWXY");
    table.SetDrum(added, true);
    table.SetDrumSet(9);
    score.GetTextStyles().AddRecognitionStyle(20, false);
    score.GetTextStyles().AddRecognitionStyle(14, true);
    score.GetDrumTrackSettings().Insert("Rock", 2);
    score.GetDrumTrackSettings().InsertRange("Waltz", 6, 9);

    CZudWriter first;
    ASSERT_TRUE(CScoreFile::SaveZud(score, first, false));
    CZudReader reader(first, &document);
    CScore loaded;
    ASSERT_TRUE(CScoreFile::LoadZud(loaded, &document, reader).ok);
    // The drum set is not stored: the loaded table keeps the one it was constructed with.
    EXPECT_EQ(loaded.GetInstrumentTable().GetDrumSet(), 7);
    // Set by hand so that the comparison below does not turn on the one value the file leaves out.
    loaded.GetInstrumentTable().SetDrumSet(9);
    EXPECT_EQ(loaded.GetInstrumentTable(), score.GetInstrumentTable());
    EXPECT_EQ(loaded.GetTextStyles(), score.GetTextStyles());
    EXPECT_EQ(loaded.GetDrumTrackSettings(), score.GetDrumTrackSettings());
    CZudWriter second;
    ASSERT_TRUE(CScoreFile::SaveZud(loaded, second, false));
    EXPECT_EQ(WrittenBytes(second), WrittenBytes(first));
}

TEST(ScoreTables, PaletteBlockFromVersion581) {
    // Both versions lie below 583, so these bodies also exercise strings without a kind byte.
    for (uint16_t version : {580, 581}) {
        CPaletteDocument document;
        CZudWriter stream = Stream(FileOf(version, ForeignBody(version)));
        CZudReader reader(stream, &document);
        CScore score;
        ASSERT_TRUE(CScoreFile::LoadZud(score, &document, reader).ok) << version;
        EXPECT_EQ(document.palette.valid, version >= 581) << version;
        EXPECT_EQ(score.GetInstrumentTable().GetName(2), "Tuba") << version;
        EXPECT_EQ(score.GetTextStyles().GetAt(6).GetName(), "Style 6") << version;
        // The patterns and the pan lie behind the palette block. They come out right only if the
        // reader consumes exactly that block at 581 and nothing for it at 580.
        EXPECT_EQ(score.GetDrumTrackSettings().CountNamed(), 2) << version;
        EXPECT_EQ(score.GetDrumPan(), 64) << version;
    }
}

TEST(ScoreTables, InvalidPaletteRecordsAndWithoutDocument) {
    CZudWriter invalid;
    CPaletteStateRecord().Write(invalid);
    EXPECT_EQ(WrittenBytes(invalid), std::vector<uint8_t>{0});
    // 175 tools: read past, invalid, and the fields after it read correctly.
    CRecordBytes bytes;
    // One tool more than the 174 of a valid block.
    bytes.U8(1).U32(0).U32(175);
    for (int i = 0; i < 175; ++i)
        bytes.U8(1);
    bytes.U32(5).U16(1).U16(2).U16(3).U16(4).U16(5).U32(7);
    for (int i = 0; i < 7; ++i)
        bytes.U8(1).U32(1).U32(2);
    bytes.U32(18);
    for (int i = 0; i < 18; ++i)
        bytes.U8(0);
    // A marker behind the block: reading it back intact shows that Read consumed the whole block,
    // no more and no less.
    bytes.U32(0xCAFEF00D);
    CZudWriter stream = Stream(bytes.bytes);
    CZudReader reader(stream, nullptr);
    CPaletteStateRecord record;
    // True here means the block could be read through, not that its contents were accepted;
    // `valid` tells that.
    EXPECT_TRUE(record.Read(reader));
    EXPECT_FALSE(record.valid);
    EXPECT_EQ(reader.ReadU32(), 0xCAFEF00Du);
    // A score without a document writes the single byte 0 and reads the block into a scratch record.
    CScore score;
    CZudWriter saved;
    ASSERT_TRUE(CScoreFile::SaveZud(score, saved, false));
    CZudReader back(saved, nullptr);
    CScore loaded;
    EXPECT_TRUE(CScoreFile::LoadZud(loaded, nullptr, back).ok);
}

TEST(ScoreTables, MergesRecordOperationsThatUndoAndRedo) {
    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction(&document, &history, &document.counter);
    CScore& target = *document.score;
    // Copies, not references, because the merges change the target's own tables.
    const CInstrumentTable before = target.GetInstrumentTable();
    const CETextStyleMgr stylesBefore = target.GetTextStyles();

    CScore source;
    CInstrumentTable& table = source.GetInstrumentTable();
    table.SetName(0, "Celesta");
    std::vector<int> map;
    ASSERT_TRUE(source.MergeInstrumentTableInto(target, &transaction, map));
    // The map leads from a source index to a target index. "Celesta" matches nothing in the target
    // and is appended at 69, while the unchanged entry 1 maps to the target's own entry 1.
    EXPECT_EQ(map[0], 69);
    EXPECT_EQ(map[1], 1);
    EXPECT_EQ(target.GetInstrumentTable().GetName(69), "Celesta");
    source.GetTextStyles().AddRecognitionStyle(30, false);
    std::map<int, int> styleMap;
    ASSERT_TRUE(source.MergeTextStylesInto(target, &transaction, styleMap));
    EXPECT_EQ(styleMap[5], 5);
    EXPECT_EQ(target.GetTextStyles().GetSize(), 6);
    const CInstrumentTable after = target.GetInstrumentTable();
    const CETextStyleMgr stylesAfter = target.GetTextStyles();

    // Each merge is an undo step of its own, so the styles, merged last, are taken back first;
    // redo then runs in merge order.
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(target.GetTextStyles(), stylesBefore);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(target.GetInstrumentTable(), before);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(target.GetInstrumentTable(), after);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(target.GetTextStyles(), stylesAfter);

    // A merge that needs room in a full table records nothing.
    CInstrumentTable full = target.GetInstrumentTable();
    // AddEntry returns a negative index once the table is full, which ends the loop.
    while (full.AddEntry() >= 0) {
    }
    target.SetInstrumentTable(full);
    // Entry 0, "Celesta", already has its match in the target after the redo, so this renamed
    // entry is what needs a free place.
    source.GetInstrumentTable().SetName(2, "Nowhere to go");
    const int groups = history.CountUndoable();
    EXPECT_FALSE(source.MergeInstrumentTableInto(target, &transaction, map));
    EXPECT_EQ(history.CountUndoable(), groups);
    EXPECT_EQ(target.GetInstrumentTable(), full);
}

TEST(ScoreTables, RecordTooLargeFailsAndKeepsTheFile) {
    // The process id keeps test runs going on at the same time from sharing a file.
    const fs::path path =
        fs::temp_directory_path() / ("quillora-large-" + std::to_string(::getpid()) + ".zud");
    CScore small;
    ASSERT_TRUE(CScoreFile::SaveFile(small, path).ok);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> before((std::istreambuf_iterator<char>(in)), {});
    CScore large;
    // A record's length field has 16 bits, so 65535 bytes is the limit. A style takes at least 42
    // bytes even with empty strings, which makes 63000 for 1500 of them; the 69 instruments add 54
    // bytes each, 3726 in all, and the sum of 66726 is already too much.
    for (int i = 0; i < 1500; ++i)
        large.GetTextStyles().AddRecognitionStyle(i, false);
    const CScoreFile::SResult result = CScoreFile::SaveFile(large, path);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.messageId, CScoreFile::kMessageScoreTooLarge);
    std::ifstream again(path, std::ios::binary);
    // The earlier file must survive the failed save unchanged, so SaveFile may not overwrite it
    // before the record is known to fit.
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(again)), {}), before);
    fs::remove(path);
}

} // namespace
