// The NIFF writer's driver and setup section: the 'nnfo' bytes, part descriptions, fonts, the 'INFO' list,
// the file names of several score parts, the 'FFIN' and Sibelius flavours, and the exports that must fail
// without touching the file on disk.

#include <sys/resource.h>

#include <csignal>
#include <map>

#include "platform/StringTable.h"
#include "score/instruments/InstrumentTable.h"
#include "score/instruments/TextStyle.h"
#include "tests/exchange/niff/export/NiffExportTestSupport.h"

using namespace niff_test;

namespace {

class NiffSetupTest : public CNiffExportTest {};

std::vector<const NiffChunk*> PartDescriptions(const NiffBytes& file) {
    return file.FindAll("setp/prts/part");
}

} // namespace

TEST_F(NiffSetupTest, NnfoHoldsTheVersionAndTheFixedUnits) {
    AddPart(1, 1);
    LayOut();
    for (bool longOffsets : {false, true}) {
        NiffBytes file(Export(longOffsets));
        ASSERT_TRUE(file.Ok()) << file.Error();
        const NiffChunk* info = file.Find("setp/nnfo");
        ASSERT_NE(info, nullptr);
        std::vector<uint8_t> expected = {
            uint8_t('6'), uint8_t(longOffsets ? 'b' : 'a'), 0, 0, 0, 0, 0, 0, 0x02, 0x01, 0x01, 0x2C, 0xFF,
            0xFF};
        EXPECT_EQ(file.Body(*info), expected);
        EXPECT_TRUE(file.Tags(*info).empty()); // MultiSPart only in 'FFIN' files
        EXPECT_EQ(FourccText(file.Root().listType), "NIFF");
    }
}

TEST_F(NiffSetupTest, OnePartDescriptionPerInstrumentEntryWithFourLyricOffsets) {
    AddPart(1, 1);
    CInstrumentTable& table = document.score->GetInstrumentTable();
    ASSERT_GT(table.GetCount(), 2);
    table.SetName(1, "Violin");
    table.SetAbbreviation(1, "Vl.");
    table.SetTransposition(1, -2);
    LayOut();
    NiffBytes file(Export(false));
    ASSERT_TRUE(file.Ok()) << file.Error();
    const auto parts = PartDescriptions(file);
    ASSERT_EQ(int(parts.size()), table.GetCount());
    const NiffChunk& violin = *parts[1];
    EXPECT_EQ(file.Short(violin, 0), table.GetNumber(1));
    EXPECT_EQ(file.String(file.Short(violin, 2)), "Violin");
    EXPECT_EQ(file.String(file.Short(violin, 4)), "Vl.");
    EXPECT_EQ(file.Byte(violin, 6), 1);        // staves
    EXPECT_EQ(file.SignedByte(violin, 7), -1); // MIDI channel
    EXPECT_EQ(file.SignedByte(violin, 8), -1); // MIDI cable
    EXPECT_EQ(file.SignedByte(violin, 9), -2); // transposition
    const auto tags = file.Tags(violin);
    ASSERT_EQ(tags.size(), 4u);
    for (int verse = 0; verse < 4; ++verse) {
        EXPECT_EQ(tags[size_t(verse)].id, 23);
        EXPECT_EQ(tags[size_t(verse)].Byte(0), verse + 1);
        EXPECT_EQ(tags[size_t(verse)].Short(1), verse * 10);
    }
}

TEST_F(NiffSetupTest, FontsTakeBoldOnlyFromWeight700AndSizeInTwentieths) {
    AddPart(1, 1);
    CETextStyleMgr& styles = document.score->GetTextStyles();
    tagETextStyle style = styles.GetAt(0);
    style.SetFaceName("Garamond");
    style.font.height = 12;
    style.font.italic = 1;
    style.font.underline = 0;
    style.font.weight = 600;
    const int semiBold = styles.Add(style);
    style.font.weight = 700;
    style.font.italic = 0;
    style.font.underline = 1;
    const int bold = styles.Add(style);
    LayOut();
    for (bool longOffsets : {false, true}) {
        NiffBytes file(Export(longOffsets));
        ASSERT_TRUE(file.Ok()) << file.Error();
        const auto fonts = file.FindAll("setp/fnts/fntd");
        ASSERT_EQ(int(fonts.size()), styles.GetSize());
        const size_t after = longOffsets ? 4 : 2; // fields after the face name's offset
        const NiffChunk& six = *fonts[size_t(semiBold)];
        const NiffChunk& seven = *fonts[size_t(bold)];
        EXPECT_EQ(file.String(file.StringOffset(six, 0, longOffsets)), "Garamond");
        EXPECT_EQ(file.Short(six, after), -240);
        EXPECT_EQ(file.Short(six, after + 2), 0);  // space height
        EXPECT_EQ(file.Short(six, after + 4), -1); // where used
        EXPECT_EQ(file.Byte(six, after + 6), 2);   // italic, not bold
        EXPECT_EQ(file.Byte(seven, after + 6), 1 | 4);
    }
}

TEST_F(NiffSetupTest, InfoListHoldsComposerAndTitleOnlyWhenTheyAreSet) {
    AddPart(1, 1);
    LayOut();
    auto infoIds = [](const NiffBytes& file) {
        std::vector<std::string> ids;
        for (const NiffChunk* chunk : NiffBytes::Children(*file.Find("setp/INFO")))
            ids.push_back(FourccText(chunk->id) + "=" + file.InfoText(*chunk));
        return ids;
    };
    NiffBytes plain(Export(false));
    ASSERT_TRUE(plain.Ok()) << plain.Error();
    const std::vector<std::string> always = {"ICOP=NIFF conversion: BRENHOLD, Harbor City, CA",
                                             "IENG=Corvath Labs", "ISFT=BRENHOLD's QUILLORA"};
    EXPECT_EQ(infoIds(plain), always);

    document.score->SetTitleAndComposer("Chorale", "J. S. Bach");
    NiffBytes named(Export(false));
    std::vector<std::string> both = always;
    both.push_back("IART=J. S. Bach");
    both.push_back("INAM=Chorale");
    EXPECT_EQ(infoIds(named), both);
}

TEST_F(NiffSetupTest, SeveralScorePartsGoToNumberedFiles) {
    struct Case {
        const char* path;
        int index;
        const char* expected;
    };
    const Case cases[] = {
        {"/music/song.nif", 0, "/music/song_part1.nif"},
        {"/music/song.nif", 10, "/music/song_part11.nif"},
        {"/music/song", 2, "/music/song_part3"},
        {"/music/song.data.niff", 1, "/music/song.data_part2.niff"},
        {"/mu.sic/song", 0, "/mu.sic/song_part1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CZud_FIN::GetPartPath(c.path, c.index), std::filesystem::path(c.expected)) << c.path;

    for (int i = 0; i < 3; ++i)
        AddPart(1, 1);
    LayOut();
    Export(false);
    EXPECT_EQ(result, CZud_FIN::kWritten);
    const std::vector<std::filesystem::path> expected = {
        folder.Path() / "song_part1.nif", folder.Path() / "song_part2.nif", folder.Path() / "song_part3.nif"};
    EXPECT_EQ(written, expected);
    for (const auto& path : expected)
        EXPECT_TRUE(NiffBytes(ReadBytes(path)).Ok()) << path;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "song.nif"));
    EXPECT_TRUE(messages.texts.empty()); // the count of files is the document's message
}

TEST_F(NiffSetupTest, FfinWritesOneFileForAllScorePartsWithPartIds) {
    for (int i = 0; i < 3; ++i)
        AddPart(1, 1);
    document.score->GetPart(1)->SetName("Flute");
    LayOut();
    NiffBytes file(ExportFfin());
    ASSERT_EQ(result, CZud_FIN::kWritten);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], folder.Path() / "song.nif");
    ASSERT_TRUE(file.Ok()) << file.Error();
    EXPECT_EQ(FourccText(file.Root().listType), "FFIN");
    EXPECT_EQ(file.Version(), "1.0");
    const auto multi = file.FindTag(*file.Find("setp/nnfo"), 0xA0);
    ASSERT_TRUE(multi.has_value());
    EXPECT_EQ(multi->Short(0), 3);
    // Empty names and abbreviations share one offset; no lyric offsets.
    const auto parts = PartDescriptions(file);
    ASSERT_FALSE(parts.empty());
    const int16_t empty = file.Short(*parts[0], 2);
    for (const NiffChunk* part : parts) {
        EXPECT_EQ(file.Short(*part, 2), empty);
        EXPECT_EQ(file.Short(*part, 4), empty);
        EXPECT_TRUE(file.Tags(*part).empty());
    }
    EXPECT_EQ(file.String(empty), "");
    EXPECT_EQ(file.Find("setp/INFO/ICOP") ? file.InfoText(*file.Find("setp/INFO/ICOP")).substr(0, 16) : "",
              "FFIN conversion:");
    // The first page of each score part carries its index and name.
    const auto pages = file.FindAll("data/page/pghd");
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto id = file.FindTag(*pages[size_t(i)], 0xA1);
        ASSERT_TRUE(id.has_value()) << i;
        EXPECT_EQ(id->Short(0), i);
        EXPECT_EQ(id->Short(2) == -1 ? std::string("<none>") : file.String(id->Short(2)),
                  i == 1 ? "Flute" : "<none>");
    }
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(NiffSetupTest, SibeliusSplitsAnInstrumentOfTwoStavesIntoTwoParts) {
    AddPart(3, 1);
    CSystemManager* grid = document.Grid();
    const int32_t piano = 0;
    grid->GetStaff(0)->SetInstrumentIndex(piano);
    grid->GetStaff(1)->SetInstrumentIndex(piano);
    grid->GetStaff(2)->SetInstrumentIndex(3);
    LayOut();
    NiffBytes file(Export(true, true));
    ASSERT_EQ(result, CZud_FIN::kWritten) << message;
    ASSERT_TRUE(file.Ok()) << file.Error();
    const auto parts = PartDescriptions(file);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(file.Short(*parts[0], 0), 0);
    EXPECT_EQ(file.Short(*parts[1], 0), 1);
    EXPECT_EQ(file.Short(*parts[2], 0), 2);
    EXPECT_EQ(file.Long(*parts[0], 2), file.Long(*parts[1], 2)); // same name
    EXPECT_EQ(file.Byte(*parts[0], 10), 1);                      // one staff each
    // Staff headers of the system take the instrument's consecutive ids.
    std::vector<int16_t> ids;
    for (const NiffChunk* header : file.FindAll("data/page/syst/staf/sthd"))
        ids.push_back(file.FindTag(*header, 32)->Short(0));
    EXPECT_EQ(ids, (std::vector<int16_t>{0, 1, 2}));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], LoadString(61492));
}

TEST_F(NiffSetupTest, TextsAreWindows1252WhenTheyFitElseUtf8WithOneWarning) {
    AddPart(2, 1);
    AddPart(1, 1);
    document.Grid(0)->GetStaff(0)->SetNameText("Fl\xC3\xBBte"); // "Flûte": Windows-1252 holds it
    document.Grid(0)->GetStaff(1)->SetNameText("\xCE\xA9 one"); // "Ω one": it does not
    document.Grid(1)->GetStaff(0)->SetNameText("\xCE\xA9 two");
    LayOut();
    auto names = [](const NiffBytes& file) {
        std::vector<std::string> texts;
        for (const NiffChunk* text : file.FindAll("data/page/syst/staf/text"))
            texts.push_back(file.String(file.Short(*text, 0)));
        return texts;
    };
    Export(false);
    ASSERT_EQ(result, CZud_FIN::kWritten);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(names(NiffBytes(ReadBytes(written[0]))),
              (std::vector<std::string>{"Fl\xFBte", "\xCE\xA9 one"}));
    EXPECT_EQ(names(NiffBytes(ReadBytes(written[1]))), (std::vector<std::string>{"\xCE\xA9 two"}));
    // One warning for the whole export, after it.
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], LoadString(61524));

    document.Grid(0)->GetStaff(1)->SetNameText("plain");
    document.Grid(1)->GetStaff(0)->SetNameText("plain");
    Export(false);
    EXPECT_EQ(messages.texts.size(), 1u); // no further warning
}

// ---- Exports that fail: nothing is written and the file on disk stays as it was.

TEST_F(NiffSetupTest, StringTableBeyondSixAOffsetsRefusesSixA) {
    AddPart(2, 1);
    document.Grid()->GetStaff(0)->SetNameText(std::string(20000, 'a'));
    document.Grid()->GetStaff(1)->SetNameText(std::string(20000, 'b'));
    LayOut();
    const auto path = folder.Path() / "song.nif";
    std::ofstream(path) << "old";
    Export(false);
    EXPECT_EQ(result, CZud_FIN::kNothingWritten);
    EXPECT_EQ(messageId, 61520u);
    EXPECT_EQ(message, LoadString(61520));
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // 6b addresses it.
    NiffBytes file(Export(true));
    EXPECT_EQ(result, CZud_FIN::kWritten);
    EXPECT_TRUE(file.Ok()) << file.Error();
}

TEST_F(NiffSetupTest, TimeBeyondSixteenBitsFailsTheExport) {
    // Measure 40000 starts 39999 whole measures of 4/4 after the part's start: 39999/1 even when reduced.
    document.settings.AddInt(CSystemManager::kPreferenceStartingNumber, false, 40000);
    AddPart(1, 1);
    LayOut();
    ASSERT_EQ(Measure(0, 0)->GetBarline(true)->GetMeasureNumber(), 40000);
    Export(false);
    EXPECT_EQ(result, CZud_FIN::kNothingWritten);
    EXPECT_EQ(messageId, 61521u);
    EXPECT_TRUE(written.empty());
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "song.nif"));

    CZud_FIN writer;
    int16_t num = 0;
    int16_t den = 0;
    struct Case {
        CZud_FIN::CRatio value;
        bool fits;
        int16_t num, den;
    };
    const Case cases[] = {
        {{2, 4}, true, 2, 4},         // as written when it fits
        {{40000, 80000}, true, 1, 2}, // reduced when it does not
        {{32767, 32767}, true, 32767, 32767},
        {{98997, 4}, false, 0, 0}, // still too large
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writer.FitRatio(c.value, num, den), c.fits) << c.value.num << "/" << c.value.den;
        if (c.fits) {
            EXPECT_EQ(num, c.num);
            EXPECT_EQ(den, c.den);
        }
    }
    EXPECT_EQ(writer.GetMessageId(), 61521u);
}

TEST_F(NiffSetupTest, TwoObjectsNeverShareANiffId) {
    CZud_FIN writer;
    EXPECT_EQ(writer.NewNiffId(CZud_FIN::kIdBeam, 0x10001), 0);
    // Keyed by the full object id: the same low 16 bits are another object.
    EXPECT_EQ(writer.NewNiffId(CZud_FIN::kIdBeam, 0x20001), 1);
    EXPECT_EQ(writer.NewNiffId(CZud_FIN::kIdTie, 0x10001), 2);
    EXPECT_EQ(writer.LookUpNiffId(CZud_FIN::kIdBeam, 0x20001), 1);
    EXPECT_EQ(writer.LookUpNiffId(CZud_FIN::kIdSlur, 0x20001), -1);
    EXPECT_FALSE(writer.HasFailed());
    // A second id for one object fails the export.
    EXPECT_EQ(writer.NewNiffId(CZud_FIN::kIdBeam, 0x10001), -1);
    EXPECT_TRUE(writer.HasFailed());
    EXPECT_EQ(writer.GetMessageId(), 61522u);

    // Ids run out at 32767: the next would carry no ID tag or repeat one.
    CZud_FIN many;
    for (int32_t i = 0; i <= 32767; ++i)
        ASSERT_EQ(many.NewNiffId(CZud_FIN::kIdTuplet, i), i);
    EXPECT_EQ(many.NewNiffId(CZud_FIN::kIdTuplet, 40000), -1);
    EXPECT_EQ(many.GetMessageId(), 61522u);
    many.ForgetNiffId(CZud_FIN::kIdTuplet, 5);
    EXPECT_EQ(many.LookUpNiffId(CZud_FIN::kIdTuplet, 5), -1);
}

TEST_F(NiffSetupTest, AWriteThatFailsLeavesTheOldFile) {
    AddPart(1, 2);
    AddQuarters(Measure(0, 0));
    LayOut();
    // A target whose folder is a file: no temporary file can be made beside it.
    const auto notAFolder = folder.Path() / "notes.txt";
    std::ofstream(notAFolder) << "old";
    Export(false, false, "notes.txt/song.nif");
    EXPECT_EQ(result, CZud_FIN::kFileError);
    EXPECT_EQ(messageId, 61523u);
    EXPECT_NE(message.find("song.nif"), std::string::npos);

    // A write cut short by the file size limit: the old file stays, no temporary is left behind.
    const auto path = folder.Path() / "song.nif";
    std::ofstream(path) << "old";
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old;
    lowered.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    CZud_FIN writer;
    const int code = writer.ExportParts(document.score.get(), path, false, false, false, false);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(code, CZud_FIN::kFileError);
    EXPECT_GT(writer.GetLastFileBytes().size(), 256u);
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u); // notes.txt and the old song.nif
}

// Every factory call of the setup and the data section, failed in turn (every 11th), ends the export with
// nothing written; once the failure lies beyond the last call, the file is written.
TEST_F(NiffSetupTest, RunningOutOfMemoryAnywhereWritesNothing) {
    AddPart(2, 2);
    AddQuarters(Measure(0, 0));
    LayOut();
    const auto path = folder.Path() / "song.nif";
    for (bool ffin : {false, true}) {
        int calls = 0;
        for (;; calls += 11) {
            std::ofstream(path) << "old";
            CZud_FIN writer;
            writer.FailAllocationForTests(calls);
            const int code = ffin ? writer.ExportFfin(document.score.get(), path)
                                  : writer.ExportParts(document.score.get(), path, true, false, false, false);
            if (code == CZud_FIN::kWritten)
                break;
            ASSERT_EQ(code, CZud_FIN::kNothingWritten) << calls;
            EXPECT_EQ(writer.GetMessageId(), 61525u) << calls;
            ASSERT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'})) << calls;
        }
        // The failures reached the data section: past the part descriptions (with four tags each in NIFF).
        const NiffBytes file(ReadBytes(path));
        ASSERT_TRUE(file.Ok()) << file.Error();
        EXPECT_GT(calls, int(file.FindAll("setp/prts/part").size()) * (ffin ? 1 : 5) + 10) << ffin;
    }
}
