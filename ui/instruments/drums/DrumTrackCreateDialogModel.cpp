#include "ui/instruments/drums/DrumTrackCreateDialogModel.h"

#include <algorithm>
#include <limits>

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/StringTable.h"
#include "score/instruments/InstrumentFiles.h"

namespace {

constexpr uint32_t kStringAll = 61478; // "All"
// A meter of no beats counts as four beats, as the drum track's playback does.
constexpr int32_t kFallbackBeats = 4;

int32_t BeatsOf(const CMidiSystem& system) {
    return system.GetNumerator() > 0 ? system.GetNumerator() : kFallbackBeats;
}

// Where a measure of the part lies: its system and the measure's place within that system.
struct SMeasurePlace {
    CMidiSystem* system = nullptr;
    int32_t bar = 0;
};

SMeasurePlace FindMeasure(const CMidiPart& part, int32_t measure) {
    int64_t first = 0;
    for (int i = 0; i < part.GetSystemCount(); ++i) {
        CMidiSystem* system = part.GetSystem(i);
        const int64_t count = std::max(system->GetMeasureCount(), 1);
        if (measure < first + count)
            return {system, int32_t(measure - first)};
        first += count;
    }
    return {};
}

// A percussion note that starts a sounding note (not the continuation of a tie), with its absolute tick.
struct STakenNote {
    int32_t tick;
    CMidiNote* note;
};

bool IsCapturedNote(const CMidiNote& note) {
    const CMidiInstrument* instrument = note.GetInstrument();
    return note.GetTiedFrom() == nullptr && instrument != nullptr && instrument->IsPercussion();
}

// The percussion notes of the track that start in [from, to), in the track's order.
void CollectNotes(const CMidiTrack& track, int32_t from, int32_t to, std::vector<STakenNote>& out) {
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasure(m);
        const CMidiSystem* system = measure->GetSystem();
        if (!system || system->GetStartTick() >= to || system->GetEndTick() <= from)
            continue;
        for (int e = 0; e < measure->GetEventCount(); ++e) {
            auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(e));
            if (!note || !IsCapturedNote(*note))
                continue;
            const int32_t tick = note->GetTime();
            if (tick >= from && tick < to)
                out.push_back({tick, note});
        }
    }
}

} // namespace

bool CaptureDrumEvents(CMidi& midi, const SDrumCaptureRange& range, CDrumStyle& style) {
    const std::string name = style.GetName();
    const uint8_t genre = style.GetGenre();
    style.Clear();
    style.SetName(name);
    style.SetGenre(genre);
    style.SetMeasures(1);
    style.SetBeats(1);

    CMidiPart* part = range.track ? range.track->GetPart() : midi.GetPart(0);
    const int32_t total = part ? part->GetMeasureCount() : 0;
    if (total <= 0)
        return false;
    // The range as 0-based measures of the source part; its end stops at the part's last measure.
    const int32_t base = std::clamp(range.firstMeasure - 1, 0, total - 1);
    const int32_t last =
        int32_t(std::clamp<int64_t>(int64_t(base) + std::max(range.length, 1) - 1, base, total - 1));
    const SMeasurePlace first = FindMeasure(*part, base);
    const SMeasurePlace end = FindMeasure(*part, last);
    if (!first.system || !end.system)
        return false;
    const int32_t from = int32_t(std::clamp<int64_t>(
        int64_t(first.system->GetStartTick()) + int64_t(first.bar) * first.system->GetMeasureLength(), 0,
        std::numeric_limits<int32_t>::max()));
    const int32_t to =
        end.bar + 1 >= end.system->GetMeasureCount()
            ? end.system->GetEndTick()
            : int32_t(std::clamp<int64_t>(int64_t(end.system->GetStartTick()) +
                                              int64_t(end.bar + 1) * end.system->GetMeasureLength(),
                                          0, std::numeric_limits<int32_t>::max()));
    style.SetBeats(uint16_t(std::min(BeatsOf(*first.system), 0xFFFF)));

    // The notes in time order; notes at one tick keep the order of their tracks.
    std::vector<STakenNote> notes;
    if (range.track) {
        CollectNotes(*range.track, from, to, notes);
    } else {
        for (CMidiTrack* track = midi.GetNextTrack(nullptr); track; track = midi.GetNextTrack(track))
            CollectNotes(*track, from, to, notes);
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const STakenNote& a, const STakenNote& b) { return a.tick < b.tick; });

    for (const STakenNote& taken : notes) {
        // The measure of the source part that holds the note.
        CMidiSystem* system = taken.note->GetSystem();
        if (!system || system->GetPart() != part)
            system = part->FindSystemAt(taken.tick, false);
        const int32_t measureLength = system ? system->GetMeasureLength() : 0;
        if (measureLength <= 0)
            continue;
        const int64_t offset = int64_t(taken.tick) - system->GetStartTick();
        if (offset < 0)
            continue;
        const int32_t bar = int32_t(std::min<int64_t>(offset / measureLength, system->GetMeasureCount() - 1));
        const int64_t measure = int64_t(part->GetMeasureIndex(system)) + bar - base;
        if (measure < 0 || measure >= 0xFFFF)
            continue;

        CDrumEvent event;
        event.measure = uint16_t(measure);
        event.key = uint8_t(std::clamp(taken.note->GetKey(), 0, 127));
        // The values as written; a note that has none (a copied note) uses its sounding ones.
        const int32_t written = taken.note->GetNotatedVelocity();
        event.velocity = uint8_t(std::clamp(written > 0 ? written : taken.note->GetVelocity(), 0, 127));
        int32_t duration = taken.note->GetTiedDuration(true);
        if (duration <= 0)
            duration = taken.note->GetTiedDuration(false);
        event.SetTiming(int32_t(offset - int64_t(bar) * measureLength), duration, measureLength,
                        BeatsOf(*system));
        style.AddEvent(event);
    }
    // The pattern is as long as the range, also when its last measures are silent.
    style.SetMinMeasures(uint16_t(std::min(last - base + 1, 0xFFFF)));
    return true;
}

CDrumTrackCreateModel::CDrumTrackCreateModel(CMidi* midi) : m_midi(midi) {}

void CDrumTrackCreateModel::Init() {
    m_sources.clear();
    if (m_midi)
        for (CMidiTrack* track = m_midi->GetNextTrack(nullptr); track; track = m_midi->GetNextTrack(track))
            m_sources.push_back({track->GetDisplayName(false), track});
    m_sources.push_back({LoadString(kStringAll), nullptr});
    std::stable_sort(m_sources.begin(), m_sources.end(),
                     [](const SSourceLine& a, const SSourceLine& b) { return a.text < b.text; });
    m_source = 0;
    for (size_t i = 0; i < m_sources.size(); ++i)
        if (!m_sources[i].track)
            m_source = int(i);

    m_genres.clear();
    for (int genre = 0; genre < CDrumStyle::kGenreCount; ++genre)
        m_genres.push_back({GetDrumGenreName(genre), genre});
    std::stable_sort(m_genres.begin(), m_genres.end(),
                     [](const SGenreLine& a, const SGenreLine& b) { return a.text < b.text; });
    // A remembered genre outside the list falls back to the first genre.
    if (FindGenreLine(m_genre) < 0)
        m_genre = 0;

    UpdateRange();
    m_initialised = true;
}

void CDrumTrackCreateModel::SetSourceIndex(int index) {
    if (index < 0 || index >= int(m_sources.size()))
        return;
    m_source = index;
    if (m_initialised)
        UpdateRange();
}

int CDrumTrackCreateModel::FindGenreLine(int genre) const {
    for (size_t i = 0; i < m_genres.size(); ++i)
        if (m_genres[i].genre == genre)
            return int(i);
    return -1;
}

void CDrumTrackCreateModel::SetFirstMeasure(int32_t first) {
    m_first = first;
    if (m_initialised)
        UpdateRange();
}

void CDrumTrackCreateModel::SetRangeLength(int32_t length) {
    m_length = length;
    if (m_initialised)
        UpdateRange();
}

CMidiTrack* CDrumTrackCreateModel::GetSourceTrack() const {
    return m_source >= 0 && m_source < int(m_sources.size()) ? m_sources[size_t(m_source)].track : nullptr;
}

int32_t CDrumTrackCreateModel::GetTotalMeasures() const {
    if (!m_midi)
        return 0;
    const CMidiTrack* track = GetSourceTrack();
    const CMidiPart* part = track ? track->GetPart() : nullptr;
    return part ? part->GetMeasureCount() : m_midi->GetMeasureCount();
}

int32_t CDrumTrackCreateModel::GetFirstMeasureMax() const {
    return std::max(GetTotalMeasures(), 1);
}

int32_t CDrumTrackCreateModel::GetLengthMax() const {
    return std::max(GetFirstMeasureMax() - m_first + 1, 1);
}

void CDrumTrackCreateModel::UpdateRange() {
    // A sequence without measures still shows measure 1 and length 1; capturing it finds no notes.
    const int32_t total = GetFirstMeasureMax();
    m_first = std::clamp(m_first, 1, total);
    if (m_length < 1)
        m_length = 1;
    if (int64_t(m_first) + m_length - 1 > total)
        m_length = total - m_first + 1;
}

CDrumTrackCreateModel::EAcceptResult
CDrumTrackCreateModel::Accept(const std::function<bool()>& confirmOverwrite) {
    if (m_name.empty())
        return EmptyName;
    // The name becomes a file name in the style folder: nothing that could lead elsewhere.
    if (!IsPlainFileName(m_name))
        return InvalidName;
    m_style = CDrumStyle();
    m_style.SetName(m_name);
    if (m_style.Exists() && !(confirmOverwrite && confirmOverwrite()))
        return KeptExisting;
    m_style.SetGenre(uint8_t(m_genre));
    if (m_midi)
        CaptureDrumEvents(*m_midi, {GetSourceTrack(), m_first, m_length}, m_style);
    if (!m_style.HasEvents())
        return NoEvents;
    return m_style.Save() ? Saved : SaveFailed;
}
