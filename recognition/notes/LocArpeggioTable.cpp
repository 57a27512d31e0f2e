/*
 * Gathers the pieces of wavy lines on a page into candidates and later hands them out to chords as
 * arpeggios. AddBox joins a piece to a candidate or stores it, then has UpdateStaveRange record
 * the staves it reaches. FileArpeggios runs once the chords are in the page result, asking
 * FindEntry for a candidate for each event. The mean width kept by AddBox is the yardstick for
 * both joining and matching, and the parallel arrays share one index, valid below the count.
 */
#include "recognition/notes/LocArpeggioTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/Stave.h"
#include "recognition/symbols/LocPageHub.h"
#include "score/model/VerticalEventChunk.h"

namespace {
// A chord takes a candidate whose right edge lies within this many mean doubled widths of its left edge.
constexpr double kChordReach = 1.5;

// The lines of hub stave n at column x; false when the stave has no record or no lines.
bool StaveLinesAt(const CLocPageHub& hub, int n, int x, TStaveLines& lines) {
    const CLocStave* record = hub.GetStave(n);
    const TStave* stave = record ? record->GetParams().GetStave() : nullptr;
    if (!stave)
        return false;
    lines = TStaveLines{};
    lines.x = x;
    InterpolateStaveLines(lines, *stave);
    return lines.lineCount > 0;
}
} // namespace

TShortRect ShortBoxFromRect(const TPixelRect& rect) {
    return TShortRect{ClampToShort(rect.left), ClampToShort(rect.top), ClampToShort(rect.right),
                      ClampToShort(rect.bottom)};
}

TPixelRect RectFromShortBox(const TShortRect& box) {
    return TPixelRect{box.left, box.top, box.right, box.bottom};
}

void CLocArpeggioTable::StoreAt(int i, const TShortRect& box) {
    m_boxes[std::size_t(i)] = box;
}

int CLocArpeggioTable::AddBox(int left, int top, int right, int bottom, int stave) {
    const int n = std::clamp(int(m_count), 0, kCapacity);
    const double width = double(right) - double(left);
    // The mean is updated before the box is merged or stored, so a box that is dropped counts too.
    m_meanDoubledWidth = (2.0 * width + n * m_meanDoubledWidth) / (n + 1);
    // The tolerance is two mean widths and already includes the new box: widths 10 and then 14,
    // stored as two candidates, give 20 and then (28 + 20) / 2 = 24.
    const double reach = m_meanDoubledWidth;
    const TShortRect box = ShortBoxFromRect(TPixelRect{left, top, right, bottom});
    for (int i = 0; i < n; ++i) {
        TShortRect& candidate = m_boxes[std::size_t(i)];
        const bool sameColumn = std::abs(double(candidate.left) - box.left) < reach;
        if (!sameColumn)
            continue;
        // The distance counts both ways, so the pieces may be apart or overlap a little. At a
        // reach of 24, a candidate with top 100 takes a box with bottom 90 and gets that box's
        // top; its left and right stay as they were.
        if (std::abs(double(candidate.top) - box.bottom) < reach) {
            // The box continues the candidate upwards.
            candidate.top = box.top;
            UpdateStaveRange(stave, i);
            return 1;
        }
        if (std::abs(double(candidate.bottom) - box.top) < reach) {
            // The box continues the candidate downwards.
            candidate.bottom = box.bottom;
            UpdateStaveRange(stave, i);
            return 1;
        }
    }
    if (n >= kCapacity)
        return 0;
    StoreAt(n, box);
    m_used[std::size_t(n)] = 0;
    // FileArpeggios empties the table by its count alone, so a reused slot can still hold an old
    // pointer. Without this line a new candidate would be linked to an earlier candidate's
    // arpeggio.
    m_lastArpeggio[std::size_t(n)] = nullptr;
    m_count = n + 1;
    UpdateStaveRange(stave, n);
    return 1;
}

void CLocArpeggioTable::UpdateStaveRange(int stave, int i) {
    if (i < 0 || i >= kCapacity)
        return;
    const TShortRect& box = m_boxes[std::size_t(i)];
    int first = stave, last = stave;
    if (m_hub) {
        TStaveLines lines;
        if (stave > 0 && StaveLinesAt(*m_hub, stave - 1, box.left, lines) &&
            box.top < lines.GetLineY(lines.lineCount - 1))
            first = stave - 1;
        if (stave < m_hub->GetStaveCount() - 1 && StaveLinesAt(*m_hub, stave + 1, box.left, lines) &&
            lines.GetLineY(0) < box.bottom)
            last = stave + 1;
    }
    m_firstStave[std::size_t(i)] = int16_t(first);
    m_lastStave[std::size_t(i)] = int16_t(last);
}

int CLocArpeggioTable::FindEntry(int stave, const TPixelRect& chord) const {
    const int n = std::clamp(int(m_count), 0, kCapacity);
    for (int i = 0; i < n; ++i) {
        const TShortRect& box = m_boxes[std::size_t(i)];
        if (m_used[std::size_t(i)] ||
            (m_firstStave[std::size_t(i)] != stave && m_lastStave[std::size_t(i)] != stave))
            continue;
        // At a mean doubled width of 24 the chord's left edge must lie less than 36 pixels from
        // the candidate's right edge, on either side of it. Rows that only touch count as meeting.
        if (std::abs(double(chord.left) - box.right) < kChordReach * m_meanDoubledWidth &&
            chord.right > box.right && box.bottom >= chord.top && chord.bottom >= box.top)
            return i;
    }
    return -1;
}

int CLocArpeggioTable::FileArpeggios(CRecogPageResult& pageResult, int cursor) {
    const int n = std::clamp(int(m_count), 0, kCapacity);
    int stave = 0; // the hub's numbering: staves counted over the systems in order
    std::vector<CVerticalEventChunk*> events;
    for (int s = 0; s < pageResult.GetSystemCount(); ++s) {
        // A failure here leaves the arpeggios already inserted for earlier staves in the page
        // result.
        if (!pageResult.SelectSystem(cursor, s))
            return 0;
        const int staves = pageResult.GetCursorStaveCount(cursor);
        if (staves <= 0)
            return 0;
        for (int k = 0; k < staves; ++k, ++stave) {
            if (!pageResult.SelectStave(cursor, k))
                return 0;
            pageResult.CollectLineEvents(cursor, events);
            for (CVerticalEventChunk* event : events) {
                const TPixelRect chord{event->GetLeft(), event->GetTop(), event->GetRight(),
                                       event->GetBottom()};
                const int i = FindEntry(stave, chord);
                if (i < 0)
                    continue;
                CArpeggioChunk* made = pageResult.InsertArpeggio(
                    cursor, event, RectFromShortBox(m_boxes[std::size_t(i)]), m_lastArpeggio[std::size_t(i)]);
                // A failed insertion leaves the candidate unused, so a later chord of this stave
                // may still take it.
                if (!made)
                    continue;
                m_lastArpeggio[std::size_t(i)] = made;
                m_used[std::size_t(i)] = 1;
            }
            // A candidate serves one chord per stave but may serve again on the next; its last
            // arpeggio is kept as the link for that.
            std::fill(m_used.begin(), m_used.begin() + n, uint8_t(0));
        }
    }
    // With a count of 0 the next AddBox gives the old mean no weight, so the mean needs no
    // clearing.
    m_count = 0;
    return 1;
}

void CLocArpeggioTable::Reset() {
    m_count = 0;
    m_meanDoubledWidth = 0.0;
    m_boxes.fill(TShortRect{});
    m_firstStave.fill(0);
    m_lastStave.fill(0);
    m_used.fill(0);
    m_lastArpeggio.fill(nullptr);
}

bool CLocArpeggioTable::Append(const TShortRect& box) {
    if (m_count < 0 || m_count >= kCapacity)
        return false;
    // The stave range and the mean width are not touched here. FindEntry depends on both, and with
    // the mean of 0 that Reset leaves it matches nothing.
    StoreAt(m_count, box);
    m_used[std::size_t(m_count)] = 0;
    m_lastArpeggio[std::size_t(m_count)] = nullptr;
    ++m_count;
    return true;
}
