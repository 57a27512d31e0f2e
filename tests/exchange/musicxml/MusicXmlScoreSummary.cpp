#include "tests/exchange/musicxml/MusicXmlScoreSummary.h"

#include <algorithm>

#include "score/model/TimeSignatureChunk.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace musicxml_test {

const std::vector<std::string>& ImportedCategories() {
    static const std::vector<std::string> categories = {
        "parts",         "staves",   "staff groups", "measures",    "hidden measures",
        "barlines",      "times",    "clefs",        "keys",        "voices",
        "note values",   "dots",     "pitches",      "accidentals", "rests",
        "graces",        "ties",     "slurs",        "beams",       "tuplets",
        "articulations", "dynamics", "hairpins",     "pedal marks"};
    return categories;
}

const std::vector<CIgnoredKind>& IgnoredKinds() {
    // Trills are ornaments in MusicXML; texts, tempo words, tempo-change lines and jumps are written as
    // words.
    static const std::vector<CIgnoredKind> kinds = {
        {"lyrics", {"lyrics"}},
        {"fermatas", {"fermatas"}},
        {"ornaments", {"ornaments", "trills"}},
        {"words", {"texts", "tempo words", "tempo lines", "jumps"}},
        {"metronome marks", {"metronome marks"}},
        {"endings", {"endings"}},
        {"fingerings", {"fingerings"}},
        {"guitar chords", {"guitar chords"}},
        {"text symbols", {"text symbols"}},
        {"octave lines", {"octave lines"}},
    };
    return kinds;
}

namespace {

// The meter in force at the first column and at every column where it changes, whether the column owns its
// time signature or takes it from the column before: a MusicXML file states the first meter always, and a
// score built in code may leave it to the default.
std::vector<std::string> Meters(const CPart& part) {
    std::vector<std::string> lines;
    const CSystemManager& grid = *part.GetSystemManager();
    std::string previous;
    for (int m = 0; m < grid.GetSystemCount(); ++m) {
        const CTimeSignatureChunk* time = grid.GetSystem(m)->GetTimeSignature();
        const std::string meter =
            time ? std::to_string(time->GetNumerator()) + "/" + std::to_string(time->GetDenominator())
                 : "none";
        if (m == 0 || meter != previous)
            lines.push_back("m" + std::to_string(m) + " " + meter);
        previous = meter;
    }
    return lines;
}

} // namespace

CPartSummary SummarizeScore(const CScore& score) {
    CPartSummary out;
    out["parts"].push_back(std::to_string(score.GetPartCount()));
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const std::string prefix = "p" + std::to_string(p) + " ";
        CPartSummary part = SummarizePart(*score.GetPart(p));
        part["times"] = Meters(*score.GetPart(p));
        // Marks of a measure are compared as a set: two marks at the same time have no order in a file.
        for (const char* marks : {"dynamics", "pedal marks"}) {
            auto found = part.find(marks);
            if (found != part.end())
                std::sort(found->second.begin(), found->second.end());
        }
        for (const auto& [category, lines] : part) {
            std::vector<std::string>& into = out[category];
            for (const std::string& line : lines)
                into.push_back(prefix + line);
        }
    }
    return out;
}

CPartSummary ImportedContent(const CPartSummary& summary) {
    CPartSummary out;
    for (const std::string& category : ImportedCategories()) {
        auto found = summary.find(category);
        if (found != summary.end())
            out.insert(*found);
    }
    return out;
}

std::map<std::string, int> CountIgnoredKinds(const CPartSummary& summary) {
    std::map<std::string, int> counts;
    for (const CIgnoredKind& kind : IgnoredKinds()) {
        int& count = counts[kind.name];
        for (const std::string& category : kind.categories)
            count += int(SummaryLines(summary, category).size());
    }
    return counts;
}

} // namespace musicxml_test
