#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/layout/PageTemplate.h"

class CMonoBitmap;
class CPart;
class CScorePainter;
class CSystemLine;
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
