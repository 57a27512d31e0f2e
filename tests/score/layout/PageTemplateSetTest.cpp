#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/layout/PageTemplateSet.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

// Bytes written by hand, big-endian, as the record tables give them.
struct SBytes {
    std::vector<uint8_t> bytes;
    SBytes& U8(uint32_t value) {
        bytes.push_back(uint8_t(value));
        return *this;
    }
    SBytes& U16(uint32_t value) { return U8(value >> 8).U8(value); }
    SBytes& U32(uint32_t value) { return U16(value >> 16).U16(value); }
    // A string of the stream's form: the kind byte (3, UTF-8) from version 583, the u16 length, the bytes.
    SBytes& Text(uint16_t version, const std::string& text) {
        if (version >= 583)
            U8(3);
        U16(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
};

// A template record of the given version with the given values (lengths, adjustments, name, side).
void AppendTemplate(SBytes& out, uint16_t version, const CPageTemplate& t) {
    out.U32(uint32_t(t.width)).U32(uint32_t(t.height));
    for (int32_t margin : {t.topMargin, t.bottomMargin, t.leftMargin, t.rightMargin}) {
        if (version >= 518)
            out.U32(uint32_t(margin));
        else
            out.U16(uint32_t(margin));
    }
    out.U8(uint32_t(t.paperKind)).U8(uint32_t(t.orientation)).Text(version, t.name).U8(uint32_t(t.sideValue));
    if (version >= 518)
        out.U32(uint32_t(t.topAdjustment)).U32(uint32_t(t.bottomAdjustment));
    if (version >= 578)
        out.U32(uint32_t(t.leftAdjustment)).U32(uint32_t(t.rightAdjustment));
}

// The set record of a new part, straight from the tables: mode 1 (loose leaf), paper kind 4 and orientation 2
// (not set), four default templates (Letter, half-inch margins, paper kind 4, orientation 2, no name, side
// value 5, no adjustments), no page templates.
std::vector<uint8_t> DefaultSetBytes() {
    SBytes out;
    out.U16(1).U16(4).U16(2);
    for (int i = 0; i < 4; ++i) {
        out.U32(77724).U32(100584).U32(4572).U32(4572).U32(4572).U32(4572);
        out.U8(4).U8(2).U8(3).U16(0).U8(5);
        out.U32(0).U32(0).U32(0).U32(0);
    }
    out.U32(0);
    return out.bytes;
}

// A reader over bytes of the given version, positioned at their start.
struct SStream {
    SStream(uint16_t version, const std::vector<uint8_t>& bytes) {
        for (uint8_t byte : std::vector<uint8_t>{'Z', 'U', 'D', ' ', uint8_t(version >> 8), uint8_t(version)})
            writer.WriteU8(byte);
        for (uint8_t byte : bytes)
            writer.WriteU8(byte);
        reader = std::make_unique<CZudReader>(writer, nullptr);
        reader->ReadHeader();
    }
    CZudWriter writer;
    std::unique_ptr<CZudReader> reader;
};

// A set with something in every field, the adjustments included.
CPageTemplateSet FilledSet() {
    CPageTemplateSet set;
    set.SetMode(CPageTemplateSet::ModeFacingWithHeader);
    set.SetPaper(CPageTemplate::kPaperA4, CPageTemplate::kLandscape);
    for (int i = 0; i < CPageTemplateSet::kFixedCount; ++i) {
        CPageTemplate fixed;
        fixed.width = 106920;
        fixed.height = 75600;
        fixed.topMargin = 6858 + i;
        fixed.rightMargin = 13716;
        fixed.paperKind = CPageTemplate::kPaperA4;
        fixed.orientation = CPageTemplate::kLandscape;
        fixed.name = "Fixed " + std::to_string(i);
        set.SetFixedTemplate(i, fixed);
    }
    return set;
}

TEST(PageTemplate, Defaults) {
    const CPageTemplate t;
    EXPECT_EQ(t.width, 77724);
    EXPECT_EQ(t.height, 100584);
    for (int32_t margin : {t.topMargin, t.bottomMargin, t.leftMargin, t.rightMargin})
        EXPECT_EQ(margin, 4572);
    for (int32_t adjustment : {t.topAdjustment, t.bottomAdjustment, t.leftAdjustment, t.rightAdjustment})
        EXPECT_EQ(adjustment, 0);
    EXPECT_EQ(t.paperKind, 4);
    EXPECT_EQ(t.orientation, 2);
    EXPECT_EQ(t.sideValue, 5);
    EXPECT_TRUE(t.name.empty());

    const CPageTemplateSet set;
    EXPECT_EQ(set.GetMode(), CPageTemplateSet::ModeLooseLeaf);
    EXPECT_TRUE(set.GetPageTemplates().empty());
    EXPECT_EQ(set.GetPageCounter(), 0);
    for (int i = 0; i < CPageTemplateSet::kFixedCount; ++i)
        EXPECT_EQ(set.GetFixedTemplate(i), CPageTemplate()) << i;
}

TEST(PageTemplateSet, DefaultSetWritesTheTableBytesAndReadsThemBack) {
    CZudWriter writer;
    CPageTemplateSet().Save(writer);
    const std::vector<uint8_t> written(writer.Data(), writer.Data() + writer.Size());
    EXPECT_EQ(written, DefaultSetBytes());

    SStream stream(585, DefaultSetBytes());
    CPageTemplateSet read = FilledSet();
    ASSERT_TRUE(read.Read(*stream.reader));
    EXPECT_TRUE(stream.reader->AtEnd());
    EXPECT_FALSE(stream.reader->Overrun());
    EXPECT_EQ(read, CPageTemplateSet());
}

TEST(PageTemplateSet, FixedSlotTakesItsSideValue) {
    CPageTemplateSet set;
    CPageTemplate t;
    t.sideValue = 5;
    set.SetFixedTemplate(CPageTemplateSet::kRightPage, t);
    EXPECT_EQ(set.GetFixedTemplate(CPageTemplateSet::kRightPage).sideValue, 3);
}

// Every version form reads what the hand-built record of that version holds; the fields the form lacks keep
// the defaults (no adjustments before 518, no side adjustments before 578).
TEST(PageTemplateSet, ReadsEachVersionForm) {
    CPageTemplate page;
    page.width = 80000;
    page.height = 90000;
    page.topMargin = 100;
    page.bottomMargin = 200;
    page.leftMargin = 300;
    page.rightMargin = 400;
    page.topAdjustment = -11;
    page.bottomAdjustment = 22;
    page.leftAdjustment = -33;
    page.rightAdjustment = 44;
    page.paperKind = CPageTemplate::kPaperCustom;
    page.orientation = CPageTemplate::kPortrait;
    page.name = "Recognized page 1";
    for (uint16_t version : {512, 517, 518, 577, 578, 582, 583, 585}) {
        SBytes bytes;
        bytes.U16(0).U16(1).U16(0);
        for (int i = 0; i < 4; ++i) {
            CPageTemplate fixed = page;
            fixed.sideValue = i;
            AppendTemplate(bytes, version, fixed);
        }
        bytes.U32(2);
        AppendTemplate(bytes, version, page);
        AppendTemplate(bytes, version, CPageTemplate());

        SStream stream(version, bytes.bytes);
        CPageTemplateSet set;
        ASSERT_TRUE(set.Read(*stream.reader)) << version;
        EXPECT_TRUE(stream.reader->AtEnd()) << version;
        EXPECT_EQ(set.GetMode(), 0) << version;
        EXPECT_EQ(set.GetPaperKind(), 1) << version;
        EXPECT_EQ(set.GetOrientation(), 0) << version;
        CPageTemplate expected = page;
        if (version < 518)
            expected.topAdjustment = expected.bottomAdjustment = 0;
        if (version < 578)
            expected.leftAdjustment = expected.rightAdjustment = 0;
        ASSERT_EQ(set.GetPageTemplates().size(), 2u) << version;
        EXPECT_EQ(set.GetPageTemplates()[0], expected) << version;
        EXPECT_EQ(set.GetPageTemplates()[1], CPageTemplate()) << version;
        EXPECT_EQ(set.GetFixedTemplate(2).sideValue, 2) << version;
        expected.sideValue = 3;
        EXPECT_EQ(set.GetFixedTemplate(3), expected) << version;
    }
}

TEST(PageTemplateSet, FilledSetRoundTrips) {
    CPageTemplateSet set = FilledSet();
    CPageTemplate page;
    page.leftAdjustment = -7;
    page.rightAdjustment = 9;
    page.name = "Recognized page 1";
    // The saved set with its page count replaced by one page-template record.
    SBytes bytes;
    CZudWriter writer;
    set.Save(writer);
    std::vector<uint8_t> written(writer.Data(), writer.Data() + writer.Size());
    written.resize(written.size() - 4);
    bytes.bytes = written;
    bytes.U32(1);
    AppendTemplate(bytes, 585, page);

    SStream stream(585, bytes.bytes);
    CPageTemplateSet read;
    ASSERT_TRUE(read.Read(*stream.reader));
    ASSERT_EQ(read.GetPageTemplates().size(), 1u);
    EXPECT_EQ(read.GetPageTemplates()[0], page);
    CZudWriter again;
    read.Save(again);
    EXPECT_EQ(std::vector<uint8_t>(again.Data(), again.Data() + again.Size()), bytes.bytes);
}

// A block cut anywhere, or one whose page count promises more records than the data holds, fails with the
// overrun flag set and leaves the set as it was.
TEST(PageTemplateSet, TruncatedBlockFailsAndKeepsTheSet) {
    const std::vector<uint8_t> full = DefaultSetBytes();
    std::vector<std::vector<uint8_t>> cases;
    for (size_t cut : {size_t(0), size_t(3), size_t(6), size_t(30), full.size() - 5, full.size() - 1})
        cases.emplace_back(full.begin(), full.begin() + std::ptrdiff_t(cut));
    std::vector<uint8_t> hugeCount = full;
    hugeCount.resize(full.size() - 4);
    for (uint8_t byte : {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})
        hugeCount.push_back(byte);
    cases.push_back(hugeCount);
    for (const std::vector<uint8_t>& bytes : cases) {
        SStream stream(585, bytes);
        CPageTemplateSet set = FilledSet();
        EXPECT_FALSE(set.Read(*stream.reader)) << bytes.size();
        EXPECT_TRUE(stream.reader->Overrun()) << bytes.size();
        EXPECT_EQ(set, FilledSet()) << bytes.size();
    }
}

// The presets file keeps i32 margins and the top and bottom adjustments at every version; "VER 007" reads as
// version 576 (no left and right adjustments), "VER 008" as 585.
TEST(PageTemplate, PresetRecordsOfBothFileVersions) {
    for (uint16_t version : {576, 585}) {
        SCOPED_TRACE(version);
        SBytes bytes;
        bytes.U32(75600).U32(106920).U32(6858).U32(6858).U32(13716).U32(6858);
        bytes.U8(1).U8(0).Text(version, "Mine").U8(5).U32(uint32_t(-7)).U32(8);
        if (version >= 578)
            bytes.U32(9).U32(10);
        SStream stream(version, bytes.bytes);
        CPageTemplate page;
        ASSERT_TRUE(page.Read(*stream.reader, false));
        EXPECT_TRUE(stream.reader->AtEnd());
        EXPECT_EQ(page.leftMargin, 13716);
        EXPECT_EQ(page.name, "Mine");
        EXPECT_EQ(page.topAdjustment, -7);
        EXPECT_EQ(page.bottomAdjustment, 8);
        EXPECT_EQ(page.leftAdjustment, version >= 578 ? 9 : 0);
    }
}

// The page record of older files: eleven u16 values, lengths in units per inch.
TEST(PageTemplate, LegacyPageRecord) {
    SBytes bytes;
    bytes.U16(0).U16(1).U16(0).U16(1000).U16(0).U16(8500).U16(11000).U16(500).U16(500).U16(750).U16(750);
    SStream stream(512, bytes.bytes);
    CPageTemplate page;
    int32_t unitsPerInch = 0;
    ASSERT_TRUE(page.ReadLegacy(*stream.reader, unitsPerInch));
    EXPECT_EQ(unitsPerInch, 1000);
    EXPECT_EQ(page.width, 77724);
    EXPECT_EQ(page.height, 100584);
    EXPECT_EQ(page.topMargin, 4572);
    EXPECT_EQ(page.leftMargin, 6858);
    EXPECT_EQ(page.orientation, 1);

    SBytes zero;
    zero.U16(0).U16(1).U16(0).U16(0).U16(0).U16(8500).U16(11000).U16(500).U16(500).U16(750).U16(750);
    SStream zeroStream(512, zero.bytes);
    CPageTemplate unchanged;
    EXPECT_FALSE(unchanged.ReadLegacy(*zeroStream.reader, unitsPerInch));
    EXPECT_EQ(unchanged, CPageTemplate());
}

} // namespace
