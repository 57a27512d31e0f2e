// Event parameters: the text each class shows and takes under the two display settings (times as ticks or
// measure:beat:tick, velocities as numbers or percentages), the controls they describe and read back, and
// Apply recording one undoable change only when the value changed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MidiModelFixture.h"
#include "ScoreMidiDocument.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiParams.h"
#include "midi/model/MidiUndoGroup.h"
#include "midi/playback/MidiDeviceManager.h"
#include "score/instruments/InstrumentSets.h"
#include "score/model/MidiChunk.h"
#include "score/model/ProgramSettings.h"

namespace {

using EKind = SMidiParamEditor::EKind;

constexpr uint32_t kLabelChangeEvent = 44149;
// The rectangle is 20 high, which the list editors multiply to find how far they open downwards.
const DcRect kRect{10, 20, 110, 40};

// The fixture puts every test on the shared MIDI model document and adds switches for the two
// display settings, so a test can flip the display between two calls on the same parameter.
class MidiParams : public MidiModelTest {
protected:
    // The base set-up runs first. The velocity setting then starts at 1, so a test that does not
    // touch it sees plain numbers.
    void SetUp() override {
        MidiModelTest::SetUp();
        document.settings.AddInt(kSettingVelocityAsNumber, false, 1);
    }

    // Creates an event with a fresh object id ahead of the caller's arguments and gives it the
    // same sounding and written time. The raw pointer is taken before the move because ownership
    // passes to the measure; the caller must not delete it.
    template <class T, class... A> T* Add(CMidiMeasure* measure, int32_t time, A... args) {
        auto created = std::make_unique<T>(document.midi.NewObjectId(), args...);
        created->SetTimes(time, time);
        T* event = created.get();
        measure->AddEvent(std::move(created));
        return event;
    }
    void SetTicks(bool ticks) { document.settings.SetSettingInt(kSettingTimeAsTicks, ticks ? 1 : 0); }
    // The stored setting says "as number", so percent display is its inverse: true writes 0.
    void SetPercent(bool percent) {
        document.settings.SetSettingInt(kSettingVelocityAsNumber, percent ? 0 : 1);
    }
    std::vector<std::string> Texts(const SMidiParamEditor& editor) {
        std::vector<std::string> texts;
        for (const auto& entry : editor.entries)
            texts.push_back(entry.text);
        return texts;
    }
};

// Builds what a list control hands back: only the index carries the choice and the text stays
// empty.
SMidiParamEditorState List(int32_t index) {
    return {EKind::DropDownList, index, {}};
}
// Builds what an edit box hands back: only the text counts, and -1 stands for no selected entry.
SMidiParamEditorState Typed(const std::string& text) {
    return {EKind::EditBox, -1, text};
}

} // namespace

TEST_F(MidiParams, NumericTextIsReadUpToTheFirstCharacterThatDoesNotFit) {
    CMidiNumericParam param(7, nullptr, 5, "");
    EXPECT_EQ(param.GetValidChars(), "+-0123456789");
    // The last argument is the number base. Base 16 adds the letters A to F in both cases to the
    // accepted characters.
    EXPECT_EQ(CMidiNumericParam(0, nullptr, 5, "", 16).GetValidChars(), "+-0123456789aAbBcCdDeEfF");
    // Validity and setting are checked apart because they can disagree: "0 " is not valid text,
    // yet SetText takes it as 0. Empty text reads as 0, and a number too large for 32 bits stops
    // at INT32_MAX instead of wrapping round.
    const struct {
        const char* text;
        bool valid;
        bool set;
        int32_t value; // after SetText (7 when refused)
    } cases[] = {
        {"12abc", true, true, 12},  {"abc", false, false, 7},
        {"", true, true, 0},        {"0", true, true, 0},
        {"  -42", true, true, -42}, {"+5", true, true, 5},
        {"0x", false, false, 7},    {"0 ", false, true, 0},
        {"-", false, false, 7},     {"99999999999", true, true, INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh parameter per case keeps the starting value at 7, so a refused text is
        // recognised by the 7 that remains.
        CMidiNumericParam typed(7, nullptr, 5, "");
        EXPECT_EQ(typed.IsValidText(c.text), c.valid);
        EXPECT_EQ(typed.SetText(c.text), c.set);
        EXPECT_EQ(typed.GetValue(), c.value);
        // Modified means different from the value the parameter was built with. No accepted text
        // in the table yields 7, so the comparison is unambiguous.
        EXPECT_EQ(typed.IsModified(), c.value != 7);
    }
    // No range: any value is stored as given, and the text shows it.
    param.SetValue(-1000);
    EXPECT_EQ(param.GetText(), "-1000");
    EXPECT_TRUE(param.IsInRange(INT32_MIN));
}

TEST_F(MidiParams, VelocityShowsAndTakesPercentagesWhileSetting1283IsZero) {
    CMidiNote* note = Add<CMidiNote>(Measure(1, 0), 0, 60, 127, 0, 120);
    // Builds a velocity parameter with the range 0 to 127. The last argument names the setting
    // that switches it to percentages; without it the parameter shows plain numbers whatever the
    // setting holds.
    auto velocity = [&](int32_t value) {
        return std::make_unique<CMidiNumericBoundParam>(value, 0, 127, note, 5, "", 10,
                                                        kSettingVelocityAsNumber);
    };
    SetPercent(true);
    EXPECT_EQ(velocity(127)->GetText(), "100 %");
    // 1 of 127 is 0.79 percent and shows as 1 %, so the shown percentage is rounded and not cut
    // off. A velocity of 1 stays distinguishable from silence.
    EXPECT_EQ(velocity(1)->GetText(), "1 %");
    EXPECT_EQ(velocity(0)->GetText(), "0 %");
    auto typed = velocity(127);
    EXPECT_TRUE(typed->SetText("50"));
    // 50 % of 127 is 63.5, and the fraction is dropped on the way back to a velocity.
    EXPECT_EQ(typed->GetValue(), 63);
    EXPECT_TRUE(typed->SetText("250 %"));
    EXPECT_EQ(typed->GetValue(), 127) << "clamped";
    EXPECT_TRUE(typed->SetText("x"));
    EXPECT_EQ(typed->GetValue(), 0) << "no number reads as 0 %";

    // The parameter in typed was built under percent display and now takes 50 as a plain 50: the
    // setting is looked up when text is read or shown, not fixed at construction.
    SetPercent(false);
    EXPECT_EQ(velocity(127)->GetText(), "127");
    EXPECT_TRUE(typed->SetText("50"));
    EXPECT_EQ(typed->GetValue(), 50);
    EXPECT_TRUE(typed->SetText("300"));
    EXPECT_EQ(typed->GetValue(), 127);
    // With plain numbers, text without a number is refused and the value stays. Under percent
    // display above, the same kind of text was accepted as 0.
    EXPECT_FALSE(typed->SetText("abc"));
    EXPECT_EQ(typed->GetValue(), 127);
    // A parameter without a percent-display setting never shows one.
    SetPercent(true);
    EXPECT_EQ(CMidiNumericBoundParam(64, 0, 127, note, 6, "").GetText(), "64");
}

TEST_F(MidiParams, TimeTextFollowsSetting1282) {
    // System 1 starts at tick 480; the event lies 30 ticks into it (notated 40).
    CMidiTrackEvent* event = document.AddEvent(Measure(1, 1));
    event->SetTimes(30, 40);
    SetTicks(false);
    CMidiTimeParam time(event, 2, "");
    EXPECT_EQ(time.GetValue(), 520) << "written time";
    // Tick 520 is 40 ticks into the second measure. Measures and beats count from 1 and ticks from
    // 0, padded to four digits.
    EXPECT_EQ(time.GetText(), "2:1:0040");
    EXPECT_EQ(time.GetValidChars(), "0123456789:");
    // Mode 0 selects the sounding time, 480 + 30 = 510. Reload fetches it and also makes it the
    // loaded value, so the parameter does not count as modified.
    time.SetValuesMode(0);
    time.Reload();
    EXPECT_EQ(time.GetValue(), 510) << "sounding time";
    EXPECT_FALSE(time.IsModified());

    // Missing parts default to the first beat and tick 0. With 480 ticks to a measure and 120 to a
    // beat, "2:3:5" is 480 + 2 * 120 + 5 = 725 and "3:2" is 960 + 120 = 1080. A measure or beat of
    // 0, or a negative tick, is refused.
    const struct {
        const char* text;
        bool valid;
        int32_t tick; // -1: refused
    } cases[] = {
        {"2", true, 480},     {"2:3:", true, 720},   {"2:3:5", true, 725}, {"0:1:0", false, -1},
        {"1:0:0", false, -1}, {"1:1:-1", false, -1}, {"3:2", true, 1080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CMidiTimeParam typed(event, 2, "");
        EXPECT_EQ(typed.IsValidText(c.text), c.valid);
        EXPECT_EQ(typed.SetText(c.text), c.tick >= 0);
        // A refused text leaves the value from construction, the written time 480 + 40 = 520.
        EXPECT_EQ(typed.GetValue(), c.tick >= 0 ? c.tick : 520);
    }

    SetTicks(true);
    // In tick display the text is the absolute tick and not the offset in the measure. The
    // parameter is still in the sounding mode set above, hence 510 and not 520. The colon is no
    // longer an accepted character.
    EXPECT_EQ(time.GetText(), "510");
    EXPECT_EQ(time.GetValidChars(), "0123456789");
    EXPECT_TRUE(time.SetText("1234"));
    EXPECT_EQ(time.GetValue(), 1234);
    EXPECT_FALSE(time.IsValidText("x"));
}

TEST_F(MidiParams, TimeOfAnEventOutsideAnySequenceShowsNothingAndTakesNothing) {
    // This event is never added to a measure, so there is no sequence from which measure positions
    // could be worked out. Even a bare tick number or empty text is refused.
    CMidiMetaText detached(document.midi.NewObjectId(), 1);
    CMidiTimeParam time(&detached, 2, "");
    EXPECT_EQ(time.GetText(), "");
    for (const char* text : {"", "0", "2", "1:1:0", "480"}) {
        EXPECT_FALSE(time.IsValidText(text)) << text;
        EXPECT_FALSE(time.SetText(text)) << text;
    }
    CMidiDurationParam duration(&detached, 3, "");
    EXPECT_EQ(duration.GetText(), "");
    EXPECT_FALSE(duration.SetText("0:2"));
}

TEST_F(MidiParams, DurationSpansMeasuresBeatsAndTicks) {
    // A note of 600 ticks from the start of system 0 (4/4 at 120 ticks a quarter): tied into system 1.
    CMidiNote* note = Add<CMidiNote>(Measure(1, 0), 0, 60, 100, 0, 0);
    // The note is added with length 0 and gets its length through the track, which splits it at
    // the bar line: 480 ticks in system 0 and the other 120 in system 1.
    Track(1)->SetNoteDuration(note, 600);
    SetTicks(false);
    CMidiDurationParam duration(note, 3, "");
    EXPECT_EQ(duration.GetValue(), 600) << "the whole tie chain";
    // Unlike a time, a duration counts measures and beats from 0: 600 ticks are one measure of 480
    // plus one beat of 120.
    EXPECT_EQ(duration.GetText(), "1:1:0000");
    EXPECT_TRUE(duration.SetText("0:2"));
    EXPECT_EQ(duration.GetValue(), 240) << "0 measures, 2 beats, 0 ticks";
    // Only the measure is given: 480 ticks for it plus 120 for the implied beat make 600.
    EXPECT_TRUE(duration.SetText("1"));
    EXPECT_EQ(duration.GetValue(), 600) << "a missing beat counts 1";
    EXPECT_FALSE(duration.SetText("0:-1:0"));
    EXPECT_EQ(duration.GetValue(), 600);
    SetTicks(true);
    EXPECT_EQ(duration.GetText(), "600");
    EXPECT_TRUE(duration.SetText("90"));
    EXPECT_EQ(duration.GetValue(), 90);
    // A length never goes below 0.
    duration.SetValue(-5);
    EXPECT_EQ(duration.GetValue(), 0);
}

TEST_F(MidiParams, ListsDescribeTheirEntriesAndReadTheSelectedIndex) {
    CMidiNote* note = Add<CMidiNote>(Measure(1, 0), 0, 60, 100, 0, 120);
    auto* key = Add<CMidiMetaKeySignature>(Measure(0, 0), 0);
    key->SetSharps(-3);
    key->SetMode(1);
    // System 3 is in 6/8 and holds its own time signature event.
    CMidiTimeSignature* signature = part->GetSystem(3)->GetTimeSignatureEvent();
    ASSERT_NE(signature, nullptr);
    const int32_t height = kRect.bottom - kRect.top;

    CMidiPitchParam pitch(60, note, 4, "");
    SMidiParamEditor editor = pitch.CreateEditor(kRect, 7, 0);
    EXPECT_EQ(editor.kind, EKind::DropDownList);
    EXPECT_EQ(editor.controlId, 7);
    EXPECT_EQ(editor.rect, (DcRect{10, 20, 110, 20 + 12 * height})) << "opens twelve rectangles tall";
    ASSERT_EQ(editor.entries.size(), 128u);
    // The pitch list runs from the highest key down, so the index is 127 minus the key: key 60 is
    // found at 67, and picking entry 0 gives 127.
    EXPECT_EQ(editor.entries[0].text, FormatNoteName(127));
    EXPECT_EQ(editor.entries[127].text, FormatNoteName(0));
    EXPECT_EQ(editor.entries[67].text, "C-5");
    EXPECT_EQ(editor.selected, 67);
    EXPECT_TRUE(pitch.ReadEditor(List(0)));
    EXPECT_EQ(pitch.GetValue(), 127);
    EXPECT_FALSE(pitch.ReadEditor(Typed("12"))) << "a list only";
    // Reading the editor changed only the parameter. The note still has key 60, so Reload discards
    // the picked 127.
    pitch.Reload();
    EXPECT_EQ(pitch.GetValue(), 60);

    CMidiKeySignatureParam sharps(key, 5, "");
    EXPECT_EQ(sharps.GetValue(), -3);
    // Negative values count flats and positive ones sharps. The list starts at -7, so the index is
    // the value plus 7: -3 sits at 4, and entry 9 is 2 sharps.
    EXPECT_EQ(sharps.GetText(), "3 b");
    editor = sharps.CreateEditor(kRect, 1, 0);
    EXPECT_EQ(editor.selected, 4);
    std::vector<std::string> keys{"7 b", "6 b", "5 b", "4 b", "3 b", "2 b", "1 b", "C",
                                  "1 #", "2 #", "3 #", "4 #", "5 #", "6 #", "7 #"};
    EXPECT_EQ(Texts(editor), keys);
    EXPECT_TRUE(sharps.ReadEditor(List(9)));
    EXPECT_EQ(sharps.GetText(), "2 #");
    sharps.SetValue(0);
    EXPECT_EQ(sharps.GetText(), "C");

    // The mode needs no conversion: the list index is the stored value, 0 for major and 1 for
    // minor.
    CMidiTonalityParam mode(key, 6, "");
    EXPECT_EQ(mode.GetText(), "minor");
    editor = mode.CreateEditor(kRect, 1, 0);
    EXPECT_EQ(Texts(editor), (std::vector<std::string>{"major", "minor"}));
    EXPECT_EQ(editor.selected, 1);
    EXPECT_TRUE(mode.ReadEditor(List(0)));
    EXPECT_EQ(mode.GetText(), "major");

    CMidiMetrumNumerator numerator(signature, 5, "");
    EXPECT_EQ(numerator.GetValue(), 6);
    editor = numerator.CreateEditor(kRect, 1, 0);
    ASSERT_EQ(editor.entries.size(), 32u);
    EXPECT_EQ(editor.entries.front().text, "1");
    EXPECT_EQ(editor.entries.back().text, "32");
    // The numerator list starts at 1, so the index is one less than the value and 6 is selected at
    // 5.
    EXPECT_EQ(editor.selected, 5);

    CMidiMetrumDenominator denominator(signature, 6, "");
    EXPECT_EQ(denominator.GetValue(), 8);
    editor = denominator.CreateEditor(kRect, 1, 0);
    // Entry n stands for 2 to the power n, so 8 sits at index 3 and index 6 reads back as 64.
    EXPECT_EQ(Texts(editor), (std::vector<std::string>{"1", "2", "4", "8", "16", "32", "64"}));
    EXPECT_EQ(editor.selected, 3);
    EXPECT_TRUE(denominator.ReadEditor(List(6)));
    EXPECT_EQ(denominator.GetValue(), 64);
    // SetValue accepts 12 although the list cannot offer it. The editor then opens with nothing
    // selected instead of choosing a neighbour.
    denominator.SetValue(12);
    EXPECT_EQ(denominator.CreateEditor(kRect, 1, 0).selected, -1) << "no power of two";

    CMidiInstrumentParam program(19, note, 5, "");
    editor = program.CreateEditor(kRect, 1, 0);
    ASSERT_EQ(editor.entries.size(), 128u);
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(editor.entries[size_t(n)].text, GetInstrumentName(n, 0)) << n;
    EXPECT_EQ(editor.selected, 19);
    EXPECT_TRUE(program.ReadEditor(List(40)));
    EXPECT_EQ(program.GetValue(), 40);
    // Unlike the pitch list, the instrument list also takes typed text, and a number above the
    // range is clamped to 127 instead of refused.
    EXPECT_TRUE(program.ReadEditor(Typed("500")));
    EXPECT_EQ(program.GetValue(), 127) << "typed and clamped";

    // A list without a selection and a control of another kind read nothing.
    EXPECT_FALSE(program.ReadEditor(List(-1)));
    // The kind is checked before the contents: index 3 and text "9" are both usable, but a state
    // of kind None is ignored and the value stays.
    EXPECT_FALSE(program.ReadEditor({EKind::None, 3, "9"}));
    EXPECT_EQ(program.GetValue(), 127);
}

TEST_F(MidiParams, ChannelListIsColouredByChannelOrByVoice) {
    auto* pressure = Add<CMidiChannelPressure>(Measure(1, 0), 0);
    pressure->SetInstrument(second);
    document.settings.CreatePreferenceSet(false);
    // A channel's colour is kept under the first colour setting plus the channel number. Only
    // channel 1 gets one here, so entry 2 has to fall back to its default.
    document.settings.AddDword(kSettingFirstChannelColor + 1, false, 0x123456);

    CMidiChannelParam channel(pressure->GetChannel(), pressure, 1, "");
    EXPECT_FALSE(channel.IsVoice());
    EXPECT_EQ(channel.GetValue(), 1);
    EXPECT_EQ(channel.GetText(), "1");
    // A negative item height is taken by its size, so -13 becomes 13.
    SMidiParamEditor editor = channel.CreateEditor(kRect, 3, -13);
    EXPECT_EQ(editor.kind, EKind::ColorList);
    EXPECT_EQ(editor.itemHeight, 13);
    ASSERT_EQ(editor.entries.size(), 16u);
    // The list numbers channels from 1, padded to three characters, while the value and GetText
    // count from 0. Entry 1 therefore reads "  2" for channel value 1.
    EXPECT_EQ(editor.entries[0].text, "  1");
    EXPECT_EQ(editor.entries[15].text, " 16");
    EXPECT_EQ(editor.entries[1].color, 0x123456u) << "the setting the store holds";
    EXPECT_EQ(editor.entries[2].color, DefaultChannelColor(2)) << "the default of one it does not";
    EXPECT_EQ(editor.selected, 1);
    EXPECT_TRUE(channel.ReadEditor({EKind::ColorList, 9, {}}));
    EXPECT_EQ(channel.GetValue(), 9);
    channel.Reload();
    EXPECT_EQ(channel.GetValue(), 1);

    // A track linked to a staff numbers the four voices.
    CScoreMidiDocument linked;
    linked.AddPart(1, 1, 1);
    CMeasure* measure = linked.Measure(0, 0);
    COperationTransaction direct{&linked, nullptr, &linked.counter};
    // The chunk is placed in the score and its times are computed before the MIDI document is
    // attached. Its MIDI event is asked for only after that, and the 2 passed here comes back as
    // the voice.
    CMidiChunk* chunk = InsertChanPressureChunk(&direct, measure, 9000, 0, 2, 30);
    ASSERT_NE(chunk, nullptr);
    linked.Grid()->GetSystem(0)->ComputeEventTimes(false);
    linked.midi->AttachToScore(linked.score.get());
    auto* partner = dynamic_cast<CMidiEvent*>(chunk->GetMidiEvent());
    ASSERT_NE(partner, nullptr);
    CMidiChannelParam voice(partner->GetChannel(), partner, 1, "");
    EXPECT_TRUE(voice.IsVoice());
    EXPECT_EQ(voice.GetValue(), 2);
    editor = voice.CreateEditor(kRect, 3, 12);
    ASSERT_EQ(editor.entries.size(), 4u);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(editor.entries[size_t(v)].color, GetVoiceColor(nullptr, v)) << v;
    // Four voices allow the values 0 to 3, so 9 is clamped to 3 here, although the same number was
    // a valid channel above.
    voice.SetValue(9);
    EXPECT_EQ(voice.GetValue(), 3);
}

TEST_F(MidiParams, HexDataTakesUpperCasePairs) {
    // One or two upper-case digits form a byte and blanks, even several, separate bytes: "7 A"
    // gives 07 and 0A. A third digit without a blank or a lower-case letter refuses the whole
    // text, so no part of it is taken over. Empty text is valid and clears the bytes.
    const struct {
        const char* text;
        bool valid;
        std::vector<uint8_t> bytes; // {1} when refused: the bytes stay
    } cases[] = {
        {"f0", false, {1}},  {"F0  7F", true, {0xF0, 0x7F}},
        {"", true, {}},      {"F0 7E 7F", true, {0xF0, 0x7E, 0x7F}},
        {"F07", false, {1}}, {"7 A", true, {0x07, 0x0A}},
        {"G1", false, {1}},  {" 00 ", true, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CMidiHexDataParam hex({1}, nullptr, 5, "");
        EXPECT_EQ(hex.IsValidText(c.text), c.valid);
        EXPECT_EQ(hex.SetText(c.text), c.valid);
        EXPECT_EQ(hex.GetBytes(), c.bytes);
        EXPECT_EQ(hex.IsModified(), c.bytes != std::vector<uint8_t>{1});
    }
    CMidiHexDataParam hex({0xF0, 0x05}, nullptr, 5, "");
    // The shown text ends with a blank after the last byte. As the cases above accept a trailing
    // blank, it can be read back unchanged.
    EXPECT_EQ(hex.GetText(), "F0 05 ");
    EXPECT_EQ(hex.GetValidChars(), "0123456789ABCDEF ");
    EXPECT_EQ(hex.CreateEditor(kRect, 1, 0).kind, EKind::None);
    EXPECT_FALSE(hex.ReadEditor(List(0)));

    // Reload takes the event's text and makes it the loaded state.
    CMidiTrackEvent* event = document.AddEvent(Measure(1, 0));
    CMidiHexDataParam loaded({}, event, 5, "");
    // The source answers for column 5 only, the one the parameter was built with, so the bytes
    // arrive only if Reload passes its own column on.
    loaded.SetTextSource([](int32_t column, int32_t) { return column == 5 ? "01 02 " : ""; });
    loaded.Reload();
    EXPECT_EQ(loaded.GetBytes(), (std::vector<uint8_t>{1, 2}));
    EXPECT_FALSE(loaded.IsModified());
}

TEST_F(MidiParams, StringKeepsTextUpToItsCharacterLimit) {
    CMidiStringParam unlimited("abc", nullptr, 5, "");
    EXPECT_TRUE(unlimited.IsValidText("anything at all"));
    EXPECT_TRUE(unlimited.SetText("Grüße"));
    EXPECT_EQ(unlimited.GetText(), "Grüße");
    EXPECT_TRUE(unlimited.IsModified());
    CMidiStringParam limited("", nullptr, 5, "", 3);
    // Text over the limit is shortened and still accepted. In UTF-8 "Grü" takes four bytes, so a
    // cut after three bytes would split the umlaut.
    EXPECT_TRUE(limited.SetText("Grüße"));
    EXPECT_EQ(limited.GetText(), "Grü") << "three characters, not three bytes";
    EXPECT_EQ(limited.CreateEditor(kRect, 1, 0).kind, EKind::EditBox);
    EXPECT_TRUE(limited.ReadEditor(Typed("ab")));
    EXPECT_EQ(limited.CreateEditor(kRect, 1, 0).text, "ab");
    EXPECT_FALSE(limited.ReadEditor(List(1)));
}

TEST_F(MidiParams, TempoBelowFourPerMinuteIsRefused) {
    auto* tempo = Add<CMidiTempo>(Measure(0, 0), 0);
    CMidiTempoParam bpm(tempo, 5, "");
    EXPECT_EQ(bpm.GetValue(), 120);
    // Values that are too low are refused and leave 120 in place, whereas one that is too high,
    // further down, is lowered to the maximum.
    for (const char* text : {"0", "3", "-10", "", "abc"}) {
        EXPECT_FALSE(bpm.IsValidText(text)) << text;
        EXPECT_FALSE(bpm.SetText(text)) << text;
    }
    EXPECT_EQ(bpm.GetValue(), 120);
    EXPECT_TRUE(bpm.SetText("4"));
    EXPECT_EQ(bpm.GetValue(), 4);
    EXPECT_TRUE(bpm.SetText("99999999"));
    EXPECT_EQ(bpm.GetValue(), CMidiTempoParam::kMaximumBpm);
    // ConvertTempo turns beats per minute into microseconds per quarter, which a MIDI tempo event
    // stores in three bytes. At 4 that is 15,000,000, below the limit of 16,777,215; at 3 it would
    // be 20,000,000. At the top end the result must not drop to 0.
    EXPECT_LE(CMidiTempo::ConvertTempo(CMidiTempoParam::kMinimumBpm), 0xFFFFFF);
    EXPECT_GE(CMidiTempo::ConvertTempo(CMidiTempoParam::kMaximumBpm), 1);
}

TEST_F(MidiParams, ApplyRecordsOneGroupOnlyForAChangedValue) {
    auto* tempo = Add<CMidiTempo>(Measure(0, 0), 0);
    CMidiTempoParam bpm(tempo, 5, "");
    int calls = 0;
    // Apply calls this function to carry out the change. The group is opened before ChangeTempo so
    // that the change is recorded under one label, and the counter shows whether Apply got this
    // far.
    bpm.SetChangeFunction([&](COperationTransaction* t, CMidiParam& param) {
        ++calls;
        CMidiUndoGroup group(t, kLabelChangeEvent);
        auto& number = static_cast<CMidiNumericParam&>(param);
        return tempo->ChangeTempo(t, CMidiTempo::ConvertTempo(number.GetValue()));
    });
    // The dump is a text picture of the document. Comparing dumps after undo and redo also catches
    // changes outside the tempo.
    const std::string state1 = DumpNow();
    const int before = document.history.CountUndoable();

    // The comparison with the loaded value comes before the change function, so an unchanged
    // parameter neither calls it nor leaves an empty group in the history.
    EXPECT_FALSE(bpm.Apply(Transaction())) << "unchanged";
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(document.history.CountUndoable(), before);

    ASSERT_TRUE(bpm.SetText("61"));
    EXPECT_TRUE(bpm.Apply(Transaction()));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tempo->GetTempo(), 60000000 / 61) << "983,606 µs, truncated";
    EXPECT_EQ(bpm.GetValue(), 61) << "reloaded from the event";
    EXPECT_FALSE(bpm.IsModified());
    EXPECT_EQ(document.history.CountUndoable(), before + 1);
    const std::string state2 = DumpNow();
    EXPECT_NE(state2, state1);

    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(DumpNow(), state1);
    EXPECT_EQ(tempo->GetTempo(), CMidiTempo::kDefaultTempo);
    ASSERT_EQ(document.history.Redo(), 1);
    EXPECT_EQ(DumpNow(), state2);
    EXPECT_CONSISTENT(document.midi);

    // Without an event, or without a change function, nothing is applied.
    CMidiNumericParam orphan(1, nullptr, 5, "");
    // The value is changed first, so the refusal comes from the missing event and not from the
    // check for an unchanged value. The same holds for the missing function below.
    orphan.SetValue(2);
    EXPECT_FALSE(orphan.Apply(Transaction()));
    CMidiNumericParam unbound(1, tempo, 5, "");
    unbound.SetValue(2);
    EXPECT_FALSE(unbound.Apply(Transaction()));
    EXPECT_EQ(document.history.CountUndoable(), before + 1);
}

TEST_F(MidiParams, ApplyOfAVelocityReloadsThroughTheTextSource) {
    CMidiNote* note = Add<CMidiNote>(Measure(1, 0), 0, 60, 100, 0, 120);
    note->SetInstrument(first);
    CMidiNumericBoundParam velocity(note->GetVelocity(), 0, 127, note, 5, "", 10, kSettingVelocityAsNumber);
    // Apply reloads the parameter through this source afterwards. It has to ask the note at the
    // time of the call; a text captured now would bring back 100.
    velocity.SetTextSource([note](int32_t, int32_t) { return std::to_string(note->GetVelocity()); });
    velocity.SetChangeFunction([note](COperationTransaction* t, CMidiParam& param) {
        CMidiUndoGroup group(t, kLabelChangeEvent);
        return note->ChangeVelocity(t, static_cast<CMidiNumericParam&>(param).GetValue());
    });
    const std::string state1 = DumpNow();
    ASSERT_TRUE(velocity.ReadEditor(Typed("64")));
    EXPECT_TRUE(velocity.Apply(Transaction()));
    EXPECT_EQ(note->GetVelocity(), 64);
    EXPECT_EQ(velocity.GetLoadedValue(), 64);
    const std::string state2 = DumpNow();
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(DumpNow(), state1);
    ASSERT_EQ(document.history.Redo(), 1);
    EXPECT_EQ(DumpNow(), state2);
    EXPECT_CONSISTENT(document.midi);
}

// The columns of notes, pressure and control events: label, shown text, typed value and the one labelled
// group Apply records; an unchanged parameter records nothing.
TEST_F(MidiParams, NotePressureAndControlColumnsShowAndApplyTheirValues) {
    CMidiMeasure* measure = Measure(1, 0);
    CMidiNote* note = Add<CMidiNote>(measure, 0, 60, 127, 0, 120);
    note->SetInstrument(first);
    auto* channelPressure = Add<CMidiChannelPressure>(measure, 10);
    channelPressure->SetInstrument(first);
    channelPressure->SetPrimaryValue(40);
    auto* keyPressure = Add<CMidiKeyPressure>(measure, 20);
    keyPressure->SetInstrument(first);
    keyPressure->SetKey(62);
    keyPressure->SetPrimaryValue(50);
    auto* modulation = Add<CMidiControlEvent>(measure, 30);
    modulation->SetInstrument(first);
    modulation->SetPrimaryValue(1);
    // 8192 is 64 << 7, so the coarse column shows 64 and the fine column 0.
    modulation->SetValue(8192);
    auto* fine = Add<CMidiControlEvent>(measure, 40);
    fine->SetInstrument(first);
    // Controller 33 holds a 7-bit value, so its 64 is shown whole in a single column.
    fine->SetPrimaryValue(33);
    fine->SetValue(64);
    SetTicks(true);

    // The rows build on one another, since each ends with its change redone. The MSB row leaves 10
    // << 7 = 1280 in the modulation event and the LSB row adds 5 to reach 1285, so these two must
    // keep their order.
    const struct {
        const char* name;
        CMidiTrackEvent* event;
        int column;
        uint32_t label;
        const char* shown;
        const char* typed;
        uint32_t undoLabel;
        // Reads the result from the event itself, so a parameter that merely remembers the typed
        // value would not pass.
        std::function<int32_t()> value;
        int32_t expected;
    } cases[] = {
        {"duration", note, 3, 20710, "120", "240", 44153, [&] { return note->GetTiedDuration(); }, 240},
        {"pitch", note, 4, 20718, "C-5", "64", 137, [&] { return note->GetKey(); }, 64},
        {"velocity", note, 5, 25010, "127", "90", 44143, [&] { return note->GetVelocity(); }, 90},
        {"channel pressure", channelPressure, 5, 25006, "40", "41", 44145,
         [&] { return channelPressure->GetPressure(); }, 41},
        {"key", keyPressure, 4, 20718, "D-5", "70", 44146, [&] { return keyPressure->GetKey(); }, 70},
        {"key pressure", keyPressure, 5, 25006, "50", "51", 44145, [&] { return keyPressure->GetPressure(); },
         51},
        {"MSB", modulation, 5, 25007, "64", "10", 44147, [&] { return modulation->GetValue(); }, (10 << 7)},
        {"LSB", modulation, 6, 25008, "0", "5", 44147, [&] { return modulation->GetValue(); }, (10 << 7) | 5},
        {"7-bit value", fine, 5, 25009, "64", "200", 44147, [&] { return fine->GetValue(); }, 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event->GetParamName(c.column), c.label);
        EXPECT_EQ(c.event->GetParamText(c.column, true), c.shown);
        // CreateParam returns a parameter ready for Apply, with its change function already bound.
        // Reload first takes over the event's current value as the loaded state.
        std::unique_ptr<CMidiParam> param = c.event->CreateParam(c.column);
        ASSERT_NE(param, nullptr);
        param->Reload();
        // The pitch column names the key; its parameter shows the number, which its list selects.
        if (c.column != 4) {
            EXPECT_EQ(param->GetText(), c.event->GetParamText(c.column, true));
        }
        const int before = document.history.CountUndoable();
        EXPECT_FALSE(param->Apply(Transaction())) << "unchanged";
        EXPECT_EQ(document.history.CountUndoable(), before);

        const std::string state1 = DumpNow();
        ASSERT_TRUE(param->SetText(c.typed));
        EXPECT_TRUE(param->Apply(Transaction()));
        EXPECT_EQ(c.value(), c.expected);
        EXPECT_FALSE(param->IsModified()) << "reloaded from the event";
        ASSERT_EQ(document.history.CountUndoable(), before + 1);
        EXPECT_EQ(document.history.GetCurrent()->GetLabel(), c.undoLabel);
        const std::string state2 = DumpNow();
        ASSERT_EQ(document.history.Undo(), 1);
        EXPECT_EQ(DumpNow(), state1);
        ASSERT_EQ(document.history.Redo(), 1);
        EXPECT_EQ(DumpNow(), state2);
    }
    // A 7-bit controller has no fine column; names come from the controller number.
    EXPECT_EQ(modulation->GetParamCount(), 7);
    EXPECT_EQ(fine->GetParamCount(), 6);
    EXPECT_EQ(fine->CreateParam(6), nullptr);
    EXPECT_EQ(modulation->GetParamText(0, true), "@ Modulation");
    EXPECT_EQ(fine->GetParamText(0, true), "@ Modulation LSB");
    fine->SetPrimaryValue(127);
    EXPECT_EQ(fine->GetParamText(0, true), "~ Poly Mode On");
    // Channel pressure applies to no single key, so its key column yields no parameter.
    EXPECT_EQ(channelPressure->CreateParam(4), nullptr);
    EXPECT_CONSISTENT(document.midi);
}

// Velocities in percent display: the column shows and takes percentages and keeps the exact velocity when it
// reloads; a note's end marker edits the note's length through its time column.
TEST_F(MidiParams, NoteVelocityPercentagesAndTheEndMarkersTimeColumn) {
    CMidiNote* note = Add<CMidiNote>(Measure(1, 0), 0, 60, 127, 0, 120);
    note->SetInstrument(first);
    SetPercent(true);
    EXPECT_EQ(note->GetParamText(5, true), "100 %");
    std::unique_ptr<CMidiParam> velocity = note->CreateParam(5);
    velocity->Reload();
    EXPECT_EQ(velocity->GetText(), "100 %");
    ASSERT_TRUE(velocity->SetText("50"));
    EXPECT_TRUE(velocity->Apply(Transaction()));
    // 50 % is 63.5, cut to 63. In turn 63 of 127 is 49.6 percent, which rounds to 50 again, so the
    // typed percentage reappears.
    EXPECT_EQ(note->GetVelocity(), 63);
    EXPECT_EQ(note->GetParamText(5, true), "50 %");
    Edit([&](COperationTransaction* t) { note->ChangeVelocity(t, 1); });
    EXPECT_EQ(note->GetParamText(5, true), "1 %");
    // 64 shows as 50 %, which reads back as 63: the reloaded value stays 64, so typing 50 is a change.
    Edit([&](COperationTransaction* t) { note->ChangeVelocity(t, 64); });
    // The edits above changed the note without going through this parameter, which knows nothing
    // of them until it reloads.
    velocity->Reload();
    EXPECT_EQ(static_cast<CMidiNumericParam&>(*velocity).GetValue(), 64);
    ASSERT_TRUE(velocity->SetText("50"));
    EXPECT_TRUE(velocity->IsModified());

    // The end marker's time column: moving the end to tick 300 makes the note 300 ticks long; an end before
    // the start makes it 0.
    SetTicks(true);
    CMidiDurationEndEvent* end = note->GetChainEndEvent();
    ASSERT_NE(end, nullptr);
    std::unique_ptr<CMidiParam> time = end->CreateParam(2);
    ASSERT_NE(time, nullptr);
    // The note starts at tick 0, so the tick typed for its end is also its new length. The change
    // is recorded under the same label as an edit in the duration column.
    ASSERT_TRUE(time->SetText("300"));
    EXPECT_TRUE(time->Apply(Transaction()));
    EXPECT_EQ(note->GetTiedDuration(), 300);
    EXPECT_EQ(document.history.GetCurrent()->GetLabel(), 44153u);
    CMidiDurationParam duration(note, 3, "");
    EXPECT_EQ(duration.GetValue(), 300);
    EXPECT_CONSISTENT(document.midi);
}

// The display switches are the running program's: while a program store is named they are read there, not
// from the document's.
TEST_F(MidiParams, DisplaySwitchesComeFromTheProgramsStore) {
    CMidiNote* note = Add<CMidiNote>(Measure(1, 1), 30, 60, 127, 0, 120);
    // The program's store gets the opposite of the document's two settings, so the texts below
    // show which store was read.
    IPropertiesOwner program;
    program.CreateSettingSet(false);
    program.AddInt(kSettingTimeAsTicks, false, 1);
    program.AddInt(kSettingVelocityAsNumber, false, 0);
    SetTicks(false);
    SetPercent(false);
    // The program's store exists but has not been named yet, so the document's settings still
    // decide.
    EXPECT_EQ(note->GetParamText(2, true), "2:1:0030");
    EXPECT_EQ(note->GetParamText(5, true), "127");
    SetMidiProgramSettings(&program);
    // The program's store is a local, while its registration outlasts the test. This guard is
    // declared after the store and so is destroyed before it, which clears the pointer before it
    // could dangle into later tests.
    struct Forget {
        ~Forget() { SetMidiProgramSettings(nullptr); }
    } forget;
    EXPECT_EQ(note->GetParamText(2, true), "510");
    EXPECT_EQ(note->GetParamText(5, true), "100 %");
    // The store is consulted on each display, so a changed switch takes effect without naming the
    // store again.
    program.SetSettingInt(kSettingTimeAsTicks, 0);
    EXPECT_EQ(note->GetParamText(2, true), "2:1:0030");
}
