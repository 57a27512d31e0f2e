/*
 * Implements the chord of a score: it owns its note heads, keeps them sorted by position word, and
 * derives from them the head sides, stem direction and extents that layout reads. A change to the
 * heads runs through OnHeadChanged, which sorts, places the heads left or right of the stem, then
 * tells the vertical event; later steps rely on that order. Stem direction is the sign of the
 * effective length, which a beam may override through SetStemEnd. Slurs, trills, octave lines and
 * dynamics lines are linked from both ends, and the destructor undoes those links. Loading fills
 * rows of pending ids first, and ResolveReference turns them into links once the objects exist.
 */
#include "score/model/StemChunk.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiScoreBuilder.h"
#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StaffSelector.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/VisitingVe.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/DynamicsChunkData.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpStemArticulationChg.h"
#include "score/undo/OpStemDel.h"
#include "score/undo/OpStemHeight.h"
#include "score/undo/OpStemIns.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Index of a staff selector among the three staves of the side ranges: above, own, below.
int StaffSlotOf(int32_t word) {
    // The result is the offset inside a group of three entries of m_sideRanges. A selector that is
    // neither above nor below falls to slot 1, so the index stays within 0..2 for any word.
    switch (word & kStaffSelectorMask) {
    case kStaffSelectorAbove:
        return 0;
    case kStaffSelectorBelow:
        return 2;
    default:
        return 1;
    }
}

} // namespace

// Note values below kHalf get length 0, the others the default length, whose sign then gives the
// direction.
CStemChunk::CStemChunk(int32_t id, int noteValue, int dots)
    : CNoteHolderChunk(kTag, id, noteValue, dots), m_stemLength(noteValue >= kHalf ? kDefaultStemLength : 0) {
    // The ranges are twelve entries: left side from 0, right side from 6, each with three highest
    // words followed by three lowest, by staff slot. The lowest word of the own staff on the right
    // side is thus entry 6 + 3 + 1 = 10. The lowest entries start at kNoLowest so that a real word
    // replaces them.
    for (int side = 0; side < 2; ++side)
        for (int slot = 0; slot < 3; ++slot)
            m_sideRanges[size_t(side * 6 + 3 + slot)] = kNoLowest;
}

// Objects that point at this chord must drop it here, or they would keep a dangling pointer. Each
// loop ends because the Remove method erases the entry from the chord's list before it calls the
// other side, so every pass shortens the list by one.
CStemChunk::~CStemChunk() {
    if (m_tremolo)
        m_tremolo->RemoveChord(this);
    // Every trill that holds the chord lets it go.
    while (!m_trills.empty())
        RemoveTrill(m_trills.back());
    while (!m_octaveLines.empty())
        RemoveOctaveLine(m_octaveLines.back());
    while (!m_dynamicsLines.empty())
        RemoveDynamicsLine(m_dynamicsLines.back());
    // Every attached slur forgets the chord (walked from the back, as RemoveSlur shortens the list).
    while (!m_slurs.empty())
        RemoveSlur(m_slurs.back());
}

// Links both ends and refuses null and duplicates. The list is filled before the slur is told, so
// a call back into AddSlur for the same slur meets the duplicate test and stops instead of
// recursing.
bool CStemChunk::AddSlur(CSlurChunkData* slur) {
    if (!slur || std::find(m_slurs.begin(), m_slurs.end(), slur) != m_slurs.end())
        return false;
    m_slurs.push_back(slur);
    slur->AddChord(this);
    return true;
}

// The entry is erased before the slur is told, for the same reason as in AddSlur: a nested call no
// longer finds it and returns false.
bool CStemChunk::RemoveSlur(CSlurChunkData* slur) {
    auto found = std::find(m_slurs.begin(), m_slurs.end(), slur);
    if (found == m_slurs.end())
        return false;
    m_slurs.erase(found);
    slur->RemoveChord(this);
    return true;
}

CSlurChunkData* CStemChunk::GetSlurAt(int i) const {
    return i >= 0 && size_t(i) < m_slurs.size() ? m_slurs[size_t(i)] : nullptr;
}

// A transaction is required: without one nothing is inserted and the result is null. The class tag
// passed on selects a chord as the kind of chunk to insert.
CDurationChunk* CStemChunk::InsertStemChunk(COperationTransaction* transaction, CVerticalEventChunk* event,
                                            int32_t voice, int32_t noteValue) {
    if (!transaction)
        return nullptr;
    return InsertChordInVoice(transaction, event, voice, kTag, noteValue);
}

// ---- Heads
// ---------------------------------------------------------------------------------------------------

CNoteChunk* CStemChunk::GetLowestNote() const {
    return m_notes.empty() ? nullptr : m_notes.front().get();
}

CNoteChunk* CStemChunk::GetHighestNote() const {
    return m_notes.empty() ? nullptr : m_notes.back().get();
}

// The sum is taken in 64 bits so that two large words can't overflow. The division truncates
// toward zero: 3 and 6 give 4.
int32_t CStemChunk::GetMiddlePosition() const {
    return int32_t((int64_t(m_lowestPosition) + m_highestPosition) / 2);
}

// The pointer is released before the move because AddNote wraps the raw pointer in a new
// unique_ptr; keeping the first one alive would give the head two owners.
CNoteChunk* CStemChunk::CreateNote(int32_t id) {
    auto head = std::make_unique<CNoteChunk>(id, 0, CNoteChunk::kAccidentalNone);
    CNoteChunk* raw = head.release();
    // MoveToStem links the head and has this chord take it into its list, which owns it from then on.
    raw->MoveToStem(this);
    return raw;
}

bool CStemChunk::AddNote(CNoteChunk* head) {
    if (!head)
        return false;
    // A head that names another chord, or none, takes the way through MoveToStem, which sets its
    // chord and comes back here; the second time this test passes and the head is stored.
    if (head->GetStemChunk() != this)
        return head->MoveToStem(this);
    // A head already in the list counts as success and is not stored again, since a second
    // unique_ptr to it would delete it twice.
    if (IndexOfNote(head) >= 0)
        return true;
    m_notes.emplace_back(head);
    OnHeadChanged();
    SoundAddedNote(head);
    return true;
}

// Orders the heads from lowest to highest word and caches both ends, which the stem, staff and
// collision methods read instead of the list. Equal words keep their order of arrival. An empty
// list leaves the cached ends untouched, so code that reads them must test for heads where that
// matters.
void CStemChunk::SortNotes() {
    std::stable_sort(m_notes.begin(), m_notes.end(),
                     [](const std::unique_ptr<CNoteChunk>& a, const std::unique_ptr<CNoteChunk>& b) {
                         return a->GetPositionWord() < b->GetPositionWord();
                     });
    if (!m_notes.empty()) {
        m_lowestPosition = m_notes.front()->GetPositionWord();
        m_highestPosition = m_notes.back()->GetPositionWord();
    }
}

// Sorting must come first, because ArrangeNoteHeads compares each head with its neighbour in the
// list. A chord that stands in no event stops after its own heads are placed.
void CStemChunk::OnHeadChanged() {
    SortNotes();
    ArrangeNoteHeads();
    // The heads decide where the event's voices stand against each other, and what the pitch-context
    // passes of the measures around the event read.
    if (CVerticalEventChunk* event = GetVerticalEvent()) {
        event->ArrangeVoices();
        event->MarkPitchContextStale();
    }
}

CNoteChunk* CStemChunk::FindNoteByPosition(int32_t word) const {
    for (const auto& head : m_notes)
        if (head->GetPositionWord() == word)
            return head.get();
    return nullptr;
}

// The list is searched from the bottom, so if two heads sound the same pitch the one with the
// lower position word is returned.
CNoteChunk* CStemChunk::FindNoteByMidiPitch(int32_t pitch) const {
    for (const auto& head : m_notes)
        if (head->GetMidiPitch(false) == pitch)
            return head.get();
    return nullptr;
}

// Vertical distance decides, and horizontal distance only breaks ties. With word 5 and heads at 4
// and 6 whose areas span 100..110 and 110..120, x = 118 gives one step to both but 8 against 0
// sideways, so the head at 6 wins. A chord without heads returns null with the largest int32 as
// distance.
CNoteChunk* CStemChunk::FindNearestNote(int32_t x, int32_t word, int32_t& distance) const {
    CNoteChunk* best = nullptr;
    int64_t bestSteps = std::numeric_limits<int64_t>::max();
    int64_t bestDx = std::numeric_limits<int64_t>::max();
    for (const auto& head : m_notes) {
        const int64_t steps = std::llabs(int64_t(head->GetPositionWord()) - word);
        const CChunkHitRect* area = head->GetFirstHitRect();
        // The horizontal distance is 0 inside the head's area, and also for a head that has no
        // area yet, which therefore wins a tie against one that x lies beside.
        int64_t dx = 0;
        if (area && x < area->GetX1())
            dx = int64_t(area->GetX1()) - x;
        else if (area && x > area->GetX2())
            dx = int64_t(x) - area->GetX2();
        if (steps < bestSteps || (steps == bestSteps && dx < bestDx)) {
            best = head.get();
            bestSteps = steps;
            bestDx = dx;
        }
    }
    distance = best ? int32_t(std::min<int64_t>(bestSteps, std::numeric_limits<int32_t>::max()))
                    : std::numeric_limits<int32_t>::max();
    return best;
}

CNoteChunk* CStemChunk::FindNoteForArcEnd(int32_t x, int32_t y, int32_t direction, bool end,
                                          int64_t& distance) const {
    CNoteChunk* best = nullptr;
    // The start value doubles as the limit: only a match strictly below it is taken, and it is
    // what the caller gets back along with null when no head matches. Equal candidates keep the
    // lower head.
    distance = std::numeric_limits<int32_t>::max();
    for (const auto& head : m_notes) {
        int64_t candidate = 0;
        if (head->MatchArcEnd(x, y, direction, end, candidate) && candidate < distance) {
            best = head.get();
            distance = candidate;
        }
    }
    return best;
}

void CStemChunk::CollectNotePitches(NotePitchList& list) const {
    for (const auto& head : m_notes)
        list.emplace_back(head.get(), head->GetMidiPitch(false));
}

void CStemChunk::CollectPitches(std::vector<int32_t>& pitches) const {
    for (const auto& head : m_notes)
        pitches.push_back(head->GetMidiPitch(false));
}

CNoteChunk* CStemChunk::FindArpeggiatedNote(bool highest) const {
    const CVerticalEventChunk* event = GetVerticalEvent();
    const CArpeggioChunk* arpeggio = event ? event->GetArpeggio() : nullptr;
    // Null means no event, no arpeggio on it, or, further down, no head of this chord within the
    // arpeggio's range.
    if (!arpeggio)
        return nullptr;
    CNoteChunk* found = nullptr;
    for (const auto& head : m_notes) {
        const int32_t word = head->GetPositionWord();
        if (!arpeggio->CoversPosition(word))
            continue;
        // Equal words keep the first head met.
        if (!found || (highest ? word > found->GetPositionWord() : word < found->GetPositionWord()))
            found = head.get();
    }
    return found;
}

void CStemChunk::RefreshNotePitches() {
    for (const auto& head : m_notes)
        head->RefreshPitchCache();
}

// The same sorting and placing as OnHeadChanged, but the event is not told: its voices are not
// rearranged and its pitch context is not marked stale.
void CStemChunk::UpdateNotes() {
    SortNotes();
    ArrangeNoteHeads();
}

// Adds to the caller's total and count without resetting them, so several chords can be gathered
// into one average. Heads without a recognised rectangle count in neither, which keeps them from
// pulling the average down.
void CStemChunk::SumHeadWidths(double& total, int& count) const {
    for (const auto& head : m_notes) {
        const tagRecogRect& rect = head->GetRecogRect();
        if (!rect.IsRecognised())
            continue;
        total += double(rect.right) - double(rect.left);
        ++count;
    }
}

// ---- Pitch context
// ---------------------------------------------------------------------------------------------

void CStemChunk::RecordAccidentals(AccidentalTable& table, int32_t selector) const {
    // Percussion is judged by the event's own clef and ends the pass for the whole chord, while
    // tablature is judged further down by the clef of the staff a head lies on, since a
    // cross-staff head may stand under another clef.
    CVerticalEventChunk* owner = GetVerticalEvent();
    if (!owner || owner->GetClef()->IsPercussion())
        return;
    for (const auto& head : m_notes) {
        const int32_t word = head->GetPositionWord();
        const uint8_t accidental = head->GetAccidentalFlags();
        // A head counts only on the staff its word names, so a cross-staff head is skipped by the
        // pass of the own staff. Accidentals in parentheses don't change what is in force.
        if (StaffSelectorOf(word) != selector || accidental == 0 || (accidental & CNoteChunk::kParentheses))
            continue;
        const CClefChunk* clef = owner->GetClefFor(selector);
        if (clef->IsTablature())
            continue;
        if (const std::optional<int> alteration = AlterationOfAccidental(accidental))
            SetAccidentalInForce(table, clef->GetDiatonicIndex(word), *alteration);
    }
}

// In a pass for a staff other than the own one, heads that name a different staff are simply
// skipped. The visitor returned in the own-staff pass is not used; the call is made for its
// effect.
void CStemChunk::RefreshNotesOnStaff(int32_t selector) {
    for (const auto& head : m_notes) {
        const int32_t staff = StaffSelectorOf(head->GetPositionWord());
        if (staff == selector)
            head->ComputeDiatonicIndex();
        // A cross-staff head takes its context from the visitor on the staff it names: the pass of the own
        // staff makes sure the visitor stands there, so that the pass of that staff counts the head (the
        // visitor's making runs it), whichever head is read first.
        else if (selector == kStaffSelectorOwn)
            GetVisitingEvent(staff);
    }
}

CVisitingVe* CStemChunk::GetVisitingEvent(int32_t selector) const {
    CVerticalEventChunk* owner = GetVerticalEvent();
    return owner ? owner->GetVisitingVe(selector) : nullptr;
}

// Index 0 follows each tie to its start note, index 1 to its end note. Heads without a tie are
// ignored, but all tied heads must lead to one and the same chord: two heads tied to chord A and
// one untied give A, while ties to A and B, or a tie with a missing end, give null.
CStemChunk* CStemChunk::GetTiedChord(int32_t index) const {
    if (index != 0 && index != 1)
        return nullptr;
    CStemChunk* found = nullptr;
    for (const auto& head : m_notes) {
        const CTieChunkData* tie = head->GetTie(index);
        if (!tie)
            continue;
        const CNoteChunk* other = index == 0 ? tie->GetStartNote() : tie->GetEndNote();
        CStemChunk* chord = other ? other->GetStemChunk() : nullptr;
        if (!chord || (found && chord != found))
            return nullptr;
        found = chord;
    }
    return found;
}

// Decides whether two voices can use one column of heads. The stems must point in opposite ways
// and the position ranges must overlap; a chord without heads fits any chord of opposite stem.
bool CStemChunk::CanShareHeadColumnWith(const CStemChunk& other) const {
    if (IsStemDown() == other.IsStemDown())
        return false;
    if (m_notes.empty() || other.m_notes.empty())
        return true;
    if (m_lowestPosition > other.m_highestPosition || other.m_lowestPosition > m_highestPosition)
        return false;
    // Heads are compared pair by pair from the bottom, which relies on both lists being sorted.
    // Extra heads of the larger chord are not compared: with three heads against two, only the
    // pairs 0 and 1 are tested.
    const size_t pairs = std::min(m_notes.size(), other.m_notes.size());
    for (size_t i = 0; i < pairs; ++i)
        if (!m_notes[i]->CanShareHeadWith(*other.m_notes[i]))
            return false;
    return true;
}

// The chord with the stem down is expected to lie below the other. With its highest head at 4, an
// up-stem chord whose lowest head is at 5 collides (4 + 1 >= 5), while one starting at 6 does not.
// The sum is 64-bit so the largest word can't wrap.
bool CStemChunk::CollidesWith(const CStemChunk& other) const {
    if (IsStemDown() == other.IsStemDown() || m_notes.empty() || other.m_notes.empty())
        return false;
    const CStemChunk& down = IsStemDown() ? *this : other;
    const CStemChunk& up = IsStemDown() ? other : *this;
    return int64_t(down.m_highestPosition) + 1 >= up.m_lowestPosition;
}

// ---- Head placement
// --------------------------------------------------------------------------------------------

void CStemChunk::ArrangeNoteHeads() {
    // Everything is rebuilt from nothing, since a head that left or moved would otherwise remain
    // in the ranges.
    m_displacedHeads = 0;
    for (int side = 0; side < 2; ++side) {
        for (int slot = 0; slot < 3; ++slot) {
            m_sideRanges[size_t(side * 6 + slot)] = 0;
            m_sideRanges[size_t(side * 6 + 3 + slot)] = kNoLowest;
        }
    }
    const bool down = IsStemDown();
    // An up stem starts its cluster on the left with the lowest head, a down stem on the right with the
    // highest.
    const uint8_t normalSide = down ? CNoteChunk::kSideRight : CNoteChunk::kSideLeft;
    const uint8_t farSide = down ? CNoteChunk::kSideLeft : CNoteChunk::kSideRight;
    int32_t previous = 0;
    bool previousOnFarSide = false;
    const size_t count = m_notes.size();
    // The walk begins at the head farthest from the stem's tip: upwards for an up stem, downwards
    // for a down stem. The neighbour test below only works on a sorted list.
    for (size_t step = 0; step < count; ++step) {
        CNoteChunk* head = m_notes[down ? count - 1 - step : step].get();
        const int32_t word = head->GetPositionWord();
        const int64_t distance = std::llabs(int64_t(word) - previous);
        uint8_t side = normalSide;
        // Heads at most one step apart can't share a side, so they alternate. For an up stem with
        // heads 3, 4 and 5, head 3 goes left, 4 goes right, and 5 returns to the left because its
        // neighbour is already on the far side. The first head never looks at the initial value of
        // previous.
        if (step == 0 || distance > 1 || previousOnFarSide) {
            previousOnFarSide = false;
        } else {
            side = farSide;
            previousOnFarSide = true;
            m_displacedHeads = 1;
        }
        head->SetHeadSide(side);
        const int base = side == CNoteChunk::kSideLeft ? 0 : 6;
        const int slot = StaffSlotOf(word);
        const int32_t stored = StaffWordWithoutSelector(word);
        // The word is stored without its selector, as the slot already tells the staff. A highest
        // entry that is still 0 after the walk is what HasHeadsOnSide takes as no heads in that
        // slot.
        int32_t& highest = m_sideRanges[size_t(base + slot)];
        int32_t& lowest = m_sideRanges[size_t(base + 3 + slot)];
        if (stored > highest)
            highest = stored;
        if (stored < lowest)
            lowest = stored;
        previous = word;
    }
}

int32_t CStemChunk::GetSideRange(int index) const {
    return index >= 0 && index < kSideRangeCount ? m_sideRanges[size_t(index)] : 0;
}

bool CStemChunk::HasHeadsOnSide(uint8_t side) const {
    const int base = side == CNoteChunk::kSideLeft ? 0 : 6;
    return m_sideRanges[size_t(base)] != 0 || m_sideRanges[size_t(base + 1)] != 0 ||
           m_sideRanges[size_t(base + 2)] != 0;
}

// ---- Articulations and stem
// ---------------------------------------------------------------------------------------

void CStemChunk::SetArticulations(const CStemArticulations& articulations) {
    // An equal record returns early, so the articulation groups are rebuilt only when a byte
    // really differs.
    if (articulations == m_articulations)
        return;
    m_articulations = articulations;
    RecreateArticulationGroups(m_articulations);
}

void CStemChunk::SetArticulationsWithUndo(COperationTransaction* transaction,
                                          const CStemArticulations& articulations) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpStemArticulationChg>(this, articulations));
    else
        SetArticulations(articulations);
}

// The chord's own length, without regard to a length imposed by a beam; note values below kHalf
// have no stem and give 0.
int32_t CStemChunk::GetStemLengthRaw() const {
    return GetNoteValue() < kHalf ? 0 : m_stemLength;
}

void CStemChunk::SetStemLengthWithUndo(COperationTransaction* transaction, int32_t length) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpStemHeight>(this, length));
    else
        SetStemHeight(this, length);
}

// The length in effect: a beamed chord uses the length set by SetStemEnd once there is one, and
// its own length until then.
int32_t CStemChunk::GetStemLength() const {
    if (GetNoteValue() < kHalf)
        return 0;
    if (IsBeamed() && m_beamStemLength != kNoBeamStemLength)
        return m_beamStemLength;
    return m_stemLength;
}

// Stem lengths are in units of 1/256 of a position step, so the position is scaled before adding.
// An up stem of 1536 on a highest head at 4 ends at 1024 + 1536 = 2560. A down stem has a negative
// length and is measured from the lowest head.
int32_t CStemChunk::GetStemEnd() const {
    const int64_t base = IsStemDown() ? m_lowestPosition : m_highestPosition;
    return ClampToInt32(int64_t(GetStemLengthRaw()) + 256 * base);
}

// The inverse of the end calculation, stored only as the beam's length; the chord's own length
// survives for the time after the beam.
void CStemChunk::SetStemEnd(int32_t end) {
    const int64_t base = IsStemDown() ? m_lowestPosition : m_highestPosition;
    m_beamStemLength = ClampToInt32(int64_t(end) - 256 * base);
    // The new length may have another sign and so turn the stem, which swaps the normal and far
    // sides of the heads. The direction is therefore read again below instead of being reused from
    // above.
    ArrangeNoteHeads();
    const CBeamChunkData* beam = GetBeam();
    const bool down = IsStemDown();
    if (!beam || beam->IsFirstStemDown() == down)
        return;
    // A kneed beam: the lines lie on the other side of this stem.
    const int32_t code = GetNoteValue();
    // For a note value one above kQuarter the reach is 375 - 188 = 187, for two above it is 562;
    // grace chords halve these to 93 and 281. Down lengths are negative, so subtracting a positive
    // reach there, like adding it to an up stem, makes the stem longer.
    int32_t reach = code >= kEighth ? 375 * (code - kQuarter) - 188 : -188;
    if (IsGrace())
        reach /= 2;
    m_beamStemLength = ClampToInt32(int64_t(m_beamStemLength) + (down ? -int64_t(reach) : int64_t(reach)));
}

// Without a beam, or when forced, the stem flips by negating its own length: 1536 becomes -1536.
void CStemChunk::ResetStemWithUndo(COperationTransaction* transaction, bool force) {
    CBeamChunkData* beam = GetBeam();
    if (force || !beam) {
        SetStemLengthWithUndo(transaction, -GetStemLengthRaw());
        return;
    }
    // Only the first chord passes the flip on to the beam, so calling this for each chord of a
    // beam turns it once and not back again.
    if (beam->GetFirstStem() == this)
        beam->FlipWithUndo(transaction);
}

int32_t CStemChunk::GetStemX(int32_t width) const {
    const CVerticalEventChunk* event = GetVerticalEvent();
    if (!event)
        return 0;
    // A negative width asks for the measure's line spacing, or 0 when the event has no measure.
    if (width < 0)
        width = event->GetMeasure() ? event->GetMeasure()->GetParam(CMeasure::ParamLineSpacing) : 0;
    // The head column is 9/8 of the width, half of that for grace chords, and the column shift
    // counts in quarters of it. With width 16, event x 100, heads on the left and shift 2, c is 18
    // and the stem stands at 100 + 18 + 9 = 127.
    const int64_t c = IsGrace() ? int64_t(width) * 9 / 16 : int64_t(width) * 9 / 8;
    int64_t x = event->GetX();
    if (HasHeadsOnSide(CNoteChunk::kSideLeft))
        x += c;
    x += c * GetColumnShift() / 4;
    return ClampToInt32(x);
}

bool CStemChunk::SetBeam(CBeamChunkData* beam) {
    if (!CDurationChunk::SetBeam(beam))
        return false;
    // A length imposed by the beam given up no longer holds; the new beam imposes its own.
    if (!IsBeamed())
        m_beamStemLength = kNoBeamStemLength;
    // Gaining or losing a beam can change the effective length and with it the direction, so the
    // sides are worked out again.
    ArrangeNoteHeads();
    return true;
}

void CStemChunk::UpdateBeamAndLayout() {
    if (CBeamChunkData* beam = GetBeam()) {
        beam->Update();
        beam->DistributeStems();
    }
}

// Note values up to kWhole count as stem down whatever their length, and so does a length of 0;
// ArrangeNoteHeads therefore starts such chords on the right. The effective length is used, so a
// beam can turn the stem.
bool CStemChunk::IsStemDown() const {
    return GetNoteValue() <= kWhole || GetStemLength() <= 0;
}

// Only an up stem extends the chord above its highest head: with that head at 4 and an own length
// of 1536 the bound is 2560, with the stem down it is 1024. The clamp keeps extreme words within
// int32.
int32_t CStemChunk::GetUpperBound() const {
    const int64_t top = int64_t(m_highestPosition) * 256;
    const bool withStem = !IsStemDown() && GetNoteValue() >= kHalf;
    return int32_t(std::clamp<int64_t>(withStem ? top + GetStemLengthRaw() : top, INT32_MIN, INT32_MAX));
}

// The mirror of the upper bound: the length of a down stem is negative, so adding it moves the
// bound below the lowest head.
int32_t CStemChunk::GetLowerBound() const {
    const int64_t bottom = int64_t(m_lowestPosition) * 256;
    const bool withStem = IsStemDown() && GetNoteValue() >= kHalf;
    return int32_t(
        std::clamp<int64_t>(withStem ? bottom + GetStemLengthRaw() : bottom, INT32_MIN, INT32_MAX));
}

void CStemChunk::ToggleHalfBeamSideWithUndo(COperationTransaction* transaction) {
    SetParamWithUndo(transaction, ParamHalfBeamSide, GetHalfBeamSide() == 0 ? 1 : 0);
}

// ---- Staff
// ---------------------------------------------------------------------------------------------------------

bool CStemChunk::IsOnUpperStaff() const {
    // Testing one end is enough as long as words of the staff above sort after those of the other
    // staves: if the lowest head is up there, so are the rest. IsOnLowerStaff uses the highest
    // head in the same way.
    return !m_notes.empty() && (m_lowestPosition & kStaffSelectorMask) == kStaffSelectorAbove;
}

bool CStemChunk::IsOnLowerStaff() const {
    return !m_notes.empty() && (m_highestPosition & kStaffSelectorMask) == kStaffSelectorBelow;
}

// Both ends must be on the own staff, so a chord spread over two staves satisfies none of the
// three tests.
bool CStemChunk::IsOnOwnStaff() const {
    return !m_notes.empty() && (m_lowestPosition & kStaffSelectorMask) == kStaffSelectorOwn &&
           (m_highestPosition & kStaffSelectorMask) == kStaffSelectorOwn;
}

// ---- Parameters
// ------------------------------------------------------------------------------------------------------

int32_t CStemChunk::GetParam(int32_t index) const {
    switch (index) {
    case ParamHalfBeamSide:
        return GetHalfBeamSide();
    case ParamStaccatoPercentage:
        return m_articulations.Get(CStemArticulations::StaccatoPercentage);
    case ParamTenutoPercentage:
        return m_articulations.Get(CStemArticulations::TenutoPercentage);
    case ParamAccentPercentage:
        return m_articulations.Get(CStemArticulations::AccentPercentage);
    default:
        return CDurationChunk::GetParam(index);
    }
}

// Works on a copy and hands it to SetArticulations, so an unchanged value costs nothing and a
// changed one rebuilds the groups. Only the low 8 bits are kept; 178 (0x80 + 50) stores fifty
// percent with its effect switched off.
void CStemChunk::SetArticulationPercentage(int field, int32_t value) {
    CStemArticulations articulations = m_articulations;
    articulations.Set(field, uint8_t(value));
    SetArticulations(articulations);
}

void CStemChunk::SetParam(int32_t index, int32_t value) {
    switch (index) {
    case ParamHalfBeamSide:
        SetHalfBeamSide(value == 0 ? 0 : 1);
        break;
    case ParamStaccatoPercentage:
        SetArticulationPercentage(CStemArticulations::StaccatoPercentage, value);
        break;
    case ParamTenutoPercentage:
        SetArticulationPercentage(CStemArticulations::TenutoPercentage, value);
        break;
    case ParamAccentPercentage:
        SetArticulationPercentage(CStemArticulations::AccentPercentage, value);
        break;
    default:
        CDurationChunk::SetParam(index, value);
        break;
    }
}

// ---- Overrides
// -------------------------------------------------------------------------------------------------------

bool CStemChunk::IsGrace() const {
    const CVerticalEventChunk* owner = GetVerticalEvent();
    return owner && owner->IsGrace();
}

// Heads without a recognised rectangle are left out. If none has one, kNoLowest is returned here
// and by GetTop, but 0 by GetRight and GetBottom, so callers must be ready for a left edge beyond
// the right one.
int32_t CStemChunk::GetLeft() const {
    int32_t value = kNoLowest;
    for (const auto& head : m_notes)
        if (head->GetRecogRect().IsRecognised())
            value = std::min(value, head->GetRecogRect().left);
    return value;
}

int32_t CStemChunk::GetRight() const {
    int32_t value = 0;
    for (const auto& head : m_notes)
        if (head->GetRecogRect().IsRecognised())
            value = std::max(value, head->GetRecogRect().right);
    return value;
}

int32_t CStemChunk::GetTop() const {
    int32_t value = kNoLowest;
    for (const auto& head : m_notes)
        if (head->GetRecogRect().IsRecognised())
            value = std::min(value, head->GetRecogRect().top);
    return value;
}

int32_t CStemChunk::GetBottom() const {
    int32_t value = 0;
    for (const auto& head : m_notes)
        if (head->GetRecogRect().IsRecognised())
            value = std::max(value, head->GetRecogRect().bottom);
    return value;
}

bool CStemChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    // With an area bit set, only the markings on that side go and the chord stays. If both bits
    // are set, above wins and the markings below are kept.
    if (flag & (kAreaAbove | kAreaBelow)) {
        const bool above = (flag & kAreaAbove) != 0;
        if (transaction)
            transaction->Begin(kLabelDeleteArticulation);
        // The sign of the fermata gives its side, negative above as for the markings, so one on
        // the other side is left alone.
        if (above ? GetFermata() < 0 : GetFermata() > 0)
            SetFermataWithUndo(transaction, 0);
        CStemArticulations articulations = m_articulations;
        if (above)
            articulations.ClearAbove();
        else
            articulations.ClearBelow();
        SetArticulationsWithUndo(transaction, articulations);
        if (transaction)
            transaction->End();
        return true;
    }
    if (transaction)
        transaction->Begin(kLabelDeleteNote);
    // Each part of the chord is recorded as its own step, and the removal of the chord comes last,
    // while its heads, beam and tremolo can still be reached through it. The stem length is passed
    // on unchanged to put its present value into the transaction.
    if (IsRecording(transaction)) {
        SetArticulationsWithUndo(transaction, CStemArticulations());
        SetStemLengthWithUndo(transaction, GetStemLengthRaw());
        RecordDefaultPropertiesWithUndo(transaction);
        DeleteNotesWithUndo(transaction);
        LeaveBeamWithUndo(transaction);
        // The two-chord tremolo goes with either of its chords.
        if (m_tremolo)
            m_tremolo->DeleteWithUndo(transaction);
        transaction->Add(std::make_unique<COpStemDel>(this));
    } else {
        if (m_tremolo)
            m_tremolo->DeleteWithUndo(transaction);
        // The chord must not be touched after this call; the code below uses only the transaction
        // parameter.
        DeleteDurationChunk(this);
    }
    if (transaction)
        transaction->End();
    return true;
}

// ---- Record
// ------------------------------------------------------------------------------------------------------------

void CStemChunk::AddPendingNoteId(int32_t id) {
    // The rows must exist before one is indexed; they are prepared on the first id added by either
    // method.
    if (PendingReferences().size() != 3)
        PrepareReferences();
    PendingReferences()[kNoteRow].push_back(id);
}

void CStemChunk::AddPendingPartnerId(int32_t id) {
    if (PendingReferences().size() != 3)
        PrepareReferences();
    PendingReferences()[kPartnerRow].push_back(id);
}

// Fields are read in the order WriteBody stores them: base part, articulations, stem length,
// half-beam side, note ids, partner ids. The articulation record is filled directly and not
// through SetArticulations, so the groups have to be rebuilt here.
void CStemChunk::Read(CZudReader& reader) {
    CDurationChunk::Read(reader);
    m_articulations.Read(reader);
    RecreateArticulationGroups(m_articulations);
    reader.ReadField(m_stemLength);
    // The byte is taken only if the stream version has it and the record still has room; otherwise
    // the side keeps its value and the following fields start at the same place.
    if (reader.GetVersion() >= kFirstVersionWithHalfBeamSide && reader.FieldFits(1))
        SetHalfBeamSide(reader.ReadU8() != 0 ? 1 : 0);
    if (reader.FieldFits(2))
        reader.ReadIntVector(PendingReferences()[kNoteRow]);
    if (reader.FieldFits(2))
        reader.ReadIntVector(PendingReferences()[kPartnerRow]);
}

void CStemChunk::ResolveReference(CScoreObject* object) {
    if (!object)
        return;
    if (object->GetTag() == CBeamChunkData::kTag) {
        // The beam this record names takes the chord when its own record lists it too.
        auto* beam = dynamic_cast<CBeamChunkData*>(object);
        // The id must be in the partner row, so a beam the chord's record doesn't name can't take
        // it.
        if (beam && HasPendingReference(kPartnerRow, beam->GetId()))
            beam->ClaimLoadedStem(this);
        return;
    }
    if (object->GetTag() == CLongTremoloChunkData::kTag) {
        // The tremolo this record names takes the chord when its own record names the chord too.
        if (auto* tremolo = dynamic_cast<CLongTremoloChunkData*>(object))
            tremolo->ResolveChord(this);
        return;
    }
    if (object->GetTag() != CNoteChunk::kTag) {
        CDurationChunk::ResolveReference(object);
        return;
    }
    // Heads are claimed one at a time in whatever order the objects are resolved, so the list is
    // sorted after each to restore the lowest-first order.
    if (ClaimLoadedNote(dynamic_cast<CNoteChunk*>(object), kNoteRow))
        SortNotes();
}

void CStemChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CDurationChunk::WriteBody(writer, selectionOnly);
    m_articulations.Write(writer);
    writer.WriteI32(m_stemLength);
    writer.WriteU8(uint8_t(GetHalfBeamSide() == 0 ? 0 : 1));
    WriteNoteIds(writer, selectionOnly);
    // Beam and tremolo ids share one list without any mark of their kind; on loading,
    // ResolveReference tells them apart by the tag of the object found.
    std::vector<int32_t> partners;
    if (const CBeamChunkData* beam = GetBeam())
        partners.push_back(beam->GetId());
    if (m_tremolo)
        partners.push_back(m_tremolo->GetId());
    writer.WriteIntVector(partners);
}

// ---- Two-chord tremolo
// -------------------------------------------------------------------------------------------

bool CStemChunk::IsTremoloStart() const {
    return m_tremolo && m_tremolo->GetFirstChord() == this;
}

CDurationChunk* CStemChunk::GetTremoloPartner() const {
    return m_tremolo ? m_tremolo->GetPartner(this) : nullptr;
}

CStemChunk* CStemChunk::FindTremoloPartnerCandidate() const {
    const CMeasure* measure = GetMeasure();
    // The partner must directly follow in the same voice, so a rest in between rules it out. Both
    // chords must also be free of a tremolo, not be grace chords, and agree in note value and
    // dots.
    CDurationChunk* next = measure ? measure->FindNextVoiceChunk(this, GetVoice()) : nullptr;
    auto* chord = next && next->GetTag() == kTag ? dynamic_cast<CStemChunk*>(next) : nullptr;
    if (!chord || IsGrace() || chord->IsGrace() || m_tremolo || chord->m_tremolo)
        return nullptr;
    if (chord->GetNoteValue() != GetNoteValue() || chord->GetDots() != GetDots())
        return nullptr;
    // Eighths and shorter pair only when neither is beamed.
    if (GetNoteValue() >= 5 && (IsBeamed() || chord->IsBeamed()))
        return nullptr;
    return chord;
}

// ---- Trills
// ---------------------------------------------------------------------------------------------------

bool CStemChunk::AddTrill(CTrillChunkData* trill) {
    if (!trill || std::find(m_trills.begin(), m_trills.end(), trill) != m_trills.end())
        return false;
    m_trills.push_back(trill);
    trill->AddChord(this);
    return true;
}

// Follows the same order as the slurs, list first and trill second, which the loop in the
// destructor depends on.
bool CStemChunk::RemoveTrill(CTrillChunkData* trill) {
    auto found = std::find(m_trills.begin(), m_trills.end(), trill);
    if (found == m_trills.end())
        return false;
    m_trills.erase(found);
    trill->RemoveChord(this);
    return true;
}

CTrillChunkData* CStemChunk::GetTrillAt(int i) const {
    return i >= 0 && size_t(i) < m_trills.size() ? m_trills[size_t(i)] : nullptr;
}

// ---- Octave lines
// ---------------------------------------------------------------------------------------------

bool CStemChunk::AddOctaveLine(CAll8ChunkData* line) {
    if (!line || std::find(m_octaveLines.begin(), m_octaveLines.end(), line) != m_octaveLines.end())
        return false;
    m_octaveLines.push_back(line);
    line->AddChord(this);
    // The mark comes after both ends are linked, so whoever reacts to it already finds the new
    // octave shift.
    MarkOctaveShiftChanged();
    return true;
}

bool CStemChunk::RemoveOctaveLine(CAll8ChunkData* line) {
    auto found = std::find(m_octaveLines.begin(), m_octaveLines.end(), line);
    if (found == m_octaveLines.end())
        return false;
    m_octaveLines.erase(found);
    line->RemoveChord(this);
    MarkOctaveShiftChanged();
    return true;
}

// Linked like the other lines, but no pitch context is marked, because GetOctaveShift counts
// octave lines alone.
bool CStemChunk::AddDynamicsLine(CDynamicsChunkData* line) {
    if (!line || std::find(m_dynamicsLines.begin(), m_dynamicsLines.end(), line) != m_dynamicsLines.end())
        return false;
    m_dynamicsLines.push_back(line);
    line->AddAssociatedChunk(this);
    return true;
}

bool CStemChunk::RemoveDynamicsLine(CDynamicsChunkData* line) {
    auto found = std::find(m_dynamicsLines.begin(), m_dynamicsLines.end(), line);
    if (found == m_dynamicsLines.end())
        return false;
    m_dynamicsLines.erase(found);
    line->RemoveAssociatedChunk(this);
    return true;
}

void CStemChunk::MarkOctaveShiftChanged() {
    // The heads sound in another octave: the measure's settle re-derives what its MIDI partner plays, for
    // edits, undo and redo alike.
    if (CMeasure* measure = GetMeasure())
        measure->MarkPitchContextStale();
}

// Lines add up: each alta line counts one octave up and each other line one down, so two alta
// lines give 2, one of each cancels to 0, and no line gives 0.
int32_t CStemChunk::GetOctaveShift() const {
    int32_t shift = 0;
    for (const CAll8ChunkData* line : m_octaveLines)
        shift += line->IsAlta() ? 1 : -1;
    return shift;
}
