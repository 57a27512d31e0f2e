// The percussion map: the grid's layout and mouse rules and the dialog's tables without a window, the
// drum-set template dialogs, and the dialog opened from the score window's command, applied as one undo step
// per percussion staff.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTabBar>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CmdTarget.h"
#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "platform/UiRequests.h"
#include "score/instruments/DrumSetTemplate.h"
#include "score/model/NotePreview.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/instruments/InstrumentTestSupport.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "ui/dialogs/TemplateNameDlgs.h"
#include "ui/instruments/drums/DrumSetDlg.h"
#include "ui/instruments/drums/DrumSetDlgModel.h"
#include "ui/instruments/drums/DrumSetTemplateDlgs.h"
#include "ui/instruments/drums/DrumStatic.h"
#include "ui/instruments/drums/DrumStaticModel.h"
#include "ui/score/PaletteManager.h"

namespace {

constexpr uint32_t kPercussionMapCommand = 22446;
constexpr uint32_t kLabelStaffProperties = 44151;

using Grid = CDrumStaticModel;

// The centre of a note's or a position's field.
std::pair<int, int> NoteAt(const Grid& grid, int note) {
    const CDrumField* field = grid.FindNoteField(note);
    EXPECT_NE(field, nullptr) << note;
    return {(field->left + field->right) / 2, (field->top + field->bottom) / 2};
}
std::pair<int, int> PositionAt(const Grid& grid, int position) {
    const CDrumField* field = grid.FindPositionField(position);
    EXPECT_NE(field, nullptr) << position;
    return {(field->left + field->right) / 2, (field->top + field->bottom) / 2};
}

Grid::SResult Drag(Grid& grid, std::pair<int, int> from, std::pair<int, int> to) {
    grid.LButtonDown(from.first, from.second, false);
    grid.MouseMove(to.first, to.second, true, false);
    return grid.LButtonUp();
}

// A table whose every kit differs from the built-in one: each position holds note 35 + position.
CDrumKitTable CountingTable(int offset = 0) {
    CDrumKitTable table;
    auto kits = table.GetKits();
    for (auto& kit : kits)
        for (size_t i = 0; i < kit.size(); ++i)
            kit[i] = uint8_t(35 + (i + size_t(offset)) % 47);
    table.SetKits(kits);
    return table;
}

// Notes the held previews and their stops.
class CRecordingPreview : public INotePreview {
public:
    CRecordingPreview() { SetNotePreview(this); }
    ~CRecordingPreview() override { SetNotePreview(nullptr); }
    void PlayNotePreview(int32_t, int32_t, CMidiTrack*) override {}
    void PlayNotePreview(int32_t key, int32_t duration, CMidiInstrument* instrument, bool hold) override {
        events.push_back("play " + std::to_string(key) + (hold && duration == 0 ? " held" : ""));
        EXPECT_NE(instrument, nullptr);
    }
    void EndPreview() override { events.push_back("end"); }
    std::vector<std::string> events;
};

// Answers every dialog by script: the percussion map with its actions and button, the template dialogs with
// the name given; pictures of the dialogs go into the build tree.
class CScriptedUser : public IUiAnswerer {
public:
    CScriptedUser() { SetUiAnswerer(this); }
    ~CScriptedUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        captions.push_back(question.caption);
        rows.push_back(question.filters);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog == nullptr || dialog->windowTitle().toStdString() != question.caption)
                continue;
            if (auto* drums = qobject_cast<CDrumSetDlg*>(dialog)) {
                tabOnOpen = drums->GetTabs()->currentIndex();
                nameOnOpen = drums->GetTemplateNameLabel()->text().toStdString();
            }
            auto png = pictures.find(question.caption);
            if (png != pictures.end()) {
                Save(*dialog, png->second);
                pictures.erase(png);
            }
        }
        SUiAnswer answer;
        answer.button = 1;
        if (question.caption == "Percussion map") {
            answer.paths = actions;
            answer.button = button;
        } else if (!names.empty()) {
            answer.text = names.front();
            names.erase(names.begin());
        }
        return answer;
    }
    static void Save(QWidget& widget, const std::string& name) {
        widget.adjustSize();
        const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
        EXPECT_TRUE(widget.grab().save(QString::fromStdString(path)));
        std::printf("picture: %s\n", path.c_str());
    }

    std::vector<std::string> actions;
    int button = 1;
    std::vector<std::string> names;
    std::map<std::string, std::string> pictures;
    std::vector<std::string> captions;
    std::vector<std::vector<std::string>> rows;
    int tabOnOpen = -1;
    std::string nameOnOpen;
};

} // namespace

// ---- The grid without a window

TEST(DrumGrid, FieldsSitSymmetricallyAboutTheStaffOfEachKit) {
    struct SCase {
        int kit;
        int below, onStaff;
        int lines;
    };
    // The 2-line kit is laid out as the 3-line kit, with its middle line left out.
    const SCase cases[] = {{1, 12, 1, 1}, {2, 10, 5, 2}, {3, 10, 5, 3}, {4, 9, 7, 4}, {5, 8, 9, 5}};
    for (const SCase& c : cases) {
        Grid grid;
        grid.Init(CDrumKitTable(), c.kit);
        ASSERT_EQ(grid.GetPositionFields().size(), 25u);
        ASSERT_EQ(grid.GetNoteFields().size(), 47u);
        int below = 0, onStaff = 0, above = 0;
        for (const CDrumField& field : grid.GetPositionFields()) {
            EXPECT_EQ(field.bottom - field.top, 14);
            EXPECT_EQ(field.top, 373 - 15 * field.index);
            EXPECT_EQ(field.right, 291);
            if (field.left == 168)
                ++onStaff;
            else if (onStaff == 0)
                ++below;
            else
                ++above;
        }
        EXPECT_EQ(below, c.below) << c.kit;
        EXPECT_EQ(onStaff, c.onStaff) << c.kit;
        EXPECT_EQ(above, c.below) << c.kit;
        EXPECT_EQ(int(grid.StaffLines().size()), c.lines) << c.kit;
        // Each drawn line runs through the middle of an on-staff position field.
        for (const Grid::SRect& line : grid.StaffLines()) {
            const int centre = (line.top + line.bottom) / 2;
            EXPECT_EQ((380 - centre) % 15, 0) << c.kit;
        }
        // Every ledger line lies off the staff and inside the grid's height.
        for (const Grid::SRect& line : grid.LedgerLines())
            EXPECT_TRUE(line.top >= 12 && line.bottom <= 388) << c.kit;
    }
    Grid two, three;
    two.Init(CDrumKitTable(), 2);
    three.Init(CDrumKitTable(), 3);
    for (int i = 0; i < 25; ++i) {
        const CDrumField& a = *two.FindPositionField(i);
        const CDrumField& b = *three.FindPositionField(i);
        EXPECT_EQ((std::vector<int>{a.left, a.top, a.right, a.bottom}),
                  (std::vector<int>{b.left, b.top, b.right, b.bottom}));
    }
    const auto threeLines = three.StaffLines();
    EXPECT_EQ(two.StaffLines(), (std::vector<Grid::SRect>{threeLines[0], threeLines[2]}));
    EXPECT_EQ(two.LedgerLines(), three.LedgerLines());

    // Notes 35 to 59 on the right, linked at their left edge; 60 to 81 on the left, linked at their right.
    const CDrumField* n35 = two.FindNoteField(35);
    const CDrumField* n59 = two.FindNoteField(59);
    const CDrumField* n60 = two.FindNoteField(60);
    const CDrumField* n81 = two.FindNoteField(81);
    EXPECT_EQ((std::vector<int>{n35->left, n35->top, n35->right, n35->bottom, n35->x1}),
              (std::vector<int>{358, 373, 458, 386, 358}));
    EXPECT_EQ(n59->top, 13);
    EXPECT_EQ((std::vector<int>{n60->left, n60->top, n60->right, n60->bottom, n60->x1}),
              (std::vector<int>{2, 351, 102, 364, 102}));
    EXPECT_EQ(n81->top, 36);
    EXPECT_EQ(two.GetNoteName(42), "Closed Hi Hat");
    EXPECT_TRUE(Grid::IsRightAligned(*n60));
    EXPECT_FALSE(Grid::IsRightAligned(*n35));
}

TEST(DrumGrid, DraggingLinksANoteToOnePositionAndOtherDragsLinkNothing) {
    CDrumKitTable table;
    table.SetDrumNote(5, CDrumKitTable::kFirstPosition + 16, 42);
    Grid grid;
    grid.Init(table, 5);
    ASSERT_EQ(grid.GetCurrentKit()[16], 42);

    // "Closed Hi Hat" onto position 17: position 16 is emptied.
    Grid::SResult result = Drag(grid, NoteAt(grid, 42), PositionAt(grid, 17));
    EXPECT_TRUE(result.notify);
    EXPECT_EQ(grid.GetCurrentKit()[16], 0);
    EXPECT_EQ(grid.GetCurrentKit()[17], 42);
    EXPECT_EQ(grid.FindPositionField(17)->value, 42);
    EXPECT_FALSE(grid.IsDragging());

    // From a position to a note links the same way.
    result = Drag(grid, PositionAt(grid, 3), NoteAt(grid, 70));
    EXPECT_TRUE(result.notify);
    EXPECT_EQ(grid.GetCurrentKit()[3], 70);

    struct SCase {
        const char* what;
        std::pair<int, int> from, to;
    };
    const SCase none[] = {
        {"position to position", PositionAt(grid, 17), PositionAt(grid, 5)},
        {"note to note", NoteAt(grid, 42), NoteAt(grid, 36)},
        {"note to empty paper", NoteAt(grid, 42), {150, 395}},
        {"empty paper to a position", {130, 5}, PositionAt(grid, 4)},
    };
    for (const SCase& c : none) {
        const auto before = grid.GetCurrentKit();
        EXPECT_FALSE(Drag(grid, c.from, c.to).notify) << c.what;
        EXPECT_EQ(grid.GetCurrentKit(), before) << c.what;
    }
}

TEST(DrumGrid, RightClickUnlinksOrCancelsAndLinksAreDrawnToTheNearerEnd) {
    CDrumKitTable table;
    table.SetDrumNote(5, CDrumKitTable::kFirstPosition + 3, 0);
    Grid grid;
    grid.Init(table, 5);
    const auto kit = grid.GetCurrentKit();
    int empty = -1, linked = -1;
    for (int i = 0; i < 25; ++i)
        (kit[size_t(i)] == 0 ? empty : linked) = i;
    ASSERT_GE(empty, 0);
    ASSERT_GE(linked, 0);

    // An empty position: nothing changes, but the parent hears of it.
    auto [ex, ey] = PositionAt(grid, empty);
    Grid::SResult result = grid.RButtonDown(ex, ey);
    EXPECT_TRUE(result.notify);
    EXPECT_EQ(grid.GetCurrentKit(), kit);
    // A linked position loses its note.
    auto [lx, ly] = PositionAt(grid, linked);
    EXPECT_TRUE(grid.RButtonDown(lx, ly).notify);
    EXPECT_EQ(grid.GetCurrentKit()[size_t(linked)], 0);
    // While dragging, a right click only cancels the drag.
    const auto before = grid.GetCurrentKit();
    auto [nx, ny] = NoteAt(grid, 42);
    grid.LButtonDown(nx, ny, false);
    grid.MouseMove(ex, ey, true, false);
    EXPECT_FALSE(grid.RButtonDown(ex, ey).notify);
    EXPECT_FALSE(grid.IsDragging());
    EXPECT_FALSE(grid.LButtonUp().notify);
    EXPECT_EQ(grid.GetCurrentKit(), before);

    // One line per linked position, from the position's end nearer the note.
    int links = 0;
    for (uint8_t note : grid.GetCurrentKit())
        links += note != 0;
    EXPECT_EQ(int(grid.Links().size()), links);
    const CDrumField& position = *grid.FindPositionField(12);
    EXPECT_EQ(Grid::FindLinkPoints(position, *grid.FindNoteField(40)).x1, 291);
    EXPECT_EQ(Grid::FindLinkPoints(position, *grid.FindNoteField(70)).x1, 168);
}

TEST(DrumGrid, ShiftClickSoundsTheFieldsNoteUntilReleased) {
    Grid grid;
    CDrumKitTable table;
    table.SetDrumNote(5, CDrumKitTable::kFirstPosition + 16, 42);
    grid.Init(table, 5);
    {
        // No playback installed: nothing sounds and the grid works the same.
        auto [x, y] = NoteAt(grid, 38);
        grid.LButtonDown(x, y, true);
        EXPECT_EQ(grid.GetSoundingNote(), 38);
        grid.LButtonUp();
        EXPECT_EQ(grid.GetSoundingNote(), 0);
    }
    CRecordingPreview preview;
    auto [nx, ny] = NoteAt(grid, 38);
    auto [px, py] = PositionAt(grid, 16);
    grid.LButtonDown(nx, ny, true);
    grid.MouseMove(nx, ny + 2, true, true); // the same note does not start again
    grid.MouseMove(px, py, true, true);     // a position sounds its linked note
    grid.MouseMove(150, 395, true, true);   // off the fields: silence
    grid.MouseMove(px, py, true, false);    // without Shift nothing sounds
    grid.LButtonUp();
    grid.LButtonDown(px, py, true);
    EXPECT_TRUE(grid.KillFocus().redraw); // losing the focus ends drag and sound
    // The release linked 38 to position 16, which then sounds it.
    EXPECT_EQ(preview.events,
              (std::vector<std::string>{"play 38 held", "play 42 held", "end", "play 38 held", "end"}));
}

// ---- The dialog's tables

class PercussionMapModel : public InstrumentFolders {};

TEST_F(PercussionMapModel, DefaultChangesOnlyTheKitsShownAfterIt) {
    const CDrumKitTable staff = CountingTable();
    CDrumSetDlgModel model;
    model.SetEditedTable(staff);
    model.SetKit(5);
    model.Init();
    model.ChangeKit(3);
    model.Default();
    model.Accept();
    const auto& kits = model.GetEditedTable().GetKits();
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(kits[size_t(k)], (k == 2 ? CDrumKitTable() : staff).GetKits()[size_t(k)]) << k + 1;

    // A kit visited after "Default" also takes the default; edits survive leaving a tab and coming back.
    CDrumSetDlgModel visited;
    visited.SetEditedTable(staff);
    visited.SetKit(9); // clamped to 5
    visited.Init();
    EXPECT_EQ(visited.GetKit(), 5);
    Drag(visited.GetGrid(), NoteAt(visited.GetGrid(), 81), PositionAt(visited.GetGrid(), 0));
    visited.GridChanged();
    visited.ChangeKit(1);
    visited.ChangeKit(5);
    EXPECT_EQ(visited.GetGrid().GetCurrentKit()[0], 81);
    visited.Default();
    visited.ChangeKit(2);
    visited.Accept();
    const auto& after = visited.GetEditedTable().GetKits();
    EXPECT_EQ(after[4], CDrumKitTable().GetKits()[4]);
    EXPECT_EQ(after[1], CDrumKitTable().GetKits()[1]);
    EXPECT_EQ(after[0], staff.GetKits()[0]);
    EXPECT_EQ(after[2], staff.GetKits()[2]);

    // Cancel: nothing is taken back into the edited table.
    CDrumSetDlgModel cancelled;
    cancelled.SetEditedTable(staff);
    cancelled.Init();
    cancelled.Default();
    EXPECT_EQ(cancelled.GetEditedTable(), staff);
}

TEST_F(PercussionMapModel, TemplatesAreNamedSavedAndLoaded) {
    // A stored template matching the staff's table is named; changing one link clears the name.
    CDrumSetTemplateMap stored;
    stored.Load();
    ASSERT_TRUE(stored.Set("Rock Kit", CountingTable(3)));
    ASSERT_TRUE(stored.Save());
    CDrumSetDlgModel model;
    model.SetEditedTable(CountingTable(3));
    model.SetKit(4);
    model.Init();
    EXPECT_EQ(model.GetTemplateName(), "Rock Kit");
    Drag(model.GetGrid(), NoteAt(model.GetGrid(), 42), PositionAt(model.GetGrid(), 0));
    model.GridChanged();
    EXPECT_EQ(model.GetTemplateName(), "");
    // "Default" names the built-in template.
    model.Default();
    EXPECT_EQ(model.GetTemplateName(), "<default>");

    // Notes 9 to 13 and 32 are kept by the file; "Jazz Kit" is stored as Jazz_Kit.
    CDrumKitTable odd = CountingTable(1);
    auto kits = odd.GetKits();
    const uint8_t whiteSpace[] = {9, 10, 11, 12, 13, 32};
    for (size_t i = 0; i < 6; ++i)
        kits[3][i] = whiteSpace[i];
    odd.SetKits(kits);
    CDrumSetDlgModel saver;
    saver.SetEditedTable(odd);
    saver.SetKit(4);
    saver.Init();
    ASSERT_TRUE(saver.SaveTemplate("Jazz Kit"));
    EXPECT_EQ(saver.GetTemplateName(), "Jazz Kit");
    EXPECT_NE(ReadText(CDrumSetTemplateMap::GetUserFilePath()).find("\nJazz_Kit "), std::string::npos);
    CDrumSetDlgModel loader;
    loader.SetEditedTable(CDrumKitTable());
    loader.SetKit(4);
    loader.Init();
    ASSERT_TRUE(loader.LoadTemplate("Jazz Kit"));
    EXPECT_FALSE(loader.LoadTemplate("Missing"));
    EXPECT_EQ(loader.GetTemplateName(), "Jazz Kit");
    loader.Accept();
    // Only the shown kit comes from the template.
    EXPECT_EQ(loader.GetEditedTable().GetKits()[3], odd.GetKits()[3]);
    EXPECT_EQ(loader.GetEditedTable().GetKits()[0], CDrumKitTable().GetKits()[0]);
    // The earlier template survived the save.
    CDrumSetTemplateMap reread;
    reread.Load();
    EXPECT_EQ(reread.GetTemplates().count("Rock Kit"), 1u);
    EXPECT_EQ(reread.GetTemplates().at("Jazz Kit").table, odd);
    // A name the file cannot hold is refused and nothing is written.
    const std::string before = ReadText(CDrumSetTemplateMap::GetUserFilePath());
    EXPECT_FALSE(saver.SaveTemplate("Bad\nName"));
    EXPECT_EQ(ReadText(CDrumSetTemplateMap::GetUserFilePath()), before);
}

// ---- The dialogs, offscreen

TEST_F(PercussionMapModel, TemplateDialogsOfferTheStoredNames) {
    CScriptedUser user;
    user.pictures["Select template to load"] = "drumset-load-template.png";
    CDrumSetLoadTemplateDlg first;
    ASSERT_TRUE(first.DoModal());
    ASSERT_EQ(user.rows.size(), 1u);
    EXPECT_EQ(user.rows[0], std::vector<std::string>{"<default>"});
    EXPECT_EQ(first.GetName(), "<default>");

    user.names = {"  Jazz Kit  "};
    user.pictures["Save as template"] = "drumset-save-template.png";
    CDrumSetDlg dialog;
    dialog.SetTable(CountingTable());
    dialog.SetKit(2);
    user.actions = {"Save as template"};
    ASSERT_TRUE(dialog.DoModal());
    EXPECT_EQ(user.tabOnOpen, 1);
    EXPECT_EQ(dialog.GetTemplateNameLabel()->text().toStdString(), "Jazz Kit");
    CDrumSetLoadTemplateDlg second;
    ASSERT_TRUE(second.DoModal());
    EXPECT_EQ(user.rows.back(), (std::vector<std::string>{"<default>", "Jazz Kit"}));

    // "Load template" in the dialog puts the chosen template's kit in the grid and names it.
    CDrumSetDlg loading;
    loading.SetTable(CDrumKitTable());
    loading.SetKit(2);
    user.actions = {"Load template"};
    user.names = {"Jazz Kit"};
    ASSERT_TRUE(loading.DoModal());
    EXPECT_EQ(loading.GetTemplateNameLabel()->text().toStdString(), "Jazz Kit");
    EXPECT_EQ(loading.GetTable().GetKits()[1], CountingTable().GetKits()[1]);
    EXPECT_EQ(loading.GetTable().GetKits()[4], CDrumKitTable().GetKits()[4]);
}

TEST_F(PercussionMapModel, DialogRunsTheScriptedLinksAndWritesItsPictures) {
    CScriptedUser user;
    CDrumKitTable table;
    table.SetDrumNote(5, CDrumKitTable::kFirstPosition + 16, 42);
    CDrumSetDlg dialog;
    dialog.SetTable(table);
    dialog.SetKit(5);
    user.actions = {"Drag=note 42,position 17", "Right=position 3", "Tab=3 lines",
                    "Drag=note 49,position 24"};
    ASSERT_TRUE(dialog.DoModal());
    EXPECT_EQ(user.rows[0], (std::vector<std::string>{"1 line", "2 lines", "3 lines", "4 lines", "5 lines"}));
    const CDrumKitTable& edited = dialog.GetTable();
    EXPECT_EQ(edited.GetKits()[4][16], 0);
    EXPECT_EQ(edited.GetKits()[4][17], 42);
    EXPECT_EQ(edited.GetKits()[4][3], 0);
    EXPECT_EQ(edited.GetKits()[2][24], 49);

    // Cancel hands nothing back.
    CDrumSetDlg cancelled;
    cancelled.SetTable(table);
    user.actions = {"Drag=note 42,position 17"};
    user.button = 2;
    EXPECT_FALSE(cancelled.DoModal());
    EXPECT_EQ(cancelled.GetTable(), table);

    // The grid in the middle of a drag: "Closed Hi Hat" held over position 17.
    Grid& grid = dialog.GetModel().GetGrid();
    dialog.GetModel().ChangeKit(5);
    auto [nx, ny] = NoteAt(grid, 42);
    auto [px, py] = PositionAt(grid, 17);
    grid.LButtonDown(nx, ny, false);
    grid.MouseMove(px, py, true, false);
    ASSERT_TRUE(grid.GetDropTarget().has_value());
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/percussion-grid.png";
    const QImage picture = dialog.GetGrid()->Render();
    EXPECT_TRUE(picture.save(QString::fromStdString(path)));
    std::printf("picture: %s\n", path.c_str());
    // The target position is framed in blue.
    EXPECT_EQ(picture.pixelColor(grid.FindPositionField(17)->left, py).rgb() & 0xffffffu, 0x0000ffu);
    grid.LButtonUp();
}

// ---- The command on a score window

namespace {

class CProgramSettings : public IPropertiesOwner {
public:
    CProgramSettings() { RegisterProgramSettings(*this); }
};

// A main window with one score window on the layout fixture, whose staves are made percussion staves as
// asked.
class PercussionWindowTest : public InstrumentFolders {
protected:
    void Open(std::vector<int> percussion) {
        CSystemManager* grid = fixture.score->GetPart(0)->GetSystemManager();
        COperationTransaction direct{&fixture, nullptr, &fixture.counter};
        for (int staff : percussion)
            grid->GetStaff(staff)->MakePercussion(&direct, nullptr);
        document.SetScore(std::move(fixture.score));
        document.GetIdCounter()->store(fixture.counter.load());
        document.GetScore()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        view = OpenScoreWindow(*frame, document, settings, &palette, &zud);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        frame.reset();
        InstrumentFolders::TearDown();
    }
    CStaff* Staff(int i) { return document.GetScore()->GetPart(0)->GetSystemManager()->GetStaff(i); }
    bool Enabled() {
        CCmdUI ui;
        EXPECT_TRUE(view->UpdateCommand(kPercussionMapCommand, ui));
        return ui.enabled;
    }

    FixtureScore fixture;
    CQuillora4Doc document;
    CProgramSettings settings;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CZudFrame* zud = nullptr;
    CQuillora4View* view = nullptr;
};

} // namespace

TEST_F(PercussionWindowTest, WithoutAPercussionStaffTheCommandIsDisabled) {
    Open({});
    EXPECT_FALSE(Enabled());
    CScriptedUser user;
    view->SendCommand(kPercussionMapCommand);
    EXPECT_TRUE(user.captions.empty());
    EXPECT_EQ(document.GetHistory().CountUndoable(), 0);
}

TEST_F(PercussionWindowTest, OkGivesEveryPercussionStaffTheMapAsOneStepEach) {
    Open({0, 1});
    ASSERT_TRUE(Staff(0)->IsPercussion());
    EXPECT_TRUE(Enabled());
    COperationHistory& history = document.GetHistory();
    const int steps = history.CountUndoable();
    const std::vector<uint8_t> before = SaveScoreBytes(*document.GetScore());
    const CDrumKitTable original = Staff(0)->GetDrumKits();

    CScriptedUser user;
    user.actions = {"Drag=note 42,position 17"};
    user.pictures["Percussion map"] = "percussion-map.png";
    view->SendCommand(kPercussionMapCommand);
    ASSERT_EQ(user.captions, std::vector<std::string>{"Percussion map"});
    // The fixture's staves have five lines: the 5-line kit is shown.
    EXPECT_EQ(user.tabOnOpen, 4);
    EXPECT_FALSE(document.IsBusy());
    ASSERT_EQ(history.CountUndoable(), steps + 2);
    EXPECT_EQ(history.GetCurrent()->GetLabel(), kLabelStaffProperties);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(Staff(s)->GetDrumKits().GetKits()[4][17], 42) << s;
        EXPECT_EQ(Staff(s)->GetDrumKits().FindDrumPosition(5, 42), CDrumKitTable::kFirstPosition + 17) << s;
    }
    const std::vector<uint8_t> after = SaveScoreBytes(*document.GetScore());
    EXPECT_NE(after, before);
    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(SaveScoreBytes(*document.GetScore()), before);
    EXPECT_EQ(Staff(0)->GetDrumKits(), original);
    ASSERT_EQ(history.Redo(), 1);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(SaveScoreBytes(*document.GetScore()), after);

    // Cancel leaves the score and its history alone.
    user.button = 2;
    view->SendCommand(kPercussionMapCommand);
    EXPECT_EQ(history.CountUndoable(), steps + 2);
    EXPECT_EQ(SaveScoreBytes(*document.GetScore()), after);
}
