/*
 * Clears a pooled record's links; position and handle rectangle keep earlier values.
 */
#include "score/layout/StaffRecord.h"

void CStaffRecord::Init(CStaffRecordPool* pool, int32_t index) {
    m_pool = pool;
    m_index = index;
    m_staff = nullptr;
    m_staffLine = nullptr;
    m_printedSystem = nullptr;
}
