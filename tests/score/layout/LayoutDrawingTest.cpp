// The fixture score laid out, registered with the painter and drawn through the recording backend.

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "platform/RecordingDrawContext.h"
#include "score/layout/LayoutEditor.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "tests/score/layout/FixtureScore.h"

namespace {

constexpr int32_t kStaffHeight = 8 * CMeasure::kDefaultLineSpacing / 2;
constexpr int32_t kLineHeight = 2 * (FixtureScore::kSpaceAbove + kStaffHeight + FixtureScore::kSpaceBelow);

TEST(FixtureLayout, PaginatesOnLetterIntoThreePagesOfTwoStaffLines) {
    FixtureScore fixture;
    CPart* part = fixture.score->GetPart(0);
    ASSERT_EQ(part->GetPageCount(), 3);
    ASSERT_EQ(fixture.score->GetPageCount(), 3);
    const int usableHeight = CPageTemplate::kLetterHeight - 2 * CPageTemplate::kDefaultMargin;
    const int perPage = usableHeight / kLineHeight;
    EXPECT_EQ(perPage, 8);
    int lines = 0;
    for (int p = 0; p < 3; ++p) {
        const CScorePage* page = part->GetPage(p);
        EXPECT_EQ(page->GetScorePageIndex(), p);
        for (int l = 0; l < page->GetLineCount(); ++l, ++lines) {
            CSystemLine* line = page->GetLine(l);
            EXPECT_EQ(line->GetColumnCount(), 3);
            EXPECT_EQ(line->GetStaffLineCount(), 2);
            EXPECT_EQ(line->ComputeHeight(), kLineHeight);
            EXPECT_EQ(line->GetTop(), CPageTemplate::kDefaultMargin + l * kLineHeight);
        }
    }
    EXPECT_EQ(lines, FixtureScore::kColumns / 3);
    // The line holding the start repeat leads with a wider area.
    const CSystem* repeat = fixture.Grid()->GetSystem(FixtureScore::kRepeatStart);
    const int32_t u = CMeasure::kDefaultLineSpacing;
    EXPECT_EQ(repeat->GetLeadingWidth(), u / 2 + u + (repeat->OwnsTimeSignature() ? 2 * u : 0) + 2 * u);
}

TEST(FixtureLayout, RegistersPagesAndStaffRecordsWithThePainter) {
    FixtureScore fixture;
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutVertical);
    const auto& pages = painter.GetPages();
    ASSERT_EQ(pages.size(), 3u);
    const PainterPageRecord& first = pages[0];
    EXPECT_EQ(first.right - first.left, CPageTemplate::kLetterWidth);
    EXPECT_EQ(first.bottom - first.top, CPageTemplate::kLetterHeight);
    ASSERT_EQ(first.staffs.size(), 16u);
    for (size_t i = 0; i < first.staffs.size(); ++i) {
        const PainterStaffRecord& staff = first.staffs[i];
        const int line = int(i / 2);
        const int32_t expectedTop =
            first.top + CPageTemplate::kDefaultMargin + line * kLineHeight + FixtureScore::kSpaceAbove +
            (i % 2 ? kStaffHeight + FixtureScore::kSpaceBelow + FixtureScore::kSpaceAbove : 0);
        EXPECT_EQ(staff.topPageY, expectedTop) << i;
        EXPECT_EQ(staff.spacing, CMeasure::kDefaultLineSpacing);
        EXPECT_EQ(staff.systemStaffCount, 2);
        // The bass staff's barlines join the treble staff's.
        EXPECT_EQ(staff.flags, i % 2 ? 2 | 4 : 1) << i;
        EXPECT_EQ(staff.width, CPageTemplate::kLetterWidth - 2 * CPageTemplate::kDefaultMargin);
    }
}

TEST(FixtureLayout, DrawsEveryMeasuresStaffAndTheBarlinesAcrossBothStaves) {
    FixtureScore fixture;
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    CRecordingDrawContext dc;
    painter.Begin(&dc, false, true);
    fixture.score->GetPage(0)->Draw(painter, 0, false);
    painter.End();
    const auto& staffs = painter.GetPages()[0].staffs;
    std::set<int32_t> staffLineYs;
    for (const PainterStaffRecord& staff : staffs)
        for (int k = 0; k < 5; ++k)
            staffLineYs.insert(staff.topY + k * staff.spacing);
    int staffStrokes = 0;
    int barStrokes = 0;
    const int32_t left = CPageTemplate::kDefaultMargin;
    const int32_t right = CPageTemplate::kLetterWidth - CPageTemplate::kDefaultMargin;
    // Staff lines and barlines are thin and narrow filled rectangles.
    for (const DrawCall& call : dc.CallsOf(DrawCall::Kind::FillRect)) {
        const DcRect& r = call.rect;
        const int32_t height = r.bottom - r.top;
        if (height > 0 && height < 100 && r.right - r.left > 1000) {
            const auto near = staffLineYs.lower_bound(r.top);
            if (near != staffLineYs.end() && *near <= r.bottom) {
                ++staffStrokes;
                EXPECT_GE(r.left, left - 1);
                EXPECT_LE(r.right, right + 2);
            }
        }
        // A barline of a system reaches from the treble staff's top line to the bass staff's bottom line.
        if (r.right - r.left < 200 && height > kStaffHeight) {
            for (size_t s = 0; s + 1 < staffs.size(); s += 2)
                if (r.top <= staffs[s].topY + 1 &&
                    r.bottom >= staffs[s + 1].topY + 4 * staffs[s + 1].spacing - 1)
                    ++barStrokes;
        }
    }
    // Eight lines of two staves of three measures of five lines.
    EXPECT_EQ(staffStrokes, 8 * 2 * 3 * 5);
    EXPECT_GE(barStrokes, 8 * 4);

    // A printing pass draws no page sheet; a screen pass does.
    CRecordingDrawContext screen;
    painter.Begin(&screen, false, false);
    fixture.score->GetPage(0)->Draw(painter, 0, true);
    painter.End();
    EXPECT_GT(screen.GetCalls().size(), dc.GetCalls().size());
}

// An editor whose answers the test sets.
struct ScriptedEditor : ILayoutEditor {
    bool ShouldDrawStaffLine(const CStaffLine* staffLine) const override {
        return staffLine == currentStaffLine;
    }
    bool IsPrintPreview() const override { return preview; }
    bool IsRenderingToBitmap() const override { return false; }
    uint32_t GetToolMode() const override { return toolMode; }
    CScorePage* GetCurrentPage() const override { return page; }
    CSystemLine* GetCurrentSystemLine() const override { return line; }
    CStaffLine* GetCurrentStaffLine() const override { return currentStaffLine; }
    bool IsHighlightBandOn() const override { return band; }
    bool IsStaffBarsOn() const override { return bars; }
    bool ShowsVelocityOverlay() const override { return false; }
    bool ShowsTempoOverlay() const override { return false; }

    bool preview = false;
    uint32_t toolMode = 0;
    CScorePage* page = nullptr;
    CSystemLine* line = nullptr;
    CStaffLine* currentStaffLine = nullptr;
    bool band = false;
    bool bars = false;
};

TEST(FixtureLayout, PagesDrawTheirNumberAndTheEditorsFeedback) {
    FixtureScore fixture;
    fixture.settings.AddInt(8244, false, 1); // every page but the first
    fixture.settings.AddInt(8245, false, 2); // centred
    fixture.settings.AddInt(8246, false, 1); // at the bottom
    fixture.settings.AddInt(8300, false, 1);
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutVertical);
    // The page number is the one text on the page's bottom margin line.
    auto texts = [&](int page, const ILayoutEditor* editor) {
        CRecordingDrawContext dc;
        painter.Begin(&dc, false, false);
        fixture.score->GetPage(page)->Draw(painter, page, true, editor);
        painter.End();
        const PainterPageRecord& record = painter.GetPages()[size_t(page)];
        const int32_t y = painter.Dev(record.bottom - CPageTemplate::kDefaultMargin);
        std::vector<std::u32string> numbers;
        for (const DrawCall& call : dc.CallsOf(DrawCall::Kind::TextOut))
            if (call.rect.top == y)
                numbers.push_back(call.text);
        return std::make_pair(numbers, dc.CallsOf(DrawCall::Kind::FillRect).size());
    };
    EXPECT_TRUE(texts(0, nullptr).first.empty());
    const auto [second, plainFills] = texts(1, nullptr);
    EXPECT_EQ(second, std::vector<std::u32string>{U"2"});

    // The editor's band and staff bars on its current printed system add filled areas.
    ScriptedEditor editor;
    editor.page = fixture.score->GetPage(1);
    editor.line = editor.page->GetLine(2);
    editor.band = true;
    editor.bars = true;
    const size_t withFeedback = texts(1, &editor).second;
    EXPECT_EQ(withFeedback, plainFills + 1 + 2 * 2);
}

} // namespace
