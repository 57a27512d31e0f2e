// The "MIDI To ZUD" dialog: the coupling of its two grid lists, the none box, the quantization radios and
// the grids in ticks.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "MidiDialogsTestTools.h"
#include "midi/model/Midi.h"
#include "ui/midi/Midi2ScoreDialog.h"

using namespace midi_dialog_test;

namespace {

// Snapshot of the three coupled controls, compared as a whole, so one expectation catches a change
// in either list or in the tuplet box.
struct Grids {
    std::string noteOn;
    std::string duration;
    bool tuplets;
    bool operator==(const Grids&) const = default;
};

// Reads the live widgets rather than the dialog's getters, so the coupling can be checked right
// after a choice, before accept.
Grids Read(CMidi2ScoreDialog& dialog) {
    return {Text(dialog, 1136), Text(dialog, 1137), Control<QCheckBox>(dialog, 1041)->isChecked()};
}

// Must stay in the namespace of Grids, where GoogleTest finds it by argument-dependent lookup;
// without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& out, const Grids& grids) {
    return out << grids.noteOn << " / " << grids.duration << (grids.tuplets ? " tuplets" : "");
}

} // namespace

TEST(Midi2ScoreDialog, OpensWithSixteenthsAndTheChannelSplitOnlyForFormatZero) {
    // A format 0 file holds all its channels in one track, so the split by channel is ticked and
    // available there, and neither for format 1.
    for (int format : {0, 1}) {
        CMidi midi;
        midi.SetFileFormat(format);
        CMidi2ScoreDialog dialog(&midi);
        // This 3 is expected twice below: as the text of control 1138 once the dialog is
        // initialised, and from GetMeasuresPerSystem after accept.
        dialog.SetSystemsPerPageCount(3);
        dialog.InitDialog();
        EXPECT_EQ(Read(dialog), (Grids{"1/16", "1/16", false}));
        QCheckBox* channel = Control<QCheckBox>(dialog, 1042);
        EXPECT_EQ(channel->isChecked(), format == 0);
        EXPECT_EQ(channel->isEnabled(), format == 0);
        EXPECT_FALSE(Control<QCheckBox>(dialog, 1041)->isEnabled());
        EXPECT_TRUE(Control<QRadioButton>(dialog, 1063)->isChecked());
        // The radio is disabled yet still checked, and accept still reports its length mode, 2.
        EXPECT_FALSE(Control<QRadioButton>(dialog, 1063)->isEnabled()) << "length modes only for durations";
        EXPECT_EQ(Control<QLabel>(dialog, 1088)->text().toStdString(), "NoteOff");
        EXPECT_EQ(Control<QComboBox>(dialog, 1139)->count(), 4);
        EXPECT_EQ(Text(dialog, 1138), "3");
        if (format == 0)
            SavePicture(dialog, "midi-to-score.png");
        dialog.accept();
        EXPECT_EQ(dialog.GetByMidiChannel(), format == 0);
        EXPECT_EQ(dialog.GetMeasuresPerSystem(), 3);
        EXPECT_EQ(dialog.GetLengthMode(), 2);
    }
}

TEST(Midi2ScoreDialog, TheGridsKeepToOneKindWithDurationsNoFinerThanStarts) {
    CMidi midi;
    CMidi2ScoreDialog dialog(&midi);
    dialog.InitDialog();
    // A triplet start grid pulls the durations to a triplet grid.
    Choose(dialog, 1136, "1/8 Triplet");
    EXPECT_EQ(Read(dialog), (Grids{"1/8 Triplet", "1/8 Triplet", true}));
    // A plain duration grid pulls the starts back to plain, at least as fine.
    Choose(dialog, 1137, "1/32");
    // The starts cannot simply go from 1/8 Triplet to 1/8, since durations of 1/32 would then be
    // finer than the starts; they move to 1/32 as well.
    EXPECT_EQ(Read(dialog), (Grids{"1/32", "1/32", false}));
    // A coarser start grid takes the durations with it; a finer one leaves them.
    Choose(dialog, 1136, "1/4");
    EXPECT_EQ(Read(dialog), (Grids{"1/4", "1/4", false}));
    Choose(dialog, 1136, "1/16");
    EXPECT_EQ(Read(dialog), (Grids{"1/16", "1/4", false}));
    Choose(dialog, 1137, "1/16 Triplet");
    EXPECT_EQ(Read(dialog), (Grids{"1/16 Triplet", "1/16 Triplet", true}));
    dialog.accept();
    // Index 7 is 1/16 Triplet: GridsInTicks expects 20 ticks for it at 120 per quarter, two thirds
    // of the 30 for a plain 1/16.
    EXPECT_EQ(dialog.GetNoteOnGridIndex(), 7);
    EXPECT_TRUE(dialog.GetInterpretTuplets());
}

TEST(Midi2ScoreDialog, TheFinestGridMeansNoQuantization) {
    CMidi midi;
    CMidi2ScoreDialog dialog(&midi);
    dialog.InitDialog();
    Choose(dialog, 1136, "1/128");
    EXPECT_TRUE(Control<QCheckBox>(dialog, 1040)->isChecked());
    EXPECT_EQ(Read(dialog), (Grids{"1/128", "1/128", false}));
    for (int id : {1136, 1137, 1059, 1060, 1061, 1088, 1089})
        EXPECT_FALSE(Control<QWidget>(dialog, id)->isEnabled()) << id;
    // Uses click() because setChecked() would not emit clicked(), which a handler may depend on.
    Control<QCheckBox>(dialog, 1040)->click();
    EXPECT_EQ(Read(dialog), (Grids{"1/16", "1/16", false}));
    EXPECT_TRUE(Control<QComboBox>(dialog, 1136)->isEnabled());
    // The same from the duration list.
    Choose(dialog, 1137, "1/128");
    EXPECT_TRUE(Control<QCheckBox>(dialog, 1040)->isChecked());
    EXPECT_EQ(Read(dialog), (Grids{"1/128", "1/128", false}));
}

TEST(Midi2ScoreDialog, DurationQuantizationEnablesTheLengthModes) {
    CMidi midi;
    CMidi2ScoreDialog dialog(&midi);
    dialog.InitDialog();
    // Has to come before the click on 1061: the length modes start disabled, and click() does
    // nothing on a disabled button.
    Control<QRadioButton>(dialog, 1060)->click();
    EXPECT_EQ(Control<QLabel>(dialog, 1088)->text().toStdString(), "NoteDuration");
    EXPECT_TRUE(Control<QRadioButton>(dialog, 1061)->isEnabled());
    Control<QRadioButton>(dialog, 1061)->click();
    dialog.accept();
    EXPECT_EQ(dialog.GetNoteOffOrDuration(), 1);
    EXPECT_EQ(dialog.GetLengthMode(), 0);
}

TEST(Midi2ScoreDialog, GridsInTicks) {
    // At 120 ticks per quarter: index -> ticks.
    const int32_t expected[CMidi2ScoreDialog::kGridCount] = {3, 480, 240, 120, 60, 40, 30, 20, 15, 10};
    // A whole note is 480 ticks here, so index 0, a 128th, is 3.75 cut down to 3; the triplet
    // entries 40, 20 and 10 are two thirds of 60, 30 and 15.
    for (int index = 0; index < CMidi2ScoreDialog::kGridCount; ++index)
        EXPECT_EQ(CMidi2ScoreDialog::GridTicks(index, 120), expected[index]) << index;
    EXPECT_EQ(CMidi2ScoreDialog::GridTicks(42, 120), 3) << "any other index is a 128th";
    EXPECT_EQ(CMidi2ScoreDialog::GridTicks(1, 960), 3840);
    CMidi midi;
    midi.SetResolutionValue(480);
    CMidi2ScoreDialog dialog(&midi);
    dialog.InitDialog();
    Choose(dialog, 1136, "1/8 Triplet");
    dialog.accept();
    // At 480 ticks per quarter an eighth is 240, and its triplet two thirds of that, 160. Only the
    // start grid was chosen; the durations followed it.
    EXPECT_EQ(dialog.GetNoteOnGrid(), 160);
    EXPECT_EQ(dialog.GetDurationGrid(), 160);
}
