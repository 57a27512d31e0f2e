// The Transpose sheet: the remembered settings, the two pages' models (enabling, kind changes, scroll bar,
// validation) without a window, the request handed to the transposition, and the sheet itself answered by
// script, with its small staff.

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UiRequests.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/TransposeModel.h"
#include "ui/dialogs/TransposeSheet.h"

namespace {

using Type = CTransposeTypeModel;
using Limits = CTransposeRangeModel;

class CTransposeSettingsStore : public IPropertiesOwner {
public:
    // Registration is done in the constructor, so each store starts with the program's defaults
    // and a test only sets the entries it cares about. No store is shared between tests.
    CTransposeSettingsStore() { RegisterProgramSettings(*this); }
};

// A Limits page over measures 1..24 of a two-staff part, and a Type page linked to it.
struct Pages {
    // limits has to stay declared before type. Members are initialised in declaration order and
    // destroyed in reverse, so the page that type points at exists for as long as type does. A
    // copied Pages would leave the copy's type linked to the limits of the original.
    Limits limits;
    Type type{&limits};
    // The two names become part choices 1 and 2, because choice 0 is the "All Parts" row. Part
    // choices in the tests below count this way, while the staff in a request counts from 0.
    Pages() { limits.SetScore(1, 24, {"Piano right", "Piano left"}); }
};

} // namespace

// ---- Settings

TEST(TransposeSettings, LoadsTheRegisteredDefaults) {
    CTransposeSettingsStore store;
    TransposeSettings settings;
    settings.Load(store);
    EXPECT_FALSE(settings.enharmonic);
    EXPECT_TRUE(settings.adjustStems);
    EXPECT_TRUE(settings.transposeSymbols);
    EXPECT_FALSE(settings.askForChord);
    EXPECT_FALSE(settings.moveRests);
    // Kind 1 is the key page and movement 2 is Closest, which the request test sees again as
    // KindKey and MoveClosest on a page left at its defaults.
    EXPECT_EQ(settings.kind, 1);
    EXPECT_EQ(settings.movement, 2);
    EXPECT_EQ(settings.halfSteps, 0);
    EXPECT_EQ(settings.octaves, 0);
    EXPECT_EQ(settings.strategy, 1);
}

TEST(TransposeSettings, TheStrategyIsReadAsAtMostOneAndBadKindsTakeTheirDefaults) {
    // Out-of-range strategies go to the nearer end and not to the default: 2 and 99 become 1,
    // while -3 becomes 0. A fallback to the default would turn -3 into 1.
    const struct { int32_t stored, strategy; } strategies[] = {{0, 0}, {1, 1}, {2, 1}, {99, 1}, {-3, 0}};
    for (const auto& c : strategies) {
        CTransposeSettingsStore store;
        store.SetSettingInt(789, c.stored);
        TransposeSettings settings;
        settings.Load(store);
        EXPECT_EQ(settings.strategy, c.strategy) << c.stored;
    }
    CTransposeSettingsStore store;
    // Kind and movement are treated differently from the strategy. An unknown value is replaced by
    // the registered default, so 7 gives kind 1 and 5 gives movement 2, and neither is moved to
    // the end of a range.
    store.SetSettingInt(785, 7);
    store.SetSettingInt(786, 5);
    TransposeSettings settings;
    settings.Load(store);
    EXPECT_EQ(settings.kind, 1);
    EXPECT_EQ(settings.movement, 2);
}

TEST(TransposeSettings, SavingRebuildsTheFlagWordFromTheFiveFlags) {
    CTransposeSettingsStore store;
    // Bits beyond the five flags do not survive a load and a save.
    store.SetSettingInt(784, 0xFF);
    TransposeSettings settings;
    settings.Load(store);
    EXPECT_TRUE(settings.enharmonic && settings.adjustStems && settings.transposeSymbols &&
                settings.askForChord && settings.moveRests);
    settings.Save(store);
    // 31 is 1 + 2 + 4 + 8 + 16, the five flags all set. The upper three bits of 0xFF are gone
    // because Save builds the word anew and does not merge it into the stored one.
    EXPECT_EQ(store.GetSettingInt(784), 31);

    // The page's values come back; the hidden enharmonic flag stays as loaded.
    Pages pages;
    // ToPage and FromPage bracket the edit. ToPage fills the model from the loaded settings, the
    // test changes fields as a user would, and FromPage takes them back before Save writes them to
    // the store.
    settings.ToPage(pages.type);
    pages.type.adjustStems = false;
    pages.type.askForChord = false;
    pages.type.kind = Type::KindPitch;
    pages.type.halfSteps = -5;
    pages.type.octaves = 2;
    pages.type.movement = Type::MoveDown;
    pages.type.strategy = 0;
    settings.FromPage(pages.type);
    settings.Save(store);
    // Clearing the stems and chord flags takes the bits 2 and 8 out of 31, which leaves 1 + 4 + 16
    // = 21. Bit 1 is the enharmonic flag, which FromPage leaves untouched.
    EXPECT_EQ(store.GetSettingInt(784), 1 | 4 | 16);
    EXPECT_EQ(store.GetSettingInt(785), 2);
    // The movement is stored with its sign, so MoveDown is -1. The half steps below are signed in
    // the same way, so a stored negative value is a legal setting.
    EXPECT_EQ(store.GetSettingInt(786), -1);
    EXPECT_EQ(store.GetSettingInt(787), -5);
    EXPECT_EQ(store.GetSettingInt(788), 2);
    EXPECT_EQ(store.GetSettingInt(789), 0);
    // A fresh object proves that the values come from the store and not from fields still held by
    // settings.
    TransposeSettings again;
    again.Load(store);
    EXPECT_TRUE(again.enharmonic);
    EXPECT_FALSE(again.adjustStems);
    EXPECT_EQ(again.halfSteps, -5);
}

// ---- The Type page

TEST(TransposeTypePage, EnablingFollowsKindMoveNotesAndStaffChoice) {
    // Each row is one combination of kind, Move notes and staff with the six enabling results.
    // Octaves belong to the clef kind, half steps to the pitch kind, and the movement radios need
    // both the key kind and Move notes. A voice can be chosen only for the pitch kind with a
    // single staff, so the staff 0 rows have it off.
    const struct {
        int32_t kind;
        bool moveNotes;
        int32_t staff;
        bool keyLabels, octaves, moveNotesEnabled, radios, halfSteps, voice;
    } cases[] = {
        {Type::KindClef, false, 0, true, true, false, false, false, false},
        {Type::KindClef, true, 2, true, true, false, false, false, false},
        {Type::KindKey, false, 0, true, false, true, false, false, false},
        {Type::KindKey, true, 0, true, false, true, true, false, false},
        {Type::KindKey, true, 1, true, false, true, true, false, false},
        {Type::KindPitch, false, 0, false, false, false, false, true, false},
        {Type::KindPitch, true, 0, false, false, false, false, true, false},
        {Type::KindPitch, true, 2, false, false, false, false, true, true},
    };
    for (const auto& c : cases) {
        Pages pages;
        pages.limits.Open();
        pages.type.Open(1);
        // The order of these calls matters. ChooseKind puts back the staff remembered for that
        // kind, so ChoosePart has to come after it or the staff of the row would be lost. The
        // voice comes last because whether it can be chosen depends on both the kind and the
        // staff.
        pages.type.ChooseKind(c.kind);
        pages.type.SetMoveNotes(c.moveNotes);
        pages.limits.ChoosePart(c.staff);
        pages.limits.ChooseVoice(3);
        const std::string name = "kind " + std::to_string(c.kind) + " move " + std::to_string(c.moveNotes) +
                                 " staff " + std::to_string(c.staff);
        EXPECT_EQ(pages.type.AreKeyLabelsEnabled(), c.keyLabels) << name;
        // The scroll bar shares the expected column of the key labels: both are on for keys and
        // clefs and off for Change Pitch.
        EXPECT_EQ(pages.type.IsScrollBarEnabled(), c.keyLabels) << name;
        EXPECT_EQ(pages.type.AreOctavesEnabled(), c.octaves) << name;
        EXPECT_EQ(pages.type.IsMoveNotesEnabled(), c.moveNotesEnabled) << name;
        EXPECT_EQ(pages.type.AreMovementRadiosEnabled(), c.radios) << name;
        EXPECT_EQ(pages.type.AreHalfStepsEnabled(), c.halfSteps) << name;
        EXPECT_EQ(pages.limits.IsVoiceEnabled(), c.voice) << name;
        // A voice that cannot be chosen goes back to "All Voices".
        EXPECT_EQ(pages.limits.GetVoiceChoice(), c.voice ? 3 : 0) << name;
    }
    Pages pages;
    // The field is written directly here and through the setter below. The chord option is
    // computed from the current value, so it follows either way.
    pages.type.transposeSymbols = false;
    EXPECT_FALSE(pages.type.IsAskForChordEnabled());
    pages.type.SetTransposeSymbols(true);
    EXPECT_TRUE(pages.type.IsAskForChordEnabled());
}

TEST(TransposeTypePage, OpeningShowsTheStartKeyOrClefAndTheMovement) {
    Pages pages;
    pages.type.SetStart(-3, 2);
    pages.type.movement = Type::MoveDown;
    pages.limits.Open();
    // Open takes the editor's staff, 2 here, but the key kind still starts on All Parts. Compare
    // the clef case further down, where the same argument selects part 2.
    pages.type.Open(2);
    EXPECT_EQ(pages.type.GetScrollMode(), Type::ScrollMode::Key);
    EXPECT_EQ(pages.type.GetScrollMin(), -7);
    EXPECT_EQ(pages.type.GetScrollMax(), 7);
    // The position is minus the key.
    EXPECT_EQ(pages.type.GetScrollPosition(), 3);
    // A negative key counts flats and a positive one sharps, so -3 is three flats, Eb major or C
    // minor. With the bar running from -7 to 7 this key sits at position 3.
    EXPECT_EQ(pages.type.GetKey(), -3);
    EXPECT_EQ(Type::MajorName(pages.type.GetKey()), "Eb");
    EXPECT_EQ(Type::MinorName(pages.type.GetKey()), "C");
    EXPECT_TRUE(pages.type.IsMoveNotesChecked());
    EXPECT_EQ(pages.type.GetMovementRadio(), Type::MoveDown);
    EXPECT_EQ(pages.limits.GetPartChoice(), 0);

    // Without movement nothing is checked; checking Move notes takes Closest.
    Pages still;
    // MoveNone is how an unchecked Move notes box is represented: the box and the radios are
    // derived from the one movement field. Unchecking the box at the end of this block therefore
    // writes MoveNone again and forgets Up.
    still.type.movement = Type::MoveNone;
    still.type.kind = Type::KindClef;
    still.type.SetStart(0, 4);
    still.limits.Open();
    still.type.Open(2);
    EXPECT_EQ(still.type.GetScrollMode(), Type::ScrollMode::Clef);
    EXPECT_EQ(still.type.GetClef(), 4);
    EXPECT_FALSE(still.type.IsMoveNotesChecked());
    EXPECT_EQ(still.type.GetMovementRadio(), Type::MoveNone);
    // The Clef kind starts on the editor's staff.
    EXPECT_EQ(still.limits.GetPartChoice(), 2);
    still.type.SetMoveNotes(true);
    EXPECT_EQ(still.type.movement, Type::MoveClosest);
    still.type.ChooseMovement(Type::MoveUp);
    EXPECT_EQ(still.type.movement, Type::MoveUp);
    still.type.SetMoveNotes(false);
    EXPECT_EQ(still.type.movement, Type::MoveNone);

    // Keys and clefs outside the scroll bar's ranges are shown at its ends.
    EXPECT_EQ(Type::MajorName(8), "");
    Pages far;
    // SetStart does the limiting itself, before any Open: key 12 becomes 7 and clef 11 becomes 9,
    // the last of the nine clefs.
    far.type.SetStart(12, 11);
    EXPECT_EQ(far.type.GetStartKey(), 7);
    EXPECT_EQ(far.type.GetStartClef(), 9);
}

TEST(TransposeTypePage, ChangingKindRemembersKeyClefAndStaffPerKind) {
    Pages pages;
    pages.type.SetStart(2, 1);
    pages.limits.Open();
    pages.type.Open(2);
    // LineUp lowers the position by one, from -2 to -3. Since the position is minus the key, the
    // key rises from 2 to 3.
    pages.type.Scroll(Type::LineUp); // one sharp more
    EXPECT_EQ(pages.type.GetKey(), 3);
    // Part 1 is chosen while the key kind is active, so it is remembered for that kind. The clef
    // kind still has the staff 2 given to Open, which is what the switch below brings up.
    pages.limits.ChoosePart(1);

    pages.type.ChooseKind(Type::KindClef);
    EXPECT_EQ(pages.type.GetScrollMode(), Type::ScrollMode::Clef);
    EXPECT_EQ(pages.type.GetClef(), 1);
    // Outside key mode the key is the remembered one.
    EXPECT_EQ(pages.type.GetKey(), 3);
    EXPECT_EQ(pages.limits.GetPartChoice(), 2);
    // Clef 5 and All Parts are now the clef kind's own memory. The visit to Change Pitch that
    // follows must disturb neither this pair nor the key kind's 3 and part 1.
    pages.type.Scroll(Type::ThumbTrack, 5);
    pages.limits.ChoosePart(0);

    pages.type.ChooseKind(Type::KindPitch);
    EXPECT_EQ(pages.limits.GetPartChoice(), 0);
    // Change Pitch leaves the scroll bar as it was.
    EXPECT_EQ(pages.type.GetScrollMode(), Type::ScrollMode::Clef);
    EXPECT_EQ(pages.type.GetClef(), 5);

    // Both pairs come back unchanged: key 3 with part 1, then clef 5 with part 0. Changing clef or
    // part under one kind must not leak into the other.
    pages.type.ChooseKind(Type::KindKey);
    EXPECT_EQ(pages.type.GetKey(), 3);
    EXPECT_EQ(pages.limits.GetPartChoice(), 1);
    pages.type.ChooseKind(Type::KindClef);
    EXPECT_EQ(pages.type.GetClef(), 5);
    EXPECT_EQ(pages.limits.GetPartChoice(), 0);
}

TEST(TransposeTypePage, TheScrollBarStepsPagesToTheMiddleAndTheEnds) {
    // The clefs run from 1 to 9 with 5 in the middle. PageUp from the middle or above it goes to 1
    // and from below it to the middle, so 7 and 5 give 1 while 2 gives 5. PageDown mirrors this: 2
    // and 5 give 9, and 8 gives 5. Line steps stop at the ends, a tracked thumb of 40 is held at
    // 9, and ThumbPosition changes nothing.
    const struct {
        int32_t start; // clef
        Type::ScrollCode code;
        int32_t thumb, expected;
    } cases[] = {
        {3, Type::LineUp, 0, 2},     {1, Type::LineUp, 0, 1},      {9, Type::LineDown, 0, 9},
        {7, Type::PageUp, 0, 1},     {5, Type::PageUp, 0, 1},      {2, Type::PageUp, 0, 5},
        {2, Type::PageDown, 0, 9},   {5, Type::PageDown, 0, 9},    {8, Type::PageDown, 0, 5},
        {4, Type::ThumbTrack, 7, 7}, {4, Type::ThumbTrack, 40, 9}, {4, Type::ThumbPosition, 7, 4},
    };
    for (const auto& c : cases) {
        Pages pages;
        pages.type.kind = Type::KindClef;
        pages.type.SetStart(0, c.start);
        pages.limits.Open();
        pages.type.Open(1);
        pages.type.Scroll(c.code, c.thumb);
        EXPECT_EQ(pages.type.GetClef(), c.expected) << c.start << " code " << c.code;
    }
}

TEST(TransposeTypePage, TypedAmountsAreTakenAndClampedAfterOk) {
    Pages pages;
    // The first text is the half steps and the second the octaves. Either one failing to read as a
    // number, including an empty text, refuses the pair.
    EXPECT_FALSE(pages.type.ReadEdits("two", "0"));
    EXPECT_FALSE(pages.type.ReadEdits("1", ""));
    // Blanks around a number are accepted. Reading does not limit the value, so 20 is held as
    // typed until ClampAmounts runs.
    ASSERT_TRUE(pages.type.ReadEdits(" 20 ", "-9"));
    EXPECT_EQ(pages.type.halfSteps, 20);
    // The half steps are cut from 20 to 12 and the octaves from -9 to -2. A caller that skips this
    // step would hand on the amounts as typed.
    pages.type.ClampAmounts();
    EXPECT_EQ(pages.type.halfSteps, 12);
    EXPECT_EQ(pages.type.octaves, -2);
}

// ---- The Limits page

TEST(TransposeLimitsPage, StartsOnTheSelectionOrTheWholeScore) {
    Pages whole;
    whole.limits.Open();
    EXPECT_EQ(whole.limits.GetRange(), Limits::RangeEntireScore);
    EXPECT_EQ(whole.limits.GetFrom(), 1);
    EXPECT_EQ(whole.limits.GetThrough(), 24);
    EXPECT_FALSE(whole.limits.IsSelectedAreaEnabled());
    EXPECT_FALSE(whole.limits.AreMeasureEditsEnabled());
    // Choosing the selected area without a selection is ignored, so the range stays on the entire
    // score and does not become an empty area.
    whole.limits.ChooseRange(Limits::RangeSelectedArea);
    EXPECT_EQ(whole.limits.GetRange(), Limits::RangeEntireScore);
    whole.limits.ChooseRange(Limits::RangeMeasures);
    EXPECT_TRUE(whole.limits.AreMeasureEditsEnabled());
    EXPECT_TRUE(whole.limits.IsPartEnabled());
    EXPECT_EQ(whole.limits.GetPartRows(),
              (std::vector<std::string>{"All Parts", "Piano right", "Piano left"}));

    Pages selected;
    // The selection has to be set before Open, because Open is what picks the starting range from
    // it. The part choice is then disabled, since the selected area already fixes what is
    // transposed.
    selected.limits.SetSelection(5, 9);
    selected.limits.Open();
    EXPECT_EQ(selected.limits.GetRange(), Limits::RangeSelectedArea);
    EXPECT_EQ(selected.limits.GetFrom(), 5);
    EXPECT_EQ(selected.limits.GetThrough(), 9);
    EXPECT_FALSE(selected.limits.IsPartEnabled());
    EXPECT_FALSE(selected.limits.AreMeasureEditsEnabled());
}

TEST(TransposeLimitsPage, ValidationKeepsFromAndThroughInsideTheScore) {
    // From is checked against 1 to 24, and Through against the accepted From to 24. That is why
    // "8" with "7" names 8 as the lower bound while "25" with "25" still names 1. A single
    // measure, "7" to "7", is allowed. Text that is no number gets the shorter message without a
    // range.
    const struct {
        const char* from;
        const char* through;
        bool accepted;
        const char* message;
    } cases[] = {
        {"1", "24", true, ""},
        {"7", "7", true, ""},
        {"0", "5", false, "Please enter an integer between 1 and 24."},
        {"25", "25", false, "Please enter an integer between 1 and 24."},
        {"8", "7", false, "Please enter an integer between 8 and 24."},
        {"8", "25", false, "Please enter an integer between 8 and 24."},
        {"x", "5", false, "Please enter an integer."},
        {"3", "", false, "Please enter an integer."},
    };
    for (const auto& c : cases) {
        Pages pages;
        pages.limits.Open();
        std::string message;
        EXPECT_EQ(pages.limits.Validate(c.from, c.through, message), c.accepted)
            << c.from << ".." << c.through;
        EXPECT_EQ(message, c.message) << c.from << ".." << c.through;
        if (c.accepted) {
            EXPECT_EQ(pages.limits.GetFrom(), std::stoi(c.from));
            EXPECT_EQ(pages.limits.GetThrough(), std::stoi(c.through));
        } else {
            // A refused pair must leave the model alone, so From is still the 1 that Open gave it.
            EXPECT_EQ(pages.limits.GetFrom(), 1);
        }
    }
}

// ---- The request

TEST(TransposeRequest, AmountAndDirectionFollowTheKind) {
    Pages pages;
    pages.type.SetStart(2, 1);
    pages.type.halfSteps = 15;
    pages.type.octaves = -1;
    pages.limits.Open();
    pages.type.Open(1);
    // Thumb position 3 means key -3. The amount asked for is the difference from the start key, -3
    // - 2 = -5, and not the new key itself.
    pages.type.Scroll(Type::ThumbTrack, 3); // three flats
    STransposeRequest key = MakeTransposeRequest(pages.type, pages.limits);
    EXPECT_EQ(key.kind, Type::KindKey);
    EXPECT_EQ(key.amount, -5);
    EXPECT_EQ(key.direction, Type::MoveClosest);
    // Both choices are on their "all" rows. The request uses the choice minus one, so 0 becomes
    // -1, and part 2 with voice 4 below become 1 and 3.
    EXPECT_EQ(key.staff, -1);
    EXPECT_EQ(key.voice, -1);

    pages.type.ChooseKind(Type::KindClef);
    pages.type.Scroll(Type::ThumbTrack, 2);
    STransposeRequest clef = MakeTransposeRequest(pages.type, pages.limits);
    // For a clef the amount is the chosen clef number, 2, and not the step of 1 from the start
    // clef. The direction carries the octaves, here -1. The staff is 0 because Open(1) preselected
    // part 1.
    EXPECT_EQ(clef.amount, 2);
    EXPECT_EQ(clef.direction, -1);
    EXPECT_EQ(clef.staff, 0);

    pages.type.ChooseKind(Type::KindPitch);
    pages.limits.ChoosePart(2);
    pages.limits.ChooseVoice(4);
    // The half steps were set to 15 and the request copies what the page holds, so the clamp to 12
    // has to happen first.
    pages.type.ClampAmounts();
    STransposeRequest pitch = MakeTransposeRequest(pages.type, pages.limits);
    EXPECT_EQ(pitch.amount, 12);
    EXPECT_EQ(pitch.staff, 1);
    EXPECT_EQ(pitch.voice, 3);
}

// ---- The sheet

namespace {

// Answers the sheet with a list of answers in turn (the last repeats) and records what it was asked.
class CSheetScript : public IUiAnswerer {
public:
    // The object registers itself as the one global answerer, so it has to exist before DoModal
    // runs and stay alive until it returns. The destructor clears the registration and does not
    // restore an earlier answerer.
    explicit CSheetScript(std::vector<SUiAnswer> answers) : m_answers(std::move(answers)) {
        SetUiAnswerer(this);
    }
    ~CSheetScript() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        // Message boxes are recorded and get a default answer without using up an entry of the
        // list. A refusal message between two OKs therefore does not shift the scripted dialog
        // answers.
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            return {};
        }
        // The hook runs before each dialog answer is handed over, so it sees the controls as they
        // were before that answer is applied.
        if (look)
            look();
        // The index stops at the last entry, so a dialog asked again gets the final answer once
        // more. The list must hold at least one answer.
        const SUiAnswer answer = m_answers[std::min(m_next, m_answers.size() - 1)];
        ++m_next;
        return answer;
    }
    std::vector<SUiQuestion> questions;
    std::vector<std::string> messages;
    std::function<void()> look;

private:
    std::vector<SUiAnswer> m_answers;
    size_t m_next = 0;
};

// Each path names a control by its caption, with "=value" where it takes one. Button 1 stands for
// OK and 2 for Cancel.
SUiAnswer Reply(std::vector<std::string> paths, int button = 1) {
    SUiAnswer answer;
    answer.paths = std::move(paths);
    answer.button = button;
    return answer;
}

} // namespace

TEST(TransposeSheet, HasTypeThenLimitsOkAndCancelAndNoApply) {
    Pages pages;
    CTransposeSheet sheet(pages.type, pages.limits);
    EXPECT_EQ(sheet.windowTitle(), "Transpose");
    ASSERT_EQ(sheet.GetTabs()->count(), 2);
    EXPECT_EQ(sheet.GetTabs()->tabText(0), "Type");
    EXPECT_EQ(sheet.GetTabs()->tabText(1), "Limits");
    std::vector<QString> buttons;
    // The mnemonic marks are stripped so that the captions compare as plain text. Comparing the
    // whole list also proves that there is no Apply button.
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
        buttons.push_back(button->text().remove('&'));
    EXPECT_EQ(buttons, (std::vector<QString>{"OK", "Cancel"}));
    // Transpose Symbols is kept but not shown.
    EXPECT_TRUE(sheet.findChild<QWidget*>("1043")->isHidden());
}

TEST(TransposeSheet, ScriptedAnswersDriveThePagesAndOkIsCheckedFirst) {
    Pages pages;
    pages.type.SetStart(2, 1);
    CTransposeSheet sheet(pages.type, pages.limits);
    // The actions are applied in order, and the order matters because disabled controls are
    // skipped: Change Pitch enables the half steps, Measure enables from and through, and the part
    // has to be chosen before its voice. The second reply corrects only from, since the other
    // edits survive the refused OK.
    CSheetScript script({Reply({"Change Pitch", "No. of 1/2 Steps=5", "Measure", "from=30", "through=4",
                                "Part=Piano left", "Part Voice=Voice 2", "Strategy=Keep Line-Space"}),
                         Reply({"from=2"})});
    script.look = [&] {
        // The key labels of the start key.
        EXPECT_EQ(sheet.findChild<QLabel*>("1089")->text(), "D Major");
        EXPECT_EQ(sheet.findChild<QLabel*>("1090")->text(), "B Minor");
    };
    ASSERT_TRUE(sheet.DoModal(1));
    // The first OK was refused with the range message, the second taken.
    EXPECT_EQ(script.messages, std::vector<std::string>{"Please enter an integer between 1 and 24."});
    EXPECT_EQ(pages.type.kind, Type::KindPitch);
    EXPECT_EQ(pages.type.halfSteps, 5);
    EXPECT_EQ(pages.type.strategy, 0);
    EXPECT_EQ(pages.limits.GetRange(), Limits::RangeMeasures);
    EXPECT_EQ(pages.limits.GetFrom(), 2);
    EXPECT_EQ(pages.limits.GetThrough(), 4);
    EXPECT_EQ(pages.limits.GetPartChoice(), 2);
    EXPECT_EQ(pages.limits.GetVoiceChoice(), 2);

    // Disabled controls are left alone: the octaves only count for a clef change.
    Pages other;
    CTransposeSheet second(other.type, other.limits);
    CSheetScript cancel({Reply({"No. of Octaves=2", "Key=-4"}, 2)});
    EXPECT_FALSE(second.DoModal(1));
    EXPECT_EQ(second.GetTypePage()->findChild<QLineEdit*>("1153")->text(), "0");
    // Cancel makes DoModal return false but does not roll the model back. The key moved by the
    // script is still -4, so a caller must not use the pages after a Cancel as if nothing had
    // changed.
    EXPECT_EQ(other.type.GetKey(), -4);
}

TEST(TransposeSheet, TheSmallStaffDrawsClefAndKeyWithTheMusicFont) {
    // The font stays registered with the application, so the static loads it only once. A negative
    // id means that the file could not be loaded, and drawing without it would prove nothing.
    static const int font = QFontDatabase::addApplicationFont(QUILLORA_MUSIC_FONT);
    ASSERT_GE(font, 0);
    CThumbKey thumb;
    thumb.resize(150, 110);
    // Counts the pixels from the given column on that differ from the background sample near the
    // right edge. Rows 10 apart, starting from height / 2 - 20, are left out because the staff
    // lines lie there: with a height of 110 these are 35, 45, 55, 65 and 75.
    auto inkRight = [](const QImage& image, int from) {
        const QRgb background = image.pixel(image.width() - 1, 2);
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = from; x < image.width(); ++x)
                ink += image.pixel(x, y) != background && (y - (image.height() / 2 - 20)) % 10 != 0;
        return ink;
    };
    thumb.SetValues(Type::KindKey, 1, 0);
    const int plain = inkRight(thumb.Render(), 34);
    thumb.SetValues(Type::KindKey, 1, 4);
    const int sharps = inkRight(thumb.Render(), 34);
    // Both pictures use the same clef, so any of its ink past column 34 is in both counts. The
    // surplus comes from the four sharps, and the margin of 50 pixels keeps stray differences from
    // passing.
    EXPECT_GT(sharps, plain + 50);
    // Change Pitch only fills the control.
    thumb.SetValues(Type::KindPitch, 1, 4);
    const QImage filled = thumb.Render();
    // Row 55 is the middle staff line when a staff is drawn, so an equal colour at the centre and
    // in the corner shows that no staff is there.
    EXPECT_EQ(filled.pixel(75, 55), filled.pixel(0, 0));
    // Every clef with three flats, the clef being chosen, side by side: a picture to look at.
    QImage clefs(9 * 150, 110, QImage::Format_RGB32);
    // The image starts uninitialised, but the nine tiles of 150 pixels cover its full width. The
    // painter is ended before the image is saved so that it no longer holds it.
    QPainter painter(&clefs);
    for (int32_t clef = 1; clef <= 9; ++clef) {
        thumb.SetValues(Type::KindClef, clef, -3);
        painter.drawImage((clef - 1) * 150, 0, thumb.Render());
    }
    painter.end();
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/transpose-clefs.png";
    EXPECT_TRUE(clefs.save(QString::fromStdString(path)));
    std::printf("transpose clefs: %s\n", path.c_str());
    // The key-signature staff steps of the clefs.
    EXPECT_EQ(CThumbKey::KeySignatureStep(1, true, 0), 8);  // F on the treble staff's top line
    EXPECT_EQ(CThumbKey::KeySignatureStep(2, false, 0), 2); // B flat on the bass staff's second line
    EXPECT_EQ(CThumbKey::KeySignatureStep(4, true, 0), 7);  // alto: F in the top space
}
