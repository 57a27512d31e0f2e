/*
 * Undoable change of a system's stored width that can fold successive changes into one. CanAbsorb
 * tests whether a later resize continues this one, and Absorb then takes over its result; Absorb
 * itself checks only the type, so CanAbsorb has to be asked first.
 */
#include "score/undo/OpSystemResize.h"

#include "score/structure/System.h"

COpSystemResize::COpSystemResize(CSystem* system, int32_t width)
    : m_oldWidth(system ? system->GetStoredWidth() : 0), m_newWidth(width) {
    SetMergeKey(MergeSystemResize);
    SetPathFromSystem(system, OwnPath(), true);
}

COpSystemResize::COpSystemResize(const Path& path, int32_t oldWidth, int32_t newWidth)
    : m_oldWidth(oldWidth), m_newWidth(newWidth) {
    SetMergeKey(MergeSystemResize);
    OwnPath().ids = path.ids;
}

bool COpSystemResize::Execute() {
    if (!EnsureResolved())
        return false;
    return SetSystemWidth(GetTargetSystem(), m_newWidth);
}

std::unique_ptr<COperation> COpSystemResize::CreateInverse() const {
    auto inverse = std::make_unique<COpSystemResize>(GetPath(), m_newWidth, m_oldWidth);
    inverse->SetScore(GetScore());
    return inverse;
}

bool COpSystemResize::CanAbsorb(const COperation& later) const {
    // Only a resize that starts from the width this one leaves continues the same drag.
    const auto* resize = dynamic_cast<const COpSystemResize*>(&later);
    // A resize from 100 to 120 accepts one from 120 to 150 but not one from 130 to 150.
    return resize && IsSameTarget(later) && resize->m_oldWidth == m_newWidth;
}

bool COpSystemResize::Absorb(std::unique_ptr<COperation>& later) {
    const auto* resize = dynamic_cast<const COpSystemResize*>(later.get());
    if (!resize)
        return false;
    // m_oldWidth stays as it is, so 100 to 120 and 120 to 150 become 100 to 150, and one undo
    // returns to 100.
    m_newWidth = resize->m_newWidth;
    // Destroys the absorbed operation, so resize must not be used after this.
    later.reset();
    return true;
}

bool SetSystemWidth(CSystem* system, int32_t width) {
    if (!system)
        return false;
    system->SetWidthValue(width);
    return true;
}
