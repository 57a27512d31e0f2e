/*
 * These tests check how a PDF is turned into a multi-page grey TIFF, and what is left on disk when
 * that fails. MakePdf builds small PDFs in memory, the fixture gives a test its own folder under
 * the temporary directory, and RenderPdfToTiff converts from there to the path PdfOutputPath
 * derives. The good result is read back through LoadImages; the failing cases look at the folder
 * and at any TIFF already in it.
 */
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "ImageTestSupport.h"
#include "image/ImageFiles.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "image/PdfPages.h"

namespace fs = std::filesystem;

namespace {

// A small PDF of the given pages, each widthPt x heightPt points with a black square of 36 points at the
// top left corner, written with correct cross-reference offsets.
std::string MakePdf(int pages, int widthPt, int heightPt) {
    std::vector<std::string> objects;
    std::string kids;
    // Objects 1 and 2 are the catalog and the page tree, so page i is object 3 + 2i and its
    // content stream 4 + 2i; the second page is 5 with content 6. The push order below must keep
    // to this.
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    // PDF measures y upwards from the bottom edge, so a square touching the top starts at heightPt
    // - 36.
    const std::string content = "0 0 0 rg 0 " + std::to_string(heightPt - 36) + " 36 36 re f";
    for (int i = 0; i < pages; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(widthPt) + " " +
                          std::to_string(heightPt) + "] /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the first digit of
        // its number.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The count is one higher than the objects because entry 0 heads the free list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes, hence the space before the newline.
        std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PdfPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test processes running at the same time out of each
        // other's folders.
        m_dir = fs::temp_directory_path() / ("quillora-pdf-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        // A test may leave the folder read-only, which would stop its files from being deleted.
        fs::permissions(m_dir, fs::perms::owner_all, ec);
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
};

} // namespace

// Only the last extension of the file name is replaced: x.y.Pdf keeps x.y, and the dot in the
// folder b.c is ignored.
TEST(PdfOutputPathTest, ReplacesTheExtensionWithLowerCaseTif) {
    const struct {
        const char* pdf;
        const char* tiff;
    } cases[] = {
        {"/a/b/score.pdf", "/a/b/score.tif"},
        {"/a/b/SCORE.PDF", "/a/b/SCORE.tif"},
        {"/a/b.c/x.y.Pdf", "/a/b.c/x.y.tif"},
        {"/a/b.c/noext", "/a/b.c/noext.tif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PdfOutputPath(c.pdf), fs::path(c.tiff)) << c.pdf;
    EXPECT_TRUE(IsPdfPath("/x/NAME.PDF"));
    EXPECT_FALSE(IsPdfPath("/x/name.pdfx"));
    EXPECT_FALSE(IsPdfPath("/x/name.tif"));
}

TEST_F(PdfPagesTest, EveryPageBecomesAGreyTiffPageAt350Dpi) {
    const fs::path pdf = m_dir / "three.pdf";
    WriteText(pdf, MakePdf(3, 144, 72));
    const fs::path tiff = PdfOutputPath(pdf);
    ASSERT_TRUE(RenderPdfToTiff(pdf, tiff));
    ASSERT_TRUE(FileExistsForReading(tiff));

    uint16_t format = 0;
    ImageShell* shell = LoadImages(tiff, &format);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(format, kSaveTiffLzw);
    ASSERT_EQ(shell->count, 3);
    for (int i = 0; i < 3; ++i) {
        const PageImage* page = GetShellImage(shell, i);
        int32_t width = 0, height = 0;
        GetImageSize(page, &width, &height);
        EXPECT_EQ(GetImageType(page), kImageGrey);
        // 144 x 72 points are 2 x 1 inches, so 700 x 350 pixels at 350 dpi.
        EXPECT_EQ(width, 700);
        EXPECT_EQ(height, 350);
        EXPECT_EQ(GetXDpi(page), 350);
        // The black square of half an inch sits at the top left; the rest of the page is white.
        EXPECT_LT(GetImageRow(page, 80)[80], 40);
        // The square is 175 pixels wide and high, so column 400 lies to its right and row 300
        // below it.
        EXPECT_GT(GetImageRow(page, 80)[400], 215);
        EXPECT_GT(GetImageRow(page, 300)[80], 215);
    }
    FreeShell(shell);
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_TRUE(entry.path() == pdf || entry.path() == tiff) << "stray file " << entry.path();
}

TEST_F(PdfPagesTest, BadPdfsFailAndLeaveNoTiff) {
    // The truncated file ends inside its first object, and the huge page would need about 68056
    // pixels a side at 350 dpi.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.pdf", ""},
        {"garbage.pdf", "this is not a PDF file at all\n"},
        {"truncated.pdf", MakePdf(2, 100, 100).substr(0, 40)},
        {"nopages.pdf", MakePdf(0, 100, 100)},
        {"huge.pdf", MakePdf(1, 14000, 14000)},
    };
    for (const auto& c : cases) {
        const fs::path pdf = m_dir / c.name;
        WriteText(pdf, c.bytes);
        EXPECT_FALSE(RenderPdfToTiff(pdf, PdfOutputPath(pdf))) << c.name;
        EXPECT_FALSE(fs::exists(PdfOutputPath(pdf))) << c.name;
    }
    EXPECT_FALSE(RenderPdfToTiff(m_dir / "missing.pdf", m_dir / "missing.tif"));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir))
        ++files;
    // Only the inputs may remain; a leftover temporary file or a missing.tif would raise the
    // count.
    EXPECT_EQ(files, std::size(cases));
}

TEST_F(PdfPagesTest, AFailedConversionLeavesAnOldTiffUntouched) {
    const fs::path pdf = m_dir / "bad.pdf";
    WriteText(pdf, "%PDF-1.4\nbroken");
    const fs::path tiff = PdfOutputPath(pdf);
    WriteText(tiff, "old contents");
    EXPECT_FALSE(RenderPdfToTiff(pdf, tiff));
    EXPECT_EQ(ReadText(tiff), "old contents");
}

TEST_F(PdfPagesTest, AReadOnlyFolderFails) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    const fs::path pdf = m_dir / "one.pdf";
    WriteText(pdf, MakePdf(1, 72, 72));
    // Read and execute still let the PDF be opened, so the failure comes from creating the output.
    fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(RenderPdfToTiff(pdf, PdfOutputPath(pdf)));
    fs::permissions(m_dir, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(PdfOutputPath(pdf)));
}
