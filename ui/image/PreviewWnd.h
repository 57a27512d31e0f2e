#pragma once

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "image/ImageSlot.h"
#include "image/Thumbnail.h"

class CGear;
class QPainter;
struct PageImage;

// A static control that shows a page reduced to fit its client area: a 1-bit page as a grey-shaded
// thumbnail (dense areas black, light areas a visible grey), any other page stretched. It can show the
// thumbnail as a negative, draws an optional selection frame set by its owner, and finds the part of the page
// that holds content. Used by the scan dialogs, the image information dialog and the page lists of
// recognition.
class CPreviewWnd : public QWidget {
    Q_OBJECT
public:
    explicit CPreviewWnd(QWidget* parent = nullptr);
    ~CPreviewWnd() override;

    // Shows a page image whose set bits are ink. 1 on success, 0 for a null image or a failure; the window
    // is repainted either way.
    int SetPage(const PageImage* image);
    // Shows the holder's image (ink as 0 bits, the holders' form); with keepCopy the window keeps its own
    // copy, fitted to the window, for FindContentRect. False when the holder has no image.
    bool ShowGear(CGear* holder, bool keepCopy);
    // ShowGear for a slot's image (ink as 0 bits).
    bool ShowImage(ImageSlot slot, bool keepCopy);
    // Shows page (counted from 1) of an image file as a 1-bit page, without asking anything. An empty path
    // clears the preview and gives false, as does a file or page that does not load.
    bool ShowFilePage(const std::filesystem::path& path, int page);
    // The inked area of the own copy, in thumbnail pixels (add GetThumbnailOrigin for window pixels). False
    // without an own copy or when nothing was found.
    bool FindContentRect(SContentRect* rect) const;
    // Draws the selection frame (thumbnail pixels, moved to the thumbnail's origin) as a 2-pixel inverting
    // line; nothing while all four coordinates are 0. The paint handler calls it after the thumbnail.
    void DrawSelectionFrame(QPainter& painter) const;

    // The selection frame in thumbnail pixels; all 0 removes it.
    void SetSelectionRect(int left, int top, int right, int bottom);
    void SetInverted(bool inverted);
    bool IsInverted() const { return m_inverted; }
    bool IsThumbnailValid() const { return m_valid; }
    const QImage& GetThumbnail() const { return m_thumbnail; }
    int GetReductionFactor() const { return m_factor; }
    QSize GetThumbnailSize() const { return {m_thumbWidth, m_thumbHeight}; }
    QSize GetImageSize() const { return {m_imageWidth, m_imageHeight}; }
    // Where the thumbnail is painted in the client area: centred.
    QPoint GetThumbnailOrigin() const;
    bool HasOwnCopy() const { return m_ownCopy; }
    CGear* GetOwnGear() const { return m_gear.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ClearThumbnail();
    // Sizes the thumbnail for an image of width x height in the client area.
    void FitThumbnail(int32_t width, int32_t height);
    // The grey thumbnail of a 1-bit image whose ink is inkBit bits.
    bool MakeBilevelThumbnail(const PageImage* image, int inkBit);

    bool m_ownCopy = false;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    int m_factor = 1;
    bool m_inverted = false;
    bool m_valid = false;
    QImage m_thumbnail;
    SContentRect m_selection; // as set by the owner, thumbnail pixels
    std::unique_ptr<CGear> m_gear;
};
