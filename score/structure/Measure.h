#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/ScoreObject.h"

class CChunk;
class CMeasureChunk;
class COperationTransaction;
class CPart;
class CStaff;
class CSystem;
class CSystemManager;

// One cell of a part's grid: the stretch of one staff inside one system (bar column). The system owns the
// measure and the staff links to it; the measure links back to both. It owns the symbols that sit in it (its
// chunks) in a list sorted by horizontal position, and carries the format of that staff in that system.
class CMeasure : public CScoreObject {
public:
    // Format parameters by index (GetParam, SetParam).
    enum Param {
        ParamDistanceAbove = 0, // space above the staff, page units
        ParamDistanceBelow = 1, // space below the staff, page units
        ParamLineSpacing = 2,   // distance between two staff lines, page units
        ParamLowerLevel = 3,    // a packed vertical position word
        ParamLineCount = 4,     // number of staff lines
        ParamLineBase = 5,      // staff position word of the bottom line
        ParamHiddenLines = 6,   // bit i set: line i (from the bottom) is not drawn
        ParamCount = 7
    };

    explicit CMeasure(int32_t id);
    // Destroys the chunks. A staff slot that still holds the measure is emptied, so the staff never keeps a
    // link to a destroyed measure.
    ~CMeasure() override;

    // Grid links (not owned).
    CSystem* GetSystem() const { return m_system; }
    CStaff* GetStaff() const { return m_staff; }
    // Stores the system link and the visible flag only (a system creating its own measures).
    void LinkToSystem(CSystem* system, bool visible);
    // Stores the staff link only.
    void SetStaffLink(CStaff* staff) { m_staff = staff; }
    // The part that owns the system and the system's manager, or null.
    CPart* GetPart() const;
    CSystemManager* GetSystemManager() const;

    bool IsVisible() const { return m_visible; }

    // Format parameter 0..6; 0 for any other index.
    int32_t GetParam(int index) const;
    // Stores a format parameter without undo; other indices do nothing.
    void SetParamDirect(int index, int32_t value);
    // The undoable setter: records the change on the transaction when one is given and it keeps a history,
    // otherwise stores the value directly. False when the transaction refused the change.
    bool SetParam(COperationTransaction* transaction, int index, int32_t value);

    // The chunk list, in ascending position; chunks with equal positions keep the order they were added in.
    int GetChunkCount() const { return int(m_chunks.size()); }
    CMeasureChunk* GetChunk(int i) const;
    // Takes the chunk into the list (the measure owns it from then on), links it to this measure and keeps
    // the list sorted. A chunk already in the list is not added again. False for null.
    bool AddChunk(CMeasureChunk* chunk);
    // Stable sort of the list by position.
    void SortChunks();
    // The chunk of the list with that persistent id, or null.
    CChunk* FindChunkById(int32_t id) const;

private:
    // A system sets the link when it takes the measure into one of its slots.
    friend class CSystem;

    CSystem* m_system = nullptr;
    CStaff* m_staff = nullptr;
    int32_t m_distanceAbove = 2286;
    int32_t m_distanceBelow = 2286;
    int32_t m_lineSpacing = 609;
    int32_t m_lowerLevel = 0x87ff900;
    int32_t m_lineCount = 5;
    int32_t m_lineBase = 0x8000;
    uint32_t m_hiddenLineMask = 0;
    bool m_visible = true;
    std::vector<std::unique_ptr<CMeasureChunk>> m_chunks;
};
