// A score file written by an earlier version of the program (a version below 512) as a user meets it: File >
// Open shows it in a score window like any score, marked modified because it was converted; Save writes the
// current format under the same name without asking; the window is written as legacy-open.png into the
// build folder.

#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "midi/model/Midi.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/app/AppTestRig.h"
#include "tests/score/structure/LegacyZudBytes.h"
#include "ui/score/Quillora4View.h"

namespace fs = std::filesystem;
using namespace legacy_zud;

namespace {

// Records of a version-297 file (x in pixels from the row's left edge, y from the staff's top line).
SRecord Symbol(const char* tag, int16_t left, int16_t right, int16_t top, int16_t bottom,
               std::vector<uint8_t> body) {
    SRecord r = Marker(tag, left);
    r.right = right;
    r.top = top;
    r.bottom = bottom;
    r.body = std::move(body);
    return r;
}
// A quarter chord on a new event at x: its heads at the steps (128 the bottom line, 2 steps a line), the
// stem up from the lowest head.
void AddChord(std::vector<SRecord>& records, int16_t x, std::initializer_list<uint8_t> steps) {
    records.push_back(Symbol("vrte", x, int16_t(x + 24), 0, 0, std::vector<uint8_t>(8, 0)));
    const int16_t low = int16_t(80 - (*steps.begin() - 128) * 10);
    std::vector<uint8_t> stem{4, 0, 8, 0, 0, 0};
    stem.resize(20, 0);
    records.push_back(Symbol("stem", x, int16_t(x + 24), int16_t(low - 70), low, stem));
    for (uint8_t step : steps) {
        SRecord note;
        note.tag = "not~";
        note.body = {0, step, 0, 0, 0, 0, 0, 0, 0};
        records.push_back(note);
    }
}

// A piano piece over two rows of a 300 dpi page, two bar columns a row, in 3/4: treble and bass clef at the
// start of every row (the second row's are dropped as repeats), three quarter chords a measure, the last
// barline final.
SScore PianoPiece() {
    auto staffRecords = [](bool firstRow, bool upper) {
        std::vector<SRecord> records{Marker("sbeg")};
        records.push_back(Symbol("clef", 10, 50, -10, 90, {uint8_t(upper ? 1 : 2), 0}));
        if (firstRow)
            records.push_back(Symbol("tmsg", 70, 100, 0, 80, {0, 0, 3, 4}));
        const int16_t ends[2] = {int16_t(firstRow ? 700 : 1000), int16_t(firstRow ? 1400 : 2180)};
        int16_t start = 120;
        for (int column = 0; column < 2; ++column) {
            const int16_t step = int16_t((ends[column] - start) / 3);
            for (int beat = 0; beat < 3; ++beat) {
                const int16_t x = int16_t(start + 30 + beat * step);
                if (upper)
                    AddChord(records, x, {uint8_t(130 + beat), uint8_t(134 + beat)});
                else
                    AddChord(records, x, {uint8_t(128 + 2 * beat)});
            }
            records.push_back(Barline(ends[column], column == 1 && !firstRow ? 132 : 0));
            start = ends[column];
        }
        records.push_back(Marker("send"));
        return records;
    };
    auto block = [](std::vector<SRecord> records) {
        SBlock b;
        b.left = 150;
        b.right = 2330;
        b.top = 200;
        b.bottom = 280;
        b.records = std::move(records);
        return b;
    };
    auto row = [&](uint16_t top, bool first) {
        SRow r;
        r.entries = {{0, 0, top}, {1, 0, uint16_t(top + 250)}};
        r.blocks = {block(staffRecords(first, true)), block(staffRecords(first, false))};
        return r;
    };
    SPart part;
    part.name = "Piano";
    SStaff upper;
    upper.name = "Piano";
    SStaff lower;
    part.staves = {upper, lower};
    SPage page;
    page.imagePath = "nocturne.tif"; // a name without a folder: no page image is linked
    page.rows = {row(300, true), row(900, false)};
    part.pages = {page};
    SScore score;
    score.title = "Nocturne";
    score.composer = "Anonymous";
    score.staffSizes = {{0, 80}}; // staves 80 pixels high: a line spacing of 20 pixels
    score.parts = {part};
    return score;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class LegacyZudDocTest : public CAppTestRig {
protected:
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const SUiQuestion& question : m_answerer.asked)
            if (question.kind == SUiQuestion::MessageBox)
                texts.push_back(question.text);
        return texts;
    }
};

TEST_F(LegacyZudDocTest, FileOpenShowsAnOlderScoreAndSaveWritesTheCurrentFormat) {
    // The music font where the build made it (without it the symbols show as the placeholder font draws
    // them).
    if (fs::is_regular_file(QUILLORA_MUSIC_FONT))
        fs::copy_file(QUILLORA_MUSIC_FONT, m_program / "fonts" / "Velmor11.ttf",
                      fs::copy_options::overwrite_existing);
    const fs::path path = m_home.Root() / "nocturne.zud";
    {
        const std::vector<uint8_t> bytes = WriteLegacyScore(297, PianoPiece());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    m_viewFactory = [] { return new CQuillora4View; };
    ASSERT_TRUE(Start());
    Spin();
    m_answerer.asked.clear();

    SUiAnswer chosen;
    chosen.filter = 0;
    chosen.paths = {path.string()};
    m_answerer.answers = {chosen};
    m_app->GetMainFrame()->GetAction(Command::FileOpen)->trigger();
    Spin();
    ASSERT_GE(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].kind, SUiQuestion::OpenFileChooser);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    ASSERT_EQ(ScoreDocuments().size(), 1u);
    CQuillora4Doc* document = ScoreDocuments().front();
    ASSERT_TRUE(document->HasScore());
    const CScore* score = document->GetScore();
    EXPECT_EQ(score->GetTitle(), "Nocturne");
    ASSERT_EQ(score->GetPartCount(), 1);
    const CSystemManager* grid = score->GetPart(0)->GetSystemManager();
    EXPECT_EQ(grid->GetStaffCount(), 2);
    EXPECT_EQ(grid->GetSystemCount(), 4);
    EXPECT_GE(score->GetPageCount(), 1);
    ASSERT_NE(document->GetMidi(), nullptr);
    EXPECT_EQ(document->GetMidi()->GetScore(), score);
    EXPECT_EQ(document->GetPathName(), path.string());
    EXPECT_TRUE(document->IsModified()) << "the file was converted";
    EXPECT_FALSE(document->IsFromForeignFile());
    EXPECT_TRUE(document->IsReady());
    EXPECT_FALSE(document->IsBusy());

    // The window as the user sees it.
    CQuillora4View* view = document->FindScoreView();
    ASSERT_NE(view, nullptr);
    m_app->GetMainFrame()->resize(1200, 900);
    view->window()->showMaximized();
    QTest::qWait(1500); // the window's start-up timers run, as for a user
    view->ScrollView(0, 0);
    view->OnDraw();
    const QImage shot = m_app->GetMainFrame()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const fs::path picture = fs::path(QUILLORA_BUILD_DIR) / "legacy-open.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(picture.string())));
    std::printf("opened %s: %s\n", path.filename().c_str(), picture.c_str());
    const QImage page = view->GetBackBuffer().copy();
    int ink = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ink += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(ink, 2000) << "staff lines drawn";

    // Save writes the current format over the old file, under its name, without asking.
    m_answerer.asked.clear();
    document->OnFileSave();
    EXPECT_TRUE(m_answerer.asked.empty());
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(document->GetPathName(), path.string());
    const std::vector<uint8_t> saved = ReadBytes(path);
    ASSERT_GE(saved.size(), 6u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "ZUD ");
    EXPECT_EQ(saved[4] << 8 | saved[5], CScoreFile::kVersion);
    CQuillora4Doc check;
    CScoreFile::SResult result;
    const std::unique_ptr<CScore> reread = CScoreFile::LoadFile(&check, path, result);
    ASSERT_NE(reread, nullptr) << result.message;
    EXPECT_FALSE(result.converted);
    EXPECT_EQ(reread->GetPart(0)->GetSystemManager()->GetSystemCount(), 4);
    EXPECT_EQ(reread->GetTitle(), "Nocturne");
}

} // namespace

// The application object is Qt's application itself: each test makes its own.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
