// CMidiViewBase: hover and cursor, the start position, marking with a band, resizing the ruler, the header
// column, rows and bars, the zoom tool, auto-scroll, the shuttle and the view commands.
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>

#include "app/Document.h"
#include "app/Jukebox.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiHints.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrackEvent.h"
#include "midi/playback/MidiTransport.h"
#include "score/instruments/InstrumentTable.h"
#include "score/structure/Score.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "ui/midi/MidiFileDialog.h"
#include "ui/midi/MidiMeasureRect.h"
#include "ui/midi/MidiSystemDialog.h"
#include "ui/midi/MidiViewBase.h"
#include "ui/score/PaletteManager.h"

namespace {

constexpr uint32_t kCommandFileSettings = 22418;
constexpr uint32_t kCommandUndo = 57643;
constexpr uint32_t kCommandRedo = 57644;
constexpr uint32_t kCommandUndoList = 34110;
constexpr uint32_t kCommandRedoList = 34111;
constexpr uint32_t kCommandZoomMode = 375;
constexpr uint32_t kCommandShuttle = 32924;
// Undo labels.
constexpr uint32_t kLabelChangeKeySignature = 44069;
constexpr uint32_t kLabelChangeFileSettings = 44201;
// The auto-scroll timer and its period.
constexpr int kAutoScrollTimer = 2;
// The period only sets how often scrolling is tried. The distance comes from AutoScrollStep, which
// returns a longer step the further the pointer is outside the data area.
constexpr int kAutoScrollPeriodMs = 10;
// A band of at most this many pixels each way counts as a click of the zoom tool.
constexpr int32_t kZoomClickPixels = 5;
// One click of the zoom tool zooms by this factor.
constexpr double kZoomToolFactor = 1.5;
// Leaving the zoom tool when the restored mode still holds it selects this mode.
constexpr uint32_t kModeAfterZoom = 0x100000;
// Status bar pane of the pointer's time.
constexpr int kTimePane = 2;

// One value shared by all MIDI views, so switching the shuttle in one view also changes what a
// press does in the others.
bool g_shuttleOn = false;

// A coordinate lies on an edge at e from two pixels before it to one after it.
bool OnEdge(int32_t coordinate, int32_t edge) {
    // Four pixels hit an edge: for an edge at 20 these are 18, 19, 20 and 21.
    return edge - 2 <= coordinate && coordinate <= edge + 1;
}

// Returns null when there is no application object or it has no frame yet, so each caller tests
// the result.
CMainFrame* MainFrame() {
    CQuillora4App* app = CQuillora4App::GetApp();
    return app != nullptr ? app->GetMainFrame() : nullptr;
}

} // namespace

bool CMidiViewBase::IsShuttleOn() {
    return g_shuttleOn;
}

void CMidiViewBase::SetShuttleOn(bool on) {
    g_shuttleOn = on;
}

bool CMidiViewBase::IsZoomMode() {
    // The tool mode lives in the palette, not in the view, so the answer can change between a
    // press and its release. OnLButtonUp asks again instead of remembering it.
    return (CPaletteManager::Get().GetToolMode() & CPaletteManager::ModeZoom) != 0;
}

// OnLButtonDown sets one of the three flags and OnLButtonUp clears them all. While one is set,
// OnMouseMove leaves the hover state alone and a double click is ignored.
bool CMidiViewBase::IsTracking() const {
    return m_resizing || m_banding || m_shuttleTracking;
}

void CMidiViewBase::SetStartPosition(int32_t tick) {
    CMidi* midi = GetMidi();
    if (midi == nullptr)
        return;
    midi->SetPlayStartTime(SnapTime(tick, 0));
    UpdateMidiViews(kHintPlayPosition, nullptr);
}

// Only adds marks; events that were marked before and lie outside the band stay marked.
void CMidiViewBase::MarkInRect(const DcRect& clientRect) {
    int32_t sx = 0;
    int32_t sy = 0;
    GetScrollPosition(sx, sy);
    // Client pixels become scrolled data pixels: with a header of 50 and a scroll position of 300,
    // a client x of 150 becomes 400.
    const DcRect band{clientRect.left - m_headerWidth + sx, clientRect.top - m_rulerHeight + sy,
                      clientRect.right - m_headerWidth + sx, clientRect.bottom - m_rulerHeight + sy};
    bool found = false;
    int32_t earliest = 0;
    // The first row can be negative and the layout can hold fewer rows than GetRowEnd says, so
    // both ends of the loop are limited.
    for (int32_t row = std::max(0, GetFirstRow()); row < GetRowEnd() && size_t(row) < m_rows.size(); ++row) {
        const auto& cells = m_rows[size_t(row)];
        if (cells.empty())
            continue;
        // The first cell stands for the whole row. Rows run from top to bottom, so once one starts
        // below the band the rest do too, and the loop can stop.
        if (ScaleToPixels(cells.front()->top, m_zoomY) > band.bottom)
            break;
        if (ScaleToPixels(cells.front()->bottom, m_zoomY) < band.top)
            continue;
        for (const std::unique_ptr<CMidiMeasureRect>& cell : cells) {
            // Event rectangles are relative to their cell, so the cell's corner is scaled first
            // and added to each scaled side.
            const int32_t cellX = ScaleToPixels(cell->left, m_zoomX);
            const int32_t cellY = ScaleToPixels(cell->top, m_zoomY);
            for (const std::unique_ptr<CMidiRect>& rect : cell->GetRects()) {
                const DcRect scaled{cellX + ScaleToPixels(rect->left, m_zoomX),
                                    cellY + ScaleToPixels(rect->top, m_zoomY),
                                    cellX + ScaleToPixels(rect->right, m_zoomX),
                                    cellY + ScaleToPixels(rect->bottom, m_zoomY)};
                // Touching edges count as meeting. A band with no width or height, left by a click
                // without a drag, can therefore still mark the event under it.
                const bool meets = scaled.left <= band.right && band.left <= scaled.right &&
                                   scaled.top <= band.bottom && band.top <= scaled.bottom;
                CMidiTrackEvent* event = rect->GetEvent();
                if (!meets || event == nullptr)
                    continue;
                event->Mark();
                // The start position follows the same time the view works with: the notated time
                // in mode 1, otherwise the event's own time.
                const int32_t time = GetMode() == 1 ? event->GetNotatedTime() : event->GetTime();
                if (!found || time < earliest)
                    earliest = time;
                // A separate flag is needed because 0 is a valid earliest time and could not stand
                // for "nothing found".
                found = true;
            }
        }
    }
    // With no event in the band the start goes to the band's left edge, turned back into ticks:
    // 350 pixels at a zoom of 0.175 give tick 2000.
    if (!found)
        earliest = ScaleToPixels(band.left, 1.0 / m_zoomX);
    SetStartPosition(earliest);
}

// ---- Hover and cursor

void CMidiViewBase::OnSetCursor(QPoint point) {
    // m_rowResize and m_columnResize name the edge being dragged. Working them out again here
    // would lose that edge before OnLButtonUp uses it.
    if (m_resizing)
        return;
    if (IsZoomMode()) {
        m_hoverItem = nullptr;
        setCursor(CPaletteManager::Get().GetCursor());
        return;
    }
    int32_t sx = 0;
    int32_t sy = 0;
    GetScrollPosition(sx, sy);
    // The point is taken into scrolled data pixels once; cells, row edges and barlines are all
    // compared in this space, while the ruler and header edges use the client point.
    const int32_t px = point.x() + sx - m_headerWidth;
    const int32_t py = point.y() + sy - m_rulerHeight;
    CMidiRect* old = m_hoverItem;
    if (old != nullptr)
        old->Highlight(false);
    m_prevHoverItem = old;
    m_hoverItem = nullptr;
    // In both fields -1 means no edge and 0 the ruler's or header column's own edge. A value from
    // 1 up counts the shown rows or the bars, so 3 is the third one's far edge.
    m_rowResize = -1;
    m_columnResize = -1;
    Qt::CursorShape shape = Qt::ArrowCursor;
    // Past both borders only items are searched, otherwise only edges. With a header of 50 and a
    // ruler of 20, the point (50, 100) still grabs the header edge, while (51, 100) already looks
    // for an item.
    if (point.x() > m_headerWidth && point.y() > m_rulerHeight) {
        // The first hit in row order wins. The inner break leaves only the cells of one row; the
        // test of m_hoverItem in the loop condition ends the search over the rows.
        for (int32_t row = std::max(0, GetFirstRow());
             row < GetRowEnd() && size_t(row) < m_rows.size() && m_hoverItem == nullptr; ++row) {
            for (const std::unique_ptr<CMidiMeasureRect>& cell : m_rows[size_t(row)]) {
                if (!cell->Contains(px, py, m_zoomX, m_zoomY))
                    continue;
                if (CMidiRect* item = cell->HitTest(px, py, m_zoomX, m_zoomY)) {
                    m_hoverItem = item;
                    item->Highlight(true);
                    break;
                }
            }
        }
    } else {
        if (OnEdge(point.y(), m_rulerHeight)) {
            shape = Qt::SizeVerCursor;
            m_rowResize = 0;
        }
        if (point.x() < m_headerWidth && point.y() > m_rulerHeight) {
            // Heights are summed in row units and the sum is scaled, so rounding does not add up
            // from row to row. Three rows of 100 units at a zoom of 0.25 have their edges at 25,
            // 50 and 75.
            int64_t units = 0;
            int32_t count = 0;
            for (int32_t row = GetFirstRow(); row < GetRowEnd(); ++row) {
                // A negative height counts as zero, so an edge never lies above the one before it.
                units += std::max(0, GetRowHeight(row));
                ++count;
                if (OnEdge(py, ScaleToPixels(double(units), m_zoomY))) {
                    shape = Qt::SizeVerCursor;
                    m_rowResize = count;
                    break;
                }
            }
        }
        if (OnEdge(point.x(), m_headerWidth)) {
            shape = Qt::SizeHorCursor;
            m_columnResize = 0;
        }
        // The bars are taken from the cells of the first shown row, the same row OnLButtonUp uses
        // to find the dragged barline again.
        const int32_t first = GetFirstRow();
        if (point.y() < m_rulerHeight && point.x() > m_headerWidth && first >= 0 &&
            size_t(first) < m_rows.size()) {
            int32_t number = 0;
            for (const std::unique_ptr<CMidiMeasureRect>& cell : m_rows[size_t(first)]) {
                ++number;
                if (OnEdge(px, ScaleToPixels(cell->right, m_zoomX))) {
                    shape = Qt::SizeHorCursor;
                    m_columnResize = number;
                    break;
                }
            }
        }
    }
    // Repainting is limited to a real change of item. Either pointer may be null here, so
    // InvalidateItem has to accept null.
    if (m_hoverItem != old) {
        // The text is replaced only when a new item is found; moving to an empty place keeps the
        // last one.
        if (m_hoverItem != nullptr)
            SetToolTipText(GetItemTip(m_hoverItem));
        InvalidateItem(old);
        InvalidateItem(m_hoverItem);
    }
    setCursor(shape);
}

// ---- Auto-scroll

QPoint CMidiViewBase::AutoScrollStep(QPoint point) const {
    // The step is half the pixels beyond the edge, cut to what is left to scroll. A pointer 40
    // pixels left of the area asks for -20, but at scroll position 12 it gets -12. One pixel
    // outside gives 0 because the integer division drops the half.
    int32_t sx = 0;
    int32_t sy = 0;
    GetScrollPosition(sx, sy);
    const DcRect area = GetDataArea();
    const int32_t maxX = GetMaxScrollPos(kHorz);
    const int32_t maxY = GetMaxScrollPos(kVert);
    // The horizontal sides are tested first and each returns at once, so a pointer beyond a corner
    // scrolls only sideways, even when there is nothing left to scroll that way.
    if (point.x() <= area.left) {
        if (sx > 0)
            return {std::max((point.x() - area.left) / 2, -sx), 0};
        return {0, 0};
    }
    if (point.x() >= area.right) {
        if (sx < maxX)
            return {std::min((point.x() - area.right) / 2, maxX - sx), 0};
        return {0, 0};
    }
    if (point.y() <= area.top) {
        if (sy > 0)
            return {0, std::max((point.y() - area.top) / 2, -sy)};
        return {0, 0};
    }
    if (point.y() >= area.bottom && sy < maxY)
        return {0, std::min((point.y() - area.bottom) / 2, maxY - sy)};
    return {0, 0};
}

void CMidiViewBase::timerEvent(QTimerEvent* event) {
    // An id of 0 means that no auto-scroll timer runs. Other timers belong to the base class.
    if (event->timerId() != m_autoScrollTimer || m_autoScrollTimer == 0) {
        CMidiScrView::timerEvent(event);
        return;
    }
    // Qt sends no move events while the pointer rests, so the timer repeats the move at the
    // current cursor position and a held pointer keeps scrolling.
    const QPoint point = mapFromGlobal(QCursor::pos());
    if (AutoScrollStep(point) != QPoint(0, 0))
        OnMouseMove(0, point.x(), point.y());
}

// ---- Buttons

void CMidiViewBase::OnLButtonDown(uint32_t /*flags*/, QPoint point) {
    // Kept in client pixels, so OnMouseMove has to shift it whenever the view scrolls during a
    // band.
    m_pressPoint = point;
    m_lastPoint = point;
    const DcRect area = GetDataArea();
    const bool inData =
        point.x() >= area.left && point.x() < area.right && point.y() >= area.top && point.y() < area.bottom;
    if (!IsZoomMode()) {
        // The edge comes from the last OnSetCursor call, not from this point, so a press relies on
        // the hover state being up to date. An edge goes before the shuttle and the band.
        if (m_rowResize >= 0 || m_columnResize >= 0) {
            m_resizing = true;
            m_firstMove = true;
            // With the mouse grabbed, moves and the release reach this view even when the pointer
            // leaves it. OnLButtonUp lets it go again.
            grabMouse();
        } else if (IsShuttleOn() && point.x() > m_headerWidth) {
            CMidi* midi = GetMidi();
            if (midi != nullptr && !IsJukeboxPlaying()) {
                // Normal playback is stopped before the shuttle starts; a shuttle that already
                // runs is kept and only moved.
                if (!midi->IsShuttlePlaying()) {
                    midi->Stop();
                    midi->PlayShuttle();
                }
                // The transport is asked for after PlayShuttle, so the one in use now is moved.
                // Points left of the part's start go to tick 0.
                if (CMidiTransport* transport = midi->FindTransport())
                    transport->Locate(std::max(0, ClientToDoc(point).x()));
                m_shuttleTracking = true;
                grabMouse();
            }
        } else if (inData && GetMode() == 1) {
            // Without the zoom tool a band can be drawn only in mode 1. In other modes a press in
            // the data area sets no flag, and its release counts as a plain click.
            m_banding = true;
            m_firstMove = true;
            grabMouse();
        }
    } else if (inData) {
        m_banding = true;
        m_firstMove = true;
        grabMouse();
    }
    // Bands and the shuttle scroll by timer, resizing does not. The test for 0 keeps a second
    // press from starting another timer and losing the id of the first.
    if (IsTracking() && !m_resizing && m_autoScrollTimer == 0)
        m_autoScrollTimer = startTimer(kAutoScrollPeriodMs);
}

void CMidiViewBase::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    QPoint point(x, y);
    if (m_part != nullptr) {
        if (CMainFrame* frame = MainFrame())
            frame->SetPaneText(kTimePane, m_part->FormatTime(std::max(0, ClientToDoc(point).x())));
    }
    if (m_resizing || m_banding) {
        const QPoint step = AutoScrollStep(point);
        if (m_banding && step != QPoint(0, 0)) {
            // The band keeps its corner on the same document point while the view scrolls under it.
            int32_t sx = 0;
            int32_t sy = 0;
            GetScrollPosition(sx, sy);
            // AutoScrollStep has already cut the step to the scroll range, so the sum is a valid
            // position.
            ScrollHorz(5, sx + step.x());
            ScrollVert(5, sy + step.y());
            // Example: a step of -6 takes the scroll position from 100 to 94, and a press point at
            // 200 moves to 206. Both sums are 300, the same place in the document.
            m_pressPoint -= step;
            point -= step;
        } else if (m_resizing && m_rowResize > 0) {
            point -= step;
        }
        m_firstMove = false;
        m_lastPoint = point;
        update();
    } else if (m_shuttleTracking) {
        // The view scrolls before the tick is worked out below, because ClientToDoc depends on the
        // scroll position.
        const QPoint step = AutoScrollStep(point);
        if (step != QPoint(0, 0)) {
            int32_t sx = 0;
            int32_t sy = 0;
            GetScrollPosition(sx, sy);
            ScrollHorz(5, sx + step.x());
            ScrollVert(5, sy + step.y());
            point -= step;
        }
        CMidi* midi = GetMidi();
        // The shuttle may have ended while the button was down; then the drag no longer moves the
        // transport.
        if (midi != nullptr && midi->IsShuttlePlaying()) {
            if (CMidiTransport* transport = midi->FindTransport())
                transport->ShuttleTo(std::max(0, ClientToDoc(point).x()));
        }
    }
    CMidiScrView::OnMouseMove(flags, point.x(), point.y());
    // During a drag the hover state is frozen, which also keeps the edge chosen at the press.
    if (!IsTracking())
        OnSetCursor(point);
}

void CMidiViewBase::OnLButtonUp(uint32_t /*flags*/, QPoint point) {
    // The timer goes first so that no late tick sends a move into the finished drag. The id
    // returns to 0 because OnLButtonDown starts a timer only then.
    if (m_autoScrollTimer != 0) {
        killTimer(m_autoScrollTimer);
        m_autoScrollTimer = 0;
    }
    // Ordering the corners lets a drag go in any direction and still give left <= right and top <=
    // bottom.
    const DcRect band{std::min(m_pressPoint.x(), point.x()), std::min(m_pressPoint.y(), point.y()),
                      std::max(m_pressPoint.x(), point.x()), std::max(m_pressPoint.y(), point.y())};
    const bool zoomMode = IsZoomMode();
    // Both sides must exceed the limit: a band of 40 by 5 pixels is still a click of the zoom
    // tool.
    const bool bigBand =
        band.right - band.left > kZoomClickPixels && band.bottom - band.top > kZoomClickPixels;
    const int32_t first = GetFirstRow();
    const bool firstRowValid = first >= 0 && first < GetRowEnd();
    // Three outcomes follow: a finished resize or band, a plain click or shuttle end, and a
    // zoom-tool click. The size of a band matters only to the zoom tool.
    if ((m_resizing && firstRowValid) || (m_banding && (!zoomMode || bigBand))) {
        if (m_banding && zoomMode) {
            const QPoint from = ClientToDoc(QPoint(band.left, band.top));
            const QPoint to = ClientToDoc(QPoint(band.right, band.bottom));
            // At least one tick and one unit, since both are divisors below.
            const double ticks = std::max(1, to.x() - from.x());
            const double units = std::max(1, to.y() - from.y());
            // The band is stretched to fill the data area, each axis on its own: 700 pixels of
            // width over 2000 ticks give a zoom of 0.35. The band's middle becomes the new centre.
            ZoomAt((GetClientWidth() - m_headerWidth) / ticks, (GetClientHeight() - m_rulerHeight) / units,
                   (band.left + band.right) / 2, (band.top + band.bottom) / 2);
        } else if (m_banding) {
            MarkInRect(band);
            if (CDocument* document = GetDocument())
                document->UpdateAllViews(nullptr, kHintSelectionChanged, nullptr);
        } else {
            // The old factors are kept because SetRowHeight writes m_zoomY itself, before anything
            // is laid out for it.
            const double oldZoomX = m_zoomX;
            const double oldZoomY = m_zoomY;
            double zoomX = m_zoomX;
            double zoomY = m_zoomY;
            if (m_rowResize == 0) {
                SetRulerHeight(m_rulerHeight + point.y() - m_pressPoint.y());
                update();
                // Clearing the flag skips the zoom step below; the ruler's height changes no zoom.
                m_resizing = false;
            } else if (m_rowResize > 0) {
                // m_rowResize counts from 1, so with first 0 the value 3 means row 2.
                const int32_t row = first + m_rowResize - 1;
                // The pointer's way is in pixels and the height in row units: 10 pixels at a zoom
                // of 0.25 add 40 units.
                SetRowHeight(row, GetRowHeight(row) + int32_t((point.y() - m_pressPoint.y()) / m_zoomY));
                zoomY = m_zoomY;
            } else if (m_columnResize == 0) {
                SetHeaderWidth(m_headerWidth + point.x() - m_pressPoint.x());
                update();
                m_resizing = false;
            } else if (m_columnResize > 0 && size_t(first) < m_rows.size() &&
                       size_t(m_columnResize) <= m_rows[size_t(first)].size()) {
                // The dragged barline lands under the pointer: the zoom is the barline's new pixel position
                // divided by its tick.
                const CMidiMeasureRect& cell = *m_rows[size_t(first)][size_t(m_columnResize - 1)];
                // A barline at tick 0 cannot set a zoom, as its tick is the divisor. Example: a
                // barline at tick 1920 and zoom 0.175 lies at pixel 336; dragged 48 pixels to the
                // right it gives 384 / 1920 = 0.2.
                if (cell.right > 0)
                    zoomX = double(ScaleToPixels(cell.right, m_zoomX) + point.x() - m_pressPoint.x()) /
                            cell.right;
            }
            if (m_resizing) {
                // The old factors are put back first, so SetZoom starts from the zoom the view is
                // really laid out with and sees the new one as a change.
                m_zoomX = oldZoomX;
                m_zoomY = oldZoomY;
                SetZoom(zoomX, zoomY);
            }
        }
    } else if (!zoomMode) {
        if (m_shuttleTracking) {
            CMidi* midi = GetMidi();
            if (midi != nullptr && midi->IsShuttlePlaying()) {
                CMidiTransport* transport = midi->FindTransport();
                // The position is read before Stop and set again afterwards, so playback stays
                // where the shuttle was released. The transport is looked up anew because the old
                // pointer may not outlive Stop.
                const int32_t position = transport != nullptr ? transport->GetPosition() : 0;
                midi->Stop();
                if (CMidiTransport* stopped = midi->FindTransport())
                    stopped->Locate(position);
            }
            m_shuttleTracking = false;
        } else {
            // A plain click moves the start position and clears the marks; views are told of the
            // selection only after the marks are gone.
            SetStartPosition(ClientToDoc(point).x());
            if (CMidi* midi = GetMidi())
                midi->UnmarkAll(true);
            if (CDocument* document = GetDocument())
                document->UpdateAllViews(nullptr, kHintSelectionChanged, nullptr);
        }
    } else {
        // A click in the header column zooms only the rows, one in the ruler only the time. For
        // the axis that keeps its zoom the centre of the data area is passed, because ZoomAt
        // centres the point it gets and this one is there already.
        const DcRect area = GetDataArea();
        const bool inHeader = point.x() < m_headerWidth;
        const bool inRuler = point.y() < m_rulerHeight;
        ZoomAt(inHeader ? m_zoomX : m_zoomX * kZoomToolFactor, inRuler ? m_zoomY : m_zoomY * kZoomToolFactor,
               inHeader ? (area.left + area.right) / 2 : point.x(),
               inRuler ? (area.top + area.bottom) / 2 : point.y());
    }
    // All flags must be cleared whichever branch ran; one left set would keep IsTracking true and
    // block hovering and double clicks.
    m_banding = false;
    m_resizing = false;
    m_shuttleTracking = false;
    releaseMouse();
    update();
}

void CMidiViewBase::OnRButtonUp(uint32_t /*flags*/, QPoint point) {
    // The right button zooms out by the factor the left one zooms in by, so one click of each
    // gives the old zoom back unless a limit was reached.
    if (!IsZoomMode())
        return;
    const DcRect area = GetDataArea();
    const bool inHeader = point.x() < m_headerWidth;
    const bool inRuler = point.y() < m_rulerHeight;
    ZoomAt(inHeader ? m_zoomX : m_zoomX / kZoomToolFactor, inRuler ? m_zoomY : m_zoomY / kZoomToolFactor,
           inHeader ? (area.left + area.right) / 2 : point.x(),
           inRuler ? (area.top + area.bottom) / 2 : point.y());
}

void CMidiViewBase::OnLButtonDblClk(uint32_t /*flags*/, QPoint point) {
    // Qt delivers the first press and release before the double click, so OnLButtonUp has already
    // handled them as a single click.
    if (IsZoomMode() || IsTracking())
        return;
    if (point.x() < m_headerWidth && point.y() < m_rulerHeight) {
        OnFileSettings();
        return;
    }
    // What remains is the ruler to the right of the header column; double clicks on rows and on
    // the data area do nothing here.
    if (point.y() >= m_rulerHeight || point.x() <= m_headerWidth)
        return;
    int32_t sx = 0;
    int32_t sy = 0;
    GetScrollPosition(sx, sy);
    // GetSystemAt expects scrolled pixels, not ticks, so ClientToDoc would give the wrong unit.
    CMidiSystem* system = GetSystemAt(point.x() + sx - m_headerWidth);
    CMidi* midi = GetMidi();
    COperationTransaction* transaction = midi != nullptr ? midi->GetTransaction() : nullptr;
    if (system == nullptr || m_part == nullptr || transaction == nullptr)
        return;
    CMidiSystemDialog dialog(system, this);
    if (!dialog.DoModal())
        return;
    // The transaction begins only after the dialog was accepted, so cancelling records nothing.
    // Time signature, key and tempo share this one transaction and its label.
    transaction->Begin(kLabelChangeKeySignature);
    // Values of zero or less leave the time signature as it is; the tempo follows the same rule,
    // while the key is passed on each time.
    if (dialog.GetNumerator() > 0 && dialog.GetDenominator() > 0)
        system->ChangeTimeSignature(transaction, dialog.GetNumerator(), dialog.GetDenominator());
    system->ChangeKeySignature(transaction, dialog.GetKey(), dialog.GetMode());
    if (dialog.GetTempo() > 0)
        system->SetTempo(transaction, CMidiTempo::ConvertTempo(dialog.GetTempo()));
    // The changes are applied while the transaction is still open; the layout and the views follow
    // once it has ended.
    m_part->ApplyChanges(true);
    transaction->End();
    m_part->RelayoutScore();
    if (CDocument* document = GetDocument())
        document->UpdateAllViews(nullptr, kHintMidiRebuild, nullptr);
}

void CMidiViewBase::OnHScroll(int code, int32_t position) {
    // The base scrolls first, as the tick sent to the other views is read from the new scroll
    // position.
    CMidiScrView::OnHScroll(code, position);
    if (m_part == nullptr || !IsSameTimeRange())
        return;
    // The corner where the header column and the ruler end is the left edge of the data area, so
    // this is the first tick on screen.
    const int32_t tick = ClientToDoc(QPoint(m_headerWidth, m_rulerHeight)).x();
    if (tick < 0)
        return;
    // The hint lives on the stack and is valid only during the call; a view that needs it later
    // has to copy the values.
    CSynchronizeHint hint(m_part->GetPartIndex(), tick);
    UpdateMidiViews(kHintSynchronize, &hint);
}

// ---- Qt events

void CMidiViewBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(uint32_t(event->buttons()), event->position().toPoint());
    // Accepting the event for every button keeps it from going on to the parent widget.
    event->accept();
}

void CMidiViewBase::mouseReleaseEvent(QMouseEvent* event) {
    // On a release Qt's buttons() no longer contains the button that was let go, so button()
    // decides which one it was.
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(uint32_t(event->buttons()), event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(uint32_t(event->buttons()), event->position().toPoint());
    event->accept();
}

void CMidiViewBase::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(uint32_t(event->buttons()), event->position().toPoint());
    event->accept();
}

bool CMidiViewBase::event(QEvent* event) {
    return CMidiScrView::event(event);
}

// ---- Commands

void CMidiViewBase::OnFileSettings() {
    CMidi* midi = GetMidi();
    CMidiSystem* system = m_part != nullptr ? m_part->GetFirstSystem() : nullptr;
    COperationTransaction* transaction = midi != nullptr ? midi->GetTransaction() : nullptr;
    // This test also covers m_part and midi: a system exists only with a part and a transaction
    // only with a MIDI object, so both can be used below.
    if (system == nullptr || transaction == nullptr)
        return;
    CMidiFileDialog dialog(m_part, this);
    if (!dialog.DoModal())
        return;
    transaction->Begin(kLabelChangeFileSettings);
    if (dialog.GetNumerator() > 0 && dialog.GetDenominator() > 0)
        system->ChangeTimeSignature(transaction, dialog.GetNumerator(), dialog.GetDenominator());
    system->ChangeKeySignature(transaction, dialog.GetKey(), dialog.GetMode());
    if (dialog.GetTempo() > 0)
        system->SetTempo(transaction, CMidiTempo::ConvertTempo(dialog.GetTempo()));
    // The resolution changes in the same transaction as the signatures and the tempo, and only for
    // a positive value.
    if (dialog.GetTicksPerQuarter() > 0)
        midi->SetResolution(transaction, dialog.GetTicksPerQuarter());
    m_part->ApplyChanges(true);
    transaction->End();
    m_part->RelayoutScore();
    m_part->RelayoutScore();
    if (CScore* score = midi->GetScore())
        score->GetInstrumentTable().SetInstrumentSet(dialog.GetNameSet());
    if (CDocument* document = GetDocument())
        document->UpdateAllViews(nullptr, kHintMidiRebuild, nullptr);
}

void CMidiViewBase::UndoRedo(bool redo) {
    // The history belongs to CQuillora4Doc. The cast gives null for another kind of document and
    // for none at all.
    auto* document = dynamic_cast<CQuillora4Doc*>(GetDocument());
    if (document == nullptr)
        return;
    COperationHistory& history = document->GetHistory();
    // A result of 0 means that nothing was undone or redone, so the costly relayout and the
    // rebuilding of the views are skipped.
    if (redo ? history.Redo() == 0 : history.Undo() == 0)
        return;
    // The score is laid out before the views are told, so they rebuild from its new state.
    if (CScore* score = document->GetScore())
        score->Relayout(nullptr);
    document->UpdateAllViews(nullptr, kHintMidiRebuild, nullptr);
}

void CMidiViewBase::OnUndo() {
    UndoRedo(false);
}

void CMidiViewBase::OnRedo() {
    UndoRedo(true);
}

void CMidiViewBase::OnZoomMode() {
    CPaletteManager& palette = CPaletteManager::Get();
    if ((palette.GetToolMode() & CPaletteManager::ModeZoom) != 0) {
        // Only the exclusive mode bits are restored; the mask keeps other bits of the saved word
        // out.
        palette.SetModeFlags(CPaletteManager::ExclusiveModes,
                             palette.GetSavedMode() & CPaletteManager::ExclusiveModes);
        if ((palette.GetToolMode() & CPaletteManager::ModeZoom) != 0)
            palette.SetModeFlags(CPaletteManager::ExclusiveModes, kModeAfterZoom);
    } else {
        // The current mode must be saved before the next call replaces it, or leaving the zoom
        // tool would have nothing to return to.
        palette.SetSavedMode(palette.GetToolMode() & CPaletteManager::ExclusiveModes);
        palette.SetModeFlags(CPaletteManager::ExclusiveModes, CPaletteManager::ModeZoom);
    }
    palette.RefreshCursor(false, false, false);
    if (CDocument* document = GetDocument())
        document->UpdateAllViews(nullptr, kHintMidiRebuild, nullptr);
}

void CMidiViewBase::OnShuttle() {
    SetShuttleOn(!IsShuttleOn());
    if (!IsShuttleOn()) {
        // -1 is the value the field starts with, standing for no play position.
        m_playPosition = -1;
        update();
    }
}

void CMidiViewBase::AddViewBaseCommands() {
    // The history is looked up on each call instead of being stored, so the handlers follow the
    // view's current document and cope with having none.
    auto history = [this]() -> COperationHistory* {
        auto* document = dynamic_cast<CQuillora4Doc*>(GetDocument());
        return document != nullptr ? &document->GetHistory() : nullptr;
    };
    AddCommand(
        kCommandFileSettings, [this] { OnFileSettings(); },
        [this](CCmdUI& ui) {
            // The same first system that OnFileSettings needs; that method makes its own check
            // again, as it can also be called by a double click.
            if (m_part != nullptr && m_part->GetFirstSystem() != nullptr)
                ui.Enable(true);
            else
                ui.Disable("Needs a MIDI part");
        });
    AddCommand(
        kCommandUndo, [this] { OnUndo(); },
        [history](CCmdUI& ui) {
            if (history() != nullptr && history()->CanUndo())
                ui.Enable(true);
            else
                ui.Disable("Nothing to undo");
        });
    AddCommand(
        kCommandRedo, [this] { OnRedo(); },
        [history](CCmdUI& ui) {
            if (history() != nullptr && history()->CanRedo())
                ui.Enable(true);
            else
                ui.Disable("Nothing to redo");
        });
    AddCommand(kCommandUndoList, [this] {
        // The list is chosen by the id of the single-step command: kCommandUndo here, kCommandRedo
        // for the other list.
        if (CMainFrame* frame = MainFrame())
            frame->ShowUndoRedoList(kCommandUndo, this);
    });
    AddCommand(
        kCommandRedoList,
        [this] {
            if (CMainFrame* frame = MainFrame())
                frame->ShowUndoRedoList(kCommandRedo, this);
        },
        [history](CCmdUI& ui) {
            if (history() != nullptr && history()->CanRedo())
                ui.Enable(true);
            else
                ui.Disable("Nothing to redo");
        });
    AddCommand(
        kCommandZoomMode, [this] { OnZoomMode(); },
        [](CCmdUI& ui) {
            ui.Enable(true);
            // The check mark reads the palette's mode directly, so it is right even when the mode
            // was changed elsewhere.
            ui.SetCheck(IsZoomMode() ? 1 : 0);
        });
    AddCommand(
        kCommandShuttle, [this] { OnShuttle(); },
        [](CCmdUI& ui) {
            ui.Enable(true);
            ui.SetCheck(IsShuttleOn() ? 1 : 0);
        });
}
