// The beam manager: building the groups from the stems' end traces, group access and stem removal, the
// clean-up of minority stems, painting the beams into the used-area mask and filing every group as one score
// beam holding its chords.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

#include "image/PageImage.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocBeamPage.h"
#include "recognition/notes/LocMgrBeam.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/LocUsedArea.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/structure/Staff.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/notes/BeamPage.h"
#include "tests/recognition/notes/BoundGroup.h"
#include "tests/recognition/notes/DrawnRlePage.h"
#include "tests/recognition/symbols/ThreeStavePage.h"

namespace {

constexpr int kSpacing = 20;

// The top line of stave n, as the three-stave page result has it.
int StaveTop(int n) {
    return 300 + 400 * n;
}

// A page recogniser's hub over the three-stave page (2550 x 3300, staves at rows 300 + 400 n from x 100 to
// 2400), with the page result to file into.
struct TBeamHubPage {
    TBeamHubPage() : recognizer(notifier), hub(recognizer.GetHub()) {
        EXPECT_TRUE(recognizer.SetPageSize(2550, 3300));
        for (int n = 0; n < 3; ++n) {
            staves.push_back(LevelStave(100, 2400, StaveTop(n), kSpacing));
            CLocStave& record = hub.GetOrCreateStave(n);
            record.GetParams().Init(&staves.back(), &recognizer.GetPageBitmap(), 10, 12, 7);
            record.GetParams().ResetWeightedSize(12);
        }
    }

    // An up stem of stave n in columns left and left + 1 from row top down to a solid head at staff position
    // p left of it; answers its table index. Add stems right to left: the table keeps the rightmost first.
    int AddStem(int n, int left, int top, int p = 130) {
        CLocStem stem;
        stem.Init(&hub, true);
        const int y = StaveTop(n) + (136 - p) * kSpacing / 2;
        stem.stemBox = Rect(left, top, left + 2, y + 3);
        stem.box = stem.stemBox;
        CLocNote head;
        head.Init(&hub);
        head.found = 1;
        head.solid = 1;
        head.leftOfStem = 1;
        head.position = p;
        head.headBox = Rect(left - 22, y - 6, left, y + 7);
        stem.AppendNote(head, true);
        CLocStave& stave = *hub.GetStave(n);
        const int index = stave.GetStemCount();
        stave.InsertStemAt(index, stem);
        return index;
    }

    CLocStem& Stem(int n, int m) { return hub.GetStemOfStave(n, m); }
    CLocMgrBeam& Beams() { return hub.GetBeamManager(); }

    // A group bound to the hub on the line from (x0, y0) to (x1, y1), 8 thick.
    CLocBeamPage Group(int x0, int y0, int x1, int y1) { return BoundGroup(hub, x0, y0, x1, y1); }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    std::deque<TStave> staves; // stays in place as records point into it
    CThreeStavePage filing;
};

// One beam level at the stem's top end, leaving it to the left and right as given.
void SetTopLevels(CLocStem& stem, int left, int right, int firstY = 220) {
    stem.endBeams[0] = TLocEndBeams{left, right, firstY, firstY + 12 * left, firstY + 12 * right, 12, 0};
}

// The slot list of a group as (stave, stem, end) triples.
std::vector<std::vector<int>> SlotsOf(const CLocBeamPage& group) {
    std::vector<std::vector<int>> slots;
    for (int i = 0; i < group.stemCount; ++i)
        slots.push_back(
            {group.stems[size_t(i)].stave, group.stems[size_t(i)].stem, group.stems[size_t(i)].end});
    return slots;
}

using Slots = std::vector<std::vector<int>>;

// The beams the page result's stave 0 holds.
int BeamsOnStaveZero(CThreeStavePage& page) {
    EXPECT_TRUE(page.result->SelectStaveByNumber(0, 0));
    const CStaff* staff = page.result->GetCursorStaff(0);
    int beams = 0;
    for (int i = 0; staff != nullptr && i < staff->GetLongChunkCount(); ++i)
        beams += dynamic_cast<CBeamChunkData*>(staff->GetLongChunk(i)) != nullptr ? 1 : 0;
    return beams;
}

} // namespace

// Reaches the manager's collection step alone, before the refinement stages change the groups.
class BeamManagerTest {
public:
    static void CollectGroups(CLocMgrBeam& beams) { beams.CollectGroups(); }
};

TEST(BeamManager, WithoutTracesFinishBuildsNoGroupAndFilingAndPaintingDoNothing) {
    TBeamHubPage page;
    const int right = page.AddStem(0, 1100, 220);
    const int left = page.AddStem(0, 1000, 220);
    SetTopLevels(page.Stem(0, left), 0, 1);
    SetTopLevels(page.Stem(0, right), 1, 0);
    page.Beams().Finish();
    EXPECT_EQ(page.Beams().GetGroupCount(), 0);

    page.Beams().ApplyAll(*page.filing.result, 0);
    EXPECT_EQ(page.Stem(0, left).filed, 0);
    EXPECT_EQ(BeamsOnStaveZero(page.filing), 0);

    PageImage image;
    ASSERT_EQ(AllocImage(&image, 3300, 2550, kImageBilevel), kImageOk); // all ink
    page.hub.GetUsedArea().Init(&image, TStaveTable{}, 3);
    page.hub.GetUsedArea().SetMode(1);
    const std::vector<uint8_t> before(image.bits, image.bits + image.bytesPerRow * 3300);
    page.Beams().MarkBeamAreas(page.hub.GetUsedArea());
    EXPECT_EQ(std::vector<uint8_t>(image.bits, image.bits + image.bytesPerRow * 3300), before);
}

TEST(BeamManager, CollectionJoinsTracesKeepsLineOrderAndNeverJoinsOneStemsTwoEnds) {
    // Stave 0, right to left: A's top trace at row 200 from 300 to 400; B's at row 50 from 200 to 260; D's
    // top and bottom traces both on B's line; C's top trace at row 200 from 100 to 310, which continues A's.
    TBeamHubPage page;
    const int a = page.AddStem(0, 400, 200);
    const int b = page.AddStem(0, 260, 50);
    const int d = page.AddStem(0, 230, 50);
    const int c = page.AddStem(0, 100, 200);
    const auto trace = [&](int m, int end, int x0, int y, int x1) {
        TLocBeamTrace& t = page.Stem(0, m).GetEndTrace(end);
        t.Set(x0, y, x1, y, 8);
    };
    trace(a, 0, 300, 200, 400);
    trace(b, 0, 200, 50, 260);
    trace(d, 0, 200, 50, 260);
    trace(d, 1, 200, 50, 260);
    trace(c, 0, 100, 200, 310);
    BeamManagerTest::CollectGroups(page.Beams());

    ASSERT_EQ(page.Beams().GetGroupCount(), 3);
    // C's trace stretched A's group to x 100, which moved in front; D's bottom trace stopped at the group
    // holding D's top end and founded a group of its own, which stays behind the older group of equal x.
    EXPECT_EQ(SlotsOf(page.Beams().GetGroup(0)), (Slots{{0, a, 0}, {0, c, 0}}));
    EXPECT_EQ(page.Beams().GetGroup(0).line.x0, 100);
    EXPECT_EQ(page.Beams().GetGroup(0).line.x1, 400);
    EXPECT_EQ(SlotsOf(page.Beams().GetGroup(1)), (Slots{{0, b, 0}, {0, d, 0}}));
    EXPECT_EQ(SlotsOf(page.Beams().GetGroup(2)), (Slots{{0, d, 1}}));
}

TEST(BeamManager, AFullGroupSendsTheThirtyThirdStemToANewGroup) {
    // 33 stems 30 apart under one level beam at row 200, each tracing 30 columns to either side.
    TBeamHubPage page;
    for (int k = 32; k >= 0; --k) {
        const int m = page.AddStem(0, 100 + 30 * k, 200);
        page.Stem(0, m).GetEndTrace(0).Set(70 + 30 * k, 200, 130 + 30 * k, 200, 8);
    }
    BeamManagerTest::CollectGroups(page.Beams());
    ASSERT_EQ(page.Beams().GetGroupCount(), 2);
    EXPECT_EQ(page.Beams().GetGroup(0).stemCount, CLocBeamPage::kMaxStems);
    EXPECT_EQ(SlotsOf(page.Beams().GetGroup(1)), (Slots{{0, 32, 0}})); // the leftmost stem, met last
}

TEST(BeamManager, GroupAccessKeepsArrivalOrderForEqualLeftEndsAndChecksIndexes) {
    TBeamHubPage page;
    CLocMgrBeam& beams = page.Beams();
    for (const auto& [x0, tag] :
         {std::pair{100, 1}, std::pair{100, 2}, std::pair{50, 3}, std::pair{100, 4}}) {
        CLocBeamPage group = page.Group(x0, 200 + tag, 400, 210);
        group.AddStem(0, tag, 0);
        beams.AddGroup(group);
    }
    const int order[] = {3, 1, 2, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(beams.GetGroup(i).stems[0].stem, order[i]);

    int x = -7, y = -7;
    EXPECT_EQ(beams.GetGroupStart(1, x, y), 0);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 201);
    EXPECT_EQ(beams.GetGroupEnd(1, x, y), 0);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 210);
    for (int i : {-1, 4}) {
        SCOPED_TRACE(i);
        x = -7, y = -7;
        EXPECT_EQ(beams.GetGroupStart(i, x, y), -1);
        EXPECT_EQ(beams.GetGroupEnd(i, x, y), -1);
        EXPECT_EQ(x, -7);
        EXPECT_EQ(y, -7);
        EXPECT_THROW(beams.GetGroup(i), std::out_of_range);
        EXPECT_THROW(beams.GetGroupParams(i), std::out_of_range);
    }
    // The parameters of the first stem's stave; a group whose first stem has no stave slot falls back on
    // stave 0.
    CLocBeamPage onStaveTwo = page.Group(900, 200, 1000, 200);
    onStaveTwo.AddStem(2, 0, 0);
    beams.AddGroup(onStaveTwo);
    EXPECT_EQ(&beams.GetGroupParams(4), &page.hub.GetStave(2)->GetParams());
    CLocBeamPage offPage = page.Group(950, 200, 1000, 200);
    offPage.AddStem(70, 0, 0);
    beams.AddGroup(offPage);
    EXPECT_EQ(&beams.GetGroupParams(5), &page.hub.GetStave(0)->GetParams());
}

TEST(BeamManager, RemoveStemRenumbersItsStaveAndDeletesEmptiedGroups) {
    TBeamHubPage page;
    CLocMgrBeam& beams = page.Beams();
    CLocBeamPage only = page.Group(100, 200, 200, 200);
    only.AddStem(1, 3, 0);
    CLocBeamPage mixed = page.Group(300, 200, 400, 200);
    mixed.AddStem(1, 7, 0);
    mixed.AddStem(1, 3, 1);
    mixed.AddStem(2, 7, 0);
    mixed.AddStem(1, 2, 0);
    beams.AddGroup(only);
    beams.AddGroup(mixed);
    beams.RemoveStem(1, 3);
    ASSERT_EQ(beams.GetGroupCount(), 1); // the group of only that stem is gone, the next took its index
    EXPECT_EQ(SlotsOf(beams.GetGroup(0)), (Slots{{1, 6, 0}, {2, 7, 0}, {1, 2, 0}}));
    beams.RemoveStem(0, 0); // no reference to that stave: nothing changes
    EXPECT_EQ(SlotsOf(beams.GetGroup(0)), (Slots{{1, 6, 0}, {2, 7, 0}, {1, 2, 0}}));
}

TEST(BeamManager, ApplyAllFilesEachGroupAsOneBeamOfItsChords) {
    // Two eighths and two sixteenths, stems up, under a line from (1000, 220) to (1182, 250).
    TBeamHubPage page;
    int m[4];
    for (int k = 3; k >= 0; --k)
        m[k] = page.AddStem(0, 1000 + 60 * k, 220);
    SetTopLevels(page.Stem(0, m[0]), 0, 1);
    SetTopLevels(page.Stem(0, m[1]), 1, 1);
    SetTopLevels(page.Stem(0, m[2]), 1, 2);
    SetTopLevels(page.Stem(0, m[3]), 2, 0);
    CLocBeamPage group = page.Group(1000, 220, 1182, 250);
    for (int k = 0; k < 4; ++k)
        group.AddStem(0, m[k], 0);
    page.Beams().AddGroup(group);
    page.Beams().ApplyAll(*page.filing.result, 0);

    const CBeamChunkData* beam = page.Beams().GetGroup(0).beamData;
    ASSERT_NE(beam, nullptr);
    ASSERT_EQ(beam->GetStemCount(), 4);
    const int values[] = {5, 5, 6, 6};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(beam->GetStems()[size_t(k)]->GetNoteValue(), values[k]);
        EXPECT_EQ(page.Stem(0, m[k]).filed, 1);
    }
    // The heights are the line's two ends (a beam made from those rows here has the same heights).
    const CBeamChunkData* expected = page.filing.result->InsertBeam(0, 220, 250);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(beam->GetBeginHeight(), expected->GetBeginHeight());
    EXPECT_EQ(beam->GetEndHeight(), expected->GetEndHeight());
    EXPECT_NE(beam->GetBeginHeight(), beam->GetEndHeight());
}

TEST(BeamManager, AStemOfTheLowerStaveFilesItsHeadsOnTheStaveBelow) {
    // Two stems of stave 0 and one of stave 1 under one beam: the group prevails on stave 0.
    TBeamHubPage page;
    const int upperRight = page.AddStem(0, 1100, 220);
    const int upperLeft = page.AddStem(0, 1000, 220);
    const int lower = page.AddStem(1, 1050, 230, 132);
    SetTopLevels(page.Stem(0, upperLeft), 0, 1);
    SetTopLevels(page.Stem(1, lower), 1, 1);
    SetTopLevels(page.Stem(0, upperRight), 1, 0);
    CLocBeamPage group = page.Group(1000, 220, 1102, 220);
    group.AddStem(0, upperLeft, 0);
    group.AddStem(1, lower, 0);
    group.AddStem(0, upperRight, 0);
    page.Beams().AddGroup(group);
    page.Beams().ApplyAll(*page.filing.result, 0);

    const CBeamChunkData* beam = page.Beams().GetGroup(0).beamData;
    ASSERT_NE(beam, nullptr);
    ASSERT_EQ(beam->GetStemCount(), 3);
    // The staff selector of a head's position word: 0x80000 own staff, 0x10000 the staff below.
    const auto selector = [&](int k) {
        const auto* chord = dynamic_cast<const CStemChunk*>(beam->GetStems()[size_t(k)]);
        const CNoteChunk* head = chord != nullptr ? chord->GetNextNote(nullptr) : nullptr;
        return head != nullptr ? head->GetPositionWord() & 0x290000 : -1;
    };
    EXPECT_EQ(selector(0), 0x80000);
    EXPECT_EQ(selector(1), 0x10000);
    EXPECT_EQ(selector(2), 0x80000);
}

TEST(BeamManager, ApplyAllDissolvesGroupsLeftWithOneStemAndStopsAtAMissingStave) {
    TBeamHubPage page;
    int m[7];
    for (int k = 6; k >= 0; --k)
        m[k] = page.AddStem(0, 1000 + 60 * k, 220);
    // Group 0: stems 0 and 1 hold no level; stem 2 is left alone.
    SetTopLevels(page.Stem(0, m[2]), 1, 0);
    CLocBeamPage dissolved = page.Group(1000, 220, 1122, 220);
    for (int k : {0, 1, 2})
        dissolved.AddStem(0, m[k], 0);
    // Group 1 (after it): stems 3 and 4 beamed; it takes index 0 once the first group is gone.
    SetTopLevels(page.Stem(0, m[3]), 0, 1);
    SetTopLevels(page.Stem(0, m[4]), 1, 0);
    CLocBeamPage filed = page.Group(1180, 220, 1242, 220);
    filed.AddStem(0, m[3], 0);
    filed.AddStem(0, m[4], 0);
    // Group 2 prevails on stave 5, which the page result lacks; group 3 behind it is not filed.
    CLocBeamPage missing = page.Group(1250, 220, 1260, 220);
    missing.AddStem(5, 0, 0);
    missing.AddStem(5, 1, 0);
    SetTopLevels(page.Stem(0, m[5]), 0, 1);
    SetTopLevels(page.Stem(0, m[6]), 1, 0);
    CLocBeamPage later = page.Group(1300, 220, 1362, 220);
    later.AddStem(0, m[5], 0);
    later.AddStem(0, m[6], 0);
    for (const CLocBeamPage* g : {&dissolved, &filed, &missing, &later})
        page.Beams().AddGroup(*g);

    page.Beams().ApplyAll(*page.filing.result, 0);
    ASSERT_EQ(page.Beams().GetGroupCount(), 3);
    EXPECT_EQ(page.Stem(0, m[2]).endBeams[0].leftCount, 0); // the lone stem's levels are cleared
    EXPECT_EQ(page.Stem(0, m[2]).filed, 0);                 // and it waits to be filed as a single chord
    EXPECT_EQ(page.Stem(0, m[3]).filed, 1);
    EXPECT_EQ(page.Stem(0, m[4]).filed, 1);
    EXPECT_NE(page.Beams().GetGroup(0).beamData, nullptr);
    EXPECT_EQ(page.Stem(0, m[5]).filed, 0);
    EXPECT_EQ(page.Stem(0, m[6]).filed, 0);
    EXPECT_EQ(page.Beams().GetGroup(2).beamData, nullptr);
    EXPECT_EQ(BeamsOnStaveZero(page.filing), 1);
}

TEST(BeamManager, ApplyAllFilesAStemOnceAndKeepsNoBeamOfFewerThanTwoChords) {
    // Stem 1 carries beams at both ends, so it stands in both groups; it is filed with the first. The second
    // group then files only stem 2, and a beam of one chord is no beam: it goes, the chord stays.
    TBeamHubPage page;
    int m[3];
    for (int k = 2; k >= 0; --k)
        m[k] = page.AddStem(0, 1000 + 60 * k, 220);
    SetTopLevels(page.Stem(0, m[0]), 0, 1);
    SetTopLevels(page.Stem(0, m[1]), 1, 0);
    page.Stem(0, m[1]).endBeams[1] = TLocEndBeams{0, 1, 300, 300, 288, -12, 0};
    page.Stem(0, m[2]).endBeams[1] = TLocEndBeams{1, 0, 300, 288, 300, -12, 0};
    CLocBeamPage top = page.Group(1000, 220, 1062, 220);
    top.AddStem(0, m[0], 0);
    top.AddStem(0, m[1], 0);
    CLocBeamPage bottom = page.Group(1060, 300, 1122, 300);
    bottom.AddStem(0, m[1], 1);
    bottom.AddStem(0, m[2], 1);
    page.Beams().AddGroup(top);
    page.Beams().AddGroup(bottom);
    page.Beams().ApplyAll(*page.filing.result, 0);

    const CBeamChunkData* first = page.Beams().GetGroup(0).beamData;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetStemCount(), 2);
    EXPECT_EQ(page.Beams().GetGroup(1).beamData, nullptr);
    EXPECT_EQ(page.Stem(0, m[2]).filed, 1);
    EXPECT_EQ(BeamsOnStaveZero(page.filing), 1);
}

TEST(BeamManager, MarkBeamAreasPaintsTheBandBetweenNeighboursLeftToRight) {
    TBeamHubPage page;
    const int right = page.AddStem(0, 1100, 220);
    const int left = page.AddStem(0, 1000, 220);
    SetTopLevels(page.Stem(0, left), 0, 1); // beam rows 220 .. 232 between the stems
    SetTopLevels(page.Stem(0, right), 1, 0);
    CLocBeamPage group = page.Group(1000, 220, 1102, 220);
    group.AddStem(0, right, 0); // right to left: the painting orders the slots first
    group.AddStem(0, left, 0);
    page.Beams().AddGroup(group);

    PageImage image;
    ASSERT_EQ(AllocImage(&image, 3300, 2550, kImageBilevel), kImageOk); // all ink
    page.hub.GetUsedArea().Init(&image, TStaveTable{}, 3);
    page.hub.GetUsedArea().SetMode(1);
    page.Beams().MarkBeamAreas(page.hub.GetUsedArea());

    EXPECT_EQ(page.Beams().GetGroup(0).stems[0].stem, left);
    EXPECT_EQ(page.Beams().GetGroup(0).stems[1].stem, right);
    const auto ink = [&](int x, int y) { return (GetImageRow(&image, y)[x >> 3] & (0x80 >> (x & 7))) == 0; };
    // The band covers the beam rows and a third of the beam thickness (12 / 3 = 4 rows) beyond them, from
    // the left stem's right edge to the right stem's left edge.
    for (int y : {217, 226, 234})
        EXPECT_FALSE(ink(1050, y)) << y;
    for (int y : {213, 239})
        EXPECT_TRUE(ink(1050, y)) << y;
    EXPECT_TRUE(ink(990, 226));
    EXPECT_TRUE(ink(1110, 226));
}

TEST(BeamManager, RecheckMinorityStemsSearchesTheLevelsOfTheStemsAtTheOtherEnd) {
    // Five stems 100 apart, rows 100 .. 300, each holding one level at both ends; a second beam is drawn
    // toward each tip (rows 88 .. 100 above the top level, 300 .. 312 below the bottom one), so a level
    // search at either end finds it. Three stems join the group at their bottom end, two at their top end.
    TBeamPage page(600, 400);
    page.DrawBeam(40, 560, 88, 0, 24);
    page.DrawBeam(40, 560, 288, 0, 24);
    page.Finish();
    CLocStave& stave = page.hub.GetOrCreateStave(0);
    stave.GetParams().Init(&page.stave, &page.bitmap, 18, 18, 7);
    CLocBeamPage group = BoundGroup(page.hub, 100, 100, 502, 100, 12);
    const int ends[] = {1, 0, 1, 0, 1};
    for (int k = 4; k >= 0; --k) {
        const int m = stave.InsertStemBox(Rect(100 + 100 * k, 100, 102 + 100 * k, 300));
        CLocStem& stem = stave.GetStem(m);
        stem.endBeams[0] = TLocEndBeams{1, 1, 100, 112, 112, 12, 0};
        stem.endBeams[1] = TLocEndBeams{1, 1, 300, 288, 288, -12, 0};
        group.AddStem(0, m, ends[k]);
    }
    page.hub.GetBeamManager().AddGroup(group);
    page.hub.GetBeamManager().RecheckMinorityStems();

    const CLocBeamPage& checked = page.hub.GetBeamManager().GetGroup(0);
    for (int i = 0; i < checked.stemCount; ++i) {
        const TLocBeamStemRef ref = checked.GetSlot(i);
        const CLocStem& stem = stave.GetStem(ref.stem);
        SCOPED_TRACE(testing::Message() << "stem at " << stem.stemBox.left << ", end " << ref.end);
        // Only the two stems beamed at their top end searched, and only at that end.
        EXPECT_EQ(stem.endBeams[0].leftCount > 1, ref.end == 0);
        EXPECT_EQ(stem.endBeams[1].leftCount, 1);
    }
}

TEST(BeamManager, StemsOfGroupsTheFilingNeverReachedAreFiledAsSingleChords) {
    // The first group prevails on a stave the page result lacks, so the beam filing stops before the
    // second; the hub's stem filing then files that group's stems as chords without a beam.
    TBeamHubPage page;
    int m[2];
    for (int k = 1; k >= 0; --k)
        m[k] = page.AddStem(0, 1000 + 60 * k, 220);
    SetTopLevels(page.Stem(0, m[0]), 0, 1);
    SetTopLevels(page.Stem(0, m[1]), 1, 0);
    CLocBeamPage lost = page.Group(900, 220, 910, 220);
    lost.AddStem(5, 0, 0);
    lost.AddStem(5, 1, 0);
    CLocBeamPage group = page.Group(1000, 220, 1062, 220);
    group.AddStem(0, m[0], 0);
    group.AddStem(0, m[1], 0);
    page.Beams().AddGroup(lost);
    page.Beams().AddGroup(group);

    page.hub.ApplyToPageResult(*page.filing.result);
    EXPECT_EQ(page.Stem(0, m[0]).filed, 1);
    EXPECT_EQ(page.Stem(0, m[1]).filed, 1);
    EXPECT_EQ(page.Beams().GetGroup(1).beamData, nullptr);
    EXPECT_EQ(BeamsOnStaveZero(page.filing), 0);
    std::vector<CVerticalEventChunk*> events;
    page.filing.result->CollectLineEvents(0, events);
    int chords = 0;
    for (const CVerticalEventChunk* event : events)
        for (CDurationChunk* chunk = event->GetNextVoiceChunk(nullptr); chunk;
             chunk = event->GetNextVoiceChunk(chunk)) {
            EXPECT_EQ(chunk->GetNoteValue(), 5);
            EXPECT_EQ(chunk->GetBeam(), nullptr);
            ++chords;
        }
    EXPECT_EQ(chords, 2);
    page.hub.CleanUpPage();
}
