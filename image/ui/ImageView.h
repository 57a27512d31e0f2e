#pragma once

#include <QImage>
#include <array>
#include <string>

#include "app/ChildFrame.h"
#include "app/View.h"

class CImageDoc;
struct PageImage;

// The document window of the image editor: a plain child frame.
class CImageFrame : public CChildFrame {
    Q_OBJECT
public:
    using CChildFrame::CChildFrame;
};

// Shows the current page of an image document at one of twelve zoom steps, black ink on white paper
// whatever the page's polarity, and reports page, size and zoom in the status panes.
class CImageView : public CView {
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

    void OnUpdate(CView* sender, intptr_t hint, void* data) override;
    void OnInitialUpdate() override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RebuildBitmap();
    void ShowPanes();

    int m_zoom = kStartZoom;
    QImage m_bitmap;
};
