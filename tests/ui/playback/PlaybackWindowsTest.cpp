// The VST playback set-up dialog, the parameter window and the editor host window, on settings of their own
// and the test plug-ins of the build tree.

#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <deque>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "midi/model/MidiParams.h"
#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/sampler/NativeSoundsPlayer.h"
#include "midi/playback/sampler/PlayerEngine.h"
#include "midi/playback/sampler/VstHost.h"
#include "midi/playback/sampler/WaveDevice.h"
#include "platform/UiRequests.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "ui/playback/NativeEffectParamControls.h"
#include "ui/playback/NativeEffectParamsDialog.h"
#include "ui/playback/NativeEffectParamsPanel.h"
#include "ui/playback/NativePlaybackSetupDialog.h"
#include "ui/playback/VstEditorWnd.h"

namespace {

// Runs the plug-in set-up dialog, the parameter window and the editor window against private
// settings and plug-ins from the build tree. The set-up tests lead from plain rule functions
// through list editing to a live player, where Apply stores the chain and reloads it. The chain
// travels as one settings string, each path ended by a line feed, and a script answers the file
// chooser and the dialog. The window tests load one plug-in directly and compare both sides.
// Fixtures that install a clock, sink factory, settings or answerer also remove them.
std::string PluginPath(const char* name) {
    return std::string(QUILLORA_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

// findChild searches the whole widget tree and checks the class too, so a control with the right
// number but another type also gives null and a recorded failure.
template <class T> T* Control(QWidget& window, int id) {
    T* control = window.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

// The window stays shown afterwards, so checks that follow a picture work on a window that is
// already laid out.
void SavePicture(QWidget& window, const char* name) {
    window.show();
    QApplication::processEvents();
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
    EXPECT_TRUE(window.grab().save(QString::fromStdString(path)));
    std::printf("%s\n", path.c_str());
}

// Each test gets a store of its own with the program's settings registered, so a chain stored by
// one is not seen by the next.
class CSettings : public IPropertiesOwner {
public:
    CSettings() { RegisterProgramSettings(*this); }
};

// Answers the file chooser with the queued paths (an empty one cancels) and the dialog with its actions.
class CScript final : public IUiAnswerer {
public:
    // A chooser question takes the next queued path: "/p/echo.so", "", "/p/organ.so" answer with
    // buttons 1, 2 and 1, and an empty queue cancels too. Other questions get the preset button,
    // with the actions passed in the paths field: a bare number clicks that control, and
    // number=text selects that line of the list.
    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        if (question.kind == SUiQuestion::OpenFileChooser) {
            // Overwritten by each chooser question, so a test sees the filters of the last one.
            filters = question.filters;
            const std::string path = files.empty() ? std::string() : files.front();
            if (!files.empty())
                files.pop_front();
            answer.button = path.empty() ? 2 : 1;
            if (!path.empty())
                answer.paths = {path};
            return answer;
        }
        // Neither the button nor the actions are used up, so another dialog under the same script
        // repeats them unless the test sets new ones.
        answer.button = dialogButton;
        answer.paths = actions;
        return answer;
    }
    std::deque<std::string> files;
    std::vector<std::string> filters;
    std::vector<std::string> actions;
    int dialogButton = 1;
};

struct SEnabled {
    bool change, remove, apply, showEditor, moveUp, moveDown;
};

// A snapshot, to be taken again after each change of selection or list. The values must stand in
// the order of SEnabled's fields: they are all bool, so a swapped pair would still compile.
SEnabled Enabled(QWidget& dialog) {
    return {
        Control<QPushButton>(dialog, 2016)->isEnabled(),  Control<QPushButton>(dialog, 3)->isEnabled(),
        Control<QPushButton>(dialog, 20900)->isEnabled(), Control<QPushButton>(dialog, 2019)->isEnabled(),
        Control<QPushButton>(dialog, 2017)->isEnabled(),  Control<QPushButton>(dialog, 2018)->isEnabled()};
}

// An empty line of the list counts as a row and comes back as an empty string, so it can be told
// from a list with no rows.
std::vector<std::string> Lines(QWidget& dialog) {
    std::vector<std::string> lines;
    QListWidget* list = Control<QListWidget>(dialog, 2101);
    for (int row = 0; list && row < list->count(); ++row)
        lines.push_back(list->item(row)->text().toStdString());
    return lines;
}

class PlaybackSetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override { SetUiAnswerer(&script); }
    // The script is a member of the fixture, so the global pointer must not outlive it.
    void TearDown() override { SetUiAnswerer(nullptr); }
    // Reads the stored setting, not the dialog's rows, which lets a test tell an edited list from
    // a saved one.
    std::string Chain() const {
        return settings.GetSettingString(CNativePlaybackSetupDialog::kSettingPlugins);
    }
    void SetChain(const std::string& chain) {
        settings.SetSettingString(CNativePlaybackSetupDialog::kSettingPlugins, chain);
    }

    CSettings settings;
    CScript script;
};

} // namespace

TEST(PlaybackSetupRules, ButtonsFollowSelectionCountChangeAndPlayer) {
    const struct {
        int selection, count;
        bool modified, player;
        SSetupButtons expected; // change, remove, apply, showEditor, showParameters, moveUp, moveDown
    } cases[] = {
        {0, 1, false, true, {true, true, false, true, true, false, false}}, // the instrument alone
        {1, 2, false, true, {true, true, false, true, true, false, false}}, // second of two: nowhere to go
        {1, 3, false, true, {true, true, false, true, true, false, true}},  // second of three: only down
        {2, 3, false, true, {true, true, false, true, true, true, false}},  // last: only up
        {-1, 3, false, true, {false, false, false, false, false, false, false}},
        {0, 2, true, true, {true, true, true, false, false, false, false}},   // changed: Apply, no editors
        {0, 2, true, false, {true, true, false, false, false, false, false}}, // no player: nothing to apply
    };
    for (const auto& each : cases) {
        const SSetupButtons got = SetupButtonRules(each.selection, each.count, each.modified, each.player);
        const SSetupButtons& want = each.expected;
        // Comparing vectors of all seven flags makes one failure print the whole set, in the order
        // of the table's columns.
        EXPECT_EQ(std::vector<bool>({got.change, got.remove, got.apply, got.showEditor, got.showParameters,
                                     got.moveUp, got.moveDown}),
                  std::vector<bool>({want.change, want.remove, want.apply, want.showEditor,
                                     want.showParameters, want.moveUp, want.moveDown}))
            << "selection " << each.selection << " of " << each.count << " modified " << each.modified
            << " player " << each.player;
    }
}

// A path counts once its line feed has come, so "/a.so" alone gives nothing. An empty line in the
// middle is kept as an empty path.
TEST(PlaybackSetupRules, ChainSplitsAtLineFeedsAndDropsTheUnterminatedTail) {
    const struct {
        const char* text;
        std::vector<std::string> paths;
    } cases[] = {
        {"", {}},
        {"/a.so", {}},
        {"/a.so\n", {"/a.so"}},
        {"/a.so\n/b.so", {"/a.so"}},
        {"\n", {""}},
        {"/a.so\n\n/b.so\n", {"/a.so", "", "/b.so"}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(SplitPluginChain(each.text), each.paths) << '"' << each.text << '"';
}

TEST_F(PlaybackSetupDialogTest, MoveButtonsNeverMoveOrDisplaceTheInstrument) {
    SetChain("/p/sine.so\n");
    {
        // The inner block ends this dialog before the next one is built, so the active dialog
        // checked below can only be the second.
        CNativePlaybackSetupDialog dialog(settings);
        Control<QListWidget>(dialog, 2101)->setCurrentRow(0);
        const SEnabled one = Enabled(dialog);
        EXPECT_TRUE(one.change && one.remove);
        EXPECT_FALSE(one.moveUp || one.moveDown);
        EXPECT_FALSE(one.apply || one.showEditor) << "no player is open";
    }
    SetChain("/p/sine.so\n/p/gain.so\n/p/echo.so\n");
    CNativePlaybackSetupDialog dialog(settings);
    EXPECT_EQ(GetActiveVstSetupDialog(), &dialog);
    QListWidget* list = Control<QListWidget>(dialog, 2101);
    list->setCurrentRow(1);
    EXPECT_FALSE(Enabled(dialog).moveUp);
    EXPECT_TRUE(Enabled(dialog).moveDown);
    list->setCurrentRow(2);
    EXPECT_TRUE(Enabled(dialog).moveUp);
    EXPECT_FALSE(Enabled(dialog).moveDown);
    // Moves gain.so's lower neighbour echo.so from row 2 to row 1, which swaps the two effects and
    // leaves the instrument alone.
    Control<QPushButton>(dialog, 2017)->click();
    EXPECT_EQ(Lines(dialog), (std::vector<std::string>{"/p/sine.so", "/p/echo.so", "/p/gain.so"}));
    EXPECT_EQ(list->currentRow(), 1) << "the moved line stays selected";
    EXPECT_TRUE(dialog.IsModified());
    SavePicture(dialog, "vst-playback-setup.png");
}

TEST_F(PlaybackSetupDialogTest, OkStoresOnlyAChangedList) {
    // Untouched, even the text after the last line feed survives.
    SetChain("/p/sine.so\n\n/p/gain.so\ntail");
    {
        CNativePlaybackSetupDialog dialog(settings);
        script.actions = {};
        // The stored text has an empty line and an unterminated tail, and writing the list back
        // would lose both. Finding it unchanged shows that OK did not write.
        EXPECT_TRUE(dialog.DoModal());
        EXPECT_EQ(Chain(), "/p/sine.so\n\n/p/gain.so\ntail");
    }
    // Add, Change, Remove; a cancelled chooser changes nothing. Cancel stores nothing, OK stores the list
    // without its empty lines, each path followed by a line feed.
    for (const int button : {2, 1}) {
        // Set again in each round, so that cancelling and accepting start from the same text.
        SetChain("/p/sine.so\n\n/p/gain.so\n");
        CNativePlaybackSetupDialog dialog(settings);
        script.files = {"/p/echo.so", "", "/p/organ.so"};
        // Traced on sine, empty, gain: Add appends echo; sine is selected and the first Change is
        // cancelled by the empty path; the second Change puts organ in its place; gain is selected
        // and removed. That leaves organ, empty, echo.
        script.actions = {"2012", "2101=/p/sine.so", "2016", "2016", "2101=/p/gain.so", "3"};
        script.dialogButton = button;
        EXPECT_EQ(dialog.DoModal(), button == 1);
        // The rows are edited alike in both rounds, since the button only decides whether they are
        // stored.
        EXPECT_EQ(Lines(dialog), (std::vector<std::string>{"/p/organ.so", "", "/p/echo.so"}));
        EXPECT_EQ(script.filters, (std::vector<std::string>{"VST plugins (*.so)", "All Files (*)"}));
        EXPECT_EQ(Chain(), button == 1 ? "/p/organ.so\n/p/echo.so\n" : "/p/sine.so\n\n/p/gain.so\n");
    }
}

TEST_F(PlaybackSetupDialogTest, DefaultPluginsReplacesTheListWithWhatIsFound) {
    SetChain("/p/sine.so\n/p/gain.so\n");
    CNativePlaybackSetupDialog dialog(settings);
    Control<QPushButton>(dialog, 2182)->click();
    // No outside sample player is found on this system: the list holds the one empty line of an empty text.
    EXPECT_EQ(Lines(dialog), std::vector<std::string>{""});
    EXPECT_TRUE(dialog.IsModified());
    // Accepting stores the list as OK does. Its one empty line is dropped, so the setting becomes
    // an empty string and not a lone line feed.
    dialog.accept();
    EXPECT_EQ(Chain(), "");
}

namespace {

// A player whose chain is the sine instrument, on the virtual clock and a capture sink, as the set-up dialog
// finds it while the output "VST plugins" is open.
class PlaybackSetupWithPlayerTest : public PlaybackSetupDialogTest {
protected:
    // Settings, clock, sink factory and chain are all in place before the player is built and
    // started, so it comes up on the virtual clock with one plug-in loaded.
    void SetUp() override {
        PlaybackSetupDialogTest::SetUp();
        SetMidiProgramSettings(&settings);
        auto clock = std::make_shared<CVirtualEngineClock>();
        SetPlayerEngineClock(clock);
        // The lambda holds shared pointers of its own, so every sink it makes runs on the same
        // clock and writes to the same captured state as the fixture's.
        SetWaveSinkFactory(
            [clock, shared = sink] { return std::make_unique<CCaptureWaveSink>(clock, shared); });
        SetChain(PluginPath("quillora_sine") + "\n");
        player = std::make_unique<CNativeSoundsPlayer>();
        // A fatal failure in SetUp makes the test framework skip the test body, while TearDown
        // still runs and removes what was installed.
        ASSERT_TRUE(player->Start());
        ASSERT_EQ(GetNativeSoundsPlayer(), player.get());
    }
    // The player goes first, while the clock, factory and settings it was started with are still
    // installed; the base fixture's part comes last.
    void TearDown() override {
        player.reset();
        SetWaveSinkFactory(nullptr);
        SetPlayerEngineClock(nullptr);
        SetMidiProgramSettings(nullptr);
        PlaybackSetupDialogTest::TearDown();
    }

    std::shared_ptr<CCaptureWaveSink::SShared> sink = std::make_shared<CCaptureWaveSink::SShared>();
    std::unique_ptr<CNativeSoundsPlayer> player;
};

} // namespace

TEST_F(PlaybackSetupWithPlayerTest, EditorButtonsWaitForApplyWhichReloadsThePlayerInPlace) {
    CNativePlaybackSetupDialog dialog(settings);
    QListWidget* list = Control<QListWidget>(dialog, 2101);
    list->setCurrentRow(0);
    // The list and the loaded chain agree and a player is open, so the editor can be shown;
    // without a player this button stays off.
    EXPECT_TRUE(Enabled(dialog).showEditor);
    EXPECT_FALSE(Enabled(dialog).apply);

    script.files = {PluginPath("quillora_gain")};
    // Adding changes only the dialog's list. The player still has its one plug-in until Apply is
    // clicked.
    Control<QPushButton>(dialog, 2012)->click();
    list->setCurrentRow(1);
    EXPECT_FALSE(Enabled(dialog).showEditor) << "the list no longer matches the loaded chain";
    EXPECT_FALSE(Control<QPushButton>(dialog, 2024)->isEnabled());
    EXPECT_TRUE(Enabled(dialog).apply);
    ASSERT_EQ(player->GetPluginCount(), 1u);

    // Apply stores the chain and reloads the player. The list then matches what is loaded, so
    // Apply turns off and the editor button comes back.
    Control<QPushButton>(dialog, 20900)->click();
    EXPECT_EQ(Chain(), PluginPath("quillora_sine") + "\n" + PluginPath("quillora_gain") + "\n");
    EXPECT_EQ(GetNativeSoundsPlayer(), player.get()) << "the same player, reloaded";
    // Fatal on failure, because the next line reaches for the plug-in at index 1.
    ASSERT_EQ(player->GetPluginCount(), 2u);
    EXPECT_EQ(player->GetPlugin(1)->GetPath(), PluginPath("quillora_gain"));
    EXPECT_TRUE(Enabled(dialog).showEditor);
    EXPECT_FALSE(Enabled(dialog).apply);
}

namespace {

// A plug-in of the build tree, loaded and instantiated without a host running.
class CLoadedPlugin {
public:
    explicit CLoadedPlugin(const char* name) {
        EXPECT_TRUE(m_plugin.Load(PluginPath(name)));
        EXPECT_TRUE(m_plugin.Instantiate());
        // The library is already in the process after Load, so RTLD_NOLOAD only yields another
        // handle to the same copy. Functions found through it see the same static data as the
        // effect under test.
        m_library = dlopen(PluginPath(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    // The plug-in is unloaded while this handle still keeps the library mapped; dlclose then gives
    // back the reference taken in the constructor.
    ~CLoadedPlugin() {
        m_plugin.Unload();
        if (m_library)
            dlclose(m_library);
    }
    CVstEffect& Effect() { return m_plugin.GetEffect(); }
    // F is a function type such as void*(int32_t*). The cast checks nothing, so F has to match the
    // exported signature; an unknown name gives null.
    template <class F> F* Export(const char* name) { return reinterpret_cast<F*>(dlsym(m_library, name)); }

private:
    CVstPlugin m_plugin;
    void* m_library = nullptr;
};

class CCountingListener final : public CVstWndListener {
public:
    void OnWndClosed() override { ++closed; }
    int closed = 0;
};

// The rows' texts: name, minimum, slider position, maximum, value, unit.
std::vector<std::string> RowTexts(QWidget& row, int id) {
    std::vector<std::string> texts;
    // A row's children are numbered from its own id, plus 1 to plus 6, and the next row starts 7
    // higher. A missing child or one of another class gives "?", so the remaining texts keep their
    // positions.
    for (int k = 1; k <= 6; ++k) {
        QWidget* child = row.findChild<QWidget*>(QString::number(id + k));
        if (auto* label = qobject_cast<QLabel*>(child))
            texts.push_back(label->text().toStdString());
        else if (auto* edit = qobject_cast<QLineEdit*>(child))
            texts.push_back(edit->text().toStdString());
        else if (auto* slider = qobject_cast<QSlider*>(child))
            texts.push_back(std::to_string(slider->value()));
        else
            texts.push_back("?");
    }
    return texts;
}

} // namespace

TEST(ParamRowLayout, ChildrenFollowTheRowTable) {
    // Width 212: g = 2 pixels.
    const std::array<QRect, 6> rects = ParamRowLayout(212, 24);
    // Each triple is the left edge, the right edge and the top. The first child runs from 2 to 72,
    // which is 35g wide at g = 2.
    const int expected[6][3] = {{2, 72, 4},    {77, 96, 4},   {101, 150, 4},
                                {155, 174, 4}, {179, 198, 2}, {203, 222, 4}};
    for (size_t k = 0; k < rects.size(); ++k) {
        EXPECT_EQ(rects[k].left(), expected[k][0]) << k;
        // The edge is computed as left plus width, because QRect::right() is one pixel less than
        // that.
        EXPECT_EQ(rects[k].left() + rects[k].width(), expected[k][1]) << k;
        EXPECT_EQ(rects[k].top(), expected[k][2]) << k;
        EXPECT_EQ(rects[k].top() + rects[k].height(), 20) << k << ": down to height − 4";
    }
    // Products are cut to whole pixels: width 150 gives g = 1.38, 35g = 48.3.
    EXPECT_EQ(ParamRowLayout(150, 24)[0].width(), 48);
}

TEST(ParamsWindow, ThreeParametersInSixtyPixelsShowTwoRowsAndScrollByOne) {
    CLoadedPlugin plugin("quillora_test_params3");
    CVstEffect& effect = plugin.Effect();
    ASSERT_EQ(effect.GetNumParams(), 3);
    // Set before the window is built, so its rows start from these values: 0.5 shows as slider
    // position 50 and 0.25 as 25.
    effect.SetParameter(0, 0.5f);
    effect.SetParameter(1, 0.25f);
    CNativeEffectParamsDialog window(&effect, nullptr);
    CNativeEffectParamsPanel* panel = window.GetPanel();
    ASSERT_NE(panel, nullptr);
    // rfind from position 0 only tests for the prefix, so the text after it may be anything.
    EXPECT_EQ(Control<QLabel>(window, 2110)->text().toStdString().rfind("Plugin: ", 0), 0u);
    SavePicture(window, "vst-effect-parameters.png");

    // A panel whose rows area is 60 pixels high.
    const int frame = panel->height() - panel->contentsRect().height();
    // The border's height is added back, which leaves exactly 60 pixels inside it for the rows.
    panel->resize(panel->width(), 60 + frame);
    ASSERT_EQ(panel->GetRows().size(), 2u);
    EXPECT_EQ(panel->GetRows()[0]->objectName(), "20000");
    EXPECT_EQ(panel->GetRows()[1]->objectName(), "20007");
    QScrollBar* bar = Control<QScrollBar>(window, 2107);
    EXPECT_EQ(bar->minimum(), 0);
    // Three parameters less two visible rows leave 1 as the highest first row.
    EXPECT_EQ(bar->maximum(), 1);

    // The integer range of the first parameter, the display of 0 and 1 for the others (left as they were).
    EXPECT_EQ(RowTexts(*panel->GetRows()[0], 20000),
              (std::vector<std::string>{"Volume", "-60", "50", "6", "50", "dB"}));
    EXPECT_EQ(RowTexts(*panel->GetRows()[1], 20007),
              (std::vector<std::string>{"Tone", "0", "25", "100", "25", "%"}));
    // Building the row needs the texts of both ends of the range, and getting them must not leave
    // the parameter at either end.
    EXPECT_FLOAT_EQ(effect.GetParameter(1), 0.25f);

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(panel->GetFirstRow(), 1);
    // The second visible row shows the first row's index plus one, here 1 + 1 = 2.
    EXPECT_EQ(panel->GetRows()[1]->GetParamIndex(), 2);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(panel->GetFirstRow(), 1) << "no first row past the last full page";
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(panel->GetFirstRow(), 0);

    // A change the plug-in reports reaches the row that shows it.
    effect.SetParameter(1, 0.75f);
    // The effect was changed directly, and this call is how the window hears of it. Parameter 1 is
    // in the second row again, as the first row is back at 0; text 2 is the slider's position.
    window.ParamChanged(1, 0.75f);
    EXPECT_EQ(RowTexts(*panel->GetRows()[1], 20007)[2], "75");
}

TEST(ParamsWindow, SliderStepsMoveFromTheCurrentValueWithinTheRange) {
    CLoadedPlugin plugin("quillora_test_params3");
    CVstEffect& effect = plugin.Effect();
    effect.SetParameter(2, 0.95f);
    CNativeEffectParamsDialog window(&effect, nullptr);
    window.show();
    ASSERT_GE(window.GetPanel()->GetRows().size(), 3u);
    // Parameter 2 has the row id 20000 + 2 * 7 = 20014; plus 3 is its slider and plus 5 its value
    // field.
    QSlider* slider = Control<QSlider>(window, 20014 + 3);
    ASSERT_NE(slider, nullptr);
    // Each step starts where the one before ended, from 95: 95 + 1 is 96, 96 + 10 is cut to 100,
    // then 100 - 10 is 90 and 90 - 1 is 89. At 0 another page down stays at 0.
    const struct {
        QAbstractSlider::SliderAction action;
        int position;
    } steps[] = {
        {QAbstractSlider::SliderSingleStepAdd, 96}, {QAbstractSlider::SliderPageStepAdd, 100},
        {QAbstractSlider::SliderPageStepSub, 90},   {QAbstractSlider::SliderSingleStepSub, 89},
        {QAbstractSlider::SliderToMinimum, 0},      {QAbstractSlider::SliderPageStepSub, 0},
        {QAbstractSlider::SliderToMaximum, 100},
    };
    for (const auto& step : steps) {
        slider->triggerAction(step.action);
        EXPECT_EQ(slider->value(), step.position) << step.action;
        // One slider action has to reach the plug-in, scaled to 0-1, as well as the text field
        // beside the slider.
        EXPECT_FLOAT_EQ(effect.GetParameter(2), step.position / 100.0f) << step.action;
        EXPECT_EQ(Control<QLineEdit>(window, 20014 + 5)->text().toStdString(), std::to_string(step.position));
    }
}

TEST(ParamsWindow, WithoutPluginNoRowsAndTheCloseBoxOnlyHides) {
    CNativeEffectParamsDialog window(nullptr, nullptr);
    CCountingListener listener;
    window.SetListener(&listener);
    window.Show();
    EXPECT_TRUE(window.GetPanel()->GetRows().empty());
    EXPECT_FALSE(Control<QScrollBar>(window, 2107)->isEnabled());
    EXPECT_EQ(Control<QLabel>(window, 2111)->text(), "Manufacturer:");

    // Resizing keeps the panel 26 pixels high and both buttons side by side, centred.
    window.resize(10, 10);
    EXPECT_GE(window.GetPanel()->height(), 26);
    QPushButton* ok = Control<QPushButton>(window, 1);
    QPushButton* cancel = Control<QPushButton>(window, 2);
    EXPECT_EQ(ok->y(), cancel->y());
    EXPECT_LE(ok->geometry().right(), cancel->x());
    // The pair is centred when the gap on the left equals the one on the right, so the left edge
    // plus the right edge gives the width. QRect::right() is one short of the edge, hence the + 1;
    // the tolerance takes up an odd pixel.
    EXPECT_NEAR(ok->x() + (cancel->geometry().right() + 1) - window.width(), 0, 1);
    EXPECT_EQ(Control<QLabel>(window, 2111)->x(), window.width() / 2);

    window.close();
    EXPECT_FALSE(window.IsVisible());
    EXPECT_EQ(listener.closed, 1);
    // The window object lives on after closing, so its button still works while hidden and reports
    // a second close.
    Control<QPushButton>(window, 2)->click();
    EXPECT_EQ(listener.closed, 2);
}

TEST(EditorWindow, EmptyEditorGetsDefaultSizeAndTheCloseBoxOnlyHides) {
    CLoadedPlugin plugin("quillora_test_editor");
    CVstEffect& effect = plugin.Effect();
    const std::optional<SVstRect> rect = effect.EditorGetRect();
    ASSERT_TRUE(rect.has_value());
    CVstEditorWnd window(nullptr);
    CCountingListener listener;
    window.SetListener(&listener);
    window.SetClientSize(rect->right - rect->left, rect->bottom - rect->top);
    EXPECT_EQ(window.size(), QSize(800, 400));
    // The native handle has to exist before EditorOpen, because the plug-in builds its editor
    // inside it.
    ASSERT_NE(window.GetNativeHandle(), nullptr);
    ASSERT_TRUE(effect.EditorOpen(&window));
    using HandleFn = void*(int32_t*);
    // The test plug-in itself tells which handle its editor was given, so the check does not rest
    // on the host's side alone.
    auto* handle = plugin.Export<HandleFn>("TestPluginEditorHandle");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle(nullptr), window.GetNativeHandle()) << "the editor opens in the window's native handle";

    window.Show();
    SavePicture(window, "vst-editor-window.png");
    window.close();
    EXPECT_FALSE(window.IsVisible());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(listener.closed, 1);
    EXPECT_EQ(handle(nullptr), window.GetNativeHandle()) << "the editor stays open in the hidden window";
    // Closed while the window still exists, since the editor lives in its native handle. The
    // window is then destroyed before the plug-in, in reverse order of declaration.
    effect.EditorClose();
}

TEST(EditorWindow, CallsFromAnotherThreadRunOnTheUserInterfaceThread) {
    CVstEditorWnd window(nullptr);
    std::thread render([&] {
        window.SetClientSize(320, 0);
        window.Show();
    });
    // The user interface thread runs no events while it waits here, so the two calls must queue
    // their work and return; if they waited for it, the join would never end.
    render.join();
    EXPECT_FALSE(window.isVisible()) << "nothing happens on the other thread";
    // Runs the queued calls on this thread, which gives the window its size and shows it.
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    // The width of 320 is kept and only the height of 0 is replaced by 400, so the default applies
    // to each dimension separately.
    EXPECT_EQ(window.size(), QSize(320, 400));
    window.Hide();
}
