// The layout fixture's treble staff converted to a six-string tablature, its first page drawn through the Qt
// image backend into tablature.png (and its first two printed lines into tablature-lines.png) for a person
// to look at, and checked for the fret numbers of the converted chords.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/RecordingDrawContext.h"
#include "platform/qt/QtDrawContext.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"

#include <QImage>
#include <QPainter>

namespace {

namespace fs = std::filesystem;

TEST(TablatureImage, TheConvertedStaffShowsTheFretNumbersOfItsChords) {
    if (!fs::exists(QUILLORA_MUSIC_FONT))
        GTEST_SKIP() << "the music font is not built";
    FixtureScore fixture;
    RegisterScoreColourSettings(fixture.settings);
    COperationHistory history;
    history.SetOwner(&fixture);
    COperationTransaction transaction{&fixture, &history, &fixture.counter};
    const std::array<int32_t, 6> guitar{64, 59, 55, 50, 45, 40};
    transaction.Begin(1);
    ASSERT_TRUE(
        fixture.Grid()->GetStaff(0)->ConvertToTablature(&transaction, 6, guitar.data(), false, nullptr));
    transaction.End();
    fixture.score->RelayoutPages();

    const double zoom = 2.2;
    CScorePainter painter;
    painter.GetFontCache().SetDocument(&fixture);
    painter.SetZoom(zoom);
    painter.SetProgramSettings(&fixture.settings);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    QImage image(int(CPageTemplate::kLetterWidth * zoom / 100) + 8,
                 int(CPageTemplate::kLetterHeight * zoom / 100) + 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter qp(&image);
        CQtDrawContext dc(qp, false);
        painter.Begin(&dc, false, true);
        fixture.score->GetPage(0)->Draw(painter, 0, false);
        painter.End();
    }
    const fs::path png = fs::path(QUILLORA_TEST_OUTPUT_DIR) / "tablature.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    std::printf("tablature staff: %s\n", png.c_str());
    const fs::path lines = fs::path(QUILLORA_TEST_OUTPUT_DIR) / "tablature-lines.png";
    ASSERT_TRUE(
        image.copy(0, 0, image.width(), image.height() * 2 / 5).save(QString::fromStdString(lines.string())));

    // Every fret number of the first measure's chords is drawn as its digits.
    CRecordingDrawContext recording;
    painter.Begin(&recording, false, true);
    fixture.score->GetPage(0)->Draw(painter, 0, false);
    painter.End();
    const CMeasure* measure = fixture.Measure(0, 0);
    int fretNumbers = 0;
    for (int i = 0; i < measure->GetChunkCount(); ++i) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
        const auto* chord =
            event ? dynamic_cast<const CTabulatureStemChunk*>(event->GetVoiceChunk(0)) : nullptr;
        for (int n = 0; chord && n < chord->GetNoteCount(); ++n, ++fretNumbers) {
            const std::string digits = std::to_string(chord->GetNoteAt(n)->GetFret());
            EXPECT_FALSE(recording.TextCalls(std::u32string(digits.begin(), digits.end())).empty()) << digits;
        }
    }
    // The C sharp major triad and the D of the first bar.
    EXPECT_EQ(fretNumbers, 4);
}

} // namespace
