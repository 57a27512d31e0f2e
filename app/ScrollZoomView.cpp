/*
 * Keeps a zoom factor over the scrolling base view and turns zoom commands, wheel steps, points
 * and dragged rectangles into a new factor and scroll position. The zoom operations go through
 * ZoomTo, which clamps the factor in SetZoom, lets the deriving view reset its scroll sizes in
 * OnUpdate and then scrolls within the new limits. Page units times m_zoom / 100 give device
 * pixels. m_zoom is 0 until the first SetZoom, so code that divides by it has to test for that.
 */
#include "app/ScrollZoomView.h"

#include <algorithm>
#include <cmath>

#include "app/CmdTarget.h"
#include "app/Quillora4App.h"
#include "app/SelectionRect.h"
#include "platform/Arithmetic.h"
#include "score/model/PropertiesOwner.h"

namespace {
constexpr int32_t kDisplayUnitsSetting = 48;
constexpr int32_t kZoomCalibrationSetting = 49;
// The percentages of the commands 40270 to 40283, in command order.
constexpr int kPercentages[] = {8, 10, 12, 14, 16, 20, 25, 33, 50, 100, 200, 400, 800, 1600};
constexpr double kSqrt2 = 1.4142135623730951;

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. Huge values are clamped before the cast
// because converting a double outside the int64 range is undefined behaviour.
int32_t Truncate(double value) {
    if (!(value == value))
        return 0;
    return ClampToInt32(int64_t(std::clamp(value, -9.0e18, 9.0e18)));
}
} // namespace

CScrollZoomView::CScrollZoomView(QWidget* parent) : CScrView(parent) {
    for (uint32_t id = kFirstZoomCommand; id <= kLargestZoomCommand; ++id)
        AddCommand(
            id, [this, id] { OnZoomCommand(id); }, [this](CCmdUI& ui) { OnUpdateZoomCommand(ui); });
}

CScrollZoomView::~CScrollZoomView() = default;

// A result of 0.0 tells callers that no usable scale exists: no preferences, another units setting
// or a calibration that is not finite. With units 0 and a calibration of 1.0 the scale is 0.291 ×
// 72 = 20.952, so a zoom of 10 shows as 209.52%.
double CScrollZoomView::GetDisplayScale() const {
    const IPropertiesOwner* preferences = m_preferences;
    if (preferences == nullptr)
        preferences = CQuillora4App::GetApp();
    if (preferences == nullptr)
        return 0.0;
    double units = 0.0;
    switch (preferences->GetPreferenceInt(kDisplayUnitsSetting)) {
    case 0:
        units = 72.0;
        break;
    case 1:
        units = 72.0 / 2.54;
        break;
    default:
        return 0.0;
    }
    const double calibration = preferences->GetPreferenceDouble(kZoomCalibrationSetting);
    if (!std::isfinite(calibration))
        return 0.0;
    return calibration * 0.291 * units;
}

double CScrollZoomView::GetZoomPercent() const {
    return m_zoom * GetDisplayScale();
}

// An empty document unless overridden; the fit commands and mode 1 of ZoomTo take their extents
// from here.
void CScrollZoomView::GetDocumentSize(int32_t& width, int32_t& height) const {
    width = 0;
    height = 0;
}

void CScrollZoomView::GetPageOrigin(bool device, int32_t& x, int32_t& y) const {
    (void)device;
    x = 0;
    y = 0;
}

void CScrollZoomView::SetZoom(double factor) {
    // NaN has to be replaced first, since its comparisons are all false and std::clamp would let
    // it through.
    if (!(factor == factor))
        factor = kMinZoom;
    m_zoom = std::clamp(factor, kMinZoom, kMaxZoom);
}

// Converts both window edges to page units and takes their middle. At scroll position 200, width
// 800 and zoom 10 the edges are 2000 and 10000, so x is 6000.
void CScrollZoomView::GetWindowCentre(bool lessStrips, int32_t& x, int32_t& y) const {
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    GetScrollPosition(scrollX, scrollY);
    int32_t width = GetClientWidth();
    int32_t height = GetClientHeight();
    if (lessStrips) {
        width = std::max(0, width - GetLeftStrip());
        height = std::max(0, height - GetTopStrip());
    }
    // Before the first zoom there is no page position to keep: the top-left corner.
    if (!(m_zoom > 0.0)) {
        x = 0;
        y = 0;
        return;
    }
    const double zoom = m_zoom;
    const int64_t left = Truncate(scrollX * 100.0 / zoom);
    const int64_t right = Truncate((int64_t(scrollX) + width) * 100.0 / zoom);
    const int64_t top = Truncate(scrollY * 100.0 / zoom);
    const int64_t bottom = Truncate((int64_t(scrollY) + height) * 100.0 / zoom);
    x = ClampToInt32((left + right) / 2);
    y = ClampToInt32((top + bottom) / 2);
}

// The order matters: the device position needs the clamped factor, and OnUpdate must run before
// GetMaxScrollPos, or the scroll would be limited by the ranges of the old zoom.
void CScrollZoomView::ZoomTo(double factor, int32_t x, int32_t y, int mode, bool redraw) {
    SetZoom(factor);
    const int64_t deviceX = Truncate(m_zoom * x / 100.0);
    const int64_t deviceY = Truncate(m_zoom * y / 100.0);
    int32_t docWidth = 0;
    int32_t docHeight = 0;
    GetDocumentSize(docWidth, docHeight);
    const int64_t docHeightDevice = Truncate(docHeight * m_zoom / 100.0);
    // The deriving view resets its scroll sizes for the new zoom here.
    OnUpdate(nullptr, 0, nullptr);
    // Mode 1 takes off half the document height instead of half the window. For a page at origin 0
    // with height 10000 and zoom 10, y = 5000 gives 500 - 500 = 0, which puts the page top at the
    // window top.
    const int64_t targetX = std::max<int64_t>(0, deviceX - GetClientWidth() / 2);
    const int64_t targetY =
        std::max<int64_t>(0, deviceY - (mode == 1 ? docHeightDevice / 2 : int64_t(GetClientHeight() / 2)));
    ScrollHorz(5, ClampToInt32(std::min<int64_t>(targetX, GetMaxScrollPos(kHorz))));
    ScrollVert(5, ClampToInt32(std::min<int64_t>(targetY, GetMaxScrollPos(kVert))));
    if (redraw)
        update();
}

void CScrollZoomView::ScrollToPoint(int32_t x, int32_t y, int mode) {
    int64_t targetX = x;
    int64_t targetY = y;
    if (mode != 2) {
        targetX -= GetClientWidth() / 2;
        targetY -= GetClientHeight() / 2;
    }
    // The inner max keeps the upper bound from falling below 0, as std::clamp requires ordered
    // bounds.
    targetX = std::clamp<int64_t>(targetX, 0, std::max(0, GetMaxScrollPos(kHorz)));
    targetY = std::clamp<int64_t>(targetY, 0, std::max(0, GetMaxScrollPos(kVert)));
    ScrollHorz(5, int32_t(targetX));
    ScrollVert(5, int32_t(targetY));
}

void CScrollZoomView::ZoomToRect(const CSelectionRect& rect, int mode) {
    const SSelectionPoint start = rect.GetStartPoint();
    const SSelectionPoint end = rect.GetEndPoint();
    const int32_t middleX = ClampToInt32((int64_t(start.docX) + end.docX) / 2);
    const int32_t middleY = ClampToInt32((int64_t(start.docY) + end.docY) / 2);
    if (!rect.IsDrag()) {
        ZoomAt(middleX, middleY, kSqrt2);
        return;
    }
    const double availableWidth = std::max(0, GetClientWidth() - GetLeftStrip());
    const double availableHeight = std::max(0, GetClientHeight() - GetTopStrip());
    const double w = std::fabs(double(end.docX) - start.docX);
    const double h = std::fabs(double(end.docY) - start.docY);
    // A drag only in y (w = 0) cannot be fitted by width: the largest zoom then.
    double zoom = kMaxZoom;
    // An extent of zero is left out of the fit to avoid dividing by it; kMaxZoom remains only when
    // both are zero.
    if (h == 0.0) {
        if (w > 0.0)
            zoom = 100.0 * (availableWidth / w);
    } else if (w == 0.0) {
        zoom = 100.0 * (availableHeight / h);
    } else {
        // The smaller ratio makes both sides fit: 10000 × 5000 page units in 800 × 600 pixels give
        // min(0.12, 0.08), a zoom of 8.
        zoom = 100.0 * std::min(availableHeight / h, availableWidth / w);
    }
    if (mode == 1)
        ZoomTo(zoom, middleX, start.docY, 1, true);
    else
        ZoomTo(zoom, middleX, middleY, mode, true);
}

void CScrollZoomView::ZoomAt(int32_t x, int32_t y, double factor) {
    if (!(factor > 0.0))
        return;
    int32_t centreX = 0;
    int32_t centreY = 0;
    GetWindowCentre(false, centreX, centreY);
    // The new centre lies 1 / factor as far from the point as the old one. With factor 2, x = 1000
    // and a centre of 3000, it becomes 500 + 1500 = 2000: half the distance at twice the zoom, so
    // the same pixels.
    const double l = 1.0 / factor;
    ZoomTo(factor * m_zoom, Truncate((1.0 - l) * x + l * centreX), Truncate((1.0 - l) * y + l * centreY), 0,
           true);
}

// Four steps double the zoom. At kMaxZoom the clamp in SetZoom holds the factor, and from the
// initial 0 the first step lands on kMinZoom.
void CScrollZoomView::ZoomIn() {
    int32_t x = 0;
    int32_t y = 0;
    GetWindowCentre(false, x, y);
    ZoomTo(m_zoom * kZoomStep, x, y, 0, true);
}

void CScrollZoomView::ZoomOut() {
    int32_t x = 0;
    int32_t y = 0;
    GetWindowCentre(false, x, y);
    ZoomTo(m_zoom / kZoomStep, x, y, 0, true);
}

void CScrollZoomView::OnZoomCommand(uint32_t id) {
    int32_t centreX = 0;
    int32_t centreY = 0;
    GetWindowCentre(true, centreX, centreY);
    if (id >= kFirstZoomCommand && id <= kLastPercentCommand) {
        const double scale = GetDisplayScale();
        // The table index is the distance from the first command: 40279 picks entry 9, which is
        // 100%.
        const double percent = kPercentages[id - kFirstZoomCommand];
        // Without a usable display scale every percentage gives the largest zoom.
        ZoomTo(scale > 0.0 ? percent / scale : kMaxZoom, centreX, centreY, 0, true);
        return;
    }
    if (id == kLargestZoomCommand) {
        // 100.0 lies above kMaxZoom on purpose of no exact value; SetZoom cuts it down to the
        // limit.
        ZoomTo(100.0, centreX, centreY, 0, true);
        return;
    }
    if (id != kFitWidthCommand && id != kFitHeightCommand)
        return;
    int32_t originX = 0;
    int32_t originY = 0;
    GetPageOrigin(false, originX, originY);
    int32_t width = 0;
    int32_t height = 0;
    GetDocumentSize(width, height);
    // The rectangle needs device positions too, because IsDrag measures those and not page units.
    auto device = [this](int32_t value) { return Truncate(value * m_zoom / 100.0); };
    CSelectionRect rect;
    // Each fit command drags a line without thickness through the middle of the page, so
    // ZoomToRect finds one extent zero and fits only the other.
    if (id == kFitWidthCommand) {
        const int32_t y = ClampToInt32(int64_t(originY) + height / 2);
        const int32_t right = ClampToInt32(int64_t(originX) + width);
        rect.Begin(device(originX), device(y), originX, y);
        rect.MoveTo(device(right), device(y), right, y);
        ZoomToRect(rect, 1);
    } else {
        const int32_t x = ClampToInt32(int64_t(originX) + width / 2);
        const int32_t bottom = ClampToInt32(int64_t(originY) + height);
        rect.Begin(device(x), device(originY), x, originY);
        rect.MoveTo(device(x), device(bottom), x, bottom);
        ZoomToRect(rect, 0);
    }
}

void CScrollZoomView::OnUpdateZoomCommand(CCmdUI& ui) const {
    const double scale = GetDisplayScale();
    // Rounding up lets a zoom of 99.2% match the 100% entry.
    const double shown = std::ceil(m_zoom * scale);
    for (size_t i = 0; i < std::size(kPercentages); ++i)
        if (shown == kPercentages[i]) {
            ui.SetCheck(ui.id == kFirstZoomCommand + i ? 1 : 0);
            break;
        }
    const double smallest = scale * kMinZoom;
    const double largest = scale * kMaxZoom;
    // Each percentage outside the zoom limits moves the end of the enabled range by one command.
    // With a scale of 20 the limits are about 4.3% and 282%, so 400, 800 and 1600 drop out and
    // highest becomes 40280 (200%). 100% is in neither list and stays enabled.
    uint32_t lowest = kFirstZoomCommand;
    for (int percent : {8, 10, 12, 14, 16, 20, 25, 33, 50})
        if (percent < smallest)
            ++lowest;
    uint32_t highest = kLastPercentCommand;
    for (int percent : {1600, 800, 400, 200})
        if (percent > largest)
            --highest;
    if (ui.id > kLastPercentCommand)
        ui.Enable(true);
    else
        ui.Enable(ui.id >= lowest && ui.id <= highest);
}
