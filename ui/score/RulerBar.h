#pragma once

#include <cstdint>
#include <vector>

class QImage;
class QPainter;

// What a ruler reads of the view it belongs to, and what it tells the view.
class IRulerOwner {
public:
    virtual ~IRulerOwner() = default;
    // The scroll position in device pixels.
    virtual void GetRulerScroll(int32_t& x, int32_t& y) const = 0;
    // Device pixels per 100 page units.
    virtual double GetRulerZoom() const = 0;
    // The current page's top-left corner in device pixels of the scrolled canvas, and its size in page units.
    virtual void GetRulerPageOrigin(int32_t& x, int32_t& y) const = 0;
    virtual void GetRulerPageSize(int32_t& width, int32_t& height) const = 0;
    // Pixels per scale unit (an inch or a centimetre).
    virtual double GetRulerUnit() const = 0;
    // The window's client width (vertical false) or height (vertical true), ruler strips included.
    virtual int32_t GetRulerClientLength(bool vertical) const = 0;
    // A dragged marker was dropped at position (page units).
    virtual void OnRulerMarkerMoved(int32_t id, int32_t position) = 0;
    // A marker moved during a drag: the rulers are drawn again.
    virtual void RepaintRulers() = 0;
};

// One marker of a ruler. Colours are 0x00BBGGRR words.
struct SRulerMarker {
    // 1: the row nearer the ruler's outer edge (top half of the horizontal ruler, left half of the vertical
    // one); 0: the inner row.
    uint8_t side = 0;
    // Non-zero draws a small tab instead of a triangle (vertical ruler only).
    uint8_t tabStyle = 0;
    uint32_t light = 0;
    uint32_t dark = 0;
    uint32_t fill = 0;
    int32_t id = 0;
    // Page units from the page's origin along the ruler, never below 0.
    int32_t position = 0;
};

// One ruler of a zooming view: a 20-pixel strip along the top (horizontal) or the left side (vertical) with
// a 20 × 20 corner box where the two meet. It shows the current page as a white band, a scale in the
// view's unit that follows zoom and scrolling, and markers the user drags; a drop tells the owner.
class CRulerBar {
public:
    static constexpr int32_t kThickness = 20;
    static constexpr int32_t kBandStart = 3;
    static constexpr int32_t kBandEnd = 17;
    static constexpr int32_t kMinLabelSpacing = 30;
    static constexpr int32_t kHitTolerance = 5;
    static constexpr uint32_t kDefaultFill = 0x00C400;
    static constexpr uint32_t kDefaultDark = 0x008000;
    static constexpr uint32_t kDefaultLight = 0x00FF00;

    explicit CRulerBar(bool vertical);

    void SetOwner(IRulerOwner* owner) { m_owner = owner; }
    IRulerOwner* GetOwner() const { return m_owner; }
    bool IsVertical() const { return m_vertical; }

    void ClearMarkers() { m_markers.clear(); }
    // Appends a marker; a negative position becomes 0.
    void AddMarker(int32_t position, int32_t id, uint8_t side, uint8_t tabStyle, uint32_t fill, uint32_t dark,
                   uint32_t light);
    void AddDefaultMarker(int32_t position, int32_t id, uint8_t side, uint8_t tabStyle);
    const std::vector<SRulerMarker>& GetMarkers() const { return m_markers; }
    // The marker with the id (the first in list order); null when none.
    const SRulerMarker* FindMarker(int32_t id) const;

    // A press at client point (x, y) in the strip: the marker of the pressed row within the tolerance becomes
    // the dragged one (the last in list order wins); none otherwise.
    void HitTest(int32_t x, int32_t y);
    int32_t GetDraggedId() const { return m_draggedId; }
    bool IsDragging() const { return m_draggedId != 0; }
    // The pointer at a client coordinate along the ruler while the button is held: the dragged marker
    // follows it (not left of or above the page origin) and the owner repaints.
    void Drag(int32_t coordinate);
    // The release: the owner is told the dragged marker's id and position; the drag ends either way.
    void Drop();

    // The strip pixel (after the corner box) of a position in page units.
    int32_t MarkerPixel(int32_t position) const;
    // The scale's layout: the first mark's strip pixel, the label step in pixels and its whole multiple of
    // the unit (k).
    struct SScale {
        double unit = 1.0;
        double first = 0.0;
        double step = 1.0;
        int k = 1;
    };
    SScale ComputeScale() const;

    // Paints the whole strip into the painter at (0, 0) (client coordinates).
    void Draw(QPainter& painter) const;
    // The strip as an image (20 × client height, or client width × 20).
    QImage Render() const;

private:
    // Page units of a strip coordinate (after the corner box) on the ruler's axis.
    int32_t ToPageUnits(int64_t coordinate) const;
    void ReadView(int32_t& scroll, int32_t& origin, double& zoom) const;
    void DrawScale(QPainter& painter, int32_t length) const;
    void DrawMarker(QPainter& painter, const SRulerMarker& marker) const;

    IRulerOwner* m_owner = nullptr;
    std::vector<SRulerMarker> m_markers;
    bool m_vertical;
    int32_t m_draggedId = 0;
};
