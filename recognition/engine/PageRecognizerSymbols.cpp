// The symbol pass: the stave starts, the measure regions and their unexplained ink, then the stages of the
// localiser hub in their fixed order, with the pass's progress steps and cancel tests.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "image/PageImage.h"
#include "platform/ProgressDlg.h"
#include "recognition/classifiers/ClassifierImages.h"
#include "recognition/classifiers/JumpSignClassifier.h"
#include "recognition/classifiers/NotePrefixClassifier.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/BlobFinder.h"
#include "recognition/engine/IntervalList.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogJob.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveSegmentIndex.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/symbols/LocLongLocalizer.h"
#include "recognition/symbols/LocLostLocalizer.h"
#include "recognition/symbols/LocMgrBarline.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/SymbolClassifierPass.h"
#include "score/model/BarlineChunk.h"

namespace {
// Bytes whose memory the recogniser keeps between passes: lent to the pass empty, emptied and taken back when
// the pass ends.
class CLentBytes {
public:
    explicit CLentBytes(std::vector<uint8_t>& store) : m_store(store) { bytes.swap(store); }
    ~CLentBytes() {
        bytes.clear();
        bytes.swap(m_store);
    }
    CLentBytes(const CLentBytes&) = delete;
    CLentBytes& operator=(const CLentBytes&) = delete;

    std::vector<uint8_t> bytes;

private:
    std::vector<uint8_t>& m_store;
};
} // namespace

// The objects of one pass, made when it starts and released when it ends (the two grey images give their
// memory back to the recogniser).
struct CPageRecognizer::TSymbolPass {
    TSymbolPass(std::vector<uint8_t>& twoLevelStore, std::vector<uint8_t>& classifierPageStore)
        : twoLevelPixels(twoLevelStore), classifierPage(classifierPageStore) {}

    std::unique_ptr<sagacor::Sagacor> library;
    std::vector<sagacor::ClassifyCall> classifyCalls; // the library's calls, when the run records them
    std::unique_ptr<CSymbolClassifierPass> classifierPass;
    CStaveSegmentIndex segmentIndex;
    std::vector<TBox> leftoverBoxes; // the dispatcher's unexplained boxes, the classifier pass's candidates
    CLentBytes twoLevelPixels;       // the page bitmap, ink 0 and paper 255
    TGreyImage twoLevelImage;
    std::unique_ptr<CBlobFinder> blobFinder;
    std::shared_ptr<sagacor::Image> greyImage;
    std::unique_ptr<PageImage> workingPage; // the page the area stage paints
    CLentBytes classifierPage;              // the cleaned page for the classifier pass
    std::vector<const TRecogStave*> staves; // the page result's staves in loop order
    TSymbolPassBuffers buffers;
    ISymbolPassTrace* trace = nullptr;
    CProgressDlg* progress = nullptr;

    void Step() {
        if (trace != nullptr)
            trace->OnEvent(ISymbolPassTrace::EEvent::Step, "step", {});
        if (progress != nullptr)
            progress->Step();
    }
    // True when the run was cancelled.
    bool CancelTest() {
        if (trace != nullptr)
            trace->OnEvent(ISymbolPassTrace::EEvent::CancelTest, "cancel", {});
        return progress != nullptr && progress->IsCancelled();
    }
};

namespace {
// The neighbours of stave k as the stave walks read them (ossia entries and hidden split parts passed over).
const TStave* PreviousStave(const TStaveTable& table, int index) {
    return table.At(table.PreviousNeighbour(index));
}

const TStave* NextStave(const TStaveTable& table, int index, int count) {
    return table.At(table.NextNeighbour(index, count));
}

const TStave* NonOssiaAbove(const TStaveTable& table, int index) {
    return table.At(table.NonOssiaAbove(index));
}

// An unexplained-ink entry (columns, row-run length, middle row) as a rectangle.
TShortRect InkRect(const TIntervalList& list, int e) {
    const int left = list.At(e, 0);
    const int length = list.At(e, 2);
    const int top = list.At(e, 3) - (length - 1) / 2;
    TShortRect rect;
    rect.Set(left, top, left + list.At(e, 1), top + length);
    return rect;
}

// Hands the pass's classify calls to the run's sink when the pass ends, on every path out of it.
class CClassifyCallDelivery {
public:
    CClassifyCallDelivery(const TRecogJob& job, std::vector<sagacor::ClassifyCall>& calls)
        : m_job(job), m_calls(calls) {}
    ~CClassifyCallDelivery() {
        if (!m_job.options.classifyCalls)
            return;
        try {
            const SBitmapInfoHeader* header = m_job.pageImage != nullptr ? m_job.pageImage->header : nullptr;
            m_job.options.classifyCalls->AddPage(
                m_job.path, m_job.page, m_job.turnDegrees, header != nullptr ? header->biWidth : 0,
                header != nullptr ? std::abs(header->biHeight) : 0, std::move(m_calls));
        } catch (const std::exception&) {
            // A record that cannot be kept (memory) costs the tool its trace of this page, never the page.
        }
    }
    CClassifyCallDelivery(const CClassifyCallDelivery&) = delete;
    CClassifyCallDelivery& operator=(const CClassifyCallDelivery&) = delete;

private:
    const TRecogJob& m_job;
    std::vector<sagacor::ClassifyCall>& m_calls;
};
} // namespace

int CPageRecognizer::GetLargestBarlineCount(const CRecogPageResult& result) const {
    if (!m_barLines)
        return 0;
    int largest = 0;
    for (int k = 0;; ++k) {
        const TRecogStave* stave = result.GetStaveByNumber(k);
        if (stave == nullptr)
            break;
        // A system's first stave is its first that is no ossia: an ossia entry carries no barlines.
        bool first = !stave->ossia;
        if (first && stave->owner != nullptr)
            for (const auto& other : stave->owner->staves)
                if (!other->ossia) {
                    first = other.get() == stave;
                    break;
                }
        if (first && stave->staveNumber >= 0 && stave->staveNumber < int(m_barLines->size()))
            largest = std::max(largest, (*m_barLines)[size_t(stave->staveNumber)].Count());
    }
    return largest;
}

int CPageRecognizer::RecognizeSymbols(TRecogJob& job, CRecogPageResult& result, CProgressDlg* progress) {
    CSymbolPassTimer passTimer(m_symbolTrace, "RecognizeSymbols");
    TSymbolPass pass(m_twoLevelStore, m_classifierPageStore);
    const CClassifyCallDelivery delivery(job, pass.classifyCalls);
    pass.trace = m_symbolTrace;
    pass.progress = progress;
    pass.buffers.byteLimit = m_symbolPassMemoryLimit;
    CLocPageHub& hub = *m_hub;
    hub.SetTrace(m_symbolTrace);
    hub.SetPageResult(&result);
    {
        // 1. The classifier library, the classifier pass over it, the segment index and the candidate list
        // exist.
        CSymbolPassTimer timer(m_symbolTrace, "1 library");
        pass.library = std::make_unique<sagacor::Sagacor>(job.options.classifierTables.get());
        if (job.options.classifyCalls)
            pass.library->SetCallRecord(&pass.classifyCalls);
        pass.classifierPass = std::make_unique<CSymbolClassifierPass>(pass.library.get());
    }
    {
        // 2. The two-level page image with its blob finder and the grey page image (bright paper) exist;
        // the library reads the grey page with its nets loaded, and the hub holds the library and the page.
        CSymbolPassTimer timer(m_symbolTrace, "2 page images");
        if (job.pageImage != nullptr) {
            const auto [width, height] = MakeTwoLevelImage(*job.pageImage, pass.twoLevelPixels.bytes);
            pass.twoLevelImage = TGreyImage{pass.twoLevelPixels.bytes.data(), width, height};
        }
        pass.blobFinder = std::make_unique<CBlobFinder>(pass.twoLevelImage);
        if (job.greyImage != nullptr)
            pass.greyImage = sagacor::MakeGreyPageImage(*job.greyImage);
        if (pass.greyImage)
            pass.library->SetImage(pass.greyImage);
        pass.library->LoadNets();
        hub.SetClassifier(pass.library.get());
        if (const sagacor::INetTableSource* tables = job.options.classifierTables.get()) {
            hub.SetJumpSignTable(tables->GetLinearTable(CJumpSignClassifier::kTableName));
            hub.GetGraceNotesManager().SetClassifierTable(
                tables->GetLinearTable(CNotePrefixClassifier::kTableName));
        }
        hub.SetBlobFinder(pass.blobFinder.get());
        hub.SetJobPage(job.pageImage);
        hub.SetNoteOptions(job.options.hymnalFonts != 0, job.options.bowings != 0);
        hub.SetDigitListPass(job.options.digitList != 0);
        hub.SetPedalMarkSearch(job.options.pedals != 0);
        hub.GetLongLocalizer().SetTupletSearch(job.options.tuplets != 0);
    }
    // 3. A page without staves has nothing to recognise: the hub is emptied and the page fails.
    if (!m_staveTable || m_staveTable->staveCount <= 0 || result.GetStaveByNumber(0) == nullptr) {
        CSymbolPassTimer timer(m_symbolTrace, "S32 clean-up");
        hub.CleanUpPage();
        return 0;
    }

    bool finished = false;
    {
        // 4 .. 17 run with the working memory in reach of the stages and the tests.
        m_symbolBuffers = &pass.buffers;
        struct CForget {
            TSymbolPassBuffers*& buffers;
            ~CForget() { buffers = nullptr; }
        } forget{m_symbolBuffers};
        struct CCleanUp {
            CLocPageHub& hub;
            TSymbolPass& pass;
            CProgressDlg* progress;
            ISymbolPassTrace* trace;
            // 18. On every path: the hub is empty, the working memory released and the phase ended.
            ~CCleanUp() {
                CSymbolPassTimer timer(trace, "S32 clean-up");
                hub.CleanUpPage();
                pass.buffers.Release();
                if (progress != nullptr)
                    progress->EndPhase();
            }
        } cleanUp{hub, pass, progress, m_symbolTrace};
        finished = RunSymbolStages(pass, job, result, progress);
    }
    // The per-pass objects go with the pass.
    return finished ? 1 : 0;
}

bool CPageRecognizer::RunSymbolStages(TSymbolPass& pass, TRecogJob& job, CRecogPageResult& result,
                                      CProgressDlg* progress) {
    CLocPageHub& hub = *m_hub;
    TStaveTable& table = *m_staveTable;
    TSymbolPassBuffers& buffers = pass.buffers;
    ISymbolPassTrace* trace = m_symbolTrace;
    const int tableCount = std::clamp<int>(table.staveCount, 0, TStaveTable::kCapacity);

    // 4. A phase of 15 steps is open on the progress line; one step is taken.
    if (progress != nullptr)
        progress->BeginPhase(15);
    pass.Step();

    // 5. The page's staves are listed in loop order, and the main block and the scratch buffers exist.
    {
        CSymbolPassTimer timer(trace, "5 buffers");
        for (int k = 0; k < TSymbolPassBuffers::kStaves; ++k) {
            const TRecogStave* stave = result.GetStaveByNumber(k);
            if (stave == nullptr)
                break;
            if (stave->staveNumber >= 0 && stave->staveNumber < tableCount)
                pass.staves.push_back(stave);
        }
        try {
            buffers.AllocateMainBlock(GetLargestBarlineCount(result));
        } catch (const std::bad_alloc&) {
            Notify(RecogString::SignsNoMemory, RecogString::Error, ERecogIcon::Error);
            return false;
        }
        try {
            buffers.AllocateScratch(m_pageBitmap.width, m_pageBitmap.height);
        } catch (const std::bad_alloc&) {
            Notify(RecogString::ChordsNoMemory, RecogString::Error, ERecogIcon::Error);
            return false;
        }
    }
    const int staveCount = int(pass.staves.size());
    auto tableIndex = [&](int n) { return pass.staves[size_t(n)]->staveNumber; };
    auto staveOf = [&](int n) -> const TStave& { return table.staves[size_t(tableIndex(n))]; };

    // 6. Every stave has its start clef and key in column 0, and column 0's time is decided.
    {
        CSymbolPassTimer timer(trace, "6 stave starts");
        for (int n = 0; n < staveCount; ++n) {
            const int clef = RecogniseStartClef(buffers, n, staveOf(n));
            if (clef != 0) {
                buffers.ClefCode(0, n) = int16_t(clef);
                const int16_t* record = buffers.StartRecord(0, n);
                hub.GetClefManager().AddItem(n, TPixelRect{record[0], record[1], record[2], record[3]}, clef);
            }
        }
        for (int n = 0; n < staveCount; ++n) {
            const TStave& stave = staveOf(n);
            int16_t* record = buffers.StartRecord(0, n);
            // Without a clef the key is sought from the zero-width box at the stave's first section.
            if (buffers.ClefCode(0, n) == 0) {
                const TStaveLines& lines = stave.FirstSection();
                record[0] = ClampToShort(lines.x);
                record[1] = ClampToShort(lines.GetLineY(0));
                record[2] = ClampToShort(lines.x);
                record[3] = ClampToShort(lines.GetLineY(lines.lineCount - 1));
            }
            std::copy_n(record, 4, record + 4);
            TShortRect position;
            position.Set(record[4], record[5], record[6], record[7]);
            const int key = ReadKeySignature(buffers, n, stave, buffers.ClefCode(0, n), position);
            if (key != 0)
                buffers.KeyWord(0, n) = int16_t(key);
        }
        DecideSystemTimeSignatures(buffers, 0, result);
    }
    pass.Step();
    if (pass.CancelTest())
        return false;

    // 7. Every stave has its unexplained ink per measure, every barline column its stave-start codes, and
    // every stave its list of strokes above it.
    {
        CSymbolPassTimer timer(trace, "7.3 measure ink");
        // 7.1 and 7.2: every system's first measure starts after the widest stave start of its staves, and
        // the measure work starts at the slot after the first measure barline.
        SetFirstMeasureStarts(pass);
        for (int n = 0; n < staveCount; ++n) {
            const int k = tableIndex(n);
            CollectStaveInk(pass, n, PreviousStave(table, k), staveOf(n), NextStave(table, k, tableCount),
                            NonOssiaAbove(table, k));
        }
    }
    pass.Step();
    if (pass.CancelTest())
        return false;
    {
        CSymbolPassTimer timer(trace, "7.4 barline columns");
        const int columns = buffers.GetColumnCount() - 3;
        // The kind of a barline of the hub's stave n (0 when unknown): the system's first stave filed the
        // measure barlines with their kinds.
        const CLocMgrBarline& barlineItems = GetBarlineManager();
        auto barlineKind = [&](int n, const TBarline& bar) {
            int k = tableIndex(n);
            while (k > 0 && (table.staves[size_t(k)].systemWord & StaveSystem::PrevInSystem) != 0)
                --k;
            const int leftEnd = table.staves[size_t(k)].leftEnd;
            for (int i = 0; i < barlineItems.GetCount(); ++i) {
                const CLocMgrBarline::TBarlineItem& item = barlineItems.GetBarline(i);
                if (item.skip == 0 && item.stave == k &&
                    std::abs(item.left + leftEnd - bar.left) <= 3 * m_unit)
                    return int(item.GetKind());
            }
            return 0;
        };
        auto opensRepeat = [](int kind) {
            return kind == CBarlineChunk::TypeRepeatStart || kind == CBarlineChunk::TypeRepeatBoth ||
                   kind == CBarlineChunk::TypeDoubleRepeatStart ||
                   kind == CBarlineChunk::TypeFinalRepeatStart;
        };
        for (int n = 0; n < staveCount; ++n) {
            const TStave& stave = staveOf(n);
            const TBarlineTable& bars = (*m_barLines)[size_t(tableIndex(n))];
            const int h = stave.FirstSection().GetLineY(stave.FirstSection().lineCount - 1) -
                          stave.FirstSection().GetLineY(0);
            const int count = std::min(bars.Count(), columns);
            for (int j = 1; j <= count; ++j) {
                // The clef carries over; the key is the nearest earlier one (none when it was negative).
                buffers.ClefCode(j, n) = buffers.ClefCode(j - 1, n);
                buffers.TimeWord(j, n) = buffers.TimeWord(j - 1, n);
                std::copy_n(buffers.StartRecord(j - 1, n), TSymbolPassBuffers::kRecordWords,
                            buffers.StartRecord(j, n));
                int key = 0;
                for (int i = j - 1; i >= 0 && key == 0; --i)
                    key = buffers.KeyWord(i, n);
                buffers.KeyWord(j, n) = int16_t(std::max(0, key));
                int16_t* record = buffers.StartRecord(j, n);
                int parserEnd = record[TSymbolPassBuffers::kParserEndWord];
                const int left = parserEnd < -1 ? -parserEnd : parserEnd;
                // Clef changes are read in the measure the barline closes, the system's last measure too;
                // past the last barline stand only what announces the next line. At the stave's end the last
                // barline ends the step; farther in, the stave's end takes its place.
                int c = bars[j].right;
                const int clefEnd = c;
                const bool closesStave = j == count && stave.rightEnd - bars[j].right < h / 4;
                if (j == count && !closesStave)
                    c = stave.rightEnd;
                if (clefEnd - left > (h >> 2) + (h >> 1) && stave.FirstSection().lineCount == 5) {
                    TShortRect area;
                    area.Set(left, stave.FirstSection().GetLineY(0) - h / 2, clefEnd,
                             stave.FirstSection().GetLineY(4) + h / 2);
                    m_rle.ClipShortRectToPage(area);
                    RecogniseClefChange(buffers, n, stave, area);
                }
                if (closesStave)
                    continue;
                record[0] = int16_t(c);
                record[1] = int16_t(stave.FirstSection().GetLineY(0));
                record[2] = int16_t(c + m_unit);
                record[3] = int16_t(stave.FirstSection().GetLineY(stave.FirstSection().lineCount - 1));
                // A column left of the parsed start, or one whose change does not parse, keeps its clef (the
                // key reader of later columns needs it) and loses its key and time.
                bool parsed = false;
                if (c >= left && j > 1) {
                    const int kind = barlineKind(n, bars[j]);
                    parsed = ParseBarlineChange(buffers, n, stave, c, j, kind == CBarlineChunk::TypeDouble);
                    // A new section's key may stand before the start-repeat barline that opens it.
                    if (!parsed && opensRepeat(kind)) {
                        const int x =
                            FindKeyBeforeBarline(buffers, n, stave, j, bars[j - 1].right, bars[j].left);
                        if (x >= 0 && ParseBarlineChange(buffers, n, stave, x, j, true)) {
                            parsed = true;
                            GetHub().GetKeySignManager().FileLastKeyAt(n, c);
                        }
                    }
                }
                if (c < left || (j > 1 && !parsed)) {
                    buffers.KeyWord(j, n) = 0;
                    buffers.TimeWord(j, n) = 0;
                }
            }
        }
        for (int k = 1; k < columns; ++k) {
            DecideSystemTimeSignatures(buffers, k, result);
            // A measure after a time signature starts right of it.
            for (int n = 0; n < staveCount; ++n) {
                const int end = buffers.StartRecord(k, n)[4 * 8 + 2];
                TBarlineTable& bars = (*m_barLines)[size_t(tableIndex(n))];
                const int slot = k;
                if (end > 0 && slot <= bars.Count() && bars[slot].right < end)
                    bars[slot].right = ClampToShort(end);
            }
        }
    }
    pass.Step();
    if (pass.CancelTest())
        return false;
    {
        CSymbolPassTimer timer(trace, "7.5 above the staves");
        for (auto& list : buffers.knownLists)
            list.Clear();
        for (int n = 0; n < staveCount; ++n) {
            const int k = tableIndex(n);
            const TStave* previous = PreviousStave(table, k);
            const TStave* next = NextStave(table, k, tableCount);
            TStaveRegions regions;
            GetStaveRegions(previous, staveOf(n), next, regions);
            regions.above.left = int16_t(std::min<int>(regions.above.right, regions.above.left + m_unit));
            TIntervalList& above = buffers.aboveLists[size_t(n)];
            above.Clear();
            ScanAboveStave(previous, staveOf(n), regions, buffers.projections, above);
        }
    }
    if (pass.CancelTest())
        return false;

    // 8. The dispatcher's early pass has run.
    pass.Step();
    {
        CSymbolPassTimer timer(trace, "8 LocateLostSymbols");
        LocateLostSymbols(job, progress, 0xC042);
    }
    pass.Step();
    if (pass.CancelTest())
        return false;

    // 9. Every stave has its stave parameters and its stem records from the band scans (S1 .. S5).
    for (int n = 0; n < staveCount; ++n) {
        const int k = tableIndex(n);
        RunStaveStages(pass, n, PreviousStave(table, k), staveOf(n), NextStave(table, k, tableCount),
                       NonOssiaAbove(table, k));
    }

    // 10. Stem widths, cross-stave copies, key and time passes, stave-start stems, the first stem, band and
    // tall-stem passes have run, and the beam groups exist.
    {
        CSymbolPassTimer timer(trace, "S6 stem widths");
        hub.CollectStemStatistics();
    }
    {
        CSymbolPassTimer timer(trace, "S7 cross-stave stems");
        hub.CopyCrossStaveStems();
    }
    {
        CSymbolPassTimer timer(trace, "S8 key signatures");
        hub.RunKeySignaturePass();
    }
    {
        CSymbolPassTimer timer(trace, "S9 time signatures");
        hub.RunTimeSignaturePasses();
    }
    {
        CSymbolPassTimer timer(trace, "S10 stave-start stems");
        hub.RemoveStaveStartStems(buffers.contentStartX);
    }
    {
        CSymbolPassTimer timer(trace, "S11 key-signature stems");
        hub.RunKeySignatureStemPass();
    }
    {
        CSymbolPassTimer timer(trace, "S12 first stem pass");
        hub.RunFirstStemPass();
        hub.RunBandPass();
    }
    {
        CSymbolPassTimer timer(trace, "S13 tall stems");
        hub.RunTallStemPass();
    }
    {
        CSymbolPassTimer timer(trace, "S14 beams");
        hub.FinishBeams();
    }
    pass.Step();
    if (pass.CancelTest())
        return false;

    // 11. Stem groups, the stem census, the second stem pass, the stem clean-up, the key-signature final
    // pass, the barline groups and the grace-note removal have run.
    {
        CSymbolPassTimer timer(trace, "S15 stem groups");
        hub.RunStemGroupPass();
    }
    {
        CSymbolPassTimer timer(trace, "S16 stem census");
        hub.CensusStemWidths();
    }
    {
        CSymbolPassTimer timer(trace, "S17 second stem pass");
        hub.RunSecondStemPass();
    }
    {
        CSymbolPassTimer timer(trace, "S18 stem clean-up");
        hub.CleanUpStems();
    }
    {
        CSymbolPassTimer timer(trace, "S19 key-signature final pass");
        hub.RunKeySignatureFinalPass();
    }
    {
        CSymbolPassTimer timer(trace, "S20 barline groups");
        hub.FinishBarlines();
    }
    {
        CSymbolPassTimer timer(trace, "S21 grace notes");
        hub.RemoveGraceCoveredStems();
    }
    pass.Step();
    if (pass.CancelTest())
        return false;

    // 12. Nothing more than a step.
    pass.Step();
    if (pass.CancelTest())
        return false;

    // 13. Lyrics (no lyrics finder exists, so nothing is read) and the octave lines are found.
    {
        CSymbolPassTimer timer(trace, "S22 octave lines");
        hub.FindOctaveLines(table, progress);
    }
    pass.Step();
    if (pass.CancelTest())
        return false;

    // 14. Everything found so far is painted out of a working copy of the page; the classifier pass has the
    // cleaned page.
    {
        CSymbolPassTimer timer(trace, "S23 area collection");
        if (job.pageImage != nullptr) {
            pass.workingPage = std::make_unique<PageImage>();
            if (CopyImage(pass.workingPage.get(), job.pageImage) == kImageOk)
                hub.CollectUsedAreas(*pass.workingPage, table, &pass.classifierPage.bytes);
        }
    }
    pass.Step();
    if (pass.CancelTest())
        return false;

    // 15. The dispatcher pass has run in its own phase.
    {
        CSymbolPassTimer timer(trace, "S24 dispatcher");
        hub.RunDispatcherStage(progress, &pass.leftoverBoxes);
        if (trace != nullptr)
            trace->OnLeftoverBoxes(pass.leftoverBoxes);
    }
    pass.Step();
    if (pass.CancelTest())
        return false;

    // 16. The barline groups met by arpeggios are gone, the long symbols are found and the fingerings sorted.
    {
        CSymbolPassTimer timer(trace, "S25 barlines and arpeggios");
        hub.UpdateBarlinesFromArpeggios();
    }
    {
        CSymbolPassTimer timer(trace, "S26 long symbols");
        hub.LocateLongSymbols(table);
    }
    {
        CSymbolPassTimer timer(trace, "S27 fingering candidates");
        hub.CollectFingerings();
    }
    {
        CSymbolPassTimer timer(trace, "S28 fingering arbitration");
        hub.ArbitrateFingerings();
    }
    pass.Step();
    if (pass.CancelTest())
        return false;

    // 17. The segment index is built, the classifier pass has run and every manager's items are in the page
    // result.
    {
        CSymbolPassTimer timer(trace, "S29 segment index");
        pass.segmentIndex.Build(m_rle, std::span<const TStave>(table.staves.data(), size_t(tableCount)));
    }
    {
        CSymbolPassTimer timer(trace, "S30 classifier pass");
        // The cleaned page of the area stage, ink 0 and paper 255; none when the stage had no page.
        TGreyImage leftover;
        if (pass.workingPage != nullptr) {
            const std::vector<uint8_t>& bytes = pass.classifierPage.bytes;
            int32_t width = 0;
            int32_t height = 0;
            GetImageSize(pass.workingPage.get(), &width, &height);
            if (width > 0 && height > 0 && bytes.size() == size_t(width) * size_t(height))
                leftover = TGreyImage{bytes.data(), width, height};
        }
        CSymbolClassifierPass& classifierPass = *pass.classifierPass;
        classifierPass.SetSegmentIndex(&pass.segmentIndex);
        classifierPass.SetLeftoverImage(leftover);
        classifierPass.SetHub(&hub);
        classifierPass.Run(pass.leftoverBoxes);
        classifierPass.Apply();
    }
    {
        CSymbolPassTimer timer(trace, "S31 apply");
        hub.ApplyToPageResult(result);
    }
    pass.Step();
    return true;
}

void CPageRecognizer::SetFirstMeasureStarts(TSymbolPass& pass) {
    if (!m_barLines || pass.buffers.mainBlock.empty())
        return;
    TSymbolPassBuffers& buffers = pass.buffers;
    const int staveCount = int(pass.staves.size());
    // Systems in page order: their staves follow one another in the pass's list.
    int n = 0;
    while (n < staveCount) {
        const TRecogSystem* system = pass.staves[size_t(n)]->owner;
        int end = n;
        int start = 0;
        while (end < staveCount && pass.staves[size_t(end)]->owner == system) {
            start = std::max(start, GetStaveStartEnd(buffers, 0, end));
            ++end;
        }
        for (; n < end; ++n) {
            TBarlineTable& bars = (*m_barLines)[size_t(pass.staves[size_t(n)]->staveNumber)];
            if (bars.Count() >= 1 && start > 0)
                bars[1].right = ClampToShort(start);
            bars.Counter(2) = int16_t(bars.Counter(1) + 1);
        }
    }
}

void CPageRecognizer::CollectStaveInk(TSymbolPass& pass, int n, const TStave* previous, const TStave& stave,
                                      const TStave* next, const TStave* aboveLimit) {
    TSymbolPassBuffers& buffers = pass.buffers;
    if (n >= TSymbolPassBuffers::kStaves)
        return;
    for (auto& list : buffers.regionLists)
        list.Clear();
    TIntervalList& ink = buffers.inkLists[size_t(n)];
    ink.Clear();
    const std::span<int16_t> projections(buffers.projections);
    const size_t half = projections.size() / 2;
    TIntervalWork work{&buffers.knownLists[0],
                       &buffers.knownLists[1],
                       &ink,
                       {&buffers.regionLists[0], &buffers.regionLists[1], &buffers.regionLists[2]},
                       projections.first(half),
                       projections.subspan(half)};
    TBarlineTable& bars = (*m_barLines)[size_t(pass.staves[size_t(n)]->staveNumber)];
    const int h =
        stave.FirstSection().GetLineY(stave.FirstSection().lineCount - 1) - stave.FirstSection().GetLineY(0);
    // 7.3.2: a first slot at the stave's very start ends where the stave start's clef, key or time ends.
    {
        const int16_t* record = buffers.StartRecord(0, n);
        const int c0 = std::max(
            {int(record[2]), int(record[4 * 7 + 2]), int(record[TSymbolPassBuffers::kParserEndWord])});
        const int k = bars.Counter(2);
        if (k >= 1 && k <= bars.Count() && bars[k].right - stave.leftEnd < h / 8)
            bars[k].right = ClampToShort(c0);
    }
    for (int b = std::max(1, int(bars.Counter(1))); b <= bars.Count(); ++b) {
        TStaveRegions regions;
        if (GetMeasureRegions(b, previous, stave, next, aboveLimit, regions, bars) == 0)
            break;
        for (TShortRect* region : {&regions.above, &regions.stave, &regions.below})
            region->bottom = int16_t(std::min<int>(region->bottom, region->top + 2 * h));
        CollectUnexplainedInk(stave, work, regions);
    }
    // 7.3.4: the measure work of the stave starts at its first barline unless that one stands at the start.
    bars.Counter(2) = int16_t(bars.Count() >= 1 && bars[1].left - stave.leftEnd > stave.spacing ? 1 : 2);
}

void CPageRecognizer::RunStaveStages(TSymbolPass& pass, int n, const TStave* previous, const TStave& stave,
                                     const TStave* next, const TStave* aboveLimit) {
    CLocPageHub& hub = *m_hub;
    TSymbolPassBuffers& buffers = pass.buffers;
    ISymbolPassTrace* trace = m_symbolTrace;
    // 9.2 The head-size hint belongs to this stave.
    buffers.headSizeHint = HeadSizeHint(stave);
    const TBarlineTable& bars = (*m_barLines)[size_t(pass.staves[size_t(n)]->staveNumber)];
    // The band of every measure scanned, over its regions above, in and below the stave, for S3.
    std::vector<TShortRect> measureBands;
    // The measures S2 reads for multi-measure rests: those bands, after the stave-start area when that was
    // scanned apart (the system's first measure, whose left barline starts the stave).
    std::vector<TShortRect> restBands;
    {
        // 9.3 Both stroke finders hold the strokes of every measure band and of the stave-start area.
        CSymbolPassTimer timer(trace, "S1 band scans");
        hub.StartBandScans(n);
        TBarlineTable closing;
        const TBarlineTable* table = &bars;
        if (bars.Count() == 0) {
            // A stave without barlines gets a closing one for the scans.
            TBarline bar;
            bar.left = int16_t(stave.rightEnd - 2 * m_unit);
            bar.right = int16_t(stave.rightEnd);
            bar.kind = BarlineKind::Accepted;
            closing.Append(bar);
            table = &closing;
        }
        int first = std::max(1, int(table->Counter(1)));
        if (first <= table->Count() && (*table)[first].left - stave.leftEnd <= stave.spacing &&
            first < table->Count())
            ++first;
        int leftmost = 100000;
        for (int b = first; b <= table->Count(); ++b) {
            TStaveRegions regions;
            if (GetMeasureRegions(b, previous, stave, next, aboveLimit, regions, *table) == 0)
                break;
            leftmost = std::min<int>(leftmost, regions.stave.left);
            hub.ScanMeasureBand(n, previous, stave, next, regions, buffers.projections);
            TShortRect band = regions.stave;
            TShortRect::Union(band, band, regions.above);
            TShortRect::Union(band, band, regions.below);
            measureBands.push_back(band);
        }
        // A system of one measure has no measure right of its opening barline, so no band was scanned: the
        // stave-start area, which holds a system's first measure, reaches to the closing barline (the one the
        // scans stopped at) or, when the table holds none there, to the stave's right end.
        if (leftmost == 100000)
            leftmost = (first <= table->Count() ? int((*table)[first].left) : stave.rightEnd) - m_unit;
        // The first measure barline's right edge is where the stave start ends (the measure starts above);
        // a stave that opens without a barline there starts its content at its left end.
        const bool opening = bars.Count() >= 1 && bars[1].left - stave.leftEnd <= stave.spacing;
        buffers.contentStartX.push_back(opening ? bars[1].right : stave.leftEnd);
        if (leftmost != 100000 && stave.leftEnd + 5 < leftmost) {
            const TStaveLines& lines = stave.FirstSection();
            const int s = stave.spacing;
            TStaveRegions start;
            start.stave.Set(stave.leftEnd + 5, lines.GetLineY(0) - 2 * s, leftmost,
                            lines.GetLineY(lines.lineCount - 1) + 2 * s);
            m_rle.ClipShortRectToPage(start.stave);
            hub.ScanMeasureBand(n, previous, stave, next, start, buffers.projections);
            // The start area reaches as high and as low as the measures do; a band clipped away (a closing
            // barline at the stave's right end leaves none after it) gives no height.
            TShortRect startBand = start.stave;
            const auto reach = std::find_if(measureBands.begin(), measureBands.end(),
                                            [](const TShortRect& band) { return !band.IsEmpty(); });
            if (reach != measureBands.end()) {
                startBand.top = reach->top;
                startBand.bottom = reach->bottom;
            }
            restBands.push_back(startBand);
        }
        restBands.insert(restBands.end(), measureBands.begin(), measureBands.end());
    }
    {
        CSymbolPassTimer timer(trace, "S2 multi-measure rests");
        hub.ReadMultiMeasureRests(n, stave, restBands, MakeTextRecognizerFactory(hub.GetClassifier(), 0));
    }
    {
        CSymbolPassTimer timer(trace, "S3 jump signs");
        int lastSearchedX = 0;
        for (const TShortRect& band : measureBands)
            hub.FindJumpSigns(n, stave, band, lastSearchedX);
    }
    int size = 0;
    {
        CSymbolPassTimer timer(trace, "S4 stave parameters");
        size = hub.MeasureLineThickness(stave);
        hub.InitStaveParams(n, stave, buffers.headSizeHint.first, buffers.headSizeHint.second, size);
    }
    {
        CSymbolPassTimer timer(trace, "S5 band results");
        std::vector<TShortRect> candidates;
        if (n < int(buffers.inkLists.size())) {
            const TIntervalList& ink = buffers.inkLists[size_t(n)];
            for (int e = TIntervalList::kHeaderWords; e < ink.End(); e += TIntervalList::kEntryWords)
                candidates.push_back(InkRect(ink, e));
        }
        hub.TakeBandResults(n, size, candidates);
    }
}

// ---- Entry points of the stave-start readers and the dispatcher, filled by their own subsystems.

void CPageRecognizer::LocateLostSymbols(TRecogJob& job, CProgressDlg* progress, int flags) {
    // The early dispatcher pass: no note context, so its finds reach only the managers of its flags. A page
    // without staves or without its image has nothing to cut.
    if (!m_staveTable || m_staveTable->staveCount <= 0 || job.pageImage == nullptr)
        return;
    CLocLostLocalizer lost(m_rle, &m_staveLineModel, *job.pageImage, *m_staveTable, GetHub(), nullptr);
    lost.SetFlags(uint32_t(flags));
    try {
        lost.Run(progress);
    } catch (...) {
        // The buffers go at once; the failure goes on to the page driver, which fails the page.
        lost.Release();
        throw;
    }
    lost.Release();
}
