/*
 * Checks the system report shown after recognition and the choice of a PDF printer, without a
 * person at the screen. A fixed answerer is registered, the dialog or its helper function runs,
 * and then both the result and the recorded question are compared. The answerer is a local object
 * that does not register itself, so each test sets it before the run and clears it before it goes
 * out of scope. The report test also shows a dialog for real and saves a picture of it in the
 * build folder.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/UiRequests.h"
#include "ui/dialogs/SelectPDFPrinterDlg.h"
#include "ui/dialogs/SummaryAfterRecogDlg.h"

namespace {

// Answers with one fixed answer and keeps the questions.
class CFixedAnswerer : public IUiAnswerer {
public:
    explicit CFixedAnswerer(SUiAnswer answer) : m_answer(std::move(answer)) {}
    SUiAnswer Answer(const SUiQuestion& question) override {
        // The question is copied, so it can still be examined after the dialog has closed.
        asked.push_back(question);
        return m_answer;
    }
    std::vector<SUiQuestion> asked;

private:
    SUiAnswer m_answer;
};

// The counts: systems, pages, largest parts, systems of that size, its page, the same for the smallest.
TEST(SystemReportText, NamesThePageOnlyForASingleSystemOfTheSize) {
    // In the first case the largest size occurs once, so its page 2 is printed; the smallest
    // occurs twice, so the count is printed and its page stays 0.
    struct SCase {
        SystemReportCounts counts;
        const char* text;
    } cases[] = {
        // 3 systems on 2 pages, the one largest system on page 2, the two smallest counted.
        {{3, 2, 4, 1, 2, 2, 2, 0},
         "Number of Systems Found = 3  system(s) found on 2 pages\r\n"
         "Largest System Found = 4 part(s) found in 1 system on Page 2\r\n"
         "Smallest System Found = 2 part(s) found in 2 systems\r\n"},
        // Every system of one size: both lines count the systems.
        {{5, 3, 2, 5, 0, 2, 5, 0},
         "Number of Systems Found = 5  system(s) found on 3 pages\r\n"
         "Largest System Found = 2 part(s) found in 5 systems\r\n"
         "Smallest System Found = 2 part(s) found in 5 systems\r\n"},
        // The summary as a document starts: nothing found yet.
        {{0, 0, 0, 0, 0, 0x7fffffff, 0, 0},
         "Number of Systems Found = 0  system(s) found on 0 pages\r\n"
         "Largest System Found = 0 part(s) found in 0 systems\r\n"
         "Smallest System Found = 2147483647 part(s) found in 0 systems\r\n"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(BuildSystemReportText(c.counts), c.text);
}

TEST(SummaryAfterRecogDlg, AnswersTheButtonAndTheBoxAndWritesItsPicture) {
    const SystemReportCounts counts{3, 2, 4, 1, 2, 2, 2, 0};
    for (int button : {1, 3, 4, 2}) {
        // Fields are filled by position: button first, then the state of the check box. The box is
        // ticked only together with button 3, so both states are covered.
        CFixedAnswerer answerer({button, button == 3 ? 1 : 0, {}});
        SetUiAnswerer(&answerer);
        CSummaryAfterRecogDlg dialog(counts);
        EXPECT_EQ(dialog.DoModal(), button);
        EXPECT_EQ(dialog.IsDoNotShowChecked(), button == 3);
        // Cleared before the ASSERT below, which leaves the test on failure and would otherwise
        // keep a pointer to a dead answerer registered.
        SetUiAnswerer(nullptr);
        ASSERT_EQ(answerer.asked.size(), 1u);
        EXPECT_EQ(answerer.asked[0].kind, SUiQuestion::Dialog);
        EXPECT_EQ(answerer.asked[0].caption, "System Report ");
        EXPECT_EQ(answerer.asked[0].text, BuildSystemReportText(counts));
        EXPECT_EQ(answerer.asked[0].checkText, "Do not show System Reports anymore");
        EXPECT_EQ(answerer.asked[0].buttons.size(), 4u);
    }
    CSummaryAfterRecogDlg dialog(counts);
    // The label is found by its Qt object name, so renaming the control breaks this lookup.
    const QLabel* advice = dialog.findChild<QLabel*>("1191");
    ASSERT_NE(advice, nullptr);
    EXPECT_FALSE(advice->text().isEmpty());
    dialog.show();
    // Lets Qt handle the pending show, layout and paint events before the picture is taken.
    QApplication::processEvents();
    const std::filesystem::path folder = std::filesystem::path(QUILLORA_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString((folder / "system-report.png").string())));
}

TEST(SelectPDFPrinterDlg, ListsThePrintersAndAnswersTheChosenName) {
    const std::vector<std::string> printers{"Built-in PDF", "Office Laser"};
    CSelectPDFPrinterDlg dialog(printers);
    ASSERT_EQ(dialog.GetComboBox()->count(), 2);
    EXPECT_EQ(dialog.GetComboBox()->itemText(1), "Office Laser");

    // Cancelled, or OK without a name: no name.
    for (SUiAnswer answer : {SUiAnswer{2, 0, {}, 0, {}, "Office Laser"}, SUiAnswer{1, 0, {}, 0, {}, ""}}) {
        CFixedAnswerer answerer(answer);
        SetUiAnswerer(&answerer);
        // A marker value: a refused run must leave the caller's string untouched, not empty it.
        std::string name = "kept";
        EXPECT_FALSE(AskPdfPrinterName(printers, name));
        SetUiAnswerer(nullptr);
        EXPECT_EQ(name, "kept");
    }
    CFixedAnswerer answerer({1, 0, {}, 0, {}, "Office Laser"});
    SetUiAnswerer(&answerer);
    std::string name;
    EXPECT_TRUE(AskPdfPrinterName(printers, name));
    SetUiAnswerer(nullptr);
    EXPECT_EQ(name, "Office Laser");
    ASSERT_EQ(answerer.asked.size(), 1u);
    EXPECT_EQ(answerer.asked[0].caption, "PDF Printer");
    // The printer names travel in the question's filters, in the order given.
    EXPECT_EQ(answerer.asked[0].filters, printers);
}

} // namespace
