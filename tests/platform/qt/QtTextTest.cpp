// Text through the Qt backends offscreen: the stand-alone text measurer, the text drawer's XOR caret on an
// image, and the fixture's first page with its title, composer, part names, text symbol and lyrics drawn into
// a PNG and checked against a recording of the same pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/LogFont.h"
#include "platform/RecordingDrawContext.h"
#include "platform/qt/QtDrawContext.h"
#include "platform/qt/QtTextMeasurer.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/TextDataDrawer.h"
#include "score/model/PropertiesOwner.h"
#include "tests/score/layout/TextFixtureScore.h"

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

TEST(TextPage, TitleComposerPartNamesAndATextDrawIntoAPng) {
    CQtTextMeasurer measurer;
    TextFixtureScore fixture(measurer);
    fixture.AddLyrics(measurer);
    const double zoom = 1.5;
    IPropertiesOwner colours;
    colours.CreatePreferenceSet(false);
    RegisterScoreColourSettings(colours);

    // The same pass through a recording, for where every text goes.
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

    // Every text the recording drew has ink in its box: the box is measured with the Qt fonts and anchored
    // where the painter anchors it (the title's centre, the composer's right end, the others' left end).
    const std::u32string title = U"Sonatina";
    const std::u32string composer = U"A. Composer";
    int checked = 0;
    for (const DrawCall& call : recording.CallsOf(DrawCall::Kind::TextOut)) {
        // Score texts (braces are drawn with the same face).
        if (call.font.GetFaceName() != "Times New Roman" || call.text == U"{")
            continue;
        // The recording's characters are half the font's height wide.
        const int32_t recordedWidth = int32_t(call.text.size()) * (std::abs(call.font.height) / 2);
        CQtTextMeasurer qt;
        qt.SelectFont(qt.CreateFont(call.font));
        const int32_t width = qt.GetTextExtent(call.text).cx;
        int32_t left = call.rect.left;
        if ((call.align & TextAlign::HorizontalMask) == TextAlign::Center)
            left = call.rect.left - width / 2;
        else if (call.text == title)
            left = call.rect.left + recordedWidth / 2 - width / 2;
        else if (call.text == composer)
            left = call.rect.left + recordedWidth - width;
        const int32_t height = std::abs(call.font.height);
        EXPECT_GT(InkIn(image, left, call.rect.top - height, left + width, call.rect.top + 1), 0)
            << std::string(call.text.begin(), call.text.end());
        ++checked;
    }
    // Title, composer, two names, two lines of the text symbol, two abbreviations per further line, and the
    // lyrics: five syllables, two hyphens and an extender.
    const int lines = fixture.score->GetPage(0)->GetLineCount();
    EXPECT_EQ(checked, 6 + 2 * (lines - 1) + 8);
    // The right margin beside the staves holds no ink.
    const PainterPageRecord& page = painter.GetPages()[0];
    const int32_t marginLeft = painter.Dev(int64_t(page.right) - page.rightMargin) + 4;
    const int32_t firstStaff = page.staffs.front().topY;
    EXPECT_EQ(InkIn(image, marginLeft, firstStaff, painter.Dev(page.right) - 4, painter.Dev(page.bottom) - 4),
              0);
}
