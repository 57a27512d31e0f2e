#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PixelRect.h"

class CLocPageHub;
class CProgressDlg;
class CRecogPageResult;
class CRleImage;
struct TStaveTable;

// A 1-bit mask over one band of the page: bit x % 8 of byte (x + y * stride) / 8, stride the width rounded up
// to whole bytes.
class CBitMask {
public:
    CBitMask(int width, int height);

    // Sets the bits x0 <= x < x1 of row y.
    void SetSpan(int x0, int x1, int y);
    bool Get(int x, int y) const;
    void Clear(int x, int y);
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetStride() const { return m_stride; }

private:
    std::vector<uint8_t> m_bytes;
    int m_width;
    int m_height;
    int m_stride;
};

// One octave line: the dashes of its chain, its rectangle from the "8" to the last dash, its stave (-1 once
// dropped) and the side its end hook points to (+1 down, -1 up, 0 no hook).
struct TOctaveLine {
    std::vector<TPixelRect> chain;
    TPixelRect rect;
    int32_t stave = 0;
    int32_t side = 0;
};

// Finds the octave lines ("8va" and its dashed line) above and below the staves of a page and puts them into
// the page result. The localiser hub owns one and resets it after every page.
//
// The bands between the staves are searched for small marks; marks of like size that follow each other at
// short gaps form dash chains; a chain whose left end reads as an 8 is an octave line, and the hook at its
// right end tells whether it belongs above or below a stave. Rectangles are right and bottom exclusive.
class COctaveLineFinder {
public:
    COctaveLineFinder(CRleImage* image, CLocPageHub* hub);
    virtual ~COctaveLineFinder();
    COctaveLineFinder(const COctaveLineFinder&) = delete;
    COctaveLineFinder& operator=(const COctaveLineFinder&) = delete;

    // Searches the page's staves for octave lines and adds them to the found lines.
    void FindOctaveLines(const TStaveTable& staveTable, CProgressDlg* progress);
    // True when the rectangle intersects a found octave line.
    bool IntersectsAny(const TPixelRect& rect) const;
    // Creates the found octave lines in the page result; the two pieces of a line broken over a line end
    // become one line.
    void Apply(CRecogPageResult& pageResult, int cursor);
    // Forgets the page's lines.
    void Reset();

    const std::vector<TOctaveLine>& GetOctaveLines() const { return m_lines; }

    // ---- The search's steps, public so that the tests can drive them one at a time.

    // Searches the band [left, right) x [top, bottom) of the current stave.
    void SearchBand(int left, int top, int right, int bottom);
    void FindComponents(int left, int top, int right, int bottom);
    void GroupChains();
    void ReadChains();
    // The side of the hook at the chain's right end.
    int DecideHook(const std::vector<TPixelRect>& chain);
    void FilterByStaves();
    // Makes stave i the current stave: copies its parameters from the hub.
    void SelectStave(int i);

    // The characters read in the window of the page, in reading order. Virtual so that the tests can stand
    // in for the text recogniser; a fresh recogniser reads every window.
    struct TReadChar {
        std::string text; // the character, UTF-8
        TPixelRect box;
    };
    virtual std::vector<TReadChar> ReadText(const TPixelRect& window) const;

    const std::vector<TPixelRect>& GetComponents() const { return m_components; }
    const std::vector<std::vector<TPixelRect>>& GetChains() const { return m_chains; }

protected:
    // The measures of one stave the search reads: its ends, its top line (y at the left end and slope),
    // its height h and line spacing s, and the size unit u that scales the text window.
    struct TStaveGeometry {
        int xl = 0;
        int xr = 0;
        int y0 = 0;
        double slope = 0;
        int h = 0;
        int s = 0;
        int u = 0;
        bool continuesSystem = false; // the stave belongs to the previous stave's system
        // The top and bottom line's y at x (the slope's product truncated toward zero, held to the int
        // range).
        int TopY(int x) const;
        int BottomY(int x) const;
    };
    // The geometry of stave n from its record in the hub; false when the hub has no usable record for it.
    bool GetStaveGeometry(int n, TStaveGeometry& geometry) const;
    // The line of a line broken over a line end whose piece opens the next line of the same stave, on the
    // same side of it, when line i runs past the last chord of its own line; m_lines.size() when none.
    size_t FindContinuation(CRecogPageResult& pageResult, int cursor, size_t i) const;
    // The line's middle row lies above its stave's middle line.
    bool IsAboveStave(const TOctaveLine& line) const;
    // The bands searched above and below stave i of count staves, before clipping to the page's columns;
    // a band whose bottom is not below its top is not searched.
    TPixelRect BandAbove(int i) const;
    TPixelRect BandBelow(int i, int count) const;

    CLocPageHub* m_hub;
    CRleImage* m_image;
    CLocStaveParams m_params;
    int32_t m_staveNumber = 0;
    int32_t m_staveCount = 0;
    std::vector<TPixelRect> m_components;
    std::vector<std::vector<TPixelRect>> m_chains;
    std::vector<TOctaveLine> m_lines;
    std::vector<int16_t> m_countsA; // scratch column counts, grown to the line spacing + 2
    std::vector<int16_t> m_countsB;

private:
    // Sets the band's black runs into the mask (the band's rightmost column stays clear).
    void FillMask(CBitMask& mask, int left, int top, int right, int bottom) const;
    // Clears the 8-connected component of the seed from the mask and keeps its box when it may be a dash.
    void FloodFill(CBitMask& mask, int x, int y, int left, int top, std::vector<int32_t>& queue);
    // The largest column count of the box (clipped to the page) and its clipped height.
    int MaxColumnCount(int left, int top, int right, int bottom, std::vector<int16_t>& counts,
                       int& height) const;
};
