// Texts on Letter pages through the recording backend: a braced two-staff part of eight printed systems with
// a title, composer and part names, four verses under every one of its 96 events, 50 two-line text symbols
// and 20 guitar chords with a barre and a base fret. Measuring every text for layout and drawing the first
// page are timed on their own, and so is hit-testing a line of 10,000 characters.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "midi/model/MidiInstrumentList.h"
#include "platform/RecordingDrawContext.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/TextDataDrawer.h"
#include "score/model/BarlineChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/TextChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpMeasureChunkIns.h"

namespace {

constexpr int kColumns = 24; // three to a line
constexpr int kEventsPerMeasure = 4;
// With 24 columns of 4 events this makes 384 lyrics.
constexpr int kVerses = 4;
// At most three go into a measure of the lower staff: columns 0 to 15 take 48, column 16 takes the
// last two and the rest get none.
constexpr int kTextSymbols = 50;
constexpr int kGuitarChords = 20;

class CTextBenchDocument : public CDocumentContext {
public:
    CTextBenchDocument() : instruments(&counter), score(std::make_unique<CScore>()) {
        // The settings are filled before the score gets this document, since GetSettings hands
        // them out from then on.
        settings.CreatePreferenceSet(false);
        settings.AddInt(8240, false, 0);
        settings.AddInt(8247, false, 0);
        RegisterTextSymbolSettings(settings);
        score->SetDocument(this);
        score->SetTitleAndComposer("Four verses", "Benchmark");
        // The part is filled while held here and knows its score from the start; AddPart takes it
        // over only once all its columns are in place.
        auto part = std::make_unique<CPart>(1);
        part->SetScore(score.get());
        part->SetParamDirect(CPart::ParamShowTitle, 1);
        part->SetParamDirect(CPart::ParamShowComposer, 1);
        CSystemManager* grid = part->GetSystemManager();
        grid->CreateStaff(0, 0, 0);
        grid->CreateStaff(0, 0, 1);
        grid->GetStaff(0)->SetNameText("Voice");
        grid->GetStaff(1)->SetNameText("Piano");
        // Chunk ids are counted here and not drawn from counter. Each is raised before use, so the
        // 166 chunks get 1000001 to 1000166, and a new chunk is found again by the id just given.
        int32_t id = 1000000;
        int texts = 0;
        for (int c = 0; c < kColumns; ++c) {
            CSystem* system = grid->InsertSystemAt(c, 20000, CBarlineChunk::TypeSingle);
            for (int s = 0; s < 2; ++s) {
                CMeasure* measure = system->GetMeasure(s);
                measure->SetVisibleDirect(true);
                measure->SetParamDirect(CMeasure::ParamDistanceAbove, 1500);
                // The upper staff gets 6000 below it, against 1500 for the lower one, as the four
                // verses stand there.
                measure->SetParamDirect(CMeasure::ParamDistanceBelow, s == 0 ? 6000 : 1500);
            }
            CMeasure* treble = system->GetMeasure(0);
            for (int e = 0; e < kEventsPerMeasure; ++e) {
                // The four events stand at 0x1000, 0x2C00, 0x4800 and 0x6400 in the measure.
                CreateMeasureChunk(MakeTag("vert"), ++id, treble, 0x1000 + e * 0x1C00, 0);
                auto* event = dynamic_cast<CVerticalEventChunk*>(treble->FindChunkById(id));
                // Events 0 and 2 get a hyphen and events 1 and 3 a space, alike in all four
                // verses.
                for (int verse = 0; verse < kVerses; ++verse)
                    event->SetLyric(CVeLyric("syl", e % 2 ? ' ' : '-', verse), verse);
            }
            // The first 20 of the 24 columns get a chord, at 0x3000, a little after the second
            // event.
            if (c < kGuitarChords) {
                CreateMeasureChunk(CGuitarChordChunk::kTag, ++id, treble, 0x3000, 0);
                CGuitarChordData chord;
                chord.root = 6; // A
                SetChordField(chord.quality, "m");
                SetChordField(chord.extension1, "7");
                chord.geometry = 0x65;
                chord.baseFret = 3;
                chord.strings[0] = 0x5191; // a finger and a barre to string 5 on fret 1
                chord.strings[1] = 0x0013;
                chord.strings[2] = 0x0010;
                chord.strings[3] = 0x0020;
                dynamic_cast<CGuitarChordChunk*>(treble->FindChunkById(id))->SetDescription(chord, 0);
            }
            for (int t = 0; t < 3 && texts < kTextSymbols; ++t, ++texts) {
                // The texts stand at 0x800, 0x3000 and 0x5800, in the lower staff's measure.
                CreateMeasureChunk(CTextChunk::kTag, ++id, system->GetMeasure(1), 0x800 + t * 0x2800, 0);
                CTextData text;
                text.SetLines({"espressivo", "poco a poco"});
                dynamic_cast<CTextChunk*>(system->GetMeasure(1)->FindChunkById(id))->SetTextData(text);
            }
        }
        score->AddPart(std::move(part));
        // The texts are measured before the layout, which needs their extents.
        score->UpdateTextExtents(measurer);
        score->Relayout(nullptr);
    }
    // The score keeps a pointer to this document, so it goes while the settings, instruments and
    // counter are still alive.
    ~CTextBenchDocument() override { score.reset(); }

    CScore* GetScore() override { return score.get(); }
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    IPropertiesOwner* GetSettings() override { return &settings; }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    // The members are built in this order: instruments takes the counter's address, and the score
    // comes last.
    ObjectIdCounter counter{0};
    IPropertiesOwner settings;
    CMidiInstrumentList instruments;
    CRecordingDrawContext measurer;
    std::unique_ptr<CScore> score;
};

// Built on the first call and shared by the measuring and drawing benchmarks. Both call it before
// their loops, so building the score is not timed.
CTextBenchDocument& Document() {
    static CTextBenchDocument document;
    return document;
}

void BM_MeasureTexts(benchmark::State& state) {
    CTextBenchDocument& document = Document();
    CRecordingDrawContext measurer;
    for (auto _ : state)
        document.score->UpdateTextExtents(measurer);
}
BENCHMARK(BM_MeasureTexts)->Unit(benchmark::kMicrosecond);

void BM_DrawTextPage(benchmark::State& state) {
    CTextBenchDocument& document = Document();
    CScorePainter painter(&document.score->GetTextStyles());
    painter.SetZoom(2.2);
    // The page layouts are collected once, outside the loop, with the zoom already set; the loop
    // times only the drawing of page 0.
    document.score->CollectPageLayouts(painter, kLayoutSingle);
    CRecordingDrawContext dc;
    for (auto _ : state) {
        // Without this the recorded calls would pile up from run to run, and the counters below
        // would grow with the number of iterations instead of describing one page.
        dc.ClearCalls();
        painter.Begin(&dc, false, true);
        document.score->GetPage(0)->Draw(painter, 0, false);
        painter.End();
    }
    // This counts the pages of the whole score, while texts and curves count the calls of the last
    // drawing of page 0.
    state.counters["pages"] = document.score->GetPageCount();
    state.counters["texts"] = double(dc.CountOf(DrawCall::Kind::TextOut));
    state.counters["curves"] = double(dc.CountOf(DrawCall::Kind::Bezier));
}
BENCHMARK(BM_DrawTextPage)->Unit(benchmark::kMicrosecond);

void BM_HitTestLongLine(benchmark::State& state) {
    CRecordingDrawContext dc;
    CETextStyleMgr styles;
    const CTextData text(std::string(10000, 'a'), 0);
    int32_t dx = 0;
    for (auto _ : state) {
        // A new drawer each time, as the editor builds one per mouse event: widths are measured again.
        CTextDataDrawer drawer(dc, text, &styles, 2.2, false);
        int32_t character = 0;
        int32_t line = 0;
        // The point moves on by 7919 and wraps at 160000: 7919, 15838 and so on to 158380, then
        // 6299. The two numbers share no factor, so hits spread over the whole range before a
        // position repeats, and the time does not hang on one spot in the line.
        dx = (dx + 7919) % (10000 * 16);
        drawer.HitTest(dx, 0, character, line);
        benchmark::DoNotOptimize(character);
    }
}
BENCHMARK(BM_HitTestLongLine)->Unit(benchmark::kMicrosecond);

} // namespace
