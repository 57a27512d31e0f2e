// CMidiViewBase: layout, coordinates, zoom, drawing and update hints. The mouse, the zoom tool, auto-scroll,
// the shuttle and the view commands are in MidiViewBaseMouse.cpp.
#include "ui/midi/MidiViewBase.h"

#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/ChildFrame.h"
#include "app/Document.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiHints.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiTrackEvent.h"
#include "midi/playback/PlayHighlight.h"
#include "platform/qt/QtDrawContext.h"
#include "ui/midi/MidiMeasureRect.h"

namespace {

constexpr ColorRef kWhite = MakeColorRef(255, 255, 255);
constexpr ColorRef kBlack = MakeColorRef(0, 0, 0);
constexpr DcPen kBeatPen{MakeColorRef(128, 128, 224), 0, PenStyle::Solid};
constexpr DcPen kBarlinePen{MakeColorRef(160, 0, 0), 0, PenStyle::Solid};
constexpr DcPen kFramePen{kBlack, 2, PenStyle::Solid};
constexpr DcPen kStartPositionPen{MakeColorRef(255, 0, 0), 0, PenStyle::Solid};
constexpr DcPen kTextPen{kBlack, 0, PenStyle::Solid};
// The play-position line shows RGB(0,160,128) on the white and is drawn by exclusive or, so drawing it
// twice takes it off: the pen is the inverse of the colour it shows on white.
constexpr ColorRef kPlayLineXor = MakeColorRef(255, 95, 127);
constexpr ColorRef kMarkedRangeColour = MakeColorRef(180, 180, 180);
// Continuing the ruler and the grid past the last bar stops after this many bars, however narrow they are.
constexpr int kMaxExtraBars = 10000;
// Beat lines of one bar stop after this many, whatever the signature says.
constexpr int kMaxBeatsPerBar = 1024;
// Fonts are sized in points at 72 per inch.
constexpr int32_t kPointsPerInch = 72;
// A play position outside the data area scrolls the view with a margin of a tenth of its width.
constexpr int32_t kFollowMarginDivisor = 10;

// Saturates instead of wrapping: a 64-bit sum such as 3,000,000,000 becomes 2147483647, where a
// plain cast would usually turn it negative and put the edge on the wrong side of the view.
int32_t Clamp32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The height here is only a starting value. UpdateFonts works out a new one for the row font after
// a vertical zoom and for the ruler font after a change of ruler height.
tagLogFont DefaultGuiFont() {
    tagLogFont font;
    font.height = 11;
    font.weight = 400;
    font.SetFaceName("Sans Serif");
    return font;
}

} // namespace

CMidiViewBase::CMidiViewBase(QWidget* parent) : CMidiScrView(parent) {
    m_rowFont = DefaultGuiFont();
    m_rulerFont = DefaultGuiFont();
    // With this attribute Qt does not erase the widget before a paint event, so paintEvent has to
    // cover the whole client area itself. It does so with a full-size image, or with a plain fill
    // while the document is busy.
    setAttribute(Qt::WA_OpaquePaintEvent);
    AddViewBaseCommands();
}

CMidiViewBase::~CMidiViewBase() {
    // The cells go first: they take their rectangles off the events' records for this view.
    m_hoverItem = nullptr;
    m_prevHoverItem = nullptr;
    m_rows.clear();
}

// ---- Part and title

void CMidiViewBase::SetPart(CMidiPart* part) {
    // Only the pointer and the title change here. The cells still belong to the previous part
    // until a rebuild runs, which is why the part-removal case in OnUpdate sends itself
    // kHintMidiRebuild straight after this call.
    m_part = part;
    UpdateTitle();
}

void CMidiViewBase::UpdateTitle() {
    std::string name;
    if (m_part != nullptr) {
        name = m_part->GetName();
        // A part without a name is still told apart from the others by its caption.
        if (name.empty())
            name = m_part->GetCaption(false);
    }
    // Without a part the name passed on is empty. A document of another class, or none at all,
    // makes the cast null and the title is left alone.
    if (auto* document = dynamic_cast<CQuillora4Doc*>(GetDocument()))
        document->SetMidiViewTitle(this, name);
}

// ---- Rows and layout

int32_t CMidiViewBase::SetRowHeight(int32_t row, int32_t height) {
    // Dragging the bottom edge of a row changes the zoom, not the row, so the change is shared by
    // all rows from the first one down to it. With first row 0, row 3, a current height of 10 and
    // a requested 18, the change of 8 over 4 rows is 2 each, and the zoom grows by 12/10. Four
    // such rows then end at 48 instead of 40, where the edge was asked to be.
    const int32_t first = GetFirstRow();
    const int32_t current = GetRowHeight(row);
    // A row without height has no ratio to scale by, and the division below would fail.
    if (current <= 0)
        return first;
    const int32_t rows = std::max(1, row - first + 1);
    const double change = double(height) - current;
    m_zoomY = (change / rows + current) * m_zoomY / current;
    return first;
}

// The sum is in unscaled row units; callers multiply it by m_zoomY. Negative heights count as
// zero, as they do in RebuildLayout, so the total agrees with the bottom of the last cell.
int64_t CMidiViewBase::GetTotalRowUnits() const {
    int64_t units = 0;
    for (int32_t row = GetFirstRow(); row < GetRowEnd(); ++row)
        units += std::max(0, GetRowHeight(row));
    return units;
}

// Must run after every change of part, zoom, ruler height or header width, since the scroll range
// is held in pixels and goes stale with each of them. It does not touch the cells, which are
// stored in ticks and row units and so survive a zoom.
void CMidiViewBase::RecalcLayout() {
    const CMidi* midi = GetMidi();
    if (m_part != nullptr)
        m_contentLength = m_part->GetEndTick();
    else
        m_contentLength = midi != nullptr ? midi->GetEndTick() : 0;
    const int64_t units = GetTotalRowUnits();
    const int32_t firstRowHeight = GetFirstRow() < GetRowEnd() ? GetRowHeight(GetFirstRow()) : 0;
    SetRulerStrips(m_rulerHeight, m_headerWidth);
    // Rounding up with a floor of 1 keeps the last two values from reaching zero at small zooms: a
    // horizontal zoom of 0.05 gives 1, and a first row of 10 units at a vertical zoom of 1.5 gives
    // 8, half of 15 rounded up.
    SetScrollSizes(ScaleToPixels(m_contentLength, m_zoomX), ScaleToPixels(double(units), m_zoomY),
                   std::max(1, int32_t(std::ceil(m_zoomX))),
                   std::max(1, int32_t(std::ceil(firstRowHeight * m_zoomY / 2))));
}

void CMidiViewBase::RebuildLayout() {
    // The hover pointers refer to rectangles that go away with the cells, so they are cleared
    // before the rows are.
    m_hoverItem = nullptr;
    m_prevHoverItem = nullptr;
    m_rows.clear();
    const int32_t rowEnd = std::max(0, GetRowEnd());
    // The vector is indexed by the row number itself, so rows below the first shown one exist but
    // stay empty. Without a part every row is empty, and the drawing code has to check for that
    // before it takes a front cell.
    m_rows.resize(size_t(rowEnd));
    if (m_part == nullptr)
        return;
    const int32_t first = std::max(0, GetFirstRow());
    int64_t x = 0;
    // The walk goes bar by bar and adds one cell to each row, so every row holds the same number
    // of cells in time order, and the cells of one row share their top and bottom. The drawing
    // loops and GetSystemAt rely on this.
    for (CMidiSystem* system = m_part->GetFirstSystem(); system != nullptr; system = system->GetNext()) {
        const int32_t barLength = system->GetMeasureLength();
        // A system whose bars have no length is one empty cell, so the walk still ends.
        const int32_t bars = barLength > 0 ? std::max(1, system->GetMeasureCount()) : 1;
        for (int32_t bar = 0; bar < bars; ++bar) {
            // x keeps running in 64 bits and only the stored edges are clamped. A system of three
            // bars of 1920 ticks starting at 0 gives cells 0-1920, 1920-3840 and 3840-5760.
            const int32_t left = Clamp32(x);
            const int32_t right = Clamp32(x + std::max(0, barLength));
            int64_t y = 0;
            for (int32_t row = first; row < rowEnd; ++row) {
                const int32_t height = std::max(0, GetRowHeight(row));
                // The measure is looked up by system and row, not by bar, so the bars of a system
                // with several bars ask for the same one. Code that reads a measure through a cell
                // must therefore pick out the share of that bar itself.
                CMidiMeasure* measure = GetRowMeasure(system, row);
                auto cell = std::make_unique<CMidiMeasureRect>(measure, this, left, Clamp32(y), right,
                                                               Clamp32(y + height));
                cell->SetSystem(system);
                // The plain pointer stays valid after the move below, because moving a unique_ptr
                // hands over ownership without relocating the cell.
                CMidiMeasureRect* added = cell.get();
                m_rows[size_t(row)].push_back(std::move(cell));
                if (measure != nullptr && barLength > 0)
                    FillMeasureRect(added, measure, row);
                y += height;
            }
            x += std::max(0, barLength);
        }
    }
}

// Events keep a record for each view that shows them, so going from an event to its rectangle
// needs no search through the cells. The result is null for a null event, and it must not be kept
// across a RebuildLayout.
CMidiRect* CMidiViewBase::FindRect(CMidiTrackEvent* event) const {
    if (event == nullptr)
        return nullptr;
    return static_cast<CMidiRect*>(event->FindViewRecord(static_cast<const CMidiViewBase*>(this)));
}

void CMidiViewBase::SetToolTipText(const std::string& text) {
    if (text == m_toolTipText)
        return;
    m_toolTipText = text;
    setToolTip(QString::fromStdString(text));
}

// ---- Coordinates

QPoint CMidiViewBase::ClientToDoc(QPoint client) const {
    // The exact reverse of the steps in DocToClient: undo the scroll and the strip, then the zoom.
    // With a scroll of 100, a header of 50 and a zoom of 0.5, client x 250 gives (250 + 100 - 50)
    // / 0.5 = 600 ticks.
    int32_t sx = 0;
    int32_t sy = 0;
    GetScrollPosition(sx, sy);
    const double x = (double(client.x()) + sx - m_headerWidth) / m_zoomX;
    const double y = (double(client.y()) + sy - m_rulerHeight) / m_zoomY;
    return {ScaleToPixels(x, 1.0), ScaleToPixels(y, 1.0)};
}

QPoint CMidiViewBase::DocToClient(QPoint doc) const {
    // The whole coordinate is scaled before the scroll position comes off, as in the drawing code,
    // so both round alike. Tick 600 at zoom 0.5 is pixel 300, and with a header of 50 and a scroll
    // of 100 it lands at 250.
    int32_t sx = 0;
    int32_t sy = 0;
    GetScrollPosition(sx, sy);
    return {Clamp32(int64_t(ScaleToPixels(doc.x(), m_zoomX)) + m_headerWidth - sx),
            Clamp32(int64_t(ScaleToPixels(doc.y(), m_zoomY)) + m_rulerHeight - sy)};
}

DcRect CMidiViewBase::DocToClient(const DcRect& doc) const {
    // Each corner is converted by itself instead of scaling width and height, so two cells that
    // share an edge in ticks also share it in pixels.
    const QPoint topLeft = DocToClient(QPoint(doc.left, doc.top));
    const QPoint bottomRight = DocToClient(QPoint(doc.right, doc.bottom));
    return {topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y()};
}

DcRect CMidiViewBase::GetDataArea() const {
    // The maximum keeps the rectangle from turning inside out when the window is smaller than its
    // strips; it is then empty.
    return {m_headerWidth, m_rulerHeight, std::max(m_headerWidth, GetClientWidth()),
            std::max(m_rulerHeight, GetClientHeight())};
}

// The result is in zoomed pixels counted from the start of the content, neither client coordinates
// nor ticks. Compare it only with values that have gone through ScaleToPixels.
DcRect CMidiViewBase::GetVisibleArea() const {
    int32_t sx = 0;
    int32_t sy = 0;
    GetScrollPosition(sx, sy);
    return {sx, sy, sx + GetClientWidth() - m_headerWidth, sy + GetClientHeight() - m_rulerHeight};
}

DcRect CMidiViewBase::GetItemClientRect(const CMidiRect* item) const {
    if (item == nullptr)
        return {};
    DcRect bounds = DocToClient(item->GetBounds());
    // The frame of a marked rectangle reaches a pixel beyond its edges.
    bounds.left -= 1;
    bounds.top -= 1;
    // Two pixels here against one on the left, because right and bottom are exclusive: edges at
    // 100 and 200 become 99 and 202, which covers pixels 99 to 201.
    bounds.right += 2;
    bounds.bottom += 2;
    return bounds;
}

// Takes x in zoomed pixels from the start of the content, like GetVisibleArea. The left edge
// belongs to a cell and the right edge does not, so a barline counts for the bar after it, and a
// cell without width is never found.
CMidiSystem* CMidiViewBase::GetSystemAt(int32_t x) const {
    const int32_t first = GetFirstRow();
    if (first < 0 || size_t(first) >= m_rows.size())
        return nullptr;
    for (const std::unique_ptr<CMidiMeasureRect>& cell : m_rows[size_t(first)]) {
        if (ScaleToPixels(cell->left, m_zoomX) <= x && x < ScaleToPixels(cell->right, m_zoomX))
            return cell->GetSystem();
    }
    return nullptr;
}

// ---- Zoom and sizes

void CMidiViewBase::SetZoomX(double zoom) {
    // The comparison of zoom with itself fails only for NaN, which std::clamp would let through
    // into every later coordinate; the minimum zoom takes its place.
    const double clamped = std::clamp(zoom == zoom ? zoom : m_minZoomX, m_minZoomX, m_maxZoomX);
    if (clamped != m_zoomX)
        m_zoomXChanged = true;
    m_zoomX = clamped;
    RecalcLayout();
}

// Unlike SetZoomX this does not lay out again, so the caller has to call RecalcLayout. The result
// is the pending flag, which stays true from an earlier change until the next Paint clears it,
// even if this call changed nothing.
bool CMidiViewBase::SetZoomY(double zoom) {
    const double clamped = std::clamp(zoom == zoom ? zoom : m_minZoomY, m_minZoomY, m_maxZoomY);
    if (clamped != m_zoomY)
        m_zoomYChanged = true;
    m_zoomY = clamped;
    return m_zoomYChanged;
}

void CMidiViewBase::SetZoom(double zoomX, double zoomY) {
    SetZoomX(zoomX);
    SetZoomY(zoomY);
    // SetZoomX has already laid out once, but with the old vertical zoom, so the scroll sizes need
    // a second pass.
    RecalcLayout();
    update();
}

void CMidiViewBase::ZoomAt(double zoomX, double zoomY, int32_t x, int32_t y) {
    int32_t sx = 0;
    int32_t sy = 0;
    GetScrollPosition(sx, sy);
    // The document point under (x, y) has to be worked out before the zoom changes, as the scroll
    // position only makes sense with the old factors.
    const double dx = (double(sx) + x - m_headerWidth) / m_zoomX;
    const double dy = (double(sy) + y - m_rulerHeight) / m_zoomY;
    SetZoomX(zoomX);
    SetZoomY(zoomY);
    RecalcLayout();
    const DcRect area = GetDataArea();
    const int32_t centreX = (area.left + area.right) / 2;
    const int32_t centreY = (area.top + area.bottom) / 2;
    // The chosen point moves to the centre of the data area. With zoom 1, scroll 200 and header
    // 50, x 150 is tick 300; at zoom 2 that is pixel 600. In a data area from 50 to 650 the centre
    // is 350, so the scroll becomes 600 - 300 = 300 and the point shows at 350. Near the start the
    // scroll stops at 0 and the point stays left of the centre.
    ScrollHorz(5, std::max(0, Clamp32(int64_t(ScaleToPixels(dx, m_zoomX)) - (centreX - m_headerWidth))));
    ScrollVert(5, std::max(0, Clamp32(int64_t(ScaleToPixels(dy, m_zoomY)) - (centreY - m_rulerHeight))));
    update();
}

void CMidiViewBase::ZoomIn() {
    // About the centre of the data area, so that zooming in and out again comes back to the same place.
    const DcRect area = GetDataArea();
    ZoomAt(m_zoomX * 2, m_zoomY * 2, (area.left + area.right) / 2, (area.top + area.bottom) / 2);
}

void CMidiViewBase::ZoomOut() {
    const DcRect area = GetDataArea();
    ZoomAt(m_zoomX / 2, m_zoomY / 2, (area.left + area.right) / 2, (area.top + area.bottom) / 2);
}

void CMidiViewBase::SetRulerHeight(int32_t pixels) {
    m_rulerHeight = std::max(5, pixels);
    // The flag makes the next Paint size the ruler font again, and RecalcLayout passes the new
    // strip on to the scroll view.
    m_rulerHeightChanged = true;
    RecalcLayout();
}

void CMidiViewBase::SetHeaderWidth(int32_t pixels) {
    m_headerWidth = std::max(5, pixels);
    m_headerWidthChanged = true;
    RecalcLayout();
}

// ---- Drawing

void CMidiViewBase::UpdateFonts(IDrawContext& dc) {
    const int32_t dpi = std::max(1, dc.GetDpi());
    if (m_zoomYChanged) {
        const int32_t limit = m_rowFontLimit * dpi / kPointsPerInch;
        // Two pixels are left free within the row. With a limit of 12 points at 96 dots per inch
        // the cap is 16 pixels, so a row 20 pixels high asks for 18 and gets 16.
        const int32_t height = ScaleToPixels(GetDefaultRowHeight(), m_zoomY) - 2;
        // std::clamp is undefined when its upper bound is below the lower one, so the limit is
        // raised to at least 1.
        m_rowFont.height = std::clamp(height, 1, std::max(1, limit));
    }
    if (m_rulerHeightChanged) {
        const int32_t limit = m_rulerFontLimit * dpi / kPointsPerInch;
        m_rulerFont.height = std::clamp(m_rulerHeight * 2 / 3, 1, std::max(1, limit));
    }
}

// The order matters: DrawView creates its fonts from the sizes set by UpdateFonts, and the play
// line and the tracking marks are combined by exclusive or with what is already there, so they
// need the finished picture. The change flags are cleared last, when all drawing that may look at
// them is done.
void CMidiViewBase::Paint(IDrawContext& dc) {
    UpdateFonts(dc);
    DrawView(dc);
    if (m_playPosition != -1)
        DrawPlayLine(dc, m_playPosition);
    DrawTracking(dc);
    m_rulerHeightChanged = false;
    m_headerWidthChanged = false;
    m_zoomXChanged = false;
    m_zoomYChanged = false;
}

void CMidiViewBase::DrawTracking(IDrawContext& dc) {
    if ((!m_banding && !m_resizing) || m_firstMove)
        return;
    // The band or the dragged edge, drawn by exclusive or in grey over the picture.
    const DcPen oldPen = dc.SelectPen({MakeColorRef(128, 128, 128), 0, PenStyle::Solid});
    const RasterMode oldMode = dc.SetRasterMode(RasterMode::XorPen);
    const int32_t width = GetClientWidth();
    const int32_t height = GetClientHeight();
    if (m_banding) {
        const DcRect area = GetDataArea();
        dc.SaveClip();
        dc.IntersectClipRect(area);
        // The mouse may have gone in any direction from the press point, so the corners are sorted
        // first. The extra pixel takes in the far edge: a press at 80 and a last point at 30 give
        // 30 to 81.
        dc.FrameRect({std::min(m_pressPoint.x(), m_lastPoint.x()),
                      std::min(m_pressPoint.y(), m_lastPoint.y()),
                      std::max(m_pressPoint.x(), m_lastPoint.x()) + 1,
                      std::max(m_pressPoint.y(), m_lastPoint.y()) + 1});
        dc.RestoreClip();
    } else if (m_rowResize >= 0) {
        dc.Line(0, m_lastPoint.y(), width, m_lastPoint.y());
    } else if (m_columnResize >= 0) {
        dc.Line(m_lastPoint.x(), 0, m_lastPoint.x(), height);
    }
    dc.SetRasterMode(oldMode);
    dc.SelectPen(oldPen);
}

void CMidiViewBase::paintEvent(QPaintEvent* /*event*/) {
    // Drawn into an image of the client size first: the play-position line is drawn by exclusive or, which
    // acts on images.
    const int32_t width = GetClientWidth();
    const int32_t height = GetClientHeight();
    if (width <= 0 || height <= 0)
        return;
    // While a worker reads and rearranges the sequence (a conversion into a score) the view shows its empty
    // face, and draws the sequence again once the document is free.
    if (const auto* document = dynamic_cast<const CQuillora4Doc*>(GetDocument());
        document && document->IsBusy()) {
        QPainter(this).fillRect(rect(), palette().window());
        return;
    }
    QImage image(width, height, QImage::Format_RGB32);
    {
        // The inner block ends this painter and its context before the image is used, so that all
        // drawing into the image is finished when it goes to the screen.
        QPainter painter(&image);
        CQtDrawContext dc(painter, false);
        Paint(dc);
    }
    QPainter screen(this);
    screen.drawImage(0, 0, image);
}

void CMidiViewBase::DrawView(IDrawContext& dc) {
    int32_t sx = 0;
    int32_t sy = 0;
    GetScrollPosition(sx, sy);
    const int32_t clientWidth = GetClientWidth();
    const int32_t clientHeight = GetClientHeight();
    const int32_t contentWidth = ScaleToPixels(m_contentLength, m_zoomX);
    const int32_t contentHeight = ScaleToPixels(double(GetTotalRowUnits()), m_zoomY);
    // The client y at which the rows end. The data background stops there, and the white fill from
    // before shows below it.
    const int32_t contentBottom = Clamp32(int64_t(m_rulerHeight) + contentHeight - sy);
    // Every origin set below is relative to the one the context came with, and that one is put
    // back at the end, so the view can also be drawn at an offset.
    const DcPoint origin = dc.GetViewportOrigin();

    const ColorRef oldBrush = dc.SelectBrush(kWhite);
    dc.FillRect({0, 0, clientWidth, clientHeight});
    dc.SelectBrush(m_dataBackground);
    dc.FillRect({m_headerWidth, m_rulerHeight, clientWidth, std::min(clientHeight, contentBottom)});
    dc.SelectBrush(kWhite);
    dc.FillRect({0, m_rulerHeight, m_headerWidth, clientHeight});
    dc.FillRect({0, 0, clientWidth, m_rulerHeight});

    const DcPen oldPen = dc.SelectPen(kFramePen);
    // The frame runs to the end of the content or of the window, whichever is further, so its
    // right side does not cut through the visible ruler.
    dc.FrameRect(
        {0, 0, std::max(Clamp32(int64_t(contentWidth) + m_headerWidth), clientWidth) + 1, m_rulerHeight});
    dc.FrameRect({0, 0, m_headerWidth, std::max(m_rulerHeight, contentBottom) + 1});

    dc.SetTransparentBackground();
    const ColorRef oldText = dc.SetTextColor(kBlack);
    const DcFontHandle rulerFont = dc.CreateFont(m_rulerFont);
    const DcFontHandle rowFont = dc.CreateFont(m_rowFont);

    // The ruler follows the horizontal scroll only and the row headers the vertical one only,
    // which keeps each strip in place along its own edge.
    dc.SetViewportOrigin({origin.x + m_headerWidth - sx, origin.y});
    const DcFontHandle oldFont = dc.SelectFont(rulerFont);
    DrawRuler(dc);
    dc.SetViewportOrigin({origin.x, origin.y + m_rulerHeight - sy});
    dc.SelectFont(rowFont);
    DrawRowHeaders(dc);
    dc.SelectFont(oldFont);
    dc.SetViewportOrigin(origin);
    dc.SelectPen(kFramePen);
    // The strips are drawn without a clip, and their scrolled contents can reach into the corner,
    // so the corner gets its frame after them.
    dc.FrameRect({0, 0, m_headerWidth, m_rulerHeight});

    const DcRect area = GetDataArea();
    dc.SaveClip();
    dc.IntersectClipRect(
        {origin.x + area.left, origin.y + area.top, origin.x + area.right, origin.y + area.bottom});
    dc.SetViewportOrigin({origin.x + m_headerWidth - sx, origin.y + m_rulerHeight - sy});
    // Drawn from back to front: the grey ranges fill their area and would hide grid lines and
    // items if they came later.
    DrawMarkedRanges(dc);
    DrawGrid(dc);
    DrawItems(dc);
    dc.SetViewportOrigin(origin);
    dc.RestoreClip();

    // The previous font was selected again after the row headers, so neither font is still in use
    // by the context when it is deleted.
    dc.DeleteFont(rulerFont);
    dc.DeleteFont(rowFont);
    dc.SetTextColor(oldText);
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

void CMidiViewBase::DrawMeasureNumber(IDrawContext& dc, CMidiSystem* /*system*/, int32_t left, int32_t right,
                                      int32_t number) {
    const DcPen oldPen = dc.SelectPen(kTextPen);
    dc.Line(right, 0, right, m_rulerHeight - 1);
    dc.SelectPen(oldPen);
    // A bar up to three pixels wide gets its dividing line but no number.
    if (right - left - 2 <= 1)
        return;
    const std::u32string text = Utf8ToCodePoints(std::to_string(number));
    const TextExtent extent = dc.GetTextExtent(text);
    const uint32_t oldAlign = dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
    // The text is aligned by its top centre, so x is the middle of the bar, while y needs half of
    // the height left over: a ruler of 20 with text of 12 starts at 4.
    dc.TextOut(left + (right - left) / 2, (m_rulerHeight - extent.cy) / 2, text);
    dc.SetTextAlign(oldAlign);
}

void CMidiViewBase::DrawRuler(IDrawContext& dc) {
    const int32_t first = GetFirstRow();
    if (first < 0 || size_t(first) >= m_rows.size())
        return;
    const DcRect visible = GetVisibleArea();
    const int32_t visibleLeft = visible.left;
    const int32_t visibleRight = visible.right;
    int32_t number = 0;
    const CMidiMeasureRect* last = nullptr;
    for (const std::unique_ptr<CMidiMeasureRect>& cell : m_rows[size_t(first)]) {
        // Counted before the visibility test, so that bars scrolled off to the left still take
        // their numbers.
        ++number;
        last = cell.get();
        const int32_t left = ScaleToPixels(cell->left, m_zoomX);
        const int32_t right = ScaleToPixels(cell->right, m_zoomX);
        if (right < visibleLeft)
            continue;
        if (left > visibleRight)
            return;
        DrawMeasureNumber(dc, cell->GetSystem(), left, right, number);
    }
    if (last == nullptr)
        return;
    // Past the part the ruler goes on with bars of the last bar's length.
    const int64_t length = int64_t(last->right) - last->left;
    if (length <= 0)
        return;
    int64_t tick = last->right;
    for (int bar = 0; bar < kMaxExtraBars && ScaleToPixels(double(tick), m_zoomX) <= visibleRight; ++bar) {
        ++number;
        const int32_t left = ScaleToPixels(double(tick), m_zoomX);
        const int32_t right = ScaleToPixels(double(tick + length), m_zoomX);
        if (right >= visibleLeft)
            DrawMeasureNumber(dc, last->GetSystem(), left, right, number);
        tick += length;
    }
}

void CMidiViewBase::DrawRowHeaders(IDrawContext& dc) {
    const DcRect visible = GetVisibleArea();
    const int32_t visibleTop = visible.top;
    const int32_t visibleBottom = visible.bottom;
    for (int32_t row = std::max(0, GetFirstRow()); row < GetRowEnd() && size_t(row) < m_rows.size(); ++row) {
        if (m_rows[size_t(row)].empty())
            continue;
        // The first cell stands for the whole row, since all cells of a row have the same top and
        // bottom.
        const CMidiMeasureRect& cell = *m_rows[size_t(row)].front();
        const int32_t top = ScaleToPixels(cell.top, m_zoomY);
        const int32_t bottom = ScaleToPixels(cell.bottom, m_zoomY);
        if (top > visibleBottom)
            break;
        if (bottom < visibleTop)
            continue;
        DrawRowHeader(dc, top, bottom, row);
    }
}

void CMidiViewBase::DrawGrid(IDrawContext& dc) {
    const DcRect visible = GetVisibleArea();
    const int32_t visibleLeft = visible.left;
    const int32_t visibleRight = visible.right;
    const int32_t visibleTop = visible.top;
    const int32_t visibleBottom = visible.bottom;
    const int32_t contentWidth = ScaleToPixels(m_contentLength, m_zoomX);
    const int32_t contentHeight = ScaleToPixels(double(GetTotalRowUnits()), m_zoomY);
    const DcPen oldPen = dc.SelectPen(kFramePen);

    // Row separators.
    int64_t units = 0;
    for (int32_t row = GetFirstRow(); row < GetRowEnd(); ++row) {
        // The running total is scaled, not each height, so rounding does not add up and the lines
        // meet the cell edges. Ten rows of 3 units at zoom 0.5 end at pixel 15, while adding
        // rounded heights would give 10 or 20.
        units += std::max(0, GetRowHeight(row));
        const int32_t y = ScaleToPixels(double(units), m_zoomY);
        if (y > visibleBottom)
            break;
        if (y >= visibleTop)
            dc.Line(-1, y, std::max(contentWidth, visibleRight), y);
    }

    // Beat lines and barlines from the first shown row's cells, then on past the part with the last bar.
    auto drawBar = [&](int64_t left, int64_t right, int32_t beat) {
        if (beat > 0) {
            dc.SelectPen(kBeatPen);
            for (int k = 1; k <= kMaxBeatsPerBar; ++k) {
                const int64_t tick = left + int64_t(k) * beat;
                const int32_t x = ScaleToPixels(double(tick), m_zoomX);
                dc.Line(x, 0, x, contentHeight);
                if (tick >= right)
                    break;
            }
        }
        // The barline comes after the beat lines, as the last beat can fall on it: a bar of 0-1920
        // with beats of 480 draws lines at 480, 960, 1440 and 1920, and the barline then covers
        // the last one.
        dc.SelectPen(kBarlinePen);
        const int32_t x = ScaleToPixels(double(right), m_zoomX);
        dc.Line(x, 0, x, contentHeight);
    };
    const int32_t first = GetFirstRow();
    if (first >= 0 && size_t(first) < m_rows.size()) {
        const CMidiMeasureRect* last = nullptr;
        bool stopped = false;
        for (const std::unique_ptr<CMidiMeasureRect>& cell : m_rows[size_t(first)]) {
            // Set even for cells that are skipped, so that after a full walk it is the part's
            // final cell, from which the grid goes on.
            last = cell.get();
            if (ScaleToPixels(cell->right, m_zoomX) < visibleLeft)
                continue;
            if (ScaleToPixels(cell->left, m_zoomX) > visibleRight) {
                stopped = true;
                break;
            }
            drawBar(cell->left, cell->right,
                    cell->GetSystem() != nullptr ? cell->GetSystem()->GetBeatLength() : 0);
        }
        const int64_t length = last != nullptr ? int64_t(last->right) - last->left : 0;
        // If the walk stopped early, the right edge of the view lies within the part and there is
        // nothing to continue.
        if (!stopped && length > 0) {
            const int32_t beat = last->GetSystem() != nullptr ? last->GetSystem()->GetBeatLength() : 0;
            int64_t tick = last->right;
            for (int bar = 0; bar < kMaxExtraBars && ScaleToPixels(double(tick), m_zoomX) <= visibleRight;
                 ++bar) {
                if (ScaleToPixels(double(tick + length), m_zoomX) >= visibleLeft)
                    drawBar(tick, tick + length, beat);
                tick += length;
            }
        }
    }

    // The start position.
    const CMidi* midi = GetMidi();
    // A negative start time draws no line. Coming last, the line lies over any barline at the same
    // tick.
    if (midi != nullptr && midi->GetPlayStartTime() >= 0) {
        dc.SelectPen(kStartPositionPen);
        const int32_t x = ScaleToPixels(midi->GetPlayStartTime(), m_zoomX);
        dc.Line(x, 0, x, contentHeight);
    }
    dc.SelectPen(oldPen);
}

void CMidiViewBase::DrawMarkedRanges(IDrawContext& dc) {
    const ColorRef oldBrush = dc.SelectBrush(kMarkedRangeColour);
    ForEachVisibleCell([&](const CMidiMeasureRect& cell) {
        const CMidiMeasure* measure = cell.GetMeasure();
        if (measure == nullptr || !measure->IsMarked())
            return;
        // The marked range counts from the start of the measure's system, which may hold several bars: each
        // bar's cell shows the part of the range that falls in it.
        const int64_t base = cell.GetSystem() != nullptr ? cell.GetSystem()->GetStartTick() : cell.left;
        // A negative start or end leaves that side open to the edge of the cell. For a system at
        // 3840 with two bars of 1920 and a marked range of 1000 to 2500, the range is 4840-6340:
        // the first cell fills 4840-5760 and the second 5760-6340. Bars outside the range end up
        // with from not below to and draw nothing.
        int64_t from = measure->GetMarkedStart() < 0 ? cell.left : base + measure->GetMarkedStart();
        int64_t to = measure->GetMarkedEnd() < 0 ? cell.right : base + measure->GetMarkedEnd();
        from = std::max<int64_t>(from, cell.left);
        to = std::min<int64_t>(to, cell.right);
        if (from < to)
            dc.FillRect({ScaleToPixels(double(from), m_zoomX), ScaleToPixels(cell.top, m_zoomY),
                         ScaleToPixels(double(to), m_zoomX), ScaleToPixels(cell.bottom, m_zoomY)});
    });
    dc.SelectBrush(oldBrush);
}

void CMidiViewBase::DrawItems(IDrawContext& dc) {
    ForEachVisibleCell([&](const CMidiMeasureRect& cell) { cell.Draw(dc, m_zoomX, m_zoomY); });
}

void CMidiViewBase::ForEachVisibleCell(const std::function<void(const CMidiMeasureRect&)>& visit) const {
    // Rows and cells are in order: the walk skips what lies before the visible area and stops at the first
    // row or cell beyond it, so a long part costs only what shows.
    const DcRect visible = GetVisibleArea();
    const int32_t visibleLeft = visible.left;
    const int32_t visibleRight = visible.right;
    const int32_t visibleTop = visible.top;
    const int32_t visibleBottom = visible.bottom;
    for (int32_t row = std::max(0, GetFirstRow()); row < GetRowEnd() && size_t(row) < m_rows.size(); ++row) {
        const auto& cells = m_rows[size_t(row)];
        if (cells.empty())
            continue;
        if (ScaleToPixels(cells.front()->top, m_zoomY) > visibleBottom)
            break;
        if (ScaleToPixels(cells.front()->bottom, m_zoomY) < visibleTop)
            continue;
        for (const std::unique_ptr<CMidiMeasureRect>& cell : cells) {
            if (ScaleToPixels(cell->right, m_zoomX) < visibleLeft)
                continue;
            if (ScaleToPixels(cell->left, m_zoomX) > visibleRight)
                break;
            visit(*cell);
        }
    }
}

void CMidiViewBase::DrawPlayLine(IDrawContext& dc, int32_t tick) {
    const int32_t x = DocToClient(QPoint(tick, 0)).x();
    const int32_t contentWidth = ScaleToPixels(m_contentLength, m_zoomX);
    // The line is drawn without a clip, so a position scrolled under the row headers, or one past
    // the end of the content, has to be refused here.
    if (x <= m_headerWidth || int64_t(x) > int64_t(m_headerWidth) + contentWidth)
        return;
    const int32_t contentHeight = ScaleToPixels(double(GetTotalRowUnits()), m_zoomY);
    const int32_t pageHeight = std::max(0, GetClientHeight() - m_rulerHeight);
    const DcPen oldPen = dc.SelectPen({kPlayLineXor, 0, PenStyle::Solid});
    const RasterMode oldMode = dc.SetRasterMode(RasterMode::XorPen);
    // The line starts at the top of the ruler and ends with the rows or with the window, whichever
    // comes first.
    dc.Line(x, 0, x, m_rulerHeight + std::min(contentHeight, pageHeight));
    dc.SetRasterMode(oldMode);
    dc.SelectPen(oldPen);
}

// ---- Play position

void CMidiViewBase::ShowPlayPosition(int32_t tick, bool forward, int32_t followMode) {
    if (tick >= 0 && followMode != 0) {
        const int32_t x = DocToClient(QPoint(tick, 0)).x();
        // The view scrolls only once the position has left the data area, so it stands still while
        // the line crosses it. A follow mode of 0 never scrolls.
        if (x < m_headerWidth || x >= GetClientWidth())
            ScrollToTime(tick, forward, followMode, GetClientWidth() / kFollowMarginDivisor);
    }
    m_playPosition = tick < 0 ? -1 : tick;
    // The whole view is drawn anew, so the old line goes with the old picture and need not be
    // taken off by a second exclusive or.
    update();
}

void CMidiViewBase::ScrollToTime(int32_t tick, bool forward, int32_t mode, int32_t margin) {
    // Mode 1 puts the tick at the edge where playback enters, mode 2 near the edge it moves
    // towards. With a width of 600, a header of 50, a margin of 60 and the tick at pixel 2000,
    // mode 1 scrolls to 2000 forward or 1450 backward. Mode 2 scrolls to 1510 forward, which shows
    // the tick at 540, or to 1940 backward, which shows it at 110. Any other mode leaves the view
    // as it is.
    const int64_t x = ScaleToPixels(tick, m_zoomX);
    const int64_t width = GetClientWidth();
    int64_t position = 0;
    if (mode == 1)
        position = forward ? x : x - width + m_headerWidth;
    else if (mode == 2)
        position = forward ? x - width + m_headerWidth + margin : x - margin;
    else
        return;
    ScrollHorz(5, std::max(0, Clamp32(position)));
    update();
}

// ---- Framework

void CMidiViewBase::OnInitialUpdate() {
    if (CMidi* midi = GetMidi()) {
        // The grid in ticks follows the sequence's resolution as it is now.
        midi->SetSnap(midi->GetSnapCommand());
        // A part chosen before the first update is kept.
        if (m_part == nullptr)
            SetPart(midi->GetNextPart(nullptr));
        // Without a score the view goes to mode 1, the written values with editing allowed.
        if (midi->GetScore() == nullptr)
            SetMode(1);
    }
    // The base class comes last, so the grid, the part and the mode are already set when it runs.
    CMidiScrView::OnInitialUpdate();
}

void CMidiViewBase::OnActivateView(bool activate) {
    if (!activate)
        return;
    if (CQuillora4App* app = CQuillora4App::GetApp()) {
        if (CMainFrame* frame = app->GetMainFrame())
            frame->SetViewKind(2, true);
    }
}

void CMidiViewBase::InvalidateItem(const CMidiRect* item) {
    if (item == nullptr)
        return;
    // This rectangle includes the margin for the frame of a marked item, so a frame that appears
    // or disappears is redrawn completely.
    const DcRect rect = GetItemClientRect(item);
    update(
        QRect(rect.left, rect.top, std::max(0, rect.right - rect.left), std::max(0, rect.bottom - rect.top)));
}

void CMidiViewBase::OnUpdate(CView* /*sender*/, intptr_t hint, void* data) {
    // A static_cast from void* adjusts nothing, so senders must pass the address as a CMidiHint*,
    // not as a pointer to the derived hint. The dynamic_casts below then sort out the kind, and
    // null data simply fails them.
    auto* hintData = static_cast<CMidiHint*>(data);
    if (m_part == nullptr) {
        // Without a part only a rebuild has something to do: it empties the rows.
        if (hint == kHintMidiRebuild) {
            RecalcLayout();
            RebuildLayout();
            update();
        }
        return;
    }
    switch (hint) {
    case kHintMidiRebuild: {
        RecalcLayout();
        // The event is remembered, not its rectangle, because RebuildLayout replaces the
        // rectangles. If the event has no rectangle afterwards, nothing is hovered.
        CMidiTrackEvent* hovered = m_hoverItem != nullptr ? m_hoverItem->GetEvent() : nullptr;
        RebuildLayout();
        if (CMidiRect* rect = FindRect(hovered)) {
            m_hoverItem = rect;
            rect->Highlight(true);
        }
        update();
        break;
    }
    case kHintPlayHighlight: {
        auto* highlight = dynamic_cast<CPlayHighlight*>(hintData);
        CMidiTrackEvent* event = highlight != nullptr ? highlight->event : nullptr;
        CMidiTrack* track = event != nullptr ? event->GetTrack() : nullptr;
        // The hint reaches views of other parts too; each reacts only to events of the part it
        // shows.
        if (track == nullptr || track->GetPart() != m_part)
            break;
        // Mode 1 shows the written notes, so the highlight goes to the head of the event's chain,
        // whose rectangle stands for what is being played.
        if (GetMode() == 1)
            event = event->GetChainHead();
        if (CMidiRect* rect = FindRect(event)) {
            rect->Highlight(highlight->on);
            InvalidateItem(rect);
        }
        break;
    }
    case kHintPlayTime: {
        auto* time = dynamic_cast<CPlayTimeHint*>(hintData);
        if (time == nullptr || !time->playing)
            break;
        const int32_t position = time->GetPartPosition(m_part->GetPartIndex());
        // These are the modes of ScrollToTime: normal playback turns the page, while the shuttle
        // keeps the position near the edge it moves towards.
        ShowPlayPosition(position, time->forward, time->shuttle ? 2 : 1);
        // ShowPlayPosition has only queued a redraw; repaint takes the line off at once.
        if (position < 0)
            repaint();
        break;
    }
    case kHintTrackRemoving:
    case kHintTrackRemoved:
    case kHintSelectionChanged:
    case kHintPlayPosition:
        update();
        break;
    case kHintPartRemoving: {
        auto* removal = dynamic_cast<CMidiPartRemoveHint*>(hintData);
        if (removal == nullptr || removal->part != m_part)
            break;
        CMidi* midi = GetMidi();
        // The part after the removed one is preferred, and the one before it is used when the last
        // part goes.
        CMidiPart* next = midi != nullptr ? midi->GetNextPart(m_part) : nullptr;
        if (next == nullptr && midi != nullptr)
            next = midi->GetPrevPart(m_part);
        if (next == nullptr) {
            // Nothing left to show: the rows let go of the part's events now, and the frame closes once the
            // broadcast that brought this hint is over.
            m_part = nullptr;
            RebuildLayout();
            if (CChildFrame* frame = GetParentFrame())
                QTimer::singleShot(0, frame, [frame] { frame->close(); });
            break;
        }
        // The new part must be in place first, as the rebuild reads m_part for both the length and
        // the cells.
        SetPart(next);
        OnUpdate(nullptr, kHintMidiRebuild, nullptr);
        break;
    }
    case kHintPartRemoved:
    case kHintPartInserted:
        // The cells come from this view's own part, so a change among the others needs no new
        // layout, only the title again.
        UpdateTitle();
        break;
    case kHintSynchronize: {
        auto* sync = dynamic_cast<CSynchronizeHint*>(hintData);
        if (sync == nullptr || sync->tick < 0 || sync->partIndex != m_part->GetPartIndex())
            break;
        // The tick goes to the left edge of the data area. Hints for another part or with a
        // negative tick have been dropped above.
        ScrollHorz(5, ScaleToPixels(sync->tick, m_zoomX));
        repaint();
        break;
    }
    case kHintTransportReset: {
        const CMidi* midi = GetMidi();
        // While the sequence plays, records or is paused the position still means something, so
        // the line stays.
        if (midi != nullptr && (midi->IsPlaying() || midi->IsRecording() || midi->IsPaused()))
            break;
        m_playPosition = -1;
        update();
        break;
    }
    default:
        break;
    }
}
