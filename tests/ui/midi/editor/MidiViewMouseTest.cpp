// The MIDI view base with the mouse and its commands: the start position, marking, the zoom tool, edge
// drags, auto-scroll, the same time range in all views and the view commands.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "MidiViewTestTools.h"
#include "app/CmdTarget.h"
#include "midi/model/MidiHints.h"
#include "ui/score/PaletteManager.h"

namespace {

// Drives a MIDI view through its mouse handlers and command ids and checks the resulting start
// position, marks, zoom, sizes and scroll position. The fixture opens a part of 12 rows and 20
// bars at zoom 1, so a distance in pixels equals the same distance in ticks or row units. Each
// press is preceded by OnSetCursor at the same point, and a release elsewhere makes a band or a
// drag. Program settings and tool mode are shared beyond a single view, so the fixture installs
// them before each test and puts them back afterwards.
constexpr uint32_t kSnapQuarter = 22406;
constexpr uint32_t kShowActualPlayback = 33216;
constexpr uint32_t kZoomMode = 375;

class MidiViewMouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.CreateSettingSet(false);
        settings.AddBool(1444, false, false);
        CMidiScrView::SetProgramSettings(&settings);
        savedMode = CPaletteManager::Get().GetToolMode();
        part = document.AddPart(12, {20});
        Open(view);
        // One pixel per tick and per row unit: client x = header width + tick.
        view.SetZoom(1.0, 1.0);
    }
    // Runs even when a failed ASSERT ends a test early, so a zoom mode left switched on does not
    // reach the next test. The settings pointer is cleared because the object it points to dies
    // with the fixture.
    void TearDown() override {
        CPaletteManager::Get().SetToolMode(savedMode);
        CMidiScrView::SetProgramSettings(nullptr);
    }
    void Open(CTestMidiView& target) {
        target.SetDocument(&document);
        ShowView(target, 600, 300);
        target.OnInitialUpdate();
    }
    // Both points are in client pixels. No mouse move is sent in between, so the release point
    // alone has to define the far corner of a band.
    void Click(CTestMidiView& target, QPoint point, QPoint release) {
        target.OnSetCursor(point);
        target.OnLButtonDown(0, point);
        target.OnLButtonUp(0, release);
    }
    // Converts with the current zoom, scroll position and header width, so a point must be
    // computed again after any of these change.
    QPoint At(int32_t tick, int32_t units) const { return view.DocToClient(QPoint(tick, units)); }
    // With a CCmdUI, OnCmdMsg only reports the state of a command; with a null pointer, as
    // elsewhere in these tests, it carries the command out.
    CCmdUI State(uint32_t id) {
        CCmdUI ui;
        ui.id = id;
        EXPECT_TRUE(view.OnCmdMsg(id, &ui));
        return ui;
    }

    IPropertiesOwner settings;
    uint32_t savedMode = 0;
    CMidiViewTestDocument document;
    CTestMidiView view;
    CMidiPart* part = nullptr;
};

TEST_F(MidiViewMouseTest, AClickSnapsTheStartPositionToTheGrid) {
    view.OnCmdMsg(kSnapQuarter, nullptr);
    ASSERT_EQ(document.midi.GetSnap(), 120);
    EXPECT_EQ(State(kSnapQuarter).checked, 1);
    // Ticks go to the nearest multiple of 120, and the exact middle goes down: 60 gives 0, 61
    // gives 120, and 181 is nearer to 240 than to 120. Neighbouring cases expect different
    // results, so a click that did nothing would be noticed.
    const struct { int32_t tick, expected; } cases[] = {{59, 0}, {61, 120}, {60, 0}, {179, 120}, {181, 240}};
    for (int mode : {1, 0}) {
        view.SetMode(mode);
        for (const auto& c : cases) {
            // Clearing the list first lets the comparison below prove that one click sends exactly
            // one hint.
            document.hints.clear();
            Click(view, At(c.tick, 50), At(c.tick, 50));
            EXPECT_EQ(document.midi.GetPlayStartTime(), c.expected) << "mode " << mode << " tick " << c.tick;
            EXPECT_EQ(document.hints, std::vector<int32_t>{kHintPlayPosition});
        }
    }
}

TEST_F(MidiViewMouseTest, ABandMarksTheNotesItMeetsAndAPlainClickUnmarksEverything) {
    CMidiNote* early = document.AddNote(part, 1, 200, 100);
    CMidiNote* late = document.AddNote(part, 2, 400, 100);
    CMidiNote* outside = document.AddNote(part, 3, 1500, 100);
    view.OnUpdate(nullptr, kHintMidiRebuild, nullptr);
    // The band covers ticks 150 to 450 and units 110 to 250. The bar of the second note spans
    // ticks 400 to 500 and units 220 to 280, so it is only partly inside: touching the band is
    // enough to be marked.
    Click(view, At(150, 110), At(450, 250));
    EXPECT_TRUE(early->IsMarked());
    EXPECT_TRUE(late->IsMarked());
    EXPECT_FALSE(outside->IsMarked());
    // The first marked note's start, on the eighth-note grid a new sequence snaps to.
    EXPECT_EQ(document.midi.GetPlayStartTime(), 180);
    // In the played-values mode a click moves the start position and unmarks everything.
    view.SetMode(0);
    // On the grid of 60 ticks, 700 lies between 660 and 720 and goes to the nearer 720.
    Click(view, At(700, 50), At(700, 50));
    EXPECT_FALSE(early->IsMarked());
    EXPECT_FALSE(late->IsMarked());
    EXPECT_EQ(document.midi.GetPlayStartTime(), 720);
}

TEST_F(MidiViewMouseTest, TheZoomToolZoomsByClicksAndByBands) {
    view.OnCmdMsg(kZoomMode, nullptr);
    ASSERT_TRUE(CMidiViewBase::IsZoomMode());
    EXPECT_EQ(State(kZoomMode).checked, 1);
    // A 5 x 5 band is a click.
    Click(view, QPoint(300, 150), QPoint(305, 155));
    // Each click multiplies the zoom by 1.5, starting from 1.0, and the right button divides by
    // the same factor. That is why 2.25 further down goes back to 1.5 on both axes.
    EXPECT_DOUBLE_EQ(view.GetZoomX(), 1.5);
    EXPECT_DOUBLE_EQ(view.GetZoomY(), 1.5);
    // A click in the ruler zooms across only, one in the header column down only.
    Click(view, QPoint(300, 5), QPoint(300, 5));
    EXPECT_DOUBLE_EQ(view.GetZoomX(), 2.25);
    EXPECT_DOUBLE_EQ(view.GetZoomY(), 1.5);
    view.OnSetCursor(QPoint(10, 150));
    view.OnLButtonDown(0, QPoint(10, 150));
    view.OnLButtonUp(0, QPoint(10, 150));
    EXPECT_DOUBLE_EQ(view.GetZoomX(), 2.25);
    EXPECT_DOUBLE_EQ(view.GetZoomY(), 2.25);
    view.OnRButtonUp(0, QPoint(300, 150));
    EXPECT_DOUBLE_EQ(view.GetZoomX(), 1.5);
    EXPECT_DOUBLE_EQ(view.GetZoomY(), 1.5);
    // A 6 x 6 band fills the data area.
    view.SetZoom(1.0, 1.0);
    Click(view, QPoint(300, 150), QPoint(306, 156));
    // One pixel more than the click above makes this a band. At zoom 1 it covers 6 ticks by 6
    // units, and these are stretched over the whole data area, with the vertical zoom held to its
    // upper limit of 100.
    EXPECT_NEAR(view.GetZoomX(), double(view.GetClientWidth() - view.GetHeaderWidth()) / 6, 1e-9);
    EXPECT_NEAR(view.GetZoomY(), std::min(100.0, double(view.GetClientHeight() - view.GetRulerHeight()) / 6),
                1e-9);
    view.OnCmdMsg(kZoomMode, nullptr);
    EXPECT_FALSE(CMidiViewBase::IsZoomMode());
}

TEST_F(MidiViewMouseTest, DraggingEdgesResizesTheRulerTheHeaderAndTheBars) {
    const int32_t ruler = view.GetRulerHeight();
    view.OnSetCursor(QPoint(300, ruler));
    view.OnLButtonDown(0, QPoint(300, ruler));
    EXPECT_TRUE(view.IsTracking());
    // Released at y 3, the ruler would become 3 pixels high, but dragging obeys the same minimum
    // of 5 as setting the height directly.
    view.OnLButtonUp(0, QPoint(300, 3));
    EXPECT_EQ(view.GetRulerHeight(), 5);
    EXPECT_FALSE(view.IsTracking());

    const int32_t header = view.GetHeaderWidth();
    view.OnSetCursor(QPoint(header, 100));
    view.OnLButtonDown(0, QPoint(header, 100));
    view.OnLButtonUp(0, QPoint(header + 30, 100));
    EXPECT_EQ(view.GetHeaderWidth(), header + 30);

    // The first barline (tick 480) dragged from x 480 to x 240 halves the horizontal zoom.
    const QPoint bar = view.DocToClient(QPoint(480, 0));
    // The ruler is only 5 pixels high after the first drag, so y 2 still falls inside it. The
    // barline's x was computed after the header had been widened, for the same reason.
    view.OnSetCursor(QPoint(bar.x(), 2));
    view.OnLButtonDown(0, QPoint(bar.x(), 2));
    view.OnLButtonUp(0, QPoint(bar.x() - 240, 2));
    EXPECT_DOUBLE_EQ(view.GetZoomX(), 0.5);
}

TEST_F(MidiViewMouseTest, BandingBelowTheDataAreaScrollsDownByHalfTheDistanceUntilTheEnd) {
    const DcRect area = view.GetDataArea();
    view.OnSetCursor(QPoint(300, 100));
    view.OnLButtonDown(0, QPoint(300, 100));
    const QPoint below(300, area.bottom + 40);
    const int32_t largest = view.GetMaxScrollPos(CScrView::kVert);
    ASSERT_GT(largest, 100);
    int32_t previous = 0;
    // At 20 units a step, 100 rounds could cover 2000 units, more than the 1200 of all rows, so
    // the end is sure to be reached.
    for (int tick = 0; tick < 100; ++tick) {
        // The step is asked for before the mouse move that performs it. It is half of the 40
        // pixels below the area, cut to what is left near the end: with 7 units to go it is 7, and
        // at the end it is 0.
        const QPoint step = view.AutoScrollStep(below);
        int32_t x = 0;
        int32_t y = 0;
        view.GetScrollPosition(x, y);
        if (y < largest)
            EXPECT_EQ(step, QPoint(0, std::min(20, largest - y)));
        else
            EXPECT_EQ(step, QPoint(0, 0));
        view.OnMouseMove(0, below.x(), below.y());
        view.GetScrollPosition(x, y);
        EXPECT_GE(y, previous);
        previous = y;
    }
    EXPECT_EQ(previous, largest);
    view.OnLButtonUp(0, below);
}

TEST_F(MidiViewMouseTest, ShowActualPlaybackTogglesTheModeAndNeedsAScore) {
    EXPECT_EQ(view.GetMode(), 1);
    EXPECT_FALSE(State(kShowActualPlayback).enabled);
    // Calling the handler directly passes by the disabled state, which comes from the document
    // having no score. The command shows as checked in mode 0.
    view.OnShowActualPlayback();
    EXPECT_EQ(view.GetMode(), 0);
    EXPECT_EQ(State(kShowActualPlayback).checked, 1);
    view.OnShowActualPlayback();
    EXPECT_EQ(view.GetMode(), 1);
}

TEST_F(MidiViewMouseTest, WithTheSameTimeRangeOnScrollingOneViewScrollsTheOthers) {
    CTestMidiView other;
    Open(other);
    other.SetZoom(1.0, 1.0);
    // The command flips setting 1444, so the same call switches the shared range on here and off
    // again further down.
    view.OnCmdMsg(22400, nullptr);
    ASSERT_TRUE(settings.GetSettingBool(1444));
    // Code 5 moves to the absolute position given, here 1000 pixels, which at zoom 1 in both views
    // is also tick 1000.
    view.OnHScroll(5, 1000);
    int32_t x = 0;
    int32_t y = 0;
    view.GetScrollPosition(x, y);
    ASSERT_EQ(x, 1000);
    other.GetScrollPosition(x, y);
    EXPECT_EQ(x, 1000);
    // Off: the other view stays where it is.
    view.OnCmdMsg(22400, nullptr);
    view.OnHScroll(5, 2000);
    other.GetScrollPosition(x, y);
    EXPECT_EQ(x, 1000);
}

} // namespace
