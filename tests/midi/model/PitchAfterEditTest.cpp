// The pitch state derived from the score (each head's diatonic index and accidental in force, every
// column's pitch context, the pitches the kept MIDI model plays and MusicXML exports) follows every edit,
// undo and redo: at every step it equals what a fresh save and reload of the score gives.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MidiModelComparison.h"
#include "ScoreMidiDocument.h"
#include "exchange/musicxml/MusicXmlWriter.h"
#include "midi/model/MidiNote.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StaffSelector.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/All8ChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Position words on the own staff: step 0 is the bottom line (E4 under a treble clef), step 4 the middle
// line.
constexpr int32_t kE4 = 0x88000;
constexpr int32_t kD4 = 0x87FFF;
constexpr int32_t kMiddleLine = 0x88004;

// Every note head of the score, part by part, row by row, column by column, in list order.
std::vector<CNoteChunk*> HeadsOf(const CScore& score) {
    std::vector<CNoteChunk*> heads;
    ForEachMeasure(score, [&heads](int, int, int, const CMeasure* measure) {
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
            for (int32_t slot = 0; event && slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                const auto* chord = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(slot));
                for (int n = 0; chord && n < chord->GetNoteCount(); ++n)
                    heads.push_back(chord->GetNoteAt(n));
            }
        }
    });
    return heads;
}

// The first part as MusicXML text, written to a file of its own and read back.
std::string MusicXmlOf(CScore& score) {
    static int files = 0;
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) /
                                       ("pitch-after-edit-" + std::to_string(++files) + ".xml");
    CMusicXmlWriter writer(&score, path);
    writer.SetDateSource([](int& y, int& m, int& d) { y = 2024, m = 1, d = 2; });
    EXPECT_TRUE(writer.Write(nullptr, 0)) << writer.GetMessage();
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(path);
    return text;
}

class PitchAfterEdit : public ::testing::Test {
protected:
    CScoreMidiDocument document;
    COperationTransaction direct{&document, nullptr, &document.counter};
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    int32_t nextId = 5000;

    // A chord of one head (position word, written accidental) in a new vertical event at the position.
    CNoteChunk* AddNote(CMeasure* measure, int32_t position, int value, int32_t word,
                        uint8_t accidental = 0) {
        auto event = std::make_unique<CVerticalEventChunk>(nextId++);
        event->SetMeasurePosition(position);
        CVerticalEventChunk* added = event.get();
        EXPECT_TRUE(measure->AddChunk(event.release()));
        auto chord = std::make_unique<CStemChunk>(nextId++, value, 0);
        CStemChunk* stem = chord.get();
        int32_t voice = 0;
        EXPECT_TRUE(added->TakeVoiceChunk(chord.release(), voice));
        auto* head = new CNoteChunk(nextId++, word, accidental);
        EXPECT_TRUE(stem->AddNote(head));
        return head;
    }
    // What a loader does after building a score: clefs and keys linked, event times and pitch contexts
    // computed; then the MIDI model is built and applied, as the document's open path does.
    void RefreshAndAttach() {
        CSystemManager* grid = document.Grid();
        for (int row = 0; row < grid->GetStaffCount(); ++row) {
            grid->GetStaff(row)->RelinkClefs();
            grid->GetStaff(row)->LinkKeySignatures();
        }
        for (int column = 0; column < grid->GetSystemCount(); ++column) {
            CSystem* system = grid->GetSystem(column);
            system->ComputeEventTimes(false);
            for (int row = 0; row < system->GetMeasureCount(); ++row)
                system->GetMeasure(row)->UpdatePitchContext();
        }
        document.midi->AttachToScore(document.score.get());
        document.midi->ApplyAllChanges(true);
    }
    static int32_t KeyOf(const CNoteChunk* head) {
        const auto* note = dynamic_cast<const CMidiNote*>(head->GetCounterpart());
        return note ? note->GetKey() : -1;
    }
    // Every head's pitch, diatonic index, accidental in force and kept MIDI key, and (withMusicXml) the
    // MusicXML export, equal those of the score saved and opened again. (The export also writes the page
    // layout, which edits that remove staves leave as it was until the part is laid out again.)
    void ExpectAgreesWithReload(bool withMusicXml = true) {
        CScoreMidiDocument fresh;
        const std::vector<uint8_t> bytes = SavedBytes(*document.score);
        ASSERT_TRUE(OpenAsDocument(bytes, bytes.size(), fresh));
        const std::vector<CNoteChunk*> kept = HeadsOf(*document.score);
        const std::vector<CNoteChunk*> reloaded = HeadsOf(*fresh.score);
        ASSERT_EQ(kept.size(), reloaded.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            SCOPED_TRACE("head " + std::to_string(i));
            EXPECT_EQ(kept[i]->GetMidiPitch(false), reloaded[i]->GetMidiPitch(false));
            EXPECT_EQ(kept[i]->GetDiatonicIndex(), reloaded[i]->GetDiatonicIndex());
            EXPECT_EQ(kept[i]->GetAccidentalInForce(), reloaded[i]->GetAccidentalInForce());
            EXPECT_EQ(KeyOf(kept[i]), reloaded[i]->GetMidiPitch(false));
            EXPECT_EQ(KeyOf(reloaded[i]), reloaded[i]->GetMidiPitch(false));
        }
        if (withMusicXml) {
            EXPECT_EQ(MusicXmlOf(*document.score), MusicXmlOf(*fresh.score));
        }
    }
};

// ---- A moved head and the accidental it carries through its measure

struct MoveCase {
    const char* name;
    // Moves the head a step down, with undo.
    std::function<void(CNoteChunk*, COperationTransaction&)> move;
};

class PitchAfterMove : public PitchAfterEdit, public ::testing::WithParamInterface<MoveCase> {};

// Two flats, 4/4: a quarter E4 (Eb), an eighth E4 with a natural, an eighth E4 that the natural carries
// (64). Moving the natural to D4 leaves the third note Eb again; undo gives its natural back.
TEST_P(PitchAfterMove, TheCarriedAccidentalFollowsTheMoveItsUndoAndItsRedo) {
    document.AddPart(1, 1, 1);
    CMeasure* measure = document.Measure(0, 0);
    AddClef(*measure, nextId++, 0, CClefChunk::KindTreble);
    CKeySignatureChunk* key = InsertKeySignature(&direct, nextId++, measure);
    ASSERT_NE(key, nullptr);
    key->ChangeWithUndo(&direct, 2, CKeySignatureChunk::kFlats, 0);
    ASSERT_NE(document.Grid()->GetSystem(0)->SetTimeSignature(&direct, 4, 4), nullptr);
    CNoteChunk* first = AddNote(measure, 0x1000, CDurationChunk::kQuarter, kE4);
    CNoteChunk* natural = AddNote(measure, 0x3000, CDurationChunk::kEighth, kE4, CNoteChunk::kNatural);
    CNoteChunk* third = AddNote(measure, 0x4000, CDurationChunk::kEighth, kE4);
    RefreshAndAttach();
    ASSERT_EQ(first->GetMidiPitch(false), 63);
    ASSERT_EQ(natural->GetMidiPitch(false), 64);
    ASSERT_EQ(third->GetMidiPitch(false), 64);
    ExpectAgreesWithReload();

    transaction.Begin(0);
    GetParam().move(natural, transaction);
    transaction.End();
    ASSERT_EQ(natural->GetPositionWord(), kD4);
    EXPECT_EQ(natural->GetMidiPitch(false), 62);
    EXPECT_EQ(third->GetMidiPitch(false), 63);
    EXPECT_EQ(third->GetAccidentalInForce(), -1);
    EXPECT_EQ(KeyOf(third), 63);
    ExpectAgreesWithReload();

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(third->GetMidiPitch(false), 64);
    EXPECT_EQ(third->GetAccidentalInForce(), 0);
    EXPECT_EQ(KeyOf(third), 64);
    ExpectAgreesWithReload();

    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(third->GetMidiPitch(false), 63);
    EXPECT_EQ(KeyOf(third), 63);
    ExpectAgreesWithReload();
}

INSTANTIATE_TEST_SUITE_P(
    Moves, PitchAfterMove,
    ::testing::Values(MoveCase{"SetPositionWithUndo",
                               [](CNoteChunk* head, COperationTransaction& t) {
                                   head->SetPositionWithUndo(&t, kD4, false);
                               }},
                      MoveCase{"ShiftPitchWithUndo",
                               [](CNoteChunk* head, COperationTransaction& t) {
                                   head->GetStemChunk()->ShiftPitchWithUndo(&t, -1, 0);
                               }},
                      MoveCase{"ShiftSelectedPitches",
                               [](CNoteChunk* head, COperationTransaction& t) {
                                   head->GetStemChunk()->Select();
                                   head->GetStemChunk()->GetMeasure()->ShiftSelectedPitches(&t, -1, 0);
                               }}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// ---- Notes that an undo brings back

struct RestoreCase {
    const char* name;
    // Takes the quarter of the first staff's first measure away, with undo.
    std::function<void(CScoreMidiDocument&, COperationTransaction&)> remove;
};

class PitchAfterRestore : public PitchAfterEdit, public ::testing::WithParamInterface<RestoreCase> {};

// Two staves, two columns, a quarter on the middle line of the first measure (diatonic index 41 under the
// default treble clef). Whatever path takes it away, its undo brings it back with its pitch context: the
// saved file is the first one byte for byte, and redo gives the edited file again.
TEST_P(PitchAfterRestore, UndoGivesTheHeadItsPitchContextBack) {
    document.AddPart(1, 2, 2);
    AddNote(document.Measure(0, 0), 0x2000, CDurationChunk::kQuarter, kMiddleLine);
    RefreshAndAttach();
    ASSERT_EQ(HeadsOf(*document.score).at(0)->GetDiatonicIndex(), 41);
    const std::vector<uint8_t> before = SavedBytes(*document.score);

    transaction.Begin(0);
    GetParam().remove(document, transaction);
    transaction.End();
    ASSERT_TRUE(HeadsOf(*document.score).empty());
    const std::vector<uint8_t> edited = SavedBytes(*document.score);

    ASSERT_EQ(history.Undo(), 1);
    const std::vector<CNoteChunk*> heads = HeadsOf(*document.score);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0]->GetDiatonicIndex(), 41);
    EXPECT_EQ(heads[0]->GetMidiPitch(false), 71);
    EXPECT_EQ(KeyOf(heads[0]), 71);
    EXPECT_EQ(SavedBytes(*document.score), before);
    ExpectAgreesWithReload(false);

    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(SavedBytes(*document.score), edited);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PitchAfterRestore,
    ::testing::Values(
        RestoreCase{"ClearMeasure",
                    [](CScoreMidiDocument& d, COperationTransaction& t) {
                        ASSERT_TRUE(d.Measure(0, 0)->ClearContents(&t, false));
                    }},
        RestoreCase{"ClearStaff", [](CScoreMidiDocument& d,
                                     COperationTransaction& t) { d.Grid()->GetStaff(0)->Clear(&t); }},
        RestoreCase{"DeleteStaff",
                    [](CScoreMidiDocument& d, COperationTransaction& t) {
                        ASSERT_TRUE(d.Grid()->GetStaff(0)->Delete(&t));
                    }},
        RestoreCase{"DeleteColumn",
                    [](CScoreMidiDocument& d, COperationTransaction& t) {
                        ASSERT_TRUE(d.Grid()->GetSystem(0)->Delete(&t));
                    }},
        RestoreCase{"DeletePart",
                    [](CScoreMidiDocument& d, COperationTransaction& t) {
                        ASSERT_TRUE(d.score->DeletePart(d.score->GetPart(0), &t));
                    }},
        RestoreCase{"MultiMeasureRest",
                    [](CScoreMidiDocument& d, COperationTransaction& t) {
                        ASSERT_TRUE(d.Grid()->GetSystem(0)->SetMultiRest(&t, 2));
                    }},
        RestoreCase{"RepeatLast",
                    [](CScoreMidiDocument& d, COperationTransaction& t) {
                        d.Measure(0, 0)->MakeRepeatLastMeasure(&t);
                    }},
        RestoreCase{"DeleteVoice", [](CScoreMidiDocument& d,
                                      COperationTransaction& t) { d.Measure(0, 0)->DeleteVoice(&t, 0); }},
        RestoreCase{"DeleteSelection",
                    [](CScoreMidiDocument& d, COperationTransaction& t) {
                        d.Measure(0, 0)->SelectMeasure();
                        d.score->DeleteSelection(&t);
                    }}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// A note entered, undone and redone is re-created with its pitch context: the file equals the one saved
// after the entry.
TEST_F(PitchAfterEdit, ANoteReEnteredByRedoKeepsItsPitchContext) {
    document.AddPart(1, 1, 2);
    RefreshAndAttach();
    transaction.Begin(0);
    ASSERT_NE(document.Measure(0, 0)->InsertNoteAt(&transaction, 71, 0.0, 0, 0), nullptr);
    transaction.End();
    ASSERT_EQ(HeadsOf(*document.score).at(0)->GetDiatonicIndex(), 41);
    const std::vector<uint8_t> entered = SavedBytes(*document.score);

    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(history.Redo(), 1);
    const std::vector<CNoteChunk*> heads = HeadsOf(*document.score);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0]->GetDiatonicIndex(), 41);
    EXPECT_EQ(SavedBytes(*document.score), entered);
    ExpectAgreesWithReload();
}

// An octave line takes the chords of its voice that stand between its markers, also those an edit brings
// there: a chord moved under the line sounds an octave higher, as after a reload, and undo and redo follow.
TEST_F(PitchAfterEdit, AChordMovedUnderAnOctaveLineSoundsAnOctaveHigher) {
    document.AddPart(1, 1, 1);
    CMeasure* measure = document.Measure(0, 0);
    CNoteChunk* under = AddNote(measure, 0x1000, CDurationChunk::kQuarter, kE4);
    CNoteChunk* outside = AddNote(measure, 0x7000, CDurationChunk::kQuarter, kE4);
    RefreshAndAttach();
    transaction.Begin(0);
    ASSERT_NE(CreateOctaveLine(&transaction, measure, 0x0800, measure, 0x2000, CAll8ChunkData::kTypeAlta),
              nullptr);
    transaction.End();
    ASSERT_EQ(under->GetMidiPitch(false), 76);
    ASSERT_EQ(outside->GetMidiPitch(false), 64);

    transaction.Begin(0);
    outside->GetStemChunk()->GetVerticalEvent()->SetPositionWithUndo(&transaction, 0x1800);
    transaction.End();
    EXPECT_EQ(outside->GetMidiPitch(false), 76);
    ExpectAgreesWithReload();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(outside->GetMidiPitch(false), 64);
    ExpectAgreesWithReload();
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(outside->GetMidiPitch(false), 76);
    ExpectAgreesWithReload();
}

// Between edits, without a transaction that ends, reading a pitch settles the measure it stands in.
TEST_F(PitchAfterEdit, AReadAfterAnEditWithoutTransactionSeesTheNewContext) {
    document.AddPart(1, 1, 1);
    CMeasure* measure = document.Measure(0, 0);
    CNoteChunk* sharp = AddNote(measure, 0x1000, CDurationChunk::kQuarter, kE4, CNoteChunk::kSharp);
    CNoteChunk* later = AddNote(measure, 0x3000, CDurationChunk::kQuarter, kE4);
    RefreshAndAttach();
    ASSERT_EQ(later->GetMidiPitch(false), 65);

    sharp->SetPositionWithUndo(&direct, kD4, false);
    EXPECT_EQ(later->GetAccidentalInForce(), 0);
    EXPECT_EQ(later->GetMidiPitch(false), 64);
}

// A head tied over the bar line copies the alteration in force of the head the tie comes from. When an
// edit in the first measure changes that alteration, the head in the next measure follows.
TEST_F(PitchAfterEdit, AnAlterationATieCarriesOverTheBarLineFollowsItsFirstHead) {
    document.AddPart(1, 1, 2);
    CNoteChunk* sharp =
        AddNote(document.Measure(0, 0), 0x1000, CDurationChunk::kQuarter, kE4, CNoteChunk::kSharp);
    CNoteChunk* first = AddNote(document.Measure(0, 0), 0x6000, CDurationChunk::kQuarter, kE4);
    CNoteChunk* tied = AddNote(document.Measure(1, 0), 0x1000, CDurationChunk::kQuarter, kE4);
    ASSERT_NE(first->CreateTieWithUndo(&direct, tied, false, false), nullptr);
    RefreshAndAttach();
    ASSERT_EQ(tied->GetAccidentalInForce(), 1);
    ASSERT_EQ(KeyOf(tied), 65);
    ExpectAgreesWithReload();

    transaction.Begin(0);
    sharp->SetPositionWithUndo(&transaction, kD4, false);
    transaction.End();
    EXPECT_EQ(first->GetAccidentalInForce(), 0);
    EXPECT_EQ(tied->GetAccidentalInForce(), 0);
    EXPECT_EQ(KeyOf(tied), 64);
    ExpectAgreesWithReload();

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(tied->GetAccidentalInForce(), 1);
    EXPECT_EQ(KeyOf(tied), 65);
    ExpectAgreesWithReload();
}

// ---- Staves reordered

// A chord of the lower staff puts a sharp F4 on the staff above, which carries to a later F4 there. When
// the two staves change places the chord's staff is the top one: its cross-staff head has no staff above any
// more and the later F4 nothing carried, as a reload finds them.
TEST_F(PitchAfterEdit, PermutedStavesLeaveNoCrossStaffAccidentalBehind) {
    document.AddPart(1, 2, 1);
    CMeasure* upper = document.Measure(0, 0);
    CMeasure* lower = document.Measure(0, 1);
    AddClef(*upper, nextId++, 0, CClefChunk::KindTreble);
    AddClef(*lower, nextId++, 0, CClefChunk::KindBass);
    CNoteChunk* own = AddNote(lower, 0x1000, CDurationChunk::kQuarter, 0x88002);
    auto* crossing = new CNoteChunk(nextId++, kStaffSelectorAbove | 0x8001, CNoteChunk::kSharp);
    ASSERT_TRUE(own->GetStemChunk()->AddNote(crossing));
    CNoteChunk* later = AddNote(upper, 0x3000, CDurationChunk::kQuarter, 0x88001);
    RefreshAndAttach();
    ASSERT_EQ(crossing->GetMidiPitch(false), 66);
    ASSERT_EQ(later->GetMidiPitch(false), 66);
    ASSERT_EQ(later->GetAccidentalInForce(), 1);
    ExpectAgreesWithReload();

    const std::array<int32_t, 2> swap{1, 0};
    transaction.Begin(0);
    document.Grid()->GetSystem(0)->PermuteStaves(swap.data(), 2, &transaction, 0);
    transaction.End();
    ASSERT_EQ(document.Measure(0, 0), lower);
    EXPECT_EQ(later->GetMidiPitch(false), 65);
    EXPECT_EQ(later->GetAccidentalInForce(), 0);
    EXPECT_EQ(KeyOf(later), 65);
    ExpectAgreesWithReload();

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(later->GetMidiPitch(false), 66);
    EXPECT_EQ(later->GetAccidentalInForce(), 1);
    EXPECT_EQ(crossing->GetMidiPitch(false), 66);
    ExpectAgreesWithReload();
}

// A chord of the upper staff has a head on the staff below, where an earlier sharp E3 carries to it (E#3,
// 53). When the lower staff is deleted no visitor is left to drop: the head reads its own staff, with nothing
// carried, as a reload finds it; undo gives the sharp back and redo takes it again.
TEST_F(PitchAfterEdit, ADeletedStaffTakesTheAccidentalItCarriedToACrossStaffHead) {
    document.AddPart(1, 2, 1);
    CMeasure* upper = document.Measure(0, 0);
    CMeasure* lower = document.Measure(0, 1);
    AddClef(*upper, nextId++, 0, CClefChunk::KindTreble);
    AddClef(*lower, nextId++, 0, CClefChunk::KindBass);
    AddNote(lower, 0x1000, CDurationChunk::kQuarter, 0x88005, CNoteChunk::kSharp);
    CNoteChunk* own = AddNote(upper, 0x3000, CDurationChunk::kQuarter, 0x88004);
    auto* crossing = new CNoteChunk(nextId++, kStaffSelectorBelow | 0x8005, 0);
    ASSERT_TRUE(own->GetStemChunk()->AddNote(crossing));
    RefreshAndAttach();
    ASSERT_EQ(crossing->GetMidiPitch(false), 53);
    ASSERT_EQ(crossing->GetAccidentalInForce(), 1);
    ExpectAgreesWithReload();

    transaction.Begin(0);
    ASSERT_TRUE(document.Grid()->GetStaff(1)->Delete(&transaction));
    transaction.End();
    EXPECT_EQ(crossing->GetAccidentalInForce(), 0);
    EXPECT_EQ(crossing->GetMidiPitch(false), 72);
    EXPECT_EQ(KeyOf(crossing), 72);
    ExpectAgreesWithReload(false);

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(crossing->GetAccidentalInForce(), 1);
    EXPECT_EQ(KeyOf(crossing), 53);
    ExpectAgreesWithReload(false);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(crossing->GetAccidentalInForce(), 0);
    EXPECT_EQ(KeyOf(crossing), 72);
    ExpectAgreesWithReload(false);
}

// ---- Keys that cells take along

// Three sharps from the first column of the upper staff; two flats from the first column of the lower staff,
// no accidentals from its second. Swapping the second cells takes the key of none into the upper staff, where
// the third column carries it: the kept MIDI model gives the upper track one key event for it, in the second
// column, as a fresh build does (none left in the third column, none written into the track the cell left),
// and so do undo and redo.
TEST_F(PitchAfterEdit, SwappedCellsLeaveTheMidiKeyEventsAFreshBuildGives) {
    document.AddPart(1, 2, 3);
    document.Measure(0, 0)->SetKeySignature(&direct, 3, CKeySignatureChunk::kSharps, false);
    document.Measure(0, 1)->SetKeySignature(&direct, 2, CKeySignatureChunk::kFlats, false);
    document.Measure(1, 1)->SetKeySignature(&direct, 0, CKeySignatureChunk::kSharps, false);
    RefreshAndAttach();
    ASSERT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");

    CSystemManager* grid = document.Grid();
    transaction.Begin(0);
    ASSERT_TRUE(SwapMeasureCells(&transaction, grid->GetStaff(1), grid->GetSystem(1), grid->GetStaff(0),
                                 grid->GetSystem(1)));
    transaction.End();
    ASSERT_NE(document.Measure(2, 0)->GetKeySignature(), nullptr);
    EXPECT_EQ(document.Measure(2, 0)->GetKeySignature()->GetSignedKey(), 0);
    EXPECT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");
}

} // namespace
