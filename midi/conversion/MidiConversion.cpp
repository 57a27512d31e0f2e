#include "midi/conversion/MidiConversion.h"

void ResetMidiConversionDefaults() {}
