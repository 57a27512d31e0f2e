// The clef context of a measure, its lyric lines and the pitches its chords use.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "score/model/ClefChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"

namespace {
constexpr uint32_t kTagClefChunk = MakeTag("clef");
constexpr uint32_t kTagVerticalEvent = MakeTag("vert");
// Only CollectNotePitches takes in chunks with this tag; every walk through EventsOf leaves them
// out.
constexpr uint32_t kTagVisitingEvent = MakeTag("vis~");
constexpr int kMidiPitchCount = 128;

// Returns the vertical events in chunk order as plain pointers. The measure keeps ownership, so
// the list is good only while none of those chunks is deleted.
std::vector<CVerticalEventChunk*> EventsOf(const CMeasure& measure) {
    std::vector<CVerticalEventChunk*> events;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        CMeasureChunk* chunk = measure.GetChunk(i);
        if (chunk->GetTag() == kTagVerticalEvent) {
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk))
                events.push_back(event);
        }
    }
    return events;
}
} // namespace

// Takes the clef in force before the measure and walks the measure's own clef chunks. The last one
// found becomes the end clef; with none, the incoming clef is both start and end. The returned end
// clef is what a following measure would start from.
CClefChunk* CMeasure::SetStartClefAndRelink(CClefChunk* clef) {
    SetStartClef(clef);
    CClefChunk* current = clef;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->GetTag() != kTagClefChunk)
            continue;
        current = static_cast<CClefChunk*>(chunk.get());
        // A clef at position 0 replaces the incoming start clef; later ones change only the end
        // clef. With several at position 0 the last wins.
        if (chunk->GetPosition() == 0)
            SetStartClef(current);
    }
    SetEndClef(current);
    // Comes after both clefs are set, so that the update works from the new ones.
    UpdatePitchContext();
    return m_endClef;
}

// Deletes clefs at position 0 that repeat the kind already in force, beginning with the previous
// measure's end clef. A clef further into the measure is kept even if it repeats the kind. Without
// a previous measure, the first clef has nothing to repeat and stays.
void CMeasure::RemoveRedundantClefs(COperationTransaction* transaction) {
    const CMeasure* previous = GetPrev();
    const CClefChunk* before = previous ? previous->GetEndClef() : nullptr;
    // Every deletion restarts the walk; there can be no more deletions than clef chunks.
    for (size_t restarts = m_chunks.size() + 1; restarts-- > 0;) {
        const CClefChunk* current = before;
        CClefChunk* repeated = nullptr;
        for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
            if (chunk->GetTag() != kTagClefChunk)
                continue;
            auto* clef = static_cast<CClefChunk*>(chunk.get());
            if (clef->GetPosition() == 0 && current && clef != current &&
                clef->GetKind() == current->GetKind()) {
                repeated = clef;
                break;
            }
            current = clef;
        }
        if (!repeated) {
            if (current)
                SetEndClef(const_cast<CClefChunk*>(current));
            return;
        }
        // The deletion waits until the walk over m_chunks has been left, because removing an
        // element would invalidate its iterator.
        repeated->DeleteWithUndo(transaction, 0);
    }
}

CClefChunk* CMeasure::FindStartClefChunk() const {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->GetTag() == kTagClefChunk && chunk->GetPosition() == 0)
            return static_cast<CClefChunk*>(chunk.get());
    }
    return nullptr;
}

// Falls back to the start clef when no clef chunk lies at or before the position. With clefs at 0
// and 480, position 479 gives the first and 480 the second.
CClefChunk* CMeasure::GetClefAt(int32_t position) const {
    CClefChunk* result = m_startClef;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        // Stopping here relies on the chunks being sorted by position.
        if (chunk->GetPosition() > position)
            break;
        if (chunk->GetTag() == kTagClefChunk)
            result = static_cast<CClefChunk*>(chunk.get());
    }
    return result;
}

int CMeasure::CountLyricLines() const {
    // Asked for every measure of every printed line at each pagination: the events are read in place
    // rather than collected first.
    int lines = 0;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->GetTag() != kTagVerticalEvent)
            continue;
        if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk.get()))
            lines = std::max(lines, event->GetLyricCount());
    }
    return lines;
}

// A measure without vertical events counts as empty on every line.
bool CMeasure::IsLyricLineEmpty(int line) const {
    for (const CVerticalEventChunk* event : EventsOf(*this)) {
        if (!event->GetLyric(line).IsEmpty())
            return false;
    }
    return true;
}

void CMeasure::MeasureTexts(ITextMeasurer& measurer, const CETextStyleMgr* styles) {
    for (int i = 0; i < GetChunkCount(); ++i) {
        CMeasureChunk* chunk = GetChunk(i);
        if (auto* text = dynamic_cast<CTextChunk*>(chunk))
            text->MeasureText(measurer, styles);
        else if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk))
            event->MeasureLyricWidths(measurer, styles);
    }
}

void CMeasure::CompactLyricLines() {
    const std::vector<CVerticalEventChunk*> events = EventsOf(*this);
    const int lines = CountLyricLines();
    // The empty lines are determined before any lyric moves, since the shifts below would change
    // the answer for later events.
    std::vector<bool> free(size_t(lines), true);
    for (int line = 0; line < lines; ++line)
        free[size_t(line)] = IsLyricLineEmpty(line);

    for (CVerticalEventChunk* event : events) {
        for (int line = lines - 1; line >= 0; --line) {
            if (!free[size_t(line)])
                continue;
            for (int from = line + 1; from < lines; ++from)
                event->SetLyric(event->GetLyric(from), from - 1);
            event->SetLyric(CVeLyric(), lines - 1);
        }
    }
    // One event with two or more lyrics is enough to keep the lines of the whole measure, so that
    // its lyrics stay level with those of the other events.
    bool severalLines = false;
    for (CVerticalEventChunk* event : events) {
        event->CompactLyrics();
        if (event->CountNonEmptyLyrics() > 1)
            severalLines = true;
    }
    if (severalLines)
        return;
    // Every event keeps at most one line: it moves to line 0.
    for (CVerticalEventChunk* event : events) {
        for (int line = 1; line < event->GetLyricCount(); ++line) {
            // Taken by value because the entry's own line is cleared after the move.
            const CVeLyric entry = event->GetLyric(line);
            if (entry.IsEmpty())
                continue;
            event->SetLyric(entry, 0);
            event->SetLyric(CVeLyric(), line);
            break;
        }
        event->CompactLyrics();
    }
}

// Only sets entries to 1 and never clears any, so one table can gather the pitches of several
// measures. The caller must zero it first.
void CMeasure::MarkUsedPitches(uint8_t (&table)[128]) const {
    NotePitchList notes;
    for (CVerticalEventChunk* event : EventsOf(*this))
        event->CollectNotePitches(notes);
    for (const auto& [note, pitch] : notes) {
        (void)note;
        // Keeps the index inside the 128 entries; pitches outside 0 to 127 are skipped.
        if (pitch >= 0 && pitch < kMidiPitchCount)
            table[pitch] = 1;
    }
}

// Unlike MarkUsedPitches, this also covers the visiting events, reached through the base class
// they share with the vertical events.
void CMeasure::CollectNotePitches(NotePitchList& list) const {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->GetTag() != kTagVerticalEvent && chunk->GetTag() != kTagVisitingEvent)
            continue;
        if (auto* column = dynamic_cast<CVeBaseChunk*>(chunk.get()))
            column->CollectNotePitches(list);
    }
}

namespace {

// Gives -1 for a null measure or one without a system, which callers must tell apart from a real
// index.
int SystemIndexOf(const CMeasure* measure) {
    return measure && measure->GetSystem() ? measure->GetSystem()->GetIndex() : -1;
}

// Of the ties that lead into (backwards) or out of the measure's note heads, the measure at the far end in
// the earliest (backwards) or latest system; null when every far end lies in the measure's own system.
CMeasure* FarthestTiedMeasure(const CMeasure& measure, bool backwards) {
    CMeasure* farthest = nullptr;
    // Starting from the measure's own system makes the strict comparison below ignore ties that
    // stay within it. From system 4, backward ties to systems 3 and 2 yield the measure in system
    // 2.
    int farthestIndex = SystemIndexOf(&measure);
    for (const CVerticalEventChunk* event : EventsOf(measure)) {
        for (int voice = 0; voice < CVerticalEventChunk::kVoiceCount; ++voice) {
            // Voice slots that are empty or hold another kind of chunk give null here, and the
            // loop condition then skips them.
            const auto* chord = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(voice));
            for (int i = 0; chord && i < chord->GetNoteCount(); ++i) {
                const CNoteChunk* note = chord->GetNoteAt(i);
                const CNoteChunk* other = !note       ? nullptr
                                          : backwards ? note->GetTiedFromHead()
                                                      : note->GetTiedToHead();
                const CDurationChunk* otherChord = other ? other->GetStem() : nullptr;
                CMeasure* otherMeasure = otherChord ? otherChord->GetMeasure() : nullptr;
                const int index = SystemIndexOf(otherMeasure);
                if (otherMeasure && index >= 0 &&
                    (backwards ? index < farthestIndex : index > farthestIndex)) {
                    farthest = otherMeasure;
                    farthestIndex = index;
                }
            }
        }
    }
    return farthest;
}

} // namespace

// Both results are always set, and both are this measure when no tie leaves its system. Each step
// looks at all tied heads of the measure reached, not just the one that led there, so the range
// can follow a different voice onwards.
void CMeasure::GetTieChainRange(CMeasure*& first, CMeasure*& last) {
    // Each step moves to a strictly earlier (later) system, so the walks end.
    first = this;
    while (CMeasure* earlier = FarthestTiedMeasure(*first, true))
        first = earlier;
    last = this;
    while (CMeasure* later = FarthestTiedMeasure(*last, false))
        last = later;
}

// Reaches only the chords of vertical events; empty voice slots are skipped.
void CMeasure::RefreshNotePitches() {
    for (CVerticalEventChunk* event : EventsOf(*this)) {
        for (int voice = 0; voice < CVerticalEventChunk::kVoiceCount; ++voice) {
            if (CDurationChunk* chunk = event->GetVoiceChunk(voice))
                chunk->RefreshNotePitches();
        }
    }
}
