#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "midi/model/MidiObject.h"

class CMidiMeasure;
class CMidiNote;
class CMidiTrackEvent;

// A performance group: the MIDI side of a score marking that changes how notes sound (articulation, ornament,
// dynamic or tempo change, slur, glissando, style). It keeps its member notes in performance order and the
// measures they lie in, registered on both sides, so that a change to either queues exactly those measures;
// recomputing a measure asks every group registered with it to apply its rule there. The subclasses give the
// rules; this base gives membership, registration and precedence.
class CMidiNoteGroup : public CMidiObject {
public:
    // Group kinds (one per subclass; accents and staccato/tenuto and mordents take several).
    enum Kind : int32_t {
        KindVelocityAsMod = 0,
        KindAccelerando = 1,
        KindFermata = 2,
        KindCrescendo = 3,
        KindAccentFirst = 4,
        KindStaccatoTenutoFirst = 8,
        KindSlur = 10,
        KindArpeggio = 11,
        KindGlissando = 12,
        KindTrill = 13,
        KindMordentFirst = 14,
        KindTremolo = 16,
        KindAltTremolo = 17,
        KindTurn = 18,
        KindStyles = 19,
        KindSwing = 20,
        KindRandom = 21
    };

    CMidiNoteGroup(int32_t kind, int32_t id) : CMidiObject(id), m_kind(kind) {}
    // Removes every note and leaves every measure.
    ~CMidiNoteGroup() override;
    CMidiNoteGroup* AsNoteGroup() override { return this; }

    int32_t GetKind() const { return m_kind; }
    // The precedence class of a kind: 0..2 -> 0, 3..7 -> 1, 8..10 -> 2, 11 -> 3, 12..19 -> 4, 20 on -> 5.
    static int32_t GetPrecedenceClass(int32_t kind);

    int GetNoteCount() const { return int(m_notes.size()); }
    CMidiNote* GetNote(int i) const { return i >= 0 && i < GetNoteCount() ? m_notes[size_t(i)] : nullptr; }
    const std::vector<CMidiMeasure*>& GetRegisteredMeasures() const { return m_measures; }
    bool HasNoteInMeasure(const CMidiMeasure* measure) const;
    // Two-sided registration with a measure, keeping the measure vector sorted; whether it changed.
    bool RegisterMeasure(CMidiMeasure* measure);
    bool UnregisterMeasure(CMidiMeasure* measure);
    // Leaves every registered measure its members no longer lie in.
    void SyncMeasures();
    void UnregisterAllMeasures();

    // Virtual operations.
    // The member notes' measures in member order, consecutive repeats once, notes in no measure skipped.
    virtual void GetMeasures(std::vector<CMidiMeasure*>& measures) const;
    // SyncMeasures, then registers with every measure of GetMeasures.
    virtual void Refresh();
    // Two-sided membership (see the source); true when the call went through the note.
    virtual bool AddNote(CMidiNote* note);
    // Joins the notes as AddNote on each in turn would, in one pass: every note lists the group, the new
    // members take their places in one sort and each of their measures is registered once. A long symbol
    // rebuilding its members over many chords joins them through here.
    virtual void AddNotes(std::span<CMidiNote* const> notes);
    virtual bool RemoveNote(CMidiNote* note);
    virtual void RemoveAllNotes();
    // Forgets an event the group generated (groups that generate events override it).
    virtual void ReleaseEvent(CMidiTrackEvent* /*event*/) {}
    // The group's performance rule on one measure.
    virtual void Apply(CMidiMeasure* measure) = 0;
    // Queues the measure of each member for recomputation.
    virtual void InvalidateMeasures();
    // Queues the measure (nothing for null).
    virtual void ApplyToMeasure(CMidiMeasure* measure);
    // The absolute tick of the first member; 0 without members.
    virtual int32_t GetStartTime() const;

protected:
    // The member list, for subclasses that keep their own order or registration.
    std::vector<CMidiNote*>& Members() { return m_notes; }
    void SortMembers();

private:
    // Leaves every registered measure that the list does not hold.
    void LeaveMeasuresOutside(const std::vector<CMidiMeasure*>& current);

    int32_t m_kind;
    std::vector<CMidiNote*> m_notes;
    std::vector<CMidiMeasure*> m_measures;
};
