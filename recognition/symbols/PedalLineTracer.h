#pragma once

#include <cstdint>
#include <vector>

#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PixelRect.h"

class CRleImage;

// Tests a box below a stave for a pedal bracket: a thin horizontal line with a hook rising at each end and
// notches (inverted V shapes rising from the line) where the pedal is changed. The tracer follows the line
// through the box, judges its two ends and, across every notch, the next piece of the line. Test answers the
// traced rectangle of the whole line and the notches' x positions. Built on the caller's stack for one stave;
// it reads the page only through run lookups.
class CPedalLineTracer {
public:
    // How a traced piece of the line ends.
    enum EEndKind : int32_t {
        kEndHook = 0,  // a stroke rises from the line's end
        kEndPlain = 1, // the line just stops
        kEndNotch = 2, // an inverted V rises and comes back down to a further piece of the line
    };

    CPedalLineTracer(const CRleImage* image, const CLocStaveParams& params);

    // True when the box (clipped to the page) holds a pedal line; GetRect and GetNotches then describe it,
    // the notches from left to right. On false both are empty.
    bool Test(const TPixelRect& box);
    const TPixelRect& GetRect() const { return m_rect; }
    const std::vector<int32_t>& GetNotches() const { return m_notches; }
    int32_t GetLeftEnd() const { return m_leftEnd; }
    int32_t GetRightEnd() const { return m_rightEnd; }

private:
    // The state one extension step may have to take back.
    struct TTrace {
        TPixelRect rect;
        int32_t leftEnd = kEndPlain;
        int32_t rightEnd = kEndPlain;
        int32_t lineTop = 0;
        int32_t lineBottom = 0;
    };

    // The stave's bottom line at the box's centre column lies above the box.
    bool IsBelowStave(const TPixelRect& box) const;
    // The stave's bottom line lies above the whole traced rectangle, at its ends and centre column.
    bool LiesBelowStave(const TPixelRect& rect) const;
    // Sets the thickness tolerance from the stave; false for a stave without lines.
    bool SetTolerance();
    // Traces the line through the box and both its ends; the weighted score.
    double TraceBoth(const TPixelRect& box);
    // Finds the line at the box's bottom and widens the traced rectangle along it; the share of its columns
    // that are thin line, 1 for a line four spacings long.
    double TraceLine(const TPixelRect& box);
    // Judges the end of the traced line in direction d (-1 left, +1 right), moves the rectangle's end onto
    // it and notes its kind; 1 for an end that fits a pedal line, else 0.
    double TraceEnd(int d);
    // Follows the line beyond each notch at its end in direction d, piece by piece.
    void Extend(int d);
    // One step of Extend: true when a further piece was joined and the line ends in a notch again.
    bool ExtendOnce(int d);
    // The next piece as a full pedal line, or as a plain piece of line.
    bool TestSegment(const TPixelRect& box);
    bool TestPlain(const TPixelRect& box);

    TTrace Save() const;
    void Restore(const TTrace& trace);
    int32_t MiddleRow() const { return m_lineTop + (m_lineBottom - m_lineTop - 1) / 2; }

    const CRleImage* m_image;
    CLocStaveParams m_params;
    TPixelRect m_box;
    TPixelRect m_prevRect;
    TPixelRect m_rect;
    std::vector<int32_t> m_notches;
    int32_t m_leftEnd = kEndPlain;
    int32_t m_rightEnd = kEndPlain;
    int32_t m_tolerance = 0; // thickness tolerance t in pixels
    // The rows [top, bottom) of the line piece traced last, not widened by its hooks and notches: the ends
    // and the extension read the line on their middle row.
    int32_t m_lineTop = 0;
    int32_t m_lineBottom = 0;
};
