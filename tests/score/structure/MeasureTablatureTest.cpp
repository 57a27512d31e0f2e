// Converting the chords of a staff between standard and tablature notation: the staff conversions replace
// every chord by one of the other kind that sounds the same, in the same voice, with its value and dots, its
// beam, its articulations, its ties and its event's lyrics; each conversion is undone and redone exactly. A
// tablature staff keeps the articulations and ties through a save and load.
#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "ScoreBytes.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

using TChord = CTabulatureStemChunk;
using TNote = CTabulatureNoteChunk;

// Guitar and bass tunings, highest string first as the conversion takes them.
constexpr std::array<int32_t, 6> kGuitar{64, 59, 55, 50, 45, 40};
constexpr std::array<int32_t, 4> kBass{43, 38, 33, 28};
// A new head's own-staff word; the pitch then places it.
constexpr int32_t kNewHeadWord = 0x88000;

struct TabFixture {
    // An empty document takes a loaded score.
    explicit TabFixture(bool build = true) {
        history.SetOwner(&document);
        if (!build)
            return;
        document.AddPart(1, 1, 2);
        AddClef(*Measure(0), 900, 0, CClefChunk::KindTreble);
    }
    CStaff* Staff() const { return document.Grid()->GetStaff(0); }
    CMeasure* Measure(int column) const { return document.Measure(column, 0); }

    CVerticalEventChunk* Event(int column, int32_t position) {
        CVerticalEventChunk* event =
            CVerticalEventChunk::InsertVerticalEvent(&direct, Measure(column), position);
        EXPECT_NE(event, nullptr);
        return event;
    }
    // A chord in the slot whose heads sound the pitches.
    CStemChunk* Chord(CVerticalEventChunk* event, int32_t slot, int value,
                      std::initializer_list<int32_t> pitches) {
        auto* chord = dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&direct, event, slot, value));
        EXPECT_NE(chord, nullptr);
        for (int32_t pitch : pitches) {
            CNoteChunk* head = CNoteChunk::InsertNoteChunk(&direct, chord, kNewHeadWord);
            head->SetMidiPitch(pitch, &direct);
        }
        return chord;
    }

    // Everything the conversions change, in the order of the measures: the grid (staff lines, clefs, chunk
    // ids and slots), the tunings, the sound with beam and tuplet membership, the heads' and fret numbers'
    // values, articulations, ties and lyrics.
    std::string Dump() const {
        std::ostringstream out;
        out << DumpGrid(*document.Grid()) << Sound();
        for (int column = 0; column < 2; ++column) {
            const CMeasure* measure = Measure(column);
            for (int i = 0; i < measure->GetChunkCount(); ++i) {
                const CMeasureChunk* chunk = measure->GetChunk(i);
                if (const auto* clef = dynamic_cast<const CClefChunk*>(chunk)) {
                    out << "clef " << clef->GetKind() << " tuning";
                    for (int32_t pitch : clef->GetTabStringPitches())
                        out << ' ' << pitch;
                    out << '\n';
                }
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
                if (!event)
                    continue;
                out << "event " << event->GetId() << " lyrics";
                for (int line = 0; line < event->GetLyricCount(); ++line)
                    out << " '" << event->GetLyric(line).GetText() << "'";
                for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                    const CDurationChunk* voice = event->GetVoiceChunk(slot);
                    if (!voice)
                        continue;
                    out << " | v" << slot << " lv" << int(voice->GetLayoutVoice()) << " pv"
                        << voice->GetPermanentVoice() << " f" << voice->GetFermata();
                    if (const auto* chord = dynamic_cast<const CStemChunk*>(voice)) {
                        out << " art" << int(chord->GetArticulations().Get(CStemArticulations::Staccato));
                        for (int n = 0; n < chord->GetNoteCount(); ++n) {
                            const CNoteChunk* head = chord->GetNoteAt(n);
                            out << " <" << head->GetId() << " p" << head->GetMidiPitch(false) << " v"
                                << head->GetVelocity() << " tie" << IdOf(head->GetTie(1)) << '>';
                        }
                    }
                    if (const auto* chord = dynamic_cast<const TChord*>(voice)) {
                        out << " art" << int(chord->GetArticulations().Get(CStemArticulations::Staccato));
                        for (int n = 0; n < chord->GetNoteCount(); ++n) {
                            const TNote* note = chord->GetNoteAt(n);
                            out << " [" << note->GetId() << " s" << note->GetString() << " f"
                                << note->GetFret() << " v" << note->GetVelocity() << " t"
                                << note->GetTieFlags() << ']';
                        }
                    }
                }
                out << '\n';
            }
        }
        return out.str();
    }

    // What the music sounds: per event its measure (in order; positions follow the layout) and, per voice
    // slot, the kind, value, dots, beam partners and sorted pitches.
    std::string Sound() const {
        std::ostringstream out;
        for (int column = 0; column < 2; ++column) {
            const CMeasure* measure = Measure(column);
            for (int i = 0; i < measure->GetChunkCount(); ++i) {
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
                if (!event)
                    continue;
                out << column;
                for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                    const CDurationChunk* voice = event->GetVoiceChunk(slot);
                    if (!voice)
                        continue;
                    std::vector<int32_t> pitches;
                    if (const auto* chord = dynamic_cast<const CStemChunk*>(voice))
                        for (int n = 0; n < chord->GetNoteCount(); ++n)
                            pitches.push_back(chord->GetNoteAt(n)->GetMidiPitch(true));
                    if (const auto* chord = dynamic_cast<const TChord*>(voice))
                        for (int n = 0; n < chord->GetNoteCount(); ++n)
                            pitches.push_back(chord->GetNoteAt(n)->GetMidiPitch(false));
                    std::sort(pitches.begin(), pitches.end());
                    out << " v" << slot << ' ' << voice->GetNoteValue() << '.' << voice->GetDots() << " beam"
                        << (voice->GetBeam() ? int(voice->GetBeam()->GetStems().size()) : 0) << " tuplets"
                        << voice->GetTupletCount() << " :";
                    for (int32_t pitch : pitches)
                        out << ' ' << pitch;
                }
                out << '\n';
            }
        }
        return out.str();
    }

    // The markings without ids, per event in order: each voice's staccato, and per pitch (sorted) whether
    // it is tied on with the tie's side and visibility (a head's tie, or a fret number's tie flags).
    std::string Marks() const {
        std::ostringstream out;
        for (int column = 0; column < 2; ++column) {
            const CMeasure* measure = Measure(column);
            for (int i = 0; i < measure->GetChunkCount(); ++i) {
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
                if (!event)
                    continue;
                out << column;
                for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                    const CDurationChunk* voice = event->GetVoiceChunk(slot);
                    std::vector<std::string> notes;
                    if (const auto* chord = dynamic_cast<const CStemChunk*>(voice)) {
                        out << " v" << slot << " art" << int(chord->GetArticulations().Get(0));
                        for (int n = 0; n < chord->GetNoteCount(); ++n) {
                            const CNoteChunk* head = chord->GetNoteAt(n);
                            const CTieChunkData* tie = head->GetTie(1);
                            notes.push_back(std::to_string(head->GetMidiPitch(true)) +
                                            (tie ? " tie below" + std::to_string(tie->GetBelow()) +
                                                       " hidden" +
                                                       std::to_string(tie->CLongChunkData::IsHidden())
                                                 : ""));
                        }
                    }
                    if (const auto* chord = dynamic_cast<const TChord*>(voice)) {
                        out << " v" << slot << " art" << int(chord->GetArticulations().Get(0));
                        for (int n = 0; n < chord->GetNoteCount(); ++n) {
                            const TNote* note = chord->GetNoteAt(n);
                            const int32_t flags = note->GetTieFlags();
                            notes.push_back(
                                std::to_string(note->GetMidiPitch(false)) +
                                (flags & TNote::kTieToNext
                                     ? " tie below" + std::to_string((flags & TNote::kTieBelow) != 0) +
                                           " hidden" + std::to_string((flags & TNote::kTieHidden) != 0)
                                     : ""));
                        }
                    }
                    std::sort(notes.begin(), notes.end());
                    for (const std::string& note : notes)
                        out << " <" << note << '>';
                }
                out << '\n';
            }
        }
        return out.str();
    }

    // Voice 0: a staccato C major triad, then a dotted half note tied over the barline with the tie above
    // it; voice 1: a low half note; a lyric on the first event, which is answered.
    CVerticalEventChunk* BuildTiedStaccato() {
        CVerticalEventChunk* first = Event(0, 0);
        CStemChunk* triad = Chord(first, 0, CDurationChunk::kQuarter, {60, 64, 67});
        CStemArticulations staccato;
        staccato.Set(CStemArticulations::Staccato, 0xFF);
        triad->SetArticulationsWithUndo(&direct, staccato);
        Chord(first, 1, CDurationChunk::kHalf, {48});
        EXPECT_TRUE(first->SetLyricTextWithUndo(&direct, 0, "la", ' '));
        CStemChunk* held = Chord(Event(0, 0x4000), 0, CDurationChunk::kHalf, {74});
        held->SetDotsWithUndo(&direct, 1, false);
        CStemChunk* tied = Chord(Event(1, 0), 0, CDurationChunk::kQuarter, {74});
        CTieChunkData* tie = CreateTie(&direct, held->GetNoteAt(0), tied->GetNoteAt(0));
        EXPECT_NE(tie, nullptr);
        if (tie)
            tie->SetBelow(false);
        Staff()->ComputeEventTimes();
        return first;
    }

    // A step through the history, followed by what the score view does after one: relayout and event times.
    void Step(bool redo) {
        EXPECT_EQ(redo ? history.Redo() : history.Undo(), 1);
        document.score->Relayout(nullptr);
        document.score->ComputeEventTimes();
    }
    // The edit in one group; undo, redo and undo give back the dumps before and after it; the edit stays.
    template <typename Edit> std::string Convert(Edit edit) {
        const std::string before = Dump();
        transaction.Begin(1);
        edit(&transaction);
        transaction.End();
        const std::string after = Dump();
        EXPECT_NE(after, before);
        Step(false);
        EXPECT_EQ(Dump(), before);
        Step(true);
        EXPECT_EQ(Dump(), after);
        Step(false);
        EXPECT_EQ(Dump(), before);
        Step(true);
        return after;
    }

    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    COperationTransaction direct{&document, nullptr, &document.counter};
};

std::vector<const TChord*> TabChords(const CMeasure& measure) {
    std::vector<const TChord*> chords;
    for (int i = 0; i < measure.GetChunkCount(); ++i)
        if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure.GetChunk(i)))
            for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
                if (const auto* chord = dynamic_cast<const TChord*>(event->GetVoiceChunk(slot)))
                    chords.push_back(chord);
    return chords;
}

int CountTag(const CMeasure& measure, uint32_t tag) {
    int count = 0;
    for (int i = 0; i < measure.GetChunkCount(); ++i)
        if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure.GetChunk(i)))
            for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
                count += event->GetVoiceChunk(slot) && event->GetVoiceChunk(slot)->GetTag() == tag;
    return count;
}

} // namespace

TEST(MeasureTablature, TwoVoicesGoToTablatureAndBackSoundingTheSame) {
    TabFixture f;
    CVerticalEventChunk* first = f.BuildTiedStaccato();
    const int32_t middleC =
        dynamic_cast<const CStemChunk*>(first->GetVoiceChunk(0))->GetNoteAt(0)->GetPositionWord();
    const std::string sound = f.Sound();
    const std::string marks = f.Marks();

    // To six strings: every chord becomes a tablature chord in its slot, sounding the same pitches.
    f.Convert([&](COperationTransaction* t) {
        EXPECT_TRUE(f.Staff()->ConvertToTablature(t, 6, kGuitar.data(), false, nullptr));
    });
    EXPECT_EQ(f.Sound(), sound);
    EXPECT_EQ(CountTag(*f.Measure(0), CStemChunk::kTag) + CountTag(*f.Measure(1), CStemChunk::kTag), 0);
    for (int column = 0; column < 2; ++column)
        for (const TChord* chord : TabChords(*f.Measure(column))) {
            // Every fret number on a string of its own, at a fret the string reaches.
            std::vector<int32_t> strings;
            for (int n = 0; n < chord->GetNoteCount(); ++n) {
                strings.push_back(chord->GetNoteAt(n)->GetString());
                EXPECT_GE(chord->GetNoteAt(n)->GetFret(), 0);
                EXPECT_LE(chord->GetNoteAt(n)->GetFret(), 24);
            }
            std::sort(strings.begin(), strings.end());
            EXPECT_EQ(std::adjacent_find(strings.begin(), strings.end()), strings.end());
        }
    EXPECT_EQ(first->GetLyric(0).GetText(), "la");
    // The tablature chords carry the staccato and the tie (above) on to the next D.
    EXPECT_EQ(f.Marks(), marks);
    EXPECT_EQ(f.Staff()->GetLongChunkCount(), 0);

    // And back: chords again, spelled as written before (no key), on a treble clef.
    f.Convert([&](COperationTransaction* t) { f.Staff()->ConvertTabToStandard(t, nullptr); });
    EXPECT_EQ(f.Sound(), sound);
    EXPECT_EQ(CountTag(*f.Measure(0), TChord::kTag), 0);
    EXPECT_EQ(f.Staff()->GetMeasure(0)->GetStartClef()->GetKind(), CClefChunk::KindTreble);
    EXPECT_EQ(first->GetLyric(0).GetText(), "la");
    const auto* back = dynamic_cast<const CStemChunk*>(first->GetVoiceChunk(0));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetNoteCount(), 3);
    // Middle C sits on the first ledger line below the treble staff, as it did.
    EXPECT_EQ(back->GetNoteAt(0)->GetPositionWord(), middleC);
    // The staccato is back, and one tie joins the D over the barline again, above its heads.
    EXPECT_EQ(back->GetArticulations().Get(CStemArticulations::Staccato), 0xFF);
    EXPECT_EQ(f.Marks(), marks);
    EXPECT_EQ(f.Staff()->GetLongChunkCount(), 1);
}

// The bytes with the tablature records cut back to the form an earlier writer gave them: a tablature chord's
// record ends after its beam (no articulations), a fret number's after its pitch cache (no tie flags).
std::vector<uint8_t> WithoutTabMarks(std::vector<uint8_t> bytes) {
    size_t at = 6; // magic and version
    while (at + 10 <= bytes.size()) {
        const uint32_t tag = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                             uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        size_t length = size_t(bytes[at + 4]) << 8 | bytes[at + 5];
        const size_t cut = tag == TChord::kTag ? CStemArticulations::FieldCount : tag == TNote::kTag ? 1 : 0;
        if (length < 10 + cut)
            break;
        if (cut) {
            const auto end = bytes.begin() + std::ptrdiff_t(at + length);
            bytes.erase(end - std::ptrdiff_t(cut), end);
            length -= cut;
            bytes[at + 4] = uint8_t(length >> 8);
            bytes[at + 5] = uint8_t(length);
        }
        at += length;
    }
    return bytes;
}

TEST(MeasureTablature, ASavedTablatureStaffKeepsTiesAndStaccatoAndOlderRecordsStillLoad) {
    TabFixture f;
    f.BuildTiedStaccato();
    const std::string sound = f.Sound();
    const std::string marks = f.Marks();
    f.transaction.Begin(1);
    ASSERT_TRUE(f.Staff()->ConvertToTablature(&f.transaction, 6, kGuitar.data(), false, nullptr));
    f.transaction.End();
    const std::vector<uint8_t> bytes = SaveScoreBytes(*f.document.score);
    const std::vector<uint8_t> older = WithoutTabMarks(bytes);
    // Four tablature chords, six fret numbers.
    ASSERT_EQ(older.size(), bytes.size() - 4 * CStemArticulations::FieldCount - 6);

    for (bool old : {false, true}) {
        TabFixture g(false);
        ASSERT_TRUE(LoadScoreBytes(old ? older : bytes, g.document)) << old;
        EXPECT_TRUE(g.Staff()->IsTablature());
        EXPECT_EQ(g.Sound(), sound) << old;
        g.Convert([&](COperationTransaction* t) { g.Staff()->ConvertTabToStandard(t, nullptr); });
        EXPECT_EQ(g.Sound(), sound) << old;
        if (!old) {
            EXPECT_EQ(g.Marks(), marks);
            EXPECT_EQ(g.Staff()->GetLongChunkCount(), 1);
        } else {
            // Records without the marks load as tablature chords without them.
            EXPECT_EQ(g.Marks().find("tie"), std::string::npos) << g.Marks();
            EXPECT_EQ(g.Marks().find("art255"), std::string::npos) << g.Marks();
            EXPECT_EQ(g.Staff()->GetLongChunkCount(), 0);
        }
    }
}

TEST(MeasureTablature, TheLowestNotesGoToTheLowestStringOfAFourStringBass) {
    TabFixture f;
    CVerticalEventChunk* event = f.Event(0, 0);
    f.Chord(event, 0, CDurationChunk::kHalf, {28, 38, 43});
    f.Chord(f.Event(0, 0x4000), 0, CDurationChunk::kHalf, {30});
    f.Convert([&](COperationTransaction* t) {
        EXPECT_TRUE(f.Staff()->ConvertToTablature(t, 4, kBass.data(), false, nullptr));
    });
    const std::vector<const TChord*> chords = TabChords(*f.Measure(0));
    ASSERT_EQ(chords.size(), 2u);
    struct Expected {
        int32_t pitch, string, fret;
    };
    // The open low E and the F sharp above it only fit the lowest string; the chord's upper notes take the
    // open D and G strings.
    for (const auto& [chord, expected] :
         {std::pair{chords[0], std::vector<Expected>{{28, 0, 0}, {38, 2, 0}, {43, 3, 0}}},
          std::pair{chords[1], std::vector<Expected>{{30, 0, 2}}}}) {
        ASSERT_EQ(chord->GetNoteCount(), int(expected.size()));
        std::vector<const TNote*> notes;
        for (int n = 0; n < chord->GetNoteCount(); ++n)
            notes.push_back(chord->GetNoteAt(n));
        std::sort(notes.begin(), notes.end(), [](const TNote* a, const TNote* b) {
            return a->GetMidiPitch(false) < b->GetMidiPitch(false);
        });
        for (size_t n = 0; n < notes.size(); ++n) {
            EXPECT_EQ(notes[n]->GetMidiPitch(false), expected[n].pitch);
            EXPECT_EQ(notes[n]->GetString(), expected[n].string) << expected[n].pitch;
            EXPECT_EQ(notes[n]->GetFret(), expected[n].fret) << expected[n].pitch;
        }
    }
}

TEST(MeasureTablature, BeamsAndTupletsTakeTheConvertedChordsAndOneStringChangesNothing) {
    TabFixture f;
    CStemChunk* a = f.Chord(f.Event(0, 0), 0, CDurationChunk::kEighth, {67});
    CStemChunk* b = f.Chord(f.Event(0, 0x1000), 0, CDurationChunk::kEighth, {69});
    CBeamChunkData* beam = CreateBeamChunkData(&f.direct, f.Staff());
    ASSERT_NE(beam, nullptr);
    beam->Associate(&f.direct, a);
    beam->Associate(&f.direct, b);
    // A triplet of eighths after them.
    for (int32_t position : {0x4000, 0x4800, 0x5000})
        f.Chord(f.Event(0, position), 0, CDurationChunk::kEighth, {71});
    CTupletChunkData* triplet = CreateTuplet(&f.direct, f.Measure(0), 0x3F00, f.Measure(0), 0x5100);
    ASSERT_NE(triplet, nullptr);
    triplet->SetRatio(3, 2, "3");
    ASSERT_EQ(triplet->GetChunkCount(), 3);
    const std::string sound = f.Sound();
    const std::string before = f.Dump();
    f.transaction.Begin(1);
    EXPECT_FALSE(f.Staff()->ConvertToTablature(&f.transaction, 1, kGuitar.data(), false, nullptr));
    f.transaction.End();
    EXPECT_EQ(f.Dump(), before);

    f.Convert([&](COperationTransaction* t) {
        EXPECT_TRUE(f.Staff()->ConvertToTablature(t, 6, kGuitar.data(), false, nullptr));
    });
    ASSERT_EQ(beam->GetStems().size(), 2u);
    for (const CDurationChunk* chord : beam->GetStems())
        EXPECT_EQ(chord->GetTag(), TChord::kTag);
    EXPECT_EQ(f.Sound(), sound);
    f.Convert([&](COperationTransaction* t) { f.Staff()->ConvertTabToStandard(t, nullptr); });
    ASSERT_EQ(beam->GetStems().size(), 2u);
    for (const CDurationChunk* chord : beam->GetStems())
        EXPECT_EQ(chord->GetTag(), CStemChunk::kTag);
    EXPECT_EQ(f.Sound(), sound);
}

TEST(MeasureTablature, AnEventWithFourVoicesKeepsThemAllWithAndWithoutHistory) {
    for (bool history : {true, false}) {
        TabFixture f;
        CVerticalEventChunk* event = f.Event(0, 0);
        f.Chord(event, 0, CDurationChunk::kQuarter, {72});
        f.Chord(event, 1, CDurationChunk::kHalf, {65});
        f.Chord(event, 2, CDurationChunk::kEighth, {57});
        f.Chord(event, 3, CDurationChunk::kWhole, {48});
        const std::string sound = f.Sound();
        const auto toTablature = [&](COperationTransaction* t) {
            EXPECT_TRUE(f.Staff()->ConvertToTablature(t, 6, kGuitar.data(), false, nullptr));
        };
        const auto toStandard = [&](COperationTransaction* t) {
            f.Staff()->ConvertTabToStandard(t, nullptr);
        };
        if (history) {
            f.Convert(toTablature);
        } else {
            toTablature(&f.direct);
        }
        EXPECT_EQ(f.Sound(), sound) << history;
        EXPECT_EQ(TabChords(*f.Measure(0)).size(), 4u) << history;
        if (history)
            f.Convert(toStandard);
        else
            toStandard(&f.direct);
        EXPECT_EQ(f.Sound(), sound) << history;
        EXPECT_EQ(CountTag(*f.Measure(0), CStemChunk::kTag), 4) << history;
    }
}
