// The multi-node writers of the NIFF export on hand-placed records: beams, ties within and across a system,
// slurs matched by id across a system break, trills with and without a wavy line, triplets, and the
// failure when NIFF ids run out.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/StaffLine.h"
#include "score/model/ArpeggioChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "tests/exchange/niff/export/NiffWalkHarness.h"

using namespace niff_test;

namespace {

// The 'beam' chunks as "left,right id n" lines.
std::vector<std::string> Beams(const NiffBytes& bytes) {
    // Each line lists the two counts in the chunk's first bytes, then the ID and NumNodes tags. A
    // tag the chunk does not carry reads as "-".
    std::vector<std::string> out;
    for (const NiffChunk* beam : StaffChunks(bytes, Fourcc("beam")))
        out.push_back(std::to_string(bytes.Byte(*beam, 0)) + "," + std::to_string(bytes.Byte(*beam, 1)) +
                      " id " + Shorts(bytes, *beam, kID) + " n " + Shorts(bytes, *beam, kNumNodes));
    return out;
}

// Seven eighth chords fall into beams of four, two and one, so a single walk covers first, middle
// and last nodes, the step from one id to the next, and a beam with nothing to join.
TEST(NiffMultiNodeWriter, BeamsShareAnIdAndCountTheirChords) {
    CModelBuilder model;
    std::vector<std::unique_ptr<CStemChunk>> chords;
    for (int i = 0; i < 7; ++i)
        chords.push_back(model.Chord(5, {4}));
    // Ids go to beams in the order their first chords are walked: the beam of four gets 0 and the
    // beam of two gets 1, whatever their object ids are.
    CBeamChunkData four(model.NextId());
    CBeamChunkData two(model.NextId());
    CBeamChunkData one(model.NextId());
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(four.AddStem(chords[size_t(i)].get()));
    ASSERT_TRUE(two.AddStem(chords[4].get()));
    ASSERT_TRUE(two.AddStem(chords[5].get()));
    // A beam of one chord has no partner node to match, so it takes no id. Its chunk is still
    // written, with 0 on both sides and neither tag.
    ASSERT_TRUE(one.AddStem(chords[6].get()));
    CWalkHarness writer;
    // Chords stand 40 apart and are 20 wide: chord 0 spans 100 to 120, chord 1 spans 140 to 160,
    // chord 6 spans 340 to 360. The records go in as stem, beam, note, the order in which the
    // chunks are expected back.
    for (size_t i = 0; i < chords.size(); ++i) {
        const int32_t left = 100 + 40 * int32_t(i);
        writer.Add(chords[i].get(), MakeTag("stem"), left, 20, left + 20, 90);
        writer.Add(chords[i].get(), MakeTag("bea~"), left, 0, left + 20, 20);
        writer.Add(chords[i]->GetNoteAt(0), MakeTag("note"), left, 20, left + 20, 90);
    }
    ASSERT_TRUE(writer.Walk());
    const NiffBytes bytes = writer.Bytes();
    // The first node of a beam has 0 on its left and 1 on its right, inner nodes have 1 and 1, and
    // the last has 1 and 0. NumNodes stands on the first node alone; the later ones are tied to it
    // by the id.
    EXPECT_EQ(Beams(bytes),
              (std::vector<std::string>{"0,1 id 0 n 4", "1,1 id 0 n -", "1,1 id 0 n -", "1,0 id 0 n -",
                                        "0,1 id 1 n 2", "1,0 id 1 n -", "0,0 id - n -"}));
    // The beam node follows the chord's stem and comes before its heads.
    const std::vector<std::string> kinds = StaffKinds(bytes);
    EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + 3),
              (std::vector<std::string>{"stem", "beam", "note"}));
}

// A tie between two quarters: hit records on one staff line make it a two-node tie, on two lines (or
// without records) a four-node tie across the break.
class NiffTieTest : public ::testing::Test {
protected:
    // Gives the note a hit record that names its staff line. The rectangle is the same for both
    // notes, so the line is the one thing that differs between the tie tests.
    void Place(CNoteChunk* note, CStaffLine* line) {
        const int32_t index = pool.Allocate();
        CChunkHitRect* record = pool.GetRecord(index);
        record->Set(note, 0, 0, 10, 10, 0);
        record->SetStaffLine(line);
    }
    // The 'tie ' chunks as "h,v id n dir [MEndSys] [MStartSys]".
    static std::vector<std::string> Ties(const NiffBytes& bytes) {
        // The text keeps the chunks in file order, so a comparison checks the sequence of the
        // nodes as well as their contents.
        std::vector<std::string> out;
        for (const NiffChunk* tie : StaffChunks(bytes, Fourcc("tie "))) {
            std::string text = Shorts(bytes, *tie, kAbsPlace) + " id " + Shorts(bytes, *tie, kID) + " n " +
                               Shorts(bytes, *tie, kNumNodes) + " dir " + Bytes3(bytes, *tie, kTieDir);
            // These two tags mark the extra nodes at a break: "end" for the one that closes the
            // old system, "start" for the one that opens the new.
            if (HasTag(bytes, *tie, kMEndSys))
                text += " end";
            if (HasTag(bytes, *tie, kMStartSys))
                text += " start";
            out.push_back(text);
        }
        return out;
    }

    // Members are destroyed in reverse order, so the chords go first, while the pool and the staff
    // lines their hit records refer to still exist. Keep the pool and lines above the chords.
    CChunkHitRectPool pool;
    CStaffLine line1{nullptr, nullptr};
    CStaffLine line2{nullptr, nullptr};
    CModelBuilder model;
    std::unique_ptr<CStemChunk> first = model.Chord(4, {4});
    std::unique_ptr<CStemChunk> second = model.Chord(4, {4});
};

TEST_F(NiffTieTest, WithinASystemTwoNodes) {
    CTieChunkData tie(model.NextId());
    ASSERT_TRUE(tie.SetNote(0, first->GetNoteAt(0)));
    ASSERT_TRUE(tie.SetNote(1, second->GetNoteAt(0)));
    // Below is expected as direction 2; the test across the break sets false and expects 1.
    tie.SetBelow(true);
    Place(first->GetNoteAt(0), &line1);
    Place(second->GetNoteAt(0), &line1);
    CWalkHarness writer;
    // The tie itself is not handed to the harness. Its nodes come out of the walk over the two
    // heads, which is why each 'tie ' chunk directly follows its 'note'.
    writer.AddChord(first.get(), 100, 20, 130, 90);
    writer.AddChord(second.get(), 200, 20, 230, 90);
    ASSERT_TRUE(writer.Walk());
    const NiffBytes bytes = writer.Bytes();
    // The first node carries the count and the direction for the whole tie. The second repeats
    // only the id.
    EXPECT_EQ(Ties(bytes), (std::vector<std::string>{"0,0 id 0 n 2 dir 2", "0,0 id 0 n - dir -"}));
    EXPECT_EQ(StaffKinds(bytes), (std::vector<std::string>{"stem", "note", "tie ", "stem", "note", "tie "}));
}

TEST_F(NiffTieTest, AcrossASystemBreakFourNodes) {
    CTieChunkData tie(model.NextId());
    ASSERT_TRUE(tie.SetNote(0, first->GetNoteAt(0)));
    ASSERT_TRUE(tie.SetNote(1, second->GetNoteAt(0)));
    tie.SetBelow(false);
    Place(first->GetNoteAt(0), &line1);
    Place(second->GetNoteAt(0), &line2);
    CWalkHarness writer;
    writer.AddChord(first.get(), 100, 20, 130, 90);
    ASSERT_TRUE(writer.Walk());
    // The systems are walked one at a time, with NextSystem between the two walks. The id given
    // out in the first walk has to survive this step, because the nodes of the second system must
    // repeat it.
    writer.NextSystem();
    writer.AddChord(second.get(), 20, 20, 50, 90);
    ASSERT_TRUE(writer.Walk());
    const NiffBytes bytes = writer.Bytes();
    // The nodes run: first head, end of the old system, start of the new system, second head. All
    // four share id 0, and the first alone states the count of 4 and the direction.
    EXPECT_EQ(Ties(bytes), (std::vector<std::string>{"0,0 id 0 n 4 dir 1", "60,0 id 0 n - dir - end",
                                                     "-60,0 id 0 n - dir - start", "0,0 id 0 n - dir -"}));
    ASSERT_EQ(bytes.FindAll("data/page/syst").size(), 2u);
    // There is one staff in each system, so index 1 is the staff of the second system. Two ties
    // there mean the four nodes are split evenly over the break.
    EXPECT_EQ(NiffBytes::Children(*bytes.FindAll("data/page/syst/staf")[1], Fourcc("tie ")).size(), 2u);
}

// A slur from a chord at the end of one system to a chord on the next, and the end of a slur whose start
// was never written.
TEST(NiffMultiNodeWriter, SlurAcrossABreakIsMatchedById) {
    CModelBuilder model;
    auto first = model.Chord(4, {4});
    auto second = model.Chord(4, {4});
    CSlurChunkData slur(model.NextId());
    CLongChunkEnd start(MakeTag("slu["), model.NextId());
    CLongChunkEnd end(MakeTag("slu]"), model.NextId());
    slur.AttachEnd(&start);
    slur.AttachEnd(&end);
    // This slur gets an end marker but no start, so no id is ever given out for it.
    CSlurChunkData orphan(model.NextId());
    CLongChunkEnd orphanEnd(MakeTag("slu]"), model.NextId());
    orphan.AttachEnd(&orphanEnd);

    CWalkHarness writer;
    // The chord's reference point: stem up, quarter, so (right, top) = (130, 20).
    writer.AddSlurMarker(&start, MakeTag("slu["), {110, 10, 150, -20, 280, -20, 300, 10});
    // The start marker went in before this chord, yet its node is expected after the chord's stem:
    // the offsets need the chord's reference point, so the slur is written with the chord and not
    // where the marker stands.
    writer.AddChord(first.get(), 100, 20, 130, 90);
    ASSERT_TRUE(writer.Walk());
    writer.NextSystem();
    writer.AddChord(second.get(), 20, 30, 50, 90);
    // The end marker comes after its chord, the reverse of the start, so the test covers both
    // orders.
    writer.AddSlurMarker(&end, MakeTag("slu]"), {0, 15, 10, -15, 30, -25, 45, 25});
    writer.AddSlurMarker(&orphanEnd, MakeTag("slu]"), {0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(writer.Walk());

    const NiffBytes bytes = writer.Bytes();
    const auto slurs = StaffChunks(bytes, Fourcc("slur"));
    // Three markers were walked but two chunks are expected: the orphan's end finds no id and
    // writes nothing, without failing the walk.
    ASSERT_EQ(slurs.size(), 2u);
    // Start: P0 - C, NumNodes 2, bending upward (P1 above P0), BezierOut P1 - P0.
    EXPECT_EQ(Shorts(bytes, *slurs[0], kAbsPlace), "-20,-10");
    // P0 is (110, 10) and C is (130, 20), which gives the -20,-10 above.
    EXPECT_EQ(Shorts(bytes, *slurs[0], kID), "0");
    EXPECT_EQ(Shorts(bytes, *slurs[0], kNumNodes), "2");
    EXPECT_EQ(Bytes3(bytes, *slurs[0], kTieDir), "1");
    // P1 - P0 is (150 - 110, -20 - 10) = (40, -30). Vertical positions grow downward, so the
    // negative second value means the curve leaves upward.
    EXPECT_EQ(Shorts(bytes, *slurs[0], kBezierOut), "40,-30");
    // End: P3 - C with C = (50, 30), the same id, BezierIn P2 - P3.
    EXPECT_EQ(Shorts(bytes, *slurs[1], kAbsPlace), "-5,-5");
    EXPECT_EQ(Shorts(bytes, *slurs[1], kID), "0");
    // P3 is (45, 25), so P3 - C is (-5, -5), and P2 - P3 is (30 - 45, -25 - 25) = (-15, -50).
    EXPECT_EQ(Shorts(bytes, *slurs[1], kBezierIn), "-15,-50");
    EXPECT_FALSE(HasTag(bytes, *slurs[1], kNumNodes));
    // The start node stands after its chord's stem.
    EXPECT_EQ(StaffKinds(bytes)[1], "slur");
}

// The 'ornm' chunks as "shape id n width".
std::vector<std::string> Ornaments(const NiffBytes& bytes) {
    // The shape is the 16-bit value at the start of the chunk; the rest are tags, "-" where
    // absent.
    std::vector<std::string> out;
    for (const NiffChunk* mark : StaffChunks(bytes, Fourcc("ornm")))
        out.push_back(std::to_string(bytes.Short(*mark, 0)) + " id " + Shorts(bytes, *mark, kID) + " n " +
                      Shorts(bytes, *mark, kNumNodes) + " w " + Shorts(bytes, *mark, kWidth));
    return out;
}

TEST(NiffMultiNodeWriter, TrillWithAWavyLinePastTheNextChordHasTwoNodes) {
    CModelBuilder model;
    // Event hands the chord back through its second argument, so these pointers are set only once
    // the calls below have run.
    CStemChunk* first = nullptr;
    CStemChunk* second = nullptr;
    auto event1 = model.Event(4, first);
    auto event2 = model.Event(4, second);
    CTrillChunkData trill(model.NextId());
    CLongChunkEnd start(MakeTag("tri["), model.NextId());
    CLongChunkEnd end(MakeTag("tri]"), model.NextId());
    trill.AttachEnd(&start);
    trill.AttachEnd(&end);
    CWalkHarness writer;
    writer.Add(event1.get(), MakeTag("vert"), 100, 20, 130, 90);
    writer.AddChord(first, 100, 20, 130, 90);
    // The mark reaches from 105 to 300, beyond the second chord's left edge at 200, which gives
    // the trill a second chord to end on.
    writer.Add(&start, MakeTag("tri["), 105, -30, 300, -10);
    writer.Add(event2.get(), MakeTag("vert"), 200, 20, 230, 90);
    writer.AddChord(second, 200, 20, 230, 90);
    writer.Add(&end, MakeTag("tri]"), 105, -30, 300, -10);
    ASSERT_TRUE(writer.Walk());
    const NiffBytes bytes = writer.Bytes();
    // The width is 300 - 105 = 195 and stands on the first node only, like the node count. The
    // second node repeats the shape and the id.
    EXPECT_EQ(Ornaments(bytes), (std::vector<std::string>{"10 id 0 n 2 w 195", "10 id 0 n - w -"}));
    const std::vector<std::string> kinds = StaffKinds(bytes);
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"tmsl", "stem", "note", "ornm", "tmsl", "stem", "note", "ornm"}));
}

TEST(NiffMultiNodeWriter, TrillMarkJustBeforeAChordIsWrittenAfterIt) {
    CModelBuilder model;
    CStemChunk* first = nullptr;
    CStemChunk* second = nullptr;
    auto event1 = model.Event(4, first);
    auto event2 = model.Event(4, second);
    CTrillChunkData trill(model.NextId());
    CLongChunkEnd start(MakeTag("tri["), model.NextId());
    CLongChunkEnd end(MakeTag("tri]"), model.NextId());
    trill.AttachEnd(&start);
    trill.AttachEnd(&end);
    CWalkHarness writer;
    writer.Add(event1.get(), MakeTag("vert"), 100, 20, 130, 90);
    writer.AddChord(first, 100, 20, 130, 90);
    // The mark spans 195 to 199, right after the first chord in walk order but just left of the
    // second chord at 200. Position decides, so it belongs to the second chord.
    writer.Add(&start, MakeTag("tri["), 195, -30, 199, -10);
    writer.Add(&end, MakeTag("tri]"), 195, -30, 199, -10);
    writer.Add(event2.get(), MakeTag("vert"), 200, 20, 230, 90);
    writer.AddChord(second, 200, 20, 230, 90);
    ASSERT_TRUE(writer.Walk());
    const NiffBytes bytes = writer.Bytes();
    // A plain trill (shape 7, no id); its end finds no id and writes nothing.
    EXPECT_EQ(Ornaments(bytes), (std::vector<std::string>{"7 id - n - w -"}));
    // The first chord has no ornament after it; the node waits for the second chord and stands
    // between its stem and its note.
    EXPECT_EQ(StaffKinds(bytes),
              (std::vector<std::string>{"tmsl", "stem", "note", "tmsl", "stem", "ornm", "note"}));
}

// A triplet of three eighths: the start node after the first chord, one node after each later chord, and
// the events advancing by the tuplet-scaled 1/12.
TEST(NiffMultiNodeWriter, TripletNodesAndScaledTimes) {
    CModelBuilder model;
    CTupletChunkData triplet(model.NextId());
    // Three in the time of two: each eighth lasts 1/8 * 2/3 = 1/12.
    triplet.SetRatio(3, 2, "3");
    triplet.SetBracketHeight(0, 0x08801000);
    CLongChunkEnd start(MakeTag("tup["), model.NextId());
    CLongChunkEnd end(MakeTag("tup]"), model.NextId());
    triplet.AttachEnd(&start);
    triplet.AttachEnd(&end);
    std::vector<std::unique_ptr<CVerticalEventChunk>> events;
    CWalkHarness writer;
    for (int i = 0; i < 3; ++i) {
        CStemChunk* chord = nullptr;
        events.push_back(model.Event(5, chord));
        ASSERT_TRUE(chord->AddTuplet(&triplet));
        const int32_t left = 100 + 40 * i;
        writer.Add(events.back().get(), MakeTag("vert"), left, 20, left + 20, 90);
        writer.Add(chord, MakeTag("stem"), left, 20, left + 20, 90);
        // The first chord is followed by the start marker, and both later chords by the same end
        // marker, so the walk meets that end twice.
        writer.Add(i == 0 ? &start : &end, MakeTag(i == 0 ? "tup[" : "tup]"), left, -20, left + 20, -10);
        writer.Add(chord->GetNoteAt(0), MakeTag("note"), left, 20, left + 20, 90);
    }
    // The quarter after the triplet is there for its start time, which shows where the third
    // eighth ends. Its event record is enough for that, so its chord is not added.
    CStemChunk* after = nullptr;
    events.push_back(model.Event(4, after));
    writer.Add(events.back().get(), MakeTag("vert"), 220, 20, 240, 90);
    ASSERT_TRUE(writer.Walk());
    const NiffBytes bytes = writer.Bytes();
    const auto tuplets = StaffChunks(bytes, Fourcc("tupl"));
    ASSERT_EQ(tuplets.size(), 3u);
    EXPECT_EQ(Shorts(bytes, *tuplets[0], kTupletDes), "3,1,2,1,0");
    EXPECT_EQ(Bytes3(bytes, *tuplets[0], kLogPlace), "0,1,0");
    EXPECT_EQ(Shorts(bytes, *tuplets[0], kNumNodes), "4");
    for (const NiffChunk* tuplet : tuplets)
        EXPECT_EQ(Shorts(bytes, *tuplet, kID), "0");
    std::vector<std::string> times;
    // The numerator sits at offset 1 and the denominator at offset 3, after a leading byte that is
    // not checked here.
    for (const NiffChunk* slice : StaffChunks(bytes, Fourcc("tmsl")))
        times.push_back(std::to_string(bytes.Short(*slice, 1)) + "/" +
                        std::to_string(bytes.Short(*slice, 3)));
    // The sums keep the denominator 12 and are not reduced: the quarter starts at 3/12, not 1/4.
    EXPECT_EQ(times, (std::vector<std::string>{"0/1", "1/12", "2/12", "3/12"}));
}

TEST(NiffMultiNodeWriter, RunningOutOfIdsFailsTheExport) {
    CModelBuilder model;
    auto first = model.Chord(5, {4});
    auto second = model.Chord(5, {4});
    CBeamChunkData beam(model.NextId());
    ASSERT_TRUE(beam.AddStem(first.get()));
    ASSERT_TRUE(beam.AddStem(second.get()));
    CWalkHarness writer;
    // 0x7FFF is 32767, the largest value a signed 16-bit id can hold, so the very next request for
    // an id has to fail.
    writer.SetLastNiffId(0x7FFF);
    writer.Add(first.get(), MakeTag("stem"), 100, 20, 120, 90);
    // One beam record is enough: the first node of a beam of two already asks for an id. The
    // second chord only makes the beam long enough to need one.
    writer.Add(first.get(), MakeTag("bea~"), 100, 0, 120, 20);
    EXPECT_FALSE(writer.Walk());
    EXPECT_TRUE(writer.HasFailed());
    EXPECT_EQ(writer.GetMessageId(), 61522u);
}

} // namespace

namespace {

// The 'arpg' and 'glis' chunks as "kind id anchor" lines.
std::vector<std::string> NoteNodes(const NiffBytes& bytes) {
    std::vector<std::string> out;
    // All chunks of the staff are scanned instead of one kind, so arpeggio and glissando nodes
    // come out in the order they were written.
    for (const NiffChunk* chunk : StaffChunks(bytes)) {
        if (chunk->id != Fourcc("arpg") && chunk->id != Fourcc("glis"))
            continue;
        // The tag holds the four-character code of the chunk the node is anchored on. It is absent
        // when the head has nothing written after its 'note', and the line then shows "-".
        auto anchor = bytes.FindTag(*chunk, 3);
        out.push_back(FourccText(chunk->id) + " " + Shorts(bytes, *chunk, kID) + " " +
                      (anchor ? FourccText(uint32_t(anchor->Long(0))) : std::string("-")));
    }
    return out;
}

// An arpeggio over a chord of three heads: nodes after its lowest and its highest head, sharing one id and
// anchored on the chunk written last for the head; a range that leaves out the top head leaves out its node.
TEST(NiffMultiNodeWriter, ArpeggioNodesAtTheChordsOuterHeads) {
    for (bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "range up to the middle head" : "whole chord");
        CModelBuilder model;
        auto event = std::make_unique<CVerticalEventChunk>(model.NextId());
        auto owned = model.Chord(4, {0, 4, 8});
        // The plain pointer is taken before release() empties the owner, since the chord is still
        // needed after the event has taken it over.
        CStemChunk* chord = owned.get();
        int32_t voice = 0;
        ASSERT_TRUE(event->TakeVoiceChunk(owned.release(), voice));
        // This gives the lowest head an 'acdl' chunk after its 'note', so its node has an anchor
        // other than the note itself. The other heads stay bare.
        chord->GetNoteAt(0)->SetAccidentalFlags(0x80);
        auto arpeggio = std::make_unique<CArpeggioChunk>(model.NextId());
        if (limited)
            arpeggio->SetRange(OwnStep(4), OwnStep(0));
        // The unique_ptr lets go only after the attachment has succeeded; until then a failed
        // assertion still frees the arpeggio.
        ASSERT_TRUE(arpeggio->AttachToVe(event.get()));
        arpeggio.release();
        CWalkHarness writer;
        writer.Add(event.get(), MakeTag("vert"), 100, 0, 130, 100);
        writer.AddChord(chord, 100, 0, 130, 100);
        ASSERT_TRUE(writer.Walk());
        const NiffBytes bytes = writer.Bytes();
        // With the range ending at step 4, the head at step 8 falls outside and its node is gone.
        // The node at the lowest head is the same in both cases.
        const std::vector<std::string> expected = limited
                                                      ? std::vector<std::string>{"arpg 0 acdl"}
                                                      : std::vector<std::string>{"arpg 0 acdl", "arpg 0 -"};
        EXPECT_EQ(NoteNodes(bytes), expected);
        EXPECT_EQ(StaffKinds(bytes)[4], "arpg"); // after the lowest head's 'note' and 'acdl'
        EXPECT_EQ(bytes.Byte(*StaffChunks(bytes, Fourcc("arpg"))[0], 0), 0);
    }
}

TEST(NiffMultiNodeWriter, GlissandoFromHeadToHead) {
    CModelBuilder model;
    // The third argument gives this head an 'augd' chunk, which the second chord lacks, so the two
    // ends of the glissando differ in their anchor.
    auto first = model.Chord(4, {2}, 1);
    auto second = model.Chord(4, {6});
    CGlissChunkData glissando(model.NextId());
    ASSERT_TRUE(glissando.SetNote(0, first->GetNoteAt(0)));
    ASSERT_TRUE(glissando.SetNote(1, second->GetNoteAt(0)));
    CWalkHarness writer;
    writer.AddChord(first.get(), 100, 20, 130, 90);
    writer.AddChord(second.get(), 200, 20, 230, 90);
    ASSERT_TRUE(writer.Walk());
    const NiffBytes bytes = writer.Bytes();
    // As with ties, no glissando record is added: the nodes come from the heads. The first one
    // waits until 'augd' is out, because it names that chunk as its anchor.
    EXPECT_EQ(StaffKinds(bytes),
              (std::vector<std::string>{"stem", "note", "augd", "glis", "stem", "note", "glis"}));
    EXPECT_EQ(NoteNodes(bytes), (std::vector<std::string>{"glis 0 augd", "glis 0 -"}));
}

} // namespace
