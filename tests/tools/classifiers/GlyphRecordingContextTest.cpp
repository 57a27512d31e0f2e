#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "platform/LogFont.h"
#include "platform/qt/QtDrawContext.h"
#include "tools/classifiers/GlyphInkCheck.h"
#include "tools/classifiers/GlyphRecordingContext.h"
#include "tools/classifiers/RenderedPage.h"
#include "tools/pagemaker/InkPage.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 240;

// The clean 1-bit page of a painted picture.
PageImage CleanPage(const QImage& image) {
    SInkPage ink;
    InkPageFromImage(image, ink);
    PageImage page;
    EXPECT_EQ(ThresholdAtHalfInk(ink, page), kImageOk);
    return page;
}

// The box around every ink pixel of the page; empty when there is none.
DcRect InkBox(const PageImage& page) {
    DcRect box{kWidth, kHeight, 0, 0};
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            if (HasInk(page, x, y)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    return box;
}

} // namespace

// A text drawn through the recorder lands on the Qt context's picture, and each of its characters is
// recorded with a box on that character's ink: at every alignment, with the viewport moved, and with the
// kerning of "To" (a box placed by the advances alone would miss the tucked-in o).
TEST(GlyphRecordingContext, RecordedBoxesHoldEachCharactersInk) {
    struct SCase {
        const char* what;
        uint32_t align;
        DcPoint at;
        DcPoint viewport;
    };
    const SCase cases[] = {
        {"baseline left", TextAlign::Baseline | TextAlign::Left, {40, 120}, {0, 0}},
        {"bottom centre", TextAlign::Bottom | TextAlign::Center, {320, 180}, {0, 0}},
        {"top right", TextAlign::Top | TextAlign::Right, {600, 30}, {0, 0}},
        {"baseline left, viewport moved", TextAlign::Baseline | TextAlign::Left, {40, 120}, {37, -21}},
    };
    const std::u32string text = U"Toy";
    for (const SCase& c : cases) {
        QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        std::vector<SRecordedGlyph> glyphs;
        {
            QPainter painter(&image);
            CQtDrawContext qt(painter, false);
            CGlyphRecordingContext recorder(qt);
            tagLogFont font;
            font.SetFaceName("Arial");
            font.height = -90;
            const DcFontHandle handle = recorder.CreateFont(font);
            recorder.SelectFont(handle);
            recorder.SetTextColor(0);
            recorder.SetTextAlign(c.align);
            recorder.SetViewportOrigin(c.viewport);
            recorder.TextOut(c.at.x, c.at.y, text);
            recorder.DeleteFont(handle);
            glyphs = recorder.Glyphs();
        }
        const PageImage page = CleanPage(image);
        ASSERT_EQ(glyphs.size(), text.size()) << c.what;
        DcRect all{kWidth, kHeight, 0, 0};
        for (size_t i = 0; i < glyphs.size(); ++i) {
            EXPECT_EQ(glyphs[i].character, text[i]) << c.what;
            EXPECT_EQ(glyphs[i].font.GetFaceName(), "Arial") << c.what;
            // The T's box takes in the o tucked under its bar, which the check rightly refuses; the T's left
            // and top are the picture's ink edges, compared below.
            if (i > 0) {
                EXPECT_EQ(CheckGlyphInk(page, glyphs[i].box, kGlyphInkTolerance), EGlyphInk::Agrees)
                    << c.what << ": " << char(text[i]);
            }
            all = {std::min(all.left, glyphs[i].box.left), std::min(all.top, glyphs[i].box.top),
                   std::max(all.right, glyphs[i].box.right), std::max(all.bottom, glyphs[i].box.bottom)};
        }
        // Nothing else was drawn: the glyphs' boxes together are the picture's ink.
        const DcRect ink = InkBox(page);
        EXPECT_NEAR(all.left, ink.left, kGlyphInkTolerance) << c.what;
        EXPECT_NEAR(all.top, ink.top, kGlyphInkTolerance) << c.what;
        EXPECT_NEAR(all.right, ink.right, kGlyphInkTolerance) << c.what;
        EXPECT_NEAR(all.bottom, ink.bottom, kGlyphInkTolerance) << c.what;
    }
}

// Calls that draw no text are forwarded and not recorded; a text without a font draws and records nothing.
TEST(GlyphRecordingContext, OtherCallsAreOnlyForwarded) {
    QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    std::vector<SRecordedGlyph> glyphs;
    {
        QPainter painter(&image);
        CQtDrawContext qt(painter, false);
        CGlyphRecordingContext recorder(qt);
        recorder.SelectBrush(0);
        recorder.FillRect({10, 10, 20, 30});
        recorder.TextOut(100, 100, U"no font");
        glyphs = recorder.Glyphs();
    }
    EXPECT_TRUE(glyphs.empty());
    const DcRect ink = InkBox(CleanPage(image));
    EXPECT_EQ(ink, (DcRect{10, 10, 20, 30}));
}
