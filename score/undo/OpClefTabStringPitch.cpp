/*
 * Sets one string pitch of a tablature clef. A write past the end of the list also records the old
 * length, so that undoing can shorten the list again.
 */
#include "score/undo/OpClefTabStringPitch.h"

#include "score/model/ClefChunk.h"
#include "score/structure/Measure.h"

COpClefTabStringPitch::COpClefTabStringPitch(CClefChunk* clef, int32_t index, int32_t pitch)
    : m_index(index), m_oldPitch(clef ? clef->GetTabStringPitch(index) : 0), m_newPitch(pitch) {
    SetPathFromMeasureChunk(clef);
    const int32_t count = clef ? int32_t(clef->GetTabStringPitches().size()) : 0;
    // With 6 pitches and index 6, the count 6 is kept and the inverse cuts the list back to 6.
    if (index >= count)
        m_countBefore = count;
}

COpClefTabStringPitch::COpClefTabStringPitch(const Path& path, int32_t index, int32_t oldPitch,
                                             int32_t newPitch, int32_t shrinkTo)
    : m_index(index), m_oldPitch(oldPitch), m_newPitch(newPitch), m_shrinkTo(shrinkTo) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpClefTabStringPitch::Execute() {
    if (!EnsureResolved())
        return false;
    auto* clef = dynamic_cast<CClefChunk*>(GetTargetChunk(PathChunk));
    if (!clef)
        return false;
    clef->SetTabStringPitch(m_index, m_newPitch);
    // Cutting comes after the write, which could otherwise lengthen the list again.
    if (m_shrinkTo >= 0)
        clef->TruncateTabStringPitches(m_shrinkTo);
    return true;
}

std::unique_ptr<COperation> COpClefTabStringPitch::CreateInverse() const {
    // The count recorded before the change becomes the inverse's length to shrink to.
    auto inverse =
        std::make_unique<COpClefTabStringPitch>(GetPath(), m_index, m_newPitch, m_oldPitch, m_countBefore);
    inverse->SetScore(GetScore());
    return inverse;
}
