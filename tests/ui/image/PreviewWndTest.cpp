#include <QPainter>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "image/Gear.h"
#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "ui/image/PreviewWnd.h"

namespace fs = std::filesystem;

namespace {

// A 1-bit page (set bits ink) with wide margins and a block of lines between x 400..1199, y 600..1399.
ImagePtr PageWithContent() {
    ImagePtr page(NewBilevelImage(2000, 1600));
    for (int32_t y = 600; y < 1400; y += 8)
        FillBilevelRect(page.get(), 400, y, 800, 3, 1);
    FillBilevelRect(page.get(), 400, 600, 40, 800, 1); // a solid bar on the left
    return page;
}

TEST(PreviewWndTest, PageShowsCentredGreyThumbnailWithInkDark) {
    CPreviewWnd preview;
    preview.resize(200, 250);
    ImagePtr page = PageWithContent();
    ASSERT_EQ(preview.SetPage(page.get()), 1);
    EXPECT_EQ(preview.GetReductionFactor(), 8);
    EXPECT_EQ(preview.GetThumbnailSize(), QSize(200, 250));
    const QImage& thumbnail = preview.GetThumbnail();
    EXPECT_EQ(qGray(thumbnail.pixel(10, 10)), 255);   // margin: paper
    EXPECT_EQ(qGray(thumbnail.pixel(52, 100)), 0);    // the solid bar: densest, black
    EXPECT_LT(qGray(thumbnail.pixel(100, 100)), 255); // the lines: a visible grey
    EXPECT_GT(qGray(thumbnail.pixel(100, 100)), 0);

    preview.resize(300, 300);
    preview.SetSelectionRect(40, 65, 160, 185);
    const QImage shot = preview.grab().toImage();
    const QPoint origin = preview.GetThumbnailOrigin();
    EXPECT_EQ(origin, QPoint(50, 25));
    EXPECT_EQ(qGray(shot.pixel(origin.x() + 52, origin.y() + 100)), 0);
    EXPECT_NE(shot.pixel(5, 5), shot.pixel(origin.x() + 10, origin.y() + 10)); // dialog face around the page
    ASSERT_TRUE(shot.save(QString(QUILLORA_BUILD_DIR) + "/preview_wnd.png"));

    preview.SetInverted(true);
    const QImage negative = preview.grab().toImage();
    EXPECT_EQ(qGray(negative.pixel(origin.x() + 52, origin.y() + 100)), 255);
    EXPECT_EQ(qGray(negative.pixel(origin.x() + 10, origin.y() + 10)), 0);

    EXPECT_EQ(preview.SetPage(nullptr), 0);
    EXPECT_FALSE(preview.IsThumbnailValid());
}

TEST(PreviewWndTest, GreyPageIsStretched) {
    CPreviewWnd preview;
    preview.resize(100, 100);
    ImagePtr page = GreyImage(400, 200, [](int x, int) { return x < 200 ? 0 : 255; });
    ASSERT_EQ(preview.SetPage(page.get()), 1);
    EXPECT_EQ(preview.GetThumbnailSize(), QSize(100, 50));
    EXPECT_LT(qGray(preview.GetThumbnail().pixel(10, 25)), 30);
    EXPECT_GT(qGray(preview.GetThumbnail().pixel(90, 25)), 225);
}

TEST(PreviewWndTest, FilePageKeepsCopyAndFindsContent) {
    const fs::path path =
        fs::temp_directory_path() / ("quillora-preview-" + std::to_string(::getpid()) + ".tif");
    ImagePtr page = PageWithContent();
    ASSERT_EQ(SaveImage(path, page.get(), 4), 0);

    CPreviewWnd preview;
    preview.resize(200, 250);
    SContentRect rect;
    EXPECT_FALSE(preview.FindContentRect(&rect)); // no own copy yet

    CGear holder;
    ASSERT_EQ(holder.LoadFromFile(path, 1, 0), 0);
    ASSERT_TRUE(preview.ShowGear(&holder, true));
    EXPECT_TRUE(preview.HasOwnCopy());
    ASSERT_TRUE(preview.FindContentRect(&rect));
    EXPECT_LE(rect.left, 400 / 8);
    EXPECT_LE(rect.top, 600 / 8);
    EXPECT_GE(rect.right, 1190 / 8);
    EXPECT_GE(rect.bottom, 1390 / 8);
    EXPECT_GT(rect.left, 300 / 8); // the margins are not content
    EXPECT_LT(rect.bottom, 1500 / 8);

    // A file page is shown without a copy; pages that do not exist and an empty path show nothing.
    EXPECT_TRUE(preview.ShowFilePage(path, 1));
    EXPECT_EQ(qGray(preview.GetThumbnail().pixel(52, 100)), 0);
    EXPECT_FALSE(preview.ShowFilePage(path, 2));
    EXPECT_FALSE(preview.IsThumbnailValid());
    EXPECT_FALSE(preview.ShowFilePage(fs::path(), 1));
    EXPECT_FALSE(preview.ShowFilePage(path.string() + ".missing", 1));
    fs::remove(path);
}

} // namespace
