/*
 * Checks the example boxes that AddNoteNetBoxes cuts for the note nets, against the truth of
 * fixture pages and against a staff drawn in memory. A test gets its page from LoadFixture or
 * SDrawnPage, sends it through one of the Cut overloads and narrows the boxes with Of, by net and
 * by whether they carry a class or "none". Expected places come from the truth's symbols, and
 * expected sizes from the spacing or height of the staff. Cut seeds a new random generator on each
 * call, so no random state passes from one cut to the next. Two further tests check how recorded
 * boxes are labelled and which class a truth symbol has.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "recognition/classifiers/ClassifierImages.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/RecogList.h"
#include "tools/classifiers/ExampleBoxes.h"
#include "tools/classifiers/TruthPage.h"

namespace fs = std::filesystem;

namespace {

const fs::path kQualityData = fs::path(QUILLORA_TEST_DATA) / "quality";

// A fixture page of the development set as the cutter sees it: its truth, the page as a recognition job
// loads it and the grey page the nets read.
struct SLoadedPage {
    STruthPage truth;
    // Held by pointer because the item can be built only after the truth has been read and has
    // named its image.
    std::unique_ptr<CRecogItem> item;
    std::shared_ptr<sagacor::Image> grey;
};

// Gives null on any failure, after recording the cause as a test failure; ADD_FAILURE does not end
// the test, so each caller asserts on the result before using it.
std::unique_ptr<SLoadedPage> LoadFixture(const std::string& name, EPageVariant variant) {
    auto page = std::make_unique<SLoadedPage>();
    std::string error;
    if (!ReadTruthPage(kQualityData / (name + ".truth.json"), variant, page->truth, error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    // The image path comes from the truth just read for this variant, which is why the truth has
    // to be read before the item exists.
    page->item = std::make_unique<CRecogItem>(page->truth.image.string(), 1, nullptr);
    if (!page->item->LoadPageImage(true)) {
        ADD_FAILURE() << page->truth.image << " does not load";
        return nullptr;
    }
    page->grey = sagacor::MakeGreyPageImage(*page->item->GetGreyImage());
    if (!page->grey) {
        ADD_FAILURE() << page->truth.image << " has no grey page";
        return nullptr;
    }
    return page;
}

std::vector<SExampleBox> Cut(const STruthPage& truth, const PageImage& image, const sagacor::Image& grey,
                             unsigned seed = 7) {
    // A new generator for each call makes the result depend on the page and the seed alone, not on
    // cuts made earlier in the test.
    std::mt19937 random(seed);
    const SPageContext context{truth, image, grey, random};
    std::vector<SExampleBox> boxes;
    AddNoteNetBoxes(context, boxes);
    return boxes;
}

std::vector<SExampleBox> Cut(const SLoadedPage& page, unsigned seed = 7) {
    return Cut(page.truth, *page.item->GetWorkingImage(), *page.grey, seed);
}

// The centre is that of the pixel columns covered: x 10 with width 5 covers 10 to 14 and gives 12,
// while width 4 gives 11.5. Even and odd sides therefore differ by half a pixel, which the tests'
// tolerances absorb.
double CentreX(const TBox& box) {
    return box.x + (box.width - 1) / 2.0;
}
double CentreY(const TBox& box) {
    return box.y + (box.height - 1) / 2.0;
}

// Positive means any class but kNoneClass; with positive false the net's "none" examples are
// returned. The order of the cut is kept.
std::vector<SExampleBox> Of(const std::vector<SExampleBox>& boxes, int net, bool positive) {
    std::vector<SExampleBox> out;
    for (const SExampleBox& box : boxes) {
        if (box.net == net && (box.classId != kNoneClass) == positive)
            out.push_back(box);
    }
    return out;
}

// The staff of the truth whose lines lie nearest to a row.
const STruthStaff& StaffNear(const STruthPage& truth, double y) {
    // The distance is 0 anywhere between the outer lines. For lines from 200 to 280, a row at 190
    // is 10 away and a row at 300 is 20 away.
    const auto gap = [y](const STruthStaff& staff) {
        return y < staff.lineY[0] ? staff.lineY[0] - y : y > staff.lineY[4] ? y - staff.lineY[4] : 0.0;
    };
    // The truth must have at least one staff, as the result of the search is dereferenced at once.
    // Of two equally near staves the first is taken.
    return *std::min_element(truth.staves.begin(), truth.staves.end(),
                             [&](const STruthStaff& a, const STruthStaff& b) { return gap(a) < gap(b); });
}

// The corner must match exactly, so the positions listed in the tests are tied to the fixture's
// truth. Null means no such symbol, and the callers assert on it.
const STruthSymbol* SymbolAt(const STruthPage& truth, const std::string& kind, int x, int y) {
    for (const STruthSymbol& symbol : truth.symbols) {
        if (symbol.kind == kind && symbol.box.x == x && symbol.box.y == y)
            return &symbol;
    }
    return nullptr;
}

// The examples of a net whose square is centred within slack pixels of a point.
int CountCentredOn(const std::vector<SExampleBox>& boxes, double x, double y, double slack) {
    return int(std::count_if(boxes.begin(), boxes.end(), [&](const SExampleBox& box) {
        return std::abs(CentreX(box.box) - x) <= slack && std::abs(CentreY(box.box) - y) <= slack;
    }));
}

const std::vector<int> kNoteNets = {
    kFlagNet,           kNoteheadsNet,       kShortTieNet,         kSolidNoteheadsNet,    kStemMiddlesNet,
    kStemNotesLinesNet, kStemNotesSpacesNet, kWholeNotesOnLineNet, kWholeNotesOnSpaceNet, kWholeNotesNet};

TEST(NoteNetBoxes, HeadSquaresAreCentredOnEveryHeadAsTheHeadTestsCentreThem) {
    const auto page = LoadFixture("fixture-ly-s0001-p1", EPageVariant::Clean);
    ASSERT_TRUE(page);
    const std::vector<SExampleBox> boxes = Cut(*page);
    // Counts the truth's heads by class, to be compared at the end with known totals and with the
    // number of positives.
    std::map<int, int> headsOfClass;
    for (const STruthSymbol& symbol : page->truth.symbols) {
        // Class 0 means the net has no class for the symbol. This passes over whole notes as well
        // as everything that is not a head.
        const int classId = NoteNetClassOf(kNoteheadsNet, symbol);
        if (classId == 0)
            continue;
        ++headsOfClass[classId];
        const double d = StaffNear(page->truth, CentreY(symbol.box)).Spacing();
        // The spacing is rounded before the sides are derived, and 3 * spacing / 2 drops its
        // fraction. Spacing 18 gives sides 54 and 55, spacing 17 gives 50 and 52.
        const int spacing = int(std::lround(d));
        // The head test's square: side 2 * (3d / 2); the solid-head check's: 3d + 1; both on the head's
        // centre.
        for (const auto& [net, side] : {std::pair{kNoteheadsNet, 2 * (3 * spacing / 2)},
                                        std::pair{kSolidNoteheadsNet, 3 * spacing + 1}}) {
            SCOPED_TRACE(::testing::Message()
                         << "net " << net << " head at " << symbol.box.x << "," << symbol.box.y);
            const std::vector<SExampleBox> positives = Of(boxes, net, true);
            // One pixel of tolerance covers the half pixel between an even square and an odd head,
            // together with rounding of the square's corner.
            const auto found = std::find_if(positives.begin(), positives.end(), [&](const SExampleBox& box) {
                return std::abs(CentreX(box.box) - CentreX(symbol.box)) <= 1.0 &&
                       std::abs(CentreY(box.box) - CentreY(symbol.box)) <= 1.0;
            });
            ASSERT_NE(found, positives.end());
            EXPECT_EQ(found->classId, classId);
            EXPECT_EQ(found->box.width, side);
            EXPECT_EQ(found->box.height, side);
        }
    }
    // 105 solid and 11 open heads make the 116 positives required below, which leaves no room for
    // positives beyond the truth's heads.
    EXPECT_EQ(headsOfClass[170], 105);
    EXPECT_EQ(headsOfClass[169], 11);
    EXPECT_EQ(Of(boxes, kNoteheadsNet, true).size(), 116u);
}

TEST(NoteNetBoxes, FlagAndStemSquaresSitOnTheStemsFoundInTheInk) {
    for (const EPageVariant variant : {EPageVariant::Clean, EPageVariant::Degraded}) {
        SCOPED_TRACE(variant == EPageVariant::Clean ? "clean" : "degraded");
        const auto page = LoadFixture("fixture-ms-s0003-p1", variant);
        ASSERT_TRUE(page);
        const std::vector<SExampleBox> boxes = Cut(*page);
        // Grey values below 128 count as ink. The bounds are tested before the pixel is read, so
        // places off the page are simply not ink.
        const auto ink = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < int(page->grey->width()) && y < int(page->grey->height()) &&
                   (*page->grey)(x, y) < 128;
        };
        // Every flag is a one-flag example whose square (side H) stands on the stem beside the flag: the
        // column at the square's centre is ink over most of the flag's rows, and its centre row is the
        // flag's.
        const std::vector<SExampleBox> flags = Of(boxes, kFlagNet, true);
        int truthFlags = 0;
        for (const STruthSymbol& symbol : page->truth.symbols) {
            if (symbol.kind != "flag")
                continue;
            ++truthFlags;
            const STruthStaff& staff = StaffNear(page->truth, CentreY(symbol.box));
            // The horizontal distance is taken from the flag's left edge rather than its centre,
            // because the square is centred on the stem; half a spacing allows for the stem's
            // width and place.
            const auto found = std::find_if(flags.begin(), flags.end(), [&](const SExampleBox& box) {
                return std::abs(CentreY(box.box) - CentreY(symbol.box)) <= 1.0 &&
                       std::abs(CentreX(box.box) - symbol.box.x) <= staff.Spacing() / 2;
            });
            SCOPED_TRACE(::testing::Message() << "flag at " << symbol.box.x << "," << symbol.box.y);
            ASSERT_NE(found, flags.end());
            EXPECT_EQ(found->classId, 202);
            // The side is the height of the staff, from its first line to its fifth, rounded to
            // whole pixels.
            EXPECT_EQ(found->box.width, int(std::lround(staff.lineY[4] - staff.lineY[0])));
            const int column = found->box.x + found->box.width / 2;
            int inkRows = 0;
            for (int y = symbol.box.y; y < symbol.box.y + symbol.box.height; ++y)
                inkRows += ink(column, y) ? 1 : 0;
            // Three quarters of the rows, written without division: a flag 40 high needs 30 ink
            // rows, since 29 * 4 = 116 is below 120.
            EXPECT_GE(inkRows * 4, symbol.box.height * 3);
        }
        // With a square found for each flag above, equal counts rule out additional flag examples
        // at places where the truth has none.
        EXPECT_EQ(int(flags.size()), truthFlags);
        EXPECT_EQ(truthFlags, 21);

        // Stem-middle windows (three spacings) are centred on ink that runs half a spacing up and down.
        const std::vector<SExampleBox> middles = Of(boxes, kStemMiddlesNet, true);
        // The lower bound keeps the loop below from passing merely because few or no windows were
        // cut.
        EXPECT_GT(middles.size(), 60u);
        for (const SExampleBox& box : middles) {
            const int x = box.box.x + box.box.width / 2;
            const int y = box.box.y + box.box.height / 2;
            // A window is three spacings wide, so a sixth of it is half a spacing. A width of 54
            // gives 9, which means 19 rows are looked at, and 17 of them must have ink.
            const int half = box.box.width / 6;
            int inkRows = 0;
            // A row counts if any of three neighbouring columns has ink, so a stem that leans or
            // lies one pixel off the centre still passes.
            for (int dy = -half; dy <= half; ++dy)
                inkRows += (ink(x - 1, y + dy) || ink(x, y + dy) || ink(x + 1, y + dy)) ? 1 : 0;
            // A degraded stem may miss a couple of rows.
            EXPECT_GE(inkRows + 2, 2 * half + 1) << "window at " << box.box.x << "," << box.box.y;
            EXPECT_EQ(box.box.width % 3, 0);
        }
    }
}

TEST(NoteNetBoxes, HeadsOnLinesAndInSpacesGoToTheirNets) {
    const auto page = LoadFixture("fixture-ly-s0001-p1", EPageVariant::Clean);
    ASSERT_TRUE(page);
    const std::vector<SExampleBox> boxes = Cut(*page);
    struct SKnownHead {
        const char* kind;
        int x;
        int y;
        bool onLine;
        const char* where;
    };
    // The positions are the top left corners of the truth's boxes. The heads cover both kinds of
    // place within the staff and on ledger lines, where line and space still have to alternate.
    const SKnownHead known[] = {
        {"notehead-solid", 1537, 435, true, "top line"},
        {"notehead-solid", 1814, 444, false, "first space"},
        {"notehead-solid", 1753, 795, true, "first ledger line above"},
        {"notehead-open", 818, 696, false, "space below the first ledger line below"},
        {"notehead-open", 1319, 1019, true, "middle line"},
    };
    for (const SKnownHead& head : known) {
        SCOPED_TRACE(head.where);
        const STruthSymbol* symbol = SymbolAt(page->truth, head.kind, head.x, head.y);
        ASSERT_NE(symbol, nullptr);
        const double d = StaffNear(page->truth, CentreY(symbol->box)).Spacing();
        // The square keeps the head's rows and moves towards the stem by at most a third of a spacing.
        const auto near = [&](int net) {
            const std::vector<SExampleBox> positives = Of(boxes, net, true);
            // The rows allow one pixel only, because a square half a spacing higher or lower would
            // stand on the neighbouring position. Sideways the limit is wider: 6 pixels at a
            // spacing of 18.
            return std::count_if(positives.begin(), positives.end(), [&](const SExampleBox& box) {
                return std::abs(CentreY(box.box) - CentreY(symbol->box)) <= 1.0 &&
                       std::abs(CentreX(box.box) - CentreX(symbol->box)) <= d / 3;
            });
        };
        // Each head must appear once in the net for its kind of position and not at all in the
        // other, so a head given to both nets fails too.
        EXPECT_EQ(near(kStemNotesLinesNet), head.onLine ? 1 : 0);
        EXPECT_EQ(near(kStemNotesSpacesNet), head.onLine ? 0 : 1);
    }
}

// A drawn page: a staff of five lines, spacing 20, from x 100 to 1100, with its top line at y 200.
struct SDrawnPage {
    STruthPage truth;
    // Left as constructed: the drawing below goes into the grey page alone.
    PageImage image;
    sagacor::Image grey = sagacor::Image(1200, 600, 1, 1, 255);

    SDrawnPage() {
        // The truth's size repeats that of the grey page. One of the odd pages breaks this
        // agreement on purpose.
        truth.width = 1200;
        truth.height = 600;
        STruthStaff staff;
        staff.lineY = {200, 220, 240, 260, 280};
        staff.left = 100;
        staff.right = 1100;
        truth.staves.push_back(staff);
        // Each line is three pixels thick around its row: the line at 200 fills rows 199 to 201.
        for (const double y : staff.lineY)
            FillBox(TBox{100, int(y) - 1, 1000, 3});
    }
    // The box is not clipped here, so it must lie within the 1200 by 600 page. Symbols placed
    // outside the page are added to the truth only.
    void FillBox(const TBox& box) {
        for (int y = box.y; y < box.y + box.height; ++y) {
            for (int x = box.x; x < box.x + box.width; ++x)
                grey(x, y) = 0;
        }
    }
    // Adds to the truth without drawing anything; a test that wants ink under the symbol calls
    // FillBox as well. The symbol belongs to staff 0, the one staff drawn.
    void AddSymbol(const std::string& kind, const TBox& box) {
        STruthSymbol symbol;
        symbol.kind = kind;
        symbol.box = box;
        symbol.staff = 0;
        truth.symbols.push_back(symbol);
    }
};

TEST(NoteNetBoxes, WholeNoteWindowsStandAtTheirStaffPositions) {
    SDrawnPage page;
    // Whole notes 28 x 20 centred on: line 2 (y 220), the third space (y 250), the first ledger line below
    // (y 300) and the space above the top line (y 190).
    struct SWhole {
        int x;
        int y;
        bool onLine;
    };
    // With spacing 20 neighbouring positions are 10 pixels apart, so y 220 is a line and y 250
    // lies midway between the lines at 240 and 260. The row 300 is one spacing below the bottom
    // line at 280.
    const SWhole wholes[] = {{200, 220, true}, {400, 250, false}, {600, 300, true}, {800, 190, false}};
    for (const SWhole& whole : wholes) {
        page.AddSymbol("notehead-whole", TBox{whole.x - 14, whole.y - 10, 28, 21});
        // The head is drawn as its two sides, each 6 pixels wide, with 16 white columns between
        // them, so it has the open middle of a whole note.
        page.FillBox(TBox{whole.x - 14, whole.y - 10, 6, 21});
        page.FillBox(TBox{whole.x + 8, whole.y - 10, 6, 21});
    }
    const std::vector<SExampleBox> boxes = Cut(page.truth, page.image, page.grey);
    const std::vector<SExampleBox> onLines = Of(boxes, kWholeNotesOnLineNet, true);
    const std::vector<SExampleBox> inSpaces = Of(boxes, kWholeNotesOnSpaceNet, true);
    const std::vector<SExampleBox> finder = Of(boxes, kWholeNotesNet, true);
    for (const SWhole& whole : wholes) {
        SCOPED_TRACE(whole.x);
        // The search's square, side 2 * (3d / 2) = 60, on the window at the position's row.
        EXPECT_EQ(CountCentredOn(onLines, whole.x - 0.5, whole.y - 0.5, 1.0), whole.onLine ? 1 : 0);
        // A square of side 60 that starts 30 pixels before the note's centre is itself centred
        // half a pixel before it, hence the 0.5 taken off in both directions.
        EXPECT_EQ(CountCentredOn(inSpaces, whole.x - 0.5, whole.y - 0.5, 1.0), whole.onLine ? 0 : 1);
        // The finder's net takes whole notes at lines and in spaces alike, so each note must give
        // it exactly one square. Its row is compared with the note's own row, still within one
        // pixel.
        EXPECT_EQ(CountCentredOn(finder, whole.x - 0.5, whole.y, 1.0), 1);
    }
    // Here the negatives are checked too: a "none" window must have the same size as a positive
    // one, or the size alone would tell them apart.
    for (const SExampleBox& box : boxes) {
        if (box.net != kWholeNotesOnLineNet && box.net != kWholeNotesOnSpaceNet && box.net != kWholeNotesNet)
            continue;
        EXPECT_EQ(box.box.width, 60);
        EXPECT_EQ(box.box.height, 60);
        EXPECT_TRUE(box.classId == kNoneClass || box.classId == 97);
    }
    // The windows one position off each whole note are shown to the other net as "none".
    const std::vector<SExampleBox> spaceNone = Of(boxes, kWholeNotesOnSpaceNet, false);
    // The note at x 200 stands on the line at 220. The spaces beside it are centred at 230 and
    // 210, which gives square centres of 229.5 and 209.5, and the two counts together must make
    // two.
    EXPECT_EQ(CountCentredOn(spaceNone, 199.5, 229.5, 1.0) + CountCentredOn(spaceNone, 199.5, 209.5, 1.0), 2);
}

// Every negative of the fixture pages: inside the page, not centred on one of its net's own symbols (its
// positives, and for the nets of heads and flags the truth's heads and flags), and at most three per
// positive plus four per net and page.
TEST(NoteNetBoxes, NegativesKeepOffTheNetsOwnSymbolsAndAreBounded) {
    for (const char* name : {"fixture-ly-s0001-p1", "fixture-ms-s0003-p1"}) {
        for (const EPageVariant variant : {EPageVariant::Clean, EPageVariant::Degraded}) {
            SCOPED_TRACE(::testing::Message()
                         << name << (variant == EPageVariant::Clean ? " clean" : " degraded"));
            const auto page = LoadFixture(name, variant);
            ASSERT_TRUE(page);
            const std::vector<SExampleBox> boxes = Cut(*page);
            for (const int net : kNoteNets) {
                SCOPED_TRACE(net);
                const std::vector<SExampleBox> positives = Of(boxes, net, true);
                const std::vector<SExampleBox> negatives = Of(boxes, net, false);
                // The four on top let a net without positives on the page still have a few
                // negatives; with 10 positives the limit is 34.
                EXPECT_LE(negatives.size(), 3 * positives.size() + 4);
                // The centres the net's negatives have to keep away from.
                std::vector<std::pair<double, double>> own;
                for (const SExampleBox& box : positives)
                    own.emplace_back(CentreX(box.box), CentreY(box.box));
                for (const STruthSymbol& symbol : page->truth.symbols) {
                    // The flag net and the two stem-note nets go by their positives alone, because
                    // their squares are moved off the symbol's centre, onto or towards the stem.
                    // For short ties and stem middles NoteNetClassOf gives 0, so these nets add
                    // nothing here either.
                    if (net != kStemNotesLinesNet && net != kStemNotesSpacesNet && net != kFlagNet &&
                        NoteNetClassOf(net, symbol) != 0)
                        own.emplace_back(CentreX(symbol.box), CentreY(symbol.box));
                }
                for (const SExampleBox& box : negatives) {
                    // The middle third of the square.
                    const double reach = box.box.width / 6.0;
                    // A negative is wrong only if it is near in both directions at once. A square
                    // 60 wide has a reach of 10, and since the comparison is strict, one exactly
                    // 10 pixels higher or lower is still allowed, which is the next staff position
                    // at a spacing of 20.
                    for (const auto& [x, y] : own) {
                        EXPECT_FALSE(std::abs(x - CentreX(box.box)) < reach &&
                                     std::abs(y - CentreY(box.box)) < reach)
                            << "negative " << box.box.x << "," << box.box.y << " on " << x << "," << y;
                    }
                }
            }
            // This covers the boxes of all nets in the cut, positive and negative, not just those
            // of the net examined last.
            for (const SExampleBox& box : boxes) {
                EXPECT_TRUE(box.box.x >= 0 && box.box.y >= 0 &&
                            box.box.x + box.box.width <= page->truth.width &&
                            box.box.y + box.box.height <= page->truth.height);
            }
        }
    }
}

TEST(NoteNetBoxes, TheSameSeedCutsTheSameBoxes) {
    const auto page = LoadFixture("fixture-ly-s0004-p1", EPageVariant::Degraded);
    ASSERT_TRUE(page);
    const std::vector<SExampleBox> first = Cut(*page, 11);
    const std::vector<SExampleBox> second = Cut(*page, 11);
    // The sizes must agree before the second list is indexed by the first. Comparing by index also
    // requires the same order, not just the same set of boxes.
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].net, second[i].net);
        EXPECT_EQ(first[i].box, second[i].box);
        EXPECT_EQ(first[i].classId, second[i].classId);
    }
    // Every net of the page has examples of both kinds where the page has its symbols.
    for (const int net : {kFlagNet, kNoteheadsNet, kSolidNoteheadsNet, kStemMiddlesNet, kStemNotesLinesNet,
                          kStemNotesSpacesNet}) {
        EXPECT_FALSE(Of(first, net, true).empty()) << net;
        EXPECT_FALSE(Of(first, net, false).empty()) << net;
    }
}

TEST(NoteNetBoxes, ShortTiesTakeTheSideOfTheirHeads) {
    const auto page = LoadFixture("fixture-ly-s0001-p1", EPageVariant::Clean);
    ASSERT_TRUE(page);
    // Ties of both classes are taken together here, so that a tie on the wrong side is found and
    // reported by its class instead of as missing.
    const std::vector<SExampleBox> ties = Of(Cut(*page), kShortTieNet, true);
    struct SKnownTie {
        int x;
        int y;
        int classId; // 0: no example (wider than the stave height)
    };
    // Class 207 is for a tie below its heads and 208 for one above. The last entry is wider than
    // the stave is high, 112 against 72, so no square of the stave's height could hold it.
    const SKnownTie known[] = {
        {654, 1460, 207},  // below two heads
        {1882, 1346, 208}, // above two heads
        {379, 1266, 207},  // below the head it enters the system to
        {892, 810, 0},     // 112 pixels wide, the stave 72 high
    };
    for (const SKnownTie& tie : known) {
        SCOPED_TRACE(tie.x);
        const STruthSymbol* symbol = SymbolAt(page->truth, "tie", tie.x, tie.y);
        ASSERT_NE(symbol, nullptr);
        const auto found = std::find_if(ties.begin(), ties.end(), [&](const SExampleBox& box) {
            return std::abs(CentreX(box.box) - CentreX(symbol->box)) <= 1.0 &&
                   std::abs(CentreY(box.box) - CentreY(symbol->box)) <= 1.0;
        });
        // For a tie that is too wide the search must come back empty; an example of either class
        // at that place is an error.
        if (tie.classId == 0) {
            EXPECT_EQ(found, ties.end());
            continue;
        }
        ASSERT_NE(found, ties.end());
        EXPECT_EQ(found->classId, tie.classId);
        EXPECT_EQ(found->box.width, 72);
    }
}

TEST(NoteNetBoxes, RecordedStemMiddleAndTieBoxesAreLabelledOnThePage) {
    const auto page = LoadFixture("fixture-ly-s0001-p1", EPageVariant::Clean);
    ASSERT_TRUE(page);
    const std::vector<SExampleBox> boxes = Cut(*page);
    std::vector<SExampleBox> recorded;
    std::vector<int> expected;
    for (const SExampleBox& box : boxes) {
        if (box.net != kStemMiddlesNet && box.net != kShortTieNet && box.net != kFlagNet)
            continue;
        // The copy keeps the net and the box but replaces the class by a number that none of the
        // expected classes here uses. A box the labeller passes over therefore keeps 12345 and can
        // be told from one it labelled.
        recorded.push_back(SExampleBox{box.net, box.box, 12345});
        // Flag boxes are not labelled here; stem ends (the stem-middle negatives nearest a stem) may be.
        expected.push_back(box.net == kFlagNet ? 12345 : box.classId);
    }
    ASSERT_FALSE(recorded.empty());
    // The labeller gets a generator with another seed than the cut, so the classes must be found
    // again from the truth and the page, not from repeated random choices.
    std::mt19937 random(1);
    LabelNoteNetRecordedBoxes(SPageContext{page->truth, *page->item->GetWorkingImage(), *page->grey, random},
                              recorded);
    // Counts the ties that carry a real class; without at least one, the comparison would show
    // nothing about how ties are labelled.
    int ties = 0;
    for (size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "net " << recorded[i].net << " box " << recorded[i].box.x << ","
                                          << recorded[i].box.y);
        if (recorded[i].net == kShortTieNet && expected[i] != kNoneClass)
            ++ties;
        EXPECT_EQ(recorded[i].classId, expected[i]);
    }
    EXPECT_GT(ties, 0);
}

TEST(NoteNetBoxes, NoteNetClassOfAnswersTheClassesOfTruthSymbols) {
    struct SCase {
        int net;
        const char* kind;
        int classId;
    };
    // Class 0 stands for "no class in this net". The tie gives 0 even for the tie net, since 207
    // or 208 depends on the side its heads are on and not on its kind. Solid heads are 170 in the
    // two head nets but 169 in the stem-note net, so a class has meaning only together with its
    // net.
    const SCase cases[] = {
        {kNoteheadsNet, "notehead-solid", 170},
        {kNoteheadsNet, "notehead-open", 169},
        {kNoteheadsNet, "notehead-whole", 0},
        {kSolidNoteheadsNet, "notehead-solid", 170},
        {kSolidNoteheadsNet, "notehead-open", 169},
        {kStemNotesLinesNet, "notehead-solid", 169},
        {kStemNotesSpacesNet, "notehead-open", 169},
        {kStemNotesSpacesNet, "notehead-whole", 0},
        {kWholeNotesOnLineNet, "notehead-whole", 97},
        {kWholeNotesOnSpaceNet, "notehead-whole", 97},
        {kWholeNotesNet, "notehead-whole", 97},
        {kWholeNotesNet, "notehead-open", 0},
        {kFlagNet, "flag", 202},
        {kFlagNet, "notehead-solid", 0},
        {kShortTieNet, "tie", 0},
        {kStemMiddlesNet, "notehead-solid", 0},
        {kDotNet, "notehead-solid", 0},
        {kNoteheadsNet, "accidental-sharp", 0},
    };
    for (const SCase& c : cases) {
        // Only the kind is filled in, so the answers checked here cannot depend on a box or a
        // staff set by the test.
        STruthSymbol symbol;
        symbol.kind = c.kind;
        EXPECT_EQ(NoteNetClassOf(c.net, symbol), c.classId) << c.net << " " << c.kind;
    }
}

// Pages a cutter may meet that are not what the truth promises: every box stays inside the grey page and
// nothing breaks.
TEST(NoteNetBoxes, OddPagesGiveBoxesInsideThePageOrNone) {
    struct SCase {
        const char* what;
        // A plain function pointer suffices because the lambdas capture nothing; each works on the
        // page it is handed.
        void (*spoil)(SDrawnPage&);
        bool anyBoxes;
    };
    const SCase cases[] = {
        {"no staves", [](SDrawnPage& page) { page.truth.staves.clear(); }, false},
        {"a staff whose lines coincide",
         [](SDrawnPage& page) {
             // All five lines on one row give a spacing of 0, from which no square can get a size,
             // so no boxes are expected.
             page.truth.staves[0].lineY = {200, 200, 200, 200, 200};
         },
         false},
        {"heads at the page's corners and beyond",
         [](SDrawnPage& page) {
             // The first head touches the corner, the second reaches to 1210 by 610 and so crosses
             // both edges, and the whole note lies entirely outside. Squares centred on them would
             // stick out of the page.
             page.AddSymbol("notehead-solid", TBox{0, 0, 20, 20});
             page.AddSymbol("notehead-open", TBox{1190, 590, 20, 20});
             page.AddSymbol("notehead-whole", TBox{-50, 5000, 20, 20});
             page.AddSymbol("flag", TBox{1195, 0, 30, 60});
         },
         true},
        {"a staff reaching far beyond the page",
         [](SDrawnPage& page) {
             // These ends are far beyond the range of a 32-bit int, so a walk along the staff has
             // to be limited to the page before its columns become pixel positions.
             page.truth.staves[0].left = -1.0e12;
             page.truth.staves[0].right = 1.0e12;
         },
         true},
        {"a truth larger than the image",
         [](SDrawnPage& page) {
             // The grey page stays 1200 by 600, so the head at x 3000 is inside the page by the
             // truth's size but has no pixels behind it.
             page.truth.width = 5000;
             page.truth.height = 5000;
             page.truth.staves[0].right = 4000;
             page.AddSymbol("notehead-solid", TBox{3000, 230, 20, 20});
         },
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SDrawnPage page;
        // The base page, the same for each case: a solid head around the middle line with a drawn
        // stem at its right side, a tie between it and a second head, and an accidental. Only the
        // first head and its stem have ink; the other symbols are in the truth alone.
        page.AddSymbol("notehead-solid", TBox{300, 230, 24, 20});
        page.FillBox(TBox{300, 230, 24, 20});
        page.FillBox(TBox{321, 160, 3, 80});
        page.AddSymbol("tie", TBox{330, 255, 40, 10});
        page.AddSymbol("notehead-solid", TBox{380, 230, 24, 20});
        page.AddSymbol("accidental-sharp", TBox{260, 220, 16, 50});
        // Spoiling comes last, so that a case can remove or change the staff after the symbols
        // that refer to it have been added.
        c.spoil(page);
        const std::vector<SExampleBox> boxes = Cut(page.truth, page.image, page.grey);
        // Checked in both directions: the first two cases must give no boxes, and the others must
        // still give some instead of dropping the whole page.
        EXPECT_EQ(!boxes.empty(), c.anyBoxes);
        for (const SExampleBox& box : boxes) {
            // The limits are the size of the grey page, written out, because the last case makes
            // the truth's own width and height larger than the image.
            EXPECT_TRUE(box.box.x >= 0 && box.box.y >= 0 && box.box.width > 0 && box.box.height > 0 &&
                        box.box.x + box.box.width <= 1200 && box.box.y + box.box.height <= 600)
                << box.net << " " << box.box.x << "," << box.box.y;
        }
    }
}

} // namespace
