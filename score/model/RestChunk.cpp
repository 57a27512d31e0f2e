/*
 * Implements a rest: its insertion, copying, moving, layout, hit testing, drawing, deletion and
 * storage. The position word holds a staff selector and a staff step, and bounds, hit areas and
 * placements use the same value times 256. Layout creates one hit area for the glyph and, off
 * tablature, another for a fermata; the flags on those areas later tell drawing, palette lookup
 * and deletion which part is meant. Edits go through the WithUndo methods, which record an
 * operation when the transaction is recording and otherwise change the rest directly.
 */
#include "score/model/RestChunk.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/ScorePainter.h"
#include "score/model/HitAreas.h"
#include "score/model/StaffSelector.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/undo/OpRestBasePitch.h"
#include "score/undo/OpStemDel.h"
#include "score/undo/OpStemIns.h"
#include "score/undo/OperationTransaction.h"

namespace {

// One staff step in the fine vertical unit of bounds and hit areas.
constexpr int64_t kStep = 256;

// Palette tools: the rest of each note value (codes 1..9), the quarter rest for any other code, the dots
// and the fermata, the tuplets and the tool-mode bits of the palette manager.
constexpr uint32_t kToolFirstRest = 16422;
constexpr uint32_t kToolLastRest = 16430;
constexpr uint32_t kToolAnyRest = 16403;
constexpr uint32_t kToolDot = 16432;
constexpr uint32_t kToolDoubleDot = 16433;
constexpr uint32_t kToolFermata = 16439;
constexpr uint32_t kToolFirstTuplet = 16498;
constexpr uint32_t kToolLastTuplet = 16503;
constexpr uint32_t kToolSeptuplet = 16561;
// Insert mode is tested before filter mode, so when both bits are set only the insert rules for
// tools apply.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModeFilter = 0x40;
constexpr uint32_t kModeSelect = 0x100;
constexpr uint32_t kModeSelectMore = 0x400;
constexpr uint32_t kModeInsertAny = 0x10000;
constexpr uint32_t kModeProperties = 0x100000;
constexpr uint32_t kExtraMatchAll = 0x1;
// Drawing state flags: on a staff line that shows hidden symbols; hidden.
constexpr uint32_t kDrawHiddenShown = 0x2000;
constexpr uint32_t kDrawHidden = 0x10;
// Program preference 72: note values are printed on tablature staves.
constexpr int32_t kPreferencePrintNoteValues = 72;

// Extent of each note value's rest glyph in staff steps below and above its position, and the base column
// width in quarters of the displaced-head width; index 0 serves every code outside 1..9.
struct tagRestExtent {
    int32_t below;
    int32_t above;
    // Four quarters make one column, so a whole rest with 8 is two columns wide.
    int32_t width;
};

constexpr tagRestExtent kRestExtents[10] = {
    {2, 2, 2},                       // any other code
    {2, 2, 6}, {0, 2, 8}, {0, 2, 8}, // breve, whole, half
    {2, 3, 4}, {2, 2, 4}, {3, 2, 4}, // quarter, eighth, sixteenth
    {3, 4, 6}, {3, 4, 6}, {5, 4, 6}, // thirty-second .. hundred-twenty-eighth
};

// The range check keeps an unexpected code from indexing outside the table.
const tagRestExtent& ExtentOf(int noteValue) {
    return noteValue >= 1 && noteValue <= 9 ? kRestExtents[noteValue] : kRestExtents[0];
}

} // namespace

CRestChunk::CRestChunk(int32_t id, int noteValue, int dots) : CDurationChunk(kTag, id, noteValue, dots) {}

CRestChunk* CRestChunk::InsertRestChunk(COperationTransaction* transaction, CVerticalEventChunk* event,
                                        int32_t voice, int noteValue) {
    if (!transaction || !event)
        return nullptr;
    // The id is drawn before the insertion so that both branches create the chunk under it and the
    // lookup at the end can find it. A refused insertion yields null.
    const int32_t id = transaction->NewObjectId();
    bool inserted = false;
    if (IsRecording(transaction))
        inserted = transaction->Add(std::make_unique<COpStemIns>(event, voice, kTag, noteValue, id));
    else
        inserted = InsertDurationChunk(event, voice, kTag, noteValue, id);
    return inserted ? dynamic_cast<CRestChunk*>(event->FindChildById(id)) : nullptr;
}

void CRestChunk::PasteCopy(CVerticalEventChunk* target, int32_t voice, COperationTransaction* transaction,
                           PasteMap& pasteMap, int32_t flags) {
    (void)flags;
    // Only the note value goes into the insertion; the other properties follow one by one through
    // the same transaction, so a recording transaction can take them back together with the new
    // rest.
    CRestChunk* copy = InsertRestChunk(transaction, target, voice, GetNoteValue());
    if (!copy)
        return;
    // The copy is entered under the source's id, which lets the rest of the paste find the
    // counterpart of this rest.
    pasteMap.Associate(GetId(), copy);
    copy->SetDotsWithUndo(transaction, GetDots(), false);
    copy->SetLayoutVoiceWithUndo(transaction, GetLayoutVoice());
    copy->SetFermataWithUndo(transaction, GetFermata());
    copy->SetParamWithUndo(transaction, ParamFermataPercentage, GetFermataPercentage());
    copy->SetPositionWithUndo(transaction, m_positionWord);
}

void CRestChunk::SetPositionWithUndo(COperationTransaction* transaction, int32_t word) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpRestBasePitch>(this, word));
    else
        SetPosition(word);
}

void CRestChunk::ShiftPitchWithUndo(COperationTransaction* transaction, int32_t steps) {
    // The sum is formed in 64 bits and clamped, because a large shift could overflow a 32-bit
    // word.
    SetPositionWithUndo(transaction, ClampToInt32(int64_t(m_positionWord) + steps));
}

int32_t CRestChunk::GetUpperBound() const {
    // Leaving the selector bits aside, a quarter rest at step 10 reaches 3 steps up, so the bound
    // is (10 + 3) * 256 = 3328. Its lower bound is (10 - 2) * 256 = 2048.
    return ClampToInt32((int64_t(m_positionWord) + ExtentOf(GetNoteValue()).above) * kStep);
}

int32_t CRestChunk::GetLowerBound() const {
    return ClampToInt32((int64_t(m_positionWord) - ExtentOf(GetNoteValue()).below) * kStep);
}

int32_t CRestChunk::GetBaseColumnWidth(int noteValue) {
    return ExtentOf(noteValue).width;
}

int32_t CRestChunk::GetColumnWidth() const {
    // Both terms are in quarters of a column, so they can be added directly.
    return GetBaseColumnWidth(GetNoteValue()) + GetColumnShift();
}

bool CRestChunk::IsOnUpperStaff() const {
    return (m_positionWord & kStaffSelectorMask) == kStaffSelectorAbove;
}

bool CRestChunk::IsOnLowerStaff() const {
    return (m_positionWord & kStaffSelectorMask) == kStaffSelectorBelow;
}

bool CRestChunk::IsOnOwnStaff() const {
    return (m_positionWord & kStaffSelectorMask) == kStaffSelectorOwn;
}

void CRestChunk::LayoutHorizontally(CChunkHitRectPool& pool, int32_t parentIndex, int32_t headWidth,
                                    int32_t xOffset, std::vector<int32_t>& hitRects) {
    const CVerticalEventChunk* owner = GetVerticalEvent();
    const CMeasure* measure = owner ? owner->GetMeasure() : nullptr;
    // A column is the head width plus an eighth: a head width of 16 gives 18.
    const int64_t column = int64_t(headWidth) * 9 / 8;
    const int64_t x = int64_t(owner ? owner->GetX() : 0) + xOffset;

    if (measure && measure->IsTablature()) {
        // The string lines of the measure, as own-staff words.
        const int64_t lineCount = std::max(measure->GetParam(CMeasure::ParamLineCount), 1);
        // The line base may carry another selector, so it is stripped and replaced by that of the
        // own staff.
        const int64_t lowest =
            StaffWordWithoutSelector(measure->GetParam(CMeasure::ParamLineBase)) | kStaffSelectorOwn;
        // Neighbouring lines are two steps apart, so six lines span 10 steps. The minimum count of
        // one keeps the top from falling below the lowest line.
        const int64_t top = lowest + 2 * (lineCount - 1);
        int64_t low = lowest * kStep;
        int64_t high = top * kStep;
        // The area grows by five steps on the side of the rhythm mark: upwards for voice 0,
        // downwards for the others. Drawing passes the same voice test to the painter.
        if (GetVoice() == 0)
            high += 5 * kStep;
        else
            low -= 5 * kStep;
        const int32_t index =
            AddHitArea(pool, this, x - column / 2, low, x + column / 2, high, x, 0, hitRects);
        JoinHitArea(pool, parentIndex, index);
        // Leaving here means a fermata gets no hit area on tablature.
        return;
    }

    // With a column of 18 and a shift of 2, an eighth rest begins at x + 9 and, being 4 quarters
    // wide, ends at x + 27.
    int64_t left = x + column * GetColumnShift() / 4;
    int64_t right = left + column * GetBaseColumnWidth(GetNoteValue()) / 4;
    // A whole rest alone in its event stands one column further left.
    if (GetNoteValue() == kWhole && owner && owner->CountVoices(false) == 1) {
        // An unshifted whole rest covers two columns from x, so moving it back by one centres it
        // on x.
        left -= column;
        right -= column;
    }
    const int64_t upper = GetUpperBound();
    const int64_t lower = GetLowerBound();
    const int32_t index = AddHitArea(pool, this, left, lower, right, upper, x, 0, hitRects);
    JoinHitArea(pool, parentIndex, index);
    // The sign of the fermata gives its side: negative above, positive below. Its area lies 2 to 6
    // steps outside the glyph and is not joined to the parent's area.
    if (GetFermata() < 0)
        AddHitArea(pool, this, left, upper + 2 * kStep, right, upper + 6 * kStep, x, kAreaAbove, hitRects);
    else if (GetFermata() > 0)
        AddHitArea(pool, this, left, lower - 6 * kStep, right, lower - 2 * kStep, x, kAreaBelow, hitRects);
}

uint32_t CRestChunk::GetPaletteCommandId(int32_t filter) const {
    // A fermata area answers with the fermata tool only while the fermata is still on that side.
    if (filter & kAreaAbove)
        return GetFermata() < 0 ? kToolFermata : 0;
    if (filter & kAreaBelow)
        return GetFermata() > 0 ? kToolFermata : 0;
    const int code = GetNoteValue();
    // An eighth rest, code 5, gives 16422 + 4 = 16426.
    return code >= 1 && code <= 9 ? kToolFirstRest + uint32_t(code - 1) : kToolAnyRest;
}

uint32_t CRestChunk::GetSecondCommandId(int32_t filter) const {
    (void)filter;
    if (GetDots() == 0)
        return 0;
    // A count other than 0 or 2 is reported as the single dot tool.
    return GetDots() == 2 ? kToolDoubleDot : kToolDot;
}

bool CRestChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                uint32_t extra) const {
    (void)area;
    if (extra & kExtraMatchAll)
        return true;
    const bool restTool = command >= kToolFirstRest && command <= kToolLastRest;
    const bool dotTool = command == kToolDot || command == kToolDoubleDot;
    if (mode & kModeInsert) {
        // A rest tool matches only if it would change the value: tool 16426 stands for code 5, so
        // an eighth rest refuses it.
        if (restTool)
            return GetNoteValue() != int(command - kToolFirstRest + 1);
        if (dotTool)
            return GetDots() < kMaxDots;
        if (command == kToolFermata || (command >= kToolFirstTuplet && command <= kToolLastTuplet) ||
            command == kToolSeptuplet)
            return true;
    } else if (mode & kModeFilter) {
        if (restTool || command == 0)
            return true;
        if (dotTool)
            return GetDots() > 0;
        if (command == kToolFermata)
            return GetFermata() != 0;
    }
    // Tools that found no answer above also arrive here, so a selection or properties bit set
    // beside the insert or filter bit still matches.
    if (mode & (kModeSelect | kModeSelectMore | kModeProperties))
        return true;
    return (mode & kModeInsert) && (mode & kModeInsertAny) && command == 0;
}

void CRestChunk::HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                                  COperationTransaction* transaction) {
    (void)x;
    // Only the point that PlaceInStaffLine creates moves the rest. The shift undoes the factor of
    // 256 and drops the fraction: 2404 becomes step 9.
    if (placement && placement->GetPoint() == CChunkPlacement::kPointNoteHead)
        SetPositionWithUndo(transaction, verticalValue >> 8);
}

void CRestChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                  const CChunkHitRect* item) {
    const CMeasure* measure = GetMeasure();
    // On tablature the rest offers no drag point, since its mark is drawn there without using the
    // position word.
    if (!item || (measure && measure->IsTablature()))
        return;
    const int64_t middle = (int64_t(item->GetX1()) + item->GetX2()) / 2;
    const int32_t y = ClampToInt32(int64_t(m_positionWord) * kStep);
    const int32_t index = pool.Allocate();
    CChunkPlacement* placement = pool.GetRecord(index);
    if (!placement)
        return;
    // The point lies midway across the hit area, at the height of the position word itself and not
    // at the middle of the glyph's extent.
    placement->Set(int32_t(middle), y, CChunkPlacement::kPointNoteHead, this,
                   CChunkPlacement::kPointNoteHead);
    placements.push_back(index);
}

bool CRestChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t /*extra*/) {
    // The fermata is drawn together with the glyph, so its own areas are skipped; otherwise it
    // would be drawn twice.
    if (!item || (item->GetFlags() & (kAreaAbove | kAreaBelow)))
        return false;
    const int code = GetNoteValue();
    const CMeasure* measure = GetMeasure();
    if (measure && measure->IsTablature()) {
        // Rhythm marks on tablature follow the "Print note values" preference (on by default); with it off
        // they show only on screen, in the hidden style, while hidden symbols are shown.
        if (painter.HasProgramSettings() && painter.GetProgramPreference(kPreferencePrintNoteValues) == 0) {
            if (painter.IsPrinting() || !(flags & kDrawHiddenShown))
                return false;
            flags |= kDrawHidden;
        }
        // Each push of colours needs its pop before returning, which is why the checks that give
        // up come earlier.
        painter.PushChunkColors(flags, GetVoice(), 0);
        painter.DrawTabRest(item->GetX1(), code, GetDots(), GetVoice() == 0);
        painter.PopChunkColors(1);
        return true;
    }
    painter.PushChunkColors(flags, GetVoice(), 0);
    painter.DrawRest(item->GetX1(), code, m_positionWord);
    if (GetDots() > 0) {
        // Dots stand right of the glyph, further out for the wide long rests, a step or three above.
        const int64_t head = item->GetStaffSize();
        // With a staff size of 16 the gap is 12 for breve to half, 8 for quarter to sixteenth, 0
        // for code 7 and 4 for codes 8 and 9. Other codes keep the full 16.
        int64_t gap = head;
        if (code >= 1 && code <= 3)
            gap = head * 3 / 4;
        else if (code >= 4 && code <= 6)
            gap = head / 2;
        else if (code == 7)
            gap = 0;
        else if (code == 8 || code == 9)
            gap = head / 4;
        const int32_t positions[] = {ClampToInt32(int64_t(m_positionWord) + (code <= 6 ? 1 : 3))};
        painter.DrawDots(ClampToInt32(int64_t(item->GetX2()) + gap), GetDots(), positions);
    }
    if (GetFermata() != 0) {
        const int32_t middle = ClampToInt32((int64_t(item->GetX1()) + item->GetX2()) / 2);
        // Shifting by 8 turns the bounds back into steps. A quarter rest at step 10 has bounds 13
        // and 8, so the painter gets 15 for above and 4 for below.
        painter.DrawArticulations(middle, ClampToInt32((int64_t(GetUpperBound()) >> 8) + 2),
                                  ClampToInt32((int64_t(GetLowerBound()) >> 8) - 4), nullptr, GetFermata());
    }
    painter.PopChunkColors(1);
    return true;
}

bool CRestChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    // A hit on a fermata area removes just the fermata and leaves the rest in place.
    if (flag & (kAreaAbove | kAreaBelow)) {
        if (transaction)
            transaction->Begin(kLabelDeleteArticulation);
        SetFermataWithUndo(transaction, 0);
        if (transaction)
            transaction->End();
        return true;
    }
    if (transaction)
        transaction->Begin(kLabelDeleteRest);
    if (IsRecording(transaction)) {
        // Properties and position go back to their defaults while the rest is still in the score;
        // the deletion has to come last because these steps work on this object.
        RecordDefaultPropertiesWithUndo(transaction);
        SetPositionWithUndo(transaction, kDefaultPositionWord);
        transaction->Add(std::make_unique<COpStemDel>(this));
    } else {
        // After this call the rest must not be used any more; what follows touches only the
        // transaction argument.
        DeleteDurationChunk(this);
    }
    if (transaction)
        transaction->End();
    return true;
}

void CRestChunk::Read(CZudReader& reader) {
    CDurationChunk::Read(reader);
    // The position word follows the base fields, in the same order as WriteBody stores them;
    // changing one side alone would shift everything read after it.
    reader.ReadField(m_positionWord);
}

void CRestChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CDurationChunk::WriteBody(writer, selectionOnly);
    writer.WriteI32(m_positionWord);
}
