// Reading one page of a scanned file for showing beside the score: 1-bit pages as stored, grey pages
// binarised with ink as the set bits, and the failures that leave the page unloaded.
#include <gtest/gtest.h>

#include <fstream>

#include "ImageTestSupport.h"
#include "image/ImageFiles.h"
#include "image/SourcePageFile.h"
#include "platform/SourcePageReader.h"

namespace {

std::string PictureRows(const CMonoBitmap& bitmap) {
    std::string text;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
            text += bitmap.GetPixel(x, y) ? '#' : '.';
        text += '/';
    }
    return text;
}

TEST(SourcePageFile, ReadsOnePageOfABilevelTiffAsInk) {
    CScratchFolder folder;
    // Nine pixels wide, so the row's last byte has padding bits that must stay paper.
    const std::vector<std::string> first = {"#........", ".#......#", "..#######"};
    const std::vector<std::string> second = {"........#", ".........", "#........"};
    ImagePtr a = BilevelFromText(first);
    ImagePtr b = BilevelFromText(second);
    SetXPelsPerMeter(a.get(), 11811);
    SetXPelsPerMeter(b.get(), 5906);
    const PageImage* pages[] = {a.get(), b.get()};
    const std::filesystem::path path = folder / "two.tif";
    ASSERT_EQ(SaveImageArray(path, pages, 2, kSaveTiffGroup4), 0);

    SSourcePageRead read;
    ASSERT_TRUE(ReadSourcePageImage(path.string(), 1, read));
    EXPECT_EQ(read.pageCount, 2);
    EXPECT_NEAR(read.resolution, 150.0, 3.0);
    EXPECT_EQ(PictureRows(read.page), "........#/........./#......../");
    ASSERT_TRUE(ReadSourcePageImage(path.string(), 0, read));
    EXPECT_NEAR(read.resolution, 300.0, 3.0);
    EXPECT_EQ(PictureRows(read.page), "#......../.#......#/..#######/");
    EXPECT_EQ(read.page.CountInk(), 10);

    // A page beyond the file's: the count is told, the page is not read.
    EXPECT_FALSE(ReadSourcePageImage(path.string(), 2, read));
    EXPECT_EQ(read.pageCount, 2);
    EXPECT_TRUE(read.page.IsEmpty());
}

TEST(SourcePageFile, GreyPagesAreBinarisedWithInkSet) {
    CScratchFolder folder;
    // A white page with a dark stroke: the stroke is the ink.
    ImagePtr grey = GreyImage(16, 8, [](int32_t x, int32_t y) { return x == y ? 10 : 245; });
    const std::filesystem::path path = folder / "grey.tif";
    ASSERT_EQ(SaveImage(path, grey.get(), kSaveTiffNoneAlt), 0);
    SSourcePageRead read;
    ASSERT_TRUE(ReadSourcePageImage(path.string(), 0, read));
    EXPECT_EQ(read.page.CountInk(), 8);
    EXPECT_TRUE(read.page.GetPixel(3, 3));
    EXPECT_FALSE(read.page.GetPixel(4, 3));
}

TEST(SourcePageFile, FilesThatAreNoImagesFail) {
    CCapturedImageMessages quiet;
    CScratchFolder folder;
    const std::filesystem::path text = folder / "notes.tif";
    std::ofstream(text) << "not an image at all";
    SSourcePageRead read;
    EXPECT_FALSE(ReadSourcePageImage(text.string(), 0, read));
    EXPECT_TRUE(read.page.IsEmpty());
    EXPECT_FALSE(ReadSourcePageImage((folder / "missing.tif").string(), 0, read));
    EXPECT_EQ(read.pageCount, -1);
    EXPECT_FALSE(ReadSourcePageImage(folder.Path().string(), 0, read));
}

} // namespace
