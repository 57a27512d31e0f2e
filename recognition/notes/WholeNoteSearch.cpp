#include "recognition/notes/WholeNoteSearch.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "image/PageImage.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LedgerLineFinder.h"
#include "recognition/notes/LocStem.h"
#include "recognition/notes/LocWholeNoteCollector.h"
#include "recognition/notes/StaffPositionTester.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Of the heads found at the leftover candidate places inside the staves, Run keeps only those that stand in a
// stack of at least this many heads at one place: a lone head there is nearly always a key signature's
// counter, a digit, a letter or a rest bar, and the whole-note finder already takes the true lone heads,
// while a stacked chord of heads on lines is found only here.
constexpr int kLeastStackedPlaceHeads = 2;

// A candidate that a rest covers by this share of its area or more is the rest's, per mille.
constexpr int64_t kRestCoverPermille = 400;

// Least width of a piece worth testing beside a found head, three quarters of a spacing: (3d + 2) / 4.
int LeastPieceWidth(int d) {
    return (3 * d + 2) / 4;
}

// The measured lines of stave n; null when it has no record, no usable spacing or is too short to be music.
const TStave* StaveLinesOf(const CLocPageHub& hub, int n) {
    const CLocStave* record = hub.GetStave(n);
    const TStave* stave = record != nullptr ? record->GetParams().GetStave() : nullptr;
    return stave != nullptr && stave->spacing > 0 && !stave->IsTooShortForMusic() ? stave : nullptr;
}

// Puts a fresh copy of the page into the page image while it lives and the kept image back (with the
// run-length page rebuilt) when it ends, also when a search in between throws.
class CWorkingPageCopy {
public:
    explicit CWorkingPageCopy(CLocUsedArea& usedArea) : m_usedArea(usedArea), m_kept(usedArea.CopyPage()) {
        m_installed = m_kept != nullptr && m_usedArea.SwapPage(*m_kept);
    }
    ~CWorkingPageCopy() {
        if (!m_installed)
            return;
        m_usedArea.SwapPage(*m_kept);
        try {
            m_usedArea.Rebuild();
        } catch (...) {
            // The run tables stay as they were; nothing may leave a destructor.
        }
    }
    CWorkingPageCopy(const CWorkingPageCopy&) = delete;
    CWorkingPageCopy& operator=(const CWorkingPageCopy&) = delete;
    bool IsInstalled() const { return m_installed; }

private:
    CLocUsedArea& m_usedArea;
    std::unique_ptr<PageImage> m_kept;
    bool m_installed = false;
};

} // namespace

WholeNoteSearch::WholeNoteSearch(CLocPageHub& hub, const PageImage& pageImage)
    : m_hub(hub), m_pageImage(pageImage), m_tester(hub) {}

void WholeNoteSearch::AddBox(const TBox& box) {
    m_candidates.push_back(box);
}

void WholeNoteSearch::Run(std::vector<TWholeNoteHit>& hits) {
    std::vector<TWholeNoteHit> placeHits;
    SearchCandidates(placeHits);
    for (const TWholeNoteHit& hit : placeHits) {
        const auto stacked =
            std::count_if(placeHits.begin(), placeHits.end(), [&](const TWholeNoteHit& other) {
                return other.stave == hit.stave && other.box.GetOverlapWidth(hit.box) > 0;
            });
        if (stacked >= kLeastStackedPlaceHeads)
            hits.push_back(hit);
    }
    SearchLedgerColumns(hits);
}

// ---- Candidate places

void WholeNoteSearch::SearchCandidates(std::vector<TWholeNoteHit>& hits) {
    const int staveCount = m_hub.GetStaveCount();
    if (staveCount == 0)
        return;
    std::vector<TBox> candidates;
    const CLocMgrRest& rests = m_hub.GetRestManager();
    for (const TBox& candidate : m_candidates) {
        const int64_t area = candidate.IsEmpty() ? 0 : int64_t(candidate.width) * candidate.height;
        if (area > 0 && rests.GetMaxOverlap(candidate) * 1000 >= kRestCoverPermille * area)
            continue;
        candidates.push_back(candidate);
    }
    // Each place is cut to the band of every stave it reaches, from its first ledger line above to its
    // first ledger line below, and the pieces are tested at the stave's positions.
    for (const TBox& place : MergeIntoPlaces(candidates)) {
        if (place.IsEmpty())
            continue;
        const int64_t bottomRow = int64_t(place.y) + place.height - 1;
        for (int n = 0; n < staveCount; ++n) {
            const TStave* stave = StaveLinesOf(m_hub, n);
            if (stave == nullptr)
                continue;
            const TStaveLines lines = StaveLinesAt(*stave, CentreX(place));
            const int above = lines.GetPositionY(-2);
            const int below = lines.GetPositionY(2 * lines.lineCount);
            if (above >= bottomRow || below <= place.y)
                continue;
            const int64_t top = std::max<int64_t>(place.y, above);
            const int64_t bottom = std::min<int64_t>(bottomRow, below);
            m_tester.TestCandidate(TBox{place.x, int32_t(top), place.width, int32_t(bottom - top + 1)}, hits);
        }
    }
}

std::vector<TBox> WholeNoteSearch::MergeIntoPlaces(const std::vector<TBox>& candidates) const {
    std::vector<TBox> places;
    const std::vector<TPixelRect> barlines = m_hub.GetBarlineManager().GetPageRects();
    for (const TBox& candidate : candidates) {
        int n = -1;
        const CLocStave* record = m_hub.FindNearestStave(RectFromBox(candidate), &n);
        if (record == nullptr)
            break;
        const TStave* stave = record->GetParams().GetStave();
        const int64_t d = stave != nullptr ? std::max<int32_t>(stave->spacing, 0) : 0;
        const int64_t left = int64_t(candidate.x) - d;
        const int64_t width = int64_t(candidate.width) + 2 * d;
        const TBox widened{int32_t(std::max<int64_t>(left, INT32_MIN)), candidate.y,
                           int32_t(std::min<int64_t>(width, INT32_MAX)), candidate.height};
        // The first place the candidate joins takes it; every further place it joins is folded into that one.
        size_t first = places.size();
        for (size_t i = 0; i < places.size();) {
            if (!places[i].Intersects(widened) || IsBarlineBetween(places[i], candidate, barlines)) {
                ++i;
                continue;
            }
            if (first == places.size()) {
                first = i;
                places[i] = UnionBox(places[i], candidate);
                ++i;
            } else {
                places[first] = UnionBox(places[first], places[i]);
                places.erase(places.begin() + std::ptrdiff_t(i));
            }
        }
        if (first == places.size())
            places.push_back(candidate);
    }
    return places;
}

bool WholeNoteSearch::IsBarlineBetween(const TBox& a, const TBox& b) const {
    return IsBarlineBetween(a, b, m_hub.GetBarlineManager().GetPageRects());
}

bool WholeNoteSearch::IsBarlineBetween(const TBox& a, const TBox& b,
                                       const std::vector<TPixelRect>& barlines) {
    const TPixelRect u = RectFromBox(UnionBox(a, b));
    return std::any_of(barlines.begin(), barlines.end(), [&u](const TPixelRect& bar) {
        return bar.left >= u.left && bar.right <= u.right && bar.top < u.bottom && u.top < bar.bottom;
    });
}

// ---- Ledger columns

void WholeNoteSearch::SearchLedgerColumns(std::vector<TWholeNoteHit>& hits) {
    const int staveCount = m_hub.GetStaveCount();
    if (staveCount == 0)
        return;
    std::vector<TLedgerColumn> columns;
    std::vector<int> owners; // the stave of each column
    {
        // The page cleaned of the symbols found so far, with the ledger lines beside the stemmed notes given
        // back from the untouched page: ledger lines of whole notes show, those of the found notes too, but
        // their heads are cut out of the tested boxes later.
        CWorkingPageCopy copy(m_hub.GetUsedArea());
        if (copy.IsInstalled() && m_hub.GetSavedPage() != nullptr)
            m_hub.RestoreLedgerZones();
        const LedgerLineFinder finder(m_hub);
        for (int n = 0; n < staveCount; ++n) {
            const TStave* stave = StaveLinesOf(m_hub, n);
            if (stave == nullptr)
                continue;
            const CLocStaveParams& params = m_hub.GetStave(n)->GetParams();
            finder.FindLedgerLines(stave->leftEnd, stave->rightEnd, true, params, columns);
            finder.FindLedgerLines(stave->leftEnd, stave->rightEnd, false, params, columns);
            owners.resize(columns.size(), n);
        }
    }
    // The kept page is back: the columns are tested on the page the dispatcher sees.
    for (size_t i = 0; i < columns.size(); ++i)
        ProcessColumn(columns[i], owners[i], hits);
}

void WholeNoteSearch::ProcessColumn(const std::vector<TBox>& column, int stave,
                                    std::vector<TWholeNoteHit>& hits) {
    const TStave* lines = StaveLinesOf(m_hub, stave);
    if (column.empty() || lines == nullptr)
        return;
    const TBox& firstLine = column.front();
    const TStaveLines at = StaveLinesAt(*lines, CentreX(firstLine));
    const int c = CentreY(firstLine);
    const bool above = c < at.GetLineY(0);
    // Line, space, line, ...: every ledger line and the space beyond it, outward from the stave; the last
    // space lies half the first ledger line's distance from the stave beyond the last line.
    std::vector<TBox> boxes;
    for (size_t i = 0; i + 1 < column.size(); ++i) {
        const TBox& line = column[i];
        boxes.push_back(line);
        boxes.push_back(TBox{line.x, int32_t((int64_t(line.y) + column[i + 1].y) / 2), line.width, 1});
    }
    const TBox& last = column.back();
    boxes.push_back(last);
    const int64_t offset =
        above ? (int64_t(at.GetLineY(0)) - c + 1) / 2 : (int64_t(c) - at.GetLineY(at.lineCount - 1) + 1) / 2;
    const int64_t beyond = above ? int64_t(last.y) - offset : int64_t(last.y) + offset;
    boxes.push_back(TBox{last.x, int32_t(std::clamp<int64_t>(beyond, INT32_MIN, INT32_MAX)), last.width, 1});

    const int start = above ? -2 : 2 * at.lineCount;
    const int step = above ? -1 : 1;
    for (size_t k = 0; k < boxes.size(); ++k)
        TestPositionBox(boxes[k], stave, start + int(k) * step, hits);
}

void WholeNoteSearch::TestPositionBox(const TBox& box, int stave, int position,
                                      std::vector<TWholeNoteHit>& hits) {
    const TStave* lines = StaveLinesOf(m_hub, stave);
    if (lines == nullptr)
        return;
    const int least = LeastPieceWidth(lines->spacing);
    CLocStave& record = *m_hub.GetStave(stave);
    // The pieces of the box beside the heads already found: a piece meeting a head is split at it, and
    // the parts wide enough are looked at again (the list grows while it is walked).
    std::vector<TBox> work{box};
    for (size_t i = 0; i < work.size(); ++i) {
        const TBox piece = work[i];
        TBox head;
        for (int m = 0; m < record.GetStemCount() && head.IsEmpty(); ++m) {
            const CLocStem& stem = record.GetStem(m);
            const int notes = std::clamp(stem.noteCount, 0, CLocStem::kNoteSlots);
            for (int k = 0; k < notes && head.IsEmpty(); ++k) {
                const TShortRect& r = stem.GetNote(k).headBox;
                const TBox headBox{r.left, r.top, r.Width(), r.Height()};
                if (!r.IsEmpty() && headBox.Intersects(piece))
                    head = headBox;
            }
        }
        if (head.IsEmpty()) {
            m_tester.TestAtPosition(piece, stave, position, hits);
            continue;
        }
        const int64_t leftWidth = int64_t(head.x) - piece.x;
        const int64_t headRight = int64_t(head.x) + head.width;
        const int64_t rightWidth = int64_t(piece.x) + piece.width - headRight;
        if (leftWidth >= least)
            work.push_back(TBox{piece.x, piece.y, int32_t(leftWidth), piece.height});
        if (rightWidth >= least)
            work.push_back(TBox{int32_t(headRight), piece.y, int32_t(rightWidth), piece.height});
    }
}

// ---- Chords

void FileWholeNoteChords(const std::vector<TWholeNoteHit>& hits, const WholeChordSink& sink) {
    std::vector<TWholeNoteHit> left = hits;
    std::vector<size_t> chord;
    std::vector<TWholeHead> heads;
    while (!left.empty()) {
        // The first hit and every later hit of its stave within its width horizontally at another
        // position make one chord.
        const TWholeNoteHit first = left.front();
        chord.assign(1, 0);
        for (size_t j = 1; j < left.size(); ++j) {
            const TWholeNoteHit& hit = left[j];
            if (hit.stave == first.stave && std::abs(int64_t(hit.box.x) - first.box.x) <= first.box.width &&
                hit.value != first.value)
                chord.push_back(j);
        }
        // Only ten heads go on: those the net was surest of, the left one on equal margins; the others are
        // dropped with the chord.
        std::vector<size_t> kept = chord;
        if (kept.size() > size_t(WholeNoteSearch::kMaxChordHeads)) {
            std::stable_sort(kept.begin(), kept.end(), [&left](size_t a, size_t b) {
                if (left[a].margin != left[b].margin)
                    return left[a].margin > left[b].margin;
                return left[a].box.x < left[b].box.x;
            });
            kept.resize(WholeNoteSearch::kMaxChordHeads);
            std::sort(kept.begin(), kept.end());
        }
        heads.clear();
        for (const size_t k : kept)
            heads.push_back(TWholeHead{RectFromBox(left[k].box), left[k].value});
        sink(first.stave, heads);
        std::vector<bool> taken(left.size(), false);
        for (const size_t k : chord)
            taken[k] = true;
        size_t out = 0;
        for (size_t k = 0; k < left.size(); ++k)
            if (!taken[k])
                left[out++] = left[k];
        left.resize(out);
    }
}

void FileWholeNoteChords(const std::vector<TWholeNoteHit>& hits, CLocWholeNoteCollector& collector) {
    FileWholeNoteChords(hits, [&collector](int stave, std::span<const TWholeHead> heads) {
        collector.AddHeads(stave, heads);
    });
}
