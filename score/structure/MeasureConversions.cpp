// The chord conversions of a measure whose staff changes between standard and tablature notation.

#include "score/structure/Measure.h"

void CMeasure::ConvertChordsToStandard(COperationTransaction* /*transaction*/) {
    // Does nothing today: placing heads by pitch and tablature chords come with the chord-editing code, so
    // the chords stay as they are.
}

void CMeasure::ConvertChordsToTablature(COperationTransaction* /*transaction*/) {
    // Does nothing today: tablature chords and their string assignment come with the chord-editing code, so
    // the chords stay as they are.
}
