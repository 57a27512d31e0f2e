#include "midi/model/MidiNoteGroup.h"

#include <algorithm>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiOrdering.h"
#include "midi/model/MidiSystem.h"

namespace {

// Performance order of members: system, time in the measure, tier.
bool MemberBefore(const CMidiNote* a, const CMidiNote* b) {
    int systemA = a->GetSystem() ? a->GetSystem()->GetIndex() : -1;
    int systemB = b->GetSystem() ? b->GetSystem()->GetIndex() : -1;
    if (systemA != systemB)
        return systemA < systemB;
    if (a->GetTimeInMeasure() != b->GetTimeInMeasure())
        return a->GetTimeInMeasure() < b->GetTimeInMeasure();
    return MidiEventTier(a) < MidiEventTier(b);
}

// Puts item into a list kept in the order `before` gives, where a stable sort of the list with item appended
// would put it. Lists are normally in order already (members and groups join in score order), so the item
// goes straight to its place; a list whose entries have moved since is sorted whole, as before.
template <typename T, typename Before> void InsertInOrder(std::vector<T*>& list, T* item, Before before) {
    if (std::is_sorted(list.begin(), list.end(), before)) {
        list.insert(std::upper_bound(list.begin(), list.end(), item, before), item);
        return;
    }
    list.push_back(item);
    std::stable_sort(list.begin(), list.end(), before);
}

// The measure list that SyncMeasures, Refresh and InvalidateMeasures fill and drop again. It holds a few
// measures, and a build refreshes tens of thousands of groups (and closing a score syncs a long group once
// per note it loses): one buffer per thread is lent out instead of a vector allocated per call. A list asked
// for while the buffer is lent (a GetMeasures override that reaches another group) is a vector of its own.
class CScratchMeasures {
public:
    CScratchMeasures() : m_borrowed(!t_lent), m_list(m_borrowed ? t_buffer : m_own) {
        t_lent = true;
        m_list.clear();
    }
    ~CScratchMeasures() {
        if (m_borrowed) {
            m_list.clear();
            t_lent = false;
        }
    }
    CScratchMeasures(const CScratchMeasures&) = delete;
    CScratchMeasures& operator=(const CScratchMeasures&) = delete;

    std::vector<CMidiMeasure*>& Get() { return m_list; }

private:
    static thread_local std::vector<CMidiMeasure*> t_buffer;
    static thread_local bool t_lent;
    bool m_borrowed;
    std::vector<CMidiMeasure*> m_own;
    std::vector<CMidiMeasure*>& m_list;
};

thread_local std::vector<CMidiMeasure*> CScratchMeasures::t_buffer;
thread_local bool CScratchMeasures::t_lent = false;

} // namespace

CMidiNoteGroup::~CMidiNoteGroup() {
    RemoveAllNotes();
    UnregisterAllMeasures();
}

int32_t CMidiNoteGroup::GetPrecedenceClass(int32_t kind) {
    if (kind <= 2)
        return 0;
    if (kind <= 7)
        return 1;
    if (kind <= 10)
        return 2;
    if (kind == 11)
        return 3;
    if (kind <= 19)
        return 4;
    return 5;
}

bool CMidiNoteGroup::HasNoteInMeasure(const CMidiMeasure* measure) const {
    return measure && std::any_of(m_notes.begin(), m_notes.end(),
                                  [measure](const CMidiNote* note) { return note->GetMeasure() == measure; });
}

bool CMidiNoteGroup::RegisterMeasure(CMidiMeasure* measure) {
    if (!measure || std::find(m_measures.begin(), m_measures.end(), measure) != m_measures.end())
        return false;
    auto place = std::upper_bound(
        m_measures.begin(), m_measures.end(), measure,
        [](const CMidiMeasure* a, const CMidiMeasure* b) { return MidiMeasureBefore(a, b); });
    m_measures.insert(place, measure);
    // The measure orders its groups when it performs them.
    if (std::find(measure->m_groups.begin(), measure->m_groups.end(), this) == measure->m_groups.end()) {
        if (measure->m_groups.capacity() == 0)
            measure->m_groups.reserve(4);
        measure->m_groups.push_back(this);
    }
    return true;
}

bool CMidiNoteGroup::UnregisterMeasure(CMidiMeasure* measure) {
    auto found = std::find(m_measures.begin(), m_measures.end(), measure);
    if (found == m_measures.end())
        return false;
    m_measures.erase(found);
    auto listed = std::find(measure->m_groups.begin(), measure->m_groups.end(), this);
    if (listed != measure->m_groups.end())
        measure->m_groups.erase(listed);
    return true;
}

void CMidiNoteGroup::SyncMeasures() {
    // A group registered nowhere has nothing to leave (a new group on its first refresh).
    if (m_measures.empty())
        return;
    CScratchMeasures current;
    GetMeasures(current.Get());
    LeaveMeasuresOutside(current.Get());
}

void CMidiNoteGroup::LeaveMeasuresOutside(const std::vector<CMidiMeasure*>& current) {
    // Backwards by index: leaving a measure takes it out of the list and nothing else.
    for (size_t i = m_measures.size(); i-- > 0;) {
        if (std::find(current.begin(), current.end(), m_measures[i]) == current.end())
            UnregisterMeasure(m_measures[i]);
    }
}

void CMidiNoteGroup::UnregisterAllMeasures() {
    while (!m_measures.empty())
        UnregisterMeasure(m_measures.front());
}

void CMidiNoteGroup::GetMeasures(std::vector<CMidiMeasure*>& measures) const {
    measures.clear();
    for (const CMidiNote* note : m_notes) {
        CMidiMeasure* measure = note->GetMeasure();
        if (measure && (measures.empty() || measures.back() != measure))
            measures.push_back(measure);
    }
}

void CMidiNoteGroup::Refresh() {
    // SyncMeasures with the list it is about to register: leaving measures does not change what GetMeasures
    // gives.
    CScratchMeasures measures;
    GetMeasures(measures.Get());
    LeaveMeasuresOutside(measures.Get());
    for (CMidiMeasure* measure : measures.Get())
        RegisterMeasure(measure);
}

bool CMidiNoteGroup::AddNote(CMidiNote* note) {
    if (!note)
        return false;
    if (!note->HasGroup(this)) {
        // The note lists the group first and calls back here.
        note->AddGroup(this);
        return true;
    }
    if (std::find(m_notes.begin(), m_notes.end(), note) != m_notes.end() || !note->GetMeasure())
        return false;
    InsertInOrder(m_notes, note, MemberBefore);
    // A measure the group knows already stays as it is; the check there is cheaper than one over the notes.
    RegisterMeasure(note->GetMeasure());
    return false;
}

void CMidiNoteGroup::AddNotes(std::span<CMidiNote* const> notes) {
    const size_t before = m_notes.size();
    m_notes.reserve(before + notes.size());
    for (CMidiNote* note : notes) {
        if (!note)
            continue;
        if (!note->HasGroup(this))
            note->ListGroup(this);
        else if (std::find(m_notes.begin(), m_notes.end(), note) != m_notes.end())
            continue;
        // A note in no measure lists the group but is no member, as in AddNote.
        if (note->GetMeasure())
            m_notes.push_back(note);
    }
    if (m_notes.size() == before)
        return;
    CMidiMeasure* registered = nullptr;
    for (size_t i = before; i < m_notes.size(); ++i) {
        if (m_notes[i]->GetMeasure() != registered) {
            registered = m_notes[i]->GetMeasure();
            RegisterMeasure(registered);
        }
    }
    // One stable sort of the list with the new members appended puts each where AddNote would have.
    if (!std::is_sorted(m_notes.begin(), m_notes.end(), MemberBefore))
        std::stable_sort(m_notes.begin(), m_notes.end(), MemberBefore);
}

bool CMidiNoteGroup::RemoveNote(CMidiNote* note) {
    if (!note)
        return false;
    if (note->HasGroup(this)) {
        note->RemoveGroup(this);
        return true;
    }
    auto found = std::find(m_notes.begin(), m_notes.end(), note);
    if (found == m_notes.end())
        return true;
    m_notes.erase(found);
    if (!note->GetMeasure())
        SyncMeasures();
    else if (!HasNoteInMeasure(note->GetMeasure()))
        UnregisterMeasure(note->GetMeasure());
    return true;
}

void CMidiNoteGroup::RemoveAllNotes() {
    while (!m_notes.empty()) {
        CMidiNote* note = m_notes.front();
        RemoveNote(note);
        // A note that no longer lists the group is dropped here, so the loop always advances.
        if (!m_notes.empty() && m_notes.front() == note)
            m_notes.erase(m_notes.begin());
    }
}

void CMidiNoteGroup::InvalidateMeasures() {
    CScratchMeasures measures;
    GetMeasures(measures.Get());
    for (CMidiMeasure* measure : measures.Get())
        measure->MarkChanged(false);
}

void CMidiNoteGroup::ApplyToMeasure(CMidiMeasure* measure) {
    if (measure)
        measure->MarkChanged(false);
}

int32_t CMidiNoteGroup::GetStartTime() const {
    return m_notes.empty() ? 0 : m_notes.front()->GetTime();
}

void CMidiNoteGroup::SortMembers() {
    std::stable_sort(m_notes.begin(), m_notes.end(), MemberBefore);
}
