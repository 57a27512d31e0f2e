// A score holding one of every spanning kind: deleting each with undo and undoing gives back the same
// symbols, and the score saves and reloads with equal structure, links and values.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/OssiaChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

// Where a chunk stands: measure index in its staff and position; loading gives the objects new ids.
std::string PlaceOf(const CMeasureChunk* chunk) {
    // A missing object prints as a dash, so a symbol that lost a link gives a different line
    // instead of a null access. The other two overloads follow the same rule.
    if (!chunk)
        return "-";
    std::ostringstream out;
    // The position prints in decimal: a marker at 0x2000 of the second measure becomes "1@8192". A
    // chunk without a measure gets the index -1.
    out << (chunk->GetMeasure() ? chunk->GetMeasure()->GetIndexInStaff() : -1) << "@" << chunk->GetPosition();
    return out.str();
}

std::string PlaceOf(const CDurationChunk* chord) {
    if (!chord)
        return "-";
    std::ostringstream out;
    // Chords of one event share measure and position, so the voice tells them apart: voice 0 at
    // 0x1000 of the first measure gives "0@4096v0".
    out << PlaceOf(chord->GetVerticalEvent()) << "v" << chord->GetVoice();
    return out.str();
}

std::string PlaceOf(const CNoteChunk* head) {
    if (!head)
        return "-";
    std::ostringstream out;
    // Notes of one chord share everything before the "p", so the position word is what separates
    // them.
    out << PlaceOf(head->GetStem()) << "p" << head->GetPositionWord();
    return out.str();
}

// One line per spanning symbol of the staff: its tag, values, pieces and anchors, sorted.
std::vector<std::string> Dump(const CStaff* staff) {
    std::vector<std::string> lines;
    for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
        const CLongChunkData* data = staff->GetLongChunk(i);
        std::ostringstream out;
        const uint32_t tag = data->GetTag();
        // The four tag characters are unpacked from the highest byte down and open the line. The
        // tests rely on this when they find or leave out a kind by the first four characters of
        // its line.
        out << char(tag >> 24) << char(tag >> 16) << char(tag >> 8) << char(tag) << " type "
            << data->GetType() << " hidden " << data->IsHidden() << " voice " << data->GetVoice() << " base "
            << data->GetBasePitch() << " main " << data->GetMainProperty() << " p1 " << data->GetProperty(1)
            << " p2 " << data->GetProperty(2) << " name '" << data->GetUncommonName() << "' pieces "
            << data->GetPieceList().size() << " from " << PlaceOf(data->GetStart()) << " to "
            << PlaceOf(data->GetEnd()) << " anchors";
        // Each cast picks the links of one kind. Kinds without a branch, such as hairpins and
        // written crescendos, are described by their values, pieces and markers alone, so the
        // chords they act on are not part of the comparison.
        std::vector<std::string> anchors;
        if (auto* beam = dynamic_cast<const CBeamChunkData*>(data))
            for (const CDurationChunk* chord : beam->GetStems())
                anchors.push_back(PlaceOf(chord));
        if (auto* tuplet = dynamic_cast<const CTupletChunkData*>(data))
            for (const CDurationChunk* chunk : tuplet->GetChunks())
                anchors.push_back(PlaceOf(chunk));
        if (auto* slur = dynamic_cast<const CSlurChunkData*>(data))
            for (const CDurationChunk* chord : slur->GetChords())
                anchors.push_back(PlaceOf(chord));
        if (auto* trill = dynamic_cast<const CTrillChunkData*>(data))
            for (const CDurationChunk* chord : trill->GetChords())
                anchors.push_back(PlaceOf(chord));
        if (auto* octave = dynamic_cast<const CAll8ChunkData*>(data))
            for (const CDurationChunk* chord : octave->GetChords())
                anchors.push_back(PlaceOf(chord));
        if (auto* tie = dynamic_cast<const CTieChunkData*>(data))
            anchors = {PlaceOf(tie->GetStartNote()), PlaceOf(tie->GetEndNote())};
        if (auto* glissando = dynamic_cast<const CGlissChunkData*>(data))
            anchors = {PlaceOf(glissando->GetStartNote()), PlaceOf(glissando->GetEndNote())};
        if (auto* pedal = dynamic_cast<const CLongPedalChunkData*>(data))
            for (const CLongPedalStepChunk* step : pedal->GetSteps())
                anchors.push_back(PlaceOf(step));
        if (auto* tremolo = dynamic_cast<const CLongTremoloChunkData*>(data)) {
            anchors = {PlaceOf(tremolo->GetFirstChord()), PlaceOf(tremolo->GetSecondChord())};
            // The tremolo is also checked from the chords' side: a chord that does not point back
            // to this tremolo prints "unlinked", so a link restored in one direction changes the
            // line.
            for (const CStemChunk* chord : {tremolo->GetFirstChord(), tremolo->GetSecondChord()})
                anchors.push_back(chord && chord->GetTremolo() == tremolo ? "linked" : "unlinked");
        }
        for (const std::string& anchor : anchors)
            out << " " << anchor;
        lines.push_back(out.str());
    }
    // Sorting makes the comparison independent of the order in the staff's list, which may differ
    // after symbols were deleted and restored one by one.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Builds one score with thirteen spanning kinds and offers two ways to judge a byte stream.
// Reloaded compares values by way of Dump and expects the load to succeed; LoadsSoundly accepts a
// failed load and checks the links of what was kept.
class EverySpanningKind : public CSpanningEditScore {
protected:
    // A failed ASSERT in here makes gtest skip the test body, so the tests may count on all the
    // symbols being present. Everything is created with a null transaction, so the undo history
    // starts without steps of the setup.
    void SetUp() override {
        BuildGrid(4);
        history.SetOwner(&document);
        // Measure 0: two beamed eighths under a tuplet, two tied quarters; measure 1: a glissando between two
        // quarters; measure 2: two half notes in a tremolo; markers over all four.
        CStemChunk* e1 = AddChord(AddEvent(Measure(0), 0x1000), 0, 5);
        CStemChunk* e2 = AddChord(AddEvent(Measure(0), 0x2000), 0, 5);
        CBeamChunkData* beam = CreateBeamChunkData(nullptr, staff);
        ASSERT_TRUE(beam->AddStem(e1));
        ASSERT_TRUE(beam->AddStem(e2));
        // The span from 0x0800 to 0x2800 takes in the eighths at 0x1000 and 0x2000 and stops
        // before the quarter at 0x4000.
        ASSERT_NE(CreateTuplet(nullptr, Measure(0), 0x0800, Measure(0), 0x2800), nullptr);
        CStemChunk* q1 = AddChord(AddEvent(Measure(0), 0x4000), 0, 4);
        CStemChunk* q2 = AddChord(AddEvent(Measure(0), 0x6000), 0, 4);
        ASSERT_NE(CreateTie(nullptr, q1->GetNoteAt(0), q2->GetNoteAt(0)), nullptr);
        CStemChunk* g1 = AddChord(AddEvent(Measure(1), 0x1000), 0, 4, 0, 2);
        CStemChunk* g2 = AddChord(AddEvent(Measure(1), 0x3000), 0, 4, 0, 7);
        ASSERT_NE(CreateGlissando(nullptr, g1->GetNoteAt(0), g2->GetNoteAt(0)), nullptr);
        CStemChunk* h1 = AddChord(AddEvent(Measure(2), 0x1000), 0, 3);
        CStemChunk* h2 = AddChord(AddEvent(Measure(2), 0x5000), 0, 3);
        CLongTremoloChunkData* tremolo = CreateTremolo(nullptr, h1, h2);
        ASSERT_NE(tremolo, nullptr);
        // A new tremolo has one stroke, so three strokes show whether the stored value survives.
        // The text, the octave line's voice and the pedal's height and hidden flag below are set
        // for the same purpose.
        tremolo->SetProperty(CLongTremoloChunkData::kStrokesIndex, 3);

        ASSERT_NE(CreateSlurWithUndo(nullptr, Measure(0), 0x1000, Measure(1), 0x3000), nullptr);
        ASSERT_NE(CreateTrill(nullptr, Measure(1), 0x1000, Measure(1), 0x4000), nullptr);
        CAccelerandoChunkData* ritenuto = CreateAccelerando(nullptr, Measure(0), 0x0800, Measure(2), 0x2000,
                                                            CAccelerandoChunkData::kTypeRitenuto);
        ASSERT_NE(ritenuto, nullptr);
        ritenuto->SetUncommonName("poco rit.");
        ASSERT_NE(CreateHairpin(nullptr, Measure(1), 0x2000, Measure(3), 0x1000, 1), nullptr);
        ASSERT_NE(CreateCrescendo(nullptr, Measure(2), 0x1000, Measure(3), 0x6000, 2), nullptr);
        CAll8ChunkData* octave =
            CreateOctaveLine(nullptr, Measure(0), 0x0800, Measure(1), 0x2000, CAll8ChunkData::kTypeAlta);
        ASSERT_NE(octave, nullptr);
        octave->SetVoice(0);
        ASSERT_NE(CreateOssia(nullptr, Measure(3), 0, Measure(3), 0x7FFF), nullptr);
        CLongPedalChunkData* pedal = CreateLongPedal(nullptr, 8, Measure(0), 0x1000, Measure(3), 0x4000);
        ASSERT_NE(pedal, nullptr);
        ASSERT_NE(CreateStepWithUndo(nullptr, Measure(1), 0x2000, pedal), nullptr);
        pedal->SetMainProperty(2048);
        pedal->SetHidden(true);
    }
    // Loads the bytes into a score of the target document; answers whether the load succeeded.
    static bool Load(const std::vector<uint8_t>& bytes, CGridTestDocument& target, CScore& loaded) {
        // The reader takes its bytes from a writer, so the vector is first copied into one, byte
        // by byte.
        CZudWriter stream;
        for (uint8_t byte : bytes)
            stream.WriteU8(byte);
        CZudReader reader(stream, &target);
        return CScoreFile::LoadZud(loaded, &target, reader).ok;
    }
    // The dump is made while the loaded score and its document still exist. It holds text and no
    // pointers, so it can outlive both. Part 0 and staff 0 are read without a check, so the bytes
    // must be ones that load with their part intact.
    std::vector<std::string> Reloaded(const std::vector<uint8_t>& bytes) {
        CGridTestDocument target;
        CScore loaded;
        EXPECT_TRUE(Load(bytes, target, loaded));
        return Dump(loaded.GetPart(0)->GetSystemManager()->GetStaff(0));
    }

    // Loads the bytes; when the load succeeds, every spanning symbol's links agree with its anchors'.
    bool LoadsSoundly(const std::vector<uint8_t>& bytes) {
        CGridTestDocument target;
        CScore loaded;
        const bool ok = Load(bytes, target, loaded);
        // A failed load, or one that gives no part, has nothing to examine. The failure is
        // returned and not reported, because whether it is right depends on the caller.
        if (!ok || loaded.GetPartCount() == 0)
            return ok;
        CSystemManager* grid = loaded.GetPart(0)->GetSystemManager();
        for (int s = 0; s < grid->GetStaffCount(); ++s) {
            const CStaff* loadedStaff = grid->GetStaff(s);
            for (int i = 0; i < loadedStaff->GetLongChunkCount(); ++i) {
                const CLongChunkData* data = loadedStaff->GetLongChunk(i);
                if (auto* glissando = dynamic_cast<const CGlissChunkData*>(data)) {
                    // A glissando that was kept must have two different notes. Each note points
                    // back through a slot of its own: slot 1 for a glissando that starts at the
                    // note, slot 0 for one that ends there.
                    EXPECT_TRUE(glissando->IsComplete());
                    EXPECT_NE(glissando->GetStartNote(), glissando->GetEndNote());
                    if (glissando->GetStartNote()) {
                        EXPECT_EQ(glissando->GetStartNote()->GetGlissando(1), glissando);
                    }
                    if (glissando->GetEndNote()) {
                        EXPECT_EQ(glissando->GetEndNote()->GetGlissando(0), glissando);
                    }
                }
                if (auto* tremolo = dynamic_cast<const CLongTremoloChunkData*>(data)) {
                    EXPECT_TRUE(tremolo->IsComplete());
                    EXPECT_NE(tremolo->GetFirstChord(), tremolo->GetSecondChord());
                    // Each chord names a single tremolo, so two tremolos sharing a chord would
                    // fail here for one of them. The null check keeps an incomplete tremolo a
                    // reported failure instead of a crash.
                    for (const CStemChunk* chord : {tremolo->GetFirstChord(), tremolo->GetSecondChord()}) {
                        if (chord) {
                            EXPECT_EQ(chord->GetTremolo(), tremolo);
                        }
                    }
                }
                if (auto* pedal = dynamic_cast<const CLongPedalChunkData*>(data)) {
                    std::vector<const CLongPedalStepChunk*> seen;
                    for (const CLongPedalStepChunk* step : pedal->GetSteps()) {
                        EXPECT_EQ(step->GetPedal(), pedal);
                        // Earlier steps are collected in a list, and each new step must not be in
                        // it yet, so a pedal holding one step twice is caught.
                        EXPECT_EQ(std::count(seen.begin(), seen.end(), step), 0);
                        seen.push_back(step);
                    }
                }
            }
        }
        return ok;
    }
};

TEST_F(EverySpanningKind, TruncationsAndRandomCorruptionsLoadWithoutHarm) {
    const std::vector<uint8_t> saved = Saved();
    // The undamaged stream has to load first; otherwise the failures expected from the cuts would
    // prove nothing.
    ASSERT_TRUE(LoadsSoundly(saved));
    // Every cut inside a spanning symbol's record is a stream that ends early: the load reports failure. (A
    // cut between two records leaves a shorter stream of whole records, which loads.)
    const std::vector<std::string> spanningTags{"acc-", "al8-", "bea-", "cre-", "dyn-", "gli-", "oss-",
                                                "ped-", "slu-", "tie-", "tre-", "tri-", "tup-"};
    size_t records = 0;
    // Walks the stream record by record, starting behind its first 6 bytes. A record begins with a
    // 4-character tag and a 2-byte length, and the length counts the record's own header, so
    // adding it leads to the next tag.
    for (size_t at = 6; at + 6 <= saved.size();) {
        const std::string tag(saved.begin() + std::ptrdiff_t(at), saved.begin() + std::ptrdiff_t(at + 4));
        // The length is stored with its high byte first: the bytes 0x01 0x04 mean 260. A length of
        // 0 would keep the loop in place for good, hence the check that follows.
        const size_t length = size_t(saved[at + 4]) << 8 | saved[at + 5];
        ASSERT_GT(length, 0u);
        if (std::find(spanningTags.begin(), spanningTags.end(), tag) != spanningTags.end()) {
            ++records;
            // The cuts keep from 1 byte up to all but the last byte of the record. A cut at the
            // record's start is left out because it falls between two records.
            for (size_t cut = at + 1; cut < at + length; ++cut) {
                SCOPED_TRACE(tag + " cut at " + std::to_string(cut - at));
                EXPECT_FALSE(
                    LoadsSoundly(std::vector<uint8_t>(saved.begin(), saved.begin() + std::ptrdiff_t(cut))));
                // Stops at the first failing cut, since the following ones would probably repeat
                // the same report many times over.
                if (HasFailure())
                    return;
            }
        }
        at += length;
    }
    // Guards the walk itself: if the tags were not recognised, the loop would test nothing and
    // still pass.
    EXPECT_EQ(records, spanningTags.size());
    // Damaged bytes anywhere after the score's own record: the load succeeds or fails, and what it keeps is
    // linked soundly.
    const size_t objects = 6 + (size_t(saved[10]) << 8 | saved[11]);
    ASSERT_LT(objects, saved.size());
    // The fixed seed makes mt19937 give the same damage on each run, so the round number in the
    // trace is enough to repeat a failure.
    std::mt19937 random(23);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> damaged = saved;
        // Each round overwrites up to four bytes and leaves the size unchanged, so lengths, ids
        // and values are damaged without the stream being shortened.
        for (int flips = 0; flips < 4; ++flips)
            damaged[objects + random() % (damaged.size() - objects)] = uint8_t(random());
        // The result is ignored on purpose, as both outcomes are allowed; the expectations inside
        // the call judge the links.
        LoadsSoundly(damaged);
        if (HasFailure())
            return;
    }
}

TEST_F(EverySpanningKind, AnchorsNamingNothingTheWrongClassOrOneObjectTwiceDropTheSymbolAtLoad) {
    const std::vector<uint8_t> saved = Saved();
    const std::vector<std::string> original = Dump(staff);
    // The start of the record of the tag.
    const auto recordOf = [&saved](const std::string& tag) {
        // Follows the same record walk as the truncation test. A zero length ends the search, and
        // a tag that is not found gives the size of the stream, which the range checks of the
        // callers then refuse.
        for (size_t at = 6; at + 6 <= saved.size();) {
            if (std::string(saved.begin() + std::ptrdiff_t(at), saved.begin() + std::ptrdiff_t(at + 4)) ==
                tag)
                return at;
            const size_t length = size_t(saved[at + 4]) << 8 | saved[at + 5];
            if (length == 0)
                break;
            at += length;
        }
        return saved.size();
    };
    // The two anchor ids follow the 10-byte header and the 13-byte common body.
    constexpr size_t kFirstAnchor = 23, kSecondAnchor = 27;
    struct tagCase {
        const char* tag;
        size_t field;
        const char* source; // the field takes the first anchor id of this tag's record, else an id of nothing
    };
    // The cases cover an id of nothing, one object used for both ends, and an object of the wrong
    // class, for the tremolo's chords and for the glissando's notes.
    const tagCase cases[] = {
        {"tre-", kFirstAnchor, nullptr}, // an id of nothing
        {"tre-", kSecondAnchor, "tre-"}, // its first chord twice
        {"tre-", kFirstAnchor, "gli-"},  // a note where a chord belongs
        {"gli-", kSecondAnchor, "gli-"}, // its start note twice
        {"gli-", kFirstAnchor, nullptr}, // an id of nothing
        {"gli-", kFirstAnchor, "tre-"},  // a chord where a note belongs
    };
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(std::string(entry.tag) + " field " + std::to_string(entry.field) + " takes " +
                     (entry.source ? std::string(entry.source) + "'s first anchor" : std::string("nothing")));
        // Each case starts from a new copy of the intact stream, so a single anchor field is wrong
        // at a time.
        std::vector<uint8_t> bytes = saved;
        const size_t at = recordOf(entry.tag);
        ASSERT_LT(at + kSecondAnchor + 4, bytes.size());
        const size_t from = entry.source ? recordOf(entry.source) : 0;
        ASSERT_LT(from + kFirstAnchor + 4, bytes.size());
        // Copies the four id bytes from the intact stream, or writes 7F 7E 7D 7C, an id the test
        // takes to belong to no object.
        for (size_t i = 0; i < 4; ++i)
            bytes[at + entry.field + i] = entry.source ? saved[from + kFirstAnchor + i] : uint8_t(0x7F - i);
        EXPECT_TRUE(LoadsSoundly(bytes));
        // The load must succeed and drop just the damaged symbol. The expected dump is the
        // original without that tag's line, so 12 of the 13 lines remain, among them the symbol
        // whose anchor id was borrowed.
        std::vector<std::string> expected;
        for (const std::string& line : original) {
            if (line.rfind(entry.tag, 0) != 0)
                expected.push_back(line);
        }
        EXPECT_EQ(Reloaded(bytes), expected);
    }
    // A second record claiming the same chords or notes under another id: the first claim wins and the
    // claimant without anchors is dropped.
    for (const char* tag : {"tre-", "gli-"}) {
        SCOPED_TRACE(std::string(tag) + " claimed twice");
        std::vector<uint8_t> bytes = saved;
        const size_t at = recordOf(tag);
        ASSERT_LT(at + 10, bytes.size());
        const size_t length = size_t(saved[at + 4]) << 8 | saved[at + 5];
        std::vector<uint8_t> copy(saved.begin() + std::ptrdiff_t(at),
                                  saved.begin() + std::ptrdiff_t(at + length));
        // The record's own id stands in bytes 6 to 9, behind tag and length. The copy gets a new
        // id so that it counts as a second symbol with the same anchors.
        for (size_t i = 0; i < 4; ++i)
            copy[6 + i] = uint8_t(0x7E - i);
        // The copy goes directly behind the original, so the original is read first and its claim
        // comes first. The dump must then equal the original one, with the notes or chords still
        // linked to the first symbol.
        bytes.insert(bytes.begin() + std::ptrdiff_t(at + length), copy.begin(), copy.end());
        EXPECT_TRUE(LoadsSoundly(bytes));
        EXPECT_EQ(Reloaded(bytes), original);
    }
}

// A record may end before its last fields. A field that does not fit whole in the record must keep
// its default and not take a partial value, while the fields before it are kept.
TEST_F(EverySpanningKind, RecordsCutShortKeepTheDefaultsOfTheFieldsPastTheirEnd) {
    const auto common = [] { return CRecordBytes().U32(7).U32(8).U32(9).U8(0); };
    // Reads the record's body through a window that ends with the record.
    const auto read = [this](uint16_t version, const char(&tag)[5], const CRecordBytes& body,
                             CLongChunkData& data) {
        CRecordReader reader(version, CRecordBytes::Record(tag, data.GetId(), body).bytes, &document);
        // The window's end counts from the start of the stream: 6 bytes ahead of the record, 10 of
        // header, then the body. Reads past this point are the ones under test.
        reader->BeginRecordWindow(6 + 10 + body.bytes.size());
        data.Read(*reader);
        reader->EndRecordWindow();
    };
    {
        SCOPED_TRACE("acc- cut inside its text");
        CAccelerandoChunkData line(20);
        const CAccelerandoChunkData fresh(21);
        // The text claims 10 characters and the record holds 4, so the name stays empty instead of
        // becoming "molt". The two values ahead of it are complete and are kept.
        read(577, "acc-", common().U32(0x08800800).U16(9).U16(90).U16(40).U16(10).Raw({'m', 'o', 'l', 't'}),
             line);
        EXPECT_EQ(line.GetBeginValue(), 90);
        EXPECT_EQ(line.GetEndValue(), 40);
        EXPECT_EQ(line.GetUncommonName(), "");
        CAccelerandoChunkData cut(22);
        // The record stops after the begin value. The end value is compared with that of an
        // untouched object, so the test does not depend on what the default number is.
        read(577, "acc-", common().U32(0x08800800).U16(9).U16(90), cut);
        EXPECT_EQ(cut.GetBeginValue(), 90);
        EXPECT_EQ(cut.GetEndValue(), fresh.GetEndValue());
    }
    {
        SCOPED_TRACE("dyn- before its opening");
        CHairpinChunkData line(20);
        // The opening takes 4 bytes and 2 are left. Taking the 7 from them would be wrong; the
        // default opening stays, while voice and velocities are read.
        read(585, "dyn-", common().U8(1).U32(2).U32(0x08800800).U8(100).U8(30).U16(7), line);
        EXPECT_EQ(line.GetVoice(), 1);
        EXPECT_EQ(line.GetEndVelocity(), 30);
        EXPECT_EQ(line.GetMainProperty(), CHairpinChunkData::kDefaultOpening);
    }
    {
        SCOPED_TRACE("tre- before its stroke byte");
        CLongTremoloChunkData tremolo(20);
        // Without the stroke byte the tremolo keeps its single stroke. The chord ids are held as
        // pending numbers, true asking for the first chord and false for the second, so the test
        // needs no chords with these ids.
        read(585, "tre-", common().U32(31).U32(32), tremolo);
        EXPECT_EQ(tremolo.GetStrokes(), 1);
        EXPECT_EQ(tremolo.GetPendingChordId(true), 31);
        EXPECT_EQ(tremolo.GetPendingChordId(false), 32);
    }
    {
        SCOPED_TRACE("ped- whose step count runs past the record");
        CLongPedalChunkData pedal(20);
        // The count claims 65535 steps and two ids follow. The whole list is dropped, including
        // the two ids that are there, while kind and height from before the count remain.
        read(585, "ped-", common().U16(8).U32(0x087FF000).U32(2048).U16(0xFFFF).U32(41).U32(42), pedal);
        EXPECT_EQ(pedal.GetKind(), 8);
        EXPECT_EQ(pedal.GetHeight(), 2048);
        EXPECT_TRUE(pedal.GetPendingStepIds().empty());
    }
}

TEST_F(EverySpanningKind, DeletedOneByOneWithUndoThenSavedAndReloaded) {
    const std::vector<std::string> original = Dump(staff);
    // Thirteen lines together with the thirteen different tags found below mean that each kind is
    // present exactly once.
    ASSERT_EQ(original.size(), 13u);
    for (const char* tag : {"acc-", "al8-", "bea-", "cre-", "dyn-", "gli-", "oss-", "ped-", "slu-", "tie-",
                            "tre-", "tri-", "tup-"}) {
        EXPECT_TRUE(std::any_of(original.begin(), original.end(), [tag](const std::string& line) {
            return line.rfind(tag, 0) == 0;
        })) << tag;
    }
    const std::vector<uint8_t> saved = Saved();
    EXPECT_EQ(Reloaded(saved), original);

    // Every symbol deleted in its own undo step; undoing them all gives back every symbol as it was.
    int steps = 0;
    // Deleting entry 0 shortens the list, so the next symbol moves to the front. The limit of 20
    // ends the loop if a deletion removes nothing, and counting the steps tells the loops below
    // how often to undo.
    while (staff->GetLongChunkCount() > 0 && steps < 20) {
        transaction.Begin(0);
        staff->GetLongChunk(0)->DeleteWithUndo(&transaction);
        transaction.End();
        ++steps;
    }
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    // Undo runs backwards through the deletions, so each symbol returns to a score in the state it
    // was deleted from. Links between symbols and chords must be whole again at the end.
    for (int i = 0; i < steps; ++i)
        history.Undo();
    EXPECT_EQ(Dump(staff), original);
    // Saving again shows that the restored symbols can also be written and loaded, not just that
    // they look the same in memory.
    EXPECT_EQ(Reloaded(Saved()), original);
    // Redone and undone once more, the symbols survive a second round.
    for (int i = 0; i < steps; ++i)
        history.Redo();
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    for (int i = 0; i < steps; ++i)
        history.Undo();
    EXPECT_EQ(Dump(staff), original);
}

// Stricter than comparing dumps: the saved bytes also hold ids, record order and values that Dump
// does not print, so undo has to restore those as well.
TEST_F(EverySpanningKind, EachDeletedInItsOwnGroupAndUndoneSavesTheBytesOfBefore) {
    const char tags[][5] = {"acc-", "al8-", "bea-", "cre-", "dyn-", "gli-", "oss-",
                            "ped-", "slu-", "tie-", "tre-", "tri-", "tup-"};
    for (const auto& tag : tags) {
        SCOPED_TRACE(tag);
        CLongChunkData* symbol = nullptr;
        // The loop ends as soon as a symbol is found. The search is made anew for each tag,
        // because the undo of the previous round may have put another object in the list.
        for (int i = 0; i < staff->GetLongChunkCount() && !symbol; ++i) {
            if (staff->GetLongChunk(i)->GetTag() == MakeTag(tag))
                symbol = staff->GetLongChunk(i);
        }
        ASSERT_NE(symbol, nullptr);
        // The file keeps values from the layout (a tie's and a slur's curves): the score is laid out before
        // each save, as the score window does before it draws or edits.
        document.score->Relayout(nullptr);
        // Taken anew for each kind, so a difference belongs to the symbol deleted in this round.
        const std::vector<uint8_t> before = Saved();
        transaction.Begin(0);
        symbol->DeleteWithUndo(&transaction);
        transaction.End();
        ASSERT_EQ(history.Undo(), 1);
        // Undo alone does not renew the values that come from the layout, so the same layout has
        // to run before both saves for the bytes to be comparable.
        document.score->Relayout(nullptr);
        const std::vector<uint8_t> undone = Saved();
        // With four iterators std::mismatch stops at the end of the shorter stream, so if one is
        // the beginning of the other, the number reported is the shorter length. Equality itself
        // is tested on the whole vectors.
        const auto differs = std::mismatch(before.begin(), before.end(), undone.begin(), undone.end());
        EXPECT_TRUE(undone == before) << "first difference at byte " << differs.first - before.begin();
    }
}

} // namespace
