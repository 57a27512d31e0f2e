/*
 * Renames a part found by id, holding both names as its own strings so that either direction can
 * run without the other's text.
 */
#include "score/undo/OpPartName.h"

#include <utility>

#include "score/structure/Part.h"

// The old name is copied before the rename; without a part it is empty.
COpPartName::COpPartName(CPart* part, std::string name)
    : m_oldName(part ? part->GetName() : std::string()), m_newName(std::move(name)) {
    SetPathFromPart(part, OwnPath());
}

COpPartName::COpPartName(const Path& path, std::string oldName, std::string newName)
    : m_oldName(std::move(oldName)), m_newName(std::move(newName)) {
    OwnPath().ids = path.ids;
}

bool COpPartName::Execute() {
    if (!EnsureResolved())
        return false;
    return SetPartName(GetTargetPart(), m_newName);
}

std::unique_ptr<COperation> COpPartName::CreateInverse() const {
    // New and old trade places: after a change from "Flute" to "Oboe", the inverse goes from
    // "Oboe" to "Flute".
    auto inverse = std::make_unique<COpPartName>(GetPath(), m_newName, m_oldName);
    inverse->SetScore(GetScore());
    return inverse;
}

bool SetPartName(CPart* part, const std::string& name) {
    if (!part)
        return false;
    part->SetName(name);
    return true;
}
