#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/spanning/LongChunkData.h"

class CLongPedalStepChunk;

// A pedal line (tag 'ped-'): the bracket that shows how long the sustain pedal is held. It has no start and
// end markers: it is anchored on its pedal steps (CLongPedalStepChunk, 'ped^'), measure chunks owned by
// their measures. The first step presses the pedal, every middle step releases and presses it again, and
// the last step releases it. One piece (CLongPedalChunk, 'ped~') stands in each measure from the first
// step's measure to the last step's.
//
// Record body: the common part of every spanning symbol (staff id, both marker ids 0, hidden), u16 kind,
// i32 base pitch, i32 height, then the steps' ids as an int vector (u16 count, u32 each) in list order.
//
// Pending references: row 0 the staff id, row 1 the two (empty) marker ids, row 2 the step ids.
class CLongPedalChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("ped-");
    static constexpr uint32_t kPieceTag = MakeTag("ped~");
    static constexpr uint32_t kStepTag = MakeTag("ped^");
    static constexpr int kStepRow = kChunkRow;
    // The drawing styles the editor creates: a sloped line, and a bracket with notches (any other value
    // draws the bracket too).
    static constexpr int32_t kKindSloped = 7;
    static constexpr int32_t kKindBracket = 8;
    // Staff step -16 of the own staff, and nine staff steps.
    static constexpr int32_t kDefaultBasePitch = 0x087FF000;
    static constexpr int32_t kDefaultHeight = 2304;
    // Undo labels: "Insert pedal" (the editor's group around CreateLongPedal) and "Delete pedal".
    static constexpr uint32_t kLabelInsertPedal = 44131;
    static constexpr uint32_t kLabelDeletePedal = 44132;

    explicit CLongPedalChunkData(int32_t id, int32_t kind = kKindBracket);
    // Removes the pieces, then detaches every step from its measure and deletes it.
    ~CLongPedalChunkData() override;

    // ---- Steps
    const std::vector<CLongPedalStepChunk*>& GetSteps() const { return m_steps; }
    // Appends the step, sorts the list and links the step to this line; nothing for a step already listed.
    // The other steps' controller events follow their new places on the line.
    void AddStep(CLongPedalStepChunk* step);
    // Clears the step's link to this line and takes it out of the list; with refreshOthers the remaining
    // steps' controller events follow their new places (a step that is being destroyed passes false).
    void RemoveStep(CLongPedalStepChunk* step, bool refreshOthers = true);
    // Sorts the steps by the index of the system that holds each step's measure, then by position (stable).
    // When the order changed, the steps' controller events follow.
    void SortSteps();
    // The first and the last step of the list.
    bool IsFirstStep(const CLongPedalStepChunk* step) const;
    bool IsLastStep(const CLongPedalStepChunk* step) const;

    // ---- Values
    int32_t GetKind() const { return m_kind; }
    int32_t GetType() const override { return m_kind; }
    bool HasBasePitch() const override { return true; }
    int32_t GetBasePitch() const override { return m_basePitch; }
    void SetBasePitch(int32_t basePitch) override { m_basePitch = basePitch; }
    // The height of the hooks, in 1/256 staff steps.
    bool HasMainProperty() const override { return true; }
    int32_t GetMainProperty() const override { return m_height; }
    void SetMainProperty(int32_t value) override { m_height = value; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetTotalLength() const { return m_totalLength; }

    // Complete with more than one step. A line with one step stays in the score (its step presses the
    // pedal); one without steps does not.
    bool IsComplete() const override { return m_steps.size() > 1; }
    bool IsValid() const override { return !m_steps.empty(); }
    // Clears the in-selection flag; a selected line puts every step and itself into the selection.
    bool UpdateInSelection() override;

    // ---- Pieces
    // One piece per measure from the first step's measure to the last step's; without steps every piece
    // goes. Then the extents.
    void RebuildPieces() override;
    // Every piece over its measure's width, the first from the first step's x and the last to the last
    // step's x, the running lengths and the total length; then the steps are sorted and handed to the
    // pieces of their measures.
    void UpdatePieceExtents() override;

    // ---- Editing
    // A pedal line has no markers.
    void AttachEnd(CLongChunkEnd* /*marker*/) override {}
    // Takes the step out of the list.
    void DetachEnd(CLongChunkEnd* marker) override;
    // Inside the undo group "Delete pedal": with a history the base pitch and the height are recorded with
    // their current values first (and a hidden line is shown, so that undo hides it again), then each step is
    // deleted (first step first) and the line with it.
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    // The base pitch and then the height, with undo.
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;
    // A new line of the source's kind in the target staff with the source's base pitch and height; each
    // step, in list order, is created at the measure the paste map gives for its measure and position, at
    // its position plus the offset (less 0x8000 while it runs past the measure's end and the staff has a
    // following measure). A step for which the map has no measure is left out.
    void PasteCopy(CStaff* target, COperationTransaction* transaction, const CPasteAssociationsMap& pasteMap,
                   int32_t offset) override;

    // ---- Record
    void PrepareReferences() override;
    void Read(CZudReader& reader) override;
    // An offered step whose id the record lists, and whose own record names this line, joins the list (in
    // the order offered; the next UpdatePieceExtents sorts it). Other objects go to the common resolution.
    void ResolveReference(CScoreObject* object) override;
    void WriteBody(CZudWriter& writer) override;
    const std::vector<int32_t>& GetPendingStepIds() const;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;

private:
    // Every step re-derives its controller events.
    void RefreshStepEvents();

    std::vector<CLongPedalStepChunk*> m_steps;
    int32_t m_kind;
    int32_t m_basePitch = kDefaultBasePitch;
    int32_t m_height = kDefaultHeight;
    int32_t m_totalLength = 1;
};

// Creates a pedal line of the kind in the start measure's staff with a step at the start and one at the
// end. With a history the creations are recorded (the caller opens the group, the editor's "Insert pedal");
// without one everything is made at once, the ids from the transaction or, without a transaction, from the
// staff's counter. The new line, or null when the staff or a measure is missing.
CLongPedalChunkData* CreateLongPedal(COperationTransaction* transaction, int32_t kind, CMeasure* startMeasure,
                                     int32_t startPosition, CMeasure* endMeasure, int32_t endPosition);
// Creates a step at the position in the measure and adds it to the line, recorded when the transaction keeps
// a history. The new step, or null.
CLongPedalStepChunk* CreateStepWithUndo(COperationTransaction* transaction, CMeasure* measure,
                                        int32_t position, CLongPedalChunkData* pedal);
