#include "midi/model/MidiInstrumentList.h"

#include <algorithm>

#include "midi/model/MidiInstrument.h"

CMidiInstrumentList::~CMidiInstrumentList() {
    m_solo = nullptr;
    // Emptied before the instruments die, so that none finds a half-destroyed list.
    std::vector<std::unique_ptr<CMidiInstrument>> instruments = std::move(m_instruments);
    instruments.clear();
}

CMidiInstrument* CMidiInstrumentList::CreateInstrument() {
    auto instrument =
        std::make_unique<CMidiInstrument>(m_idCounter ? TakeNextObjectId(m_idCounter) : -1, this);
    CMidiInstrument* created = instrument.get();
    m_instruments.push_back(std::move(instrument));
    return created;
}

void CMidiInstrumentList::Add(std::unique_ptr<CMidiInstrument> instrument) {
    if (!instrument || Contains(instrument.get()))
        return;
    instrument->m_list = this;
    if (instrument->m_id == -1 && m_idCounter)
        instrument->m_id = TakeNextObjectId(m_idCounter);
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

CMidiInstrument* CMidiInstrumentList::GetAt(int i) const {
    if (i < 0 || size_t(i) >= m_instruments.size())
        return nullptr;
    return m_instruments[size_t(i)].get();
}

void CMidiInstrumentList::SetSolo(CMidiInstrument* instrument) {
    if (!instrument || Contains(instrument))
        m_solo = instrument;
}
