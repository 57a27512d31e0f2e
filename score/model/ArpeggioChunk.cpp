/*
 * Keeps one arpeggio sign of a vertical event, with its pitch limits and roll length, linked to
 * neighbours above and below so that a chain acts as one. The chain's last member draws, its first
 * one plays, and selecting or deleting a member spreads to the others. The WithUndo methods add
 * operations when the transaction records and otherwise act at once. Changes of range or links end
 * in UpdateMidiArpeggio, which collects the covered notes again. Loading needs PrepareReferences
 * before Read; ResolveReference then joins neighbours, and Update cuts loops.
 */
#include "score/model/ArpeggioChunk.h"

#include <algorithm>
#include <unordered_set>

#include "midi/model/MidiArpeggio.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiScoreBuilder.h"
#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/ScorePainter.h"
#include "score/model/NoteChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/undo/OpArpeggio.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Tool-mode bits of the palette manager and the extra bit that makes a symbol match any tool.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModeDeleteGroup = 0x40;
constexpr uint32_t kModeSelect = 0x100;
constexpr uint32_t kModeInsertAny = 0x10000;
constexpr uint32_t kModeProperties = 0x100000;
constexpr uint32_t kExtraMatchAll = 0x1;
// The handles are nudge handles of kind 1.
constexpr int32_t kHandleKind = 1;
// Where the limits of an arpeggio without notes stand: the middle line of the own staff.
constexpr int32_t kOwnStaffMiddle = 0x80000 | 0x8004;
// The drawing-state flag of a member drawn on its own staff line at full strength.
constexpr uint32_t kFlagFullStrength = 0x8;

// The chords of an event, slot by slot.
template <class F> void ForEachChord(const CVerticalEventChunk* event, F&& f) {
    // A null event visits nothing, so a detached arpeggio needs no check by the caller. The tag
    // test also drops derived chord classes that carry another tag.
    for (int32_t slot = 0; event && slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        auto* chord = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(slot));
        if (chord && chord->GetTag() == CStemChunk::kTag)
            f(chord);
    }
}

// The accidental width of a chord in quarters of the head column; 0 for any other voice chunk.
int32_t AccidentalWidthOf(const CDurationChunk* chunk) {
    const auto* chord = dynamic_cast<const CStemChunk*>(chunk);
    return chord ? chord->GetAccidentalWidth() : 0;
}

// Refreshes the playback measure of a measure after its arpeggio changed; with markChanged the measure is
// queued first.
void RefreshPlaybackMeasure(CMeasure* measure, bool markChanged) {
    if (!measure || !IsMidiBuildEnabled())
        return;
    if (auto* midiMeasure = dynamic_cast<CMidiMeasure*>(measure->GetCounterpart())) {
        if (markChanged)
            midiMeasure->MarkChanged(false);
        midiMeasure->ApplyChanges(true);
    }
}

int32_t ReadRollLengthSetting(const IPropertiesOwner* settings) {
    // A store answers -1 for a setting it lacks.
    const int32_t value = settings && settings->GetSettingSet()
                              ? settings->GetSettingInt(CArpeggioChunk::kSettingRollLength)
                              : -1;
    // Capped because the roll length is kept in one byte: a setting of 300 becomes 255, where the
    // constructor's cast alone would leave 44.
    return value < 0 ? CArpeggioChunk::kDefaultRollLength : std::min(value, 255);
}

} // namespace

CArpeggioChunk::CArpeggioChunk(int32_t id, int32_t direction, const IPropertiesOwner* settings)
    : CChunk(kTag, id), m_direction(direction), m_rollLength(uint8_t(ReadRollLengthSetting(settings))) {}

CArpeggioChunk::~CArpeggioChunk() {
    // The playback arpeggio goes first, so that the owner's recomputation below plays the notes unrolled.
    if (auto* group = dynamic_cast<CMidiArpeggio*>(GetCounterpart())) {
        group->InvalidateMeasures();
        ReleaseCounterpart();
        delete group;
    }
    if (m_owner && m_owner->GetArpeggio() == this)
        m_owner->SetArpeggio(nullptr);
    m_owner = nullptr;
    // Each neighbour is recomputed once its link is cut: that side becomes a chain end, where its
    // pitch limit counts again, and a former lower neighbour now starts its own chain.
    if (m_upper && m_upper->m_lower == this) {
        m_upper->m_lower = nullptr;
        m_upper->UpdateMidiArpeggio();
    }
    if (m_lower && m_lower->m_upper == this) {
        m_lower->m_upper = nullptr;
        m_lower->UpdateMidiArpeggio();
    }
    m_upper = nullptr;
    m_lower = nullptr;
}

CArpeggioChunk* CArpeggioChunk::InsertArpeggio(COperationTransaction* transaction, CVerticalEventChunk* event,
                                               int32_t direction) {
    // The transaction is needed even when nothing is recorded, since it hands out the id. An event
    // that already has an arpeggio is refused.
    if (!transaction || !event || event->GetArpeggio())
        return nullptr;
    const int32_t id = transaction->NewObjectId();
    if (IsRecording(transaction)) {
        transaction->Begin(0);
        transaction->Add(std::make_unique<COpArpeggioIns>(event, id, direction));
        transaction->End();
    } else
        CreateArpeggio(event, id, direction);
    return dynamic_cast<CArpeggioChunk*>(event->FindChildById(id));
}

bool CArpeggioChunk::AttachToVe(CVerticalEventChunk* event) {
    if (!event || (event->GetArpeggio() && event->GetArpeggio() != this))
        return false;
    m_owner = event;
    event->SetArpeggio(this);
    return true;
}

// Hands the arpeggio over to the caller: dropping the returned pointer destroys it. The links to
// the neighbours stay. Null means it was not registered with its event, and nothing has changed.
std::unique_ptr<CArpeggioChunk> CArpeggioChunk::DetachFromVe() {
    CVerticalEventChunk* owner = m_owner;
    if (!owner || owner->GetArpeggio() != this)
        return nullptr;
    // With the owner cleared first, UpdateMidiArpeggio finds no covered notes and empties the
    // playback arpeggio; with the owner still set it would collect the same notes again.
    m_owner = nullptr;
    UpdateMidiArpeggio();
    owner->SetArpeggio(nullptr);
    return std::unique_ptr<CArpeggioChunk>(this);
}

void CArpeggioChunk::SetRange(int32_t top, int32_t bottom) {
    m_top = top;
    m_bottom = bottom;
    UpdateMidiArpeggio();
}

void CArpeggioChunk::SetRangeWithUndo(COperationTransaction* transaction, int32_t top, int32_t bottom) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpArpeggioChangePitches>(this, top, bottom));
    else
        SetRange(top, bottom);
}

// Just stores the value, alike in each member, so the chain keeps its length when another member
// becomes the first.
void CArpeggioChunk::SetRollLengthAlongChain(uint8_t value) {
    for (CArpeggioChunk* member : GetChain())
        member->m_rollLength = value;
}

void CArpeggioChunk::SetRollLength(uint8_t value) {
    SetRollLengthAlongChain(value);
    // Only the chain's first member plays.
    CArpeggioChunk* first = GetChainFirst();
    // Without a playback arpeggio on the first member the value is just stored. Otherwise
    // UpdateMidiArpeggio has invalidated the measures, so the refresh need not mark them again.
    if (first->GetCounterpart()) {
        first->UpdateMidiArpeggio();
        RefreshPlaybackMeasure(first->GetOwnerMeasure(), false);
    }
}

void CArpeggioChunk::SetPropertyWithUndo(COperationTransaction* transaction, uint8_t value) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpArpeggioProperty>(this, value));
    else
        SetRollLength(value);
}

// Null cuts the link. With bothSides the pointers stay mutual, and the neighbours that lose or
// gain a link are recomputed; without it the other side is left to the caller. Example: with A
// over B and C over D, A.ConnectTo(D, true) gives A over D and leaves B and C alone.
void CArpeggioChunk::ConnectTo(CArpeggioChunk* lower, bool bothSides) {
    if (lower == m_lower || lower == this)
        return;
    if (bothSides && m_lower && m_lower->m_upper == this) {
        m_lower->m_upper = nullptr;
        m_lower->UpdateMidiArpeggio();
    }
    m_lower = lower;
    if (bothSides && lower) {
        // The new lower one leaves its former upper neighbour.
        if (lower->m_upper && lower->m_upper != this && lower->m_upper->m_lower == lower) {
            lower->m_upper->m_lower = nullptr;
            lower->m_upper->UpdateMidiArpeggio();
        }
        lower->m_upper = this;
        lower->UpdateMidiArpeggio();
    }
    UpdateMidiArpeggio();
}

void CArpeggioChunk::SetUpper(CArpeggioChunk* upper, bool bothSides) {
    if (upper == m_upper || upper == this)
        return;
    if (bothSides && m_upper && m_upper->m_lower == this) {
        m_upper->m_lower = nullptr;
        m_upper->UpdateMidiArpeggio();
    }
    m_upper = upper;
    if (bothSides && upper) {
        if (upper->m_lower && upper->m_lower != this && upper->m_lower->m_upper == upper) {
            upper->m_lower->m_upper = nullptr;
            upper->m_lower->UpdateMidiArpeggio();
        }
        upper->m_lower = this;
        upper->UpdateMidiArpeggio();
    }
    UpdateMidiArpeggio();
}

bool CArpeggioChunk::ConnectWithUndo(COperationTransaction* transaction, CArpeggioChunk* lower) {
    if (!lower)
        return false;
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpArpeggioConnect>(this, lower, true));
    return ConnectArpeggios(this, lower, true);
}

// Sorts the pair first, because the operation and ConnectArpeggios take the upper one before the
// lower. Null or an arpeggio that is not a direct neighbour changes nothing.
void CArpeggioChunk::DisconnectWithUndo(COperationTransaction* transaction, CArpeggioChunk* neighbour) {
    CArpeggioChunk* upper = nullptr;
    CArpeggioChunk* lower = nullptr;
    if (neighbour && neighbour == m_upper) {
        upper = m_upper;
        lower = this;
    } else if (neighbour && neighbour == m_lower) {
        upper = this;
        lower = m_lower;
    } else
        return;
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpArpeggioConnect>(upper, lower, false));
    else
        ConnectArpeggios(upper, lower, false);
}

// Lists the members from top to bottom. The visited set ends the walk if the chain loops: with A
// over B over C over A, asked of A, GetChainFirst climbs to C and B and stops there, and the list
// is B, C, A.
std::vector<CArpeggioChunk*> CArpeggioChunk::GetChain() const {
    std::vector<CArpeggioChunk*> chain;
    std::unordered_set<const CArpeggioChunk*> visited;
    for (CArpeggioChunk* member = GetChainFirst(); member && visited.insert(member).second;
         member = member->m_lower)
        chain.push_back(member);
    return chain;
}

CArpeggioChunk* CArpeggioChunk::GetChainFirst() const {
    auto* member = const_cast<CArpeggioChunk*>(this);
    std::unordered_set<const CArpeggioChunk*> visited{member};
    while (member->m_upper && visited.insert(member->m_upper).second)
        member = member->m_upper;
    return member;
}

CArpeggioChunk* CArpeggioChunk::GetChainLast() const {
    auto* member = const_cast<CArpeggioChunk*>(this);
    std::unordered_set<const CArpeggioChunk*> visited{member};
    while (member->m_lower && visited.insert(member->m_lower).second)
        member = member->m_lower;
    return member;
}

// Searches the chords of the first member's event and ignores the pitch limits, so the head found
// may lie outside the arpeggio. Null if there is no owner or no head.
CNoteChunk* CArpeggioChunk::GetChainTopNote() const {
    CNoteChunk* top = nullptr;
    ForEachChord(GetChainFirst()->m_owner, [&top](const CStemChunk* chord) {
        for (int i = 0; i < chord->GetNoteCount(); ++i) {
            CNoteChunk* head = chord->GetNoteAt(i);
            if (head && (!top || head->GetPositionWord() > top->GetPositionWord()))
                top = head;
        }
    });
    return top;
}

CNoteChunk* CArpeggioChunk::GetChainBottomNote() const {
    CNoteChunk* bottom = nullptr;
    ForEachChord(GetChainLast()->m_owner, [&bottom](const CStemChunk* chord) {
        for (int i = 0; i < chord->GetNoteCount(); ++i) {
            CNoteChunk* head = chord->GetNoteAt(i);
            if (head && (!bottom || head->GetPositionWord() < bottom->GetPositionWord()))
                bottom = head;
        }
    });
    return bottom;
}

std::vector<CNoteChunk*> CArpeggioChunk::GetCoveredNotes() const {
    std::vector<CNoteChunk*> notes;
    ForEachChord(m_owner, [this, &notes](const CStemChunk* chord) {
        for (int i = 0; i < chord->GetNoteCount(); ++i) {
            CNoteChunk* head = chord->GetNoteAt(i);
            if (!head)
                continue;
            if (CoversPosition(head->GetPositionWord()))
                notes.push_back(head);
        }
    });
    return notes;
}

// The limits are inclusive and count only at the outer ends of the chain. The side facing a
// neighbour is open, so a member with both neighbours covers each head of its chords, whatever its
// limits say.
bool CArpeggioChunk::CoversPosition(int32_t word) const {
    return (word >= m_bottom || m_lower) && (word <= m_top || m_upper);
}

// A set limit is returned as it stands, even if no head reaches it; without one the highest
// covered head decides. The flag marks the first head, so no position word serves as a start
// value.
int32_t CArpeggioChunk::GetEffectiveTop() const {
    if (m_top != kNoTopLimit)
        return m_top;
    int32_t top = 0;
    bool any = false;
    for (const CNoteChunk* head : GetCoveredNotes()) {
        top = any ? std::max(top, head->GetPositionWord()) : head->GetPositionWord();
        any = true;
    }
    return any ? top : kOwnStaffMiddle;
}

int32_t CArpeggioChunk::GetEffectiveBottom() const {
    if (m_bottom != kNoBottomLimit)
        return m_bottom;
    int32_t bottom = 0;
    bool any = false;
    for (const CNoteChunk* head : GetCoveredNotes()) {
        bottom = any ? std::min(bottom, head->GetPositionWord()) : head->GetPositionWord();
        any = true;
    }
    return any ? bottom : kOwnStaffMiddle;
}

// Tests this member and, if asked, those above and below it against the same target position. One
// refusal refuses the whole move; members without an owner are skipped.
bool CArpeggioChunk::CanChainMoveTo(int32_t position, bool up, bool down) const {
    const std::vector<CArpeggioChunk*> chain = GetChain();
    const auto self = std::find(chain.begin(), chain.end(), this);
    for (auto it = chain.begin(); it != chain.end(); ++it) {
        const bool wanted = it == self || (up && it < self) || (down && it > self);
        if (!wanted || !(*it)->m_owner)
            continue;
        int32_t adjusted = position;
        if (!(*it)->m_owner->CheckOwnPosition(position, adjusted))
            return false;
    }
    return true;
}

// Picks members by the same test as CanChainMoveTo, so the ones checked are the ones moved. It
// makes no check itself, and nothing is rolled back here.
void CArpeggioChunk::MoveChainWithUndo(COperationTransaction* transaction, int32_t position, bool up,
                                       bool down) {
    const std::vector<CArpeggioChunk*> chain = GetChain();
    const auto self = std::find(chain.begin(), chain.end(), this);
    for (auto it = chain.begin(); it != chain.end(); ++it) {
        const bool wanted = it == self || (up && it < self) || (down && it > self);
        if (wanted && (*it)->m_owner)
            (*it)->m_owner->MoveOwnPositionWithUndo(transaction, position);
    }
}

// Brings the playback arpeggio in line with the notes covered now. It has to run after a change of
// owner, limits or links, since these decide which heads CoversPosition lets in.
void CArpeggioChunk::UpdateMidiArpeggio() {
    auto* group = dynamic_cast<CMidiArpeggio*>(GetCounterpart());
    if (!group) {
        // An arpeggio in a measure that plays gets its playback arpeggio here: when it is made, loaded,
        // restored by an undo or its sequence is built.
        CMeasure* measure = GetOwnerMeasure();
        if (!measure || !measure->GetMidiMeasure() || !IsMidiBuildEnabled())
            return;
        group = new CMidiArpeggio();
        SetCounterpart(group);
    }
    // The measures the chain played in before are recomputed too.
    group->InvalidateMeasures();
    // Emptied and refilled rather than compared, so heads that were removed or now lie outside the
    // limits leave no note behind.
    group->RemoveAllNotes();
    for (CNoteChunk* head : GetCoveredNotes()) {
        if (CMidiNote* note = head->GetMidiNote())
            group->AddNote(note);
    }
    // The chain's first group rolls every member's notes and so registers with their measures.
    for (CMidiArpeggio* member : group->GetChainGroups())
        member->Refresh();
    // This second call reaches the measures of the notes just added; the first one knew the old
    // notes.
    group->InvalidateMeasures();
}

// The whole chain takes the widest accidental width plus 2, so its members can line up in one
// column. In quarters of a head column: no accidentals give 2, a width of 4 gives 6. The sum is
// made in 64 bits and clamped against overflow.
int32_t CArpeggioChunk::GetChainAccidentalWidth() const {
    int32_t widest = 2;
    for (const CArpeggioChunk* member : GetChain()) {
        for (int32_t slot = 0; member->m_owner && slot < CVerticalEventChunk::kVoiceCount; ++slot) {
            if (const CDurationChunk* chunk = member->m_owner->GetVoiceChunk(slot))
                widest = std::max(widest, ClampToInt32(int64_t(AccidentalWidthOf(chunk)) + 2));
        }
    }
    return widest;
}

void CArpeggioChunk::BuildHitRect(CChunkHitRectPool& pool, int32_t x, int32_t unit,
                                  std::vector<int32_t>& hitRects) {
    // Example: a unit of 64 gives w = 72; without accidentals the shift is 72 × 2 / 4 = 36, so at
    // x = 1000 the rectangle runs from 892 to 964, and its right edge is also the anchor for
    // drawing.
    const int64_t w = int64_t(unit) * 9 / 8;
    const int64_t shift = w * GetChainAccidentalWidth() / 4;
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    // The products are taken in 64 bits: the stored limits may be anything a file held.
    const int64_t bottom = (int64_t(GetEffectiveBottom()) - 1) * 256;
    // One step is added beyond each end, so a single position still has height: both limits at
    // 0x88004 give 0x8800300 to 0x8800500.
    const int64_t top = (int64_t(GetEffectiveTop()) + 1) * 256;
    const int32_t anchor = ClampToInt32(int64_t(x) - shift);
    record->Set(this, ClampToInt32(int64_t(x) - w - shift), ClampToInt32(bottom), anchor, ClampToInt32(top),
                anchor);
    hitRects.push_back(index);
}

void CArpeggioChunk::Select() {
    for (CArpeggioChunk* member : GetChain()) {
        // The base version is named because the override, called here, would start over on the
        // same unselected member without end.
        if (!member->IsSelected())
            member->CChunk::Select();
    }
}

void CArpeggioChunk::Deselect() {
    for (CArpeggioChunk* member : GetChain()) {
        if (member->IsSelected())
            member->CChunk::Deselect();
    }
}

// Offers a handle at each outer end of the chain; a side facing a neighbour gets none, since
// CoversPosition ignores the limit there.
void CArpeggioChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                      const CChunkHitRect* item) {
    if (!item)
        return;
    const int32_t x = (item->GetX1() + item->GetX2()) / 2;
    auto place = [&](int32_t word, int32_t type) {
        const int32_t index = pool.Allocate();
        if (CChunkPlacement* record = pool.GetRecord(index)) {
            record->Set(x, ClampToInt32(int64_t(word) * 256), kHandleKind, this, type);
            placements.push_back(index);
        }
    };
    if (!m_upper)
        place(GetEffectiveTop(), kHandleTop);
    if (!m_lower)
        place(GetEffectiveBottom(), kHandleBottom);
}

void CArpeggioChunk::HandleEditAction(CChunkPlacement* placement, int32_t /*x*/, int32_t verticalValue,
                                      COperationTransaction* transaction) {
    if (!placement)
        return;
    // The value comes in 1/256 steps, the limits are whole position words: 0x8800480 becomes
    // 0x88004. If the dragged limit passes the other one, it pulls that one along, so the top does
    // not end up below the bottom.
    const int32_t w = verticalValue >> 8;
    if (placement->GetPoint() == kHandleTop)
        SetRangeWithUndo(transaction, w, std::min(m_bottom, w));
    else if (placement->GetPoint() == kHandleBottom)
        SetRangeWithUndo(transaction, std::max(m_top, w), w);
}

// The chain is drawn as one sign, from the first member's upper edge to the last one's lower edge,
// with the last one's anchor and direction. Nothing is drawn while the first or the last member
// has no rectangle.
bool CArpeggioChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) {
    CArpeggioChunk* last = GetChainLast();
    if (last != this) {
        // Only the last member draws; asked to draw anyway, this one draws the chain through the last.
        if (!extra)
            return false;
        item = last->GetFirstHitRect();
    }
    CArpeggioChunk* first = GetChainFirst();
    const CChunkHitRect* firstItem = first == last ? item : first->GetFirstHitRect();
    if (!item || !firstItem)
        return false;
    painter.PushChunkColors(flags | (last->m_upper ? kFlagFullStrength : 0u), -1, 0);
    painter.DrawArpeggio(item->GetAnchor(), firstItem->GetStaffLine(), firstItem->GetY2(),
                         item->GetStaffLine(), item->GetY1(), last->m_direction == 1);
    painter.PopChunkColors(1);
    return true;
}

bool CArpeggioChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t /*flag*/) {
    if (!m_owner)
        return false;
    if (transaction)
        transaction->Begin(kLabelDeleteArpeggio);
    if (IsRecording(transaction)) {
        // Undoing the deletion gives the re-created arpeggio its range and roll length back.
        SetRangeWithUndo(transaction, m_top, m_bottom);
        SetPropertyWithUndo(transaction, kDefaultRollLength);
    }
    // Deleting one member deletes the whole chain.
    if (CArpeggioChunk* upper = m_upper) {
        // The link is cut before the neighbour is deleted, or its DeleteWithUndo would come back
        // to this one. The local pointer is needed because the cut clears m_upper.
        DisconnectWithUndo(transaction, upper);
        upper->DeleteWithUndo(transaction, 0);
    }
    if (CArpeggioChunk* lower = m_lower) {
        DisconnectWithUndo(transaction, lower);
        lower->DeleteWithUndo(transaction, 0);
    }
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpArpeggioDel>(this));
    else
        DetachFromVe(); // destroys this arpeggio
    // Only the parameter may be used from here on: without recording, this arpeggio is already
    // destroyed.
    if (transaction)
        transaction->End();
    return true;
}

// The match-all bit needs no mode. Delete mode takes the arpeggio command or none, select and
// properties ignore the command, and inserting needs both insert bits and no command.
bool CArpeggioChunk::MatchesCommand(const CChunkHitRect* /*area*/, uint32_t mode, uint32_t command,
                                    uint32_t extra) const {
    if (extra & kExtraMatchAll)
        return true;
    if ((mode & kModeDeleteGroup) && (command == 0 || command == kCommandArpeggio))
        return true;
    if (mode & (kModeSelect | kModeProperties))
        return true;
    return (mode & kModeInsert) && (mode & kModeInsertAny) && command == 0;
}

// Links are rebuilt through the paste map: a neighbour pasted earlier is found by its original's
// id and joined, a later one joins on its own turn. A neighbour that is not pasted leaves that
// side unlinked.
void CArpeggioChunk::PasteCopy(CVerticalEventChunk* target, COperationTransaction* transaction,
                               PasteMap& pasteMap) {
    CArpeggioChunk* copy = InsertArpeggio(transaction, target, m_direction);
    if (!copy)
        return;
    copy->SetRangeWithUndo(transaction, m_top, m_bottom);
    // Comes before the linking, since SetRollLength would write the value along the whole chain
    // the copy had joined.
    copy->SetPropertyWithUndo(transaction, m_rollLength);
    pasteMap.Associate(GetId(), copy);
    if (m_upper) {
        if (auto* upperCopy = dynamic_cast<CArpeggioChunk*>(pasteMap.FindCopy(m_upper->GetId())))
            upperCopy->ConnectWithUndo(transaction, copy);
    }
    if (m_lower) {
        if (auto* lowerCopy = dynamic_cast<CArpeggioChunk*>(pasteMap.FindCopy(m_lower->GetId())))
            copy->ConnectWithUndo(transaction, lowerCopy);
    }
}

// Read writes straight into these slots, so they must exist before it: one for the owner's id, two
// for the links, upper at 0 and lower at 1.
void CArpeggioChunk::PrepareReferences() {
    CChunk::PrepareReferences();
    PendingReferences()[kOwnerRow].assign(1, 0);
    PendingReferences()[kLinkRow].assign(2, 0);
}

// The field order must match WriteBody, or the values after a difference shift. The ids stay
// pending because a neighbour may not have been loaded yet.
void CArpeggioChunk::Read(CZudReader& reader) {
    CChunk::Read(reader);
    reader.ReadBE(PendingReferences()[kOwnerRow][0], 4);
    reader.ReadBE(PendingReferences()[kLinkRow][0], 4);
    reader.ReadBE(PendingReferences()[kLinkRow][1], 4);
    uint8_t direction = 0;
    if (reader.ReadField(direction))
        m_direction = direction;
    reader.ReadBE(m_top, 4);
    reader.ReadBE(m_bottom, 4);
    reader.ReadField(m_rollLength);
}

int32_t CArpeggioChunk::GetPendingOwnerId() const {
    const std::vector<PendingRow>& rows = PendingReferences();
    return rows.size() > size_t(kOwnerRow) && !rows[kOwnerRow].empty() ? rows[kOwnerRow][0] : 0;
}

int32_t CArpeggioChunk::GetPendingLinkId(int index) const {
    const std::vector<PendingRow>& rows = PendingReferences();
    return rows.size() > size_t(kLinkRow) && rows[kLinkRow].size() > size_t(index)
               ? rows[kLinkRow][size_t(index)]
               : 0;
}

// Both sides must still be free, so offering the same object again changes nothing. Example: this
// one, id 12, takes 9 as its upper neighbour only if 9 recorded 12 as its lower. Playback is not
// touched here; Update follows up on it.
void CArpeggioChunk::ResolveReference(CScoreObject* object) {
    auto* other = dynamic_cast<CArpeggioChunk*>(object);
    // The owner event registers its arpeggio itself; only the neighbours are taken here, and only when their
    // own records name this one back.
    if (!other || other == this || other->GetTag() != kTag)
        return;
    if (other->GetId() == GetPendingLinkId(0) && other->GetPendingLinkId(1) == GetId() && !m_upper &&
        !other->m_lower) {
        m_upper = other;
        other->m_lower = this;
    }
    if (other->GetId() == GetPendingLinkId(1) && other->GetPendingLinkId(0) == GetId() && !m_lower &&
        !other->m_upper) {
        m_lower = other;
        other->m_upper = this;
    }
}

void CArpeggioChunk::Update() {
    // A chain that loops back to this member is cut above it.
    std::unordered_set<const CArpeggioChunk*> visited{this};
    // Two records that name each other on both sides make such a loop, with B above and below A.
    // The walk from A reaches B, then A; the cut removes A's upper and B's lower link and leaves A
    // over B.
    for (CArpeggioChunk* member = m_upper; member; member = member->m_upper) {
        if (member == this) {
            SetUpper(nullptr, true);
            break;
        }
        if (!visited.insert(member).second)
            break;
    }
    UpdateMidiArpeggio();
}

// A missing owner or neighbour is written as 0, which the pending getters also return for none.
// The direction is cut to one byte.
void CArpeggioChunk::WriteBody(CZudWriter& writer, bool /*selectionOnly*/) {
    writer.WriteU32(m_owner ? uint32_t(m_owner->GetId()) : 0u);
    writer.WriteU32(m_upper ? uint32_t(m_upper->GetId()) : 0u);
    writer.WriteU32(m_lower ? uint32_t(m_lower->GetId()) : 0u);
    writer.WriteU8(uint8_t(m_direction));
    writer.WriteU32(uint32_t(m_top));
    writer.WriteU32(uint32_t(m_bottom));
    writer.WriteU8(m_rollLength);
}

// Null while detached, which keeps UpdateMidiArpeggio from making a playback arpeggio for a sign
// without an event.
CMeasure* CArpeggioChunk::GetOwnerMeasure() const {
    return m_owner ? m_owner->GetMeasure() : nullptr;
}
