// The spanning-symbol fixture drawn through the Qt image backend into spanners.png (and its two printed
// lines at full size into spanners-lines.png), for a person to look at, and checked structurally: ink inside
// every drawn piece's box, and the ossia staff's lines only over its ossia.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/RecordingDrawContext.h"
#include "platform/qt/QtDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/spanning/LongChunk.h"
#include "tests/score/spanning/SpanningDrawingFixture.h"

#include <QImage>
#include <QPainter>

namespace {

namespace fs = std::filesystem;

bool HasInk(const QImage& image, int left, int top, int right, int bottom) {
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = std::max(0, left); x < std::min(right, image.width()); ++x) {
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF)
                return true;
        }
    }
    return false;
}

// The share of inked pixels of row y between left and right.
double InkShare(const QImage& image, int y, int left, int right) {
    if (y < 0 || y >= image.height() || right <= left)
        return 0;
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int inked = 0;
    for (int x = std::max(0, left); x < std::min(right, image.width()); ++x)
        inked += (line[x] & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
    return double(inked) / (right - left);
}

TEST(SpannersImage, EverySpannerLeavesInkInItsBox) {
    if (!fs::exists(QUILLORA_MUSIC_FONT))
        GTEST_SKIP() << "the music font is not built";
    SpanningDrawingFixture fixture;
    RegisterScoreColourSettings(fixture.settings);
    const double zoom = 2.2;
    CScorePainter painter;
    painter.GetFontCache().SetDocument(&fixture);
    painter.SetZoom(zoom);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    QImage image(int(CPageTemplate::kLetterWidth * zoom / 100) + 8,
                 int(CPageTemplate::kLetterHeight * zoom / 100) + 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter qp(&image);
        CQtDrawContext dc(qp, false);
        fixture.DrawFirstPage(painter, dc, zoom, false);
    }
    const fs::path png = fs::path(QUILLORA_TEST_OUTPUT_DIR) / "spanners.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    std::printf("spanners: %s\n", png.c_str());
    // The two printed lines that hold the symbols, at full size.
    const fs::path top = fs::path(QUILLORA_TEST_OUTPUT_DIR) / "spanners-lines.png";
    ASSERT_TRUE(
        image.copy(0, 0, image.width(), image.height() / 4).save(QString::fromStdString(top.string())));

    // Every piece on the first page: ink between its left and right, from a spacing above its top to a
    // spacing below its bottom.
    CRecordingDrawContext unused;
    painter.Begin(&unused, false, false);
    int checked = 0;
    for (CLongChunkData* data : std::initializer_list<CLongChunkData*>{
             fixture.accelerando, fixture.ritenuto, fixture.crescendo, fixture.decrescendo, fixture.written,
             fixture.alta, fixture.bassa, fixture.trill, fixture.tuplet, fixture.bracketPedal,
             fixture.slopedPedal, fixture.glissando, fixture.slur, fixture.tie, fixture.beam,
             fixture.tremolo}) {
        std::vector<CScoreObject*> pieces;
        data->GetPieces(pieces);
        for (const CScoreObject* object : pieces) {
            const auto* piece = static_cast<const CLongChunk*>(object);
            // Words stand in their first piece; later pieces show only extension lines, which this staff
            // line does not ask for.
            const bool word =
                data == fixture.accelerando || data == fixture.ritenuto || data == fixture.written;
            if (word && !piece->IsFirstPiece())
                continue;
            for (int32_t index : piece->GetHitRects()) {
                const CChunkHitRect* record = piece->GetHitRectPool()->GetRecord(index);
                if (!record || !record->GetStaffLine())
                    continue;
                painter.SetCurrentStaffLine(record->GetStaffLine());
                painter.UseStaffOrigin();
                const PainterStaffRecord* staff = painter.GetCurrentStaffRecord();
                const int32_t sp = staff->spacing;
                int top = painter.PosCodeToY(record->GetY2()) - sp;
                int bottom = painter.PosCodeToY(record->GetY1()) + sp;
                // Beams, glissandi and tremolos hit-test over a fixed band: look over the staff and six
                // spacings beyond it.
                if (data == fixture.beam || data == fixture.glissando || data == fixture.tremolo) {
                    top = staff->topY - 6 * sp;
                    bottom = staff->topY + 10 * sp;
                }
                EXPECT_TRUE(HasInk(image, painter.DevX(record->GetX1()), top,
                                   painter.DevX(record->GetX2()) + 1, bottom))
                    << TagText(data->GetTag()) << " piece in measure " << piece->GetMeasure()->GetId();
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 15);

    // The ossia staff's five lines run through the column its ossia covers and nowhere else on the line:
    // the rows of its lines are inked across that column and at most in places across the others (where
    // symbols of the treble reach up).
    const CStaffLine* ossiaLine =
        fixture.score->GetPage(0)->GetLine(0)->GetStaffLine(SpanningDrawingFixture::kOssia);
    painter.SetCurrentStaffLine(ossiaLine);
    painter.UseStaffOrigin();
    const PainterStaffRecord* staff = painter.GetCurrentStaffRecord();
    for (int column = 0; column < ossiaLine->GetMeasureCount(); ++column) {
        const CMeasure* measure = ossiaLine->GetMeasure(column);
        const int32_t x = ossiaLine->GetMeasureX(measure);
        // A few pixels in from the barlines.
        const int left = painter.DevX(x) + 3;
        const int right = painter.DevX(x + measure->GetWidth()) - 3;
        for (int k = 0; k < 5; ++k) {
            const double share = InkShare(image, staff->topY + k * staff->spacing, left, right);
            if (column == SpanningDrawingFixture::kOssiaColumn)
                EXPECT_GT(share, 0.9) << "line " << k;
            else
                EXPECT_LT(share, 0.5) << "column " << column << " line " << k;
        }
    }
    // The barlines at the line's two ends stay off the ossia staff, which shows only in the middle column.
    const int32_t ossiaTop = staff->topY;
    const int32_t ossiaBottom = staff->topY + 4 * staff->spacing;
    int32_t lineWidth = 0;
    for (int column = 0; column < ossiaLine->GetMeasureCount(); ++column)
        lineWidth += ossiaLine->GetMeasure(column)->GetWidth();
    for (const int32_t x : {painter.DevX(0), painter.DevX(lineWidth)})
        EXPECT_FALSE(HasInk(image, x - 3, ossiaTop - 1, x + 4, ossiaBottom + 2)) << x;
    painter.End();
}

} // namespace
