// The score-wide halves of the playback property dialogs: every staff of every part takes the same value on
// every symbol of one kind, inside one undo group of the kind's label.

#include <cstdint>
#include <memory>

#include "score/model/DynaSymbolChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/DynamicsChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Runs f on every staff of every part, inside the group when the transaction keeps a history.
template <class F>
void ForEveryStaff(CScore& score, COperationTransaction* transaction, uint32_t label, F&& f) {
    // The answer is kept in a constant so that Begin and End stay paired, whatever f does to the
    // transaction in between.
    const bool recording = IsRecording(transaction);
    if (recording)
        transaction->Begin(label);
    // With two parts of 3 and 2 staves, f runs five times, part by part, and all five edits fall
    // into the one group.
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CPart* part = score.GetPart(p);
        // A null part and a part without a system manager both end up as a null grid, which the
        // loop condition below tests before it asks for the staff count, so such a part is passed
        // over.
        const CSystemManager* grid = part != nullptr ? part->GetSystemManager() : nullptr;
        for (int i = 0; grid != nullptr && i < grid->GetStaffCount(); ++i)
            if (CStaff* staff = grid->GetStaff(i))
                f(*staff);
    }
    // Nothing leaves the loops early, so the group is closed here even when no staff was found.
    if (recording)
        transaction->End();
}

} // namespace

// The values go to each staff unchecked. The lambda may capture by reference because ForEveryStaff
// calls it before returning and does not store it.
void CScore::SetHairpinVelocities(COperationTransaction* transaction, int32_t begin, int32_t end,
                                  int32_t kind) {
    ForEveryStaff(*this, transaction, CDynamicsChunkData::kLabelProperties,
                  [&](CStaff& staff) { staff.SetHairpinVelocities(transaction, begin, end, kind); });
}

// Uses the same group label as the hairpin edit; only the staff method differs.
void CScore::SetCrescendoVelocities(COperationTransaction* transaction, int32_t begin, int32_t end,
                                    int32_t kind) {
    ForEveryStaff(*this, transaction, CDynamicsChunkData::kLabelProperties,
                  [&](CStaff& staff) { staff.SetCrescendoVelocities(transaction, begin, end, kind); });
}

// The staff receives the transaction even when no group was opened for it.
void CScore::SetSlurExtension(COperationTransaction* transaction, int32_t value, bool on) {
    ForEveryStaff(*this, transaction, CSlurChunkData::kLabelSlurProperties,
                  [&](CStaff& staff) { staff.SetSlurExtension(transaction, value, on); });
}

void CScore::SetAccelerandoRange(COperationTransaction* transaction, int32_t begin, int32_t end,
                                 int32_t kind) {
    ForEveryStaff(*this, transaction, CAccelerandoChunkData::kLabelProperties,
                  [&](CStaff& staff) { staff.SetAccelerandoTempi(transaction, begin, end, kind); });
}

void CScore::SetDynamicVolume(COperationTransaction* transaction, int32_t volume, int32_t kind) {
    ForEveryStaff(*this, transaction, CDynaSymbolChunk::kLabelDynamicSymbolProperties,
                  [&](CStaff& staff) { staff.SetDynamicsVolume(transaction, volume, kind); });
}
