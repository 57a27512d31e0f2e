#include "midi/model/MidiInstrument.h"

#include <algorithm>

#include "midi/model/MidiInstrumentList.h"
#include "score/structure/Staff.h"

CMidiInstrument::~CMidiInstrument() {
    if (m_staff && m_voice >= 0 && m_staff->GetVoiceInstrumentSlot(m_voice) == this)
        m_staff->SetVoiceInstrument(nullptr, m_voice);
    m_staff = nullptr;
}

void CMidiInstrument::LinkToStaff(CStaff* staff, int32_t voice) {
    if (staff == m_staff && voice == m_voice)
        return;
    m_staff = staff;
    m_voice = voice;
    if (staff)
        staff->SetVoiceInstrument(this, voice);
}

void CMidiInstrument::SetPan(int32_t pan) {
    m_pan = std::clamp(pan, 0, 127);
    m_panSetByHand = true;
}

void CMidiInstrument::SetVolume(int32_t volume) {
    m_volume = std::clamp(volume, 0, 127);
    m_volumeSetByHand = true;
}

bool CMidiInstrument::IsSameOutput(const CMidiInstrument* other) const {
    return !other || (other->m_channel == m_channel && other->m_device == m_device);
}

bool CMidiInstrument::IsMuted() const {
    if (m_list && m_list->GetSolo())
        return !m_list->GetSolo()->IsSameOutput(this);
    return m_mute;
}

bool CMidiInstrument::IsSolo() const {
    return m_list && m_list->GetSolo() && m_list->GetSolo()->IsSameOutput(this);
}

void CMidiInstrument::SetMute(bool on) {
    m_mute = on;
    if (!m_list)
        return;
    for (int i = 0; i < m_list->GetCount(); ++i) {
        CMidiInstrument* other = m_list->GetAt(i);
        if (other != this && IsSameOutput(other))
            other->m_mute = on;
    }
}

void CMidiInstrument::SetSolo(bool on) {
    if (!m_list)
        return;
    if (on)
        m_list->SetSolo(this);
    else if (IsSolo())
        m_list->SetSolo(nullptr);
}
