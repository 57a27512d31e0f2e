// The score-wide text-style passes: each runs its measure pass over every measure of every staff of every
// part.
#include <functional>

#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"

namespace {

// Walks by part, then staff, then measure index, and calls the visitor before returning. The const
// score does not protect the measures, which the visitor receives as mutable.
void ForEveryMeasure(const CScore& score, const std::function<void(CMeasure&)>& visit) {
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CPart* part = score.GetPart(p);
        // A null part also yields a null grid, so the one check below skips both cases.
        const CSystemManager* grid = part != nullptr ? part->GetSystemManager() : nullptr;
        if (grid == nullptr)
            continue;
        for (CStaff* staff : grid->GetStaves()) {
            // The null test comes first, so a null staff ends the loop before its measure count is
            // read.
            for (int m = 0; staff != nullptr && m < staff->GetMeasureCount(); ++m) {
                if (CMeasure* measure = staff->GetMeasure(m))
                    visit(*measure);
            }
        }
    }
}

} // namespace

void CScore::ResetTextStyle(COperationTransaction* transaction, int32_t style) {
    // Capturing by reference works because the walk never keeps the visitor after it returns.
    ForEveryMeasure(*this, [&](CMeasure& measure) { measure.ResetTextStyle(transaction, style); });
}

void CScore::SetSelectedTextStyle(COperationTransaction* transaction, int32_t style) {
    ForEveryMeasure(*this, [&](CMeasure& measure) { measure.SetSelectedTextStyle(transaction, style); });
}
