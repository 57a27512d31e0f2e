// The note and rest properties dialog: its model as tables, and the dialog opened by a Properties-mode press
// on a laid-out score, answered by script and compared through the saved score bytes before, after, after
// undo and after redo.

#include <QApplication>
#include <QImage>
#include <algorithm>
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
#include "score/model/NoteChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/RestChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "tests/ui/score/UndoStepCheck.h"
#include "ui/dialogs/properties/StemPropDlg.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"

namespace {

using Kind = SStemPropPage::Kind;

// The program settings the dialog's defaults live in, at their registered values.
struct CStemSettings : IPropertiesOwner {
    // Starting bytes of the defaults. The tests below show which page reads which: 1064 belongs to
    // tenuto, 1065 to accents and 1068 to staccato.
    CStemSettings() {
        CreateSettingSet(false);
        for (const auto& [id, value] : {std::pair{1064, 30}, {1065, 25}, {1066, 50}, {1068, 50}})
            AddInt(id, false, value);
    }
};

// A chord with a clicked note and no articulation flag set. Tests switch on just the marks they
// need, so a page is enabled only where a test asked for it.
SStemPropInputs ChordInputs() {
    SStemPropInputs inputs;
    inputs.chord = true;
    inputs.note = true;
    return inputs;
}

// Keeps the order of the model's pages, so an index into the result is also the index that
// SelectPage takes.
std::vector<Kind> KindsOf(const CStemPropDlgModel& model) {
    std::vector<Kind> kinds;
    for (const SStemPropPage& page : model.GetPages())
        kinds.push_back(page.kind);
    return kinds;
}

TEST(StemPropModel, PagesAndControlsFollowTheSymbol) {
    CStemSettings settings;
    // Neither chord nor note is set here, which is what makes the model treat the symbol as a rest
    // and offer the fermata page alone.
    SStemPropInputs rest;
    rest.fermata = true;
    const CStemPropDlgModel restModel(rest, &settings);
    EXPECT_EQ(KindsOf(restModel), std::vector<Kind>{Kind::Fermata});
    EXPECT_FALSE(restModel.ShowsHeadControls());
    EXPECT_FALSE(restModel.ShowsHalfBeam());
    EXPECT_EQ(restModel.OrnamentCaption(), 0u);

    // A chord without articulations: four pages, all disabled, Staccato shown.
    const CStemPropDlgModel bare(ChordInputs(), &settings);
    EXPECT_EQ(KindsOf(bare), (std::vector<Kind>{Kind::Staccato, Kind::Tenuto, Kind::Accents, Kind::Fermata}));
    // With no articulation present there is no page to prefer, so the selection falls back to the
    // first one.
    EXPECT_EQ(bare.GetCurrentPage(), 0);
    EXPECT_FALSE(bare.PageEnabled());
    EXPECT_FALSE(bare.SliderEnabled());
    EXPECT_FALSE(bare.ApplySelectedEnabled());
    EXPECT_FALSE(bare.ShowsHalfBeam()); // a quarter

    // The first page whose articulation is present is shown first.
    SStemPropInputs accented = ChordInputs();
    accented.accents = true;
    // 5 is the eighth note value. Together with the beamed flag it makes the half-beam control
    // usable, unlike the quarter above.
    accented.noteValue = 5;
    accented.beamed = true;
    accented.ornament = SStemPropInputs::LowerMordent;
    accented.lowerAccidental = 0x20;
    const CStemPropDlgModel accentModel(accented, &settings);
    // Accents is the third page, so this shows that the model skipped the absent staccato and
    // tenuto instead of starting at index 0.
    EXPECT_EQ(accentModel.GetShownPage()->kind, Kind::Accents);
    EXPECT_TRUE(accentModel.SliderEnabled());
    EXPECT_TRUE(accentModel.HalfBeamEnabled());
    EXPECT_EQ(accentModel.OrnamentCaption(), 52039u);
    // A lower mordent takes an accidental only below the note, so the upper choice stays hidden
    // while the lower one is shown.
    EXPECT_FALSE(accentModel.ShowsUpperOrnament());
    EXPECT_TRUE(accentModel.ShowsLowerOrnament());
    EXPECT_EQ(accentModel.lowerIndex, 2); // flat
}

// Three numbers are kept apart here: the slider position, the value shown to the user and the byte
// stored in the score. Fermata runs backwards over 25 to 90, so value = 115 - position. Tenuto and
// accents store the value less 100, and staccato stores it as it is.
TEST(StemPropModel, SliderPositionsAndStoredBytes) {
    const struct {
        const char* name;
        Kind kind;
        int32_t position;
        bool dontUse;
        int32_t shownValue;
        // Bit 7 carries "Don't use" and the low 7 bits the amount. Tenuto 150 gives 150 - 100 =
        // 50, and with the flag 50 + 128 = 178.
        uint8_t stored;
    } cases[] = {
        {"fermata left end is the largest value", Kind::Fermata, 25, false, 90, 90},
        {"fermata right end is the smallest value", Kind::Fermata, 90, false, 25, 25},
        {"tenuto 150 is stored as 50", Kind::Tenuto, 150, false, 150, 50},
        {"don't use adds 128", Kind::Tenuto, 150, true, 150, 178},
        {"accents below the range clamp to 110", Kind::Accents, 5, false, 110, 10},
        {"staccato keeps its value", Kind::Staccato, 70, false, 70, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SStemPropInputs inputs = ChordInputs();
        // All four marks are present so that whichever page a case picks is enabled and its slider
        // can be moved.
        inputs.staccato = inputs.tenuto = inputs.accents = inputs.fermata = true;
        // No program settings are passed: these cases use neither the default buttons nor the
        // future files option, so the model has to work without them.
        CStemPropDlgModel model(inputs, nullptr);
        const std::vector<Kind> kinds = KindsOf(model);
        model.SelectPage(int(std::find(kinds.begin(), kinds.end(), c.kind) - kinds.begin()));
        model.MoveSlider(c.position);
        // Set after the slider has moved: the flag must disable the slider yet keep the value, so
        // the fourth case still shows 150.
        model.SetDontUse(c.dontUse);
        EXPECT_EQ(model.GetShownPage()->value, c.shownValue);
        // The position stays in slider units, so the first fermata case expects 25 here although
        // the value shown is 90. For accents, 5 is pulled up to the minimum of 110.
        EXPECT_EQ(model.GetSliderPosition(), std::clamp(c.position, CStemPropDlgModel::Info(c.kind).minimum,
                                                        CStemPropDlgModel::Info(c.kind).maximum));
        EXPECT_EQ(model.SliderEnabled(), !c.dontUse);
        model.Accept();
        EXPECT_EQ(model.GetStoredByte(c.kind), c.stored);
    }
}

TEST(StemPropModel, DefaultsButtonsAndFutureFiles) {
    CStemSettings settings;
    SStemPropInputs inputs = ChordInputs();
    inputs.accents = inputs.tenuto = true;
    inputs.accentByte = 60;
    CStemPropDlgModel model(inputs, &settings);
    // Tenuto comes before accents in page order, so it is the page shown when both marks are
    // present. The BackToDefault call below acts on this shown page.
    ASSERT_EQ(model.GetShownPage()->kind, Kind::Tenuto);
    // "Back to default" reads the setting: low 7 bits plus 100, bit 7 as "Don't use".
    settings.SetSettingInt(1064, 0x80 | 40);
    model.BackToDefault();
    EXPECT_EQ(model.GetShownPage()->value, 140);
    EXPECT_TRUE(model.GetShownPage()->dontUse);

    // "Reset defaults" on accents stores 25 and leaves the page where it is.
    model.SelectPage(2);
    ASSERT_EQ(model.GetShownPage()->kind, Kind::Accents);
    model.MoveSlider(180);
    // 99 differs from the registered 25, so finding 25 afterwards proves that the reset wrote the
    // setting and did not merely leave it alone.
    settings.SetSettingInt(1065, 99);
    model.ResetDefaults();
    EXPECT_EQ(settings.GetSettingInt(1065), 25);
    EXPECT_EQ(model.GetShownPage()->value, 180);
    EXPECT_EQ(model.GetSliderPosition(), 180);

    // OK writes the stored byte of the pages marked for future files, and no other.
    model.SetFutureFiles(true);
    model.Accept();
    // The accents page still stands at 180, and 180 - 100 = 80 is the byte written.
    EXPECT_EQ(settings.GetSettingInt(1065), 80);
    EXPECT_EQ(settings.GetSettingInt(1064), 0x80 | 40);
}

// ---- The dialog on a score

constexpr int32_t kColumnWidth = 20000;
constexpr int32_t kSpace = 5000;
constexpr uint32_t kLabelProperties = 44164;

// A quiet view that also hands out program settings, through which the dialog reaches its
// defaults.
class CSettingsView : public CQuietEditorView {
public:
    // Borrowed, and null until set. StemScore points it at its own settings before it creates the
    // editor.
    IPropertiesOwner* settings = nullptr;
    IPropertiesOwner* GetProgramSettings() const override { return settings; }
};

// Answers the properties dialog with the actions and button given, records its question and takes a
// picture of it.
class CStemUser : public IUiAnswerer {
public:
    // Button 1 is OK and 2 is Cancel. The object registers itself as the answerer, so it must
    // exist before the press that opens the dialog.
    CStemUser(std::vector<std::string> actions, int button = 1)
        : m_actions(std::move(actions)), m_button(button) {
        SetUiAnswerer(this);
    }
    // Clears the answerer and does not restore an earlier one. Two users must therefore not
    // overlap, which is why tests that need a second one close the first in its own block.
    ~CStemUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        SUiAnswer answer;
        if (question.kind != SUiQuestion::Dialog)
            return answer;
        // The question carries no pointer to its dialog, so the dialog is looked up among the open
        // top-level windows.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<CStemPropDlg*>(widget)) {
                dialog->adjustSize();
                // Taken before the answer is returned, so the picture shows the dialog as it
                // opened, without the scripted actions.
                picture = dialog->grab().toImage();
            }
        answer.button = m_button;
        // The actions, such as "Slider=150", travel in the answer's list of paths.
        answer.paths = m_actions;
        return answer;
    }
    std::vector<SUiQuestion> questions;
    QImage picture;

private:
    std::vector<std::string> m_actions;
    int m_button;
};

// One treble staff in 4/4 over four columns; in the second measure a quarter chord with a staccato, a
// tenuto and a turn, a second quarter chord with a staccato, and a quarter rest with a fermata.
struct StemScore : CGridTestDocument {
    COperationHistory history;
    // Takes the address of history, which is therefore declared first. The editor in turn points
    // to this transaction, the view and the palette, and is declared after all of them.
    COperationTransaction transaction{this, &history, &counter};
    CStemSettings programSettings;
    CSettingsView view;
    CPaletteManager palette;
    std::unique_ptr<CScoreEditor> editor;
    int32_t id = 800000;
    // Borrowed pointers to chunks in the score, which the tests go on using across several edits.
    CStemChunk* chord = nullptr;
    CStemChunk* other = nullptr;
    CRestChunk* rest = nullptr;

    StemScore() {
        history.SetOwner(this);
        settings.AddBool(8253, false, true);
        view.settings = &programSettings;
        AddTestPart(*score, id, {0}, 4, kColumnWidth, kSpace);
        CMeasure* measure = Measure(1, 0);
        chord = AddTestChord(id, measure, 0, CStemChunk::kQuarter, {4});
        // This is a copy of the chord's marks. Changes to it reach the chord only through
        // SetArticulations below.
        CStemArticulations marks = chord->GetArticulations();
        marks.Set(CStemArticulations::Staccato, 0xFF);
        marks.Set(CStemArticulations::Tenuto, 0xFF);
        marks.Set(CStemArticulations::Turn, 0xFF);
        chord->SetArticulations(marks);
        other = AddTestChord(id, measure, CDurationChunk::kQuarterDuration, CStemChunk::kQuarter, {2});
        CStemArticulations staccato = other->GetArticulations();
        // A value of 1 counts as present just as 0xFF does on the first chord: "Apply to all" is
        // expected to reach both staccatos.
        staccato.Set(CStemArticulations::Staccato, 1);
        other->SetArticulations(staccato);
        auto event = std::make_unique<CVerticalEventChunk>(++id);
        event->SetMeasurePosition(2 * CDurationChunk::kQuarterDuration);
        auto made = std::make_unique<CRestChunk>(++id);
        made->SetFermata(-1);
        // The plain pointer is taken before release() hands the rest over to the event, since the
        // unique_ptr is empty afterwards.
        rest = made.get();
        int32_t voice = 0;
        EXPECT_TRUE(event->TakeVoiceChunk(made.release(), voice));
        measure->AddChunk(event.release());

        // Times are computed once all chunks are in place and before the editor lays out the
        // score. A test that adds a chord later has to call this again.
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetPalette(&palette);
        editor->SetZoom(100);
        editor->SetIndices(0, 0, 0);
        EXPECT_TRUE(editor->RefreshLayoutState());
        CRecordingDrawContext screen;
        editor->DrawScore(screen, tagLayoutRect{});
        palette.SetToolMode(CPaletteManager::ModeProperties);
        // The mode is set on the shared palette as well as on the fixture's own. The shared one
        // outlives the fixture, so the destructor puts it back to insert mode.
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeProperties);
    }
    ~StemScore() override {
        // The editor goes first, while the score, transaction, view and palette it points to are
        // still alive.
        editor.reset();
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert);
    }

    // A Properties-mode press across the middle of the chunk's first hit record, on the staff's middle line
    // (where the test's heads and the rest stand).
    void PressOn(const CChunk& chunk) {
        // The view has drawn since the last edit: the symbols hold their hit records.
        CRecordingDrawContext screen;
        editor->DrawScore(screen, tagLayoutRect{});
        const CChunkHitRect* record = chunk.GetFirstHitRect();
        ASSERT_NE(record, nullptr);
        const PainterStaffRecord& staff = editor->GetPainter().GetPages()[0].staffs[0];
        // Hit records are measured from the staff's origin, so the origin is added to the middle
        // of the record to get the pointer position.
        const int32_t x = staff.originX + (record->GetX1() + record->GetX2()) / 2;
        const int32_t y = staff.topY + 2 * staff.spacing;
        // The dialog is opened and answered within these two calls, so its effects can be checked
        // as soon as PressOn returns.
        editor->OnLButtonDown(x, y, CScoreEditor::kLeftButtonFlag);
        editor->OnLButtonUp(editor->MakePointerRecord(x, y));
    }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }

    void ExpectOneStep(const std::function<void()>& edit, const std::function<void()>& check) {
        ExpectOneUndoStep(*score, history, kLabelProperties, edit, check);
    }
};

TEST(StemProps, OkOnAChordIsOneUndoStepAndCancelChangesNothing) {
    StemScore s;
    CNoteChunk* head = s.chord->GetNoteAt(0);
    {
        const std::vector<uint8_t> before = s.Bytes();
        // The actions are still carried out in the dialog before button 2 cancels it, so this
        // checks that edits made there do not leak into the score.
        CStemUser user({"Duration=1/8", "Page=Tenuto", "Slider=150"}, 2);
        s.PressOn(*head);
        ASSERT_EQ(user.questions.size(), 1u);
        EXPECT_EQ(user.questions[0].caption, "Properties");
        // The question's filters carry the page captions in page order.
        EXPECT_EQ(user.questions[0].filters,
                  (std::vector<std::string>{"Staccato", "Tenuto", "Accents", "Fermata"}));
        EXPECT_EQ(s.history.CountUndoable(), 0);
        EXPECT_EQ(s.Bytes(), before);
        EXPECT_EQ(s.chord->GetNoteValue(), CStemChunk::kQuarter);
    }
    // With Auto-Beaming and Auto-Spacing the measure is refreshed and re-spaced inside the same step.
    s.palette.SetToolMode(s.palette.GetToolMode() | CPaletteManager::AutoBeaming |
                          CPaletteManager::AutoSpacing);
    // Actions run in order and act on the page then shown: "Page=Tenuto" has to come before
    // "Slider=150" and "Don't use", or they would change the staccato page that opens first.
    CStemUser user({"Duration=1/8", "Dots=1", "Note head type=X", "Page=Tenuto", "Slider=150", "Don't use",
                    "Up=Sharp", "Down=Natural"});
    s.ExpectOneStep([&] { s.PressOn(*head); },
                    [&] {
                        EXPECT_EQ(s.chord->GetNoteValue(), 5);
                        EXPECT_EQ(s.chord->GetDots(), 1);
                        EXPECT_EQ(s.chord->GetNoteAt(0)->GetHeadShape(), 5);
                        const CStemArticulations& marks = s.chord->GetArticulations();
                        // Slider 150 is stored as 50, and "Don't use" adds 128, giving 178.
                        EXPECT_EQ(marks.Get(CStemArticulations::TenutoPercentage), 178);
                        EXPECT_EQ(marks.Get(CStemArticulations::StaccatoPercentage), 50);
                        EXPECT_EQ(marks.Get(CStemArticulations::UpperOrnamentAccidental), 0x80);
                        EXPECT_EQ(marks.Get(CStemArticulations::LowerOrnamentAccidental), 0x08);
                        // The second chord keeps its tenuto byte because "Apply to all" was not
                        // among the actions.
                        EXPECT_EQ(s.other->GetArticulations().Get(CStemArticulations::TenutoPercentage), 30);
                    });
    ASSERT_FALSE(user.picture.isNull());
    const std::filesystem::path png =
        std::filesystem::path(QUILLORA_BUILD_DIR) / "stem-properties-dialog.png";
    ASSERT_TRUE(user.picture.save(QString::fromStdString(png.string())));
    std::printf("Note properties dialog: %s\n", png.string().c_str());
}

TEST(StemProps, ApplyToAllReachesEveryChordAndTheRestShowsOnlyTheFermata) {
    StemScore s;
    {
        // No page is named, so the slider acts on staccato, the first mark present. "Future files"
        // also makes OK write 70 over the starting 50 in setting 1068.
        CStemUser user({"Slider=70", "Apply to all", "Future files"});
        s.ExpectOneStep(
            [&] { s.PressOn(*s.chord->GetNoteAt(0)); },
            [&] {
                for (const CStemChunk* chord : {s.chord, s.other})
                    EXPECT_EQ(chord->GetArticulations().Get(CStemArticulations::StaccatoPercentage), 70);
            });
        EXPECT_EQ(s.programSettings.GetSettingInt(1068), 70);
    }
    CStemUser user({"Slider=25"});
    // The fermata slider runs backwards, so position 25 is stored as 115 - 25 = 90.
    s.ExpectOneStep([&] { s.PressOn(*s.rest); },
                    [&] { EXPECT_EQ(s.rest->GetParam(CDurationChunk::ParamFermataPercentage), 90); });
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].filters, std::vector<std::string>{"Fermata"});
    const std::filesystem::path png =
        std::filesystem::path(QUILLORA_BUILD_DIR) / "rest-properties-dialog.png";
    ASSERT_TRUE(user.picture.save(QString::fromStdString(png.string())));
    std::printf("Rest properties dialog: %s\n", png.string().c_str());
}

} // namespace

namespace {

TEST(StemProps, HeadShapeReachesSimilarNotesOfTheStaffAndTheSelectedNotes) {
    StemScore s;
    // The same pitch in a quarter of the next measure is similar; the other chord's head is not.
    CStemChunk* twin = AddTestChord(s.id, s.Measure(2, 0), 0, CStemChunk::kQuarter, {4});
    s.score->ComputeEventTimes();
    {
        CStemUser user({"Note head type=FullDiamond", "Apply to all similar note values"});
        s.ExpectOneStep([&] { s.PressOn(*s.chord->GetNoteAt(0)); },
                        [&] {
                            EXPECT_EQ(s.chord->GetNoteAt(0)->GetHeadShape(), 3);
                            EXPECT_EQ(twin->GetNoteAt(0)->GetHeadShape(), 3);
                            // Its pitch differs from the clicked note's, so it keeps shape 0 even
                            // though it is a quarter on the same staff.
                            EXPECT_EQ(s.other->GetNoteAt(0)->GetHeadShape(), 0);
                        });
    }
    // A selected clicked note starts with "Apply to selected notes" ticked: every selected note follows.
    s.chord->GetNoteAt(0)->Select();
    s.other->GetNoteAt(0)->Select();
    CStemUser user({"Note head type=X"});
    s.ExpectOneStep([&] { s.PressOn(*s.chord->GetNoteAt(0)); },
                    [&] {
                        EXPECT_EQ(s.chord->GetNoteAt(0)->GetHeadShape(), 5);
                        EXPECT_EQ(s.other->GetNoteAt(0)->GetHeadShape(), 5);
                        // Similar to the clicked note but not selected, so it keeps the 3 from the
                        // first step: the second dialog follows the selection and not the earlier
                        // choice of similar notes.
                        EXPECT_EQ(twin->GetNoteAt(0)->GetHeadShape(), 3);
                    });
}

} // namespace
