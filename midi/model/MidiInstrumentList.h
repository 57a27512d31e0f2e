#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/MidiInstrument.h"
#include "score/model/DocumentContext.h"

// The instruments of one document, owned by the list, and the document's solo instrument.
class CMidiInstrumentList {
public:
    // New instruments take their ids from the counter (null: id -1).
    explicit CMidiInstrumentList(ObjectIdCounter* idCounter = nullptr) : m_idCounter(idCounter) {}
    CMidiInstrumentList(const CMidiInstrumentList&) = delete;
    CMidiInstrumentList& operator=(const CMidiInstrumentList&) = delete;
    // Deletes every instrument.
    ~CMidiInstrumentList();

    // A new instrument with the next id of the counter, owned by the list and appended.
    CMidiInstrument* CreateInstrument();
    // Takes an instrument in: nothing when it is listed already; an instrument with id -1 gets the next id.
    void Add(std::unique_ptr<CMidiInstrument> instrument);
    // Takes the instrument out and deletes it (nothing when it is not listed).
    void RemoveAndDelete(CMidiInstrument* instrument);
    bool Contains(const CMidiInstrument* instrument) const;
    CMidiInstrument* FindById(int32_t id) const;
    int GetCount() const { return int(m_instruments.size()); }
    CMidiInstrument* GetAt(int i) const;

    CMidiInstrument* GetSolo() const { return m_solo; }
    // Stores the solo instrument when it is null or owned by this list.
    void SetSolo(CMidiInstrument* instrument);

private:
    std::vector<std::unique_ptr<CMidiInstrument>> m_instruments;
    CMidiInstrument* m_solo = nullptr;
    ObjectIdCounter* m_idCounter;
};
