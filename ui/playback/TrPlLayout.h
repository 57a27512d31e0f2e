#pragma once

#include <array>
#include <string>
#include <vector>

// The arithmetic of the track strips, apart from any window: the row template measured into column entries,
// the rectangles of one row's controls, the alternating colour bands behind the rows, the row number text,
// the scroll steps of the strips window and of the volume and pan sliders.

// A rectangle as the strips window keeps it: right and bottom lie just outside.
struct STrPlRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    void Offset(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    bool operator==(const STrPlRect&) const = default;
};

// One column of a row: its kind, its id offset from the row's base id, its left edge relative to the row's
// left edge and its width.
struct STrPlEntry {
    int kind = 0;
    int idOffset = 0;
    int x = 0;
    int width = 0;
    bool operator==(const STrPlEntry&) const = default;
};

// A colour band: rows of one track, full client width; brush 0 the light one, 1 the dark one.
struct STrPlBand {
    STrPlRect rect;
    int brush = 0;
};

// What the background of the strips window shows: the bands, each row's brush (in row order) and the area
// below the last band with its brush.
struct STrPlBackground {
    std::vector<STrPlBand> bands;
    std::vector<int> rowBrush;
    STrPlRect rest;
    int restBrush = 1;
};

// One row as the background sees it: the track it belongs to (any key that tells tracks apart) and its
// rectangle.
struct STrPlRowPlace {
    const void* track = nullptr;
    STrPlRect rect;
};

class CTrPlLayout {
public:
    static constexpr int kKinds = 16;
    // The kinds of a row's controls, in column order.
    enum EKind {
        KindNumber = 0,
        KindChannelBox = 1,
        KindNameLabel = 2,
        KindNameEdit = 3,
        KindStaffName = 4,
        KindChannel = 5,
        KindPort = 6,
        KindLock = 7,
        KindInstrument = 8,
        KindMute = 9,
        KindSolo = 10,
        KindVolume = 11,
        KindVolumeText = 12,
        KindPan = 13,
        KindPanText = 14,
        KindTransposition = 15
    };
    // Scroll codes of the strips window's bars and of the row sliders.
    enum EScrollCode {
        LineUp = 0,
        LineDown = 1,
        PageUp = 2,
        PageDown = 3,
        ThumbPosition = 4,
        ThumbTrack = 5,
        Top = 6,
        Bottom = 7,
        EndScroll = 8
    };
    // The vertical and horizontal steps of the strips window: a line scrolls one row (vertically) or 10
    // pixels, a page five rows or 100 pixels; the horizontal thumb moves in steps of 10 pixels.
    static constexpr int kPageRows = 5;
    static constexpr int kLinePixels = 10;
    static constexpr int kPagePixels = 100;
    // Volume and pan run over 0..127; a page of a row slider is 10.
    static constexpr int kValueMax = 127;
    static constexpr int kValuePage = 10;
    // The slider's thumb travels inside the slider less this many pixels on the left and the right.
    static constexpr int kSliderInset = 3;

    // Our layout of template 181: one row of sixteen controls, kind k at index k, in client pixels.
    static const std::array<STrPlRect, kKinds>& TemplateRow();

    // Measures a template row: entry k = {k, k, left of control k − left of control 0, width of control k};
    // the first row runs from control 0's rectangle to the right edge of control 15; a row advances by b +
    // b × numerator / denominator, b the bottom of control 15.
    static CTrPlLayout Measure(const std::array<STrPlRect, kKinds>& controls, int numerator = 1,
                               int denominator = 4);

    // The rectangle of a row's control of an entry: the column over the row's height; a check box (lock,
    // mute, solo) a square of the smaller side centred in it; a combo box 4/5 of the row high and a slider
    // 7/8, centred on the row's centre; a text 2 pixels down.
    static STrPlRect ControlRect(const STrPlRect& row, const STrPlEntry& entry);
    // The height of a combo box's field and of a slider in a row of height h.
    static int ComboHeight(int h) { return 4 * h / 5; }
    static int SliderHeight(int h) { return (7 * h + 4) / 8; }

    // The top of the row after count rows: the window's natural height.
    int NextRowTop(int count) const { return firstRow.top + count * rowStep; }

    // The row number: the track's index in its part, or "part:track" (part counted from 1) when the
    // sequence has three parts or more.
    static std::string RowNumberText(int partIndex, int trackIndex, int partCount);

    // The background of the rows: consecutive rows of one track make a band over the full client width,
    // bands alternate light (first) and dark; two bands meet at (bottom of the earlier + 2 × top of the
    // later's first row) / 3; the first band starts at the content's top; the last one reaches below its
    // last row by the last meeting gap (5 pixels with one band); the rest of the client area takes the other
    // brush (the dark one when there are no rows).
    static STrPlBackground ComputeBackground(const std::vector<STrPlRowPlace>& rows, const STrPlRect& client,
                                             int contentTop);

    // Scroll positions (0 = the content's start at the client's start) after a scroll code: vertically by
    // rows, horizontally by pixels (the thumb in steps of 10 from the current position); clamped to
    // 0..maximum.
    static int VerticalScrollTarget(int code, int pos, int current, int maximum, int rowStep);
    static int HorizontalScrollTarget(int code, int pos, int current, int maximum);
    // The largest scroll position: how far the content reaches past the client area, never below 0.
    static int ScrollMaximum(int contentExtent, int clientExtent);

    // A row slider's value after a scroll code: lines ±1, pages ±10, the thumb codes the position, top 0 and
    // bottom 127, others unchanged; clamped to 0..127.
    static int SliderValue(int code, int pos, int current);
    // While the sequence is stopped, which codes write the value into the sequence: line steps, the thumb's
    // release and the end of scrolling. The others only move what is shown.
    static bool CommitsWhenStopped(int code);

    std::array<STrPlEntry, kKinds> entries{};
    STrPlRect firstRow;
    int rowStep = 0;
};
