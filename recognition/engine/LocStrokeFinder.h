#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "recognition/engine/ShortRect.h"

class CRleImage;
struct TStave;
struct TStaveRegions;

// The owner of the items already recognised on the page (the localiser hub), asked whether a rectangle is
// free of them.
class ILocAreaOwner {
public:
    virtual ~ILocAreaOwner() = default;
    // True when no item of the owner's managers intersects the rectangle.
    virtual bool IsAreaFree(const TShortRect& rect) const = 0;
};

// Finds thin vertical black strokes (stems and barline-like strokes) in the regions of one stave and keeps
// them as a list of rectangles sorted by left, then top. Strokes are (left, top, right, bottom), right and
// bottom exclusive. The list belongs to one stave: SetStave empties it when the stave changes, further runs
// on the same stave add to it.
class CLocStrokeFinder {
public:
    static constexpr int kMaxStrokes = 1000;

    // area may be null: then only the known items are tested.
    CLocStrokeFinder(const CRleImage& image, const ILocAreaOwner* area);

    void Clear() { m_count = 0; }
    // Empties the list when n is another stave than the stored one, and stores n.
    void SetStave(int n);
    // The boxes of already recognised items (right and bottom exclusive) that strokes must not fall into;
    // the spans must stay valid while Run works.
    void SetKnownItems(std::span<const TShortRect> itemsA, std::span<const TShortRect> itemsB);
    // Scans the three regions of the current stave (previous and next may be null) for strokes narrower
    // than widthLimit; -1 selects max(trunc((level / 5 + 2) x 1.3), 6) from the stave's line-band level.
    // projection is a scratch buffer at least as long as the page is wide. Returns 1.
    int Run(const TStave* previous, const TStave& current, const TStave* next, std::span<int16_t> projection,
            const TStaveRegions& regions, int widthLimit);
    // One pass over neighbouring pairs: a stroke inside its neighbour goes.
    void RemoveNestedStrokes();
    // Adds a stroke, merged into a near-identical one when it can be; 0 when the list is full.
    int AddStroke(const TShortRect& rect);

    int GetStave() const { return m_stave; }
    int GetCount() const { return m_count; }
    std::span<const TShortRect> GetStrokes() const { return {m_strokes.data(), size_t(m_count)}; }
    int GetMaxWidth() const { return m_maxWidth; }

    // The stave test: whether the rectangle lies nearer the current stave than either neighbour.
    bool IsNearestStave(const TShortRect& rect) const;

private:
    void ScanRegion(const TShortRect& region);
    int FindRise(int b, std::span<const int16_t> projection, int columns) const;
    // The next black run of column x at or below row y (gaps up to the gap tolerance bridged), clipped to
    // end; false when none starts before end.
    bool FindRun(int x, int y, int end, int& top, int& bottom) const;
    bool MeasureHeight(TShortRect& rect) const;
    bool MeasureWidth(TShortRect& rect, const TShortRect& region) const;
    bool PassesKnownItems(TShortRect& rect, std::span<const TShortRect> items) const;
    bool MergeStrokes(int i, const TShortRect& rect);
    void MoveToSortedPlace(int i);

    const CRleImage& m_image;
    const ILocAreaOwner* m_area;
    std::span<const TShortRect> m_itemsA;
    std::span<const TShortRect> m_itemsB;
    int16_t m_stave = 0;
    int16_t m_window = 1;
    int16_t m_riseThreshold = 0;
    int16_t m_gapTolerance = 0;
    int16_t m_extension = 2;
    int16_t m_maxWidth = 0;
    std::span<int16_t> m_projection;
    const TStave* m_previous = nullptr;
    const TStave* m_current = nullptr;
    const TStave* m_next = nullptr;
    int m_count = 0;
    std::array<TShortRect, kMaxStrokes> m_strokes{};
};
