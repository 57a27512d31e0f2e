/*
 * Owns the instruments and keeps their playing state and channel assignment in step with the
 * sequence. The solo and percussion instruments are plain pointers to held entries, so a removal
 * has to go through RemoveAndDelete, which clears them. Event use counts decide which instruments
 * are refreshed, set up on the device or deleted as idle. UpdateChannelAssignment consumes the
 * changed flags raised by those counts, may reorder the list and then lets the device manager
 * assign channels.
 */
#include "midi/model/MidiInstrumentList.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiOrdering.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiUndoGroup.h"
#include "midi/playback/MidiDeviceManager.h"
#include "platform/StringTable.h"
#include "score/structure/Score.h"

CMidiInstrumentList::~CMidiInstrumentList() {
    m_solo = nullptr;
    m_percussion = nullptr;
    // Emptied before the instruments die, so that none finds a half-destroyed list.
    std::vector<std::unique_ptr<CMidiInstrument>> instruments = std::move(m_instruments);
    instruments.clear();
}

// A document takes precedence: its answer is returned even when it is null, and the list's own
// sequence serves only a list without a document.
CMidi* CMidiInstrumentList::GetMidi() const {
    if (m_document)
        return m_document->GetMidi();
    return m_midi;
}

// The list's own counter comes before the document's. Without either the result is -1, which Add
// treats as "not numbered yet".
int32_t CMidiInstrumentList::NewId() const {
    if (m_idCounter)
        return TakeNextObjectId(m_idCounter);
    if (m_document && m_document->GetIdCounter())
        return TakeNextObjectId(m_document->GetIdCounter());
    return -1;
}

CMidiInstrument* CMidiInstrumentList::CreateInstrument() {
    auto instrument = std::make_unique<CMidiInstrument>(NewId(), this);
    // The pointer stays good when the vector grows or is sorted, because only the owning pointers
    // move, not the instruments.
    CMidiInstrument* created = instrument.get();
    m_instruments.push_back(std::move(instrument));
    return created;
}

void CMidiInstrumentList::Add(std::unique_ptr<CMidiInstrument> instrument) {
    if (!instrument || Contains(instrument.get()))
        return;
    instrument->SetList(this);
    // An instrument that already has an id keeps it, so it can still be found by that id.
    if (instrument->GetId() == -1)
        instrument->SetId(NewId());
    m_instruments.push_back(std::move(instrument));
}

void CMidiInstrumentList::RemoveAndDelete(CMidiInstrument* instrument) {
    auto found = std::find_if(
        m_instruments.begin(), m_instruments.end(),
        [instrument](const std::unique_ptr<CMidiInstrument>& held) { return held.get() == instrument; });
    if (found == m_instruments.end())
        return;
    if (m_solo == instrument)
        m_solo = nullptr;
    if (m_percussion == instrument)
        m_percussion = nullptr;
    // Taken out of the vector before it is destroyed, so that while its destructor runs the list
    // no longer contains it.
    std::unique_ptr<CMidiInstrument> removed = std::move(*found);
    m_instruments.erase(found);
    removed.reset();
}

bool CMidiInstrumentList::Contains(const CMidiInstrument* instrument) const {
    return std::any_of(
        m_instruments.begin(), m_instruments.end(),
        [instrument](const std::unique_ptr<CMidiInstrument>& held) { return held.get() == instrument; });
}

CMidiInstrument* CMidiInstrumentList::FindById(int32_t id) const {
    for (const std::unique_ptr<CMidiInstrument>& instrument : m_instruments) {
        if (instrument->GetId() == id)
            return instrument.get();
    }
    return nullptr;
}

// The device is not compared. If channel 3 is used on two devices, the first in list order wins,
// and UpdateChannelAssignment can change that order.
CMidiInstrument* CMidiInstrumentList::FindByChannel(int32_t channel) const {
    for (const std::unique_ptr<CMidiInstrument>& instrument : m_instruments) {
        if (instrument->GetChannel() == channel)
            return instrument.get();
    }
    return nullptr;
}

CMidiInstrument* CMidiInstrumentList::GetAt(int i) const {
    if (i < 0 || size_t(i) >= m_instruments.size())
        return nullptr;
    return m_instruments[size_t(i)].get();
}

void CMidiInstrumentList::SetSolo(CMidiInstrument* instrument) {
    // An instrument from elsewhere is ignored and the present solo stays. RemoveAndDelete could
    // not clear a pointer to an instrument the list does not hold.
    if (!instrument || Contains(instrument))
        m_solo = instrument;
}

// Created on first use and returned again until it is removed. Program and transposition are set
// to a real 0, so neither is left on its follow-the-entry marker.
CMidiInstrument* CMidiInstrumentList::GetPercussionInstrument() {
    if (m_percussion)
        return m_percussion;
    m_percussion = CreateInstrument();
    m_percussion->SetName(LoadString(63037));
    m_percussion->SetPercussion(true);
    m_percussion->SetProgram(0);
    m_percussion->SetTransposition(0);
    return m_percussion;
}

// Makes the next UpdateChannelAssignment that gets past its open-channel check assign channels
// anew.
void CMidiInstrumentList::MarkAllChanged() {
    for (const auto& instrument : m_instruments)
        instrument->SetChanged(true);
}

void CMidiInstrumentList::RefreshFromEvents(int32_t tick) {
    CMidi* midi = GetMidi();
    if (!midi)
        return;
    std::vector<std::pair<CMidiInstrument*, CMidiTrack*>> mapped;
    for (int p = 0; p < midi->GetPartCount(); ++p) {
        CMidiPart* part = midi->GetPart(p);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            CMidiTrack* track = part->GetTrack(t);
            for (const auto& [instrument, count] : track->GetInstrumentUses()) {
                if (count <= 0)
                    continue;
                auto found =
                    std::find_if(mapped.begin(), mapped.end(), [instrument = instrument](const auto& entry) {
                        return entry.first == instrument;
                    });
                if (found != mapped.end())
                    found->second = track;
                else
                    mapped.emplace_back(instrument, track);
            }
        }
    }
    for (const auto& instrument : m_instruments) {
        // Instruments without events keep their present pan, volume and program.
        if (instrument->GetEventUseCount() <= 0)
            continue;
        auto found = std::find_if(mapped.begin(), mapped.end(), [&instrument](const auto& entry) {
            return entry.first == instrument.get();
        });
        // Events that are counted but found in no track lead to a null track, and the refreshes
        // then fall back to their defaults.
        CMidiTrack* track = found != mapped.end() ? found->second : nullptr;
        instrument->RefreshPan(track, tick);
        instrument->RefreshVolume(track, tick);
        instrument->RefreshProgram(track, tick);
    }
}

void CMidiInstrumentList::DeleteIdle(COperationTransaction* transaction) {
    CMidiUndoGroup group(transaction, 0);
    // Collected first, because a direct delete erases from m_instruments and would invalidate a
    // loop running over it. The percussion instrument stays even without events, since
    // GetPercussionInstrument hands it out again.
    std::vector<CMidiInstrument*> idle;
    for (const auto& instrument : m_instruments) {
        if (instrument->GetEventUseCount() <= 0 && instrument.get() != m_percussion)
            idle.push_back(instrument.get());
    }
    for (CMidiInstrument* instrument : idle)
        instrument->DeleteWithUndo(transaction);
}

bool CMidiInstrumentList::UpdateChannelAssignment() {
    if (!m_document)
        return true;
    CMidiDeviceManager* manager = GetMidiDeviceManagerIfAny();
    // While an instrument of the list has an open channel the assignment stays as it is.
    if (manager && std::any_of(m_instruments.begin(), m_instruments.end(), [manager](const auto& instrument) {
            return manager->IsRegistered(instrument.get());
        }))
        return false;
    // The flags are cleared only past the open-channel check, so a call refused there leaves them
    // raised for the next attempt.
    bool changed = false;
    for (const auto& instrument : m_instruments) {
        changed = changed || instrument->IsChanged();
        instrument->SetChanged(false);
    }
    // An instrument that sounds on an output the user has not chosen (a score saved with other devices, or a
    // device set-up changed since) is assigned again: it would otherwise play on a device that is turned off.
    if (!changed && manager)
        changed = std::any_of(m_instruments.begin(), m_instruments.end(), [manager](const auto& instrument) {
            const CMidiOutDevice* device = manager->GetOutputDevice(instrument->GetDevice());
            return instrument->GetEventUseCount() > 0 &&
                   (device == nullptr || !device->IsActive(manager->GetOutputMask()));
        });
    if (!changed)
        return true;
    // Instruments that compare equal keep their relative order. Positions taken for GetAt before
    // this call may name other instruments afterwards.
    std::stable_sort(m_instruments.begin(), m_instruments.end(),
                     [](const auto& a, const auto& b) { return MidiInstrumentBefore(a.get(), b.get()); });
    return manager ? manager->AssignChannels(GetMidi()) : true;
}

int32_t CMidiInstrumentList::GetNameSet() const {
    CScore* score = m_document ? m_document->GetScore() : nullptr;
    return score ? score->GetInstrumentTable().GetInstrumentSet() : 0;
}

void CMidiInstrumentList::SustainOffAll() {
    for (const auto& instrument : m_instruments)
        instrument->SendSustainOff();
}

void CMidiInstrumentList::SendSetupAll() {
    for (const auto& instrument : m_instruments) {
        // An unused instrument may share its output with a used one, for instance at the default
        // device 0, channel 0, and its setup would then overwrite the other's program, pan and
        // volume.
        if (instrument->GetEventUseCount() > 0)
            instrument->SendSetup();
    }
}
