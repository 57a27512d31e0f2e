/*
 * Checks the list of drum styles that a track plays, each over a range of measures, through
 * editing, selecting, storing, reading and walking. Describe turns a list into one line of text
 * for comparison, and ExpectInvariants checks the rules that edits and reading must keep: no gaps,
 * no overlaps, one open entry at the end. Silence is an entry with an empty name, so a cleared
 * list still holds one entry. The stored form leaves silences out, and reading must rebuild them
 * just as inserting the stored entries one by one would.
 */
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/instruments/DrumTrackSettings.h"
#include "tests/score/instruments/InstrumentTestSupport.h"

namespace {

using PatternList = InstrumentFolders;

// "name first-last" per entry ("-" for a silence, "..." for open), to compare lists in one line.
std::string Describe(const CDrumTrackSettings& list) {
    std::ostringstream out;
    for (const CDrumStyle& entry : list.GetEntries()) {
        // Silence is tested first because its name is empty and would leave nothing to see in the
        // text.
        out << (entry.IsSilence() ? "-" : entry.GetName()) << ' ' << entry.GetFirstMeasure() << '-';
        if (entry.IsOpen())
            out << "...";
        else
            out << entry.GetLastMeasure();
        out << "; ";
    }
    return out.str();
}

// Sorted, contiguous from 0, exactly the last entry open, no neighbours of the same name.
void ExpectInvariants(const CDrumTrackSettings& list, const std::string& step) {
    const auto& entries = list.GetEntries();
    ASSERT_FALSE(entries.empty()) << step;
    // The next start is kept in 64 bits because the open end is 0x7FFFFFFF, and adding 1 to it
    // would overflow 32 bits.
    int64_t next = 0;
    const CDrumStyle* previous = nullptr;
    size_t index = 0;
    for (const CDrumStyle& entry : entries) {
        EXPECT_EQ(entry.GetFirstMeasure(), next) << step;
        EXPECT_GE(entry.GetLastMeasure(), entry.GetFirstMeasure()) << step;
        // An open entry before the end would cover the ones after it, and a closed last entry
        // would leave the rest of the piece without any.
        EXPECT_EQ(entry.IsOpen(), index == entries.size() - 1) << step;
        if (previous) {
            EXPECT_NE(previous->GetName(), entry.GetName()) << step;
        }
        next = int64_t(entry.GetLastMeasure()) + 1;
        previous = &entry;
        ++index;
    }
}

TEST_F(PatternList, EditingSteps) {
    // The steps below share this list and each starts from the result of the one before, so their
    // order matters.
    CDrumTrackSettings list;
    EXPECT_EQ(Describe(list), "- 0-...; ");
    struct SStep {
        const char* what;
        std::function<void(CDrumTrackSettings&)> edit;
        const char* expected;
    };
    // An insertion cuts what it covers and then joins neighbours of the same name: Rock at 8
    // replaces Pop and merges with Rock 4-7 into Rock 4-.... The silence over 10 to 12 cuts the
    // open Swing to 9-9, and Swing does not resume at 13: the silence runs on to the end.
    const SStep steps[] = {
        {"Rock at 4", [](CDrumTrackSettings& l) { l.Insert("Rock", 4); }, "- 0-3; Rock 4-...; "},
        {"Pop at 8", [](CDrumTrackSettings& l) { l.Insert("Pop", 8); }, "- 0-3; Rock 4-7; Pop 8-...; "},
        {"Rock at 8", [](CDrumTrackSettings& l) { l.Insert("Rock", 8); }, "- 0-3; Rock 4-...; "},
        {"silence at 6", [](CDrumTrackSettings& l) { l.Insert("", 6); }, "- 0-3; Rock 4-5; - 6-...; "},
        {"Rock at 4 again", [](CDrumTrackSettings& l) { l.InsertRange("Rock", 4, 9); },
         "- 0-3; Rock 4-9; - 10-...; "},
        {"remove the open silence",
         [](CDrumTrackSettings& l) {
             // Index 2 is the silence from 10. Removing it hands its measures to the entry before,
             // so Rock 4-9 becomes open and the list keeps an open end.
             l.Select(2);
             l.RemoveSelected();
         },
         "- 0-3; Rock 4-...; "},
        {"Pop 8 to 11",
         [](CDrumTrackSettings& l) {
             // Rock needs its own call for measure 12 on, since an entry cut by a range does not
             // come back after it.
             l.InsertRange("Pop", 8, 11);
             l.Insert("Rock", 12);
         },
         "- 0-3; Rock 4-7; Pop 8-11; Rock 12-...; "},
        {"swap Rock and Pop",
         [](CDrumTrackSettings& l) {
             // Swapping Rock 4-7 with Pop 8-11 puts Rock at 8-11, right before the Rock from 12,
             // and the two merge into one open entry.
             l.Select(1);
             EXPECT_TRUE(l.SwapWithNext());
         },
         "- 0-3; Pop 4-7; Rock 8-...; "},
        {"append Swing", [](CDrumTrackSettings& l) { l.Append("Swing"); },
         "- 0-3; Pop 4-7; Rock 8-8; Swing 9-...; "},
        {"silence over 10 to 12", [](CDrumTrackSettings& l) { l.InsertRange("", 10, 12); },
         "- 0-3; Pop 4-7; Rock 8-8; Swing 9-9; - 10-...; "},
        {"clear", [](CDrumTrackSettings& l) { l.Clear(); }, "- 0-...; "},
    };
    for (const SStep& step : steps) {
        step.edit(list);
        EXPECT_EQ(Describe(list), step.expected) << step.what;
        ExpectInvariants(list, step.what);
    }
    // The cleared list has a single entry, so there is no neighbour to swap with on either side.
    list.Select(0);
    EXPECT_FALSE(list.SwapWithPrevious());
    EXPECT_FALSE(list.SwapWithNext());
}

TEST_F(PatternList, SelectionBounds) {
    CDrumTrackSettings list;
    list.Insert("Rock", 4);
    list.Insert("Pop", 8);
    list.Insert("Swing", 12);
    ASSERT_EQ(Describe(list), "- 0-3; Rock 4-7; Pop 8-11; Swing 12-...; ");
    list.Select(2); // Pop, a middle entry
    // Rock starts at 4 and must keep one measure, so Pop may start at 5 at the earliest. Swing
    // after it is open and sets no limit of its own, which leaves the fixed bound 998.
    EXPECT_EQ(list.GetBeginLowerBound(), 5);
    EXPECT_EQ(list.GetBeginUpperBound(), 998);
    EXPECT_EQ(list.GetNextOfSelected()->GetName(), "Swing");
    list.Select(1); // Rock
    // The silence in front may be used up completely, so Rock may move down to 0. Upwards, 10
    // still leaves measure 11 for Pop.
    EXPECT_EQ(list.GetBeginLowerBound(), 0);
    EXPECT_EQ(list.GetBeginUpperBound(), 10);
    EXPECT_FALSE(list.IsFirstSelected());
    EXPECT_FALSE(list.IsLastOrNoneSelected());
    // An index of -1 clears the selection; that counts as "last or none", and there is no next
    // entry to return.
    list.Select(-1);
    EXPECT_TRUE(list.IsLastOrNoneSelected());
    EXPECT_EQ(list.GetNextOfSelected(), nullptr);
}

std::vector<uint8_t> StoredList() {
    // Silence 0-3 (not stored), Rock 4-7, Pop from 8.
    CBytes b;
    // The count comes first, then for each entry the first measure, the last measure and the name,
    // led by the kind byte 3. 0x7FFFFFFF stands for the open end.
    b.U16(2).U32(4).U32(7).String(3, "Rock").U32(8).U32(0x7FFFFFFF).String(3, "Pop");
    return b.bytes;
}

TEST_F(PatternList, StoredForm) {
    CDrumTrackSettings list;
    list.Insert("Rock", 4);
    CZudWriter writer;
    list.Write(writer);
    // Numbers are stored high byte first. The count is 1 although the list has two entries,
    // because the silence from 0 to 3 is left out and comes back as a gap on reading.
    EXPECT_EQ(Written(writer), (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x7F, 0xFF, 0xFF,
                                                     0xFF, 0x03, 0x00, 0x04, 0x52, 0x6F, 0x63, 0x6B}));
    CZudWriter silent;
    CDrumTrackSettings().Write(silent);
    EXPECT_EQ(Written(silent), (std::vector<uint8_t>{0x00, 0x00}));

    struct SCase {
        uint16_t version;
        std::vector<uint8_t> bytes;
        const char* expected;
    };
    CBytes old;
    // Data of version 295 has neither count nor ranges: 5 is the length of the name, and this one
    // style runs from measure 1 on.
    old.U16(5).Chars("Swing"); // before 583 no kind byte
    CBytes negative;
    // 0xFFFFFFF0 is -16 as a signed number; the start is moved up to 0 and the end 3 stays.
    negative.U16(1).U32(0xFFFFFFF0).U32(3).String(3, "Rock");
    // The last row promises five entries but ends after one more byte; the list then stays a
    // single open silence.
    const SCase cases[] = {
        {585, StoredList(), "- 0-3; Rock 4-7; Pop 8-...; "},
        {585, {0x00, 0x00}, "- 0-...; "},
        {295, old.bytes, "- 0-0; Swing 1-...; "},
        {585, negative.bytes, "Rock 0-3; - 4-...; "},
        {585, {0x00, 0x05, 0x00}, "- 0-...; "},
    };
    for (const SCase& c : cases) {
        CVersionReader reader(c.version, c.bytes);
        CDrumTrackSettings read;
        read.Read(*reader);
        EXPECT_EQ(Describe(read), c.expected) << c.version;
    }
}

TEST_F(PatternList, LongListsOutOfOrderAreRefused) {
    CBytes b;
    b.U16(5000);
    // The ranges run backwards from 10000-10001 down to 2-3, and the names alternate so that no
    // two neighbours could merge into a shorter list.
    for (int i = 5000; i > 0; --i)
        b.U32(uint32_t(2 * i)).U32(uint32_t(2 * i + 1)).String(3, i % 2 ? "Rock" : "Pop");
    CVersionReader reader(585, b.bytes);
    CDrumTrackSettings list;
    EXPECT_FALSE(list.Read(*reader));
    EXPECT_EQ(Describe(list), "- 0-...; ");
    // Even a refused list is read to its end, so that data stored after it would still be found at
    // the right place.
    EXPECT_TRUE(reader->AtEnd());
}

TEST_F(PatternList, ReadingGivesTheListOfInsertingOneByOne) {
    // The fixed seed gives the same 300 lists on every run, so a failing round can be repeated.
    std::mt19937 random(18);
    const char* names[] = {"Rock", "Pop", "", "Swing"};
    for (int round = 0; round < 300; ++round) {
        CBytes b;
        const int count = int(random() % 6);
        b.U16(uint32_t(count));
        CDrumTrackSettings expected;
        expected.Clear();
        const bool ordered = round % 2 == 0;
        int32_t at = 0;
        for (int i = 0; i < count; ++i) {
            const std::string name = names[random() % 4];
            // Even rounds place an entry 0 to 2 measures after the furthest end so far; odd rounds
            // start anywhere from 0 to 11, which gives overlaps and entries out of order.
            int32_t first = ordered ? at + int32_t(random() % 3) : int32_t(random() % 12);
            // The last measure runs from first - 1 to first + 2, so some ranges are empty; about
            // one in five is open instead.
            int32_t last = random() % 5 == 0 ? CDrumStyle::kOpenEnd : first + int32_t(random() % 4) - 1;
            // An open end must not be increased by 1, which would overflow. Going on from first +
            // 1 lets the next entry cut into the open one.
            at = std::max(at, last == CDrumStyle::kOpenEnd ? first + 1 : last + 1);
            b.U32(uint32_t(first)).U32(uint32_t(last)).String(3, name);
            expected.InsertRange(name, first, last);
        }
        CVersionReader reader(585, b.bytes);
        CDrumTrackSettings read;
        ASSERT_TRUE(read.Read(*reader));
        EXPECT_EQ(Describe(read), Describe(expected)) << round;
        ExpectInvariants(read, std::to_string(round));
    }
}

TEST_F(PatternList, WalkAndLoading) {
    CVersionReader reader(585, StoredList());
    CDrumTrackSettings list;
    list.Read(*reader);
    // Measure 5 lies inside Rock 4-7. The walk begins with the entry that covers the measure, not
    // with the next one to start.
    list.WalkTo(5);
    CDrumStyle* entry = list.WalkNext();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetName(), "Rock");
    entry = list.WalkNext();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetName(), "Pop");
    EXPECT_EQ(list.WalkNext(), nullptr);
    // The open Pop covers any measure from 8 on, so the walk still finds it at 1000.
    list.WalkTo(1000);
    EXPECT_EQ(list.WalkNext()->GetName(), "Pop");
    list.ResetWalk();
    EXPECT_TRUE(list.WalkNext()->IsSilence());
    EXPECT_EQ(list.CountNamed(), 2);
    // No style file exists.
    EXPECT_FALSE(list.EnsureLoaded());
    // Under a 4-beat style an event on beat 3 of a 3-beat measure of 360 ticks lies at the measure's end.
    CDrumEvent event;
    // 360 ticks over 3 beats are 120 a beat, and beat 3 gives 3 * 120 = 360, the first tick after
    // the measure. The offset is not held back to the measure.
    event.beat = 3;
    EXPECT_EQ(event.GetOffset(360, 3), 360);
    // With a style file the entries load their events.
    CDrumStyle rock;
    rock.SetName("Rock");
    rock.AddEvent(event);
    ASSERT_TRUE(rock.Save());
    // Rock's file alone is enough for success; Pop still has none.
    EXPECT_TRUE(list.EnsureLoaded());
    // A copy starts its walk afresh.
    CDrumTrackSettings copy = list;
    copy.ResetWalk();
    EXPECT_TRUE(copy.WalkNext()->IsSilence());
    EXPECT_EQ(copy, list);
}

} // namespace
