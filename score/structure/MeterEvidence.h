#pragma once

#include <cstdint>
#include <map>
#include <optional>

class CMeasure;
class CSystem;
class CSystemManager;

// The meter of a recognised part read from its measures, for a part whose first column has no time
// signature: a page that starts in mid-piece prints none, yet its bars have one length. Every column before
// the part's first time signature gives the length its measures' voices fill, when its measures agree; the
// meter is the plain one of the length a clear majority of those columns agree on (one column will do when
// nearly all of its staves agree). Where one length fits a simple and a compound meter (3/4 and 6/8), the
// grouping decides: notes and beam groups that keep to dotted-quarter beats or to quarter beats; the compound
// meter needs clear cues, and the simple one is taken otherwise.
class CMeterEvidence {
public:
    struct TMeter {
        int32_t numerator = 0;
        int32_t denominator = 0;
    };

    // Gathers the evidence of the grid's columns before its first time signature (none when the first column
    // has one).
    explicit CMeterEvidence(const CSystemManager& grid);

    // The meter a clear majority of the columns agree on, or nothing when the evidence is not clear or the
    // length fits no plain meter.
    std::optional<TMeter> Decide() const;

    // Columns that gave a length, and those that gave the most frequent one.
    int GetVotingColumns() const { return m_votingColumns; }
    int GetAgreeingColumns() const;

private:
    // Cues of the grouping in the measures of one length: things that keep to dotted-quarter beats but not to
    // quarter beats (compound), and the other way round (simple).
    struct TGrouping {
        int compound = 0;
        int simple = 0;
    };

    void AddColumn(const CSystem& system);
    static void AddGroupingCues(const CMeasure& measure, TGrouping& grouping);
    // The most frequent length (the shortest on a tie), 0 without votes.
    int32_t GetLeadingLength() const;

    std::map<int32_t, int> m_votes;              // column length in duration units -> columns
    std::map<int32_t, TGrouping> m_grouping;     // column length -> the cues of the columns of that length
    std::map<int32_t, int> m_staveAgreedColumns; // column length -> columns where nearly all staves fill it
    int m_votingColumns = 0;
};
