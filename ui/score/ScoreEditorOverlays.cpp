// The editor's drags on the velocity and tempo overlays: each pointer move hands its segment to the current
// staff line inside the drag's undo group.

#include <cstdint>

#include "score/layout/StaffLine.h"
#include "ui/score/ScoreEditor.h"

namespace {

// A staff position word (selector and step) as the fine position code of the overlays' scale.
int32_t PositionToCode(int32_t position) {
    return int32_t(uint32_t(position) << 8);
}

} // namespace

bool CScoreEditor::SetVelocitiesAlongLine(int32_t x0, int32_t position0, int32_t x1, int32_t position1) {
    if (m_staffLine == nullptr)
        return false;
    return m_staffLine->SetVelocitiesAlongLine(m_transaction, x0, PositionToCode(position0), x1,
                                               PositionToCode(position1));
}

bool CScoreEditor::SetTempoAlongLine(int32_t x0, int32_t x1, int32_t /*position*/) {
    // The value itself was set by the tempo point of the press: the marks the drag passes over go, so that
    // the graph holds that value from x0 to x1; the staff line then builds its tempo marks again.
    if (m_staffLine == nullptr)
        return false;
    return m_staffLine->RemoveTempoMarksBetween(m_transaction, x0, nullptr, x1);
}
