// The combined symbol fixture: the layout fixture with its texts (title, composer, named staves with
// abbreviations, a two-line text symbol, two verses with a hyphenated word and an extender), an arpeggio
// chain across the treble and bass staves, a guitar chord with a barre and base fret 3, a third staff with a
// tablature clef holding fret numbers in two voices, a program change, a controller and a meta text, and a
// second named part. Saved, loaded and saved again it gives the same bytes; every truncation and a set of
// random corruptions of its file load without a crash; an over-long text fails the save and leaves the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/RecordingDrawContext.h"
#include "platform/Utf8Text.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/MusicFontCache.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/MidiChunk.h"
#include "score/model/PropertiesOwner.h"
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
#include "tests/score/layout/CombinedFixtureScore.h"
#include "tests/score/layout/TextFixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"

namespace {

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
    const std::vector<uint8_t> saved = SaveScoreBytes(*fixture.score);

    // A load numbers the objects afresh from the document's counter: the first save differs from the later
    // ones in its ids alone, and from there on the bytes stay the same.
    CTargetDocument loaded;
    ASSERT_TRUE(LoadScoreBytes(saved, loaded));
    const std::vector<uint8_t> again = SaveScoreBytes(*loaded.score);
    EXPECT_EQ(again.size(), saved.size());
    CTargetDocument reloaded;
    ASSERT_TRUE(LoadScoreBytes(again, reloaded));
    EXPECT_EQ(SaveScoreBytes(*reloaded.score), again);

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
    const std::vector<uint8_t> saved = SaveScoreBytes(*fixture.score);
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
        EXPECT_FALSE(
            LoadScoreBytes(std::vector<uint8_t>(saved.begin(), saved.begin() + ptrdiff_t(length)), document))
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
        LoadScoreBytes(bytes, document);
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

// Invalid UTF-8 in the file's texts (the title, a syllable, a text line) reads with each bad byte as U+FFFD
// and the load goes on; a style name, a Windows-1252 field, reads as valid UTF-8 whatever its bytes.
TEST(CombinedFixture, InvalidUtf8InTheFileReadsAsReplacementCharacters) {
    CRecordingDrawContext measurer;
    CombinedFixture fixture(measurer);
    std::vector<uint8_t> bytes = SaveScoreBytes(*fixture.score);
    // Overwrites one byte of the first occurrence of the text (same length, so every count stays right).
    const auto damage = [&bytes](std::string_view text, size_t at, uint8_t value) {
        const auto found = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
        ASSERT_NE(found, bytes.end()) << text;
        *(found + ptrdiff_t(at)) = value;
    };
    damage("Sonatina", 3, 0xFF);
    damage("Hel", 1, 0x80);
    damage("sempre legato", 0, 0xC3);
    damage("Lyric", 3, 0x81);

    CTargetDocument loaded;
    ASSERT_TRUE(LoadScoreBytes(bytes, loaded));
    CScore& score = *loaded.score;
    EXPECT_EQ(score.GetTitle(), "Son\xEF\xBF\xBDtina");
    CMeasure* measure = score.GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    std::vector<std::string> verse0;
    for (int i = 0; i < measure->GetChunkCount(); ++i)
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
            event && event->GetLyricCount())
            verse0.push_back(event->GetLyric(0).GetText());
    EXPECT_EQ(verse0, (std::vector<std::string>{"H\xEF\xBF\xBDl", "lo", "_"}));
    const CTextChunk* text = First<CTextChunk>(measure);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetTextData().GetLine(1), "\xEF\xBF\xBD"
                                              "empre legato");
    EXPECT_EQ(text->GetTextData().GetLineLength(1), 13);
    const std::string name = score.GetTextStyles().GetAt(1).GetName();
    EXPECT_EQ(ToValidUtf8(name), name);
    EXPECT_EQ(name.substr(0, 3), "Lyr");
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
    ASSERT_TRUE(LoadScoreBytes(SaveScoreBytes(*fixture.score), loaded));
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

namespace {

using Kind = DrawCall::Kind;

// Program settings for a pass: "Print note values" (72), "Print at full strength" (1539) and a colour table
// whose entries all differ, so that the hidden-symbol colour stands apart from a shown symbol's.
struct PassSettings : IPropertiesOwner {
    PassSettings(bool noteValues, bool fullStrength) {
        CreatePreferenceSet(true);
        AddBool(CTabulatureStemChunk::kPreferencePrintNoteValues, true, noteValues);
        AddBool(1539, true, fullStrength);
        AddDword(ScoreColourSetting::Default, true, 0x202020);
        for (int i = 0; i < 18; ++i)
            AddDword(kScoreColourTableSettings[i], true, 0x0A0B0C * uint32_t(i + 1));
    }
};

// Page 1 of the fixture through the painter at zoom 100 (layout units) into the recording.
void DrawPage1(CombinedFixture& fixture, CScorePainter& painter, CRecordingDrawContext& dc, bool monochrome,
               bool printing, IPropertiesOwner* program = nullptr) {
    painter.SetTextStyles(&fixture.score->GetTextStyles());
    painter.SetZoom(100);
    if (program)
        painter.SetProgramSettings(program);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    painter.Begin(&dc, monochrome, printing);
    fixture.score->GetPage(0)->Draw(painter, 0, !printing);
    painter.End();
}

const CChunkHitRect* HitRectOn(const CStaffLine* staffLine, const CChunk* chunk) {
    return chunk ? chunk->FindHitRect(staffLine) : nullptr;
}

} // namespace

// One recorded pass of page 1: every element of the fixture where its drawing operation puts it.
TEST(CombinedFixture, Page1RecordsEveryElementWhereItBelongs) {
    CRecordingDrawContext measurer;
    CombinedFixture fixture(measurer);
    const CSystemLine* line = fixture.score->GetPage(0)->GetLine(0);
    const CStaffLine* treble = line->GetFirstStaffLine();
    const CStaffLine* bass = line->GetStaffLine(1);
    const CStaffLine* tabLine = line->GetStaffLine(2);
    ASSERT_TRUE(treble && bass && tabLine);

    for (bool monochrome : {false, true}) {
        SCOPED_TRACE(monochrome ? "monochrome" : "colour");
        PassSettings program(true, true);
        CScorePainter painter;
        CRecordingDrawContext dc;
        DrawPage1(fixture, painter, dc, monochrome, true, &program);
        const PainterPageRecord& page = painter.GetPages()[0];
        const auto one = [&](std::u32string_view text) {
            const std::vector<DrawCall> calls = dc.TextCalls(text);
            EXPECT_EQ(calls.size(), 1u) << std::string(text.begin(), text.end());
            return calls.empty() ? DrawCall{} : calls[0];
        };

        // Two named parts: the title names the part; the composer under it; the staves' full names.
        EXPECT_TRUE(dc.TextCalls(U"Sonatina").empty());
        EXPECT_EQ(one(U"Sonatina - Piano").rect.top, page.top + page.topMargin + CScorePage::kTitleHeight);
        one(U"A. Composer");
        one(U"Upper");
        one(U"Lower");

        // The text symbol's lines at its box's left x, one line height apiece below its position word.
        painter.SetCurrentStaffLine(treble);
        const CChunkHitRect* textBox = HitRectOn(treble, fixture.text);
        ASSERT_NE(textBox, nullptr);
        const int32_t origin = page.staffs[0].originX;
        const int32_t textTop = painter.PosCodeToY(fixture.text->GetPitch());
        const DrawCall dolce = one(U"dolce");
        EXPECT_EQ(dolce.rect.left, origin + textBox->GetX1());
        EXPECT_EQ(dolce.rect.top, textTop + 1524);
        EXPECT_EQ(one(U"sempre legato").rect.top, textTop + 2 * 1524);

        // Lyrics: syllables centred on their events, verses one "Lyric" line (1238) apart, in style 1's
        // colour or black; the hyphens halfway between neighbours; "_" an extender and never text.
        ASSERT_EQ(treble->GetLyricItems().size(), 3u);
        int32_t x[3];
        for (int i = 0; i < 3; ++i)
            x[i] = origin + treble->GetHitPool()->GetRecord(treble->GetLyricItems()[size_t(i)])->GetAnchor();
        const int32_t base = treble->GetLyricsPosition();
        const int32_t line0 = painter.TextLineY(base, 0, 2) + 1238;
        const int32_t line1 = painter.TextLineY(base, 1, 2) + 1238;
        EXPECT_EQ(line1 - line0, 1238);
        const ColorRef lyricColour = monochrome ? 0u : fixture.score->GetTextStyles().GetAt(1).colour;
        const struct {
            const char32_t* text;
            int event;
            int32_t top;
        } syllables[] = {
            {U"Hel", 0, line0}, {U"lo", 1, line0}, {U"Glo", 0, line1}, {U"ri", 1, line1}, {U"a", 2, line1}};
        for (const auto& syllable : syllables) {
            const DrawCall call = one(syllable.text);
            EXPECT_EQ(call.rect.left, x[syllable.event]);
            EXPECT_EQ(call.rect.top, syllable.top);
            EXPECT_EQ(call.align, TextAlign::Bottom | TextAlign::Center);
            EXPECT_EQ(call.textColour, lyricColour);
        }
        const std::vector<DrawCall> hyphens = dc.TextCalls(U"-");
        ASSERT_EQ(hyphens.size(), 2u);
        EXPECT_EQ(hyphens[0].rect.left, (x[0] + 3 * 619 / 2 + x[1] - 2 * 619 / 2) / 2);
        EXPECT_EQ(hyphens[0].rect.top, line0);
        EXPECT_EQ(hyphens[1].rect.left, (x[1] + 2 * 619 / 2 + x[2] - 619 / 2) / 2);
        EXPECT_EQ(hyphens[1].rect.top, line1);
        const int32_t extenderLeft = x[1] + 2 * 619 / 2;
        const DrawCall extender = one(std::u32string(size_t((x[2] - extenderLeft) / 619 + 1), U'_'));
        EXPECT_EQ(extender.rect.left, extenderLeft);
        EXPECT_EQ(extender.rect.top, line0);
        EXPECT_EQ(extender.textColour, lyricColour);

        // The arpeggio: one wave column at the lower member's x from the top of the upper member's box on the
        // treble staff to the bottom of the lower member's box on the bass staff.
        const CArpeggioChunk* upper = nullptr;
        for (int i = 0; i < fixture.Measure(1, 0)->GetChunkCount() && !upper; ++i)
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(fixture.Measure(1, 0)->GetChunk(i)))
                upper = event->GetArpeggio();
        ASSERT_TRUE(upper && upper->GetLower());
        const CChunkHitRect* upperBox = HitRectOn(treble, upper);
        const CChunkHitRect* lowerBox = HitRectOn(bass, upper->GetLower());
        ASSERT_TRUE(upperBox && lowerBox);
        const int32_t arpeggioTop = painter.PosCodeToY(upperBox->GetY2());
        painter.SetCurrentStaffLine(bass);
        const int32_t arpeggioBottom = painter.PosCodeToY(lowerBox->GetY1());
        const std::vector<DrawCall> waves =
            dc.TextCalls(std::u32string(1, kMusicFontCodeBase + MusicGlyphCodes[128]));
        ASSERT_GE(waves.size(), 2u);
        const int32_t step = waves[0].rect.top - waves[1].rect.top;
        EXPECT_GT(step, 0);
        for (size_t i = 0; i < waves.size(); ++i) {
            EXPECT_EQ(waves[i].rect.left, page.staffs[1].originX + lowerBox->GetAnchor());
            EXPECT_EQ(waves[i].rect.top, waves[0].rect.top - int32_t(i) * step) << i;
        }
        // Each wave stands on its baseline: the column, centred on the span, overhangs each end by at most
        // half a wave. Drawn once, from end to end.
        EXPECT_GE(waves.front().rect.top, arpeggioBottom);
        EXPECT_LE(waves.front().rect.top, arpeggioBottom + step / 2 + 1);
        EXPECT_LE(waves.back().rect.top - step, arpeggioTop);
        EXPECT_GE(waves.back().rect.top - step, arpeggioTop - step / 2 - 1);

        // The guitar chord: its name, the base-fret label, five curves for the barre, three finger dots.
        one(U"Am");
        one(U"3fr.");
        EXPECT_EQ(dc.CountOf(Kind::Bezier), 5u);
        EXPECT_EQ(dc.CountOf(Kind::Ellipse), 3u);

        // Fret numbers: four knock-out cells in the page colour, then the number on its string's line.
        painter.SetCurrentStaffLine(tabLine);
        const CVerticalEventChunk* tabEvent = nullptr;
        for (int i = 0; i < fixture.Measure(0, 2)->GetChunkCount() && !tabEvent; ++i)
            tabEvent = dynamic_cast<CVerticalEventChunk*>(fixture.Measure(0, 2)->GetChunk(i));
        ASSERT_NE(tabEvent, nullptr);
        const int32_t k = 1 + painter.Dev(91);
        const std::vector<DrawCall> cells = dc.TextCalls(U"0");
        EXPECT_EQ(cells.size(), 16u);
        int frets = 0;
        for (int voice = 0; voice < 2; ++voice) {
            const auto* chord = dynamic_cast<const CTabulatureStemChunk*>(tabEvent->GetVoiceChunk(voice));
            ASSERT_NE(chord, nullptr);
            for (int n = 0; n < chord->GetNoteCount(); ++n, ++frets) {
                const CTabulatureNoteChunk* note = chord->GetNoteAt(n);
                const std::string digits = std::to_string(note->GetFret());
                const DrawCall number = one(std::u32string(digits.begin(), digits.end()));
                const CChunkHitRect* box = HitRectOn(tabLine, note);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(number.rect.left, page.staffs[2].originX + box->GetAnchor());
                // Set from its top, the number straddles its string's line.
                const int32_t lineY = painter.StaffPosToY(note->GetLineWord());
                EXPECT_LT(number.rect.top, lineY);
                EXPECT_GT(number.rect.top + std::abs(number.font.height), lineY);
                EXPECT_NE(number.textColour, painter.GetTableColour(12));
                int knockouts = 0;
                for (const DrawCall& cell : cells) {
                    const int32_t dx = std::abs(cell.rect.left - number.rect.left);
                    knockouts += (dx == k / 2 || dx == k) &&
                                         std::abs(cell.rect.top - number.rect.top) < 2 * k &&
                                         cell.textColour == painter.GetTableColour(12)
                                     ? 1
                                     : 0;
                }
                EXPECT_EQ(knockouts, 4) << digits;
            }
        }
        EXPECT_EQ(frets, 4);
    }

    // A text symbol under in-place editing draws nothing.
    fixture.text->SetEditing(true);
    CScorePainter painter;
    CRecordingDrawContext dc;
    DrawPage1(fixture, painter, dc, false, true);
    EXPECT_TRUE(dc.TextCalls(U"dolce").empty());
    EXPECT_TRUE(dc.TextCalls(U"sempre legato").empty());
    fixture.text->SetEditing(false);
}

// The tablature chords' rhythm marks: drawn when "Print note values" is on; with it off only on screen when
// the pass draws at full strength (flag 8), and then in the hidden-symbol colour.
TEST(CombinedFixture, TablatureRhythmMarksFollowPrintNoteValues) {
    CRecordingDrawContext measurer;
    CombinedFixture fixture(measurer);
    const CStaffLine* tabLine = fixture.score->GetPage(0)->GetLine(0)->GetStaffLine(2);
    ASSERT_NE(tabLine, nullptr);
    struct Case {
        const char* name;
        bool noteValues;
        bool fullStrength;
        bool printing;
        bool drawn;
        bool hiddenColour;
    };
    const Case cases[] = {
        {"printed with note values", true, false, true, true, false},
        {"on screen with note values", true, true, false, true, false},
        {"printed without note values", false, true, true, false, false},
        {"on screen without note values, black", false, false, false, false, false},
        {"on screen without note values, full strength", false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassSettings program(c.noteValues, c.fullStrength);
        CScorePainter painter;
        CRecordingDrawContext dc;
        DrawPage1(fixture, painter, dc, false, c.printing, &program);
        painter.SetCurrentStaffLine(tabLine);
        const PainterStaffRecord* staff = painter.GetCurrentStaffRecord();
        ASSERT_NE(staff, nullptr);
        const int32_t sp = staff->spacing;
        // Voice 0's stem stands above the staff, voice 1's below, each one and a half spaces long.
        const int32_t aboveTop = staff->topY - sp - sp * 3 / 2;
        const int32_t belowTop = painter.StaffPosToY(staff->bottomCode) + sp;
        const uint32_t flags = c.fullStrength ? CStaffLine::kDrawFullStrength : CStaffLine::kDrawBlack;
        for (int voice = 0; voice < 2; ++voice) {
            std::vector<DrawCall> stems;
            for (const DrawCall& fill : dc.CallsOf(Kind::FillRect))
                if (fill.rect.top == (voice == 0 ? aboveTop : belowTop) &&
                    fill.rect.bottom - fill.rect.top == sp * 3 / 2 &&
                    fill.rect.right - fill.rect.left == painter.GetSymbolLineWidth())
                    stems.push_back(fill);
            ASSERT_EQ(stems.size(), c.drawn ? 1u : 0u) << voice;
            if (c.drawn) {
                EXPECT_EQ(stems[0].brush,
                          painter.ColorFor(voice, flags | (c.hiddenColour ? SymbolState::Hidden : 0u), 0))
                    << voice;
            }
        }
    }
}
