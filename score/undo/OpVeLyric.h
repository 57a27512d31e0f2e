#pragma once

#include <cstdint>
#include <memory>

#include "score/model/VeLyric.h"
#include "score/undo/ValueChangeOperation.h"
#include "score/undo/VerticalEventOperation.h"

// Replaces the lyric entry of one line of a vertical event (CVerticalEventChunk::SetLyric).
class COpVeLyric : public CValueChangeOperation<CVerticalEventOperation, COpVeLyric, CVeLyric, true> {
public:
    // From the live event: the old entry is the line's current one (an empty entry past the end).
    COpVeLyric(CVerticalEventChunk* event, int32_t line, const CVeLyric& entry);
    // From stored values (the inverse).
    COpVeLyric(const Path& path, int32_t line, const CVeLyric& oldEntry, const CVeLyric& newEntry);

    // SetLyric with the new entry; false when the event is not found or refuses the line.
    bool Execute() override;

    int32_t GetLine() const { return GetIndex(); }
    const CVeLyric& GetOldEntry() const { return GetOldValue(); }
    const CVeLyric& GetNewEntry() const { return GetNewValue(); }
};
