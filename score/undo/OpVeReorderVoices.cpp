/*
 * Permutes the voice slots of a vertical event and keeps what is needed to reverse it. Execute
 * notes the layout voice of each slot, lets ReorderVeVoices move the chunks, then writes the
 * layout voices it was given. CreateInverse passes the noted voices on, so it has to follow a run;
 * before one they are all -1 and the inverse would restore none.
 */
#include "score/undo/OpVeReorderVoices.h"

#include "score/model/DurationChunk.h"
#include "score/model/VerticalEventChunk.h"

bool ReorderVeVoices(CVerticalEventChunk* event, const COpVeReorderVoices::Order& order) {
    return event && event->ReorderVoices(order);
}

COpVeReorderVoices::COpVeReorderVoices(CVerticalEventChunk* event, const Order& order) : m_order(order) {
    SetDepth(1);
    SetPathFromEvent(event, OwnPath());
}

COpVeReorderVoices::COpVeReorderVoices(const Path& path, const Order& order) : m_order(order) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpVeReorderVoices::Execute() {
    if (!EnsureResolved())
        return false;
    CVerticalEventChunk* event = GetTargetEvent();
    if (event == nullptr)
        return false;
    // This is read before the reorder, while the slot numbers still mean the old places; an empty
    // slot gives -1.
    for (size_t slot = 0; slot < m_layoutBefore.size(); ++slot) {
        const CDurationChunk* chunk = event->GetVoiceChunk(int32_t(slot));
        m_layoutBefore[slot] = chunk != nullptr ? chunk->GetLayoutVoice() : -1;
    }
    if (!ReorderVeVoices(event, m_order))
        return false;
    // The values are indexed by the slots after the move, so this loop has to follow the reorder.
    for (size_t slot = 0; slot < m_layoutAfter.size(); ++slot) {
        CDurationChunk* chunk = event->GetVoiceChunk(int32_t(slot));
        if (chunk != nullptr && m_layoutAfter[slot] >= 0)
            chunk->SetLayoutVoiceWithUndo(nullptr, m_layoutAfter[slot]);
    }
    return true;
}

std::unique_ptr<COperation> COpVeReorderVoices::CreateInverse() const {
    // For order {2, 0, 1, 3} the loop writes 0 at index 2, 1 at index 0, 2 at index 1 and 3 at
    // index 3, giving {1, 2, 0, 3}.
    Order inverseOrder{};
    for (size_t i = 0; i < m_order.size(); ++i) {
        const int32_t source = m_order[i];
        // An order that is no permutation never ran; its inverse is no permutation either and is refused too.
        if (source >= 0 && source < int32_t(m_order.size()))
            inverseOrder[size_t(source)] = int32_t(i);
    }
    auto inverse = std::make_unique<COpVeReorderVoices>(GetPath(), inverseOrder);
    // Back in its old slot, each chunk takes the layout voice it had there.
    inverse->m_layoutAfter = m_layoutBefore;
    inverse->SetScore(GetScore());
    return inverse;
}
