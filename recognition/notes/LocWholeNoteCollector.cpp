// Whole-note chords: heads without a stem gathered per stave into stemless chord records, finished with
// their accidentals, marks and dots, and filed into the stave's stem table.
#include "recognition/notes/LocWholeNoteCollector.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/DotFinder.h"
#include "recognition/notes/LocHeadRows.h"
#include "recognition/notes/LocMgrBeam.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Staff positions of a five-line stave's bottom and top line: heads between them need no ledger line.
constexpr int kBottomLinePosition = 128;
constexpr int kTopLinePosition = 136;
// The ledger-line probe asks for at most (distance from the stave in positions) / 2 + 2 lines, and never
// more than 20.
constexpr int kLedgerSlack = 2;
constexpr int kMaxLedgerLines = 20;
// The lines read at the head's column.
constexpr int kLinesAsked = 5;
// Tenths of the head's width by which the probed region is widened on each side.
constexpr int kLedgerWidenTenths = 1;
// Tenths of a spacing: the probed region ends this far short of the stave's outer line...
constexpr int kLedgerStaveGapTenths = 5;
// ... and its far edge moves this far toward the stave (away from the head's outer half).
constexpr int kLedgerFarEdgeTenths = 3;

// Staff positions of the spaces just outside a five-line stave: a head beyond them stands on or beside a
// ledger line, and a head there without one found is text, a dynamic or a clef's counter.
constexpr int kLowestFreePosition = 127;
constexpr int kHighestFreePosition = 137;

// A head joins a record whose centre lies less than this many of its widths away.
constexpr int kJoinWidths = 2;
// Quarters of a head's width: two heads one position apart whose left edges lie closer are one head.
constexpr int kDuplicateQuarters = 1;

// Augmentation dots: tenths of a spacing from the chord's right edge to the search box's left edge, above
// the chord's top for its top edge, to its right edge, and the smallest and largest dot.
constexpr int kDotGapTenths = 3;
constexpr int kDotRaiseTenths = 3;
constexpr int kDotReachTenths = 12;
constexpr int kDotMinTenths = 2;
constexpr int kDotMaxTenths = 7;
// A chord carries at most three dots.
constexpr int kMaxDots = 3;
// The low 16 bits of the dot search's answer are the dot's right edge.
constexpr int kDotEdgeMask = 0xFFFF;
// The tenuto bits of a chord's marks (above, below).
constexpr uint32_t kTenutoBits = 0x100u | 0x200u;
// Projection buffers of the stave parameters the dot search uses.
constexpr int kProjectionBuffer = 4;
constexpr int kEdgeBuffer = 5;

// Tenth parts of a non-negative measure, truncated.
int Tenths(int value, int tenths) {
    return int(int64_t(value) * tenths / 10);
}

TShortRect ShortRectOf(const TPixelRect& rect) {
    TShortRect out;
    out.left = ClampToShort(rect.left);
    out.top = ClampToShort(rect.top);
    out.right = ClampToShort(rect.right);
    out.bottom = ClampToShort(rect.bottom);
    return out;
}

TPixelRect PixelRectOf(const TShortRect& rect) {
    return TPixelRect{rect.left, rect.top, rect.right, rect.bottom};
}

TBox BoxOfRect(const TShortRect& rect) {
    return TBox{rect.left, rect.top, rect.Width(), rect.Height()};
}

// The stave record of stave n with parameters that are set up; null otherwise (never throws).
CLocStave* SetUpStave(const CLocPageHub& hub, int n) {
    if (n < 0 || n >= CLocPageHub::kStaveSlots)
        return nullptr;
    CLocStave* stave = hub.GetStave(n);
    if (stave == nullptr || !stave->GetParams().IsSetUp() || stave->GetParams().GetStave() == nullptr)
        return nullptr;
    return stave;
}

} // namespace

CLocWholeNoteCollector::CLocWholeNoteCollector(int32_t owner, CLocPageHub& hub) : m_owner(owner), m_hub(hub) {
    const int staves = std::clamp(hub.GetStaveCount(), 0, int(CLocPageHub::kStaveSlots));
    m_lists.resize(size_t(staves));
}

CLocWholeNoteCollector::~CLocWholeNoteCollector() = default;

std::span<const std::unique_ptr<CLocStem>> CLocWholeNoteCollector::GetRecords(int stave) const {
    if (stave < 0 || stave >= int(m_lists.size()))
        return {};
    return m_lists[size_t(stave)];
}

bool CLocWholeNoteCollector::AddHeads(int stave, std::span<const TWholeHead> heads) {
    if (heads.empty() || m_lists.empty() || stave < 0 || stave >= int(m_lists.size()))
        return false;
    std::vector<std::unique_ptr<CLocStem>>& list = m_lists[size_t(stave)];

    // 1. The first head's centre and width decide which record the heads join.
    const TShortRect first = ShortRectOf(heads.front().box);
    const int x = (first.left + first.right) / 2;
    const int w = first.Width();

    // 2. The first record close enough takes the heads it does not hold yet.
    for (const std::unique_ptr<CLocStem>& record : list) {
        const int centre = (record->box.left + record->box.right) / 2;
        if (std::abs(int64_t(centre) - x) >= int64_t(kJoinWidths) * w)
            continue;
        for (const TWholeHead& head : heads) {
            // A record holds at most 15 heads: further heads are refused.
            if (record->noteCount >= CLocStem::kMaxNotes)
                break;
            if (record->HasNoteAtPosition(head.position))
                continue;
            const TShortRect box = ShortRectOf(head.box);
            record->AddNoteBox(head.position, box);
            record->rowCount =
                std::max(record->rowCount, CountLedgerLines(m_hub, head.position, head.box, stave));
            if (record->rowBox.IsEmpty())
                record->rowBox = box;
        }
        return true;
    }

    // 3. A new record: the ledger count of the highest head so far and the last head's box.
    auto record = std::make_unique<CLocStem>();
    record->Init(&m_hub, true);
    int highest = heads.front().position;
    for (const TWholeHead& head : heads) {
        if (record->noteCount >= CLocStem::kMaxNotes)
            break;
        const TShortRect box = ShortRectOf(head.box);
        record->AddNoteBox(head.position, box);
        highest = std::max<int>(highest, head.position);
        record->rowCount = CountLedgerLines(m_hub, highest, head.box, stave);
        record->rowBox = box;
    }
    list.push_back(std::move(record));
    return true;
}

int CLocWholeNoteCollector::CountLedgerLines(const CLocPageHub& hub, int position, const TPixelRect& headBox,
                                             int stave) {
    // 1. Heads on the stave have no ledger line; beyond it the probe asks for one line per two positions.
    if (position >= kBottomLinePosition && position <= kTopLinePosition)
        return 0;
    const bool above = position > kTopLinePosition;
    const int64_t distance =
        above ? int64_t(position) - kTopLinePosition : int64_t(kBottomLinePosition) - position;
    const int limit = int(std::min<int64_t>(distance / 2 + kLedgerSlack, kMaxLedgerLines));
    const CLocStave* record = SetUpStave(hub, stave);
    const CRleImage* image = hub.GetRleImage();
    if (record == nullptr || image == nullptr || headBox.IsEmpty())
        return 0;
    const CLocStaveParams& params = record->GetParams();
    const int spacing = params.GetStave()->spacing;
    if (spacing < 1)
        return 0;

    // 2. The stave's lines at the head's centre column.
    TStaveLines lines;
    lines.lineCount = kLinesAsked;
    lines.x = int32_t((int64_t(headBox.left) + headBox.right) / 2);
    InterpolateStaveLines(lines, *params.GetStave());
    const int lineCount = std::clamp<int>(lines.lineCount, 0, TStaveLines::kMaxLines);
    if (lineCount < 1)
        return 0;

    // 3. The head's columns, widened by a tenth of its width on each side.
    int64_t left = headBox.left, right = headBox.right, top = headBox.top, bottom = headBox.bottom;
    left -= Tenths(int(right - left), kLedgerWidenTenths);
    right += Tenths(int(right - left), kLedgerWidenTenths);

    // 4. The rows between the head and the stave, short of the stave's outer line.
    if (above) {
        bottom = lines.y[0] - Tenths(spacing, kLedgerStaveGapTenths);
        top += Tenths(spacing, kLedgerFarEdgeTenths);
    } else {
        top = lines.y[size_t(lineCount - 1)] + Tenths(spacing, kLedgerStaveGapTenths);
        bottom -= Tenths(spacing, kLedgerFarEdgeTenths);
    }
    TPixelRect region{int32_t(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(bottom, INT32_MIN, INT32_MAX))};
    hub.ClipRectToPage(region);
    if (region.IsEmpty())
        return 0;

    // 5. The line rows the head-row search counts there, at most the limit.
    TLocLineRows rows;
    const int counted = FindLineRows(ShortRectOf(region), lines, rows, TShortRect{}, params, *image);
    return std::clamp(counted, 0, limit);
}

void CLocWholeNoteCollector::RemoveDuplicateHeads(CLocStem& record) {
    record.OrderNotes();
    // A removed head leaves the scan; the slots behind it move down, so the same index is looked at again.
    for (int a = 0; a < std::min(record.noteCount, CLocStem::kMaxNotes);) {
        bool removedA = false;
        for (int b = a + 1; b < std::min(record.noteCount, CLocStem::kMaxNotes);) {
            const CLocNote& headA = record.GetNote(a);
            const CLocNote& headB = record.GetNote(b);
            const int64_t leftGap = std::abs(int64_t(headA.headBox.left) - headB.headBox.left);
            const bool neighbours = std::abs(headA.position - headB.position) == 1;
            // |left(A) - left(B)| < width(A) / 4, in whole pixels.
            if (!neighbours || leftGap * 4 >= int64_t(kDuplicateQuarters) * headA.headBox.Width()) {
                ++b;
                continue;
            }
            // The head on a line goes: of two positions one apart, exactly one is even.
            if (headA.position % 2 != 0) {
                record.RemoveNote(b, true);
            } else {
                record.RemoveNote(a, true);
                removedA = true;
                break;
            }
        }
        if (!removedA)
            ++a;
    }
}

int CLocWholeNoteCollector::InsertIntoStave(int stave, const CLocStem& record) {
    CLocStave* table = m_hub.GetStave(stave);
    if (table == nullptr)
        throw CLocExc_BadNumStave(stave);
    // The table runs right to left: the record goes before the first stem that starts left of it.
    int index = table->GetStemCount();
    for (int m = 0; m < table->GetStemCount(); ++m) {
        if (table->GetStem(m).stemBox.left < record.stemBox.left) {
            index = m;
            break;
        }
    }
    table->InsertStemAt(index, record);
    m_hub.GetBeamManager().ShiftStems(stave, index, false);
    return index;
}

bool CLocWholeNoteCollector::OverlapsMultiRest(int stave, const TPixelRect& rect) const {
    const CLocMgr& rests = m_hub.GetMultiMeasureRestsManager();
    for (int i = 0; i < rests.GetCount(); ++i) {
        const CLocMgr::TLocMgrData& item = rests.GetItem(i);
        if (item.stave == stave && item.left < rect.right && rect.left < item.right)
            return true;
    }
    return false;
}

int CLocWholeNoteCollector::FindRecordDots(const CLocStem& record, CLocStaveParams& params,
                                           int& dotsRight) const {
    dotsRight = 0;
    const CRleImage* image = m_hub.GetRleImage();
    const TStave* stave = params.GetStave();
    if (image == nullptr || stave == nullptr || stave->spacing < 1)
        return 0;
    const int spacing = stave->spacing;
    const int smallest = Tenths(spacing, kDotMinTenths);
    const int largest = Tenths(spacing, kDotMaxTenths);
    const int reach = Tenths(spacing, kDotReachTenths);
    const std::span<int16_t> projection = CLocNote::ProjectionBuffer(params, *image, kProjectionBuffer);
    const std::span<int16_t> edges = CLocNote::ProjectionBuffer(params, *image, kEdgeBuffer);
    if (smallest < 1 || projection.empty() || edges.empty())
        return 0;
    const DotFinder finder(*image, &m_hub);

    const int top = record.box.top - Tenths(spacing, kDotRaiseTenths);
    const int bottom = record.box.bottom;
    int left = record.box.right + Tenths(spacing, kDotGapTenths);
    int right = record.box.right + reach;
    TShortRect united;
    int found = 0;
    while (found < kMaxDots) {
        TPixelRect search{left, top, right, bottom};
        m_hub.ClipRectToPage(search);
        if (search.IsEmpty())
            break;
        TShortRect dot;
        const int answer = finder.FindDot(ShortRectOf(search), projection, edges, smallest, largest, 0, dot);
        if (answer == 0 || !finder.IsDot(BoxOfRect(dot), params.GetStaveHeight()))
            break;
        ++found;
        TShortRect::Union(united, united, dot);
        // The next dot is looked for from the right edge of this one.
        left = answer & kDotEdgeMask;
        right = left + reach;
    }
    if (found > 0)
        dotsRight = united.right;
    return found;
}

void CLocWholeNoteCollector::FinishRecord(int stave, CLocStem& record) {
    CLocStave* table = SetUpStave(m_hub, stave);
    if (table == nullptr)
        return;
    CLocStaveParams& params = table->GetParams();
    // 1. The same head found at two neighbouring positions.
    RemoveDuplicateHeads(record);
    if (record.noteCount < 1)
        return;
    // Heads beyond the spaces next to the stave with no ledger line between them and the stave go; the
    // record's boxes then span the heads that stay.
    bool removed = false;
    for (int k = std::min(record.noteCount, CLocStem::kMaxNotes) - 1; k >= 0; --k) {
        const CLocNote& head = record.GetNote(k);
        if (head.position >= kLowestFreePosition && head.position <= kHighestFreePosition)
            continue;
        if (CountLedgerLines(m_hub, head.position, PixelRectOf(head.headBox), stave) < 1) {
            record.RemoveNote(k, true);
            removed = true;
        }
    }
    if (record.noteCount < 1)
        return;
    if (removed) {
        record.box = record.GetNote(0).headBox;
        for (int k = 1; k < std::min(record.noteCount, CLocStem::kMaxNotes); ++k)
            TShortRect::Union(record.box, record.box, record.GetNote(k).headBox);
        record.headsBox = record.box;
        record.stemBox = record.box;
    }
    // 2. A chord that overlaps a time signature is the signature's round digits (touching counts).
    TPixelRect rect = PixelRectOf(record.box);
    if (m_hub.FindTimeSignatureOverlap(rect) != nullptr)
        return;
    // A chord in the stave's start (clef, key, time, left of the content start) or over the columns of a
    // multi-measure rest (its count's round digits) is no chord either.
    if (rect.left < m_hub.GetContentStart(stave) || OverlapsMultiRest(stave, rect))
        return;
    // 3. Accidentals, then the marks above and below.
    record.OrderNotes();
    record.FindAccidentals(params, 0);
    record.FindMarks(params);
    // 4, 5. The augmentation dots.
    int dotsRight = 0;
    record.dots = FindRecordDots(record, params, dotsRight);
    record.dotsRight = dotsRight;
    // 6. Tenuto marks on the ledger rows of the chord are the ledger lines themselves.
    if ((record.marks & kTenutoBits) != 0)
        record.ClearMarksOnRows(record.rowBox, params);
    // 7, 8.
    record.UpdateBox(true);
    InsertIntoStave(stave, record);
}

bool CLocWholeNoteCollector::FileChords() {
    if (m_lists.empty())
        return false;
    m_hub.UpdateUsedArea();
    for (int n = 0; n < int(m_lists.size()); ++n) {
        for (const std::unique_ptr<CLocStem>& record : m_lists[size_t(n)]) {
            try {
                FinishRecord(n, *record);
            } catch (const CLocExc&) {
                // The record is abandoned; the others are still filed.
            }
        }
    }
    m_hub.ResolveStemPairs();
    m_hub.UpdateUsedArea();
    return true;
}
