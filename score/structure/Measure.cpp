/*
 * Implements one cell of the score grid, a measure that sits in a column (its system) and a row
 * (its staff) and owns the chunks inside it. The system holds the measure, the staff only points
 * at it, and clefs and key signatures are linked from both sides, so removal has to undo those
 * links before anything dies. Editing methods either add an operation to a recording transaction
 * or write the value at once through plain setters. On loading, Read stores ids in pending rows,
 * ResolveReference turns them into links and owned chunks, and Update sorts the chunks.
 */
#include "score/structure/Measure.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <string>
#include <utility>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiTrack.h"
#include "platform/Arithmetic.h"
#include "platform/Log.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/ClefTables.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpHideMeasure.h"
#include "score/undo/OpKeySignatureChg.h"
#include "score/undo/OpKeySignatureIns.h"
#include "score/undo/OpMeasureMakeRepeatLast.h"
#include "score/undo/OpMeasureParam.h"
#include "score/undo/OpMeasureRecogRect.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Document preference 8254 "Show clefs": 0 in all systems, 1 in the first system only.
constexpr int32_t kPreferenceShowClefs = 8254;

// Reference rows of a measure record.
enum ReferenceRow { RowSystem = 0, RowStaff = 1, RowChunks = 2, RowKeySignature = 3, RowCount = 4 };

} // namespace

CMeasure::CMeasure(int32_t id) : CScoreObject(MakeTag("meas"), id) {}

CMeasure::~CMeasure() {
    // These links go before the chunks are deleted, since the start clef may be one of this
    // measure's own chunks and has to be alive to detach the measure.
    SetStartClef(nullptr);
    SetEndClef(nullptr);
    SetStartDynamics(nullptr);
    SetEndDynamics(nullptr);
    // The key signature is told first and the field cleared afterwards, because it may die with
    // its last measure and must not be reached through this pointer again.
    if (CKeySignatureChunk* keySignature = m_keySignature)
        keySignature->RemoveMeasure(this, true, nullptr);
    m_keySignature = nullptr;
    // The list is emptied from the front; it is moved out first so that nothing finds a dying chunk in it.
    std::vector<std::unique_ptr<CMeasureChunk>> chunks = std::move(m_chunks);
    m_chunks.clear();
    DeleteChunkList(chunks);
    // A plain search of the staff's slots: the system link may already be gone when a measure that was taken
    // out of its system dies.
    if (m_staff) {
        for (int slot = 0; slot < m_staff->GetMeasureCount(); ++slot) {
            if (m_staff->GetMeasure(slot) == this)
                m_staff->RemoveMeasureAt(slot, true);
        }
    }
}

// ---- Grid links
// ---------------------------------------------------------------------------------------------

CMeasure* CMeasure::SetSystemAndStaff(std::unique_ptr<CMeasure> measure, CSystem* system, CStaff* staff) {
    // The measure is passed in by ownership, so on any refusal here or below it is destroyed with
    // the parameter. The caller must not go on using a pointer to it after a null result.
    if (!measure || !system || !staff)
        return nullptr;
    // The plain pointer is taken before the move: from then on the system owns the measure, and
    // the staff receives only this pointer.
    CMeasure* placed = measure.get();
    const int row = staff->GetRowIndex();
    const int column = system->GetColumnIndex();
    if (row < 0 || column < 0)
        return nullptr;
    system->SetMeasure(row, std::move(measure));
    staff->SetMeasure(column, placed);
    placed->m_visible = false;

    // The key in force, the clef and the dynamics at the end of the previous measure of the row continue
    // here (events that an undo brings back into the measure take those dynamics on joining it).
    const CSystem* previousSystem = system->GetPrev();
    const CMeasure* previous = previousSystem ? previousSystem->GetMeasure(row) : nullptr;
    if (previous) {
        if (CKeySignatureChunk* keySignature = previous->GetKeySignature())
            keySignature->AddMeasure(placed);
        // The new measure has no clef change of its own, so the clef that ended the previous
        // measure both starts and ends this one.
        if (CClefChunk* endClef = previous->GetEndClef()) {
            placed->SetStartClef(endClef);
            placed->SetEndClef(endClef);
        }
        placed->SetStartDynamicsAndRelink(previous->GetEndDynamics());
    }
    // In a part that plays, the measure gets its MIDI measure in the column's MIDI system.
    if (CMidiSystem* midiSystem = system->GetMidiSystem(); midiSystem && staff->GetMidiTrack())
        CreateMidiMeasureForMeasure(placed, midiSystem);
    return placed;
}

void CMeasure::LinkToSystem(CSystem* system, bool visible) {
    m_system = system;
    m_visible = visible;
    MarkPitchContextStale();
}

void CMeasure::RemoveFromGrid(RemovedObjectList* removed) {
    if (m_staff) {
        // The system's column is the quick guess for the staff slot; the staff is searched only
        // when that slot holds something else. This comes before DetachFromGrid, which takes the
        // measure out of the system that supplies the column.
        int slot = m_system ? m_system->GetColumnIndex() : -1;
        if (m_staff->GetMeasure(slot) != this)
            slot = m_staff->IndexOfMeasure(this);
        if (slot >= 0)
            m_staff->RemoveMeasureAt(slot, true);
    }
    // The measure may be destroyed in this call, so no member may be touched after it.
    DetachFromGrid(removed);
}

void CMeasure::DetachFromGrid(RemovedObjectList* removed) {
    // Holds the measure alive while its links are undone. Without it, the pointer returned by
    // TakeMeasure would destroy the measure before UnlinkForRemoval runs. If the system does not
    // hold the measure, it stays empty and the measure is only unlinked.
    std::unique_ptr<CMeasure> self;
    if (m_system) {
        int slot = m_system->IndexOfMeasure(this);
        if (slot >= 0)
            self = m_system->TakeMeasure(slot);
    }
    UnlinkForRemoval(removed);
    // Destroyed here when the system held it; the destructor empties a staff slot that still names it.
    self.reset();
}

void CMeasure::UnlinkForRemoval(RemovedObjectList* removed) {
    SetStartClef(nullptr);
    SetEndClef(nullptr);
    SetStartDynamics(nullptr);
    SetEndDynamics(nullptr);
    if (CKeySignatureChunk* keySignature = m_keySignature)
        keySignature->RemoveMeasure(this, true, removed);
    m_keySignature = nullptr;
    // The MIDI partner leaves its track and dies; its system keeps the slot empty.
    if (CMidiMeasure* midiMeasure = GetMidiMeasure(); midiMeasure && midiMeasure->GetScoreMeasure() == this) {
        if (CMidiTrack* track = midiMeasure->GetTrack())
            track->RemoveMeasure(midiMeasure, false).reset();
    }
    // When DetachFromGrid goes on to destroy the measure, this entry is left as an address to
    // compare with, not an object to use.
    if (removed)
        removed->push_back(this);
}

CPart* CMeasure::GetPart() const {
    return m_system ? m_system->GetPart() : nullptr;
}

CSystemManager* CMeasure::GetSystemManager() const {
    return m_system ? m_system->GetSystemManager() : nullptr;
}

IPropertiesOwner* CMeasure::GetDocumentSettings() const {
    return m_system ? m_system->GetSettings() : nullptr;
}

// ---- Navigation
// ---------------------------------------------------------------------------------------------

namespace {

// The row the measure answers for in its system: the staff's row, else its slot in the system.
int RowOf(const CMeasure& measure) {
    if (measure.GetStaff())
        return measure.GetStaff()->GetRowIndex();
    return measure.GetSystem() ? measure.GetSystem()->IndexOfMeasure(&measure) : -1;
}

} // namespace

CMeasure* CMeasure::GetNext() const {
    // A measure can still point at its system after it has left the slots there; such a measure
    // has no neighbours. GetPrev applies the same test.
    if (!m_system || m_system->IndexOfMeasure(this) < 0)
        return nullptr;
    const CSystem* next = m_system->GetNext();
    return next ? next->GetMeasure(RowOf(*this)) : nullptr;
}

CMeasure* CMeasure::GetPrev() const {
    if (!m_system || m_system->IndexOfMeasure(this) < 0)
        return nullptr;
    const CSystem* previous = m_system->GetPrev();
    return previous ? previous->GetMeasure(RowOf(*this)) : nullptr;
}

CMeasure* CMeasure::GetMeasureBelow(bool shownOnly) const {
    return m_system ? m_system->GetMeasureBelow(this, shownOnly) : nullptr;
}

CMeasure* CMeasure::GetMeasureAbove(bool shownOnly) const {
    return m_system ? m_system->GetMeasureAbove(this, shownOnly) : nullptr;
}

int CMeasure::GetIndexInStaff() const {
    if (m_staff)
        return m_staff->IndexOfMeasure(this);
    return m_system ? m_system->IndexOfMeasure(this) : -1;
}

CBarlineChunk* CMeasure::GetBarline(bool left) const {
    if (!m_system)
        return nullptr;
    return left ? m_system->GetLeftBarline() : m_system->GetRightBarline();
}

CTimeSignatureChunk* CMeasure::GetTimeSignature() const {
    return m_system ? m_system->GetTimeSignature() : nullptr;
}

int32_t CMeasure::GetDuration() const {
    const CTimeSignatureChunk* timeSignature = GetTimeSignature();
    // Without a system, or in a system without a time signature, the measure counts as one whole
    // note long.
    return timeSignature ? timeSignature->GetMeasureDuration() : CTimeSignatureChunk::kWholeNote;
}

// ---- Geometry
// -----------------------------------------------------------------------------------------------

int32_t CMeasure::GetWidth() const {
    return m_system ? m_system->GetLaidOutWidth() : 0;
}

int32_t CMeasure::GetLeadingWidth() const {
    return m_system ? m_system->GetLeadingWidth() : 0;
}

int32_t CMeasure::GetContentWidth() const {
    if (!m_system)
        return 0;
    // The subtraction is done in 64 bits and then clamped. The result is negative when the leading
    // and trailing parts need more than the laid-out width, so callers that divide by it have to
    // test it first, as GetMinimumGap does.
    return ClampToInt32(int64_t(m_system->GetLaidOutWidth()) - m_system->GetLeadingWidth() -
                        m_system->GetTrailingWidth());
}

int32_t CMeasure::GetStoredWidth() const {
    return m_system ? m_system->GetStoredWidth() : 0;
}

int32_t CMeasure::GetSpacingAsPosition() const {
    const int32_t width = GetStoredWidth();
    if (width <= 0)
        return 0;
    // Nine eighths of the line spacing, expressed as a share of the stored width on a scale where
    // 0x8000 is the whole width. With spacing 80 and width 900 the step is 90, a tenth of the
    // width, which gives 3276 after truncation.
    const int64_t step = int64_t(m_lineSpacing) * 9 / 8;
    return ClampToInt32(int64_t(double(step) / width * 0x8000));
}

int32_t CMeasure::GetMinimumGap() const {
    const int32_t width = GetContentWidth();
    if (width <= 0)
        return 0;
    // The same scale as in GetSpacingAsPosition, but the step comes from the check spacing and the
    // whole is the content width without its leading and trailing parts.
    const int64_t step = int64_t(m_checkSpacing) * 9 / 8;
    return ClampToInt32(int64_t(double(step) / width * 0x8000));
}

int32_t CMeasure::GetVisibleLineCount() const {
    if (m_hiddenLineMask == 0 || m_lineCount <= 0)
        return m_lineCount;
    // Shifting a 32-bit value by 32 is undefined in C++, hence the separate case. Mask bits beyond
    // the last line are not counted: with 5 lines and mask 0x32, bit 5 is ignored, bits 1 and 4
    // count, and 3 lines remain visible.
    const uint32_t lines = m_lineCount >= 32 ? 0xFFFFFFFFu : (1u << m_lineCount) - 1;
    return m_lineCount - std::popcount(m_hiddenLineMask & lines);
}

// ---- Format parameters
// --------------------------------------------------------------------------------------

int32_t CMeasure::GetParam(int index) const {
    switch (index) {
    case ParamDistanceAbove:
        return m_distanceAbove;
    case ParamDistanceBelow:
        return m_distanceBelow;
    case ParamLineSpacing:
        return m_lineSpacing;
    case ParamLowerLevel:
        return m_lowerLevel;
    case ParamLineCount:
        return m_lineCount;
    case ParamLineBase:
        return m_lineBase;
    case ParamHiddenLines:
        // The mask travels as a signed number with the same bits and SetParamDirect casts it back,
        // so that even the highest bit survives the round trip.
        return int32_t(m_hiddenLineMask);
    default:
        return 0;
    }
}

// Writes the value with no undo and no range check, and ignores an unknown index, for which
// GetParam returns 0.
void CMeasure::SetParamDirect(int index, int32_t value) {
    switch (index) {
    case ParamDistanceAbove:
        m_distanceAbove = value;
        break;
    case ParamDistanceBelow:
        m_distanceBelow = value;
        break;
    case ParamLineSpacing:
        m_lineSpacing = value;
        break;
    case ParamLowerLevel:
        m_lowerLevel = value;
        break;
    case ParamLineCount:
        m_lineCount = value;
        break;
    case ParamLineBase:
        m_lineBase = value;
        break;
    case ParamHiddenLines:
        m_hiddenLineMask = uint32_t(value);
        break;
    default:
        break;
    }
}

bool CMeasure::SetParam(COperationTransaction* transaction, int index, int32_t value) {
    // The result tells whether the transaction accepted the operation; the direct write below
    // always succeeds.
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMeasureParam>(this, index, value));
    SetParamDirect(index, value);
    return true;
}

void CMeasure::SetDistances(COperationTransaction* transaction, int32_t above, int32_t below,
                            int32_t lineSpacing) {
    SetParam(transaction, ParamDistanceAbove, above);
    SetParam(transaction, ParamDistanceBelow, below);
    SetParam(transaction, ParamLineSpacing, lineSpacing);
}

void CMeasure::ScaleDistances(COperationTransaction* transaction, int32_t percent) {
    // The product is formed in 64 bits and the division drops the remainder, so scaling is not
    // exactly reversible: 75 at 50 percent becomes 37, and 37 at 200 percent becomes 74.
    for (int index : {ParamDistanceAbove, ParamDistanceBelow, ParamLineSpacing})
        SetParam(transaction, index, ClampToInt32(int64_t(percent) * GetParam(index) / 100));
}

void CMeasure::CopyFormatTo(CMeasure* target, COperationTransaction* transaction, bool withFlags,
                            bool distancesOnly) const {
    // Both staves are needed, because their ossia kinds decide how the distances are converted.
    if (!target || !m_staff || !target->m_staff)
        return;
    int64_t above = m_distanceAbove;
    int64_t below = m_distanceBelow;
    int64_t spacing = m_lineSpacing;
    const bool sourceOssia = m_staff->GetOssiaKind() != 0;
    const bool targetOssia = target->m_staff->GetOssiaKind() != 0;
    // An ossia staff is drawn at three quarters of the size with a quarter of the distances.
    if (targetOssia && !sourceOssia) {
        spacing = spacing * 3 / 4;
        above /= 4;
        below /= 4;
    } else if (!targetOssia && sourceOssia) {
        // The inverse of the step above: spacing 80 becomes 60 on an ossia staff and 80 again on
        // the way back. Remainders are lost on the way down, so a distance of 403 becomes 100 and
        // returns as 400.
        spacing = spacing * 4 / 3;
        above *= 4;
        below *= 4;
    }
    target->SetParam(transaction, ParamDistanceAbove, ClampToInt32(above));
    target->SetParam(transaction, ParamDistanceBelow, ClampToInt32(below));
    target->SetParam(transaction, ParamLineSpacing, ClampToInt32(spacing));
    target->SetParam(transaction, ParamLowerLevel, m_lowerLevel);
    // The lower level has already been copied at this point, so it belongs to the distances even
    // in the short form.
    if (distancesOnly)
        return;
    target->SetParam(transaction, ParamLineCount, m_lineCount);
    target->SetParam(transaction, ParamLineBase, m_lineBase);
    if (!withFlags)
        return;
    target->SetVisible(transaction, m_visible);
    // Only a set mark is passed on; when the source has none, the target keeps the mark it has.
    if (m_repeatLast)
        target->MakeRepeatLast(transaction, true);
}

void CMeasure::SetLineCount(int32_t count) {
    // Two lines are stored as three with the middle one hidden (mask 2 is bit 1), so the outer
    // lines keep the places they have among three. GetVisibleLineCount then gives 3 - 1 = 2.
    if (count == 2) {
        m_lineCount = 3;
        m_hiddenLineMask = 2;
    } else {
        m_lineCount = count;
        m_hiddenLineMask = 0;
    }
    // Uses the stored count, not the argument: 5 lines give 0x8000, 1 line gives 0x8004, and a
    // request for 2 is stored as 3 and gives 0x8002.
    m_lineBase = ClampToInt32(int64_t(0x8005) - m_lineCount);
}

// ---- Flags
// --------------------------------------------------------------------------------------------------

bool CMeasure::SetVisible(COperationTransaction* transaction, bool visible) {
    if (!transaction) {
        m_visible = visible;
        return true;
    }
    transaction->Begin(kLabelShowHideMeasure);
    // The result is kept rather than returned at once, because End has to close the group on both
    // branches. The operation takes a hide flag, the opposite of the argument.
    bool done = true;
    if (IsRecording(transaction))
        done = transaction->Add(std::make_unique<COpHideMeasure>(this, !visible));
    else
        m_visible = visible;
    transaction->End();
    return done;
}

bool CMeasure::MakeRepeatLast(COperationTransaction* transaction, bool on) {
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMeasureMakeRepeatLast>(this, on));
    SetRepeatLast(on);
    return true;
}

void CMeasure::SetRepeatLast(bool on) {
    m_repeatLast = on;
    // The MIDI partner carries the same mark and is kept in step here. The cast skips a missing
    // counterpart or one of another type.
    if (auto* partner = dynamic_cast<CMidiMeasure*>(GetCounterpart()))
        partner->SetRepeatLast(on);
}

bool CMeasure::SetRecognitionRect(COperationTransaction* transaction, const tagRecogRect& rect) {
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMeasureRecogRect>(this, rect));
    m_recogRect = rect;
    return true;
}

// ---- Clef and key signature links -----------------------------------------------------------------------

void CMeasure::SetStartClef(CClefChunk* clef) {
    if (m_startClef == clef)
        return;
    // The field is already null while the old clef detaches the measure, so a call back into this
    // setter with null would return at once. In the same way the new clef is stored before it is
    // told about the measure.
    if (CClefChunk* old = std::exchange(m_startClef, nullptr))
        old->DetachMeasure(this, false);
    m_startClef = clef;
    if (clef)
        clef->AttachMeasure(this, false);
    MarkPitchContextStale();
}

// Mirrors SetStartClef with the end flag, except that the pitch context is not marked stale here.
void CMeasure::SetEndClef(CClefChunk* clef) {
    if (m_endClef == clef)
        return;
    if (CClefChunk* old = std::exchange(m_endClef, nullptr))
        old->DetachMeasure(this, true);
    m_endClef = clef;
    if (clef)
        clef->AttachMeasure(this, true);
}

bool CMeasure::OwnsStartClef() const {
    // A start clef may be inherited from an earlier measure; it is this measure's own only when it
    // is also in its chunk list.
    return m_startClef && IndexOfChunk(m_startClef) >= 0;
}

void CMeasure::SetKeySignatureLink(CKeySignatureChunk* keySignature) {
    // Null clears only this side: the old key signature is not told, so the caller has to see to
    // its list of measures.
    CKeySignatureChunk* old = m_keySignature;
    m_keySignature = keySignature;
    if (old != keySignature)
        MarkPitchContextStale();
    // The old key signature lets the measure go; one that no measure uses any more would be owned by
    // nothing, so it dies.
    if (old && keySignature && old != keySignature)
        old->RemoveMeasure(this, true, nullptr);
}

// Changes the key from this measure on. With keepFollowing the next measure's key is noted first
// and put back if the change reached it: when a run of measures has count 2 and one in the middle
// is set to 3, the measure after it gets count 2 again. Returns null when no key signature could
// be inserted.
CKeySignatureChunk* CMeasure::SetKeySignature(COperationTransaction* transaction, int32_t count, uint8_t kind,
                                              bool keepFollowing) {
    if (m_keySignature && m_keySignature->GetCount() == count && m_keySignature->GetKind() == kind)
        return m_keySignature;

    CMeasure* next = keepFollowing ? GetNext() : nullptr;
    // A next measure that has no key signature yet is remembered as count 0 and kind 0.
    int32_t nextCount = 0;
    uint8_t nextKind = 0;
    if (next && next->GetKeySignature()) {
        nextCount = next->GetKeySignature()->GetCount();
        nextKind = next->GetKeySignature()->GetKind();
    }

    // A key signature that began earlier also serves the measures before this one, and changing it
    // would change them too. A new one is therefore inserted here, and only one that starts at
    // this measure is changed in place.
    if (!m_keySignature || !m_keySignature->IsFirstMeasure(this)) {
        ObjectIdCounter* counter = nullptr;
        if (CPart* part = GetPart())
            counter = part->GetScore() ? part->GetScore()->GetIdCounter() : nullptr;
        const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(counter);
        InsertKeySignature(transaction, id, this);
    }
    // Read again from the field, since the insertion may have linked a new key signature or failed
    // to link one.
    CKeySignatureChunk* keySignature = m_keySignature;
    if (!keySignature)
        return nullptr;
    keySignature->ChangeWithUndo(transaction, count, kind, 1);

    if (next && next->GetKeySignature()) {
        // The next measure's link is fetched afresh, because the insertion may have replaced it.
        // Passing false below ends the recursion after this one measure.
        const CKeySignatureChunk* now = next->GetKeySignature();
        if (now->GetCount() != nextCount || now->GetKind() != nextKind)
            next->SetKeySignature(transaction, nextCount, uint8_t(nextKind), false);
    }
    return m_keySignature;
}

CClefChunk* CMeasure::SetStartClefKind(COperationTransaction* transaction, int32_t kind) {
    if (m_startClef && m_startClef->GetKind() == kind)
        return m_startClef;
    // A clef of its own is changed in place. An inherited one must be left alone, as the measures
    // before this one use it too.
    if (OwnsStartClef()) {
        m_startClef->SetKindWithUndo(transaction, kind);
        return m_startClef;
    }
    // No clef at the start, or one inherited from an earlier measure: the measure gets a clef of its own.
    ObjectIdCounter* counter = nullptr;
    if (CPart* part = GetPart())
        counter = part->GetScore() ? part->GetScore()->GetIdCounter() : nullptr;
    const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(counter);
    CClefChunk* clef = InsertClefChunk(transaction, this, 0, id);
    if (clef)
        clef->SetKindWithUndo(transaction, kind);
    return clef;
}

// Hands the key signature and the clef that begin at this measure over to another measure. Each
// moves only if the other measure has none of its own there, and a symbol that is merely inherited
// here stays where it is.
void CMeasure::MoveStartSymbolsTo(COperationTransaction* transaction, CMeasure* other) {
    if (!other || other == this)
        return;
    ObjectIdCounter* counter = nullptr;
    if (CPart* part = GetPart())
        counter = part->GetScore() ? part->GetScore()->GetIdCounter() : nullptr;
    // Ids are drawn only when a symbol is really inserted, so a move that finds nothing to do uses
    // none.
    auto newId = [&]() { return transaction ? transaction->NewObjectId() : TakeNextObjectId(counter); };

    const CKeySignatureChunk* otherKey = other->GetKeySignature();
    if (m_keySignature && m_keySignature->IsFirstMeasure(this) &&
        !(otherKey && otherKey->IsFirstMeasure(other))) {
        // The values are read before the deletion, after which the old key signature must not be
        // used any more.
        const int32_t count = m_keySignature->GetCount();
        const uint8_t kind = m_keySignature->GetKind();
        const uint8_t mode = m_keySignature->GetMode();
        m_keySignature->DeleteWithUndo(transaction, 0);
        if (CKeySignatureChunk* moved = InsertKeySignature(transaction, newId(), other))
            moved->ChangeWithUndo(transaction, count, kind, mode);
    }

    // Owning the clef is not enough: it must also stand at position 0, as a clef further into the
    // measure is not a start symbol.
    auto ownClefAtStart = [](const CMeasure& measure) -> CClefChunk* {
        CClefChunk* clef = measure.GetStartClef();
        return clef && measure.OwnsStartClef() && clef->GetPosition() == 0 ? clef : nullptr;
    };
    CClefChunk* clef = ownClefAtStart(*this);
    if (clef && !ownClefAtStart(*other)) {
        // Kind and hidden state are saved first for the same reason as the key values above; the
        // inserted clef knows neither.
        const int32_t kind = clef->GetKind();
        const bool hidden = clef->IsHidden();
        clef->DeleteWithUndo(transaction, 0);
        if (CClefChunk* moved = InsertClefChunk(transaction, other, 0, newId())) {
            moved->SetHiddenWithUndo(transaction, hidden);
            moved->SetKindWithUndo(transaction, kind);
        }
    }
}

int32_t CMeasure::GetStartClefWidth(int32_t unit) const {
    if (!m_startClef)
        return 0;
    const IPropertiesOwner* settings = GetDocumentSettings();
    // When clefs are shown in the first system only, an inherited clef takes no room, while a clef
    // the measure owns still does. Without document settings the clef is counted.
    if (settings && settings->GetPreferenceInt(kPreferenceShowClefs) == 1 && !OwnsStartClef())
        return 0;
    return CClefChunk::GetClefWidth(unit, false);
}

int32_t CMeasure::GetKeySignatureWidth(int32_t unit, bool always) const {
    if (!m_keySignature)
        return 0;
    if (always)
        return m_keySignature->GetWidth(unit, false);
    // Normally only the measure where the key signature starts reserves room for it; one that
    // merely continues the key gets 0 unless the caller asks for the width always.
    return m_keySignature->IsFirstMeasure(this) ? m_keySignature->GetWidth(unit, true) : 0;
}

// ---- Staff kind
// ---------------------------------------------------------------------------------------------

bool CMeasure::IsOnOssiaStaff() const {
    return m_staff && m_staff->GetOssiaKind() != 0;
}

bool CMeasure::IsTablature() const {
    return m_staff && m_staff->IsTablature();
}

bool CMeasure::IsPercussion() const {
    return m_staff && m_staff->IsPercussion();
}

int CMeasure::CountOssiaAbove() const {
    // -1 says that there is no staff, as distinct from a staff with no ossia above it.
    return m_staff ? m_staff->CountOssiaAbove() : -1;
}

int CMeasure::CountOssiaBelow() const {
    return m_staff ? m_staff->CountOssiaBelow() : -1;
}

int32_t CMeasure::GetTabStringPitch(int32_t string, int32_t offset) const {
    // A tablature clef brings its own string pitches and takes precedence. Otherwise strings 0 to
    // 5 use the defaults for the line count, and any other string adds nothing: string 6 with
    // offset 3 gives 3.
    if (m_startClef && m_startClef->GetKind() == CClefChunk::KindTablature)
        return ClampToInt32(int64_t(offset) + m_startClef->GetTabStringPitch(string));
    if (string < 0 || string > 5)
        return offset;
    return ClampToInt32(int64_t(offset) + GetDefaultStringPitch(m_lineCount, string));
}

// ---- Record
// -------------------------------------------------------------------------------------------------

void CMeasure::Save(CZudWriter& writer, bool selectionOnly) {
    // A key signature is shared by all the measures it covers, so only the one that starts it
    // writes its id and record. That keeps the record from being written once per measure.
    const bool ownsKey = m_keySignature && m_keySignature->IsFirstMeasure(this);
    CClefChunk* ownStartClef = OwnsStartClef() ? m_startClef : nullptr;

    writer.BeginRecord(GetTag(), GetId());
    // The order and widths of these fields must match Read, which takes them back one by one; the
    // line spacing, for example, is cut to 16 bits here and read as 2 bytes.
    writer.WriteU32(m_system ? uint32_t(m_system->GetId()) : 0u);
    writer.WriteU32(m_staff ? uint32_t(m_staff->GetId()) : 0u);
    writer.WriteU32(ownsKey ? uint32_t(m_keySignature->GetId()) : 0u);
    writer.WriteI32(m_distanceAbove);
    writer.WriteI32(m_distanceBelow);
    writer.WriteU16(uint16_t(m_lineSpacing));
    writer.WriteI32(m_lowerLevel);
    writer.WriteI32(m_lineBase);
    writer.WriteI32(m_lineCount);
    writer.WriteU32(m_hiddenLineMask);
    m_recogRect.Write(writer);
    writer.WriteU8(m_visible ? 1 : 0);
    writer.WriteU8(m_repeatLast ? 1 : 0);

    // The chunks whose records follow, in list order.
    std::vector<CMeasureChunk*> saved;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        // Pieces are rebuilt from their markers and visitors from what they visit: neither is saved.
        if (chunk->IsDerived())
            continue;
        if (!selectionOnly ||
            (chunk->IsInSelection() && chunk.get() != ownStartClef && chunk->GetTag() != MakeTag("meta")))
            saved.push_back(chunk.get());
    }
    // A copy always starts with the measure's own clef, selected or not.
    const bool withClefFirst = selectionOnly && ownStartClef;
    // An id list the 16-bit count cannot hold fails the stream rather than wrap.
    std::vector<int32_t> ids;
    // In a copy this clef was kept out of the saved list above, so its id and its record appear
    // only once.
    if (withClefFirst)
        ids.push_back(ownStartClef->GetId());
    for (const CMeasureChunk* chunk : saved)
        ids.push_back(chunk->GetId());
    writer.WriteIntVector(ids);
    writer.EndRecord();

    // The chunk records follow the closed measure record in the same order as their ids.
    if (withClefFirst)
        ownStartClef->Save(writer, true);
    for (CMeasureChunk* chunk : saved)
        chunk->Save(writer, selectionOnly);
    if (ownsKey && (!selectionOnly || m_keySignature->IsInSelection()))
        m_keySignature->Save(writer, selectionOnly);
}

void CMeasure::PrepareReferences() {
    std::vector<PendingRow>& rows = PendingReferences();
    rows.resize(RowCount);
    for (int row : {RowSystem, RowStaff, RowKeySignature}) {
        // Only empty rows are filled, so a repeated call keeps ids that are already set. The chunk
        // row is left out because its length varies and an empty list is valid.
        if (rows[size_t(row)].empty())
            rows[size_t(row)].assign(1, 0);
    }
}

void CMeasure::SetGridIdRefs(int32_t staffId, int32_t systemId) {
    // The rows may not exist yet when a caller sets ids without going through Read; they are made
    // on first use here and in the two setters below.
    if (PendingReferences().size() < RowCount)
        PrepareReferences();
    PendingReferences()[RowStaff][0] = staffId;
    PendingReferences()[RowSystem][0] = systemId;
}

void CMeasure::AddChunkIdRef(int32_t id) {
    if (PendingReferences().size() < RowCount)
        PrepareReferences();
    PendingReferences()[RowChunks].push_back(id);
}

void CMeasure::SetKeySignatureIdRef(int32_t id) {
    if (PendingReferences().size() < RowCount)
        PrepareReferences();
    PendingReferences()[RowKeySignature][0] = id;
}

void CMeasure::Read(CZudReader& reader) {
    PendingReferences().clear();
    // The rows must exist before the reads below, which write straight into their elements.
    PrepareReferences();
    std::vector<PendingRow>& rows = PendingReferences();
    reader.ReadBE(rows[RowSystem][0], 4);
    reader.ReadBE(rows[RowStaff][0], 4);
    reader.ReadBE(rows[RowKeySignature][0], 4);
    reader.ReadField(m_distanceAbove);
    reader.ReadField(m_distanceBelow);
    reader.ReadBE(m_lineSpacing, 2);
    // Records of earlier versions lack the fields guarded below; for those the measure keeps the
    // values it already has.
    const uint16_t version = reader.GetVersion();
    if (version >= kFirstVersionWithLowerLevel)
        reader.ReadField(m_lowerLevel);
    if (version >= kFirstVersionWithLines) {
        int32_t base = m_lineBase;
        int32_t count = m_lineCount;
        reader.ReadField(base);
        reader.ReadField(count);
        // The line count decides loops over the staff lines and the mask's width: out of range, the default.
        const bool countFits = count >= 0 && count <= kMaxLineCount;
        m_lineCount = countFits ? count : kDefaultLineCount;
        // The base is tied to the line count, as in SetLineCount, so a rejected count discards the
        // base that came with it.
        m_lineBase = countFits ? base : kDefaultLineBase;
    }
    if (version >= kFirstVersionWithHiddenLines) {
        uint32_t mask = m_hiddenLineMask;
        reader.ReadField(mask);
        const uint32_t lines = m_lineCount >= 32 ? 0xFFFFFFFFu : (1u << m_lineCount) - 1;
        // A mask that names a line beyond the count is dropped as a whole, not trimmed. With 5
        // lines the valid bits are 0x1F: 0x12 is kept, while 0x22 has bit 5 set and becomes 0.
        m_hiddenLineMask = (mask & ~lines) == 0 ? mask : 0;
    }
    m_recogRect.Read(reader);
    if (m_recogRect.page < -1)
        m_recogRect.page = -1;
    reader.ReadField(m_visible);
    reader.ReadField(m_repeatLast);
    // The chunk list opens with a 16-bit count; when the record has no room left for it, the row
    // stays empty.
    if (reader.FieldFits(2))
        reader.ReadIntVector(rows[RowChunks]);
}

void CMeasure::ResolveReference(CScoreObject* object) {
    if (!object || object->GetId() == 0)
        return;
    const std::vector<PendingRow>& rows = PendingReferences();
    if (rows.size() < RowCount)
        return;
    const int32_t id = object->GetId();
    const uint32_t tag = object->GetTag();
    // The system and the staff set their links as they take the measure into their slots (when its rows 0
    // and 1 name them), so that both sides of a loaded link always agree.
    if (tag == MakeTag("kysg")) {
        auto* keySignature = dynamic_cast<CKeySignatureChunk*>(object);
        // The id must be the one this measure's record names, and the last test keeps a second
        // offer of the same key signature from adding the measure twice.
        if (keySignature && id == rows[RowKeySignature][0] && m_keySignature != keySignature) {
            // The measure that starts a key signature owns it; the first claim wins.
            keySignature->Claim();
            m_keySignature = keySignature;
            keySignature->AddMeasureUnsorted(this);
            MarkPitchContextStale();
        }
    } else if (auto* chunk = dynamic_cast<CMeasureChunk*>(object)) {
        // Every symbol that is saved as a chunk of a measure is a measure chunk; the row of chunk ids
        // decides.
        if (!HasPendingReference(RowChunks, id) || FindChunkById(id) == chunk)
            return;
        // The listed id alone is not enough: the chunk must already point at this measure or name
        // it as owner in its own record, so that two measures listing one id do not both take it.
        if (chunk->GetMeasure() != this && chunk->GetOwnerIdRef() != GetId())
            return;
        // A chunk already in the list must not be added again, since two owning pointers would
        // delete it twice. A failed claim means that it already has an owner.
        if (IndexOfChunk(chunk) >= 0 || !chunk->Claim())
            return;
        // Set directly, as ownership has just been claimed. The chunk goes to the end of the list
        // whatever its position, and Update puts the list in order later.
        chunk->m_measure = this;
        m_chunks.emplace_back(chunk);
        MarkPitchContextStale();
    }
}

void CMeasure::ReferenceMissing(int row, int32_t id) {
    if (row == RowChunks)
        WriteLog("measure " + std::to_string(GetId()) + " lists chunk " + std::to_string(id) +
                 ", which the file does not hold: the id is dropped");
}

void CMeasure::Update() {
    // Needed after loading, because ResolveReference appends chunks in the order in which they are
    // offered.
    SortChunks();
}

// ---- Score object behaviour
// ---------------------------------------------------------------------------------

void CMeasure::SetInSelection(bool inSelection) {
    CScoreObject::SetInSelection(inSelection);
    // Chunks tagged "meta" are never part of the selection, even when the whole measure is;
    // UpdateInSelection and the selection copy in Save follow the same rule.
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks)
        chunk->SetInSelection(chunk->GetTag() == MakeTag("meta") ? false : inSelection);
    // The key signature is shared, so this also changes its state for the other measures it
    // covers.
    if (m_keySignature)
        m_keySignature->SetInSelection(inSelection);
}

bool CMeasure::UpdateInSelection() {
    // State flows both ways here. A measure selected as a whole pushes the selection down to its
    // chunks and key signature; otherwise it counts as selected as soon as one of them does.
    bool inSelection = m_measureSelected;
    auto update = [&](CScoreObject& object) {
        if (m_measureSelected)
            object.SetInSelection(true);
        else if (object.UpdateInSelection())
            inSelection = true;
    };
    // The loop does not stop at the first selected chunk, because each chunk also has to bring its
    // own state up to date.
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->GetTag() == MakeTag("meta"))
            chunk->SetInSelection(false);
        else
            update(*chunk);
    }
    if (m_keySignature)
        update(*m_keySignature);
    CScoreObject::SetInSelection(inSelection);
    return IsInSelection();
}

void CMeasure::CollectObjects(std::vector<CScoreObject*>& list) {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks)
        chunk->CollectObjects(list);
    // Only the starting measure adds the shared key signature, so it does not enter the list again
    // from each measure it covers.
    if (m_keySignature && m_keySignature->IsFirstMeasure(this))
        m_keySignature->CollectObjects(list);
    // The measure itself too: the lists collected here are the ones a load renumbers and a copy walks, and a
    // measure left out of them would keep a stale id.
    list.push_back(this);
}
