/*
 * Checks how a drum style is read from a .qld file, written back, timed, walked and named. The
 * byte image kRock ties the tests together: one compares a loaded style with it field by field,
 * one alters single bytes to see what Load accepts, and one plants it as the shipped style. Event
 * times are kept as a beat and thousandths of a beat, so they fit measures of other tick lengths.
 * For a walk, BeginMeasure picks the measure and NextEvent then hands out its events until it
 * returns null.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/instruments/DrumStyle.h"
#include "score/instruments/DrumTrackSettings.h"
#include "tests/score/instruments/InstrumentTestSupport.h"

namespace {

using DrumStyles = InstrumentFolders;

// A one-measure, 4-beat Rock style holding one note: beat 1, fraction 83, key 38, duration 500, velocity 100.
const std::vector<uint8_t> kRock = {0x51, 0x4C, 0x44, 0x50, 0x01, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x01,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x53, 0x00, 0x26, 0xF4, 0x01, 0x64};

// The extension is joined on as text, so a name that holds a dot keeps it: "Swing.Slow" gives
// "Swing.Slow.qld".
fs::path UserStyle(const std::string& name) {
    return GetInstrumentUserFolder() / "Style" / (name + ".qld");
}

TEST_F(DrumStyles, GoldenFileReadsAndWritesBack) {
    WriteBytes(UserStyle("Rock"), kRock);
    CDrumStyle style;
    style.SetName("Rock");
    // Load also returns true for a missing file, so Exists has to show that the bytes written
    // above were found.
    ASSERT_TRUE(style.Exists());
    ASSERT_TRUE(style.Load(true));
    EXPECT_EQ(style.GetGenre(), 0);
    EXPECT_EQ(GetDrumGenreName(style.GetGenre()), "Rock");
    EXPECT_EQ(style.GetBeats(), 4);
    EXPECT_EQ(style.GetMeasures(), 1);
    ASSERT_EQ(style.GetEvents().size(), 1u);
    const CDrumEvent& event = style.GetEvents().front();
    EXPECT_EQ(event.measure, 0);
    EXPECT_EQ(event.beat, 1);
    EXPECT_EQ(event.fraction, 83);
    EXPECT_EQ(event.key, 38);
    EXPECT_EQ(event.duration, 500);
    EXPECT_EQ(event.velocity, 100);
    // The text is turned back into unsigned bytes before comparing, so that values above 0x7F
    // compare as numbers.
    const std::string bytes = style.ToFileBytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), kRock);
}

TEST_F(DrumStyles, Timing) {
    CDrumEvent event;
    // 480 ticks over 4 beats are 120 ticks a beat. Tick 130 is beat 1 plus 10 ticks, and 10 * 1000
    // / 120 gives 83; 60 ticks give 500.
    event.SetTiming(130, 60, 480, 4);
    EXPECT_EQ(event.beat, 1);
    EXPECT_EQ(event.fraction, 83);
    EXPECT_EQ(event.duration, 500);
    // The way back loses a tick: 120 + 83 * 120 / 1000 is 129.96, cut to 129 instead of the 130
    // put in.
    EXPECT_EQ(event.GetOffset(480, 4), 129);
    EXPECT_EQ(event.GetDuration(480, 4), 60);
    // Three beats of 120 ticks.
    EXPECT_EQ(event.GetOffset(360, 3), 129);
    EXPECT_EQ(event.GetDuration(360, 3), 60);
    CDrumEvent shortNote;
    // A thousandth of a 120-tick beat is 0.12 ticks; a duration is raised to at least 1 so that
    // the note does not vanish.
    shortNote.duration = 1;
    EXPECT_EQ(shortNote.GetDuration(480, 4), 1);
    // No ticks per beat: nothing changes, offset 0, duration 1.
    for (auto [length, beats] : {std::pair{480, 0}, std::pair{3, 4}}) {
        // The pairs reach zero ticks per beat in two ways: no beats at all, and 3 / 4, which
        // integer division makes 0. Both must be caught before anything is divided by the result.
        CDrumEvent kept = event;
        kept.SetTiming(100, 100, length, beats);
        EXPECT_EQ(kept, event);
        EXPECT_EQ(event.GetOffset(length, beats), 0);
        EXPECT_EQ(event.GetDuration(length, beats), 1);
    }
}

TEST_F(DrumStyles, WalkRepeatsThePatternFromTheFirstMeasure) {
    CDrumStyle style;
    for (uint16_t m = 0; m < 2; ++m) {
        CDrumEvent event;
        event.measure = m;
        event.key = uint8_t(36 + m);
        style.AddEvent(event);
    }
    // The range places the pattern in the piece: measure 4 plays pattern measure 0, measure 5
    // plays 1, and measure 6 starts over with 0.
    style.SetRange(4, CDrumStyle::kOpenEnd);
    // No call sets the length; adding an event in measure 1 is enough to make the pattern two
    // measures long.
    EXPECT_EQ(style.GetMeasures(), 2);
    for (int measure = 4; measure <= 8; ++measure) {
        style.BeginMeasure(measure);
        const CDrumEvent* event = style.NextEvent();
        ASSERT_NE(event, nullptr) << measure;
        EXPECT_EQ(event->measure, (measure - 4) % 2) << measure;
        // The second call ends the measure instead of running on into the event of the next one.
        EXPECT_EQ(style.NextEvent(), nullptr) << measure;
    }
    // A copy walks its own events.
    style.BeginMeasure(4);
    // The copy is taken in the middle of a walk and its source is then emptied, so a walk position
    // that still referred to the source's events would show up here.
    CDrumStyle copy = style;
    style.Clear();
    copy.BeginMeasure(5);
    ASSERT_NE(copy.NextEvent(), nullptr);
    EXPECT_EQ(style.NextEvent(), nullptr);
}

TEST_F(DrumStyles, FileCases) {
    std::vector<uint8_t> version2 = kRock;
    version2[4] = 2;
    std::vector<uint8_t> version0 = kRock;
    version0[4] = 0;
    std::vector<uint8_t> measure5 = kRock;
    measure5[9] = 2;  // header: two measures
    measure5[15] = 5; // the event in measure 5
    std::vector<uint8_t> noLength = kRock;
    noLength[9] = 0;
    std::vector<uint8_t> cutEvents = kRock;
    cutEvents[11] = 2; // two events counted, one present
    std::vector<uint8_t> badMagic = kRock;
    badMagic[0] = 'X';
    struct SCase {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        size_t events;
        int measures;
    };
    // A header that is too short for its events is accepted: an event in measure 5 makes the
    // pattern 5 + 1 = 6 measures long although the header says 2. When the events are cut short,
    // Load fails but keeps the one event it could read. The other failures leave no events and a
    // length of 1.
    const SCase cases[] = {
        {"version 1", kRock, true, 1, 1},
        {"version 0", version0, true, 1, 1},
        {"version 2", version2, false, 0, 1},
        {"an event in measure 5", measure5, true, 1, 6},
        {"pattern length 0", noLength, false, 0, 1},
        {"events cut short", cutEvents, false, 1, 1},
        {"wrong magic", badMagic, false, 0, 1},
        {"truncated header", std::vector<uint8_t>(kRock.begin(), kRock.begin() + 8), false, 0, 1},
    };
    for (const SCase& c : cases) {
        WriteBytes(UserStyle("Case"), c.bytes);
        // Clearing the messages first makes the count below belong to this case alone, since the
        // cases share one file name.
        ResetInstrumentFileMessages();
        CDrumStyle style;
        style.SetName("Case");
        EXPECT_EQ(style.Load(true), c.ok) << c.what;
        EXPECT_EQ(style.GetEvents().size(), c.events) << c.what;
        EXPECT_EQ(style.GetMeasures(), c.measures) << c.what;
        EXPECT_EQ(TakeInstrumentFileMessages().size(), c.ok ? 0u : 1u) << c.what;
    }
    // A missing file is no error: no events, nothing said.
    CDrumStyle missing;
    missing.SetName("Nowhere");
    EXPECT_TRUE(missing.Load(true));
    EXPECT_FALSE(missing.HasEvents());
    EXPECT_TRUE(TakeInstrumentFileMessages().empty());
}

TEST_F(DrumStyles, NamesAndFolders) {
    CDrumStyle style;
    // Just the last extension goes, and a name without one stays whole.
    style.SetNameFromFileName("Swing.Slow.qld");
    EXPECT_EQ(style.GetName(), "Swing.Slow");
    style.SetNameFromFileName("Plain");
    EXPECT_EQ(style.GetName(), "Plain");
    EXPECT_EQ(GetDrumGenreName(3), "Rhythm & Blues");
    EXPECT_EQ(GetDrumGenreName(23), "Waltz");
    // 23 is the last genre with a name; higher numbers fall back to "Unknown" up to 255, the
    // largest value of a byte.
    EXPECT_EQ(GetDrumGenreName(24), "Unknown");
    EXPECT_EQ(GetDrumGenreName(255), "Unknown");

    // The first save creates the per-user Style folder; a user style hides the shipped one.
    WriteBytes(ProgramFolder() / "Style" / "Rock.qld", kRock);
    CDrumStyle shipped;
    shipped.SetName("Rock");
    ASSERT_TRUE(shipped.Load(true));
    EXPECT_EQ(shipped.GetBeats(), 4);
    // Loading the shipped style must not create the user's folder; that is left to Save.
    ASSERT_FALSE(fs::exists(GetInstrumentUserFolder() / "Style"));
    CDrumStyle mine;
    mine.SetName("Rock");
    // The beat count tells the two Rock files apart: 4 in the shipped one, 3 in the user's.
    mine.SetBeats(3);
    ASSERT_TRUE(mine.Save());
    EXPECT_TRUE(fs::exists(UserStyle("Rock")));
    CDrumStyle again;
    again.SetName("Rock");
    ASSERT_TRUE(again.Load(true));
    EXPECT_EQ(again.GetBeats(), 3);

    // Names that could leave the folder open and write nothing.
    for (const char* name : {"../evil", "a/b", "a\\b", "..", "tab\there", "x..y"}) {
        // A refused name behaves like a missing file: Load succeeds with nothing to read, while
        // Save fails and the path is empty. Two dots in a row are refused even inside a name, as
        // in "x..y".
        CDrumStyle bad;
        bad.SetName(name);
        EXPECT_FALSE(bad.Save()) << name;
        EXPECT_TRUE(bad.Load(true)) << name;
        EXPECT_FALSE(bad.Exists()) << name;
        EXPECT_TRUE(bad.GetPath(false, true).empty()) << name;
    }
    EXPECT_FALSE(fs::exists(Root() / "data" / "evil.qld"));

    CDrumStyle listed;
    listed.SetName("Rock");
    // Measures count from 0 inside and from 1 in the list text, so 4 to 7 is shown as 5 to 8. Both
    // numbers fill three places, which "..." fills for an open end.
    listed.SetRange(4, 7);
    EXPECT_EQ(listed.GetListText(), "  5 - 8  \tRock");
    listed.SetRange(8, CDrumStyle::kOpenEnd);
    EXPECT_EQ(listed.GetListText(), "  9 - ...\tRock");
}

TEST_F(DrumStyles, FailedWriteKeepsTheOldFile) {
    CDrumStyle style;
    style.SetName("Rock");
    ASSERT_TRUE(style.Save());
    const std::string before = ReadText(UserStyle("Rock"));
    // Without write permission on the folder no new file can be created in it and none can be
    // renamed.
    fs::permissions(GetInstrumentUserFolder() / "Style", fs::perms::owner_read | fs::perms::owner_exec);
    // The changed beat count makes the new content differ from the old file, so an overwrite would
    // be noticed below.
    style.SetBeats(7);
    if (::access((GetInstrumentUserFolder() / "Style").c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_FALSE(style.Save());
    fs::permissions(GetInstrumentUserFolder() / "Style", fs::perms::owner_all);
    EXPECT_EQ(ReadText(UserStyle("Rock")), before);
    // A partial or temporary file left behind by the failed save would turn up in this listing.
    for (const auto& entry : fs::directory_iterator(GetInstrumentUserFolder() / "Style"))
        EXPECT_EQ(entry.path().filename(), "Rock.qld");
}

} // namespace
