// Passes of a column that call one measure operation on every measure, and the clef carry after a paste.

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "midi/model/MidiSystem.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

namespace {

// The text chunks of the measure (only the selected ones when asked), in list order.
std::vector<CTextChunk*> TextsOf(const CMeasure& measure, bool selectedOnly) {
    // The list is a snapshot of raw pointers in chunk order. Callers can change the texts while
    // walking it, because the measure's own chunk list is no longer being iterated.
    std::vector<CTextChunk*> texts;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        CMeasureChunk* chunk = measure.GetChunk(i);
        if (!chunk || chunk->GetTag() != CTextChunk::kTag || (selectedOnly && !chunk->IsSelected()))
            continue;
        // The tag test above is the filter; the cast then supplies the typed pointer and yields
        // null if the object is not a text after all, so the result never holds a null entry.
        if (auto* text = dynamic_cast<CTextChunk*>(chunk))
            texts.push_back(text);
    }
    return texts;
}

} // namespace

// Reapplies to each key its own count and kind, with the mode set to 1. A measure can report a key
// that begins in an earlier measure, so only the measure where the key begins changes it.
void CSystem::RefreshKeySignatures(COperationTransaction* transaction) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (!measure)
            continue;
        CKeySignatureChunk* key = measure->GetKeySignature();
        if (key && key->IsFirstMeasure(measure.get()))
            key->ChangeWithUndo(transaction, key->GetCount(), key->GetKind(), 1);
    }
}

// Works only on a column for which IsEmpty() holds. The clef at the end of each measure is copied
// to the start of the next measure in the same staff, provided it changed within this column.
void CSystem::CarryClefChanges(ObjectIdCounter* counter) {
    if (!IsEmpty())
        return;
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        CClefChunk* clef = measure ? measure->GetEndClef() : nullptr;
        CMeasure* next = measure ? measure->GetNext() : nullptr;
        if (!clef || !next)
            continue;
        const CMeasure* previous = measure->GetPrev();
        // Compares objects, not kinds. If the previous measure ends with the very same clef, it
        // only passes through here and there is no change to carry. If the previous measure ends
        // with clef A and this one with clef B, B goes on. A measure without a predecessor counts
        // as a change.
        if (previous && previous->GetEndClef() == clef)
            continue;
        // A measure that starts with a clef of its own keeps it: a second clef at its start would compete.
        const CClefChunk* start = next->GetClefAt(0);
        // The clef found at position 0 may belong to another measure, so ownership and position
        // are both tested before it blocks the copy.
        if (start && start->GetMeasure() == next && start->GetPosition() == 0)
            continue;
        // The id is taken only here, after all the tests, so skipped measures use up none.
        next->InsertClefCopyAtStart(clef, TakeNextObjectId(counter));
    }
}

void CSystem::UpdateMeasureChunks(COperationTransaction* transaction, int32_t joinOffsetVoices) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            measure->FinishRecognizedMeasure(transaction, joinOffsetVoices);
    }
}

// Appends to the list without clearing it. A negative staffIndex takes every slot; otherwise only
// the slot with that index is taken, and an index past the end adds nothing.
void CSystem::CollectMeasures(std::vector<CMeasure*>& list, int staffIndex) const {
    for (int slot = 0; slot < GetMeasureCount(); ++slot) {
        if (CMeasure* measure = GetMeasure(slot); measure && (staffIndex < 0 || slot == staffIndex))
            list.push_back(measure);
    }
}

void CSystem::DeleteSelectedInMeasures(COperationTransaction* transaction) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            measure->DeleteSelected(transaction);
    }
}

void CSystem::CollectSelection(std::vector<CScoreObject*>& list) const {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (!measure)
            continue;
        // A measure selected as a whole stands for its contents in the editor's measure selection.
        if (measure->IsMeasureSelected())
            list.push_back(measure.get());
        else
            measure->AddSelectedToSelection(list);
    }
    // The measures report a selected time signature already; the column reports it once when none did.
    if (m_timeSignature && m_timeSignature->IsSelected() &&
        std::find(list.begin(), list.end(), m_timeSignature) == list.end())
        list.push_back(m_timeSignature);
}

namespace {

// A measure without a staff counts as not regular, so the clearing passes below leave it alone, as
// they do measures on ossia staves.
bool IsOnRegularStaff(const CMeasure& measure) {
    return measure.GetStaff() && measure.GetStaff()->GetOssiaKind() == 0;
}

} // namespace

void CSystem::ClearChunksOfRegularMeasures(COperationTransaction* transaction) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure && IsOnRegularStaff(*measure))
            measure->ClearContents(transaction, false);
    }
}

// Returns true if at least one marked measure on a regular staff held chunks. Marked measures that
// are already empty are still passed to ClearContents but do not affect the result.
bool CSystem::ClearMarkedRegularMeasures(COperationTransaction* transaction) {
    bool cleared = false;
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (!measure || !measure->IsMeasureSelected() || !IsOnRegularStaff(*measure))
            continue;
        // The count has to be read before the contents are cleared. The short circuit skips only
        // this count, so later marked measures are still cleared.
        cleared = cleared || measure->GetChunkCount() > 0;
        measure->ClearContents(transaction, false);
    }
    return cleared;
}

void CSystem::UpdateMeasureFlags() {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            measure->DeselectMeasure();
    }
}

void CSystem::ClearHighlights() {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        // The null test sits in the loop condition, so an empty slot simply runs no iterations.
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i)
            measure->GetChunk(i)->ClearHighlightDeep();
    }
    // Only the column at index 0 clears its left barline; a later column handles just its right
    // one.
    if (m_leftBarline && m_columnIndex == 0)
        m_leftBarline->ClearHighlightWithJumps();
    if (m_rightBarline)
        m_rightBarline->ClearHighlightWithJumps();
    if (m_timeSignature)
        m_timeSignature->ClearHighlight();
}

void CSystem::ReorderVoices(COperationTransaction* transaction, bool graceOnly) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            measure->ReorderVoices(transaction, graceOnly, false);
    }
}

int CSystem::CountSelectedVerticals() const {
    int count = 0;
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            count += measure->CountSelectedVerticals();
    }
    return count;
}

// Copies the column's flag to its MIDI partner. Event times are recomputed only when the flag
// really differs, and after the partner has taken the new value.
void CSystem::PushPlaybackFlag() {
    CMidiSystem* partner = GetMidiSystem();
    const bool free = GetPlaybackFlag();
    if (!partner || partner->IsFree() == free)
        return;
    partner->SetFree(free);
    ComputeEventTimes(false);
}

void CSystem::ChangeTexts(COperationTransaction* transaction, int32_t style) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (!measure)
            continue;
        for (CTextChunk* text : TextsOf(*measure, false))
            text->SetStyleWithUndo(transaction, style);
    }
}

void CSystem::ChangeSelectedTexts(COperationTransaction* transaction, int32_t style) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (!measure)
            continue;
        for (CTextChunk* text : TextsOf(*measure, true))
            text->SetStyleWithUndo(transaction, style);
    }
}

// Adds to the map without clearing it. A negative style accepts every text; a style of 3 accepts
// only texts whose style is 3. The key is the object id, so a text already in the map is replaced
// rather than repeated.
void CSystem::CollectTexts(int32_t style, std::map<int32_t, CTextChunk*>& texts) const {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (!measure)
            continue;
        for (CTextChunk* text : TextsOf(*measure, false)) {
            if (style < 0 || text->GetTextData().GetStyle() == style)
                texts[text->GetId()] = text;
        }
    }
}

// An empty action is refused here, since calling it further down would fail.
void CSystem::ApplyToMeasureChunks(const TMeasureChunkAction& action) {
    if (!action)
        return;
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        // The action may change the list: the chunks are taken first and visited while still in the measure.
        std::vector<CMeasureChunk*> chunks;
        // A null measure leaves the snapshot empty, so the second loop never dereferences it.
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i)
            chunks.push_back(measure->GetChunk(i));
        for (CMeasureChunk* chunk : chunks) {
            // Membership is checked again just before each call. With chunks A, B and C, if the
            // action on A removes B, B is skipped and C is still visited. Chunks added by the
            // action are not visited, so the pass ends even if each call inserts one.
            if (chunk && measure->IndexOfChunk(chunk) >= 0)
                action(*chunk);
        }
    }
}
