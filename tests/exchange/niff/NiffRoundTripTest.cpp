// NIFF round trips: the fixture score written as NIFF 6a and 6b and read back compares structurally with
// what was written, the losses the format's conversions make are asserted as losses (so that a change in
// them shows), and a second export and import of an imported score gives the same score again.
//
// With QUILLORA_NIFF_SEED_DIR set, the fixture's 6a, 6b and Sibelius files are also copied into that folder
// (the fuzz corpus is refreshed that way: QUILLORA_NIFF_SEED_DIR=fuzz/corpus/niff).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "exchange/niff/export/Zud_FIN.h"
#include "exchange/niff/import/NiffImport.h"
#include "platform/MessageBox.h"
#include "platform/RecordingDrawContext.h"
#include "score/layout/PainterSettings.h"
#include "score/spanning/BeamChunkData.h"
#include "score/undo/OperationTransaction.h"
#include "tests/exchange/ScoreSummary.h"
#include "tests/exchange/niff/NiffFixtureScore.h"
#include "tests/score/structure/GridScoreBuilder.h"

namespace {

// Records every message box instead of showing it.
class CMessages : public IMessageBoxPresenter {
public:
    CMessages() { SetMessageBoxPresenter(this); }
    ~CMessages() override { SetMessageBoxPresenter(nullptr); }
    int Show(const std::string& text, const std::string&, uint32_t) override {
        shown.push_back(text);
        return MessageBoxResult::Ok;
    }
    std::vector<std::string> shown;
};

// A folder of its own for one test, removed afterwards.
class CFolder {
public:
    CFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillora-niff-trip-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~CFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

enum class EFlavour { Niff6a, Niff6b, Sibelius, Ffin };

const char* FlavourName(EFlavour flavour) {
    switch (flavour) {
    case EFlavour::Niff6a:
        return "6a";
    case EFlavour::Niff6b:
        return "6b";
    case EFlavour::Sibelius:
        return "sibelius";
    case EFlavour::Ffin:
        return "ffin";
    }
    return "?";
}

// Writes the score in the flavour into the folder; the files written, one per score part ('FFIN': one).
std::vector<std::filesystem::path> Export(CScore& score, const std::filesystem::path& folder,
                                          EFlavour flavour) {
    CZud_FIN writer;
    const std::filesystem::path path = folder / (std::string("score-") + FlavourName(flavour) + ".nif");
    const bool sibelius = flavour == EFlavour::Sibelius;
    const int result =
        flavour == EFlavour::Ffin
            ? writer.ExportFfin(&score, path)
            : writer.ExportParts(&score, path, flavour != EFlavour::Niff6a, sibelius, sibelius, sibelius);
    EXPECT_EQ(result, CZud_FIN::kWritten) << writer.GetMessage();
    return writer.GetWrittenFiles();
}

// A score read from a NIFF file as the document's open command reads it: an importer over a transaction
// without history into an empty score, then the texts measured and every part laid out.
struct CImported {
    std::unique_ptr<CGridTestDocument> document = std::make_unique<CGridTestDocument>();
    CRecordingDrawContext measurer;
    bool ok = false;

    explicit CImported(const std::filesystem::path& path) {
        document->settings.AddInt(8240, false, 0);
        document->settings.AddInt(8247, false, 0);
        RegisterTextSymbolSettings(document->settings);
        {
            COperationTransaction transaction(document.get(), nullptr, &document->counter);
            CNiffImport importer(document->score.get());
            ok = importer.Import(&transaction, path.string());
        }
        document->score->MeasureAndRelayout(measurer);
        document->score->RelayoutPages();
    }
    CScore& Score() const { return *document->score; }
    const CPart* Part() const {
        return document->score->GetPartCount() > 0 ? document->score->GetPart(0) : nullptr;
    }
};

// The categories a NIFF round trip keeps exactly.
const char* const kKept[] = {"staves",      "measures",
                             "barlines",    "times",
                             "clefs",       "keys",
                             "note values", "dots",
                             "pitches",     "accidentals",
                             "voices",      "rests",
                             "graces",      "articulations",
                             "fermatas",    "ornaments",
                             "beams",       "ties",
                             "slurs",       "tuplets",
                             "hairpins",    "octave lines",
                             "trills",      "crescendo lines",
                             "tempo words", "metronome marks",
                             "pedal marks", "breath marks",
                             "fingerings",  "jumps"};
// The categories the format's conversions drop: lyrics, texts and staff groupings are not imported, nor are
// alternate endings.
const char* const kDropped[] = {"lyrics", "texts", "staff groups", "endings"};

// Dynamics come back but for sf, sfz and fp, which the importer does not create; the tempo lines come back
// with their kind from their start (an imported tempo line has a length of its own).
std::vector<std::string> WithoutSforzandos(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        const std::string kind = line.substr(line.rfind(' ') + 1);
        if (kind != "11" && kind != "12" && kind != "15")
            kept.push_back(line);
    }
    return kept;
}
std::vector<std::string> TempoLineStarts(const std::vector<std::string>& lines) {
    std::vector<std::string> starts;
    for (const std::string& line : lines)
        starts.push_back(line.substr(0, line.find('-')) + line.substr(line.find(" type")));
    return starts;
}

void ExpectSameMusic(const CPartSummary& written, const CPartSummary& read) {
    for (const char* category : kKept)
        EXPECT_EQ(SummaryLines(read, category), SummaryLines(written, category)) << category;
    EXPECT_EQ(SummaryLines(read, "dynamics"), WithoutSforzandos(SummaryLines(written, "dynamics")));
    EXPECT_EQ(TempoLineStarts(SummaryLines(read, "tempo lines")),
              TempoLineStarts(SummaryLines(written, "tempo lines")));
}

class NiffRoundTrip : public ::testing::TestWithParam<EFlavour> {
protected:
    CMessages messages;
    CFolder folder;
    CNiffFixtureScore fixture;
};

TEST_P(NiffRoundTrip, FixtureComesBackStructurally) {
    const std::vector<std::filesystem::path> files = Export(*fixture.score, folder.path, GetParam());
    ASSERT_EQ(files.size(), 2u);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE("score part " + std::to_string(p));
        CImported imported(files[size_t(p)]);
        ASSERT_TRUE(imported.ok);
        ASSERT_NE(imported.Part(), nullptr);
        const CPartSummary written = SummarizePart(*fixture.score->GetPart(p));
        const CPartSummary read = SummarizePart(*imported.Part());
        ExpectSameMusic(written, read);
    }
}

// What the fixture holds that NIFF does not bring back, asserted so that a change in it shows.
TEST_P(NiffRoundTrip, FixtureLosesWhatTheConversionsDrop) {
    const std::vector<std::filesystem::path> files = Export(*fixture.score, folder.path, GetParam());
    ASSERT_EQ(files.size(), 2u);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE("score part " + std::to_string(p));
        CImported imported(files[size_t(p)]);
        ASSERT_NE(imported.Part(), nullptr);
        const CPartSummary written = SummarizePart(*fixture.score->GetPart(p));
        const CPartSummary read = SummarizePart(*imported.Part());
        for (const char* category : kDropped)
            EXPECT_EQ(SummaryLines(read, category), std::vector<std::string>{}) << category;
        const std::vector<std::string> dynamics = SummaryLines(written, "dynamics");
        EXPECT_EQ(SummaryLines(read, "dynamics").size(), WithoutSforzandos(dynamics).size());
    }
    // The fixture does hold each of them: the grand staff's brace, the endings and "sfz" in the piano, the
    // lyrics and the text in the voice.
    const CPartSummary piano = SummarizePart(*fixture.score->GetPart(0));
    const CPartSummary voice = SummarizePart(*fixture.score->GetPart(1));
    EXPECT_EQ(SummaryLines(piano, "staff groups").size(), 2u);
    EXPECT_EQ(SummaryLines(piano, "endings").size(), 3u);
    EXPECT_NE(WithoutSforzandos(SummaryLines(piano, "dynamics")).size(),
              SummaryLines(piano, "dynamics").size());
    EXPECT_EQ(SummaryLines(voice, "lyrics").size(), 4u);
    EXPECT_EQ(SummaryLines(voice, "texts").size(), 1u);
}

// An imported score written and read again is the same score.
TEST_P(NiffRoundTrip, SecondRoundTripGivesTheSameScore) {
    const std::vector<std::filesystem::path> files = Export(*fixture.score, folder.path, GetParam());
    ASSERT_EQ(files.size(), 2u);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE("score part " + std::to_string(p));
        CImported first(files[size_t(p)]);
        ASSERT_NE(first.Part(), nullptr);
        CFolder again;
        const std::vector<std::filesystem::path> written = Export(first.Score(), again.path, GetParam());
        ASSERT_EQ(written.size(), 1u);
        CImported second(written[0]);
        ASSERT_NE(second.Part(), nullptr);
        const CPartSummary once = SummarizePart(*first.Part());
        const CPartSummary twice = SummarizePart(*second.Part());
        // Compared as text, so that a failure shows the lines that differ.
        EXPECT_EQ(SummaryText(twice), SummaryText(once));
    }
}

INSTANTIATE_TEST_SUITE_P(Flavours, NiffRoundTrip, ::testing::Values(EFlavour::Niff6a, EFlavour::Niff6b),
                         [](const auto& info) { return std::string("Niff") + FlavourName(info.param); });

// A dotted eighth and a sixteenth under one beam: the writer writes beams without hooks and the importer
// takes note values from the beam parts, so the sixteenth comes back as an eighth.
TEST(NiffRoundTripLosses, PartialBeamComesBackAsEighths) {
    CMessages messages;
    CFolder folder;
    CGridTestDocument document;
    CGridScoreBuilder build(document);
    CPart* part = build.BuildPart(1, 1);
    CMeasure* measure = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    measure->SetVisibleDirect(true);
    CStemChunk* dotted = build.AddChord(build.AddEvent(measure, 1000), 0, CDurationChunk::kEighth, {5}, 1);
    CStemChunk* sixteenth = build.AddChord(build.AddEvent(measure, 7000), 0, 6, {5});
    build.AddChord(build.AddEvent(measure, 9000), 0, CDurationChunk::kQuarter, {5});
    build.AddChord(build.AddEvent(measure, 17000), 0, CDurationChunk::kHalf, {5});
    CBeamChunkData* beam = CreateBeamChunkData(nullptr, measure->GetStaff());
    ASSERT_NE(beam, nullptr);
    ASSERT_TRUE(beam->AddStem(dotted));
    ASSERT_TRUE(beam->AddStem(sixteenth));
    build.Refresh();
    CRecordingDrawContext measurer;
    document.score->MeasureAndRelayout(measurer);

    const std::vector<std::filesystem::path> files = Export(*document.score, folder.path, EFlavour::Niff6b);
    ASSERT_EQ(files.size(), 1u);
    CImported imported(files[0]);
    ASSERT_NE(imported.Part(), nullptr);
    const CPartSummary read = SummarizePart(*imported.Part());
    EXPECT_EQ(SummaryLines(read, "note values"),
              (std::vector<std::string>{"s0m0e0v0 5", "s0m0e1v0 5", "s0m0e2v0 4", "s0m0e3v0 3"}));
}

// One 'FFIN' file for all score parts is written, and the reader refuses it as not a NIFF file.
TEST(NiffRoundTripLosses, FfinFileIsRefusedByTheReader) {
    CMessages messages;
    CFolder folder;
    CNiffFixtureScore fixture;
    const std::vector<std::filesystem::path> files = Export(*fixture.score, folder.path, EFlavour::Ffin);
    ASSERT_EQ(files.size(), 1u);
    messages.shown.clear();
    CImported imported(files[0]);
    EXPECT_FALSE(imported.ok);
    EXPECT_EQ(imported.document->score->GetPartCount(), 0);
    EXPECT_EQ(messages.shown.size(), 1u);
}

// Bytes of a file, and a file of bytes in the folder.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::filesystem::path WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Every cut of the fixture's 6b file (with the container's length made to fit, so the reader goes past its
// size check) and damaged copies with random bit flips either import or are refused with a message; none
// crashes, hangs or reads outside the file (the sanitizers watch).
TEST(NiffRoundTripDamage, CutAndFlippedFixtureFilesImportOrFailCleanly) {
    CMessages messages;
    CFolder folder;
    CNiffFixtureScore fixture;
    const std::vector<std::filesystem::path> files = Export(*fixture.score, folder.path, EFlavour::Niff6b);
    ASSERT_EQ(files.size(), 2u);
    const std::vector<uint8_t> whole = ReadBytes(files[0]);
    ASSERT_GT(whole.size(), 1000u);
    const std::filesystem::path damaged = folder.path / "damaged.nif";
    int imported = 0;
    for (size_t length = 8; length < whole.size(); ++length) {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        const uint32_t declared = uint32_t(length - 8);
        for (int i = 0; i < 4; ++i)
            bytes[4 + size_t(i)] = uint8_t(declared >> (24 - 8 * i));
        imported += CImported(WriteBytes(damaged, bytes)).ok ? 1 : 0;
    }
    std::mt19937 random(69);
    for (int round = 0; round < 500; ++round) {
        std::vector<uint8_t> bytes = whole;
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
        imported += CImported(WriteBytes(damaged, bytes)).ok ? 1 : 0;
    }
    EXPECT_GT(imported, 0);
}

// Copies the fixture's 6a, 6b and Sibelius files into the folder QUILLORA_NIFF_SEED_DIR names (the fuzz
// corpus); nothing without it.
TEST(NiffRoundTripSeeds, FixtureFilesGoToTheSeedFolderWhenAsked) {
    const char* seeds = std::getenv("QUILLORA_NIFF_SEED_DIR");
    if (!seeds || !*seeds)
        GTEST_SKIP() << "QUILLORA_NIFF_SEED_DIR is not set";
    CMessages messages;
    CFolder folder;
    CNiffFixtureScore fixture;
    const std::pair<EFlavour, const char*> flavours[] = {
        {EFlavour::Niff6a, "6a"}, {EFlavour::Niff6b, "6b"}, {EFlavour::Sibelius, "Sibelius"}};
    for (const auto& [flavour, name] : flavours) {
        const std::vector<std::filesystem::path> files = Export(*fixture.score, folder.path, flavour);
        EXPECT_EQ(files.size(), 2u);
        for (size_t i = 0; i < files.size(); ++i) {
            const std::filesystem::path target =
                std::filesystem::path(seeds) /
                (std::string("Fixture") + name + "Part" + std::to_string(i + 1) + ".nif");
            std::filesystem::copy_file(files[i], target, std::filesystem::copy_options::overwrite_existing);
        }
    }
}

} // namespace
