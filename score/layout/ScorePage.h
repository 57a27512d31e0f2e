#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "score/layout/PageTemplate.h"

class CChunkHitRect;
class CMeasure;
class CMonoBitmap;
class COperationTransaction;
class CPart;
class CScorePainter;
class CStaff;
class CStaffLine;
class CSystem;
class CSystemLine;
class IPropertiesOwner;
class ILayoutEditor;
struct tagLayoutRect;

// Where a page shows its number: whether at all, at the top (else the bottom) edge, and on which side (-1
// left, 1 right, 0 centred).
struct PageNumberPlace {
    bool shown = false;
    bool atTop = false;
    int32_t side = 0;
};
// The place from the document's settings (numbering: 0 every page, 1 all but the first, others none; side: 0
// left, 1 right, 3 right on left pages (page side value 2) else left, 4 the reverse, others centred; edge: 0
// the top) for the page's index and side value.
PageNumberPlace PlacePageNumber(int32_t numbering, int32_t side, int32_t edge, int32_t pageIndex,
                                int32_t pageSide);

// One laid-out page of a part: a copy of the page template in force for it, the printed systems stacked on
// it from the top margin down, and on the part's first page the room reserved for the title and composer.
// Pages are made only by pagination; the part owns them.
class CScorePage {
public:
    // Header heights the part's two header flags reserve on its first page.
    static constexpr int32_t kTitleHeight = 4572;
    static constexpr int32_t kComposerHeight = 3048;

    CScorePage(const CPageTemplate& pageTemplate, int32_t pageIndex, CPart* part);
    ~CScorePage();
    CScorePage(const CScorePage&) = delete;
    CScorePage& operator=(const CScorePage&) = delete;

    const CPageTemplate& GetTemplate() const { return m_template; }
    CPart* GetPart() const { return m_part; }
    int32_t GetPageIndex() const { return m_pageIndex; }
    int32_t GetScorePageIndex() const { return m_scorePageIndex; }
    void SetScorePageIndex(int32_t index) { m_scorePageIndex = index; }
    int32_t GetTitleHeight() const { return m_titleHeight; }
    int32_t GetComposerHeight() const { return m_composerHeight; }
    void SetHeaderHeights(int32_t title, int32_t composer) {
        m_titleHeight = title;
        m_composerHeight = composer;
    }
    int32_t GetUsedHeight() const { return m_usedHeight; }
    int32_t GetUsableWidth() const;
    int32_t GetUsableHeight() const;
    int32_t GetWidth() const { return m_template.width; }
    int32_t GetHeight() const { return m_template.height; }
    // The template's width and height, as a pair and through two out arguments.
    std::pair<int32_t, int32_t> GetPageSize() const { return {m_template.width, m_template.height}; }
    void GetSize(int32_t& width, int32_t& height) const;
    // The template's size caption ("8.5 x 11.0 in. (Letter, Portrait)"; millimetres by program setting 48).
    std::string GetSizeCaption(const IPropertiesOwner* programSettings = nullptr) const;
    // The part's source page image whose slot is this page's index; false when there is none.
    bool GetSourceImage(std::string& path, int32_t& imagePage) const;

    // Lays the line out at the page's usable width and appends it, taking ownership. A page that already
    // holds lines refuses (false, line left with the caller) a line that does not fit below them or that
    // starts with a page break; the first line is always taken, shrunk when it is taller than the page.
    bool AddLine(std::unique_ptr<CSystemLine>& line);
    // Height := header heights + top and bottom margins + the first line's height (the long view's page).
    void FitHeightToContent();

    int GetLineCount() const { return int(m_lines.size()); }
    // Every line is spaced again and rebuilds its staff lines' items and handles.
    void RelayoutLines();
    CSystemLine* GetLine(int i) const;
    int GetLineIndex(const CSystemLine* line) const;
    bool IsFirstLine(const CSystemLine* line) const;
    bool IsLastLine(const CSystemLine* line) const;
    // Top margin + header heights + the heights of the lines before it (of all lines for a line elsewhere).
    int32_t GetLineTop(const CSystemLine* line) const;
    // The line before (after) the given one; null gives the page's last (first) line. At the page's edge,
    // with acrossPages, the neighbouring page's last (first) line.
    CSystemLine* GetPreviousLine(const CSystemLine* line, bool acrossPages) const;
    CSystemLine* GetNextLine(const CSystemLine* line, bool acrossPages) const;
    bool IsFirstPage() const;
    CScorePage* GetPreviousPage() const;
    CScorePage* GetNextPage() const;

    // ---- Finding lines
    // The first line whose first and last columns' measure numbers (the numbers on their left barlines)
    // enclose n, both ends included; null when none does.
    CSystemLine* FindLineByBarNumber(int32_t n) const;
    // The same with the columns' indices in the part's grid.
    CSystemLine* FindLineBySystemIndex(int32_t n) const;
    // The first line that has a column for the system; null when none has.
    CSystemLine* FindLineWithSystem(const CSystem* system) const;
    // The first line with a staff line under the point: x (layout units) between the staff line's left x and
    // the right end its last draw reached, and the device y on steps 0 to 8 of its own staff. The staff
    // lines must be registered with the painter and drawn. False, outputs null, when none is.
    bool FindLineAt(int32_t x, int32_t deviceY, CScorePainter& painter, CStaffLine*& staffLine,
                    CSystemLine*& line) const;
    // The line whose nearest staff line lies closest to the point (layout units); of equal distances the
    // earlier line. Outputs null on a page without staff lines; the answer is always true.
    bool FindNearestLine(int32_t x, int32_t y, CScorePainter& painter, CStaffLine*& staffLine,
                         CSystemLine*& line) const;

    // ---- Selection rectangles (corners: layout x, device y), over every staff line of every line. A
    // rectangle whose device rows miss the page's rows (widened by the gap between pages) collects nothing
    // from it: a band on one page of a long part neither walks nor takes the symbols of the pages above and
    // below it.
    bool RectangleMeetsPage(const CScorePainter& painter, int32_t deviceY1, int32_t deviceY2) const;
    void CollectMeasuresInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                               CScorePainter& painter, std::vector<CMeasure*>& measures) const;
    void CollectItemsInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                            CScorePainter& painter, uint32_t mode, uint32_t command, uint32_t extra,
                            std::vector<CChunkHitRect*>& records) const;

    // ---- Edits on the page's lines; the caller lays the part out again
    // Every line whose first column's index is at least firstColumn deletes its staff line of the staff, when
    // it shows one (CStaffLine::DeleteStaff).
    void DeleteStaffFrom(COperationTransaction* transaction, const CStaff* staff, int32_t firstColumn);
    // Every line's inner columns take the format of the column that follows the line.
    void ResetInnerColumns(COperationTransaction* transaction);
    // Every staff line of every line takes its left x and its y from the painter's staff records, as drawing
    // does; the painter's x origin is left as it was.
    void TakeGeometry(CScorePainter& painter);

    // ---- Painter
    // Adds the page record and registers every line with its staff lines.
    void RegisterWithPainter(CScorePainter& painter);
    // Draws the page (painterPage: its index among the painter's page records): the sheet on screen or for an
    // editor (not when printing), the margin frame the editor's modes ask for, the page number the document's
    // settings ask for, the editor's highlight band and staff bars on its current printed system when this is
    // its current page, then every line from the left margin.
    void Draw(CScorePainter& painter, int32_t painterPage, bool onScreen,
              const ILayoutEditor* editor = nullptr, const tagLayoutRect* clip = nullptr) const;
    // Draws the page as the image pane shows it: the sheet in the image page colour and, when a picture is
    // given, the page's source image over it within the clip (device).
    void DrawImageOverlay(CScorePainter& painter, int32_t painterPage, const CMonoBitmap* bitmap,
                          const tagLayoutRect& clip) const;

private:
    CPageTemplate m_template;
    std::vector<std::unique_ptr<CSystemLine>> m_lines;
    int32_t m_usedHeight = 0;
    int32_t m_pageIndex;
    int32_t m_scorePageIndex = -1;
    CPart* m_part;
    int32_t m_titleHeight = 0;
    int32_t m_composerHeight = 0;
};
