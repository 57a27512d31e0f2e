/*
 * Keeps the console's control table in dialog units and does the arithmetic that turns it into
 * pixel rectangles and keeps the window within its limits. MapDialogRect scales a table rectangle
 * for the font; the frame, combo, transport and tempo functions then work on rectangles already in
 * pixels. The window functions are separate from that path and deal with the outer rectangle while
 * it is placed, pressed or resized. The only shared state is the constant table, so results depend
 * on the arguments alone. TradeTempoPlaces is the one function that changes its arguments instead
 * of returning a result.
 */
#include "ui/playback/MidiConsoleLayout.h"

#include <algorithm>
#include <cmath>

namespace {

using K = EConsoleControl;
namespace Id = ConsoleId;

// x, y, width, height in dialog units, as a template gives them.
constexpr SConsoleRect Box(int x, int y, int width, int height) {
    // Stores exclusive right and bottom edges, so Box(4, 4, 316, 18) becomes left 4, top 4, right
    // 320, bottom 22.
    return {x, y, x + width, y + height};
}

// The top band holds four framed groups: general volume and port (1116), transposition (1120), tempo (1123),
// play position and transport (1126); the buttons sit in an unframed group on the right (1140) and the
// headings of the strips' columns in a band below (1139). The strips follow below the headings.
const std::vector<SConsoleControl> kTemplate = {
    {Id::FrameVolume, K::Frame, "", Box(4, 4, 316, 18), true},
    {Id::FrameTransposition, K::Frame, "", Box(4, 26, 188, 18), true},
    {Id::FrameTempo, K::Frame, "", Box(196, 26, 124, 18), true},
    {Id::FramePosition, K::Frame, "", Box(324, 4, 142, 40), true},
    {Id::FrameButtons, K::Frame, "", Box(470, 4, 146, 40), false},
    {Id::FrameHeadings, K::Frame, "", Box(4, 48, 612, 14), false},
    {Id::Separator, K::Frame, "", Box(4, 48, 612, 1), true},

    {Id::VolumeLabel, K::Label, "General Volume:", Box(8, 9, 66, 8), true},
    {Id::VolumeSlider, K::ScrollBar, "", Box(76, 8, 96, 10), true},
    {Id::VolumeValue, K::Label, "100%", Box(176, 9, 22, 8), true},
    {Id::PortLabel, K::Label, "of MIDI port:", Box(202, 9, 56, 8), true},
    {Id::PortCombo, K::ComboBox, "", Box(260, 6, 30, 14), true},
    {Id::LeftCheck, K::CheckBox, "L", Box(294, 8, 10, 10), false},
    {Id::RightCheck, K::CheckBox, "R", Box(306, 8, 10, 10), false},

    {Id::TranspositionLabel, K::Label, "General transposition by:", Box(8, 31, 104, 8), true},
    {Id::TranspositionCombo, K::ComboBox, "", Box(114, 28, 30, 14), true},
    {Id::HalftonesLabel, K::Label, "halftones", Box(148, 31, 40, 8), true},

    {Id::TempoLabel, K::Label, "Tempo:", Box(200, 31, 28, 8), true},
    {Id::TempoSlider, K::ScrollBar, "", Box(230, 30, 60, 10), true},
    {Id::TempoValue, K::Label, "00", Box(292, 31, 22, 8), true},
    {Id::DefaultTempo, K::Button, "Default Tempo", Box(230, 28, 62, 14), true},

    {Id::PositionLabel, K::Label, "Measure/Beat:", Box(328, 7, 60, 8), true},
    {Id::PositionValue, K::Label, "0 : 0", Box(390, 7, 40, 8), true},
    {Id::PositionSlider, K::ScrollBar, "", Box(328, 17, 134, 10), true},
    {Id::Rewind, K::Button, "Rewind", Box(338, 29, 28, 13), true},
    {Id::Stop, K::Button, "Stop", Box(368, 29, 28, 13), true},
    {Id::Play, K::Button, "Play", Box(398, 29, 28, 13), true},
    {Id::Record, K::Button, "Record", Box(428, 29, 28, 13), true},

    {Id::Close, K::Button, "Close", Box(474, 8, 66, 14), true},
    {Id::Default, K::Button, "Default", Box(546, 8, 66, 14), true},
    {Id::Lock, K::PushCheck, "Lock", Box(474, 26, 36, 14), true},
    {Id::SetInstrument, K::Button, "Set Instrument ...", Box(514, 26, 98, 14), true},

    {Id::TrackHeading, K::Label, "Track", Box(8, 51, 24, 8), true},
    {Id::VoiceHeading, K::Label, "Voice", Box(34, 51, 24, 8), true},
    {Id::PartNameHeading, K::Label, "Part Name", Box(62, 51, 60, 8), true},
    {Id::SystemManagerHeading, K::Button, "Part Name", Box(62, 49, 60, 12), true},
    {Id::ChannelHeading, K::Label, "Chan", Box(128, 51, 22, 8), true},
    {Id::PortHeading, K::Label, "Port", Box(154, 51, 22, 8), true},
    {Id::InstrumentHeading, K::Notifier, "Instrument...", Box(200, 51, 60, 8), false},
    {Id::MuteHeading, K::Label, "Mute", Box(320, 51, 22, 8), true},
    {Id::SoloHeading, K::Label, "Solo", Box(346, 51, 22, 8), true},
    {Id::VolumeHeading, K::Label, "Volume", Box(372, 51, 40, 8), true},
    {Id::PanHeading, K::Label, "Pan", Box(460, 51, 22, 8), true},
    {Id::TranspositionHeading, K::Label, "Transp.", Box(548, 51, 36, 8), true},
};

// Rounds value × numerator / denominator to the nearest whole number, halves away from zero.
int MulDivRound(int value, int numerator, int denominator) {
    if (denominator == 0)
        return 0;
    const int64_t product = int64_t(value) * numerator;
    // Integer division truncates toward zero, so half the divisor is moved in the direction of the
    // sign first: 6/4 gives (6 + 2)/4 = 2 and -6/4 gives (-6 - 2)/4 = -2. This needs a positive
    // denominator; the callers pass 4 and 8.
    const int64_t half = denominator / 2;
    return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

} // namespace

const std::vector<SConsoleControl>& GetMidiConsoleTemplate() {
    return kTemplate;
}

// The pointer refers into the constant table, so the caller must not delete it. An id that is not
// in the table gives null.
const SConsoleControl* FindConsoleControl(int id) {
    for (const SConsoleControl& control : kTemplate)
        if (control.id == id)
            return &control;
    return nullptr;
}

int ConsoleHeadingKind(int id) {
    switch (id) {
    case Id::TrackHeading:
        return 0;
    case Id::VoiceHeading:
        return 1;
    // The label and the button occupy the same stretch of the template and stand over the same
    // column, so either id gives the same kind.
    case Id::PartNameHeading:
    case Id::SystemManagerHeading:
        return 2;
    case Id::ChannelHeading:
        return 5;
    case Id::PortHeading:
        return 6;
    case Id::InstrumentHeading:
        return 8;
    case Id::MuteHeading:
        return 9;
    case Id::SoloHeading:
        return 10;
    case Id::VolumeHeading:
        return 11;
    case Id::PanHeading:
        return 13;
    case Id::TranspositionHeading:
        return 15;
    default:
        return -1;
    }
}

int DialogUnitsToPixelsX(int units, SDialogBase base) {
    return MulDivRound(units, base.x, 4);
}

int DialogUnitsToPixelsY(int units, SDialogBase base) {
    return MulDivRound(units, base.y, 8);
}

// Edges are scaled, not widths, so controls that touch in dialog units still touch in pixels. The
// price is that equal widths can differ by a pixel: with base.x 7, units 76 to 86 become 133 to
// 151 (18 wide), while 230 to 240 become 403 to 420 (17 wide).
SConsoleRect MapDialogRect(const SConsoleRect& units, SDialogBase base) {
    return {DialogUnitsToPixelsX(units.left, base), DialogUnitsToPixelsY(units.top, base),
            DialogUnitsToPixelsX(units.right, base), DialogUnitsToPixelsY(units.bottom, base)};
}

int ConsoleMargin(const SConsoleFrames& frames) {
    return frames.volume.top;
}

// Each step reads edges set by earlier ones, so the order matters: the transposition frame's top
// and bottom must be settled before the tempo, position, buttons and headings frames copy them.
// With a base of 8 by 16 the margin is 8 and the volume frame ends at 44, so the second row starts
// at 52; that row ends at 88 and the headings start at 96.
SConsoleFrames LayOutConsoleFrames(const SConsoleFrames& frames, int clientWidth) {
    SConsoleFrames out = frames;
    const int margin = ConsoleMargin(frames);
    out.volume.left = margin;
    out.transposition.left = margin;
    out.transposition.top = out.volume.bottom + margin;
    // The top was just moved but the bottom still comes from the template; this keeps the height
    // from going negative.
    out.transposition.bottom = std::max(out.transposition.bottom, out.transposition.top);
    out.tempo.left = out.transposition.right + margin;
    out.tempo.top = out.transposition.top;
    out.tempo.bottom = out.transposition.bottom;
    out.tempo.right = out.volume.right;
    out.position.left = out.volume.right + margin;
    out.position.top = out.volume.top;
    out.position.bottom = out.transposition.bottom;
    out.buttons.left = out.position.right + margin;
    out.buttons.top = out.volume.top;
    out.buttons.bottom = out.transposition.bottom;
    out.buttons.right = clientWidth - margin;
    out.headings.left = margin;
    out.headings.top = out.transposition.bottom + margin;
    out.headings.right = clientWidth - margin;
    out.headings.bottom = std::max(out.headings.bottom, out.headings.top);
    out.separator.top = out.separator.bottom = out.headings.top;
    return out;
}

SConsoleRect ConsoleComboField(const SConsoleRect& control) {
    const int height = control.Height() * 2 / 3;
    const int top = control.top + (control.Height() - height) / 2;
    return {control.left, top, control.right, top + height};
}

// The row follows the order of the sizes array, not the left-to-right order of the template
// rectangles, which only supply the union. If the union spans 676 to 912, its centre is 794, and
// four buttons 40 wide run from 714 to 874.
std::array<SConsoleRect, 4> LayOutTransportButtons(const std::array<SConsoleRect, 4>& templates,
                                                   const std::array<SConsoleSize, 4>& sizes) {
    SConsoleRect all = templates[0];
    for (const SConsoleRect& rect : templates) {
        all.left = std::min(all.left, rect.left);
        all.top = std::min(all.top, rect.top);
        all.right = std::max(all.right, rect.right);
        all.bottom = std::max(all.bottom, rect.bottom);
    }
    int total = 0;
    for (const SConsoleSize& size : sizes)
        total += size.width;
    int x = (all.left + all.right) / 2 - total / 2;
    std::array<SConsoleRect, 4> out;
    for (size_t i = 0; i < sizes.size(); ++i) {
        out[i] = {x, all.top, x + sizes[i].width, all.top + sizes[i].height};
        x += sizes[i].width;
    }
    return out;
}

// The old right edge and both widths are read before anything is overwritten. A value at 584 to
// 628 and a button at 460 to 584 become 460 to 504 and 504 to 628. A second call does not undo the
// first, so start from the template places each time.
void TradeTempoPlaces(SConsoleRect& value, SConsoleRect& button) {
    const int valueRight = value.right;
    const int valueWidth = value.Width();
    const int buttonWidth = button.Width();
    value.left = button.left;
    value.right = button.left + valueWidth;
    button.right = valueRight;
    button.left = valueRight - buttonWidth;
}

// Size is settled before position, because growing to the left or upwards can push an edge out of
// the work area, which the shift then corrects.
SConsoleRect ClampConsoleRect(const SConsoleRect& window, SConsoleSize minimum,
                              const SConsoleRect& workArea) {
    SConsoleRect out = window;
    if (out.Width() < minimum.width)
        out.left = out.right - minimum.width;
    if (out.Height() < minimum.height)
        out.top = out.bottom - minimum.height;
    // A window taller than the work area could never show its lower strips: it is cut to the work area
    // (never below its minimum), and the strips scroll.
    if (out.Height() > workArea.Height())
        out.bottom = out.top + std::max(workArea.Height(), minimum.height);
    int dx = 0;
    if (out.right > workArea.right)
        dx = workArea.right - out.right;
    // Tested after the right edge so that the left edge wins when both cannot fit: in a work area
    // of 0 to 1920, a window at 100 to 2100 first gets dx -180, then -100, and ends at 0 to 2000.
    // The vertical shift favours the top in the same way.
    if (out.left + dx < workArea.left)
        dx = workArea.left - out.left;
    int dy = 0;
    if (out.bottom > workArea.bottom)
        dy = workArea.bottom - out.bottom;
    if (out.top + dy < workArea.top)
        dy = workArea.top - out.top;
    return out.Offset(dx, dy);
}

// With height 100 and border 4, rows 0 to 3 are the top edge and 96 to 99 the bottom. The top is
// tested first, so it wins if the two bands overlap.
EConsoleHit ConsoleHitTest(int y, int height, int border) {
    if (y < border)
        return EConsoleHit::Top;
    if (y >= height - border)
        return EConsoleHit::Bottom;
    return EConsoleHit::Move;
}

SConsoleRect ConsoleSizing(const SConsoleRect& proposed, EConsoleHit edge, SConsoleSize minimum) {
    SConsoleRect out = proposed;
    out.right = out.left + minimum.width;
    if (out.Height() < minimum.height) {
        // The edge opposite the dragged one stays put, so the window stops shrinking instead of
        // sliding along with the pointer.
        if (edge == EConsoleHit::Top)
            out.top = out.bottom - minimum.height;
        else
            out.bottom = out.top + minimum.height;
    }
    return out;
}

double VolumePercent(uint32_t level) {
    // Only the low 16 bits count; anything above them is masked off.
    return double(level & 0xFFFF) * 100.0 / 65535.0;
}

uint32_t VolumeLevel(int percent) {
    // The division truncates: 50 gives 32767, which VolumePercent turns back into slightly less
    // than 50, so round that result before showing it as a whole number.
    return uint32_t(std::clamp(percent, 0, 100)) * 65535u / 100u;
}
