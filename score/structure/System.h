#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/ScoreObject.h"

class CMeasure;
class CPart;
class CScore;
class CStaff;
class CSystemManager;

// One bar column of a part: the measures of all the part's staves that sound at the same time. The system
// owns one measure per staff (slot i belongs to the staff in row i).
class CSystem : public CScoreObject {
public:
    // A system with staffCount empty measure slots, in the given grid at the given column index.
    CSystem(int32_t id, int staffCount, CSystemManager* manager, int columnIndex);
    // Destroys the measures.
    ~CSystem() override;

    CSystemManager* GetSystemManager() const { return m_systemManager; }
    void SetSystemManager(CSystemManager* manager) { m_systemManager = manager; }
    // The part and score that own the system (through the system manager), or null.
    CPart* GetPart() const;
    CScore* GetScore() const;
    // The index asked of the system manager; CSystemManager::NotFound when the system is in no grid.
    int GetIndex() const;
    // The stored column index, kept equal to the real position by the system manager.
    int GetColumnIndex() const { return m_columnIndex; }
    void SetColumnIndex(int index) { m_columnIndex = index; }

    // The width stored in the file and edited by the user, and the width the layout gave the column (page
    // units).
    int32_t GetStoredWidth() const { return m_storedWidth; }
    int32_t GetLaidOutWidth() const { return m_laidOutWidth; }
    // Sets both widths; a width below 1 is stored as 1.
    void SetWidthValue(int32_t width);

    // Measures by staff row.
    int GetMeasureCount() const { return int(m_measures.size()); }
    // The measure of slot i, or null (empty slot or index out of range).
    CMeasure* GetMeasure(int i) const;
    // The staff of slot i's measure, or null.
    CStaff* GetStaffAt(int i) const;
    // Stores the measure in slot i (growing the vector when needed) and makes this system its system. The
    // system owns it from then on; a measure that stood in the slot is destroyed. A negative index stores
    // nothing.
    void SetMeasure(int i, std::unique_ptr<CMeasure> measure);
    // Returns slot i's measure and empties the slot; the caller owns the measure. Null for an empty slot or
    // an index out of range.
    std::unique_ptr<CMeasure> TakeMeasure(int i);
    // Slot index of the measure, or -1.
    int IndexOfMeasure(const CMeasure* measure) const;
    // The measure of the system with that persistent id (empty slots skipped), or null.
    CMeasure* FindMeasureById(int32_t id) const;

    // Fills a new column: sets the manager, both widths and the column index; then for every staff of the
    // list, in order, creates a visible measure with the next id of the manager's counter, appends it to the
    // measure vector and inserts it into that staff at the column index.
    void Populate(CSystemManager* manager, const std::vector<CStaff*>& staves, int columnIndex,
                  int32_t width);
    // After the part's staff order changed: one slot per staff of the list, each measure in the slot of its
    // own staff, slots of staves without a measure here empty. Measures whose staff is not in the list any
    // more are destroyed.
    void ReorderMeasures(const std::vector<CStaff*>& staves);

private:
    int m_columnIndex;
    CSystemManager* m_systemManager;
    std::vector<std::unique_ptr<CMeasure>> m_measures;
    int32_t m_storedWidth = 10668;
    int32_t m_laidOutWidth = 10668;
};
