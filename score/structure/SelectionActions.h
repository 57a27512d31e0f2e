#pragma once

#include <functional>

class COperationTransaction;
class CStemChunk;
class CVerticalEventChunk;

// The caller's action on one chord ('stem') or one vertical event, run by the passes over the selection of a
// staff, a grid or a part; the passes decide which chords and events, the action what happens to them.
using TChordAction = std::function<void(CStemChunk&, COperationTransaction*)>;
using TVerticalAction = std::function<void(CVerticalEventChunk&, COperationTransaction*)>;
