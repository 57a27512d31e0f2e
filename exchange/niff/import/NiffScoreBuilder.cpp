/*
 * Builds a part's measure grid from NIFF systems and staves and places notation in it by
 * horizontal position. Each CSystem here is one grid column with a measure per staff, so a NIFF
 * system can span several columns. AddSystem and PrepareStaff lay out the grid; ResetSystemCounter
 * and the selectors then walk it again, and position lookups use the system and staff selected at
 * that moment. Barline lookups can split columns, so they belong before the symbols placed by
 * column width. The transaction opened at construction stays open until Finish has carried meters
 * forward, laid out the part and removed redundant clefs and keys.
 */
#include "exchange/niff/import/NiffScoreBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "score/model/BarlineChunk.h"
#include "score/model/BreathChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Staff slots the importer uses: NIFF staff ids 0..99.
constexpr int kMaxStaffSlots = 100;
// A clef this close to the measure's start (as a position fraction) stands at its start.
constexpr int32_t kClefSnapFraction = 6553;
// A jump sign in the first quarter of a measure belongs to its start barline.
constexpr int32_t kJumpStartFraction = 0x4000;
// The vertical value a tuplet bracket below the staff takes at both ends.
constexpr int32_t kTupletBelowHeight = 0x8800000;
// Note-value code of an eighth: the shortest value that takes no beam is the quarter before it.
constexpr int kEighthCode = 5;
// How many rests the walk back to a beam's previous chord passes at most.
constexpr int kMaxRestsBeforeBeam = 4096;

// Saturates instead of wrapping: 3000000000 becomes 2147483647, so an oversized coordinate keeps
// its sign and stays at the far edge.
int32_t Clamp32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Gives the chunk to the measure at the fraction; a chunk the measure does not take is destroyed.
template <class TChunk> TChunk* Place(std::unique_ptr<TChunk> chunk, CMeasure* measure, int32_t fraction) {
    chunk->SetMeasurePosition(fraction);
    if (!measure || !chunk->AttachToMeasure(measure))
        return nullptr;
    // The measure owns the chunk from here on; without the release it would be deleted on return.
    // The caller gets a pointer it must not free.
    return chunk.release();
}

} // namespace

// Without a part there is no system manager: AddSystem then returns null and records no NIFF
// system, so the position lookups fail and the create methods that take an x return false or null.
CNiffScoreBuilder::CNiffScoreBuilder(CScore* score, CPart* part, COperationTransaction* transaction)
    : m_score(score), m_part(part), m_transaction(transaction),
      m_systemManager(part ? part->GetSystemManager() : nullptr) {
    // Paired with End in Finish, so the edits made between the two share one transaction.
    if (m_transaction)
        m_transaction->Begin(0);
}

// Runs the closing steps when the builder goes out of scope, so an import left early by a return
// still ends its transaction.
CNiffScoreBuilder::~CNiffScoreBuilder() {
    Finish();
}

// The order matters: clefs, keys and meters are linked first, the layout then works on the linked
// score, and the redundant marks go last, before the transaction ends.
void CNiffScoreBuilder::Finish() {
    if (m_systemManager) {
        for (CStaff* staff : m_systemManager->GetStaves()) {
            staff->RelinkClefs();
            staff->LinkKeySignatures();
        }
        // Walks left to right so that a meter spreads over any number of columns: with a meter
        // only in column 0, column 1 takes it from column 0 and column 2 then takes it from column
        // 1. A column that already has a time signature keeps it and becomes the source for those
        // after it.
        for (int i = 1; i < m_systemManager->GetSystemCount(); ++i) {
            CSystem* column = m_systemManager->GetSystem(i);
            CSystem* previous = m_systemManager->GetSystem(i - 1);
            if (column && previous && !column->GetTimeSignature() && previous->GetTimeSignature())
                previous->GetTimeSignature()->AddSystem(column, true);
        }
    }
    if (m_score && m_part)
        m_score->Relayout(m_part);
    if (m_part) {
        // Both removals receive the transaction, so they have to run before it is ended below.
        m_part->RemoveRedundantKeySignatures(m_transaction, nullptr);
        m_part->RemoveRedundantClefs(m_transaction, nullptr);
    }
    if (m_transaction)
        m_transaction->End();
}

// ---- Page scale
// --------------------------------------------------------------------------------------------

void CNiffScoreBuilder::SetPageScale(int32_t numerator, int32_t denominator) {
    m_scaleNumerator = numerator;
    // A zero or negative denominator becomes 1, which keeps the division in Scale defined.
    m_scaleDenominator = std::max<int32_t>(denominator, 1);
}

// Adds half the denominator before dividing, so non-negative values round to the nearest unit: 7
// at a scale of 1/2 gives (7 + 1) / 2 = 4. The product is formed in 64 bits because two large
// 32-bit factors would overflow, and the result is clamped back to 32 bits.
int32_t CNiffScoreBuilder::Scale(int32_t value) const {
    return Clamp32((int64_t(value) * m_scaleNumerator + m_scaleDenominator / 2) / m_scaleDenominator);
}

CNiffRect CNiffScoreBuilder::ScaleRect(const CNiffRect& rect) const {
    // Scales the width and height, not the right and bottom edges, so rectangles of equal size
    // stay equal wherever they stand. At 1/2, left 1 and right 4 give left 1 and a width of 3
    // scaled to 2, so right is 3; scaling the right edge by itself would give 2.
    CNiffRect scaled;
    scaled.left = Scale(rect.left);
    scaled.top = Scale(rect.top);
    // A rectangle turned inside out (right before left) counts as empty.
    scaled.right = Clamp32(int64_t(scaled.left) + Scale(std::max(rect.Width(), 0)));
    scaled.bottom = Clamp32(int64_t(scaled.top) + Scale(std::max(rect.Height(), 0)));
    return scaled;
}

CNiffScale CNiffScoreBuilder::GetStaffScale(const CNiffRect& niffStaff) const {
    CNiffScale scale;
    scale.sourceWidth = niffStaff.Width();
    scale.sourceHeight = niffStaff.Height();
    CNiffRect target;
    // When no rectangle is recorded for the selected staff, the target size equals the source
    // size, which leaves coordinates unscaled.
    if (GetCurrentStaffRect(target)) {
        scale.targetWidth = target.Width();
        scale.targetHeight = target.Height();
    } else {
        scale.targetWidth = scale.sourceWidth;
        scale.targetHeight = scale.sourceHeight;
    }
    return scale;
}

// ---- Grid
// --------------------------------------------------------------------------------------------------

void CNiffScoreBuilder::FillColumn(CSystem* column) {
    if (!column || !m_systemManager)
        return;
    // Fills only empty cells, so the call can be repeated on a column after staves were added
    // without touching the measures already there. The new measures start hidden; PrepareStaff
    // shows the ones that a NIFF staff uses.
    for (int row = 0; row < m_systemManager->GetStaffCount() && row < column->GetMeasureCount(); ++row) {
        if (column->GetMeasure(row))
            continue;
        auto measure = std::make_unique<CMeasure>(m_transaction->NewObjectId());
        if (CMeasure* placed =
                CMeasure::SetSystemAndStaff(std::move(measure), column, m_systemManager->GetStaff(row)))
            placed->SetVisibleDirect(false);
    }
}

CSystem* CNiffScoreBuilder::AddSystem() {
    if (!m_systemManager)
        return nullptr;
    // The first NIFF system reuses the part's existing column 0, if there is one; later systems,
    // or the first in a part without columns, get a new column appended at the end.
    CSystem* column = nullptr;
    if (m_systemColumns.empty() && m_systemManager->GetSystemCount() > 0) {
        column = m_systemManager->GetSystem(0);
        // The new part's own first measures stay hidden unless a NIFF staff fills their slot, as in every
        // later column.
        for (int row = 0; row < column->GetMeasureCount(); ++row) {
            if (CMeasure* measure = column->GetMeasure(row))
                measure->SetVisibleDirect(false);
        }
    } else {
        const int32_t systemId = m_transaction->NewObjectId();
        const int32_t barlineId = m_transaction->NewObjectId();
        column = m_systemManager->CreateSystem(systemId, barlineId, m_systemManager->GetSystemCount(), false);
    }
    if (!column)
        return nullptr;
    FillColumn(column);
    // m_systemColumns keeps the first column of each NIFF system, and m_staffRects has one entry
    // per system under the same index, so the two must grow together. Column pointers are kept
    // instead of indexes because FindBarlineAt inserts columns and shifts the indexes of those
    // behind.
    m_systemColumns.push_back(column);
    m_staffRects.emplace_back();
    m_currentSystem = int(m_systemColumns.size()) - 1;
    // No staff is selected in a new system until PrepareStaff or a selector picks one.
    m_currentSlot = -1;
    return column;
}

// Needs a current system, so AddSystem must have succeeded before. Returns null, with the
// selection unchanged, for a slot outside 0 to 99 or a cell without a measure.
CMeasure* CNiffScoreBuilder::PrepareStaff(int slot, const CNiffRect& scaledStaff) {
    if (!m_systemManager || slot < 0 || slot >= kMaxStaffSlots || m_currentSystem < 0 ||
        m_currentSystem >= GetSystemCount())
        return nullptr;
    // Staves are added until the slot exists: with 2 staves and slot 4, rows 2, 3 and 4 are
    // inserted. Slots that the NIFF system skips thus still get a row, with hidden measures.
    if (m_systemManager->GetStaffCount() < slot + 1) {
        while (m_systemManager->GetStaffCount() < slot + 1)
            m_part->InsertStaff(m_systemManager->GetStaffCount(), m_transaction->NewObjectId(), 0);
        // The new rows need a cell in every column, hidden where no NIFF staff fills it.
        for (int i = 0; i < m_systemManager->GetSystemCount(); ++i)
            FillColumn(m_systemManager->GetSystem(i));
    }
    CSystem* column = m_systemColumns[size_t(m_currentSystem)];
    CMeasure* measure = column->GetMeasure(slot);
    if (!measure)
        return nullptr;
    // Visibility marks the slot as filled by a NIFF staff; SelectStaff later accepts visible
    // measures only.
    measure->SetVisibleDirect(true);
    // A staff too low to hold four spaces still gets a spacing the layout can divide by.
    measure->SetParamDirect(CMeasure::ParamLineSpacing, std::max(scaledStaff.Height() / 4, 1));
    // The column takes the width of the widest staff prepared so far. At this point it stands for
    // the whole NIFF system; FindBarlineAt later cuts it into measures.
    column->SetWidthValue(std::max(column->GetStoredWidth(), scaledStaff.Width()));
    m_staffRects[size_t(m_currentSystem)][slot] = scaledStaff;
    m_currentSlot = slot;
    return measure;
}

// Steps back to before the first system, so the next SelectNextSystem lands on index 0. The tuplet
// ids are forgotten here and not in SelectNextSystem, so a tuplet can still be extended after
// moving on to the next system.
void CNiffScoreBuilder::ResetSystemCounter() {
    m_currentSystem = -1;
    m_currentSlot = -1;
    m_tuplets.clear();
}

// After the last system this returns false and leaves the selection as it was. On success the
// staff slot is cleared, so a staff must be selected before symbols can be placed.
bool CNiffScoreBuilder::SelectNextSystem() {
    if (m_currentSystem + 1 >= GetSystemCount())
        return false;
    ++m_currentSystem;
    m_currentSlot = -1;
    return true;
}

CMeasure* CNiffScoreBuilder::GetSlotMeasure(CSystem* column) const {
    if (!column || m_currentSlot < 0 || m_currentSlot >= column->GetMeasureCount())
        return nullptr;
    return column->GetMeasure(m_currentSlot);
}

// Refuses hidden measures, since those only pad slots that no NIFF staff filled. A refused slot
// leaves the earlier selection in place.
bool CNiffScoreBuilder::SelectStaff(int slot) {
    if (m_currentSystem < 0 || m_currentSystem >= GetSystemCount())
        return false;
    CSystem* column = m_systemColumns[size_t(m_currentSystem)];
    if (slot < 0 || slot >= column->GetMeasureCount())
        return false;
    CMeasure* measure = column->GetMeasure(slot);
    if (!measure || !measure->IsVisible())
        return false;
    m_currentSlot = slot;
    return true;
}

bool CNiffScoreBuilder::SelectNextStaff() {
    if (m_currentSystem < 0 || m_currentSystem >= GetSystemCount())
        return false;
    CSystem* column = m_systemColumns[size_t(m_currentSystem)];
    // Skips the padded slots: if only slots 0 and 3 are filled, the call after slot 0 selects slot
    // 3. With m_currentSlot at -1 the search begins at slot 0.
    for (int slot = m_currentSlot + 1; slot < column->GetMeasureCount(); ++slot) {
        if (SelectStaff(slot))
            return true;
    }
    return false;
}

bool CNiffScoreBuilder::GetCurrentStaffRect(CNiffRect& rect) const {
    if (m_currentSystem < 0 || m_currentSystem >= int(m_staffRects.size()))
        return false;
    const auto& rects = m_staffRects[size_t(m_currentSystem)];
    // The map holds prepared slots only, so a slot of -1 or one without a NIFF staff is not found,
    // and rect keeps its old value.
    const auto found = rects.find(m_currentSlot);
    if (found == rects.end())
        return false;
    rect = found->second;
    return true;
}

int CNiffScoreBuilder::ColumnIndex(const CSystem* column) const {
    if (!column || !m_systemManager)
        return -1;
    // Checks the column's own index against the manager, so a column that is no longer at that
    // place gives -1 rather than a wrong range.
    const int index = column->GetColumnIndex();
    return m_systemManager->GetSystem(index) == column ? index : -1;
}

// ---- Positions
// ---------------------------------------------------------------------------------------------

// The columns of the current NIFF system run from its first column up to the next system's first column.
CSystem* CNiffScoreBuilder::FindMeasureAt(int32_t x, int32_t& relative) const {
    // On failure relative is x itself, measured from the start of the system. With column widths
    // 400 and 300, x 450 gives the second column and relative 50, x 400 gives the second column
    // and relative 0, and x 701 gives null.
    relative = x;
    if (m_currentSystem < 0 || m_currentSystem >= GetSystemCount())
        return nullptr;
    const int first = ColumnIndex(m_systemColumns[size_t(m_currentSystem)]);
    if (first < 0)
        return nullptr;
    const int end = m_currentSystem + 1 < GetSystemCount()
                        ? ColumnIndex(m_systemColumns[size_t(m_currentSystem) + 1])
                        : m_systemManager->GetSystemCount();
    // A symbol left of the system goes to the first column with a negative relative value, which
    // GetPositionFraction then clamps to 0.
    if (x < 0)
        return m_systemManager->GetSystem(first);
    int64_t start = 0;
    for (int i = first; i < end; ++i) {
        CSystem* column = m_systemManager->GetSystem(i);
        const int64_t width = column->GetStoredWidth();
        // The last column also takes its own end, so a symbol at the system's closing barline has a place.
        if (x < start + width || (i == end - 1 && x == start + width)) {
            relative = int32_t(x - start);
            return column;
        }
        start += width;
    }
    return nullptr;
}

// Maps the width behind the column's leading part to 0..32768. With a stored width of 1000 and a
// lead of 200, relative 600 gives 400 * 32768 / 800 = 16384. Positions inside the lead come out
// negative and clamp to 0; a column no wider than its lead gives 0 throughout.
int32_t CNiffScoreBuilder::GetPositionFraction(const CSystem* column, int32_t relative) const {
    if (!column)
        return 0;
    const double lead = column->GetLeadingWidth();
    const double span = double(column->GetStoredWidth()) - lead;
    if (span <= 0)
        return 0;
    const double fraction = std::trunc((double(relative) - lead) * 32768.0 / span);
    return int32_t(std::clamp(fraction, 0.0, 32768.0));
}

// Needs both a system and a staff slot to be selected. On failure measure is null and fraction is
// left untouched. The fraction depends on the column's width and lead at the time of the call, so
// changing either afterwards does not move a chunk already placed with it.
bool CNiffScoreBuilder::MeasureAt(int32_t x, CMeasure*& measure, int32_t& fraction) const {
    int32_t relative = 0;
    CSystem* column = FindMeasureAt(x, relative);
    measure = GetSlotMeasure(column);
    if (!measure)
        return false;
    fraction = GetPositionFraction(column, relative);
    return true;
}

// Both ends are looked up in the selected system and staff, so a line cannot reach into the next
// system here. When the start fails the end is not looked up, so span may be filled only in part
// and must be used only on true.
bool CNiffScoreBuilder::LineSpanAt(int32_t startX, int32_t endX, CLineSpan& span) const {
    return MeasureAt(startX, span.startMeasure, span.startFraction) &&
           MeasureAt(endX, span.endMeasure, span.endFraction);
}

// Returns the barline near x, or makes one by splitting the column that x falls in. Returns null
// outside the system's columns beyond the tolerance. The column range is looked up anew on each
// call because earlier splits have moved the indexes.
CBarlineChunk* CNiffScoreBuilder::FindBarlineAt(int32_t x) {
    if (m_currentSystem < 0 || m_currentSystem >= GetSystemCount())
        return nullptr;
    CSystem* firstColumn = m_systemColumns[size_t(m_currentSystem)];
    const int first = ColumnIndex(firstColumn);
    if (first < 0)
        return nullptr;
    const int end = m_currentSystem + 1 < GetSystemCount()
                        ? ColumnIndex(m_systemColumns[size_t(m_currentSystem) + 1])
                        : m_systemManager->GetSystemCount();
    // The tolerance is one head-width step of the staff being read (of the first staff when no slot is
    // selected).
    CMeasure* firstMeasure = GetSlotMeasure(firstColumn);
    if (!firstMeasure && firstColumn->GetMeasureCount() > 0)
        firstMeasure = firstColumn->GetMeasure(0);
    const int64_t tolerance = firstMeasure ? firstMeasure->GetSpacingAsPosition() : 0;
    int64_t start = 0;
    for (int i = first; i < end; ++i) {
        CSystem* column = m_systemManager->GetSystem(i);
        const int64_t width = column->GetStoredWidth();
        // Only the first column can answer with its left barline: a boundary between two columns
        // is tested first as the right end of the earlier one.
        if (std::abs(start - x) <= tolerance)
            return column->GetLeftBarline();
        if (std::abs(start + width - x) <= tolerance)
            return column->GetRightBarline();
        // With a column of width 1000, a tolerance of 20 and x at 400, the column shrinks to 400
        // and a new one of 600 follows it. A later x at 700 then splits that second column into
        // 300 and 300.
        if (start < x && x < start + width) {
            CSystem* added = m_systemManager->InsertSystem(m_transaction, i + 1, true);
            if (!added)
                return nullptr;
            FillColumn(added);
            column->CopyFormatTo(added, m_transaction, false, true, false);
            // The two widths must add up to the old one, or later columns and symbols of this
            // system would shift. Both are worked out from start and width as read before the
            // split.
            added->SetWidthValue(int32_t(start + width - x));
            column->SetWidthValue(int32_t(x - start));
            return column->GetRightBarline();
        }
        start += width;
    }
    return nullptr;
}

// ---- Creating objects
// --------------------------------------------------------------------------------------

bool CNiffScoreBuilder::CreateClef(int32_t x, int32_t kind, bool hidden) {
    CMeasure* measure = nullptr;
    int32_t fraction = 0;
    if (!MeasureAt(x, measure, fraction))
        return false;
    // The limit of 6553 is about a fifth of the 32768 range, so fraction 6552 snaps to the start
    // and 6553 stays. The lead then grows to at least three line spacings, 72 for a spacing of 24,
    // to make room for the clef. A wider lead also changes the fractions computed for this column
    // afterwards.
    if (fraction < kClefSnapFraction) {
        fraction = 0;
        if (CSystem* column = measure->GetSystem())
            column->SetLeadingWidth(
                std::max(column->GetLeadingWidth(), 3 * measure->GetParam(CMeasure::ParamLineSpacing)));
    }
    auto clef = std::make_unique<CClefChunk>(m_transaction->NewObjectId());
    clef->SetKind(kind);
    clef->SetHidden(hidden);
    return Place(std::move(clef), measure, fraction) != nullptr;
}

// Only the measure found at x matters; the fraction is not used, because the key belongs to the
// measure as a whole.
bool CNiffScoreBuilder::CreateKeySignature(int32_t x, uint8_t accidentalKind, int32_t count, bool hidden) {
    CMeasure* measure = nullptr;
    int32_t fraction = 0;
    if (!MeasureAt(x, measure, fraction))
        return false;
    // The measures own a key signature; it dies when the last one lets it go.
    auto* keySignature = new CKeySignatureChunk(m_transaction->NewObjectId());
    keySignature->SetKey(count, accidentalKind, 1);
    keySignature->SetHidden(hidden);
    keySignature->AddMeasure(measure);
    return true;
}

// Works on the column, not on a staff's measure, so it needs no selected slot. When several staves
// repeat the meter, the first call sets it and later ones return false because the column then
// owns a time signature.
bool CNiffScoreBuilder::CreateTimeSignature(int32_t x, int32_t numerator, int32_t denominator, bool hidden) {
    int32_t relative = 0;
    CSystem* column = FindMeasureAt(x, relative);
    if (!column)
        return false;
    if (column->GetTimeSignature() && column->OwnsTimeSignature())
        return false;
    // The systems own a time signature; it dies when the last one lets it go.
    auto* timeSignature = new CTimeSignatureChunk(m_transaction->NewObjectId());
    timeSignature->SetMeter(numerator, denominator, 1);
    timeSignature->SetHidden(hidden);
    timeSignature->AddSystem(column, true);
    return true;
}

// Returns the event for CreateRest or CreateChord to fill; the measure owns it. Null means that x
// hit no measure or that the measure refused the event, and those two methods accept null and
// return null in turn.
CVerticalEventChunk* CNiffScoreBuilder::CreateVerticalEvent(int32_t x, bool grace) {
    CMeasure* measure = nullptr;
    int32_t fraction = 0;
    if (!MeasureAt(x, measure, fraction))
        return nullptr;
    auto event = std::make_unique<CVerticalEventChunk>(m_transaction->NewObjectId());
    event->SetGrace(grace);
    return Place(std::move(event), measure, fraction);
}

namespace {

// Has the event take the chunk in the voice's slot, or in its first free slot when that one is refused. The
// event owns the chunk afterwards; a chunk no slot takes is destroyed and null returned.
template <class TChunk>
TChunk* AttachToEvent(std::unique_ptr<TChunk> chunk, CVerticalEventChunk* event, int32_t voice) {
    if (!event)
        return nullptr;
    chunk->SetVoiceIndex(voice);
    if (!chunk->AttachToVerticalEvent(event)) {
        // Index -1 asks for any free slot in place of the requested voice, so the chunk may end up
        // in another voice than the caller named.
        chunk->SetVoiceIndex(-1);
        if (!chunk->AttachToVerticalEvent(event))
            return nullptr;
    }
    return chunk.release();
}

} // namespace

CRestChunk* CNiffScoreBuilder::CreateRest(CVerticalEventChunk* event, int32_t voice, int32_t noteValue,
                                          int32_t dots, bool hidden) {
    auto rest = std::make_unique<CRestChunk>(m_transaction->NewObjectId(), noteValue, dots);
    rest->SetHidden(hidden);
    return AttachToEvent(std::move(rest), event, voice);
}

// Chords must be created in reading order, because a continued beam is found by looking back from
// the new chord. The chord is returned even when it cannot be beamed; null only means that it
// could not be attached.
CStemChunk* CNiffScoreBuilder::CreateChord(CVerticalEventChunk* event, int32_t voice, int32_t noteValue,
                                           int32_t dots, bool stemUp, bool continuesBeam, bool hidden) {
    auto made = std::make_unique<CStemChunk>(m_transaction->NewObjectId(), noteValue, dots);
    made->SetHidden(hidden);
    CStemChunk* chord = AttachToEvent(std::move(made), event, voice);
    if (!chord)
        return nullptr;
    // A chord that was attached implies a non-null event, so the event can be read here. Grace
    // chords get half the default stem length.
    if (event->IsGrace()) {
        chord->SetStemLength(CStemChunk::kDefaultStemLength / 2);
        chord->ArrangeNoteHeads();
    }
    if (!stemUp)
        chord->ResetStemWithUndo(m_transaction, true);
    if (!continuesBeam)
        return chord;
    CStaff* staff = chord->GetMeasure() ? chord->GetMeasure()->GetStaff() : nullptr;
    if (!staff)
        return chord;
    // The previous chord of the voice, passing rests over; the walk ends at the staff's start.
    CDurationChunk* previous = staff->FindPrevVoiceChunk(chord, chord->GetVoice());
    for (int steps = 0; previous && !dynamic_cast<CStemChunk*>(previous) && steps < kMaxRestsBeforeBeam;
         ++steps)
        previous = staff->FindPrevVoiceChunk(previous, chord->GetVoice());
    // Reached with a rest only when the walk used up its limit; the chord then stays without a
    // beam.
    if (previous && !dynamic_cast<CStemChunk*>(previous))
        return chord;
    // Note-value codes rise as notes get shorter, so a previous chord with a code below 5, a
    // quarter or longer, cannot start or carry a beam.
    if (!previous || previous->GetNoteValue() < kEighthCode)
        return chord;
    CBeamChunkData* beam = previous->GetBeam();
    // The first continuing chord creates the beam and adds its predecessor before itself; later
    // ones find that beam on their predecessor and only join it.
    if (!beam) {
        beam = CreateBeamChunkData(m_transaction, staff);
        if (!beam)
            return chord;
        beam->AddStem(previous);
    }
    beam->AddStem(chord);
    beam->FitToStems(m_transaction);
    return chord;
}

// Adds one head to the chord. If the chord refuses the note, the note is destroyed and null
// returned.
CNoteChunk* CNiffScoreBuilder::CreateNote(CStemChunk* chord, int32_t positionWord) {
    if (!chord)
        return nullptr;
    auto note = std::make_unique<CNoteChunk>(m_transaction->NewObjectId(), positionWord);
    if (!note->MoveToStem(chord))
        return nullptr;
    CNoteChunk* added = note.release();
    chord->UpdateNotes();
    // CreateChord fits the beam before this note exists, so the fit is repeated after each added
    // note.
    if (CBeamChunkData* beam = chord->GetBeam())
        beam->FitToStems(m_transaction);
    return added;
}

bool CNiffScoreBuilder::CreateDynamic(int32_t x, int32_t kind, bool hidden) {
    CMeasure* measure = nullptr;
    int32_t fraction = 0;
    if (!MeasureAt(x, measure, fraction))
        return false;
    // Without a score the chunk is given null settings.
    auto dynamic = std::make_unique<CDynaSymbolChunk>(m_transaction->NewObjectId(), kind,
                                                      m_score ? m_score->GetSettings() : nullptr);
    dynamic->SetHidden(hidden);
    return Place(std::move(dynamic), measure, fraction) != nullptr;
}

bool CNiffScoreBuilder::CreateTempoWord(int32_t x, int32_t kind, bool hidden) {
    CMeasure* measure = nullptr;
    int32_t fraction = 0;
    if (!MeasureAt(x, measure, fraction))
        return false;
    auto word = std::make_unique<CTempoSymbolChunk>(m_transaction->NewObjectId(), kind,
                                                    m_score ? m_score->GetSettings() : nullptr);
    word->SetHidden(hidden);
    return Place(std::move(word), measure, fraction) != nullptr;
}

bool CNiffScoreBuilder::CreateTempoMark(int32_t x, int32_t beatNoteValue, bool dotted, int32_t beatsPerMinute,
                                        bool hidden) {
    CMeasure* measure = nullptr;
    int32_t fraction = 0;
    if (!MeasureAt(x, measure, fraction))
        return false;
    auto mark = std::make_unique<CTempoMarkChunk>(m_transaction->NewObjectId());
    mark->SetTempo(beatNoteValue, dotted ? 1 : 0, beatsPerMinute, !hidden);
    mark->SetHidden(hidden);
    return Place(std::move(mark), measure, fraction) != nullptr;
}

bool CNiffScoreBuilder::CreateBreath(int32_t x, bool hidden) {
    CMeasure* measure = nullptr;
    int32_t fraction = 0;
    if (!MeasureAt(x, measure, fraction))
        return false;
    auto breath = std::make_unique<CBreathChunk>(m_transaction->NewObjectId());
    breath->SetHidden(hidden);
    return Place(std::move(breath), measure, fraction) != nullptr;
}

bool CNiffScoreBuilder::CreatePedal(int32_t x, int32_t kind, bool hidden) {
    CMeasure* measure = nullptr;
    int32_t fraction = 0;
    if (!MeasureAt(x, measure, fraction))
        return false;
    auto pedal = std::make_unique<CPedalChunk>(m_transaction->NewObjectId(), kind);
    pedal->SetHidden(hidden);
    return Place(std::move(pedal), measure, fraction) != nullptr;
}

bool CNiffScoreBuilder::CreateFingering(int32_t x, int32_t n, bool hidden) {
    CMeasure* measure = nullptr;
    int32_t fraction = 0;
    if (!MeasureAt(x, measure, fraction))
        return false;
    // The chunk takes a zero-based number, so finger 1 is passed as 0.
    auto fingering = std::make_unique<CRehearsalChunk>(m_transaction->NewObjectId(), n - 1);
    fingering->SetHidden(hidden);
    return Place(std::move(fingering), measure, fraction) != nullptr;
}

bool CNiffScoreBuilder::CreateJump(int32_t x, int32_t kind, bool hidden) {
    int32_t relative = 0;
    CSystem* column = FindMeasureAt(x, relative);
    CBarlineChunk* barline = nullptr;
    // The limit 0x4000 is 16384, half of the 32768 range. In a column of width 1000 with a lead of
    // 200, a sign at 599 goes to the left barline and one at 600 to the right. The lookup needs no
    // staff slot, since barlines belong to the column.
    if (column)
        barline = GetPositionFraction(column, relative) < kJumpStartFraction ? column->GetLeftBarline()
                                                                             : column->GetRightBarline();
    else if (x > 0)
        // A sign at the system's closing barline can land a unit past it after scaling; within the barline
        // tolerance it still belongs to that barline (beyond the last column nothing is split).
        barline = FindBarlineAt(x);
    if (!barline)
        return false;
    // The barline owns its jumps.
    auto* jump = new CJumpChunk(m_transaction->NewObjectId(), kind);
    jump->SetHidden(hidden);
    jump->AttachToBarline(barline);
    return true;
}

bool CNiffScoreBuilder::SetMeasureRepeat(int32_t x) {
    CMeasure* measure = nullptr;
    int32_t fraction = 0;
    if (!MeasureAt(x, measure, fraction))
        return false;
    // The flag covers the whole measure, so x only has to fall somewhere inside it.
    measure->SetRepeatLast(true);
    return true;
}

bool CNiffScoreBuilder::CreateTempoLine(int32_t x, int32_t kind, bool hidden) {
    CMeasure* startMeasure = nullptr;
    int32_t startFraction = 0;
    if (!MeasureAt(x, startMeasure, startFraction))
        return false;
    // Only the start is given, so the line gets a fixed length of six line spacings: 144 for a
    // spacing of 24. If that end lies past the system's last column, no line is made. The sum is
    // 64-bit so that an x near the 32-bit limit does not overflow before Clamp32.
    const int64_t endX = int64_t(x) + 6 * int64_t(startMeasure->GetParam(CMeasure::ParamLineSpacing));
    CMeasure* endMeasure = nullptr;
    int32_t endFraction = 0;
    if (!MeasureAt(Clamp32(endX), endMeasure, endFraction))
        return false;
    CAccelerandoChunkData* line =
        CreateAccelerando(m_transaction, startMeasure, startFraction, endMeasure, endFraction, kind);
    if (line)
        line->SetHidden(hidden);
    return line != nullptr;
}

bool CNiffScoreBuilder::CreateCrescendoLine(int32_t x, int32_t kind, bool hidden) {
    CMeasure* measure = nullptr;
    int32_t fraction = 0;
    if (!MeasureAt(x, measure, fraction))
        return false;
    // With only a start given, the line runs to the end of the measure it starts in.
    CCrescendoChunkData* line =
        CreateCrescendo(m_transaction, measure, fraction, measure, CMeasureChunk::kPositionEnd, kind);
    if (line)
        line->SetHidden(hidden);
    return line != nullptr;
}

bool CNiffScoreBuilder::CreateHairpin(int32_t startX, int32_t endX, int32_t kind, bool hidden) {
    CLineSpan span;
    if (!LineSpanAt(startX, endX, span))
        return false;
    // The leading :: selects the free function; without it the name would resolve to this method.
    // CreateOctaveLine and CreateTrill need it for the same reason.
    CHairpinChunkData* hairpin = ::CreateHairpin(m_transaction, span.startMeasure, span.startFraction,
                                                 span.endMeasure, span.endFraction, kind);
    if (hairpin)
        hairpin->SetHidden(hidden);
    return hairpin != nullptr;
}

bool CNiffScoreBuilder::CreateOctaveLine(int32_t startX, int32_t endX, int32_t kind, bool hidden) {
    CLineSpan span;
    if (!LineSpanAt(startX, endX, span))
        return false;
    CAll8ChunkData* line = ::CreateOctaveLine(m_transaction, span.startMeasure, span.startFraction,
                                              span.endMeasure, span.endFraction, kind);
    if (line)
        line->SetHidden(hidden);
    return line != nullptr;
}

bool CNiffScoreBuilder::CreateTrill(int32_t startX, int32_t endX, int32_t accidental, bool hidden) {
    CLineSpan span;
    if (!LineSpanAt(startX, endX, span))
        return false;
    // The start goes just before the chord it was read at, as a slur's does: a marker at the chord's own
    // position may sort after it, and the trill would then leave out its first chord.
    span.startFraction = std::max(span.startFraction - 1, 0);
    CTrillChunkData* trill = ::CreateTrill(m_transaction, span.startMeasure, span.startFraction,
                                           span.endMeasure, span.endFraction);
    if (!trill)
        return false;
    trill->SetAccidental(uint8_t(accidental));
    trill->SetHidden(hidden);
    return true;
}

bool CNiffScoreBuilder::CreateSlur(CStemChunk* start, CStemChunk* end, bool below) {
    if (!start || !end || !start->GetMeasure() || !end->GetMeasure())
        return false;
    // The slur's ends lie one unit outside its chords, so both chords fall within it: chords at
    // 8000 and 12000 give 7999 and 12001.
    CSlurChunkData* slur = CreateSlurWithUndo(m_transaction, start->GetMeasure(), start->GetPosition() - 1,
                                              end->GetMeasure(), end->GetPosition() + 1);
    if (!slur)
        return false;
    slur->PlaceAboveOrBelow(m_transaction, below);
    return true;
}

bool CNiffScoreBuilder::StartTuplet(int16_t id, CStemChunk* chord, int32_t count, int32_t inTimeOf,
                                    bool above) {
    CMeasure* measure = chord ? chord->GetMeasure() : nullptr;
    if (!measure)
        return false;
    const int32_t position = chord->GetPosition();
    // Starts as a bracket around this chord alone, from 7999 to 8001 for a chord at 8000;
    // ExtendTuplet stretches it as further chords arrive.
    CTupletChunkData* tuplet = CreateTuplet(m_transaction, measure, position - 1, measure, position + 1);
    if (!tuplet)
        return false;
    tuplet->SetRatio(count, inTimeOf, CTupletChunkData::MakeTupletText(inTimeOf, count));
    if (!above) {
        tuplet->SetBracketHeight(0, kTupletBelowHeight);
        tuplet->SetBracketHeight(1, kTupletBelowHeight);
    }
    // Later chords find the tuplet by this id. Using an id again replaces the entry, so further
    // chords then extend the new tuplet and the earlier one keeps its length.
    m_tuplets[id] = tuplet;
    tuplet->SetVoice(chord->GetVoice());
    if (CStaff* staff = measure->GetStaff())
        staff->RefreshLongChunks();
    return true;
}

// Does nothing for a null chord or for an id that StartTuplet has not registered since the last
// reset.
void CNiffScoreBuilder::ExtendTuplet(int16_t id, CStemChunk* chord) {
    const auto found = m_tuplets.find(id);
    CMeasure* measure = chord ? chord->GetMeasure() : nullptr;
    if (found == m_tuplets.end() || !measure)
        return;
    CLongChunkEnd* end = found->second->GetEnd();
    if (!end)
        return;
    const int32_t position = chord->GetPosition() + 1;
    if (end->GetMeasure() == measure) {
        // Within one measure the end only moves right: from 8001, a chord at 12000 moves it to
        // 12001, while one at 4000 leaves it. A chord in an earlier column, or on another staff of
        // the same column, does not move it either.
        end->SetPositionWithUndo(m_transaction, std::max(end->GetPosition(), position));
    } else if (end->GetMeasure() && measure->GetSystem() && end->GetMeasure()->GetSystem() &&
               measure->GetSystem()->GetColumnIndex() > end->GetMeasure()->GetSystem()->GetColumnIndex()) {
        // A chord in a later measure carries the end marker over into it.
        end->MoveToMeasureWithUndo(m_transaction, measure, position);
    }
    if (CStaff* staff = measure->GetStaff())
        staff->RefreshLongChunks();
}

void CNiffScoreBuilder::TieNote(CNoteChunk* note, bool hidden, bool directionFlag) {
    // Accepts null, so the result of CreateNote can be passed on without a check.
    if (note)
        note->TieToNextWithUndo(m_transaction, hidden, directionFlag);
}
