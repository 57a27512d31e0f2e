// Guitar chord symbols: chord names in both forms, the name font, the record and its version gate, the hit
// box, the palette filter, and delete and paste with undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/LogFont.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

std::vector<uint8_t> RecordOf(CChunk& chunk) {
    CZudWriter writer;
    chunk.Save(writer, false);
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

// Puts the record behind the magic and version that ReadHeader() takes off first, so a test can
// present the same bytes as a file of a chosen version. The caller owns the symbol; the result is
// null when nothing was read or the object is of another class.
std::unique_ptr<CGuitarChordChunk> ReadChord(const std::vector<uint8_t>& record, uint16_t version) {
    CZudWriter writer;
    writer.WriteU32(CScoreFile::kMagic);
    writer.WriteU16(version);
    for (uint8_t byte : record)
        writer.WriteU8(byte);
    CZudReader reader(writer, nullptr);
    reader.ReadHeader();
    ScoreObjectList list;
    EXPECT_TRUE(ReadScoreObjectList(list, reader));
    EXPECT_EQ(list.size(), 1u);
    return std::unique_ptr<CGuitarChordChunk>(list.empty() ? nullptr
                                                           : dynamic_cast<CGuitarChordChunk*>(list.front()));
}

bool Contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// The sample chord for the tests below: 0x41 is C with a sharp, 0x43 is E with a sharp, and the
// geometry is the default 0x65, which the record test replaces.
CGuitarChordData SharpSeventh() {
    CGuitarChordData data;
    data.root = 0x41;
    data.bass = 0x43;
    EXPECT_TRUE(SetChordField(data.quality, "ma"));
    EXPECT_TRUE(SetChordField(data.extension1, "7"));
    data.geometry = 0x65;
    data.baseFret = 3;
    data.strings[0] = 0x5081; // fret 1, with a barre that ends at string 5
    return data;
}

} // namespace

TEST(GuitarChord, NamesInShortAndLongForm) {
    const CGuitarChordData data = SharpSeventh();
    std::string name;
    EXPECT_EQ(GetChordName(data, name, false), 7);
    EXPECT_EQ(name, "C#M7/E#");
    // The same string is passed again without clearing it: GetChordName() replaces its contents,
    // unlike AppendChordNote() below, which adds to them.
    GetChordName(data, name, true);
    EXPECT_EQ(name, "C#maj7/E#");

    struct Case {
        const char* quality;
        const char* shortForm;
        const char* longForm;
    };
    const Case cases[] = {{"maj", "M", "maj"}, {"M", "M", "maj"}, {"min", "m", "min"},
                          {"mi", "m", "min"},  {"m", "m", "min"}, {"sus", "sus", "sus"}};
    for (const Case& c : cases) {
        EXPECT_EQ(TranslateChordQuality(c.quality, false), c.shortForm);
        EXPECT_EQ(TranslateChordQuality(c.quality, true), c.longForm);
    }
    std::string note;
    // The low four bits pick the letter, counted from C as 1, and the high four the accidental:
    // 0x85 is letter 5, G, with 8 for a flat, where 0x41 had 4 for a sharp.
    AppendChordNote(note, 0x85);
    EXPECT_EQ(note, "Gb");
    note.clear();
    // Letters 8 and 15 lie past B, which is 7, so neither call adds anything, not even the sharp
    // that 0x48 carries.
    AppendChordNote(note, 0x48);
    AppendChordNote(note, 0x0F);
    EXPECT_EQ(note, "");

    // Fields take only what fits and what Windows-1252 holds.
    CGuitarChordData fields;
    // The quality holds 4 bytes, as the record test shows, and "major" needs 5. The refused text
    // leaves no trace: the name built below has only the root's blank and the extension.
    EXPECT_FALSE(SetChordField(fields.quality, "major"));
    EXPECT_FALSE(SetChordField(fields.extension1, "\xE6\x97\xA5"));
    EXPECT_TRUE(SetChordField(fields.extension1, "\xC3\xB8"));
    EXPECT_EQ(fields.extension1[0], char(0xF8));
    GetChordName(fields, name, false);
    EXPECT_EQ(name, " \xC3\xB8"); // root 0 is a blank

    tagLogFont font;
    MakeChordNameFont(font, "Arial", true, true, 150, 2);
    EXPECT_EQ(font.height, -21);
    EXPECT_EQ(font.weight, 700);
    EXPECT_EQ(font.italic, 1);
    EXPECT_EQ(font.GetFaceName(), "Arial");
    MakeChordNameFont(font, "Arial", false, false, 85, 0);
    EXPECT_EQ(font.height, -8);
    EXPECT_EQ(font.weight, 0);
}

TEST(GuitarChord, RecordKeepsFieldsAndGeometryAndReadsOldVersions) {
    CGuitarChordChunk chord(7);
    EXPECT_EQ(chord.GetDescription().geometry, 0x65);
    EXPECT_EQ(chord.GetPitch(), 0x8800C00);
    CGuitarChordData data = SharpSeventh();
    data.geometry = 0x40;
    chord.SetDescription(data, 3);
    const std::vector<uint8_t> record = RecordOf(chord);
    // Each of these text fields is written as a kind byte 1, a 16-bit length with the high byte
    // first, and the whole zero-padded field: 4 bytes for the quality, 6 for the first extension.
    EXPECT_TRUE(Contains(record, {0x01, 0x00, 0x04, 0x6D, 0x61, 0x00, 0x00}));
    EXPECT_TRUE(Contains(record, {0x01, 0x00, 0x06, 0x37, 0x00, 0x00, 0x00, 0x00, 0x00}));
    std::unique_ptr<CGuitarChordChunk> back = ReadChord(record, 585);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetDescription(), data);
    EXPECT_EQ(back->GetDisplayMode(), 3);
    EXPECT_EQ(RecordOf(*back), record);

    // Version 514 has no display-mode byte (nor the hidden byte and the kinds of the text fields): the
    // symbol reads with mode 0, the document's.
    std::vector<uint8_t> old = {0x67, 0x75, 0x63, 0x68, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x80, 0x0C, 0x00, 0x41, 0x43,
                                0x00, 0x04, 'm',  'a',  0x00, 0x00, 0x00, 0x06, '7',  0x00, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x40, 0x03, 0x50, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Bytes 4 and 5 hold the record's length, header included; the 60 bytes here fit in the low
    // one, so byte 4 stays 0.
    old[5] = uint8_t(old.size());
    back = ReadChord(old, 514);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetDisplayMode(), 0);
    // The record ends after four string words, 0x5081 and three zeros. The two it lacks read as 0,
    // so the description still equals the one saved above.
    EXPECT_EQ(back->GetDescription(), data);

    // A record cut inside the per-string words leaves the rest 0.
    data.geometry = 0x65;
    data.strings = {1, 2, 3, 4, 5, 6};
    chord.SetDescription(data, 0);
    std::vector<uint8_t> cut = RecordOf(chord);
    cut.resize(cut.size() - 5);
    // The length must shrink along with the bytes, or the header would promise five more than the
    // stream holds.
    cut[5] = uint8_t(cut.size());
    back = ReadChord(cut, 585);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetDescription().strings[3], 4);
    EXPECT_EQ(back->GetDescription().strings[4], 0);
    EXPECT_EQ(back->GetDescription().strings[5], 0);
}

TEST(GuitarChord, HitBoxFollowsModeAndScale) {
    IPropertiesOwner settings;
    settings.CreatePreferenceSet(false);
    // 8194 is the document's display mode, which the symbol reads through its settings link when
    // its own mode is 0.
    settings.AddInt(8194, false, 0);
    settings.AddInt(8196, false, 0);
    settings.AddInt(8201, false, 100);
    settings.AddInt(8203, false, 100);
    // The pool outlives the symbol, which releases its records when destroyed.
    CChunkHitRectPool pool;
    CGuitarChordChunk chord(1);
    chord.SetSettingsLink(&settings);
    CGuitarChordData data;
    data.root = 6; // A
    ASSERT_TRUE(SetChordField(data.quality, "m"));
    data.geometry = 0x65;
    chord.SetDescription(data, 0);

    std::vector<int32_t> records;
    // Zero for both layout values yields no record at all, whereas display mode 4 further down
    // still yields one, with no width.
    chord.BuildHitRects(pool, 0, 0, records);
    EXPECT_TRUE(records.empty());
    chord.BuildHitRects(pool, 5000, 609, records);
    ASSERT_EQ(records.size(), 1u);
    const CChunkHitRect* box = pool.GetRecord(records[0]);
    // The box is 3571 wide and centred on 5000; the width is odd, so the right half gets the extra
    // unit.
    EXPECT_EQ(box->GetX1(), 5000 - 1785);
    EXPECT_EQ(box->GetX2(), 5000 + 1786);
    EXPECT_EQ(box->GetY1(), 0x8800C00);
    EXPECT_EQ(box->GetY2(), 0x8800C00 + 12 * 256);

    // Display mode 4 shows nothing: a box of width 0 at the left offset.
    chord.SetDescription(data, 4);
    records.clear();
    chord.BuildHitRects(pool, 5000, 609, records);
    ASSERT_EQ(records.size(), 1u);
    box = pool.GetRecord(records[0]);
    EXPECT_EQ(box->GetX1(), 5000 - 1275);
    EXPECT_EQ(box->GetX2(), 5000 - 1275);

    // Display mode 0 follows the document's mode.
    settings.SetPreferenceInt(8194, 2);
    chord.SetDescription(data, 0);
    EXPECT_EQ(chord.GetEffectiveMode(), 2);
    EXPECT_EQ(chord.GetExtentAbove(), 2);
    EXPECT_EQ(chord.GetExtentBelow(), 0);
    EXPECT_EQ(chord.OnTransposed(), -1);

    struct Case {
        uint32_t mode, command, extra;
        bool matches;
    };
    // Under mode 0x40 the command may be 0 or 16531; under 0x10 a 0 is refused and 16531 has to be
    // named. 0x10010 passes with 0 although it contains 0x10, and the two rows for 0x1000 differ
    // only in the extra value.
    const Case cases[] = {{0x40, 0, 0, true},    {0x40, 16531, 0, true}, {0x40, 16529, 0, false},
                          {0x100, 0, 0, true},   {0x100000, 0, 0, true}, {0x10, 16531, 0, true},
                          {0x10010, 0, 0, true}, {0x10, 0, 0, false},    {0x1000, 0, 0, false},
                          {0x1000, 0, 1, true}};
    for (const Case& c : cases)
        EXPECT_EQ(chord.MatchesCommand(nullptr, c.mode, c.command, c.extra), c.matches)
            << c.mode << " " << c.command;
}

TEST(GuitarChord, DeleteAndPasteUndoWithTheDescription) {
    CGridTestDocument document;
    document.AddPart(1000, 1, 2);
    COperationHistory history;
    history.SetOwner(&document);
    COperationTransaction transaction{&document, &history, &document.counter};
    CMeasure* measure = document.Measure(0, 0);

    // Insertion, description and pitch go into one bracket, separate from the deletion, so the
    // first Undo() below takes back the deletion only.
    transaction.Begin(44000);
    CGuitarChordChunk* chord = InsertGuitarChord(&transaction, measure, 500, 0x1000);
    ASSERT_NE(chord, nullptr);
    chord->SetDescriptionWithUndo(&transaction, SharpSeventh(), 3);
    chord->SetPitchWithUndo(&transaction, 0x8800E00);
    transaction.End();

    EXPECT_TRUE(chord->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(measure->FindChunkById(500), nullptr);
    ASSERT_EQ(history.Undo(), 1);
    auto* restored = dynamic_cast<CGuitarChordChunk*>(measure->FindChunkById(500));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetDescription(), SharpSeventh());
    EXPECT_EQ(restored->GetDisplayMode(), 3);
    EXPECT_EQ(restored->GetPitch(), 0x8800E00);
    EXPECT_EQ(restored->GetPosition(), 0x1000);

    PasteMap pasteMap;
    transaction.Begin(44000);
    // The last argument shifts the copy: 0x1000 + 0x800 gives 0x1800. The map then finds the copy
    // under the id of its source, 500.
    restored->PasteCopy(document.Measure(1, 0), &transaction, pasteMap, 0, 0x800);
    transaction.End();
    auto* copy = dynamic_cast<CGuitarChordChunk*>(pasteMap.FindCopy(500));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetMeasure(), document.Measure(1, 0));
    EXPECT_EQ(copy->GetPosition(), 0x1800);
    EXPECT_EQ(copy->GetDescription(), SharpSeventh());
    EXPECT_EQ(copy->GetPitch(), 0x8800E00);
    // Taken now, because Undo() removes the copy; Redo() must bring it back under this same id.
    const int32_t copyId = copy->GetId();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(document.Measure(1, 0)->FindChunkById(copyId), nullptr);
    ASSERT_EQ(history.Redo(), 1);
    copy = dynamic_cast<CGuitarChordChunk*>(document.Measure(1, 0)->FindChunkById(copyId));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDisplayMode(), 3);
}
