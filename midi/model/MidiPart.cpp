/*
 * Holds one part of a MIDI sequence as a grid: an owned list of tracks crossed with an owned list
 * of systems, where a system's slot number equals the index of the track whose measure it holds.
 * Inserting or removing on either axis renumbers the list, and the other axis is adjusted in the
 * same call, so the two stay in step. A part linked to a score part grows through score columns,
 * an unlinked one by adding systems itself. Time conversion, text forms, instrument lookup and
 * multi-rest splitting all read positions from the systems' start ticks, which must therefore be
 * recomputed after the system list changes.
 */
#include "midi/model/MidiPart.h"
#include "midi/model/MidiStyle.h"
#include "midi/model/MidiStylesGroup.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiHints.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiIterators.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiParams.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiUndoGroup.h"
#include "midi/playback/MidiTransport.h"
#include "platform/Arithmetic.h"
#include "platform/StringTable.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Part.h"
#include "score/structure/PlayOrder.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// Undo label of growing a linked part by a column.
constexpr uint32_t kLabelInsertBarline = 44012;
// Undo label of giving events the instruments of their program changes.
constexpr uint32_t kLabelChangeMidiChannel = 44140;

// Program setting: 1 shows and reads positions as raw ticks, any other value as measure:beat:tick.
constexpr int32_t kSettingRawTicks = 1282;

// Reads an unsigned decimal number at text[pos]; false when there is no digit or it does not fit 32 bits
// (signed). pos moves past the digits.
bool ReadNumber(const std::string& text, size_t& pos, int64_t& value) {
    size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        // Testing after each digit keeps the 64-bit value far from overflow, however many digits
        // follow.
        if (value > INT32_MAX) {
            // Skip the rest of the digits; the number is too large to be a position.
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
                ++pos;
            // The result -1 lets callers tell a number that is too large from missing digits,
            // which leave 0; both return false.
            value = -1;
            return false;
        }
        ++pos;
    }
    return pos > start;
}

void SkipSpaces(const std::string& text, size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
}

} // namespace

CMidiPart::CMidiPart(int32_t id, CMidi* sequence) : CMidiRangeSelectionObject(id), m_midi(sequence) {}

CMidiPart::~CMidiPart() {
    // The pointer only refers to an entry of the track list, so it is cleared before that entry
    // dies.
    m_drumTrack = nullptr;
    // Tracks go first: their measures leave the systems' slots while the systems still live.
    std::vector<std::unique_ptr<CMidiTrack>> tracks = std::move(m_tracks);
    // The list is moved to a local and emptied first, so code that runs while tracks are destroyed
    // finds a part with no tracks rather than half-destroyed entries. The systems below are
    // handled the same way.
    m_tracks.clear();
    tracks.clear();
    std::vector<std::unique_ptr<CMidiSystem>> systems = std::move(m_systems);
    m_systems.clear();
    systems.clear();
}

CPart* CMidiPart::GetScorePart() const {
    // A null result, from no counterpart or one of another class, is what the rest of this code
    // takes as an unlinked part.
    return dynamic_cast<CPart*>(GetCounterpart());
}

int32_t CMidiPart::NewObjectId() const {
    return m_midi ? m_midi->NewObjectId() : 0;
}

std::string CMidiPart::GetName() const {
    // A linked part shows the score part's name; m_name counts only for a part without one.
    if (const CPart* part = GetScorePart())
        return part->GetName();
    return m_name;
}

std::string CMidiPart::GetCaption(bool shortForm) const {
    std::string name = GetName();
    // Four formats exist, short or long and with or without a name. The unnamed ones are given the
    // number alone, so the format and the argument list must be chosen by the same test.
    uint32_t id = shortForm ? (name.empty() ? 24758 : 24759) : (name.empty() ? 24760 : 24761);
    std::string format = LoadString(id);
    // Part indexes start at 0 and shown numbers at 1, so part 0 appears as 1.
    unsigned number = unsigned(m_partIndex + 1);
    // The first pass only measures. For a caption of 6 characters it returns 6, the buffer gets 7
    // bytes to hold the terminating zero, and the final resize cuts that zero off again.
    int size = name.empty() ? std::snprintf(nullptr, 0, format.c_str(), number)
                            : std::snprintf(nullptr, 0, format.c_str(), number, name.c_str());
    if (size < 0)
        return {};
    std::string text(size_t(size) + 1, '\0');
    if (name.empty())
        std::snprintf(text.data(), text.size(), format.c_str(), number);
    else
        std::snprintf(text.data(), text.size(), format.c_str(), number, name.c_str());
    text.resize(size_t(size));
    return text;
}

void CMidiPart::RelayoutScore() {
    if (CPart* scorePart = GetScorePart())
        scorePart->Relayout();
}

void CMidiPart::StopIfPlaying() {
    if (m_midi)
        m_midi->StopIfPlaying();
}

bool CMidiPart::CanRemoveTrack(const CMidiTrack* track) const {
    // In an unlinked part every listed track can go except the conductor and the track at index 0.
    // In a linked part the drum track stays, and the others can go only while the score has more
    // than one regular staff.
    const CPart* part = GetScorePart();
    if (!part)
        return track && !track->IsConductor() && GetTrackIndex(track) > 0;
    if (track == m_drumTrack || !part->GetSystemManager())
        return false;
    return part->GetSystemManager()->GetRegularStaffCount() > 1;
}

bool CMidiPart::CanScale(double /*timeFactor*/, double /*valueFactor*/) const {
    return true;
}

void CMidiPart::ApplyChanges(bool perform) {
    // Applying changes rebuilds events that a playing feeder may hold: playback stops first.
    if (!m_changeSet.IsEmpty())
        StopIfPlaying();
    m_changeSet.Apply(perform);
}

// ---- Tracks

int CMidiPart::GetTrackCount(bool excludeFirst) const {
    int count = int(m_tracks.size());
    return excludeFirst && count > 0 ? count - 1 : count;
}

CMidiTrack* CMidiPart::GetTrack(int i) const {
    return i >= 0 && i < GetTrackCount() ? m_tracks[size_t(i)].get() : nullptr;
}

CMidiTrack* CMidiPart::FindTrackById(int32_t id) const {
    for (const auto& track : m_tracks) {
        if (track->GetId() == id)
            return track.get();
    }
    return nullptr;
}

int CMidiPart::GetTrackIndex(const CMidiTrack* track) const {
    if (!track)
        return -1;
    // The index stored in the track is only a shortcut and is checked against the list, so a track
    // of another part or a removed one (index -1) gives -1 instead of a wrong position.
    int index = track->GetIndex();
    return GetTrack(index) == track ? index : -1;
}

void CMidiPart::RenumberTracks(int from) {
    // GetTrackIndex relies on the stored index, so this has to run after each insertion or
    // removal, from the first position that moved.
    for (int i = std::max(from, 0); i < GetTrackCount(); ++i)
        m_tracks[size_t(i)]->m_index = i;
    // A part that the sequence does not list numbers only its own tracks.
    if (m_midi && m_midi->IndexOfPart(this) >= 0)
        m_midi->RenumberParts(m_partIndex);
}

// Takes ownership and works in a fixed order: the track is listed, numbered and given a slot in
// each system before its measures are placed, because SetMeasure addresses the slot by the track's
// index. Views are told last, when the grid is complete.
bool CMidiPart::InsertTrack(int index, std::unique_ptr<CMidiTrack> track) {
    if (!track)
        return false;
    if (track->m_part && track->m_part->GetTrackIndex(track.get()) >= 0) {
        // Listed (and owned) by a part already: leave it there.
        (void)track.release();
        return false;
    }
    // The track is destroyed with the argument here, so after a false answer the caller must not
    // use a raw pointer it kept, unless another part lists the track.
    if (index < 0 || index > GetTrackCount())
        return false;
    StopIfPlaying();
    CMidiTrack* inserted = track.get();
    inserted->m_part = this;
    m_tracks.insert(m_tracks.begin() + index, std::move(track));
    RenumberTracks(index);
    // Each system opens an empty slot at the same position, which moves the slots of later tracks
    // along with their indexes.
    for (const auto& system : m_systems)
        system->InsertSlot(index);
    // The part's styles are copied so that a track added later plays like those that were present
    // when the styles were set. The conductor gets none.
    if (m_styles && !inserted->IsConductor())
        inserted->GetStylesGroup().CopyFrom(*m_styles);

    // The track's measures go into the systems' slots in order; measures beyond the last system get new
    // systems, whose slots for the other tracks stay empty.
    for (int i = 0; i < inserted->GetMeasureCount(); ++i) {
        CMidiSystem* system = GetSystem(i);
        // With 3 systems and a track of 5 measures, measures 0 to 2 use the present systems and 3
        // and 4 append new ones. The track is skipped on insertion because it brings its own
        // measure; a blank one would lengthen the list this loop runs over.
        if (!system)
            system = InsertSystemExcept(inserted, NewObjectId(), GetSystemCount());
        system->SetMeasure(index, inserted->GetMeasure(i));
    }
    // The transport learns of new tracks when it exists; there is none yet.
    if (m_midi) {
        CMidiTrackInsertHint hint(inserted);
        m_midi->UpdateViews(kHintTrackInserted, &hint);
    }
    return true;
}

bool CMidiPart::AppendTrack(std::unique_ptr<CMidiTrack> track) {
    return InsertTrack(GetTrackCount(), std::move(track));
}

// Hands the track to the caller, or returns null when this part does not list it. Views are told
// twice with the same hint: first while the track is still in the list, then after the indexes
// have been closed up.
std::unique_ptr<CMidiTrack> CMidiPart::RemoveTrack(CMidiTrack* track) {
    int index = GetTrackIndex(track);
    if (index < 0)
        return nullptr;
    StopIfPlaying();
    // A recording goes on: its transport lets go of the track's records and record targets.
    if (CMidiTransport* transport = m_midi ? m_midi->FindTransport() : nullptr)
        transport->OnTrackRemoved(track);
    CMidiTrackRemoveHint hint(track, track->GetId());
    if (m_midi)
        m_midi->UpdateViews(kHintTrackRemoving, &hint);
    if (m_drumTrack == track)
        m_drumTrack = nullptr;
    // Pending changes for these measures are dropped, since a later ApplyChanges of this part must
    // not reach measures that have left it.
    for (int i = 0; i < track->GetMeasureCount(); ++i)
        m_changeSet.Remove(track->GetMeasure(i));
    std::unique_ptr<CMidiTrack> removed = std::move(m_tracks[size_t(index)]);
    m_tracks.erase(m_tracks.begin() + index);
    // Each system closes the slot of the removed track, which keeps slot numbers equal to track
    // indexes.
    for (const auto& system : m_systems)
        system->RemoveSlot(index);
    // An index of -1 matches no list entry, so GetTrackIndex answers -1 for the track from now on.
    removed->m_index = -1;
    // No longer listed, the track must not reach back into a part that may die before it.
    removed->m_part = nullptr;
    RenumberTracks(index);
    if (m_midi)
        m_midi->UpdateViews(kHintTrackRemoved, &hint);
    return removed;
}

// Empties both lists and then inserts one new track, leaving the part without systems.
void CMidiPart::ResetToSingleTrack() {
    m_drumTrack = nullptr;
    std::vector<std::unique_ptr<CMidiTrack>> tracks = std::move(m_tracks);
    m_tracks.clear();
    for (auto& track : tracks) {
        // The change set must forget the measures before the tracks are destroyed, or it would
        // keep pointers to dead ones.
        for (int i = 0; i < track->GetMeasureCount(); ++i)
            m_changeSet.Remove(track->GetMeasure(i));
    }
    tracks.clear();
    // Systems go after the tracks, in the same order as in the destructor, because measures leave
    // their slots as they die.
    std::vector<std::unique_ptr<CMidiSystem>> systems = std::move(m_systems);
    m_systems.clear();
    systems.clear();
    RenumberTracks(0);
    InsertTrack(0, std::make_unique<CMidiTrack>(NewObjectId(), this, true));
}

void CMidiPart::SetBuilding(bool on) {
    // The state is a plain flag and does not nest: after two calls with true, one call with false
    // ends it.
    if (on == m_building)
        return;
    m_building = on;
    // Start ticks are brought up to date once at the end, from the first system on.
    if (!on && !m_systems.empty())
        m_systems.front()->RecomputeStartTicks();
}

CMidiTrack* CMidiPart::GetDrumTrack() {
    // An existing drum track is refilled on each call, so the caller gets its content as of now.
    if (m_drumTrack) {
        m_drumTrack->FillDrumTrack(GetSystem(0));
        return m_drumTrack;
    }
    auto created = std::make_unique<CMidiTrack>(NewObjectId(), this, false);
    CMidiTrack* track = created.get();
    if (!AppendTrack(std::move(created)))
        return nullptr;
    track->SetNameRaw(LoadString(24762));
    track->SetRegular(false);
    // A track just inserted has no measures, so each system lacking one for it gets an empty
    // measure. This makes the track as long as the part.
    for (const auto& system : m_systems) {
        if (!system->GetMeasureOf(track))
            track->AppendMeasure(std::make_unique<CMidiMeasure>(NewObjectId()), system.get());
    }
    // Stored only after the track is listed and has its measures, so a failed append leaves the
    // member null and the next call tries again.
    m_drumTrack = track;
    track->FillDrumTrack(GetSystem(0));
    return track;
}

void CMidiPart::SplitFirstTrackByChannel(bool perChannel) {
    CMidiTrack* first = GetTrack(0);
    if (!first || m_systems.empty())
        return;
    // Indexed by channel 0-15. Entries stay null for channels without a track, and the fallback
    // track is passed along with the table.
    std::vector<CMidiTrack*> targets(16, nullptr);
    CMidiMetaEOT* endEvent = first->GetEndOfTrack();
    // New tracks end where the first track ends; without an end event there, they end with the
    // part.
    int32_t end = endEvent ? endEvent->GetTime() : GetEndTick();
    auto newTrack = [this, end](int index) {
        auto created = std::make_unique<CMidiTrack>(NewObjectId(), this, false);
        CMidiTrack* track = created.get();
        InsertTrack(index, std::move(created));
        for (const auto& system : m_systems) {
            if (!system->GetMeasureOf(track))
                track->AppendMeasure(std::make_unique<CMidiMeasure>(NewObjectId()), system.get());
        }
        track->SetEndOfTrack(end);
        return track;
    };
    CMidiTrack* fallback = first;
    if (perChannel) {
        // Channels in ascending order, whatever the order of the instruments.
        std::vector<bool> used(16, false);
        // An instrument listed with a count of 0 creates no track. The mask keeps the channel
        // inside the 16 entries.
        for (const auto& [instrument, count] : first->GetInstrumentUses()) {
            if (count > 0)
                used[size_t(instrument->GetChannel() & 0x0F)] = true;
        }
        for (int channel = 0; channel < 16; ++channel) {
            if (!used[size_t(channel)])
                continue;
            // Counts the tracks already made for lower channels to find the insertion position.
            // With channels 0, 3 and 9 in use, they go to track indexes 1, 2 and 3, directly after
            // the first track and ahead of the tracks that were there.
            int below = int(
                std::count_if(targets.begin(), targets.begin() + channel, [](CMidiTrack* t) { return t; }));
            targets[size_t(channel)] = newTrack(1 + below);
        }
        // Index 1 is the track of the lowest channel in use, if one was made. A part that still
        // has a single track falls back to the first track itself.
        fallback = GetTrackCount() >= 2 ? GetTrack(1) : first;
    } else {
        // Without a split by channel, one track at the end of the list takes all sixteen channels.
        CMidiTrack* all = newTrack(GetTrackCount());
        std::fill(targets.begin(), targets.end(), all);
        fallback = all;
    }
    first->SplitEventsToTracks(targets, fallback);
}

// ---- Systems

CMidiSystem* CMidiPart::GetSystem(int i) const {
    return i >= 0 && i < GetSystemCount() ? m_systems[size_t(i)].get() : nullptr;
}

int CMidiPart::GetSystemIndex(const CMidiSystem* system) const {
    if (!system)
        return -1;
    // As with tracks, the stored index is verified against the list, so a removed or foreign
    // system gives -1.
    int index = system->GetIndex();
    return GetSystem(index) == system ? index : -1;
}

CMidiSystem* CMidiPart::FindSystemById(int32_t id) const {
    for (const auto& system : m_systems) {
        if (system->GetId() == id)
            return system.get();
    }
    return nullptr;
}

void CMidiPart::RenumberSystems(int from) {
    for (int i = std::max(from, 0); i < GetSystemCount(); ++i)
        m_systems[size_t(i)]->m_index = i;
}

CMidiSystem* CMidiPart::InsertSystem(int32_t id, int index, bool forAllTracks) {
    return InsertSystemExcept(nullptr, id, index, forAllTracks);
}

CMidiSystem* CMidiPart::AppendSystem(bool forAllTracks) {
    return InsertSystem(NewObjectId(), GetSystemCount(), forAllTracks);
}

CMidiSystem* CMidiPart::InsertSystemExcept(const CMidiTrack* skip, int32_t id, int index, bool forAllTracks) {
    // An index outside the list means append, unlike InsertTrack, which refuses it.
    if (index < 0 || index > GetSystemCount())
        index = GetSystemCount();
    StopIfPlaying();
    auto created = std::make_unique<CMidiSystem>(id, this);
    CMidiSystem* system = created.get();
    // The system is listed, numbered and given its start tick before measures are added, so each
    // track inserts its measure into a system that already has its place in time.
    m_systems.insert(m_systems.begin() + index, std::move(created));
    RenumberSystems(index);
    system->RecomputeStartTicks();

    bool linkedPart = GetScorePart() != nullptr;
    for (const auto& track : m_tracks) {
        if (track.get() == skip)
            continue;
        // With forAllTracks each track except the skipped one gets an empty measure. Otherwise
        // only tracks without a staff in a linked part do, as no score measure will supply one for
        // them. An unlinked part then adds none.
        if (forAllTracks || (linkedPart && !track->GetStaff()))
            track->InsertMeasure(index, std::make_unique<CMidiMeasure>(NewObjectId()), system);
    }
    return system;
}

// Hands the system to the caller, or returns null when it is not listed here. The list is closed
// up and later start ticks are corrected before the measures are taken out of their tracks.
std::unique_ptr<CMidiSystem> CMidiPart::RemoveSystem(CMidiSystem* system, bool forAllTracks) {
    int index = GetSystemIndex(system);
    if (index < 0)
        return nullptr;
    StopIfPlaying();
    std::unique_ptr<CMidiSystem> removed = std::move(m_systems[size_t(index)]);
    m_systems.erase(m_systems.begin() + index);
    removed->m_index = -1;
    RenumberSystems(index);
    // After the erase, this index holds the system that followed; there is none when the last
    // system was removed.
    if (CMidiSystem* next = GetSystem(index))
        next->RecomputeStartTicks();
    // No longer listed, the system must not reach back into a part that may die before it.
    removed->m_part = nullptr;

    bool linkedPart = GetScorePart() != nullptr;
    for (int slot = 0; slot < removed->GetSlotCount(); ++slot) {
        CMidiMeasure* measure = removed->GetMeasure(slot);
        // A slot can be empty, or hold a measure that belongs to no track.
        if (!measure || !measure->GetTrack())
            continue;
        // This is the counterpart of the rule on insertion: without forAllTracks, only measures of
        // a linked part that have no score measure go with the system. The measure returned by
        // RemoveMeasure is dropped at once.
        if (forAllTracks || (linkedPart && !measure->GetScoreMeasure()))
            measure->GetTrack()->RemoveMeasure(measure, false).reset();
    }
    return removed;
}

int64_t CMidiPart::SystemsNeededFor(int32_t tick, bool atEnd, int64_t length) const {
    // A system's end tick lies just outside it, so holding tick 3840 takes an end of at least
    // 3841. With atEnd, an end of 3840 is enough.
    int64_t target = int64_t(tick) + (atEnd ? 0 : 1);
    int64_t end = m_systems.empty() ? 0 : GetLastSystem()->GetEndTick();
    if (!m_systems.empty() && (target <= end))
        return 0;
    // A system of length 0 counts as one tick, so that the count stays finite.
    length = std::max<int64_t>(length, 1);
    // An empty part needs one system in any case, and reach already includes that first one.
    int64_t needed = m_systems.empty() ? 1 : 0;
    int64_t reach = end + (m_systems.empty() ? length : 0);
    // Divides rounding up. With end 1920, length 1920 and tick 3840 the target is 3841, so (1921 +
    // 1919) / 1920 gives 2 more systems; with atEnd the target is 3840 and 1 is enough.
    if (target > reach)
        needed += (target - reach + length - 1) / length;
    // Refused with -1 before anything is added, when the part would hold too many systems or its
    // end would not fit a signed 32-bit tick. The first system of an empty part is taken off the
    // count because reach contains it.
    if (GetSystemCount() + needed > kMaxSystems ||
        reach + (needed - (m_systems.empty() ? 1 : 0)) * length > INT32_MAX)
        return -1;
    return needed;
}

CMidiSystem* CMidiPart::EnsureSystemAt(int32_t tick, bool atEnd) {
    // Appended systems are 4/4 at the current resolution.
    int64_t needed = SystemsNeededFor(
        tick, atEnd, int64_t(m_midi ? m_midi->GetResolution() : CMidi::kDefaultResolution) * 4);
    if (needed < 0)
        return nullptr;
    // These systems are added directly, with no transaction; ExtendToTick is the form that takes
    // one.
    for (int64_t i = 0; i < needed; ++i)
        AppendSystem(true);
    CMidiSystem* system = FindSystemAt(tick, atEnd);
    // FindSystemAt answers with the last system even for a tick beyond the end, so the result has
    // to be checked. A system ending at 1920 takes tick 1920 only with atEnd.
    if (!system || int64_t(tick) >= int64_t(system->GetEndTick()) + (atEnd ? 1 : 0))
        return nullptr;
    return system;
}

CMidiSystem* CMidiPart::ExtendToTick(COperationTransaction* transaction, int32_t tick, bool atEnd) {
    if (CPart* scorePart = GetScorePart()) {
        // A linked part grows by score columns appended to its grid; the score link makes their partners.
        auto reaches = [&](const CMidiSystem* system) {
            return system && int64_t(tick) < int64_t(system->GetEndTick()) + (atEnd ? 1 : 0);
        };
        CMidiSystem* system = FindSystemAt(tick, atEnd);
        // Nothing is added and no undo group is opened when the part is already long enough.
        if (reaches(system))
            return system;
        CSystemManager* grid = scorePart->GetSystemManager();
        if (!grid)
            return nullptr;
        CMidiUndoGroup group(transaction, kLabelInsertBarline);
        // Columns are added one at a time and the end is looked up again after each, because their
        // number is not worked out beforehand.
        while (!reaches(system)) {
            CSystem* column = GetSystemCount() < kMaxSystems
                                  ? grid->InsertSystem(transaction, grid->GetSystemCount(), false)
                                  : nullptr;
            // A column without a MIDI system would leave the end tick where it is, and the loop
            // would not finish. That case and a full part mark the group as failed.
            if (!column || !column->GetMidiSystem()) {
                group.Fail();
                return nullptr;
            }
            system = FindSystemAt(tick, atEnd);
        }
        return system;
    }
    // Appended systems copy the last system's signature (4/4 for the first).
    CMidiSystem* last = GetLastSystem();
    // The signature's length is used for the count, and the loop after the insertions makes up for
    // systems that turn out shorter.
    int64_t length = last ? last->GetSignatureMeasureLength()
                          : int64_t(m_midi ? m_midi->GetResolution() : CMidi::kDefaultResolution) * 4;
    int64_t needed = SystemsNeededFor(tick, atEnd, length);
    if (needed < 0)
        return nullptr;
    for (int64_t i = 0; i < needed; ++i) {
        if (!InsertMidiSystem(transaction, this, GetSystemCount()))
            return nullptr;
    }
    CMidiSystem* system = FindSystemAt(tick, atEnd);
    // A linked score system's length may differ from its signature: keep going while allowed.
    while (system && int64_t(tick) >= int64_t(system->GetEndTick()) + (atEnd ? 1 : 0)) {
        if (GetSystemCount() >= kMaxSystems || !InsertMidiSystem(transaction, this, GetSystemCount()))
            return nullptr;
        system = FindSystemAt(tick, atEnd);
    }
    return system;
}

// Splits multi-bar rests so that no system touched by the range from tick to tick + length still
// holds several bars, and returns the system where the range starts. For an 8-bar rest of
// 1920-tick bars from tick 0, a range at 3840 of length 1920 leaves a 2-bar rest, one plain system
// and a 5-bar rest.
CMidiSystem* CMidiPart::SplitMultiRests(COperationTransaction* transaction, int32_t tick, int32_t length) {
    CMidiSystem* system = ExtendToTick(transaction, tick, false);
    CMidiSystem* result = system;
    // A negative length counts as 0. The system at tick is then still split if it is a multi-rest.
    const int64_t end = int64_t(tick) + std::max(length, int32_t(0));
    // A system of the given bars inserted after index, with undo; null when the part is full or it fails.
    auto insertAfter = [&](int index, int32_t bars) -> CMidiSystem* {
        if (GetSystemCount() >= kMaxSystems)
            return nullptr;
        CMidiSystem* inserted = InsertMidiSystem(transaction, this, index + 1);
        if (inserted && bars > 0)
            inserted->SetMultiRest(transaction, bars);
        return inserted;
    };
    // Runs on while the range reaches past this system or the system is itself a multi-rest. A
    // null system, from a failed extension or insertion, ends it.
    while (system && (end > system->GetEndTick() || system->HasMultiRest())) {
        const int index = GetSystemIndex(system);
        if (system->HasMultiRest()) {
            const int32_t bars = system->GetMeasureCount();
            const int32_t measureLength = system->GetMeasureLength();
            // The number of whole bars ahead of the range. A rest whose bars have no length counts
            // none, which avoids a division by zero.
            const int64_t before =
                measureLength < 1 ? 0 : (int64_t(tick) - system->GetStartTick()) / measureLength;
            if (before > 0 && before < bars) {
                // The bars before the range stay this system's rest; the rest of it moves to a new system,
                // which the next round splits again.
                system->SetMultiRest(transaction, int32_t(before));
                system = insertAfter(index, bars - int32_t(before));
                // The range now starts in the new system, so that becomes the result, or null when
                // the insertion failed.
                result = system;
                continue;
            }
            // The range starts in the first bar: that bar becomes a plain system and the bars after it stay
            // a rest of their own.
            system->ClearMultiRest(transaction);
            if (bars > 1 && !insertAfter(index, bars - 1))
                break;
        }
        // The range ends in this system, or at its end.
        if (end <= system->GetEndTick())
            break;
        CMidiSystem* next = system->GetNext();
        // Past the last system, a plain one is added (0 bars sets no rest) until the range is
        // covered.
        system = next ? next : insertAfter(index, 0);
    }
    return result;
}

void CMidiPart::SortAllTracks(int mode) {
    for (const auto& track : m_tracks)
        track->SortAllMeasures(mode);
}

bool CMidiPart::HasMarked() const {
    // The part's own mark counts as well as one inside a track.
    return IsMarked() ||
           std::any_of(m_tracks.begin(), m_tracks.end(), [](const auto& t) { return t->HasMarked(); });
}

void CMidiPart::RedistributeAllTracks(int32_t oldTicksPerQuarter) {
    // Start ticks are recomputed before the tracks redistribute their events over the systems.
    if (CMidiSystem* first = GetFirstSystem())
        first->RecomputeStartTicks();
    for (const auto& track : m_tracks)
        track->RedistributeEvents(oldTicksPerQuarter);
}

CMidiProgramChange* CMidiPart::FindProgramChange(int32_t tick, int32_t channel, int32_t device) const {
    CMidiProgramChange* best = nullptr;
    for (const auto& track : m_tracks) {
        CMidiProgramChange* found = track->FindProgramChange(tick, channel, device);
        // The latest change of all tracks wins. On equal times the strict comparison keeps the one
        // from the track with the lower index.
        if (found && (!best || found->GetTime() > best->GetTime()))
            best = found;
    }
    return best;
}

CMidiProgramChange* CMidiPart::FindProgramChangeFor(const CMidiTrackEvent* event, int32_t channel,
                                                    int32_t device) const {
    if (!event)
        return nullptr;
    int32_t tick = event->GetTime();
    // The event's own track goes first, even when another track has a later program change; the
    // whole part is searched only when the own track has none.
    if (CMidiTrack* own = event->GetTrack()) {
        if (CMidiProgramChange* found = own->FindProgramChange(tick, channel, device))
            return found;
    }
    return FindProgramChange(tick, channel, device);
}

CMidiInstrument* CMidiPart::GetInstrumentFor(const CMidiTrackEvent* event, int32_t channel,
                                             int32_t device) const {
    CMidiProgramChange* change = FindProgramChangeFor(event, channel, device);
    return change ? change->GetInstrument() : nullptr;
}

// Walks the events once and remembers the instrument of the last program change met for each
// device and channel, per track and for the whole part. Other events are moved to the remembered
// instrument; those met before any matching change keep theirs.
bool CMidiPart::ReassignInstruments(COperationTransaction* transaction) {
    CMidiUndoGroup group(transaction, kLabelChangeMidiChannel);
    // Output device and channel.
    using Key = std::pair<int32_t, int32_t>;
    std::map<Key, CMidiInstrument*> partTable;
    std::vector<std::map<Key, CMidiInstrument*>> trackTables(static_cast<size_t>(GetTrackCount()));
    // The system list, not the play order: every event is met once, in its own measure.
    CMidiFlatIterator iterator(true, this, nullptr);
    iterator.Seek(0, 0);
    while (iterator.Step()) {
        const tagMidiPosition& position = iterator.GetPosition();
        auto* event = dynamic_cast<CMidiEvent*>(position.event);
        CMidiInstrument* instrument = event ? event->GetInstrument() : nullptr;
        const int trackIndex = event ? GetTrackIndex(event->GetTrack()) : -1;
        // Passes over steps without an event or instrument, events of tracks not listed here, and
        // positions that carry a measure.
        if (!instrument || trackIndex < 0 || position.measure)
            continue;
        const Key key{instrument->GetDevice(), int32_t(instrument->GetChannel())};
        auto& trackTable = trackTables[size_t(trackIndex)];
        if (dynamic_cast<CMidiProgramChange*>(event)) {
            // Entered in both tables: a change on channel 3 in track 1 also serves channel 3
            // events in track 2, until track 2 has a change of its own.
            trackTable[key] = instrument;
            partTable[key] = instrument;
            continue;
        }
        auto found = trackTable.find(key);
        CMidiInstrument* wanted = found != trackTable.end() ? found->second : nullptr;
        if (!wanted) {
            auto inPart = partTable.find(key);
            wanted = inPart != partTable.end() ? inPart->second : nullptr;
        }
        // Events that already have the wanted instrument record nothing. The first refusal fails
        // the whole group.
        if (wanted && wanted != instrument && !event->ChangeInstrument(transaction, wanted)) {
            group.Fail();
            return false;
        }
    }
    return true;
}

// ---- Time positions

int32_t CMidiPart::GetFirstMeasureNumber(const CMidiSystem* system) const {
    if (m_systems.empty())
        return 0;
    int index = GetSystemIndex(system);
    if (index < 0)
        return -1;
    // Measure numbers start at 0 and a system can count for several. With systems of 1, 4 and 1
    // measures, the third starts at measure 5.
    int64_t number = 0;
    for (int i = 0; i < index; ++i)
        number += m_systems[size_t(i)]->GetMeasureCount();
    return ClampToInt32(number);
}

int32_t CMidiPart::GetMeasureIndex(const CMidiSystem* system) const {
    // Checking the part first gives -1 for a foreign or null system even when this part is empty,
    // where GetFirstMeasureNumber would answer 0.
    if (!system || system->GetPart() != this)
        return -1;
    return GetFirstMeasureNumber(system);
}

CMidiSystem* CMidiPart::FindSystemAt(int32_t tick, bool atEnd) const {
    if (m_systems.empty())
        return nullptr;
    // Start ticks rise along the list: a binary search finds the last system that starts (+1) at or before
    // tick.
    int64_t adjusted = int64_t(tick) - (atEnd ? 1 : 0);
    auto after = std::upper_bound(
        m_systems.begin(), m_systems.end(), adjusted,
        [](int64_t t, const std::unique_ptr<CMidiSystem>& s) { return t < s->GetStartTick(); });
    // A tick before the first start gives the first system, and one past the end gives the last,
    // so callers that need the tick inside must compare it with the end.
    if (after == m_systems.begin())
        return m_systems.front().get();
    return (after - 1)->get();
}

// Walks from a system expected to be close instead of searching the list; a hint that is null or
// not listed here falls back to FindSystemAt.
CMidiSystem* CMidiPart::FindSystemNear(CMidiSystem* hint, int32_t tick, bool atEnd) const {
    if (!hint || GetSystemIndex(hint) < 0)
        return FindSystemAt(tick, atEnd);
    int64_t adjust = atEnd ? 1 : 0;
    if (int64_t(tick) >= hint->GetStartTick() + adjust) {
        CMidiSystem* system = hint;
        for (CMidiSystem* next = system->GetNext(); next && next->GetStartTick() + adjust <= tick;
             next = next->GetNext())
            system = next;
        return system;
    }
    CMidiSystem* found = hint;
    // Going back, the earliest system whose end still lies beyond the tick is kept. For tick 1920
    // a system ending at 1920 is too early, but with atEnd it is the one wanted.
    for (CMidiSystem* system = hint; system; system = system->GetPrevious()) {
        if (int64_t(system->GetEndTick()) + adjust > tick)
            found = system;
        else
            break;
    }
    return found;
}

int32_t CMidiPart::GetEndTick() const {
    return m_systems.empty() ? 0 : GetLastSystem()->GetEndTick();
}

int32_t CMidiPart::GetMeasureCount() const {
    if (m_systems.empty())
        return 0;
    return ClampToInt32(int64_t(GetFirstMeasureNumber(GetLastSystem())) + GetLastSystem()->GetMeasureCount());
}

// All three results start at 0. With two one-measure 4/4 systems of 1920 ticks, tick 2500 lies 580
// into the second, which gives measure 1, beat 1, tick 100.
void CMidiPart::TickToMeasureBeat(int32_t tick, int32_t& measure, int32_t& beat, int32_t& tickInBeat) const {
    measure = beat = tickInBeat = 0;
    if (m_systems.empty())
        return;
    int64_t number = 0;
    CMidiSystem* system = GetFirstSystem();
    while (tick >= system->GetEndTick()) {
        CMidiSystem* next = system->GetNext();
        // A tick beyond the part stays with the last system and is counted on in measures of its
        // length: in the same two systems, tick 6000 lies 4080 into the last one and gives measure
        // 3, tick 240.
        if (!next)
            break;
        number += system->GetMeasureCount();
        system = next;
    }
    int64_t rest = int64_t(tick) - system->GetStartTick();
    int64_t length = system->GetMeasureLength();
    if (length > 0 && rest >= length) {
        number += rest / length;
        rest %= length;
    }
    int64_t beatLength = system->GetBeatLength();
    measure = ClampToInt32(number);
    if (beatLength > 0) {
        beat = ClampToInt32(rest / beatLength);
        tickInBeat = ClampToInt32(rest % beatLength);
    } else {
        // Without a beat length the whole rest is returned as ticks in beat 0.
        tickInBeat = ClampToInt32(rest);
    }
}

// The way back from TickToMeasureBeat: n counts the measures still to pass, a the beats, and sum
// collects the length of the measures passed. Negative input or a part without systems gives 0.
int32_t CMidiPart::MeasureBeatToTick(int32_t measure, int32_t beat, int32_t tick) const {
    if (measure < 0 || beat < 0 || tick < 0 || m_systems.empty())
        return 0;
    int64_t n = measure;
    int64_t a = beat;
    int64_t sum = 0;
    auto numeratorOf = [](const CMidiSystem* s) -> int64_t {
        // A numerator of 0 or less counts as 4, which keeps the division further down defined.
        return s->GetNumerator() > 0 ? s->GetNumerator() : 4;
    };
    for (CMidiSystem* system = GetFirstSystem(); system; system = system->GetNext()) {
        // All measures are used up at the start of this system, so the remaining beats are
        // measured in its beat length.
        if (n < 1)
            return ClampToInt32(tick + sum + a * system->GetBeatLength());
        int64_t left = system->GetMeasureCount();
        int64_t length = system->GetMeasureLength();
        int64_t numerator = numeratorOf(system);
        for (;;) {
            while (left > 0 && n > 0) {
                --left;
                --n;
                sum += length;
            }
            if (n != 0 || a < numerator)
                break;
            // The beat overflows into the next measure, of this system while it has one left.
            n = 1;
            // With one-measure 4/4 systems of 1920 ticks, measure 1 and beat 5 pass the first
            // system, turn into one more measure and beat 1, and end at 3840 + 480 = 4320.
            a -= numerator;
            if (left == 0)
                break;
        }
    }
    CMidiSystem* last = GetLastSystem();
    int64_t length = last->GetMeasureLength();
    int64_t numerator = numeratorOf(last);
    // Measures beyond the last system take its length: measure 3 in a part with a single 1920-tick
    // measure has 2 left, giving 1920 + 3840 = 5760. Surplus beats become measures for one more
    // round.
    while (n > 0) {
        sum += length * n;
        // Stops at the largest tick before another round can add to the sum.
        if (sum > INT32_MAX)
            return INT32_MAX;
        if (a < numerator)
            break;
        n = a / numerator;
        a %= numerator;
    }
    return ClampToInt32(tick + sum + a * last->GetBeatLength());
}

bool CMidiPart::UsesRawTicks() const {
    CDocumentContext* document = m_midi ? m_midi->GetDocument() : nullptr;
    // A display switch of the running program; the document's own store where no program runs.
    const IPropertiesOwner* settings = GetMidiProgramSettings();
    if (!settings && document)
        settings = document->GetSettings();
    // Without any settings store, positions are shown as measure:beat:tick.
    return settings && settings->GetSettingInt(kSettingRawTicks) == 1;
}

std::string CMidiPart::FormatTime(int32_t tick) const {
    // FormatTime and FormatMeasureBeatTick call each other, but each does so only in the mode that
    // the other completes itself, so the calls end after one step. Both must test the same
    // setting.
    if (UsesRawTicks())
        return std::to_string(uint32_t(tick));
    int32_t measure = 0;
    int32_t beat = 0;
    int32_t rest = 0;
    TickToMeasureBeat(tick, measure, beat, rest);
    return FormatMeasureBeatTick(measure, beat, rest);
}

std::string CMidiPart::FormatMeasureBeatTick(int32_t measure, int32_t beat, int32_t tick) const {
    if (UsesRawTicks())
        return FormatTime(MeasureBeatToTick(measure, beat, tick));
    // Three 32-bit numbers of at most 10 digits, two colons and the terminating zero need 33
    // bytes.
    char buffer[48];
    // Measure and beat are shown from 1 but the tick from 0, padded to four digits, so the very
    // start reads 1:1:0000.
    std::snprintf(buffer, sizeof buffer, "%u:%u:%04u", unsigned(measure + 1), unsigned(beat + 1),
                  unsigned(tick));
    return buffer;
}

int32_t CMidiPart::ParseTickText(const std::string& text) const {
    if (UsesRawTicks()) {
        size_t pos = 0;
        SkipSpaces(text, pos);
        int64_t value = 0;
        bool digits = ReadNumber(text, pos, value);
        if (value < 0)
            return -1;
        if (!digits)
            value = 0;
        // Text after a number other than 0 is ignored, while 0 must be the end of the text: "12x"
        // gives 12, "" and "0" give 0, "x" and "0x" give -1.
        if (value != 0 || pos >= text.size())
            return int32_t(value);
        return -1;
    }
    int32_t measure = -1;
    int32_t beat = -1;
    int32_t tick = -1;
    // ParseTickText and ParseTime hand over to each other in opposite modes, as the two formatting
    // methods do.
    if (!ParseTime(text, measure, beat, tick))
        return -1;
    return MeasureBeatToTick(measure, beat, tick);
}

bool CMidiPart::ParseTime(const std::string& text, int32_t& measure, int32_t& beat, int32_t& tick) const {
    // On failure all three results stay at -1.
    measure = beat = tick = -1;
    if (UsesRawTicks()) {
        int32_t value = ParseTickText(text);
        if (value < 0)
            return false;
        TickToMeasureBeat(value, measure, beat, tick);
        return true;
    }
    size_t pos = 0;
    // Measure and beat must be present, but the tick may be left out and is then 0: "3:2" gives
    // measure 2, beat 1, tick 0, while "3" is refused.
    int64_t values[3] = {-1, -1, 0};
    for (int field = 0; field < 3; ++field) {
        SkipSpaces(text, pos);
        if (field > 0) {
            if (pos >= text.size() || text[pos] != ':')
                break;
            ++pos;
            SkipSpaces(text, pos);
        }
        int64_t value = 0;
        if (!ReadNumber(text, pos, value)) {
            if (value < 0)
                return false; // a number that does not fit 32 bits
            break;
        }
        values[field] = value;
    }
    // Catches missing fields, still at -1, together with a typed 0, since both numbers are typed
    // from 1.
    if (values[0] < 1 || values[1] < 1)
        return false;
    measure = int32_t(values[0] - 1);
    beat = int32_t(values[1] - 1);
    tick = int32_t(values[2]);
    return true;
}

// ---- Recursive selection operations

void CMidiPart::SelectAll(bool self) {
    if (self)
        Select();
    for (const auto& track : m_tracks)
        track->SelectAll(self);
}

void CMidiPart::DeselectAll(bool self) {
    for (const auto& track : m_tracks)
        track->DeselectAll(self);
    if (self)
        Deselect();
}

void CMidiPart::MarkTimeRange(int32_t start, int32_t end, uint32_t mask) {
    // A range starting at or after the end of the part is replaced by -1, -1. The part is marked
    // in either case.
    if (start < GetEndTick())
        SetMarkedRange(start, end);
    else
        SetMarkedRange(-1, -1);
    Mark();
    // The tracks receive the range as read back from the part, so they work with what was stored
    // and not with the raw arguments.
    for (const auto& track : m_tracks)
        track->MarkTimeRange(GetMarkedStart(), GetMarkedEnd(), mask);
}

void CMidiPart::MarkAll(bool self) {
    // Marking everything drops an earlier time range, whether or not the part itself is to be
    // marked.
    ClearMarkedRange();
    if (self)
        Mark();
    for (const auto& track : m_tracks)
        track->MarkAll(self);
}

void CMidiPart::UnmarkAll(bool self) {
    ClearMarkedRange();
    for (const auto& track : m_tracks)
        track->UnmarkAll(self);
    if (self)
        Unmark();
}

void CMidiPart::SetFlaggedAll(bool value, bool self) {
    for (const auto& track : m_tracks)
        track->SetFlaggedAll(value, self);
    if (self)
        SetFlagged(value);
}

void CMidiPart::FlagMarkedAll(bool self) {
    for (const auto& track : m_tracks)
        track->FlagMarkedAll(self);
    if (self)
        FlagMarked();
}

// Chooses what to play in a linked part: the first unbroken run of marked columns, or the score
// part's full order when none is marked. With columns 2, 3 and 6 marked, only 2 and 3 are played.
// An unlinked part gives null.
std::unique_ptr<CPlayOrder> CMidiPart::CreatePlayOrder() const {
    CPart* scorePart = GetScorePart();
    if (!scorePart)
        return nullptr;
    CSystemManager* grid = scorePart->GetSystemManager();
    auto playOrder = std::make_unique<CPlayOrder>();
    bool inRun = false;
    for (CSystem* system = grid ? grid->GetFirstSystem() : nullptr; system; system = system->GetNext()) {
        if (!system->HasMarkedMeasure()) {
            if (inRun)
                break;
            continue;
        }
        inRun = true;
        playOrder->Append(grid->IndexOfSystem(system), system, 0);
    }
    if (playOrder->IsEmpty())
        scorePart->BuildPlayOrder(*playOrder);
    return playOrder;
}

// ---- Styles

CMidiStylesGroup& CMidiPart::GetStylesGroup() {
    // Created on first use. While the member is null, InsertTrack has no styles to copy.
    if (!m_styles)
        m_styles = std::make_unique<CMidiStylesGroup>();
    return *m_styles;
}

namespace {
// The tracks that play styles: all but the conductor and the drum track.
std::vector<CMidiTrack*> StyledTracks(const CMidiPart& part) {
    // Returns a list of its own, so the caller's loop does not depend on the part's track list.
    std::vector<CMidiTrack*> tracks;
    for (int i = 0; i < part.GetTrackCount(); ++i) {
        CMidiTrack* track = part.GetTrack(i);
        if (track && !track->IsConductor() && !track->IsDrumTrack())
            tracks.push_back(track);
    }
    return tracks;
}
} // namespace

void CMidiPart::AddStyle(CMidiStyle* style) {
    // A null style is ignored. Any other goes to the part's group, from which later tracks copy,
    // and to each styled track present now.
    if (!style)
        return;
    GetStylesGroup().AddStyle(style);
    for (CMidiTrack* track : StyledTracks(*this))
        track->ApplyStyle(style);
}

void CMidiPart::RemoveStyle(int32_t kind) {
    // Taken from the present tracks and then from the part's group, so that tracks inserted
    // afterwards do not receive it again.
    for (CMidiTrack* track : StyledTracks(*this))
        track->RemoveStyle(kind);
    GetStylesGroup().RemoveStyle(kind);
}

void CMidiPart::RefreshStyles() {
    for (CMidiTrack* track : StyledTracks(*this))
        track->RefreshStyles();
}
