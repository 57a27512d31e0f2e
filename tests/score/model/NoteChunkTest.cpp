// Note heads: pitch from the clef and the accidentals in force, tie chains, accidental extents, the record
// and what a damaged record is turned into.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "score/model/AccidentalTable.h"
#include "score/model/ClefChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr int32_t kMiddleLine = 0x88004; // step 4 of the own staff

// A chord in a vertical event (no measure: the default treble clef and an empty table are in force).
struct tagColumn {
    tagColumn() : event(std::make_unique<CVerticalEventChunk>(100)) {
        auto owned = std::make_unique<CStemChunk>(101, CDurationChunk::kQuarter, 0);
        chord = owned.get();
        if (chord->AttachToVerticalEvent(event.get()))
            owned.release();
    }
    CNoteChunk* Add(int32_t id, int32_t word, uint8_t accidental = 0) {
        CNoteChunk* head = chord->CreateNote(id);
        head->SetAccidentalFlags(accidental);
        head->SetPosition(word, true);
        return head;
    }
    std::unique_ptr<CVerticalEventChunk> event;
    CStemChunk* chord = nullptr;
};

// The records of a stream of the given version: the header, then whatever the writer function writes.
template <class TWrite> std::unique_ptr<CZudReader> StreamOfVersion(uint16_t version, TWrite write) {
    CZudWriter writer;
    writer.WriteU32(CZudWriter::kMagic);
    writer.WriteU16(version);
    write(writer);
    auto reader = std::make_unique<CZudReader>(writer, nullptr);
    reader->ReadHeader();
    return reader;
}

// A note body as stored: chord id, word, accidental, diatonic index, accidental in force, [pitch], four
// link ids, velocity, head shape, no recognition rectangle.
void WriteNoteBody(CZudWriter& writer, int32_t word, uint8_t accidental, uint8_t shape, bool withPitch,
                   const std::vector<int32_t>& links = {0, 0, 0, 0}) {
    writer.WriteU32(7);
    writer.WriteI32(word);
    writer.WriteU8(accidental);
    writer.WriteU8(41);
    writer.WriteU8(0);
    if (withPitch)
        writer.WriteU8(71);
    writer.WriteIntVector(links);
    writer.WriteU8(90);
    writer.WriteU8(shape);
    writer.WriteU16(0xFFFF);
}

// A score with one part of two staves and one system; changes apply at once.
class NoteContext : public ::testing::Test {
protected:
    class CDocument : public CDocumentContext {
    public:
        CDocument() : score(std::make_unique<CScore>()) { score->SetDocument(this); }
        CScore* GetScore() override { return score.get(); }
        ObjectIdCounter* GetIdCounter() override { return &counter; }
        ObjectIdCounter counter{1000};
        std::unique_ptr<CScore> score;
    };

    void SetUp() override {
        auto part = std::make_unique<CPart>(1);
        part->SetScore(document.score.get());
        CSystemManager* grid = part->GetSystemManager();
        grid->CreateStaff(0, 0, 0);
        grid->CreateStaff(0, 0, 1);
        auto system = std::make_unique<CSystem>(TakeNextObjectId(&document.counter), 0, grid, -1);
        system_ = grid->SetSystemAt(0, std::move(system));
        system_->Populate(grid, grid->GetStaves(), 0, 10668);
        document.score->AddPart(std::move(part));
    }

    CMeasure* Measure(int row) const { return system_->GetMeasure(row); }
    void SetClef(CMeasure* measure, int32_t kind) {
        CClefChunk* clef = InsertClefChunk(&direct, measure, 0, TakeNextObjectId(&document.counter));
        clef->SetKindWithUndo(&direct, kind);
    }
    // A new event at the position holding a quarter chord with one head.
    CNoteChunk* AddHead(CMeasure* measure, int32_t position, int32_t word) {
        CVerticalEventChunk* event = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, position);
        auto* chord = dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&direct, event, -1, 4));
        return chord ? CNoteChunk::InsertNoteChunk(&direct, chord, word) : nullptr;
    }

    CDocument document;
    CSystem* system_ = nullptr;
    COperationTransaction direct{&document, nullptr, &document.counter};
};

} // namespace

TEST_F(NoteContext, AccidentalsCarryThroughTheMeasureOnTheirOwnStaff) {
    CMeasure* upper = Measure(0);
    CMeasure* lower = Measure(1);
    SetClef(upper, CClefChunk::KindTreble);
    SetClef(lower, CClefChunk::KindBass);
    CKeySignatureChunk* key = InsertKeySignature(&direct, TakeNextObjectId(&document.counter), upper);
    key->ChangeWithUndo(&direct, 1, CKeySignatureChunk::kFlats, 0); // B flat

    CNoteChunk* b = AddHead(upper, 4000, kMiddleLine);
    CNoteChunk* f = AddHead(upper, 8000, 0x88001);
    CNoteChunk* sharpF = AddHead(upper, 12000, 0x88001);
    CNoteChunk* laterF = AddHead(upper, 16000, 0x88001);
    // A head of the lower staff's chord written on the staff above, with a natural on B.
    CNoteChunk* cross = AddHead(lower, 20000, 0x200000 | 0x8004);
    CNoteChunk* bass = AddHead(lower, 24000, 0x88004);
    ASSERT_TRUE(b && f && sharpF && laterF && cross && bass);
    sharpF->SetAccidentalWithUndo(&direct, CNoteChunk::kSharp);
    cross->SetAccidentalWithUndo(&direct, CNoteChunk::kNatural);
    upper->UpdatePitchContext();
    lower->UpdatePitchContext();

    EXPECT_EQ(b->GetMidiPitch(false), 70);      // the key's flat
    EXPECT_EQ(f->GetMidiPitch(false), 65);      // F4
    EXPECT_EQ(sharpF->GetMidiPitch(false), 66); // its own sharp
    EXPECT_EQ(laterF->GetMidiPitch(false), 66); // the sharp carries on in the measure
    laterF->ComputeDiatonicIndex();
    EXPECT_EQ(laterF->GetDiatonicIndex(), 38);
    EXPECT_EQ(laterF->GetAccidentalInForce(), 1);
    // The cross-staff head is read with the treble clef of the staff above.
    EXPECT_EQ(cross->GetMidiPitch(false), 71);
    EXPECT_EQ(cross->GetClef()->GetKind(), CClefChunk::KindTreble);
    EXPECT_EQ(bass->GetMidiPitch(false), 50); // D3 under the bass clef
}

TEST(NotePitch, TheMiddleLineUnderATrebleClef) {
    tagColumn column;
    struct Case {
        uint8_t accidental;
        int32_t pitch;
    };
    // Under the default treble clef (middle C at step -2) with nothing in force the middle line is B4.
    for (const Case& c : {Case{0x00, 71}, Case{0x80, 72}, Case{0x84, 71}, Case{0x20, 70}, Case{0x30, 69},
                          Case{0xC0, 73}, Case{0x08, 71}, Case{0x40, 71}}) {
        CNoteChunk* head = column.Add(int32_t(10 + c.accidental), kMiddleLine, c.accidental);
        head->ComputeDiatonicIndex();
        EXPECT_EQ(head->GetDiatonicIndex(), 41) << int(c.accidental);
        EXPECT_EQ(head->GetMidiPitch(false), c.pitch) << int(c.accidental);
    }
}

TEST(NotePitch, AnUnmarkedHeadTakesTheAlterationInForce) {
    tagColumn column;
    CNoteChunk* head = column.Add(10, kMiddleLine);
    AccidentalTable state{};
    SetAccidentalInForce(state, 41, -1); // B flat from the key or an earlier accidental
    column.event->BuildAccidentalTables(state);
    EXPECT_EQ(head->GetMidiPitch(false), 70);
    head->ComputeDiatonicIndex();
    EXPECT_EQ(head->GetAccidentalInForce(), -1);
    // A parenthesised natural is cautionary: the context decides. A plain natural overrides it.
    head->SetAccidentalFlags(0x0C);
    EXPECT_EQ(head->GetMidiPitch(false), 70);
    head->SetAccidentalFlags(0x08);
    EXPECT_EQ(head->GetMidiPitch(false), 71);
}

TEST(NotePitch, VeryLowHeadsHaveNoPitchAndWriteNothingIntoTheTable) {
    tagColumn column;
    // Step -40 lies below C-1 under the treble clef: diatonic index -3.
    CNoteChunk* low = column.Add(10, 0x80000 | (0x8000 - 40), 0x80);
    // A word with the lowest possible step.
    CNoteChunk* lowest = column.Add(11, 0x80000, 0x20);
    AccidentalTable table{};
    column.chord->RecordAccidentals(table, 0x80000);
    EXPECT_EQ(table, AccidentalTable{});
    EXPECT_EQ(low->GetMidiPitch(false), 0);
    EXPECT_EQ(lowest->GetMidiPitch(false), 0);
    // Very high heads are kept to the MIDI range.
    EXPECT_EQ(column.Add(12, 0x80000 | 0xFFFF)->GetMidiPitch(false), 127);
}

TEST(NotePitch, WrittenAccidentalsEnterTheTableOfTheirStaffOnly) {
    tagColumn column;
    column.Add(10, kMiddleLine, 0x80);      // B4 sharp
    column.Add(11, 0x88002, 0x84);          // G4, parenthesised: enters nothing
    column.Add(12, 0x10000 | 0x8004, 0x20); // on the staff below
    AccidentalTable table{};
    column.chord->RecordAccidentals(table, 0x80000);
    AccidentalTable expected{};
    SetAccidentalInForce(expected, 41, 1);
    EXPECT_EQ(table, expected);
}

TEST(NoteTies, ATiedToHeadReportsThePitchOfItsChainStart) {
    tagColumn first, second, third;
    CNoteChunk* a = first.Add(10, kMiddleLine, 0x80); // B sharp
    CNoteChunk* b = second.Add(20, kMiddleLine);
    CNoteChunk* c = third.Add(30, kMiddleLine, 0x20); // its own flat is ignored while tied
    CTieChunkData ab(40), bc(41);
    ab.AddNote(a);
    ab.AddNote(b);
    bc.AddNote(b);
    bc.AddNote(c);
    EXPECT_EQ(c->GetTiedFromHead(), b);
    EXPECT_EQ(b->GetTiedToHead(), c);
    EXPECT_EQ(c->GetTieChainStart(), a);
    EXPECT_EQ(c->GetMidiPitch(false), 72);
    EXPECT_EQ(c->GetMidiPitch(true), 70);
    EXPECT_TRUE(bc.ChainContains(a, 0));
    EXPECT_TRUE(bc.ChainContains(a, -1));
    EXPECT_FALSE(bc.ChainContains(a, 1));

    // Moving the first head moves the chain; a head moved alone leaves it.
    a->SetPosition(0x88005, false);
    EXPECT_EQ(b->GetPositionWord(), 0x88005);
    EXPECT_EQ(c->GetPositionWord(), 0x88005);
    c->SetPosition(0x88003, true);
    EXPECT_EQ(a->GetPositionWord(), 0x88005);
}

TEST(NoteTies, AChainThatLoopsBackEndsEveryWalk) {
    tagColumn first, second;
    CNoteChunk* a = first.Add(10, kMiddleLine);
    CNoteChunk* b = second.Add(20, kMiddleLine);
    CTieChunkData ab(40), ba(41);
    ASSERT_TRUE(ab.SetNote(0, a) && ab.SetNote(1, b));
    ASSERT_TRUE(ba.SetNote(0, b) && ba.SetNote(1, a));
    EXPECT_EQ(a->GetMidiPitch(false), 71);
    EXPECT_EQ(a->GetTieChainStart(), b);
    a->SetPosition(0x88006, false);
    EXPECT_EQ(b->GetPositionWord(), 0x88006);
    a->SetAccidentalWithUndo(nullptr, 0x80);
    EXPECT_FALSE(ab.ChainContains(nullptr, 0));
    tagColumn other;
    EXPECT_FALSE(ab.ChainContains(other.Add(30, kMiddleLine), 0));
}

TEST(NoteTies, ATieAndItsHeadsLetGoOfEachOther) {
    tagColumn first, second;
    CNoteChunk* a = first.Add(10, kMiddleLine);
    CNoteChunk* b = second.Add(20, kMiddleLine);
    {
        CTieChunkData tie(40);
        tie.AddNote(a);
        tie.AddNote(b);
        EXPECT_TRUE(tie.IsSamePitch());
        // A head that already starts a tie cannot start a second one.
        CTieChunkData other(41);
        EXPECT_FALSE(other.SetNote(0, a));
        EXPECT_EQ(a->GetTie(1), &tie);
    }
    EXPECT_EQ(a->GetTie(1), nullptr);
    EXPECT_EQ(b->GetTie(0), nullptr);

    auto tie = std::make_unique<CTieChunkData>(42);
    tie->AddNote(a);
    tie->AddNote(b);
    first.chord->RemoveNote(a).reset(); // the head dies first
    EXPECT_EQ(tie->GetStartNote(), nullptr);
    EXPECT_EQ(tie->GetEndNote(), b);
}

TEST(NoteAccidentals, ExtentsFollowTheAccidentalTable) {
    struct Case {
        uint8_t flags;
        int32_t above, below, width;
    };
    for (const Case& c : {Case{0x08, 3, 3, 3}, Case{0x0C, 3, 3, 6}, Case{0x20, 4, 2, 3}, Case{0x24, 4, 3, 6},
                          Case{0x30, 4, 2, 6}, Case{0x34, 4, 3, 8}, Case{0x80, 3, 3, 4}, Case{0x84, 3, 3, 6},
                          Case{0xC0, 1, 1, 4}, Case{0xC4, 1, 1, 6}, Case{0x00, 0, 0, 0}, Case{0x04, 0, 0, 0},
                          Case{0x40, 0, 0, 0}}) {
        int32_t above = -1, below = -1, width = -1;
        CNoteChunk::GetAccidentalExtent(c.flags, above, below, width);
        EXPECT_EQ(above, c.above) << int(c.flags);
        EXPECT_EQ(below, c.below) << int(c.flags);
        EXPECT_EQ(width, c.width) << int(c.flags);
    }
}

TEST(NoteRecord, AVersion578NoteHasNoPitchByte) {
    for (uint16_t version : {uint16_t(578), uint16_t(579)}) {
        auto reader = StreamOfVersion(version, [&](CZudWriter& writer) {
            WriteNoteBody(writer, kMiddleLine, 0x80, 3, version >= 579);
            writer.WriteU8(0xEE);
        });
        CNoteChunk head(5, 0, 0);
        head.Read(*reader);
        EXPECT_EQ(reader->ReadU8(), 0xEE) << version;
        EXPECT_FALSE(reader->Overrun()) << version;
        EXPECT_EQ(head.GetPitchCache(), version >= 579 ? 71 : 0);
        EXPECT_EQ(head.GetPositionWord(), kMiddleLine);
        EXPECT_EQ(head.GetAccidentalFlags(), 0x80);
        EXPECT_EQ(head.GetVelocity(), 90);
        EXPECT_EQ(head.GetHeadShape(), 3);
        EXPECT_EQ(head.GetPendingStemId(), 7);
    }
}

TEST(NoteRecord, DamagedFieldsAreClampedOrRefused) {
    struct Case {
        int32_t word;
        uint8_t accidental;
        uint8_t shape;
        int32_t expectedWord;
        uint8_t expectedAccidental;
        int32_t expectedShape;
    };
    for (const Case& c :
         {Case{kMiddleLine, 0x41, 6, kMiddleLine, 0, 0}, Case{int32_t(0x80000000), 0xFF, 0xFF, 0, 0, 0},
          Case{0x7FF8FFFF, 0x84, 5, 0x200000 | 0x80000 | 0xFFFF, 0x84, 5},
          Case{0x1000 | 0x10000, 0x0C, 0, 0x1000 | 0x10000, 0x0C, 0}}) {
        auto reader = StreamOfVersion(585, [&](CZudWriter& writer) {
            WriteNoteBody(writer, c.word, c.accidental, c.shape, true, {1, 2});
        });
        CNoteChunk head(5, 0, 0);
        head.Read(*reader);
        EXPECT_EQ(head.GetPositionWord(), c.expectedWord) << std::hex << c.word;
        EXPECT_EQ(head.GetAccidentalFlags(), c.expectedAccidental) << std::hex << c.word;
        EXPECT_EQ(head.GetHeadShape(), c.expectedShape) << std::hex << c.word;
        // A short link list fills what it has.
        EXPECT_EQ(head.GetPendingTieId(true), 1);
        EXPECT_EQ(head.GetPendingTieId(false), 2);
    }
    // Velocities are kept to the stored byte range by their setter.
    CNoteChunk head(5, 0, 0);
    head.SetVelocity(300);
    EXPECT_EQ(head.GetVelocity(), 255);
    head.SetParam(CNoteChunk::ParamVelocity, -4);
    EXPECT_EQ(head.GetVelocity(), 0);
}

TEST(NoteRecord, ATieFromAHeadToItselfIsDroppedAtLoad) {
    CZudWriter writer;
    writer.BeginRecord(CNoteChunk::kTag, 10);
    WriteNoteBody(writer, kMiddleLine, 0, 0, true, {40, 40, 0, 0});
    writer.EndRecord();
    writer.BeginRecord(CTieChunkData::kTag, 40);
    for (int i = 0; i < 3; ++i)
        writer.WriteU32(0);
    writer.WriteU8(0);
    for (int i = 0; i < 8; ++i)
        writer.WriteI32(0);
    writer.WriteU32(10);
    writer.WriteU32(10);
    writer.WriteU8(1);
    writer.EndRecord();
    CZudReader reader(writer, nullptr);
    ScoreObjectList list;
    ASSERT_TRUE(ReadScoreObjectList(list, reader));
    ASSERT_EQ(list.size(), 2u);
    ScoreObjectIdMap ids;
    BuildObjectIdMap(list, ids);
    ResolveObjectReferences(list, ids);
    auto* head = dynamic_cast<CNoteChunk*>(list[0]);
    auto* tie = dynamic_cast<CTieChunkData*>(list[1]);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(head->GetTie(0), nullptr);
    EXPECT_EQ(head->GetTie(1), nullptr);
    EXPECT_EQ(tie->GetStartNote(), nullptr);
    EXPECT_EQ(tie->GetEndNote(), nullptr);
    DeleteScoreObjectList(list);
}

TEST(NotePalette, AccidentalFilterAndHeadShapes) {
    tagColumn column;
    CNoteChunk* head = column.Add(10, kMiddleLine, 0x24);
    EXPECT_EQ(head->GetPaletteCommandId(CNoteChunk::kAreaAccidental), 16418u);
    EXPECT_EQ(head->GetSecondCommandId(CNoteChunk::kAreaAccidental), 16421u);
    EXPECT_EQ(head->GetHeadCommandId(CNoteChunk::kAreaAccidental), 0u);
    head->SetHeadShape(4);
    EXPECT_EQ(head->GetHeadCommandId(0), 16572u);
    head->SetHeadShape(9);
    EXPECT_EQ(head->GetHeadShape(), 0);
    // Insert mode takes accidentals; the filter mode finds them through the accidental area.
    EXPECT_TRUE(head->MatchesCommand(nullptr, 0x10, 16416, 0));
    EXPECT_FALSE(head->MatchesCommand(nullptr, 0x10, 16402, 0));
    EXPECT_TRUE(head->MatchesCommand(nullptr, 0x40, 16409, 0));
    EXPECT_FALSE(head->MatchesCommand(nullptr, 0x40, 16414, 0));
    EXPECT_TRUE(head->MatchesCommand(nullptr, 0x100000, 16402, 0));
}

TEST(NoteHeads, SharingAColumnBetweenVoices) {
    struct Case {
        int codeA, dotsA, codeB, dotsB;
        bool share;
    };
    for (const Case& c : {Case{4, 0, 5, 0, true}, Case{4, 1, 4, 0, false}, Case{3, 0, 4, 0, false},
                          Case{3, 1, 3, 1, true}, Case{2, 0, 2, 0, false}, Case{5, 2, 6, 2, true}}) {
        CStemChunk a(1, c.codeA, c.dotsA), b(2, c.codeB, c.dotsB);
        CNoteChunk* headA = a.CreateNote(3);
        CNoteChunk* headB = b.CreateNote(4);
        EXPECT_EQ(headA->CanShareHeadWith(*headB), c.share) << c.codeA << "/" << c.codeB;
    }
}

TEST(NoteHeads, ArcEndsNearTheRecognitionRectangle) {
    CNoteChunk head(1, kMiddleLine, 0);
    tagRecogRect rect;
    rect.Set(0, 100, 200, 110, 208); // 10 wide, 8 high, centre (105, 204)
    head.SetRecogRect(rect);
    int64_t distance = -1;
    EXPECT_TRUE(head.MatchArcEnd(105, 204, 1, true, distance));
    EXPECT_EQ(distance, 0);
    EXPECT_TRUE(head.MatchArcEnd(108, 206, 1, true, distance)); // below the centre of an up arc counts double
    EXPECT_EQ(distance, 9 + 16);
    EXPECT_TRUE(head.MatchArcEnd(108, 202, 1, true, distance));
    EXPECT_EQ(distance, 9 + 4);
    EXPECT_FALSE(head.MatchArcEnd(141, 204, 1, true, distance)); // past r + 3w for an end
    EXPECT_FALSE(head.MatchArcEnd(69, 204, 1, false, distance)); // before l - 3w for a start
    EXPECT_FALSE(head.MatchArcEnd(105, 195, 1, true, distance)); // above t - h/2 for an up arc
    EXPECT_TRUE(head.MatchArcEnd(105, 195, -1, true, distance));
}
