#include "exchange/niff/export/Zud_FIN.h"

// The staff walk's calls into the symbol writers, in one place. The walk itself handles barlines and
// vertical events; every other record type goes through HandleSymbolRecord.
//
// Entries the symbol writers fill (each named by its writer):
//   'stem'  WriteChord (stops); the chord becomes the current chord and duration object; then FlushSlurStarts
//           and FlushTrills (stop)
//   'note'  WriteNoteHead (stops)          'rest'  WriteRest (stops); the rest becomes the duration object
//   'clef'  WriteClef                      'kysg'  WriteKeySignature (stops)
//   'tmsg'  WriteTimeSignature             'repe'  WriteJump
//   'dyns'  WriteDynamic                   'cre['  WriteCrescendoText (stops)
//   'temp'  WriteTempoWord (stops)         'temk'  WriteMetronomeMark
//   'acc['  WriteAccelerando (stops)       'pedl'  WritePedal
//   'fing'  WriteFingering                 'brth'  WriteBreath (stops)
//   'text'  WriteStaffText                 'bea~'  WriteBeam (stops)
//   'dyn[', 'dyn]'  WriteHairpin           'slu[', 'slu]'  WriteSlurMarker
//   'tri['  QueueTrillStart                'tri]'  QueueTrillEnd
//   'tup[', 'tup]'  WriteTuplet            'al8[', 'al8]'  WriteOctaveLine
// and any other type ('guch' among them) is passed over. Today no symbol writer is declared here, so the
// walk writes only its time slices, barlines and empty key signatures.

bool CZud_FIN::HandleSymbolRecord(int /*record*/, uint32_t /*type*/, bool& stop, bool& handled) {
    stop = false;
    handled = false;
    return true;
}

bool CZud_FIN::WriteEventLyrics(int /*record*/) {
    // Lyrics are written by WriteLyrics; nothing today.
    return true;
}

bool CZud_FIN::FlushDeferredAccelerandos() {
    // Deferred accelerandos are written by FlushAccelerandos; nothing today.
    return true;
}

bool CZud_FIN::OpenGraceGroup(int /*record*/) {
    // The group is measured by MeasureGraceGroup; nothing today (the grace state stays closed).
    return true;
}
