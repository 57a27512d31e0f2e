#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/DocumentContext.h"

class CMeasure;
class CPart;
class CStaff;
class CSystem;

// The grid of one part: the staves are its rows (top to bottom), the systems its columns (bar columns in
// playing order), and every cell is a measure, owned by its system and linked to its staff. The manager owns
// the staves and the systems and keeps their row and column indices equal to their positions.
class CSystemManager {
public:
    // Not found, for the index lookups.
    static constexpr int NotFound = 0x7fffffff;

    // An empty grid whose new objects take their ids from the given counter (the document's, or null).
    explicit CSystemManager(ObjectIdCounter* idCounter);
    CSystemManager(const CSystemManager&) = delete;
    CSystemManager& operator=(const CSystemManager&) = delete;
    // Destroys the staves, then the systems (with their measures).
    virtual ~CSystemManager();

    CPart* GetPart() const { return m_part; }
    ObjectIdCounter* GetIdCounter() const { return m_idCounter; }

    // Stores the part and sizes the staff and system vectors to the given numbers of empty slots (the lengths
    // of the id lists of a part record being read). Objects already in the grid are kept.
    void SetPart(CPart* part, int staffCount, int systemCount);
    // Put a loaded object into slot i, growing the vector to i + 1 first when needed; SetSystemAt also stores
    // i as the system's column index. An object already in the slot is destroyed; a negative index stores
    // nothing. Both return the stored object.
    CStaff* SetStaffAt(int i, std::unique_ptr<CStaff> staff);
    CSystem* SetSystemAt(int i, std::unique_ptr<CSystem> system);

    // Creates a staff (row) with the id (0: a new id from the counter) and the ossia kind (0 regular, 1
    // above, 2 below) at the row index (appended when the index is past the end). The staff gets one empty
    // measure slot per system and every system a slot for it; the cells stay empty.
    CStaff* CreateStaff(int32_t id, int32_t ossiaKind, int index);
    // Destroys a staff of this grid and drops its row from every system. Measures still in that row are
    // destroyed with it; the caller takes out beforehand whatever it wants to keep. A staff of another grid
    // is left alone.
    void RemoveStaff(CStaff* staff);
    // Stores every staff's position as its row index.
    void RenumberStaves();

    int GetSystemCount() const { return int(m_systems.size()); }
    int GetStaffCount() const { return int(m_staves.size()); }
    // The number of staves whose ossia kind is 0.
    int GetRegularStaffCount() const;
    // System i or staff i; null when i is out of range.
    CSystem* GetSystem(int i) const;
    CStaff* GetStaff(int i) const;
    // The n-th staff (from 0) among the regular (non-ossia) staves; null when there are fewer.
    CStaff* GetRegularStaff(int n) const;
    CSystem* GetFirstSystem() const;
    CSystem* GetLastSystem() const;
    // The staves in row order.
    std::vector<CStaff*> GetStaves() const;

    // Position of the object in the grid; NotFound when absent. RegularIndexOfStaff counts regular staves
    // only and answers NotFound for an ossia staff.
    int IndexOfSystem(const CSystem* system) const;
    int IndexOfStaff(const CStaff* staff) const;
    int RegularIndexOfStaff(const CStaff* staff) const;

    // The object with that persistent id, or null. FindMeasureById asks the systems in column order.
    CSystem* FindSystemById(int32_t id) const;
    CStaff* FindStaffById(int32_t id) const;
    CMeasure* FindMeasureById(int32_t id) const;

private:
    // Gives every system one measure slot per staff, in the current row order.
    void ReorderSystemMeasures();

    CPart* m_part = nullptr;
    std::vector<std::unique_ptr<CSystem>> m_systems;
    std::vector<std::unique_ptr<CStaff>> m_staves;
    ObjectIdCounter* m_idCounter;
};
