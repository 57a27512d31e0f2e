/*
 * Runs the image editor's commands on CImageDoc objects filled with small generated pages, without
 * the application's main frame, and checks page, tool, undo and clipboard state. Commands go in
 * through OnCmdMsg or by direct calls. Dialogs do not wait for a user: an answerer set on the
 * dialog class works the dialog and returns its result code, and CPathAnswerer does the same for
 * the save question. The tests hand raw page pointers to AddPage and do not delete them
 * afterwards. The clipboard is shared by the whole process, so tests that paste first put their
 * own content there.
 */
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "app/CmdTarget.h"
#include "image/ImagePixels.h"
#include "platform/UiRequests.h"
#include "ui/image/ImageDoc.h"
#include "ui/image/ImageInfoDlg.h"
#include "ui/image/ImageView.h"
#include "ui/image/RotateDlg.h"
#include "ui/image/ThresholdDlg.h"

namespace fs = std::filesystem;

namespace {

// A grey page with a dark block in its top left corner.
PageImage* GreyPage(int width = 80, int height = 60) {
    return GreyImage(width, height, [](int x, int y) { return x < 16 && y < 12 ? 20 : 230; }).release();
}

// A 1-bit page with ink in a block and on a diagonal.
PageImage* BilevelPage() {
    // The height comes first, so this page is 80 wide and 60 high.
    ImagePtr page(NewBilevelImage(60, 80));
    FillBilevelRect(page.get(), 5, 5, 10, 8, 1);
    // The diagonal runs from (20, 5) to (69, 54) and passes through each bit position of a byte,
    // so a copy shifted by one pixel would not compare equal.
    for (int i = 0; i < 50; ++i)
        SetPixel(page.get(), 20 + i, 5 + i);
    return page.release();
}

// Asks for a command's state without running it. The EXPECT keeps a command that no target knows
// apart from one that is merely disabled, and prints its number.
bool Enabled(CCmdTarget& target, uint32_t id) {
    CCmdUI ui;
    ui.id = id;
    EXPECT_TRUE(target.OnCmdMsg(id, &ui)) << id;
    return ui.enabled;
}

class ImageEditorCommandsTest : public ::testing::Test {
protected:
    // The answerers are static and their lambdas may hold references to a test's locals, so they
    // are cleared here, where it also happens after a failed ASSERT.
    void TearDown() override {
        CThresholdDlg::SetAnswerer(nullptr);
        CRotateDlg::SetAnswerer(nullptr);
        CImageInfoDlg::SetAnswerer(nullptr);
    }
};

TEST_F(ImageEditorCommandsTest, CommandsFollowTheirEnablingRules) {
    CImageDoc document;
    ASSERT_TRUE(document.AddPage(GreyPage()));
    EXPECT_FALSE(Enabled(document, 365));   // one page cannot be deleted
    EXPECT_TRUE(Enabled(document, 34107));  // a grey page can be converted
    EXPECT_FALSE(Enabled(document, 32801)); // selection modes need a 1-bit page
    EXPECT_FALSE(Enabled(document, 57643));
    // Adding a page does not move to it: the grey page stays current, so Next is enabled and
    // Previous is not until the command below runs.
    ASSERT_TRUE(document.AddPage(BilevelPage()));
    EXPECT_TRUE(Enabled(document, 365));
    EXPECT_TRUE(Enabled(document, 32808));
    EXPECT_FALSE(Enabled(document, 32807));

    document.OnCmdMsg(32808, nullptr); // Next Page
    EXPECT_EQ(document.GetCurrentPageIndex(), 1);
    EXPECT_FALSE(Enabled(document, 34107));
    EXPECT_TRUE(Enabled(document, 32801));
    document.OnCmdMsg(32771, nullptr); // Invert
    EXPECT_TRUE(Enabled(document, 57643));

    document.OnCmdMsg(374, nullptr); // Deskew tool, then a pen colour resets it to Selection
    EXPECT_EQ(document.GetTool(), 4);
    document.OnCmdMsg(33173, nullptr);
    EXPECT_EQ(document.GetPenColor(), 0x00FFFFFFu);
    EXPECT_EQ(document.GetTool(), 1);
    document.OnCmdMsg(957, nullptr);
    EXPECT_EQ(document.GetLineWidth(), 15);
}

TEST_F(ImageEditorCommandsTest, ConvertToBwPreviewThenOkConvertsEveryPage) {
    CImageDoc document;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(document.AddPage(GreyPage()));
    int pass = 0;
    // Called once for each showing of the dialog. Returning kPreview makes OnConvertToBw show it
    // again, and another result ends the loop.
    CThresholdDlg::SetAnswerer([&](CThresholdDlg& dialog) {
        ++pass;
        EXPECT_TRUE(dialog.GetApplyToAll()); // ticked at the start of every pass
        if (pass == 1) {
            EXPECT_FALSE(document.IsCurrentBilevel());
            dialog.SetLevel(100);
            dialog.Preview();
            return CThresholdDlg::kPreview;
        }
        EXPECT_EQ(dialog.GetLevel(), 100);        // the level carries over
        EXPECT_TRUE(document.IsCurrentBilevel()); // the preview stands in the page's slot
        // The cast gives both return statements the type int, which a lambda with a deduced return
        // type needs.
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(document.OnConvertToBw());
    EXPECT_EQ(pass, 2);
    EXPECT_TRUE(document.AreAllPagesBilevel());
    EXPECT_TRUE(document.IsModified());
    EXPECT_TRUE(document.CanUndo());
    // The page comes back with 8 bits, so the undo step holds the page from before the preview and
    // not the 1-bit preview that stood in its slot.
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(GetImageBitCount(document.GetCurrentImage()), 8); // undo covers the current page
}

TEST_F(ImageEditorCommandsTest, ConvertToBwCancelAfterPreviewLeavesPage) {
    CImageDoc document;
    // The pointer is kept to check identity later: after Cancel the same object must be current,
    // not an equal copy.
    PageImage* page = GreyPage();
    ASSERT_TRUE(document.AddPage(page));
    int pass = 0;
    CThresholdDlg::SetAnswerer([&](CThresholdDlg& dialog) {
        // isHidden() tells whether the widget was hidden itself. isVisible() would be false for
        // any child of a dialog that is not on screen, and so prove nothing.
        EXPECT_TRUE(dialog.findChild<QWidget*>("applyAll")->isHidden()); // one page: no "Apply to all"
        if (++pass == 1) {
            dialog.Preview();
            return CThresholdDlg::kPreview;
        }
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(document.OnConvertToBw());
    EXPECT_EQ(pass, 2);
    EXPECT_EQ(document.GetCurrentImage(), page); // the very page is back in its slot
    EXPECT_FALSE(document.IsModified());
    EXPECT_FALSE(document.CanUndo());
}

TEST_F(ImageEditorCommandsTest, RotateAnyAsksAngleAndMode) {
    CImageDoc document;
    ASSERT_TRUE(document.AddPage(GreyPage(80, 60)));
    CRotateDlg::SetAnswerer([](CRotateDlg&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(document.OnRotateAny());
    EXPECT_FALSE(document.CanUndo());

    CRotateDlg::SetAnswerer([](CRotateDlg& dialog) {
        // The dialog starts at 45 degrees and mode 1, and the cancelled call before leaves no
        // trace in these values.
        EXPECT_EQ(dialog.GetAngle(), 45.0);
        EXPECT_EQ(dialog.GetMode(), 1);
        dialog.SetAngleText("30.9");
        dialog.SetMode(0);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(document.OnRotateAny());
    int32_t width = 0, height = 0;
    GetImageSize(document.GetCurrentImage(), &width, &height);
    // A picture enlarged to hold the whole turned page would be nearly 100 wide and over 90 high,
    // so the unchanged size shows that mode 0 was used.
    EXPECT_EQ(width, 80); // clip keeps the size
    EXPECT_EQ(height, 60);
    EXPECT_TRUE(document.CanUndo());
}

TEST_F(ImageEditorCommandsTest, ImageInfoShowsThePagesOwnBits) {
    CImageDoc document;
    ASSERT_TRUE(document.AddPage(GreyPage()));
    // Counts the calls, since the checks inside the answerer would pass unnoticed if the dialog
    // did not open.
    int shown = 0;
    CImageInfoDlg::SetAnswerer([&](CImageInfoDlg& dialog) {
        ++shown;
        EXPECT_EQ(dialog.GetFieldText("bits"), "8");
        EXPECT_EQ(dialog.GetFieldText("page"), "1");
        EXPECT_EQ(dialog.GetFieldText("width"), "80");
        return int(QDialog::Rejected);
    });
    document.OnCmdMsg(32815, nullptr);
    EXPECT_EQ(shown, 1);
}

TEST_F(ImageEditorCommandsTest, CopiedSelectionPastesBackWithTheSamePixels) {
    CImageDoc document;
    ASSERT_TRUE(document.AddPage(BilevelPage()));
    // The arguments are left, top, right and bottom, with the last two outside the selection: 73 -
    // 3 = 70 wide and 58 - 2 = 56 high. Starting at x = 3 with a width that is no multiple of 8
    // makes the copy shift bits and pad its rows.
    ASSERT_TRUE(document.CopyToClipboard(3, 2, 73, 58));
    ASSERT_TRUE(document.PasteFromClipboard());
    ASSERT_NE(document.GetFloatingImage(), nullptr);
    ImagePtr expected(ExtractSubImage(document.GetCurrentImage(), 3, 2, 70, 56));
    EXPECT_EQ(TextFromBilevel(document.GetFloatingImage()), TextFromBilevel(expected.get()));
    EXPECT_EQ(document.GetTool(), 1);

    // On a grey page the pasted image becomes grey with the ink dark.
    CImageDoc grey;
    ASSERT_TRUE(grey.AddPage(GreyPage()));
    ASSERT_TRUE(grey.PasteFromClipboard());
    EXPECT_EQ(GetImageBitCount(grey.GetFloatingImage()), 8);
    // Pixel (5, 5) of the selection is (8, 7) on the source page, inside the ink block. Pixel (5,
    // 40) is (8, 42), which is blank because the diagonal is at x = 57 in that row.
    EXPECT_LT(GetImageRow(grey.GetFloatingImage(), 5)[5], 128);
    EXPECT_GT(GetImageRow(grey.GetFloatingImage(), 40)[5], 128);
}

TEST_F(ImageEditorCommandsTest, MalformedClipboardBitmapIsRefused) {
    CImageDoc document;
    ASSERT_TRUE(document.AddPage(BilevelPage()));
    ASSERT_TRUE(document.CopyToClipboard(0, 0, 10, 10));
    // A valid paste comes first, so that a floating image exists and the first refused block can
    // show that it is dropped.
    ASSERT_TRUE(document.PasteFromClipboard());
    struct SCase {
        const char* what;
        QByteArray block;
    };
    // A 40-byte bitmap info header in little-endian order, without a file header before it.
    // Setting the lowest byte of a zeroed field is enough for values up to 255.
    QByteArray header(40, '\0');
    header[0] = 40;        // info size
    header[4] = char(200); // width 200
    header[8] = char(200); // height 200
    header[12] = 1;        // planes
    header[14] = 1;        // 1 bit
    // Two colour entries take 8 bytes. A row of 200 bits is 25 bytes, padded to 28, so 200 rows
    // need 5600 bytes where 100 follow.
    QByteArray shortRows = header + QByteArray(8, '\0') + QByteArray(100, '\0');
    QByteArray hugeInfo = header;
    // Byte 1 is the second byte of the size field, which now reads 0x7f28 = 32552 in a block of 40
    // bytes.
    hugeInfo[1] = 0x7f; // info size past the block
    QByteArray manyColours = header + QByteArray(8, '\0');
    manyColours[32] = 9; // nine colours for 1 bit
    const SCase cases[] = {
        {"rows shorter than the header says", shortRows},
        {"info size past the block", hugeInfo},
        {"colour table too long", manyColours},
        {"truncated header", QByteArray(20, '\0')},
    };
    for (const SCase& c : cases) {
        auto* mime = new QMimeData;
        mime->setData("image/bmp", c.block);
        // The clipboard takes ownership of the QMimeData, so the test does not delete it.
        QGuiApplication::clipboard()->setMimeData(mime);
        EXPECT_FALSE(document.PasteFromClipboard()) << c.what;
        EXPECT_EQ(document.GetFloatingImage(), nullptr) << c.what; // the earlier floating image is gone too
    }
}

TEST_F(ImageEditorCommandsTest, PagesFitThePrintableRectangle) {
    struct SCase {
        int width, height;
        QRect printable, expected;
    };
    // The smaller of the two scales wins. 600/3000 = 0.2 gives 600 x 200, and (800 - 200) / 2 =
    // 300 is the top. 400/2000 = 0.2 gives 200 x 400, and 10 + (800 - 200) / 2 = 310 is the left
    // edge. A rectangle without width gives an empty result.
    const SCase cases[] = {
        // A wide page on an upright sheet fills the width and is centred vertically.
        {3000, 1000, QRect(0, 0, 600, 800), QRect(0, 300, 600, 200)},
        // A tall page on a wide rectangle fills the height and is centred horizontally.
        {1000, 2000, QRect(10, 20, 800, 400), QRect(310, 20, 200, 400)},
        {100, 100, QRect(0, 0, 0, 400), QRect()},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CImageView::FitPageRect(c.width, c.height, c.printable), c.expected) << c.width;
}

// Answers the save dialog with a path.
class CPathAnswerer : public IUiAnswerer {
public:
    // Registers itself as the global answerer for as long as it lives. The destructor clears the
    // pointer rather than restoring an earlier one, so two of these must not overlap.
    explicit CPathAnswerer(std::string path) : m_path(std::move(path)) { SetUiAnswerer(this); }
    ~CPathAnswerer() override { SetUiAnswerer(nullptr); }
    // Gives the same path whatever is asked, and records the question so that the test can check
    // its kind and number.
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        SUiAnswer answer;
        answer.path = m_path;
        return answer;
    }
    std::vector<SUiQuestion> questions;

private:
    std::string m_path;
};

TEST_F(ImageEditorCommandsTest, SaveAsPdfWritesOneSheetPerPage) {
    // The process number in the folder name keeps test runs at the same time apart.
    const fs::path folder = fs::temp_directory_path() / ("quillora-pdf-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    CImageDoc document;
    ASSERT_TRUE(document.AddPage(BilevelPage()));
    ASSERT_TRUE(document.AddPage(GreyPage(60, 120)));
    CImageView view;
    view.SetDocument(&document);
    // The path has no extension, yet the file is looked for as "pages.pdf", so the view has to add
    // it.
    CPathAnswerer answerer((folder / "pages").string());
    ASSERT_TRUE(view.OnSaveAsPdf());
    ASSERT_EQ(answerer.questions.size(), 1u);
    EXPECT_EQ(answerer.questions[0].kind, SUiQuestion::SaveFileChooser);
    const fs::path pdf = folder / "pages.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    // Page objects, not the page tree.
    size_t pages = 0;
    // The search text is also the start of "/Type /Pages", so each hit is compared over 12
    // characters and the page tree's hits add 0.
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1))
        pages += bytes.compare(at, 12, "/Type /Pages") != 0 ? 1 : 0;
    EXPECT_EQ(pages, 2u);
    // Detaches the view while both objects still exist, before they are destroyed at the end of
    // the test.
    view.SetDocument(nullptr);
    fs::remove_all(folder);
}

} // namespace
