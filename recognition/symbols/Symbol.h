#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "recognition/engine/PixelRect.h"
#include "recognition/symbols/LocMgr.h"

class CRleImage;
struct TStaveTable;

// The six moment invariants of a fitted candidate box (each times 1000, truncated toward zero) and the box's
// black-pixel count: what the dynamics and pedal matcher measures once and every mark recogniser compares
// with its references.
struct TMarkFeatures {
    std::array<int32_t, 6> f{};
    int32_t blackCount = 0;
};

// A recogniser of one mark drawn between the staves (a dynamic, "Ped." or the release star) that is also the
// manager of the marks it accepts. The matcher binds the page's stave table, run-length page and its
// projection buffer for the time it runs, asks Classify of a fitted box and files the box with the best
// recogniser through AddBox.
class CSymbol : public CLocMgr {
public:
    using TReferences = std::array<int32_t, 6>;

    // toolId: the palette command of the mark (0 for none); references: the mark's six reference feature
    // values; limit: the largest feature distance the mark accepts.
    CSymbol(CLocPageHub* hub, int32_t toolId, const TReferences& references, int32_t limit = 20);

    // The page the tests read, for the matcher's life; nothing is owned. buffer holds the projections.
    void Bind(const TStaveTable* staves, const CRleImage* rleImage, std::span<int16_t> buffer);
    void Unbind();

    // The score of box (right and bottom exclusive) on stave `stave` with the box's features: a
    // non-negative integer, lower is better; -1 for no match. The base matches nothing.
    virtual int Classify(const TPixelRect& box, int stave, const TMarkFeatures& features);

    // Files a mark (value 0).
    void AddBox(int stave, const TPixelRect& rect);
    // The index of the first item whose rectangle meets rect, a shared edge included; rect becomes that
    // item's rectangle. -1 when none meets it.
    int FindOverlapping(TPixelRect& rect) const;

    int32_t GetToolId() const { return m_toolId; }
    int32_t GetLimit() const { return m_limit; }
    const TReferences& GetReferences() const { return m_references; }

    // Euclidean distance between the features and references.
    static double FeatureDistance(const TMarkFeatures& features, const TReferences& references);

protected:
    const TStaveTable* m_staves = nullptr;
    const CRleImage* m_rleImage = nullptr;
    std::span<int16_t> m_buffer;
    int32_t m_toolId;
    TReferences m_references;
    int32_t m_limit;
};
