/*
 * Drives the music font cache against a drawing context that records calls, then checks which
 * fonts are created and deleted and which texts, positions and alignments come out. The fixture
 * prepares the cache with sizes 20 and 18 and zoom 100, and most expected values are worked out
 * from these with integer division. Tests that depend on a glyph's measurements set them on the
 * context before drawing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/RecordingDrawContext.h"
#include "score/layout/MusicFontCache.h"
#include "score/layout/PainterSettings.h"
#include "score/model/DocumentContext.h"
#include "score/model/PropertiesOwner.h"

namespace {

using Kind = DrawCall::Kind;

// The table turns the entry into a code, and the base shifts that code to the character the font
// uses.
std::u32string Entry(int entry) {
    return std::u32string(1, kMusicFontCodeBase + MusicGlyphCodes[entry]);
}

class TestDocument : public CDocumentContext {
public:
    TestDocument() {
        settings.CreatePreferenceSet(false);
        RegisterTextSymbolSettings(settings);
    }
    IPropertiesOwner* GetSettings() override { return &settings; }
    IPropertiesOwner settings;
};

class FontCacheFixture : public ::testing::Test {
protected:
    void SetUp() override { cache.Prepare(&dc, s, 18, 100.0); }
    const int32_t s = 20;
    // Declared before the cache and so destroyed after it, because the cache keeps the pointer it
    // gets in SetUp.
    CRecordingDrawContext dc;
    CMusicFontCache cache;
};

TEST_F(FontCacheFixture, PrepareKeepsFontsUntilASizeChanges) {
    for (int slot = 0; slot < CMusicFontCache::kSlotCount; ++slot)
        cache.SelectFont(slot);
    const size_t created = dc.CountOf(Kind::CreateFont);
    EXPECT_EQ(created, 11u);          // without a document nine slots fall back to slots 2 and 4
    cache.Prepare(&dc, s, 18, 100.7); // the truncated zoom is unchanged
    for (int slot = 0; slot < CMusicFontCache::kSlotCount; ++slot)
        cache.SelectFont(slot);
    EXPECT_EQ(dc.CountOf(Kind::CreateFont), created);
    EXPECT_EQ(dc.CountOf(Kind::DeleteFont), 0u);
    // Only the first size changes, from 20 to 21, yet all fonts made so far are deleted. No slot
    // is selected in between, so the deletes come from Prepare itself.
    cache.Prepare(&dc, s + 1, 18, 100.7);
    EXPECT_EQ(dc.CountOf(Kind::DeleteFont), created);

    TestDocument document;
    CRecordingDrawContext dc2;
    CMusicFontCache full;
    full.SetDocument(&document);
    full.Prepare(&dc2, s, 18, 100.0);
    for (int slot = 0; slot < CMusicFontCache::kSlotCount; ++slot)
        full.SelectFont(slot);
    EXPECT_EQ(dc2.CountOf(Kind::CreateFont), 20u);
    full.Prepare(&dc2, s + 1, 18, 100.0);
    EXPECT_EQ(dc2.CountOf(Kind::DeleteFont), 20u);
}

TEST_F(FontCacheFixture, SlotFontsFollowTheirFormulas) {
    struct Case {
        int slot;
        const char* face;
        int32_t height;
        int32_t weight;
        uint8_t italic;
    };
    // Heights multiply first and divide last, dropping the fraction: slot 1 gives 11520 / 75 =
    // 153, while dividing first would give 20 * 7 = 140. Slot 4 starts from the second size, 18,
    // so it gives 2160 / 75 = 28.
    const Case cases[] = {
        {0, "Velmor11", 20 * 480 / 75, 0, 0},          {1, "Velmor11", 20 * 576 / 75, 0, 0},
        {2, "Times New Roman", 20 * 160 / 75, 700, 1}, {4, "Arial", 18 * 120 / 75, 0, 0},
        {5, "Arial", 20 * 168 / 75, 700, 0},           {14, "Arial", 20 * 100 / 75, 0, 0},
        {17, "Velmor11", 666 * 408 / 75, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const tagLogFont font = cache.MakeSlotFont(c.slot);
        EXPECT_EQ(font.GetFaceName(), c.face);
        EXPECT_EQ(font.height, c.height);
        EXPECT_EQ(font.weight, c.weight);
        EXPECT_EQ(font.italic, c.italic);
        EXPECT_EQ(font.charSet, 1);
    }
    EXPECT_EQ(cache.MakeSlotFont(0).height, 128);
}

TEST_F(FontCacheFixture, StoredTextSymbolSettingsAlwaysMakeAUsableFont) {
    TestDocument document;
    document.settings.SetPreferenceInt(8297, 2000000000); // size percent far out of range
    document.settings.SetPreferenceInt(8260, -5);
    cache.SetDocument(&document);
    // Stored percentages are held to 10 through 300: slot 4 gives 300 * 28 / 100 = 84, and slot 7
    // gives 10 * 82 / 100 = 8. The settings count at once, without another Prepare.
    EXPECT_EQ(cache.MakeSlotFont(4).height, 300 * (18 * 120 / 75) / 100);
    EXPECT_EQ(cache.MakeSlotFont(7).height, 10 * (20 * 308 / 75) / 100);
    // A 32-bit product such as 2000000000 * 480 would overflow here, so these sizes check that
    // heights are still kept in bounds.
    cache.Prepare(&dc, 2000000000, 2000000000, 1e12);
    EXPECT_GE(cache.MakeSlotFont(0).height, 1);
    EXPECT_LE(cache.MakeSlotFont(4).height, 0x7FFF);
    EXPECT_LE(cache.MakeSlotFont(16).height, 0x7FFF);
}

TEST_F(FontCacheFixture, WithoutADocumentTempoWordsUseSlotTwo) {
    cache.DrawTempoWord(10, 100, 5);
    const auto texts = dc.TextCalls(U"Allegro");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].font.GetFaceName(), "Times New Roman");
    EXPECT_EQ(texts[0].font.height, s * 160 / 75);
    EXPECT_EQ(texts[0].font.weight, 700);
    EXPECT_EQ(texts[0].rect.top, 100 + s / 2);
}

TEST_F(FontCacheFixture, GlyphOperationsDrawTheirEntriesWhereTheyBelong) {
    struct Case {
        const char* what;
        std::function<void()> draw;
        int entry;
        int32_t x;
        int32_t y;
        uint32_t align;
    };
    using namespace TextAlign;
    // With s = 20 and y = 100, the whole rest lands at 80, the quarter rest at 130, the heads at
    // 111 (21 / 2 = 10, plus 1) and the flag at 160. An articulation code with no match falls back
    // to entry 0, unlike the codes in the next test, which draw nothing.
    const Case cases[] = {
        {"double sharp in parentheses", [&] { cache.DrawAccidental(5, 100, 0xC4, false); }, 34, 5, 100,
         Baseline | Center},
        {"whole rest", [&] { cache.DrawRest(5, 100, 2); }, 44, 5, 100 - s, Baseline | Left},
        {"quarter rest", [&] { cache.DrawRest(5, 100, 4); }, 46, 5, 100 + s + s / 2, Baseline | Left},
        {"common time", [&] { cache.DrawTimeSignature(5, 100, 4, 0); }, 41, 5, 100 + s, Baseline | Center},
        {"cut time", [&] { cache.DrawTimeSignature(5, 100, 2, 0); }, 42, 5, 100 + s, Baseline | Center},
        {"filled head", [&] { cache.DrawNoteHead(5, 100, 0, false, false, 2); }, 13, 5, 100 + (s + 1) / 2 + 1,
         Baseline | Left},
        {"open head right-aligned", [&] { cache.DrawNoteHead(5, 100, 0, true, true, 2); }, 12, 7,
         100 + (s + 1) / 2 + 1, Baseline | Right},
        {"head shape 3", [&] { cache.DrawNoteHead(5, 100, 3, false, false, 2); }, 141, 5,
         100 + (s + 1) / 2 + 1, Baseline | Left},
        {"down flag", [&] { cache.DrawFlags(5, 100, 2, true); }, 20, 5, 100 + 3 * s, Bottom | Left},
        {"percussion clef", [&] { cache.DrawClef(10, false, 5, 100); }, 119, 5 + s, 100, Baseline | Left},
        {"unknown articulation", [&] { cache.DrawArticulation(5, 100, 42, false); }, 0, 5, 100,
         Baseline | Center},
        {"rehearsal letter C", [&] { cache.DrawRehearsalGlyph(5, 100, 2, true); }, 131, 5, 100 + s,
         Baseline | Left},
        {"trill with flat", [&] { cache.DrawTrillSign(5, 100, 0x20); }, 72, 5, 100 + s / 2, Baseline | Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, earlier cases would add to the count, which must be exactly one before
        // texts[0] is read.
        dc.ClearCalls();
        c.draw();
        const auto texts = dc.CallsOf(Kind::TextOut);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, Entry(c.entry));
        EXPECT_EQ(texts[0].rect.left, c.x);
        EXPECT_EQ(texts[0].rect.top, c.y);
        EXPECT_EQ(texts[0].align, c.align);
        EXPECT_EQ(texts[0].font.GetFaceName(), "Velmor11");
    }
    dc.ClearCalls();
    // A last argument of 0 chose a single symbol above; 3 and 8 give two digit texts, 2 * 20 = 40
    // apart.
    cache.DrawTimeSignature(5, 100, 3, 8);
    const auto digits = dc.CallsOf(Kind::TextOut);
    ASSERT_EQ(digits.size(), 2u);
    EXPECT_EQ(digits[0].text, MusicCodesToText("3"));
    EXPECT_EQ(digits[1].text, MusicCodesToText("8"));
    EXPECT_EQ(digits[1].rect.top - digits[0].rect.top, 2 * s);
}

TEST_F(FontCacheFixture, CodesOutsideTheTablesDrawNothing) {
    // One count at the end covers all these calls. Clef codes 3 and 5 lie below 10, which does
    // draw, so an upper limit alone would not keep them out.
    cache.DrawAccidental(0, 0, 0x40, false);
    cache.DrawSmallAccidental(0, 0, 0x01, false);
    cache.DrawRest(0, 0, 10);
    cache.DrawRest(0, 0, -1);
    cache.DrawNoteHead(0, 0, 6, false, false, 1);
    cache.DrawNoteHead(0, 0, -1, false, false, 1);
    cache.DrawLongHead(0, 0, 3, false);
    cache.DrawClef(3, false, 0, 0);
    cache.DrawClef(5, false, 0, 0);
    cache.DrawFlags(0, 0, 6, false);
    cache.DrawTremoloStrokes(0, 0, 4, false);
    cache.DrawDynamicMark(0, 0, 2);
    cache.DrawDynamicMark(0, 0, 16);
    cache.DrawTempoWord(0, 0, 10);
    cache.DrawTempoChangeWord(0, 0, 5);
    cache.DrawPedalMark(0, 0, 2);
    cache.DrawRehearsalGlyph(0, 0, 10, false);
    EXPECT_EQ(dc.CountOf(Kind::TextOut), 0u);
    // Prepare is never called on this cache, so it has no context; the calls pass if they simply
    // return.
    CMusicFontCache idle;
    idle.DrawRest(0, 0, 4);
    idle.DrawChordName(0, 0, "C", false);
}

TEST_F(FontCacheFixture, TrillLinesRepeatWholeSegments) {
    GlyphMetrics segment;
    segment.cellIncX = 10;
    dc.SetGlyphMetrics(kMusicFontCodeBase + MusicGlyphCodes[94], segment);
    cache.DrawTrillLine(0, 0, 4); // shorter than half a segment
    EXPECT_EQ(dc.CountOf(Kind::TextOut), 0u);
    // The segment count is length over width, rounded to nearest: 4 / 10 gives 0, and 25 / 10 =
    // 2.5 gives 3. The segments go out as one text.
    cache.DrawTrillLine(0, 0, 25);
    ASSERT_EQ(dc.CountOf(Kind::TextOut), 1u);
    EXPECT_EQ(dc.CallsOf(Kind::TextOut)[0].text.size(), 3u);
    // A segment that measures 0 counts as 1 wide; a huge length stays bounded.
    segment.cellIncX = 0;
    dc.SetGlyphMetrics(kMusicFontCodeBase + MusicGlyphCodes[94], segment);
    dc.ClearCalls();
    cache.DrawTrillLine(0, 0, 5);
    EXPECT_EQ(dc.CallsOf(Kind::TextOut)[0].text.size(), 5u);
    dc.ClearCalls();
    cache.DrawTrillLine(0, 0, 2000000000);
    EXPECT_LE(dc.CallsOf(Kind::TextOut)[0].text.size(), 4096u);
}

TEST_F(FontCacheFixture, ArpeggioWithAZeroHeightGlyphEnds) {
    GlyphMetrics flat;
    dc.SetGlyphMetrics(kMusicFontCodeBase + MusicGlyphCodes[128], flat);
    // Stepping by a glyph height of 0 would never reach the end. The 31 texts fit a step of 1 from
    // 0 through 30, both ends drawn.
    cache.DrawArpeggio(50, 0, 30, true);
    EXPECT_EQ(dc.CountOf(Kind::TextOut), 31u);
    EXPECT_EQ(dc.CountOf(Kind::Polygon), 1u);
}

TEST_F(FontCacheFixture, ChordNameRunsAreCentredOnX) {
    cache.DrawChordName(200, 100, "Bb7", false);
    const auto texts = dc.CallsOf(Kind::TextOut);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, U"B");
    EXPECT_EQ(texts[1].text, Entry(35));
    EXPECT_EQ(texts[2].text, U"7");
    // Widths from the recording's table: a character is half its font's height wide.
    const int32_t textWidth = texts[0].font.height / 2;
    const int32_t flatWidth = texts[1].font.height / 2;
    const int32_t total = 2 * textWidth + flatWidth;
    // Runs follow each other from half the total width left of x. If text were 20 wide and the
    // flat 15, the total would be 55, putting B at 200 - 27 = 173, the flat at 193 and the 7 at
    // 208.
    EXPECT_EQ(texts[0].rect.left, 200 - total / 2);
    EXPECT_EQ(texts[1].rect.left, texts[0].rect.left + textWidth);
    EXPECT_EQ(texts[2].rect.left, texts[1].rect.left + flatWidth);
    EXPECT_EQ(texts[1].rect.top, 100 - texts[1].font.height / 10); // the flat is raised
    EXPECT_EQ(texts[0].rect.top, 100);
}

TEST_F(FontCacheFixture, TempoMarkAlignsNoteFlagAndText) {
    GlyphMetrics note{10, 40, 1, 35, 12, 0};
    GlyphMetrics flag{8, 30, 0, 35, 9, 0};
    dc.SetGlyphMetrics(kMusicFontCodeBase + 0x3E, note);
    dc.SetGlyphMetrics(kMusicFontCodeBase + 0x46, flag);
    cache.DrawTempoMark(100, 200, 5, 0, 120);
    const auto texts = dc.CallsOf(Kind::TextOut);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, MusicCodesToText("\x3E"));
    // The note's left is 100 less its third metric, 1; the flag starts at 100 plus the note's
    // fifth, 12. Both tops come to 195: 200 + 35 - 40 for the note, 200 - 10 + 35 - 30 for the
    // flag.
    EXPECT_EQ(texts[0].rect.left, 99);
    EXPECT_EQ(texts[0].rect.top, 200 + 35 - 40);
    EXPECT_EQ(texts[1].text, MusicCodesToText("\x46"));
    EXPECT_EQ(texts[1].rect.left, 112);
    EXPECT_EQ(texts[1].rect.top, 200 + (30 - 40) + 35 - 30);
    EXPECT_EQ(texts[2].text, U" = 120  ");
}

TEST(RoundNearestCarry, CarriesTheRemainder) {
    double carry = 0;
    EXPECT_EQ(RoundNearestCarry(1.4, &carry), 1);
    // The carry is the result less the input, 1 - 1.4 = -0.4. The next result fits adding it, 1.4
    // - 0.4 = 1.0, where +0.4 would make 1.8 and round to 2. The carry may be null, and 2.5 goes
    // up to 3, not to the even 2.
    EXPECT_NEAR(carry, -0.4, 1e-9);
    EXPECT_EQ(RoundNearestCarry(1.4, &carry), 1);
    EXPECT_EQ(RoundNearestCarry(2.5, nullptr), 3);
}

} // namespace
