// The engraved barline pages through the page driver, clean, skewed by 0.3 degrees and with light noise:
// their systems, staves, bracket and brace words, barline joins and each system's measure barlines (kind
// and column), compared with the expected-result files written from the pages' engraving sources. Also the
// reader of those files.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/Stave.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "tests/recognition/EngravedPages.h"

using namespace engraved;

TEST(ExpectedFiles, ReaderTakesEveryLineKind) {
    TExpectedPage page;
    std::string error;
    ASSERT_TRUE(ReadExpectedText("# a page\n"
                                 "system 2 row 300 brace  # the piano\n"
                                 "stave treble key 3# time C\n"
                                 "stave percussion key 2b time 3/16\n"
                                 "joins 1\n"
                                 "change 2 4 time cut\n"
                                 "barlines 120:left-repeat 900:double-repeat 2400:final\n"
                                 "system 1 row 900\n"
                                 "stave mezzo key 0 time -\n",
                                 page, error))
        << error;
    ASSERT_EQ(page.systems.size(), 2u);
    const TExpectedSystem& piano = page.systems[0];
    EXPECT_TRUE(piano.brace && !piano.bracket);
    EXPECT_EQ(piano.row, 300);
    ASSERT_EQ(piano.starts.size(), 2u);
    EXPECT_EQ(piano.starts[0].clef, 1);
    EXPECT_EQ(piano.starts[0].keyCount, 3);
    EXPECT_EQ(piano.starts[0].keyKind, 0x80);
    EXPECT_EQ(piano.starts[0].numerator, 4);
    EXPECT_EQ(piano.starts[0].denominator, 0);
    EXPECT_EQ(piano.starts[1].clef, 10);
    EXPECT_EQ(piano.starts[1].keyKind, 0x20);
    EXPECT_EQ(piano.starts[1].denominator, 16);
    EXPECT_EQ(piano.joins, std::vector<int>{1});
    ASSERT_EQ(piano.changes.size(), 1u);
    EXPECT_EQ(piano.changes[0].stave, 2);
    EXPECT_EQ(piano.changes[0].measure, 4);
    EXPECT_EQ(piano.changes[0].value.numerator, 2);
    ASSERT_EQ(piano.barlines.size(), 3u);
    EXPECT_EQ(piano.barlines[1].x, 900);
    EXPECT_EQ(piano.barlines[1].type, DoubleRepeat);
    EXPECT_EQ(page.systems[1].starts[0].clef, 3);
    EXPECT_FALSE(page.systems[1].starts[0].time);
}

TEST(ExpectedFiles, ReaderRefusesWhatItCannotCheck) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"stave treble key 0 time -\n", "line 1: stave before the first system"},
        {"system 0 row 10\n", "line 1: expected: system"},
        {"system 37 row 10\n", "line 1: expected: system"},
        {"system 1 row 10 braces\n", "line 1: unknown group word"},
        {"system 1 row 1234567\n", "line 1: expected: system"},
        {"system 1 row 10\nstave treble key 8# time -\n", "line 2: expected: stave"},
        {"system 1 row 10\nstave treble key 3x time -\n", "line 2: expected: stave"},
        {"system 1 row 10\nstave violin key 0 time -\n", "line 2: expected: stave"},
        {"system 1 row 10\nstave treble key 0 time 3/\n", "line 2: expected: stave"},
        {"system 1 row 10\nstave bass key 0 time -\nstave bass key 0 time -\n", "line 3: more staves"},
        {"system 1 row 10\nchange 2 3 key 0\n", "line 2: expected: change"},
        {"system 1 row 10\nchange 1 1 key 0\n", "line 2: expected: change"},
        {"system 2 row 10\njoins 1 0\n", "line 2: joins needs"},
        {"system 2 row 10\njoins 2\n", "line 2: a join is 0 or 1"},
        {"system 1 row 10\nbarlines 100\n", "line 2: expected: <x>:"},
        {"system 1 row 10\nbarlines 100:triple\n", "line 2: expected: <x>:"},
        {"system 1 row 10\nbarline 100:single\n", "line 2: unknown line barline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TExpectedPage page;
        std::string error;
        EXPECT_FALSE(ReadExpectedText(c.text, page, error));
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    }
    // Limits: a long line, too many systems, too many barlines, a file over 64 KB.
    TExpectedPage page;
    std::string error;
    EXPECT_FALSE(ReadExpectedText("system 1 row 10 # " + std::string(400, 'x') + "\n", page, error));
    std::string systems;
    for (int s = 0; s <= kMaxSystems; ++s)
        systems += "system 1 row 10\n";
    EXPECT_FALSE(ReadExpectedText(systems, page, error));
    EXPECT_EQ(error, "line 37: too many systems");
    std::string barlines = "system 1 row 10\nbarlines";
    for (int b = 0; b <= kMaxBarlinesPerSystem; ++b)
        barlines += " 1:single";
    EXPECT_FALSE(ReadExpectedText(barlines, page, error));
    EXPECT_FALSE(ReadExpectedText(std::string(kMaxFileBytes + 1, '\n'), page, error));
    // Every committed file reads.
    for (const char* name : {"barlines-piano", "barlines-ensemble", "barlines-onestave", "stavestart-clefs",
                             "stavestart-keys-treble", "stavestart-keys-bass", "stavestart-keys-clefs",
                             "stavestart-times", "stavestart-changes"}) {
        EXPECT_TRUE(ReadExpectedFile(std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" /
                                         (std::string(name) + ".expect"),
                                     page, error))
            << error;
        EXPECT_FALSE(page.systems.empty()) << name;
    }
}

namespace {

// The page's staves grouped into systems by their system words: the index of each system's first stave.
std::vector<std::pair<int, int>> SystemsOf(const std::vector<TFoundStave>& staves) {
    std::vector<std::pair<int, int>> systems; // first stave, stave count
    for (int t = 0; t < int(staves.size()); ++t) {
        if (systems.empty() || (staves[size_t(t)].systemWord & StaveSystem::PrevInSystem) == 0)
            systems.emplace_back(t, 0);
        ++systems.back().second;
    }
    return systems;
}

const char* const kBarlinePages[] = {"barlines-piano", "barlines-ensemble", "barlines-onestave"};

} // namespace

namespace {

// A page's every copy against its expected file (tests/data/recognition/<name>.expect): systems, staves,
// bracket and brace words, barline joins and each system's measure barlines.
void ExpectBarlinesAsEngraved(const std::string& name, const std::filesystem::path& page) {
    TExpectedPage expected;
    std::string error;
    ASSERT_TRUE(ReadExpectedFile(
        std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / (name + ".expect"), expected, error))
        << error;
    for (ECopy copy : {ECopy::Clean, ECopy::Skewed, ECopy::Noisy}) {
        SCOPED_TRACE(name + " " + CopyName(copy));
        TPageImagePtr clean = LoadPageCopy(page, ECopy::Clean);
        TPageImagePtr image = LoadPageCopy(page, copy);
        ASSERT_NE(image, nullptr);
        int32_t width = 0, height = 0, skewedWidth = 0, skewedHeight = 0;
        GetImageSize(clean.get(), &width, &height);
        GetImageSize(image.get(), &skewedWidth, &skewedHeight);
        CEngravedRun run;
        EXPECT_EQ(run.Recognise(*image), 1);
        const std::vector<TFoundStave>& staves = run.GetStaves();
        const auto systems = SystemsOf(staves);
        ASSERT_EQ(systems.size(), expected.systems.size());
        const int unit = std::max(1, run.GetUnit());
        for (size_t s = 0; s < systems.size(); ++s) {
            SCOPED_TRACE("system " + std::to_string(s + 1));
            const TExpectedSystem& want = expected.systems[s];
            const auto [first, count] = systems[s];
            EXPECT_EQ(count, want.staves);
            if (count != want.staves)
                continue;
            for (int i = 0; i + 1 < count; ++i) {
                const TFoundStave& upper = staves[size_t(first + i)];
                const TFoundStave& lower = staves[size_t(first + i + 1)];
                EXPECT_EQ((upper.braceWord & 4) != 0 && (lower.braceWord & 8) != 0, want.brace) << i;
                if (want.bracket) {
                    EXPECT_TRUE((upper.bracketWord & 4) != 0 && (lower.bracketWord & 8) != 0) << i;
                }
                if (!want.joins.empty()) {
                    EXPECT_EQ((upper.connectionWord & 4) != 0, want.joins[size_t(i)] != 0) << i;
                }
            }
            if (!want.bracket) {
                for (int i = 0; i < count; ++i)
                    EXPECT_EQ(staves[size_t(first + i)].bracketWord & 12, 0) << i;
            }
            // The system's measure barlines, filed on its first stave only.
            const std::vector<TExpectedBarline> found = MeasureBarlines(staves[size_t(first)], unit);
            for (int i = 1; i < count; ++i)
                EXPECT_TRUE(staves[size_t(first + i)].filedBarlines.empty()) << i;
            std::string seen;
            for (const TExpectedBarline& barline : found)
                seen += " " + std::to_string(barline.x) + ":" + std::to_string(barline.type);
            EXPECT_EQ(found.size(), want.barlines.size()) << seen;
            for (size_t b = 0; b < std::min(found.size(), want.barlines.size()); ++b) {
                SCOPED_TRACE("barline " + std::to_string(b + 1));
                EXPECT_EQ(found[b].type, want.barlines[b].type);
                double x = want.barlines[b].x, y = want.row;
                if (copy == ECopy::Skewed)
                    MapToSkewed(x, y, width, height, skewedWidth, skewedHeight);
                EXPECT_LE(std::abs(found[b].x - x), unit) << found[b].x << " for " << x;
            }
        }
    }
}

} // namespace

// Every barline page and copy against its expected file.
TEST(EngravedBarlines, SystemsStavesAndMeasureBarlinesAsEngraved) {
    for (const char* name : kBarlinePages)
        ExpectBarlinesAsEngraved(name, std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" /
                                           (std::string(name) + ".tif"));
}

// The note pages keep their barlines too: no stem, with or without its heads, becomes a barline (today the
// stem of a chord with a second, its heads on both sides, is taken for one on notes-unbeamed).
TEST(EngravedNotes, NotePagesKeepTheirBarlines) {
    const std::filesystem::path data(QUILLORA_TEST_DATA);
    for (const char* name : {"notes-unbeamed", "notes-voices", "notes-grace"})
        ExpectBarlinesAsEngraved(name, data / "recognition" / (std::string(name) + ".tif"));
    ExpectBarlinesAsEngraved("sample-page-2", data.parent_path().parent_path() / "resources" / "samples" /
                                                  "Sample Page 2.tif");
}

// The beam, ledger-line and mark pages keep their systems and barlines too: no beam, stem or mark ends a
// measure.
TEST(EngravedNotes, BeamLedgerAndMarkPagesKeepTheirBarlines) {
    const std::filesystem::path data(QUILLORA_TEST_DATA);
    for (const char* name : {"beams-groups", "beams-piano", "ledger-heads", "marks-at-heads"})
        ExpectBarlinesAsEngraved(name, data / "recognition" / (std::string(name) + ".tif"));
}

// The first sample page (two one-stave systems of eight bars, the first line indented, the second closed by a
// final barline) through the page driver: each system keeps its eight bars, seven measure barlines inside
// it and its closing line, and the page result builds eight bar columns per system, each starting where the
// one before it ends.
TEST(EngravedBarlines, SamplePageKeepsEightBarsPerSystem) {
    ImageShell* shell = LoadImages(std::filesystem::path(QUILLORA_TEST_DATA).parent_path().parent_path() /
                                       "resources" / "samples" / "Sample Page 1.tif",
                                   nullptr);
    ASSERT_NE(shell, nullptr);
    TPageImagePtr page(NewImage());
    CopyImage(page.get(), GetShellImage(shell, 0));
    FreeShell(shell);
    Invert(page.get()); // the recognisers read set bits as paper
    CEngravedRun run;
    std::vector<std::vector<std::pair<int, int>>> columns; // per system: each column's left and right
    run.SetOnApplied([&](CRecogPageResult& result) {
        for (const CSystem* first : result.GetFirstColumns()) {
            columns.emplace_back();
            for (const CSystem* column = first; column != nullptr; column = column->GetNext()) {
                const CMeasure* measure = result.GetStaveMeasure(column, 0);
                const tagRecogRect rect = measure ? measure->GetRecognitionRect() : tagRecogRect{};
                columns.back().emplace_back(rect.left, rect.right);
                if (result.IsLineEnd(column))
                    break;
            }
        }
    });
    ASSERT_EQ(run.Recognise(*page), 1);
    const std::vector<TFoundStave>& staves = run.GetStaves();
    ASSERT_EQ(staves.size(), 2u);
    const int unit = std::max(1, run.GetUnit());
    for (size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE("system " + std::to_string(s + 1));
        EXPECT_EQ(staves[s].systemWord & StaveSystem::PrevInSystem, 0);
        const std::vector<TExpectedBarline> barlines = MeasureBarlines(staves[s], unit);
        ASSERT_EQ(barlines.size(), 8u);
        for (size_t b = 0; b + 1 < barlines.size(); ++b)
            EXPECT_EQ(barlines[b].type, Single) << b;
        EXPECT_EQ(barlines.back().type, s == 0 ? Single : Final);
        EXPECT_LE(std::abs(barlines.back().x - staves[s].rightEnd), 6 * unit);
        // The first bar starts at the stave's start, not at a barline of its own.
        EXPECT_GT(barlines.front().x - staves[s].leftEnd, 40 * unit);
        ASSERT_GT(columns.size(), s);
        ASSERT_EQ(columns[s].size(), 8u);
        EXPECT_LE(std::abs(columns[s].front().first - staves[s].leftEnd), unit);
        for (size_t c = 1; c < columns[s].size(); ++c)
            EXPECT_EQ(columns[s][c].first, columns[s][c - 1].second) << c;
    }
    EXPECT_EQ(columns.size(), 2u);
}

// The rest, whole-note and small-symbol pages keep their systems and barlines too: no rest, whole note,
// multi-measure rest, arpeggio or sign ends a measure or hides a barline.
TEST(EngravedNotes, RestWholeNoteAndSymbolPagesKeepTheirBarlines) {
    const std::filesystem::path data(QUILLORA_TEST_DATA);
    for (const char* name : {"rests-all", "whole-notes", "small-symbols"})
        ExpectBarlinesAsEngraved(name, data / "recognition" / (std::string(name) + ".tif"));
}
