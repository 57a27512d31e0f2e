// Saving, narrowing and restoring the clip, and the cubic curve, on a QImage.

#include <gtest/gtest.h>

#include "platform/RecordingDrawContext.h"
#include "platform/qt/QtDrawContext.h"
#include "score/layout/ScorePainter.h"

#include <QImage>
#include <QPainter>

namespace {

bool IsInk(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

TEST(QtDrawContextClip, IntersectNarrowsTheClipInForceAndRestoreBringsItBack) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter qp(&image);
        CQtDrawContext dc(qp, false);
        dc.SetViewportOrigin({10, 0});
        dc.SelectPen({0, 1, PenStyle::Solid});
        dc.SetClipRects({{10, 0, 60, 100}});
        dc.SaveClip();
        // Absolute device rectangles: the clip becomes x 40..60 (logical 30..50).
        dc.IntersectClipRect({40, 0, 90, 100});
        dc.Line(0, 10, 80, 10);
        dc.RestoreClip();
        dc.Line(0, 20, 80, 20);
        // With no clip in force, an intersection sets one and a restore removes it.
        dc.ClearClip();
        dc.SaveClip();
        dc.IntersectClipRect({10, 50, 20, 60});
        dc.Line(0, 55, 80, 55);
        dc.RestoreClip();
        dc.Line(0, 70, 80, 70);
        // Restoring with nothing saved changes nothing.
        dc.RestoreClip();
        dc.PolyBezier({{0, 80}, {20, 95}, {60, 95}, {80, 80}});
    }
    EXPECT_FALSE(IsInk(image, 35, 10));
    EXPECT_TRUE(IsInk(image, 45, 10));
    EXPECT_FALSE(IsInk(image, 65, 10));
    EXPECT_TRUE(IsInk(image, 15, 20));
    EXPECT_FALSE(IsInk(image, 65, 20));
    EXPECT_TRUE(IsInk(image, 15, 55));
    EXPECT_FALSE(IsInk(image, 25, 55));
    EXPECT_TRUE(IsInk(image, 85, 70));
    int curveInk = 0;
    for (int y = 85; y < 100; ++y)
        curveInk += IsInk(image, 50, y) ? 1 : 0;
    EXPECT_GT(curveInk, 0);
}

TEST(QtDrawContextClip, InvertedFramesDrawnTwiceLeaveTheImageAsItWas) {
    QImage image(120, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 120; ++x)
            image.setPixel(x, y, qRgb(x * 2, y * 2, 90));
    const QImage original = image.copy();
    // Zoom 50: the logical frame (20, 20)-(180, 160) is the device frame (10, 10)-(90, 80), 4 x 3 pixels
    // thick; the second frame overlaps it and the overlap is inverted by neither.
    const tagLayoutRect rect{20, 20, 180, 160};
    const tagLayoutRect rect2{100, 40, 220, 180};
    const tagLayoutRect everything{-1000, -1000, 1000, 1000};
    const auto invert = [&](bool printing) {
        QPainter qp(&image);
        CQtDrawContext dc(qp, printing);
        CScorePainter painter;
        painter.SetZoom(50);
        painter.Begin(&dc, false, printing);
        painter.InvertFrames(rect, 8, 6, &rect2, 8, 6, everything, everything);
        painter.End();
    };
    invert(false);
    EXPECT_NE(image, original);
    EXPECT_EQ(image.pixel(30, 50), original.pixel(30, 50)); // inside the first frame
    EXPECT_NE(image.pixel(11, 11), original.pixel(11, 11)); // on the first band
    EXPECT_EQ(image.pixel(115, 95), original.pixel(115, 95));
    // Where the two bands cross they cancel out.
    EXPECT_EQ(image.pixel(52, 78), original.pixel(52, 78));
    EXPECT_NE(image.pixel(52, 75), original.pixel(52, 75));
    invert(false);
    EXPECT_EQ(image, original);
    // A paged device gets no feedback frames.
    invert(true);
    EXPECT_EQ(image, original);
}

TEST(QtDrawContextClip, InvertedFramesAreClippedAndRecorded) {
    CRecordingDrawContext dc;
    dc.SetViewportOrigin({5, 7});
    CScorePainter painter;
    painter.Begin(&dc, false, false);
    const tagLayoutRect clip{0, 0, 50, 1000};
    painter.InvertFrames({0, 0, 100, 100}, 10, 10, nullptr, 0, 0, clip, clip);
    painter.End();
    const std::vector<DrawCall> clips = dc.CallsOf(DrawCall::Kind::SetClipXor);
    ASSERT_EQ(clips.size(), 1u);
    // The top and bottom bands and the left band, cut at x 50 and shifted by the viewport origin; the right
    // band lies outside the clip.
    EXPECT_EQ(clips[0].clip, (std::vector<DcRect>{{5, 7, 55, 17}, {5, 97, 55, 107}, {5, 17, 15, 97}}));
    const std::vector<DrawCall> fills = dc.CallsOf(DrawCall::Kind::InvertFill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, (DcRect{0, 0, 50, 100}));
    EXPECT_EQ(fills[0].brush, 0x808080u);
    EXPECT_FALSE(dc.HasClip()); // the clip in force before comes back
}

} // namespace
