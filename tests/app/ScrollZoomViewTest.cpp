/*
 * Checks the scroll view, the zoom view built on it and the selection rectangle against
 * hand-worked numbers. Page units become device pixels as page × zoom / 100, so the default
 * 100000-unit page is 1000 pixels at zoom 1. A typical test sizes the client area, sets zoom and
 * scroll sizes, then reads positions, which depend on all of these. OnCmdMsg is used in two ways:
 * with a CCmdUI it reports a command's state, with null it runs the command.
 */
#include "app/ScrollZoomView.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "app/CmdTarget.h"
#include "app/SelectionRect.h"
#include "score/model/PropertiesOwner.h"

namespace {

// A zoom view over a document of a fixed size in page units that resets its scroll sizes when updated,
// as the score view does.
class CTestZoomView : public CScrollZoomView {
public:
    int32_t docWidth = 100000;
    int32_t docHeight = 100000;
    void GetDocumentSize(int32_t& width, int32_t& height) const override {
        width = docWidth;
        height = docHeight;
    }
    void OnUpdate(CView*, intptr_t hint, void*) override {
        // Tests pass hint 0 after SetZoom to bring the scroll range and line step in line with the
        // new zoom.
        if (hint != 0)
            return;
        // The casts drop fractions. The line step grows with the zoom: 36 pixels at zoom 1, 72 at
        // zoom 2.
        SetScrollSizes(int32_t(docWidth * m_zoom / 100), int32_t(docHeight * m_zoom / 100),
                       int32_t(m_zoom * 36), int32_t(m_zoom * 36));
    }
};

// The view's window sized so that its client area (less the scroll bars) is width × height.
void SizeClient(CScrView& view, int width, int height) {
    // The bars take their space out of the window even when disabled, so their size hints are
    // added. Ruler strips are not: a test with 20-pixel strips asks for 820 to get 800.
    view.resize(width + view.GetScrollBar(CScrView::kVert)->sizeHint().width(),
                height + view.GetScrollBar(CScrView::kHorz)->sizeHint().height());
}

class Preferences : public IPropertiesOwner {
public:
    Preferences(int units, double calibration) {
        CreatePreferenceSet(false);
        AddInt(48, false, units);
        AddDouble(49, false, calibration);
    }
};

TEST(ScrView, ScalesLargeRangesIntoSixteenBitBars) {
    CScrView view;
    SizeClient(view, 1000, 1000);
    view.SetScrollSizes(100000, 500, 10, 10);
    // The range is 100000 less the 1000-pixel page. A third of it, 33000, exceeds the signed
    // 16-bit limit of 32767, so the scale is 4 and the bar runs to 24750.
    EXPECT_EQ(view.GetRange(CScrView::kHorz), 99000);
    EXPECT_EQ(view.GetScale(CScrView::kHorz), 4);
    EXPECT_EQ(view.GetBarRange(CScrView::kHorz), 24750);
    EXPECT_EQ(view.GetRange(CScrView::kVert), 0);
    EXPECT_FALSE(view.GetScrollBar(CScrView::kVert)->isEnabled());
    EXPECT_TRUE(view.GetScrollBar(CScrView::kHorz)->isEnabled());
    view.SetScrollSizes(33000, 500, 10, 10);
    EXPECT_EQ(view.GetRange(CScrView::kHorz), 32000);
    EXPECT_EQ(view.GetScale(CScrView::kHorz), 1);
    EXPECT_EQ(view.GetBarRange(CScrView::kHorz), 32000);
}

TEST(ScrView, StripsAreTakenFromTheClientArea) {
    CScrView view;
    view.SetRulerStrips(20, 20);
    SizeClient(view, 1000, 800);
    view.SetScrollSizes(3000, 3000, 10, 10);
    // Each strip shortens the page on its axis, which lengthens the range: 3000 - (800 - 20) =
    // 2220.
    EXPECT_EQ(view.GetPageSize(CScrView::kHorz), 980);
    EXPECT_EQ(view.GetPageSize(CScrView::kVert), 780);
    EXPECT_EQ(view.GetRange(CScrView::kVert), 2220);
}

TEST(ScrView, ResizeKeepsThePositionInDocumentPixels) {
    CScrView view;
    SizeClient(view, 1000, 1000);
    view.SetScrollSizes(100000, 100000, 10, 10);
    view.ScrollTo(40000, 20000);
    int32_t x = 0;
    int32_t y = 0;
    view.GetScrollPosition(x, y);
    EXPECT_EQ(x, 40000);
    EXPECT_EQ(y, 20000);
    // A narrower window needs another scale; the position in document pixels stays.
    SizeClient(view, 200, 200);
    EXPECT_EQ(view.GetScale(CScrView::kHorz), 4);
    view.SetScrollSizes(200000, 100000, 10, 10);
    // The resize alone left 100000 - 200 = 99800, still within scale 4. Now 199800 is more than
    // six times 32767, so the scale is 7.
    EXPECT_EQ(view.GetScale(CScrView::kHorz), 7);
    view.GetScrollPosition(x, y);
    // In steps of 7, 40000 can only be met nearly, for example as 5714 × 7 = 39998. The vertical
    // scale stays 4, which divides 20000 exactly.
    EXPECT_NEAR(x, 40000, 6);
    EXPECT_EQ(y, 20000);
}

TEST(ScrView, ScrollCodesStepAndClamp) {
    CScrView view;
    SizeClient(view, 500, 400);
    view.SetScrollSizes(2000, 2000, 30, 30);
    struct Case {
        // The low byte holds the horizontal code and the high byte the vertical one; 0xFF leaves
        // its axis alone.
        uint32_t code;
        int32_t position;
        int32_t x, y;
    } cases[] = {
        {0xFF01, 0, 30, 0},      // line right
        {0x01FF, 0, 30, 30},     // line down
        {0xFF03, 0, 530, 30},    // page right
        {0x02FF, 0, 530, 0},     // page up, stopped at the top
        {0xFF05, 700, 700, 0},   // thumb track
        {0xFF07, 0, 1501, 0},    // right end: the bar's scroll limit
        {0x07FF, 0, 1501, 1601}, // bottom
        {0x08FF, 0, 1501, 1601}, // a code word above 0x7FF leaves y
        {0xFF06, 0, 0, 1601},    // left end
        {0x00FF, 0, 0, 1571},    // line up
        {0xFF04, 123, 0, 1571},  // thumb position changes nothing
    };
    // One view runs through all rows, so each expected position builds on the row before: page
    // right goes from 30 to 30 + 500, and page up from 30 - 400 stops at 0. Reordering rows
    // changes the results.
    for (const Case& c : cases) {
        view.OnScroll(c.code, c.position, true);
        int32_t x = 0;
        int32_t y = 0;
        view.GetScrollPosition(x, y);
        EXPECT_EQ(x, c.x) << std::hex << c.code;
        EXPECT_EQ(y, c.y) << std::hex << c.code;
    }
    // The limit is one more than the range of 2000 - 500 = 1500, so clamping to the range would
    // stop a pixel short.
    EXPECT_EQ(view.GetMaxScrollPos(CScrView::kHorz), 1501);
    EXPECT_FALSE(view.OnScrollBy(0, 0, true));
    // Without scrolling the answer says whether the position would move, and nothing moves.
    EXPECT_FALSE(view.OnScrollBy(-5, 0, false));
    // At x = 0 a step of -5 is clamped back to 0 and counts as no move, while +5 stays within the
    // range.
    EXPECT_TRUE(view.OnScrollBy(5, 0, false));
    int32_t x = 0;
    int32_t y = 0;
    view.GetScrollPosition(x, y);
    EXPECT_EQ(x, 0);
}

TEST(ScrView, PlainWheelScrollsOneLine) {
    CTestZoomView view;
    SizeClient(view, 600, 400);
    view.SetZoom(1.0);
    view.OnUpdate(nullptr, 0, nullptr);
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &down);
    int32_t x = 0;
    int32_t y = 0;
    view.GetScrollPosition(x, y);
    EXPECT_EQ(y, 36);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0);
}

TEST(ScrollZoomView, ZoomIsClamped) {
    CScrollZoomView view;
    view.SetZoom(100);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 14.11111111111111);
    view.SetZoom(0.1);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 0.2160763888888889);
}

TEST(ScrollZoomView, CtrlWheelZoomsByAQuarterOctaveAndBack) {
    CTestZoomView view;
    SizeClient(view, 600, 400);
    view.SetZoom(1.0);
    view.OnUpdate(nullptr, 0, nullptr);
    auto notch = [&view](int delta) {
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &event);
    };
    notch(120);
    // One notch multiplies the zoom by the fourth root of 2, so three give 1.6818 and four would
    // double it.
    EXPECT_NEAR(view.GetZoom(), 1.189207115002721, 1e-12);
    notch(120);
    notch(120);
    EXPECT_NEAR(view.GetZoom(), 1.681792830507429, 1e-12);
    notch(-120);
    notch(-120);
    notch(-120);
    EXPECT_NEAR(view.GetZoom(), 1.0, 1e-12);
}

TEST(ScrollZoomView, ZoomToAndScrollToPointCentreAndClamp) {
    CTestZoomView view;
    SizeClient(view, 800, 600);
    // Page point (20000, 30000) at zoom 2 lies at device (400, 600): centred in 800 × 600 it needs scroll
    // (0, 300).
    view.ZoomTo(2.0, 20000, 30000, 0, false);
    int32_t x = 0;
    int32_t y = 0;
    view.GetScrollPosition(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 300);
    view.ZoomTo(2.0, 50000, 50000, 0, false);
    view.GetScrollPosition(x, y);
    EXPECT_EQ(x, 1000 - 400);
    EXPECT_EQ(y, 1000 - 300);
    // Past the end the largest position holds.
    view.ZoomTo(2.0, 100000, 100000, 0, false);
    view.GetScrollPosition(x, y);
    EXPECT_EQ(x, view.GetMaxScrollPos(CScrView::kHorz));
    EXPECT_EQ(y, view.GetMaxScrollPos(CScrView::kVert));
    // ScrollToPoint takes device pixels, not page units. 100 - 400 and 100 - 300 are negative, so
    // both positions stop at 0.
    view.ScrollToPoint(100, 100, 0);
    view.GetScrollPosition(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    view.ScrollToPoint(1000, 700, 0);
    view.GetScrollPosition(x, y);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 400);
    // With 2 as the last argument the point goes to the top left corner instead of the centre, so
    // the position equals the point.
    view.ScrollToPoint(1000, 700, 2);
    view.GetScrollPosition(x, y);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 700);
}

TEST(ScrollZoomView, ZoomToRectFitsADragAndZoomsAClickAboutThePoint) {
    CTestZoomView view;
    view.SetRulerStrips(20, 20);
    SizeClient(view, 820, 620);
    view.ZoomTo(1.0, 0, 0, 0, false);
    CSelectionRect drag;
    drag.Begin(100, 100, 10000, 10000);
    drag.MoveTo(300, 200, 30000, 20000);
    ASSERT_TRUE(drag.IsDrag());
    view.ZoomToRect(drag, 0);
    // 800 × 600 available for 20000 × 10000 page units: the width decides.
    EXPECT_DOUBLE_EQ(view.GetZoom(), 100.0 * 800 / 20000);

    view.ZoomTo(1.0, 30000, 30000, 0, false);
    int32_t x = 0;
    int32_t y = 0;
    view.GetScrollPosition(x, y);
    // A click 100 device pixels right of and 50 below the window's centre keeps its place on the screen.
    int32_t cx = 0;
    int32_t cy = 0;
    view.GetWindowCentre(false, cx, cy);
    // At zoom 1 a pixel is 100 page units, so these offsets are the 100 and 50 pixels.
    const int32_t px = cx + 10000;
    const int32_t py = cy + 5000;
    const int32_t screenX = int32_t(px * view.GetZoom() / 100) - x;
    const int32_t screenY = int32_t(py * view.GetZoom() / 100) - y;
    CSelectionRect click;
    click.Begin(screenX, screenY, px, py);
    EXPECT_FALSE(click.IsDrag());
    view.ZoomToRect(click, 0);
    EXPECT_NEAR(view.GetZoom(), 1.4142135623730951, 1e-12);
    view.GetScrollPosition(x, y);
    // The same page point must land on the same window pixel after zooming by the square root of
    // 2. Rounding to whole pixels can shift it, hence the tolerance.
    EXPECT_NEAR(int32_t(px * view.GetZoom() / 100) - x, screenX, 2);
    EXPECT_NEAR(int32_t(py * view.GetZoom() / 100) - y, screenY, 2);
}

struct ZoomStateCase {
    int units;
    double calibration;
    double zoom;
    uint32_t id;
    // 1 is checked, 0 unchecked, and -1 means the handler left the check mark alone.
    int checked;
    bool enabled;
};

TEST(ScrollZoomView, ZoomCommandStateFollowsTheDisplayScale) {
    // With calibration 4.3 one unit of zoom shows as 4.3 × 0.291 × 72 = 90.09 percent. Zoom 1.1 is
    // then 99.1%, 1.05 is 94.6%, and the zoom limits are about 19.5% and 1271%.
    const ZoomStateCase cases[] = {
        {0, 4.3, 1.1, 40279, 1, true},   // 99.1 shows as 100%
        {0, 4.3, 1.1, 40278, 0, true},   // every other command unchecked
        {0, 4.3, 1.1, 40285, 0, true},   // fit commands always enabled
        {0, 4.3, 1.1, 40283, 0, false},  // 1600% lies above the largest zoom
        {0, 4.3, 1.1, 40282, 0, true},   // 800% does not
        {0, 4.3, 1.1, 40270, 0, false},  // 8% lies below the smallest zoom (19.5%)
        {0, 4.3, 1.1, 40275, 0, true},   // 20%
        {0, 4.3, 1.05, 40279, -1, true}, // 95%: no check mark changes
        {7, 4.3, 1.1, 40279, -1, true},  // unknown units: scale 0
        {7, 4.3, 1.1, 40270, -1, true},  {7, 4.3, 1.1, 40280, -1, false},
        {7, 4.3, 1.1, 40283, -1, false}, {0, 0.0, 1.1, 40279, -1, true}, // no calibration: scale 0
        {0, 0.0, 1.1, 40280, -1, false},
    };
    for (const ZoomStateCase& c : cases) {
        Preferences preferences(c.units, c.calibration);
        CScrollZoomView view;
        view.SetPreferenceSource(&preferences);
        view.SetZoom(c.zoom);
        CCmdUI ui;
        ui.id = c.id;
        EXPECT_TRUE(view.OnCmdMsg(c.id, &ui));
        EXPECT_EQ(ui.checked, c.checked) << c.id << " units " << c.units << " zoom " << c.zoom;
        EXPECT_EQ(ui.enabled, c.enabled) << c.id << " units " << c.units << " zoom " << c.zoom;
    }
}

TEST(ScrollZoomView, PercentageCommandsZoomByTheDisplayScale) {
    Preferences inches(0, 4.3);
    CTestZoomView view;
    SizeClient(view, 600, 400);
    view.SetPreferenceSource(&inches);
    view.SetZoom(1.0);
    view.OnCmdMsg(40279, nullptr);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 100.0 / (4.3 * 0.291 * 72));
    EXPECT_NEAR(view.GetZoomPercent(), 100.0, 1e-9);
    view.OnCmdMsg(40286, nullptr);
    EXPECT_DOUBLE_EQ(view.GetZoom(), CScrollZoomView::kMaxZoom);

    // Without a display scale every percentage sets the largest zoom instead of dividing by zero.
    Preferences broken(0, 0.0);
    view.SetPreferenceSource(&broken);
    // The previous command left the view at the largest zoom, so without this reset an ignored
    // command would pass unnoticed.
    view.SetZoom(1.0);
    view.OnCmdMsg(40270, nullptr);
    EXPECT_DOUBLE_EQ(view.GetZoom(), CScrollZoomView::kMaxZoom);
}

TEST(ScrollZoomView, FitCommandsFitThePageIntoTheWindow) {
    CTestZoomView view;
    view.docWidth = 20000;
    view.docHeight = 30000;
    view.SetRulerStrips(20, 20);
    SizeClient(view, 620, 420);
    view.SetZoom(1.0);
    view.OnUpdate(nullptr, 0, nullptr);
    view.OnCmdMsg(CScrollZoomView::kFitWidthCommand, nullptr);
    // The strips leave 600 × 400 pixels, giving zoom 3 for the width and 1.33 for the height. The
    // second fit does not depend on the zoom left by the first.
    EXPECT_DOUBLE_EQ(view.GetZoom(), 100.0 * 600 / 20000);
    view.OnCmdMsg(CScrollZoomView::kFitHeightCommand, nullptr);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 100.0 * 400 / 30000);
}

TEST(SelectionRect, DragDirectionAndBands) {
    CSelectionRect rect;
    rect.Begin(100, 100, 1000, 1000);
    rect.MoveTo(140, 60, 1400, 600);
    EXPECT_FALSE(rect.IsDrag());
    // A move of 40 pixels on both axes is not yet a drag, but the direction is already known: the
    // end at 60 lies above the start at 100.
    rect.UpdateDirection();
    EXPECT_TRUE(rect.IsUpward());
    std::unique_ptr<SBandRect> newBand;
    std::unique_ptr<SBandRect> oldBand;
    // The band comes back with its edges in order, so the end point's 60 is the top. The first
    // call has no old band, and the passed rectangle moves against the scroll of (5, 0).
    SBandRect moved = rect.GetDrawRects(SBandRect{0, 0, 10, 10}, 5, 0, newBand, oldBand);
    ASSERT_TRUE(newBand);
    EXPECT_FALSE(oldBand);
    EXPECT_EQ(newBand->top, 60);
    EXPECT_EQ(newBand->right, 140);
    EXPECT_EQ(moved.left, -5);
    rect.MoveTo(141, 200, 1410, 2000);
    EXPECT_TRUE(rect.IsDrag());
    EXPECT_EQ(rect.GetStartPoint().docX, 1000);
    EXPECT_EQ(rect.GetEndPoint().docY, 2000);
    // The band from the previous call comes back as the old one, so an extra call in between would
    // change the result.
    moved = rect.GetDrawRects(SBandRect{0, 0, 10, 10}, 5, 3, newBand, oldBand);
    ASSERT_TRUE(oldBand);
    EXPECT_EQ(oldBand->top, 60);
    EXPECT_EQ(newBand->bottom, 200);
    EXPECT_EQ(moved.left, 0);
    EXPECT_EQ(moved.top, -3);
}

} // namespace
