#pragma once

#include <memory>
#include <string>

#include "score/undo/ScoreAtomOperation.h"

class CPart;

// Renames a part. The part is named by its id (path entry 0); the texts are kept by value.
class COpPartName : public CScoreAtomOperation {
public:
    // From the live part; the old name is its current one.
    COpPartName(CPart* part, std::string name);
    // From stored values (the inverse).
    COpPartName(const Path& path, std::string oldName, std::string newName);

    // Stores the new name; false when the part is not found.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;

    const std::string& GetOldName() const { return m_oldName; }
    const std::string& GetNewName() const { return m_newName; }

private:
    std::string m_oldName;
    std::string m_newName;
};

// The direct form of COpPartName; true (false without a part).
bool SetPartName(CPart* part, const std::string& name);
