// The symbol pass: its stage order through the page driver, a cancel at every cancel test, its working
// memory and head-size hint, a page without staves, and the stems the band stages leave on a drawn page.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/musicxml/MusicXmlExport.h"
#include "image/ImageFiles.h"
#include "image/ImageGrey.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "platform/ProgressDlg.h"
#include "recognition/classifiers/JumpSignClassifier.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogJob.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"
#include "score/model/BarlineChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/JumpChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/classifiers/LinearBlocks.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/engine/SymbolPassRecorder.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// A drawn 300-dpi page run through the page driver, with the pass followed by a recorder.
struct CDrivenPage {
    explicit CDrivenPage(const TInkPage& ink) : recognizer(notifier) {
        score.SetDocument(&document);
        result = std::make_unique<CRecogPageResult>(&score, 0);
        result->CreatePart();
        const std::vector<uint8_t> bits = PackBottomUp(ink, true);
        image.reset(NewBilevelImage(ink.height, ink.width));
        std::memcpy(image->bits, bits.data(),
                    std::min(bits.size(), size_t(image->bytesPerRow) * size_t(ink.height)));
        const int32_t pels = int32_t(std::lround(300 / 0.0254));
        SetXPelsPerMeter(image.get(), pels);
        SetYPelsPerMeter(image.get(), pels);
        recognizer.SetSymbolPassTrace(&recorder);
    }
    int Drive(CProgressDlg* progress = nullptr) {
        TRecogJob job;
        job.pageImage = image.get();
        job.page = 1;
        return recognizer.RecognizePage(job, progress, *result);
    }
    // A drive with the grey page the classifier library reads and the library's tables.
    int DriveWithClassifier(std::shared_ptr<const sagacor::INetTableSource> tables) {
        std::unique_ptr<PageImage, void (*)(PageImage*)> grey(GreyFromImage(image.get()), FreeImage);
        TRecogJob job;
        job.pageImage = image.get();
        job.greyImage = grey.get();
        job.page = 1;
        job.options.classifierTables = std::move(tables);
        return recognizer.RecognizePage(job, nullptr, *result);
    }

    CCounterDocument document;
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
    std::unique_ptr<PageImage, void (*)(PageImage*)> image{nullptr, FreeImage};
    CRecordingNotifier notifier;
    CSymbolPassRecorder recorder;
    CPageRecognizer recognizer;
};

// Two single-stave systems of four measures each.
TInkPage TwoSystemPage() {
    return DrawStavePage(MakeStavePage(1275, 1650, 300, 2, 20, 3));
}

// The trace of a whole pass over a page of `staves` staves, by the table of the pass's steps.
std::vector<std::string> ExpectedTrace(int staves) {
    std::vector<std::string> t = {"RecognizeSymbols",
                                  "1 library",
                                  "2 page images",
                                  "step",
                                  "5 buffers",
                                  "6 stave starts",
                                  "step",
                                  "cancel",
                                  "7.3 measure ink",
                                  "step",
                                  "cancel",
                                  "7.4 barline columns",
                                  "step",
                                  "cancel",
                                  "7.5 above the staves",
                                  "cancel",
                                  "step",
                                  "8 LocateLostSymbols",
                                  "step",
                                  "cancel"};
    for (int n = 0; n < staves; ++n)
        for (const char* stage : {"S1 band scans", "S2 multi-measure rests", "S3 jump signs",
                                  "S4 stave parameters", "S5 band results", "S5 stem measuring"})
            t.emplace_back(stage);
    for (const char* stage : {"S6 stem widths",
                              "S7 cross-stave stems",
                              "S8 key signatures",
                              "S9 time signatures",
                              "S10 stave-start stems",
                              "S11 key-signature stems",
                              "S12 first stem pass",
                              "S12 ScanStaffPositions",
                              "S13 tall stems",
                              "S14 beams",
                              "step",
                              "cancel",
                              "S15 stem groups",
                              "S16 stem census",
                              "S17 second stem pass",
                              "S18 stem clean-up",
                              "S19 key-signature final pass",
                              "S20 barline groups",
                              "S21 grace notes",
                              "step",
                              "cancel",
                              "step",
                              "cancel",
                              "S22 octave lines",
                              "step",
                              "cancel",
                              "S23 area collection",
                              "S23 stem painting",
                              "S23 note re-check",
                              "step",
                              "cancel",
                              "S24 dispatcher",
                              "S24 main pass",
                              "S24 note pass",
                              "S24 rest finish",
                              "S24 key-signature finish",
                              "S24 clef finish",
                              "S24 rest marks",
                              "S24 dot marks",
                              "S24 key-signature stems",
                              "S24 claimed key signatures",
                              "S24 mark conflicts",
                              "S24 stave marks",
                              "step",
                              "cancel",
                              "S25 barlines and arpeggios",
                              "S26 long symbols",
                              "S27 fingering candidates",
                              "S28 fingering arbitration",
                              "step",
                              "cancel",
                              "S29 segment index",
                              "S30 classifier pass",
                              "S31 apply",
                              "S31.1 barlines",
                              "S31.2 key signatures",
                              "S31.3 time signatures",
                              "S31.4 clefs",
                              "S31.5 beams",
                              "S31.6 stems",
                              "S31.7 rests",
                              "S31.8 arpeggios",
                              "S31.9 pedal ped",
                              "S31.10 pedal star",
                              "S31.11 pp",
                              "S31.12 p",
                              "S31.13 mp",
                              "S31.14 fp",
                              "S31.15 mf",
                              "S31.16 f",
                              "S31.17 ff",
                              "S31.18 long symbols",
                              "S31.19 jumps",
                              "S31.20 multi-measure rests",
                              "S31.21 grace notes",
                              "S31.22 measure repeats",
                              "S31.23 long pedals",
                              "S31.24 octave lines",
                              "S31.25 trills",
                              "S31.26 fingerings",
                              "step",
                              "S32 clean-up"})
        t.emplace_back(stage);
    return t;
}

// Every collection of the hub is empty.
void ExpectHubEmpty(CPageRecognizer& recognizer) {
    CLocPageHub& hub = recognizer.GetHub();
    for (const CLocMgr* manager : hub.GetManagers())
        EXPECT_EQ(manager->GetCount(), 0);
    EXPECT_EQ(hub.GetArpeggioTable().GetCount(), 0);
    EXPECT_EQ(hub.GetDigitList().GetCount(), 0);
    EXPECT_EQ(hub.GetStaveCount(), 0);
    EXPECT_EQ(hub.GetCreatedCount(), 0);
    EXPECT_FALSE(hub.IsThinStemPage());
    EXPECT_EQ(hub.GetClassifier(), nullptr);
    EXPECT_EQ(hub.GetPageResult(), nullptr);
    EXPECT_EQ(hub.GetSavedPage(), nullptr);
    EXPECT_EQ(recognizer.GetSymbolPassBuffers(), nullptr);
}

// The recognition rectangle of every bar column's first measure.
std::vector<std::array<int32_t, 5>> MeasureRects(const CScore& score) {
    std::vector<std::array<int32_t, 5>> rects;
    const CSystemManager* grid = score.GetPart(0)->GetSystemManager();
    for (int c = 0; c < grid->GetSystemCount(); ++c) {
        const tagRecogRect r = grid->GetSystem(c)->GetMeasure(0)->GetRecognitionRect();
        rects.push_back({r.page, r.left, r.top, r.right, r.bottom});
    }
    return rects;
}

// The rests of the score's measures, in order: (note value, left of the recognised box).
std::vector<std::array<int, 2>> RestsOfScore(const CScore& score) {
    std::vector<std::array<int, 2>> rests;
    const CSystemManager* grid = score.GetPart(0)->GetSystemManager();
    for (int c = 0; c < grid->GetSystemCount(); ++c)
        for (int m = 0; m < grid->GetSystem(c)->GetMeasureCount(); ++m) {
            const CMeasure* measure = grid->GetSystem(c)->GetMeasure(m);
            for (int i = 0; i < measure->GetChunkCount(); ++i) {
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
                for (int slot = 0; event != nullptr && slot < 4; ++slot)
                    if (const auto* rest = dynamic_cast<const CRestChunk*>(event->GetVoiceChunk(slot)))
                        rests.push_back({rest->GetNoteValue(), int(rest->GetRecogRect().left)});
            }
        }
    return rests;
}

} // namespace

TEST(SymbolPass, StagesRunInTheirOrderWithEveryStepAndCancelTest) {
    CDrivenPage page(TwoSystemPage());
    // The working memory is there while the stages run: three columns more than the barlines.
    size_t mainBlock = 0;
    int largest = -1;
    bool released = true;
    page.recorder.onBegin = [&](const std::string& name) {
        if (name == "S31 apply" && page.recognizer.GetSymbolPassBuffers() != nullptr) {
            mainBlock = page.recognizer.GetSymbolPassBuffers()->mainBlock.size();
            released = page.recognizer.GetSymbolPassBuffers()->IsReleased();
            largest = page.recognizer.GetLargestBarlineCount(*page.result);
        }
    };
    CProgressDlg progress;
    EXPECT_EQ(page.Drive(&progress), 1);
    EXPECT_TRUE(page.notifier.messages.empty());
    EXPECT_EQ(page.recorder.events, ExpectedTrace(2));
    EXPECT_EQ(page.recorder.cancelTests, 12);
    EXPECT_FALSE(released);
    // Five barlines per stave: the opening one and the four measure ends.
    EXPECT_EQ(largest, 5);
    EXPECT_EQ(mainBlock, (5u + 3u) * 7800u);
    ExpectHubEmpty(page.recognizer);
    // The barline manager's items became the bar columns: four measures per system.
    EXPECT_EQ(MeasureRects(page.score).size(), 8u);
}

TEST(SymbolPass, ACancelAtAnyCancelTestSkipsTheRestAndCleansUp) {
    const TInkPage ink = TwoSystemPage();
    for (int k = 1; k <= 12; ++k) {
        SCOPED_TRACE(k);
        CDrivenPage page(ink);
        CProgressDlg progress;
        page.recorder.onCancelTest = [&](int count) {
            if (count == k)
                progress.Cancel();
        };
        bool hubHeldItems = false;
        page.recorder.onBegin = [&](const std::string& name) {
            if (name == "S32 clean-up")
                hubHeldItems = page.recognizer.GetBarlineManager().GetCount() > 0;
        };
        EXPECT_EQ(page.Drive(&progress), 0);
        EXPECT_TRUE(page.notifier.messages.empty());
        EXPECT_EQ(page.recorder.cancelTests, k);
        // Nothing but the clean-up begins after the cancel test that fired.
        const auto fired = std::find(page.recorder.events.rbegin(), page.recorder.events.rend(), "cancel");
        const std::vector<std::string> after(page.recorder.events.rbegin(), fired);
        EXPECT_EQ(after, (std::vector<std::string>{"S32 clean-up"}));
        EXPECT_TRUE(hubHeldItems); // the measure step's barline items were there to be removed
        ExpectHubEmpty(page.recognizer);
    }
}

TEST(SymbolPass, APageRecognisedAgainGivesTheSameScore) {
    const TInkPage ink = TwoSystemPage();
    CDrivenPage fresh(ink);
    ASSERT_EQ(fresh.Drive(), 1);
    CDrivenPage reused(DrawStavePage(MakeStavePage(1275, 1650, 300, 3, 16, 2)));
    ASSERT_EQ(reused.Drive(), 1);
    // The same recogniser on the first page, into a page result of its own.
    CDrivenPage second(ink);
    second.recognizer.SetSymbolPassTrace(nullptr);
    TRecogJob job;
    job.pageImage = second.image.get();
    job.page = 1;
    ASSERT_EQ(reused.recognizer.RecognizePage(job, nullptr, *second.result), 1);
    EXPECT_EQ(MeasureRects(second.score), MeasureRects(fresh.score));
    EXPECT_EQ(MeasureRects(fresh.score).size(), 8u);
}

TEST(SymbolPass, APageWithoutStavesFailsAfterTheClassifierSetUp) {
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    CSymbolPassRecorder recorder;
    recognizer.SetSymbolPassTrace(&recorder);
    CCounterDocument document;
    CScore score;
    score.SetDocument(&document);
    CRecogPageResult result(&score, 0);
    result.CreatePart();
    TRecogJob job;
    EXPECT_EQ(recognizer.RecognizeSymbols(job, result, nullptr), 0);
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"RecognizeSymbols", "1 library", "2 page images", "S32 clean-up"}));
    EXPECT_TRUE(notifier.messages.empty());
    ExpectHubEmpty(recognizer);
}

TEST(SymbolPass, WorkingMemoryThatCannotBeHadFailsThePageWithItsMessage) {
    const TInkPage ink = TwoSystemPage();
    // Five barlines per system's first stave (see the stage-order test): a main block of 8 columns.
    const size_t mainBlock = TSymbolPassBuffers::MainBlockBytes(5);
    const size_t scratch = TSymbolPassBuffers::ScratchBytes(ink.width, ink.height);
    struct Case {
        size_t limit;
        uint32_t text; // 0: the pass runs
    };
    for (const Case c :
         {Case{mainBlock - 1, RecogString::SignsNoMemory},
          Case{mainBlock + scratch - 1, RecogString::ChordsNoMemory}, Case{mainBlock + scratch, 0}}) {
        SCOPED_TRACE(c.text);
        CDrivenPage page(ink);
        page.recognizer.SetSymbolPassMemoryLimit(c.limit);
        CProgressDlg progress;
        EXPECT_EQ(page.Drive(&progress), c.text == 0 ? 1 : 0);
        EXPECT_FALSE(progress.IsCancelled());
        if (c.text == 0) {
            EXPECT_TRUE(page.notifier.messages.empty());
            EXPECT_EQ(MeasureRects(page.score).size(), 8u);
            continue;
        }
        ASSERT_EQ(page.notifier.messages.size(), 1u);
        EXPECT_EQ(page.notifier.messages[0].textId, c.text);
        EXPECT_EQ(page.notifier.messages[0].captionId, RecogString::Error);
        EXPECT_EQ(page.notifier.messages[0].icon, ERecogIcon::Error);
        // Nothing after the buffers ran; the clean-up did.
        const auto buffers = std::find(page.recorder.events.begin(), page.recorder.events.end(), "5 buffers");
        ASSERT_NE(buffers, page.recorder.events.end());
        EXPECT_EQ(std::vector<std::string>(buffers + 1, page.recorder.events.end()),
                  (std::vector<std::string>{"S32 clean-up"}));
        EXPECT_EQ(page.recognizer.GetSymbolPassBuffers(), nullptr);
        ExpectHubEmpty(page.recognizer);
        // No barline became a bar column: each system keeps the one measure it had before the pass.
        EXPECT_EQ(MeasureRects(page.score).size(), 2u);
    }
}

TEST(SymbolPass, WorkingMemoryAndHeadSizeHint) {
    EXPECT_EQ(TSymbolPassBuffers::MainBlockBytes(20), 179400u);
    EXPECT_EQ(TSymbolPassBuffers::MainBlockBytes(0), 3u * 7800u);

    TSymbolPassBuffers buffers;
    buffers.AllocateMainBlock(20);
    buffers.AllocateScratch(1275, 1650);
    EXPECT_EQ(buffers.GetColumnCount(), 23);
    // Column k's words lie in its own 7800 bytes: clef, key and time words, then the records.
    buffers.ClefCode(22, 99) = 7;
    buffers.StartRecord(22, 99)[TSymbolPassBuffers::kParserEndWord] = 9;
    EXPECT_EQ(buffers.mainBlock[22 * 7800 + 2 * 99], 7);
    EXPECT_EQ(buffers.mainBlock[22 * 7800 + 600 + 72 * 99 + 68], 9);
    EXPECT_LE(22u * 7800u + 600u + 72u * 100u, 23u * 7800u);
    EXPECT_EQ(buffers.inkLists.size(), 100u);
    EXPECT_EQ(buffers.aboveLists.size(), 101u);
    EXPECT_EQ(buffers.inkLists[0].End(), 4);
    buffers.Release();
    EXPECT_TRUE(buffers.IsReleased());

    // Five lines at 100 .. 180: h = 80. One line of spacing 20.
    TStave five;
    five.spacing = 20;
    five.sections[0].lineCount = 5;
    for (int i = 0; i < 5; ++i)
        five.sections[0].y[size_t(i)] = 100 + 20 * i;
    EXPECT_EQ(HeadSizeHint(five), std::make_pair(uint8_t(23), uint8_t(25)));
    TStave one;
    one.spacing = 20;
    one.sections[0].lineCount = 1;
    one.sections[0].y[0] = 100;
    EXPECT_EQ(HeadSizeHint(one), std::make_pair(uint8_t(30), uint8_t(25)));
    // Only the low 8 bits are kept.
    TStave large = five;
    for (int i = 0; i < 5; ++i)
        large.sections[0].y[size_t(i)] = 100 + 250 * i;
    const int h = 1000;
    EXPECT_EQ(HeadSizeHint(large).first, uint8_t((((h + 16) >> 5) + ((h + 2) >> 2)) & 0xff));
}

TEST(SymbolPass, DrawnStemsAreStemRecordsAfterTheBandStagesAndBarlinesAreNot) {
    TPageDrawing drawing = MakeStavePage(1275, 1650, 300, 1, 20, 3);
    TInkPage ink = DrawStavePage(drawing);
    const TStaveDrawing& drawn = drawing.staves[0];
    // Stems 3 pixels wide, 3.5 spacings long from the middle line down, away from the barlines (which
    // stand at the quarters of the stave).
    const int width = drawn.right - drawn.left;
    std::vector<int> stems;
    for (int m = 0; m < 4; ++m)
        for (int k : {1, 2})
            stems.push_back(drawn.left + width * m / 4 + width * k / 12);
    for (int x : stems)
        for (int y = drawn.top + 2 * drawn.spacing; y < drawn.top + 2 * drawn.spacing + 70; ++y)
            for (int dx = 0; dx < 3; ++dx)
                ink.ink[size_t(y) * size_t(ink.width) + size_t(x + dx)] = 1;
    CDrivenPage page(ink);
    std::vector<TShortRect> found;
    page.recorder.onBegin = [&](const std::string& name) {
        if (name != "S6 stem widths")
            return;
        CLocStave* stave = page.recognizer.GetHub().GetStave(0);
        ASSERT_NE(stave, nullptr);
        for (int m = 0; m < stave->GetStemCount(); ++m)
            found.push_back(stave->GetStem(m).stemBox);
    };
    ASSERT_EQ(page.Drive(), 1);
    // Each finder hands over what it found; the stem-pair stage reconciles the doubles later.
    EXPECT_GE(found.size(), stems.size());
    EXPECT_LE(found.size(), 2 * stems.size());
    const int unit = 300 / 64;
    for (const TShortRect& r : found)
        EXPECT_TRUE(std::any_of(stems.begin(), stems.end(), [&](int x) {
            return std::abs(r.left - x) <= unit;
        })) << r.left;
    for (int x : stems) {
        SCOPED_TRACE(x);
        const bool near = std::any_of(found.begin(), found.end(), [&](const TShortRect& r) {
            return std::abs(r.left - x) <= unit && std::abs(r.right - (x + 3)) <= unit;
        });
        EXPECT_TRUE(near);
    }
    for (int m = 0; m <= 4; ++m) {
        const int bar = drawn.left + (width - 3) * m / 4;
        SCOPED_TRACE(bar);
        EXPECT_TRUE(std::none_of(found.begin(), found.end(),
                                 [&](const TShortRect& r) { return r.left <= bar + 3 && r.right >= bar; }));
    }
}

TEST(SymbolPass, StemsOfASystemOfOneMeasureAreStemRecords) {
    // A system of one measure has no measure band right of its opening barline: its stems are found in the
    // stave-start area, which reaches to the closing barline, or to the stave's end when none closes it.
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed);
        TPageDrawing drawing = MakeStavePage(1275, 1650, 300, 1, 20, 3);
        drawing.staves[0].barlines = false;
        TInkPage ink = DrawStavePage(drawing);
        const TStaveDrawing& drawn = drawing.staves[0];
        const int bottom = drawn.top + 4 * drawn.spacing + drawn.thickness;
        auto fill = [&](int x0, int y0, int x1, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    ink.ink[size_t(y) * size_t(ink.width) + size_t(x)] = 1;
        };
        fill(drawn.left, drawn.top, drawn.left + 3, bottom);
        if (closed)
            fill(drawn.right - 3, drawn.top, drawn.right, bottom);
        const int width = drawn.right - drawn.left;
        std::vector<int> stems;
        for (int k = 2; k <= 6; ++k)
            stems.push_back(drawn.left + width * k / 8);
        for (int x : stems)
            fill(x, drawn.top + 2 * drawn.spacing, x + 3, drawn.top + 2 * drawn.spacing + 70);
        CDrivenPage page(ink);
        std::vector<TShortRect> found;
        page.recorder.onBegin = [&](const std::string& name) {
            if (name != "S6 stem widths")
                return;
            CLocStave* stave = page.recognizer.GetHub().GetStave(0);
            ASSERT_NE(stave, nullptr);
            for (int m = 0; m < stave->GetStemCount(); ++m)
                found.push_back(stave->GetStem(m).stemBox);
        };
        ASSERT_EQ(page.Drive(), 1);
        const int unit = 300 / 64;
        for (int x : stems) {
            SCOPED_TRACE(x);
            EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const TShortRect& r) {
                return std::abs(r.left - x) <= unit && std::abs(r.right - (x + 3)) <= unit;
            }));
        }
    }
}

TEST(SymbolPass, OddStavesAndPagesGoThroughEveryStep) {
    // One-line and six-line staves, a stave cut off by the page's right edge, and a noisy page with notes:
    // every page ends, the hub is emptied (the sanitizers watch the tables' caps).
    std::vector<TInkPage> pages;
    TPageDrawing odd = MakeStavePage(1275, 1650, 300, 3, 20, 3);
    odd.staves[0].lineCount = 1;
    odd.staves[1].lineCount = 6;
    odd.staves[2].right = 1275;
    pages.push_back(DrawStavePage(odd));
    TPageDrawing noisy = MakeStavePage(1275, 1650, 300, 5, 16, 2);
    noisy.noise = 0.05;
    noisy.notes = true;
    pages.push_back(DrawStavePage(noisy));
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        CDrivenPage page(pages[p]);
        page.Drive();
        EXPECT_EQ(page.recorder.events.back(), "S32 clean-up");
        ExpectHubEmpty(page.recognizer);
    }
}

TEST(SymbolPass, HostilePagesGoThroughTheNoteStages) {
    // Pages no score looks like: blank, all black, noise alone, 36 staves, staves and notes touching every
    // page edge, a stave crowded with more strokes than its stem table holds, and staves of spacing 1 and 2.
    // Each runs to its end and leaves the hub empty; the sanitizers watch every read and every cap.
    std::vector<std::pair<const char*, TInkPage>> pages;
    TInkPage blank = DrawStavePage(MakeStavePage(1275, 1650, 300, 0, 20, 3));
    pages.emplace_back("blank", blank);
    TInkPage black = blank;
    std::fill(black.ink.begin(), black.ink.end(), uint8_t(1));
    pages.emplace_back("all black", black);
    TPageDrawing noise = MakeStavePage(1275, 1650, 300, 0, 20, 3);
    noise.noise = 0.3;
    pages.emplace_back("noise", DrawStavePage(noise));
    TPageDrawing many = MakeStavePage(2550, 3300, 300, 36, 9, 1);
    many.notes = true;
    pages.emplace_back("36 staves", DrawStavePage(many));
    TPageDrawing edges = MakeStavePage(1275, 1650, 300, 3, 20, 3);
    edges.notes = true;
    edges.staves.front().top = 0;
    edges.staves.back().top = 1650 - 4 * 20 - 3;
    for (TStaveDrawing& stave : edges.staves) {
        stave.left = 0;
        stave.right = 1275;
    }
    pages.emplace_back("edges", DrawStavePage(edges));
    TPageDrawing crowded = MakeStavePage(1275, 1650, 300, 2, 20, 3);
    TInkPage crowdedInk = DrawStavePage(crowded);
    const TStaveDrawing& first = crowded.staves.front();
    for (int x = first.left + 60; x + 1 < first.right; x += 3)
        for (int y = first.top - 30; y < first.top + 4 * first.spacing + 30; ++y)
            crowdedInk.ink[size_t(y) * size_t(crowdedInk.width) + size_t(x)] = 1;
    pages.emplace_back("crowded", crowdedInk);
    for (int spacing : {1, 2}) {
        TPageDrawing tiny = MakeStavePage(1275, 1650, 300, 4, spacing, 1);
        tiny.notes = true;
        pages.emplace_back(spacing == 1 ? "spacing 1" : "spacing 2", DrawStavePage(tiny));
    }
    for (const auto& [name, ink] : pages) {
        SCOPED_TRACE(name);
        CDrivenPage page(ink);
        page.Drive();
        ExpectHubEmpty(page.recognizer);
    }
}

TEST(SymbolPass, HostileBeamPagesGoThroughTheNoteStages) {
    // Beams no engraver draws: 33 stems under one beam, stems with beams at both ends, a beam at 45 degrees,
    // a vertical bar, a beam running off the page's right edge, long strokes touching stems, more than a
    // thousand ledger-line dashes above a stave and marks cut by the page's top edge. The beam groups' caps
    // and every band and box clipped to the page are what the sanitizers watch here.
    TPageDrawing drawing = MakeStavePage(1275, 1650, 300, 3, 20, 3);
    TInkPage ink = DrawStavePage(drawing);
    const auto fill = [&ink](int left, int top, int right, int bottom) {
        for (int y = std::max(top, 0); y < std::min(bottom, ink.height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, ink.width); ++x)
                ink.ink[size_t(y) * size_t(ink.width) + size_t(x)] = 1;
    };
    const TStaveDrawing& first = drawing.staves[0];
    const int bottom = first.top + 4 * first.spacing;
    // 33 stems 24 apart under one beam, each with a head, and a second beam under their feet.
    for (int k = 0; k < 33; ++k) {
        const int x = first.left + 40 + 24 * k;
        fill(x, first.top - 60, x + 3, bottom + 60);
        fill(x - 16, bottom + 50, x, bottom + 64);
    }
    fill(first.left + 40, first.top - 60, first.left + 40 + 24 * 32 + 3, first.top - 50);
    fill(first.left + 40, bottom + 70, first.left + 40 + 24 * 32 + 3, bottom + 80);
    const TStaveDrawing& second = drawing.staves[1];
    // A 45-degree beam between two stems, a vertical bar and a beam off the right edge.
    for (int d = 0; d < 80; ++d)
        fill(second.left + 100 + d, second.top - 40 + d, second.left + 101 + d, second.top - 30 + d);
    fill(second.left + 100, second.top - 40, second.left + 103, second.top + 90);
    fill(second.left + 400, second.top - 80, second.left + 412, second.top + 160);
    fill(ink.width - 200, second.top - 50, ink.width + 10, second.top - 40);
    fill(ink.width - 200, second.top - 50, ink.width - 197, second.top + 80);
    // Long strokes touching stems: an underline and a slur-like bar.
    fill(second.left, second.top + 130, second.right, second.top + 134);
    for (int x = second.left + 500; x < second.right; x += 60)
        fill(x, second.top + 40, x + 3, second.top + 134);
    const TStaveDrawing& third = drawing.staves[2];
    // Ledger dashes: rows of short strokes filling the band above the third stave.
    for (int y = third.top - 90; y < third.top - 6; y += 4)
        for (int x = third.left + 10; x + 8 < third.right; x += 12)
            fill(x, y, x + 8, y + 2);
    // Marks cut by the page's top edge, over stems of the first stave.
    for (int x = first.left + 40; x < first.left + 400; x += 48) {
        fill(x - 6, 0, x + 6, 6);
        fill(x - 10, 0, x + 10, 3);
    }
    CDrivenPage page(ink);
    page.Drive();
    EXPECT_EQ(page.recorder.events.back(), "S32 clean-up");
    ExpectHubEmpty(page.recognizer);
}

TEST(SymbolPass, EngravedPagesGiveTheSameBarColumnsOnAFreshAndAUsedRecogniser) {
    // Each engraved page on a recogniser of its own and on one that has just recognised the other pages.
    CRecordingNotifier usedNotifier;
    CPageRecognizer used(usedNotifier);
    for (const char* name : {"engraved-melody-300dpi.tif", "engraved-piano-300dpi.tif",
                             "engraved-melody-200dpi.tif", "engraved-melody-300dpi.tif"}) {
        SCOPED_TRACE(name);
        ImageShell* shell =
            LoadImages(std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / name, nullptr);
        ASSERT_NE(shell, nullptr);
        PageImage* image = GetShellImage(shell, 0);
        Invert(image);
        std::vector<std::vector<std::array<int32_t, 5>>> rects;
        for (int pass = 0; pass < 2; ++pass) {
            CCounterDocument document;
            CScore score;
            score.SetDocument(&document);
            CRecogPageResult result(&score, 0);
            result.CreatePart();
            CRecordingNotifier notifier;
            CPageRecognizer fresh(notifier);
            TRecogJob job;
            job.pageImage = image;
            job.page = 1;
            EXPECT_EQ((pass == 0 ? fresh : used).RecognizePage(job, nullptr, result), 1);
            rects.push_back(MeasureRects(score));
        }
        EXPECT_EQ(rects[0], rects[1]);
        // More bar columns than systems: the measures of every system.
        EXPECT_GT(rects[0].size(), 6u);
        FreeShell(shell);
    }
    EXPECT_TRUE(usedNotifier.messages.empty());
}

TEST(SymbolPass, AFiledSegnoReachesTheScoreOnItsNearestBarline) {
    TPageDrawing drawing = MakeStavePage(1275, 1650, 300, 1, 20, 3);
    TInkPage ink = DrawStavePage(drawing);
    const TStaveDrawing& drawn = drawing.staves[0];
    // A ring 2 spacings wide above the stave, just right of the barline at the stave's first quarter.
    const int bar = drawn.left + (drawn.right - drawn.left - 3) / 4;
    const int x0 = bar + 12, y0 = drawn.top - 70;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int d = (2 * x - 39) * (2 * x - 39) + (2 * y - 39) * (2 * y - 39);
            if (d <= 1600 && d >= 1024)
                ink.ink[size_t(y0 + y) * size_t(ink.width) + size_t(x0 + x)] = 1;
        }
    // A jump-sign classifier that calls every picture a segno; the barlines' boxes fail its size tests.
    const std::vector<std::byte> segno = ConstantScores({0.0, 1.0, 0.0}, {'C', 'S', '0'}).Bytes();
    const std::vector<std::byte> none;
    // The block the recogniser's hub holds, and the run's table source (none, or one whose nets have no
    // table and whose jump-sign block is given): a run's source decides over the hub's own block.
    struct SCase {
        const char* name;
        const std::vector<std::byte>* hubBlock;
        const std::vector<std::byte>* sourceBlock; // null: the run has no table source
        int segnos;
    };
    for (const SCase& c :
         {SCase{"the hub's block", &segno, nullptr, 1}, SCase{"a source without a block", &segno, &none, 0},
          SCase{"the source's block", &none, &segno, 1}}) {
        SCOPED_TRACE(c.name);
        CDrivenPage page(ink);
        page.recognizer.GetHub().SetJumpSignTable(*c.hubBlock);
        if (c.sourceBlock == nullptr) {
            ASSERT_EQ(page.Drive(), 1);
        } else {
            auto tables = std::make_shared<net_test_tables::CNetTableSet>();
            tables->linearTables.emplace(std::string(CJumpSignClassifier::kTableName), *c.sourceBlock);
            ASSERT_EQ(page.DriveWithClassifier(tables), 1);
        }

        const CSystemManager* grid = page.score.GetPart(0)->GetSystemManager();
        // Each column's left barline, and the last column's right one, once.
        int segnos = 0;
        for (int column = 0; column < grid->GetSystemCount(); ++column) {
            const CSystem* system = grid->GetSystem(column);
            ASSERT_NE(system->GetLeftBarline(), nullptr);
            if (system->GetLeftBarline()->FindJumpOfKind(CJumpChunk::KindSegno) != nullptr) {
                ++segnos;
                // The column that starts at the barline: the ring lies in its first half.
                EXPECT_NEAR(system->GetMeasure(0)->GetRecognitionRect().left, bar, 10);
            }
        }
        const CSystem* last = grid->GetSystem(grid->GetSystemCount() - 1);
        EXPECT_EQ(last->GetRightBarline()->FindJumpOfKind(CJumpChunk::KindSegno), nullptr);
        EXPECT_EQ(segnos, c.segnos);
    }
}

TEST(SymbolPass, ClassifiedRestsOfTheCandidateListReachTheScoreAndTheExport) {
    TPageDrawing drawing = MakeStavePage(1275, 1650, 300, 1, 20, 3);
    TInkPage ink = DrawStavePage(drawing);
    const TStaveDrawing& drawn = drawing.staves[0];
    // A quarter rest's block, 14 x 36, inside the stave in the middle of its second measure (the barlines
    // stand at the quarters).
    const int width = drawn.right - drawn.left;
    const TBox rest{drawn.left + width * 3 / 8, drawn.top + 4, 14, 36};
    for (int y = rest.y; y < rest.y + rest.height; ++y)
        for (int x = rest.x; x < rest.x + rest.width; ++x)
            ink.ink[size_t(y) * size_t(ink.width) + size_t(x)] = 1;
    // The musical-symbols net calls every box a quarter rest (class 114) for sure; the other nets have no
    // table.
    auto tables = std::make_shared<net_test_tables::CNetTableSet>();
    const sagacor::MusicalSymbolsNet net(false);
    tables->Add(net, net_test_tables::MakeConstantAnswerTable(net, 114, 0.6f));

    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver);
        CDrivenPage page(ink);
        // The candidate list as the dispatcher stage hands it over, made to hold the rest's box alone or
        // nothing.
        page.recorder.onLeftoverBoxes = [&](std::vector<TBox>& boxes) {
            boxes.clear();
            if (handedOver)
                boxes.push_back(rest);
        };
        ASSERT_EQ(page.DriveWithClassifier(tables), 1);
        const std::vector<std::array<int, 2>> rests = RestsOfScore(page.score);
        if (!handedOver) {
            // Without candidates the pass enters nothing, whatever the net would answer.
            EXPECT_TRUE(rests.empty());
            continue;
        }
        ASSERT_EQ(rests.size(), 1u);
        EXPECT_EQ(rests[0][0], 4); // a quarter
        EXPECT_NEAR(rests[0][1], rest.x, 2);

        const std::filesystem::path path =
            std::filesystem::path(::testing::TempDir()) / "quillora-classified-rest.musicxml";
        std::string message;
        ASSERT_TRUE(ExportScoreAsMusicXml(&page.score, path, nullptr, message)) << message;
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        std::filesystem::remove(path);
        const std::string xml = text.str();
        const size_t at = xml.find("<rest");
        ASSERT_NE(at, std::string::npos);
        // The rest's note element gives its type before the next note begins.
        const size_t type = xml.find("<type>quarter</type>", at);
        ASSERT_NE(type, std::string::npos);
        EXPECT_LT(type, xml.find("<note", at));
        EXPECT_EQ(xml.find("<rest", at + 1), std::string::npos);
    }
}
