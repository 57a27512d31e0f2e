#include "recognition/classifiers/TextLineMetrics.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Texts that make a character not regular: the doubt mark, space and punctuation.
constexpr std::string_view kNotRegularNarrow = "* .,-_'";
constexpr std::string_view kNotRegularPunctuation = "()?!/=:;#$&";
// Letters that reach below the baseline, so their bottoms give no baseline point.
constexpr std::string_view kDescenders = "qypjgJQ";
// Characters whose heights do not update the line's mean size: thin letters and punctuation.
constexpr std::string_view kNoMeanSize = "iIl* .,-_'";
constexpr std::string_view kCapitals = "ABEFGHKMNRTY";

// Larger gaps than this (pixels) count as this in the gap clusters, so a wide space does not dominate.
constexpr int32_t kMaxGap = 20;
// Heights below this (pixels) are left out of the height clusters.
constexpr int32_t kMinClusterHeight = 8;
// Characters at most this high do not update the line's mean size and reference rows.
constexpr int32_t kMinMeanSizeHeight = 4;
// How far (pixels) a bottom may lie under the baseline and still stand on it.
constexpr int32_t kBaselineSlack = 5;
// With this many capitals their mean height decides whether a character has capital height.
constexpr int32_t kCapitalsForMean = 5;

// Two running means that split a stream of values into a low cluster and a high cluster: a value joins the
// nearer mean, and a value far beyond both makes the two merge into the low cluster and starts a new high
// one. With integer values every mean is truncated after each update.
template <typename T> void AddToClusters(T value, T& high, int32_t& highCount, T& low, int32_t& lowCount) {
    if (high == 0) {
        high = value;
        ++highCount;
        return;
    }
    if (low == 0 && value != high) {
        if (high < value) {
            low = high;
            high = value;
        } else {
            low = value;
        }
        ++lowCount;
    }
    const auto joinHigh = [&] {
        high = (value + high * highCount) / (highCount + 1);
        ++highCount;
    };
    bool joinLow = false;
    if (value <= high && value < low) {
        if (high - low <= low - value) {
            // The value lies much further below than the clusters lie apart: both merge into the high
            // cluster and the value starts the low one.
            high = (low * lowCount + high * highCount) / (lowCount + highCount);
            highCount *= 2;
            lowCount = 1;
            low = value;
            return;
        }
        joinLow = true;
    } else if (low <= value && value <= high) {
        if (high - value <= value - low) {
            joinHigh();
            return;
        }
        joinLow = true;
    } else if (value > high) {
        if (value - high >= high - low) {
            low = lowCount > 0 ? (low * lowCount + high * highCount) / (lowCount + highCount) : high;
            lowCount += highCount;
            high = value;
            highCount = 1;
        } else {
            joinHigh();
        }
        return;
    }
    if (joinLow) {
        low = lowCount > 0 ? (value + low * lowCount) / (lowCount + 1) : value;
        ++lowCount;
    }
}

int32_t Centre(const tagOcrChar& c) {
    return (c.left + c.right) / 2;
}

int32_t Middle(const tagOcrChar& c) {
    return (c.top + c.bottom) / 2;
}

} // namespace

bool CTextLineMetrics::IsRegular(const tagOcrChar& c) {
    return !ContainsAnyOf(c.text, kNotRegularNarrow) && !ContainsAnyOf(c.text, kNotRegularPunctuation);
}

bool CTextLineMetrics::IsCapital(const tagOcrChar& c) {
    return ContainsAnyOf(c.text, kCapitals);
}

void CTextLineMetrics::InitFromChar(int32_t id, const tagOcrChar& c) {
    *this = CTextLineMetrics();
    m_id = id;
    m_lastChar = c;
    m_status = c.status;
    m_reference = c.GetRect();
    m_y1 = c.bottom;
    if (!ContainsAnyOf(c.text, kNotRegularNarrow) && c.IsAccepted()) {
        m_meanHeight = c.Height();
        m_meanWidth = c.Width();
        m_regularCount = 1;
        if (IsRegular(c))
            AddHeight(c.Height());
        if (!ContainsAnyOf(c.text, kDescenders))
            m_x1 = Centre(c);
    }
    if (IsCapital(c)) {
        m_capitalSum = c.Height();
        m_capitalCount = 1;
    }
}

void CTextLineMetrics::AddBaselinePoint(const tagOcrChar& c) {
    if (m_x1 == m_x2) {
        m_x1 = Centre(c);
        m_y1 = c.bottom;
    } else {
        m_x2 = Centre(c);
        m_y2 = c.bottom;
    }
}

void CTextLineMetrics::AddChar(tagOcrChar& c) {
    if (m_status < 0)
        m_status = c.status;
    FixQuote(c);
    c.lineId = m_id;
    const int32_t height = c.Height();
    if (c.IsRejected()) {
        // A rejected character only stretches the line to the right when it crosses the line's top.
        if (c.top < m_reference.top && m_reference.top < c.bottom)
            m_reference.right = c.right;
        return;
    }
    m_lastChar = c;
    if (IsRegular(c)) {
        AddHeight(height);
        if (!ContainsAnyOf(c.text, kDescenders))
            AddBaselinePoint(c);
    }
    const int32_t gap = c.left - m_reference.right;
    if (gap > 0)
        AddGap(std::min(gap, kMaxGap));
    m_reference.right = std::max(m_reference.right, c.right);
    if (IsCapital(c)) {
        m_capitalSum += height;
        ++m_capitalCount;
    }
    if (!ContainsAnyOf(c.text, kNoMeanSize) && height > kMinMeanSizeHeight) {
        const int32_t n = m_regularCount;
        m_meanHeight = (height + n * m_meanHeight) / (n + 1);
        m_meanWidth = (n * m_meanWidth + c.Width()) / (n + 1);
        m_reference.top = c.top;
        m_reference.bottom = c.bottom;
        ++m_regularCount;
    }
}

void CTextLineMetrics::AddGap(double gap) {
    AddToClusters(gap, m_gapHigh, m_gapHighCount, m_gapLow, m_gapLowCount);
}

void CTextLineMetrics::AddHeight(int32_t height) {
    if (height < kMinClusterHeight)
        return;
    AddToClusters(height, m_heightHigh, m_heightHighCount, m_heightLow, m_heightLowCount);
}

double CTextLineMetrics::BaselineAt(int32_t x) const {
    // Two points in one column give no slope: the line is taken as level through point 1.
    if (x == -1 || m_x2 == m_x1)
        return m_y1;
    return double(m_y2 - m_y1) * (x - m_x1) / (m_x2 - m_x1) + m_y1;
}

bool CTextLineMetrics::IsBelowBaseline(const tagOcrChar& c) const {
    if (m_x2 == 0) {
        if (m_x1 == 0)
            return !(0.1 * c.Height() > std::abs(c.bottom - m_reference.bottom));
        return !(c.bottom < m_y1 + kBaselineSlack);
    }
    return !(BaselineAt(Centre(c)) + kBaselineSlack > c.bottom);
}

bool CTextLineMetrics::IsCapHeight(const tagOcrChar& c) const {
    const int32_t height = c.Height();
    if (m_capitalCount < kCapitalsForMean) {
        // Two height clusters (capitals or tall letters against small ones) place c; one height
        // alone says nothing, and the capitals seen decide.
        if (m_heightLow > 0 && m_heightLow * 0.2 < m_heightHigh - m_heightLow)
            return std::abs(m_heightHigh - height) < std::abs(m_heightLow - height);
        return m_capitalCount > 0;
    }
    return m_capitalSum * 0.9 / m_capitalCount <= height;
}

void CTextLineMetrics::FixQuote(tagOcrChar& c) const {
    const int32_t m = Middle(c);
    const int32_t toMiddle = std::abs(m - (m_reference.top + m_reference.bottom) / 2);
    const char* candidate = nullptr;
    if (std::abs(m - m_reference.top) < toMiddle)
        candidate = "'";
    else if (std::abs(m - m_reference.bottom) < toMiddle)
        candidate = ",";
    if (!candidate)
        return;
    // Only a short character at least one and a half times as high as wide is a quote or a comma.
    if (c.Height() >= 1.5 * c.Width() && c.Height() <= m_meanHeight * 0.8) {
        c.text = candidate;
        c.status = tagOcrChar::kAccepted;
    }
}

void CTextLineMetrics::FixDash(tagOcrChar& c) const {
    if (c.text != "-")
        return;
    const int32_t height = c.Height();
    bool underscore;
    if (m_x2 != 0) {
        underscore = BaselineAt(Centre(c)) - height < c.bottom;
    } else if (m_y1 != 0) {
        underscore = m_y1 - 3 * height < c.bottom;
    } else {
        const int32_t m = Middle(c);
        underscore =
            std::abs(m - m_reference.bottom) < std::abs(m - (m_reference.top + m_reference.bottom) / 2) &&
            std::abs(c.bottom - m_reference.bottom) < height;
    }
    if (underscore)
        c.text = "_";
}

void CTextLineMetrics::FixDot(tagOcrChar& c) const {
    if (c.text != ".")
        return;
    const int32_t height = c.Height();
    bool onBaseline;
    if (m_x2 != 0) {
        onBaseline = BaselineAt(Centre(c)) - height < c.bottom;
    } else if (m_x1 != 0) {
        onBaseline = m_y1 - height < c.bottom;
    } else {
        const int32_t m = Middle(c);
        // A dot nearer the middle of the line than its bottom is left alone.
        onBaseline =
            std::abs(m - m_reference.bottom) >= std::abs(m - (m_reference.top + m_reference.bottom) / 2) ||
            std::abs(c.bottom - m_reference.bottom) < height;
    }
    if (!onBaseline)
        c.text = "*";
}

void CTextLineMetrics::FixP(tagOcrChar& c) const {
    if (c.text == "p" && m_regularCount > 1 && !IsBelowBaseline(c))
        c.text = "P";
}
