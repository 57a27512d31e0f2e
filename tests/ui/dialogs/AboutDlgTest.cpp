// The about box, its credits and the manual dialogs, driven offscreen by clicks, keys and a virtual clock.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Quillora4App.h"
#include "app/Splash.h"
#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/sampler/WaveDevice.h"
#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "tests/app/VirtualSplashTimer.h"
#include "ui/dialogs/AboutDlg.h"

namespace fs = std::filesystem;

namespace {

// Answers every question with the button given and keeps the questions.
class CRecordingAnswerer : public IUiAnswerer {
public:
    explicit CRecordingAnswerer(int button = 1) : m_button(button) { SetUiAnswerer(this); }
    ~CRecordingAnswerer() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        asked.push_back(question);
        SUiAnswer answer;
        answer.button = m_button;
        return answer;
    }
    std::vector<SUiQuestion> asked;

private:
    int m_button;
};

// A page as the edit holds it: line breaks as single line feeds.
std::string Shown(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

void SavePicture(QWidget& widget, const std::string& name) {
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(path)));
    std::printf("%s: %s\n", name.c_str(), path.c_str());
}

TEST(Credits, TheStoredTextsDecodeToTheWrittenCredits) {
    // The first line of each page as written; the stored text holds none of it in the clear.
    const char* firstLines[] = {"Quillora Z5 Keys Vuvozav\r\n", "With thanks\r\n", "The Quillora team\r\n",
                                "Music\r\n"};
    for (int page = 0; page < Credits::kPageCount; ++page) {
        const std::string stored = LoadString(Credits::kFirstText + uint32_t(page));
        const std::string shown = Credits::GetText(page);
        EXPECT_EQ(shown.rfind(firstLines[page], 0), 0u) << page;
        EXPECT_EQ(stored.find(firstLines[page]), std::string::npos) << page;
        EXPECT_EQ(stored.size(), shown.size());
    }
    EXPECT_NE(Credits::GetText(0).find("Published by Brenhold."), std::string::npos);
    EXPECT_EQ(Credits::GetText(4), "");
    EXPECT_EQ(Credits::GetText(-1), "");
    // Codes 32 to 127 change and come back; line breaks, tabs and UTF-8 bytes are kept.
    const std::string mixed = "A b~\x7f\r\n\t\xc3\xa9";
    const std::string scrambled = Credits::Scramble(mixed);
    EXPECT_EQ(scrambled, "B#a}\x7c\r\n\t\xc3\xa9");
    EXPECT_EQ(Credits::Scramble(scrambled), mixed);
    EXPECT_EQ(Credits::Escape("a\\b\r\nc"), "a\\\\b\\r\\nc");
}

TEST(CreditsDialog, FourNextClicksCloseAndEscClosesAtOnce) {
    CAboutDevelopersDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Publisher");
    EXPECT_EQ(dialog.GetText()->toPlainText().toStdString(), Shown(Credits::GetText(0)));
    EXPECT_EQ(dialog.GetText()->palette().color(QPalette::Base), QColor(Qt::white));
    const char* titles[] = {"Publisher", "Developers", "Music"};
    for (int click = 1; click <= 3; ++click) {
        QTest::mouseClick(dialog.GetNextButton(), Qt::LeftButton);
        ASSERT_TRUE(dialog.isVisible()) << click;
        EXPECT_EQ(dialog.windowTitle().toStdString(), titles[click - 1]) << click;
        EXPECT_EQ(dialog.GetText()->toPlainText().toStdString(), Shown(Credits::GetText(click)));
    }
    EXPECT_EQ(dialog.GetNextButton()->text().toStdString(), "OK");
    dialog.resize(dialog.sizeHint());
    SavePicture(dialog, "about-credits.png");
    // Shift and a double click: the page with escaped line breaks, selected and on the clipboard.
    QTest::mouseDClick(&dialog, Qt::LeftButton, Qt::ShiftModifier, QPoint(4, 4));
    const std::string escaped = Credits::Escape(Credits::GetText(3));
    EXPECT_EQ(dialog.GetText()->toPlainText().toStdString(), escaped);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), escaped);
    QTest::mouseClick(dialog.GetNextButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    CAboutDevelopersDlg second;
    second.show();
    QTest::keyClick(&second, Qt::Key_Escape);
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(second.result(), QDialog::Rejected);
    EXPECT_EQ(second.GetModel().GetCounter(), 1);
}

TEST(AboutDlg, TheStartUpBoxClosesItselfAfterFifteenSeconds) {
    CVirtualSplashTimer clock;
    CAboutDlg box(true, nullptr, &clock);
    box.show();
    EXPECT_TRUE(clock.IsRunning());
    // The usage panel is hidden: the window ends at its top.
    EXPECT_FALSE(box.IsUsagePanelShown());
    EXPECT_EQ(box.height(), box.GetUsagePanel()->geometry().top());
    EXPECT_GT(box.GetFullHeight(), box.height());
    SavePicture(box, "about.png");
    clock.Advance(14999);
    EXPECT_TRUE(box.isVisible());
    clock.Advance(1);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);

    // The Help menu's box has no timer and stays until closed.
    CVirtualSplashTimer idle;
    CAboutDlg help(false, nullptr, &idle);
    help.show();
    EXPECT_FALSE(idle.IsRunning());
    QTest::keyClick(&help, Qt::Key_Escape);
    EXPECT_FALSE(help.isVisible());
    EXPECT_EQ(help.result(), QDialog::Rejected);
}

TEST(AboutDlg, OkWithShiftHeldReplaysAndStaysOpen) {
    CVirtualSplashTimer clock;
    CAboutDlg box(true, nullptr, &clock);
    box.show();
    const int requests = box.GetSoundRequests();
    QTest::mouseClick(box.GetOkButton(), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.GetSoundRequests(), requests + 1);
    // OK stopped the auto-close timer: the box no longer closes by itself.
    EXPECT_FALSE(clock.IsRunning());
    QTest::mouseClick(box.GetOkButton(), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST(AboutDlg, ShiftCtrlDoubleClickShowsTheUsagePanelAndThePictureOpensTheCredits) {
    CAboutDlg box(false);
    box.show();
    const QPoint empty(box.width() - 20, box.height() - 6);
    QTest::mouseDClick(&box, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, empty);
    EXPECT_TRUE(box.IsUsagePanelShown());
    const std::string usage = box.GetUsagePanel()->toPlainText().toStdString();
    EXPECT_NE(usage.find("Application version:\t 10.5.8"), std::string::npos) << usage;
    EXPECT_NE(usage.find("Total running time:\t0:00:"), std::string::npos) << usage;
    EXPECT_NE(usage.find("Compilation date:\tJul  8 2015"), std::string::npos) << usage;
    SavePicture(box, "about-usage.png");
    QTest::mouseDClick(&box, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, empty);
    EXPECT_FALSE(box.IsUsagePanelShown());
    EXPECT_EQ(FormatAboutUsage(" 1.0", 7, 3725, 2, 1, "today"),
              "\tApplication version:\t 1.0\r\n\tInstance version:\t7\r\n\tTotal running time:\t1:02:05\r\n"
              "\tRecognitions cnt:\t2\r\n\tMIDI Convs cnt:\t1\r\n\tCompilation date:\ttoday");

    // A plain double click on the first picture opens the credits (answered here by script: four pages).
    CRecordingAnswerer answerer;
    QTest::mouseDClick(&box, Qt::LeftButton, {}, box.GetPicture()->geometry().center());
    ASSERT_EQ(answerer.asked.size(), 4u);
    EXPECT_EQ(answerer.asked[0].caption, "Publisher");
    EXPECT_EQ(answerer.asked[3].caption, "Music");
    EXPECT_TRUE(box.isVisible());
}

TEST(DownloadManualDlg, NamesTheFolderAndOpensTheMakersAddress) {
    const fs::path program = fs::temp_directory_path() / "quillora-about-test";
    SetProgramFolder(program);
    const std::string folder = GetProgramFolderForDisplay();
    EXPECT_TRUE(folder.back() != '/');
    std::vector<std::string> opened;
    CQuillora4App::SetDesktopOpener([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    {
        CDownloadManualDlg dialog;
        EXPECT_NE(dialog.GetExplanation().find("\n" + folder + "\n"), std::string::npos);
        EXPECT_EQ(dialog.GetExplanation().find('#'), std::string::npos);
        dialog.show();
        dialog.adjustSize();
        SavePicture(dialog, "download-manual.png");
        dialog.hide();
        CRecordingAnswerer cancel(2);
        EXPECT_EQ(dialog.DoModal(), 2);
        EXPECT_TRUE(opened.empty());
    }
    {
        CDownloadManualDlg dialog;
        CRecordingAnswerer ok(1);
        EXPECT_EQ(dialog.DoModal(), 1);
        ASSERT_EQ(ok.asked.size(), 1u);
        EXPECT_EQ(ok.asked[0].caption, "Download complete user manual");
        EXPECT_EQ(opened, std::vector<std::string>{LoadString(63027)});
    }
    // The manual missing: message 1312 with the folder in place of "#".
    {
        CRecordingAnswerer ok(1);
        ShowManualNotFound();
        ASSERT_EQ(ok.asked.size(), 1u);
        EXPECT_EQ(ok.asked[0].text.rfind("Manual not found in " + folder + " directory.\n", 0), 0u);
    }
    CQuillora4App::SetDesktopOpener(nullptr);
    SetProgramFolder({});
}

} // namespace

TEST(AboutDlg, TheGreetingPlaysThroughTheWaveOutputUnlessShiftIsHeld) {
    auto clock = std::make_shared<CVirtualEngineClock>();
    auto shared = std::make_shared<CCaptureWaveSink::SShared>();
    SetWaveSinkFactory([clock, shared] { return std::make_unique<CCaptureWaveSink>(clock, shared); });
    const std::vector<int16_t>& greeting = CAboutDlg::GetGreeting();
    {
        CAboutDlg box(false);
        box.show();
        EXPECT_TRUE(box.IsSoundPlaying());
        // The sink keeps a buffer once it has played on the clock.
        clock->AdvanceBy(1000000);
        std::lock_guard lock(shared->mutex);
        EXPECT_EQ(shared->format.channels, 1);
        EXPECT_EQ(shared->format.samplesPerSec, CAboutDlg::kGreetingRate);
        EXPECT_EQ(shared->samples, greeting);
    }
    // The greeting is a sound: loud somewhere, quiet at its end.
    const auto peak = *std::max_element(greeting.begin(), greeting.end());
    EXPECT_GT(peak, 4000);
    EXPECT_LT(std::abs(greeting.back()), 200);
    {
        CAboutDlg box(false);
        box.OnOk(true); // OK with Shift held plays it again
        EXPECT_TRUE(box.IsSoundPlaying());
        box.reject();
        EXPECT_FALSE(box.IsSoundPlaying());
    }
    // With no output that opens the box stays silent and says nothing.
    SetWaveSinkFactory([] { return std::unique_ptr<IWaveSink>(); });
    {
        CRecordingAnswerer answerer;
        CAboutDlg box(false);
        box.show();
        EXPECT_FALSE(box.IsSoundPlaying());
        EXPECT_TRUE(answerer.asked.empty());
    }
    SetWaveSinkFactory(nullptr);
}
