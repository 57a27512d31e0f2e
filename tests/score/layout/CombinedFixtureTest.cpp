// The combined symbol fixture: the layout fixture with its texts (title, composer, named staves with
// abbreviations, a two-line text symbol, two verses with a hyphenated word and an extender), an arpeggio
// chain across the treble and bass staves, a guitar chord with a barre and base fret 3, a third staff with a
// tablature clef holding fret numbers in two voices, a program change, a controller and a meta text, and a
// second named part. Saved, loaded and saved again it gives the same bytes; every truncation and a set of
// random corruptions of its file load without a crash; an over-long text fails the save and leaves the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/RecordingDrawContext.h"
#include "score/layout/PainterSettings.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/MidiChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/Staff.h"
#include "score/undo/OpArpeggio.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/ChordSymbolsFixture.h"
#include "tests/score/layout/TextFixtureScore.h"

namespace {

struct CombinedFixture : TextFixtureScore {
    static constexpr int32_t kEventPosition = 0x4000;
    static constexpr int32_t kProgram = 41;
    static constexpr int32_t kController = 7;
    static constexpr int32_t kControllerValue = 100;
    static constexpr const char* kMetaText = "cue";

    explicit CombinedFixture(ITextMeasurer& measurer) : TextFixtureScore(measurer) {
        RegisterTextSymbolSettings(settings);
        // Two verses on the three events of the first treble measure: "Hel-lo_ _" and "Glo ri-a".
        const char* verse0[3] = {"Hel", "lo", "_"};
        const int separators0[3] = {'-', '_', ' '};
        const char* verse1[3] = {"Glo", "ri", "a"};
        const int separators1[3] = {' ', '-', ' '};
        int found = 0;
        for (int i = 0; i < Measure(0, 0)->GetChunkCount() && found < 3; ++i) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(Measure(0, 0)->GetChunk(i));
            if (!event)
                continue;
            events[found] = event;
            event->SetLyric(CVeLyric(verse0[found], separators0[found], 0), 0);
            event->SetLyric(CVeLyric(verse1[found], separators1[found], 1), 1);
            ++found;
        }
        CSystemManager* grid = Grid();
        int32_t id = 980000;
        // The arpeggio chain on chords of both staves in the second column.
        CVerticalEventChunk* treble = ChordSymbolsFixture::AddEvent(Measure(1, 0), id, {2, 4, 6});
        CVerticalEventChunk* bass = ChordSymbolsFixture::AddEvent(Measure(1, 1), id, {0, 3, 5});
        CreateArpeggio(treble, ++id, 0);
        CreateArpeggio(bass, ++id, 1);
        treble->GetArpeggio()->ConnectTo(bass->GetArpeggio(), true);

        // "Am" with a barre on fret 1 from base fret 3, above the treble staff of the third column.
        CreateMeasureChunk(CGuitarChordChunk::kTag, ++id, Measure(2, 0), 0x3000, 0);
        guitarChord = dynamic_cast<CGuitarChordChunk*>(Measure(2, 0)->FindChunkById(id));
        CGuitarChordData chord;
        chord.root = 6;
        SetChordField(chord.quality, "m");
        chord.geometry = 0x65;
        chord.baseFret = 3;
        chord.strings[0] = 0x5191;
        chord.strings[1] = 0x0013;
        chord.strings[2] = 0x0010;
        chord.strings[3] = 0x0020;
        guitarChord->SetDescription(chord, 0);

        // A six-line tablature staff below the bass staff with fret numbers in voices 0 and 1.
        COperationTransaction direct{this, nullptr, &counter};
        tab = grid->InsertStaff(&direct, 0, 2);
        for (int c = 0; c < kColumns; ++c)
            Measure(c, 2)->SetVisibleDirect(true);
        tab->ConvertToTablature(&direct, 6, nullptr, false, nullptr);
        CVerticalEventChunk* event = CVerticalEventChunk::InsertVerticalEvent(&direct, Measure(0, 2), 0x1000);
        for (int voice = 0; voice < 2; ++voice) {
            auto* chordIn =
                dynamic_cast<CTabulatureStemChunk*>(CTabulatureStemChunk::InsertTabulatureStemChunk(
                    &direct, event, voice, CDurationChunk::kQuarter));
            for (int string = voice * 3; string < voice * 3 + 2; ++string) {
                CTabulatureNoteChunk* note =
                    CTabulatureNoteChunk::InsertTabulatureNoteChunk(&direct, chordIn, string);
                note->SetParam(CTabulatureNoteChunk::ParamFret, string + 2);
            }
        }

        // MIDI events of the first treble measure.
        InsertProgramChangeChunk(&direct, Measure(0, 0), ++id, 0, 0, kProgram);
        InsertControlEvChunk(&direct, Measure(0, 0), ++id, 21504, 0, kController, kControllerValue);
        InsertMetaTextChunk(&direct, Measure(0, 0), ++id, 1, 0, kMetaText);

        // The second part, named.
        AddPart(2, 1, 4)->SetName("Violin");
        score->UpdateTextExtents(measurer);
        score->Relayout(nullptr);
    }

    CGuitarChordChunk* guitarChord = nullptr;
    CStaff* tab = nullptr;
};

std::vector<uint8_t> Save(CScore& score) {
    CZudWriter writer;
    EXPECT_TRUE(CScoreFile::SaveZud(score, writer, false));
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

// Loads the bytes into the document's score; whether the load succeeded.
bool Load(const std::vector<uint8_t>& bytes, CGridTestDocument& document) {
    CZudWriter writer;
    for (uint8_t byte : bytes)
        writer.WriteU8(byte);
    CZudReader reader(writer, &document);
    return CScoreFile::LoadZud(*document.score, &document, reader).ok;
}

// A document with the fixture's document settings, which the score record carries.
struct CTargetDocument : CGridTestDocument {
    CTargetDocument() {
        settings.AddInt(8240, false, 0);
        settings.AddInt(8247, false, 0);
        RegisterTextSymbolSettings(settings);
    }
};

template <class T> T* First(CMeasure* measure) {
    return measure ? dynamic_cast<T*>(measure->FindFirstChunk(T::kTag)) : nullptr;
}

} // namespace

TEST(CombinedFixture, SavedLoadedAndSavedAgainItGivesTheSameBytesAndSymbols) {
    CRecordingDrawContext measurer;
    CombinedFixture fixture(measurer);
    const std::vector<uint8_t> saved = Save(*fixture.score);

    // A load numbers the objects afresh from the document's counter: the first save differs from the later
    // ones in its ids alone, and from there on the bytes stay the same.
    CTargetDocument loaded;
    ASSERT_TRUE(Load(saved, loaded));
    const std::vector<uint8_t> again = Save(*loaded.score);
    EXPECT_EQ(again.size(), saved.size());
    CTargetDocument reloaded;
    ASSERT_TRUE(Load(again, reloaded));
    EXPECT_EQ(Save(*reloaded.score), again);

    CScore& score = *loaded.score;
    EXPECT_EQ(score.GetTitle(), TextFixtureScore::kTitle);
    EXPECT_EQ(score.GetComposer(), TextFixtureScore::kComposer);
    ASSERT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(score.GetPart(0)->GetName(), "Piano");
    EXPECT_EQ(score.GetPart(1)->GetName(), "Violin");
    CSystemManager* grid = score.GetPart(0)->GetSystemManager();
    EXPECT_EQ(grid->GetStaff(0)->GetOwnAbbreviation(), "Up.");
    auto measure = [&](int column, int row) { return grid->GetSystem(column)->GetMeasure(row); };

    const CTextChunk* text = First<CTextChunk>(measure(0, 0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetTextData().GetLine(1), TextFixtureScore::kTextLines[1]);
    // The lyric events keep both verses with their separators.
    std::vector<std::string> verse0;
    std::vector<std::string> verse1;
    for (int i = 0; i < measure(0, 0)->GetChunkCount(); ++i) {
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure(0, 0)->GetChunk(i));
            event && event->GetLyricCount() == 2) {
            verse0.push_back(event->GetLyric(0).GetText());
            verse1.push_back(event->GetLyric(1).GetText());
        }
    }
    EXPECT_EQ(verse0, (std::vector<std::string>{"Hel", "lo", "_"}));
    EXPECT_EQ(verse1, (std::vector<std::string>{"Glo", "ri", "a"}));

    const CGuitarChordChunk* chord = First<CGuitarChordChunk>(measure(2, 0));
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->GetDescription(), fixture.guitarChord->GetDescription());

    const CArpeggioChunk* upper = nullptr;
    for (int i = 0; i < measure(1, 0)->GetChunkCount() && !upper; ++i)
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure(1, 0)->GetChunk(i)))
            upper = event->GetArpeggio();
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(upper->GetLower(), nullptr);
    EXPECT_EQ(upper->GetLower()->GetUpper(), upper);

    EXPECT_TRUE(measure(0, 2)->IsTablature());
    int frets = 0;
    for (int i = 0; i < measure(0, 2)->GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure(0, 2)->GetChunk(i));
        for (int voice = 0; event && voice < 2; ++voice) {
            auto* tabChord = dynamic_cast<CTabulatureStemChunk*>(event->GetVoiceChunk(voice));
            for (int n = 0; tabChord && n < tabChord->GetNoteCount(); ++n, ++frets)
                EXPECT_EQ(tabChord->GetNoteAt(n)->GetFret(), tabChord->GetNoteAt(n)->GetString() + 2);
        }
    }
    EXPECT_EQ(frets, 4);

    const CProgramChangeChunk* program = First<CProgramChangeChunk>(measure(0, 0));
    const CControlEvChunk* control = First<CControlEvChunk>(measure(0, 0));
    const CMetaEvChunk* meta = First<CMetaEvChunk>(measure(0, 0));
    ASSERT_TRUE(program && control && meta);
    EXPECT_EQ(program->GetProgram(), CombinedFixture::kProgram);
    EXPECT_EQ(control->GetController(), CombinedFixture::kController);
    EXPECT_EQ(control->GetEventValue(0), CombinedFixture::kControllerValue);
    EXPECT_EQ(control->GetTime(), 21504);
    EXPECT_EQ(meta->GetText(), CombinedFixture::kMetaText);
}

TEST(CombinedFixture, TruncatedAndCorruptedFilesLoadWithoutACrash) {
    CRecordingDrawContext measurer;
    CombinedFixture fixture(measurer);
    const std::vector<uint8_t> saved = Save(*fixture.score);
    ASSERT_GT(saved.size(), 1000u);
    // Truncations: every length near both ends, and a stride through the middle.
    std::vector<size_t> lengths;
    for (size_t n = 0; n < 64; ++n) {
        lengths.push_back(n);
        lengths.push_back(saved.size() - 1 - n);
    }
    for (size_t n = 64; n < saved.size() - 64; n += saved.size() / 200 + 1)
        lengths.push_back(n);
    for (size_t length : lengths) {
        CGridTestDocument document;
        EXPECT_FALSE(Load(std::vector<uint8_t>(saved.begin(), saved.begin() + ptrdiff_t(length)), document))
            << length;
    }
    // Corruptions: a few random bytes changed, loaded to whatever end.
    std::mt19937 random(24);
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> bytes = saved;
        const int changes = 1 + round % 4;
        for (int c = 0; c < changes; ++c)
            bytes[8 + random() % (bytes.size() - 8)] = uint8_t(random());
        CGridTestDocument document;
        Load(bytes, document);
    }
}

TEST(CombinedFixture, AnOverLongTextFailsTheSaveAndLeavesTheFileAsItWas) {
    namespace fs = std::filesystem;
    CRecordingDrawContext measurer;
    CombinedFixture fixture(measurer);
    const fs::path folder =
        fs::temp_directory_path() /
        ("quillora-combined-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path path = folder / "combined.zud";
    ASSERT_TRUE(CScoreFile::SaveFile(*fixture.score, path).ok);
    auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<char> before = read();

    // A syllable, a text line and a meta text, each needing more than 65535 bytes as UTF-8 (two bytes a
    // character, one that Windows-1252 cannot hold, so the meta text is stored as UTF-8 too).
    std::string accented;
    for (int i = 0; i < 33000; ++i)
        accented += "\xC4\x81";
    auto lyric = [&] { fixture.events[0]->SetLyric(CVeLyric(accented, ' ', 0), 0); };
    auto text = [&] {
        CTextData data;
        data.SetLines({accented});
        fixture.text->SetTextData(data);
    };
    auto meta = [&] { First<CMetaEvChunk>(fixture.Measure(0, 0))->SetText(accented); };
    const CVeLyric lyricBefore = fixture.events[0]->GetLyric(0);
    const CTextData textBefore = fixture.text->GetTextData();
    CMetaEvChunk* metaChunk = First<CMetaEvChunk>(fixture.Measure(0, 0));
    const std::string metaBefore = metaChunk->GetText();
    int index = 0;
    for (auto edit : std::vector<std::function<void()>>{lyric, text, meta}) {
        SCOPED_TRACE(index++);
        edit();
        const CScoreFile::SResult result = CScoreFile::SaveFile(*fixture.score, path);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.messageId, CScoreFile::kMessageScoreTooLarge);
        EXPECT_EQ(read(), before);
        fixture.events[0]->SetLyric(lyricBefore, 0);
        fixture.text->SetTextData(textBefore);
        metaChunk->SetText(metaBefore);
    }
    EXPECT_TRUE(CScoreFile::SaveFile(*fixture.score, path).ok);
    EXPECT_EQ(read(), before);
    fs::remove_all(folder);
}

// Events that carry syllables but no chord or rest keep their lyrics through a save and a load; an event
// with neither voices nor syllables still leaves on load.
TEST(CombinedFixture, LyricOnlyEventsKeepTheirSyllablesThroughSaveAndLoad) {
    CRecordingDrawContext measurer;
    TextFixtureScore fixture(measurer);
    fixture.AddLyrics(measurer);
    const int32_t emptyId = 960100;
    CreateMeasureChunk(MakeTag("vert"), emptyId, fixture.Measure(0, 0), 0x7000, 0);
    ASSERT_NE(fixture.Measure(0, 0)->FindChunkById(emptyId), nullptr);

    CTargetDocument loaded;
    ASSERT_TRUE(Load(Save(*fixture.score), loaded));
    CMeasure* measure = loaded.score->GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    std::vector<std::string> verse0;
    std::vector<std::string> verse1;
    int voiceless = 0;
    for (int i = 0; i < measure->GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
        if (!event || event->HasVoices())
            continue;
        ++voiceless;
        verse0.push_back(event->GetLyric(0).GetText());
        verse1.push_back(event->GetLyric(1).GetText());
    }
    EXPECT_EQ(voiceless, 3);
    EXPECT_EQ(verse0, (std::vector<std::string>{"Hel", "lo", "_"}));
    EXPECT_EQ(verse1, (std::vector<std::string>{"Glo", "ri", "a"}));
}
