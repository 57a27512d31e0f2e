// MIDI-event chunks: their records byte for byte, the setters and their undo, deletion, paste across measures
// and meta texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiSysExEvents.h"
#include "score/model/MidiChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// The bytes are copied because the writer that holds them ends with the function.
std::vector<uint8_t> RecordOf(CChunk& chunk) {
    CZudWriter writer;
    chunk.Save(writer, false);
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

// The objects read from a stream of records (of the newest version).
ScoreObjectList ReadRecords(const std::vector<uint8_t>& records) {
    // The magic number and the version go first, because ReadHeader() has to consume them before
    // the records begin. The returned list holds raw pointers, and the caller must take ownership
    // of the objects.
    CZudWriter writer;
    writer.WriteU32(CScoreFile::kMagic);
    writer.WriteU16(585);
    for (uint8_t byte : records)
        writer.WriteU8(byte);
    CZudReader reader(writer, nullptr);
    reader.ReadHeader();
    ScoreObjectList list;
    EXPECT_TRUE(ReadScoreObjectList(list, reader));
    return list;
}

class MidiChunks : public ::testing::Test {
protected:
    void SetUp() override {
        // The part has two measures, the ones First() and Second() return. The history is tied to
        // the document before a test records or undoes a step.
        document.AddPart(1000, 1, 2);
        history.SetOwner(&document);
    }
    CMeasure* First() const { return document.Measure(0, 0); }
    CMeasure* Second() const { return document.Measure(1, 0); }

    CGridTestDocument document;
    COperationHistory history;
    // Both transactions point at the members above, so those must outlive them. Changes made
    // through "direct" have no history behind them and leave nothing to undo, which lets a test
    // set up objects without disturbing the undo count.
    COperationTransaction transaction{&document, &history, &document.counter};
    COperationTransaction direct{&document, nullptr, &document.counter};
};

} // namespace

TEST(MidiChunk, ProgramChangeRecordIsByteExactAndReadsBack) {
    CMeasure measure(12);
    auto program = std::make_unique<CProgramChangeChunk>(3);
    CProgramChangeChunk* chunk = program.get();
    // The unique_ptr owns the chunk until AttachToMeasure() has succeeded; after that the measure
    // owns it, and release() prevents a second delete. The raw pointer stays usable throughout.
    ASSERT_TRUE(chunk->AttachToMeasure(&measure));
    program.release();
    tagMidiChunkData data = chunk->GetData();
    EXPECT_EQ(data.kind, CProgramChangeChunk::kTag);
    EXPECT_EQ(data.voice, -1);
    data.first = 127;
    chunk->SetData(data);
    // The tag comes first, then the length 0x1C, which is 28 with the header counted, the id 3 and
    // the owner's id 12. The last two bytes are voice -1 as 0xFF and program 127 as 0x7F.
    const std::vector<uint8_t> golden = {0x70, 0x63, 0x68, 0x67, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x03,
                                         0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x7F};
    EXPECT_EQ(RecordOf(*chunk), golden);

    ScoreObjectList list = ReadRecords(golden);
    ASSERT_EQ(list.size(), 1u);
    std::unique_ptr<CScoreObject> object(list.front());
    auto* loaded = dynamic_cast<CProgramChangeChunk*>(object.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetProgram(), 127);
    EXPECT_EQ(loaded->GetVoice(), -1);
    // No measure is loaded along with the chunk, so its owner is known only as the id 12 from the
    // record.
    EXPECT_EQ(loaded->GetOwnerIdRef(), 12);

    // A program wider than its byte is kept within it.
    loaded->SetProgramWithUndo(nullptr, 300);
    // 300 is held at the limit and not wrapped, which would give 300 - 256 = 44.
    EXPECT_EQ(loaded->GetProgram(), 255);
}

TEST(MidiChunk, EveryKindRoundTripsItsFieldsAndDataBlocks) {
    struct Case {
        uint32_t tag;
        tagMidiChunkData data;
        size_t bodyBytes;
    };
    // The zero in the middle shows that a block is read by its length and does not end at the
    // first zero byte.
    const std::vector<uint8_t> bytes = {0x41, 0x00, 0xF7};
    // Each body starts with 17 shared bytes. Then come 4 bytes for one value or 8 for two, or a
    // 2-byte length followed by the data, so an empty block still takes 2.
    const Case cases[] = {
        {CChanPressureChunk::kTag, {0, 96, 2, 0, 0, 77, {}}, 17 + 4},
        {CKeyPressureChunk::kTag, {0, 100, 0, 0, 60, 33, {}}, 17 + 8},
        {CControlEvChunk::kTag, {0, 5, 3, 0, 64, 127, {}}, 17 + 8},
        {CPitchBendChunk::kTag, {0, 7, 1, 0, -4096, 0, {}}, 17 + 4},
        {CMetaEvChunk::kTag, {0, 9, -1, 5, 0, 0, bytes}, 17 + 2 + 3},
        {CMetaEvChunk::kTag, {0, 9, -1, 1, 0, 0, {}}, 17 + 2},
        {CSysExEvChunk::kTag, {0, 1, -1, 0xF0, 0, 0, bytes}, 17 + 2 + 3},
        {CSysExEvChunk::kTag, {0, 1, -1, 0xF7, 0, 0, {}}, 17 + 2},
    };
    for (const Case& c : cases) {
        auto object = CObjectFactory::Create(c.tag, 40);
        auto* chunk = dynamic_cast<CMidiChunk*>(object.get());
        ASSERT_NE(chunk, nullptr);
        chunk->SetData(c.data);
        const std::vector<uint8_t> record = RecordOf(*chunk);
        EXPECT_EQ(record.size(), CZudWriter::kRecordHeaderSize + c.bodyBytes) << c.tag;
        ScoreObjectList list = ReadRecords(record);
        ASSERT_EQ(list.size(), 1u);
        std::unique_ptr<CScoreObject> loaded(list.front());
        auto* back = dynamic_cast<CMidiChunk*>(loaded.get());
        ASSERT_NE(back, nullptr);
        // The cases leave the kind at 0, but a chunk reports its own tag whatever kind SetData()
        // was given.
        tagMidiChunkData expected = c.data;
        expected.kind = c.tag;
        EXPECT_EQ(back->GetData(), expected) << c.tag;
        EXPECT_EQ(back->GetEventSubtype(), c.data.subtype);
    }
}

TEST(MidiChunk, BlocksLargerThanTheirRecordReadNothing) {
    auto meta = std::make_unique<CMetaEvChunk>(4, 1);
    meta->SetText("abc");
    // The record ends with a 2-byte length and the three letters, so the fifth byte from the end
    // is the high byte of the length: 0x0003 becomes 0x0103.
    std::vector<uint8_t> record = RecordOf(*meta);
    // The block claims 0x100 bytes where 3 are left.
    record[record.size() - 5] = 0x01;
    ScoreObjectList list = ReadRecords(record);
    ASSERT_EQ(list.size(), 1u);
    std::unique_ptr<CScoreObject> loaded(list.front());
    auto* back = dynamic_cast<CMetaEvChunk*>(loaded.get());
    ASSERT_NE(back, nullptr);
    // Only the block is lost; the chunk itself and its meta type are still read.
    EXPECT_TRUE(back->GetData().data.empty());
    EXPECT_EQ(back->GetMetaType(), 1);
}

TEST(MidiChunk, MetaTextsUseWindows1252WhenTheyFitAndUtf8Otherwise) {
    CMetaEvChunk meta(1, 1);
    meta.SetText("Caf\xC3\xA9");
    EXPECT_EQ(meta.GetData().data, (std::vector<uint8_t>{'C', 'a', 'f', 0xE9}));
    // A lone 0xE9 at the end is not valid UTF-8, so the stored bytes are taken as Windows-1252 on
    // the way back.
    EXPECT_EQ(meta.GetText(), "Caf\xC3\xA9");
    // A character Windows-1252 lacks: the whole text goes as UTF-8 and reads back as such.
    meta.SetText("\xE6\x97\xA5 x");
    // Three bytes for the character, one for the blank and one for the x.
    EXPECT_EQ(meta.GetData().data.size(), 5u);
    EXPECT_EQ(meta.GetText(), "\xE6\x97\xA5 x");
    // Stored bytes that are not UTF-8 read as Windows-1252.
    tagMidiChunkData data = meta.GetData();
    // 0x93 is a UTF-8 continuation byte and cannot open a character, so the bytes are taken as
    // Windows-1252, where 0x93 and 0x94 are the curly double quotes.
    data.data = {0x93, 'q', 0x94};
    meta.SetData(data);
    EXPECT_EQ(meta.GetText(), "\xE2\x80\x9Cq\xE2\x80\x9D");
}

TEST_F(MidiChunks, SettersRecordOnlyChangesAndDeletionUndoesWithTheRecord) {
    CMeasure* measure = First();
    transaction.Begin(44096);
    // The chunk is placed by its time: 21504 corresponds to position 0x1000, so 5.25 time units
    // make one position unit.
    CControlEvChunk* control = InsertControlEvChunk(&transaction, measure, 900, 21504, 2, 7, 100);
    transaction.End();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetPosition(), 0x1000);
    EXPECT_EQ(control->GetController(), 7);
    EXPECT_EQ(control->GetEventValue(0), 100);
    EXPECT_EQ(control->GetEventKind(0), 2);
    EXPECT_EQ(control->GetTimePosition(), 21504);

    // Setting a value to the one it has records nothing.
    const int before = history.CountUndoable();
    control->SetVoiceWithUndo(&transaction, 2);
    control->ApplyToPlayback(&transaction, 0, 100);
    CChanPressureChunk* pressure = InsertChanPressureChunk(&direct, measure, 901, 0, 1, 50);
    CKeyPressureChunk* key = InsertKeyPressureChunk(&direct, measure, 902, 0, 1, 50, 60);
    CProgramChangeChunk* program = InsertProgramChangeChunk(&direct, measure, 903, 0, 0, 12);
    ASSERT_TRUE(pressure && key && program);
    pressure->SetPressureWithUndo(&transaction, 50);
    key->SetKeyWithUndo(&transaction, 60);
    program->SetProgramWithUndo(&transaction, 12);
    EXPECT_EQ(history.CountUndoable(), before);

    // This value differs, 90 for 100, and is recorded as a step of its own even without Begin()
    // and End().
    control->ApplyToPlayback(&transaction, 0, 90);
    EXPECT_EQ(control->GetEventValue(0), 90);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(control->GetEventValue(0), 100);

    // Deleting and undoing gives back controller, value, voice and time.
    EXPECT_TRUE(control->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(measure->FindChunkById(900), nullptr);
    ASSERT_EQ(history.Undo(), 1);
    // Found again by id, as the old pointer belongs to the deleted chunk and must not be used from
    // the deletion on.
    auto* restored = dynamic_cast<CControlEvChunk*>(measure->FindChunkById(900));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetController(), 7);
    EXPECT_EQ(restored->GetEventValue(0), 100);
    EXPECT_EQ(restored->GetVoice(), 2);
    EXPECT_EQ(restored->GetTime(), 21504);
    EXPECT_EQ(restored->GetPosition(), 0x1000);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(measure->FindChunkById(900), nullptr);
}

TEST_F(MidiChunks, PasteMovesPastTheMeasureEndAndSkipsTrackNames) {
    CMeasure* measure = First();
    CPitchBendChunk* bend = InsertPitchBendChunk(&direct, measure, 910, 0, 1, 2000);
    CMetaEvChunk* name = InsertMetaTextChunk(&direct, measure, 911, CMetaEvChunk::kMetaTrackName, 0, "Flute");
    CMetaEvChunk* marker = InsertMetaTextChunk(&direct, measure, 912, 6, 0, "Coda");
    ASSERT_TRUE(bend && name && marker);
    EXPECT_EQ(marker->GetVoice(), -1);
    // A meta event that names a voice is still pasted with voice -1.
    marker->SetVoiceWithUndo(&direct, 2);
    ASSERT_EQ(marker->GetVoice(), 2);
    // The casts to the common base give the braced list one element type, which the loop needs.
    for (CMeasureChunk* chunk : {static_cast<CMeasureChunk*>(bend), static_cast<CMeasureChunk*>(name),
                                 static_cast<CMeasureChunk*>(marker)})
        chunk->SetMeasurePosition(0x7000);

    PasteMap pasteMap;
    transaction.Begin(44096);
    // A copy would land at 0x7000 + 0x2000 = 0x9000. The measure ends at 0x8000, so the copy goes
    // into the next measure at 0x1000, which is time 21504.
    bend->PasteCopy(measure, &transaction, pasteMap, 0, 0x2000);
    name->PasteCopy(measure, &transaction, pasteMap, 0, 0x2000);
    marker->PasteCopy(measure, &transaction, pasteMap, 0, 0x2000);
    transaction.End();
    auto* bendCopy = dynamic_cast<CPitchBendChunk*>(pasteMap.FindCopy(910));
    auto* markerCopy = dynamic_cast<CMetaEvChunk*>(pasteMap.FindCopy(912));
    ASSERT_TRUE(bendCopy && markerCopy);
    EXPECT_EQ(pasteMap.FindCopy(911), nullptr);
    EXPECT_EQ(bendCopy->GetMeasure(), Second());
    EXPECT_EQ(bendCopy->GetTime(), 21504);
    EXPECT_EQ(bendCopy->GetPosition(), 0x1000);
    EXPECT_EQ(bendCopy->GetBendValue(), 2000);
    EXPECT_EQ(bendCopy->GetVoice(), 1);
    EXPECT_EQ(markerCopy->GetVoice(), -1);
    EXPECT_EQ(markerCopy->GetText(), "Coda");
    EXPECT_EQ(markerCopy->GetMetaType(), 6);

    // Undo and redo give the same copies with the same ids and records.
    const int32_t bendId = bendCopy->GetId();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Second()->FindChunkById(bendId), nullptr);
    ASSERT_EQ(history.Redo(), 1);
    auto* redone = dynamic_cast<CPitchBendChunk*>(Second()->FindChunkById(bendId));
    ASSERT_NE(redone, nullptr);
    EXPECT_EQ(redone->GetBendValue(), 2000);
    EXPECT_EQ(redone->GetTime(), 21504);

    // From the last measure there is nowhere to go.
    PasteMap nothing;
    CPitchBendChunk* late = InsertPitchBendChunk(&direct, Second(), 920, 0, 1, 5);
    ASSERT_NE(late, nullptr);
    late->SetMeasurePosition(0x7000);
    // 0x9000 again lies past the end, but no measure follows this one, so nothing is pasted and
    // the map gets no entry.
    late->PasteCopy(Second(), &transaction, nothing, 0, 0x2000);
    EXPECT_EQ(nothing.FindCopy(920), nullptr);
}

TEST_F(MidiChunks, SetTimePlacesTheChunkAndAScoreSavesAndLoadsTheKinds) {
    // A null transaction is allowed: the chunk is inserted and nothing is recorded for undo.
    CMetaEvChunk* meta = InsertMetaTextChunk(nullptr, First(), 930, 1, 0, "text");
    ASSERT_NE(meta, nullptr);
    // SetTime() moves the chunk as well: 43008 is twice 21504, so the position is twice 0x1000.
    meta->SetTime(43008);
    EXPECT_EQ(meta->GetPosition(), 0x2000);
    // The opening 0xF0 is kept as the subtype and is not among the data bytes, whereas the closing
    // 0xF7 is.
    CSysExEvChunk* sysex = InsertSysExEvChunk(&direct, First(), 931, 0xF0, 10752, {0x7E, 0x7F, 0xF7});
    ASSERT_NE(sysex, nullptr);

    CZudWriter writer;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, writer, false));
    CGridTestDocument target;
    // The reader runs over the bytes just saved, and the target document, which has no part added,
    // gets its measures from them.
    CZudReader reader(writer, &target);
    ASSERT_TRUE(CScoreFile::LoadZud(*target.score, &target, reader).ok);
    auto* loadedMeta = dynamic_cast<CMetaEvChunk*>(target.Measure(0, 0)->FindFirstChunk(CMetaEvChunk::kTag));
    auto* loadedSysEx =
        dynamic_cast<CSysExEvChunk*>(target.Measure(0, 0)->FindFirstChunk(CSysExEvChunk::kTag));
    ASSERT_TRUE(loadedMeta && loadedSysEx);
    EXPECT_EQ(loadedMeta->GetData(), meta->GetData());
    EXPECT_EQ(loadedMeta->GetPosition(), 0x2000);
    EXPECT_EQ(loadedSysEx->GetData(), sysex->GetData());
    EXPECT_EQ(loadedSysEx->GetEventSubtype(), 0xF0);
}

TEST(MidiChunk, EachKindAnswersItsPartnerOnlyWhenTheLinkedEventIsOfItsClass) {
    CChanPressureChunk chanPressure(1);
    CKeyPressureChunk keyPressure(2);
    CMetaEvChunk meta(3, 1);
    CPitchBendChunk bend(4);
    CProgramChangeChunk program(5);
    CSysExEvChunk sysex(6, 0xF0);
    // No partner yet.
    EXPECT_EQ(chanPressure.GetMidiChannelPressure(), nullptr);
    EXPECT_EQ(sysex.GetMidiSysExEvent(), nullptr);

    CMidiChannelPressure chanEvent(11);
    CMidiKeyPressure keyEvent(12);
    CMidiMetaData metaEvent(13, 1);
    CMidiPitchBend bendEvent(14);
    CMidiProgramChange programEvent(15);
    CMidiSysExEvent sysexEvent(16);
    // SetCounterpart() also takes events of a class that does not fit the chunk; it is the getters
    // that check the class when asked.
    chanPressure.SetCounterpart(&chanEvent);
    keyPressure.SetCounterpart(&keyEvent);
    meta.SetCounterpart(&metaEvent);
    bend.SetCounterpart(&bendEvent);
    program.SetCounterpart(&programEvent);
    sysex.SetCounterpart(&sysexEvent);
    EXPECT_EQ(chanPressure.GetMidiChannelPressure(), &chanEvent);
    EXPECT_EQ(keyPressure.GetMidiKeyPressure(), &keyEvent);
    EXPECT_EQ(meta.GetMidiMetaEvent(), &metaEvent);
    EXPECT_EQ(bend.GetMidiPitchBend(), &bendEvent);
    EXPECT_EQ(program.GetMidiProgramChange(), &programEvent);
    EXPECT_EQ(sysex.GetMidiSysExEvent(), &sysexEvent);

    // A partner of another class is not taken for the kind's own.
    program.SetCounterpart(&bendEvent);
    EXPECT_EQ(program.GetMidiProgramChange(), nullptr);
    keyPressure.SetCounterpart(&chanEvent);
    EXPECT_EQ(keyPressure.GetMidiKeyPressure(), nullptr);
    // The class of the linked event decides, not that of the chunk, so a key-pressure chunk hands
    // out a channel-pressure event through the matching getter.
    EXPECT_EQ(keyPressure.GetMidiChannelPressure(), &chanEvent);
}
