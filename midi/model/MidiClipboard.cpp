#include "midi/model/MidiClipboard.h"

#include <algorithm>
#include <set>
#include <utility>

#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiEvent.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/structure/Staff.h"
#include "score/undo/OperationTransaction.h"

namespace {

// The end of track belongs to its track and a time signature to its system's meter, which the clipboard
// systems carry: neither is content.
bool IsMeterOrEnd(const CMidiTrackEvent* event) {
    return event->IsEndOfTrack() || (event->GetStatusValue() == CMidiTrackEvent::kStatusMeta &&
                                     event->GetSubType() == CMidiTrackEvent::kMetaTimeSignature);
}

// Events that never travel through the clipboard on their own: note-offs follow their notes, the pieces
// after the first of a tie chain travel with the chain, and the meter and end events.
bool FollowsOtherEvent(const CMidiTrackEvent* event) {
    if (event->IsNoteOff() || IsMeterOrEnd(event))
        return true;
    auto* note = dynamic_cast<const CMidiNote*>(event);
    return note && note->GetTiedFrom();
}

CMidiInstrument* InstrumentOf(const CMidiTrackEvent* event) {
    if (auto* channelEvent = dynamic_cast<const CMidiEvent*>(event))
        return channelEvent->GetInstrument();
    if (auto* name = dynamic_cast<const CMidiInstrumentNameText*>(event))
        return name->GetInstrument();
    return nullptr;
}

void SetInstrumentOf(CMidiTrackEvent* event, CMidiInstrument* instrument) {
    if (auto* channelEvent = dynamic_cast<CMidiEvent*>(event))
        channelEvent->SetInstrument(instrument);
    else if (auto* name = dynamic_cast<CMidiInstrumentNameText*>(event))
        name->SetInstrument(instrument);
}

// An event of a range edit, found again by its id before it is handled: handling one event may destroy
// another (a generated event that leaves with its source).
struct RangeItem {
    int measureIndex;
    int32_t id;
};

// The events of a track's measures first..last (indices) that a range edit handles: every event but
// note-offs, time signatures and the end of track, notes by the first piece of their tie chain (each chain
// once).
std::vector<RangeItem> CollectRange(CMidiTrack* track, int first, int last) {
    std::vector<RangeItem> items;
    std::set<const CMidiTrackEvent*> seen;
    for (int m = std::max(first, 0); m <= last && m < track->GetMeasureCount(); ++m) {
        CMidiMeasure* measure = track->GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            CMidiTrackEvent* event = measure->GetEvent(i);
            if (event->IsNoteOff() || (event->GetStatusValue() == CMidiTrackEvent::kStatusMeta &&
                                       event->GetSubType() == CMidiTrackEvent::kMetaTimeSignature))
                continue;
            if (auto* note = dynamic_cast<CMidiNote*>(event))
                event = note->GetFirstTiedNote();
            if (!seen.insert(event).second)
                continue;
            CMidiMeasure* home = event->GetMeasure();
            items.push_back({home ? track->GetMeasureIndex(home) : -1, event->GetId()});
        }
    }
    return items;
}

CMidiTrackEvent* FindItem(const CMidiTrack* track, const RangeItem& item) {
    CMidiMeasure* measure = track->GetMeasure(item.measureIndex);
    return measure ? measure->FindEventById(item.id) : nullptr;
}

// Calls visit(event, target track) for every event of the content's tracks that have a target track, in
// track and measure order; stops and answers false as soon as visit does.
template <typename Visit>
bool ForEachMappedEvent(CMidiPart* content, const std::map<const CMidiTrack*, CMidiTrack*>& tracks,
                        Visit visit) {
    for (int t = 0; t < content->GetTrackCount(); ++t) {
        CMidiTrack* track = content->GetTrack(t);
        auto mapped = tracks.find(track);
        if (mapped == tracks.end())
            continue;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            CMidiMeasure* measure = track->GetMeasure(m);
            for (int i = 0; i < measure->GetEventCount(); ++i)
                if (!visit(measure->GetEvent(i), mapped->second))
                    return false;
        }
    }
    return true;
}

} // namespace

CMidiClipboard::CMidiClipboard() = default;

CMidiClipboard::~CMidiClipboard() {
    // The content's events name the list's instruments: the content goes first.
    m_content.reset();
    m_instruments.reset();
}

bool CMidiClipboard::IsEmpty() const {
    const CMidiPart* part = m_content ? m_content->GetPart(0) : nullptr;
    return !part || part->GetTrackCount() == 0;
}

bool CMidiClipboard::Copy(CMidiPart* source) {
    CMidi* midi = source ? source->GetMidi() : nullptr;
    if (!midi || source->GetTrackCount() == 0)
        return false;
    // The range of systems and tracks holding flagged events.
    int firstSystem = -1, lastSystem = -1, firstTrack = -1, lastTrack = -1;
    for (int s = 0; s < source->GetSystemCount(); ++s) {
        CMidiSystem* system = source->GetSystem(s);
        for (int t = 0; t < source->GetTrackCount(); ++t) {
            CMidiMeasure* measure = system->GetMeasure(t);
            if (!measure || !measure->HasFlagged())
                continue;
            if (firstSystem < 0)
                firstSystem = s;
            lastSystem = s;
            firstTrack = firstTrack < 0 ? t : std::min(firstTrack, t);
            lastTrack = std::max(lastTrack, t);
        }
    }
    if (firstSystem < 0)
        return false;

    auto instruments = std::make_unique<CMidiInstrumentList>();
    auto content = std::make_unique<CMidi>();
    content->SetOwnInstrumentList(instruments.get());
    instruments->SetMidi(content.get());
    std::map<const CMidiInstrument*, CMidiInstrument*> instrumentMap;
    std::map<const CMidiInstrument*, int32_t> voices;
    // Every instrument of the document in use gets a copy, in list order; one that only the source's events
    // know (outside the list) gets its copy when met.
    auto copyOf = [&](CMidiInstrument* instrument) -> CMidiInstrument* {
        if (!instrument)
            return nullptr;
        if (auto found = instrumentMap.find(instrument); found != instrumentMap.end())
            return found->second;
        std::unique_ptr<CMidiInstrument> clone = instrument->Clone();
        CMidiInstrument* copy = clone.get();
        instruments->Add(std::move(clone));
        int32_t voice = -1;
        if (!instrument->GetStaffLink(&voice))
            voice = -1;
        instrumentMap[instrument] = copy;
        voices[copy] = voice;
        return copy;
    };
    if (CMidiInstrumentList* list = midi->GetInstrumentList()) {
        for (int i = 0; i < list->GetCount(); ++i) {
            if (list->GetAt(i)->GetEventUseCount() > 0)
                copyOf(list->GetAt(i));
        }
    }

    auto ownedPart = std::make_unique<CMidiPart>(source->GetId(), content.get());
    CMidiPart* part = ownedPart.get();
    if (!content->InsertPart(0, std::move(ownedPart)))
        return false;
    content->SetResolutionValue(midi->GetResolution());
    if (!part->InsertTrack(0, std::make_unique<CMidiTrack>(source->GetTrack(0)->GetId(), part, true)))
        return false;
    // Clipboard track → source track.
    std::vector<std::pair<CMidiTrack*, CMidiTrack*>> tracks{{part->GetTrack(0), source->GetTrack(0)}};
    for (int t = firstTrack; t <= lastTrack; ++t) {
        if (t == 0)
            continue;
        CMidiTrack* sourceTrack = source->GetTrack(t);
        if (!part->AppendTrack(std::make_unique<CMidiTrack>(sourceTrack->GetId(), part)))
            return false;
        tracks.emplace_back(part->GetTrack(part->GetTrackCount() - 1), sourceTrack);
    }
    for (int s = firstSystem; s <= lastSystem; ++s) {
        if (!part->InsertSystemCopy(source->GetSystem(s), s - firstSystem))
            return false;
    }

    for (const auto& [clipTrack, sourceTrack] : tracks) {
        for (int s = firstSystem; s <= lastSystem; ++s) {
            CMidiMeasure* from = source->GetSystem(s)->GetMeasureOf(sourceTrack);
            CMidiMeasure* to = part->GetSystem(s - firstSystem)->GetMeasureOf(clipTrack);
            if (!from || !to)
                continue;
            for (int i = 0; i < from->GetEventCount(); ++i) {
                CMidiTrackEvent* event = from->GetEvent(i);
                if (!event->IsFlagged() || event->GetGeneratingGroup() || FollowsOtherEvent(event))
                    continue;
                std::unique_ptr<CMidiTrackEvent> clone = event->Clone();
                if (!clone)
                    continue;
                const int32_t time = event->GetNotatedTimeInMeasure();
                clone->SetTimes(time, time);
                SetInstrumentOf(clone.get(), copyOf(InstrumentOf(event)));
                auto* note = dynamic_cast<CMidiNote*>(clone.get());
                const int32_t length = note ? static_cast<CMidiNote*>(event)->GetTiedDuration(true) : 0;
                if (!to->AddEvent(std::move(clone)))
                    return false;
                // The chain's whole written length; the track splits it again at bar lines.
                if (note && !clipTrack->SetNoteDuration(note, length))
                    return false;
            }
        }
    }

    // The content is complete: it replaces the old one.
    m_content.reset();
    m_instruments = std::move(instruments);
    m_content = std::move(content);
    m_instrumentMap = std::move(instrumentMap);
    m_instrumentVoices = std::move(voices);
    m_firstTrackIndex = firstTrack;
    bool any = false;
    int32_t start = 0, end = 0;
    for (int t = 0; t < part->GetTrackCount(); ++t) {
        CMidiTrack* track = part->GetTrack(t);
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            CMidiMeasure* measure = track->GetMeasure(m);
            for (int i = 0; i < measure->GetEventCount(); ++i) {
                CMidiTrackEvent* event = measure->GetEvent(i);
                if (FollowsOtherEvent(event))
                    continue;
                // A note reaches to the end of its chain.
                const int32_t time = event->GetNotatedTime();
                auto* note = dynamic_cast<CMidiNote*>(event);
                const int32_t last = note ? time + note->GetTiedDuration(true) : time;
                start = any ? std::min(start, time) : time;
                end = any ? std::max(end, last) : last;
                any = true;
            }
        }
    }
    m_start = start;
    m_length = end - start;
    return true;
}

bool CMidiClipboard::Begin(CMidiPart* part, uint32_t label) {
    CMidi* midi = part ? part->GetMidi() : nullptr;
    if (!midi)
        return false;
    m_touched.clear();
    m_transaction = midi->GetTransaction();
    m_noteTransaction = m_transaction;
    if (m_transaction)
        m_transaction->Begin(label);
    if (part->GetScorePart()) {
        // Note changes of a score-linked part are applied at once and not recorded: the caller converts the
        // touched measures into notation afterwards, and that records the score's changes.
        m_privateTransaction =
            std::make_unique<COperationTransaction>(midi->GetDocument(), nullptr, midi->GetIdCounter());
        m_privateTransaction->Begin(label);
        m_noteTransaction = m_privateTransaction.get();
    }
    return true;
}

void CMidiClipboard::End(bool success) {
    if (m_privateTransaction) {
        if (success)
            m_privateTransaction->End();
        else
            m_privateTransaction->Rollback();
        m_privateTransaction.reset();
    }
    if (m_transaction) {
        // A failed step rolls back the group when this operation opened the outermost level; inside a
        // caller's group the caller decides.
        if (!success && m_transaction->GetDepth() == 1)
            m_transaction->Rollback();
        else
            m_transaction->End();
    }
    if (success)
        SortTouched();
    else
        m_touched.clear();
    m_transaction = nullptr;
    m_noteTransaction = nullptr;
}

void CMidiClipboard::Touch(CMidiMeasure* measure) {
    if (measure && std::find(m_touched.begin(), m_touched.end(), measure) == m_touched.end())
        m_touched.push_back(measure);
}

void CMidiClipboard::SortTouched() {
    // Measures that left their track (a rolled-back insertion) are not listed.
    std::erase_if(m_touched, [](const CMidiMeasure* m) { return !m->GetTrack() || !m->GetSystem(); });
    std::stable_sort(m_touched.begin(), m_touched.end(), [](const CMidiMeasure* a, const CMidiMeasure* b) {
        const int sa = a->GetSystem()->GetIndex(), sb = b->GetSystem()->GetIndex();
        if (sa != sb)
            return sa < sb;
        return a->GetTrack()->GetIndex() < b->GetTrack()->GetIndex();
    });
}

bool CMidiClipboard::RemoveEvent(CMidiTrackEvent* event) {
    auto* note = dynamic_cast<CMidiNote*>(event);
    if (!note)
        return event->Remove(m_transaction);
    note = note->GetFirstTiedNote();
    // Unrecorded, the chain is first cut back to its first piece so that no continuation is left behind.
    if (!IsRecording(m_noteTransaction) && !note->ChangeTiedDuration(m_noteTransaction, 0))
        return false;
    return note->Remove(m_noteTransaction);
}

bool CMidiClipboard::Delete(CMidiPart* source) {
    if (!Begin(source, kLabelCut))
        return false;
    bool ok = true;
    for (int t = 0; ok && t < source->GetTrackCount(); ++t) {
        CMidiTrack* track = source->GetTrack(t);
        for (int m = 0; ok && m < track->GetMeasureCount(); ++m) {
            CMidiMeasure* measure = track->GetMeasure(m);
            std::vector<int32_t> ids;
            for (int i = 0; i < measure->GetEventCount(); ++i) {
                CMidiTrackEvent* event = measure->GetEvent(i);
                if (event->IsFlagged() && !event->IsNoteOff() &&
                    !(dynamic_cast<CMidiNote*>(event) && static_cast<CMidiNote*>(event)->GetTiedFrom()))
                    ids.push_back(event->GetId());
            }
            for (int32_t id : ids) {
                CMidiTrackEvent* event = measure->FindEventById(id);
                if (!event || event->IsEndOfTrack())
                    continue;
                if (auto* program = dynamic_cast<CMidiProgramChange*>(event);
                    program && program->FollowsInstrument())
                    continue;
                if (event->GetGeneratingGroup()) {
                    // Generated events are made again by their group: destroyed, not recorded.
                    event->DeleteFromMeasure();
                } else if (!RemoveEvent(event)) {
                    ok = false;
                    break;
                }
                Touch(measure);
            }
        }
    }
    End(ok);
    return ok;
}

bool CMidiClipboard::Cut(CMidiPart* source) {
    return Copy(source) && Delete(source);
}

CMidiNote* CMidiClipboard::InsertNoteAt(CMidiTrack* track, const CMidiNote& pattern,
                                        CMidiInstrument* instrument, int32_t tick, int32_t length) {
    CMidiMeasure* measure = track->GetMeasureAtEnsure(m_transaction, tick, false);
    if (!measure)
        return nullptr;
    CMidiNote* note =
        InsertMidiNote(m_noteTransaction, measure, instrument, tick - measure->GetSystem()->GetStartTick(),
                       length, pattern.GetKey(), pattern.GetNotatedVelocity());
    // A staff's track writes each note into its voice: a pasted note keeps the voice it was copied from (the
    // first voice when it came from a track without staff), or the score leaves it out.
    int32_t voice = -1;
    if (track->GetStaff()) {
        auto known = m_instrumentVoices.find(pattern.GetInstrument());
        voice = known != m_instrumentVoices.end() ? known->second : pattern.GetVoice();
        if (voice < 0 || voice > 3)
            voice = 0;
    }
    for (CMidiNote* piece = note; piece; piece = piece->GetTiedTo()) {
        if (voice >= 0)
            piece->SetVoice(voice);
        Touch(piece->GetMeasure());
    }
    return note;
}

bool CMidiClipboard::ClearRange(CMidiTrack* track, int32_t from, int32_t length) {
    if (length <= 0)
        return true;
    const int64_t to = int64_t(from) + length;
    CMidiMeasure* first = track->GetMeasureAt(from, false);
    CMidiMeasure* last = track->GetMeasureAt(int32_t(to), false);
    if (!first || !last)
        return false;
    for (const RangeItem& item :
         CollectRange(track, track->GetMeasureIndex(first), track->GetMeasureIndex(last))) {
        CMidiTrackEvent* event = FindItem(track, item);
        if (!event || event->IsEndOfTrack() || dynamic_cast<CMidiProgramChange*>(event))
            continue;
        auto* note = dynamic_cast<CMidiNote*>(event);
        const int64_t start = event->GetNotatedTime();
        const int64_t end = start + (note ? note->GetTiedDuration(true) : 0);
        if ((note ? end <= from : start < from) || start >= to)
            continue;
        CMidiMeasure* measure = event->GetMeasure();
        Touch(measure);
        if (event->GetGeneratingGroup()) {
            event->DeleteFromMeasure();
            continue;
        }
        bool done = true;
        if (!note) {
            done = RemoveEvent(event);
        } else if (start < from) {
            // The head before the range stays; what passes its end comes back after it.
            done = note->ChangeTiedDuration(m_noteTransaction, int32_t(from - start)) &&
                   (end <= to ||
                    InsertNoteAt(track, *note, note->GetInstrument(), int32_t(to), int32_t(end - to)));
        } else if (end > to) {
            done = note->ChangeTimeAndDuration(m_noteTransaction, int32_t(to), int32_t(end - to));
            Touch(note->GetMeasure());
        } else {
            done = RemoveEvent(note);
        }
        if (!done)
            return false;
    }
    return true;
}

bool CMidiClipboard::ShiftRange(CMidiTrack* track, int32_t from, int32_t length) {
    if (length <= 0)
        return true;
    CMidiMeasure* first = track->GetMeasureAt(from, false);
    if (!first)
        return false;
    // Every later event moves, whichever measure holds it; the last ones first.
    std::vector<RangeItem> items =
        CollectRange(track, track->GetMeasureIndex(first), track->GetMeasureCount() - 1);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        CMidiTrackEvent* event = FindItem(track, *it);
        if (!event || event->IsEndOfTrack() || dynamic_cast<CMidiProgramChange*>(event))
            continue;
        auto* note = dynamic_cast<CMidiNote*>(event);
        const int64_t start = event->GetNotatedTime();
        const int64_t end = start + (note ? note->GetTiedDuration(true) : 0);
        if (note ? end <= from : start < from)
            continue;
        Touch(event->GetMeasure());
        if (event->GetGeneratingGroup()) {
            event->DeleteFromMeasure();
            continue;
        }
        bool done = true;
        if (!note) {
            done = event->ChangeTime(m_transaction, int32_t(start + length));
        } else if (start >= from) {
            done =
                note->ChangeTimeAndDuration(m_noteTransaction, int32_t(start + length), int32_t(end - start));
        } else {
            // A note across the position keeps its head; the rest follows the inserted room.
            done = note->ChangeTiedDuration(m_noteTransaction, int32_t(from - start)) &&
                   InsertNoteAt(track, *note, note->GetInstrument(), int32_t(from + int64_t(length)),
                                int32_t(end - from));
        }
        if (!done)
            return false;
        Touch(event->GetMeasure());
    }
    return true;
}

bool CMidiClipboard::MapInstruments(CMidiPart* target,
                                    const std::map<const CMidiTrack*, CMidiTrack*>& tracks) {
    m_instrumentMap.clear();
    CMidi* midi = target->GetMidi();
    CMidiInstrumentList* list = midi->GetInstrumentList();
    const bool withScore = midi->GetScore() != nullptr;
    return ForEachMappedEvent(m_content->GetPart(0), tracks, [&](CMidiTrackEvent* event, CMidiTrack* into) {
        CMidiInstrument* instrument = InstrumentOf(event);
        if (!instrument || m_instrumentMap.count(instrument))
            return true;
        CMidiInstrument* found = nullptr;
        if (withScore) {
            // The instrument of the same voice on the staff of the receiving track.
            auto voice = m_instrumentVoices.find(instrument);
            int32_t v = voice == m_instrumentVoices.end() ? 0 : std::max(voice->second, 0);
            if (CStaff* staff = into->GetStaff())
                found = staff->GetVoiceInstrument(v, midi->GetDocument());
        }
        if (!found && list)
            found = list->FindById(instrument->GetId());
        if (!found)
            found = InsertInstrumentWithUndo(m_transaction, midi, instrument->GetProgram(),
                                             instrument->GetDevice(), instrument->GetChannel(),
                                             instrument->IsPercussion(), instrument->GetUseNativePlayer());
        if (!found)
            return false;
        m_instrumentMap[instrument] = found;
        return true;
    });
}

bool CMidiClipboard::PlaceContent(int32_t offset, const std::map<const CMidiTrack*, CMidiTrack*>& tracks) {
    return ForEachMappedEvent(m_content->GetPart(0), tracks, [&](CMidiTrackEvent* event, CMidiTrack* target) {
        if (event->GetGeneratingGroup() || FollowsOtherEvent(event))
            return true;
        const int64_t tick64 = int64_t(offset) + event->GetNotatedTime();
        if (tick64 < 0 || tick64 > INT32_MAX)
            return false;
        const int32_t tick = int32_t(tick64);
        CMidiInstrument* instrument = nullptr;
        if (CMidiInstrument* own = InstrumentOf(event)) {
            auto found = m_instrumentMap.find(own);
            instrument = found == m_instrumentMap.end() ? nullptr : found->second;
        }
        if (auto* note = dynamic_cast<CMidiNote*>(event))
            return InsertNoteAt(target, *note, instrument, tick, note->GetTiedDuration(true)) != nullptr;
        // A key signature where the same key is in force already adds nothing (a score-linked measure could
        // not even take it: the score holds one key signature where the key changes).
        if (const auto* key = dynamic_cast<const CMidiMetaKeySignature*>(event)) {
            const auto* inForce = dynamic_cast<const CMidiMetaKeySignature*>(
                target->FindEventBefore(tick < INT32_MAX ? tick + 1 : tick, CMidiTrackEvent::kStatusMeta,
                                        CMidiTrackEvent::kMetaKeySignature));
            if (inForce && inForce->GetSharps() == key->GetSharps() && inForce->GetMode() == key->GetMode())
                return true;
        }
        // A copy that names the target's instrument inserts itself the way its kind is inserted.
        std::unique_ptr<CMidiTrackEvent> pattern = event->Clone();
        if (!pattern)
            return false;
        SetInstrumentOf(pattern.get(), instrument);
        CMidiMeasure* into = target->GetMeasureAtEnsure(m_transaction, tick, false);
        if (!into)
            return false;
        CMidiTrackEvent* inserted =
            pattern->InsertCopy(m_transaction, into, tick - into->GetSystem()->GetStartTick());
        if (!inserted)
            return false;
        Touch(inserted->GetMeasure());
        return true;
    });
}

bool CMidiClipboard::PasteSpecial(CMidiPart* target, int count, int32_t position, int firstTrack, int mode,
                                  bool merge, bool newTracks) {
    if (IsEmpty() || !target || !target->GetMidi() || count < 1 || position < 0 ||
        target->GetTrackCount() == 0)
        return false;
    const int64_t room = int64_t(m_length) * count;
    int64_t end = position;
    if (mode == kModeMix || mode == kModeReplace)
        end = position + room;
    else if (mode == kModeInsert)
        end = int64_t(target->GetEndTick()) + room;
    if (end > INT32_MAX || int64_t(position) + room > INT32_MAX)
        return false;
    if (!Begin(target, kLabelPaste))
        return false;
    auto fail = [&] {
        End(false);
        return false;
    };

    // Track map: the content's first track to the target's first; the others from the first target track
    // on (all to that one with merge), or to new tracks after the last one.
    CMidiPart* part = m_content->GetPart(0);
    std::map<const CMidiTrack*, CMidiTrack*> tracks{{part->GetTrack(0), target->GetTrack(0)}};
    // When the copied range began at the source's first track, content track 1 stood for the source's track
    // 1: pasted at the copied index, every track lands where it came from.
    int index = newTracks ? target->GetTrackCount() : firstTrack + (m_firstTrackIndex == 0 ? 1 : 0);
    for (int t = 1; t < part->GetTrackCount(); ++t) {
        if (index >= target->GetTrackCount()) {
            if (!newTracks)
                break;
            if (!AddMidiTrack(m_transaction, target, target->GetTrackCount(), ""))
                return fail();
        }
        CMidiTrack* receiving = target->GetTrack(index);
        if (!receiving)
            return fail();
        tracks[part->GetTrack(t)] = receiving;
        if (!merge)
            ++index;
    }

    // Room for the content.
    if (!target->ExtendToTick(m_transaction, int32_t(end), true) ||
        !target->AlignSystems(m_transaction, position, int32_t(room)))
        return fail();
    if (mode == kModeReplace) {
        std::set<CMidiTrack*> cleared;
        for (const auto& [from, to] : tracks) {
            if (cleared.insert(to).second && !ClearRange(to, position, int32_t(room)))
                return fail();
        }
    } else if (mode == kModeInsert) {
        for (int t = 0; t < target->GetTrackCount(); ++t) {
            if (!ShiftRange(target->GetTrack(t), position, int32_t(room)))
                return fail();
        }
    } else {
        CMidiSystem* last = target->FindSystemAt(int32_t(position + room), false);
        for (CMidiSystem* system = target->FindSystemAt(position, false); system;
             system = system->GetNext()) {
            for (const auto& [from, to] : tracks)
                Touch(system->GetMeasureOf(to));
            if (system == last)
                break;
        }
    }

    if (!MapInstruments(target, tracks))
        return fail();
    for (int k = 0; k < count; ++k) {
        if (!PlaceContent(int32_t(position + int64_t(k) * m_length - m_start), tracks))
            return fail();
    }
    End(true);
    return true;
}
