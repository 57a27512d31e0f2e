// The blob finder and its zero-pixel searches on small grey images, and the stave segment index on drawn
// staves: bare line pieces, the staves a box lies between and the pieces it overlaps.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/BlobFinder.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/StaveSegmentIndex.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

// A grey image drawn as text: '#' is ink (0), anything else paper (255).
struct TGreyPicture {
    explicit TGreyPicture(const std::vector<std::string>& rows) {
        image.width = int(rows.at(0).size());
        image.height = int(rows.size());
        for (const std::string& row : rows)
            for (char c : row)
                pixels.push_back(c == '#' ? 0 : 255);
        image.pixels = pixels.data();
    }
    std::vector<uint8_t> pixels;
    TGreyImage image;
};

// The run-length page of a drawn page (unit 4, as at 300 dpi).
struct TRunPage {
    explicit TRunPage(const TInkPage& ink) : rle(&bitmap, &sixth, &unit) {
        SetPageBitmapSize(bitmap, ink.width, ink.height);
        bits = PackBottomUp(ink, true);
        rle.Rebuild(bitmap, bits.data());
    }
    TPageBitmap bitmap;
    int sixth = 50;
    int unit = 4;
    std::vector<uint8_t> bits;
    CRleImage rle;
};

// A page with the staves' lines drawn 3 pixels thick.
TInkPage DrawStaves(int width, int height, const std::vector<TStave>& staves) {
    TInkPage page;
    page.width = width;
    page.height = height;
    page.ink.assign(size_t(width) * size_t(height), 0);
    for (const TStave& stave : staves)
        for (int k = 0; k < 5; ++k)
            Ink(page, stave.leftEnd, stave.sections[0].y[size_t(k)] - 1, stave.rightEnd + 1,
                stave.sections[0].y[size_t(k)] + 2);
    return page;
}

} // namespace

TEST(BlobFinder, RegionsOutgrowingALimitGiveAnEmptyBox) {
    TGreyPicture picture({"............", ".##########.", ".##########.", "............"});
    CBlobFinder finder(picture.image);
    // Ten columns wide but only two rows tall: the width limit alone refuses it.
    finder.SetLimits(5, 50);
    EXPECT_EQ(finder.FindBlobBox(3, 1), TBox{});
    finder.SetLimits(10, 2);
    EXPECT_EQ(finder.FindBlobBox(3, 1), (TBox{1, 1, 10, 2}));
    // The paper around it is one region as well.
    finder.SetLimits(0, 0);
    EXPECT_EQ(finder.FindBlobBox(0, 0), (TBox{0, 0, 12, 4}));
    // A seed outside the window finds nothing.
    const TBox window{4, 0, 3, 3};
    EXPECT_EQ(finder.FindBlobBox(0, 0, &window), TBox{});
}

TEST(BlobFinder, WindowsAndCornersBoundTheRegion) {
    TGreyPicture full({"########", "########", "########", "########"});
    CBlobFinder finder(full.image);
    const TBox window{2, 1, 5, 3};
    EXPECT_EQ(finder.FindBlobBox(3, 2, &window), window);

    // Two squares touching only at a corner are one region (eight-connected); a third one apart is not.
    TGreyPicture corner({"##......", "##......", "..##....", "..##..##", "......##"});
    CBlobFinder cornerFinder(corner.image);
    EXPECT_EQ(cornerFinder.FindBlobBox(0, 0), (TBox{0, 0, 4, 4}));
    EXPECT_EQ(cornerFinder.FindBlobBox(7, 4), (TBox{6, 3, 2, 2}));
    // A region that winds back up is followed round (a U shape seeded at one arm).
    TGreyPicture u({"#...#", "#...#", "#####"});
    CBlobFinder uFinder(u.image);
    EXPECT_EQ(uFinder.FindBlobBox(4, 0), (TBox{0, 0, 5, 3}));
}

TEST(BlobFinder, ZeroPixelSearches) {
    TGreyPicture picture({"........", "...#....", ".#......", "......#.", "........"});
    const TBox all{0, 0, 8, 5};
    EXPECT_EQ(FindFirstZeroFromTop(picture.image, all), (TGreyPoint{3, 1}));
    EXPECT_EQ(FindFirstZeroFromBottom(picture.image, all), (TGreyPoint{6, 3}));
    EXPECT_EQ(FindFirstZeroFromTop(picture.image, TBox{4, 0, 4, 3}), TGreyPoint{});
    // The centre (3, 2) is paper; the spiral meets (3, 1) going up before anything else.
    EXPECT_EQ(FindZeroNearCentre(picture.image, all), (TGreyPoint{3, 1}));

    // A wide flat box whose ink lies only at its far ends: the spiral leaves through the bottom edge first.
    TGreyPicture flat({"..........................................",
                       "#........................................#",
                       ".........................................."});
    EXPECT_EQ(FindZeroNearCentre(flat.image, TBox{0, 0, 42, 3}), TGreyPoint{});
    EXPECT_EQ(FindZeroNearCentre(flat.image, TBox{0, 0, 0, 3}), TGreyPoint{});
}

TEST(StaveSegmentIndex, ANoteHeadCoversItsLineButNotTheLineBesideIt) {
    const TStave stave = LevelStave(100, 700, 150, 20); // middle line at 190
    TInkPage ink = DrawStaves(800, 400, {stave});
    Ink(ink, 300, 182, 324, 198); // a note head on the middle line
    TRunPage page(ink);
    CStaveSegmentIndex index;
    index.Build(page.rle, std::span<const TStave>(&stave, 1));
    ASSERT_EQ(index.GetStaveCount(), 1);

    const std::vector<TBox>& middle = index.GetLine(0, 2);
    const auto [under0, under1] = CStaveSegmentIndex::FindPiecesInColumns(middle, 300, 323);
    EXPECT_EQ(under0, 0);
    EXPECT_EQ(under1, -1); // none under the head
    const auto [left0, left1] = CStaveSegmentIndex::FindPiecesInColumns(middle, 290, 299);
    EXPECT_EQ(left1 - left0, 9);
    EXPECT_EQ(middle[size_t(left1)], (TBox{299, 189, 1, 3}));
    const auto [right0, right1] = CStaveSegmentIndex::FindPiecesInColumns(middle, 324, 330);
    EXPECT_EQ(right1 - right0, 6);
    EXPECT_EQ(middle[size_t(right0)].x, 324);
    // The other lines are bare under the head; the last column of the line is left out.
    EXPECT_EQ(index.GetLine(0, 1).size(), 600u);
    EXPECT_EQ(middle.size(), 600u - 24u);
    EXPECT_TRUE(index.GetLine(0, 5).empty());
    EXPECT_TRUE(index.GetLine(3, 0).empty());

    // The pieces a box over the head's left edge overlaps: one run on the middle line only.
    std::vector<TPieceRun> runs;
    index.CollectPieces(TBox{295, 185, 10, 10}, runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].line, &middle);
    EXPECT_EQ(runs[0].end - runs[0].first, 5);
}

TEST(StaveSegmentIndex, StaveRangesOfBoxes) {
    const std::vector<TStave> staves = {LevelStave(100, 700, 100, 20), LevelStave(100, 700, 300, 20)};
    TRunPage page(DrawStaves(800, 500, staves));
    CStaveSegmentIndex index;
    index.Build(page.rle, staves);
    const struct {
        TBox box;
        int first, last;
    } cases[] = {
        {{200, 10, 20, 40}, -1, -2},  // above every stave
        {{200, 90, 20, 30}, 0, 0},    // on the first stave
        {{200, 220, 20, 40}, 1, 0},   // in the gap between them
        {{200, 150, 20, 200}, 0, 1},  // across both
        {{200, 450, 20, 20}, -1, -2}, // below every stave
        {{10, 90, 20, 300}, -1, -2},  // left of the lines
    };
    for (const auto& c : cases) {
        const auto [first, last] = index.FindStaveRange(c.box);
        EXPECT_EQ(first, c.first) << c.box.y;
        EXPECT_EQ(last, c.last) << c.box.y;
    }
    std::vector<TPieceRun> runs;
    index.CollectPieces(TBox{200, 220, 20, 40}, runs);
    EXPECT_TRUE(runs.empty());
    index.CollectPieces(TBox{200, 150, 20, 200}, runs);
    EXPECT_EQ(runs.size(), 5u); // bottom lines of the first stave, top lines of the second, 20 pieces each
    for (const TPieceRun& run : runs)
        EXPECT_EQ(run.end - run.first, 20);
}

TEST(StaveSegmentIndex, PieceLookups) {
    const std::vector<TBox> line = {{10, 5, 1, 3}, {11, 6, 1, 3}, {12, 4, 1, 4}, {14, 5, 1, 3}};
    using TRange = std::pair<int, int>;
    EXPECT_EQ(CStaveSegmentIndex::FindPiecesInColumns(line, 11, 13), (TRange{1, 2}));
    EXPECT_EQ(CStaveSegmentIndex::FindPiecesInColumns(line, 13, 13), (TRange{0, -1}));
    EXPECT_EQ(CStaveSegmentIndex::FindPiecesInColumns(line, 0, 100), (TRange{0, 3}));
    EXPECT_EQ(CStaveSegmentIndex::FindPiecesInColumns({}, 0, 100), (TRange{0, -1}));
    // Bottoms 7, 8, 7, 7: the second; among equals the first.
    EXPECT_EQ(CStaveSegmentIndex::FindLowestPiece(line, 0, 3), 1);
    EXPECT_EQ(CStaveSegmentIndex::FindLowestPiece(line, 2, 3), 2);
    EXPECT_EQ(CStaveSegmentIndex::FindLowestPiece(line, 0, -1), -1);
}
