/*
 * Finds key signatures on every stave of a page: groups of two or more sharps, flats or naturals,
 * each reported as a candidate with one box per sign. A running count n passes through
 * RecognizeStave, and each recogniser appends at out[n]. Sharps and naturals are sought as pairs
 * of vertical strokes, by templates over the black coverage of narrow bands; flats start from the
 * stave's symbol boxes, filtered by position tests. The first two signs must be found together,
 * later ones are added until the first miss, and a box counts once the musical-symbol classifier
 * confirms it. Positions count half spacings downwards from the top line, 0, so even positions are
 * lines and odd ones spaces.
 */
#include "recognition/stavestart/KeySignRecognisers.h"

#include <algorithm>
#include <array>
#include <memory>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/stavestart/LocMgrKeySign.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Columns: a stave search starts this far right of the stave's left end and ends this far left of its right.
constexpr int kStaveInset = 10;
// Columns: the width of every band the templates and stroke tests measure.
constexpr int kBandWidth = 2;
// Columns either side of a match that the column refinement looks at.
constexpr int kRefineReach = 7;
// Columns: a second-stroke search wider than this finds nothing.
constexpr int kMaxStrokeSearch = 300;
// Per mille: the lighter stroke of a pair holds more than this share of the darker one's black.
constexpr int kBalancedStrokes = 749;
// The musical-symbol net's class of a sharp.
constexpr int kSharpClass = 120;

int StaveLeft(const TStave& stave) {
    return stave.leftEnd;
}

int StaveRight(const TStave& stave) {
    return stave.rightEnd;
}

// The first column past the box, so a box at 100 of width 2 gives 102. Widths and loops below
// treat it as exclusive.
int Right(const TBox& box) {
    return box.x + box.width;
}

} // namespace

// Entries beyond kMaxEntries are dropped without notice, which leaves a laxer template. Keep the
// entry lists below within that limit.
void TKeyTemplate::Add(int p, int threshold, bool required) {
    if (count >= kMaxEntries)
        return;
    entries[size_t(count++)] = TEntry{p, threshold, required};
}

// ---- Base

KeySignatureRecognizer::KeySignatureRecognizer(CLocPageHub& hub)
    : m_hub(hub), m_image(hub.GetRleImage()),
      m_buffer(m_image != nullptr ? size_t(std::max(m_image->GetWidth(), m_image->GetHeight())) + 1 : 1) {}

KeySignatureRecognizer::~KeySignatureRecognizer() = default;

// The count n runs on from stave to stave, so candidates lie packed from out[0]. Once out is full,
// further staves add nothing.
int KeySignatureRecognizer::RecognizeAll(std::span<TKeySignCandidate> out) {
    int n = 0;
    const int staves = m_hub.GetStaveCount();
    for (int s = 0; s < staves; ++s)
        n = RecognizeStave(*m_hub.GetStave(s), out, n);
    return n;
}

// Searches from left to right with FindNext for the first two signs and CollectGroup for the rest.
// The slot out[n] serves as work space before anything is found, so an entry at or after the
// returned count holds no result.
int KeySignatureRecognizer::RecognizeStave(CLocStave& stave, std::span<TKeySignCandidate> out, int n) {
    const TStave* record = stave.GetParams().GetStave();
    // The room check has to come first, because out[n] is reset before the first search.
    if (record == nullptr || n >= int(out.size()))
        return n;
    // Each search needs a fresh slot: a failed or earlier attempt may have left values in it, and
    // ResetCandidate sets the kind and variant again.
    auto prepare = [&](TKeySignCandidate& c) {
        c = TKeySignCandidate{};
        c.stave = stave.GetStaveNumber();
        ResetCandidate(c);
    };
    prepare(out[size_t(n)]);
    int x = FindNext(stave, StaveLeft(*record) + kStaveInset, out[size_t(n)]);
    while (x != -1 && n < int(out.size())) {
        TKeySignCandidate& found = out[size_t(n)];
        CollectGroup(stave, found);
        ++n;
        if (n >= int(out.size()))
            break;
        // The clamp keeps the index valid whatever count a subclass has left, so a count of 0
        // reads box 0.
        const TBox& last = found.boxes[size_t(std::clamp(found.count, 1, TKeySignCandidate::kMaxBoxes) - 1)];
        prepare(out[size_t(n)]);
        // The gap of 4 columns keeps the next search off the last sign of the group just stored.
        x = FindNext(stave, Right(last) + 4, out[size_t(n)]);
    }
    return n;
}

void KeySignatureRecognizer::ResetCandidate(TKeySignCandidate& /*candidate*/) {}

// The base finds nothing. A subclass that keeps the base RecognizeStave must return a value other
// than -1 for a find and fill the first boxes, since the loop there restarts from the last box and
// not from the returned column.
int KeySignatureRecognizer::FindNext(CLocStave& /*stave*/, int /*x*/, TKeySignCandidate& /*candidate*/) {
    return -1;
}

void KeySignatureRecognizer::CollectGroup(CLocStave& /*stave*/, TKeySignCandidate& /*candidate*/) {}

// Staves may slope or bend, so the line rows are worked out for the column being measured. Rows
// taken at one column fit only its neighbourhood.
TStaveLines KeySignatureRecognizer::LinesAt(const TStave& stave, int x) const {
    TStaveLines lines;
    lines.x = x;
    lines.lineCount = 5;
    InterpolateStaveLines(lines, stave);
    return lines;
}

int KeySignatureRecognizer::BandBlack(int x, int top, int bottom) const {
    return ColumnsBlack(x, kBandWidth, top, bottom);
}

// Fills counts[i] with the black of the band starting at x0 + i. Neighbouring bands share a
// column, so n bands need n + 1 columns: 15 counts read 16 columns. Gives the same counts as
// calling BandBlack for each band, with one projection.
void KeySignatureRecognizer::BandBlacks(int x0, int top, int bottom, std::span<int> counts) const {
    const int n = int(counts.size());
    TShortRect all;
    all.Set(x0, top, x0 + n + kBandWidth - 1, bottom);
    const bool inside = m_image != nullptr && n > 0 && bottom > top && all.left >= 0 && all.top >= 0 &&
                        all.right <= m_image->GetWidth() && all.bottom <= m_image->GetHeight();
    if (!inside) {
        // Some bands may lie off the page (each counts 0 then): band by band.
        for (int i = 0; i < n; ++i)
            counts[size_t(i)] = BandBlack(x0 + i, top, bottom);
        return;
    }
    // Every band lies on the page: one projection of all the columns, each band the sum of two of them.
    int min = 0, max = 0, mean = 0;
    m_image->GetColumnProjection(all, min, max, mean, m_buffer);
    // The sum of two neighbouring columns is tied to kBandWidth being 2; another band width needs
    // another sum here. It must be read before the next measurement, which overwrites m_buffer.
    for (int i = 0; i < n; ++i)
        counts[size_t(i)] = int(m_buffer[size_t(i)]) + int(m_buffer[size_t(i + 1)]);
}

// An empty range or a missing image counts as no black. Although const, it uses m_buffer as
// scratch space, so one recogniser can't measure on two threads at once.
int KeySignatureRecognizer::ColumnsBlack(int x, int width, int top, int bottom) const {
    if (m_image == nullptr || bottom <= top || width <= 0)
        return 0;
    TShortRect band;
    band.Set(x, top, x + width, bottom);
    int min = 0, max = 0, mean = 0, total = 0;
    m_image->GetColumnProjection(band, min, max, mean, m_buffer, &total);
    return total;
}

// Finds or creates the block of remembered coverages for a stave. Blocks are keyed by the record's
// address, so they hold only while that record and the image stay the same. The result points into
// m_values, and a later call for a new stave may move that storage: don't keep it across such a
// call.
CKeyCoverageMemo::TStaveValues CKeyCoverageMemo::ForStave(const TStave& stave) {
    // Successive calls mostly ask for the same stave, so the last block is tried before the
    // search. The size test covers the empty memo, where m_lastBlock is 0.
    if (m_lastBlock >= m_blocks.size() || m_blocks[m_lastBlock].stave != &stave) {
        auto block = std::find_if(m_blocks.begin(), m_blocks.end(),
                                  [&](const TBlock& known) { return known.stave == &stave; });
        if (block == m_blocks.end()) {
            const int left = std::max(0, stave.leftEnd - kMargin);
            const int columns = std::max(0, stave.rightEnd + kMargin - left);
            // The block's offset is the size of m_values before it grows, so the block must be
            // pushed before the resize.
            m_blocks.push_back({&stave, left, columns, m_values.size()});
            // A value of -2 marks a coverage not measured yet. It can't be mistaken for a result,
            // since -1 stands for a band without height and measured values start at 0.
            m_values.resize(m_values.size() + size_t(columns) * kPositions, -2);
            block = m_blocks.end() - 1;
        }
        m_lastBlock = size_t(block - m_blocks.begin());
    }
    const TBlock& block = m_blocks[m_lastBlock];
    return {m_values.data() + block.offset, block.left, block.columns};
}

// Needed before the memo serves another image or other stave records. Values handed out by
// ForStave must not be used after it.
void CKeyCoverageMemo::Clear() {
    m_blocks.clear();
    m_lastBlock = 0;
    m_values.clear();
}

// Looks up the stave's block on each call. Loops over many columns should fetch the block once and
// use the other overload, as MatchTemplate does.
int KeySignatureRecognizer::Coverage(const TStave& stave, int x, int p) const {
    return Coverage(m_memo->ForStave(stave), stave, x, p);
}

int KeySignatureRecognizer::Coverage(const CKeyCoverageMemo::TStaveValues& known, const TStave& stave, int x,
                                     int p) const {
    int16_t* slot = known.Slot(x, p);
    // A place the memo has no slot for is measured directly each time and isn't remembered.
    if (slot == nullptr)
        return MeasureCoverage(stave, x, p);
    // A coverage lies in -1 .. 1000. The templates ask for most positions of a column: all are measured at
    // once.
    if (*slot == -2)
        MeasureCoverageColumn(
            stave, x, {known.Slot(x, CKeyCoverageMemo::kLowestPosition), CKeyCoverageMemo::kPositions});
    return *slot;
}

// Fills the coverages of all positions at one column, with the results MeasureCoverage would give
// one by one. The black above every needed row is counted in one walk per image column, and each
// band is then the difference of two such counts.
void KeySignatureRecognizer::MeasureCoverageColumn(const TStave& stave, int x,
                                                   std::span<int16_t> values) const {
    constexpr int kPositions = CKeyCoverageMemo::kPositions;
    constexpr int kLowest = CKeyCoverageMemo::kLowestPosition;
    // The band of position p runs from the row of p - 1 to that of p + 1: the rows of positions kLowest - 1
    // to kLowest + kPositions, walked in ascending order.
    const TStaveLines lines = LinesAt(stave, x);
    // Each band needs the row one position above and one below, so the row list is two longer than
    // the list of positions.
    constexpr int kRows = kPositions + 2;
    std::array<int, kRows> rowOf{}; // the row of position kLowest - 1 + i
    for (int i = 0; i < kRows; ++i)
        rowOf[size_t(i)] = lines.GetPositionY(kLowest - 1 + i);
    std::array<int, kRows> order{};
    for (int i = 0; i < kRows; ++i)
        order[size_t(i)] = i;
    // The counting walk needs rows in ascending order, while the bands are looked up by position.
    // The order array keeps the link between the two, so the counts can be put back afterwards.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return rowOf[size_t(a)] < rowOf[size_t(b)]; });
    std::array<int, kRows> ascending{};
    for (int i = 0; i < kRows; ++i)
        ascending[size_t(i)] = rowOf[size_t(order[size_t(i)])];
    // The black above each of those rows in the band's two columns, by position again.
    std::array<int, kRows> blackAbove{};
    for (int column = x; column < x + kBandWidth && m_image != nullptr; ++column) {
        std::array<int, kRows> counts{};
        CRleImage::CountRecordBlackBefore(m_image->GetColumnRecord(column), ascending, counts);
        // Adds up both columns of the band, with the counts returned to position order through the
        // order array.
        for (int i = 0; i < kRows; ++i)
            blackAbove[size_t(order[size_t(i)])] += counts[size_t(i)];
    }
    for (int i = 0; i < kPositions; ++i) {
        const int top = rowOf[size_t(i)], bottom = rowOf[size_t(i + 2)];
        const int area = kBandWidth * (bottom - top);
        // Rows that coincide or run backwards give no area to divide by. The value -1 marks this,
        // and a template entry that meets it fails.
        if (area <= 0) {
            values[size_t(i)] = -1;
            continue;
        }
        // As BandBlack: a band reaching off the page counts nothing.
        TShortRect band;
        band.Set(x, top, x + kBandWidth, bottom);
        // The whole band must lie on the page. One that sticks out by a single row or column gets
        // 0 rather than the share of its visible part.
        const bool inside = m_image != nullptr && band.left >= 0 && band.top >= 0 &&
                            band.right <= m_image->GetWidth() && band.bottom <= m_image->GetHeight();
        const int black = inside ? blackAbove[size_t(i + 2)] - blackAbove[size_t(i)] : 0;
        // Per mille of the band: rows 100 and 120 give an area of 2 * 20 = 40, and 30 black pixels
        // give 750. The largest value, 1000, fits the 16-bit slot.
        values[size_t(i)] = int16_t(int64_t(black) * 1000 / area);
    }
}

// The band runs from the row of p - 1 up to but not including that of p + 1. For an odd p that is
// the space between two lines, for an even p a half space on either side of a line.
int KeySignatureRecognizer::MeasureCoverage(const TStave& stave, int x, int p) const {
    const TStaveLines lines = LinesAt(stave, x);
    const int top = lines.GetPositionY(p - 1), bottom = lines.GetPositionY(p + 1);
    const int area = kBandWidth * (bottom - top);
    if (area <= 0)
        return -1;
    return int(int64_t(BandBlack(x, top, bottom)) * 1000 / area);
}

// Finds the first column of the window where every entry of the template holds. Each entry may be
// met at x, x + 1 or x + 2, which allows for slanting or uneven strokes. Returns -1 if there is
// none or the width isn't positive. A template without entries matches at the start at once.
int KeySignatureRecognizer::MatchTemplate(const TStave& stave, int start, int width,
                                          const TKeyTemplate& pattern) const {
    // Fetched once for the whole search, which is sound because no other stave is measured during
    // it.
    const CKeyCoverageMemo::TStaveValues known = m_memo->ForStave(stave);
    for (int x = start; x < start + width; ++x) {
        std::array<int, 3> chosen{};
        bool matched = true;
        for (int e = 0; e < pattern.count && matched; ++e) {
            const TKeyTemplate::TEntry& entry = pattern.entries[size_t(e)];
            int offset = -1;
            for (int o = 0; o < 3; ++o) {
                const int coverage = Coverage(known, stave, x + o, entry.position);
                // A band without height fails the entry, even one that sets an upper limit, for
                // which -1 would otherwise pass as very little black.
                if (coverage < 0)
                    break;
                // A required entry needs at least its threshold of black, the other kind allows at
                // most its threshold. The first offset that satisfies the entry gets its vote.
                if (entry.required ? coverage >= entry.threshold : coverage <= entry.threshold) {
                    offset = o;
                    break;
                }
            }
            if (offset < 0)
                matched = false;
            else
                ++chosen[size_t(offset)];
        }
        if (!matched)
            continue;
        // The offset most entries chose gives the column, and a tie goes to the smaller one. Votes
        // of 2, 3 and 0 give x + 1.
        int best = 0;
        for (int o = 1; o < 3; ++o)
            if (chosen[size_t(o)] > chosen[size_t(best)])
                best = o;
        const int result = x + best;
        // The offset can carry the result past the window: with start 100 and width 50, a match at
        // 149 with offset 1 gives 150 and so -1. The search ends there and doesn't try another
        // column.
        return result < start + width ? result : -1;
    }
    return -1;
}

// Moves a rough match onto the middle of its stroke. It climbs from x to the darkest band within 3
// columns, again and again, inside a reach of 7 columns either side. The result may lie left of
// the search start or past its end, so callers that care check the range again.
int KeySignatureRecognizer::RefineColumn(const TStave& stave, int x, int p) const {
    const TStaveLines lines = LinesAt(stave, x);
    const int top = lines.GetPositionY(p - 3), bottom = lines.GetPositionY(p + 3) + 1;
    constexpr int kColumns = 2 * kRefineReach + 1;
    std::array<int, kColumns> counts{};
    BandBlacks(x - kRefineReach, top, bottom, counts);
    int f = kRefineReach;
    // Equal counts pull to the left, so a flat stretch is walked to its left end. Each move goes
    // to a darker band or leftwards among equals, so the walk can't circle; the guard is a plain
    // upper bound.
    for (int guard = 0; guard < kColumns; ++guard) {
        int best = std::max(f - 3, 0);
        for (int i = best + 1; i <= std::min(f + 3, kColumns - 1); ++i)
            if (counts[size_t(i)] > counts[size_t(best)])
                best = i;
        if (best == f)
            break;
        f = best;
    }
    // Takes the middle of the run of equally dark bands, rounded to the right: indices 5 to 8 give
    // 7, which is x itself. On blank paper the run is 0 to 14, which gives 7 as well, so x stays
    // as it was.
    int first = f, last = f;
    while (first > 0 && counts[size_t(first - 1)] == counts[size_t(f)])
        --first;
    while (last < kColumns - 1 && counts[size_t(last + 1)] == counts[size_t(f)])
        ++last;
    return (first + last + 1) / 2 - kRefineReach + x;
}

// Takes the darkest band between a third of a spacing and a full spacing right of x, the leftmost
// on a tie. With a spacing of 20 it tries x + 7 to x + 19. Returns -1 for a range that is empty or
// too wide.
int KeySignatureRecognizer::FindSecondStroke(const TStave& stave, int x, int p) const {
    const int sp = stave.spacing;
    const int d = x + (sp + 1) / 3;
    const int n = x + sp - d;
    if (n > kMaxStrokeSearch || n <= 0)
        return -1;
    const TStaveLines lines = LinesAt(stave, d);
    const int top = lines.GetPositionY(p - 3), bottom = lines.GetPositionY(p + 3) + 1;
    std::array<int, kMaxStrokeSearch> counts{};
    BandBlacks(d, top, bottom, std::span<int>(counts).first(size_t(n)));
    // Starting at -1 means even blank paper yields the first column. A returned column therefore
    // doesn't prove a stroke; IsStrokeBalanced has to judge it.
    int best = d, bestCount = -1;
    for (int c = d; c < d + n; ++c) {
        const int count = counts[size_t(c - d)];
        if (count > bestCount) {
            bestCount = count;
            best = c;
        }
    }
    return best;
}

// Both boxes get the same rows, read midway between the strokes, so that their black counts can be
// compared. Fails only when FindSecondStroke has no usable range.
bool KeySignatureRecognizer::LocateStrokes(const TStave& stave, int x, int p, TStrokePair& out) const {
    const int c = FindSecondStroke(stave, x, p);
    if (c == -1)
        return false;
    const TStaveLines lines = LinesAt(stave, (x + c) / 2);
    const int top = lines.GetPositionY(p - 3), height = lines.GetPositionY(p + 3) - top;
    out.first = TBox{x, top, kBandWidth, height};
    out.second = TBox{c, top, kBandWidth, height};
    return true;
}

// Counts of 75 and 100 give 750 and pass, 74 and 100 give 740 and fail. Two empty strokes fail
// too, which turns away pairs placed on blank paper.
bool KeySignatureRecognizer::AreCountsBalanced(int a, int b) {
    const int larger = std::max(a, b), smaller = std::min(a, b);
    return larger > 0 && int64_t(smaller) * 1000 / larger > kBalancedStrokes;
}

bool KeySignatureRecognizer::IsStrokeBalanced(const TStrokePair& pair) const {
    const auto count = [&](const TBox& b) { return BandBlack(b.x, b.y, b.y + b.height); };
    return AreCountsBalanced(count(pair.first), count(pair.second));
}

// Tests that nothing dark crosses the band of position p, from the first stroke of s1 to the
// second stroke of s2. Passing the same pair twice limits the test to that one sign. The inset
// leaves out columns at both ends, and a band without height counts as clear.
bool KeySignatureRecognizer::IsBandClear(const TStave& stave, const TStrokePair& s1, const TStrokePair& s2,
                                         int p, int threshold, int inset) const {
    const TStaveLines lines = LinesAt(stave, (s1.first.x + s2.first.x) / 2);
    const int top = lines.GetPositionY(p - 1), bottom = lines.GetPositionY(p + 1) + 1;
    const int area = kBandWidth * (bottom - top);
    if (area <= 0)
        return true;
    for (int x = s1.first.x + inset; x < Right(s2.second) - inset; ++x)
        if (int64_t(BandBlack(x, top, bottom)) * 1000 / area > threshold)
            return false;
    return true;
}

// Returns the given box unchanged when the classifier names the wanted class, and an empty box
// otherwise. Without a classifier every sign is refused, so no group is found at all.
TBox KeySignatureRecognizer::ConfirmClass(const TBox& box, int id) const {
    sagacor::Sagacor* classifier = m_hub.GetClassifier();
    if (classifier == nullptr || box.IsEmpty())
        return TBox{};
    const std::shared_ptr<sagacor::SymbolData> answer = classifier->ClassifyMusicalSymbol(box);
    return answer && answer->classId == id ? box : TBox{};
}

// Widens the stroke pair by a third of a spacing on both sides, to take in the ends of the cross
// bars. With a spacing of 20 and strokes at 100 and 110, the margin is 7 and the box runs from 93
// with a width of 26.
TBox KeySignatureRecognizer::FitSharpBox(const TStave& stave, const TStrokePair& pair, int p) const {
    const int m = std::min(pair.first.x, pair.second.x);
    const int right = std::max(Right(pair.first), Right(pair.second));
    const TStaveLines lines = LinesAt(stave, (m + right) / 2);
    const int e = (stave.spacing + 1) / 3;
    const int top = lines.GetPositionY(p - 3);
    return ConfirmClass(TBox{m - e, top, 2 * e + right - m, lines.GetPositionY(p + 3) - top + 1},
                        kSharpClass);
}

// Adds the sharps after the second one, in the order of the key, and stops at the first that is
// missing or refused. A later sharp is never stored without those before it, so the count also
// tells how far the key goes.
void KeySignatureRecognizer::CollectFurtherSharps(const TStave& stave, TKeySignCandidate& candidate,
                                                  const TStrokePair& s1, const TStrokePair& s2,
                                                  const std::array<TKeyTemplate, 7>& templates,
                                                  const std::array<int, 7>& positions) const {
    // The span of the first two sharps serves as the search width for each next one. Strokes from
    // 100 to 132 give 31 columns.
    const int width = Right(s2.second) - s1.first.x - 1;
    int start = Right(s2.second) + 2;
    // The index k also selects among seven templates and positions, so kMaxBoxes must not exceed
    // 7.
    for (int k = 2; k < TKeySignCandidate::kMaxBoxes && width > 0; ++k) {
        int x = MatchTemplate(stave, start, width, templates[size_t(k)]);
        if (x == -1)
            return;
        x = RefineColumn(stave, x, positions[size_t(k)]);
        // The refinement can step back onto the previous sharp or beyond the window, and such a
        // match ends the group.
        if (x < start || x >= start + width)
            return;
        TStrokePair strokes;
        if (!LocateStrokes(stave, x, positions[size_t(k)], strokes))
            return;
        const TBox box = FitSharpBox(stave, strokes, positions[size_t(k)]);
        if (box.IsEmpty())
            return;
        // Close to the previous sharp: less than one and a half mean distances between the sharps so far.
        const int count = std::clamp(candidate.count, 2, TKeySignCandidate::kMaxBoxes);
        // With first boxes at 100 and 120 the mean distance is 20 and the limit 30, so a third box
        // at 149 is taken and one at 150 is not. The clamp to at least 2 above keeps the divisor
        // from being 0.
        const int g = (candidate.boxes[size_t(count - 1)].x - candidate.boxes[0].x) / (count - 1);
        if (box.x - candidate.boxes[size_t(count - 1)].x >= (3 * g + 1) / 2)
            return;
        candidate.boxes[size_t(count)] = box;
        candidate.count = count + 1;
        start = Right(strokes.second) + 2;
    }
}

// Finds a stroke with template a and then its partner with template b. The result has three states
// the callers rely on: both boxes empty when no first stroke exists in the window, only the second
// empty when the partner is missing, or a complete pair. Both templates must have their position
// set, since the refinement and the rows depend on it.
TStrokePair KeySignatureRecognizer::FindStrokePair(const TStave& stave, int start, int width,
                                                   const TKeyTemplate& a, const TKeyTemplate& b) const {
    TStrokePair pair;
    const TStaveLines lines = LinesAt(stave, start);
    const int top = lines.GetPositionY(a.position - 3), bottom = lines.GetPositionY(a.position + 3);
    int x = MatchTemplate(stave, start, width, a);
    if (x == -1)
        return pair;
    x = RefineColumn(stave, x, a.position);
    pair.first = TBox{x, top, kBandWidth, bottom - top + 1};
    const int sp = stave.spacing;
    // The partner must stand between two fifths of a spacing and a full spacing to the right. With
    // a spacing of 20 that is 8 to 19 columns.
    const int e = (2 * sp + 2) / 5;
    const int from = x + e, span = sp - e;
    int y = MatchTemplate(stave, from, span, b);
    if (y == -1)
        return pair;
    y = RefineColumn(stave, y, b.position);
    // A refined column outside the range would be the first stroke again or part of the next sign,
    // so the pair stays incomplete.
    if (y >= from && y < from + span)
        pair.second = TBox{y, top, kBandWidth, bottom - top + 1};
    return pair;
}

// Builds a stroke template for a sign at position a from the spaces around it. On a line both
// neighbouring spaces must be at least 600 dark, in a space that space itself at least 750. Spaces
// the stroke shouldn't reach get upper limits. Position 4 asks for 3 and 5 and limits -1 and 9;
// position 1 asks for 1 and limits 5, 7 and 9.
void KeySignatureRecognizer::BuildPositionTemplate(TKeyTemplate& pattern, int a) {
    pattern = TKeyTemplate{};
    pattern.position = a;
    // For a negative odd position the remainder is -1, so comparing with 0 still classes it as a
    // space.
    const bool line = a % 2 == 0;
    if (line) {
        pattern.Add(a - 1, 600, true);
        pattern.Add(a + 1, 600, true);
    } else {
        pattern.Add(a, 750, true);
    }
    for (int j = -1; j <= 9; j += 2) {
        const int distance = std::abs(j - a);
        // The required spaces and those just beyond them get no limit, because the stroke's ends
        // may or may not fill them.
        if (distance > 4)
            pattern.Add(j, 350, false);
        else if (!line && distance == 4)
            pattern.Add(j, 400, false);
    }
}

// Checks the height of two sharps by measuring their four strokes in three windows: centred, one
// position higher and one lower. The centred sum must be at least as dark as the other two. The
// strokes are summed together, so a single uneven one can be outweighed by the rest.
bool KeySignatureRecognizer::HasCentredStrokes(const TStave& stave, const TStrokePair& s1,
                                               const TStrokePair& s2, int p1, int p2) const {
    std::array<int64_t, 3> sums{};
    for (const auto& [pair, a] :
         {std::pair<const TStrokePair*, int>{&s1, p1}, std::pair<const TStrokePair*, int>{&s2, p2}})
        for (const TBox* stroke : {&pair->first, &pair->second}) {
            const TStaveLines lines = LinesAt(stave, stroke->x);
            const std::array<std::pair<int, int>, 3> windows = {
                std::pair<int, int>{a - 3, a + 3}, {a - 4, a + 2}, {a - 2, a + 4}};
            for (size_t w = 0; w < windows.size(); ++w)
                sums[w] += BandBlack(stroke->x, lines.GetPositionY(windows[w].first),
                                     lines.GetPositionY(windows[w].second) + 1);
        }
    return sums[0] >= sums[1] && sums[0] >= sums[2];
}

// ---- Sharps in pairs

void SharpSignatureRecognizer::BuildTemplates(std::array<TKeyTemplate, 7>& /*templates*/) const {}

// Leaves the caller's array as it is, which RecognizeStave has filled with zeros. A subclass has
// to supply the positions together with matching templates.
void SharpSignatureRecognizer::GetPositionOrder(std::array<int, 7>& /*positions*/) const {}

// The base accepts every pair. Subclasses add a test of spaces the first two sharps should leave
// free, and it runs before the classifier is asked.
bool SharpSignatureRecognizer::VerifyGroup(const TStave& /*stave*/, const TStrokePair& /*s1*/,
                                           const TStrokePair& /*s2*/) const {
    return true;
}

// Finds the left stroke of the first sharp, then that of the second, and only then looks for their
// partner strokes. Templates and positions share one index: entry k describes sharp k + 1. A
// candidate is built in out[n] but counts only once n is raised.
int SharpSignatureRecognizer::RecognizeStave(CLocStave& stave, std::span<TKeySignCandidate> out, int n) {
    const TStave* record = stave.GetParams().GetStave();
    if (record == nullptr || record->spacing <= 0)
        return n;
    std::array<TKeyTemplate, 7> templates{};
    std::array<int, 7> positions{};
    BuildTemplates(templates);
    GetPositionOrder(positions);
    const int sp = record->spacing;
    // Columns: the second sharp stands between three quarters of a spacing and one and a half spacings right
    // of the first.
    const int q = (3 * sp + 1) / 2;
    // With a spacing of 20 the second sharp's stroke may stand 15 to 30 columns right of the
    // first, both ends included.
    const int r = (3 * sp + 2) / 4;
    const int start = StaveLeft(*record) + kStaveInset;
    int rangeEnd = StaveRight(*record) - kStaveInset + 1;
    m_searchStarts.push_back(start);
    int e = MatchTemplate(*record, start, rangeEnd - start, templates[0]);
    // The first search above reaches one column further than those that follow; from here on the
    // limit is the plain inset.
    rangeEnd = StaveRight(*record) - kStaveInset;
    while (e != -1) {
        const int f = RefineColumn(*record, e, positions[0]);
        // The next start is taken from the raw match and not from the refined column, which may
        // lie further left. That keeps the search moving forward after a failed match.
        int next = e + 2;
        bool valid = false;
        int m = 0;
        if (rangeEnd >= f + 2) {
            const int match = MatchTemplate(*record, f + 2, rangeEnd - (f + 2), templates[1]);
            if (match != -1) {
                m = RefineColumn(*record, match, positions[1]);
                valid = f + q >= m && m - f >= r;
            }
        }
        if (valid) {
            next = m + 2;
            // Room is checked here because the next lines write to out[n].
            if (n >= int(out.size()))
                return n;
            TKeySignCandidate& candidate = out[size_t(n)];
            candidate = TKeySignCandidate{};
            candidate.stave = stave.GetStaveNumber();
            ResetCandidate(candidate);
            TStrokePair s1, s2;
            // The strokes must be located before their boxes are measured, and the pixel tests
            // come before the classifier calls in the block below.
            if (LocateStrokes(*record, f, positions[0], s1) && LocateStrokes(*record, m, positions[1], s2) &&
                IsStrokeBalanced(s1) && IsStrokeBalanced(s2) && VerifyGroup(*record, s1, s2)) {
                const TBox first = FitSharpBox(*record, s1, positions[0]);
                // The second box isn't fitted when the first was refused, which saves a classifier
                // call.
                const TBox second = first.IsEmpty() ? TBox{} : FitSharpBox(*record, s2, positions[1]);
                if (!second.IsEmpty()) {
                    candidate.boxes[0] = first;
                    candidate.boxes[1] = second;
                    candidate.count = 2;
                    CollectFurtherSharps(*record, candidate, s1, s2, templates, positions);
                    ++n;
                    // After a stored group the search goes on 4 columns past its last box. After a
                    // refused pair it resumes just past the second sharp's stroke, at m + 2.
                    next = Right(candidate.boxes[size_t(candidate.count - 1)]) + 4;
                }
            }
        }
        m_searchStarts.push_back(next);
        e = next < rangeEnd ? MatchTemplate(*record, next, rangeEnd - next, templates[0]) : -1;
    }
    return n;
}

// ---- Treble sharps

void TrebleSharpSignatureRecognizer::ResetCandidate(TKeySignCandidate& candidate) {
    // The variant is 0 here, 1 for bass and 2 for C-clef sharps. The kind is 0 for sharps, 1 for
    // flats and 2 for naturals.
    candidate.variant = 0;
    candidate.kind = 0;
    candidate.count = 2;
}

// The sharps F, C, G, D, A, E and B counted from the top line downwards: F on the top line is 0, C
// in the third space from the bottom is 3, and G above the stave is -1.
void TrebleSharpSignatureRecognizer::GetPositionOrder(std::array<int, 7>& positions) const {
    positions = {0, 3, -1, 2, 5, 1, 4};
}

namespace {

using TEntryList = std::initializer_list<std::array<int, 3>>;

// Each entry holds a position, a threshold and a flag that is 1 for a required entry and 0 for an
// upper limit. The template's own position isn't set, so these templates don't suit
// FindStrokePair, which reads it; the sharps in pairs get their positions from GetPositionOrder.
void Fill(TKeyTemplate& pattern, TEntryList entries) {
    pattern = TKeyTemplate{};
    for (const auto& e : entries)
        pattern.Add(e[0], e[1], e[2] != 0);
}

} // namespace

// The measured positions are all odd, so every band spans a space. The first template wants the
// spaces on either side of the top line at least 750 dark, while the space at 5 may hold at most
// 300. The looser limits leave room for a neighbouring sign.
void TrebleSharpSignatureRecognizer::BuildTemplates(std::array<TKeyTemplate, 7>& t) const {
    Fill(t[0], {{-3, 600, 0}, {-1, 750, 1}, {1, 750, 1}, {3, 900, 0}, {5, 300, 0}});
    Fill(t[1], {{-1, 400, 0}, {1, 400, 1}, {3, 700, 1}, {5, 400, 1}, {7, 400, 0}});
    Fill(t[2], {{-3, 300, 1}, {-1, 600, 1}, {1, 500, 1}, {3, 500, 0}, {5, 400, 0}, {7, 400, 0}});
    Fill(t[3], {{-1, 600, 0}, {1, 700, 1}, {3, 700, 1}, {5, 900, 0}, {7, 400, 0}});
    Fill(t[4], {{-1, 300, 0}, {1, 600, 0}, {3, 450, 1}, {5, 600, 1}, {7, 450, 1}, {9, 400, 0}});
    Fill(t[5], {{-1, 400, 1}, {1, 600, 1}, {3, 400, 1}, {5, 400, 0}, {7, 400, 0}});
    Fill(t[6], {{-1, 400, 0}, {1, 900, 0}, {3, 500, 1}, {5, 500, 1}, {7, 900, 0}});
}

// The first two sharps, at 0 and 3, reach down to position 6 at most, so the lowest space, 7, must
// stay fairly free across both of them.
bool TrebleSharpSignatureRecognizer::VerifyGroup(const TStave& stave, const TStrokePair& s1,
                                                 const TStrokePair& s2) const {
    return IsBandClear(stave, s1, s2, 7, 600, 0);
}

// ---- Bass sharps

void BassSharpSignatureRecognizer::ResetCandidate(TKeySignCandidate& candidate) {
    candidate.variant = 1;
    candidate.kind = 0;
    candidate.count = 2;
}

// Each bass position is the treble one plus 2, as the same note stands two positions lower on the
// bass stave.
void BassSharpSignatureRecognizer::GetPositionOrder(std::array<int, 7>& positions) const {
    // Sharps 5 to 7 continue the bass key's order (as the key reader after a clef has it).
    positions = {2, 5, 1, 4, 7, 3, 6};
}

void BassSharpSignatureRecognizer::BuildTemplates(std::array<TKeyTemplate, 7>& t) const {
    Fill(t[0], {{-1, 400, 0}, {1, 750, 1}, {3, 750, 1}, {5, 900, 0}, {7, 400, 0}});
    Fill(t[1], {{-1, 300, 0}, {1, 400, 0}, {3, 500, 1}, {5, 750, 1}, {7, 500, 1}, {9, 300, 0}});
    Fill(t[2], {{-1, 300, 1}, {1, 700, 1}, {3, 400, 1}, {5, 400, 0}, {7, 350, 0}});
    Fill(t[3], {{-1, 400, 0}, {1, 900, 0}, {3, 700, 1}, {5, 700, 1}, {7, 900, 0}});
    // The last three sharps share one template although they stand at 7, 3 and 6. Their height is
    // told apart by the refinement and the box, which use the position order.
    for (int k = 4; k < 7; ++k)
        Fill(t[size_t(k)], {{-1, 400, 0}, {1, 400, 0}, {3, 400, 1}, {5, 750, 1}, {7, 450, 1}, {9, 300, 0}});
}

// Each sharp is tested alone in the space its strokes shouldn't reach: the one at 2 ends at 5, so
// 7 must be free, and the one at 5 starts at 2, so 1 must be free. The second test leaves out 2
// columns at each end, where a neighbour may come close.
bool BassSharpSignatureRecognizer::VerifyGroup(const TStave& stave, const TStrokePair& s1,
                                               const TStrokePair& s2) const {
    return IsBandClear(stave, s1, s1, 7, 600, 0) && IsBandClear(stave, s2, s2, 1, 500, 2);
}

// ---- C-clef sharps

namespace {

// Tenor, alto, no positions, soprano (C on the bottom line).
constexpr std::array<std::array<int, 7>, 4> kCClefOrders = {{
    {6, 2, 5, 1, 4, 0, 3},
    {1, 4, 0, 3, 6, 2, 5},
    {-1, -1, -1, -1, -1, -1, -1},
    {5, 1, 4, 0, 3, -1, -1},
}};

} // namespace

// Searches the whole stave once for each clef's order and appends all finds. Candidates from
// different orders may overlap, since nothing here compares them.
int CClefSharpSignatureRecognizer::RecognizeStave(CLocStave& stave, std::span<TKeySignCandidate> out, int n) {
    const TStave* record = stave.GetParams().GetStave();
    if (record == nullptr || record->spacing <= 0)
        return n;
    auto prepare = [&](TKeySignCandidate& c) {
        c = TKeySignCandidate{};
        c.stave = stave.GetStaveNumber();
        c.variant = 2;
        c.kind = 0;
        c.count = 2;
    };
    for (const auto& order : kCClefOrders) {
        // FindNext, CollectGroup and VerifyGroup all read m_order, so it must be set before any of
        // them runs.
        m_order = order;
        if (n >= int(out.size()))
            return n;
        prepare(out[size_t(n)]);
        int x = FindNext(stave, StaveLeft(*record) + kStaveInset, out[size_t(n)]);
        while (x != -1) {
            TKeySignCandidate& found = out[size_t(n)];
            CollectGroup(stave, found);
            ++n;
            if (n >= int(out.size()))
                return n;
            const TBox& last =
                found.boxes[size_t(std::clamp(found.count, 1, TKeySignCandidate::kMaxBoxes) - 1)];
            prepare(out[size_t(n)]);
            // The next search starts on the last column of the group's last box. That box has a
            // margin beyond its strokes, so the sign itself isn't matched again from there.
            x = FindNext(stave, Right(last) - 1, out[size_t(n)]);
        }
    }
    return n;
}

// Looks for two complete sharps in a row, both strokes of each matched with one template because a
// sharp's strokes are alike. Fills the first two boxes and returns a column past the second; the
// caller only compares it with -1.
int CClefSharpSignatureRecognizer::FindNext(CLocStave& stave, int x, TKeySignCandidate& candidate) {
    const TStave* record = stave.GetParams().GetStave();
    if (record == nullptr)
        return -1;
    const int sp = record->spacing;
    const int p1 = m_order[0], p2 = m_order[1];
    TKeyTemplate t1, t2;
    BuildPositionTemplate(t1, p1);
    BuildPositionTemplate(t2, p2);
    const int end = StaveRight(*record) - kStaveInset;
    // Two less than x lets the first round start at x itself. Later rounds start at least 2
    // columns further than the round before, so the loop ends even when refinement moves a stroke
    // back.
    int previous = x - 2;
    m_searchStarts.push_back(x);
    for (;;) {
        x = std::max(x, previous + 2);
        previous = x;
        if (x >= end)
            return -1;
        const TStrokePair pair1 = FindStrokePair(*record, x, end - x, t1, t1);
        if (pair1.first.IsEmpty())
            return -1;
        // Set before the tests, so that each rejected pair resumes just right of its first stroke.
        // The second stroke then gets its chance to be the first of another pair.
        x = pair1.first.x + 1;
        if (pair1.second.IsEmpty())
            continue;
        // The second sharp is sought within one and a half spacings of the first one's right
        // stroke: 30 columns for a spacing of 20.
        const TStrokePair pair2 = FindStrokePair(*record, Right(pair1.second), (3 * sp + 1) / 2, t2, t2);
        if (!pair2.IsComplete() || !HasCentredStrokes(*record, pair1, pair2, p1, p2) ||
            !IsStrokeBalanced(pair1) || !IsStrokeBalanced(pair2) || !VerifyGroup(*record, pair1, pair2))
            continue;
        const TBox first = FitSharpBox(*record, pair1, p1);
        const TBox second = first.IsEmpty() ? TBox{} : FitSharpBox(*record, pair2, p2);
        if (second.IsEmpty())
            continue;
        candidate.boxes[0] = first;
        candidate.boxes[1] = second;
        candidate.count = 2;
        return Right(pair2.second);
    }
}

// Adds sharps from the third on, each sought from the previous box, and stops at the first miss.
// The first two boxes must already be filled.
void CClefSharpSignatureRecognizer::CollectGroup(CLocStave& stave, TKeySignCandidate& candidate) {
    const TStave* record = stave.GetParams().GetStave();
    if (record == nullptr)
        return;
    const int sp = record->spacing;
    for (int k = std::max(candidate.count, 2); k < TKeySignCandidate::kMaxBoxes; ++k) {
        TKeyTemplate t;
        BuildPositionTemplate(t, m_order[size_t(k)]);
        const TBox& previous = candidate.boxes[size_t(k - 1)];
        // The previous box ends a third of a spacing beyond its right stroke, so the start is
        // moved back. With a spacing of 20 the box margin is 7 and the step back 9, which puts the
        // start on that right stroke.
        const TStrokePair pair = FindStrokePair(*record, Right(previous) - (2 * sp + 2) / 5 - 1, sp, t, t);
        if (!pair.IsComplete())
            return;
        const TBox box = FitSharpBox(*record, pair, m_order[size_t(k)]);
        if (box.IsEmpty())
            return;
        candidate.boxes[size_t(k)] = box;
        candidate.count = k + 1;
    }
}

// The first two positions tell which clef is being tried, and each sharp must leave free the space
// beyond its strokes. An order not listed here is refused, so the row filled with -1 never yields
// a group.
bool CClefSharpSignatureRecognizer::VerifyGroup(const TStave& stave, const TStrokePair& s1,
                                                const TStrokePair& s2) const {
    if (m_order[0] == 6 && m_order[1] == 2)
        return IsBandClear(stave, s1, s1, 1, 600, 2) && IsBandClear(stave, s2, s2, 7, 600, 2);
    if (m_order[0] == 1 && m_order[1] == 4)
        return IsBandClear(stave, s1, s1, 7, 600, 0) && IsBandClear(stave, s2, s2, -1, 600, 0);
    if (m_order[0] == 5 && m_order[1] == 1)
        return IsBandClear(stave, s1, s1, -1, 600, 0) && IsBandClear(stave, s2, s2, 7, 600, 0);
    return false;
}

// ---- Naturals

namespace {

// Per mille of the narrower width: natural candidates overlapping more than this are one too many.
constexpr int kNaturalOverlap = 149;
// The musical-symbol net's class of a natural.
constexpr int kNaturalClass = 122;
// Columns of the windows that test a natural stroke's rows.
constexpr int kNaturalWindow = 3;

// The naturals of the treble sharp and flat keys, the bass ones, the tenor ones and the alto ones.
constexpr std::array<std::array<int, 7>, 8> kNaturalOrders = {{
    {0, 3, -1, 2, 5, 1, 4},
    {4, 1, 5, 2, 6, 3, 7},
    {2, 5, 1, 4, 7, 3, 6},
    {6, 3, 7, 4, 8, 5, 10},
    {6, 2, 5, 1, 4, 0, 3},
    {3, 0, 4, 1, 5, 2, 6},
    {1, 4, 0, 3, 6, 2, 5},
    {5, 2, 6, 3, 7, 4, 8},
}};

// Rounds half up for either sign. Division cuts towards zero, so a sum of 3 gives 2 by the added
// 1, while -3 gives -1 without it.
int CeilMean(int a, int b) {
    const int sum = a + b;
    return sum >= 0 ? (sum + 1) / 2 : sum / 2;
}

// Measures how uneven a group's box widths are, as the sum of distances from their rounded-down
// mean. Widths of 10, 12 and 17 have the mean 13 and the spread 3 + 1 + 4 = 8. An empty group
// gives 0.
int64_t WidthSpread(const TKeySignCandidate& c) {
    const int count = std::clamp(c.count, 0, TKeySignCandidate::kMaxBoxes);
    if (count == 0)
        return 0;
    int64_t sum = 0;
    for (int k = 0; k < count; ++k)
        sum += c.boxes[size_t(k)].width;
    const int64_t mean = sum / count;
    int64_t spread = 0;
    for (int k = 0; k < count; ++k)
        spread += std::abs(c.boxes[size_t(k)].width - mean);
    return spread;
}

} // namespace

void NaturalSignatureRecognizer::BuildNaturalTemplate(TKeyTemplate& pattern, int a, int side,
                                                      bool restricted) {
    // Starts from the general template for the position. With restricted set, side 1 (the left
    // stroke) loses its upper limits below the position and side 0 (the right stroke) those above
    // it, because a neighbouring natural may darken those rows. Required entries are kept.
    TKeyTemplate full;
    BuildPositionTemplate(full, a);
    pattern = TKeyTemplate{};
    pattern.position = a;
    for (int e = 0; e < full.count; ++e) {
        const TKeyTemplate::TEntry& entry = full.entries[size_t(e)];
        if (restricted && !entry.required && (side == 1 ? entry.position > a : entry.position < a))
            continue;
        pattern.Add(entry.position, entry.threshold, entry.required);
    }
}

// A natural's left stroke reaches further up and its right one further down, so each has its own
// rows. A stroke counts when its centred window is at least as dark as those one position higher
// and lower. Three of the four strokes are enough. Side 0 is the left stroke here, the reverse of
// the side argument of BuildNaturalTemplate.
bool NaturalSignatureRecognizer::HasCentredNaturalStrokes(const TStave& stave, const TStrokePair& s1,
                                                          const TStrokePair& s2, int p1, int p2) const {
    int counted = 0;
    for (const auto& [pair, v] :
         {std::pair<const TStrokePair*, int>{&s1, p1}, std::pair<const TStrokePair*, int>{&s2, p2}})
        for (int side = 0; side < 2; ++side) {
            const TBox& stroke = side == 0 ? pair->first : pair->second;
            const TStaveLines lines = LinesAt(stave, stroke.x);
            auto y = [&](int p) { return lines.GetPositionY(p); };
            std::array<std::pair<int, int>, 3> rows;
            // The left stroke is taken from halfway between 3 and 4 positions above the sign to 2
            // below it; the right stroke mirrors this.
            if (side == 0)
                rows = {std::pair<int, int>{CeilMean(y(v - 4), y(v - 3)), y(v + 2)},
                        {CeilMean(y(v - 5), y(v - 4)), y(v + 1)},
                        {CeilMean(y(v - 3), y(v - 2)), y(v + 3)}};
            else
                rows = {std::pair<int, int>{y(v - 2), CeilMean(y(v + 3), y(v + 4))},
                        {y(v - 3), CeilMean(y(v + 2), y(v + 3))},
                        {y(v - 1), CeilMean(y(v + 4), y(v + 5))}};
            std::array<int, 3> black{};
            for (size_t w = 0; w < rows.size(); ++w)
                black[w] = ColumnsBlack(stroke.x, kNaturalWindow, rows[w].first, rows[w].second + 1);
            if (black[0] >= black[1] && black[0] >= black[2])
                ++counted;
        }
    return counted >= 3;
}

// The box covers both strokes, so it runs from three and a half positions above to three and a
// half below. The side margin is a third of a spacing, as for sharps.
TBox NaturalSignatureRecognizer::FitNaturalBox(const TStave& stave, const TStrokePair& pair, int a) const {
    const int m = std::min(pair.first.x, pair.second.x);
    const int right = std::max(Right(pair.first), Right(pair.second));
    const TStaveLines lines = LinesAt(stave, (m + right) / 2);
    const int e = (stave.spacing + 1) / 3;
    const int top = (lines.GetPositionY(a - 4) + lines.GetPositionY(a - 3)) / 2;
    const int bottom = (lines.GetPositionY(a + 4) + lines.GetPositionY(a + 3)) / 2;
    return ConfirmClass(TBox{m - e, top, right + e - (m - e), bottom - top}, kNaturalClass);
}

// Finds two neighbouring naturals stroke pair by stroke pair, with the retry scheme of the C-clef
// search. Returns a column on the left stroke of the second natural, from which
// CollectFurtherNaturals measures on.
int NaturalSignatureRecognizer::FindFirstPair(const TStave& stave, int x, int p1, int p2,
                                              TKeySignCandidate& candidate) {
    const int sp = stave.spacing;
    TKeyTemplate a1, b1, a2, b2;
    BuildNaturalTemplate(a1, p1, 1, false);
    // The two strokes that face each other, the first natural's right and the second's left, get
    // restricted templates, since each may stand above or below part of the other sign.
    BuildNaturalTemplate(b1, p1, 0, true);
    BuildNaturalTemplate(a2, p2, 1, true);
    BuildNaturalTemplate(b2, p2, 0, false);
    const int end = StaveRight(stave) - kStaveInset;
    int previous = x - 2;
    m_searchStarts.push_back(x);
    for (;;) {
        x = std::max(x, previous + 2);
        previous = x;
        if (x >= end)
            return -1;
        const TStrokePair pair1 = FindStrokePair(stave, x, end - x, a1, b1);
        if (pair1.first.IsEmpty())
            return -1;
        x = pair1.first.x + 1;
        if (pair1.second.IsEmpty())
            continue;
        // If the second natural is lower, its left stroke must start right of the first one's
        // right stroke. If it is higher, the two may interlock, so the search starts a fifth of a
        // spacing right of the first stroke: 4 columns for a spacing of 20.
        const int from = p1 < p2 ? Right(pair1.second) : pair1.first.x + (sp + 2) / 5;
        const int to = pair1.second.x + (2 * sp + 1) / 3;
        if (to <= from)
            continue;
        const TStrokePair pair2 = FindStrokePair(stave, from, to - from, a2, b2);
        // With the second natural lower, a shared stroke would mean that one sign was read as two.
        if (!pair2.IsComplete() || (p1 < p2 && pair1.second.Intersects(pair2.first)) ||
            !HasCentredNaturalStrokes(stave, pair1, pair2, p1, p2))
            continue;
        const TBox first = FitNaturalBox(stave, pair1, p1);
        const TBox second = first.IsEmpty() ? TBox{} : FitNaturalBox(stave, pair2, p2);
        if (second.IsEmpty())
            continue;
        candidate.boxes[0] = first;
        candidate.boxes[1] = second;
        candidate.count = 2;
        return Right(pair2.first) - 1;
    }
}

// Adds the third and later naturals until one is missing. x must lie on the left stroke of the
// second natural; each step then starts two fifths of a spacing right of the latest left stroke,
// since neighbouring naturals can stand closer than their full width.
void NaturalSignatureRecognizer::CollectFurtherNaturals(const TStave& stave, TKeySignCandidate& candidate,
                                                        const std::array<int, 7>& order, int x) const {
    const int sp = stave.spacing;
    const int offset = (2 * sp + 2) / 5;
    int from = x + offset;
    for (int k = 2; k < TKeySignCandidate::kMaxBoxes; ++k) {
        const int p = order[size_t(k)];
        TKeyTemplate a, b;
        // The left stroke is freed of limits below it when the previous natural is lower, and the
        // right stroke of those above it when the next one is higher. The test k + 1 < 7 comes
        // first and keeps the index inside the order.
        BuildNaturalTemplate(a, p, 1, p < order[size_t(k - 1)]);
        BuildNaturalTemplate(b, p, 0, k + 1 < 7 && order[size_t(k + 1)] < p);
        const TStrokePair pair = FindStrokePair(stave, from, sp, a, b);
        if (!pair.IsComplete())
            return;
        const TBox box = FitNaturalBox(stave, pair, p);
        if (box.IsEmpty())
            return;
        candidate.boxes[size_t(k)] = box;
        candidate.count = k + 1;
        from = pair.first.x + offset;
    }
}

// Thins out candidates until no two overlap by more than the limit. The group with fewer naturals
// goes, then the one with the more uneven widths, and on a full tie the later one. Survivors are
// moved to the front in their old order, and entries after the returned count are leftovers.
int NaturalSignatureRecognizer::RemoveOverlaps(std::span<TKeySignCandidate> candidates) {
    std::vector<TKeySignCandidate> kept(candidates.begin(), candidates.end());
    bool removed = true;
    while (removed) {
        removed = false;
        for (size_t i = 0; i < kept.size() && !removed; ++i)
            for (size_t j = i + 1; j < kept.size() && !removed; ++j) {
                const TBox a = kept[i].Box(), b = kept[j].Box();
                const int narrower = std::min(a.width, b.width);
                // An overlap of 12 columns with a narrower width of 80 gives 150 and removes one
                // group; 11 columns give 137 and keep both. The width test also prevents a
                // division by zero.
                if (!a.Intersects(b) || narrower <= 0 ||
                    int64_t(a.GetOverlapWidth(b)) * 1000 / narrower <= kNaturalOverlap)
                    continue;
                size_t loser;
                if (kept[i].count != kept[j].count)
                    loser = kept[i].count < kept[j].count ? i : j;
                else
                    loser = WidthSpread(kept[i]) > WidthSpread(kept[j]) ? i : j;
                // Erasing shifts the indices, so both loops end here and the comparison starts
                // afresh. Each round removes one group, so it comes to an end.
                kept.erase(kept.begin() + std::ptrdiff_t(loser));
                removed = true;
            }
    }
    std::copy(kept.begin(), kept.end(), candidates.begin());
    return int(kept.size());
}

// Tries all eight orders on the stave, so one printed group may be found several times, and lets
// RemoveOverlaps pick the best reading. The kind is set but no variant is chosen for a clef.
int NaturalSignatureRecognizer::RecognizeStave(CLocStave& stave, std::span<TKeySignCandidate> out, int n) {
    const TStave* record = stave.GetParams().GetStave();
    if (record == nullptr || record->spacing <= 0)
        return n;
    const int first = n;
    auto prepare = [&](TKeySignCandidate& c) {
        c = TKeySignCandidate{};
        c.stave = stave.GetStaveNumber();
        c.kind = 2;
        c.count = 2;
    };
    for (const auto& order : kNaturalOrders) {
        if (n >= int(out.size()))
            break;
        prepare(out[size_t(n)]);
        int x = FindFirstPair(*record, StaveLeft(*record) + kStaveInset, order[0], order[1], out[size_t(n)]);
        while (x != -1) {
            TKeySignCandidate& found = out[size_t(n)];
            CollectFurtherNaturals(*record, found, order, x);
            ++n;
            if (n >= int(out.size()))
                break;
            const TBox& last =
                found.boxes[size_t(std::clamp(found.count, 1, TKeySignCandidate::kMaxBoxes) - 1)];
            prepare(out[size_t(n)]);
            x = FindFirstPair(*record, Right(last) + 4, order[0], order[1], out[size_t(n)]);
        }
    }
    // Only this stave's candidates are compared, because the overlap test doesn't look at the
    // stave number. When out had filled up, the returned count can still be smaller than its size.
    return first + RemoveOverlaps(out.subspan(size_t(first), size_t(n - first)));
}

// ---- Flats

namespace {

// Per mille of a position's band that a box must cover to cover the position.
constexpr int kCoverShare = 350;
// The musical-symbol net's class of a flat.
constexpr int kFlatClass = 121;
// Columns: the second trial box of a flat starts this far left of the symbol.
constexpr int kFlatTrialShift = 3;

constexpr bool kIn = false; // the inside test
constexpr bool kCov = true; // the covers test

using TTests = std::vector<TFlatTest>;

// The tests for each flat come in two lists: the first applies to every blob, the second only to a
// blob well to the right of the previous flat. A test gives a position, the kind of test and the
// expected outcome, so {-1, kCov, 0} means that the blob must not cover the space above the stave.
struct TModeTable {
    int mode;
    std::array<int, 7> order;
    std::array<std::pair<TTests, TTests>, 7> templates;
};

// The flat orders and templates of modes 1 (bass), 2 (tenor), 3 (alto) and 5 (C clef on the bottom line).
const std::array<TModeTable, 4>& ModeTables() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<TModeTable, 4> tables = {{
        {1,
         {6, 3, 7, 4, 8, 5, -1},
         {{
             {{{-1, kCov, 0}, {1, kIn, 0}, {3, kCov, 1}, {5, kCov, 1}, {7, kCov, 1}, {9, kCov, 0}}, {}},
             {{{-2, kIn, 0}, {3, kIn, 1}}, {{5, kIn, 0}, {7, kCov, 0}}},
             {{{1, kIn, 0}, {9, kIn, 0}}, {}},
             {{{1, kCov, 1}, {9, kCov, 0}}, {{7, kCov, 0}}},
             {{{1, kIn, 0}}, {{3, kCov, 0}}},
             {{{-1, kIn, 0}}, {{7, kIn, 0}}},
             {{{-1, kIn, 1}}, {}},
         }}},
        {2,
         {3, 0, 4, 1, 5, 2, 6},
         {{
             {{{-2, kIn, 0}, {1, kCov, 1}, {3, kCov, 1}, {5, kIn, 0}}, {}},
             {{{-1, kCov, 1}, {1, kCov, 1}, {5, kIn, 0}}, {{3, kCov, 0}}},
             {{{1, kCov, 1}, {3, kCov, 1}, {5, kCov, 1}, {7, kCov, 0}}, {{-1, kCov, 0}}},
             {{{-1, kCov, 1}, {1, kCov, 1}, {7, kCov, 0}}, {{5, kCov, 0}}},
             {{{3, kCov, 1}, {5, kCov, 1}, {9, kCov, 0}}, {{1, kIn, 0}}},
             {{{1, kCov, 1}, {3, kCov, 1}}, {{5, kCov, 0}}},
             {{{5, kCov, 1}, {7, kCov, 1}, {9, kCov, 0}}, {}},
         }}},
        {3,
         {5, 2, 6, 3, 7, 4, 8},
         {{
             {{{-1, kCov, 0}, {3, kCov, 1}, {5, kCov, 1}, {7, kIn, 0}}, {}},
             {{{-1, kCov, 1}, {1, kCov, 1}, {3, kCov, 1}, {7, kCov, 0}}, {{5, kCov, 0}}},
             {{{-1, kCov, 0}, {3, kCov, 1}, {5, kCov, 1}, {7, kCov, 1}, {9, kCov, 0}}, {{1, kCov, 0}}},
             {{{-3, kCov, 0}, {1, kCov, 1}, {3, kCov, 1}, {7, kCov, 0}}, {{5, kIn, 0}}},
             {{{1, kIn, 0}, {5, kCov, 1}, {7, kCov, 1}, {9, kIn, 0}}, {{3, kIn, 0}}},
             {{{1, kCov, 1}, {3, kCov, 1}, {5, kCov, 1}, {9, kCov, 0}}, {{7, kCov, 0}}},
             {{{5, kCov, 1}, {7, kCov, 1}, {9, kCov, 0}}, {}},
         }}},
        {5,
         {2, 6, 3, 7, 4, 8, 5},
         {{
             {{{-3, kIn, 0}, {-1, kCov, 1}, {1, kCov, 1}, {3, kCov, 1}, {5, kCov, 0}}, {}},
             {{{-1, kCov, 0}, {3, kCov, 1}, {5, kCov, 1}, {7, kCov, 1}, {9, kCov, 0}}, {{1, kIn, 0}}},
             {{{-2, kIn, 0}, {1, kCov, 1}, {3, kCov, 1}, {8, kIn, 0}}, {{6, kIn, 0}}},
             {{{1, kIn, 0}, {5, kCov, 1}, {7, kCov, 1}, {9, kIn, 0}}, {}},
             {{{-1, kIn, 0}, {3, kCov, 1}, {5, kCov, 1}}, {}},
             {{{7, kCov, 1}, {9, kCov, 1}}, {}},
             {{{7, kCov, 1}, {9, kCov, 1}}, {}},
         }}},
    }};
    return tables;
}

// Boxes that merely touch, one ending on the row where the other starts, don't overlap.
bool OverlapsVertically(const TBox& a, const TBox& b) {
    return a.y < b.y + b.height && b.y < a.y + a.height;
}

} // namespace

// Mode 0 receives an order but no templates, so the template search in FindNext ends at once for
// it. A mode found in no table keeps an order of -1 and empty templates, with the same effect.
FlatSignatureRecognizer::FlatSignatureRecognizer(CLocPageHub& hub, int mode)
    : KeySignatureRecognizer(hub), m_mode(mode) {
    m_order.fill(-1);
    if (mode == 0)
        m_order = {4, 1, 5, 2, 6, 3, 7};
    for (const TModeTable& table : ModeTables()) {
        if (table.mode != mode)
            continue;
        m_order = table.order;
        for (size_t k = 0; k < 7; ++k) {
            m_templates[k].a = table.templates[k].first;
            m_templates[k].b = table.templates[k].second;
        }
    }
}

void FlatSignatureRecognizer::ResetCandidate(TKeySignCandidate& candidate) {
    // The mode doubles as the candidate's variant, so a new mode number also shows up in the
    // results.
    candidate.variant = m_mode;
    candidate.kind = 1;
    candidate.count = 2;
}

// Returns a copy sorted by left edge. The searches below stop at the first box beyond their
// window, so they depend on this order; the stave's own table stays as it was.
std::vector<TBox> FlatSignatureRecognizer::SymbolBoxes(const CLocStave& stave) {
    const std::span<const TBox> table = stave.GetCandidateTable();
    std::vector<TBox> boxes(table.begin(), table.end());
    std::stable_sort(boxes.begin(), boxes.end(), [](const TBox& a, const TBox& b) { return a.x < b.x; });
    return boxes;
}

// Tests a single row, that of position p at the middle column of the box. The box's bottom edge is
// exclusive.
bool FlatSignatureRecognizer::IsInside(const TStave& stave, const TBox& box, int p) const {
    const int y = LinesAt(stave, box.x + (box.width - 1) / 2).GetPositionY(p);
    return box.y <= y && y < box.y + box.height;
}

// Tests how much of the band from p - 1 to p + 1 lies in the box's rows. For rows 100 to 120 the
// height is 21, so 8 shared rows give 380 and cover it, while 7 give 333 and don't.
bool FlatSignatureRecognizer::Covers(const TStave& stave, const TBox& box, int p) const {
    const TStaveLines lines = LinesAt(stave, box.x + (box.width - 1) / 2);
    const int top = lines.GetPositionY(p - 1), bottom = lines.GetPositionY(p + 1);
    const int height = bottom - top + 1;
    if (height <= 0)
        return false;
    const int overlap = std::min(box.y + box.height, bottom + 1) - std::max(box.y, top);
    return overlap > 0 && int64_t(overlap) * 1000 / height > kCoverShare;
}

// Every test must give its expected outcome. An empty list passes, which is how a flat without
// extra tests is written.
bool FlatSignatureRecognizer::Passes(const TStave& stave, const TBox& box,
                                     const std::vector<TFlatTest>& tests) const {
    for (const TFlatTest& t : tests)
        if ((t.covers ? Covers(stave, box, t.position) : IsInside(stave, box, t.position)) != t.expected)
            return false;
    return true;
}

// Returns the leftmost blob that starts strictly between start and start + width and passes the
// tests. r1 is the previous flat and r2 the one before it; an empty box switches its condition
// off. The boxes must be sorted by x.
TBox FlatSignatureRecognizer::FindFlatBlob(const TStave& stave, std::span<const TBox> boxes, int start,
                                           int width, const TFlatTemplate& pattern, const TBox& r1,
                                           const TBox& r2) const {
    for (const TBox& box : boxes) {
        if (box.x <= start)
            continue;
        if (box.x >= start + width)
            break;
        // Flats alternate between higher and lower, so a flat stands about level with the one two
        // places back.
        if (!r2.IsEmpty() && !OverlapsVertically(box, r2))
            continue;
        // The second test list applies beyond a spacing and one column: with a spacing of 20, from
        // 22 columns right of the previous flat on.
        if (!r1.IsEmpty() && box.x > r1.x + stave.spacing + 1 && !Passes(stave, box, pattern.b))
            continue;
        if (Passes(stave, box, pattern.a))
            return box;
    }
    return TBox{};
}

// For a flat on a line, looks right of the symbol for black just above that line, where the curve
// of the bowl should be. A flat in a space passes untested.
bool FlatSignatureRecognizer::HasBowlTop(const TStave& stave, int p, const TBox& box,
                                         const TBox& symbol) const {
    if (p % 2 != 0)
        return true;
    const int sp = stave.spacing;
    const TStaveLines lines = LinesAt(stave, box.x + box.width / 2);
    const int y = lines.GetPositionY(p);
    const int from = std::max(box.x + (box.width + 1) / 3, Right(symbol) + 1);
    // With a spacing of 20 this is 14 pixels, half of the 28 in the band of 2 columns and 14 rows
    // measured below.
    const int needed = 2 * ((sp + 1) / 3);
    for (int x = from; x < Right(box) - 2; ++x)
        if (BandBlack(x, y - (2 * sp + 1) / 3, y + 1) >= needed)
            return true;
    return false;
}

// Tries several boxes around the symbol and returns the first the classifier accepts as a flat, or
// an empty box. The trials are placed by position p and the spacing, not by the symbol's own
// height, as the symbol may be just a fragment such as the stem.
TBox FlatSignatureRecognizer::FitFlatBox(const TStave& stave, std::span<const TBox> boxes, int p,
                                         const TBox& symbol, bool checkBelow) const {
    const TStaveLines lines = LinesAt(stave, symbol.x + symbol.width / 2);
    const int c = lines.GetPositionY(p - 4);
    const int w = stave.spacing + 1;
    const int h = lines.GetPositionY(p + 2) - c - 4;
    std::vector<TBox> trials = {TBox{symbol.x, c, w, h}, TBox{symbol.x - kFlatTrialShift, c, w, h}};
    // A flat in a space gets two more trials that end lower or higher than the first two depending
    // on the row distance. With rows 10 apart the first trials are 56 rows high and these 51.
    if (p % 2 != 0) {
        const int tall = lines.GetPositionY(p + 1) + 1 - c;
        trials.push_back(TBox{symbol.x, c, w, tall});
        trials.push_back(TBox{symbol.x - kFlatTrialShift, c, w, tall});
    }
    for (const TBox& trial : trials) {
        if (trial.IsEmpty() || !HasBowlTop(stave, p, trial, symbol))
            continue;
        bool spoiled = false;
        // Looks at the boxes right of the symbol for one that meets the trial and reaches below
        // it, which suggests a larger shape than a flat. The first box that doesn't meet the trial
        // ends the look.
        if (checkBelow)
            for (const TBox& other : boxes) {
                if (other.x <= symbol.x)
                    continue;
                if (!OverlapsVertically(other, trial) || other.GetOverlapWidth(trial) <= 0)
                    break;
                if (other.y + other.height > trial.y + trial.height) {
                    spoiled = true;
                    break;
                }
            }
        if (spoiled)
            continue;
        const TBox box = ConfirmClass(trial, kFlatClass);
        if (!box.IsEmpty())
            return box;
    }
    return TBox{};
}

// Finds the first two flats. Each blob that passes the first template is paired with the next
// fitting blob, and both are fitted to boxes. Returns -1 when no blob is left; the caller compares
// the result only with -1.
int FlatSignatureRecognizer::FindNext(CLocStave& stave, int x, TKeySignCandidate& candidate) {
    const TStave* record = stave.GetParams().GetStave();
    if (record == nullptr || m_order[0] < -1 || m_templates[0].a.empty())
        return -1;
    const std::vector<TBox> boxes = SymbolBoxes(stave);
    const int sp = record->spacing;
    m_searchStarts.push_back(x);
    for (;;) {
        const int width = StaveRight(*record) - x - kStaveInset;
        if (width <= 0)
            return -1;
        const TBox b1 = FindFlatBlob(*record, boxes, x, width, m_templates[0], TBox{}, TBox{});
        if (b1.IsEmpty())
            return -1;
        // The second blob must start past the right edge of the first, within two spacings.
        // Passing b1 switches on the extra tests for a distant blob.
        const TBox b2 = FindFlatBlob(*record, boxes, Right(b1) + 1, 2 * sp, m_templates[1], b1, TBox{});
        if (!b2.IsEmpty()) {
            const TBox first = FitFlatBox(*record, boxes, m_order[0], b1, true);
            const TBox second = first.IsEmpty() ? TBox{} : FitFlatBox(*record, boxes, m_order[1], b2, false);
            if (!second.IsEmpty()) {
                candidate.boxes[0] = first;
                candidate.boxes[1] = second;
                candidate.count = 2;
                return Right(second) + 4;
            }
        }
        // After a failure the search moves past this first blob. The blob search excludes its
        // start column, so the same box can't be returned again.
        x = b1.x + 1;
    }
}

// Adds the third and later flats. It works from the fitted boxes of the two previous flats, so
// both must be filled in beforehand.
void FlatSignatureRecognizer::CollectGroup(CLocStave& stave, TKeySignCandidate& candidate) {
    const TStave* record = stave.GetParams().GetStave();
    if (record == nullptr)
        return;
    const std::vector<TBox> boxes = SymbolBoxes(stave);
    const int sp = record->spacing;
    for (int k = std::max(candidate.count, 2); k < TKeySignCandidate::kMaxBoxes; ++k) {
        const TBox& previous = candidate.boxes[size_t(k - 1)];
        const TBox& before = candidate.boxes[size_t(k - 2)];
        int start = previous.x;
        const int end = previous.x + 2 * sp;
        TBox box;
        // A blob that passes the tests but is refused by the classifier doesn't end the group: the
        // search goes on to its right, up to the same fixed end two spacings from the previous
        // flat.
        while (box.IsEmpty() && start < end) {
            const TBox blob =
                FindFlatBlob(*record, boxes, start, end - start, m_templates[size_t(k)], previous, before);
            if (blob.IsEmpty())
                return;
            // Flats 3, 5 and 7 (odd in writing order) are checked for boxes below them.
            box = FitFlatBox(*record, boxes, m_order[size_t(k)], blob, k % 2 == 0);
            start = blob.x + 1;
        }
        if (box.IsEmpty())
            return;
        candidate.boxes[size_t(k)] = box;
        candidate.count = k + 1;
    }
}

// Does the whole treble search itself, with its tests written out instead of templates. Every blob
// that looks like the first flat is tried, even one inside a group already found, so groups may
// overlap. The candidate is built locally and copied out only when there is room.
int TrebleFlatSignatureRecognizer::RecognizeStave(CLocStave& stave, std::span<TKeySignCandidate> out, int n) {
    const TStave* record = stave.GetParams().GetStave();
    if (record == nullptr || record->spacing <= 0)
        return n;
    const TStave& s = *record;
    const int sp = s.spacing;
    const std::vector<TBox> boxes = SymbolBoxes(stave);
    // The tests of flats 3 to 7 at positions 5, 2, 6, 3, 7; far: more than a spacing right of the previous.
    auto further = [&](int k, const TBox& g, bool far) {
        switch (k) {
        case 2:
            return !IsInside(s, g, -1) && !IsInside(s, g, 7);
        case 3:
            return !(far && Covers(s, g, 5)) && Covers(s, g, -1) && !Covers(s, g, 7);
        case 4:
            return !(far && Covers(s, g, 1)) && !IsInside(s, g, -1) && !IsInside(s, g, 9);
        case 5:
            return !(far && IsInside(s, g, 5)) && !IsInside(s, g, 9);
        default:
            return !Covers(s, g, 1) && !IsInside(s, g, 9);
        }
    };
    for (size_t f = 0; f < boxes.size(); ++f) {
        const TBox& first = boxes[f];
        if (Covers(s, first, -1) || !Covers(s, first, 1) || !Covers(s, first, 3) || !Covers(s, first, 5) ||
            Covers(s, first, 7))
            continue;
        // The second flat: right of the first, less than two spacings on.
        TKeySignCandidate candidate;
        candidate.stave = stave.GetStaveNumber();
        ResetCandidate(candidate);
        std::array<TBox, 7> blobs{};
        bool paired = false;
        // Symbol boxes with the same left edge can follow each other, so a box that doesn't start
        // further right is skipped rather than ending the loop.
        for (size_t g = f + 1; g < boxes.size() && boxes[g].x < first.x + 2 * sp && !paired; ++g) {
            const TBox& second = boxes[g];
            if (second.x <= first.x)
                continue;
            const bool far = second.x > first.x + sp + 1;
            const bool qualifies = !(far && (IsInside(s, second, 3) || Covers(s, second, 5))) &&
                                   Covers(s, second, -1) && Covers(s, second, 1) && !Covers(s, second, 7);
            if (qualifies) {
                const TBox box1 = FitFlatBox(s, boxes, 4, first, true);
                // The second flat isn't checked for boxes below it, unlike the first.
                const TBox box2 = box1.IsEmpty() ? TBox{} : FitFlatBox(s, boxes, 1, second, false);
                if (!box2.IsEmpty()) {
                    candidate.boxes[0] = box1;
                    candidate.boxes[1] = box2;
                    candidate.count = 2;
                    // The raw blobs are kept beside the fitted boxes, because the distance and
                    // height tests for later flats compare symbols with symbols.
                    blobs[0] = first;
                    blobs[1] = second;
                    paired = true;
                }
            }
            // A box level with the first flat is still tried as the second, but nothing beyond it
            // is, since something else then stands between.
            if (OverlapsVertically(second, first))
                break;
        }
        if (!paired)
            continue;
        // Further flats, each near the previous one and level with the one before it.
        for (int k = 2; k < 7; ++k) {
            const TBox& previous = blobs[size_t(k - 1)];
            const TBox& before = blobs[size_t(k - 2)];
            TBox found;
            for (const TBox& g : boxes) {
                if (g.x <= previous.x)
                    continue;
                if (g.x >= previous.x + 2 * sp)
                    break;
                if (!OverlapsVertically(g, before) || !further(k, g, g.x > previous.x + sp + 1))
                    continue;
                found = FitFlatBox(s, boxes, m_order[size_t(k)], g, k == 2 || k == 4 || k == 6);
                // A blob the classifier refuses leaves found empty, and the loop goes on to the
                // next box in reach. The blob is recorded only with a confirmed flat.
                if (!found.IsEmpty()) {
                    blobs[size_t(k)] = g;
                    break;
                }
            }
            // A gap ends the group, so the stored flats are an unbroken start of the key's order.
            if (found.IsEmpty())
                break;
            candidate.boxes[size_t(k)] = found;
            candidate.count = k + 1;
        }
        // Room is checked after the group is complete, so a full out costs one more search before
        // the function returns.
        if (n >= int(out.size()))
            return n;
        out[size_t(n++)] = candidate;
    }
    return n;
}
