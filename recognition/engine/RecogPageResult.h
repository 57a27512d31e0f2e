#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "score/layout/PageTemplate.h"

class CMeasure;
class COperationTransaction;
class CPart;
class CScore;
class CStaff;
class CSystem;
class CVerticalEventChunk;
struct TRecogJob;
struct TStaveTable;
struct TRecogSystem;

// One stave of a recognised system, in page-image pixels.
struct TRecogStave {
    int16_t left = 0;    // x of the stave's first section
    int16_t top = 0;     // y of its top line (widened for staves of fewer than four lines)
    int16_t right = 0;   // x of its last section
    int16_t bottom = 0;  // y of its bottom line (widened likewise)
    int staveNumber = 0; // index of the stave in the page's stave table
    uint8_t ossia = 0;   // 1 for an ossia stave the builder inserted
    int lineCount = 0;
    int spacing = 0; // line spacing in pixels
    TRecogSystem* owner = nullptr;

    // The staff position of pixel row y as a positioned symbol's vertical word: the stave's middle is
    // 0x800400 (step 4 × 256) whatever its line count, one staff step is 256 and rows above the middle give
    // larger values. A box of height 0 or a spacing of 0 gives the middle.
    int32_t YToPosition(int y) const;
};

// One recognised system (line of music) of the page: the union of its staves' boxes and its staves, top to
// bottom.
struct TRecogSystem {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
    std::vector<std::unique_ptr<TRecogStave>> staves;
};

// The run report: eight values summed over the page results of a run.
struct TRecogStatistics {
    int32_t systemsFound = 0;
    int32_t pagesFinished = 0;
    int32_t largestSystem = 0;       // most staves in one system
    int32_t systemsWithLargest = 0;  // systems with that count
    int32_t pageOfLargest = 0;       // 1-based page where it was first reached
    int32_t smallestSystem = 0;      // fewest staves in one system
    int32_t systemsWithSmallest = 0; // systems with that count
    int32_t pageOfSmallest = 0;      // 1-based page where it was first reached
};

// The result of recognising one page and the builder of the page's score: the page part with its staves, one
// bar column per recognised system (per measure once measures are recognised), one measure per staff and
// column with its recognition rectangle; the page's recognised systems walked with four cursors; and the
// conversions from page pixels to page units (1/9144 inch), columns, position fractions and staff positions.
// The page score is not owned. Every object built takes its id from the score document's counter.
class CRecogPageResult {
public:
    static constexpr int kCursorCount = 4;
    // SelectSystem / SelectStave: step to the next system or stave; SelectStave with kPrevious steps back.
    static constexpr int kNext = 0x7fff;
    static constexpr int kPrevious = -1;
    // Page units per inch.
    static constexpr int32_t kUnitsPerInch = 9144;
    // Position fractions run over 0..kFractionScale of a measure's content width.
    static constexpr int32_t kFractionScale = 32768;
    // The largest top margin and the bottom margin's extra room, and a quarter inch for the name position.
    static constexpr int32_t kMarginLimit = 6858;
    static constexpr int32_t kQuarterInch = 2286;

    CRecogPageResult(CScore* score, int32_t runValue);
    ~CRecogPageResult();
    CRecogPageResult(const CRecogPageResult&) = delete;
    CRecogPageResult& operator=(const CRecogPageResult&) = delete;

    // The option the builder follows: on (the default snapshot value 0 means off), a system with more staves
    // than the part adds them below and maps its staves to the part's top staves; off, above and to the
    // bottom staves.
    void SetPartLinking(bool on) { m_partLinking = on; }
    bool GetPartLinking() const { return m_partLinking; }

    // ---- Lifecycle
    // Creates the page part (one staff, one column), appends it to the score; returns it.
    CPart* CreatePart();
    // Forgets the part before a failed page's result is deleted.
    void ReleasePart();
    // Starts a page: a new system list, page count and page index + 1; with a job the part lists the page's
    // source image; the template is copied and the resolution stored.
    void StartPage(const TRecogJob* job, int pageNumber, const CPageTemplate& pageTemplate, int resolution);
    // Builds every recognised system of the stave table (records 0 .. count - 1), then the stave spacing.
    void BuildMeasures(const TStaveTable& table);
    // Creates the ossia staves the stave table marks and renumbers the stave records in page order.
    void BuildOssias(const TStaveTable& table);
    // Ends the page: margins into the page template, which the part's template set takes as its next
    // recognised page.
    void FinishPage();

    // ---- Cursors (c in 0..3)
    void ResetCursor(int c);
    void ResetStaveCursor(int c);
    void CopyCursor(int c, int d);
    bool SelectSystem(int c, int n);
    bool SelectStave(int c, int n);
    bool SelectStaveByNumber(int c, int n);
    int GetSystemCount() const;
    TRecogSystem* GetCursorSystem(int c) const;
    TRecogStave* GetCursorStave(int c) const;
    int GetCursorStaveCount(int c) const;
    int GetCursorSystemIndex(int c) const { return ValidCursor(c) ? m_cursorSystem[size_t(c)] : -1; }
    int GetCursorStaveIndex(int c) const { return ValidCursor(c) ? m_cursorStave[size_t(c)] : -1; }

    // ---- Score lookups
    // The bar column of the cursor's system holding x (page units from the system's left end) and the offset
    // of x inside it; past the last column, the last column with an offset beyond its width.
    CSystem* FindColumnAt(int c, int32_t x, int32_t& offset) const;
    // The measure of the cursor's stave in the column at x (page units from the page's left edge).
    CMeasure* FindMeasureAt(int c, int32_t x, int32_t& offset) const;
    CMeasure* GetCursorMeasure(int c) const;
    CStaff* GetCursorStaff(int c) const;
    void CollectLineEvents(int c, std::vector<CVerticalEventChunk*>& list) const;
    bool IsLineStart(const CSystem* column) const;
    bool IsLineEnd(const CSystem* column) const;
    // The recognised measure of the cursor's stave in a column: the k-th measure whose flag is set.
    CMeasure* GetStaveMeasure(const CSystem* column, int staveIndex) const;

    // ---- Conversions
    int32_t PixelsToUnits(int32_t v) const;
    // Fraction 0..32768 of an offset (page units) inside the measure's content width.
    static int32_t PositionFraction(const CMeasure* measure, int32_t offset);

    // ---- Fields the run and the tests read
    CScore* GetScore() const { return m_score; }
    CPart* GetPart() const { return m_part; }
    int GetStage() const { return m_stage; }
    int GetPageIndex() const { return m_pageIndex; }
    int GetPageCount() const { return m_pageCount; }
    int GetResolution() const { return m_resolution; }
    int32_t GetRunValue() const { return m_runValue; }
    const CPageTemplate& GetPageTemplate() const { return m_pageTemplate; }
    const std::vector<CSystem*>& GetFirstColumns() const { return m_firstColumns; }
    uint8_t GetPageFlag() const { return m_pageFlag; }
    void SetPageFlag(uint8_t flag) { m_pageFlag = flag; }
    // The statistics of this page result, pages counted from 1.
    TRecogStatistics GetStatistics() const;

private:
    static bool ValidCursor(int c) { return c >= 0 && c < kCursorCount; }
    int BuildSystem(const TStaveTable& table, int start);
    void MarkRecognisedMeasures(CSystem* column, int n);
    void ComputeStaveSpacing();
    void CreateOssia(const TStaveTable& table, int record, int c);
    // The column after the last column of system index s (the next system's first column), or null.
    CSystem* NextSystemStart(int s) const;

    CScore* m_score = nullptr;
    CPart* m_part = nullptr;
    std::unique_ptr<COperationTransaction> m_transaction;
    int32_t m_runValue = 0;
    int m_pageCount = -1;
    CPageTemplate m_pageTemplate;
    int m_resolution = 0;
    int m_pageIndex = -1;
    std::vector<CSystem*> m_firstColumns;
    std::unique_ptr<std::vector<std::unique_ptr<TRecogSystem>>> m_systems;
    std::array<int, kCursorCount> m_cursorSystem{-1, -1, -1, -1};
    std::array<int, kCursorCount> m_cursorStave{-1, -1, -1, -1};
    int m_stage = 0;
    uint8_t m_pageFlag = 1;
    bool m_partLinking = false;
    int m_systemsBuilt = 0;
    int m_pagesFinished = 0;
    int m_mostStaves = 0;
    int m_systemsWithMost = 0;
    int m_pageOfMost = 0;
    int m_fewestStaves = 0x7fffffff;
    int m_systemsWithFewest = 0;
    int m_pageOfFewest = 0;
};
