#pragma once

#include <cstdint>
#include <vector>

#include "score/model/PedalBaseChunk.h"

class CStaff;
class CVisitingPedalChunk;

// A pedal mark ('pedl'): kind 1 pedal down, any other kind pedal up, at step −7 of its staff when created. A
// pedal acts on every staff of its barline group (the staves joined by the group flags 0x100, started by
// 0x200 and ended by 0x400): each other staff of the group holds a visiting copy of the mark in the measure
// of the same system, so that the staff sends the pedal's controller events too. The measures own the
// visitors; the pedal keeps the list and deletes them when it dies.
class CPedalChunk : public CPedalBaseChunk {
public:
    static constexpr uint32_t kTag = MakeTag("pedl");
    // Palette commands "Pedal" (down) and "Pedal" (up).
    static constexpr uint32_t kCommandPedalDown = 16532;
    static constexpr uint32_t kCommandPedalUp = 16533;

    CPedalChunk(int32_t id, int32_t kind = kKindUp);
    // Detaches and deletes every visitor.
    ~CPedalChunk() override;

    const std::vector<CVisitingPedalChunk*>& GetVisitors() const { return m_visitors; }
    // Brings the visitors in line with the staff's barline group: visitors outside the group or in another
    // system go, the others take the pedal's position, and every staff of the group that lacks one gets a
    // visitor (a new id from the document's counter) in its measure of the pedal's system.
    void UpdateVisitors();
    // Forgets a visitor (it calls this as it dies).
    void RemoveVisitor(const CVisitingPedalChunk* visitor);

    // 3 glyph units for a pedal down, 2 for a pedal up.
    void UpdateWidth() override { SetWidth(IsDown() ? 3 : 2); }
    uint32_t GetPaletteCommandId() const override { return IsDown() ? kCommandPedalDown : kCommandPedalUp; }
    // Draws the symbol at its hit record's anchor x and its position word, in the colours of its state.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // Group deletion with no tool or a pedal tool, selection, insertion of any symbol without a tool.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // Taking a measure or a position brings the visitors along; a new position also moves the controller
    // events of the mark and of its visitors.
    bool AttachToMeasure(CMeasure* measure) override;
    void SetMeasurePosition(int32_t position) override;

    // The staves of the barline group of the staff, the staff itself included when the group holds it.
    static std::vector<CStaff*> GroupStaves(CStaff* staff);

private:
    std::vector<CVisitingPedalChunk*> m_visitors;
};

// InsertSimpleMeasureChunk with 'pedl': the new pedal mark, or null.
CPedalChunk* InsertPedal(COperationTransaction* transaction, CMeasure* measure, int32_t kind,
                         int32_t position);
