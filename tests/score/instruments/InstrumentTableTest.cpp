/*
 * Checks the table of instrument templates: its built-in contents, its binary form in a score, its
 * text form in a file, and merging one table into another. A table constructed plainly reads the
 * user's file and falls back to the built-in templates if that is missing or damaged; one
 * constructed with SEmpty starts without entries, so a test knows what is in it. Names are UTF-8
 * at the interface but Windows-1252 in fixed fields of 26 and 12 bytes, which explains the cuts to
 * 25 and 11 characters. A binary table that cannot be read in full must leave the existing one as
 * it was.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/instruments/InstrumentSets.h"
#include "score/instruments/InstrumentTable.h"
#include "tests/score/instruments/InstrumentTestSupport.h"

namespace {

// One expected template. Its position in kDefaults is also the expected entry number, so the order
// of the rows matters.
struct SDefault {
    const char* name;
    const char* abbreviation;
    int program;
    int transposition;
    uint32_t colour;
};

// The 69 built-in templates. The two E-flat clarinets transpose +3 and -9 (sounding minus written).
const SDefault kDefaults[] = {
    {"PianoR", "PiaR", 0, 0, 0},
    {"PianoL", "PiaL", 0, 0, 0},
    {"Electric Piano", "ElPiano", 4, 0, 4210752},
    {"Harpsichord", "Harpsi", 6, 0, 6250335},
    {"OrganR", "OrgR", 19, 0, 8421504},
    {"OrganL", "OrgL", 19, 0, 8421504},
    {"Pedal", "Ped", 19, 0, 8421504},
    {"Accordian", "Acdn", 21, 0, 11184810},
    {"Bandanion", "Bndn", 23, 0, 11184810},
    {"Nylon Guitar", "GuitNyl", 24, -12, 6291456},
    {"Jazz Guitar", "GuitJaz", 26, -12, 8388608},
    {"Rock Guitar", "GuitRck", 30, -12, 10485760},
    {"Acoustic Bass", "BassAc", 32, 0, 12582912},
    {"Fingered Bass", "BassFng", 33, 0, 14680064},
    {"Fretless Bass", "BassFtl", 33, 0, 16711680},
    {"Banjo", "Bnjo", 105, -12, 16728128},
    {"Sop Sax (Bb)", "SopSax", 64, -2, 96},
    {"Alto Sax (Eb)", "AltSax", 65, -9, 128},
    {"Tenor Sax (Bb)", "TenSax", 66, -14, 160},
    {"Bari Sax (Eb)", "BariSax", 67, -21, 192},
    {"Bass Sax (Bb)", "BsSax", 67, -14, 224},
    {"Flute", "Flu", 73, 0, 24576},
    {"Alto Flute (G)", "AltFlu", 73, -5, 32768},
    {"Piccolo", "Piclo", 72, 0, 38144},
    {"Oboe", "Obo", 68, 0, 43520},
    {"English Horn (F)", "EngHrn", 69, -7, 48896},
    {"Sop. Clarinet (Eb)", "SopCla", 71, 3, 54528},
    {"Clarinet (A)", "ClaA", 71, -3, 57344},
    {"Clarinet (Bb)", "Cla", 71, -2, 59904},
    {"Alto Clarinet (Eb)", "AltCla", 71, -9, 65280},
    {"Bass Clarinet (Bb)", "BsCla", 71, -14, 2883371},
    {"Bassoon", "Bassn", 70, -12, 5635925},
    {"Contrabassoon", "CntBsn", 70, -24, 8454016},
    {"Horn (G)", "Hrn", 60, -5, 96},
    {"Horn (F)", "HrnF", 60, -7, 96},
    {"Horn (A)", "HrnA", 60, -3, 96},
    {"Trumpet (Eb)", "TrpEfl", 56, 3, 128},
    {"Trumpet in D", "TrpD", 56, 2, 160},
    {"Trumpet C", "TrpC", 56, 0, 192},
    {"Trumpet (Bb)", "TrpBfl", 56, -2, 224},
    {"Trumpet (A)", "TrpA", 56, -3, 233},
    {"Bass Trumpet (Bb)", "BsTrp", 56, -14, 255},
    {"Trombone", "Trbn", 57, 0, 2105599},
    {"Contrabass Trombone", "CntTrbn", 57, -12, 4210943},
    {"Flugelhorn (Bb)", "Flug", 58, -2, 5592575},
    {"Alto Horn (Eb)", "AltHrn", 58, -9, 6974207},
    {"Baritone Horn C", "BarHrn", 58, -12, 8421631},
    {"Bass Tuba", "BsTub", 58, -12, 9803263},
    {"Cntra Bass Tuba", "CntTub", 58, -24, 11184895},
    {"Violin I", "Vio1", 40, 0, 6291456},
    {"Violin II", "Vio2", 40, 0, 8388608},
    {"Viola", "Vla", 41, 0, 10485760},
    {"Cello", "Cel", 42, 0, 12582912},
    {"Contrabass", "CntBass", 43, -12, 14680064},
    {"String Bass", "StBass", 43, -12, 16711680},
    {"Harp", "Hrp", 46, 0, 16728128},
    {"Timpani", "Tim", 47, 0, 16512},
    {"Marimbas", "Mrmb", 12, 0, 24768},
    {"Xylophone", "Xylo", 13, 0, 33023},
    {"Triangle", "Tri", 121, 0, 4235519},
    {"Soprano", "Sop", 53, 0, 6291552},
    {"Alto", "Alt", 53, 0, 8388736},
    {"Tenor", "Ten", 52, 0, 10485920},
    {"Bass", "Bass", 52, 0, 12583104},
    {"Mezzo-Soprano", "MezSop", 53, -12, 14680288},
    {"Countertenor", "CtrTen", 52, 0, 16711935},
    {"Womens Voices", "Wmn", 53, 0, 0},
    {"Mens Voices", "Men", 52, 0, 0},
    {"Drum", "Drum", 118, 0, 0},
};

using InstrumentTable = InstrumentFolders;

// One drum entry: number 3, "Kick", "K", program 36, transposition -12, colour 0x00112233, instrument set 0.
// Before version 583 stored strings have no kind byte.
std::vector<uint8_t> KickTable(bool withKind = true) {
    CBytes b;
    // Count 1, instrument set 0, then the entry number with its top bit used as the drum flag:
    // 0x8003 is drum number 3.
    b.U16(1).U16(0).U16(0x8003);
    if (withKind)
        b.U8(1);
    // The length covers the whole field, not just the name: 4 letters and 22 zeros make 26. The
    // abbreviation below has 1 and 11, which make 12.
    b.U16(26).Chars("Kick").Zeros(22);
    if (withKind)
        b.U8(1);
    b.U16(12).Chars("K").Zeros(11);
    // The transposition is a signed 16-bit number, so 0xFFF4 is -12.
    b.U16(36).U16(0xFFF4).U32(0x00112233);
    return b.bytes;
}

TEST_F(InstrumentTable, NewTableWithoutUserFileHoldsTheBuiltInTemplates) {
    CInstrumentTable table;
    ASSERT_EQ(table.GetCount(), 69);
    EXPECT_EQ(table.GetInstrumentSet(), 0);
    EXPECT_EQ(table.GetDrumSet(), 7);
    for (int i = 0; i < 69; ++i) {
        const SDefault& d = kDefaults[i];
        EXPECT_EQ(table.GetName(i), d.name) << i;
        EXPECT_EQ(table.GetAbbreviation(i), d.abbreviation) << i;
        EXPECT_EQ(table.GetProgram(i), d.program) << i;
        EXPECT_EQ(table.GetTransposition(i), d.transposition) << i;
        EXPECT_EQ(table.GetColour(i), d.colour) << i;
        EXPECT_FALSE(table.IsDrum(i)) << i;
        EXPECT_EQ(table.GetNumber(i), i) << i;
    }
    // An index outside the table, above or below, gives an empty name and no error.
    EXPECT_EQ(table.GetName(69), "");
    EXPECT_EQ(table.GetName(-1), "");
    // The lookup goes through the program: entry 9 has program 24, and that number is looked up in
    // the table's instrument set.
    EXPECT_EQ(table.GetProgramName(9), "Nylon String Guit.");
    EXPECT_TRUE(TakeInstrumentFileMessages().empty()); // a missing file says nothing
}

TEST_F(InstrumentTable, ValidUserFileReplacesTheDefaults) {
    // SEmpty keeps the 69 built-in templates out, so the file saved below holds ten entries and
    // nothing else.
    CInstrumentTable ten{CInstrumentTable::SEmpty{}};
    for (int i = 0; i < 10; ++i) {
        ten.AddEntry();
        ten.SetName(i, "Voice " + std::to_string(i));
        ten.SetProgram(i, 40 + i);
    }
    ASSERT_TRUE(ten.SaveFile(CInstrumentTable::GetUserFilePath()));
    // The plain constructor finds the file just saved at the user path. The count of 10 shows that
    // the file takes the place of the defaults and is not added to them.
    CInstrumentTable table;
    EXPECT_EQ(table.GetCount(), 10);
    EXPECT_EQ(table.GetName(9), "Voice 9");
    EXPECT_EQ(table.GetProgram(9), 49);
    EXPECT_EQ(table.GetDrumSet(), 7);
}

TEST_F(InstrumentTable, DamagedUserFileIsReportedOnceAndGivesTheDefaults) {
    WriteBytes(CInstrumentTable::GetUserFilePath(), std::string("garbage\r\n"));
    CInstrumentTable first;
    // The second table meets the same damaged file and falls back in the same way, but must not
    // add a second message.
    CInstrumentTable second;
    EXPECT_EQ(first.GetCount(), 69);
    EXPECT_EQ(second.GetCount(), 69);
    const std::vector<std::string> messages = TakeInstrumentFileMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("instemp.def"), std::string::npos);
    EXPECT_NE(messages[0].find("built-in"), std::string::npos);
}

TEST_F(InstrumentTable, ZudGoldenDrumEntryReadsAndWritesBack) {
    CVersionReader reader(585, KickTable());
    CInstrumentTable table{CInstrumentTable::SEmpty{}};
    // The table starts empty, so whatever is checked below must have come from the stored bytes.
    ASSERT_TRUE(table.ReadZud(*reader));
    ASSERT_EQ(table.GetCount(), 1);
    EXPECT_EQ(table.GetNumber(0), 3);
    EXPECT_TRUE(table.IsDrum(0));
    EXPECT_EQ(table.GetName(0), "Kick");
    EXPECT_EQ(table.GetAbbreviation(0), "K");
    EXPECT_EQ(table.GetProgram(0), 36);
    EXPECT_EQ(table.GetTransposition(0), -12);
    EXPECT_EQ(table.GetColour(0), 0x00112233u);
    EXPECT_EQ(table.GetInstrumentSet(), 0);
    CZudWriter writer;
    // Writing has to give back the same bytes, including the drum bit in the number and the zeros
    // that fill the name fields.
    table.WriteZud(writer);
    EXPECT_EQ(Written(writer), KickTable());
}

TEST_F(InstrumentTable, ZudNamesKeepTheirBytesAfterTheTerminatorAndAreCutWithoutOne) {
    CBytes b;
    b.U16(2).U16(1);
    // The name field holds 4 letters, the terminator and 21 more bytes, 26 in total. GetName stops
    // at the terminator, but the bytes after it must survive a read and a write.
    b.U16(0)
        .U8(1)
        .U16(26)
        .Chars("Oboe")
        .U8(0)
        .Chars("leftover bytes kept!!")
        .U8(1)
        .U16(12)
        .Chars("Ob")
        .Zeros(10);
    b.U16(68).U16(0).U32(5);
    // A name of 26 bytes without a terminator and an abbreviation of 12.
    b.U16(1).U8(1).U16(26).Chars(std::string(26, 'N')).U8(1).U16(12).Chars(std::string(12, 'A'));
    b.U16(1).U16(0).U32(0);
    CVersionReader reader(585, b.bytes);
    CInstrumentTable table{CInstrumentTable::SEmpty{}};
    ASSERT_TRUE(table.ReadZud(*reader));
    EXPECT_EQ(table.GetName(0), "Oboe");
    EXPECT_EQ(table.GetInstrumentSet(), 1);
    CZudWriter writer;
    table.WriteZud(writer);
    const std::vector<uint8_t> written = Written(writer);
    // The comparison below reads 40 bytes from the written data, so it must be known to be that
    // long.
    ASSERT_GE(written.size(), 40u);
    // The header and the number take 6 bytes, the kind byte and the length 3, and the name field
    // ends at byte 35. The first 40 bytes therefore include everything after the terminator.
    EXPECT_TRUE(std::equal(b.bytes.begin(), b.bytes.begin() + 40, written.begin()));
    // The last byte of a field is kept for the terminator, so a full field of 26 gives 25
    // characters and one of 12 gives 11.
    EXPECT_EQ(table.GetName(1), std::string(25, 'N'));
    EXPECT_EQ(table.GetAbbreviation(1), std::string(11, 'A'));
}

TEST_F(InstrumentTable, ZudVersionGatesAndRefusals) {
    // Before 276 four bytes follow the program.
    CBytes old;
    old.U16(1).U16(0).U16(0).U16(26).Chars("Harp").Zeros(22).U16(12).Chars("Hrp").Zeros(9);
    // The four extra bytes hold a striking value: if they were not skipped, the transposition
    // would be read from them and not come out as -2 from 0xFFFE.
    old.U16(46).U32(0xDEADBEEF).U16(0xFFFE).U32(7);
    struct SCase {
        uint16_t version;
        std::vector<uint8_t> bytes;
        bool ok;
        int transposition;
    };
    // 275 and 276 lie on both sides of the change. Neither has kind bytes, and from 276 on the
    // transposition follows the program directly.
    const SCase cases[] = {{275, old.bytes, true, -2}, {276, KickTable(false), true, -12}};
    for (const SCase& c : cases) {
        CVersionReader reader(c.version, c.bytes);
        CInstrumentTable table{CInstrumentTable::SEmpty{}};
        EXPECT_EQ(table.ReadZud(*reader), c.ok) << c.version;
        EXPECT_EQ(table.GetTransposition(0), c.transposition) << c.version;
        // Reaching the end exactly shows that neither too few nor too many bytes were taken for
        // the version.
        EXPECT_TRUE(reader->AtEnd()) << c.version;
    }
    // A count above 256 refuses the table; a table cut short too. The table keeps what it held.
    CBytes many;
    // 256 entries are the most a table can hold, so 257 is the smallest count to be refused.
    many.U16(257).U16(0);
    // The entries are complete, with empty names, so that the count is the reason for the refusal
    // and not missing data.
    for (int i = 0; i < 257; ++i)
        many.U16(0).U8(1).U16(0).U8(1).U16(0).U16(0).U16(0).U32(0);
    std::vector<uint8_t> cut = KickTable();
    // Three of the four colour bytes are missing, so the reading fails in the very last field.
    cut.resize(cut.size() - 3);
    for (const std::vector<uint8_t>& bytes : {many.bytes, cut}) {
        CVersionReader reader(585, bytes);
        // This table starts with the built-in templates; seeing them unchanged afterwards shows
        // that a failed read does not leave half a table behind.
        CInstrumentTable table;
        EXPECT_FALSE(table.ReadZud(*reader));
        EXPECT_EQ(table.GetCount(), 69);
        EXPECT_EQ(table.GetName(0), "PianoR");
    }
}

TEST_F(InstrumentTable, FileGrammarIsWrittenExactly) {
    CInstrumentTable table;
    const std::string text = table.ToText();
    // The first line holds the count, the instrument set and the drum set; with its CR LF it is 11
    // characters long.
    EXPECT_EQ(text.substr(0, 11), "69, 0, 7,\r\n");
    // The terminator is written as a backslash and a zero, and dots fill the rest of the field: 12
    // letters, the terminator and 13 dots stand for 26 bytes, and 7 + 1 + 4 for the 12 of the
    // abbreviation.
    EXPECT_NE(text.find("\r\n          9, \"Nylon Guitar\\0.............\", \"GuitNyl\\0....\",  24, -12, 0, "
                        "6291456, \"\\000\", \"\\000\", 0,\r\n"),
              std::string::npos);
    ASSERT_TRUE(table.SetName(0, "ABCDEFGHIJKLMNOPQRSTUVWXY")); // 25 characters: no dots
    EXPECT_NE(table.ToText().find("\"ABCDEFGHIJKLMNOPQRSTUVWXY\\0\""), std::string::npos);
    // Every line ends in CR LF.
    const std::string saved = table.ToText();
    for (size_t at = saved.find('\n'); at != std::string::npos; at = saved.find('\n', at + 1))
        EXPECT_EQ(saved[at - 1], '\r');
}

TEST_F(InstrumentTable, FileRoundTripKeepsEveryFieldButTheDrumFlag) {
    CInstrumentTable table;
    table.SetInstrumentSet(1);
    table.SetDrumSet(9);
    // A new entry goes to the end and its index is returned, here 69 after entries 0 to 68.
    const int added = table.AddEntry();
    ASSERT_EQ(added, 69);
    EXPECT_EQ(table.GetName(added), "Piano");
    EXPECT_EQ(table.GetColour(added), 0u);
    // The accented letter is two bytes here and one in the table, and must come back from the file
    // as the same two.
    table.SetName(added, "Caf\xC3\xA9 Organ"); // é is one Windows-1252 byte
    table.SetColour(added, 0x00ABCDEF);
    table.SetTransposition(added, -7);
    const fs::path path = Root() / "table.def";
    ASSERT_TRUE(table.SaveFile(path));
    // The file is read into an empty table, so the comparison cannot succeed through entries that
    // were there before.
    CInstrumentTable back{CInstrumentTable::SEmpty{}};
    ASSERT_TRUE(back.LoadFile(path));
    EXPECT_EQ(back, table);
    EXPECT_EQ(back.GetName(added), "Caf\xC3\xA9 Organ");
}

TEST_F(InstrumentTable, ParseCases) {
    const std::string line0 =
        "        0, \"Flute\\0....................\", \"Flu\\0........\",  73,   0, 0, 24576, "
        "\"\\000\", \"\\000\", 0,";
    const std::string line1 =
        "        1, \"Oboe\\0.....................\", \"Obo\\0........\",  68,  -2, 0,  43520, "
        "\"\\000\", \"\\000\", 0,";
    // The count and the name of entry 1 are compared for accepted texts only; in the other rows
    // those two columns have no effect.
    struct SCase {
        const char* what;
        std::string text;
        bool ok;
        int count;
        std::string name1;
    };
    // Any of the three line endings is accepted. The count must be from 1 to 256, and the number
    // at the start of a line must equal its position, so two valid lines in the wrong order are
    // refused.
    const SCase cases[] = {
        {"CR LF", "2, 0, 7,\r\n" + line0 + "\r\n" + line1 + "\r\n", true, 2, "Oboe"},
        {"LF", "2, 0, 7,\n" + line0 + "\n" + line1 + "\n", true, 2, "Oboe"},
        {"CR", "2, 0, 7,\r" + line0 + "\r" + line1 + "\r", true, 2, "Oboe"},
        {"fewer lines than the count", "3, 0, 7,\n" + line0 + "\n" + line1 + "\n", false, 0, ""},
        {"count 0", "0, 0, 7,\n" + line0 + "\n", false, 0, ""},
        {"count below 0", "-2, 0, 7,\n" + line0 + "\n", false, 0, ""},
        {"count above 256", "257, 0, 7,\n" + line0 + "\n", false, 0, ""},
        {"index out of place", "2, 0, 7,\n" + line1 + "\n" + line0 + "\n", false, 0, ""},
        {"empty", "", false, 0, ""},
        {"name window of 26", "1, 0, 7,\n 0, \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\\0\", \"AB\\0\", 1, 2, 0, 3,\n",
         true, 1, ""},
    };
    for (const SCase& c : cases) {
        CInstrumentTable table{CInstrumentTable::SEmpty{}};
        EXPECT_EQ(table.ParseText(c.text), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(table.GetCount(), c.count) << c.what;
            EXPECT_EQ(table.GetName(1), c.name1) << c.what;
        }
    }
    // The window of 26 characters is cut to 25.
    CInstrumentTable cut{CInstrumentTable::SEmpty{}};
    // The text is taken by its row number in the table above, so a row added before it would shift
    // this index.
    ASSERT_TRUE(cut.ParseText(cases[9].text));
    EXPECT_EQ(cut.GetName(0), "ABCDEFGHIJKLMNOPQRSTUVWXY");
    // The line stops after the colour, and the fields that a saved line has behind it may be
    // missing.
    EXPECT_EQ(cut.GetColour(0), 3u);
    // A count of 1 and no entry line: the missing line reads as index 0 with empty fields.
    CInstrumentTable single{CInstrumentTable::SEmpty{}};
    // A missing line passes here because its index 0 happens to match position 0. With a count of
    // 3 and two lines, the third position expects 2, gets 0, and the text is refused.
    EXPECT_TRUE(single.ParseText("1, 0, 7,\n"));
    EXPECT_EQ(single.GetCount(), 1);
    EXPECT_EQ(single.GetName(0), "");
    EXPECT_EQ(single.GetProgram(0), 0);
    // A file of 10 templates read into a table of 69 lowers the count; drum flags stay.
    CInstrumentTable defaults;
    // The text form does not carry the drum flag, so a flag set before parsing must still be there
    // afterwards.
    defaults.SetDrum(0, true);
    CInstrumentTable ten{CInstrumentTable::SEmpty{}};
    for (int i = 0; i < 10; ++i)
        ten.AddEntry();
    ASSERT_TRUE(defaults.ParseText(ten.ToText()));
    EXPECT_EQ(defaults.GetCount(), 10);
    EXPECT_TRUE(defaults.IsDrum(0));
    // A failed load falls back to the defaults when the caller asks for them.
    CInstrumentTable fallback{CInstrumentTable::SEmpty{}};
    EXPECT_FALSE(fallback.ParseText("3, 0, 7,\n" + line0 + "\n"));
    ASSERT_TRUE(fallback.LoadDefaults());
    EXPECT_EQ(fallback.GetCount(), 69);
}

TEST_F(InstrumentTable, NamesAreWindows1252AndCutToTheirFields) {
    CInstrumentTable table;
    EXPECT_TRUE(table.SetName(0, "\xE2\x82\xAC uro")); // the euro sign is one Windows-1252 byte
    // The three UTF-8 bytes of the euro sign are stored as the single byte 0x80.
    EXPECT_EQ(table.GetEntry(0).name[0], '\x80');
    EXPECT_EQ(table.GetName(0), "\xE2\x82\xAC uro");
    // A name with a character outside Windows-1252 is refused as a whole; nothing is replaced or
    // dropped to make it fit.
    EXPECT_FALSE(table.SetName(0, "\xE6\x97\xA5")); // a Japanese character: refused, unchanged
    EXPECT_EQ(table.GetName(0), "\xE2\x82\xAC uro");
    // A name that is too long is not refused but cut: 16 letters become 11, which leaves room for
    // the terminator in the field of 12.
    EXPECT_TRUE(table.SetAbbreviation(0, "ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(table.GetAbbreviation(0), "ABCDEFGHIJK");
    EXPECT_FALSE(table.SetName(69, "x"));
    // Both the name, with its upper and lower case, and the program must match; a difference in
    // either gives -1.
    EXPECT_EQ(table.FindByNameAndProgram("Oboe", 68), 24);
    EXPECT_EQ(table.FindByNameAndProgram("oboe", 68), -1);
    EXPECT_EQ(table.FindByNameAndProgram("Oboe", 69), -1);
}

TEST_F(InstrumentTable, Merging) {
    CInstrumentTable target;
    CInstrumentTable source{CInstrumentTable::SEmpty{}};
    // The first source entry repeats the built-in Oboe field by field, and the second has a name
    // that no template uses.
    source.AddEntry();
    source.SetName(0, "Oboe");
    source.SetAbbreviation(0, "Obo");
    source.SetProgram(0, 68);
    source.SetColour(0, 43520);
    source.AddEntry();
    source.SetName(1, "Theremin");
    // Equal but for the number.
    EXPECT_EQ(target.FindEqualEntry(source, 0), 24);
    // The map receives, for each source entry, its index in the target, so it needs as many places
    // as the source has entries.
    int map[2] = {};
    target.MergeTable(source, map);
    // Oboe is found at 24 and not added again, while Theremin goes to the end at 69. That is why
    // the count grows by one and not by two.
    EXPECT_EQ(map[0], 24);
    EXPECT_EQ(map[1], 69);
    // The added entry takes the number of its new position; in the source it was entry 1.
    EXPECT_EQ(target.GetNumber(69), 69);
    EXPECT_EQ(target.GetCount(), 70);
    // A full table gives -1 for every entry that has no equal one.
    CInstrumentTable full{CInstrumentTable::SEmpty{}};
    // AddEntry returns the new index, or a negative value once the table is full, which ends the
    // loop after 256 entries.
    while (full.AddEntry() >= 0) {
    }
    EXPECT_EQ(full.GetCount(), 256);
    EXPECT_EQ(full.AddEntry(), -1);
    // With this name entry 0 has no equal in the full table either, so both entries would need a
    // free place.
    source.SetName(0, "Nothing alike");
    full.MergeTable(source, map);
    EXPECT_EQ(map[0], -1);
    EXPECT_EQ(map[1], -1);
}

} // namespace
