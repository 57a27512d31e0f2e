#pragma once

#include <cstdint>

#include "score/model/VeBaseChunk.h"

// Stands in for a vertical event in the measure of the neighbouring staff (tag 'vis~'), at the event's
// position, so that the measure's pitch-context pass gives the event's cross-staff heads that staff's clef
// and accidentals, and the event's chords can draw their parts on that staff. The neighbouring measure owns
// it in its chunk list; the shown event keeps a link to it on the matching side. Visiting events are made on
// demand and never saved: after loading they are made again when first needed.
class CVisitingVe : public CVeBaseChunk {
public:
    static constexpr uint32_t kTag = MakeTag("vis~");

    // A visitor of the shown event on the staff the selector names: 0x200000 the staff above the event,
    // 0x10000 the staff below.
    CVisitingVe(int32_t id, CVeBaseChunk* shownEvent, int32_t selector);
    // The shown event forgets the visitor.
    ~CVisitingVe() override;

    // The vertical event it stands for; null once that event is gone.
    CVeBaseChunk* GetShownEvent() const { return m_shownEvent; }
    // Called by the shown event when it goes.
    void ForgetShownEvent() { m_shownEvent = nullptr; }
    int32_t GetSelector() const { return m_selector; }
    // True while the visitor's measure is the measure next to its shown event's on the visitor's side (the
    // staff above for 0x200000, below for 0x10000). Moving either measure in the grid, or a staff coming or
    // going between them, leaves the visitor out of place: its context then belongs to no head. A visitor
    // without shown event is never in place.
    bool IsInPlace() const;
    // True while a head of the shown event's chords names the visitor's staff. A visitor no head needs (its
    // heads went back to their own staff or were deleted) is let go when the score settles: a reload makes
    // visitors only for the heads that read them.
    bool IsNeeded() const;

    // Only detaches the visitor from its measure (without undo); true.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    // Nothing: a visiting event is never written.
    void Save(CZudWriter& writer, bool selectionOnly) override;
    bool IsDerived() const override { return true; }
    // Nothing: the shown event's chords are hit on their own staff.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // Sets the position without undo (it follows its event, whose move is recorded); the measure re-sorts
    // its chunks. Event times leave visitors out, so they stay as they are.
    void SetPositionWithUndo(COperationTransaction* transaction, int32_t position) override;

    // The tables are filled from the shown event's chords, for the heads on this visitor's staff.
    void BuildAccidentalTables(AccidentalTable& state) override;
    // The shown event draws its parts on this staff: −1 when the visitor is on the staff above, +1 below.
    void DrawVoiceParts(CScorePainter& painter, int32_t staff) override;
    void CollectNotePitches(NotePitchList& list) override;

private:
    CVeBaseChunk* m_shownEvent;
    int32_t m_selector;
};
