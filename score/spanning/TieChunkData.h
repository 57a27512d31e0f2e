#pragma once

#include <array>
#include <cstdint>

#include "score/model/ScoreObject.h"

class CNoteChunk;
class CStaff;
class CZudReader;
class CZudWriter;

// A tie (tag 'tie-'): joins two note heads of the same pitch so that they sound as one note. The tie holds
// its start and end head; the start head keeps it as its outgoing tie and the end head as its incoming one.
// Both sides are always kept in step: a link is only ever set on both or cleared on both.
//
// Record body: the common part of every spanning symbol (u32 staff id, u32 start-marker id and u32
// end-marker id, both 0 since a tie has no markers, u8 hidden), the four arc points (x0, y0 ... x3, y3, i32
// each), u32 start-head id, u32 end-head id, u8 below (0 above, 1 below). 54 bytes.
//
// Pending references: row 0 the staff id, row 1 the two marker ids, row 2 the start and end head ids.
class CTieChunkData : public CScoreObject {
public:
    static constexpr uint32_t kTag = MakeTag("tie-");
    static constexpr int kStaffRow = 0;
    static constexpr int kMarkerRow = 1;
    static constexpr int kNoteRow = 2;
    static constexpr int kPointCount = 8;

    // Empty: no heads, below.
    explicit CTieChunkData(int32_t id);
    // The heads still linked lose their link to the tie.
    ~CTieChunkData() override;

    CNoteChunk* GetStartNote() const { return m_startNote; }
    CNoteChunk* GetEndNote() const { return m_endNote; }
    // Both heads are present.
    bool IsComplete() const { return m_startNote && m_endNote; }
    // Both heads present and on the same position word.
    bool IsSamePitch() const;

    // The associate step: the head becomes the start head when there is none, else the end head.
    void AddNote(CNoteChunk* note);
    // Index 0 sets the start head (its outgoing tie), 1 the end head (its incoming tie); null clears. A head
    // already tied on that side by another tie is refused (false), so no head ever names two ties there. The
    // tie's former head on that side is released.
    bool SetNote(int index, CNoteChunk* note);
    // The deassociate step: clears the start or end head that equals the note, on both sides.
    void RemoveNote(CNoteChunk* note);
    // Whether the note is this tie's start or end head, or (direction 0 or -1) a head before it along the
    // chain of incoming ties, or (direction 0 or 1) a head after it along the outgoing ties. A chain that
    // loops back on itself ends where it would repeat a tie.
    bool ChainContains(const CNoteChunk* note, int direction) const;

    // The tie lies below its heads and bends downward (1), or above and upward (0).
    uint8_t GetBelow() const { return m_below; }
    void SetBelow(bool below) { m_below = below ? 1 : 0; }
    bool IsHidden() const { return m_hidden != 0; }
    void SetHidden(bool hidden) { m_hidden = hidden ? 1 : 0; }
    CStaff* GetStaff() const { return m_staff; }
    void SetStaff(CStaff* staff) { m_staff = staff; }
    const std::array<int32_t, kPointCount>& GetPoints() const { return m_points; }
    void SetPoints(const std::array<int32_t, kPointCount>& points) { m_points = points; }

    // Older readers name the heads by id (start or end), to be resolved like a loaded record.
    void SetPendingNoteId(bool start, int32_t id);
    int32_t GetPendingNoteId(bool start) const;
    // Links the head on the side it is offered for (start or end) when the tie's record names it there, the
    // head's record names this tie on the matching side, the tie does not start and end on one head, and
    // neither side is taken by another object. Called by the tie and by the head as each resolves the other,
    // so the order of resolution does not matter.
    void ResolveNote(CNoteChunk* note, bool start);

    void PrepareReferences();
    void Read(CZudReader& reader) override;
    // Takes the staff, and the heads the record names (see ResolveNote).
    void ResolveReference(CScoreObject* object) override;
    // Record header, body and end.
    void Save(CZudWriter& writer);
    void WriteBody(CZudWriter& writer);

private:
    CNoteChunk* m_startNote = nullptr;
    CNoteChunk* m_endNote = nullptr;
    CStaff* m_staff = nullptr;
    std::array<int32_t, kPointCount> m_points{};
    uint8_t m_hidden = 0;
    uint8_t m_below = 1;
};
