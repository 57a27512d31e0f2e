// The spanning fixture saved to memory and loaded into a second document: the loaded score lays out into the
// same pages, printed lines and columns, line and page breaks included, and draws every page the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/RecordingDrawContext.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/structure/ScoreFile.h"
#include "tests/score/spanning/SpanningDrawingFixture.h"

namespace {

// Each printed line as text: its page, first column, column count, staff lines (with their staves' rows),
// top and height.
std::vector<std::string> Layout(const CScore& score) {
    std::vector<std::string> lines;
    for (int p = 0; p < score.GetPageCount(); ++p) {
        CScorePage* page = score.GetPage(p);
        for (int l = 0; l < page->GetLineCount(); ++l) {
            CSystemLine* line = page->GetLine(l);
            std::ostringstream out;
            out << "page " << p << " line " << l << " first " << line->GetSystem(0)->GetIndex() << " columns "
                << line->GetColumnCount() << " staves";
            for (int s = 0; s < line->GetStaffLineCount(); ++s)
                out << ' ' << line->GetStaffLine(s)->GetStaff()->GetIndex();
            out << " top " << line->GetTop() << " height " << line->GetHeight();
            lines.push_back(out.str());
        }
    }
    return lines;
}

// Every call of a recording as text, so that a difference names the call.
std::vector<std::string> Calls(const CRecordingDrawContext& dc) {
    std::vector<std::string> calls;
    for (const DrawCall& call : dc.GetCalls()) {
        std::ostringstream out;
        out << int(call.kind) << " rect " << call.rect.left << ',' << call.rect.top << ',' << call.rect.right
            << ',' << call.rect.bottom << " pen " << call.pen.colour << '/' << call.pen.width << '/'
            << int(call.pen.style) << " brush " << call.brush << " text colour " << call.textColour
            << " font " << call.font.height << " align " << call.align << " points";
        for (const DcPoint& point : call.points)
            out << ' ' << point.x << ',' << point.y;
        out << " clip";
        for (const DcRect& rect : call.clip)
            out << ' ' << rect.left << ',' << rect.top << ',' << rect.right << ',' << rect.bottom;
        out << " text";
        for (char32_t c : call.text)
            out << ' ' << uint32_t(c);
        calls.push_back(out.str());
    }
    return calls;
}

// Page p of the score drawn through a painter of the document at zoom 2.2, as for the screen.
std::vector<std::string> DrawnPage(CDocumentContext& document, CScore& score, int p) {
    CScorePainter painter;
    painter.GetFontCache().SetDocument(&document);
    painter.SetZoom(2.2);
    painter.SetProgramSettings(document.GetSettings());
    score.CollectPageLayouts(painter, kLayoutSingle);
    CRecordingDrawContext dc;
    painter.Begin(&dc, false, false);
    score.GetPage(p)->Draw(painter, p, true);
    painter.End();
    return Calls(dc);
}

// Equal lists, or the first entry where they part.
::testing::AssertionResult SameLines(const std::vector<std::string>& after,
                                     const std::vector<std::string>& before) {
    for (size_t i = 0; i < std::min(after.size(), before.size()); ++i) {
        if (after[i] != before[i]) {
            return ::testing::AssertionFailure()
                   << "entry " << i << ":\n after  " << after[i] << "\n before " << before[i];
        }
    }
    if (after.size() != before.size())
        return ::testing::AssertionFailure()
               << after.size() << " entries after, " << before.size() << " before";
    return ::testing::AssertionSuccess();
}

class SpanningReload : public ::testing::Test {
protected:
    void SetUp() override {
        // A page break before column 10 and column 22 kept on the line of column 21 (without it, 21 ends a
        // line).
        CSystemManager* grid = fixture.Grid();
        grid->GetSystem(kPageBreak)->GetLeftBarline()->SetParam(CBarlineChunk::ParamLayoutMark, 1);
        grid->GetSystem(kKept)->GetLeftBarline()->SetParam(CBarlineChunk::ParamLayoutMark, 2);
        fixture.score->Relayout(nullptr);
        fixture.Refresh();

        CZudWriter writer;
        ASSERT_TRUE(CScoreFile::SaveZud(*fixture.score, writer, false));
        // The loading document registers the tuplet settings the fixture changed, with other values: the
        // file's values replace them.
        target.settings.AddInt(8208, false, 2);
        target.settings.AddInt(8209, false, 1);
        CZudReader reader(writer, &target);
        ASSERT_TRUE(CScoreFile::LoadZud(*target.score, &target, reader).ok);
        target.score->Relayout(nullptr);
        SpanningDrawingFixture::Refresh(*target.score);
    }

    static constexpr int kPageBreak = 10;
    static constexpr int kKept = 22;
    SpanningDrawingFixture fixture;
    CGridTestDocument target;
};

TEST_F(SpanningReload, PagesLinesAndBreaksAsBeforeTheSave) {
    const std::vector<std::string> before = Layout(*fixture.score);
    // The breaks act: column 10 opens the second page, and column 22 stands on the line of column 21.
    const CScorePage* second = fixture.score->GetPage(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetLine(0)->GetSystem(0)->GetIndex(), kPageBreak);
    const CPart* part = fixture.score->GetPart(0);
    EXPECT_EQ(part->FindPrintedSystemOf(fixture.Grid()->GetSystem(kKept - 1)),
              part->FindPrintedSystemOf(fixture.Grid()->GetSystem(kKept)));
    // The first line holds the ossia staff, shown in its column.
    EXPECT_NE(before.front().find("staves 0 1 2"), std::string::npos) << before.front();

    EXPECT_TRUE(SameLines(Layout(*target.score), before));
}

TEST_F(SpanningReload, EveryPageDrawsAsBeforeTheSave) {
    ASSERT_EQ(target.score->GetPageCount(), fixture.score->GetPageCount());
    for (int p = 0; p < fixture.score->GetPageCount(); ++p) {
        SCOPED_TRACE(p);
        const std::vector<std::string> before = DrawnPage(fixture, *fixture.score, p);
        EXPECT_GT(before.size(), 50u);
        EXPECT_TRUE(SameLines(DrawnPage(target, *target.score, p), before));
    }
}

} // namespace
