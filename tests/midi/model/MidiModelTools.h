/*
 * Walks the sequence from parts down to events and turns what it finds into text that tests can
 * compare. Dump prints the levels in their stored order and leaves each event line to
 * DescribeEvent, so two dumps differ where a value, an id or an order differs. Check goes through
 * the same tree but recomputes what the model stores, such as start ticks, marker times and
 * instrument counts, and reports each mismatch. CheckScoreLinks starts from the sequence and then
 * from the score, since a missing partner shows only from the side that lacks it. The functions
 * take the sequence as const and keep no state between calls.
 */
#pragma once

// Two tools every MIDI model test uses after its steps: a dump of the whole sequence as text (parts,
// systems, tracks, measures and events with their ids, times, values and links), and a consistency check
// that lists every broken rule of the model (empty when the model is sound).

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiOrdering.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSysExEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/model/NoteBaseChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace midi_test {

// Gives 0 for a missing object, so dump lines and problem messages can print an absent link
// without a test of their own.
inline int32_t IdOf(const CMidiObject* object) {
    return object ? object->GetId() : 0;
}

// One event as a line: its kind, id, times and values, instrument and links. End markers and the later
// pieces of a tie chain carry no id of their own (the model makes them anew whenever a chain is re-split),
// only the note they belong to.
inline std::string DescribeEvent(const CMidiTrackEvent* event) {
    std::ostringstream out;
    // Markers are handled first and return early, because their line has its own layout without
    // the leading id.
    if (const auto* marker = dynamic_cast<const CMidiDurationEndEvent*>(event)) {
        // The result is null if the start is missing or is no note. The line then prints the
        // start's id, or 0 if there is none, and the word "derived" is kept for a start that is
        // itself a later piece of a tie chain.
        const auto* start = dynamic_cast<const CMidiNote*>(marker->GetStartEvent());
        out << "off of "
            << (start && start->GetTiedFrom() ? "derived" : std::to_string(IdOf(marker->GetStartEvent())))
            << " t=" << event->GetTimeInMeasure() << " nt=" << event->GetNotatedTimeInMeasure()
            << " head=" << IdOf(marker->GetChainHeadNote());
        return out.str();
    }
    // Time-signature events, like tie pieces, are made by the model from the system's meter.
    const auto* piece = dynamic_cast<const CMidiNote*>(event);
    // Printing an id here would make two dumps differ after an edit and its undo, although the
    // music is the same.
    if ((piece && piece->GetTiedFrom()) || dynamic_cast<const CMidiTimeSignature*>(event))
        out << "derived";
    else
        out << "#" << event->GetId();
    out << " t=" << event->GetTimeInMeasure() << " nt=" << event->GetNotatedTimeInMeasure() << " ";
    // The first cast that succeeds names the event, so a type derived from another one in this
    // chain has to be tested ahead of its base.
    if (const auto* note = dynamic_cast<const CMidiNote*>(event)) {
        // Values in pairs give the played one before the slash and the notated one after it: a
        // note shortened from 100 to 40 by the overlap rule prints "dur=40/100". The tie flags
        // only tell whether a neighbour exists, while the chain entries give ids, with 0 for none.
        out << "note key=" << note->GetKey() << " vel=" << note->GetVelocity() << "/"
            << note->GetNotatedVelocity() << " rel=" << note->GetReleaseVelocity() << "/"
            << note->GetNotatedReleaseVelocity() << " dur=" << note->GetDuration() << "/"
            << note->GetNotatedDuration() << " tied=" << (note->GetTiedFrom() ? "from" : "-")
            << (note->GetTiedTo() ? "to" : "-") << " chain=" << IdOf(note->GetChainPrevious()) << ","
            << IdOf(note->GetChainNext()) << " voice=" << note->GetVoice();
    } else if (const auto* key = dynamic_cast<const CMidiKeyPressure*>(event)) {
        out << "keypressure key=" << key->GetKey() << " pressure=" << key->GetPressure();
    } else if (const auto* pressure = dynamic_cast<const CMidiChannelPressure*>(event)) {
        out << "pressure " << pressure->GetPressure();
    } else if (const auto* control = dynamic_cast<const CMidiControlEvent*>(event)) {
        out << "control " << control->GetController() << "=" << control->GetValue();
    } else if (const auto* program = dynamic_cast<const CMidiProgramChange*>(event)) {
        // The suffix separates a change that follows its instrument from one with a program of its
        // own, even if both hold the same number.
        out << "program " << program->GetProgram() << (program->FollowsInstrument() ? " auto" : "");
    } else if (const auto* bend = dynamic_cast<const CMidiPitchBend*>(event)) {
        out << "bend " << bend->GetBend();
    } else if (const auto* tempo = dynamic_cast<const CMidiTempo*>(event)) {
        out << "tempo " << tempo->GetTempo();
    } else if (dynamic_cast<const CMidiTimeSignature*>(event)) {
        // No values are printed, since the meter already appears in the line of the system.
        out << "timesig";
    } else if (const auto* keySig = dynamic_cast<const CMidiMetaKeySignature*>(event)) {
        out << "keysig " << keySig->GetSharps() << "/" << keySig->GetMode();
    } else if (const auto* text = dynamic_cast<const CMidiMetaText*>(event)) {
        out << "text" << text->GetMetaType() << " '" << text->GetText() << "'";
    } else if (dynamic_cast<const CMidiMetaEOT*>(event)) {
        out << "eot";
    } else if (const auto* number = dynamic_cast<const CMidiMetaNumber*>(event)) {
        out << "number " << number->GetNumber();
    } else if (const auto* smpte = dynamic_cast<const CMidiMetaSMPTE*>(event)) {
        // The cast prints the byte as a number; a character type would go into the stream as a
        // character.
        out << "smpte " << smpte->GetOffsetWord() << "." << int(smpte->GetOffsetByte());
    } else if (const auto* data = dynamic_cast<const CMidiMetaData*>(event)) {
        // Only the size is printed, so payloads of equal length with different bytes give the same
        // line. A test that depends on the content has to compare the data itself.
        out << "meta" << data->GetMetaType() << " bytes=" << data->GetData().size();
    } else if (const auto* sysex = dynamic_cast<const CMidiSysExEvent*>(event)) {
        out << "sysex " << sysex->GetKind() << " bytes=" << sysex->GetData().size();
    } else {
        // An event of a type not named above still leaves a line with its status, so it cannot
        // vanish from a dump.
        out << "status " << event->GetStatusValue();
    }
    // Added to the line of each channel event, whatever its kind. An event without an instrument
    // shows 0.
    if (const auto* channel = dynamic_cast<const CMidiEvent*>(event))
        out << " instr=" << IdOf(channel->GetInstrument());
    // An event a performance group generated names the group's kind.
    if (const CMidiNoteGroup* group = event->GetGeneratingGroup())
        out << " by kind " << group->GetKind();
    return out.str();
}

// The layout is read by other helpers: ValuesOf recognises events by their three leading spaces
// and instruments by the word "instrument ", and WithoutIds finds ids by prefixes such as "#",
// "chain=" and "instr=". A change to the indentation or to these words has to be made there as
// well.
inline std::string Dump(const CMidi& midi) {
    std::ostringstream out;
    out << "resolution " << midi.GetResolution() << "\n";
    // A sequence without an instrument list leaves this section out.
    if (const CMidiInstrumentList* list = midi.GetInstrumentList()) {
        // The lines are collected and sorted as text, so #10 comes before #9. That is enough to
        // give the same order whenever the same instruments exist.
        std::vector<std::string> instruments;
        for (int i = 0; i < list->GetCount(); ++i) {
            const CMidiInstrument* instrument = list->GetAt(i);
            std::ostringstream line;
            line << "instrument #" << instrument->GetId() << " ch " << int(instrument->GetChannel())
                 << " program " << int(instrument->GetProgram()) << " device " << instrument->GetDevice()
                 << (instrument->IsPercussion() ? " percussion" : "")
                 << (instrument->GetUseNativePlayer() ? " native" : "");
            instruments.push_back(line.str());
        }
        // By id: the list's own order follows the channel assignment.
        std::sort(instruments.begin(), instruments.end());
        for (const std::string& line : instruments)
            out << line << "\n";
    }
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        const CMidiPart* part = midi.GetPart(p);
        out << "part #" << part->GetId() << " name '" << part->GetName() << "' end " << part->GetEndTick()
            << "\n";
        // Systems belong to the part and are shared by its tracks, so they are printed once, ahead
        // of the tracks whose measures refer to them by index.
        for (int s = 0; s < part->GetSystemCount(); ++s) {
            const CMidiSystem* system = part->GetSystem(s);
            out << " system #" << system->GetId() << " start " << system->GetStartTick() << " length "
                << system->GetLength() << " " << system->GetNumerator() << "/" << system->GetDenominator()
                << " x" << system->GetMeasureCount() << (system->IsFree() ? "" : " fixed") << "\n";
        }
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            const CMidiTrack* track = part->GetTrack(t);
            out << " track #" << track->GetId() << " '" << track->GetName() << "'"
                << (track->IsConductor() ? " conductor" : "") << (track->IsRegular() ? "" : " drum") << "\n";
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                const CMidiMeasure* measure = track->GetMeasure(m);
                // A measure without a system prints -1 instead of an index.
                out << "  measure #" << measure->GetId() << " in system "
                    << (measure->GetSystem() ? measure->GetSystem()->GetIndex() : -1)
                    << (measure->GetRepeatLast() ? " repeat-last" : "") << "\n";
                // Events keep the order in which the measure holds them, so a change in order
                // alone also changes the dump.
                for (int e = 0; e < measure->GetEventCount(); ++e)
                    out << "   " << DescribeEvent(measure->GetEvent(e)) << "\n";
            }
        }
    }
    return out.str();
}

// Every broken rule, one per line.
inline std::string Check(const CMidi& midi) {
    // Problems are collected and not thrown or returned at the first one, so a failing test shows
    // everything that broke together.
    std::ostringstream problems;
    // These two maps count over the whole sequence and are compared at the very end. The maps
    // inside the track loop count for one track.
    std::map<const CMidiInstrument*, int32_t> eventUses;
    std::map<const CMidiInstrument*, int32_t> noteUses;
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        const CMidiPart* part = midi.GetPart(p);
        if (part->GetMidi() != &midi || part->GetPartIndex() != p)
            problems << "part " << p << " link or index\n";
        // Kept in 64 bits, so the sum itself cannot overflow over long parts. The stored start is
        // expected to stop at INT32_MAX once the sum goes beyond it.
        int64_t expectedStart = 0;
        for (int s = 0; s < part->GetSystemCount(); ++s) {
            const CMidiSystem* system = part->GetSystem(s);
            if (system->GetIndex() != s || system->GetPart() != part)
                problems << "system " << s << " link or index\n";
            // The start is recomputed from the lengths of the systems before this one, so an edit
            // that forgets to move the later systems shows up here.
            if (system->GetStartTick() != std::min<int64_t>(expectedStart, INT32_MAX))
                problems << "system " << s << " start " << system->GetStartTick() << " not " << expectedStart
                         << "\n";
            // In the fixture, two 4/4 systems of 480 ticks and a 3/4 system of 360 give the starts
            // 0, 480, 960 and 1320. Two bars of 6/8 then add 2 * 360 and lead to 2040.
            expectedStart += int64_t(system->GetMeasureLength()) * system->GetMeasureCount();
            if (system->GetSlotCount() != part->GetTrackCount())
                problems << "system " << s << " slot count\n";
            // Slot n of a system belongs to track n. An empty slot is allowed, but a measure in it
            // must name this system and a track with this index.
            for (int slot = 0; slot < system->GetSlotCount(); ++slot) {
                const CMidiMeasure* measure = system->GetMeasure(slot);
                if (measure && (measure->GetSystem() != system || !measure->GetTrack() ||
                                measure->GetTrack()->GetIndex() != slot))
                    problems << "system " << s << " slot " << slot << " disagrees with its measure\n";
            }
        }
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            const CMidiTrack* track = part->GetTrack(t);
            if (track->GetIndex() != t || track->GetPart() != part)
                problems << "track " << t << " link or index\n";
            std::map<const CMidiInstrument*, int32_t> trackEvents;
            std::map<const CMidiInstrument*, int32_t> trackNotes;
            // Starts below the first index, so system 0 is accepted.
            int previousSystem = -1;
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                const CMidiMeasure* measure = track->GetMeasure(m);
                const CMidiSystem* system = measure->GetSystem();
                if (measure->GetTrack() != track)
                    problems << "measure #" << measure->GetId() << " track link\n";
                // The missing system is tested first, because the second half and the branch below
                // call methods on it. Together with the slot test above, this covers the link in
                // both directions.
                if (!system || system->GetMeasure(t) != measure)
                    problems << "measure #" << measure->GetId() << " not in its system's slot\n";
                else if (system->GetIndex() <= previousSystem)
                    problems << "measure #" << measure->GetId() << " out of system order\n";
                // A measure without a system leaves the last index as it was, so one broken
                // measure does not make those after it look out of order.
                if (system)
                    previousSystem = system->GetIndex();
                for (int e = 0; e < measure->GetEventCount(); ++e) {
                    const CMidiTrackEvent* event = measure->GetEvent(e);
                    if (event->GetMeasure() != measure)
                        problems << "event #" << event->GetId() << " measure link\n";
                    // Asks whether the later event belongs before the earlier one. Events of equal
                    // rank pass in either order.
                    if (e > 0) {
                        const CMidiTrackEvent* before = measure->GetEvent(e - 1);
                        if (MidiEventBefore(event, before))
                            problems << "event #" << event->GetId() << " out of order\n";
                    }
                    if (const auto* channel = dynamic_cast<const CMidiEvent*>(event);
                        channel && channel->GetInstrument()) {
                        // Counted for channel events with an instrument, notes included, so the
                        // event counts also contain the notes.
                        ++trackEvents[channel->GetInstrument()];
                        ++eventUses[channel->GetInstrument()];
                        const auto* note = dynamic_cast<const CMidiNote*>(event);
                        if (note) {
                            ++noteUses[channel->GetInstrument()];
                            // The track's note count takes only notes whose status is note-on,
                            // whereas the count over the whole sequence above takes every note
                            // object.
                            if (note->GetStatusValue() == CMidiTrackEvent::kStatusNoteOn)
                                ++trackNotes[channel->GetInstrument()];
                        }
                    }
                    // The tests run from the basic link to the exact time, and each later branch
                    // relies on the earlier ones: the first catches a missing start, which the
                    // others would dereference.
                    if (const auto* marker = dynamic_cast<const CMidiDurationEndEvent*>(event)) {
                        const CMidiDurationEvent* start = marker->GetStartEvent();
                        if (!start || start->GetEndEvent() != marker)
                            problems << "marker of #" << IdOf(start) << " not its note's\n";
                        else if (start->GetMeasure() != measure)
                            problems << "marker of #" << start->GetId() << " outside its note's measure\n";
                        else if (marker->GetTimeInMeasure() !=
                                 std::clamp<int64_t>(int64_t(start->GetTimeInMeasure()) +
                                                         start->GetDuration(),
                                                     INT32_MIN, INT32_MAX))
                            problems << "marker of #" << start->GetId() << " not at its note's end\n";
                    }
                    if (const auto* note = dynamic_cast<const CMidiNote*>(event)) {
                        // The piece this note is tied to must name this note as the one it comes
                        // from.
                        if (note->GetTiedTo() && note->GetTiedTo()->GetTiedFrom() != note)
                            problems << "note #" << note->GetId() << " tie not symmetric\n";
                        // The same rule for the chain links, which are separate from the ties: the
                        // next note has to lead back here.
                        if (note->GetChainNext() && note->GetChainNext()->GetChainPrevious() != note)
                            problems << "note #" << note->GetId() << " chain not symmetric\n";
                        // A tie chain sounds as one note, so only its last piece may carry the end
                        // marker.
                        bool last = !note->GetTiedTo();
                        if (!last && note->GetEndEvent())
                            problems << "note #" << note->GetId()
                                     << " has a marker but is not its chain's last\n";
                        // A chain linked to a score note needs at least one tick for its marker.
                        const int32_t least =
                            dynamic_cast<const CNoteBaseChunk*>(
                                const_cast<CMidiNote*>(note)->GetFirstTiedNote()->GetCounterpart())
                                ? 1
                                : 0;
                        // Works with the duration of the whole chain, not of this piece. Without a
                        // score note the least is 0, so even a chain of length 0 needs a marker.
                        // With one the least is 1, so a linked chain of length 0 may go without.
                        if (last && !note->GetEndEvent() &&
                            const_cast<CMidiNote*>(note)->GetTiedDuration() >= least)
                            problems << "chain of #" << note->GetId() << " has no end marker\n";
                        // Membership is stored on both sides, so each group the note lists must
                        // also list the note.
                        for (int g = 0; g < note->GetGroupCount(); ++g) {
                            const CMidiNoteGroup* group = note->GetGroup(g);
                            bool member = false;
                            for (int i = 0; i < group->GetNoteCount(); ++i)
                                member = member || group->GetNote(i) == note;
                            if (!member)
                                problems << "note #" << note->GetId() << " lists a group that lacks it\n";
                        }
                    }
                }
                // The same for measures: a group in the measure's list must have the measure among
                // its registered ones.
                for (int g = 0; g < measure->GetGroupCount(); ++g) {
                    const auto& registered = measure->GetGroup(g)->GetRegisteredMeasures();
                    if (std::find(registered.begin(), registered.end(), measure) == registered.end())
                        problems << "measure #" << measure->GetId()
                                 << " lists a group not registered with it\n";
                }
            }
            // Looks for entries in the track's map that its events do not bear out. The lookup by
            // index adds a zero for an instrument without events, so the loop below visits that
            // instrument as well.
            for (const auto& [instrument, count] : track->GetInstrumentUses()) {
                if (trackEvents[instrument] != count)
                    problems << "track " << t << " uses instrument #" << IdOf(instrument) << " " << count
                             << " times by its map, " << trackEvents[instrument] << " by its events\n";
            }
            // The opposite direction: an instrument used by events but absent from the track's map
            // would escape the loop above.
            for (const auto& [instrument, count] : trackEvents) {
                if (track->GetInstrumentUseCount(instrument) != count)
                    problems << "track " << t << " misses uses of instrument #" << IdOf(instrument) << "\n";
                // An instrument used only by events other than sounding notes has no entry in the
                // note map, and the lookup then yields 0 as the expected count.
                if (track->GetNoteInstrumentUseCount(instrument) != trackNotes[instrument])
                    problems << "track " << t << " note uses of instrument #" << IdOf(instrument) << "\n";
            }
        }
    }
    // The totals held by the instruments themselves, compared after all parts have been counted,
    // because one instrument can be used in several tracks. Instruments without a single event do
    // not appear in this map and are not compared.
    for (const auto& [instrument, count] : eventUses) {
        if (instrument->GetEventUseCount() != count || instrument->GetNoteUseCount() != noteUses[instrument])
            problems << "instrument #" << IdOf(instrument) << " counts " << instrument->GetEventUseCount()
                     << "/" << instrument->GetNoteUseCount() << ", events " << count << "/"
                     << noteUses[instrument] << "\n";
    }
    return problems.str();
}

// The links between a sequence and its score, as a list of broken rules (empty when sound): every linked MIDI
// part, system, track and measure carries its partner's id and its partner points back at it; the conductor
// track and its measures have no partner; every event's partner points back at it; and no playable score
// object (part, column, regular staff, its measures and note heads) is left without a partner.
inline std::string CheckScoreLinks(const CMidi& midi) {
    std::ostringstream problems;
    // A sequence without a score has no links to test and counts as sound, so the check can also
    // run in tests that never attach one.
    const CScore* score = midi.GetScore();
    if (!score)
        return "";
    if (score->GetCounterpart() != &midi)
        problems << "score does not point back\n";
    // Generic over the object, since parts, systems, tracks and measures follow the same rule. A
    // missing partner is no problem here; the tests that require one are made separately.
    auto linked = [&](const auto* object, const char* what, int index) {
        const CScoreSyncObject* partner = object->GetCounterpart();
        if (!partner)
            return;
        if (partner->GetCounterpart() != object)
            problems << what << " " << index << " partner does not point back\n";
        // Ids are compared only if the partner is a score object, as other partners give no id
        // through this type.
        if (const auto* scoreObject = dynamic_cast<const CScoreObject*>(partner);
            scoreObject && scoreObject->GetId() != object->GetId())
            problems << what << " " << index << " id " << object->GetId() << " not its partner's "
                     << scoreObject->GetId() << "\n";
    };
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        const CMidiPart* part = midi.GetPart(p);
        linked(part, "part", p);
        for (int s = 0; s < part->GetSystemCount(); ++s)
            linked(part->GetSystem(s), "system", s);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            const CMidiTrack* track = part->GetTrack(t);
            linked(track, "track", t);
            // Track 0 is the conductor, which has no staff to stand for.
            if (t == 0 && track->GetCounterpart())
                problems << "conductor track has a partner\n";
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                const CMidiMeasure* measure = track->GetMeasure(m);
                linked(measure, "measure", m);
                if (t == 0 && measure->GetCounterpart())
                    problems << "conductor measure " << m << " has a partner\n";
                // Required only below a track that is itself linked, so a track without a staff
                // may hold measures without partners.
                if (t > 0 && track->GetCounterpart() && !measure->GetCounterpart())
                    problems << "track " << t << " measure " << m << " has no partner\n";
                for (int e = 0; e < measure->GetEventCount(); ++e) {
                    const CMidiTrackEvent* event = measure->GetEvent(e);
                    const CScoreSyncObject* partner = event->GetCounterpart();
                    // Note heads are exempt from pointing back at this very event; for other
                    // partners the link must be mutual.
                    if (partner && partner->GetCounterpart() != event &&
                        !dynamic_cast<const CNoteBaseChunk*>(partner))
                        problems << "event #" << event->GetId() << " partner does not point back\n";
                }
            }
        }
    }
    // From here on the walk follows the score, which finds score objects the sequence knows
    // nothing about. The loops above cannot see those.
    for (int p = 0; p < score->GetPartCount(); ++p) {
        const CPart* scorePart = score->GetPart(p);
        // The cast fails both for a missing partner and for one of another type, so either case is
        // reported.
        if (!dynamic_cast<const CMidiPart*>(scorePart->GetCounterpart())) {
            problems << "score part " << p << " has no MIDI part\n";
            // Without a MIDI part, the columns and staves below would only repeat the same problem
            // many times.
            continue;
        }
        const CSystemManager* grid = scorePart->GetSystemManager();
        for (int s = 0; s < grid->GetSystemCount(); ++s) {
            if (!grid->GetSystem(s)->GetCounterpart())
                problems << "column " << s << " has no MIDI system\n";
        }
        for (int r = 0; r < grid->GetStaffCount(); ++r) {
            const CStaff* staff = grid->GetStaff(r);
            // Staves with an ossia kind other than 0 are not regular and may go without a track,
            // so nothing in them is tested.
            if (staff->GetOssiaKind() != 0)
                continue;
            if (!staff->GetCounterpart())
                problems << "staff " << r << " has no track\n";
            for (int m = 0; m < staff->GetMeasureCount(); ++m) {
                CMeasure* measure = staff->GetMeasure(m);
                // A staff can have no measure at an index, and there is then nothing to link.
                if (!measure)
                    continue;
                if (!measure->GetCounterpart())
                    problems << "staff " << r << " measure " << m << " has no MIDI measure\n";
                // Passing null yields the first chunk, and passing the current one yields the
                // next, until null ends the loop.
                for (CMeasureChunk* chunk = measure->FindNextChunk(nullptr, 0); chunk;
                     chunk = measure->FindNextChunk(chunk, 0)) {
                    const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
                    // The event is tested in the loop condition, so a chunk of another type skips
                    // the voices without a branch of its own.
                    for (int v = 0; event && v < CVerticalEventChunk::kVoiceCount; ++v) {
                        // A voice may be empty or hold something other than a chord. The cast then
                        // gives null and the loop over the heads does not run.
                        const auto* chord = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(v));
                        for (int n = 0; chord && n < chord->GetNoteCount(); ++n) {
                            // Only the existence of a partner is required here. Each head is
                            // tested on its own, so a chord of three with one unlinked head gives
                            // one line.
                            if (!chord->GetNoteAt(n)->GetCounterpart())
                                problems << "staff " << r << " measure " << m << " head without MIDI note\n";
                        }
                    }
                }
            }
        }
    }
    return problems.str();
}

} // namespace midi_test
