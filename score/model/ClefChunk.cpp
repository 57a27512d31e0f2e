/*
 * Implements the clef: its kind decides where middle C lies and so how staff positions turn into
 * pitches, and a tablature clef can also carry a pitch for each string. A clef sits in one measure
 * but is also linked to the measures that start or end under it and to the events that use it;
 * those links run both ways and must be cut together. Edits pass through an operation when the
 * transaction is recording and are applied directly otherwise. For display the clef creates hit
 * records, places a drag handle from them and draws itself from the record. Reading and writing
 * use the same field order, with the string pitches last.
 */
#include "score/model/ClefChunk.h"

#include <algorithm>
#include <limits>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/ScorePainter.h"
#include "score/model/ClefTables.h"
#include "score/model/StaffSelector.h"
#include "score/model/VeBaseChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "score/undo/OpClefChg.h"
#include "score/undo/OpClefDel.h"
#include "score/undo/OpClefIns.h"
#include "score/undo/OpClefTabStringPitch.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Per clef kind 1..11: the staff step of middle C (unused for percussion and tablature), the glyph and the
// step the glyph is drawn on, and the palette command that names it.
struct ClefKindInfo {
    int32_t middleCStep;
    bool hasMiddleC;
    int32_t glyph;
    int32_t drawStep;
    uint32_t command;
};

// Indexed by kind - 1, so the rows must stay in kind order. An octave variant moves middle C by 7
// steps: treble has -2, octave up -2 - 7 = -9 and octave down -2 + 7 = 5.
constexpr ClefKindInfo kKinds[11] = {
    {-2, true, 1, 2, 16447},  // treble
    {10, true, 2, 6, 16448},  // bass
    {2, true, 4, 2, 16449},   // mezzo-soprano C clef
    {4, true, 4, 4, 16450},   // alto C clef
    {6, true, 4, 6, 16451},   // tenor C clef
    {-9, true, 6, 2, 16452},  // treble, octave up
    {5, true, 7, 2, 16453},   // treble, octave down
    {3, true, 8, 6, 16454},   // bass, octave up
    {17, true, 9, 6, 16455},  // bass, octave down
    {0, false, 10, 4, 16553}, // percussion
    {0, false, 11, 6, 16447}, // tablature
};

// LookupKind comes first so that an unknown stored kind reads the treble row instead of indexing
// outside the table.
const ClefKindInfo& InfoOf(int32_t kind) {
    return kKinds[CClefChunk::LookupKind(kind) - 1];
}

// Palette commands of the clef tools.
constexpr uint32_t kFirstClefCommand = 16447;
// The percussion command 16553 lies outside this range, so it does not count as a clef tool in
// MatchesCommand.
constexpr uint32_t kLastClefCommand = 16455;

// Tool-mode bits and the extra bit that makes a symbol match any tool.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModeDeleteGroup = 0x40;
constexpr uint32_t kModeSelect = 0x100;
constexpr uint32_t kModeInsertAny = 0x10000;
constexpr uint32_t kExtraMatchAll = 0x1;

// Hit boxes of clefs run from staff step 9 down to step -1 (packed vertical positions); the drag handle sits
// on the middle line.
constexpr int32_t kHitTop = 0x8800900;
// Step -1 gives (0x88000 - 1) * 0x100 = 0x87fff00, just as step 9 gives (0x88000 + 9) * 0x100 =
// 0x8800900 for the top.
constexpr int32_t kHitBottom = 0x87fff00;
// The middle line is step 4: (0x8000 + 4) * 0x100 = 0x800400.
constexpr int32_t kHandleY = 0x800400;
constexpr int32_t kHandleKind = 2;
// Flags of a clef's hit record: it opens a staff line; clefs at position 0 are left out.
constexpr int32_t kFlagLineStart = 0x1;
constexpr int32_t kFlagSkipAtStart = 0x2;

// Undo label of deleting a clef.
constexpr uint32_t kLabelDeleteClef = 44071;

// A measure without a system gets the greatest index, so it sorts behind all placed measures.
int32_t SystemIndexOf(const CMeasure* measure) {
    const CSystem* system = measure ? measure->GetSystem() : nullptr;
    return system ? system->GetIndex() : std::numeric_limits<int32_t>::max();
}

} // namespace

CClefChunk::CClefChunk(int32_t id) : CMeasureChunk(kTag, id) {}

// Cuts the links while the lists still exist, so that no measure or event is left pointing at a
// dead clef.
CClefChunk::~CClefChunk() {
    ReleaseLinks();
}

// One shared clef with id 0, built on the first call. It is const because every caller gets the
// same object.
const CClefChunk& CClefChunk::GetDefaultClef() {
    static const CClefChunk defaultClef(0);
    return defaultClef;
}

void CClefChunk::ReleaseLinks() {
    // Each side is cleared through the measure or event so that both ends of every link go together; the
    // lists shrink as they are walked, so the loops take the last entry until none is left.
    while (!m_startingMeasures.empty()) {
        CMeasure* measure = m_startingMeasures.back();
        // The measure may have taken another clef in the meantime; only a link that still names
        // this clef may be cleared.
        if (measure->GetStartClef() == this)
            measure->SetStartClef(nullptr);
        // Done even when the measure no longer named this clef. Without it the entry could stay in
        // the list and the loop would not end.
        DetachMeasure(measure, false);
    }
    while (!m_endingMeasures.empty()) {
        CMeasure* measure = m_endingMeasures.back();
        if (measure->GetEndClef() == this)
            measure->SetEndClef(nullptr);
        DetachMeasure(measure, true);
    }
    while (!m_events.empty()) {
        CVeBaseChunk* event = m_events.back();
        if (event->GetOwnClef() == this)
            event->SetClef(nullptr);
        RemoveEvent(event);
    }
}

// Values outside 0..255 become treble, since the file stores the kind in one byte. A value such as
// 0 or 200 is kept as it is, and LookupKind treats it as treble when it is used.
void CClefChunk::SetKind(int32_t kind) {
    m_kind = kind >= 0 && kind <= 255 ? kind : int32_t(KindTreble);
    // The columns after the clef in its measure and the measures it starts read their pitches through it.
    if (CMeasure* measure = GetMeasure())
        measure->MarkPitchContextStale();
    for (CMeasure* measure : m_startingMeasures)
        measure->MarkPitchContextStale();
}

bool CClefChunk::SetKindWithUndo(COperationTransaction* transaction, int32_t kind) {
    if (!IsRecording(transaction))
        return SetClefKind(this, kind);
    return transaction->Add(std::make_unique<COpClefChg>(this, kind));
}

// Maps for use only; the stored kind does not change, so an unknown value read from a file is
// written back unaltered.
int32_t CClefChunk::LookupKind(int32_t kind) {
    return kind >= KindTreble && kind <= KindTablature ? kind : KindTreble;
}

// The word 0x8000 is staff step 0, so treble gives 0x7FFE and bass 0x800A. Clefs without a middle
// C give 0.
int32_t CClefChunk::GetMiddleCWord(int32_t kind) {
    const ClefKindInfo& info = InfoOf(kind);
    return info.hasMiddleC ? 0x8000 + info.middleCStep : 0;
}

// Counts diatonic steps with middle C at 35, which is 5 octaves of 7. In treble the word 0x8000
// gives 0x8000 - 0x7FFE + 35 = 37, two steps above middle C. The sum is made in 64 bits and then
// clamped so that extreme words cannot overflow.
int32_t CClefChunk::GetDiatonicIndex(int32_t word) const {
    const int64_t staffWord = StaffWordWithoutSelector(word);
    return ClampToInt32(staffWord - GetMiddleCWord(m_kind) + 35);
}

// The inverse of GetDiatonicIndex: step 2 in octave 5 gives 0x7FFE + 2 + 35 - 35 = 0x8000 in
// treble. The step is wrapped into 0..6 without touching the octave, so -1 counts as 6 of the same
// octave.
int32_t CClefChunk::GetPositionOfStep(int32_t step, int32_t octave) const {
    const int64_t stepInOctave = ((step % 7) + 7) % 7;
    return ClampToInt32(int64_t(GetMiddleCWord(m_kind)) + stepInOctave + 7 * int64_t(octave) - 35);
}

// A full clef is 3.5 heads wide and a small one half of that. Multiplying before dividing keeps
// the fraction: a head of 10 gives 35 and 17.
int32_t CClefChunk::GetClefWidth(int32_t headWidth, bool small) {
    return ClampToInt32(int64_t(headWidth) * 7 / (small ? 4 : 2));
}

int32_t CClefChunk::GetGlyph(int32_t kind) {
    return InfoOf(kind).glyph;
}

int32_t CClefChunk::GetDrawStep(int32_t kind) {
    return InfoOf(kind).drawStep;
}

void CClefChunk::SetTabStringPitch(int32_t index, int32_t pitch) {
    if (index < 0 || index >= kMaxStrings)
        return;
    // Setting a string beyond the end fills the gap with 0, and those entries then count as stored
    // pitches, not as defaults.
    if (m_stringPitches.size() <= size_t(index))
        m_stringPitches.resize(size_t(index) + 1, 0);
    // Held to 0..255 because each pitch is saved as one byte.
    m_stringPitches[size_t(index)] = std::clamp(pitch, 0, 255);
}

bool CClefChunk::SetTabStringPitchWithUndo(COperationTransaction* transaction, int32_t index, int32_t pitch) {
    if (!IsRecording(transaction)) {
        SetTabStringPitch(index, pitch);
        return true;
    }
    return transaction->Add(std::make_unique<COpClefTabStringPitch>(this, index, pitch));
}

// Only shortens the list; a negative or larger count changes nothing. A count of 0 removes the
// tuning, after which Draw shows the tablature glyph again.
void CClefChunk::TruncateTabStringPitches(int32_t count) {
    if (count >= 0 && size_t(count) < m_stringPitches.size())
        m_stringPitches.resize(size_t(count));
}

// A stored pitch wins. Any other string takes the default for the measure's line count, or for 5
// lines when the clef has no measure.
int32_t CClefChunk::GetTabStringPitch(int32_t index) const {
    if (index >= 0 && size_t(index) < m_stringPitches.size())
        return m_stringPitches[size_t(index)];
    const CMeasure* measure = GetMeasure();
    const int32_t lineCount = measure ? measure->GetParam(CMeasure::ParamLineCount) : 5;
    return GetDefaultStringPitch(lineCount, index);
}

// Updates only the clef's side of the link. The list holds each measure once and stays in system
// order: with systems 1 and 3 present, a measure of system 2 goes between them, and equal indices
// keep their order of arrival.
void CClefChunk::AttachMeasure(CMeasure* measure, bool asEnd) {
    if (!measure)
        return;
    std::vector<CMeasure*>& list = asEnd ? m_endingMeasures : m_startingMeasures;
    if (std::find(list.begin(), list.end(), measure) != list.end())
        return;
    const int32_t index = SystemIndexOf(measure);
    auto place = std::find_if(list.begin(), list.end(),
                              [index](const CMeasure* entry) { return SystemIndexOf(entry) > index; });
    list.insert(place, measure);
}

// Removes from the chosen list only, so a measure that both starts and ends under the clef needs
// two calls. A measure that is not listed is ignored.
void CClefChunk::DetachMeasure(CMeasure* measure, bool asEnd) {
    std::vector<CMeasure*>& list = asEnd ? m_endingMeasures : m_startingMeasures;
    list.erase(std::remove(list.begin(), list.end(), measure), list.end());
}

// AttachMeasure compares indices only at insertion, so a list needs sorting again once system
// indices have changed.
void CClefChunk::SortMeasuresBySystem(std::vector<CMeasure*>& measures) {
    std::stable_sort(measures.begin(), measures.end(), [](const CMeasure* a, const CMeasure* b) {
        return SystemIndexOf(a) < SystemIndexOf(b);
    });
}

void CClefChunk::AddEvent(CVeBaseChunk* event) {
    if (event && std::find(m_events.begin(), m_events.end(), event) == m_events.end())
        m_events.push_back(event);
}

void CClefChunk::RemoveEvent(CVeBaseChunk* event) {
    m_events.erase(std::remove(m_events.begin(), m_events.end(), event), m_events.end());
}

// Links are dropped only for a real move. A null measure or the present one goes straight to the
// base class with the links untouched.
bool CClefChunk::AttachToMeasure(CMeasure* measure) {
    if (!measure || measure == GetMeasure())
        return CMeasureChunk::AttachToMeasure(measure);
    // The measures and events of the old place get their clefs again when the staves relink.
    ReleaseLinks();
    return CMeasureChunk::AttachToMeasure(measure);
}

// Position 0 is reserved for clefs that already stand there: a clef at 480 dragged to -5 ends at
// 1, while one at 0 passes its new position on unchanged.
void CClefChunk::SetPositionWithUndo(COperationTransaction* transaction, int32_t position) {
    if (GetPosition() != 0 && position < 1)
        position = 1;
    CMeasureChunk::SetPositionWithUndo(transaction, position);
}

// Returns false and sets adjusted when the position comes too near a neighbour on the side of the
// move; otherwise adjusted is left untouched. With a head of 40 the gap is 40 + 10 = 50, so moving
// right to 170 before an event at 200 is cut back to 150.
bool CClefChunk::CheckPosition(int32_t position, int32_t& adjusted) const {
    const CMeasure* measure = GetMeasure();
    if (!measure)
        return true;
    // The head column of the measure as a position fraction, and a quarter of it again.
    const int32_t head = measure->GetMinimumGap();
    const int64_t gap = int64_t(head) + head / 4;
    static constexpr uint32_t kVerticalTag = MakeTag("vert");
    if (position > GetPosition()) {
        // Vertical events are tested before other clefs, and the first conflict found decides the
        // adjusted position.
        for (uint32_t tag : {kVerticalTag, kTag}) {
            const CMeasureChunk* next = measure->FindNextChunk(this, tag);
            if (next && next->GetPosition() - gap < position) {
                adjusted = ClampToInt32(next->GetPosition() - gap);
                return false;
            }
        }
        return true;
    }
    // Past this point the move goes left, so the nearest chunks before the clef set the limit, at
    // their position plus the gap.
    if (position == GetPosition())
        return true;
    for (uint32_t tag : {kVerticalTag, kTag}) {
        const CMeasureChunk* previous = measure->FindPrevChunk(this, tag);
        if (previous && previous->GetPosition() + gap > position) {
            adjusted = ClampToInt32(previous->GetPosition() + gap);
            return false;
        }
    }
    return true;
}

void CClefChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t x, int32_t headWidth,
                               std::vector<int32_t>& hitRects) {
    BuildHitRects(pool, x, headWidth, hitRects, 0);
}

void CClefChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t x, int32_t headWidth,
                               std::vector<int32_t>& hitRects, int32_t flags) {
    // At the start of a line x is already the place of the clef and the clef is full size.
    // Elsewhere x is only the origin to which the clef's own x is added, and the clef is small.
    const bool lineStart = (flags & kFlagLineStart) != 0;
    if (!lineStart) {
        if ((flags & kFlagSkipAtStart) && GetPosition() == 0)
            return;
        x = ClampToInt32(int64_t(GetX()) + x);
    }
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    const int32_t right = ClampToInt32(int64_t(x) + GetClefWidth(headWidth, !lineStart));
    // Set also links the record to this clef, so the clef can give it back to the pool when it
    // dies.
    record->Set(this, x, kHitTop, right, kHitBottom, x);
    record->SetFlags(flags);
    hitRects.push_back(index);
}

void CClefChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                  const CChunkHitRect* item) {
    // A clef that opens a staff line gets no handle; only one drawn inside the line can be
    // dragged.
    if (!item || (item->GetFlags() & kFlagLineStart))
        return;
    const int32_t index = pool.Allocate();
    CChunkPlacement* placement = pool.GetRecord(index);
    if (!placement)
        return;
    placement->Set(item->GetAnchor(), kHandleY, kHandleKind, this, CChunkPlacement::kPointClef);
    placements.push_back(index);
}

void CClefChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                           int32_t reserved, int32_t positionOffset) {
    (void)reserved;
    if (!target || !transaction)
        return;
    int64_t position = int64_t(positionOffset) + GetPosition();
    // Carries a position past the end over into the following measures: kPositionEnd + 5 becomes 5
    // in the next one, while exactly kPositionEnd stays. When the measures run out, nothing is
    // pasted.
    while (position > kPositionEnd) {
        target = target->GetNext();
        if (!target)
            return;
        position -= kPositionEnd;
    }
    const int32_t id = transaction->NewObjectId();
    CClefChunk* copy = InsertClefChunk(transaction, target, int32_t(position), id);
    if (!copy)
        return;
    pasteMap.Associate(GetId(), copy);
    // The insertion takes no kind, so kind and tuning follow as separate steps under the same
    // transaction.
    copy->SetKindWithUndo(transaction, m_kind);
    for (size_t i = 0; i < m_stringPitches.size(); ++i)
        copy->SetTabStringPitchWithUndo(transaction, int32_t(i), m_stringPitches[i]);
}

bool CClefChunk::UpdateInSelection() {
    // A clef counts as part of any selection around it; only its own selected flag is reported.
    SetInSelection(true);
    return IsSelected();
}

bool CClefChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t /*extra*/) {
    if (!item)
        return false;
    // Staff position words on the painter's current staff.
    constexpr int32_t kOwnStaff = 0x80000;
    painter.PushChunkColors(flags, -1, 0);
    const int32_t x = item->GetX1();
    // A tablature clef with a stored tuning shows the note name of each string instead of a glyph.
    // The names start at the lowest line and go up two steps per string; pitch 40 gives 40 % 12 =
    // 4, which is E.
    if (LookupKind(m_kind) == KindTablature && !m_stringPitches.empty()) {
        static constexpr const char* kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                   "F#", "G",  "G#", "A",  "A#", "B"};
        const CMeasure* measure = GetMeasure();
        const int32_t lines =
            measure ? std::clamp(measure->GetParam(CMeasure::ParamLineCount), 0, kMaxStrings) : 0;
        const int64_t lowest = measure ? measure->GetParam(CMeasure::ParamLineBase) : 0x8000;
        for (int32_t i = 0; i < lines; ++i) {
            const int32_t pitch = GetTabStringPitch(i);
            // Masked to 16 bits so that the position cannot spill into the staff bit added below.
            const int32_t word = ClampToInt32(lowest + 2 * int64_t(i)) & 0xFFFF;
            painter.DrawTabText(x, kOwnStaff | word, kNames[((pitch % 12) + 12) % 12]);
        }
    } else {
        const bool small = (item->GetFlags() & kFlagLineStart) == 0;
        painter.DrawClef(GetGlyph(m_kind), x, kOwnStaff | (0x8000 + GetDrawStep(m_kind)), small);
    }
    painter.PopChunkColors(1);
    return true;
}

uint32_t CClefChunk::GetPaletteCommandId() const {
    return InfoOf(m_kind).command;
}

bool CClefChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                uint32_t extra) const {
    (void)area;
    // Tested before the match-all bit, so these two kinds never match, whatever the mode.
    if (m_kind == KindPercussion || m_kind == KindTablature)
        return false;
    const bool clefTool = command >= kFirstClefCommand && command <= kLastClefCommand;
    if (extra & kExtraMatchAll)
        return true;
    if ((mode & kModeInsert) && clefTool)
        return true;
    if ((mode & kModeDeleteGroup) && (command == 0 || clefTool))
        return true;
    if (mode & kModeSelect)
        return true;
    // Insert mode without a particular tool matches only together with the insert-any bit: mode
    // 0x10010 with command 0 matches, mode 0x10 with command 0 does not.
    return (mode & kModeInsert) && (mode & kModeInsertAny) && command == 0;
}

bool CClefChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    (void)flag;
    if (!IsRecording(transaction)) {
        if (transaction)
            transaction->Begin(kLabelDeleteClef);
        // The clef may be destroyed here, so nothing after this call touches its members.
        const bool deleted = DeleteClefChunk(this);
        if (transaction)
            transaction->End();
        return deleted;
    }
    transaction->Begin(kLabelDeleteClef);
    // What the deletion's undo must give back (kind, visibility, tuning) is recorded first, so that the
    // re-created kind-1 clef gets it again.
    transaction->Add(std::make_unique<COpClefChg>(this, int32_t(KindTreble)));
    SetHiddenWithUndo(transaction, false);
    // Walks a copy, because the setter works on the clef's own list during the loop.
    const std::vector<int32_t> pitches = m_stringPitches;
    for (size_t i = 0; i < pitches.size(); ++i)
        SetTabStringPitchWithUndo(transaction, int32_t(i), pitches[i]);
    // Must be added last: the steps before it need a living clef, and undoing in reverse order
    // brings the clef back before its properties are restored.
    const bool deleted = transaction->Add(std::make_unique<COpClefDel>(this));
    transaction->End();
    return deleted;
}

// The fields must be read in the order WriteBody writes them: base part, kind, hidden flag, string
// count, pitches. The flag and the count are read only if they still fit in the record.
void CClefChunk::Read(CZudReader& reader) {
    CMeasureChunk::Read(reader);
    reader.ReadBE(m_kind, 1);
    if (reader.FieldFits(1))
        SetHidden(reader.ReadU8() != 0);
    // Cleared before the version test, so a record from before strings were stored ends with no
    // tuning and uses the defaults.
    m_stringPitches.clear();
    if (reader.GetVersion() >= kFirstVersionWithStrings && reader.FieldFits(1)) {
        const uint8_t count = reader.ReadU8();
        if (reader.Remaining() < count) {
            // A count that runs past the data: no strings, and the overrun tells the loader.
            reader.Skip(count);
            return;
        }
        m_stringPitches.reserve(count);
        for (uint8_t i = 0; i < count; ++i)
            m_stringPitches.push_back(reader.ReadU8());
    }
}

// SetKind and SetTabStringPitch keep their values within 0..255, so the narrowing to one byte
// loses nothing of what they stored.
void CClefChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CMeasureChunk::WriteBody(writer, selectionOnly);
    writer.WriteU8(uint8_t(m_kind));
    writer.WriteU8(IsHidden() ? 1 : 0);
    writer.WriteU8(uint8_t(m_stringPitches.size()));
    for (int32_t pitch : m_stringPitches)
        writer.WriteU8(uint8_t(pitch));
}

// The clef is looked up by id after either path, so a failed insertion shows up as null. The id
// must be unused in the measure, or the lookup could return a different chunk.
CClefChunk* InsertClefChunk(COperationTransaction* transaction, CMeasure* measure, int32_t position,
                            int32_t id) {
    if (!measure)
        return nullptr;
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpClefIns>(measure, position, id));
    else
        CreateClefChunk(measure, position, id);
    return dynamic_cast<CClefChunk*>(measure->FindChunkById(id));
}
