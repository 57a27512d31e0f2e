// The staff line's layout records: the item lists through which its symbols are drawn and hit, and the nudge
// handles through which they are dragged.

#include <algorithm>
#include <cstdlib>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/LayoutEditor.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/layout/TextDataDrawer.h"
#include "score/model/BarlineChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/LongChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

namespace {

// Two kinds of chunk get special treatment below: ossia pieces define the regions that
// CollectOssiaRegions gathers, and vertical events are what FindFirstEvent and FindEventRecord
// look for.
constexpr uint32_t kOssiaPieceTag = MakeTag("oss~");
constexpr uint32_t kVerticalEventTag = MakeTag("vert");
// Document setting 8247: lyrics are laid out and drawn only while it is 0.
constexpr int32_t kSettingHideLyrics = 8247;
// Program preference 1539: symbols of printouts and previews in full strength instead of plain black.
constexpr int32_t kPreferenceFullStrengthPrint = 1539;
// A handle within this many device pixels of the pointer (in both directions) is under it.
constexpr int32_t kHandleReach = 4;
// The lyric baseline handle: kind 1, point 8, at x 0.
constexpr int32_t kLyricHandleKind = 1;

// The fine position code (x 256) of a selection rectangle's device y on the painter's current staff line.
// Staff position words have 16 bits: a y further from the staff than they reach (a rectangle on a page far
// away in a long part) would wrap around into the staff's own range and select its symbols. The y is first
// kept within the words' reach, so a far rectangle lands beyond the outermost positions instead.
int32_t SelectionPosCode(const CScorePainter& painter, int32_t deviceY, int32_t preferred) {
    // Or-ed onto a position word before StaffPosToY. The two limits stay 0x10 away from the ends
    // of the 16-bit range, so a y clamped between them converts back without leaving it.
    constexpr int32_t own = 0x80000;
    const int32_t highest = painter.StaffPosToY(own | 0xFFF0);
    const int32_t lowest = painter.StaffPosToY(own | 0x0010);
    // std::clamp needs its lower bound first, and which of the two positions has the smaller y
    // depends on the painter's axis, hence the min and max.
    const int32_t y = std::clamp(deviceY, std::min(highest, lowest), std::max(highest, lowest));
    // The product is formed in 64 bits and then clamped. Position 0x88004, for instance, becomes
    // the fine code 0x8800400, whose low byte is free for fractions of a staff step.
    return ClampToInt32(int64_t(painter.YToStaffPosNear(y, true, preferred)) * 256);
}

// Walks from staff to part to score and gives null as soon as one link is missing, so callers must
// handle a line without settings.
const IPropertiesOwner* DocumentSettings(const CStaff* staff) {
    const CPart* part = staff ? staff->GetPart() : nullptr;
    const CScore* score = part ? part->GetScore() : nullptr;
    return score ? score->GetSettings() : nullptr;
}

// Without document settings the lyrics count as shown; a nonzero setting hides them.
bool LyricsShown(const CStaff* staff) {
    const IPropertiesOwner* settings = DocumentSettings(staff);
    return !settings || settings->GetPreferenceInt(kSettingHideLyrics) == 0;
}

void EraseAll(std::vector<int32_t>& list, int32_t index) {
    list.erase(std::remove(list.begin(), list.end(), index), list.end());
}

// The differences are taken in 64 bits and each side is capped, so the product is at most 65535 x
// 65535 = 4294836225. That no longer fits 32 bits, which is why the result is 64 bits wide.
int64_t Area(const CChunkHitRect& record) {
    const int64_t width = std::min<int64_t>(int64_t(record.GetX2()) - record.GetX1(), 65535);
    const int64_t height = std::min<int64_t>(int64_t(record.GetY2()) - record.GetY1(), 65535);
    return width * height;
}

} // namespace

// Both calls hand records back to the pools, so the pools have to outlive the staff line.
// ClearItems(false) also clears the overlay marks.
CStaffLine::~CStaffLine() {
    ClearItems(false);
    ClearHandles();
}

// The line is made current first because the y conversions below work on the painter's current
// staff record.
void CStaffLine::TakeGeometry(CScorePainter& painter) {
    painter.SetCurrentStaffLine(this);
    m_leftX = m_runningX = painter.GetOriginX();
    // When the painter did not take the line over or has no staff record for it, both y values
    // keep what they held before, although the x values are already new.
    if (painter.GetCurrentStaffLine() != this || !painter.GetCurrentStaffRecord())
        return;
    m_bottomY = painter.StaffPosToY(0x80000 | m_bottomLine);
    // Half the extent is added to the bottom line: with 0x8000 and 0x8008 the middle is 0x8004.
    m_middleY = painter.StaffPosToY(0x80000 | (m_bottomLine + (m_topLine - m_bottomLine) / 2));
}

int CStaffLine::GetIndexInSystem() const {
    return m_systemLine ? m_systemLine->IndexOfStaffLine(this) : -1;
}

// ---- Measures along the line

bool CStaffLine::MeasureAt(int32_t x, CMeasure*& measure, int32_t& offset, bool clamp) const {
    // Works from the line's left edge. With the edge at 100 and measures 50 and 60 wide, x = 170
    // gives local 70, which lies between 50 and 110: the second measure, offset 20.
    const int64_t local = int64_t(x) - m_leftX;
    int64_t sum = 0;
    if (local >= 0) {
        for (CMeasure* candidate : m_measures) {
            const int64_t width = candidate->GetWidth();
            if (sum < local && local < sum + width) {
                measure = candidate;
                offset = ClampToInt32(local - sum);
                return true;
            }
            sum += width;
        }
    } else {
        for (const CMeasure* candidate : m_measures)
            sum += candidate->GetWidth();
    }
    // On a false return neither output has been written, so the caller must not read them.
    if (!clamp || m_measures.empty())
        return false;
    if (local >= 0) {
        measure = m_measures.back();
        // sum now holds the width of the whole line, so sum minus the last width is where the last
        // measure starts. With widths 50 and 60, local 130 gives 130 + 60 - 110 = 80, which is 20
        // past its right edge.
        offset = ClampToInt32(local + measure->GetWidth() - sum);
    } else {
        // Left of the line the offset is negative: the distance to the line's start.
        measure = m_measures.front();
        offset = ClampToInt32(local);
    }
    return true;
}

int32_t CStaffLine::GetMeasureX(const CMeasure* measure) const {
    int64_t sum = 0;
    for (const CMeasure* candidate : m_measures) {
        if (candidate == measure)
            return ClampToInt32(sum);
        sum += candidate->GetWidth();
    }
    return -1;
}

bool CStaffLine::GetXInMeasure(const CMeasure* measure, int32_t x, int32_t& offset) const {
    // Membership is tested first because GetMeasureX answers -1 for a foreign measure, which would
    // otherwise enter the subtraction as a coordinate. The offset itself is not limited to the
    // measure's width.
    if (!measure || GetMeasureIndex(measure) < 0)
        return false;
    offset = ClampToInt32(int64_t(x) - m_leftX - GetMeasureX(measure));
    return true;
}

int CStaffLine::GetMeasureIndex(const CMeasure* measure) const {
    const auto found = std::find(m_measures.begin(), m_measures.end(), measure);
    return found == m_measures.end() ? -1 : int(found - m_measures.begin());
}

CMeasureChunk* CStaffLine::FindNextChunk(const CMeasureChunk* after, uint32_t tag) const {
    size_t start = 0;
    if (after) {
        const int index = GetMeasureIndex(after->GetMeasure());
        // A chunk whose measure is not on this line ends the search instead of restarting it at
        // the line's beginning.
        if (index < 0)
            return nullptr;
        if (CMeasureChunk* next = m_measures[size_t(index)]->FindNextChunk(after, tag))
            return next;
        // The chunk's own measure has been searched to its end, so the walk goes on with the one
        // after it. Feeding each result back in as the next start therefore visits the matches
        // from left to right.
        start = size_t(index) + 1;
    }
    for (size_t i = start; i < m_measures.size(); ++i) {
        if (CMeasureChunk* first = m_measures[i]->FindNextChunk(nullptr, tag))
            return first;
    }
    return nullptr;
}

CMeasureChunk* CStaffLine::FindFirstEvent() const {
    return FindNextChunk(nullptr, kVerticalEventTag);
}

bool CStaffLine::HasLyrics() const {
    return GetMaxVerseCount() > 0;
}

// The largest count of any one measure, not a sum; 0 for a line without measures.
int CStaffLine::GetMaxVerseCount() const {
    int count = 0;
    for (const CMeasure* measure : m_measures)
        count = std::max(count, measure->CountLyricLines());
    return count;
}

int32_t CStaffLine::GetLyricRoom() const {
    // The "Lyric" text style and the zoom at which the text drawer measures in layout units.
    constexpr int32_t kStyleLyric = 1;
    constexpr double kLayoutZoom = 100.0;
    const int verses = GetMaxVerseCount();
    if (verses == 0 || !LyricsShown(m_staff))
        return 0;
    const CPart* part = m_staff ? m_staff->GetPart() : nullptr;
    const CScore* score = part ? part->GetScore() : nullptr;
    // The line height comes back negative for a usable font size, so it is negated here; a missing
    // score or a result that is not positive leaves no room.
    const int64_t h =
        score ? -int64_t(CTextDataDrawer::LineHeightFor(&score->GetTextStyles(), kStyleLyric, kLayoutZoom))
              : 0;
    if (h <= 0)
        return 0;
    // The lyric position below the bottom line (its code: a staff step, then 1/255 of a step upwards); the
    // painter lifts the verses by n x h / 8 from there and sets them h apart, each one line high.
    const int32_t code = GetLyricsPosition();
    const int64_t steps = int64_t(m_bottomLine) - ((code >> 8) & 0xFFFF);
    // Rounded up, so that the room never falls short of what the painter draws.
    const int64_t position = (steps * 255 - (code & 0xFF)) * m_lineSpacing / 510 + 1;
    // With position 301, two verses and h = 80 this is 301 - 20 + 160 = 441. A baseline far enough
    // above the bottom line would make the sum negative, so it stops at 0.
    return ClampToInt32(std::max<int64_t>(0, position - verses * h / 8 + verses * h));
}

void CStaffLine::MakeLyricRoom() {
    // The space can only grow here: a larger value already set is kept, and a second call does not
    // shrink it when verses have gone.
    m_spaceBelow = std::max(m_spaceBelow, GetLyricRoom());
}

// The first measure speaks for the whole line; other measures with a different level are not
// consulted, and an empty line answers 0.
int32_t CStaffLine::GetLyricsPosition() const {
    return m_measures.empty() ? 0 : m_measures.front()->GetParam(CMeasure::ParamLowerLevel);
}

// ---- Items

std::vector<int32_t>* CStaffLine::ListForFlags(int32_t flags) {
    // The lyric flag wins over the system flag. Adding and removing both choose the list from the
    // record's flags, so those two flags must not change while a record is listed, or RemoveItem
    // would search the wrong list.
    if (flags & CChunkHitRect::kFlagLyricItem)
        return &m_lyricItems;
    if (flags & CChunkHitRect::kFlagSystemItem)
        return &m_systemItems;
    return &m_mainItems;
}

// An index that is not taken, or a line without a pool, is ignored silently. The item goes to the
// end of its list, so a main item stays out of area order until SortMainItems runs.
void CStaffLine::AddItem(int32_t index) {
    CChunkHitRect* record = m_hitPool && m_hitPool->IsTaken(index) ? m_hitPool->GetRecord(index) : nullptr;
    if (!record)
        return;
    ListForFlags(record->GetFlags())->push_back(index);
    record->SetStaffLine(this);
}

void CStaffLine::RemoveItem(int32_t index) {
    const CChunkHitRect* record = m_hitPool ? m_hitPool->GetRecord(index) : nullptr;
    if (!record)
        return;
    // Only the list entry goes. The record stays taken and keeps naming this line; giving it back
    // to the pool is up to the caller.
    EraseAll(*ListForFlags(record->GetFlags()), index);
}

void CStaffLine::ReleaseList(std::vector<int32_t>& list) {
    // The list is emptied first, so that the records' Release finds nothing left to drop.
    std::vector<int32_t> records;
    records.swap(list);
    // Without a pool there is nothing to give back, and the indices are simply forgotten.
    if (!m_hitPool)
        return;
    for (int32_t index : records) {
        // Skips an index that has already gone back, which also covers one that stood in the list
        // twice.
        if (!m_hitPool->IsTaken(index))
            continue;
        CChunkHitRect* record = m_hitPool->GetRecord(index);
        // The link to the line is cut before Release, and the index returns to the pool last,
        // because from then on the pool may hand the record to someone else.
        record->SetStaffLine(nullptr);
        record->Release();
        m_hitPool->Release(index);
    }
}

void CStaffLine::ClearItems(bool lyricsOnly) {
    if (!lyricsOnly) {
        ReleaseList(m_mainItems);
        ReleaseList(m_systemItems);
        // The overlay marks name the chunks of the items: they go with them and are built again on use.
        ClearVelocityMarks();
        ClearTempoMarks();
    }
    ReleaseList(m_lyricItems);
    // After a lyrics-only pass the main and system lists still stand, so the built state stays as
    // it was.
    if (!lyricsOnly)
        m_itemsBuilt = false;
}

void CStaffLine::BuildItems(bool lyricsOnly) {
    // The old records go even when there is no pool to build from; the line then ends with empty
    // lists and counts as not built after a full pass.
    ClearItems(lyricsOnly);
    if (!m_hitPool)
        return;
    // Lyric syllables come with the vertical events' own records; a lyrics-only pass gives the events on
    // the line their lyric records again at the x of their main records.
    if (lyricsOnly) {
        // This pass reads the main items of an earlier full build, so without one it yields no
        // lyrics. New indices are gathered apart and join the lyric list after the walk.
        std::vector<int32_t> built;
        for (int32_t index : m_mainItems) {
            const CChunkHitRect* record = m_hitPool->GetRecord(index);
            if (auto* event = record ? dynamic_cast<CVerticalEventChunk*>(record->GetChunk()) : nullptr)
                event->AddLyricHitRect(*m_hitPool, record->GetAnchor(), built);
        }
        for (int32_t index : built)
            m_lyricItems.push_back(index);
    } else {
        const bool showHidden = false;
        const bool firstStaffLine = GetIndexInSystem() == 0;
        // The builders append records of different kinds to this one list; they are distributed by
        // their flags after the last measure.
        std::vector<int32_t> built;
        // The left edge of the current measure, counted from the line's start. Widths of 200 and
        // 150 put the measures at 0 and 200.
        int64_t x = 0;
        const int last = int(m_measures.size()) - 1;
        for (int i = 0; i <= last; ++i) {
            CMeasure* measure = m_measures[size_t(i)];
            // A line without a printed system, or with fewer columns than measures, falls back to
            // a default column.
            const tagLineColumn column = m_systemLine && i < m_systemLine->GetColumnCount()
                                             ? m_systemLine->GetColumn(i)
                                             : tagLineColumn{};
            // A quarter of the line spacing, but at least 1: spacing 100 gives 25, while spacing 3
            // would give 0 and is raised to 1.
            const int32_t halfWidth = std::max(1, m_lineSpacing / 4);
            // The jump marks of a barline stand once over the printed system, on its first staff line.
            auto addJumps = [&](bool left, int64_t barlineX) {
                // On the other staff lines the barline is left null, so no jump marks are built
                // there.
                CBarlineChunk* barline = firstStaffLine ? measure->GetBarline(left) : nullptr;
                if (barline)
                    barline->BuildJumpHitRects(*m_hitPool, ClampToInt32(barlineX), built, m_lineSpacing,
                                               left && i == 0, !left && i == last);
            };
            // Only the first measure builds its left barline. Between two measures the right
            // barline of the earlier one stands for the boundary, so it is not built twice.
            if (i == 0) {
                measure->AddBarlineHitRects(*m_hitPool, true, 0, halfWidth, built, true, firstStaffLine,
                                            column, showHidden);
                addJumps(true, 0);
            }
            measure->PlaceInStaffLine(*m_hitPool, ClampToInt32(x), m_lineSpacing, built, i == 0, i == last,
                                      column, showHidden);
            // x moves on before the right barline is placed, because that one belongs at the
            // measure's end less the column's inset: a first measure of width 200 with inset 10
            // has its barline at 190, while the next measure still starts at 200.
            x += measure->GetWidth();
            measure->AddBarlineHitRects(*m_hitPool, false, ClampToInt32(x - column.endInset), halfWidth,
                                        built, false, i == last, column, showHidden);
            addJumps(false, x - column.endInset);
        }
        for (int32_t index : built) {
            if (const CChunkHitRect* record = m_hitPool->GetRecord(index))
                ListForFlags(record->GetFlags())->push_back(index);
        }
        // HitTest returns the first match, so this order decides which of several overlapping
        // symbols a point picks.
        SortMainItems();
        for (const std::vector<int32_t>* list : {&m_mainItems, &m_systemItems}) {
            for (int32_t index : *list)
                m_hitPool->GetRecord(index)->SetStaffLine(this);
        }
    }
    // The builders of a full pass may have supplied lyric records even with lyrics hidden, so they
    // are given back afterwards. The main and system items stay.
    if (!LyricsShown(m_staff))
        ReleaseList(m_lyricItems);
    for (int32_t index : m_lyricItems)
        m_hitPool->GetRecord(index)->SetStaffLine(this);
    // The regions come from the finished main list and must exist before the drop, which compares
    // each item with them. System and lyric items are not dropped.
    if (IsOssiaStaff()) {
        CollectOssiaRegions();
        DropItemsOutsideOssia();
    }
    if (!lyricsOnly)
        m_itemsBuilt = true;
}

void CStaffLine::SortMainItems() {
    if (!m_hitPool)
        return;
    // The comparison reads both records unchecked, so each index in the main list must have a
    // record in the pool.
    std::stable_sort(m_mainItems.begin(), m_mainItems.end(), [this](int32_t a, int32_t b) {
        return Area(*m_hitPool->GetRecord(a)) < Area(*m_hitPool->GetRecord(b));
    });
}

bool CStaffLine::HitTest(int32_t x, int32_t y, uint32_t mode, uint32_t command, uint32_t extra,
                         CChunkHitRect*& record) const {
    record = nullptr;
    if (!m_hitPool)
        return false;
    const int64_t localX = int64_t(x) - m_leftX;
    // Records hold their vertical edges as fine codes, 256 per staff step, so the position word is
    // scaled to match.
    const int64_t fineY = int64_t(y) * 256;
    // System items are tried after the main items, so one is hit only where no main item accepts
    // the point.
    for (const std::vector<int32_t>* list : {&m_mainItems, &m_systemItems}) {
        for (int32_t index : *list) {
            CChunkHitRect* candidate = m_hitPool->GetRecord(index);
            if (!candidate || localX < candidate->GetX1() || localX > candidate->GetX2() ||
                fineY < candidate->GetY1() || fineY > candidate->GetY2())
                continue;
            // A symbol the filter refuses does not block the point: the search goes on to the
            // larger ones behind it.
            if (!candidate->MatchesFilter(mode, command, extra))
                continue;
            record = candidate;
            return true;
        }
    }
    return false;
}

void CStaffLine::CollectInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                               CScorePainter& painter, uint32_t mode, uint32_t command, uint32_t extra,
                               std::vector<CChunk*>& chunks) const {
    // One chunk is appended per matching record without a check for repeats, so a chunk with
    // several records can appear several times.
    std::vector<CChunkHitRect*> records;
    CollectInRect(x1, deviceY1, x2, deviceY2, painter, mode, command, extra, records);
    for (const CChunkHitRect* record : records)
        chunks.push_back(record->GetChunk());
}

void CStaffLine::CollectInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                               CScorePainter& painter, uint32_t mode, uint32_t command, uint32_t extra,
                               std::vector<CChunkHitRect*>& records) const {
    if (!m_hitPool)
        return;
    // SelectionPosCode converts on the painter's current staff line, so this one has to be current
    // first; it stays current after the call.
    painter.SetCurrentStaffLine(this);
    const int32_t own = 0x80000;
    tagLayoutRect area;
    area.left = ClampToInt32(int64_t(x1) - m_leftX);
    area.right = ClampToInt32(int64_t(x2) - m_leftX);
    area.top = SelectionPosCode(painter, deviceY1, own | m_topLine);
    area.bottom = SelectionPosCode(painter, deviceY2, own | m_topLine);
    // The rectangle test reads only the record; the filter asks the symbol itself, so it runs only for the
    // few records of a page-sized rectangle among the many of a long part.
    for (int32_t index : m_mainItems) {
        CChunkHitRect* record = m_hitPool->GetRecord(index);
        if (record && CChunkHitRect::RectsOverlap(area, *record) &&
            record->MatchesFilter(mode, command, extra))
            records.push_back(record);
    }
}

void CStaffLine::CollectMeasuresInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                                       CScorePainter& painter, std::vector<CMeasure*>& measures) const {
    painter.SetCurrentStaffLine(this);
    const int32_t own = 0x80000;
    tagLayoutRect area;
    area.left = ClampToInt32(int64_t(x1) - m_leftX);
    area.right = ClampToInt32(int64_t(x2) - m_leftX);
    area.top = SelectionPosCode(painter, deviceY1, own | m_topLine);
    area.bottom = SelectionPosCode(painter, deviceY2, own | m_topLine);
    // Every measure's box runs from staff step 0 to step 8 of the own staff, in fine position codes.
    constexpr int32_t kBoxBottom = (own | 0x8000) * 256;
    // The box runs from 0x8800000 to 0x8800800, eight steps of 256 each. It is the same for each
    // measure, whatever extent the line has.
    constexpr int32_t kBoxTop = (own | 0x8008) * 256;
    int64_t left = 0;
    for (CMeasure* measure : m_measures) {
        const int64_t right = left + measure->GetWidth();
        const tagLayoutRect box{ClampToInt32(left), kBoxBottom, ClampToInt32(right), kBoxTop};
        if (CChunkHitRect::RectsOverlap(area, box))
            measures.push_back(measure);
        // Advances for measures that were not hit as well, since the next box starts where this
        // one ends.
        left = right;
    }
}

int32_t CStaffLine::FindEventRecord(const CChunk* event) const {
    if (!m_hitPool || !event)
        return -1;
    for (int32_t index : m_mainItems) {
        const CChunkHitRect* record = m_hitPool->GetRecord(index);
        // The tag is tested too, so a chunk that is no vertical event gives -1 even when it has a
        // record here.
        if (record && record->GetChunk() == event && event->GetTag() == kVerticalEventTag)
            return index;
    }
    return -1;
}

void CStaffLine::CollectOssiaRegions() {
    m_ossiaRegions.clear();
    if (!m_hitPool)
        return;
    for (int32_t index : m_mainItems) {
        const CChunkHitRect* record = m_hitPool->GetRecord(index);
        CChunk* chunk = record ? record->GetChunk() : nullptr;
        if (!chunk || chunk->GetTag() != kOssiaPieceTag)
            continue;
        // The downcasts rest on the tag test just above. A piece without data gets a region with
        // id 0, the value GetOssiaAt also returns where no region lies.
        const CLongChunkData* data = static_cast<CLongChunk*>(static_cast<CMeasureChunk*>(chunk))->GetData();
        m_ossiaRegions.push_back({record->GetX1(), record->GetX2(), data ? data->GetId() : 0});
    }
}

void CStaffLine::DropItemsOutsideOssia() {
    if (!m_hitPool)
        return;
    // Walks a copy, because releasing a record takes it out of m_mainItems during the loop.
    const std::vector<int32_t> items = m_mainItems;
    for (int32_t index : items) {
        CChunkHitRect* record = m_hitPool->GetRecord(index);
        if (!record || (record->GetChunk() && record->GetChunk()->GetTag() == kOssiaPieceTag))
            continue;
        const int32_t left = record->GetX1();
        const int32_t right = record->GetX2();
        const bool covered =
            std::any_of(m_ossiaRegions.begin(), m_ossiaRegions.end(), [&](const tagOssiaRegion& r) {
                // An item stays when its left edge or its right edge lies in the region, or when
                // it spans the region entirely. For a region 100 to 200, items at 80..100 and
                // 90..250 stay and one at 201..240 goes. Without any region, all items but the
                // ossia pieces go.
                return (left >= r.left && left <= r.right) || (right >= r.left && right <= r.right) ||
                       (left < r.left && right > r.right);
            });
        if (covered)
            continue;
        // The record names this line, so its Release drops it from the main list.
        record->Release();
        m_hitPool->Release(index);
    }
}

int32_t CStaffLine::GetOssiaAt(int32_t x) const {
    for (const tagOssiaRegion& region : m_ossiaRegions) {
        if (region.left <= x && x <= region.right)
            return region.ossiaId;
    }
    return 0;
}

// ---- Handles

void CStaffLine::ClearHandles() {
    std::vector<int32_t> handles;
    // The member list is emptied before any record is unlinked, as in ReleaseList, and the built
    // flag falls even when there is no pool.
    handles.swap(m_handles);
    m_handlesBuilt = false;
    if (!m_handlePool)
        return;
    for (int32_t index : handles) {
        if (!m_handlePool->IsTaken(index))
            continue;
        CChunkPlacement* record = m_handlePool->GetRecord(index);
        record->SetStaffLine(nullptr);
        record->Unlink();
        m_handlePool->Release(index);
    }
}

// Handles come from the main and system items, so those must be built first; on empty lists no
// handle results.
void CStaffLine::BuildHandles() {
    ClearHandles();
    if (!m_handlePool || !m_hitPool)
        return;
    for (const std::vector<int32_t>* list : {&m_mainItems, &m_systemItems}) {
        // Copy: a chunk that builds handles takes no hit records, but the lists are ours to keep stable.
        const std::vector<int32_t> items = *list;
        for (int32_t index : items) {
            if (const CChunkHitRect* record = m_hitPool->GetRecord(index))
                record->BuildHandles(*m_handlePool, m_handles);
        }
    }
    // Hidden lyrics leave the lyric list empty, so the baseline handle is missing then as well.
    if (!m_lyricItems.empty() && HasLyrics()) {
        const CChunkHitRect* first = m_hitPool->GetRecord(m_lyricItems.front());
        CChunk* chunk = first ? first->GetChunk() : nullptr;
        // The handle is tied to the chunk of the first lyric item. Without a chunk the index stays
        // -1, and the test below relies on GetRecord answering null for it.
        const int32_t index = chunk ? m_handlePool->Allocate() : -1;
        if (CChunkPlacement* handle = m_handlePool->GetRecord(index)) {
            handle->Set(0, GetLyricsPosition(), kLyricHandleKind, chunk,
                        CChunkPlacement::kPointLyricBaseline);
            m_handles.push_back(index);
        }
    }
    // The link to the line is set in one pass at the end, so the chunks that build handles need
    // not set it.
    for (int32_t index : m_handles)
        m_handlePool->GetRecord(index)->SetStaffLine(this);
    m_handlesBuilt = true;
}

void CStaffLine::RemoveHandle(int32_t index) {
    // Takes the index off the list and nothing more; the record is neither unlinked nor given
    // back.
    EraseAll(m_handles, index);
}

CChunkPlacement* CStaffLine::FindHandleAt(int32_t deviceX, int32_t deviceY) const {
    if (!m_handlePool)
        return nullptr;
    for (int32_t index : m_handles) {
        CChunkPlacement* handle = m_handlePool->GetRecord(index);
        // The comparison is strict: a handle drawn at x = 100 is reached from 97 to 103. The
        // differences are formed in 64 bits so that far coordinates cannot overflow.
        if (handle && std::llabs(int64_t(handle->GetDeviceX()) - deviceX) < kHandleReach &&
            std::llabs(int64_t(handle->GetDeviceY()) - deviceY) < kHandleReach)
            return handle;
    }
    return nullptr;
}

CChunkPlacement* CStaffLine::FindHandleByKey(const tagHandleKey& key) const {
    if (!m_handlePool)
        return nullptr;
    for (int32_t index : m_handles) {
        CChunkPlacement* handle = m_handlePool->GetRecord(index);
        if (handle && handle->GetKey() == key)
            return handle;
    }
    return nullptr;
}

void CStaffLine::DragSelectedHandles(COperationTransaction* transaction, int32_t dx, int32_t dy,
                                     int32_t point) {
    if (!m_handlePool)
        return;
    // Keys, not indices: a move may rebuild the handle list and hand the indices to other handles.
    std::vector<tagHandleKey> keys;
    // The handles to move are fixed before the first one moves, so a change of selection or list
    // during the drag does not add others.
    for (int32_t index : m_handles) {
        const CChunkPlacement* handle = m_handlePool->GetRecord(index);
        if (handle && handle->GetPoint() == point && handle->IsSelectedForEdit())
            keys.push_back(handle->GetKey());
    }
    for (const tagHandleKey& key : keys) {
        // A key whose handle no longer exists after an earlier move is skipped.
        if (CChunkPlacement* handle = FindHandleByKey(key))
            handle->MoveBy(dx, dy, transaction);
    }
}

void CStaffLine::DrawHandles(CScorePainter& painter) const {
    if (!m_handlePool)
        return;
    // The changed origin lasts for this drawing alone. The early return stands before the push, so
    // push and pop stay paired; the painter's current staff line is not restored.
    painter.PushOrigin();
    painter.SetCurrentStaffLine(this);
    painter.UseStaffOrigin();
    for (int32_t index : m_handles) {
        if (CChunkPlacement* handle = m_handlePool->GetRecord(index))
            painter.DrawHandle(*handle);
    }
    painter.PopOrigin();
}

// ---- Drawing

uint32_t CStaffLine::GetDrawFlags(const CScorePainter& painter, const ILayoutEditor* editor) const {
    // Prints, previews and bitmaps get one of two plain states, and the editor's tool modes leave
    // no mark on them.
    if (!editor || editor->IsPrintPreview() || editor->IsRenderingToBitmap())
        return painter.GetProgramPreference(kPreferenceFullStrengthPrint) ? kDrawFullStrength : kDrawBlack;
    // On screen the bits add up: a line the editor wants drawn, with Nudge and show-hidden both
    // on, gets 0x8 + 0x1000 + 0x2000 = 0x3008. With none of these the result is 0.
    uint32_t flags = editor->ShouldDrawStaffLine(this) ? kDrawFullStrength : 0;
    const uint32_t mode = editor->GetToolMode();
    if (mode & ILayoutEditor::kToolNudge)
        flags |= kDrawNudge;
    if (mode & ILayoutEditor::kToolShowHidden)
        flags |= kDrawShowHidden;
    return flags;
}

void CStaffLine::DrawItems(CScorePainter& painter, const ILayoutEditor* editor,
                           const tagLayoutRect* clip) const {
    if (!m_hitPool)
        return;
    painter.PushOrigin();
    painter.SetCurrentStaffLine(this);
    painter.UseStaffOrigin();
    // The state depends on the painter and the editor, not on the item, so it is worked out once
    // for the whole list.
    const uint32_t flags = GetDrawFlags(painter, editor);
    for (int32_t index : m_mainItems) {
        if (const CChunkHitRect* record = m_hitPool->GetRecord(index))
            record->Draw(painter, flags, clip, 0);
    }
    painter.PopOrigin();
}

void CStaffLine::DrawSystemItems(CScorePainter& painter, const tagLayoutRect* clip) const {
    if (!m_hitPool)
        return;
    painter.PushOrigin();
    painter.SetCurrentStaffLine(this);
    painter.UseStaffOrigin();
    // The editor's tool modes play no part here; whether a clip is given settles the draw state
    // for each item.
    for (int32_t index : m_systemItems) {
        if (const CChunkHitRect* record = m_hitPool->GetRecord(index))
            record->Draw(painter, clip ? kDrawFullStrength : kDrawBlack, clip, 0);
    }
    painter.PopOrigin();
}

void CStaffLine::DrawLyrics(CScorePainter& painter) const {
    if (!m_hitPool)
        return;
    painter.PushOrigin();
    painter.SetCurrentStaffLine(this);
    painter.UseStaffOrigin();
    for (size_t i = 0; i < m_lyricItems.size(); ++i) {
        const CChunkHitRect* record = m_hitPool->GetRecord(m_lyricItems[i]);
        if (!record)
            continue;
        // Each syllable is drawn with its neighbours in list order, which may lie in another
        // measure. At the ends of the line the missing neighbour is null.
        const CChunkHitRect* previous = i > 0 ? m_hitPool->GetRecord(m_lyricItems[i - 1]) : nullptr;
        const CChunkHitRect* next =
            i + 1 < m_lyricItems.size() ? m_hitPool->GetRecord(m_lyricItems[i + 1]) : nullptr;
        record->DrawLyric(painter, previous, next);
    }
    painter.PopOrigin();
}
