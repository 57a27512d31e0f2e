// The single-symbol writers of the NIFF export, checked chunk by chunk on hand-placed records: chords and
// their reference points, note heads with accidentals and dots, marks, time signatures, grace groups,
// written crescendos and tempo words, staff texts and lyrics in the three flavours.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/ClefChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/TextData.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VeLyric.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TupletChunkData.h"
#include "tests/exchange/niff/export/NiffWalkHarness.h"

using namespace niff_test;

namespace {

// Vertical places are expected as y minus this height: the boxes are measured down from the top
// line, so y = 20 becomes 20 - 100 = -80.
constexpr int32_t H = CWalkHarness::kStaffHeight;

// A tempo word of any stored kind, also one that has no word.
class CTempoWordOfKind : public CTempoSymbolChunk {
public:
    // Takes the raw number rather than a named kind, so that a test can store a value such as 10,
    // for which no word exists.
    CTempoWordOfKind(int32_t id, int32_t kind) : CTempoSymbolChunk(id) { SetKindValue(kind); }
};

TEST(NiffSymbolWriter, DottedChordOfTwoNotesFollowsEachHeadWithItsDot) {
    CModelBuilder model;
    // The value code halves the duration with each step: 2 is a whole note, 4 a quarter, 5 an
    // eighth, 6 a sixteenth. The list holds the staff steps of the heads and the last number
    // counts the dots.
    auto chord = model.Chord(4, {2, 6}, 1);
    CWalkHarness writer;
    // Adds the stem record first and then one record per head, all with the same box. Walk handles
    // records in the order they were added, so this order decides the order of the chunks.
    writer.AddChord(chord.get(), 100, 20, 130, 90);
    ASSERT_TRUE(writer.Walk());
    const NiffBytes bytes = writer.Bytes();
    ASSERT_TRUE(bytes.Ok()) << bytes.Error();
    // Each dot comes straight after its own head; dots gathered behind both heads would fail here.
    EXPECT_EQ(StaffKinds(bytes), (std::vector<std::string>{"stem", "note", "augd", "note", "augd"}));
    const auto heads = StaffChunks(bytes, Fourcc("note"));
    ASSERT_EQ(heads.size(), 2u);
    // Shape 4 (filled), the staff step, the staff timing's dotted quarter 3/8.
    EXPECT_EQ(bytes.Byte(*heads[0], 0), 4);
    EXPECT_EQ(bytes.SignedByte(*heads[0], 1), 2);
    EXPECT_EQ(bytes.SignedByte(*heads[1], 1), 6);
    // A quarter with one dot lasts 1/4 × 3/2 = 3/8, stored as two SHORTs behind the shape and step
    // bytes.
    EXPECT_EQ(bytes.Short(*heads[0], 2), 3);
    EXPECT_EQ(bytes.Short(*heads[0], 4), 8);
}

// The stem's reference point, height, flags and side by note value, beam and stem direction. The box is
// (100, 20) to (130, 90) below the top line; the bottom line lies at 100.
TEST(NiffSymbolWriter, StemReferencePointFollowsValueBeamAndDirection) {
    // The expected values are kept as the text that Shorts and Bytes3 return, where "-" means that
    // the chunk lacks the tag altogether.
    struct Case {
        const char* name;
        int code;
        bool beamed;
        bool down;
        std::string absPlace;
        std::string height;
        std::string logPlace;
        std::string flags;
    };
    // With the stem up the point lies on the box's top, 20 - 100 = -80, and x is the middle (115)
    // for a flagged stem but the right edge (130) for a beamed or unflagged one. With the stem
    // down it is the lower left corner, 90 - 100 = -10. The height is 90 - 20 = 70, except for the
    // whole note, which has none and takes the same corner and side as a stem pointing down.
    const Case cases[] = {
        {"unbeamed sixteenth, stem up", 6, false, false, "115,-80", "70", "0,1,0", "2"},
        {"beamed sixteenth, stem up", 6, true, false, "130,-80", "70", "0,1,0", "-"},
        {"sixteenth, stem down", 6, false, true, "100,-10", "70", "0,2,0", "2"},
        {"quarter, stem up", 4, false, false, "130,-80", "70", "0,1,0", "-"},
        {"whole-note chord", 2, false, false, "100,-10", "0", "0,2,0", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModelBuilder model;
        auto chord = model.Chord(c.code, {2, 4}, 0, c.down);
        // The partner only gives the beam its second stem. It gets no record, so the walk still
        // writes exactly one stem chunk.
        auto partner = model.Chord(c.code, {4});
        CBeamChunkData beam(model.NextId());
        if (c.beamed) {
            ASSERT_TRUE(beam.AddStem(chord.get()));
            ASSERT_TRUE(beam.AddStem(partner.get()));
        }
        CWalkHarness writer;
        // Only the stem's record is added, without its heads, because the checks read nothing but
        // the stem chunk.
        writer.Add(chord.get(), MakeTag("stem"), 100, 20, 130, 90);
        ASSERT_TRUE(writer.Walk());
        const NiffBytes bytes = writer.Bytes();
        const auto stems = StaffChunks(bytes, Fourcc("stem"));
        ASSERT_EQ(stems.size(), 1u);
        EXPECT_EQ(Shorts(bytes, *stems[0], kAbsPlace), c.absPlace);
        EXPECT_EQ(Shorts(bytes, *stems[0], kHeight), c.height);
        EXPECT_EQ(Bytes3(bytes, *stems[0], kLogPlace), c.logPlace);
        EXPECT_EQ(Bytes3(bytes, *stems[0], kNumFlags), c.flags);
        // The complete tag list is compared in order: a stem without flags must leave out
        // NumFlags, not write it as 0, and no other tag may slip in.
        EXPECT_EQ(
            bytes.TagIds(*stems[0]),
            (std::vector<uint8_t>(
                c.flags == "-" ? std::vector<uint8_t>{kAbsPlace, kHeight, kLogPlace, kVoiceID}
                               : std::vector<uint8_t>{kAbsPlace, kHeight, kLogPlace, kNumFlags, kVoiceID})));
    }
}

TEST(NiffSymbolWriter, AccidentalFlagsGiveShapeAndParentheses) {
    struct Case {
        uint8_t flags;
        std::vector<std::string> kinds;
        int shape;
    };
    // The bits work in combination: 0x20 alone gives shape 2 but with 0x10 added gives 1, and 0x80
    // alone gives 4 but with 0x40 added gives 5. Bit 0x04 leaves the shape as it is and adds a
    // parenthesis chunk after the accidental. A shape of -1 marks the row that expects no
    // accidental.
    const Case cases[] = {
        {0x80, {"stem", "note", "acdl"}, 4}, {0x84, {"stem", "note", "acdl", "pren"}, 4},
        {0x20, {"stem", "note", "acdl"}, 2}, {0x30, {"stem", "note", "acdl"}, 1},
        {0xC0, {"stem", "note", "acdl"}, 5}, {0x08, {"stem", "note", "acdl"}, 3},
        {0x00, {"stem", "note"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        CModelBuilder model;
        auto chord = model.Chord(4, {4});
        chord->GetNoteAt(0)->SetAccidentalFlags(c.flags);
        CWalkHarness writer;
        writer.AddChord(chord.get(), 100, 20, 130, 90);
        ASSERT_TRUE(writer.Walk());
        const NiffBytes bytes = writer.Bytes();
        EXPECT_EQ(StaffKinds(bytes), c.kinds);
        // Without this guard the row with no accidental would index an empty list.
        if (c.shape >= 0) {
            EXPECT_EQ(bytes.Byte(*StaffChunks(bytes, Fourcc("acdl"))[0], 0), c.shape);
        }
        if (c.flags & 0x04) {
            EXPECT_EQ(bytes.Byte(*StaffChunks(bytes, Fourcc("pren"))[0], 0), 7);
        }
    }
}

TEST(NiffSymbolWriter, ArticulationsAndOrnamentsInTheirOrderAndSides) {
    CModelBuilder model;
    auto chord = model.Chord(4, {4});
    CStemArticulations marks;
    // The side is a signed value in a byte: 0xFF is -1 and stands above, 1 stands below. The marks
    // are set in another order than they are expected in, so the result shows the writer's own
    // order.
    marks.Set(CStemArticulations::Staccato, 0xFF); // above
    marks.Set(CStemArticulations::Accent, 1);      // below
    marks.Set(CStemArticulations::Tenuto, 1);      // below
    marks.Set(CStemArticulations::Mordent, 0xFF);
    // Uses the same bits as a head's accidental flags, so 0x80 must come out as shape 4 here too.
    marks.Set(CStemArticulations::LowerOrnamentAccidental, 0x80);
    chord->SetArticulations(marks);
    // The fermata is kept on the chord itself and not among the articulations, yet it is written
    // as the first 'artc' chunk. Its -1 means above, as for the other marks.
    chord->SetFermata(-1);
    CWalkHarness writer;
    writer.Add(chord.get(), MakeTag("stem"), 100, 20, 130, 90);
    ASSERT_TRUE(writer.Walk());
    const NiffBytes bytes = writer.Bytes();
    EXPECT_EQ(StaffKinds(bytes),
              (std::vector<std::string>{"stem", "artc", "artc", "artc", "artc", "ornm", "acdl"}));
    // Each mark is turned into "code@placement". The middle number of the placement is the side, 1
    // for above and 2 for below, so "2@0,2,0" is the accent below.
    std::vector<std::string> articulations;
    for (const NiffChunk* mark : StaffChunks(bytes, Fourcc("artc")))
        articulations.push_back(std::to_string(bytes.Short(*mark, 0)) + "@" +
                                Bytes3(bytes, *mark, kLogPlace));
    // Fermata, accent, staccato, tenuto.
    EXPECT_EQ(articulations, (std::vector<std::string>{"8@0,1,0", "2@0,2,0", "4@0,1,0", "3@0,2,0"}));
    const NiffChunk* mordent = StaffChunks(bytes, Fourcc("ornm"))[0];
    EXPECT_EQ(bytes.Short(*mordent, 0), 2);
    const NiffChunk* sharp = StaffChunks(bytes, Fourcc("acdl"))[0];
    EXPECT_EQ(bytes.Byte(*sharp, 0), 4);
    // An accidental would normally belong to a note head. Tag 3, the anchor override, names the
    // ornament chunk as its anchor instead, and the small size sets it apart from a head's
    // accidental.
    EXPECT_EQ(bytes.TagIds(*sharp), (std::vector<uint8_t>{kSmallSize, 3, kLogPlace}));
    EXPECT_EQ(bytes.FindTag(*sharp, 3)->Long(0), int32_t(Fourcc("ornm")));
}

TEST(NiffSymbolWriter, TimeSignaturesSetTheMeter) {
    struct Case {
        int32_t numerator;
        int32_t denominator;
        int top;
        int bottom;
        uint64_t meterNum;
        uint64_t meterDen;
    };
    // A denominator of 0 selects a symbol instead of two numbers: 4 gives common time (-1, -1)
    // with the meter 4/4, and 2 gives cut time (-2, -1) with the meter 2/2. Other meters are
    // written as they stand, and 6/8 is not reduced to 3/4.
    const Case cases[] = {{4, 0, -1, -1, 4, 4}, {2, 0, -2, -1, 2, 2}, {3, 4, 3, 4, 3, 4}, {6, 8, 6, 8, 6, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        CModelBuilder model;
        CTimeSignatureChunk time(model.NextId());
        time.SetMeter(c.numerator, c.denominator, 0);
        CWalkHarness writer;
        writer.Add(&time, MakeTag("tmsg"), 100, 0, 140, 100);
        ASSERT_TRUE(writer.Walk());
        const NiffBytes bytes = writer.Bytes();
        const auto chunks = StaffChunks(bytes, Fourcc("time"));
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(bytes.SignedByte(*chunks[0], 0), c.top);
        EXPECT_EQ(bytes.SignedByte(*chunks[0], 1), c.bottom);
        // The sign is placed at the middle of its box, (100 + 140) / 2 = 120, and at the box's
        // top, 0 - 100.
        EXPECT_EQ(Shorts(bytes, *chunks[0], kAbsPlace), "120," + std::to_string(-H));
        // The meter is also left in the staff timing, where the records that follow find it. Each
        // row has a fresh writer, so no meter carries over from the row before.
        EXPECT_EQ(writer.Timing().meter.num, c.meterNum);
        EXPECT_EQ(writer.Timing().meter.den, c.meterDen);
    }
}

// Two grace eighths before a quarter: ratio min(2 × 1/4 / (1/8 + 1/8), 1) / 4 = 1/4, so the graces sit at
// 0/1 and 1/32 and last 1/32 each; the group's slice stands at the main event.
TEST(NiffSymbolWriter, GraceEighthsBeforeAQuarter) {
    CModelBuilder model;
    // Event fills these pointers, but the chords belong to the events, which therefore have to
    // live until the walk is over.
    CStemChunk* grace1 = nullptr;
    CStemChunk* grace2 = nullptr;
    CStemChunk* main = nullptr;
    auto event1 = model.Event(5, grace1, true);
    auto event2 = model.Event(5, grace2, true);
    auto event3 = model.Event(4, main);
    CWalkHarness writer;
    // Each event's record goes before its chord's, so the walk knows the event by the time it
    // reaches the stem.
    writer.Add(event1.get(), MakeTag("vert"), 100, 20, 110, 90);
    writer.AddChord(grace1, 100, 20, 110, 90);
    writer.Add(event2.get(), MakeTag("vert"), 120, 20, 130, 90);
    writer.AddChord(grace2, 120, 20, 130, 90);
    writer.Add(event3.get(), MakeTag("vert"), 150, 20, 170, 90);
    writer.AddChord(main, 150, 20, 170, 90);
    ASSERT_TRUE(writer.Walk());
    const NiffBytes bytes = writer.Bytes();
    // Three events yield a single time slice, written ahead of the grace stems although its x is
    // that of the main event, 150.
    EXPECT_EQ(StaffKinds(bytes),
              (std::vector<std::string>{"tmsl", "stem", "note", "stem", "note", "stem", "note"}));
    const auto slices = StaffChunks(bytes, Fourcc("tmsl"));
    EXPECT_EQ(Shorts(bytes, *slices[0], kAbsPlace), "150," + std::to_string(H));
    const auto stems = StaffChunks(bytes, Fourcc("stem"));
    // The sum in full: 2 × 1/4 = 1/2, divided by 1/8 + 1/8 = 1/4, is 2, capped at 1, and a quarter
    // of that is 1/4. Each grace eighth lasts 1/8 × 1/4 = 1/32, so the second starts at 1/32.
    EXPECT_EQ(Shorts(bytes, *stems[0], kGraceNote), "0,1");
    EXPECT_EQ(Shorts(bytes, *stems[1], kGraceNote), "1,32");
    EXPECT_TRUE(HasTag(bytes, *stems[0], kSlashed) && HasTag(bytes, *stems[0], kSmallSize));
    EXPECT_FALSE(HasTag(bytes, *stems[2], kGraceNote) || HasTag(bytes, *stems[2], kSlashed));
    // Read from the heads, since these carry the duration. The main note keeps its full 1/4: the
    // graces take nothing away from it.
    std::vector<std::string> durations;
    for (const NiffChunk* head : StaffChunks(bytes, Fourcc("note")))
        durations.push_back(std::to_string(bytes.Short(*head, 2)) + "/" +
                            std::to_string(bytes.Short(*head, 4)));
    EXPECT_EQ(durations, (std::vector<std::string>{"1/32", "1/32", "1/4"}));
}

TEST(NiffSymbolWriter, WrittenCrescendoKindsAndTempoWords) {
    CModelBuilder model;
    CCrescendoChunkData louder(model.NextId(), 1);
    CCrescendoChunkData softer(model.NextId(), 2);
    CCrescendoChunkData other(model.NextId(), 3);
    CLongChunkEnd louderStart(MakeTag("cre["), model.NextId());
    CLongChunkEnd softerStart(MakeTag("cre["), model.NextId());
    CLongChunkEnd otherStart(MakeTag("cre["), model.NextId());
    // The records name only the start markers, so a marker must be attached to its crescendo for
    // the writer to find out the kind.
    louder.AttachEnd(&louderStart);
    softer.AttachEnd(&softerStart);
    other.AttachEnd(&otherStart);
    CTempoWordOfKind allegro(model.NextId(), 5);
    CTempoWordOfKind withoutWord(model.NextId(), 10);
    CWalkHarness writer;
    writer.Add(&louderStart, MakeTag("cre["), 100, 110, 150, 120);
    // Placed between the two known kinds on purpose: the chunk for the softer one can only appear
    // if the walk continued past this record.
    writer.Add(&otherStart, MakeTag("cre["), 100, 110, 150, 120);
    writer.Add(&softerStart, MakeTag("cre["), 100, 110, 150, 120);
    writer.Add(&allegro, MakeTag("temp"), 100, -40, 150, -20);
    writer.Add(&withoutWord, MakeTag("temp"), 100, -40, 150, -20);
    // A crescendo of another kind is left out and the walk goes on.
    ASSERT_TRUE(writer.Walk());
    EXPECT_FALSE(writer.HasFailed());
    const NiffBytes bytes = writer.Bytes();
    EXPECT_EQ(StaffKinds(bytes), (std::vector<std::string>{"dynm", "dynm", "tmpo", "tmpo"}));
    const auto dynamics = StaffChunks(bytes, Fourcc("dynm"));
    EXPECT_EQ(bytes.Byte(*dynamics[0], 0), 17);
    EXPECT_EQ(bytes.Byte(*dynamics[1], 0), 19);
    // The reference point is the box's left edge and bottom: 120 - 100 = 20. The tempo words below
    // follow the same rule with -20 - 100 = -120.
    EXPECT_EQ(Shorts(bytes, *dynamics[0], kAbsPlace), "100,20");
    const auto tempos = StaffChunks(bytes, Fourcc("tmpo"));
    // The chunk holds an offset into the string table, not the text, so the word has to be looked
    // up.
    EXPECT_EQ(bytes.String(bytes.Short(*tempos[0], 0)), "Allegro");
    EXPECT_EQ(bytes.Short(*tempos[0], 2), 0);
    EXPECT_EQ(bytes.Short(*tempos[0], 4), 0);
    // Kind 10 writes an empty text, not "no text".
    EXPECT_EQ(bytes.Short(*tempos[1], 0) >= 0, true);
    // The offset must lead to a real entry that is empty; a negative offset would mean that there
    // is no text.
    EXPECT_EQ(bytes.String(bytes.Short(*tempos[1], 0)), "");
    EXPECT_EQ(Shorts(bytes, *tempos[0], kAbsPlace), "100,-120");
}

TEST(NiffSymbolWriter, ThreeLineTextIsSpreadOverItsBox) {
    CModelBuilder model;
    CTextChunk text(model.NextId());
    CTextData data("one", 3);
    data.SetLines({"one", "two", "three"});
    text.SetTextData(data);
    // One text object serves both passes, as the writers only read the model; each pass needs a
    // writer of its own because the offset width is fixed when the container is built.
    for (bool longOffsets : {false, true}) {
        SCOPED_TRACE(longOffsets ? "6b" : "6a");
        CWalkHarness writer(SFlavour{longOffsets});
        writer.Add(&text, MakeTag("text"), 100, -80, 200, 0);
        ASSERT_TRUE(writer.Walk());
        const NiffBytes bytes = writer.Bytes();
        const auto texts = StaffChunks(bytes, Fourcc("text"));
        ASSERT_EQ(texts.size(), 3u);
        std::vector<std::string> lines;
        // The reader has to be told the same offset width as the writer used, or it would take the
        // wrong bytes for the offset.
        for (const NiffChunk* chunk : texts)
            lines.push_back(bytes.String(bytes.StringOffset(*chunk, 0, longOffsets)) + "@" +
                            Shorts(bytes, *chunk, kAbsPlace) + " font " + Shorts(bytes, *chunk, kFontID));
        // A quarter of the 80-unit box apart: 20, 40 and 60 below its top.
        EXPECT_EQ(lines, (std::vector<std::string>{"one@100,-160 font 3", "two@100,-140 font 3",
                                                   "three@100,-120 font 3"}));
    }
}

// "Hal-le-lu-jah" over four events: joined in one text with continuation nodes, or syllable by syllable for
// the Sibelius arrangement.
class NiffLyricsTest : public ::testing::Test {
protected:
    // Places the four events 50 units apart, each as an event record followed by its chord. The
    // hyphen behind the first three syllables ties them to the next one, and the space behind
    // "jah" ends the word.
    void Build(CWalkHarness& writer) {
        const char* syllables[] = {"Hal", "le", "lu", "jah"};
        for (int i = 0; i < 4; ++i) {
            CStemChunk* chord = nullptr;
            // The fixture keeps the events, because the records hold plain pointers to them and to
            // their chords that are used only later, in Walk.
            events.push_back(model.Event(4, chord));
            events.back()->SetLyric(CVeLyric(syllables[i], i < 3 ? '-' : ' ', 0), 0);
            writer.Add(events.back().get(), MakeTag("vert"), 100 + 50 * i, 20, 130 + 50 * i, 90);
            writer.AddChord(chord, 100 + 50 * i, 20, 130 + 50 * i, 90);
        }
    }
    // Each 'lyrc' as text, verse, ID and NumNodes ("-" when missing).
    static std::vector<std::string> Lyrics(const NiffBytes& bytes, bool longOffsets) {
        std::vector<std::string> out;
        for (const NiffChunk* lyric : StaffChunks(bytes, Fourcc("lyrc"))) {
            // A negative offset marks a chunk without a text of its own and must not be looked up.
            // The verse byte follows the offset, so it sits at 4 with long offsets and at 2 with
            // short ones.
            const int32_t offset = bytes.StringOffset(*lyric, 0, longOffsets);
            out.push_back((offset < 0 ? std::string("<none>") : bytes.String(offset)) + " v" +
                          std::to_string(bytes.Byte(*lyric, longOffsets ? 4 : 2)) + " id " +
                          Shorts(bytes, *lyric, kID) + " n " + Shorts(bytes, *lyric, kNumNodes));
        }
        return out;
    }

    CModelBuilder model;
    std::vector<std::unique_ptr<CVerticalEventChunk>> events;
};

TEST_F(NiffLyricsTest, FfinJoinsTheWordUnderOneId) {
    CWalkHarness writer(SFlavour{false, true, false});
    Build(writer);
    ASSERT_TRUE(writer.Walk());
    const NiffBytes bytes = writer.Bytes();
    // The first chunk holds the whole word, with each joining hyphen written as a backslash and a
    // hyphen, and counts its 4 nodes. The other three have no text and are tied to it by the
    // shared ID 0.
    EXPECT_EQ(Lyrics(bytes, false),
              (std::vector<std::string>{"Hal\\-le\\-lu\\-jah v0 id 0 n 4", "<none> v0 id 0 n -",
                                        "<none> v0 id 0 n -", "<none> v0 id 0 n -"}));
    const NiffChunk* first = StaffChunks(bytes, Fourcc("lyrc"))[0];
    // Tag 3 is the anchor override; its value, checked next, anchors the lyric to the time slice.
    EXPECT_EQ(bytes.TagIds(*first), (std::vector<uint8_t>{3, kID, kNumNodes, kFontID}));
    EXPECT_EQ(bytes.FindTag(*first, 3)->Long(0), int32_t(Fourcc("tmsl")));
}

TEST_F(NiffLyricsTest, NiffJoinsTheTextWithoutAnId) {
    CWalkHarness writer;
    Build(writer);
    ASSERT_TRUE(writer.Walk());
    // The text is joined as in the other flavour, but the first chunk has neither ID nor node
    // count and its verse is 1, while the continuations carry verse 0 and the ID -1.
    EXPECT_EQ(Lyrics(writer.Bytes(), false),
              (std::vector<std::string>{"Hal\\-le\\-lu\\-jah v1 id - n -", "<none> v0 id -1 n -",
                                        "<none> v0 id -1 n -", "<none> v0 id -1 n -"}));
}

TEST_F(NiffLyricsTest, SibeliusWritesEverySyllableAlone) {
    CWalkHarness writer(SFlavour{true, false, true});
    Build(writer);
    ASSERT_TRUE(writer.Walk());
    // No chunk is a continuation here: each syllable has its own text, without the hyphen, and the
    // same verse 1 and ID -1.
    EXPECT_EQ(Lyrics(writer.Bytes(), true),
              (std::vector<std::string>{"Hal v1 id -1 n -", "le v1 id -1 n -", "lu v1 id -1 n -",
                                        "jah v1 id -1 n -"}));
}

} // namespace

namespace {

// Values that would divide by zero: a meter without a beat keeps the meter before it, a rest on a staff
// without height stands on step 0, a tuplet without counts leaves the durations alone.
TEST(NiffSymbolWriter, DegenerateValuesKeepTheWalkGoing) {
    CModelBuilder model;
    CTimeSignatureChunk empty(model.NextId());
    empty.SetMeter(0, 0, 0);
    CStemChunk* chord = nullptr;
    auto event = model.Event(5, chord);
    CTupletChunkData tuplet(model.NextId());
    tuplet.SetRatio(0, 0, "");
    // The tuplet must hang on the chord as well as on its start marker, so that the zero ratio is
    // there both when the duration is worked out and when the marker is written.
    ASSERT_TRUE(chord->AddTuplet(&tuplet));
    CLongChunkEnd start(MakeTag("tup["), model.NextId());
    tuplet.AttachEnd(&start);
    CWalkHarness writer;
    writer.Add(&empty, MakeTag("tmsg"), 100, 0, 120, 100);
    writer.Add(event.get(), MakeTag("vert"), 130, 20, 150, 90);
    writer.Add(chord, MakeTag("stem"), 130, 20, 150, 90);
    writer.Add(&start, MakeTag("tup["), 130, -20, 150, -10);
    ASSERT_TRUE(writer.Walk());
    // 4/4 is what a new staff timing starts with, so finding it here shows that the 0/0 meter was
    // not taken over.
    EXPECT_EQ(writer.Timing().meter.num, 4u);
    EXPECT_EQ(writer.Timing().meter.den, 4u);
    // The event is an eighth, and scaling by the ratio 0/0 has to be skipped for 1/8 to remain.
    EXPECT_EQ(writer.Timing().lastDuration.num, 1u);
    EXPECT_EQ(writer.Timing().lastDuration.den, 8u);

    CRestChunk rest(model.NextId(), 4, 0);
    // A second writer is used because the height of 0 would also affect the records above; it has
    // to be set before Walk, which places the rest by it.
    CWalkHarness flat;
    flat.SetStaffHeight(0);
    flat.Add(&rest, MakeTag("rest"), 100, 0, 120, 0);
    ASSERT_TRUE(flat.Walk());
    const NiffBytes bytes = flat.Bytes();
    ASSERT_EQ(StaffChunks(bytes, Fourcc("rest")).size(), 1u);
    EXPECT_EQ(bytes.SignedByte(*StaffChunks(bytes, Fourcc("rest"))[0], 1), 0);
}

} // namespace

namespace {

// Hidden symbols carry Invisible; a clef inside a measure is drawn small.
TEST(NiffSymbolWriter, HiddenSymbolsAreInvisible) {
    CModelBuilder model;
    auto chord = model.Chord(4, {4});
    chord->SetHidden(true);
    CRestChunk rest(model.NextId(), 4, 0);
    rest.SetHidden(true);
    CClefChunk clef(model.NextId());
    clef.SetKind(2);
    // A position other than the start of the measure is what makes the clef small, as checked
    // further down.
    clef.SetMeasurePosition(16000);
    clef.SetHidden(true);
    CDynaSymbolChunk dynamic(model.NextId(), 5);
    dynamic.SetHidden(true);
    CWalkHarness writer;
    // The chord's head gets no record, so the four records give exactly four chunks, and the loop
    // below checks each of them.
    writer.Add(chord.get(), MakeTag("stem"), 100, 20, 130, 90);
    writer.Add(&rest, MakeTag("rest"), 140, 30, 160, 70);
    writer.Add(&clef, MakeTag("clef"), 170, 0, 190, 100);
    writer.Add(&dynamic, MakeTag("dyns"), 200, 110, 220, 120);
    ASSERT_TRUE(writer.Walk());
    const NiffBytes bytes = writer.Bytes();
    EXPECT_EQ(StaffKinds(bytes), (std::vector<std::string>{"stem", "rest", "clef", "dynm"}));
    for (const NiffChunk* chunk : StaffChunks(bytes))
        EXPECT_TRUE(HasTag(bytes, *chunk, kInvisible)) << FourccText(chunk->id);
    const NiffChunk* bass = StaffChunks(bytes, Fourcc("clef"))[0];
    EXPECT_EQ(bytes.Byte(*bass, 0), 2);
    // Steps count lines and spaces up from the bottom line at 0, so the bass clef's F line, the
    // fourth, is step 6.
    EXPECT_EQ(bytes.SignedByte(*bass, 1), 6);
    EXPECT_TRUE(HasTag(bytes, *bass, kSmallSize));
    // Its reference line a 0.313 share down the box: 0 + 31 - 100.
    EXPECT_EQ(Shorts(bytes, *bass, kAbsPlace), "180,-69");
    EXPECT_EQ(bytes.Byte(*StaffChunks(bytes, Fourcc("dynm"))[0], 0), 4);
}

} // namespace
