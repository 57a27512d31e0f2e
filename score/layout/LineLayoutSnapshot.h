#pragma once

#include <cstdint>
#include <vector>

class COperationTransaction;
class CPart;
class CProgressDlg;

// Keeps a part's line breaks across a layout change: Capture records which bar columns stand on each
// printed line and how wide they are; after the change Apply resizes every recorded column in proportion
// to the new width of the line that holds it, so the same columns form the same lines again.
class CLineLayoutSnapshot {
public:
    struct LineRecord {
        int32_t lineWidth = 0;
        std::vector<int32_t> columnWidths;
    };

    // progress, when given, shows Apply's work: one phase with a step per recorded line.
    explicit CLineLayoutSnapshot(CPart* part, CProgressDlg* progress = nullptr)
        : m_part(part), m_progress(progress) {}

    // Records every printed line of the part, page by page (paginating first when asked).
    void Capture(bool paginateFirst);
    // Applies the records through the transaction; returns their number. Recorded columns that no longer
    // exist are skipped, and columns that stand on no printed line are left to pagination.
    int Apply(COperationTransaction* transaction);

    const std::vector<LineRecord>& GetRecords() const { return m_records; }

private:
    CPart* m_part;
    CProgressDlg* m_progress;
    std::vector<LineRecord> m_records;
};
