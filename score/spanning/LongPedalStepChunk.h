#pragma once

#include <cstdint>
#include <vector>

#include "score/model/ControlChange.h"
#include "score/spanning/LongChunkEnd.h"

class CLongPedalChunkData;
class CLongPedalStepVisitingChunk;

// A step of a pedal line (tag 'ped^'): the place where the pedal goes down, is released and pressed again,
// or comes up. A measure chunk with the marker's link to its line; it plays the sustain controller 64:
//
//   first step (also the only one)  8 events, voice (i / 2) mod 4, 127 when i is odd, else 0 (press)
//   middle step                    12 events, voice (i / 3) mod 4, 127 when i mod 3 = 2, else 0 (release,
//                                  press again)
//   last step                       4 events, voice i mod 4, 0 (release)
//
// A pedal acts on every staff of a grand staff: each other staff of the step's barline group holds a
// visiting step (CLongPedalStepVisitingChunk) in its measure of the same system, which plays the same
// events there. The measures own the visitors; the step keeps the list and deletes them when it dies.
//
// Record body: the marker's (measure id, position, the line's id).
class CLongPedalStepChunk : public CLongChunkEnd, public IControlChange {
public:
    static constexpr uint32_t kTag = MakeTag("ped^");
    static constexpr int32_t kController = 64;
    // Handle types: the base pitch moves and the step is dragged (3), the height changes and the step is
    // dragged (5), the step is dragged (1); the flags of HandleEditAction.
    static constexpr int32_t kHandleBase = 3;
    static constexpr int32_t kHandleTop = 5;
    static constexpr int32_t kHandleMiddle = 1;
    static constexpr int32_t kEditBasePitch = 0x2;
    static constexpr int32_t kEditHeight = 0x4;
    static constexpr int32_t kEditDrag = 0x1;
    // Placement kinds of the end steps' handles and of the middle steps' handle.
    static constexpr int32_t kPlacementEnd = 3;
    static constexpr int32_t kPlacementMiddle = 2;

    explicit CLongPedalStepChunk(int32_t id);
    // Leaves its line, then detaches and deletes every visitor.
    ~CLongPedalStepChunk() override;

    CLongPedalChunkData* GetPedal() const;
    // Links the step to the line (or to none): the controller events the playback holds for the step are
    // removed first; then the step's events and those of its visitors are made again in their playback
    // measures, where there are any.
    void SetPedal(CLongPedalChunkData* pedal);
    // Re-derives the controller events of the step and of its visitors in their playback measures, where
    // there are any: its place on the line may have changed how many it sends and their values.
    void RefreshControlChangeEvents();

    // ---- Visitors
    const std::vector<CLongPedalStepVisitingChunk*>& GetVisitors() const { return m_visitors; }
    // Brings the visitors in line with the staff's barline group: visitors outside the group or in another
    // system go, the others take the step's position, and every other staff of the group that lacks one gets
    // a visitor (a new id from the document's counter) in its measure of the step's system.
    void UpdateVisitors();
    // Forgets a visitor (it calls this as it dies).
    void RemoveVisitor(const CLongPedalStepVisitingChunk* visitor);

    // ---- Playback (IControlChange)
    int32_t GetEventCount() const override;
    int32_t GetEventKind(int32_t index) const override;
    int32_t GetController() const override { return kController; }
    int32_t GetEventValue(int32_t index) const override;
    void ApplyToPlayback() override {}
    int32_t GetTimePosition() const override { return CLongChunkEnd::GetTimePosition(); }
    // Moves the step, with undo, to the time: to the staff's measure of the playback system's score system
    // when that differs, then to the time's position in its measure (the position the step accepts).
    void MoveToTime(COperationTransaction* transaction, CMidiSystem* system, int32_t reserved,
                    int32_t time) override;

    // ---- Editing
    // The step's handles at its x on the line (the x of its measure on the line given): the line's first and
    // last step a base handle (type 3) at the base pitch and a top handle (type 5) at base pitch + height,
    // every other step a middle handle (type 1) halfway up.
    void PlaceHandles(CChunkPlacementPool& pool, std::vector<int32_t>& placements, int32_t measureX);
    // Flag 2 moves the line's base pitch to the vertical value, flag 4 sets its height to the vertical value
    // less the base pitch, flag 1 drags the step to x less the handle's grab offset.
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;
    // Leaves its line (with undo), then is deleted as a measure chunk; the line stays.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    // The line pastes its steps.
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;
    // Taking a measure or a position brings the visitors along; a new position also moves the controller
    // events of the step and of its visitors.
    bool AttachToMeasure(CMeasure* measure) override;
    void SetMeasurePosition(int32_t position) override;

private:
    // Deletes the controller events the playback holds for the step and for each visitor.
    void RemoveControlChangeEvents();
    // Makes the events of the step and of each visitor in their playback measures.
    void BuildControlChangeEvents();

    std::vector<CLongPedalStepVisitingChunk*> m_visitors;
};

// The copy of a pedal step in another staff of its barline group ('lpv~'): it exists so that its staff
// plays the step's controller events, and answers every playback question with its step's answers. It is
// never saved (its record writes nothing and reads nothing), is not drawn, builds no hit record, answers no
// tool and cannot be deleted on its own: it comes and goes with its step.
class CLongPedalStepVisitingChunk : public CMeasureChunk, public IControlChange {
public:
    static constexpr uint32_t kTag = MakeTag("lpv~");

    CLongPedalStepVisitingChunk(int32_t id, CLongPedalStepChunk* step);
    // Leaves the step's visitor list.
    ~CLongPedalStepVisitingChunk() override;

    CLongPedalStepChunk* GetStep() const { return m_step; }

    int32_t GetEventCount() const override { return m_step ? m_step->GetEventCount() : 0; }
    int32_t GetEventKind(int32_t index) const override { return m_step ? m_step->GetEventKind(index) : 0; }
    int32_t GetController() const override { return CLongPedalStepChunk::kController; }
    int32_t GetEventValue(int32_t index) const override { return m_step ? m_step->GetEventValue(index) : 0; }
    void ApplyToPlayback() override {}
    int32_t GetTimePosition() const override { return m_step ? m_step->GetTimePosition() : 0; }
    // The step moves instead.
    void MoveToTime(COperationTransaction* transaction, CMidiSystem* system, int32_t reserved,
                    int32_t time) override;

    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    uint32_t GetPaletteCommandId() const override { return 0; }
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;
    void Save(CZudWriter& writer, bool selectionOnly) override;
    void Read(CZudReader& reader) override;
    bool IsDerived() const override { return true; }

private:
    // The step clears it before it deletes the visitor.
    friend class CLongPedalStepChunk;

    CLongPedalStepChunk* m_step;
};
