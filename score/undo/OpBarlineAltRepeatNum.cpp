/*
 * Replaces a barline's whole ending mask and then renumbers the part. Changing mask 1 to 3 adds
 * pass 2 to pass 1; the inverse goes from 3 to 1 and renumbers again.
 */
#include "score/undo/OpBarlineAltRepeatNum.h"

#include "score/model/BarlineChunk.h"

COpBarlineAltRepeatNum::COpBarlineAltRepeatNum(CBarlineChunk* barline, int32_t mask)
    : m_oldMask(barline ? barline->GetEndingMask() : 0), m_newMask(mask) {
    SetPathFromBarline(barline);
}

COpBarlineAltRepeatNum::COpBarlineAltRepeatNum(const Path& path, int32_t oldMask, int32_t newMask)
    : m_oldMask(oldMask), m_newMask(newMask) {
    OwnPath().ids = path.ids;
}

bool COpBarlineAltRepeatNum::Execute() {
    CBarlineChunk* barline = ResolveBarline();
    if (!barline)
        return false;
    // Must precede the renumbering, which would otherwise work from the old mask.
    barline->SetEndingMask(m_newMask);
    RenumberPart();
    return true;
}

std::unique_ptr<COperation> COpBarlineAltRepeatNum::CreateInverse() const {
    auto inverse = std::make_unique<COpBarlineAltRepeatNum>(GetPath(), m_newMask, m_oldMask);
    inverse->SetScore(GetScore());
    return inverse;
}
