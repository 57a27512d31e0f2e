// Edits of a measure as a whole: deleting and emptying it, splitting and joining, deleting chunks by tag,
// range, voice or selection, clefs over a range, notes and rests at a time, and spreading velocities and
// tempi.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "midi/model/MidiMeasure.h"
#include "platform/Arithmetic.h"
#include "score/model/ClefChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "score/undo/OpMeasureChunkDel.h"
#include "score/undo/OpMeasureDel.h"
#include "score/undo/OperationTransaction.h"

namespace {

const uint32_t kTagVertical = MakeTag("vert");
const uint32_t kTagPedalStep = MakeTag("ped^");
const uint32_t kTagClef = MakeTag("clef");
const uint32_t kTagText = MakeTag("text");
const uint32_t kTagTempoWord = MakeTag("temp");
// A new head stands on the bottom line of its own staff until its pitch places it.
constexpr int32_t kNewHeadWord = 0x88000;

// The end of a spanning symbol sitting in the measure (a long-pedal step is not one: it moves with the
// music).
bool IsSpanningMarker(const CMeasureChunk* chunk) {
    return dynamic_cast<const CLongChunkEnd*>(chunk) && chunk->GetTag() != kTagPedalStep;
}

std::vector<CMeasureChunk*> Snapshot(const CMeasure& measure) {
    std::vector<CMeasureChunk*> chunks;
    for (int i = 0; i < measure.GetChunkCount(); ++i)
        chunks.push_back(measure.GetChunk(i));
    return chunks;
}

bool Holds(const CMeasure& measure, const CMeasureChunk* chunk) {
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        if (measure.GetChunk(i) == chunk)
            return true;
    }
    return false;
}

// Deletes the chunk with undo; a chunk whose own deletion leaves it in its measure is deleted as a plain
// measure chunk. A visitor leaves unrecorded: undo would bring back a chunk its owner does not know, and the
// owner makes it again when the score settles. False when even that fails.
bool DeleteChunk(CMeasure& measure, CMeasureChunk* chunk, COperationTransaction* transaction) {
    const int before = measure.GetChunkCount();
    chunk->DeleteWithUndo(transaction, 0);
    if (measure.GetChunkCount() < before || !Holds(measure, chunk))
        return true;
    const bool visitor = chunk->IsDerived() && !chunk->IsLongChunk();
    return IsRecording(transaction) && !visitor
               ? transaction->Add(std::make_unique<COpMeasureChunkDel>(chunk))
               : DetachChunkFromMeasure(chunk);
}

CVerticalEventChunk* AsVertical(CMeasureChunk* chunk) {
    return chunk && chunk->GetTag() == kTagVertical ? dynamic_cast<CVerticalEventChunk*>(chunk) : nullptr;
}

// Moves a chunk to a position, the spanning-symbol markers and the derived chunks (placed by what they
// derive from) excepted; a vertical event then brings the symbols anchored at it along.
void MoveToPosition(CMeasureChunk* chunk, int32_t position, COperationTransaction* transaction) {
    if (IsSpanningMarker(chunk) || chunk->IsDerived())
        return;
    if (chunk->GetPosition() != position)
        chunk->SetPositionWithUndo(transaction, position);
    if (CVerticalEventChunk* event = AsVertical(chunk))
        event->MoveMarkersToEventWithUndo(transaction);
}

// Moves each value towards the middle of the lowest and highest by the factor, rounded half away from the
// value and truncated toward zero, within the bounds. Returns the new value.
int32_t SpreadValue(int32_t value, int32_t lowest, int32_t highest, double factor, int32_t minimum,
                    int32_t maximum) {
    const double middle = (lowest + highest) / 2;
    const double step = factor * (middle - value) + 0.5;
    return std::clamp(ClampToInt32(int64_t(value) + int64_t(std::trunc(step))), minimum, maximum);
}

} // namespace

CMidiMeasure* CMeasure::GetMidiMeasure() const {
    return dynamic_cast<CMidiMeasure*>(GetCounterpart());
}

// ---- Deleting and emptying
// ------------------------------------------------------------------------------------

bool CMeasure::ClearContents(COperationTransaction* transaction, bool hide) {
    // The last chunk first: undo puts them back first to last, and chunks at one position then keep the
    // order they had in the list.
    while (GetChunkCount() > 0) {
        if (!DeleteChunk(*this, GetChunk(GetChunkCount() - 1), transaction))
            return false;
    }
    if (IsRepeatLast())
        MakeRepeatLast(transaction, false);
    if (CMidiMeasure* midiMeasure = GetMidiMeasure())
        midiMeasure->ClearWithUndo(transaction);
    if (hide)
        SetVisible(transaction, false);
    return true;
}

bool CMeasure::DeleteWithUndo(COperationTransaction* transaction) {
    CMeasure* next = GetNext();

    // The key signature this measure starts goes on at the next measure, unless that one starts its own.
    if (CKeySignatureChunk* key = GetKeySignature(); key && key->IsFirstMeasure(this)) {
        const int32_t count = key->GetCount();
        const uint8_t kind = key->GetKind();
        const uint8_t mode = key->GetMode();
        const CKeySignatureChunk* nextKey = next ? next->GetKeySignature() : nullptr;
        const bool nextStartsKey = nextKey && nextKey->IsFirstMeasure(next);
        key->DeleteWithUndo(transaction, 0);
        if (next && !nextStartsKey && transaction) {
            if (CKeySignatureChunk* handedOn =
                    InsertKeySignature(transaction, transaction->NewObjectId(), next))
                handedOn->ChangeWithUndo(transaction, count, kind, mode);
        }
    }

    // A clef this measure changes to stays in force for the next measure.
    const CClefChunk* endClef = GetEndClef();
    if (endClef && endClef != GetStartClef() && next && next->GetStartClef() == endClef && transaction) {
        const int32_t kind = endClef->GetKind();
        if (CClefChunk* clef = InsertClefChunk(transaction, next, 0, transaction->NewObjectId()))
            clef->SetKindWithUndo(transaction, kind);
    }

    if (IsRecording(transaction))
        SetRecognitionRect(transaction, GetRecognitionRect());
    if (!ClearContents(transaction, true))
        return false;
    if (!IsRecording(transaction)) {
        RemoveFromGrid(nullptr);
        return true;
    }
    // The line count last: on undo it is restored first, and the base and mask it resets come after it.
    for (int index : {ParamDistanceAbove, ParamDistanceBelow, ParamLineSpacing, ParamLowerLevel,
                      ParamHiddenLines, ParamLineBase, ParamLineCount})
        SetParam(transaction, index, GetParam(index));
    return transaction->Add(std::make_unique<COpMeasureDel>(this));
}

void CMeasure::MakeRepeatLastMeasure(COperationTransaction* transaction) {
    if (transaction)
        transaction->Begin(kTextInsertRepeatLast);
    ClearContents(transaction, false);
    SetVisible(transaction, true);
    MakeRepeatLast(transaction, true);
    if (transaction)
        transaction->End();
}

void CMeasure::RemoveMultiRest(COperationTransaction* transaction) {
    if (m_system && m_system->GetMultiRestCount() != 0)
        m_system->SetMultiRest(transaction, 0);
}

// ---- Splitting and joining
// ------------------------------------------------------------------------------------

bool CMeasure::SplitAt(int32_t x, CMeasure* newMeasure, COperationTransaction* transaction) {
    const int32_t content = GetContentWidth();
    if (content <= 0 || !newMeasure || newMeasure == this)
        return false;
    const int32_t split =
        std::clamp(ClampToInt32((int64_t(x) - GetLeadingWidth()) * CMeasureChunk::kPositionEnd / content), 1,
                   CMeasureChunk::kPositionEnd - 1);
    const std::vector<CMeasureChunk*> chunks = Snapshot(*this);
    for (CMeasureChunk* chunk : chunks) {
        if (chunk->GetPosition() >= split)
            chunk->ChangeMeasureWithUndo(transaction, newMeasure);
    }
    for (CMeasureChunk* chunk : chunks) {
        const int64_t position = chunk->GetPosition();
        const int64_t mapped = position < split ? position * CMeasureChunk::kPositionEnd / split
                                                : (position - split) * CMeasureChunk::kPositionEnd /
                                                      (CMeasureChunk::kPositionEnd - split);
        MoveToPosition(chunk, ClampToInt32(mapped), transaction);
    }

    const tagRecogRect rect = GetRecognitionRect();
    const int32_t width = GetStoredWidth();
    if (rect.page >= 0 && width > 0) {
        const int32_t at = ClampToInt32(rect.left + int64_t(rect.right - rect.left) * x / width);
        tagRecogRect left = rect;
        left.right = at;
        tagRecogRect right = rect;
        right.left = at;
        SetRecognitionRect(transaction, left);
        newMeasure->SetRecognitionRect(transaction, right);
    }
    return true;
}

void CMeasure::RescalePositions(int32_t from, int32_t to, COperationTransaction* transaction) {
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        const double position = from + double(chunk->GetPosition()) * (double(to) - from) / 32768.0;
        MoveToPosition(chunk, ClampToInt32(int64_t(position)), transaction);
    }
}

void CMeasure::Absorb(CMeasure* other, COperationTransaction* transaction, bool keepPositions) {
    if (!other || other == this)
        return;
    const std::vector<CMeasureChunk*> theirs = Snapshot(*other);
    if (!keepPositions) {
        const int64_t own = GetStoredWidth();
        const int64_t total = own + other->GetStoredWidth();
        const int32_t split = total > 0 ? ClampToInt32(own * CMeasureChunk::kPositionEnd / total) : 0x4000;
        RescalePositions(0, split, transaction);
        other->RescalePositions(split, CMeasureChunk::kPositionEnd, transaction);
    }
    const bool bothRepeat = IsRepeatLast() && other->IsRepeatLast();
    if (IsRepeatLast() != bothRepeat)
        MakeRepeatLast(transaction, bothRepeat);
    for (CMeasureChunk* chunk : theirs)
        chunk->ChangeMeasureWithUndo(transaction, this);

    const tagRecogRect own = GetRecognitionRect();
    const tagRecogRect added = other->GetRecognitionRect();
    tagRecogRect joined;
    if (own.page >= 0 && own.page == added.page) {
        joined = own;
        joined.left = std::min(own.left, added.left);
        joined.top = std::min(own.top, added.top);
        joined.right = std::max(own.right, added.right);
        joined.bottom = std::max(own.bottom, added.bottom);
    }
    SetRecognitionRect(transaction, joined);
}

// ---- Deleting chunks
// ------------------------------------------------------------------------------------------

void CMeasure::DeleteChunksInRange(COperationTransaction* transaction, uint32_t tag, int32_t from, int32_t to,
                                   bool force, bool atZeroOnly) {
    const int32_t first = std::max(from, 0);
    const int32_t last = std::min(to, int32_t(CMeasureChunk::kPositionEnd));
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        // A deletion may take other chunks of the snapshot with it.
        if (!Holds(*this, chunk))
            continue;
        if (tag != 0 && chunk->GetTag() != tag)
            continue;
        const int32_t position = chunk->GetPosition();
        if ((atZeroOnly && position != 0) || position < first || position > last)
            continue;
        if (force || (!IsSpanningMarker(chunk) && !chunk->IsFreeLongPiece()))
            DeleteChunk(*this, chunk, transaction);
    }
}

void CMeasure::DeleteChunksOfTag(COperationTransaction* transaction, uint32_t tag, bool force) {
    DeleteChunksInRange(transaction, tag, 0, CMeasureChunk::kPositionEnd, force, false);
}

bool CMeasure::DeleteHiddenTempoMarks(COperationTransaction* transaction) {
    bool deleted = false;
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        auto* mark =
            chunk->GetTag() == CTempoMarkChunk::kTag ? dynamic_cast<CTempoMarkChunk*>(chunk) : nullptr;
        if (mark && Holds(*this, mark) && !mark->IsDisplayed())
            deleted = DeleteChunk(*this, mark, transaction) || deleted;
    }
    return deleted;
}

void CMeasure::KeepOnlyTags(COperationTransaction* transaction, const std::vector<uint32_t>& tags) {
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        if (Holds(*this, chunk) && std::find(tags.begin(), tags.end(), chunk->GetTag()) == tags.end())
            DeleteChunk(*this, chunk, transaction);
    }
    if (IsRepeatLast())
        MakeRepeatLast(transaction, false);
}

void CMeasure::DeleteSelected(COperationTransaction* transaction) {
    if (IsMeasureSelected()) {
        ClearContents(transaction, true);
        return;
    }
    if (m_system && m_system->OwnsTimeSignature() && m_system->GetTimeSignature()->IsSelected())
        m_system->GetTimeSignature()->DeleteWithUndo(transaction, 0);
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        if (!Holds(*this, chunk))
            continue;
        if (CVerticalEventChunk* event = AsVertical(chunk)) {
            // The event deletes its selected voices and arpeggio, and itself when no voice is left.
            event->DeleteSelectedWithUndo(transaction);
        } else if (chunk->IsSelected()) {
            DeleteChunk(*this, chunk, transaction);
        }
    }
}

void CMeasure::DeleteVoice(COperationTransaction* transaction, int voice) {
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        CVerticalEventChunk* event = Holds(*this, chunk) ? AsVertical(chunk) : nullptr;
        if (!event)
            continue;
        if (CDurationChunk* voiceChunk = event->GetVoiceChunk(voice))
            voiceChunk->DeleteWithUndo(transaction, 0);
        if (Holds(*this, chunk) && !event->HasVoices())
            DeleteChunk(*this, event, transaction);
    }
}

void CMeasure::DeleteEmptyVerticals(COperationTransaction* transaction) {
    for (bool deleted = true; deleted;) {
        deleted = false;
        for (int i = 0; i < GetChunkCount(); ++i) {
            CVerticalEventChunk* event = AsVertical(GetChunk(i));
            if (event && !event->HasVoices()) {
                // A chunk that cannot be deleted ends the pass, so the loop always ends.
                deleted = DeleteChunk(*this, event, transaction);
                break;
            }
        }
    }
}

void CMeasure::DropEmptyVerticals(RemovedObjectList* removed) {
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        CVerticalEventChunk* event = AsVertical(chunk);
        if (event && !event->HasVoices())
            RemoveChunk(event, true, removed);
    }
}

void CMeasure::DeleteAllVoiceChunks(COperationTransaction* transaction) {
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        CVerticalEventChunk* event = AsVertical(chunk);
        for (int voice = 0; event && voice < CVerticalEventChunk::kVoiceCount; ++voice) {
            if (CDurationChunk* voiceChunk = event->GetVoiceChunk(voice))
                voiceChunk->DeleteWithUndo(transaction, 0);
        }
    }
}

void CMeasure::DeleteEmptyChunks(COperationTransaction* transaction) {
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        CVerticalEventChunk* event = AsVertical(chunk);
        for (int voice = 0; event && voice < CVerticalEventChunk::kVoiceCount; ++voice) {
            CDurationChunk* voiceChunk = event->GetVoiceChunk(voice);
            if (voiceChunk && !voiceChunk->HasContent())
                voiceChunk->DeleteWithUndo(transaction, 0);
        }
    }
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        if (Holds(*this, chunk) && !chunk->HasContent())
            DeleteChunk(*this, chunk, transaction);
    }
}

void CMeasure::MoveTextsTo(COperationTransaction* transaction, CMeasure* other) {
    if (!other || other == this)
        return;
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        const uint32_t tag = chunk->GetTag();
        if (tag == kTagText || tag == CTempoMarkChunk::kTag || tag == kTagTempoWord)
            chunk->ChangeMeasureWithUndo(transaction, other);
    }
}

// ---- Clefs
// ----------------------------------------------------------------------------------------------------

CClefChunk* CMeasure::SetClefRange(COperationTransaction* transaction, int32_t kind, int32_t from,
                                   int32_t to) {
    if (!transaction)
        return nullptr;
    if (from < 0)
        from = 0;
    const bool toEnd = to < 0 || to >= CMeasureChunk::kPositionEnd;
    if (toEnd)
        to = CMeasureChunk::kPositionEnd;
    if (from >= to)
        return nullptr;
    CMeasure* next = GetNext();

    // The kind in force right after the range.
    int32_t after = 1;
    const CClefChunk* afterClef = nullptr;
    if (toEnd) {
        const CClefChunk* nextClef = next ? next->GetClefAt(0) : nullptr;
        afterClef = nextClef ? nextClef : GetClefAt(CMeasureChunk::kPositionEnd);
    } else {
        afterClef = GetClefAt(to);
    }
    if (afterClef)
        after = afterClef->GetKind();

    for (CMeasureChunk* chunk : Snapshot(*this)) {
        if (chunk->GetTag() == kTagClef && Holds(*this, chunk) && chunk->GetPosition() >= from &&
            chunk->GetPosition() < to)
            DeleteChunk(*this, chunk, transaction);
    }

    CClefChunk* inserted = nullptr;
    const CClefChunk* atFrom = GetClefAt(from);
    if (!atFrom || atFrom->GetKind() != kind) {
        inserted = InsertClefChunk(transaction, this, from, transaction->NewObjectId());
        if (inserted)
            inserted->SetKindWithUndo(transaction, kind);
    }

    const CClefChunk* atTo = toEnd && next ? next->GetClefAt(0) : GetClefAt(to);
    if (!atTo || atTo->GetKind() != after) {
        CMeasure* target = toEnd ? next : this;
        if (target) {
            if (CClefChunk* restored =
                    InsertClefChunk(transaction, target, toEnd ? 0 : to, transaction->NewObjectId()))
                restored->SetKindWithUndo(transaction, after);
        }
    }
    return inserted;
}

CClefChunk* CMeasure::InsertClefCopyAtStart(const CClefChunk* clef, int32_t id) {
    if (!clef)
        return nullptr;
    auto copy = std::make_unique<CClefChunk>(id);
    copy->SetMeasurePosition(0);
    copy->SetKind(clef->GetKind());
    CClefChunk* added = copy.get();
    if (!AddChunk(copy.release()))
        return nullptr;
    return SetStartClefAndRelink(added);
}

// ---- Rests at a time
// ------------------------------------------------------------------------------------------

namespace {

// Where an event inserted at the time stands: at fraction × 0x8000 of the content when that lies between the
// last ordinary event that starts earlier and the event after it (grace or not); otherwise (a spaced measure,
// whose positions no longer follow time linearly) half-way between those two, so that the list, from which
// the onsets are computed, keeps the events in time order.
int32_t NewEventPosition(const CMeasure& measure, double fraction, int32_t time) {
    const int64_t linear = int64_t(fraction * CMeasureChunk::kPositionEnd);
    bool hasBefore = false;
    bool hasAfter = false;
    int64_t before = 0;
    int64_t after = 0;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure.GetChunk(i));
        if (!event || event->GetTag() != kTagVertical)
            continue;
        if (!event->IsGrace() && event->GetOnset() < time) {
            hasBefore = true;
            before = event->GetPosition();
            hasAfter = false;
        } else if (!hasAfter) {
            hasAfter = true;
            after = event->GetPosition();
        }
    }
    int64_t position = linear;
    if ((hasBefore && position <= before) || (hasAfter && position >= after)) {
        if (hasBefore && hasAfter)
            position = before + (after - before) / 2;
        else if (hasBefore)
            position = std::max(before + 1, before + (CMeasureChunk::kPositionEnd - before) / 2);
        else
            position = std::min(after - 1, after / 2);
    }
    return ClampToInt32(position);
}

// An insertion, and undoing it, retime the measure from its durations; the event keeps the time it was asked
// for as its earliest onset, so that the next insertion at that time finds it whatever retimes the measure
// in between. Recorded before the insertion into an existing event (an undo ends there) and after every
// insertion (a redo ends there).
void KeepOnset(COperationTransaction* transaction, CVerticalEventChunk& event, int32_t time) {
    event.SetOnsetWithUndo(transaction, time);
}

// The chord of the given kind that a new head at the time joins: the voice's chord at the event of that
// time when it has the value, else a new chord of the value in that event (the event made first when there
// is none). Anything else in the voice there refuses the head (null). The event keeps the asked time.
template <class Chord, class InsertChord>
Chord* FindOrInsertChordAt(CMeasure& measure, COperationTransaction* transaction, double fraction,
                           int32_t time, int noteValue, int dots, int voice, InsertChord insertChord,
                           CVerticalEventChunk*& event) {
    event = measure.FindVerticalAtTime(time, true);
    Chord* chord = nullptr;
    if (event) {
        if (CDurationChunk* occupant = event->GetVoiceChunk(voice)) {
            chord = occupant->GetTag() == Chord::kTag ? dynamic_cast<Chord*>(occupant) : nullptr;
            if (!chord || chord->GetNoteValue() != noteValue || chord->GetDots() != dots)
                return nullptr;
        }
        KeepOnset(transaction, *event, time);
    } else {
        event = CVerticalEventChunk::InsertVerticalEvent(transaction, &measure,
                                                         NewEventPosition(measure, fraction, time));
        if (!event)
            return nullptr;
        event->SetAskedOnset(time);
    }
    if (!chord) {
        chord = dynamic_cast<Chord*>(insertChord(transaction, event, voice, noteValue));
        if (chord && dots != 0)
            chord->SetDotsWithUndo(transaction, dots, false);
    }
    return chord;
}

} // namespace

void CMeasure::DecodeValueBits(uint32_t valueBits, int& noteValue, int& dots) {
    noteValue = CDurationChunk::kQuarter;
    dots = 0;
    for (int bit = 10; bit >= 2; --bit) {
        if ((valueBits >> bit) & 1u) {
            noteValue = 11 - bit;
            for (int below = bit - 1; below >= 0 && ((valueBits >> below) & 1u); --below)
                ++dots;
            return;
        }
    }
}

CRestChunk* CMeasure::InsertRestAt(COperationTransaction* transaction, double fraction, uint32_t valueBits,
                                   int voice) {
    if (voice < 0 || voice >= CVerticalEventChunk::kVoiceCount || !(fraction >= 0.0 && fraction <= 1.0))
        return nullptr;
    int noteValue = 0;
    int dots = 0;
    DecodeValueBits(valueBits, noteValue, dots);
    const int32_t time = ClampToInt32(int64_t(std::ceil(GetMeasureDuration() * fraction)));
    CVerticalEventChunk* event = FindVerticalAtTime(time, false);
    if (event && !event->IsVoiceFree(voice))
        return nullptr;
    if (!event) {
        event = CVerticalEventChunk::InsertVerticalEvent(transaction, this,
                                                         NewEventPosition(*this, fraction, time));
        if (!event)
            return nullptr;
        event->SetAskedOnset(time);
    } else {
        KeepOnset(transaction, *event, time);
    }
    CRestChunk* rest = CRestChunk::InsertRestChunk(transaction, event, voice, noteValue);
    if (rest && dots != 0)
        rest->SetDotsWithUndo(transaction, dots, false);
    KeepOnset(transaction, *event, time);
    return rest;
}

CNoteChunk* CMeasure::InsertNoteAt(COperationTransaction* transaction, int32_t pitch, double fraction,
                                   uint32_t valueBits, int voice) {
    if (voice < 0 || voice >= CVerticalEventChunk::kVoiceCount || !(fraction >= 0.0 && fraction <= 1.0))
        return nullptr;
    int noteValue = 0;
    int dots = 0;
    DecodeValueBits(valueBits, noteValue, dots);
    const int32_t time = ClampToInt32(int64_t(std::ceil(GetMeasureDuration() * fraction)));
    CVerticalEventChunk* event = nullptr;
    CStemChunk* chord = FindOrInsertChordAt<CStemChunk>(*this, transaction, fraction, time, noteValue, dots,
                                                        voice, &CStemChunk::InsertStemChunk, event);
    if (!chord)
        return nullptr;
    CNoteChunk* head = CNoteChunk::InsertNoteChunk(transaction, chord, kNewHeadWord);
    if (head)
        head->SetMidiPitch(pitch, transaction);
    KeepOnset(transaction, *event, time);
    return head;
}

CNoteBaseChunk* CMeasure::InsertTabNoteAt(COperationTransaction* transaction, int32_t value, double fraction,
                                          uint32_t valueBits, int voice) {
    if (voice < 0 || voice >= CVerticalEventChunk::kVoiceCount || !(fraction >= 0.0 && fraction <= 1.0))
        return nullptr;
    int noteValue = 0;
    int dots = 0;
    DecodeValueBits(valueBits, noteValue, dots);
    const int32_t time = ClampToInt32(int64_t(std::ceil(GetMeasureDuration() * fraction)));
    CVerticalEventChunk* event = nullptr;
    CTabulatureStemChunk* chord =
        FindOrInsertChordAt<CTabulatureStemChunk>(*this, transaction, fraction, time, noteValue, dots, voice,
                                                  &CTabulatureStemChunk::InsertTabulatureStemChunk, event);
    if (!chord)
        return nullptr;
    // The value is the pitch to sound: the fret number starts on the lowest string and finds its string.
    CTabulatureNoteChunk* note = CTabulatureNoteChunk::InsertTabulatureNoteChunk(transaction, chord, 0);
    if (note)
        note->SetMidiPitch(value, transaction);
    KeepOnset(transaction, *event, time);
    return note;
}

// ---- Joining and splitting selected vertical events
// ---------------------------------------------------------------

namespace {

bool HasSelectedVoice(const CVerticalEventChunk& event) {
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        const CDurationChunk* chunk = event.GetVoiceChunk(slot);
        if (chunk && chunk->IsSelected())
            return true;
    }
    return false;
}

} // namespace

void CMeasure::JoinSelectedVerticals(COperationTransaction* transaction) {
    CVerticalEventChunk* current = AsVertical(FindFirstChunk(kTagVertical));
    while (current) {
        auto* next = AsVertical(FindNextChunk(current, kTagVertical));
        if (next && HasSelectedVoice(*current) &&
            current->CountVoices(false) < CVerticalEventChunk::kVoiceCount && HasSelectedVoice(*next)) {
            // The moved chunks are deselected: the current event then looks at the event after.
            next->MoveSelectedVoicesToWithUndo(transaction, current);
            if (!next->HasVoices())
                DeleteChunk(*this, next, transaction);
            continue;
        }
        current = next;
    }
}

void CMeasure::SplitSelectedVerticals(COperationTransaction* transaction) {
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        CVerticalEventChunk* event = AsVertical(chunk);
        if (!event || !Holds(*this, chunk) || !HasSelectedVoice(*event) || event->CountVoices(false) < 2)
            continue;
        event->SplitSelectedVoicesWithUndo(transaction);
        if (!event->HasVoices())
            DeleteChunk(*this, event, transaction);
    }
}

CRestChunk* CMeasure::InsertDefaultRest(COperationTransaction* transaction) {
    return InsertRestAt(transaction, 0.5, 512, 0);
}

// ---- Velocities and tempi
// -------------------------------------------------------------------------------------

bool CMeasure::SpreadVelocities(COperationTransaction* transaction, double factor) {
    if (!(factor > 0.0 && factor < 1.0))
        return false;
    std::vector<CVerticalEventChunk*> events;
    int32_t lowest = 127;
    int32_t highest = 0;
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        if (CVerticalEventChunk* event = AsVertical(chunk)) {
            events.push_back(event);
            lowest = std::min(lowest, event->GetAverageVelocity());
            highest = std::max(highest, event->GetAverageVelocity());
        }
    }
    if (lowest >= highest)
        return false;
    bool changed = false;
    for (CVerticalEventChunk* event : events) {
        const int32_t velocity = event->GetAverageVelocity();
        const int32_t spread = SpreadValue(velocity, lowest, highest, factor, 0, 127);
        if (spread != velocity) {
            event->SetVelocityWithUndo(transaction, spread);
            changed = true;
        }
    }
    return changed;
}

bool CMeasure::ResetVelocities(COperationTransaction* transaction) {
    bool changed = false;
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        CVerticalEventChunk* event = AsVertical(chunk);
        if (event && event->GetAverageVelocity() != 85) {
            event->SetVelocityWithUndo(transaction, 85);
            changed = true;
        }
    }
    return changed;
}

bool CMeasure::SpreadTempoMarks(COperationTransaction* transaction, double factor) {
    if (!(factor > 0.0 && factor < 1.0))
        return false;
    std::vector<CTempoMarkChunk*> marks;
    int32_t lowest = 200;
    int32_t highest = 30;
    for (CMeasureChunk* chunk : Snapshot(*this)) {
        auto* mark =
            chunk->GetTag() == CTempoMarkChunk::kTag ? dynamic_cast<CTempoMarkChunk*>(chunk) : nullptr;
        if (!mark)
            continue;
        int32_t beat = 0;
        int32_t dots = 0;
        int32_t perMinute = 0;
        mark->GetTempo(beat, dots, perMinute);
        marks.push_back(mark);
        lowest = std::min(lowest, perMinute);
        highest = std::max(highest, perMinute);
    }
    if (lowest >= highest)
        return false;
    bool changed = false;
    for (CTempoMarkChunk* mark : marks) {
        int32_t beat = 0;
        int32_t dots = 0;
        int32_t perMinute = 0;
        mark->GetTempo(beat, dots, perMinute);
        const int32_t spread = SpreadValue(perMinute, lowest, highest, factor, 30, 200);
        if (spread != perMinute) {
            mark->SetTempoWithUndo(transaction, beat, dots, spread);
            changed = true;
        }
    }
    return changed;
}
