#include "exchange/niff/export/Zud_FIN.h"

#include "score/model/ScoreObject.h"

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
// and any other type ('guch' among them) is passed over.

bool CZud_FIN::HandleSymbolRecord(int record, uint32_t type, bool& stop, bool& handled) {
    handled = true;
    stop = true;
    switch (type) {
    case MakeTag("stem"):
        // The chord anchors the slur starts and trill marks that waited for it.
        return WriteChord(record) && FlushSlurStarts(record) && FlushTrills(record);
    case MakeTag("note"):
        return WriteNoteHead(record);
    case MakeTag("rest"):
        return WriteRest(record);
    case MakeTag("kysg"):
        return WriteKeySignature(record);
    case MakeTag("cre["):
        return WriteCrescendoText(record);
    case MakeTag("temp"):
        return WriteTempoWord(record);
    case MakeTag("acc["):
        return WriteAccelerando(record, true);
    case MakeTag("brth"):
        return WriteBreath(record);
    case MakeTag("bea~"):
        return WriteBeam(record);
    default:
        break;
    }
    // The handlers below may leave a symbol incomplete; the walk goes on.
    stop = false;
    switch (type) {
    case MakeTag("clef"):
        return WriteClef(record);
    case MakeTag("tmsg"):
        return WriteTimeSignature(record);
    case MakeTag("repe"):
        return WriteJump(record);
    case MakeTag("dyns"):
        return WriteDynamic(record);
    case MakeTag("temk"):
        return WriteMetronomeMark(record);
    case MakeTag("pedl"):
        return WritePedal(record);
    case MakeTag("fing"):
        return WriteFingering(record);
    case MakeTag("text"):
        return WriteStaffText(record);
    case MakeTag("dyn["):
    case MakeTag("dyn]"):
        return WriteHairpin(record);
    case MakeTag("slu["):
    case MakeTag("slu]"):
        return WriteSlurMarker(record);
    case MakeTag("tri["):
        return QueueTrillStart(record);
    case MakeTag("tri]"):
        return QueueTrillEnd(record);
    case MakeTag("tup["):
    case MakeTag("tup]"):
        return WriteTuplet(record);
    case MakeTag("al8["):
    case MakeTag("al8]"):
        return WriteOctaveLine(record);
    default:
        handled = false;
        return true;
    }
}

bool CZud_FIN::WriteEventLyrics(int record) {
    return WriteLyrics(record);
}

bool CZud_FIN::FlushDeferredAccelerandos() {
    return FlushAccelerandos();
}

bool CZud_FIN::OpenGraceGroup(int record) {
    MeasureGraceGroup(record);
    return true;
}
