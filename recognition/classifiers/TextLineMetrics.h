#pragma once

#include <cstdint>

#include "recognition/classifiers/OcrChar.h"
#include "recognition/engine/PixelRect.h"

// The measurements of one text line that the text recogniser builds while it assigns characters to lines:
// a reference box that follows the line's regular characters, their mean width and height, two-cluster
// running means of the gaps between characters and of the character heights, the capitals seen and a
// baseline through two character bottoms. The line-based corrections read them to tell a comma from an
// apostrophe, a "p" from a "P" or an "o" from an "O".
class CTextLineMetrics {
public:
    // Starts a line with id from its first character c.
    void InitFromChar(int32_t id, const tagOcrChar& c);
    // Adds c to the line: it takes the line's id, may become a quote or comma by its position, and a
    // character that is not rejected updates the measurements.
    void AddChar(tagOcrChar& c);
    // Adds a gap (pixels) to the gap clusters.
    void AddGap(double gap);
    // Adds a character height to the height clusters; heights below 8 are ignored.
    void AddHeight(int32_t height);

    // The baseline's y at column x (floating point); point 1's y for x = -1 and when both points share x.
    double BaselineAt(int32_t x) const;
    // Whether c reaches noticeably below the line's baseline.
    bool IsBelowBaseline(const tagOcrChar& c) const;
    // Whether c has the height of the line's capitals rather than of its small letters.
    bool IsCapHeight(const tagOcrChar& c) const;

    // Makes a short, narrow character an apostrophe when it sits at the top of the line and a comma when it
    // sits at the bottom.
    void FixQuote(tagOcrChar& c) const;
    // Makes "-" an underscore when it lies on the baseline.
    void FixDash(tagOcrChar& c) const;
    // Makes "." a doubtful "*" when it does not lie on the baseline.
    void FixDot(tagOcrChar& c) const;
    // Makes "p" a "P" when it does not reach below the baseline in a line of several letters.
    void FixP(tagOcrChar& c) const;

    int32_t GetId() const { return m_id; }
    int32_t GetStatus() const { return m_status; }
    const TPixelRect& GetReference() const { return m_reference; }
    const tagOcrChar& GetLastChar() const { return m_lastChar; }
    int32_t GetMeanWidth() const { return m_meanWidth; }
    int32_t GetMeanHeight() const { return m_meanHeight; }
    int32_t GetRegularCount() const { return m_regularCount; }
    int32_t GetCapitalSum() const { return m_capitalSum; }
    int32_t GetCapitalCount() const { return m_capitalCount; }
    // The gap clusters: upper mean A and lower mean B.
    double GetUpperGap() const { return m_gapHigh; }
    double GetLowerGap() const { return m_gapLow; }
    int32_t GetUpperGapCount() const { return m_gapHighCount; }
    int32_t GetLowerGapCount() const { return m_gapLowCount; }
    // The height clusters: high mean H and low mean L.
    int32_t GetHighHeight() const { return m_heightHigh; }
    int32_t GetLowHeight() const { return m_heightLow; }
    int32_t GetHighHeightCount() const { return m_heightHighCount; }
    int32_t GetLowHeightCount() const { return m_heightLowCount; }
    int32_t GetBaselineY1() const { return m_y1; }

    // A regular character is a letter or digit: its text holds no doubt mark, space or punctuation.
    static bool IsRegular(const tagOcrChar& c);
    // One of the capitals whose heights the line collects.
    static bool IsCapital(const tagOcrChar& c);

private:
    // The baseline point through the bottom centre of c: point 1 while both points share x, else point 2.
    void AddBaselinePoint(const tagOcrChar& c);

    int32_t m_id = 0;
    // Gap clusters: lower mean B and upper mean A with their counts.
    double m_gapLow = 0;
    int32_t m_gapLowCount = 0;
    double m_gapHigh = 0;
    int32_t m_gapHighCount = 0;
    // Right holds the line's right end; top and bottom follow the last regular character.
    TPixelRect m_reference;
    tagOcrChar m_lastChar;
    int32_t m_meanWidth = 0;
    int32_t m_meanHeight = 0;
    // Height clusters (integer means).
    int32_t m_heightLow = 0;
    int32_t m_heightHigh = 0;
    int32_t m_heightLowCount = 0;
    int32_t m_heightHighCount = 0;
    int32_t m_regularCount = 0;
    int32_t m_capitalSum = 0;
    int32_t m_capitalCount = 0;
    // The first character's status, replaced by each later character's while it is negative.
    int32_t m_status = 0;
    // Baseline points (0 when unset).
    int32_t m_x1 = 0;
    int32_t m_y1 = 0;
    int32_t m_x2 = 0;
    int32_t m_y2 = 0;
};
