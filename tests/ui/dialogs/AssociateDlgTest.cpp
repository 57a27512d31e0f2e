// The Associate Image Files dialog offscreen: the texts of its rows and entries, image files loaded page by
// page, files that cannot be read, PDF files, pairing and clearing, the preview setting and a screenshot.
#include "ui/dialogs/AssociateDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/ImageFiles.h"
#include "image/PageImage.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/model/PropertiesOwner.h"
#include "ui/image/PdfToTiffDlg.h"
#include "ui/image/PreviewWnd.h"

namespace fs = std::filesystem;

namespace {

fs::path Folder() {
    const fs::path dir = fs::path(QUILLORA_BUILD_DIR) / "associate-dialog";
    fs::create_directories(dir);
    return dir;
}

// A TIFF of 1-bit pages, each with an inked band whose height grows with the page number.
fs::path WriteTiff(const std::string& name, int pages) {
    std::vector<PageImage*> images;
    for (int i = 0; i < pages; ++i) {
        PageImage* image = NewBilevelImage(440, 340);
        for (int32_t y = 0; y < 60 * (i + 1); ++y)
            std::fill_n(image->bits + size_t(y) * image->bytesPerRow, image->bytesPerRow / 2, uint8_t(0xff));
        images.push_back(image);
    }
    const fs::path path = Folder() / name;
    EXPECT_EQ(SaveImageArray(path, images.data(), int32_t(images.size()), kSaveTiffGroup4), 0);
    for (PageImage* image : images)
        FreeImage(image);
    return path;
}

fs::path WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = Folder() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

// A BMP whose headers are sound but whose pixels are run-length compressed (compression 1).
fs::path WriteCompressedBmp(const std::string& name) {
    std::vector<uint8_t> bytes(62 + 8, 0);
    auto put32 = [&bytes](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    put32(10, 62);
    put32(14, 40);
    put32(18, 8);
    put32(22, 8);
    bytes[26] = 1;
    bytes[28] = 8;
    put32(30, 1);
    return WriteBytes(name, bytes);
}

// Answers the messages and file choosers the dialog asks, counting them.
class CScript : public IUiAnswerer {
public:
    CScript() { SetUiAnswerer(this); }
    ~CScript() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        if (question.kind == SUiQuestion::MessageBox)
            messages.push_back(question.text);
        else if (question.kind == SUiQuestion::OpenFileChooser) {
            chooserTitles.push_back(question.caption);
            answer.paths = chosen;
        } else if (question.kind == SUiQuestion::Dialog) {
            rows = question.filters;
            answer.paths = actions;
            answer.button = button;
        }
        return answer;
    }
    std::vector<std::string> messages;
    std::vector<std::string> chooserTitles;
    std::vector<std::string> rows;
    std::vector<std::string> chosen;
    std::vector<std::string> actions;
    int button = 1;
};

struct Settings {
    IPropertiesOwner owner;
    Settings() {
        owner.CreateSettingSet(false);
        owner.AddBool(96, true, true);
    }
};

SPageImageRecord Record(std::string path, int32_t page, int32_t count, int32_t part = 0, int32_t index = 0) {
    return {std::move(path), page, count, part, index};
}

// A dialog over three score pages of one part, page 2 linked to page 1 of an old scan.
struct Dialog {
    Settings settings;
    CAssociateDlg dialog{nullptr, &settings.owner};
    CAssociateDlgModel& model = dialog.GetModel();
    Dialog() {
        model.GetRecords().Add(Record({}, 0, 0, 0, 0));
        model.GetRecords().Add(Record("/scans/old.tif", 1, 1, 0, 1));
        model.GetRecords().Add(Record({}, 0, 0, 0, 2));
        model.SetPartCount(1);
    }
};

} // namespace

TEST(AssociateDlgModel, TextsOfImagesAndRows) {
    struct Case {
        SPageImageRecord record;
        std::string text;
    };
    const Case cases[] = {
        {Record({}, 0, 0), ""},
        {Record("/a/b/none.tif", 2, 0), ""}, // no page count: no image
        {Record("/a/b/one.tif", 1, 1), "one.tif"},
        {Record("/a/b/three.tif", 2, 3), "three.tif, p. 2"},
        {Record("C:\\scans\\win.tif", 1, 1), "win.tif"},
        {Record({}, 0, 3), ", p. 0"},                    // a multi-page link after Disassociate
        {Record("/x.tif", 65537, 70000), "x.tif, p. 1"}, // shown as the 16-bit number
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAssociateDlgModel::ImageText(c.record), c.text) << c.record.imagePath;

    CAssociateDlgModel model;
    model.SetPartCount(1);
    EXPECT_EQ(model.RowLabel(Record({}, 0, 0, 0, 2)), "page 3");
    model.SetPartCount(2);
    EXPECT_EQ(model.RowLabel(Record({}, 0, 0, 1, 0)), "part 2, page 1");
}

TEST(AssociateDlgModel, AssociateNeedsARowAndAnEntryAndMovesOn) {
    CAssociateDlgModel model;
    model.GetRecords().Add(Record({}, 0, 0, 0, 0));
    model.GetRecords().Add(Record({}, 0, 0, 0, 1));
    model.AddImagePages("/s/three.tif", 3);
    ASSERT_EQ(model.GetEntryCount(), 3);

    // No row chosen: nothing changes.
    model.selectedEntry = 0;
    model.selectedRow = -1;
    EXPECT_FALSE(model.Associate());
    EXPECT_EQ(model.GetEntryCount(), 3);
    EXPECT_FALSE(model.GetRecords().GetAt(0)->HasImage());
    // No entry chosen: nothing changes either.
    model.selectedRow = 0;
    model.selectedEntry = -1;
    EXPECT_FALSE(model.Associate());
    EXPECT_EQ(model.GetEntryCount(), 3);

    model.selectedEntry = 1;
    ASSERT_TRUE(model.Associate());
    const SPageImageRecord& first = *model.GetRecords().GetAt(0);
    EXPECT_EQ(first.imagePath, "/s/three.tif");
    EXPECT_EQ(first.imagePage, 2);
    EXPECT_EQ(first.imagePageCount, 3);
    EXPECT_EQ(first.page, 0); // the row keeps its page
    EXPECT_EQ(model.GetEntryCount(), 2);
    EXPECT_EQ(model.GetEntryText(1), "three.tif, p. 3"); // the entry now at the same index
    EXPECT_EQ(model.selectedEntry, 1);
    EXPECT_EQ(model.selectedRow, 1);
    // On the last row with the last entry: the row stays chosen and no entry is.
    ASSERT_TRUE(model.Associate());
    EXPECT_EQ(model.selectedRow, 1);
    EXPECT_EQ(model.selectedEntry, -1);
    EXPECT_EQ(model.GetRecords().GetAt(1)->imagePage, 3);

    model.Disassociate();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(model.GetRecords().GetAt(i)->imagePath, "");
        EXPECT_EQ(model.GetRecords().GetAt(i)->imagePage, 0);
        EXPECT_EQ(model.GetRecords().GetAt(i)->imagePageCount, 3);
    }
}

TEST(AssociateDlg, LoadsEveryPageOfEachFileAndPreviewsTheFirstNewOne) {
    const fs::path three = WriteTiff("three.tif", 3);
    const fs::path one = WriteTiff("one.tif", 1);
    CScript script;
    Dialog d;
    script.actions = {"&Load Image ->"};
    script.chosen = {three.string(), one.string()};
    script.button = 2;
    EXPECT_FALSE(d.dialog.DoModal());
    ASSERT_EQ(script.chooserTitles.size(), 1u);
    EXPECT_EQ(script.chooserTitles[0], "Add files to associate");
    EXPECT_EQ(script.rows, (std::vector<std::string>{"page 1", "page 2", "page 3"}));

    QListWidget* images = d.dialog.GetImageList();
    ASSERT_EQ(images->count(), 4);
    EXPECT_EQ(images->item(0)->text(), "three.tif, p. 1");
    EXPECT_EQ(images->item(1)->text(), "three.tif, p. 2");
    EXPECT_EQ(images->item(2)->text(), "three.tif, p. 3");
    EXPECT_EQ(images->item(3)->text(), "one.tif");
    EXPECT_EQ(images->currentRow(), 0);
    EXPECT_TRUE(d.dialog.GetPreview()->IsThumbnailValid());
    QTreeWidget* pages = d.dialog.GetPageList();
    ASSERT_EQ(pages->topLevelItemCount(), 3);
    EXPECT_EQ(pages->topLevelItem(1)->text(1), "old.tif");
    EXPECT_EQ(pages->currentItem(), pages->topLevelItem(0));

    // A second load chooses its own first page; unticking "Preview" clears the preview.
    EXPECT_EQ(d.dialog.LoadFiles({three.string()}), 3);
    EXPECT_EQ(images->currentRow(), 4);
    d.dialog.GetPreviewCheck()->click();
    EXPECT_FALSE(d.dialog.GetPreview()->IsThumbnailValid());
    EXPECT_TRUE(script.messages.empty());
}

TEST(AssociateDlg, FilesThatCannotBeReadAreNamedWithTheirReasonAndAddNothing) {
    const fs::path brokenTiff = WriteBytes("broken.tif", {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2});
    const fs::path brokenBmp = WriteBytes("broken.bmp", {'B', 'M', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0});
    const fs::path packed = WriteCompressedBmp("packed.bmp");
    const fs::path good = WriteTiff("good.tif", 1);
    CScript script;
    Dialog d;
    EXPECT_EQ(d.dialog.LoadFiles({brokenTiff.string(), good.string(), brokenBmp.string(), packed.string()}),
              1);
    EXPECT_EQ(d.model.GetEntryCount(), 1);
    EXPECT_EQ(d.model.GetEntryText(0), "good.tif");
    // One message lists every refused file with the reason.
    ASSERT_EQ(script.messages.size(), 1u);
    const std::string& text = script.messages[0];
    // The image library's own message says what is wrong with the file.
    EXPECT_NE(text.find("broken.tif: " + LoadString(63052) + " ("), std::string::npos) << text;
    EXPECT_NE(text.find("broken.bmp: " + LoadString(63052)), std::string::npos) << text;
    EXPECT_NE(text.find("packed.bmp: " + LoadString(63057)), std::string::npos) << text;
    EXPECT_EQ(text.find("good.tif"), std::string::npos);
}

TEST(AssociateDlg, APdfWhoseConversionFailsAddsNothing) {
    const fs::path pdf = WriteBytes("not-really.PDF", {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'x'});
    fs::remove(Folder() / "not-really.tif");
    CScript script;
    Dialog d;
    EXPECT_EQ(d.dialog.LoadFiles({pdf.string()}), 0);
    EXPECT_EQ(d.model.GetEntryCount(), 0);
    // The conversion's own message is the only one.
    EXPECT_EQ(script.messages, (std::vector<std::string>{LoadString(63044)}));
    EXPECT_FALSE(fs::exists(Folder() / "not-really.tif"));
}

TEST(AssociateDlg, APdfIsLoadedThroughItsTiffBesideIt) {
    const fs::path pdf = Folder() / "two-pages.pdf";
    {
        QPdfWriter writer(QString::fromStdString(pdf.string()));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRect(50, 50, 200, 100), Qt::black);
        writer.newPage();
        painter.fillRect(QRect(50, 50, 100, 200), Qt::black);
    }
    fs::remove(Folder() / "two-pages.tif");
    CScript script;
    Dialog d;
    EXPECT_EQ(d.dialog.LoadFiles({pdf.string()}), 2);
    EXPECT_EQ(d.model.GetEntryText(1), "two-pages.tif, p. 2");
    EXPECT_EQ(d.model.GetEntry(0)->imagePath, (Folder() / "two-pages.tif").string());
    EXPECT_TRUE(script.messages.empty());

    // Loaded again, the TIFF beside it is offered for reuse: using it adds its pages, Cancel adds nothing.
    int asked = 0;
    int choice = 1;
    int button = QDialog::Accepted;
    CPdfToTiffFileExistDlg::SetAnswerer([&](CPdfToTiffFileExistDlg& question) {
        ++asked;
        question.SetChoice(choice);
        return button;
    });
    const auto written = fs::last_write_time(Folder() / "two-pages.tif");
    EXPECT_EQ(d.dialog.LoadFiles({pdf.string()}), 2);
    EXPECT_EQ(fs::last_write_time(Folder() / "two-pages.tif"), written);
    button = QDialog::Rejected;
    EXPECT_EQ(d.dialog.LoadFiles({pdf.string()}), 0);
    CPdfToTiffFileExistDlg::SetAnswerer({});
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(d.model.GetEntryCount(), 4);
    EXPECT_TRUE(script.messages.empty());
}

TEST(AssociateDlg, ATiffThatCannotBeWrittenStopsThePdfWithTheConversionMessage) {
    const fs::path folder = Folder() / "locked";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path pdf = folder / "locked.pdf";
    {
        QPdfWriter writer(QString::fromStdString(pdf.string()));
        QPainter painter(&writer);
        painter.fillRect(QRect(50, 50, 200, 100), Qt::black);
    }
    // A folder the user may not write to; where the user may all the same (root), a folder in the TIFF's
    // place stops the write just as well.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (std::ofstream(folder / "probe").is_open()) {
        fs::remove(folder / "probe");
        fs::permissions(folder, fs::perms::owner_all);
        fs::create_directories(folder / "locked.tif" / "inside");
    }
    CScript script;
    Dialog d;
    EXPECT_EQ(d.dialog.LoadFiles({pdf.string()}), 0);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(script.messages, (std::vector<std::string>{LoadString(63044)}));
    EXPECT_EQ(d.model.GetEntryCount(), 0);
}

TEST(AssociateDlg, ScriptedPairingDisassociateAndThePreviewSetting) {
    const fs::path three = WriteTiff("pair.tif", 3);
    CScript script;
    {
        // Associate with no row chosen changes nothing; then entry 1 goes to row 2.
        Dialog d;
        d.settings.owner.SetSettingBool(96, false);
        script.actions = {
            "Load=" + three.string(), "Row=-1", "Image=1", "&Associate", "Row=2", "&Associate", "&Preview"};
        EXPECT_TRUE(d.dialog.DoModal());
        const CImgList& records = d.model.GetRecords();
        EXPECT_FALSE(records.GetAt(0)->HasImage());
        EXPECT_EQ(records.GetAt(1)->imagePath, "/scans/old.tif");
        EXPECT_EQ(records.GetAt(2)->imagePath, three.string());
        EXPECT_EQ(records.GetAt(2)->imagePage, 2);
        EXPECT_EQ(d.model.GetEntryCount(), 2);
        EXPECT_EQ(d.dialog.GetPageList()->topLevelItem(2)->text(1), "pair.tif, p. 2");
        // "Preview" was off when the dialog opened; ticked, OK stores it.
        EXPECT_TRUE(d.settings.owner.GetSettingBool(96));
    }
    {
        // Disassociate clears every row's path and page; Cancel stores no preview choice.
        Dialog d;
        script.actions = {"Disassociate image to ZUD", "&Preview"};
        script.button = 2;
        EXPECT_FALSE(d.dialog.DoModal());
        EXPECT_EQ(d.model.GetRecords().GetAt(1)->imagePath, "");
        EXPECT_EQ(d.model.GetRecords().GetAt(1)->imagePage, 0);
        EXPECT_EQ(d.model.GetRecords().GetAt(1)->imagePageCount, 1);
        EXPECT_EQ(d.dialog.GetPageList()->topLevelItem(1)->text(1), "");
        EXPECT_TRUE(d.settings.owner.GetSettingBool(96));
    }
}

TEST(AssociateDlg, Screenshot) {
    const fs::path three = WriteTiff("scan-of-the-score.tif", 3);
    CScript script;
    Dialog d;
    d.model.SetPartCount(2);
    d.model.GetRecords().Add(Record({}, 0, 0, 1, 0));
    script.actions = {"Load=" + three.string(), "Row=0", "&Associate", "Image=1"};
    script.button = 2;
    d.dialog.DoModal();
    d.dialog.show();
    QApplication::processEvents();
    // The score-page labels are not cut, and the preview stands right of the image list.
    QTreeWidget* pages = d.dialog.GetPageList();
    EXPECT_GE(pages->columnWidth(0), 80);
    EXPECT_GE(pages->columnWidth(0), pages->fontMetrics().horizontalAdvance("part 1, page 2"));
    EXPECT_GT(d.dialog.GetPreview()->geometry().left(), d.dialog.GetImageList()->geometry().right());
    EXPECT_GT(d.dialog.GetImageList()->geometry().left(), pages->geometry().right());
    const fs::path folder = fs::path(QUILLORA_BUILD_DIR) / "screenshots";
    fs::create_directories(folder);
    const fs::path png = folder / "associate-dialog.png";
    EXPECT_TRUE(d.dialog.grab().save(QString::fromStdString(png.string())));
    std::printf("associate dialog screenshot: %s\n", png.string().c_str());
}
