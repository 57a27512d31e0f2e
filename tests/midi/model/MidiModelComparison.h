#pragma once

// Comparing two MIDI models by their values: the model as text with the ids left out and each measure's
// events sorted, the lines two such texts do not share, and the comparison of a kept model with a fresh build
// of its score.

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "MidiModelTools.h"
#include "midi/model/Midi.h"

namespace midi_test {

// The dump with the numbers after "#", "of ", "head=", "chain=" and "instr=" (ids) left out.
inline std::string WithoutIds(const std::string& dump) {
    std::string out;
    for (size_t i = 0; i < dump.size();) {
        bool id = false;
        for (const char* prefix : {"#", "of ", "head=", "chain=", "instr="}) {
            const std::string p(prefix);
            if (dump.compare(i, p.size(), p) == 0) {
                out += p;
                i += p.size();
                id = true;
                break;
            }
        }
        if (!id) {
            out += dump[i++];
            continue;
        }
        while (i < dump.size() &&
               (std::isdigit(static_cast<unsigned char>(dump[i])) || dump[i] == '-' || dump[i] == ','))
            ++i;
    }
    return out;
}

// The model as text with ids left out and the events of each measure sorted: two models that hold the same
// events with the same values give the same text, whatever ids the builds handed out.
inline std::string ValuesOf(const CMidi& midi) {
    std::istringstream in(WithoutIds(Dump(midi)));
    std::ostringstream out;
    std::vector<std::string> events;
    auto flush = [&] {
        std::sort(events.begin(), events.end());
        for (const std::string& line : events)
            out << line << "\n";
        events.clear();
    };
    for (std::string line; std::getline(in, line);) {
        // The document's instrument list outlives staves (a deleted staff's instruments stay listed, and
        // undo gives the staff new ones): the events' instruments are compared by their channel and program
        // only through the events' own values.
        if (line.rfind("instrument ", 0) == 0)
            continue;
        if (line.rfind("   ", 0) == 0) {
            events.push_back(line);
            continue;
        }
        flush();
        out << line << "\n";
    }
    flush();
    return out.str();
}

// The lines of two model texts that only one of them holds, by a longest-common-subsequence walk: "- " for
// a line of the first, "+ " for one of the second, each after "@ " and the last common line. Empty when
// the texts are equal.
inline std::string Differences(const std::string& first, const std::string& second) {
    if (first == second)
        return "";
    auto split = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    };
    const std::vector<std::string> a = split(first);
    const std::vector<std::string> b = split(second);
    std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;) {
        for (size_t j = b.size(); j-- > 0;)
            common[i][j] =
                a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
    std::ostringstream out;
    std::string context;
    bool open = false;
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            context = a[i];
            open = false;
            ++i;
            ++j;
            continue;
        }
        if (!open)
            out << "@ " << context << "\n";
        open = true;
        if (j == b.size() || (i < a.size() && common[i + 1][j] >= common[i][j + 1]))
            out << "- " << a[i++] << "\n";
        else
            out << "+ " << b[j++] << "\n";
    }
    return out.str();
}

// The differences between the model the sequence keeps and a fresh build of the score: the sequence lets the
// score go and builds its model from it anew (so the fresh build carries on afterwards). Empty when equal.
inline std::string FreshBuildDifferences(CMidi& midi, CScore* score) {
    const std::string kept = ValuesOf(midi);
    midi.AttachToScore(nullptr);
    midi.AttachToScore(score);
    return Differences(kept, ValuesOf(midi));
}

} // namespace midi_test
