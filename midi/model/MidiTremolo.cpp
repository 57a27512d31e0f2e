/*
 * Replaces a chord's note by a row of short repetitions. The written note is shortened to the
 * first stroke, the others are generated behind it at even steps and chained through previous, and
 * a tie the note had is taken off first and handed to the last repetition. With 480 ticks per
 * quarter and 3 strokes, a quarter becomes 8 notes 60 ticks apart, each 40 long.
 */
#include "midi/model/MidiTremolo.h"

#include <cmath>

#include "midi/model/MidiNote.h"
#include "midi/model/MidiOrnamentTools.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"

CMidiTremolo::CMidiTremolo(int32_t id) : CMidiArticulationNoteAddingGroup(KindTremolo, id) {}

// Each stroke halves the quarter: 480 ticks with 3 strokes give 60. The result stays fractional,
// so the starts in PlayOrnament are rounded one by one and the error does not add up.
double CMidiTremolo::StepLength(int32_t ticksPerQuarter, int32_t strokes) {
    return std::ldexp(double(ticksPerQuarter), -strokes);
}

void CMidiTremolo::PlayOrnament(CMidiGeneratedRun& run, const CStemChunk& chord, CMidiNote& note) {
    const int32_t strokes = int8_t(chord.GetArticulations().Get(CStemArticulations::TremoloStrokes));
    const double step = StepLength(midi_ornament::TicksPerQuarter(&note), strokes);
    const int32_t length = midi_ornament::Nearest(step - step / 3);
    const double start = note.GetTime();
    // The latest start that leaves room for a full step. It is worked out from the written
    // duration, before SetSoundingLength changes the note.
    const double end = start + note.GetDuration() - step;
    // A step that rounds below one tick (many strokes on a coarse division) plays the note as written.
    if (midi_ornament::Nearest(step) < 1 || length < 1 || note.GetDuration() <= step)
        return;
    CMidiNote* tied = midi_ornament::TakeTiedNote(&note);
    midi_ornament::SetSoundingLength(&note, length);
    CMidiNote* last = nullptr;
    CMidiNote* previous = &note;
    for (double x = start + step; x <= end; x += step) {
        CMidiNote* added =
            midi_ornament::Generate(m_generated, run, note, midi_ornament::Nearest(x), length, previous);
        if (!added)
            break;
        last = previous = added;
    }
    // If no repetition was generated, the written note takes its own tie back.
    if (last)
        midi_ornament::HandOver(last, tied, midi_ornament::EndsWhereStarts(last, tied));
    else
        midi_ornament::HandOver(&note, tied, true);
}
