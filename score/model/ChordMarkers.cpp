// Moving the markers of the spanning symbols that start or end at a vertical event after the event moved: the
// tuplets of its voice chunks, the slurs, dynamics lines, octave lines and trills attached to its chords, and
// its tempo-change lines. Every kind follows one rule, so that an event dragged past a marker takes the
// marker along while a marker that already lies beyond it stays where the user put it.
#include <cstdint>
#include <vector>

#include "score/model/DurationChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/DynamicsChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TempoChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"

namespace {

// The marker goes to the measure at the position with undo. Without force a marker in another measure stays.
// Otherwise it moves when it lies in another measure, on the wrong side of the position (before it for an
// end, after it for a start), or when the keep rule does not hold.
void MoveMarker(COperationTransaction* transaction, CLongChunkEnd* marker, CMeasure* measure,
                int32_t position, bool force, bool keepRule, bool end) {
    if (!marker || !measure)
        return;
    const bool sameMeasure = marker->GetMeasure() == measure;
    if (!force && !sameMeasure)
        return;
    const bool wrongSide = end ? marker->GetPosition() < position : marker->GetPosition() > position;
    if (!sameMeasure || wrongSide || !keepRule)
        marker->MoveToMeasureWithUndo(transaction, measure, position < 0 ? 0 : position);
}

// The event that holds the chunk; null for none.
const CVerticalEventChunk* EventOf(const CDurationChunk* chunk) {
    return chunk ? chunk->GetVerticalEvent() : nullptr;
}

// The end (start) markers of the symbols whose last (first) chord lies in the event, each with its keep
// rule. A symbol's markers are visited once even when several of its chords share the event.
template <class TSymbol>
void MoveChordSymbolMarkers(COperationTransaction* transaction, const std::vector<TSymbol*>& symbols,
                            const std::vector<CStemChunk*>& (*chordsOf)(const TSymbol&),
                            const CVerticalEventChunk* event, int32_t position, bool force, bool keep,
                            bool singleChordKeeps, bool end) {
    // Markers move through operations that may re-associate chords: walk a copy.
    const std::vector<TSymbol*> copy = symbols;
    for (TSymbol* symbol : copy) {
        const std::vector<CStemChunk*>& chords = chordsOf(*symbol);
        if (chords.empty() || EventOf(end ? chords.back() : chords.front()) != event)
            continue;
        const bool keepRule = keep || (singleChordKeeps && chords.size() <= 1);
        MoveMarker(transaction, end ? symbol->GetEnd() : symbol->GetStart(), event->GetMeasure(), position,
                   force, keepRule, end);
    }
}

const std::vector<CStemChunk*>& SlurChords(const CSlurChunkData& slur) {
    return slur.GetChords();
}
const std::vector<CStemChunk*>& DynamicsChords(const CDynamicsChunkData& line) {
    return line.GetAssociatedChunks();
}
const std::vector<CStemChunk*>& OctaveChords(const CAll8ChunkData& line) {
    return line.GetChords();
}
const std::vector<CStemChunk*>& TrillChords(const CTrillChunkData& trill) {
    return trill.GetChords();
}

} // namespace

void CDurationChunk::AdjustTupletEnds(COperationTransaction* transaction, int32_t position, bool force,
                                      bool keep) {
    const CVerticalEventChunk* event = GetVerticalEvent();
    if (!event)
        return;
    const std::vector<CTupletChunkData*> tuplets = m_tuplets;
    for (CTupletChunkData* tuplet : tuplets) {
        if (EventOf(tuplet->GetLastChunk()) == event)
            MoveMarker(transaction, tuplet->GetEnd(), event->GetMeasure(), position, force, keep, true);
    }
}

void CDurationChunk::AdjustTupletStarts(COperationTransaction* transaction, int32_t position, bool force,
                                        bool keep) {
    const CVerticalEventChunk* event = GetVerticalEvent();
    if (!event)
        return;
    const std::vector<CTupletChunkData*> tuplets = m_tuplets;
    for (CTupletChunkData* tuplet : tuplets) {
        if (EventOf(tuplet->GetFirstChunk()) != event)
            continue;
        const bool keepRule = keep || tuplet->GetChunkCount() <= 1;
        MoveMarker(transaction, tuplet->GetStart(), event->GetMeasure(), position, force, keepRule, false);
    }
}

void CStemChunk::AdjustTupletEnds(COperationTransaction* transaction, int32_t position, bool force,
                                  bool keep) {
    CDurationChunk::AdjustTupletEnds(transaction, position, force, keep);
    const CVerticalEventChunk* event = GetVerticalEvent();
    if (!event)
        return;
    MoveChordSymbolMarkers(transaction, m_slurs, &SlurChords, event, position, force, keep, true, true);
    MoveChordSymbolMarkers(transaction, m_dynamicsLines, &DynamicsChords, event, position, force, keep, true,
                           true);
    MoveChordSymbolMarkers(transaction, m_octaveLines, &OctaveChords, event, position, force, keep, true,
                           true);
    MoveChordSymbolMarkers(transaction, m_trills, &TrillChords, event, position, force, keep, false, true);
}

void CStemChunk::AdjustTupletStarts(COperationTransaction* transaction, int32_t position, bool force,
                                    bool keep) {
    CDurationChunk::AdjustTupletStarts(transaction, position, force, keep);
    const CVerticalEventChunk* event = GetVerticalEvent();
    if (!event)
        return;
    MoveChordSymbolMarkers(transaction, m_slurs, &SlurChords, event, position, force, keep, true, false);
    MoveChordSymbolMarkers(transaction, m_dynamicsLines, &DynamicsChords, event, position, force, keep, true,
                           false);
    MoveChordSymbolMarkers(transaction, m_octaveLines, &OctaveChords, event, position, force, keep, true,
                           false);
    MoveChordSymbolMarkers(transaction, m_trills, &TrillChords, event, position, force, keep, false, false);
}

void CVerticalEventChunk::MoveStartMarkersWithUndo(COperationTransaction* transaction, int32_t position,
                                                   bool force, bool keep) {
    for (int32_t slot = 0; slot < kVoiceCount; ++slot) {
        if (CDurationChunk* chunk = GetVoiceChunk(slot))
            chunk->AdjustTupletStarts(transaction, position, force, keep);
    }
    const std::vector<CTempoChunkData*> lines = m_tempoChanges;
    for (CTempoChunkData* line : lines) {
        if (line->GetFirstChunk() != this)
            continue;
        const bool keepRule = keep || line->GetEvents().size() < 2;
        MoveMarker(transaction, line->GetStart(), GetMeasure(), position, force, keepRule, false);
    }
}

void CVerticalEventChunk::MoveEndMarkersWithUndo(COperationTransaction* transaction, int32_t position,
                                                 bool force, bool keep) {
    for (int32_t slot = 0; slot < kVoiceCount; ++slot) {
        if (CDurationChunk* chunk = GetVoiceChunk(slot))
            chunk->AdjustTupletEnds(transaction, position, force, keep);
    }
    const std::vector<CTempoChunkData*> lines = m_tempoChanges;
    for (CTempoChunkData* line : lines) {
        if (line->GetLastChunk() != this)
            continue;
        const bool keepRule = keep || line->GetEvents().size() < 2;
        MoveMarker(transaction, line->GetEnd(), GetMeasure(), position, force, keepRule, true);
    }
}

void CVerticalEventChunk::MoveMarkersToEventWithUndo(COperationTransaction* transaction) {
    MoveStartMarkersWithUndo(transaction, GetPosition() - 1, false, false);
    MoveEndMarkersWithUndo(transaction, GetPosition() + 1, false, false);
}
