#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/MidiInstrument.h"
#include "score/model/DocumentContext.h"

class CMidi;
class COperationTransaction;

// The instruments of one document, owned by the list, the document's solo instrument and its percussion
// instrument (created on demand, never deleted as idle).
class CMidiInstrumentList {
public:
    // New instruments take their ids from the counter (null: id -1).
    explicit CMidiInstrumentList(ObjectIdCounter* idCounter = nullptr) : m_idCounter(idCounter) {}
    CMidiInstrumentList(const CMidiInstrumentList&) = delete;
    CMidiInstrumentList& operator=(const CMidiInstrumentList&) = delete;
    // Deletes every instrument.
    ~CMidiInstrumentList();

    // The owning document (its counter gives the ids when the list has none of its own).
    void SetDocument(CDocumentContext* document) { m_document = document; }
    CDocumentContext* GetDocument() const { return m_document; }
    // The sequence of a list without document (the clipboard's).
    void SetMidi(CMidi* midi) { m_midi = midi; }
    // The document's sequence, else the own one.
    CMidi* GetMidi() const;

    // A new instrument with the next id of the counter, owned by the list and appended.
    CMidiInstrument* CreateInstrument();
    // Takes an instrument in: nothing when it is listed already; an instrument with id -1 gets the next id.
    void Add(std::unique_ptr<CMidiInstrument> instrument);
    // Takes the instrument out and deletes it (nothing when it is not listed).
    void RemoveAndDelete(CMidiInstrument* instrument);
    bool Contains(const CMidiInstrument* instrument) const;
    CMidiInstrument* FindById(int32_t id) const;
    // The first instrument on that channel.
    CMidiInstrument* FindByChannel(int32_t channel) const;
    int GetCount() const { return int(m_instruments.size()); }
    CMidiInstrument* GetAt(int i) const;

    CMidiInstrument* GetSolo() const { return m_solo; }
    // Stores the solo instrument when it is null or owned by this list.
    void SetSolo(CMidiInstrument* instrument);
    // Created once: "Percussion", percussion flag, program 0, transposition 0.
    CMidiInstrument* GetPercussionInstrument();
    CMidiInstrument* GetPercussionInstrumentIfAny() const { return m_percussion; }

    void MarkAllChanged();
    // Every instrument with event uses refreshes pan, volume and program at tick from the track that uses it.
    void RefreshFromEvents(int32_t tick);
    // Every instrument without event uses (the percussion instrument excepted) is deleted with undo.
    void DeleteIdle(COperationTransaction* transaction);
    // Fails while the device manager has a channel of the list open; else reads and clears the changed flags
    // and, when one was set, sorts the list in instrument order and lets the device manager assign channels.
    bool UpdateChannelAssignment();
    // The score's instrument-name set (0 without score).
    int32_t GetNameSet() const;
    // Every instrument sends sustain off; every instrument with events sends its set-up.
    void SustainOffAll();
    void SendSetupAll();

private:
    int32_t NewId() const;

    std::vector<std::unique_ptr<CMidiInstrument>> m_instruments;
    CMidiInstrument* m_solo = nullptr;
    CMidiInstrument* m_percussion = nullptr;
    ObjectIdCounter* m_idCounter;
    CDocumentContext* m_document = nullptr;
    CMidi* m_midi = nullptr;
};
