#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The geometry of the playback console without a window: our layout of its template 20609 in dialog units,
// the frame layout of its top band, the row of transport buttons, the clamping of the window to the work
// area, and how the caption-less window answers the pointer (dragged by its face, resized vertically only).
// CMidiConsole applies what these compute.

// A rectangle whose right and bottom edges lie just outside it, as the template's rectangles are given.
struct SConsoleRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    SConsoleRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    friend bool operator==(const SConsoleRect&, const SConsoleRect&) = default;
};

// The kinds of control in the template.
enum class EConsoleControl {
    Frame,     // a black frame or the separator line; never shown, its rectangle is what counts
    Label,     // a static text
    Notifier,  // a static text that reports clicks
    Button,    // a push button
    PushCheck, // a push button that stays down while checked
    CheckBox,  // a plain check box
    ScrollBar, // a horizontal scroll bar, replaced by a bitmap slider
    ComboBox,  // a drop-down list, replaced by a pop-up combo box
};

// One control of the template: its id, kind, text, rectangle in dialog units and whether the template shows
// it.
struct SConsoleControl {
    int id;
    EConsoleControl kind;
    const char* text;
    SConsoleRect rect;
    bool visible;
};

// Control ids of the console.
namespace ConsoleId {
constexpr int FrameVolume = 1116, FrameTransposition = 1120, FrameTempo = 1123, FramePosition = 1126,
              FrameHeadings = 1139, FrameButtons = 1140, Separator = 1133;
constexpr int VolumeLabel = 1117, VolumeSlider = 20888, VolumeValue = 1118, PortLabel = 1119,
              PortCombo = 21131;
constexpr int LeftCheck = 20992, RightCheck = 20993;
constexpr int TranspositionLabel = 1121, TranspositionCombo = 21129, HalftonesLabel = 1122;
constexpr int TempoLabel = 1124, TempoSlider = 20889, DefaultTempo = 2109, TempoValue = 1125;
constexpr int PositionLabel = 1127, PositionValue = 1128, PositionSlider = 21103;
constexpr int Rewind = 20983, Stop = 20984, Play = 20985, Record = 20986;
constexpr int Close = 20991, Default = 20994;
constexpr int TrackHeading = 1129, VoiceHeading = 1130, PartNameHeading = 1131, ChannelHeading = 1132,
              PortHeading = 1141, MuteHeading = 1134, SoloHeading = 1135, VolumeHeading = 1136,
              PanHeading = 1137, TranspositionHeading = 1138;
constexpr int SystemManagerHeading = 32819;
constexpr int InstrumentHeading = 21031, SetInstrument = 21032, Lock = 21033;
} // namespace ConsoleId

// Our template 20609, in dialog units; its client area is kConsoleTemplateWidth across.
const std::vector<SConsoleControl>& GetMidiConsoleTemplate();
const SConsoleControl* FindConsoleControl(int id);
constexpr int kConsoleTemplateWidth = 620;
constexpr int kConsoleTemplateHeight = 150;

// The six frames painted in the panel colour, in the order the frame layout treats them.
constexpr std::array<int, 6> kConsoleFrameIds = {ConsoleId::FrameVolume,  ConsoleId::FrameTransposition,
                                                 ConsoleId::FrameTempo,   ConsoleId::FramePosition,
                                                 ConsoleId::FrameButtons, ConsoleId::FrameHeadings};

// The strip column (kind of a track strip's control) each heading stands over; -1 for a control that is not
// a heading.
int ConsoleHeadingKind(int id);

// Dialog units to pixels of a font whose average character is baseX pixels wide and baseY pixels high: a
// unit across is a quarter of baseX, a unit down an eighth of baseY, each edge rounded to the nearest pixel.
struct SDialogBase {
    int x = 8;
    int y = 16;
};
int DialogUnitsToPixelsX(int units, SDialogBase base);
int DialogUnitsToPixelsY(int units, SDialogBase base);
SConsoleRect MapDialogRect(const SConsoleRect& units, SDialogBase base);

// The frames of the top band and the separator below it, in client pixels.
struct SConsoleFrames {
    SConsoleRect volume;        // 1116
    SConsoleRect transposition; // 1120
    SConsoleRect tempo;         // 1123
    SConsoleRect position;      // 1126
    SConsoleRect buttons;       // 1140
    SConsoleRect headings;      // 1139
    SConsoleRect separator;     // 1133
};
// Lays the frames out over the client width: the margin is the top of the volume frame; the transposition
// frame sits the margin below it, the tempo frame beside that up to the volume frame's right edge, the
// position frame right of the volume frame over both rows, the buttons frame right of that up to the client
// edge, the headings frame the margin below the two rows across the client; the separator (height 0) lies at
// the headings frame's top. Edges the rules do not name keep their template places.
SConsoleFrames LayOutConsoleFrames(const SConsoleFrames& frames, int clientWidth);
int ConsoleMargin(const SConsoleFrames& frames);

// A combo box's field: two thirds of the template control's height, centred on it.
SConsoleRect ConsoleComboField(const SConsoleRect& control);

// The transport buttons in the order Rewind, Play, Stop, Record, given their template rectangles and their
// natural sizes in that order (width, height): side by side without gaps at their natural sizes, the row
// centred on the centre of the union of the template rectangles and aligned to its top.
struct SConsoleSize {
    int width = 0;
    int height = 0;
};
std::array<SConsoleRect, 4> LayOutTransportButtons(const std::array<SConsoleRect, 4>& templates,
                                                   const std::array<SConsoleSize, 4>& sizes);

// A score document shows its "Default Tempo" button in place of the tempo slider: the tempo value moves to
// the button's left edge and the button is right-aligned to the value's former right edge.
void TradeTempoPlaces(SConsoleRect& value, SConsoleRect& button);

// The window rectangle brought to at least the minimum size (a window narrower than the minimum grows to the
// left, one lower than the minimum grows upwards), no taller than the work area, and moved into the work
// area (a window wider than the work area keeps its left edge on the work area's left edge).
SConsoleRect ClampConsoleRect(const SConsoleRect& window, SConsoleSize minimum, const SConsoleRect& workArea);

// How the window answers the pointer at height y: a press within border pixels of its top or bottom edge
// resizes it there, anywhere else (the face, the left and right edges) drags the window.
enum class EConsoleHit { Move, Top, Bottom };
EConsoleHit ConsoleHitTest(int y, int height, int border);

// A vertical resize from an edge: the width is held at the minimum width, and a height below the minimum is
// raised from the dragged side.
SConsoleRect ConsoleSizing(const SConsoleRect& proposed, EConsoleHit edge, SConsoleSize minimum);

// The general volume: a 16-bit level as a percentage of its full scale, and a percentage as a level.
double VolumePercent(uint32_t level);
uint32_t VolumeLevel(int percent);
