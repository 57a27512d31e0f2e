#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include "image/ImagePixels.h"
#include "image/PageImage.h"
#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/CharClassifier.h"
#include "recognition/classifiers/FeatureVector.h"
#include "tools/textclassifier/GlyphPath.h"

namespace fs = std::filesystem;

namespace {

// A black-on-white picture as a 1-bit image whose set bits are ink; an empty image when it cannot be read.
void LoadGlyphPicture(const fs::path& file, CImage& image) {
    const QImage picture =
        QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_Grayscale8);
    if (picture.isNull())
        return;
    CImage glyph(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            glyph.SetPixel(x, y, picture.pixelColor(x, y).value() < 128 ? 1 : 0);
    image.Attach(glyph.Detach());
}

// The example glyphs the trainer wrote with its tables (tests/data/text/glyph-examples.txt: picture, class,
// the answer of the trained tree) are read by the compiled-in tree as the trainer's report recorded.
TEST(CompiledCharClassifier, GivesTheTrainersExampleGlyphsTheRecordedClasses) {
    const fs::path folder = fs::path(QUILLORA_TEST_DATA) / "text";
    std::ifstream list(folder / "glyph-examples.txt");
    if (!list)
        GTEST_SKIP() << "no example glyphs: the tables were not trained yet";
    CCharClassifier classifier;
    ASSERT_TRUE(classifier.IsLoaded()) << "the compiled-in tree did not load";
    CGlyphReader reader;
    CVector features(kTrainedFeatureCount);
    int examples = 0;
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string file, className, answer;
        ASSERT_TRUE(fields >> file >> className >> answer) << line;
        SCOPED_TRACE(file);
        CImage image;
        LoadGlyphPicture(folder / file, image);
        ASSERT_GT(image.GetWidth(), 0);
        const SReadGlyph glyph = reader.ReadBox(image, {0, 0, image.GetWidth(), image.GetHeight()}, 0, 0);
        ASSERT_EQ(glyph.outcome, EGlyphOutcome::Tree);
        features.Set(kTrainedFeatureCount, glyph.features.data());
        EXPECT_EQ(classifier.Classify(features), answer);
        ++examples;
    }
    EXPECT_GT(examples, 50);
}

} // namespace
