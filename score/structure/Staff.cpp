/*
 * Holds one row of a part: its measures by system column, its voice instruments and the spanning
 * symbols it owns, and it carries clefs, keys and dynamics from measure to measure. Measures are
 * plain pointers whose slots may be null, while the symbols, and instruments made without a
 * document, are owned here. Read stores ids beside empty slots, ResolveReference later swaps ids
 * for objects, and Update repairs what stayed empty and rebuilds the chains in order. Pitch
 * contexts and MIDI notes derive from those chains, so they are refreshed after them. Save writes
 * the fields in the order Read takes them.
 */
#include "score/structure/Staff.h"

#include <algorithm>
#include <numeric>

#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiTrack.h"
#include "platform/StringTable.h"
#include "score/instruments/InstrumentTable.h"
#include "score/model/ClefChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr uint32_t kTagClef = MakeTag("clef");
constexpr uint32_t kTagVertical = MakeTag("vert");

// Reference rows of a staff record.
enum ReferenceRow { RowPart = 0, RowMeasures = 1, RowLongChunks = 2, RowCount = 3 };

// Presence bits of a voice record: the volume and the pan follow.
constexpr uint8_t kVoiceHasVolume = 0x1;
constexpr uint8_t kVoiceHasPan = 0x2;

// The document's edit that is open on the staff's score, or null: a recording transaction with an open group
// whose target score holds the staff's part. A part being copied or built outside its score is out of reach
// of the edit's undo, and is changed directly.
COperationTransaction* FindOpenEdit(const CStaff& staff) {
    // A null at any link of this chain, from staff to part, score, document and transaction, means
    // that there is no edit to join.
    CPart* part = staff.GetPart();
    CScore* score = part ? part->GetScore() : nullptr;
    CDocumentContext* document = score ? score->GetDocument() : nullptr;
    COperationTransaction* transaction = document ? document->GetTransaction() : nullptr;
    if (!IsRecording(transaction) || transaction->GetDepth() == 0)
        return nullptr;
    // An override score, when one is set, is what the transaction edits; without one it is the
    // score of the transaction's document.
    CScore* target = transaction->GetOverrideScore();
    if (!target && transaction->GetDocument())
        target = transaction->GetDocument()->GetScore();
    // A part can already name its score while the score does not list it. Such a part counts as
    // outside the edit, the same as one in another score.
    if (target != score || score->GetPartIndex(part) < 0)
        return nullptr;
    return transaction;
}

} // namespace

CStaff::CStaff(int32_t id) : CScoreObject(MakeTag("staf"), id) {}

CStaff::~CStaff() {
    // The spanning symbols go first: they take their pieces out of the measures, which are still linked.
    std::vector<std::unique_ptr<CLongChunkData>> longChunks = std::move(m_longChunks);
    // The symbols now sit in the local list, so m_longChunks is already empty while their
    // destructors run in the next statement.
    m_longChunks.clear();
    longChunks.clear();
    std::vector<CMeasure*> measures = std::move(m_measures);
    m_measures.clear();
    // The measures are not deleted here. One that has since been linked to another staff keeps
    // that link.
    for (CMeasure* measure : measures) {
        if (measure && measure->GetStaff() == this)
            measure->SetStaffLink(nullptr);
    }
    // Instruments kept by the document's list outlive the staff, so their links back to it must
    // go.
    for (int i = 0; i < kVoiceCount; ++i)
        ReleaseVoice(i);
}

// ---- Structure
// ------------------------------------------------------------------------------------------------

void CStaff::Initialize(CSystemManager* manager, int row, int systemCount) {
    // Set before the voices are made: creating an instrument looks for the document through the
    // manager, and without it the staff would keep the instrument itself.
    m_systemManager = manager;
    m_rowIndex = row;
    // Starts the row with one empty slot per system and treats a negative count as none. Earlier
    // slot contents are discarded without unlinking their measures.
    m_measures.assign(size_t(std::max(systemCount, 0)), nullptr);
    for (int i = 0; i < kVoiceCount; ++i) {
        if (!m_voiceInstruments[size_t(i)])
            CreateVoiceInstrument(nullptr, i);
    }
}

CPart* CStaff::GetPart() const {
    return m_systemManager ? m_systemManager->GetPart() : nullptr;
}

int CStaff::GetIndex() const {
    return m_systemManager ? m_systemManager->IndexOfStaff(this) : CSystemManager::NotFound;
}

// Ossia staves are not counted among the regular ones, so they answer -1, as does a staff outside
// a manager.
int CStaff::GetRegularIndex() const {
    if (m_ossiaKind != 0 || !m_systemManager)
        return -1;
    return m_systemManager->RegularIndexOfStaff(this);
}

CStaff* CStaff::GetNext() const {
    const int index = GetIndex();
    if (!m_systemManager || index == CSystemManager::NotFound)
        return nullptr;
    return m_systemManager->GetStaff(index + 1);
}

CStaff* CStaff::GetPrev() const {
    const int index = GetIndex();
    if (!m_systemManager || index == CSystemManager::NotFound)
        return nullptr;
    return m_systemManager->GetStaff(index - 1);
}

ObjectIdCounter* CStaff::GetIdCounter() const {
    const CPart* part = GetPart();
    const CScore* score = part ? part->GetScore() : nullptr;
    return score ? score->GetIdCounter() : nullptr;
}

// Kind 1 staves belong to the regular staff beneath them and kind 2 staves to the one above, so
// the walk stops at the first staff of another kind. In the rows regular, 2, 1, regular, the first
// staff counts one below and the last counts one above. An ossia staff itself gets -1.
int CStaff::CountOssiaAbove() const {
    if (m_ossiaKind != 0)
        return -1;
    int count = 0;
    for (const CStaff* staff = GetPrev(); staff && staff->m_ossiaKind == 1; staff = staff->GetPrev())
        ++count;
    return count;
}

int CStaff::CountOssiaBelow() const {
    if (m_ossiaKind != 0)
        return -1;
    int count = 0;
    for (const CStaff* staff = GetNext(); staff && staff->m_ossiaKind == 2; staff = staff->GetNext())
        ++count;
    return count;
}

// Counts from the topmost ossia down: for a staff at index 5 with two above it, i = 0 gives index
// 3 and i = 1 gives index 4. A positive count implies a manager, so it is used without a test.
CStaff* CStaff::GetOssiaAbove(int i) const {
    const int count = CountOssiaAbove();
    if (count <= 0 || i < 0 || i >= count)
        return nullptr;
    return m_systemManager->GetStaff(GetIndex() - count + i);
}

// Here i = 0 is the staff directly below, so the order is again from top to bottom.
CStaff* CStaff::GetOssiaBelow(int i) const {
    const int count = CountOssiaBelow();
    if (count <= 0 || i < 0 || i >= count)
        return nullptr;
    return m_systemManager->GetStaff(GetIndex() + i + 1);
}

// ---- Measures
// -------------------------------------------------------------------------------------------------

CMeasure* CStaff::GetMeasure(int i) const {
    if (i < 0 || size_t(i) >= m_measures.size())
        return nullptr;
    return m_measures[size_t(i)];
}

int CStaff::IndexOfMeasure(const CMeasure* measure) const {
    if (!measure || m_measures.empty())
        return -1;
    // The column of the measure's system is normally its slot here, which saves the search. It is
    // believed only when that slot really holds the measure, since rows and systems can disagree
    // while measures are being moved.
    if (const CSystem* system = measure->GetSystem()) {
        int column = system->GetColumnIndex();
        if (column >= 0 && size_t(column) < m_measures.size() && m_measures[size_t(column)] == measure)
            return column;
    }
    auto found = std::find(m_measures.begin(), m_measures.end(), measure);
    return found == m_measures.end() ? -1 : int(found - m_measures.begin());
}

CMeasure* CStaff::FindMeasure(int32_t id) const {
    for (CMeasure* measure : m_measures) {
        if (measure && measure->GetId() == id)
            return measure;
    }
    return nullptr;
}

// Null asks for the first measure, so a walk can start with it. A measure that is not in this row
// gives null rather than starting over.
CMeasure* CStaff::GetNextMeasure(const CMeasure* measure) const {
    if (!measure)
        return GetMeasure(0);
    const int index = IndexOfMeasure(measure);
    return index < 0 ? nullptr : GetMeasure(index + 1);
}

CMeasure* CStaff::GetFirstVisibleMeasure() const {
    for (CMeasure* measure : m_measures) {
        if (measure && measure->IsVisible())
            return measure;
    }
    return nullptr;
}

void CStaff::SetMeasure(int i, CMeasure* measure) {
    if (i < 0)
        return;
    // Growing leaves null slots between the old end and i. A measure already in slot i is simply
    // overwritten; its staff link is not cleared here.
    if (m_measures.size() <= size_t(i))
        m_measures.resize(size_t(i) + 1, nullptr);
    m_measures[size_t(i)] = measure;
    if (measure)
        measure->SetStaffLink(this);
}

void CStaff::InsertMeasureAt(int i, CMeasure* measure) {
    if (measure)
        measure->SetStaffLink(this);
    // A position past the end appends, without the null slots SetMeasure would add. Later measures
    // move up one slot, so their systems have to shift as well to keep columns and slots in step.
    i = std::clamp(i, 0, int(m_measures.size()));
    m_measures.insert(m_measures.begin() + i, measure);
}

CMeasure* CStaff::RemoveMeasureAt(int i, bool keepSlot) {
    if (i < 0 || size_t(i) >= m_measures.size())
        return nullptr;
    CMeasure* measure = m_measures[size_t(i)];
    m_measures[size_t(i)] = nullptr;
    // Without keepSlot every empty slot goes, not just this one: taking A out of {A, null, B}
    // leaves {B}. The staff link of the returned measure is left as it was.
    if (!keepSlot)
        m_measures.erase(std::remove(m_measures.begin(), m_measures.end(), nullptr), m_measures.end());
    return measure;
}

// Takes out exactly one slot and leaves other empty ones in place, unlike RemoveMeasureAt: {A,
// null, B} without A becomes {null, B}.
CMeasure* CStaff::RemoveMeasureSlot(int i) {
    if (i < 0 || size_t(i) >= m_measures.size())
        return nullptr;
    CMeasure* measure = m_measures[size_t(i)];
    m_measures.erase(m_measures.begin() + i);
    return measure;
}

void CStaff::AppendFrom(CStaff* other) {
    if (!other || other == this)
        return;
    // Empty slots are carried over too, so the other row's column 2 lands at this row's old length
    // plus 2 and still matches its system.
    std::vector<CMeasure*> measures = std::move(other->m_measures);
    other->m_measures.clear();
    for (CMeasure* measure : measures) {
        if (measure)
            measure->SetStaffLink(this);
        m_measures.push_back(measure);
    }
}

void CStaff::FillMissingMeasures() {
    if (!m_systemManager)
        return;
    const int systemCount = m_systemManager->GetSystemCount();
    // Fits the row to the systems: slots past the last system are cut off, and missing ones are
    // added as null for the loop to fill.
    m_measures.resize(size_t(systemCount), nullptr);
    for (int i = 0; i < systemCount; ++i) {
        if (m_measures[size_t(i)])
            continue;
        CSystem* system = m_systemManager->GetSystem(i);
        CMeasure::SetSystemAndStaff(std::make_unique<CMeasure>(TakeNextObjectId(GetIdCounter())), system,
                                    this);
    }
}

// ---- Names
// ----------------------------------------------------------------------------------------------------

std::string CStaff::GetName() const {
    // An ossia staff shows the text of its position even when it has a name of its own.
    if (m_ossiaKind == 1)
        return LoadString(kTextOssiaTop);
    if (m_ossiaKind != 0)
        return LoadString(kTextOssiaBottom);
    if (!m_name.empty())
        return m_name;
    // A staff without a name of its own shows its instrument entry's.
    const CInstrumentTable* table = GetInstrumentTable();
    return table ? table->GetName(m_instrumentIndex) : std::string();
}

std::string CStaff::GetAbbreviation() const {
    // Ossia staves have no abbreviation, neither their own nor the instrument entry's.
    if (m_ossiaKind != 0)
        return std::string();
    if (!m_abbreviation.empty())
        return m_abbreviation;
    const CInstrumentTable* table = GetInstrumentTable();
    return table ? table->GetAbbreviation(m_instrumentIndex) : std::string();
}

void CStaff::SetInstrumentIndex(int32_t index) {
    // An index out of range is ignored and the old one kept, whereas Read replaces a bad stored
    // index with 0.
    if (index >= 0 && index < kMaxInstrumentEntries)
        m_instrumentIndex = index;
}

// ---- Voices
// ---------------------------------------------------------------------------------------------------

CMidiInstrumentList* CStaff::GetInstrumentList(CDocumentContext* document) const {
    // A given document takes precedence. Read passes the reader's, because a staff being read may
    // not reach its part until the part reference is resolved.
    if (!document) {
        const CPart* part = GetPart();
        const CScore* score = part ? part->GetScore() : nullptr;
        document = score ? score->GetDocument() : nullptr;
    }
    return document ? document->GetInstrumentList() : nullptr;
}

CMidiInstrument* CStaff::GetVoiceInstrument(int i, CDocumentContext* document) {
    if (i < 0 || i >= kVoiceCount)
        return nullptr;
    // Asking for a missing instrument creates it, so a valid index leaves the slot filled.
    // GetVoiceInstrumentSlot is the way to look without creating.
    if (!m_voiceInstruments[size_t(i)])
        CreateVoiceInstrument(document, i);
    return m_voiceInstruments[size_t(i)];
}

CMidiInstrument* CStaff::GetVoiceInstrumentSlot(int i) const {
    if (i < 0 || i >= kVoiceCount)
        return nullptr;
    return m_voiceInstruments[size_t(i)];
}

CMidiInstrument* CStaff::CreateVoiceInstrument(CDocumentContext* document, int i) {
    if (i < 0 || i >= kVoiceCount)
        return nullptr;
    CMidiInstrument* instrument = nullptr;
    if (CMidiInstrumentList* list = GetInstrumentList(document)) {
        instrument = list->CreateInstrument();
    } else {
        // Outside a document the staff keeps the instrument itself.
        auto own = std::make_unique<CMidiInstrument>();
        instrument = own.get();
        // The old instrument must go before its owner is overwritten. Otherwise the assignment
        // would destroy it while m_voiceInstruments still points to it, and SetVoiceInstrument
        // would then read freed memory.
        ReleaseVoice(i);
        m_ownInstruments[size_t(i)] = std::move(own);
    }
    SetVoiceInstrument(instrument, i);
    return instrument;
}

// Setting the instrument that is already there does nothing, not even relink it. An old instrument
// owned by the staff is unlinked and destroyed; one owned elsewhere is unlinked if its link still
// names this staff.
void CStaff::SetVoiceInstrument(CMidiInstrument* instrument, int i) {
    if (i < 0 || i >= kVoiceCount || m_voiceInstruments[size_t(i)] == instrument)
        return;
    CMidiInstrument* old = m_voiceInstruments[size_t(i)];
    m_voiceInstruments[size_t(i)] = instrument;
    if (old && old != instrument && m_ownInstruments[size_t(i)].get() == old) {
        old->LinkToStaff(nullptr, -1);
        m_ownInstruments[size_t(i)].reset();
    } else if (old && old->GetStaffLink() == this) {
        old->LinkToStaff(nullptr, -1);
    }
    if (instrument)
        instrument->LinkToStaff(this, i);
}

// The index is not checked, so callers must pass 0 to kVoiceCount - 1. An instrument is unlinked
// only if its link names both this staff and this voice, so one that has since been given to
// another voice keeps its new link.
void CStaff::ReleaseVoice(int i) {
    CMidiInstrument* instrument = m_voiceInstruments[size_t(i)];
    m_voiceInstruments[size_t(i)] = nullptr;
    if (instrument) {
        int32_t voice = -1;
        if (instrument->GetStaffLink(&voice) == this && voice == i)
            instrument->LinkToStaff(nullptr, -1);
    }
    // Destroys the instrument if the staff owns it; for one kept in a document's list this pointer
    // is already null.
    m_ownInstruments[size_t(i)].reset();
}

// True while the voice has no program of its own. The lookup can create the instrument, which is
// why the method is not const.
bool CStaff::VoiceFollowsEntry(int i) {
    const CMidiInstrument* instrument = GetVoiceInstrument(i, nullptr);
    return instrument && !instrument->HasOwnProgram();
}

void CStaff::SetVoiceProgramValue(int i, uint8_t program) {
    if (CMidiInstrument* instrument = GetVoiceInstrument(i, nullptr))
        instrument->SetProgram(program);
}

void CStaff::RegisterVoiceInstruments() {
    CMidiInstrumentList* list = GetInstrumentList(nullptr);
    if (!list)
        return;
    // Hands instruments made outside a document over to its list. Moving the owner does not move
    // the object, so the pointers in m_voiceInstruments are left as they are, and a second call
    // finds nothing to hand over.
    for (std::unique_ptr<CMidiInstrument>& own : m_ownInstruments) {
        if (own)
            list->Add(std::move(own));
    }
}

// ---- Grouping and kind
// ----------------------------------------------------------------------------------------

bool CStaff::IsInSameBrace(const CStaff* other) const {
    // A staff without a brace flag is in no brace, not even together with itself.
    if (!other || (m_groupFlags & (GroupBrace | GroupBraceStart | GroupBraceEnd)) == 0)
        return false;
    if (other == this)
        return (m_groupFlags & GroupBrace) != 0;
    const int index = GetIndex();
    const int otherIndex = other->GetIndex();
    if (index == CSystemManager::NotFound || otherIndex == CSystemManager::NotFound)
        return false;
    // Looking down, this staff must not end its brace, and each staff in between must belong to a
    // brace without ending it. With rows 0 and 1 in one brace and 2 and 3 in the next, asking row
    // 0 about row 2 stops at row 1, whose end flag gives false.
    if (otherIndex > index) {
        if (m_groupFlags & GroupBraceEnd)
            return false;
        for (const CStaff* staff = GetNext(); staff && staff != other; staff = staff->GetNext()) {
            if ((staff->m_groupFlags & GroupBraceEnd) || !(staff->m_groupFlags & GroupBrace))
                return false;
        }
        return true;
    }
    // Looking up is the mirror image: here a start flag, on this staff or on one in between,
    // closes the brace.
    if (m_groupFlags & GroupBraceStart)
        return false;
    for (const CStaff* staff = GetPrev(); staff && staff != other; staff = staff->GetPrev()) {
        if ((staff->m_groupFlags & GroupBraceStart) || !(staff->m_groupFlags & GroupBrace))
            return false;
    }
    return true;
}

bool CStaff::IsPercussion() const {
    const CMeasure* first = GetMeasure(0);
    // Judged by the start clef of the first measure, so the answer holds only after the clefs have
    // been chained. Between ClearClefLinks and ChainClefLinks it is false.
    return first && first->GetStartClef() && first->GetStartClef()->GetKind() == CClefChunk::KindPercussion;
}

bool CStaff::IsTablature() const {
    const CMeasure* first = GetMeasure(0);
    return first && first->GetStartClef() && first->GetStartClef()->GetKind() == CClefChunk::KindTablature;
}

// Empty slots count as empty measures, and a row without slots is empty as well.
bool CStaff::IsEmpty() const {
    return std::all_of(m_measures.begin(), m_measures.end(),
                       [](const CMeasure* measure) { return !measure || measure->IsEmpty(); });
}

// Tag 0 matches a chunk of whatever kind, so the question becomes whether the row holds a chunk at
// all.
bool CStaff::ContainsChunkTag(uint32_t tag) const {
    for (const CMeasure* measure : m_measures) {
        if (measure && (tag == 0 ? measure->GetChunkCount() > 0 : measure->HasChunkWithTag(tag)))
            return true;
    }
    return false;
}

bool CStaff::HasVisibleMeasure() const {
    return std::any_of(m_measures.begin(), m_measures.end(),
                       [](const CMeasure* measure) { return measure && measure->IsVisible(); });
}

bool CStaff::HasLaidOutMeasure() const {
    return std::any_of(m_measures.begin(), m_measures.end(),
                       [](const CMeasure* measure) { return measure && measure->IsStaffShown(); });
}

// ---- Chunks across the staff's measures
// -----------------------------------------------------------------------

CMeasureChunk* CStaff::FindNextChunk(const CMeasureChunk* chunk, uint32_t tag) const {
    // Null starts the search in the first measure. A chunk whose measure is not in this row finds
    // nothing.
    const CMeasure* measure = chunk ? chunk->GetMeasure() : GetMeasure(0);
    int index = measure ? IndexOfMeasure(measure) : -1;
    if (index < 0)
        return nullptr;
    // The rest of the chunk's own measure is searched first; the later measures are then searched
    // from their beginning, with empty slots passed over.
    if (CMeasureChunk* found = measure->FindNextChunk(chunk, tag))
        return found;
    for (++index; size_t(index) < m_measures.size(); ++index) {
        if (m_measures[size_t(index)]) {
            if (CMeasureChunk* found = m_measures[size_t(index)]->FindFirstChunk(tag))
                return found;
        }
    }
    return nullptr;
}

CMeasureChunk* CStaff::FindNextVertical(const CMeasureChunk* chunk) const {
    return FindNextChunk(chunk, kTagVertical);
}

CMeasureChunk* CStaff::FindPrevVertical(const CMeasureChunk* chunk) const {
    // Null finds nothing here, unlike in the forward search, where it stands for the start of the
    // row.
    const CMeasure* measure = chunk ? chunk->GetMeasure() : nullptr;
    int index = measure ? IndexOfMeasure(measure) : -1;
    if (index < 0)
        return nullptr;
    if (CMeasureChunk* found = measure->FindPrevChunk(chunk, kTagVertical))
        return found;
    for (--index; index >= 0; --index) {
        if (m_measures[size_t(index)]) {
            if (CMeasureChunk* found = m_measures[size_t(index)]->FindLastChunk(kTagVertical))
                return found;
        }
    }
    return nullptr;
}

// Runs like FindNextChunk, but the measure decides which verticals count as main ones, so the
// search cannot be done by tag.
CVerticalEventChunk* CStaff::FindNextMainVertical(const CMeasureChunk* chunk) const {
    const CMeasure* measure = chunk ? chunk->GetMeasure() : GetMeasure(0);
    int index = measure ? IndexOfMeasure(measure) : -1;
    if (index < 0)
        return nullptr;
    if (CVerticalEventChunk* found = measure->FindNextMainVertical(chunk))
        return found;
    for (++index; size_t(index) < m_measures.size(); ++index) {
        if (m_measures[size_t(index)]) {
            if (CVerticalEventChunk* found = m_measures[size_t(index)]->FindNextMainVertical(nullptr))
                return found;
        }
    }
    return nullptr;
}

CVerticalEventChunk* CStaff::FindPrevMainVertical(const CMeasureChunk* chunk) const {
    const CMeasure* measure = chunk ? chunk->GetMeasure() : nullptr;
    int index = measure ? IndexOfMeasure(measure) : -1;
    if (index < 0)
        return nullptr;
    if (CVerticalEventChunk* found = measure->FindPrevMainVertical(chunk))
        return found;
    // Earlier measures are visited from right to left, and null asks for the last match in each,
    // the part FindLastChunk plays in FindPrevVertical.
    for (--index; index >= 0; --index) {
        if (m_measures[size_t(index)]) {
            if (CVerticalEventChunk* found = m_measures[size_t(index)]->FindPrevMainVertical(nullptr))
                return found;
        }
    }
    return nullptr;
}

// Follows the chunks across the row without regard to voice; FindNextDurationChunkInVoice does the
// same for one voice.
CDurationChunk* CStaff::FindNextDurationChunk(const CDurationChunk* chunk) const {
    const CMeasure* measure = chunk ? chunk->GetMeasure() : GetMeasure(0);
    int index = measure ? IndexOfMeasure(measure) : -1;
    if (index < 0)
        return nullptr;
    if (CDurationChunk* found = measure->GetNextVoiceChunk(chunk))
        return found;
    for (++index; size_t(index) < m_measures.size(); ++index) {
        if (m_measures[size_t(index)]) {
            if (CDurationChunk* found = m_measures[size_t(index)]->GetNextVoiceChunk(nullptr))
                return found;
        }
    }
    return nullptr;
}

CDurationChunk* CStaff::FindNextDurationChunkInVoice(const CDurationChunk* chunk, int voice) const {
    const CMeasure* measure = chunk ? chunk->GetMeasure() : GetMeasure(0);
    int index = measure ? IndexOfMeasure(measure) : -1;
    if (index < 0)
        return nullptr;
    if (CDurationChunk* found = measure->FindNextVoiceChunk(chunk, voice))
        return found;
    for (++index; size_t(index) < m_measures.size(); ++index) {
        if (m_measures[size_t(index)]) {
            if (CDurationChunk* found = m_measures[size_t(index)]->FindNextVoiceChunk(nullptr, voice))
                return found;
        }
    }
    return nullptr;
}

// The voice searched is the one passed in and need not be the voice of the chunk, which merely
// marks where to start. Null finds nothing.
CDurationChunk* CStaff::FindPrevVoiceChunk(const CDurationChunk* chunk, int voice) const {
    const CMeasure* measure = chunk ? chunk->GetMeasure() : nullptr;
    int index = measure ? IndexOfMeasure(measure) : -1;
    if (index < 0)
        return nullptr;
    if (CDurationChunk* found = measure->FindPrevVoiceChunk(chunk, voice))
        return found;
    for (--index; index >= 0; --index) {
        if (m_measures[size_t(index)]) {
            if (CDurationChunk* found = m_measures[size_t(index)]->FindPrevVoiceChunk(nullptr, voice))
                return found;
        }
    }
    return nullptr;
}

bool CStaff::UsesVoice(int voice) const {
    return std::any_of(m_measures.begin(), m_measures.end(),
                       [voice](const CMeasure* measure) { return measure && measure->UsesVoice(voice); });
}

// ---- Links kept across the row
// -------------------------------------------------------------------------------

void CStaff::RelinkClefs() {
    // While automatic relinking is off, clef changes leave the links as they are; EnableAutoRelink
    // then brings them up to date in one pass.
    if (!m_autoRelink)
        return;
    ClearClefLinks();
    ChainClefLinks();
}

void CStaff::ClearClefLinks() {
    for (CMeasure* measure : m_measures) {
        if (measure) {
            measure->SetStartClef(nullptr);
            measure->SetEndClef(nullptr);
        }
    }
}

void CStaff::ChainClefLinks() {
    // The clef in force at the end of the previous measure, null until the row's first clef.
    CClefChunk* carried = nullptr;
    for (CMeasure* measure : m_measures) {
        if (!measure)
            continue;
        // A measure starts with the carried clef unless its first clef chunk stands at its start,
        // and it ends with its last clef. With clef A at position 0 and clef B further on, the
        // measure starts in A and ends in B, and a following measure without a clef starts and
        // ends in B.
        CClefChunk* start = carried;
        CClefChunk* last = nullptr;
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            CMeasureChunk* chunk = measure->GetChunk(i);
            if (chunk->GetTag() != kTagClef)
                continue;
            auto* clef = static_cast<CClefChunk*>(chunk);
            // A clef of the measure's own standing at its start replaces the carried one.
            if (!last && chunk->GetPosition() <= 0)
                start = clef;
            last = clef;
        }
        measure->SetStartClef(start);
        measure->SetEndClef(last ? last : start);
        carried = measure->GetEndClef();
        // Comes after both clef links are set, since the pitch context is worked out from them and
        // from the key.
        measure->UpdatePitchContext();
    }
}

void CStaff::EnableAutoRelink() {
    m_autoRelink = true;
    RelinkClefs();
}

void CStaff::RelinkDynamics() {
    // The links are cleared across the whole row first, so no measure still refers to dynamics
    // from before the change while the chain is built.
    ClearDynamicsLinks();
    ChainDynamicsLinks();
    // The measures the pass marked re-derive their MIDI notes with the velocities now in force.
    if (CMidiTrack* track = GetMidiTrack())
        track->ApplyChanges(true);
}

void CStaff::ClearDynamicsLinks() {
    for (CMeasure* measure : m_measures) {
        if (measure) {
            measure->SetStartDynamics(nullptr);
            measure->SetEndDynamics(nullptr);
        }
    }
}

void CStaff::ChainDynamicsLinks() {
    CDynaSymbolChunk* carried = nullptr;
    for (CMeasure* measure : m_measures) {
        // What a measure returns is handed to the next one, so the measures must be visited in row
        // order. Empty slots pass the value on unchanged.
        if (measure)
            carried = measure->SetStartDynamicsAndRelink(carried);
    }
}

void CStaff::SetDynamicsVolume(COperationTransaction* transaction, int32_t volume, int32_t kind) {
    for (CMeasure* measure : m_measures) {
        if (measure)
            measure->SetDynamicsVolume(transaction, volume, kind);
    }
}

void CStaff::SetTempoSymbolTempo(COperationTransaction* transaction, int32_t tempo, int32_t kind) {
    for (CMeasure* measure : m_measures) {
        if (measure)
            measure->SetTempoSymbolTempo(transaction, tempo, kind);
    }
}

void CStaff::SetTrillValue(COperationTransaction* transaction, int32_t value) {
    // Setting a level adds nothing to the list, so the walk may run over the live list.
    for (const std::unique_ptr<CLongChunkData>& data : m_longChunks) {
        // The list holds spanning symbols of several types; the cast picks out the trills and
        // passes over the rest.
        if (auto* trill = dynamic_cast<CTrillChunkData*>(data.get()))
            trill->SetValueWithUndo(transaction, value);
    }
}

void CStaff::UpdatePedals() {
    for (CMeasure* measure : m_measures) {
        if (measure)
            measure->UpdatePedals();
    }
}

void CStaff::LinkKeySignatures() {
    // Each step builds on the one before: the keys are chained, the pitch contexts are derived
    // from them, and the MIDI notes from the pitches.
    ChainKeySignatures();
    for (CMeasure* measure : m_measures) {
        if (measure)
            measure->UpdatePitchContext();
    }
    ApplyPitchChangesToMidi();
}

void CStaff::LinkKeysAndClefs() {
    // With automatic relinking off, RelinkClefs would return at once and the pitch contexts would
    // miss the new keys, so the pass for the keys alone is used.
    if (!m_autoRelink) {
        LinkKeySignatures();
        return;
    }
    // The clef pass gives every measure its pitch context, with the keys chained here: a pass of its own for
    // the keys would be computed only to be replaced.
    ChainKeySignatures();
    RelinkClefs();
    ApplyPitchChangesToMidi();
}

// Links the row's key signatures to one another and gives each measure the key in force. If one
// key starts in measure 0 and another in measure 4, measures 0 to 3 belong to the first and
// measure 4 onwards to the second.
void CStaff::ChainKeySignatures() {
    CKeySignatureChunk* carried = nullptr;
    for (CMeasure* measure : m_measures) {
        if (!measure)
            continue;
        CKeySignatureChunk* keySignature = measure->GetKeySignature();
        if (keySignature && keySignature->IsFirstMeasure(measure)) {
            // A key that is already the carried one must not be linked to itself, which would make
            // the chain circular.
            if (keySignature != carried) {
                if (carried)
                    carried->SetNext(keySignature);
                keySignature->SetPrevious(carried);
            }
            carried = keySignature;
        } else if (carried && keySignature != carried) {
            // The measure starts no key of its own, so it joins the carried one. One that already
            // belongs to it is left alone.
            carried->AddMeasure(measure);
        } else if (!carried && keySignature) {
            // Before the row's first key a measure plays in no key: a link to another row's key (left by a
            // measure that moved between rows) is let go.
            keySignature->RemoveMeasure(measure, false, nullptr);
        }
    }
    // The row's last key must not keep pointing to a key that followed it before.
    if (carried)
        carried->SetNext(nullptr);
}

void CStaff::ApplyPitchChangesToMidi() {
    // The key and clefs in force decide the pitches of every measure; the MIDI measures play the new pitches.
    for (CMeasure* measure : m_measures) {
        // The walk ends at the first measure with a MIDI partner, so the call is made at most once
        // for the row. A row without MIDI partners does nothing.
        if (auto* partner = measure ? dynamic_cast<CMidiMeasure*>(measure->GetCounterpart()) : nullptr) {
            partner->ApplyChanges(true);
            return;
        }
    }
}

// ---- Removal without undo
// -------------------------------------------------------------------------------------

void CStaff::RemoveDirect(RemovedObjectList* removed) {
    // A copy is walked because removing a measure from the grid can change m_measures during the
    // loop.
    const std::vector<CMeasure*> measures = m_measures;
    for (CMeasure* measure : measures) {
        if (!measure)
            continue;
        // The chunks are detached while the measure still has its place in the grid, and the
        // measure follows.
        measure->DetachAllChunks(removed, false);
        measure->RemoveFromGrid(removed);
    }
    if (removed)
        removed->push_back(this);
    // Kept as the last step: nothing is read from the staff after the manager has let go of it,
    // and RemoveIfEmpty likewise returns a constant after this call.
    if (m_systemManager)
        m_systemManager->RemoveStaff(this);
}

bool CStaff::RemoveIfEmpty(RemovedObjectList* removed) {
    if (!IsEmpty())
        return false;
    RemoveDirect(removed);
    return true;
}

// ---- Record
// ---------------------------------------------------------------------------------------------------

void CStaff::Save(CZudWriter& writer, bool selectionOnly, const std::vector<int32_t>* columns) {
    (void)selectionOnly; // the staff's own record is the same; only its spanning symbols are selected
    // The order of the fields is the format: Read takes them in this same order, so a change here
    // needs its counterpart there, together with a version test.
    writer.BeginRecord(GetTag(), GetId());
    const CPart* part = GetPart();
    writer.WriteU32(part ? uint32_t(part->GetId()) : 0u);
    writer.WriteU32(uint32_t(m_rowIndex));
    writer.WriteString(m_name);
    writer.WriteString(m_abbreviation);
    writer.WriteU32(m_groupFlags);
    writer.WriteU32(uint32_t(m_instrumentIndex));
    writer.WriteU8(uint8_t(m_ossiaKind));
    for (const CMidiInstrument* instrument : m_voiceInstruments) {
        // A voice without an instrument is written with the values of a fresh one. The record has
        // no mark for a missing voice, so leaving it out would shift the voices after it.
        const CMidiInstrument blank;
        const CMidiInstrument& voice = instrument ? *instrument : blank;
        writer.WriteU32(uint32_t(voice.GetDevice()));
        writer.WriteU8(voice.GetChannel());
        writer.WriteU8(voice.GetUseNativePlayer() ? 1 : 0);
        // A voice that follows its entry stores a marker value, which Read recognizes and does not
        // apply.
        writer.WriteI32(voice.HasOwnTransposition() ? voice.GetOwnTransposition()
                                                    : CMidiInstrument::kTranspositionFromEntry);
        writer.WriteU8(voice.GetOwnProgram());
        // Volume and pan are stored only when set by hand. With both set the byte is 3 and two
        // bytes follow; with neither it is 0 and the mute byte comes next.
        const uint8_t presence = uint8_t((voice.IsVolumeSetByHand() ? kVoiceHasVolume : 0) |
                                         (voice.IsPanSetByHand() ? kVoiceHasPan : 0));
        writer.WriteU8(presence);
        if (presence & kVoiceHasVolume)
            writer.WriteU8(uint8_t(voice.GetVolume()));
        if (presence & kVoiceHasPan)
            writer.WriteU8(uint8_t(voice.GetPan()));
        writer.WriteU8(voice.IsMuted() ? 1 : 0);
        writer.WriteU8(voice.IsSolo() ? 1 : 0);
    }
    m_drumKits.Write(writer);
    // An id list the 16-bit count cannot hold fails the stream rather than wrap.
    std::vector<int32_t> ids;
    // With a column list the ids follow that list, so the saved row has one slot per listed
    // column, in its order. A column outside the row or an empty slot is written as 0.
    if (columns) {
        for (int32_t column : *columns) {
            const CMeasure* measure =
                column >= 0 && size_t(column) < m_measures.size() ? m_measures[size_t(column)] : nullptr;
            ids.push_back(measure ? measure->GetId() : 0);
        }
    } else {
        // Empty slots are written as 0 to keep the later measures in their columns.
        for (const CMeasure* measure : m_measures)
            ids.push_back(measure ? measure->GetId() : 0);
    }
    writer.WriteIntVector(ids);
    // The spanning symbols' records follow the staff's (with selectionOnly only those in the selection).
    std::vector<CLongChunkData*> longChunks;
    for (const std::unique_ptr<CLongChunkData>& data : m_longChunks) {
        if (!selectionOnly || data->IsInSelection())
            longChunks.push_back(data.get());
    }
    ids.clear();
    for (const CLongChunkData* data : longChunks)
        ids.push_back(data->GetId());
    writer.WriteIntVector(ids);
    writer.EndRecord();
    // Written after the staff's record is closed, so the symbols' records stand beside it and not
    // inside it.
    for (CLongChunkData* data : longChunks)
        data->Save(writer);
}

// Makes sure that the three rows exist and that the part row has one cell, which SetPartIdRef and
// Read write to without testing. Ids already collected are kept.
void CStaff::PrepareReferences() {
    std::vector<PendingRow>& rows = PendingReferences();
    rows.resize(RowCount);
    if (rows[RowPart].empty())
        rows[RowPart].assign(1, 0);
}

void CStaff::SetPartIdRef(int32_t id) {
    if (PendingReferences().size() < RowCount)
        PrepareReferences();
    PendingReferences()[RowPart][0] = id;
}

void CStaff::AddMeasureIdRef(int32_t id) {
    if (PendingReferences().size() < RowCount)
        PrepareReferences();
    PendingReferences()[RowMeasures].push_back(id);
    // A slot is added together with the id, because ResolveReference uses the same index for both
    // lists.
    m_measures.push_back(nullptr);
}

void CStaff::AddLongChunkIdRef(int32_t id) {
    if (PendingReferences().size() < RowCount)
        PrepareReferences();
    PendingReferences()[RowLongChunks].push_back(id);
}

void CStaff::Read(CZudReader& reader) {
    // Ids left from an earlier read are dropped first, so they cannot be resolved into this
    // record's slots.
    PendingReferences().clear();
    PrepareReferences();
    std::vector<PendingRow>& rows = PendingReferences();
    reader.ReadBE(rows[RowPart][0], 4);
    reader.ReadField(m_rowIndex);
    reader.ReadStringField(m_name);
    reader.ReadStringField(m_abbreviation);
    reader.ReadField(m_groupFlags);
    // A record that ends before this field leaves the member at its present value. A stored index
    // out of range becomes 0.
    if (reader.FieldFits(4)) {
        const int32_t instrumentIndex = reader.ReadI32();
        m_instrumentIndex =
            instrumentIndex >= 0 && instrumentIndex < kMaxInstrumentEntries ? instrumentIndex : 0;
    }
    if (reader.FieldFits(1)) {
        const uint8_t ossiaKind = reader.ReadU8();
        // Values other than 0, 1 and 2 are read as a regular staff.
        m_ossiaKind = ossiaKind <= 2 ? ossiaKind : 0;
    }

    const uint16_t version = reader.GetVersion();
    if (version >= kFirstVersionWithVoices) {
        for (int i = 0; i < kVoiceCount; ++i) {
            // The record can end inside a voice's values: those it lacks leave the instrument as it is.
            CMidiInstrument* instrument = GetVoiceInstrument(i, reader.GetDocument());
            // Whether a field fits has to be asked before it is read, because reading moves the
            // position. The answer is kept to tell a stored zero from a field that is not there.
            const bool hasDevice = reader.FieldFits(4);
            const uint32_t device = reader.ReadU32();
            const bool hasChannel = reader.FieldFits(1);
            const uint8_t channel = reader.ReadU8();
            const bool hasNative = reader.FieldFits(1);
            const bool native = reader.ReadU8() != 0;
            int32_t transposition = CMidiInstrument::kTranspositionFromEntry;
            reader.ReadField(transposition);
            uint8_t program = CMidiInstrument::kProgramFromEntry;
            reader.ReadField(program);
            // Records from before the presence byte carry both volume and pan, so both bits are
            // set unless the byte says otherwise.
            uint8_t presence = kVoiceHasVolume | kVoiceHasPan;
            if (version >= kFirstVersionWithPresenceByte)
                reader.ReadField(presence);
            // -1 stands for a value that was not stored; the range tests below then leave the
            // instrument's own value alone.
            int32_t volume = -1;
            int32_t pan = -1;
            bool hasMute = false;
            bool hasSolo = false;
            bool muted = false;
            bool solo = false;
            if (version >= kFirstVersionWithVoiceMix) {
                if (presence & kVoiceHasVolume)
                    reader.ReadBE(volume, 1);
                if (presence & kVoiceHasPan)
                    reader.ReadBE(pan, 1);
                hasMute = reader.ReadField(muted);
                hasSolo = reader.ReadField(solo);
            }
            // The test stands after the voice's fields have been read, so that a voice without an
            // instrument still uses up its bytes and the next voice starts at the right place.
            if (!instrument)
                continue;
            // Device and channel select an output and a channel slot: out of range, the defaults.
            if (hasDevice)
                instrument->SetDevice(device < uint32_t(kMaxDevices) ? int32_t(device) : 0);
            if (hasChannel)
                instrument->SetChannel(channel < 16 ? channel : 0);
            if (hasNative)
                instrument->SetUseNativePlayer(native);
            // The marker for following the entry, or a value beyond 127 semitones either way,
            // leaves the transposition as it is.
            if (transposition != CMidiInstrument::kTranspositionFromEntry && transposition >= -127 &&
                transposition <= 127)
                instrument->SetTransposition(transposition);
            if (program != CMidiInstrument::kProgramFromEntry && program < 128)
                instrument->SetProgram(program);
            if (volume >= 0 && volume <= 127)
                instrument->SetVolume(volume);
            if (pan >= 0 && pan <= 127)
                instrument->SetPan(pan);
            if (hasMute)
                instrument->SetMute(muted);
            if (hasSolo)
                instrument->SetSolo(solo);
        }
    }
    // Records from before staves stored their own drum kits take the kits the reader holds.
    if (version >= kFirstVersionWithDrumKits)
        m_drumKits.Read(reader);
    else
        m_drumKits = reader.GetDrumKits();
    if (reader.FieldFits(2))
        reader.ReadIntVector(rows[RowMeasures]);
    // One empty slot per stored id, so that slot i belongs to id i when ResolveReference fills
    // them.
    m_measures.assign(rows[RowMeasures].size(), nullptr);
    // The search for measures starts at the first slot again.
    m_nextMeasureSlot = 0;
    if (reader.FieldFits(2))
        reader.ReadIntVector(rows[RowLongChunks]);
}

void CStaff::ResolveReference(CScoreObject* object) {
    // Id 0 is what Save writes for an empty slot, so an object with that id must not be matched
    // against the row.
    if (!object || object->GetId() == 0)
        return;
    const std::vector<PendingRow>& rows = PendingReferences();
    // A staff that was neither read nor given ids has no rows to look in.
    if (rows.size() < RowCount)
        return;
    const int32_t id = object->GetId();
    if (object->GetTag() == MakeTag("meas")) {
        auto* measure = dynamic_cast<CMeasure*>(object);
        const PendingRow& ids = rows[RowMeasures];
        // The slot that names the measure. References resolve in the order of the row, so it is mostly the
        // slot after the one taken last, and a long staff is not searched from its start for every measure.
        // When a row repeats an id, the earlier slot was met first: it holds the measure by now or refused it
        // for good (the tests below), so the later one refuses it as well.
        size_t slot = m_nextMeasureSlot;
        if (slot >= ids.size() || ids[slot] != id)
            slot = size_t(std::find(ids.begin(), ids.end(), id) - ids.begin());
        // An id missing from the row leaves slot at ids.size(), which means that the measure
        // belongs to another staff.
        if (!measure || slot == ids.size())
            return;
        m_nextMeasureSlot = slot + 1;
        // Taken only when the measure's record names this staff too, so that both sides of the link agree.
        const auto& measureRows = measure->PendingReferences();
        // A measure whose record gives no staff id is accepted; one that names a different staff
        // is refused.
        if (measureRows.size() > 1 && !measureRows[1].empty() && measureRows[1][0] != GetId())
            return;
        // Every slot that takes a measure links it to its staff: a measure linked elsewhere is in no slot
        // here.
        if (slot < m_measures.size() && !m_measures[slot] &&
            (measure->GetStaff() != this || IndexOfMeasure(measure) < 0)) {
            m_measures[slot] = measure;
            measure->SetStaffLink(this);
        }
    } else if (object->GetTag() == MakeTag("part")) {
        auto* part = dynamic_cast<CPart*>(object);
        // The staff keeps the part's system manager, not the part, and GetPart goes back through
        // it.
        if (part && id == rows[RowPart][0])
            m_systemManager = part->GetSystemManager();
    } else if (auto* data = dynamic_cast<CLongChunkData*>(object)) {
        // A spanning symbol the staff record names, whose own record names this staff; the first claim wins.
        if (!HasPendingReference(RowLongChunks, id) || data->GetPendingStaffId() != GetId())
            return;
        // Claim has to succeed before the list takes the object into a unique_ptr, or it could end
        // up with two owners.
        if (data->GetStaff() || !data->Claim())
            return;
        m_longChunks.emplace_back(data);
        data->m_staff = this;
    }
}

// The order matters: the slots are filled before the passes that walk the measures, and own
// instruments join the document's list. Keys and clefs are linked before the dynamics, whose pass
// ends by having the MIDI track apply the changes.
void CStaff::Update() {
    RepairMeasureSlots();
    RegisterVoiceInstruments();
    UpdatePedals();
    LinkKeysAndClefs();
    RelinkDynamics();
    // Inside an edit the track-name event changes through it, so that its undo takes the change back too.
    SyncTrackNameEvent(FindOpenEdit(*this));
}

// Does the first steps of Update and stops at the key chain, leaving out the clefs, pitch
// contexts, dynamics and track name.
void CStaff::UpdateBeforeSettle() {
    RepairMeasureSlots();
    RegisterVoiceInstruments();
    UpdatePedals();
    // The key chain only: it moves measures between key signatures, which the settle's chain starts from.
    ChainKeySignatures();
}

void CStaff::RepairMeasureSlots() {
    // Empty measure slots take this row's measure of their system, or a new one; a slot without a system is
    // dropped.
    if (m_systemManager) {
        // The index moves on only when a slot is filled, because an erased slot is replaced by the
        // one after it. Only existing slots are visited; systems beyond the end of the row get
        // theirs from FillMissingMeasures.
        for (size_t i = 0; i < m_measures.size();) {
            if (m_measures[i]) {
                ++i;
                continue;
            }
            CSystem* system = m_systemManager->GetSystem(int(i));
            if (!system) {
                m_measures.erase(m_measures.begin() + std::ptrdiff_t(i));
                continue;
            }
            // m_rowIndex must match the staff's present row here, or a measure of a neighbouring
            // staff would be taken.
            if (CMeasure* measure = system->GetMeasure(m_rowIndex)) {
                m_measures[i] = measure;
                measure->SetStaffLink(this);
            } else if (!CMeasure::SetSystemAndStaff(
                           std::make_unique<CMeasure>(TakeNextObjectId(GetIdCounter())), system, this)) {
                // If a new measure cannot be placed, the repair ends and the remaining empty slots
                // stay null.
                break;
            }
            ++i;
        }
    }
}

// ---- Spanning symbols
// -----------------------------------------------------------------------------------------

CLongChunkData* CStaff::GetLongChunk(int i) const {
    return i >= 0 && size_t(i) < m_longChunks.size() ? m_longChunks[size_t(i)].get() : nullptr;
}

// The staff takes ownership, so the object must come from new and have no other owner. When the
// call is refused, ownership stays with the caller.
void CStaff::AddLongChunkData(CLongChunkData* data) {
    // A data object in a staff's list (this one's or another's) has its owner already.
    if (!data || data->m_staff)
        return;
    m_longChunks.emplace_back(data);
    data->m_staff = this;
}

int CStaff::IndexOfLongChunkData(const CLongChunkData* data) const {
    for (size_t i = 0; i < m_longChunks.size(); ++i) {
        if (m_longChunks[i].get() == data)
            return int(i);
    }
    return -1;
}

void CStaff::MoveLongChunkData(const CLongChunkData* data, int index) {
    const int from = IndexOfLongChunkData(data);
    if (from < 0 || index < 0)
        return;
    // The index is the position the symbol ends up in, and one past the end means the last place.
    // Moving A to 2 in {A, B, C, D} first leaves {B, C, D} and then gives {B, C, A, D}.
    const int to = std::min(index, int(m_longChunks.size()) - 1);
    std::unique_ptr<CLongChunkData> held = std::move(m_longChunks[size_t(from)]);
    m_longChunks.erase(m_longChunks.begin() + from);
    m_longChunks.insert(m_longChunks.begin() + to, std::move(held));
}

std::unique_ptr<CLongChunkData> CStaff::RemoveLongChunkData(CLongChunkData* data) {
    auto found =
        std::find_if(m_longChunks.begin(), m_longChunks.end(),
                     [data](const std::unique_ptr<CLongChunkData>& held) { return held.get() == data; });
    if (found == m_longChunks.end())
        return nullptr;
    std::unique_ptr<CLongChunkData> removed = std::move(*found);
    m_longChunks.erase(found);
    // The link is cleared so that the symbol can be added to a staff again; AddLongChunkData
    // refuses one that still names a staff. The caller now owns it, and dropping the result
    // deletes it.
    removed->m_staff = nullptr;
    return removed;
}

CLongChunkData* CStaff::FindLongChunkData(int32_t id) const {
    for (const std::unique_ptr<CLongChunkData>& data : m_longChunks) {
        if (data->GetId() == id)
            return data.get();
    }
    return nullptr;
}

void CStaff::RefreshLongChunks() {
    // A rebuild never adds or removes data objects, but the list is walked by index all the same.
    for (size_t i = 0; i < m_longChunks.size(); ++i)
        m_longChunks[i]->RebuildPieces();
    // The MIDI track is updated once, after the last symbol has been rebuilt, and not once per
    // symbol.
    if (CMidiTrack* track = GetMidiTrack())
        track->ApplyChanges(true);
}

void CStaff::UpdateLongChunkPlayback() {
    for (size_t i = 0; i < m_longChunks.size(); ++i)
        m_longChunks[i]->UpdatePlayback();
}

void CStaff::ClearLongChunkHighlights() {
    for (const std::unique_ptr<CLongChunkData>& data : m_longChunks)
        data->ClearHighlight();
}

void CStaff::ReleaseSingleChordBeams(COperationTransaction* transaction) {
    ReleaseBeamsOfOneChord(transaction, false);
}

// Takes chords out of beams that have no more than one stem left. With selectedOnly, unselected
// chords keep such beams.
void CStaff::ReleaseBeamsOfOneChord(COperationTransaction* transaction, bool selectedOnly) {
    for (CMeasure* measure : m_measures) {
        // The null test in the loop condition passes over empty slots, and the chunk count is
        // asked again on every turn.
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
            for (int32_t slot = 0; event && slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                CDurationChunk* chord = event->GetVoiceChunk(slot);
                CBeamChunkData* beam =
                    chord && (!selectedOnly || chord->IsSelected()) ? chord->GetBeam() : nullptr;
                if (beam && beam->GetStemCount() <= 1)
                    beam->DeassociateWithUndo(transaction, chord);
            }
        }
    }
}

void CStaff::RebuildSpanningSymbols(COperationTransaction* transaction) {
    // Deleting a symbol takes it out of the list: the invalid ones are collected first.
    std::vector<CLongChunkData*> invalid;
    for (const std::unique_ptr<CLongChunkData>& data : m_longChunks) {
        data->RebuildPieces();
        // Asked after the rebuild, so that the answer is about the new pieces and not the old
        // ones.
        if (!data->IsValid())
            invalid.push_back(data.get());
    }
    for (CLongChunkData* data : invalid)
        data->DeleteWithUndo(transaction);
}

// ---- Score object behaviour
// -----------------------------------------------------------------------------------

void CStaff::SetInSelection(bool inSelection) {
    CScoreObject::SetInSelection(inSelection);
    // The mark is passed down, so it replaces the individual state of every measure in the row.
    for (CMeasure* measure : m_measures) {
        if (measure)
            measure->SetInSelection(inSelection);
    }
}

bool CStaff::UpdateInSelection() {
    const bool inSelection = std::any_of(m_measures.begin(), m_measures.end(), [](const CMeasure* measure) {
        return measure && measure->IsInSelection();
    });
    // The base class is called on purpose: the staff's own SetInSelection would pass the mark
    // down, and one selected measure would select the whole row.
    CScoreObject::SetInSelection(inSelection);
    return inSelection;
}

// The smallest number that every measure's divisions divide evenly: 4 and 6 give 12. A row without
// measures gives 1. The result can exceed INT32_MAX, so the caller has to test for that.
int64_t CStaff::CommonTimeMultiple() const {
    int64_t multiple = 1;
    for (const CMeasure* measure : m_measures) {
        if (!measure)
            continue;
        multiple = std::lcm(multiple, int64_t(measure->GetDivisions()));
        // A measure answers at most 2^31 - 1; once past that the result cannot be written anywhere, and
        // stopping keeps the product inside 64 bits.
        if (multiple > INT32_MAX)
            break;
    }
    return multiple;
}

// The table is not cleared here, so the caller must zero it beforehand and can collect the marks
// of several staves in one table.
void CStaff::MarkUsedKeys(uint8_t (&table)[128]) const {
    for (const CMeasure* measure : m_measures) {
        if (measure)
            measure->MarkUsedPitches(table);
    }
}
