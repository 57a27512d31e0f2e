#include "score/model/NoteChunk.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiScoreBuilder.h"
#include "score/layout/ChunkHitRect.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/PropertySet.h"
#include "score/model/StaffSelector.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/VisitingVe.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpNoteDel.h"
#include "score/undo/OpNoteHeadChgStem.h"
#include "score/undo/OpNoteIns.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr uint32_t kStemTag = MakeTag("stem");

// Tool-mode bits of the palette manager and the extra bit that makes a symbol match any tool.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModeFilter = 0x40;
constexpr uint32_t kModeInsertAny = 0x10000;
constexpr uint32_t kModeProperties = 0x100000;
constexpr uint32_t kExtraMatchAll = 0x1;

// Palette commands that name note heads and their accidentals.
constexpr uint32_t kToolCluster = 16409;
constexpr uint32_t kToolTie = 16414;
constexpr uint32_t kToolGlissando = 16557;
constexpr uint32_t kToolSharp = 16416;
constexpr uint32_t kToolDoubleSharp = 16417;
constexpr uint32_t kToolFlat = 16418;
constexpr uint32_t kToolDoubleFlat = 16419;
constexpr uint32_t kToolNatural = 16420;
constexpr uint32_t kToolParentheses = 16421;
constexpr uint32_t kToolFirstHeadShape = 16568;

// The staff-step word of a position word may hold 16 bits (0x8000 ± 0x8000 steps).
constexpr int32_t kMaxStaffWord = 0xFFFF;

// Extents of the accidentals: above and below in staff steps, width in quarters of the displaced-head width.
struct tagAccidentalExtent {
    uint8_t flags;
    int32_t above;
    int32_t below;
    int32_t width;
};

constexpr tagAccidentalExtent kAccidentalExtents[] = {
    {0x08, 3, 3, 3}, {0x0C, 3, 3, 6}, // natural
    {0x20, 4, 2, 3}, {0x24, 4, 3, 6}, // flat
    {0x30, 4, 2, 6}, {0x34, 4, 3, 8}, // double flat
    {0x80, 3, 3, 4}, {0x84, 3, 3, 6}, // sharp
    {0xC0, 1, 1, 4}, {0xC4, 1, 1, 6}, // double sharp
};

// The alteration an accidental kind (flags without the two low bits) gives a note: flat -1, double flat -2,
// sharp +1, double sharp +2, anything else (natural included) 0.
int32_t AlterationOfKind(int32_t kind) {
    switch (kind) {
    case CNoteChunk::kFlat:
        return -1;
    case CNoteChunk::kDoubleFlat:
        return -2;
    case CNoteChunk::kSharp:
        return 1;
    case CNoteChunk::kDoubleSharp:
        return 2;
    default:
        return 0;
    }
}

// The palette tool of an accidental without its parentheses; 0 for none.
uint32_t ToolOfAccidental(uint8_t flags) {
    switch (flags & ~CNoteChunk::kParentheses) {
    case CNoteChunk::kNatural:
        return kToolNatural;
    case CNoteChunk::kFlat:
        return kToolFlat;
    case CNoteChunk::kDoubleFlat:
        return kToolDoubleFlat;
    case CNoteChunk::kSharp:
        return kToolSharp;
    case CNoteChunk::kDoubleSharp:
        return kToolDoubleSharp;
    default:
        return 0;
    }
}

bool AsksForAccidentals(int32_t filter) {
    return (filter & CNoteChunk::kAreaAccidental) != 0;
}

// A position word read from a file: the selector bits stay, the step word is kept within 16 bits.
int32_t SanitizedPositionWord(int32_t word) {
    const int32_t selector = word & kStaffSelectorMask;
    const int32_t staffWord = std::clamp(StaffWordWithoutSelector(word), 0, kMaxStaffWord);
    return selector | staffWord;
}

} // namespace

CNoteChunk::CNoteChunk(int32_t id, int32_t word, uint8_t flags)
    : CNoteBaseChunk(kTag, id), m_position(word), m_accidental(flags) {}

CNoteChunk::~CNoteChunk() {
    if (CTieChunkData* tie = m_incomingTie) {
        m_incomingTie = nullptr;
        tie->RemoveNote(this);
    }
    if (CTieChunkData* tie = m_outgoingTie) {
        m_outgoingTie = nullptr;
        tie->RemoveNote(this);
    }
    if (CGlissChunkData* glissando = m_incomingGlissando) {
        m_incomingGlissando = nullptr;
        glissando->RemoveNote(this);
    }
    if (CGlissChunkData* glissando = m_outgoingGlissando) {
        m_outgoingGlissando = nullptr;
        glissando->RemoveNote(this);
    }
}

// ---- Chord -----------------------------------------------------------------------------------------------

CDurationChunk* CNoteChunk::GetStem() const {
    return m_stem;
}

void CNoteChunk::SetStem(CDurationChunk* stem) {
    m_stem = stem && stem->GetTag() == kStemTag ? dynamic_cast<CStemChunk*>(stem) : nullptr;
}

bool CNoteChunk::DeleteFromStem() {
    if (!m_stem)
        return false;
    // Dropping what the chord hands back destroys the head.
    return m_stem->RemoveNote(this) != nullptr;
}

bool CNoteChunk::MoveToStem(CStemChunk* chord) {
    if (!chord || chord == m_stem)
        return false;
    std::unique_ptr<CNoteChunk> owned;
    if (m_stem)
        owned = m_stem->RemoveNote(this);
    m_stem = chord;
    owned.release(); // the new chord owns the head from here on
    chord->AddNote(this);
    return true;
}

void CNoteChunk::MoveToStemWithUndo(COperationTransaction* transaction, CStemChunk* chord) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpNoteHeadChgStem>(this, chord));
    else
        MoveNoteToStem(this, chord);
}

CNoteChunk* CNoteChunk::InsertNoteChunk(COperationTransaction* transaction, CStemChunk* chord, int32_t word) {
    if (!chord || !transaction)
        return nullptr;
    const int32_t id = transaction->NewObjectId();
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpNoteIns>(chord, id));
    else
        CreateNoteInChord(chord, id);
    auto* head = dynamic_cast<CNoteChunk*>(chord->FindChildById(id));
    if (head)
        head->SetPositionWithUndo(transaction, word, false);
    return head;
}

// ---- Position, accidental, shape
// ---------------------------------------------------------------------------

void CNoteChunk::NotifyStem() {
    if (m_stem)
        m_stem->OnHeadChanged();
    // The playback note takes the new pitch when its measure is re-derived.
    if (CMidiMeasure* measure = MidiMeasureOfHead(this))
        measure->MarkChanged(false);
}

void CNoteChunk::SetPosition(int32_t word, bool alone) {
    m_position = word;
    NotifyStem();
    SetChainPosition(word, alone);
    // The later heads keep their words when they already had this one, so their MIDI notes are queued here
    // when their keys no longer follow the first head.
    QueueStaleTiedNotes(GetTieChainStart());
    // The heads of the chain may stand in measures of other staves, some with no MIDI partner (an ossia
    // staff): every MIDI part that holds one of their measures applies what was queued.
    std::set<const CNoteChunk*> visited;
    for (CNoteChunk* head = this; head && visited.insert(head).second; head = head->GetTiedToHead()) {
        if (CMidiMeasure* measure = MidiMeasureOfHead(head))
            measure->ApplyChanges(true);
    }
    for (CNoteChunk* head = GetTiedFromHead(); head && visited.insert(head).second;
         head = head->GetTiedFromHead()) {
        if (CMidiMeasure* measure = MidiMeasureOfHead(head))
            measure->ApplyChanges(true);
    }
}

void CNoteChunk::SetChainPosition(int32_t word, bool alone) {
    if (alone)
        return;
    // Every head of the tie chain, in both directions, takes the word; the visited set stops a chain that
    // loops back on itself.
    std::set<const CNoteChunk*> visited{this};
    for (CNoteChunk* head = GetTiedToHead(); head && visited.insert(head).second;
         head = head->GetTiedToHead()) {
        if (head->m_position != word) {
            head->m_position = word;
            head->NotifyStem();
        }
    }
    for (CNoteChunk* head = GetTiedFromHead(); head && visited.insert(head).second;
         head = head->GetTiedFromHead()) {
        if (head->m_position != word) {
            head->m_position = word;
            head->NotifyStem();
        }
    }
}

void CNoteChunk::SetPositionWithUndo(COperationTransaction* transaction, int32_t word, bool alone) {
    SetParamWithUndo(transaction, alone ? ParamPositionAlone : ParamPosition, word);
}

void CNoteChunk::SetAccidentalFlags(uint8_t flags) {
    m_accidental = flags;
    NotifyStem();
    // A written accidental takes room before the head.
    if (CMeasure* measure = m_stem ? m_stem->GetMeasure() : nullptr)
        measure->RequestRespace();
}

void CNoteChunk::SetAccidentalWithUndo(COperationTransaction* transaction, uint8_t flags) {
    if (transaction)
        transaction->Begin(kLabelInsertAccidental);
    SetParamWithUndo(transaction, ParamAccidental, flags);
    std::set<const CNoteChunk*> visited{this};
    for (CNoteChunk* head = GetTiedToHead(); head && visited.insert(head).second;
         head = head->GetTiedToHead())
        head->SetParamWithUndo(transaction, ParamAccidental, head->m_accidental);
    if (transaction)
        transaction->End();
}

void CNoteChunk::SetHeadShape(int32_t shape) {
    m_headShape = shape >= 0 && shape < kHeadShapeCount ? shape : 0;
}

void CNoteChunk::SetHeadShapeWithUndo(COperationTransaction* transaction, int32_t shape) {
    SetParamWithUndo(transaction, ParamHeadShape, shape);
}

bool CNoteChunk::IsValidAccidental(uint8_t flags) {
    if (flags == kAccidentalNone)
        return true;
    for (const tagAccidentalExtent& entry : kAccidentalExtents)
        if (entry.flags == flags)
            return true;
    return false;
}

int32_t CNoteChunk::GetHeadColumnShift() const {
    if (!m_stem)
        return 0;
    int32_t shift = m_stem->GetColumnShift();
    if (m_headSide == kSideRight && m_stem->HasHeadsOnSide(kSideLeft))
        shift += 4;
    return shift;
}

void CNoteChunk::GetAccidentalExtent(uint8_t flags, int32_t& above, int32_t& below, int32_t& width) {
    above = below = width = 0;
    for (const tagAccidentalExtent& entry : kAccidentalExtents) {
        if (entry.flags == flags) {
            above = entry.above;
            below = entry.below;
            width = entry.width;
            return;
        }
    }
}

// ---- Pitch
// ---------------------------------------------------------------------------------------------------

const CClefChunk* CNoteChunk::GetClef() const {
    CVerticalEventChunk* event = m_stem ? m_stem->GetVerticalEvent() : nullptr;
    if (!event)
        return &CClefChunk::GetDefaultClef();
    return event->GetClefFor(StaffSelectorOf(m_position));
}

const AccidentalTable* CNoteChunk::GetAccidentalsInForce(int32_t selector) const {
    CVerticalEventChunk* event = m_stem ? m_stem->GetVerticalEvent() : nullptr;
    return event ? &event->GetAccidentalsAfterFor(selector) : nullptr;
}

int32_t CNoteChunk::GetDiatonicIndex() const {
    // Reading the clef in force settles the measure that holds the head's context.
    GetClef();
    return m_diatonicIndex;
}

int32_t CNoteChunk::GetAccidentalInForce() const {
    GetClef();
    return m_accidentalInForce;
}

void CNoteChunk::ComputeDiatonicIndex() {
    const int32_t before = m_accidentalInForce;
    const CClefChunk* clef = GetClef();
    m_diatonicIndex = clef->GetDiatonicIndex(m_position);
    const AccidentalTable* table = GetAccidentalsInForce(StaffSelectorOf(m_position));
    m_accidentalInForce = table ? ::GetAccidentalInForce(*table, m_diatonicIndex) : 0;
    if (m_accidentalInForce == 0 && !(m_accidental & kNatural)) {
        if (const CNoteChunk* from = GetTiedFromHead())
            m_accidentalInForce = from->GetAccidentalInForce();
    }
    if (m_accidentalInForce == before)
        return;
    // The head this one ties into may copy the alteration; in another measure it is computed by that
    // measure's pass, which must run again.
    CNoteChunk* to = GetTiedToHead();
    CVerticalEventChunk* toEvent = to && to->m_stem ? to->m_stem->GetVerticalEvent() : nullptr;
    CVerticalEventChunk* ownEvent = m_stem ? m_stem->GetVerticalEvent() : nullptr;
    if (toEvent && (!ownEvent || toEvent->GetMeasure() != ownEvent->GetMeasure()))
        toEvent->MarkPitchContextStale();
}

int32_t CNoteChunk::GetMidiPitch(bool raw) const {
    const CNoteChunk* head = raw ? this : GetTieChainStart();
    const int32_t kind = (head->m_accidental & kParentheses) ? 0 : (head->m_accidental & ~0x03);
    return head->ComputePitch(head->m_position, kind);
}

int32_t CNoteChunk::ComputePitch(int32_t word, int32_t kind) const {
    const int32_t selector = StaffSelectorOf(word);
    CVerticalEventChunk* event = m_stem ? m_stem->GetVerticalEvent() : nullptr;
    const CClefChunk* clef = event ? event->GetClefFor(selector) : &CClefChunk::GetDefaultClef();
    if (clef->IsTablature())
        return 0;
    if (clef->IsPercussion()) {
        // The drum at the position in the kit of the staff the word names, chosen by its visible lines.
        CMeasure* measure = m_stem ? m_stem->GetMeasure() : nullptr;
        if (event && selector != kStaffSelectorOwn) {
            if (CVisitingVe* visitor = event->GetVisitingVe(selector))
                measure = visitor->GetMeasure();
        }
        const CStaff* staff = measure ? measure->GetStaff() : nullptr;
        if (!staff)
            return 0;
        const int32_t ownWord = StaffWordWithoutSelector(word) | kStaffSelectorOwn;
        return staff->GetDrumKits().GetDrumNote(measure->GetVisibleLineCount(), ownWord);
    }
    const int32_t index = clef->GetDiatonicIndex(word);
    if (index < 0)
        return 0;
    int32_t alteration = AlterationOfKind(kind);
    if (kind == 0) {
        const AccidentalTable* table = event ? &event->GetAccidentalsAfterFor(selector) : nullptr;
        alteration = table ? ::GetAccidentalInForce(*table, index) : 0;
    }
    // Octave lines over the chord move the sounding pitch by whole octaves.
    const int64_t octave = int64_t(index / 7) + (m_stem ? m_stem->GetOctaveShift() : 0);
    const int64_t pitch = int64_t(PitchOfDiatonicIndex(index % 7, 0)) + alteration + 12 * octave;
    return int32_t(std::clamp<int64_t>(pitch, 0, 127));
}

// ---- Parameters
// ------------------------------------------------------------------------------------------------

int32_t CNoteChunk::GetParam(int32_t index) const {
    switch (index) {
    case ParamAccidental:
        return m_accidental;
    case ParamPosition:
    case ParamPositionAlone:
        return m_position;
    case ParamHeadShape:
        return m_headShape;
    default:
        return CNoteBaseChunk::GetParam(index);
    }
}

void CNoteChunk::SetParam(int32_t index, int32_t value) {
    switch (index) {
    case ParamAccidental:
        SetAccidentalFlags(uint8_t(value));
        break;
    case ParamPosition:
        SetPosition(value, false);
        break;
    case ParamPositionAlone:
        SetPosition(value, true);
        break;
    case ParamHeadShape:
        SetHeadShape(value);
        break;
    default:
        CNoteBaseChunk::SetParam(index, value);
        break;
    }
}

// ---- Ties
// ------------------------------------------------------------------------------------------------------

CTieChunkData* CNoteChunk::GetTie(int32_t index) const {
    switch (index) {
    case 0:
        return m_incomingTie;
    case 1:
        return m_outgoingTie;
    default:
        return nullptr;
    }
}

CNoteChunk* CNoteChunk::GetTiedFromHead() const {
    return m_incomingTie ? m_incomingTie->GetStartNote() : nullptr;
}

CNoteChunk* CNoteChunk::GetTiedToHead() const {
    return m_outgoingTie ? m_outgoingTie->GetEndNote() : nullptr;
}

CNoteBaseChunk* CNoteChunk::GetTiedFromNote() const {
    return GetTiedFromHead();
}

CNoteBaseChunk* CNoteChunk::GetTiedToNote() const {
    return GetTiedToHead();
}

const CNoteChunk* CNoteChunk::GetTieChainStart() const {
    const CNoteChunk* head = this;
    if (!head->GetTiedFromHead())
        return head; // most heads start their own chain: no walk, no visited set
    std::set<const CNoteChunk*> visited{this};
    for (const CNoteChunk* from = head->GetTiedFromHead(); from && visited.insert(from).second;
         from = from->GetTiedFromHead())
        head = from;
    return head;
}

void CNoteChunk::SetTieLink(CTieChunkData* tie, bool incoming) {
    CTieChunkData*& link = incoming ? m_incomingTie : m_outgoingTie;
    CTieChunkData* const old = link;
    link = tie;
    // A head at the end of a tie takes its alteration in force from the head the tie comes from.
    if (CVerticalEventChunk* event = m_stem ? m_stem->GetVerticalEvent() : nullptr)
        event->MarkPitchContextStale();
    // The MIDI notes follow the tie: a tie that now joins two heads links their notes; a head whose
    // incoming tie is gone is cut from the head before it. Either way the heads from the end of the tie on
    // take the key of the first head of their chain.
    CNoteChunk* const start = incoming ? (tie ? tie->GetStartNote() : nullptr) : this;
    CNoteChunk* const end = incoming ? this : (tie ? tie->GetEndNote() : nullptr);
    if (tie && start && end)
        LinkTiedMidiNotes(start, end);
    else if (!tie && old && (incoming || old->GetEndNote()))
        UnlinkTieBack(incoming ? this : old->GetEndNote());
}

CTieChunkData* CNoteChunk::CreateTieWithUndo(COperationTransaction* transaction, CNoteBaseChunk* target,
                                             bool hidden, bool below) {
    auto* end = target && target->GetTag() == kTag ? dynamic_cast<CNoteChunk*>(target) : nullptr;
    const CMeasure* measure = m_stem ? m_stem->GetMeasure() : nullptr;
    CStaff* staff = measure ? measure->GetStaff() : nullptr;
    if (!staff || !CanTieHeads(this, end))
        return nullptr;
    if (transaction)
        transaction->Begin(kLabelInsertTie);
    CTieChunkData* tie = CreateTie(transaction, this, end);
    if (tie) {
        tie->SetHiddenWithUndo(transaction, hidden);
        tie->SetPropertyWithUndo(transaction, CTieChunkData::kPropertyBelow, below ? 1 : 0);
    }
    if (transaction)
        transaction->End();
    staff->RefreshLongChunks();
    return tie;
}

CTieChunkData* CNoteChunk::TieWithUndo(COperationTransaction* transaction, CNoteBaseChunk* target,
                                       bool hidden) {
    constexpr int32_t kMiddleLineWord = 0x8004;
    return CreateTieWithUndo(transaction, target, hidden,
                             StaffWordWithoutSelector(m_position) <= kMiddleLineWord);
}

void CNoteChunk::DeleteOutgoingTieWithUndo(COperationTransaction* transaction) {
    if (m_outgoingTie)
        m_outgoingTie->DeleteWithUndo(transaction);
}

void CNoteChunk::SetPendingTieId(bool incoming, int32_t id) {
    auto& rows = PendingReferences();
    if (rows.size() != 3)
        PrepareReferences();
    rows[kLinkRow][incoming ? 0 : 1] = id;
}

int32_t CNoteChunk::GetPendingTieId(bool incoming) const {
    const auto& rows = PendingReferences();
    if (rows.size() <= size_t(kLinkRow) || rows[kLinkRow].size() < 2)
        return 0;
    return rows[kLinkRow][incoming ? 0 : 1];
}

int32_t CNoteChunk::GetPendingStemId() const {
    const auto& rows = PendingReferences();
    return !rows.empty() && !rows[kStemRow].empty() ? rows[kStemRow][0] : 0;
}

// ---- Heads of other voices and recognition
// ---------------------------------------------------------------------

bool CNoteChunk::CanShareHeadWith(const CNoteChunk& other) const {
    const CStemChunk* own = m_stem;
    const CStemChunk* theirs = other.m_stem;
    if (!own || !theirs)
        return false;
    const CMeasure* measure = own->GetMeasure();
    const IPropertiesOwner* settings = measure ? measure->GetDocumentSettings() : nullptr;
    const CPropertySet* preferences = settings ? settings->GetPreferenceSet() : nullptr;
    if (preferences && preferences->FindItem(kPreferenceShareHeads) &&
        !settings->GetPreferenceBool(kPreferenceShareHeads))
        return false;
    const int ownCode = own->GetNoteValue();
    const int otherCode = theirs->GetNoteValue();
    if (ownCode <= CDurationChunk::kWhole || otherCode <= CDurationChunk::kWhole)
        return false;
    if ((ownCode == CDurationChunk::kHalf || otherCode == CDurationChunk::kHalf) && ownCode != otherCode)
        return false;
    return own->GetDots() == theirs->GetDots();
}

bool CNoteChunk::MatchArcEnd(int32_t x, int32_t y, int32_t direction, bool end, int64_t& distance) const {
    const tagRecogRect& rect = GetRecogRect();
    const int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    const int64_t w = r - l;
    const int64_t h = b - t;
    if (end ? x > r + 3 * w : x < l - 3 * w)
        return false;
    const bool curvesUp = direction == 1;
    if (curvesUp ? (y < t - h / 2 || y > b + 6 * h / 5) : (y < t - 6 * h / 5 || y > b + h / 2))
        return false;
    const int64_t centreY = (t + b) / 2;
    int64_t dy = y - centreY;
    // A point on the arc's outer side (below the centre of an arc curving up) counts double.
    if (curvesUp ? y > centreY : y < centreY)
        dy *= 2;
    const int64_t dx = x - (l + r) / 2;
    const int64_t squared = dx * dx + dy * dy;
    if (squared >= 25 * (w * w + h * h))
        return false;
    distance = squared;
    return true;
}

// ---- Palette
// -----------------------------------------------------------------------------------------------------

uint32_t CNoteChunk::GetPaletteCommandId(int32_t filter) const {
    if (AsksForAccidentals(filter)) {
        if (const uint32_t tool = ToolOfAccidental(m_accidental))
            return tool;
    }
    return m_stem ? m_stem->GetPaletteCommandId() : 0;
}

uint32_t CNoteChunk::GetSecondCommandId(int32_t filter) const {
    if (AsksForAccidentals(filter) && (m_accidental & kParentheses))
        return kToolParentheses;
    return m_stem ? m_stem->GetSecondCommandId(filter) : 0;
}

uint32_t CNoteChunk::GetGraceCommandId(int32_t filter) const {
    if (AsksForAccidentals(filter))
        return 0;
    return m_stem ? m_stem->GetGraceCommandId(filter) : 0;
}

uint32_t CNoteChunk::GetDotsCommandId(int32_t filter) const {
    if (AsksForAccidentals(filter))
        return 0;
    return m_stem ? m_stem->GetDotsCommandId(filter) : 0;
}

uint32_t CNoteChunk::GetHeadCommandId(int32_t filter) const {
    if (AsksForAccidentals(filter))
        return 0;
    return m_headShape >= 0 && m_headShape < kHeadShapeCount ? kToolFirstHeadShape + uint32_t(m_headShape)
                                                             : 0;
}

bool CNoteChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                uint32_t extra) const {
    if (extra & kExtraMatchAll)
        return true;
    const bool accidentalTool = command >= kToolSharp && command <= kToolNatural;
    if (mode & kModeInsert) {
        if (accidentalTool)
            return true;
        if (command == kToolGlissando)
            return CanGlissando();
    } else if (mode & kModeFilter) {
        if (command == 0 && area && AsksForAccidentals(area->GetFlags()))
            return true;
        if (command == kToolCluster || accidentalTool)
            return true;
        if (command == kToolTie)
            return m_outgoingTie != nullptr;
        if (command == kToolGlissando)
            return m_outgoingGlissando != nullptr;
    }
    if (mode & kModeProperties)
        return true;
    return (mode & kModeInsert) && (mode & kModeInsertAny) && command == 0;
}

bool CNoteChunk::IsGraceNote() const {
    return m_stem && m_stem->IsGrace();
}

// ---- Editing and record
// --------------------------------------------------------------------------------------------

bool CNoteChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    if (AsksForAccidentals(flag)) {
        SetAccidentalWithUndo(transaction, kAccidentalNone);
        return true;
    }
    if (transaction)
        transaction->Begin(kLabelDeleteNotehead);
    if (IsRecording(transaction)) {
        // Glissandi go first, so that undo gives them back after the head. The incoming one is reached
        // through its start head, whose outgoing glissando it is.
        DeleteOutgoingGlissandoWithUndo(transaction);
        if (m_incomingGlissando) {
            if (CNoteChunk* from = m_incomingGlissando->GetStartNote())
                from->DeleteOutgoingGlissandoWithUndo(transaction);
            else if (m_incomingGlissando->GetStaff())
                m_incomingGlissando->DeleteWithUndo(transaction);
        }
        // The re-created head of an undo is bare; these bring its values back.
        SetParamWithUndo(transaction, ParamAccidental, kAccidentalNone);
        SetParamWithUndo(transaction, ParamVelocity, 0);
        SetParamWithUndo(transaction, ParamHeadShape, 0);
        SetParamWithUndo(transaction, ParamPositionAlone, m_position);
    }
    // Undoing the deletion re-creates the head first and then the ties that it ends and starts.
    // Each link is read afresh: deleting one tie clears both links of the heads it joined.
    for (bool incoming : {true, false}) {
        CTieChunkData* tie = incoming ? m_incomingTie : m_outgoingTie;
        // A tie that no staff holds is only let go.
        if (tie && !(tie->GetStaff() && tie->DeleteWithUndo(transaction)))
            tie->RemoveNote(this);
    }
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpNoteDel>(this));
    else
        DeleteFromStem();
    if (transaction)
        transaction->End();
    return true;
}

void CNoteChunk::PrepareReferences() {
    auto& rows = PendingReferences();
    rows.assign(3, PendingRow());
    rows[kStemRow].assign(1, 0);
    rows[kLinkRow].assign(kLinkCount, 0);
}

void CNoteChunk::Read(CZudReader& reader) {
    CNoteBaseChunk::Read(reader); // prepares the pending rows
    reader.ReadBE(PendingReferences()[kStemRow][0], 4);
    if (reader.FieldFits(4))
        m_position = SanitizedPositionWord(reader.ReadI32());
    if (reader.FieldFits(1)) {
        const uint8_t flags = reader.ReadU8();
        m_accidental = IsValidAccidental(flags) ? flags : kAccidentalNone;
    }
    if (reader.FieldFits(1))
        m_diatonicIndex = int8_t(reader.ReadU8());
    if (reader.FieldFits(1))
        m_accidentalInForce = std::clamp<int32_t>(int8_t(reader.ReadU8()), -2, 2);
    if (reader.GetVersion() >= kFirstVersionWithPitch && reader.FieldFits(1))
        SetPitchCache(int8_t(reader.ReadU8()));
    if (reader.FieldFits(2)) {
        std::vector<int32_t> links;
        reader.ReadIntVector(links);
        PendingRow& row = PendingReferences()[kLinkRow];
        for (size_t i = 0; i < row.size() && i < links.size(); ++i)
            row[i] = links[i];
    }
    if (reader.FieldFits(1))
        SetVelocity(reader.ReadU8());
    if (reader.FieldFits(1))
        SetHeadShape(reader.ReadU8());
    tagRecogRect rect = GetRecogRect();
    rect.Read(reader);
    SetRecogRect(rect);
}

void CNoteChunk::ResolveReference(CScoreObject* object) {
    if (object && object->GetTag() == CGlissChunkData::kTag) {
        auto* glissando = dynamic_cast<CGlissChunkData*>(object);
        if (!glissando)
            return;
        if (object->GetId() == GetPendingGlissandoId(true))
            glissando->ResolveNote(this, false);
        if (object->GetId() == GetPendingGlissandoId(false))
            glissando->ResolveNote(this, true);
        return;
    }
    if (!object || object->GetTag() != CTieChunkData::kTag)
        return;
    auto* tie = dynamic_cast<CTieChunkData*>(object);
    if (!tie)
        return;
    // The tie resolves both sides at once and only when its record and this head's record agree.
    if (object->GetId() == GetPendingTieId(true))
        tie->ResolveNote(this, false);
    if (object->GetId() == GetPendingTieId(false))
        tie->ResolveNote(this, true);
}

void CNoteChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    RefreshPitchCache();
    if (selectionOnly)
        ComputeDiatonicIndex();
    writer.WriteU32(uint32_t(m_stem ? m_stem->GetId() : 0));
    writer.WriteI32(m_position);
    writer.WriteU8(m_accidental);
    // Both values are recomputed from the context whenever the pitch context changes; the record keeps them
    // in one signed byte each.
    writer.WriteU8(uint8_t(int8_t(std::clamp<int32_t>(GetDiatonicIndex(), -128, 127))));
    writer.WriteU8(uint8_t(int8_t(std::clamp<int32_t>(GetAccidentalInForce(), -128, 127))));
    writer.WriteU8(uint8_t(int8_t(std::clamp<int32_t>(GetPitchCache(), -128, 127))));
    writer.WriteIntVector({m_incomingTie ? m_incomingTie->GetId() : 0,
                           m_outgoingTie ? m_outgoingTie->GetId() : 0,
                           m_incomingGlissando ? m_incomingGlissando->GetId() : 0,
                           m_outgoingGlissando ? m_outgoingGlissando->GetId() : 0});
    writer.WriteU8(uint8_t(GetVelocity()));
    writer.WriteU8(uint8_t(m_headShape));
    GetRecogRect().Write(writer);
}

bool CNoteChunk::IsInArpeggio() const {
    const CVerticalEventChunk* event = m_stem ? m_stem->GetVerticalEvent() : nullptr;
    const CArpeggioChunk* arpeggio = event ? event->GetArpeggio() : nullptr;
    return arpeggio && arpeggio->CoversPosition(m_position);
}
