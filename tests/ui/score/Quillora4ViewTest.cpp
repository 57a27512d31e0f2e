// The score view offscreen on the layout fixture (three Letter pages).

#include "ui/score/Quillora4View.h"
#include "ui/score/RulerBar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/CommandIds.h"
#include "app/Quillora4Doc.h"
#include "app/ZoomWnd.h"
#include "app/ZudFrame.h"
#include "image/ImageFiles.h"
#include "image/PageImage.h"
#include "image/SourcePageFile.h"
#include "midi/playback/PlayHighlight.h"
#include "platform/SourcePageReader.h"
#include "platform/UiRequests.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/MeasureChunk.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "tests/platform/TestEnvironment.h"
#include "tests/score/layout/FixtureScore.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"

namespace {

namespace fs = std::filesystem;

// The program's preferences with their defaults ("Display units" inches, "Zoom calibration" 4.3).
class CDisplayPreferences : public IPropertiesOwner {
public:
    CDisplayPreferences() { RegisterProgramSettings(*this); }
};

// A score document holding the fixture's score; the fixture stays alive for the objects the score links to.
struct ViewFixture : ::testing::Test {
    FixtureScore fixture;
    CQuillora4Doc document;
    CDisplayPreferences preferences;
    std::unique_ptr<CQuillora4View> view;

    void SetUp() override {
        view = std::make_unique<CQuillora4View>();
        view->SetPreferenceSource(&preferences);
        view->SetProgramSettings(&preferences);
        view->resize(900, 700);
        view->SetDocument(&document);
    }
    void GiveScore() {
        document.SetScore(std::move(fixture.score));
        document.GetScore()->Relayout(nullptr);
    }
    void TearDown() override { view.reset(); }
};

TEST_F(ViewFixture, ADocumentWithoutScoreHasNoEditorUntilItsScoreArrives) {
    view->OnInitialUpdate();
    EXPECT_EQ(view->GetEditor(), nullptr);
    view->OnDraw();
    EXPECT_TRUE(view->GetBackBuffer().isNull());
    GiveScore();
    view->OnUpdate(nullptr, 0, nullptr);
    ASSERT_NE(view->GetEditor(), nullptr);
    EXPECT_DOUBLE_EQ(view->GetEditor()->GetZoom(), view->GetZoom());
}

TEST_F(ViewFixture, FirstUpdateSelectsHundredPercentAndSetsScrollSizesAndStatus) {
    GiveScore();
    view->OnInitialUpdate();
    const double scale = 4.3 * 0.291 * 72;
    EXPECT_DOUBLE_EQ(view->GetZoom(), 100.0 / scale);
    CScoreEditor* editor = view->GetEditor();
    ASSERT_NE(editor, nullptr);
    const auto extent = editor->GetCanvasExtent();
    EXPECT_GT(extent.second, 0);
    EXPECT_EQ(view->GetDocumentWidth(), extent.first + view->GetClientWidth() / 4);
    EXPECT_EQ(view->GetDocumentHeight(), extent.second + view->GetClientHeight() / 4);
    EXPECT_EQ(view->GetLineSize(CScrView::kVert), int32_t(view->GetZoom() * 36));
    EXPECT_EQ(view->GetStatusText(1), " Page 1 / 3");
    EXPECT_EQ(view->GetStatusText(3), editor->GetCurrentPageName());
    EXPECT_EQ(view->GetStatusText(9), "100%");

    // A stored zoom is taken as it is.
    CQuillora4View second;
    second.SetPreferenceSource(&preferences);
    second.resize(400, 300);
    second.SetStoredZoom(2.5);
    second.SetDocument(&document);
    second.OnInitialUpdate();
    EXPECT_DOUBLE_EQ(second.GetZoom(), 2.5);
    EXPECT_EQ(second.GetStatusText(9), "226%"); // 225.2 rounded up
}

TEST_F(ViewFixture, HintThreeRefreshesTheCacheAndOtherHintsChangeNothing) {
    GiveScore();
    view->OnInitialUpdate();
    CScoreEditor* editor = view->GetEditor();
    const int32_t height = view->GetDocumentHeight();
    const uint32_t seen = editor->GetLayoutGenerationSeen();
    for (intptr_t hint : {2, 4, 7, 99}) {
        view->OnUpdate(nullptr, hint, nullptr);
        EXPECT_EQ(view->GetDocumentHeight(), height);
        EXPECT_EQ(editor->GetLayoutGenerationSeen(), seen);
    }
    view->SetPaneRole(2, 0);
    view->OnUpdate(nullptr, 3, nullptr);
    EXPECT_EQ(editor->GetDrawingCache().size(), 1u);
}

TEST_F(ViewFixture, PlayHighlightScrollsTheNoteIntoSightAndHighlightsIt) {
    GiveScore();
    view->OnInitialUpdate();
    view->OnDraw();
    CScore* score = document.GetScore();
    // A note on the second page, its record placed by hand over the whole staff.
    CMeasureChunk note(MakeTag("note"), 901);
    CStaffLine* line = score->GetPage(1)->GetLine(5)->GetStaffLine(0);
    CChunkHitRectPool& pool = score->GetHitRectPool();
    const int32_t index = pool.Allocate();
    pool.GetRecord(index)->Set(&note, 3000, 0x8800000, 3400, 0x8800800, 3000);
    line->AddItem(index);

    CPlayHighlight highlight;
    highlight.object = &note;
    highlight.on = true;
    view->OnUpdate(nullptr, 1, &highlight);
    EXPECT_TRUE(note.IsHighlighted());
    int32_t x = 0;
    int32_t y = 0;
    view->GetScrollPosition(x, y);
    const int32_t staffY = view->GetEditor()->GetPainter().GetStaffLabelPoint(line).second;
    EXPECT_LE(y, staffY);
    EXPECT_GT(y + view->GetClientHeight(), staffY);
    EXPECT_EQ(view->GetEditor()->GetCurrentStaffLine(), line);

    // The same note off draws the note plain and leaves the view where it is.
    highlight.on = false;
    view->OnUpdate(nullptr, 1, &highlight);
    EXPECT_FALSE(note.IsHighlighted());
    int32_t x2 = 0;
    int32_t y2 = 0;
    view->GetScrollPosition(x2, y2);
    EXPECT_EQ(y2, y);
    // The image pane ignores the hint.
    view->SetPaneRole(2, 0);
    highlight.on = true;
    view->OnUpdate(nullptr, 1, &highlight);
    EXPECT_FALSE(note.IsHighlighted());
}

TEST_F(ViewFixture, WaitsWhileTheScoreIsNotReady) {
    GiveScore();
    view->OnInitialUpdate();
    document.SetBusy(true);
    view->OnDraw();
    const QImage& waiting = view->GetBackBuffer();
    ASSERT_FALSE(waiting.isNull());
    // Only the grey background and the text: no white paper anywhere.
    int white = 0;
    for (int y = 0; y < waiting.height(); y += 3)
        for (int x = 0; x < waiting.width(); x += 3)
            white += waiting.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_EQ(white, 0);
    EXPECT_EQ(waiting.pixel(waiting.width() - 5, waiting.height() - 5), qRgb(0xCC, 0xCC, 0xCC));
    document.SetBusy(false);
    // The 500 ms poll sees the score ready and repaints.
    QTest::qWait(700);
    view->OnDraw();
    const QImage& ready = view->GetBackBuffer();
    EXPECT_EQ(ready.pixel(400, 300), qRgb(255, 255, 255));
}

TEST_F(ViewFixture, CtrlWheelZoomsAboutTheCentreAndThreeNotchesReturn) {
    GiveScore();
    view->OnInitialUpdate();
    const double start = view->GetZoom();
    auto notch = [this](int delta) {
        QWheelEvent event(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.get(), &event);
    };
    for (int i = 0; i < 3; ++i)
        notch(120);
    EXPECT_NEAR(view->GetZoom(), start * std::pow(2.0, 0.75), 1e-9);
    EXPECT_DOUBLE_EQ(view->GetEditor()->GetZoom(), view->GetZoom());
    for (int i = 0; i < 3; ++i)
        notch(-120);
    EXPECT_NEAR(view->GetZoom(), start, 1e-9);
    int32_t x = 0;
    int32_t y = 0;
    view->GetScrollPosition(x, y);
    QWheelEvent plain(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &plain);
    int32_t x2 = 0;
    int32_t y2 = 0;
    view->GetScrollPosition(x2, y2);
    EXPECT_EQ(y2 - y, int32_t(view->GetZoom() * 36));
}

TEST_F(ViewFixture, ScreenshotAtHundredPercent) {
    // The program loads its music font at start-up; so does this screenshot.
    static const int font = QFontDatabase::addApplicationFont(QUILLORA_MUSIC_FONT);
    (void)font;
    GiveScore();
    view->resize(1100, 800);
    view->show();
    view->OnInitialUpdate();
    QCoreApplication::processEvents();
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/score-view.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(path)));
    std::printf("score view screenshot: %s\n", path.c_str());
    const QImage& buffer = view->GetBackBuffer();
    ASSERT_FALSE(buffer.isNull());
    // Grey around the page, white paper, a shadow below it and ink on the staves.
    const auto origin = view->GetEditor()->GetCurrentPageOrigin();
    const int32_t left = view->GetLeftStrip() + origin.first;
    const int32_t top = view->GetTopStrip() + origin.second;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    view->GetScrollPosition(scrollX, scrollY);
    EXPECT_EQ(scrollX, 0);
    EXPECT_EQ(scrollY, 0);
    EXPECT_EQ(buffer.pixel(buffer.width() - 30, buffer.height() / 2), qRgb(0xCC, 0xCC, 0xCC));
    EXPECT_EQ(buffer.pixel(left + 20, top + 20), qRgb(255, 255, 255));
    int ink = 0;
    int shadow = 0;
    for (int y = top; y < buffer.height(); ++y)
        for (int x = left; x < buffer.width(); ++x) {
            const QRgb pixel = buffer.pixel(x, y);
            ink += qGray(pixel) < 80;
            shadow += qGray(pixel) > 80 && qGray(pixel) < 0xC0;
        }
    EXPECT_GT(ink, 500);
    EXPECT_GT(shadow, 0);
}

// Offscreen there is no keyboard state to read: a Caps Lock press in the view toggles the staff lock.
TEST_F(ViewFixture, CapsLockPressesToggleTheStaffLock) {
    CPaletteManager& manager = CPaletteManager::Get();
    manager.SetToolMode(CPaletteManager::ModeInsert);
    manager.SetCapsLockState(false);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &press);
    EXPECT_TRUE(manager.IsStaffLocked());
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(view.get(), &repeat);
    EXPECT_TRUE(manager.IsStaffLocked());
    QCoreApplication::sendEvent(view.get(), &press);
    EXPECT_FALSE(manager.IsStaffLocked());
}

// Answers every question with one button and keeps what was asked.
class CScriptedAnswerer : public IUiAnswerer {
public:
    explicit CScriptedAnswerer(int button) : m_button(button) {}
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        SUiAnswer answer;
        // A file chooser is cancelled: Save As then writes nothing.
        answer.button = question.kind == SUiQuestion::SaveFileChooser ? 2 : m_button;
        return answer;
    }
    std::vector<SUiQuestion> questions;

private:
    int m_button;
};

TEST_F(ViewFixture, DocumentPreferencesCommandAndTheDocumentsReapplyStep) {
    GiveScore();
    view->OnInitialUpdate();
    CCmdUI ui;
    ui.id = Command::DocumentPreferences;
    ASSERT_TRUE(view->OnCmdMsg(Command::DocumentPreferences, &ui));
    EXPECT_TRUE(ui.enabled);
    CScriptedAnswerer answerer(1);
    SetUiAnswerer(&answerer);
    EXPECT_TRUE(view->OnCmdMsg(Command::DocumentPreferences, nullptr));
    SetUiAnswerer(nullptr);
    ASSERT_EQ(answerer.questions.size(), 1u);
    EXPECT_EQ(answerer.questions[0].kind, SUiQuestion::PropertiesDialog);
    EXPECT_EQ(answerer.questions[0].caption, "Document Preferences");
    EXPECT_TRUE(view->GetEditor()->IsLayoutCurrent());
    // The re-apply step after Apply: the palettes follow 8224, the layout stays current, nothing breaks on a
    // second run over the same score.
    document.SetPreferenceInt(8224, 1);
    document.OnPreferencesChanged();
    EXPECT_TRUE(CPaletteManager::Get().IsRehearsalLetters());
    document.SetPreferenceInt(8224, 0);
    document.OnPreferencesChanged();
    EXPECT_FALSE(CPaletteManager::Get().IsRehearsalLetters());
    EXPECT_TRUE(view->GetEditor()->IsLayoutCurrent());
}

TEST_F(ViewFixture, RecoveredDocumentAsksOnceAndYesRunsSaveAs) {
    for (int button : {6, 7}) { // Yes, No
        CScriptedAnswerer answerer(button);
        SetUiAnswerer(&answerer);
        CQuillora4View recovered;
        recovered.SetDocument(&document);
        document.SetFromRecovery(true);
        ASSERT_TRUE(recovered.IsTimerActive(CQuillora4View::kStartTimer));
        recovered.OnTimer(CQuillora4View::kStartTimer);
        recovered.OnTimer(CQuillora4View::kStartTimer);
        SetUiAnswerer(nullptr);
        ASSERT_GE(answerer.questions.size(), 1u);
        EXPECT_NE(answerer.questions[0].text.find("This is a retrieved file."), std::string::npos);
        EXPECT_EQ(answerer.questions[0].style & 0xF, 0x4u); // Yes and No
        int asked = 0;
        int saveAs = 0;
        for (const SUiQuestion& question : answerer.questions) {
            asked += question.text.find("retrieved") != std::string::npos;
            saveAs += question.kind == SUiQuestion::SaveFileChooser;
        }
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(saveAs, button == 6 ? 1 : 0);
        EXPECT_FALSE(document.IsFromRecovery());
        EXPECT_FALSE(recovered.IsTimerActive(CQuillora4View::kStartTimer));
        recovered.SetDocument(nullptr);
    }
}

TEST_F(ViewFixture, MinuteTicksReachTheDocumentsAutosave) {
    CTestHome home;
    std::string path;
    {
        // Without program settings the document saves its recovery copy every ten minutes.
        CQuillora4Doc ticking;
        ticking.SetScore(std::move(fixture.score));
        ticking.GetScore()->Relayout(nullptr);
        CQuillora4View minuteView;
        minuteView.SetPreferenceSource(&preferences);
        minuteView.SetProgramSettings(&preferences);
        minuteView.SetDocument(&ticking);
        minuteView.OnInitialUpdate();
        EXPECT_TRUE(minuteView.IsTimerActive(CQuillora4View::kMinuteTimer));
        path = ticking.GetAutosaveState().GetPath();
        for (int minute = 1; minute < 10; ++minute)
            minuteView.OnTimer(CQuillora4View::kMinuteTimer);
        EXPECT_FALSE(fs::exists(path));
        minuteView.OnTimer(CQuillora4View::kMinuteTimer);
        EXPECT_TRUE(fs::exists(path));
        minuteView.SetDocument(nullptr);
    }
    // The copy goes with its document.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ViewFixture, StartUpTimerWaitsForTheDocument) {
    CScriptedAnswerer answerer(7);
    SetUiAnswerer(&answerer);
    document.SetFromRecovery(true);
    document.SetBusy(true);
    view->OnTimer(CQuillora4View::kStartTimer);
    EXPECT_TRUE(answerer.questions.empty());
    EXPECT_TRUE(view->IsTimerActive(CQuillora4View::kStartTimer));
    document.SetBusy(false);
    view->OnTimer(CQuillora4View::kStartTimer);
    SetUiAnswerer(nullptr);
    EXPECT_EQ(answerer.questions.size(), 1u);
}

// After a recognition the start-up tick shows the System Report once, then acts on its result and on
// the preferences 530 (unify the signatures) and 8250 (ask Save As).
TEST_F(ViewFixture, RecognitionReportActsOnItsResult) {
    GiveScore();
    CSourcePageList& pages = document.GetScore()->GetPart(0)->GetSourcePages();
    ASSERT_TRUE(pages.SetPage(0, "morning.tif", 0));
    ASSERT_TRUE(pages.SetPage(1, "morning.tif", 1));
    ASSERT_TRUE(pages.SetPage(2, "evening.tif", 0));
    document.SetRecognitionSummary({3, 2, 4, 1, 2, 2, 2, 0});
    struct SCase {
        bool showReport, unify; // preferences 8249 and 530
        int button, check;
        std::vector<std::string> opened;
        std::vector<uint32_t> sent, posted;
    } cases[] = {
        // Open Image Editor: each image file once, no Save As; the ticked box turns the report off.
        {true, true, 3, 1, {"morning.tif", "evening.tif"}, {32853}, {}},
        // Open Super System sends the System Manager command; then Save As is asked.
        {true, false, 4, 0, {}, {32819}, {57604}},
        // Open the score: nothing more than Save As.
        {true, false, 1, 0, {}, {}, {57604}},
        // The report switched off: no dialog, the other steps still run.
        {false, true, 3, 0, {}, {32853}, {57604}},
    };
    for (const SCase& c : cases) {
        preferences.SetPreferenceBool(8249, c.showReport);
        preferences.SetPreferenceBool(530, c.unify);
        preferences.SetPreferenceBool(8250, true);
        document.SetMadeByRecognition(true);
        document.SetRecognitionReport(false);
        struct CAnswerer : IUiAnswerer {
            SUiAnswer answer;
            std::vector<SUiQuestion> asked;
            SUiAnswer Answer(const SUiQuestion& question) override {
                asked.push_back(question);
                return answer;
            }
        } answerer;
        answerer.answer = {c.button, c.check, {}};
        SetUiAnswerer(&answerer);
        std::vector<std::string> opened;
        std::vector<uint32_t> sent, posted;
        CQuillora4View recognised;
        recognised.SetProgramSettings(&preferences);
        recognised.SetShellHooks({[&](const std::string& path) { opened.push_back(path); },
                                  [&](uint32_t id) { sent.push_back(id); },
                                  [&](uint32_t id) { posted.push_back(id); }});
        recognised.SetDocument(&document);
        recognised.OnTimer(CQuillora4View::kStartTimer);
        recognised.OnTimer(CQuillora4View::kStartTimer);
        recognised.SetDocument(nullptr);
        SetUiAnswerer(nullptr);
        ASSERT_EQ(answerer.asked.size(), c.showReport ? 1u : 0u) << c.button;
        if (c.showReport) {
            EXPECT_NE(answerer.asked[0].text.find("found in 1 system on Page 2"), std::string::npos);
        }
        EXPECT_EQ(opened, c.opened) << c.button;
        EXPECT_EQ(sent, c.sent) << c.button;
        EXPECT_EQ(posted, c.posted) << c.button;
        EXPECT_EQ(preferences.GetPreferenceBool(8249), c.showReport && c.check == 0) << c.button;
        EXPECT_TRUE(document.HasRecognitionReport());
    }
}

// Two panes stacked in the score window's splitter: the image pane above, the score pane below.
struct TwoPaneFixture : ViewFixture {
    CZudSplitter splitter;
    CQuillora4View* scorePane = nullptr;
    CQuillora4View* imagePane = nullptr;

    void SetUp() override {
        GiveScore();
        splitter.resize(900, 900);
        splitter.SetPaneFactory([this] {
            auto* pane = new CQuillora4View;
            pane->SetPreferenceSource(&preferences);
            pane->SetProgramSettings(&preferences);
            return pane;
        });
        scorePane = new CQuillora4View;
        scorePane->SetPreferenceSource(&preferences);
        scorePane->SetProgramSettings(&preferences);
        scorePane->SetDocument(&document);
        splitter.SetFirstView(scorePane);
        scorePane->OnInitialUpdate();
        splitter.show();
        splitter.Split(450);
        imagePane = dynamic_cast<CQuillora4View*>(splitter.GetImageView());
        ASSERT_NE(imagePane, nullptr);
        ASSERT_EQ(splitter.GetScoreView(), scorePane);
        QCoreApplication::processEvents();
    }
    void TearDown() override {}
};

TEST_F(TwoPaneFixture, ImagePaneNeverDrawsTheScore) {
    EXPECT_TRUE(imagePane->IsImagePane());
    EXPECT_FALSE(scorePane->IsImagePane());
    EXPECT_EQ(imagePane->GetTwin(), scorePane);
    EXPECT_EQ(scorePane->GetTwin(), imagePane);
    EXPECT_DOUBLE_EQ(imagePane->GetZoom(), scorePane->GetZoom());
    imagePane->OnDraw();
    scorePane->OnDraw();
    // Counted below and right of the ruler bands: the rulers show the page's white band in both panes.
    auto whitePixels = [](const QImage& image) {
        int white = 0;
        for (int y = CRulerBar::kThickness; y < image.height(); y += 2)
            for (int x = CRulerBar::kThickness; x < image.width(); x += 2)
                white += image.pixel(x, y) == qRgb(255, 255, 255);
        return white;
    };
    EXPECT_EQ(whitePixels(imagePane->GetBackBuffer()), 0);
    EXPECT_GT(whitePixels(scorePane->GetBackBuffer()), 1000);
}

TEST_F(TwoPaneFixture, ScrollAndZoomAreMirroredOnce) {
    int32_t x = 0;
    int32_t imageY = 0;
    int32_t scoreY = 0;
    const int32_t line = scorePane->GetLineSize(CScrView::kVert);
    ASSERT_GT(line, 0);
    imagePane->OnVScroll(1, 0); // one line down
    imagePane->GetScrollPosition(x, imageY);
    scorePane->GetScrollPosition(x, scoreY);
    EXPECT_EQ(imageY, line);
    EXPECT_EQ(scoreY, line);
    scorePane->OnVScroll(1, 0);
    imagePane->GetScrollPosition(x, imageY);
    scorePane->GetScrollPosition(x, scoreY);
    EXPECT_EQ(imageY, 2 * line);
    EXPECT_EQ(scoreY, 2 * line);
    // Horizontal scrolling of a stacked split stays in its pane.
    scorePane->OnHScroll(1, 0);
    int32_t imageX = 0;
    imagePane->GetScrollPosition(imageX, imageY);
    EXPECT_EQ(imageX, 0);

    scorePane->ZoomTo(2.0, 1000, 1000, 0, true);
    EXPECT_DOUBLE_EQ(imagePane->GetZoom(), 2.0);
    EXPECT_DOUBLE_EQ(imagePane->GetEditor()->GetZoom(), 2.0);
    imagePane->ZoomTo(1.5, 1000, 1000, 0, true);
    EXPECT_DOUBLE_EQ(scorePane->GetZoom(), 1.5);
}

TEST_F(TwoPaneFixture, ActivatingTheImagePaneActivatesTheScorePane) {
    splitter.activateWindow();
    QApplication::setActiveWindow(&splitter);
    imagePane->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), scorePane);
}

// A scanned Letter page at 100 dpi, 1 bit: a frame, five staves of five lines and a diagonal stroke, written
// as a Group 4 TIFF into the build tree.
std::string WriteScannedPage() {
    constexpr int32_t kWidth = 850;
    constexpr int32_t kHeight = 1100;
    PageImage* page = NewBilevelImage(kHeight, kWidth);
    if (page == nullptr)
        return {};
    auto ink = [page](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight)
            GetImageRow(page, y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
    };
    for (int32_t x = 40; x < kWidth - 40; ++x) {
        for (int32_t t = 0; t < 3; ++t) {
            ink(x, 40 + t);
            ink(x, kHeight - 43 + t);
        }
        for (int32_t staff = 0; staff < 5; ++staff)
            for (int32_t line = 0; line < 5; ++line)
                ink(x, 150 + staff * 180 + line * 10);
    }
    for (int32_t y = 40; y < kHeight - 40; ++y)
        for (int32_t t = 0; t < 3; ++t) {
            ink(40 + t, y);
            ink(kWidth - 43 + t, y);
        }
    for (int32_t i = 0; i < 600; ++i)
        for (int32_t t = 0; t < 4; ++t)
            ink(120 + i + t, 250 + i);
    SetXDpi(page, 100);
    SetYDpi(page, 100);
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/scanned-page.tif";
    const int saved = SaveImage(path, page, kSaveTiffGroup4);
    FreeImage(page);
    return saved == 0 ? path : std::string();
}

// The two panes over a score whose part was read from a scanned page: the image pane shows that page.
struct ImagePaneFixture : TwoPaneFixture {
    SourcePageReaderFn previousReader = nullptr;
    void SetUp() override {
        previousReader = SetSourcePageReader(&ReadSourcePageImage);
        const std::string path = WriteScannedPage();
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(fixture.score->GetPart(0)->GetSourcePages().SetPage(0, path, 0));
        ASSERT_TRUE(fixture.score->GetPart(0)->GetSourcePages().GetImage(0)->IsLoaded());
        TwoPaneFixture::SetUp();
    }
    void TearDown() override { SetSourcePageReader(previousReader); }
};

TEST_F(ImagePaneFixture, ImagePaneShowsTheScannedPageBesideTheScore) {
    splitter.resize(1000, 1000);
    splitter.Split(500);
    QCoreApplication::processEvents();
    imagePane->OnDraw();
    scorePane->OnDraw();
    const QImage& image = imagePane->GetBackBuffer();
    ASSERT_FALSE(image.isNull());
    const auto origin = imagePane->GetEditor()->GetCurrentPageOrigin();
    const int32_t left = imagePane->GetLeftStrip() + origin.first;
    const int32_t top = imagePane->GetTopStrip() + origin.second;
    // The scanned page is drawn from the page's corner: its frame line lies 40 scan pixels (0.4 inch) in.
    const int32_t frame = int32_t(0.4 * 9144 * imagePane->GetZoom() / 100);
    int ink = 0;
    int sheet = 0;
    for (int y = top; y < image.height(); ++y)
        for (int x = left; x < image.width(); ++x) {
            ink += image.pixel(x, y) == qRgb(0, 0, 0);
            sheet += image.pixel(x, y) == qRgb(0xFF, 0xFF, 0xC0);
        }
    EXPECT_GT(ink, 1000);
    EXPECT_GT(sheet, ink);
    bool frameFound = false;
    for (int d = -2; d <= 2; ++d)
        frameFound = frameFound || image.pixel(left + frame + 30, top + frame + d) == qRgb(0, 0, 0);
    EXPECT_TRUE(frameFound);
    // Paper of the scan lets the sheet show; the score pane still draws the score on white.
    EXPECT_EQ(image.pixel(left + frame + 30, top + frame + 40), qRgb(0xFF, 0xFF, 0xC0));
    const CScoreEditor* editor = imagePane->GetEditor();
    ASSERT_EQ(editor->GetDrawingCache().size(), 1u);
    ASSERT_FALSE(editor->GetDrawingCache()[0].empty());
    EXPECT_NE(editor->GetDrawingCache()[0][0], nullptr);

    // A zoom in the score pane reaches the image pane, whose pictures are made again at the new zoom.
    const int32_t width = editor->GetDrawingCache()[0][0]->GetWidth();
    scorePane->ZoomTo(scorePane->GetZoom() * 2, 0, 0, 0, true);
    imagePane->OnDraw();
    ASSERT_NE(imagePane->GetEditor()->GetDrawingCache()[0][0], nullptr);
    EXPECT_NEAR(imagePane->GetEditor()->GetDrawingCache()[0][0]->GetWidth(), 2 * width, 2);
    scorePane->ZoomTo(scorePane->GetZoom() / 2, 0, 0, 0, true);

    QCoreApplication::processEvents();
    const QImage shot = splitter.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/score-view-image-pane.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(path)));
    std::printf("two-pane screenshot: %s\n", path.c_str());
}

// The Scan View window of the program beside the two panes over the scanned page.
struct ScanViewFixture : ImagePaneFixture {
    QWidget mainWindow;
    CZoomWnd* window = nullptr;
    void SetUp() override {
        window = CZoomWnd::Create(&mainWindow);
        ImagePaneFixture::SetUp();
    }
    void TearDown() override {
        ImagePaneFixture::TearDown();
        delete window;
    }
    bool Checked(uint32_t id) {
        CCmdUI ui;
        scorePane->OnCmdMsg(id, &ui);
        return ui.enabled && ui.checked == 1;
    }
};

TEST_F(ScanViewFixture, CommandsSwapTheWindowWithTheImagePane) {
    ASSERT_FALSE(window->isVisible());
    EXPECT_FALSE(Checked(CQuillora4View::kScanShowHide));
    // The image pane hands the command to the score pane: the window shows and the image pane goes.
    imagePane->OnCmdMsg(CQuillora4View::kScanZoom50, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->GetZoomPercent(), 50);
    EXPECT_EQ(splitter.GetPaneCount(), 1);
    EXPECT_EQ(window->GetFirstValidOwner(), scorePane);
    EXPECT_TRUE(Checked(CQuillora4View::kScanShowHide));
    EXPECT_TRUE(Checked(CQuillora4View::kScanZoom50));
    EXPECT_FALSE(Checked(CQuillora4View::kScanZoomNormal));

    // The page under the pointer, its point in the middle of the window; the picture is black on yellow.
    scorePane->ShowScanPoint(0, 430, 600);
    EXPECT_EQ(scorePane->GetScanPageIndex(), 0);
    window->resize(256, 256);
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(window->HasImage());
    EXPECT_EQ(scorePane->GetScanPicture().width(), 425); // 850 pixels at 50 %
    int ink = 0, paper = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            ink += shot.pixel(x, y) == qRgb(0, 0, 0);
            paper += shot.pixel(x, y) == qRgb(255, 255, 192);
        }
    EXPECT_GT(paper, 20000);
    EXPECT_GT(ink, 100);
    QPainter idle;
    EXPECT_EQ(scorePane->OnZoomWndErase(idle, 1), 1); // the picture covers the background
    EXPECT_EQ(scorePane->OnZoomWndErase(idle, 0), 0);

    // The window beside the score, as a user sees it.
    scorePane->OnDraw();
    const QImage score = scorePane->GetBackBuffer();
    QImage both(score.width() + shot.width() + 8, std::max(score.height(), shot.height()),
                QImage::Format_RGB32);
    both.fill(qRgb(90, 90, 90));
    {
        QPainter painter(&both);
        painter.drawImage(0, 0, score);
        painter.drawImage(score.width() + 8, 0, shot);
    }
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/scan-view-beside-score.png";
    ASSERT_TRUE(both.save(QString::fromStdString(path)));

    // No page under the pointer empties the window; Show/Hide hides it and splits the frame again.
    scorePane->ShowScanPoint(-1, 0, 0);
    EXPECT_FALSE(window->HasImage());
    scorePane->OnCmdMsg(CQuillora4View::kScanShowHide, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(splitter.GetPaneCount(), 2);
    EXPECT_FALSE(Checked(CQuillora4View::kScanZoom50)); // no zoom check while hidden
    // A zoom command on a hidden window shows it again at that zoom.
    scorePane->OnCmdMsg(CQuillora4View::kScanZoomNormal, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->GetZoomPercent(), 100);

    // The last view that holds the window goes: the window is emptied and hidden.
    scorePane->ShowScanPoint(0, 100, 100);
    window->grab();
    EXPECT_TRUE(window->HasImage());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the removed image pane goes
    ASSERT_EQ(splitter.GetPaneCount(), 1);
    delete scorePane;
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->HasImage());
}

TEST_F(ScanViewFixture, LongViewOpensTheWindowInASplitFrameAndHorizontalClosesIt) {
    scorePane->ApplyLayoutModeToScanView(CQuillora4View::kLongView);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(scorePane->IsScanViewOpenedByLayout());
    EXPECT_EQ(splitter.GetPaneCount(), 1);
    scorePane->ApplyLayoutModeToScanView(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(scorePane->IsScanViewOpenedByLayout());
    EXPECT_EQ(splitter.GetPaneCount(), 2);
    // A window the user opened stays when another layout is chosen.
    scorePane->OnCmdMsg(CQuillora4View::kScanShowHide, nullptr);
    scorePane->ApplyLayoutModeToScanView(1);
    EXPECT_TRUE(window->isVisible());
    // The Long View command takes the same steps and sets the score's layout mode.
    scorePane->OnCmdMsg(CQuillora4View::kScanShowHide, nullptr);
    QCoreApplication::processEvents();
    ASSERT_FALSE(window->isVisible());
    ASSERT_EQ(splitter.GetPaneCount(), 2);
    CCmdUI ui;
    EXPECT_TRUE(scorePane->OnCmdMsg(902, &ui));
    EXPECT_TRUE(ui.enabled);
    scorePane->OnCmdMsg(902, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(document.GetScore()->GetViewArrangement(), CQuillora4View::kLongView);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(scorePane->IsScanViewOpenedByLayout());
    scorePane->OnCmdMsg(904, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(document.GetScore()->GetViewArrangement(), 0);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ScanViewFixture, AReleaseAfterTheRecognisedLayoutWasLostOpensTheWindowOnce) {
    CScore* score = document.GetScore();
    score->SetParamDirect(0, 1);
    const QPoint point(400, 400);
    QTest::mousePress(scorePane, Qt::LeftButton, {}, point);
    score->SetParamDirect(0, 0); // a layout change while the button is down
    QTest::mouseRelease(scorePane, Qt::LeftButton, {}, point);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    window->hide();
    QTest::mouseClick(scorePane, Qt::LeftButton, {}, point);
    EXPECT_FALSE(window->isVisible());
    // A layout that was never the recognised one opens nothing either.
    QTest::mousePress(scorePane, Qt::LeftButton, {}, point);
    QTest::mouseRelease(scorePane, Qt::LeftButton, {}, point);
    EXPECT_FALSE(window->isVisible());
}

// A mouse event sent to a view at a client point.
void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
               QPoint point) {
    QMouseEvent event(type, QPointF(point), target->mapToGlobal(QPointF(point)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// The client point over the middle of staff i of the first page.
QPoint StaffPoint(CQuillora4View& pane, size_t i) {
    CScoreEditor* editor = pane.GetEditor();
    editor->CheckLayoutGeneration();
    CScorePainter& painter = editor->GetPainter();
    const PainterStaffRecord& staff = painter.GetPages()[0].staffs[i];
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    pane.GetScrollPosition(scrollX, scrollY);
    const int32_t x = painter.Dev(int64_t(staff.originX) + staff.width / 4);
    const int32_t y = painter.Dev((int64_t(staff.topPageY) + staff.bottomPageY) / 2);
    return QPoint(x - scrollX + pane.GetLeftStrip(), y - scrollY + pane.GetTopStrip());
}

struct ModeGuard {
    explicit ModeGuard(uint32_t mode) { CPaletteManager::Get().SetToolMode(mode); }
    ~ModeGuard() { CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert); }
};

TEST_F(ViewFixture, ZoomModeFitsABandOrZoomsAboutThePoint) {
    GiveScore();
    view->OnInitialUpdate();
    ModeGuard mode(CPaletteManager::ModeZoom);
    const double start = view->GetZoom();
    const QPoint from = StaffPoint(*view, 0);
    // A band of 200 x 120 pixels fits the window less its rulers.
    const QPoint to = from + QPoint(200, 120);
    SendMouse(view.get(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
    SendMouse(view.get(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
    SendMouse(view.get(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
    const double fit = std::min(double(view->GetClientWidth() - view->GetLeftStrip()) / 200,
                                double(view->GetClientHeight() - view->GetTopStrip()) / 120);
    EXPECT_NEAR(view->GetZoom(), start * fit, start * fit * 0.02);
    EXPECT_EQ(view->GetEditor()->GetDragState(), 0);

    // A band of 30 pixels zooms in by √2.
    view->SetZoom(start);
    view->ScrollTo(0, 0);
    QCoreApplication::processEvents();
    const QPoint again = StaffPoint(*view, 0);
    SendMouse(view.get(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, again);
    SendMouse(view.get(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, again + QPoint(30, 30));
    SendMouse(view.get(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, again + QPoint(30, 30));
    EXPECT_DOUBLE_EQ(view->GetZoom(), start * 1.4142135623730951);

    // A right press and release zoom out by 1/√2.
    const double before = view->GetZoom();
    const QPoint point = StaffPoint(*view, 0);
    SendMouse(view.get(), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, point);
    SendMouse(view.get(), QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, point);
    EXPECT_DOUBLE_EQ(view->GetZoom(), before * 0.7071067811865475);
}

TEST_F(ViewFixture, ABusyDocumentGetsNoEditorInput) {
    GiveScore();
    view->OnInitialUpdate();
    ModeGuard mode(CPaletteManager::ModeZoom);
    document.SetBusy(true);
    const QPoint point = StaffPoint(*view, 0);
    SendMouse(view.get(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, point);
    EXPECT_EQ(view->GetEditor()->GetDragState(), 0);
    EXPECT_EQ(view->GetEditor()->GetRubberBand(), nullptr);
    document.SetBusy(false);
}

// A key pressed during a Select drag ends the band; any key but Ctrl also drops the selection.
TEST_F(ViewFixture, AKeyDuringASelectDragEndsTheBandAndDropsTheSelectionUnlessItIsCtrl) {
    GiveScore();
    view->OnInitialUpdate();
    ModeGuard mode(CPaletteManager::ModeSelect);
    CScoreEditor* editor = view->GetEditor();
    CPart* part = document.GetScore()->GetPart(0);
    const QPoint from = StaffPoint(*view, 0) - QPoint(20, 20);
    const QPoint to = StaffPoint(*view, 1) + QPoint(150, 20);
    auto selectedCount = [&] {
        std::vector<CScoreObject*> selected;
        part->CollectSelection(selected);
        return selected.size();
    };
    auto drag = [&](bool release) {
        SendMouse(view.get(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
        SendMouse(view.get(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
        SendMouse(view.get(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
        if (release)
            SendMouse(view.get(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
    };
    auto key = [&](int code) {
        QKeyEvent press(QEvent::KeyPress, code,
                        code == Qt::Key_Control ? Qt::ControlModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &press);
    };
    struct Case {
        int key;
        bool keepsSelection;
    } cases[] = {{Qt::Key_Escape, false}, {Qt::Key_A, false}, {Qt::Key_Control, true}};
    for (const Case& c : cases) {
        // A first drag leaves a selection and its band; the second press selects again what that band held.
        drag(true);
        const size_t selected = selectedCount();
        ASSERT_GT(selected, 0u);
        drag(false);
        ASSERT_EQ(editor->GetDragState(), CScoreEditor::DragSymbolSelection);
        ASSERT_NE(editor->GetSelectionInProgress(), nullptr);
        key(c.key);
        EXPECT_EQ(editor->GetRubberBand(), nullptr) << c.key;
        EXPECT_EQ(editor->GetDragState(), 0) << c.key;
        EXPECT_EQ(editor->GetSelection() != nullptr, c.keepsSelection) << c.key;
        EXPECT_EQ(selectedCount(), c.keepsSelection ? selected : 0u) << c.key;
        SendMouse(view.get(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
        EXPECT_EQ(editor->GetDragState(), 0);
    }
    // Once the drag is over a key leaves the selection to the command it runs.
    drag(true);
    const size_t selected = selectedCount();
    key(Qt::Key_Escape);
    EXPECT_EQ(selectedCount(), selected);
    EXPECT_NE(editor->GetSelection(), nullptr);
}

TEST_F(TwoPaneFixture, HandModePansBothPanesByTheMouseDistance) {
    ModeGuard mode(CPaletteManager::ModeHand);
    scorePane->ZoomTo(scorePane->GetZoom() * 4, 0, 0, 0, true);
    QCoreApplication::processEvents();
    int32_t scoreX = 0, scoreY = 0, imageX = 0, imageY = 0;
    scorePane->ScrollTo(300, 300);
    imagePane->ScrollTo(300, 300);
    // The image pane takes Hand presses too.
    const QPoint start(200, 200);
    SendMouse(imagePane, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, start);
    SendMouse(imagePane, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, start + QPoint(-40, -25));
    SendMouse(imagePane, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, start + QPoint(-50, -30));
    SendMouse(imagePane, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, start + QPoint(-50, -30));
    scorePane->GetScrollPosition(scoreX, scoreY);
    imagePane->GetScrollPosition(imageX, imageY);
    EXPECT_EQ(std::make_pair(scoreX, scoreY), std::make_pair(350, 330));
    EXPECT_EQ(std::make_pair(imageX, imageY), std::make_pair(350, 330));
}

TEST_F(TwoPaneFixture, PageKeysMoveThePageAndHomeEndScrollBothPanes) {
    CScoreEditor* editor = scorePane->GetEditor();
    auto key = [](QWidget* target, int code) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    };
    ASSERT_EQ(editor->GetPageIndex(), 0);
    key(scorePane, Qt::Key_PageDown);
    EXPECT_EQ(editor->GetPageIndex(), 1);
    int32_t x = 0, y = 0;
    scorePane->GetScrollPosition(x, y);
    const auto origin = editor->GetCurrentPageOrigin();
    EXPECT_EQ(y, std::min(origin.second, scorePane->GetMaxScrollPos(CScrView::kVert)));
    // The image pane hands its keys to the score pane.
    key(imagePane, Qt::Key_PageDown);
    EXPECT_EQ(editor->GetPageIndex(), 2);
    key(scorePane, Qt::Key_PageUp);
    EXPECT_EQ(editor->GetPageIndex(), 1);

    int32_t imageX = 0, imageY = 0;
    key(scorePane, Qt::Key_End);
    scorePane->GetScrollPosition(x, y);
    imagePane->GetScrollPosition(imageX, imageY);
    EXPECT_EQ(y, scorePane->GetMaxScrollPos(CScrView::kVert));
    EXPECT_EQ(imageY, imagePane->GetMaxScrollPos(CScrView::kVert));
    EXPECT_GT(y, 0);
    key(scorePane, Qt::Key_Home);
    scorePane->GetScrollPosition(x, y);
    imagePane->GetScrollPosition(imageX, imageY);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(imageY, 0);
}

} // namespace
