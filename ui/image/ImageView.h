#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <string>

#include "app/ChildFrame.h"
#include "app/ScrView.h"

class CImageDoc;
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
// the status panes.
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

private:
    void RebuildBitmap();
    void ShowPanes();

    void AddViewCommands();

    int m_zoom = kStartZoom;
    QImage m_bitmap;
    bool m_askedBilevel = false; // Convert To B/W was posted once for a grey page
    bool m_centrePending = false;
    int m_centreX = 0;
    int m_centreY = 0;
};
