#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "score/model/AccidentalTable.h"
#include "score/model/MeasureChunk.h"

class CClefChunk;
class CNoteChunk;
class CScorePainter;
class CVisitingVe;

// Note heads with their MIDI pitches, as the playback and the measure's pitch queries collect them.
using NotePitchList = std::vector<std::pair<CNoteChunk*, int32_t>>;

// The pitch context of one column of one staff: the base of the vertical events and of the visiting events
// that stand in for a vertical event on a neighbouring staff. It keeps the clef in force and two tables of
// the accidentals in force, one before and one after the column's own written accidentals. The measure's
// pitch-context pass (CMeasure::UpdatePitchContext) rewrites all three, walking its columns in position
// order; note heads compute their pitch from the after-table and choose the accidental of a new pitch from
// the before-table.
//
// A vertical event whose chord puts heads on the staff above or below (cross-staff notes) gets a visiting
// event in that staff's measure on demand (GetVisitingVe); the visitor's measure gives it that staff's clef
// and accidentals. The two links live here, so that the base can make and forget visitors; the visitors
// belong to the neighbouring measures' chunk lists.
class CVeBaseChunk : public CMeasureChunk {
public:
    CVeBaseChunk(uint32_t tag, int32_t id);
    // Leaves the back list of the clef in force; visiting events still linked lose their shown event (they
    // stay with their measures, which own them).
    ~CVeBaseChunk() override;

    // Every read of the context below first settles the measure's pitch context when an edit marked it
    // (CMeasure::SettlePitchContext), so that it never answers from a stale pass.

    // The clef in force: the clef the pitch-context pass set, else the start clef of the measure, else the
    // process-wide default treble clef. Never null.
    const CClefChunk* GetClef() const;
    // The clef the pass set (null while the measure's start clef is in force), as it stands: the clef's own
    // link bookkeeping reads it, so it settles nothing.
    CClefChunk* GetOwnClef() const { return m_clef; }
    // Leaves the back list of the previous clef, stores the clef (null allowed) and enters its back list.
    void SetClef(CClefChunk* clef);
    // Marks the pitch context of the column's measure and of the measures its visitors stand in: what the
    // column's chords hold changed, and the passes of all three read it.
    void MarkPitchContextStale() const;

    // The tables of the accidentals in force after and before the column's own accidentals.
    const AccidentalTable& GetAccidentalsAfter() const;
    const AccidentalTable& GetAccidentalsBefore() const;

    // The context of the staff a position word's selector names. For 0x200000 (the staff above) and 0x10000
    // (the staff below) that of the visiting event on that side, made when needed; when there is none (no
    // staff there) or for any other selector, the own context.
    const CClefChunk* GetClefFor(int32_t selector);
    const AccidentalTable& GetAccidentalsAfterFor(int32_t selector);

    // The visiting event that shows this event's cross-staff heads on the staff above (0x200000) or below
    // (0x10000). Made on demand: with an id from the document's counter (0 without a document), at the same
    // position in the neighbouring staff's measure of the same system, whose pitch context is then
    // recomputed. Null for any other selector, without a measure or staff, and on the top (bottom) staff.
    // Only vertical events ('vert') make visitors; a visiting event answers null.
    CVisitingVe* GetVisitingVe(int32_t selector);
    CVisitingVe* GetVisitingAbove() const { return m_visitingAbove; }
    CVisitingVe* GetVisitingBelow() const { return m_visitingBelow; }
    // Clears the link below and the link above when they name the visitor (the visitor is going).
    void ForgetVisitingVe(const CVisitingVe* visitor);
    // Takes both visitors out of their measures, which destroys them (their addresses go to the removed list
    // when one is given), and forgets them. Called when the event leaves its measure.
    void DetachVisitingVes(std::vector<CScoreObject*>* removedList);

    // The pass over one column, called by the measure's pitch-context pass with the running state of the
    // measure (key signature first, then every accidental written earlier in the measure on this staff):
    // before := state; the column's chords enter their written accidentals on this staff into the state;
    // after := state; the chords refresh the pitches of their heads on this staff.
    virtual void BuildAccidentalTables(AccidentalTable& state);
    // Draws the parts of the column's voice chunks that belong to a staff: 0 its own, −1 the staff above, +1
    // the staff below. Nothing here.
    virtual void DrawVoiceParts(CScorePainter& painter, int32_t staff);
    // Appends (note head, MIDI pitch) of every chord of the column. Nothing here.
    virtual void CollectNotePitches(NotePitchList& list);

    // What a column's chords do in the pass above, for the heads whose staff selector is the given one. The
    // vertical event asks its chords; a column without chords does nothing.
    virtual void RecordWrittenAccidentals(AccidentalTable& state, int32_t selector);
    virtual void RefreshNotePitchesOnStaff(int32_t selector);

protected:
    // Settles the pitch context of the column's measure (see above).
    void SettleContext() const;
    // The pass over a column whose chords belong to the shown event and whose heads are chosen by the
    // selector (the event itself with 0x80000, or the event a visitor stands for with the visitor's side).
    void FillAccidentalTables(CVeBaseChunk* shown, int32_t selector, AccidentalTable& state);

private:
    CClefChunk* m_clef = nullptr;
    AccidentalTable m_after{};
    AccidentalTable m_before{};
    CVisitingVe* m_visitingAbove = nullptr;
    CVisitingVe* m_visitingBelow = nullptr;
};
