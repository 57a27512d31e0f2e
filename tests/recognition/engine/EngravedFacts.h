#pragma once

// Comparing the facts an engraved page's expected file lists with those found in its page result, as tuples
// of one kind each (stave, measure, kind, ...), for the engraved-page tests.
#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace engraved {

// How many of the wanted facts the found list holds (as multisets), and how many it holds beyond them.
template <typename T> std::pair<int, int> Reached(std::vector<T> wanted, std::vector<T> found) {
    std::sort(wanted.begin(), wanted.end());
    std::sort(found.begin(), found.end());
    std::vector<T> shared;
    std::set_intersection(wanted.begin(), wanted.end(), found.begin(), found.end(),
                          std::back_inserter(shared));
    return {int(shared.size()), int(found.size() - shared.size())};
}

// The facts as " (a b c) (d e f)" for a failure message; " (none)" for an empty list.
template <typename T> std::string Listed(const std::vector<T>& facts) {
    std::ostringstream out;
    for (const T& fact : facts) {
        out << " (";
        std::apply([&](auto... field) { ((out << field << ' '), ...); }, fact);
        out << ")";
    }
    return facts.empty() ? std::string(" (none)") : out.str();
}

} // namespace engraved
