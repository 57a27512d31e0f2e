// The stages of the symbol pass that the hub runs, in their order S1 .. S32.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "image/PageImage.h"
#include "platform/ProgressDlg.h"
#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/JumpSignClassifier.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/IntervalList.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/notes/LocStem.h"
#include "recognition/notes/LocWholeNoteCollector.h"
#include "recognition/symbols/LocLongLocalizer.h"
#include "recognition/symbols/LocLostLocalizer.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/Tuplet.h"

namespace {
// The rectangles of a manager's items, for the stroke finders' known-item tests.
std::vector<TShortRect> ItemRects(const CLocMgr& manager) {
    std::vector<TShortRect> rects;
    const int count = manager.GetCount();
    rects.reserve(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        const CLocMgr::TLocMgrData& item = manager.GetItem(i);
        TShortRect rect;
        rect.Set(item.left, item.top, item.right, item.bottom);
        rects.push_back(rect);
    }
    return rects;
}
} // namespace

// ---- The stave loop: S1 .. S5

void CLocPageHub::StartBandScans(int n) {
    for (int k = 0; k < 2; ++k) {
        GetStrokeFinder(k).Clear();
        GetStrokeFinder(k).SetStave(n);
    }
}

void CLocPageHub::ScanMeasureBand(int n, const TStave* previous, const TStave& current, const TStave* next,
                                  const TStaveRegions& regions, std::span<int16_t> projection) {
    const std::vector<TShortRect> guitar = ItemRects(m_guitar);
    const std::vector<TShortRect> clefs = ItemRects(m_clef);
    // The first finder with its default width limit, the second 2 pixels wider.
    CLocStrokeFinder& first = GetStrokeFinder(0);
    first.SetStave(n);
    first.SetKnownItems(guitar, clefs);
    first.Run(previous, current, next, projection, regions, -1);
    CLocStrokeFinder& second = GetStrokeFinder(1);
    second.SetStave(n);
    second.SetKnownItems(guitar, clefs);
    second.Run(previous, current, next, projection, regions, first.GetMaxWidth() + 2);
}

void CLocPageHub::ReadMultiMeasureRests(int n, const TStave& stave, std::span<const TShortRect> measureBands,
                                        const TRestCountRecognizerFactory& factory) {
    if (m_rleImage == nullptr || !m_rleImage->IsBuilt())
        return;
    CMultiRestReader reader(*m_rleImage, stave, GetPageImage(), factory);
    for (const TShortRect& band : measureBands) {
        if (!reader.ReadMeasure(band))
            continue;
        const TShortRect rest = reader.GetRestRect();
        m_multiRests.AddItem(n, TPixelRect{rest.left, rest.top, rest.right, rest.bottom}, reader.GetNumber());
    }
}

namespace {
// The segno and coda search, in line spacings s of the stave.
constexpr int kJumpSearchReach = 4;             // the area reaches 4 s either side of the measure's left edge
constexpr double kMinJumpCandidateHeight = 1.5; // a candidate under 1.5 s tall is no sign
constexpr int kMaxJumpSize = 6;                 // a grown candidate must stay under 6 s wide and tall
constexpr int kMinJumpSize = 1;                 // ... and be at least 1 s wide and tall
constexpr double kCodaStrokeShare = 0.8; // a coda's stroke through its middle row: over 0.8 x its width
} // namespace

void CLocPageHub::FindJumpSigns(int n, const TStave& stave, const TShortRect& band, int& lastSearchedX) {
    const int s = stave.spacing;
    if (m_rleImage == nullptr || !m_rleImage->IsBuilt() || s < 1)
        return;
    // The area: from 4 s left of the measure's edge, but never back into the previous measure's area, to
    // 4 s right of it (inclusive); from the band's top to s / 2 above its bottom.
    const int64_t measureLeft = band.left;
    const int64_t first = std::max<int64_t>(measureLeft - kJumpSearchReach * s, int64_t(lastSearchedX) + 1);
    const int64_t last = measureLeft + kJumpSearchReach * s;
    lastSearchedX = int(std::clamp<int64_t>(last, 0, INT32_MAX));
    const int bottom = band.bottom < s / 2 ? 0 : band.bottom - s / 2;
    TShortRect area;
    area.left = ClampToShort(first);
    area.top = band.top;
    area.right = ClampToShort(last + 1);
    area.bottom = ClampToShort(bottom);
    m_rleImage->ClipShortRectToPage(area);
    if (area.IsEmpty())
        return;

    std::vector<int16_t> columns(size_t(area.Width()));
    std::vector<int16_t> rows(size_t(area.Height()));
    int min = 0, max = 0, mean = 0;
    m_rleImage->GetColumnProjection(area, min, max, mean, columns);
    if (max <= s)
        return;
    // Strips: runs of columns with more than s black pixels, closed by a column with s or fewer; each
    // strip's runs of inked rows are the candidate boxes.
    const int width = area.Width();
    const int height = area.Height();
    int c = 0;
    while (c < width) {
        if (columns[size_t(c)] <= s) {
            ++c;
            continue;
        }
        const int stripFirst = c;
        while (c < width && columns[size_t(c)] > s)
            ++c;
        if (c == width)
            break; // a run still open at the area's right end is no strip
        TShortRect strip = area;
        strip.left = int16_t(area.left + stripFirst);
        strip.right = int16_t(area.left + c);
        m_rleImage->GetRowProjection(strip, min, max, mean, rows);
        int r = 0;
        while (r < height) {
            if (rows[size_t(r)] == 0) {
                ++r;
                continue;
            }
            const int runFirst = r;
            while (r < height && rows[size_t(r)] > 0)
                ++r;
            TShortRect box;
            box.Set(strip.left, area.top + runFirst, strip.right - 1, area.top + r - 1);
            TestJumpSign(n, s, box, lastSearchedX);
        }
    }
}

bool CLocPageHub::GrowJumpSignBox(const CRleImage& rleImage, int s, TShortRect& box) {
    // The box holds its last column and row, as the box growing reads it.
    if (box.bottom - box.top + 1 < int(kMinJumpCandidateHeight * s))
        return false;
    if (rleImage.GrowBoxToLimit(box, kMaxJumpSize * s) == 0)
        return false;
    const int width = box.right - box.left + 1;
    const int height = box.bottom - box.top + 1;
    return width >= kMinJumpSize * s && height >= kMinJumpSize * s;
}

void CLocPageHub::TestJumpSign(int n, int s, TShortRect box, int& lastSearchedX) {
    if (!GrowJumpSignBox(*m_rleImage, s, box))
        return;
    const int width = box.right - box.left + 1;
    const int height = box.bottom - box.top + 1;
    TPixelRect rect;
    rect.Set(box.left, box.top, box.right + 1, box.bottom + 1);

    // Of a filed sign and the candidate that overlap, the smaller goes; the candidate wins a tie.
    const int64_t area = int64_t(width) * height;
    for (int i = 0; i < m_jumps.GetCount();) {
        const CLocMgr::TLocMgrData& item = m_jumps.GetItem(i);
        const bool overlaps = item.left < rect.right && rect.left < item.right && item.top < rect.bottom &&
                              rect.top < item.bottom;
        if (!overlaps) {
            ++i;
            continue;
        }
        const int64_t itemArea = (int64_t(item.right) - item.left) * (int64_t(item.bottom) - item.top);
        if (area < itemArea) {
            lastSearchedX = box.right;
            return;
        }
        m_jumps.RemoveAt(i);
    }
    lastSearchedX = box.right;

    const std::unique_ptr<CImage> picture = CutClassifierPicture(GetPageImage(), rect);
    if (!picture)
        return;
    if (m_trace != nullptr)
        m_trace->OnJumpSignPicture(rect, *picture);
    CJumpSignClassifier classifier(m_jumpSignTable);
    const char answer = classifier.Classify(*picture);
    if (answer != 'S' && answer != 'C')
        return;

    if (answer == 'C') {
        // A coda has a vertical stroke through its middle row in one of the columns around its centre.
        const int centreX = (box.left + box.right) / 2;
        const int middleY = (box.top + box.bottom) / 2;
        const int minStroke = int(kCodaStrokeShare * width);
        bool stroke = false;
        for (int x = centreX - 3; x <= centreX + 2 && !stroke; ++x) {
            int y = middleY;
            int end = 0;
            stroke = m_rleImage->GetColumnRun(x, y, end) == 0 && end - y > minStroke;
        }
        if (!stroke)
            return;
    }
    m_jumps.AddItem(n, rect, answer);
}

int CLocPageHub::MeasureLineThickness(const TStave& stave) const {
    const TStaveLines& first = stave.FirstSection();
    const int lineCount = std::clamp<int>(first.lineCount, 1, TStaveLines::kMaxLines);
    const int s = std::max(1, int(stave.spacing));
    const int height = (2 * s + 3) / 6;
    const int pageWidth = GetPageWidth();
    const int pageHeight = GetPageHeight();
    std::vector<int> counts;
    if (m_rleImage != nullptr && height > 0) {
        std::vector<int16_t> buffer(size_t(std::max({s, height, 1})) + 1);
        for (int x = stave.leftEnd; x + s < stave.rightEnd - s; x += s) {
            TStaveLines lines;
            lines.x = x + s / 2;
            InterpolateStaveLines(lines, stave);
            for (int i = 0; i < lineCount; ++i) {
                const TBox window{x, lines.GetLineY(i) - (height - 1) / 2, s, height};
                if (window.x < 0 || window.y < 0 || window.x + window.width > pageWidth ||
                    window.y + window.height > pageHeight)
                    continue;
                counts.push_back(m_rleImage->CountBlack(window, buffer));
            }
        }
    }
    if (counts.empty()) {
        // No window: the line thickness is the first section's height over its line count.
        const int total = first.GetLineY(lineCount - 1) - first.GetLineY(0);
        return total / lineCount;
    }
    const auto middle = counts.begin() + std::ptrdiff_t(counts.size() / 2);
    std::nth_element(counts.begin(), middle, counts.end());
    return *middle;
}

void CLocPageHub::InitStaveParams(int n, const TStave& stave, int a, int b, int sizeValue) {
    CLocStave& record = GetOrCreateStave(n);
    record.GetParams().Init(&stave, m_owner != nullptr ? &m_owner->GetPageBitmap() : nullptr, a, b,
                            sizeValue);
    // The note stages project boxes of the page into the scratch buffers: one page side long each, taken
    // once for the page's size.
    const size_t length = size_t(std::max(GetPageWidth(), GetPageHeight())) + 1;
    for (size_t k = 0; k < m_scratch.size(); ++k) {
        if (m_scratch[k].size() < length)
            m_scratch[k].assign(length, 0);
        m_scratchPointers[k] = m_scratch[k].data();
    }
    record.GetParams().SetTrBufs(&m_scratchPointers, int(m_scratch[0].size()));
}

void CLocPageHub::TakeBandResults(int n, int sizeValue, std::span<const TShortRect> candidateBoxes) {
    std::vector<TShortRect> strokes;
    for (int k = 0; k < 2; ++k) {
        CLocStrokeFinder& finder = GetStrokeFinder(k);
        finder.RemoveNestedStrokes();
        if (finder.GetStave() == n)
            strokes.insert(strokes.end(), finder.GetStrokes().begin(), finder.GetStrokes().end());
    }
    try {
        // Loading the stave's stems measures their ends: a note stage with a timer of its own.
        CSymbolPassTimer timer(m_trace, "S5 stem measuring");
        GetOrCreateStave(n).LoadCandidates(sizeValue, strokes, candidateBoxes);
    } catch (const CLocExc&) {
        // Stave parameters that are not set, or a full stem table, end the stage for this stave.
    }
}

// ---- After the stave loop: S6 .. S22

void CLocPageHub::CollectStemStatistics() {
    const int count = GetStaveCount();
    for (int n = 0; n < count; ++n)
        m_staves[size_t(n)]->MeasureStemWidth();
}

void CLocPageHub::RunKeySignaturePass() {
    m_keySign.RunRecognisers();
}

void CLocPageHub::RunTimeSignaturePasses() {
    m_timeSign.RecognizePage();
    m_timeSign.RemoveCoveredStems();
}

void CLocPageHub::RunKeySignatureStemPass() {
    m_keySign.RemoveStemsUnderAccidentals();
}

namespace {
// Runs pass on every stave from slot 0 up to the first empty slot; a localiser exception ends the pass of
// that stave only.
template <typename Pass> void ForEachStave(CLocPageHub& hub, Pass pass) {
    const int count = hub.GetStaveCount();
    for (int n = 0; n < count; ++n) {
        CLocStave* stave = hub.GetStave(n);
        if (stave == nullptr)
            continue;
        try {
            pass(*stave);
        } catch (const CLocExc&) {
        }
    }
}
} // namespace

void CLocPageHub::RunFirstStemPass() {
    ForEachStave(*this, [](CLocStave& stave) { stave.MeasureStems(false); });
}

void CLocPageHub::RunBandPass() {
    CSymbolPassTimer timer(m_trace, "S12 ScanStaffPositions");
    ForEachStave(*this, [](CLocStave& stave) { stave.ScanStaffPositions(); });
}

void CLocPageHub::RunTallStemPass() {
    ForEachStave(*this, [](CLocStave& stave) { stave.RemoveCandidatesOnBeams(); });
}

void CLocPageHub::RunStemGroupPass() {
    // The grouping test over a stave's candidates, stems and beam groups stores no outcome, so nothing
    // runs here.
}

void CLocPageHub::RunSecondStemPass() {
    ForEachStave(*this, [](CLocStave& stave) { stave.TraceStems(); });
}

void CLocPageHub::RunKeySignatureFinalPass() {
    m_keySign.DropKeysOnStems();
}

void CLocPageHub::RemoveStaveStartStems(std::span<const int32_t> contentStart) {
    const int count = std::min<int>(int(contentStart.size()), kStaveSlots);
    m_contentStart.assign(contentStart.begin(), contentStart.begin() + count);
    for (int n = 0; n < count; ++n) {
        CLocStave* stave = m_staves[size_t(n)].get();
        if (stave == nullptr)
            continue;
        for (int m = stave->GetStemCount() - 1; m >= 0; --m)
            if (stave->GetStem(m).stemBox.left < contentStart[size_t(n)])
                RemoveStem(n, m);
    }
}

int32_t CLocPageHub::GetContentStart(int n) const {
    return n >= 0 && n < int(m_contentStart.size()) ? m_contentStart[size_t(n)] : INT32_MIN;
}

void CLocPageHub::FinishBeams() {
    m_beam.Finish();
}

void CLocPageHub::CensusStemWidths() {
    int wide = 0;
    int thin = 0;
    const int count = GetStaveCount();
    for (int n = 0; n < count; ++n) {
        CLocStave& stave = *m_staves[size_t(n)];
        for (int m = 0; m < stave.GetStemCount(); ++m)
            (stave.GetStem(m).box.Width() > 2 ? wide : thin) += 1;
    }
    if (wide < 1 || int64_t(thin) * 1000 / wide >= 500)
        m_thinStems = true;
}

void CLocPageHub::FinishBarlines() {
    m_barline.Finish();
}

void CLocPageHub::FindOctaveLines(const TStaveTable& staveTable, CProgressDlg* progress) {
    m_octaveLines.FindOctaveLines(staveTable, progress);
}

// ---- S23 .. S32

void CLocPageHub::CollectUsedAreas(PageImage& pageImage, const TStaveTable& staveTable,
                                   std::vector<uint8_t>* holder) {
    m_usedArea.Init(&pageImage, staveTable, 3);
    SetSavedPage(m_usedArea.CopyPage());
    m_usedArea.SetMode(1);
    const int staves = GetStaveCount();
    // The first round paints every stem, flag, head and accidental; the round after a re-check only the
    // accidentals it found.
    auto paintStems = [&](int accidentalsOnly) {
        CSymbolPassTimer timer(m_trace, "S23 stem painting");
        for (int n = 0; n < staves; ++n) {
            CLocStave& stave = *m_staves[size_t(n)];
            for (int m = 0; m < stave.GetStemCount(); ++m) {
                try {
                    stave.GetStem(m).MarkUsedAreas(m_usedArea, accidentalsOnly, stave.GetParams());
                } catch (const CLocExc&) {
                }
            }
        }
    };
    paintStems(0);
    m_trash.CollectAreas(m_usedArea);
    m_guitar.CollectAreas(m_usedArea);
    m_text.CollectAreas(m_usedArea);
    m_beam.MarkBeamAreas(m_usedArea);
    m_clef.CollectAreas(m_usedArea);
    m_keySign.CollectAreas(m_usedArea);
    m_timeSign.CollectAreas(m_usedArea);
    m_barline.CollectAreas(m_usedArea);
    m_rest.CollectAreas(m_usedArea);
    m_trill.CollectAreas(m_usedArea);
    m_pedalPed.CollectAreas(m_usedArea);
    m_pedalStar.CollectAreas(m_usedArea);
    // pp, p, mp, fp, mf, f, ff, sf and sfz; not pppp, ppp, fff and ffff.
    for (int k : {2, 3, 4, 5, 6, 7, 8, 11, 12})
        m_dynamics[size_t(k)]->CollectAreas(m_usedArea);
    if (holder != nullptr)
        MakeTwoLevelImage(pageImage, *holder);
    m_usedArea.ClearLineBands();
    m_usedArea.Rebuild();

    // The accidentals are looked for again on the cleaned page; the change count is the number of heads
    // that got one.
    int changes = 0;
    std::optional<CSymbolPassTimer> recheckTimer(std::in_place, m_trace, "S23 note re-check");
    for (int n = 0; n < staves; ++n) {
        CLocStave& stave = *m_staves[size_t(n)];
        for (int m = 0; m < stave.GetStemCount(); ++m) {
            try {
                CLocStem& stem = stave.GetStem(m);
                stem.OrderNotes();
                changes += stem.FindAccidentals(stave.GetParams(), 1);
            } catch (const CLocExc&) {
            }
        }
    }
    recheckTimer.reset();
    if (changes >= 1) {
        // Heads a re-check moved may have brought two stems together: their clashing accidentals are
        // settled before the stems are painted again.
        ReconcileStemPairs();
        paintStems(1);
        m_usedArea.ClearLineBands();
        m_usedArea.Rebuild();
    }
}

void CLocPageHub::ReconcileStemPairs() {
    const int staves = GetStaveCount();
    for (int n = 0; n < staves; ++n) {
        CLocStave& stave = *m_staves[size_t(n)];
        const CLocStaveParams& params = stave.GetParams();
        const int height = params.GetStaveHeight();
        for (int i = 0; i < stave.GetStemCount(); ++i) {
            try {
                CLocStem& stem = stave.GetStem(i);
                // The table runs right to left: the walk ends at the first later stem that lies wholly more
                // than a stave height left of stem i.
                for (int j = i + 1; j < stave.GetStemCount(); ++j) {
                    const CLocStem& other = stave.GetStem(j);
                    if (other.box.right - 1 < stem.box.left - height)
                        break;
                    TShortRect common;
                    if (TShortRect::Intersect(common, stem.box, other.box))
                        stem.ClearClashingAccidentals(other, params);
                }
            } catch (const CLocExc&) {
            }
        }
    }
}

namespace {
// The hub's dispatcher pass runs every sub-recogniser but the dynamics and pedal matcher, whose finds the
// early pass over the page has filed already; bit 0x20 stays clear as well.
constexpr uint32_t kNoEffectFlag = 0x0020;
constexpr uint32_t kDispatcherStageFlags = ~(kNoEffectFlag | CLocLostLocalizer::kDynamics);
// The note context's owner value: stored by the collector, never read.
constexpr int32_t kNoteContextOwner = 0;
} // namespace

void CLocPageHub::RunDispatcherStage(CProgressDlg* progress, std::vector<TBox>* leftoverBoxes) {
    // 1. The note context, and the dispatcher when the page gives it what it cuts and measures. The
    //    dispatcher is destroyed before the note context it holds.
    CLocWholeNoteCollector noteContext(kNoteContextOwner, *this);
    const PageImage* pageImage = GetPageImage();
    const TStaveTable* staveTable = m_owner != nullptr ? m_owner->GetStaveTable() : nullptr;
    std::optional<CLocLostLocalizer> dispatcher;
    if (m_rleImage != nullptr && pageImage != nullptr && staveTable != nullptr) {
        dispatcher.emplace(*m_rleImage, m_staveLineModel, *pageImage, *staveTable, *this, &noteContext);
        dispatcher->SetFlags(kDispatcherStageFlags);
    }
    // 2.
    if (progress != nullptr)
        progress->BeginPhase(2);
    // 3. The main pass; what no sub-recogniser took becomes the classifier pass's candidates.
    {
        CSymbolPassTimer timer(m_trace, "S24 main pass");
        if (dispatcher) {
            try {
                dispatcher->Run(progress);
                if (leftoverBoxes != nullptr)
                    dispatcher->ExportCandidates(*leftoverBoxes);
            } catch (...) {
                // Allocation and index failures fail the page; the buffers go first.
                dispatcher->Release();
                throw;
            }
        }
    }
    if (progress != nullptr)
        progress->Step();
    // 4. The whole notes become chords of their staves' stem tables.
    {
        CSymbolPassTimer timer(m_trace, "S24 note pass");
        noteContext.FileChords();
    }
    // 5. The managers the follow-ups read are sorted by stave and, within a stave, right to left.
    {
        CSymbolPassTimer timer(m_trace, "S24 rest finish");
        m_rest.Finish();
    }
    {
        CSymbolPassTimer timer(m_trace, "S24 key-signature finish");
        m_keySign.Finish();
    }
    {
        CSymbolPassTimer timer(m_trace, "S24 clef finish");
        m_clef.Finish();
    }
    // 6. The follow-ups. The key-signature stem pass comes after the dots are settled: the note pass may
    //    have made chords under the accidentals of a key.
    {
        CSymbolPassTimer timer(m_trace, "S24 rest marks");
        AttachRestMarks();
    }
    {
        CSymbolPassTimer timer(m_trace, "S24 dot marks");
        ResolveDotMarks();
    }
    {
        CSymbolPassTimer timer(m_trace, "S24 key-signature stems");
        m_keySign.RemoveStemsUnderAccidentals();
    }
    {
        CSymbolPassTimer timer(m_trace, "S24 claimed key signatures");
        DropClaimedKeySignatures();
    }
    {
        CSymbolPassTimer timer(m_trace, "S24 mark conflicts");
        ResolveMarkConflicts();
    }
    {
        CSymbolPassTimer timer(m_trace, "S24 stave marks");
        ResolveStaveMarks();
    }
    // 7.
    if (progress != nullptr) {
        progress->Step();
        progress->EndPhase();
    }
}

void CLocPageHub::UpdateBarlinesFromArpeggios() {
    m_barline.RemoveArpeggioOverlaps(m_arpeggios);
}

void CLocPageHub::LocateLongSymbols(const TStaveTable& staveTable) {
    SwapSavedPage();
    m_usedArea.Rebuild();
    m_longLocalizer->Localize(staveTable);
    SwapSavedPage();
}

void CLocPageHub::CollectFingerings() {
    for (const auto& digit : m_digits.GetDigits()) {
        const TPixelRect rect = digit.box.ToRect();
        // A digit on the number of a tuplet (other than a beam group's, which fingerings may take) is the
        // tuplet's.
        const CTuplet* tuplet = m_longLocalizer->FindTupletAtBox(rect);
        if (tuplet != nullptr && tuplet->kind != CTuplet::kBeamGroup)
            continue;
        int n = -1;
        if (FindOrCreateNearestStave(rect, &n) != nullptr && n >= 0)
            m_fingering.AddItem(n, rect, digit.value);
    }
}

std::vector<TPixelRect> CLocPageHub::FindBeamGroupFingerings() const {
    std::vector<TPixelRect> found;
    const int items = m_fingering.GetCount();
    if (items < 2 || m_beam.GetGroupCount() == 0)
        return found;
    // The stem (stave, index) of the note whose head centre lies nearest each item's centre; (-1, -1) on a
    // page without notes.
    std::vector<std::pair<int, int>> owners(size_t(items), {-1, -1});
    const int staves = GetStaveCount();
    for (int i = 0; i < items; ++i) {
        const CLocMgr::TLocMgrData& item = m_fingering.GetItem(i);
        const int64_t cx = (int64_t(item.left) + item.right) / 2;
        const int64_t cy = (int64_t(item.top) + item.bottom) / 2;
        int64_t best = -1;
        for (int n = 0; n < staves; ++n) {
            CLocStave& stave = *m_staves[size_t(n)];
            for (int m = 0; m < stave.GetStemCount(); ++m) {
                const CLocStem& stem = stave.GetStem(m);
                const int notes = std::clamp(stem.noteCount, 0, CLocStem::kNoteSlots);
                for (int k = 0; k < notes; ++k) {
                    const TShortRect& head = stem.notes[size_t(k)].headBox;
                    const int64_t dx = (int64_t(head.left) + head.right) / 2 - cx;
                    const int64_t dy = (int64_t(head.top) + head.bottom) / 2 - cy;
                    const int64_t distance = dx * dx + dy * dy;
                    if (best < 0 || distance < best) {
                        best = distance;
                        owners[size_t(i)] = {n, m};
                    }
                }
            }
        }
    }
    for (int g = 0; g < m_beam.GetGroupCount(); ++g) {
        const CLocBeamPage& group = m_beam.GetGroup(g);
        std::vector<int> noted;
        for (int i = 0; i < items; ++i)
            if (owners[size_t(i)].first >= 0 &&
                group.ContainsStem(owners[size_t(i)].first, owners[size_t(i)].second))
                noted.push_back(i);
        if (noted.size() < 2)
            continue;
        for (int i : noted) {
            const CLocMgr::TLocMgrData& item = m_fingering.GetItem(i);
            TPixelRect rect;
            rect.Set(item.left, item.top, item.right, item.bottom);
            found.push_back(rect);
        }
    }
    return found;
}

void CLocPageHub::ArbitrateFingerings() {
    // Two or more fingerings on the notes of one beam group are no tuplet number: the group's tuplet goes.
    for (const TPixelRect& rect : FindBeamGroupFingerings())
        m_longLocalizer->RemoveBeamTupletAtBox(rect);
    // A fingering that lies on a tuplet's number goes.
    for (int i = m_fingering.GetCount() - 1; i >= 0; --i) {
        const CLocMgr::TLocMgrData& item = m_fingering.GetItem(i);
        TPixelRect rect;
        rect.Set(item.left, item.top, item.right, item.bottom);
        if (m_longLocalizer->FindTupletAtBox(rect) != nullptr)
            m_fingering.RemoveAt(i);
    }
    m_fingering.Finish();
}

namespace {
// A multi-measure rest's bar spans 2 line spacings (second to fourth line); its count stands above the
// stave, so the area kept clear of chords reaches 5 spacings above the bar's top and 1 below its bottom.
constexpr int kMultiRestCountReach = 5;
constexpr int kMultiRestBelowReach = 1;

// Whether the dot's centre lies in one of the release stars the page holds.
bool InPedalStar(const TShortRect& dot, const CLocMgr& stars) {
    const int x = (dot.left + dot.right) / 2;
    const int y = (dot.top + dot.bottom) / 2;
    for (int i = 0; i < stars.GetCount(); ++i) {
        const CLocMgr::TLocMgrData& star = stars.GetItem(i);
        if (x >= star.left && x < star.right && y >= star.top && y < star.bottom)
            return true;
    }
    return false;
}

// A release star printed against a head's right side offers the dot search a spoke of its ring as an
// augmentation dot: when every dot of the chord lies in a recognised star, they are its spokes and go. A
// chord whose other heads carry dots outside a star is dotted, and keeps them all.
void DropStemDotsInPedalStars(CLocStem& stem, const CLocMgr& stars) {
    const int count = std::min(stem.noteCount, CLocStem::kMaxNotes);
    bool anyDot = false;
    for (int i = 0; i < count; ++i) {
        const CLocNote& note = stem.notes[size_t(i)];
        if (note.dots > 0 && !InPedalStar(note.dotsBox, stars))
            return;
        anyDot = anyDot || note.dots > 0;
    }
    if (!anyDot)
        return;
    for (int i = 0; i < count; ++i)
        stem.notes[size_t(i)].SetDots(0, TShortRect{});
    stem.UpdateDots();
}
} // namespace

void CLocPageHub::DropDotsInPedalStars() {
    for (int n = 0; n < GetStaveCount(); ++n) {
        if (CLocStave* stave = m_staves[size_t(n)].get()) {
            for (int m = 0; m < stave->GetStemCount(); ++m)
                DropStemDotsInPedalStars(stave->GetStem(m), m_pedalStar);
        }
    }
}

void CLocPageHub::ApplyToPageResult(CRecogPageResult& pageResult) {
    const int cursor = 0;
    auto apply = [&](const char* name, auto&& body) {
        CSymbolPassTimer timer(m_trace, name);
        body();
    };
    // A measure that holds a multi-measure rest holds nothing else: its end strokes, its bar and its count
    // are no stems, heads or whole notes, on its own stave or on the one above.
    auto onMultiRest = [&](const TPixelRect& box) {
        const int64_t x = (int64_t(box.left) + box.right) / 2;
        const int64_t y = (int64_t(box.top) + box.bottom) / 2;
        for (int i = 0; i < m_multiRests.GetCount(); ++i) {
            const CLocMgr::TLocMgrData& rest = m_multiRests.GetItem(i);
            const int64_t s = std::max<int64_t>(1, (int64_t(rest.bottom) - rest.top) / 2);
            if (x >= rest.left && x < rest.right && y >= rest.top - kMultiRestCountReach * s &&
                y < rest.bottom + kMultiRestBelowReach * s)
                return true;
        }
        return false;
    };
    // Before any chord is filed: beamed chords go with their beams.
    DropDotsInPedalStars();
    apply("S31.1 barlines", [&] { m_barline.ApplyAll(pageResult, cursor); });
    apply("S31.2 key signatures", [&] { m_keySign.ApplyAll(pageResult, cursor); });
    apply("S31.3 time signatures", [&] { m_timeSign.ApplyAll(pageResult, cursor); });
    apply("S31.4 clefs", [&] { m_clef.ApplyAll(pageResult, cursor); });
    apply("S31.5 beams", [&] { m_beam.ApplyAll(pageResult, cursor); });
    apply("S31.6 stems", [&] {
        const int staves = GetStaveCount();
        for (int n = 0; n < staves; ++n) {
            if (!pageResult.SelectStaveByNumber(cursor, n))
                continue;
            CLocStave& stave = *m_staves[size_t(n)];
            for (int m = 0; m < stave.GetStemCount(); ++m) {
                try {
                    CLocStem& stem = stave.GetStem(m);
                    TPixelRect rect;
                    rect.Set(stem.box.left, stem.box.top, stem.box.right, stem.box.bottom);
                    if (stem.filed == 0 && FindTimeSignatureOverlap(rect) == nullptr && !onMultiRest(rect))
                        stem.FileChord(pageResult, cursor, stave.GetParams(), 0, -1, 0, 0, nullptr);
                } catch (const CLocExc&) {
                }
            }
            for (CLocStem& stem : stave.GetExtraStems()) {
                try {
                    TPixelRect rect;
                    rect.Set(stem.box.left, stem.box.top, stem.box.right, stem.box.bottom);
                    if (stem.filed == 0 && !onMultiRest(rect))
                        stem.FileChord(pageResult, cursor, stave.GetParams(), 0, -1, 0, 0, nullptr);
                } catch (const CLocExc&) {
                }
            }
        }
    });
    apply("S31.7 rests", [&] { m_rest.ApplyAll(pageResult, cursor); });
    apply("S31.8 arpeggios", [&] { m_arpeggios.FileArpeggios(pageResult, cursor); });
    apply("S31.9 pedal ped", [&] { m_pedalPed.ApplyAll(pageResult, cursor); });
    apply("S31.10 pedal star", [&] { m_pedalStar.ApplyAll(pageResult, cursor); });
    static constexpr const char* kDynamicNames[] = {"S31.11 pp", "S31.12 p", "S31.13 mp", "S31.14 fp",
                                                    "S31.15 mf", "S31.16 f", "S31.17 ff"};
    for (int k = 0; k < 7; ++k)
        apply(kDynamicNames[k], [&] { m_dynamics[size_t(2 + k)]->ApplyAll(pageResult, cursor); });
    apply("S31.18 long symbols", [&] { m_longLocalizer->ApplyToPage(pageResult, cursor); });
    apply("S31.19 jumps", [&] { m_jumps.ApplyAll(pageResult, cursor); });
    apply("S31.20 multi-measure rests", [&] { m_multiRests.ApplyAll(pageResult, cursor); });
    apply("S31.21 grace notes", [&] { m_graceNotes.ApplyAll(pageResult, cursor); });
    apply("S31.22 measure repeats", [&] { m_measureRepeat.ApplyAll(pageResult, cursor); });
    apply("S31.23 long pedals", [&] { m_longPedal.ApplyAll(pageResult, cursor); });
    apply("S31.24 octave lines", [&] { m_octaveLines.Apply(pageResult, cursor); });
    apply("S31.25 trills", [&] { m_trill.ApplyAll(pageResult, cursor); });
    apply("S31.26 fingerings", [&] { m_fingering.ApplyAll(pageResult, cursor); });
}

void CLocPageHub::CleanUpPage() {
    m_barline.RemoveAll();
    m_trash.RemoveAll();
    m_guitar.RemoveAll();
    m_text.RemoveAll();
    m_beam.RemoveAll();
    m_clef.RemoveAll();
    m_guitarChord.RemoveAll();
    m_keySign.RemoveAll();
    m_timeSign.RemoveAll();
    m_rest.RemoveAll();
    m_trill.RemoveAll();
    m_jumps.RemoveAll();
    m_multiRests.RemoveAll();
    m_graceNotes.RemoveAll();
    m_ossia.RemoveAll();
    m_measureRepeat.RemoveAll();
    m_fingering.RemoveAll();
    m_longPedal.RemoveAll();
    m_arpeggios.Reset();
    m_pedalPed.RemoveAll();
    m_pedalStar.RemoveAll();
    for (auto& dynamic : m_dynamics)
        dynamic->RemoveAll();
    m_strokeFinder1.Clear();
    m_strokeFinder2.Clear();
    m_longLocalizer->Reset();
    m_digits.Clear();
    m_octaveLines.Reset();
    m_usedArea.Reset();
    m_staveStartClearance.Clear();
    ResetStaves();
    FreeSavedPage();
    // A page's results never depend on what the recogniser's thread recognised before.
    m_thinStems = false;
    m_pageResult = nullptr;
    m_classifier = nullptr;
    m_blobFinder = nullptr;
    m_jobPage = nullptr;
}
