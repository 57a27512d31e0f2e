// The layout fixture's first page with two columns turned into rests of several bars, drawn through the Qt
// image backend into multirest.png (and its first two printed lines into multirest-lines.png) for a person
// to look at, and checked for ink where each staff's rest bar stands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/RecordingDrawContext.h"
#include "platform/qt/QtDrawContext.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "tests/score/layout/FixtureScore.h"

#include <QImage>
#include <QPainter>

namespace {

namespace fs = std::filesystem;

// The number of inked pixels in the rectangle.
int InkIn(const QImage& image, int left, int top, int right, int bottom) {
    int inked = 0;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = std::max(0, left); x < std::min(right, image.width()); ++x)
            inked += (line[x] & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
    }
    return inked;
}

TEST(MultiRestImage, EachStaffShowsTheRestBarAndItsCountOverTheContent) {
    if (!fs::exists(QUILLORA_MUSIC_FONT))
        GTEST_SKIP() << "the music font is not built";
    // Column 3 opens the second line (clef and key lead it); column 7 stands in the middle of the third.
    const int columns[] = {3, 7};
    FixtureScore fixture;
    RegisterScoreColourSettings(fixture.settings);
    ASSERT_TRUE(fixture.Grid()->GetSystem(columns[0])->SetMultiRest(nullptr, 8));
    ASSERT_TRUE(fixture.Grid()->GetSystem(columns[1])->SetMultiRest(nullptr, 12));
    fixture.score->RelayoutPages();
    const double zoom = 2.2;
    CScorePainter painter;
    painter.GetFontCache().SetDocument(&fixture);
    painter.SetZoom(zoom);
    painter.SetProgramSettings(&fixture.settings);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    QImage image(int(CPageTemplate::kLetterWidth * zoom / 100) + 8,
                 int(CPageTemplate::kLetterHeight * zoom / 100) + 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter qp(&image);
        CQtDrawContext dc(qp, false);
        painter.Begin(&dc, false, true);
        fixture.score->GetPage(0)->Draw(painter, 0, false);
        painter.End();
    }
    const fs::path png = fs::path(QUILLORA_TEST_OUTPUT_DIR) / "multirest.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    std::printf("multi-measure rests: %s\n", png.c_str());
    const fs::path lines = fs::path(QUILLORA_TEST_OUTPUT_DIR) / "multirest-lines.png";
    ASSERT_TRUE(
        image.copy(0, 0, image.width(), image.height() * 2 / 5).save(QString::fromStdString(lines.string())));

    // The thick bar lies on the middle line over the middle of the content: a band one space high there is
    // well inked; the count stands above the top line.
    CRecordingDrawContext unused;
    painter.Begin(&unused, false, false);
    for (int column : columns) {
        for (int staff = 0; staff < 2; ++staff) {
            SCOPED_TRACE(testing::Message() << "column " << column << " staff " << staff);
            const CMeasure* measure = fixture.Measure(column, staff);
            const CStaffLine* staffLine = fixture.score->GetPage(0)->GetLine(column / 3)->GetStaffLine(staff);
            painter.SetCurrentStaffLine(staffLine);
            painter.UseStaffOrigin();
            const PainterStaffRecord* record = painter.GetCurrentStaffRecord();
            ASSERT_NE(record, nullptr);
            const int32_t centre = painter.DevX(staffLine->GetMeasureX(measure) + measure->GetLeadingWidth() +
                                                measure->GetContentWidth() / 2);
            const int32_t sp = record->spacing;
            const int32_t middle = record->topY + 2 * sp;
            EXPECT_GT(InkIn(image, centre - sp, middle - sp / 2, centre + sp, middle + sp / 2), sp * sp)
                << "bar at " << centre << "," << middle;
            EXPECT_GT(InkIn(image, centre - sp, record->topY - 3 * sp, centre + sp, record->topY - sp / 4), 0)
                << "count";
        }
    }
    painter.End();
}

} // namespace
