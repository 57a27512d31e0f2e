// Time signatures on their own: measure and beat lengths, meters, palette ids and the record.
#include "score/model/TimeSignatureChunk.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

// Checks time signatures without a measure or a document around them. Meter builds a chunk from a
// numerator and a denominator, and the tests compare the lengths, the meter and the palette id
// derived from those two numbers. Damaged values go through the same path to show that the lengths
// stay within range. The last test writes a record body and reads another one back, separating
// what is stored from what is calculated.
std::unique_ptr<CTimeSignatureChunk> Meter(int32_t numerator, int32_t denominator) {
    auto meter = std::make_unique<CTimeSignatureChunk>(1);
    meter->SetMeter(numerator, denominator, 1);
    return meter;
}

} // namespace

TEST(TimeSignatureChunk, ANewTimeSignatureIsCommonTime) {
    CTimeSignatureChunk meter(3);
    EXPECT_EQ(meter.GetTag(), MakeTag("tmsg"));
    // A quarter lasts 43008 units, so four of them give 172032.
    EXPECT_EQ(meter.GetMeasureDuration(), 172032);
    EXPECT_EQ(meter.GetBeatDuration(), 43008);
    int32_t numerator = 0, denominator = 0;
    meter.GetMeter(numerator, denominator);
    EXPECT_EQ(numerator, 4);
    EXPECT_EQ(denominator, 4);
    // A written 4/4 reports the same meter and the same lengths but the id 16479, so the palette
    // id is what tells the two apart.
    EXPECT_EQ(meter.GetPaletteCommandId(), 16474u);
    EXPECT_EQ(meter.GetDisplayStyle(), 1);
    EXPECT_TRUE(meter.GetSystems().empty());
}

TEST(TimeSignatureChunk, LengthsMetersAndCommands) {
    struct Case {
        int32_t numerator, denominator;
        int32_t measure, beat;
        int32_t meterNumerator, meterDenominator;
        uint32_t command;
    };
    // The beat is 172032 divided by the denominator and the measure is the numerator times that:
    // for 6/8, 172032 / 8 = 21504 and 6 × 21504 = 129024. A denominator of 0 with numerator 2
    // reads as 2/2 with a palette id of its own. 7/8 and 12/8 share the id 16497.
    const Case cases[] = {
        {3, 4, 129024, 43008, 3, 4, 16478},   {6, 8, 129024, 21504, 6, 8, 16481},
        {7, 8, 150528, 21504, 7, 8, 16497},   {2, 0, 172032, 86016, 2, 2, 16475}, // cut time
        {2, 2, 172032, 86016, 2, 2, 16476},   {4, 4, 172032, 43008, 4, 4, 16479},
        {3, 8, 64512, 21504, 3, 8, 16480},    {2, 4, 86016, 43008, 2, 4, 16477},
        {12, 8, 258048, 21504, 12, 8, 16497},
    };
    for (const Case& c : cases) {
        auto meter = Meter(c.numerator, c.denominator);
        EXPECT_EQ(meter->GetMeasureDuration(), c.measure) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(meter->GetBeatDuration(), c.beat) << c.numerator << "/" << c.denominator;
        int32_t numerator = 0, denominator = 0;
        meter->GetMeter(numerator, denominator);
        EXPECT_EQ(numerator, c.meterNumerator);
        EXPECT_EQ(denominator, c.meterDenominator);
        EXPECT_EQ(meter->GetPaletteCommandId(), c.command) << c.numerator << "/" << c.denominator;
    }
}

TEST(TimeSignatureChunk, DamagedMetersGiveUsableLengths) {
    // A numerator of 0 counts as 4 in both lengths.
    EXPECT_EQ(Meter(0, 4)->GetMeasureDuration(), 172032);
    EXPECT_EQ(Meter(0, 0)->GetBeatDuration(), 43008);
    // A negative numerator counts as 4 too: 4 × 21504 = 86016.
    EXPECT_EQ(Meter(-3, 8)->GetMeasureDuration(), 86016);
    // The product is taken in 64 bits and the length kept inside the 32-bit range, never below 0.
    EXPECT_EQ(Meter(INT_MAX, 1)->GetMeasureDuration(), INT_MAX);
    // 100000 × 172032 / 2 is 8601600000, well above INT_MAX, so the length stops at the limit.
    EXPECT_EQ(Meter(100000, 2)->GetMeasureDuration(), INT_MAX);
    // The quotient would be -172032 and is raised to 0.
    EXPECT_EQ(Meter(4, -4)->GetMeasureDuration(), 0);
    EXPECT_EQ(Meter(4, INT_MIN)->GetBeatDuration(), 0);
}

TEST(TimeSignatureChunk, RecordOfSixEight) {
    auto meter = Meter(6, 8);
    CZudWriter writer;
    // WriteBody leaves out the record header: four bytes for each number, high byte first, then
    // one byte for the display style and one for hidden.
    meter->WriteBody(writer, false);
    EXPECT_EQ(std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size()),
              (std::vector<uint8_t>{0, 0, 0, 6, 0, 0, 0, 8, 1, 0}));

    // Read back: non-zero bytes read as set; a numerator of 0 is kept as stored.
    CZudWriter stored;
    for (uint8_t byte : {0, 0, 0, 0, 0, 0, 0, 4, 9, 3})
        stored.WriteU8(byte);
    CZudReader reader(stored, nullptr);
    CTimeSignatureChunk read(2);
    read.Read(reader);
    // The reader must stay within the ten bytes; 9 and 3 are flag bytes that both read as set.
    EXPECT_FALSE(reader.Overrun());
    EXPECT_EQ(read.GetNumerator(), 0);
    EXPECT_EQ(read.GetDenominator(), 4);
    EXPECT_EQ(read.GetDisplayStyle(), 1);
    EXPECT_TRUE(read.IsHidden());
    // The stored numerator stays 0, and only the length calculation replaces it with 4.
    EXPECT_EQ(read.GetMeasureDuration(), 172032);
}
