/*
 * Changes a staff's own name and abbreviation as one pair, so that a single undo step restores
 * both.
 */
#include "score/undo/OpStaffNameAbbr.h"

#include "score/structure/Staff.h"

namespace {

// Reads the own texts, not the ones shown. If a staff without its own name shows "Flute" from its
// entry, the old name is empty; recording "Flute" would make undo fix it as the staff's own name.
tagStaffNameAbbr OwnTextsOf(const CStaff* staff) {
    return staff ? tagStaffNameAbbr{staff->GetOwnName(), staff->GetOwnAbbreviation()} : tagStaffNameAbbr{};
}

} // namespace

COpStaffNameAbbr::COpStaffNameAbbr(CStaff* staff, const std::string& name, const std::string& abbreviation)
    : CValueChangeOperation(OwnTextsOf(staff), tagStaffNameAbbr{name, abbreviation}) {
    SetPathFromStaff(staff, OwnPath());
}

COpStaffNameAbbr::COpStaffNameAbbr(const Path& path, const tagStaffNameAbbr& oldTexts,
                                   const tagStaffNameAbbr& newTexts)
    : CValueChangeOperation(oldTexts, newTexts) {
    OwnPath().ids = path.ids;
}

bool COpStaffNameAbbr::Execute() {
    if (!EnsureResolved())
        return false;
    return SetStaffNameAbbr(GetTargetStaff(), GetNewValue().name, GetNewValue().abbreviation);
}

bool SetStaffNameAbbr(CStaff* staff, const std::string& name, const std::string& abbreviation) {
    if (!staff)
        return false;
    staff->SetNameText(name);
    staff->SetAbbreviationText(abbreviation);
    return true;
}
