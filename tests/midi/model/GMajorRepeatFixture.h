#pragma once

// A small two-staff score in G major, built with the editor's own undoable edits into a document whose
// sequence is linked before the first edit, so that the model is kept in step edit by edit: one part, a
// treble and a bass staff, 4/4, three columns, the right barline of column 1 an end of repeat. Treble: a "p",
// a grace D5 on the beat before a quarter B4, a triplet G4 A4 B4, a half D5 tied over the bar line to a
// quarter D5; then a grace E5 before a quarter C5 and a half B4; then an "f", a tempo mark quarter = 60 and a
// whole G4. Bass: a whole G2; a quarter rest, a quarter B2 and a half D3; a whole G2. Every head has velocity
// 85; the treble voice plays channel 0 program 40, the bass voice channel 1 program 42.
//
// Also a row-per-event text of a sequence (absolute ticks, list order) that the tests compare with tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "MidiModelTools.h"
#include "ScoreMidiDocument.h"
#include "midi/model/MidiTrackEvent.h"
#include "score/model/ClefChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

class CGMajorRepeatFixture {
public:
    CScoreMidiDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};

    // The heads the tests edit.
    CNoteChunk* graceD5 = nullptr;
    CNoteChunk* tiedD5 = nullptr;
    CNoteChunk* tiedEndD5 = nullptr;
    CNoteChunk* graceE5 = nullptr;
    CNoteChunk* quarterC5 = nullptr;
    CNoteChunk* halfB4 = nullptr;
    CNoteChunk* wholeG4 = nullptr;

    // Note names as letter (0 = C .. 6 = B) and octave (4 = the octave of middle C).
    struct SPitch {
        int letter;
        int octave;
    };

    // Builds the score; every step is one undo group of the document's transaction. With attachFirst the
    // sequence is linked to the score before the first edit, otherwise after the last.
    void Build(bool attachFirst = true) {
        // "Sound grace notes:" at its default, before the beat.
        document.settings.AddInt(8320, false, 1);
        document.AddPart(1, 2, 3);
        // The chords, the tuplet and the marks go to the positions given here, as on a recognised page: the
        // edits leave the columns' spacing alone.
        document.score->SetAutoSpacing(false);
        if (attachFirst)
            document.midi->AttachToScore(document.score.get());
        CSystemManager* grid = document.Grid();
        Edit([&] {
            CClefChunk* clef = InsertClefChunk(&transaction, document.Measure(0, 1), 0, NewId());
            ASSERT_NE(clef, nullptr);
            clef->SetKindWithUndo(&transaction, CClefChunk::KindBass);
        });
        Edit([&] {
            for (int row = 0; row < 2; ++row) {
                CKeySignatureChunk* key = InsertKeySignature(&transaction, NewId(), document.Measure(0, row));
                ASSERT_NE(key, nullptr);
                key->ChangeWithUndo(&transaction, 1, CKeySignatureChunk::kSharps, 0);
            }
        });
        Edit([&] { ASSERT_NE(grid->GetSystem(0)->SetTimeSignature(&transaction, 4, 4), nullptr); });
        Edit([&] {
            CBarlineChunk* barline = grid->GetSystem(1)->GetRightBarline();
            ASSERT_NE(barline, nullptr);
            barline->SetParamWithUndo(&transaction, CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatEnd);
        });
        Edit([&] {
            for (int row = 0; row < 2; ++row) {
                CMidiInstrument* instrument =
                    document.Grid()->GetStaff(row)->GetVoiceInstrument(0, &document);
                ASSERT_NE(instrument, nullptr);
                instrument->SetChannel(uint8_t(row));
                ASSERT_TRUE(instrument->ChangeProgram(&transaction, uint8_t(row == 0 ? 40 : 42)));
            }
        });

        // Treble, column 0.
        CMeasure* treble0 = document.Measure(0, 0);
        Edit([&] { Dynamics(treble0, 5, 65, 0x100); });
        Edit([&] { graceD5 = Chord(treble0, 0x800, CDurationChunk::kEighth, {1, 5}, true); });
        Edit([&] { Chord(treble0, 0x1000, CDurationChunk::kQuarter, {6, 4}); });
        CNoteChunk* tripletFirst = nullptr;
        Edit([&] { tripletFirst = Chord(treble0, 0x2000, CDurationChunk::kEighth, {4, 4}); });
        Edit([&] { Chord(treble0, 0x2400, CDurationChunk::kEighth, {5, 4}); });
        Edit([&] { Chord(treble0, 0x2800, CDurationChunk::kEighth, {6, 4}); });
        Edit([&] {
            CTupletChunkData* tuplet = CreateTuplet(&transaction, treble0, 0x1f00, treble0, 0x2900);
            ASSERT_NE(tuplet, nullptr);
            tuplet->SetVoice(0);
            tuplet->SetRatioWithUndo(&transaction, 3, 2, "");
            tuplet->RebuildChunkList();
        });
        Edit([&] { tiedD5 = Chord(treble0, 0x3000, CDurationChunk::kHalf, {1, 5}); });

        // Treble, column 1.
        CMeasure* treble1 = document.Measure(1, 0);
        Edit([&] { tiedEndD5 = Chord(treble1, 0x1000, CDurationChunk::kQuarter, {1, 5}); });
        Edit([&] { ASSERT_NE(CreateTie(&transaction, tiedD5, tiedEndD5), nullptr); });
        Edit([&] { graceE5 = Chord(treble1, 0x1800, CDurationChunk::kEighth + 1, {2, 5}, true); });
        Edit([&] { quarterC5 = Chord(treble1, 0x2000, CDurationChunk::kQuarter, {0, 5}); });
        Edit([&] { halfB4 = Chord(treble1, 0x3000, CDurationChunk::kHalf, {6, 4}); });

        // Treble, column 2.
        CMeasure* treble2 = document.Measure(2, 0);
        Edit([&] { Dynamics(treble2, 8, 95, 0x100); });
        Edit([&] {
            CTempoMarkChunk* mark = InsertTempoMark(&transaction, treble2, 0x200, NewId());
            ASSERT_NE(mark, nullptr);
            mark->SetTempoWithUndo(&transaction, 4, 0, 60);
        });
        Edit([&] { wholeG4 = Chord(treble2, 0x1000, CDurationChunk::kWhole, {4, 4}); });

        // Bass.
        Edit([&] { Chord(document.Measure(0, 1), 0x1000, CDurationChunk::kWhole, {4, 2}); });
        Edit([&] {
            CVerticalEventChunk* event =
                CVerticalEventChunk::InsertVerticalEvent(&transaction, document.Measure(1, 1), 0x800);
            ASSERT_NE(event, nullptr);
            ASSERT_NE(CRestChunk::InsertRestChunk(&transaction, event, 0, CDurationChunk::kQuarter), nullptr);
        });
        Edit([&] { Chord(document.Measure(1, 1), 0x2000, CDurationChunk::kQuarter, {6, 2}); });
        Edit([&] { Chord(document.Measure(1, 1), 0x3000, CDurationChunk::kHalf, {1, 3}); });
        Edit([&] { Chord(document.Measure(2, 1), 0x1000, CDurationChunk::kWhole, {4, 2}); });

        if (!attachFirst)
            document.midi->AttachToScore(document.score.get());
    }

    // One editor step: an undo group around the edit, the columns' event times computed as the editor's
    // command ends.
    void Edit(const std::function<void()>& edit) {
        transaction.Begin(0);
        edit();
        transaction.End();
    }

    int32_t NewId() { return TakeNextObjectId(&document.counter); }

    // The position word of a pitch on the staff of the measure (its clef in force at the start).
    static int32_t WordOf(const CMeasure* measure, SPitch pitch) {
        const CClefChunk* clef = measure->GetStartClef();
        const int32_t kind = clef ? clef->GetKind() : CClefChunk::KindTreble;
        return 0x80000 | (CClefChunk::GetMiddleCWord(kind) + pitch.letter + 7 * (pitch.octave - 4));
    }

    // A one-head chord in voice 0 of a new event at the position, the head at velocity 85.
    CNoteChunk* Chord(CMeasure* measure, int32_t position, int noteValue, SPitch pitch, bool grace = false) {
        CVerticalEventChunk* event =
            CVerticalEventChunk::InsertVerticalEvent(&transaction, measure, position);
        EXPECT_NE(event, nullptr);
        if (!event)
            return nullptr;
        if (grace)
            event->SetGraceWithUndo(&transaction, true);
        auto* chord =
            dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&transaction, event, 0, noteValue));
        EXPECT_NE(chord, nullptr);
        CNoteChunk* head =
            chord ? CNoteChunk::InsertNoteChunk(&transaction, chord, WordOf(measure, pitch)) : nullptr;
        EXPECT_NE(head, nullptr);
        if (head)
            head->SetVelocityWithUndo(&transaction, 85);
        return head;
    }

    // The events of the fixture, worked out by hand: ticks absolute, rows in list order, "off" the end marker
    // of the note above it in that note's measure.
    static std::vector<std::string> Table() {
        return {
            "0 0 0 meter 4/4 120 8",
            "0 0 0 tempo 600000",
            "0 2 1440 end of track",
            "1 0 0 program 40 ch 0 auto",
            "1 0 0 key 1/0",
            // The grace at the start sounds on the beat and the quarter after it starts 20 ticks late.
            "1 0 0 note ch 0 key 74 vel 55 dur 20 notated 0/20",
            "1 0 20 off 74",
            "1 0 20 note ch 0 key 71 vel 55 dur 100 notated 0/120",
            "1 0 120 off 71",
            "1 0 120 note ch 0 key 67 vel 55 dur 40 notated 120/40",
            "1 0 160 off 67",
            "1 0 160 note ch 0 key 69 vel 55 dur 40 notated 160/40",
            "1 0 200 off 69",
            "1 0 200 note ch 0 key 71 vel 55 dur 40 notated 200/40",
            "1 0 240 off 71",
            // The tie chain has one end marker; the grace before the beat takes its last 10 ticks.
            "1 0 240 note ch 0 key 74 vel 55 dur 240 notated 240/240 tied-to",
            "1 1 480 note ch 0 key 74 vel 55 dur 110 notated 480/120 tied-from",
            "1 1 590 off 74",
            "1 1 590 note ch 0 key 76 vel 55 dur 10 notated 590/10",
            "1 1 600 off 76",
            "1 1 600 note ch 0 key 72 vel 55 dur 120 notated 600/120",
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
            "2 1 600 note ch 1 key 47 vel 85 dur 120 notated 600/120",
            "2 1 720 off 47",
            "2 1 720 note ch 1 key 50 vel 85 dur 240 notated 720/240",
            "2 1 960 off 50",
            "2 2 960 note ch 1 key 43 vel 85 dur 480 notated 960/480",
            "2 2 1440 off 43",
            "2 2 1440 end of track",
        };
    }

    void Dynamics(CMeasure* measure, int32_t kind, int32_t volume, int32_t position) {
        CDynaSymbolChunk* mark = InsertDynaSymbol(&transaction, measure, kind, position);
        ASSERT_NE(mark, nullptr);
        mark->SetVolumeWithUndo(&transaction, volume);
    }
};

namespace midi_test {

inline std::string Lines(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows)
        text += row + "\n";
    return text;
}

// One event as a table row: track, system index, absolute tick, what it is and its values. A note shows
// channel, key, velocity (and release velocity when it differs), duration, notated tick and duration, and
// its tie links; an end marker shows the key of its note.
inline std::string TableRow(int track, const CMidiTrackEvent* event) {
    std::ostringstream out;
    const CMidiMeasure* measure = event->GetMeasure();
    const int system = measure && measure->GetSystem() ? measure->GetSystem()->GetIndex() : -1;
    out << track << ' ' << system << ' ' << event->GetTime() << ' ';
    const auto* channel = dynamic_cast<const CMidiEvent*>(event);
    const auto* instrument = channel ? channel->GetInstrument() : nullptr;
    if (const auto* marker = dynamic_cast<const CMidiDurationEndEvent*>(event)) {
        const auto* note = dynamic_cast<const CMidiNote*>(marker->GetStartEvent());
        out << "off " << (note ? note->GetKey() : -1);
    } else if (const auto* note = dynamic_cast<const CMidiNote*>(event)) {
        out << "note ch " << (instrument ? int(instrument->GetChannel()) : -1) << " key " << note->GetKey()
            << " vel " << note->GetVelocity();
        if (note->GetReleaseVelocity() != note->GetVelocity())
            out << " rel " << note->GetReleaseVelocity();
        out << " dur " << note->GetDuration() << " notated " << note->GetNotatedTime() << '/'
            << note->GetNotatedDuration() << (note->GetTiedFrom() ? " tied-from" : "")
            << (note->GetTiedTo() ? " tied-to" : "");
    } else if (const auto* program = dynamic_cast<const CMidiProgramChange*>(event)) {
        out << "program " << program->GetProgram() << " ch "
            << (instrument ? int(instrument->GetChannel()) : -1)
            << (program->FollowsInstrument() ? " auto" : "");
    } else if (const auto* meter = dynamic_cast<const CMidiTimeSignature*>(event)) {
        int32_t numerator = 0;
        int32_t denominator = 0;
        int32_t clocks = 0;
        int32_t thirtySeconds = 0;
        meter->GetSignature(numerator, denominator, clocks, thirtySeconds);
        out << "meter " << numerator << '/' << denominator << ' ' << clocks << ' ' << thirtySeconds;
    } else if (const auto* tempo = dynamic_cast<const CMidiTempo*>(event)) {
        out << "tempo " << tempo->GetTempo();
    } else if (const auto* key = dynamic_cast<const CMidiMetaKeySignature*>(event)) {
        out << "key " << key->GetSharps() << '/' << key->GetMode();
    } else if (dynamic_cast<const CMidiMetaEOT*>(event)) {
        out << "end of track";
    } else {
        out << DescribeEvent(event);
    }
    return out.str();
}

// Every event of the first part as rows, track by track, measure by measure, in list order.
inline std::vector<std::string> TableRows(const CMidi& midi) {
    std::vector<std::string> rows;
    const CMidiPart* part = midi.GetPartCount() > 0 ? midi.GetPart(0) : nullptr;
    for (int t = 0; part && t < part->GetTrackCount(); ++t) {
        const CMidiTrack* track = part->GetTrack(t);
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasure(m);
            for (int e = 0; e < measure->GetEventCount(); ++e)
                rows.push_back(TableRow(t, measure->GetEvent(e)));
        }
        // The end of track is held by the track, after its measures' events.
        if (const CMidiTrackEvent* end = track->GetEndOfTrack()) {
            const std::string row = TableRow(t, end);
            if (std::find(rows.begin(), rows.end(), row) == rows.end())
                rows.push_back(row);
        }
    }
    return rows;
}

} // namespace midi_test
