// Grace notes before chords: the search left of a chord with the grace classifier's answer given by the
// test, the manager's refusal of overlapping items, and the filing of its items as grace eighths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "image/PageImage.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/GraceStemSearch.h"
#include "recognition/notes/LocMgrGraceNotes.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "tests/recognition/classifiers/LinearBlocks.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/notes/DrawnRlePage.h"
#include "tests/recognition/symbols/ThreeStavePage.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

constexpr int kSpacing = 20;
constexpr int kHeadWidth = 18; // the stave's outline-head width
constexpr int kTopLine = 60;   // lines at 60, 80, .. 140, two pixels thick

// A 300 x 220 page with one stave, a chord whose head stands at x 200 .. 217 on the middle line, and
// (with grace) a grace note left of it: a stem at columns 180 and 181 from row 65 down to its head, whose
// rows end at 115 (2.5 spacings). Stave 0 of the hub holds the chord's stem; the grace classifier answers
// `answer` for every picture.
// The 300 x 220 ink of one stave with a chord whose head stands at chordLeft .. chordLeft + 17 on the
// middle line, its stem rising at the head's right.
TInkPage StaveWithChord(int chordLeft) {
    TInkPage ink;
    ink.width = 300;
    ink.height = 220;
    ink.ink.assign(size_t(ink.width) * size_t(ink.height), 0);
    for (int line = 0; line < 5; ++line)
        Ink(ink, 0, kTopLine + kSpacing * line, ink.width, kTopLine + kSpacing * line + 2);
    Ink(ink, chordLeft, 92, chordLeft + 18, 108);
    Ink(ink, chordLeft + 18, 40, chordLeft + 20, 100);
    return ink;
}

struct CGracePage {
    explicit CGracePage(char answer, bool grace = true) : recognizer(notifier), hub(recognizer.GetHub()) {
        TInkPage ink = StaveWithChord(200);
        if (grace) {
            Ink(ink, 180, 65, 182, 115);
            Ink(ink, 169, 105, 182, 115);
        }
        const std::vector<uint8_t> bits = PackBottomUp(ink, true);
        page.reset(NewBilevelImage(ink.height, ink.width));
        std::memcpy(page->bits, bits.data(),
                    std::min(bits.size(), size_t(page->bytesPerRow) * size_t(ink.height)));
        EXPECT_TRUE(recognizer.SetPage(*page));
        EXPECT_GT(recognizer.PrepareRunLengthPage(page->bits), 0);
        hub.SetJobPage(page.get());

        stave.spacing = kSpacing;
        stave.leftEnd = 0;
        stave.rightEnd = 299;
        stave.sectionCount = 2;
        for (int s = 0; s < 2; ++s) {
            TStaveLines& section = stave.sections[size_t(s)];
            section.x = s == 0 ? 0 : 299;
            section.lineCount = 5;
            for (int i = 0; i < 5; ++i)
                section.y[size_t(i)] = kTopLine + kSpacing * i;
        }
        hub.InitStaveParams(0, stave, kHeadWidth, kHeadWidth, 0);
        hub.GetStave(0)->InsertStemBox(Rect(218, 40, 220, 100));

        // Class 0 is '0', class 1 '1', class 2 '2'; ' ' is the answer when no class scores.
        std::array<double, 3> scores{};
        if (answer == '0' || answer == '1' || answer == '2')
            scores[size_t(answer - '0')] = 1.0;
        table = ConstantScores(scores, {'0', '1', '2'}).Bytes();
        Grace().SetClassifierTable(table);
    }
    ~CGracePage() { hub.CleanUpPage(); }

    CLocMgrGraceNotes& Grace() { return hub.GetGraceNotesManager(); }
    CLocStaveParams& Params() { return hub.GetStave(0)->GetParams(); }
    // The search on a copy of the chord's stem whose box is chord.
    int Search(const TShortRect& chord = Rect(200, 40, 220, 108)) {
        CLocStem stem;
        stem.Init(&hub, true);
        stem.CopyFrom(hub.GetStave(0)->GetStem(0));
        stem.box = chord;
        return stem.FindGraceNote(Grace(), Params());
    }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    TStave stave;
    std::vector<std::byte> table;
    std::unique_ptr<PageImage, void (*)(PageImage*)> page{nullptr, FreeImage};
};

} // namespace

TEST(GraceNotes, OnlyTheClassifiersAnswersOneAndTwoMakeAGraceNote) {
    for (const char answer : {'1', '2', '0', ' '}) {
        SCOPED_TRACE(testing::Message() << "answer '" << answer << "'");
        CGracePage page(answer);
        const bool grace = answer == '1' || answer == '2';
        EXPECT_EQ(page.Search(), grace ? 1 : 0);
        ASSERT_EQ(page.Grace().GetCount(), grace ? 1 : 0);
        if (!grace)
            continue;
        // The item: the grace note's stem half a head width either side of its column, from the stem's top
        // to the head's last row, with one head group whose note stands in the space below the middle line.
        CLocMgrGraceNotes::TGraceItem& item = page.Grace().GetGraceItem(0);
        EXPECT_EQ(item.stave, 0);
        EXPECT_EQ((std::array<int, 4>{item.left, item.top, item.right, item.bottom}),
                  (std::array<int, 4>{171, 65, 190, 115}));
        ASSERT_EQ(item.headGroups.size(), 1u);
        const CLocStem& group = item.headGroups[0];
        EXPECT_EQ(group.noteCount, 1);
        EXPECT_EQ(group.stemBox, Rect(171, 65, 190, 115));
        EXPECT_EQ(group.GetNote(0).position, 131);
        EXPECT_EQ(group.GetNote(0).accidental, CLocNote::kNoAccidental);
        EXPECT_EQ(group.GetNote(0).staveOffset, 0);
    }
}

TEST(GraceNotes, NothingIsFoundWithoutAGraceStemOrNearThePageEdge) {
    {
        CGracePage page('1', false);
        EXPECT_EQ(page.Search(), 0);
    }
    CGracePage page('1');
    // A chord closer than 5 pixels to the page's left edge has an empty search rectangle.
    EXPECT_EQ(page.Search(Rect(4, 40, 20, 108)), 0);
    // A stave without an outline-head width cannot be searched.
    page.hub.InitStaveParams(0, page.stave, kHeadWidth, 0, 0);
    EXPECT_EQ(page.Search(), 0);
    EXPECT_EQ(page.Grace().GetCount(), 0);
}

TEST(GraceNotes, ChordBoxesAtOrBeyondThePageEdgesFindNothingAndReadNothingOutside) {
    CGracePage page('1');
    for (const TShortRect& chord : {Rect(-50, -50, -10, -10), Rect(290, 200, 330, 260), Rect(0, 0, 300, 220),
                                    Rect(-32000, -32000, 32000, 32000), Rect(299, 219, 299, 219)}) {
        SCOPED_TRACE(testing::Message() << chord.left << ", " << chord.top);
        EXPECT_EQ(page.Search(chord), 0);
    }
    EXPECT_EQ(page.Grace().GetCount(), 0);
}

TEST(GraceNotes, ASecondFindOverTheSameGraceNoteIsNotRecorded) {
    CGracePage page('1');
    EXPECT_EQ(page.Search(), 1);
    EXPECT_EQ(page.Search(Rect(201, 40, 220, 108)), 0);
    EXPECT_EQ(page.Grace().GetCount(), 1);
}

namespace {

// A note that a stem of its own read as an ordinary chord, on the page of CGracePage without its grace
// note: a stem at columns 150 and 151 from stemTop down to row 110, and a head at columns 152 - headWidth
// .. 151 whose rows end at 116, in the space below the middle line. The stem record holds one head with a
// flat; the chord after it stands at chordLeft, and the search is given its stem when chordFiled; a barline
// between them stands at barlineLeft (0: none).
struct TSmallNote {
    int headWidth = 13, headHeight = 12; // the stave's heads measure 18 x 16 (the chord's)
    int stemTop = 65;
    int chordLeft = 200;
    bool chordFiled = true;
    char answer = '1';
    int barlineLeft = 0;
};

// The search on the small note with the chord as the next stem; checks the item it records.
int FindSmallGrace(const TSmallNote& small) {
    CGracePage page(small.answer, false);
    TInkPage ink = StaveWithChord(small.chordLeft);
    Ink(ink, 150, small.stemTop, 152, 110);
    Ink(ink, 152 - small.headWidth, 116 - small.headHeight, 152, 116);
    const std::vector<uint8_t> bits = PackBottomUp(ink, true);
    std::memcpy(page.page->bits, bits.data(),
                std::min(bits.size(), size_t(page.page->bytesPerRow) * size_t(ink.height)));
    EXPECT_GT(page.recognizer.PrepareRunLengthPage(page.page->bits), 0);

    CLocStem stem;
    stem.Init(&page.hub, true);
    CLocNote head;
    head.InitWithBox(&page.hub, Rect(154 - small.headWidth, 108, 150, 114), 131, 32, 0);
    stem.AppendNote(head, false);
    stem.stemBox = Rect(150, small.stemTop, 152, 110);
    stem.box = Rect(152 - small.headWidth, small.stemTop, 152, 116);
    CLocStem chord;
    chord.Init(&page.hub, true);
    CLocNote chordHead;
    chordHead.InitWithBox(&page.hub, Rect(small.chordLeft + 2, 95, small.chordLeft + 16, 106), 132, 255, 0);
    chord.AppendNote(chordHead, false);
    chord.box = Rect(small.chordLeft, 40, small.chordLeft + 20, 108);
    chord.stemBox = Rect(small.chordLeft + 18, 40, small.chordLeft + 20, 100);

    const THeadInk median = chord.MeasureNoteInk(0, page.Params());
    EXPECT_EQ(median.width, 18);
    EXPECT_EQ(median.height, 16);
    const int gapEnd = small.barlineLeft != 0 ? small.barlineLeft : small.chordLeft;
    const int result = stem.FindSmallGraceChord(page.Grace(), page.Params(), median,
                                                small.chordFiled ? &chord : nullptr, gapEnd);
    EXPECT_EQ(page.Grace().GetCount(), result);
    if (result == 1) {
        const CLocMgrGraceNotes::TGraceItem& item = page.Grace().GetGraceItem(0);
        // Half a head width either side of the stem, from its tip to the head's last row, and the head box.
        EXPECT_EQ((std::array<int, 4>{item.left, item.top, item.right, item.bottom}),
                  (std::array<int, 4>{141, small.stemTop, 160, 116}));
        const CLocNote& note = item.headGroups.at(0).GetNote(0);
        EXPECT_EQ(note.position, 131);
        EXPECT_EQ(note.accidental, 32); // the head's flat stays with the grace note
    }
    return result;
}

} // namespace

TEST(GraceNotes, ASmallHeadOnAShortStemBeforeAChordOrAHeadIsAGraceNote) {
    struct Case {
        const char* what;
        TSmallNote small;
        int found;
    };
    const Case cases[] = {
        {"a small head on a short stem", {}, 1},
        {"the slashed answer", {.answer = '2'}, 1},
        {"an ordinary head on a short stem", {.headWidth = 18, .headHeight = 16}, 0},
        {"a head as wide as the stave's", {.headWidth = 18}, 0},
        {"a head taller than the stave's", {.headHeight = 17}, 0},
        {"a head narrower than half the stave's", {.headWidth = 8}, 0},
        {"a stem longer than 3 spacings", {.stemTop = 45}, 0},
        // Far from the next stem or with no stem after it, a head must start within 4 head widths.
        {"a chord more than 3 head widths away", {.chordLeft = 230}, 1},
        {"a head with no stem filed", {.chordFiled = false}, 1},
        {"a chord's head more than 4 head widths away", {.chordLeft = 250}, 0},
        {"no stem filed and no head within reach", {.chordLeft = 250, .chordFiled = false}, 0},
        // A barline between them counts as the chord's edge.
        {"a far chord after a close barline", {.chordLeft = 260, .barlineLeft = 190}, 1},
        {"a far chord after a far barline", {.chordLeft = 260, .barlineLeft = 210}, 0},
        {"the classifier's refusal", {.answer = '0'}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindSmallGrace(c.small), c.found);
    }
}

TEST(GraceNotes, AnItemOverlappingAnotherByHalfTheSmallerBoxIsRefused) {
    CLocMgrGraceNotes grace(nullptr);
    ASSERT_NE(grace.AddItem(0, Rect(100, 100, 120, 150)), nullptr); // 20 x 50 = 1000
    struct Case {
        TShortRect rect;
        bool added;
    };
    const Case cases[] = {
        {Rect(110, 100, 130, 150), false}, // 500 per mille of the equal areas
        {Rect(111, 100, 131, 150), true},  // 450
        {Rect(100, 100, 110, 110), false}, // a small box inside: 1000 per mille of it
        {Rect(100, 100, 120, 150), false}, {Rect(0, 0, 0, 0), true}, // no area: nothing to compare
        {Rect(100, 100, 120, 150), false}, // on stave 1 as well: the stave does not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << ", " << c.rect.top);
        const int before = grace.GetCount();
        EXPECT_EQ(grace.AddItem(1, c.rect) != nullptr, c.added);
        EXPECT_EQ(grace.GetCount(), before + (c.added ? 1 : 0));
    }
    EXPECT_THROW(grace.GetGraceItem(grace.GetCount()), std::out_of_range);
}

namespace {

// An item of the grace manager at (left, top) on the stave, its head group's note at position.
void AddGraceItem(CLocMgrGraceNotes& grace, int stave, int left, int top, int position,
                  int accidental = 255) {
    CLocMgrGraceNotes::TGraceItem* item = grace.AddItem(stave, Rect(left, top, left + 16, top + 50));
    ASSERT_NE(item, nullptr);
    CLocNote note;
    note.InitWithBox(nullptr, Rect(left, top + 40, left + 16, top + 50), position, accidental, 0);
    CLocStem group;
    group.Init(nullptr, true);
    group.AppendNote(note, true);
    item->headGroups.push_back(group);
}

// The grace chords of the page result's stave n, right to left as they were filed (by id).
std::vector<CStemChunk*> GraceChords(CRecogPageResult& result, int n) {
    std::vector<CStemChunk*> chords;
    EXPECT_TRUE(result.SelectStaveByNumber(0, n));
    std::vector<CVerticalEventChunk*> events;
    result.CollectLineEvents(0, events);
    for (CVerticalEventChunk* event : events)
        if (event->IsGrace())
            for (CDurationChunk* chunk = event->GetNextVoiceChunk(nullptr); chunk;
                 chunk = event->GetNextVoiceChunk(chunk))
                chords.push_back(static_cast<CStemChunk*>(chunk));
    std::sort(chords.begin(), chords.end(),
              [](const CStemChunk* a, const CStemChunk* b) { return a->GetId() < b->GetId(); });
    return chords;
}

} // namespace

TEST(GraceNotes, ItemsAreFiledStaveByStaveRightToLeftAsGraceEighths) {
    CThreeStavePage page;
    CLocMgrGraceNotes grace(nullptr);
    // Found in any order; stave 7 does not exist in the page result and its item files nothing.
    AddGraceItem(grace, 1, 500, 700, 130);
    AddGraceItem(grace, 0, 400, 300, 128);
    AddGraceItem(grace, 7, 600, 300, 128);
    AddGraceItem(grace, 0, 900, 300, 132);
    AddGraceItem(grace, 1, 1200, 700, 136, 32);
    grace.ApplyAll(*page.result, 0);

    const std::vector<CStemChunk*> first = GraceChords(*page.result, 0);
    const std::vector<CStemChunk*> second = GraceChords(*page.result, 1);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE(GraceChords(*page.result, 2).empty());
    // Stave 0 first, the item at 900 before the one at 400; then stave 1 from the right. Each item takes
    // three ids (event, chord, note).
    const int32_t ids[] = {first[0]->GetId(), first[1]->GetId(), second[0]->GetId(), second[1]->GetId()};
    EXPECT_EQ(ids[1], ids[0] + 3);
    EXPECT_EQ(ids[2], ids[1] + 3);
    EXPECT_EQ(ids[3], ids[2] + 3);
    const std::array<int32_t, 4> words = {0x88004, 0x88000, 0x88008, 0x88002};
    const std::array<int, 4> accidentals = {0, 0, 32, 0}; // the flat of the item at 1200 stays on it
    const std::array<CStemChunk*, 4> chords = {first[0], first[1], second[0], second[1]};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(chords[k]->GetVerticalEvent()->IsGrace());
        EXPECT_EQ(chords[k]->GetNoteValue(), 5);
        EXPECT_EQ(chords[k]->GetDots(), 0);
        EXPECT_EQ(chords[k]->GetStemLengthRaw(), 896);
        ASSERT_EQ(chords[k]->GetNoteCount(), 1);
        EXPECT_EQ(chords[k]->GetNextNote(nullptr)->GetPositionWord(), words[k]);
        EXPECT_EQ(chords[k]->GetNextNote(nullptr)->GetAccidentalFlags(), accidentals[k]);
    }
}

TEST(GraceNotes, AnItemWithoutAHeadGroupStopsTheFiling) {
    CThreeStavePage page;
    CLocMgrGraceNotes grace(nullptr);
    ASSERT_NE(grace.AddItem(0, Rect(400, 300, 416, 350)), nullptr);
    EXPECT_THROW(grace.ApplyItem(0, *page.result, 0), std::out_of_range);
    EXPECT_THROW(grace.ApplyItem(1, *page.result, 0), std::out_of_range);
}
