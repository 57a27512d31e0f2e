#pragma once

#include <cstdint>

#include "app/ScrView.h"

class CSelectionRect;
class IPropertiesOwner;
struct CCmdUI;

// A scrolling view with a zoom factor: device pixels per 100 page units (1/9144 inch). Adds the View menu's
// zoom commands (8% to 1600%, fit page width and height), zooming about a point and zooming to a dragged
// rectangle. A deriving view supplies its document size and page origin in page units and resets its scroll
// sizes for the new zoom when it is updated without a hint.
class CScrollZoomView : public CScrView {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.2160763888888889;
    static constexpr double kMaxZoom = 14.11111111111111;
    // 2^(1/4): one wheel notch or one Zoom In step.
    static constexpr double kZoomStep = 1.189207115002721;
    static constexpr uint32_t kFirstZoomCommand = 40270;
    static constexpr uint32_t kLastPercentCommand = 40283;
    static constexpr uint32_t kFitWidthCommand = 40284;
    static constexpr uint32_t kFitHeightCommand = 40285;
    static constexpr uint32_t kLargestZoomCommand = 40286;

    explicit CScrollZoomView(QWidget* parent = nullptr);
    ~CScrollZoomView() override;

    double GetZoom() const { return m_zoom; }
    // The zoom as the percentage the user sees: zoom × display scale.
    double GetZoomPercent() const;
    // Device pixels per zoom unit on the user's screen, from the preferences "Display units" (48) and "Zoom
    // calibration" (49); 0 when the units are neither inches nor centimetres.
    double GetDisplayScale() const;
    // Where the preferences come from; null (the default) means the application's.
    void SetPreferenceSource(const IPropertiesOwner* preferences) { m_preferences = preferences; }

    // Document size and current page origin, in page units (origin in device pixels when asked).
    virtual void GetDocumentSize(int32_t& width, int32_t& height) const;
    virtual void GetPageOrigin(bool device, int32_t& x, int32_t& y) const;
    // Sets the zoom, clamped to kMinZoom .. kMaxZoom.
    virtual void SetZoom(double factor);
    // Zooms and brings page point (x, y) to the centre of the window (mode 1: the vertical centre of the
    // document), clamped to the scroll limits.
    virtual void ZoomTo(double factor, int32_t x, int32_t y, int mode, bool redraw);
    // Scrolls so that device point (x, y) comes to the centre (mode 2: to the top-left corner).
    virtual void ScrollToPoint(int32_t x, int32_t y, int mode);
    // A drag fits the dragged area into the window; a click zooms in by √2 about the point.
    virtual void ZoomToRect(const CSelectionRect& rect, int mode);
    // Zooms by factor so that page point (x, y) keeps its place on the screen.
    virtual void ZoomAt(int32_t x, int32_t y, double factor);
    void ZoomIn() override;
    void ZoomOut() override;

    // The window centre in page units, of the whole client rectangle or of it less the ruler strips.
    void GetWindowCentre(bool lessStrips, int32_t& x, int32_t& y) const;

    // The zoom commands and their check and enable state (the range 40270 to 40286).
    void OnZoomCommand(uint32_t id);
    void OnUpdateZoomCommand(CCmdUI& ui) const;

protected:
    double m_zoom = 0.0;

private:
    const IPropertiesOwner* m_preferences = nullptr;
};
