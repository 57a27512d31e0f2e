// Octave lines: the chords they take in their voice, the octave shift the heads sound at, their record, and
// deleting, re-voicing, pasting and saving with undo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/model/NoteChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/spanning/All8Chunk.h"
#include "score/spanning/All8ChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

class OctaveLines : public CSpanningEditScore {
protected:
    CAll8ChunkData* Line(CMeasure* start, int32_t startPosition, CMeasure* end, int32_t endPosition,
                         int32_t type) {
        // No voice is given, so a new line covers all voices, stored as -1, until a test sets one.
        CAll8ChunkData* line = CreateOctaveLine(nullptr, start, startPosition, end, endPosition, type);
        EXPECT_NE(line, nullptr);
        return line;
    }
    // All three columns are searched, so a piece or marker left behind in a measure the line never
    // touched is counted too.
    int CountTags(uint32_t tag) const {
        int count = 0;
        for (int column = 0; column < 3; ++column)
            count += CountTagged(Measure(column), tag);
        return count;
    }
};

TEST_F(OctaveLines, NewLinesStandAtTheHeightOfTheirType) {
    struct tagCase {
        int32_t type, basePitch, command;
    };
    // Type 0 is the odd row: it takes the height of an alta line but the palette command of a
    // bassa line, so the two values can't be derived from each other.
    const tagCase cases[] = {
        {CAll8ChunkData::kTypeAlta, 0x08801000, 16546},
        {CAll8ChunkData::kTypeBassa, 0x08800000, 16547},
        {0, 0x08801000, 16547},
    };
    for (const tagCase& entry : cases) {
        CAll8ChunkData* line = Line(Measure(0), 0x1000, Measure(1), 0x2000, entry.type);
        EXPECT_EQ(line->GetType(), entry.type);
        EXPECT_EQ(line->GetBasePitch(), entry.basePitch);
        EXPECT_EQ(line->GetVoice(), -1);
        // One line in measures 0 and 1 has two pieces. The lines of earlier rows stay in the
        // staff, so only this line's own list is looked at.
        ASSERT_EQ(line->GetPieceList().size(), 2u);
        EXPECT_EQ(line->GetFirstPiece()->GetPaletteCommandId(), uint32_t(entry.command));
        EXPECT_EQ(line->GetEndIndent(800), 900);
    }
}

TEST_F(OctaveLines, ChordsOfTheVoiceSoundShiftedByEveryLineOverThem) {
    // Two chords share this event in slots 0 and 2. With the rest in slot 2 and a chord beyond the
    // end of the line, the setup shows that voice, kind of event and position each decide what a
    // line takes.
    CVerticalEventChunk* first = AddEvent(Measure(0), 0x2000);
    CStemChunk* slot0 = AddChord(first, 0, 5);
    CStemChunk* slot2 = AddChord(first, 2, 5);
    CRestChunk* rest = AddRest(AddEvent(Measure(0), 0x3000), 2, 5);
    (void)rest;
    CStemChunk* outside = AddChord(AddEvent(Measure(1), 0x6000), 2, 5);
    // The pitch is read before any line exists, so it is the unshifted reference. Both chords are
    // built with the same value 5, so it also serves for slot 2 further down.
    const int32_t written = slot0->GetNoteAt(0)->GetMidiPitch(false);

    CAll8ChunkData* alta = Line(Measure(0), 0x1000, Measure(1), 0x4000, CAll8ChunkData::kTypeAlta);
    EXPECT_EQ(alta->GetChords(), (std::vector<CStemChunk*>{slot0, slot2}));
    // One octave line shifts by one octave, which is 12 semitones in MIDI pitch.
    EXPECT_EQ(slot0->GetNoteAt(0)->GetMidiPitch(false), written + 12);
    // This chord is at 0x6000 in measure 1, past the line's end at 0x4000, so being in the end
    // measure isn't enough.
    EXPECT_EQ(outside->GetOctaveShift(), 0);
    EXPECT_TRUE(alta->StartsAtEvent(first));

    // A voice outside -1..3 (from a damaged file) takes no chords.
    alta->SetVoice(7);
    EXPECT_TRUE(alta->GetChords().empty());
    EXPECT_EQ(slot0->GetOctaveShift(), 0);

    // Voice 2 keeps only the chord of slot 2; rests are never taken.
    alta->SetVoice(2);
    EXPECT_EQ(alta->GetChords(), (std::vector<CStemChunk*>{slot2}));
    EXPECT_EQ(slot0->GetOctaveShift(), 0);

    // An 8va and an 8vb over one chord cancel out.
    CAll8ChunkData* bassa = Line(Measure(0), 0x1000, Measure(0), 0x5000, CAll8ChunkData::kTypeBassa);
    EXPECT_EQ(slot2->GetOctaveShift(), 0);
    EXPECT_EQ(slot2->GetNoteAt(0)->GetMidiPitch(false), written);
    EXPECT_EQ(slot0->GetNoteAt(0)->GetMidiPitch(false), written - 12);

    // A dying chord leaves its lines; a dying line releases its chords.
    ASSERT_NE(slot0->DetachFromVerticalEvent(), nullptr);
    EXPECT_EQ(bassa->GetChords(), (std::vector<CStemChunk*>{slot2}));
    ASSERT_TRUE(bassa->DeleteWithUndo(nullptr));
    EXPECT_EQ(slot2->GetOctaveLines(), (std::vector<CAll8ChunkData*>{alta}));
    EXPECT_EQ(slot2->GetNoteAt(0)->GetMidiPitch(false), written + 12);
}

TEST_F(OctaveLines, RecordIsThirtyBytesAndReadsBack) {
    CAll8ChunkData* line = Line(Measure(0), 0x1000, Measure(1), 0x2000, CAll8ChunkData::kTypeBassa);
    // A height that differs from the default of the type makes sure the bytes come from the field
    // and not from the type.
    line->SetBasePitch(0x087FF000);
    CZudWriter writer;
    line->Save(writer);
    const std::vector<uint8_t> bytes = WrittenBytes(writer);
    // The body is 4 + 4 + 4 + 1 + 2 + 1 + 4 = 20 bytes, and the 10 bytes in front of it bring the
    // record to 30. The voice is one byte, so -1 for all voices is written as 0xFF.
    const CRecordBytes body = CRecordBytes()
                                  .U32(uint32_t(staff->GetId()))
                                  .U32(uint32_t(line->GetStart()->GetId()))
                                  .U32(uint32_t(line->GetEnd()->GetId()))
                                  .U8(0)
                                  .U16(6)
                                  .U8(0xFF)
                                  .U32(0x087FF000);
    EXPECT_EQ(bytes, CRecordBytes::Record("al8-", line->GetId(), body).bytes);
    EXPECT_EQ(bytes.size(), 30u);

    struct tagCase {
        const char* name;
        CRecordBytes body;
        int32_t type, voice, basePitch;
    };
    // The ids 7, 8 and 9 name nothing in the document; reading has to accept them, and the last
    // byte marks the line as hidden in each row.
    auto common = [] { return CRecordBytes().U32(7).U32(8).U32(9).U8(1); };
    // The cut row has type 6, yet its height is 0x08801000 and not the bassa height 0x08800000: a
    // missing field keeps the object's starting value and isn't derived from the type. Voice 7 is
    // kept as read, and such a line simply takes no chords.
    const tagCase cases[] = {
        {"every field", common().U16(5).U8(2).U32(0x08800400), 5, 2, 0x08800400},
        {"voice 0xFF is all voices", common().U16(6).U8(0xFF).U32(5), 6, -1, 5},
        {"cut after the type", common().U16(6), 6, -1, 0x08801000},
        {"voice 7 is kept", common().U16(5).U8(7).U32(0x08800400), 5, 7, 0x08800400},
    };
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        CRecordReader reader(585, CRecordBytes::Record("al8-", 20, entry.body).bytes, &document);
        // The window tells the object where its record ends, so in the cut row it can notice that
        // no voice or height follows.
        reader->BeginRecordWindow(10 + 6 + entry.body.bytes.size());
        CAll8ChunkData read(20);
        read.Read(*reader);
        reader->EndRecordWindow();
        EXPECT_EQ(read.GetType(), entry.type);
        EXPECT_EQ(read.GetVoice(), entry.voice);
        EXPECT_EQ(read.GetBasePitch(), entry.basePitch);
        EXPECT_TRUE(read.IsHidden());
    }
}

TEST_F(OctaveLines, DeletingAndReVoicingUndoAndRedo) {
    CStemChunk* slot1 = AddChord(AddEvent(Measure(0), 0x2000), 1, 5);
    CStemChunk* slot3 = AddChord(AddEvent(Measure(1), 0x1000), 3, 5);
    CAll8ChunkData* line = Line(Measure(0), 0x1000, Measure(1), 0x2000, CAll8ChunkData::kTypeBassa);
    const int32_t id = line->GetId();

    // Changing the voice re-associates; undo gives the chords back.
    transaction.Begin(44001);
    line->SetVoiceWithUndo(&transaction, 1);
    transaction.End();
    EXPECT_EQ(line->GetChords(), (std::vector<CStemChunk*>{slot1}));
    history.Undo();
    EXPECT_EQ(line->GetChords(), (std::vector<CStemChunk*>{slot1, slot3}));
    // The redo leaves the line at voice 1, which is the state the deletion below has to record and
    // every later undo has to restore.
    history.Redo();

    // Hidden and height are set directly, without undo, so they can come back only if the delete
    // operation saves the line's state at the moment of deletion.
    line->SetHidden(true);
    line->SetBasePitch(0x08800C00);
    // Deleting one piece deletes the whole symbol: data object, all pieces and both markers. The
    // call gets no Begin or End from the test and still ends up as one labelled step.
    ASSERT_TRUE(line->GetLastPiece()->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    EXPECT_EQ(CountTags(CAll8ChunkData::kPieceTag) + CountTags(CAll8ChunkData::kStartTag), 0);
    EXPECT_EQ(slot1->GetOctaveShift(), 0);
    EXPECT_EQ(UndoLabels().front(), "Delete ottava baso");

    // The second round shows that a line made by undo can itself be deleted by redo and made
    // again. The object is fetched from the staff each time, because a pointer from an earlier
    // round may be stale.
    for (int round = 0; round < 2; ++round) {
        history.Undo();
        ASSERT_EQ(staff->GetLongChunkCount(), 1);
        auto* back = dynamic_cast<CAll8ChunkData*>(staff->GetLongChunk(0));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetId(), id);
        EXPECT_EQ(back->GetType(), CAll8ChunkData::kTypeBassa);
        EXPECT_EQ(back->GetVoice(), 1);
        EXPECT_TRUE(back->IsHidden());
        EXPECT_EQ(back->GetBasePitch(), 0x08800C00);
        ASSERT_TRUE(back->GetStart() && back->GetEnd());
        EXPECT_EQ(back->GetStart()->GetPosition(), 0x1000);
        EXPECT_EQ(back->GetEnd()->GetMeasure(), Measure(1));
        // Chords are linked again along with the line, and only the one of voice 1, so the voice
        // has to be back before the line gathers its chords.
        EXPECT_EQ(back->GetChords(), (std::vector<CStemChunk*>{slot1}));
        EXPECT_EQ(slot1->GetOctaveShift(), -1);
        history.Redo();
        EXPECT_EQ(staff->GetLongChunkCount(), 0);
    }

    // An ottava alta is deleted under its own label.
    Line(Measure(0), 0x1000, Measure(0), 0x2000, CAll8ChunkData::kTypeAlta)->DeleteWithUndo(&transaction);
    EXPECT_EQ(UndoLabels().front(), "Delete ottava alto");
}

TEST_F(OctaveLines, PastedLineKeepsItsVoiceAndTakesTheHeightOfItsType) {
    CAll8ChunkData* source = Line(Measure(0), 0x1000, Measure(0), 0x7000, CAll8ChunkData::kTypeBassa);
    source->SetVoice(3);
    // This height is neither the alta nor the bassa default, so the check on the copy can tell a
    // height that was copied from one that was set by type.
    source->SetBasePitch(0x08801800);
    CPasteAssociationsMap map;
    // The map says that measure 0 was pasted as measure 2. The copy's markers are placed by
    // looking up the measures of the source's markers in it.
    map.AddPastedMeasure(Measure(0)->GetId(), 0, Measure(2));
    transaction.Begin(44001);
    source->PasteCopy(staff, &transaction, map, 0);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 2);
    auto* copy = dynamic_cast<CAll8ChunkData*>(staff->GetLongChunk(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), CAll8ChunkData::kTypeBassa);
    EXPECT_EQ(copy->GetVoice(), 3);
    // Type and voice come from the source, but the height starts afresh from the type, so the
    // 0x08801800 set above must not appear.
    EXPECT_EQ(copy->GetBasePitch(), CAll8ChunkData::kBassaBasePitch);
    ASSERT_NE(copy->GetEnd(), nullptr);
    EXPECT_EQ(copy->GetEnd()->GetMeasure(), Measure(2));
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
}

TEST_F(OctaveLines, SaveThenLoadKeepsTheLineAndItsChords) {
    AddChord(AddEvent(Measure(0), 0x2000), 0, 5);
    AddChord(AddEvent(Measure(1), 0x1000), 0, 5);
    CAll8ChunkData* line = Line(Measure(0), 0x1000, Measure(1), 0x2000, CAll8ChunkData::kTypeAlta);
    line->SetVoice(0);
    line->SetBasePitch(0x08801400);
    CZudWriter writer;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, writer, false));
    // The score is loaded into a document of its own, so the copy can't lean on objects of the
    // first one.
    CGridTestDocument target;
    CZudReader reader(writer, &target);
    CScore loaded;
    ASSERT_TRUE(CScoreFile::LoadZud(loaded, &target, reader).ok);
    CStaff* loadedStaff = loaded.GetPart(0)->GetSystemManager()->GetStaff(0);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 1);
    auto* copy = dynamic_cast<CAll8ChunkData*>(loadedStaff->GetLongChunk(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), CAll8ChunkData::kTypeAlta);
    EXPECT_EQ(copy->GetVoice(), 0);
    EXPECT_EQ(copy->GetBasePitch(), 0x08801400);
    EXPECT_EQ(copy->GetPieceList().size(), 2u);
    // The record holds no list of chords, so after loading the line has to find them again from
    // its markers and voice; the shift of 1 shows that the chord knows its line too.
    ASSERT_EQ(copy->GetChords().size(), 2u);
    EXPECT_EQ(copy->GetChords()[0]->GetOctaveShift(), 1);
}

} // namespace
