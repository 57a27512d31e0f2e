// Filing stems as chords of the page result (note value, half-beam side, articulations, heads and stem
// line), staff positions of rows and boxes, and the zones a chord covers in the used-area mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/PageImage.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocUsedArea.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "tests/recognition/notes/DrawnRlePage.h"
#include "tests/recognition/symbols/ThreeStavePage.h"

namespace {

constexpr int kTopLine = 300; // five lines at 300, 320, .. 380 from x 100 to 2400
constexpr int kSpacing = 20;

TStave StraightStave(int top = kTopLine) {
    TStave stave;
    stave.spacing = kSpacing;
    stave.leftEnd = 100;
    stave.rightEnd = 2400;
    stave.sectionCount = 2;
    for (int s = 0; s < 2; ++s) {
        TStaveLines& section = stave.sections[size_t(s)];
        section.x = s == 0 ? 100 : 2400;
        section.lineCount = 5;
        for (int i = 0; i < 5; ++i)
            section.y[size_t(i)] = top + kSpacing * i;
    }
    return stave;
}

// The parameters of the straight stave on a 2550 x 3300 page.
struct TStaveSetUp {
    TStaveSetUp() {
        SetPageBitmapSize(page, 2550, 3300);
        params.Init(&stave, &page, 20, 22, 0);
    }
    TStave stave = StraightStave();
    TPageBitmap page;
    CLocStaveParams params;
};

// The middle row of a head box on position code p of the straight stave.
int PositionY(int p) {
    return kTopLine + (136 - p) * kSpacing / 2;
}

// A head at position p, left or right of a stem whose columns are 1000 and 1001; its rows centre on the
// position's y.
CLocNote Head(int p, bool left, int accidental = CLocNote::kNoAccidental, int staveOffset = 0) {
    CLocNote note;
    note.Init(nullptr);
    note.position = p;
    note.leftOfStem = left ? 1 : 0;
    note.solid = 1;
    note.headBox = Rect(left ? 978 : 1002, PositionY(p) - 6, left ? 1000 : 1024, PositionY(p) + 7);
    note.accidental = accidental;
    if (accidental != CLocNote::kNoAccidental)
        note.accidentalBox = Rect(950, PositionY(p) - 20, 962, PositionY(p) + 20);
    note.staveOffset = staveOffset;
    return note;
}

// A stem at columns 1000 and 1001, rows top .. bottom - 1, with the given heads.
CLocStem Stem(int top, int bottom, bool down, const std::vector<CLocNote>& heads) {
    CLocStem stem;
    stem.Init(nullptr, true);
    stem.stemBox = Rect(1000, top, 1002, bottom);
    stem.box = stem.stemBox;
    stem.down = down ? 1 : 0;
    for (const CLocNote& head : heads)
        stem.AppendNote(head, true);
    return stem;
}

// The chord's heads by staff position, lowest first.
std::vector<CNoteChunk*> HeadsOf(const CStemChunk& chord) {
    std::vector<CNoteChunk*> heads;
    for (CNoteChunk* note = chord.GetNextNote(nullptr); note != nullptr; note = chord.GetNextNote(note))
        heads.push_back(note);
    std::sort(heads.begin(), heads.end(), [](const CNoteChunk* a, const CNoteChunk* b) {
        return (a->GetPositionWord() & 0xffff) < (b->GetPositionWord() & 0xffff);
    });
    return heads;
}

} // namespace

TEST(ChordFiling, NoteValueAndHalfBeamSideComeFromTheLevelsAtTheGivenEnd) {
    struct Case {
        int stemless, solid, flags, end, left, right;
        int noteValue;
        int halfBeamSide; // -1: left as a chord without levels has it
    };
    const Case cases[] = {
        {0, 1, 0, 0, 2, 1, 6, 0}, // two left levels, one right: partial beams toward the previous chord
        {0, 1, 0, 0, 1, 2, 6, 1},  {0, 1, 3, 0, 1, 1, 5, -1}, {0, 1, 1, 0, 0, 0, 5, -1},
        {0, 1, 2, 0, 0, 0, 6, -1}, {0, 1, 3, 0, 0, 0, 7, -1}, {0, 1, 0, 0, 0, 0, 4, -1},
        {0, 1, 0, 1, 0, 3, 7, 1}, // the bottom end's levels
        {0, 0, 2, 0, 2, 0, 3, 0}, // outline heads: a half whatever the flags
        {1, 1, 0, 0, 0, 0, 2, -1},
    };
    CThreeStavePage page;
    const TStaveSetUp setUp;
    ASSERT_TRUE(page.result->SelectStaveByNumber(0, 0));
    const int unchanged = page.result->InsertStem(0, 500, 4, 0, true, nullptr)->GetParam(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "levels " << c.left << "/" << c.right << " at end " << c.end
                                        << ", flags " << c.flags);
        CLocStem stem = Stem(290, 387, false, {Head(128, true)});
        stem.stemless = c.stemless;
        stem.solid = c.solid;
        stem.flags = c.flags;
        stem.dots = 2;
        stem.endBeams[size_t(c.end)].leftCount = c.left;
        stem.endBeams[size_t(c.end)].rightCount = c.right;
        CStemChunk* chord = stem.FileChord(*page.result, 0, setUp.params, 0, -1, 0, c.end, nullptr);
        ASSERT_NE(chord, nullptr);
        EXPECT_EQ(chord->GetNoteValue(), c.noteValue);
        EXPECT_EQ(chord->GetDots(), 2);
        EXPECT_EQ(chord->GetParam(CStemChunk::ParamHalfBeamSide),
                  c.halfBeamSide < 0 ? unchanged : c.halfBeamSide);
        EXPECT_EQ(stem.filed, 1);
    }
}

TEST(ChordFiling, MarksBecomeArticulationsAndFermata) {
    struct Case {
        uint32_t marks;
        int field;
        uint8_t value;
        int fermata;
    };
    const Case cases[] = {
        {0x10, CStemArticulations::Accent, 255, 0},
        {0x10 | 0x20, CStemArticulations::Accent, 1, 0}, // both: the one below stands
        {0x400, CStemArticulations::Staccato, 255, 0},
        {0x200, CStemArticulations::Tenuto, 1, 0},
        {0x1, CStemArticulations::Bow, 254, 0},
        {0x2, CStemArticulations::Bow, 255, 0},
        {0x8000, CStemArticulations::InvertedMordent, 1, 0},
        {0x4, CStemArticulations::Accent, 0, -1},
        {0x4 | 0x8, CStemArticulations::Accent, 0, 1},
    };
    CThreeStavePage page;
    const TStaveSetUp setUp;
    ASSERT_TRUE(page.result->SelectStaveByNumber(0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "marks 0x" << std::hex << c.marks);
        CLocStem stem = Stem(290, 387, false, {Head(128, true)});
        stem.marks = c.marks;
        CStemChunk* chord = stem.FileChord(*page.result, 0, setUp.params, 0, -1, 0, 0, nullptr);
        ASSERT_NE(chord, nullptr);
        EXPECT_EQ(chord->GetArticulations().Get(c.field), c.value);
        EXPECT_EQ(chord->GetFermata(), c.fermata);
    }
}

TEST(ChordFiling, HeadsKeepPositionAccidentalAndStaveAndTheStemEndsAtTheNearestHead) {
    CThreeStavePage page;
    const TStaveSetUp setUp;
    ASSERT_TRUE(page.result->SelectStaveByNumber(0, 0));
    const TRecogStave& stave = *page.result->GetCursorStave(0);

    // A stem up from row 290 with heads at 130 (sharp) and 128 (one on the stave below): the stem line ends
    // at the centre of the head at 130, the higher one.
    CLocStem up = Stem(290, 387, false, {Head(128, true, CLocNote::kNoAccidental, 1), Head(130, true, 128)});
    CStemChunk* chord = up.FileChord(*page.result, 0, setUp.params, 0, -1, 0, 0, nullptr);
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->GetStemLengthRaw(), stave.YToPosition(290) - stave.YToPosition(PositionY(130)));
    std::vector<CNoteChunk*> heads = HeadsOf(*chord);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0]->GetPositionWord(), (128 + 32640) | 0x10000);
    EXPECT_EQ(heads[0]->GetAccidentalFlags(), 0);
    EXPECT_EQ(heads[1]->GetPositionWord(), (130 + 32640) | 0x80000);
    EXPECT_EQ(heads[1]->GetAccidentalFlags(), 128);

    // A stem down to row 410 with heads at 134 and 136 filed with the stave offset -1: every head goes to
    // the stave above, and the stem line starts at the centre of the lower head.
    CLocStem down = Stem(310, 411, true, {Head(136, false), Head(134, false, 32)});
    chord = down.FileChord(*page.result, 0, setUp.params, -1, -1, 0, 0, nullptr);
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->GetStemLengthRaw(), -(stave.YToPosition(PositionY(134)) - stave.YToPosition(410)));
    heads = HeadsOf(*chord);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0]->GetPositionWord(), (134 + 32640) | 0x200000);
    EXPECT_EQ(heads[0]->GetAccidentalFlags(), 32);
    EXPECT_EQ(heads[1]->GetPositionWord(), (136 + 32640) | 0x200000);
}

TEST(ChordFiling, AChordNoMeasureHoldsOrWithoutHeadsIsNotFiled) {
    CThreeStavePage page;
    const TStaveSetUp setUp;
    ASSERT_TRUE(page.result->SelectStaveByNumber(0, 0));
    // The cursor on no stave: no measure holds any x.
    page.result->ResetStaveCursor(0);
    CLocStem stem = Stem(290, 387, false, {Head(128, true)});
    EXPECT_EQ(stem.FileChord(*page.result, 0, setUp.params, 0, -1, 0, 0, nullptr), nullptr);
    EXPECT_EQ(stem.filed, 0);

    // A stem without heads is no chord either.
    ASSERT_TRUE(page.result->SelectStaveByNumber(0, 0));
    CLocStem headless = Stem(290, 387, false, {});
    EXPECT_EQ(headless.FileChord(*page.result, 0, setUp.params, 0, -1, 0, 0, nullptr), nullptr);
    EXPECT_EQ(headless.filed, 0);

    // Heads placed more than eight ledger lines from the stave (a stem between two staves that kept the
    // far stave's head) are no notes a score can hold: a chord of only such heads is not filed, and beside a
    // head on the stave they are left out.
    CLocStem far = Stem(290, 387, false, {Head(108, true)});
    EXPECT_EQ(far.FileChord(*page.result, 0, setUp.params, 0, -1, 0, 0, nullptr), nullptr);
    EXPECT_EQ(far.filed, 0);
    CLocStem mixed =
        Stem(290, 387, false, {Head(111, true), Head(112, true), Head(152, true), Head(153, true)});
    CStemChunk* chord = mixed.FileChord(*page.result, 0, setUp.params, 0, -1, 0, 0, nullptr);
    ASSERT_NE(chord, nullptr);
    std::vector<int> positions;
    for (const CNoteChunk* head : HeadsOf(*chord))
        positions.push_back(int(head->GetPositionWord() & 0xFFFF) - 32640);
    EXPECT_EQ(positions, (std::vector<int>{112, 152}));
}

TEST(ChordFiling, PositionFromYCountsHalfSpacingsFromTheLines) {
    const TStaveSetUp setUp;
    TStaveLines lines = setUp.stave.sections[0];
    struct Case {
        int y, position;
    };
    const Case cases[] = {
        {kTopLine - 10, 137},                       // half a spacing above the top line: the space above
        {kTopLine - 11, 137}, {kTopLine - 20, 138}, // one spacing above: the first ledger line
        {kTopLine - 40, 140}, {kTopLine, 136},       {kTopLine + 4, 136},   {kTopLine + 6, 135},
        {kTopLine + 10, 135}, {kTopLine + 80, 128},  {kTopLine + 85, 128},  {kTopLine + 86, 127},
        {kTopLine + 90, 127}, {kTopLine + 100, 126}, {kTopLine + 140, 122},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLocStem::PositionFromY(setUp.params, lines, c.y), c.position) << "y " << c.y;

    // With a spacing of 12 a row 3 below the space above the bottom line lies as far from it as from the
    // line: the tie goes to the space.
    TStave narrow = StraightStave();
    narrow.spacing = 12;
    for (TStaveLines& section : narrow.sections)
        for (int i = 0; i < 5; ++i)
            section.y[size_t(i)] = 100 + 12 * i;
    CLocStaveParams params;
    params.Init(&narrow, nullptr, 10, 10, 0);
    EXPECT_EQ(CLocStem::PositionFromY(params, narrow.sections[0], 145), 129);
    EXPECT_EQ(CLocStem::PositionFromY(params, narrow.sections[0], 146), 128);

    // No spacing or no lines: the middle of the stave.
    narrow.spacing = 0;
    EXPECT_EQ(CLocStem::PositionFromY(params, narrow.sections[0], 145), 132);
    lines.lineCount = 0;
    EXPECT_EQ(CLocStem::PositionFromY(setUp.params, lines, 145), 132);
}

TEST(ChordFiling, GetStaffPositionReadsTheBoxMiddleAgainstTheLinesThere) {
    TStaveSetUp setUp;
    // The stave rises 20 pixels from x 100 to x 2400: at x 1250 its lines lie 10 pixels higher.
    setUp.stave.sections[1].y = {280, 300, 320, 340, 360};
    EXPECT_EQ(CLocStem::GetStaffPosition(setUp.params, Rect(100, 354, 120, 367)), 130);
    EXPECT_EQ(CLocStem::GetStaffPosition(setUp.params, Rect(1240, 344, 1260, 357)), 130);
    EXPECT_EQ(CLocStem::GetStaffPosition(CLocStaveParams{}, Rect(1240, 344, 1260, 357)), 132);
}

TEST(ChordFiling, MaskZonesGrowAndSnapToTheLines) {
    const TStaveSetUp setUp;
    // A stem: its width (at least 2) either side, a quarter spacing above and below.
    EXPECT_EQ(CLocStem::StemMaskBox(Rect(1000, 290, 1003, 387), setUp.params), Rect(997, 285, 1006, 392));
    EXPECT_EQ(CLocStem::StemMaskBox(Rect(1000, 290, 1001, 387), setUp.params), Rect(998, 285, 1003, 392));
    // A head: a quarter of its height above and below; an edge that ends 1 to 4 rows (less than a quarter
    // spacing) short of a line moves onto it.
    EXPECT_EQ(CLocStem::HeadMaskBox(Rect(1002, 324, 1024, 336), setUp.params), Rect(1002, 321, 1024, 339));
    EXPECT_EQ(CLocStem::HeadMaskBox(Rect(1002, 326, 1024, 338), setUp.params), Rect(1002, 323, 1024, 340));
    EXPECT_EQ(CLocStem::HeadMaskBox(Rect(1002, 319, 1024, 331), setUp.params), Rect(1002, 320, 1024, 334));
    EXPECT_EQ(CLocStem::HeadMaskBox(Rect(1002, 318, 1024, 330), setUp.params), Rect(1002, 315, 1024, 333));
}

namespace {

// An all-ink 1-bit page of 2550 x 500 with the used-area mask over it (no line bands).
struct TMaskPage {
    TMaskPage() : rle(&bitmap, &sixth, &unit) {
        SetPageBitmapSize(bitmap, 2550, 500);
        EXPECT_EQ(AllocImage(&page, 500, 2550, kImageBilevel), kImageOk);
        mask.Init(&page, TStaveTable{}, 3);
    }
    ~TMaskPage() { FreeImageData(&page); }
    bool Paper(int x, int y) const { return (GetImageRow(&page, y)[x >> 3] & (0x80 >> (x & 7))) != 0; }
    int PaperIn(const TShortRect& rect) const {
        int count = 0;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                count += Paper(x, y) ? 1 : 0;
        return count;
    }
    int PaperOnPage() const { return PaperIn(Rect(0, 0, 2550, 500)); }

    TPageBitmap bitmap;
    int sixth = 50;
    int unit = 4;
    CRleImage rle;
    PageImage page{};
    CLocUsedArea mask{&rle};
};

} // namespace

TEST(ChordFiling, MarkUsedAreasPaintsTheChordOrOnlyItsFoundAccidentals) {
    const TStaveSetUp setUp;
    CLocStem stem = Stem(290, 387, false, {Head(128, true, 128), Head(132, true, 32), Head(134, true)});
    stem.notes[0].accidentalValue = 3;
    stem.flags = 1;
    stem.flagBox = Rect(1002, 290, 1020, 330);

    TMaskPage all;
    stem.MarkUsedAreas(all.mask, 0, setUp.params);
    // The stem zone of a 2-pixel stem: 2 + 2 + 2 columns, a quarter spacing above and below.
    EXPECT_EQ(all.PaperIn(CLocStem::StemMaskBox(stem.stemBox, setUp.params)), 6 * 107);
    EXPECT_EQ(all.PaperIn(stem.flagBox), 18 * 40);
    for (int i = 0; i < 3; ++i) {
        const TShortRect zone = CLocStem::HeadMaskBox(stem.notes[size_t(i)].headBox, setUp.params);
        EXPECT_EQ(all.PaperIn(zone), zone.Width() * zone.Height()) << "head " << i;
    }
    EXPECT_EQ(all.PaperIn(stem.notes[1].accidentalBox), 12 * 40);

    // The round after the re-check: only the accidental with a value.
    TMaskPage accidentals;
    stem.MarkUsedAreas(accidentals.mask, 1, setUp.params);
    EXPECT_EQ(accidentals.PaperIn(stem.notes[0].accidentalBox), 12 * 40);
    EXPECT_EQ(accidentals.PaperOnPage(), 12 * 40);
}

TEST(ChordFiling, PaintOutsideStaveErasesOnlyWhatLiesBeyondTheOuterLines) {
    const TStaveSetUp setUp;
    // A stem up from row 250 to a head on the first ledger line below (position 126, y 400).
    CLocStem stem = Stem(250, 407, false, {Head(126, true)});
    TMaskPage page;
    stem.PaintOutsideStave(page.mask, setUp.params);
    const TShortRect stemZone = CLocStem::StemMaskBox(stem.stemBox, setUp.params);
    EXPECT_EQ(page.PaperIn(Rect(stemZone.left, stemZone.top, stemZone.right, kTopLine)),
              stemZone.Width() * (kTopLine - stemZone.top));
    EXPECT_EQ(page.PaperIn(Rect(0, kTopLine, 2550, kTopLine + 80)), 0);
    const TShortRect headZone = CLocStem::HeadMaskBox(stem.notes[0].headBox, setUp.params);
    EXPECT_EQ(page.PaperIn(Rect(headZone.left, kTopLine + 80, headZone.right, headZone.bottom)),
              headZone.Width() * (headZone.bottom - kTopLine - 80));
}
