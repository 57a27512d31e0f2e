/*
 * Lines up symbols that sound together by giving each onset of the bar column one shared x
 * position. The steps run in a fixed order: slices are gathered into m_columns, Distribute turns
 * their widths into x positions, and ApplyPositions moves the symbols measure by measure. A column
 * also remembers where each staff's slice stood when it was collected, and other symbols are
 * mapped from those old places to the new ones, so collection must come before the first move.
 * m_requiredWidth carries a failed first distribution into the widening and relaxes the test of
 * the second.
 */
#include "score/layout/SystemSpacer.h"

#include <algorithm>
#include <cmath>

#include "platform/Arithmetic.h"
#include "score/model/ClefChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"

namespace {

constexpr uint32_t kEventTag = MakeTag("vert");
constexpr uint32_t kClefTag = MakeTag("clef");
constexpr int32_t kPositionEnd = 0x8000;
// Less spare room than a quarter of the width counts as too tight on the first pass.
constexpr int32_t kMinimumSpare = 8192;
constexpr double kWidenFactor = 1.25;

// Chunks that keep their own positions when the other symbols are interpolated: time slices and clefs (placed
// by their own rules), texts, and the start and end markers of the spanning symbols.
bool KeepsItsPosition(uint32_t tag) {
    static constexpr uint32_t kept[] = {
        MakeTag("acc["), MakeTag("acc]"), MakeTag("al8["), MakeTag("al8]"), MakeTag("clef"), MakeTag("cre["),
        MakeTag("cre]"), MakeTag("dyn["), MakeTag("dyn]"), MakeTag("slu["), MakeTag("slu]"), MakeTag("text"),
        MakeTag("tri["), MakeTag("tri]"), MakeTag("tup["), MakeTag("tup]"), MakeTag("vert"),
    };
    return std::find(std::begin(kept), std::end(kept), tag) != std::end(kept);
}

// The tag replaces a dynamic type check, so the cast holds only while everything tagged "vert"
// really is a CVerticalEventChunk. Null gives null.
CVerticalEventChunk* AsEvent(CMeasureChunk* chunk) {
    return chunk && chunk->GetTag() == kEventTag ? static_cast<CVerticalEventChunk*>(chunk) : nullptr;
}

// The widest accidental room and column width among the event's voice chunks (chords and rests; tablature
// chords need none).
void EventExtents(const CVerticalEventChunk& event, int32_t& leading, int32_t& trailing) {
    // Voices of one slice share its position, so their widths are combined by maximum, not added
    // up. Without a matching voice both results stay 0.
    leading = 0;
    trailing = 0;
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        const CDurationChunk* voice = event.GetVoiceChunk(slot);
        if (!voice)
            continue;
        if (voice->GetTag() == CStemChunk::kTag) {
            const auto& chord = static_cast<const CStemChunk&>(*voice);
            leading = std::max(leading, chord.GetAccidentalWidth());
            trailing = std::max(trailing, chord.GetColumnWidth());
        } else if (voice->GetTag() == CRestChunk::kTag) {
            trailing = std::max(trailing, static_cast<const CRestChunk&>(*voice).GetColumnWidth());
        }
    }
}

// Moves the chunk to the position when its check accepts it, or to the position the check proposes instead
// when that differs from where it stands; true when it moved.
bool MoveChecked(CMeasureChunk* chunk, int32_t position, COperationTransaction* transaction) {
    // A chunk already in place returns false and puts nothing into the transaction; ApplyPositions
    // relies on that to end its rounds.
    if (chunk->GetPosition() == position)
        return false;
    int32_t adjusted = position;
    if (!chunk->CheckPosition(position, adjusted)) {
        if (adjusted == chunk->GetPosition())
            return false;
        position = adjusted;
    }
    chunk->SetPositionWithUndo(transaction, position);
    return true;
}

} // namespace

// A system without measures gives a last staff of -1, so the loop in ApplyPositions does not run.
// A negative first staff is raised to 0 there, not here.
CSystemSpacer::CSystemSpacer(CSystem* system, COperationTransaction* transaction, bool allowWiden,
                             int32_t firstStaff, int32_t lastStaff)
    : m_firstStaff(firstStaff), m_lastStaff(lastStaff), m_allowWiden(allowWiden), m_system(system),
      m_transaction(transaction) {
    m_columns.reserve(16);
    if (m_system)
        m_lastStaff = std::min(m_lastStaff, m_system->GetMeasureCount() - 1);
}

// Distribute fails for two reasons, told apart by m_requiredWidth: it stays 0 when the column has
// no duration, which widening cannot cure, and holds the summed widths when room is short.
bool CSystemSpacer::Run() {
    if (!m_system)
        return false;
    CollectColumns();
    if (!Distribute()) {
        if (m_requiredWidth == 0 || !m_allowWiden)
            return false;
        // A sum that fits but is too tight still counts as a full width: 30000 is raised to 32768,
        // so the system grows by the factor 1.25 alone. A sum of 40960 gives 1.25 * 1.25, about
        // 1.56 times the stored width.
        m_requiredWidth = std::max(m_requiredWidth, kPositionEnd);
        const double width =
            std::ceil(double(m_requiredWidth) / 32768.0 * kWidenFactor * double(m_system->GetStoredWidth()));
        // The limit is applied while the value is still a double, because converting a double too
        // large for the integer type is undefined.
        m_system->Resize(m_transaction, ClampToInt32(int64_t(std::min(width, 2147483647.0))));
        // Symbol widths are fractions of the measure width, so they have to be measured again
        // after the resize.
        CollectColumns();
        if (!Distribute())
            return false;
    }
    ApplyPositions();
    return true;
}

// Takes in all staves, not just the range to be moved, so that the moved staves stay aligned with
// the others. Measures on ossia staves give no columns, but they still use up a staff index.
void CSystemSpacer::CollectColumns() {
    m_columns.clear();
    for (int32_t staff = 0; staff < m_system->GetMeasureCount(); ++staff) {
        CMeasure* measure = m_system->GetMeasure(staff);
        if (measure && !measure->IsOnOssiaStaff())
            AddMeasureColumns(measure, staff);
    }
}

// Computes the room each non-grace slice needs on both sides of its position. Products are kept in
// 64 bits and clamped only when handed to AddColumn.
void CSystemSpacer::AddMeasureColumns(CMeasure* measure, int32_t staff) {
    const int64_t u = measure->GetSpacingAsPosition();
    const std::vector<CMeasureChunk*> chunks = measure->CopyChunkList();
    for (size_t i = 0; i < chunks.size(); ++i) {
        CVerticalEventChunk* event = AsEvent(chunks[i]);
        if (!event || event->IsGrace())
            continue;
        int32_t leading = 0;
        int32_t trailing = 0;
        EventExtents(*event, leading, trailing);
        // Extents are in quarters of the unit: with u = 1000 and a leading extent of 6 the slice
        // asks for 1500 on its left.
        int64_t left = u * leading / 4;
        // What stands between the previous time slice and this one: clefs and grace time slices.
        for (size_t j = i; j-- > 0;) {
            CMeasureChunk* before = chunks[j];
            const CVerticalEventChunk* grace = AsEvent(before);
            // The previous ordinary slice ends the walk back; whatever lies before it was counted
            // for that slice.
            if (grace && !grace->IsGrace())
                break;
            if (grace) {
                int32_t graceLeading = 0;
                int32_t graceTrailing = 0;
                EventExtents(*grace, graceLeading, graceTrailing);
                // A grace slice is charged with both its sides. With u = 1000, a grace slice of
                // extents 0 and 4 adds 1000 to the left width of the slice that follows.
                left += u * graceLeading / 4 + graceTrailing * u / 4;
            } else if (before->GetTag() == kClefTag && before->GetPosition() != 0) {
                // A clef at position 0 is the one ClefLimit keeps at the start of the measure, so
                // it takes no room between slices.
                left += 3 * u;
            }
        }
        if (event->GetOnset() == 0)
            left += 2 * u;
        int64_t right = u * trailing / 4;
        // Nothing follows the slice in the measure, so one more unit keeps it off the right edge.
        if (i + 1 == chunks.size())
            right += u;
        AddColumn(event->GetOnset(), ClampToInt32(left), ClampToInt32(right), staff, event->GetPosition());
    }
}

// Merges by onset: a known onset grows to the widest need of any staff, a new one gets a column of
// its own. Distribute depends on the list being sorted by time.
void CSystemSpacer::AddColumn(int32_t time, int32_t left, int32_t right, int32_t staff, int32_t oldX) {
    for (TimeColumn& column : m_columns) {
        if (column.time != time)
            continue;
        column.leftWidth = std::max(column.leftWidth, left);
        column.rightWidth = std::max(column.rightWidth, right);
        // The first slice of a staff at this onset sets the old position; a second one at the same
        // onset does not replace it. A negative staff turns into a huge index and fails the bounds
        // test.
        if (size_t(staff) < column.oldX.size() && column.oldX[size_t(staff)] == TimeColumn::kNoOldX)
            column.oldX[size_t(staff)] = oldX;
        return;
    }
    TimeColumn column;
    column.time = time;
    column.leftWidth = left;
    column.rightWidth = right;
    column.oldX.assign(size_t(std::max(1, m_system->GetMeasureCount())), TimeColumn::kNoOldX);
    if (staff >= 0 && size_t(staff) < column.oldX.size())
        column.oldX[size_t(staff)] = oldX;
    m_columns.push_back(std::move(column));
    std::stable_sort(m_columns.begin(), m_columns.end(),
                     [](const TimeColumn& a, const TimeColumn& b) { return a.time < b.time; });
}

// Each column gets its own width, and what is left of the measure is shared out by elapsed time.
// Nothing in the measures changes here, only the x of the columns.
bool CSystemSpacer::Distribute() {
    int64_t sum = 0;
    for (const TimeColumn& column : m_columns)
        sum += int64_t(column.leftWidth) + column.rightWidth;
    int64_t duration = m_system->GetActualLength();
    // With the playback flag set, a measure shorter than its time signature is spaced as if it
    // were full, which leaves the missing time as empty room at its end.
    if (m_system->GetPlaybackFlag()) {
        if (const CTimeSignatureChunk* time = m_system->GetTimeSignature();
            time && time->GetMeasureDuration() >= duration)
            duration = time->GetMeasureDuration();
    }
    if (duration <= 0)
        return false;
    const int64_t spare = kPositionEnd - sum;
    // A required width of 0 marks the first pass, which insists on the minimum spare. Once it is
    // set, any spare from 0 upwards will do.
    if (spare < 0 || (m_requiredWidth == 0 && spare < kMinimumSpare)) {
        m_requiredWidth = ClampToInt32(sum);
        return false;
    }
    // Example: duration 4, columns at times 0 and 2, each 2000 wide on the left and 1000 on the
    // right. The spare is 32768 - 6000 = 26768, or 6692 per time step. The first x is 2000, the
    // second 3000 + 2 * 6692 + 2000 = 18384, and the last two time steps fill the rest up to
    // 32768.
    const double perTime = double(spare) / double(duration);
    double d = 0;
    uint32_t previous = 0;
    for (TimeColumn& column : m_columns) {
        // d is the right edge of the previous column. The unsigned difference relies on ascending
        // times.
        double g = d + double(uint32_t(column.time) - previous) * perTime;
        g += column.leftWidth;
        column.x = ClampToInt32(int64_t(g));
        d = column.rightWidth + g;
        previous = uint32_t(column.time);
    }
    return true;
}

void CSystemSpacer::ApplyPositions() {
    for (int32_t staff = std::max(0, m_firstStaff); staff <= m_lastStaff; ++staff) {
        CMeasure* measure = m_system->GetMeasure(staff);
        if (!measure || measure->IsOnOssiaStaff())
            continue;
        // Both steps run in every round; a round that moves nothing ends the loop. The count bounds it for
        // chunks whose position checks keep proposing new places.
        for (int round = 0; round < 64; ++round) {
            // Grace slices and clefs are placed relative to the slices, so slices go first. Both
            // results are stored before the test so that the second step is not skipped when the
            // first one moved something.
            const bool slices = PlaceTimeSlices(measure);
            const bool anchored = PlaceAnchoredChunks(measure, staff);
            if (!slices && !anchored)
                break;
        }
        // Runs once, after the loop: MapPosition expects a position from before the spacing, and a
        // second run would map an already mapped one again.
        InterpolateOthers(measure, staff);

        // A measure of one whole-measure rest shows it in the middle.
        CVerticalEventChunk* only = nullptr;
        int events = 0;
        for (CMeasureChunk* chunk : measure->CopyChunkList()) {
            if (CVerticalEventChunk* event = AsEvent(chunk)) {
                only = event;
                ++events;
            }
        }
        if (events != 1)
            continue;
        // One voice that can hold notes, or one whose value is not a whole, rules the centring
        // out, as does an event without voices.
        bool wholeRests = only->HasVoices();
        for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
            const CDurationChunk* voice = only->GetVoiceChunk(slot);
            if (voice && (voice->CanHoldNotes() || voice->GetNoteValue() != CDurationChunk::kWhole))
                wholeRests = false;
        }
        if (wholeRests)
            MoveChecked(only, kPositionEnd / 2, m_transaction);
    }
}

// Slices find their column by onset, so slices with the same onset in different staves aim for the
// same x.
bool CSystemSpacer::PlaceTimeSlices(CMeasure* measure) {
    bool moved = false;
    for (CMeasureChunk* chunk : measure->CopyChunkList()) {
        CVerticalEventChunk* event = AsEvent(chunk);
        if (!event || event->IsGrace())
            continue;
        for (const TimeColumn& column : m_columns) {
            if (column.time == event->GetOnset()) {
                // The move stands before the || so that it is still carried out once moved is
                // true.
                moved = MoveChecked(event, column.x, m_transaction) || moved;
                break;
            }
        }
    }
    return moved;
}

bool CSystemSpacer::PlaceAnchoredChunks(CMeasure* measure, int32_t staff) {
    bool moved = false;
    for (CMeasureChunk* chunk : measure->CopyChunkList()) {
        if (CVerticalEventChunk* event = AsEvent(chunk)) {
            if (!event->IsGrace())
                continue;
            int32_t target = event->GetPosition();
            // A grace slice goes one step before the event that follows it, or one step behind the
            // previous one when none follows. With neither it stays where it is.
            if (const CVerticalEventChunk* next = event->GetNextVe(true, true))
                target = next->GetPosition() - 1;
            else if (const CVerticalEventChunk* previous = event->GetPreviousVe(true, true))
                target = previous->GetPosition() + 1;
            moved = MoveChecked(event, target, m_transaction) || moved;
        } else if (chunk->GetTag() == kClefTag) {
            moved =
                MoveChecked(chunk, ClefLimit(staff, static_cast<CClefChunk*>(chunk)), m_transaction) || moved;
        }
    }
    return moved;
}

void CSystemSpacer::InterpolateOthers(CMeasure* measure, int32_t staff) {
    for (CMeasureChunk* chunk : measure->CopyChunkList()) {
        // Derived chunks are placed by what they derive from: a visitor stands where its owner in the other
        // staff stands (the owner's move brings it along), a spanning symbol's piece takes its place from
        // its extent.
        if (!KeepsItsPosition(chunk->GetTag()) && !chunk->IsDerived())
            MoveChecked(chunk, MapPosition(staff, chunk->GetPosition()), m_transaction);
    }
}

// Looks for the nearest columns with a slice in this staff on either side of the old position; the
// measure's edges, 0 and 0x8000, serve where there is none. A position equal to a column's old
// place counts that column as the next one and lands exactly on its new x.
int32_t CSystemSpacer::MapPosition(int32_t staff, int32_t oldPosition) const {
    int64_t previousOld = 0;
    int64_t previousNew = 0;
    int64_t nextOld = kPositionEnd;
    int64_t nextNew = kPositionEnd;
    bool foundNext = false;
    for (const TimeColumn& column : m_columns) {
        if (staff < 0 || size_t(staff) >= column.oldX.size() ||
            column.oldX[size_t(staff)] == TimeColumn::kNoOldX)
            continue;
        const int32_t old = column.oldX[size_t(staff)];
        if (old < oldPosition) {
            previousOld = old;
            previousNew = column.x;
        } else if (!foundNext) {
            nextOld = old;
            nextNew = column.x;
            foundNext = true;
        }
    }
    // Equal neighbours leave no span to interpolate in: the position takes the previous column's.
    if (nextOld == previousOld)
        return ClampToInt32(previousNew);
    // Example: neighbours that went from 8000 to 10000 and from 16000 to 20000 take a symbol at
    // 12000, halfway between them, to 15000.
    const double fraction = double(int64_t(oldPosition) - previousOld) / double(nextOld - previousOld);
    return ClampToInt32(int64_t(fraction * double(nextNew - previousNew) + double(previousNew)));
}

// Gives the place for a clef between its neighbouring columns. A clef at position 0 stays there.
int32_t CSystemSpacer::ClefLimit(int32_t staff, const CClefChunk* clef) const {
    if (!clef || clef->GetPosition() == 0)
        return 0;
    const CMeasure* measure = clef->GetMeasure();
    const int64_t u = measure ? measure->GetSpacingAsPosition() : 0;
    int64_t previousNew = 0;
    int64_t nextNew = kPositionEnd;
    bool foundNext = false;
    for (const TimeColumn& column : m_columns) {
        if (staff < 0 || size_t(staff) >= column.oldX.size() ||
            column.oldX[size_t(staff)] == TimeColumn::kNoOldX)
            continue;
        if (column.oldX[size_t(staff)] < clef->GetPosition()) {
            previousNew = column.x;
        } else if (!foundNext) {
            nextNew = column.x;
            foundNext = true;
        }
    }
    // The clef stands two units before the next column but at least one step behind the previous
    // one. With u = 1000 and columns at 2000 and 18384 it goes to 16384; if the next column were
    // at 3500, it would go to 2001.
    return ClampToInt32(std::max(previousNew + 1, nextNew - 2 * u));
}
