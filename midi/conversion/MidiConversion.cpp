/*
 * Delegates both resets, the tables to InitNotationTables and the options to CMidiScoreConverter.
 */
#include "midi/conversion/MidiConversion.h"

#include "midi/conversion/MidiScoreConverter.h"
#include "midi/model/NotationTables.h"

void ResetMidiConversionDefaults() {
    InitNotationTables();
    CMidiScoreConverter::ResetOptions();
}
