/*
 * Places one fret number on a string line of a tablature chord and derives its pitch from the
 * measure's tuning. The chord's list owns the object while m_stem is only a back link, so both
 * must change together, as they do in MoveToStem. String and fret are stored raw, and lookups go
 * through GetEffectiveString and the measure reached by way of the chord. SetParam stores a new
 * string or fret and then runs NotifyChanged, which updates voices, pitch cache and playback note.
 * Editing methods go through the undo-aware setters and check the whole change before making it.
 * Read and WriteBody must keep the same field order.
 */
#include "score/model/TabulatureNoteChunk.h"

#include <algorithm>
#include <memory>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/ScorePainter.h"
#include "score/model/HitAreas.h"
#include "score/model/NoteChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/StaffSelector.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/undo/OpNoteDel.h"
#include "score/undo/OpNoteHeadChgStem.h"
#include "score/undo/OpNoteIns.h"
#include "score/undo/OperationTransaction.h"

namespace {

// One staff step in the fine vertical unit of hit areas and placements.
constexpr int64_t kStep = 256;
// A frame drawn around a fret number being typed reaches this far beyond its area (1/256 step).
constexpr int32_t kFrameReach = 170;
// The position word a pasted note head starts from before it takes its pitch: the bottom line.
constexpr int32_t kNewHeadWord = 0x88000;

// Tool-mode bits of the palette manager and the note tools that fret numbers answer to.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModeFilter = 0x40;
constexpr uint32_t kModeSelectMore = 0x400;
constexpr uint32_t kModeInsertAny = 0x10000;
// MatchesCommand treats these two values as an inclusive range, 16400 to 16409.
constexpr uint32_t kToolFirstNote = 16400;
constexpr uint32_t kToolCluster = 16409;

// A line count read as a string count: at least one string.
int32_t StringCountOf(const CMeasure* measure) {
    // The result lies between 1 and 256, so the highest string index, count − 1, is at least 0 and
    // still fits the stored byte.
    if (!measure)
        return 6;
    return std::clamp(measure->GetParam(CMeasure::ParamLineCount), 1,
                      CTabulatureNoteChunk::kMaxStoredByte + 1);
}

// Takes 64 bits because callers pass differences of pitches. This is the wide limit of 99 used for
// dragging; SetMidiPitch uses the narrower kMaxPitchFret.
bool IsPlayableFret(int64_t fret) {
    return fret >= 0 && fret <= CTabulatureNoteChunk::kMaxFret;
}

} // namespace

CTabulatureNoteChunk::CTabulatureNoteChunk(int32_t id) : CNoteBaseChunk(kTag, id) {}

// ---- Chord
// ---------------------------------------------------------------------------------------------------

CDurationChunk* CTabulatureNoteChunk::GetStem() const {
    return m_stem;
}

// Changes the link only. The chord's list and the ownership stay as they are; MoveToStem changes
// both.
void CTabulatureNoteChunk::SetStem(CDurationChunk* stem) {
    m_stem = stem && stem->GetTag() == CTabulatureStemChunk::kTag ? dynamic_cast<CTabulatureStemChunk*>(stem)
                                                                  : nullptr;
}

// After a true result this object no longer exists, so a caller must not touch its members again.
bool CTabulatureNoteChunk::DeleteFromStem() {
    if (!m_stem)
        return false;
    // Dropping what the chord hands back destroys the fret number.
    return m_stem->RemoveNote(this) != nullptr;
}

bool CTabulatureNoteChunk::MoveToStem(CTabulatureStemChunk* chord) {
    if (!chord || chord == m_stem)
        return false;
    // Keeps the object alive between the two chords: what RemoveNote hands back would destroy the
    // fret number if it were dropped here.
    std::unique_ptr<CTabulatureNoteChunk> owned;
    if (m_stem)
        owned = m_stem->RemoveNote(this);
    m_stem = chord;
    owned.release(); // the new chord owns the fret number from here on
    // AddNote takes a plain pointer, so the release has to come first; otherwise the local owner
    // would delete the fret number at the end of the method while the chord still lists it.
    chord->AddNote(this);
    return true;
}

void CTabulatureNoteChunk::MoveToStemWithUndo(COperationTransaction* transaction,
                                              CTabulatureStemChunk* chord) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpNoteHeadChgStem>(this, chord));
    else
        MoveNoteToStem(this, chord);
}

CTabulatureNoteChunk* CTabulatureNoteChunk::InsertTabulatureNoteChunk(COperationTransaction* transaction,
                                                                      CTabulatureStemChunk* chord,
                                                                      int32_t string) {
    // A transaction is needed even when no history is kept, because it hands out the new object's
    // id.
    if (!chord || !transaction)
        return nullptr;
    const int32_t id = transaction->NewObjectId();
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpNoteIns>(chord, id));
    else
        CreateNoteInChord(chord, id);
    // Both ways of creating yield no pointer here, so the new fret number is looked up by the id
    // chosen above. If it is not found, the string is left alone and null goes back to the caller.
    auto* note = dynamic_cast<CTabulatureNoteChunk*>(chord->FindChildById(id));
    if (note)
        note->SetParamWithUndo(transaction, ParamString, string);
    return note;
}

CTabulatureNoteChunk* CTabulatureNoteChunk::InsertTabulatureNoteAt(COperationTransaction* transaction,
                                                                   CTabulatureStemChunk* chord,
                                                                   int32_t word) {
    if (!chord)
        return nullptr;
    const CMeasure* measure = chord->GetMeasure();
    const int32_t lowest = measure ? measure->GetParam(CMeasure::ParamLineBase) : 0x8000;
    // Lines lie two staff steps apart and the masks drop the staff selector in the high bits. With
    // the lowest line at 0x8000, word 0x8006 gives 6 / 2 = string 3, and 0x8007, in the space
    // above, also gives 3.
    const int32_t string = ((word & 0xFFFF) - (lowest & 0xFFFF)) / 2;
    // A word below the lowest line gives a negative string and becomes 0; one above the staff
    // becomes the top string.
    return InsertTabulatureNoteChunk(transaction, chord, std::clamp(string, 0, StringCountOf(measure) - 1));
}

// ---- String and fret
// -----------------------------------------------------------------------------------------

void CTabulatureNoteChunk::SetString(int32_t string) {
    // Limited to the byte range, not to the measure's lines: string 9 on a six-line staff stays
    // stored as 9, and GetEffectiveString reads it as 5.
    m_string = std::clamp(string, 0, kMaxStoredByte);
}

void CTabulatureNoteChunk::SetFret(int32_t fret) {
    // Allows up to 255, more than typing or dragging produces, so a larger fret from a file
    // survives.
    m_fret = std::clamp(fret, 0, kMaxStoredByte);
}

int32_t CTabulatureNoteChunk::GetStringCount() const {
    return StringCountOf(m_stem ? m_stem->GetMeasure() : nullptr);
}

int32_t CTabulatureNoteChunk::GetEffectiveString() const {
    // The count is at least 1, so the upper bound cannot fall below the lower one, which
    // std::clamp requires.
    return std::clamp(m_string, 0, GetStringCount() - 1);
}

int32_t CTabulatureNoteChunk::GetLowestLineWord() const {
    const CMeasure* measure = m_stem ? m_stem->GetMeasure() : nullptr;
    const int32_t base = measure ? measure->GetParam(CMeasure::ParamLineBase) : 0x8000;
    // The measure's own selector is removed before the new one is combined in; otherwise bits of
    // both would mix.
    return StaffWordWithoutSelector(base) | kStaffSelectorOwn;
}

int32_t CTabulatureNoteChunk::GetLineWord() const {
    // Two steps per string: string 3 lies 6 steps above the lowest line. The sum is formed in 64
    // bits and then limited, so an extreme line base cannot overflow.
    return ClampToInt32(int64_t(GetLowestLineWord()) + 2 * int64_t(GetEffectiveString()));
}

int32_t CTabulatureNoteChunk::GetOpenPitch(int32_t string) const {
    const CMeasure* measure = m_stem ? m_stem->GetMeasure() : nullptr;
    // Without a measure each string counts as open at pitch 0, so SetMidiPitch then accepts just
    // the pitches 0 to 24 and stores them directly as the fret.
    return measure ? measure->GetTabStringPitch(string, 0) : 0;
}

// ---- Parameters and pitch
// ------------------------------------------------------------------------------------

int32_t CTabulatureNoteChunk::GetParam(int32_t index) const {
    switch (index) {
    case ParamFret:
        return m_fret;
    case ParamString:
        return m_string;
    case ParamTie:
        return m_tieFlags;
    default:
        return CNoteBaseChunk::GetParam(index);
    }
}

void CTabulatureNoteChunk::SetParam(int32_t index, int32_t value) {
    switch (index) {
    case ParamFret:
        SetFret(value);
        NotifyChanged();
        break;
    case ParamString:
        SetString(value);
        NotifyChanged();
        break;
    case ParamTie:
        // Tie flags affect neither string nor pitch, so no NotifyChanged is needed.
        SetTieFlags(value);
        break;
    default:
        CNoteBaseChunk::SetParam(index, value);
        break;
    }
}

// Has to run after the new value is stored, since each step reads the current string and fret. It
// also works on a fret number without a chord, where just the velocity step remains.
void CTabulatureNoteChunk::NotifyChanged() {
    if (CVerticalEventChunk* event = m_stem ? m_stem->GetVerticalEvent() : nullptr)
        event->ArrangeVoices();
    // Without a measure GetMidiPitch merely returns the cache, so the last known pitch is kept
    // instead of being recomputed.
    if (m_stem && m_stem->GetMeasure())
        RefreshPitchCache();
    // Storing the velocity again re-derives the playback note from the fret number.
    SetVelocity(GetVelocity());
}

int32_t CTabulatureNoteChunk::GetMidiPitch(bool /*raw*/) const {
    const CMeasure* measure = m_stem ? m_stem->GetMeasure() : nullptr;
    if (!measure)
        return GetPitchCache();
    return measure->GetTabStringPitch(GetEffectiveString(), m_fret);
}

// Prefers the current string, then the nearest one that reaches the pitch, not the one with the
// lowest fret. With open pitches 40, 45, 50, 55, 59, 64 and the fret number on string 0, pitch 70
// would need fret 30 there and 25 on string 1, so it lands on string 2 at fret 20. Pitch 90 is out
// of reach even on string 5 (fret 26), and string and fret stay unchanged.
void CTabulatureNoteChunk::SetMidiPitch(int32_t pitch, COperationTransaction* transaction) {
    const int32_t count = GetStringCount();
    int32_t string = GetEffectiveString();
    int64_t open = GetOpenPitch(string);
    bool found = pitch >= open && pitch - open <= kMaxPitchFret;
    if (!found && pitch < open) {
        // Lower strings, one by one, until one reaches the pitch or the pitch lies above a string's range.
        for (int32_t tried = string - 1; tried >= 0; --tried) {
            const int64_t tryOpen = GetOpenPitch(tried);
            // Stopping here relies on open pitches falling with the string index: if the pitch is
            // already above this string's 24 frets, the strings below reach it even less.
            if (pitch > tryOpen + kMaxPitchFret)
                break;
            if (pitch >= tryOpen) {
                string = tried;
                open = tryOpen;
                found = true;
                break;
            }
        }
    } else if (!found) {
        // Higher strings, until one reaches the pitch or the pitch lies below a string's open pitch.
        for (int32_t tried = string + 1; tried < count; ++tried) {
            const int64_t tryOpen = GetOpenPitch(tried);
            // The mirror case: with open pitches rising upwards, no further string can be low
            // enough.
            if (pitch < tryOpen)
                break;
            if (pitch - tryOpen <= kMaxPitchFret) {
                string = tried;
                open = tryOpen;
                found = true;
                break;
            }
        }
    }
    if (found) {
        // Compares with the stored string, not the effective one, so a stored string beyond the
        // measure's lines is replaced by a real one as soon as a pitch is found.
        if (string != m_string)
            SetParamWithUndo(transaction, ParamString, string);
        SetParamWithUndo(transaction, ParamFret, int32_t(pitch - open));
    }
    // Runs even when no string reached the pitch.
    if (CVerticalEventChunk* event = m_stem ? m_stem->GetVerticalEvent() : nullptr)
        event->ArrangeVoices();
}

// ---- Fret entry
// ----------------------------------------------------------------------------------------------

void CTabulatureNoteChunk::TypeFretDigit(COperationTransaction* transaction, int32_t digit) {
    if (digit < 0 || digit > 9)
        return;
    if (transaction)
        transaction->Begin(0);
    // Typing 1 then 2 gives 12, and a further 5 gives 125 mod 100 = 25, so the fret stays within
    // 0..99. The edit state is not advanced here: while it stays at kEditStarted, each digit
    // replaces the previous one.
    const int32_t fret = m_editState == kEditStarted ? digit : (m_fret * 10 + digit) % 100;
    SetParamWithUndo(transaction, ParamFret, fret);
    if (transaction)
        transaction->End();
}

void CTabulatureNoteChunk::EraseFretDigit(COperationTransaction* transaction) {
    if (transaction)
        transaction->Begin(0);
    // Integer division drops the last digit: 12 becomes 1, and 1 becomes 0.
    SetParamWithUndo(transaction, ParamFret, m_fret / 10);
    if (transaction)
        transaction->End();
}

// ---- Layout, drawing and editing
// -----------------------------------------------------------------------------

void CTabulatureNoteChunk::LayoutArea(CChunkHitRectPool& pool, int64_t x, int32_t headWidth,
                                      std::vector<int32_t>& hitRects) {
    // Multiplying before each division keeps the rounding small: width 256 gives 288 and then a
    // half-width of 216.
    const int64_t half = int64_t(headWidth) * 9 / 8 * 3 / 4;
    const int64_t line = GetLineWord();
    // One step to each side of the line; as lines are two steps apart, the areas of neighbouring
    // strings meet at their edges without overlapping.
    AddHitArea(pool, this, x - half, (line - 1) * kStep, x + half, (line + 1) * kStep, x, 0, hitRects);
}

void CTabulatureNoteChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                            const CChunkHitRect* item) {
    if (!item)
        return;
    const int64_t middle = (int64_t(item->GetX1()) + item->GetX2()) / 2;
    const int32_t index = pool.Allocate();
    CChunkPlacement* placement = pool.GetRecord(index);
    if (!placement)
        return;
    placement->Set(int32_t(middle), ClampToInt32(int64_t(GetLineWord()) * kStep),
                   CChunkPlacement::kPointNoteHead, this, CChunkPlacement::kPointNoteHead);
    // The index is listed only once its record is filled, so a failed allocation leaves the list
    // unchanged.
    placements.push_back(index);
}

void CTabulatureNoteChunk::HandleEditAction(CChunkPlacement* placement, int32_t /*x*/, int32_t verticalValue,
                                            COperationTransaction* transaction) {
    if (!placement || placement->GetPoint() != CChunkPlacement::kPointNoteHead || !m_stem)
        return;
    // Turns 1/256 steps into whole steps, rounding down.
    const int32_t target = verticalValue >> 8;
    // Only the low 16 bits are compared, so differing staff selectors do not matter. Positive
    // means the pointer is below the fret number's line.
    const int32_t d = (GetLineWord() & 0xFFFF) - (target & 0xFFFF);
    const int32_t string = GetEffectiveString();
    int32_t next = string;
    // The target must be at least two steps away, which is the next line. From string 2 at 0x8004,
    // target 0x8006 gives d = −2 and string 3, while 0x8005 changes nothing. However far the
    // pointer is, one call moves by one string.
    if (d < -1 && string < GetStringCount() - 1)
        next = string + 1;
    else if (d >= 2 && string > 0)
        next = string - 1;
    if (next == string)
        return;
    // Both new frets are worked out before anything changes, because GetMidiPitch reads the
    // current string and fret. With open pitches 50 and 55, fret 5 on the lower string becomes
    // fret 0 on the upper, and a fret 2 there (pitch 57) becomes fret 7 on the lower.
    const int64_t pitch = GetMidiPitch(false);
    const int64_t fret = pitch - GetOpenPitch(next);
    CTabulatureNoteChunk* other = m_stem->FindNoteOnString(next);
    if (other == this)
        other = nullptr;
    // Without a fret number to exchange with, 0 stands in and passes the check below.
    const int64_t otherFret = other ? int64_t(other->GetMidiPitch(false)) - GetOpenPitch(string) : 0;
    // Checked for both together, so a refused exchange leaves neither half moved.
    if (!IsPlayableFret(fret) || !IsPlayableFret(otherFret))
        return;
    if (other) {
        other->SetParamWithUndo(transaction, ParamString, string);
        other->SetParamWithUndo(transaction, ParamFret, int32_t(otherFret));
    }
    SetParamWithUndo(transaction, ParamString, next);
    SetParamWithUndo(transaction, ParamFret, int32_t(fret));
}

bool CTabulatureNoteChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags,
                                int32_t /*extra*/) {
    if (!item)
        return false;
    const int32_t x = item->GetAnchor();
    painter.PushChunkColors(flags, GetVoice(), 0);
    painter.DrawFretNumber(x, GetLineWord(), m_fret);
    // Must match the push above; the frame that follows is drawn after the voice colours are gone.
    painter.PopChunkColors(1);
    if (m_editState != kEditNone)
        painter.DrawTabFrame(item->GetX1(), ClampToInt32(int64_t(item->GetY1()) - kFrameReach), item->GetX2(),
                             ClampToInt32(int64_t(item->GetY2()) + kFrameReach));
    return true;
}

void CTabulatureNoteChunk::SetVoiceWithUndo(COperationTransaction* transaction, int32_t voice) {
    // Kept in a local because m_stem names the destination once the fret number has moved, while
    // the old chord must still be checked for being empty.
    CTabulatureStemChunk* chord = m_stem;
    CVerticalEventChunk* event = chord ? chord->GetVerticalEvent() : nullptr;
    // Voice 3 gives 1. The remainder of a negative odd voice is −1, which the next test rejects.
    const int32_t target = voice % 2;
    if (!event || target < 0 || target == chord->GetVoice())
        return;
    CDurationChunk* occupant = event->GetVoiceChunk(target);
    // A voice held by something other than a tablature chord cannot take a fret number, so nothing
    // changes.
    if (occupant && occupant->GetTag() != CTabulatureStemChunk::kTag)
        return;
    if (transaction)
        transaction->Begin(kLabelChangeVoice);
    auto* destination = dynamic_cast<CTabulatureStemChunk*>(occupant);
    if (!destination && chord->GetNoteCount() == 1) {
        // The chord holds nothing else: it moves as a whole.
        chord->SetVoiceWithUndo(transaction, target);
    } else {
        if (!destination) {
            // The new chord copies note value and dots, so the moved fret number keeps its
            // duration.
            destination = dynamic_cast<CTabulatureStemChunk*>(CTabulatureStemChunk::InsertTabulatureStemChunk(
                transaction, event, target, chord->GetNoteValue()));
            if (destination)
                destination->SetDotsWithUndo(transaction, chord->GetDots(), false);
        }
        if (destination) {
            MoveToStemWithUndo(transaction, destination);
            // This arises when a lone fret number joins a chord that already stood in the target
            // voice.
            if (chord->GetNoteCount() == 0)
                chord->DeleteWithUndo(transaction, 0);
        }
    }
    if (transaction)
        transaction->End();
}

bool CTabulatureNoteChunk::MatchesCommand(const CChunkHitRect* /*area*/, uint32_t mode, uint32_t command,
                                          uint32_t /*extra*/) const {
    // With a note tool active, insert or filter mode matches. With no command, filter mode
    // matches, or insert mode together with kModeInsertAny. The select-more bit matches whatever
    // the command is.
    const bool noteTool = command >= kToolFirstNote && command <= kToolCluster;
    if ((mode & kModeInsert) && noteTool)
        return true;
    if ((mode & kModeFilter) && (command == 0 || noteTool))
        return true;
    if ((mode & kModeInsert) && (mode & kModeInsertAny) && command == 0)
        return true;
    return (mode & kModeSelectMore) != 0;
}

bool CTabulatureNoteChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    if (transaction)
        transaction->Begin(kLabelDeleteNotehead);
    CTabulatureStemChunk* chord = m_stem;
    if ((flag & CTabulatureStemChunk::kDeleteFromOwnArea) && chord && chord->GetNoteCount() == 1) {
        // The last fret number takes its chord along, or the whole event when nothing else sounds there.
        CVerticalEventChunk* event = chord->GetVerticalEvent();
        // Deleting just the chord would leave an event without voices, so the event goes instead.
        if (event && event->CountVoices(false) == 1)
            event->DeleteWithUndo(transaction, 0);
        else
            chord->DeleteWithUndo(transaction, 0);
    } else if (IsRecording(transaction)) {
        // The fret number that undo re-creates is bare; these bring its values back.
        SetParamWithUndo(transaction, ParamString, 0);
        SetParamWithUndo(transaction, ParamFret, 0);
        SetParamWithUndo(transaction, ParamTie, 0);
        SetParamWithUndo(transaction, kParamVelocity, kDefaultVelocity);
        // Comes after the four resets because undo runs backwards: it first re-creates the fret
        // number and then sets string, fret, tie flags and velocity to their old values.
        transaction->Add(std::make_unique<COpNoteDel>(this));
    } else {
        DeleteFromStem();
    }
    // The object may already be destroyed here, so only the parameter is used from this point on.
    if (transaction)
        transaction->End();
    return true;
}

// ---- Paste
// -----------------------------------------------------------------------------------------------------

CTabulatureNoteChunk* CTabulatureNoteChunk::PasteIntoLikeChord(CTabulatureStemChunk* target,
                                                               COperationTransaction* transaction,
                                                               CPasteAssociationsMap& pasteMap) {
    // String and fret are carried over, not the pitch: under another tuning the copy sounds
    // different, whereas PasteIntoOtherChord keeps the pitch.
    CTabulatureNoteChunk* copy = InsertTabulatureNoteChunk(transaction, target, m_string);
    if (!copy)
        return nullptr;
    pasteMap.Associate(GetId(), copy);
    copy->SetParamWithUndo(transaction, ParamFret, m_fret);
    copy->SetVelocityWithUndo(transaction, GetVelocity());
    return copy;
}

void CTabulatureNoteChunk::PasteIntoOtherChord(CStemChunk* target, COperationTransaction* transaction,
                                               CPasteAssociationsMap& pasteMap) {
    CNoteChunk* head = CNoteChunk::InsertNoteChunk(transaction, target, kNewHeadWord);
    if (!head)
        return;
    pasteMap.Associate(GetId(), head);
    head->SetVelocityWithUndo(transaction, GetVelocity());
    // The cached pitch serves because it needs no chord or measure around the copied fret number.
    head->SetMidiPitch(GetPitchCache(), transaction);
}

// ---- Record
// ----------------------------------------------------------------------------------------------------

int32_t CTabulatureNoteChunk::GetPendingStemId() const {
    // Gives 0 both when the rows were not prepared and when the record named no chord.
    const auto& rows = PendingReferences();
    return rows.size() > size_t(kStemRow) && !rows[kStemRow].empty() ? rows[kStemRow][0] : 0;
}

void CTabulatureNoteChunk::PrepareReferences() {
    auto& rows = PendingReferences();
    rows.assign(3, PendingRow());
    // The cell must exist before Read, which stores the chord id straight into it.
    rows[kStemRow].assign(1, 0);
}

void CTabulatureNoteChunk::Read(CZudReader& reader) {
    CNoteBaseChunk::Read(reader); // prepares the pending rows
    reader.ReadBE(PendingReferences()[kStemRow][0], 4);
    // Each one-byte field is read only if the record still has room, so a shorter record keeps the
    // default for what is left out. A byte is already in range, so the clamping setter is not
    // needed.
    if (reader.FieldFits(1))
        m_string = reader.ReadU8();
    if (reader.FieldFits(1))
        m_fret = reader.ReadU8();
    if (reader.GetVersion() >= kFirstVersionWithPitch) {
        if (reader.FieldFits(1))
            SetVelocity(reader.ReadU8());
        // The cast restores the sign: byte 0xFE is read as −2, matching the signed byte that
        // WriteBody stores.
        if (reader.FieldFits(1))
            SetPitchCache(int8_t(reader.ReadU8()));
        // Written after the pitch cache; a record without it is untied.
        if (reader.FieldFits(1))
            SetTieFlags(reader.ReadU8());
    }
}

void CTabulatureNoteChunk::WriteBody(CZudWriter& writer, bool /*selectionOnly*/) {
    // Brings the cache up to date with string and fret before it is written; without a measure the
    // cached value is written as it stands.
    if (m_stem && m_stem->GetMeasure())
        RefreshPitchCache();
    // Id 0 stands for no chord, the same value GetPendingStemId gives for none.
    writer.WriteU32(uint32_t(m_stem ? m_stem->GetId() : 0));
    writer.WriteU8(uint8_t(std::clamp(m_string, 0, kMaxStoredByte)));
    writer.WriteU8(uint8_t(std::clamp(m_fret, 0, kMaxStoredByte)));
    writer.WriteU8(uint8_t(GetVelocity()));
    // Limited first so that the narrowing cannot wrap: a pitch of 130 is stored as 127, not as a
    // negative value.
    writer.WriteU8(uint8_t(int8_t(std::clamp<int32_t>(GetPitchCache(), -128, 127))));
    writer.WriteU8(uint8_t(m_tieFlags));
}
