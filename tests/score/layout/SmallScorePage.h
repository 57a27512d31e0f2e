#pragma once

#include <cstdint>

class CScorePainter;
class IDrawContext;
class IPropertiesOwner;

// A small score page drawn through the painter's staff, note and barline operations: one Letter page with
// a printed system of a treble and a bass staff and four measures (clefs, a two-sharp key, 3/4, notes with
// stems up and down, flags, dots, accidentals, ledger lines, rests of five values, a right repeat, a final
// barline and measure numbers). Shared by the painter tests, the Qt backend tests and the benchmark.
struct SmallScorePage {
    static constexpr int32_t kPageWidth = 77724;   // 8.5 inches
    static constexpr int32_t kPageHeight = 100584; // 11 inches
    static constexpr int32_t kMargin = 6858;       // 3/4 inch
    static constexpr int32_t kIndent = 3000;
    static constexpr int32_t kLineSpacing = 640;
    static constexpr int32_t kMeasureWidths[4] = {18000, 13000, 13000, 14000};

    // Registers the page and its two staff lines at the zoom (percent), begins a pass on dc with the colours
    // of settings, draws the page and ends the pass.
    static void Draw(CScorePainter& painter, IDrawContext& dc, IPropertiesOwner& settings, double zoom);
    // Registration alone (ResetLayout in single-page mode, AddPage, AddStaffLine, ComputeReferenceSpacing).
    static void Register(CScorePainter& painter, double zoom);
    // Keys of the two staff lines.
    static const class CStaffLine* Treble();
    static const class CStaffLine* Bass();
};
