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
        painter.ResetLayout(kLayoutSingle);
        PainterPageDesc page;
        page.width = 77724;
        page.height = 100584;
        page.leftMargin = 1000;
        painter.AddPage(page);
        PainterStaffLineDesc staff;
        staff.staffLine = Key();
        staff.spaceAbove = 1000;
        staff.lineSpacing = 20;
        staff.spaceBelow = 1000;
        staff.width = 5000;
        painter.AddStaffLine(staff);
        painter.ComputeReferenceSpacing();
        painter.SetProgramSettings(&settings);
        painter.Begin(&dc, false, false);
        painter.SetCurrentStaffLine(Key());
        painter.UseStaffOrigin();
        sp = painter.GetCurrentStaffRecord()->spacing;
    }

    IPropertiesOwner settings;
    CRecordingDrawContext dc;
    CScorePainter painter;
    int32_t sp = 0;
};
