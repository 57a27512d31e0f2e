// Hairpins and written crescendo lines: their defaults by kind and type, the chords they act on, their
// records with the voice and text gates, deleting and changing their values with undo, pasting, and the
// hairpin's grips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/HarpinChunk.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OpLongChunkBasePitchEx.h"
#include "score/undo/OpLongChunkProperty.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

// The tests build hairpins and written crescendo lines on the measure grid of CSpanningEditScore
// and check what the lines hold, which chords they link to and which bytes they read and write.
// Lines are created without a transaction, so the undo history holds just the steps a test makes
// itself. Plain setters prepare a state, the WithUndo calls change it through the shared
// transaction, and history.Undo and history.Redo move between the two. HandleTypes turns one piece
// of a line into its edit handles, which the grip test then drags.
class DynamicsLines : public CSpanningEditScore {
protected:
    // Creates the line with a null transaction, which leaves no undo step behind. The check is a
    // non-fatal one because gtest's ASSERT macros need a function returning void, so a null line
    // is reported here and still handed to the caller.
    CHairpinChunkData* Hairpin(CMeasure* start, int32_t startPosition, CMeasure* end, int32_t endPosition,
                               int32_t type) {
        CHairpinChunkData* line = CreateHairpin(nullptr, start, startPosition, end, endPosition, type);
        EXPECT_NE(line, nullptr);
        return line;
    }
    CCrescendoChunkData* Written(CMeasure* start, int32_t startPosition, CMeasure* end, int32_t endPosition,
                                 int32_t type) {
        CCrescendoChunkData* line = CreateCrescendo(nullptr, start, startPosition, end, endPosition, type);
        EXPECT_NE(line, nullptr);
        return line;
    }
    // The types of the handles a piece places over its hit rectangle.
    std::vector<int32_t> HandleTypes(CLongChunk* piece,
                                     std::vector<const CChunkPlacement*>* records = nullptr) {
        // Handles are placed from a hit rectangle, so the rectangle has to be built first. The 800
        // is the staff size, from which the end indent of 900 seen in the tests follows (800 * 9 /
        // 8).
        CChunkHitRectPool& rects = document.score->GetHitRectPool();
        std::vector<int32_t> rectIndexes;
        piece->BuildHitRects(rects, 0, 800, rectIndexes);
        EXPECT_EQ(rectIndexes.size(), 1u);
        CChunkPlacementPool& pool = document.score->GetPlacementPool();
        std::vector<int32_t> placements;
        // The at(0) throws when no rectangle was built, where operator[] would read past the end;
        // the count check above does not stop the function.
        piece->PlaceInStaffLine(pool, placements, rects.GetRecord(rectIndexes.at(0)));
        std::vector<int32_t> types;
        for (int32_t index : placements) {
            const CChunkPlacement* placement = pool.GetRecord(index);
            EXPECT_EQ(placement->GetKind(), 3);
            EXPECT_EQ(placement->GetFlags(), CChunkPlacement::kFlagLineX);
            types.push_back(placement->GetPoint());
            // The caller receives pointers to the score's own placement records, not copies, in
            // the same order as the returned types. Entry i of both lists therefore describes the
            // same handle.
            if (records)
                records->push_back(placement);
        }
        return types;
    }
};

TEST_F(DynamicsLines, NewLinesTakeTheValuesOfTheirKindAndType) {
    // All four lines share the same markers, so a difference in the values below can come from
    // nothing but kind and type. The order must match the cases table, which is read by the same
    // index.
    CDynamicsChunkData* lines[] = {
        Hairpin(Measure(0), 0x1000, Measure(1), 0x2000, 1),
        Hairpin(Measure(0), 0x1000, Measure(1), 0x2000, 2),
        Written(Measure(0), 0x1000, Measure(1), 0x2000, 1),
        Written(Measure(0), 0x1000, Measure(1), 0x2000, 2),
    };
    struct tagCase {
        int32_t begin, end, basePitch, opening;
        uint32_t command;
    };
    // Type 1 rises and type 2 falls. The falling hairpin mirrors the rising one (110 to 40), but
    // the falling written line starts at 90. Written lines have no opening, so their main property
    // reads 0, and they sit 0x300 away from the hairpins' base pitch.
    const tagCase cases[] = {
        {40, 110, 0x08801300, 512, 16504},
        {110, 40, 0x08801300, 512, 16505},
        {40, 110, 0x08801000, 0, 16506},
        {90, 40, 0x08801000, 0, 16507},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i]->GetBeginVelocity(), cases[i].begin);
        EXPECT_EQ(lines[i]->GetEndVelocity(), cases[i].end);
        EXPECT_EQ(lines[i]->GetBasePitch(), cases[i].basePitch);
        EXPECT_EQ(lines[i]->GetMainProperty(), cases[i].opening);
        // A new line has voice -1, which makes it act on the chords of voices 0 to 3 together.
        EXPECT_EQ(lines[i]->GetVoice(), -1);
        EXPECT_EQ(lines[i]->GetFirstPiece()->GetPaletteCommandId(), cases[i].command);
        EXPECT_EQ(lines[i]->GetEndIndent(800), 900);
    }
    EXPECT_TRUE(lines[0]->HasMainProperty());
    EXPECT_FALSE(lines[2]->HasMainProperty());
    // The downcasts are valid because entries 2 and 3 were made by Written; the array holds them
    // by their common base, which is not asked for the word.
    EXPECT_EQ(static_cast<CCrescendoChunkData*>(lines[2])->GetWord(), "crescendo");
    EXPECT_EQ(static_cast<CCrescendoChunkData*>(lines[3])->GetWord(), "decrescendo");
}

// Links between lines and chords run both ways and must stay equal after each change of voice,
// undo, redo, chord removal and line deletion. The test changes one thing at a time and looks at
// one side or both.
TEST_F(DynamicsLines, ActOnTheChordsOfTheirVoiceBetweenTheirMarkers) {
    CVerticalEventChunk* first = AddEvent(Measure(0), 0x2000);
    CStemChunk* slot0 = AddChord(first, 0, 5);
    CStemChunk* slot1 = AddChord(first, 1, 5);
    CVerticalEventChunk* second = AddEvent(Measure(1), 0x1000);
    // The rest lies between the markers and in voice 1, yet it must appear neither in the list for
    // all voices nor later in the list for voice 1, since lines act on chords alone.
    AddRest(second, 1, 5);
    CStemChunk* slot3 = AddChord(second, 3, 5);
    CVerticalEventChunk* third = AddEvent(Measure(1), 0x1800);
    CStemChunk* late = AddChord(third, 1, 5);
    // This chord is in the end marker's measure but at 0x3000, past the marker at 0x2000, so it
    // tests the position within the measure and not just the measure.
    CStemChunk* outside = AddChord(AddEvent(Measure(1), 0x3000), 1, 5);

    CHairpinChunkData* all = Hairpin(Measure(0), 0x1000, Measure(1), 0x2000, 1);
    // The order counts: events by time, and within one event by voice. The event at 0x2000 gives
    // voices 0 and 1, then voice 3 of the next measure, then the chord at 0x1800.
    EXPECT_EQ(all->GetAssociatedChunks(), (std::vector<CStemChunk*>{slot0, slot1, slot3, late}));
    EXPECT_EQ(slot3->GetDynamicsLines(), (std::vector<CDynamicsChunkData*>{all}));
    EXPECT_TRUE(outside->GetDynamicsLines().empty());
    EXPECT_TRUE(all->StartsAtEvent(first));
    EXPECT_FALSE(all->StartsAtEvent(second));
    // The line ends at the event of its last chord, at 0x1800, although its end marker stands
    // later, at 0x2000.
    EXPECT_TRUE(all->EndsAtEvent(third));

    // A voice outside -1..3 (from a damaged file) takes no chords.
    all->SetVoice(-2);
    // Setting the voice renews the links at once on both sides, so the chord no longer names the
    // line, without any layout in between.
    EXPECT_TRUE(all->GetAssociatedChunks().empty());
    EXPECT_TRUE(slot3->GetDynamicsLines().empty());
    all->SetVoice(-1);
    EXPECT_EQ(all->GetAssociatedChunks().size(), 4u);

    // This second line covers the same chords as the first, so a chord can belong to several
    // lines. Narrowing it to voice 1 leaves two of the four chords, and undo has to restore the
    // links along with the voice number.
    CCrescendoChunkData* one = Written(Measure(0), 0x1000, Measure(1), 0x2000, 2);
    transaction.Begin(0);
    one->SetVoiceWithUndo(&transaction, 1);
    transaction.End();
    EXPECT_EQ(one->GetAssociatedChunks(), (std::vector<CStemChunk*>{slot1, late}));
    history.Undo();
    EXPECT_EQ(one->GetVoice(), -1);
    EXPECT_EQ(one->GetAssociatedChunks().size(), 4u);
    history.Redo();
    EXPECT_EQ(one->GetAssociatedChunks().size(), 2u);

    // A dying chord leaves the lines; a dying line leaves its chords.
    ASSERT_NE(third->RemoveVoiceChunk(late), nullptr);
    // The redo above left this line on voice 1 with two chords; with the later one removed, the
    // chord of the first event remains.
    EXPECT_EQ(one->GetAssociatedChunks(), (std::vector<CStemChunk*>{slot1}));
    ASSERT_TRUE(all->DeleteWithUndo(nullptr));
    // The voice 1 chord was held by both lines and keeps the surviving one. The voice 0 chord was
    // held by the deleted line alone, because the other is limited to voice 1, so its list becomes
    // empty.
    EXPECT_EQ(slot1->GetDynamicsLines(), (std::vector<CDynamicsChunkData*>{one}));
    EXPECT_TRUE(slot0->GetDynamicsLines().empty());
}

TEST_F(DynamicsLines, RecordsReadTheVoiceFrom524AndTheTextFrom577) {
    // The body shared by the records is 13 bytes: the ids of staff, start marker and end marker,
    // then the hidden flag, set here so that reading it shows.
    auto common = [] { return CRecordBytes().U32(7).U32(8).U32(9).U8(1); };
    // Taking the bytes by value lets each case extend its own copy. The values (type 2, velocities
    // 100 and 30) differ from the defaults of a new line, so a field that was skipped cannot pass
    // by luck.
    auto fields = [](CRecordBytes bytes) { return bytes.U32(2).U32(0x08800800).U8(100).U8(30); };
    {
        SCOPED_TRACE("hairpin of version 523 and 524");
        const CRecordBytes old = fields(common()).U32(300);
        CRecordReader reader(523, CRecordBytes::Record("dyn-", 20, old).bytes, &document);
        // The window ends with the record, counted from the start of the stream: 6 bytes before
        // the first record, 10 of record header and the body. Here the body has 13 + 10 + 4 = 27
        // bytes, which gives 43.
        reader->BeginRecordWindow(10 + 6 + old.bytes.size());
        CHairpinChunkData line(20);
        line.Read(*reader);
        reader->EndRecordWindow();
        // Had the reader looked for a voice byte in version 523, it would need 28 bytes where the
        // body has 27, and the fields after it would shift by one.
        EXPECT_FALSE(reader->Overrun());
        EXPECT_EQ(line.GetVoice(), -1);
        EXPECT_EQ(line.GetType(), 2);
        EXPECT_EQ(line.GetBasePitch(), 0x08800800);
        EXPECT_EQ(line.GetBeginVelocity(), 100);
        EXPECT_EQ(line.GetEndVelocity(), 30);
        EXPECT_EQ(line.GetMainProperty(), 300);
        EXPECT_TRUE(line.IsHidden());

        // From version 524 the voice byte stands directly after the hidden flag, ahead of the
        // type, so each later field moves by one byte.
        const CRecordBytes current = fields(common().U8(2)).U32(300);
        CRecordReader newer(524, CRecordBytes::Record("dyn-", 20, current).bytes, &document);
        newer->BeginRecordWindow(10 + 6 + current.bytes.size());
        CHairpinChunkData voiced(20);
        voiced.Read(*newer);
        newer->EndRecordWindow();
        EXPECT_FALSE(newer->Overrun());
        EXPECT_EQ(voiced.GetVoice(), 2);
        EXPECT_EQ(voiced.GetType(), 2);
        EXPECT_EQ(voiced.GetMainProperty(), 300);
    }
    struct tagCase {
        uint16_t version;
        CRecordBytes bytes;
        std::string text;
    };
    // Both versions carry a voice byte, and 0xFF reads as the signed value -1. At 576 the record
    // ends after the velocities and the text stays empty; at 577 a 16-bit length of 4 and the four
    // letters follow.
    const tagCase cases[] = {
        {576, fields(common().U8(0xFF)), ""},
        {577, fields(common().U8(0xFF)).U16(4).Raw({'d', 'i', 'm', '.'}), "dim."},
    };
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(entry.version);
        CRecordReader reader(entry.version, CRecordBytes::Record("cre-", 21, entry.bytes).bytes, &document);
        reader->BeginRecordWindow(10 + 6 + entry.bytes.bytes.size());
        CCrescendoChunkData line(21);
        line.Read(*reader);
        reader->EndRecordWindow();
        EXPECT_FALSE(reader->Overrun());
        EXPECT_EQ(line.GetVoice(), -1);
        EXPECT_EQ(line.GetType(), 2);
        EXPECT_EQ(line.GetEndVelocity(), 30);
        EXPECT_EQ(line.GetUncommonName(), entry.text);
    }

    // The second half checks writing. One line has voice 3 and the other keeps -1, so both a plain
    // voice byte and the 0xFF form appear in the output.
    CHairpinChunkData* hairpin = Hairpin(Measure(0), 0x1000, Measure(1), 0x2000, 1);
    hairpin->SetVoice(3);
    CCrescendoChunkData* written = Written(Measure(0), 0x1000, Measure(1), 0x2000, 2);
    written->SetUncommonName("morendo");
    // The ids are taken from the live objects, since the score assigns them; the closing 0 is the
    // hidden flag of a visible line.
    auto head = [&](CLongChunkData* line) {
        return CRecordBytes()
            .U32(uint32_t(staff->GetId()))
            .U32(uint32_t(line->GetStart()->GetId()))
            .U32(uint32_t(line->GetEnd()->GetId()))
            .U8(0);
    };
    CZudWriter hairpinWriter;
    hairpin->Save(hairpinWriter);
    // Comparing the whole record also checks its header and the field order. A hairpin ends with
    // its 32-bit opening, while a written line has its text in that place and stores no opening.
    EXPECT_EQ(WrittenBytes(hairpinWriter),
              CRecordBytes::Record("dyn-", hairpin->GetId(),
                                   head(hairpin).U8(3).U32(1).U32(0x08801300).U8(40).U8(110).U32(512))
                  .bytes);
    CZudWriter writtenWriter;
    written->Save(writtenWriter);
    EXPECT_EQ(
        WrittenBytes(writtenWriter),
        CRecordBytes::Record("cre-", written->GetId(),
                             head(written).U8(0xFF).U32(2).U32(0x08801000).U8(90).U8(40).Text("morendo"))
            .bytes);
}

// Deletion has to keep enough to rebuild the line, so each stored value is first moved off its
// default. An undo that merely created a new line of the same type would fail.
TEST_F(DynamicsLines, DeletingUndoesWithEveryValue) {
    // The chord is in voice 2, the voice given to the hairpin below, so the restored hairpin must
    // find exactly one chord again.
    AddChord(AddEvent(Measure(0), 0x2000), 2, 5);
    CHairpinChunkData* hairpin = Hairpin(Measure(0), 0x1000, Measure(1), 0x2000, 1);
    hairpin->SetBeginVelocity(20);
    hairpin->SetEndVelocity(120);
    hairpin->SetBasePitch(0x08800C00);
    hairpin->SetVoice(2);
    hairpin->SetHidden(true);
    hairpin->SetMainProperty(700);
    CCrescendoChunkData* written = Written(Measure(1), 0x1000, Measure(2), 0x2000, 2);
    written->SetBeginVelocity(99);
    written->SetEndVelocity(11);
    written->SetBasePitch(0x08800400);
    written->SetVoice(1);
    written->SetHidden(true);
    written->SetUncommonName("smorz.");
    // The ids are noted before the deletion because the line pointers are not used after it; the
    // restored lines are looked up by id, which undo must therefore keep.
    const int32_t hairpinId = hairpin->GetId();
    const int32_t writtenId = written->GetId();

    // A line can be deleted through one of its pieces or through one of its markers, and either
    // way the whole line goes. No transaction is open, so each call makes an undo step of its own,
    // with the newest label first.
    ASSERT_TRUE(hairpin->GetLastPiece()->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(UndoLabels().front(), "Delete crescendo");
    ASSERT_TRUE(written->GetStart()->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(UndoLabels().front(), "Delete decrescendo");
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    // The second round undoes a deletion that was carried out by redo, which shows that redo
    // leaves the step able to restore everything once more.
    for (int round = 0; round < 2; ++round) {
        history.Undo();
        history.Undo();
        ASSERT_EQ(staff->GetLongChunkCount(), 2);
        // The cast checks that the object found under the old id is again of the right class,
        // before its values are read.
        auto* pin = dynamic_cast<CHairpinChunkData*>(staff->FindLongChunkData(hairpinId));
        auto* line = dynamic_cast<CCrescendoChunkData*>(staff->FindLongChunkData(writtenId));
        ASSERT_TRUE(pin && line);
        EXPECT_EQ(pin->GetType(), 1);
        EXPECT_EQ(pin->GetBeginVelocity(), 20);
        EXPECT_EQ(pin->GetEndVelocity(), 120);
        EXPECT_EQ(pin->GetBasePitch(), 0x08800C00);
        EXPECT_EQ(pin->GetVoice(), 2);
        EXPECT_TRUE(pin->IsHidden());
        EXPECT_EQ(pin->GetMainProperty(), 700);
        EXPECT_EQ(pin->GetAssociatedChunks().size(), 1u);
        ASSERT_TRUE(pin->GetStart() && pin->GetEnd());
        EXPECT_EQ(pin->GetStart()->GetPosition(), 0x1000);
        EXPECT_EQ(pin->GetEnd()->GetMeasure(), Measure(1));
        EXPECT_EQ(pin->GetEnd()->GetPosition(), 0x2000);
        EXPECT_EQ(line->GetType(), 2);
        EXPECT_EQ(line->GetBeginVelocity(), 99);
        EXPECT_EQ(line->GetEndVelocity(), 11);
        EXPECT_EQ(line->GetBasePitch(), 0x08800400);
        EXPECT_EQ(line->GetVoice(), 1);
        EXPECT_TRUE(line->IsHidden());
        EXPECT_EQ(line->GetUncommonName(), "smorz.");
        ASSERT_TRUE(line->GetStart() && line->GetEnd());
        EXPECT_EQ(line->GetEnd()->GetMeasure(), Measure(2));
        EXPECT_EQ(line->GetEnd()->GetPosition(), 0x2000);
        EXPECT_EQ(line->GetStart()->GetPosition(), 0x1000);
        history.Redo();
        history.Redo();
        EXPECT_EQ(staff->GetLongChunkCount(), 0);
    }
}

TEST_F(DynamicsLines, VelocityRangeAndPasteUndo) {
    CHairpinChunkData* hairpin = Hairpin(Measure(0), 0x1000, Measure(1), 0x2000, 2);
    // Called outside an open transaction, this makes its own undo step covering both velocities:
    // one undo returns from 100 and 10 to the type 2 defaults 110 and 40.
    hairpin->SetVelocityRangeWithUndo(&transaction, 100, 10);
    EXPECT_EQ(UndoLabels().front(), "Dynamics properties");
    EXPECT_EQ(hairpin->GetBeginVelocity(), 100);
    history.Undo();
    EXPECT_EQ(hairpin->GetBeginVelocity(), 110);
    EXPECT_EQ(hairpin->GetEndVelocity(), 40);
    history.Redo();
    EXPECT_EQ(hairpin->GetEndVelocity(), 10);

    hairpin->SetMainProperty(900);
    hairpin->SetVoice(1);
    hairpin->SetBasePitch(0x08800200);
    CCrescendoChunkData* written = Written(Measure(0), 0x0800, Measure(0), 0x3000, 1);
    written->SetUncommonName("poco a poco");
    // With a null transaction the change is made without an undo step, so the paste below is the
    // newest step in the history.
    written->SetVelocityRangeWithUndo(nullptr, 50, 60);
    CPasteAssociationsMap map;
    // Both source measures map to measure 2, so the hairpin that crossed a bar line is pasted
    // inside one measure, from 0x1000 to 0x2000, with its start still before its end.
    map.AddPastedMeasure(Measure(0)->GetId(), 0, Measure(2));
    map.AddPastedMeasure(Measure(1)->GetId(), 0, Measure(2));
    // The open transaction gathers both pastes into one step, and the single undo at the end
    // removes both copies, from 4 lines to 2.
    transaction.Begin(44001);
    hairpin->PasteCopy(staff, &transaction, map, 0);
    written->PasteCopy(staff, &transaction, map, 0);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 4);
    // Pasted lines are added behind the two originals in the order of the calls, so index 2 is the
    // hairpin and index 3 the written line.
    auto* pin = dynamic_cast<CHairpinChunkData*>(staff->GetLongChunk(2));
    auto* line = dynamic_cast<CCrescendoChunkData*>(staff->GetLongChunk(3));
    ASSERT_TRUE(pin && line);
    EXPECT_EQ(pin->GetType(), 2);
    EXPECT_EQ(pin->GetMainProperty(), 900);
    EXPECT_EQ(pin->GetVoice(), 1);
    EXPECT_EQ(pin->GetBasePitch(), 0x08800200);
    EXPECT_EQ(pin->GetBeginVelocity(), 100);
    EXPECT_EQ(pin->GetEndVelocity(), 10);
    EXPECT_EQ(line->GetType(), 1);
    EXPECT_EQ(line->GetUncommonName(), "poco a poco");
    EXPECT_EQ(line->GetBeginVelocity(), 50);
    EXPECT_EQ(line->GetStart()->GetMeasure(), Measure(2));
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 2);
}

TEST_F(DynamicsLines, HairpinGripsSitAtTheOpenAndClosedEnds) {
    CHairpinChunkData* louder = Hairpin(Measure(0), 0x1000, Measure(0), 0x3000, 1);
    std::vector<const CChunkPlacement*> records;
    // A rising hairpin is closed at its start, where a single point handle (5) sits, and open at
    // its end with two grips (26 and 42). The grips stand the opening, 512, to either side of the
    // base pitch, so the arms are 1024 apart.
    EXPECT_EQ(HandleTypes(louder->GetFirstPiece(), &records), (std::vector<int32_t>{5, 26, 42}));
    EXPECT_EQ(records[0]->GetY(), 0x08801300);
    EXPECT_EQ(records[0]->GetExtra(), 0);
    EXPECT_EQ(records[1]->GetY(), 0x08801300 + 512);
    EXPECT_EQ(records[2]->GetY(), 0x08801300 - 512);
    EXPECT_EQ(records[1]->GetExtra(), 900);

    CHairpinChunkData* softer = Hairpin(Measure(0), 0x1000, Measure(1), 0x3000, 2);
    // A falling hairpin is open at its start, so the grips there have other types (25 and 41). It
    // crosses a bar line, so its first piece carries just the open end and its last piece just the
    // closed one.
    EXPECT_EQ(HandleTypes(softer->GetFirstPiece()), (std::vector<int32_t>{25, 41}));
    EXPECT_EQ(HandleTypes(softer->GetLastPiece()), (std::vector<int32_t>{6}));

    // A written line of one piece has both common handles, at the ends of its hit rectangle, each carrying
    // its indent: none at the start, 9/8 of the staff size at the end.
    CCrescendoChunkData* written = Written(Measure(0), 0x1000, Measure(0), 0x3000, 1);
    std::vector<const CChunkPlacement*> ends;
    EXPECT_EQ(HandleTypes(written->GetFirstPiece(), &ends), (std::vector<int32_t>{5, 6}));
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0]->GetX(), written->GetFirstPiece()->GetStartX());
    EXPECT_EQ(ends[0]->GetExtra(), 0);
    EXPECT_EQ(ends[1]->GetX(), written->GetFirstPiece()->GetEndX() + 900);
    EXPECT_EQ(ends[1]->GetExtra(), 900);
    EXPECT_EQ(ends[0]->GetY(), written->GetBasePitch());

    // The open end's grip sets the opening, never below 128; a drag in steps is one change.
    std::vector<const CChunkPlacement*> grips;
    HandleTypes(louder->GetFirstPiece(), &grips);
    // The edit call takes a placement that is not const, while the helper collects const pointers.
    // Entry 1 is the grip at base pitch plus opening.
    auto* grip = const_cast<CChunkPlacement*>(grips[1]);
    transaction.Begin(0);
    // The new opening is the distance of the dragged point from the base pitch, here 800. The
    // second drag goes 100 to the other side of the base pitch, which falls under the minimum and
    // gives 128.
    louder->GetFirstPiece()->HandleEditAction(grip, grip->GetX(), 0x08801300 + 800, &transaction);
    EXPECT_EQ(louder->GetMainProperty(), 800);
    louder->GetFirstPiece()->HandleEditAction(grip, grip->GetX(), 0x08801300 - 100, &transaction);
    EXPECT_EQ(louder->GetMainProperty(), 128);
    transaction.End();
    // One undo passes over the intermediate 800 and returns to 512, the opening before the drag
    // began.
    history.Undo();
    EXPECT_EQ(louder->GetMainProperty(), 512);
    // The point's handle moves the height.
    transaction.Begin(0);
    louder->GetFirstPiece()->HandleEditAction(const_cast<CChunkPlacement*>(grips[0]), grips[0]->GetX(),
                                              0x08800A00, &transaction);
    transaction.End();
    EXPECT_EQ(louder->GetBasePitch(), 0x08800A00);
    history.Undo();

    // A height drag in many steps is one base-pitch change; two changes of one property index fold into
    // one, a change of another index stays apart.
    auto count = [&]<typename Op>(Op*) {
        size_t n = 0;
        for (size_t i = 0; i < transaction.GetOpenGroup()->GetChildCount(); ++i)
            n += dynamic_cast<const Op*>(transaction.GetOpenGroup()->GetChild(i)) ? 1 : 0;
        return n;
    };
    // Each of the four steps gives an absolute height, so the last one decides the result:
    // 0x08801300 - 4 * 0x100 = 0x08800F00.
    transaction.Begin(0);
    for (int32_t step = 1; step <= 4; ++step)
        louder->GetFirstPiece()->HandleEditAction(const_cast<CChunkPlacement*>(grips[0]), grips[0]->GetX(),
                                                  0x08801300 - step * 0x100, &transaction);
    EXPECT_EQ(count(static_cast<COpLongChunkBasePitchEx*>(nullptr)), 1u);
    // The folded operation must keep the oldest previous value and the newest one: after 600 and
    // 700 the opening is 700, and undo returns to 512, not to 600.
    louder->SetMainPropertyWithUndo(&transaction, 600);
    louder->SetMainPropertyWithUndo(&transaction, 700);
    EXPECT_EQ(count(static_cast<COpLongChunkProperty*>(nullptr)), 1u);
    louder->SetPropertyWithUndo(&transaction, 1, 5);
    EXPECT_EQ(count(static_cast<COpLongChunkProperty*>(nullptr)), 2u);
    transaction.End();
    EXPECT_EQ(louder->GetBasePitch(), 0x08800F00);
    EXPECT_EQ(louder->GetMainProperty(), 700);
    history.Undo();
    EXPECT_EQ(louder->GetBasePitch(), 0x08801300);
    EXPECT_EQ(louder->GetMainProperty(), 512);
}

TEST_F(DynamicsLines, SaveThenLoadKeepsTheLinesAndTheirChords) {
    // The chords at 0x2000 of the first measure and 0x1000 of the second lie under both lines, so
    // each line must come back with two chords.
    AddChord(AddEvent(Measure(0), 0x2000), 0, 5);
    AddChord(AddEvent(Measure(1), 0x1000), 0, 5);
    CHairpinChunkData* hairpin = Hairpin(Measure(0), 0x1000, Measure(1), 0x2000, 2);
    hairpin->SetMainProperty(333);
    CCrescendoChunkData* written = Written(Measure(0), 0x1000, Measure(2), 0x2000, 1);
    written->SetUncommonName("cresc. molto");
    CZudWriter writer;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, writer, false));
    CGridTestDocument target;
    CZudReader reader(writer, &target);
    // The bytes are loaded into a separate score with its own document, so nothing checked below
    // can come from the objects that were saved.
    CScore loaded;
    ASSERT_TRUE(CScoreFile::LoadZud(loaded, &target, reader).ok);
    CStaff* loadedStaff = loaded.GetPart(0)->GetSystemManager()->GetStaff(0);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 2);
    auto* pin = dynamic_cast<CHairpinChunkData*>(loadedStaff->GetLongChunk(0));
    auto* line = dynamic_cast<CCrescendoChunkData*>(loadedStaff->GetLongChunk(1));
    ASSERT_TRUE(pin && line);
    EXPECT_EQ(pin->GetType(), 2);
    EXPECT_EQ(pin->GetMainProperty(), 333);
    // A line has one piece for each measure it touches: measures 0 and 1 give two pieces, measures
    // 0 to 2 give three.
    EXPECT_EQ(pin->GetPieceList().size(), 2u);
    EXPECT_EQ(pin->GetAssociatedChunks().size(), 2u);
    EXPECT_EQ(line->GetUncommonName(), "cresc. molto");
    EXPECT_EQ(line->GetPieceList().size(), 3u);
    EXPECT_EQ(line->GetAssociatedChunks().size(), 2u);
}

} // namespace
