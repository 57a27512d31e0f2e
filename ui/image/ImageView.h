#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/ChildFrame.h"
#include "app/ScrView.h"
#include "ui/image/SelectionTracker.h"

class CImageDoc;
class QMouseEvent;
class QPainter;
class QPrinter;
struct PageImage;

// The document window of the image editor: a plain child frame that brings the image editor's menus
// (ImageMenu.cpp).
class CImageFrame : public CChildFrame {
    Q_OBJECT
public:
    static constexpr uint32_t kMenuId = 130;
    using CChildFrame::CChildFrame;
    uint32_t GetMenuId() const override { return kMenuId; }
    std::vector<QMenu*> CreateMenus(CMainFrame& frame) const override;
};

// Shows the current page of an image document at one of twelve zoom steps, black ink on white paper
// whatever the page's polarity, scrolls it (bars, wheel and arrow keys) and reports page, size and zoom in
// the status panes. The mouse works the document's tool (ImageTools.cpp): a selection band that can be
// lifted out of the page as a floating selection, moved and dropped again, Line, Brush and Deskew with live
// feedback drawn into the page bitmap, and the Zoom tool.
class CImageView : public CScrView {
    Q_OBJECT
public:
    static constexpr int kZoomPercent[12] = {8, 10, 12, 14, 16, 20, 25, 33, 50, 100, 200, 400};
    static constexpr int kStartZoom = 7;

    explicit CImageView(QWidget* parent = nullptr);

    CImageDoc* GetImageDocument() const;
    int GetZoomIndex() const { return m_zoom; }
    void SetZoomIndex(int index);
    int GetZoomPercent() const { return kZoomPercent[m_zoom]; }
    // Page pixels to zoomed pixels and back, each truncated toward zero.
    int ToZoomed(int value) const;
    int ToPage(int value) const;

    // The texts of the status panes 1 (page), 3 (size) and 9 (zoom).
    std::string GetPageText() const;
    std::string GetSizeText() const;
    std::string GetZoomText() const;

    // The page as shown: stretched to the zoom, black ink on white paper. Null without a page.
    const QImage& GetPageBitmap() const { return m_bitmap; }
    // A page image as a screen image at full size.
    static QImage ImageFromPage(const PageImage* page);

    // Printing (ImageViewPrint.cpp). Where a page of pageWidth x pageHeight goes in a printable rectangle:
    // as large as fits with its aspect kept, centred.
    static QRect FitPageRect(int pageWidth, int pageHeight, const QRect& printable);
    // Prints pages from..to (counted from 1, clamped to the document) on the printer, one sheet each; a
    // page that cannot be drawn is skipped. False when nothing could be printed.
    bool PrintPages(QPrinter& printer, int from, int to);
    // Print...: the print dialog, then every chosen page.
    void OnFilePrint();
    // Save as PDF: asks for the PDF's name and prints every page into it through Qt's PDF output. The
    // command is enabled while preference 8336 names a PDF printer (1 to 4).
    bool OnSaveAsPdf();
    // Recognize: offers to save changes, hands the document's file to the application's Recognize command
    // as the page image to recognise, and clears the hand-over again.
    void OnRecognize();
    // Line Width: the menu of the eleven widths under the tool bar's button.
    void OnLineWidthMenu();

    // Scrolls so that the page point (page pixels) is in the middle of the window, as far as the scroll
    // range allows.
    void CentreOnPagePoint(int x, int y);
    // The next document update centres the window on the page point (the Zoom tool asks for this).
    void CentreOnNextUpdate(int x, int y);
    // The view became (or stopped being) the active one: when it shows a page, the zoom, page and size
    // panes are shown again and the main window switches to the image editor's tool boxes.
    void OnActivateView(bool activate);

    // Drops the document's floating selection and empties the selection rectangle the editing tools keep.
    void ClearSelection();

    // The editing tools (ImageTools.cpp). Mouse points are client pixels; the tools work in zoomed-page
    // pixels (client point plus scroll position).
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnRButtonDown(int x, int y);
    void OnRButtonUp(int x, int y);
    void OnToolMouseMove(int x, int y, bool leftDown, bool rightDown);
    const SelectionTracker& GetTracker() const { return m_tracker; }
    // The floating selection as shown: its image stretched to the zoom. Null while none floats.
    const QImage& GetFloatingBitmap() const { return m_floatingBitmap; }
    // The tool's feedback drawn into the page bitmap: the Selection band, the Line and Deskew lines in "not
    // xor" (drawing them twice leaves no trace) and the Brush segment in the pen colour.
    void DrawFeedback();
    // Makes the floating bitmap from the image, the document's floating image or (without either) a lift
    // of the selected pixels; with eraseSource the lifted pixels become white in the page.
    bool RenderFloatingSelection(bool eraseSource, const PageImage* image = nullptr);
    // Makes the page rectangle (x2, y2 exclusive) white.
    bool FillWhite(int x1, int y1, int x2, int y2);
    // Draws the pending tool result (a floating selection, a line, a brush stroke) into the page.
    bool CommitDrawing();
    // The page bitmap with the floating selection in its frame at the tracker's place.
    void DrawComposite(QPainter& painter);
    // Zoomed-page pixels to page pixels, each corner on its own.
    STrackRect ToPageRect(const STrackRect& rect) const;

    // The editing commands.
    void OnCrop();
    void OnCopy();
    void OnCut();
    void OnDelete();
    void OnSelectAll();
    void OnPaste();
    void OnCancelSelection();

    // The status panes: 1 the page, 2 a position, 3 a size, 9 the zoom.
    void ShowPagePane();
    void ShowZoomPane();
    void ShowPositionPane(int x, int y);
    void ShowSizePane(int width, int height, bool absolute);

    void OnUpdate(CView* sender, intptr_t hint, void* data) override;
    void OnInitialUpdate() override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void RebuildBitmap();
    void ShowPanes();
    // A page image stretched to width x height as a 32-bit screen bitmap, black ink on white; null when
    // it cannot be made.
    QImage StretchImageToBitmap(const PageImage* image, int width, int height) const;
    // A page image at full size as a 32-bit screen bitmap.
    static QImage RenderPageBitmap(const PageImage* image);

    void AddViewCommands();
    void AddToolCommands();
    // Tool helpers (ImageTools.cpp).
    void HideFeedback();
    void ShowFeedback();
    void InvalidateTracker(int widen);
    // The inside of the tracker's frame in page pixels.
    STrackRect InsideFramePageRect() const;
    // The floating bitmap of the image, binarised over a 1-bit page when the image is grey.
    bool MakeFloatingBitmap(const PageImage* image);
    // The floating selection is drawn into the page where it stands and let go; false (still floating)
    // when it could not be drawn.
    bool DropFloatingSelection();
    // A new zoom index: the tracker follows the page under it.
    void ChangeZoom(int index);
    void UpdateToolCursor(int x, int y);
    void AutoScroll(int x, int y);

    SelectionTracker m_tracker;
    QImage m_floatingBitmap;
    std::vector<std::pair<int32_t, int32_t>> m_strokePoints; // the Brush stroke in page pixels
    int32_t m_originX = 0; // zoomed-page point where a lifted selection began
    int32_t m_originY = 0;
    bool m_binarised = false;     // a grey floating image is shown binarised over a 1-bit page
    bool m_feedbackShown = false; // "not xor" feedback stands in the page bitmap
    bool m_keepFloating = false;  // a paste or crop is under way: an empty tracker keeps the floating image
    bool m_rightTracking = false; // the right button started the drag

    int m_zoom = kStartZoom;
    QImage m_bitmap;
    bool m_askedBilevel = false; // Convert To B/W was posted once for a grey page
    bool m_centrePending = false;
    int m_centreX = 0;
    int m_centreY = 0;
};
