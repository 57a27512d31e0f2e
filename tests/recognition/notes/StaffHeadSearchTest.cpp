// The staff-position head search: which positions along a stem it looks at, what counts as a taken place,
// the ledger lines it follows, and the nets' part.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/notes/LocStaffHeadSearch.h"
#include "recognition/notes/LocStem.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/recognition/notes/HeadTestPage.h"

namespace {

// A stave of spacing 20 with its top line at row 100, lines 2 rows thick, and a stem 3 columns wide at x
// 150.
constexpr int kSpacing = 20;
constexpr int kTop = 100;
constexpr int kStemLeft = 150, kStemRight = 153;
constexpr int kSolidMean = 26, kOutlineMean = 27;
// The notes-on-stems nets' places in the classifier library, and their head class.
constexpr int kStemNotesLinesNet = 15, kStemNotesSpacesNet = 16;
constexpr int kHeadClass = 169;

// Row of stave-line index p (0 the top line, one step a half spacing downward).
int IndexY(int p) {
    return kTop + p * kSpacing / 2;
}

// The page with the stave's lines (lineCount of them), the stem from top to bottom, solid heads right of
// the stem centred on headRows and ledger lines across the stem at ledgerRows.
struct TSearchPage {
    TSearchPage(int stemTop, int stemBottom, const std::vector<int>& headRows,
                const std::vector<int>& ledgerRows = {}, int lineCount = 5)
        : page(300, 300) {
        for (int k = 0; k < lineCount; ++k)
            Ink(page.ink, 20, kTop + k * kSpacing, 280, kTop + k * kSpacing + 2);
        for (int y : ledgerRows)
            Ink(page.ink, 115, y, 190, y + 2);
        Ink(page.ink, kStemLeft, stemTop, kStemRight, stemBottom);
        for (int y : headRows)
            page.Ellipse(kStemRight + 11, y, 13.5, 9.5, 0.35);
        TStave record = LevelStave(20, 280, kTop, kSpacing, 10);
        for (TStaveLines& section : record.sections)
            section.lineCount = lineCount;
        page.Build(record, kSolidMean, kOutlineMean);
        stem = std::make_unique<CLocStem>();
        stem->Init(&page.hub, true);
        stem->stemBox.Set(kStemLeft, stemTop, kStemRight, stemBottom);
    }

    // Head tries left of the stem, one per code, as the note localiser makes them.
    void AddTries(const std::vector<int>& codes) {
        for (int code : codes) {
            TLocHeadTry entry;
            const int y = IndexY(136 - code);
            entry.box.Set(kStemLeft - 29, y - 9, kStemLeft, y + 9);
            entry.side = 0;
            entry.position = code;
            stem->headTries.Add(entry);
        }
    }
    CLocStaffHeadSearch Search() {
        const TLocHeadTry* begin = stem->headTries.entries.data();
        return CLocStaffHeadSearch(*stem, begin, begin + stem->headTries.count, page.params);
    }

    THeadTestPage page;
    std::unique_ptr<CLocStem> stem;
};

// The classifier library with the two notes-on-stems nets answering `answer` for every box (none loaded
// when answer is 0).
struct TStemNoteNets {
    explicit TStemNoteNets(int answer) {
        if (answer == 0)
            return;
        for (int index : {kStemNotesLinesNet, kStemNotesSpacesNet}) {
            sagacor::ClassListNet& net = library.GetNet(index);
            tables.push_back(net_test_tables::MakeConstantAnswerTable(net, answer, 0.5f));
            net.SetTable(tables.back());
        }
        library.LoadNets();
        library.SetImage(std::make_shared<sagacor::Image>(300u, 300u, 1, 1, 255));
    }
    sagacor::Sagacor library{nullptr, 1};
    std::vector<std::vector<float>> tables;
};

std::vector<int> Codes(const std::vector<TLocHeadTry>& found) {
    std::vector<int> codes;
    for (const TLocHeadTry& entry : found)
        codes.push_back(entry.position);
    return codes;
}

bool Holds(const std::vector<int>& codes, int code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

TEST(StaffHeadSearch, InsideTheStaveOnlyPositionsTheTriesMissAreSearched) {
    // Tries cover indexes 2 .. 6 (codes 134 .. 130), left of the stem where nothing is drawn; one head is
    // drawn right of the stem at index p.
    struct Case {
        int stemTop, stemBottom;
        int p;
        bool found;
    };
    for (const Case& c : {
             Case{60, 240, -1, true},  // the space above the stave: the highest position searched
             Case{60, 240, -2, false}, // beyond it, though the stem reaches further
             Case{60, 240, 1, true},
             Case{60, 240, 4, false}, // covered by the tries
             Case{60, 240, 7, true},
             Case{60, 240, 9, true},    // the space below the stave: the lowest position searched
             Case{60, 240, 10, false},  // beyond it
             Case{108, 175, -1, false}, // a stem from the top line to the last line: its band reaches
             Case{108, 175, 1, true},   // index 0 .. 8 only
             Case{108, 175, 9, false},
         }) {
        SCOPED_TRACE(testing::Message() << c.stemTop << ".." << c.stemBottom << " p " << c.p);
        TSearchPage page(c.stemTop, c.stemBottom, {IndexY(c.p)});
        page.AddTries({134, 133, 132, 131, 130});
        TStemNoteNets nets(kHeadClass);
        page.page.hub.SetClassifier(&nets.library);
        CLocStaffHeadSearch search = page.Search();
        ASSERT_TRUE(search.BuildRange());
        search.SearchInsideStave();
        const std::vector<int> codes = Codes(search.GetFound());
        EXPECT_EQ(Holds(codes, 136 - c.p), c.found);
        page.page.hub.SetClassifier(nullptr);
    }
}

TEST(StaffHeadSearch, APositionInTheBeamRowsOfAStemEndIsNeverTried) {
    // A head right of the stem centred on row 80; the beam at the top end covers rows 60 up to rightY,
    // stretched by half a spacing (10 rows) both ways.
    struct Case {
        int rightY; // 0: no beam
        bool found;
    };
    for (const Case& c : {Case{0, true}, Case{70, true}, Case{71, false}}) {
        SCOPED_TRACE(c.rightY);
        TSearchPage page(60, 240, {80});
        page.AddTries({134});
        if (c.rightY != 0) {
            TLocEndBeams& beams = page.stem->endBeams[0];
            beams.rightCount = 1;
            beams.firstY = beams.leftY = 60;
            beams.rightY = c.rightY;
        }
        TStemNoteNets nets(kHeadClass);
        page.page.hub.SetClassifier(&nets.library);
        CLocStaffHeadSearch search = page.Search();
        ASSERT_TRUE(search.BuildRange());
        search.TryPosition(-2, 80);
        EXPECT_EQ(search.GetFound().size(), c.found ? 1u : 0u);
        page.page.hub.SetClassifier(nullptr);
    }
}

TEST(StaffHeadSearch, AHeadOverlappingAHeadOfTheStemBy200PerMilleIsTaken) {
    TSearchPage page(60, 240, {});
    CLocNote& note = page.stem->notes[0];
    page.stem->noteCount = 1;
    struct Case {
        TShortRect head, box;
        bool taken;
    };
    const auto rect = [](int l, int t, int r, int b) {
        TShortRect x;
        x.Set(l, t, r, b);
        return x;
    };
    for (const Case& c : {
             Case{rect(0, 0, 10, 10), rect(8, 0, 30, 30), true},            // 20 of 100: exactly 200
             Case{rect(0, 0, 3, 67), rect(1, 47, 30, 100), false},          // 40 of 201: 199
             Case{rect(0, 0, 10, 10), rect(10, 0, 30, 30), false},          // touching only
             Case{rect(0, 0, 10, 10), rect(5, 5, 5, 30), false},            // an empty box
             Case{rect(0, 0, 30000, 30000), rect(0, 0, 30000, 6000), true}, // area times 1000 needs 64 bits
         }) {
        note.headBox = c.head;
        SCOPED_TRACE(c.box.left);
        EXPECT_EQ(page.Search().OverlapsTakenHead(c.box), c.taken);
    }
}

TEST(StaffHeadSearch, ConfirmedHeadsStopAtSixteen) {
    TSearchPage page(60, 240, {IndexY(5)});
    page.AddTries({134});
    TStemNoteNets nets(kHeadClass);
    page.page.hub.SetClassifier(&nets.library);
    CLocStaffHeadSearch search = page.Search();
    ASSERT_TRUE(search.BuildRange());
    TShortRect box;
    box.Set(kStemRight, IndexY(5) - 9, kStemRight + 29, IndexY(5) + 9);
    // Seventeen codes of the one drawn head: each is found and confirmed, the seventeenth is not kept.
    for (int k = 0; k < 17; ++k)
        EXPECT_TRUE(search.TestHeadBox(box, 1, 131 - 2 * k)) << k;
    ASSERT_EQ(search.GetFound().size(), size_t(CLocStaffHeadSearch::kMaxHeads));
    const TLocHeadTry& entry = search.GetFound().front();
    EXPECT_EQ(entry.side, 1);
    EXPECT_EQ(entry.box.Width(), kSpacing); // one spacing wide from its edge at the stem
    EXPECT_EQ(entry.position, 131);
    // A code already answered is not searched again.
    EXPECT_FALSE(search.TestHeadBox(box, 1, 131));
    page.page.hub.SetClassifier(nullptr);
}

TEST(StaffHeadSearch, TheStemNeedsTriesAndTheNets) {
    // Heads at indexes 1 and 7, which no try covers.
    const std::vector<int> rows = {IndexY(1), IndexY(7)};
    struct Case {
        std::vector<int> tries;
        int answer; // the nets' class; 0: not loaded, -1: no classifier
        bool found;
    };
    for (const Case& c : {
             Case{{}, kHeadClass, false},        // no tries: no head size, not searched
             Case{{140, 141}, kHeadClass, true}, // no try inside the stave: every position once
             Case{{140, 141}, 171, false},       // the nets see no head
             Case{{140, 141}, 0, false},         // the nets are not loaded
             Case{{140, 141}, -1, false},        // no classifier
         }) {
        SCOPED_TRACE(testing::Message() << c.tries.size() << " tries, answer " << c.answer);
        TSearchPage page(60, 240, rows);
        page.AddTries(c.tries);
        TStemNoteNets nets(std::max(c.answer, 0));
        page.page.hub.SetClassifier(c.answer < 0 ? nullptr : &nets.library);
        std::vector<TLocHeadTry> found;
        const int count = page.Search().Run(found);
        EXPECT_EQ(count, int(found.size()));
        const std::vector<int> codes = Codes(found);
        EXPECT_EQ(Holds(codes, 135), c.found);
        EXPECT_EQ(Holds(codes, 129), c.found);
        std::vector<int> sorted = codes;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a code returned twice";
        page.page.hub.SetClassifier(nullptr);
    }
}

TEST(StaffHeadSearch, AStaveWithoutFiveLinesIsSearchedAtItsLedgerLinesOnly) {
    // Four stave lines (rows 100 .. 160), a ledger line above at row 80 with a head on it, and a head in
    // the stave at index 3.
    TSearchPage page(60, 175, {80, IndexY(3)}, {80}, 4);
    page.AddTries({140});
    TStemNoteNets nets(kHeadClass);
    page.page.hub.SetClassifier(&nets.library);
    std::vector<TLocHeadTry> found;
    page.Search().Run(found);
    const std::vector<int> codes = Codes(found);
    EXPECT_TRUE(Holds(codes, 138));
    EXPECT_FALSE(Holds(codes, 133));
    page.page.hub.SetClassifier(nullptr);
}

TEST(StaffHeadSearch, HeadsOnLedgerLinesBelowReachTheStem) {
    // Ledger lines below the stave at rows 200 and 220, a head on the second (index 12, code 124), the stem
    // running from inside the stave through both lines.
    TSearchPage page(120, 228, {220}, {200, 220});
    page.AddTries({132, 131, 130});
    TStemNoteNets nets(kHeadClass);
    page.page.hub.SetClassifier(&nets.library);

    // The stem's note localiser turns the entries into heads; not in the beam stages' pass.
    CLocStem& stem = *page.stem;
    stem.beamPass = 1;
    stem.AddLedgerHeads(page.page.params);
    EXPECT_EQ(stem.noteCount, 0);
    stem.beamPass = 0;
    stem.AddLedgerHeads(page.page.params);
    std::vector<int> codes;
    for (int i = 0; i < stem.noteCount; ++i) {
        codes.push_back(stem.notes[size_t(i)].position);
        EXPECT_EQ(stem.notes[size_t(i)].found, 1);
    }
    EXPECT_TRUE(Holds(codes, 124));
    EXPECT_EQ(stem.rightHeads, stem.noteCount);
    page.page.hub.SetClassifier(nullptr);
}

TEST(StaffHeadSearch, RandomStemsOnANoisePageNeverBreakTheSearch) {
    THeadTestPage page(200, 160);
    page.BuildNoise(40, 5);
    TStemNoteNets nets(kHeadClass);
    page.hub.SetClassifier(&nets.library);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> count(0, 6), code(118, 146), coin(0, 1);
    for (int i = 0; i < 120; ++i) {
        // Stems anywhere, partly or wholly off the page, possibly empty, with random tries and beams.
        auto stem = std::make_unique<CLocStem>();
        stem->Init(&page.hub, true);
        stem->stemBox = page.RandomRect(random);
        for (int k = count(random); k > 0; --k)
            stem->headTries.Add(TLocHeadTry{page.RandomRect(random), coin(random), code(random)});
        if (coin(random)) {
            TLocEndBeams& beams = stem->endBeams[size_t(coin(random))];
            beams.leftCount = 1;
            beams.firstY = page.RandomRect(random).top;
            beams.leftY = page.RandomRect(random).bottom;
        }
        const TLocHeadTry* begin = stem->headTries.entries.data();
        CLocStaffHeadSearch search(*stem, begin, begin + stem->headTries.count, page.params);
        std::vector<TLocHeadTry> found;
        ASSERT_EQ(search.Run(found), int(found.size()));
        ASSERT_LE(found.size(), size_t(CLocStaffHeadSearch::kMaxHeads));
        std::vector<int> codes = Codes(found);
        std::sort(codes.begin(), codes.end());
        ASSERT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());

        // The ledger-line finder over random ranges of the same page.
        const TShortRect range = page.RandomRect(random);
        LedgerLineFinder finder(page.hub);
        std::vector<TLedgerColumn> columns;
        finder.FindLedgerLines(range.left, range.right, coin(random) != 0, page.params, columns);
        for (const TLedgerColumn& column : columns)
            for (const TBox& box : column)
                ASSERT_TRUE(page.hub.IsBoxInPage(box));
    }
    page.hub.SetClassifier(nullptr);
}
