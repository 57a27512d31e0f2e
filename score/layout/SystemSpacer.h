#pragma once

#include <cstdint>
#include <vector>

class CClefChunk;
class CMeasure;
class COperationTransaction;
class CSystem;

// Spaces the symbols of one bar column horizontally after an edit: one list of time columns for the whole
// column from the time slices of all its staves, each column given the room its symbols need and the rest of
// the width shared in proportion to time; a column whose symbols do not fit is widened first. Time slices,
// grace time slices, clefs and the other symbols of each measure then move to their new positions. Every move
// and the resize go into the transaction, so the respacing is undone with the edit that caused it.
//
// Positions are fractions 0..0x8000 of a measure's content width; widths are counted in quarters of the
// measure's unit (one head width as a fraction).
class CSystemSpacer {
public:
    // One onset of the bar column.
    struct TimeColumn {
        static constexpr int32_t kNoOldX = INT32_MIN;
        int32_t time = 0;
        int32_t leftWidth = 0;
        int32_t rightWidth = 0;
        int32_t x = 0;
        // The position each staff's time slice at this onset had before spacing; kNoOldX where none.
        std::vector<int32_t> oldX;
    };

    // lastStaff is clamped to the system's last staff.
    CSystemSpacer(CSystem* system, COperationTransaction* transaction, bool allowWiden, int32_t firstStaff,
                  int32_t lastStaff);

    // Collect, distribute (widening once when allowed and needed) and move the symbols. False when nothing
    // moved because the column has no duration or does not fit.
    bool Run();

    void CollectColumns();
    void AddMeasureColumns(CMeasure* measure, int32_t staff);
    void AddColumn(int32_t time, int32_t left, int32_t right, int32_t staff, int32_t oldX);
    // Places the columns; false (requiredWidth set where the width is short) when they do not fit.
    bool Distribute();
    void ApplyPositions();
    bool PlaceTimeSlices(CMeasure* measure);
    bool PlaceAnchoredChunks(CMeasure* measure, int32_t staff);
    void InterpolateOthers(CMeasure* measure, int32_t staff);
    // The new position of an old one on the staff, interpolated between the columns around it.
    int32_t MapPosition(int32_t staff, int32_t oldPosition) const;
    int32_t ClefLimit(int32_t staff, const CClefChunk* clef) const;

    const std::vector<TimeColumn>& GetColumns() const { return m_columns; }
    int32_t GetRequiredWidth() const { return m_requiredWidth; }

private:
    int32_t m_firstStaff;
    int32_t m_lastStaff;
    bool m_allowWiden;
    std::vector<TimeColumn> m_columns;
    int32_t m_requiredWidth = 0;
    CSystem* m_system;
    COperationTransaction* m_transaction;
};
