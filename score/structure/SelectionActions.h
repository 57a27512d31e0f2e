#pragma once

#include <cstdint>
#include <functional>

class CMeasure;
class CMeasureChunk;
class COperationTransaction;
class CStemChunk;
class CVerticalEventChunk;

// The caller's action on one chord ('stem') or one vertical event, run by the passes over the selection of a
// staff, a grid or a part; the passes decide which chords and events, the action what happens to them.
using TChordAction = std::function<void(CStemChunk&, COperationTransaction*)>;
using TVerticalAction = std::function<void(CVerticalEventChunk&, COperationTransaction*)>;

// The caller's operation on one measure with an index (a voice 0..3), run by the passes over a range of a
// staff's measures; the pass decides which measures, the action what happens in them.
using TMeasureAction = std::function<void(CMeasure&, int32_t)>;
// The caller's action on one chunk of a measure, run by the passes that visit every chunk in list order.
using TMeasureChunkAction = std::function<void(CMeasureChunk&)>;
