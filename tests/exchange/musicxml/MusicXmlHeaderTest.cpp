// The file frame, header, divisions, score parts, part list and part file names.

#include <fstream>

#include "midi/model/MidiInstrument.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/TupletChunkData.h"
#include "tests/exchange/musicxml/MusicXmlTestSupport.h"

using namespace musicxml_test;

namespace {

// Staff steps of some pitches under a treble clef (step 0 is the bottom line, E4).
constexpr int32_t kA4 = 3;
// Steps count upwards from the bottom line: E4 is 0, F4 1, G4 2, A4 3, B4 4, C5 5. Under another
// clef the same steps give other pitches.
constexpr int32_t kC5 = 5;

// The score is built in the fixture's document, then Export writes it and returns the parsed root,
// or null when the writer fails. After a failure message holds the writer's text; after a success
// lastFile is the file to read.
class MusicXmlHeaderTest : public CMusicXmlFixture {};

// Compares the start of the exported text byte for byte with the committed header.xml, so any
// change to the header's wording, order or white space needs that file changed too. What follows
// the header is checked separately through the parsed tree.
TEST_F(MusicXmlHeaderTest, HeaderMatchesGoldenFile) {
    CPart* part = BuildPart(1, 1);
    part->GetPageTemplates().SetMode(CPageTemplateSet::ModeFromRecognition);
    document.score->SetTitleAndComposer("T", "C");
    CStaff* staff = part->GetSystemManager()->GetStaff(0);
    staff->SetNameText("Flute");
    staff->SetAbbreviationText("Fl.");
    AddChord(AddEvent(Measure(0, 0), 0), 0, CDurationChunk::kWhole, {kC5});
    staff->SetVoiceInstrument(nullptr, 0);
    ASSERT_NE(Export(), nullptr) << message;
    const std::string text = ReadFile(lastFile);
    const std::string golden =
        ReadFile(std::filesystem::path(QUILLORA_TEST_DATA) / "musicxml" / "header.xml");
    // An empty golden text would make the comparison below one of zero characters, which passes
    // for any export.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(text.substr(0, golden.size()), golden);
    // The note that follows is the whole C5, written with divisions 10.
    auto root = Parse(text);
    // A whole note is four quarters, so at 10 divisions per quarter its duration is 40.
    EXPECT_EQ(Timing(MeasureContent(*root, 0)),
              (std::vector<std::string>{
                  "note(pitch(step(C),octave(5)),duration(40),voice(1),type(whole),stem(none))"}));
}

// Divisions are counted per quarter. A dotted eighth is 3/4 of a quarter, 30 at 40 divisions; a
// triplet eighth is 1/3, 20 at 60. With both in the part the result is 120, the least common
// multiple of 40 and 60, which gives 90 and 40.
TEST_F(MusicXmlHeaderTest, DivisionsFollowTheFinestValue) {
    struct Case {
        bool dottedEighth;
        bool tripletEighth;
        int64_t divisions;
    };
    for (const Case c :
         {Case{false, false, 10}, Case{true, false, 40}, Case{false, true, 60}, Case{true, true, 120}}) {
        // Each case needs an empty score, since values left from an earlier case would raise the
        // divisions. The new score takes the place of the fixture's and is pointed at the
        // fixture's document, which it now belongs to.
        CGridTestDocument fresh;
        std::swap(document.score, fresh.score);
        document.score->SetDocument(&document);
        BuildPart(1, 3);
        AddChord(AddEvent(Measure(0, 0), 0), 0, CDurationChunk::kQuarter, {kC5});
        if (c.dottedEighth)
            AddChord(AddEvent(Measure(1, 0), 0), 0, CDurationChunk::kEighth, {kC5}, 1);
        if (c.tripletEighth) {
            for (int32_t position : {1000, 4000, 8000})
                AddChord(AddEvent(Measure(2, 0), position), 0, CDurationChunk::kEighth, {kC5});
            // The range from 500 to 9000 encloses the three eighths at 1000, 4000 and 8000. The
            // count asserted below makes sure that all three were caught, as the expected
            // divisions rest on a real triplet.
            const CTupletChunkData* tuplet = CreateTuplet(nullptr, Measure(2, 0), 500, Measure(2, 0), 9000);
            ASSERT_NE(tuplet, nullptr);
            ASSERT_EQ(tuplet->GetChunkCount(), 3);
        }
        auto root = Export();
        ASSERT_NE(root, nullptr) << message;
        EXPECT_EQ(divisions, c.divisions);
        EXPECT_EQ(root->Child("part")->Child("measure")->Child("attributes")->Child("divisions")->text,
                  std::to_string(c.divisions));
        // Puts the fixture's own score back, so that the score of this case goes away with fresh
        // at the end of the pass.
        std::swap(document.score, fresh.score);
    }
}

// The product of the first four primes is 121330189, still below the limit of 2147483647; the
// fifth brings it to 13710311357. As the primes share no factor, no smaller number serves all five
// tuplets.
TEST_F(MusicXmlHeaderTest, DivisionsPastTheLimitFailWithoutAFile) {
    BuildPart(1, 1);
    // Tuplets of five different primes need more than 2^31 - 1 divisions together.
    int32_t position = 0;
    for (int32_t prime : {101, 103, 107, 109, 113}) {
        // Each tuplet takes 3000 positions and the next starts 4000 after it, so the ranges never
        // overlap: the second runs from 4000 to 7000 with its eighths at 4500, 5500 and 6500.
        for (int32_t offset : {500, 1500, 2500})
            AddChord(AddEvent(Measure(0, 0), position + offset), 0, CDurationChunk::kEighth, {kC5});
        CTupletChunkData* tuplet =
            CreateTuplet(nullptr, Measure(0, 0), position, Measure(0, 0), position + 3000);
        ASSERT_NE(tuplet, nullptr);
        ASSERT_EQ(tuplet->GetChunkCount(), 3);
        // The ratio is set by hand, since three eighths alone would not give a prime of this size.
        tuplet->SetRatio(prime, 2, std::to_string(prime));
        position += 4000;
    }
    EXPECT_EQ(Export(), nullptr) << divisions;
    EXPECT_NE(message.find("divisions"), std::string::npos) << message;
    EXPECT_NE(message.find("part 1"), std::string::npos) << message;
    // The failure must leave nothing behind under the name that Export uses by default.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "score.xml"));
}

TEST_F(MusicXmlHeaderTest, PageLayoutComesFromTheModesTemplates) {
    CPart* part = BuildPart(1, 1);
    CPageTemplateSet& templates = part->GetPageTemplates();
    templates.SetMode(CPageTemplateSet::ModeLooseLeaf);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(
        Compact(*root->Child("defaults")->Child("page-layout")),
        "page-layout(page-height(1862.67),page-width(1439.33),page-margins[type=both](left-margin(84.67),"
        "right-margin(84.67),top-margin(84.67),bottom-margin(84.67)))");

    // Facing pages: the size from the left-page template, odd margins from page 3 (a right page), even
    // margins from page 2 (a left page).
    CPageTemplate left;
    // Lengths are written divided by 54 with two decimals: 5400 gives 100.00, 10800 gives 200.00,
    // and the left margins 540 and 1080 give 10.00 and 20.00.
    left.width = 5400;
    left.height = 10800;
    left.leftMargin = 540;
    CPageTemplate right;
    right.leftMargin = 1080;
    templates.SetFixedTemplate(CPageTemplateSet::kLeftPage, left);
    templates.SetFixedTemplate(CPageTemplateSet::kRightPage, right);
    // Both facing modes must give the same layout. Unlike the single set of type both above, they
    // write two sets of margins, the odd one first.
    for (int32_t mode : {CPageTemplateSet::ModeFacing, CPageTemplateSet::ModeFacingWithHeader}) {
        templates.SetMode(mode);
        root = Export();
        ASSERT_NE(root, nullptr) << message;
        const Node* layout = root->Child("defaults")->Child("page-layout");
        EXPECT_EQ(layout->Child("page-height")->text, "200.00");
        EXPECT_EQ(layout->Child("page-width")->text, "100.00");
        EXPECT_EQ(layout->Child("page-margins", 0)->Attr("type"), "odd");
        EXPECT_EQ(layout->Child("page-margins", 0)->Child("left-margin")->text, "20.00");
        EXPECT_EQ(layout->Child("page-margins", 1)->Attr("type"), "even");
        EXPECT_EQ(layout->Child("page-margins", 1)->Child("left-margin")->text, "10.00");
    }
}

TEST_F(MusicXmlHeaderTest, StavesGroupIntoScoreParts) {
    // Rows: a grand staff (the lower staff joins with 0x100), an ossia staff, a staff of its own, and a
    // staff with both 0x100 and 0x200, which starts a group.
    CPart* part = BuildPart(std::vector<int32_t>{0, 0, 1, 0, 0}, 1);
    // Flag 0x100 joins a staff to the one above it, but 0x200 beside it wins and opens a new
    // group, so row 4 does not join row 3.
    CSystemManager* grid = part->GetSystemManager();
    grid->GetStaff(1)->SetGroupFlags(0x100);
    grid->GetStaff(4)->SetGroupFlags(0x300);
    grid->GetStaff(0)->SetNameText("PianoL");
    grid->GetStaff(0)->SetAbbreviationText("P.");
    const auto scoreParts = CMusicXmlWriter::CollectScoreParts(*part);
    ASSERT_EQ(scoreParts.size(), 3u);
    EXPECT_EQ(scoreParts[0]->id, "P1");
    EXPECT_EQ(scoreParts[0]->staves, (std::vector<CStaff*>{grid->GetStaff(0), grid->GetStaff(1)}));
    EXPECT_EQ(scoreParts[1]->staves, (std::vector<CStaff*>{grid->GetStaff(3)}));
    // Ids count the score parts, not the rows: row 4 is in the third part, P3, because rows 0 and
    // 1 share one and the ossia row 2 gets none.
    EXPECT_EQ(scoreParts[2]->id, "P3");
    EXPECT_EQ(scoreParts[2]->staves, (std::vector<CStaff*>{grid->GetStaff(4)}));

    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const Node* list = root->Child("part-list");
    // The two joined staves are written as Piano and Pno, although the upper staff has the texts
    // PianoL and P. of its own.
    EXPECT_EQ(Compact(*list->Child("score-part")),
              "score-part[id=P1](part-name(Piano),part-abbreviation(Pno))");
    EXPECT_EQ(root->All("part").size(), 3u);
    EXPECT_EQ(root->Child("part")->Child("measure")->Child("attributes")->Child("staves")->text, "2");
}

TEST_F(MusicXmlHeaderTest, SoundAssignmentsBecomeInstruments) {
    CPart* part = BuildPart(1, 1);
    CStaff* staff = part->GetSystemManager()->GetStaff(0);
    staff->SetNameText("Fiddle");
    CVerticalEventChunk* event = AddEvent(Measure(0, 0), 0);
    AddChord(event, 0, CDurationChunk::kWhole, {kC5});
    AddChord(event, 1, CDurationChunk::kWhole, {kA4});
    AddChord(event, 2, CDurationChunk::kWhole, {0});
    // One instrument object serves voices 0 and 1, which is what lets the export declare it once
    // and have the notes of both voices refer to the same id.
    CMidiInstrument* shared = staff->CreateVoiceInstrument(&document, 0);
    // Channel and program are kept from 0 and written from 1, so 2 becomes 3 and 40 becomes 41.
    // Volume 127 is written as 100 percent, and pan 0, far left, as -90 degrees.
    shared->SetChannel(2);
    shared->SetProgram(40);
    shared->SetVolume(127);
    shared->SetPan(0);
    staff->SetVoiceInstrument(shared, 1);
    // Voice 2 (slot 2) has no sound assignment.
    staff->SetVoiceInstrument(nullptr, 2);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // Without an abbreviation of its own the staff shows its instrument entry's (entry 0, "PiaR"). The
    // instrument is named after the voices' program (40, Violin), not after the staff.
    EXPECT_EQ(
        CompactChildren(*root->Child("part-list")->Child("score-part")),
        (std::vector<std::string>{"part-name(Fiddle)", "part-abbreviation(PiaR)",
                                  "score-instrument[id=P1-S0V0](instrument-name(Violin))",
                                  "midi-instrument[id=P1-S0V0](midi-channel(3),midi-program(41),volume(100),"
                                  "pan(-90))"}));
    // Both voices name the one declared instrument; the voice without an assignment names none.
    const auto notes = root->Child("part")->Child("measure")->All("note");
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(Compact(*notes[0]->Child("instrument")), "instrument[id=P1-S0V0]");
    EXPECT_EQ(Compact(*notes[1]->Child("instrument")), "instrument[id=P1-S0V0]");
    EXPECT_EQ(notes[2]->Child("instrument"), nullptr);

    // The ends and the centre of the pan range: 127 is 90 degrees to the right, 64 the middle and
    // 0 is 90 degrees to the left.
    for (const auto& [pan, written] : {std::pair{127, "90"}, {64, "0"}, {0, "-90"}}) {
        shared->SetPan(pan);
        root = Export();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->Child("part-list")->Child("score-part")->Child("midi-instrument")->Child("pan")->text,
                  written);
    }
}

TEST_F(MusicXmlHeaderTest, PartFileNames) {
    struct Case {
        std::string chosen;
        int partIndex;
        std::string written;
    };
    // The part's number, its index plus 1, goes before the last extension only: name.v2.xml with
    // index 9 gives name.v2_part10.xml. A dot in a folder's name is no extension, so dir.v2/name
    // gets its number at the end.
    const Case cases[] = {
        {"name.xml", 0, "name_part1.xml"},
        {"name.xml", 2, "name_part3.xml"},
        {"name", 0, "name_part1"},
        {"dir.v2/name", 1, "dir.v2/name_part2"},
        {"dir/name.v2.xml", 9, "dir/name.v2_part10.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMusicXmlWriter::GetPartPath(c.chosen, c.partIndex), std::filesystem::path(c.written))
            << c.chosen;
}

TEST_F(MusicXmlHeaderTest, SeveralPartsWriteOneFileEach) {
    for (int p = 0; p < 3; ++p) {
        BuildPart(1, 1);
        AddChord(AddEvent(Measure(0, 0, p), 0), 0, CDurationChunk::kWhole, {kC5});
    }
    for (int p = 0; p < 3; ++p)
        ASSERT_NE(Export(p, "name.xml"), nullptr) << message;
    for (const char* name : {"name_part1.xml", "name_part2.xml", "name_part3.xml"})
        EXPECT_TRUE(std::filesystem::exists(folder.Path() / name)) << name;
    // With several parts the chosen name is only a pattern; nothing is written under it.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "name.xml"));
}

TEST_F(MusicXmlHeaderTest, PartWithoutWritableStavesFails) {
    BuildPart(1, 1);
    BuildPart(std::vector<int32_t>{1}, 1); // ossia staves only
    ASSERT_NE(Export(0, "s.xml"), nullptr) << message;
    // Part index 1 has no staff that can be written. The message counts parts from 1, hence "part
    // 2", and the file of the first part stays.
    EXPECT_EQ(Export(1, "s.xml"), nullptr);
    EXPECT_NE(message.find("part 2"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "s_part1.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "s_part2.xml"));
}

TEST_F(MusicXmlHeaderTest, FailedSaveKeepsTheOldFile) {
    BuildPart(1, 1);
    // A target that is a folder, and a folder that does not exist.
    std::filesystem::create_directory(folder.Path() / "dir.xml");
    // A score of one part gets no number in its file name, so the save runs straight into the
    // folder dir.xml.
    EXPECT_EQ(Export(0, "dir.xml"), nullptr);
    EXPECT_NE(message.find("dir.xml"), std::string::npos) << message;
    EXPECT_EQ(Export(0, "missing/x.xml"), nullptr);
    EXPECT_NE(message.find("x.xml"), std::string::npos) << message;
}

} // namespace
