#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBarlineChunk;
class CChunkHitRect;
class CMeasure;
class COperationTransaction;
class CScorePage;
class CScorePainter;
class CStaff;
class CStaffLine;
class CStaffRecord;
class CStaffRecordPool;
class CSystem;
class ILayoutEditor;
class ILayoutNotifier;
struct tagLayoutRect;

// The layout values of one column, all measured from the column's left barline.
struct tagLineColumn {
    CSystem* system = nullptr;
    int32_t gap = 0;             // half the line's spacing unit
    int32_t clefEnd = 0;         // end of the space after the barline and the start clef
    int32_t keyEnd = 0;          // end of the widest key signature
    int32_t timeEnd = 0;         // end of the time signature
    int32_t lead = 0;            // leading width, copied into the system
    int32_t courtesyTimeEnd = 0; // last column: end of a courtesy time signature
    int32_t courtesyKeyEnd = 0;  // last column: end of the widest courtesy key signature
    int32_t endInset = 0;        // room the courtesy signatures take before the column's end
    int32_t trail = 0;           // trailing width, copied into the system
};

// The part name a staff line shows beside a printed system: whether any, its text and whether it is drawn
// small (three quarters of the style's size).
struct StaffLabelChoice {
    bool shown = false;
    std::string text;
    bool small = false;
};
// The label by document setting 8240 (0 names on the part's first system and abbreviations elsewhere, 1
// names only, 2 abbreviations only, 3 abbreviations on the first system only, 4 "1.", "2." numbers, 5 and
// others none) for the part's first system or another; an ossia staff (regular index -1) shows none.
StaffLabelChoice ChooseStaffLabel(int32_t mode, bool firstOfPart, const std::string& name,
                                  const std::string& abbreviation, int regularIndex);

// One printed system: a run of consecutive bar columns (CSystem) of a part on one line of a page, with one
// staff line per staff shown on it. Pagination fills it column by column and hands it to a page; the page
// gives it its width, lets it build its staff lines and space the start and end areas of its columns.
class CSystemLine {
public:
    using Column = tagLineColumn;
    static constexpr int32_t kNoNameOffset = -100;

    // A line whose staff records come from the pool (the score's; null keeps none).
    explicit CSystemLine(CStaffRecordPool* staffRecordPool = nullptr);
    // Gives its staff records back to the pool.
    ~CSystemLine();
    CSystemLine(const CSystemLine&) = delete;
    CSystemLine& operator=(const CSystemLine&) = delete;

    // ---- Construction and layout
    // Appends a column; the first one gives the line its margin, indents, name offset and top offset. The
    // staves whose measures in the column are visible are marked shown.
    void AddColumn(CSystem* system);
    // Shares width less the indents among the columns in proportion to their stored widths. A stored width
    // sum of 0 leaves the widths as they are.
    void DistributeWidth(int32_t width);
    // One staff line per shown staff (the part's first regular staff when none is), with the measures of the
    // line's columns; the measures' shown flags follow.
    void BuildStaffLines();
    // Sum of the staff lines' heights + 2 x margin + top offset; cached until a column is added or the
    // spacing shrinks.
    int32_t ComputeHeight();
    int32_t GetHeight() { return ComputeHeight(); }
    // Takes excess off the staves' spaces above and below in proportion; nothing when their sum is smaller
    // than excess or 0.
    void ShrinkSpacing(int32_t excess);
    void SpaceColumnStarts();
    void SpaceColumnEnds();
    void Respace() {
        SpaceColumnStarts();
        SpaceColumnEnds();
    }
    // Respace, then every staff line rebuilds its items (only its lyric items with lyricsOnly) and its
    // handles. The number of staff lines.
    int Relayout(bool lyricsOnly);

    // ---- Queries
    CScorePage* GetPage() const { return m_page; }
    void SetPage(CScorePage* page) { m_page = page; }
    int GetColumnCount() const { return int(m_columns.size()); }
    const Column& GetColumn(int i) const { return m_columns[size_t(i)]; }
    CSystem* GetSystem(int i) const;
    CSystem* GetFirstSystem() const { return GetSystem(0); }
    CSystem* GetLastSystem() const { return GetSystem(GetColumnCount() - 1); }
    int GetStaffLineCount() const { return int(m_staffLines.size()); }
    CStaffLine* GetStaffLine(int i) const;
    CStaffLine* GetFirstStaffLine() const { return GetStaffLine(0); }
    CStaffLine* GetLastStaffLine() const { return GetStaffLine(GetStaffLineCount() - 1); }
    int IndexOfStaffLine(const CStaffLine* staffLine) const;
    // The staff lines whose staff is not an ossia staff, counted and indexed in order; null past the end.
    int CountNonOssiaStaves() const;
    CStaffLine* GetNonOssiaStaffLine(int n) const;
    CStaffLine* GetFirstNonOssiaStaffLine() const { return GetNonOssiaStaffLine(0); }
    CStaffLine* FindStaffLine(const CStaff* staff) const;
    // The staff line under a canvas point (page units): with nearest false the first whose band (the staff
    // with its space above and below, across its width) contains the point; with nearest true the one closest
    // in y (the first of equal distances), its distance in distance. Null when none. The staff lines must be
    // registered with the painter, whose current staff line is kept. (SystemLineHitTest.cpp)
    CStaffLine* FindStaffLineAt(CScorePainter& painter, int32_t x, int32_t y, bool nearest,
                                int64_t* distance = nullptr) const;
    // The staff line nearest to a canvas point (page units) by the squared distance from the point to the
    // rectangle between its top and bottom lines across its width (0 inside), and that score; of equal scores
    // the first wins. Null and 2147483647 when no score is below that. The painter's current staff line is
    // kept. (SystemLineHitTest.cpp)
    int32_t FindNearestStaffLine(CScorePainter& painter, int32_t x, int32_t y, CStaffLine*& staffLine) const;
    bool ShowsStaff(const CStaff* staff) const { return FindStaffLine(staff) != nullptr; }
    // Whether the first column's left barline breaks the page.
    bool StartsWithPageBreak() const;
    // Left indent + right indent + the columns' stored widths: what pagination compares with the page.
    int64_t GetWidth() const { return int64_t(m_leftIndent) + m_rightIndent + m_storedWidthSum; }
    int64_t GetStoredWidthSum() const { return m_storedWidthSum; }
    int32_t GetContentWidth() const { return m_contentWidth; }
    int32_t GetLeftIndent() const { return m_leftIndent; }
    int32_t GetRightIndent() const { return m_rightIndent; }
    int32_t GetMargin() const { return m_margin; }
    int32_t GetTopOffset() const { return m_topOffset; }
    int32_t GetNameOffset() const { return m_nameOffset; }
    // Top of the line on its page (0 on no page) and of a staff line's staff.
    int32_t GetTop();
    int32_t GetStaffTop(const CStaffLine* staffLine);
    bool IsFirstOnPage() const;
    bool IsLastOnPage() const;
    bool IsFirstOfPart() const;
    // The previous printed system of the part, across pages; null at the part's start.
    CSystemLine* GetPrevLine() const;

    // The next printed system of the part, across pages; null at the part's end.
    CSystemLine* GetNextLine() const;

    // ---- Edits (SystemLineEdits.cpp). Each records its changes in the transaction; the caller lays the part
    // out again afterwards, since the edits change the columns and measures this line was built from.
    static constexpr int32_t kMessageUnequalBarlines = 61471;
    static constexpr int kVoiceTableStaves = 100;
    static constexpr int kVoiceTableVoices = 4;
    // Per staff row (below 100) and voice, 1 where the voice is used; CollectUsedVoices fills it, the user
    // clears entries, DeleteVoices deletes the voices whose entry is 0.
    using VoiceTable = int32_t[kVoiceTableStaves][kVoiceTableVoices];
    // Whether the next (previous) printed system, across pages, has as many columns as this one; otherwise
    // message 61471 goes to the notifier (when one is given) and the answer is false.
    bool CanMergeWithNext(ILayoutNotifier* notifier) const;
    bool CanMergeWithPrevious(ILayoutNotifier* notifier) const;
    // Column by column, the earlier line's column takes the staves of the later line's column into its spare
    // rows (the later column is deleted), so the staves keep their order on the page. False, before any
    // change, when the lines differ in column count or there is no such line, and at the first column whose
    // merge fails (the caller rolls its group back).
    bool MergeWithNext(COperationTransaction* transaction);
    bool MergeWithPrevious(COperationTransaction* transaction);
    // Every column relinks its staves to the regular staves listed (CSystem::RelinkParts).
    void RelinkParts(const int32_t* staffIndices, int count, COperationTransaction* transaction,
                     int32_t mode);
    // The distances above and below and the line spacing of the staff line's measures, or with toEnd of its
    // staff's measures from the line's first column to the end of the staff.
    void SetStaffSpacing(COperationTransaction* transaction, int staffLineIndex, int32_t above, int32_t below,
                         int32_t lineSpacing, bool toEnd);
    // System property 0 (the margin above and below the staves) of every column, or with toEnd of the first
    // column and every following column of the part.
    void SetMargin(COperationTransaction* transaction, int32_t value, bool toEnd);
    // Shows the measures of the staff at the row in the line's columns (toEnd: up to the end of the staff).
    void ShowStaffMeasures(COperationTransaction* transaction, int staffIndex, bool toEnd);
    // The same range of the staff at the row and of the ossia staves attached to it (kind 1 right above, kind
    // 2 right below) loses its chunks and is hidden.
    void ClearStaffMeasures(COperationTransaction* transaction, int staffIndex, bool toEnd);
    // Clears the table, then marks the voices the staff lines use; staves at row 100 or beyond are left out.
    void CollectUsedVoices(VoiceTable& table) const;
    // Every staff line (row below 100) deletes each voice whose entry is 0 over the line (toEnd: to the end
    // of the staff).
    void DeleteVoices(COperationTransaction* transaction, const VoiceTable& table, bool toEnd);
    // Splits the line beside itself at a barline between two of its columns, x being the barline's place on
    // the line: the right column starts a line of its own that is indented past x and raised to this line's
    // top, this line's right indent grows to end at x, both columns give up 1800 units of width, and the
    // right column's measures take the first column's distances, line spacing and lyric position. Nothing
    // when the barline does not stand between two columns of this line.
    void SplitAtBarline(COperationTransaction* transaction, const CBarlineChunk* barline, int32_t x);
    // The staff that a click on the staff line asks for, shown or created: a regular staff (ossiaKind 0)
    // above or below it, or an ossia staff above (1) or below (2) it. A neighbouring staff that already
    // plays that role is reused: a hidden regular neighbour, or an ossia staff whose staff line has no ossia
    // piece at x (from the line's left edge). Otherwise the part inserts a staff modelled on the clicked one.
    // A regular staff's measures in the line's columns are shown; the result's hidden leading measures take
    // the format of its first visible one. Null when the staff line is not on this line.
    CStaff* InsertStaff(COperationTransaction* transaction, const CStaffLine* staffLine, bool below,
                        int32_t ossiaKind, int32_t x);

    // ---- Column widths, indents and offsets (SystemLineFormat.cpp), recorded in the transaction
    // Every column's laid-out width becomes its stored width.
    void StoreColumnWidths(COperationTransaction* transaction);
    // Every column's stored width becomes its laid-out width x (content width + delta) / content width;
    // nothing while the content width is not positive.
    void ScaleColumnWidths(COperationTransaction* transaction, int32_t delta);
    // The columns after the first take the measure format and properties 0..4 of the system that follows
    // the line (at the part's end, of the line's first system), so that only the first column formats it.
    void ResetInnerColumns(COperationTransaction* transaction);
    // ResetInnerColumns, then the first column's left (right) indent.
    void SetLeftIndent(COperationTransaction* transaction, int32_t value);
    void SetRightIndent(COperationTransaction* transaction, int32_t value);
    // The part-name position of every column.
    void SetNameOffset(COperationTransaction* transaction, int32_t value);
    // The top offset of every column, or of the first one only.
    void SetTopOffsetAll(COperationTransaction* transaction, int32_t value);
    void SetTopOffset(COperationTransaction* transaction, int32_t value);

    // ---- Painter
    // Respace, then every staff line drops its items and handles. The number of staff lines.
    int RespaceAndClear();
    // The staff lines' tempo graphs are built again from the tempo marks: each line drops its graph, which
    // its next drawing builds anew.
    void RecomputeTempoGraph();
    // Registers every staff line (advancing the painter's y by the line's top offset and margins).
    void RegisterWithPainter(CScorePainter& painter);
    // One staff record per regular staff of the part, in staff order: a shown staff's record holds its staff
    // line and the y of its middle below the top of the staff stack; hidden staves get y values spread
    // evenly between their shown neighbours.
    void BuildStaffRecords();
    int GetStaffRecordCount() const { return int(m_staffRecords.size()); }
    const CStaffRecord* GetStaffRecord(int i) const;
    // The staff record of a regular staff of the part; null for another staff or before registration.
    const CStaffRecord* FindStaffRecord(const CStaff* staff) const;
    // The first staff record whose drawn handle (device rectangle, edges included) holds the device point.
    const CStaffRecord* HitStaffHandle(int32_t deviceX, int32_t deviceY) const;
    // One triangle handle per staff record, at the record's y below the top line of the first staff line;
    // each record keeps the device rectangle it was drawn in for HitStaffHandle.
    void DrawStaffHandles(CScorePainter& painter) const;
    // Every staff line appends its measures that the selection rectangle meets (CStaffLine).
    void CollectMeasuresInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                               CScorePainter& painter, std::vector<CMeasure*>& measures) const;
    // Every staff line appends its main items that accept the filter and meet the rectangle (CStaffLine).
    void CollectInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2, CScorePainter& painter,
                       uint32_t mode, uint32_t command, uint32_t extra,
                       std::vector<CChunkHitRect*>& records) const;
    // Brackets and braces, the staves of every staff line and the barlines of every column, which join the
    // staves of their barline groups.
    // Then the symbols of every staff line, the barline records of the last, and when this is the editor's
    // current printed system the handles of its current staff line in Nudge mode and the staff handles in
    // Properties mode. The editor may be null
    // (printing); the clip, when given, skips symbols outside it.
    // Brackets and braces, part names (document setting 8240), then the staff lines with their symbols and
    // lyrics.
    void Draw(CScorePainter& painter, const ILayoutEditor* editor = nullptr,
              const tagLayoutRect* clip = nullptr) const;

private:
    // Each staff line's part name, abbreviation or number, by document setting 8240.
    void DrawStaffLabels(CScorePainter& painter) const;
    // The velocity overlay on every staff line and the tempo graph on the first staff line that is not an
    // ossia staff, as the editor's overlay switches ask.
    void DrawOverlays(CScorePainter& painter, const ILayoutEditor& editor) const;

    std::vector<std::unique_ptr<CStaffLine>> m_staffLines;
    std::vector<Column> m_columns;
    CScorePage* m_page = nullptr;
    int32_t m_height = 0;
    int64_t m_storedWidthSum = 0;
    int32_t m_contentWidth = 0;
    int32_t m_leftIndent = 0;
    int32_t m_rightIndent = 0;
    int32_t m_nameOffset = kNoNameOffset;
    int32_t m_margin = 0;
    int32_t m_topOffset = 0;
    std::vector<bool> m_shownStaves;
    CStaffRecordPool* m_staffRecordPool;
    std::vector<int32_t> m_staffRecords;

    void ReleaseStaffRecords();
};
