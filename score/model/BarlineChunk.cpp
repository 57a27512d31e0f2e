/*
 * Holds the barline between two neighbouring systems, with its type, ending marks, repeat count
 * and jumps, and covers its loading, saving, drawing, dragging and deletion. Loading takes two
 * steps: Read puts the ids into pending rows, then ResolveReference turns the part and jump ids
 * into pointers, while the links to the systems are left to the systems. ReleaseFromSystem deletes
 * the barline once the last linked system lets go of it. The methods ending in WithUndo record an
 * operation while the transaction is recording and otherwise write the member directly; the two
 * ending setters then adjust the type as well.
 */
#include "score/model/BarlineChunk.h"

#include <algorithm>
#include <utility>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/JumpChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/undo/OpBarlineAltRepeatEnd.h"
#include "score/undo/OpBarlineAltRepeatNum.h"
#include "score/undo/OpBarlineParam.h"
#include "score/undo/OpSystemResize.h"
#include "score/undo/OperationTransaction.h"

CBarlineChunk::CBarlineChunk(int32_t id) : CChunk(MakeTag("brln"), id) {}

CBarlineChunk::CBarlineChunk(int32_t id, CPart* part, int32_t type)
    : CChunk(MakeTag("brln"), id), m_part(part), m_type(type) {}

CBarlineChunk::~CBarlineChunk() {
    // Both links are cleared before either system is called, so nothing that runs during those
    // calls can reach a system through this half-destroyed barline.
    CSystem* left = std::exchange(m_leftSystem, nullptr);
    CSystem* right = std::exchange(m_rightSystem, nullptr);
    if (left)
        left->ForgetBarline(this);
    if (right)
        right->ForgetBarline(this);
    // Each jump leaves the list as it is destroyed.
    while (!m_jumps.empty())
        m_jumps.back()->DetachFromBarline(true);
}

void CBarlineChunk::AttachToSystem(CSystem* system, int side) {
    if (!system)
        return;
    // The sides are mirrored: the barline at the left edge of a system has that system on its
    // right, so SideLeft fills m_rightSystem and the other side fills m_leftSystem.
    const bool asLeftBarline = side == SideLeft;
    // The system releases what it held on that side (destroying it when no other system keeps it) and takes
    // this barline; then the barline records the system on the matching side.
    system->SetBarline(asLeftBarline, this, nullptr);
    if (asLeftBarline)
        m_rightSystem = system;
    else
        m_leftSystem = system;
}

// Returns true only when the barline has deleted itself; the caller must not touch it after that.
// False means it still exists, either because another system holds it or because it was not linked
// to this system at all.
bool CBarlineChunk::ReleaseFromSystem(CSystem* system, RemovedObjectList* removed) {
    if (!system)
        return false;
    bool linked = false;
    if (m_leftSystem == system) {
        m_leftSystem = nullptr;
        linked = true;
    }
    if (m_rightSystem == system) {
        m_rightSystem = nullptr;
        linked = true;
    }
    system->ForgetBarline(this);
    // A barline that had no link to the given system is kept even when both its links are null, so
    // a stray call cannot destroy a barline that is not attached yet.
    if (!linked || m_leftSystem || m_rightSystem)
        return false;
    if (removed) {
        // The addresses are noted before the deletion, because the destructor empties the jump
        // list. The caller can then drop its own pointers to the barline and its jumps; they serve
        // only for comparison, not for access.
        removed->push_back(this);
        removed->insert(removed->end(), m_jumps.begin(), m_jumps.end());
    }
    delete this;
    return true;
}

bool CBarlineChunk::StartsRepeat() const {
    return m_type == TypeRepeatStart || m_type == TypeRepeatBoth || m_type == TypeDoubleRepeatStart ||
           m_type == TypeFinalRepeatStart;
}

int32_t CBarlineChunk::GetParam(int index) const {
    switch (index) {
    case ParamType:
        return m_type;
    case ParamHidden:
        return IsHidden() ? 1 : 0;
    case ParamLayoutMark:
        return m_layoutMark;
    case ParamRepeatCount:
        return m_repeatCount;
    default:
        return 0;
    }
}

// Stores the value unchecked, and an unknown index changes nothing. The limits apply at the file:
// a repeat count of 300 stays 300 in memory and is written as 255.
void CBarlineChunk::SetParam(int index, int32_t value) {
    switch (index) {
    case ParamType:
        m_type = value;
        break;
    case ParamHidden:
        SetHidden(value != 0);
        break;
    case ParamLayoutMark:
        m_layoutMark = value;
        break;
    case ParamRepeatCount:
        m_repeatCount = value;
        break;
    default:
        break;
    }
}

// Without a recording transaction the change takes effect at once and counts as done; otherwise
// the result tells whether the transaction took the operation.
bool CBarlineChunk::SetParamWithUndo(COperationTransaction* transaction, int index, int32_t value) {
    if (!IsRecording(transaction)) {
        SetParam(index, value);
        return true;
    }
    return transaction->Add(std::make_unique<COpBarlineParam>(this, index, value));
}

bool CBarlineChunk::SetEndingMaskWithUndo(COperationTransaction* transaction, int32_t mask) {
    bool done = true;
    if (IsRecording(transaction))
        done = transaction->Add(std::make_unique<COpBarlineAltRepeatNum>(this, mask));
    else
        SetEndingMask(mask);
    // The adjustment reads the stored ending members, so it has to come after the change of the
    // mask. Its own outcome is not part of the returned value.
    AdjustTypeToEnding(transaction);
    return done;
}

bool CBarlineChunk::SetEndingEndWithUndo(COperationTransaction* transaction, bool end) {
    bool done = true;
    if (IsRecording(transaction))
        done = transaction->Add(std::make_unique<COpBarlineAltRepeatEnd>(this, end));
    else
        SetEndingEnd(end);
    AdjustTypeToEnding(transaction);
    return done;
}

// An ending mark dictates the type: end and mask together give TypeRepeatEnd, a mask alone gives
// TypeSingle, and an end alone turns a single or double barline into TypeFinal but leaves other
// types as they are. With neither mark the type stays. For example, clearing the end of a barline
// that has both gives TypeSingle, and clearing the mask afterwards changes nothing more.
void CBarlineChunk::AdjustTypeToEnding(COperationTransaction* transaction) {
    if (m_endingEnd && m_endingMask != 0)
        SetParamWithUndo(transaction, ParamType, TypeRepeatEnd);
    else if (!m_endingEnd && m_endingMask != 0)
        SetParamWithUndo(transaction, ParamType, TypeSingle);
    else if (m_endingEnd && (m_type == TypeSingle || m_type == TypeDouble))
        SetParamWithUndo(transaction, ParamType, TypeFinal);
}

// The field order must match Read exactly. A missing system or part is written as id 0, which the
// reading side treats as no reference.
void CBarlineChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    (void)selectionOnly;
    writer.WriteU32(uint32_t(m_type));
    writer.WriteU32(m_leftSystem ? uint32_t(m_leftSystem->GetId()) : 0u);
    writer.WriteU32(m_rightSystem ? uint32_t(m_rightSystem->GetId()) : 0u);
    writer.WriteU32(m_part ? uint32_t(m_part->GetId()) : 0u);
    // At most 65535 jumps fit the count; the records saved after this one are limited the same way.
    const size_t jumpCount = std::min<size_t>(m_jumps.size(), UINT16_MAX);
    writer.WriteU16(uint16_t(jumpCount));
    for (size_t i = 0; i < jumpCount; ++i)
        writer.WriteU32(uint32_t(m_jumps[i]->GetId()));
    writer.WriteU32(uint32_t(m_endingMask));
    writer.WriteU8(m_endingEnd ? 1 : 0);
    // The count and the mark have one byte each in the record, so larger values are cut to 255 and
    // negative ones to 0 instead of wrapping.
    writer.WriteU8(uint8_t(std::clamp(m_repeatCount, 0, 255)));
    writer.WriteU8(uint8_t(std::clamp(m_layoutMark, 0, 255)));
    writer.WriteU8(IsHidden() ? 1 : 0);
}

void CBarlineChunk::Read(CZudReader& reader) {
    // The rows must exist before the ids are read, since the reads below write straight into their
    // slots by index.
    PrepareReferences();
    std::vector<PendingRow>& rows = PendingReferences();
    int32_t type = m_type;
    reader.ReadField(type);
    // The type selects drawing and palette entries: an unknown one reads as a single barline.
    m_type = type >= 0 && type <= TypeFinalRepeatStart ? type : TypeSingle;
    reader.ReadBE(rows[0][0], 4);
    reader.ReadBE(rows[0][1], 4);
    reader.ReadBE(rows[1][0], 4);
    if (reader.FieldFits(2))
        reader.ReadIntVector(rows[2]);
    reader.ReadField(m_endingMask);
    reader.ReadField(m_endingEnd);
    // Records of earlier versions have no byte for the repeat count. Reading one there would take
    // the next field instead, so the member keeps the value it has.
    if (reader.GetVersion() >= kFirstVersionWithRepeatCount)
        reader.ReadBE(m_repeatCount, 1);
    // The mark and the hidden flag stand at the end of the record and may be absent; each is read
    // only when a byte is left, and otherwise the member stays unchanged.
    if (reader.FieldFits(1)) {
        const int32_t mark = reader.ReadU8();
        // Only marks 0 to 2 are accepted, so a stored 3 or 255 reads as 0.
        m_layoutMark = mark <= 2 ? mark : 0;
    }
    if (reader.FieldFits(1))
        SetHidden(reader.ReadU8() != 0);
}

// Row 0 holds the left and right system ids, row 1 the part id and row 2 the jump ids, which start
// empty. Calling this again discards all ids gathered so far.
void CBarlineChunk::PrepareReferences() {
    std::vector<PendingRow>& rows = PendingReferences();
    rows.assign(3, PendingRow{});
    rows[0].assign(2, 0);
    rows[1].assign(1, 0);
}

void CBarlineChunk::ResolveReference(CScoreObject* object) {
    // The systems link themselves when they take the barline (CSystem::ResolveReference), so that both sides
    // agree; the barline takes its part and its jumps.
    const std::vector<PendingRow>& rows = PendingReferences();
    if (auto* jump = dynamic_cast<CJumpChunk*>(object)) {
        // Both records must name each other, and the first barline to take a jump keeps it.
        if (jump->GetId() != 0 && rows.size() > 2 && HasPendingReference(2, jump->GetId()) &&
            jump->GetPendingBarlineId() == GetId() && !jump->GetBarline() && jump->Claim())
            jump->AttachToBarline(this);
        return;
    }
    auto* part = dynamic_cast<CPart*>(object);
    // An id of 0 is refused, since a slot that was never filled also holds 0 and would match a
    // part without an id.
    if (part && rows.size() > 1 && !rows[1].empty() && part->GetId() != 0 && part->GetId() == rows[1][0])
        m_part = part;
}

// A null jump or one already in the list is ignored, so each jump is drawn, saved and listed once.
void CBarlineChunk::AddJump(CJumpChunk* jump) {
    if (jump && std::find(m_jumps.begin(), m_jumps.end(), jump) == m_jumps.end())
        m_jumps.push_back(jump);
}

void CBarlineChunk::RemoveJump(CJumpChunk* jump) {
    std::erase(m_jumps, jump);
}

CJumpChunk* CBarlineChunk::GetJumpAt(int32_t index) const {
    return index >= 0 && size_t(index) < m_jumps.size() ? m_jumps[size_t(index)] : nullptr;
}

CJumpChunk* CBarlineChunk::FindJumpById(int32_t id) const {
    for (CJumpChunk* jump : m_jumps) {
        if (jump->GetId() == id)
            return jump;
    }
    return nullptr;
}

CJumpChunk* CBarlineChunk::FindJumpOfKind(int32_t kind) const {
    for (CJumpChunk* jump : m_jumps) {
        if (jump->GetKind() == kind)
            return jump;
    }
    return nullptr;
}

// Sets the entry of each kind found to 1 and clears none, so one array can gather the kinds of
// several barlines. Kinds outside the array are skipped.
void CBarlineChunk::MarkJumpKinds(std::span<uint8_t> kinds) const {
    for (const CJumpChunk* jump : m_jumps) {
        const int32_t kind = jump->GetKind();
        if (kind >= 0 && size_t(kind) < kinds.size())
            kinds[size_t(kind)] = 1;
    }
}

void CBarlineChunk::DeleteJumpsWithUndo(COperationTransaction* transaction) {
    // Each deletion takes its jump out of the list.
    const std::vector<CJumpChunk*> jumps = m_jumps;
    for (CJumpChunk* jump : jumps)
        jump->DeleteWithUndo(transaction, 0);
}

void CBarlineChunk::BuildJumpHitRects(CChunkHitRectPool& pool, int32_t x, std::vector<int32_t>& hitRects,
                                      int32_t unit, bool lineStart, bool lineEnd) {
    for (CJumpChunk* jump : m_jumps)
        jump->BuildHitRect(pool, x, hitRects, unit, lineStart, lineEnd);
}

void CBarlineChunk::ClearHighlightWithJumps() {
    ClearHighlight();
    for (CJumpChunk* jump : m_jumps)
        jump->ClearHighlight();
}

void CBarlineChunk::AddPendingJumpId(int32_t id) {
    // Preparing resets every row, so it runs only while the jump row does not exist; otherwise the
    // ids added before would be lost.
    if (PendingReferences().size() < 3)
        PrepareReferences();
    PendingReferences()[2].push_back(id);
}

void CBarlineChunk::CollectObjects(std::vector<CScoreObject*>& list) {
    for (CJumpChunk* jump : m_jumps)
        jump->CollectObjects(list);
    list.push_back(this);
}

void CBarlineChunk::SaveExtraRecords(CZudWriter& writer, bool selectionOnly) {
    const size_t jumpCount = std::min<size_t>(m_jumps.size(), UINT16_MAX);
    for (size_t i = 0; i < jumpCount; ++i)
        m_jumps[i]->Save(writer, selectionOnly);
}

// Walks back from the system on the left, looking at the left barline of each system. Returns the
// mask of the barline that opens the ending closed here and stores that barline in start; the
// result is 0 and start null when this barline closes nothing or no opening is found. With
// barlines A (mask 1), B (no marks) and C (end), the call on C passes B and returns 1 with A.
int32_t CBarlineChunk::FindEndingStart(CBarlineChunk*& start) const {
    start = nullptr;
    if (!m_endingEnd)
        return 0;
    // A walk along links read from a file stops after as many steps as the grid has systems could ever take.
    int guard = 1 << 20;
    for (const CSystem* system = m_leftSystem; system && guard-- > 0; system = system->GetPrev()) {
        CBarlineChunk* barline = system->GetLeftBarline();
        if (!barline)
            continue;
        // The mask is tested before the end mark, because one barline can close an ending and open
        // the next: seen from the right, it is the opening that counts.
        if (barline->m_endingMask != 0) {
            start = barline;
            return barline->m_endingMask;
        }
        if (barline->m_endingEnd)
            return 0;
    }
    return 0;
}

// The search begins at the right barline of the system on the right, so an end mark on this
// barline itself is not taken: it closes the ending before it.
CBarlineChunk* CBarlineChunk::FindEndingEnd() const {
    if (m_endingMask == 0)
        return nullptr;
    // A walk along links read from a file stops after as many steps as the grid has systems could ever take.
    int guard = 1 << 20;
    for (const CSystem* system = m_rightSystem; system && guard-- > 0; system = system->GetNext()) {
        CBarlineChunk* barline = system->GetRightBarline();
        if (!barline)
            continue;
        // Here the end mark is tested first, the reverse of FindEndingStart: a barline that closes
        // this ending and opens another is still the end looked for. One that only opens another
        // means this ending has no end mark.
        if (barline->m_endingEnd)
            return barline;
        if (barline->m_endingMask != 0)
            return nullptr;
    }
    return nullptr;
}

// Joins the ending marks, keeps the larger repeat count and moves the jumps over, all without
// undo. Masks are combined bit by bit, so 1 and 2 give 3. The type, hidden flag and layout mark of
// this barline stay, and the other barline is not deleted.
void CBarlineChunk::MergeFrom(CBarlineChunk* other) {
    if (!other || other == this)
        return;
    m_endingMask |= other->m_endingMask;
    m_repeatCount = std::max(m_repeatCount, other->m_repeatCount);
    m_endingEnd = m_endingEnd || other->m_endingEnd;
    // Attaching takes each jump out of the other barline's list, so walk a copy.
    const std::vector<CJumpChunk*> jumps = other->m_jumps;
    for (CJumpChunk* jump : jumps)
        jump->AttachToBarline(this);
}

// Copies the type, the ending marks and the jumps; the repeat count, hidden flag and layout mark
// of the target are not touched here.
void CBarlineChunk::CopyPropertiesTo(CBarlineChunk* target, COperationTransaction* transaction) {
    if (!target || target == this)
        return;
    target->SetParamWithUndo(transaction, ParamType, m_type);
    target->SetEndingEndWithUndo(transaction, m_endingEnd);
    target->SetEndingMaskWithUndo(transaction, m_endingMask);
    const std::vector<CJumpChunk*> jumps = m_jumps;
    for (CJumpChunk* jump : jumps)
        jump->CopyToBarline(target, transaction);
}

// Removes the barline by merging the system on its right into the one on its left. A barline at
// the outer edge of the score has only one neighbour and is refused before anything changes. After
// a true result the barline must not be used.
bool CBarlineChunk::DeleteByJoiningSystems(COperationTransaction* transaction, bool keepPositions) {
    CSystem* left = m_leftSystem;
    CSystem* right = m_rightSystem;
    if (!left || !right)
        return false;
    DeleteJumpsWithUndo(transaction);
    SetEndingEndWithUndo(transaction, false);
    SetEndingMaskWithUndo(transaction, 0);
    SetParamWithUndo(transaction, ParamRepeatCount, 2);
    left->AbsorbNext(right, transaction, keepPositions);
    // The sum is formed in 64 bits and capped, so two huge stored widths cannot overflow; widths
    // of 400 and 300 give a joined system of 700. The right width must be read before that system
    // is deleted below.
    const int64_t width = int64_t(left->GetStoredWidth()) + right->GetStoredWidth();
    const int32_t joined = int32_t(std::min<int64_t>(width, INT32_MAX));
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpSystemResize>(left, joined));
    else
        left->SetWidthValue(joined);
    // The deletion of the right system also releases this barline; nothing of it is used afterwards.
    right->Delete(transaction);
    return true;
}

// A system id of 0 leaves its slot alone, so two calls can each supply one side: (5, 10, 0) and
// then (5, 0, 11) leave 10 on the left and 11 on the right. The part id is overwritten on every
// call.
void CBarlineChunk::SetPendingIds(int32_t partId, int32_t leftSystemId, int32_t rightSystemId) {
    if (PendingReferences().size() < 3)
        PrepareReferences();
    std::vector<PendingRow>& rows = PendingReferences();
    rows[1][0] = partId;
    if (leftSystemId != 0)
        rows[0][0] = leftSystemId;
    if (rightSystemId != 0)
        rows[0][1] = rightSystemId;
}

namespace {
// Palette commands of the barline types.
constexpr uint32_t kCommandBarline = 16456;
constexpr uint32_t kCommandDoubleBarline = 16457;
constexpr uint32_t kCommandEndingBarline = 16458;
constexpr uint32_t kCommandLeftRepeat = 16459;
constexpr uint32_t kCommandRightRepeat = 16460;
constexpr uint32_t kCommandDoubleRepeat = 16461;
// The ending tools and the jump tools.
constexpr uint32_t kCommandEndingStart = 16468;
constexpr uint32_t kCommandEndingEnd = 16469;
// The jump range 16462 to 16472 also encloses the two ending commands 16468 and 16469, so code
// that must tell them apart has to test for the ending commands first.
constexpr uint32_t kFirstJumpCommand = 16462;
constexpr uint32_t kLastJumpCommand = 16472;
constexpr uint32_t kCommandJumpExtra1 = 16559;
constexpr uint32_t kCommandJumpExtra2 = 16560;
// Tool-mode bits of the palette manager and the extra bit that makes a symbol match any tool.
constexpr uint32_t kBarModeInsert = 0x10;
constexpr uint32_t kBarModeDeleteGroup = 0x40;
constexpr uint32_t kBarModePaste = 0x1000;
constexpr uint32_t kBarModePasteReplace = 0x2000;
constexpr uint32_t kBarModeInsertAny = 0x10000;
constexpr uint32_t kBarModeProperties = 0x100000;
constexpr uint32_t kBarExtraMatchAll = 0x1;

// Relies on the six barline commands being consecutive, from 16456 to 16461; a barline command
// outside that run would need a test of its own.
bool IsBarlineTool(uint32_t command) {
    return command >= kCommandBarline && command <= kCommandDoubleRepeat;
}
} // namespace

uint32_t CBarlineChunk::GetPaletteCommandId() const {
    switch (m_type) {
    case TypeDouble:
        return kCommandDoubleBarline;
    case TypeFinal:
        return kCommandEndingBarline;
    // The three types that only open a repeat share one palette command, so the exact type cannot
    // be recovered from the command.
    case TypeRepeatStart:
    case TypeDoubleRepeatStart:
    case TypeFinalRepeatStart:
        return kCommandLeftRepeat;
    case TypeRepeatEnd:
        return kCommandRightRepeat;
    case TypeRepeatBoth:
        return kCommandDoubleRepeat;
    default:
        return kCommandBarline;
    }
}

// Draws the barline across the whole line of staves, then the measure number and the ending
// bracket. False means that nothing was drawn for this record.
bool CBarlineChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) {
    // The record of the line-start copy, and document settings "Number first measure" and "Appearance" of
    // the measure numbers (0 none, 1 at line starts, 2 at every barline).
    constexpr int32_t kFlagCopy = 0x40;
    constexpr int32_t kSettingNumberFirst = 8241;
    constexpr int32_t kSettingNumbering = 8243;
    if (!item)
        return false;
    const CStaffLine* staffLine = item->GetStaffLine();
    const CSystemLine* line = staffLine ? staffLine->GetSystemLine() : nullptr;
    if (!line || line->GetStaffLineCount() == 0)
        return false;
    const bool forced = extra != 0;
    // One stroke serves all staves of the line, so of the records on the different staves only the
    // one on the last staff draws; a forced call draws from whichever staff it is given.
    if (!forced && line->GetLastStaffLine() != staffLine)
        return false;
    const bool copy = (item->GetFlags() & kFlagCopy) != 0;
    const bool lineStart = !copy && m_rightSystem && line->GetSystem(0) == m_rightSystem;
    const bool lineEnd = m_leftSystem && line->GetLastSystem() == m_leftSystem;
    const int32_t type = GetParam(ParamType);

    painter.PushChunkColors(flags | 0x8, -1, 0);
    const CStaffLine* previous = painter.GetCurrentStaffLine();
    // The painter works from the first staff line with its origin moved to the barline's x. Staff
    // line, origin and colours are put back below, so no return may be added in between.
    painter.SetCurrentStaffLine(line->GetFirstStaffLine());
    painter.PushOrigin();
    painter.SetOriginX(ClampToInt32(int64_t(painter.GetOriginX()) + item->GetAnchor()));
    painter.DrawBarline(copy ? TypeRepeatStart : type, lineStart, lineEnd);

    const CMeasure* measure = m_rightSystem ? m_rightSystem->GetMeasure(0) : nullptr;
    const IPropertiesOwner* settings = measure ? measure->GetDocumentSettings() : nullptr;
    if (!copy && settings && m_rightSystem) {
        const int32_t numbering = settings->GetPreferenceInt(kSettingNumbering);
        const bool due = (numbering == 1 && lineStart) || numbering == 2;
        // A barline without a left system opens the score, and its number appears only when the
        // setting for the first measure is on.
        const bool allowed = m_leftSystem || settings->GetPreferenceInt(kSettingNumberFirst) != 0;
        const int32_t number = m_rightSystem->GetMeasureNumber();
        // The number belongs to the system on the right, which at a line end stands on another
        // line, so it is left out here. A barline that opens an ending shows no number either.
        if (due && allowed && number > 0 && !lineEnd && m_endingMask == 0)
            painter.DrawMeasureNumber(number);
    }
    const bool opensRepeat = type == TypeRepeatStart || type == TypeRepeatBoth ||
                             type == TypeDoubleRepeatStart || type == TypeFinalRepeatStart;
    // At a line start a barline that opens a repeat passes no ending mask. Its copy record, for
    // which lineStart is false, still passes the mask, so the ending is tied to the repeated sign
    // and not drawn at both places.
    const int32_t mask = lineStart && opensRepeat ? 0 : m_endingMask;
    painter.DrawEndings(lineStart, lineEnd, uint32_t(mask), copy ? false : m_endingEnd);

    painter.PopOrigin();
    if (previous)
        painter.SetCurrentStaffLine(previous);
    painter.PopChunkColors(1);
    // A forced redraw (a single barline repainted) repaints its jump symbols with it.
    if (forced)
        for (CJumpChunk* jump : m_jumps)
            if (jump)
                jump->Draw(painter, item, flags, 0);
    return true;
}

// The modes are tried in order: deleting, inserting, then pasting and properties. A delete command
// not handled in its block falls through, and the later mode bits still decide.
bool CBarlineChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                   uint32_t extra) const {
    (void)area;
    if (extra & kBarExtraMatchAll)
        return true;
    if (mode & kBarModeDeleteGroup) {
        if (command == 0 || IsBarlineTool(command))
            return m_leftSystem && m_rightSystem;
        if (command == kCommandEndingStart)
            return m_endingMask != 0;
        if (command == kCommandEndingEnd)
            return m_endingEnd;
    }
    if (mode & kBarModeInsert) {
        const bool tool = command == kCommandEndingStart || command == kCommandEndingEnd ||
                          (command >= kFirstJumpCommand && command <= kLastJumpCommand) ||
                          command == kCommandJumpExtra1 || command == kCommandJumpExtra2 ||
                          IsBarlineTool(command);
        if (tool)
            return true;
        if ((mode & kBarModeInsertAny) && command == 0)
            return true;
    }
    return (mode & (kBarModePaste | kBarModePasteReplace | kBarModeProperties)) != 0;
}

// Finds the system line that begins with the system on the right by searching all pages of the
// part. The part of that system is preferred, with the barline's own as a fallback. The line is
// null whenever the result is false.
bool CBarlineChunk::GetLineStart(CSystemLine*& line) const {
    line = nullptr;
    if (!m_rightSystem)
        return false;
    const CPart* part = m_rightSystem->GetPart();
    if (!part)
        part = m_part;
    if (!part)
        return false;
    for (const auto& page : part->GetPages()) {
        for (int l = 0; l < page->GetLineCount(); ++l) {
            CSystemLine* candidate = page->GetLine(l);
            if (candidate && candidate->GetColumnCount() > 0 &&
                candidate->GetFirstSystem() == m_rightSystem) {
                line = candidate;
                return true;
            }
        }
    }
    return false;
}

// PlaceInStaffLine stores these kinds as the point of a placement and HandleEditAction reads them
// back from there, so the two sets of constants must agree.
static_assert(CBarlineChunk::kDragLine == CChunkPlacement::kPointBarline);
static_assert(CBarlineChunk::kDragBoth == CChunkPlacement::kPointBarlineAlternate);

void CBarlineChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                     const CChunkHitRect* item) {
    // Record flags of the layout's barline records: the line's opening barline, its line end, a repeat copy.
    constexpr int32_t kRecordAtStart = 0x4;
    constexpr int32_t kRecordLineEnd = 0x8;
    constexpr int32_t kRecordCopy = 0x40;
    // Handle kind of barlines and the top line of the staff as a fine position code.
    constexpr int32_t kHandleKind = 2;
    constexpr int32_t kTopLine = 0x800800;
    // The opening barline of a line and the repeat copy get no drag handle.
    if (!item || (item->GetFlags() & (kRecordAtStart | kRecordCopy)) != 0)
        return;
    const int32_t index = pool.Allocate();
    CChunkPlacement* placement = pool.GetRecord(index);
    if (!placement)
        return;
    // The handle at a line end scales the whole line, while one inside the line shifts width
    // between the two systems beside it.
    const int32_t kind = (item->GetFlags() & kRecordLineEnd) ? kDragLine : kDragBoth;
    placement->Set(item->GetAnchor(), kTopLine, kHandleKind, this, kind);
    placement->SetFlags(CChunkPlacement::kFlagLineX);
    placements.push_back(index);
}

void CBarlineChunk::HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                                     COperationTransaction* transaction) {
    (void)verticalValue;
    const int32_t kind = placement ? placement->GetPoint() : 0;
    if (kind != kDragLine && kind != kDragBoth && kind != kDragRight)
        return;
    const CStaffLine* staffLine = placement->GetStaffLine();
    CSystemLine* line = staffLine ? staffLine->GetSystemLine() : nullptr;
    // A positive delta is a drag to the right, which widens the left system and narrows the right
    // one.
    int64_t delta = int64_t(x) - placement->GetX();
    // The columns keep the widths they were laid out with, so that the drag changes only what it moves.
    if (line)
        line->StoreColumnWidths(transaction);
    CSystem* left = m_leftSystem;
    CSystem* right = m_rightSystem;
    // Keeps both systems at least 1 wide. With widths 100 and 60, a drag of 80 is cut to 59 and
    // gives 159 and 1; a drag of -120 becomes -99 and gives 1 and 160.
    if (left && right) {
        const int64_t leftWidth = left->GetStoredWidth();
        const int64_t rightWidth = right->GetStoredWidth();
        if (rightWidth - delta <= 0)
            delta = rightWidth - 1;
        else if (leftWidth + delta <= 0)
            delta = 1 - leftWidth;
    }
    switch (kind) {
    case kDragLine:
        if (line)
            line->ScaleColumnWidths(transaction, ClampToInt32(delta));
        break;
    case kDragBoth:
        // What one system gains the other loses, so the total width and the barlines further along
        // the line stay where they are.
        if (left && right) {
            left->Resize(transaction, ClampToInt32(left->GetStoredWidth() + delta));
            right->Resize(transaction, ClampToInt32(right->GetStoredWidth() - delta));
        }
        break;
    default:
        // This kind changes only the system on the right and leaves the left width alone.
        if (right)
            right->Resize(transaction, ClampToInt32(right->GetStoredWidth() - delta));
        break;
    }
    CScore* score = m_part ? m_part->GetScore() : nullptr;
    // The parameter is written only when it differs from 0, so a drag adds no needless change to
    // the undo step.
    if (score && score->GetParam(0) != 0)
        score->SetParam(transaction, 0, 0);
}

// Several kinds share one type, for example 134, 136 and 143 all give TypeRepeatStart, so the
// mapping cannot be reversed. An unlisted kind gives a single barline, and TypeDoubleRepeatStart
// and TypeFinalRepeatStart never result.
int BarlineTypeOfKind(int kind) {
    switch (kind) {
    case 131:
    case 146:
        return CBarlineChunk::TypeDouble;
    case 132:
    case 133:
    case 142:
        return CBarlineChunk::TypeFinal;
    case 134:
    case 136:
    case 143:
        return CBarlineChunk::TypeRepeatStart;
    case 135:
    case 137:
    case 144:
        return CBarlineChunk::TypeRepeatEnd;
    case 138:
    case 139:
    case 140:
    case 145:
        return CBarlineChunk::TypeRepeatBoth;
    default:
        return CBarlineChunk::TypeSingle;
    }
}
