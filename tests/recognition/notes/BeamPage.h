#pragma once

#include <cmath>

#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/Stave.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/notes/DrawnRlePage.h"

// A drawn page with a level five-line stave record (its lines are not drawn, so beams stand alone), the
// stave parameters over it with a mean beam thickness, and a hub that reads the page's run-length image.
struct TBeamPage : TDrawnRlePage {
    TBeamPage(int width, int height, int spacing = 20, int meanBeamThickness = 10, int lineBand = 10)
        : TDrawnRlePage(width, height), stave(LevelStave(50, width - 50, 20, spacing, lineBand)),
          meanBeam(meanBeamThickness), hub(&rle, nullptr, nullptr) {}

    // Builds the image and sets the parameters up; call after drawing.
    void Finish() {
        Build();
        params.Init(&stave, &bitmap, 18, 18, 7);
        params.ResetWeightedSize(meanBeam);
    }

    // A beam band from column x0 up to x1 (exclusive) whose top runs from row y with the slope, thick rows
    // tall in every column.
    void DrawBeam(int x0, int x1, int y, double slope, int thick) {
        for (int x = x0; x < x1; ++x) {
            const int top = y + int(std::floor(slope * (x - x0) + 0.5));
            Ink(page, x, top, x + 1, top + thick);
        }
    }

    TStave stave;
    int meanBeam = 10;
    CLocStaveParams params;
    CLocPageHub hub;
};
