// Spanning symbols, arpeggios, styled texts and tablature chords in the exported file: the directions of
// hairpins, written crescendos, octave and tempo-change lines, pedal marks and pedal lines, the notations of
// glissandi, two-chord tremolos and arpeggios, and fret numbers with their string and fret.

#include <functional>
#include <set>

#include "score/instruments/TextStyle.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/TextChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "tests/exchange/musicxml/MusicXmlTestSupport.h"

using namespace musicxml_test;

namespace {

// Treble-clef staff steps (0 is the bottom line, E4).
constexpr int32_t kE4 = 0, kG4 = 2, kB4 = 4, kC5 = 5, kE5 = 7;
// A position word of a positioned symbol: staff step s in 1/256 steps.
constexpr int32_t kStep0 = 0x08800000;
// The peer reader drops an octave shift without "size" (see the reviewed list) and then reports its stop.
constexpr const char* kOctaveShiftStopDiagnostic = "spanner stop without spanner start";

class MusicXmlSpanningTest : public CMusicXmlFixture {
public:
    // The case table's builders reach the measures and add pedals.
    using CMusicXmlFixture::Measure;

    // A pedal bracket over the quarters from 1500 in the first measure (just past the first event's stem at
    // 1000) to 0x7C00 in the second (past its last event, near the barline), with notches at 0x4000 in the
    // first measure and 8500 in the second.
    CLongPedalChunkData* AddPedalBracket() {
        CLongPedalChunkData* pedal = CreateLongPedal(nullptr, CLongPedalChunkData::kKindBracket,
                                                     Measure(0, 0), 1500, Measure(1, 0), 0x7C00);
        EXPECT_NE(pedal, nullptr);
        if (!pedal)
            return nullptr;
        EXPECT_NE(CreateStepWithUndo(nullptr, Measure(0, 0), 0x4000, pedal), nullptr);
        EXPECT_NE(CreateStepWithUndo(nullptr, Measure(1, 0), 8500, pedal), nullptr);
        return pedal;
    }

protected:
    // The directions of a measure, compact, in file order.
    static std::vector<std::string> Directions(const Node& root, int measure) {
        std::vector<std::string> out;
        for (const Node* direction : MeasureNode(root, measure)->All("direction"))
            out.push_back(Compact(*direction));
        return out;
    }
    static std::string NotationsOf(const Node& root, int measure, int n) {
        const Node* note = MeasureNode(root, measure)->Child("note", n);
        const Node* notations = note ? note->Child("notations") : nullptr;
        return notations ? Compact(*notations) : "";
    }
};

// ---- Spanning directions: each kind once, on two measures of quarters

struct DirectionCase {
    const char* name;
    std::function<void(MusicXmlSpanningTest&)> build;
    std::vector<std::string> first;  // directions of measure 1
    std::vector<std::string> second; // directions of measure 2
};

class MusicXmlSpanningDirections : public MusicXmlSpanningTest,
                                   public ::testing::WithParamInterface<DirectionCase> {};

const DirectionCase kDirectionCases[] = {
    {"HairpinLouderAcrossTheBarline",
     [](MusicXmlSpanningTest& t) { t.AddHairpinAcrossTheBarline(); },
     {"direction[placement=above](direction-type(wedge[type=crescendo,number=1]),staff(1))"},
     {"direction[placement=above](direction-type(wedge[type=stop,number=1]),staff(1))"}},
    {"WrittenDecrescendoBelow",
     [](MusicXmlSpanningTest& t) { t.AddWrittenDecrescendo(); },
     {"direction[placement=below](direction-type(wedge[type=diminuendo,number=1]),staff(1))",
      "direction[placement=below](direction-type(wedge[type=stop,number=1]),staff(1))"},
     {}},
    {"OttavaAltaShiftsDown",
     [](MusicXmlSpanningTest& t) {
         ASSERT_NE(CreateOctaveLine(nullptr, t.Measure(0, 0), 0x0800, t.Measure(1, 0), 0x7000,
                                    CAll8ChunkData::kTypeAlta),
                   nullptr);
     },
     {"direction[placement=above](direction-type(octave-shift[type=down,number=1]),staff(1))"},
     {"direction[placement=above](direction-type(octave-shift[type=stop,number=1]),staff(1))"}},
    {"OttavaBassaShiftsUp",
     [](MusicXmlSpanningTest& t) {
         ASSERT_NE(CreateOctaveLine(nullptr, t.Measure(1, 0), 0x0800, t.Measure(1, 0), 0x3000,
                                    CAll8ChunkData::kTypeBassa),
                   nullptr);
     },
     {},
     {"direction[placement=below](direction-type(octave-shift[type=up,number=1]),staff(1))",
      "direction[placement=below](direction-type(octave-shift[type=stop,number=1]),staff(1))"}},
    {"TempoChangeWordsByKindAndText",
     [](MusicXmlSpanningTest& t) {
         ASSERT_NE(CreateAccelerando(nullptr, t.Measure(0, 0), 0x0800, t.Measure(0, 0), 0x3000,
                                     CAccelerandoChunkData::kTypeAccelerando),
                   nullptr);
         ASSERT_NE(CreateAccelerando(nullptr, t.Measure(0, 0), 0x4000, t.Measure(1, 0), 0x3000,
                                     CAccelerandoChunkData::kTypeRitenuto),
                   nullptr);
         // A line with the user's own text shows that text in place of its word.
         CAccelerandoChunkData* own = CreateAccelerando(nullptr, t.Measure(1, 0), 0x4000, t.Measure(1, 0),
                                                        0x7000, CAccelerandoChunkData::kTypeAccelerando);
         ASSERT_NE(own, nullptr);
         own->SetUncommonName("stringendo & piu");
     },
     {"direction[placement=above](direction-type(words[font-style=italic](accel.)),staff(1))",
      "direction[placement=above](direction-type(words[font-style=italic](rit.)),staff(1))"},
     {"direction[placement=above](direction-type(words[font-style=italic](stringendo & piu)),staff(1))"}},
    // The start stands just past the first quarter's event, nearer to it than to the next: an offset takes it
    // back to the quarter's start.
    {"PedalBracketStartsChangesAtEachNotchAndStops",
     [](MusicXmlSpanningTest& t) { t.AddPedalBracket(); },
     {"direction[placement=below](direction-type(pedal[type=start,line=yes]),offset[sound=yes](-10),staff(1)"
      ")",
      "direction[placement=below](direction-type(pedal[type=change,line=yes]),staff(1))"},
     {"direction[placement=below](direction-type(pedal[type=change,line=yes]),staff(1))",
      "direction[placement=below](direction-type(pedal[type=stop,line=yes]),staff(1))"}},
    {"PedalLineOfOneStepOnlyPressesAndALooseStepIsLeftOut",
     [](MusicXmlSpanningTest& t) {
         CLongPedalChunkData* pedal = CreateLongPedal(nullptr, CLongPedalChunkData::kKindSloped,
                                                      t.Measure(0, 0), 0x2000, t.Measure(1, 0), 0x2000);
         ASSERT_NE(pedal, nullptr);
         pedal->SetBasePitch(kStep0 + 10 * 256);
         // The second step leaves the line but stays in its measure.
         CLongPedalStepChunk* loose = pedal->GetSteps().back();
         pedal->RemoveStep(loose);
         ASSERT_EQ(loose->GetMeasure(), t.Measure(1, 0));
     },
     {"direction[placement=above](direction-type(pedal[type=start,line=yes]),staff(1))"},
     {}},
    {"PedalMarksPressAndRelease",
     [](MusicXmlSpanningTest& t) {
         t.AddPedalMark(CPedalChunk::kKindDown, 500);
         t.AddPedalMark(CPedalChunk::kKindUp, 0x7000);
     },
     {"direction[placement=below](direction-type(pedal[type=start,line=no]),staff(1))",
      "direction[placement=below](direction-type(pedal[type=stop,line=no]),offset[sound=yes](-10),staff(1))"},
     {}},
};

TEST_P(MusicXmlSpanningDirections, AppearOnceWhereTheyStartAndStop) {
    if (std::string(GetParam().name).find("Ottava") != std::string::npos)
        peerAlsoAccepts = {kOctaveShiftStopDiagnostic};
    BuildQuarters();
    GetParam().build(*this);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(Directions(*root, 0), GetParam().first);
    EXPECT_EQ(Directions(*root, 1), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MusicXmlSpanningDirections, ::testing::ValuesIn(kDirectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicXmlSpanningTest, DirectionsStandAtTheirPlaceAmongTheNotes) {
    BuildQuartersWithHairpin();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    std::vector<std::string> names;
    for (const std::string& name : Names(*MeasureNode(*root, 0))) {
        if (name == "note" || name == "direction")
            names.push_back(name);
    }
    // The markers stand at 0x2000 and 0x4000, after the events at 1000 and 9000.
    EXPECT_EQ(names, (std::vector<std::string>{"note", "direction", "note", "direction", "note", "note"}));
}

// The time each pedal direction of a measure applies at, as a reader finds it: the cursor moved by the notes,
// backups and forwards before it, plus its offset.
std::vector<std::string> PedalTimes(const Node& measure) {
    std::vector<std::string> out;
    int64_t cursor = 0;
    for (const auto& child : measure.children) {
        const Node* duration = child->Child("duration");
        if (child->name == "backup")
            cursor -= std::stoll(duration->text);
        else if (child->name == "forward" || (child->name == "note" && !child->Child("chord") && duration))
            cursor += std::stoll(duration->text);
        const Node* type = child->name == "direction" ? child->Child("direction-type") : nullptr;
        const Node* pedal = type ? type->Child("pedal") : nullptr;
        if (!pedal)
            continue;
        const Node* offset = child->Child("offset");
        out.push_back(pedal->Attr("type") + "@" +
                      std::to_string(cursor + (offset ? std::stoll(offset->text) : 0)));
    }
    return out;
}

struct PedalTimeCase {
    const char* name;
    std::function<void(MusicXmlSpanningTest&)> build;
    std::vector<std::string> first, second; // "type@time" of the pedals of measures 1 and 2
};

class MusicXmlPedalTimes : public MusicXmlSpanningTest,
                           public ::testing::WithParamInterface<PedalTimeCase> {};

// Quarters at 1000, 9000, 17000 and 25000 (times 0, 10, 20, 30 of 40) in both measures.
const PedalTimeCase kPedalTimeCases[] = {
    {"Bracket",
     [](MusicXmlSpanningTest& t) { t.AddPedalBracket(); },
     {"start@0", "change@20"},
     {"change@10", "stop@40"}},
    {"MarksAroundTheFirstAndLastEvents",
     [](MusicXmlSpanningTest& t) { t.AddPedalMarksAroundTheEvents(); },
     {"start@0", "stop@0", "start@30", "stop@30", "start@40"},
     {}},
};

TEST_P(MusicXmlPedalTimes, TakeTheTimeOfTheNearestEventOrTheMeasureEnd) {
    BuildQuarters();
    GetParam().build(*this);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(PedalTimes(*MeasureNode(*root, 0)), GetParam().first);
    EXPECT_EQ(PedalTimes(*MeasureNode(*root, 1)), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MusicXmlPedalTimes, ::testing::ValuesIn(kPedalTimeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicXmlSpanningTest, NotesUnderAnOttavaAltaAreAnOctaveHigher) {
    peerAlsoAccepts = {kOctaveShiftStopDiagnostic};
    BuildQuartersUnderOctaveLines();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(Notes(*root, 0),
              (std::vector<std::string>{"C6 v1 d10", "C5 v1 d10", "C5 v1 d10", "C5 v1 d10"}));
    EXPECT_EQ(Notes(*root, 1),
              (std::vector<std::string>{"C4 v1 d10", "C5 v1 d10", "C5 v1 d10", "C5 v1 d10"}));
}

// ---- Styled texts

TEST_F(MusicXmlSpanningTest, TextWordsCarryPlaceAndStyle) {
    BuildPart(1, 1);
    document.Grid()->GetSystem(0)->SetWidthValue(5400);
    AddChord(AddEvent(Measure(0, 0), 1000), 0, CDurationChunk::kWhole, {kC5});
    tagETextStyle style = CETextStyleMgr::StandardStyle(0);
    ASSERT_TRUE(style.SetFaceName("Caf\xC3\xA9 Sans"));
    style.font.italic = 1;
    style.font.height = -12;
    style.font.weight = 700;
    style.colour = 0x112233;
    const int styleIndex = document.score->GetTextStyles().Add(style);
    auto* text = new CTextChunk(++document.counter);
    CTextData data("Solo", styleIndex);
    data.SetLines({"Solo", "ad lib."});
    text->SetTextData(data);
    // Two staff steps above the top line.
    text->SetPitch(kStep0 + 10 * 256);
    text->SetMeasurePosition(16384);
    ASSERT_TRUE(Measure(0, 0)->AddChunk(text));
    auto* plain = new CTextChunk(++document.counter);
    plain->SetTextData(CTextData("x", 999));
    plain->SetPitch(kStep0);
    plain->SetMeasurePosition(0);
    ASSERT_TRUE(Measure(0, 0)->AddChunk(plain));
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    ASSERT_EQ(MeasureNode(*root, 0)->Attr("width"), "100");
    const int32_t spacing = Measure(0, 0)->GetParam(CMeasure::ParamLineSpacing);
    // Two steps above the top line, and eight below it: one and four line spacings.
    char above[32], below[32];
    std::snprintf(above, sizeof above, "%.4f", spacing / 54.0);
    std::snprintf(below, sizeof below, "%.4f", -4.0 * spacing / 54.0);
    // The plain text stands before the whole note at the measure's start; the styled one after it, where the
    // cursor has reached the end of the measure: half the measure back from there.
    EXPECT_EQ(
        Directions(*root, 0),
        (std::vector<std::string>{
            "direction[placement=below](direction-type(words[relative-x=0.0000,default-y=" +
                std::string(below) + "](x)),staff(1))",
            "direction[placement=above](direction-type(words[relative-x=-50.0000,default-y=" +
                std::string(above) +
                ",font-family=Caf\xC3\xA9 Sans,font-style=italic,font-size=12,font-weight=bold,color=#332211]"
                "(Solo\rad lib.)),staff(1))"}));
    EXPECT_NE(ReadFile(lastFile).find("Solo&#xd;ad lib."), std::string::npos);
}

TEST_F(MusicXmlSpanningTest, TextAtCursorZeroMeasuresFromTheMeasureStart) {
    BuildPart(1, 1);
    document.Grid()->GetSystem(0)->SetWidthValue(5400);
    auto* text = new CTextChunk(++document.counter);
    text->SetTextData(CTextData("mid", 0));
    text->SetPitch(kStep0 + 16 * 256);
    text->SetMeasurePosition(16384);
    ASSERT_TRUE(Measure(0, 0)->AddChunk(text));
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const Node* words = MeasureNode(*root, 0)->Child("direction")->Child("direction-type")->Child("words");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->Attr("relative-x"), "50.0000");
    EXPECT_EQ(words->Attr("font-family"), CETextStyleMgr::kStandardFace);
}

TEST_F(MusicXmlSpanningTest, TextWithAControlCharacterFailsThePart) {
    BuildPart(1, 1);
    auto* text = new CTextChunk(++document.counter);
    text->SetTextData(CTextData(std::string("a\x01") + "b", 0));
    ASSERT_TRUE(Measure(0, 0)->AddChunk(text));
    EXPECT_EQ(Export(), nullptr);
    EXPECT_NE(message.find("measure 1"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "score.xml"));
}

// ---- Notations of glissandi, tremolos and arpeggios

TEST_F(MusicXmlSpanningTest, GlissandoStartsAndStopsOnItsHeads) {
    BuildQuarters();
    ASSERT_NE(CreateGlissando(nullptr, quarters[0]->GetNoteAt(0), quarters[1]->GetNoteAt(0)), nullptr);
    ASSERT_NE(CreateGlissando(nullptr, quarters[1]->GetNoteAt(0), quarters[2]->GetNoteAt(0)), nullptr);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(NotationsOf(*root, 0, 0), "notations(glissando[type=start,number=1])");
    // The middle head releases number 1 before it takes one again.
    EXPECT_EQ(NotationsOf(*root, 0, 1),
              "notations(glissando[type=stop,number=1],glissando[type=start,number=1])");
    EXPECT_EQ(NotationsOf(*root, 0, 2), "notations(glissando[type=stop,number=1])");
    EXPECT_EQ(NotationsOf(*root, 0, 3), "");
}

TEST_F(MusicXmlSpanningTest, TwoChordTremoloHalvesItsHalfNotes) {
    BuildPart(1, 1);
    CStemChunk* first = AddChord(AddEvent(Measure(0, 0), 1000), 0, CDurationChunk::kHalf, {kE4});
    CStemChunk* second = AddChord(AddEvent(Measure(0, 0), 9000), 0, CDurationChunk::kHalf, {kG4});
    // A triplet of eighths makes divisions 60.
    AddChord(AddEvent(Measure(0, 0), 20000), 0, CDurationChunk::kEighth, {kB4});
    AddChord(AddEvent(Measure(0, 0), 22000), 0, CDurationChunk::kEighth, {kB4});
    AddChord(AddEvent(Measure(0, 0), 24000), 0, CDurationChunk::kEighth, {kB4});
    ASSERT_NE(CreateTuplet(nullptr, Measure(0, 0), 19000, Measure(0, 0), 25000), nullptr);
    CLongTremoloChunkData* tremolo = CreateTremolo(nullptr, first, second);
    ASSERT_NE(tremolo, nullptr);
    tremolo->SetProperty(CLongTremoloChunkData::kStrokesIndex, 3);
    ASSERT_EQ(tremolo->GetStrokes(), 3);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    ASSERT_EQ(divisions, 60);
    const Node* measure = MeasureNode(*root, 0);
    for (int n = 0; n < 2; ++n) {
        const Node* note = measure->Child("note", n);
        EXPECT_EQ(note->Child("duration")->text, "60");
        EXPECT_EQ(Compact(*note->Child("time-modification")),
                  "time-modification(actual-notes(2),normal-notes(1))");
    }
    EXPECT_EQ(NotationsOf(*root, 0, 0), "notations(ornaments(tremolo[type=start](3)))");
    EXPECT_EQ(NotationsOf(*root, 0, 1), "notations(ornaments(tremolo[type=stop](3)))");
}

TEST_F(MusicXmlSpanningTest, ArpeggioMarksTheHeadsItCovers) {
    BuildPart(1, 1);
    CVerticalEventChunk* event = AddEvent(Measure(0, 0), 1000);
    CStemChunk* chord = AddChord(event, 0, CDurationChunk::kWhole, {kE4, kG4, kC5, kE5});
    auto arpeggio = std::make_unique<CArpeggioChunk>(++document.counter, 1);
    arpeggio->SetRange(OwnStep(kC5), OwnStep(kG4));
    ASSERT_TRUE(arpeggio->AttachToVe(event));
    arpeggio.release();
    ASSERT_EQ(chord->GetNoteCount(), 4);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    std::vector<std::string> notations;
    for (int n = 0; n < 4; ++n)
        notations.push_back(NotationsOf(*root, 0, n));
    // Heads in the chord's order, from the bottom: only G4 and C5 lie in the range.
    EXPECT_EQ(notations, (std::vector<std::string>{"", "notations(arpeggiate[direction=down])",
                                                   "notations(arpeggiate[direction=down])", ""}));
}

TEST_F(MusicXmlSpanningTest, UpwardArpeggioNamesNoDirection) {
    BuildPart(1, 1);
    CVerticalEventChunk* event = AddEvent(Measure(0, 0), 1000);
    AddChord(event, 0, CDurationChunk::kWhole, {kE4, kC5});
    auto arpeggio = std::make_unique<CArpeggioChunk>(++document.counter, 0);
    ASSERT_TRUE(arpeggio->AttachToVe(event));
    arpeggio.release();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(NotationsOf(*root, 0, 0), "notations(arpeggiate)");
    EXPECT_EQ(NotationsOf(*root, 0, 1), "notations(arpeggiate)");
}

// ---- Odd spans

TEST_F(MusicXmlSpanningTest, SlurEndingInAnotherPartLeavesAValidFileForEachPart) {
    for (int p = 0; p < 2; ++p) {
        BuildPart(1, 1);
        for (int beat = 0; beat < 2; ++beat)
            AddChord(AddEvent(Measure(0, 0, p), 1000 + 16000 * beat), 0, CDurationChunk::kHalf, {kC5});
    }
    // The slur's end marker stands in the second part's staff.
    CSlurChunkData* slur = CreateSlurWithUndo(nullptr, Measure(0, 0, 0), 500, Measure(0, 0, 1), 20000);
    if (!slur)
        GTEST_SKIP() << "the model keeps a slur within one staff";
    for (int p = 0; p < 2; ++p) {
        auto root = Export(p);
        ASSERT_NE(root, nullptr) << message;
        // In each file a slur stop follows a start of its number; a start may stay open.
        std::set<std::string> open;
        for (const Node* note : MeasureNode(*root, 0)->All("note")) {
            const Node* notations = note->Child("notations");
            for (const Node* mark : notations ? notations->All("slur") : std::vector<const Node*>{}) {
                if (mark->Attr("type") == "start")
                    EXPECT_TRUE(open.insert(mark->Attr("number")).second) << p;
                else
                    EXPECT_EQ(open.erase(mark->Attr("number")), 1u) << p;
            }
        }
    }
}

// ---- Tablature chords

class MusicXmlTablatureTest : public MusicXmlSpanningTest {
protected:
    void BuildTablature(int lines) {
        BuildPart(1, 1);
        Measure(0, 0)->GetStartClef()->SetKind(CClefChunk::KindTablature);
        Measure(0, 0)->SetLineCount(lines);
    }
    CTabulatureStemChunk* AddTabChord(CVerticalEventChunk* event, int code) {
        auto chord = std::make_unique<CTabulatureStemChunk>(++document.counter, code);
        CTabulatureStemChunk* added = chord.get();
        int32_t voice = 0;
        EXPECT_TRUE(event->TakeVoiceChunk(chord.release(), voice));
        return added;
    }
    // A fret number on the string that sounds the key.
    CTabulatureNoteChunk* AddFret(CTabulatureStemChunk* chord, int32_t string, int32_t key) {
        auto* note = new CTabulatureNoteChunk(++document.counter);
        EXPECT_TRUE(note->MoveToStem(chord));
        note->SetString(string);
        note->SetFret(key - note->GetOpenPitch(string));
        EXPECT_EQ(note->GetMidiPitch(false), key);
        return note;
    }
};

TEST_F(MusicXmlTablatureTest, FretNumbersBecomeNotesWithFretAndString) {
    BuildTablature(6);
    CTabulatureStemChunk* chord = AddTabChord(AddEvent(Measure(0, 0), 1000), CDurationChunk::kHalf);
    CTabulatureNoteChunk* low = AddFret(chord, 0, 55);
    CTabulatureNoteChunk* high = AddFret(chord, 1, 61);
    AddTabChord(AddEvent(Measure(0, 0), 9000), CDurationChunk::kHalf);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // The chord without fret numbers still takes its half of the measure.
    EXPECT_EQ(Notes(*root, 0), (std::vector<std::string>{"G3 v1 d20", "chord C#4 v1 d20", "forward 20"}));
    const Node* measure = MeasureNode(*root, 0);
    char expected[256];
    std::snprintf(expected, sizeof expected, "notations(technical(fret(%d),string(6)))", low->GetFret());
    EXPECT_EQ(NotationsOf(*root, 0, 0), expected);
    std::snprintf(expected, sizeof expected, "notations(technical(fret(%d),string(5)))", high->GetFret());
    EXPECT_EQ(NotationsOf(*root, 0, 1), expected);
    EXPECT_EQ(measure->Child("note")->Child("stem")->text, "none");
    EXPECT_EQ(measure->Child("note")->Child("type")->text, "half");
}

TEST_F(MusicXmlTablatureTest, FretNumberBeyondTheStringsFailsThePart) {
    BuildTablature(4);
    CTabulatureStemChunk* chord = AddTabChord(AddEvent(Measure(0, 0), 1000), CDurationChunk::kWhole);
    auto* note = new CTabulatureNoteChunk(++document.counter);
    ASSERT_TRUE(note->MoveToStem(chord));
    note->SetString(7);
    note->SetFret(2);
    EXPECT_EQ(Export(), nullptr);
    EXPECT_NE(message.find("measure 1"), std::string::npos) << message;
}

} // namespace
