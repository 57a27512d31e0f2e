/*
 * Switches the ending-end flag of a barline and renumbers the part, in both directions, since the
 * inverse is the same operation with the two flags swapped.
 */
#include "score/undo/OpBarlineAltRepeatEnd.h"

#include "score/model/BarlineChunk.h"

COpBarlineAltRepeatEnd::COpBarlineAltRepeatEnd(CBarlineChunk* barline, bool end)
    : m_oldEnd(barline ? barline->GetEndingEnd() : false), m_newEnd(end) {
    SetPathFromBarline(barline);
}

COpBarlineAltRepeatEnd::COpBarlineAltRepeatEnd(const Path& path, bool oldEnd, bool newEnd)
    : m_oldEnd(oldEnd), m_newEnd(newEnd) {
    OwnPath().ids = path.ids;
}

bool COpBarlineAltRepeatEnd::Execute() {
    CBarlineChunk* barline = ResolveBarline();
    if (!barline)
        return false;
    barline->SetEndingEnd(m_newEnd);
    // Comes after the flag is stored, so that the numbering is worked out from the new state.
    RenumberPart();
    return true;
}

std::unique_ptr<COperation> COpBarlineAltRepeatEnd::CreateInverse() const {
    auto inverse = std::make_unique<COpBarlineAltRepeatEnd>(GetPath(), m_newEnd, m_oldEnd);
    inverse->SetScore(GetScore());
    return inverse;
}
