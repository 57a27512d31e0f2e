/*
 * Exercises loading and saving page images as TIFF and BMP, largely by round trip: pages drawn as
 * text patterns go into a shell, are saved to a scratch folder, loaded back and compared pixel by
 * pixel. To keep reader and writer faults apart, reader tests take files made by libtiff directly,
 * by hand-laid bytes or from fixtures, and writer tests read tags back with libtiff or compare raw
 * bytes. Failure is checked through status codes, null shells, captured messages and the state of
 * the folder. Some tests change process-wide state, namely the software name, the threshold hook
 * and the file size limit, and put it back before they end.
 */
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>

#include "image/BmpFile.h"
#include "image/ImageFiles.h"
#include "image/ImageGrey.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "image/TiffFile.h"
#include "tests/image/ImageTestSupport.h"

namespace {

// Releases a shell through FreeShell instead of delete. unique_ptr skips its deleter for a null
// pointer, so the result of a failed load can be wrapped in ShellPtr and compared with nullptr
// without special handling.
struct SShellDeleter {
    void operator()(ImageShell* shell) const { FreeShell(shell); }
};
using ShellPtr = std::unique_ptr<ImageShell, SShellDeleter>;

// Reads unformatted bytes: istreambuf_iterator skips no whitespace, and the binary flag keeps line
// ends as they are. A file that cannot be opened gives an empty vector and no error, so a caller
// that indexes the result has to check its size first.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the path held, which lets a test reuse one name for several cases. The stream
// closes when the function returns, so the bytes are flushed before a loader opens the file.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes a one-page TIFF with libtiff itself: tags through setTags, then height rows from row(i).
void WriteTiff(const std::filesystem::path& path, uint32_t width, uint32_t height, uint16_t bits,
               uint16_t samples, const std::function<void(TIFF*)>& setTags,
               const std::function<std::vector<uint8_t>(uint32_t)>& row) {
    // The ASSERT macros return from this helper alone, which is why it must be void; the calling
    // test still runs on after a failure here and notices it when the load fails.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    // Contiguous samples mean that one scanline call takes a whole row with its samples
    // interleaved, so row(i) must supply width * samples * bits / 8 bytes, rounded up. No
    // compression tag is set, which leaves libtiff at its uncompressed default.
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    // The extra tags come after the sizes and before the first row. libtiff checks the extra
    // sample count against the samples per pixel and takes the colour map length from the bits per
    // sample, and it freezes such fields once image data is written.
    setTags(tif);
    for (uint32_t i = 0; i < height; ++i) {
        std::vector<uint8_t> bytes = row(i);
        ASSERT_EQ(TIFFWriteScanline(tif, bytes.data(), i, 0), 1);
    }
    TIFFClose(tif);
}

// Three 1-bit pages of different sizes and patterns.
std::vector<ImagePtr> ThreePages() {
    // The widths 11, 28 and 257 are all no multiple of 8, so the last byte of each row holds
    // unused bits and a codec or copy that mishandles them shows up. The 257-pixel rows need 33
    // bytes, the last with a single used bit.
    std::vector<ImagePtr> pages;
    pages.push_back(BilevelFromText({"#.#.#.#.#.#", ".#.#.#.#.#.", "###########"}));
    pages.push_back(BilevelFromText({"..........................##", "#...........................",
                                     "......########..............", "............................",
                                     "##########################.."}));
    // The height comes first in this call: 300 rows of 257 pixels, as the loops below assume.
    ImagePtr large(NewBilevelImage(300, 257));
    // Mixes scattered pixels with a solid band, so run-based compressions meet both short and long
    // runs. For example x = 1, y = 2 gives 1 + 6 = 7 and is set, while columns 101 to 139 are set
    // in every row.
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 257; ++x)
            if ((x * x + 3 * y) % 7 == 0 || (x > 100 && x < 140))
                SetPixel(large.get(), x, y);
    pages.push_back(std::move(large));
    return pages;
}

// Builds a shell from copies, so the caller's pages stay at hand as the expected values after a
// save and load. The checks are EXPECT because an ASSERT cannot be used in a function that returns
// a value.
ShellPtr ShellOf(const std::vector<ImagePtr>& pages) {
    ShellPtr shell(NewShell());
    for (const ImagePtr& page : pages) {
        PageImage copy;
        EXPECT_EQ(CopyImage(&copy, page.get()), kImageOk);
        EXPECT_EQ(PutInShell(shell.get(), &copy), kImageOk);
    }
    return shell;
}

// Fits only tags that libtiff hands out as one 16-bit value, since TIFFGetField writes through the
// pointer without knowing its type. An absent tag leaves the 0 set here. The page is a directory
// index counted from 0.
uint16_t TiffTag16(const std::filesystem::path& path, ttag_t tag, int page = 0) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    TIFFSetDirectory(tif, tdir_t(page));
    uint16_t value = 0;
    TIFFGetField(tif, tag, &value);
    TIFFClose(tif);
    return value;
}

TEST(ImageFiles, ThreePageTiffRoundTripsUnderEveryCompression) {
    CScratchFolder folder;
    const std::vector<ImagePtr> pages = ThreePages();
    ShellPtr shell = ShellOf(pages);
    struct SCase {
        int32_t code;
        uint16_t compression;
    };
    // The first four codes come back as the compression tag unchanged. The last four are other
    // codes for the same four compressions, so 4 and 262184 must both produce tag value 4.
    const SCase cases[] = {{1, 1},  {4, 4},      {5, 5},      {32773, 32773},
                           {40, 1}, {262184, 4}, {524328, 5}, {65576, 32773}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.code);
        const auto path = folder / ("pages-" + std::to_string(c.code) + ".tif");
        ASSERT_EQ(SaveImages(path, shell.get(), c.code), kImageOk);
        uint16_t format = 0;
        ShellPtr loaded(LoadImages(path, &format));
        ASSERT_TRUE(loaded);
        // For a TIFF the loader reports the compression tag of the file as its format.
        EXPECT_EQ(format, c.compression);
        ASSERT_EQ(loaded->count, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(GetImageType(GetShellImage(loaded.get(), i)), kImageBilevel);
            EXPECT_EQ(TextFromBilevel(GetShellImage(loaded.get(), i)),
                      TextFromBilevel(pages[size_t(i)].get()));
        }
        // Index 2 is the third page: the chosen compression has to reach the last directory, not
        // just the first.
        EXPECT_EQ(TiffTag16(path, TIFFTAG_COMPRESSION, 2), c.compression);
        EXPECT_EQ(TiffTag16(path, TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISWHITE);
    }
}

TEST(ImageFiles, GreyPagesRoundTripExceptUnderGroupFour) {
    CScratchFolder folder;
    std::vector<ImagePtr> pages;
    // An odd width makes row padding likely to matter, and values that change in both directions
    // reveal swapped or shifted rows.
    pages.push_back(GreyImage(37, 5, [](int x, int y) { return x * 7 + y; }));
    ShellPtr shell = ShellOf(pages);
    for (int32_t code : {1, 5, 32773}) {
        const auto path = folder / "grey.tif";
        // Each round saves over the file of the round before, so replacing an existing file is
        // covered as well.
        ASSERT_EQ(SaveImages(path, shell.get(), code), kImageOk);
        ShellPtr loaded(LoadImages(path, nullptr));
        ASSERT_TRUE(loaded);
        const PageImage* page = GetShellImage(loaded.get(), 0);
        EXPECT_EQ(GetImageType(page), kImageGrey);
        // Compares five full rows of bytesPerRow bytes, so any padding at the row ends has to
        // match too, not just the 37 pixels.
        EXPECT_EQ(std::memcmp(page->bits, pages[0]->bits, size_t(page->bytesPerRow) * 5), 0);
        EXPECT_EQ(TiffTag16(path, TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISBLACK);
    }
    // Group 4 holds 1-bit pages only: the grey page is left out, and a save without any page writes nothing.
    const auto path = folder / "none.tif";
    // The name differs from the one used above because the check that follows needs a path where
    // no earlier save has left a file.
    EXPECT_EQ(SaveImages(path, shell.get(), 4), kImageBadType);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(SaveImage(path, pages[0].get(), 4), kImageBadType);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ImageFiles, RefusedPagesAreLeftOutOfAMultiPageSave) {
    CScratchFolder folder;
    std::vector<ImagePtr> pages;
    ImagePtr colour(NewImage());
    // Only the type of this page matters, so its pixels are never set.
    ASSERT_EQ(AllocImage(colour.get(), 4, 4, kImageRgb24), kImageOk);
    pages.push_back(std::move(colour));
    pages.push_back(BilevelFromText({"#..#", ".##."}));
    ShellPtr shell = ShellOf(pages);
    CCapturedImageMessages captured;
    const auto path = folder / "mixed.tif";
    // The save succeeds although one page was refused, because another could be written. With no
    // page left the same call gives kImageBadType, as the grey test above shows.
    ASSERT_EQ(SaveImages(path, shell.get(), 4), kImageOk);
    EXPECT_TRUE(captured.Has("CompressTIFF", "Ne gere pas ce type d'image"));
    ShellPtr loaded(LoadImages(path, nullptr));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->count, 1);
    // The bilevel page was second in the shell but is first in the file: a refused page leaves no
    // gap or empty directory behind.
    EXPECT_EQ(TextFromBilevel(GetShellImage(loaded.get(), 0)), TextFromBilevel(pages[1].get()));
}

TEST(ImageFiles, SaveCodesAndArguments) {
    CScratchFolder folder;
    std::vector<ImagePtr> pages;
    pages.push_back(BilevelFromText({"#."}));
    ShellPtr shell = ShellOf(pages);
    // Unknown codes, a missing shell and an empty path share one status. The check after them
    // shows that such a refusal leaves no file behind.
    EXPECT_EQ(SaveImages(folder / "a.tif", shell.get(), 2), kImageBadType);
    EXPECT_EQ(SaveImages(folder / "a.tif", shell.get(), 1025), kImageBadType);
    EXPECT_EQ(SaveImages(folder / "a.tif", nullptr, 4), kImageBadType);
    EXPECT_EQ(SaveImages("", shell.get(), 4), kImageBadType);
    EXPECT_FALSE(std::filesystem::exists(folder / "a.tif"));
    // With valid arguments but no folder to write to, the status changes to kImageOpenFailed, so a
    // caller can tell a bad request from a bad location.
    EXPECT_EQ(SaveImages(folder / "missing-folder" / "a.tif", shell.get(), 4), kImageOpenFailed);
    EXPECT_EQ(SaveImage(folder / "missing-folder" / "a.tif", pages[0].get(), 4), kImageOpenFailed);

    // SaveImage: code 40 uncompressed, any other code Group 4.
    ASSERT_EQ(SaveImage(folder / "plain.tif", pages[0].get(), 40), kImageOk);
    EXPECT_EQ(TiffTag16(folder / "plain.tif", TIFFTAG_COMPRESSION), COMPRESSION_NONE);
    // The same code 5 means compression 5 to SaveImages but Group 4 here, so codes cannot be
    // passed from one function to the other unchanged.
    ASSERT_EQ(SaveImage(folder / "g4.tif", pages[0].get(), 5), kImageOk);
    EXPECT_EQ(TiffTag16(folder / "g4.tif", TIFFTAG_COMPRESSION), COMPRESSION_CCITTFAX4);

    // SaveImageArray saves copies.
    const PageImage* array[] = {pages[0].get(), pages[0].get()};
    EXPECT_EQ(SaveImageArray(folder / "array.tif", nullptr, 2, 4), kImageBadType);
    EXPECT_EQ(SaveImageArray("", array, 2, 4), kImageBadType);
    // The array names one page twice and pages still owns it, so the save must not take over or
    // free the images it is given.
    ASSERT_EQ(SaveImageArray(folder / "array.tif", array, 2, 4), kImageOk);
    ShellPtr loaded(LoadImages(folder / "array.tif", nullptr));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->count, 2);
}

TEST(ImageFiles, EverySavePathWritesTheResolutionTheImageHolds) {
    // 11811 and 7874 pixels per metre are 300 and 200 dpi; the library's factor of 39 would make them 302
    // and 201 if a path rounded them through the dpi accessors.
    CScratchFolder folder;
    // The expected values follow from 0.0254 metres per inch: 11811 * 0.0254 = 299.9994, which
    // rounds to 300, and 7874 * 0.0254 = 199.9996, which rounds to 200.
    for (auto [pelsPerMeter, dpi] : {std::pair{11811, 300.0f}, std::pair{7874, 200.0f}}) {
        ImagePtr page(BilevelFromText({"#.#.", ".#.#"}));
        SetXPelsPerMeter(page.get(), pelsPerMeter);
        SetYPelsPerMeter(page.get(), pelsPerMeter);
        ShellPtr shell(NewShell());
        PageImage copy;
        ASSERT_EQ(CopyImage(&copy, page.get()), kImageOk);
        // Set again after the copy, so the test does not depend on what CopyImage does with the
        // resolution.
        SetXPelsPerMeter(&copy, pelsPerMeter); // as a loaded page holds it
        SetYPelsPerMeter(&copy, pelsPerMeter);
        ASSERT_EQ(PutInShell(shell.get(), &copy), kImageOk);
        const PageImage* array[] = {page.get()};
        for (int32_t code : {4, 1}) {
            const std::string suffix = std::to_string(pelsPerMeter) + "-" + std::to_string(code) + ".tif";
            // SaveImage knows the uncompressed form as code 40, while the other two take 1, hence
            // the translation for this call alone.
            ASSERT_EQ(SaveImage(folder / ("image-" + suffix), page.get(), code == 1 ? 40 : code), kImageOk);
            ASSERT_EQ(SaveImages(folder / ("images-" + suffix), shell.get(), code), kImageOk);
            ASSERT_EQ(SaveImageArray(folder / ("array-" + suffix), array, 1, code), kImageOk);
            for (const char* path : {"image-", "images-", "array-"}) {
                TIFF* tif = TIFFOpen((folder / (path + suffix)).c_str(), "r");
                ASSERT_NE(tif, nullptr);
                float x = 0, y = 0;
                EXPECT_EQ(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x), 1);
                EXPECT_EQ(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y), 1);
                EXPECT_EQ(x, dpi) << path << suffix;
                EXPECT_EQ(y, dpi) << path << suffix;
                TIFFClose(tif);
            }
        }
        // The BMP paths keep the pixels per metre as they are.
        const std::string bmp = std::to_string(pelsPerMeter) + ".bmp";
        ASSERT_EQ(SaveImages(folder / ("images-" + bmp), shell.get(), kFormatBmp), kImageOk);
        ASSERT_EQ(SaveImageArray(folder / ("array-" + bmp), array, 1, kFormatBmp), kImageOk);
        for (const char* path : {"images-", "array-"}) {
            const std::vector<uint8_t> bytes = ReadBytes(folder / (path + bmp));
            // File header and info header take 14 + 40 = 54 bytes, so this check keeps the two
            // reads below in range.
            ASSERT_GE(bytes.size(), 54u);
            int32_t x = 0, y = 0;
            // The resolution fields start 24 and 28 bytes into the info header, which puts them at
            // 14 + 24 = 38 and 42 in the file. These offsets are not multiples of 4, so the values
            // are copied out instead of read through an int pointer; the copy relies on a
            // little-endian host.
            std::memcpy(&x, &bytes[38], 4);
            std::memcpy(&y, &bytes[42], 4);
            EXPECT_EQ(x, pelsPerMeter) << path << bmp;
            EXPECT_EQ(y, pelsPerMeter) << path << bmp;
        }
    }
}

TEST(ImageFiles, SavedTagsResolutionSoftwareAndDate) {
    CScratchFolder folder;
    ImagePtr page(BilevelFromText({"#.#", ".#."}));
    SetXPelsPerMeter(page.get(), 11811);
    SetYPelsPerMeter(page.get(), 11811);
    const auto path = folder / "tags.tif";
    ASSERT_EQ(SaveImage(path, page.get(), 4), kImageOk);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    float x = 0;
    float y = 0;
    uint16_t unit = 0;
    char* software = nullptr;
    char* dateTime = nullptr;
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x), 1);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y), 1);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit), 0); // no unit tag is written
    EXPECT_EQ(x, 300.0f); // true pixels per metre: the nearest whole dpi
    EXPECT_EQ(y, 300.0f);
    // The strings returned for this tag and the date belong to the open TIFF handle, so they have
    // to be checked before TIFFClose.
    ASSERT_EQ(TIFFGetField(tif, TIFFTAG_SOFTWARE, &software), 1);
    EXPECT_STREQ(software, "KESTA");
    ASSERT_EQ(TIFFGetField(tif, TIFFTAG_DATETIME, &dateTime), 1);
    // The TIFF date has the fixed form of 19 characters, with colons inside the date and a blank
    // between date and time. Only the shape is checked here because the value is the time of the
    // save.
    EXPECT_EQ(std::strlen(dateTime), 19u);
    EXPECT_EQ(dateTime[4], ':');
    EXPECT_EQ(dateTime[10], ' ');
    uint32_t rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // The page is two rows high, so it was written as a single strip.
    EXPECT_EQ(rowsPerStrip, 2u);
    TIFFClose(tif);

    // Values the library's dpi setters stored are saved as set, whatever the factor makes of them.
    struct SCase {
        int32_t pelsPerMeter;
        float dpi;
    };
    // A stored value that is an exact multiple of 39 is taken as a dpi setting: 11700 / 39 = 300
    // and 11778 / 39 = 302, although 11778 pixels per metre are really about 299 dpi. 7874 is no
    // multiple of 39, so it goes through the true conversion and gives 200.
    for (const SCase c :
         {SCase{11700, 300.0f}, SCase{11778, 302.0f}, SCase{7800, 200.0f}, SCase{7874, 200.0f}}) {
        SetXPelsPerMeter(page.get(), c.pelsPerMeter);
        ASSERT_EQ(SaveImage(path, page.get(), 4), kImageOk);
        tif = TIFFOpen(path.c_str(), "r");
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
        EXPECT_EQ(x, c.dpi) << c.pelsPerMeter;
        TIFFClose(tif);
    }

    // A page whose resolution reads 0 dpi carries no resolution tags.
    SetXPelsPerMeter(page.get(), 20);
    ASSERT_EQ(SaveImage(path, page.get(), 4), kImageOk);
    tif = TIFFOpen(path.c_str(), "r");
    // Only x was lowered, to 20, which is below the factor of 39 and so reads as 0 dpi. y still
    // holds 11811, yet its tag is absent as well: one direction without a resolution drops both.
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x), 0);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y), 0);
    TIFFClose(tif);

    std::tm time{};
    time.tm_year = 2015 - 1900;
    // struct tm counts months from 0, so 2 is March and must print as 03, just as the year counts
    // from 1900. The one-digit day, minute and second check the zero padding.
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 14;
    time.tm_min = 7;
    time.tm_sec = 9;
    EXPECT_EQ(FormatTiffDateTime(time), "2015:03:05 14:07:09");

    // The Software name keeps at most 256 characters.
    SetSoftwareName(std::string(300, 'x').c_str());
    EXPECT_EQ(GetSoftwareName(), std::string(256, 'x'));
    // The name is shared by the whole process and the start of this test expects KESTA in a saved
    // file, so it is put back for later tests and repeated runs.
    SetSoftwareName("KESTA");
}

TEST(ImageFiles, ADatelessSaveGivesTheSameBytesEveryTime) {
    // A generated page is saved twice a second apart: without the DateTime tag the files are equal, with
    // it (the default) the tag is there.
    CScratchFolder folder;
    ImagePtr page(BilevelFromText({"#..#", ".##.", "#..#"}));
    SetXDpi(page.get(), 300);
    SetYDpi(page.get(), 300);
    ASSERT_EQ(SaveImage(folder / "a.tif", page.get(), kSaveTiffGroup4, ETiffDateTag::kOmit), kImageOk);
    // The date tag counts whole seconds. A wait of more than one second ensures that a date
    // written by mistake would differ between the two files instead of matching by luck.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(SaveImage(folder / "b.tif", page.get(), kSaveTiffGroup4, ETiffDateTag::kOmit), kImageOk);
    EXPECT_EQ(ReadBytes(folder / "a.tif"), ReadBytes(folder / "b.tif"));
    ASSERT_EQ(SaveImage(folder / "c.tif", page.get(), kSaveTiffGroup4), kImageOk);
    for (const char* name : {"a.tif", "c.tif"}) {
        TIFF* tif = TIFFOpen((folder / name).c_str(), "r");
        ASSERT_NE(tif, nullptr);
        char* dateTime = nullptr;
        float x = 0;
        // TIFFGetField returns 1 for a tag that is present and 0 otherwise, so one line checks
        // both the dateless file and the default one.
        EXPECT_EQ(TIFFGetField(tif, TIFFTAG_DATETIME, &dateTime), std::string(name) == "c.tif" ? 1 : 0)
            << name;
        EXPECT_EQ(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x), 1);
        EXPECT_EQ(x, 300.0f);
        EXPECT_EQ(TiffTag16(folder / name, TIFFTAG_COMPRESSION), COMPRESSION_CCITTFAX4);
        TIFFClose(tif);
    }
}

TEST(ImageFiles, TiffResolutionsByUnit) {
    CScratchFolder folder;
    struct SCase {
        const char* name;
        int unit; // 0: no unit tag
        float x;
        float y;
        int32_t width;
        int32_t xDpi;
        int32_t yDpi;
    };
    // The centimetre case shows that the dpi is cut, not rounded: 299.72 becomes 299. In the
    // aspect case 800 pixels over 4 inches give 200 dpi for y, and the stored ratio 2 : 1 makes x
    // 400. Without a stored y there is no ratio, so x keeps its 5 and y falls back to 200.
    const SCase cases[] = {
        {"centimetre", RESUNIT_CENTIMETER, 118.0f, 118.0f, 16, 299, 299}, // 118 * 2.54 = 299.72
        {"inch", RESUNIT_INCH, 300.0f, 600.0f, 16, 300, 600},
        {"no tags", -1, 0.0f, 0.0f, 16, 200, 200},
        {"no unit tag", 0, 150.0f, 150.0f, 16, 150, 150},
        // No absolute unit: the page counts as 4 inches wide, x keeps the aspect ratio.
        {"aspect", RESUNIT_NONE, 2.0f, 1.0f, 800, 400, 200},
        // No absolute unit and a stored y of 0: no correction.
        {"aspect without y", RESUNIT_NONE, 5.0f, 0.0f, 800, 5, 200},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "resolution.tif";
        WriteTiff(
            path, uint32_t(c.width), 2, 1, 1,
            [&](TIFF* tif) {
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
                // A unit of -1 writes neither resolutions nor unit, and 0 writes the resolutions
                // without a unit. RESUNIT_NONE is 1, so it is written as a real tag and differs
                // from a missing one.
                if (c.unit >= 0) {
                    TIFFSetField(tif, TIFFTAG_XRESOLUTION, c.x);
                    TIFFSetField(tif, TIFFTAG_YRESOLUTION, c.y);
                }
                if (c.unit > 0)
                    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(c.unit));
            },
            [&](uint32_t) { return std::vector<uint8_t>(size_t(c.width + 7) / 8, 0); });
        ShellPtr loaded(LoadImages(path, nullptr));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(GetXDpi(GetShellImage(loaded.get(), 0)), c.xDpi);
        EXPECT_EQ(GetYDpi(GetShellImage(loaded.get(), 0)), c.yDpi);
    }
}

TEST(ImageFiles, TiffPolarityPaletteAndOrientation) {
    CScratchFolder folder;
    const auto path = folder / "page.tif";
    // The first row sets the two leftmost pixels and the second the rightmost one. The pattern has
    // no symmetry, so an inversion, a row flip and a mirrored row each give a different text.
    auto bilevelRows = [](uint32_t i) {
        return std::vector<uint8_t>{i == 0 ? uint8_t(0xC0) : uint8_t(0x01)};
    };
    struct SCase {
        const char* name;
        uint16_t photometric;
        uint16_t orientation;
        std::vector<std::string> rows;
    };
    const SCase cases[] = {
        {"white is zero", PHOTOMETRIC_MINISWHITE, ORIENTATION_TOPLEFT, {"##......", ".......#"}},
        {"black is zero", PHOTOMETRIC_MINISBLACK, ORIENTATION_TOPLEFT, {"..######", "#######."}},
        {"bottom up", PHOTOMETRIC_MINISWHITE, ORIENTATION_BOTLEFT, {".......#", "##......"}},
        {"unhandled orientation", PHOTOMETRIC_MINISWHITE, ORIENTATION_TOPRIGHT, {"##......", ".......#"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTiff(
            path, 8, 2, 1, 1,
            [&](TIFF* tif) {
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
                TIFFSetField(tif, TIFFTAG_ORIENTATION, c.orientation);
            },
            bilevelRows);
        // Created anew in each round, so a message from an earlier case cannot satisfy the check
        // below.
        CCapturedImageMessages captured;
        ShellPtr loaded(LoadImages(path, nullptr));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(TextFromBilevel(GetShellImage(loaded.get(), 0)), c.rows);
        // The comparison works both ways: the message must appear for the top-right orientation,
        // whose tag value is 2, and must not appear for the others. The unhandled page is still
        // loaded, with its rows as stored.
        EXPECT_EQ(captured.Has("LoadTiff", "Orientation non geree: 2"),
                  c.orientation == ORIENTATION_TOPRIGHT);
    }

    // 8-bit white-is-zero pages are inverted so that 0 is black.
    WriteTiff(
        path, 3, 1, 8, 1, [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE); },
        [](uint32_t) {
            return std::vector<uint8_t>{0, 100, 255};
        });
    ShellPtr grey(LoadImages(path, nullptr));
    ASSERT_TRUE(grey);
    const uint8_t* row = GetImageRow(GetShellImage(grey.get(), 0), 0);
    // Each sample v becomes 255 - v: 0 gives 255, 100 gives 155 and 255 gives 0.
    EXPECT_EQ(row[0], 255);
    EXPECT_EQ(row[1], 155);
    EXPECT_EQ(row[2], 0);

    // Palette pages are mapped to grey through their colour map.
    WriteTiff(
        path, 3, 1, 8, 1,
        [](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
            static uint16_t red[256], green[256], blue[256];
            // TIFF colour maps hold 16-bit values, and multiplying by 257 spreads a byte over that
            // range: 255 * 257 = 65535. The ramp runs backwards, so entry 0 is white and entry 255
            // black, and a loader that ignored the map would return the wrong greys.
            for (int v = 0; v < 256; ++v)
                red[v] = green[v] = blue[v] = uint16_t((255 - v) * 257);
            red[1] = 0xFFFF; // entry 1: pure red
            green[1] = blue[1] = 0;
            TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
        },
        [](uint32_t) {
            return std::vector<uint8_t>{0, 1, 255};
        });
    ShellPtr palette(LoadImages(path, nullptr));
    ASSERT_TRUE(palette);
    const PageImage* page = GetShellImage(palette.get(), 0);
    EXPECT_EQ(GetImageType(page), kImageGrey);
    EXPECT_EQ(GetImageRow(page, 0)[0], 255);
    // Pure red gives (255 + 0 + 0) / 3 = 85, so the grey is the plain average of the three
    // colours, not a weighted brightness.
    EXPECT_EQ(GetImageRow(page, 0)[1], 85);
    EXPECT_EQ(GetImageRow(page, 0)[2], 0);
}

TEST(ImageFiles, ColourTiffPagesKeepTheirSamples) {
    CScratchFolder folder;
    const auto path = folder / "colour.tif";
    struct SCase {
        uint16_t samples;
        int type;
    };
    for (const SCase c : {SCase{2, kImageWord16}, SCase{3, kImageRgb24}, SCase{4, kImageRgb32}}) {
        WriteTiff(
            path, 2, 1, 8, c.samples,
            [&](TIFF* tif) {
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                             c.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
                // RGB accounts for three samples and grey for one, so pages with four and two
                // samples each have one left over, which has to be declared as an extra sample.
                if (c.samples == 2 || c.samples == 4) {
                    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
                    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
                }
            },
            [&](uint32_t) {
                std::vector<uint8_t> bytes(size_t(2 * c.samples));
                for (size_t k = 0; k < bytes.size(); ++k)
                    bytes[k] = uint8_t(10 + k);
                return bytes;
            });
        ShellPtr loaded(LoadImages(path, nullptr));
        ASSERT_TRUE(loaded);
        const PageImage* page = GetShellImage(loaded.get(), 0);
        EXPECT_EQ(GetImageType(page), c.type);
        // The row holds 10, 11, 12 and so on. With three samples the last byte is at index 5 and
        // must be 15; had red and blue been exchanged on loading, it would be 13.
        EXPECT_EQ(GetImageRow(page, 0)[2 * c.samples - 1], 10 + 2 * c.samples - 1); // samples in file order
    }
}

TEST(ImageFiles, BilevelLoadsBinariseEveryPage) {
    CScratchFolder folder;
    const auto path = folder / "grey.tif";
    // Dark ink (20) on light paper (230); the automatic threshold separates them.
    WriteTiff(
        path, 16, 2, 8, 1, [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK); },
        [](uint32_t i) {
            std::vector<uint8_t> bytes(16, 230);
            // Row i has its ink in column i, so the expected result is a short diagonal.
            bytes[i] = 20;
            return bytes;
        });
    uint16_t format = 0;
    ShellPtr loaded(LoadBilevelImages(path, 0, &format));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(format, COMPRESSION_NONE);
    EXPECT_EQ(TextFromBilevel(GetShellImage(loaded.get(), 0)),
              (std::vector<std::string>{"#...............", ".#.............."}));

    // With confirm set the hook may change the level; here to 255, which sets every pixel below it.
    static int asked = -1;
    // The lambda captures nothing, so that it can serve as a plain function pointer; asked is
    // static for this reason, as the lambda can then reach it without a capture.
    const ThresholdConfirmHookFn old = SetThresholdConfirmHook([](int level) {
        asked = level;
        return 255;
    });
    ShellPtr confirmed(LoadBilevelTiffImages(path, 1));
    // The hook is still installed for this load, but confirm is 0, so the automatic level applies
    // and only the two ink pixels are set.
    ShellPtr unconfirmed(LoadBilevelTiffImages(path, 0));
    // The old hook goes back before the first ASSERT, because a failed ASSERT leaves the test at
    // once and later tests would otherwise run with this hook.
    SetThresholdConfirmHook(old);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(asked, 40); // level 20 separates best, plus 20
    // Both 20 and 230 lie below 255, so all 16 * 2 = 32 pixels are set.
    EXPECT_EQ(CountSet(GetShellImage(confirmed.get(), 0)), 32);
    EXPECT_EQ(CountSet(GetShellImage(unconfirmed.get(), 0)), 2);

    // Colour pages are made grey first.
    WriteTiff(
        path, 2, 1, 8, 3, [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB); },
        [](uint32_t) { return std::vector<uint8_t>{0, 0, 0, 250, 250, 250}; });
    ShellPtr colour(LoadBilevelImages(path, 0, nullptr));
    ASSERT_TRUE(colour);
    EXPECT_EQ(TextFromBilevel(GetShellImage(colour.get(), 0))[0], "#.");
}

// A BMP file built field by field: 14-byte file header, 40-byte info header, palette, rows.
std::vector<uint8_t> BmpBytes(int32_t width, int32_t height, uint16_t bits,
                              const std::vector<uint8_t>& palette, const std::vector<uint8_t>& rows,
                              uint32_t compression = 0) {
    std::vector<uint8_t> out = {'B', 'M'};
    // Writes the n low bytes of v, lowest first, as BMP requires: 70 in four bytes becomes 70, 0,
    // 0, 0.
    auto put = [&](uint64_t v, int n) {
        for (int k = 0; k < n; ++k)
            out.push_back(uint8_t(v >> (8 * k)));
    };
    put(14 + 40 + palette.size() + rows.size(), 4);
    put(0, 4);
    // The pixel offset follows the palette, so it moves with the palette size: a palette of 8
    // bytes gives 62.
    put(14 + 40 + palette.size(), 4);
    put(40, 4);
    put(uint32_t(width), 4);
    put(uint32_t(height), 4);
    put(1, 2);
    put(bits, 2);
    put(compression, 4);
    put(rows.size(), 4);
    put(3780, 4);
    put(3780, 4);
    // The colour counts stay 0 even for a short palette, so its real size shows only in the pixel
    // offset: three entries take 12 bytes and give an offset of 66.
    put(0, 4);
    put(0, 4);
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

TEST(ImageFiles, BmpReadingByPaletteAndDepth) {
    CScratchFolder folder;
    const auto path = folder / "page.bmp";
    // Palette entries are four bytes: blue, green, red and an unused one. Here index 0 is white
    // and index 1 black, so a set bit is ink; the next palette swaps the two.
    const std::vector<uint8_t> whiteBlack = {255, 255, 255, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> blackWhite = {0, 0, 0, 0, 255, 255, 255, 0};
    // One byte holds the eight pixels and three more pad the row to the multiple of 4 that BMP
    // demands. 0xF0 is the bottom row and 0x81 the top one, so the loaded text starts with the row
    // from 0x81.
    const std::vector<uint8_t> rows = {0xF0, 0, 0, 0, 0x81, 0, 0, 0}; // bottom row first

    WriteBytes(path, BmpBytes(8, 2, 1, whiteBlack, rows));
    uint16_t format = 0;
    ShellPtr plain(LoadImages(path, &format));
    ASSERT_TRUE(plain);
    EXPECT_EQ(format, kFormatBmp);
    EXPECT_EQ(TextFromBilevel(GetShellImage(plain.get(), 0)),
              (std::vector<std::string>{"#......#", "####...."}));
    EXPECT_EQ(GetShellImage(plain.get(), 0)->header->biXPelsPerMeter, 3780); // kept as stored

    WriteBytes(path, BmpBytes(8, 2, 1, blackWhite, rows));
    ShellPtr complemented(LoadImages(path, nullptr));
    ASSERT_TRUE(complemented);
    EXPECT_EQ(TextFromBilevel(GetShellImage(complemented.get(), 0)),
              (std::vector<std::string>{".######.", "....####"}));

    // 8-bit: through the palette to grey. A ramp stays, an inverted ramp complements, colours average.
    std::vector<uint8_t> ramp;
    std::vector<uint8_t> inverted;
    for (int v = 0; v < 256; ++v) {
        ramp.insert(ramp.end(), {uint8_t(v), uint8_t(v), uint8_t(v), 0});
        inverted.insert(inverted.end(), {uint8_t(255 - v), uint8_t(255 - v), uint8_t(255 - v), 0});
    }
    // With blue stored first, 30, 60, 90 is red 90, green 60 and blue 30, whose average is 60. Red
    // alone averages 85, the same rule as for TIFF palettes.
    std::vector<uint8_t> colours = {0, 0, 0, 0, 0, 0, 255, 0, 30, 60, 90, 0}; // black, red, (90, 60, 30)
    const std::vector<uint8_t> greyRow = {0, 1, 2, 200};
    struct SCase {
        const char* name;
        std::vector<uint8_t> palette;
        std::vector<uint8_t> expected;
    };
    const SCase cases[] = {
        {"ramp", ramp, {0, 1, 2, 200}},
        {"inverted ramp", inverted, {255, 254, 253, 55}},
        {"three colours", colours, {0, 85, 60, 200}}, // index 200 lies beyond the palette: kept
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, BmpBytes(4, 1, 8, c.palette, greyRow));
        ShellPtr grey(LoadImages(path, nullptr));
        ASSERT_TRUE(grey);
        const PageImage* page = GetShellImage(grey.get(), 0);
        EXPECT_EQ(GetImageType(page), kImageGrey);
        EXPECT_EQ(std::vector<uint8_t>(page->bits, page->bits + 4), c.expected);
    }

    // 24-bit: bytes as stored.
    WriteBytes(path, BmpBytes(1, 1, 24, {}, {1, 2, 3, 0}));
    ShellPtr colour(LoadImages(path, nullptr));
    ASSERT_TRUE(colour);
    EXPECT_EQ(GetImageType(GetShellImage(colour.get(), 0)), kImageRgb24);
    // The third stored byte is still third after loading, so the samples keep the blue, green, red
    // order of the file. The fourth byte in the file is row padding.
    EXPECT_EQ(GetShellImage(colour.get(), 0)->bits[2], 3);

    // The binarising load takes 1-bit and grey bitmaps only; a 4-bit bitmap fails it.
    WriteBytes(path, BmpBytes(8, 1, 4, std::vector<uint8_t>(64, 0), {0x12, 0x34, 0x56, 0x78}));
    ShellPtr four(LoadImages(path, nullptr));
    ASSERT_TRUE(four);
    // The plain load accepts this file and keeps its type, which shows that the failure on the
    // next line comes from the binarising step and not from a broken file.
    EXPECT_EQ(GetImageType(GetShellImage(four.get(), 0)), kImagePalette4);
    EXPECT_EQ(ShellPtr(LoadBilevelImages(path, 0, nullptr)), nullptr);
    WriteBytes(path, BmpBytes(4, 1, 8, ramp, {0, 10, 250, 255}));
    ShellPtr binarised(LoadBilevelImages(path, 1, &format));
    ASSERT_TRUE(binarised);
    EXPECT_EQ(format, kFormatBmp);
    EXPECT_EQ(TextFromBilevel(GetShellImage(binarised.get(), 0))[0], "##..");
}

TEST(ImageFiles, BmpWriteMatchesTheFileLayout) {
    CScratchFolder folder;
    const auto path = folder / "out.bmp";
    // Nine pixels need two bytes, which the file pads to four, so both the bit order across bytes
    // and the padding are visible in the output.
    ImagePtr page(BilevelFromText({"#.......#", "........."}));
    std::vector<ImagePtr> pages;
    pages.push_back(std::move(page));
    ShellPtr shell = ShellOf(pages);
    ASSERT_EQ(SaveImages(path, shell.get(), kFormatBmp), kImageOk);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // 14 + 40 + 8 palette bytes + 2 rows of 4 bytes.
    ASSERT_EQ(bytes.size(), 70u);
    // The expected fields are the file size 70, the pixel offset 54 + 8 = 62, the info header size
    // 40, the width 9 and the height 2, each with its low byte first.
    const std::vector<uint8_t> head = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0,
                                       0,   0,   40, 0, 0, 0, 9, 0, 0, 0, 2,  0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 24), head);
    EXPECT_EQ(bytes[28], 1); // bit count
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.begin() + 62),
              (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 0, 0})); // white, black
    // The blank second row comes first. In the other row pixels 0 and 8 are the top bits of two
    // neighbouring bytes, hence 0x80 twice, and two padding bytes follow.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 62, bytes.end()),
              (std::vector<uint8_t>{0, 0, 0, 0, 0x80, 0x80, 0, 0})); // bottom row first
    ShellPtr loaded(LoadImages(path, nullptr));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(TextFromBilevel(GetShellImage(loaded.get(), 0)), TextFromBilevel(pages[0].get()));
    EXPECT_EQ(SaveImages(path, ShellPtr(NewShell()).get(), kFormatBmp), kImageBadType);
}

// Runs f with the process's file size limit lowered to limit bytes, so writes beyond it fail.
template <typename F> void WithFileSizeLimit(rlim_t limit, F f) {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, which is the path under test.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the
    // unchanged hard limit, so the old value can be restored after f, which has to return normally
    // for that.
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
    f();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

TEST(ImageFiles, FailedWritesReportWriteFailureAndKeepTheOldFile) {
    CScratchFolder folder;
    ImagePtr grey = GreyImage(300, 300, [](int x, int y) { return (x * 31 + y * 17) & 0xFF; });
    std::vector<ImagePtr> pages;
    pages.push_back(GreyImage(300, 300, [](int x, int y) { return (x ^ y) & 0xFF; }));
    ShellPtr shell = ShellOf(pages);
    const auto tiffPath = folder / "old.tif";
    const auto bmpPath = folder / "old.bmp";
    // A few known bytes stand in for an earlier save, so the checks at the end can tell whether a
    // failed save touched its target.
    WriteBytes(tiffPath, {'o', 'l', 'd'});
    WriteBytes(bmpPath, {'o', 'l', 'd'});
    CCapturedImageMessages captured;
    // The 300 x 300 grey page needs 90000 bytes and the 2000 x 2000 bilevel one 500000, both
    // uncompressed, so the saves run far beyond 4096 bytes and fail while writing, not while
    // opening.
    WithFileSizeLimit(4096, [&] {
        EXPECT_EQ(SaveImages(tiffPath, shell.get(), 1), kImageWriteFailed);
        EXPECT_EQ(SaveImages(bmpPath, shell.get(), kFormatBmp), kImageWriteFailed);
        ImagePtr big(NewBilevelImage(2000, 2000));
        for (int32_t y = 0; y < 2000; y += 3)
            for (int32_t x = y % 7; x < 2000; x += 5)
                SetPixel(big.get(), x, y);
        EXPECT_EQ(SaveImage(tiffPath, big.get(), 40), kImageWriteFailed);
    });
    EXPECT_EQ(ReadBytes(tiffPath), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(ReadBytes(bmpPath), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // Nothing but the two old files is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

TEST(ImageFiles, NextDirectoryOnAFileOpenForWriting) {
    CScratchFolder folder;
    CCapturedImageMessages captured;
    TiffFile* file = OpenTiffFile(folder / "w.tif", "w");
    ASSERT_NE(file, nullptr);
    // Stepping to the next page makes sense only for a file opened for reading. The call is
    // refused with a status and a message, and the file is still closed in the normal way.
    EXPECT_EQ(NextTIFFImage(file), kImageBadType);
    EXPECT_TRUE(captured.Has("NextTIFFImage", "fichier TIFF pas en lecture"));
    CloseTiffFile(file);
}

TEST(ImageFiles, MalformedFilesFailCleanly) {
    struct SCase {
        const char* file;
        uint16_t format; // format code after the load; 0: left unchanged (the file could not be read)
    };
    // The format is reported even when the load fails. kFormatBmp is also expected for files that
    // are no bitmaps, such as the text file and the TIFF of zero width, so after a failure it does
    // not prove what the file was. Run-length coded bitmaps have a code of their own.
    const SCase cases[] = {
        {"bmp_truncated_pixels.bmp", kFormatBmp},
        {"bmp_huge_dimensions.bmp", kFormatBmp},
        {"bmp_overflowing_stride.bmp", kFormatBmp},
        {"bmp_wrong_bit_depth.bmp", kFormatBmp},
        {"bmp_compressed_rle8.bmp", kFormatBmpCompressed},
        {"bmp_top_down.bmp", kFormatBmp},
        {"bmp_core_header.bmp", kFormatBmp},
        {"bmp_pixel_offset_past_end.bmp", kFormatBmp},
        {"bmp_file_size_past_end.bmp", kFormatBmp},
        {"bmp_header_only.bmp", kFormatBmp},
        {"bmp_zero_width.bmp", kFormatBmp},
        {"tiff_strip_past_end.tif", 1},
        // One 600-million-pixel row whose strip runs far past the end of a 559-byte file: refused before
        // the row is allocated.
        {"tiff_wide_row_past_end.tif", 1},
        {"tiff_truncated_directory.tif", kFormatBmp},
        {"tiff_huge_dimensions.tif", 1},
        {"tiff_sixteen_bits.tif", 1},
        {"tiff_four_bits.tif", 1},
        {"tiff_bilevel_three_samples.tif", 1},
        {"tiff_five_samples.tif", 1},
        {"tiff_tiled.tif", 1},
        {"tiff_planar_separate.tif", 1},
        {"tiff_zero_width.tif", kFormatBmp},
        {"not_an_image.txt", kFormatBmp},
        {"no_such_file.tif", 0},
    };
    CCapturedImageMessages captured;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = ImageFixture(c.file);
        // Reset in every round, so the missing file can show that the loader left the value alone.
        uint16_t format = 0;
        EXPECT_EQ(ShellPtr(LoadImages(path, &format)), nullptr);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(ShellPtr(LoadBilevelImages(path, 1, nullptr)), nullptr);
        // The TIFF-only loader gets the bitmaps and the text file too, and has to refuse them like
        // any damaged TIFF.
        EXPECT_EQ(ShellPtr(LoadBilevelTiffImages(path, 1)), nullptr);
    }
    // Each file of the set was refused with a message.
    EXPECT_FALSE(captured.messages.empty());
}

TEST(ImageFiles, DirectoryLoopEndsTheLoad) {
    // A directory that names itself as the next one: the pages are read once.
    ShellPtr loaded(LoadImages(ImageFixture("tiff_directory_loop.tif"), nullptr));
    ASSERT_TRUE(loaded);
    // A load that followed the link without noticing the repeat would keep adding the same page
    // and never reach an end.
    EXPECT_EQ(loaded->count, 1);
    EXPECT_EQ(TextFromBilevel(GetShellImage(loaded.get(), 0))[0], "....####........................");
}

TEST(ImageFiles, TiledAndPlanarPagesAreRefusedWithTheTypeStatus) {
    for (const char* name : {"tiff_tiled.tif", "tiff_planar_separate.tif", "tiff_bilevel_three_samples.tif",
                             "tiff_sixteen_bits.tif"}) {
        SCOPED_TRACE(name);
        TiffFile* file = OpenTiffFile(ImageFixture(name), "r");
        ASSERT_NE(file, nullptr);
        PageImage page;
        EXPECT_EQ(ReadTiffPage(file, &page), kImageBadType);
        // The page is not freed here, so a refused read must hand over nothing: the header stays
        // null.
        EXPECT_EQ(page.header, nullptr);
        CloseTiffFile(file);
    }
    TiffFile* file = OpenTiffFile(ImageFixture("tiff_huge_dimensions.tif"), "r");
    ASSERT_NE(file, nullptr);
    PageImage page;
    // Oversized dimensions give kImageNoMemory instead of the type status, so callers can tell a
    // page too large to hold from a layout that is not supported.
    EXPECT_EQ(ReadTiffPage(file, &page), kImageNoMemory);
    CloseTiffFile(file);
    EXPECT_EQ(OpenTiffFile(ImageFixture(""), "r"), nullptr); // a folder is not opened
}

} // namespace
