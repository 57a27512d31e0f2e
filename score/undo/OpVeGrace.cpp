#include "score/undo/OpVeGrace.h"

#include "score/model/VerticalEventChunk.h"

COpVeGrace::COpVeGrace(CVerticalEventChunk* event, bool grace)
    : m_oldGrace(event && event->IsGrace()), m_newGrace(grace) {
    SetDepth(1);
    SetPathFromEvent(event, OwnPath());
}

COpVeGrace::COpVeGrace(const Path& path, bool oldGrace, bool newGrace)
    : m_oldGrace(oldGrace), m_newGrace(newGrace) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpVeGrace::Execute() {
    if (!EnsureResolved())
        return false;
    CVerticalEventChunk* event = GetTargetEvent();
    if (!event)
        return false;
    event->SetGrace(m_newGrace);
    return true;
}

std::unique_ptr<COperation> COpVeGrace::CreateInverse() const {
    auto inverse = std::make_unique<COpVeGrace>(GetPath(), m_newGrace, m_oldGrace);
    inverse->SetScore(GetScore());
    return inverse;
}
