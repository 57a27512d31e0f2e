// Score-wide passes: each runs its part half (PartScorePasses.cpp) on every part in score order.
#include <memory>

#include "score/structure/Part.h"
#include "score/structure/Score.h"

void CScore::ExtendFirstMarkedFormat(COperationTransaction* transaction) {
    for (const std::unique_ptr<CPart>& part : m_parts)
        part->ExtendFirstMarkedFormat(transaction);
}

void CScore::RebuildVerticalEvents() {
    for (const std::unique_ptr<CPart>& part : m_parts)
        part->RebuildVerticalEvents();
}

// The part's call stands left of the || so that it runs for every part, even after an earlier one
// has cleared something; true when at least one did.
bool CScore::ClearMarkedMeasures(COperationTransaction* transaction) {
    bool cleared = false;
    for (const std::unique_ptr<CPart>& part : m_parts)
        cleared = part->ClearMarkedMeasures(transaction) || cleared;
    return cleared;
}

void CScore::CopyTablesFrom(const CScore& other) {
    if (&other == this)
        return;
    // Both tables are replaced whole and directly, with no transaction involved; the parts
    // themselves are not touched.
    m_instrumentTable = other.m_instrumentTable;
    m_textStyles = other.m_textStyles;
}
