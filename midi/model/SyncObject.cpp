// The two halves of the score/MIDI partner link live in one source file: each side's operations reach into
// the other's pointer, and keeping them together keeps the link rules in one place.
#include "midi/model/MidiSyncObject.h"
#include "midi/model/ScoreSyncObject.h"

CScoreSyncObject::~CScoreSyncObject() {
    if (m_counterpart != nullptr && m_counterpart->m_counterpart == this)
        m_counterpart->m_counterpart = nullptr;
    m_counterpart = nullptr;
}

CMidiSyncObject* CScoreSyncObject::ReleaseCounterpart() {
    CMidiSyncObject* former = m_counterpart;
    if (former != nullptr && former->m_counterpart == this)
        former->m_counterpart = nullptr;
    m_counterpart = nullptr;
    return former;
}

void CScoreSyncObject::SetCounterpart(CMidiSyncObject* partner) {
    // Each round either reaches the wanted state or drops the current partner, so the loop ends after at most
    // two rounds.
    while (partner != m_counterpart) {
        if (m_counterpart != nullptr)
            m_counterpart->ReleaseCounterpart();
        if (partner == m_counterpart)
            break;
        m_counterpart = partner;
        if (partner == nullptr || partner->m_counterpart == this)
            break;
        if (partner->m_counterpart != nullptr && partner->m_counterpart->m_counterpart == partner)
            partner->m_counterpart->m_counterpart = nullptr;
        partner->m_counterpart = this;
    }
}

CMidiSyncObject::~CMidiSyncObject() {
    if (m_counterpart != nullptr && m_counterpart->m_counterpart == this)
        m_counterpart->m_counterpart = nullptr;
    m_counterpart = nullptr;
}

CScoreSyncObject* CMidiSyncObject::ReleaseCounterpart() {
    CScoreSyncObject* former = m_counterpart;
    if (former != nullptr && former->m_counterpart == this)
        former->m_counterpart = nullptr;
    m_counterpart = nullptr;
    return former;
}

void CMidiSyncObject::SetCounterpart(CScoreSyncObject* partner) {
    if (partner == m_counterpart)
        return;
    if (m_counterpart != nullptr && m_counterpart->m_counterpart == this)
        m_counterpart->m_counterpart = nullptr;
    m_counterpart = partner;
    if (partner != nullptr)
        partner->SetCounterpart(this);
}
