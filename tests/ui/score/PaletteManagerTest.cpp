/*
 * Tests the score palette's tool selection, cursor choice, artwork loading, custom-value dialogs
 * and saved record through their public calls. The palette manager is a single shared object, so
 * the fixture resets its tools and swaps its keyboard readers around each test, and the tests then
 * drive it with numeric tool ids. A scripted answerer stands in for the user: tests queue typed
 * texts first, then choose a tool or run a dialog, then look at the recorded questions and the
 * resulting values. Artwork tests ask the loaders for ids directly, while the index parser and the
 * record reader are fed hand-made text and bytes, good and bad.
 */
#include "ui/score/PaletteManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QSpinBox>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/UiRequests.h"
#include "score/model/PaletteStateRecord.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "ui/dialogs/PalCustomDialogs.h"
#include "ui/score/PaletteGraphics.h"
#include "ui/score/PaletteGraphicsIndex.h"

namespace {

using PM = CPaletteManager;

// Stands in for the Shift key. The manager polls it through ReadTestShift, so a test changes it
// between two calls to imitate pressing or releasing the key.
bool g_shiftHeld = false;
bool ReadTestShift() {
    return g_shiftHeld;
}
// Returning false says the state cannot be read, and the output argument is left untouched. The
// manager then falls back on the state it tracks itself, which OnCapsLockKey flips, so the real
// keyboard cannot influence a test.
bool ReadNoCapsLock(bool&) {
    return false;
}

// Answers the dialogs from a script: each answer types its paths into the fields and presses its button;
// message boxes are answered OK. Records every question.
class CScriptedAnswerer : public IUiAnswerer {
public:
    // Construction installs the object as the global answerer and destruction installs null, not
    // whatever was there before. Keep only one alive at a time, or the end of an inner one leaves
    // the outer one uninstalled.
    CScriptedAnswerer() { SetUiAnswerer(this); }
    ~CScriptedAnswerer() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        // Recorded before the early return below, so message boxes and dialogs with no scripted
        // answer are counted too.
        questions.push_back(question);
        // Only dialogs use up the script. A message box raised by a refused value gets the default
        // answer and leaves the next queued answer in place for the next dialog.
        if (question.kind != SUiQuestion::Dialog || script.empty())
            return SUiAnswer{};
        SUiAnswer answer = script.front();
        script.pop_front();
        return answer;
    }
    // Queues the answer for one dialog, first in, first out. The texts travel in the answer's
    // paths member, one per field in field order. Button 1 is OK; the tests pass 2 to leave a
    // dialog without taking its values.
    void Type(std::vector<std::string> texts, int button = 1) {
        SUiAnswer answer;
        answer.button = button;
        answer.paths = std::move(texts);
        script.push_back(answer);
    }
    // Filters the texts of message boxes out of the recorded questions, in the order they were
    // shown, so a test can compare them without the dialogs in between.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const SUiQuestion& question : questions) {
            if (question.kind == SUiQuestion::MessageBox)
                texts.push_back(question.text);
        }
        return texts;
    }
    std::deque<SUiAnswer> script;
    std::vector<SUiQuestion> questions;
};

// Brings the shared manager to a known state before each test and puts the keyboard readers back
// afterwards. Anything else a test changes on the manager outlives the fixture object unless the
// resets here cover it.
class PaletteManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pm.ResetToolStates();
        pm.SetRehearsalLetters(false);
        g_shiftHeld = false;
        // The setter returns the reader it replaces. It is kept so that TearDown can reinstall it,
        // because the manager lives on after this fixture.
        m_shift = pm.SetShiftReader(&ReadTestShift);
        m_caps = pm.SetCapsLockReader(&ReadNoCapsLock);
        // Needed because the reader above reports nothing: the tracked state then decides, and a
        // leftover from an earlier key event would make the staff count as locked.
        pm.SetCapsLockState(false);
    }
    void TearDown() override {
        pm.SetShiftReader(m_shift);
        pm.SetCapsLockReader(m_caps);
        pm.ResetToolStates();
        pm.SetRehearsalLetters(false);
    }
    // Tests one bit of the state byte, as Enabled does with another. The remaining bits are
    // covered only by the test that compares whole bytes.
    bool Selected(uint32_t tool) const { return (pm.GetToolState(tool) & PM::ToolSelected) != 0; }
    bool Enabled(uint32_t tool) const { return (pm.GetToolState(tool) & PM::ToolEnabled) != 0; }

    PM& pm = PM::Get();
    // A custom-value dialog answered by script, so none waits for a user.
    CScriptedAnswerer answerer;

private:
    PM::ShiftReader m_shift = nullptr;
    PM::CapsLockReader m_caps = nullptr;
};

// Compares the whole state byte, so a change in the low bits fails as well as a change in the
// selected or enabled bits. The beam 16410 and the grace note 16413 start at 0x00, neither
// selected nor enabled, as no note value has been chosen yet. The last value tool starts at 16403
// even though the current tool is 0.
TEST_F(PaletteManagerTest, StartingTableHoldsBarsModifiersAndHeadShapes) {
    const std::vector<std::pair<uint32_t, uint8_t>> expected = {
        {16400, 0xC0}, {16409, 0xC0}, {16410, 0x00}, {16413, 0x00}, {16421, 0x40}, {16433, 0xC0},
        {16561, 0xC0}, {16503, 0xC0}, {16456, 0xC1}, {16560, 0xC1}, {16447, 0xC2}, {16497, 0xC2},
        {16553, 0xC2}, {16434, 0xC3}, {16567, 0xC3}, {16548, 0xC3}, {16504, 0xC4}, {16558, 0xC4},
        {16518, 0xC5}, {16562, 0xC5}, {16529, 0xC6}, {16551, 0xC6}, {16568, 0x40}, {16573, 0x40},
    };
    for (const auto& [tool, state] : expected)
        EXPECT_EQ(pm.GetToolState(tool), state) << tool;
    EXPECT_EQ(pm.GetCurrentTool(), 0u);
    EXPECT_EQ(pm.GetLastValueTool(), 16403u);
    EXPECT_EQ(pm.GetToolMode(), PM::ModeInsert);
    EXPECT_EQ(pm.GetCustomValue(PM::MultiRestCount), 2);
    EXPECT_EQ(pm.GetCustomValue(PM::GroupDivisions), 3);
}

// Each step chooses a tool, then lists the tools that must be selected, unselected, enabled and disabled.
TEST_F(PaletteManagerTest, SelectToolRules) {
    // An empty list means that nothing is checked for that state, not that no tool is in it. Steps
    // of a case build on each other, so each list describes the table after all the steps so far.
    struct SStep {
        uint32_t tool;
        std::vector<uint32_t> selected, unselected, enabled, disabled;
    };
    struct SCase {
        const char* name;
        std::vector<SStep> steps;
    };
    // In the dot case, the second 16403 deselects the quarter and leaves the dot; the third
    // selects the quarter afresh, which drops the dot because that value was not selected just
    // before. In the grace case, 16407 is too short for a grace note, so 16413 is disabled;
    // choosing beam 16410 enables it, removing the beam disables it again, and 16406 enables it
    // without a beam.
    const std::vector<SCase> cases = {
        {"eighth enables beams and grace, half disables them, a selected beam stays",
         {{16404, {16404}, {}, {16410, 16411, 16412, 16413}, {}},
          {16412, {16404, 16412}, {}, {16412}, {}},
          {16402, {16402, 16412}, {16404}, {}, {16410, 16411, 16412, 16413}}}},
        {"dot keeps the quarter, quarter again keeps the dot, eighth drops it",
         {{16403, {16403}, {}, {}, {}},
          {16432, {16403, 16432}, {}, {}, {}},
          {16403, {16432}, {16403}, {}, {}},
          // Only a value that was already selected keeps the dot.
          {16403, {16403}, {16432}, {}, {}},
          {16432, {16403, 16432}, {}, {}, {}},
          {16404, {16404}, {16403, 16432}, {}, {}}}},
        {"rest values go with dots like notes",
         {{16425, {16425}, {}, {}, {}},
          {16433, {16425, 16433}, {}, {}, {}},
          {16409, {16409}, {16425, 16433}, {}, {}}}},
        {"beams are a radio group",
         {{16405, {16405}, {}, {}, {}},
          {16410, {16410}, {}, {}, {}},
          {16411, {16411}, {16410}, {}, {}},
          {16411, {16405}, {16410, 16411, 16412}, {}, {}}}},
        {"grace note only up to 1/32 unless under a beam",
         {{16407, {16407}, {}, {16410}, {16413}},
          {16410, {16410}, {}, {16413}, {}},
          {16410, {}, {16410}, {}, {16413}},
          {16406, {16406}, {16407}, {16413}, {}}}},
        {"modifiers toggle on their own",
         {{16421, {16421}, {}, {}, {}},
          {16447, {16447, 16421}, {}, {}, {}},
          {16421, {16447}, {16421}, {}, {}}}},
    };
    for (const SCase& test : cases) {
        // Each case starts from the initial table, so cases can be added or reordered without
        // affecting one another.
        pm.ResetToolStates();
        for (size_t i = 0; i < test.steps.size(); ++i) {
            const SStep& step = test.steps[i];
            // SelectTool returns true for a deselection too, since it reports that the id belongs
            // to the table. A failure ends the whole test because the later steps would start from
            // the wrong state.
            ASSERT_TRUE(pm.SelectTool(step.tool));
            const std::string where = std::string(test.name) + ", step " + std::to_string(i);
            for (uint32_t tool : step.selected)
                EXPECT_TRUE(Selected(tool)) << where << ": " << tool;
            for (uint32_t tool : step.unselected)
                EXPECT_FALSE(Selected(tool)) << where << ": " << tool;
            for (uint32_t tool : step.enabled)
                EXPECT_TRUE(Enabled(tool)) << where << ": " << tool;
            for (uint32_t tool : step.disabled)
                EXPECT_FALSE(Enabled(tool)) << where << ": " << tool;
        }
    }
}

// The last value tool follows note and rest values only: choosing the dot 16432 after 16427 leaves
// it at 16427. Ids outside the table, such as 16574, must change no tool state.
TEST_F(PaletteManagerTest, LastValueToolAndIdsOutsideTheTable) {
    pm.SelectTool(16427);
    pm.SelectTool(16432);
    EXPECT_EQ(pm.GetLastValueTool(), 16427u);
    pm.SelectTool(16400);
    EXPECT_EQ(pm.GetLastValueTool(), 16400u);
    // 16574 selects nothing and only recomputes the cursor.
    pm.SetExclusiveMode(PM::ModeZoom);
    // Changing the mode does not recompute the cursor, so the id is still the tool's. It takes the
    // SelectTool call below, which returns false, to bring in the zoom cursor 20603.
    ASSERT_EQ(pm.GetCursorId(), 16400);
    const uint8_t before = pm.GetToolState(16400);
    EXPECT_FALSE(pm.SelectTool(16574));
    EXPECT_EQ(pm.GetToolState(16400), before);
    EXPECT_EQ(pm.GetCurrentTool(), 16400u);
    EXPECT_EQ(pm.GetCursorId(), 20603);
}

// IsStaffLocked is more than a query: the first call that finds Shift released while the latch is
// set also ends the latch and restores the saved tools and mode. SaveToolState has to come before
// the mode change, or there would be no earlier selection to return to.
TEST_F(PaletteManagerTest, ShiftLatchRestoresToolBeamAndDot) {
    pm.SelectTool(16404);
    pm.SelectTool(16412);
    pm.SelectTool(16432);
    pm.SaveToolState();
    // Shift down: the view latches Nudge; the user may pick another value meanwhile.
    pm.SetExclusiveMode(PM::StaffLatch | PM::ModeNudge);
    pm.SelectTool(16425);
    g_shiftHeld = true;
    EXPECT_TRUE(pm.IsStaffLocked());
    EXPECT_TRUE(Selected(16425));
    g_shiftHeld = false;
    // This call does the restoring, so it must stay ahead of the checks below. The rest 16425
    // picked during the latch is dropped, and the eighth, its beam and its dot come back.
    EXPECT_FALSE(pm.IsStaffLocked());
    EXPECT_EQ(pm.GetToolMode(), PM::ModeInsert);
    EXPECT_EQ(pm.GetCurrentTool(), 16404u);
    EXPECT_TRUE(Selected(16412));
    EXPECT_TRUE(Selected(16432));
    EXPECT_FALSE(Selected(16425));
    // Without the latch Caps Lock decides (tracked from key events when the window system cannot say).
    pm.OnCapsLockKey();
    EXPECT_TRUE(pm.IsStaffLocked());
    pm.OnCapsLockKey();
    EXPECT_FALSE(pm.IsStaffLocked());
}

// Cursor ids are built by adding offsets to the tool id: 512 for delete by group, 2048 for stem
// down, and 768, 832 or 896 for the right, middle and left beam. For example, 16408 with the left
// beam and stem down gives 16408 + 2048 + 896 = 19352, one below the select cursor 19353.
// Rehearsal letters are looked up from another base: 16536 gives 20011, and 16545, nine tools
// further on, gives 20001 + 9 = 20010 when deleting.
TEST_F(PaletteManagerTest, CursorComputation) {
    struct SCase {
        const char* name;
        uint32_t mode;
        std::vector<uint32_t> tools; // chosen in order before the computation
        bool letters;
        bool controller, controllerCursor, pressed;
        int32_t cursor;
        // Whether SystemArrowCursor is still set afterwards. It is separate from the id:
        // properties mode yields cursor 0 with the bit cleared, while zoom keeps the bit and has a
        // picture of its own.
        bool arrowBit;
    };
    const uint32_t insert = PM::ModeInsert, down = PM::StemDirectionDown;
    const std::vector<SCase> cases = {
        {"tool", insert, {16403}, false, false, false, false, 16403, false},
        {"delete by group", PM::ModeDeleteByGroup, {16403}, false, false, false, false, 16915, false},
        {"delete by group without a tool",
         PM::ModeDeleteByGroup,
         {},
         false,
         false,
         false,
         false,
         20602,
         false},
        {"stem down", insert | down, {16403}, false, false, false, false, 16403 + 2048, false},
        {"stem down only in insert",
         PM::ModeDeleteByGroup | down,
         {16402},
         false,
         false,
         false,
         false,
         16914,
         false},
        {"whole note has no stem form", insert | down, {16401}, false, false, false, false, 16401, false},
        {"right beam", insert, {16404, 16410}, false, false, false, false, 16404 + 768, false},
        {"middle beam", insert, {16405, 16411}, false, false, false, false, 16405 + 832, false},
        {"left beam stem down",
         insert | down,
         {16408, 16412},
         false,
         false,
         false,
         false,
         16408 + 2048 + 896,
         false},
        {"rehearsal letter", insert, {16536}, true, false, false, false, 20011, false},
        {"rehearsal letter deleted", PM::ModeDeleteByGroup, {16545}, true, false, false, false, 20010, false},
        {"rehearsal number", insert, {16536}, false, false, false, false, 16536, false},
        {"zoom", PM::ModeZoom, {16403}, false, false, false, false, 20603, true},
        {"paste", PM::ModePaste, {16403}, false, false, false, false, 165, false},
        {"paste replace", PM::ModePasteReplace, {}, false, false, false, false, 165, false},
        {"select", PM::ModeSelect, {16403}, false, false, false, false, 19353, false},
        {"properties", PM::ModeProperties, {16403}, false, false, false, false, 0, false},
        {"voice colour", PM::ModeVoiceColour, {}, false, false, false, false, 0, false},
        {"hand", PM::ModeHand, {}, false, false, false, false, 342, false},
        {"hand pressed", PM::ModeHand, {}, false, false, false, true, 343, false},
        {"nudge", PM::ModeNudge, {16403}, false, false, false, false, 212, false},
        {"hidden symbols", insert | PM::HiddenSymbols, {}, false, false, false, false, 20607, false},
        {"hidden symbols with a tool",
         insert | PM::HiddenSymbols,
         {16403},
         false,
         false,
         false,
         false,
         16403,
         false},
        {"program change", PM::ProgramChangeMode, {}, false, false, false, false, 20021, false},
        {"controller", insert, {16403}, false, true, true, false, 221, false},
        {"controller without its cursor", insert, {16403}, false, true, false, false, 0, false},
        {"nothing chosen", insert, {}, false, false, false, false, 0, true},
    };
    for (const SCase& test : cases) {
        pm.ResetToolStates();
        pm.SetRehearsalLetters(test.letters);
        // The arrow bit is set on purpose beforehand, so a case expecting it to be clear proves
        // that the computation removed it and not merely that it was never there.
        pm.SetToolMode(test.mode | PM::SystemArrowCursor);
        for (uint32_t tool : test.tools)
            pm.SelectTool(tool);
        // SelectTool may already have computed a cursor, but the controller and pressed flags are
        // passed only here, so this last call decides the ids compared below.
        pm.RefreshCursor(test.controller, test.controllerCursor, test.pressed);
        EXPECT_EQ(pm.GetCursorId(), test.cursor) << test.name;
        EXPECT_EQ((pm.GetToolMode() & PM::SystemArrowCursor) != 0, test.arrowBit) << test.name;
        // The cursor shown: the arrow, or the picture of that id.
        EXPECT_EQ(pm.GetCursor().shape(), test.cursor == 0 ? Qt::ArrowCursor : Qt::BitmapCursor) << test.name;
    }
}

// Lists the ids the cursor computation can produce and requires a picture for each, so a new
// offset or mode cursor should be added here too. The lists add up to 10 fixed ids, 174 tools with
// their delete forms, 7 stem forms, 30 beam forms and 30 ids in runs of ten.
TEST_F(PaletteManagerTest, EveryCursorTheComputationNamesExists) {
    std::vector<int32_t> ids = {165, 212, 221, 342, 343, 19353, 20602, 20603, 20607, 20021};
    for (int32_t tool = 16400; tool <= 16573; ++tool) {
        ids.push_back(tool);
        ids.push_back(tool + 512);
    }
    // Starts at 16402 because the whole note 16401 has no stem form.
    for (int32_t tool = 16402; tool <= 16408; ++tool)
        ids.push_back(tool + 2048);
    // Beams begin with the eighth, 16404. Each of the five values needs three beam pictures with
    // the stem up and three with it down.
    for (int32_t tool = 16404; tool <= 16408; ++tool) {
        for (int32_t beam : {768, 832, 896}) {
            ids.push_back(tool + beam);
            ids.push_back(tool + 2048 + beam);
        }
    }
    for (int32_t k = 0; k < 10; ++k) {
        ids.push_back(20011 + k);
        ids.push_back(20001 + k);
        ids.push_back(16818 + k);
    }
    for (int32_t id : ids) {
        QCursor cursor;
        ASSERT_TRUE(LoadToolCursor(id, cursor)) << id;
        EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32)) << id;
        EXPECT_GE(cursor.hotSpot().x(), 0) << id;
    }
    QCursor cursor;
    // 16399 lies just below the first tool. An unknown id is reported by the return value, so
    // callers must check it before using the cursor.
    EXPECT_FALSE(LoadToolCursor(16399, cursor));
    EXPECT_FALSE(LoadToolCursor(-1, cursor));
}

// Checks the sizes of a sample of pictures and that unknown ids give a null pixmap. A derived
// state is asked for by adding 1 to 3 to the id of the normal picture, so 41013 to 41015 are made
// from 41012 and must keep its size.
TEST_F(PaletteManagerTest, ButtonPicturesAndTheirDerivedStates) {
    struct SPicture {
        int32_t id;
        int width, height;
    };
    const std::vector<SPicture> pictures = {
        {41000, 23, 23}, {41012, 23, 23}, {41092, 23, 23}, {41189, 23, 23}, {41441, 23, 36}, {41229, 23, 36},
        {41369, 23, 36}, {41365, 23, 36}, {41744, 23, 36}, {41097, 23, 23}, {41740, 23, 23}, {41561, 47, 21},
        {41509, 47, 21}, {41497, 69, 21}, {41693, 69, 21}, {41096, 23, 23}, {41673, 23, 23}, {41577, 23, 23},
        {41653, 23, 23}, {41689, 23, 23}, {334, 10, 10},   {652, 29, 24},   {655, 29, 24},   {656, 31, 24},
        {663, 31, 24},   {667, 29, 24},   {668, 120, 16},  {669, 120, 16},  {670, 15, 16},   {672, 15, 16},
    };
    for (const SPicture& picture : pictures) {
        const QPixmap pixmap = LoadPaletteBitmap(picture.id);
        ASSERT_FALSE(pixmap.isNull()) << picture.id;
        EXPECT_EQ(pixmap.size(), QSize(picture.width, picture.height)) << picture.id;
    }
    // The hot, disabled and pressed forms of a button are made from its normal picture, each different.
    const QImage normal = LoadPaletteBitmap(41012).toImage();
    for (int32_t state = 1; state <= 3; ++state) {
        const QImage derived = LoadPaletteBitmap(41012 + state).toImage();
        ASSERT_EQ(derived.size(), normal.size()) << state;
        EXPECT_NE(derived, normal) << state;
    }
    // The console's hot, disabled and pressed pictures are named by their own ids.
    EXPECT_NE(LoadPaletteBitmap(652).toImage(), LoadPaletteBitmap(653).toImage());
    // Several of these sit right beside ids that exist: 40999 is one below 41000, 335 follows 334
    // and 673 follows 672. A loader that rounded to the nearest picture would be caught here.
    for (int32_t unknown : {0, 41004 + 1000, 40999, 41748, 673, 335})
        EXPECT_TRUE(LoadPaletteBitmap(unknown).isNull()) << unknown;
}

// A bad line is skipped on its own and does not stop the parse. Of the lines below only ids 1, 2
// and 10 survive.
TEST(PaletteGraphicsIndex, ReadsGoodLinesAndSkipsBadOnes) {
    const std::string text = "# id x y w h a b\n"
                             "1 0 0 10 10 0 0\n"
                             "2 90 90 10 10 3 4\r\n"
                             "3 95 0 10 10 0 0\n"  // beyond the right edge
                             "4 0 0 10 10 0\n"     // a field short
                             "5 0 0 10 10 0 0 0\n" // a field too many
                             "6 0 0 x 10 0 0\n"    // not a number
                             "7 -1 0 10 10 0 0\n"  // negative
                             "8 0 0 10 10 10 0\n"  // hot spot outside
                             "9 0 0 99999999999 10 0 0\n"
                             "1 5 5 5 5 0 0\n" // a second line of an id
                             "\n"
                             "10 0 0 100 100 0 0"; // no final line feed
    const auto entries = ParsePaletteAtlasIndex(text, 100, 100);
    ASSERT_EQ(entries.size(), 3u);
    // Width 10 and x 0 show that the first line of a repeated id wins; the later one has 5 for
    // both.
    EXPECT_EQ(entries.at(1).width, 10);
    EXPECT_EQ(entries.at(1).x, 0);
    EXPECT_EQ(entries.at(2).a, 3);
    EXPECT_EQ(entries.at(2).b, 4);
    EXPECT_EQ(entries.at(10).height, 100);
    EXPECT_TRUE(ParsePaletteAtlasIndex(std::string(1000, '\n'), 10, 10).empty());
}

// Values typed into the three dialogs, checked at OK: good ones replace the values, others are refused with
// the dialog's message and leave the values.
TEST_F(PaletteManagerTest, CustomValueDialogsCheckTheirValuesAtOk) {
    struct SCase {
        int dialog; // 0 rest, 1 time signature, 2 rhythmic group
        std::vector<std::string> typed;
        int button;
        bool ok;
        std::vector<uint16_t> values;
        std::string message;
    };
    // Typed text is trimmed, then must be an integer, then must be in range: 1 to 127 for the
    // rest, 1 to 64 for the other two. A number too large to hold counts as no integer, not as out
    // of range. Acceptance is all or nothing: in {"7", "65"} the 7 is valid, yet both values stay
    // at 4. Button 2 leaves the value alone and shows no message.
    const std::vector<SCase> cases = {
        {0, {"5"}, 1, true, {5}, ""},
        {0, {" 127 "}, 1, true, {127}, ""},
        {0, {"128"}, 1, false, {2}, "Please enter an integer between 1 and 127."},
        {0, {"0"}, 1, false, {2}, "Please enter an integer between 1 and 127."},
        {0, {"abc"}, 1, false, {2}, "Please enter an integer."},
        {0, {""}, 1, false, {2}, "Please enter an integer."},
        {0, {"5"}, 2, false, {2}, ""},
        {1, {"7", "8"}, 1, true, {7, 8}, ""},
        {1, {"7", "65"}, 1, false, {4, 4}, "Please enter an integer between 1 and 64."},
        {1, {"3.5", "8"}, 1, false, {4, 4}, "Please enter an integer."},
        {2, {"1", "64"}, 1, true, {1, 64}, ""},
        {2, {"0", "1"}, 1, false, {3, 1}, "Please enter an integer between 1 and 64."},
        {2, {"99999999999999999999", "1"}, 1, false, {3, 1}, "Please enter an integer."},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const SCase& test = cases[i];
        // Only the questions are cleared. The script relies on each run using up the single answer
        // queued for it; one left over would be typed into the next case's dialog.
        answerer.questions.clear();
        answerer.Type(test.typed, test.button);
        std::vector<uint16_t> values;
        bool ok = false;
        if (test.dialog == 0) {
            // The starting values here are the ones a refused case expects to find unchanged, so
            // change them together with the table above.
            uint16_t count = 2;
            ok = RunCustomRestDialog(count);
            values = {count};
        } else if (test.dialog == 1) {
            uint16_t numerator = 4, denominator = 4;
            ok = RunCustomTimeSignatureDialog(numerator, denominator);
            values = {numerator, denominator};
        } else {
            uint16_t divisions = 3, value = 1;
            ok = RunCustomRhythmicGroupDialog(divisions, value);
            values = {divisions, value};
        }
        EXPECT_EQ(ok, test.ok) << i;
        EXPECT_EQ(values, test.values) << i;
        const std::vector<std::string> messages = answerer.Messages();
        EXPECT_EQ(messages,
                  test.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{test.message})
            << i;
    }
    // The questions are cleared for each case, so the first one left belongs to the last case, the
    // rhythmic group dialog. Its field labels arrive as filters and its starting values as one
    // text joined by a bar, 3 and 1 giving "3|1".
    ASSERT_FALSE(answerer.questions.empty());
    EXPECT_EQ(answerer.questions.front().caption, "Rhythmic Groups");
    EXPECT_EQ(answerer.questions.front().filters, (std::vector<std::string>{"&Divisions", "&Value"}));
    EXPECT_EQ(answerer.questions.front().checkText, "3|1");
}

// The window: one spin box per value named by its spin control's id; OK with a value out of range shows the
// message and keeps the dialog open, a good value closes it.
TEST_F(PaletteManagerTest, CustomValueDialogWindowRefusesAtOk) {
    // Shown with show() and closed through accept() instead of being run modally, so the test
    // never waits for a user. The fixture's answerer still takes the message box.
    CPalCustomTimeSignatureDlg dialog(6, 8);
    EXPECT_EQ(dialog.windowTitle(), QString("Time Signature"));
    auto* numerator = dialog.findChild<QSpinBox*>("1168");
    auto* denominator = dialog.findChild<QSpinBox*>("1169");
    ASSERT_NE(numerator, nullptr);
    ASSERT_NE(denominator, nullptr);
    EXPECT_EQ(numerator->value(), 6);
    EXPECT_EQ(denominator->value(), 8);
    dialog.adjustSize();
    dialog.show();
    // Lets the pending show and layout events run before the window is grabbed for the picture.
    QApplication::processEvents();
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/palette-time-signature-dialog.png";
    ASSERT_TRUE(dialog.grab().save(QString::fromStdString(path)));
    std::printf("custom time signature dialog: %s\n", path.c_str());
    // The spin box must be able to hold 65. QSpinBox clamps to its maximum, so a limit of 64 would
    // turn this into a valid value and the refusal at OK would never be reached.
    denominator->setValue(65);
    dialog.accept();
    EXPECT_EQ(answerer.Messages(), std::vector<std::string>{"Please enter an integer between 1 and 64."});
    EXPECT_TRUE(dialog.isVisible());
    denominator->setValue(16);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Index 1 is the second field, the denominator, so the accepted 16 has reached the dialog's
    // model and not just the spin box.
    EXPECT_EQ(dialog.GetModel().GetValue(1), 16);
}

// Selecting one of these tools opens its dialog from within SelectTool, so the answer must be
// queued before the call. The counts of questions show when a dialog was opened and when it was
// not.
TEST_F(PaletteManagerTest, CustomToolsAskForTheirValuesWhenChosenByHand) {
    answerer.Type({"9"});
    pm.SelectTool(16431);
    EXPECT_EQ(pm.GetCustomValue(PM::MultiRestCount), 9);
    answerer.Type({"3", "2"});
    pm.SelectTool(16497);
    EXPECT_EQ(pm.GetCustomValue(PM::TimeNumerator), 3);
    EXPECT_EQ(pm.GetCustomValue(PM::TimeDenominator), 2);
    // Button 2 abandons the dialog: the divisions stay at 3, but the tool is still selected, which
    // is why the next choice of 16503 only deselects it.
    answerer.Type({"5", "4"}, 2);
    pm.SelectTool(16503);
    EXPECT_EQ(pm.GetCustomValue(PM::GroupDivisions), 3);
    EXPECT_EQ(answerer.questions.size(), 3u);
    // Choosing it again deselects it and asks nothing; restoring a saved state asks nothing either.
    pm.SelectTool(16503);
    EXPECT_EQ(answerer.questions.size(), 3u);
    // No answer is left in the script, so this dialog gets the default one. What matters is that a
    // fourth question is asked and the tool becomes current.
    pm.SelectTool(16431);
    EXPECT_EQ(answerer.questions.size(), 4u);
    pm.SaveToolState();
    pm.RestoreToolState();
    EXPECT_EQ(pm.GetCurrentTool(), 16431u);
    EXPECT_EQ(answerer.questions.size(), 4u);
}

// The palette record of a score file carries the tool table, the custom values and the windows.
TEST_F(PaletteManagerTest, PaletteRecordReadsBackAndBadRecordsLeaveTheDefaults) {
    pm.SelectTool(16404);
    pm.SelectTool(16410);
    pm.SetCustomValue(PM::TimeNumerator, 7);
    CPaletteStateRecord record;
    record.valid = true;
    record.toolMode = pm.GetToolMode();
    // The record's array starts at zero while tool ids start at kFirstTool, hence the subtraction.
    // Selection is stored as 1 or 0 and not as the whole state byte.
    for (uint32_t tool = PM::kFirstTool; tool <= PM::kLastTool; ++tool)
        record.selected[tool - PM::kFirstTool] = (pm.GetToolState(tool) & PM::ToolSelected) != 0 ? 1 : 0;
    for (int value = 0; value < PM::CustomValueCount; ++value)
        record.values[value] = pm.GetCustomValue(static_cast<PM::CustomValue>(value));
    // Entries away from the start of each list, with a negative position in one of them, catch a
    // wrong index or a lost sign when the record is read back.
    record.bars[2] = {true, 40, 300};
    record.flyouts[17] = {true, -5, 12};
    CZudWriter writer;
    record.Write(writer);
    CZudReader reader(writer, nullptr);
    CPaletteStateRecord read;
    ASSERT_TRUE(read.Read(reader));
    EXPECT_EQ(read, record);

    // 175 tools: the record is read past and stays at the defaults.
    CZudWriter longer;
    longer.WriteU8(1);
    longer.WriteU32(PM::ModeZoom);
    longer.WriteU32(175);
    for (int i = 0; i < 175; ++i)
        longer.WriteU8(1);
    longer.WriteU32(5);
    for (int i = 0; i < 5; ++i)
        longer.WriteU16(9);
    longer.WriteU32(7);
    for (int i = 0; i < 7; ++i)
        longer.WriteU8(0);
    longer.WriteU32(18);
    for (int i = 0; i < 18; ++i)
        longer.WriteU8(0);
    CZudReader longReader(longer, nullptr);
    CPaletteStateRecord skipped;
    // Read returns true because the bytes could be passed over, so whatever follows the record can
    // still be read. True therefore does not mean that data was taken, as the comparison with a
    // default record shows.
    EXPECT_TRUE(skipped.Read(longReader));
    EXPECT_EQ(skipped, CPaletteStateRecord());

    // Counts beyond the record's bytes: read past, nothing taken from them.
    for (uint32_t count : {174u, 0xFFFFFFFFu}) {
        CZudWriter cut;
        cut.WriteU8(1);
        cut.WriteU32(PM::ModeZoom);
        cut.WriteU32(count);
        cut.WriteU8(1);
        CZudReader cutReader(cut, nullptr);
        CPaletteStateRecord bad;
        EXPECT_FALSE(bad.Read(cutReader)) << count;
        EXPECT_FALSE(bad.valid) << count;
        EXPECT_EQ(bad.values, CPaletteStateRecord().values) << count;
    }
}

} // namespace
