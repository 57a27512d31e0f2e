// The score window's menus and the score-properties menu, offscreen in a main window, on the layout fixture.

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "app/QLStatusBar.h"
#include "app/Quillora4Doc.h"
#include "app/TitleMenu.h"
#include "app/ZudFrame.h"
#include "platform/UiRequests.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/NoteInsertPreview.h"
#include "score/layout/ScorePainter.h"
#include "score/model/BarlineChunk.h"
#include "score/model/Chunk.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "ui/image/ImageView.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/PasteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreSelection.h"

namespace {

class CMenuPreferences : public IPropertiesOwner {
public:
    CMenuPreferences() { RegisterProgramSettings(*this); }
};

// A main window with one score window (the fixture's score, laid out) as the active document window. The
// editor reads a palette manager of the test's own.
class ScoreMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        document.SetScore(std::move(fixture.score));
        // New objects take ids after the fixture's, as after opening a file.
        document.GetIdCounter()->store(fixture.counter.load());
        document.GetScore()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        view = OpenScoreWindow(*frame, document, preferences, &palette, &zud);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override { frame.reset(); }

    void Activate(QMdiSubWindow* window) {
        frame->GetMdiArea()->setActiveSubWindow(window);
        QCoreApplication::processEvents();
    }
    QAction* Item(uint32_t id) const {
        return frame->findChild<QAction*>(QString("menu129command%1").arg(id));
    }
    QMenu* Menu(uint32_t titleId) const { return frame->findChild<QMenu*>(QString("menu%1").arg(titleId)); }
    // The menu's items take their state as the menu opens.
    void Open(uint32_t titleId) const { emit Menu(titleId)->aboutToShow(); }
    std::vector<std::string> VisibleTitles() const {
        std::vector<std::string> titles;
        for (QAction* action : frame->menuBar()->actions())
            if (action->isVisible())
                titles.push_back(action->text().toStdString());
        return titles;
    }
    // An undoable change of the score, through the document's transaction.
    void EditTheScore() {
        COperationTransaction* transaction = document.GetTransaction();
        transaction->Begin(44043);
        ASSERT_TRUE(
            document.GetScore()->SetParam(transaction, 0, document.GetScore()->GetParam(0) != 0 ? 0 : 1));
        transaction->End();
    }

    static constexpr uint32_t kEdit = 47397, kTools = 47398, kNotation = 47399, kScore = 47400;

    FixtureScore fixture;
    CQuillora4Doc document;
    CMenuPreferences preferences;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CZudFrame* zud = nullptr;
    CQuillora4View* view = nullptr;
};

} // namespace

TEST_F(ScoreMenusTest, TheScoreWindowShowsEditToolsAndNotationWithTheirTextsAndKeys) {
    EXPECT_EQ(VisibleTitles(), (std::vector<std::string>{"&File", "&Edit", "&Tools", "Nota&tion", "&Score",
                                                         "&Playback", "&View", "&Window", "&Help"}));
    // Keys with a modifier, and Del, are the items' shortcuts; a plain letter and "Right Click" are only
    // shown beside the text (typing a letter is the editor's key entry).
    struct SRow {
        uint32_t id;
        const char* text;
        const char* shortcut;
        uint32_t menu;
    };
    const SRow rows[] = {
        {57643, "&Undo", "Ctrl+Z", kEdit},
        {57644, "&Redo", "Ctrl+Y", kEdit},
        {57635, "Cu&t", "Ctrl+X", kEdit},
        {57634, "&Copy", "Ctrl+C", kEdit},
        {57637, "&Paste", "Ctrl+V", kEdit},
        {57639, "Paste &Replace", "Ctrl+R", kEdit},
        {57632, "&Delete", "Del", kEdit},
        {57642, "Select &All", "Ctrl+A", kEdit},
        {32834, "&Insert", "", kTools},
        {32836, "Delete by &Group", "", kTools},
        {32855, "S&elect", "", kTools},
        {375, "&Zoom", "Ctrl+Q", kTools},
        {32957, "Nudge mode", "", kTools},
        {33186, "&Properties", "", kTools},
        {33207, "&Hand", "", kTools},
        {32776, "&Beam Notes\tB", "", kNotation},
        {32837, "&Flip Stem\tS", "", kNotation},
        {32936, "Split Voices\tH", "", kNotation},
        {32901, "&Vertical Alignment\tY", "", kNotation},
        {63502, "&Swap Stems\tL", "", kNotation},
        {63547, "Change Half-beam Direction\tF", "", kNotation},
        {32900, "&Delete Selected Articulations\tG", "", kNotation},
        {32892, "Restore Defa&ult Voices", "Ctrl+U", kNotation},
        {63546, "Apply auto beaming", "", kNotation},
        {63545, "Apply auto spacing", "", kNotation},
        {63594, "Align to bottom", "", kNotation},
        {32808, "&Next Page", "", kNotation},
        {32807, "&Previous Page", "", kNotation},
        {32821, "Score Properties...\tRight Click", "", kNotation},
        {35024, "Document Preferences", "", kNotation},
        {32851, "&Transpose", "Ctrl+T", kScore},
        {32819, "&System Manager...", "Ctrl+M", kScore},
        {32939, "Part &Linking...", "Ctrl+L", kScore},
        {35025, "Staff Spacing...", "", kScore},
        {32816, "&Instrument Templates...", "Ctrl+F", kScore},
        {35027, "Staff Properties", "", kScore},
        {22446, "Percussion Map...", "", kScore},
        {22466, "Generate Drum Pattern", "", kScore},
        {33212, "Te&xt Styles...", "", kScore},
    };
    for (const SRow& row : rows) {
        QAction* item = Item(row.id);
        ASSERT_NE(item, nullptr) << row.id;
        EXPECT_EQ(item->text().toStdString(), row.text) << row.id;
        EXPECT_EQ(item->shortcut(), QKeySequence(row.shortcut)) << row.id;
        EXPECT_EQ(item->parent(), Menu(row.menu)) << row.id;
    }
    EXPECT_EQ(Item(57632)->shortcut(), QKeySequence(Qt::Key_Delete));

    // The Tools menu checks the mode in effect, and only it.
    palette.SetExclusiveMode(CPaletteManager::ModeInsert);
    Open(kTools);
    for (uint32_t id : {32834u, 32836u, 32855u, 375u, 32957u, 33186u, 33207u}) {
        EXPECT_TRUE(Item(id)->isCheckable()) << id;
        EXPECT_EQ(Item(id)->isChecked(), id == 32834u) << id;
    }
    // Every item is enabled or says why not.
    for (uint32_t menu : {kEdit, kTools, kNotation, kScore}) {
        Open(menu);
        for (QAction* item : Menu(menu)->actions())
            EXPECT_TRUE(item->isSeparator() || item->isEnabled() || !item->statusTip().isEmpty())
                << item->data().toUInt();
    }
    Open(kNotation);
    for (uint32_t id : {32776u, 32837u, 32936u, 32901u, 63502u, 63547u, 32900u, 32892u, 63546u, 63545u,
                        63594u, 32808u, 32821u, 35024u})
        EXPECT_TRUE(Item(id)->isEnabled()) << id;
    EXPECT_FALSE(Item(32807)->isEnabled()); // no page before the first
    EXPECT_EQ(Item(32807)->statusTip().toStdString(), "This is the first page");
    Item(32808)->trigger();
    EXPECT_EQ(view->GetEditor()->GetPageIndex(), 1);
    EXPECT_EQ(view->GetStatusText(1), " Page 2 / 3");
    Open(kNotation);
    EXPECT_TRUE(Item(32807)->isEnabled());

    // Without a score window the menus go.
    zud->CloseWithoutAsking();
    zud = nullptr;
    view = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(VisibleTitles(), (std::vector<std::string>{"&File", "&View", "&Window", "&Help"}));
}

TEST_F(ScoreMenusTest, CutCopyAndDeleteNeedASelection) {
    ASSERT_EQ(view->GetEditor()->GetSelection(), nullptr);
    Open(kEdit);
    for (uint32_t id : {57635u, 57634u, 57632u}) {
        EXPECT_FALSE(Item(id)->isEnabled()) << id;
        EXPECT_EQ(Item(id)->statusTip().toStdString(), "Needs a selection") << id;
    }
    EXPECT_TRUE(Item(57642)->isEnabled()); // Select All
    // The main window's tool-box buttons of the same commands follow the score view.
    frame->UpdateToolBoxes();
    EXPECT_FALSE(frame->GetAction(57635)->isEnabled());
    EXPECT_EQ(frame->GetAction(57635)->statusTip().toStdString(), "Needs a selection");
}

TEST_F(ScoreMenusTest, UndoAndRedoFollowTheHistoryFromTheMenuAndTheKeys) {
    // An image window's menus exist beside the score window's, with the same keys for Undo and Redo.
    auto* image = new CImageFrame;
    frame->GetMdiArea()->addSubWindow(image);
    image->show();
    Activate(image);
    Activate(zud);
    ASSERT_EQ(frame->GetDocumentMenus(CImageFrame::kMenuId).size(), 5u);

    CScore* score = document.GetScore();
    const std::vector<uint8_t> original = SaveScoreBytes(*score);
    Open(kEdit);
    EXPECT_FALSE(Item(57643)->isEnabled());
    EXPECT_EQ(Item(57643)->statusTip().toStdString(), "Nothing to undo");
    EXPECT_FALSE(Item(57644)->isEnabled());

    EditTheScore();
    const std::vector<uint8_t> edited = SaveScoreBytes(*score);
    ASSERT_NE(edited, original);
    Open(kEdit);
    EXPECT_TRUE(Item(57643)->isEnabled());
    EXPECT_FALSE(Item(57644)->isEnabled());

    // Undo lays the score out again and the editor follows the new layout.
    const int32_t generation = score->GetLayoutGeneration();
    Item(57643)->trigger();
    EXPECT_EQ(SaveScoreBytes(*score), original);
    EXPECT_NE(score->GetLayoutGeneration(), generation);
    EXPECT_TRUE(view->GetEditor()->IsLayoutCurrent());
    Open(kEdit);
    EXPECT_FALSE(Item(57643)->isEnabled());
    EXPECT_TRUE(Item(57644)->isEnabled());
    Item(57644)->trigger();
    EXPECT_EQ(SaveScoreBytes(*score), edited);

    // The same through Ctrl+Z and Ctrl+Y on the score view, after the menu closed with Redo greyed.
    Open(kEdit);
    ASSERT_FALSE(Item(57644)->isEnabled());
    emit Menu(kEdit)->aboutToHide();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(SaveScoreBytes(*score), original);
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(SaveScoreBytes(*score), edited);
    // With nothing to redo the key does nothing.
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(SaveScoreBytes(*score), edited);
    EXPECT_EQ(document.GetHistory().CountRedoable(), 0);
}

TEST_F(ScoreMenusTest, ToolModesAreCheckedAndTheTogglesGiveThePreviousModeBack) {
    // Each step runs one Tools command; the mode after it, with the Auto-Beaming modifier kept throughout.
    palette.SetToolMode(CPaletteManager::ModeHand | CPaletteManager::AutoBeaming);
    struct SStep {
        uint32_t command;
        uint32_t mode;
    };
    const SStep steps[] = {
        {32855, CPaletteManager::ModeSelect},     // Select on, Hand saved
        {32855, CPaletteManager::ModeHand},       // Select off: Hand back
        {32855, CPaletteManager::ModeSelect},     // Select on, Hand saved
        {32957, CPaletteManager::ModeNudge},      // Nudge on, Select saved
        {32957, CPaletteManager::ModeSelect},     // Nudge off: Select back
        {32855, CPaletteManager::ModeInsert},     // Select off, but Select is what was saved: Insert
        {375, CPaletteManager::ModeZoom},         // Zoom on, Insert saved
        {33186, CPaletteManager::ModeProperties}, // a plain mode replaces the toggle's
        {375, CPaletteManager::ModeZoom},         // Zoom on, Properties saved
        {375, CPaletteManager::ModeProperties},   // Zoom off
        {32836, CPaletteManager::ModeDeleteByGroup},
        {32834, CPaletteManager::ModeInsert},
        {33207, CPaletteManager::ModeHand},
    };
    const std::pair<uint32_t, uint32_t> items[] = {
        {32834, CPaletteManager::ModeInsert}, {32836, CPaletteManager::ModeDeleteByGroup},
        {32855, CPaletteManager::ModeSelect}, {375, CPaletteManager::ModeZoom},
        {32957, CPaletteManager::ModeNudge},  {33186, CPaletteManager::ModeProperties},
        {33207, CPaletteManager::ModeHand}};
    int index = 0;
    for (const SStep& step : steps) {
        Open(kTools);
        Item(step.command)->trigger();
        EXPECT_EQ(palette.GetToolMode(), step.mode | CPaletteManager::AutoBeaming) << "step " << index;
        Open(kTools);
        for (const auto& [id, mode] : items)
            EXPECT_EQ(Item(id)->isChecked(), mode == step.mode) << "step " << index << " item " << id;
        ++index;
    }
}

TEST_F(ScoreMenusTest, FlipStemWithNothingSelectedInvertsTheStemBits) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0x1, 0x2}, {0x2, 0x1}, {0x0, 0x3}, {0x3, 0x0}};
    for (const auto& [before, after] : cases) {
        palette.SetToolMode(CPaletteManager::ModeInsert | before);
        Open(kNotation);
        Item(32837)->trigger();
        EXPECT_EQ(palette.GetToolMode(), CPaletteManager::ModeInsert | after) << before;
    }
}

TEST_F(ScoreMenusTest, ARightPressOpensTheScorePropertiesMenuInTheModesWithoutATool) {
    struct SCase {
        uint32_t mode;
        uint32_t tool;
        bool opens;
    };
    const SCase cases[] = {
        {CPaletteManager::ModeProperties, 0, true},    {CPaletteManager::ModeProperties, 16403, true},
        {CPaletteManager::ModeInsert, 0, true},        {CPaletteManager::ModeInsert, 16403, false},
        {CPaletteManager::ModeDeleteByGroup, 0, true}, {CPaletteManager::ModeDeleteByGroup, 16403, false},
        {CPaletteManager::ModeSelect, 0, false},       {CPaletteManager::ModeZoom, 0, false},
        {CPaletteManager::ModeHand, 0, false},         {CPaletteManager::ModeNudge, 0, false},
    };
    for (const SCase& c : cases) {
        palette.SetToolMode(c.mode);
        palette.SetCurrentTool(c.tool);
        EXPECT_EQ(view->OpensScorePropertiesMenu(), c.opens)
            << std::hex << c.mode << " " << std::dec << c.tool;
    }
}

TEST_F(ScoreMenusTest, TheScorePropertiesMenuHasItsTitleAndOnlyTheSystemAndOssiaEntriesWork) {
    std::unique_ptr<CTitleMenu> menu = view->CreateScorePropertiesMenu();
    ASSERT_FALSE(menu->actions().isEmpty());
    QAction* title = menu->actions().first();
    EXPECT_EQ(title, menu->GetTitleAction());
    EXPECT_EQ(title->text().toStdString(), "Score Properties");
    EXPECT_FALSE(title->isEnabled());
    EXPECT_TRUE(title->font().bold());

    // Every entry, in order, with the submenu it sits in.
    std::vector<std::string> texts;
    std::vector<QAction*> entries;
    for (QAction* action : menu->actions()) {
        if (action == title)
            continue;
        if (action->menu() == nullptr) {
            texts.push_back(action->text().toStdString());
            entries.push_back(action);
            continue;
        }
        texts.push_back(action->text().toStdString() + ":");
        for (QAction* inner : action->menu()->actions()) {
            texts.push_back(inner->text().toStdString());
            entries.push_back(inner);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Line/Staff Spacing",
                                               "Staff Properties",
                                               "&Bracketing:",
                                               "None",
                                               "Brace",
                                               "Grand Staff",
                                               "System Manager...\tCtrl+M",
                                               "Part &Linking...\tCtrl+L",
                                               "Add empty pages...",
                                               "System:",
                                               "Insert above",
                                               "Insert below",
                                               "Remove",
                                               "Staff / Part:",
                                               "Insert...",
                                               "Remove",
                                               "Ossia:",
                                               "Insert above",
                                               "Insert below",
                                               "Remove",
                                               "Go To...\tCtrl+G"}));
    for (QAction* entry : entries) {
        const uint32_t id = entry->data().toUInt();
        // The system entries, Bracketing, the System Manager, Part Linking, Add empty pages, Go To and
        // Line/Staff Spacing and Staff Properties work on a ready score.
        if (id == 32827 || id == 32830 || id == 32833 || id == 33213 || id == 33214 || id == 32951 ||
            id == 32952 || id == 32953 || id == 32819 || id == 32939 || id == 906 || id == 32876 ||
            id == 35025 || id == 35027) {
            EXPECT_TRUE(entry->isEnabled()) << id;
        } else if (id == 32921) { // Staff / Part Remove follows the editor's test
            EXPECT_EQ(entry->isEnabled(), view->GetEditor()->CanRemoveStaff());
        } else if (id == 32917) { // Staff / Part Insert too
            EXPECT_EQ(entry->isEnabled(), view->GetEditor()->CanInsertStaff());
        } else {
            EXPECT_FALSE(entry->isEnabled()) << id;
        }
        if (!entry->isEnabled()) {
            EXPECT_FALSE(entry->statusTip().isEmpty()) << id;
        }
    }

    // System > Insert below runs on the editor and lays the score out again.
    CScore* score = document.GetScore();
    const int32_t generation = score->GetLayoutGeneration();
    menu->findChild<QAction*>("menu22502command32830")->trigger();
    EXPECT_NE(score->GetLayoutGeneration(), generation);
}

TEST_F(ScoreMenusTest, TheScorePropertiesCommandOpensTheMenuInsideTheView) {
    // The pointer far outside the window: the menu opens at the nearest point of the view.
    QCursor::setPos(QPoint(-500, -500));
    QString title;
    QPoint at;
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<CTitleMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr)
            return;
        title = popup->GetTitle();
        at = popup->pos();
        const std::string path = std::string(QUILLORA_BUILD_DIR) + "/score-properties-menu.png";
        EXPECT_TRUE(popup->grab().save(QString::fromStdString(path)));
        std::printf("score-properties menu: %s\n", path.c_str());
        popup->close();
    });
    Open(kNotation);
    Item(32821)->trigger();
    EXPECT_EQ(title.toStdString(), "Score Properties");
    const QRect client(view->mapToGlobal(QPoint(0, 0)), view->size());
    EXPECT_TRUE(client.contains(at)) << at.x() << "," << at.y();
}

namespace {

// Answers the paste options dialog: "Insert new bars", pasted before the barline, OK.
class CPasteOptionsAnswerer : public IUiAnswerer {
public:
    SUiAnswer Answer(const SUiQuestion& question) override {
        asked.push_back(question.caption);
        SUiAnswer answer;
        answer.button = 1;
        answer.paths = {"Insert new bars", "Paste before the barline"};
        return answer;
    }
    std::vector<std::string> asked;
};

void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
               QPoint point) {
    QMouseEvent event(type, QPointF(point), target->mapToGlobal(QPointF(point)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

void SaveShot(QWidget* widget, const char* name) {
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
    EXPECT_TRUE(widget->grab().toImage().save(QString::fromStdString(path)));
    std::printf("%s: %s\n", name, path.c_str());
}

} // namespace

// A user's session through the window: Select from the Tools menu, a drag over the first two bars of both
// staves, Ctrl+C, Ctrl+V and a click on a later barline (the paste options answered by script), then Ctrl+Z
// and Ctrl+Y.
TEST_F(ScoreMenusTest, ASessionSelectsCopiesAndPastesAtABarlineThenUndoesAndRedoes) {
    static const int font = QFontDatabase::addApplicationFont(QUILLORA_MUSIC_FONT);
    (void)font;
    CPasteManager clipboard;
    view->SetPasteManager(&clipboard);
    zud->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_GT(view->width(), 600) << view->width();
    CScore* score = document.GetScore();
    CSystemManager* grid = score->GetPart(0)->GetSystemManager();
    const int columns = grid->GetSystemCount();
    const std::vector<uint8_t> original = SaveScoreBytes(*score);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    view->setFocus();

    Open(kTools);
    Item(32855)->trigger();
    ASSERT_EQ(palette.GetToolMode() & CPaletteManager::ExclusiveModes, CPaletteManager::ModeSelect);

    // The client point of a page point of the first page.
    CScoreEditor* editor = view->GetEditor();
    editor->CheckLayoutGeneration();
    CScorePainter& painter = editor->GetPainter();
    auto client = [&](int64_t x, int64_t y) {
        int32_t scrollX = 0;
        int32_t scrollY = 0;
        view->GetScrollPosition(scrollX, scrollY);
        return QPoint(painter.Dev(x) - scrollX + view->GetLeftStrip(),
                      painter.Dev(y) - scrollY + view->GetTopStrip());
    };
    // The first printed system: its treble and bass staff records; three bars share its width.
    const PainterStaffRecord treble = painter.GetPages()[0].staffs[0];
    const PainterStaffRecord bass = painter.GetPages()[0].staffs[1];
    const QPoint from = client(treble.originX, treble.topPageY) - QPoint(4, 12);
    const QPoint to =
        client(int64_t(treble.originX) + treble.width * 62 / 100, bass.bottomPageY) + QPoint(0, 12);
    SendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
    for (int step = 1; step <= 4; ++step)
        SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, from + (to - from) * step / 4);
    SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
    view->repaint();
    SaveShot(view, "selection-drag.png");
    SendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
    ASSERT_NE(editor->GetSelection(), nullptr);
    EXPECT_EQ(editor->GetSelection()->GetKind(), CScoreSelection::KindSymbols);
    // Both staves of bars 1 and 2 hold selected symbols, bar 3 none.
    auto selectedIn = [&](int column, int staff) {
        std::vector<CScoreObject*> objects;
        grid->GetSystem(column)->GetMeasure(staff)->CollectObjects(objects);
        size_t selected = 0;
        for (const CScoreObject* object : objects)
            selected += object->IsSelected();
        return selected;
    };
    for (int column : {0, 1})
        for (int staff : {0, 1})
            EXPECT_GT(selectedIn(column, staff), 0u) << column << " " << staff;
    EXPECT_EQ(selectedIn(2, 0) + selectedIn(2, 1), 0u);

    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    ASSERT_FALSE(clipboard.IsEmpty());
    EXPECT_EQ(clipboard.GetClipboardPart()->GetSystemManager()->GetSystemCount(), 2);
    EXPECT_EQ(SaveScoreBytes(*score), original); // copying changes nothing

    // Ctrl+V chooses Paste mode; a click on the barline after bar 6 pastes the two bars before it.
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(palette.GetToolMode() & CPaletteManager::ExclusiveModes, CPaletteManager::ModePaste);
    editor->CheckLayoutGeneration();
    // The pointer finds the barline at the end of the second printed system (after bar 6).
    const PainterStaffRecord second = painter.GetPages()[0].staffs[2];
    const int64_t lineEnd = int64_t(second.originX) + second.width;
    const int64_t middle = (int64_t(second.topPageY) + second.bottomPageY) / 2;
    QPoint onBarline;
    for (int dx = -8; dx <= 8 && onBarline.isNull(); ++dx) {
        const QPoint point = client(lineEnd, middle) + QPoint(dx, 0);
        SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, point);
        const CChunkHitRect* hit = editor->GetCurrentHitRect();
        if (hit != nullptr && hit->GetChunk() == grid->GetSystem(5)->GetRightBarline())
            onBarline = point;
    }
    ASSERT_FALSE(onBarline.isNull());
    CPasteOptionsAnswerer answerer;
    SetUiAnswerer(&answerer);
    SendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, onBarline);
    SendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, onBarline);
    SetUiAnswerer(nullptr);
    EXPECT_EQ(answerer.asked, (std::vector<std::string>{"Paste options dialog"}));
    ASSERT_EQ(grid->GetSystemCount(), columns + 2);
    // The new bars 7 and 8 hold bars 1 and 2 with every head of their chords.
    auto heads = [&](int column) {
        size_t count = 0;
        for (int staff : {0, 1}) {
            std::vector<CScoreObject*> objects;
            grid->GetSystem(column)->GetMeasure(staff)->CollectObjects(objects);
            for (const CScoreObject* object : objects)
                count += object->GetTag() == MakeTag("note");
        }
        return count;
    };
    EXPECT_EQ(heads(6), heads(0));
    EXPECT_EQ(heads(7), heads(1));
    EXPECT_GT(heads(6), 0u);
    const std::vector<uint8_t> pasted = SaveScoreBytes(*score);
    view->repaint();
    SaveShot(view, "paste-at-barline.png");
    EXPECT_EQ(document.GetHistory().CountUndoable(), 1);

    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid->GetSystemCount(), columns);
    EXPECT_EQ(SaveScoreBytes(*score), original);
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(SaveScoreBytes(*score), pasted);
    // The same drag again, in Select mode, then Cut: the bars go to the clipboard and are emptied in one undo
    // step 44043; undo gives them back and redo empties them again.
    Open(kTools);
    Item(32855)->trigger();
    SendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
    for (int step = 1; step <= 4; ++step)
        SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, from + (to - from) * step / 4);
    SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
    SendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
    const std::vector<uint8_t> beforeCut = SaveScoreBytes(*score);
    Open(kEdit);
    ASSERT_TRUE(Item(57635)->isEnabled());
    Item(57635)->trigger();
    emit Menu(kEdit)->aboutToHide();
    ASSERT_NE(document.GetHistory().GetCurrent(), nullptr);
    EXPECT_EQ(document.GetHistory().GetCurrent()->GetLabel(), 44043u);
    EXPECT_EQ(document.GetHistory().CountUndoable(), 2);
    EXPECT_EQ(clipboard.GetClipboardPart()->GetSystemManager()->GetSystemCount(), 2);
    const std::vector<uint8_t> cut = SaveScoreBytes(*score);
    EXPECT_NE(cut, beforeCut);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(SaveScoreBytes(*score), beforeCut);
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(SaveScoreBytes(*score), cut);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(SaveScoreBytes(*score), beforeCut);
    score->GetPart(0)->DeselectAll();
    EXPECT_EQ(SaveScoreBytes(*score), pasted);
    palette.SetToolMode(CPaletteManager::ModeInsert);
}

namespace {

// Answers every question with button 1 and the given check state, recording the texts asked.
class CTickingAnswerer : public IUiAnswerer {
public:
    explicit CTickingAnswerer(int checkState) : m_checkState(checkState) { SetUiAnswerer(this); }
    ~CTickingAnswerer() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        asked.push_back(question.text);
        SUiAnswer answer;
        answer.checkState = m_checkState;
        return answer;
    }
    std::vector<std::string> asked;

private:
    int m_checkState;
};

} // namespace

// The tool, controller and display rows: each command's enabling and check mark from the state it reads, and
// what running it changes.
TEST_F(ScoreMenusTest, ToolAndDisplayRowsFollowTheirStateAndChangeIt) {
    CScore* score = document.GetScore();
    auto state = [this](uint32_t id) {
        CCmdUI ui;
        EXPECT_TRUE(view->UpdateCommand(id, ui)) << id;
        return std::pair{ui.enabled, ui.checked};
    };
    constexpr uint8_t kChecked = CPaletteManager::ToolCheckedBits | CPaletteManager::ToolExclusive;
    constexpr uint8_t kEnabled = CPaletteManager::ToolEnabled | CPaletteManager::ToolExclusive;
    struct SRow {
        const char* name;
        uint32_t id;
        std::function<void()> before;
        bool enabled;
        int checked;
        bool run;
        std::function<bool()> after; // what running it changed
    };
    const SRow rows[] = {
        {"a checked palette tool", 16403, [&] { palette.SetToolState(16403, kChecked); }, true, 1, false, {}},
        {"an enabled palette tool",
         16403,
         [&] { palette.SetToolState(16403, kEnabled); },
         true,
         0,
         false,
         {}},
        {"a disabled palette tool",
         16411,
         [&] { palette.SetToolState(16411, CPaletteManager::ToolSelected); },
         false,
         0,
         false,
         {}},
        {"a palette tool sets Insert", 16403,
         [&] {
             palette.SetToolState(16403, kEnabled);
             palette.SetToolMode(CPaletteManager::ModeHand);
         },
         true, 0, true, [&] { return palette.GetToolMode() == CPaletteManager::ModeInsert; }},
        {"Lyric with lyrics shown",
         16530,
         [&] {
             palette.SetToolState(16530, kEnabled);
             document.SetPreferenceInt(8247, 0);
         },
         true,
         0,
         false,
         {}},
        {"Lyric with lyrics hidden", 16530, [&] { document.SetPreferenceInt(8247, 1); }, false, 0, false, {}},
        {"Voice Color without colouring by voice",
         32839,
         [&] { preferences.SetSettingDword(160, 3); },
         false,
         0,
         false,
         {}},
        {"Voice Color colouring by voice",
         32839,
         [&] {
             preferences.SetSettingDword(160, 1);
             palette.SetToolMode(CPaletteManager::ModeVoiceColour);
         },
         true,
         1,
         false,
         {}},
        {"voice item 3",
         302,
         {},
         true,
         -1,
         true,
         [&] { return view->GetEditor()->GetCurrentVoice() == 3 && frame->GetVoiceButtonVoice() == 3; }},
        {"Auto-Beaming on", 63506, [&] { palette.SetToolMode(CPaletteManager::ModeInsert); }, true, 0, true,
         [&] {
             return palette.GetToolMode() == (CPaletteManager::ModeInsert | CPaletteManager::AutoBeaming);
         }},
        {"Auto-Beaming off",
         63506,
         {},
         true,
         1,
         true,
         [&] { return palette.GetToolMode() == CPaletteManager::ModeInsert; }},
        {"Auto-Spacing on",
         63505,
         {},
         true,
         0,
         true,
         [&] {
             return palette.GetToolMode() == (CPaletteManager::ModeInsert | CPaletteManager::AutoSpacing);
         }},
        {"Auto-Spacing off",
         63505,
         {},
         true,
         1,
         true,
         [&] { return palette.GetToolMode() == CPaletteManager::ModeInsert; }},
        {"Esc", 2, [&] { palette.SetCurrentTool(16403); }, true, -1, true,
         [&] {
             return palette.GetToolMode() == CPaletteManager::ModeProperties && palette.GetCurrentTool() == 0;
         }},
        {"D with Dot current swaps to Delete by Group", 32848,
         [&] {
             palette.SetCurrentTool(16432);
             palette.SetToolMode(CPaletteManager::ModeInsert);
         },
         true, -1, true, [&] { return palette.GetToolMode() == CPaletteManager::ModeDeleteByGroup; }},
        {"D again swaps back",
         32848,
         {},
         true,
         -1,
         true,
         [&] { return palette.GetToolMode() == CPaletteManager::ModeInsert; }},
        {"D with Dot current in Hand mode sets Insert", 32848,
         [&] { palette.SetToolMode(CPaletteManager::ModeHand); }, true, -1, true,
         [&] { return palette.GetToolMode() == CPaletteManager::ModeInsert; }},
        {"X sets Delete by Group", 32878, [&] { palette.SetCurrentTool(16403); }, true, -1, true,
         [&] {
             return palette.GetToolMode() == CPaletteManager::ModeDeleteByGroup &&
                    palette.GetCurrentTool() == 16403;
         }},
        {"X again puts the tool aside",
         32878,
         {},
         true,
         -1,
         true,
         [&] { return palette.GetCurrentTool() == 0; }},
        {"A with a quarter does nothing", 32850,
         [&] {
             palette.SetCurrentTool(16403);
             palette.SetToolMode(CPaletteManager::ModeInsert);
         },
         true, -1, true,
         [&] { return palette.GetCurrentTool() == 16403 && palette.FirstSelected(16410, 16412) == 0; }},
        {"Measure Numbers off keeps the numbering", 63591, [&] { document.SetPreferenceInt(8243, 1); }, true,
         1, true, [&] { return document.GetPreferenceInt(8243) == 0 && document.GetSettingInt(8299) == 1; }},
        {"Measure Numbers on gives it back",
         63591,
         {},
         true,
         0,
         true,
         [&] { return document.GetPreferenceInt(8243) == 1; }},
        {"Part Numbers", 63583, [&] { document.SetPreferenceInt(8240, 0); }, true, 0, true,
         [&] { return document.GetPreferenceInt(8240) == 4 && document.IsModified(); }},
        {"1st System Abbreviations",
         63585,
         {},
         true,
         0,
         true,
         [&] { return document.GetPreferenceInt(8240) == 3; }},
        {"Error Measures off", 32960, [&] { document.SetPreferenceBool(8252, true); }, true, 1, true,
         [&] { return !document.GetPreferenceBool(8252); }},
        {"Play as written on", 32770, [&] { document.SetPreferenceInt(8321, 0); }, true, 0, true,
         [&] { return document.GetPreferenceInt(8321) == 1; }},
        {"Play as written off",
         32770,
         {},
         true,
         1,
         true,
         [&] { return document.GetPreferenceInt(8321) == 0; }},
        {"lyrics hidden", 63544, [&] { document.SetPreferenceInt(8247, 0); }, true, 0, true,
         [&] { return document.GetPreferenceInt(8247) == 1; }},
        {"Active Staff off", 32918, [&] { preferences.SetPreferenceBool(65, true); }, true, 1, true,
         [&] { return !preferences.GetPreferenceBool(65); }},
        {"Color by Part", 117, [&] { preferences.SetSettingDword(160, 0x100); }, true, 0, true,
         [&] { return preferences.GetSettingDword(160) == 0x102; }},
        {"Voice Visibility with colouring on",
         33189,
         {},
         true,
         -1,
         true,
         [&] { return preferences.GetSettingDword(160) == 0x100; }},
        {"Voice Visibility with colouring off",
         33189,
         {},
         true,
         -1,
         true,
         [&] { return preferences.GetSettingDword(160) == 0x101 && frame->GetVoiceButtonShown(); }},
        {"Long View",
         902,
         {},
         true,
         0,
         true,
         [&] { return score->GetViewArrangement() == 3 && frame->GetStatusBar()->GetPagingMode() == 3; }},
        {"Vertical", 905, {}, true, 0, true, [&] { return score->GetViewArrangement() == 1; }},
        {"Vertical is checked", 905, {}, true, 1, false, {}},
    };
    for (const SRow& row : rows) {
        if (row.before)
            row.before();
        const auto [enabled, checked] = state(row.id);
        EXPECT_EQ(enabled, row.enabled) << row.name;
        EXPECT_EQ(checked, row.checked) << row.name;
        if (!row.run)
            continue;
        view->SendCommand(row.id);
        EXPECT_TRUE(row.after()) << row.name;
    }
    // The chord display: one of the three checked after each.
    for (const auto& [id, value] : {std::pair{63593u, 2}, std::pair{63595u, 3}, std::pair{63592u, 0}}) {
        view->SendCommand(id);
        for (uint32_t other : {63592u, 63593u, 63595u})
            EXPECT_EQ(state(other).second, other == id ? 1 : 0) << id << " " << other;
        (void)value;
    }
    palette.SetToolMode(CPaletteManager::ModeInsert);
}

TEST_F(ScoreMenusTest, HiddenSymbolsShowsItsHintUntilTheBoxIsTicked) {
    preferences.SetPreferenceBool(1061, true);
    palette.SetToolMode(CPaletteManager::ModeInsert);
    {
        // Switched on: the hint, whose ticked box switches it off for good.
        CTickingAnswerer answerer(1);
        Open(kTools);
        EXPECT_FALSE(Item(33159)->isChecked());
        Item(33159)->trigger();
        ASSERT_EQ(answerer.asked.size(), 1u);
        EXPECT_EQ(answerer.asked[0].substr(0, 30), "Hidden symbols are now shown i");
        EXPECT_FALSE(preferences.GetPreferenceBool(1061));
        EXPECT_EQ(palette.GetToolMode(), CPaletteManager::ModeInsert | CPaletteManager::HiddenSymbols);
        Open(kTools);
        EXPECT_TRUE(Item(33159)->isChecked());
        // Switched off: no hint.
        Item(33159)->trigger();
        EXPECT_EQ(answerer.asked.size(), 1u);
        EXPECT_EQ(palette.GetToolMode(), CPaletteManager::ModeInsert);
        // On again: the hint stays away.
        Item(33159)->trigger();
        EXPECT_EQ(answerer.asked.size(), 1u);
    }
    palette.SetToolMode(CPaletteManager::ModeInsert);
    preferences.SetPreferenceBool(1061, true);
    {
        // An unticked box keeps the hint.
        CTickingAnswerer answerer(0);
        view->SendCommand(33159);
        EXPECT_EQ(answerer.asked.size(), 1u);
        EXPECT_TRUE(preferences.GetPreferenceBool(1061));
    }
    palette.SetToolMode(CPaletteManager::ModeInsert);
}

TEST_F(ScoreMenusTest, TheControllerAndDisplayMenusListTheirRows) {
    // Each row in the submenu it belongs to, with its text.
    struct SRow {
        uint32_t id;
        const char* text;
        const char* menu;
    };
    const SRow rows[] = {
        {33159, "&Hidden Symbols", "menu47398"},
        {63506, "Auto-Beaming", "menu47398"},
        {63505, "Auto-Spacing", "menu47398"},
        {32988, "&Velocity", "menu129controllers"},
        {32989, "&Tempo", "menu129controllers"},
        {32980, "Invisible", "menu129controllers"},
        {32983, "Line View", "menu129controllers"},
        {32991, "&Reset Velocity", "menu129controllers"},
        {32992, "R&eset Tempo", "menu129controllers"},
        {33141, "&40%", "menu129normalizeVelocity"},
        {33147, "&80%", "menu129normalizeTempo"},
        {904, "Horizontal", "menu129pageLayout"},
        {902, "Long View", "menu129pageLayout"},
        {63591, "Measure Numbers", "menu47399"},
        {63592, "Show chord name and frets", "menu129chordDiagrams"},
        {63584, "Do Not Show", "menu129partNames"},
        {32918, "Active Staff", "menu47399"},
        {32960, "Error Measures", "menu47399"},
        {32770, "Play as written", "menu47399"},
        {116, "Color by Voice", "menu129voiceColors"},
    };
    for (const SRow& row : rows) {
        QAction* item = Item(row.id);
        ASSERT_NE(item, nullptr) << row.id;
        EXPECT_EQ(item->text().toStdString(), row.text) << row.id;
        ASSERT_NE(item->parent(), nullptr) << row.id;
        EXPECT_EQ(item->parent()->objectName().toStdString(), row.menu) << row.id;
    }
    // A submenu's rows take their state as it opens: the page layout is radio-checked.
    document.GetScore()->SetViewArrangement(2);
    QMenu* layout = frame->findChild<QMenu*>("menu129pageLayout");
    ASSERT_NE(layout, nullptr);
    emit layout->aboutToShow();
    for (uint32_t id : {904u, 905u, 903u, 902u}) {
        EXPECT_TRUE(Item(id)->isEnabled()) << id;
        EXPECT_EQ(Item(id)->isChecked(), id == 903u) << id;
    }
    // Without an ossia at the last click, Ossia > Remove is greyed with its reason.
    CCmdUI ui;
    ASSERT_TRUE(view->UpdateCommand(33215, ui));
    EXPECT_FALSE(ui.enabled);
    EXPECT_EQ(ui.reason, "There is no ossia here");
}

TEST_F(ScoreMenusTest, TheVoiceColorPopupListsTheFourVoicesWithTheCurrentOneChecked) {
    view->SendCommand(301);
    std::unique_ptr<QMenu> menu = view->CreateVoiceColorMenu();
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    for (int voice = 1; voice <= 4; ++voice) {
        QAction* item = items[voice - 1];
        EXPECT_EQ(item->text().toStdString(), "Voice " + std::to_string(voice));
        EXPECT_EQ(item->data().toUInt(), 299u + uint32_t(voice));
        EXPECT_EQ(item->isChecked(), voice == 2);
        // The swatch is the voice's colour from the preferences (1553 + voice).
        const QImage swatch = item->icon().pixmap(16, 16).toImage();
        const uint32_t colour = preferences.GetPreferenceDword(1552 + voice);
        EXPECT_EQ(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2),
                  QColor(int(colour & 0xff), int(colour >> 8 & 0xff), int(colour >> 16 & 0xff)))
            << voice;
    }
    items[3]->trigger();
    EXPECT_EQ(view->GetEditor()->GetCurrentVoice(), 4);
}

// A user's editing session through the window's keys and mouse, on a bar emptied first: key 3 and three
// clicks put C, E and G into one event; key 4 with the beam tools and three clicks add beamed
// eighths; a Legato drag slurs them; P and a click below the staff put a piano mark; the Text tool takes
// "Allegro" and the Lyric tool "la" under the chord; a velocity line is drawn with the overlay on. Every
// action is undone step by step to the emptied bar and redone to the end.
TEST_F(ScoreMenusTest, ASessionEntersNotesMarksTextsAndVelocitiesThenUndoesAndRedoesThem) {
    static const int font = QFontDatabase::addApplicationFont(QUILLORA_MUSIC_FONT);
    (void)font;
    zud->showMaximized();
    QCoreApplication::processEvents();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    view->setFocus();
    CScore* score = document.GetScore();
    CScoreEditor* editor = view->GetEditor();
    CSystemManager* grid = score->GetPart(0)->GetSystemManager();
    // Bar 2 of the treble staff is emptied before the session.
    ASSERT_NE(editor->SelectMeasureRange(1, 1, 0), nullptr);
    editor->DeleteSelectedObjects();
    editor->ResetSelectionState(true);
    CMeasure* bar = grid->GetSystem(1)->GetMeasure(0);
    auto count = [&](const auto& tag) {
        std::vector<CScoreObject*> objects;
        bar->CollectObjects(objects);
        size_t found = 0;
        for (const CScoreObject* object : objects)
            found += object->GetTag() == MakeTag(tag);
        return found;
    };
    ASSERT_EQ(count("vert"), 0u);
    const std::vector<uint8_t> emptied = SaveScoreBytes(*score);
    const int base = document.GetHistory().CountUndoable();
    // The score after each action, by the number of undo steps taken since the bar was emptied.
    std::map<int, std::vector<uint8_t>> after;
    auto record = [&] {
        QCoreApplication::processEvents();
        after[document.GetHistory().CountUndoable() - base] = SaveScoreBytes(*score);
    };

    // The client point of a page x and a staff step of the first printed system's treble staff.
    editor->CheckLayoutGeneration();
    CScorePainter& painter = editor->GetPainter();
    auto client = [&](double xFraction, int32_t step) {
        const PainterStaffRecord treble = painter.GetPages()[0].staffs[0];
        const int64_t x = treble.originX + int64_t(treble.width * xFraction);
        const int64_t y = treble.topPageY + int64_t(treble.bottomPageY - treble.topPageY) * (8 - step) / 8;
        int32_t scrollX = 0;
        int32_t scrollY = 0;
        view->GetScrollPosition(scrollX, scrollY);
        return QPoint(painter.Dev(x) - scrollX + view->GetLeftStrip(),
                      painter.Dev(y) - scrollY + view->GetTopStrip());
    };
    auto click = [&](QPoint point) {
        SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, point);
        SendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, point);
        SendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, point);
        record();
    };
    auto drag = [&](QPoint from, QPoint to) {
        SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, from);
        SendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
        for (int step = 1; step <= 4; ++step)
            SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, from + (to - from) * step / 4);
        SendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
        record();
    };
    auto key = [&](Qt::Key k) {
        QTest::keyClick(view, k);
        QCoreApplication::processEvents();
    };

    // Key 3 chooses Note 1/4; the ghost follows the pointer over the staff.
    key(Qt::Key_3);
    ASSERT_EQ(palette.GetCurrentTool(), 16403u);
    SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, client(0.44, 6));
    EXPECT_TRUE(editor->GetInsertionPreview().IsEnabled());
    SaveShot(view, "editor-input.png");
    // C, then E and G on the same chord.
    click(client(0.44, -2));
    ASSERT_EQ(count("vert"), 1u);
    // Each click on the event adds its note to it.
    click(client(0.44, 0));
    click(client(0.44, 2));
    EXPECT_EQ(count("vert"), 1u);
    EXPECT_EQ(count("note"), 3u);

    // Key 4 chooses Note 1/8; Left, Middle and Right Beam give one beam over three new chords.
    key(Qt::Key_4);
    ASSERT_EQ(palette.GetCurrentTool(), 16404u);
    const double eighths[3] = {0.52, 0.56, 0.60};
    const uint32_t beamTools[3] = {16412, 16411, 16410};
    for (int i = 0; i < 3; ++i) {
        if (!palette.IsToolChecked(beamTools[i]))
            view->SendCommand(beamTools[i]);
        click(client(eighths[i], 4 + i));
    }
    EXPECT_EQ(count("vert"), 4u);
    EXPECT_EQ(count("note"), 6u);

    // A Legato drag over the three eighths.
    const size_t slursBefore = document.GetHistory().CountUndoable();
    view->SendCommand(16436);
    drag(client(0.50, 12), client(0.63, -4));
    EXPECT_EQ(size_t(document.GetHistory().CountUndoable()), slursBefore + 1);
    EXPECT_EQ(document.GetHistory().GetCurrent()->GetLabel(), 44054u);

    // P chooses piano; a click below the staff under the chord puts the mark there.
    key(Qt::Key_P);
    ASSERT_EQ(palette.GetCurrentTool(), 16510u);
    click(client(0.44, -4));
    EXPECT_EQ(count("dyns"), 1u);

    // The Text tool: a click above the staff and "Allegro" typed; choosing a tool commits the text.
    view->SendCommand(16529);
    SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, client(0.40, 11));
    SendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, client(0.40, 11));
    SendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, client(0.40, 11));
    ASSERT_TRUE(editor->HasOpenTextEditor());
    QTest::keyClicks(view, "Allegro");
    view->SendCommand(16530);
    record();
    EXPECT_FALSE(editor->HasOpenTextEditor());
    EXPECT_EQ(count("text"), 1u);

    // The Lyric tool: a click on the chord opens its first lyric line; "la" is typed and committed.
    click(client(0.44, 0));
    ASSERT_TRUE(editor->HasOpenTextEditor());
    QTest::keyClicks(view, "la");
    view->SendCommand(16403);
    record();
    EXPECT_FALSE(editor->HasOpenTextEditor());

    // The velocity overlay in Filled View, and a line drawn over the bar.
    view->SendCommand(32988);
    view->SendCommand(32982);
    ASSERT_TRUE(editor->IsVelocityEditing());
    drag(client(0.40, 0), client(0.64, 8));
    view->repaint();
    SaveShot(view, "velocity-overlay.png");
    view->SendCommand(32980);
    const std::vector<uint8_t> edited = SaveScoreBytes(*score);
    const int steps = document.GetHistory().CountUndoable() - base;
    EXPECT_GE(steps, 10);

    // Undo step by step back to the emptied bar, then redo to the end.
    Open(kEdit);
    emit Menu(kEdit)->aboutToHide();
    for (int step = steps; step > 0; --step) {
        if (after.count(step) != 0) {
            EXPECT_EQ(SaveScoreBytes(*score), after[step]) << step;
        }
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_EQ(SaveScoreBytes(*score), emptied);
    for (int step = 1; step <= steps; ++step) {
        QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
        if (after.count(step) != 0) {
            EXPECT_EQ(SaveScoreBytes(*score), after[step]) << step;
        }
    }
    EXPECT_EQ(SaveScoreBytes(*score), edited);
    palette.SetToolMode(CPaletteManager::ModeInsert);
}
