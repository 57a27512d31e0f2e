// Joining recognised page scores: staff pairing, the seam barline, running measure numbers, endings
// numbered in turn, names beyond four staves, default instruments, the alla-breve tempo and the recognised
// pages' layout.
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "score/instruments/TextStyle.h"
#include "score/layout/PageTemplateSet.h"
#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/model/JumpChunk.h"
#include "score/model/MidiChunk.h"
#include "score/model/TextChunk.h"
#include "score/structure/RecognitionFinish.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// Cells agree, and neighbouring columns share one barline whose links name both.
void ExpectJoinedGrid(const CSystemManager& grid) {
    ExpectConsistentCells(grid);
    for (int column = 0; column < grid.GetSystemCount(); ++column) {
        const CSystem* system = grid.GetSystem(column);
        // A failed ASSERT leaves only this helper, and the calling test runs on. It stands here
        // because the lines below dereference both barlines.
        ASSERT_NE(system->GetLeftBarline(), nullptr);
        ASSERT_NE(system->GetRightBarline(), nullptr);
        EXPECT_EQ(system->GetLeftBarline()->GetRightSystem(), system);
        EXPECT_EQ(system->GetRightBarline()->GetLeftSystem(), system);
        // At the last column this asks for the system one past the end, so the final barline's
        // right link has to equal whatever GetSystem gives for that index.
        EXPECT_EQ(system->GetRightBarline()->GetRightSystem(), grid.GetSystem(column + 1));
        EXPECT_EQ(system->GetColumnIndex(), column);
    }
}

// A page score with one part of `kinds.size()` staves (ossia kinds as given) and `columns` columns.
std::unique_ptr<CScore> PageScore(CGridTestDocument& document, const std::vector<int>& kinds, int columns) {
    // The page score takes its ids from the document's own counter, so its parts can later move
    // into the document's score without two objects sharing an id.
    auto page = std::make_unique<CScore>();
    page->SetDocument(&document);
    auto part = std::make_unique<CPart>(TakeNextObjectId(&document.counter));
    part->SetScore(page.get());
    CSystemManager* grid = part->GetSystemManager();
    for (size_t row = 0; row < kinds.size(); ++row)
        grid->CreateStaff(0, kinds[row], int(row));
    // The staves exist before the columns go in, so each inserted column brings its measures
    // along, and the loop below can fetch row 0 without filling anything first. Staves added to
    // existing columns need FillStaffRow instead, as in the ossia test at the end.
    for (int column = 0; column < columns; ++column)
        grid->InsertSystemAt(column, CSystem::kDefaultWidth, CBarlineChunk::TypeSingle);
    part->GetSourcePages().SetPage(0, "page.tif", 0);
    for (int column = 0; column < columns; ++column) {
        // Only the top staff's measures get a rectangle. Its first value is the page, 0 within
        // each page score; joining has to raise it to the page's place in the whole score.
        tagRecogRect rect;
        rect.Set(0, 1, 2, 3, 4);
        grid->GetSystem(column)->GetMeasure(0)->SetRecognitionRectDirect(rect);
    }
    page->AddPart(std::move(part));
    return page;
}

} // namespace

// Rows are compared from the top down. P1 continues R1, but P2 is a regular staff and meets the
// ossia O, so it gets a row of its own between O and R2. That makes 3 + 1 = 4 rows, and 1 + 2 = 3
// columns.
TEST(ScoreRecognition, PairingFromTheTopCreatesMissingRowsOnBothSides) {
    CGridTestDocument document;
    // The document part: R1, O (ossia), R2 over one column; the page: P1, P2 over two columns.
    std::unique_ptr<CScore> first = PageScore(document, {0, 1, 0}, 1);
    std::unique_ptr<CScore> second = PageScore(document, {0, 0}, 2);
    CScore& score = *document.score;
    // The second argument is true for the first page joined and false for the pages after it. The
    // third chooses the end from which staves are paired: false for the top, true for the bottom.
    score.AppendPageScore(first.get(), true, false);
    // This pointer has to be taken before the append, which leaves the page score without parts.
    // Finding the same pointer in the joined grid shows that measures are moved across, not
    // copied.
    CMeasure* p2First = second->GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasure(1);
    // Read between the two appends, while the score holds one column, so this is the last barline
    // of the first page.
    CBarlineChunk* seam = document.Grid()->GetSystem(0)->GetRightBarline();
    score.AppendPageScore(second.get(), false, false);
    EXPECT_EQ(second->GetPartCount(), 0);
    ASSERT_EQ(score.GetPartCount(), 1);

    CSystemManager* grid = document.Grid();
    ASSERT_EQ(grid->GetStaffCount(), 4);
    EXPECT_EQ(grid->GetStaff(1)->GetOssiaKind(), 1);
    EXPECT_EQ(grid->GetStaff(2)->GetOssiaKind(), 0);
    ASSERT_EQ(grid->GetSystemCount(), 3);
    // P2's measures continue the new row 2; R2 (row 3) continues with empty measures.
    EXPECT_EQ(grid->GetSystem(1)->GetMeasure(2), p2First);
    EXPECT_EQ(p2First->GetStaff(), grid->GetStaff(2));
    EXPECT_NE(grid->GetSystem(1)->GetMeasure(3), nullptr);
    ExpectJoinedGrid(*grid);
    // The earlier page's last barline stands at the seam; numbers run on; the rectangles name page 1.
    EXPECT_EQ(grid->GetSystem(1)->GetLeftBarline(), seam);
    // Column 2 is the second column of the new page, so its number is the first column's plus 2,
    // not a count that starts again with the page.
    EXPECT_EQ(grid->GetSystem(2)->GetMeasureNumber(), grid->GetSystem(0)->GetMeasureNumber() + 2);
    EXPECT_EQ(grid->GetSystem(1)->GetMeasure(0)->GetRecognitionRect().page, 1);
    EXPECT_EQ(score.GetPart(0)->GetSourcePages().GetSlotCount(), 2);
}

// The earlier page's last barline stays at the seam with its jump symbols and its ending, and takes over the
// jump symbols and ending bits of the new page's first barline, which goes.
TEST(ScoreRecognition, TheSeamBarlineKeepsTheJumpsOfBothPages) {
    CGridTestDocument document;
    std::unique_ptr<CScore> first = PageScore(document, {0}, 2);
    std::unique_ptr<CScore> second = PageScore(document, {0}, 2);
    document.score->AppendPageScore(first.get(), true, false);
    CBarlineChunk* seam = document.Grid()->GetSystem(1)->GetRightBarline();
    auto* dalSegno = new CJumpChunk(TakeNextObjectId(&document.counter), CJumpChunk::KindDalSegno);
    dalSegno->AttachToBarline(seam);
    // The two pages use different ending bits, 1 here and 2 on the new page's first barline, so
    // the merged mask 1 | 2 = 3 shows that neither side overwrote the other.
    seam->SetEndingMask(1);
    // Valid only up to the append, because the joined grid drops this barline in favour of the
    // seam.
    CBarlineChunk* pageFirst = second->GetPart(0)->GetSystemManager()->GetSystem(0)->GetLeftBarline();
    auto* segno = new CJumpChunk(TakeNextObjectId(&document.counter), CJumpChunk::KindSegno);
    segno->AttachToBarline(pageFirst);
    pageFirst->SetEndingMask(2);
    document.score->AppendPageScore(second.get(), false, false);

    CSystemManager* grid = document.Grid();
    ASSERT_EQ(grid->GetSystemCount(), 4);
    ExpectJoinedGrid(*grid);
    // With two columns from each page, the seam is the right barline of column 1 and the left
    // barline of column 2.
    EXPECT_EQ(grid->GetSystem(2)->GetLeftBarline(), seam);
    ASSERT_EQ(seam->GetJumpCount(), 2);
    // Order matters: the seam's own symbol stays first and the one from the new page is added
    // after it. Both must also point back to the seam, since the barline that carried the segno is
    // gone.
    EXPECT_EQ(seam->GetJumpAt(0), dalSegno);
    EXPECT_EQ(seam->GetJumpAt(1), segno);
    EXPECT_EQ(dalSegno->GetBarline(), seam);
    EXPECT_EQ(segno->GetBarline(), seam);
    EXPECT_EQ(seam->GetEndingMask(), 3);
    EXPECT_EQ(grid->GetSystem(2)->GetMeasureNumber(), grid->GetSystem(1)->GetMeasureNumber() + 1);
}

// The single staff of the second page has to land in row 1 of 2. Paired from the top it would have
// continued row 0, so the row index of the moved measure tells the two directions apart.
TEST(ScoreRecognition, PairingFromTheBottomJoinsTheLowestStaves) {
    CGridTestDocument document;
    std::unique_ptr<CScore> first = PageScore(document, {0, 0}, 1);
    std::unique_ptr<CScore> second = PageScore(document, {0}, 1);
    CMeasure* only = second->GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    document.score->AppendPageScore(first.get(), true, true);
    document.score->AppendPageScore(second.get(), false, true);
    CSystemManager* grid = document.Grid();
    ASSERT_EQ(grid->GetStaffCount(), 2);
    EXPECT_EQ(grid->GetSystem(1)->GetMeasure(1), only);
    ExpectJoinedGrid(*grid);
}

// A mask of 255 marks an ending without a number. The endings get one bit each in order of
// columns: 1, 2, 4 for the first, second and third.
TEST(ScoreRecognition, UnnumberedEndingsGetTheNextNumbers) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 1, 4)->GetSystemManager();
    // Three endings in a row, each starting where the one before stops.
    grid->GetSystem(0)->GetRightBarline()->SetEndingMask(255);
    // The barlines after columns 1 and 2 do double duty: each closes the ending before it and
    // opens the next one.
    for (int c = 1; c <= 2; ++c) {
        CBarlineChunk* bar = grid->GetSystem(c)->GetRightBarline();
        bar->SetEndingMask(255);
        bar->SetEndingEnd(true);
    }
    // The last barline only closes the third ending. It has no mask, so it starts no fourth one.
    grid->GetSystem(3)->GetRightBarline()->SetEndingEnd(true);
    grid->NumberEndings();
    EXPECT_EQ(grid->GetSystem(0)->GetRightBarline()->GetEndingMask(), 1);
    EXPECT_EQ(grid->GetSystem(1)->GetRightBarline()->GetEndingMask(), 2);
    EXPECT_EQ(grid->GetSystem(2)->GetRightBarline()->GetEndingMask(), 4);
}

// Runs once in 2/2 and once in 4/4, each on a fresh document. Only 2/2 may change the default
// tempo, while the six numbered names are expected in both.
TEST(ScoreRecognition, FinishingNamesManyStavesAndSetsTheAllaBreveTempo) {
    for (int numerator : {2, 4}) {
        SCOPED_TRACE(numerator);
        CGridTestDocument document;
        CPart* part = document.AddPart(1, 6, 1);
        part->GetSystemManager()->GetSystem(0)->SetTimeSignature(nullptr, numerator, numerator == 2 ? 2 : 4);
        int32_t unit = 0, dots = 0, rate = 0;
        // The defaults are read before finishing, because the 4/4 run compares against them
        // instead of against fixed numbers.
        document.score->GetDefaultTempo(unit, dots, rate);
        const int32_t oldUnit = unit, oldRate = rate;
        document.score->FinishRecognition(TRecognitionFinish{}, nullptr);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(part->GetSystemManager()->GetStaff(i)->GetOwnName(), "Part " + std::to_string(i + 1));
            EXPECT_EQ(part->GetSystemManager()->GetStaff(i)->GetOwnAbbreviation(),
                      "Prt" + std::to_string(i + 1));
        }
        document.score->GetDefaultTempo(unit, dots, rate);
        if (numerator == 2) {
            EXPECT_EQ(unit, 3);
            EXPECT_EQ(rate, 60);
        } else {
            EXPECT_EQ(unit, oldUnit);
            EXPECT_EQ(rate, oldRate);
        }
    }
}

TEST(ScoreRecognition, StaffKindsFollowTheLineCountsOfTheShownMeasures) {
    using Kind = CSystemManager::RecognizedStaffKind;
    // Where the counts differ, the more frequent one wins in these cases: 6, 6, 5 becomes a
    // six-line tablature, while the single 6 in 5, 6, 5 leaves the staff regular. Four lines can
    // mean percussion or tablature, and the setting decides which.
    const struct {
        std::vector<int32_t> lines;
        bool fourLinesToPercussion;
        Kind kind;
        int32_t linesAfter;
    } cases[] = {
        {{6, 6, 5}, false, Kind::Tablature6, 6},
        {{4, 4, 4}, true, Kind::Percussion, 4},
        {{4, 4, 4}, false, Kind::Tablature4, 4},
        {{5, 5, 5}, false, Kind::Regular, 5},
        {{5, 6, 5}, false, Kind::Regular, 5},
        // One line: percussion whatever the setting, as no tablature count competes.
        {{1, 1, 1}, false, Kind::Percussion, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.lines) + (c.fourLinesToPercussion ? " on" : " off"));
        CGridTestDocument document;
        CPart* part = document.AddPart(1, 1, int(c.lines.size()));
        CStaff* staff = part->GetSystemManager()->GetStaff(0);
        for (size_t i = 0; i < c.lines.size(); ++i)
            staff->GetMeasure(int(i))->SetLineCount(c.lines[i]);
        // The choice is checked by itself before finishing applies it, so a failure shows whether
        // the decision or its application went wrong.
        EXPECT_EQ(CSystemManager::ChooseRecognizedStaffKind(staff, c.fourLinesToPercussion), c.kind);

        TRecognitionFinish finish;
        finish.fourLinesToPercussion = c.fourLinesToPercussion;
        document.score->FinishRecognition(finish, nullptr);
        // Fetched again after finishing, so the checks do not depend on the staff object having
        // survived.
        staff = part->GetSystemManager()->GetStaff(0);
        EXPECT_EQ(staff->IsPercussion(), c.kind == Kind::Percussion);
        EXPECT_EQ(staff->IsTablature(), c.kind == Kind::Tablature4 || c.kind == Kind::Tablature6);
        if (c.kind != Kind::Regular) {
            EXPECT_EQ(staff->GetMeasure(0)->GetParam(CMeasure::ParamLineCount), c.linesAfter);
        }
        // A tablature staff plays as a guitar (six strings) or a bass guitar, under no name of its own;
        // the others keep the one-staff default.
        const int32_t instrument = c.kind == Kind::Tablature6 ? 9 : c.kind == Kind::Tablature4 ? 13 : 9;
        // Index 9 is expected for six-line tablature and also for regular and percussion staves,
        // so only the four-line case, with 13, shows a changed instrument here.
        EXPECT_EQ(staff->GetInstrumentIndex(), instrument);
        if (staff->IsTablature()) {
            EXPECT_EQ(staff->GetOwnName(), "");
            EXPECT_EQ(staff->GetOwnAbbreviation(), "");
        }
    }
}

TEST(ScoreRecognition, DefaultStylesOnlyAddNoStyle) {
    CGridTestDocument document;
    std::unique_ptr<CScore> page = PageScore(document, {0}, 1);
    const int before = document.score->GetTextStyles().GetSize();
    document.score->AppendPageScore(page.get(), true, false);
    EXPECT_EQ(document.score->GetTextStyles().GetSize(), before);
    EXPECT_EQ(document.score->GetPartCount(), 1);
}

TEST(ScoreRecognition, FinishingLaysARecognisedPartOutOnItsRecognisedPages) {
    CGridTestDocument document;
    // Four columns a quarter of a recognised page each: wider together than a Letter page's usable width.
    CPart* recognised = document.AddPart(1, 1, 4);
    for (int c = 0; c < 4; ++c)
        recognised->GetSystemManager()->GetSystem(c)->SetWidthValue(20000);
    CPageTemplate page;
    // The usable width is 82000 - 2 * 1000 = 80000, exactly the four columns of 20000. They must
    // therefore fit on one line of one page, with nothing to spare.
    page.width = 80000 + 2 * 1000;
    page.leftMargin = page.rightMargin = 1000;
    recognised->GetPageTemplates().AddRecognizedPageTemplate(page);
    // A part without recognised pages keeps its page type.
    CPart* other = document.AddPart(2, 1, 4);
    ASSERT_EQ(other->GetPageTemplates().GetMode(), CPageTemplateSet::ModeLooseLeaf);

    document.score->FinishRecognition(TRecognitionFinish{}, nullptr);
    EXPECT_EQ(recognised->GetPageTemplates().GetMode(), CPageTemplateSet::ModeFromRecognition);
    EXPECT_EQ(other->GetPageTemplates().GetMode(), CPageTemplateSet::ModeLooseLeaf);
    ASSERT_EQ(recognised->GetPageCount(), 1);
    ASSERT_EQ(recognised->GetPage(0)->GetLineCount(), 1);
    EXPECT_EQ(recognised->GetPage(0)->GetLine(0)->GetColumnCount(), 4);
}

// Style indices are local to a score, so a page's style 5 need not be the joined score's style 5.
// Joining matches styles by height and slant, adds those without a match, and changes the index
// held by each text to suit.
TEST(ScoreRecognition, PageStylesMapByHeightAndSlantAndTextsFollow) {
    CGridTestDocument document;
    CETextStyleMgr& styles = document.score->GetTextStyles();
    // The first added style gets index 5, so a new score already holds styles 0 to 4. The page
    // scores start from the same point, which makes their indices collide with these.
    ASSERT_EQ(styles.AddRecognitionStyle(20, false), 5);
    ASSERT_EQ(styles.AddRecognitionStyle(20, true), 6);
    COperationTransaction direct(&document, nullptr, &document.counter);
    // A page whose text styles 5 and 6 are 20 italic and 30 upright, with a text in each.
    const auto page = [&](const std::vector<std::pair<int, bool>>& own) {
        std::unique_ptr<CScore> score = PageScore(document, {0}, 1);
        std::vector<CTextChunk*> texts;
        for (const auto& [size, italic] : own) {
            const int index = score->GetTextStyles().AddRecognitionStyle(size, italic);
            CMeasure* measure = score->GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasure(0);
            CTextChunk* text = InsertTextChunk(&direct, measure, 0x1000 * index);
            // An ASSERT would return without a value, which a lambda returning a pair does not
            // allow. Hence EXPECT, with the null check before the text is used.
            EXPECT_NE(text, nullptr);
            if (text)
                text->SetStyleWithUndo(nullptr, index);
            texts.push_back(text);
        }
        // The text pointers stay usable after the score is appended, because the measures holding
        // the texts move into the document's score.
        return std::make_pair(std::move(score), texts);
    };
    auto [first, firstTexts] = page({{20, true}, {30, false}});
    document.score->AppendPageScore(first.get(), true, false);
    // 20 italic is the score's style 6, not the upright 5; 30 upright is added once, as 7.
    EXPECT_EQ(firstTexts[0]->GetTextData().GetStyle(), 6);
    EXPECT_EQ(firstTexts[1]->GetTextData().GetStyle(), 7);
    EXPECT_EQ(styles.GetSize(), 8);
    // Here 30 upright is the page's style 5. It has to find the score's style 7 from the first
    // page, so the size stays at 8.
    auto [second, secondTexts] = page({{30, false}});
    document.score->AppendPageScore(second.get(), false, false);
    EXPECT_EQ(secondTexts[0]->GetTextData().GetStyle(), 7);
    EXPECT_EQ(styles.GetSize(), 8);
}

TEST(ScoreRecognition, DefaultInstrumentsPanAndBracePianoPairs) {
    // The pan (controller 10) events at the start of a staff, one value per voice.
    const auto pans = [](const CStaff* staff) {
        std::vector<int32_t> values;
        const CMeasure* first = staff->GetMeasure(0);
        for (int i = 0; first && i < first->GetChunkCount(); ++i) {
            const auto* event = dynamic_cast<const CControlEvChunk*>(first->GetChunk(i));
            // The shift drops the low seven bits of the stored value, so 14592 reads as 114 and
            // 1792 as 14.
            if (event && event->GetController() == 10)
                values.push_back(event->GetEventValue(0) >> 7);
        }
        return values;
    };
    // Four equal values, one per voice, for the upper and the lower staff of a piano pair. The
    // empty list means that no pan event was written at all, not a centred one.
    const std::vector<int32_t> upper(4, 114), lower(4, 14), none;
    struct Case {
        int staves;
        std::vector<int32_t> templates;
        std::vector<std::vector<int32_t>> pans;
        bool braced;
    };
    const Case cases[] = {
        {1, {9}, {none}, false},
        {2, {0, 1}, {upper, lower}, true},
        // Two staves that are no piano pair are braced all the same.
        {2, {21, 0}, {none, none}, true},
        {3, {21, 0, 1}, {none, upper, lower}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.staves);
        CGridTestDocument document;
        CPart* part = document.AddPart(1, c.staves, 1);
        TRecognitionFinish finish;
        // The templates for all staff counts lie in one array, with the entries for n staves
        // starting at n * (n - 1) / 2. One staff uses entry 0, two use 1 and 2, three use 3 to 5.
        const int row = c.staves * (c.staves - 1) / 2;
        for (int i = 0; i < c.staves; ++i)
            finish.staffTemplates[size_t(row + i)] = c.templates[size_t(i)];
        document.score->FinishRecognition(finish, nullptr);
        CSystemManager* grid = part->GetSystemManager();
        for (int i = 0; i < c.staves; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(grid->GetStaff(i)->GetInstrumentIndex(), c.templates[size_t(i)]);
            EXPECT_EQ(pans(grid->GetStaff(i)), c.pans[size_t(i)]);
        }
        // Only the top two staves are compared. With three staves the piano pair is rows 1 and 2,
        // so false says that the top staff is not braced with the pair's upper staff.
        if (c.staves > 1) {
            EXPECT_EQ(grid->GetStaff(0)->IsInSameBrace(grid->GetStaff(1)), c.braced);
        }
    }
}

TEST(ScoreRecognition, TheUpperOfTwoOssiaRowsHandsItsContentsDown) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 1, 2)->GetSystemManager();
    // Each ossia staff is created at row 0 and pushes the earlier rows down, giving two ossia rows
    // above the regular staff. The columns already exist, so each new row has to be filled with
    // measures.
    for (int i = 0; i < 2; ++i)
        grid->FillStaffRow(grid->CreateStaff(0, 1, 0)->GetRowIndex(), nullptr, nullptr);
    COperationTransaction direct(&document, nullptr, &document.counter);
    CTextChunk* text = InsertTextChunk(&direct, grid->GetSystem(1)->GetMeasure(0), 0x2000);
    ASSERT_NE(text, nullptr);
    document.score->FinishRecognition(TRecognitionFinish{}, nullptr);
    ASSERT_EQ(grid->GetStaffCount(), 3);
    // The same text object has moved from row 0 to row 1 within its column. The staff count of 3
    // shows that the emptied upper row stays.
    EXPECT_EQ(text->GetMeasure(), grid->GetSystem(1)->GetMeasure(1));
    EXPECT_EQ(text->GetMeasure()->GetStaff()->GetOssiaKind(), 1);
}
