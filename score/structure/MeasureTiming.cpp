// Timing of a measure: onsets of its vertical events, grace placement, the duration check and the conversions
// between times and positions.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "midi/model/MidiMeasure.h"
#include "platform/Arithmetic.h"
#include "score/model/DurationChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"

namespace {
constexpr uint32_t kTagVertical = MakeTag("vert");
constexpr uint32_t kTagRest = MakeTag("rest");
constexpr int kVoices = CVerticalEventChunk::kVoiceCount;
// "Sound grace notes:" 1 = before the beat first.
constexpr int32_t kPreferenceGraceSound = 8320;
// A voice may end this many units away from the expected length without being reported.
constexpr int64_t kLengthTolerance = 4;
constexpr int64_t kNoEnd = -1;

CVerticalEventChunk* AsEvent(CMeasureChunk* chunk) {
    if (!chunk || chunk->GetTag() != kTagVertical)
        return nullptr;
    return dynamic_cast<CVerticalEventChunk*>(chunk);
}

// Breve, whole and half rests: they fill what is left of the measure rather than their nominal length.
bool IsLongRest(const CDurationChunk* chunk) {
    return chunk && chunk->GetTag() == kTagRest && chunk->GetNoteValue() >= CDurationChunk::kBreve &&
           chunk->GetNoteValue() <= CDurationChunk::kHalf;
}

int64_t VoiceLength(const CVerticalEventChunk* event, int voice) {
    return event->GetVoiceDuration(voice, true);
}
} // namespace

int32_t CMeasure::GetMeasureDuration() const {
    return GetDuration();
}

int32_t CMeasure::TimeToFraction(int32_t time) const {
    const int64_t duration = GetMeasureDuration();
    if (duration < 1)
        return 0;
    return ClampToInt32(int64_t(time) * CMeasureChunk::kPositionEnd / duration);
}

int32_t CMeasure::FractionToTime(int32_t fraction) const {
    return ClampToInt32(int64_t(fraction) * GetMeasureDuration() / CMeasureChunk::kPositionEnd);
}

bool CMeasure::ComputeEventTimes(bool skipGrace) {
    std::vector<CVerticalEventChunk*> events;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (CVerticalEventChunk* event = AsEvent(chunk.get()))
            events.push_back(event);
    }
    // Lead-ins and deductions of the last pass are forgotten before anything is measured.
    for (CVerticalEventChunk* event : events) {
        event->SetGraceLeadIn(0);
        for (int i = 0; i < kVoices; ++i) {
            if (CDurationChunk* voice = event->GetVoiceChunk(i))
                voice->SetTimeDeduction(0);
        }
    }

    const CTimeSignatureChunk* timeSignature = GetTimeSignature();
    const int64_t length =
        timeSignature ? timeSignature->GetMeasureDuration() : std::numeric_limits<int32_t>::max();
    std::array<int64_t, kVoices> voiceTime{};
    const CVerticalEventChunk* previous = nullptr;
    for (CVerticalEventChunk* event : events) {
        if (event->IsGrace())
            continue;
        int64_t t = 0;
        bool allLongRests = true;
        int highestLongRest = -1;
        for (int i = 0; i < kVoices; ++i) {
            const CDurationChunk* voice = event->GetVoiceChunk(i);
            if (!voice)
                continue;
            t = std::max(t, voiceTime[size_t(i)]);
            if (IsLongRest(voice))
                highestLongRest = i;
            else
                allLongRests = false;
        }
        // An event whose voices all lie behind the previous event starts at the earliest end of its notes.
        if (previous && t <= previous->GetOnset()) {
            int64_t earliestEnd = std::numeric_limits<int64_t>::max();
            for (int i = 0; i < kVoices; ++i) {
                if (previous->GetVoiceChunk(i))
                    earliestEnd =
                        std::min(earliestEnd, int64_t(previous->GetOnset()) + VoiceLength(previous, i));
            }
            if (earliestEnd != std::numeric_limits<int64_t>::max() && earliestEnd > t)
                t = earliestEnd;
        }
        const bool onlyLongRests = allLongRests && highestLongRest >= 0;
        // An event inserted at a time never starts before it: its voices leave a gap up to there.
        const int64_t asked = event->GetAskedOnset();
        t = std::max(t, asked);
        event->SetOnset(
            ClampToInt32(onlyLongRests ? std::max(voiceTime[size_t(highestLongRest)], asked) : t));
        for (int i = 0; i < kVoices; ++i) {
            CDurationChunk* voice = event->GetVoiceChunk(i);
            if (!voice)
                continue;
            // Long rests fill the measure wherever they stand, so an asked time does not lengthen the voice.
            if (IsLongRest(voice))
                voiceTime[size_t(i)] += std::min(VoiceLength(event, i), length);
            else
                voiceTime[size_t(i)] = t + VoiceLength(event, i);
            // The chunk's times changed: its velocity and fermata groups follow.
            voice->RefreshVelocityPartner();
            voice->RefreshFermataPartner();
        }
        if (!onlyLongRests && event->HasVoices())
            previous = event;
    }
    m_filledDuration = ClampToInt32(*std::max_element(voiceTime.begin(), voiceTime.end()));
    if (m_system)
        m_system->ComputeActualLength();

    if (!skipGrace) {
        for (CVerticalEventChunk* event : events) {
            if (event->IsGrace())
                event->SetOnset(-1);
        }
        // Each pass places only the events the other left unplaced.
        auto onTheBeat = [&]() {
            for (size_t k = 0; k < events.size(); ++k) {
                CVerticalEventChunk* grace = events[k];
                if (!grace->IsGrace() || grace->GetOnset() != -1)
                    continue;
                CVerticalEventChunk* next = nullptr;
                for (size_t n = k + 1; n < events.size() && !next; ++n) {
                    if (!events[n]->IsGrace())
                        next = events[n];
                }
                if (!next)
                    continue;
                const int64_t lead = grace->GetLongestDuration(true);
                grace->SetOnset(next->GetOnset());
                next->SetOnset(ClampToInt32(int64_t(next->GetOnset()) + lead));
                next->SetGraceLeadIn(ClampToInt32(int64_t(next->GetGraceLeadIn()) + lead));
            }
        };
        auto beforeTheBeat = [&]() {
            const CVerticalEventChunk* next = nullptr;
            for (size_t k = events.size(); k-- > 0;) {
                CVerticalEventChunk* grace = events[k];
                if (!grace->IsGrace()) {
                    next = grace;
                    continue;
                }
                if (grace->GetOnset() != -1)
                    continue;
                std::array<CDurationChunk*, kVoices> before{};
                std::array<int64_t, kVoices> nominalEnd{};
                std::array<int64_t, kVoices> actualEnd{};
                int64_t g = next ? next->GetOnset() : m_filledDuration;
                for (int i = 0; i < kVoices; ++i) {
                    if (!grace->GetVoiceChunk(i))
                        continue;
                    for (size_t p = k; p-- > 0 && !before[size_t(i)];) {
                        if (!events[p]->IsGrace())
                            before[size_t(i)] = events[p]->GetVoiceChunk(i);
                    }
                    if (CDurationChunk* chunk = before[size_t(i)]) {
                        const CVerticalEventChunk* owner = chunk->GetVerticalEvent();
                        const int64_t onset = owner ? owner->GetOnset() : 0;
                        const int64_t leadIn = owner ? owner->GetGraceLeadIn() : 0;
                        nominalEnd[size_t(i)] = int64_t(chunk->GetDuration(true)) + onset - leadIn;
                        actualEnd[size_t(i)] = int64_t(chunk->GetDuration(false)) + onset;
                    }
                    g = std::max(g, nominalEnd[size_t(i)]);
                }
                int64_t t = g;
                for (int i = 0; i < kVoices; ++i) {
                    if (grace->GetVoiceChunk(i) && nominalEnd[size_t(i)] == g)
                        t = std::min(t, actualEnd[size_t(i)]);
                }
                if (t == 0)
                    continue; // nothing sounds before it: the on-the-beat pass takes it
                const int64_t lead = grace->GetLongestDuration(true);
                grace->SetOnset(ClampToInt32(t - lead));
                for (int i = 0; i < kVoices; ++i) {
                    if (before[size_t(i)] && grace->GetVoiceChunk(i) && nominalEnd[size_t(i)] == g)
                        before[size_t(i)]->SetTimeDeduction(ClampToInt32(nominalEnd[size_t(i)] + lead - t));
                }
            }
        };
        const IPropertiesOwner* settings = GetDocumentSettings();
        if (!settings || settings->GetPreferenceInt(kPreferenceGraceSound) == 1) {
            beforeTheBeat();
            onTheBeat();
        } else {
            onTheBeat();
            beforeTheBeat();
        }
    }

    // The MIDI partner is re-derived with the new times when its part applies its changes. So are the
    // partners of the measures that hold visitors of the pedal steps here: a visitor plays at its step's
    // time.
    if (auto* partner = dynamic_cast<CMidiMeasure*>(GetCounterpart()))
        partner->MarkChanged(false);
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        const auto* step = chunk->GetTag() == CLongPedalStepChunk::kTag
                               ? dynamic_cast<const CLongPedalStepChunk*>(chunk.get())
                               : nullptr;
        if (!step)
            continue;
        for (const CLongPedalStepVisitingChunk* visitor : step->GetVisitors()) {
            const CMeasure* holder = visitor->GetMeasure();
            if (CMidiMeasure* visited = holder ? holder->GetMidiMeasure() : nullptr)
                visited->MarkChanged(false);
        }
    }

    bool markColumn = false;
    m_durationError = CheckDurations(markColumn);
    if (markColumn && m_system)
        m_system->MarkAllLengthErrors();
    return m_durationError || markColumn;
}

bool CMeasure::CheckDurations(bool& markColumn) const {
    markColumn = false;
    if (!m_staff || !m_system || IsOnOssiaStaff() || m_repeatLast || m_system->GetMultiRestCount() != 0)
        return false;
    const CTimeSignatureChunk* timeSignature = m_system->GetTimeSignature();
    const bool followsMeter = m_system->GetPlaybackFlag() && timeSignature;
    int64_t expected = 0;
    if (followsMeter) {
        expected = timeSignature->GetMeasureDuration();
    } else {
        int row = 0;
        while (row < m_system->GetMeasureCount() && m_system->GetMeasure(row) != this)
            ++row;
        if (m_system->HasMeasureWithLengthError(row))
            return true;
        expected = m_system->GetActualLength();
    }

    std::array<int64_t, kVoices> end;
    end.fill(kNoEnd);
    int count = 0;
    bool wholeRest = false;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        const CVerticalEventChunk* event = AsEvent(chunk.get());
        if (!event || event->IsGrace())
            continue;
        ++count;
        const int64_t onset = int64_t(event->GetOnset()) - event->GetGraceLeadIn();
        for (int j = 0; j < kVoices; ++j) {
            const CDurationChunk* voice = event->GetVoiceChunk(j);
            if (!voice)
                continue;
            // The full duration: the nominal onset already undoes the grace shift, and a chunk shortened
            // by a following before-the-beat grace note still fills its nominal length.
            const int64_t duration = event->GetVoiceDuration(j, true);
            int64_t& voiceEnd = end[size_t(j)];
            const bool isRest = voice->GetTag() == kTagRest;
            if (voiceEnd == kNoEnd && isRest && voice->GetNoteValue() == CDurationChunk::kWhole) {
                voiceEnd = duration;
                wholeRest = true;
            } else if (IsLongRest(voice)) {
                voiceEnd = std::max<int64_t>(voiceEnd, 0) + duration;
            } else if (j == 0 && isRest && event->CountVoices(false) == 1 &&
                       std::all_of(end.begin() + 1, end.end(),
                                   [&](int64_t other) { return other == kNoEnd || other == end[0]; })) {
                end[0] = onset + duration;
                for (int k = 1; k < kVoices; ++k) {
                    if (end[size_t(k)] != kNoEnd)
                        end[size_t(k)] = end[0];
                }
            } else {
                if (voiceEnd != kNoEnd && voiceEnd != onset)
                    return true; // a gap or an overlap in the voice
                voiceEnd = onset + duration;
            }
        }
    }
    if ((count == 1 && wholeRest) || expected == -1)
        return false;
    for (int64_t voiceEnd : end) {
        if (voiceEnd == kNoEnd || std::llabs(voiceEnd - expected) <= kLengthTolerance)
            continue;
        if (followsMeter)
            return true;
        markColumn = true;
    }
    return false;
}

int32_t CMeasure::GetPositionAtTime(int32_t time) const {
    int64_t t0 = 0, p0 = 0;
    int64_t t1 = GetMeasureDuration(), p1 = CMeasureChunk::kPositionEnd;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        const CVerticalEventChunk* event = AsEvent(chunk.get());
        if (!event)
            continue;
        if (uint32_t(event->GetOnset()) < uint32_t(time)) {
            t0 = event->GetOnset();
            p0 = event->GetPosition();
            continue;
        }
        t1 = event->GetOnset();
        p1 = event->GetPosition();
        break;
    }
    if (t0 == t1)
        return 0;
    return ClampToInt32(std::max<int64_t>(0, p0 + (p1 - p0) * (int64_t(time) - t0) / (t1 - t0)));
}

int32_t CMeasure::InterpolatePosition(int32_t time) const {
    int64_t t0 = 0, p0 = 0;
    int64_t t1 = GetMeasureDuration(), p1 = CMeasureChunk::kPositionEnd;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        const CVerticalEventChunk* event = AsEvent(chunk.get());
        if (!event)
            continue;
        if (event->GetOnset() > time)
            break;
        t0 = event->GetOnset();
        p0 = event->GetPosition();
    }
    for (auto it = m_chunks.rbegin(); it != m_chunks.rend(); ++it) {
        const CVerticalEventChunk* event = AsEvent(it->get());
        if (!event)
            continue;
        if (event->GetOnset() < time)
            break;
        t1 = event->GetOnset();
        p1 = event->GetPosition();
    }
    if (p0 == p1)
        return ClampToInt32(p0);
    if (t1 - t0 < 1)
        return ClampToInt32((p0 + p1) / 2);
    const double share = double(int64_t(time) - t0) / double(t1 - t0);
    return ClampToInt32(int64_t(double(p0) + share * double(p1 - p0)));
}

void CMeasure::AlignPositionsTo(COperationTransaction* transaction, const CMeasure* other) {
    if (!other)
        return;
    // Every new position is computed before the first event moves.
    std::vector<std::pair<CVerticalEventChunk*, int32_t>> moves;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (CVerticalEventChunk* event = AsEvent(chunk.get()))
            moves.emplace_back(event, other->InterpolatePosition(event->GetOnset()));
    }
    for (const auto& [event, position] : moves)
        event->SetPositionWithUndo(transaction, position);
}

void CMeasure::ReorderEventVoices(COperationTransaction* transaction, bool graceOnly) {
    std::vector<CVerticalEventChunk*> events;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (CVerticalEventChunk* event = AsEvent(chunk.get()))
            events.push_back(event);
    }
    if (!graceOnly) {
        for (CVerticalEventChunk* event : events) {
            if (!event->IsGrace())
                event->ReorderVoicesWithUndo(transaction, true);
        }
    }
    // A grace event takes its order from the event after it, so they go from the last one back.
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        if ((*event)->IsGrace())
            (*event)->ReorderVoicesWithUndo(transaction, true);
    }
}

void CMeasure::ComputeSystemEventTimes() {
    if (m_system) {
        m_system->ComputeEventTimes(false);
        return;
    }
    ComputeEventTimes(false);
    if (auto* partner = dynamic_cast<CMidiMeasure*>(GetCounterpart()))
        partner->ApplyChanges(true);
}

void CMeasure::ReorderVoices(COperationTransaction* transaction, bool graceOnly, bool noNeighbours) {
    if (IsTablature())
        return;
    if (graceOnly || noNeighbours) {
        ReorderEventVoices(transaction, graceOnly);
        ComputeSystemEventTimes();
        return;
    }
    // This measure and every following measure of the staff up to a tablature one, walked as a loop so that
    // a long staff cannot exhaust the stack. Then, from the last back, the grace events of the measure before
    // each one again, now that their reference may have changed, and the event times.
    std::vector<CMeasure*> chain;
    for (CMeasure* measure = this; measure && !measure->IsTablature(); measure = measure->GetNext()) {
        measure->ReorderEventVoices(transaction, false);
        chain.push_back(measure);
    }
    for (auto measure = chain.rbegin(); measure != chain.rend(); ++measure) {
        if (CMeasure* previous = (*measure)->GetPrev(); previous && !previous->IsTablature()) {
            previous->ReorderEventVoices(transaction, true);
            previous->ComputeSystemEventTimes();
        }
        (*measure)->ComputeSystemEventTimes();
    }
}

int32_t CMeasure::GetDivisions() const {
    // The least common multiple stays below the product of a handful of small factors; it is capped so that
    // a measure full of unusual tuplets cannot overflow.
    constexpr int64_t kCap = std::numeric_limits<int32_t>::max();
    int64_t divisions = 1;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        const CVerticalEventChunk* event = AsEvent(chunk.get());
        if (!event)
            continue;
        for (int i = 0; i < kVoices; ++i) {
            const CDurationChunk* voice = event->GetVoiceChunk(i);
            if (!voice)
                continue;
            // Note value, dots and the actual counts of the chunk's tuplets; a chord of a two-chord tremolo
            // lasts half its value and needs twice the parts.
            int64_t factor = voice->GetSubdivision();
            if (voice->IsInTremolo())
                factor *= 2;
            if (factor < 1)
                continue;
            divisions = std::min(kCap, std::lcm(divisions, std::min(factor, kCap)));
        }
    }
    return int32_t(divisions);
}
