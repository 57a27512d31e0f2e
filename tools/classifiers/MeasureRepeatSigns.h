#pragma once

class CMeasure;
class CScore;
class CScorePage;
class CScorePainter;

// Measure-repeat signs on the renderer's score pages. The generator's scores write a repeated bar out as
// notes; the renderer turns such bars back into the sign, so that the pages show it and the truth holds it.

// Whether the measure may be printed as a sign repeating the measure before it on its staff: both are shown
// and hold the same notes and rests (pitches, durations, onsets, grace or not), the measure holds at least
// one note, starts no clef, key or time signature, holds no clef change or cross-staff event, has no tie to
// or from another measure, neither column is a multi-measure rest and the measure before is not a sign
// itself.
bool MayRepeatPreviousMeasure(const CMeasure& measure);

// Makes every measure that may repeat the one before into a measure-repeat sign, staff by staff from the
// first column on (the measure after a sign keeps its notes): its contents are cleared and its repeat-last
// flag set, as the editor's command does, then the score is laid out again. Returns the number of signs.
int MarkMeasureRepeats(CScore& score);

// Paints the sign of every repeat-last measure of the page, between the painter's Begin and End after the
// page itself: the measure-repeat glyph centred on the measure's content on its staff's middle line, through
// the painter's own measure-staff call, at the size the painter gives the staff's music glyphs.
void DrawMeasureRepeatSigns(CScorePainter& painter, const CScorePage& page);
