#include "score/structure/MeterEvidence.h"

#include <algorithm>
#include <array>
#include <utility>

#include "score/model/DurationChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

constexpr int kVoices = CVerticalEventChunk::kVoiceCount;
constexpr int64_t kWhole = CTimeSignatureChunk::kWholeNote;
// The beats of simple and of compound meters.
constexpr int64_t kQuarterBeat = kWhole / 4;
constexpr int64_t kDottedQuarterBeat = kWhole * 3 / 8;
// Lengths are compared in steps of a 96th of a whole note (a thirty-second triplet): tuplet durations are
// truncated to whole units, so a bar of triplets may end a few units short of its length.
constexpr int64_t kLengthStep = kWhole / 96;

// A clear majority: at least this many columns agree on the length, and they are at least this share of
// the columns that gave a length. One bar alone is no evidence: a closing bar of 3/4 may well run
// quarter, eighth, dotted quarter.
constexpr int kMinimumAgreeingColumns = 2;
constexpr double kClearMajorityShare = 0.6;
// A lone agreeing column is enough where several of its staves fill the length and hardly any fills
// another: separate lines that end together on one length are as good as bars that do. A page of one or two
// bars, or one whose other bars were misread, decides on it.
constexpr int kMinimumAgreeingStaves = 3;
constexpr double kAgreeingStavesShare = 0.75;
// The grouping cues weigh differently. A simple meter's own syncopations (eighth, quarter, eighth) and dotted
// rhythms look compound now and then, while a note held over the middle of a compound bar from inside its
// first beat is rare. So a compound meter needs many compound cues and hardly any simple ones. Any other
// mix takes the simple meter: the length is sure, and the default whole-note bar would give every bar, and
// every whole-measure rest, the wrong length where the simple reading at worst groups the right one
// otherwise (a closing bar of quarter, eighth, dotted quarter is common in both meters).
constexpr int kMinimumCompoundCues = 4;
constexpr int kLeastCompoundCuesPerSimpleCue = 4;

// The plain meters a length may stand for: the simple and the compound reading, equal where the length
// allows only one; {0, 0} where a reading is not taken (six quarters read simply may be 6/4 or 3/2).
struct TLengthMeters {
    int64_t length;
    CMeterEvidence::TMeter simple;
    CMeterEvidence::TMeter compound;
};
constexpr TLengthMeters kPlainMeters[] = {
    {kWhole * 3 / 8, {3, 8}, {3, 8}},  {kWhole * 2 / 4, {2, 4}, {2, 4}}, {kWhole * 3 / 4, {3, 4}, {6, 8}},
    {kWhole, {4, 4}, {4, 4}},          {kWhole * 9 / 8, {9, 8}, {9, 8}}, {kWhole * 5 / 4, {5, 4}, {5, 4}},
    {kWhole * 6 / 4, {0, 0}, {12, 8}},
};

int64_t RoundToStep(int64_t length) {
    return (length + kLengthStep / 2) / kLengthStep * kLengthStep;
}

// Breve, whole and half rests: a measure's time fills them whatever its length, so they say nothing of it.
bool IsLongRest(const CDurationChunk& chunk) {
    return chunk.GetTag() == CRestChunk::kTag && chunk.GetNoteValue() >= CDurationChunk::kBreve &&
           chunk.GetNoteValue() <= CDurationChunk::kHalf;
}

// The chunk's nominal time in its measure: from its event's onset before any grace lead-in, for its full
// value.
std::pair<int64_t, int64_t> NominalSpan(const CDurationChunk& chunk) {
    const CVerticalEventChunk* event = chunk.GetVerticalEvent();
    const int64_t start = event ? int64_t(event->GetOnset()) - event->GetGraceLeadIn() : 0;
    return {start, start + chunk.GetDuration(true)};
}

// The span starts inside a beat of the grid and lasts past that beat's end.
bool CrossesBeat(int64_t start, int64_t end, int64_t beat) {
    return start % beat != 0 && end > (start / beat + 1) * beat;
}

// The span starts and ends on beats of the grid.
bool KeepsToBeats(int64_t start, int64_t end, int64_t beat) {
    return start % beat == 0 && end % beat == 0;
}

// Calls fn(voice, chunk) for the chord or rest of every voice of the measure's events, grace events left out.
template <class F> void ForEachVoiceChunk(const CMeasure& measure, F fn) {
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        const CVerticalEventChunk* event = CVerticalEventChunk::Cast(measure.GetChunk(i));
        if (!event || event->IsGrace())
            continue;
        for (int v = 0; v < kVoices; ++v) {
            if (const CDurationChunk* chunk = event->GetVoiceChunk(v))
                fn(v, *chunk);
        }
    }
}

// A cue counts for a grouping only when it points to that grouping alone.
void CountCue(int& compoundCues, int& simpleCues, bool compound, bool simple) {
    if (compound && !simple)
        ++compoundCues;
    else if (simple && !compound)
        ++simpleCues;
}

// The measures that take part in the vote: shown, and on a regular staff.
bool IsVotingMeasure(const CMeasure* measure) {
    return measure && measure->IsVisible() && !measure->IsOnOssiaStaff();
}

// The time the measure's voices fill: the latest end among the voices that hold more than long rests; 0 when
// no voice does.
int64_t ContentLength(const CMeasure& measure) {
    std::array<int64_t, kVoices> end{};
    std::array<bool, kVoices> counts{};
    ForEachVoiceChunk(measure, [&](int v, const CDurationChunk& chunk) {
        end[size_t(v)] = std::max(end[size_t(v)], NominalSpan(chunk).second);
        counts[size_t(v)] = counts[size_t(v)] || !IsLongRest(chunk);
    });
    int64_t length = 0;
    for (int v = 0; v < kVoices; ++v) {
        if (counts[size_t(v)])
            length = std::max(length, end[size_t(v)]);
    }
    return RoundToStep(length);
}

} // namespace

CMeterEvidence::CMeterEvidence(const CSystemManager& grid) {
    for (int c = 0; c < grid.GetSystemCount(); ++c) {
        const CSystem* system = grid.GetSystem(c);
        if (!system || system->GetTimeSignature())
            break;
        AddColumn(*system);
    }
}

void CMeterEvidence::AddColumn(const CSystem& system) {
    if (system.GetMultiRestCount() != 0)
        return;
    std::map<int64_t, int> lengths;
    int measures = 0;
    for (int i = 0; i < system.GetMeasureCount(); ++i) {
        const CMeasure* measure = system.GetMeasure(i);
        if (!IsVotingMeasure(measure))
            continue;
        const int64_t length = ContentLength(*measure);
        if (length <= 0)
            continue;
        ++lengths[length];
        ++measures;
    }
    // The column's length is the one most of its measures fill; a column whose measures disagree gives none.
    const auto leading = std::max_element(lengths.begin(), lengths.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    if (leading == lengths.end() || leading->second * 2 <= measures || leading->first > INT32_MAX)
        return;
    const int32_t length = int32_t(leading->first);
    ++m_votes[length];
    ++m_votingColumns;
    if (leading->second >= kMinimumAgreeingStaves && leading->second >= kAgreeingStavesShare * measures)
        ++m_staveAgreedColumns[length];
    TGrouping& grouping = m_grouping[length];
    for (int i = 0; i < system.GetMeasureCount(); ++i) {
        const CMeasure* measure = system.GetMeasure(i);
        if (IsVotingMeasure(measure) && ContentLength(*measure) == length)
            AddGroupingCues(*measure, grouping);
    }
}

void CMeterEvidence::AddGroupingCues(const CMeasure& measure, TGrouping& grouping) {
    ForEachVoiceChunk(measure, [&](int, const CDurationChunk& chunk) {
        if (IsLongRest(chunk))
            return;
        // A note or rest held over a beat it started inside of belongs to the other grouping: a quarter on
        // the second beat of 3/4 runs over the middle of a 6/8 bar.
        const auto [start, end] = NominalSpan(chunk);
        const bool crossesQuarter = CrossesBeat(start, end, kQuarterBeat);
        const bool crossesDottedQuarter = CrossesBeat(start, end, kDottedQuarterBeat);
        CountCue(grouping.compound, grouping.simple, crossesQuarter, crossesDottedQuarter);
        // A beam group keeps to the beats of its meter: three eighths in 6/8, two in 3/4.
        const CBeamChunkData* beam = chunk.GetBeam();
        if (!beam || !chunk.IsBeamStart() || !beam->GetLastStem())
            return;
        const CDurationChunk& last = *beam->GetLastStem();
        if (last.GetMeasure() != &measure)
            return;
        const int64_t beamEnd = NominalSpan(last).second;
        const bool onQuarters = KeepsToBeats(start, beamEnd, kQuarterBeat);
        const bool onDottedQuarters = KeepsToBeats(start, beamEnd, kDottedQuarterBeat);
        CountCue(grouping.compound, grouping.simple, onDottedQuarters, onQuarters);
    });
}

int32_t CMeterEvidence::GetLeadingLength() const {
    int32_t length = 0;
    int votes = 0;
    for (const auto& [candidate, count] : m_votes) {
        if (count > votes) {
            length = candidate;
            votes = count;
        }
    }
    return length;
}

int CMeterEvidence::GetAgreeingColumns() const {
    const auto found = m_votes.find(GetLeadingLength());
    return found == m_votes.end() ? 0 : found->second;
}

std::optional<CMeterEvidence::TMeter> CMeterEvidence::Decide() const {
    const int agreeing = GetAgreeingColumns();
    const int32_t length = GetLeadingLength();
    const auto staveAgreed = m_staveAgreedColumns.find(length);
    const bool stavesAgree = staveAgreed != m_staveAgreedColumns.end() && staveAgreed->second > 0;
    if ((agreeing < kMinimumAgreeingColumns && !stavesAgree) ||
        agreeing < kClearMajorityShare * m_votingColumns)
        return std::nullopt;
    const auto entry =
        std::find_if(std::begin(kPlainMeters), std::end(kPlainMeters),
                     [length](const TLengthMeters& meters) { return meters.length == length; });
    if (entry == std::end(kPlainMeters))
        return std::nullopt;
    TMeter meter;
    if (entry->simple.numerator == entry->compound.numerator &&
        entry->simple.denominator == entry->compound.denominator) {
        meter = entry->simple;
    } else {
        const auto found = m_grouping.find(length);
        const TGrouping grouping = found == m_grouping.end() ? TGrouping{} : found->second;
        const bool compound = grouping.compound >= kMinimumCompoundCues &&
                              grouping.compound >= kLeastCompoundCuesPerSimpleCue * grouping.simple;
        meter = compound ? entry->compound : entry->simple;
    }
    if (meter.numerator == 0)
        return std::nullopt;
    return meter;
}
