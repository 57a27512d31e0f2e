// The NIFF import's score builder (positions, clefs at a measure's start, barlines that split columns) and
// the value conversions it and the barline pass use.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "exchange/niff/import/NiffScoreBuilder.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/NiffScale.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

// The line helpers the importer's passes call.
class CNiffScoreBuilderTestAccess {
public:
    static bool Hairpin(CNiffScoreBuilder& b, int32_t start, int32_t end, int32_t kind, bool hidden) {
        return b.CreateHairpin(start, end, kind, hidden);
    }
    static bool OctaveLine(CNiffScoreBuilder& b, int32_t start, int32_t end, int32_t kind, bool hidden) {
        return b.CreateOctaveLine(start, end, kind, hidden);
    }
    static bool Trill(CNiffScoreBuilder& b, int32_t start, int32_t end, int32_t accidental, bool hidden) {
        return b.CreateTrill(start, end, accidental, hidden);
    }
};

namespace {

// A builder over a new part of the document's score, as the importer makes it, with one system whose one
// staff is a column of the given width and a line spacing of 100.
struct SBuilderFixture {
    explicit SBuilderFixture(int32_t width) {
        auto made = std::make_unique<CPart>(transaction.NewObjectId());
        made->InitWithIds(document.score.get(), transaction.NewObjectId(), transaction.NewObjectId(),
                          transaction.NewObjectId(), transaction.NewObjectId(), transaction.NewObjectId());
        part = made.get();
        document.score->AddPart(std::move(made));
        builder = std::make_unique<CNiffScoreBuilder>(document.score.get(), part, &transaction);
        column = builder->AddSystem();
        CNiffRect staff;
        staff.right = width;
        staff.bottom = 400;
        measure = builder->PrepareStaff(0, staff);
    }

    CGridTestDocument document;
    COperationTransaction transaction{&document, nullptr, &document.counter};
    CPart* part = nullptr;
    std::unique_ptr<CNiffScoreBuilder> builder;
    CSystem* column = nullptr;
    CMeasure* measure = nullptr;
};

// The clef chunks of the measure, as (position, kind).
std::vector<std::pair<int32_t, int32_t>> Clefs(const CMeasure& measure) {
    std::vector<std::pair<int32_t, int32_t>> clefs;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        if (const auto* clef = dynamic_cast<const CClefChunk*>(measure.GetChunk(i)))
            clefs.emplace_back(clef->GetPosition(), clef->GetKind());
    }
    return clefs;
}

} // namespace

TEST(NiffScoreBuilder, PreparedStaffShowsItsMeasureWithTheStaffsSize) {
    SBuilderFixture f(32768);
    ASSERT_NE(f.measure, nullptr);
    EXPECT_TRUE(f.measure->IsVisible());
    EXPECT_EQ(f.measure->GetParam(CMeasure::ParamLineSpacing), 100);
    EXPECT_EQ(f.column->GetStoredWidth(), 32768);
    // Slot 2 adds the staves up to it; their cells in every column exist, hidden until a staff fills them.
    CNiffRect staff;
    staff.right = 1000;
    staff.bottom = 200;
    ASSERT_NE(f.builder->PrepareStaff(2, staff), nullptr);
    const CSystemManager* grid = f.part->GetSystemManager();
    ASSERT_EQ(grid->GetStaffCount(), 3);
    ExpectConsistentCells(*grid);
    EXPECT_FALSE(f.column->GetMeasure(1)->IsVisible());
    EXPECT_TRUE(f.column->GetMeasure(2)->IsVisible());
    EXPECT_EQ(f.column->GetStoredWidth(), 32768);
    EXPECT_EQ(f.builder->PrepareStaff(100, staff), nullptr);
}

// A clef closer to the measure's start than fraction 6553 stands at 0 and makes room for itself: the leading
// offset grows to three line spacings. From 6553 on it keeps its place.
TEST(NiffScoreBuilder, ClefNearTheStartMovesToTheStart) {
    struct SCase {
        int32_t x;
        int32_t position;
        int32_t lead;
    } const cases[] = {{6000, 0, 300}, {6553, 6553, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.x);
        // A column 32768 wide without lead: x is the fraction.
        SBuilderFixture f(32768);
        ASSERT_TRUE(f.builder->CreateClef(c.x, 2, false));
        EXPECT_EQ(Clefs(*f.measure), (std::vector<std::pair<int32_t, int32_t>>{{c.position, 2}}));
        EXPECT_EQ(f.column->GetLeadingWidth(), c.lead);
    }
}

TEST(NiffScoreBuilder, PositionsMapToAColumnAndAFraction) {
    SBuilderFixture f(20000);
    int32_t relative = 0;
    EXPECT_EQ(f.builder->FindMeasureAt(-50, relative), f.column);
    EXPECT_EQ(relative, -50);
    EXPECT_EQ(f.builder->GetPositionFraction(f.column, relative), 0);
    EXPECT_EQ(f.builder->FindMeasureAt(10000, relative), f.column);
    EXPECT_EQ(f.builder->GetPositionFraction(f.column, relative), 16384);
    EXPECT_EQ(f.builder->FindMeasureAt(20001, relative), nullptr);
    // No symbol is made beyond the last column.
    EXPECT_FALSE(f.builder->CreateClef(25000, 1, false));
    EXPECT_TRUE(Clefs(*f.measure).empty());
    // Width − lead of 0 gives fraction 0, not a division by zero.
    f.column->SetLeadingWidth(20000);
    EXPECT_EQ(f.builder->GetPositionFraction(f.column, 15000), 0);
}

// A barline at a column boundary (within the tolerance) is that boundary's; one inside a column splits it
// into x − c and c + w − x, and later positions find the new column.
TEST(NiffScoreBuilder, BarlineInsideAColumnSplitsIt) {
    SBuilderFixture f(30000);
    CSystemManager* grid = f.part->GetSystemManager();
    EXPECT_EQ(f.builder->FindBarlineAt(20), f.column->GetLeftBarline());
    EXPECT_EQ(f.builder->FindBarlineAt(29990), f.column->GetRightBarline());
    EXPECT_EQ(grid->GetSystemCount(), 1);

    CBarlineChunk* barline = f.builder->FindBarlineAt(12000);
    ASSERT_EQ(grid->GetSystemCount(), 2);
    ExpectConsistentCells(*grid);
    CSystem* added = grid->GetSystem(1);
    EXPECT_EQ(barline, f.column->GetRightBarline());
    EXPECT_EQ(barline, added->GetLeftBarline());
    EXPECT_EQ(f.column->GetStoredWidth(), 12000);
    EXPECT_EQ(added->GetStoredWidth(), 18000);
    EXPECT_TRUE(added->GetMeasure(0)->IsVisible());
    EXPECT_EQ(added->GetMeasure(0)->GetParam(CMeasure::ParamLineSpacing), 100);
    // The same barline again splits nothing.
    EXPECT_EQ(f.builder->FindBarlineAt(12000), barline);
    EXPECT_EQ(grid->GetSystemCount(), 2);
    int32_t relative = 0;
    EXPECT_EQ(f.builder->FindMeasureAt(15000, relative), added);
    EXPECT_EQ(relative, 3000);
    EXPECT_EQ(f.builder->FindBarlineAt(40000), nullptr);
}

// A chord that continues a beam joins the previous chord of its voice only when that one is an eighth or
// shorter (a rest between them is passed over); the first time signature of a column stays.
TEST(NiffScoreBuilder, ChordsJoinTheBeamOfAPreviousEighth) {
    SBuilderFixture f(32768);
    auto chordAt = [&](int32_t x, int code, bool continuesBeam) {
        CVerticalEventChunk* event = f.builder->CreateVerticalEvent(x, false);
        CStemChunk* chord = f.builder->CreateChord(event, 0, code, 0, true, continuesBeam, false);
        f.builder->CreateNote(chord, 0x88004);
        return chord;
    };
    CStemChunk* quarter = chordAt(1000, 4, false);
    CStemChunk* eighthAfterQuarter = chordAt(5000, 5, true);
    ASSERT_NE(quarter, nullptr);
    ASSERT_NE(eighthAfterQuarter, nullptr);
    EXPECT_EQ(eighthAfterQuarter->GetBeam(), nullptr);
    f.builder->CreateRest(f.builder->CreateVerticalEvent(7000, false), 0, 5, 0, false);
    CStemChunk* eighth = chordAt(9000, 5, true);
    ASSERT_NE(eighth->GetBeam(), nullptr);
    EXPECT_EQ(eighth->GetBeam(), eighthAfterQuarter->GetBeam());
    EXPECT_EQ(eighth->GetBeam()->GetStems(), (std::vector<CDurationChunk*>{eighthAfterQuarter, eighth}));
    EXPECT_EQ(eighth->GetNoteCount(), 1);
    EXPECT_EQ(eighth->GetNoteAt(0)->GetPositionWord(), 0x88004);
    // A chord the voice's slot refuses takes the first free slot; one no slot takes is not made.
    CVerticalEventChunk* full = f.builder->CreateVerticalEvent(20000, false);
    for (int i = 0; i < CVerticalEventChunk::kVoiceCount; ++i)
        EXPECT_NE(f.builder->CreateChord(full, 0, 4, 0, i % 2 == 0, false, false), nullptr) << i;
    EXPECT_EQ(f.builder->CreateChord(full, 0, 4, 0, true, false, false), nullptr);

    ASSERT_TRUE(f.builder->CreateTimeSignature(100, 3, 4, false));
    EXPECT_FALSE(f.builder->CreateTimeSignature(200, 6, 8, false));
    ASSERT_NE(f.column->GetTimeSignature(), nullptr);
    EXPECT_EQ(f.column->GetTimeSignature()->GetNumerator(), 3);
    EXPECT_EQ(f.column->GetTimeSignature()->GetDenominator(), 4);
}

// A tuplet starts around its first chord with its label and grows to each further chord; a tuplet below the
// staff has its bracket at the bottom line at both ends.
TEST(NiffScoreBuilder, TupletsGrowOverTheirChords) {
    struct SCase {
        int32_t count;
        int32_t inTimeOf;
        bool above;
        const char* label;
    } const cases[] = {{3, 2, true, "3"}, {5, 3, false, "5:3"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        SBuilderFixture f(32768);
        std::vector<CStemChunk*> chords;
        for (int32_t x : {4000, 8000, 12000}) {
            chords.push_back(f.builder->CreateChord(f.builder->CreateVerticalEvent(x, false), 1, 5, 0, true,
                                                    false, false));
            ASSERT_NE(chords.back(), nullptr);
        }
        ASSERT_TRUE(f.builder->StartTuplet(7, chords[0], c.count, c.inTimeOf, c.above));
        f.builder->ExtendTuplet(7, chords[2]);
        f.builder->ExtendTuplet(7, chords[1]);
        f.builder->ExtendTuplet(8, chords[2]); // unknown id: nothing
        const CStaff* staff = f.measure->GetStaff();
        CTupletChunkData* tuplet = nullptr;
        for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
            if (auto* found = dynamic_cast<CTupletChunkData*>(staff->GetLongChunk(i)))
                tuplet = found;
        }
        ASSERT_NE(tuplet, nullptr);
        EXPECT_EQ(tuplet->GetText(), c.label);
        EXPECT_EQ(tuplet->GetActual(), c.count);
        EXPECT_EQ(tuplet->GetNormal(), c.inTimeOf);
        EXPECT_EQ(tuplet->GetVoice(), 1);
        EXPECT_EQ(tuplet->GetStart()->GetPosition(), chords[0]->GetPosition() - 1);
        EXPECT_EQ(tuplet->GetEnd()->GetPosition(), chords[2]->GetPosition() + 1);
        EXPECT_EQ(tuplet->GetBracketHeight(0) == 0x8800000, !c.above);
        EXPECT_EQ(tuplet->GetBracketHeight(1) == 0x8800000, !c.above);
    }
}

// The builder's spanning symbols run between mapped positions in the slot's measures: a tempo line six line
// spacings long, a crescendo line to its measure's end, hairpin, octave line and trill from start to end; a
// jump joins the start barline in the first half of a measure (below fraction 0x4000) and the end barline
// after it. Nothing is made at a position beyond the last column.
TEST(NiffScoreBuilder, LinesAndJumpsTakeTheirPlaces) {
    SBuilderFixture f(32768);
    ASSERT_NE(f.builder->FindBarlineAt(16384), nullptr);
    CSystemManager* grid = f.part->GetSystemManager();
    ASSERT_EQ(grid->GetSystemCount(), 2);
    CMeasure* second = grid->GetSystem(1)->GetMeasure(0);
    // Each column is 16384 wide: x 1000 is fraction 2000 of the first, x 20000 fraction 7232 of the second.
    EXPECT_TRUE(f.builder->CreateTempoLine(1000, 9, false));
    EXPECT_TRUE(f.builder->CreateCrescendoLine(1000, 1, true));
    EXPECT_TRUE(CNiffScoreBuilderTestAccess::Hairpin(*f.builder, 1000, 20000, 2, false));
    EXPECT_TRUE(CNiffScoreBuilderTestAccess::OctaveLine(*f.builder, 1000, 20000, 5, false));
    EXPECT_TRUE(CNiffScoreBuilderTestAccess::Trill(*f.builder, 1000, 20000, 0x20, true));
    EXPECT_FALSE(CNiffScoreBuilderTestAccess::Hairpin(*f.builder, 1000, 40000, 2, false));
    struct SExpected {
        uint32_t tag;
        int32_t type;
        CMeasure* endMeasure;
        int32_t endPosition;
        bool hidden;
    } const expected[] = {
        {MakeTag("acc-"), 9, f.measure, 2000 + 1200, false},
        {MakeTag("cre-"), 1, f.measure, 0x8000, true},
        {MakeTag("dyn-"), 2, second, 7232, false},
        {MakeTag("al8-"), 5, second, 7232, false},
        {MakeTag("tri-"), 0, second, 7232, true},
    };
    const CStaff* staff = f.measure->GetStaff();
    ASSERT_EQ(staff->GetLongChunkCount(), int(std::size(expected)));
    for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
        const CLongChunkData* line = staff->GetLongChunk(i);
        SCOPED_TRACE(TagText(line->GetTag()));
        const SExpected* match = nullptr;
        for (const SExpected& e : expected)
            match = e.tag == line->GetTag() ? &e : match;
        ASSERT_NE(match, nullptr);
        EXPECT_EQ(line->GetType(), match->type);
        EXPECT_EQ(line->GetStart()->GetMeasure(), f.measure);
        // A trill starts just before the chord at its position, so that it covers that chord.
        EXPECT_EQ(line->GetStart()->GetPosition(), line->GetTag() == MakeTag("tri-") ? 1999 : 2000);
        EXPECT_EQ(line->GetEnd()->GetMeasure(), match->endMeasure);
        EXPECT_EQ(line->GetEnd()->GetPosition(), match->endPosition);
        EXPECT_EQ(line->IsHidden(), match->hidden);
        if (const auto* trill = dynamic_cast<const CTrillChunkData*>(line)) {
            EXPECT_EQ(trill->GetExtraFlag(), 0x20);
        }
    }

    EXPECT_TRUE(f.builder->CreateJump(16384 + 4000, 3, false));
    EXPECT_TRUE(f.builder->CreateJump(16384 + 12000, 4, false));
    EXPECT_FALSE(f.builder->CreateJump(40000, 5, false));
    ASSERT_EQ(grid->GetSystem(1)->GetLeftBarline()->GetJumpCount(), 1);
    ASSERT_EQ(grid->GetSystem(1)->GetRightBarline()->GetJumpCount(), 1);
    EXPECT_EQ(grid->GetSystem(1)->GetLeftBarline()->GetJumpAt(0)->GetKind(), 3);
    EXPECT_EQ(grid->GetSystem(1)->GetRightBarline()->GetJumpAt(0)->GetKind(), 4);
    EXPECT_TRUE(f.builder->SetMeasureRepeat(20000));
    EXPECT_TRUE(second->IsRepeatLast());
    EXPECT_FALSE(f.measure->IsRepeatLast());
}

// The value conversions as one table: staff scaling, the lines' values and the barline types.
TEST(NiffScale, ConversionTable) {
    struct SScaleCase {
        CNiffScale scale;
        int32_t value;
        int32_t x;
    } const scaleCases[] = {
        {{100, 10, 100, 99}, 37, 37},            // equal widths: unchanged, whatever the heights
        {{0, 0, 0, 0}, -37, -37},                // both widths 0
        {{100, 10, 100, 10}, -8, -8},            // negative value, equal widths
        {{2, 0, 1, 0}, 5, 2},                    // truncated: 5 / 2
        {{2, 0, 3, 0}, -7, -10},                 // truncated toward zero: -21 / 2
        {{0, 0, 500, 0}, 9, 9},                  // no source width to divide by: unchanged
        {{1, 0, 100000, 0}, 100000, 2147483647}, // clamped to 32 bits
    };
    for (const SScaleCase& c : scaleCases)
        EXPECT_EQ(c.scale.ScaleX(c.value), c.x) << c.value;
    EXPECT_EQ((CNiffScale{1, 2, 1, 3}).ScaleY(-7), -10);

    struct SLineCase {
        int32_t index;
        int32_t thin;
        int32_t thick;
    } const lineCases[] = {{0, 2, 4}, {1, 8, 16}, {2, 32, 64}, {3, 0, 0}, {-1, 0, 0}};
    for (const SLineCase& c : lineCases) {
        EXPECT_EQ(NiffBarlineLineValue(c.index, 0), c.thin) << c.index;
        EXPECT_EQ(NiffBarlineLineValue(c.index, 7), c.thick) << c.index;
    }

    struct STypeCase {
        int32_t code;
        int32_t type;
    } const typeCases[] = {
        {0, 1},   {2, 1},  {4, 1},  {3, 1},  {5, 1},   {130, 1}, {131, 1}, {132, 1},
        {300, 1}, {10, 2}, {12, 2}, {20, 2}, {42, 2},  {18, 3},  {138, 4}, {140, 4},
        {148, 4}, {11, 5}, {19, 5}, {21, 5}, {149, 5}, {133, 6}, {139, 6}, {179, 6},
    };
    for (const STypeCase& c : typeCases)
        EXPECT_EQ(NiffBarlineTypeFromCode(c.code), c.type) << c.code;
    // The sum a group makes: dots before, thin, thick is an end repeat.
    EXPECT_EQ(NiffBarlineTypeFromCode(1 + NiffBarlineLineValue(0, 0) + NiffBarlineLineValue(1, 1)), 5);
}
