// The score-wide velocity and tempo controller edits and the tuplet pass over beamed groups: each runs on
// every staff of every part, the velocity and tempo edits inside one undo group.
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr uint32_t kLabelChangeVelocity = 44130;
constexpr uint32_t kLabelEditTempo = 63503;

// Runs the staff edit on every staff of every part inside one group of the transaction (directly without
// one); true when any staff reported a change.
template <class TEdit>
bool ForEveryStaff(const CScore& score, COperationTransaction* transaction, uint32_t label, TEdit&& edit) {
    if (transaction != nullptr)
        transaction->Begin(label);
    bool changed = false;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CPart* part = score.GetPart(p);
        const CSystemManager* grid = part != nullptr ? part->GetSystemManager() : nullptr;
        if (grid == nullptr)
            continue;
        for (CStaff* staff : grid->GetStaves())
            changed = edit(*staff) || changed;
    }
    if (transaction != nullptr)
        transaction->End();
    return changed;
}

} // namespace

bool CScore::CompressVelocities(COperationTransaction* transaction, double factor) {
    return ForEveryStaff(*this, transaction, kLabelChangeVelocity,
                         [&](CStaff& staff) { return staff.SpreadVelocities(transaction, factor); });
}

bool CScore::ResetVelocities(COperationTransaction* transaction) {
    return ForEveryStaff(*this, transaction, kLabelChangeVelocity,
                         [&](CStaff& staff) { return staff.ResetVelocities(transaction); });
}

bool CScore::RemoveTempoMarks(COperationTransaction* transaction) {
    return ForEveryStaff(*this, transaction, kLabelEditTempo,
                         [&](CStaff& staff) { return staff.DeleteTempoMarks(transaction); });
}

bool CScore::CompressTempoMarks(COperationTransaction* transaction, double factor) {
    return ForEveryStaff(*this, transaction, kLabelEditTempo,
                         [&](CStaff& staff) { return staff.SpreadTempoMarks(transaction, factor); });
}

int CScore::ApplyStaffSetting(COperationTransaction* transaction, const std::string& pattern, int32_t actual,
                              int32_t normal, const std::string& text) {
    int made = 0;
    for (int p = 0; p < GetPartCount(); ++p) {
        const CPart* part = GetPart(p);
        if (part != nullptr && part->GetSystemManager() != nullptr)
            made +=
                part->GetSystemManager()->CreateTupletsForBeams(transaction, pattern, actual, normal, text);
    }
    return made;
}

void CScore::SetTupletText(COperationTransaction* transaction, int32_t actual, int32_t normal,
                           const std::string& text) {
    for (int p = 0; p < GetPartCount(); ++p) {
        const CPart* part = GetPart(p);
        if (part != nullptr && part->GetSystemManager() != nullptr)
            part->GetSystemManager()->SetTupletTexts(transaction, actual, normal, text);
    }
}
