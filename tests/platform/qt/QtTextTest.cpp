// Text through the Qt backends offscreen: the stand-alone text measurer, the text drawer's XOR caret on an
// image, and the combined fixture's first page (title, composer, part names, text symbol, lyrics, arpeggio,
// guitar chord, fret numbers) drawn into a PNG and checked against a recording of the same pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/LogFont.h"
#include "platform/RecordingDrawContext.h"
#include "platform/qt/QtDrawContext.h"
#include "platform/qt/QtTextMeasurer.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/MusicFontCache.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/TextDataDrawer.h"
#include "score/model/PropertiesOwner.h"
#include "tests/score/layout/CombinedFixtureScore.h"

#include <QImage>
#include <QPainter>

namespace {

namespace fs = std::filesystem;
const fs::path kTextOutputDir = QUILLORA_TEST_OUTPUT_DIR;

QImage BlankImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The pixels that are not white inside [left, right) x [top, bottom), clipped to the image.
int InkIn(const QImage& image, int left, int top, int right, int bottom) {
    int ink = 0;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = std::max(0, left); x < std::min(right, image.width()); ++x)
            ink += (line[x] & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
    }
    return ink;
}

tagLogFont TimesNewRoman(int32_t height) {
    tagLogFont font;
    font.height = height;
    font.charSet = 1;
    font.SetFaceName("Times New Roman");
    return font;
}

} // namespace

TEST(QtTextMeasurer, MeasuresWithoutAWindowOrDevice) {
    CQtTextMeasurer measurer;
    EXPECT_EQ(measurer.GetCharWidth(U'a'), 0);
    EXPECT_EQ(measurer.GetTextExtent(U"abc"), TextExtent{});
    const DcFontHandle font = measurer.CreateFont(TimesNewRoman(-160));
    EXPECT_EQ(measurer.SelectFont(font), 0u);
    const int32_t m = measurer.GetCharWidth(U'm');
    const int32_t i = measurer.GetCharWidth(U'i');
    EXPECT_GT(m, i);
    EXPECT_GT(i, 0);
    // A serif face: the em of 160 pixels gives a cell a little higher than 160.
    const TextExtent extent = measurer.GetTextExtent(U"mi");
    EXPECT_NEAR(extent.cx, m + i, 1);
    EXPECT_GT(extent.cy, 160);
    EXPECT_LT(extent.cy, 200);
    GlyphMetrics metrics;
    EXPECT_TRUE(measurer.GetGlyphMetrics(U'H', metrics));
    EXPECT_GT(metrics.blackBoxHeight, 90);
    EXPECT_EQ(metrics.cellIncX, measurer.GetCharWidth(U'H'));
    measurer.DeleteFont(font);
    EXPECT_EQ(measurer.GetCharWidth(U'm'), 0);
}

TEST(QtTextMeasurer, TheDrawingContextMeasuresAsTheMeasurerDoes) {
    QImage image = BlankImage(10, 10);
    QPainter painter(&image);
    CQtDrawContext dc(painter, false);
    CQtTextMeasurer measurer;
    const DcFontHandle drawn = dc.CreateFont(TimesNewRoman(-24));
    dc.SelectFont(drawn);
    measurer.SelectFont(measurer.CreateFont(TimesNewRoman(-24)));
    for (char32_t c : std::u32string(U"Aa\u00E9\u20AC"))
        EXPECT_EQ(dc.GetCharWidth(c), measurer.GetCharWidth(c)) << uint32_t(c);
    EXPECT_EQ(dc.GetTextExtent(U"Sonatina"), measurer.GetTextExtent(U"Sonatina"));
}

TEST(QtTextMeasurer, ACaretDrawnTwiceLeavesTheImageAsItWas) {
    QImage image = BlankImage(200, 100);
    {
        QPainter painter(&image);
        painter.fillRect(QRect(20, 20, 60, 40), Qt::black);
        CQtDrawContext dc(painter, false);
        CETextStyleMgr styles;
        const CTextData text("some text", 0);
        CTextDataDrawer drawer(dc, text, &styles, 2.0, false);
        drawer.DrawLines(10, 10);
    }
    const QImage before = image.copy();
    {
        QPainter painter(&image);
        CQtDrawContext dc(painter, false);
        CETextStyleMgr styles;
        const CTextData text("some text", 0);
        CTextDataDrawer drawer(dc, text, &styles, 2.0, false);
        drawer.DrawCaret(10, 10, 0, 3);
        const QImage once = image.copy();
        painter.end();
        EXPECT_NE(once, before);
        painter.begin(&image);
        drawer.DrawCaret(10, 10, 0, 3);
    }
    EXPECT_EQ(image, before);
}

// The combined fixture's first page, drawn through a recording and through Qt into text-symbols-page1.png:
// for every element the recording drew (title, composer, part names, syllables, hyphens and the extender,
// the text lines, the chord name, grid, dots and barre, the arpeggio's waves, each fret number) the picture
// holds ink inside that element's box, and the right margin that the recording leaves empty holds none.
TEST(TextPage, TheCombinedFixtureDrawsIntoAPngWithInkWhereTheRecordingDrew) {
    CQtTextMeasurer measurer;
    CombinedFixture fixture(measurer);
    const double zoom = 1.5;
    IPropertiesOwner colours;
    colours.CreatePreferenceSet(false);
    RegisterScoreColourSettings(colours);
    // "Print note values", on as the program registers it: the tablature chords show their rhythm marks.
    colours.AddBool(CTabulatureStemChunk::kPreferencePrintNoteValues, false, true);

    // The same pass through a recording, for where every element goes.
    CScorePainter recorder(&fixture.score->GetTextStyles());
    recorder.SetZoom(zoom);
    recorder.SetProgramSettings(&colours);
    fixture.score->CollectPageLayouts(recorder, kLayoutSingle);
    CRecordingDrawContext recording;
    recorder.Begin(&recording, false, false);
    fixture.score->GetPage(0)->Draw(recorder, 0, true);
    recorder.End();

    CScorePainter painter(&fixture.score->GetTextStyles());
    painter.SetZoom(zoom);
    painter.SetProgramSettings(&colours);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    QImage image = BlankImage(int(CPageTemplate::kLetterWidth * zoom / 100) + 8,
                              int(CPageTemplate::kLetterHeight * zoom / 100) + 8);
    {
        QPainter qp(&image);
        CQtDrawContext dc(qp, false);
        painter.Begin(&dc, false, false);
        fixture.score->GetPage(0)->Draw(painter, 0, true);
        painter.End();
    }
    const fs::path png = kTextOutputDir / "text-symbols-page1.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    std::printf("text page 1: %s\n", png.c_str());

    // Every text the recording drew in a colour other than the page's has ink in its box: the box is
    // measured with the Qt fonts and anchored as the call aligns it, except the title and the composer,
    // which the painter places itself from the recording's widths (centred; right-aligned).
    const std::u32string title = U"Sonatina - Piano";
    const std::u32string composer = U"A. Composer";
    const std::u32string wave(1, kMusicFontCodeBase + MusicGlyphCodes[128]);
    const std::vector<std::u32string> expected = {
        title,  composer, U"Upper", U"Lower", U"dolce", U"sempre legato", U"Hel", U"lo",
        U"Glo", U"ri",    U"a",     U"-",     U"Am",    U"3fr.",          U"2",   U"3",
        U"5",   U"6",     wave};
    std::vector<std::u32string> checkedTexts;
    for (const DrawCall& call : recording.CallsOf(DrawCall::Kind::TextOut)) {
        if ((call.textColour & 0xFFFFFF) == 0xFFFFFF || call.text == U"{")
            continue;
        const bool known = std::find(expected.begin(), expected.end(), call.text) != expected.end() ||
                           call.text.find_first_not_of(U'_') == std::u32string::npos;
        if (!known)
            continue;
        const int32_t recordedWidth = int32_t(call.text.size()) * (std::abs(call.font.height) / 2);
        CQtTextMeasurer qt;
        qt.SelectFont(qt.CreateFont(call.font));
        const int32_t width = std::max(1, qt.GetTextExtent(call.text).cx);
        const int32_t height = std::abs(call.font.height);
        int32_t left = call.rect.left;
        if (call.text == title)
            left = call.rect.left + recordedWidth / 2 - width / 2;
        else if (call.text == composer)
            left = call.rect.left + recordedWidth - width;
        else if ((call.align & TextAlign::HorizontalMask) == TextAlign::Center)
            left = call.rect.left - width / 2;
        else if ((call.align & TextAlign::HorizontalMask) == TextAlign::Right)
            left = call.rect.left - width;
        const bool fromTop = (call.align & TextAlign::VerticalMask) == TextAlign::Top;
        const int32_t top = fromTop ? call.rect.top : call.rect.top - height;
        EXPECT_GT(InkIn(image, left, top, left + width, top + height + 1), 0)
            << std::string(call.text.begin(), call.text.end()) << " at " << call.rect.left << ","
            << call.rect.top;
        checkedTexts.push_back(call.text);
    }
    for (const std::u32string& text : expected)
        EXPECT_NE(std::find(checkedTexts.begin(), checkedTexts.end(), text), checkedTexts.end())
            << std::string(text.begin(), text.end());
    // The guitar chord's grid lines, finger dots and barre curves.
    int shapes = 0;
    for (const DrawCall& call : recording.CallsOf(DrawCall::Kind::Ellipse)) {
        EXPECT_GT(InkIn(image, call.rect.left, call.rect.top, call.rect.right + 1, call.rect.bottom + 1), 0);
        ++shapes;
    }
    for (const DrawCall& call : recording.CallsOf(DrawCall::Kind::Bezier)) {
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (const DcPoint& point : call.points) {
            x0 = std::min(x0, point.x);
            y0 = std::min(y0, point.y);
            x1 = std::max(x1, point.x);
            y1 = std::max(y1, point.y);
        }
        EXPECT_GT(InkIn(image, x0 - 1, y0 - 1, x1 + 2, y1 + 2), 0);
        ++shapes;
    }
    EXPECT_EQ(shapes, 3 + 5);
    // Every filled rectangle (stems, the tablature chords' rhythm marks among them) and every line (the chord
    // grid's strings and frets among them) in a colour other than the page's.
    int fills = 0;
    for (const DrawCall& call : recording.CallsOf(DrawCall::Kind::FillRect)) {
        if ((call.brush & 0xFFFFFF) == 0xFFFFFF || call.rect.right <= call.rect.left ||
            call.rect.bottom <= call.rect.top)
            continue;
        EXPECT_GT(InkIn(image, call.rect.left, call.rect.top, call.rect.right, call.rect.bottom), 0)
            << call.rect.left << "," << call.rect.top;
        ++fills;
    }
    EXPECT_GT(fills, 0);
    int lines = 0;
    for (const DrawCall& call : recording.CallsOf(DrawCall::Kind::Line)) {
        if ((call.pen.colour & 0xFFFFFF) == 0xFFFFFF)
            continue;
        const int32_t x0 = std::min(call.rect.left, call.rect.right);
        const int32_t x1 = std::max(call.rect.left, call.rect.right);
        const int32_t y0 = std::min(call.rect.top, call.rect.bottom);
        const int32_t y1 = std::max(call.rect.top, call.rect.bottom);
        EXPECT_GT(InkIn(image, x0 - 1, y0 - 1, x1 + 2, y1 + 2), 0)
            << x0 << "," << y0 << " " << x1 << "," << y1;
        ++lines;
    }
    EXPECT_GE(lines, 6 + 5);
    // The right margin beside the staves holds no ink.
    const PainterPageRecord& page = painter.GetPages()[0];
    const int32_t marginLeft = painter.Dev(int64_t(page.right) - page.rightMargin) + 4;
    const int32_t firstStaff = page.staffs.front().topY;
    EXPECT_EQ(InkIn(image, marginLeft, firstStaff, painter.Dev(page.right) - 4, painter.Dev(page.bottom) - 4),
              0);
}
