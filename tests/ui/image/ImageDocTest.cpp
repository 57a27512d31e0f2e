/*
 * Tests the image document and its view with small pages made on the spot: converting PDFs,
 * opening, saving, undo, turning, cropping, bilevel conversion, zoom and scrolling. The fixture
 * gives each test a directory of its own, and most tests write a TIFF there with a dark mark in
 * the top left corner, open or change it and look for the mark. Dialogs are answered through
 * static hooks that TearDown clears, and messages are caught by a recording answerer. Two tests
 * also leave pictures of the view in the build directory.
 */
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/PdfPages.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "tests/platform/RecordingAnswerer.h"
#include "ui/image/ImageDoc.h"
#include "ui/image/ImageView.h"
#include "ui/image/PdfToTiffDlg.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so that the bytes can be compared exactly. A file that cannot be opened gives an
// empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ImageDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together make the directory unique, so tests running
        // side by side do not share files. Anything left by an interrupted run under the same name
        // is removed first.
        m_dir = fs::temp_directory_path() / ("quillora-imagedoc-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    // TearDown runs even after a failed ASSERT. Clearing the static answerers here keeps lambdas
    // that refer to a finished test's locals from being called by the next one.
    void TearDown() override {
        CImageDoc::SetSaveDialogAnswerer(nullptr);
        CPdfToTiffFileExistDlg::SetAnswerer(nullptr);
        fs::remove_all(m_dir);
    }

    // Writes pages (1-bit when bilevel, else grey) of the given size with a mark in the top left corner.
    fs::path WriteTiff(const std::string& name, int pages, bool bilevel, int32_t saveCode, int width = 64,
                       int height = 48) {
        ImageShell* shell = NewShell();
        for (int i = 0; i < pages; ++i) {
            // Ink is represented in opposite ways: a bilevel page marks it with set bits, a grey
            // page with the dark value 0. Both branches draw the same 8 x 8 mark.
            ImagePtr page =
                bilevel ? ImagePtr(NewBilevelImage(height, width))
                        : GreyImage(width, height, [](int x, int y) { return x < 8 && y < 8 ? 0 : 255; });
            if (bilevel)
                FillBilevelRect(page.get(), 0, 0, 8, 8, 1);
            PutInShell(shell, page.get());
            delete page.release(); // the pixels moved into the shell; only the record is left
        }
        const fs::path path = m_dir / name;
        // EXPECT is used because ASSERT returns without a value and cannot be used in a function
        // that returns a path.
        EXPECT_EQ(SaveImages(path, shell, saveCode), 0);
        FreeShell(shell);
        return path;
    }

    fs::path m_dir;
};

// Mean darkness of a 4 x 4 block at the given corner of the page (0 paper, 1 ink).
double InkAt(const PageImage* page, int x, int y) {
    // Both page types are reduced to the same scale, with a grey value below 128 counting as ink.
    // The block must lie fully inside the page, as nothing is checked here.
    int ink = 0;
    for (int j = y; j < y + 4; ++j)
        for (int i = x; i < x + 4; ++i)
            ink += GetImageBitCount(page) == 1 ? PixelSet(page, i, j) : GetImageRow(page, j)[i] < 128;
    return ink / 16.0;
}

} // namespace

TEST_F(ImageDocTest, PdfIsConvertedOnceAndTheExistingTiffIsAskedAbout) {
    CRecordingAnswerer messages;
    const fs::path pdf = m_dir / "SCORE.PDF";
    {
        // The inner scope matters: the painter is destroyed first and then the writer, which
        // finishes the PDF before the conversion below reads it.
        QPdfWriter writer(QString::fromStdString(pdf.string()));
        writer.setPageSize(QPageSize(QPageSize::A6));
        QPainter painter(&writer);
        for (int page = 0; page < 3; ++page) {
            if (page > 0)
                writer.newPage();
            painter.fillRect(0, 0, 500, 500, Qt::black);
        }
    }
    const fs::path tiff = PdfOutputPath(pdf);
    EXPECT_EQ(tiff.filename(), "SCORE.tif");
    // There is no TIFF yet, so the conversion runs without asking, and no answerer for that dialog
    // is set at this point.
    ASSERT_TRUE(ConvertPdfToTiff(pdf, tiff));
    CImageDoc document;
    ASSERT_TRUE(document.OnOpenDocument(tiff.string()));
    EXPECT_EQ(document.GetPageCount(), 3);
    EXPECT_EQ(GetImageType(document.GetPage(0)), kImageGrey);
    EXPECT_EQ(GetXDpi(document.GetPage(2)), 350);
    const std::string converted = ReadBytes(tiff);

    int choice = -1;
    int result = QDialog::Rejected;
    // Choice and result are captured by reference, so one answerer serves all three rounds and the
    // test changes the reply between calls.
    CPdfToTiffFileExistDlg::SetAnswerer([&](CPdfToTiffFileExistDlg& dialog) {
        dialog.SetChoice(choice);
        return result;
    });
    // The temporary stream closes at the end of the statement, so the marker text is on disk
    // before the conversion looks at the file. It shows afterwards whether the file was replaced.
    std::ofstream(tiff, std::ios::binary | std::ios::trunc) << "stale";
    EXPECT_FALSE(ConvertPdfToTiff(pdf, tiff)); // Cancel
    EXPECT_EQ(ReadBytes(tiff), "stale");
    choice = 1, result = QDialog::Accepted;
    EXPECT_TRUE(ConvertPdfToTiff(pdf, tiff)); // use this file
    EXPECT_EQ(ReadBytes(tiff), "stale");
    choice = 0;
    EXPECT_TRUE(ConvertPdfToTiff(pdf, tiff));                        // convert again
    EXPECT_EQ(ReadBytes(tiff).substr(0, 4), converted.substr(0, 4)); // a TIFF again, not the stale file
    EXPECT_GT(ReadBytes(tiff).size(), 100u);
    EXPECT_TRUE(messages.texts.empty());

    const fs::path broken = m_dir / "broken.pdf";
    std::ofstream(broken, std::ios::binary) << "%PDF-1.4\nnot really";
    EXPECT_FALSE(ConvertPdfToTiff(broken, PdfOutputPath(broken)));
    EXPECT_TRUE(messages.Asked(LoadString(63044)));
    // A failed conversion must leave no output file behind. Otherwise the next attempt would ask
    // about an existing TIFF that holds nothing usable.
    EXPECT_FALSE(fs::exists(PdfOutputPath(broken)));
}

TEST_F(ImageDocTest, OpenRefusesBadFilesAndCapsThePages) {
    CRecordingAnswerer messages;
    const fs::path junk = m_dir / "junk.tif";
    std::ofstream(junk, std::ios::binary) << "II*\0garbage";
    CImageDoc bad;
    EXPECT_FALSE(bad.OnOpenDocument(junk.string()));
    EXPECT_TRUE(messages.Asked(LoadString(63052)));
    EXPECT_EQ(bad.GetPageCount(), 0);

    const fs::path forty = WriteTiff("forty.tif", 40, true, kSaveTiffGroup4);
    CImageDoc document;
    ASSERT_TRUE(document.OnOpenDocument(forty.string()));
    // The path is set here so that DoSave starts from the file's own name, which is then proposed
    // without its extension as "forty".
    document.SetPathName(forty.string());
    EXPECT_EQ(document.GetPageCount(), 32);
    EXPECT_TRUE(messages.Asked(LoadString(63163)));
    const std::string before = ReadBytes(forty);
    std::string proposed;
    CImageDoc::SetSaveDialogAnswerer([&](const std::string& name, int& filter, std::string& path) {
        proposed = name;
        filter = 3;
        path = (m_dir / "first32").string();
        return true;
    });
    // Only 32 of the 40 pages were loaded, so saving back to the same path would lose eight. The
    // dialog is asked for another name, and the path it returns without an extension is written as
    // "first32.TIF".
    ASSERT_TRUE(document.DoSave(document.GetPathName(), true));
    EXPECT_EQ(proposed, "forty");
    EXPECT_EQ(ReadBytes(forty), before); // the 40-page file is untouched
    ImageShell* saved = LoadImages(m_dir / "first32.TIF", nullptr);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->count, 32);
    FreeShell(saved);
}

TEST_F(ImageDocTest, SaveTypeChecks) {
    CRecordingAnswerer messages;
    // A grey page refused by Group 4: the message, then the dialog again on that filter; PackBits saves.
    CImageDoc grey;
    ASSERT_TRUE(grey.OnOpenDocument(WriteTiff("grey.tif", 1, false, kSaveTiffPackBits).string()));
    grey.SetSaveType(4);
    std::vector<int> preselected;
    // The filter arrives holding the preselected type and leaves holding the user's choice. The
    // answer depends on how often the dialog has appeared: the first time filter 3, which a grey
    // page cannot use, then filter 2.
    CImageDoc::SetSaveDialogAnswerer([&](const std::string&, int& filter, std::string& path) {
        preselected.push_back(filter);
        filter = preselected.size() == 1 ? 3 : 2;
        path = (m_dir / "out.tif").string();
        return true;
    });
    ASSERT_TRUE(grey.DoSave((m_dir / "x.tif").string(), true));
    EXPECT_TRUE(messages.Asked(LoadString(63058)));
    // The first 3 comes from the save type set above, the second from the refused choice that the
    // dialog is reopened on.
    EXPECT_EQ(preselected, (std::vector<int>{3, 3}));
    EXPECT_EQ(grey.GetPathName(), (m_dir / "out.TIF").string());
    EXPECT_EQ(grey.GetSaveType(), kSaveTiffPackBits);

    // An LZW file: Save opens the dialog on the default type without a message.
    messages.texts.clear();
    preselected.clear();
    CImageDoc lzw;
    const fs::path lzwPath = WriteTiff("lzw.tif", 1, true, kSaveTiffLzw);
    ASSERT_TRUE(lzw.OnOpenDocument(lzwPath.string()));
    CImageDoc::SetSaveDialogAnswerer([&](const std::string&, int& filter, std::string&) {
        preselected.push_back(filter);
        return false;
    });
    EXPECT_FALSE(lzw.DoSave(lzwPath.string(), true));
    EXPECT_EQ(preselected, (std::vector<int>{3}));
    EXPECT_TRUE(messages.texts.empty());

    // Two pages as a bitmap.
    CImageDoc two;
    ASSERT_TRUE(two.OnOpenDocument(WriteTiff("two.tif", 2, true, kSaveTiffGroup4).string()));
    // The save type is set directly, without the dialog, so that CheckSaveType alone is what
    // refuses the two pages.
    two.SetSaveType(1024);
    EXPECT_FALSE(two.CheckSaveType(false, true));
    EXPECT_TRUE(messages.Asked(LoadString(63059)));
}

TEST_F(ImageDocTest, PagesDeleteAndNavigationDropUndo) {
    CImageDoc document;
    ASSERT_TRUE(document.OnOpenDocument(WriteTiff("three.tif", 3, true, kSaveTiffGroup4).string()));
    ASSERT_TRUE(document.InvertPage());
    EXPECT_TRUE(document.CanUndo());
    ASSERT_TRUE(document.Undo());
    EXPECT_TRUE(document.CanRedo());
    // Undo and redo belong to the page being shown. Moving to another page drops both, although an
    // inversion was waiting to be redone just before.
    ASSERT_TRUE(document.NextPage());
    EXPECT_FALSE(document.CanUndo());
    EXPECT_FALSE(document.CanRedo());
    ASSERT_TRUE(document.NextPage());
    // The current page is the last of three, index 2. Once it is deleted that index no longer
    // exists, and the document goes to page 0.
    ASSERT_TRUE(document.DeletePage());
    EXPECT_EQ(document.GetPageCount(), 2);
    EXPECT_EQ(document.GetCurrentPageIndex(), 0);
    EXPECT_TRUE(document.IsModified());
}

TEST_F(ImageDocTest, TurnsAreCounterClockwiseForEveryPageType) {
    // The two page types hold ink and pixels differently, so both have to show the same direction
    // of turn.
    for (bool bilevel : {true, false}) {
        CImageDoc document;
        ASSERT_TRUE(document.OnOpenDocument(WriteTiff("page.tif", 1, bilevel, kSaveTiffPackBits).string()));
        ASSERT_TRUE(document.RotateLeft());
        int32_t width = 0, height = 0;
        GetImageSize(document.GetCurrentImage(), &width, &height);
        // The page was 64 x 48, so a quarter turn swaps the sides. The mark then covers rows 56 to
        // 63, and the 4 x 4 sample at height - 6 = 58 lies wholly inside it.
        EXPECT_EQ(width, 48);
        EXPECT_EQ(height, 64);
        // The mark of the top left corner is now at the bottom left.
        EXPECT_GT(InkAt(document.GetCurrentImage(), 2, height - 6), 0.9) << bilevel;
        EXPECT_LT(InkAt(document.GetCurrentImage(), 2, 2), 0.1) << bilevel;
        ASSERT_TRUE(document.RotateRight());
        EXPECT_GT(InkAt(document.GetCurrentImage(), 2, 2), 0.9) << bilevel;
    }
}

TEST_F(ImageDocTest, RotateAnyTruncatesAndUndoRestoresAClippedGreyPage) {
    CImageDoc document;
    ASSERT_TRUE(
        document.OnOpenDocument(WriteTiff("grey.tif", 1, false, kSaveTiffPackBits, 200, 160).string()));
    // A separate copy is kept for comparison, because the document changes its current page in the
    // calls that follow.
    ImagePtr original(NewImage());
    CopyImage(original.get(), document.GetCurrentImage());
    ASSERT_TRUE(document.RotateAny(30.9, false));
    ImagePtr at30(NewImage());
    CopyImage(at30.get(), document.GetCurrentImage());
    int32_t width = 0, height = 0;
    GetImageSize(document.GetCurrentImage(), &width, &height);
    // The page keeps its size, so the turned corners are cut off. Undo therefore has to bring back
    // stored pixels, as turning back by the same angle could not recover them.
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 160);
    ASSERT_TRUE(document.Undo());
    for (int y = 0; y < 160; ++y)
        ASSERT_EQ(
            std::memcmp(GetImageRow(document.GetCurrentImage(), y), GetImageRow(original.get(), y), 200), 0);
    // Turning by exactly 30 gives the same rows as the 30.9 above, which proves that the fraction
    // is cut off and not rounded to 31.
    ASSERT_TRUE(document.RotatePage(30, false, true));
    for (int y = 0; y < 160; ++y)
        ASSERT_EQ(std::memcmp(GetImageRow(document.GetCurrentImage(), y), GetImageRow(at30.get(), y), 200),
                  0);
    EXPECT_FALSE(document.RotateAny(0.7, true)); // truncates to zero: nothing happens
}

TEST_F(ImageDocTest, DeskewMakesTheDrawnLineHorizontal) {
    CImageDoc document;
    ImagePtr page(NewBilevelImage(300, 300));
    // The integer division puts the line at row 96 for x = 60 and at row 114 for x = 240, a fall
    // of 18 rows. Each column is two pixels thick.
    for (int x = 60; x <= 240; ++x) // a line falling by 1 pixel in 10, through (100, 100) and (200, 110)
        FillBilevelRect(page.get(), x, 100 + (x - 100) / 10, 1, 2, 1);
    // AddPage takes over the page, so the pointer is released to it and must not be used here
    // afterwards.
    ASSERT_TRUE(document.AddPage(page.release()));
    ASSERT_TRUE(document.DeskewPage(100, 100, 200, 110));
    int32_t width = 0, height = 0;
    GetImageSize(document.GetCurrentImage(), &width, &height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 300);
    int top = height, bottom = -1;
    // Finds the first and last row with ink. A level line spans only its own thickness plus a
    // little unevenness from the turn, hence the limit of 5.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (PixelSet(document.GetCurrentImage(), x, y))
                top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_LE(bottom - top, 5); // 18 rows of fall before
    EXPECT_TRUE(document.CanUndo());
}

TEST_F(ImageDocTest, CropOfEverythingKeepsThePage) {
    CImageDoc document;
    ASSERT_TRUE(document.OnOpenDocument(WriteTiff("page.tif", 1, true, kSaveTiffPackBits, 70, 50).string()));
    // The arguments are left, top, right and bottom, with the last two exclusive. The second crop
    // from (10, 5) to (30, 25) therefore leaves 20 x 20.
    ASSERT_TRUE(document.CropPage(0, 0, 70, 50, true));
    int32_t width = 0, height = 0;
    GetImageSize(document.GetCurrentImage(), &width, &height);
    EXPECT_EQ(width, 70);
    EXPECT_EQ(height, 50);
    EXPECT_EQ(document.GetFloatingImage(), nullptr);
    ASSERT_TRUE(document.CropPage(10, 5, 30, 25, true));
    GetImageSize(document.GetCurrentImage(), &width, &height);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 20);
    // One undo goes back to the state before the second crop, which is the full 70 pixels.
    ASSERT_TRUE(document.Undo());
    GetImageSize(document.GetCurrentImage(), &width, &height);
    EXPECT_EQ(width, 70);
}

TEST_F(ImageDocTest, ConvertToBilevelOverAllPages) {
    CImageDoc document;
    ASSERT_TRUE(document.OnOpenDocument(WriteTiff("grey.tif", 3, false, kSaveTiffPackBits).string()));
    // The second argument decides whether the other pages are converted as well. After the first
    // call only the current page is 1-bit, so the document as a whole does not count as bilevel
    // yet.
    ASSERT_TRUE(document.ConvertToBilevel(128, false));
    EXPECT_TRUE(document.IsCurrentBilevel());
    EXPECT_FALSE(document.AreAllPagesBilevel());
    ASSERT_TRUE(document.ConvertToBilevel(128, true));
    EXPECT_TRUE(document.AreAllPagesBilevel());
    EXPECT_GT(InkAt(document.GetPage(2), 2, 2), 0.9);
    EXPECT_EQ(document.GetDefaultSaveType(), 4);
}

TEST(ImageDocSettingsTest, StoredSettingsAreClampedToTheirLists) {
    EXPECT_EQ(CImageDoc::ClampTool(5), 5);
    // A value outside the list is replaced by a fixed default and not by its nearest neighbour:
    // tool 6 becomes 1 and not 5, and line width 6 becomes 1. An unlisted pen colour becomes 0.
    EXPECT_EQ(CImageDoc::ClampTool(6), 1);
    EXPECT_EQ(CImageDoc::ClampTool(-1), 1);
    EXPECT_EQ(CImageDoc::ClampLineWidth(30), 30);
    EXPECT_EQ(CImageDoc::ClampLineWidth(6), 1);
    EXPECT_EQ(CImageDoc::ClampSelectionMode(CImageDoc::kSrcAnd), CImageDoc::kSrcAnd);
    EXPECT_EQ(CImageDoc::ClampSelectionMode(7), CImageDoc::kSrcCopy);
    EXPECT_EQ(CImageDoc::ClampPenColor(0xFFFFFF), 0xFFFFFFu);
    EXPECT_EQ(CImageDoc::ClampPenColor(0x123456), 0u);
}

TEST_F(ImageDocTest, ViewShowsInkBlackOnWhiteAtTheZoom) {
    CImageDoc document;
    for (int i = 0; i < 3; ++i) {
        // The height comes before the width here, so the page is 900 wide and 600 high, as the
        // size text below confirms.
        ImagePtr page(NewBilevelImage(600, 900));
        FillBilevelRect(page.get(), 90, 60, 300, 150, 1); // a black block left of the middle, near the top
        ASSERT_TRUE(document.AddPage(page.release()));
    }
    CImageView view;
    view.SetDocument(&document);
    view.OnInitialUpdate();
    EXPECT_EQ(view.GetZoomIndex(), 7);
    EXPECT_EQ(view.GetPageText(), " Page 1 / 3");
    EXPECT_EQ(view.GetSizeText(), "900x600");
    EXPECT_EQ(view.GetZoomText(), "33%");
    // Zoom index 7 is 33 percent: 100 becomes 33, and back again 33 becomes 100. Position 10 gives
    // 30.3 and is cut to 30. The bitmap is 900 * 0.33 = 297 by 198.
    EXPECT_EQ(view.ToZoomed(100), 33);
    EXPECT_EQ(view.ToPage(33), 100);
    EXPECT_EQ(view.ToPage(10), 30);
    ASSERT_EQ(view.GetPageBitmap().size(), QSize(297, 198));

    view.resize(view.sizeHint());
    const QImage shot = view.grab().toImage();
    ASSERT_TRUE(shot.save(QString(QUILLORA_BUILD_DIR) + "/image_view.png"));
    // At this zoom the block covers about columns 30 to 128 and rows 20 to 69, so (60, 40) lies
    // inside it.
    EXPECT_EQ(qGray(shot.pixel(60, 40)), 0);     // inside the block
    EXPECT_EQ(qGray(shot.pixel(200, 150)), 255); // paper
    EXPECT_EQ(qGray(shot.pixel(10, 10)), 255);

    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier);
    QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::KeypadModifier);
    // More key presses are sent than there are steps, to show that the zoom stops at its ends: six
    // from index 7 stop at 11, and fourteen from there stop at 0.
    for (int i = 0; i < 6; ++i)
        QCoreApplication::sendEvent(&view, &plus);
    EXPECT_EQ(view.GetZoomIndex(), 11);
    for (int i = 0; i < 14; ++i)
        QCoreApplication::sendEvent(&view, &minus);
    EXPECT_EQ(view.GetZoomIndex(), 0);
    view.SetDocument(nullptr);
}

namespace {

TEST_F(ImageDocTest, ViewScrollsWithArrowKeysAndCentresOnAPagePoint) {
    CImageDoc document;
    ImagePtr page(NewBilevelImage(3000, 2000));
    FillBilevelRect(page.get(), 1500, 2400, 100, 100, 1);
    ASSERT_TRUE(document.AddPage(page.release()));
    CImageView view;
    view.SetDocument(&document);
    view.OnInitialUpdate();
    view.SetZoomIndex(9); // 100%: the zoomed page is 2000 x 3000
    // The scroll bars' own sizes are added so that the area left for the page is exactly 400 x
    // 300. The expected positions all rest on these two numbers.
    view.resize(400 + view.GetScrollBar(CScrView::kVert)->sizeHint().width(),
                300 + view.GetScrollBar(CScrView::kHorz)->sizeHint().height());
    view.show(); // a hidden widget keeps its resize pending
    ASSERT_EQ(view.GetClientWidth(), 400);
    ASSERT_EQ(view.GetClientHeight(), 300);
    int32_t x = -1, y = -1;
    view.GetScrollPosition(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    // A line is a hundredth of the zoomed page, a page the window; Shift pages.
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        int32_t x, y;
    };
    // The positions add up from row to row, since the view is not reset between keys. A line is 20
    // across and 30 down for the 2000 x 3000 page, and a page is 400 or 300. The last row asks to
    // go left of 0 and stays there.
    const Key keys[] = {
        {Qt::Key_Down, Qt::NoModifier, 0, 30},      {Qt::Key_Right, Qt::NoModifier, 20, 30},
        {Qt::Key_Down, Qt::ShiftModifier, 20, 330}, {Qt::Key_Right, Qt::ShiftModifier, 420, 330},
        {Qt::Key_Up, Qt::NoModifier, 420, 300},     {Qt::Key_Left, Qt::NoModifier, 400, 300},
        {Qt::Key_Left, Qt::ShiftModifier, 0, 300},  {Qt::Key_Left, Qt::NoModifier, 0, 300},
    };
    for (const Key& k : keys) {
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
        QCoreApplication::sendEvent(&view, &press);
        view.GetScrollPosition(x, y);
        EXPECT_EQ(x, k.x) << k.key;
        EXPECT_EQ(y, k.y) << k.key;
    }

    // The block's corner comes to the middle of the window; near the page's edge the range stops it.
    view.CentreOnPagePoint(1500, 2400);
    view.GetScrollPosition(x, y);
    // Half the window is taken off the point: 1500 - 200 = 1300 and 2400 - 150 = 2250. The block's
    // corner then appears at (200, 150) of the window, which the two pixels below straddle.
    EXPECT_EQ(x, 1300);
    EXPECT_EQ(y, 2250);
    const QImage shot = view.grab().toImage();
    ASSERT_TRUE(shot.save(QString(QUILLORA_BUILD_DIR) + "/image_view_centred.png"));
    EXPECT_EQ(qGray(shot.pixel(210, 160)), 0);   // inside the block
    EXPECT_EQ(qGray(shot.pixel(190, 140)), 255); // paper before it
    view.CentreOnPagePoint(10, 5000);
    view.GetScrollPosition(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 2701); // the bar's last position: its maximum less its page, plus one

    // A centre asked for ahead is taken at the next update, at the zoom of that update (50%).
    view.CentreOnNextUpdate(1600, 1000);
    view.SetZoomIndex(8);
    view.OnUpdate(nullptr, 0, nullptr);
    view.GetScrollPosition(x, y);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 350);
    view.SetDocument(nullptr);
}

TEST_F(ImageDocTest, PagesReadBackFromScreenBitmapsKeepTheirKindAndResolution) {
    CImageDoc document;
    ImagePtr bilevel(NewBilevelImage(40, 64));
    FillBilevelRect(bilevel.get(), 8, 4, 24, 20, 1);
    SetXPelsPerMeter(bilevel.get(), 11811);
    SetYPelsPerMeter(bilevel.get(), 7874);
    // The text form is taken before the page is handed over, because the document owns it from the
    // next line on.
    const std::vector<std::string> before = TextFromBilevel(bilevel.get());
    ASSERT_TRUE(document.AddPage(bilevel.release()));
    ASSERT_TRUE(document.AddPage(GreyImage(30, 20, [](int x, int) { return uint8_t(x * 8); }).release()));

    // The 1-bit round trip gives the same pixels, the grey one the same shades.
    ASSERT_TRUE(document.ImageFromBitmap(0, CImageView::ImageFromPage(document.GetPage(0)), 11811, 7874));
    EXPECT_EQ(TextFromBilevel(document.GetPage(0)), before);
    EXPECT_EQ(GetImageHeader(document.GetPage(0))->biXPelsPerMeter, 11811);
    EXPECT_EQ(GetImageHeader(document.GetPage(0))->biYPelsPerMeter, 7874);
    QImage colour(30, 20, QImage::Format_RGB888);
    colour.fill(QColor(90, 90, 90));
    ASSERT_TRUE(document.ImageFromBitmap(1, colour, 3937, 3937));
    EXPECT_EQ(GetImageBitCount(document.GetPage(1)), 8);
    // Pixel 7 held 7 * 8 = 56 before. The 90 shows that the colour bitmap was taken in, while the
    // page remained 8-bit grey.
    EXPECT_EQ(GetImageRow(document.GetPage(1), 5)[7], 90);
    // A null bitmap or an index without a page changes nothing.
    const PageImage* kept = document.GetPage(1);
    EXPECT_FALSE(document.ImageFromBitmap(1, QImage(), 1, 1));
    EXPECT_FALSE(document.ImageFromBitmap(2, colour, 1, 1));
    EXPECT_EQ(document.GetPage(1), kept);
}

TEST_F(ImageDocTest, ScannedPagesAreRefreshedToInkAsSetBits) {
    // A scan in normal form: the paper is set, the ink (a block) clear.
    ImagePtr scan(NewBilevelImage(40, 64));
    FillBilevelRect(scan.get(), 0, 0, 64, 40, 1);
    FillBilevelRect(scan.get(), 8, 4, 24, 20, 0);
    SetXPelsPerMeter(scan.get(), 11811);
    SetYPelsPerMeter(scan.get(), 11811);
    CImageDoc document;
    ASSERT_TRUE(document.AddPage(scan.release()));
    ASSERT_TRUE(document.AddPage(GreyImage(30, 20, [](int x, int) { return uint8_t(x * 8); }).release()));
    ASSERT_TRUE(document.RefreshPagesThroughBitmaps());
    const PageImage* page = document.GetPage(0);
    // The block's 480 pixels are now the set ones and the paper is clear, the reverse of the scan
    // that was put in. Counting them all also rules out stray bits elsewhere on the page.
    EXPECT_EQ(CountSet(page), 24 * 20);
    EXPECT_TRUE(PixelSet(page, 8, 4));
    EXPECT_FALSE(PixelSet(page, 30, 30));
    EXPECT_EQ(GetImageHeader(page)->biXPelsPerMeter, 11811);
    // A grey page stays grey with its shades, though the current page is 1-bit.
    EXPECT_EQ(GetImageBitCount(document.GetPage(1)), 8);
    EXPECT_EQ(GetImageRow(document.GetPage(1), 3)[2], 16);
}

} // namespace
