// The sequence "as performed": the G-major fixture with performance markings made by the editor's own edits
// plays them in its sounding values while its notated values keep mirroring the score; and a file whose
// markings carry values out of every sensible range still opens into a sound sequence.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "MidiModelComparison.h"
#include "MidiModelTools.h"
#include "ScoreMidiDocument.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/undo/Operation.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The chord in voice 0 of the event at the position of the measure, or null.
CStemChunk* ChordAt(CMeasure* measure, int32_t position) {
    for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
        if (event && event->GetPosition() == position)
            return dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0));
    }
    return nullptr;
}

// The events of the first part that belong to the notation (none a group generated, no end markers) by
// their notated values: track, system, notated tick, key and notated duration of notes, the table row of
// every other event.
std::vector<std::string> NotatedRows(const CMidi& midi) {
    std::vector<std::string> rows;
    const CMidiPart* part = midi.GetPart(0);
    for (int t = 0; t < part->GetTrackCount(); ++t) {
        const CMidiTrack* track = part->GetTrack(t);
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasure(m);
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                const CMidiTrackEvent* event = measure->GetEvent(e);
                if (event->GetGeneratingGroup() || dynamic_cast<const CMidiDurationEndEvent*>(event))
                    continue;
                const auto* note = dynamic_cast<const CMidiNote*>(event);
                if (!note) {
                    rows.push_back(midi_test::TableRow(t, event));
                    continue;
                }
                rows.push_back(
                    std::to_string(t) + " " + std::to_string(measure->GetSystem()->GetIndex()) + " " +
                    std::to_string(note->GetNotatedTime()) + " note key " + std::to_string(note->GetKey()) +
                    " notated " + std::to_string(note->GetNotatedDuration()) +
                    (note->GetTiedFrom() ? " tied-from" : "") + (note->GetTiedTo() ? " tied-to" : ""));
            }
        }
    }
    return rows;
}

// The fixture's table as the markings of the test below make it sound: the triplet staccato (40 → 20), C5
// accented (55 + 25 % = 68, its release velocity as written), the bass B2 under the slur lengthened by 25 %
// (the slur's last note as written), the bass whole note of column 2 under a hairpin from 70 to 100 at the
// hairpin's begin velocity (its only note).
std::vector<std::string> PerformedTable() {
    return {
        "0 0 0 meter 4/4 120 8",
        "0 0 0 tempo 600000",
        "0 2 1440 end of track",
        "1 0 0 program 40 ch 0 auto",
        "1 0 0 key 1/0",
        "1 0 0 note ch 0 key 74 vel 55 dur 20 notated 0/20",
        "1 0 20 off 74",
        "1 0 20 note ch 0 key 71 vel 55 dur 100 notated 0/120",
        "1 0 120 off 71",
        "1 0 120 note ch 0 key 67 vel 55 dur 20 notated 120/40",
        "1 0 140 off 67",
        "1 0 160 note ch 0 key 69 vel 55 dur 20 notated 160/40",
        "1 0 180 off 69",
        "1 0 200 note ch 0 key 71 vel 55 dur 20 notated 200/40",
        "1 0 220 off 71",
        "1 0 240 note ch 0 key 74 vel 55 dur 240 notated 240/240 tied-to",
        "1 1 480 note ch 0 key 74 vel 55 dur 110 notated 480/120 tied-from",
        "1 1 590 off 74",
        "1 1 590 note ch 0 key 76 vel 55 dur 10 notated 590/10",
        "1 1 600 off 76",
        "1 1 600 note ch 0 key 72 vel 68 rel 55 dur 120 notated 600/120",
        "1 1 720 off 72",
        "1 1 720 note ch 0 key 71 vel 55 dur 240 notated 720/240",
        "1 1 960 off 71",
        "1 2 960 tempo 1000000",
        "1 2 960 note ch 0 key 67 vel 80 dur 480 notated 960/480",
        "1 2 1440 off 67",
        "1 2 1440 end of track",
        "2 0 0 program 42 ch 1 auto",
        "2 0 0 key 1/0",
        "2 0 0 note ch 1 key 43 vel 85 dur 480 notated 0/480",
        "2 0 480 off 43",
        "2 1 600 note ch 1 key 47 vel 85 dur 150 notated 600/120",
        "2 1 720 note ch 1 key 50 vel 85 dur 240 notated 720/240",
        "2 1 750 off 47",
        "2 1 960 off 50",
        "2 2 960 note ch 1 key 43 vel 70 dur 480 notated 960/480",
        "2 2 1440 off 43",
        "2 2 1440 end of track",
    };
}

// The performance groups of the staccato, the accent, the slur and the hairpin are needed here; enable the
// test once they exist.
TEST(PerformedScore, TheMarkingsChangeOnlyTheSoundingValues) {
    CGMajorRepeatFixture plain;
    plain.Build(true);
    CGMajorRepeatFixture fixture;
    fixture.Build(true);
    COperationTransaction* t = &fixture.transaction;
    CMidi& midi = *fixture.document.midi;
    const int before = fixture.history.CountUndoable();
    fixture.Edit([&] {
        for (int32_t position : {0x2000, 0x2400, 0x2800}) {
            CStemChunk* chord = ChordAt(fixture.document.Measure(0, 0), position);
            ASSERT_NE(chord, nullptr);
            chord->ChangeArticulationWithUndo(t, 1, true);
        }
    });
    fixture.Edit([&] { fixture.quarterC5->GetStemChunk()->ChangeArticulationWithUndo(t, 3, true); });
    fixture.Edit([&] {
        ASSERT_NE(CreateSlurWithUndo(t, fixture.document.Measure(1, 1), 0x1f00,
                                     fixture.document.Measure(1, 1), 0x3100),
                  nullptr);
    });
    fixture.Edit([&] {
        CHairpinChunkData* hairpin =
            CreateHairpin(t, fixture.document.Measure(2, 1), 0xf00, fixture.document.Measure(2, 1), 0x1100,
                          CDynamicsChunkData::kTypeLouder);
        ASSERT_NE(hairpin, nullptr);
        hairpin->SetVelocityRangeWithUndo(t, 70, 100);
    });
    const int edits = fixture.history.CountUndoable() - before;
    ASSERT_EQ(edits, 4);

    EXPECT_EQ(midi_test::Lines(midi_test::TableRows(midi)), midi_test::Lines(PerformedTable()));
    // The notated times, keys and lengths stay those the score writes; of the groups only the hairpin also
    // writes a notated value, the velocity of its notes.
    EXPECT_EQ(midi_test::Lines(NotatedRows(midi)), midi_test::Lines(NotatedRows(*plain.document.midi)));
    CMidiNote* underHairpin = ChordAt(fixture.document.Measure(2, 1), 0x1000)->GetFirstNote()->GetMidiNote();
    ASSERT_NE(underHairpin, nullptr);
    EXPECT_EQ(underHairpin->GetNotatedVelocity(), 70);
    EXPECT_EQ(midi_test::Check(midi), "");
    EXPECT_EQ(midi_test::CheckScoreLinks(midi), "");

    // Recomputing every measure again changes nothing; a fresh build gives the same model.
    midi.ApplyAllChanges(true);
    EXPECT_EQ(midi_test::Lines(midi_test::TableRows(midi)), midi_test::Lines(PerformedTable()));
    EXPECT_EQ(midi_test::FreshBuildDifferences(midi, fixture.document.score.get()), "");

    // Undoing the markings gives back the written table, redoing them the performed one, each equal to a
    // fresh build.
    for (int i = 0; i < edits; ++i) {
        ASSERT_EQ(fixture.history.Undo(), 1);
        EXPECT_EQ(midi_test::FreshBuildDifferences(midi, fixture.document.score.get()), "") << "undo " << i;
    }
    EXPECT_EQ(midi_test::Lines(midi_test::TableRows(midi)), midi_test::Lines(CGMajorRepeatFixture::Table()));
    for (int i = 0; i < edits; ++i) {
        ASSERT_EQ(fixture.history.Redo(), 1);
        EXPECT_EQ(midi_test::FreshBuildDifferences(midi, fixture.document.score.get()), "") << "redo " << i;
    }
    EXPECT_EQ(midi_test::Lines(midi_test::TableRows(midi)), midi_test::Lines(PerformedTable()));
}

// A two-chord tremolo may join the last chord of a measure to the first of the next: a note value or dots
// given to one chord pass to the other, and the other's measure plays its new length too (a chord of the
// pair lasting half its value).
TEST(PerformedScore, ATremoloPartnerInTheNextMeasureTakesTheNewLengthInItsMidiMeasure) {
    CGMajorRepeatFixture fixture;
    fixture.Build(true);
    CMidi& midi = *fixture.document.midi;
    CStemChunk* halfD3 = ChordAt(fixture.document.Measure(1, 1), 0x3000);
    CStemChunk* wholeG2 = ChordAt(fixture.document.Measure(2, 1), 0x1000);
    ASSERT_NE(halfD3, nullptr);
    ASSERT_NE(wholeG2, nullptr);
    fixture.Edit([&] { ASSERT_NE(CreateTremolo(&fixture.transaction, halfD3, wholeG2), nullptr); });
    struct SCase {
        const char* name;
        std::function<void()> edit;
        int32_t lengthOfG2;
    };
    const SCase cases[] = {
        {"quarter", [&] { halfD3->SetDurationValueWithUndo(&fixture.transaction, CDurationChunk::kQuarter); },
         60},
        {"dotted", [&] { halfD3->SetDotsWithUndo(&fixture.transaction, 1, false); }, 90},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.Edit(c.edit);
        EXPECT_EQ(wholeG2->GetFirstNote()->GetMidiNote()->GetNotatedDuration(), c.lengthOfG2);
        EXPECT_EQ(midi_test::FreshBuildDifferences(midi, fixture.document.score.get()), "");
        ASSERT_EQ(fixture.history.Undo(), 1);
        EXPECT_EQ(midi_test::FreshBuildDifferences(midi, fixture.document.score.get()), "") << "undone";
        ASSERT_EQ(fixture.history.Redo(), 1);
        EXPECT_EQ(midi_test::FreshBuildDifferences(midi, fixture.document.score.get()), "") << "redone";
    }
}

// ---- Bad input

// The body of the first record with the tag in a saved score, as an offset into the bytes; 0 when there is
// none. Records follow the 6-byte header: tag, u16 length of the whole record, u32 id.
size_t RecordBody(const Bytes& bytes, uint32_t tag) {
    for (size_t record = 6; record + 10 <= bytes.size();) {
        const size_t length = size_t(bytes[record + 4]) << 8 | bytes[record + 5];
        if (length < 10)
            break;
        const uint32_t recordTag = uint32_t(bytes[record]) << 24 | uint32_t(bytes[record + 1]) << 16 |
                                   uint32_t(bytes[record + 2]) << 8 | bytes[record + 3];
        if (recordTag == tag)
            return record + 10;
        record += length;
    }
    return 0;
}

// One marking with a value the editor never makes: what it adds to the fixture (through the model's own
// setters where they store the value as it comes) and, for a value no setter stores, the bytes it patches
// into the saved file (false when its record is missing).
struct SGuardCase {
    const char* name;
    std::function<void(CGMajorRepeatFixture&)> mark;
    std::function<bool(Bytes&)> patch;
};

// The two-chord tremolo's strokes byte (after the common 13 bytes and the two chord ids), which no setter
// stores outside 1..4.
std::function<bool(Bytes&)> PatchTremoloStrokes(uint8_t strokes) {
    return [strokes](Bytes& bytes) {
        const size_t body = RecordBody(bytes, CLongTremoloChunkData::kTag);
        if (body == 0 || body + 22 > bytes.size())
            return false;
        bytes[body + 21] = strokes;
        return true;
    };
}

CStemChunk* ChordOf(CNoteChunk* head) {
    return head ? head->GetStemChunk() : nullptr;
}

void SetArticulationBytes(CStemChunk* chord, const std::vector<std::pair<int, uint8_t>>& fields) {
    ASSERT_NE(chord, nullptr);
    CStemArticulations record = chord->GetArticulations();
    for (const auto& [field, value] : fields)
        record.Set(field, value);
    chord->SetArticulations(record);
}

std::vector<SGuardCase> GuardCases() {
    auto trill = [](int32_t level) {
        return [level](CGMajorRepeatFixture& f) {
            CTrillChunkData* line = CreateTrill(&f.transaction, f.document.Measure(0, 0), 0x1f00,
                                                f.document.Measure(1, 0), 0x3100);
            ASSERT_NE(line, nullptr);
            line->SetValue(level);
        };
    };
    auto twoChordTremolo = [](CGMajorRepeatFixture& f) {
        // The quarter C5 and the half B4 after it.
        ASSERT_NE(
            CreateTremolo(&f.transaction, ChordOf(f.quarterC5), ChordAt(f.document.Measure(1, 0), 0x3000)),
            nullptr);
    };
    auto fermata = [](int32_t percentage, bool onRest) {
        return [percentage, onRest](CGMajorRepeatFixture& f) {
            CMeasure* measure = f.document.Measure(onRest ? 1 : 2, onRest ? 1 : 0);
            CVerticalEventChunk* event = nullptr;
            for (int i = 0; !event && i < measure->GetChunkCount(); ++i)
                event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
            ASSERT_NE(event, nullptr);
            CDurationChunk* chunk = event->GetVoiceChunk(0);
            ASSERT_NE(chunk, nullptr);
            chunk->SetFermata(-1);
            chunk->SetFermataPercentage(percentage);
        };
    };
    auto hairpin = [](int32_t begin, int32_t end) {
        return [begin, end](CGMajorRepeatFixture& f) {
            CHairpinChunkData* line =
                CreateHairpin(&f.transaction, f.document.Measure(0, 0), 0x1f00, f.document.Measure(1, 0),
                              0x3100, CDynamicsChunkData::kTypeLouder);
            ASSERT_NE(line, nullptr);
            line->SetBeginVelocity(begin);
            line->SetEndVelocity(end);
        };
    };
    auto tempoLine = [](int32_t begin, int32_t end) {
        return [begin, end](CGMajorRepeatFixture& f) {
            CAccelerandoChunkData* line =
                CreateAccelerando(&f.transaction, f.document.Measure(0, 0), 0x1f00, f.document.Measure(2, 0),
                                  0x1100, CAccelerandoChunkData::kTypeAccelerando);
            ASSERT_NE(line, nullptr);
            line->SetBeginValue(begin);
            line->SetEndValue(end);
        };
    };
    auto noTempo = [](CGMajorRepeatFixture& f) {
        // Quarter = 0 from the start and in column 2: every tempo event holds 0 µs.
        f.document.score->SetDefaultTempoDirect(4, 0, 0);
        for (int i = 0; i < f.document.Measure(2, 0)->GetChunkCount(); ++i) {
            if (auto* mark = dynamic_cast<CTempoMarkChunk*>(f.document.Measure(2, 0)->GetChunk(i)))
                mark->SetTempo(4, 0, 0, true);
        }
    };
    auto articulations = [](std::vector<std::pair<int, uint8_t>> fields) {
        return [fields](CGMajorRepeatFixture& f) {
            for (CNoteChunk* head : {f.graceD5, f.tiedD5, f.tiedEndD5, f.graceE5, f.quarterC5, f.wholeG4})
                SetArticulationBytes(ChordOf(head), fields);
        };
    };
    std::vector<std::pair<int, uint8_t>> everyByte;
    for (int field = 0; field < CStemArticulations::FieldCount; ++field)
        everyByte.emplace_back(field, 0xFF);
    std::vector<std::pair<int, uint8_t>> signBits;
    for (int field = 0; field < CStemArticulations::FieldCount; ++field)
        signBits.emplace_back(field, 0x80);
    auto none = [](Bytes&) { return true; };
    return {
        {"trill speed 0", trill(0), none},
        {"trill speed 0 in a level of 64", trill(64), none},
        {"trill speed 63", trill(63), none},
        {"tremolo of 255 strokes", articulations({{CStemArticulations::TremoloStrokes, 255}}), none},
        {"tremolo of 128 strokes", articulations({{CStemArticulations::TremoloStrokes, 128}}), none},
        {"tremolo of 64 strokes", articulations({{CStemArticulations::TremoloStrokes, 64}}), none},
        {"two-chord tremolo of 255 strokes", twoChordTremolo, PatchTremoloStrokes(255)},
        {"two-chord tremolo of 0 strokes", twoChordTremolo, PatchTremoloStrokes(0)},
        {"fermata of 0 %", fermata(0, false), none},
        {"fermata of -20 %", fermata(236, false), none},
        {"fermata of 0 % on a rest", fermata(0, true), none},
        {"fermata of 255 %", fermata(255, false), none},
        {"tempo of 0 µs under a fermata and an accelerando",
         [&](CGMajorRepeatFixture& f) {
             noTempo(f);
             fermata(50, false)(f);
             fermata(50, true)(f);
             tempoLine(100, 150)(f);
         },
         none},
        {"accelerando from 0 % to 0 %", tempoLine(0, 0), none},
        {"accelerando from 0 % to 65535 %", tempoLine(0, 65535), none},
        {"ritardando from 65535 % to 1 %", tempoLine(65535, 1), none},
        {"every articulation byte 0xFF", articulations(everyByte), none},
        {"every articulation byte 0x80", articulations(signBits), none},
        {"staccato and tenuto of 127 %, accent of 127 %",
         articulations({{CStemArticulations::Staccato, 1},
                        {CStemArticulations::Tenuto, 1},
                        {CStemArticulations::Accent, 1},
                        {CStemArticulations::StaccatoPercentage, 127},
                        {CStemArticulations::TenutoPercentage, 127},
                        {CStemArticulations::AccentPercentage, 127}}),
         none},
        {"staccato of 0 %",
         articulations({{CStemArticulations::Staccato, 1}, {CStemArticulations::StaccatoPercentage, 0}}),
         none},
        {"glissando ending before its start",
         [](CGMajorRepeatFixture& f) {
             ASSERT_NE(CreateGlissando(&f.transaction, f.quarterC5, f.tiedD5), nullptr);
         },
         none},
        {"glissando whose end moves before its start",
         [](CGMajorRepeatFixture& f) {
             // The last triplet note (tick 200) to the tied D5 (240) that glides on: the half-duration
             // adjustment moves the end to 120.
             CNoteChunk* start = ChordAt(f.document.Measure(0, 0), 0x2800)->GetFirstNote();
             ASSERT_NE(CreateGlissando(&f.transaction, start, f.tiedD5), nullptr);
             ASSERT_NE(CreateGlissando(&f.transaction, f.tiedD5, f.quarterC5), nullptr);
         },
         none},
        {"hairpin from 200 to 255", hairpin(200, 255), none},
        {"hairpin from 255 to 0", hairpin(255, 0), none},
    };
}

// Every note of the sequence sounds and is written for at least one tick, and starts at or after tick 0.
std::string NotesWithoutLength(const CMidi& midi) {
    std::string problems;
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        const CMidiPart* part = midi.GetPart(p);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            const CMidiTrack* track = part->GetTrack(t);
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                const CMidiMeasure* measure = track->GetMeasure(m);
                for (int e = 0; e < measure->GetEventCount(); ++e) {
                    const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(e));
                    if (!note || dynamic_cast<const CMidiDurationEndEvent*>(note))
                        continue;
                    if (note->GetDuration() <= 0 || note->GetTime() < 0 ||
                        (!note->GetGeneratingGroup() && note->GetNotatedDuration() <= 0))
                        problems += midi_test::DescribeEvent(note) + "\n";
                }
            }
        }
    }
    return problems;
}

TEST(PerformedScore, AFileWithMarkingValuesOutOfRangeOpensIntoASoundSequence) {
    for (const SGuardCase& c : GuardCases()) {
        SCOPED_TRACE(c.name);
        CGMajorRepeatFixture fixture;
        fixture.Build(true);
        fixture.Edit([&] { c.mark(fixture); });
        if (HasFatalFailure())
            return;
        Bytes bytes = SavedBytes(*fixture.document.score);
        ASSERT_TRUE(c.patch(bytes)) << "the record to patch is missing";

        CScoreMidiDocument opened;
        ASSERT_TRUE(OpenAsDocument(bytes, bytes.size(), opened));
        const CMidi& midi = *opened.midi;
        EXPECT_EQ(NotesWithoutLength(midi), "");
        EXPECT_EQ(midi_test::Check(midi), "");
        EXPECT_EQ(midi_test::CheckScoreLinks(midi), "");
        // Recomputing every measure once more finds the same model as a fresh build.
        opened.midi->ApplyAllChanges(true);
        EXPECT_EQ(NotesWithoutLength(midi), "");
        EXPECT_EQ(midi_test::FreshBuildDifferences(*opened.midi, opened.score.get()), "");
    }
}

} // namespace
