#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "score/undo/VerticalEventOperation.h"

// Renumbers the four voice slots of a vertical event: new slot i takes the chunk of old slot order[i].
class COpVeReorderVoices : public CVerticalEventOperation {
public:
    using Order = std::array<int32_t, 4>;

    COpVeReorderVoices(CVerticalEventChunk* event, const Order& order);
    COpVeReorderVoices(const Path& path, const Order& order);

    // ReorderVeVoices; false when the event is not found or the order is not a permutation of 0..3.
    bool Execute() override;
    // The inverse permutation q (q[order[i]] = i), which puts every chunk back into its slot.
    std::unique_ptr<COperation> CreateInverse() const override;

    const Order& GetOrder() const { return m_order; }

private:
    // Giving a chunk a voice slot also gives it a layout voice when it had none; the inverse puts back the
    // layout voices the chunks had before, so that undo restores them exactly. -1: leave the slot's alone.
    using LayoutVoices = std::array<int32_t, 4>;

    Order m_order;
    // The layout voice of each slot before the last run, and those to set after this run (by new slot).
    LayoutVoices m_layoutBefore{-1, -1, -1, -1};
    LayoutVoices m_layoutAfter{-1, -1, -1, -1};
};

// CVerticalEventChunk::ReorderVoices; false without an event or for an order that is not a permutation.
bool ReorderVeVoices(CVerticalEventChunk* event, const COpVeReorderVoices::Order& order);
