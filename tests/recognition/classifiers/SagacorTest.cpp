/*
 * Checks the Sagacor library from page to answer: pages become grey images, nets receive weight
 * tables, and classify calls return a class and margin for a box. A table source handed to the
 * constructor is read by LoadNets, SetImage supplies the page, and each classify operation then
 * answers through one particular net. Tables made here give a net a fixed answer, so the results
 * show which net was asked rather than how well it recognises anything. Nets are addressed by
 * their position in the library, and that numbering ties the separate tests together. The data
 * folder is the one piece of state shared between libraries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/PageImage.h"
#include "recognition/classifiers/ClassifierImages.h"
#include "recognition/classifiers/EmbeddedFiles.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorExceptions.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/Box.h"
#include "tests/recognition/classifiers/NetTestTables.h"

#include <boost/throw_exception.hpp>

namespace {

// A grey picture of width x height whose first `dark` pixels (row by row) are dark and the rest light.
sagacor::Image SplitPicture(int width, int height, int dark, unsigned char darkValue = 127,
                            unsigned char lightValue = 128) {
    // One slice and one channel, so data() is a flat run of width * height pixels in row order.
    // With 40 x 25 and dark = 600 the first 15 rows turn dark. The loop does not check its bound,
    // so dark must not exceed width * height.
    sagacor::Image image(unsigned(width), unsigned(height), 1, 1, lightValue);
    for (int i = 0; i < dark; ++i)
        image.data()[i] = darkValue;
    return image;
}

// Net tables by net name, counting how often the library asks for one.
class CTableSet : public net_test_tables::CNetTableSet {
public:
    std::span<const float> GetNetTable(std::string_view name) const override {
        // GetNetTable is const in the base class, which is why the counter has to be mutable. It
        // goes up before the lookup, so a request for a name that has no table counts too.
        ++asks;
        return CNetTableSet::GetNetTable(name);
    }
    // Part of the object's value: assigning a freshly built set to an existing one also puts the
    // count back to 0.
    mutable int asks = 0;
};

// A source with a constant table for every net of the library.
CTableSet TablesForEveryNet(const sagacor::Sagacor& library) {
    // The library serves only as a description of the nets, through their names, shapes and class
    // lists, so it may be one that has loaded nothing.
    CTableSet set;
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i) {
        const sagacor::ClassListNet& net = library.GetNet(i);
        set.Add(net, net_test_tables::MakeConstantAnswerTable(net, net.GetClassId(0), 0.5f));
    }
    return set;
}

// The box is checked along with the class and margin: a net that cannot answer does not echo the
// box it was asked about, whereas a loaded net does.
void ExpectAllZero(const sagacor::SymbolData& data) {
    EXPECT_EQ(data.x, 0);
    EXPECT_EQ(data.y, 0);
    EXPECT_EQ(data.width, 0);
    EXPECT_EQ(data.height, 0);
    EXPECT_EQ(data.classId, 0);
    EXPECT_EQ(data.margin, 0.0f);
}

} // namespace

// The comparison is strict: an even split of 500 to 500 is not mostly dark, while 501 to 499 is.
// An empty image has no dark majority either, so it gives false.
TEST(ClassifierImages, MostlyDarkNeedsMoreDarkThanLightPixels) {
    struct Case {
        int dark;
        bool expected;
    };
    // 1000 pixels; 127 counts as dark and 128 as light.
    for (const Case& c : {Case{600, true}, Case{501, true}, Case{500, false}, Case{400, false},
                          Case{0, false}, Case{1000, true}}) {
        SCOPED_TRACE(c.dark);
        EXPECT_EQ(sagacor::IsMostlyDark(SplitPicture(40, 25, c.dark)), c.expected);
    }
    EXPECT_FALSE(sagacor::IsMostlyDark(sagacor::Image()));
}

TEST(ClassifierImages, GreyPageIsCopiedTopRowFirst) {
    PageImage page;
    // AllocImage takes rows before columns, the reverse of the image's width and height: 2, 3
    // makes a page 3 wide and 2 high.
    ASSERT_EQ(AllocImage(&page, 2, 3, kImageGrey), kImageOk);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            GetImageRow(&page, y)[x] = uint8_t(10 * y + x);
    sagacor::CImgHolder image = sagacor::ImageToCImg(page);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->height(), 2);
    EXPECT_EQ(image->spectrum(), 1);
    // Each pixel holds 10 * y + x, so its value tells where it came from. A copy with the bottom
    // row first would have 10 at (0, 0), and one with the axes swapped would have 10 at (1, 0).
    EXPECT_EQ((*image)(0, 0), 0);
    EXPECT_EQ((*image)(2, 0), 2);
    EXPECT_EQ((*image)(0, 1), 10);
    EXPECT_EQ((*image)(2, 1), 12);
}

TEST(ClassifierImages, AMostlyDarkGreyPageIsInvertedForTheClassifiers) {
    struct Case {
        int dark; // of 4 pixels, value 10; the others 250
        bool inverted;
    };
    // Two dark pixels out of four are a tie, which leaves the page as it is. As dark runs from 1
    // to 3, pixel 0 is dark and pixel 3 light in each case, so the two checks below cover both
    // values.
    for (const Case c : {Case{3, true}, Case{2, false}, Case{1, false}}) {
        SCOPED_TRACE(c.dark);
        PageImage page;
        ASSERT_EQ(AllocImage(&page, 1, 4, kImageGrey), kImageOk);
        for (int x = 0; x < 4; ++x)
            GetImageRow(&page, 0)[x] = x < c.dark ? 10 : 250;
        const std::shared_ptr<sagacor::Image> image = sagacor::MakeGreyPageImage(page);
        ASSERT_TRUE(image);
        // Inverting maps v to 255 - v: 10 becomes 245 and 250 becomes 5.
        EXPECT_EQ((*image)(0, 0), c.inverted ? 245 : 10);
        EXPECT_EQ((*image)(3, 0), c.inverted ? 5 : 250);
    }
    PageImage bilevel;
    ASSERT_EQ(AllocImage(&bilevel, 8, 8, kImageBilevel), kImageOk);
    EXPECT_FALSE(sagacor::MakeGreyPageImage(bilevel));
}

TEST(ClassifierImages, PagesWithoutOneBytePerPixelAreRefused) {
    PageImage bilevel;
    ASSERT_EQ(AllocImage(&bilevel, 8, 8, kImageBilevel), kImageOk);
    EXPECT_FALSE(sagacor::ImageToCImg(bilevel));
    PageImage rgb;
    ASSERT_EQ(AllocImage(&rgb, 4, 4, kImageRgb24), kImageOk);
    EXPECT_FALSE(sagacor::ImageToCImg(rgb));
    // A page that was never allocated gives an empty holder, just like the unsupported formats, so
    // callers have to test the result before using it.
    EXPECT_FALSE(sagacor::ImageToCImg(PageImage()));
}

TEST(Sagacor, UnloadedNetsAnswerTheAllZeroRecord) {
    const CTableSet none;
    sagacor::Sagacor library(&none);
    // The box has no zero in it, so an answer that merely repeated the box would fail the all-zero
    // check.
    const TBox box{5, 6, 29, 29};
    using Op = sagacor::SymbolData (sagacor::Sagacor::*)(const TBox&);
    const std::vector<Op> operations = {
        &sagacor::Sagacor::ClassifyTimeSignNumber,
        &sagacor::Sagacor::ClassifySemicircleTimeSign,
        &sagacor::Sagacor::ClassifyFlag,
        &sagacor::Sagacor::ClassifyTrill,
        &sagacor::Sagacor::ClassifyNotehead,
        &sagacor::Sagacor::ClassifySolidNotehead,
        &sagacor::Sagacor::ClassifyRest,
        &sagacor::Sagacor::ClassifyShortTie,
        &sagacor::Sagacor::ClassifySimileMark,
        &sagacor::Sagacor::ClassifyStemMiddle,
        &sagacor::Sagacor::ClassifyDot,
        &sagacor::Sagacor::ClassifyPedal,
        &sagacor::Sagacor::ClassifyStemNoteOnLine,
        &sagacor::Sagacor::ClassifyStemNoteInSpace,
        &sagacor::Sagacor::ClassifyWholeNoteOnLine,
        &sagacor::Sagacor::ClassifyWholeNoteInSpace,
        &sagacor::Sagacor::ClassifyWholeNote,
    };
    // Before any image or loading, and again with a page image set and the nets loaded from a source that
    // has no tables, so none loads.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass runs on a bare library. The image and the LoadNets calls at the end of
        // the loop body take effect in the second pass, where the missing tables alone are left to
        // explain the zero answers.
        SCOPED_TRACE(pass);
        for (Op op : operations)
            ExpectAllZero((library.*op)(box));
        std::shared_ptr<sagacor::SymbolData> character = library.ClassifyCharacter(box);
        std::shared_ptr<sagacor::SymbolData> symbol = library.ClassifyMusicalSymbol(box);
        std::shared_ptr<sagacor::SymbolData> again = library.ClassifyMusicalSymbol(box);
        ASSERT_TRUE(character && symbol && again);
        ExpectAllZero(*character);
        ExpectAllZero(*symbol);
        // Two equal calls return separate records, so a caller that holds one does not see it
        // change through the other.
        EXPECT_NE(symbol.get(), again.get());
        library.SetImage(std::make_shared<sagacor::Image>(SplitPicture(64, 64, 0)));
        library.LoadNets();
        library.LoadNets();
    }
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i)
        EXPECT_FALSE(library.GetNet(i).IsLoaded()) << i;
}

TEST(Sagacor, SetImageSharesThePageAndClearImagesDropsIt) {
    sagacor::Sagacor library;
    EXPECT_EQ(library.GetImage(), nullptr);
    auto first = std::make_shared<sagacor::Image>(SplitPicture(4, 4, 0));
    auto second = std::make_shared<sagacor::Image>(SplitPicture(4, 4, 16));
    library.SetImage(first);
    // One reference is the test's own and the other the library's, so the page is shared and not
    // copied. Replacing or clearing the image has to bring the count back to 1, or the library
    // would keep old pages alive.
    EXPECT_EQ(first.use_count(), 2);
    library.SetImage(second);
    EXPECT_EQ(library.GetImage(), second.get());
    EXPECT_EQ(first.use_count(), 1);
    library.ClearImages();
    EXPECT_EQ(library.GetImage(), nullptr);
    EXPECT_EQ(second.use_count(), 1);
}

TEST(Sagacor, NetsCarryTheirClassListsInOutputOrder) {
    sagacor::Sagacor library;
    struct Case {
        int net;
        int outputs;
        std::vector<int> firstIds;
        int lastId;
    };
    // Nets in the library's member order: AllNet, DotNet, FlagNet, MusicalSymbolsNet, ..., RestsNet (8),
    // TimeSignNumbersNet (6).
    const std::vector<Case> cases = {
        {0, 93, {34, 35}, 95},  {1, 2, {15, 171}, 171},   {2, 6, {202, 203}, 171},
        {3, 70, {96, 97}, 166}, {6, 10, {173, 174}, 171}, {8, 11, {114, 115, 116, 117, 194}, 171},
        {5, 10, {17, 18}, 26},  {20, 2, {97, 171}, 171},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.net);
        const sagacor::LearnedNet& net = library.GetNet(c.net);
        // An assertion, not an expectation, because the index checks that follow mean nothing if
        // the output count is wrong.
        ASSERT_EQ(net.GetOutputCount(), c.outputs);
        for (size_t i = 0; i < c.firstIds.size(); ++i)
            EXPECT_EQ(net.GetClassId(int(i)), c.firstIds[i]);
        EXPECT_EQ(net.GetClassId(c.outputs - 1), c.lastId);
        // An index just past either end gives 0 and is not an error; 0 is also the class id in the
        // all-zero record.
        EXPECT_EQ(net.GetClassId(c.outputs), 0);
        EXPECT_EQ(net.GetClassId(-1), 0);
    }
    // AllNet: after A-Z, a-z and the digits come the punctuation runs 2-7, 13, 9-12.
    const sagacor::LearnedNet& all = library.GetNet(0);
    // 26 + 26 + 10 characters fill outputs 0 to 61, so 61 is the last digit. The run 2-7 takes
    // outputs 62 to 67, which puts 13 at 68 and 9 at 69.
    EXPECT_EQ(all.GetClassId(61), 26);
    EXPECT_EQ(all.GetClassId(62), 2);
    EXPECT_EQ(all.GetClassId(68), 13);
    EXPECT_EQ(all.GetClassId(69), 9);
    // MusicalSymbolsNet skips 113.
    EXPECT_EQ(library.GetNet(3).GetClassId(16), 112);
    // The ids start at 96, so output 16 is 96 + 16 = 112. Output 17 would be 113 without the gap,
    // and from there on the id is no longer 96 plus the index.
    EXPECT_EQ(library.GetNet(3).GetClassId(17), 114);
}

TEST(Sagacor, LoadNetsAsksTheSourceOnceForEveryNetAndGoesPastAMalformedTable) {
    sagacor::Sagacor library(nullptr);
    CTableSet tables = TablesForEveryNet(library);
    // MusicalSymbolsNet's table is one float short.
    tables.tables["musicalSymbolsNet"].pop_back();
    sagacor::Sagacor withTables(&tables, 1);
    withTables.LoadNets();
    EXPECT_EQ(tables.asks, sagacor::Sagacor::kNetCount);
    int64_t weights = 0;
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i) {
        const sagacor::ClassListNet& net = withTables.GetNet(i);
        EXPECT_EQ(net.IsLoaded(), net.GetName() != "musicalSymbolsNet") << net.GetName();
        weights += net.GetWeightCount();
    }
    // The rejected table still counts towards its net's weights, so the sum is short by just the
    // one float removed. A net that failed to load can therefore have a weight count other than 0.
    EXPECT_EQ(weights, 2813569 - 1);
    withTables.SetImage(std::make_shared<sagacor::Image>(SplitPicture(64, 64, 0)));
    // With a page set and the box inside it, the failed table is what makes this answer zero.
    ExpectAllZero(*withTables.ClassifyMusicalSymbol(TBox{5, 6, 29, 29}));

    // A second call asks only for the net that is still not loaded, which keeps its table and fails again.
    withTables.LoadNets();
    EXPECT_EQ(tables.asks, sagacor::Sagacor::kNetCount);
    EXPECT_FALSE(withTables.GetNet(3).IsLoaded());

    // With every table well formed the counts add up to the whole set, and a second call asks for nothing.
    tables = TablesForEveryNet(library);
    sagacor::Sagacor complete(&tables, 1);
    complete.LoadNets();
    complete.LoadNets();
    // The new set began with a count of 0, so this covers both LoadNets calls on the complete
    // library: one request per net in the first and none in the second.
    EXPECT_EQ(tables.asks, sagacor::Sagacor::kNetCount);
    weights = 0;
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i) {
        EXPECT_TRUE(complete.GetNet(i).IsLoaded()) << i;
        weights += complete.GetNet(i).GetWeightCount();
    }
    EXPECT_EQ(weights, 2813569);
}

TEST(Sagacor, ANetGivenItsOwnTableKeepsItAndTheSourceIsNotAsked) {
    CTableSet none;
    sagacor::Sagacor library(&none, 1);
    // The argument matches the two outputs of net 20.
    const std::vector<float> table = net_test_tables::MakeZeroTable(2);
    library.GetNet(20).SetTable(table); // WholeNotesNet
    library.LoadNets();
    EXPECT_EQ(none.asks, sagacor::Sagacor::kNetCount - 1);
    EXPECT_TRUE(library.GetNet(20).IsLoaded());
    // The net points at the caller's floats and does not copy them, so the vector must stay alive
    // and must not be resized while the net is in use.
    EXPECT_EQ(library.GetNet(20).GetWeights(), table.data());
    EXPECT_FALSE(library.GetNet(19).IsLoaded());
    EXPECT_EQ(library.GetNet(19).GetWeightCount(), 0);
    EXPECT_EQ(library.GetNet(19).GetWeights(), nullptr);
}

TEST(Sagacor, TheCompiledInSourceAnswersWhatTheBuildEmbedded) {
    // Built without table files every net stays unloaded; with them, the nets whose file was present load.
    sagacor::Sagacor library;
    library.LoadNets();
    const sagacor::CompiledNetTables compiled;
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i) {
        const sagacor::ClassListNet& net = library.GetNet(i);
        const size_t bytes = FindClassifierTable(net.GetName()).size();
        // The sizes agree only if the embedded data is a whole number of floats; a file with stray
        // bytes at its end would fail here.
        EXPECT_EQ(compiled.GetNetTable(net.GetName()).size() * sizeof(float), bytes) << net.GetName();
        EXPECT_EQ(net.IsLoaded(), bytes != 0) << net.GetName();
    }
}

TEST(Sagacor, FileNamesAreTheDataFolderFollowedByEachNetsName) {
    sagacor::Initialize("/opt/quillora/sagacor");
    EXPECT_EQ(sagacor::GetDataFolder(), "/opt/quillora/sagacor/");
    sagacor::Sagacor library;
    const std::vector<std::string> names = {
        "all",
        "dotNet",
        "flagNet",
        "musicalSymbolsNet",
        "noteheadsNet",
        "digitRecognitionNet",
        "timeSignNumbersNet",
        "TrillNet",
        "restsNet",
        "semicircleTimeSignNet",
        "shortTieNet",
        "SimileMarkNet",
        "SingleDigitsNet",
        "solidNoteheadsNet",
        "stemMiddlesNet",
        "stemNotesLinesNet",
        "stemNotesSpacesNet",
        "pedalsNet",
        "wholeNotesOnLinesNet",
        "wholeNotesOnSpacesNet",
        "wholeNotesNet",
    };
    ASSERT_EQ(names.size(), size_t(sagacor::Sagacor::kNetCount));
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i) {
        EXPECT_EQ(library.GetNet(i).GetName(), names[size_t(i)]);
        EXPECT_EQ(library.GetNet(i).GetFileName(), "/opt/quillora/sagacor/" + names[size_t(i)]);
    }
    sagacor::Initialize("X");
    EXPECT_EQ(sagacor::GetDataFolder(), "X/");
    // This library was built before the folder changed and still reports the new path, so a net
    // puts its file name together when asked. Nothing restores the old folder, so "X/" stays in
    // force for tests that run later in the same process.
    EXPECT_EQ(library.GetNet(7).GetFileName(), "X/TrillNet");
}

TEST(Sagacor, EachLibraryHasItsOwnSeedableGenerator) {
    sagacor::Sagacor first(nullptr, 7);
    sagacor::Sagacor second(nullptr, 7);
    sagacor::Sagacor other(nullptr, 8);
    const auto drawn = first.GetRandom()();
    EXPECT_EQ(second.GetRandom()(), drawn);
    EXPECT_NE(other.GetRandom()(), drawn);
    // The first number drawn equals that of a fresh std::mt19937 with the same seed, so
    // constructing a library must not draw from its generator.
    EXPECT_EQ(std::mt19937(7)(), drawn);
}

TEST(Sagacor, EveryClassifyOperationAsksItsOwnNetAboutTheBoxItWasGiven) {
    sagacor::Sagacor plain(nullptr);
    // Each net answers its first class, with a margin of its own that grows with the net's place in the
    // library.
    CTableSet tables;
    // Margins run from 0.1 for net 0 to 0.7 for net 20 in steps of 0.03, so an answer from the
    // wrong net shows up even if both nets have the same first class.
    const auto margin = [](int net) { return 0.1f + 0.03f * float(net); };
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i) {
        const sagacor::ClassListNet& net = plain.GetNet(i);
        tables.Add(net, net_test_tables::MakeConstantAnswerTable(net, net.GetClassId(0), margin(i)));
    }
    sagacor::Sagacor library(&tables, 1);
    library.SetImage(std::make_shared<sagacor::Image>(SplitPicture(80, 80, 0)));
    library.LoadNets();

    using Op = sagacor::SymbolData (sagacor::Sagacor::*)(const TBox&);
    struct Case {
        Op op;
        int net; // in the library's member order
    };
    const std::vector<Case> cases = {
        {&sagacor::Sagacor::ClassifyTimeSignNumber, 6},
        {&sagacor::Sagacor::ClassifySemicircleTimeSign, 9},
        {&sagacor::Sagacor::ClassifyFlag, 2},
        {&sagacor::Sagacor::ClassifyTrill, 7},
        {&sagacor::Sagacor::ClassifyNotehead, 4},
        {&sagacor::Sagacor::ClassifySolidNotehead, 13},
        {&sagacor::Sagacor::ClassifyRest, 8},
        {&sagacor::Sagacor::ClassifyShortTie, 10},
        {&sagacor::Sagacor::ClassifySimileMark, 11},
        {&sagacor::Sagacor::ClassifyStemMiddle, 14},
        {&sagacor::Sagacor::ClassifyDot, 1},
        {&sagacor::Sagacor::ClassifyPedal, 17},
        {&sagacor::Sagacor::ClassifyStemNoteOnLine, 15},
        {&sagacor::Sagacor::ClassifyStemNoteInSpace, 16},
        {&sagacor::Sagacor::ClassifyWholeNoteOnLine, 18},
        {&sagacor::Sagacor::ClassifyWholeNoteInSpace, 19},
        {&sagacor::Sagacor::ClassifyWholeNote, 20},
    };
    const auto expect = [&](const sagacor::SymbolData& answer, int net, const TBox& box) {
        SCOPED_TRACE(net);
        // The answer carries the box as the caller gave it, in page coordinates, even when the
        // pixels were scaled to the net's size.
        EXPECT_EQ(answer.x, box.x);
        EXPECT_EQ(answer.y, box.y);
        EXPECT_EQ(answer.width, box.width);
        EXPECT_EQ(answer.height, box.height);
        EXPECT_EQ(answer.classId, library.GetNet(net).GetClassId(0));
        EXPECT_EQ(answer.margin, margin(net));
    };
    // A box of the net's own size, one that is shrunk and one that is enlarged.
    for (const TBox& box : {TBox{3, 4, 29, 29}, TBox{0, 0, 58, 40}, TBox{20, 30, 10, 12}}) {
        for (const Case& c : cases)
            expect((library.*c.op)(box), c.net, box);
        expect(*library.ClassifyCharacter(box), 0, box);
        expect(*library.ClassifyMusicalSymbol(box), 3, box);
    }
}

// A tool's call record holds every classify operation as asked, with the net's name literal and its answer,
// also from a net without a table; without a record nothing is kept.
TEST(Sagacor, TheCallRecordKeepsEveryClassifyOperationWhileSet) {
    CTableSet tables;
    const sagacor::Sagacor plain(nullptr);
    tables.tables.emplace("dotNet", net_test_tables::MakeConstantAnswerTable(plain.GetNet(1), 15, 0.4f));
    sagacor::Sagacor library(&tables, 1);
    library.SetImage(std::make_shared<sagacor::Image>(SplitPicture(80, 80, 0)));
    library.LoadNets();
    std::vector<sagacor::ClassifyCall> calls;
    library.ClassifyDot(TBox{1, 2, 3, 4});
    // The library writes into the caller's vector, so the vector has to outlive the recording,
    // which ends when the pointer is set back to null.
    library.SetCallRecord(&calls);
    library.ClassifyDot(TBox{5, 6, 20, 20});
    library.ClassifyRest(TBox{7, 8, 9, 10});
    library.ClassifyMusicalSymbol(TBox{-3, 0, 0, 5});
    library.SetCallRecord(nullptr);
    library.ClassifyDot(TBox{1, 2, 3, 4});
    ASSERT_EQ(calls.size(), 3u);
    // Calls to nets without a table keep the box that was asked about, though class and margin are
    // 0. The last box starts left of the page and has no width, and it is recorded unchanged.
    const struct {
        const char* net;
        TBox box;
        int classId;
        float margin;
    } expected[] = {{"dotNet", {5, 6, 20, 20}, 15, 0.4f},
                    {"restsNet", {7, 8, 9, 10}, 0, 0.0f},
                    {"musicalSymbolsNet", {-3, 0, 0, 5}, 0, 0.0f}};
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].net, expected[i].net);
        EXPECT_EQ((TBox{calls[i].x, calls[i].y, calls[i].width, calls[i].height}), expected[i].box);
        EXPECT_EQ(calls[i].classId, expected[i].classId);
        EXPECT_FLOAT_EQ(calls[i].margin, expected[i].margin);
    }
}

TEST(SagacorExceptions, FileReadErrorIsAnIoAndAFileError) {
    auto raise = [] { boost::throw_exception(sagacor::FileReadException()); };
    EXPECT_THROW(raise(), sagacor::IOException);
    EXPECT_THROW(raise(), sagacor::FileException);
    // A handler for std::exception matches only if that base is unambiguous. With two parent
    // exception types, this fails if each brings in its own separate copy of it.
    EXPECT_THROW(raise(), std::exception);
}
