// The engraved note pages and Sample Pages 1, 2 and 5 recognised by one worker and by two: every page score
// comes out the same, chunk by chunk, whichever worker took the page. Under the ThreadSanitizer tree this is
// the recognition of real pages with the note stages on two workers at once.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ProgressDlg.h"
#include "recognition/engine/RecogList.h"
#include "recognition/engine/RecogManager.h"
#include "recognition/engine/RecogPageResult.h"
#include "score/model/DocumentContext.h"
#include "score/model/MeasureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/EngravedPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"

namespace fs = std::filesystem;

namespace {

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

std::vector<fs::path> FixturePages() {
    const fs::path data = fs::path(QUILLORA_TEST_DATA) / "recognition";
    return {data / "notes-unbeamed.tif",
            data / "notes-voices.tif",
            data / "notes-grace.tif",
            data / "beams-groups.tif",
            data / "beams-piano.tif",
            data / "ledger-heads.tif",
            data / "marks-at-heads.tif",
            data / "rests-all.tif",
            data / "whole-notes.tif",
            data / "small-symbols.tif",
            fs::path(QUILLORA_SAMPLES) / "Sample Page 1.tif",
            fs::path(QUILLORA_SAMPLES) / "Sample Page 2.tif",
            fs::path(QUILLORA_SAMPLES) / "Sample Page 5.tif"};
}

// A page score as text: per part, column and staff, every chunk's tag and position, then the measure's
// chords (value, dots, stem, grace mark, heads with accidentals, stave offsets and sides).
std::string DescribePageScore(const CScore& score) {
    std::ostringstream out;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* grid = score.GetPart(p)->GetSystemManager();
        for (int c = 0; c < grid->GetSystemCount(); ++c) {
            const CSystem* column = grid->GetSystem(c);
            for (int m = 0; m < column->GetMeasureCount(); ++m) {
                const CMeasure* measure = column->GetMeasure(m);
                out << "part " << p << " column " << c << " staff " << m << ":";
                for (int i = 0; i < measure->GetChunkCount(); ++i) {
                    const uint32_t tag = measure->GetChunk(i)->GetTag();
                    out << ' ' << char(tag >> 24) << char(tag >> 16) << char(tag >> 8) << char(tag) << '@'
                        << measure->GetChunk(i)->GetPosition();
                }
                std::vector<engraved::TFoundChord> chords;
                engraved::CollectMeasureChords(*measure, 1, m + 1, c + 1, chords);
                // Beams by their order of first use in the measure, so the words compare between runs.
                std::vector<const void*> beams;
                for (const engraved::TFoundChord& chord : chords) {
                    out << "\n  "
                        << engraved::ChordWord(chord.order, chord.noteValue, chord.dots, chord.down,
                                               chord.grace, chord.heads)
                        << " sides";
                    for (int side : chord.sides)
                        out << ' ' << side;
                    if (chord.beam != nullptr) {
                        auto at = std::find(beams.begin(), beams.end(), chord.beam);
                        if (at == beams.end())
                            at = beams.insert(beams.end(), chord.beam);
                        out << " beam " << (at - beams.begin());
                    }
                    for (const engraved::TExpectedMark& mark : chord.marks)
                        out << " mark " << int(mark.kind) << (mark.above ? '^' : '_');
                }
                out << "\n";
            }
        }
    }
    return out.str();
}

// Recognises every fixture page on the given number of workers; the page scores described, in page order
// (the workers take the jobs and add their page results under one lock, in list order).
std::vector<std::string> RecognisePages(int workers, std::string& problems) {
    CRecogList list;
    for (const fs::path& page : FixturePages()) {
        list.AddItem(std::make_unique<CRecogItem>(page.stem().string(), 0, std::make_unique<CRecogList>()));
        list.AddItem(std::make_unique<CRecogItem>(page.string(), 1, nullptr));
    }
    CCounterDocument document;
    CScore score;
    score.SetDocument(&document);
    CRecordingNotifier notifier;
    CWindowlessProgress windowless(5);
    CProgressDlg::SetWindowFactory(&windowless);
    CRecogManager manager(&score, &list, 0);
    manager.SetNotifier(&notifier);
    std::vector<std::string> pages;
    CMultithreadProgressDlg dialog(
        workers, list.GetCount(),
        [&](CMultithreadProgressDlg& d, void*) {
            if (!manager.RecognizeAllPages(d))
                return 0;
            CRecogResultList& results = manager.GetResults();
            for (int i = 0; i < results.GetCount(); ++i)
                pages.push_back(DescribePageScore(*results.GetResult(i)->GetScore()));
            return 1;
        },
        nullptr);
    if (dialog.Run() == 0)
        problems += "the run failed on " + std::to_string(workers) + " workers\n";
    CProgressDlg::SetWindowFactory(nullptr);
    for (const TRecogMessage& message : notifier.messages)
        problems +=
            "message " + std::to_string(message.textId) + " on " + std::to_string(workers) + " workers\n";
    return pages;
}

} // namespace

TEST(EngravedPagesWorkers, OneAndTwoWorkersGiveTheSamePageScores) {
    for (const fs::path& page : FixturePages())
        ASSERT_TRUE(fs::exists(page)) << page;
    std::string problems;
    const std::vector<std::string> one = RecognisePages(1, problems);
    const std::vector<std::string> two = RecognisePages(2, problems);
    EXPECT_EQ(problems, "");
    ASSERT_EQ(one.size(), FixturePages().size());
    ASSERT_EQ(two.size(), one.size());
    for (size_t p = 0; p < one.size(); ++p) {
        SCOPED_TRACE(FixturePages()[p].filename().string());
        EXPECT_NE(one[p].find("part 0 column 0 staff 0:"), std::string::npos) << "the page has measures";
        EXPECT_EQ(two[p], one[p]);
    }
}
