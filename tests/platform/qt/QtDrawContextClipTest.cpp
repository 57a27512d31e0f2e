// Saving, narrowing and restoring the clip, and the cubic curve, on a QImage.

#include <gtest/gtest.h>

#include "platform/qt/QtDrawContext.h"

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

} // namespace
