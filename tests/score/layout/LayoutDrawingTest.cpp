// The fixture score laid out, registered with the painter and drawn through the recording backend.

#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/RecordingDrawContext.h"
#include "score/layout/LayoutEditor.h"
#include "score/layout/MusicFontCache.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/StaffRecord.h"
#include "score/layout/SystemLine.h"
#include "tests/score/layout/FixtureScore.h"

namespace {

constexpr int32_t kStaffHeight = 8 * CMeasure::kDefaultLineSpacing / 2;
constexpr int32_t kLineHeight = 2 * (FixtureScore::kSpaceAbove + kStaffHeight + FixtureScore::kSpaceBelow);

TEST(FixtureLayout, PaginatesOnLetterIntoThreePagesOfTwoStaffLines) {
    FixtureScore fixture;
    CPart* part = fixture.score->GetPart(0);
    ASSERT_EQ(part->GetPageCount(), 3);
    ASSERT_EQ(fixture.score->GetPageCount(), 3);
    const int usableHeight = CPageTemplate::kLetterHeight - 2 * CPageTemplate::kDefaultMargin;
    const int perPage = usableHeight / kLineHeight;
    EXPECT_EQ(perPage, 8);
    int lines = 0;
    for (int p = 0; p < 3; ++p) {
        const CScorePage* page = part->GetPage(p);
        EXPECT_EQ(page->GetScorePageIndex(), p);
        for (int l = 0; l < page->GetLineCount(); ++l, ++lines) {
            CSystemLine* line = page->GetLine(l);
            EXPECT_EQ(line->GetColumnCount(), 3);
            EXPECT_EQ(line->GetStaffLineCount(), 2);
            EXPECT_EQ(line->ComputeHeight(), kLineHeight);
            EXPECT_EQ(line->GetTop(), CPageTemplate::kDefaultMargin + l * kLineHeight);
        }
    }
    EXPECT_EQ(lines, FixtureScore::kColumns / 3);
    // Every line leads with its clef and full key signature; the first one adds the time signature, and the
    // line that opens with the start repeat u before and 2u after it.
    const int32_t u = CMeasure::kDefaultLineSpacing;
    const int32_t keyEnd = 7 * u / 2 + u / 2 + FixtureScore::kSharps * u + u / 2;
    EXPECT_EQ(fixture.Grid()->GetSystem(0)->GetLeadingWidth(), keyEnd + 2 * u);
    EXPECT_EQ(fixture.Grid()->GetSystem(3)->GetLeadingWidth(), keyEnd);
    EXPECT_EQ(fixture.Grid()->GetSystem(1)->GetLeadingWidth(), u / 2);
    ASSERT_EQ(FixtureScore::kRepeatStart % 3, 0);
    EXPECT_EQ(fixture.Grid()->GetSystem(FixtureScore::kRepeatStart)->GetLeadingWidth(), keyEnd + u + 2 * u);
}

TEST(FixtureLayout, RegistersPagesAndStaffRecordsWithThePainter) {
    FixtureScore fixture;
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutVertical);
    const auto& pages = painter.GetPages();
    ASSERT_EQ(pages.size(), 3u);
    const PainterPageRecord& first = pages[0];
    EXPECT_EQ(first.right - first.left, CPageTemplate::kLetterWidth);
    EXPECT_EQ(first.bottom - first.top, CPageTemplate::kLetterHeight);
    ASSERT_EQ(first.staffs.size(), 16u);
    for (size_t i = 0; i < first.staffs.size(); ++i) {
        const PainterStaffRecord& staff = first.staffs[i];
        const int line = int(i / 2);
        const int32_t expectedTop =
            first.top + CPageTemplate::kDefaultMargin + line * kLineHeight + FixtureScore::kSpaceAbove +
            (i % 2 ? kStaffHeight + FixtureScore::kSpaceBelow + FixtureScore::kSpaceAbove : 0);
        EXPECT_EQ(staff.topPageY, expectedTop) << i;
        EXPECT_EQ(staff.spacing, CMeasure::kDefaultLineSpacing);
        EXPECT_EQ(staff.systemStaffCount, 2);
        // The bass staff's barlines join the treble staff's.
        EXPECT_EQ(staff.flags, i % 2 ? 2 | 4 : 1) << i;
        EXPECT_EQ(staff.width, CPageTemplate::kLetterWidth - 2 * CPageTemplate::kDefaultMargin);
    }
}

TEST(FixtureLayout, DrawsEveryMeasuresStaffAndTheBarlinesAcrossBothStaves) {
    FixtureScore fixture;
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    CRecordingDrawContext dc;
    painter.Begin(&dc, false, true);
    fixture.score->GetPage(0)->Draw(painter, 0, false);
    painter.End();
    const auto& staffs = painter.GetPages()[0].staffs;
    std::set<int32_t> staffLineYs;
    for (const PainterStaffRecord& staff : staffs)
        for (int k = 0; k < 5; ++k)
            staffLineYs.insert(staff.topY + k * staff.spacing);
    int staffStrokes = 0;
    int barStrokes = 0;
    const int32_t left = CPageTemplate::kDefaultMargin;
    const int32_t right = CPageTemplate::kLetterWidth - CPageTemplate::kDefaultMargin;
    // Staff lines and barlines are thin and narrow filled rectangles.
    for (const DrawCall& call : dc.CallsOf(DrawCall::Kind::FillRect)) {
        const DcRect& r = call.rect;
        const int32_t height = r.bottom - r.top;
        if (height > 0 && height < 100 && r.right - r.left > 1000) {
            const auto near = staffLineYs.lower_bound(r.top);
            if (near != staffLineYs.end() && *near <= r.bottom) {
                ++staffStrokes;
                EXPECT_GE(r.left, left - 1);
                EXPECT_LE(r.right, right + 2);
            }
        }
        // A barline of a system reaches from the treble staff's top line to the bass staff's bottom line.
        if (r.right - r.left < 200 && height > kStaffHeight) {
            for (size_t s = 0; s + 1 < staffs.size(); s += 2)
                if (r.top <= staffs[s].topY + 1 &&
                    r.bottom >= staffs[s + 1].topY + 4 * staffs[s + 1].spacing - 1)
                    ++barStrokes;
        }
    }
    // Eight lines of two staves of three measures of five lines.
    EXPECT_EQ(staffStrokes, 8 * 2 * 3 * 5);
    EXPECT_GE(barStrokes, 8 * 4);

    // A printing pass draws no page sheet; a screen pass does.
    CRecordingDrawContext screen;
    painter.Begin(&screen, false, false);
    fixture.score->GetPage(0)->Draw(painter, 0, true);
    painter.End();
    EXPECT_GT(screen.GetCalls().size(), dc.GetCalls().size());
}

// The music-font glyph of an entry as the recording backend receives it.
std::u32string Glyph(int entry) {
    return std::u32string(1, kMusicFontCodeBase + MusicGlyphCodes[size_t(entry)]);
}

TEST(FixtureLayout, EachLineOpensWithItsClefKeyAndTheFirstWithTheTimeSignature) {
    FixtureScore fixture;
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    CRecordingDrawContext dc;
    painter.Begin(&dc, false, true);
    fixture.score->GetPage(0)->Draw(painter, 0, false);
    painter.End();
    const auto& staffs = painter.GetPages()[0].staffs;
    ASSERT_EQ(staffs.size(), 16u);
    // The staff whose top line is nearest above y (the glyphs of a staff stand on or below its top line).
    auto staffAt = [&](int32_t y) {
        int best = -1;
        for (size_t i = 0; i < staffs.size(); ++i)
            if (staffs[i].topY <= y + staffs[i].spacing &&
                (best < 0 || staffs[i].topY > staffs[size_t(best)].topY))
                best = int(i);
        return best;
    };
    const std::u32string treble = Glyph(24);
    const std::u32string bass = Glyph(25);
    const std::u32string sharp = Glyph(31);
    std::vector<int32_t> clefX(staffs.size(), -1);
    std::vector<std::vector<int32_t>> sharpX(staffs.size());
    std::vector<int32_t> timeX(staffs.size(), -1);
    int clefs = 0;
    int digits = 0;
    for (const DrawCall& call : dc.CallsOf(DrawCall::Kind::TextOut)) {
        const int32_t x = call.rect.left;
        const int32_t y = call.rect.top;
        const int s = staffAt(y);
        ASSERT_GE(s, 0);
        const PainterStaffRecord& staff = staffs[size_t(s)];
        if (call.text == treble || call.text == bass) {
            ++clefs;
            // Treble clefs on the staves of even index, on their G line; bass clefs on their F line.
            EXPECT_EQ(call.text == treble, s % 2 == 0) << s;
            EXPECT_EQ(y, staff.topY + (s % 2 == 0 ? 3 : 1) * staff.spacing) << s;
            clefX[size_t(s)] = x;
        } else if (call.text == sharp) {
            sharpX[size_t(s)].push_back(x);
            // F sharp on the top line (treble) or the fourth line (bass), then C sharp a fourth lower.
            const int32_t first = s % 2 == 0 ? staff.topY : staff.topY + staff.spacing;
            EXPECT_TRUE(y == first || y == first + 3 * staff.spacing / 2) << s;
        } else if (call.text == std::u32string(1, kMusicFontCodeBase + '3') ||
                   call.text == std::u32string(1, kMusicFontCodeBase + '4')) {
            ++digits;
            timeX[size_t(s)] = x;
        }
    }
    // A clef on each of the sixteen staves, all at the line start; two sharps right of each clef.
    EXPECT_EQ(clefs, 16);
    for (size_t s = 0; s < staffs.size(); ++s) {
        EXPECT_EQ(clefX[s], clefX[0]) << s;
        ASSERT_EQ(sharpX[s].size(), size_t(FixtureScore::kSharps)) << s;
        EXPECT_GT(sharpX[s][0], clefX[s]);
        EXPECT_GT(sharpX[s][1], sharpX[s][0]);
    }
    // 3/4 only on the first line, right of the key.
    EXPECT_EQ(digits, 4);
    for (size_t s = 0; s < 2; ++s)
        EXPECT_GT(timeX[s], sharpX[s][1]) << s;
    for (size_t s = 2; s < staffs.size(); ++s)
        EXPECT_EQ(timeX[s], -1) << s;
}

TEST(FixtureLayout, RelayoutPagesRespacesEveryLineAndRebuildsItsItems) {
    FixtureScore fixture;
    CSystem* first = fixture.Grid()->GetSystem(0);
    CSystem* last = fixture.Grid()->GetSystem(FixtureScore::kColumns - 1);
    const int32_t lead = first->GetLeadingWidth();
    ASSERT_GT(lead, 0);
    CStaffLine* treble = fixture.score->GetPage(0)->GetLine(0)->GetFirstStaffLine();
    treble->BuildItems(false);
    const size_t items = treble->GetMainItems().size();
    ASSERT_GT(items, 0u);
    // A key change in the third column after the items were built; stale widths everywhere.
    CKeySignatureChunk* change =
        InsertKeySignature(nullptr, 950000, fixture.Grid()->GetSystem(2)->GetMeasure(0));
    ASSERT_TRUE(change);
    change->SetKey(3, CKeySignatureChunk::kSharps, 0);
    first->SetLeadingWidth(1);
    last->SetLeadingWidth(1);
    fixture.score->RelayoutPages();
    EXPECT_EQ(first->GetLeadingWidth(), lead);
    EXPECT_GT(last->GetLeadingWidth(), 1);
    // The change is a record of its own now.
    EXPECT_EQ(treble->GetMainItems().size(), items + 1);
    EXPECT_GT(fixture.Grid()->GetSystem(2)->GetLeadingWidth(), CMeasure::kDefaultLineSpacing / 2);
}

TEST(FixtureLayout, MeasureAndRelayoutLaysEveryPartOutTwice) {
    FixtureScore fixture;
    const int32_t generation = fixture.score->GetLayoutGeneration();
    CRecordingDrawContext dc;
    fixture.score->MeasureAndRelayout(dc);
    EXPECT_EQ(fixture.score->GetLayoutGeneration(), generation + 2);
    EXPECT_EQ(fixture.score->GetPageCount(), 3);
    EXPECT_EQ(fixture.score->GetPage(2)->GetScorePageIndex(), 2);
}

// An editor whose answers the test sets.
struct ScriptedEditor : ILayoutEditor {
    bool ShouldDrawStaffLine(const CStaffLine* staffLine) const override {
        return staffLine == currentStaffLine;
    }
    bool IsPrintPreview() const override { return preview; }
    bool IsRenderingToBitmap() const override { return false; }
    uint32_t GetToolMode() const override { return toolMode; }
    CScorePage* GetCurrentPage() const override { return page; }
    CSystemLine* GetCurrentSystemLine() const override { return line; }
    CStaffLine* GetCurrentStaffLine() const override { return currentStaffLine; }
    bool IsHighlightBandOn() const override { return band; }
    bool IsStaffBarsOn() const override { return bars; }
    bool ShowsVelocityOverlay() const override { return false; }
    bool ShowsTempoOverlay() const override { return false; }

    bool preview = false;
    uint32_t toolMode = 0;
    CScorePage* page = nullptr;
    CSystemLine* line = nullptr;
    CStaffLine* currentStaffLine = nullptr;
    bool band = false;
    bool bars = false;
};

TEST(FixtureLayout, PagesDrawTheirNumberAndTheEditorsFeedback) {
    FixtureScore fixture;
    fixture.settings.AddInt(8244, false, 1); // every page but the first
    fixture.settings.AddInt(8245, false, 2); // centred
    fixture.settings.AddInt(8246, false, 1); // at the bottom
    fixture.settings.AddInt(8300, false, 1);
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutVertical);
    // The page number is the one text on the page's bottom margin line.
    auto texts = [&](int page, const ILayoutEditor* editor) {
        CRecordingDrawContext dc;
        painter.Begin(&dc, false, false);
        fixture.score->GetPage(page)->Draw(painter, page, true, editor);
        painter.End();
        const PainterPageRecord& record = painter.GetPages()[size_t(page)];
        const int32_t y = painter.Dev(record.bottom - CPageTemplate::kDefaultMargin);
        std::vector<std::u32string> numbers;
        for (const DrawCall& call : dc.CallsOf(DrawCall::Kind::TextOut))
            if (call.rect.top == y)
                numbers.push_back(call.text);
        return std::make_pair(numbers, dc.CallsOf(DrawCall::Kind::FillRect).size());
    };
    EXPECT_TRUE(texts(0, nullptr).first.empty());
    const auto [second, plainFills] = texts(1, nullptr);
    EXPECT_EQ(second, std::vector<std::u32string>{U"2"});

    // The editor's band and staff bars on its current printed system add filled areas.
    ScriptedEditor editor;
    editor.page = fixture.score->GetPage(1);
    editor.line = editor.page->GetLine(2);
    editor.band = true;
    editor.bars = true;
    const size_t withFeedback = texts(1, &editor).second;
    EXPECT_EQ(withFeedback, plainFills + 1 + 2 * 2);
}

// The notes and rests of page 1, drawn through the recording backend, checked against the model: every head
// beside its stem at its step, stems 3.5 spaces long from the far head, flags at eighths' tips, dots in the
// space right of dotted notes, accidentals left of their heads, ledger lines through heads off the staff, and
// rests at their events; then the totals of the page.
struct DrawnPage {
    FixtureScore fixture;
    CScorePainter painter;
    CRecordingDrawContext dc;
    DrawnPage() {
        painter.SetZoom(100);
        fixture.score->CollectPageLayouts(painter, kLayoutSingle);
        painter.Begin(&dc, false, true);
        fixture.score->GetPage(0)->Draw(painter, 0, false);
        painter.End();
    }
    // The glyph calls of an entry, and the filled rectangles.
    std::vector<DrawCall> GlyphsOf(int entry) const {
        std::vector<DrawCall> found;
        for (const DrawCall& call : dc.CallsOf(DrawCall::Kind::TextOut))
            if (call.text == Glyph(entry))
                found.push_back(call);
        return found;
    }
    // A glyph at (x, y), aligned left (0), right (2) or centred (6) on x.
    bool HasGlyph(int entry, int32_t x, int32_t y, uint32_t horizontal) const {
        for (const DrawCall& call : GlyphsOf(entry))
            if (call.rect.left == x && call.rect.top == y && (call.align & 6) == horizontal)
                return true;
        return false;
    }
};

constexpr int kBlackHead = 13;
constexpr int kOpenHead = 12;
constexpr int kFlagUp = 14;
constexpr int kFlagDown = 19;
constexpr int kDot = 52;
constexpr int kNatural = 39;
constexpr int kFlat = 35;
constexpr int kRestBase = 42;

TEST(FixtureLayout, HeadsStemsFlagsDotsAccidentalsLedgerLinesAndRestsStandWhereTheChordsPutThem) {
    DrawnPage page;
    const auto& staffs = page.painter.GetPages()[0].staffs;
    ASSERT_EQ(staffs.size(), 16u);
    const int32_t sp = CMeasure::kDefaultLineSpacing;
    const int32_t w = page.painter.GetSymbolLineWidth();
    const int32_t column = sp * 9 / 8;
    const auto fills = page.dc.CallsOf(DrawCall::Kind::FillRect);
    auto hasFill = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        return std::any_of(fills.begin(), fills.end(), [&](const DrawCall& call) {
            return call.rect.left == left && call.rect.top == top && call.rect.right == right &&
                   call.rect.bottom == bottom;
        });
    };
    int checked = 0;
    for (int line = 0; line < 8; ++line) {
        for (int bar = 3 * line; bar < 3 * line + 3; ++bar) {
            for (int staff = 0; staff < 2; ++staff) {
                const PainterStaffRecord& record = staffs[size_t(2 * line + staff)];
                // y of a step of this staff (step 0 the bottom line).
                auto y = [&](int32_t step) { return record.topY + (8 - step) * sp / 2; };
                CMeasure* measure = page.fixture.Measure(bar, staff);
                for (int i = 0; i < measure->GetChunkCount(); ++i) {
                    if (measure->GetChunk(i)->GetTag() != MakeTag("vert"))
                        continue;
                    const auto* event = static_cast<CVerticalEventChunk*>(measure->GetChunk(i));
                    const int32_t eventX = record.originX + measure->GetLineX() + event->GetX();
                    const CDurationChunk* voice = event->GetVoiceChunk(0);
                    ASSERT_NE(voice, nullptr);
                    SCOPED_TRACE(testing::Message()
                                 << "bar " << bar << " staff " << staff << " at " << event->GetPosition());
                    if (voice->GetTag() == CRestChunk::kTag) {
                        const int code = voice->GetNoteValue();
                        // A whole rest alone in its measure stands one column left of its centred event.
                        const int32_t restX = code == CDurationChunk::kWhole ? eventX - column : eventX;
                        const auto glyphs = page.GlyphsOf(kRestBase + code);
                        const bool found =
                            std::any_of(glyphs.begin(), glyphs.end(), [&](const DrawCall& call) {
                                return call.rect.left == restX && call.rect.top >= y(8) &&
                                       call.rect.top <= y(-1);
                            });
                        EXPECT_TRUE(found);
                        ++checked;
                        continue;
                    }
                    const auto& chord = static_cast<const CStemChunk&>(*voice);
                    const bool down = chord.IsStemDown();
                    const int code = chord.GetNoteValue();
                    const int32_t low = chord.GetLowestPosition() - 0x88000;
                    const int32_t high = chord.GetHighestPosition() - 0x88000;
                    // Up stems stand right of their heads, down stems left of them.
                    const int32_t stemX = down ? eventX : eventX + column;
                    const int32_t stemLeft = stemX - w / 2;
                    if (down)
                        EXPECT_TRUE(hasFill(stemLeft, y(high), stemLeft + w, y(low - 7)));
                    else
                        EXPECT_TRUE(hasFill(stemLeft, y(high + 7), stemLeft + w, y(low)));
                    for (int h = 0; h < chord.GetNoteCount(); ++h) {
                        const CNoteChunk* head = chord.GetNoteAt(h);
                        const int32_t step = head->GetPositionWord() - 0x88000;
                        const int32_t baseline = y(step) + (sp + 1) / 2 + 1;
                        const int entry = code >= CDurationChunk::kQuarter ? kBlackHead : kOpenHead;
                        if (down)
                            EXPECT_TRUE(page.HasGlyph(entry, stemLeft, baseline, 0)) << step;
                        else
                            EXPECT_TRUE(page.HasGlyph(entry, stemLeft + w, baseline, 2)) << step;
                        if (head->GetAccidentalFlags() != 0) {
                            const int glyph =
                                head->GetAccidentalFlags() == FixtureScore::kNatural ? kNatural : kFlat;
                            const auto accidentals = page.GlyphsOf(glyph);
                            // Centred well left of the head's left edge, on the head's step.
                            const bool left = std::any_of(
                                accidentals.begin(), accidentals.end(), [&](const DrawCall& call) {
                                    return call.rect.top == y(step) && call.rect.left + sp / 2 <= eventX &&
                                           call.rect.left > eventX - 2 * sp;
                                });
                            EXPECT_TRUE(left) << step;
                        }
                        // A ledger line through every head a line beyond the staff.
                        for (int32_t ledger : {-2, 10}) {
                            if (step == ledger || step == ledger + (ledger < 0 ? -1 : 1)) {
                                const int32_t thin = page.painter.ThinLine();
                                const int32_t top = y(ledger) - thin / 2;
                                EXPECT_TRUE(hasFill(stemX - (down ? sp / 2 : sp * 6 / 4), top,
                                                    stemX + (down ? sp * 6 / 4 : sp / 2), top + thin))
                                    << step;
                            }
                        }
                    }
                    if (code >= CDurationChunk::kEighth) {
                        EXPECT_TRUE(page.HasGlyph(down ? kFlagDown : kFlagUp, stemLeft,
                                                  (down ? y(low - 7) : y(high + 7)) + 3 * sp, 0));
                    }
                    if (chord.GetDots() > 0) {
                        // Right of the head, in the space above a head on a line.
                        const int32_t dotX = stemX + sp * 3 / 4 + (down ? sp : 0);
                        const int32_t space = (low % 2 == 0 ? low + 1 : low);
                        EXPECT_TRUE(page.HasGlyph(kDot, dotX, y(space) + sp / 3, 6));
                    }
                    ++checked;
                }
            }
        }
    }
    // Six times the four-bar pattern of 17 chords and rests.
    EXPECT_EQ(checked, 6 * 17);
    // The page's totals: 84 heads (60 black, 24 open), 12 flags, 18 augmentation dots (and the 8 dots of the
    // two repeat barlines), 18 naturals, 6 flats and 36 rests.
    EXPECT_EQ(page.GlyphsOf(kBlackHead).size(), 60u);
    EXPECT_EQ(page.GlyphsOf(kOpenHead).size(), 24u);
    EXPECT_EQ(page.GlyphsOf(kFlagUp).size() + page.GlyphsOf(kFlagDown).size(), 12u);
    EXPECT_EQ(page.GlyphsOf(kDot).size(), 18u + 8u);
    EXPECT_EQ(page.GlyphsOf(kNatural).size(), 18u);
    EXPECT_EQ(page.GlyphsOf(kFlat).size(), 6u);
    size_t rests = 0;
    for (int code = 1; code <= 9; ++code)
        rests += page.GlyphsOf(kRestBase + code).size();
    EXPECT_EQ(rests, 36u);
}

TEST(FixtureLayout, PropertiesModeDrawsOneStaffHandlePerStaffAndHitsThem) {
    FixtureScore fixture;
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    CSystemLine* line = fixture.score->GetPage(0)->GetLine(0);
    ASSERT_EQ(line->GetStaffRecordCount(), 2);
    const CStaffRecord* treble = line->GetStaffRecord(0);
    const CStaffRecord* bass = line->GetStaffRecord(1);
    EXPECT_EQ(line->FindStaffRecord(line->GetStaffLine(1)->GetStaff()), bass);
    EXPECT_EQ(line->FindStaffRecord(nullptr), nullptr);

    ScriptedEditor editor;
    editor.line = line;
    auto handles = [&](uint32_t toolMode, CSystemLine* current) {
        editor.toolMode = toolMode;
        editor.line = current;
        CRecordingDrawContext dc;
        painter.Begin(&dc, false, false);
        line->Draw(painter, &editor, nullptr);
        painter.End();
        return dc.CallsOf(DrawCall::Kind::Polygon);
    };
    // Only in Properties mode and only on the editor's current printed system.
    EXPECT_TRUE(handles(0, line).empty());
    EXPECT_TRUE(handles(ILayoutEditor::kToolPageStructure, fixture.score->GetPage(0)->GetLine(1)).empty());
    const std::vector<DrawCall> drawn = handles(ILayoutEditor::kToolPageStructure, line);
    ASSERT_EQ(drawn.size(), 2u);

    // Each handle's tip stands at its staff's middle, measured from the first staff's top line; the records
    // keep the drawn rectangles, which the hit test finds edges included.
    painter.SetCurrentStaffLine(line->GetStaffLine(0));
    const int32_t topY = painter.StaffPosToY(painter.GetCurrentStaffRecord()->topCode);
    EXPECT_EQ(drawn[0].points[1].y, topY + painter.Dev(treble->GetY()));
    EXPECT_EQ(drawn[1].points[1].y, topY + painter.Dev(bass->GetY()));
    EXPECT_LT(drawn[0].points[1].y, drawn[1].points[1].y);
    const tagLayoutRect rect = bass->GetHandleRect();
    EXPECT_EQ(rect.bottom - rect.top, 14);
    EXPECT_EQ(line->HitStaffHandle(rect.left, rect.bottom), bass);
    EXPECT_EQ(line->HitStaffHandle(treble->GetHandleRect().right, treble->GetHandleRect().top), treble);
    EXPECT_EQ(line->HitStaffHandle(rect.right + 1, rect.bottom), nullptr);
}

TEST(FixtureLayout, AGraceChordDrawsASmallHeadStemAndFlagBeforeItsMainChord) {
    // The first bar's treble staff, with and without a grace eighth (step 4, stem up) before its third beat.
    auto draw = [](bool withGrace, CRecordingDrawContext& dc, int32_t& graceX, int32_t& mainX, int32_t& top) {
        FixtureScore fixture;
        CMeasure* measure = fixture.Measure(0, 0);
        if (withGrace) {
            int32_t id = 990000;
            FixtureScore::AddSymbol(
                *measure, {0, FixtureScore::kBeat3 - 0x800, CDurationChunk::kEighth, 0, {4}, false, 0}, id);
            CVerticalEventChunk* grace =
                measure->FindVerticalAtPosition(FixtureScore::kBeat3 - 0x800, false, false);
            grace->SetGrace(true);
            grace->GetVoiceChunk(0)->UpdateNotes();
            fixture.score->GetPart(0)->Paginate(false);
            graceX = grace->GetX();
        }
        mainX = measure->FindVerticalAtPosition(FixtureScore::kBeat3, true, false)->GetX();
        CScorePainter painter;
        painter.SetZoom(100);
        fixture.score->CollectPageLayouts(painter, kLayoutSingle);
        top = painter.GetPages()[0].staffs[0].topY;
        painter.Begin(&dc, false, true);
        fixture.score->GetPage(0)->GetLine(0)->Draw(painter, nullptr, nullptr);
        painter.End();
    };
    auto glyphs = [](const CRecordingDrawContext& dc, int entry) {
        std::vector<DrawCall> found;
        for (const DrawCall& call : dc.CallsOf(DrawCall::Kind::TextOut))
            if (call.text == Glyph(entry))
                found.push_back(call);
        return found;
    };
    constexpr int kCueHead = 88;
    constexpr int kGraceFlagUp = 89;
    CRecordingDrawContext plain, graced;
    int32_t graceX = 0, mainX = 0, top = 0;
    draw(false, plain, graceX, mainX, top);
    draw(true, graced, graceX, mainX, top);

    // One small head on the middle line (a quarter space below it, as every head's baseline), one grace
    // flag and one more stem; the full-size heads and flags stay as they were.
    const std::vector<DrawCall> cue = glyphs(graced, kCueHead);
    ASSERT_EQ(cue.size(), 1u);
    EXPECT_TRUE(glyphs(plain, kCueHead).empty());
    const int32_t sp = CMeasure::kDefaultLineSpacing;
    EXPECT_EQ(cue[0].rect.top, top + 4 * sp / 2 + sp / 4);
    EXPECT_EQ(glyphs(graced, kGraceFlagUp).size(), 1u);
    EXPECT_EQ(glyphs(graced, kBlackHead).size(), glyphs(plain, kBlackHead).size());
    EXPECT_EQ(glyphs(graced, kFlagUp).size(), glyphs(plain, kFlagUp).size());
    EXPECT_EQ(graced.CallsOf(DrawCall::Kind::FillRect).size(),
              plain.CallsOf(DrawCall::Kind::FillRect).size() + 1);
    // The grace chord stands before the chord it leads into.
    EXPECT_LT(graceX, mainX);
}

TEST(FixtureLayout, AMultiMeasureRestDrawsItsBarAndCountCentredOnTheContentOfEveryStaff) {
    // A line's first column (clef and key lead it) and a middle column, each turned into a rest of bars.
    struct Case {
        int column;
        int32_t count;
    };
    const Case cases[] = {{3, 8}, {7, 12}};
    FixtureScore fixture;
    for (const Case& c : cases)
        ASSERT_TRUE(fixture.Grid()->GetSystem(c.column)->SetMultiRest(nullptr, c.count));
    fixture.score->RelayoutPages();
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    CRecordingDrawContext dc;
    painter.Begin(&dc, false, true);
    fixture.score->GetPage(0)->Draw(painter, 0, false);
    painter.End();
    const auto& staffs = painter.GetPages()[0].staffs;
    ASSERT_EQ(staffs.size(), 16u);
    const int32_t sp = CMeasure::kDefaultLineSpacing;
    constexpr int kMultiRestBar = 91;
    const auto texts = dc.CallsOf(DrawCall::Kind::TextOut);
    size_t bars = 0;
    for (const DrawCall& call : texts)
        bars += call.text == Glyph(kMultiRestBar) ? 1 : 0;
    // One bar per staff of the two columns and nowhere else.
    EXPECT_EQ(bars, std::size(cases) * 2);
    for (const Case& c : cases) {
        for (int staff = 0; staff < 2; ++staff) {
            SCOPED_TRACE(testing::Message() << "column " << c.column << " staff " << staff);
            const CMeasure* measure = fixture.Measure(c.column, staff);
            ASSERT_GT(measure->GetLeadingWidth(), 0);
            const PainterStaffRecord& record = staffs[size_t(2 * (c.column / 3) + staff)];
            // Centred on the content, which is not the middle of the column when leading symbols stand.
            const int32_t x = record.originX + measure->GetLineX() + measure->GetLeadingWidth() +
                              measure->GetContentWidth() / 2;
            const int32_t middle = record.topY + 2 * sp;
            const auto at = [&](const std::u32string& text, int32_t y) {
                return std::count_if(texts.begin(), texts.end(), [&](const DrawCall& call) {
                    return call.text == text && call.rect.left == x && call.rect.top == y &&
                           (call.align & 6) == 6;
                });
            };
            EXPECT_EQ(at(Glyph(kMultiRestBar), middle + sp / 4 + sp / 2), 1);
            // The count half a space above the top line.
            std::u32string count;
            for (char digit : std::to_string(c.count))
                count += char32_t(digit);
            EXPECT_EQ(at(count, record.topY - sp / 2), 1);
        }
    }
}

} // namespace
