#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/PageRectRestorer.h"

struct PageImage;
struct TPixelRect;
struct TStaveTable;
class CRleImage;

// Erases recognised symbols from the page so that later searches see only what is left. The mask paints
// straight into the recognition job's working 1-bit copy of the page (recognisers' normal form: a set bit is
// paper), never into an image a document holds: painting a pixel sets it to paper. Stave lines are kept in
// line bands, which painting in mode 0 leaves alone and ClearLineBands draws back, and Rebuild makes the
// run-length page show the result.
class CLocUsedArea : public IPageRectRestorer {
public:
    // One stave-line band: columns x0 .. x1 - 1, rows y0 .. y1 (both included).
    struct TLineBand {
        int32_t x0 = 0;
        int32_t y0 = 0;
        int32_t x1 = 0;
        int32_t y1 = 0;
        bool operator==(const TLineBand&) const = default;
    };

    // The run-length page that Rebuild refreshes; not owned.
    explicit CLocUsedArea(CRleImage* runLengthPage);
    ~CLocUsedArea();
    CLocUsedArea(const CLocUsedArea&) = delete;
    CLocUsedArea& operator=(const CLocUsedArea&) = delete;

    // Binds the page (a 1-bit image; anything else leaves the mask unbound, and painting does nothing), sets
    // mode 0 and builds the line bands of every stave with 2^levels pieces per measured stretch.
    void Init(PageImage* pageImage, const TStaveTable& staveTable, int levels);
    // 0: painting leaves the line bands alone; 1: painting covers them too.
    void SetMode(int mode) { m_mode = mode; }

    // Paints the rectangle (right and bottom exclusive); nothing when it is empty.
    void AddRect(const TPixelRect& rect);
    // Paints a sloped band (a beam) whose top edge runs from (x0, top0) to (x1, top1) and whose bottom edge
    // from (x0, bottom0) to (x1, bottom1).
    void AddSlopedBand(int x0, int top0, int bottom0, int x1, int top1, int bottom1);
    // Paints pixels x0 .. x1 - 1 of row y; rows outside the page are ignored, columns are clamped to it.
    void PaintRow(int y, int x0, int x1);
    // Draws every line band back (clears its bits).
    void ClearLineBands();
    // Copies the rectangle's pixels back from a saved copy of the same page.
    void RestoreRect(const TPixelRect& rect, const PageImage& copy);
    // IPageRectRestorer, for the stems: the same from the pixel block of a saved copy (GetImageBits of a
    // 1-bit image of the page's size, bottom row first).
    void RestoreRect(const TShortRect& rect, const uint8_t* savedPage) override;
    // True when block is a 1-bit image of the bound page's size.
    bool HasPageSize(const PageImage& block) const;
    // Rebuilds the run-length page's row and column tables from the bitmap; false when the mask is unbound
    // or the tables could not be built.
    bool Rebuild();
    // A new copy of the page's bitmap block, null when unbound or out of memory.
    std::unique_ptr<PageImage> CopyPage() const;
    // Puts block's bitmap into the page and gives the replaced one back in block; false (nothing changed)
    // when the mask is unbound or block is not a 1-bit image of the page's size.
    bool SwapPage(PageImage& block);
    // Frees the line bands, unbinds the page and returns to state 0.
    void Reset();

    // The bound page, null when unbound.
    const PageImage* GetPage() const { return m_page; }
    int GetState() const { return m_state; }
    int GetMode() const { return m_mode; }
    int GetStep() const { return m_step; }
    const std::vector<TLineBand>& GetLineBands() const { return m_bands; }

private:
    void SetBits(int y, int x0, int x1);
    void ClearBits(int y, int x0, int x1);
    static bool ShrinkToFreeSpan(std::span<const TLineBand> rowBands, int& a, int& b);
    void BuildLineBands(const TStaveTable& staveTable, int levels);

    CRleImage* m_runLengthPage;
    PageImage* m_page = nullptr;
    int m_state = 0;
    int m_mode = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<TLineBand> m_bands;
    std::vector<TLineBand> m_rowBands; // the bands covering the row being painted
    int m_step = kNoBandStep;
    TPageBitmap m_bitmap; // size, stride and polarity 1 for the run-length builder

    static constexpr int kNoBandStep = 65535;
};
