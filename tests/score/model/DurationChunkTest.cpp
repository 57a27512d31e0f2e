// Duration chunks: note-value arithmetic, dots, tuplets, tremolo halving and grace notes, the parameters by
// index, and the common record body.
#include <gtest/gtest.h>

#include <vector>

#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// A chord of a two-chord tremolo, linked to its partner by the test.
class CTremoloChord : public CStemChunk {
public:
    using CStemChunk::CStemChunk;
    // Follows the partner pointer, so a chord the test has not linked yet behaves like a plain
    // chord.
    bool IsInTremolo() const override { return partner != nullptr; }
    CDurationChunk* GetTremoloPartner() const override { return partner; }
    // Not owned. The test must set it on both chords, because each one finds the other only
    // through its own pointer.
    CDurationChunk* partner = nullptr;
};

// Writes the chunk's record and returns its body (the bytes after the 10-byte record header).
std::vector<uint8_t> BodyOf(CChunk& chunk) {
    CZudWriter writer;
    chunk.Save(writer, false);
    // With the header cut off, offsets in the tests count from the first body byte, and the result
    // can go straight into ReaderOver.
    return std::vector<uint8_t>(writer.Data() + CZudWriter::kRecordHeaderSize, writer.Data() + writer.Size());
}

// A reader over the body bytes alone.
CZudReader ReaderOver(const std::vector<uint8_t>& body) {
    // No magic or version goes in front and ReadHeader is not called, so a chunk's Read starts at
    // the first body byte.
    CZudWriter writer;
    for (uint8_t byte : body)
        writer.WriteU8(byte);
    return CZudReader(writer, nullptr);
}

} // namespace

// Each code halves the one before it: code n lasts 344064 / 2^(n-1), so code 4 gives 43008 and
// code 9 gives 1344. Each dot adds half of the last part added. Six dots on code 9 add 672 + 336 +
// 168 + 84 + 42 + 21, which makes 2667 with nothing lost to rounding.
TEST(DurationArithmetic, NominalDurationsOfCodesAndDots) {
    struct Case {
        int code;
        int dots;
        int32_t duration;
    };
    const Case cases[] = {
        {1, 0, 344064}, {2, 0, 172032}, {3, 0, 86016}, {4, 0, 43008},
        {9, 0, 1344},   {4, 1, 64512},  {4, 3, 80640}, // 43008 + 21504 + 10752 + 5376
        {1, 6, 682752},                                // 344064 × 127 / 64
        {9, 6, 2667},                                  // the shortest value keeps every dot it can
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDurationChunk::GetNominalDuration(c.code, c.dots), c.duration) << c.code << "/" << c.dots;
}

TEST(DurationArithmetic, OutOfRangeCodesAndDotsAreClampedNeverShiftedOutOfRange) {
    // Codes and dot counts as a damaged file may hold them.
    EXPECT_EQ(CDurationChunk::GetNominalDuration(0, 0), 344064);
    // Codes are held to 1 to 9 and dots to 0 to 6, so -5 reads as code 1, 65535 as code 9, 255
    // dots as six and -1 dots as none.
    EXPECT_EQ(CDurationChunk::GetNominalDuration(-5, 0), 344064);
    EXPECT_EQ(CDurationChunk::GetNominalDuration(65535, 0), 1344);
    EXPECT_EQ(CDurationChunk::GetNominalDuration(4, 255), CDurationChunk::GetNominalDuration(4, 6));
    EXPECT_EQ(CDurationChunk::GetNominalDuration(4, -1), 43008);
}

// The ratio is actual notes in the time of normal ones: 10752 * 2 / 3 = 7168, then 7168 * 4 / 5 =
// 5734.4, cut to 5734. Nested tuplets must be applied one at a time to get the same truncation. A
// result too large for 32 bits is capped: 344064 * 10000 gives the largest int32_t.
TEST(DurationArithmetic, TupletsScaleWithIntegerDivisionAtEachStep) {
    const int32_t sixteenth = CDurationChunk::GetNominalDuration(6, 0);
    const int32_t inTriplet = CDurationChunk::ApplyTupletRatio(sixteenth, 3, 2);
    EXPECT_EQ(inTriplet, 7168);
    EXPECT_EQ(CDurationChunk::ApplyTupletRatio(inTriplet, 5, 4), 5734);
    // A count of 0 (from a file or a dialog) means no scaling; nothing divides by zero.
    EXPECT_EQ(CDurationChunk::ApplyTupletRatio(sixteenth, 0, 2), sixteenth);
    EXPECT_EQ(CDurationChunk::ApplyTupletRatio(sixteenth, 3, 0), sixteenth);
    // The product runs in 64 bits.
    EXPECT_EQ(CDurationChunk::ApplyTupletRatio(344064, 1, 10000), 2147483647);
}

// A grace eighth lasts 21504 / 3 = 7168 for both values of the GetDuration argument. The lead-in
// of 1000 and the deduction of 500 are set beforehand to show that neither is subtracted while the
// event is a grace event.
TEST(DurationChunk, GraceChordLastsAThirdWhateverTheDeductions) {
    CVerticalEventChunk event(1);
    event.SetGrace(true);
    event.SetGraceLeadIn(1000);
    auto chord = std::make_unique<CStemChunk>(2, CDurationChunk::kEighth, 0);
    chord->SetTimeDeduction(500);
    CStemChunk* grace = chord.get();
    // Ownership passes to the event only when attaching succeeds. The release therefore comes
    // after the assertion: if that fails, the unique_ptr still frees the chord. The raw pointer
    // taken before stays usable for as long as the event lives.
    ASSERT_TRUE(chord->AttachToVerticalEvent(&event));
    chord.release();
    EXPECT_TRUE(grace->IsGrace());
    EXPECT_EQ(grace->GetDuration(false), 7168);
    EXPECT_EQ(grace->GetDuration(true), 7168);

    // A main event: lead-in and deduction come off the sounding duration only.
    event.SetGrace(false);
    EXPECT_FALSE(grace->IsGrace());
    // Passing true gives the duration before deductions, false the sounding one: 21504 - 1000 -
    // 500 = 20004.
    EXPECT_EQ(grace->GetDuration(true), 21504);
    EXPECT_EQ(grace->GetDuration(false), 21504 - 1000 - 500);
}

// A chunk without an event must still answer every query: the grace and highlight flags are false
// and onset and position are 0. Its own time deduction still counts, while there is no lead-in to
// take off.
TEST(DurationChunk, WithoutOwnerItIsNoGraceNoteAndKeepsItsOwnDuration) {
    CStemChunk chord(1, CDurationChunk::kQuarter, 0);
    chord.SetTimeDeduction(100);
    EXPECT_FALSE(chord.IsGrace());
    EXPECT_FALSE(chord.IsHighlighted());
    EXPECT_EQ(chord.GetDuration(false), 43008 - 100);
    EXPECT_EQ(chord.GetOnset(), 0);
    EXPECT_EQ(chord.GetPosition(), 0);
    // Highlighting follows the owner.
    CVerticalEventChunk event(2);
    auto owned = std::make_unique<CRestChunk>(3, 4, 0);
    CRestChunk* rest = owned.get();
    ASSERT_TRUE(owned->AttachToVerticalEvent(&event));
    owned.release();
    event.SetHighlight();
    EXPECT_TRUE(rest->IsHighlighted());
}

// Both chords are written with the full value but share its time, so each half note lasts 86016 /
// 2 = 43008. The same halving is reported as a 2:1 ratio of kind 2.
TEST(DurationChunk, TwoChordTremoloHalvesAndKeepsPartnersInStep) {
    CTremoloChord first(1, CDurationChunk::kHalf, 0);
    CTremoloChord second(2, CDurationChunk::kHalf, 0);
    first.partner = &second;
    second.partner = &first;
    EXPECT_EQ(first.GetDuration(true), 43008);
    int32_t actual = 0, normal = 0, kind = 0;
    ASSERT_TRUE(first.GetTupletRatio(actual, normal, kind));
    EXPECT_EQ(actual, 2);
    EXPECT_EQ(normal, 1);
    EXPECT_EQ(kind, 2);

    // A change of dots or note value on one chord is carried over to its partner, so the two never
    // differ in length.
    first.SetDots(1);
    EXPECT_EQ(second.GetDots(), 1);
    // The return value is the last chunk the change reached. The links form a circle, so the walk
    // has to end at a chunk that already holds the value.
    EXPECT_EQ(first.SetDurationValue(CDurationChunk::kQuarter), &second);
    EXPECT_EQ(second.GetNoteValue(), CDurationChunk::kQuarter);
    // Partners that already agree stop the walk at once.
    EXPECT_EQ(first.SetDurationValue(CDurationChunk::kQuarter), &first);

    CStemChunk single(3, CDurationChunk::kHalf, 0);
    EXPECT_FALSE(single.GetTupletRatio(actual, normal, kind));
}

// The argument is the length given to a quarter: a dotted eighth lasts 32256, and 32256 * 120 /
// 43008 = 90. Subdivision is the number of equal steps per quarter needed to count the value: a
// dotted eighth is three sixteenths, so 4, while anything of whole quarters, like the breve, needs
// 1.
TEST(DurationChunk, ScaledDurationAndSubdivision) {
    CRestChunk dottedEighth(1, CDurationChunk::kEighth, 1);
    EXPECT_EQ(dottedEighth.GetDurationScaled(120), 90);
    EXPECT_EQ(dottedEighth.GetSubdivision(), 4);
    CRestChunk breve(2, CDurationChunk::kBreve, 0);
    EXPECT_EQ(breve.GetDurationScaled(120), 960);
    EXPECT_EQ(breve.GetSubdivision(), 1);
}

TEST(DurationChunk, ParametersByIndex) {
    CStemChunk chord(1, CDurationChunk::kQuarter, 0);
    EXPECT_EQ(chord.GetParam(CDurationChunk::ParamFermataPercentage), 50);
    chord.SetParam(CDurationChunk::ParamDots, 2);
    chord.SetParam(CDurationChunk::ParamLayoutVoice, 3);
    chord.SetParam(CDurationChunk::ParamNoteValue, 6);
    chord.SetParam(CDurationChunk::ParamFermata, -1);
    chord.SetParam(CDurationChunk::ParamFermataPercentage, 75);
    // An unknown index is ignored when set and reads as 0, so the 12 is not stored anywhere.
    chord.SetParam(99, 12);
    EXPECT_EQ(chord.GetParam(CDurationChunk::ParamDots), 2);
    EXPECT_EQ(chord.GetParam(CDurationChunk::ParamLayoutVoice), 3);
    EXPECT_EQ(chord.GetParam(CDurationChunk::ParamNoteValue), 6);
    EXPECT_EQ(chord.GetParam(CDurationChunk::ParamFermata), -1);
    EXPECT_EQ(chord.GetParam(CDurationChunk::ParamFermataPercentage), 75);
    EXPECT_EQ(chord.GetParam(99), 0);
}

TEST(DurationChunk, DotsWithUndoStayWithinZeroToSix) {
    CStemChunk chord(1, CDurationChunk::kQuarter, 6);
    // Without a history the changes apply directly and nothing is recorded.
    COperationTransaction direct(nullptr, nullptr, nullptr);
    // The last argument makes the number a step from the present count instead of a new count.
    // Both forms are clamped: 6 + 1 stays 6, 0 - 1 stays 0 and a plain 9 becomes 6.
    chord.SetDotsWithUndo(&direct, 1, true);
    EXPECT_EQ(chord.GetDots(), 6);
    chord.SetDotsWithUndo(&direct, 0, false);
    chord.SetDotsWithUndo(&direct, -1, true);
    EXPECT_EQ(chord.GetDots(), 0);
    chord.SetDotsWithUndo(&direct, 9, false);
    EXPECT_EQ(chord.GetDots(), 6);
}

// Clearing a voice that is not set returns -1 and adds no operation to the open group. A group
// still empty at End does not enter the history, so the user gets no undo step that does nothing.
TEST(DurationChunk, ClearingAnUnsetPermanentVoiceRecordsNothing) {
    COperationHistory history;
    COperationTransaction transaction(nullptr, &history, nullptr);
    CStemChunk chord(1, CDurationChunk::kQuarter, 0);
    transaction.Begin(0);
    EXPECT_EQ(chord.ClearPermanentVoiceWithUndo(&transaction), -1);
    EXPECT_EQ(transaction.GetOpenGroup()->GetChildCount(), 0u);
    transaction.End();
    EXPECT_EQ(history.GetCount(), 0);
}

// Pins the byte layout shared by chords and rests, numbers high byte first. The last two of the 15
// bytes are the recognition word; 0xFFFF there means no rectangle follows, any other value tested
// here is followed by four 32-bit edges, which makes 15 + 16 = 31 bytes.
TEST(DurationChunkRecord, CommonBodyIs15BytesWithoutAndThirtyOneWithARectangle) {
    CVerticalEventChunk event(0x0102);
    auto owned = std::make_unique<CStemChunk>(7, CDurationChunk::kEighth, 2);
    CStemChunk* chord = owned.get();
    // The voice is set before attaching because it chooses the slot in the event.
    owned->SetVoiceIndex(1);
    ASSERT_TRUE(owned->AttachToVerticalEvent(&event));
    owned.release();
    chord->SetPermanentVoice(1);
    chord->SetFermata(-1);
    chord->SetFermataPercentage(60);
    chord->SetHidden(true);

    const std::vector<uint8_t> expected = {0x00, 0x00, 0x01, 0x02, // owner event id
                                           0x01,                   // voice
                                           0x01,                   // permanent voice
                                           0x00, 0x05,             // note value
                                           0x02,                   // dots
                                           0x02,                   // layout voice (voice + 1)
                                           0xFF,                   // fermata above
                                           0x3C,                   // fermata percentage
                                           0x01,                   // hidden
                                           0xFF, 0xFF};            // not recognised
    // The chord's own fields follow the common body.
    const std::vector<uint8_t> body = BodyOf(*chord);
    // Must stop the test on a short body, as the next line would otherwise step past its end.
    ASSERT_GE(body.size(), 15u);
    EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + 15), expected);

    tagRecogRect rect;
    rect.Set(3, 10, 20, 30, 40);
    chord->SetRecogRect(rect);
    const std::vector<uint8_t> withRect = BodyOf(*chord);
    ASSERT_EQ(withRect.size(), body.size() + 16);
    // Offset 13 is the recognition word, now 3 instead of 0xFFFF. Set takes left, top, right,
    // bottom, but the record stores left, right, top, bottom, hence 10, 30, 20, 40.
    const std::vector<uint8_t> rectBytes(withRect.begin() + 13, withRect.begin() + 31);
    const std::vector<uint8_t> expectedRect = {0x00, 0x03, 0, 0, 0,  10, 0, 0, 0,
                                               30,   0,    0, 0, 20, 0,  0, 0, 40};
    EXPECT_EQ(rectBytes, expectedRect); // left, right, top, bottom

    // Starts with note value 0 and no dots, so the values checked below can only come from the
    // record.
    CStemChunk copy(7, 0, 0);
    CZudReader reader = ReaderOver(withRect);
    copy.Read(reader);
    EXPECT_FALSE(reader.Overrun());
    // Reading keeps just the id of the owner; no event is looked up at this point.
    EXPECT_EQ(copy.GetPendingOwnerId(), 0x0102);
    EXPECT_EQ(copy.GetVoice(), 1);
    EXPECT_EQ(copy.GetPermanentVoice(), 1);
    EXPECT_EQ(copy.GetNoteValue(), 5);
    EXPECT_EQ(copy.GetDots(), 2);
    EXPECT_EQ(copy.GetLayoutVoice(), 2);
    EXPECT_EQ(copy.GetFermata(), -1);
    EXPECT_EQ(copy.GetFermataPercentage(), 60);
    EXPECT_TRUE(copy.IsHidden());
    EXPECT_EQ(copy.GetRecogRect(), rect);
    EXPECT_EQ(copy.GetVerticalEvent(), nullptr); // the event's own resolution places it
}

TEST(DurationChunkRecord, DamagedValuesReadSafely) {
    // Voice byte 7, permanent voice 0x80, note value 0, 200 dots, then the data ends inside the rectangle.
    const std::vector<uint8_t> body = {0, 0, 0, 9, 0x07, 0x80, 0x00, 0x00, 200, 0, 0, 0, 0, 0x00, 0x02, 0x00};
    // The body has 16 bytes: 13 of plain fields, a recognition word of 2 that announces a
    // rectangle, and one byte of the 16 it needs.
    CRestChunk rest(1, 4, 0);
    CZudReader reader = ReaderOver(body);
    rest.Read(reader);
    EXPECT_TRUE(reader.Overrun());
    // A voice byte that names no voice becomes -1 on reading, unlike note value and dots, which
    // keep what was stored.
    EXPECT_EQ(rest.GetVoice(), -1);
    EXPECT_EQ(rest.GetPermanentVoice(), -1);
    // Stored values stay as read; the arithmetic clamps them.
    EXPECT_EQ(rest.GetNoteValue(), 0);
    EXPECT_EQ(rest.GetDots(), 200);
    // Note value 0 counts as code 1 and 200 dots as six, which gives 682752. The subdivision
    // doubles for each of the six dots, so it is 64.
    EXPECT_EQ(rest.GetDuration(true), CDurationChunk::GetNominalDuration(1, 6));
    EXPECT_EQ(rest.GetSubdivision(), 1 << 6);

    // A chunk with a bad voice byte still finds a slot: the first free one.
    CVerticalEventChunk event(9);
    auto owned = std::make_unique<CRestChunk>(2, 4, 0);
    owned->SetVoiceIndex(7);
    ASSERT_TRUE(owned->AttachToVerticalEvent(&event));
    EXPECT_EQ(owned.release()->GetVoice(), 0);
}

// A rest adds one 32-bit position word to the 15 common bytes, 19 in all, again high byte first. A
// new rest stands at 0x88004, so the test moves it to 0x88006 to tell a word that was read from
// the default.
TEST(RestRecord, PositionWordFollowsTheCommonBody) {
    CRestChunk rest(1, CDurationChunk::kQuarter, 0);
    EXPECT_EQ(rest.GetPositionWord(), 0x88004);
    rest.SetPosition(0x88006);
    const std::vector<uint8_t> body = BodyOf(rest);
    ASSERT_EQ(body.size(), 19u);
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + 15, body.end()),
              (std::vector<uint8_t>{0x00, 0x08, 0x80, 0x06}));
    CRestChunk copy(1, 0, 0);
    CZudReader reader = ReaderOver(body);
    copy.Read(reader);
    EXPECT_EQ(copy.GetPositionWord(), 0x88006);
    EXPECT_EQ(copy.GetNoteValue(), CDurationChunk::kQuarter);
}
