// Score objects made from recognised symbols: rests on their lines, barlines splitting columns, jumps,
// clefs, time signatures, tuplets and chords, hairpins, octave lines and pedal lines, on a page result built
// from a one-stave system.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/ArcheInfo.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/JumpChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"
#include "tests/recognition/engine/OneStaveResultPage.h"
#include "tests/recognition/engine/StraightStave.h"
#include "tests/recognition/engine/TwoSystemResultPage.h"

namespace {

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// One system of one five-line stave, lines at 300, 320, ... 380 from x 100 to 2400, on a 300 dpi page
// (30.48 page units per pixel), with cursor 0 on the stave; with ossia, an ossia stave over the same stretch
// above it.
struct Page : TOneStaveResultPage {
    explicit Page(bool ossia = false) {
        if (ossia) {
            TStaveTable table;
            FillStraightStave(table.staves[0], 300);
            table.staveCount = 1;
            table.staves[0].ossiaWord = 1;
            result->BuildOssias(table);
        }
        EXPECT_TRUE(result->SelectStaveByNumber(0, 0));
    }
    CSystemManager* Grid() const { return result->GetPart()->GetSystemManager(); }
    // The finishing join of note-less signature columns, in one transaction as recognition runs it.
    void MergeSignatureColumns() {
        COperationTransaction transaction(&document, nullptr, &document.counter);
        transaction.SetOverrideScore(&score);
        transaction.Begin(0);
        Grid()->MergeSignatureColumns(&transaction);
        transaction.End();
    }
};

TPixelRect Box(int left, int top, int right, int bottom) {
    return TPixelRect{left, top, right, bottom};
}

// A quarter chord at x with one head at staff step (0 the bottom line, y 380; one step is 10 pixels).
CNoteChunk* HeadAt(Page& page, int x, int step) {
    if (!page.result->InsertStem(0, x, 4, 0, false, nullptr))
        return nullptr;
    const int y = 380 - 10 * step;
    return page.result->InsertNoteHead(0, step, 0, 0, Box(x - 10, y - 10, x + 10, y + 10));
}

// An arc from (x0, y0) to (x1, y1) whose curve reaches `depth` pixels below (sagging) or above its ends.
CArcheInfo Arc(int x0, int y0, int x1, int y1, int depth, bool sagging) {
    CArcheInfo arc;
    arc.leftEnd = {x0, y0};
    arc.rightEnd = {x1, y1};
    arc.sagging = sagging;
    const int top = std::min(y0, y1), bottom = std::max(y0, y1);
    arc.box = sagging ? Box(x0, top, x1, bottom + depth) : Box(x0, top - depth, x1, bottom);
    return arc;
}

// The staff of the page's only stave.
CStaff* StaffOf(const Page& page) {
    return page.Column(0)->GetMeasure(0)->GetStaff();
}

// "column@position" of a marker or step.
std::string Where(const CMeasureChunk* chunk) {
    if (!chunk || !chunk->GetMeasure())
        return "-";
    return std::to_string(chunk->GetMeasure()->GetSystem()->GetIndex()) + "@" +
           std::to_string(chunk->GetPosition());
}

// Every spanning symbol of the staff with what the recogniser set: tag, type, base pitch, main property,
// markers and pedal steps.
std::string DescribeSpans(const CStaff* staff) {
    std::string text;
    for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
        const CLongChunkData* data = staff->GetLongChunk(i);
        const uint32_t tag = data->GetTag();
        text += std::string{char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
        text += " type " + std::to_string(data->GetType()) + " pitch " + std::to_string(data->GetBasePitch());
        if (data->HasMainProperty())
            text += " main " + std::to_string(data->GetMainProperty());
        text += " " + Where(data->GetStart()) + " " + Where(data->GetEnd());
        if (const auto* pedal = dynamic_cast<const CLongPedalChunkData*>(data))
            for (const CLongPedalStepChunk* step : pedal->GetSteps())
                text += " step " + Where(step);
        text += "\n";
    }
    return text;
}

// The position fraction of page column x in its measure on the page's stave.
int32_t FractionAt(const Page& page, int x) {
    int32_t offset = 0;
    const CMeasure* measure = page.result->FindMeasureAt(0, page.result->PixelsToUnits(x), offset);
    return measure ? CRecogPageResult::PositionFraction(measure, offset) : -1;
}

// A page split by a barline at x 1100 into two measures.
std::unique_ptr<Page> TwoMeasurePage() {
    auto page = std::make_unique<Page>();
    EXPECT_NE(page->result->InsertBarline(0, 1100, -1), nullptr);
    EXPECT_NE(page->Column(1), nullptr);
    return page;
}

// The staff position word of row y (bottom line 380, one step 10 rows) with the anchor bit.
int32_t Height(const Page& page, int y) {
    return page.result->GetCursorStave(0)->YToPosition(y) | 0x8000000;
}

} // namespace

TEST(RecogPageResultInserts, SpanningSymbolsNeedBothEndMeasures) {
    // A page started without staves has no measure under any x (on a page with a system every x finds the
    // system's first or last column): nothing is made.
    struct Case {
        const char* name;
        std::function<bool(CRecogPageResult&, const TPixelRect&)> insert;
    };
    const Case cases[] = {
        {"hairpin", [](CRecogPageResult& r, const TPixelRect& b) { return r.InsertHairpin(0, b, true); }},
        {"octave line", [](CRecogPageResult& r, const TPixelRect& b) { return r.InsertOctaveLine(0, b); }},
        {"pedal line",
         [](CRecogPageResult& r, const TPixelRect& b) { return r.InsertLongPedal(0, b, {1000}); }},
        {"trill", [](CRecogPageResult& r, const TPixelRect& b) { return r.InsertTrill(0, b); }},
    };
    for (const Case& c : cases) {
        CCounterDocument document;
        CScore score;
        score.SetDocument(&document);
        CRecogPageResult result(&score, 0);
        result.CreatePart();
        CPageTemplate pageTemplate;
        pageTemplate.SetSizeFromPixels(2550, 3300, 300);
        result.StartPage(nullptr, 1, pageTemplate, 300);
        EXPECT_FALSE(c.insert(result, Box(500, 250, 1000, 270))) << c.name;
    }
}

TEST(RecogPageResultInserts, HairpinsAndOctaveLinesMarkTheirMeasures) {
    auto page = TwoMeasurePage();
    // A crescendo from the first measure into the second, its middle row 260 twelve steps above the bottom
    // line.
    CHairpinChunkData* crescendo = page->result->InsertHairpin(0, Box(500, 250, 1500, 270), true);
    ASSERT_NE(crescendo, nullptr);
    EXPECT_EQ(crescendo->GetType(), 1);
    EXPECT_EQ(crescendo->GetBasePitch(), Height(*page, 260));
    ASSERT_TRUE(crescendo->GetStart() && crescendo->GetEnd());
    EXPECT_EQ(crescendo->GetStart()->GetTag(), CHairpinChunkData::kStartTag);
    EXPECT_EQ(crescendo->GetEnd()->GetTag(), CHairpinChunkData::kEndTag);
    EXPECT_EQ(Where(crescendo->GetStart()), "0@" + std::to_string(FractionAt(*page, 500)));
    EXPECT_EQ(Where(crescendo->GetEnd()), "1@" + std::to_string(FractionAt(*page, 1500)));
    EXPECT_EQ(crescendo->GetStaff(), StaffOf(*page));
    CHairpinChunkData* decrescendo = page->result->InsertHairpin(0, Box(1200, 400, 1800, 420), false);
    ASSERT_NE(decrescendo, nullptr);
    EXPECT_EQ(decrescendo->GetType(), 2);
    EXPECT_EQ(decrescendo->GetBasePitch(), Height(*page, 410));

    // Octave lines: 8va when the box's middle row lies above the middle line (row 340), else 8vb.
    struct Case {
        int top, bottom;
        int32_t type;
    };
    for (const Case& c : {Case{250, 270, 5}, Case{330, 350, 6}, Case{329, 349, 5}, Case{400, 440, 6}}) {
        CAll8ChunkData* line = page->result->InsertOctaveLine(0, Box(300, c.top, 1700, c.bottom));
        ASSERT_NE(line, nullptr) << c.top;
        EXPECT_EQ(line->GetType(), c.type) << c.top;
        EXPECT_EQ(line->GetBasePitch(), Height(*page, (c.top + c.bottom) / 2)) << c.top;
        EXPECT_EQ(line->GetStart()->GetTag(), CAll8ChunkData::kStartTag);
        EXPECT_EQ(line->GetEnd()->GetTag(), CAll8ChunkData::kEndTag);
        EXPECT_EQ(Where(line->GetStart()), "0@" + std::to_string(FractionAt(*page, 300)));
        EXPECT_EQ(Where(line->GetEnd()), "1@" + std::to_string(FractionAt(*page, 1700)));
    }
}

// A hairpin end goes to the chord it belongs to: its start to the first chord at or after it less half a
// line spacing (10 pixels here), since an engraved start may reach a little past its chord's head's left
// edge; its closing end a head width (a line spacing) further back, since it may stop under the head of the
// chord that closes it. The marker stands just before that chord, so the end is written at the chord's
// onset.
TEST(RecogPageResultInserts, HairpinEndsAndOctaveLineStartsGoToTheirChords) {
    auto page = TwoMeasurePage();
    std::vector<int32_t> chords; // positions of the chords at x 300, 500, 700 | 1300, 1500, 1700
    for (const int x : {300, 500, 700, 1300, 1500, 1700}) {
        CStemChunk* chord = page->result->InsertStem(0, x, 4, 0, false, nullptr);
        ASSERT_NE(chord, nullptr);
        chords.push_back(chord->GetVerticalEvent()->GetPosition());
    }
    const auto before = [&](int column, size_t chord) {
        return std::to_string(column) + "@" + std::to_string(chords[chord] - 1);
    };
    struct Case {
        const char* name;
        int left, right;
        std::string start, end;
    };
    const Case cases[] = {
        {"just before the chord", 490, 1690, before(0, 1), before(1, 5)},
        {"a little past the chord", 505, 1708, before(0, 1), before(1, 5)},
        {"well past a chord: the next one", 560, 1560, before(0, 2), before(1, 5)},
        {"under a chord's head: the start takes the next chord, the end this one", 525, 1525, before(0, 2),
         before(1, 4)},
        {"past the closing chord's head: the next one", 490, 1535, before(0, 1), before(1, 5)},
        {"before every chord of its measure", 150, 1150, before(0, 0), before(1, 3)},
        {"after every chord of its measure", 800, 1800, "0@" + std::to_string(FractionAt(*page, 800)),
         "1@" + std::to_string(FractionAt(*page, 1800))},
    };
    for (const Case& c : cases) {
        CHairpinChunkData* hairpin = page->result->InsertHairpin(0, Box(c.left, 250, c.right, 270), true);
        ASSERT_NE(hairpin, nullptr) << c.name;
        EXPECT_EQ(Where(hairpin->GetStart()), c.start) << c.name;
        EXPECT_EQ(Where(hairpin->GetEnd()), c.end) << c.name;
        // An octave line starts at its chord the same way.
        CAll8ChunkData* line = page->result->InsertOctaveLine(0, Box(c.left, 250, c.right, 270));
        ASSERT_NE(line, nullptr) << c.name;
        EXPECT_EQ(Where(line->GetStart()), c.start) << c.name;
    }
}

// An octave line shifts every chord it stands over, the last one whole: its end hook may stop as much as a
// line spacing and a half (30 pixels here) short of the last chord's head. The shift stops just before the
// next chord, or at the measure's end after the measure's last chord.
TEST(RecogPageResultInserts, OctaveLinesEndAfterTheLastChordTheyStandOver) {
    auto page = TwoMeasurePage();
    std::vector<int32_t> chords; // positions of the chords at x 300, 500, 700 | 1300, 1500, 1700
    for (const int x : {300, 500, 700, 1300, 1500, 1700}) {
        CStemChunk* chord = page->result->InsertStem(0, x, 4, 0, false, nullptr);
        ASSERT_NE(chord, nullptr);
        chords.push_back(chord->GetVerticalEvent()->GetPosition());
    }
    const std::string measureEnd = "1@" + std::to_string(CRecogPageResult::kFractionScale);
    const std::string beforeLast = "1@" + std::to_string(chords[5] - 1);
    struct Case {
        const char* name;
        int right;
        std::string end;
    };
    const Case cases[] = {
        {"past the measure's last chord", 1720, measureEnd},
        {"a little short of the last chord's head", 1680, measureEnd},
        {"well short of the last chord: after the one before it", 1640, beforeLast},
        {"past a chord in mid-measure", 1560, beforeLast},
        {"before every chord of its measure", 1150, "1@" + std::to_string(FractionAt(*page, 1150))},
    };
    for (const Case& c : cases) {
        CAll8ChunkData* line = page->result->InsertOctaveLine(0, Box(300, 250, c.right, 270));
        ASSERT_NE(line, nullptr) << c.name;
        EXPECT_EQ(Where(line->GetEnd()), c.end) << c.name;
    }
}

TEST(RecogPageResultInserts, HairpinAndOctaveLinePiecesOverALineBreakJoinIntoOne) {
    TTwoSystemResultPage page;
    CRecogPageResult& result = *page.result;
    EXPECT_TRUE(result.IsSameStaveOfNextSystem(0, 1));
    EXPECT_FALSE(result.IsSameStaveOfNextSystem(1, 0));
    EXPECT_FALSE(result.IsSameStaveOfNextSystem(0, 0));
    ASSERT_TRUE(result.SelectStaveByNumber(0, 0));
    EXPECT_TRUE(result.IsAfterLastEventOfLine(0, 2390));
    EXPECT_FALSE(result.IsAfterLastEventOfLine(0, 800));
    EXPECT_FALSE(result.IsBeforeFirstEventOfLine(0, 600));
    ASSERT_TRUE(result.SelectStaveByNumber(0, 1));
    EXPECT_TRUE(result.IsBeforeFirstEventOfLine(0, 300));
    EXPECT_FALSE(result.IsBeforeFirstEventOfLine(0, 700));
    EXPECT_FALSE(result.IsAfterLastEventOfLine(0, 700));

    // The first piece from the chord at 500 to the line's end, the second from the next line's start to just
    // before the chord at 900: one hairpin from the first line's chord at 500 to the next line's at 900.
    CHairpinChunkData* hairpin =
        result.InsertJoinedHairpin(0, 0, Box(495, 400, 2390, 420), 1, Box(300, 700, 895, 720), false);
    ASSERT_NE(hairpin, nullptr);
    EXPECT_EQ(hairpin->GetType(), 2);
    const CLongChunkEnd* start = hairpin->GetStart();
    const CLongChunkEnd* end = hairpin->GetEnd();
    ASSERT_TRUE(start && end);
    EXPECT_EQ(start->GetMeasure(), page.chords[0][0]->GetVerticalEvent()->GetMeasure());
    EXPECT_EQ(start->GetPosition(), page.chords[0][0]->GetVerticalEvent()->GetPosition() - 1);
    EXPECT_EQ(end->GetMeasure(), page.chords[1][1]->GetVerticalEvent()->GetMeasure());
    EXPECT_EQ(end->GetPosition(), page.chords[1][1]->GetVerticalEvent()->GetPosition() - 1);
    EXPECT_EQ(result.GetCursorStave(0), result.GetStaveByNumber(0)) << "the cursor ends on the first stave";

    // An octave line's two pieces, above the staves: one 8va from the first line's chord at 500 to where the
    // second piece ends, at 1200 on the next line.
    CAll8ChunkData* line =
        result.InsertJoinedOctaveLine(0, 0, Box(505, 250, 2390, 270), 1, Box(300, 550, 1200, 570));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetType(), CAll8ChunkData::kTypeAlta);
    ASSERT_TRUE(line->GetStart() && line->GetEnd());
    EXPECT_EQ(line->GetStart()->GetMeasure(), page.chords[0][0]->GetVerticalEvent()->GetMeasure());
    EXPECT_EQ(line->GetStart()->GetPosition(), page.chords[0][0]->GetVerticalEvent()->GetPosition() - 1);
    EXPECT_EQ(line->GetEnd()->GetMeasure(), page.chords[1][1]->GetVerticalEvent()->GetMeasure());
    EXPECT_GT(line->GetEnd()->GetPosition(), page.chords[1][1]->GetVerticalEvent()->GetPosition())
        << "the shift ends after the last chord the line stands over";
    EXPECT_EQ(result.GetCursorStave(0), result.GetStaveByNumber(0));
}

TEST(RecogPageResultInserts, PedalLinesTakeAChangeStepAtEveryNotch) {
    auto page = TwoMeasurePage();
    // The bracket's bottom row 420 is four steps below the bottom line, its top row 400 two steps.
    CLongPedalChunkData* pedal = page->result->InsertLongPedal(0, Box(500, 400, 1500, 420), {700, 1200});
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->GetKind(), CLongPedalChunkData::kKindBracket);
    EXPECT_EQ(pedal->GetBasePitch(), Height(*page, 420));
    EXPECT_EQ(pedal->GetMainProperty(), Height(*page, 400) - Height(*page, 420));
    EXPECT_EQ(pedal->GetMainProperty(), 0x200) << "two staff steps";
    std::vector<std::string> steps;
    for (const CLongPedalStepChunk* step : pedal->GetSteps())
        steps.push_back(Where(step));
    const std::string at500 = std::to_string(FractionAt(*page, 500)),
                      at700 = std::to_string(FractionAt(*page, 700)),
                      at1200 = std::to_string(FractionAt(*page, 1200)),
                      at1500 = std::to_string(FractionAt(*page, 1500));
    EXPECT_EQ(steps, (std::vector<std::string>{"0@" + at500, "0@" + at700, "1@" + at1200, "1@" + at1500}));

    // A notch left of the stave lies in its first measure; the line keeps its steps in position order.
    Page single;
    CLongPedalChunkData* cut = single.result->InsertLongPedal(0, Box(500, 400, 1500, 420), {700, 50});
    ASSERT_NE(cut, nullptr);
    steps.clear();
    for (const CLongPedalStepChunk* step : cut->GetSteps())
        steps.push_back(Where(step));
    EXPECT_EQ(steps, (std::vector<std::string>{"0@" + std::to_string(FractionAt(single, 50)),
                                               "0@" + std::to_string(FractionAt(single, 500)),
                                               "0@" + std::to_string(FractionAt(single, 700)),
                                               "0@" + std::to_string(FractionAt(single, 1500))}));
}

TEST(RecogPageResultInserts, RecognisedSpansSurviveSavingAndLoading) {
    auto page = TwoMeasurePage();
    ASSERT_NE(page->result->InsertHairpin(0, Box(500, 250, 1500, 270), true), nullptr);
    ASSERT_NE(page->result->InsertHairpin(0, Box(1200, 400, 1800, 420), false), nullptr);
    ASSERT_NE(page->result->InsertOctaveLine(0, Box(300, 250, 1700, 270)), nullptr);
    ASSERT_NE(page->result->InsertOctaveLine(0, Box(300, 400, 1700, 440)), nullptr);
    ASSERT_NE(page->result->InsertLongPedal(0, Box(500, 400, 1500, 420), {700, 1200}), nullptr);
    const std::string before = DescribeSpans(StaffOf(*page));
    ASSERT_EQ(std::count(before.begin(), before.end(), '\n'), 5) << before;

    CZudWriter written;
    ASSERT_TRUE(CScoreFile::SaveZud(page->score, written, false));
    CCounterDocument document;
    CZudReader reader(written, &document);
    CScore loaded;
    const CScoreFile::SResult result = CScoreFile::LoadZud(loaded, &document, reader);
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_GE(loaded.GetPartCount(), 1);
    const std::vector<CStaff*> staves = loaded.GetPart(0)->GetSystemManager()->GetStaves();
    ASSERT_FALSE(staves.empty());
    EXPECT_EQ(DescribeSpans(staves[0]), before);
}

TEST(RecogPageResultInserts, RestsSitOnTheirLinesAndStayNearTheStave) {
    struct Case {
        const char* name;
        int noteValue;
        int top, bottom;
        int32_t step; // 0: not made
    };
    // The middle line is row 340, one step 10 rows.
    const Case cases[] = {
        {"middle", 4, 330, 350, 0x8004},
        {"a step below the middle", 4, 340, 360, 0x8004},
        {"a step above the middle", 4, 320, 340, 0x8004},
        {"fourth line stays", 4, 310, 330, 0x8006},
        {"above the fourth line moves up", 4, 300, 320, 0x8008},
        {"below the second line moves down", 4, 360, 380, 0x8000},
        {"whole rest hangs from its box bottom", 2, 300, 320, 0x8006},
        {"half rest sits on its box bottom", 3, 330, 340, 0x8004},
        {"28 steps above the bottom line", 4, 90, 110, 0x801D},
        {"29 steps above", 4, 80, 100, 0},
        {"20 steps below the bottom line", 4, 570, 590, 0x7FEB},
        {"21 steps below", 4, 580, 600, 0},
    };
    for (const Case& c : cases) {
        Page page;
        CRestChunk* rest = page.result->InsertRest(0, 1000, c.noteValue, 1, Box(990, c.top, 1010, c.bottom));
        if (c.step == 0) {
            EXPECT_EQ(rest, nullptr) << c.name;
            EXPECT_EQ(page.Column(0)->GetMeasure(0)->CountVerticals(), 0) << c.name;
            continue;
        }
        ASSERT_NE(rest, nullptr) << c.name;
        EXPECT_EQ(rest->GetPositionWord(), c.step | 0x80000) << c.name;
        EXPECT_EQ(rest->GetRecogRect().page, 0);
        EXPECT_EQ(rest->GetRecogRect().left, 990);
        ASSERT_NE(rest->GetVerticalEvent(), nullptr);
        EXPECT_EQ(rest->GetVerticalEvent()->GetMeasure(), page.Column(0)->GetMeasure(0));
    }
}

TEST(RecogPageResultInserts, BarlinesSnapToColumnEdgesOrSplitTheColumn) {
    Page page;
    CSystem* column = page.Column(0);
    CBarlineChunk* left = column->GetLeftBarline();
    CBarlineChunk* right = column->GetRightBarline();
    // Half a stave height is 40 pixels.
    EXPECT_EQ(page.result->InsertBarline(0, 139, -1), left);
    EXPECT_EQ(page.result->InsertBarline(0, 2361, -1), right);
    // Within the given distance of the line's end.
    EXPECT_EQ(page.result->InsertBarline(0, 2300, 120), right);
    EXPECT_EQ(page.Grid()->GetSystemCount(), 1);

    const int32_t width = column->GetStoredWidth();
    CBarlineChunk* split = page.result->InsertBarline(0, 1100, -1);
    ASSERT_EQ(page.Grid()->GetSystemCount(), 2);
    CSystem* added = page.Column(1);
    EXPECT_EQ(split, added->GetLeftBarline());
    EXPECT_EQ(split, column->GetRightBarline());
    EXPECT_EQ(added->GetRightBarline(), right) << "the line's end keeps its barline";
    EXPECT_EQ(column->GetStoredWidth(), 30480);
    EXPECT_EQ(added->GetStoredWidth(), width - 30480);
    // The recognition rectangles are cut where the barline stands.
    EXPECT_EQ(column->GetMeasure(0)->GetRecognitionRect().right, 1100);
    const tagRecogRect rect = added->GetMeasure(0)->GetRecognitionRect();
    EXPECT_EQ(rect.left, 1100);
    EXPECT_EQ(rect.right, 2400);
    EXPECT_EQ(rect.top, 300);
    EXPECT_EQ(rect.page, 0);
    EXPECT_TRUE(added->GetMeasure(0)->IsVisible());
    // The same x again meets the new barline: no further split.
    EXPECT_EQ(page.result->InsertBarline(0, 1100, -1), split);
    EXPECT_EQ(page.Grid()->GetSystemCount(), 2);
    // Lookups now see both measures.
    int32_t offset = 0;
    EXPECT_EQ(page.result->FindMeasureAt(0, page.result->PixelsToUnits(1500), offset), added->GetMeasure(0));
}

// Spanning symbols placed before the barlines (as the ossia pass places its ossias) keep their place on the
// page when barlines at 1100 and 1700 cut the column: each marker lands where the same symbol placed after
// the barlines would, except that a marker within half a stave height (40 pixels) past a barline stands at
// that barline on its symbol's side. The pieces follow the markers.
TEST(RecogPageResultInserts, BarlinesCarryTheMarkersPlacedBeforeThem) {
    struct Case {
        int left, right;
        int startColumn, endColumn;
        int32_t startPosition, endPosition; // -1: the fraction of the x in its measure after the cuts
    };
    const Case cases[] = {
        {500, 1500, 0, 1, -1, -1},    // across the first barline
        {1130, 1650, 1, 1, -1, -1},   // inside the middle measure
        {300, 2000, 0, 2, -1, -1},    // over all three measures
        {1070, 1730, 1, 1, 0, 32768}, // both ends a little outside the middle measure
        {1105, 1760, 1, 2, -1, -1},   // the end too far past the barline to stand at it
    };
    Page page;
    std::vector<CHairpinChunkData*> spans;
    for (const Case& c : cases)
        spans.push_back(page.result->InsertHairpin(0, Box(c.left, 250, c.right, 270), true));
    ASSERT_NE(page.result->InsertBarline(0, 1100, -1), nullptr);
    ASSERT_NE(page.result->InsertBarline(0, 1700, -1), nullptr);
    ASSERT_EQ(page.Grid()->GetSystemCount(), 3);
    const auto expectAt = [&](const CLongChunkEnd* marker, int column, int32_t position, int x) {
        ASSERT_NE(marker, nullptr);
        ASSERT_NE(marker->GetMeasure(), nullptr);
        EXPECT_EQ(marker->GetMeasure()->GetSystem()->GetIndex(), column);
        // Within half a pixel (a pixel is some 50 steps of a 600-pixel measure's fraction).
        EXPECT_NEAR(marker->GetPosition(), position >= 0 ? position : FractionAt(page, x), 25);
    };
    for (size_t i = 0; i < spans.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.left);
        ASSERT_NE(spans[i], nullptr);
        expectAt(spans[i]->GetStart(), c.startColumn, c.startPosition, c.left);
        expectAt(spans[i]->GetEnd(), c.endColumn, c.endPosition, c.right);
        EXPECT_EQ(spans[i]->GetPieceList().size(), size_t(c.endColumn - c.startColumn + 1));
    }

    // An ossia over the whole stave runs from the first measure to the last.
    Page ossia(true);
    const CStaff* staff = ossia.Grid()->GetStaff(0);
    ASSERT_EQ(staff->GetOssiaKind(), 1);
    ASSERT_EQ(staff->GetLongChunkCount(), 1);
    ASSERT_NE(ossia.result->InsertBarline(0, 1100, -1), nullptr);
    const CLongChunkData* data = staff->GetLongChunk(0);
    EXPECT_EQ(Where(data->GetStart()), "0@0");
    EXPECT_EQ(Where(data->GetEnd()), "1@32768");
    EXPECT_EQ(data->GetPieceList().size(), 2u);
}

TEST(RecogPageResultInserts, CodaAndToCodaShareABarline) {
    Page page;
    CBarlineChunk* right = page.Column(0)->GetRightBarline();
    const TPixelRect nearEnd = Box(2300, 250, 2340, 290);
    CJumpChunk* coda = page.result->InsertJump(0, nearEnd, CJumpChunk::KindCoda);
    ASSERT_NE(coda, nullptr);
    EXPECT_EQ(coda->GetBarline(), right);
    EXPECT_EQ(page.result->InsertJump(0, nearEnd, CJumpChunk::KindCoda), nullptr)
        << "a kind once per barline";
    // "To Coda" turns the coda sign.
    EXPECT_EQ(page.result->InsertJump(0, nearEnd, CJumpChunk::KindToCoda), coda);
    EXPECT_EQ(coda->GetKind(), CJumpChunk::KindToCoda);
    EXPECT_EQ(right->GetJumpCount(), 1);
    // A coda sign on a barline with "To Coda" is dropped.
    EXPECT_EQ(page.result->InsertJump(0, nearEnd, CJumpChunk::KindCoda), nullptr);
    // The first half of a column gives its left barline.
    CJumpChunk* segno = page.result->InsertJump(0, Box(200, 250, 240, 290), CJumpChunk::KindSegno);
    ASSERT_NE(segno, nullptr);
    EXPECT_EQ(segno->GetBarline(), page.Column(0)->GetLeftBarline());
}

TEST(RecogPageResultInserts, ClefsTimeSignaturesAndEndings) {
    Page page;
    CSystem* column = page.Column(0);
    CClefChunk* clef = page.result->InsertClef(0, Box(110, 280, 150, 400), CClefChunk::KindTreble);
    ASSERT_NE(clef, nullptr);
    EXPECT_EQ(clef->GetPosition(), 0);
    EXPECT_EQ(clef->GetKind(), CClefChunk::KindTreble);
    // A clef at the start widens the content offset to its right edge.
    EXPECT_EQ(column->GetLeadingWidth(), page.result->PixelsToUnits(150) - page.result->PixelsToUnits(110) +
                                             page.result->PixelsToUnits(10));
    CClefChunk* change = page.result->InsertClef(0, Box(1200, 300, 1230, 380), CClefChunk::KindBass | 0x80);
    ASSERT_NE(change, nullptr);
    EXPECT_GT(change->GetPosition(), 0) << "a change stays where it stands";
    EXPECT_EQ(change->GetKind(), CClefChunk::KindBass);

    // A time signature whose right edge plus a spacing passes the line's end is ignored.
    EXPECT_EQ(page.result->InsertTimeSignature(0, Box(2360, 300, 2385, 380), 3, 4), nullptr);
    CTimeSignatureChunk* meter = page.result->InsertTimeSignature(0, Box(160, 300, 185, 380), 3, 4);
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(column->GetTimeSignature(), meter);

    TPixelRect ending = Box(1000, 200, 2350, 250);
    CBarlineChunk* start = page.result->InsertEnding(0, ending, true, true, 0);
    EXPECT_EQ(ending.left, 900) << "the caller's box is moved into the system's frame";
    ASSERT_EQ(start, column->GetLeftBarline());
    EXPECT_EQ(start->GetEndingMask(), 255);
    EXPECT_TRUE(column->GetRightBarline()->GetEndingEnd());
    // The numbers come as a mask, bit n - 1 for ending n: "1., 2." is 3 and stays 3 (not ending 3).
    for (const auto& [numbers, mask] : {std::pair{1, 1}, {2, 2}, {3, 3}, {0x84, 0x84}, {0x100, 255}}) {
        TPixelRect second = Box(150, 200, 300, 250);
        EXPECT_EQ(page.result->InsertEnding(0, second, true, false, numbers)->GetEndingMask(), mask)
            << numbers;
    }
}

// A change standing just before a barline (kind bits 0x180) is in force from the next measure: it becomes
// that measure's start clef. Before the line's last barline it only announces the next line and is not
// inserted, and a measure that has its start clef keeps it.
TEST(RecogPageResultInserts, AClefJustBeforeABarlineStartsTheNextMeasure) {
    Page page;
    page.result->InsertBarline(0, 1100, -1);
    ASSERT_NE(page.Column(1), nullptr);
    CMeasure* second = page.Column(1)->GetMeasure(0);
    CClefChunk* clef = page.result->InsertClef(0, Box(1040, 290, 1080, 390), CClefChunk::KindBass | 0x180);
    ASSERT_NE(clef, nullptr);
    EXPECT_EQ(clef->GetMeasure(), second);
    EXPECT_EQ(clef->GetPosition(), 0);
    EXPECT_EQ(clef->GetKind(), CClefChunk::KindBass);
    EXPECT_EQ(page.result->InsertClef(0, Box(1040, 290, 1080, 390), CClefChunk::KindTreble | 0x180), nullptr);
    EXPECT_EQ(page.result->InsertClef(0, Box(2320, 290, 2360, 390), CClefChunk::KindTreble | 0x180), nullptr);
    EXPECT_EQ(second->GetChunkCount(), 1);
}

TEST(RecogPageResultInserts, TupletsKeepToOneMeasureAndTheTripletLimit) {
    Page page;
    page.result->InsertBarline(0, 1100, -1);
    page.result->SetLimitToTriplets(true);
    EXPECT_EQ(page.result->InsertTuplet(0, Box(1000, 250, 1300, 270), 5), nullptr);
    // Most of the box lies in the second measure: the tuplet starts there.
    CTupletChunkData* tuplet = page.result->InsertTuplet(0, Box(1050, 250, 1500, 270), 3);
    ASSERT_NE(tuplet, nullptr);
    EXPECT_EQ(tuplet->GetActual(), 3);
    EXPECT_EQ(tuplet->GetStart()->GetMeasure(), page.Column(1)->GetMeasure(0));
    EXPECT_EQ(tuplet->GetEnd()->GetMeasure(), page.Column(1)->GetMeasure(0));
    EXPECT_EQ(tuplet->GetStart()->GetPosition(), 1);
    // Most of it in the first measure: it ends there.
    page.result->SetLimitToTriplets(false);
    CTupletChunkData* early = page.result->InsertTuplet(0, Box(500, 250, 1150, 270), 5);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->GetEnd()->GetMeasure(), page.Column(0)->GetMeasure(0));
    EXPECT_EQ(early->GetEnd()->GetPosition(), 0x7fff);
}

// A time change engraved before a start-repeat barline ends the measure before the one it opens: a sign
// that ends within a spacing (20 pixels) of the barline at 1100 goes to the column after it; one further
// left stays in its own.
TEST(RecogPageResultInserts, ATimeSignatureJustBeforeABarlineOpensTheNextMeasure) {
    const std::pair<int, int> cases[] = {{185, 0}, {1060, 0}, {1090, 1}, {1135, 1}};
    for (const auto& [right, expected] : cases) {
        Page page;
        ASSERT_NE(page.result->InsertBarline(0, 1100, -1), nullptr);
        CTimeSignatureChunk* meter =
            page.result->InsertTimeSignature(0, Box(right - 25, 300, right, 380), 6, 8);
        ASSERT_NE(meter, nullptr) << right;
        EXPECT_EQ(page.Column(expected)->GetTimeSignature(), meter) << right;
    }
}

TEST(RecogPageResultInserts, ChordsTakeTheirHeadsAndStemLength) {
    Page page;
    EXPECT_EQ(page.result->InsertNoteHead(0, 4, 0, 0, Box(0, 0, 1, 1)), nullptr) << "no chord yet";
    CStemChunk* chord = page.result->InsertStem(0, 1000, 4, 0, false, nullptr);
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(page.result->GetCurrentChord(), chord);
    struct Head {
        int step, shape, side;
        int32_t word;
        uint8_t accidental;
    };
    for (const Head& h : {Head{4, 128, 0, 0x7F84 + 0x80000, 128}, Head{2, 7, -1, 0x7F82 + 0x200000, 0},
                          Head{6, 32, 1, 0x7F86 + 0x10000, 32}}) {
        CNoteChunk* note = page.result->InsertNoteHead(0, h.step, h.shape, h.side, Box(990, 330, 1010, 350));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->GetPositionWord(), h.word);
        EXPECT_EQ(note->GetAccidentalFlags(), h.accidental);
    }
    EXPECT_EQ(chord->GetNoteCount(), 3);
    // Seven steps of stem: up when the side flag is set, down otherwise.
    page.result->SetStemLength(0, chord, true, Box(1000, 270, 1002, 340));
    EXPECT_EQ(chord->GetStemLengthRaw(), 7 * 256);
    page.result->SetStemLength(0, chord, false, Box(1000, 270, 1002, 340));
    EXPECT_EQ(chord->GetStemLengthRaw(), -7 * 256);

    CStemChunk* grace = page.result->InsertGraceNote(0, Box(900, 330, 910, 350), 4);
    ASSERT_NE(grace, nullptr);
    EXPECT_TRUE(grace->GetVerticalEvent()->IsGrace());
    EXPECT_EQ(grace->GetNoteCount(), 1);
    EXPECT_EQ(page.result->GetCurrentChord(), chord) << "a grace note leaves the current chord";
    EXPECT_EQ(CRecogPageResult::IgnoreSymbol(0), nullptr);
    EXPECT_EQ(page.result->InsertStem(0, 1000, 4, 0, false, nullptr)->GetVerticalEvent()->GetMeasure(),
              page.Column(0)->GetMeasure(0));
}

TEST(RecogPageResultInserts, SignatureColumnsJoinTheirNeighbours) {
    enum class Content { Key, KeyOnRepeatLast, ClefBeforeRepeat };
    for (Content content : {Content::Key, Content::KeyOnRepeatLast, Content::ClefBeforeRepeat}) {
        SCOPED_TRACE(int(content));
        Page page;
        // Three columns: notes, then 1000..1100 with a signature only, then notes.
        page.result->InsertBarline(0, 1000, -1);
        page.result->InsertBarline(0, 1100, -1);
        ASSERT_EQ(page.Grid()->GetSystemCount(), 3);
        ASSERT_NE(page.result->InsertRest(0, 500, 4, 0, Box(495, 330, 505, 350)), nullptr);
        ASSERT_NE(page.result->InsertRest(0, 1500, 4, 0, Box(1495, 330, 1505, 350)), nullptr);
        CSystem* middle = page.Column(1);
        CBarlineChunk* left = middle->GetLeftBarline();
        CBarlineChunk* right = middle->GetRightBarline();
        left->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeDouble);
        if (content == Content::ClefBeforeRepeat) {
            ASSERT_NE(page.result->InsertClef(0, Box(1005, 290, 1030, 390), CClefChunk::KindBass), nullptr);
            right->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatStart);
        } else {
            ASSERT_NE(page.result->InsertKeySignature(0, Box(1010, 300, 1040, 380), 0x80, 2), nullptr);
        }
        (new CJumpChunk(++page.document.counter, CJumpChunk::KindFine))->AttachToBarline(right);
        right->SetEndingMask(2);
        if (content == Content::KeyOnRepeatLast)
            middle->GetMeasure(0)->SetRepeatLast(true);

        page.MergeSignatureColumns();

        switch (content) {
        case Content::Key:
            // The key column joins the one before it; its right barline takes the removed barline's style.
            ASSERT_EQ(page.Grid()->GetSystemCount(), 2);
            EXPECT_EQ(page.Column(0)->GetRightBarline()->GetType(), CBarlineChunk::TypeDouble);
            // What stood on the column's right barline stays at the joined column's end.
            EXPECT_TRUE(page.Column(0)->GetRightBarline()->HasJumpOfKind(CJumpChunk::KindFine));
            EXPECT_EQ(page.Column(0)->GetRightBarline()->GetEndingMask(), 2);
            EXPECT_EQ(page.Column(1)->GetLeftBarline(), page.Column(0)->GetRightBarline());
            break;
        case Content::KeyOnRepeatLast:
            EXPECT_EQ(page.Grid()->GetSystemCount(), 3);
            break;
        case Content::ClefBeforeRepeat:
            // The start repeat goes onto the clef column's left barline, a double barline becoming a double
            // repeat start.
            ASSERT_EQ(page.Grid()->GetSystemCount(), 2);
            EXPECT_EQ(page.Column(1), middle);
            EXPECT_EQ(left->GetType(), CBarlineChunk::TypeDoubleRepeatStart);
            EXPECT_EQ(middle->CountVerticals(), 1);
            break;
        }
    }
}

TEST(RecogPageResultInserts, ANoteLessColumnJoinsOnlyWhenItsSignaturesFillIt) {
    // Notes, then a column from 1000 to `end` without notes, then notes. Two sharps (30 pixels) open either
    // the note-less column or the one after it, or a clef (25 pixels) opens the note-less column before a
    // start repeat; with four spacings of room that makes 105 to 120 pixels. A sliver or a line's courtesy
    // area is joined to its neighbour; a measure whose notes were not read is not, and neither is a
    // multi-measure rest, in the note-less column or in the one after it.
    enum class Content { NextKey, OwnKey, ClefBeforeRepeat };
    enum class Rest { None, InColumn, After };
    const struct {
        int end;
        Content content;
        int columns;
        Rest rest = Rest::None;
    } cases[] = {{1060, Content::NextKey, 2},
                 {1300, Content::NextKey, 3},
                 {1100, Content::OwnKey, 2},
                 {1300, Content::OwnKey, 3},
                 {1100, Content::ClefBeforeRepeat, 2},
                 {1300, Content::ClefBeforeRepeat, 3},
                 {1060, Content::NextKey, 3, Rest::InColumn},
                 {1100, Content::OwnKey, 3, Rest::InColumn},
                 {1100, Content::ClefBeforeRepeat, 3, Rest::InColumn},
                 {1100, Content::ClefBeforeRepeat, 3, Rest::After}};
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << test.end << " content " << int(test.content) << " rest " << int(test.rest));
        Page page;
        page.result->InsertBarline(0, 1000, -1);
        page.result->InsertBarline(0, test.end, -1);
        ASSERT_EQ(page.Grid()->GetSystemCount(), 3);
        ASSERT_NE(page.result->InsertRest(0, 500, 4, 0, Box(495, 330, 505, 350)), nullptr);
        if (test.content == Content::ClefBeforeRepeat) {
            ASSERT_NE(page.result->InsertClef(0, Box(1005, 290, 1030, 390), CClefChunk::KindBass), nullptr);
            page.Column(1)->GetRightBarline()->SetParam(CBarlineChunk::ParamType,
                                                        CBarlineChunk::TypeRepeatStart);
        } else {
            const int keyX = test.content == Content::OwnKey ? 1010 : test.end + 10;
            ASSERT_NE(page.result->InsertKeySignature(0, Box(keyX, 300, keyX + 30, 380), 0x80, 2), nullptr);
        }
        ASSERT_NE(page.result->InsertRest(0, 1800, 4, 0, Box(1795, 330, 1805, 350)), nullptr);
        if (test.rest != Rest::None)
            page.Column(test.rest == Rest::InColumn ? 1 : 2)->SetMultiRestCount(4);

        page.MergeSignatureColumns();
        EXPECT_EQ(page.Grid()->GetSystemCount(), test.columns);
        if (test.rest != Rest::None) {
            EXPECT_EQ(page.Column(test.rest == Rest::InColumn ? 1 : 2)->GetMultiRestCount(), 4);
        }
    }
}

// Two note-less columns in a row: a line's courtesy area after its double barline, whose key the next line
// restates, then that line's opening clef and key before a start repeat. The first joins the notes before
// it; the second, left at the first one's index by that join, is looked at too and takes the start repeat
// onto its left barline.
TEST(RecogPageResultInserts, NoteLessColumnsInARowBothJoin) {
    Page page;
    page.result->InsertBarline(0, 1000, -1);
    page.result->InsertBarline(0, 1060, -1);
    page.result->InsertBarline(0, 1200, -1);
    ASSERT_EQ(page.Grid()->GetSystemCount(), 4);
    ASSERT_NE(page.result->InsertRest(0, 500, 4, 0, Box(495, 330, 505, 350)), nullptr);
    ASSERT_NE(page.result->InsertClef(0, Box(1065, 290, 1090, 390), CClefChunk::KindBass), nullptr);
    ASSERT_NE(page.result->InsertKeySignature(0, Box(1095, 300, 1125, 380), 0x80, 2), nullptr);
    ASSERT_NE(page.result->InsertRest(0, 1800, 4, 0, Box(1795, 330, 1805, 350)), nullptr);
    page.Column(1)->GetLeftBarline()->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeDouble);
    page.Column(2)->GetRightBarline()->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatStart);

    page.MergeSignatureColumns();

    ASSERT_EQ(page.Grid()->GetSystemCount(), 2);
    EXPECT_EQ(page.Column(0)->GetRightBarline()->GetType(), CBarlineChunk::TypeDoubleRepeatStart);
    EXPECT_EQ(page.Column(1)->CountVerticals(), 1);
}

// A key and a time signature drawn after a multi-measure rest, before the start repeat that closes its
// column, change the music from the next column on; signatures that open a rest's column stay with it.
TEST(RecogPageResultInserts, SignaturesAfterAMultiMeasureRestPassToTheNextColumn) {
    for (const bool atEnd : {true, false}) {
        SCOPED_TRACE(atEnd);
        Page page;
        // 3/4 from the start, a rest of four bars from 1000 to 1400, then notes. The barlines come first, as
        // recognition files them.
        page.result->InsertBarline(0, 1000, -1);
        page.result->InsertBarline(0, 1400, -1);
        ASSERT_EQ(page.Grid()->GetSystemCount(), 3);
        ASSERT_NE(page.result->InsertTimeSignature(0, Box(160, 300, 185, 380), 3, 4), nullptr);
        ASSERT_NE(page.result->InsertRest(0, 500, 4, 0, Box(495, 330, 505, 350)), nullptr);
        ASSERT_NE(page.result->InsertRest(0, 1800, 4, 0, Box(1795, 330, 1805, 350)), nullptr);
        const int x = atEnd ? 1320 : 1010;
        ASSERT_NE(page.result->InsertKeySignature(0, Box(x, 300, x + 30, 380), 0x80, 2), nullptr);
        ASSERT_NE(page.result->InsertTimeSignature(0, Box(x + 35, 300, x + 60, 380), 6, 8), nullptr);
        page.Column(1)->SetMultiRestCount(4);

        page.MergeSignatureColumns();

        ASSERT_EQ(page.Grid()->GetSystemCount(), 3);
        const CMeasure* rest = page.Column(1)->GetMeasure(0);
        const CMeasure* after = page.Column(2)->GetMeasure(0);
        const CKeySignatureChunk* changed = atEnd ? after->GetKeySignature() : rest->GetKeySignature();
        ASSERT_NE(changed, nullptr);
        EXPECT_EQ(changed->GetCount(), 2);
        EXPECT_TRUE(changed->IsFirstMeasure(atEnd ? after : rest));
        EXPECT_EQ(page.Column(1)->GetTimeSignature()->GetNumerator(), atEnd ? 3 : 6);
        if (atEnd) {
            EXPECT_FALSE(rest->GetKeySignature() && rest->GetKeySignature()->IsFirstMeasure(rest));
            ASSERT_NE(page.Column(2)->GetTimeSignature(), nullptr);
            EXPECT_EQ(page.Column(2)->GetTimeSignature()->GetNumerator(), 6);
        }
    }
}

// A line's courtesy column, after its double barline and before the next line's opening clef: its key takes
// less room than the column when the time signature after it goes unread, and a clef change drawn after a
// multi-measure rest may fall into it. No wider than the room of courtesy signatures (ten spacings, 200
// pixels here), it joins the measure before it. A wider column, one after a single barline, or one before a
// column that opens with no clef, is a measure whose notes were not read and stays.
TEST(RecogPageResultInserts, ACourtesyColumnAtALinesEndJoinsTheMeasureBeforeIt) {
    const struct {
        int end;
        bool isDouble;
        bool clefChange;
        bool nextOpensLine;
        int columns;
    } cases[] = {{1180, true, false, true, 2},  {1180, true, true, true, 2},   {1230, true, false, true, 3},
                 {1180, false, false, true, 3}, {1180, true, false, false, 3}, {1180, true, true, false, 3}};
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << test.end << (test.isDouble ? " double" : " single")
                     << (test.clefChange ? " clef change" : "") << (test.nextOpensLine ? " line start" : ""));
        Page page;
        page.result->InsertBarline(0, 1000, -1);
        page.result->InsertBarline(0, test.end, -1);
        ASSERT_EQ(page.Grid()->GetSystemCount(), 3);
        ASSERT_NE(page.result->InsertRest(0, 500, 4, 0, Box(495, 330, 505, 350)), nullptr);
        if (test.clefChange) {
            ASSERT_NE(page.result->InsertClef(0, Box(1005, 290, 1030, 390), CClefChunk::KindBass), nullptr);
        }
        ASSERT_NE(page.result->InsertKeySignature(0, Box(1040, 300, 1070, 380), 0x80, 2), nullptr);
        if (test.nextOpensLine) {
            ASSERT_NE(
                page.result->InsertClef(0, Box(test.end + 5, 290, test.end + 30, 390), CClefChunk::KindBass),
                nullptr);
        }
        ASSERT_NE(page.result->InsertRest(0, 1800, 4, 0, Box(1795, 330, 1805, 350)), nullptr);
        if (test.isDouble)
            page.Column(1)->GetLeftBarline()->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeDouble);

        page.MergeSignatureColumns();
        EXPECT_EQ(page.Grid()->GetSystemCount(), test.columns);
        if (test.columns == 2) {
            EXPECT_EQ(page.Column(0)->GetRightBarline()->GetType(), CBarlineChunk::TypeDouble);
        }
    }
}

// Grace notes drawn before the barline of the measure they lead into stand in a column of their own: it
// joins the next column, whose right barline closes the joined measure, while the barline before the grace
// notes stays. A column that also holds an ordinary note or rest stays a measure, and so does one before a
// multi-measure rest.
TEST(RecogPageResultInserts, AColumnOfGraceNotesJoinsTheMeasureTheyLeadInto) {
    enum class Also { Nothing, Rest, MultiRestAfter };
    const struct {
        Also also;
        int columns;
    } cases[] = {{Also::Nothing, 3}, {Also::Rest, 4}, {Also::MultiRestAfter, 4}};
    for (const auto& test : cases) {
        SCOPED_TRACE(int(test.also));
        Page page;
        page.result->InsertBarline(0, 1000, -1);
        page.result->InsertBarline(0, 1100, -1);
        page.result->InsertBarline(0, 1600, -1);
        ASSERT_EQ(page.Grid()->GetSystemCount(), 4);
        ASSERT_NE(page.result->InsertRest(0, 500, 4, 0, Box(495, 330, 505, 350)), nullptr);
        ASSERT_NE(page.result->InsertGraceNote(0, Box(1070, 330, 1080, 350), 4), nullptr);
        if (test.also == Also::Rest) {
            ASSERT_NE(page.result->InsertRest(0, 1040, 4, 0, Box(1035, 330, 1045, 350)), nullptr);
        }
        ASSERT_NE(page.result->InsertRest(0, 1300, 4, 0, Box(1295, 330, 1305, 350)), nullptr);
        ASSERT_NE(page.result->InsertRest(0, 1800, 4, 0, Box(1795, 330, 1805, 350)), nullptr);
        if (test.also == Also::MultiRestAfter)
            page.Column(2)->SetMultiRestCount(4);
        page.Column(1)->GetLeftBarline()->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeDouble);
        page.Column(1)->GetRightBarline()->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeDouble);

        page.MergeSignatureColumns();
        ASSERT_EQ(page.Grid()->GetSystemCount(), test.columns);
        if (test.also == Also::Nothing) {
            EXPECT_EQ(page.Column(1)->GetLeftBarline()->GetType(), CBarlineChunk::TypeDouble);
            EXPECT_EQ(page.Column(1)->GetRightBarline()->GetType(), CBarlineChunk::TypeSingle);
            EXPECT_EQ(page.Column(1)->GetMeasure(0)->CountVerticals(), 2);
        }
    }
}

// The part's last column, without notes after its closing barline, holds the courtesy signatures of the
// next page: after a double barline and no wider than their room, or filled by the signatures read there, it
// joins the measure before it, which ends with the double barline. A measure whose notes were not read stays.
TEST(RecogPageResultInserts, ACourtesyColumnAtThePartsEndJoinsTheMeasureBeforeIt) {
    const struct {
        int barline;
        bool isDouble;
        bool key;
        int columns;
    } cases[] = {{2250, true, false, 2},
                 {2250, false, false, 3},
                 {2000, true, false, 3},
                 {2250, false, true, 2},
                 {2000, false, true, 3}};
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << test.barline << (test.isDouble ? " double" : " single") << (test.key ? " key" : ""));
        Page page;
        page.result->InsertBarline(0, 1000, -1);
        page.result->InsertBarline(0, test.barline, -1);
        ASSERT_EQ(page.Grid()->GetSystemCount(), 3);
        ASSERT_NE(page.result->InsertRest(0, 500, 4, 0, Box(495, 330, 505, 350)), nullptr);
        ASSERT_NE(page.result->InsertRest(0, 1500, 4, 0, Box(1495, 330, 1505, 350)), nullptr);
        if (test.isDouble)
            page.Column(2)->GetLeftBarline()->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeDouble);
        if (test.key) {
            ASSERT_NE(page.result->InsertKeySignature(0, Box(test.barline + 50, 300, test.barline + 90, 380),
                                                      0x80, 2),
                      nullptr);
        }

        page.MergeSignatureColumns();
        EXPECT_EQ(page.Grid()->GetSystemCount(), test.columns);
        if (test.columns == 2 && test.isDouble) {
            EXPECT_EQ(page.Column(1)->GetRightBarline()->GetType(), CBarlineChunk::TypeDouble);
        }
    }
}

TEST(RecogPageResultInserts, ClefsOnAnOssiaStaffPastTheMiddleAreChanges) {
    Page page(true);
    // The cursor stave whose measures lie on the ossia staff.
    ASSERT_TRUE(page.result->SelectSystem(0, 0));
    bool found = false;
    while (!found && page.result->SelectStave(0, CRecogPageResult::kNext)) {
        const CMeasure* measure = page.result->GetCursorMeasure(0);
        found = measure && measure->GetStaff()->GetOssiaKind() != 0;
    }
    ASSERT_TRUE(found);
    CClefChunk* late = page.result->InsertClef(0, Box(1800, 290, 1830, 390), CClefChunk::KindBass);
    ASSERT_NE(late, nullptr);
    EXPECT_GT(late->GetPosition(), 0x4000);
    EXPECT_EQ(late->GetKind(), CClefChunk::KindBass);
    EXPECT_NE(late->GetMeasure()->GetStaff()->GetOssiaKind(), 0);
    EXPECT_EQ(page.Column(0)->GetLeadingWidth(), 0) << "a change leaves the content offset";
    CClefChunk* early = page.result->InsertClef(0, Box(110, 290, 150, 390), CClefChunk::KindTreble);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->GetPosition(), 0);
    EXPECT_GT(page.Column(0)->GetLeadingWidth(), 0);
}

TEST(RecogPageResultInserts, ArcsBetweenEqualHeadsBecomeTies) {
    Page page;
    CNoteChunk* first = HeadAt(page, 1000, 4);
    CNoteChunk* second = HeadAt(page, 1200, 4);
    CNoteChunk* higher = HeadAt(page, 1400, 6);
    ASSERT_TRUE(first && second && higher);

    int kind = 0;
    ASSERT_TRUE(page.result->InsertTieOrSlur(0, Arc(1012, 352, 1188, 352, 10, true), false, kind));
    EXPECT_EQ(kind, CArcheInfo::kKindTie);
    CTieChunkData* tie = first->GetTie(1);
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(tie->GetStartNote(), first);
    EXPECT_EQ(tie->GetEndNote(), second);
    EXPECT_EQ(tie->GetBelow(), 1);
    EXPECT_EQ(tie->GetStaff(), page.Column(0)->GetMeasure(0)->GetStaff());

    // Heads on different lines make no tie; without slurs nothing is made and the kind stays.
    kind = 0;
    EXPECT_FALSE(page.result->InsertTieOrSlur(0, Arc(1212, 328, 1388, 308, 10, false), false, kind));
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(second->GetTie(1), nullptr);
    // A head already tied on that side is no end: the second head cannot take a second incoming tie.
    EXPECT_EQ(page.result->InsertTie(0, Arc(1012, 352, 1188, 352, 10, true)), nullptr);

    // Ends far from every head find none, though two equal heads lie on either side.
    Page far;
    CNoteChunk* before = HeadAt(far, 600, 4);
    ASSERT_NE(HeadAt(far, 1400, 4), nullptr);
    EXPECT_EQ(far.result->InsertTie(0, Arc(1000, 352, 1100, 352, 10, true)), nullptr);
    EXPECT_EQ(before->GetTie(1), nullptr);
}

TEST(RecogPageResultInserts, ArcsOverChordsOfTheirVoiceBetweenEqualHeadsBecomeSlurs) {
    // Equal heads at 1000 and 1400 on step 4 (y 340), their stems pointing `ends` (1 up, -1 down, 0 none);
    // `between` adds a chord in the middle on `step` with its stem pointing `stem`, and the barlines the
    // measures the heads and that chord stand in; `second` adds a head a step above the first one, set right
    // of it beside the stem, as a second in a chord stands.
    const struct {
        const char* name;
        std::vector<int> barlines;
        int between, step, ends, stem;
        bool second;
        bool tie;
    } cases[] = {
        {"nothing between: a tie", {}, 0, 0, 0, 0, false, true},
        {"a chord between in the heads' measure", {}, 1200, 6, 0, 0, false, false},
        {"a chord between in the last head's measure", {1100}, 1200, 6, 0, 0, false, false},
        {"a chord between in the first head's measure", {1300}, 1200, 6, 0, 0, false, false},
        {"a chord in a measure between", {1100, 1300}, 1200, 6, 0, 0, false, false},
        {"a second beside the first head's stem", {}, 0, 0, 0, 0, true, true},
        {"a lower voice's chord under an upper voice's tie", {}, 1200, 0, 1, -1, false, true},
        {"an upper voice's chord over a lower voice's tie", {}, 1200, 8, -1, 1, false, true},
        {"one voice: a stem-down chord over stem-up heads", {}, 1200, 8, 1, -1, false, false},
        {"one voice: a lower chord with its stem up as theirs", {}, 1200, 0, 1, 1, false, false},
        {"heads with stems both ways", {}, 1200, 0, 0, -1, false, false},
    };
    const auto pointStem = [](CNoteChunk* head, int direction) {
        auto* chord = dynamic_cast<CStemChunk*>(head->GetStem());
        ASSERT_NE(chord, nullptr);
        chord->SetStemLength(direction * CStemChunk::kDefaultStemLength);
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Page page;
        for (const int x : test.barlines)
            ASSERT_NE(page.result->InsertBarline(0, x, -1), nullptr);
        CNoteChunk* first = HeadAt(page, 1000, 4);
        ASSERT_NE(first, nullptr);
        pointStem(first, test.ends == 0 ? 1 : test.ends);
        if (test.second) {
            ASSERT_NE(page.result->InsertNoteHead(0, 5, 0, 0, Box(1010, 325, 1030, 345)), nullptr);
        }
        if (test.between) {
            CNoteChunk* middle = HeadAt(page, test.between, test.step);
            ASSERT_NE(middle, nullptr);
            pointStem(middle, test.stem);
        }
        CNoteChunk* last = HeadAt(page, 1400, 4);
        ASSERT_NE(last, nullptr);
        pointStem(last, test.ends == 0 ? -1 : test.ends);

        int kind = 0;
        ASSERT_TRUE(page.result->InsertTieOrSlur(0, Arc(1012, 352, 1388, 352, 12, true), true, kind));
        EXPECT_EQ(kind, test.tie ? CArcheInfo::kKindTie : CArcheInfo::kKindLegato);
        EXPECT_EQ(first->GetTie(1) != nullptr, test.tie);
        EXPECT_EQ(last->GetTie(0) != nullptr, test.tie);
    }
}

TEST(RecogPageResultInserts, ArcsTooHighForATieOfTheirWidthBecomeSlurs) {
    // Heads on step 4 at 1000 and `right` (spacing 20): a tie's curve may rise 0.8 spacings (16 pixels)
    // when its ends lie under 4 spacings apart, and 1.35 (27 pixels) when 8 or more.
    const struct {
        const char* name;
        int right, depth;
        bool sagging, tie;
    } cases[] = {
        {"narrow and flat", 1080, 16, true, true},
        {"narrow and high", 1080, 17, true, false},
        {"narrow and high, arched", 1080, 17, false, false},
        {"wide and flat", 1200, 27, true, true},
        {"wide and high", 1200, 28, true, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Page page;
        CNoteChunk* first = HeadAt(page, 1000, 4);
        CNoteChunk* last = HeadAt(page, test.right, 4);
        ASSERT_TRUE(first && last);
        const int y = test.sagging ? 352 : 328;
        int kind = 0;
        ASSERT_TRUE(page.result->InsertTieOrSlur(
            0, Arc(1012, y, test.right - 12, y, test.depth, test.sagging), true, kind));
        EXPECT_EQ(kind, test.tie ? CArcheInfo::kKindTie : CArcheInfo::kKindLegato);
        EXPECT_EQ(first->GetTie(1) != nullptr, test.tie);
    }
}

TEST(RecogPageResultInserts, TiesAtALineEdgeKeepTheirOneHead) {
    // The page's only column is both the first and the last of its line.
    Page page;
    CNoteChunk* only = HeadAt(page, 1000, 4);
    ASSERT_NE(only, nullptr);
    // An arc ending at the line's first head: the tie comes from the line before and has only an end.
    CTieChunkData* incoming = page.result->InsertTie(0, Arc(900, 350, 988, 350, 8, false));
    ASSERT_NE(incoming, nullptr);
    EXPECT_EQ(incoming->GetStartNote(), nullptr);
    EXPECT_EQ(incoming->GetEndNote(), only);
    EXPECT_EQ(incoming->GetBelow(), 0);
    // One starting at the line's last head goes on to the next line.
    CTieChunkData* outgoing = page.result->InsertTie(0, Arc(1012, 350, 1100, 350, 8, false));
    ASSERT_NE(outgoing, nullptr);
    EXPECT_EQ(outgoing->GetStartNote(), only);
    EXPECT_EQ(outgoing->GetEndNote(), nullptr);

    // A head with another event before it is not the line's first: no half tie into it.
    Page second;
    ASSERT_NE(HeadAt(second, 600, 2), nullptr);
    ASSERT_NE(HeadAt(second, 1000, 4), nullptr);
    EXPECT_EQ(second.result->InsertTie(0, Arc(900, 350, 988, 350, 8, false)), nullptr);
    EXPECT_EQ(second.result->IsFirstEventOfLine(second.result->GetCurrentChord()->GetVerticalEvent()), false);
    EXPECT_EQ(second.result->IsLastEventOfLine(second.result->GetCurrentChord()->GetVerticalEvent()), true);
}

TEST(RecogPageResultInserts, SteepOrTallArcsBecomeSlurs) {
    Page page;
    CNoteChunk* first = HeadAt(page, 1000, 4);
    CNoteChunk* last = HeadAt(page, 1400, 4);
    ASSERT_TRUE(first && last);
    // Ends 61 pixels apart in height (more than three spacings of 20): a slur, though both heads match.
    const CArcheInfo steep = Arc(1005, 320, 1395, 381, 15, false);
    int kind = 0;
    EXPECT_EQ(page.result->InsertTie(0, steep), nullptr);
    ASSERT_TRUE(page.result->InsertTieOrSlur(0, steep, true, kind));
    EXPECT_EQ(kind, CArcheInfo::kKindLegato);

    CStaff* staff = page.Column(0)->GetMeasure(0)->GetStaff();
    CSlurChunkData* slur = nullptr;
    for (int i = 0; i < staff->GetLongChunkCount() && !slur; ++i)
        slur = dynamic_cast<CSlurChunkData*>(staff->GetLongChunk(i));
    ASSERT_NE(slur, nullptr);
    ASSERT_TRUE(slur->GetStart() && slur->GetEnd());
    // The markers lie just before the first chord and just after the last.
    EXPECT_EQ(slur->GetStart()->GetPosition(), first->GetStem()->GetVerticalEvent()->GetPosition() - 1);
    EXPECT_EQ(slur->GetEnd()->GetPosition(), last->GetStem()->GetVerticalEvent()->GetPosition() + 1);
    // Heights through the ends, the control points rising to the curve's top.
    const TRecogStave* stave = page.result->GetCursorStave(0);
    const int32_t start = stave->YToPosition(320) | 0x8000000;
    const int32_t end = stave->YToPosition(381) | 0x8000000;
    const int32_t top = stave->YToPosition(305) | 0x8000000;
    EXPECT_EQ(slur->GetPoint(0).y, start);
    EXPECT_EQ(slur->GetPoint(3).y, end);
    EXPECT_EQ(slur->GetPoint(1).y, top - start);
    EXPECT_EQ(slur->GetPoint(2).y, top - end);
    EXPECT_GT(slur->GetPoint(1).y, 0) << "an arched curve bends upward";
    const int32_t left = page.result->PixelsToUnits(985), right = page.result->PixelsToUnits(1400),
                  middle = page.result->PixelsToUnits(1200);
    EXPECT_EQ(slur->GetPoint(1).x, (right - middle) / 3);
    EXPECT_EQ(slur->GetPoint(2).x, (middle - left) / 3);
}

TEST(RecogPageResultInserts, SlurEndsGoToTheirNearestChords) {
    // Chords at 1000, 1200 and 1400 (heads 20 wide, spacing 20). An engraved slur's end stands over its
    // head, which may lie a head width right or left of the chord's stem.
    const struct {
        const char* name;
        int left;
        int right;
        int firstChord;
        int lastChord;
    } cases[] = {
        {"ends over the heads' centres", 1000, 1400, 0, 2},
        {"left end a head width right of its stem", 1025, 1400, 0, 2},
        {"right end a head width left of its stem", 1000, 1180, 0, 1},
        {"ends nearer the inner chords", 1110, 1290, 1, 1},
        {"left end past the middle between two chords", 1090, 1395, 0, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Page page;
        std::vector<CNoteChunk*> heads;
        for (const int x : {1000, 1200, 1400})
            heads.push_back(HeadAt(page, x, 4 + int(heads.size())));
        ASSERT_TRUE(heads[0] && heads[1] && heads[2]);
        CSlurChunkData* slur = page.result->InsertSlur(0, Arc(test.left, 320, test.right, 300, 15, false));
        ASSERT_NE(slur, nullptr);
        slur->UpdateLayout();
        ASSERT_NE(slur->GetFirstStem(), nullptr);
        EXPECT_EQ(slur->GetFirstStem(), heads[size_t(test.firstChord)]->GetStem());
        EXPECT_EQ(slur->GetLastStem(), heads[size_t(test.lastChord)]->GetStem());
    }
}

// Two voices' chords in one head column are two events until the measure is finished, which joins them into
// the left one (a down stem stands left of its head, an up stem right of it). A slur starting over the up
// stem's chord still starts on the joined event, not on the next chord.
TEST(RecogPageResultInserts, SlurStartingAtTheRightOfTwoJoinedVoicesStartsAtTheirEvent) {
    Page page;
    ASSERT_TRUE(page.result->InsertStem(0, 990, 4, 0, false, nullptr));
    ASSERT_TRUE(page.result->InsertNoteHead(0, 2, 0, 0, Box(990, 350, 1010, 370)));
    ASSERT_TRUE(page.result->InsertStem(0, 1010, 4, 0, false, nullptr));
    CNoteChunk* upper = page.result->InsertNoteHead(0, 6, 0, 0, Box(990, 310, 1010, 330));
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(HeadAt(page, 1200, 6), nullptr);
    CMeasure* measure = page.Column(0)->GetMeasure(0);
    const CVerticalEventChunk* left = nullptr;
    for (int c = 0; c < measure->GetChunkCount() && !left; ++c)
        left = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(c));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(left, upper->GetStem()->GetVerticalEvent());

    CSlurChunkData* slur = page.result->InsertSlur(0, Arc(1015, 300, 1205, 300, 15, false));
    ASSERT_NE(slur, nullptr);
    measure->FinishRecognizedMeasure(nullptr);
    ASSERT_EQ(upper->GetStem()->GetVerticalEvent(), left) << "the voices are joined into the left event";
    slur->UpdateLayout();
    ASSERT_NE(slur->GetFirstStem(), nullptr);
    EXPECT_EQ(slur->GetFirstStem()->GetVerticalEvent(), left);
}
