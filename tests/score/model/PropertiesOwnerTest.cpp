/*
 * Checks typed settings registered by number in a preference set and a setting set, along three
 * paths: getters and setters, an in-memory profile store, and the binary block inside a score
 * stream. A set has to be created before items are added, and an owner without a profile store
 * falls back on registered defaults. For streams, some tests write with CZudWriter and read the
 * result back, while others compose entries with BlockBytes. VersionedStream then puts such bytes
 * behind a file header with a chosen version, because the width and layout of stored values depend
 * on that version.
 */
#include "score/model/PropertiesOwner.h"
#include "platform/MemoryProfileStore.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

namespace {

// Builds settings-block bytes by hand, in the layout files store them.
struct BlockBytes {
    std::vector<uint8_t> bytes;
    // Returns the object itself so that an entry can be written as one chain, such as
    // Id(49).U8('d').U32(433).
    BlockBytes& U8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // Puts the high byte first, so 0x1234 is stored as 0x12, 0x34. U32 builds on this and is
    // big-endian as well.
    BlockBytes& U16(uint16_t v) { return U8(uint8_t(v >> 8)).U8(uint8_t(v)); }
    BlockBytes& U32(uint32_t v) { return U16(uint16_t(v >> 16)).U16(uint16_t(v)); }
    BlockBytes& Id(uint32_t id) { return U32(id); }
    // A zero in the place of an id closes a block, which is why 0 cannot serve as an item id here.
    BlockBytes& End() { return U32(0); }
    // An encoded string of a stream from version 583 on: kind 3 (UTF-8), count, bytes.
    BlockBytes& Text(const std::string& text) {
        // The count is in bytes, not characters, and has 16 bits, so the text has to stay below
        // 65536 bytes.
        U8(3).U16(uint16_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
};

// A reader over the bytes as the body of a file of the given format version.
class VersionedStream {
public:
    // Writes magic, version and body to a temporary file, then opens it and reads the header, so
    // that a test starts at the first byte of the body.
    VersionedStream(uint16_t version, const std::vector<uint8_t>& body) {
        // Together with the process id, the counter keeps file names distinct when a test creates
        // several streams or when test processes run side by side.
        static int counter = 0;
        m_path = std::filesystem::temp_directory_path() / ("quillora-settings-" + std::to_string(::getpid()) +
                                                           "-" + std::to_string(counter++) + ".zud");
        BlockBytes file;
        file.U32(CZudReader::kMagic).U16(version);
        file.bytes.insert(file.bytes.end(), body.begin(), body.end());
        // The stream object is a temporary that closes at the end of this statement, so the bytes
        // are on file before the reader opens the path.
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        m_reader = std::make_unique<CZudReader>(m_path, nullptr);
        EXPECT_TRUE(m_reader->LoadFile());
        // Has to come before a test reads the body, since the four magic bytes and two version
        // bytes stand in front of it.
        m_reader->ReadHeader();
    }
    ~VersionedStream() { std::filesystem::remove(m_path); }
    CZudReader& Reader() { return *m_reader; }

private:
    std::filesystem::path m_path;
    std::unique_ptr<CZudReader> m_reader;
};

// A document-like owner: two non-persistent sets, as a score document registers them, with a few entries of
// every kind.
void RegisterDocumentItems(IPropertiesOwner& owner) {
    owner.CreatePreferenceSet(false);
    owner.SetDialogTitle("Document Preferences");
    owner.AddString(8256, false, "Times New Roman", false);
    owner.AddBool(8257, false, true);
    owner.AddInt(8260, false, 100);
    // The one item here registered with load on: it starts from a saved profile value if there is
    // one, with 5 as its default.
    owner.AddInt(8240, true, 5);
    // A command carries no value; in a stream it appears as a bare id.
    owner.AddCommand(8292, 33212);
    owner.AddInt(8321, false, 0);
    owner.AddDouble(49, false, 4.3);
    owner.AddDword(1552, false, 0x000000);
    // Items go into the set created last, so 8299 below becomes a setting while the ids above are
    // preferences.
    owner.CreateSettingSet(false);
    owner.AddInt(8299, false, 2);
}

} // namespace

// Profile keys are the id in hexadecimal: 1537 is 0x601, hence the key "601" in the section
// "Settings".
TEST(PropertiesOwner, ProgramSettingsWriteThroughToTheProfileUnderTheirHexId) {
    CMemoryProfileStore profile;
    IPropertiesOwner program(&profile);
    program.CreateSettingSet(true);
    program.AddInt(1537, true, 0);
    EXPECT_EQ(program.GetSettingInt(1537), 0);
    EXPECT_FALSE(profile.HasValue("Settings", "601")) << "registration alone writes nothing";

    program.SetSettingInt(1537, 17);
    // The fallback -1 differs from both 0 and 17, so a value that was not written cannot pass for
    // a saved one.
    EXPECT_EQ(profile.GetInt("Settings", "601", -1), 17);

    // The next run starts from the saved value.
    IPropertiesOwner nextRun(&profile);
    nextRun.CreateSettingSet(true);
    nextRun.AddInt(1537, true, 0);
    EXPECT_EQ(nextRun.GetSettingInt(1537), 17);
    // Registered without load, an item starts at its default whatever the profile holds.
    IPropertiesOwner fresh(&profile);
    fresh.CreateSettingSet(true);
    fresh.AddInt(1537, false, 0);
    EXPECT_EQ(fresh.GetSettingInt(1537), 0);
}

// Two levels of failure give different answers. Without a set the getters return the zero of their
// type; with a set but no matching item, ints give -1, doubles -1.0 and strings "error". Bools and
// dwords give false and 0 in both cases, so a caller cannot tell a missing item from a stored zero
// there.
TEST(PropertiesOwner, MissingSetsIdsAndKindsGiveTheFixedAnswers) {
    IPropertiesOwner none;
    EXPECT_FALSE(none.GetSettingBool(1));
    EXPECT_EQ(none.GetSettingInt(1), 0);
    EXPECT_EQ(none.GetSettingString(1), "");
    EXPECT_EQ(none.GetSettingDword(1), 0u);
    EXPECT_FALSE(none.GetPreferenceBool(1));
    EXPECT_EQ(none.GetPreferenceInt(1), 0);
    EXPECT_EQ(none.GetPreferenceDouble(1), 0.0);
    EXPECT_EQ(none.GetPreferenceString(1), "");
    EXPECT_EQ(none.GetPreferenceDword(1), 0u);
    EXPECT_EQ(none.AddInt(5, false, 1), nullptr) << "nothing is registered before a set exists";

    IPropertiesOwner owner;
    owner.CreatePreferenceSet(false);
    owner.AddBool(1, false, true);
    owner.AddInt(2, false, 7);
    owner.AddDouble(3, false, 1.5);
    owner.AddString(4, false, "text", false);
    owner.AddDword(5, false, 0xFF);
    owner.CreateSettingSet(false);
    owner.AddBool(11, false, true);
    owner.AddString(14, false, "text", false);

    // Unregistered ids.
    EXPECT_FALSE(owner.GetPreferenceBool(99));
    EXPECT_EQ(owner.GetPreferenceInt(99), -1);
    EXPECT_EQ(owner.GetPreferenceDouble(99), -1.0);
    EXPECT_EQ(owner.GetPreferenceString(99), "error");
    EXPECT_EQ(owner.GetPreferenceDword(99), 0u);
    EXPECT_EQ(owner.GetSettingInt(99), -1);
    EXPECT_EQ(owner.GetSettingString(99), "error");
    // Registered under another kind.
    EXPECT_EQ(owner.GetPreferenceInt(1), -1);
    // Id 5 is a dword holding 0xFF, yet the int getter does not convert it. Conversion between
    // kinds happens when a stream is read, not in the getters.
    EXPECT_EQ(owner.GetPreferenceInt(5), -1);
    EXPECT_EQ(owner.GetPreferenceDword(2), 0u);
    EXPECT_EQ(owner.GetPreferenceDouble(2), -1.0);
    EXPECT_EQ(owner.GetPreferenceString(2), "error");
    EXPECT_FALSE(owner.GetPreferenceBool(2));
    // Registered in the other set.
    EXPECT_EQ(owner.GetSettingInt(2), -1);
    EXPECT_FALSE(owner.GetPreferenceBool(11));
    // And the values themselves.
    EXPECT_TRUE(owner.GetPreferenceBool(1));
    EXPECT_EQ(owner.GetPreferenceInt(2), 7);
    EXPECT_EQ(owner.GetPreferenceDouble(3), 1.5);
    EXPECT_EQ(owner.GetPreferenceString(4), "text");
    EXPECT_EQ(owner.GetPreferenceDword(5), 0xFFu);
    EXPECT_TRUE(owner.GetSettingBool(11));
    EXPECT_EQ(owner.GetSettingString(14), "text");
}

TEST(PropertiesOwner, IdsRegisteredAsPreferencesAnswerOnlyThroughThePreferenceGetters) {
    // Ids that callers know as "settings" but that the program registers as preferences.
    IPropertiesOwner program;
    // The owner has no profile store, so asking for a persistent set and for loading leaves the
    // registered defaults in place.
    program.CreatePreferenceSet(true);
    program.AddBool(72, true, true);
    program.AddBool(8225, true, true);
    program.AddBool(8241, true, true);
    program.AddInt(8243, true, 2);
    program.AddInt(8248, true, 0);
    program.AddInt(1442, true, 1);
    program.AddBool(1443, true, true);
    program.CreateSettingSet(true);
    program.AddInt(116, true, 10);
    program.AddDword(1285, true, 0x0000FF);

    // The four ids hold true, so false from the setting getter shows that it does not look into
    // the preference set.
    for (int32_t id : {72, 8225, 8241, 1443}) {
        EXPECT_TRUE(program.GetPreferenceBool(id)) << id;
        EXPECT_FALSE(program.GetSettingBool(id)) << id;
        EXPECT_EQ(program.GetSettingInt(id), -1) << id;
    }
    EXPECT_EQ(program.GetPreferenceInt(8243), 2);
    EXPECT_EQ(program.GetPreferenceInt(8248), 0);
    EXPECT_EQ(program.GetPreferenceInt(1442), 1);
    EXPECT_EQ(program.GetSettingInt(8243), -1);
    EXPECT_EQ(program.GetSettingInt(1442), -1);
    // First run with an empty profile: the defaults.
    EXPECT_EQ(program.GetSettingInt(116), 10);
    EXPECT_EQ(program.GetSettingDword(1285), 0x0000FFu);
}

// Setters need the right set and the right kind; a mismatch is dropped silently. The calls mix
// valid and mismatched ones on the same ids, and the checks afterwards show which took effect.
TEST(PropertiesOwner, SettersChangeOnlyTheirKindAndLeaveTheEditedValue) {
    CMemoryProfileStore profile;
    IPropertiesOwner document(&profile);
    document.CreatePreferenceSet(false);
    CPropertyItem* item = document.AddInt(8240, false, 5);
    document.AddBool(8241, false, true);
    document.CreateSettingSet(false);
    document.AddInt(8299, false, 2);
    document.AddString(147, false, "", false);
    document.AddDword(160, false, 3);
    // AddInt returns the base item type. The cast is unchecked, so it must name the kind that was
    // registered.
    auto* typed = static_cast<CPropertyItem_int*>(item);
    typed->CommitEdit(false);

    document.SetPreferenceInt(8240, 3);
    document.SetPreferenceBool(8240, false); // another kind: ignored
    document.SetPreferenceInt(8241, 9);      // another kind: ignored
    document.SetSettingInt(8240, 1);         // other set: ignored
    document.SetSettingInt(8299, 1);
    document.SetSettingString(147, "names.cif");
    document.SetSettingDword(160, 1);
    document.SetSettingInt(160, 7); // another kind: ignored
    EXPECT_EQ(document.GetPreferenceInt(8240), 3);
    // An item holds a current and an edited value. The setter moved the current one from 5 to 3,
    // while the edited one remains at 5.
    EXPECT_EQ(typed->GetEdited(), 5);
    EXPECT_TRUE(document.GetPreferenceBool(8241));
    EXPECT_EQ(document.GetSettingInt(8299), 1);
    EXPECT_EQ(document.GetSettingString(147), "names.cif");
    // Still the 1 from the dword setter: the later SetSettingInt with 7 on this id had no effect.
    EXPECT_EQ(document.GetSettingDword(160), 1u);
    EXPECT_FALSE(profile.HasValue("Settings", "1f70")) << "a document's sets never write to the profile";
    // The key 206b is 8299 in hexadecimal, a setting that was changed above.
    EXPECT_FALSE(profile.HasValue("Settings", "206b"));
}

// The profile holds a double as an integer count of hundredths. Digits past the second decimal are
// cut off rather than rounded, and a negative value is stored as 0.
TEST(PropertiesOwner, DoublesTravelAsTruncatedHundredths) {
    CMemoryProfileStore profile;
    IPropertiesOwner program(&profile);
    program.CreatePreferenceSet(true);
    auto* item = static_cast<CPropertyItem_double*>(program.AddDouble(49, true, 4.3));
    // Nothing is stored under key 31 (49 in hexadecimal) yet, so this is the default itself, not a
    // value that went through hundredths.
    EXPECT_DOUBLE_EQ(program.GetPreferenceDouble(49), 4.3);

    struct Case {
        double value;
        int32_t stored;
        double readBack;
    };
    // For 4.339, the product 433.9 is cut to 433 and comes back as 4.33; -2.5 is stored as 0 and
    // comes back as 0.0.
    for (Case c : {Case{2.5, 250, 2.5}, Case{4.339, 433, 4.33}, Case{-2.5, 0, 0.0}, Case{0.0, 0, 0.0}}) {
        item->SetEdited(c.value);
        // The edited value has to become the current one before the set is saved, because the save
        // is checked against the value just entered.
        item->CommitEdit(true);
        program.GetPreferenceSet()->SaveAllToProfile(&profile);
        // The fallback -7 matches none of the expected numbers, so a missing key fails the check
        // even for the two cases that store 0.
        EXPECT_EQ(profile.GetInt("Settings", "31", -7), c.stored) << c.value;
        program.ReloadAllFromProfile();
        EXPECT_DOUBLE_EQ(program.GetPreferenceDouble(49), c.readBack) << c.value;
    }
    // A stored value above 2^31 is taken as unsigned.
    profile.WriteInt("Settings", "31", int32_t(0x80000000u));
    program.ReloadAllFromProfile();
    // 0x80000000 is 2147483648 when unsigned, and a hundredth of that is 21474836.48. Read as a
    // signed number it would turn negative.
    EXPECT_DOUBLE_EQ(program.GetPreferenceDouble(49), 21474836.48);
}

// The last argument of AddString decides what an empty stored text means. The keys 720 and 93 are
// the ids 1824 and 147 in hexadecimal; both exist with empty text, while 265 has no key at all.
TEST(PropertiesOwner, EmptyProfileTextGivesTheDefaultOnlyWhenAskedTo) {
    CMemoryProfileStore profile;
    profile.WriteString("Settings", "720", "");
    profile.WriteString("Settings", "93", "");
    IPropertiesOwner program(&profile);
    program.CreateSettingSet(true);
    // With the flag on, the empty stored text gives way to the default, whose trailing newline is
    // kept.
    program.AddString(1824, true, "/usr/lib/plugin.so\n", true);
    // With the flag off, the empty text counts as a real value and replaces "default.cif".
    program.AddString(147, true, "default.cif", false);
    program.AddString(265, true, "last.zud", false);
    EXPECT_EQ(program.GetSettingString(1824), "/usr/lib/plugin.so\n");
    EXPECT_EQ(program.GetSettingString(147), "");
    EXPECT_EQ(program.GetSettingString(265), "last.zud") << "no profile value at all";
}

// Reset and reload use different sources: reset goes back to the registered defaults and ignores
// the profile, while reload takes the profile values, even for items registered without load.
TEST(PropertiesOwner, ResetAndReloadRestoreDefaultsAndProgramValues) {
    CMemoryProfileStore profile;
    profile.WriteInt("Settings", "2030", 2); // 8240 "Show part names", saved by the program preferences
    IPropertiesOwner document(&profile);
    RegisterDocumentItems(document);
    EXPECT_EQ(document.GetPreferenceInt(8240), 2) << "a shared page item starts from the profile";
    EXPECT_EQ(document.GetPreferenceInt(8260), 100);

    document.SetPreferenceInt(8240, 4);
    document.SetPreferenceInt(8260, 150);
    document.SetSettingInt(8299, 1);
    document.ResetAllToDefaults();
    // The default 5 returns, not the 2 that the profile still holds and that the item started
    // from.
    EXPECT_EQ(document.GetPreferenceInt(8240), 5);
    EXPECT_EQ(document.GetPreferenceInt(8260), 100);
    EXPECT_EQ(document.GetSettingInt(8299), 2);

    profile.WriteInt("Settings", "2044", 120); // 8260
    document.ReloadAllFromProfile();
    EXPECT_EQ(document.GetPreferenceInt(8240), 2);
    // 8260 was registered without load and so started at 100; an explicit reload does not look at
    // that flag.
    EXPECT_EQ(document.GetPreferenceInt(8260), 120) << "reloading takes every item from the profile";
    // The profile has no text for this id, and the reload does not blank the item.
    EXPECT_EQ(document.GetPreferenceString(8256), "Times New Roman");
}

// The changed values differ from the registered defaults, so an entry lost on the way would show
// up as a default in the loaded owner.
TEST(PropertiesOwnerDocument, SetsRoundTripThroughTheScoreStream) {
    IPropertiesOwner saved;
    RegisterDocumentItems(saved);
    saved.SetPreferenceInt(8321, 1); // "Play all measures as written"
    saved.SetPreferenceInt(8240, 3);
    saved.SetPreferenceBool(8257, false);
    saved.SetSettingInt(8299, 1);
    // The casts in this test have to match the kind used in RegisterDocumentItems, since
    // static_cast does not check it.
    static_cast<CPropertyItem_string*>(saved.GetPreferenceSet()->FindItem(8256))
        ->SetCurrent("Caf\xC3\xA9 Sans");
    static_cast<CPropertyItem_double*>(saved.GetPreferenceSet()->FindItem(49))->SetCurrent(2.5);
    static_cast<CPropertyItem_dword*>(saved.GetPreferenceSet()->FindItem(1552))->SetCurrent(0xFFAAFF);

    CZudWriter writer;
    // Writes two blocks in a row, preferences first and then settings, with no marker between them
    // but the terminator of the first.
    saved.WriteToDocument(writer);
    CZudReader reader(writer, nullptr);
    IPropertiesOwner loaded;
    // The stream holds ids and values but does not create items, so the same ids have to be
    // registered before reading.
    RegisterDocumentItems(loaded);
    ASSERT_TRUE(loaded.ReadFromDocument(reader));
    // Reaching the end shows that both blocks were consumed in full, including their terminators.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(loaded.GetPreferenceInt(8321), 1);
    EXPECT_EQ(loaded.GetPreferenceInt(8240), 3);
    EXPECT_FALSE(loaded.GetPreferenceBool(8257));
    EXPECT_EQ(loaded.GetSettingInt(8299), 1);
    EXPECT_EQ(loaded.GetPreferenceString(8256), "Caf\xC3\xA9 Sans");
    EXPECT_DOUBLE_EQ(loaded.GetPreferenceDouble(49), 2.5);
    EXPECT_EQ(loaded.GetPreferenceDword(1552), 0xFFAAFFu);
}

// Pins the exact bytes, because existing files depend on them.
TEST(PropertiesOwnerDocument, BlockBytesFollowTheStoredLayout) {
    IPropertiesOwner empty;
    empty.CreatePreferenceSet(false);
    empty.CreateSettingSet(false);
    CZudWriter emptyWriter;
    // A set with no items is just the four zero bytes of the terminator.
    empty.GetPreferenceSet()->WriteToDocument(emptyWriter);
    EXPECT_EQ(std::vector<uint8_t>(emptyWriter.Data(), emptyWriter.Data() + emptyWriter.Size()),
              (std::vector<uint8_t>{0, 0, 0, 0}));

    IPropertiesOwner owner;
    owner.CreatePreferenceSet(false);
    // The items are registered in descending order of id, but the expected block is ascending: 49,
    // 8241, 8292, 8321.
    owner.AddInt(8321, false, 0);
    owner.AddCommand(8292, 33212);
    owner.AddBool(8241, false, true);
    // Streams use the same truncated hundredths as the profile, so 4.339 appears as 433.
    owner.AddDouble(49, false, 4.339);
    CZudWriter writer;
    owner.GetPreferenceSet()->WriteToDocument(writer);
    // clang-format off
    const std::vector<uint8_t> expected = BlockBytes()
        .Id(49).U8('d').U32(433)
        .Id(8241).U8('b').U8(1)
        .Id(8292) // a command entry: the id alone
        .Id(8321).U8('i').U32(0)
        .End()
        .bytes;
    // clang-format on
    EXPECT_EQ(std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size()), expected);

    // An owner without sets still writes two (empty) blocks, and reads two.
    IPropertiesOwner none;
    CZudWriter noneWriter;
    none.WriteToDocument(noneWriter);
    // Two terminators of four bytes. The reader expects both blocks, so a missing set still has to
    // leave its terminator.
    EXPECT_EQ(noneWriter.Size(), 8u);
}

TEST(PropertiesOwnerDocument, UnknownIdsAndCommandEntriesAreReadPast) {
    // clang-format off
    const std::vector<uint8_t> block = BlockBytes()
        .Id(1).U8('b').U8(1)
        .Id(2).U8('i').U32(0x12345678)
        .Id(3).U8('2').U32(0xFFFFFFFF)
        .Id(4).U8('d').U32(250)
        .Id(5).U8('s').Text("unknown text")
        .Id(6).U8('p').Text("/some/path")
        .Id(7).U8('f').U32(16).U32(0).U32(0).U32(0).U32(700).U32(0).U32(0).Text("Arial")
        .Id(8292) // command entry in the middle
        .Id(8321).U8('i').U32(1)
        .End()
        .U32(0) // the (empty) settings block
        .bytes;
    // clang-format on
    VersionedStream stream(585, block);
    // Of the ids in the block, just 8292 and 8321 are registered here. The others have to be
    // skipped by the size that their kind letter implies: one byte for 'b', four for 'i', '2' and
    // 'd', a text for 's' and 'p', and 28 bytes plus a text for 'f'. One wrong size would shift
    // the position and lose 8321.
    IPropertiesOwner document;
    RegisterDocumentItems(document);
    ASSERT_TRUE(document.ReadFromDocument(stream.Reader()));
    EXPECT_TRUE(stream.Reader().AtEnd());
    EXPECT_EQ(document.GetPreferenceInt(8321), 1);
    // The block has no entry for this id, so the item keeps its default.
    EXPECT_EQ(document.GetPreferenceInt(8240), 5);
}

// An entry is converted to the registered kind if both are numeric; otherwise it is consumed and
// the item keeps its value. A refused entry is not an error, and reading goes on behind it.
TEST(PropertiesOwnerDocument, EntriesOfAnotherKindAreConvertedWhenCompatible) {
    struct Case {
        const char* what;
        std::vector<uint8_t> entry; // id 10, letter and value
        int32_t expectedInt;        // of the int item registered under id 10 with current value 55
    };
    // The double 379 means 3.79 and is cut to 3. In the command case id 10 is registered as an
    // int, so the registration does not reveal that no value follows; what differs is the next
    // byte, a 0 from the top of id 11 where a kind letter would stand.
    const Case cases[] = {
        {"bool into int", BlockBytes().Id(10).U8('b').U8(1).bytes, 1},
        {"dword into int keeps the 32 bits", BlockBytes().Id(10).U8('2').U32(0xFFFFFFFF).bytes, -1},
        {"double into int truncates", BlockBytes().Id(10).U8('d').U32(379).bytes, 3},
        {"text into int is refused", BlockBytes().Id(10).U8('s').Text("12").bytes, 55},
        {"font into int is refused",
         BlockBytes().Id(10).U8('f').U32(1).U32(2).U32(3).U32(4).U32(5).U32(0).U32(0).Text("X").bytes, 55},
        {"command entry leaves the value", BlockBytes().Id(10).bytes, 55},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.entry;
        BlockBytes rest;
        // A second entry follows the one under test. It turns item 11 from true to false only if
        // the first consumed exactly its own bytes.
        rest.Id(11).U8('b').U8(0).End();
        bytes.insert(bytes.end(), rest.bytes.begin(), rest.bytes.end());
        VersionedStream stream(585, bytes);
        IPropertiesOwner owner;
        owner.CreatePreferenceSet(false);
        // 55 equals none of the converted results, so a kept value can be told from a converted
        // one.
        owner.AddInt(10, false, 55);
        owner.AddBool(11, false, true);
        ASSERT_TRUE(owner.GetPreferenceSet()->ReadFromDocument(stream.Reader())) << c.what;
        EXPECT_EQ(owner.GetPreferenceInt(10), c.expectedInt) << c.what;
        EXPECT_FALSE(owner.GetPreferenceBool(11)) << c.what << ": the next entry is read";
    }

    // The other directions: numbers into bool, double and dword; file paths into texts; texts never into
    // numbers.
    // clang-format off
    const std::vector<uint8_t> block = BlockBytes()
        .Id(20).U8('i').U32(7)
        .Id(21).U8('i').U32(uint32_t(-3))
        .Id(22).U8('d').U32(125)
        .Id(23).U8('p').Text("/home/user/score.zud")
        .Id(24).U8('s').Text("yes")
        .End()
        .bytes;
    // clang-format on
    VersionedStream stream(585, block);
    IPropertiesOwner owner;
    owner.CreatePreferenceSet(false);
    owner.AddBool(20, false, false);
    owner.AddDouble(21, false, 9.0);
    owner.AddDword(22, false, 5);
    owner.AddString(23, false, "", false);
    owner.AddBool(24, false, false);
    ASSERT_TRUE(owner.GetPreferenceSet()->ReadFromDocument(stream.Reader()));
    EXPECT_TRUE(owner.GetPreferenceBool(20));
    // The int -3 becomes -3.0 directly; the scaling by hundredths belongs to the 'd' entries
    // alone.
    EXPECT_DOUBLE_EQ(owner.GetPreferenceDouble(21), -3.0);
    // The stored 125 is 1.25 and is cut to 1 for the dword, not taken over as 125.
    EXPECT_EQ(owner.GetPreferenceDword(22), 1u);
    EXPECT_EQ(owner.GetPreferenceString(23), "/home/user/score.zud");
    EXPECT_FALSE(owner.GetPreferenceBool(24));
}

TEST(PropertiesOwnerDocument, FilesBefore528StoreIntsAndDoublesInOneByte) {
    // Runs on both sides of the format boundary and expects equal results from the two widths.
    for (uint16_t version : {uint16_t(527), uint16_t(528)}) {
        BlockBytes block;
        // The single bytes are unsigned: 200 stays 200 rather than -56, and 250 hundredths give
        // 2.5.
        if (version < 528)
            block.Id(8240).U8('i').U8(200).Id(49).U8('d').U8(250);
        else
            block.Id(8240).U8('i').U32(200).Id(49).U8('d').U32(250);
        // A bool takes one byte in either format. Placed last, it is misread if an earlier entry
        // was taken with the wrong width.
        block.Id(8241).U8('b').U8(0).End();
        VersionedStream stream(version, block.bytes);
        IPropertiesOwner owner;
        owner.CreatePreferenceSet(false);
        owner.AddInt(8240, false, 5);
        owner.AddDouble(49, false, 4.3);
        owner.AddBool(8241, false, true);
        ASSERT_TRUE(owner.GetPreferenceSet()->ReadFromDocument(stream.Reader())) << version;
        EXPECT_EQ(owner.GetPreferenceInt(8240), 200) << version;
        EXPECT_DOUBLE_EQ(owner.GetPreferenceDouble(49), 2.5) << version;
        EXPECT_FALSE(owner.GetPreferenceBool(8241)) << version;
        EXPECT_TRUE(stream.Reader().AtEnd()) << version;
    }
}

TEST(PropertiesOwnerDocument, FontEntriesKeepTheirDescriptionWithinItsBounds) {
    // Before 526 a font is one raw block: at most 60 bytes are taken and the rest is passed over.
    std::vector<uint8_t> raw(70, 0);
    // With the three 0xFF bytes that follow, this forms 0xFFFFFFF0, which is -16. The block is
    // little-endian although the numbers around it are big-endian.
    raw[0] = 0xF0; // height -16, little-endian
    raw[1] = raw[2] = raw[3] = 0xFF;
    // The face name starts at offset 28, after five 32-bit fields and eight single bytes, so 32 of
    // the 60 bytes remain for it.
    raw[28] = 'A';
    raw[29] = 'b';
    // Lies past the 60 bytes that are taken, in the part that has to be skipped.
    raw[65] = 0xEE;
    BlockBytes old;
    old.U16(uint16_t(raw.size()));
    old.bytes.insert(old.bytes.end(), raw.begin(), raw.end());
    // A marker behind the font: it reads back as 77 only if all 70 bytes were passed, not just the
    // 60 that were used.
    old.U32(77);
    VersionedStream oldStream(525, old.bytes);
    CPropertyItem_font font(7, tagLogFont());
    font.ReadFromDocument(oldStream.Reader());
    EXPECT_EQ(font.GetCurrent().height, -16);
    EXPECT_EQ(font.GetCurrent().GetFaceName(), "Ab");
    EXPECT_EQ(oldStream.Reader().ReadU32(), 77u) << "the bytes past the description are skipped";

    // From 526 on the fields are stored one by one; a long face name keeps 31 bytes, cut before a character
    // that would not fit.
    BlockBytes current;
    // Five 32-bit fields and then eight single bytes, the first of which is the italic flag.
    current.U32(uint32_t(-20)).U32(0).U32(0).U32(0).U32(400).U8(1).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
    // Thirty letters plus the two-byte character make 32 bytes, one more than fits. The character
    // is dropped whole, and so is the tail, even though "t" alone would have fitted.
    current.Text(std::string(30, 'n') + "\xC3\xA9" + "tail").U32(78);
    VersionedStream newStream(585, current.bytes);
    font.ReadFromDocument(newStream.Reader());
    EXPECT_EQ(font.GetCurrent().height, -20);
    EXPECT_EQ(font.GetCurrent().italic, 1);
    EXPECT_EQ(font.GetCurrent().GetFaceName(), std::string(30, 'n'));
    // The marker shows that the full text was consumed although the name was shortened.
    EXPECT_EQ(newStream.Reader().ReadU32(), 78u);

    // And a font entry written by the store reads back.
    CZudWriter writer;
    font.WriteToDocument(writer);
    CZudReader reader(writer, nullptr);
    // The item writes its own kind letter but reads from behind it, so the letter has to be taken
    // off first. The id is not in these bytes either, as the set handles it.
    EXPECT_EQ(reader.ReadU8(), 'f');
    CPropertyItem_font back(7, tagLogFont());
    back.ReadFromDocument(reader);
    EXPECT_EQ(back.GetCurrent(), font.GetCurrent());
}

TEST(PropertiesOwnerDocument, ABlockStopsAtItsRecordEndAndFailsAtTheStreamEnd) {
    // An entry takes nine bytes here, four for the id, one for the letter and four for the value,
    // so the block has 9 + 9 + 4 = 22.
    const std::vector<uint8_t> block =
        BlockBytes().Id(8240).U8('i').U32(3).Id(8321).U8('i').U32(1).End().bytes;
    // The record ends inside the second entry: the first is taken, the second keeps its value.
    {
        VersionedStream stream(585, block);
        IPropertiesOwner owner;
        RegisterDocumentItems(owner);
        // Twelve bytes cover the first entry and three bytes of the second id.
        size_t recordEnd = stream.Reader().GetPosition() + 12;
        // Reaching the given record end counts as success, unlike running out of stream in the
        // loop below.
        EXPECT_TRUE(owner.GetPreferenceSet()->ReadFromDocument(stream.Reader(), recordEnd));
        EXPECT_EQ(owner.GetPreferenceInt(8240), 3);
        EXPECT_EQ(owner.GetPreferenceInt(8321), 0);
    }
    // Every truncation of the stream fails without taking a partial entry.
    for (size_t cut = 0; cut < block.size(); ++cut) {
        // Cuts from 18 to 21 hold both entries in full and lack just part of the terminator, yet
        // they have to fail too.
        VersionedStream stream(585, std::vector<uint8_t>(block.begin(), block.begin() + cut));
        IPropertiesOwner owner;
        RegisterDocumentItems(owner);
        EXPECT_FALSE(owner.GetPreferenceSet()->ReadFromDocument(stream.Reader())) << cut;
        // Below nine bytes the first entry is incomplete and must leave the default 5 alone; from
        // nine on its value is not checked.
        if (cut < 9) {
            EXPECT_EQ(owner.GetPreferenceInt(8240), 5) << cut;
        }
    }
}

TEST(PropertiesOwnerDocument, RandomBytesNeverCrashOrHang) {
    // A fixed seed gives the same byte sequences on each run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes(random() % 200);
        for (uint8_t& byte : bytes) {
            // Mostly small values and type letters, so that entries are actually parsed.
            static const uint8_t alphabet[] = {0, 0, 0, 1, 'b', 'i', '2', 'd', 's', 'p', 'f', 3, 0xFF};
            // About one byte in three is fully random; the rest come from the alphabet, where 0 is
            // listed three times because ids begin with zero bytes.
            byte = random() % 3 == 0 ? uint8_t(random()) : alphabet[random() % sizeof alphabet];
        }
        // Alternates between a current version and 520, which takes the older paths with one-byte
        // numbers and raw font blocks.
        VersionedStream stream(round % 2 == 0 ? 585 : 520, bytes);
        IPropertiesOwner owner;
        RegisterDocumentItems(owner);
        // The result is ignored since random bytes may or may not form a complete block; what
        // counts is that the position stays within the stream.
        owner.ReadFromDocument(stream.Reader());
        EXPECT_LE(stream.Reader().GetPosition(), stream.Reader().GetLength());
    }
}
