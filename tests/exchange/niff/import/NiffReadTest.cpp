// The NIFF reader over hand-made files: what it refuses and with which message, units, the rectangles it
// takes or synthesises, page repair, cursors and object walks, tags, texts, and damaged files of every kind.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/niff/import/NiffRead.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "tests/exchange/niff/import/NiffReadBuffers.h"
#include "tests/platform/TestEnvironment.h"

using niff_test::CNiffTestFile;
using niff_test::CNiffTestNode;

namespace {

// Installs itself as the message box presenter for its lifetime and keeps what would have been
// shown. The destructor sets null and does not restore an earlier presenter, so two of these must
// not overlap in one test.
class CRecordingPresenter : public IMessageBoxPresenter {
public:
    CRecordingPresenter() { SetMessageBoxPresenter(this); }
    ~CRecordingPresenter() override { SetMessageBoxPresenter(nullptr); }
    int Show(const std::string& text, const std::string&, uint32_t style) override {
        // Text and style are pushed together, so the same index in both vectors belongs to the
        // same message.
        texts.push_back(text);
        styles.push_back(style);
        return MessageBoxResult::Ok;
    }
    std::vector<std::string> texts;
    std::vector<uint32_t> styles;
};

// OpenImage takes its bytes from memory, so no file of this name has to exist; the name is there
// for the message texts.
constexpr const char* kPath = "song.nif";

// Opens the bytes; the messages shown go to the presenter.
bool Open(CNiffRead& reader, const std::vector<uint8_t>& bytes) {
    return reader.OpenImage(bytes, kPath);
}

// Visits every page, system, staff and object with one cursor and reads what the importer reads, so that a
// damaged file that loads is walked whole. Returns the number of objects.
int WalkEverything(CNiffRead& reader) {
    // Needs a free cursor in the reader, which has eight; the slot is given back at the end, so
    // repeated walks do not use them up.
    const int c = reader.OpenCursor();
    int objects = 0;
    // -2 means next, and next from a fresh cursor is the first page. Past the last page the seek
    // gives -1, which ends the loop.
    while (reader.SeekPage(c, -2) >= 0) {
        // -4 clears the selection, so that the first "next" below lands on system 0 whatever the
        // cursor held before. The staves are reset the same way.
        reader.SeekSystem(c, -4);
        while (reader.SeekSystem(c, -2) >= 0) {
            reader.SeekStaff(c, -4);
            while (reader.SeekStaff(c, -2) >= 0) {
                reader.GetStaffRect(c);
                // On a newly selected staff the first step gives the staff header, so headers are
                // counted as objects too.
                for (CNiffReadChunk object = reader.NextObject(c, 1); object;
                     object = reader.NextObject(c, 1)) {
                    int16_t h = 0;
                    int16_t v = 0;
                    reader.GetObjectPlacement(c, h, v);
                    reader.FindObjectTag(c, CNiffRead::TagID).GetShort(0);
                    // Applied to every object, not only to those that hold a string offset. For
                    // the others the value is whatever their first bytes spell, so GetString has
                    // to bound any number it is given.
                    reader.GetString(reader.GetStringOffset(object, 0));
                    ++objects;
                }
            }
        }
    }
    reader.CloseCursor(c);
    return objects;
}

// Loads an undamaged file under each accepted spelling of the version and checks counts, part,
// font and info texts against what ValidFile put in.
TEST(NiffRead, TheValidFilesLoadWithTheirTablesAndSetup) {
    for (const char* version : {"6a", "6b", "6A", "6B"}) {
        SCOPED_TRACE(version);
        CRecordingPresenter presenter;
        CNiffRead reader;
        ASSERT_TRUE(Open(reader, niff_test::ValidFile(version).Bytes()));
        EXPECT_TRUE(presenter.texts.empty());
        // The letter alone decides the index, in either case: "6a" and "6A" give 0, "6b" and "6B"
        // give 1.
        EXPECT_EQ(reader.GetVersionIndex(), version[1] == 'a' || version[1] == 'A' ? 0 : 1);
        EXPECT_EQ(reader.HasLongOffsets(), reader.GetVersionIndex() == 1);
        EXPECT_EQ(reader.GetStandardUnits(), 1);
        EXPECT_EQ(reader.GetAbsoluteUnits(), 300);
        EXPECT_FALSE(reader.IsOlderProduct());

        EXPECT_EQ(reader.GetPageCount(), 2);
        EXPECT_EQ(reader.GetSystemCount(0), 2);
        EXPECT_EQ(reader.GetSystemCount(1), 1);
        // A count asked of a page, system or staff that does not exist is -1, which keeps it apart
        // from an existing one that is empty.
        EXPECT_EQ(reader.GetSystemCount(2), -1);
        EXPECT_EQ(reader.GetStaffCount(0, 0), 2);
        EXPECT_EQ(reader.GetStaffCount(0, 1), 1);
        EXPECT_EQ(reader.GetStaffCount(0, 2), -1);
        // ValidFile's staff headers carry no tag for the number of lines, so 5 is the default.
        EXPECT_EQ(reader.GetStaffLineCount(0, 0, 1), 5);
        EXPECT_EQ(reader.GetStaffLineCount(0, 0, 2), -1);

        // The part's fields, with its string offsets 2 or 4 bytes wide by the version.
        ASSERT_EQ(reader.GetPartCount(), 1);
        const CNiffReadChunk part = reader.GetPart(0);
        const int width = reader.GetStringOffsetWidth(part.GetId());
        EXPECT_EQ(width, reader.HasLongOffsets() ? 4 : 2);
        // The first offset stands at byte 2 and the second follows directly. With 4-byte offsets
        // they are at 2 and 6 and the signed byte below is at 2 + 8 + 3 = 13; with 2-byte offsets
        // they are at 2 and 4 and it is at 9.
        EXPECT_EQ(reader.GetString(reader.GetStringOffset(part, 2)), "Piano");
        EXPECT_EQ(reader.GetString(reader.GetStringOffset(part, 2 + size_t(width))), "Pno.");
        // Read as a signed byte: the -2 given to AddPart must not come back as 254.
        EXPECT_EQ(part.GetSignedByte(2 + 2 * size_t(width) + 3), -2);
        ASSERT_EQ(reader.GetFontCount(), 1);
        EXPECT_EQ(reader.GetString(reader.GetStringOffset(reader.GetFont(0), 0)), "Times New Roman");
        EXPECT_FALSE(reader.GetPart(1));

        std::vector<std::string> info;
        // The info texts come back in the order in which ValidFile added them.
        for (CNiffReadChunk chunk = reader.FirstChild(reader.GetInfoList()); chunk;
             chunk = reader.NextChild(reader.GetInfoList(), chunk))
            info.push_back(CNiffRead::GetChunkText(chunk));
        EXPECT_EQ(info, (std::vector<std::string>{"Copyright", "Hand-made", "Title"}));
        // Three staves on page 0 and one on page 1, each with eight objects counting its header.
        EXPECT_EQ(WalkEverything(reader), 4 * 8);
    }
}

// Runs every recipe through a new reader and expects a refusal with exactly one message, so an
// error reported at two levels would fail here too.
TEST(NiffRead, EveryDamagedFileGivesItsMessage) {
    for (const niff_test::SBrokenNiff& broken : niff_test::BrokenNiffFiles()) {
        SCOPED_TRACE(broken.name);
        CRecordingPresenter presenter;
        CNiffRead reader;
        EXPECT_FALSE(Open(reader, broken.make()));
        // Fatal on mismatch, because the text is read by index below.
        ASSERT_EQ(presenter.texts.size(), 1u);
        // The version message also holds the version string, which LoadString is not given here;
        // its full text is checked in the next test.
        if (broken.messageId != 57363) {
            EXPECT_EQ(presenter.texts[0], LoadString(broken.messageId, kPath));
        }
    }
}

// Compares the shown texts letter by letter with literals, so a change in the string table or in
// the way the path is inserted shows up, which a comparison against LoadString would not reveal.
TEST(NiffRead, MessagesNameTheFileAndCarryTheirIcons) {
    struct SCase {
        const char* name;
        std::string text;
        uint32_t style;
    };
    // Spacing and punctuation are part of the expected text. In the last case the version is "6a "
    // with its blank, and the blank of the sentence follows, so two blanks stand before "is".
    const std::vector<SCase> cases = {
        {"TwelveBytes", "\"song.nif\" is not a valid NIFF file !", MessageBoxStyle::Ok},
        {"ShorterThanDeclared", "File \"song.nif\" has size mismatch !", MessageBoxStyle::Ok},
        {"NoPart", "Invalid NIFF Setup Section in file \"song.nif\" !", MessageBoxStyle::Ok},
        {"NoDataList", "Errors in NIFF Data Section in file\"song.nif\" !", MessageBoxStyle::Ok},
        {"PageHeaderWithoutHeight", "File \"song.nif\" has not enough graphical data .",
         MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk},
        {"Version6c", "File \"song.nif\" :\nNIFF version 6c is not supported .",
         MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk},
        {"Version6aBlank", "File \"song.nif\" :\nNIFF version 6a  is not supported .",
         MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk},
    };
    const std::vector<niff_test::SBrokenNiff> files = niff_test::BrokenNiffFiles();
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.name);
        const auto file =
            std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.name == test.name; });
        // Stops the test if a recipe was renamed, since the iterator is dereferenced below.
        ASSERT_NE(file, files.end());
        CRecordingPresenter presenter;
        CNiffRead reader;
        EXPECT_FALSE(Open(reader, file->make()));
        ASSERT_EQ(presenter.texts.size(), 1u);
        EXPECT_EQ(presenter.texts[0], test.text);
        EXPECT_EQ(presenter.styles[0], test.style);
    }

    // The memory message carries the stop icon; a version failure shows nothing through ReportError.
    CRecordingPresenter presenter;
    // The path holds "%2" on purpose: it must appear unchanged in the text and not be taken for a
    // placeholder of the message.
    EXPECT_FALSE(CNiffRead::ReportError(CNiffRead::ErrorMemory, "a \"%2\" b.nif"));
    EXPECT_TRUE(CNiffRead::ReportError(CNiffRead::ErrorVersion, kPath));
    // Code 0 shows nothing either, so of the three calls only the first leaves a message.
    EXPECT_TRUE(CNiffRead::ReportError(0, kPath));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0], "Could not allocate memory for file \"a \"%2\" b.nif\"  !");
    EXPECT_EQ(presenter.styles[0], MessageBoxStyle::Ok | MessageBoxStyle::IconHand);
}

// The opposite of a file that is too short: extra bytes after the declared length are accepted
// without a message.
TEST(NiffRead, AFileLongerThanDeclaredLoadsAndItsTailIsIgnored) {
    CRecordingPresenter presenter;
    std::vector<uint8_t> bytes = niff_test::ValidFile().Bytes();
    // The tail looks like a further list with the largest possible length. A reader that went on
    // past the declared end would try to follow it.
    bytes.insert(bytes.end(), {'L', 'I', 'S', 'T', 0xFF, 0xFF, 0xFF, 0xFF, 'p', 'a', 'g', 'e'});
    CNiffRead reader;
    EXPECT_TRUE(Open(reader, bytes));
    EXPECT_EQ(reader.GetPageCount(), 2);
    EXPECT_TRUE(presenter.texts.empty());
}

// The other tests hand over bytes in memory; this one goes through the file system, with a
// readable file, a path that does not exist and a directory.
TEST(NiffRead, OpenReadsTheFileFromDiskAndReportsAFileThatCannotBeRead) {
    CTestHome home;
    const std::filesystem::path path = home.Root() / "song.nif";
    const std::vector<uint8_t> bytes = niff_test::ValidFile().Bytes();
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before the reader opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    CRecordingPresenter presenter;
    CNiffRead reader;
    EXPECT_TRUE(reader.Open(path.string()));
    EXPECT_EQ(reader.GetPageCount(), 2);
    EXPECT_TRUE(presenter.texts.empty());

    EXPECT_FALSE(reader.Open((home.Root() / "missing.nif").string()));
    // The path of a directory: it exists but cannot be read as a file, and it adds a message of
    // its own.
    EXPECT_FALSE(reader.Open(home.Root().string()));
    ASSERT_EQ(presenter.texts.size(), 2u);
    EXPECT_EQ(presenter.texts[0], LoadString(47313, (home.Root() / "missing.nif").string()));
    // The same reader had two pages loaded before. A failed open leaves none of them behind.
    EXPECT_EQ(reader.GetPageCount(), 0);
}

TEST(NiffRead, UnitsTakeTheirDefaultsWhenAbsoluteUnitsAreZero) {
    struct SCase {
        int standard;
        int absolute;
        int expected; // -1: refused
    };
    // With absolute units of 0 the standard units choose the value: 1 gives 300, 2 gives 118, 3
    // gives 1. Absolute units above 0 win, as in {2, 50}, which gives 50, and then standard units
    // may be 0. A negative value in either place is refused.
    for (const SCase& test : {SCase{2, 0, 118}, SCase{1, 0, 300}, SCase{3, 0, 1}, SCase{2, 50, 50},
                              SCase{0, 300, 300}, SCase{0, 0, -1}, SCase{-1, 300, -1}, SCase{1, -1, -1}}) {
        SCOPED_TRACE(testing::Message() << test.standard << " " << test.absolute);
        CRecordingPresenter presenter;
        CNiffTestFile file = niff_test::ValidFile();
        file.standardUnits = test.standard;
        file.absoluteUnits = test.absolute;
        CNiffRead reader;
        // Fatal, because the values of a refused file say nothing about the units.
        ASSERT_EQ(Open(reader, file.Bytes()), test.expected >= 0);
        if (test.expected >= 0)
            EXPECT_EQ(reader.GetAbsoluteUnits(), test.expected);
        else
            EXPECT_EQ(presenter.texts, std::vector<std::string>{LoadString(57364, kPath)});
    }
}

// Selects page, system and staff with a fresh cursor.
int CursorAt(CNiffRead& reader, int page, int system, int staff) {
    // The order matters, since choosing another page or system clears the levels below it. The
    // results of the seeks are not checked, so the indices must exist, and the cursor is left open
    // for the caller.
    const int c = reader.OpenCursor();
    reader.SeekPage(c, page);
    reader.SeekSystem(c, system);
    reader.SeekStaff(c, staff);
    return c;
}

// Rectangles hold their last row and column, so the right and bottom edges are the origin plus the
// size minus 1.
TEST(NiffRead, StaffHeadersGiveTheRectanglesAndSystemsSpanTheirStaves) {
    CNiffTestFile file = niff_test::ValidFile();
    // The second staff of the first system is narrower and further right.
    CNiffTestNode& system = *std::next(file.data.children.front().children.begin());
    // Child 0 is the system header, so the second staff is child 2. Its whole header is replaced,
    // which also drops the ID tag.
    std::next(system.children.begin(), 2)->children.front() =
        CNiffTestNode::Chunk("sthd").AbsPlace(400, 500).Width(1800).Height(48).TagByte(
            niff_test::tag::NumStaffLines, 4);
    CNiffRead reader;
    ASSERT_TRUE(Open(reader, file.Bytes()));
    const int c = CursorAt(reader, 0, 0, 0);
    // 150 + 2200 - 1 = 2349 and 300 + 48 - 1 = 347.
    EXPECT_EQ(reader.GetStaffRect(c), (CNiffRead::SRect{150, 300, 2349, 347}));
    // The union of both staves: left and right come from the first, since 400 + 1800 - 1 = 2199 is
    // less than 2349, and the bottom, 500 + 48 - 1 = 547, from the second.
    EXPECT_EQ(reader.GetSystemRect(c), (CNiffRead::SRect{150, 300, 2349, 547}));
    EXPECT_EQ(reader.GetPageSize(c), (CNiffRead::SSize{2550, 3300}));
    EXPECT_EQ(reader.GetStaffId(c), 0);
    reader.SeekStaff(c, 1);
    EXPECT_EQ(reader.GetStaffRect(c), (CNiffRead::SRect{400, 500, 2199, 547}));
    // A staff whose header has no ID tag gives -1.
    EXPECT_EQ(reader.GetStaffId(c), -1);
    EXPECT_EQ(reader.GetStaffLineCount(0, 0, 1), 4);
}

// The ISFT info text identifies the writing program, and for one such program the staves' own
// widths are not used as they stand.
TEST(NiffRead, FilesOfTheOlderProductStretchEveryStaffToItsSystem) {
    CNiffTestFile file = niff_test::ValidFile();
    // Removes ValidFile's own ISFT entry, so that the one added next is the only one.
    file.info.clear();
    file.AddInfo("ISFT", "BRENHOLD's KORVALIN 2.0");
    CNiffTestNode& system = *std::next(file.data.children.front().children.begin());
    std::next(system.children.begin(), 2)->children.front() =
        CNiffTestNode::Chunk("sthd").AbsPlace(150, 500).Width(1800).Height(48);
    CNiffRead reader;
    ASSERT_TRUE(Open(reader, file.Bytes()));
    EXPECT_TRUE(reader.IsOlderProduct());
    const int c = CursorAt(reader, 0, 0, 1);
    // By its header the staff would end at 150 + 1800 - 1 = 1949. It is stretched to 2349, the
    // right edge of the first staff and so of the system.
    EXPECT_EQ(reader.GetStaffRect(c), (CNiffRead::SRect{150, 500, 2349, 547}));

    // Only the beginning of the text counts, and only the whole name.
    file.info.clear();
    // One letter short of the full name. The same reader is opened again, so the flag must be
    // worked out anew for each file.
    file.AddInfo("ISFT", "BRENHOLD's KORVALI");
    ASSERT_TRUE(Open(reader, file.Bytes()));
    EXPECT_FALSE(reader.IsOlderProduct());
}

// Builds three staves in two systems and checks the layout computed from slice places and page
// size. The header places of 10, 20 and 5, 5 must not show up in any result.
TEST(NiffRead, AStaffHeaderWithoutWidthSwitchesTheWholeFileToSynthesisedRectangles) {
    CNiffTestFile file("6b");
    file.AddPart(0, "Piano", "Pno.", 3);
    CNiffTestNode& page = file.AddPage(1000, 1400);
    CNiffTestNode& first = CNiffTestFile::AddSystem(page);
    // Staff A has a full header, which is not used once another header lacks a value. Its widths: every
    // ending 0 + 300, then ending 1 adds 200 and ending 2 adds 250, so the widest is 550; height 160 / 4.
    CNiffTestNode& a = CNiffTestFile::AddStaff(first, 10, 20, 30, 40, 0);
    a.Add(niff_test::TimeSlice(1, 0, 1, 0, 40));
    // A slice of type 2 with places far larger than the rest. If it counted, the width of 550 and
    // the height of 40 would both come out wrong.
    a.Add(niff_test::TimeSlice(2, 0, 1, 900, 900));
    a.Add(CNiffTestNode::Chunk("stem").Height(30).LogPlace(0, 1));
    a.Add(niff_test::TimeSlice(1, 1, 1, 300, 40));
    // The AlterEnd tag makes this width count for ending 1 only: 300 + 200 = 500, against 300 +
    // 250 = 550 for ending 2. Adding both would give 750.
    a.Add(niff_test::TimeSlice(1, 2, 1, 200, 40).TagByte(niff_test::tag::AlterEnd, 1));
    a.Add(niff_test::TimeSlice(1, 3, 1, 250, 40).TagByte(niff_test::tag::AlterEnd, 2));
    // Staves B and C: width 400, height (30 + 31) / 2 rounded to 31.
    for (int s = 0; s < 2; ++s) {
        // The first round puts B into the first system beside A, the second opens a new system for
        // C.
        CNiffTestNode& system = s == 0 ? first : CNiffTestFile::AddSystem(page);
        CNiffTestNode& staff =
            CNiffTestFile::AddStaff(system, CNiffTestNode::Chunk("sthd").AbsPlace(5, 5).Height(48).Id(1 - s));
        // Two measure starts: their horizontal places sum to the width, 400 + 0, and their
        // vertical places are averaged for the height.
        staff.Add(niff_test::TimeSlice(1, 0, 1, 400, 30));
        staff.Add(niff_test::TimeSlice(1, 1, 1, 0, 31));
    }
    CRecordingPresenter presenter;
    CNiffRead reader;
    ASSERT_TRUE(Open(reader, file.Bytes()));
    EXPECT_TRUE(presenter.texts.empty());
    // Margin (1000 - 550) / 2 = 225; free height 1400 - 450 - 102 = 848 over 3 staves + 2 systems - 2 gaps:
    // 283. Narrower staves end at the right margin.
    const int c = CursorAt(reader, 0, 0, 0);
    // Width 550 from the margin of 225 ends at 225 + 550 - 1 = 774, and height 40 ends at 264.
    EXPECT_EQ(reader.GetStaffRect(c), (CNiffRead::SRect{225, 225, 774, 264}));
    reader.SeekStaff(c, 1);
    // One gap below A: 225 + 40 + 283 = 548. The left edge is 1000 - 225 - 400 = 375, which aligns
    // the narrower staff on the right.
    EXPECT_EQ(reader.GetStaffRect(c), (CNiffRead::SRect{375, 548, 774, 578}));
    EXPECT_EQ(reader.GetSystemRect(c), (CNiffRead::SRect{225, 225, 774, 578}));
    reader.SeekSystem(c, 1);
    reader.SeekStaff(c, 0);
    // Two gaps separate the systems, where staves within one have a single gap: 548 + 31 + 2 * 283
    // = 1145.
    EXPECT_EQ(reader.GetStaffRect(c), (CNiffRead::SRect{375, 1145, 774, 1175}));
    EXPECT_EQ(reader.GetStaffId(c), 0);
}

// The lowest staff decides. If it reaches the page's last row, width and height are swapped; a
// square page, where a swap changes nothing, is made longer instead.
TEST(NiffRead, APageWhoseSystemsReachBelowItIsTurnedOrLengthened) {
    struct SCase {
        const char* name;
        int width;
        int height;
        int staffTop;
        CNiffRead::SSize expected;
    };
    // With staves 48 high, a top at 3000 ends at 3047, inside 3300. A top at 2600 ends at 2647,
    // below 2550, so the page is turned. A top at 3252 ends at 3299, exactly the last row, which
    // already counts as reaching it. The square page grows to 2527 + 96 + 1 = 2624, two staff
    // heights below the staff.
    for (const SCase& test : {
             SCase{"inside", 2550, 3300, 3000, {2550, 3300}},
             SCase{"landscape stored upright", 3300, 2550, 2600, {2550, 3300}},
             SCase{"reaching the last row", 2550, 3300, 3300 - 48, {3300, 2550}},
             SCase{"square", 2500, 2500, 2480, {2500, 2480 + 47 + 2 * 48 + 1}},
         }) {
        SCOPED_TRACE(test.name);
        CNiffTestFile file("6a");
        file.AddPart(0, "Piano", "Pno.", 1);
        CNiffTestNode& page = file.AddPage(test.width, test.height);
        // The staff at 200 lies inside the page in every case, so only the second one can change
        // the page size.
        CNiffTestFile::AddStaff(CNiffTestFile::AddSystem(page), 100, 200, 2000, 48);
        CNiffTestFile::AddStaff(CNiffTestFile::AddSystem(page), 100, test.staffTop, 2000, 48);
        CNiffRead reader;
        ASSERT_TRUE(Open(reader, file.Bytes()));
        const int c = CursorAt(reader, 0, 0, 0);
        EXPECT_EQ(reader.GetPageSize(c), test.expected);
    }
}

// In place of an index the seeks take -1 for last, -2 for next, -3 for previous and -4 for none.
// They return the new index or a negative result: -1 for no such neighbour, an unknown code or a
// cleared selection, -2 for a cursor that is not open, -4 for an index out of range.
TEST(NiffRead, CursorsSeekByIndexAndByHowCodes) {
    CNiffRead reader;
    ASSERT_TRUE(Open(reader, niff_test::ValidFile().Bytes()));

    // Eight cursors at most; a closed one can be opened again.
    for (int c = 0; c < CNiffRead::kCursorCount; ++c)
        EXPECT_EQ(reader.OpenCursor(), c);
    // -3 says that no cursor is free. Cloning needs a free one as well, so it fails in the same
    // way although cursor 0 is open.
    EXPECT_EQ(reader.OpenCursor(), -3);
    EXPECT_EQ(reader.CloneCursor(0), -3);
    EXPECT_EQ(reader.CloseCursor(3), 0);
    EXPECT_EQ(reader.CloseCursor(3), -2);
    // A number outside the range is answered like a cursor that is not open.
    EXPECT_EQ(reader.CloseCursor(8), -2);
    EXPECT_EQ(reader.SeekPage(3, 0), -2);
    EXPECT_EQ(reader.SeekSystem(3, 0), -2);
    EXPECT_EQ(reader.SeekStaff(3, 0), -2);
    EXPECT_FALSE(reader.NextObject(3, 1));
    // The only free slot is handed out again.
    EXPECT_EQ(reader.OpenCursor(), 3);
    for (int c = 0; c < CNiffRead::kCursorCount; ++c)
        reader.CloseCursor(c);

    const int c = reader.OpenCursor();
    EXPECT_EQ(reader.GetPageSize(c), CNiffRead::SSize());
    EXPECT_EQ(reader.GetStaffRect(c), CNiffRead::SRect());
    // With no staff selected the id is 0, not the -1 of a staff without an ID tag, so the id alone
    // does not tell whether a staff is selected.
    EXPECT_EQ(reader.GetStaffId(c), 0);
    // Pages: next from none is the first; past the last keeps the place.
    EXPECT_EQ(reader.SeekPage(c, -2), 0);
    EXPECT_EQ(reader.SeekPage(c, -2), 1);
    EXPECT_EQ(reader.SeekPage(c, -2), -1);
    EXPECT_EQ(reader.GetPageIndex(c), 1);
    EXPECT_EQ(reader.SeekPage(c, 2), -4);
    EXPECT_EQ(reader.GetPageIndex(c), 1);
    EXPECT_EQ(reader.SeekPage(c, -3), 0);
    EXPECT_EQ(reader.SeekPage(c, -3), -1);
    EXPECT_EQ(reader.GetPageIndex(c), 0);
    EXPECT_EQ(reader.SeekPage(c, -1), 1);
    // An unknown code is refused and the cursor keeps its place.
    EXPECT_EQ(reader.SeekPage(c, -7), -1);
    EXPECT_EQ(reader.GetPageIndex(c), 1);
    // Here -1 is the new index, while for a failed "next" it means that nothing moved. The result
    // alone does not tell the two apart, so the index is checked after it.
    EXPECT_EQ(reader.SeekPage(c, -4), -1);
    EXPECT_EQ(reader.GetPageIndex(c), -1);
    // Previous from none is the last.
    EXPECT_EQ(reader.SeekPage(c, -3), 1);

    // A staff seek on a fresh cursor selects page 0 and system 0 first.
    const int d = reader.OpenCursor();
    EXPECT_EQ(reader.SeekStaff(d, -1), 1);
    EXPECT_EQ(reader.GetPageIndex(d), 0);
    EXPECT_EQ(reader.GetSystemIndex(d), 0);
    EXPECT_EQ(reader.GetStaffId(d), 1);
    EXPECT_EQ(reader.SeekStaff(d, 2), -4);
    EXPECT_EQ(reader.SeekStaff(d, -2), -1);
    EXPECT_EQ(reader.GetStaffIndex(d), 1);
    // Selecting the selected index changes nothing; another index resets the levels below.
    EXPECT_EQ(reader.SeekSystem(d, 0), 0);
    EXPECT_EQ(reader.GetStaffIndex(d), 1);
    // Moving to system 1 drops the staff selection, because staff 1 of the old system has no
    // meaning in the new one.
    EXPECT_EQ(reader.SeekSystem(d, -2), 1);
    EXPECT_EQ(reader.GetStaffIndex(d), -1);
    EXPECT_EQ(reader.SeekSystem(d, -4), -1);
    EXPECT_EQ(reader.GetSystemIndex(d), -1);
    EXPECT_EQ(reader.GetPageIndex(d), 0);
    // A system seek on a fresh cursor selects page 0.
    const int e = reader.OpenCursor();
    EXPECT_EQ(reader.SeekSystem(e, -1), 1);
    EXPECT_EQ(reader.GetPageIndex(e), 0);
    EXPECT_EQ(reader.SeekStaff(e, -4), -1);

    // A clone stands at the same place and moves on its own.
    reader.SeekStaff(d, 0);
    // The seek before this, made with no system selected, also chose system 0, so the clone has a
    // place on all three levels to copy.
    const int clone = reader.CloneCursor(d);
    ASSERT_GE(clone, 0);
    EXPECT_EQ(reader.GetSystemIndex(clone), 0);
    EXPECT_EQ(reader.GetStaffIndex(clone), 0);
    reader.SeekPage(clone, 1);
    EXPECT_EQ(reader.GetPageIndex(d), 0);
    // Cursors are free here but 7 is not open, so the result is -2, where the clone attempted with
    // all slots taken gave -3.
    EXPECT_EQ(reader.CloneCursor(7), -2);
}

// Follows one staff object by object. A step of 1 moves on, 0 starts over just after the header,
// and -4 puts the walk back before the header.
TEST(NiffRead, NextObjectWalksTheStaffFromItsHeader) {
    CNiffRead reader;
    ASSERT_TRUE(Open(reader, niff_test::ValidFile().Bytes()));
    const int c = CursorAt(reader, 0, 0, 0);
    std::vector<int> kinds;
    for (CNiffReadChunk object = reader.NextObject(c, 1); object; object = reader.NextObject(c, 1))
        kinds.push_back(object.GetKind());
    EXPECT_EQ(kinds,
              (std::vector<int>{CNiffRead::KindStaffHeader, CNiffRead::KindText, CNiffRead::KindTimeSlice,
                                CNiffRead::KindTimeSlice, CNiffRead::KindStem, CNiffRead::KindNotehead,
                                CNiffRead::KindTimeSlice, CNiffRead::KindBarline}));
    // Past the end the walk stays there until it is reset.
    EXPECT_FALSE(reader.NextObject(c, 1));
    EXPECT_FALSE(reader.GetCurrentObject(c));
    // Starting over with 0 skips the header: the object returned is the text, the second child.
    EXPECT_EQ(reader.NextObject(c, 0).GetKind(), CNiffRead::KindText);
    EXPECT_EQ(reader.NextObject(c, 1).GetKind(), CNiffRead::KindTimeSlice);
    EXPECT_EQ(reader.GetCurrentObject(c).GetKind(), CNiffRead::KindTimeSlice);
    int16_t h = 0;
    int16_t v = 0;
    ASSERT_TRUE(reader.GetObjectPlacement(c, h, v));
    // The first time slice was added with places 0 and 24.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 24);
    EXPECT_FALSE(reader.NextObject(c, -4));
    EXPECT_EQ(reader.NextObject(c, 1).GetKind(), CNiffRead::KindStaffHeader);
    // Selecting the same staff keeps the walk; another staff starts it again.
    reader.SeekStaff(c, 0);
    EXPECT_EQ(reader.GetCurrentObject(c).GetKind(), CNiffRead::KindStaffHeader);
    // Another staff begins with no current object, and the next step gives its header, whose place
    // is 150, 500.
    reader.SeekStaff(c, 1);
    EXPECT_FALSE(reader.GetCurrentObject(c));
    EXPECT_EQ(reader.NextObject(c, 1).GetKind(), CNiffRead::KindStaffHeader);
    ASSERT_TRUE(reader.GetObjectPlacement(c, h, v));
    EXPECT_EQ(h, 150);
    EXPECT_EQ(v, 500);
    reader.NextObject(c, 1);
    // The text chunk has no AbsPlace tag, so there is no placement to report.
    EXPECT_FALSE(reader.GetObjectPlacement(c, h, v));
}

// Adds three malformed or unknown chunks to the first staff. Each must come back as an object of
// the walk, while reads beyond its bounds give an empty tag or 0.
TEST(NiffRead, TagsAreReadOnlyInsideTheirChunk) {
    CNiffTestFile file = niff_test::ValidFile();
    CNiffTestNode& staff = niff_test::FirstStaff(file);
    // An odd-sized tag with its pad byte, then a tag whose size runs past the chunk.
    staff.Add(CNiffTestNode::Chunk("stem").LogPlace(1, 2).Width(77).Raw({niff_test::tag::Height, 9, 0, 1}));
    // A fixed part longer than the chunk: no tags and no fields beyond it.
    staff.Add(CNiffTestNode::Chunk("tmsl").Byte(1).Short(7));
    // A kind the reader does not know, and without an entry in the chunk-length table, has no readable tags.
    staff.Add(CNiffTestNode::Chunk("zzzz").AbsPlace(5, 6));
    CNiffRead reader;
    ASSERT_TRUE(Open(reader, file.Bytes()));
    const int c = CursorAt(reader, 0, 0, 0);
    std::vector<CNiffReadChunk> objects;
    for (CNiffReadChunk object = reader.NextObject(c, 1); object; object = reader.NextObject(c, 1))
        objects.push_back(object);
    // ValidFile's eight objects plus the three added here, which therefore stand at 8, 9 and 10.
    ASSERT_EQ(objects.size(), 11u);

    const CNiffReadChunk& stem = objects[8];
    EXPECT_EQ(reader.FindTag(stem, CNiffRead::TagLogPlace).GetByte(1), 2);
    // The tag has two bytes, so byte 3 lies outside it and reads as 0, not as a byte of the tag
    // after it.
    EXPECT_EQ(reader.FindTag(stem, CNiffRead::TagLogPlace).GetByte(3), 0);
    EXPECT_EQ(reader.FindTag(stem, CNiffRead::TagWidth).GetShort(0), 77);
    // The tag claims 9 bytes where 2 are left, so it is treated as absent and not cut short.
    EXPECT_FALSE(reader.FindTag(stem, CNiffRead::TagHeight));

    const CNiffReadChunk& slice = objects[9];
    // The length table gives a time slice 1 + 4 bytes, a type and a fraction, but this chunk holds
    // 3. Fields that lie inside still read, as byte 0 does; those reaching past the end give 0.
    EXPECT_EQ(slice.GetFixedLength(), 5);
    EXPECT_FALSE(reader.FindTag(slice, CNiffRead::TagAbsPlace));
    EXPECT_EQ(slice.GetByte(0), 1);
    EXPECT_EQ(slice.GetShort(5), 0);
    EXPECT_EQ(slice.GetLong(4), 0);
    EXPECT_FALSE(slice.HasBytes(7));

    EXPECT_EQ(objects[10].GetKind(), CNiffRead::KindUnknown);
    EXPECT_EQ(objects[10].GetFixedLength(), -1);
    EXPECT_FALSE(reader.FindTag(objects[10], CNiffRead::TagAbsPlace));
    // Searching an empty chunk gives an empty tag, so lookups can be chained without a check in
    // between.
    EXPECT_FALSE(reader.FindTag(CNiffReadChunk(), CNiffRead::TagAbsPlace));
}

// Covers where a text ends, which offsets are refused and how bytes become UTF-8.
TEST(NiffRead, StringsAreBoundedByTheTableAndDecodedByTheirBytes) {
    CNiffTestFile file = niff_test::ValidFile("6a");
    // A lone 0xE9 is not valid UTF-8, so it is read as a Latin letter and becomes C3 A9. The next
    // string already holds C3 A9 and has to stay as it is, not be converted twice.
    const int32_t latin = file.AddString("Caf\xE9");
    const int32_t utf8 = file.AddString("Caf\xC3\xA9");
    const int32_t plain = file.AddString("Allegro");
    // The last text lacks its NUL: it ends with the table.
    file.strings.data.insert(file.strings.data.end(), {'e', 'n', 'd'});
    // The offset of the "e", three bytes before the end of the table.
    const int32_t unterminated = int32_t(file.strings.data.size()) - 3;
    CNiffRead reader;
    ASSERT_TRUE(Open(reader, file.Bytes()));
    EXPECT_EQ(reader.GetString(latin), "Caf\xC3\xA9");
    EXPECT_EQ(reader.GetString(utf8), "Caf\xC3\xA9");
    EXPECT_EQ(reader.GetString(plain), "Allegro");
    // An offset may point into the middle of a text; the string then runs from there to its NUL.
    EXPECT_EQ(reader.GetString(plain + 3), "egro");
    EXPECT_EQ(reader.GetString(unterminated), "end");
    EXPECT_EQ(reader.GetString(-1), "");
    // The table's size is the first offset outside it.
    EXPECT_EQ(reader.GetString(int32_t(file.strings.data.size())), "");
    EXPECT_EQ(reader.GetString(0x7FFFFFFF), "");

    // Without a string table every text is empty.
    CNiffTestFile bare = niff_test::ValidFile("6a");
    // Renaming the chunk hides the table while its bytes stay in the file. The reader is used
    // again, so the strings of the file before must not remain.
    bare.strings.id = "xtbl";
    ASSERT_TRUE(Open(reader, bare.Bytes()));
    EXPECT_EQ(reader.GetString(0), "");
}

TEST(NiffRead, LongOffsetsFollowThePartEntryOfTheLengthTable) {
    struct SCase {
        const char* version;
        int32_t partLength;
        bool longOffsets;
    };
    // The width follows the part entry and not the version: 14 is 10 plus two more bytes for each
    // of the two offsets, and a "6b" file with 12 still reads 2-byte offsets.
    for (const SCase& test : {SCase{"6a", 10, false}, SCase{"6b", 14, true}, SCase{"6b", 12, false}}) {
        SCOPED_TRACE(testing::Message() << test.version << " " << test.partLength);
        CNiffTestFile file = niff_test::ValidFile(test.version);
        for (auto& [id, length] : file.lengthTable)
            if (id == "part")
                length = test.partLength;
        CNiffRead reader;
        ASSERT_TRUE(Open(reader, file.Bytes()));
        EXPECT_EQ(reader.HasLongOffsets(), test.longOffsets);
        for (const char* id : {"part", "fntd", "tmpo", "altg", "text", "lyrc", "octv"})
            EXPECT_EQ(reader.GetStringOffsetWidth(CNiffRead::FourCC({id[0], id[1], id[2], id[3], 0})),
                      test.longOffsets ? 4 : 2)
                << id;
        // These kinds keep 2 bytes in all cases, even where the part entry calls for long offsets.
        for (const char* id : {"rept", "stfg", "dynm"})
            EXPECT_EQ(reader.GetStringOffsetWidth(CNiffRead::FourCC({id[0], id[1], id[2], id[3], 0})), 2)
                << id;
    }
}

// No single outcome is checked: a damaged file may load or be refused, but neither opening nor
// walking it may crash or hang. The presenter is there to take up the messages.
TEST(NiffRead, EveryTruncationAndRandomDamageLoadsOrFailsCleanly) {
    CRecordingPresenter presenter;
    const std::vector<uint8_t> whole = niff_test::ValidFile("6b").Bytes();
    // Each length from 0 up to one byte less than the whole file.
    for (size_t length = 0; length < whole.size(); ++length) {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        CNiffRead reader;
        if (Open(reader, bytes))
            WalkEverything(reader);
        // The same cut with the container's length made to fit, so the reader goes past its size check.
        if (length >= 8) {
            // The declared length leaves out the 8 bytes of id and length, so a cut at 20 bytes
            // declares 12. It is written high byte first, as RIFX requires.
            const uint32_t declared = uint32_t(length - 8);
            for (int i = 0; i < 4; ++i)
                bytes[4 + size_t(i)] = uint8_t(declared >> (24 - 8 * i));
            if (Open(reader, bytes))
                WalkEverything(reader);
        }
    }

    // Most flips land in values rather than in lengths, so about half of the damaged files load and are
    // walked.
    std::mt19937 random(69);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = whole;
        const int flips = 1 + int(random() % 4);
        // Flips may hit the same bit twice and cancel out, so a round can leave the file
        // undamaged.
        for (int f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
        CNiffRead reader;
        if (Open(reader, bytes)) {
            WalkEverything(reader);
            ++loaded;
        }
    }
    // Makes sure that the walk really gets damaged files to work on; if nearly all were refused at
    // opening, the rounds above would show little.
    EXPECT_GT(loaded, 500);
}

} // namespace
