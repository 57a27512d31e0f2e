// CImageView: the mouse side of the image editor. The Selection tool drags a band, lifts the selected
// pixels into a floating selection (moved, or copied with the right button) and drops it back into the page
// opaque or transparent; Line, Brush and Deskew draw live feedback into the page bitmap; the Zoom tool
// zooms around the mouse. Changes reach the page as a full-size screen bitmap that is drawn on and read back
// (CImageDoc::ImageFromBitmap), so the page keeps its kind and resolution.
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "image/ImageGrey.h"
#include "image/PageImage.h"
#include "ui/image/ImageDoc.h"
#include "ui/image/ImageRaster.h"
#include "ui/image/ImageView.h"
#include "ui/score/PaletteGraphics.h"

namespace {

using Tracker = SelectionTracker;

constexpr int32_t kZoomCursor = 20603;
// While a button is down, each mouse move within 10 pixels of a window edge, or beyond it, scrolls
// the page by 10.
constexpr int kAutoScrollMargin = 10;
constexpr int kAutoScrollStep = 10;
constexpr QRgb kWhitePixel = 0xFFFFFFFFu;
// In not-xor, this red stays red on white paper and turns cyan on black ink, so the line shows on
// both.
constexpr QRgb kDeskewPen = 0xFFFF0000u;

// The pen cursor of the Line, Brush and Deskew tools (cursor 292): a cross of black lines with a white
// edge and an open middle, the hot spot in the middle. The picture is kept; the cursor is made when shown.
QCursor PenCursor() {
    static const QImage picture = [] {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const auto arms = [&painter](const QColor& colour, int width) {
            painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QPointF(15.5, 2), QPointF(15.5, 12));
            painter.drawLine(QPointF(15.5, 19), QPointF(15.5, 29));
            painter.drawLine(QPointF(2, 15.5), QPointF(12, 15.5));
            painter.drawLine(QPointF(19, 15.5), QPointF(29, 15.5));
        };
        // White goes first: the one-pixel black line then covers its middle and leaves a white
        // pixel on either side, so the cross shows on dark and light pages.
        arms(Qt::white, 3);
        arms(Qt::black, 1);
        painter.fillRect(15, 15, 1, 1, Qt::black);
        painter.end();
        return image;
    }();
    return QCursor(QPixmap::fromImage(picture), 15, 15);
}

// The system cursor of each hit code of the Selection tool.
Qt::CursorShape SelectionCursor(int hit) {
    switch (hit) {
    case Tracker::kInside:
        return Qt::SizeAllCursor;
    case Tracker::kLeft:
    case Tracker::kRight:
        return Qt::SizeHorCursor;
    case Tracker::kTop:
    case Tracker::kBottom:
        return Qt::SizeVerCursor;
    case Tracker::kTopLeft:
    case Tracker::kBottomRight:
        return Qt::SizeFDiagCursor;
    case Tracker::kTopRight:
    case Tracker::kBottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Accepts what Qt can offer as an image or a raw image/bmp entry; the Paste command is enabled by
// it.
bool ClipboardHasBitmap() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    return mime != nullptr && (mime->hasImage() || mime->hasFormat("image/bmp"));
}

// Gives 0 for both when the page has no header. FillWhite and CommitDrawing pass the result to
// ImageFromBitmap, so that the page read back from a screen bitmap keeps its resolution.
void Resolution(const PageImage* page, int32_t& x, int32_t& y) {
    const SBitmapInfoHeader* header = GetImageHeader(page);
    x = header != nullptr ? header->biXPelsPerMeter : 0;
    y = header != nullptr ? header->biYPelsPerMeter : 0;
}

} // namespace

// Converts corner by corner without sorting them, so a rectangle that runs right to left stays so.
STrackRect CImageView::ToPageRect(const STrackRect& rect) const {
    return {ToPage(rect.left), ToPage(rect.top), ToPage(rect.right), ToPage(rect.bottom)};
}

// The tracker's rectangle includes a one-pixel frame in zoomed pixels, which is taken off before
// the change to page pixels. Ordering comes first, since shrinking a reversed rectangle would move
// its edges the wrong way.
STrackRect CImageView::InsideFramePageRect() const {
    return ToPageRect(m_tracker.GetRect().Ordered().Inflated(-1));
}

void CImageView::AddToolCommands() {
    // Crop, Copy and Cut share this test, which a floating selection passes too as long as its
    // tracker stands. Delete and Select All have no test here, so their handlers return by
    // themselves when there is nothing to do.
    const auto selected = [this](CCmdUI& ui) {
        const CImageDoc* document = GetImageDocument();
        if (document != nullptr && document->GetTool() == CImageDoc::kSelectionTool && !m_tracker.IsEmpty())
            ui.Enable();
        else
            ui.Disable("Select an area with the Selection tool first");
    };
    AddCommand(
        32805, [this] { OnCrop(); }, selected);
    AddCommand(
        57634, [this] { OnCopy(); }, selected);
    AddCommand(
        57635, [this] { OnCut(); }, selected);
    AddCommand(57632, [this] { OnDelete(); });
    AddCommand(57642, [this] { OnSelectAll(); });
    AddCommand(
        57637, [this] { OnPaste(); },
        [](CCmdUI& ui) {
            if (ClipboardHasBitmap())
                ui.Enable();
            else
                ui.Disable("The clipboard holds no picture");
        });
    AddCommand(2, [this] { OnCancelSelection(); });
}

// Feedback.

void CImageView::DrawFeedback() {
    // Draws the current tool's mark into the zoomed bitmap. Band, Line and Deskew marks vanish
    // when drawn a second time at the same place, and m_feedbackShown flips with each such drawing
    // to tell which state the bitmap is in.
    const CImageDoc* document = GetImageDocument();
    if (document == nullptr || m_bitmap.isNull())
        return;
    const STrackRect& r = m_tracker.GetRect();
    // Rounded up so that a pen of width 1 or more does not shrink to nothing: width 3 at 50
    // percent gives (150 + 99) / 100 = 2.
    const int zoomedWidth = (document->GetLineWidth() * GetZoomPercent() + 99) / 100;
    int widen = 0;
    switch (document->GetTool()) {
    case CImageDoc::kSelectionTool:
        if (document->GetFloatingImage() != nullptr)
            return; // a floating selection shows its own frame
        m_tracker.DrawBand(m_bitmap);
        m_feedbackShown = !m_feedbackShown;
        break;
    case CImageDoc::kLineTool:
        DrawSolidLine(m_bitmap, r.left, r.top, r.right, r.bottom, zoomedWidth, kBlackPen, EPenOp::kNotXor);
        m_feedbackShown = !m_feedbackShown;
        widen = zoomedWidth;
        break;
    case CImageDoc::kBrushTool:
        // The brush paints for good and leaves m_feedbackShown alone; HideFeedback would otherwise
        // paint the last segment again instead of removing it.
        DrawSolidLine(m_bitmap, r.left, r.top, r.right, r.bottom, zoomedWidth,
                      PenColourFromColorRef(document->GetPenColor()), EPenOp::kCopy);
        widen = zoomedWidth;
        break;
    case CImageDoc::kDeskewTool:
        DrawSolidLine(m_bitmap, r.left, r.top, r.right, r.bottom, 1, kDeskewPen, EPenOp::kNotXor);
        m_feedbackShown = !m_feedbackShown;
        break;
    default:
        return;
    }
    InvalidateTracker(widen);
}

void CImageView::HideFeedback() {
    // To be called before the tracker's rectangle changes: the mark is erased by drawing it again,
    // which needs the same rectangle it was drawn with.
    if (m_feedbackShown)
        DrawFeedback();
}

void CImageView::ShowFeedback() {
    if (!m_feedbackShown)
        DrawFeedback();
}

void CImageView::InvalidateTracker(int widen) {
    int32_t x = 0, y = 0;
    GetScrollPosition(x, y);
    // The tracker is in coordinates of the whole zoomed page while update takes window
    // coordinates, hence the scroll offset. The extra 1 covers the right and bottom edges, which
    // are drawn too, and widen allows for the pen's thickness.
    const STrackRect r = m_tracker.GetRect().Ordered().Inflated(widen);
    update(QRect(r.left - x, r.top - y, r.right - r.left + 1, r.bottom - r.top + 1));
}

// The floating selection.

bool CImageView::MakeFloatingBitmap(const PageImage* image) {
    const CImageDoc* document = GetImageDocument();
    if (document == nullptr || image == nullptr)
        return false;
    // A grey selection carried onto a 1-bit page is shown (and dropped) in black and white.
    m_binarised = document->IsCurrentBilevel() && GetImageBitCount(image) == 8;
    // Declared outside the if so that the 1-bit image lives until StretchImageToBitmap below has
    // used it.
    CImageDoc::PagePtr bilevel;
    if (m_binarised) {
        bilevel.reset(NewImage());
        if (!bilevel || BinariseImage(bilevel.get(), image, ComputeThreshold(image)) != kImageOk)
            return false;
        image = bilevel.get();
    }
    int32_t width = 0, height = 0;
    GetImageSize(image, &width, &height);
    // Scaled for display. CommitDrawing goes back to the floating image itself, so zooming costs
    // the dropped pixels no quality.
    m_floatingBitmap = StretchImageToBitmap(image, ToZoomed(width), ToZoomed(height));
    return !m_floatingBitmap.isNull();
}

bool CImageView::RenderFloatingSelection(bool eraseSource, const PageImage* image) {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetCurrentImage() == nullptr)
        return false;
    const STrackRect inside = InsideFramePageRect();
    // Takes the caller's image first, then one already floating, and lifts the selected pixels
    // from the page when there is neither.
    if (image == nullptr)
        image = document->GetFloatingImage();
    if (image == nullptr) {
        if (!document->LiftSelection(inside.left, inside.top, inside.right, inside.bottom))
            return false;
        image = document->GetFloatingImage();
    }
    if (!MakeFloatingBitmap(image))
        return false;
    // The pixels have been lifted and the bitmap made by now, so a failure above leaves the source
    // area unerased. A move erases the source; a copy with the right button passes false.
    if (eraseSource)
        FillWhite(inside.left, inside.top, inside.right, inside.bottom);
    update();
    return true;
}

bool CImageView::FillWhite(int x1, int y1, int x2, int y2) {
    CImageDoc* document = GetImageDocument();
    const PageImage* page = document != nullptr ? document->GetCurrentImage() : nullptr;
    if (page == nullptr)
        return false;
    // The whole page is rendered at page size, changed and read back, whatever the size of the
    // rectangle. x2 and y2 lie just outside the filled area.
    QImage full = RenderPageBitmap(page);
    if (full.isNull())
        return false;
    FillBitmapRect(full, x1, y1, x2, y2, kWhitePixel);
    int32_t xResolution = 0, yResolution = 0;
    Resolution(page, xResolution, yResolution);
    const bool ok =
        document->ImageFromBitmap(document->GetCurrentPageIndex(), full, xResolution, yResolution);
    document->UpdateAllViews(nullptr);
    return ok;
}

// Works on a fresh page-size rendering and not on m_bitmap, which holds zoomed feedback. The
// tracker's rectangle and the floating image are read here, so callers clear them afterwards; the
// Line and Brush tools save their undo step beforehand.
bool CImageView::CommitDrawing() {
    CImageDoc* document = GetImageDocument();
    const PageImage* page = document != nullptr ? document->GetCurrentImage() : nullptr;
    if (page == nullptr)
        return false;
    QImage full = RenderPageBitmap(page);
    if (full.isNull())
        return false;
    const STrackRect& r = m_tracker.GetRect();
    const QRgb pen = PenColourFromColorRef(document->GetPenColor());
    switch (document->GetTool()) {
    case CImageDoc::kSelectionTool: {
        const PageImage* floating = document->GetFloatingImage();
        if (floating == nullptr || m_floatingBitmap.isNull())
            return false;
        CImageDoc::PagePtr bilevel;
        // Repeats the threshold step of MakeFloatingBitmap, so the page receives the same black
        // and white picture the user saw.
        if (m_binarised) {
            bilevel.reset(NewImage());
            if (!bilevel || BinariseImage(bilevel.get(), floating, ComputeThreshold(floating)) != kImageOk)
                return false;
            floating = bilevel.get();
        }
        const QImage selection = RenderPageBitmap(floating);
        if (selection.isNull())
            return false;
        const STrackRect target = InsideFramePageRect();
        // Opaque: the selection's white covers what lies under it. Transparent: the ink of both stays.
        if (document->GetSelectionMode() == CImageDoc::kSrcAnd)
            AndBitmap(full, target.left, target.top, selection, 0, 0, selection.width(), selection.height());
        else
            CopyBitmap(full, target.left, target.top, selection, 0, 0, selection.width(), selection.height());
        break;
    }
    case CImageDoc::kLineTool:
        // The corners are used unsorted, since they are the ends of the line, and the width is in
        // page pixels without zoom.
        DrawSolidLine(full, ToPage(r.left), ToPage(r.top), ToPage(r.right), ToPage(r.bottom),
                      document->GetLineWidth(), pen, EPenOp::kCopy);
        break;
    case CImageDoc::kBrushTool:
        // The first pass joins point 0 to itself, which leaves a dot; a click without movement
        // therefore still marks the page. After that, points i - 1 and i are joined.
        for (size_t i = 0; i < m_strokePoints.size(); ++i) {
            const auto& [x1, y1] = m_strokePoints[i > 0 ? i - 1 : 0];
            const auto& [x2, y2] = m_strokePoints[i];
            DrawSolidLine(full, x1, y1, x2, y2, document->GetLineWidth(), pen, EPenOp::kCopy);
        }
        m_strokePoints.clear();
        break;
    default:
        return false;
    }
    int32_t xResolution = 0, yResolution = 0;
    Resolution(page, xResolution, yResolution);
    if (!document->ImageFromBitmap(document->GetCurrentPageIndex(), full, xResolution, yResolution))
        return false;
    update();
    document->SetModifiedFlag(true);
    document->UpdateAllViews(nullptr);
    return true;
}

bool CImageView::DropFloatingSelection() {
    CImageDoc* document = GetImageDocument();
    {
        CImageDoc::CBusy busy(document);
        if (!CommitDrawing())
            return false; // the selection stays floating rather than being lost
    }
    // The tracker goes first, so that the update that follows draws no band where the selection stood.
    m_tracker.Clear();
    m_floatingBitmap = QImage();
    m_binarised = false;
    // Released last, when its pixels are already part of the page.
    document->DropFloatingImage();
    return true;
}

void CImageView::DrawComposite(QPainter& painter) {
    int32_t scrollX = 0, scrollY = 0;
    GetScrollPosition(scrollX, scrollY);
    painter.drawImage(-scrollX, -scrollY, m_bitmap);
    const CImageDoc* document = GetImageDocument();
    if (document == nullptr || m_floatingBitmap.isNull())
        return;
    STrackRect r = m_tracker.GetRect().Ordered();
    // One more than the bitmap's size, because the frame may stand just outside the page.
    r.right = std::min(r.right, m_bitmap.width() + 1);
    r.bottom = std::min(r.bottom, m_bitmap.height() + 1);
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    // The frame takes one pixel on each side, so a width or height of 2 leaves no inside to draw.
    if (width <= 2 || height <= 2)
        return;
    // The selection in a black frame on white paper, drawn once, so the window never shows it half done.
    QImage composite(width, height, QImage::Format_RGB32);
    if (composite.isNull())
        return;
    composite.fill(Qt::black);
    // The fill stops one pixel short on each side; what stays black is the frame.
    FillBitmapRect(composite, 1, 1, width - 1, height - 1, kWhitePixel);
    if (document->GetSelectionMode() == CImageDoc::kSrcAnd) {
        // The page under the selection (paper where the tracker lies beyond the page), then its ink added.
        CopyBitmap(composite, 1, 1, m_bitmap, r.left + 1, r.top + 1, width - 2, height - 2);
        AndBitmap(composite, 1, 1, m_floatingBitmap, 0, 0, width - 2, height - 2);
    } else {
        CopyBitmap(composite, 1, 1, m_floatingBitmap, 0, 0, width - 2, height - 2);
    }
    painter.drawImage(r.left - scrollX, r.top - scrollY, composite);
}

// Zoom.

void CImageView::ChangeZoom(int index) {
    // Levels are indexes 0 to 11. An unchanged level returns early, which also spares the tracker
    // a needless rounding through page pixels.
    if (index < 0 || index > 11 || index == m_zoom)
        return;
    // The tracker stays over the same page pixels: its corners are carried through page pixels.
    const STrackRect page = ToPageRect(m_tracker.GetRect());
    const bool hadRect = !m_tracker.IsEmpty();
    // ToPage and ToZoomed go by the current zoom, so the corners are converted to page pixels
    // before this line and back after it.
    m_zoom = index;
    if (hadRect)
        m_tracker.SetRect(
            {ToZoomed(page.left), ToZoomed(page.top), ToZoomed(page.right), ToZoomed(page.bottom)});
}

// The mouse.

void CImageView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(point.x(), point.y());
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(point.x(), point.y());
    else
        CScrView::mousePressEvent(event);
}

void CImageView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(point.x(), point.y());
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(point.x(), point.y());
    else
        CScrView::mouseReleaseEvent(event);
}

void CImageView::mouseMoveEvent(QMouseEvent* event) {
    CScrView::mouseMoveEvent(event);
    const QPoint point = event->position().toPoint();
    OnToolMouseMove(point.x(), point.y(), (event->buttons() & Qt::LeftButton) != 0,
                    (event->buttons() & Qt::RightButton) != 0);
}

void CImageView::OnLButtonDown(int clientX, int clientY) {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetCurrentImage() == nullptr)
        return;
    int32_t x = 0, y = 0;
    GetScrollPosition(x, y);
    // From here on x and y are positions on the whole zoomed page, the coordinates the tracker
    // uses.
    x += clientX;
    y += clientY;
    switch (document->GetTool()) {
    case CImageDoc::kSelectionTool: {
        const int hit = m_tracker.HitTest(x, y);
        // A press outside starts a new band. The old mark must be gone first: a floating selection
        // is written into the page, a plain band is erased. If the drop fails, the press is
        // ignored and the selection keeps floating.
        if (hit == Tracker::kOutside) {
            if (document->GetFloatingImage() != nullptr) {
                if (!DropFloatingSelection())
                    return;
            } else {
                HideFeedback();
            }
            m_tracker.StartTracking(x, y, Tracker::kOutside);
            ShowFeedback();
        } else if (hit == Tracker::kInside) {
            // The first press inside a band turns it into a floating selection; later presses just
            // drag it. m_originX and m_originY keep the corner it left from, for the distance
            // shown during the drag.
            if (document->GetFloatingImage() == nullptr) {
                CImageDoc::CBusy busy(document);
                HideFeedback();
                m_originX = m_tracker.GetRect().Ordered().left;
                m_originY = m_tracker.GetRect().Ordered().top;
                // Passing true erases the source, so this is a move. On failure the band is drawn
                // again, as it was hidden above.
                if (!RenderFloatingSelection(true)) {
                    ShowFeedback();
                    return;
                }
            }
            m_tracker.StartTracking(x, y, hit);
        } else {
            if (document->GetFloatingImage() != nullptr)
                return; // a floating selection keeps its size
            HideFeedback();
            m_tracker.StartTracking(x, y, hit);
            ShowFeedback();
        }
        m_rightTracking = false;
        break;
    }
    case CImageDoc::kBrushTool:
        // The press point opens the stroke, so a click alone has one point to draw. The
        // fall-through then starts the tracker as for the other drawing tools.
        m_strokePoints.clear();
        m_strokePoints.emplace_back(ToPage(x), ToPage(y));
        [[fallthrough]];
    case CImageDoc::kLineTool:
    case CImageDoc::kDeskewTool:
        m_tracker.StartTracking(x, y, m_tracker.HitTest(x, y));
        m_rightTracking = false;
        DrawFeedback();
        break;
    case CImageDoc::kZoomTool:
        // Level 10 is the last from which one more step stays within 11. The centre is worked out
        // before ChangeZoom, since ToPage has to use the zoom the click was made at.
        if (m_zoom <= 10) {
            CImageDoc::CBusy busy(document);
            CentreOnNextUpdate(ToPage(x), ToPage(y));
            ChangeZoom(m_zoom + 1);
            document->UpdateAllViews(nullptr);
        }
        break;
    default:
        break;
    }
}

void CImageView::OnRButtonDown(int clientX, int clientY) {
    CImageDoc* document = GetImageDocument();
    // A right press during a running drag is ignored, so it cannot restart the tracker with other
    // corners.
    if (document == nullptr || document->GetCurrentImage() == nullptr || m_tracker.IsTracking())
        return;
    int32_t x = 0, y = 0;
    GetScrollPosition(x, y);
    x += clientX;
    y += clientY;
    if (document->GetTool() == CImageDoc::kSelectionTool) {
        const int hit = m_tracker.HitTest(x, y);
        const bool floating = document->GetFloatingImage() != nullptr;
        if (hit != Tracker::kInside) {
            if (floating)
                return;
            HideFeedback();
            m_tracker.StartTracking(x, y, hit);
            ShowFeedback();
        } else {
            if (!floating) {
                // A copy floats; the page under it stays as it is.
                CImageDoc::CBusy busy(document);
                HideFeedback();
                m_originX = m_tracker.GetRect().Ordered().left;
                m_originY = m_tracker.GetRect().Ordered().top;
                if (!RenderFloatingSelection(false)) {
                    ShowFeedback();
                    return;
                }
            }
            m_tracker.StartTracking(x, y, hit);
        }
        // Marks the drag as the right button's, so OnLButtonUp leaves it alone.
        m_rightTracking = true;
    } else if (document->GetTool() == CImageDoc::kZoomTool && m_zoom >= 2) {
        CImageDoc::CBusy busy(document);
        CentreOnNextUpdate(ToPage(x), ToPage(y));
        ChangeZoom(m_zoom - 1);
        document->UpdateAllViews(nullptr);
    }
}

void CImageView::OnRButtonUp(int, int) {
    // The drag the right button began ends with it; so does moving a floating selection.
    if (!m_tracker.IsTracking() || (!m_rightTracking && m_tracker.GetCode() != Tracker::kInside))
        return;
    const CImageDoc* document = GetImageDocument();
    // A plain band is erased and redrawn around EndTracking, which may reorder its corners; a
    // floating selection has no mark in m_bitmap to redraw.
    const bool band = document != nullptr && document->GetFloatingImage() == nullptr;
    if (band)
        HideFeedback();
    m_tracker.EndTracking(true);
    if (band)
        ShowFeedback();
    m_rightTracking = false;
}

void CImageView::OnLButtonUp(int, int) {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || !m_tracker.IsTracking() || m_rightTracking)
        return;
    switch (document->GetTool()) {
    case CImageDoc::kSelectionTool: {
        if (document->GetFloatingImage() != nullptr) {
            m_tracker.EndTracking(true); // it stays floating where it was let go
            return;
        }
        HideFeedback();
        m_tracker.EndTracking(true);
        // The band is kept to the page and the one-pixel frame around it.
        const STrackRect r = m_tracker.GetRect();
        const STrackRect clipped = {std::max(r.left, -1), std::max(r.top, -1),
                                    std::min(r.right, m_bitmap.width() + 1),
                                    std::min(r.bottom, m_bitmap.height() + 1)};
        // With a bitmap 100 pixels wide, a band from -20 to 50 becomes -1 to 50, while one from
        // 120 to 150 becomes 120 to 101 and is cleared. A click without a drag ends here as well.
        if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) {
            m_tracker.Clear();
            return;
        }
        m_tracker.SetRect(clipped);
        ShowFeedback();
        ShowPositionPane(ToPage(clipped.left), ToPage(clipped.top));
        break;
    }
    case CImageDoc::kLineTool: {
        CImageDoc::CBusy busy(document);
        m_tracker.EndTracking(false); // the line keeps its direction
        // Saved before CommitDrawing, so undo returns the page without the line. The tracker is
        // cleared after it, since CommitDrawing reads both ends from there.
        document->SaveUndoSnapshot();
        CommitDrawing();
        m_tracker.Clear();
        break;
    }
    case CImageDoc::kBrushTool: {
        CImageDoc::CBusy busy(document);
        m_tracker.EndTracking(true);
        document->SaveUndoSnapshot();
        CommitDrawing();
        m_tracker.Clear();
        break;
    }
    case CImageDoc::kDeskewTool: {
        CImageDoc::CBusy busy(document);
        // A copy taken before EndTracking and Clear, so the ends of the drawn line survive for
        // DeskewPage.
        const STrackRect line = m_tracker.GetRect();
        m_tracker.EndTracking(false);
        m_tracker.Clear();
        document->DeskewPage(line.left, line.top, line.right, line.bottom);
        break;
    }
    default:
        m_tracker.EndTracking(true);
        break;
    }
}

void CImageView::AutoScroll(int clientX, int clientY) {
    int32_t x = 0, y = 0;
    GetScrollPosition(x, y);
    // The tests also hold for a pointer outside the window: a negative clientX is below the margin
    // and scrolls left. Right and bottom are tested first, so they win in a window too small to
    // keep the margins apart.
    if (clientX >= GetClientWidth() - kAutoScrollMargin)
        ScrollHorz(5, x + kAutoScrollStep);
    else if (clientX < kAutoScrollMargin)
        ScrollHorz(5, x - kAutoScrollStep);
    if (clientY >= GetClientHeight() - kAutoScrollMargin)
        ScrollVert(5, y + kAutoScrollStep);
    else if (clientY < kAutoScrollMargin)
        ScrollVert(5, y - kAutoScrollStep);
}

void CImageView::OnToolMouseMove(int clientX, int clientY, bool leftDown, bool rightDown) {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetCurrentImage() == nullptr)
        return;
    // Scrolls first, so that the position read next includes it and the dragged corner stays under
    // the mouse.
    if (leftDown || rightDown)
        AutoScroll(clientX, clientY);
    int32_t x = 0, y = 0;
    GetScrollPosition(x, y);
    x += clientX;
    y += clientY;
    UpdateToolCursor(x, y);
    if (!leftDown && !rightDown) {
        ShowPositionPane(ToPage(x), ToPage(y));
        return;
    }
    if (!m_tracker.IsTracking())
        return;
    switch (document->GetTool()) {
    case CImageDoc::kSelectionTool:
        if (document->GetFloatingImage() != nullptr) {
            // The floating picture is composed in DrawComposite and not drawn into m_bitmap, so
            // moving it takes a repaint of the old place and of the new one.
            InvalidateTracker(0);
            m_tracker.TrackTo(x, y);
            InvalidateTracker(0);
            const STrackRect r = m_tracker.GetRect().Ordered();
            ShowPositionPane(ToPage(x), ToPage(y));
            // Shows how far the selection has moved from where it was picked up, in page pixels,
            // in place of its size.
            ShowSizePane(ToPage(r.left - m_originX), ToPage(r.top - m_originY), false);
        } else if (leftDown) {
            // The order matters: erase at the old rectangle, move, draw at the new one. Swapping
            // the steps would leave traces of the band.
            HideFeedback();
            m_tracker.TrackTo(x, y);
            ShowFeedback();
            const STrackRect r = m_tracker.GetRect().Ordered();
            if (!r.IsEmpty()) {
                ShowPositionPane(ToPage(r.left), ToPage(r.top));
                ShowSizePane(ToPage(r.right - r.left), ToPage(r.bottom - r.top), false);
            }
        }
        break;
    case CImageDoc::kBrushTool:
        if (leftDown) {
            m_tracker.TrackTo(x, y);
            // Draws without hiding first, since each brush segment has to stay.
            DrawFeedback();
            // The next segment starts where this one ended.
            STrackRect r = m_tracker.GetRect();
            r.left = r.right;
            r.top = r.bottom;
            m_tracker.SetRect(r);
            // Kept in page pixels, so CommitDrawing can redraw the stroke at page size,
            // independent of the zoomed feedback.
            m_strokePoints.emplace_back(ToPage(x), ToPage(y));
        }
        break;
    case CImageDoc::kLineTool:
    case CImageDoc::kDeskewTool:
        if (leftDown) {
            HideFeedback();
            m_tracker.TrackTo(x, y);
            ShowFeedback();
            const STrackRect& r = m_tracker.GetRect();
            if (r.left != r.right || r.top != r.bottom) {
                ShowPositionPane(ToPage(r.left), ToPage(r.top));
                // For these tools the two panes show the start and the end of the line.
                ShowSizePane(ToPage(r.right), ToPage(r.bottom), false);
            }
        }
        break;
    default:
        break;
    }
}

void CImageView::UpdateToolCursor(int x, int y) {
    const CImageDoc* document = GetImageDocument();
    switch (document != nullptr ? document->GetTool() : int(CImageDoc::kNoTool)) {
    case CImageDoc::kSelectionTool: {
        const int hit = m_tracker.HitTest(x, y);
        // A floating selection cannot be resized, so its edges and corners show no resize cursor.
        if (document->GetFloatingImage() != nullptr && hit != Tracker::kInside)
            unsetCursor();
        else
            setCursor(SelectionCursor(hit));
        break;
    }
    case CImageDoc::kZoomTool: {
        QCursor cursor;
        if (LoadToolCursor(kZoomCursor, cursor))
            setCursor(cursor);
        else
            unsetCursor();
        break;
    }
    case CImageDoc::kLineTool:
    case CImageDoc::kBrushTool:
    case CImageDoc::kDeskewTool:
        setCursor(PenCursor());
        break;
    default:
        unsetCursor();
        break;
    }
}

// Commands.

void CImageView::OnCrop() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || m_tracker.IsEmpty())
        return;
    CImageDoc::CBusy busy(document);
    const STrackRect page = ToPageRect(m_tracker.GetRect().Ordered());
    // The tracker goes first, so that no band is drawn on the cropped page; the crop's own lift must keep
    // its floating image meanwhile.
    m_tracker.Clear();
    m_keepFloating = true;
    document->CropPage(page.left, page.top, page.right, page.bottom, true);
    // Set back at once, so later updates may let go of a floating image again.
    m_keepFloating = false;
}

void CImageView::OnCopy() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || m_tracker.IsEmpty() || document->GetTool() != CImageDoc::kSelectionTool)
        return;
    CImageDoc::CBusy busy(document);
    HideFeedback();
    m_tracker.EndTracking(true);
    if (document->GetFloatingImage() == nullptr)
        ShowFeedback();
    const STrackRect page = ToPageRect(m_tracker.GetRect());
    document->CopyToClipboard(page.left, page.top, page.right, page.bottom);
}

void CImageView::OnCut() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || m_tracker.IsEmpty() || document->GetTool() != CImageDoc::kSelectionTool)
        return;
    CImageDoc::CBusy busy(document);
    HideFeedback();
    m_tracker.EndTracking(true);
    const STrackRect page = ToPageRect(m_tracker.GetRect());
    // Both rectangles are needed after the tracker is gone: page for the clipboard, inside for the
    // area to whiten.
    const STrackRect inside = InsideFramePageRect();
    // The tracker goes before the page changes, so that the updates draw no band.
    m_tracker.Clear();
    if (document->GetFloatingImage() != nullptr) {
        document->CopyToClipboard(page.left, page.top, page.right, page.bottom); // the floating image
        // The place it was lifted from is already white after a move, so dropping the image
        // completes the cut.
        document->DropFloatingImage();
    } else {
        // The snapshot comes before the erasing, so that undo brings the pixels back.
        document->SaveUndoSnapshot();
        document->CopyToClipboard(page.left, page.top, page.right, page.bottom);
        FillWhite(inside.left, inside.top, inside.right, inside.bottom);
    }
    document->SetModifiedFlag(true);
}

void CImageView::OnDelete() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || (m_tracker.IsEmpty() && document->GetFloatingImage() == nullptr))
        return; // nothing selected: the page stays unmodified
    CImageDoc::CBusy busy(document);
    HideFeedback();
    const STrackRect inside = InsideFramePageRect();
    m_tracker.Clear();
    if (document->GetFloatingImage() != nullptr) {
        // A floating image is simply let go, without being drawn into the page.
        document->DropFloatingImage();
    } else {
        document->SaveUndoSnapshot();
        FillWhite(inside.left, inside.top, inside.right, inside.bottom);
    }
    document->SetModifiedFlag(true);
}

void CImageView::OnSelectAll() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetCurrentImage() == nullptr)
        return;
    // DrawFeedback goes by the current tool, so the Selection tool has to be set before the band
    // is shown.
    document->SetTool(CImageDoc::kSelectionTool);
    HideFeedback();
    m_tracker.SetRect({0, 0, m_bitmap.width(), m_bitmap.height()});
    ShowFeedback();
    InvalidateTracker(0);
}

void CImageView::OnPaste() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetCurrentImage() == nullptr)
        return;
    CImageDoc::CBusy busy(document);
    // A selection still floating is dropped where it stands first: pasting over it must not lose it.
    if (document->GetFloatingImage() != nullptr) {
        if (!DropFloatingSelection())
            return;
    } else {
        HideFeedback();
    }
    m_tracker.EndTracking(false);
    m_tracker.Clear();
    // Taken after a floating selection was dropped, so undoing the paste keeps the dropped pixels
    // in the page.
    document->SaveUndoSnapshot();
    // Keeps updates during the paste from letting go of the new image, which has no tracker yet.
    m_keepFloating = true;
    const bool pasted = document->PasteFromClipboard();
    m_keepFloating = false;
    const PageImage* floating = document->GetFloatingImage();
    if (!pasted || floating == nullptr)
        return;
    // The pasted picture floats in its frame at the top left of the visible part of the page.
    int32_t x = 0, y = 0, width = 0, height = 0;
    GetScrollPosition(x, y);
    GetImageSize(floating, &width, &height);
    // One pixel more on each side makes room for the frame: at scroll position 0, a picture 50
    // pixels wide after zoom gets left -1 and right 51.
    m_tracker.SetRect({x - 1, y - 1, x + ToZoomed(width) + 1, y + ToZoomed(height) + 1});
    m_originX = x - 1;
    m_originY = y - 1;
    MakeFloatingBitmap(floating);
    update();
}

void CImageView::OnCancelSelection() {
    if (!m_tracker.IsEmpty()) {
        // Erased while the rectangle is still known; after Clear the mark could not be drawn over.
        HideFeedback();
        m_tracker.EndTracking(false);
        m_tracker.Clear();
    }
    m_strokePoints.clear();
    m_binarised = false;
    // The update lets go of a floating image that has no tracker left.
    OnUpdate(nullptr, 0, nullptr);
}
