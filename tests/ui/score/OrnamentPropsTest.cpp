// The arpeggio and trill property dialogs: their models as tables, and the dialogs opened on a laid-out score
// in Properties mode, answered by script and compared through the saved score bytes before, after, after undo
// and after redo.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/RecordingDrawContext.h"
#include "platform/UiRequests.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/LayoutRect.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/TrillChunkData.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "tests/ui/score/UndoStepCheck.h"
#include "ui/dialogs/properties/OrnamentPropDlgs.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr int32_t kArpeggioSetting = CArpeggioPropDlgModel::kSetting;
constexpr int32_t kTrillSetting = CTrillPropDlgModel::kSetting;

// The program's settings as the program registers them: the two defaults live among its settings.
struct COrnamentSettings : IPropertiesOwner {
    // Registering in the constructor means each fixture starts with both defaults in place, 32 for
    // the arpeggio and 8 for the trill. A plain IPropertiesOwner, as used further down, has
    // neither.
    COrnamentSettings() { RegisterProgramSettings(*this); }
};

TEST(OrnamentPropModel, ArpeggioSliderStepsStandForFiveRollLengths) {
    // A stored length opens on a slider step only when it is exactly a multiple of 32 from 0 to
    // 128. Other values are neither rounded nor clamped but open at the middle: 255 gives position
    // 2, not 4, and so does 50.
    const struct {
        int32_t value;
        int position;
    } opening[] = {{0, 0}, {32, 1}, {64, 2}, {96, 3}, {128, 4}, {50, 2}, {255, 2}};
    for (const auto& c : opening) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CArpeggioPropDlgModel(uint8_t(c.value), nullptr).GetPosition(), c.position);
    }
    // Moving the slider does clamp, unlike opening: -3 becomes position 0 and 9 becomes position
    // 4. The value is the position times 32, so 3 gives 96 and 4 gives 128.
    CArpeggioPropDlgModel model(64, nullptr);
    for (const auto& [position, value] : std::vector<std::pair<int, int>>{{-3, 0}, {3, 96}, {9, 128}}) {
        model.MoveSlider(position);
        EXPECT_EQ(model.GetValue(), value);
    }
}

TEST(OrnamentPropModel, TrillExamplesFollowTheLevel) {
    // The five examples run from the whole note to the 16th note. The expected numbers are 4, 2,
    // 1, 1/2 and 1/4 times the level, rounded up to an even count. Level 9 gives 36, 18, 9 to 10,
    // 4.5 to 6 and 2.25 to 4; level 1 gives 4 and then 2 throughout.
    const struct {
        int32_t opened;
        int32_t level;
        std::array<int32_t, 5> examples;
    } cases[] = {
        {3, 3, {12, 6, 4, 2, 2}},
        {4, 4, {16, 8, 4, 2, 2}},
        {9, 9, {36, 18, 10, 6, 4}},
        {32, 32, {128, 64, 32, 16, 8}},
        // Outside the slider's range: the low 6 bits, kept within 1..32.
        {0, 1, {4, 2, 2, 2, 2}},
        {63, 32, {128, 64, 32, 16, 8}},
        {0x40 | 5, 5, {20, 10, 6, 4, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        const CTrillPropDlgModel model(c.opened, nullptr);
        EXPECT_EQ(model.GetLevel(), c.level);
        EXPECT_EQ(model.GetExamples(), c.examples);
    }
}

TEST(OrnamentPropModel, DefaultsButtonsAndFutureFiles) {
    COrnamentSettings settings;
    EXPECT_EQ(settings.GetSettingInt(kArpeggioSetting), 32);
    EXPECT_EQ(settings.GetSettingInt(kTrillSetting), 8);
    CArpeggioPropDlgModel arpeggio(0, &settings);
    // The setting changes after the model has been built, so the 96 read back shows that "Back to
    // default" looks the setting up when pressed and keeps no copy from opening.
    settings.SetSettingInt(kArpeggioSetting, 96);
    arpeggio.BackToDefault();
    EXPECT_EQ(arpeggio.GetValue(), 96);
    // "Reset Defaults" stores the factory value at once and leaves the slider.
    arpeggio.ResetDefaults();
    EXPECT_EQ(settings.GetSettingInt(kArpeggioSetting), 32);
    EXPECT_EQ(arpeggio.GetValue(), 96);
    // Without the future files tick, Accept leaves the setting at 32 although the model holds 96.
    // With the tick set, the second Accept writes the 96.
    arpeggio.Accept();
    EXPECT_EQ(settings.GetSettingInt(kArpeggioSetting), 32);
    arpeggio.futureFiles = true;
    arpeggio.Accept();
    EXPECT_EQ(settings.GetSettingInt(kArpeggioSetting), 96);

    CTrillPropDlgModel trill(3, &settings);
    // The stored number is 76, with a bit set above the low six. Reading it back as a level masks
    // that bit away and leaves 12.
    settings.SetSettingInt(kTrillSetting, 0x40 | 12);
    trill.BackToDefault();
    EXPECT_EQ(trill.GetLevel(), 12);
    // The level is moved off both the stored 12 and the factory 8, so the checks below can tell a
    // reset of the setting from a change of the slider.
    trill.MoveSlider(20);
    trill.ResetDefaults();
    EXPECT_EQ(settings.GetSettingInt(kTrillSetting), 8);
    EXPECT_EQ(trill.GetLevel(), 20);
    trill.futureFiles = true;
    trill.Accept();
    EXPECT_EQ(settings.GetSettingInt(kTrillSetting), 20);

    // Settings that lack the defaults: the buttons read the factory values and store nothing.
    IPropertiesOwner bare;
    // Opened at 20 so that the 8 after BackToDefault must come from the factory value. The null
    // setting set at the end covers both ResetDefaults and an Accept with the future files tick.
    CTrillPropDlgModel lone(20, &bare);
    lone.BackToDefault();
    EXPECT_EQ(lone.GetLevel(), 8);
    lone.ResetDefaults();
    lone.futureFiles = true;
    lone.Accept();
    EXPECT_EQ(bare.GetSettingSet(), nullptr);
}

// ---- The dialogs on a score

constexpr int32_t kColumnWidth = 20000;
constexpr int32_t kSpace = 5000;
constexpr uint32_t kLabelArpeggio = 44163;
constexpr uint32_t kLabelTrill = CTrillChunkData::kLabelTrillProperties;

class CSettingsView : public CQuietEditorView {
public:
    // Not owned. The pointer is null until the fixture points it at its own settings, which have
    // to outlive the view's use of them.
    IPropertiesOwner* settings = nullptr;
    IPropertiesOwner* GetProgramSettings() const override { return settings; }
};

// Answers the dialog with the actions and button given, records its question, the slider position it
// opened with and the example texts shown, and takes a picture of it.
class COrnamentUser : public IUiAnswerer {
public:
    // Button 1 stands for OK and 2 for Cancel in these tests. The object registers itself as the
    // answerer, so it has to be alive while the dialog opens, and a user built later in the same
    // test takes over from the earlier one.
    COrnamentUser(std::vector<std::string> actions, int button = 1)
        : m_actions(std::move(actions)), m_button(button) {
        SetUiAnswerer(this);
    }
    // Clears the answerer rather than putting an earlier one back. Once the newest user is gone,
    // an older one still in scope no longer answers.
    ~COrnamentUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        // The question carries no widget, so the open dialog is searched for among the
        // application's top-level windows. Other windows are skipped by the class check, and if
        // neither dialog is found the recorded fields keep their previous values.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<QDialog*>(widget);
            if (dynamic_cast<CArpeggioPropDlg*>(widget) == nullptr &&
                dynamic_cast<CTrillPropDlg*>(widget) == nullptr)
                continue;
            // Sizes the dialog to its contents before the grab, so the picture does not depend on
            // the size it happened to have.
            dialog->adjustSize();
            picture = dialog->grab().toImage();
            // Qt finds the slider by its object name. The script goes back only with the return
            // value, so this reads the opening position, before an action such as "Slider=4" is
            // applied.
            if (auto* slider = dialog->findChild<QSlider*>("1156"))
                sliderAtOpening = slider->value();
            // Cleared so that a second question does not append to the first one's texts. A label
            // that is not found is left out, which makes the list shorter instead of leaving a
            // gap.
            examples.clear();
            for (int id = 2101; id <= 2105; ++id)
                if (auto* label = dialog->findChild<QLabel*>(QString::number(id)))
                    examples.push_back(label->text().toStdString());
        }
        SUiAnswer answer;
        // The script travels in the answer's paths field, one action per entry and in the order
        // given.
        answer.button = m_button;
        answer.paths = m_actions;
        return answer;
    }
    // The picture is written to the build directory for a person to look at; it is not compared
    // with anything. A failed ASSERT leaves this helper but not the calling test.
    void SavePicture(const char* name, const char* what) const {
        ASSERT_FALSE(picture.isNull());
        const std::filesystem::path png = std::filesystem::path(QUILLORA_BUILD_DIR) / name;
        ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
        std::printf("%s: %s\n", what, png.string().c_str());
    }
    // Questions add up over the user's lifetime, while the picture, slider position and examples
    // hold what the latest dialog showed.
    std::vector<SUiQuestion> questions;
    QImage picture;
    int sliderAtOpening = -1;
    std::vector<std::string> examples;

private:
    std::vector<std::string> m_actions;
    int m_button;
};

// One treble staff in 4/4 over four columns. Column 0: two quarter chords on the middle line, each rolled
// (64 and 96); column 1: a rolled chord with the unusual length 50. Columns 2 and 3: a trill each over two
// quarter chords, levels 3 and 8.
struct OrnamentScore : CGridTestDocument {
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    COrnamentSettings programSettings;
    CSettingsView view;
    CPaletteManager palette;
    std::unique_ptr<CScoreEditor> editor;
    int32_t id = 800000;
    std::vector<CArpeggioChunk*> arpeggios;
    std::vector<CTrillChunkData*> trills;

    OrnamentScore() {
        history.SetOwner(this);
        settings.AddBool(8253, false, true);
        // The editor gets the program settings through the view. They are a separate object from
        // the document's own settings filled just above.
        view.settings = &programSettings;
        AddTestPart(*score, id, {0}, 4, kColumnWidth, kSpace);
        for (const auto& [column, position, length] :
             std::vector<std::tuple<int, int32_t, int>>{{0, 0, 64}, {0, 2, 96}, {1, 0, 50}}) {
            // The position counts quarters from the start of the measure, so 2 places the second
            // chord of column 0 on the third beat.
            CStemChunk* chord =
                AddTestChord(id, Measure(column, 0), position * CDurationChunk::kQuarterDuration,
                             CStemChunk::kQuarter, {4});
            auto arpeggio = std::make_unique<CArpeggioChunk>(++id);
            arpeggio->SetRollLength(uint8_t(length));
            EXPECT_TRUE(arpeggio->AttachToVe(chord->GetVerticalEvent()));
            // The unique_ptr lets go only after the attach. The vector holds plain pointers for
            // the tests to look at and deletes nothing.
            arpeggios.push_back(arpeggio.release());
        }
        for (const auto& [column, level] : std::vector<std::pair<int, int32_t>>{{2, 3}, {3, 8}}) {
            for (int beat = 0; beat < 2; ++beat)
                AddTestChord(id, Measure(column, 0), beat * CDurationChunk::kQuarterDuration,
                             CStemChunk::kQuarter, {2});
            CTrillChunkData* trill = CreateTrill(nullptr, Measure(column, 0), 0x100, Measure(column, 0),
                                                 CDurationChunk::kQuarterDuration + 0x100);
            EXPECT_NE(trill, nullptr);
            trill->SetValue(level);
            trills.push_back(trill);
        }
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetPalette(&palette);
        editor->SetZoom(100);
        editor->SetIndices(0, 0, 0);
        EXPECT_TRUE(editor->RefreshLayoutState());
        Draw();
        palette.SetToolMode(CPaletteManager::ModeProperties);
        // The mode is set on the fixture's own palette and on the shared one behind Get(). The
        // shared one outlives the fixture, so the destructor puts it back to insert mode for the
        // tests that follow.
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeProperties);
    }
    ~OrnamentScore() override {
        editor.reset();
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert);
    }

    // The recorded drawing is thrown away. The call is made for the hit records that the two
    // helpers below look up.
    void Draw() {
        CRecordingDrawContext screen;
        editor->DrawScore(screen, tagLayoutRect{});
    }
    // A Properties-mode press across the middle of the arpeggio's hit record, on the staff's middle line
    // where its chord's head stands.
    void PressOn(const CChunk& chunk) {
        Draw();
        const CChunkHitRect* record = chunk.GetFirstHitRect();
        ASSERT_NE(record, nullptr);
        // Takes page 0 and staff 0, which is enough for this one-staff score; a larger fixture
        // would need the staff looked up.
        const PainterStaffRecord& staff = editor->GetPainter().GetPages()[0].staffs[0];
        // The record's x values count from the staff's origin, so the origin is added to their
        // midpoint. Two spacings below the top line is the middle of the five lines.
        const int32_t x = staff.originX + (record->GetX1() + record->GetX2()) / 2;
        const int32_t y = staff.topY + 2 * staff.spacing;
        editor->OnLButtonDown(x, y, CScoreEditor::kLeftButtonFlag);
        // Released at the point of the press, so the gesture is a click and not a drag.
        editor->OnLButtonUp(editor->MakePointerRecord(x, y));
    }
    // The properties of the trill's first piece, as a Properties-mode press on it dispatches them.
    void ShowTrillProperties(const CTrillChunkData& trill) {
        Draw();
        CChunkHitRect* record = editor->FindHitRecord(trill.GetFirstPiece());
        ASSERT_NE(record, nullptr);
        // The record has to be made current before ShowProperties. The pointer record at 0, 0 does
        // not lie on the trill, so the current hit is what selects it.
        editor->MakeHitCurrent(record);
        editor->ShowProperties(editor->MakePointerRecord(0, 0));
    }
    void ExpectOneStep(uint32_t label, const std::function<void()>& edit,
                       const std::function<void()>& check) {
        ExpectOneUndoStep(*score, history, label, edit, check);
    }
    // Compares the score and the undo history only. Program settings lie outside it, so the tests
    // check them separately after a Cancel.
    void ExpectNothing(const std::function<void()>& edit) { ExpectNoChange(*score, history, edit); }
};

TEST(OrnamentProps, ArpeggioOpensAtItsStepAndOkIsOneUndoStep) {
    OrnamentScore s;
    // Position 4 stands for 4 * 32 = 128. Without the "all arpeggios" tick, the other two keep 96
    // and 50.
    COrnamentUser user({"Slider=4"});
    s.ExpectOneStep(
        kLabelArpeggio, [&] { s.PressOn(*s.arpeggios[0]); },
        [&] {
            EXPECT_EQ(s.arpeggios[0]->GetRollLength(), 128);
            EXPECT_EQ(s.arpeggios[1]->GetRollLength(), 96);
            EXPECT_EQ(s.arpeggios[2]->GetRollLength(), 50);
        });
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].caption, "Arpeggio properties");
    // The value 64 opens at the middle.
    EXPECT_EQ(user.sliderAtOpening, 2);
    EXPECT_EQ(s.programSettings.GetSettingInt(kArpeggioSetting), 32);
    user.SavePicture("arpeggio-properties-dialog.png", "Arpeggio properties dialog");

    // Cancel changes nothing, also after moves and ticks.
    COrnamentUser cancel({"Slider=0", "Apply these settings to all arpeggios",
                          "Apply these settings in for all future files?"},
                         2);
    s.ExpectNothing([&] { s.PressOn(*s.arpeggios[1]); });
    // The second arpeggio has length 96, and 96 / 32 opens at step 3.
    EXPECT_EQ(cancel.sliderAtOpening, 3);
    EXPECT_EQ(s.programSettings.GetSettingInt(kArpeggioSetting), 32);
}

TEST(OrnamentProps, ArpeggioApplyToAllFutureFilesAndResetDefaults) {
    OrnamentScore s;
    {
        COrnamentUser user({"Slider=1", "Apply these settings to all arpeggios",
                            "Apply these settings in for all future files?"});
        s.ExpectOneStep(
            kLabelArpeggio, [&] { s.PressOn(*s.arpeggios[2]); },
            [&] {
                for (const CArpeggioChunk* arpeggio : s.arpeggios)
                    EXPECT_EQ(arpeggio->GetRollLength(), 32);
            });
        // The unusual length opened at the middle.
        EXPECT_EQ(user.sliderAtOpening, 2);
        EXPECT_EQ(s.programSettings.GetSettingInt(kArpeggioSetting), 32);
    }
    // "Reset Defaults" stores at once: Cancel keeps the stored factory value.
    s.programSettings.SetSettingInt(kArpeggioSetting, 128);
    COrnamentUser reset({"Reset Defaults", "Slider=4"}, 2);
    s.ExpectNothing([&] { s.PressOn(*s.arpeggios[0]); });
    EXPECT_EQ(s.programSettings.GetSettingInt(kArpeggioSetting), 32);
    // "Back to default" takes the stored value.
    s.programSettings.SetSettingInt(kArpeggioSetting, 0);
    // The stored 0 counts as a real value, not as a missing one. The arpeggio stands at 32 from
    // the first part of the test, so taking 0 is a change that makes an undo step.
    COrnamentUser back({"Back to default"});
    s.ExpectOneStep(
        kLabelArpeggio, [&] { s.PressOn(*s.arpeggios[0]); },
        [&] { EXPECT_EQ(s.arpeggios[0]->GetRollLength(), 0); });
}

TEST(OrnamentProps, TrillShowsItsExamplesAndOkIsOneUndoStep) {
    OrnamentScore s;
    // The trill slider holds the level itself, with no factor as for the arpeggio, so 16 is stored
    // as 16.
    COrnamentUser user({"Slider=16"});
    s.ExpectOneStep(
        kLabelTrill, [&] { s.ShowTrillProperties(*s.trills[0]); },
        [&] {
            EXPECT_EQ(s.trills[0]->GetValue(), 16);
            EXPECT_EQ(s.trills[1]->GetValue(), 8);
        });
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].caption, "Trill Properties");
    // A level of 3 makes 12, 6, 4, 2 and 2 alternating notes.
    EXPECT_EQ(user.questions[0].filters,
              (std::vector<std::string>{"Whole note: 12", "Half note: 6", "Quarter note: 4", "Eighth note: 2",
                                        "16th note: 2"}));
    EXPECT_EQ(user.sliderAtOpening, 3);
    // The picture is taken as the dialog opens, at level 3.
    EXPECT_EQ(user.examples, (std::vector<std::string>{"12", "6", "4", "2", "2"}));
    EXPECT_EQ(s.programSettings.GetSettingInt(kTrillSetting), 8);
    user.SavePicture("trill-properties-dialog.png", "Trill properties dialog");

    COrnamentUser cancel({"Slider=1", "Apply this settings to all trills"}, 2);
    s.ExpectNothing([&] { s.ShowTrillProperties(*s.trills[1]); });
}

TEST(OrnamentProps, TrillApplyToAllFutureFilesAndResetDefaults) {
    OrnamentScore s;
    {
        COrnamentUser user({"Slider=24", "Apply this settings to all trills",
                            "Apply these settings in for all future files?"});
        s.ExpectOneStep(
            kLabelTrill, [&] { s.ShowTrillProperties(*s.trills[1]); },
            [&] {
                for (const CTrillChunkData* trill : s.trills)
                    EXPECT_EQ(trill->GetValue(), 24);
            });
        // The 24 differs from the registered 8, so this shows that OK with the future files tick
        // wrote the setting.
        EXPECT_EQ(s.programSettings.GetSettingInt(kTrillSetting), 24);
    }
    // "Reset Defaults" stores at once: Cancel keeps it.
    COrnamentUser reset({"Reset Defaults"}, 2);
    // The setting drops from 24 to 8 while the score and its history stay as they were, because
    // the reset is not part of an undo step.
    s.ExpectNothing([&] { s.ShowTrillProperties(*s.trills[0]); });
    EXPECT_EQ(s.programSettings.GetSettingInt(kTrillSetting), 8);
    // "Back to default" reads the low 6 bits of the setting.
    s.programSettings.SetSettingInt(kTrillSetting, 0x40 | 5);
    COrnamentUser back({"Back to default"});
    s.ExpectOneStep(
        kLabelTrill, [&] { s.ShowTrillProperties(*s.trills[0]); },
        [&] {
            // The setting is 69, whose low six bits are 5. Only the trill that was opened takes
            // it; the other keeps the 24 from the first part, as the "all trills" tick is not in
            // this script.
            EXPECT_EQ(s.trills[0]->GetValue(), 5);
            EXPECT_EQ(s.trills[1]->GetValue(), 24);
        });
}

} // namespace
