#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "app/CmdTarget.h"
#include "image/ImagePixels.h"
#include "ui/image/ImageDoc.h"
#include "ui/image/ImageView.h"
#include "ui/image/SelectionTracker.h"

namespace {

using Tracker = SelectionTracker;

TEST(SelectionTrackerTest, HitCodesOfTheNineZonesAndOutside) {
    Tracker tracker;
    tracker.SetRect({100, 100, 200, 200}); // handles 4 pixels wide: inner rectangle 104..196
    struct Case {
        int x, y, code;
    };
    const Case cases[] = {
        {150, 150, Tracker::kInside},   {104, 104, Tracker::kInside},
        {102, 150, Tracker::kLeft},     {198, 150, Tracker::kRight},
        {150, 102, Tracker::kTop},      {150, 198, Tracker::kBottom},
        {102, 102, Tracker::kTopLeft},  {198, 198, Tracker::kBottomRight},
        {198, 102, Tracker::kTopRight}, {102, 198, Tracker::kBottomLeft},
        {96, 150, Tracker::kLeft},      {203, 203, Tracker::kBottomRight},
        {95, 150, Tracker::kOutside},   {204, 150, Tracker::kOutside},
        {150, 95, Tracker::kOutside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tracker.HitTest(c.x, c.y), c.code) << c.x << "," << c.y;

    // While a drag is active every point answers its code; an empty rectangle has no zones.
    tracker.StartTracking(102, 150, Tracker::kLeft);
    EXPECT_EQ(tracker.HitTest(0, 0), Tracker::kLeft);
    tracker.TrackTo(90, 160);
    EXPECT_EQ(tracker.GetRect(), (STrackRect{88, 100, 200, 200}));
    EXPECT_TRUE(tracker.EndTracking(true));
    tracker.SetRect({50, 50, 50, 80});
    EXPECT_EQ(tracker.HitTest(50, 60), Tracker::kOutside);
}

void SendMouse(QWidget& widget, QEvent::Type type, QPoint point, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(point), QPointF(widget.mapToGlobal(point)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// A press at from, a move to to with the button held, and the release there.
void Drag(QWidget& widget, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(widget, QEvent::MouseButtonPress, from, button, button);
    SendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, button);
    SendMouse(widget, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

void Click(QWidget& widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(widget, QEvent::MouseButtonPress, at, button, button);
    SendMouse(widget, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

bool Enabled(CCmdTarget& target, uint32_t id) {
    CCmdUI ui;
    ui.id = id;
    EXPECT_TRUE(target.OnCmdMsg(id, &ui)) << id;
    return ui.enabled;
}

int64_t InkIn(const PageImage* page, int x1, int y1, int x2, int y2) {
    int64_t ink = 0;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            ink += PixelSet(page, x, y);
    return ink;
}

// A 1-bit page of 60 x 40 with a 10 x 10 block at (10, 10) and a vertical rule at x = 45.
ImagePtr BlockAndRule() {
    ImagePtr page(NewBilevelImage(40, 60));
    FillBilevelRect(page.get(), 10, 10, 10, 10, 1);
    FillBilevelRect(page.get(), 45, 5, 1, 30, 1);
    return page;
}

class ImageToolsTest : public ::testing::Test {
protected:
    // The view shows the page at 100 %, in a window larger than the page, so zoomed and page pixels agree.
    void Open(ImagePtr page, int zoomIndex = 9) {
        ASSERT_TRUE(m_document.AddPage(page.release()));
        m_view.SetDocument(&m_document);
        m_view.OnInitialUpdate();
        m_view.SetZoomIndex(zoomIndex);
        m_view.resize(240, 180);
        m_view.show();
        m_document.SetTool(CImageDoc::kSelectionTool);
    }
    void TearDown() override { m_view.SetDocument(nullptr); }

    const PageImage* Page() const { return m_document.GetCurrentImage(); }

    CImageDoc m_document;
    CImageView m_view;
};

TEST_F(ImageToolsTest, BandsAreOrderedAndKeptToThePageAndItsFrame) {
    Open(BlockAndRule());
    struct Case {
        QPoint from, to;
        STrackRect expected;
    };
    const Case cases[] = {
        {{10, 5}, {50, 35}, {10, 5, 50, 35}},
        {{50, 35}, {10, 5}, {10, 5, 50, 35}},    // right to left and up: the same selection
        {{50, 30}, {100, 80}, {50, 30, 61, 41}}, // cut to the page plus one pixel
        {{30, 20}, {30, 30}, {0, 0, 0, 0}},      // no width: no selection
    };
    for (const Case& c : cases) {
        m_view.OnCancelSelection();
        Drag(m_view, c.from, c.to);
        EXPECT_FALSE(m_view.GetTracker().IsTracking());
        EXPECT_EQ(m_view.GetTracker().GetRect(), c.expected) << c.from.x() << "," << c.from.y();
    }
    // The band stands inverted in the page bitmap and goes with Esc, leaving the bitmap as it was.
    const QImage plain = m_view.GetPageBitmap().copy();
    Drag(m_view, {5, 5}, {30, 25});
    EXPECT_EQ(qGray(m_view.GetPageBitmap().pixel(5, 15)), 0);
    EXPECT_EQ(qGray(m_view.GetPageBitmap().pixel(12, 12)), 0); // the block's ink is not touched
    EXPECT_TRUE(Enabled(m_view, 32805));
    m_view.OnCancelSelection();
    EXPECT_TRUE(m_view.GetTracker().IsEmpty());
    EXPECT_EQ(m_view.GetPageBitmap(), plain);
    EXPECT_FALSE(Enabled(m_view, 32805));
}

TEST_F(ImageToolsTest, LiftedSelectionDropsOpaqueOrTransparent) {
    struct Case {
        const char* name;
        uint32_t mode;
        Qt::MouseButton button; // left moves the selection, right moves a copy
        bool ruleKeptUnderMargin;
        bool sourceKept;
    };
    const Case cases[] = {
        {"opaque move", CImageDoc::kSrcCopy, Qt::LeftButton, false, false},
        {"transparent move", CImageDoc::kSrcAnd, Qt::LeftButton, true, false},
        {"opaque copy", CImageDoc::kSrcCopy, Qt::RightButton, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageDoc document;
        CImageView view;
        ASSERT_TRUE(document.AddPage(BlockAndRule().release()));
        view.SetDocument(&document);
        view.OnInitialUpdate();
        view.SetZoomIndex(9);
        view.resize(240, 180);
        view.show();
        document.SetTool(CImageDoc::kSelectionTool);
        document.SetSelectionMode(c.mode);

        Drag(view, {8, 8}, {22, 22}); // the frame at 8 and 21; inside it 9..20 holds the block
        ASSERT_EQ(view.GetTracker().GetRect(), (STrackRect{8, 8, 22, 22}));
        SendMouse(view, QEvent::MouseButtonPress, {15, 15}, c.button, c.button);
        ASSERT_NE(document.GetFloatingImage(), nullptr);
        EXPECT_EQ(InkIn(document.GetFloatingImage(), 0, 0, 12, 12), 100);
        EXPECT_EQ(InkIn(document.GetCurrentImage(), 10, 10, 20, 20), c.sourceKept ? 100 : 0);
        SendMouse(view, QEvent::MouseMove, {45, 15}, Qt::NoButton, c.button);
        SendMouse(view, QEvent::MouseButtonRelease, {45, 15}, c.button, Qt::NoButton);
        EXPECT_EQ(view.GetTracker().GetRect(), (STrackRect{38, 8, 52, 22}));
        EXPECT_FALSE(view.GetFloatingBitmap().isNull());

        Click(view, {2, 35}); // outside: the selection goes into the page
        EXPECT_EQ(document.GetFloatingImage(), nullptr);
        EXPECT_TRUE(view.GetFloatingBitmap().isNull());
        const PageImage* page = document.GetCurrentImage();
        EXPECT_EQ(InkIn(page, 40, 10, 50, 20), 100);
        EXPECT_EQ(InkIn(page, 10, 10, 20, 20), c.sourceKept ? 100 : 0);
        EXPECT_EQ(PixelSet(page, 45, 9), c.ruleKeptUnderMargin); // under the selection's white margin
        EXPECT_TRUE(PixelSet(page, 45, 30));                     // beside it
        EXPECT_TRUE(document.IsModified());
        // The drop takes no snapshot of its own: Undo goes back to the page before the lift.
        ASSERT_TRUE(document.Undo());
        EXPECT_EQ(InkIn(document.GetCurrentImage(), 10, 10, 20, 20), 100);
        EXPECT_EQ(InkIn(document.GetCurrentImage(), 40, 10, 45, 20), 0);
        view.SetDocument(nullptr);
    }
}

TEST_F(ImageToolsTest, FloatingSelectionKeepsItsSizeAndEscDiscardsIt) {
    Open(BlockAndRule());
    Drag(m_view, {8, 8}, {22, 22});
    Drag(m_view, {15, 15}, {25, 20}); // lifted and moved by (10, 5)
    ASSERT_NE(m_document.GetFloatingImage(), nullptr);
    const STrackRect moved = m_view.GetTracker().GetRect();
    EXPECT_EQ(moved, (STrackRect{18, 13, 32, 27}));

    // Edges and corners of a floating selection do not resize it, with either button.
    Drag(m_view, {31, 20}, {45, 20});
    Drag(m_view, {31, 26}, {45, 35}, Qt::RightButton);
    EXPECT_EQ(m_view.GetTracker().GetRect(), moved);
    EXPECT_EQ(m_view.GetFloatingBitmap().size(), QSize(12, 12));

    // Esc lets the selection go: white stays where it was lifted, and Undo brings the page back.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&m_view, &escape);
    EXPECT_EQ(m_document.GetFloatingImage(), nullptr);
    EXPECT_TRUE(m_view.GetTracker().IsEmpty());
    EXPECT_EQ(InkIn(Page(), 0, 0, 60, 40), 30); // only the rule
    ASSERT_TRUE(m_document.Undo());
    EXPECT_EQ(InkIn(Page(), 10, 10, 20, 20), 100);
}

TEST_F(ImageToolsTest, GreySelectionIsShownAndDroppedInBlackAndWhiteOnA1BitPage) {
    Open(GreyImage(60, 40, [](int x, int y) { return x >= 10 && x < 20 && y >= 10 && y < 20 ? 40 : 235; }));
    ASSERT_TRUE(m_document.AddPage(ImagePtr(NewBilevelImage(40, 60)).release()));
    Drag(m_view, {8, 8}, {22, 22});
    Drag(m_view, {15, 15}, {35, 15}); // lifted from the grey page and moved right by 20
    ASSERT_NE(m_document.GetFloatingImage(), nullptr);
    EXPECT_EQ(GetImageBitCount(m_document.GetFloatingImage()), 8);

    ASSERT_TRUE(m_document.NextPage()); // the selection floats on into the 1-bit page
    const QImage& shown = m_view.GetFloatingBitmap();
    ASSERT_FALSE(shown.isNull());
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ASSERT_TRUE(qGray(shown.pixel(x, y)) == 0 || qGray(shown.pixel(x, y)) == 255) << x << "," << y;
    ASSERT_TRUE(m_document.PreviousPage()); // and back over grey it is grey again
    EXPECT_EQ(qGray(m_view.GetFloatingBitmap().pixel(5, 5)), 40);
    ASSERT_TRUE(m_document.NextPage());

    Click(m_view, {2, 35});
    EXPECT_EQ(GetImageBitCount(Page()), 1);
    EXPECT_EQ(InkIn(Page(), 30, 10, 40, 20), 100);
    EXPECT_EQ(InkIn(Page(), 0, 0, 60, 40), 100);
}

TEST_F(ImageToolsTest, CursorsFollowTheToolAndTheZone) {
    Open(BlockAndRule());
    Drag(m_view, {10, 10}, {40, 30});
    struct Case {
        int tool;
        QPoint at;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {CImageDoc::kSelectionTool, {25, 20}, Qt::SizeAllCursor},
        {CImageDoc::kSelectionTool, {10, 20}, Qt::SizeHorCursor},
        {CImageDoc::kSelectionTool, {25, 30}, Qt::SizeVerCursor},
        {CImageDoc::kSelectionTool, {40, 10}, Qt::SizeBDiagCursor},
        {CImageDoc::kSelectionTool, {55, 38}, Qt::ArrowCursor},
        {CImageDoc::kZoomTool, {25, 20}, Qt::BitmapCursor},
        {CImageDoc::kLineTool, {25, 20}, Qt::BitmapCursor},
        {CImageDoc::kDeskewTool, {25, 20}, Qt::BitmapCursor},
    };
    for (const Case& c : cases) {
        if (m_document.GetTool() != c.tool)
            m_document.SetTool(c.tool);
        SendMouse(m_view, QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(m_view.cursor().shape(), c.shape) << c.tool << " at " << c.at.x() << "," << c.at.y();
    }
}

TEST_F(ImageToolsTest, DragsScrollNearTheWindowEdgeAndBandsFollowTheZoom) {
    Open(ImagePtr(NewBilevelImage(400, 600)));
    ASSERT_GT(m_view.GetClientWidth(), 200);
    const int nearRight = m_view.GetClientWidth() - 5;
    SendMouse(m_view, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(m_view, QEvent::MouseMove, {nearRight, 100}, Qt::NoButton, Qt::LeftButton);
    int32_t x = 0, y = 0;
    m_view.GetScrollPosition(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 0);
    SendMouse(m_view, QEvent::MouseButtonRelease, {nearRight, 100}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(m_view.GetTracker().GetRect(), (STrackRect{50, 50, nearRight + 10, 100}));

    m_view.OnCmdMsg(40280, nullptr); // 200 %: the band stays over the same page pixels
    EXPECT_EQ(m_view.GetTracker().GetRect(), (STrackRect{100, 100, 2 * (nearRight + 10), 200}));
}

TEST_F(ImageToolsTest, ZoomToolStepsAroundTheMouseAndStops) {
    Open(BlockAndRule(), 10);
    m_document.SetTool(CImageDoc::kZoomTool);
    Click(m_view, {20, 20});
    EXPECT_EQ(m_view.GetZoomIndex(), 11);
    Click(m_view, {20, 20});
    EXPECT_EQ(m_view.GetZoomIndex(), 11); // 400 % is the last step
    for (int i = 0; i < 12; ++i)
        Click(m_view, {5, 5}, Qt::RightButton);
    EXPECT_EQ(m_view.GetZoomIndex(), 1); // the right button stops at 10 %
    QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::KeypadModifier);
    QCoreApplication::sendEvent(&m_view, &minus);
    EXPECT_EQ(m_view.GetZoomIndex(), 0); // the keypad reaches 8 %
}

TEST_F(ImageToolsTest, LineFeedbackIsUndoneByDrawingItAgainAndTheLineGoesIntoThePage) {
    Open(ImagePtr(NewBilevelImage(1500, 2000)), 0); // 8 %: the page shows as 160 x 120
    m_document.SetTool(CImageDoc::kLineTool);
    m_document.SetLineWidth(10);
    const QImage before = m_view.GetPageBitmap().copy();
    SendMouse(m_view, QEvent::MouseButtonPress, {10, 60}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(m_view, QEvent::MouseMove, {150, 60}, Qt::NoButton, Qt::LeftButton);
    const QImage shown = m_view.GetPageBitmap().copy();
    int changed = 0;
    for (int y = 0; y < shown.height(); ++y)
        changed += shown.pixel(80, y) != before.pixel(80, y);
    EXPECT_EQ(changed, 1); // ceil(10 x 8 / 100) pixels wide on the screen

    m_view.DrawFeedback();
    EXPECT_EQ(m_view.GetPageBitmap(), before);
    m_view.DrawFeedback();
    EXPECT_EQ(m_view.GetPageBitmap(), shown);

    SendMouse(m_view, QEvent::MouseButtonRelease, {150, 60}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(m_view.GetTracker().IsEmpty());
    // In the page the line is 10 pixels wide, at y = 60 / 0.08.
    EXPECT_EQ(InkIn(Page(), 1000, 0, 1001, 1500), 10);
    EXPECT_TRUE(PixelSet(Page(), 1000, 750));
    EXPECT_EQ(InkIn(Page(), 0, 0, 2000, 700), 0);
    ASSERT_TRUE(m_document.Undo());
    EXPECT_EQ(InkIn(Page(), 1000, 0, 1001, 1500), 0);
}

TEST_F(ImageToolsTest, BrushStrokeAndDeskewChangeThePageWithOneUndo) {
    Open(ImagePtr(NewBilevelImage(40, 60)));
    m_document.SetTool(CImageDoc::kBrushTool);
    m_document.SetLineWidth(3);
    SendMouse(m_view, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(m_view, QEvent::MouseMove, {30, 10}, Qt::NoButton, Qt::LeftButton);
    SendMouse(m_view, QEvent::MouseMove, {30, 30}, Qt::NoButton, Qt::LeftButton);
    SendMouse(m_view, QEvent::MouseButtonRelease, {30, 30}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(InkIn(Page(), 20, 0, 21, 40), 3); // the first segment, 3 wide
    EXPECT_EQ(InkIn(Page(), 0, 20, 60, 21), 3); // the second
    EXPECT_FALSE(PixelSet(Page(), 20, 25));     // a polyline, not a filled shape
    EXPECT_TRUE(m_document.CanUndo());

    // The Deskew line straightens the page whichever way it was drawn.
    ImagePtr expected;
    for (const auto& [from, to] : {std::pair{QPoint(5, 5), QPoint(55, 10)}, {QPoint(55, 10), QPoint(5, 5)}}) {
        CImageDoc document;
        ImagePtr page(NewBilevelImage(40, 60));
        FillBilevelRect(page.get(), 5, 20, 50, 2, 1);
        const std::vector<std::string> original = TextFromBilevel(page.get());
        ASSERT_TRUE(document.AddPage(page.release()));
        CImageView view;
        view.SetDocument(&document);
        view.OnInitialUpdate();
        view.SetZoomIndex(9);
        view.resize(240, 180);
        view.show();
        document.SetTool(CImageDoc::kDeskewTool);
        Drag(view, from, to);
        EXPECT_TRUE(document.CanUndo());
        if (!expected) {
            expected.reset(NewImage());
            ASSERT_EQ(CopyImage(expected.get(), document.GetCurrentImage()), kImageOk);
            EXPECT_NE(TextFromBilevel(expected.get()), original);
        } else {
            EXPECT_EQ(TextFromBilevel(document.GetCurrentImage()), TextFromBilevel(expected.get()));
        }
        view.SetDocument(nullptr);
    }
}

TEST_F(ImageToolsTest, EditingCommandsFollowTheSelection) {
    Open(BlockAndRule());
    for (uint32_t id : {32805u, 57634u, 57635u})
        EXPECT_FALSE(Enabled(m_view, id)) << id; // nothing selected
    EXPECT_TRUE(Enabled(m_view, 57632));
    EXPECT_TRUE(Enabled(m_view, 57642));

    // Copy takes the whole rectangle; Cut whitens the inside of its frame and can be undone.
    Drag(m_view, {8, 8}, {22, 22});
    m_view.OnCmdMsg(57634, nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(14, 14));
    m_view.OnCmdMsg(57635, nullptr);
    EXPECT_EQ(InkIn(Page(), 0, 0, 40, 40), 0);
    EXPECT_TRUE(m_view.GetTracker().IsEmpty());
    ASSERT_TRUE(m_document.Undo());
    EXPECT_EQ(InkIn(Page(), 10, 10, 20, 20), 100);

    // Paste floats the clipboard's picture in a frame at the top left of the window; a second paste drops
    // the first into the page rather than losing it.
    ASSERT_TRUE(Enabled(m_view, 57637));
    m_view.OnCmdMsg(57637, nullptr);
    ASSERT_NE(m_document.GetFloatingImage(), nullptr);
    EXPECT_EQ(m_view.GetTracker().GetRect(), (STrackRect{-1, -1, 15, 15}));
    Drag(m_view, {7, 7}, {37, 17}); // moved right by 30 and down by 10
    m_view.OnCmdMsg(57637, nullptr);
    EXPECT_EQ(InkIn(Page(), 32, 12, 42, 22), 100); // the first paste, dropped where it was moved
    ASSERT_NE(m_document.GetFloatingImage(), nullptr);

    // Delete of a floating selection lets it go; Select All selects the page; Crop keeps the selection.
    m_view.OnCmdMsg(57632, nullptr);
    EXPECT_EQ(m_document.GetFloatingImage(), nullptr);
    m_view.OnCmdMsg(57642, nullptr);
    EXPECT_EQ(m_view.GetTracker().GetRect(), (STrackRect{0, 0, 60, 40}));
    m_view.OnCmdMsg(2, nullptr); // Esc
    EXPECT_TRUE(m_view.GetTracker().IsEmpty());
    Drag(m_view, {5, 5}, {25, 25});
    m_view.OnCmdMsg(32805, nullptr);
    int32_t width = 0, height = 0;
    GetImageSize(Page(), &width, &height);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 20);
    EXPECT_TRUE(m_view.GetTracker().IsEmpty());
}

TEST_F(ImageToolsTest, PictureOfABandAndAFloatingSelection) {
    // Staff lines with a note head to show the tools over something music-like.
    const auto page = [] {
        ImagePtr image(NewBilevelImage(120, 200));
        for (int line = 0; line < 5; ++line)
            FillBilevelRect(image.get(), 10, 30 + 12 * line, 180, 1, 1);
        FillBilevelRect(image.get(), 40, 48, 10, 8, 1);
        FillBilevelRect(image.get(), 49, 20, 1, 32, 1);
        return image;
    };
    CImageDoc bandDocument, floatDocument;
    CImageView bandView, floatView;
    for (auto [document, view] : {std::pair{&bandDocument, &bandView}, {&floatDocument, &floatView}}) {
        ASSERT_TRUE(document->AddPage(page().release()));
        view->SetDocument(document);
        view->OnInitialUpdate();
        view->SetZoomIndex(10); // 200 %
        view->resize(view->sizeHint());
        view->show();
        document->SetTool(CImageDoc::kSelectionTool);
    }
    Drag(bandView, {60, 30}, {180, 130});
    floatDocument.SetSelectionMode(CImageDoc::kSrcAnd);
    Drag(floatView, {70, 30}, {110, 120});
    Drag(floatView, {90, 80}, {250, 110}); // the note lifted and moved right, over the lines

    const QImage bandShot = bandView.grab().toImage(), floatShot = floatView.grab().toImage();
    QImage picture(bandShot.width() + floatShot.width() + 10, std::max(bandShot.height(), floatShot.height()),
                   QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QPainter painter(&picture);
    painter.drawImage(0, 0, bandShot);
    painter.drawImage(bandShot.width() + 10, 0, floatShot);
    painter.end();
    ASSERT_TRUE(picture.save(QString(QUILLORA_BUILD_DIR) + "/image-tools.png"));

    EXPECT_EQ(qGray(bandShot.pixel(60, 80)), 0);              // the band's left side
    EXPECT_EQ(qGray(floatShot.pixel(70 + 160, 30 + 30)), 0);  // the floating frame's top side
    EXPECT_EQ(qGray(floatShot.pixel(85, 100)), 255);          // the note lifted out of the page
    EXPECT_EQ(qGray(floatShot.pixel(85 + 160, 100 + 30)), 0); // and shown where it floats
    bandView.SetDocument(nullptr);
    floatView.SetDocument(nullptr);
}

} // namespace
