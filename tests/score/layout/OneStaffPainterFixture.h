#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/RecordingDrawContext.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePainter.h"
#include "score/model/PropertiesOwner.h"

// A painter at zoom 100 with one page and one staff line of spacing 20 px, begun on the recording context
// with that staff line current and its origin in use.
class OneStaffPainterFixture : public ::testing::Test {
protected:
    // The key of the one staff line.
    static const CStaffLine* Key() {
        static char key;
        return reinterpret_cast<const CStaffLine*>(&key);
    }
    // A fine position code on the current staff: step 0 is the bottom line, 8 the top line.
    static constexpr int32_t Code(int32_t step) { return (0x80000 | (0x8000 + step)) << 8; }

    void SetUp() override {
        settings.CreatePreferenceSet(false);
        RegisterScoreColourSettings(settings);
        BeginOneStaff(painter, dc, 20, 1000);
        sp = painter.GetCurrentStaffRecord()->spacing;
    }

    // Registers on target one page with the left margin and the one staff line with the line spacing, and
    // begins a pass on context with the fixture's settings, that staff line current at its own origin.
    void BeginOneStaff(CScorePainter& target, CRecordingDrawContext& context, int32_t lineSpacing,
                       int32_t leftMargin) {
        target.ResetLayout(kLayoutSingle);
        PainterPageDesc page;
        page.width = 77724;
        page.height = 100584;
        page.leftMargin = leftMargin;
        target.AddPage(page);
        PainterStaffLineDesc staff;
        staff.staffLine = Key();
        staff.spaceAbove = 1000;
        staff.lineSpacing = lineSpacing;
        staff.spaceBelow = 1000;
        staff.width = 5000;
        target.AddStaffLine(staff);
        target.ComputeReferenceSpacing();
        target.SetProgramSettings(&settings);
        target.Begin(&context, false, false);
        target.SetCurrentStaffLine(Key());
        target.UseStaffOrigin();
    }

    IPropertiesOwner settings;
    CRecordingDrawContext dc;
    CScorePainter painter;
    int32_t sp = 0;
};
