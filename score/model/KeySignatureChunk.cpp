/*
 * Ties one key to the measures that share it and passes key changes on to their pitch contexts and
 * MIDI partners. Measures point to the key signature and it lists them, sorted by system index so
 * that the first entry is where the key begins. Width and naturals are worked out against
 * m_previous, except at the start of a line, where the key is shown in full without naturals.
 * BuildHitRects stores the clef kind in the hit record, and Draw chooses the accidental positions
 * from it. Edits become operations when the transaction records and act directly otherwise.
 */
#include "score/model/KeySignatureChunk.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiScoreBuilder.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ScorePainter.h"
#include "score/model/ClefChunk.h"
#include "score/model/ClefTables.h"
#include "score/model/SignatureCommand.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "score/undo/OpHideKeySignature.h"
#include "score/undo/OpKeySignatureChg.h"
#include "score/undo/OpKeySignatureDel.h"
#include "score/undo/OpKeySignatureIns.h"
#include "score/undo/OperationTransaction.h"

namespace {

// A null measure or one without a system gets the highest index and so sorts behind the placed
// ones.
int SystemIndexOf(const CMeasure* measure) {
    const CSystem* system = measure ? measure->GetSystem() : nullptr;
    return system ? system->GetColumnIndex() : INT_MAX;
}

// Palette commands: C major, the sharp keys G to C# major, the flat keys F to Cb major.
constexpr uint32_t kCommandCMajor = 16482;
constexpr uint32_t kCommandFirstSharpKey = 16483;
constexpr uint32_t kCommandFirstFlatKey = 16490;
constexpr uint32_t kCommandLastKey = 16496;

// Hit boxes run from staff step 9 down to step -1 (packed vertical positions).
constexpr int32_t kHitTop = 0x8800900;
constexpr int32_t kHitBottom = 0x87fff00;
// Flag of a hit record at the start of a staff line.
constexpr int32_t kFlagLineStart = 0x1;

// Undo labels.
constexpr uint32_t kLabelChangeKeySignature = 44069;
constexpr uint32_t kLabelChangeVisibility = 44115;

} // namespace

CKeySignatureChunk::CKeySignatureChunk(int32_t id) : CChunk(kTag, id) {}

// Neighbour links are cleared only where they still lead here, so a link already moved to another
// key signature survives.
CKeySignatureChunk::~CKeySignatureChunk() {
    if (m_previous && m_previous->m_next == this)
        m_previous->m_next = nullptr;
    if (m_next && m_next->m_previous == this)
        m_next->m_previous = nullptr;
    // Emptied first, so that no measure reaches a dying key signature through the list.
    std::vector<CMeasure*> measures = std::move(m_measures);
    m_measures.clear();
    for (CMeasure* measure : measures) {
        // AddMeasureUnsorted lists measures without linking them, so a listed measure may point to
        // another key signature, and that link must stay.
        if (measure && measure->GetKeySignature() == this) {
            measure->SetKeySignatureLink(nullptr);
            // The measure's MIDI partner no longer has a key of its own.
            if (auto* partner = dynamic_cast<CMidiMeasure*>(measure->GetCounterpart()))
                partner->RemoveKeySignature();
        }
    }
}

int32_t CKeySignatureChunk::GetSignedKey() const {
    if (m_kind == kSharps)
        return GetEffectiveCount();
    if (m_kind == kFlats)
        return -GetEffectiveCount();
    return 0;
}

void CKeySignatureChunk::SetKey(int32_t count, uint8_t kind, uint8_t mode) {
    // The count is held to what a byte can store, so 300 becomes 255 instead of wrapping to 44.
    m_count = uint8_t(std::clamp(count, 0, 255));
    m_kind = kind;
    m_mode = mode != 0 ? 1 : 0;
    // The measures' pitch contexts start from the key; their MIDI partners take the new key and re-derive
    // their notes.
    for (CMeasure* measure : m_measures) {
        if (measure)
            measure->MarkPitchContextStale();
        auto* partner = measure ? dynamic_cast<CMidiMeasure*>(measure->GetCounterpart()) : nullptr;
        if (!partner)
            continue;
        // The new key goes in first, so that ApplyChanges does not work from the old one.
        ApplyKeySignature(measure, partner);
        partner->MarkChanged(false);
        partner->ApplyChanges(true);
    }
}

bool CKeySignatureChunk::ChangeWithUndo(COperationTransaction* transaction, int32_t count, uint8_t kind,
                                        uint8_t mode) {
    if (!IsRecording(transaction))
        return SetKeySignatureKey(this, count, kind, mode);
    return transaction->Add(std::make_unique<COpKeySignatureChg>(this, count, kind, mode));
}

bool CKeySignatureChunk::HideWithUndo(COperationTransaction* transaction, bool hidden) {
    if (!IsRecording(transaction)) {
        SetHidden(hidden);
        return true;
    }
    transaction->Begin(kLabelChangeVisibility);
    const bool added = transaction->Add(std::make_unique<COpHideKeySignature>(this, hidden));
    transaction->End();
    return added;
}

// A new entry goes to the end of the list, so Update follows to restore the order. Adding a
// measure twice lists it once but still refreshes its link and its partner's key.
void CKeySignatureChunk::AddMeasure(CMeasure* measure) {
    if (!measure)
        return;
    measure->SetKeySignatureLink(this);
    if (std::find(m_measures.begin(), m_measures.end(), measure) == m_measures.end())
        m_measures.push_back(measure);
    Update();
    if (auto* partner = dynamic_cast<CMidiMeasure*>(measure->GetCounterpart()))
        ApplyKeySignature(measure, partner);
}

// Leaves the measure's link and the list order alone: until Update has run, the first entry need
// not be where the key begins.
void CKeySignatureChunk::AddMeasureUnsorted(CMeasure* measure) {
    if (measure && std::find(m_measures.begin(), m_measures.end(), measure) == m_measures.end())
        m_measures.push_back(measure);
}

// The measure's link and its partner's key are cleared only if the measure still points here, but
// the list entry goes in either case. With deleteWhenEmpty the object deletes itself once no
// measure is left, so the caller must not use it afterwards unless others remain.
void CKeySignatureChunk::RemoveMeasure(CMeasure* measure, bool deleteWhenEmpty, RemovedObjectList* removed) {
    if (measure && measure->GetKeySignature() == this) {
        measure->SetKeySignatureLink(nullptr);
        if (auto* partner = dynamic_cast<CMidiMeasure*>(measure->GetCounterpart()))
            partner->RemoveKeySignature();
    }
    m_measures.erase(std::remove(m_measures.begin(), m_measures.end(), measure), m_measures.end());
    Update();
    if (deleteWhenEmpty && m_measures.empty()) {
        if (removed)
            removed->push_back(this);
        delete this;
    }
}

void CKeySignatureChunk::ReleaseFollowingMeasures() {
    if (m_measures.size() < 2)
        return;
    // A copy is walked because RemoveMeasure erases from m_measures, which would invalidate
    // iterators into it. The first measure stays, so the key signature is not left empty.
    const std::vector<CMeasure*> following(m_measures.begin() + 1, m_measures.end());
    for (CMeasure* measure : following)
        RemoveMeasure(measure, false, nullptr);
}

// The sort is stable, so measures with equal indexes, such as those without a system, keep their
// order in the list.
void CKeySignatureChunk::Update() {
    std::stable_sort(m_measures.begin(), m_measures.end(), [](const CMeasure* a, const CMeasure* b) {
        return SystemIndexOf(a) < SystemIndexOf(b);
    });
}

// Against the same kind only the surplus is cancelled: going from four sharps to two needs 2
// naturals, from two to four none. A change of kind cancels the whole earlier key, so two sharps
// after three flats need 3.
int32_t CKeySignatureChunk::GetNaturalCount() const {
    if (!m_previous)
        return 0;
    if (m_previous->m_kind == m_kind)
        return std::max(m_previous->GetEffectiveCount() - GetEffectiveCount(), 0);
    return m_previous->GetEffectiveCount();
}

// A relative width includes the naturals and is 0 when the previous key is repeated. With unit 10,
// two sharps after four take 10 * (2 + 2) + 5 = 45, or 25 when not relative. A key without
// accidentals still gets the half unit.
int32_t CKeySignatureChunk::GetWidth(int32_t unit, bool relative) const {
    if (relative && m_previous && m_previous->m_kind == m_kind &&
        m_previous->GetEffectiveCount() == GetEffectiveCount())
        return 0;
    const int64_t accidentals = int64_t(relative ? GetNaturalCount() : 0) + GetEffectiveCount();
    const int64_t width = int64_t(unit) * accidentals + unit / 2;
    return int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

std::vector<uint16_t> CKeySignatureChunk::GetNaturalPositions(int32_t clefKind) const {
    const int32_t kind = CClefChunk::LookupKind(clefKind);
    const int32_t naturals = GetNaturalCount();
    if (naturals < 1 || kind == CClefChunk::KindPercussion || kind == CClefChunk::KindTablature)
        return {};
    // A natural count of at least 1 implies a previous key, so m_previous is not null here. The
    // row is chosen by the previous key's kind, because its accidentals are the ones being
    // cancelled.
    const KeySignaturePositions& row = GetKeySignaturePositions(kind, m_previous->IsFlats());
    // Against a key of the same kind the naturals cancel the accidentals beyond the own count.
    const int32_t first = m_previous->m_kind == m_kind ? GetEffectiveCount() : 0;
    std::vector<uint16_t> positions;
    for (int32_t i = first; i < first + naturals && i < kMaxCount; ++i)
        positions.push_back(row[size_t(i)]);
    return positions;
}

std::vector<uint16_t> CKeySignatureChunk::GetAccidentalPositions(int32_t clefKind) const {
    const int32_t kind = CClefChunk::LookupKind(clefKind);
    if (kind == CClefChunk::KindPercussion || kind == CClefChunk::KindTablature)
        return {};
    const KeySignaturePositions& row = GetKeySignaturePositions(kind, IsFlats());
    return std::vector<uint16_t>(row.begin(), row.begin() + GetEffectiveCount());
}

// Writes only the altered letters, in each octave of seven entries. The other entries keep what
// the table held, so the caller decides the starting state.
void CKeySignatureChunk::ApplyToAccidentalTable(AccidentalTable& table) const {
    const bool sharps = m_kind == kSharps;
    const int32_t* order = sharps ? kSharpOrder : kFlatOrder;
    const int8_t alteration = sharps ? 1 : -1;
    const int32_t count = GetEffectiveCount();
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t octave = 0; octave < kAccidentalTableSize / 7; ++octave)
            table[size_t(AccidentalTableIndex(octave, order[i]))] = alteration;
    }
}

void CKeySignatureChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t x, int32_t unit,
                                       std::vector<int32_t>& hitRects, int32_t flags, int32_t clefKind) {
    // A key repeated inside a line has width 0 and so gets no record; at a line start the full
    // width is used and the key is shown again.
    const int32_t width = GetWidth(unit, (flags & kFlagLineStart) == 0);
    if (width == 0)
        return;
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    const int32_t right = int32_t(std::clamp<int64_t>(int64_t(x) + width, INT32_MIN, INT32_MAX));
    record->Set(this, x, kHitTop, right, kHitBottom, x);
    record->SetFlags(flags);
    record->SetValue(clefKind);
    hitRects.push_back(index);
}

bool CKeySignatureChunk::HasSelection(uint32_t tag) const {
    (void)tag;
    return IsSelected();
}

void CKeySignatureChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap) {
    if (!target || !transaction)
        return;
    CKeySignatureChunk* keySignature = target->GetKeySignature();
    // A key signature that began earlier is shared with measures before the target, so changing it
    // would change them too; a new one is inserted at the target instead.
    if (!keySignature || !keySignature->IsFirstMeasure(target))
        keySignature = InsertKeySignature(transaction, transaction->NewObjectId(), target);
    if (!keySignature)
        return;
    pasteMap.Associate(GetId(), keySignature);
    keySignature->ChangeWithUndo(transaction, m_count, m_kind, m_mode);
}

uint32_t CKeySignatureChunk::GetPaletteCommandId() const {
    // The palette names keys by the stored count: a damaged count above 7 shows as C major.
    if (m_count == 0 || m_count > kMaxCount)
        return kCommandCMajor;
    // Three flats give 16490 + 3 - 1 = 16492. Any kind other than flats is numbered as sharps.
    return (m_kind == kFlats ? kCommandFirstFlatKey : kCommandFirstSharpKey) + m_count - 1;
}

bool CKeySignatureChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags,
                              int32_t /*extra*/) {
    if (!item)
        return false;
    const int32_t clefKind = item->GetValue() != 0 ? CClefChunk::LookupKind(item->GetValue()) : 1;
    if (clefKind == CClefChunk::KindPercussion || clefKind == CClefChunk::KindTablature)
        return false;
    // Staff position words on the painter's current staff.
    constexpr int32_t kOwnStaff = 0x80000;
    // The table words have 16 bits, so 0x80000 sets a bit above them and alters none of theirs.
    auto onStaff = [](const std::vector<uint16_t>& words) {
        std::vector<int32_t> positions;
        positions.reserve(words.size());
        for (uint16_t word : words)
            positions.push_back(kOwnStaff | word);
        return positions;
    };
    // Naturals are left out at a line start, where the record's width made no room for them.
    const std::vector<int32_t> naturals = (item->GetFlags() & kFlagLineStart) == 0
                                              ? onStaff(GetNaturalPositions(clefKind))
                                              : std::vector<int32_t>{};
    const std::vector<int32_t> accidentals = onStaff(GetAccidentalPositions(clefKind));
    if (IsHidden())
        flags |= 0x10;
    painter.PushChunkColors(flags, -1, 0);
    painter.DrawKeySignature(item->GetX1(), m_kind, naturals, accidentals);
    painter.PopChunkColors(1);
    return true;
}

bool CKeySignatureChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                        uint32_t extra) const {
    (void)area;
    const bool keyTool = command >= kCommandCMajor && command <= kCommandLastKey;
    return MatchesSignatureCommand(keyTool, mode, command, extra);
}

bool CKeySignatureChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    (void)flag;
    if (transaction)
        transaction->Begin(kLabelChangeKeySignature);
    bool deleted;
    if (IsRecording(transaction)) {
        // Recorded before the deletion so that undoing it gives the re-created key signature its key and
        // visibility back.
        ChangeWithUndo(transaction, m_count, m_kind, m_mode);
        HideWithUndo(transaction, false);
        deleted = transaction->Add(std::make_unique<COpKeySignatureDel>(this));
    } else {
        // Only the local result is used from here on, since the chunk may no longer exist.
        deleted = DeleteKeySignatureChunk(this);
    }
    if (transaction)
        transaction->End();
    return deleted;
}

void CKeySignatureChunk::Read(CZudReader& reader) {
    CChunk::Read(reader);
    reader.ReadField(m_kind);
    reader.ReadField(m_count);
    // Mode and hidden flag are each read only if the record still has room; otherwise they stay as
    // they were.
    if (reader.FieldFits(1))
        m_mode = reader.ReadU8() != 0 ? 1 : 0;
    if (reader.FieldFits(1))
        SetHidden(reader.ReadU8() != 0);
}

void CKeySignatureChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    (void)selectionOnly;
    // The order must match Read. The count is written as stored, not as the effective count, so an
    // out-of-range one is kept through a save.
    writer.WriteU8(m_kind);
    writer.WriteU8(m_count);
    writer.WriteU8(m_mode);
    writer.WriteU8(IsHidden() ? 1 : 0);
}

CKeySignatureChunk* InsertKeySignature(COperationTransaction* transaction, int32_t id, CMeasure* measure) {
    if (!measure)
        return nullptr;
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpKeySignatureIns>(measure, id));
    else
        CreateKeySignatureChunk(measure, id);
    // Read back from the measure, so the result is whichever key signature the measure is linked
    // to after the call.
    return measure->GetKeySignature();
}
