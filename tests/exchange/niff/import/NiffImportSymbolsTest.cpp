// The NIFF importer's symbol and marks passes, each over a small file of one staff: note values from heads,
// flags and beams, dots, tuplets, stem directions, barline groups, the marks of the last pass, and the bad
// input these passes meet.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/exchange/niff/import/NiffImportTestSupport.h"

using niff_import_test::CShownMessages;
using niff_import_test::ImportBytes;
using niff_test::CNiffTestFile;
using niff_test::CNiffTestNode;
using niff_test::TimeSlice;
namespace tag = niff_test::tag;

namespace {

// The staff of every file here: 2200 × 49 NIFF units at 300 units per inch, so one NIFF unit is 30 page
// units and the line spacing 360 page units (12 NIFF units).
constexpr int kStaffWidth = 2200;
constexpr int kStaffHeight = 49;
constexpr int kLineSpacingNiff = 12;

// A file of one page, one system and one staff (id 0) that opens a measure at 0; the test adds the rest.
class CStaffFile {
public:
    explicit CStaffFile(const std::string& version = "6a") : file(version) {
        file.AddPart(0, "Flute", "Fl.", 1);
        CNiffTestNode& page = file.AddPage(2550, 3300);
        CNiffTestNode& system = CNiffTestFile::AddSystem(page);
        staff = &CNiffTestFile::AddStaff(system, 150, 300, kStaffWidth, kStaffHeight, 0);
        staff->Add(TimeSlice(1, 0, 1, 0, kStaffHeight));
    }
    CStaffFile(const CStaffFile&) = delete;
    CStaffFile& operator=(const CStaffFile&) = delete;

    CStaffFile& Add(CNiffTestNode node) {
        staff->Add(std::move(node));
        return *this;
    }
    // An event slice at h from the measure start.
    CStaffFile& Slice(int horizontal) { return Add(TimeSlice(2, 0, 1, horizontal, kStaffHeight)); }

    CNiffTestFile file;
    CNiffTestNode* staff = nullptr;
};

CNiffTestNode Stem() {
    return CNiffTestNode::Chunk("stem");
}
CNiffTestNode Note(int shape = 4, int staffStep = 4) {
    return CNiffTestNode::Chunk("note").Byte(shape).Byte(staffStep).Rational(1, 4);
}
CNiffTestNode Rest(int shape) {
    return CNiffTestNode::Chunk("rest").Byte(shape).Byte(4).Rational(1, 4);
}
CNiffTestNode Chunk(const char* id) {
    return CNiffTestNode::Chunk(id);
}
CNiffTestNode Barline(bool thick) {
    return Chunk("barl").Byte(thick ? 2 : 1).Byte(2).Short(1);
}
CNiffTestNode RepeatSign(int code) {
    return Chunk("rept").Short(code).Byte(1);
}
CNiffTestNode Tuplet() {
    return Chunk("tupl");
}
CNiffTestNode& Description(CNiffTestNode& tuplet, int count, int inTimeOf) {
    return tuplet.Tag(tag::TupletDes, {0, uint8_t(count), 0, 1, 0, uint8_t(inTimeOf), 0, 1, 0, 0});
}

// The file imported into a document of its own, and what the test reads of the result.
class CImported {
public:
    explicit CImported(const CStaffFile& staffFile) { ok = ImportBytes(document, staffFile.file.Bytes()); }

    CSystemManager* Grid() const {
        return document.score->GetPartCount() > 0 ? document.score->GetPart(0)->GetSystemManager() : nullptr;
    }
    CStaff* Staff() const { return Grid() ? Grid()->GetStaff(0) : nullptr; }
    std::vector<CSystem*> Columns() const {
        std::vector<CSystem*> columns;
        for (int i = 0; Grid() && i < Grid()->GetSystemCount(); ++i)
            columns.push_back(Grid()->GetSystem(i));
        return columns;
    }
    // The chunks of one kind in staff 0's measures, in column and position order.
    template <class T> std::vector<T*> Chunks() const {
        std::vector<T*> found;
        for (CSystem* column : Columns()) {
            CMeasure* measure = column->GetMeasure(0);
            for (int i = 0; measure && i < measure->GetChunkCount(); ++i)
                if (auto* chunk = dynamic_cast<T*>(measure->GetChunk(i)))
                    found.push_back(chunk);
        }
        return found;
    }
    // The chords and rests of staff 0, event by event and voice by voice.
    std::vector<CDurationChunk*> Durations() const {
        std::vector<CDurationChunk*> found;
        for (CVerticalEventChunk* event : Chunks<CVerticalEventChunk>())
            for (CDurationChunk* chunk = event->GetNextVoiceChunk(nullptr); chunk;
                 chunk = event->GetNextVoiceChunk(chunk))
                found.push_back(chunk);
        return found;
    }
    std::vector<CStemChunk*> Chords() const {
        std::vector<CStemChunk*> chords;
        for (CDurationChunk* chunk : Durations())
            if (auto* chord = dynamic_cast<CStemChunk*>(chunk))
                chords.push_back(chord);
        return chords;
    }
    // The spanning symbols of one kind on staff 0.
    template <class T> std::vector<T*> Spanning() const {
        std::vector<T*> found;
        for (int i = 0; Staff() && i < Staff()->GetLongChunkCount(); ++i)
            if (auto* data = dynamic_cast<T*>(Staff()->GetLongChunk(i)))
                found.push_back(data);
        return found;
    }

    CGridTestDocument document;
    CShownMessages messages;
    bool ok = false;
};

} // namespace

// ---- Notes and rests --------------------------------------------------------------------------------------

// A chord's note value is its head's shape plus its flags, or plus the parts of the beam over it.
TEST(NiffImportSymbols, NoteValueComesFromHeadFlagsAndBeam) {
    struct SCase {
        const char* what;
        int shape;
        int flags;     // NumFlags, -1 for none
        int beamLeft;  // beam parts to the left, -1 for no beam
        int beamRight; // beam parts to the right
        int code;
    } const cases[] = {
        {"filled head", 4, -1, -1, 0, 4},
        {"half head", 3, -1, -1, 0, 3},
        {"unknown head shape counts as filled", 9, -1, -1, 0, 4},
        {"one flag", 4, 1, -1, 0, 5},
        {"six flags stop at the 128th", 4, 6, -1, 0, 9},
        {"quarter head under a beam with two right parts", 4, -1, 0, 2, 6},
        {"beam parts on the left count over the stem's flags", 4, 1, 3, 1, 7},
        {"a beam with no parts in its low bits leaves the flags", 4, 1, 0x20, 0, 5},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CStaffFile file;
        file.Slice(100);
        CNiffTestNode stem = Stem();
        if (c.flags >= 0)
            stem.TagByte(tag::NumFlags, c.flags);
        file.Add(stem);
        if (c.beamLeft >= 0)
            file.Add(Chunk("beam").Byte(c.beamLeft).Byte(c.beamRight));
        file.Add(Note(c.shape));
        CImported imported(file);
        ASSERT_TRUE(imported.ok);
        const std::vector<CStemChunk*> chords = imported.Chords();
        ASSERT_EQ(chords.size(), 1u);
        EXPECT_EQ(chords[0]->GetNoteValue(), c.code);
        EXPECT_EQ(chords[0]->GetNoteCount(), 1);
    }
}

// Every head of a dotted chord carries the dots, so only the dots after a chord's first head count; a rest's
// dots count, and so do the accidental and its parentheses of the head before them.
TEST(NiffImportSymbols, DotsAccidentalsAndParentheses) {
    CStaffFile file;
    file.Slice(100).Add(Stem()).Add(Note(4, 2)).Add(Chunk("augd")).Add(Note(4, 4)).Add(Chunk("augd"));
    file.Slice(300).Add(Stem()).Add(Note(4, 2)).Add(Note(4, 4)).Add(Chunk("augd")).Add(Chunk("augd"));
    file.Slice(500).Add(Rest(4)).Add(Chunk("augd")).Add(Chunk("augd"));
    file.Slice(700).Add(Stem()).Add(Note(4, 2)).Add(Chunk("acdl").Byte(4)).Add(Chunk("pren").Byte(7));
    file.Add(Note(4, 6))
        .Add(Chunk("pren").Byte(7))
        .Add(Note(4, 8))
        .Add(Chunk("acdl").Byte(2).Tag(tag::Invisible));
    CImported imported(file);
    ASSERT_TRUE(imported.ok);
    const std::vector<CDurationChunk*> durations = imported.Durations();
    ASSERT_EQ(durations.size(), 4u);
    EXPECT_EQ(durations[0]->GetDots(), 1); // note, 'augd', note, 'augd'
    EXPECT_EQ(durations[1]->GetDots(), 0); // note, note, 'augd', 'augd'
    ASSERT_NE(dynamic_cast<CRestChunk*>(durations[2]), nullptr);
    EXPECT_EQ(durations[2]->GetDots(), 2);
    auto* chord = dynamic_cast<CStemChunk*>(durations[3]);
    ASSERT_NE(chord, nullptr);
    ASSERT_EQ(chord->GetNoteCount(), 3);
    // A sharp in parentheses; parentheses that follow no accidental, and a hidden accidental, set nothing.
    EXPECT_EQ(chord->GetNoteAt(0)->GetAccidentalFlags(), 0x84);
    EXPECT_EQ(chord->GetNoteAt(1)->GetAccidentalFlags(), 0x00);
    EXPECT_EQ(chord->GetNoteAt(2)->GetAccidentalFlags(), 0x00);
}

// A tuplet's first node (ID, NumNodes, TupletDes) starts it at the next chord and each further node of its id
// takes one more chord, up to its node count; a node beyond that is ignored.
TEST(NiffImportSymbols, TupletNodesCoverTheirChords) {
    struct SCase {
        int count;
        int inTimeOf;
        int placement; // LogPlace vertical: 1 above, 2 below
        const char* label;
    } const cases[] = {{3, 2, 1, "3"}, {5, 3, 2, "5:3"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Tuplets carry a placement only in files with long offsets.
        CStaffFile file("6b");
        for (int i = 0; i < 4; ++i) {
            file.Slice(100 + 200 * i).Add(Stem().TagByte(tag::NumFlags, 1));
            CNiffTestNode tuplet = Tuplet().Id(5);
            if (i == 0) {
                tuplet.TagShort(tag::NumNodes, 3).LogPlace(0, c.placement);
                Description(tuplet, c.count, c.inTimeOf);
            }
            file.Add(tuplet).Add(Note());
        }
        CImported imported(file);
        ASSERT_TRUE(imported.ok);
        const std::vector<CStemChunk*> chords = imported.Chords();
        ASSERT_EQ(chords.size(), 4u);
        const std::vector<CTupletChunkData*> tuplets = imported.Spanning<CTupletChunkData>();
        ASSERT_EQ(tuplets.size(), 1u);
        const CTupletChunkData* tuplet = tuplets[0];
        EXPECT_EQ(tuplet->GetText(), c.label);
        EXPECT_EQ(tuplet->GetActual(), c.count);
        EXPECT_EQ(tuplet->GetNormal(), c.inTimeOf);
        EXPECT_EQ(tuplet->GetStart()->GetPosition(), chords[0]->GetPosition() - 1);
        EXPECT_EQ(tuplet->GetEnd()->GetPosition(), chords[2]->GetPosition() + 1);
        EXPECT_LT(tuplet->GetEnd()->GetPosition(), chords[3]->GetPosition());
        EXPECT_EQ(tuplet->GetBracketHeight(0) == 0x8800000, c.placement == 2);
    }
}

// Without LogPlace the first stem of a time slice points up and the next ones down; LogPlace decides where
// it is given.
TEST(NiffImportSymbols, StemDirectionWithoutLogPlaceFollowsTheSlice) {
    CStaffFile file;
    file.Slice(100).Add(Stem()).Add(Note(4, 2));
    file.Add(Stem().TagShort(tag::VoiceID, 1)).Add(Note(4, 6));
    file.Slice(300).Add(Stem().LogPlace(0, 2)).Add(Note(4, 2));
    file.Slice(500).Add(Stem().LogPlace(0, 1)).Add(Note(4, 2));
    CImported imported(file);
    ASSERT_TRUE(imported.ok);
    const std::vector<CStemChunk*> chords = imported.Chords();
    ASSERT_EQ(chords.size(), 4u);
    EXPECT_FALSE(chords[0]->IsStemDown());
    EXPECT_TRUE(chords[1]->IsStemDown());
    EXPECT_EQ(chords[1]->GetVerticalEvent(), chords[0]->GetVerticalEvent());
    EXPECT_EQ(chords[1]->GetVoice(), 1);
    EXPECT_TRUE(chords[2]->IsStemDown());
    EXPECT_FALSE(chords[3]->IsStemDown());
}

// Grace stems are taken by a second run: each becomes a grace event of its own before the main chord.
TEST(NiffImportSymbols, GraceStemsBecomeGraceEvents) {
    CStaffFile file;
    file.Slice(100);
    for (int i = 0; i < 2; ++i) {
        CNiffTestNode grace = Stem().AbsPlace(i * 10, 0).TagByte(tag::NumFlags, 1);
        grace.Tag(tag::GraceNote, {0, uint8_t(i), 0, 32}).Tag(tag::Slashed);
        file.Add(grace).Add(Note(4, 3));
    }
    file.Add(Stem().AbsPlace(40, 0)).Add(Note(4, 2));
    CImported imported(file);
    ASSERT_TRUE(imported.ok);
    const std::vector<CStemChunk*> chords = imported.Chords();
    ASSERT_EQ(chords.size(), 3u);
    int graces = 0;
    for (CStemChunk* chord : chords) {
        if (chord->IsGrace()) {
            ++graces;
            EXPECT_EQ(chord->GetNoteValue(), 5);
        } else {
            EXPECT_EQ(chord->GetNoteValue(), 4);
        }
    }
    EXPECT_EQ(graces, 2);
}

// Markings between a stem and its first note wait for the chord; later ones go to the current chord or rest.
// Without LogPlace an articulation stands away from the stem and a fermata above.
TEST(NiffImportSymbols, MarkingsGoToTheirChordOrRest) {
    CStaffFile file;
    file.Slice(100).Add(Stem().LogPlace(0, 1));
    file.Add(Chunk("artc").Short(2).LogPlace(0, 1)); // accent above
    file.Add(Chunk("artc").Short(4));                // staccato: below an up-stem
    file.Add(Chunk("ornm").Short(2));                // mordent, below an up-stem
    file.Add(Chunk("acdl").Byte(4).TagFourCC(tag::AnchorOvr, "ornm"));
    file.Add(Chunk("tmlo").Byte(3).Byte(0));
    file.Add(Note(4, 2)).Add(Chunk("artc").Short(8).LogPlace(0, 2)); // fermata below, after the note
    file.Add(Chunk("artc").Short(3).Tag(tag::Invisible));            // hidden tenuto: nothing
    file.Slice(300).Add(Rest(4)).Add(Chunk("artc").Short(8)).Add(Chunk("artc").Short(4));
    CImported imported(file);
    ASSERT_TRUE(imported.ok);
    const std::vector<CDurationChunk*> durations = imported.Durations();
    ASSERT_EQ(durations.size(), 2u);
    auto* chord = dynamic_cast<CStemChunk*>(durations[0]);
    ASSERT_NE(chord, nullptr);
    const CStemArticulations& record = chord->GetArticulations();
    EXPECT_EQ(record.Get(1), 255);                                           // accent above
    EXPECT_EQ(record.Get(0), 1);                                             // staccato below
    EXPECT_EQ(record.Get(4), 0);                                             // the hidden tenuto
    EXPECT_EQ(record.Get(CStemArticulations::Mordent), 1);                   // below
    EXPECT_EQ(record.Get(CStemArticulations::InvertedMordent), 0);           // not the other one
    EXPECT_EQ(record.Get(CStemArticulations::LowerOrnamentAccidental), 128); // with a sharp
    EXPECT_EQ(record.Get(CStemArticulations::TremoloStrokes), 3);
    EXPECT_EQ(chord->GetFermata(), 1);
    // The rest takes a fermata (above without LogPlace) and nothing else.
    EXPECT_EQ(durations[1]->GetFermata(), -1);
    EXPECT_EQ(durations[1]->GetDots(), 0);
}

// A tie's first node ties the note before it to the next note of its pitch; a slur runs from the chord its
// first node waits for to the chord its last node follows.
TEST(NiffImportSymbols, TiesAndSlursJoinTheirChords) {
    CStaffFile file;
    file.Slice(100).Add(Stem()).Add(Chunk("slur").Id(8).TagShort(tag::NumNodes, 2)).Add(Note(4, 2));
    file.Add(Chunk("tie ").Id(1).TagShort(tag::NumNodes, 2).TagByte(tag::TieDir, 2));
    file.Slice(300).Add(Stem()).Add(Note(4, 2)).Add(Chunk("tie ").Id(1));
    file.Slice(500).Add(Stem()).Add(Note(4, 4)).Add(Chunk("slur").Id(8));
    CImported imported(file);
    ASSERT_TRUE(imported.ok);
    const std::vector<CStemChunk*> chords = imported.Chords();
    ASSERT_EQ(chords.size(), 3u);
    const CTieChunkData* tie = chords[0]->GetNoteAt(0)->GetTie(1);
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(tie->GetEndNote(), chords[1]->GetNoteAt(0));
    EXPECT_EQ(chords[1]->GetNoteAt(0)->GetTie(1), nullptr);
    const std::vector<CSlurChunkData*> slurs = imported.Spanning<CSlurChunkData>();
    ASSERT_EQ(slurs.size(), 1u);
    EXPECT_EQ(slurs[0]->GetStart()->GetPosition(), chords[0]->GetPosition() - 1);
    EXPECT_EQ(slurs[0]->GetEnd()->GetPosition(), chords[2]->GetPosition() + 1);
}

// ---- Clefs, key and time signatures ----------------------------------------------------------------------

// A clef's kind comes from its shape, reference line and octave; keys count sharps (1..7) or flats (8..14);
// times are common, cut or a number over a number.
TEST(NiffImportSymbols, ClefsKeysAndTimes) {
    struct SClefCase {
        int shape, staffStep, octave;
        int32_t kind;
    } const clefs[] = {{1, 2, 0, 1}, {1, 2, 1, 6}, {1, 2, 2, 7}, {2, 6, 0, 2}, {2, 6, 1, 8},
                       {2, 6, 2, 9}, {3, 2, 0, 3}, {3, 4, 0, 4}, {3, 6, 0, 5}, {4, 4, 0, 10}};
    for (const SClefCase& c : clefs) {
        SCOPED_TRACE(std::to_string(c.shape) + "/" + std::to_string(c.staffStep) + "/" +
                     std::to_string(c.octave));
        CStaffFile file;
        file.Add(Chunk("clef").Byte(c.shape).Byte(c.staffStep).Byte(c.octave).AbsPlace(20, 0));
        CImported imported(file);
        ASSERT_TRUE(imported.ok);
        const std::vector<CClefChunk*> made = imported.Chunks<CClefChunk>();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->GetKind(), c.kind);
        EXPECT_EQ(made[0]->GetPosition(), 0); // near the start: at the measure's start
    }
    struct SSignatureCase {
        int keyCode;
        uint8_t keyKind;
        int32_t keyCount;
        int top, bottom;
        int32_t numerator, denominator;
    } const signatures[] = {
        {3, 0x80, 3, -1, -1, 4, 0},  // three sharps, common time
        {10, 0x20, 3, -2, -1, 2, 0}, // three flats, cut time
        {14, 0x20, 7, 6, 8, 6, 8},   // seven flats, 6/8
    };
    for (const SSignatureCase& c : signatures) {
        SCOPED_TRACE(c.keyCode);
        CStaffFile file;
        file.Add(Chunk("keys").Byte(c.keyCode)).Add(Chunk("time").Byte(c.top).Byte(c.bottom));
        CImported imported(file);
        ASSERT_TRUE(imported.ok);
        const CSystem* column = imported.Columns()[0];
        const CKeySignatureChunk* key = column->GetMeasure(0)->GetKeySignature();
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetKind(), c.keyKind);
        EXPECT_EQ(key->GetCount(), c.keyCount);
        ASSERT_NE(column->GetTimeSignature(), nullptr);
        EXPECT_EQ(column->GetTimeSignature()->GetNumerator(), c.numerator);
        EXPECT_EQ(column->GetTimeSignature()->GetDenominator(), c.denominator);
    }
}

// ---- Barlines ---------------------------------------------------------------------------------------------

// Each group of barlines and repeat dots after an event slice splits the staff's column at its place and
// gives the barline there its type.
TEST(NiffImportSymbols, BarlineGroupsGiveBarlineTypes) {
    CStaffFile file;
    file.Add(Barline(false)); // the opening barline
    file.Slice(500).Add(Barline(false)).Add(Barline(false)).Add(TimeSlice(1, 1, 1, 500, kStaffHeight));
    file.Slice(500).Add(RepeatSign(10)).Add(Barline(false)).Add(Barline(true));
    file.Add(TimeSlice(1, 2, 1, 500, kStaffHeight));
    file.Slice(500).Add(Barline(true)).Add(Barline(false)).Add(RepeatSign(10));
    file.Add(TimeSlice(1, 3, 1, 500, kStaffHeight));
    file.Slice(kStaffWidth - 1 - 1500).Add(Barline(false)).Add(Barline(true));
    CImported imported(file);
    ASSERT_TRUE(imported.ok);
    const std::vector<CSystem*> columns = imported.Columns();
    ASSERT_EQ(columns.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(columns[size_t(i)]->GetStoredWidth(), 500 * 30) << i;
    EXPECT_EQ(columns[0]->GetLeftBarline()->GetParam(CBarlineChunk::ParamType), CBarlineChunk::TypeSingle);
    const int32_t expected[] = {
        CBarlineChunk::TypeDouble,      // thin, thin: 10
        CBarlineChunk::TypeRepeatEnd,   // dots, thin, thick: 19
        CBarlineChunk::TypeRepeatStart, // thick, thin, dots: 140
        CBarlineChunk::TypeFinal,       // thin, thick: 18
    };
    for (size_t i = 0; i < columns.size(); ++i)
        EXPECT_EQ(columns[i]->GetRightBarline()->GetParam(CBarlineChunk::ParamType), expected[i]) << i;
}

// Where measure starts sit on the first notes (an event slice at 0 right after them), the barlines found
// at the events before them move halfway to the next measure start.
TEST(NiffImportSymbols, BarlinesMoveBetweenMeasuresThatStartOnTheirNotes) {
    CStaffFile file;
    file.Slice(0).Add(Stem()).Add(Note());
    file.Slice(400).Add(Stem()).Add(Note()).Add(Barline(false));
    file.Add(TimeSlice(1, 1, 2, 600, kStaffHeight));
    file.Slice(0).Add(Stem()).Add(Note());
    file.Slice(400).Add(Stem()).Add(Note()).Add(Barline(false));
    CImported imported(file);
    ASSERT_TRUE(imported.ok);
    const std::vector<CSystem*> columns = imported.Columns();
    ASSERT_EQ(columns.size(), 3u);
    // The first barline moved from 400 to 500; the last stays at the last event (1000).
    EXPECT_EQ(columns[0]->GetStoredWidth(), 500 * 30);
    EXPECT_EQ(columns[1]->GetStoredWidth(), 500 * 30);
}

// A time slice without placement on the first staff is not enough graphical data: the import stops at the
// system with the reader's message and keeps what was built before.
TEST(NiffImportSymbols, TimeSliceWithoutPlacementStopsTheSystem) {
    CStaffFile file;
    file.Add(Chunk("tmsl").Byte(2).Rational(0, 1));
    CImported imported(file);
    EXPECT_TRUE(imported.ok);
    ASSERT_GE(imported.messages.shown.size(), 1u);
    EXPECT_NE(imported.messages.shown[0].text.find("has not enough graphical data"), std::string::npos);
    EXPECT_EQ(imported.document.score->GetPartCount(), 1);
}

// ---- Marks ------------------------------------------------------------------------------------------------

// Each case adds its objects after an event slice at 100 and looks at what the import made of them.
TEST(NiffImportSymbols, MarksBecomeScoreObjectsOrNothing) {
    struct SCase {
        const char* what;
        std::function<void(CStaffFile&)> add;
        std::function<void(const CImported&)> check;
    };
    auto chord = [](CStaffFile& file, CNiffTestNode marking) { file.Add(Stem()).Add(marking).Add(Note()); };
    auto dynamic = [](int code) { return Chunk("dynm").Byte(code).AbsPlace(0, 0); };
    auto tempoText = [](CStaffFile& file, const char* text) {
        const bool wide = file.file.LongOffsets();
        file.Add(
            Chunk("tmpo").Offset(file.file.AddString(text), wide).Rational(0, 0).Short(0).AbsPlace(10, 0));
    };
    auto metronome = [](int numerator, int denominator, int bpm) {
        return Chunk("tmpo").Short(-1).Rational(numerator, denominator).Short(bpm).AbsPlace(10, 0);
    };
    const std::vector<SCase> cases = {
        {"a trill with only its start in the system is dropped",
         [&](CStaffFile& f) {
             chord(f, Chunk("ornm").Short(10).TagShort(tag::NumNodes, 2).Id(3));
             f.Slice(300).Add(Stem()).Add(Note());
         },
         [](const CImported& i) { EXPECT_TRUE(i.Spanning<CTrillChunkData>().empty()); }},
        {"a trill with its width is a trill line",
         [&](CStaffFile& f) { chord(f, Chunk("ornm").Short(10).TagShort(tag::NumNodes, 2).Width(200)); },
         [](const CImported& i) { EXPECT_EQ(i.Spanning<CTrillChunkData>().size(), 1u); }},
        {"a trill's start and end matched by id",
         [&](CStaffFile& f) {
             chord(f, Chunk("ornm").Short(10).TagShort(tag::NumNodes, 2).Id(3));
             f.Slice(300).Add(Stem()).Add(Chunk("ornm").Short(10).Id(3)).Add(Note());
         },
         [](const CImported& i) { EXPECT_EQ(i.Spanning<CTrillChunkData>().size(), 1u); }},
        {"a trill on a rest is skipped",
         [&](CStaffFile& f) {
             f.Add(Rest(4)).Add(Chunk("ornm").Short(10).TagShort(tag::NumNodes, 2).Width(200));
         },
         [](const CImported& i) {
             EXPECT_TRUE(i.Spanning<CTrillChunkData>().empty());
             EXPECT_EQ(i.Durations().size(), 1u);
         }},
        {"sf, sfz and fp create nothing",
         [&](CStaffFile& f) { f.Add(dynamic(12)).Add(dynamic(13)).Add(dynamic(20)); },
         [](const CImported& i) {
             EXPECT_TRUE(i.Chunks<CDynaSymbolChunk>().empty());
             EXPECT_TRUE(i.Staff()->GetLongChunkCount() == 0);
         }},
        {"p, pppp and a written crescendo",
         [&](CStaffFile& f) { f.Add(dynamic(4)).Add(dynamic(1)).Add(dynamic(17)); },
         [](const CImported& i) {
             const std::vector<CDynaSymbolChunk*> dynamics = i.Chunks<CDynaSymbolChunk>();
             ASSERT_EQ(dynamics.size(), 2u);
             EXPECT_EQ(dynamics[0]->GetKind(), 5);
             EXPECT_EQ(dynamics[1]->GetKind(), 13);
             const std::vector<CCrescendoChunkData*> lines = i.Spanning<CCrescendoChunkData>();
             ASSERT_EQ(lines.size(), 1u);
             EXPECT_EQ(lines[0]->GetType(), 1);
             EXPECT_EQ(lines[0]->GetEnd()->GetPosition(), 0x8000);
         }},
        {"allegro in lower case with a trailing blank is tempo word 5",
         [&](CStaffFile& f) { tempoText(f, "allegro "); },
         [](const CImported& i) {
             const std::vector<CTempoSymbolChunk*> words = i.Chunks<CTempoSymbolChunk>();
             ASSERT_EQ(words.size(), 1u);
             EXPECT_EQ(words[0]->GetKind(), 5);
         }},
        {"an unknown tempo text creates nothing", [&](CStaffFile& f) { tempoText(f, "Allegro con brio"); },
         [](const CImported& i) {
             EXPECT_TRUE(i.Chunks<CTempoSymbolChunk>().empty());
             EXPECT_TRUE(i.Spanning<CAccelerandoChunkData>().empty());
         }},
        {"Rit. is a tempo line six line spacings long",
         [&](CStaffFile& f) {
             tempoText(f, "Rit.");
             // A pedal mark six line spacings further on gives the fraction the line must end at.
             f.Add(Chunk("pdlp").Byte(1).AbsPlace(10 + 6 * kLineSpacingNiff, 0));
         },
         [](const CImported& i) {
             const std::vector<CAccelerandoChunkData*> lines = i.Spanning<CAccelerandoChunkData>();
             ASSERT_EQ(lines.size(), 1u);
             EXPECT_EQ(lines[0]->GetType(), 9);
             const std::vector<CPedalChunk*> pedals = i.Chunks<CPedalChunk>();
             ASSERT_EQ(pedals.size(), 1u);
             EXPECT_EQ(lines[0]->GetEnd()->GetPosition(), pedals[0]->GetPosition());
             EXPECT_LT(lines[0]->GetStart()->GetPosition(), pedals[0]->GetPosition());
         }},
        {"a metronome mark of a quarter at 250 creates nothing",
         [&](CStaffFile& f) { f.Add(metronome(1, 4, 250)); },
         [](const CImported& i) { EXPECT_TRUE(i.Chunks<CTempoMarkChunk>().empty()); }},
        {"a metronome mark of a dotted quarter at 80", [&](CStaffFile& f) { f.Add(metronome(3, 8, 80)); },
         [](const CImported& i) {
             const std::vector<CTempoMarkChunk*> marks = i.Chunks<CTempoMarkChunk>();
             ASSERT_EQ(marks.size(), 1u);
             int32_t beat = 0, dots = 0, bpm = 0;
             marks[0]->GetTempo(beat, dots, bpm);
             EXPECT_EQ(beat, 4);
             EXPECT_EQ(dots, 1);
             EXPECT_EQ(bpm, 80);
         }},
        {"'rept' 7 makes a measure repeat", [&](CStaffFile& f) { f.Add(RepeatSign(7).AbsPlace(10, 0)); },
         [](const CImported& i) { EXPECT_TRUE(i.Columns()[0]->GetMeasure(0)->IsRepeatLast()); }},
        {"a fingering needs its anchor on the time slice",
         [&](CStaffFile& f) {
             f.Add(Chunk("fing").Byte(3).AbsPlace(10, 0));
             f.Add(Chunk("fing").Byte(4).TagFourCC(tag::AnchorOvr, "tmsl").AbsPlace(10, 0));
         },
         [](const CImported& i) {
             const std::vector<CRehearsalChunk*> fingerings = i.Chunks<CRehearsalChunk>();
             ASSERT_EQ(fingerings.size(), 1u);
             EXPECT_EQ(fingerings[0]->GetKind(), 3);
         }},
        {"a jump sign in the first quarter goes to the start barline, a later one to the end barline",
         [&](CStaffFile& f) {
             f.Add(RepeatSign(1).AbsPlace(-100 + 200, 0));   // segno at 200 of 2199
             f.Add(RepeatSign(17).AbsPlace(-100 + 1500, 0)); // fine at 1500
         },
         [](const CImported& i) {
             const CSystem* column = i.Columns()[0];
             ASSERT_EQ(column->GetLeftBarline()->GetJumpCount(), 1);
             EXPECT_EQ(column->GetLeftBarline()->GetJumpAt(0)->GetKind(), 6);
             ASSERT_EQ(column->GetRightBarline()->GetJumpCount(), 1);
             EXPECT_EQ(column->GetRightBarline()->GetJumpAt(0)->GetKind(), 5);
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CStaffFile file;
        file.Slice(100);
        c.add(file);
        CImported imported(file);
        ASSERT_TRUE(imported.ok);
        EXPECT_TRUE(imported.messages.shown.empty());
        c.check(imported);
    }
}

// ---- Bad input --------------------------------------------------------------------------------------------

// Nodes that contradict each other leave the chords as written and make no symbol out of nothing.
TEST(NiffImportSymbols, BadNodesKeepTheNotes) {
    CStaffFile file;
    // A tuplet whose first node has NumNodes 0, and one whose numbers are 0.
    CNiffTestNode zeroNodes = Tuplet().Id(1).TagShort(tag::NumNodes, 0);
    file.Slice(100).Add(Stem()).Add(Description(zeroNodes, 3, 2)).Add(Note());
    CNiffTestNode zeroRatio = Tuplet().Id(2).TagShort(tag::NumNodes, 2);
    file.Slice(300).Add(Stem()).Add(Description(zeroRatio, 0, 0)).Add(Note());
    // A slur end whose start never came, then a slur start that never ends.
    file.Slice(500).Add(Stem()).Add(Note()).Add(Chunk("slur").Id(4));
    file.Slice(700).Add(Stem()).Add(Chunk("slur").Id(5).TagShort(tag::NumNodes, 2)).Add(Note());
    // Clefs, keys and times outside their tables, a rest shape without a value, a tie after a rest.
    file.Add(Chunk("clef").Byte(7).Byte(2).Byte(0).AbsPlace(0, 0));
    file.Add(Chunk("keys").Byte(40).AbsPlace(0, 0)).Add(Chunk("time").Byte(0).Byte(4).AbsPlace(0, 0));
    file.Slice(900).Add(Rest(0)).Add(Chunk("augd"));
    file.Slice(1100).Add(Rest(4)).Add(Chunk("tie ").TagShort(tag::NumNodes, 2));
    // A hairpin, an octave line and a trill of negative width.
    file.Slice(1300).Add(Chunk("hrpn").Byte(2).AbsPlace(0, 0).Width(-50).Height(10));
    file.Add(Chunk("octv").Byte(1).Byte(1).Byte(1).Short(-1).AbsPlace(0, 0).Width(-50));
    file.Add(Stem()).Add(Chunk("ornm").Short(10).TagShort(tag::NumNodes, 2).Width(-50)).Add(Note());
    CImported imported(file);
    ASSERT_TRUE(imported.ok);
    EXPECT_TRUE(imported.messages.shown.empty());
    EXPECT_EQ(imported.Chords().size(), 5u);
    EXPECT_EQ(imported.Durations().size(), 6u);
    for (CDurationChunk* chunk : imported.Durations())
        EXPECT_EQ(chunk->GetDots(), 0);
    EXPECT_TRUE(imported.Spanning<CSlurChunkData>().empty());
    EXPECT_TRUE(imported.Chunks<CClefChunk>().empty());
    const CKeySignatureChunk* key = imported.Columns()[0]->GetMeasure(0)->GetKeySignature();
    EXPECT_TRUE(!key || key->GetCount() == 0);
    EXPECT_EQ(imported.Columns()[0]->GetTimeSignature(), nullptr);
    // The tuplet of no nodes covers the one chord after it; the one of ratio 0 is none.
    const std::vector<CTupletChunkData*> tuplets = imported.Spanning<CTupletChunkData>();
    ASSERT_EQ(tuplets.size(), 1u);
    EXPECT_EQ(tuplets[0]->GetEnd()->GetPosition(), imported.Chords()[0]->GetPosition() + 1);
    // Lines of negative width end where they start.
    std::vector<CLongChunkData*> lines;
    for (auto* line : imported.Spanning<CHairpinChunkData>())
        lines.push_back(line);
    for (auto* line : imported.Spanning<CAll8ChunkData>())
        lines.push_back(line);
    for (auto* line : imported.Spanning<CTrillChunkData>())
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    // (A trill's start lies one unit before its chord.)
    for (const CLongChunkData* line : lines) {
        EXPECT_EQ(line->GetEnd()->GetMeasure(), line->GetStart()->GetMeasure());
        const bool trill = dynamic_cast<const CTrillChunkData*>(line) != nullptr;
        EXPECT_EQ(line->GetEnd()->GetPosition(), line->GetStart()->GetPosition() + (trill ? 1 : 0));
    }
}
