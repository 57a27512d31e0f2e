// Clefs on their own: the pitch arithmetic of every kind, tablature tuning, palette filters and the record;
// damaged clef, key and time signature records loaded through the record factory.
#include "score/model/ClefChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "score/model/ClefTables.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

// The body bytes a clef writes (after the record header).
std::vector<uint8_t> BodyOf(CClefChunk& clef) {
    CZudWriter writer;
    clef.WriteBody(writer, false);
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

// Reads a clef body from a stream of the given version holding exactly the bytes.
std::unique_ptr<CClefChunk> ReadClef(uint16_t version, const std::vector<uint8_t>& body,
                                     bool* overrun = nullptr) {
    CZudWriter writer;
    writer.WriteU32(CZudWriter::kMagic);
    writer.WriteU16(version);
    for (uint8_t byte : body)
        writer.WriteU8(byte);
    CZudReader reader(writer, nullptr);
    reader.ReadHeader();
    auto clef = std::make_unique<CClefChunk>(7);
    clef->Read(reader);
    if (overrun)
        *overrun = reader.Overrun();
    return clef;
}

std::unique_ptr<CClefChunk> ClefOfKind(int32_t kind) {
    auto clef = std::make_unique<CClefChunk>(1);
    clef->SetKind(kind);
    return clef;
}

} // namespace

TEST(ClefChunk, ANewClefIsATrebleClefWithoutTuning) {
    CClefChunk clef(5);
    EXPECT_EQ(clef.GetTag(), MakeTag("clef"));
    EXPECT_EQ(clef.GetKind(), CClefChunk::KindTreble);
    EXPECT_TRUE(clef.GetTabStringPitches().empty());
    EXPECT_EQ(clef.GetMeasure(), nullptr);
    EXPECT_EQ(clef.GetPaletteCommandId(), 16447u);
}

TEST(ClefChunk, DiatonicIndexOfTheBottomLine) {
    struct Case {
        int32_t kind;
        int32_t bottomLine; // diatonic index of position word 0x8000
    };
    // E4 under a treble clef, G2 under a bass clef, F3 under the alto clef; the octave clefs move by 7.
    for (Case c : {Case{1, 37}, Case{2, 25}, Case{3, 33}, Case{4, 31}, Case{5, 29}, Case{6, 44}, Case{7, 30},
                   Case{8, 32}, Case{9, 18}})
        EXPECT_EQ(ClefOfKind(c.kind)->GetDiatonicIndex(0x8000), c.bottomLine) << "kind " << c.kind;

    // Staff-selector bits do not change the step: the middle line is B4 (41) under a treble clef.
    auto treble = ClefOfKind(1);
    EXPECT_EQ(treble->GetDiatonicIndex(0x88004), 41);
    EXPECT_EQ(treble->GetDiatonicIndex(0x208004), 41);
}

TEST(ClefChunk, PositionOfAStepIsTheInverseOfTheDiatonicIndex) {
    EXPECT_EQ(ClefOfKind(1)->GetPositionOfStep(0, 5), 0x7ffe); // middle C below a treble staff
    EXPECT_EQ(ClefOfKind(2)->GetPositionOfStep(0, 5), 0x800a); // and above a bass staff
    EXPECT_EQ(ClefOfKind(1)->GetPositionOfStep(-1, 5), ClefOfKind(1)->GetPositionOfStep(6, 5));
    for (int32_t kind = 1; kind <= 9; ++kind) {
        auto clef = ClefOfKind(kind);
        for (int32_t word = 0x7ff0; word <= 0x8010; ++word) {
            const int32_t index = clef->GetDiatonicIndex(word);
            EXPECT_EQ(clef->GetPositionOfStep(index % 7, index / 7), word) << kind << " " << word;
        }
    }
}

TEST(ClefChunk, UnknownKindsLookUpAsTrebleAndKeepTheirStoredValue) {
    for (int32_t kind : {0, 12, 200}) {
        auto clef = ClefOfKind(kind);
        EXPECT_EQ(clef->GetKind(), kind);
        EXPECT_EQ(clef->GetLookupKind(), 1);
        EXPECT_EQ(clef->GetDiatonicIndex(0x8000), 37);
        EXPECT_EQ(clef->GetPaletteCommandId(), 16447u);
        EXPECT_EQ(CClefChunk::GetGlyph(kind), 1);
        EXPECT_EQ(CClefChunk::GetDrawStep(kind), 2);
    }
    // The record keeps the kind in one byte: values it cannot hold are not stored.
    EXPECT_EQ(ClefOfKind(300)->GetKind(), 1);
    EXPECT_EQ(ClefOfKind(-4)->GetKind(), 1);
}

TEST(ClefChunk, GlyphsStepsAndWidths) {
    EXPECT_EQ(CClefChunk::GetGlyph(2), 2);
    EXPECT_EQ(CClefChunk::GetDrawStep(2), 6);
    EXPECT_EQ(CClefChunk::GetGlyph(4), 4);
    EXPECT_EQ(CClefChunk::GetDrawStep(4), 4);
    EXPECT_EQ(CClefChunk::GetGlyph(10), 10);
    EXPECT_EQ(CClefChunk::GetClefWidth(100, false), 350);
    EXPECT_EQ(CClefChunk::GetClefWidth(100, true), 175);
    EXPECT_EQ(ClefOfKind(10)->GetPaletteCommandId(), 16553u);
    EXPECT_EQ(ClefOfKind(9)->GetPaletteCommandId(), 16455u);
    EXPECT_EQ(ClefOfKind(11)->GetPaletteCommandId(), 16447u);
}

TEST(ClefChunk, TablatureStrings) {
    CClefChunk clef(3);
    clef.SetKind(CClefChunk::KindTablature);
    // Without a measure (and so without a line count of its own) the tuning is the lower default.
    EXPECT_EQ(clef.GetTabStringPitch(0), 40);
    EXPECT_EQ(clef.GetTabStringPitch(3), 55);
    EXPECT_EQ(clef.GetTabStringPitch(6), 0);

    clef.SetTabStringPitch(3, 60);
    EXPECT_EQ(clef.GetTabStringPitches(), (std::vector<int32_t>{0, 0, 0, 60}));
    EXPECT_EQ(clef.GetTabStringPitch(3), 60);
    EXPECT_EQ(clef.GetTabStringPitch(4), 59); // past the own tuning: the default again

    // Indices the record cannot count are refused; pitches are kept to the byte the record holds.
    clef.SetTabStringPitch(-1, 50);
    clef.SetTabStringPitch(CClefChunk::kMaxStrings, 50);
    EXPECT_EQ(clef.GetTabStringPitches().size(), 4u);
    clef.SetTabStringPitch(0, 300);
    EXPECT_EQ(clef.GetTabStringPitch(0), 255);

    clef.TruncateTabStringPitches(1);
    EXPECT_EQ(clef.GetTabStringPitches(), (std::vector<int32_t>{255}));
}

TEST(ClefChunk, PercussionAndTablatureClefsAnswerNoTool) {
    struct Query {
        uint32_t mode, command, extra;
    };
    const Query queries[] = {{0, 0, 1}, {0x10, 16447, 0}, {0x40, 0, 0}, {0x100, 0, 0}, {0x10010, 0, 0}};
    for (int32_t kind : {10, 11}) {
        for (Query q : queries)
            EXPECT_FALSE(ClefOfKind(kind)->MatchesCommand(nullptr, q.mode, q.command, q.extra)) << kind;
    }
    auto bass = ClefOfKind(2);
    for (Query q : queries)
        EXPECT_TRUE(bass->MatchesCommand(nullptr, q.mode, q.command, q.extra)) << q.mode;
    EXPECT_FALSE(bass->MatchesCommand(nullptr, 0x10, 16456, 0));
    EXPECT_FALSE(bass->MatchesCommand(nullptr, 0x40, 16482, 0));
    EXPECT_FALSE(bass->MatchesCommand(nullptr, 0x10, 0, 0));
}

TEST(ClefChunk, RecordsOfVersions584And585) {
    CClefChunk clef(9);
    clef.SetKind(CClefChunk::KindBass);
    clef.SetHidden(true);
    // The measure-chunk body (no measure, position 0), kind, hidden and a string count of 0.
    EXPECT_EQ(BodyOf(clef), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0}));

    clef.SetKind(CClefChunk::KindTablature);
    clef.SetHidden(false);
    clef.SetTabStringPitch(0, 40);
    clef.SetTabStringPitch(1, 45);
    const std::vector<uint8_t> tab = BodyOf(clef);
    EXPECT_EQ(tab, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 11, 0, 2, 40, 45}));
    auto read = ReadClef(585, tab);
    EXPECT_EQ(read->GetKind(), 11);
    EXPECT_FALSE(read->IsHidden());
    EXPECT_EQ(read->GetTabStringPitches(), (std::vector<int32_t>{40, 45}));

    // Version 584 has no string count: the record ends after the hidden flag.
    bool overrun = true;
    auto old = ReadClef(584, {0, 0, 0, 0, 0, 0, 0, 0, 4, 7}, &overrun);
    EXPECT_FALSE(overrun);
    EXPECT_EQ(old->GetKind(), 4);
    EXPECT_TRUE(old->IsHidden()); // any non-zero byte
    EXPECT_TRUE(old->GetTabStringPitches().empty());
}

TEST(ClefChunk, DamagedRecordsLoadWithoutHarm) {
    // A kind outside 1..11 is kept as stored and looked up as a treble clef.
    auto odd = ReadClef(585, {0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0, 0});
    EXPECT_EQ(odd->GetKind(), 0xEE);
    EXPECT_EQ(odd->GetDiatonicIndex(0x8000), 37);
    EXPECT_EQ(BodyOf(*odd)[8], 0xEE);

    // A string count that runs past the data reads no strings and reports the overrun.
    bool overrun = false;
    auto cut = ReadClef(585, {0, 0, 0, 0, 0, 0, 0, 0, 11, 0, 200, 40}, &overrun);
    EXPECT_TRUE(overrun);
    EXPECT_TRUE(cut->GetTabStringPitches().empty());
}

TEST(SignatureRecords, DamagedRecordsLoadThroughTheFactory) {
    CZudWriter writer;
    writer.BeginRecord(MakeTag("clef"), 11);
    for (uint8_t byte : {0, 0, 0, 0, 0, 0, 0x10, 0, 0, 1, 0}) // kind 0, hidden
        writer.WriteU8(byte);
    writer.EndRecord();
    writer.BeginRecord(MakeTag("kysg"), 12);
    for (uint8_t byte : {0x20, 0xFF, 1, 0}) // 255 flats
        writer.WriteU8(byte);
    writer.EndRecord();
    writer.BeginRecord(MakeTag("tmsg"), 13);
    writer.WriteU32(0); // numerator 0
    writer.WriteU32(8);
    writer.WriteU8(1);
    writer.WriteU8(0);
    writer.EndRecord();

    CZudReader reader(writer, nullptr);
    ScoreObjectList list;
    ASSERT_TRUE(ReadScoreObjectList(list, reader));
    ASSERT_EQ(list.size(), 3u);
    auto* clef = dynamic_cast<CClefChunk*>(list[0]);
    auto* key = dynamic_cast<CKeySignatureChunk*>(list[1]);
    auto* meter = dynamic_cast<CTimeSignatureChunk*>(list[2]);
    ASSERT_TRUE(clef && key && meter);
    EXPECT_EQ(clef->GetPosition(), 0x1000);
    EXPECT_EQ(clef->GetKind(), 0);
    EXPECT_TRUE(clef->IsHidden());
    EXPECT_EQ(clef->GetDiatonicIndex(0x8000), 37);
    EXPECT_EQ(GetKeySignaturePositions(clef->GetLookupKind(), true), GetKeySignaturePositions(1, true));
    EXPECT_EQ(key->GetCount(), 255);
    AccidentalTable table{};
    key->ApplyToAccidentalTable(table);
    EXPECT_EQ(std::count(table.begin(), table.end(), -1), 77);
    EXPECT_EQ(meter->GetMeasureDuration(), 86016); // 4/8
    EXPECT_EQ(meter->GetBeatDuration(), 21504);
    DeleteScoreObjectList(list);

    // Every cut of the stream loads without harm: objects read before the cut, or a reported failure.
    const std::vector<uint8_t> bytes(writer.Data(), writer.Data() + writer.Size());
    for (size_t length = 0; length < bytes.size(); ++length) {
        CZudWriter cut;
        for (size_t i = 0; i < length; ++i)
            cut.WriteU8(bytes[i]);
        CZudReader cutReader(cut, nullptr);
        ScoreObjectList objects;
        ReadScoreObjectList(objects, cutReader);
        EXPECT_LE(objects.size(), 3u);
        DeleteScoreObjectList(objects);
    }
}
