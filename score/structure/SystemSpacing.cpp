/*
 * Converts x offsets in a measure to positions and drives the spacing of a system. A measure
 * passes a respace request to its system, which marks itself pending and notifies its score.
 * Respace computes the event times and then runs a spacer over all the measures.
 */
#include <limits>

#include "score/layout/SystemSpacer.h"
#include "score/model/MeasureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"

int32_t CMeasure::XToPosition(int32_t x) const {
    const int32_t content = GetContentWidth();
    // Without content width there is no scale to convert with.
    if (content <= 0)
        return 0;
    const double position =
        (double(x) - double(GetLeadingWidth())) / double(content) * double(CMeasureChunk::kPositionEnd);
    // Limits before the cast, since converting a double outside the int32_t range is undefined.
    if (position >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (position <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(position);
}

bool CSystem::Respace(COperationTransaction* transaction) {
    ComputeEventTimes(false);
    CSystemSpacer spacer(this, transaction, true, 0, GetMeasureCount() - 1);
    return spacer.Run();
}

void CSystem::RequestRespace() {
    m_respacePending = true;
    if (CScore* score = GetScore())
        score->NoteRespaceRequest();
}

void CMeasure::RequestRespace() {
    if (m_system)
        m_system->RequestRespace();
}
