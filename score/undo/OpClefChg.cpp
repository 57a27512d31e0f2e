#include "score/undo/OpClefChg.h"

#include "score/model/ClefChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

COpClefChg::COpClefChg(CClefChunk* clef, int32_t kind)
    : m_oldKind(clef ? clef->GetKind() : 0), m_newKind(kind) {
    SetDepth(1);
    SetPathFromMeasure(clef ? clef->GetMeasure() : nullptr, OwnPath());
    SetPathEntry(PathChunk, clef);
}

COpClefChg::COpClefChg(const Path& path, int32_t oldKind, int32_t newKind)
    : m_oldKind(oldKind), m_newKind(newKind) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpClefChg::Execute() {
    if (!EnsureResolved())
        return false;
    return SetClefKind(dynamic_cast<CClefChunk*>(GetTargetChunk(PathChunk)), m_newKind);
}

std::unique_ptr<COperation> COpClefChg::CreateInverse() const {
    auto inverse = std::make_unique<COpClefChg>(GetPath(), m_newKind, m_oldKind);
    inverse->SetScore(GetScore());
    return inverse;
}

bool SetClefKind(CClefChunk* clef, int32_t kind) {
    if (!clef)
        return false;
    clef->SetKind(kind);
    if (CStaff* staff = clef->GetStaff())
        staff->RelinkClefs();
    return true;
}
