// The playback console's geometry without a window: its template, the frame layout of the top band, the
// transport row, the tempo controls of a score, the work-area clamp and how the caption-less window answers
// the pointer.

#include <set>

#include <gtest/gtest.h>

#include "ui/playback/MidiConsoleLayout.h"

namespace {

namespace Id = ConsoleId;

TEST(MidiConsoleLayoutTest, TheTemplateHoldsEveryControlOnceInsideItsClientArea) {
    std::set<int> ids;
    for (const SConsoleControl& control : GetMidiConsoleTemplate()) {
        EXPECT_TRUE(ids.insert(control.id).second) << control.id;
        EXPECT_GE(control.rect.left, 0) << control.id;
        EXPECT_LE(control.rect.right, kConsoleTemplateWidth) << control.id;
        EXPECT_LE(control.rect.left, control.rect.right) << control.id;
    }
    for (int id : {1116,  1117,  1118,  1119,  1120,  1121,  1122,  1123,  1124,  1125,  1126,
                   1127,  1128,  1129,  1130,  1131,  1132,  1133,  1134,  1135,  1136,  1137,
                   1138,  1139,  1140,  1141,  2109,  20888, 20889, 20983, 20984, 20985, 20986,
                   20991, 20992, 20993, 20994, 21031, 21032, 21033, 21103, 21129, 21131, 32819})
        EXPECT_NE(FindConsoleControl(id), nullptr) << id;
    // Never shown: the L and R boxes, the buttons' frame, the headings' frame and the instrument heading.
    for (int id : {Id::LeftCheck, Id::RightCheck, Id::FrameButtons, Id::FrameHeadings, Id::InstrumentHeading})
        EXPECT_FALSE(FindConsoleControl(id)->visible) << id;
    // The controls of each group lie inside its frame.
    const SConsoleRect volume = FindConsoleControl(Id::FrameVolume)->rect;
    for (int id : {Id::VolumeLabel, Id::VolumeSlider, Id::VolumeValue, Id::PortLabel, Id::PortCombo}) {
        const SConsoleRect rect = FindConsoleControl(id)->rect;
        EXPECT_TRUE(rect.left >= volume.left && rect.right <= volume.right && rect.top >= volume.top &&
                    rect.bottom <= volume.bottom)
            << id;
    }
}

TEST(MidiConsoleLayoutTest, DialogUnitsFollowTheFont) {
    const SDialogBase base{7, 15};
    // A unit across is a quarter of the average character, a unit down an eighth of its height, rounded.
    EXPECT_EQ(DialogUnitsToPixelsX(4, base), 7);
    EXPECT_EQ(DialogUnitsToPixelsX(2, base), 4); // 3.5
    EXPECT_EQ(DialogUnitsToPixelsY(8, base), 15);
    EXPECT_EQ(DialogUnitsToPixelsY(3, base), 6); // 5.625
    EXPECT_EQ(MapDialogRect({4, 8, 12, 16}, base), (SConsoleRect{7, 15, 21, 30}));
}

TEST(MidiConsoleLayoutTest, TheFramesTileTheBandFromTheMargin) {
    SConsoleFrames frames;
    frames.volume = {6, 6, 500, 40};
    frames.transposition = {10, 50, 300, 80};
    frames.tempo = {310, 50, 480, 80};
    frames.position = {520, 8, 700, 70};
    frames.buttons = {720, 6, 900, 70};
    frames.headings = {6, 90, 900, 110};
    frames.separator = {6, 90, 900, 91};
    const SConsoleFrames out = LayOutConsoleFrames(frames, 1000);
    EXPECT_EQ(ConsoleMargin(frames), 6);
    EXPECT_EQ(out.volume, (SConsoleRect{6, 6, 500, 40}));
    // The second row starts the margin below the first and keeps its own bottom.
    EXPECT_EQ(out.transposition, (SConsoleRect{6, 46, 300, 80}));
    EXPECT_EQ(out.tempo, (SConsoleRect{306, 46, 500, 80}));
    EXPECT_EQ(out.position, (SConsoleRect{506, 6, 700, 80}));
    EXPECT_EQ(out.buttons, (SConsoleRect{706, 6, 994, 80}));
    EXPECT_EQ(out.headings, (SConsoleRect{6, 86, 994, 110}));
    EXPECT_EQ(out.separator.top, 86);
    EXPECT_EQ(out.separator.bottom, 86);
}

TEST(MidiConsoleLayoutTest, TheTransportRowIsCentredOnItsTemplateButtonsWithoutGaps) {
    const std::array<SConsoleRect, 4> templates = {
        SConsoleRect{100, 50, 130, 70}, {132, 50, 162, 70}, {164, 50, 194, 70}, {196, 52, 226, 72}};
    const std::array<SConsoleSize, 4> sizes = {SConsoleSize{24, 18}, {32, 18}, {24, 18}, {24, 20}};
    const std::array<SConsoleRect, 4> placed = LayOutTransportButtons(templates, sizes);
    // The union runs from 100 to 226 (centre 163); the row is 104 wide.
    EXPECT_EQ(placed[0], (SConsoleRect{111, 50, 135, 68}));
    EXPECT_EQ(placed[1], (SConsoleRect{135, 50, 167, 68}));
    EXPECT_EQ(placed[2], (SConsoleRect{167, 50, 191, 68}));
    EXPECT_EQ(placed[3], (SConsoleRect{191, 50, 215, 70}));
}

TEST(MidiConsoleLayoutTest, AScoreShowsItsDefaultTempoButtonWhereTheSliderWas) {
    SConsoleRect value{280, 31, 300, 39};
    SConsoleRect button{220, 28, 278, 42};
    TradeTempoPlaces(value, button);
    EXPECT_EQ(value, (SConsoleRect{220, 31, 240, 39}));
    EXPECT_EQ(button, (SConsoleRect{242, 28, 300, 42}));
}

TEST(MidiConsoleLayoutTest, ComboFieldsAreTwoThirdsOfTheTemplateHeightCentred) {
    EXPECT_EQ(ConsoleComboField({10, 30, 60, 60}), (SConsoleRect{10, 35, 60, 55}));
}

TEST(MidiConsoleLayoutTest, TheWindowIsClampedToTheWorkAreaAndItsMinimum) {
    const SConsoleRect work{0, 0, 1920, 1040};
    const SConsoleSize minimum{900, 120};
    struct SCase {
        const char* what;
        SConsoleRect window;
        SConsoleRect expected;
    };
    const SCase cases[] = {
        {"inside stays", {100, 100, 1000, 400}, {100, 100, 1000, 400}},
        {"settings missing (-1, -1)", {-1, -1, 899, 299}, {0, 0, 900, 300}},
        {"far off to the right and below", {5000, 3000, 5900, 3300}, {1020, 740, 1920, 1040}},
        {"narrow grows to the left", {1000, 100, 1100, 400}, {200, 100, 1100, 400}},
        {"low grows upwards", {100, 300, 1000, 350}, {100, 230, 1000, 350}},
        {"taller than the work area is cut to it", {100, 500, 1000, 2500}, {100, 0, 1000, 1040}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ClampConsoleRect(c.window, minimum, work), c.expected) << c.what;
    // A work area that does not start at the origin (a panel on the left and at the top).
    EXPECT_EQ(ClampConsoleRect({-50, -20, 850, 280}, minimum, {64, 32, 1920, 1080}),
              (SConsoleRect{64, 32, 964, 332}));
}

TEST(MidiConsoleLayoutTest, TheWindowIsDraggedByItsFaceAndSizedOnlyVertically) {
    EXPECT_EQ(ConsoleHitTest(2, 300, 4), EConsoleHit::Top);
    EXPECT_EQ(ConsoleHitTest(150, 300, 4), EConsoleHit::Move);
    EXPECT_EQ(ConsoleHitTest(297, 300, 4), EConsoleHit::Bottom);
    const SConsoleSize minimum{900, 120};
    // Sideways the width goes back to the minimum; a height below the minimum grows from the dragged side.
    EXPECT_EQ(ConsoleSizing({100, 100, 1200, 500}, EConsoleHit::Bottom, minimum),
              (SConsoleRect{100, 100, 1000, 500}));
    EXPECT_EQ(ConsoleSizing({100, 100, 1000, 150}, EConsoleHit::Bottom, minimum),
              (SConsoleRect{100, 100, 1000, 220}));
    EXPECT_EQ(ConsoleSizing({100, 400, 1000, 450}, EConsoleHit::Top, minimum),
              (SConsoleRect{100, 330, 1000, 450}));
}

TEST(MidiConsoleLayoutTest, VolumesArePercentagesOfTheSixteenBitScale) {
    EXPECT_DOUBLE_EQ(VolumePercent(65535), 100.0);
    EXPECT_DOUBLE_EQ(VolumePercent(0), 0.0);
    EXPECT_NEAR(VolumePercent(32767), 49.9992, 1e-4);
    EXPECT_EQ(VolumeLevel(50), 32767u);
    EXPECT_EQ(VolumeLevel(100), 65535u);
    EXPECT_EQ(VolumeLevel(150), 65535u);
    EXPECT_EQ(VolumeLevel(-5), 0u);
}

} // namespace
