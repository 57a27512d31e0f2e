// The Begin Recognition dialog offscreen: entries from image files, sorting, grouping, the job list handed
// over on OK, options kept on Cancel, the fretboard setting, Save As, PDF pages, the preview, and
// screenshots.
#include "ui/dialogs/RecognitionDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "image/ImageFiles.h"
#include "image/PageImage.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "recognition/engine/RecogList.h"
#include "score/model/PropertiesOwner.h"
#include "ui/image/PreviewWnd.h"

namespace fs = std::filesystem;

namespace {

// The folder outlives the test run and is shared by all tests here, so each test uses its own file
// names. Creating it again when it exists does no harm.
fs::path Folder() {
    const fs::path dir = fs::path(QUILLORA_BUILD_DIR) / "recognition-dialog";
    fs::create_directories(dir);
    return dir;
}

// A TIFF of blank 1-bit pages.
fs::path WriteTiff(const std::string& name, int pages) {
    // The images are raw pointers owned by this function and are freed once the file is written.
    std::vector<PageImage*> images;
    for (int i = 0; i < pages; ++i)
        images.push_back(NewBilevelImage(110, 85));
    const fs::path path = Folder() / name;
    // Zero means success. EXPECT is used because ASSERT cannot return from a function with a
    // result, and the images below are freed even if saving fails.
    EXPECT_EQ(SaveImageArray(path, images.data(), int32_t(images.size()), kSaveTiffGroup4), 0);
    for (PageImage* image : images)
        FreeImage(image);
    return path;
}

// The recognition options as the program registers them.
struct Settings {
    IPropertiesOwner owner;
    Settings() {
        // The set is created before any setting is added to it.
        owner.CreateSettingSet(false);
        // The fretboard setting: at 0 the dialog's combo box is disabled.
        owner.AddInt(513, false, 0);
        owner.AddInt(525, false, 1);
        owner.AddInt(524, false, 0);
        for (int id : {517, 533, 522})
            owner.AddBool(id, false, true);
        for (int id : {547, 520, 523, 529, 544})
            owner.AddBool(id, false, false);
        // While this is true, adding a PDF asks a question; the answer is kept in 544.
        owner.AddBool(545, false, true);
        owner.AddString(269, false, "", false);
    }
};

} // namespace

TEST(RecognitionDlg, EntriesAreSortedAndOkHandsOverOneHeaderAndEveryPage) {
    const fs::path three = WriteTiff("score.tif", 3);
    const fs::path one = WriteTiff("alpha.tif", 1);
    Settings settings;
    CRecogList output;
    CRecognitionDlg dialog(nullptr, &output, &settings.owner);
    // With no entries there is nothing to begin.
    EXPECT_FALSE(dialog.GetBeginButton()->isEnabled());
    // The result is the number of entries added, one for each page of the file.
    EXPECT_EQ(dialog.AddFile(three.string()), 3);
    EXPECT_EQ(dialog.AddFile(one.string()), 1);
    ASSERT_EQ(dialog.GetEntryCount(), 4);
    // This file was added last but sorts first. Having a single page, it is listed without a page
    // number.
    EXPECT_EQ(dialog.GetEntryText(0), "alpha.tif");
    EXPECT_EQ(dialog.GetEntryText(1), "score.tif p  1");
    EXPECT_EQ(dialog.GetEntryText(3), "score.tif p  3");
    EXPECT_TRUE(dialog.GetBeginButton()->isEnabled());

    // A screenshot of the dialog with its entries and the Options tab.
    dialog.resize(640, 420);
    dialog.show();
    QApplication::processEvents();
    const fs::path png = fs::path(QUILLORA_BUILD_DIR) / "screenshots";
    fs::create_directories(png);
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString((png / "recognition-dialog.png").string())));

    dialog.accept();
    // One header and four pages: the header is item 0, alpha.tif item 1 and the pages of score.tif
    // items 2 to 4.
    ASSERT_EQ(output.GetCount(), 5);
    EXPECT_TRUE(output.GetItem(0)->IsGroup());
    // The header is named after the first entry's file, without its extension.
    EXPECT_EQ(output.GetItem(0)->GetPath(), "alpha");
    EXPECT_EQ(output.GetItem(1)->GetPath(), one.string());
    EXPECT_EQ(output.GetItem(4)->GetPage(), 3);
}

TEST(RecognitionDlg, PreviewTabShowsTheOneSelectedPage) {
    // Two pages of different sizes, each with an inked band across its upper half, so the preview shows
    // which page it holds.
    std::vector<PageImage*> images{NewBilevelImage(440, 340), NewBilevelImage(300, 400)};
    for (PageImage* image : images) {
        // Ink fills the first 100 rows from the left edge to half the row's bytes; both pages are
        // higher than that.
        for (int32_t y = 0; y < 100; ++y)
            std::fill_n(image->bits + size_t(y) * image->bytesPerRow, image->bytesPerRow / 2, uint8_t(0xff));
    }
    const fs::path path = Folder() / "preview.tif";
    ASSERT_EQ(SaveImageArray(path, images.data(), 2, kSaveTiffGroup4), 0);
    for (PageImage* image : images)
        FreeImage(image);

    Settings settings;
    CRecogList output;
    CRecognitionDlg dialog(nullptr, &output, &settings.owner);
    dialog.AddFile(path.string());
    // The name sorts after preview.tif, so this page becomes entry 2, the one grouped further
    // down.
    dialog.AddFile(WriteTiff("zgroup.tif", 1).string());
    dialog.resize(640, 420);
    dialog.show();
    CPreviewWnd* preview = dialog.GetPreview();
    ASSERT_NE(preview, nullptr);

    // On the Options tab nothing is previewed.
    dialog.SelectEntries({1});
    EXPECT_FALSE(preview->IsThumbnailValid());
    // The selection was made while the other tab was in front, so switching tabs alone has to load
    // the preview.
    dialog.GetTabs()->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_TRUE(preview->isVisible());
    ASSERT_TRUE(preview->IsThumbnailValid());
    // Entry 1 is page 2, and QSize gives the width first.
    EXPECT_EQ(preview->GetImageSize(), QSize(400, 300));
    dialog.SelectEntries({0});
    ASSERT_TRUE(preview->IsThumbnailValid());
    EXPECT_EQ(preview->GetImageSize(), QSize(340, 440));
    const fs::path png = fs::path(QUILLORA_BUILD_DIR) / "screenshots";
    fs::create_directories(png);
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString((png / "recognition-preview.png").string())));

    // Two entries, or a group entry, clear it.
    dialog.SelectEntries({0, 1});
    EXPECT_FALSE(preview->IsThumbnailValid());
    dialog.SelectEntries({2});
    // The single page is replaced by an entry reading "PART: Flute".
    ASSERT_TRUE(dialog.GroupSelected("Flute"));
    // Grouping can move entries, so from here on rows are found by their text. The lambda holds
    // the dialog by reference and therefore searches the current list; -1 means no entry has that
    // text.
    const auto row = [&dialog](const std::string& text) {
        for (int i = 0; i < dialog.GetEntryCount(); ++i) {
            if (dialog.GetEntryText(i) == text)
                return i;
        }
        return -1;
    };
    // A page is shown again first, so that the group entry has something to clear.
    dialog.SelectEntries({row("preview.tif p  1")});
    ASSERT_TRUE(preview->IsThumbnailValid());
    dialog.SelectEntries({row("PART: Flute")});
    EXPECT_FALSE(preview->IsThumbnailValid());
    // A page whose file went away since it was listed shows nothing.
    fs::remove(path);
    // This page was previewed near the start of the test, so an image loaded earlier must not
    // stand in for the deleted file.
    dialog.SelectEntries({row("preview.tif p  2")});
    EXPECT_FALSE(preview->IsThumbnailValid());
}

TEST(RecognitionDlg, GroupingLeavesBeginDisabledUntilTheBatchIsOfOneKind) {
    const fs::path three = WriteTiff("group.tif", 3);
    Settings settings;
    CRecogList output;
    CRecognitionDlg dialog(nullptr, &output, &settings.owner);
    dialog.AddFile(three.string());
    dialog.SelectEntries({1, 2});
    // Two of the three pages collapse into one entry, which leaves one loose page and one group.
    ASSERT_TRUE(dialog.GroupSelected("Violin"));
    ASSERT_EQ(dialog.GetEntryCount(), 2);
    EXPECT_EQ(dialog.GetEntryText(0), "group.tif p  1");
    EXPECT_EQ(dialog.GetEntryText(1), "PART: Violin");
    // A loose page beside a group makes the batch mixed, and Begin stays off until one kind is
    // left.
    EXPECT_FALSE(dialog.GetBeginButton()->isEnabled());
    // A group entry among the selection cannot be grouped again.
    dialog.SelectEntries({0, 1});
    EXPECT_FALSE(dialog.GroupSelected("Again"));
    dialog.SelectEntries({0});
    dialog.RemoveSelected();
    EXPECT_TRUE(dialog.GetBeginButton()->isEnabled());
    dialog.accept();
    // The group gives its header and its two pages, which keep their numbers in the file, 2 and 3.
    ASSERT_EQ(output.GetCount(), 3);
    EXPECT_EQ(output.GetItem(0)->GetPath(), "Violin");
    EXPECT_EQ(output.GetItem(1)->GetPage(), 2);
    EXPECT_EQ(output.GetItem(2)->GetPage(), 3);
}

TEST(RecognitionDlg, CancelKeepsOptionsAndTheFretboardSettingStaysUntouchedAtZero) {
    const fs::path one = WriteTiff("cancel.tif", 1);
    Settings settings;
    CRecogList output;
    {
        CRecognitionDlg dialog(nullptr, &output, &settings.owner);
        dialog.AddFile(one.string());
        // The setting is 0, so the combo box is disabled when the dialog opens.
        EXPECT_FALSE(dialog.GetFretboardCombo()->isEnabled());
        EXPECT_EQ(dialog.GetTabs()->currentIndex(), 1);
        dialog.GetCheck(522)->setChecked(false);
        // Code can still change the index of a disabled combo box, yet closing must not write it
        // to the setting.
        dialog.GetFretboardCombo()->setCurrentIndex(2);
        dialog.reject();
    }
    EXPECT_EQ(output.GetCount(), 0);
    // Cancel withholds only the job list; the options are written back all the same.
    EXPECT_FALSE(settings.owner.GetSettingBool(522));
    EXPECT_EQ(settings.owner.GetSettingInt(513), 0);

    settings.owner.SetSettingInt(513, 6);
    // A second dialog is needed because the first was built while the setting was 0.
    CRecognitionDlg dialog(nullptr, &output, &settings.owner);
    EXPECT_TRUE(dialog.GetFretboardCombo()->isEnabled());
    EXPECT_EQ(dialog.GetFretboardCombo()->currentText().toStdString(), "6");
    dialog.GetFretboardCombo()->setCurrentIndex(4);
    dialog.reject();
    // With the combo box enabled, Cancel stores its choice as well, and index 4 is stored as 4.
    EXPECT_EQ(settings.owner.GetSettingInt(513), 4);
}

TEST(RecognitionDlg, SaveAsMergesTheBatchIntoOneFile) {
    const fs::path a = WriteTiff("merge-a.tif", 2);
    const fs::path b = WriteTiff("merge-b.tif", 1);
    Settings settings;
    CRecogList output;
    CRecognitionDlg dialog(nullptr, &output, &settings.owner);
    dialog.AddFile(a.string());
    dialog.AddFile(b.string());
    const fs::path target = Folder() / "merged.tif";
    ASSERT_TRUE(dialog.SaveBatchAs(target.string(), kSaveTiffGroup4Alt));
    // The 2 + 1 pages are now listed as pages of the merged file.
    ASSERT_EQ(dialog.GetEntryCount(), 3);
    // The name is shown with the extension in capitals, although the path was given in lower case.
    EXPECT_EQ(dialog.GetEntryText(0), "merged.TIF p  1");
    dialog.reject();
}

TEST(RecognitionDlg, APdfAddsItsConvertedPagesAndStoresTheAnswerToTheOpenQuestion) {
    // Setting 545 asks the question; the answer is No with "Don't show this window again" ticked.
    Settings settings;
    const fs::path pdf = Folder() / "concerto.pdf";
    // A TIFF left by an earlier run would satisfy the check at the end even if nothing had been
    // converted now.
    fs::remove(Folder() / "concerto.tif");
    {
        // The painter is destroyed before the writer at the end of this block, which finishes the
        // PDF before the dialog reads it.
        QPdfWriter writer(QString::fromStdString(pdf.string()));
        writer.setPageSize(QPageSize(QPageSize::A6));
        QPainter painter(&writer);
        painter.fillRect(0, 0, 500, 500, Qt::black);
        writer.newPage();
        painter.fillRect(0, 0, 300, 300, Qt::black);
    }
    // Only the question with the check box gets a chosen answer; other questions get the default
    // one. All are recorded in order.
    struct Answerer : IUiAnswerer {
        SUiAnswer Answer(const SUiQuestion& question) override {
            asked.push_back(question);
            SUiAnswer answer;
            if (question.kind == SUiQuestion::CheckedMessageBox) {
                answer.button = 7; // No
                answer.checkState = 1;
            }
            return answer;
        }
        std::vector<SUiQuestion> asked;
    } answerer;
    SetUiAnswerer(&answerer);
    CRecogList output;
    CRecognitionDlg dialog(nullptr, &output, &settings.owner);
    const int added = dialog.AddFile(pdf.string());
    // The answerer is a local object that does not unregister itself, so the global pointer is
    // reset before it goes out of scope.
    SetUiAnswerer(nullptr);

    EXPECT_EQ(added, 2);
    ASSERT_EQ(dialog.GetEntryCount(), 2);
    // The entries name the converted TIFF, not the PDF.
    EXPECT_EQ(dialog.GetEntryText(0), "concerto.tif p  1");
    EXPECT_EQ(dialog.GetEntryText(1), "concerto.tif p  2");
    EXPECT_FALSE(settings.owner.GetSettingBool(544));
    // The ticked box clears 545, so the question is not put again, while 544 holds the No.
    EXPECT_FALSE(settings.owner.GetSettingBool(545));
    // The question, then the reminder of where images can be opened.
    ASSERT_EQ(answerer.asked.size(), 2u);
    EXPECT_EQ(answerer.asked[0].kind, SUiQuestion::CheckedMessageBox);
    EXPECT_EQ(answerer.asked[0].text, LoadString(63069));
    EXPECT_EQ(answerer.asked[1].kind, SUiQuestion::MessageBox);
    EXPECT_EQ(answerer.asked[1].text, LoadString(63072));
    EXPECT_TRUE(fs::exists(Folder() / "concerto.tif"));
}
