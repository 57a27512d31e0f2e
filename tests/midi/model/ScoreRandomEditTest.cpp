// Random edits of a whole score, the way a careful user tries the editor: every kind of edit the model
// offers, each in one undo group, at random places of a score of two parts (a braced pair of staves and a
// single staff). After every edit, its undo and its redo:
//  - undo saves the bytes the score saved before the edit, redo the bytes it saved after it;
//  - a save loads and saves again to the same bytes;
//  - every note head sounds the MIDI pitch, and carries the diatonic index and the accidental in force, that
//    a fresh reload of the save gives it;
//  - every measure holds the visitors (of pedals, pedal steps, cross-staff events) a fresh reload gives it,
//    so that the score plays before a reload as it plays after it;
//  - the kept MIDI model is sound, linked and equal to a fresh build of the score.
//
// CI runs the seeds of kSeeds. QUILLORA_RANDOM_EDIT_SEEDS=n runs seeds 1..n instead,
// QUILLORA_RANDOM_EDIT_STEPS=n that many steps per seed, and QUILLORA_RANDOM_EDIT_DUMP=1 prints every step's
// kind and, on a failure, the measures' chunk lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MidiModelComparison.h"
#include "MidiModelTools.h"
#include "ScoreMidiDocument.h"
#include "platform/ProgressDlg.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The seeds CI runs, each for kSteps steps.
constexpr unsigned kSeeds[] = {1, 2, 3, 4, 5};
// Used when QUILLORA_RANDOM_EDIT_STEPS is unset or empty: with the five seeds above that makes 5 x
// 200 = 1000 edits. A recorded edit costs three checked saves (edit, undo, redo), and a fourth
// when the step ends undone, so the running time grows with this number several times over.
constexpr int kSteps = 200;

// The kinds of edit.
enum class EEdit {
    InsertNote,
    InsertRest,
    AddHead,
    DeleteHead,
    DeleteVoiceChunk,
    DeleteEvent,
    MoveEvent,
    MoveHead,
    Accidental,
    SetPitch,
    ShiftChord,
    ShiftToStaff,
    ShiftSelected,
    NoteValue,
    Dots,
    Voice,
    Velocity,
    Grace,
    StartClef,
    ClefRange,
    Key,
    Meter,
    Barline,
    Ending,
    Text,
    Lyric,
    Dynamics,
    PedalMark,
    TempoMark,
    DeleteSymbol,
    TieToNext,
    TieAny,
    Untie,
    Slur,
    Hairpin,
    Crescendo,
    Trill,
    Articulation,
    Glissando,
    TwoChordTremolo,
    Arpeggio,
    Fermata,
    TempoLine,
    MarkingValues,
    OctaveLine,
    Tuplet,
    PedalLine,
    DeleteSpanning,
    InsertStaff,
    DeleteStaff,
    InsertColumn,
    DeleteColumn,
    InsertPart,
    DeletePart,
    SwapCells,
    PermuteStaves,
    ClearMeasure,
    ClearStaff,
    ClearAll,
    DeleteVoice,
    MultiRest,
    RepeatLast,
    DeleteSelection,
    DeleteSelectedMeasures,
    StaffNames,
    Respace,
};

// Ties an edit to the words a failure prints for it: the name goes into the step's trace and the
// dump, and has no part in choosing or performing the edit.
struct SEditKind {
    EEdit edit;
    const char* name;
};

// Run draws from this table, not from the enum, so an enumerator without an entry here would never
// be tried and a repeated one would come up twice as often. The order counts too: the random
// number picks an index, so inserting or moving an entry gives every seed another sequence of
// edits.
constexpr SEditKind kKinds[] = {
    {EEdit::InsertNote, "insert note"},
    {EEdit::InsertRest, "insert rest"},
    {EEdit::AddHead, "add head to chord"},
    {EEdit::DeleteHead, "delete head"},
    {EEdit::DeleteVoiceChunk, "delete chord or rest"},
    {EEdit::DeleteEvent, "delete vertical event"},
    {EEdit::MoveEvent, "move vertical event"},
    {EEdit::MoveHead, "move head"},
    {EEdit::Accidental, "accidental"},
    {EEdit::SetPitch, "set MIDI pitch"},
    {EEdit::ShiftChord, "shift chord"},
    {EEdit::ShiftToStaff, "shift chord to another staff"},
    {EEdit::ShiftSelected, "shift selected chords"},
    {EEdit::NoteValue, "note value"},
    {EEdit::Dots, "dots"},
    {EEdit::Voice, "voice"},
    {EEdit::Velocity, "velocity"},
    {EEdit::Grace, "grace flag"},
    {EEdit::StartClef, "start clef"},
    {EEdit::ClefRange, "clef change"},
    {EEdit::Key, "key signature"},
    {EEdit::Meter, "time signature"},
    {EEdit::Barline, "barline type"},
    {EEdit::Ending, "ending"},
    {EEdit::Text, "text"},
    {EEdit::Lyric, "lyric"},
    {EEdit::Dynamics, "dynamics mark"},
    {EEdit::PedalMark, "pedal mark"},
    {EEdit::TempoMark, "tempo mark"},
    {EEdit::DeleteSymbol, "delete symbol"},
    {EEdit::TieToNext, "tie to next"},
    {EEdit::TieAny, "tie to any head"},
    {EEdit::Untie, "untie"},
    {EEdit::Slur, "slur"},
    {EEdit::Hairpin, "hairpin"},
    {EEdit::Crescendo, "crescendo line"},
    {EEdit::Trill, "trill"},
    {EEdit::Articulation, "articulation"},
    {EEdit::Glissando, "glissando"},
    {EEdit::TwoChordTremolo, "two-chord tremolo"},
    {EEdit::Arpeggio, "arpeggio"},
    {EEdit::Fermata, "fermata"},
    {EEdit::TempoLine, "accelerando or ritardando line"},
    {EEdit::MarkingValues, "values of a marking"},
    {EEdit::OctaveLine, "octave line"},
    {EEdit::Tuplet, "tuplet"},
    {EEdit::PedalLine, "pedal line"},
    {EEdit::DeleteSpanning, "delete spanning symbol"},
    {EEdit::InsertStaff, "insert staff"},
    {EEdit::DeleteStaff, "delete staff"},
    {EEdit::InsertColumn, "insert column"},
    {EEdit::DeleteColumn, "delete column"},
    {EEdit::InsertPart, "insert part"},
    {EEdit::DeletePart, "delete part"},
    {EEdit::SwapCells, "swap cells"},
    {EEdit::PermuteStaves, "permute staves"},
    {EEdit::ClearMeasure, "clear measure"},
    {EEdit::ClearStaff, "clear staff"},
    {EEdit::ClearAll, "clear part"},
    {EEdit::DeleteVoice, "delete voice"},
    {EEdit::MultiRest, "multi-measure rest"},
    {EEdit::RepeatLast, "repeat last measure"},
    {EEdit::DeleteSelection, "delete selected chords and rests"},
    {EEdit::DeleteSelectedMeasures, "delete selected measures"},
    {EEdit::StaffNames, "staff names and entry"},
    {EEdit::Respace, "respace column"},
};

// An empty variable counts as unset. Text that does not start with a number reads as 0 through
// atoi: for the seeds that means the CI list, for the dump it means off, and for the steps it
// means that just the score as built is checked.
int EnvironmentNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

// A failed save is recorded with EXPECT, which does not stop the function, so the bytes written so
// far still come back. Callers find out through HasFailure.
Bytes Save(CScore& score) {
    CZudWriter writer;
    EXPECT_TRUE(CScoreFile::SaveZud(score, writer, false));
    return Bytes(writer.Data(), writer.Data() + writer.Size());
}

// Loads the bytes into the document's (fresh) score and times it as opening a document does.
bool Load(const Bytes& bytes, CGridTestDocument& target) {
    // CZudReader reads from a CZudWriter, so the bytes are first written one by one into a writer
    // that stands in for the file.
    CZudWriter stream;
    for (uint8_t byte : bytes)
        stream.WriteU8(byte);
    CZudReader reader(stream, &target);
    if (!CScoreFile::LoadZud(*target.score, &target, reader).ok)
        return false;
    // No MIDI sequence is attached here, unlike in OpenAsDocument: the reloaded scores are
    // compared by their bytes, their heads and their chunks, none of which goes through the kept
    // MIDI model.
    target.score->ComputeEventTimes();
    return true;
}

// Where two saves part: the offset, and the record (tag and id) that holds it. Empty when they are equal.
std::string FirstDifference(const Bytes& expected, const Bytes& actual) {
    if (expected == actual)
        return "";
    // When one save is the beginning of the other, the loop stops at the end of the shorter one,
    // and that length is the offset reported. If the expected save is the shorter one, no record
    // of it reaches that offset, so the message ends after the sizes and the offset.
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    std::ostringstream out;
    out << "sizes " << expected.size() << "/" << actual.size() << ", first difference at byte " << at;
    // Records follow the 6-byte header: tag, u16 length of the whole record, u32 id.
    for (size_t record = 6; record + 10 <= expected.size();) {
        // The length is big-endian and counts the 10 bytes of tag, length and id as well: bytes
        // 0x01 0x2C give 300, so a record at offset 6 is followed by one at 306.
        const size_t length = size_t(expected[record + 4]) << 8 | expected[record + 5];
        // A length below the 10 header bytes cannot belong to a record. Without this stop a length
        // of 0 would leave the offset where it is and the loop would never end.
        if (length < 10)
            break;
        // Records are visited in ascending order, so the first one that ends beyond the difference
        // is the one that holds it.
        if (at < record + length) {
            // The id is big-endian as well: bytes 00 00 13 88 read as 5000, the number that
            // ChunkLists prints after the # for the same object.
            const uint32_t id = uint32_t(expected[record + 6]) << 24 | uint32_t(expected[record + 7]) << 16 |
                                uint32_t(expected[record + 8]) << 8 | expected[record + 9];
            out << ", byte " << at - record << " of record '"
                << std::string(expected.begin() + std::ptrdiff_t(record),
                               expected.begin() + std::ptrdiff_t(record + 4))
                << "' #" << id << " (length " << length << "):";
            // Past the file header both saves agree up to the difference, so the record begins at
            // the same offset in both, and the expected record's extent serves for both lists. The
            // actual save may end earlier, hence the second bound in the inner loop.
            for (const Bytes* bytes : {&expected, &actual}) {
                out << " [";
                for (size_t i = record + 10; i < record + length && i < bytes->size(); ++i)
                    out << (i == record + 10 ? "" : " ") << int((*bytes)[i]);
                out << "]";
            }
            break;
        }
        record += length;
    }
    return out.str();
}

// Every head of the score, in grid order, with the MIDI pitch it sounds, its diatonic index and the
// alteration in force: one line each.
std::string HeadPitches(const CScore& score) {
    // The text names a head by its place (part, staff, column, event, voice, index) and not by an
    // id, so the live score and its reload can be compared line by line even though their heads
    // are different objects.
    std::ostringstream out;
    ForEachMeasure(score, [&out](int p, int row, int column, const CMeasure* measure) {
        int eventIndex = 0;
        for (CMeasureChunk* chunk = measure ? measure->FindNextChunk(nullptr, 0) : nullptr; chunk;
             chunk = measure->FindNextChunk(chunk, 0)) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
            if (!event)
                continue;
            for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                // The cast gives null for a rest and for an empty slot, and the loop below then
                // has nothing to visit.
                const auto* chord = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(slot));
                for (int n = 0; chord && n < chord->GetNoteCount(); ++n) {
                    const CNoteChunk* head = chord->GetNoteAt(n);
                    out << "part " << p << " staff " << row << " column " << column << " event " << eventIndex
                        << " voice " << slot << " head " << n << " word " << head->GetPositionWord()
                        << ": pitch " << head->GetMidiPitch(false) << " index " << head->GetDiatonicIndex()
                        << " oct " << chord->GetOctaveShift() << " in force " << head->GetAccidentalInForce()
                        << "\n";
                }
            }
            // Counts vertical events alone, as other chunks are skipped before this point. A clef
            // or text standing between two events therefore does not change the event numbers in
            // the lines.
            ++eventIndex;
        }
    });
    return out.str();
}

// Every measure's derived chunks (the visitors a grand staff's pedals and cross-staff events give the other
// staff, the pieces of spanning symbols) as tag@position (a piece as its tag), sorted: one line per measure
// that holds any. They are never saved, so a reload makes them afresh from what the file holds; the live
// score must hold the same.
std::string DerivedChunks(const CScore& score) {
    // Repeated entries stay in the list, so a measure that holds the same visitor twice differs
    // from one that holds it once. That is how an edit or undo that adds a visitor a second time
    // shows up.
    std::ostringstream out;
    ForEachMeasure(score, [&out](int p, int row, int column, const CMeasure* measure) {
        std::vector<std::string> derived;
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
            const CMeasureChunk* chunk = measure->GetChunk(i);
            // A spanning symbol's piece takes its place from its extent, not from its position.
            if (chunk->IsLongChunk())
                derived.push_back(TagText(chunk->GetTag()));
            else if (chunk->IsDerived())
                derived.push_back(TagText(chunk->GetTag()) + "@" + std::to_string(chunk->GetPosition()));
        }
        if (derived.empty())
            return;
        // The order in which visitors were added depends on the edits made so far, while a reload
        // adds them in its own order. Sorting leaves only the question of which ones are there.
        std::sort(derived.begin(), derived.end());
        out << "part " << p << " staff " << row << " column " << column << ":";
        for (const std::string& chunk : derived)
            out << " " << chunk;
        out << "\n";
    });
    return out.str();
}

// Every measure's chunks as tag#id@position, for reading a failure (QUILLORA_RANDOM_EDIT_DUMP=1).
std::string ChunkLists(const CScore& score) {
    // Keeps the chunks in list order and with their ids, unlike DerivedChunks. A failure caused by
    // the order of chunks, or by an object that came back under another id, can thus be read from
    // the two lists.
    std::ostringstream out;
    ForEachMeasure(score, [&out](int p, int row, int column, const CMeasure* measure) {
        out << "part " << p << " staff " << row << " column " << column << " #" << IdOf(measure) << ":";
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
            const CMeasureChunk* chunk = measure->GetChunk(i);
            out << " " << TagText(chunk->GetTag()) << "#" << chunk->GetId() << "@" << chunk->GetPosition();
        }
        out << "\n";
    });
    return out.str();
}

// The parameter is the seed. Run seeds the generator, lets Build make the score and then calls
// Step again and again: Collect lists what can be edited, Edit changes one thing through the
// recording transaction, and CheckedSave tests the result after the edit, its undo and its redo.
// The save in current links the steps, since it is what the next undo has to give back. A failure
// ends the run, because every later check would start from a score already known to be wrong.
class ScoreRandomEdit : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        // The mode is set on the class and not on an object, so it would stay on for later tests
        // in the same program. TearDown switches it off again.
        CProgressDlg::SetQuietMode(true);
        history.SetOwner(&document);
    }
    void TearDown() override { CProgressDlg::SetQuietMode(false); }

    // ---- The score
    // A grand staff (treble and bass, braced, in a key) of four columns in 4/4 and a single staff of three,
    // each measure holding a few notes and rests in two voices; its MIDI model attached.
    void Build() {
        // From none to three sharps or flats. The same key goes to every staff of both parts.
        const int keyCount = pick(4);
        const uint8_t keyKind = pick(2) ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats;
        document.AddPart(1, 2, 4);
        document.AddPart(2, 1, 3);
        for (int p = 0; p < 2; ++p) {
            CSystemManager* grid = document.Grid(p);
            grid->GetSystem(0)->SetTimeSignature(&direct, 4, 4);
            for (int row = 0; row < grid->GetStaffCount(); ++row) {
                CMeasure* first = grid->GetSystem(0)->GetMeasure(row);
                // Row 1 exists only in the first part, where it is the bass staff of the pair. The
                // second part has row 0 alone and so gets the treble clef and the upper staff's
                // names.
                first->SetStartClefKind(&direct, row == 1 ? CClefChunk::KindBass : CClefChunk::KindTreble);
                first->SetKeySignature(&direct, keyCount, keyKind, false);
                grid->GetStaff(row)->SetNames(&direct, row == 1 ? "Bass" : "Upper", row == 1 ? "B." : "U.");
            }
        }
        // The brace makes the two staves a grand staff, whose pedals give the other staff
        // visitors. It is this pair that gives the comparison of derived chunks something to look
        // at from the start.
        document.Grid(0)->SetTwoStaffBrace(&direct);
        for (int p = 0; p < 2; ++p) {
            CSystemManager* grid = document.Grid(p);
            for (int column = 0; column < grid->GetSystemCount(); ++column) {
                for (int row = 0; row < grid->GetStaffCount(); ++row) {
                    CMeasure* measure = grid->GetSystem(column)->GetMeasure(row);
                    // Four quarters fill the 4/4 measure at 0, 0.25, 0.5 and 0.75 of its length.
                    // One in five is a rest on average; the others are notes from 43 to 56 on the
                    // bass staff and from 60 to 73 elsewhere.
                    for (int beat = 0; beat < 4; ++beat) {
                        if (pick(5) == 0)
                            measure->InsertRestAt(&direct, beat / 4.0, ValueBits(CDurationChunk::kQuarter),
                                                  0);
                        else
                            measure->InsertNoteAt(&direct, (row == 1 ? 43 : 60) + pick(14), beat / 4.0,
                                                  ValueBits(CDurationChunk::kQuarter), 0);
                    }
                    // Half of the measures also get a half note in the second voice at the start,
                    // from 48 to 71 whatever the staff, so that some events hold two voices and
                    // some heads lie far from their staff.
                    if (pick(2))
                        measure->InsertNoteAt(&direct, 48 + pick(24), 0.0, ValueBits(CDurationChunk::kHalf),
                                              1);
                }
            }
        }
        // Event times and pitch contexts are derived from the finished grid and come before the
        // MIDI model, which is built from the score as it then stands. A loaded score is prepared
        // in the same order.
        document.score->ComputeEventTimes();
        for (int p = 0; p < 2; ++p) {
            for (CStaff* staff : document.Grid(p)->GetStaves())
                staff->UpdatePitchContext();
        }
        document.midi->AttachToScore(document.score.get());
        document.midi->ApplyAllChanges(true);
    }

    // ---- Random choices
    int pick(int n) { return n > 0 ? int(random() % unsigned(n)) : 0; }
    // An empty list gives null without drawing a number, so how many numbers a step uses depends
    // on what the score holds at that moment. The callers test for null and then leave the score
    // alone.
    template <class T> T* Any(const std::vector<T*>& list) {
        return list.empty() ? nullptr : list[size_t(pick(int(list.size())))];
    }
    // The bits InsertNoteAt and InsertRestAt read: the note value's bit, then one bit per dot below it.
    static uint32_t ValueBits(int noteValue, int dots = 0) {
        // A value one shorter has its bit one place lower, and a dot adds the next lower bit
        // because it adds half the value. For note value 2 the bit is 1 << 9 = 0x200; one dot adds
        // 0x100 and gives 0x300, a second adds 0x80 and gives 0x380. The note value and the dots
        // together must not exceed 11, or the shift would be negative.
        uint32_t bits = 1u << (11 - noteValue);
        for (int dot = 1; dot <= dots; ++dot)
            bits |= 1u << (11 - noteValue - dot);
        return bits;
    }
    // Gives 0x100 to 0x7EFF, which stays inside a measure whose positions run up to 0x8000 and
    // keeps a little clear of both ends.
    int32_t Position() { return 0x100 + pick(0x7E00); }
    // A word on the own staff, from three ledger lines below to three above.
    int32_t OwnWord() { return kStaffSelectorOwnWord + pick(19) - 6; }
    // The word of the bottom line on the chord's own staff. OwnWord adds -6 to 12 steps, so its
    // words run from 0x87FFA to 0x8800C; steps 0 to 8 are the staff itself, from its bottom line
    // to its top line.
    static constexpr int32_t kStaffSelectorOwnWord = 0x88000;

    // Everything an edit may pick, collected afresh before every step.
    struct STargets {
        // The lists own nothing. An edit, undo or redo can remove objects or create them anew, so
        // the pointers serve for a single Edit call and must not be kept for the next step.
        std::vector<CPart*> parts;
        std::vector<CStaff*> staves;
        std::vector<CSystem*> systems;
        std::vector<CMeasure*> measures;
        std::vector<CVerticalEventChunk*> events;
        std::vector<CDurationChunk*> voiceChunks;
        std::vector<CStemChunk*> chords;
        std::vector<CNoteChunk*> heads;
        std::vector<CMeasureChunk*> symbols; // clefs, texts, dynamics, pedal and tempo marks
        std::vector<CLongChunkData*> spanning;
    };
    STargets Collect() const {
        STargets all;
        CScore& score = *document.score;
        for (int p = 0; p < score.GetPartCount(); ++p) {
            CPart* part = score.GetPart(p);
            all.parts.push_back(part);
            CSystemManager* grid = part->GetSystemManager();
            for (int column = 0; column < grid->GetSystemCount(); ++column)
                all.systems.push_back(grid->GetSystem(column));
            for (CStaff* staff : grid->GetStaves()) {
                all.staves.push_back(staff);
                // Spanning symbols are read from the staff's own list. The measures hold only
                // their pieces, and a symbol that runs over several columns would turn up there
                // more than once.
                for (int i = 0; i < staff->GetLongChunkCount(); ++i)
                    all.spanning.push_back(staff->GetLongChunk(i));
                for (int column = 0; column < staff->GetMeasureCount(); ++column) {
                    CMeasure* measure = staff->GetMeasure(column);
                    // A row may have a column without a measure. Such a slot is left out, so the
                    // edits never receive a null from the list of measures itself.
                    if (!measure)
                        continue;
                    all.measures.push_back(measure);
                    for (int i = 0; i < measure->GetChunkCount(); ++i) {
                        CMeasureChunk* chunk = measure->GetChunk(i);
                        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
                        if (!event) {
                            // Any other kind of chunk that is not a vertical event is passed over,
                            // which keeps it out of reach of the edit that deletes a symbol. A new
                            // kind of symbol has to be named here before that edit can pick it.
                            if (dynamic_cast<CClefChunk*>(chunk) || dynamic_cast<CTextChunk*>(chunk) ||
                                dynamic_cast<CDynaSymbolChunk*>(chunk) || dynamic_cast<CPedalChunk*>(chunk) ||
                                dynamic_cast<CTempoMarkChunk*>(chunk))
                                all.symbols.push_back(chunk);
                            continue;
                        }
                        all.events.push_back(event);
                        for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                            CDurationChunk* voice = event->GetVoiceChunk(slot);
                            if (!voice)
                                continue;
                            // Chords and rests both go into this list, and chords into their own
                            // as well. Edits that suit either draw from here; those that need
                            // heads or a stem draw from the narrower lists.
                            all.voiceChunks.push_back(voice);
                            if (auto* chord = dynamic_cast<CStemChunk*>(voice)) {
                                all.chords.push_back(chord);
                                for (int n = 0; n < chord->GetNoteCount(); ++n)
                                    all.heads.push_back(chord->GetNoteAt(n));
                            }
                        }
                    }
                }
            }
        }
        return all;
    }
    // A measure of the same staff at or after the given one (within two columns), or null.
    CMeasure* LaterInRow(CMeasure* measure) {
        // Takes up to two steps to the right and stops at the row's last measure. The result is
        // null only if the given measure is null; in the last column it is the measure itself.
        CMeasure* end = measure;
        for (int more = pick(3); more > 0 && end && end->GetNext(); --more)
            end = end->GetNext();
        return end;
    }

    // ---- The edits
    void Edit(EEdit edit, const STargets& all, COperationTransaction* t) {
        // One target of each type is drawn before the switch, whichever edit follows. The picks
        // are independent: the head need not belong to the chord, nor the measure to the system.
        // Where a list was empty the pointer is null and the case does nothing, which Step accepts
        // as long as nothing was recorded and the save is unchanged.
        CMeasure* measure = Any(all.measures);
        CNoteChunk* head = Any(all.heads);
        CStemChunk* chord = Any(all.chords);
        CDurationChunk* voice = Any(all.voiceChunks);
        CVerticalEventChunk* event = Any(all.events);
        CSystem* system = Any(all.systems);
        CStaff* staff = Any(all.staves);
        // These are lengths from a half note down to one step shorter than an eighth. Where a dot
        // count is written as pick(4) / 3, integer division gives 0, 0, 0 or 1, so one note in
        // four gets a dot.
        const int values[] = {CDurationChunk::kHalf, CDurationChunk::kQuarter, CDurationChunk::kEighth,
                              CDurationChunk::kEighth + 1};
        const int32_t clefs[] = {CClefChunk::KindTreble, CClefChunk::KindBass, CClefChunk::KindAlto,
                                 CClefChunk::KindTenor, CClefChunk::KindTrebleOctaveDown};
        switch (edit) {
        case EEdit::InsertNote:
            // Pitches run from 36 to 83 and places from 0 to 0.875 in eighths of the measure, in
            // the first or second voice. Many of these places are already taken, so the insertion
            // also has to cope with notes that overlap.
            if (measure)
                measure->InsertNoteAt(t, 36 + pick(48), pick(8) / 8.0,
                                      ValueBits(values[pick(4)], pick(4) / 3), pick(2));
            break;
        case EEdit::InsertRest:
            if (measure)
                measure->InsertRestAt(t, pick(8) / 8.0, ValueBits(values[pick(4)], pick(4) / 3), pick(2));
            break;
        case EEdit::AddHead:
            if (chord)
                CNoteChunk::InsertNoteChunk(t, chord, OwnWord());
            break;
        case EEdit::DeleteHead:
            if (head)
                head->DeleteWithUndo(t, 0);
            break;
        case EEdit::DeleteVoiceChunk:
            // As the editor deletes a chord or rest: selected, then the measure's selection goes (an event
            // left empty with it).
            if (voice && voice->GetMeasure()) {
                voice->Select();
                voice->GetMeasure()->DeleteSelected(t);
            }
            break;
        case EEdit::DeleteEvent:
            if (event)
                event->DeleteWithUndo(t, 0);
            break;
        case EEdit::MoveEvent:
            if (event)
                event->SetPositionWithUndo(t, Position());
            break;
        case EEdit::MoveHead:
            if (head)
                head->SetPositionWithUndo(t, OwnWord(), pick(2) == 0);
            break;
        case EEdit::Accidental: {
            const uint8_t flags[] = {CNoteChunk::kAccidentalNone,
                                     CNoteChunk::kNatural,
                                     CNoteChunk::kFlat,
                                     CNoteChunk::kSharp,
                                     CNoteChunk::kDoubleSharp,
                                     CNoteChunk::kDoubleFlat,
                                     CNoteChunk::kSharp | CNoteChunk::kParentheses};
            if (head)
                head->SetAccidentalWithUndo(t, flags[pick(7)]);
            break;
        }
        case EEdit::SetPitch:
            if (head)
                head->SetMidiPitch(36 + pick(48), t);
            break;
        case EEdit::ShiftChord:
            // The shift is from -4 to 4 steps, and 0 is among them. A shift that changes nothing
            // may record nothing, but it must not record nothing and still alter the save.
            if (chord)
                chord->ShiftPitchWithUndo(t, pick(9) - 4, 0);
            break;
        case EEdit::ShiftToStaff:
            // The target is the staff below or above, without asking whether there is one. In a
            // part with a single staff, or at the edge of a pair, the call is made all the same.
            if (chord)
                chord->ShiftPitchWithUndo(t, pick(9) - 4, pick(2) ? 1 : -1);
            break;
        case EEdit::ShiftSelected:
            if (chord && chord->GetMeasure()) {
                chord->Select();
                // The second chord joins only if it stands in the same measure, because the shift
                // that follows is asked of that one measure. It can also be the first chord again,
                // which just selects it twice.
                if (CStemChunk* other = Any(all.chords); other && other->GetMeasure() == chord->GetMeasure())
                    other->Select();
                chord->GetMeasure()->ShiftSelectedPitches(t, pick(9) - 4, 0);
            }
            break;
        case EEdit::NoteValue:
            if (voice)
                voice->SetDurationValueWithUndo(t, values[pick(4)]);
            break;
        case EEdit::Dots:
            if (voice)
                voice->SetDotsWithUndo(t, pick(3), false);
            break;
        case EEdit::Voice:
            // Up to four voices are tried although Build fills only two, so a chord can move to an
            // empty voice, to its own, or to one that the event already uses.
            if (voice)
                voice->SetVoiceWithUndo(t, pick(4));
            break;
        case EEdit::Velocity:
            if (head)
                head->SetVelocityWithUndo(t, 1 + pick(126));
            break;
        case EEdit::Grace:
            if (event)
                event->SetGraceWithUndo(t, !event->IsGrace());
            break;
        case EEdit::StartClef:
            if (measure)
                measure->SetStartClefKind(t, clefs[pick(5)]);
            break;
        case EEdit::ClefRange:
            if (measure) {
                const int32_t from = Position();
                // The end is either -1 or a position from the start up to 0x7FFF. As the start is
                // at most 0x7EFF, the argument of pick is at least 0x101, so there is room for an
                // end after it; for 0x7EFF the end lies between 0x7EFF and 0x7FFF.
                measure->SetClefRange(t, clefs[pick(5)], from, pick(2) ? -1 : from + pick(0x8000 - from));
            }
            break;
        case EEdit::Key:
            if (measure)
                measure->SetKeySignature(t, pick(8),
                                         pick(2) ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats,
                                         pick(2) == 0);
            break;
        case EEdit::Meter:
            if (system) {
                const int32_t numerators[] = {2, 3, 4, 5, 6};
                const int32_t denominators[] = {2, 4, 8};
                system->SetTimeSignature(t, numerators[pick(5)], denominators[pick(3)]);
            }
            break;
        case EEdit::Barline:
            if (system) {
                CBarlineChunk* barline = system->GetRightBarline();
                if (pick(3) == 0)
                    barline->SetParamWithUndo(t, CBarlineChunk::ParamRepeatCount, pick(4));
                else
                    barline->SetParamWithUndo(t, CBarlineChunk::ParamType, 1 + pick(8));
            }
            break;
        case EEdit::Ending:
            if (system) {
                CBarlineChunk* barline = system->GetLeftBarline();
                if (pick(2))
                    barline->SetEndingMaskWithUndo(t, pick(4));
                else
                    barline->SetEndingEndWithUndo(t, pick(2) == 0);
            }
            break;
        case EEdit::Text:
            if (CTextChunk* text = measure ? InsertTextChunk(t, measure, Position()) : nullptr)
                text->SetTextWithUndo(t, CTextData(pick(2) ? "dolce" : "a tempo", pick(3)));
            break;
        case EEdit::Lyric:
            if (event) {
                const char* texts[] = {"la", "lu", "_", ""};
                event->SetLyricWithUndo(t, pick(2), CVeLyric(texts[pick(4)], pick(2) ? '-' : ' ', 0));
            }
            break;
        case EEdit::Dynamics:
            if (CDynaSymbolChunk* mark =
                    measure ? InsertDynaSymbol(t, measure, 3 + pick(8), Position()) : nullptr;
                mark && pick(2))
                mark->SetVolumeWithUndo(t, 20 + pick(100));
            break;
        case EEdit::PedalMark:
            if (measure)
                InsertPedal(t, measure, pick(2) ? CPedalChunk::kKindDown : CPedalChunk::kKindUp, Position());
            break;
        case EEdit::TempoMark:
            if (CTempoMarkChunk* mark =
                    measure ? InsertTempoMark(t, measure, Position(), t->NewObjectId()) : nullptr)
                mark->SetTempoWithUndo(t, CDurationChunk::kQuarter, 0, 40 + pick(160));
            break;
        case EEdit::DeleteSymbol:
            if (CMeasureChunk* symbol = Any(all.symbols))
                symbol->DeleteWithUndo(t, 0);
            break;
        case EEdit::TieToNext:
            if (head)
                head->TieToNextWithUndo(t, false, pick(2) == 0);
            break;
        case EEdit::TieAny:
            // Nothing restricts the target: it can be the head itself, an earlier one, one of
            // another pitch or one in another part. Whatever the model makes of the request has to
            // survive the undo and the reload.
            if (CNoteChunk* target = Any(all.heads); head && target)
                head->CreateTieWithUndo(t, target, false, pick(2) == 0);
            break;
        case EEdit::Untie:
            if (head)
                head->DeleteOutgoingTieWithUndo(t);
            break;
        case EEdit::Articulation:
            // A palette marking, or any byte in any field of the record (as a file may hold it).
            if (chord) {
                // Half of the time one of the markings 1 to 15 is switched through the editor's
                // call. Otherwise a single field of a copy of the chord's record gets a value from
                // 0 to 255 and the whole record is put back.
                if (pick(2)) {
                    chord->ChangeArticulationWithUndo(t, 1 + pick(15), pick(2) == 0);
                } else {
                    CStemArticulations record = chord->GetArticulations();
                    record.Set(pick(CStemArticulations::FieldCount), uint8_t(pick(256)));
                    chord->SetArticulationsWithUndo(t, record);
                }
            }
            break;
        case EEdit::Glissando:
            // As the editor draws one: to the head of the same index in the voice's next chord.
            if (head)
                head->CreateGlissandoWithUndo(t);
            break;
        case EEdit::TwoChordTremolo:
            if (chord)
                InsertTremolo(t, chord, 1 + pick(4));
            break;
        case EEdit::Arpeggio:
            if (!event)
                break;
            if (CArpeggioChunk* arpeggio = event->GetArpeggio()) {
                CArpeggioChunk* other = nullptr;
                // Each other event with an arpeggio has an even chance of replacing the choice
                // made so far, so later ones win more often. If none is taken, other stays null
                // and the case that connects two arpeggios does nothing.
                for (CVerticalEventChunk* candidate : all.events) {
                    if (candidate != event && candidate->GetArpeggio() && pick(2))
                        other = candidate->GetArpeggio();
                }
                switch (pick(4)) {
                case 0:
                    arpeggio->DeleteWithUndo(t, 0);
                    break;
                case 1:
                    arpeggio->SetPropertyWithUndo(t, uint8_t(pick(256)));
                    break;
                case 2:
                    if (other)
                        arpeggio->ConnectWithUndo(t, other);
                    break;
                default:
                    // The two ends are drawn separately and are not put in order. With the
                    // extremes of OwnWord the first can be 0x87FFE and the second 0x88008, so a
                    // range with its ends reversed is tried as well.
                    arpeggio->SetRangeWithUndo(t, OwnWord() + 4, OwnWord() - 4);
                    break;
                }
            } else {
                CArpeggioChunk::InsertArpeggio(t, event, pick(2));
            }
            break;
        case EEdit::Fermata:
            // On a chord or a rest; the percentage is a signed byte, so 0 and below come with the rest.
            if (voice) {
                // Two times out of three the fermata is set to -1, 0 or 1. Otherwise the
                // percentage gets a byte from 0 to 255, of which those above 127 read as negative:
                // 200 becomes -56.
                if (pick(3))
                    voice->SetFermataWithUndo(t, pick(3) - 1);
                else
                    voice->SetParamWithUndo(t, CDurationChunk::ParamFermataPercentage, pick(256));
            }
            break;
        case EEdit::MarkingValues:
            // What changes depends on the symbol drawn. A kind not listed here, such as a slur,
            // matches no branch, and the step then records nothing. The ranges go past ordinary
            // values on purpose of the test's breadth: velocities reach 139, and either end of a
            // range may be the larger one.
            if (CLongChunkData* data = Any(all.spanning)) {
                if (auto* trill = dynamic_cast<CTrillChunkData*>(data))
                    trill->SetValueWithUndo(t, pick(64));
                else if (auto* dynamics = dynamic_cast<CDynamicsChunkData*>(data))
                    dynamics->SetVelocityRangeWithUndo(t, pick(140), pick(140));
                else if (auto* tempo = dynamic_cast<CAccelerandoChunkData*>(data))
                    tempo->SetTempoRangeWithUndo(t, pick(200), pick(200));
                else if (dynamic_cast<CLongTremoloChunkData*>(data))
                    data->SetPropertyWithUndo(t, CLongTremoloChunkData::kStrokesIndex, pick(6));
            }
            break;
        case EEdit::Slur:
        case EEdit::Hairpin:
        case EEdit::Crescendo:
        case EEdit::Trill:
        case EEdit::TempoLine:
        case EEdit::OctaveLine:
        case EEdit::Tuplet:
        case EEdit::PedalLine:
            if (measure)
                CreateSpanning(edit, t, measure, LaterInRow(measure));
            break;
        case EEdit::DeleteSpanning:
            if (CLongChunkData* data = Any(all.spanning))
                data->DeleteWithUndo(t);
            break;
        case EEdit::InsertStaff:
            // Insertions stop at four staves, six columns and three parts, so a long run cannot
            // make the score, and with it every save and reload, grow without bound. The index is
            // drawn from one more than the count, which allows a place after the last.
            if (CPart* part = Any(all.parts); part && part->GetSystemManager()->GetStaffCount() < 4)
                part->GetSystemManager()->InsertStaff(t, 0,
                                                      pick(part->GetSystemManager()->GetStaffCount() + 1));
            break;
        case EEdit::DeleteStaff:
            if (staff)
                staff->Delete(t);
            break;
        case EEdit::InsertColumn:
            if (CPart* part = Any(all.parts); part && part->GetSystemManager()->GetSystemCount() < 6)
                part->GetSystemManager()->InsertSystem(
                    t, pick(part->GetSystemManager()->GetSystemCount() + 1), pick(2) == 0);
            break;
        case EEdit::DeleteColumn:
            if (system)
                system->Delete(t);
            break;
        case EEdit::InsertPart:
            if (document.score->GetPartCount() < 3)
                document.score->InsertPartWithUndo(t, pick(document.score->GetPartCount() + 1));
            break;
        case EEdit::DeletePart:
            // The last part stays, so this edit cannot leave the score without one for the steps
            // that follow.
            if (document.score->GetPartCount() > 1)
                document.score->DeletePart(Any(all.parts), t);
            break;
        case EEdit::SwapCells: {
            CStaff* other = Any(all.staves);
            CSystem* otherSystem = Any(all.systems);
            // Both cells have to lie in the same part's grid. The four picks are independent, so
            // with two or three parts many attempts fail this test and change nothing. The two
            // cells can also be one and the same.
            if (staff && other && system && otherSystem &&
                staff->GetSystemManager() == system->GetSystemManager() &&
                other->GetSystemManager() == otherSystem->GetSystemManager() &&
                staff->GetSystemManager() == other->GetSystemManager())
                SwapMeasureCells(t, staff, system, other, otherSystem);
            break;
        }
        case EEdit::PermuteStaves:
            // The order below names two staves, so the column must show exactly two regular
            // measures. A single staff, a larger part or a column with a hidden measure is passed
            // by.
            if (system && system->CountVisibleRegularMeasures() == 2) {
                const int32_t order[] = {1, 0};
                system->PermuteStaves(order, 2, t, pick(2) ? CSystem::kPermuteToEnd : 0);
            }
            break;
        case EEdit::ClearMeasure:
            if (measure)
                measure->ClearContents(t, pick(2) == 0);
            break;
        case EEdit::ClearStaff:
            if (staff)
                staff->Clear(t);
            break;
        case EEdit::ClearAll:
            if (CPart* part = Any(all.parts))
                part->GetSystemManager()->ClearAll(t);
            break;
        case EEdit::DeleteVoice:
            if (measure)
                measure->DeleteVoice(t, pick(2));
            break;
        case EEdit::MultiRest:
            if (system)
                system->SetMultiRest(t, pick(2) ? 0 : 2 + pick(3));
            break;
        case EEdit::RepeatLast:
            if (measure)
                measure->MakeRepeatLastMeasure(t);
            break;
        case EEdit::DeleteSelection:
            // A column without a visible measure goes with the selection; the last one empties its part
            // (ClearAll), which is left to "delete selected measures".
            if (AnyColumnHidden())
                break;
            // One to three chunks are selected, with repeats possible. They may lie in different
            // measures and parts, so one deletion, and one undo group, can reach over the whole
            // score.
            for (int i = 1 + pick(3); i > 0; --i) {
                if (CDurationChunk* chunk = Any(all.voiceChunks))
                    chunk->Select();
            }
            document.score->DeleteSelection(t);
            break;
        case EEdit::DeleteSelectedMeasures:
            for (int i = 1 + pick(3); i > 0; --i) {
                if (CMeasure* marked = Any(all.measures))
                    marked->SelectMeasure();
            }
            document.score->DeleteSelection(t);
            break;
        case EEdit::StaffNames:
            if (staff) {
                if (pick(2))
                    staff->SetNames(t, pick(2) ? "Flute" : "", pick(2) ? "Fl." : "");
                else
                    staff->SetTemplate(t, pick(4));
            }
            break;
        case EEdit::Respace:
            if (system)
                system->Respace(t);
            break;
        }
    }
    // As the editor's "Insert tremolo" does: a chord already in a tremolo takes the strokes; else the chord
    // and the next chord of its voice lose their beams and become a tremolo.
    static void InsertTremolo(COperationTransaction* t, CStemChunk* chord, int32_t strokes) {
        if (CLongTremoloChunkData* tremolo = chord->GetTremolo()) {
            tremolo->SetPropertyWithUndo(t, CLongTremoloChunkData::kStrokesIndex, strokes);
            return;
        }
        CVerticalEventChunk* event = chord->GetVerticalEvent();
        if (!event)
            return;
        const int32_t slot = event->IndexOfVoiceChunk(chord);
        CStemChunk* next = nullptr;
        // Events that have nothing in this voice are stepped over. The first one that has decides:
        // a chord becomes the partner, while a rest ends the attempt, since a tremolo needs two
        // chords with nothing between them in the voice.
        for (CVerticalEventChunk* later = event->GetNextVe(false, true); later && !next;
             later = later->GetNextVe(false, true)) {
            if (CDurationChunk* chunk = later->GetVoiceChunk(slot)) {
                next = dynamic_cast<CStemChunk*>(chunk);
                if (!next)
                    return;
            }
        }
        if (!next)
            return;
        // The beams have to go before the tremolo is made. GetBeam is asked for the second chord
        // only after the first chord's beam has been deleted, because the two may have been under
        // the same beam.
        for (CStemChunk* each : {chord, next}) {
            if (CBeamChunkData* beam = each->GetBeam())
                beam->DeleteWithUndo(t);
        }
        if (CLongTremoloChunkData* tremolo = CreateTremolo(t, chord, next))
            tremolo->SetPropertyWithUndo(t, CLongTremoloChunkData::kStrokesIndex, strokes);
        if (CMeasure* measure = chord->GetMeasure())
            measure->ComputeEventTimes(false);
    }
    bool AnyColumnHidden() const {
        for (int p = 0; p < document.score->GetPartCount(); ++p) {
            const CSystemManager* grid = document.Grid(p);
            for (int column = 0; column < grid->GetSystemCount(); ++column) {
                if (grid->GetSystem(column)->AllMeasuresHidden())
                    return true;
            }
        }
        return false;
    }
    void CreateSpanning(EEdit edit, COperationTransaction* t, CMeasure* start, CMeasure* end) {
        // Both positions are drawn here, for every kind of line, so the same numbers are used up
        // whichever symbol is made.
        int32_t from = Position();
        int32_t to = Position();
        // Positions count from the start of their own measure, so they can be compared only within
        // one. From 0x6000 to 0x1000 runs backwards inside a measure and is swapped, but is a
        // proper forward span when the end lies in a later measure.
        if (start == end && to < from)
            std::swap(from, to);
        switch (edit) {
        case EEdit::Slur:
            CreateSlurWithUndo(t, start, from, end, to);
            break;
        case EEdit::Hairpin:
            CreateHairpin(t, start, from, end, to, 1 + pick(2));
            break;
        case EEdit::Crescendo:
            CreateCrescendo(t, start, from, end, to, 1 + pick(2));
            break;
        case EEdit::Trill:
            CreateTrill(t, start, from, end, to);
            break;
        case EEdit::TempoLine: {
            const int32_t types[] = {CAccelerandoChunkData::kTypeAccelerando,
                                     CAccelerandoChunkData::kTypeDecelerando,
                                     CAccelerandoChunkData::kTypeRitenuto};
            CreateAccelerando(t, start, from, end, to, types[pick(3)]);
            break;
        }
        case EEdit::OctaveLine:
            CreateOctaveLine(t, start, from, end, to, CAll8ChunkData::kTypeAlta);
            break;
        case EEdit::Tuplet:
            // A tuplet stays in the start measure even if a later end was chosen. In that case the
            // two positions were not put in order above, hence the maximum: 0x6000 and 0x2000 give
            // a range from 0x6000 to 0x6000, not one that runs backwards.
            if (CTupletChunkData* tuplet = CreateTuplet(t, start, from, start, std::max(from, to)))
                tuplet->SetRatioWithUndo(t, 3, 2, "");
            break;
        case EEdit::PedalLine:
            CreateLongPedal(t, pick(2) ? CLongPedalChunkData::kKindBracket : CLongPedalChunkData::kKindSloped,
                            start, from, end, to);
            break;
        default:
            break;
        }
    }

    // ---- The checks
    // The score window lays its part out again before it draws or edits (CScoreEditor::EnsureLayoutCurrent);
    // so does the test after every step, so that the values the file keeps from the layout (a slur's length,
    // a tie's) are those of the score as it stands.
    void LayOutAsTheWindowDoes() { document.score->Relayout(nullptr); }
    // The kept MIDI model is sound, linked to the score and equal to a fresh build.
    void ExpectMidiInStep() {
        // Each helper returns an empty text when it finds nothing, and otherwise a description
        // that the failure prints. All three run even if the first one fails, so a report shows
        // whether the model itself, its links or just its content is out of step.
        EXPECT_EQ(midi_test::Check(*document.midi), "");
        EXPECT_EQ(midi_test::CheckScoreLinks(*document.midi), "");
        EXPECT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");
    }
    // The score as it stands after an edit, undo or redo: the MIDI model in step, then the save (returned)
    // loads and saves to the same bytes, and the reload's heads sound and read as the score's. (The reload's
    // timing may differ: the times that insertions asked for live with the edit session only.)
    Bytes CheckedSave() {
        // The layout has to come before the save, because the file holds values taken from it.
        // Without this step an undo could differ from the earlier file in those values alone.
        LayOutAsTheWindowDoes();
        ExpectMidiInStep();
        const Bytes saved = Save(*document.score);
        CGridTestDocument reloaded;
        if (!Load(saved, reloaded)) {
            // There is nothing to compare without a reload, so the save is returned at once. The
            // recorded failure makes the caller stop.
            ADD_FAILURE() << "the save does not load";
            return saved;
        }
        // The byte comparison is between the reload's save and that of a second reload. The live
        // save is held to the same size here, and its content is compared through the heads and
        // the derived chunks below.
        const Bytes again = Save(*reloaded.score);
        CGridTestDocument twice;
        EXPECT_TRUE(Load(again, twice));
        EXPECT_EQ(FirstDifference(again, Save(*twice.score)), "") << "saved, loaded and saved again";
        EXPECT_EQ(saved.size(), again.size()) << "a reload saves a file of another size";
        EXPECT_EQ(midi_test::Differences(HeadPitches(*document.score), HeadPitches(*reloaded.score)), "")
            << "heads against a fresh reload";
        EXPECT_EQ(midi_test::Differences(DerivedChunks(*document.score), DerivedChunks(*reloaded.score)), "")
            << "visitors against a fresh reload";
        // HasFailure also counts earlier failures of the same test, but a run stops at its first
        // failing step, so the lists printed here belong to the state that failed.
        if (HasFailure() && EnvironmentNumber("QUILLORA_RANDOM_EDIT_DUMP", 0) != 0)
            fprintf(stderr, "live:\n%sreloaded:\n%s", ChunkLists(*document.score).c_str(),
                    ChunkLists(*reloaded.score).c_str());
        return saved;
    }

    // One step: the edit in one undo group, then undo and redo, each checked; at random the step ends
    // undone.
    void Step(const SEditKind& kind) {
        // The save the last step ended with is the file this step's undo must give back. It is
        // copied because current is replaced before the optional second undo.
        const Bytes before = current;
        const bool dump = EnvironmentNumber("QUILLORA_RANDOM_EDIT_DUMP", 0) != 0;
        const std::string chunksBefore = dump ? ChunkLists(*document.score) : "";
        // The targets are gathered before the transaction begins, from the score as the last step
        // left it, whether that was after a redo or after an undo.
        const STargets all = Collect();
        const int groups = history.CountUndoable();
        transaction.Begin(0);
        Edit(kind.edit, all, &transaction);
        transaction.End();
        // Some edits select chunks or measures to do their work. A selection left behind would be
        // swept up by the next deletion or shift of selected chords, so it is cleared in every
        // part, whether or not the edit used it.
        for (int p = 0; p < document.score->GetPartCount(); ++p)
            document.score->GetPart(p)->DeselectAll();
        // A depth other than 0 means the edit opened a nested group without closing it. The undo
        // below would then not be acting on a finished group.
        ASSERT_EQ(transaction.GetDepth(), 0);
        ASSERT_LE(history.CountUndoable(), groups + 1) << "the edit made more than one undo group";
        // An edit may decline and record nothing, or record one group. Which of the two happened
        // is read from the history's count and not from the edit's return value, so all kinds are
        // treated alike.
        const bool recorded = history.CountUndoable() == groups + 1;
        const Bytes after = CheckedSave();
        if (HasFailure())
            return;
        // With no new group, calling Undo would take back the edit of an earlier step. So the step
        // ends here, after testing that the save is the one from before.
        if (!recorded) {
            // Nothing recorded: nothing may have changed.
            EXPECT_EQ(FirstDifference(before, after), "")
                << "an edit that recorded nothing changed the score";
            current = after;
            return;
        }
        ASSERT_EQ(history.Undo(), 1);
        {
            SCOPED_TRACE("undo");
            EXPECT_EQ(FirstDifference(before, CheckedSave()), "") << "undo does not give back the file";
            if (HasFailure()) {
                if (dump)
                    fprintf(stderr, "before:\n%sundone:\n%s", chunksBefore.c_str(),
                            ChunkLists(*document.score).c_str());
                return;
            }
        }
        // The redo has to reproduce the save made right after the edit, including the ids of
        // objects it creates again, since the comparison is byte for byte.
        ASSERT_EQ(history.Redo(), 1);
        {
            SCOPED_TRACE("redo");
            EXPECT_EQ(FirstDifference(after, CheckedSave()), "") << "redo does not give the edit's file";
            if (HasFailure())
                return;
        }
        current = after;
        // One recorded step in four ends undone. The next edit then starts from a restored score
        // with a group still waiting to be redone, and the group is undone a second time, after a
        // redo, which may take another path than the first undo.
        if (pick(4) == 0) {
            SCOPED_TRACE("undone at the end");
            ASSERT_EQ(history.Undo(), 1);
            EXPECT_EQ(FirstDifference(before, CheckedSave()), "")
                << "a second undo does not give back the file";
            current = before;
        }
    }

    // The whole run of one seed.
    void Run(unsigned seed, int steps) {
        // A seed replays the same run only while the numbers are drawn in the same way: one more
        // call of pick in Build or Edit shifts everything after it. To narrow down a failure,
        // lower the number of steps and leave the code as it is.
        random.seed(seed);
        Build();
        std::vector<const SEditKind*> kinds;
        for (const SEditKind& kind : kKinds)
            kinds.push_back(&kind);
        {
            SCOPED_TRACE("the score as built");
            // Checks the starting score before any edit, so a fault in building, saving or loading
            // is not blamed on the first step. The returned save is what the first undo is
            // compared with.
            current = CheckedSave();
            if (HasFailure())
                return;
        }
        for (int step = 0; step < steps; ++step) {
            // The table of kinds is not empty, so Any cannot return null here. Every kind has the
            // same chance in every step, however often it has come up before.
            const SEditKind& kind = *Any(kinds);
            if (EnvironmentNumber("QUILLORA_RANDOM_EDIT_DUMP", 0) != 0)
                fprintf(stderr, "step %d: %s\n", step, kind.name);
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + kind.name);
            Step(kind);
            if (HasFailure())
                return;
        }
    }

    // Members are destroyed in reverse order, so the document, declared first, outlives the
    // history and both transactions, which hold pointers to it. Keep it in front of them.
    CScoreMidiDocument document;
    // Has no history, so what Build does with it cannot be undone and the first step starts with
    // nothing to undo. It shares the document's counter with the recording transaction below.
    COperationTransaction direct{&document, nullptr, &document.counter};
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    std::mt19937 random;
    // The save of the score as it stands between steps.
    Bytes current;
};

// The seeds to run: kSeeds, or 1..n when QUILLORA_RANDOM_EDIT_SEEDS is n.
std::vector<unsigned> Seeds() {
    // Zero, a negative number and text without a number all lead to the CI list. A count of 3
    // gives seeds 1, 2 and 3; a count replaces the list and is not added to it.
    const int count = EnvironmentNumber("QUILLORA_RANDOM_EDIT_SEEDS", 0);
    if (count <= 0)
        return std::vector<unsigned>(std::begin(kSeeds), std::end(kSeeds));
    std::vector<unsigned> seeds;
    for (int seed = 1; seed <= count; ++seed)
        seeds.push_back(unsigned(seed));
    return seeds;
}

// The framework makes a new fixture for each seed, so every run starts with an empty document and
// history and does not depend on the other seeds.
TEST_P(ScoreRandomEdit, EveryEditItsUndoAndItsRedoKeepTheFileThePitchesAndTheMidiModel) {
    Run(GetParam(), EnvironmentNumber("QUILLORA_RANDOM_EDIT_STEPS", kSteps));
}

// Seeds is evaluated while the tests are being registered, before any of them runs, so the
// variable with the number of seeds must be set when the program starts.
INSTANTIATE_TEST_SUITE_P(Seeds, ScoreRandomEdit, ::testing::ValuesIn(Seeds()));

} // namespace
