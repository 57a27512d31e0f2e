#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image/PageImage.h"
#include "recognition/classifiers/ClassifierImages.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorExceptions.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/Box.h"

#include <boost/throw_exception.hpp>

namespace {

// A grey picture of width x height whose first `dark` pixels (row by row) are dark and the rest light.
sagacor::Image SplitPicture(int width, int height, int dark, unsigned char darkValue = 127,
                            unsigned char lightValue = 128) {
    sagacor::Image image(unsigned(width), unsigned(height), 1, 1, lightValue);
    for (int i = 0; i < dark; ++i)
        image.data()[i] = darkValue;
    return image;
}

void ExpectAllZero(const sagacor::SymbolData& data) {
    EXPECT_EQ(data.x, 0);
    EXPECT_EQ(data.y, 0);
    EXPECT_EQ(data.width, 0);
    EXPECT_EQ(data.height, 0);
    EXPECT_EQ(data.classId, 0);
    EXPECT_EQ(data.margin, 0.0f);
}

} // namespace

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
    ASSERT_EQ(AllocImage(&page, 2, 3, kImageGrey), kImageOk);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            GetImageRow(&page, y)[x] = uint8_t(10 * y + x);
    sagacor::CImgHolder image = sagacor::ImageToCImg(page);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->height(), 2);
    EXPECT_EQ(image->spectrum(), 1);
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
    for (const Case c : {Case{3, true}, Case{2, false}, Case{1, false}}) {
        SCOPED_TRACE(c.dark);
        PageImage page;
        ASSERT_EQ(AllocImage(&page, 1, 4, kImageGrey), kImageOk);
        for (int x = 0; x < 4; ++x)
            GetImageRow(&page, 0)[x] = x < c.dark ? 10 : 250;
        const std::shared_ptr<sagacor::Image> image = sagacor::MakeGreyPageImage(page);
        ASSERT_TRUE(image);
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
    EXPECT_FALSE(sagacor::ImageToCImg(PageImage()));
}

TEST(Sagacor, UnloadedNetsAnswerTheAllZeroRecord) {
    sagacor::Sagacor library;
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
    // Before any image or loading, and again with a page image set and the nets loaded (no net has a weight
    // table in the program yet, so none loads).
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (Op op : operations)
            ExpectAllZero((library.*op)(box));
        std::shared_ptr<sagacor::SymbolData> character = library.ClassifyCharacter(box);
        std::shared_ptr<sagacor::SymbolData> symbol = library.ClassifyMusicalSymbol(box);
        std::shared_ptr<sagacor::SymbolData> again = library.ClassifyMusicalSymbol(box);
        ASSERT_TRUE(character && symbol && again);
        ExpectAllZero(*character);
        ExpectAllZero(*symbol);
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
        ASSERT_EQ(net.GetOutputCount(), c.outputs);
        for (size_t i = 0; i < c.firstIds.size(); ++i)
            EXPECT_EQ(net.GetClassId(int(i)), c.firstIds[i]);
        EXPECT_EQ(net.GetClassId(c.outputs - 1), c.lastId);
        EXPECT_EQ(net.GetClassId(c.outputs), 0);
        EXPECT_EQ(net.GetClassId(-1), 0);
    }
    // AllNet: after A-Z, a-z and the digits come the punctuation runs 2-7, 13, 9-12.
    const sagacor::LearnedNet& all = library.GetNet(0);
    EXPECT_EQ(all.GetClassId(61), 26);
    EXPECT_EQ(all.GetClassId(62), 2);
    EXPECT_EQ(all.GetClassId(68), 13);
    EXPECT_EQ(all.GetClassId(69), 9);
    // MusicalSymbolsNet skips 113.
    EXPECT_EQ(library.GetNet(3).GetClassId(16), 112);
    EXPECT_EQ(library.GetNet(3).GetClassId(17), 114);
}

TEST(SagacorExceptions, FileReadErrorIsAnIoAndAFileError) {
    auto raise = [] { boost::throw_exception(sagacor::FileReadException()); };
    EXPECT_THROW(raise(), sagacor::IOException);
    EXPECT_THROW(raise(), sagacor::FileException);
    EXPECT_THROW(raise(), std::exception);
}
