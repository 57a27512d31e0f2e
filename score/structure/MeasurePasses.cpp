// CMeasure: the passes that hand the chunk list to the selection, the searches for MIDI-event chunks, the
// per-event note records and layout refresh, and destroying a chunk list.
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "score/model/KeySignatureChunk.h"
#include "score/model/MidiChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/structure/Measure.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr uint32_t kTagVertical = MakeTag("vert");

CVerticalEventChunk* AsVertical(CMeasureChunk* chunk) {
    return chunk && chunk->GetTag() == kTagVertical ? dynamic_cast<CVerticalEventChunk*>(chunk) : nullptr;
}

// The markers of the spanning symbols that belong to one voice: selecting voices selects them by their
// symbol's voice.
bool IsVoiceMarkerTag(uint32_t tag) {
    static constexpr uint32_t kTags[] = {MakeTag("al8["), MakeTag("al8]"), MakeTag("cre["), MakeTag("cre]"),
                                         MakeTag("dyn["), MakeTag("dyn]"), MakeTag("slu["), MakeTag("slu]"),
                                         MakeTag("tup["), MakeTag("tup]")};
    return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

} // namespace

void CMeasure::DeleteChunkList(std::vector<std::unique_ptr<CMeasureChunk>>& list) {
    // The entries go from the front; each is taken out of the list before it dies, so that nothing finds a
    // dying chunk in it.
    while (!list.empty()) {
        std::unique_ptr<CMeasureChunk> chunk = std::move(list.front());
        list.erase(list.begin());
        if (chunk)
            chunk->m_measure = nullptr;
    }
}

CMidiChunk* CMeasure::FindMidiChunk(const CMeasureChunk* after, uint32_t tag, int32_t key) const {
    for (CMeasureChunk* chunk = FindNextChunk(after, tag); chunk; chunk = FindNextChunk(chunk, tag)) {
        auto* event = dynamic_cast<CMidiChunk*>(chunk);
        if (event && (key == -1 || event->GetData().first == key))
            return event;
    }
    return nullptr;
}

void CMeasure::AddAllToSelection(std::vector<CScoreObject*>& selection) {
    if (CTimeSignatureChunk* timeSignature = GetTimeSignature())
        selection.push_back(timeSignature);
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (const CVerticalEventChunk* event = AsVertical(chunk.get()))
            event->AddVoicesToSelection(selection);
        else
            selection.push_back(chunk.get());
    }
    selection.push_back(this);
}

void CMeasure::AddSelectedToSelection(std::vector<CScoreObject*>& selection) {
    if (IsMeasureSelected()) {
        AddAllToSelection(selection);
        return;
    }
    if (CTimeSignatureChunk* timeSignature = GetTimeSignature(); timeSignature && timeSignature->IsSelected())
        selection.push_back(timeSignature);
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        // An event selected itself (as a whole column) stands for its voices; otherwise a rubber band
        // selects the chords and rests of an event, not the event.
        if (chunk->IsSelected())
            selection.push_back(chunk.get());
        else if (const CVerticalEventChunk* event = AsVertical(chunk.get()))
            event->AddSelectedVoicesToSelection(selection);
    }
}

void CMeasure::SelectVoiceSymbols(const int32_t* voices, int count, bool deselectOthers, bool eventsOnly) {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (CVerticalEventChunk* event = AsVertical(chunk.get())) {
            event->SelectVoices(voices, count, deselectOthers);
            continue;
        }
        if (eventsOnly)
            continue;
        auto* marker =
            IsVoiceMarkerTag(chunk->GetTag()) ? dynamic_cast<CLongChunkEnd*>(chunk.get()) : nullptr;
        if (marker)
            marker->SelectIfInVoices(voices, count);
        else
            chunk->SetInSelection(true);
    }
    if (m_keySignature)
        m_keySignature->SetInSelection(true);
}

void CMeasure::CollectEventNotes(std::vector<std::vector<CNoteBaseChunk*>>& list) const {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        const CVerticalEventChunk* event = AsVertical(chunk.get());
        if (!event)
            continue;
        std::vector<CNoteBaseChunk*>& record = list.emplace_back();
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
            if (const CDurationChunk* voice = event->GetVoiceChunk(slot))
                voice->AddNotesTo(record);
    }
}

void CMeasure::UpdateVerticalLayouts() {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks)
        if (CVerticalEventChunk* event = AsVertical(chunk.get()))
            event->ArrangeVoices();
}

void CMeasure::FlipOddVoiceStems(COperationTransaction* transaction) {
    // Gathered first: turning a stem may turn its whole beam and re-sort the list.
    std::vector<CStemChunk*> chords;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        const CVerticalEventChunk* event = AsVertical(chunk.get());
        for (int32_t slot : {1, 3}) {
            if (auto* chord = event ? dynamic_cast<CStemChunk*>(event->GetVoiceChunk(slot)) : nullptr)
                chords.push_back(chord);
        }
    }
    for (CStemChunk* chord : chords)
        chord->ResetStemWithUndo(transaction, false);
}

void CMeasure::SelectVoiceEvents() {
    static constexpr int32_t kAllVoices[] = {0, 1, 2, 3};
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (CVerticalEventChunk* event = AsVertical(chunk.get()))
            event->SelectVoices(kAllVoices, 4, true);
        else
            chunk->SetInSelection(false);
    }
    // The key signature goes with the voices: a copy of them keeps its pitches.
    if (m_keySignature)
        m_keySignature->SetInSelection(true);
}

void CMeasure::TakeOverAttachmentsFrom(COperationTransaction* transaction, const CMeasure& other) {
    for (CVerticalEventChunk* event : CopyVerticalEvents()) {
        if (event->IsGrace())
            continue;
        const CVerticalEventChunk* source = other.FindVerticalAtTime(event->GetOnset(), false);
        if (!source || source == event)
            continue;
        const int lines = std::max(source->GetLyricCount(), event->GetLyricCount());
        // From the last line down: emptying a trailing line shortens the list, never an earlier line.
        for (int line = lines - 1; line >= 0; --line) {
            const CVeLyric entry = source->GetLyric(line);
            if (!(entry == event->GetLyric(line)))
                event->SetLyricWithUndo(transaction, line, entry);
        }
    }
}
