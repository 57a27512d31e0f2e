/*
 * Exercises the clipboard, bitmap, folder, font and resource helpers, then the saving and
 * restoring of window and toolbar placement. Bitmaps are assembled byte by byte from an info
 * header and pixel rows, so a single length or field can be made wrong at a time. The placement
 * tests put an in-memory profile behind the named settings, which lets them read what a save wrote
 * and plant other values before a restore.
 */
#include "platform/qt/QtShell.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QToolBar>

#include <gtest/gtest.h>

#include "platform/MemoryProfileStore.h"
#include "platform/NamedSettings.h"
#include "platform/UiRequests.h"
#include "platform/qt/WindowPlacement.h"

namespace {

// Writes the lowest byte first, as bitmap headers need: 40 becomes 40, 0, 0, 0, and a height of -1
// becomes four 0xFF bytes. The caller must leave four bytes of room at the offset.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A 40-byte info header of an uncompressed bottom-up bitmap.
std::vector<uint8_t> InfoHeader(int32_t width, int32_t height, uint16_t bitCount) {
    // The fields left at zero matter too: compression 0 means uncompressed, and a colour count of
    // 0 means the full table for the bit depth.
    std::vector<uint8_t> header(40, 0);
    Put32(header, 0, 40);
    Put32(header, 4, uint32_t(width));
    Put32(header, 8, uint32_t(height));
    // The plane count, which the format fixes at 1.
    header[12] = 1;
    header[14] = uint8_t(bitCount);
    return header;
}

class WindowPlacement : public ::testing::Test {
protected:
    void SetUp() override { SetAppProfile(&m_profile); }
    // The profile is a member of the fixture, so the global pointer is cleared before it is
    // destroyed.
    void TearDown() override { SetAppProfile(nullptr); }
    CMemoryProfileStore m_profile;
};

} // namespace

TEST(QtShell, ClipboardTextAndBitmaps) {
    // The accented letter is two UTF-8 bytes, so a conversion through another encoding would show
    // up.
    ASSERT_TRUE(CopyTextToClipboard("caf\xC3\xA9 clip"));
    EXPECT_EQ(GetClipboardText(), "caf\xC3\xA9 clip");

    // 3 × 2 at 24 bits: rows of 9 bytes padded to 12, bottom row first.
    std::vector<uint8_t> header = InfoHeader(3, 2, 24);
    std::vector<uint8_t> bits(24, 0);
    // Pixels are stored blue, green, red. The first byte belongs to the bottom row, which QImage
    // counts as y = 1.
    bits[0] = 255; // bottom-left pixel blue
    ASSERT_TRUE(CopyDibToClipboard(header.data(), header.size(), bits.data(), bits.size()));
    const QImage image = QGuiApplication::clipboard()->image();
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 255));

    // Too few bits, a short header, a compressed or oversized bitmap: nothing is read.
    EXPECT_FALSE(CopyDibToClipboard(header.data(), header.size(), bits.data(), 23));
    EXPECT_FALSE(CopyDibToClipboard(header.data(), 39, bits.data(), bits.size()));
    // A row takes 2^30 × 4 = 2^32 bytes, which wraps to 0 in 32-bit arithmetic and would make the
    // 24 bytes given look sufficient.
    std::vector<uint8_t> huge = InfoHeader(1 << 30, 1 << 30, 32);
    EXPECT_TRUE(DibToImage(huge.data(), huge.size(), bits.data(), bits.size()).isNull());
    // At 8 bits the full table has 256 entries of 4 bytes, 1024 in all, while the data ends after
    // the 40-byte header.
    std::vector<uint8_t> palette = InfoHeader(8, 1, 8); // a colour table beyond the header bytes
    EXPECT_TRUE(DibToImage(palette.data(), palette.size(), bits.data(), bits.size()).isNull());

    // 1 bit per pixel, top-down, with its two-colour table.
    std::vector<uint8_t> mono = InfoHeader(8, -1, 1);
    // Entry 0 is black and entry 1 white, each as blue, green, red and a reserved byte.
    mono.insert(mono.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    // The highest bit is the leftmost pixel, so 0x80 selects white for pixel 0 and black for the
    // other seven; the row is padded to four bytes.
    const uint8_t monoBits[4] = {0x80, 0, 0, 0};
    const QImage monoImage = DibToImage(mono.data(), mono.size(), monoBits, sizeof monoBits);
    ASSERT_EQ(monoImage.size(), QSize(8, 1));
    EXPECT_EQ(monoImage.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(monoImage.pixel(1, 0), qRgb(0, 0, 0));
}

TEST(QtShell, TransparentBitmapLeavesKeyedPixelsAndTheSource) {
    QImage source(4, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(255, 255, 255));
    source.setPixel(1, 0, qRgb(200, 0, 0));
    source.setPixel(2, 0, qRgb(255, 255, 255));
    source.setPixel(3, 0, qRgb(0, 200, 0));
    const QImage before = source.copy();
    QImage target(6, 3, QImage::Format_RGB32);
    target.fill(qRgb(0, 0, 255));
    {
        QPainter painter(&target);
        // Target x = 1 takes source pixel 1, x = 2 the white source pixel 2, which matches the
        // key, and x = 3 source pixel 3. The width of 3 ends before x = 4.
        DrawTransparentBitmap(painter, source, 1, 1, 3, 1, 0xFFFFFF, 1, 0); // source pixels 1..3
    }
    EXPECT_EQ(target.pixel(1, 1), qRgb(200, 0, 0));
    EXPECT_EQ(target.pixel(2, 1), qRgb(0, 0, 255)); // transparent: untouched
    EXPECT_EQ(target.pixel(3, 1), qRgb(0, 200, 0));
    EXPECT_EQ(target.pixel(4, 1), qRgb(0, 0, 255));
    EXPECT_EQ(source, before);
}

TEST(QtShell, FolderChooserAndFontFamilies) {
    struct CAnswerer : IUiAnswerer {
        SUiAnswer Answer(const SUiQuestion& question) override {
            asked = question;
            return answer;
        }
        SUiQuestion asked;
        SUiAnswer answer;
    } answerer;
    SetUiAnswerer(&answerer);
    std::string path = "/start";
    // With a result of 2 the answer's path must not reach the caller; with 1, below, it replaces
    // the start path.
    answerer.answer = {2, 0, "/ignored"};
    EXPECT_EQ(BrowseForFolder(24603, path), 2);
    EXPECT_EQ(path, "/start");
    EXPECT_EQ(answerer.asked.kind, SUiQuestion::FolderChooser);
    EXPECT_EQ(answerer.asked.caption, "Cancel");
    answerer.answer = {1, 0, "/chosen"};
    EXPECT_EQ(BrowseForFolder(24603, path), 1);
    EXPECT_EQ(path, "/chosen");
    // Uninstalled while the local answerer still exists.
    SetUiAnswerer(nullptr);

    // The old entry shows that the list is replaced, not appended to.
    std::vector<std::string> families = {"stale"};
    ListFontFamilies(families);
    EXPECT_FALSE(families.empty());
    EXPECT_EQ(std::count(families.begin(), families.end(), "stale"), 0);
    CResourceData missing(424242);
    EXPECT_EQ(missing.GetSize(), 0u);
    uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(missing.Load(424243, buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[3], 0); // zero-filled
}

TEST_F(WindowPlacement, RectanglesAreCutToTheWorkArea) {
    const SNamedRect area = GetWorkArea();
    // Leaves room for the rectangles below that are placed relative to the right edge.
    ASSERT_GT(area.right, 200);
    QWidget window;
    window.setGeometry(10, 10, 100, 80);
    window.show();
    ASSERT_TRUE(SaveWindowRect(NamedSetting::MainWindowRect, &window));
    SNamedRect stored;
    ASSERT_TRUE(GetNamedRect(NamedSetting::MainWindowRect, stored));
    const QRect frame = window.frameGeometry();
    // Stored right and bottom lie one past the last pixel, whereas QRect::right() is the last
    // pixel itself; hence the + 1 in the edge check further down.
    EXPECT_EQ(stored, (SNamedRect{frame.left(), frame.top(), frame.left() + frame.width(),
                                  frame.top() + frame.height()}));

    // A maximised window keeps the rectangle stored last.
    window.showMaximized();
    EXPECT_FALSE(SaveWindowRect(NamedSetting::MainWindowRect, &window));
    SNamedRect again;
    GetNamedRect(NamedSetting::MainWindowRect, again);
    EXPECT_EQ(again, stored);
    window.showNormal();

    // Reaching beyond the right edge: cut at that edge.
    SetNamedRect(NamedSetting::MainWindowRect,
                 {area.right - 50, area.top + 10, area.right + 150, area.top + 110});
    // The stored width is 200, from 50 before the edge to 150 beyond it, so 50 remain.
    ASSERT_TRUE(RestoreWindowRect(NamedSetting::MainWindowRect, &window));
    EXPECT_EQ(window.frameGeometry().right() + 1, area.right);
    EXPECT_EQ(window.frameGeometry().width(), 50);

    // Wholly outside (a removed monitor): the window stays where it is.
    const QRect before = window.geometry();
    SetNamedRect(NamedSetting::MainWindowRect,
                 {area.right + 100, area.top, area.right + 400, area.top + 300});
    EXPECT_FALSE(RestoreWindowRect(NamedSetting::MainWindowRect, &window));
    EXPECT_EQ(window.geometry(), before);
}

TEST_F(WindowPlacement, BarStateRoundTripAndBadState) {
    QMainWindow frame;
    QToolBar* bar = frame.addToolBar("Main");
    // QMainWindow's saved state identifies toolbars by object name, so without one the bar could
    // not be found again.
    bar->setObjectName("main");
    frame.addToolBar(Qt::LeftToolBarArea, bar);
    ASSERT_TRUE(SaveBarStateNamed(NamedSetting::BarState, &frame));
    EXPECT_TRUE(m_profile.GetBinary("ControlBars", "DefaultToolBar").has_value());
    // Moved away from the saved place, so that finding it on the left again proves the load did
    // it.
    frame.addToolBar(Qt::TopToolBarArea, bar);
    ASSERT_TRUE(LoadBarStateNamed(NamedSetting::BarState, &frame));
    EXPECT_EQ(frame.toolBarArea(bar), Qt::LeftToolBarArea);
    const uint8_t garbage[] = {1, 2, 3, 4, 5};
    m_profile.WriteBinary("ControlBars", "DefaultToolBar", garbage);
    EXPECT_FALSE(LoadBarStateNamed(NamedSetting::BarState, &frame));
    // The rejected state leaves the bar where the earlier load put it.
    EXPECT_EQ(frame.toolBarArea(bar), Qt::LeftToolBarArea);
}
