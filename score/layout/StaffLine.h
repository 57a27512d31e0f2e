#pragma once

#include <cstdint>
#include <vector>

class CMeasure;
class CScorePainter;
class CStaff;
class CSystemLine;

// One staff of one printed system: the measures of a CStaff that pagination put on that line, with the
// vertical extent they need. The printed system creates one staff line per shown staff and owns it.
class CStaffLine {
public:
    // Staff positions of the top and bottom line of an empty staff line (both the middle line).
    static constexpr int32_t kMiddleLine = 0x8004;

    CStaffLine(CStaff* staff, CSystemLine* systemLine);
    CStaffLine(const CStaffLine&) = delete;
    CStaffLine& operator=(const CStaffLine&) = delete;

    CStaff* GetStaff() const { return m_staff; }
    CSystemLine* GetSystemLine() const { return m_systemLine; }
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }
    CMeasure* GetMeasure(int i) const;
    int GetMeasureCount() const { return int(m_measures.size()); }

    // Appends a measure. The first one gives the line its spacing (at least 1), its space above and below
    // and its extent; every one stores the line's spacing as its laid-out spacing and widens the extent to
    // its own lines.
    void AddMeasure(CMeasure* measure);
    // Widens an extent of fewer than four lines to the five lines 0x8000..0x8008.
    void EnsureMinimumExtent();
    // Completes the bracket and brace start and end marks from the staves of the neighbouring staff lines
    // (null at the ends of the printed system).
    void MarkGroupEnds(const CStaff* above, const CStaff* below);

    int32_t GetSpaceAbove() const { return m_spaceAbove; }
    int32_t GetSpaceBelow() const { return m_spaceBelow; }
    void SetSpaceAbove(int32_t value) { m_spaceAbove = value; }
    void SetSpaceBelow(int32_t value) { m_spaceBelow = value; }
    int32_t GetLineSpacing() const { return m_lineSpacing; }
    int32_t GetTopLine() const { return m_topLine; }
    int32_t GetBottomLine() const { return m_bottomLine; }
    uint32_t GetGroupFlags() const { return m_groupFlags; }
    // (top line - bottom line) x line spacing / 2.
    int32_t GetStaffHeight() const;
    // Space above + staff height + space below.
    int32_t GetTotalHeight() const { return m_spaceAbove + GetStaffHeight() + m_spaceBelow; }
    bool IsOssiaStaff() const;
    bool IsTablature() const;

    // Width of the start clef the first measure shows, of the key signature measure i shows (the full
    // signature in column 0, a change elsewhere) and of the courtesy key signature at the line's end, at
    // this line's spacing. 0 today: symbol placement, which measures clefs and key signatures, fills them.
    int32_t GetClefWidth() const;
    int32_t GetKeyWidth(int column) const;
    int32_t GetCourtesyKeyWidth() const;

    // Draws the staff of every measure, each as wide as its column, from the line's x origin; the painter's
    // current staff line becomes this one.
    void Draw(CScorePainter& painter) const;

private:
    CStaff* m_staff;
    CSystemLine* m_systemLine;
    std::vector<CMeasure*> m_measures;
    int32_t m_spaceAbove = 0;
    int32_t m_spaceBelow = 0;
    int32_t m_lineSpacing = 0;
    int32_t m_topLine = kMiddleLine;
    int32_t m_bottomLine = kMiddleLine;
    uint32_t m_groupFlags = 0;
};
