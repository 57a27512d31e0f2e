// The flags at a stem's free end: how many leave the stem, found by rules on the ink right of the stem and
// confirmed by the flag net, and the projection-based flag bands that hymnal fonts are counted with.
#include <algorithm>
#include <array>
#include <vector>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/Stave.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Flags: the most one stem end carries by the rules, and the most a chord's note value can take.
constexpr int kMaxFlagPeaks = 6;
constexpr int kMaxFlags = 5;
// Flag net classes: one to five flags, and no flag.
constexpr int kFlagNetOneFlag = 202;
constexpr int kFlagNetFiveFlags = 206;
constexpr int kFlagNetNoFlag = 171;
// Flags: from this many flags counted by the rules on, the count stands without the net. The net's table
// learnt single flags and bare stem ends only: it tells one flag from none, and it answers "no flag" for
// most stems of two or three flags.
constexpr int kFlagsPastTheNet = 2;
// A flag the peak rule counts on the stem's own ink stands without the net from this many on: the net's table
// learnt one engraver's flags and calls many of another's "no flag". The thin-flag search's single flag,
// which a neighbouring head can mimic, still needs the net's word.
constexpr int kPeakFlagsPastTheNet = 1;
// Column probes: a trace ends after this many probes in a row find only white.
constexpr int kTraceWhiteProbes = 3;
// Windows: the thin-flag search gives up after this many windows.
constexpr int kThinFlagWindows = 3;

// The stave measures the flag rules are scaled by.
struct TFlagMeasures {
    int spacing = 0;   // line spacing
    int height = 0;    // stave height, top line to bottom line
    int lines = 0;     // line count of the stave's first section
    int thickness = 0; // summed thickness of the stave's lines
};

// False when the stave gives no usable spacing, height or line count (the count then finds nothing).
bool GetFlagMeasures(const CLocStaveParams& params, TFlagMeasures& m) {
    const TStave* stave = params.GetStave();
    if (stave == nullptr)
        return false;
    m.spacing = stave->spacing;
    m.height = params.GetStaveHeight();
    m.lines = std::clamp(int(stave->sections[0].lineCount), 0, TStaveLines::kMaxLines);
    m.thickness = stave->lineBandLevel;
    return m.spacing > 0 && m.height > 0 && m.lines > 0;
}

TShortRect PageRect(const TPageBitmap& page) {
    TShortRect rect;
    rect.Set(0, 0, page.width, page.height);
    return rect;
}

// The part of rect inside the page; empty when nothing is left.
TShortRect ClippedToPage(const TShortRect& rect, const TPageBitmap& page) {
    TShortRect clipped;
    TShortRect::Intersect(clipped, rect, PageRect(page));
    return clipped;
}

} // namespace

int CPageRecognizer::FlagCountFromNet(int classId, int ruleCount) {
    if (ruleCount >= kFlagsPastTheNet)
        return std::min(ruleCount, kMaxFlags);
    if (classId >= kFlagNetOneFlag && classId <= kFlagNetFiveFlags)
        return classId - kFlagNetOneFlag + 1;
    if (classId == kFlagNetNoFlag)
        return 0;
    return std::clamp(ruleCount, 0, kMaxFlags);
}

void CPageRecognizer::BuildFlagProfile(const TShortRect& box, std::span<int> profile) const {
    const int column = box.right - 1;
    for (size_t i = 0; i < profile.size(); ++i) {
        int x = column, end = 0;
        const bool white = m_rle.GetRowRun(x, end, box.top + int(i)) != 0;
        profile[i] = white ? 0 : end - std::max(x, column);
    }
}

bool CPageRecognizer::NextPeak(std::span<const int> profile, int start, int& peakAt, int& stop) {
    const int count = int(profile.size());
    peakAt = stop = start;
    if (start < 0 || start >= count - 1)
        return false;
    auto v = [&](int i) { return profile[size_t(i)]; };
    int i = start;
    while (i + 1 < count && v(i + 1) >= v(i))
        ++i;
    peakAt = i;
    int peak = v(i);
    // Past the top: on while the profile falls or stays, or rises again from high enough to belong to the
    // same hump; a rise out of the valley below a third of the peak starts the next hump.
    while (i + 1 < count && (v(i) >= v(i + 1) || (v(i) > peak / 3 + 1 && v(i) > 1))) {
        ++i;
        if (v(i) > peak) {
            peak = v(i);
            peakAt = i;
        }
    }
    stop = i;
    return true;
}

bool CPageRecognizer::DeclinesGently(std::span<const int> profile, int peakAt, bool up) {
    const int count = int(profile.size());
    if (peakAt < 0 || peakAt >= count)
        return false;
    const int step = up ? -1 : 1;
    const int peak = profile[size_t(peakAt)];
    for (int i = peakAt; i + step >= 0 && i + step < count; i += step) {
        const int current = profile[size_t(i)], next = profile[size_t(i + step)];
        if (next > current)
            return true;
        if (current - next > std::max(1, current / 2))
            return false;
        if (next <= std::max(1, peak / 2))
            return true;
    }
    return true;
}

bool CPageRecognizer::TraceFlag(const TShortRect& box, int peakRow, int peakWidth, bool up,
                                const CLocStaveParams& params, TShortRect& flagBox) const {
    flagBox = TShortRect{};
    TFlagMeasures m;
    if (!GetFlagMeasures(params, m) || peakWidth < 1)
        return false;
    const int boxX = box.right;
    const int stemWidth = std::max(1, box.Width());
    const int stemMiddle = box.left + stemWidth / 2;
    const int step = up ? 1 : -1; // towards the heads
    const int startRow = box.top + peakRow;
    const int pageHeight = m_pageBitmap.height, pageWidth = m_pageBitmap.width;

    // How far the column's black run through the start row goes on towards the heads.
    auto runOnwards = [&](int x) {
        int y = startRow, end = 0;
        if (m_rle.GetColumnRun(x, y, end) != 0)
            return 0;
        return up ? end - startRow : startRow - y + 1;
    };
    int left = boxX, width = peakWidth;
    const bool endFirst = runOnwards(left + width - 1) > runOnwards(left + width / 2);
    int reach = peakWidth - 1, length = 0, skipped = 0, missed = 0, missedRows = 0, drift = 0;
    int whiteProbes = 0;
    for (int y = startRow + step; y >= 0 && y < pageHeight; y += step) {
        const int middle = left + width / 2, last = left + width - 1;
        const std::array<int, 3> probes = {endFirst ? last : middle, endFirst ? middle : last, left};
        bool taken = false, ended = false;
        for (int x : probes) {
            const bool onStem = x < stemMiddle;
            if (onStem)
                x = stemMiddle;
            int s = x, e = 0;
            bool white = m_rle.GetRowRun(s, e, y) != 0;
            if (white && e < left + width && e < pageWidth) {
                s = e; // a gap ending inside the trace is stepped over
                white = m_rle.GetRowRun(s, e, y) != 0;
            }
            if (white) {
                if (++whiteProbes >= kTraceWhiteProbes) {
                    ended = true;
                    break;
                }
                continue;
            }
            whiteProbes = 0;
            if (onStem)
                break; // the stem's own ink: the row is missed
            const int runWidth = e - s;
            if (runWidth > peakWidth + 1 || 2 * runWidth > 3 * width)
                continue; // too wide for the flag
            width = std::max(1, (3 * runWidth + width) / 4);
            const int newLeft = (left + 3 * s) / 4;
            if (newLeft != left)
                drift = newLeft > left ? 1 : -1;
            left = newLeft;
            skipped += missed;
            length += missed + 1;
            missed = 0;
            reach = std::max(reach, e - boxX);
            taken = true;
            break;
        }
        if (ended)
            break;
        if (taken)
            continue;
        ++missed;
        if (++missedRows % 3 == 0)
            ++width;
        else
            left += drift;
        if (m.thickness < skipped + missed)
            break;
    }
    if (reach <= 0)
        return false;
    const int top = up ? startRow : startRow - length;
    const int bottom = up ? startRow + length + 1 : startRow + 1;
    flagBox.Set(boxX, top, boxX + reach, bottom);

    int minLength = 0, margin = 0, minReach = 0;
    if (m.lines < 4) {
        minLength = 4 * m.spacing / 5;
        margin = m.spacing;
        minReach = m.spacing / 2;
    } else {
        minLength = m.height / m.lines;
        margin = m.height / (m.lines - 1);
        minReach = m.height / (2 * m.lines - 2);
    }
    return length > minLength && top >= box.top - margin && bottom - box.bottom <= margin &&
           skipped <= length / 2 && reach >= minReach;
}

int CPageRecognizer::CountFlagPeaks(const TShortRect& box, std::span<const int> profile, bool up,
                                    const CLocStaveParams& params, TShortRect& flagBox) const {
    flagBox = TShortRect{};
    const int count = int(profile.size());
    int found = 0, position = 0;
    while (position < count - 1 && found < kMaxFlagPeaks) {
        int peakAt = 0, stop = 0;
        if (!NextPeak(profile, position + 1, peakAt, stop))
            break;
        TShortRect flag;
        if (DeclinesGently(profile, peakAt, up) && peakAt != 0 && stop - position > 1 &&
            TraceFlag(box, peakAt, profile[size_t(peakAt)], up, params, flag)) {
            TShortRect::Union(flagBox, flagBox, flag);
            ++found;
        }
        position = std::max(stop, position + 1);
    }
    return found;
}

void CPageRecognizer::BuildEdgeProfiles(const TShortRect& stemBox, const TShortRect& probe, int spacing,
                                        std::span<int> left, std::span<int> right) const {
    const int from = probe.left + (spacing + 2) / 4;
    const int rows = std::min({probe.Height(), int(left.size()), int(right.size())});
    for (int i = 0; i < rows; ++i) {
        const int y = probe.top + i;
        left[size_t(i)] = right[size_t(i)] = 0;
        int x = from, end = 0;
        if (m_rle.GetRowRun(x, end, y) != 0) {
            const int gapStart = x;
            if (end < probe.right) {
                x = end; // the run after a gap that ends inside the probe
            } else if (gapStart > stemBox.right + stemBox.Width() / 2 + 1) {
                x = gapStart - 1; // the run just left of a gap that leaves the probe
            } else {
                continue;
            }
            if (m_rle.GetRowRun(x, end, y) != 0)
                continue;
        }
        left[size_t(i)] = x;
        right[size_t(i)] = end;
    }
}

bool CPageRecognizer::FindThinFlag(const TShortRect& box, bool up, const CLocStaveParams& params,
                                   TShortRect& flagBox) const {
    flagBox = TShortRect{};
    TFlagMeasures m;
    if (!GetFlagMeasures(params, m))
        return false;
    const int sp = m.spacing, window = 2 * sp;
    TShortRect probe;
    probe.Set(box.right, box.top, box.right + (5 * sp + 2) / 4, box.bottom);
    const TBox probeBox{probe.left, probe.top, probe.Width(), probe.Height()};
    if (!m_hub->IsBoxInPage(probeBox) || probe.Height() < window)
        return false;
    const int rows = probe.Height();
    std::vector<int> left(static_cast<size_t>(rows)), right(static_cast<size_t>(rows));
    BuildEdgeProfiles(box, probe, sp, left, right);
    auto holdsInk = [&](int r) { return left[size_t(r)] < right[size_t(r)]; };

    int start = up ? 0 : std::max(0, rows - window);
    bool found = false;
    for (int attempt = 0; attempt < kThinFlagWindows && !found; ++attempt) {
        int thin = 0;
        for (int r = start; r < start + window; ++r)
            if (holdsInk(r) && right[size_t(r)] - left[size_t(r)] < sp)
                ++thin;
        found = thin >= window / 3;
        if (!found)
            start = up ? std::min(start + sp / 2, rows - window) : std::max(0, start - sp / 2);
    }
    if (!found)
        return false;
    // The flag box grows beyond the window towards the heads while its rows hold ink (one empty row is
    // passed over), until it is three spacings high.
    int top = start, bottom = start + window, empty = 0;
    if (up) {
        for (int r = bottom; r < rows && bottom - top < 3 * sp; ++r) {
            if (holdsInk(r)) {
                empty = 0;
                bottom = r + 1;
            } else if (++empty >= 2) {
                break;
            }
        }
    } else {
        for (int r = top - 1; r >= 0 && bottom - top < 3 * sp; --r) {
            if (holdsInk(r)) {
                empty = 0;
                top = r;
            } else if (++empty >= 2) {
                break;
            }
        }
    }
    flagBox.Set(probe.left, probe.top + top, probe.right, probe.top + bottom);
    return true;
}

int CPageRecognizer::CountFlags(const TShortRect& endBox, bool up, TShortRect& flagBox,
                                CLocStaveParams& params) {
    flagBox = TShortRect{};
    TFlagMeasures m;
    const TShortRect box = ClippedToPage(endBox, m_pageBitmap);
    if (!GetFlagMeasures(params, m) || box.IsEmpty())
        return 0;
    std::vector<int> profile(static_cast<size_t>(box.Height()));
    BuildFlagProfile(box, profile);
    // Wider than a spacing is no flag but a beam or a neighbour touching the stem.
    const int limit = m.lines == 5 ? m.height / 5 : 4 * m.spacing / 5;
    CleanProfile(profile, limit, true);
    const int peaks = CountFlagPeaks(box, profile, up, params, flagBox);
    int ruleCount = peaks;
    if (ruleCount == 0 && FindThinFlag(box, up, params, flagBox))
        ruleCount = 1;
    if (ruleCount == 0) {
        flagBox = TShortRect{};
        return 0;
    }
    // The flag net looks at a square of the stave's height around the stem and the flags.
    const TBox square{(box.left + box.right) / 2 - m.height / 2,
                      (flagBox.top + flagBox.bottom) / 2 - m.height / 2, m.height, m.height};
    if (!m_hub->IsBoxInPage(square)) {
        flagBox = TShortRect{};
        return 0;
    }
    sagacor::Sagacor* net = m_hub->GetClassifier();
    const int flags =
        peaks >= kPeakFlagsPastTheNet
            ? std::min(peaks, kMaxFlags)
            : FlagCountFromNet(net != nullptr ? net->ClassifyFlag(square).classId : 0, ruleCount);
    if (flags == 0)
        flagBox = TShortRect{};
    return flags;
}

int CPageRecognizer::CountFlagBands(const TShortRect& stemBox, bool up, TShortRect& bandBox,
                                    CLocStaveParams& params) {
    bandBox = TShortRect{};
    const int H = params.GetStaveHeight(), Wh = params.GetFirstHeadMean();
    if (H < 4 || Wh <= 0)
        return 0;
    // The band right of the stem, without the quarter of the stave height at the heads' end.
    TShortRect band;
    band.Set(stemBox.right, up ? stemBox.top : stemBox.top + H / 4, stemBox.right + Wh,
             up ? stemBox.bottom - H / 4 : stemBox.bottom);
    band = ClippedToPage(band, m_pageBitmap);
    if (band.IsEmpty())
        return 0;
    std::vector<int16_t> rows(static_cast<size_t>(band.Height()) + 1);
    int min = 0, max = 0, mean = 0;
    m_rle.GetRowProjection(band, min, max, mean, rows);
    const int g = band.Width() / 3;
    const int count = band.Height();
    int flags = 0;
    for (int i = 0; i < count;) {
        if (rows[size_t(i)] <= g) {
            ++i;
            continue;
        }
        int end = i + 1, black = rows[size_t(i)];
        while (end < count && rows[size_t(end)] >= g)
            black += rows[size_t(end++)];
        const int length = end - i;
        // A band as long as a flag's thickness and not solid (a beam or a head is solid).
        if (length > H / 8 && black <= length * Wh * 3 / 4) {
            TShortRect run;
            run.Set(band.left, band.top + i, band.right, band.top + end);
            TShortRect::Union(bandBox, bandBox, run);
            flags += (length + H / 8) / (H / 4);
        }
        i = end;
    }
    return flags;
}
