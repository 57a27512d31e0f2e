/*
 * Computes the positions, colours and scroll steps of the track strips from plain numbers, without
 * touching a window or keeping state between calls. Measure turns the template row into column
 * entries relative to the row's left edge, and ControlRect puts such an entry back into a row at
 * any place. ComputeBackground groups placed rows into bands by track. The scroll functions map a
 * code to a new position or value and clamp the result.
 */
#include "ui/playback/TrPlLayout.h"

#include <algorithm>
#include <cstdio>

const std::array<STrPlRect, CTrPlLayout::kKinds>& CTrPlLayout::TemplateRow() {
    // Columns below the console's headings "Track", "Voice", the name, "Chan", "Port", the lock,
    // "Instrument...", "Mute", "Solo", "Volume", its value, "Pan", its value, "Transp.". The name label, the
    // name edit and the staff-name list share one column (only one of them shows).
    static const std::array<STrPlRect, kKinds> row = {{
        {6, 4, 30, 22},    // track number
        {34, 4, 54, 22},   // channel box
        {58, 4, 188, 22},  // name label
        {58, 4, 188, 22},  // name edit
        {58, 4, 188, 22},  // staff-name list
        {192, 4, 226, 22}, // channel
        {230, 4, 256, 22}, // port
        {260, 4, 276, 22}, // lock
        {280, 4, 430, 22}, // instrument
        {436, 4, 452, 22}, // mute
        {458, 4, 474, 22}, // solo
        {480, 4, 580, 22}, // volume
        {582, 4, 606, 22}, // volume value
        {612, 4, 692, 22}, // pan
        {694, 4, 718, 22}, // pan value
        {724, 4, 764, 22}, // transposition
    }};
    return row;
}

CTrPlLayout CTrPlLayout::Measure(const std::array<STrPlRect, kKinds>& controls, int numerator,
                                 int denominator) {
    // The row step starts from the bottom edge, not the height, so the margin above the row counts
    // as well: a bottom of 22 with 1/4 gives 22 + 5 = 27 in whole numbers. A zero denominator
    // means no extra spacing.
    CTrPlLayout layout;
    const int left = controls[0].left;
    for (int kind = 0; kind < kKinds; ++kind) {
        const STrPlRect& control = controls[size_t(kind)];
        // Storing x relative to control 0 lets the same entries serve a row that has been
        // scrolled: the channel box gets 34 - 6 = 28.
        layout.entries[size_t(kind)] = {kind, kind, control.left - left, control.Width()};
    }
    layout.firstRow = controls[0];
    layout.firstRow.right = controls[kKinds - 1].right;
    const int bottom = controls[kKinds - 1].bottom;
    layout.rowStep = bottom + (denominator != 0 ? bottom * numerator / denominator : 0);
    return layout;
}

STrPlRect CTrPlLayout::ControlRect(const STrPlRect& row, const STrPlEntry& entry) {
    STrPlRect r{row.left + entry.x, row.top, row.left + entry.x + entry.width, row.bottom};
    const int h = row.Height();
    // For a row from 4 to 22 the centre is 13 and the height 18. A combo box is then 14 high, from
    // 6 to 20, and a slider 16 high, from 5 to 21.
    const int centre = (row.top + row.bottom) / 2;
    const auto centreHeight = [&](int height) {
        r.top = centre - height / 2;
        r.bottom = r.top + height;
    };
    switch (entry.kind) {
    case KindLock:
    case KindMute:
    case KindSolo: {
        const int side = std::min(r.Width(), r.Height());
        const int x = r.left + (r.Width() - side) / 2;
        // The zero top and bottom are placeholders which centreHeight replaces; it only reads the
        // centre and the side, both worked out before.
        r = {x, 0, x + side, 0};
        centreHeight(side);
        break;
    }
    case KindNumber:
    case KindNameLabel:
    case KindNameEdit:
    case KindVolumeText:
    case KindPanText:
        r.Offset(0, 2);
        break;
    case KindStaffName:
    case KindChannel:
    case KindPort:
    case KindInstrument:
    case KindTransposition:
        centreHeight(ComboHeight(h));
        break;
    case KindVolume:
    case KindPan:
        centreHeight(SliderHeight(h));
        break;
    default:
        break;
    }
    return r;
}

std::string CTrPlLayout::RowNumberText(int partIndex, int trackIndex, int partCount) {
    // Two ints with their signs, the colon and the final zero need at most 24 characters, so the
    // buffer cannot overflow.
    char text[32];
    if (partCount >= 3)
        std::snprintf(text, sizeof text, "%d:%d", partIndex + 1, trackIndex);
    else
        std::snprintf(text, sizeof text, "%d", trackIndex);
    return text;
}

STrPlBackground CTrPlLayout::ComputeBackground(const std::vector<STrPlRowPlace>& rows,
                                               const STrPlRect& client, int contentTop) {
    STrPlBackground background;
    // Without rows this is already the answer: the whole client area in the dark brush and an
    // empty brush list.
    background.rest = client;
    background.restBrush = 1;
    if (rows.empty())
        return background;

    // Runs of rows of one track: [first, last] row indices.
    std::vector<std::pair<size_t, size_t>> runs;
    // Only neighbouring rows are joined, so tracks in the order A, A, B, A give three runs, the
    // last one light again.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (runs.empty() || rows[i].track != rows[runs.back().second].track)
            runs.push_back({i, i});
        else
            runs.back().second = i;
    }
    int top = contentTop;
    // Serves as the last band's overhang when there is no meeting of two bands to take it from.
    int gap = 5;
    background.rowBrush.resize(rows.size());
    for (size_t b = 0; b < runs.size(); ++b) {
        const int brush = int(b % 2);
        int bottom = rows[runs[b].first].rect.bottom;
        for (size_t i = runs[b].first; i <= runs[b].second; ++i) {
            bottom = std::max(bottom, rows[i].rect.bottom);
            background.rowBrush[i] = brush;
        }
        int end;
        if (b + 1 < runs.size()) {
            // The border lies two thirds of the way down to the next band's first row. A bottom of
            // 22 and a next top of 31 give (22 + 62) / 3 = 28 and a gap of 6, so a last row ending
            // at 49 has its band end at 55.
            end = (bottom + 2 * rows[runs[b + 1].first].rect.top) / 3;
            gap = end - bottom;
        } else {
            end = bottom + gap;
        }
        background.bands.push_back({{client.left, top, client.right, end}, brush});
        top = end;
    }
    background.restBrush = 1 - background.bands.back().brush;
    // When the bands reach past the client area the rest gets height 0 instead of a negative one.
    background.rest = {client.left, top, client.right, std::max(top, client.bottom)};
    return background;
}

int CTrPlLayout::VerticalScrollTarget(int code, int pos, int current, int maximum, int rowStep) {
    int target = current;
    switch (code) {
    case LineUp:
        target = current - rowStep;
        break;
    case LineDown:
        target = current + rowStep;
        break;
    case PageUp:
        target = current - kPageRows * rowStep;
        break;
    case PageDown:
        target = current + kPageRows * rowStep;
        break;
    case Top:
        target = 0;
        break;
    case Bottom:
        target = maximum;
        break;
    case ThumbPosition:
    case ThumbTrack:
        target = pos;
        break;
    default:
        break;
    }
    // std::clamp needs its upper bound not to be below the lower one, hence the inner max. A page
    // up from 54 with a step of 27 aims at 54 - 135 = -81 and stops at 0.
    return std::clamp(target, 0, std::max(0, maximum));
}

int CTrPlLayout::HorizontalScrollTarget(int code, int pos, int current, int maximum) {
    int target = current;
    switch (code) {
    case LineUp:
        target = current - kLinePixels;
        break;
    case LineDown:
        target = current + kLinePixels;
        break;
    case PageUp:
        target = current - kPagePixels;
        break;
    case PageDown:
        target = current + kPagePixels;
        break;
    case Top:
        target = 0;
        break;
    case Bottom:
        target = maximum;
        break;
    case ThumbPosition:
    case ThumbTrack:
        // The division drops what is short of a full step in either direction: from 20, a thumb at
        // 47 gives 40, while one at 15 stays at 20.
        target = current + (pos - current) / kLinePixels * kLinePixels;
        break;
    default:
        break;
    }
    return std::clamp(target, 0, std::max(0, maximum));
}

int CTrPlLayout::ScrollMaximum(int contentExtent, int clientExtent) {
    return std::max(0, contentExtent - clientExtent);
}

int CTrPlLayout::SliderValue(int code, int pos, int current) {
    int value = current;
    switch (code) {
    case LineUp:
        value = current - 1;
        break;
    case LineDown:
        value = current + 1;
        break;
    case PageUp:
        value = current - kValuePage;
        break;
    case PageDown:
        value = current + kValuePage;
        break;
    case ThumbPosition:
    case ThumbTrack:
        value = pos;
        break;
    case Top:
        value = 0;
        break;
    case Bottom:
        value = kValueMax;
        break;
    default:
        break;
    }
    // Steps near the ends stop there: a page down from 125 aims at 135 and gives 127.
    return std::clamp(value, 0, kValueMax);
}

bool CTrPlLayout::CommitsWhenStopped(int code) {
    // A drag sends many ThumbTrack codes, which are not written; its ThumbPosition is, and so is
    // an EndScroll that follows page steps.
    return code == LineUp || code == LineDown || code == ThumbPosition || code == EndScroll;
}
