#pragma once

// The score summary of the exchange round trips, cut to what the MusicXML import reads: a score's parts and
// the categories the importer builds again, and the kinds it leaves out with how many of each a score holds,
// so that a round trip can compare the first and assert the second absent.

#include <map>
#include <string>
#include <vector>

#include "tests/exchange/ScoreSummary.h"

class CScore;

namespace musicxml_test {

// The summary categories the import builds: parts and staves, measures per column, barline types, clefs,
// keys and times, events with voices, values, dots, pitches and accidentals, rests, graces, ties, slurs,
// beams, tuplets, articulations, dynamics, hairpins and pedal marks.
const std::vector<std::string>& ImportedCategories();

// A kind of content the import does not read, with the summary categories that hold it.
struct CIgnoredKind {
    std::string name;
    std::vector<std::string> categories;
};
// Lyrics, fermatas, ornaments, words, metronome marks, endings, fingerings, guitar chords, text symbols,
// octave lines.
const std::vector<CIgnoredKind>& IgnoredKinds();

// Every score part of the score, each line prefixed with its part ("p0 s0m1e2v0 4"), and the category
// "parts" with the number of parts. "times" holds the meter in force at the first column and at every change
// ("m0 4/4"), owned by the column or not; "dynamics" and "pedal marks" are sorted (marks at the same time
// have no order of their own).
CPartSummary SummarizeScore(const CScore& score);

// The summary's lines of the imported categories only.
CPartSummary ImportedContent(const CPartSummary& summary);

// The number of lines of each ignored kind in the summary, every kind listed (0 when it has none).
std::map<std::string, int> CountIgnoredKinds(const CPartSummary& summary);

} // namespace musicxml_test
