// The dispatcher's main pass: every candidate offered to the recognisers in their fixed order, the merge of
// near pairs, the whole-note pass and the rest phase over what is left.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>

#include "platform/ProgressDlg.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocTrillTest.h"
#include "recognition/notes/RestRecognizer.h"
#include "recognition/notes/WholeNoteSearch.h"
#include "recognition/symbols/DynamicMarkMatcher.h"
#include "recognition/symbols/LocLostLocalizer.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/SymbolFeatureExtractor.h"

namespace {
using TCandidate = CLocLostLocalizer::TCandidate;

// Candidates hold their last pixel, rectangles one past it: columns 10 to 19 become left 10 and
// right 20, the same span that ToBox gives as x 10 and width 10.
TPixelRect ExclusiveRect(const TCandidate& c) {
    return TPixelRect{c.left, c.top, c.right + 1, c.bottom + 1};
}

TCandidate FromRect(const TPixelRect& r) {
    return TCandidate{r.left, r.top, r.right - 1, r.bottom - 1, false};
}

TCandidate FromBox(const TBox& b) {
    return TCandidate{b.x, b.y, b.x + b.width - 1, b.y + b.height - 1, false};
}

TBox ToBox(const TCandidate& c) {
    return TBox{c.left, c.top, c.right - c.left + 1, c.bottom - c.top + 1};
}

// True when inner lies wholly inside outer, edges included.
bool Inside(const TCandidate& inner, const TCandidate& outer) {
    return outer.left <= inner.left && inner.right <= outer.right && outer.top <= inner.top &&
           inner.bottom <= outer.bottom;
}

// The point of a measured section that distances are taken to: its x and the middle of its outer lines.
void SectionPoint(const TStaveLines& section, int64_t& x, int64_t& y) {
    const int lines = std::clamp<int>(section.lineCount, 1, TStaveLines::kMaxLines);
    x = section.x;
    y = (int64_t(section.y[0]) + section.y[size_t(lines - 1)]) / 2;
}

// Opens a progress phase and closes it on every way out.
struct CProgressPhase {
    CProgressPhase(CProgressDlg* progress, int steps) : progress(progress) {
        if (progress != nullptr)
            progress->BeginPhase(steps);
    }
    ~CProgressPhase() {
        if (progress != nullptr)
            progress->EndPhase();
    }
    CProgressPhase(const CProgressPhase&) = delete;
    CProgressPhase& operator=(const CProgressPhase&) = delete;
    CProgressDlg* progress;
};
} // namespace

// Measures squared pixels from the centre of the box to the middle of the stave. Left of the first
// section or right of the last, the distance goes to that section's point; in between it is
// vertical only. With middles of 100 and 104, a centre at height 130 between the sections gives 28
// * 28 = 784. Ties keep the lower index, and a table without staves gives 0.
int CLocLostLocalizer::NearestStave(const TCandidate& box) const {
    const int n = std::clamp<int>(m_staves.staveCount, 0, TStaveTable::kCapacity);
    const int64_t cx = (int64_t(box.left) + box.right) / 2;
    const int64_t cy = (int64_t(box.top) + box.bottom) / 2;
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int k = 0; k < n; ++k) {
        const TStave& stave = m_staves.staves[size_t(k)];
        const TStaveLines& first = stave.sections[0];
        const TStaveLines& last =
            stave.sections[size_t(std::clamp<int>(stave.sectionCount - 1, 0, TStave::kMaxSections - 1))];
        int64_t fx, fy, lx, ly;
        SectionPoint(first, fx, fy);
        SectionPoint(last, lx, ly);
        int64_t distance;
        if (cx < fx)
            distance = (cx - fx) * (cx - fx) + (cy - fy) * (cy - fy);
        else if (cx > lx)
            distance = (cx - lx) * (cx - lx) + (cy - ly) * (cy - ly);
        else
            distance = (cy - (fy + ly) / 2) * (cy - (fy + ly) / 2);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = k;
        }
    }
    return best;
}

bool CLocLostLocalizer::IsTooShortForMusic(int s) const {
    if (s < 0 || s >= std::clamp<int>(m_staves.staveCount, 0, TStaveTable::kCapacity))
        return false;
    return m_staves.staves[size_t(s)].IsTooShortForMusic();
}

// The piece may reach half the rest's width past each side, and the gap must be under half its
// height. For columns 100 to 120 and rows 200 to 240, left must be at least 90, right at most 130
// and bottom from 181 to 200. The first match in array order wins, not the nearest. The exceptions
// are needed because the candidates under test are not marked taken yet.
int CLocLostLocalizer::FindPieceAbove(const TPixelRect& rect, int except1, int except2) const {
    const int width = rect.Width();
    const int height = rect.Height();
    for (int i = 0; i < m_count; ++i) {
        const TCandidate& c = m_candidates[size_t(i)];
        if (c.taken || i == except1 || i == except2)
            continue;
        // The candidate's bottom is its last row; the rest's top its first.
        if (c.bottom > rect.top)
            continue;
        if (int64_t(c.left) < int64_t(rect.left) - width / 2 ||
            int64_t(c.right) > int64_t(rect.right) + width / 2)
            continue;
        if (int64_t(rect.top) - c.bottom < height / 2)
            return i;
    }
    return -1;
}

// The first recogniser to accept ends the sequence, so the order decides who gets ambiguous ink.
// Only the rest and dynamics steps change box. The tested candidate is not marked taken here;
// ClassifyAll and MergeNearPairs do that. The rest, whole-note and dynamics steps test no flag,
// because MainPass creates their recognisers only when the flag is set.
bool CLocLostLocalizer::ClassifyCandidate(TCandidate& box, int except1, int except2) {
    const int s = NearestStave(box);
    const bool music = !IsTooShortForMusic(s);

    // 1. Rests; a rest of code 5 to 7 whose upper part was cut apart takes that part back.
    TPixelRect rect = ExclusiveRect(box);
    int code = 0;
    if (music && TestRest(rect, s, code)) {
        // Each round marks one more candidate taken, so the loop ends after at most one round a candidate.
        for (int round = 0; round <= m_count && code >= 5 && code <= 7; ++round) {
            const int piece = FindPieceAbove(rect, except1, except2);
            if (piece < 0)
                break;
            TCandidate& above = m_candidates[size_t(piece)];
            above.taken = true;
            // TestRest overwrites its rectangle, so the union is tried on a copy; a refusal leaves
            // the last accepted rect and code to be filed.
            TPixelRect united{std::min(rect.left, above.left), std::min(rect.top, above.top),
                              std::max(rect.right, above.right + 1), std::max(rect.bottom, above.bottom + 1)};
            int unitedCode = 0;
            if (!TestRest(united, s, unitedCode))
                break;
            rect = united;
            code = unitedCode;
        }
        box = FromRect(rect);
        try {
            // A rest filed by the main pass carries no classifier class.
            m_hub.GetRestManager().AddRest(s, rect, code, 0);
        } catch (const CLocExc&) {
            // The rest is lost; the candidate still counts as taken.
        }
        return true;
    }

    // 2. Whole notes.
    if (music && TestWholeNote(ToBox(box), s))
        return true;

    // 3. Tall strokes: arpeggio candidates.
    if ((m_flags & kTallStrokes) != 0) {
        // This test takes inclusive edges, so nothing is added to right and bottom, unlike the
        // rest's rectangle.
        TPixelRect stroke{box.left, box.top, box.right, box.bottom};
        if (TestTallStroke(stroke, s)) {
            m_hub.AddArpeggioCandidate(s, stroke.left, stroke.top, stroke.right, stroke.bottom);
            return true;
        }
    }

    // 4. Dynamics and pedal marks.
    TBox fitted = ToBox(box);
    if (TestDynamics(fitted, s)) {
        box = FromBox(fitted);
        return true;
    }

    // 5. Simile marks.
    if ((m_flags & kSimileMarks) != 0) {
        TBox mark = ToBox(box);
        bool weak = false;
        if (TestSimileMark(mark, s, weak)) {
            m_hub.GetMeasureRepeatManager().AddItem(s, RectFromBox(mark), weak ? 1 : 0);
            return true;
        }
    }
    return false;
}

void CLocLostLocalizer::ClassifyAll() {
    for (int i = 0; i < m_count; ++i) {
        // The recognisers get a copy: the stored box keeps its size and changes only its flag.
        // Nothing is removed during this loop, so indices stay valid while a rest takes pieces
        // anywhere in the array; those ahead are skipped when reached.
        TCandidate copy = m_candidates[size_t(i)];
        // Equal inclusive edges mean a box one pixel wide or high, which is not offered.
        if (copy.taken || copy.right == copy.left || copy.bottom == copy.top)
            continue;
        if (ClassifyCandidate(copy, i))
            m_candidates[size_t(i)].taken = true;
    }
}

// The last candidate moves into slot i, so a loop that removes must look at i again instead of
// stepping on. Order is not kept, and indices noted earlier may now name another candidate.
void CLocLostLocalizer::RemoveCandidate(int i) {
    m_candidates[size_t(i)] = m_candidates[size_t(m_count - 1)];
    --m_count;
}

void CLocLostLocalizer::Compact() {
    for (int i = 0; i < m_count;) {
        if (m_candidates[size_t(i)].taken)
            RemoveCandidate(i);
        else
            ++i;
    }
}

// Offers the union of two leftovers, so that a symbol the search cut in two can be recognised
// whole. An average spacing of 20 allows unions whose edges are up to 80 apart. The pair limit
// counts just the pairs that are classified, not those turned away by the cheap checks.
void CLocLostLocalizer::MergeNearPairs(int averageSpacing, CProgressDlg* progress) {
    const int64_t limit = int64_t(kNearPairSpacings) * averageSpacing;
    CProgressPhase phase(progress, std::max(1, m_count - 1));
    for (int i = 0; i < m_count; ++i) {
        int tried = 0;
        // The flag is read again for each j, so that i stops pairing as soon as one union is
        // accepted.
        for (int j = i + 1; j < m_count && !m_candidates[size_t(i)].taken && tried < kMaxPairsPerCandidate;
             ++j) {
            const TCandidate a = m_candidates[size_t(i)];
            const TCandidate b = m_candidates[size_t(j)];
            // With one box inside the other the union is just the larger one, which ClassifyAll
            // has already dealt with.
            if (b.taken || Inside(a, b) || Inside(b, a))
                continue;
            const TCandidate first{std::min(a.left, b.left), std::min(a.top, b.top),
                                   std::max(a.right, b.right), std::max(a.bottom, b.bottom), false};
            if (int64_t(first.right) - first.left > limit || int64_t(first.bottom) - first.top > limit)
                continue;
            if (first.right == first.left || first.bottom == first.top)
                continue;
            ++tried;
            TCandidate returned = first;
            if (!ClassifyCandidate(returned, i, j))
                continue;
            m_candidates[size_t(i)].taken = true;
            m_candidates[size_t(j)].taken = true;
            // Both boxes count, because the recogniser may return one smaller or larger than the
            // union; leftovers within either are treated as part of the symbol found and are not
            // offered again.
            for (int k = 0; k < m_count; ++k) {
                TCandidate& c = m_candidates[size_t(k)];
                if (!c.taken && (Inside(c, returned) || Inside(c, first)))
                    c.taken = true;
            }
        }
        if (progress != nullptr) {
            progress->Step();
            if (progress->IsCancelled())
                return;
        }
    }
}

void CLocLostLocalizer::RestNetPass() {
    for (int i = 0; i < m_count;) {
        const TCandidate c = m_candidates[size_t(i)];
        const TBox box = ClippedBox(c);
        if (c.taken || box.IsEmpty()) {
            ++i;
            continue;
        }
        const int s = NearestStave(c);
        if (IsTooShortForMusic(s)) {
            ++i;
            continue;
        }
        int code = 0;
        const sagacor::SymbolData record = TestRestNet(box, s, code);
        // A record of zeros is the net's refusal. An answer with a code above 3 is not filed
        // either, and its candidate stays for the trill and digit passes.
        const bool allZero = record.x == 0 && record.y == 0 && record.width == 0 && record.height == 0 &&
                             record.classId == 0 && record.margin == 0.0f;
        if (allZero || code > kLastNetFiledRest) {
            ++i;
            continue;
        }
        try {
            m_hub.GetRestManager().AddRest(
                s, TPixelRect{record.x, record.y, record.x + record.width, record.y + record.height}, code,
                record.classId);
        } catch (const CLocExc&) {
            // The rest is lost; its candidate goes all the same.
        }
        RemoveCandidate(i);
    }
}

void CLocLostLocalizer::TrillPass() {
    for (int i = 0; i < m_count;) {
        const TCandidate c = m_candidates[size_t(i)];
        const TBox box = ClippedBox(c);
        if (c.taken || box.IsEmpty()) {
            ++i;
            continue;
        }
        const TTrillResult trill = TestTrill(box);
        const TPixelRect rect = RectFromBox(trill.box);
        if (trill.classId != CLocTrillTest::kTrillClass || m_hub.GetTrillManager().IntersectsAnyItem(rect)) {
            ++i;
            continue;
        }
        m_hub.GetTrillManager().AddShortItem(NearestStave(c), rect);
        RemoveCandidate(i);
    }
}

void CLocLostLocalizer::DigitListPass() {
    const int staves = m_hub.GetStaveCount();
    for (int i = 0; i < m_count;) {
        const TCandidate c = m_candidates[size_t(i)];
        const int s = NearestStave(c);
        // The nearest stave comes from the stave table, the limit from the hub, so an index beyond
        // the hub's staves is kept from TestDigit.
        if (!c.taken && s < staves && TestDigit(ToBox(c), s))
            RemoveCandidate(i);
        else
            ++i;
    }
}

// Removal does not depend on filing: without a note context, or when filing fails with a CLocExc,
// the hits still take the candidates they cover.
void CLocLostLocalizer::WholeNotePass(WholeNoteSearch* search) {
    if (search == nullptr)
        return;
    std::vector<TWholeNoteHit> hits;
    search->Run(hits);
    if (m_noteContext != nullptr) {
        try {
            FileWholeNoteChords(hits, *m_noteContext);
        } catch (const CLocExc&) {
            // Chords that could not be filed are lost; the overlap removal below still holds.
        }
    }
    for (int i = 0; i < m_count;) {
        const TBox box = ToBox(m_candidates[size_t(i)]);
        const int64_t area = int64_t(box.width) * box.height;
        bool covered = false;
        for (const TWholeNoteHit& hit : hits) {
            const int64_t smaller = std::min(area, int64_t(hit.box.width) * hit.box.height);
            // An empty box would satisfy the test below with 0 >= 0 and count as covered.
            if (smaller <= 0)
                continue;
            // Multiplying out avoids a division. A candidate of 20 by 20 and a hit of 30 by 20
            // have the smaller area 400, so an overlap of 160 pixels is just enough: 160 * 1000 =
            // 400 * 400.
            if (int64_t(box.GetOverlapArea(hit.box)) * 1000 >= kWholeNoteOverlapPermille * smaller) {
                covered = true;
                break;
            }
        }
        if (covered)
            RemoveCandidate(i);
        else
            ++i;
    }
}

void CLocLostLocalizer::RestPhase() {
    // The rest net and the trill test read the untouched page.
    const bool swapped = m_hub.SwapSavedPage();
    if (swapped)
        m_hub.GetUsedArea().Rebuild();
    // The destructor swaps the pages back on every exit, also when a pass throws, and does so only
    // if the first swap succeeded.
    struct CSwapBack {
        CLocPageHub& hub;
        bool swapped;
        ~CSwapBack() {
            if (swapped && hub.SwapSavedPage())
                hub.GetUsedArea().Rebuild();
        }
    } swapBack{m_hub, swapped};
    // Each pass removes the candidates it claims, so the rests net has first choice and the digit
    // list sees what the other two left.
    RestNetPass();
    TrillPass();
    if (m_digitListPass)
        DigitListPass();
}

void CLocLostLocalizer::MainPass(CProgressDlg* progress) {
    // 1. The sub-recognisers of the flags; they live for this pass only.
    struct CDestroy {
        // Set up before the recognisers are created, so they are released even when a later step
        // throws.
        CLocLostLocalizer& self;
        ~CDestroy() {
            self.m_restRecognizer.reset();
            self.m_featureExtractor.reset();
            self.m_matcher.reset();
        }
    } destroy{*this};
    // The recognisers borrow the band buffer, which ScanBand no longer needs once the candidates
    // are found. The buffer must keep its place and size while they live, as the span would not
    // follow a change.
    const std::span<int16_t> scratch(m_bandBuffer.get(), size_t(m_bandCapacity));
    if ((m_flags & kRests) != 0)
        m_restRecognizer = std::make_unique<CRestRecognizer>(m_hub, m_rleImage, m_staves, scratch);
    if ((m_flags & kWholeNotes) != 0)
        m_featureExtractor =
            std::make_unique<CSymbolFeatureExtractor>(m_hub, m_rleImage, m_staveLineModel, m_staves, scratch);
    if ((m_flags & kDynamics) != 0)
        m_matcher =
            std::make_unique<CDynamicMarkMatcher>(m_hub, m_rleImage, m_staveLineModel, m_staves, scratch);
    if ((m_flags & kSimileMarks) != 0)
        m_simileFinder.Bind(&m_pageImage, &m_rleImage, &m_staves, m_staveLineModel);

    // 2. The average line spacing (Run has made sure there is a stave).
    const int staves = std::clamp<int>(m_staves.staveCount, 1, TStaveTable::kCapacity);
    int64_t spacingSum = 0;
    for (int k = 0; k < staves; ++k)
        spacingSum += m_staves.staves[size_t(k)].spacing;
    const int averageSpacing = int(std::clamp<int64_t>(spacingSum / staves, 0, INT32_MAX));

    // 3. and 4. The whole-note search takes every candidate, clipped to the page.
    CProgressPhase phase(progress, 2);
    std::unique_ptr<WholeNoteSearch> search;
    if ((m_flags & kWholeNotes) != 0) {
        // The boxes are handed over before ClassifyAll and the merge, so the search also gets
        // candidates that those steps claim and Compact removes. It runs later, in WholeNotePass.
        search = std::make_unique<WholeNoteSearch>(m_hub, m_pageImage);
        for (int i = 0; i < m_count; ++i) {
            const TBox box = ClippedBox(m_candidates[size_t(i)]);
            if (!box.IsEmpty())
                search->AddBox(box);
        }
    }

    // 5. and 6.
    ClassifyAll();
    if (progress != nullptr)
        progress->Step();
    // Compacting first keeps taken candidates out of the pairing, and compacting again drops those
    // the unions used up. A cancel skips this step, while the whole-note and rest steps below
    // still run.
    if ((m_flags & kMergeNearPairs) != 0 && !(progress != nullptr && progress->IsCancelled())) {
        Compact();
        MergeNearPairs(averageSpacing, progress);
        Compact();
    }

    // 7. Whole notes and the candidates they cover.
    if (progress != nullptr)
        progress->Step();
    // Runs before the rest phase so that candidates covered by whole notes do not reach the rests
    // net.
    if ((m_flags & kWholeNotes) != 0)
        WholeNotePass(search.get());

    // 8. The rest phase.
    if ((m_flags & kRests) != 0)
        RestPhase();
}
