#pragma once

#include <cstdint>
#include <vector>

#include "score/model/ScoreObject.h"

class CMeasure;
class CPart;
class CSystemManager;

// One row of a part's grid: one staff of the printed score, running through every system of the part. The
// staff keeps, for every system, a link to its measure there; the systems own the measures.
class CStaff : public CScoreObject {
public:
    explicit CStaff(int32_t id);
    // Clears every measure's link to this staff (the measures live on with their systems).
    ~CStaff() override;

    // Places the staff in a grid: stores the manager and the row index and sizes the measure vector to one
    // empty slot per system.
    void Initialize(CSystemManager* manager, int row, int systemCount);

    CSystemManager* GetSystemManager() const { return m_systemManager; }
    // The part that owns the staff (through the system manager), or null.
    CPart* GetPart() const;
    // The row index asked of the system manager; CSystemManager::NotFound when the staff is in no grid.
    int GetIndex() const;
    // The stored row index, kept equal to the real position by the system manager.
    int GetRowIndex() const { return m_rowIndex; }
    void SetRowIndex(int row) { m_rowIndex = row; }

    // 0 regular staff, 1 ossia staff above its regular staff, 2 ossia staff below it.
    int32_t GetOssiaKind() const { return m_ossiaKind; }
    void SetOssiaKind(int32_t kind) { m_ossiaKind = kind; }

    // Measures: slot i is this staff's measure in system i (null while empty).
    int GetMeasureCount() const { return int(m_measures.size()); }
    CMeasure* GetMeasure(int i) const;
    // The slot that holds the measure (tried first at the column index of the measure's system), or -1.
    int IndexOfMeasure(const CMeasure* measure) const;
    // The measure of the staff with that persistent id, or null.
    CMeasure* FindMeasure(int32_t id) const;
    // Stores the measure in slot i (growing the vector when needed) and makes this staff the measure's staff.
    void SetMeasure(int i, CMeasure* measure);
    // Makes this staff the measure's staff and inserts it at slot i (clamped to 0 .. count); later slots move
    // one place towards the end.
    void InsertMeasureAt(int i, CMeasure* measure);
    // Returns the measure of slot i and empties the slot; unless keepSlot, the vector is then compacted by
    // dropping every empty slot. Null for an index out of range.
    CMeasure* RemoveMeasureAt(int i, bool keepSlot);

private:
    CSystemManager* m_systemManager = nullptr;
    int m_rowIndex = 0;
    std::vector<CMeasure*> m_measures;
    int32_t m_ossiaKind = 0;
};
