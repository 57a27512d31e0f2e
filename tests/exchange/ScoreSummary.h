#pragma once

// A structural summary of a score part for the exchange round trips (NIFF, MusicXML): what an exchange file
// can carry, by category, as lines of text that name every object by where it stands rather than by id or
// x position (an import gives new ids and its own spacing). Two parts that carry the same music give equal
// summaries.
//
// Names: staff s, column (measure) m, the e-th vertical event of the measure in fraction order (graces
// count), voice slot v: "s0m2e5v0"; a note head adds its index in the chord from the bottom: "s0m2e5v0h1".
//
// Categories: "staves", "measures", "hidden measures", "barlines", "endings", "times", "clefs", "keys",
// "note values", "dots", "pitches", "accidentals", "voices", "rests", "graces", "articulations",
// "fermatas", "ornaments", "beams", "ties", "slurs", "tuplets", "hairpins", "octave lines", "trills",
// "crescendo lines", "tempo lines", "dynamics", "tempo words", "metronome marks", "pedal marks",
// "breath marks", "fingerings", "jumps", "texts", "text symbols", "guitar chords", "lyrics",
// "staff groups". A category without lines is absent from the map.

#include <map>
#include <string>
#include <vector>

class CPart;

using CPartSummary = std::map<std::string, std::vector<std::string>>;

CPartSummary SummarizePart(const CPart& part);

// The lines of one category, empty when it has none.
std::vector<std::string> SummaryLines(const CPartSummary& summary, const std::string& category);

// The summary as text, one "category: line" per line (for failure messages).
std::string SummaryText(const CPartSummary& summary);
