/*
 * Draws the bars of a MIDI view as cells filled with event rectangles and finds the rectangle
 * under a point. A cell owns its rectangles; AddRect records each one with its event, if it has
 * one, under the view's key, and ClearRects takes the record back before deleting. Tied rectangles
 * refer to each other by plain pointers that the two link setters keep two-sided, and bounds and
 * highlighting walk them through ChainOf. Coordinates stay in document units relative to the cell,
 * and drawing and hit testing turn them into pixels with the same ScaleToPixels.
 */
#include "ui/midi/MidiMeasureRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiTrackEvent.h"
#include "score/layout/MusicFontCache.h"
#include "ui/midi/MidiViewBase.h"

namespace {

// The cell's sign of a repeated measure is sized from the scaled cell height: one staff space of the music
// font per eighth of it, so the sign stays inside the cell at every vertical zoom.
constexpr int32_t kCellHeightPerStaffSpace = 8;

// The pieces of a tie chain, this one first, then its previous pieces, then its next pieces. A chain
// closed into a ring is walked once.
std::vector<CMidiRect*> ChainOf(CMidiRect* start) {
    std::vector<CMidiRect*> pieces{start};
    auto seen = [&pieces](CMidiRect* piece) {
        return std::find(pieces.begin(), pieces.end(), piece) != pieces.end();
    };
    // The search for pieces already collected ends the walk in a ring: with A, B, C linked in a
    // circle and A as start, going back collects C and B and stops at A, and the forward walk then
    // adds nothing.
    for (CMidiRect* piece = start->GetPreviousPiece(); piece != nullptr && !seen(piece);
         piece = piece->GetPreviousPiece())
        pieces.push_back(piece);
    for (CMidiRect* piece = start->GetNextPiece(); piece != nullptr && !seen(piece);
         piece = piece->GetNextPiece())
        pieces.push_back(piece);
    return pieces;
}

const void* ViewKey(const CMidiViewBase* view) {
    return static_cast<const void*>(view);
}

} // namespace

int32_t ScaleToPixels(double units, double zoom) {
    const double pixels = units * zoom;
    // Only NaN differs from itself. It has to be caught here, because clamp would let it through
    // and converting it to an integer is undefined.
    if (!(pixels == pixels))
        return 0;
    // Both 32-bit limits are exact in a double, so the clamped value fits: the range is
    // -2147483648 to 2147483647. Truncation goes toward zero, so 2.7 gives 2 and -2.7 gives -2.
    const double limit = double(std::numeric_limits<int32_t>::max());
    return int32_t(std::clamp(std::trunc(pixels), -limit - 1, limit));
}

// ---- CMidiRect

CMidiRect::CMidiRect(CMidiTrackEvent* event, int32_t left, int32_t top, int32_t right, int32_t bottom)
    : left(left), top(top), right(right), bottom(bottom), m_event(event) {}

CMidiRect::~CMidiRect() {
    // Never leave a neighbour pointing at a destroyed piece.
    SetNextPiece(nullptr);
    // The neighbours are not joined to each other: deleting B from A-B-C leaves A and C as
    // separate chains.
    SetPreviousPiece(nullptr);
}

// Repairs up to two old links before making the new one. With A-B and C-D linked,
// A.SetNextPiece(D) clears B's previous and C's next, then links A-D. Null only cuts the link.
// Setting the fields directly would leave one-sided links, and a destroyed piece could then still
// be pointed at.
void CMidiRect::SetNextPiece(CMidiRect* next) {
    if (m_next == next)
        return;
    if (m_next != nullptr && m_next->m_previous == this)
        m_next->m_previous = nullptr;
    m_next = next;
    if (next == nullptr)
        return;
    // The new next piece leaves the chain it was in, so no link is ever one-sided.
    if (next->m_previous != nullptr && next->m_previous != this && next->m_previous->m_next == next)
        next->m_previous->m_next = nullptr;
    next->m_previous = this;
}

// Mirror image of SetNextPiece: the former previous piece and the new one's former next piece both
// lose their links.
void CMidiRect::SetPreviousPiece(CMidiRect* previous) {
    if (m_previous == previous)
        return;
    if (m_previous != nullptr && m_previous->m_next == this)
        m_previous->m_next = nullptr;
    m_previous = previous;
    if (previous == nullptr)
        return;
    if (previous->m_next != nullptr && previous->m_next != this && previous->m_next->m_previous == previous)
        previous->m_next->m_previous = nullptr;
    previous->m_next = this;
}

DcRect CMidiRect::GetBounds() const {
    DcRect bounds;
    bool first = true;
    // The cast only lets ChainOf take the piece; nothing is changed. Each piece is moved by its
    // own cell's corner, since a tie can cross a bar: a piece from 0 to 100 in a cell at 480
    // counts as 480 to 580. A piece without a cell is taken unmoved.
    for (const CMidiRect* piece : ChainOf(const_cast<CMidiRect*>(this))) {
        const int32_t dx = piece->m_cell != nullptr ? piece->m_cell->left : 0;
        const int32_t dy = piece->m_cell != nullptr ? piece->m_cell->top : 0;
        const DcRect moved{piece->left + dx, piece->top + dy, piece->right + dx, piece->bottom + dy};
        if (first) {
            bounds = moved;
            first = false;
        } else {
            bounds.left = std::min(bounds.left, moved.left);
            bounds.top = std::min(bounds.top, moved.top);
            bounds.right = std::max(bounds.right, moved.right);
            bounds.bottom = std::max(bounds.bottom, moved.bottom);
        }
    }
    return bounds;
}

void CMidiRect::Highlight(bool on) {
    // The highlight is a count, so two calls with on need two with off before the colour goes
    // back. An off too many stays at 0.
    for (CMidiRect* piece : ChainOf(this))
        piece->m_highlight = std::max(0, piece->m_highlight + (on ? 1 : -1));
}

void CMidiRect::Draw(IDrawContext& dc, double zoomX, double zoomY, bool outlineAll) const {
    // A selected event is drawn lit even with a highlight count of 0.
    const bool lit = m_highlight > 0 || (m_event != nullptr && m_event->IsSelected());
    const int32_t x0 = ScaleToPixels(left, zoomX);
    const int32_t y0 = ScaleToPixels(top, zoomY);
    int32_t x1 = ScaleToPixels(right, zoomX);
    const int32_t y1 = ScaleToPixels(bottom, zoomY);
    // The last piece stops a pixel short, leaving a gap before the next note.
    if (m_next == nullptr)
        x1 -= 1;
    const ColorRef oldBrush = dc.SelectBrush(lit ? highlightColour : fillColour);
    dc.FillRect({x0, y0, x1, y1});
    dc.SelectBrush(oldBrush);

    const bool marked = m_event != nullptr && m_event->IsMarked();
    if (!marked && !outlineAll)
        return;
    // Without a mark the outline uses the pen already selected, which is the white one when the
    // cell's Draw calls this. A marked event brings its own pen and has to put the old one back at
    // the end.
    DcPen oldPen;
    if (marked)
        oldPen = dc.SelectPen({frameColour, 2, PenStyle::Solid});
    // The pieces of a tie chain read as one joined bar: inner ends have no frame.
    dc.Line(x0, y0, x1, y0);
    // The closing line lies one pixel inside the shortened right edge: a last piece scaled to 100
    // gets x1 = 99 and its line at 98.
    if (m_next == nullptr)
        dc.Line(x1 - 1, y0, x1 - 1, y1);
    dc.Line(x0, y1 - 1, x1, y1 - 1);
    if (m_previous == nullptr)
        dc.Line(x0, y0, x0, y1);
    if (marked)
        dc.SelectPen(oldPen);
}

// ---- CMidiMeasureRect

CMidiMeasureRect::CMidiMeasureRect(CMidiMeasure* measure, CMidiViewBase* view, int32_t left, int32_t top,
                                   int32_t right, int32_t bottom)
    : left(left), top(top), right(right), bottom(bottom), m_measure(measure), m_view(view) {}

CMidiMeasureRect::~CMidiMeasureRect() {
    ClearRects();
}

void CMidiMeasureRect::AddRect(std::unique_ptr<CMidiRect> rect) {
    if (!rect)
        return;
    rect->SetCell(this);
    // This must come before the move below, which leaves rect null. The event keeps a plain
    // pointer, so ClearRects has to remove it before the rectangle is deleted.
    if (CMidiTrackEvent* event = rect->GetEvent())
        event->SetViewRecord(ViewKey(m_view), rect.get());
    m_rects.push_back(std::move(rect));
}

void CMidiMeasureRect::ClearRects() {
    for (std::unique_ptr<CMidiRect>& rect : m_rects) {
        CMidiTrackEvent* event = rect->GetEvent();
        // The event's record for this view may by now be another rectangle, for instance one added
        // later for the same event. Only a record that is still this rectangle is removed.
        if (event != nullptr && event->FindViewRecord(ViewKey(m_view)) == rect.get())
            event->RemoveViewRecord(ViewKey(m_view));
        rect->SetPreviousPiece(nullptr);
        rect->SetNextPiece(nullptr);
        rect.reset();
    }
    m_rects.clear();
}

CMidiRect* CMidiMeasureRect::HitTest(int32_t x, int32_t y, double zoomX, double zoomY) const {
    // Cell corner and rectangle are scaled separately, as in Draw, so that truncation falls the
    // same way in both. With left 480 and zoom 0.25 the cell starts at pixel 120, and x = 150
    // becomes cx = 30.
    const int32_t cx = x - ScaleToPixels(left, zoomX);
    const int32_t cy = y - ScaleToPixels(top, zoomY);
    // Where rectangles overlap or share an edge, the one added first wins, although Draw paints
    // later ones over it.
    for (const std::unique_ptr<CMidiRect>& rect : m_rects) {
        if (cx >= ScaleToPixels(rect->left, zoomX) && cx <= ScaleToPixels(rect->right, zoomX) &&
            cy >= ScaleToPixels(rect->top, zoomY) && cy <= ScaleToPixels(rect->bottom, zoomY))
            return rect.get();
    }
    return nullptr;
}

bool CMidiMeasureRect::Contains(int32_t x, int32_t y, double zoomX, double zoomY) const {
    return x >= ScaleToPixels(left, zoomX) && x <= ScaleToPixels(right, zoomX) &&
           y >= ScaleToPixels(top, zoomY) && y <= ScaleToPixels(bottom, zoomY);
}

void CMidiMeasureRect::Draw(IDrawContext& dc, double zoomX, double zoomY) const {
    const DcPen oldPen = dc.SelectPen({MakeColorRef(255, 255, 255), 0, PenStyle::Solid});
    const int32_t x0 = ScaleToPixels(left, zoomX);
    const int32_t y0 = ScaleToPixels(top, zoomY);
    if (m_measure != nullptr && m_measure->GetRepeatLast()) {
        // A measure that repeats the one before shows only the repeat sign, whatever events it holds.
        const int32_t x1 = ScaleToPixels(right, zoomX);
        const int32_t y1 = ScaleToPixels(bottom, zoomY);
        // A cell 40 pixels high gives a staff space of 5. Below 8 pixels the division yields 0,
        // which is raised to 1.
        const int32_t space = std::max(1, (y1 - y0) / kCellHeightPerStaffSpace);
        const ColorRef oldText = dc.SetTextColor(MakeColorRef(0, 0, 0));
        const uint32_t oldAlign = dc.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
        CMusicFontCache font;
        font.Prepare(&dc, space, space, 100.0);
        font.DrawMeasureMark(x0 + (x1 - x0) / 2, y0 + (y1 - y0) / 2);
        font.Detach();
        dc.SetTextAlign(oldAlign);
        dc.SetTextColor(oldText);
    } else {
        const DcPoint origin = dc.GetViewportOrigin();
        // The rectangles draw relative to their cell, so the origin is moved by the cell's corner
        // on top of the caller's origin. It must be restored afterwards, or the next cell would be
        // shifted by this one's position.
        dc.SetViewportOrigin({origin.x + x0, origin.y + y0});
        for (const std::unique_ptr<CMidiRect>& rect : m_rects)
            rect->Draw(dc, zoomX, zoomY, outlineAll);
        dc.SetViewportOrigin(origin);
    }
    dc.SelectPen(oldPen);
}
