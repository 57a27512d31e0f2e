// The two-slider property dialog: its configurations, slider rules and stored defaults as tables, and the
// editor's property operations on hairpins, slurs, written crescendos, tempo-change lines, dynamics marks,
// tempo words, metronome marks and multi-measure rests, opened on a laid-out score, answered by script and
// compared through the saved score bytes before, after, after undo and after redo.

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/RecordingDrawContext.h"
#include "platform/UiRequests.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/SlurChunkData.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "tests/ui/score/UndoStepCheck.h"
#include "ui/dialogs/properties/DynaChunkPropDlg.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"

namespace {

// The program settings at their registered values.
struct CProgram : IPropertiesOwner {
    // Registration runs on the object itself, so every CProgram starts from the registered values,
    // and what one test stores does not reach the next.
    CProgram() { RegisterProgramSettings(*this); }
};

// ---- The model

TEST(DynaChunkPropModel, ConfigurationsFollowTheSymbol) {
    // All rows share this store and none writes to it, which is why the default and factory
    // columns hold the same numbers in each row.
    CProgram settings;
    // Rising symbols expect endNotBelowStart, falling ones startNotBelowEnd, and one-slider
    // symbols neither. The 0 in default1 and factory1 of a one-slider row is filler and is not
    // compared.
    const struct {
        EDynaSymbol symbol;
        int32_t type;
        const char* caption;
        int32_t minimum, maximum;
        bool oneSlider, noneShown, nameShown, applyAtOpening;
        int32_t default1, default2, factory1, factory2;
        bool endNotBelowStart, startNotBelowEnd;
    } cases[] = {
        {EDynaSymbol::CrescendoHairpin, 0, "Hairpin Properties", 10, 127, false, false, false, false, 40, 110,
         40, 110, true, false},
        {EDynaSymbol::DecrescendoHairpin, 0, "Hairpin Properties", 10, 127, false, false, false, false, 110,
         40, 110, 40, false, true},
        {EDynaSymbol::Slur, 0, "Slur Properties", 10, 50, true, true, false, true, 0, 25, 0, 25, false,
         false},
        {EDynaSymbol::CrescendoMark, 0, "Crescendo Properties", 10, 127, false, false, true, false, 40, 110,
         40, 110, true, false},
        {EDynaSymbol::DecrescendoMark, 0, "Decrescendo Properties", 10, 127, false, false, true, false, 90,
         40, 90, 40, false, true},
        {EDynaSymbol::Accelerando, 0, "Accelerando Properties", 100, 400, false, false, true, false, 100, 150,
         100, 150, true, false},
        {EDynaSymbol::Decelerando, 0, "Descelerando Properties", 15, 100, false, false, true, false, 100, 35,
         100, 35, false, true},
        {EDynaSymbol::Ritenuto, 0, "Ritenuto Properties", 15, 100, false, false, true, false, 100, 50, 100,
         50, false, true},
        // Kind 6 keeps 75; a kind beyond 15 shows 85.
        {EDynaSymbol::DynamicMark, 6, "Dynamic Marking Properties", 10, 127, true, false, true, true, 0, 75,
         0, 75, false, false},
        {EDynaSymbol::DynamicMark, 20, "Dynamic Marking Properties", 10, 127, true, false, true, true, 0, 85,
         0, 85, false, false},
        // Allegro (kind 5) is 150; "a tempo" has none and shows the score's tempo (96 here).
        {EDynaSymbol::TempoWord, 5, "Tempo Marking Properties", 20, 400, true, true, true, true, 0, 150, 0,
         150, false, false},
        {EDynaSymbol::TempoWord, 9, "Tempo Marking Properties", 20, 400, true, true, true, true, 0, 96, 0, 96,
         false, false},
    };
    for (const auto& c : cases) {
        // The type joins the caption in the trace because the two dynamics marks share a caption,
        // as do the two tempo words.
        SCOPED_TRACE(c.caption + std::string(" type ") + std::to_string(c.type));
        // Every row gets 96 as the score's tempo, but just the "a tempo" row expects it back.
        // Allegro must answer 150 in spite of it.
        const CDynaChunkPropDlgModel model = ConfigureDynaChunkPropDlg(c.symbol, &settings, c.type, 96);
        EXPECT_EQ(model.caption, c.caption);
        EXPECT_EQ(model.minimum, c.minimum);
        EXPECT_EQ(model.maximum, c.maximum);
        // A one-slider dialog drops slider 1 and keeps its value in slider 2, so default2 and
        // value2 matter for slurs, dynamics marks and tempo words.
        EXPECT_EQ(model.hideSlider1, c.oneSlider);
        EXPECT_FALSE(model.hideSlider2);
        // The table says whether "None" is shown while the model says whether it is hidden, hence
        // the negation.
        EXPECT_EQ(model.hideNone, !c.noneShown);
        EXPECT_EQ(model.showName, c.nameShown);
        EXPECT_EQ(model.applyToAll, c.applyAtOpening);
        if (!c.oneSlider) {
            EXPECT_EQ(model.default1, c.default1);
            EXPECT_EQ(model.factory1, c.factory1);
        }
        EXPECT_EQ(model.default2, c.default2);
        EXPECT_EQ(model.factory2, c.factory2);
        EXPECT_EQ(model.endNotBelowStart, c.endNotBelowStart);
        EXPECT_EQ(model.startNotBelowEnd, c.startNotBelowEnd);
    }
    // The tempo word's "None" reads "Back to default"; "a tempo" opens its defaults with "None" ticked.
    const CDynaChunkPropDlgModel aTempo = ConfigureDynaChunkPropDlg(EDynaSymbol::TempoWord, &settings, 9, 96);
    EXPECT_EQ(aTempo.noneText, "Back to default");
    // Kind 9 has no tempo of its own, so "None" is both the stored and the factory default,
    // although default2 still carries 96 for the slider to show.
    EXPECT_TRUE(aTempo.defaultNone);
    EXPECT_TRUE(aTempo.factoryNone);
    EXPECT_EQ(ConfigureDynaChunkPropDlg(EDynaSymbol::Slur, &settings).noneText, "None");
}

// Each row sets an opening pair, moves one slider and checks both values. The slider being moved
// wins and the other one follows. For a crescendo at 50 and 60, moving slider 1 to 80 would leave
// the end below the start, so the end becomes 80 too.
TEST(DynaChunkPropModel, SlidersKeepTheirConstraintAndRange) {
    const struct {
        const char* name;
        EDynaSymbol symbol;
        int32_t start, end;
        int which;
        int32_t position;
        int32_t value1, value2;
    } cases[] = {
        {"crescendo: start above the end pushes the end", EDynaSymbol::CrescendoHairpin, 50, 60, 1, 80, 80,
         80},
        {"crescendo: end below the start pulls the start", EDynaSymbol::CrescendoHairpin, 50, 60, 2, 30, 30,
         30},
        {"crescendo: moves that keep the order", EDynaSymbol::CrescendoHairpin, 50, 60, 2, 90, 50, 90},
        {"decrescendo: end above the start pushes the start", EDynaSymbol::DecrescendoHairpin, 110, 40, 2,
         120, 120, 120},
        {"decrescendo: start below the end pulls the end", EDynaSymbol::DecrescendoHairpin, 110, 40, 1, 20,
         20, 20},
        {"a position beyond the range is kept within it", EDynaSymbol::Accelerando, 100, 150, 2, 900, 100,
         400},
        {"no constraint on the slur", EDynaSymbol::Slur, 10, 30, 2, 12, 10, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Null settings are accepted here: the range and the order rule come from the symbol, and
        // the values are overwritten by the row on the next lines.
        CDynaChunkPropDlgModel model = ConfigureDynaChunkPropDlg(c.symbol, nullptr);
        model.value1 = c.start;
        model.value2 = c.end;
        // The row's pair has to be in the model before it opens, since those are the values the
        // move starts from.
        model.Open();
        // For the accelerando row, 900 is first limited to the range of 100 to 400. The resulting
        // 400 is above the start of 100, so the start stays where it is.
        model.MoveSlider(c.which, c.position);
        EXPECT_EQ(model.value1, c.value1);
        EXPECT_EQ(model.value2, c.value2);
    }
}

// The model collects the choices, and StoreDynaChunkDefaults is the separate step that writes them
// to the settings. The blocks below check which steps leave the settings alone and which setting
// receives which slider.
TEST(DynaChunkPropModel, DefaultsAreStoredOnlyThroughTheCallerAfterOk) {
    // A decrescendo hairpin edited from 110 to 30 with "future files" writes 30 to 1025 and 110 to 1026.
    {
        CProgram settings;
        CDynaChunkPropDlgModel model = ConfigureDynaChunkPropDlg(EDynaSymbol::DecrescendoHairpin, &settings);
        model.value1 = 110;
        model.value2 = 110;
        // Both sliders stand at 110. Lowering the end to 30 keeps it below the start, so the
        // decrescendo rule has nothing to correct and the start remains 110.
        model.MoveSlider(2, 30);
        model.futureFiles = true;
        StoreDynaChunkDefaults(model, EDynaSymbol::DecrescendoHairpin, &settings);
        // For this falling hairpin the lower setting number takes slider 2 and the higher one
        // slider 1, the reverse of the accelerando below, where 1047 takes slider 1 and 1048
        // slider 2.
        EXPECT_EQ(settings.GetSettingInt(1025), 30);
        EXPECT_EQ(settings.GetSettingInt(1026), 110);
    }
    // "Reset Defaults" changes only the model's defaults; "Back to default" then moves the sliders, and the
    // caller stores the factory values.
    CProgram settings;
    // The stored pair of 120 and 300 differs from the factory pair of 100 and 150, so the checks
    // can tell which of the two "Back to default" used.
    settings.SetSettingInt(1047, 120);
    settings.SetSettingInt(1048, 300);
    CDynaChunkPropDlgModel model = ConfigureDynaChunkPropDlg(EDynaSymbol::Accelerando, &settings);
    model.value1 = 200;
    model.value2 = 250;
    model.BackToDefault();
    EXPECT_EQ(model.value1, 120);
    EXPECT_EQ(model.value2, 300);
    // Resetting swaps the defaults held by the model and nothing else. The slider still reads 300
    // and so does the setting, until the next two calls move the one and write the other.
    model.ResetDefaults();
    EXPECT_EQ(model.value2, 300);
    EXPECT_EQ(settings.GetSettingInt(1048), 300);
    model.BackToDefault();
    EXPECT_EQ(model.value1, 100);
    EXPECT_EQ(model.value2, 150);
    // futureFiles was not set on this model. A reset of the defaults is by itself enough for the
    // factory pair to be written.
    StoreDynaChunkDefaults(model, EDynaSymbol::Accelerando, &settings);
    EXPECT_EQ(settings.GetSettingInt(1047), 100);
    EXPECT_EQ(settings.GetSettingInt(1048), 150);

    // The slur's setting keeps "None" in bit 7; a tempo word stores 0 for "None".
    CDynaChunkPropDlgModel slur = ConfigureDynaChunkPropDlg(EDynaSymbol::Slur, &settings);
    slur.value2 = 40;
    slur.none = true;
    slur.futureFiles = true;
    // A ticked "None" disables slider 2, but value2 keeps its 40, which is why the number can be
    // stored along with the flag.
    EXPECT_FALSE(slur.Slider2Enabled());
    StoreDynaChunkDefaults(slur, EDynaSymbol::Slur, &settings);
    // 128 is bit 7 and 40 sits in the bits below it, giving 168. The slur's maximum of 50 fits
    // into those lower seven bits, so number and flag do not collide.
    EXPECT_EQ(settings.GetSettingInt(1027), 128 + 40);
    EXPECT_TRUE(ConfigureDynaChunkPropDlg(EDynaSymbol::Slur, &settings).defaultNone);
    // The type argument selects the setting as well as the range: kind 3 is stored under 1055, and
    // it must be passed again to StoreDynaChunkDefaults. The 120 is the score's tempo.
    CDynaChunkPropDlgModel word = ConfigureDynaChunkPropDlg(EDynaSymbol::TempoWord, &settings, 3, 120);
    word.value2 = 77;
    word.none = true;
    word.futureFiles = true;
    StoreDynaChunkDefaults(word, EDynaSymbol::TempoWord, &settings, 3);
    // With "None" ticked the slider's 77 is dropped. Unlike the slur's setting, the tempo word's
    // keeps no number beside its "None".
    EXPECT_EQ(settings.GetSettingInt(1055), 0);
    // "Back to default" on a type whose default is none ticks "None" again.
    word.none = false;
    // The dialog is configured anew because the earlier model was filled before the 0 was stored.
    // The stored 0 is read back as "None", and the slider falls back to the score's tempo of 120.
    CDynaChunkPropDlgModel again = ConfigureDynaChunkPropDlg(EDynaSymbol::TempoWord, &settings, 3, 120);
    again.BackToDefault();
    EXPECT_TRUE(again.none);
    EXPECT_EQ(again.value2, 120);

    // The name loses its blanks at OK.
    model.uncommonName = "  rit. molto \t";
    model.Accept();
    EXPECT_EQ(model.uncommonName, "rit. molto");
    // A name longer than the score file's field is cut at a character's start: 40000 two-byte characters
    // keep 32767 of them.
    std::string longName;
    // Each round appends one character of two bytes, so 80000 bytes go in.
    for (int i = 0; i < 40000; ++i)
        longName += "\xc3\xa9";
    model.uncommonName = longName;
    model.Accept();
    // 32767 characters of two bytes make 65534 bytes.
    EXPECT_EQ(model.uncommonName.size(), 65534u);
    // The last two bytes must still form a whole character. A cut by bytes alone could leave a
    // lone lead byte at the end, which is not valid UTF-8.
    EXPECT_EQ(model.uncommonName.substr(model.uncommonName.size() - 2), "\xc3\xa9");
}

TEST(DynaChunkPropDlg, DraggedSlidersAndNoneFollowTheModel) {
    CDynaChunkPropDlgModel model = ConfigureDynaChunkPropDlg(EDynaSymbol::CrescendoHairpin, nullptr);
    model.value1 = 50;
    model.value2 = 60;
    {
        // The dialog works on the caller's model, not on a copy: the checks below read the moved
        // values from it. The model therefore has to outlive the dialog.
        CDynaChunkPropDlg dialog(model);
        // Controls are found by their object names: 1156 and 1157 are sliders 1 and 2, 1163 is the
        // edit beside slider 2, 1185 the name edit and 1197 the "None" box.
        auto* start = dialog.findChild<QSlider*>("1156");
        auto* end = dialog.findChild<QSlider*>("1157");
        auto* endEdit = dialog.findChild<QLineEdit*>("1163");
        // A wrong object name gives a null pointer, so the test has to stop here before the
        // pointers are used.
        ASSERT_TRUE(start && end && endEdit);
        EXPECT_EQ(start->minimum(), 10);
        EXPECT_EQ(end->maximum(), 127);
        // Dragging the start above the end pushes the end along, and the edit mirrors it.
        start->setValue(80);
        // Setting the value on the widget raises the same change signal as a drag. The start goes
        // from 50 to 80, the model lifts the end from 60 to 80, and the dialog must show the
        // changed end in both its slider and its edit.
        EXPECT_EQ(model.value1, 80);
        EXPECT_EQ(model.value2, 80);
        EXPECT_EQ(end->value(), 80);
        EXPECT_EQ(endEdit->text(), "80");
        // The name edit is not shown for a hairpin.
        EXPECT_TRUE(dialog.findChild<QLineEdit*>("1185")->isHidden());
    }
    CDynaChunkPropDlgModel slur = ConfigureDynaChunkPropDlg(EDynaSymbol::Slur, nullptr);
    slur.value2 = 30;
    // The box is ticked in the model before the dialog is built, so the disabled slider below is
    // the opening state and not the result of a click.
    slur.none = true;
    CDynaChunkPropDlg dialog(slur);
    auto* none = dialog.findChild<QCheckBox*>("1197");
    auto* extension = dialog.findChild<QSlider*>("1157");
    ASSERT_TRUE(none && extension);
    EXPECT_TRUE(dialog.findChild<QSlider*>("1156")->isHidden());
    EXPECT_FALSE(extension->isEnabled());
    // click() toggles the box as a user would. The model's flag and the slider's enabled state
    // have to follow together, or the dialog would show a value that cannot be edited.
    none->click();
    EXPECT_FALSE(slur.none);
    EXPECT_TRUE(extension->isEnabled());
}

// ---- The dialog on a score

constexpr int32_t kColumnWidth = 20000;
constexpr int32_t kSpace = 5000;

// The editor asks its view for the program settings, so this view hands it the test's own store.
// That lets a test read back what an OK wrote.
class CSettingsView : public CQuietEditorView {
public:
    // Borrowed, not owned, and null until the score fixture sets it.
    IPropertiesOwner* settings = nullptr;
    IPropertiesOwner* GetProgramSettings() const override { return settings; }
};

// Answers every dialog with the actions and the button; keeps the questions, a picture of the two-slider
// dialog and whether its slider 2 was enabled.
class CDynaUser : public IUiAnswerer {
public:
    // The actions are control texts such as "Slider 1=110", and a check box is named to toggle it.
    // Button 1 is OK, and the tests pass 2 for Cancel.
    CDynaUser(std::vector<std::string> actions, int button = 1)
        : m_actions(std::move(actions)), m_button(button) {
        // There is one answerer for the whole program. Two users in one test must not overlap,
        // because the destructor of the first would clear the registration of the second, so the
        // tests keep the earlier one in a block of its own.
        SetUiAnswerer(this);
    }
    ~CDynaUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        // While a question is being asked, the dialog is open as a top-level window, so it can be
        // found without the editor passing it on. A question from a dialog of another class leaves
        // the picture null and the flags at their starting values.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<CDynaChunkPropDlg*>(widget)) {
                // The size is settled before grabbing so that the picture shows the finished
                // layout.
                dialog->adjustSize();
                picture = dialog->grab().toImage();
                auto* slider2 = dialog->findChild<QSlider*>("1157");
                // Read before the answer is returned, so this is the state the dialog opened with,
                // before any scripted action has changed it.
                slider2Enabled = slider2 != nullptr && slider2->isEnabled();
                auto* none = dialog->findChild<QCheckBox*>("1197");
                noneShown = none != nullptr && !none->isHidden();
            }
        SUiAnswer answer;
        answer.button = m_button;
        // The action strings travel in the answer's general list of paths and are applied in the
        // order given.
        answer.paths = m_actions;
        return answer;
    }
    // Writes the picture under the build folder and prints its path.
    void Save(const char* name) const {
        // Fails when no two-slider dialog was open during a question. A fatal assertion leaves
        // just this function, and the calling test goes on.
        ASSERT_FALSE(picture.isNull());
        const std::filesystem::path png = std::filesystem::path(QUILLORA_BUILD_DIR) / name;
        ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
        std::printf("Two-slider property dialog: %s\n", png.string().c_str());
    }
    std::vector<SUiQuestion> questions;
    QImage picture;
    // Both flags start opposite to what the tests look for: slider 2 disabled and "None" shown. A
    // dialog that was not found therefore cannot pass those checks.
    bool slider2Enabled = true;
    bool noneShown = false;

private:
    std::vector<std::string> m_actions;
    int m_button;
};

// One treble staff in 4/4 over four columns, a quarter chord on every beat. Column 0 holds a crescendo
// hairpin and a slur, column 1 a decrescendo hairpin, column 2 a second crescendo hairpin, a written
// decrescendo and an accelerando, column 3 a ritenuto; column 0 also a dynamics mark of kind 6, column 1 a
// second one and one of kind 8, column 2 an Allegro without a tempo of its own, column 3 a second Allegro at
// 140 and a metronome mark.
struct DynaScore : CGridTestDocument {
    // The history has to exist before the transaction that refers to it, so the order of these
    // members matters.
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    // Without a history, this transaction builds the score's lines and leaves no undo steps. The
    // edits under test go through the other one, so the history holds their steps alone.
    COperationTransaction direct{this, nullptr, &counter};
    CProgram programSettings;
    CSettingsView view;
    // The editor points to the transaction, the view and this palette, so it is declared after
    // them and is gone before they are.
    CPaletteManager palette;
    std::unique_ptr<CScoreEditor> editor;
    int32_t id = 800000;
    CHairpinChunkData* crescendo = nullptr;
    CHairpinChunkData* decrescendo = nullptr;
    CHairpinChunkData* crescendo2 = nullptr;
    CSlurChunkData* slur = nullptr;
    CCrescendoChunkData* writtenDecrescendo = nullptr;
    CAccelerandoChunkData* accelerando = nullptr;
    CAccelerandoChunkData* ritenuto = nullptr;
    CDynaSymbolChunk* mf = nullptr;
    CDynaSymbolChunk* mf2 = nullptr;
    CDynaSymbolChunk* forte = nullptr;
    CTempoSymbolChunk* allegro = nullptr;
    CTempoSymbolChunk* allegro2 = nullptr;
    CTempoMarkChunk* metronome = nullptr;

    // With multiRest, column 1 stands for a multi-measure rest of 4.
    explicit DynaScore(bool multiRest = false) {
        history.SetOwner(this);
        settings.AddBool(8253, false, true);
        // Tests check stored defaults in programSettings, which is separate from the settings
        // member that receives the value one line up.
        view.settings = &programSettings;
        AddTestPart(*score, id, {0}, 4, kColumnWidth, kSpace);
        constexpr int32_t q = CDurationChunk::kQuarterDuration;
        for (int column = 0; column < 4; ++column)
            for (int beat = 0; beat < 4; ++beat)
                AddTestChord(id, Measure(column, 0), beat * q, CStemChunk::kQuarter, {4});
        // The last argument picks the direction: 1 rises and 2 falls, for hairpins and for the
        // written crescendo alike. For the tempo lines below, 3 makes an accelerando and 9 a
        // ritenuto.
        crescendo = CreateHairpin(&direct, Measure(0, 0), 0, Measure(0, 0), 3 * q, 1);
        slur = CreateSlurWithUndo(&direct, Measure(0, 0), 0, Measure(0, 0), 3 * q);
        decrescendo = CreateHairpin(&direct, Measure(1, 0), 0, Measure(1, 0), 3 * q, 2);
        crescendo2 = CreateHairpin(&direct, Measure(2, 0), 0, Measure(2, 0), 3 * q, 1);
        writtenDecrescendo = CreateCrescendo(&direct, Measure(2, 0), 0, Measure(2, 0), 2 * q, 2);
        accelerando = CreateAccelerando(&direct, Measure(2, 0), q, Measure(2, 0), 3 * q, 3);
        ritenuto = CreateAccelerando(&direct, Measure(3, 0), 0, Measure(3, 0), 3 * q, 9);
        // Two marks of kind 6 and one of kind 8 let a test see that "apply to all" reaches the
        // same kind and stops there.
        mf = AddMark<CDynaSymbolChunk>(Measure(0, 0), q, 6);
        mf2 = AddMark<CDynaSymbolChunk>(Measure(1, 0), q, 6);
        forte = AddMark<CDynaSymbolChunk>(Measure(1, 0), 2 * q, 8);
        allegro = AddMark<CTempoSymbolChunk>(Measure(2, 0), 0, 5);
        // A tempo of 0 means the word has none of its own, so its dialog opens with "None" ticked.
        allegro->SetBeatsPerMinute(0);
        allegro2 = AddMark<CTempoSymbolChunk>(Measure(3, 0), 0, 5);
        allegro2->SetBeatsPerMinute(140);
        auto mark = std::make_unique<CTempoMarkChunk>(++id);
        mark->SetMeasurePosition(2 * q);
        // The plain pointer is taken before release() hands the chunk to the measure, which owns
        // it from then on.
        metronome = mark.get();
        Measure(3, 0)->AddChunk(mark.release());
        // A fatal assertion cannot be used in a constructor, as it needs to return, so a line that
        // was not created is reported here as an ordinary failure.
        for (auto* data : std::vector<CLongChunkData*>{crescendo, slur, decrescendo, crescendo2,
                                                       writtenDecrescendo, accelerando, ritenuto})
            EXPECT_NE(data, nullptr);

        if (multiRest)
            Grid()->GetSystem(1)->SetMultiRestCount(4);
        // Times are computed once all chunks and the rest count are in place, and before the
        // editor lays the score out from them.
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetPalette(&palette);
        editor->SetZoom(100);
        editor->SetIndices(0, 0, 0);
        EXPECT_TRUE(editor->RefreshLayoutState());
        palette.SetToolMode(CPaletteManager::ModeProperties);
        // The mode is set on the shared palette as well as on the fixture's own. The shared one
        // outlives the fixture, so the destructor has to set it back.
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeProperties);
        Draw();
    }
    ~DynaScore() override {
        // The editor goes first, while everything it points to is still alive.
        editor.reset();
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert);
    }

    // Builds a mark of the given kind with the program settings at hand. The measure takes
    // ownership, and the returned pointer is for looking at the mark while the measure keeps it.
    template <class T> T* AddMark(CMeasure* measure, int32_t position, int32_t kind) {
        auto mark = std::make_unique<T>(++id, kind, &programSettings);
        mark->SetMeasurePosition(position);
        T* added = mark.get();
        measure->AddChunk(mark.release());
        return added;
    }
    // Drawing fills the hit records that FindHitRecord searches. Press and Click repeat it before
    // each lookup, because an earlier edit, undo or redo may have changed the layout.
    void Draw() {
        CRecordingDrawContext screen;
        editor->DrawScore(screen, tagLayoutRect{});
    }
    // A Properties-mode press on the object: its first hit record becomes the editor's current one and the
    // press goes through the editor's dispatch by symbol kind.
    void Press(const CScoreObject* object) {
        Draw();
        CChunkHitRect* record = editor->FindHitRecord(object);
        ASSERT_NE(record, nullptr);
        editor->MakeHitCurrent(record);
        // The position of 0, 0 does not matter here: the object was already chosen by making its
        // record current.
        editor->ShowProperties(editor->MakePointerRecord(0, 0));
    }
    // A Properties-mode click as the user makes it: across the object's first hit record at the fraction of
    // its width, at half its height.
    void Click(const CScoreObject* object, double across = 0.5) {
        Draw();
        CChunkHitRect* record = editor->FindHitRecord(object);
        ASSERT_NE(record, nullptr);
        CStaffLine* line = record->GetStaffLine();
        ASSERT_NE(line, nullptr);
        CScorePainter& painter = editor->GetPainter();
        // Staff positions are converted relative to the painter's current line, so the line must
        // be set before StaffPosToY is called.
        painter.SetCurrentStaffLine(line);
        // The record's x values count from the line's left edge. With a left edge of 1000 and a
        // record from 200 to 600, a fraction of 0.95 gives 1000 + 200 + 380 = 1580.
        const int32_t x =
            line->GetLeftX() + record->GetX1() + int32_t(across * (record->GetX2() - record->GetX1()));
        // The record's bounds are fine position codes (the staff-position code shifted by 8 bits).
        const int32_t code = 0x80000 | ((((record->GetY1() + record->GetY2()) / 2) >> 8) & 0xffff);
        const int32_t y = painter.StaffPosToY(code);
        editor->OnLButtonDown(x, y, CScoreEditor::kLeftButtonFlag);
        editor->OnLButtonUp(editor->MakePointerRecord(x, y));
    }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }
    void ExpectOneStep(uint32_t label, const std::function<void()>& edit,
                       const std::function<void()>& check) {
        ExpectOneUndoStep(*score, history, label, edit, check);
    }
    // For edits that must leave both the saved score and the history as they were.
    void ExpectNothing(const std::function<void()>& edit) { ExpectNoChange(*score, history, edit); }
};

TEST(DynaProps, DecrescendoHairpinSavedAsDefault) {
    DynaScore s;
    CDynaUser user({"Slider 1=110", "Slider 2=30", "Future files"});
    // The click lands at 95 percent of the width, where the two lines of a closing hairpin have
    // nearly met, so a point at half height lies close to them.
    s.ExpectOneStep(
        44104, [&] { s.Click(s.decrescendo->GetFirstPiece(), 0.95); },
        [&] {
            EXPECT_EQ(s.decrescendo->GetBeginVelocity(), 110);
            EXPECT_EQ(s.decrescendo->GetEndVelocity(), 30);
            // Only this hairpin: "apply to all" starts off.
            EXPECT_EQ(s.crescendo->GetEndVelocity(), 110);
        });
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].caption, "Hairpin Properties");
    // The question's filters carry the labels of the two sliders.
    EXPECT_EQ(user.questions[0].filters, (std::vector<std::string>{"Start:", "Ending:"}));
    EXPECT_EQ(s.programSettings.GetSettingInt(1025), 30);
    EXPECT_EQ(s.programSettings.GetSettingInt(1026), 110);
    user.Save("hairpin-properties-dialog.png");
}

TEST(DynaProps, CrescendoStartAboveTheEndAndApplyToAllOfOneDirection) {
    DynaScore s;
    // Just slider 1 is scripted. The crescendo opens at 40 and 110, so a start of 120 pushes the
    // end up to 120 as well.
    CDynaUser user({"Slider 1=120", "Apply to all"});
    s.ExpectOneStep(
        44104, [&] { s.Press(s.crescendo->GetFirstPiece()); },
        [&] {
            // The second crescendo takes the whole pair, the pushed end included. The decrescendo
            // keeps 110 and 40, since "apply to all" stays within one direction.
            for (const CHairpinChunkData* hairpin : {s.crescendo, s.crescendo2}) {
                EXPECT_EQ(hairpin->GetBeginVelocity(), 120);
                EXPECT_EQ(hairpin->GetEndVelocity(), 120);
            }
            EXPECT_EQ(s.decrescendo->GetBeginVelocity(), 110);
            EXPECT_EQ(s.decrescendo->GetEndVelocity(), 40);
        });
    // Settings untouched without "future files".
    EXPECT_EQ(s.programSettings.GetSettingInt(1025), 40);
}

TEST(DynaProps, ResetDefaultsStoresOnlyOnOk) {
    DynaScore s;
    // Values away from the factory ones, for the crescendo mark in 1028 and 1029 and for the
    // decrescendo mark in 1023 and 1024, make any write to either kind visible.
    s.programSettings.SetSettingInt(1028, 60);
    s.programSettings.SetSettingInt(1029, 70);
    s.programSettings.SetSettingInt(1023, 20);
    s.programSettings.SetSettingInt(1024, 100);
    {
        // Cancel after a reset, a return to the defaults and a new name must drop all three, the
        // settings included.
        CDynaUser user({"Reset Defaults", "Back to default", "Name=dim."}, 2);
        s.ExpectNothing([&] { s.Press(s.writtenDecrescendo->GetFirstPiece()); });
        EXPECT_EQ(s.programSettings.GetSettingInt(1023), 20);
        EXPECT_EQ(s.programSettings.GetSettingInt(1024), 100);
    }
    // "Reset Defaults" has to come before "Back to default": in the other order the sliders would
    // take the stored 100 and 20 instead of the factory 90 and 40.
    CDynaUser user({"Reset Defaults", "Back to default", "Name=  dim. "});
    s.ExpectOneStep(
        44104, [&] { s.Press(s.writtenDecrescendo->GetFirstPiece()); },
        [&] {
            EXPECT_EQ(s.writtenDecrescendo->GetUncommonName(), "dim.");
            EXPECT_EQ(s.writtenDecrescendo->GetBeginVelocity(), 90);
            EXPECT_EQ(s.writtenDecrescendo->GetEndVelocity(), 40);
        });
    EXPECT_EQ(user.questions[0].caption, "Decrescendo Properties");
    // The end of 40 goes to 1023 and the start of 90 to 1024. "Future files" was not ticked, so
    // the reset alone caused the write.
    EXPECT_EQ(s.programSettings.GetSettingInt(1023), 40);
    EXPECT_EQ(s.programSettings.GetSettingInt(1024), 90);
    // The crescendo's settings are another kind's.
    EXPECT_EQ(s.programSettings.GetSettingInt(1028), 60);
}

TEST(DynaProps, SlurWithNoneTickedOpensWithSlider2Disabled) {
    DynaScore s;
    // The extension is switched off while its number, 30, is kept, so the dialog opens with "None"
    // ticked.
    s.slur->SetExtend(30, false);
    {
        // Slider 2 stays where it was while "None" is ticked.
        CDynaUser user({"Slider 2=45"}, 2);
        s.ExpectNothing([&] { s.Press(s.slur->GetFirstPiece()); });
        EXPECT_TRUE(user.noneShown);
        EXPECT_FALSE(user.slider2Enabled);
        user.Save("slur-properties-dialog.png");
    }
    // The order counts: "None" is toggled off first, which enables slider 2. With the two swapped,
    // the slider would ignore the 45.
    CDynaUser user({"None", "Slider 2=45"});
    s.ExpectOneStep(
        44105, [&] { s.Press(s.slur->GetFirstPiece()); },
        [&] {
            EXPECT_EQ(s.slur->GetExtendValue(), 45);
            EXPECT_FALSE(s.slur->IsExtendOff());
        });
    EXPECT_EQ(user.questions[0].caption, "Slur Properties");
}

TEST(DynaProps, TempoWordWithoutATempoKeepsNone) {
    DynaScore s;
    // The score's 96 differs from Allegro's 150, so the 0 expected below cannot be confused with
    // either tempo being written to the word.
    s.score->SetDefaultTempoDirect(4, 0, 96);
    {
        CDynaUser user({"Name=Vivace"});
        s.ExpectOneStep(
            44111, [&] { s.Press(s.allegro); },
            [&] {
                // The slider shows a number even while "None" is ticked. OK must keep the 0 and
                // not turn that number into the word's own tempo.
                EXPECT_EQ(s.allegro->GetBeatsPerMinute(), 0);
                EXPECT_EQ(s.allegro->GetUncommonName(), "Vivace");
            });
        ASSERT_EQ(user.questions.size(), 1u);
        EXPECT_EQ(user.questions[0].caption, "Tempo Marking Properties");
        EXPECT_TRUE(user.noneShown);
        EXPECT_FALSE(user.slider2Enabled);
        user.Save("tempo-word-properties-dialog.png");
    }
    // Clearing "None" gives the word its own tempo; "apply to all" starts on and reaches the other Allegro.
    CDynaUser user({"None", "Slider 2=150", "Future files"});
    s.ExpectOneStep(
        44111, [&] { s.Press(s.allegro); },
        [&] {
            EXPECT_EQ(s.allegro->GetBeatsPerMinute(), 150);
            // The second Allegro had 140 of its own, so it changes although it was not the one
            // pressed.
            EXPECT_EQ(s.allegro2->GetBeatsPerMinute(), 150);
        });
    EXPECT_EQ(s.programSettings.GetSettingInt(1057), 150);
}

TEST(DynaProps, DynamicsMarkVolumeForAllOfItsKind) {
    DynaScore s;
    // "Apply to all" is not in the script because it starts on for dynamics marks. Toggling it
    // here would switch it off.
    CDynaUser user({"Slider 2=100", "Name=mezzo"});
    s.ExpectOneStep(
        44109, [&] { s.Click(s.mf); },
        [&] {
            EXPECT_EQ(s.mf->GetVolume(), 100);
            EXPECT_EQ(s.mf2->GetVolume(), 100);
            // Kind 8 keeps its own volume of 95.
            EXPECT_EQ(s.forte->GetVolume(), 95);
            EXPECT_EQ(s.mf->GetUncommonName(), "mezzo");
            // The volume spreads to the other mark of the kind, but the name stays with the mark
            // that was clicked.
            EXPECT_EQ(s.mf2->GetUncommonName(), "");
        });
    EXPECT_EQ(user.questions[0].caption, "Dynamic Marking Properties");
    user.Save("dynamic-mark-properties-dialog.png");
}

TEST(DynaProps, TempoLinesKeepTheirKindsRange) {
    DynaScore s;
    {
        // 300 lies within the accelerando's range of 100 to 400 and above the start of 100, so the
        // start is left alone.
        CDynaUser user({"Slider 2=300", "Name=accel. poco"});
        s.ExpectOneStep(
            44108, [&] { s.Press(s.accelerando->GetFirstPiece()); },
            [&] {
                EXPECT_EQ(s.accelerando->GetBeginValue(), 100);
                EXPECT_EQ(s.accelerando->GetEndValue(), 300);
                EXPECT_EQ(s.accelerando->GetUncommonName(), "accel. poco");
            });
        EXPECT_EQ(user.questions[0].caption, "Accelerando Properties");
        user.Save("accelerando-properties-dialog.png");
    }
    // A ritenuto's end may not rise above its start.
    CDynaUser user({"Slider 1=60", "Apply to all"});
    s.ExpectOneStep(
        44108, [&] { s.Press(s.ritenuto->GetFirstPiece()); },
        [&] {
            EXPECT_EQ(s.ritenuto->GetBeginValue(), 60);
            EXPECT_EQ(s.ritenuto->GetEndValue(), 50);
            // "Apply to all" reaches tempo lines of the same kind, so the accelerando keeps its
            // start.
            EXPECT_EQ(s.accelerando->GetBeginValue(), 100);
        });
    EXPECT_EQ(user.questions[0].caption, "Ritenuto Properties");
}

TEST(DynaProps, MetronomeMarkTakesTheTempoDialogsValues) {
    DynaScore s;
    {
        CDynaUser user({"Tempo value=90"});
        s.ExpectOneStep(
            44116, [&] { s.Press(s.metronome); },
            [&] {
                int32_t beat = 0, dots = 0, bpm = 0;
                s.metronome->GetTempo(beat, dots, bpm);
                EXPECT_EQ(bpm, 90);
            });
        EXPECT_EQ(user.questions.size(), 1u);
    }
    // A hidden point of the tempo graph opens nothing.
    {
        int32_t beat = 0, dots = 0, bpm = 0;
        s.metronome->GetTempo(beat, dots, bpm);
        s.Draw();
        // The record is fetched while the mark is still shown, and no drawing follows until the
        // edit, so the pointer stays usable.
        CChunkHitRect* record = s.editor->FindHitRecord(s.metronome);
        ASSERT_NE(record, nullptr);
        // The last argument hides the mark. Its beat, dots and tempo are passed back unchanged, so
        // visibility is the one difference.
        s.metronome->SetTempo(beat, dots, bpm, false);
        CDynaUser user({"Tempo value=60"});
        s.editor->MakeHitCurrent(record);
        // Called directly instead of through Press, which would draw again and look up a new
        // record.
        s.ExpectNothing([&] { s.editor->EditTempoMark(); });
        EXPECT_TRUE(user.questions.empty());
        s.metronome->SetTempo(beat, dots, bpm, true);
    }
}

TEST(DynaProps, MultiRestTakesTheRestCountDialogsNumber) {
    DynaScore s(true);
    CSystem* column = s.Grid()->GetSystem(1);
    CStaffLine* line = s.editor->GetCurrentStaffLine();
    ASSERT_NE(line, nullptr);
    CMeasure* measure = s.Measure(1, 0);
    // Aims at the middle of the measure's content: the line's left edge, the measure's place in
    // the line, the leading width, then half of the content width.
    const int32_t x = line->GetLeftX() + line->GetMeasureX(measure) +
                      int32_t(measure->GetLeadingWidth() + measure->GetContentWidth() / 2);
    int32_t offset = 0;
    // Confirms that the point falls in the intended measure before any edit relies on it.
    ASSERT_EQ(s.editor->FindMeasureAt(x, offset), measure);
    {
        // Cancel with a typed 9 must leave the count at 4. The one question shows that the dialog
        // did open.
        CDynaUser user({"9"}, 2);
        s.ExpectNothing([&] { s.editor->EditMultiRest(x); });
        EXPECT_EQ(user.questions.size(), 1u);
    }
    CDynaUser user({"9"});
    s.ExpectOneStep(
        44164, [&] { s.editor->EditMultiRest(x); }, [&] { EXPECT_EQ(column->GetMultiRestCount(), 9); });
}

TEST(DynaProps, CancelChangesNothing) {
    DynaScore s;
    // One object for each of four dialogs: hairpin, dynamics mark, tempo word and tempo line.
    for (const CScoreObject* object : std::vector<const CScoreObject*>{
             s.crescendo->GetFirstPiece(), s.mf, s.allegro, s.accelerando->GetFirstPiece()}) {
        // A new user for each object keeps the count of questions at one. The script touches the
        // values, the name and both ways of storing defaults, so Cancel has to hold back all of
        // them.
        CDynaUser user({"Slider 1=90", "Slider 2=95", "Future files", "Reset Defaults", "Name=x"}, 2);
        s.ExpectNothing([&] { s.Press(object); });
        EXPECT_EQ(user.questions.size(), 1u);
    }
    EXPECT_EQ(s.programSettings.GetSettingInt(1025), 40);
    // 75 is the registered volume of a kind 6 mark, where the script had asked for 95.
    EXPECT_EQ(s.programSettings.GetSettingInt(1037), 75);
}

} // namespace
