/*
 * Keeps one spanning symbol consistent in the places it lives: the staff's list, two markers in
 * measures, one visual piece per crossed measure, and optionally a MIDI note group. The marker
 * links drive the rest: pieces are rebuilt between the markers' measures, then associations, then
 * the extents. Edits take one of two paths, an operation added to a recording transaction or the
 * same change made directly. Loading has two phases: reading stores ids as pending references, and
 * resolving later turns them into marker links. Several deletion and staff steps can destroy the
 * object, so they come last in their methods.
 */
#include "score/spanning/LongChunkData.h"

#include <algorithm>
#include <limits>
#include <set>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSmallList.h"
#include "midi/model/MidiTrack.h"
#include "platform/Arithmetic.h"
#include "score/model/NoteChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpHideLongChunk.h"
#include "score/undo/OpLongChunkAssociate.h"
#include "score/undo/OpLongChunkBasePitchEx.h"
#include "score/undo/OpLongChunkChangeStaff.h"
#include "score/undo/OpLongChunkCreate.h"
#include "score/undo/OpLongChunkDel.h"
#include "score/undo/OpLongChunkEndCreate.h"
#include "score/undo/OpLongChunkEndDel.h"
#include "score/undo/OpLongChunkProperty.h"
#include "score/undo/OpLongChunkUncommonName.h"
#include "score/undo/OpLongChunkVoice.h"
#include "score/undo/OpMeasureChunkDel.h"
#include "score/undo/OperationTransaction.h"

CLongChunkData::CLongChunkData(uint32_t tag, int32_t id) : CScoreObject(tag, id) {}

CLongChunkData::~CLongChunkData() {
    // Pieces go first, while the object is still intact. Their back links are cleared before they
    // are detached, so a dying piece cannot call into this half-destroyed object.
    DestroyPieces();
    // The link is cleared only if it still points here; a marker that has meanwhile joined another
    // data object keeps its new link.
    if (m_start && m_start->m_data == this)
        m_start->m_data = nullptr;
    if (m_end && m_end->m_data == this)
        m_end->m_data = nullptr;
    m_start = nullptr;
    m_end = nullptr;
    // The group's measures are queued so that they sound without it at their next recomputation.
    if (CMidiNoteGroup* group = GetPlaybackGroup()) {
        // The group must queue its measures while it still exists, and the counterpart link is
        // dropped before the delete so that it never points to a deleted group.
        group->InvalidateMeasures();
        SetCounterpart(nullptr);
        delete group;
    }
}

// ---- Playback
// -------------------------------------------------------------------------------------------------

CMidiNoteGroup* CLongChunkData::GetPlaybackGroup() const {
    CMidiSyncObject* partner = GetCounterpart();
    return partner ? partner->AsNoteGroup() : nullptr;
}

CMidiNoteGroup* CLongChunkData::EnsurePlaybackGroup() {
    if (CMidiNoteGroup* group = GetPlaybackGroup())
        return group;
    // Reaching this test with a counterpart means the partner is not a note group. The symbol
    // keeps that partner, and no group is made beside it.
    if (GetCounterpart() || !m_staff || !m_staff->GetMidiTrack() || !IsMidiBuildEnabled())
        return nullptr;
    return NewPerformanceGroup(this);
}

void CLongChunkData::RefreshPlayback() {
    if (CMidiTrack* track = m_staff ? m_staff->GetMidiTrack() : nullptr)
        track->ApplyChanges(true);
}

namespace {

// The MIDI partner of the measure a chord stands in, or null.
CMidiMeasure* MidiMeasureOfChord(const CDurationChunk* chord) {
    CMeasure* measure = chord ? chord->GetMeasure() : nullptr;
    return measure ? measure->GetMidiMeasure() : nullptr;
}

// Calls visit with the MIDI note of every head of a chord that has one.
template <typename Visit> void ForEachMidiNoteOfChord(const CDurationChunk* chord, Visit visit) {
    // A chunk that is not a stem chunk, such as a rest, makes the cast give null, so the loop body
    // never runs and stem is not dereferenced.
    const auto* stem = CStemChunk::Cast(chord);
    for (CNoteChunk* head = stem ? stem->GetFirstNote() : nullptr; head; head = stem->GetNextNote(head)) {
        if (CMidiNote* note = head->GetMidiNote())
            visit(note);
    }
}

} // namespace

// Joining may create the group, whereas RemoveChordFromPlayback and RebuildPlaybackNotes only look
// it up: a symbol without a group has nothing to remove or rebuild, and gets none from them.
void CLongChunkData::AddChordToPlayback(const CDurationChunk* chord, bool queueMeasure) {
    CMidiNoteGroup* group = EnsurePlaybackGroup();
    if (!group)
        return;
    // The notes join before the measure is queued, so the group already contains them when it is
    // applied to that measure.
    ForEachMidiNoteOfChord(chord, [group](CMidiNote* note) { group->AddNote(note); });
    if (queueMeasure)
        group->ApplyToMeasure(MidiMeasureOfChord(chord));
}

void CLongChunkData::RemoveChordFromPlayback(const CDurationChunk* chord, bool queueMeasure) {
    CMidiNoteGroup* group = GetPlaybackGroup();
    if (!group)
        return;
    ForEachMidiNoteOfChord(chord, [group](CMidiNote* note) { group->RemoveNote(note); });
    if (queueMeasure)
        group->ApplyToMeasure(MidiMeasureOfChord(chord));
}

// Only the membership is emptied here. A caller that changes what sounds still has to call
// RecomputePlayback once the new members are in.
void CLongChunkData::ClearPlaybackNotes() {
    if (CMidiNoteGroup* group = GetPlaybackGroup())
        group->RemoveAllNotes();
}

void CLongChunkData::RebuildPlaybackNotes(const std::vector<CStemChunk*>& chords) {
    // The group is looked up once for the whole list: a symbol over many chords rebuilds often.
    CMidiNoteGroup* group = GetPlaybackGroup();
    if (!group)
        return;
    // The old members are dropped before the new list is gathered, so chords that have left the
    // symbol do not linger in the group.
    group->RemoveAllNotes();
    // Most symbols reach a few chords: their notes are gathered on the stack.
    CMidiSmallList<CMidiNote*, 16> notes;
    // Null entries in the list are skipped, and heads without a MIDI note contribute nothing.
    for (const CStemChunk* chord : chords) {
        for (CNoteChunk* head = chord ? chord->GetFirstNote() : nullptr; head;
             head = chord->GetNextNote(head)) {
            if (CMidiNote* note = head->GetMidiNote())
                notes.push_back(note);
        }
    }
    // All notes are handed over in one call, and the single recomputation follows when the
    // membership is final.
    group->AddNotes({notes.begin(), notes.size()});
    RecomputePlayback();
}

void CLongChunkData::RecomputePlayback() {
    if (CMidiNoteGroup* group = GetPlaybackGroup()) {
        // Refresh comes first so that the measures queued next are those of the current members.
        group->Refresh();
        group->InvalidateMeasures();
    }
}

// ---- Staff
// ----------------------------------------------------------------------------------------------------

bool CLongChunkData::SetStaff(CStaff* staff) {
    if (staff == m_staff)
        return true;
    // One staff owns the data object: leaving a staff without entering another would leave it unowned.
    if (!staff)
        return false;
    // Holds ownership between the two staves: from the removal until the new staff takes over,
    // this pointer is what keeps the object alive.
    std::unique_ptr<CLongChunkData> self;
    if (m_staff)
        self = m_staff->RemoveLongChunkData(this);
    // An object that no staff held has no owner to release, so its raw pointer is passed and the
    // new staff becomes the first owner. m_staff is not assigned here, because the staff sets that
    // link itself.
    staff->AddLongChunkData(self ? self.release() : this);
    return true;
}

bool CLongChunkData::DeleteFromStaff(RemovedObjectList* removed) {
    if (!m_staff)
        return false;
    // The pieces must be listed now, since destroying the data object also removes them. After a
    // successful call the list holds addresses of destroyed objects, fit for comparing but not for
    // dereferencing.
    if (removed)
        GetPieces(*removed);
    std::unique_ptr<CLongChunkData> self = m_staff->RemoveLongChunkData(this);
    if (!self)
        return false;
    if (removed)
        removed->push_back(this);
    // This destroys the object the method runs on, so nothing after this line may touch a member.
    self.reset();
    return true;
}

// ---- Markers
// --------------------------------------------------------------------------------------------------

void CLongChunkData::AttachEnd(CLongChunkEnd* marker) {
    if (!marker)
        return;
    // The role is the low byte of the tag. For a data tag 0xAABBCC2D ('-') the start tag is
    // 0xAABBCC5B ('[') and the end tag 0xAABBCC5D (']').
    const bool start = marker->GetTag() == GetStartTag();
    if (!start && marker->GetTag() != GetEndTag())
        return;
    // The former owner must drop its own link too, or two data objects would both name this
    // marker.
    if (marker->m_data && marker->m_data != this)
        marker->m_data->DetachEnd(marker);
    CLongChunkEnd*& slot = start ? m_start : m_end;
    // A marker displaced from the slot loses its link to this object but stays in its measure;
    // removing it is up to the caller.
    if (slot && slot != marker && slot->m_data == this)
        slot->m_data = nullptr;
    slot = marker;
    marker->m_data = this;
}

void CLongChunkData::DetachEnd(CLongChunkEnd* marker) {
    if (!marker)
        return;
    // Both the tag and the pointer have to match, so detaching a marker that was already replaced
    // leaves its successor in the slot.
    if (marker->GetTag() == GetStartTag() && m_start == marker)
        m_start = nullptr;
    else if (marker->GetTag() == GetEndTag() && m_end == marker)
        m_end = nullptr;
    if (marker->m_data == this)
        marker->m_data = nullptr;
}

// ---- Pieces
// ---------------------------------------------------------------------------------------------------

void CLongChunkData::RebuildPieces() {
    // A missing marker passes null, which discards all pieces. The extents come last because they
    // are written onto the pieces this walk leaves.
    RebuildPiecesOver(m_start ? m_start->GetMeasure() : nullptr, m_end ? m_end->GetMeasure() : nullptr);
    RebuildAssociations();
    UpdatePieceExtents();
}

// Each measure on the walk claims the piece already standing in it or gets a new one; pieces
// nobody claims are discarded. For example, with pieces in measures 1 to 3 and markers now in 2
// and 4, the pieces of 2 and 3 are kept, 4 gets a new one and the piece of 1 goes.
void CLongChunkData::RebuildPiecesOver(CMeasure* first, CMeasure* last) {
    ObjectIdCounter* counter = m_staff ? m_staff->GetIdCounter() : nullptr;
    std::vector<CLongChunk*> candidates = std::move(m_pieces);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly before it is
    // filled again.
    m_pieces.clear();
    if (first && last) {
        // The walk follows the staff's measures; a measure met twice ends it.
        std::set<const CMeasure*> visited;
        for (CMeasure* measure = first; measure && visited.insert(measure).second;
             measure = measure->GetNext()) {
            auto found =
                std::find_if(candidates.begin(), candidates.end(),
                             [measure](const CLongChunk* piece) { return piece->GetMeasure() == measure; });
            if (found != candidates.end()) {
                m_pieces.push_back(*found);
                // A claimed piece leaves the candidates, so a second piece in the same measure
                // would remain there and be removed below.
                candidates.erase(found);
            } else {
                auto reused = std::find_if(m_reusedPieceIds.begin(), m_reusedPieceIds.end(),
                                           [measure](const std::pair<int32_t, int32_t>& ids) {
                                               return ids.first == measure->GetId();
                                           });
                // Ids are tried in the order reused, counter, 0. Zero means that no piece is made,
                // so the list can hold fewer pieces than the walk has measures.
                const int32_t id = reused != m_reusedPieceIds.end() ? reused->second
                                   : counter                        ? TakeNextObjectId(counter)
                                                                    : 0;
                std::unique_ptr<CLongChunk> piece = id != 0 ? CreatePiece(id) : nullptr;
                // The measure owns an attached piece, and m_pieces keeps a plain pointer. If
                // attaching fails, the unique_ptr destroys the piece and the list never sees it.
                if (piece && piece->AttachToMeasure(measure))
                    m_pieces.push_back(piece.release());
            }
            // Tested after the measure was handled, so the last measure gets its piece too, and a
            // symbol within one measure gets exactly one.
            if (measure == last)
                break;
        }
    }
    for (CLongChunk* piece : candidates) {
        // The link is cut before detaching, so that the dying piece does not report back to this
        // data object.
        piece->m_data = nullptr;
        // A piece outside every measure belongs to whoever took it out.
        if (CMeasure* measure = piece->GetMeasure())
            piece->DetachFromMeasure(measure, true, nullptr);
    }
}

void CLongChunkData::UpdatePieceExtents() {
    const int32_t startX = m_start ? m_start->GetX() : 0;
    const int32_t endX = m_end ? m_end->GetX() : 0;
    // The start x is always passed, as 0 without a start marker, whereas a missing end marker
    // passes null and lets the last piece run to its measure's width.
    SetPieceExtents(&startX, m_end ? &endX : nullptr);
}

// Summed in 64 bits so that many long pieces cannot overflow. Pieces from 300 to 1000 and from 0
// to 450 give 700 + 450 = 1150; a zero or negative sum becomes 1.
int32_t CLongChunkData::SumPieceLengths() const {
    int64_t total = 0;
    for (const CLongChunk* piece : m_pieces)
        total += int64_t(piece->GetEndX()) - piece->GetStartX();
    return ClampToInt32(std::max<int64_t>(total, 1));
}

void CLongChunkData::SetPieceExtents(const int32_t* startX, const int32_t* endX) {
    if (m_pieces.empty())
        return;
    // Every piece is reset first, because one that was first or last before may now lie in the
    // middle and must lose its old marker bounds.
    for (CLongChunk* piece : m_pieces)
        piece->SetExtent(0, piece->GetMeasure() ? piece->GetMeasure()->GetWidth() : 0);
    // With a single piece, first and last are the same object, so each adjustment keeps the other
    // bound: width 1000, start 200 and end 700 give 0 to 1000, then 200 to 1000, then 200 to 700.
    CLongChunk* first = m_pieces.front();
    CLongChunk* last = m_pieces.back();
    if (startX)
        first->SetExtent(*startX, first->GetEndX());
    if (endX)
        last->SetExtent(last->GetStartX(), *endX);
    std::vector<int64_t> extents;
    for (const CLongChunk* piece : m_pieces)
        extents.push_back(int64_t(piece->GetEndX()) - piece->GetStartX());
    // Lengths 700, 1000 and 450 give 0, 700 and 1700 before the pieces. The backward pass then
    // gives 1450, 450 and 0 after them.
    std::vector<int64_t> before(m_pieces.size(), 0);
    int64_t sum = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        before[i] = sum;
        sum += extents[i];
    }
    sum = 0;
    for (size_t i = m_pieces.size(); i-- > 0;) {
        // Clamping is applied only to the values handed out; the running sums stay 64-bit, so a
        // clamped value does not distort the next one.
        m_pieces[i]->SetRunningLengths(ClampToInt32(before[i]), ClampToInt32(sum));
        sum += extents[i];
    }
}

void CLongChunkData::GetPieces(std::vector<CScoreObject*>& list) const {
    list.insert(list.end(), m_pieces.begin(), m_pieces.end());
}

CLongChunkData::PieceIds CLongChunkData::GetPieceIds() const {
    PieceIds ids;
    // A piece outside every measure is listed under measure id 0. The pair order is the one
    // RebuildPiecesOver searches by, so the result can be given back through SetReusedPieceIds.
    for (const CLongChunk* piece : m_pieces)
        ids.emplace_back(piece->GetMeasure() ? piece->GetMeasure()->GetId() : 0, piece->GetId());
    return ids;
}

// Drops the pointer without deleting anything, and does nothing for a piece already taken out of
// the list.
void CLongChunkData::ForgetPiece(const CLongChunk* piece) {
    std::erase(m_pieces, piece);
}

void CLongChunkData::DestroyPieces() {
    // The loop runs over a local copy, so it does not depend on m_pieces staying unchanged while
    // pieces die.
    std::vector<CLongChunk*> pieces = std::move(m_pieces);
    m_pieces.clear();
    for (CLongChunk* piece : pieces) {
        piece->m_data = nullptr;
        if (CMeasure* measure = piece->GetMeasure())
            piece->DetachFromMeasure(measure, true, nullptr);
    }
}

// ---- Associated chords
// --------------------------------------------------------------------------------------

bool CLongChunkData::Associate(COperationTransaction* transaction, CChunk* chunk) {
    if (!chunk)
        return false;
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpLongChunkAssociate>(this, chunk));
    return AssociateWithLongChunk(this, chunk);
}

bool CLongChunkData::DissociateWithUndo(COperationTransaction* transaction, CChunk* chunk) {
    if (!chunk)
        return false;
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpLongChunkDeassociate>(this, chunk));
    // When nothing was let go, the pieces stay as they are. The rebuild belongs to the direct path
    // only; the recorded path returns the operation's result without one here.
    if (!DeassociateFromLongChunk(this, chunk))
        return false;
    RebuildPieces();
    return true;
}

// ---- Values
// ---------------------------------------------------------------------------------------------------

void CLongChunkData::SetHiddenWithUndo(COperationTransaction* transaction, bool hidden) {
    if (!IsRecording(transaction)) {
        SetHidden(hidden);
        return;
    }
    // This setter opens and closes its own undo group, while the value setters below only add an
    // operation and leave the group to their caller.
    transaction->Begin(kLabelChangeVisibility);
    transaction->Add(std::make_unique<COpHideLongChunk>(this, hidden));
    transaction->End();
}

void CLongChunkData::SetVoiceWithUndo(COperationTransaction* transaction, int32_t voice) {
    if (!IsRecording(transaction)) {
        SetVoice(voice);
        return;
    }
    transaction->Add(std::make_unique<COpLongChunkVoice>(this, voice));
}

void CLongChunkData::SetPropertyWithUndo(COperationTransaction* transaction, int32_t index, int32_t value) {
    if (!IsRecording(transaction)) {
        SetProperty(index, value);
        return;
    }
    transaction->Add(std::make_unique<COpLongChunkProperty>(this, index, value));
}

void CLongChunkData::SetBasePitchWithUndo(COperationTransaction* transaction, int32_t basePitch) {
    if (!IsRecording(transaction)) {
        SetBasePitch(basePitch);
        return;
    }
    transaction->Add(std::make_unique<COpLongChunkBasePitchEx>(this, basePitch));
}

void CLongChunkData::SetUncommonNameWithUndo(COperationTransaction* transaction, const std::string& text) {
    // Compared before either path is chosen, so that an unchanged text adds no step to the
    // history.
    if (text == GetUncommonName())
        return;
    if (!IsRecording(transaction)) {
        SetUncommonName(text);
        return;
    }
    transaction->Add(std::make_unique<COpLongChunkUncommonName>(this, text));
}

void CLongChunkData::PasteCopy(CStaff* target, COperationTransaction* transaction,
                               const CPasteAssociationsMap& pasteMap, int32_t offset) {
    if (!target || !transaction || !m_start || !m_end)
        return;
    struct SDestination {
        CMeasure* measure = nullptr;
        int32_t position = 0;
    };
    // Maps a marker to its pasted measure and position. A null measure in the result means that
    // the marker has no destination.
    auto destinationOf = [&](const CLongChunkEnd* marker) {
        SDestination destination;
        const CMeasure* source = marker->GetMeasure();
        if (!source)
            return destination;
        destination.measure = pasteMap.FindPastedMeasure(source->GetId(), marker->GetPosition());
        // Widened to 64 bits because position plus offset may leave the 32-bit range; the result
        // is clamped when it is stored.
        const int64_t shifted = int64_t(marker->GetPosition()) + offset;
        // The map answers with the following measure from 0x8000 - offset on: the position continues there.
        const bool movedOn =
            destination.measure && destination.measure != pasteMap.FindPastedMeasure(source->GetId(), 0);
        // With offset 0x4000 the map moves on from position 0x4000. A marker at 0x6000 therefore
        // shifts to 0xA000 and lands at 0x2000 in the following measure.
        destination.position = int32_t(
            std::clamp<int64_t>(movedOn ? shifted - CMeasureChunk::kPositionEnd : shifted,
                                std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        return destination;
    };
    const SDestination start = destinationOf(m_start);
    SDestination end = destinationOf(m_end);
    // Without a measure for either end nothing is pasted (not even a symbol without markers).
    if (!start.measure || !end.measure)
        return;
    // Within one measure the end must not precede the start, so it falls back to the measure's end
    // position.
    if (start.measure == end.measure && end.position < start.position)
        end.position = CMeasureChunk::kPositionEnd;

    const int32_t id = transaction->NewObjectId();
    if (!transaction->Add(std::make_unique<COpLongChunkCreate>(target, GetTag(), id, GetType())))
        return;
    // The new object is fetched by its id, which relies on Add having already carried out the
    // creation.
    CLongChunkData* copy = target->FindLongChunkData(id);
    if (!copy)
        return;
    ObjectIdCounter* counter = target->GetIdCounter();
    // Marker ids come from the target staff's counter when it has one, else from the transaction.
    auto nextId = [&] { return counter ? TakeNextObjectId(counter) : transaction->NewObjectId(); };
    transaction->Add(std::make_unique<COpLongChunkEndCreate>(copy, start.measure, m_start->GetTag(), nextId(),
                                                             start.position));
    transaction->Add(
        std::make_unique<COpLongChunkEndCreate>(copy, end.measure, m_end->GetTag(), nextId(), end.position));
    // The values are copied last, when the new symbol already has its markers.
    copy->CopyPropertiesFrom(transaction, this);
}

void CLongChunkData::MoveToEndsStaff(COperationTransaction* transaction) {
    if (!transaction || !m_start || !m_end)
        return;
    CStaff* startStaff = m_start->GetStaff();
    CStaff* endStaff = m_end->GetStaff();
    // This also covers the case where only one marker lies in a staff. DeleteWithUndo may destroy
    // the object, hence the immediate return.
    if (startStaff != endStaff) {
        DeleteWithUndo(transaction);
        return;
    }
    // A null staff here means that neither marker lies in a staff, and the symbol is then left
    // alone.
    if (!startStaff || startStaff == m_staff)
        return;
    ObjectIdCounter* counter = startStaff->GetIdCounter();
    auto nextId = [&] { return counter ? TakeNextObjectId(counter) : transaction->NewObjectId(); };
    const int32_t id = nextId();
    if (!transaction->Add(std::make_unique<COpLongChunkCreate>(startStaff, GetTag(), id, GetType())))
        return;
    CLongChunkData* copy = startStaff->FindLongChunkData(id);
    if (!copy)
        return;
    // New markers are created beside the old ones, which stay until the old symbol is deleted
    // below, because their measures and positions are still being read.
    for (CLongChunkEnd* marker : {m_start, m_end})
        transaction->Add(std::make_unique<COpLongChunkEndCreate>(copy, marker->GetMeasure(), marker->GetTag(),
                                                                 nextId(), marker->GetPosition()));
    // Has to precede the deletion, since this object is the source of the values.
    copy->CopyPropertiesFrom(transaction, this);
    DeleteWithUndo(transaction);
}

// ---- Selection
// ------------------------------------------------------------------------------------------------

void CLongChunkData::SetInSelection(bool inSelection) {
    CScoreObject::SetInSelection(inSelection);
    for (CLongChunkEnd* marker : {m_start, m_end}) {
        // Markers pass the flag back to the data object, so without this comparison the two would
        // keep calling each other. Once a marker has the wanted state, it is not called again.
        if (marker && marker->IsInSelection() != inSelection)
            marker->SetInSelection(inSelection);
    }
}

bool CLongChunkData::UpdateInSelection() {
    // The base setter is used on purpose: the override would clear the markers' flags too, and
    // those are read below to decide the result.
    CScoreObject::SetInSelection(false);
    bool inSelection = IsSelected();
    for (const CLongChunkEnd* marker : {m_start, m_end}) {
        if (!marker)
            continue;
        if ((marker->GetMeasure() && marker->GetMeasure()->IsMeasureSelected()) || marker->IsInSelection())
            inSelection = true;
    }
    if (inSelection) {
        // Each marker put into the selection passes the flag on to the data object.
        for (CLongChunkEnd* marker : {m_start, m_end}) {
            if (marker)
                marker->SetInSelection(true);
        }
    }
    return IsInSelection();
}

void CLongChunkData::SelectIfInVoices(const int32_t* voices, int count) {
    // A null voice list or a count of 0 selects nothing, not even a symbol that applies to all
    // voices (-1).
    for (int i = 0; voices && i < count; ++i) {
        if (GetVoice() == -1 || GetVoice() == voices[i])
            SetInSelection(true);
    }
}

// ---- Record
// ---------------------------------------------------------------------------------------------------

void CLongChunkData::PrepareReferences() {
    std::vector<PendingRow>& rows = PendingReferences();
    // Replaces whatever an earlier read left behind. Read indexes straight into these rows, so
    // they must have their sizes before the first field is read.
    rows.assign(3, PendingRow());
    rows[kStaffRow].assign(1, 0);
    rows[kMarkerRow].assign(2, 0);
}

void CLongChunkData::Save(CZudWriter& writer) {
    writer.BeginRecord(GetTag(), GetId());
    WriteBody(writer);
    writer.EndRecord();
}

void CLongChunkData::WriteBody(CZudWriter& writer) {
    // The field order has to match Read, and the kinds' own fields follow it: 4 + 4 + 4 + 1 = 13
    // bytes. An absent object is written as id 0.
    writer.WriteU32(m_staff ? uint32_t(m_staff->GetId()) : 0u);
    writer.WriteU32(m_start ? uint32_t(m_start->GetId()) : 0u);
    writer.WriteU32(m_end ? uint32_t(m_end->GetId()) : 0u);
    writer.WriteU8(m_hidden);
}

void CLongChunkData::Read(CZudReader& reader) {
    PrepareReferences();
    std::vector<PendingRow>& rows = PendingReferences();
    reader.ReadField(rows[kStaffRow][0]);
    reader.ReadField(rows[kMarkerRow][0]);
    reader.ReadField(rows[kMarkerRow][1]);
    // Read through a bool that starts from the current value, so m_hidden ends up as 0 or 1
    // whatever non-zero byte was stored.
    bool hidden = m_hidden != 0;
    if (reader.ReadField(hidden))
        m_hidden = hidden ? 1 : 0;
}

void CLongChunkData::ResolveReference(CScoreObject* object) {
    auto* marker = dynamic_cast<CLongChunkEnd*>(object);
    // Id 0 stands for an absent reference, so an object with that id must not match an empty
    // pending entry.
    if (!marker || object->GetId() == 0)
        return;
    const bool start = object->GetTag() == GetStartTag() && object->GetId() == GetPendingMarkerId(true);
    const bool end = object->GetTag() == GetEndTag() && object->GetId() == GetPendingMarkerId(false);
    if (!start && !end)
        return;
    // Both records must name each other, and neither side may be taken already (first claim wins).
    if (marker->GetPendingDataId() != GetId() || marker->m_data || (start ? m_start : m_end))
        return;
    // Both sides are known to be free here, so AttachEnd neither takes the marker from another
    // symbol nor displaces one.
    AttachEnd(marker);
}

int32_t CLongChunkData::GetPendingStaffId() const {
    const std::vector<PendingRow>& rows = PendingReferences();
    // The rows exist only after PrepareReferences, so a symbol made in memory answers 0 in place
    // of an out-of-range access.
    if (rows.size() <= size_t(kStaffRow) || rows[kStaffRow].empty())
        return 0;
    return rows[kStaffRow][0];
}

int32_t CLongChunkData::GetPendingMarkerId(bool start) const {
    const std::vector<PendingRow>& rows = PendingReferences();
    if (rows.size() <= size_t(kMarkerRow) || rows[kMarkerRow].size() < 2)
        return 0;
    return rows[kMarkerRow][start ? 0 : 1];
}

void CLongChunkData::ForEachVoiceChunkBetweenMarkers(
    int32_t voice, bool untilStaffEnd, const std::function<void(CDurationChunk*)>& visit) const {
    CStaff* staff = m_start ? m_start->GetStaff() : nullptr;
    if (!staff || (!m_end && !untilStaffEnd))
        return;
    // The walk runs along the staff's measures; the end marker ends it, else the end of the staff.
    for (CMeasureChunk* chunk = staff->FindNextChunk(m_start, 0); chunk && chunk != m_end;
         chunk = staff->FindNextChunk(chunk, 0)) {
        // The class and the tag must both match, so an event of a derived class with another tag
        // is passed over. The walk continues from this chunk afterwards, so visit must not remove
        // it from the staff.
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (!event || chunk->GetTag() != MakeTag("vert"))
            continue;
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
            if (voice != -1 && slot != voice)
                continue;
            if (CDurationChunk* voiceChunk = event->GetVoiceChunk(slot))
                visit(voiceChunk);
        }
    }
}

CLongChunkData* CreateMarkedLongChunk(COperationTransaction* transaction, uint32_t tag,
                                      CMeasure* startMeasure, int32_t startPosition, CMeasure* endMeasure,
                                      int32_t endPosition, int32_t type) {
    CStaff* staff = startMeasure ? startMeasure->GetStaff() : nullptr;
    if (!staff || !endMeasure)
        return nullptr;
    const uint32_t startTag = CLongChunkData::RoleTag(tag, '[');
    const uint32_t endTag = CLongChunkData::RoleTag(tag, ']');
    ObjectIdCounter* counter = staff->GetIdCounter();
    // The data object's id comes from the transaction whenever there is one, even if it keeps no
    // history; the markers of the direct path below use the staff's counter.
    const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(counter);
    if (!IsRecording(transaction)) {
        if (!CreateLongChunkData(staff, tag, id, type))
            return nullptr;
        // The data object must already be in the staff before the markers are made, because they
        // are created against it.
        CLongChunkData* data = staff->FindLongChunkData(id);
        if (!data)
            return nullptr;
        CreateLongChunkEnd(data, startMeasure, startTag, TakeNextObjectId(counter), startPosition);
        CreateLongChunkEnd(data, endMeasure, endTag, TakeNextObjectId(counter), endPosition);
        // On the direct path the pieces are built explicitly, once both markers stand; a rebuild
        // with only one would leave none.
        data->RebuildPieces();
        return data;
    }
    if (!transaction->Add(std::make_unique<COpLongChunkCreate>(staff, tag, id, type)))
        return nullptr;
    CLongChunkData* data = staff->FindLongChunkData(id);
    if (!data)
        return nullptr;
    transaction->Add(std::make_unique<COpLongChunkEndCreate>(data, startMeasure, startTag,
                                                             transaction->NewObjectId(), startPosition));
    transaction->Add(std::make_unique<COpLongChunkEndCreate>(data, endMeasure, endTag,
                                                             transaction->NewObjectId(), endPosition));
    return data;
}

// ---- Deletion steps
// ------------------------------------------------------------------------------------------

void CLongChunkData::DeleteMarkersWithUndo(COperationTransaction* transaction) {
    const bool records = IsRecording(transaction);
    // The braces copy both pointers before the loop starts, so removing the first marker, which
    // clears its link here, does not disturb the second step.
    for (CLongChunkEnd* marker : {GetStart(), GetEnd()}) {
        if (!marker)
            continue;
        if (records)
            transaction->Add(std::make_unique<COpLongChunkEndDel>(marker));
        else
            DetachChunkFromMeasure(marker);
    }
}

bool CLongChunkData::DeleteSelfAndEndGroup(COperationTransaction* transaction) {
    // The data object may be destroyed from here on.
    const bool result = IsRecording(transaction) ? transaction->Add(std::make_unique<COpLongChunkDel>(this))
                                                 : DeleteLongChunkData(this);
    // The group is closed even when the deletion failed or was not recorded, which balances the
    // caller's Begin. From here on only the parameter and the local result are used, because the
    // object may be gone.
    if (transaction)
        transaction->End();
    return result;
}

void CLongChunkData::FollowEndsStaff(COperationTransaction* transaction, CStaff* startStaff,
                                     CStaff* endStaff) {
    if (startStaff != endStaff) {
        DeleteWithUndo(transaction);
        return;
    }
    // Nothing to do when neither end lies in a staff or the symbol is already in the right one.
    if (!startStaff || startStaff == GetStaff())
        return;
    if (!IsRecording(transaction)) {
        // The destination staff owns the symbol from here on.
        SetStaff(startStaff);
        // Must follow SetStaff, because new pieces take their ids from the counter of the staff
        // that now holds the symbol.
        RebuildPieces();
        return;
    }
    transaction->Add(std::make_unique<COpLongChunkChangeStaff>(this, startStaff));
}

void CLongChunkData::ReadVoiceSlot(CZudReader& reader, int32_t& voice) {
    // Read as a signed byte, so 0xFF arrives as -1. A stored 2 gives slot 2 and a stored 4 gives
    // -1, while a record without the field leaves voice untouched.
    int8_t field = int8_t(voice);
    if (reader.ReadField(field))
        voice = VoiceSlotOrAll(field);
}
