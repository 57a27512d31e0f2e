#include <cstring>
#include <fstream>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "image/BmpFile.h"
#include "image/Gear.h"
#include "image/ImageFiles.h"
#include "image/ImageGrey.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/ImageSlot.h"
#include "image/PageImage.h"
#include "tests/image/ImageTestSupport.h"

namespace {

// A slot holding a copy of image, freed with the object.
class CTestSlot {
public:
    explicit CTestSlot(const PageImage* image) {
        EXPECT_EQ(NewSlotImage(1, 1, 0, nullptr, &m_slot), kImageOk);
        FreeImageData(*m_slot);
        EXPECT_EQ(CopyImage(*m_slot, image), kImageOk);
    }
    ~CTestSlot() { FreeSlot(&m_slot); }
    ImageSlot Get() const { return m_slot; }
    PageImage* Image() const { return *m_slot; }

private:
    ImageSlot m_slot = nullptr;
};

// A 1-bit page with set pixels (ink) in percent of its 100 pixels, the first ones in row order.
ImagePtr InkPage(int percent) {
    ImagePtr page(NewBilevelImage(10, 10));
    for (int k = 0; k < percent; ++k)
        SetPixel(page.get(), k % 10, k / 10);
    return page;
}

// Writes pages to a TIFF with the library's own save (Group 4).
void WritePages(const std::filesystem::path& path, const std::vector<const PageImage*>& pages) {
    ASSERT_EQ(SaveImageArray(path, pages.data(), int32_t(pages.size()), 4), kImageOk);
}

TEST(ImageSlot, NormalisingMakesTheSetPixelsTheMajority) {
    struct SCase {
        int percent;
        double after;
    };
    for (const SCase c : {SCase{30, 0.7}, SCase{50, 0.5}, SCase{80, 0.8}, SCase{0, 1.0}}) {
        SCOPED_TRACE(c.percent);
        ImagePtr page = InkPage(c.percent);
        std::memset(GetImagePalette(page.get()), 0x33, 8);
        CTestSlot slot(page.get());
        NormaliseBilevelSlot(slot.Get(), nullptr);
        EXPECT_DOUBLE_EQ(GetSetPixelFraction(slot.Image()), c.after);
        EXPECT_EQ(GetImagePalette(slot.Image())[0].red, 255);
        EXPECT_EQ(GetImagePalette(slot.Image())[1].red, 0);
    }
    // With a source slot only the first two palette entries are taken over.
    ImagePtr page = InkPage(30);
    CTestSlot slot(page.get());
    ImagePtr other = InkPage(0);
    GetImagePalette(other.get())[0] = SPaletteEntry{1, 2, 3, 0};
    GetImagePalette(other.get())[1] = SPaletteEntry{4, 5, 6, 0};
    CTestSlot source(other.get());
    NormaliseBilevelSlot(slot.Get(), source.Get());
    EXPECT_DOUBLE_EQ(GetSetPixelFraction(slot.Image()), 0.3);
    EXPECT_EQ(GetImagePalette(slot.Image())[1].green, 5);
    // Grey images, missing and empty slots are left alone.
    ImagePtr grey = GreyImage(2, 2, [](int, int) { return 9; });
    CTestSlot greySlot(grey.get());
    NormaliseBilevelSlot(greySlot.Get(), nullptr);
    EXPECT_EQ(greySlot.Image()->bits[0], 9);
    NormaliseBilevelSlot(nullptr, nullptr);
    PageImage* empty = nullptr;
    NormaliseBilevelSlot(&empty, nullptr);
}

TEST(ImageSlot, ThresholdNormalisesOnlyNewBilevelImages) {
    ImagePtr page = InkPage(30);
    CTestSlot bilevel(page.get());
    EXPECT_EQ(ThresholdImageInSlot(bilevel.Get(), 128), kImageOk);
    EXPECT_DOUBLE_EQ(GetSetPixelFraction(bilevel.Image()), 0.3);

    // A grey page with 30 percent dark ink: binarised (ink set) and then normalised (paper set).
    ImagePtr grey = GreyImage(10, 10, [](int x, int y) { return y * 10 + x < 30 ? 10 : 240; });
    CTestSlot greySlot(grey.get());
    EXPECT_EQ(ThresholdImageInSlot(greySlot.Get(), ComputeThreshold(grey.get())), kImageOk);
    EXPECT_EQ(GetImageType(greySlot.Image()), kImageBilevel);
    EXPECT_DOUBLE_EQ(GetSetPixelFraction(greySlot.Image()), 0.7);
    EXPECT_FALSE(PixelSet(greySlot.Image(), 0, 0)); // the ink is clear

    EXPECT_EQ(ThresholdImageInSlot(nullptr, 128), kImageNoMemory);
    EXPECT_EQ(InvertImageInSlot(nullptr), kImageNoMemory);
    EXPECT_EQ(ConvertSlotToGrey(nullptr), kImageNoMemory);
    EXPECT_EQ(ConvertSlotToGrey(greySlot.Get()), kImageOk);
    EXPECT_EQ(GetImageType(greySlot.Image()), kImageGrey);
}

TEST(ImageSlot, CreationQueriesAndRelease) {
    ImageSlot slot = nullptr;
    ASSERT_EQ(NewSlotImage(20, 30, 0, nullptr, &slot), kImageOk);
    EXPECT_EQ(SlotHasImage(slot), 1);
    EXPECT_EQ(IsSlotImageUniform(slot), 1);
    // A fresh page is all paper: every pixel set once normalised.
    EXPECT_DOUBLE_EQ(GetSetPixelFraction(*slot), 1.0);
    SBitmapInfoHeader* header = nullptr;
    uint8_t* bits = nullptr;
    EXPECT_EQ(GetSlotHeader(slot, &header), kImageOk);
    EXPECT_EQ(GetSlotBits(slot, &bits), kImageOk);
    EXPECT_EQ(header->biWidth, 30);
    EXPECT_EQ(bits, (*slot)->bits);
    FreeSlot(&slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(SlotHasImage(slot), 0);
    EXPECT_EQ(IsSlotImageUniform(slot), 0);
    EXPECT_EQ(GetSlotHeader(slot, &header), kImageNoMemory);
    FreeSlot(&slot);

    // From a packed DIB as scanning delivers it: 8 x 2, palette (white, black), one black pixel.
    std::vector<uint8_t> dib(40 + 8 + 8);
    const SBitmapInfoHeader dibHeader{40, 8, 2, 1, 1, 0, 8, 11811, 11811, 2, 2};
    std::memcpy(dib.data(), &dibHeader, 40);
    const uint8_t palette[8] = {255, 255, 255, 0, 0, 0, 0, 0};
    std::memcpy(dib.data() + 40, palette, 8);
    dib[48 + 4] = 0x80; // top row (stored second), first pixel
    ASSERT_EQ(NewSlotImage(0, 0, dib.size(), reinterpret_cast<const SBitmapInfoHeader*>(dib.data()), &slot),
              kImageOk);
    EXPECT_FALSE(PixelSet(*slot, 0, 0)); // normal form: the ink is clear
    EXPECT_TRUE(PixelSet(*slot, 1, 0));
    EXPECT_EQ(GetXDpi(*slot), 300);
    FreeSlot(&slot);
    EXPECT_EQ(NewSlotImage(0, 0, 20, reinterpret_cast<const SBitmapInfoHeader*>(dib.data()), &slot),
              kImageNoMemory);
    EXPECT_EQ(slot, nullptr);
}

TEST(ImageSlot, Resolution) {
    ImagePtr page = InkPage(0);
    CTestSlot slot(page.get());
    EXPECT_EQ(SetSlotResolution(slot.Get(), 300, 1, 600, 2, kSlotUnitDpi), kImageOk);
    uint32_t xn = 0, xd = 0, yn = 0, yd = 0;
    int unit = 0;
    ASSERT_EQ(GetSlotResolution(slot.Get(), &xn, &xd, &yn, &yd, &unit), kImageOk);
    EXPECT_EQ(xn, 11811u);
    EXPECT_EQ(yn, 11811u);
    EXPECT_EQ(xd, 1u);
    EXPECT_EQ(unit, kSlotUnitPelsPerMeter);
    EXPECT_EQ(SetSlotResolution(slot.Get(), 7874, 1, 11811, 1, kSlotUnitPelsPerMeter), kImageOk);
    EXPECT_EQ(slot.Image()->header->biXPelsPerMeter, 7874);
    EXPECT_EQ(slot.Image()->header->biYPelsPerMeter, 11811);
    // Other units and zero denominators change nothing.
    EXPECT_EQ(SetSlotResolution(slot.Get(), 1, 1, 1, 1, 4), kImageOk);
    EXPECT_EQ(SetSlotResolution(slot.Get(), 300, 0, 300, 1, kSlotUnitDpi), kImageOk);
    EXPECT_EQ(slot.Image()->header->biXPelsPerMeter, 7874);
    EXPECT_EQ(GetSlotResolution(nullptr, &xn, &xd, &yn, &yd, &unit), kImageNoMemory);
}

TEST(ImageSlot, FilePageCount) {
    CScratchFolder folder;
    ImagePtr page = InkPage(10);
    WritePages(folder / "two.tif", {page.get(), page.get()});
    int32_t count = 0;
    EXPECT_EQ(GetFilePageCount(folder / "two.tif", &count), kImageOk);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(GetFilePageCount(ImageFixture("bmp_compressed_rle8.bmp"), &count), kSlotCompressedBitmap);
    EXPECT_EQ(GetFilePageCount(ImageFixture("not_an_image.txt"), &count), kImageNoMemory);
    EXPECT_EQ(GetFilePageCount(folder / "missing.tif", &count), kImageNoMemory);
}

TEST(Gear, LoadsPagesIntoNormalForm) {
    CScratchFolder folder;
    ImagePtr first = InkPage(10);
    ImagePtr second = InkPage(20);
    const auto path = folder / "two.tif";
    WritePages(path, {first.get(), second.get()});

    CGear gear;
    EXPECT_EQ(gear.LoadFromFile(path, 2, 0), 0);
    ASSERT_NE(gear.GetWorkingImage(), nullptr);
    EXPECT_DOUBLE_EQ(GetSetPixelFraction(gear.GetWorkingImage()), 0.8);
    EXPECT_EQ(gear.GetImageRect().right, 10);
    int32_t width = 0, height = 0, bits = 0;
    EXPECT_EQ(gear.GetImageInfo(&width, &height, &bits), 0);
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(gear.GetImageInfo(&width, &height), 1);
    EXPECT_EQ(gear.IsPlainBilevel(), 1);

    EXPECT_EQ(gear.LoadFromFile(path, 3, 0), CGear::kPageMissing);
    EXPECT_EQ(gear.GetResult(), CGear::kPageMissing);
    EXPECT_EQ(gear.GetWorkingImage(), nullptr);
    EXPECT_EQ(gear.GetImageHeader(), nullptr);
    EXPECT_EQ(gear.IsPlainBilevel(), 0);
    EXPECT_EQ(gear.GetImageInfo(&width, &height, &bits), -1);
    EXPECT_EQ(gear.LoadFromFile(path, 0, 0), CGear::kPageMissing);
    EXPECT_EQ(gear.LoadFromFile(ImageFixture("not_an_image.txt"), 1, 0), CGear::kFileNotLoadable);
    EXPECT_EQ(gear.LoadFromFile(folder / "missing.tif", 1, 0), -1);
    EXPECT_EQ(gear.LoadFromFile(folder.Path(), 1, 0), -1);
}

TEST(Gear, PolarityFromFileThroughTheGearAndBack) {
    // The file holds one black pixel among white ones. Loaded it is a set bit (ink); in the gear's normal
    // form it is the one clear bit (the rest is paper); saved, the file holds it as a set, black pixel again.
    CScratchFolder folder;
    const auto path = folder / "page.tif";
    ImagePtr page(BilevelFromText({"........", "...#....", "........"}));
    ASSERT_EQ(SaveImage(path, page.get(), 40), kImageOk);
    ImageShell* shell = LoadImages(path, nullptr);
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(PixelSet(GetShellImage(shell, 0), 3, 1));
    FreeShell(shell);

    CGear gear;
    ASSERT_EQ(gear.LoadFromFile(path, 1, 0), 0);
    EXPECT_FALSE(PixelSet(gear.GetWorkingImage(), 3, 1));
    EXPECT_EQ(CountSet(gear.GetWorkingImage()), 23);
    const SPaletteEntry* palette = GetImagePalette(gear.GetWorkingImage());
    EXPECT_EQ(palette[0].red, 255);
    EXPECT_EQ(palette[1].red, 0);

    const auto saved = folder / "saved.tif";
    ASSERT_EQ(gear.SaveToFile(saved, 40, 0), 0);
    EXPECT_EQ(CountSet(gear.GetWorkingImage()), 23); // unchanged by the save
    TIFF* tif = TIFFOpen(saved.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t photometric = 99;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE); // 1 is black
    uint8_t row[1] = {};
    TIFFReadScanline(tif, row, 1, 0);
    EXPECT_EQ(row[0], 0x10);
    TIFFClose(tif);

    // A grey copy of the file image shows the ink as 0.
    ImagePtr fileImage(BilevelFromText({"...#"}));
    ImagePtr grey(GreyFromImage(fileImage.get()));
    EXPECT_EQ(GetImageRow(grey.get(), 0)[3], 0);
    EXPECT_EQ(GetImageRow(grey.get(), 0)[0], 255);
}

TEST(Gear, SaveKeepsTheWorkingImagesResolution) {
    // A page of 300 dpi set in pixels per metre (11811, not a multiple of 39) is saved by the gear with the
    // resolution the library's own save gives that page, alone and appended.
    CScratchFolder folder;
    ImagePtr page = InkPage(10);
    const auto source = folder / "source.tif";
    ASSERT_EQ(SaveImage(source, page.get(), 40), kImageOk);
    CGear gear;
    ASSERT_EQ(gear.LoadFromFile(source, 1, 0), 0);
    ASSERT_EQ(SetSlotResolution(gear.GetSlot(), 300, 1, 300, 1, kSlotUnitDpi), kImageOk);
    ASSERT_EQ(gear.GetWorkingImage()->header->biXPelsPerMeter, 11811);

    auto resolutions = [](const std::filesystem::path& path) {
        std::vector<float> values;
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        EXPECT_NE(tif, nullptr);
        if (!tif)
            return values;
        do {
            float x = 0.0f;
            float y = 0.0f;
            TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
            TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y);
            values.push_back(x);
            values.push_back(y);
        } while (TIFFReadDirectory(tif));
        TIFFClose(tif);
        return values;
    };
    const auto direct = folder / "direct.tif";
    ASSERT_EQ(SaveImage(direct, gear.GetWorkingImage(), 40), kImageOk);
    const std::vector<float> expected = resolutions(direct);
    ASSERT_EQ(expected.size(), 2u);

    const auto alone = folder / "alone.tif";
    ASSERT_EQ(gear.SaveToFile(alone, 40, 0), 0);
    EXPECT_EQ(resolutions(alone), expected);
    ASSERT_EQ(gear.SaveToFile(source, 40, 1), 0);
    const std::vector<float> appended = resolutions(source);
    ASSERT_EQ(appended.size(), 4u);
    EXPECT_EQ(appended[2], expected[0]);
    EXPECT_EQ(appended[3], expected[1]);
    EXPECT_EQ(gear.GetWorkingImage()->header->biXPelsPerMeter, 11811);
}

TEST(Gear, SaveAppendsPagesToAnExistingFile) {
    CScratchFolder folder;
    const auto path = folder / "book.tif";
    ImagePtr first = InkPage(10);
    ImagePtr second = InkPage(20);
    WritePages(path, {first.get(), second.get()});
    CGear gear;
    ASSERT_EQ(gear.LoadFromFile(path, 1, 0), 0);
    EXPECT_EQ(gear.SaveToFile(path, 262184, 1), 0);
    int32_t count = 0;
    ASSERT_EQ(GetFilePageCount(path, &count), 0);
    EXPECT_EQ(count, 3);
    ImageShell* shell = LoadImages(path, nullptr);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(TextFromBilevel(GetShellImage(shell, 2)), TextFromBilevel(first.get()));
    FreeShell(shell);

    // Append to a path without a file: the page alone.
    EXPECT_EQ(gear.SaveToFile(folder / "new.tif", 4, 1), 0);
    ASSERT_EQ(GetFilePageCount(folder / "new.tif", &count), 0);
    EXPECT_EQ(count, 1);

    // An existing file that cannot be read back is kept rather than replaced by one page.
    const auto other = folder / "other.tif";
    {
        std::ofstream out(other);
        out << "not a tiff";
    }
    EXPECT_EQ(gear.SaveToFile(other, 4, 1), -1);
    EXPECT_EQ(std::filesystem::file_size(other), 10u);

    CGear empty;
    EXPECT_EQ(empty.SaveToFile(path, 4, 0), -1);
    EXPECT_EQ(gear.SaveToFile("", 4, 0), -1);
    EXPECT_EQ(gear.SaveToFile(folder / "missing" / "x.tif", 4, 0), -1);
}

TEST(Gear, ZoomDisplayCopyAndFitting) {
    ImagePtr page(NewBilevelImage(800, 1000));
    CTestSlot slot(page.get());
    CGear gear;
    ASSERT_EQ(gear.SetImageFromSlot(slot.Get()), 0);
    gear.UpdateDisplayRect();
    gear.SetZoom(50);
    SGearRect rect;
    ASSERT_EQ(gear.GetDisplayRect(&rect), 0);
    EXPECT_EQ(rect.right - rect.left, 500);
    EXPECT_EQ(rect.bottom - rect.top, 400);
    ASSERT_NE(gear.GetDisplayCopy(), nullptr);
    EXPECT_EQ(gear.GetDisplayCopy()->header->biWidth, 500);
    EXPECT_EQ(gear.GetDisplayCopy()->header->biHeight, 400);
    gear.SetZoom(100);
    EXPECT_EQ(gear.GetDisplayCopy(), nullptr);

    EXPECT_EQ(gear.SetDisplayRect(SGearRect{0, 0, 250, 200}, 10, 20), 0);
    EXPECT_EQ(gear.GetZoom(), 25);
    ASSERT_EQ(gear.GetDisplayRect(&rect), 0);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.bottom, 220);
    EXPECT_EQ(gear.SetDisplayRect(SGearRect{5, 5, 5, 10}, 0, 0), -1);

    // CopyFrom takes the image, the zoom and both rectangles.
    CGear copy;
    copy.CopyFrom(gear);
    EXPECT_EQ(copy.GetZoom(), 25);
    ASSERT_EQ(copy.GetDisplayRect(&rect), 0);
    EXPECT_EQ(rect.left, 10);

    // A 1000 x 2000 page in a 500 x 500 window: scale 0.25, centred across.
    ImagePtr tall(NewBilevelImage(2000, 1000));
    CTestSlot tallSlot(tall.get());
    ASSERT_EQ(gear.SetImageFromSlot(tallSlot.Get()), 0);
    int32_t zoom = 0;
    ASSERT_EQ(gear.FitToWindow(500, 500, &rect, &zoom), 0);
    EXPECT_EQ(rect.left, 125);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 375);
    EXPECT_EQ(rect.bottom, 500);
    EXPECT_EQ(zoom, 25);
    EXPECT_EQ(gear.FitToWindow(0, 500, &rect, &zoom), -1);
    CGear empty;
    EXPECT_EQ(empty.FitToWindow(500, 500, &rect, &zoom), -1);
    EXPECT_EQ(empty.GetDisplayRect(&rect), -1);
    EXPECT_EQ(empty.SetImageFromSlot(nullptr), -1);
}

TEST(Gear, NewGearResetsTheRequestedScanFrame) {
    SetRequestedScanFrame(SScanFrame{1.0, 1.0, 5.0, 7.0});
    CGear gear;
    EXPECT_EQ(GetRequestedScanFrame().right, -1.0);
    EXPECT_EQ(gear.GetRasterOperation(), CGear::kSourceCopy);
}

TEST(Gear, NormalisedPageTurnsWithPaperInTheUncoveredArea) {
    // A page with a little ink (a short horizontal stroke) in normal form: set bits are paper.
    CScratchFolder folder;
    const auto path = folder / "page.tif";
    ImagePtr ink(NewBilevelImage(100, 200));
    FillBilevelRect(ink.get(), 60, 50, 80, 1, 1);
    ASSERT_EQ(SaveImage(path, ink.get(), 4), kImageOk);
    for (int exact : {1, 0}) {
        SCOPED_TRACE(exact);
        CGear gear;
        ASSERT_EQ(gear.LoadFromFile(path, 1, 0), 0);
        SPaletteEntry* palette = GetImagePalette(gear.GetWorkingImage());
        palette[0] = SPaletteEntry{250, 250, 250, 0}; // kept across the turn
        gear.SetZoom(50);
        ASSERT_EQ(gear.RotateWorkingImage(10.0, exact), 0);
        const PageImage* turned = gear.GetWorkingImage();
        EXPECT_EQ(GetImagePalette(turned)[0].red, 250);
        int32_t width = 0, height = 0;
        gear.GetImageInfo(&width, &height);
        if (exact) {
            EXPECT_GT(width, 200); // turned into a larger image
        } else {
            EXPECT_EQ(width, 200); // sheared in place
        }
        // The uncovered corners are paper (set) and the page keeps its majority of paper.
        EXPECT_TRUE(PixelSet(turned, 0, 0));
        EXPECT_TRUE(PixelSet(turned, width - 1, height - 1));
        EXPECT_GT(GetSetPixelFraction(turned), 0.9);
        // Both ways turn clockwise: the stroke's right end lies lower than its left end.
        auto inkRow = [&](int32_t x) {
            for (int32_t y = 0; y < height; ++y)
                if (!PixelSet(turned, x, y))
                    return y;
            return -1;
        };
        const int32_t centre = width / 2;
        EXPECT_GT(inkRow(centre + 30), inkRow(centre - 30));
        EXPECT_EQ(gear.GetImageRect().right - gear.GetImageRect().left, width);
        ASSERT_NE(gear.GetDisplayCopy(), nullptr);
        EXPECT_EQ(gear.GetDisplayCopy()->header->biWidth, width / 2);
    }
}

} // namespace
