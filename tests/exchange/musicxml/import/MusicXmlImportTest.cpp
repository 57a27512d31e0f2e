// The import driver: part list and staff slots, columns, MIDI instruments, positions, failures and extreme
// values.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "midi/model/MidiInstrument.h"
#include "platform/ProgressDlg.h"
#include "score/model/DurationChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "tests/exchange/musicxml/import/MusicXmlImportTestSupport.h"

namespace {

using musicxml_import_test::Attributes;
using musicxml_import_test::CImportedScore;
using musicxml_import_test::Measure;
using musicxml_import_test::Note;
using musicxml_import_test::Part;
using musicxml_import_test::PartwiseScore;
using musicxml_import_test::ScorePart;

// A part with one measure that holds an attributes element, so that the measure is read.
std::string OneMeasurePart(const std::string& id) {
    return Part(id, {Measure("1", musicxml_import_test::Attributes(1, 4, 4))});
}

TEST(MusicXmlImportDriver, EveryScorePartGetsAStaffWithItsNamesInOneNewPart) {
    CImportedScore imported;
    ASSERT_TRUE(imported.Import(PartwiseScore(
        {ScorePart("P1", "Violin", "<part-abbreviation>Vl.</part-abbreviation>"), ScorePart("P2", "Cello")},
        {OneMeasurePart("P1"), OneMeasurePart("P2")})))
        << imported.message;
    EXPECT_TRUE(imported.message.empty());
    ASSERT_EQ(imported.Score()->GetPartCount(), 1);
    ASSERT_EQ(imported.StaffCount(), 2);
    EXPECT_EQ(imported.Staff(0)->GetOwnName(), "Violin");
    EXPECT_EQ(imported.Staff(0)->GetOwnAbbreviation(), "Vl.");
    EXPECT_EQ(imported.Staff(1)->GetOwnName(), "Cello");
    // Single-staff parts are not bracketed.
    EXPECT_EQ(imported.Staff(0)->GetGroupFlags() & 0x700u, 0u);
    // The first column leaves an inch for the staff names.
    EXPECT_EQ(imported.Column(0)->GetProperty(CSystem::PropertyLeftIndent), 9144);
    EXPECT_EQ(imported.Column(0)->GetProperty(CSystem::PropertyNamePosition), -2286);
}

TEST(MusicXmlImportDriver, MeasuresGoToColumnsByTheirOrderNotTheirNumbers) {
    CImportedScore imported;
    const std::string attributes = musicxml_import_test::Attributes(1, 4, 4);
    ASSERT_TRUE(imported.Import(PartwiseScore(
        {ScorePart("P1", "A"), ScorePart("P2", "B"), ScorePart("P3", "C")},
        {Part("P1", {Measure("0", attributes), Measure("1", attributes), Measure("2", attributes)}),
         // Numbers that repeat or run backwards still count in order.
         Part("P2", {Measure("7", attributes), Measure("7", attributes), Measure("1", attributes)}),
         // A part whose id names no score part is skipped.
         Part("P9", {Measure("1", attributes), Measure("2", attributes), Measure("3", attributes),
                     Measure("4", attributes)})})));
    EXPECT_EQ(imported.ColumnCount(), 3);
    ASSERT_EQ(imported.StaffCount(), 3);
    // Every staff has its measure in every column, the part without measures too.
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            ASSERT_NE(imported.Measure(column, row), nullptr) << column << "," << row;
            EXPECT_EQ(imported.Measure(column, row)->GetStaff(), imported.Staff(row));
        }
    }
}

// The sound of voice's instrument on staff row 0.
struct SSound {
    int channel;
    int program;
    int volume;
    int pan;
};

SSound SoundOf(CImportedScore& imported, int voice) {
    CMidiInstrument* instrument = imported.Staff(0)->GetVoiceInstrumentSlot(voice);
    if (!instrument)
        return {-1, -1, -1, -1};
    return {instrument->GetChannel(), instrument->GetOwnProgram(), instrument->GetVolume(),
            instrument->GetPan()};
}

TEST(MusicXmlImportDriver, TheFirstScoreInstrumentSoundsInEveryVoice) {
    CImportedScore imported;
    const std::string instruments =
        "<score-instrument id=\"P1-I1\"><instrument-name>Grand Piano</instrument-name></score-instrument>"
        // A second instrument with the same id changes nothing.
        "<score-instrument id=\"P1-I1\"><instrument-name>Harpsichord</instrument-name></score-instrument>"
        "<midi-instrument id=\"P1-I1\"><midi-channel>3</midi-channel><midi-program>5</midi-program>"
        "<volume>80</volume><pan>-90</pan></midi-instrument>"
        // A MIDI record for an id without a score instrument is dropped.
        "<midi-instrument id=\"P1-I7\"><midi-channel>9</midi-channel></midi-instrument>";
    ASSERT_TRUE(
        imported.Import(PartwiseScore({ScorePart("P1", "Piano", instruments)}, {OneMeasurePart("P1")})));
    for (int voice = 0; voice < 4; ++voice) {
        const SSound sound = SoundOf(imported, voice);
        EXPECT_EQ(sound.channel, 2) << voice;
        EXPECT_EQ(sound.program, 4) << voice;
        EXPECT_EQ(sound.volume, 101) << voice;
        EXPECT_EQ(sound.pan, 0) << voice;
    }
    // The voices' first instruments made way: one instrument per voice in the document's list. The
    // instrument's name does not rename the staff.
    EXPECT_EQ(imported.document.instruments.GetCount(), 4);
    EXPECT_EQ(imported.Staff(0)->GetOwnName(), "Piano");
}

TEST(MusicXmlImportDriver, MidiValuesAreConvertedCheckedAndClamped) {
    struct SCase {
        const char* elements;
        int channel, program, volume, pan;
    };
    const SCase cases[] = {
        {"<volume>80</volume><pan>-90</pan>", 0, 0, 101, 0},
        {"<pan>90</pan>", 0, 0, 100, 127},
        {"<pan>0</pan><volume>100</volume>", 0, 0, 127, 63},
        {"<pan>-180</pan><volume>250</volume>", 0, 0, 127, 0},
        {"<volume>-5</volume><pan>45.5</pan>", 0, 0, 0, 95},
        {"<midi-channel>16</midi-channel><midi-program>128</midi-program>", 15, 127, 100, 64},
        {"<midi-channel>99</midi-channel><midi-program>1000</midi-program>", 15, 127, 100, 64},
        {"<midi-channel>0</midi-channel><midi-program>0</midi-program>", 0, 0, 100, 64},
        // A bad number drops its element: the defaults stay.
        {"<volume>loud</volume><pan>1e2</pan><midi-channel>3x</midi-channel><midi-program>2.5</midi-program>",
         0, 0, 100, 64},
        {"<volume></volume><midi-channel>99999999999999999999</midi-channel>", 0, 0, 100, 64},
    };
    for (const SCase& c : cases) {
        CImportedScore imported;
        const std::string instruments =
            "<score-instrument id=\"I1\"><instrument-name>Flute</instrument-name></score-instrument>"
            "<midi-instrument id=\"I1\">" +
            std::string(c.elements) + "</midi-instrument>";
        ASSERT_TRUE(
            imported.Import(PartwiseScore({ScorePart("P1", "Flute", instruments)}, {OneMeasurePart("P1")})));
        const SSound sound = SoundOf(imported, 0);
        EXPECT_EQ(sound.channel, c.channel) << c.elements;
        EXPECT_EQ(sound.program, c.program) << c.elements;
        EXPECT_EQ(sound.volume, c.volume) << c.elements;
        EXPECT_EQ(sound.pan, c.pan) << c.elements;
    }
}

TEST(MusicXmlImportDriver, AnUnpitchedInstrumentLeavesTheVoicesTheirFirstInstruments) {
    CImportedScore imported;
    const std::string instruments =
        "<score-instrument id=\"D1\"><instrument-name>Snare</instrument-name></score-instrument>"
        "<midi-instrument id=\"D1\"><midi-channel>10</midi-channel><midi-unpitched>39</midi-unpitched>"
        "<volume>10</volume></midi-instrument>";
    ASSERT_TRUE(
        imported.Import(PartwiseScore({ScorePart("P1", "Drums", instruments)}, {OneMeasurePart("P1")})));
    const CMidiInstrument plain;
    const SSound sound = SoundOf(imported, 0);
    EXPECT_EQ(sound.channel, plain.GetChannel());
    EXPECT_EQ(sound.volume, plain.GetVolume());
    EXPECT_EQ(imported.document.instruments.GetCount(), 4);
}

TEST(MusicXmlImportDriver, TheDocumentsInstrumentListHoldsOnlyTheImportedVoices) {
    CImportedScore imported;
    imported.document.instruments.CreateInstrument();
    ASSERT_TRUE(imported.Import(PartwiseScore({ScorePart("P1", "Oboe")}, {OneMeasurePart("P1")})));
    ASSERT_EQ(imported.document.instruments.GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(imported.document.instruments.GetAt(i)->GetStaffLink(), imported.Staff(0)) << i;
}

TEST(MusicXmlImportDriver, AFileThatIsNotScorePartwiseFailsWithItsMessageAndLeavesNoPart) {
    struct SCase {
        std::string text;
        std::string expected; // a piece of the message besides the file name
    };
    const SCase cases[] = {
        {"<?xml version=\"1.0\"?><score-timewise version=\"2.0\"><part-list/></score-timewise>",
         "score-timewise"},
        {"<?xml version=\"1.0\"?><opus><title>x</title></opus>", "<opus>"},
        {"<?xml version=\"1.0\"?><Score-Partwise/>", "<Score-Partwise>"},
        // Malformed: the parser's message.
        {"<?xml version=\"1.0\"?><score-partwise><part-list>", ""},
        {"", ""},
    };
    for (const SCase& c : cases) {
        CImportedScore imported;
        imported.document.instruments.CreateInstrument();
        musicxml_import_test::CScratchXml file(c.text);
        EXPECT_FALSE(imported.ImportFile(file.path)) << c.text;
        EXPECT_FALSE(imported.message.empty()) << c.text;
        EXPECT_NE(imported.message.find(file.path.filename().string()), std::string::npos)
            << imported.message;
        EXPECT_NE(imported.message.find(c.expected), std::string::npos) << imported.message;
        // Nothing was created or emptied.
        EXPECT_EQ(imported.Score()->GetPartCount(), 0) << c.text;
        EXPECT_EQ(imported.document.instruments.GetCount(), 1) << c.text;
    }
}

TEST(MusicXmlImportDriver, AMissingFileFails) {
    CImportedScore imported;
    EXPECT_FALSE(
        imported.ImportFile(std::filesystem::temp_directory_path() / "quillora-no-such-file.musicxml"));
    EXPECT_FALSE(imported.message.empty());
    EXPECT_EQ(imported.Score()->GetPartCount(), 0);
}

TEST(MusicXmlImportDriver, ProgressPhasesEndWhereTheyBegan) {
    // A phase left open would make the caller's next step a fraction of a step.
    const std::string files[] = {
        PartwiseScore({ScorePart("P1", "A"), ScorePart("P2", "B")},
                      {Part("P1", {Measure("1", Attributes(1, 4, 4) + Note("C", 4, 4, "whole")),
                                   Measure("2", Note("D", 4, 4, "whole"))}),
                       Part("P2", {Measure("1", Attributes(1, 4, 4, "<staves>2</staves>"))})}),
        "<score-timewise/>",
        "<score-partwise>",
    };
    for (const std::string& text : files) {
        CGridTestDocument document;
        CProgressDlg progress;
        musicxml_import_test::CScratchXml file(text);
        COperationTransaction transaction(&document, nullptr, &document.counter);
        CMusicXmlImport importer(document.score.get(), &progress);
        importer.Import(&transaction, file.path);
        EXPECT_EQ(transaction.GetDepth(), 0) << text;
        EXPECT_DOUBLE_EQ(progress.GetPosition(), 0.0) << text;
        progress.Step();
        EXPECT_DOUBLE_EQ(progress.GetPosition(), 1.0) << text;
    }
}

TEST(MusicXmlImportDriver, ManyPartsAndPartsWithoutMeasures) {
    // 300 single-staff parts: 300 staves in order.
    std::string scoreParts;
    std::string parts;
    for (int i = 0; i < 300; ++i) {
        const std::string id = "P" + std::to_string(i);
        scoreParts += ScorePart(id, "Staff " + std::to_string(i));
        parts += OneMeasurePart(id);
    }
    CImportedScore many;
    ASSERT_TRUE(many.Import("<score-partwise><part-list>" + scoreParts + "</part-list>" + parts +
                            "</score-partwise>"));
    ASSERT_EQ(many.StaffCount(), 300);
    EXPECT_EQ(many.Staff(0)->GetOwnName(), "Staff 0");
    EXPECT_EQ(many.Staff(299)->GetOwnName(), "Staff 299");
    EXPECT_EQ(many.ColumnCount(), 1);

    // No measures at all, and score parts without children: one part of one staff and one column.
    CImportedScore empty;
    ASSERT_TRUE(empty.Import(PartwiseScore({ScorePart("P1", "Solo"), "<score-part id=\"P2\"/>"},
                                           {"<part id=\"P1\"/>", "<part id=\"P2\"/>"})));
    EXPECT_EQ(empty.StaffCount(), 1);
    EXPECT_EQ(empty.ColumnCount(), 1);

    // No part list: the file is still a score, with the empty part.
    CImportedScore bare;
    EXPECT_TRUE(bare.Import("<score-partwise/>"));
    EXPECT_EQ(bare.StaffCount(), 1);
}

TEST(MusicXmlImportDriver, StaffSlotsAreCreatedInOrderUpToTheCap) {
    CGridTestDocument document;
    COperationTransaction transaction(&document, nullptr, &document.counter);
    CMusicXmlImport importer(document.score.get(), nullptr);
    CMusicXmlImportTestAccess access(importer);
    access.BeginImport(&transaction);
    CMusicXmlPartInfo& first = access.StartPart("P1");
    CMusicXmlPartInfo& second = access.StartPart("P2");
    CSystemManager* grid = importer.GetPart()->GetSystemManager();
    ASSERT_NE(access.GetColumn(2), nullptr);
    ASSERT_EQ(grid->GetSystemCount(), 3);

    // Slot 2 of the first part creates slots 1 and 2 directly below its slot 0, above the second part.
    CStaff* slot2 = access.GetStaffSlot(first, 2);
    ASSERT_NE(slot2, nullptr);
    ASSERT_EQ(first.slots.size(), 3u);
    EXPECT_EQ(first.voiceHasInstrument.size(), 3u);
    EXPECT_EQ(grid->IndexOfStaff(first.slots[1]), 1);
    EXPECT_EQ(grid->IndexOfStaff(slot2), 2);
    EXPECT_EQ(grid->IndexOfStaff(second.slots[0]), 3);
    // The new staves have their measures in every column.
    for (int column = 0; column < 3; ++column)
        EXPECT_NE(slot2->GetMeasure(column), nullptr);
    // Asking again gives the same staff.
    EXPECT_EQ(access.GetStaffSlot(first, 2), slot2);

    // Past the cap, or negative: nothing.
    for (int32_t i : {100, 100000, std::numeric_limits<int32_t>::max(), -1})
        EXPECT_EQ(access.GetStaffSlot(first, i), nullptr) << i;
    EXPECT_EQ(first.slots.size(), 3u);
    EXPECT_NE(access.GetStaffSlot(second, 99), nullptr);
    EXPECT_EQ(second.slots.size(), 100u);
    EXPECT_EQ(grid->GetStaffCount(), 103);

    // A negative measure index, or one far past any real score, makes no column (and allocates nothing).
    for (int32_t index : {-1, 1000000, std::numeric_limits<int32_t>::max()})
        EXPECT_EQ(access.GetColumn(index), nullptr) << index;
    EXPECT_EQ(grid->GetSystemCount(), 3);
    access.EndImport();
}

TEST(MusicXmlImportDriver, PositionStepAndFractions) {
    CGridTestDocument document;
    CMusicXmlImport importer(document.score.get(), nullptr);
    CMusicXmlImportTestAccess access(importer);

    // Divisions 2 in 3/4: a measure of 6 divisions, step 32768 / 6.
    access.SetTime(2, 3, 4);
    EXPECT_EQ(access.Step(), 5461);
    EXPECT_EQ(access.PositionFraction(0), 5460);
    EXPECT_EQ(access.PositionFraction(2), 16382);

    // Divisions 10080 in 4/4: the integer step would be 0, so positions scale by the measure's length, in
    // order, distinct and inside the measure.
    access.SetTime(10080, 4, 4);
    EXPECT_EQ(access.Step(), 0);
    EXPECT_EQ(access.MeasureLength(), 40320);
    int32_t previous = -1;
    for (int64_t p = 0; p < 40320; p += 10080) {
        const int32_t fraction = access.PositionFraction(p);
        EXPECT_GT(fraction, previous) << p;
        EXPECT_LE(fraction, 32767) << p;
        previous = fraction;
    }
    EXPECT_EQ(access.PositionFraction(40320 - 1), 32767);

    // A time signature that gives no length keeps the previous step; beat type 0 gives the step without time.
    access.SetTime(4, 4, 4);
    EXPECT_EQ(access.Step(), 2048);
    access.SetTime(0, 4, 4);
    EXPECT_EQ(access.Step(), 2048);
    access.SetTime(4, 0, 4);
    EXPECT_EQ(access.Step(), 2048);
    access.SetTime(-3, 4, 4);
    EXPECT_EQ(access.Step(), 2048);
    access.SetTime(4, 4, 0);
    EXPECT_EQ(access.Step(), 8);

    // Huge values neither overflow nor leave the measure.
    const int32_t big = std::numeric_limits<int32_t>::max();
    access.SetTime(big, big, 1);
    EXPECT_EQ(access.Step(), 0);
    EXPECT_GT(access.MeasureLength(), 0);
    EXPECT_EQ(access.PositionFraction(0), 0);
    EXPECT_EQ(access.PositionFraction(std::numeric_limits<int64_t>::max()), 32767);
    // 4 / huge is a measure of 0 divisions: the previous step stays.
    access.SetTime(1, 4, big);
    EXPECT_EQ(access.Step(), 0);
    access.SetTime(1, 1, 4);
    EXPECT_EQ(access.Step(), 32768);
    EXPECT_EQ(access.PositionFraction(0), 32767);
    EXPECT_EQ(access.PositionFraction(1000000000), 32767);
    EXPECT_EQ(access.PositionFraction(-5), 0);
    EXPECT_EQ(access.PositionFraction(std::numeric_limits<int64_t>::min()), 0);

    // The static form, as the attributes import uses it.
    EXPECT_EQ(CMusicXmlImport::ComputeStep(3, 4, 2, 8), 5461);
    EXPECT_EQ(CMusicXmlImport::ComputeStep(4, 4, 10080, 8), 0);
    EXPECT_EQ(CMusicXmlImport::ComputeStep(4, 0, 4, 77), 8);
    EXPECT_EQ(CMusicXmlImport::ComputeStep(4, 4, 0, 77), 77);
    EXPECT_EQ(CMusicXmlImport::ComputeStep(big, 1, big, 77), 0);
}

// ---- With the note and attributes import

// The non-grace events of a measure, as (position, note value of voice slot 0).
std::vector<std::pair<int32_t, int>> EventsOf(CImportedScore& imported, int column, int row) {
    std::vector<std::pair<int32_t, int>> events;
    for (CVerticalEventChunk* event : imported.Chunks<CVerticalEventChunk>(column, row)) {
        const CDurationChunk* chunk = event->GetVoiceChunk(0);
        events.emplace_back(event->GetPosition(), chunk ? chunk->GetNoteValue() : -1);
    }
    return events;
}

TEST(MusicXmlImportDriver, APartOfTwoStavesIsBracketedAndItsSecondStaffTakesTheFirstsName) {
    CImportedScore imported;
    ASSERT_TRUE(imported.Import(PartwiseScore(
        {ScorePart("P1", "Piano", "<part-abbreviation>Pno.</part-abbreviation>"), ScorePart("P2", "Flute")},
        {Part("P1", {Measure("1", Attributes(1, 4, 4, "<staves>2</staves>"))}), OneMeasurePart("P2")})));
    ASSERT_EQ(imported.StaffCount(), 3);
    EXPECT_EQ(imported.Staff(0)->GetGroupFlags() & 0x700u, 0x300u);
    EXPECT_EQ(imported.Staff(1)->GetGroupFlags() & 0x700u, 0x500u);
    EXPECT_EQ(imported.Staff(2)->GetGroupFlags() & 0x700u, 0u);
    EXPECT_EQ(imported.Staff(1)->GetOwnName(), "Piano");
    EXPECT_EQ(imported.Staff(1)->GetOwnAbbreviation(), "Pno.");
    EXPECT_EQ(imported.Staff(2)->GetOwnName(), "Flute");
}

TEST(MusicXmlImportDriver, APickupMeasureNumberedZeroTakesTheFirstColumn) {
    CImportedScore imported;
    ASSERT_TRUE(imported.Import(PartwiseScore(
        {ScorePart("P1", "Solo")},
        {Part("P1", {Measure("0", Attributes(1, 4, 4) + Note("C", 4, 4, "whole")),
                     Measure("1", Note("D", 4, 2, "half")), Measure("2", Note("E", 4, 1, "quarter"))})})));
    ASSERT_EQ(imported.ColumnCount(), 3);
    // Note values: whole 2, half 3, quarter 4.
    for (int column = 0; column < 3; ++column) {
        const auto events = EventsOf(imported, column, 0);
        ASSERT_EQ(events.size(), 1u) << column;
        EXPECT_EQ(events[0].second, 2 + column) << column;
    }
}

TEST(MusicXmlImportDriver, NotesArePlacedAtTheirPositionFractions) {
    // As the measure is read, before the finishing pass spaces the columns.
    struct SCase {
        int divisions, beats, beatType, duration;
        std::vector<int32_t> expected; // empty: in order, distinct and inside the measure
    };
    const SCase cases[] = {
        // Divisions 2 in 3/4: step 5461, quarters at p = 0, 2, 4.
        {2, 3, 4, 2, {5460, 16382, 27304}},
        // Divisions 10080 in 4/4: the step would be 0; the positions scale by the measure's length.
        {10080, 4, 4, 10080, {}},
    };
    for (const SCase& c : cases) {
        CGridTestDocument document;
        COperationTransaction transaction(&document, nullptr, &document.counter);
        CMusicXmlImport importer(document.score.get(), nullptr);
        CMusicXmlImportTestAccess access(importer);
        access.BeginImport(&transaction);
        access.StartPart("P1");
        std::string notes;
        for (int i = 0; i < c.beats; ++i)
            notes += Note("C", 4, c.duration);
        ASSERT_TRUE(
            access.ImportMeasureText(Measure("1", Attributes(c.divisions, c.beats, c.beatType) + notes), 0));
        std::vector<int32_t> positions;
        CMeasure* cell = importer.GetPart()->GetSystemManager()->GetSystem(0)->GetMeasure(0);
        for (int i = 0; i < cell->GetChunkCount(); ++i) {
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(cell->GetChunk(i)))
                positions.push_back(event->GetPosition());
        }
        access.EndImport();
        ASSERT_EQ(positions.size(), size_t(c.beats)) << c.divisions;
        if (!c.expected.empty()) {
            EXPECT_EQ(positions, c.expected);
        }
        for (size_t i = 0; i < positions.size(); ++i) {
            EXPECT_GE(positions[i], 0) << c.divisions;
            EXPECT_LE(positions[i], 32767) << c.divisions;
            if (i > 0) {
                EXPECT_GT(positions[i], positions[i - 1]) << c.divisions;
            }
        }
    }
}

TEST(MusicXmlImportDriver, NotesStayInOrderAfterTheColumnsAreSpaced) {
    CImportedScore imported;
    ASSERT_TRUE(imported.Import(PartwiseScore(
        {ScorePart("P1", "Solo")},
        {Part("P1", {Measure("1", Attributes(10080, 4, 4) + Note("C", 4, 10080) + Note("D", 4, 10080) +
                                      Note("E", 4, 10080) + Note("F", 4, 10080))})})));
    const auto events = EventsOf(imported, 0, 0);
    ASSERT_EQ(events.size(), 4u);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_GE(events[i].first, 0);
        EXPECT_LE(events[i].first, 32767);
        if (i > 0) {
            EXPECT_GT(events[i].first, events[i - 1].first);
        }
    }
}

TEST(MusicXmlImportDriver, ExtremeMeasureAttributesImportSafely) {
    // Divisions 0 and 2^31 are dropped, beat type 0 keeps the step without time, a staff far past the cap
    // places nothing: each file imports and its notes stay inside their measures.
    const char* attributes[] = {
        "<attributes><divisions>0</divisions><time><beats>4</beats><beat-type>4</beat-type></time></"
        "attributes>",
        "<attributes><divisions>2147483648</divisions></attributes>",
        "<attributes><divisions>2147483647</divisions><time><beats>2147483647</beats><beat-type>1</beat-type>"
        "</time></attributes>",
        "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>0</beat-type></time></"
        "attributes>",
        "<attributes><divisions>1</divisions><staves>100000</staves></attributes>",
    };
    for (const char* first : attributes) {
        CImportedScore imported;
        ASSERT_TRUE(imported.Import(PartwiseScore(
            {ScorePart("P1", "Solo")},
            {Part("P1", {Measure("1", first + Note("C", 4, 1000000000) + Note("D", 4, 1) +
                                          Note("E", 4, 1, "quarter", "<staff>100000</staff>"))})})))
            << first;
        EXPECT_LE(imported.StaffCount(), CMusicXmlImport::kMaxStaffSlots) << first;
        for (const auto& event : EventsOf(imported, 0, 0)) {
            EXPECT_GE(event.first, 0) << first;
            EXPECT_LE(event.first, 32767) << first;
        }
    }
}

} // namespace
