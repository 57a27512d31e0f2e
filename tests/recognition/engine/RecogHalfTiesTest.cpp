// Ties over a line break, which a page shows as two half arcs: the halves join into one tie between the
// line's last head and the next line's first, on one page or across a page break, and the recognised score
// keeps only ties that saving and loading keep.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/ArcheInfo.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"
#include "score/model/DocumentContext.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/RecognitionFinish.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/engine/StraightStave.h"

namespace {

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// The top line of line n's stave; its lines lie 20 pixels apart.
int LineTop(int line) {
    return 300 + 300 * line;
}

// A 300 dpi page of one-stave systems (lines), each from x 100 to 2400, recognised into its own score.
struct LinesPage {
    CScore score;
    std::unique_ptr<CRecogPageResult> result;

    LinesPage(CDocumentContext* document, int lines) {
        score.SetDocument(document);
        result = std::make_unique<CRecogPageResult>(&score, 0);
        result->CreatePart();
        CPageTemplate pageTemplate;
        pageTemplate.SetSizeFromPixels(2550, 3300, 300);
        result->StartPage(nullptr, 1, pageTemplate, 300);
        TStaveTable table;
        for (int n = 0; n < lines; ++n)
            FillStraightStave(table.staves[size_t(n)], LineTop(n));
        table.staveCount = lines;
        result->BuildMeasures(table);
    }

    // A quarter note on line n at x, its head at staff step (0 the bottom line, one step 10 pixels).
    CNoteChunk* Head(int line, int x, int step) {
        if (!result->SelectStaveByNumber(0, line) || !result->InsertStem(0, x, 4, 0, false, nullptr))
            return nullptr;
        const int y = LineTop(line) + 80 - 10 * step;
        return result->InsertNoteHead(0, step, 0, 0, TPixelRect{x - 10, y - 10, x + 10, y + 10});
    }

    // A flat arc on line n from x0 to x1 at the height of step 4 (a tie's half beside a head).
    CTieChunkData* Half(int line, int x0, int x1) {
        if (!result->SelectStaveByNumber(0, line))
            return nullptr;
        const int y = LineTop(line) + 30;
        CArcheInfo arc;
        arc.leftEnd = {x0, y};
        arc.rightEnd = {x1, y};
        arc.sagging = false;
        arc.box = TPixelRect{x0, y - 8, x1, y};
        int kind = 0;
        if (!result->InsertTieOrSlur(0, arc, true, kind))
            return nullptr;
        EXPECT_EQ(kind, CArcheInfo::kKindTie);
        CTieChunkData* tie = nullptr;
        CStaff* staff = result->GetPart()->GetSystemManager()->GetStaff(0);
        for (int i = 0; i < staff->GetLongChunkCount(); ++i)
            if (auto* found = dynamic_cast<CTieChunkData*>(staff->GetLongChunk(i)))
                tie = found;
        return tie;
    }
};

// A line's last head at x 2000 and the next line's first at x 300; the half arcs beside them.
constexpr int kEndX = 2000, kStartX = 300;
CTieChunkData* EndHalf(LinesPage& page, int line) {
    return page.Half(line, kEndX + 12, kEndX + 120);
}
CTieChunkData* StartHalf(LinesPage& page, int line) {
    return page.Half(line, kStartX - 120, kStartX - 12);
}

std::string Where(const CNoteChunk* note) {
    if (!note)
        return "-";
    const CMeasure* measure = note->GetStem()->GetMeasure();
    return std::to_string(measure->GetSystem()->GetIndex()) + "@" + std::to_string(note->GetPositionWord());
}

// Every tie of the score: its staff, the column and staff position of each head ("-" for none).
std::string DescribeTies(const CScore& score) {
    std::string text;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const std::vector<CStaff*> staves = score.GetPart(p)->GetSystemManager()->GetStaves();
        for (size_t s = 0; s < staves.size(); ++s) {
            for (int i = 0; i < staves[s]->GetLongChunkCount(); ++i) {
                if (const auto* tie = dynamic_cast<const CTieChunkData*>(staves[s]->GetLongChunk(i)))
                    text += std::to_string(s) + ": " + Where(tie->GetStartNote()) + " -> " +
                            Where(tie->GetEndNote()) + "\n";
            }
        }
    }
    return text;
}

// The score's ties as a save to memory and a load give them back.
std::string TiesAfterReload(CScore& score) {
    CZudWriter written;
    EXPECT_TRUE(CScoreFile::SaveZud(score, written, false));
    CCounterDocument document;
    CZudReader reader(written, &document);
    CScore loaded;
    const CScoreFile::SResult result = CScoreFile::LoadZud(loaded, &document, reader);
    EXPECT_TRUE(result.ok) << result.message;
    return DescribeTies(loaded);
}

} // namespace

TEST(RecogHalfTies, HalvesOverALineBreakMakeOneTie) {
    struct Case {
        const char* name;
        bool endHalf, startHalf, startHalfFirst;
    };
    const Case cases[] = {
        {"both halves, the line's end first", true, true, false},
        {"both halves, the next line's start first", true, true, true},
        {"only the half at the line's end", true, false, false},
        {"only the half at the next line's start", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCounterDocument document;
        LinesPage page(&document, 2);
        CNoteChunk* last = page.Head(0, kEndX, 4);
        CNoteChunk* first = page.Head(1, kStartX, 4);
        ASSERT_TRUE(last && first);
        std::vector<CTieChunkData*> made;
        if (c.startHalf && c.startHalfFirst)
            made.push_back(StartHalf(page, 1));
        if (c.endHalf)
            made.push_back(EndHalf(page, 0));
        if (c.startHalf && !c.startHalfFirst)
            made.push_back(StartHalf(page, 1));

        // Every half answers the one tie, which joins the two heads.
        CTieChunkData* tie = last->GetTie(1);
        ASSERT_NE(tie, nullptr);
        for (const CTieChunkData* half : made)
            EXPECT_EQ(half, tie);
        EXPECT_EQ(tie->GetStartNote(), last);
        EXPECT_EQ(tie->GetEndNote(), first);
        EXPECT_EQ(first->GetTie(0), tie);
        const std::string expected = "0: 0@" + std::to_string(last->GetPositionWord()) + " -> 1@" +
                                     std::to_string(first->GetPositionWord()) + "\n";
        EXPECT_EQ(DescribeTies(page.score), expected);
        EXPECT_EQ(TiesAfterReload(page.score), expected);
    }
}

TEST(RecogHalfTies, HalvesWithoutTheirOtherHeadGoWhenTheScoreIsFinished) {
    CCounterDocument document;
    LinesPage page(&document, 2);
    // The next line starts a step higher: no head for either half to join.
    CNoteChunk* last = page.Head(0, kEndX, 4);
    CNoteChunk* first = page.Head(1, kStartX, 5);
    ASSERT_TRUE(last && first);
    CTieChunkData* outgoing = EndHalf(page, 0);
    CTieChunkData* incoming = StartHalf(page, 1);
    ASSERT_TRUE(outgoing && incoming);
    EXPECT_NE(outgoing, incoming);
    EXPECT_EQ(outgoing->GetEndNote(), nullptr);
    EXPECT_EQ(incoming->GetStartNote(), nullptr);

    CScore finished;
    finished.SetDocument(&document);
    finished.AppendPageScore(&page.score, false, false);
    finished.FinishRecognition(TRecognitionFinish{}, nullptr);
    // Nothing is left that a reload would drop.
    EXPECT_EQ(DescribeTies(finished), "");
    EXPECT_EQ(TiesAfterReload(finished), "");
    EXPECT_EQ(last->GetTie(1), nullptr);
    EXPECT_EQ(first->GetTie(0), nullptr);
}

TEST(RecogHalfTies, HalvesOnTwoPagesJoinWhenThePagesAreMerged) {
    for (bool withStartHalf : {true, false}) {
        SCOPED_TRACE(withStartHalf);
        CCounterDocument document;
        LinesPage one(&document, 1);
        LinesPage two(&document, 1);
        CNoteChunk* last = one.Head(0, kEndX, 4);
        CNoteChunk* first = two.Head(0, kStartX, 4);
        ASSERT_TRUE(last && first);
        // Each page keeps its half: the other head is on the other page.
        CTieChunkData* outgoing = EndHalf(one, 0);
        ASSERT_NE(outgoing, nullptr);
        EXPECT_EQ(outgoing->GetEndNote(), nullptr);
        if (withStartHalf) {
            ASSERT_NE(StartHalf(two, 0), nullptr);
        }

        CScore finished;
        finished.SetDocument(&document);
        finished.AppendPageScore(&one.score, false, false);
        finished.AppendPageScore(&two.score, false, false);
        finished.FinishRecognition(TRecognitionFinish{}, nullptr);
        const std::string expected = "0: 0@" + std::to_string(last->GetPositionWord()) + " -> 1@" +
                                     std::to_string(first->GetPositionWord()) + "\n";
        EXPECT_EQ(DescribeTies(finished), expected);
        EXPECT_EQ(TiesAfterReload(finished), expected);
    }
}
