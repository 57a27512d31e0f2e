// Texts on laid-out pages through the recording backend: the title and composer of the first page, part
// names by document setting 8240, and text symbols measured for layout and drawn at their hit box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/RecordingDrawContext.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/VerticalEventChunk.h"
#include "tests/score/layout/TextFixtureScore.h"

namespace {

using Kind = DrawCall::Kind;

// Draws the score's page through a recording at zoom 100 (layout units) with its text styles.
std::vector<DrawCall> DrawPage(CScore& score, int page, CScorePainter& painter, CRecordingDrawContext& dc) {
    painter.SetTextStyles(&score.GetTextStyles());
    painter.SetZoom(100);
    score.CollectPageLayouts(painter, kLayoutSingle);
    painter.Begin(&dc, false, true);
    score.GetPage(page)->Draw(painter, page, false);
    painter.End();
    return dc.CallsOf(Kind::TextOut);
}

std::vector<std::u32string> Texts(const std::vector<DrawCall>& calls) {
    std::vector<std::u32string> texts;
    for (const DrawCall& call : calls)
        texts.push_back(call.text);
    return texts;
}

bool Has(const std::vector<std::u32string>& texts, std::u32string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

const CChunkHitRect* HitRectOf(const CStaffLine& staffLine, const CChunk* chunk) {
    for (int32_t index : staffLine.GetMainItems()) {
        const CChunkHitRect* record = staffLine.GetHitPool()->GetRecord(index);
        if (record && record->GetChunk() == chunk)
            return record;
    }
    return nullptr;
}

} // namespace

TEST(PartLabels, EachSettingShowsWhatItsRowLists) {
    struct Row {
        int32_t mode;
        bool first;
        bool shown;
        const char* text;
        bool small;
    };
    const Row rows[] = {
        {0, true, true, "Violin", false}, {0, false, true, "Vl.", true}, {1, true, true, "Violin", false},
        {1, false, false, "", false},     {2, true, true, "Vl.", true},  {2, false, true, "Vl.", true},
        {3, true, true, "Vl.", true},     {3, false, false, "", false},  {4, true, true, "3.", true},
        {4, false, true, "3.", true},     {5, true, false, "", false},   {9, false, false, "", false},
    };
    for (const Row& row : rows) {
        const StaffLabelChoice label = ChooseStaffLabel(row.mode, row.first, "Violin", "Vl.", 2);
        EXPECT_EQ(label.shown, row.shown) << row.mode << row.first;
        EXPECT_EQ(label.text, row.text) << row.mode << row.first;
        EXPECT_EQ(label.small, row.small) << row.mode << row.first;
    }
    // An ossia staff never shows one.
    for (int32_t mode = 0; mode <= 4; ++mode)
        EXPECT_FALSE(ChooseStaffLabel(mode, true, "Violin", "Vl.", -1).shown) << mode;
}

TEST(PageTexts, TheFirstPageShowsTitleComposerAndNamesAndTheNextAbbreviations) {
    CRecordingDrawContext measurer;
    TextFixtureScore fixture(measurer);
    CScorePainter painter;
    CRecordingDrawContext dc;
    const std::vector<DrawCall> calls = DrawPage(*fixture.score, 0, painter, dc);
    const std::vector<std::u32string> texts = Texts(calls);
    // One part: the bare title.
    EXPECT_TRUE(Has(texts, U"Sonatina"));
    EXPECT_TRUE(Has(texts, U"A. Composer"));
    EXPECT_EQ(dc.TextCalls(U"Upper").size(), 1u);
    EXPECT_EQ(dc.TextCalls(U"Lower").size(), 1u);
    const CScorePage* page = fixture.score->GetPage(0);
    const size_t lines = size_t(page->GetLineCount());
    ASSERT_GE(lines, 2u);
    EXPECT_EQ(dc.TextCalls(U"Up.").size(), lines - 1);
    EXPECT_EQ(dc.TextCalls(U"Lo.").size(), lines - 1);
    // Names at the margin plus the name position, abbreviations at three quarters of the size.
    const PainterPageRecord& record = painter.GetPages()[0];
    const DrawCall name = dc.TextCalls(U"Upper")[0];
    EXPECT_EQ(name.rect.left, record.left + CPageTemplate::kDefaultMargin + TextFixtureScore::kNamePosition);
    EXPECT_EQ(name.font.height, -1143);
    EXPECT_EQ(dc.TextCalls(U"Up.")[0].font.height, -857);
    // The title's base lies the title block below the top margin; the composer's under it.
    const DrawCall title = dc.TextCalls(U"Sonatina")[0];
    EXPECT_EQ(title.rect.top, record.top + record.topMargin + CScorePage::kTitleHeight);
    const DrawCall composer = dc.TextCalls(U"A. Composer")[0];
    EXPECT_EQ(composer.rect.top,
              record.top + record.topMargin + CScorePage::kTitleHeight + CScorePage::kComposerHeight);

    // The second page has neither title nor composer, and only abbreviations.
    CRecordingDrawContext next;
    CScorePainter nextPainter;
    const std::vector<std::u32string> nextTexts = Texts(DrawPage(*fixture.score, 1, nextPainter, next));
    EXPECT_FALSE(Has(nextTexts, U"Sonatina"));
    EXPECT_FALSE(Has(nextTexts, U"A. Composer"));
    EXPECT_FALSE(Has(nextTexts, U"Upper"));
    EXPECT_TRUE(Has(nextTexts, U"Up."));
}

TEST(PageTexts, WithSeveralPartsTheTitleNamesThePart) {
    CRecordingDrawContext measurer;
    TextFixtureScore fixture(measurer, 5);
    fixture.AddPart(2, 1, 3);
    fixture.score->GetPart(1)->SetParamDirect(CPart::ParamShowTitle, 1);
    fixture.score->Relayout(nullptr);
    ASSERT_EQ(fixture.score->GetPart(1)->GetPageCount(), 1);
    {
        CScorePainter painter;
        CRecordingDrawContext dc;
        const std::vector<std::u32string> texts = Texts(DrawPage(*fixture.score, 0, painter, dc));
        EXPECT_TRUE(Has(texts, U"Sonatina - Piano"));
        // Setting 8240 at 5 shows no part names.
        EXPECT_FALSE(Has(texts, U"Upper"));
        EXPECT_FALSE(Has(texts, U"Up."));
    }
    // The second part has no name: the bare title.
    const int secondPartPage = fixture.score->GetPageCount() - 1;
    CScorePainter painter;
    CRecordingDrawContext dc;
    const std::vector<std::u32string> texts = Texts(DrawPage(*fixture.score, secondPartPage, painter, dc));
    EXPECT_TRUE(Has(texts, U"Sonatina"));
    EXPECT_FALSE(Has(texts, U"A. Composer"));
}

TEST(TextSymbolLayout, IsMeasuredForLayoutAndDrawnFromItsHitBox) {
    CRecordingDrawContext measurer;
    TextFixtureScore fixture(measurer);
    // "sempre legato": 13 characters of 762 units; two lines of 1524.
    EXPECT_EQ(fixture.text->GetWidth(), 13 * 762);
    EXPECT_EQ(fixture.text->GetHeight(), 2 * 1524);

    CScorePainter painter;
    CRecordingDrawContext dc;
    DrawPage(*fixture.score, 0, painter, dc);
    const CStaffLine* treble = fixture.score->GetPage(0)->GetLine(0)->GetFirstStaffLine();
    const CChunkHitRect* box = HitRectOf(*treble, fixture.text);
    ASSERT_NE(box, nullptr);
    const PainterStaffRecord& staff = painter.GetPages()[0].staffs[0];
    painter.SetCurrentStaffLine(treble);
    const int32_t top = painter.PosCodeToY(fixture.text->GetPitch());
    const std::vector<DrawCall> first = dc.TextCalls(U"dolce");
    const std::vector<DrawCall> second = dc.TextCalls(U"sempre legato");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].rect.left, staff.originX + box->GetX1());
    EXPECT_EQ(first[0].rect.top, top + 1524);
    EXPECT_EQ(second[0].rect.top, top + 2 * 1524);
    EXPECT_EQ(first[0].align, TextAlign::Bottom | TextAlign::Left);

    // Under in-place editing, or in a style the table does not have, it is not drawn.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0)
            fixture.text->SetEditing(true);
        else {
            fixture.text->SetEditing(false);
            CTextData data = fixture.text->GetTextData();
            data.SetStyle(7);
            fixture.text->SetTextData(data);
        }
        CScorePainter again;
        CRecordingDrawContext other;
        DrawPage(*fixture.score, 0, again, other);
        EXPECT_TRUE(other.TextCalls(U"dolce").empty()) << pass;
    }
}

TEST(LyricDrawing, SyllablesHyphensAndExtendersStandWhereTheirNeighboursLeaveRoom) {
    CRecordingDrawContext measurer;
    TextFixtureScore fixture(measurer);
    fixture.AddLyrics(measurer);
    // Lyric characters are 619 units wide (13 points at zoom 100); "_" measures nothing.
    EXPECT_EQ(fixture.events[0]->GetLyricWidth(0), 3 * 619);
    EXPECT_EQ(fixture.events[2]->GetLyricWidth(0), 0);

    for (bool monochrome : {false, true}) {
        CScorePainter painter;
        CRecordingDrawContext dc;
        painter.SetTextStyles(&fixture.score->GetTextStyles());
        painter.SetZoom(100);
        fixture.score->CollectPageLayouts(painter, kLayoutSingle);
        painter.Begin(&dc, monochrome, true);
        fixture.score->GetPage(0)->Draw(painter, 0, false);
        painter.End();

        const CStaffLine* treble = fixture.score->GetPage(0)->GetLine(0)->GetFirstStaffLine();
        ASSERT_EQ(treble->GetLyricItems().size(), 3u);
        int32_t x[3];
        for (int i = 0; i < 3; ++i)
            x[i] = treble->GetHitPool()->GetRecord(treble->GetLyricItems()[size_t(i)])->GetAnchor();
        const int32_t origin = painter.GetPages()[0].staffs[0].originX;
        painter.SetCurrentStaffLine(treble);
        const int32_t base = treble->GetLyricsPosition();
        const int32_t line0 = painter.TextLineY(base, 0, 2) + 1238;
        const int32_t line1 = painter.TextLineY(base, 1, 2) + 1238;
        EXPECT_EQ(line1 - line0, 1238);

        const auto one = [&](std::u32string_view text) {
            const std::vector<DrawCall> calls = dc.TextCalls(text);
            EXPECT_EQ(calls.size(), 1u) << std::string(text.begin(), text.end());
            return calls.empty() ? DrawCall{} : calls[0];
        };
        const DrawCall hel = one(U"Hel");
        EXPECT_EQ(hel.rect.left, origin + x[0]);
        EXPECT_EQ(hel.rect.top, line0);
        EXPECT_EQ(hel.align, TextAlign::Bottom | TextAlign::Center);
        EXPECT_EQ(hel.textColour, monochrome ? 0u : 16711680u);
        EXPECT_EQ(one(U"lo").rect.left, origin + x[1]);
        EXPECT_EQ(one(U"Glo").rect.top, line1);
        // Hyphens halfway between the syllable's right edge and the next one's left edge.
        const std::vector<DrawCall> hyphens = dc.TextCalls(U"-");
        ASSERT_EQ(hyphens.size(), 2u);
        EXPECT_EQ(hyphens[0].rect.left, origin + (x[0] + 3 * 619 / 2 + x[1] - 2 * 619 / 2) / 2);
        EXPECT_EQ(hyphens[0].rect.top, line0);
        EXPECT_EQ(hyphens[1].rect.left, origin + (x[1] + 2 * 619 / 2 + x[2] - 619 / 2) / 2);
        EXPECT_EQ(hyphens[1].rect.top, line1);
        // "_" is an extender from the previous syllable's right edge to the event, never text; "lo" has a
        // next syllable, so its own extender separator draws nothing more.
        const int32_t left = origin + x[1] + 2 * 619 / 2;
        const int32_t count = (origin + x[2] - left) / 619 + 1;
        const DrawCall extender = one(std::u32string(size_t(count), U'_'));
        EXPECT_EQ(extender.rect.left, left);
        EXPECT_EQ(extender.rect.top, line0);
        EXPECT_EQ(extender.align, TextAlign::Bottom | TextAlign::Left);
        EXPECT_TRUE(dc.TextCalls(U"_").empty() || count == 1);
    }
}

TEST(LyricDrawing, AnEditedLineAndHiddenLyricsAreNotDrawn) {
    CRecordingDrawContext measurer;
    TextFixtureScore fixture(measurer);
    fixture.AddLyrics(measurer);
    fixture.events[0]->SetEditedLyricLine(0);
    {
        CScorePainter painter;
        CRecordingDrawContext dc;
        DrawPage(*fixture.score, 0, painter, dc);
        EXPECT_TRUE(dc.TextCalls(U"Hel").empty());
        EXPECT_EQ(dc.TextCalls(U"Glo").size(), 1u);
    }
    // A rebuild of the lyric items alone gives the events their lyric records back.
    CStaffLine* treble = fixture.score->GetPage(0)->GetLine(0)->GetFirstStaffLine();
    treble->BuildItems(true);
    EXPECT_EQ(treble->GetLyricItems().size(), 3u);
    // Document setting 8247 other than 0 hides every lyric.
    fixture.settings.SetPreferenceInt(8247, 1);
    fixture.score->Relayout(nullptr);
    CScorePainter painter;
    CRecordingDrawContext dc;
    DrawPage(*fixture.score, 0, painter, dc);
    EXPECT_TRUE(dc.TextCalls(U"Glo").empty());
    EXPECT_TRUE(dc.TextCalls(U"ri").empty());
}

TEST(LyricDrawing, TheStaffBelowLeavesRoomForEveryVerse) {
    CRecordingDrawContext measurer;
    TextFixtureScore fixture(measurer);
    // The treble staff asks for the default room only; four verses need more.
    for (int c = 0; c < FixtureScore::kColumns; ++c)
        fixture.Measure(c, 0)->SetParamDirect(CMeasure::ParamDistanceBelow, 2286);
    fixture.AddLyrics(measurer);
    const char* verses[2] = {"Tres", "Quat"};
    for (int line = 2; line < 4; ++line)
        fixture.events[0]->SetLyric(CVeLyric(verses[line - 2], ' ', line), line);
    fixture.score->Relayout(nullptr);

    CScorePainter painter;
    CRecordingDrawContext dc;
    DrawPage(*fixture.score, 0, painter, dc);
    const CSystemLine* line = fixture.score->GetPage(0)->GetLine(0);
    const CStaffLine* treble = line->GetFirstStaffLine();
    const CStaffLine* bass = line->GetStaffLine(1);
    ASSERT_EQ(treble->GetMaxVerseCount(), 4);
    EXPECT_GT(treble->GetSpaceBelow(), 2286);
    EXPECT_EQ(treble->GetSpaceBelow(), treble->GetLyricRoom());

    // The last verse ends (its text is set on its bottom) within the treble staff's room, above the bass
    // staff's own room.
    const std::vector<DrawCall> last = dc.TextCalls(U"Quat");
    ASSERT_EQ(last.size(), 1u);
    painter.SetCurrentStaffLine(treble);
    const int32_t roomEnd = painter.StaffPosToY(treble->GetBottomLine()) + treble->GetSpaceBelow();
    EXPECT_LE(last[0].rect.top, roomEnd);
    EXPECT_GT(last[0].rect.top, roomEnd - 1238);
    painter.SetCurrentStaffLine(bass);
    EXPECT_LE(roomEnd + bass->GetSpaceAbove(), painter.StaffPosToY(bass->GetTopLine()) + 2);

    // Without lyrics, or with lyrics hidden, the staff keeps the room it asks for.
    fixture.settings.SetPreferenceInt(8247, 1);
    fixture.score->Relayout(nullptr);
    EXPECT_EQ(fixture.score->GetPage(0)->GetLine(0)->GetFirstStaffLine()->GetSpaceBelow(), 2286);
}
