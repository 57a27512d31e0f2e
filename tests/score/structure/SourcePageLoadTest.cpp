// Loading the scanned pages a part refers to: the page reader the program installs, the search beside the
// score file when an image has moved, and the pictures made for drawing at a zoom.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "GridTestDocument.h"
#include "platform/SourcePageReader.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Part.h"
#include "score/structure/SourcePageList.h"

namespace {

namespace fs = std::filesystem;

// The page every read gives: its size, resolution and the file's page count; and the paths read.
struct FakePage {
    int32_t width = 300;
    int32_t height = 600;
    double resolution = 300.0;
    int32_t pageCount = 2;
    std::vector<std::string> paths;
};
FakePage g_fake;

bool FakeReader(const std::string& path, int32_t pageIndex, SSourcePageRead& result) {
    g_fake.paths.push_back(path);
    result.pageCount = g_fake.pageCount;
    if (pageIndex >= g_fake.pageCount)
        return false;
    result.resolution = g_fake.resolution;
    result.page = CMonoBitmap(g_fake.width, g_fake.height);
    result.page.SetPixel(0, 0, true);
    return true;
}

class SourcePageLoad : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake = FakePage();
        m_previous = SetSourcePageReader(&FakeReader);
        m_folder =
            fs::temp_directory_path() / ("quillora-pages-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        SetSourcePageReader(m_previous);
        fs::remove_all(m_folder);
    }
    std::string Touch(const std::string& name) {
        const fs::path path = m_folder / name;
        std::ofstream(path) << "x";
        return path.string();
    }
    std::string Folder() const { return m_folder.string() + "/"; }
    std::string ScoreFile() const { return (m_folder / "song.zud").string(); }

    SourcePageReaderFn m_previous = nullptr;
    fs::path m_folder;
};

// A moved image is found beside the score file: by its own name first, else by the score's base name with
// an image extension in any case, compared exactly.
TEST_F(SourcePageLoad, MovedImageIsFoundBesideTheScoreFile) {
    const std::string stored = "C:\\scans\\old\\song.tif";
    struct Case {
        std::vector<std::string> files;
        std::string found; // empty: not found
    };
    const std::vector<Case> cases = {
        {{"song.tif", "song.pdf"}, "song.tif"},
        {{"song.pdf"}, "song.pdf"},
        {{"song.BMP"}, "song.BMP"},
        {{"song.part2.TIFF", "notes.tif"}, "song.part2.TIFF"},
        {{"SONG.pdf"}, ""},
        {{"song.png", "song.txt"}, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        for (const std::string& name : c.files)
            Touch(name);
        CSourcePageImage image(stored, 1);
        const bool loaded = image.Load(Folder(), ScoreFile());
        EXPECT_EQ(loaded, !c.found.empty()) << c.files.front();
        EXPECT_EQ(image.IsLoaded(), loaded);
        EXPECT_EQ(image.GetPath(), c.found.empty() ? stored : Folder() + c.found) << c.files.front();
    }
    // A folder that carries an image's name is no image file.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder / "song.tif");
    EXPECT_EQ(FindImageFileByName(Folder(), ScoreFile()), "");
    // Without a relocation folder nothing else is tried.
    Touch("song.tif");
    CSourcePageImage image(stored, 0);
    EXPECT_FALSE(image.Load("", ScoreFile()));
    EXPECT_EQ(image.GetPath(), stored);
}

TEST_F(SourcePageLoad, LoadTakesCountResolutionAndSize) {
    const std::string path = Touch("scan.tif");
    g_fake.resolution = 150.0;
    CSourcePageImage image(path, 1);
    ASSERT_TRUE(image.Load("", ""));
    EXPECT_EQ(image.GetPageCount(), 2);
    EXPECT_EQ(image.GetResolution(), 150.0);
    EXPECT_EQ(image.GetWidth(), 300);
    EXPECT_EQ(image.GetHeight(), 600);
    EXPECT_TRUE(image.GetPage().GetPixel(0, 0));

    // A page beyond the file's pages: the count is known, the page is not loaded.
    CSourcePageImage beyond(path, 2);
    EXPECT_FALSE(beyond.Load("", ""));
    EXPECT_EQ(beyond.GetPageCount(), 2);
    EXPECT_FALSE(beyond.IsLoaded());
    // A file that states no resolution keeps the default instead of giving a zero to divide by.
    g_fake.resolution = 0.0;
    CSourcePageImage noResolution(path, 0);
    ASSERT_TRUE(noResolution.Load("", ""));
    EXPECT_EQ(noResolution.GetResolution(), CSourcePageImage::kDefaultResolution);
    // Without a page reader in the program nothing loads.
    SetSourcePageReader(nullptr);
    CSourcePageImage unread(path, 0);
    EXPECT_FALSE(unread.Load("", ""));
    EXPECT_FALSE(unread.IsLoaded());
    // A path that names a folder is never handed to the reader.
    SetSourcePageReader(&FakeReader);
    g_fake.paths.clear();
    CSourcePageImage folder(Folder(), 0);
    EXPECT_FALSE(folder.Load("", ""));
    EXPECT_TRUE(g_fake.paths.empty());
}

// At its own resolution a page is as large as it was scanned; below 200 dpi it is scaled to fit the page;
// a page that is not loaded is a framed placeholder of the page's size naming the file and page.
TEST_F(SourcePageLoad, ScaledBitmapFollowsResolutionZoomAndPage) {
    const std::string path = Touch("scan.tif");
    constexpr int32_t kInch = 9144;
    {
        CSourcePageImage image(path, 0);
        ASSERT_TRUE(image.Load("", ""));
        // 1 × 2 inches at zoom 1: 91.44 × 182.88 pixels, whatever the page size.
        const CMonoBitmap bitmap = image.GetScaledBitmap(1.0, 20 * kInch, 20 * kInch);
        EXPECT_EQ(bitmap.GetWidth(), 91);
        EXPECT_EQ(bitmap.GetHeight(), 182);
        EXPECT_TRUE(bitmap.GetPixel(0, 0));
        EXPECT_TRUE(bitmap.GetCaption().empty());
    }
    {
        g_fake.width = 150;
        g_fake.height = 300;
        g_fake.resolution = 150.0;
        CSourcePageImage image(path, 0);
        ASSERT_TRUE(image.Load("", ""));
        // 1 × 2 inches on a 2 × 3 inch page: scaled by 1.5 to fill the page's height.
        const CMonoBitmap bitmap = image.GetScaledBitmap(1.0, 2 * kInch, 3 * kInch);
        EXPECT_EQ(bitmap.GetWidth(), 137);
        EXPECT_EQ(bitmap.GetHeight(), 274);
    }
    CSourcePageImage missing("/nowhere/lost.tif", 3);
    EXPECT_FALSE(missing.Load("", ""));
    const CMonoBitmap placeholder = missing.GetScaledBitmap(1.1, 8 * kInch, 10 * kInch);
    EXPECT_EQ(placeholder.GetWidth(), 804);
    EXPECT_EQ(placeholder.GetHeight(), 1005);
    EXPECT_TRUE(placeholder.GetPixel(0, 0));
    EXPECT_TRUE(placeholder.GetPixel(803, 1004));
    EXPECT_FALSE(placeholder.GetPixel(400, 500));
    EXPECT_EQ(placeholder.GetCaption(), "\n Image not found.\n\n File: /nowhere/lost.tif\n page: 4");
    // A zoom of nothing makes an empty picture, not a huge or negative one.
    EXPECT_TRUE(missing.GetScaledBitmap(0.0, 8 * kInch, 10 * kInch).IsEmpty());
}

// The list loads what it is given; the cache has one entry per slot and the pictures come from the slots.
TEST_F(SourcePageLoad, ListLoadsSlotsAndMakesPictures) {
    const std::string path = Touch("scan.tif");
    CSourcePageList list;
    ASSERT_TRUE(list.SetPage(0, path, 0));
    ASSERT_TRUE(list.SetPage(2, "/nowhere/lost.tif", 0));
    EXPECT_TRUE(list.GetImage(0)->IsLoaded());
    EXPECT_FALSE(list.GetImage(2)->IsLoaded());
    EXPECT_FALSE(list.AllLoaded());
    CPageImageCache cache(7);
    cache[0] = std::make_unique<CMonoBitmap>(1, 1);
    list.ResetCache(cache);
    ASSERT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache[0], nullptr);
    EXPECT_NE(list.GetBitmap(0, 1.0, 9144, 9144), nullptr);
    EXPECT_EQ(list.GetBitmap(1, 1.0, 9144, 9144), nullptr);
    EXPECT_EQ(list.GetBitmap(3, 1.0, 9144, 9144), nullptr);
    EXPECT_FALSE(list.GetBitmap(2, 1.0, 9144, 9144)->GetCaption().empty());
}

// A part read from a score file loads its pages, looking beside the score file for those that moved.
TEST_F(SourcePageLoad, PartReadLoadsPagesBesideTheScoreFile) {
    CPart part(77);
    part.GetSourcePages().SetPage(0, "/elsewhere/song.tif", 1);
    part.GetSourcePages().SetPage(1, "/elsewhere/gone.tif", 0);
    CZudWriter writer;
    part.Save(writer, false);
    std::vector<uint8_t> bytes = {
        'Z', 'U', 'D', ' ', uint8_t(CZudWriter::kVersion >> 8), uint8_t(CZudWriter::kVersion & 0xFF)};
    const std::vector<uint8_t> record = WrittenBytes(writer);
    bytes.insert(bytes.end(), record.begin(), record.end());
    {
        std::ofstream file(ScoreFile(), std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Touch("song.tif");
    CZudReader reader(fs::path(ScoreFile()), nullptr);
    ASSERT_TRUE(reader.LoadFile());
    reader.ReadHeader();
    reader.Skip(10);
    CPart read(77);
    read.Read(reader);
    EXPECT_FALSE(reader.Overrun());
    const CSourcePageList& pages = read.GetSourcePages();
    ASSERT_EQ(pages.GetSlotCount(), 2);
    EXPECT_TRUE(pages.GetImage(0)->IsLoaded());
    EXPECT_EQ(pages.GetImage(0)->GetPath(), Folder() + "song.tif");
    EXPECT_EQ(pages.GetImage(0)->GetPageIndex(), 1);
    // gone.tif has no file of its name there, and the base-name search finds song.tif for it.
    EXPECT_TRUE(pages.GetImage(1)->IsLoaded());
    EXPECT_EQ(pages.GetImage(1)->GetPath(), Folder() + "song.tif");
}

} // namespace
