#pragma once

#include <string>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CStaff;

// A staff's own name and abbreviation; empty texts mean that the staff shows its instrument entry's texts.
struct tagStaffNameAbbr {
    std::string name;
    std::string abbreviation;
    bool operator==(const tagStaffNameAbbr&) const = default;
};

// Renames a staff: its own name and abbreviation. The old texts are the staff's own ones (empty when it has
// none), so undo lets a staff without a name of its own follow its instrument entry again. The path names the
// part and the staff.
class COpStaffNameAbbr
    : public CValueChangeOperation<CScoreAtomOperation, COpStaffNameAbbr, tagStaffNameAbbr> {
public:
    // From the live staff.
    COpStaffNameAbbr(CStaff* staff, const std::string& name, const std::string& abbreviation);
    // From stored values (the inverse).
    COpStaffNameAbbr(const Path& path, const tagStaffNameAbbr& oldTexts, const tagStaffNameAbbr& newTexts);

    // SetStaffNameAbbr with the new texts; false when the path no longer resolves.
    bool Execute() override;
};

// The plain setter: stores the own name and abbreviation. True (false without a staff).
bool SetStaffNameAbbr(CStaff* staff, const std::string& name, const std::string& abbreviation);
