// The palette bars and the tool-box kit, offscreen over a main window: fly-out buttons, faces taken from a
// fly-out, inert buttons, the mini console's tempo slider, where bars are shown and placed, the profile value
// of their positions, the per-document palette state, and a picture of all seven bars.

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTest>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "app/MiniConsole.h"
#include "platform/MemoryProfileStore.h"
#include "platform/MessageBox.h"
#include "platform/NamedSettings.h"
#include "platform/qt/WindowPlacement.h"
#include "score/model/PaletteStateRecord.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "tests/platform/RecordingAnswerer.h"
#include "ui/score/PaletteBar.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ToolBox.h"

namespace {

class CBarPreferences : public IPropertiesOwner {
public:
    CBarPreferences() { RegisterProgramSettings(*this); }
};

// Fly-out indexes in the manager's order.
constexpr int kNotesFlyout = 5;
constexpr int kKeySignaturesFlyout = 3;

// A main window shown offscreen with the seven bars of a palette manager of the test's own, and a profile in
// memory.
class PaletteBarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppProfile(&profile);
        frame = std::make_unique<CMainFrame>();
        frame->resize(700, 500);
        frame->show();
        palette.SetProgramSettings(&preferences);
        ASSERT_TRUE(palette.CreateBars(frame.get()));
    }
    void TearDown() override {
        frame.reset();
        SetAppProfile(nullptr);
    }

    CQLToolBoxBtn* Button(CQLToolBox* box, int32_t id) const {
        return dynamic_cast<CQLToolBoxBtn*>(box->FindControl(id));
    }
    size_t Posted(uint32_t id) const {
        const std::vector<uint32_t>& posted = frame->GetPostedCommands();
        return size_t(std::count(posted.begin(), posted.end(), id));
    }
    void Click(QWidget* widget, Qt::KeyboardModifiers keys = {}) {
        QTest::mousePress(widget, Qt::LeftButton, keys, QPoint(5, 5));
        QTest::mouseRelease(widget, Qt::LeftButton, keys, QPoint(5, 5));
    }

    CMemoryProfileStore profile;
    CBarPreferences preferences;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(PaletteBarsTest, FlyOutOpensOnlyWhenHeldOrWithCtrl) {
    palette.ShowBar(16384, 0);
    CQLToolBox* notes = palette.GetFlyout(kNotesFlyout);
    CQLToolBoxBtn* owner = Button(palette.GetBar(0), 16403);
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(owner->GetFlyOut(), notes);

    // A quick click posts the command and leaves the fly-out closed.
    QTest::mousePress(owner, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(owner->IsFlyOutTimerActive());
    QTest::mouseRelease(owner, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(owner->IsFlyOutTimerActive());
    EXPECT_EQ(Posted(16403), 1u);
    EXPECT_FALSE(notes->isVisible());

    // Held until timer 12 fires: the fly-out opens beside the button and the command is posted once.
    QTest::mousePress(owner, Qt::LeftButton, {}, QPoint(5, 5));
    owner->OnTimer(CQLToolBoxBtn::kFlyOutTimer);
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(Posted(16403), 2u);
    QTest::mouseRelease(owner, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Posted(16403), 2u);
    EXPECT_EQ(notes->frameGeometry().left(), owner->mapToGlobal(QPoint(owner->width(), 0)).x());
    EXPECT_EQ(notes->GetStoredRect(), notes->frameGeometry());

    // Ctrl+click opens it at once.
    notes->CloseFlyOuts();
    EXPECT_FALSE(notes->isVisible());
    QTest::mousePress(owner, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_TRUE(notes->isVisible());
    QTest::mouseRelease(owner, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_EQ(Posted(16403), 3u);

    // Dragging out of the held button opens it as well.
    notes->CloseFlyOuts();
    QTest::mousePress(owner, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(owner, QPoint(owner->width() + 6, 5));
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(Posted(16403), 4u);
    QTest::mouseRelease(owner, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Posted(16403), 4u);

    // A middle click opens it too; a button without a fly-out starts no timer.
    notes->CloseFlyOuts();
    QTest::mousePress(owner, Qt::MiddleButton, {}, QPoint(5, 5));
    EXPECT_TRUE(notes->isVisible());
    CQLToolBoxBtn* cluster = Button(palette.GetBar(0), 16409);
    QTest::mousePress(cluster, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(cluster->IsFlyOutTimerActive());
    QTest::mouseRelease(cluster, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Posted(16409), 1u);
}

TEST_F(PaletteBarsTest, ChoiceInAFlyOutGivesTheOwnerItsFaceAndAMovedFlyOutStaysOpen) {
    palette.ShowBar(16384, 0);
    CQLToolBox* notes = palette.GetFlyout(kNotesFlyout);
    CQLToolBoxBtn* owner = Button(palette.GetBar(0), 16403);
    QTest::mousePress(owner, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    QTest::mouseRelease(owner, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    ASSERT_TRUE(notes->isVisible());

    // Where the user left it, the fly-out closes after the choice.
    Click(Button(notes, 16404));
    EXPECT_FALSE(notes->isVisible());
    EXPECT_EQ(owner->GetID(), 16404);
    EXPECT_EQ(owner->GetBitmapIds(), (std::array<int32_t, 4>{41016, 41019, 41018, 41017}));
    EXPECT_EQ(Posted(16404), 1u);

    // Moved elsewhere, it stays open for further choices; the owner still takes the face.
    QTest::mousePress(owner, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    QTest::mouseRelease(owner, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    notes->move(notes->pos() + QPoint(40, 30));
    Click(Button(notes, 16406));
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(owner->GetID(), 16406);
    EXPECT_EQ(Posted(16406), 1u);

    // A tool chosen elsewhere (a key) shows on the owner as well.
    palette.TellBarTool(0, 16401);
    EXPECT_EQ(owner->GetID(), 16401);
    EXPECT_EQ(owner->GetBitmapIds()[0], 41004);
}

TEST_F(PaletteBarsTest, ToolButtonsShowTheirStateWhereverTheySitAndRehearsalMarksTakeTheirSkin) {
    // Sharp sits in the Accidentals fly-out and on the Articulations bar: both show its state.
    palette.UpdateToolButton(16416, true, false);
    CQLToolBox* accidentals = palette.GetFlyout(11);
    CQLToolBoxBtn* inFlyout = Button(accidentals, 16416);
    CQLToolBoxBtn* onBar = Button(palette.GetBar(3), 16416);
    ASSERT_NE(inFlyout, nullptr);
    ASSERT_NE(onBar, nullptr);
    for (CQLToolBoxBtn* button : {inFlyout, onBar}) {
        EXPECT_TRUE(button->GetCheck());
        EXPECT_FALSE(button->isEnabled());
    }

    // Rehearsal marks: numbers from 41577 + 8k, letters 4 further on, for the owner and the ten buttons.
    CQLToolBoxBtn* owner = Button(palette.GetBar(6), 16536);
    CQLToolBoxBtn* third = Button(palette.GetFlyout(17), 16538);
    EXPECT_EQ(owner->GetBitmapIds(), (std::array<int32_t, 4>{41577, 41580, 41579, 41578}));
    palette.SetRehearsalLetters(true);
    palette.ReskinRehearsalButtons();
    EXPECT_EQ(owner->GetBitmapIds(), (std::array<int32_t, 4>{41581, 41584, 41583, 41582}));
    EXPECT_EQ(third->GetBitmapIds()[0], 41577 + 16 + 4);
    palette.SetRehearsalLetters(false);
    palette.ReskinRehearsalButtons();
    EXPECT_EQ(third->GetBitmapIds()[0], 41577 + 16);
}

TEST_F(PaletteBarsTest, InertButtonReactsToNothing) {
    palette.ShowBar(16390, 0);
    CQLToolBoxBtn* inert = dynamic_cast<CQLToolBoxBtn*>(palette.GetBar(6)->GetControl(0));
    ASSERT_NE(inert, nullptr);
    EXPECT_EQ(inert->GetID(), -1);
    EXPECT_EQ(inert->GetBitmapIds(), (std::array<int32_t, 4>{41096, 41096, 41096, 41096}));
    const size_t before = frame->GetPostedCommands().size();
    QTest::mousePress(inert, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(inert->GetMouseState(), CQLToolBoxBtn::MouseNormal);
    EXPECT_FALSE(inert->IsHeld());
    QTest::mouseMove(inert, QPoint(6, 6));
    QTest::mouseRelease(inert, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(inert, Qt::MiddleButton, {}, QPoint(5, 5));
    EXPECT_EQ(inert->GetMouseState(), CQLToolBoxBtn::MouseNormal);
    EXPECT_EQ(frame->GetPostedCommands().size(), before);

    // The key signatures' inert button between sharps and flats is the same.
    CQLToolBox* keys = palette.GetFlyout(kKeySignaturesFlyout);
    EXPECT_EQ(keys->GetControl(8)->GetID(), -1);
}

TEST_F(PaletteBarsTest, TempoSliderWordAndSpringBack) {
    struct SCase {
        int position, slow, fast;
    };
    for (const SCase& c : {SCase{0, -100, 100}, SCase{25, 0, 100}, SCase{50, 100, 100}, SCase{75, 100, 200},
                           SCase{100, 100, 300}}) {
        int slow = 0, fast = 0;
        CQLTempoToolBoxSlider::TempoPercents(c.position, 0, 100, slow, fast);
        EXPECT_EQ(slow, c.slow) << c.position;
        EXPECT_EQ(fast, c.fast) << c.position;
    }
    // Two 12-bit two's-complement fields under the command byte.
    EXPECT_EQ(CQLTempoToolBoxSlider::TempoWord(-100, 100), 0x9D064F9Cu);
    EXPECT_EQ(CQLTempoToolBoxSlider::TempoWord(100, 300), 0x9D12C064u);

    CQLMiniConsole* console = frame->GetMiniConsole();
    ASSERT_NE(console, nullptr);
    CQLTempoToolBoxSlider* slider = console->GetSlider();
    slider->SetPos(-20); // clamped to the left stop
    EXPECT_EQ(slider->GetPos(), 0);
    EXPECT_EQ(slider->GetLastWord(), CQLTempoToolBoxSlider::TempoWord(-100, 100));
    slider->SetPos(100);
    EXPECT_EQ(slider->GetLastWord(), CQLTempoToolBoxSlider::TempoWord(100, 300));

    // Dragged and released, it springs back to the centre and posts its command.
    frame->show();
    console->show();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(7, 8));
    EXPECT_TRUE(slider->IsDragging());
    QTest::mouseMove(slider, QPoint(7, 8));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(7, 8));
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_EQ(slider->GetPos(), 50);
    EXPECT_EQ(slider->GetLastWord(), CQLTempoToolBoxSlider::TempoWord(100, 100));
    EXPECT_EQ(Posted(CQLMiniConsole::kTempoSlider), 1u);
}

TEST_F(PaletteBarsTest, MiniConsoleLayoutAndTransportWithoutHandlers) {
    CQLMiniConsole* console = frame->GetMiniConsole();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->size(), QSize(124, 44));
    const std::pair<int32_t, QRect> expected[] = {{1171, QRect(2, 2, 31, 24)},
                                                  {1172, QRect(33, 2, 29, 24)},
                                                  {1173, QRect(62, 2, 29, 24)},
                                                  {1174, QRect(91, 2, 31, 24)}};
    for (const auto& [id, rect] : expected) {
        ASSERT_NE(console->GetButton(id), nullptr) << id;
        EXPECT_EQ(console->GetButton(id)->geometry(), rect) << id;
    }
    EXPECT_EQ(console->GetSlider()->geometry(), QRect(2, 26, 120, 16));
    EXPECT_EQ(console->GetButton(1171)->toolTip().toStdString(), "To beginning");
    EXPECT_EQ(console->GetButton(1173)->GetBitmapIds(), (std::array<int32_t, 4>{653, 655, 654, 652}));

    // No target handles the transport yet: the buttons show disabled, the slider follows the console.
    console->OnUpdateCmdUI([this](uint32_t id, CCmdUI& ui) { return frame->RouteUpdate(id, ui); }, true);
    for (int32_t id : {1171, 1172, 1173, 1174})
        EXPECT_FALSE(console->GetButton(id)->isEnabled()) << id;
    EXPECT_TRUE(console->GetSlider()->isEnabled());
    console->EnableAll(false);
    console->OnUpdateCmdUI([this](uint32_t id, CCmdUI& ui) { return frame->RouteUpdate(id, ui); }, true);
    EXPECT_FALSE(console->GetSlider()->isEnabled());
}

TEST_F(PaletteBarsTest, ShownBarCascadesOrReplacesAndPlacedBarsStayOnTheWorkArea) {
    const SNamedRect area = GetWorkArea(frame.get());
    CPaletteBar* dynamics = palette.GetBar(4);
    CPaletteBar* tempo = palette.GetBar(5);
    palette.ShowAllBars(false);
    dynamics->move(area.left + 100, area.top + 100);
    tempo->move(area.left + 100, area.top + 100);

    // Without the replace setting the second bar at a taken corner moves 16 pixels right and down.
    preferences.SetPreferenceBool(64, false);
    palette.ShowBar(16388, 0);
    palette.ShowBar(16389, 0);
    EXPECT_TRUE(dynamics->isVisible());
    EXPECT_TRUE(tempo->isVisible());
    EXPECT_EQ(tempo->pos(), QPoint(area.left + 116, area.top + 116));
    // A visible bar's command hides it.
    palette.ShowBar(16389, 0);
    EXPECT_FALSE(tempo->isVisible());

    // With it, the bar takes the place of the last visible bar.
    preferences.SetPreferenceBool(64, true);
    palette.ShowBar(16390, 0);
    EXPECT_TRUE(palette.IsBarVisible(6));
    EXPECT_FALSE(dynamics->isVisible());
    EXPECT_EQ(palette.GetBar(6)->pos(), QPoint(area.left + 100, area.top + 100));

    // Placing pulls a bar beyond the right or bottom edge back onto the work area.
    palette.SetBarPosition(0, CPaletteManager::PackBarPosition(4000, 4000, true));
    palette.SetBarPosition(1, CPaletteManager::PackBarPosition(area.left + 10, area.top + 20, false));
    palette.PlaceBars(false);
    CPaletteBar* notes = palette.GetBar(0);
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(notes->frameGeometry().right() + 1, area.right);
    EXPECT_EQ(notes->frameGeometry().top(), area.bottom - notes->frameGeometry().height() / 2);
    EXPECT_FALSE(palette.GetBar(1)->isVisible());
    EXPECT_EQ(palette.GetBar(1)->pos(), QPoint(area.left + 10, area.top + 20));
    EXPECT_TRUE(palette.IsPlaced());
}

TEST_F(PaletteBarsTest, PositionsGoToTheProfileAsTwentyEightBytes) {
    const SNamedRect area = GetWorkArea(frame.get());
    // Nothing stored: the shipped positions on the work area.
    palette.LoadPositions();
    int32_t x = 0, y = 0;
    bool shown = false;
    CPaletteManager::UnpackBarPosition(palette.GetBarPosition(1), x, y, shown);
    EXPECT_EQ(QPoint(x, y), QPoint(area.left, area.top + 224));
    EXPECT_TRUE(shown);
    CPaletteManager::UnpackBarPosition(palette.GetBarPosition(6), x, y, shown);
    EXPECT_EQ(QPoint(x, y), QPoint(area.left + 233, area.top + 136));
    EXPECT_FALSE(shown);

    palette.PlaceBars(false);
    palette.GetBar(3)->move(area.left + 50, area.top + 60);
    palette.SavePositions();
    const auto stored = profile.GetBinary("ControlBars", "Palettes");
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 28u);
    const uint32_t packed3 = uint32_t((*stored)[12]) | uint32_t((*stored)[13]) << 8 |
                             uint32_t((*stored)[14]) << 16 | uint32_t((*stored)[15]) << 24;
    EXPECT_EQ(packed3, CPaletteManager::PackBarPosition(area.left + 50, area.top + 60, true));

    // A shorter value replaces only the positions it holds.
    const uint8_t four[4] = {7, 0, 0, 0}; // bar 0 at (7, 0), hidden
    profile.WriteBinary("ControlBars", "Palettes", four);
    palette.LoadPositions();
    EXPECT_EQ(palette.GetBarPosition(0), 7u);
    CPaletteManager::UnpackBarPosition(palette.GetBarPosition(1), x, y, shown);
    EXPECT_EQ(QPoint(x, y), QPoint(area.left, area.top + 224));
    // Coordinates are clamped to 12 bits.
    EXPECT_EQ(CPaletteManager::PackBarPosition(-5, 5000, false), 0xFFF000u);
}

TEST_F(PaletteBarsTest, DocumentStateIsCapturedAndApplied) {
    palette.ResetToolStates();
    CPaletteStateRecord first;
    palette.SetActiveState(&first); // places the bars, applies the invalid record (defaults)
    EXPECT_TRUE(palette.IsPlaced());
    EXPECT_TRUE(palette.IsBarVisible(0));
    EXPECT_FALSE(palette.IsBarVisible(6));

    palette.SetToolState(16404, palette.GetToolState(16404) | CPaletteManager::ToolSelected);
    palette.SetCustomValue(CPaletteManager::TimeNumerator, 7);
    palette.ShowBar(16390, 0);
    const QPoint textBar = palette.GetBar(6)->pos();
    CQLToolBoxBtn* owner = Button(palette.GetBar(0), 16403);
    QTest::mousePress(owner, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    QTest::mouseRelease(owner, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    const QPoint flyout = palette.GetFlyout(kNotesFlyout)->pos();
    palette.SetToolMode(CPaletteManager::ModeSelect);

    // A second document: the first one's record takes the state.
    CPaletteStateRecord second;
    palette.SetActiveState(&second);
    ASSERT_TRUE(first.valid);
    EXPECT_EQ(first.selected[4], 1);
    EXPECT_EQ(first.values[CPaletteManager::TimeNumerator], 7);
    EXPECT_EQ(first.bars[6], (CPaletteStateRecord::SWindowState{true, textBar.x(), textBar.y()}));
    EXPECT_EQ(first.flyouts[kNotesFlyout], (CPaletteStateRecord::SWindowState{true, flyout.x(), flyout.y()}));
    EXPECT_EQ(first.toolMode, CPaletteManager::ModeSelect);
    // The second's invalid record closed the fly-outs.
    EXPECT_FALSE(palette.GetFlyout(kNotesFlyout)->isVisible());

    // Back to the first: its tools, values, bars, fly-outs and mode come back.
    palette.ClearSelections(true);
    palette.SetCustomValue(CPaletteManager::TimeNumerator, 4);
    palette.SetToolMode(CPaletteManager::ModeInsert);
    palette.SetActiveState(&first);
    EXPECT_NE(palette.GetToolState(16404) & CPaletteManager::ToolSelected, 0);
    EXPECT_TRUE(Button(palette.GetBar(0), 16404) != nullptr && Button(palette.GetBar(0), 16404)->GetCheck());
    EXPECT_EQ(palette.GetCustomValue(CPaletteManager::TimeNumerator), 7);
    EXPECT_TRUE(palette.IsBarVisible(6));
    EXPECT_EQ(palette.GetBar(6)->pos(), textBar);
    EXPECT_TRUE(palette.GetFlyout(kNotesFlyout)->isVisible());
    EXPECT_EQ(palette.GetToolMode(), CPaletteManager::ModeSelect);

    // Without per-document palettes the record is kept but not applied.
    preferences.SetPreferenceBool(68, false);
    palette.SetToolMode(CPaletteManager::ModeInsert);
    palette.SetActiveState(&second);
    EXPECT_EQ(palette.GetToolMode(), CPaletteManager::ModeInsert);

    // No score view: the bars hide; a closing document that is not active changes nothing.
    palette.SetActiveState(nullptr);
    for (int index = 0; index < CPaletteManager::kBarCount; ++index)
        EXPECT_FALSE(palette.IsBarVisible(index)) << index;
    EXPECT_FALSE(palette.IsPlaced());
    palette.SetActiveState(&first);
    palette.ForgetState(&second);
    EXPECT_TRUE(palette.IsBarVisible(0));
    palette.ForgetState(&first);
    EXPECT_FALSE(palette.IsBarVisible(0));
}

TEST_F(PaletteBarsTest, ContextMenuListsThePalettesOrSaysItCannotFindThem) {
    palette.ShowBar(16386, 0);
    CPaletteBar* clefs = palette.GetBar(2);
    palette.ShowBarContextMenu(clefs, 100, 100);
    QMenu* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    bool listsPalettes = false;
    for (QAction* action : shown->actions())
        listsPalettes = listsPalettes || action->data().toUInt() == 16384;
    EXPECT_TRUE(listsPalettes);
    shown->close();
    // The palette chosen next takes the clicked bar's place.
    const QPoint where = clefs->pos();
    palette.ShowBar(16387, 0);
    EXPECT_FALSE(clefs->isVisible());
    EXPECT_EQ(palette.GetBar(3)->pos(), where);

    // Without the main window's menus: message 114.
    CPaletteManager lonely;
    lonely.SetProgramSettings(&preferences);
    QWidget bare;
    ASSERT_TRUE(lonely.CreateBars(&bare));
    CRecordingAnswerer answerer;
    lonely.ShowBarContextMenu(lonely.GetBar(0), 10, 10);
    ASSERT_EQ(answerer.questions.size(), 1u);
    EXPECT_EQ(answerer.questions[0].text, "Can't find menu.");
    EXPECT_EQ(answerer.questions[0].style & MessageBoxStyle::IconMask, MessageBoxStyle::IconExclamation);
}

TEST_F(PaletteBarsTest, PaletteCommandsWaitForAScoreOrImageWindow) {
    for (uint32_t id : {16384u, 16390u, 32897u, 32898u}) {
        CCmdUI ui;
        ASSERT_TRUE(frame->RouteUpdate(id, ui)) << id;
        EXPECT_FALSE(ui.enabled) << id;
        EXPECT_EQ(ui.reason, "Needs a score or image window") << id;
    }
    CCmdUI ui;
    frame->RouteUpdate(16384, ui);
    EXPECT_EQ(ui.checked, 0);
}

// Each bar's buttons and fly-outs as the palette table lists them, laid out in rows of the bar's columns;
// then a picture of all seven bars with the Notes fly-out open.
TEST_F(PaletteBarsTest, SevenBarsMatchTheirTableAndArePictured) {
    struct SBarShape {
        const char* title;
        int buttons, width, height, columns;
    };
    const SBarShape bars[] = {{"Notes & Rests", 10, 23, 23, 2},     {"Barlines & Repeats", 10, 23, 36, 2},
                              {"Clefs & Signatures", 4, 23, 36, 2}, {"Articulations", 16, 23, 23, 2},
                              {"Dynamics", 7, 47, 21, 1},           {"Tempo", 3, 69, 21, 1},
                              {"Text and Tools", 10, 23, 23, 2}};
    for (int index = 0; index < CPaletteManager::kBarCount; ++index) {
        const SBarShape& shape = bars[index];
        CPaletteBar* bar = palette.GetBar(index);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->windowTitle().toStdString(), shape.title);
        ASSERT_EQ(bar->GetControlCount(), shape.buttons) << shape.title;
        for (int i = 0; i < shape.buttons; ++i) {
            const QRect expected(2 + (i % shape.columns) * shape.width,
                                 2 + (i / shape.columns) * shape.height, shape.width, shape.height);
            EXPECT_EQ(bar->GetControl(i)->geometry(), expected) << shape.title << " " << i;
        }
        const int rows = (shape.buttons + shape.columns - 1) / shape.columns;
        EXPECT_EQ(bar->size(),
                  QSize(4 + std::min(shape.buttons, shape.columns) * shape.width, 4 + rows * shape.height))
            << shape.title;
    }
    // Fly-outs in the manager's order: ids 0x3FFF downwards, titles, counts; one row each but the keys'.
    const std::pair<const char*, int> flyouts[] = {{"Clefs", 9},
                                                   {"Ottava signs", 2},
                                                   {"Time signatures", 9},
                                                   {"Key signatures", 16},
                                                   {"Jump symbols", 11},
                                                   {"Notes", 9},
                                                   {"Rests", 10},
                                                   {"Tuplets", 7},
                                                   {"Beams", 3},
                                                   {"Dots", 2},
                                                   {"Ties", 2},
                                                   {"Accidentals", 5},
                                                   {"Mordents", 2},
                                                   {"Tremolos", 8},
                                                   {"Tempo", 9},
                                                   {"Tempo", 3},
                                                   {"Dynamics", 11},
                                                   {"Rehearsal marks", 10}};
    for (int index = 0; index < CPaletteManager::kFlyoutCount; ++index) {
        CQLToolBox* flyout = palette.GetFlyout(index);
        ASSERT_NE(flyout, nullptr) << index;
        EXPECT_EQ(flyout->GetBoxId(), 0x3FFF - index);
        EXPECT_EQ(flyout->windowTitle().toStdString(), flyouts[index].first);
        EXPECT_EQ(flyout->GetControlCount(), flyouts[index].second) << flyouts[index].first;
        CQLToolBoxBtn* owner = flyout->GetOwnerButton();
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(flyout->GetButtonWidth(), owner->GetWidth());
        EXPECT_EQ(flyout->GetButtonHeight(), owner->GetHeight());
        const int columns = index == kKeySignaturesFlyout ? 8 : flyout->GetControlCount();
        CQLToolBoxCtrl* last = flyout->GetControl(flyout->GetControlCount() - 1);
        const int i = flyout->GetControlCount() - 1;
        EXPECT_EQ(last->pos(),
                  QPoint(2 + (i % columns) * owner->GetWidth(), 2 + (i / columns) * owner->GetHeight()))
            << flyouts[index].first;
    }
    // The Key signatures fly-out: sharps over flats, the inert button first under the sharps' last.
    EXPECT_EQ(palette.GetFlyout(kKeySignaturesFlyout)->GetControl(7)->GetID(), 16489);
    EXPECT_EQ(palette.GetFlyout(kKeySignaturesFlyout)->GetControl(9)->GetID(), 16490);

    // All seven bars side by side, the Notes fly-out opened from its button.
    const SNamedRect area = GetWorkArea(frame.get());
    // The Notes bar on the left, the others in a row lower down, clear of the fly-out.
    int x = area.left + 10;
    for (int index = 0; index < CPaletteManager::kBarCount; ++index) {
        palette.SetBarPosition(index,
                               CPaletteManager::PackBarPosition(x, area.top + (index == 0 ? 40 : 120), true));
        x += palette.GetBar(index)->width() + 12;
    }
    palette.PlaceBars(false);
    CQLToolBoxBtn* owner = Button(palette.GetBar(0), 16403);
    QTest::mousePress(owner, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    QTest::mouseRelease(owner, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    ASSERT_TRUE(palette.GetFlyout(kNotesFlyout)->isVisible());

    // The picture: each tool window where it stands, its position taken as its frame's corner as a window
    // manager would draw it: a caption strip with the title, then the box.
    const int caption = palette.GetBar(0)->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    std::vector<QWidget*> windows;
    for (int index = 0; index < CPaletteManager::kBarCount; ++index)
        windows.push_back(palette.GetBar(index));
    windows.push_back(palette.GetFlyout(kNotesFlyout));
    QRect bounds;
    for (QWidget* window : windows)
        bounds |= window->geometry().adjusted(0, 0, 0, caption);
    QImage picture(bounds.size() + QSize(20, 20), QImage::Format_RGB32);
    picture.fill(QColor(236, 236, 236));
    {
        QPainter painter(&picture);
        QFont font = painter.font();
        font.setPixelSize(10);
        painter.setFont(font);
        for (QWidget* window : windows) {
            const QPoint at = window->pos() - bounds.topLeft() + QPoint(10, 10);
            const QRect strip(at.x(), at.y(), window->width(), caption);
            painter.fillRect(strip, QColor(70, 90, 130));
            painter.setPen(Qt::white);
            painter.drawText(strip.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             window->windowTitle());
            painter.drawPixmap(at + QPoint(0, caption), window->grab());
            painter.setPen(QColor(90, 90, 90));
            painter.drawRect(QRect(at, QSize(window->width() - 1, window->height() + caption - 1)));
        }
    }
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/palette-bars.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    std::printf("palette bars: %s\n", path.c_str());
}

} // namespace
