// Staff finding on skewed pages: the staff-line stage either follows the sloped lines itself or gives the
// page skew (from its staves, or from the skew estimate when the lines were lost), and the page is turned by
// it and tried once more, as the page driver's skew retry does.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "image/ShearDeskew.h"
#include "recognition/engine/PageRecognizer.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

int32_t PelsPerMetre(int dpi) {
    return int32_t(std::lround(dpi / 0.0254));
}

// The angle by which the recognition run turns a page with a page skew figure s.
double RetryAngle(int s) {
    return -std::atan(1.0 / s) * 57.29577950560105;
}

// A page in the recognisers' form, recognised once and, when the stave table gives a page skew, turned by it
// in place (three shears, as recognition retries deskew) and recognised once more. At most one retry.
struct TSkewedRun {
    int firstStaves = 0;
    int staves = 0;
    double turned = 0; // degrees the page was turned by, 0 without a retry
};

TSkewedRun RecogniseWithRetry(CPageRecognizer& recognizer, std::vector<uint8_t>& bits, int width, int height,
                              int dpi) {
    TSkewedRun run;
    recognizer.SetResolution(PelsPerMetre(dpi), PelsPerMetre(dpi));
    if (!recognizer.SetPageSize(width, height))
        return run;
    run.firstStaves = run.staves = recognizer.PrepareRunLengthPage(bits.data());
    const TStaveTable* table = recognizer.GetStaveTable();
    if (table == nullptr || table->pageSkew == 0)
        return run;
    run.turned = RetryAngle(table->pageSkew);
    SBitmapInfoHeader header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 1;
    ShearRotateImage(&header, bits.data(), run.turned, 1);
    run.staves = recognizer.PrepareRunLengthPage(bits.data());
    return run;
}

// Where a point of the drawing lies on the final page: moved by the generator's skew, then by the three
// shears of the retry (stored rows count from the bottom).
class CPagePlacement {
public:
    CPagePlacement(const TPageDrawing& drawing, double turned)
        : m_drawing(drawing), m_slope(std::tan(drawing.skewDegrees * kPi / 180.0)) {
        const double theta = turned / 180.0 * 3.14159265359;
        m_f = -std::tan(theta / 2.0);
        m_g = std::sin(theta);
        m_turned = turned != 0;
    }

    // Page position (x, y from the top) of drawing point (x, y).
    std::pair<double, double> Place(double x, double y) const {
        const double cx = m_drawing.width / 2.0, cy = m_drawing.height / 2.0;
        double px = cx + (x - cx) + (y - cy) * m_slope;
        double py = cy + (y - cy) - (x - cx) * m_slope;
        if (!m_turned)
            return {px, py};
        const int w = m_drawing.width, h = m_drawing.height;
        auto rowShift = [&](double stored) {
            return int(m_f * double(h / 2 - int(std::lround(stored))) + 0.5);
        };
        double stored = h - 1 - py;
        px += rowShift(stored);
        stored += int(m_g * double(w / 2 - int(std::lround(px))) + 0.5);
        px += rowShift(stored);
        return {px, h - 1 - stored};
    }
    // The drawing x whose point on drawn row y lands at page column x.
    double DrawingX(double pageX, double y) const {
        double x = pageX;
        for (int i = 0; i < 4; ++i)
            x += pageX - Place(x, y).first;
        return x;
    }

private:
    const TPageDrawing& m_drawing;
    double m_slope, m_f = 0, m_g = 0;
    bool m_turned = false;
};

// Every drawn stave was found, and at every section each line's row lies within one pixel of the rows the
// drawn line covers at that column of the final page.
void ExpectLineRows(const CPageRecognizer& recognizer, const TPageDrawing& drawing, double turned) {
    const TStaveTable* table = recognizer.GetStaveTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->staveCount, int(drawing.staves.size()));
    const CPagePlacement placement(drawing, turned);
    for (size_t i = 0; i < drawing.staves.size(); ++i) {
        const TStaveDrawing& drawn = drawing.staves[i];
        const TStave& found = table->staves[i];
        for (int k = 0; k < found.sectionCount; ++k) {
            const TStaveLines& section = found.sections[size_t(k)];
            ASSERT_EQ(section.lineCount, drawn.lineCount) << "stave " << i;
            for (int line = 0; line < drawn.lineCount; ++line) {
                const double top = drawn.top + line * drawn.spacing;
                const double x = placement.DrawingX(section.x, top);
                const long first = std::lround(placement.Place(x, top).second);
                const long last = std::lround(placement.Place(x, top + drawn.thickness - 1).second);
                const int y = section.y[size_t(line)];
                EXPECT_TRUE(y >= std::min(first, last) - 1 && y <= std::max(first, last) + 1)
                    << "stave " << i << " section " << k << " line " << line << ": y " << y << ", drawn "
                    << first << " to " << last;
            }
        }
    }
}

struct TSkewCase {
    int width, height, dpi, spacing, thickness;
    double maxSkew; // every stave is found at every skew up to this, either way
};

void RunSkewTable(const TSkewCase& c) {
    for (double noise : {0.0, 0.002}) {
        for (int tenths = -30; tenths <= 30; tenths += 5) {
            const double skew = tenths / 10.0;
            if (std::fabs(skew) > c.maxSkew + 1e-9)
                continue;
            SCOPED_TRACE("thickness " + std::to_string(c.thickness) + ", skew " + std::to_string(skew) +
                         ", noise " + std::to_string(noise));
            TPageDrawing drawing = MakeStavePage(c.width, c.height, c.dpi, 9, c.spacing, c.thickness);
            drawing.skewDegrees = skew;
            drawing.noise = noise;
            drawing.seed = uint32_t(100 + tenths);
            std::vector<uint8_t> bits = PackBottomUp(DrawStavePage(drawing), true);
            CRecordingNotifier notifier;
            CPageRecognizer recognizer(notifier);
            const TSkewedRun run = RecogniseWithRetry(recognizer, bits, c.width, c.height, c.dpi);
            EXPECT_EQ(run.staves, 9);
            if (run.staves == 9)
                ExpectLineRows(recognizer, drawing, run.turned);
            // A straight page takes one pass: no page skew, so no retry and no turn.
            if (skew == 0) {
                EXPECT_EQ(run.turned, 0.0);
            }
            EXPECT_TRUE(notifier.messages.empty());
        }
    }
}

} // namespace

// Nine five-line staves on an A4 page at 300 dpi, spacing 22: lines of 2 pixels up to 2.5 degrees either way,
// of 3 and 4 pixels up to 3 degrees.
TEST(SkewedStaffLines, A4PagesAt300Dpi) {
    const TSkewCase cases[] = {
        {2480, 3508, 300, 22, 2, 2.5}, {2480, 3508, 300, 22, 3, 3.0}, {2480, 3508, 300, 22, 4, 3.0}};
    for (const TSkewCase& c : cases)
        RunSkewTable(c);
}

// The same page at 200 dpi, spacing 15, with lines of 1 and 2 pixels, up to 3 degrees either way. Turned back
// by the retry's shears, a 1-pixel line lies in pieces that alternate between two rows; the long-line search
// and the line-end extension read such a line on two rows together (with noise, a one-pixel gap in that
// union stopped the search's end probes a third of the way along some lines).
TEST(SkewedStaffLines, A4PagesAt200Dpi) {
    const TSkewCase cases[] = {{1653, 2339, 200, 15, 1, 3.0}, {1653, 2339, 200, 15, 2, 3.0}};
    for (const TSkewCase& c : cases)
        RunSkewTable(c);
}

// Lines that the search loses to their slope: the first pass finds nothing, and the page skew comes from the
// skew estimate with the sign of the staves' own figure (rising lines fall in rows: negative).
TEST(SkewedStaffLines, LostLinesGiveTheEstimatedPageSkew) {
    for (double skew : {2.5, -2.5}) {
        TPageDrawing drawing = MakeStavePage(2480, 3508, 300, 9, 22, 2);
        drawing.skewDegrees = skew;
        std::vector<uint8_t> bits = PackBottomUp(DrawStavePage(drawing), true);
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        const TSkewedRun run = RecogniseWithRetry(recognizer, bits, 2480, 3508, 300);
        EXPECT_EQ(run.firstStaves, 0);
        EXPECT_NEAR(run.turned, skew, 0.1);
        EXPECT_EQ(run.staves, 9);
    }
    // At 1.5 degrees the search reads the 2-pixel lines on two rows together and finds every stave at once;
    // the staves' own slope gives the turn.
    TPageDrawing drawing = MakeStavePage(2480, 3508, 300, 9, 22, 2);
    drawing.skewDegrees = 1.5;
    std::vector<uint8_t> bits = PackBottomUp(DrawStavePage(drawing), true);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    const TSkewedRun run = RecogniseWithRetry(recognizer, bits, 2480, 3508, 300);
    EXPECT_EQ(run.firstStaves, 9);
    EXPECT_NEAR(run.turned, 1.5, 0.15);
    EXPECT_EQ(run.staves, 9);
}

// Pages without staves end without staves after at most one retry: a blank page gets no page skew at all.
TEST(SkewedStaffLines, PagesWithoutStavesStayWithout) {
    const int width = 2480, height = 3508;
    TPageDrawing blank = MakeStavePage(width, height, 300, 0, 22, 2);
    TPageDrawing noise = blank;
    noise.noise = 0.05;
    TPageDrawing text = MakeStavePage(width, height, 300, 9, 22, 2);
    text.text = true;
    for (TStaveDrawing& stave : text.staves) {
        stave.lineCount = 0;
        stave.barlines = false;
    }
    const TPageDrawing* pages[] = {&blank, &noise, &text};
    for (const TPageDrawing* drawing : pages) {
        std::vector<uint8_t> bits = PackBottomUp(DrawStavePage(*drawing), true);
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        const TSkewedRun run = RecogniseWithRetry(recognizer, bits, width, height, 300);
        EXPECT_EQ(run.firstStaves, 0);
        EXPECT_EQ(run.staves, 0);
        if (drawing == &blank) {
            EXPECT_EQ(run.turned, 0.0);
        }
    }
}

// The engraved pages, turned by 1.5 degrees either way with the image library's shear turn, keep all their
// staves, directly or through the retry.
TEST(SkewedStaffLines, EngravedPagesTurned) {
    const struct {
        const char* name;
        int staves;
    } pages[] = {{"engraved-melody-300dpi.tif", 7},
                 {"engraved-melody-200dpi.tif", 7},
                 {"engraved-piano-300dpi.tif", 12}};
    for (const auto& page : pages) {
        for (double angle : {1.5, -1.5}) {
            SCOPED_TRACE(std::string(page.name) + " " + std::to_string(angle));
            ImageShell* shell =
                LoadImages(std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / page.name, nullptr);
            ASSERT_NE(shell, nullptr);
            PageImage* image = GetShellImage(shell, 0);
            Invert(image); // the file holds ink as set bits
            ShearRotateImage(image, angle, 1);
            int32_t width = 0, height = 0;
            GetImageSize(image, &width, &height);
            std::vector<uint8_t> bits(image->bits, image->bits + size_t(image->bytesPerRow) * size_t(height));
            CRecordingNotifier notifier;
            CPageRecognizer recognizer(notifier);
            ASSERT_TRUE(recognizer.SetPage(*image));
            const TSkewedRun run =
                RecogniseWithRetry(recognizer, bits, width, height, recognizer.GetResolution());
            EXPECT_EQ(run.staves, page.staves);
            FreeShell(shell);
        }
    }
}

// The narrowest stave the stage finds: a stave needs an eighth of the page width (the stave record's length
// check), wherever it lies; one that ends before the windows around the page middle is found by the search
// across its own lines.
TEST(SkewedStaffLines, NarrowestStaves) {
    const struct {
        int left, width;
        int found;
    } cases[] = {{1240 - 200, 400, 1}, {1240 - 150, 300, 0}, {290, 900, 1},
                 {206, 800, 1},        {206, 400, 1},        {206, 300, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.width));
        TPageDrawing drawing = MakeStavePage(2480, 3508, 300, 1, 22, 2);
        drawing.staves[0].top = 1700;
        drawing.staves[0].left = c.left;
        drawing.staves[0].right = c.left + c.width;
        std::vector<uint8_t> bits = PackBottomUp(DrawStavePage(drawing), true);
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        recognizer.SetResolution(PelsPerMetre(300), PelsPerMetre(300));
        ASSERT_TRUE(recognizer.SetPageSize(2480, 3508));
        EXPECT_EQ(recognizer.PrepareRunLengthPage(bits.data()), c.found);
    }
}
