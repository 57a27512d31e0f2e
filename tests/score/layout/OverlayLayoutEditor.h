#pragma once

#include <cstdint>

#include "score/layout/LayoutEditor.h"

// The layout's editor for drawing a printed system with the overlays: no feedback, no current page or staff
// line, and the velocity and tempo overlays shown as the test sets them.
struct OverlayLayoutEditor : ILayoutEditor {
    bool ShouldDrawStaffLine(const CStaffLine*) const override { return false; }
    bool IsPrintPreview() const override { return false; }
    bool IsRenderingToBitmap() const override { return false; }
    uint32_t GetToolMode() const override { return 0; }
    CScorePage* GetCurrentPage() const override { return nullptr; }
    CSystemLine* GetCurrentSystemLine() const override { return nullptr; }
    CStaffLine* GetCurrentStaffLine() const override { return nullptr; }
    bool IsHighlightBandOn() const override { return false; }
    bool IsStaffBarsOn() const override { return false; }
    bool ShowsVelocityOverlay() const override { return velocity; }
    bool ShowsTempoOverlay() const override { return tempo; }

    bool velocity = false;
    bool tempo = false;
};
