#pragma once

#include <QRect>
#include <cstdint>

class QColor;

// Codes and styles shared by the playback console's owner-drawn controls (image buttons, bitmap sliders,
// pop-up combo boxes). The values are the standard scroll-bar, combo-box and window codes, so a parent reads
// a slider's or a combo's notification the way it reads a standard control's.

// What a slider reports to its parent (the first value of its Scrolled signal).
enum ScrollCode : int {
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};

// What a pop-up combo box reports to its parent (its Notified signal).
enum ComboNotification : int {
    CBN_SELCHANGE = 1,
    CBN_KILLFOCUS = 4,
    CBN_EDITCHANGE = 5,
    CBN_SELENDOK = 9,
    CBN_SELENDCANCEL = 10,
};

// Creation styles the kit reads.
enum KitStyle : uint32_t {
    // Slider: vertical instead of horizontal.
    SBS_VERT = 0x1,
    // Combo box kinds (the low four bits) and sorting.
    CBS_SIMPLE = 0x1,
    CBS_DROPDOWN = 0x2,
    CBS_DROPDOWNLIST = 0x3,
    CBS_SORT = 0x100,
    // Window: shown on creation.
    WS_TABSTOP = 0x00010000,
    WS_VISIBLE = 0x10000000,
    WS_CHILD = 0x40000000,
};

// A list operation that failed (no such item, no list).
constexpr int LB_ERR = -1;

// The parts of a slider's scroll information that GetScrollInfo fills.
enum ScrollInfoMask : uint32_t {
    SIF_RANGE = 0x1,
    SIF_PAGE = 0x2,
    SIF_POS = 0x4,
    SIF_TRACKPOS = 0x10,
    SIF_ALL = 0x17,
};

struct SScrollInfo {
    uint32_t fMask = 0;
    int nMin = 0;
    int nMax = 0;
    uint32_t nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

// A rectangle by its edges, right and bottom exclusive: the form the kit's geometry arithmetic is written in.
struct SKitRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    static SKitRect FromQRect(const QRect& r) {
        return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    }
    bool operator==(const SKitRect&) const = default;
};

// Adds delta to each of the red, green and blue bytes of a colour (0x00BBGGRR) and clamps each to 0..255;
// the top byte of the result is 0. The console derives its text and background shades with it.
uint32_t ShiftColor(uint32_t colour, int delta);
// The same for a QColor (its alpha is kept).
QColor ShiftColor(const QColor& colour, int delta);
