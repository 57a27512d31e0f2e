#pragma once

// The process-wide parameters of turning a MIDI sequence into notation.

// Fills the notation tables (pitch spelling and beam groups) and puts the conversion options (maximum voice
// index, measures per system) back to their defaults; every new document does this first. The options of a
// conversion that is running stay as chosen.
void ResetMidiConversionDefaults();
