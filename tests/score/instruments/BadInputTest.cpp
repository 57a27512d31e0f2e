// Every format of the instrument tables is outside input: each truncation of a golden file and a few thousand
// random byte strings per format load without a crash, a hang or a sanitizer report, and each either reads
// or reports failure.

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "score/instruments/DrumSetTemplate.h"
#include "score/instruments/DrumStyle.h"
#include "score/instruments/DrumTrackSettings.h"
#include "score/instruments/InstrumentTable.h"
#include "score/instruments/TabTemplate.h"
#include "score/instruments/TextStyle.h"
#include "score/instruments/TextStyleLib.h"
#include "score/model/PaletteStateRecord.h"
#include "tests/score/instruments/InstrumentTestSupport.h"

namespace {

using BadInput = InstrumentFolders;

using Parser = std::function<void(const std::vector<uint8_t>&)>;

// Built from a range, so zero bytes stay inside the string instead of ending it.
std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Each truncation of the golden bytes, then random strings (some of them mutations of the golden bytes).
void Exercise(const std::vector<uint8_t>& golden, const Parser& parse, int randomCount = 2000) {
    // The bound is inclusive: the first round parses no bytes at all and the last one the whole
    // golden input. Every prefix is copied, so the work grows with the square of the golden
    // length.
    for (size_t length = 0; length <= golden.size(); ++length)
        parse(std::vector<uint8_t>(golden.begin(), golden.begin() + std::ptrdiff_t(length)));
    // A fixed seed gives the same byte strings on every run, so a failing input can be reproduced.
    std::mt19937 random(20261213);
    for (int i = 0; i < randomCount; ++i) {
        std::vector<uint8_t> bytes;
        // Even rounds damage the golden bytes, which lets some inputs get past the header checks;
        // odd rounds are pure noise. The test for an empty golden input also keeps the modulo
        // below from dividing by zero.
        if (i % 2 == 0 && !golden.empty()) {
            bytes = golden;
            // Draws may hit one position twice or write the value already there, so at most four
            // bytes differ from the golden ones.
            for (int flips = 0; flips < 4; ++flips)
                bytes[random() % bytes.size()] = uint8_t(random());
        } else {
            // Lengths run from 0 to 299.
            bytes.resize(random() % 300);
            for (uint8_t& b : bytes)
                b = uint8_t(random());
        }
        parse(bytes);
    }
}

// Stream blocks are read as the last field of a record of version 585.
template <typename T> Parser StreamBlock() {
    // Reader and value are made anew for each input, so nothing read from one carries over to the
    // next. There is no expectation here: the check is that ReadZud returns.
    return [](const std::vector<uint8_t>& bytes) {
        CVersionReader reader(585, bytes);
        T value;
        value.ReadZud(*reader);
    };
}

// Each section makes golden bytes, from a literal or the class's own writer, and runs them through
// Exercise with a parser for that format. The expectations inside the parsers must hold for
// whatever bytes arrive, so they state limits and not exact contents.
TEST_F(BadInput, FilesAndStreamBlocksNeverCrash) {
    CInstrumentTable defaults;
    const std::string text = defaults.ToText();
    // Only the first 600 bytes serve as golden input, which needs a default text at least that
    // long. That makes 601 truncations and 2000 random strings.
    Exercise(std::vector<uint8_t>(text.begin(), text.begin() + 600), [](const std::vector<uint8_t>& bytes) {
        CInstrumentTable table{CInstrumentTable::SEmpty{}};
        if (!table.ParseText(AsText(bytes)))
            table.LoadDefaults();
        // Checked after either outcome, a parsed table or the defaults loaded when parsing fails.
        EXPECT_LE(table.GetCount(), CInstrumentTable::kMaxEntries);
    });

    CETextStyleMgr styles;
    std::vector<uint8_t> library = {'Q', 'T', 'S', 'L', 0, 0, 0, 1};
    // The library is the eight header bytes followed by one record for each style.
    for (const tagETextStyle& s : styles.GetStyles()) {
        const auto record = s.ToLibraryRecord();
        library.insert(library.end(), record.begin(), record.end());
    }
    Exercise(library, [](const std::vector<uint8_t>& bytes) {
        std::vector<tagETextStyle> read;
        const char* problem = nullptr;
        ParseTextStyleLibrary(bytes.data(), bytes.size(), read, problem);
        // Every style read must be backed by a full record of input. The division rounds down, so
        // a cut-off record cannot count; the header is left in the size, which makes the bound
        // slightly loose.
        EXPECT_LE(read.size(), bytes.size() / tagETextStyle::kLibraryRecordSize);
    });

    const std::vector<uint8_t> rock = {0x51, 0x4C, 0x44, 0x50, 0x01, 0x00, 0x00, 0x04,
                                       0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x01, 0x53, 0x00, 0x26, 0xF4, 0x01, 0x64};
    Exercise(rock, [](const std::vector<uint8_t>& bytes) {
        CDrumStyle style;
        const char* problem = nullptr;
        // Only a style that was accepted is stepped through, so damaged values that pass the
        // parser are also tried in the event walk.
        if (style.ParseFile(bytes.data(), bytes.size(), true, problem)) {
            EXPECT_GT(style.GetMeasures(), 0);
            style.BeginMeasure(7);
            // Caps the walk at 100000 steps, so a style whose events never run out cannot hang the
            // run.
            int guard = 0;
            while (style.NextEvent() && ++guard < 100000) {
            }
        }
    });

    CDrumSetTemplateMap drums;
    drums.Set("Jazz Kit", CDrumKitTable());
    const std::string drumText = drums.ToText();
    Exercise(std::vector<uint8_t>(drumText.begin(), drumText.end()), [](const std::vector<uint8_t>& bytes) {
        CDrumSetTemplateMap map;
        map.ParseText(AsText(bytes));
    });

    const std::string tabs = "Guitar 6 64 59 55 50 45 40\nBass 4 43 38 33 28\n";
    Exercise(std::vector<uint8_t>(tabs.begin(), tabs.end()), [](const std::vector<uint8_t>& bytes) {
        CTabTemplateMap map;
        map.ParseText(AsText(bytes), false);
        // The number after the name is the count of values that follow, 6 for Guitar and 4 for
        // Bass. Damage can change it to anything, yet an entry that is kept must have a count from
        // 1 to 20.
        for (const auto& [name, entry] : map.GetTemplates()) {
            EXPECT_GE(entry.count, 1);
            EXPECT_LE(entry.count, 20);
        }
    });

    const std::string ini = "[InstrumentNames]\n0=Piano\n[DrumNames]\n35=Kick\n";
    Exercise(std::vector<uint8_t>(ini.begin(), ini.end()), [](const std::vector<uint8_t>& bytes) {
        CIniFile file;
        file.Parse(AsText(bytes));
        // The lookup must cope with whatever was parsed; its result is ignored because the section
        // or key may be gone.
        file.GetValue("DrumNames", "35");
    });

    CInstrumentTable table;
    CZudWriter tableBytes;
    table.WriteZud(tableBytes);
    const std::vector<uint8_t> tableGolden = Written(tableBytes);
    // A prefix of 200 bytes and 500 random strings give 701 parses of this block.
    Exercise(std::vector<uint8_t>(tableGolden.begin(), tableGolden.begin() + 200),
             StreamBlock<CInstrumentTable>(), 500);

    CZudWriter styleBytes;
    styles.WriteZud(styleBytes);
    Exercise(Written(styleBytes), StreamBlock<CETextStyleMgr>(), 1000);

    CPaletteStateRecord palette;
    palette.valid = true;
    palette.bars[0].shown = true;
    CZudWriter paletteBytes;
    palette.Write(paletteBytes);
    // This record is loaded with Read, not ReadZud, so StreamBlock does not fit and the reader is
    // set up here with the same version.
    Exercise(Written(paletteBytes), [](const std::vector<uint8_t>& bytes) {
        CVersionReader reader(585, bytes);
        CPaletteStateRecord record;
        record.Read(*reader);
    });

    CDrumTrackSettings list;
    list.Insert("Rock", 4);
    list.Insert("Pop", 8);
    CZudWriter listBytes;
    list.Write(listBytes);
    Exercise(
        Written(listBytes),
        [](const std::vector<uint8_t>& bytes) {
            CVersionReader reader(585, bytes);
            CDrumTrackSettings read;
            read.Read(*reader);
            // Whatever the input, even an empty one, the list must end up with at least one entry,
            // and its last entry must be open.
            EXPECT_GE(read.GetCount(), 1);
            EXPECT_TRUE(read.GetEntries().back().IsOpen());
        },
        1000);
}

TEST_F(BadInput, DamagedFilesAreKeptBesideTheNewOne) {
    WriteBytes(CInstrumentTable::GetUserFilePath(), std::string("not a table"));
    CInstrumentTable table;
    // Empties the message list, so the single message expected below comes from the save alone.
    TakeInstrumentFileMessages();
    ASSERT_TRUE(table.SaveUserFile());
    // The suffix is added to the file name itself, not as a new path component, so the copy lies
    // in the same folder.
    fs::path damaged = CInstrumentTable::GetUserFilePath();
    damaged += ".damaged";
    EXPECT_EQ(ReadText(damaged), "not a table");
    const std::vector<std::string> messages = TakeInstrumentFileMessages();
    // Stops the test here on a wrong count, before messages[0] is read.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(".damaged"), std::string::npos);
    CInstrumentTable reread;
    EXPECT_EQ(reread, table);
    // A clean file is replaced without a copy.
    fs::remove(damaged);
    // The earlier copy has been removed, so a .damaged file found after this save could only be a
    // new one.
    ASSERT_TRUE(table.SaveUserFile());
    EXPECT_FALSE(fs::exists(damaged));
}

TEST_F(BadInput, FailedSavesLeaveTheTargetAndNoTemporaryFile) {
    // Each target is a folder holding a file, which no rename can replace.
    const fs::path targets[] = {CInstrumentTable::GetUserFilePath(), GetTextStyleLibraryPath(),
                                UserFolder() / "Style" / "Mine.qld", CDrumSetTemplateMap::GetUserFilePath(),
                                CTabTemplateMap::GetUserFilePath()};
    for (const fs::path& target : targets)
        WriteBytes(target / "keep", std::string("kept"));
    CInstrumentTable table;
    EXPECT_FALSE(table.SaveUserFile());
    {
        // The block ends the library's life before the targets are checked, so its destructor is
        // covered by those checks too.
        CETextStyleLib library;
        EXPECT_FALSE(library.Save());
    }
    CDrumStyle style;
    // The name decides the file: Mine is saved as Style/Mine.qld, the third target.
    style.SetName("Mine");
    EXPECT_FALSE(style.Save());
    CDrumSetTemplateMap drums;
    EXPECT_FALSE(drums.Save());
    CTabTemplateMap tabs;
    EXPECT_FALSE(tabs.Save());
    for (const fs::path& target : targets)
        EXPECT_EQ(ReadText(target / "keep"), "kept") << target;
    // Searches the whole user folder, since a temporary file could be left beside any of the
    // targets.
    for (const auto& entry : fs::recursive_directory_iterator(UserFolder()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Writes one file of each kind and compares the full list. The style library gets no Save call:
// constructing and destroying it must be enough to produce its file.
TEST_F(BadInput, EveryFileLandsInThePerUserFolder) {
    CInstrumentTable table;
    ASSERT_TRUE(table.SaveUserFile());
    { CETextStyleLib library; }
    CDrumStyle style;
    style.SetName("Mine");
    ASSERT_TRUE(style.Save());
    CDrumSetTemplateMap drums;
    drums.Set("Kit", CDrumKitTable());
    ASSERT_TRUE(drums.Save());
    CTabTemplateMap tabs;
    tabs.Set("Uke", tagTabTuning{});
    ASSERT_TRUE(tabs.Save());
    std::vector<std::string> files;
    // Walks from the root and not from the user folder, so a file written elsewhere below the root
    // would show up as an extra entry.
    for (const auto& entry : fs::recursive_directory_iterator(Root()))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), Root()).string());
    // Directory iteration has no fixed order. Sorting compares bytes, which puts capitals first:
    // Quillr.tsl and Style come before drumset_templates.dat.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{"data/Quillora/Quillr.tsl", "data/Quillora/Style/Mine.qld",
                                        "data/Quillora/drumset_templates.dat", "data/Quillora/instemp.def",
                                        "data/Quillora/tab_templates.dat"}));
}

} // namespace

namespace {

TEST_F(BadInput, PerUserFolderFollowsTheEnvironment) {
    // Copied into strings because the setenv calls below may invalidate what getenv returned.
    const std::string saved = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::setenv("XDG_DATA_HOME", "relative/path", 1);
    ::setenv("HOME", "/home/someone", 1);
    // A relative XDG_DATA_HOME is ignored and the folder under HOME is used. The checks here are
    // EXPECT and not ASSERT, so a failure still reaches the lines that put the environment back
    // for later tests.
    EXPECT_EQ(GetInstrumentUserFolder(), fs::path("/home/someone/.local/share/Quillora/"));
    ::unsetenv("XDG_DATA_HOME");
    // An unset variable leads to the same fallback as a relative one.
    EXPECT_EQ(GetInstrumentUserFolder(), fs::path("/home/someone/.local/share/Quillora/"));
    ::setenv("XDG_DATA_HOME", "/xdg", 1);
    // An absolute path is taken as it stands, with only the Quillora folder added and HOME left
    // out.
    EXPECT_EQ(GetInstrumentUserFolder(), fs::path("/xdg/Quillora/"));
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    ::setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
