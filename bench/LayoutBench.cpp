// Layout of a generated part of 100 Letter pages (a braced two-staff part, three columns to a line, eight
// lines to a page, three quarter rests in every measure): pagination, building every staff line's items and
// handles, registration of the pages with the painter, and drawing every page through the recording
// backend, each phase timed on its own.

#include <memory>

#include <benchmark/benchmark.h>

#include "midi/model/MidiInstrumentList.h"
#include "platform/RecordingDrawContext.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/BarlineChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/RestChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

constexpr int kPages = 100;
// Works out to 2400 columns. Pagination makes the real page breaks, so the "pages" counter in
// BM_Paginate shows how many pages this yields.
constexpr int kColumns = kPages * 8 * 3;

// Owns the score together with everything the score can ask its document for. Members are built in
// declaration order and destroyed in reverse, so counter must stay ahead of instruments, which
// takes its address while being constructed.
class CBenchDocument : public CDocumentContext {
public:
    CBenchDocument() : instruments(&counter), score(std::make_unique<CScore>()) {
        settings.CreatePreferenceSet(false);
        score->SetDocument(this);
        auto part = std::make_unique<CPart>(1);
        part->SetScore(score.get());
        CSystemManager* grid = part->GetSystemManager();
        grid->CreateStaff(0, 0, 0);
        grid->CreateStaff(0, 0, 1);
        grid->GetStaff(0)->SetGroupFlags(CStaff::GroupBarline | CStaff::GroupBarlineStart |
                                         CStaff::GroupBrace | CStaff::GroupBraceStart);
        grid->GetStaff(1)->SetGroupFlags(CStaff::GroupBarline | CStaff::GroupBarlineEnd | CStaff::GroupBrace |
                                         CStaff::GroupBraceEnd);
        for (int c = 0; c < kColumns; ++c) {
            // The index rises with the loop, so each column goes in behind the one before it.
            CSystem* system = grid->InsertSystemAt(c, 20000, CBarlineChunk::TypeSingle);
            for (int s = 0; s < 2; ++s) {
                CMeasure* measure = system->GetMeasure(s);
                measure->SetVisibleDirect(true);
                measure->SetParamDirect(CMeasure::ParamDistanceAbove, 1500);
                measure->SetParamDirect(CMeasure::ParamDistanceBelow, 1500);
                // The three rests get positions 2048, 12288 and 22528 and onsets 0, 480 and 960,
                // one quarter of 480 ticks apart.
                for (int beat = 0; beat < 3; ++beat)
                    AddRest(*measure, 0x800 + beat * 0x2800, beat * 480);
            }
            // Runs once per column, after the rests of both staves are in.
            system->ComputeEventTimes(false);
        }
        // The plain pointer has to be taken before the move below, which empties the local part.
        // The score owns the part from then on, and the member is only a shortcut to it.
        this->part = part.get();
        score->AddPart(std::move(part));
    }
    // The score goes while the counter, settings and instrument list handed out by this document
    // still exist. The part pointer is invalid from here on.
    ~CBenchDocument() override { score.reset(); }

    // A time slice holding one quarter rest in voice 0.
    void AddRest(CMeasure& measure, int32_t position, int32_t onset) {
        // Both chunks draw their ids from the document's one counter, so no two chunks made here
        // share an id.
        auto event = std::make_unique<CVerticalEventChunk>(TakeNextObjectId(&counter));
        event->SetMeasurePosition(position);
        event->SetOnset(onset);
        auto rest = std::make_unique<CRestChunk>(TakeNextObjectId(&counter), 4);
        rest->SetVoiceIndex(0);
        int32_t slot = 0;
        // Ownership passes to the event only if it accepts the rest. If it declines, the
        // unique_ptr still holds the rest and deletes it on return.
        if (event->TakeVoiceChunk(rest.get(), slot))
            rest.release();
        // The raw pointer hands the event over to the measure; nothing here frees it afterwards.
        measure.AddChunk(event.release());
    }

    CScore* GetScore() override { return score.get(); }
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    IPropertiesOwner* GetSettings() override { return &settings; }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    ObjectIdCounter counter{0};
    IPropertiesOwner settings;
    CMidiInstrumentList instruments;
    std::unique_ptr<CScore> score;
    CPart* part = nullptr;
};

// Built on the first call and then shared by the four benchmarks of this file, so the 2400 columns
// are created once. Callers fetch it ahead of their timed loops to keep that cost out of the
// figures. Changes to the document last: the page layout one benchmark leaves is what the next one
// finds.
CBenchDocument& Document() {
    static CBenchDocument document;
    return document;
}

void BM_Paginate(benchmark::State& state) {
    CBenchDocument& document = Document();
    for (auto _ : state)
        document.part->Paginate(false);
    state.counters["pages"] = document.part->GetPageCount();
}
BENCHMARK(BM_Paginate)->Unit(benchmark::kMillisecond);

// Every printed system is spaced again and every staff line rebuilds its items and handles.
void BM_BuildItems(benchmark::State& state) {
    CBenchDocument& document = Document();
    // Untimed, and needed even though BM_Paginate does the same: a filter may run this benchmark
    // alone, and without pages the loops below would have nothing to visit.
    document.part->Paginate(false);
    for (auto _ : state) {
        for (int p = 0; p < document.part->GetPageCount(); ++p)
            document.part->GetPage(p)->RelayoutLines();
    }
    // Counted once after the timed loop, over each staff line of each page, so the figure
    // describes one complete layout and not the sum over iterations.
    size_t items = 0;
    for (int p = 0; p < document.part->GetPageCount(); ++p) {
        const CScorePage* page = document.part->GetPage(p);
        for (int l = 0; l < page->GetLineCount(); ++l) {
            const CSystemLine* line = page->GetLine(l);
            for (int s = 0; s < line->GetStaffLineCount(); ++s)
                items += line->GetStaffLine(s)->GetMainItems().size() +
                         line->GetStaffLine(s)->GetSystemItems().size();
        }
    }
    state.counters["items"] = double(items);
}
BENCHMARK(BM_BuildItems)->Unit(benchmark::kMillisecond);

void BM_RegisterPages(benchmark::State& state) {
    CBenchDocument& document = Document();
    document.part->Paginate(false);
    CScorePainter painter;
    painter.SetZoom(100);
    for (auto _ : state)
        document.score->CollectPageLayouts(painter, kLayoutVertical);
    state.counters["pages"] = double(painter.GetPages().size());
}
BENCHMARK(BM_RegisterPages)->Unit(benchmark::kMillisecond);

void BM_DrawPages(benchmark::State& state) {
    CBenchDocument& document = Document();
    document.part->Paginate(false);
    CScorePainter painter;
    painter.SetZoom(100);
    // Registration is done once ahead of the loop, so only the drawing is timed.
    document.score->CollectPageLayouts(painter, kLayoutVertical);
    CRecordingDrawContext dc;
    for (auto _ : state) {
        // Dropping the previous round's calls keeps the recording from growing with the iteration
        // count, and leaves the "calls" counter with those of the last round alone.
        dc.ClearCalls();
        painter.Begin(&dc, false, true);
        document.score->DrawPages(painter, false);
        painter.End();
    }
    state.counters["calls"] = double(dc.GetCalls().size());
}
BENCHMARK(BM_DrawPages)->Unit(benchmark::kMillisecond);

} // namespace
