// Finishing a measure that recognition produced: joining the vertical events that recognition split
// because the voices' heads stand slightly apart.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "score/model/DurationChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"

namespace {

constexpr uint32_t kTagVertical = MakeTag("vert");
constexpr uint32_t kTagChord = MakeTag("stem");
constexpr uint32_t kTagTabChord = MakeTag("tstm");
constexpr int32_t kNoLeft = 0x7fffffff;

CVerticalEventChunk* AsVertical(CMeasureChunk* chunk) {
    return chunk && chunk->GetTag() == kTagVertical ? dynamic_cast<CVerticalEventChunk*>(chunk) : nullptr;
}

// The leftmost and rightmost recognised extent of the event's voice chunks (kNoLeft and 0 when empty).
int32_t EventLeft(const CVerticalEventChunk& event) {
    int32_t left = kNoLeft;
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        if (const CDurationChunk* chunk = event.GetVoiceChunk(slot))
            left = std::min(left, chunk->GetLeft());
    }
    return left;
}

int32_t EventRight(const CVerticalEventChunk& event) {
    int32_t right = 0;
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        if (const CDurationChunk* chunk = event.GetVoiceChunk(slot))
            right = std::max(right, chunk->GetRight());
    }
    return right;
}

bool HoldsTabChord(const CVerticalEventChunk& event) {
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        const CDurationChunk* chunk = event.GetVoiceChunk(slot);
        if (chunk && chunk->GetTag() == kTagTabChord)
            return true;
    }
    return false;
}

// Line by line over the larger of both line counts: an empty line of target takes source's whole entry, a
// line both have becomes target's text directly followed by source's text with source's separator.
void MergeLyrics(CVerticalEventChunk& target, const CVerticalEventChunk& source) {
    const int lines = std::max(target.GetLyricCount(), source.GetLyricCount());
    for (int line = 0; line < lines; ++line) {
        const CVeLyric added = source.GetLyric(line);
        if (added.IsEmpty())
            continue;
        const CVeLyric own = target.GetLyric(line);
        if (own.IsEmpty())
            target.SetLyric(added, line);
        else
            target.SetLyric(CVeLyric(own.GetText() + added.GetText(), added.GetSeparator(), line), line);
    }
}

// Moves every voice chunk of source into target without undo, numbering them from voice + 1 on (the next
// free slot when that one is taken). voice counts up with each chunk.
void MoveVoices(CVerticalEventChunk& target, CVerticalEventChunk& source, int32_t& voice) {
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        CDurationChunk* chunk = source.GetVoiceChunk(slot);
        if (!chunk)
            continue;
        std::unique_ptr<CDurationChunk> moving = source.RemoveVoiceChunk(chunk);
        int32_t wanted = voice + 1;
        if (wanted >= CVerticalEventChunk::kVoiceCount || !target.IsVoiceFree(wanted))
            wanted = -1;
        // The chunk attaches itself to the slot of its voice index (the first free slot for -1).
        moving->SetVoiceIndex(wanted);
        if (moving->AttachToVerticalEvent(&target)) {
            moving.release();
            ++voice;
            continue;
        }
        // No room after all (CanMergeWith said there was): the chunk goes back where it was.
        moving->SetVoiceIndex(slot);
        if (moving->AttachToVerticalEvent(&source))
            moving.release();
    }
}

} // namespace

double CMeasure::GetAverageHeadWidth() const {
    int64_t total = 0;
    int64_t count = 0;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        const CVerticalEventChunk* event = AsVertical(chunk.get());
        if (!event)
            continue;
        for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
            const CDurationChunk* voice = event->GetVoiceChunk(slot);
            if (!voice || voice->GetTag() != kTagChord || voice->IsGrace())
                continue;
            const auto* chord = static_cast<const CStemChunk*>(voice);
            for (int i = 0; i < chord->GetNoteCount(); ++i) {
                const tagRecogRect& rect = chord->GetNoteAt(i)->GetRecogRect();
                if (!rect.IsRecognised())
                    continue;
                total += int64_t(rect.right) - rect.left;
                ++count;
            }
        }
    }
    if (count == 0)
        return double(m_lineSpacing);
    return double(total) / double(count);
}

void CMeasure::MergeCloseVerticals(int32_t threshold, COperationTransaction* /*transaction*/) {
    if (m_lineCount > 5)
        return;
    // A snapshot: the walk does not change the list until the emptied events are dropped at the end.
    std::vector<CVerticalEventChunk*> events;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        CVerticalEventChunk* event = AsVertical(chunk.get());
        if (event && !event->IsGrace())
            events.push_back(event);
    }
    size_t start = 0;
    while (start < events.size() && HoldsTabChord(*events[start]))
        ++start;
    if (start == events.size())
        return;

    CVerticalEventChunk* current = events[start];
    int32_t voice = 0;
    for (size_t i = start + 1; i < events.size(); ++i) {
        CVerticalEventChunk* next = events[i];
        if (!next->HasVoices())
            continue;
        if (int64_t(EventLeft(*next)) - EventRight(*current) > threshold) {
            current = next;
            voice = 0;
            continue;
        }
        if (!current->CanMergeWith(*next)) {
            current = next;
            voice = 0;
            continue;
        }
        // The symbols anchored at the merged event are brought up to date by the event's marker moves, which
        // the chord-editing code provides.
        MoveVoices(*current, *next, voice);
        current->AssignLayoutVoicesByX();
        MergeLyrics(*current, *next);
    }
    DropEmptyVerticals();
}

bool CMeasure::FinishRecognizedMeasure(COperationTransaction* transaction, int32_t joinOffsetVoices) {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks)
        chunk->UpdateChildren();
    if (joinOffsetVoices >= 0) {
        static constexpr double kFactors[] = {0.0, 0.125, 0.25, 0.5, 0.75};
        const double factor = joinOffsetVoices < 5 ? kFactors[joinOffsetVoices] : 1.0;
        MergeCloseVerticals(int32_t(GetAverageHeadWidth() * factor + 0.5), transaction);
    }
    CompactLyricLines();
    return ComputeEventTimes(false);
}
