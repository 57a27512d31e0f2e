#pragma once

// The process-wide parameters of turning a MIDI sequence into notation.

// Puts the MIDI-to-notation parameters back to their defaults; every new score document does this first.
// Today there are no such parameters: the conversion is not built yet, so this does nothing.
void ResetMidiConversionDefaults();
