/*
 * Checks the articulation record of a chord: fifteen one-byte fields, indexed 0 to 14, for
 * markings, percentages and ornament accidentals. The in-memory index order differs from the file
 * order, and older file versions lack some fields, so writing and reading are checked byte by byte
 * as well as by round trip. The placement cases rely on a marking's byte telling the side: 0 is
 * absent, 0xFF above and 1 below.
 */
#include "score/model/StemArticulations.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The bytes a writer holds.
std::vector<uint8_t> Bytes(const CZudWriter& writer) {
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

TEST(StemArticulations, NewRecordHasNoMarkingsAndTheDefaultPercentages) {
    const CStemArticulations record;
    for (int field = 0; field <= CStemArticulations::Sforzato; ++field)
        EXPECT_EQ(record.Get(field), 0) << field;
    EXPECT_EQ(record.Get(CStemArticulations::StaccatoPercentage), 50);
    EXPECT_EQ(record.Get(CStemArticulations::TenutoPercentage), 30);
    EXPECT_EQ(record.Get(CStemArticulations::AccentPercentage), 25);
    EXPECT_EQ(record.Get(CStemArticulations::UpperOrnamentAccidental), 0);
    EXPECT_EQ(record.Get(CStemArticulations::LowerOrnamentAccidental), 0);
    EXPECT_FALSE(record.HasAbove());
    EXPECT_FALSE(record.HasBelow());
}

TEST(StemArticulations, IsWrittenWithThePercentagesInAccentStaccatoTenutoOrder) {
    CStemArticulations record;
    // Each field gets a value that names its index, so the bytes show the file order: 0x1C, field
    // 12, comes before 0x1A and 0x1B, fields 10 and 11.
    for (int field = 0; field < CStemArticulations::FieldCount; ++field)
        record.Set(field, uint8_t(0x10 + field));
    CZudWriter writer;
    record.Write(writer);
    EXPECT_EQ(Bytes(writer), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                                                   0x1C, 0x1A, 0x1B, 0x1D, 0x1E}));
}

TEST(StemArticulations, ReadHonoursTheVersionGates) {
    struct Case {
        uint16_t version;
        size_t bytes;
        bool sforzato;
        bool ornaments;
    };
    // Version 512 lacks fields 9, 13 and 14, which leaves 15 - 3 = 12 bytes; 513 adds the sforzato
    // for 13, and 517 adds both ornament accidentals for 15. The versions 516 and 585 check that
    // nothing changes just before a gate or long after it.
    for (const Case& c : {Case{512, 12, false, false}, Case{513, 13, true, false}, Case{516, 13, true, false},
                          Case{517, 15, true, true}, Case{585, 15, true, true}}) {
        // The stored bytes a writer of that version produces: the fields it knows, in file order.
        CZudWriter writer;
        writer.WriteU32(CZudWriter::kMagic);
        writer.WriteU16(c.version);
        const std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 10, 11, 13, 14};
        for (int field : order) {
            if ((field == 9 && !c.sforzato) || (field >= 13 && !c.ornaments))
                continue;
            writer.WriteU8(uint8_t(0x40 + field));
        }
        // If the record reads one byte too many or too few, this marker is not the next byte.
        writer.WriteU8(0xEE); // what follows the record
        CZudReader reader(writer, nullptr);
        reader.ReadHeader();
        CStemArticulations record;
        record.Read(reader);
        // The header takes 6 bytes: 4 for the magic and 2 for the version.
        EXPECT_EQ(reader.GetPosition(), 6 + c.bytes) << c.version;
        EXPECT_EQ(reader.ReadU8(), 0xEE) << c.version;
        for (int field = 0; field < CStemArticulations::FieldCount; ++field) {
            const bool absent = (field == 9 && !c.sforzato) || (field >= 13 && !c.ornaments);
            EXPECT_EQ(record.Get(field), absent ? 0 : 0x40 + field) << c.version << " field " << field;
        }
    }
}

TEST(StemArticulations, RoundTripsThroughTheCurrentVersion) {
    CStemArticulations record;
    record.Set(CStemArticulations::Staccato, 0xFF);
    record.Set(CStemArticulations::Tenuto, 1);
    record.Set(CStemArticulations::Mordent, 0xFF);
    record.Set(CStemArticulations::TremoloStrokes, 3);
    record.Set(CStemArticulations::Sforzato, 2);
    // The high bit is stored together with the percentage, so the whole byte has to survive, not
    // just the 40.
    record.Set(CStemArticulations::AccentPercentage, 0x80 | 40);
    record.Set(CStemArticulations::UpperOrnamentAccidental, 0x80);
    CZudWriter writer;
    record.Write(writer);
    // Only the bare record was written, so no header is read and the reader works at its current
    // version.
    CZudReader reader(writer, nullptr);
    CStemArticulations read;
    read.Read(reader);
    EXPECT_EQ(read, record);
    EXPECT_FALSE(reader.Overrun());
}

TEST(StemArticulations, AboveAndBelow) {
    CStemArticulations record;
    record.Set(CStemArticulations::Staccato, 0xFF); // above
    record.Set(CStemArticulations::Accent, 1);      // below
    record.Set(CStemArticulations::Bow, 1);         // drawn below, but counts as above
    EXPECT_TRUE(record.HasAbove());
    EXPECT_TRUE(record.HasBelow());

    // Each clearing works on its own copy, so both start from the same three markings.
    CStemArticulations above = record;
    above.ClearAbove();
    EXPECT_EQ(above.Get(CStemArticulations::Staccato), 0);
    EXPECT_EQ(above.Get(CStemArticulations::Bow), 0);
    EXPECT_EQ(above.Get(CStemArticulations::Accent), 1);
    EXPECT_FALSE(above.HasAbove());

    CStemArticulations below = record;
    below.ClearBelow();
    EXPECT_EQ(below.Get(CStemArticulations::Accent), 0);
    // The stored 0xFF is reported as the signed value -1, which means above.
    EXPECT_EQ(below.GetPlacement(CStemArticulations::Staccato), -1);
    EXPECT_EQ(below.Get(CStemArticulations::Bow), 1);
    EXPECT_FALSE(below.HasBelow());

    // A sforzato alone counts as above; the percentages count for neither side.
    CStemArticulations sforzato;
    sforzato.Set(CStemArticulations::Sforzato, 1);
    EXPECT_TRUE(sforzato.HasAbove());
    EXPECT_FALSE(sforzato.HasBelow());
}

TEST(StemArticulations, FieldsOutsideTheRecordReadZeroAndStoreNothing) {
    CStemArticulations record;
    // Index 15 is the first one past the end, since the last field is 14.
    record.Set(15, 7);
    record.Set(-1, 7);
    EXPECT_EQ(record.Get(15), 0);
    EXPECT_EQ(record.Get(-1), 0);
    EXPECT_EQ(record, CStemArticulations());
}

} // namespace
