#pragma once

#include "score/layout/LayoutRecordPool.h"
#include "score/layout/StaffRecord.h"

// The score-wide pool of staff records. Printed systems take one record per staff when they are registered
// with a painter and give them back when registered again or destroyed.
class CStaffRecordPool : public CLayoutRecordPool<CStaffRecordPool, CStaffRecord> {};
