#pragma once

#include <cstdint>

#include "score/layout/LayoutRect.h"

class CStaff;
class CStaffLine;
class CStaffRecordPool;
class CSystemLine;

// One staff of a printed system as the system lists it: the staff, the staff line that shows it (null for a
// staff the printed system does not show), its vertical place and where its drag handle was last drawn.
// Records live only inside the score's CStaffRecordPool; a record whose pool field is null is free.
class CStaffRecord {
public:
    // Binds a record just taken from its pool: staff, staff line and printed system null, pool and index
    // stored.
    void Init(CStaffRecordPool* pool, int32_t index);
    void ClearPool() { m_pool = nullptr; }

    CStaffRecordPool* GetPool() const { return m_pool; }
    int32_t GetIndex() const { return m_index; }

    CStaff* GetStaff() const { return m_staff; }
    void SetStaff(CStaff* staff) { m_staff = staff; }
    CStaffLine* GetStaffLine() const { return m_staffLine; }
    void SetStaffLine(CStaffLine* staffLine) { m_staffLine = staffLine; }
    CSystemLine* GetPrintedSystem() const { return m_printedSystem; }
    void SetPrintedSystem(CSystemLine* printedSystem) { m_printedSystem = printedSystem; }

    int32_t GetX() const { return m_x; }
    // y of the staff's middle, measured from the top of the printed system's staff stack.
    int32_t GetY() const { return m_y; }
    void SetPosition(int32_t x, int32_t y) {
        m_x = x;
        m_y = y;
    }

    // Where the staff handle was last drawn, in the painter's device coordinates.
    const tagLayoutRect& GetHandleRect() const { return m_handleRect; }
    void SetHandleRect(const tagLayoutRect& rect) { m_handleRect = rect; }

private:
    CStaff* m_staff = nullptr;
    CStaffLine* m_staffLine = nullptr;
    CSystemLine* m_printedSystem = nullptr;
    CStaffRecordPool* m_pool = nullptr;
    int32_t m_index = -1;
    int32_t m_x = 0;
    int32_t m_y = 0;
    tagLayoutRect m_handleRect;
};
