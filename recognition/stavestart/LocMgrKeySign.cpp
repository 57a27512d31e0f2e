/*
 * Turns the key candidates of the page-wide recognisers into key records and reconciles them with
 * the records already in the manager's item list. RunRecognisers fills six candidate groups,
 * ResolveAndMerge removes the losers of overlapping pairs, and FileCandidate merges each survivor
 * into the list. Keys from AddKey and AddStartWithoutKey must be filed before that pass, because
 * the merge compares candidates with them and may replace them. The stem stages then settle
 * records against the stems of their staves, and ApplyItem and CollectAreas hand the result on.
 * Several loops erase from the list they walk, so an index advances only when its entry stays.
 */
#include "recognition/stavestart/LocMgrKeySign.h"

#include <algorithm>
#include <memory>

#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocStem.h"
#include "recognition/stavestart/KeySignRecognisers.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/LocUsedArea.h"

namespace {

// Hub stave slots a record may name.
constexpr int kHubStaves = 64;
// Key-chunk kinds of the page result.
constexpr int kChunkFlats = 0x20;
constexpr int kChunkSharps = 0x80;

TPixelRect RectOf(const CLocMgr::TLocMgrData& item) {
    return TPixelRect{item.left, item.top, item.right, item.bottom};
}

// Right and bottom are exclusive: boxes that merely share an edge do not intersect, while a
// zero-width box strictly inside the other one does.
bool RectsIntersect(const TPixelRect& a, const TPixelRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool RectMeetsShort(const TPixelRect& a, const TShortRect& b) {
    return RectsIntersect(a, TPixelRect{b.left, b.top, b.right, b.bottom});
}

// Horizontal overlap of two boxes in per mille of the narrower width; 0 when either has no width.
int64_t OverlapPerMille(const TBox& a, const TBox& b) {
    // Only horizontal extents are compared, so callers check first that both boxes belong to the
    // same stave.
    const int narrower = std::min(a.width, b.width);
    if (narrower <= 0)
        return 0;
    // Widths 40 and 20 with 3 shared columns give 3 * 1000 / 20 = 150, just enough for
    // kConflictOverlap. The product is formed in 64 bits so that wide boxes cannot overflow it.
    return int64_t(a.GetOverlapWidth(b)) * 1000 / narrower;
}

} // namespace

TBox TKeySignCandidate::Box() const {
    TBox box;
    // The clamp keeps a bad count inside the seven-box array; count 0 returns the default box.
    for (int k = 0; k < std::clamp(count, 0, kMaxBoxes); ++k)
        box = UnionBox(box, boxes[size_t(k)]);
    return box;
}

void CLocMgrKeySign::AddKey(int stave, int kindFlag, int count, std::span<const TPixelRect> boxes) {
    auto record = std::make_unique<TKeyRecord>();
    record->stave = stave;
    record->value = kindFlag;
    // The first box gives the record its place even when count is 0, so a key that only cancels
    // still has a position.
    if (!boxes.empty()) {
        record->left = boxes[0].left;
        record->top = boxes[0].top;
        record->right = boxes[0].right;
        record->bottom = boxes[0].bottom;
    }
    // The smallest of count, the boxes supplied and 8 wins: count 3 with two boxes stores 2, and a
    // negative count stores 0.
    record->count = std::clamp(std::min(count, int(boxes.size())), 0, kRecordBoxes);
    // The key's box grows over every accidental added.
    for (int k = 0; k < record->count; ++k) {
        const TPixelRect& box = boxes[size_t(k)];
        record->accidentals[size_t(k)] = box;
        record->left = std::min(record->left, box.left);
        record->top = std::min(record->top, box.top);
        record->right = std::max(record->right, box.right);
        record->bottom = std::max(record->bottom, box.bottom);
    }
    AppendItem(std::move(record));
}

void CLocMgrKeySign::AddStartWithoutKey(int stave, const TPixelRect& box) {
    auto record = std::make_unique<TKeyRecord>();
    record->stave = stave;
    record->left = box.left;
    record->top = box.top;
    record->right = box.right;
    record->bottom = box.bottom;
    // With this flag set, FileCandidate removes the record again when a recogniser finds a key
    // shortly to its right.
    record->startWithoutKey = true;
    AppendItem(std::move(record));
}

// The check is against the record's own count, not the array's size, since slots beyond the count
// hold only default boxes.
const TPixelRect& CLocMgrKeySign::GetAccidental(int i, int k) const {
    const TKeyRecord& record = GetRecord(i);
    if (k < 0 || k >= record.count)
        throw CLocExc_BadNum(k);
    return record.accidentals[size_t(k)];
}

// ---- The recogniser pass

void CLocMgrKeySign::RecognizeGroup(int g, std::vector<TKeySignCandidate>& out) {
    if (GetHub() == nullptr)
        return;
    std::unique_ptr<KeySignatureRecognizer> recogniser;
    // The group number fixes the order of conflict scanning and of filing. Naturals are last, so
    // that the sharps and flats they may precede are already records when FileNaturals looks for
    // them.
    switch (g) {
    case 0:
        recogniser = std::make_unique<TrebleSharpSignatureRecognizer>(*GetHub());
        break;
    case 2:
        recogniser = std::make_unique<BassSharpSignatureRecognizer>(*GetHub());
        break;
    case 4:
        recogniser = std::make_unique<CClefSharpSignatureRecognizer>(*GetHub());
        break;
    case 1:
        recogniser = std::make_unique<TrebleFlatSignatureRecognizer>(*GetHub());
        break;
    case 3: {
        // The flat modes of the bass, tenor, alto and bottom-line C clefs fill the group one after the other
        // until it is full; mode 4 (no positions) is not run.
        out.clear();
        // Earlier modes have priority when space runs out: if mode 1 gives 100 candidates and mode
        // 2 gives 50, only 28 of the latter fit and modes 3 and 5 add nothing.
        for (int mode : {1, 2, 3, 5}) {
            std::vector<TKeySignCandidate> found(static_cast<size_t>(kGroupCapacity));
            FlatSignatureRecognizer flats(*GetHub(), mode);
            flats.UseCoverageMemo(&m_coverageMemo);
            found.resize(size_t(flats.RecognizeAll(found)));
            for (const TKeySignCandidate& c : found)
                if (out.size() < size_t(kGroupCapacity))
                    out.push_back(c);
        }
        return;
    }
    case 5:
        recogniser = std::make_unique<NaturalSignatureRecognizer>(*GetHub());
        break;
    default:
        return;
    }
    recogniser->UseCoverageMemo(&m_coverageMemo);
    // The recogniser writes into existing elements, so the vector is sized to full capacity first
    // and then cut to the number returned.
    out.assign(size_t(kGroupCapacity), TKeySignCandidate{});
    out.resize(size_t(recogniser->RecognizeAll(out)));
}

void CLocMgrKeySign::RunRecognisers() {
    TGroups groups;
    // The page stays as it is while the groups run: they share what they measure on it.
    m_coverageMemo.Clear();
    for (int g = 0; g < kGroupCount; ++g) {
        RecognizeGroup(g, groups[size_t(g)]);
        if (groups[size_t(g)].size() > size_t(kGroupCapacity))
            groups[size_t(g)].resize(size_t(kGroupCapacity));
    }
    m_coverageMemo.Clear();
    ResolveAndMerge(groups);
}

void CLocMgrKeySign::ResolveAndMerge(TGroups& groups) {
    // The cap is applied here as well because this method is public and can be given groups that
    // did not come from RunRecognisers.
    for (auto& group : groups)
        if (group.size() > size_t(kGroupCapacity))
            group.resize(size_t(kGroupCapacity));
    // Every pair of candidates of one stave: the loser of a conflict leaves its group, and the scan goes on
    // at the same index.
    for (int rg = 0; rg < kGroupCount; ++rg) {
        auto& rGroup = groups[size_t(rg)];
        // A removed candidate takes no further part, even if its winner loses later. If A loses to
        // B and B then to C, A stays out although it may not overlap C, so the scan order can
        // affect the result.
        for (size_t ri = 0; ri < rGroup.size();) {
            bool rRemoved = false;
            for (int pg = 0; pg < kGroupCount && !rRemoved; ++pg) {
                auto& pGroup = groups[size_t(pg)];
                for (size_t pi = 0; pi < pGroup.size() && !rRemoved;) {
                    if ((pg == rg && pi == ri) || pGroup[pi].stave != rGroup[ri].stave) {
                        ++pi;
                        continue;
                    }
                    // Both references are taken anew on each turn, because an erase shifts the
                    // elements behind it and leaves old references pointing at the wrong
                    // candidate.
                    const TKeySignCandidate& r = rGroup[ri];
                    const TKeySignCandidate& p = pGroup[pi];
                    const TBox rBox = r.Box(), pBox = p.Box();
                    if (OverlapPerMille(rBox, pBox) < kConflictOverlap) {
                        ++pi;
                        continue;
                    }
                    bool removeR;
                    // More accidentals win, since a shorter reading is often part of a longer one.
                    // On equal counts the box further left wins, and with equal left edges r goes,
                    // so exactly one of two duplicates remains.
                    if (r.count != p.count)
                        removeR = r.count < p.count;
                    else
                        removeR = rBox.x >= pBox.x;
                    if (removeR) {
                        rGroup.erase(rGroup.begin() + std::ptrdiff_t(ri));
                        rRemoved = true;
                    } else {
                        // An earlier entry of r's own group moves r down by one.
                        if (pg == rg && pi < ri)
                            --ri;
                        // The index pi stays put because the next candidate moves into the freed
                        // slot. With ri = 4 and pi = 1 in one group, r now stands at index 3,
                        // which the decrement above allows for.
                        pGroup.erase(pGroup.begin() + std::ptrdiff_t(pi));
                    }
                }
            }
            if (!rRemoved)
                ++ri;
        }
    }
    // Filing starts only when all conflicts are settled, so no loser can displace an existing
    // record.
    for (const auto& group : groups)
        for (const TKeySignCandidate& candidate : group)
            FileCandidate(candidate);
}

int CLocMgrKeySign::ThreeSpacingsAt(int n, int x) const {
    if (GetHub() == nullptr || n < 0 || n >= kHubStaves)
        return 0;
    const CLocStave* stave = GetHub()->GetStave(n);
    const TStave* record = stave != nullptr ? stave->GetParams().GetStave() : nullptr;
    if (record == nullptr)
        return 0;
    TStaveLines lines;
    lines.x = x;
    lines.lineCount = 5;
    InterpolateStaveLines(lines, *record);
    // Staff positions advance by half a spacing, so six of them span three spacings. Interpolating
    // at x follows a stave that slopes or bends.
    return lines.GetPositionY(6) - lines.GetPositionY(0);
}

void CLocMgrKeySign::FileNaturals(const TKeySignCandidate& candidate) {
    const TBox box = candidate.Box();
    // Without stave data the reach is 0, and naturals then join only a key that begins before
    // their right edge.
    const int reach = ThreeSpacingsAt(candidate.stave, box.x + box.width);
    const int boxes = std::clamp(candidate.count, 0, TKeySignCandidate::kMaxBoxes);
    for (int i = 0; i < GetCount(); ++i) {
        TKeyRecord& record = GetRecord(i);
        if (record.stave != candidate.stave)
            continue;
        const TBox recordBox = BoxFromRect(RectOf(record));
        // The comparison is strict, so an overlap of exactly 250 per mille does not drop the
        // naturals. The first record of the stave that passes this test or the next one decides;
        // later records are not consulted.
        if (OverlapPerMille(box, recordBox) > kNaturalsOverlap)
            return;
        // With naturals at x = 100, width 30 and a reach of 36, a key starting at 165 still takes
        // them (165 - 100 - 30 + 1 = 36), while one at 166 does not.
        if (record.left >= box.x && int64_t(record.left) - box.x - box.width + 1 <= reach) {
            // Naturals are appended to those already held, and any beyond the eighth are left out.
            // The record's own rectangle is unchanged; GetFilingRect accounts for them later.
            for (int k = 0; k < boxes && record.naturalCount < kRecordBoxes; ++k)
                record.naturals[size_t(record.naturalCount++)] = candidate.boxes[size_t(k)].ToRect();
            return;
        }
    }
    auto record = std::make_unique<TKeyRecord>();
    // No key stands close enough, so the naturals get a record whose accidental count stays 0.
    // ApplyItem files it as a key of no flats, which cancels the key in force.
    record->stave = candidate.stave;
    record->value = 1;
    const TPixelRect rect = box.ToRect();
    record->left = rect.left;
    record->top = rect.top;
    record->right = rect.right;
    record->bottom = rect.bottom;
    record->recognised = true;
    for (int k = 0; k < boxes; ++k)
        record->naturals[size_t(record->naturalCount++)] = candidate.boxes[size_t(k)].ToRect();
    AppendItem(std::move(record));
}

bool CLocMgrKeySign::IsRecordTooLong(const TKeyRecord& record, int count) const {
    // At least two inner gaps are needed to judge the usual spacing, and the record needs one more
    // accidental for there to be a gap to compare.
    if (count < 3 || record.count <= count)
        return false;
    // Gaps between consecutive accidentals: gap k runs from accidental k's right edge to the next left edge.
    auto gap = [&](int k) {
        return int64_t(record.accidentals[size_t(k + 1)].left) - record.accidentals[size_t(k)].right;
    };
    int64_t largest = 0;
    for (int k = 0; k < count - 1; ++k)
        largest = std::max(largest, gap(k));
    // Inner gaps of 2 and 3 pixels allow a next gap of up to 6; at 7 the rest is taken as not
    // belonging to the key. Overlapping accidentals have negative gaps, which count as 0.
    return gap(count - 1) > 2 * largest;
}

bool CLocMgrKeySign::LiesOnParserNaturals(const TKeySignCandidate& candidate) const {
    if (GetHub() == nullptr)
        return false;
    // The stave-start parser puts the naturals it read before a key change into the trash manager.
    const CLocMgr& trash = GetHub()->GetTrashManager();
    const TBox box = candidate.Box();
    for (int i = 0; i < trash.GetCount(); ++i) {
        // Any trash item on the stave counts, whatever its kind, and only the horizontal overlap
        // is measured.
        const TLocMgrData& item = trash.GetItem(i);
        if (item.stave == candidate.stave &&
            OverlapPerMille(box, BoxFromRect(RectOf(item))) >= kConflictOverlap)
            return true;
    }
    return false;
}

bool CLocMgrKeySign::IsAtStaveEnd(const TKeySignCandidate& candidate) const {
    if (GetHub() == nullptr || candidate.stave < 0 || candidate.stave >= kHubStaves)
        return false;
    const CLocStave* stave = GetHub()->GetStave(candidate.stave);
    const TStave* record = stave != nullptr ? stave->GetParams().GetStave() : nullptr;
    if (record == nullptr || record->spacing <= 0)
        return false;
    const TBox box = candidate.Box();
    // With a spacing of 16 and lines ending at 2000, a key whose right edge reaches 1968 counts as
    // standing at the end.
    return int64_t(box.x) + box.width + 2 * int64_t(record->spacing) >= record->rightEnd;
}

void CLocMgrKeySign::FileCandidate(const TKeySignCandidate& candidate) {
    if (candidate.IsNaturals()) {
        FileNaturals(candidate);
        return;
    }
    if (LiesOnParserNaturals(candidate))
        return;
    auto record = std::make_unique<TKeyRecord>();
    record->stave = candidate.stave;
    record->value = candidate.kind == 1 ? 1 : 0;
    const TPixelRect rect = candidate.Box().ToRect();
    record->left = rect.left;
    record->top = rect.top;
    record->right = rect.right;
    record->bottom = rect.bottom;
    record->recognised = true;
    // A courtesy record still replaces others, removes stems and claims its area; only ApplyItem
    // passes over it.
    record->courtesy = IsAtStaveEnd(candidate);
    record->count = std::clamp(candidate.count, 0, TKeySignCandidate::kMaxBoxes);
    for (int k = 0; k < record->count; ++k)
        record->accidentals[size_t(k)] = candidate.boxes[size_t(k)].ToRect();
    // The loop does not stop at the first hit, since one key may displace several records. The
    // index stays after a removal because the next record moves into its place.
    for (int i = 0; i < GetCount();) {
        const TKeyRecord& existing = GetRecord(i);
        // A stave start the parser read without a key, just left of the key found here, was a key the
        // parser missed: it goes, or it would end the key in the same measure. Its box has no width and
        // lies left of the key's box, so the overlap test below misses it.
        if (existing.stave == record->stave && existing.startWithoutKey && existing.left <= rect.left &&
            int64_t(rect.left) - existing.left <= ThreeSpacingsAt(record->stave, rect.left)) {
            RemoveAt(i);
            continue;
        }
        if (existing.stave != record->stave || !RectsIntersect(RectOf(existing), rect)) {
            ++i;
            continue;
        }
        // A tie keeps the existing record, so a parsed key is not replaced by an equal find. A
        // longer one of the same kind yields only if its extra accidentals stand too far off. A
        // record of the other kind is replaced whatever its count.
        if (existing.value == record->value && existing.count >= record->count &&
            !(existing.count > record->count && IsRecordTooLong(existing, record->count)))
            return;
        RemoveAt(i);
    }
    AppendItem(std::move(record));
}

// ---- Clean-up stages

void CLocMgrKeySign::RemoveStemsUnderAccidentals() {
    CLocPageHub* hub = GetHub();
    if (hub == nullptr)
        return;
    for (int i = 0; i < GetCount(); ++i) {
        const TKeyRecord& record = GetRecord(i);
        if (record.stave < 0 || record.stave >= kHubStaves)
            continue;
        CLocStave* stave = hub->GetStave(record.stave);
        if (stave == nullptr)
            continue;
        // Only the filled slots are gathered; the default boxes behind them are no part of the
        // key.
        std::vector<TPixelRect> boxes(record.accidentals.begin(), record.accidentals.begin() + record.count);
        boxes.insert(boxes.end(), record.naturals.begin(), record.naturals.begin() + record.naturalCount);
        for (const TPixelRect& box : boxes)
            for (int m = 0; m < stave->GetStemCount();) {
                // Removing stem m brings the next stem to the same index, so m advances only when
                // the stem stays.
                if (RectMeetsShort(box, stave->GetStem(m).box))
                    hub->RemoveStem(record.stave, m);
                else
                    ++m;
            }
    }
}

// This stage belongs after RemoveStemsUnderAccidentals. Strokes of the accidentals that were taken
// for stems are then gone, and a key is not dropped because of its own ink.
void CLocMgrKeySign::DropKeysOnStems() {
    CLocPageHub* hub = GetHub();
    if (hub == nullptr)
        return;
    const int staves = hub->GetStaveCount();
    for (int n = 0; n < staves; ++n) {
        CLocStave* stave = hub->GetStave(n);
        const TStave* lines = stave->GetParams().GetStave();
        const int spacing = lines != nullptr ? lines->spacing : 0;
        for (int m = 0; m < stave->GetStemCount(); ++m) {
            const TShortRect& stem = stave->GetStem(m).box;
            for (int i = 0; i < GetCount();) {
                const TKeyRecord& record = GetRecord(i);
                TPixelRect widened = RectOf(record);
                // With a right edge of 140 and a spacing of 16, a stem starting at column 155
                // still meets the key and one at 156 does not. Without stave data the box is not
                // widened.
                widened.right += spacing;
                // Keys read by the parser are exempt, however small. Naturals count towards the
                // size: one sharp after one natural makes 2 and can be dropped, one sharp after
                // two naturals stays.
                if (record.stave == n && record.recognised &&
                    record.count + record.naturalCount < kSmallKeyBoxes && RectMeetsShort(widened, stem))
                    RemoveAt(i);
                else
                    ++i;
            }
        }
    }
}

// ---- Filing

TPixelRect CLocMgrKeySign::GetFilingRect(int i) const {
    const TKeyRecord& record = GetRecord(i);
    TPixelRect rect = RectOf(record);
    // A first natural ending at 120 makes the rectangle start at 125, although the key's own box
    // may start at 160.
    if (record.naturalCount > 0)
        rect.left = record.naturals[0].right + kNaturalsKeyOffset;
    if (record.filingLeft >= 0) {
        // The right edge is computed before the left one changes, since it needs the old width:
        // 125 to 200 moved to 300 becomes 300 to 375. The minimum of 1 keeps the rectangle from
        // becoming empty when the naturals' offset has passed the right edge.
        rect.right = record.filingLeft + std::max(1, rect.right - rect.left);
        rect.left = record.filingLeft;
    }
    return rect;
}

void CLocMgrKeySign::FileLastKeyAt(int stave, int x) {
    // Last means last in the list, not furthest right, so the call must come before another key is
    // filed on the same stave. A stave without records is left alone.
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (GetRecord(i).stave == stave) {
            GetRecord(i).filingLeft = x;
            return;
        }
    }
}

void CLocMgrKeySign::ApplyItem(int i, CRecogPageResult& pageResult, int cursor) {
    const TKeyRecord& record = GetRecord(i);
    if (record.courtesy)
        return;
    const TPixelRect rect = GetFilingRect(i);
    // The page result takes inclusive edges, hence the 1 subtracted from right and bottom: an
    // exclusive right edge of 200 is passed as 199.
    pageResult.InsertKeySignature(cursor, TPixelRect{rect.left, rect.top, rect.right - 1, rect.bottom - 1},
                                  record.value != 0 ? kChunkFlats : kChunkSharps, record.count,
                                  record.startWithoutKey);
}

void CLocMgrKeySign::CollectAreas(CLocUsedArea& usedArea) {
    for (int i = 0; i < GetCount(); ++i) {
        const TKeyRecord& record = GetRecord(i);
        // The accidentals are claimed one by one rather than as the key's whole box, so the space
        // between them remains free for other symbols.
        for (int k = 0; k < record.count; ++k)
            usedArea.AddRect(record.accidentals[size_t(k)]);
        for (int k = 0; k < record.naturalCount; ++k)
            usedArea.AddRect(record.naturals[size_t(k)]);
    }
}
