#include "tests/exchange/musicxml/MusicXmlScoreSummary.h"

#include "score/structure/Part.h"
#include "score/structure/Score.h"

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

CPartSummary SummarizeScore(const CScore& score) {
    CPartSummary out;
    out["parts"].push_back(std::to_string(score.GetPartCount()));
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const std::string prefix = "p" + std::to_string(p) + " ";
        for (const auto& [category, lines] : SummarizePart(*score.GetPart(p))) {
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
