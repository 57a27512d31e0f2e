// The NIFF writer's data section: the staff timing behind the time slices, the slices of a laid-out staff,
// staff groups, and the empty staves of the Sibelius arrangement.

#include "tests/exchange/niff/export/NiffExportTestSupport.h"

using namespace niff_test;

namespace {

using CRatio = CZud_FIN::CRatio;
using CStaffTiming = CZud_FIN::CStaffTiming;

std::string Text(const CRatio& r) {
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

// Drives one staff's timing as the staff walk does: a barline ("|n" with its measure number, "|n s e" with
// an ending-start mask and an ending-end flag), an event slice ("e"), or a chord or rest of the current
// event with its duration ("1/4"). Answers the slices written, as the file shows them.
std::vector<std::string> Walk(CStaffTiming& timing, const std::vector<std::string>& steps,
                              bool firstBarline) {
    std::vector<std::string> slices;
    for (const std::string& step : steps) {
        if (step[0] == '|') {
            int number = 0;
            unsigned mask = 0;
            int end = 0;
            std::sscanf(step.c_str() + 1, "%d %u %d", &number, &mask, &end);
            if (!firstBarline) {
                timing.NextEvent(number);
                slices.push_back("2 " + Text(timing.eventTime));
            }
            firstBarline = false;
            timing.StartMeasure(number, mask, end != 0);
            slices.push_back("1 " + Text(timing.measureStart));
        } else if (step == "e") {
            timing.NextEvent(0);
            slices.push_back("2 " + Text(timing.eventTime));
        } else {
            unsigned long long n = 0;
            unsigned long long d = 1;
            std::sscanf(step.c_str(), "%llu/%llu", &n, &d);
            timing.AdvanceEvent(CRatio(n, d));
        }
    }
    return slices;
}

class NiffLayoutTest : public CNiffExportTest {};

} // namespace

TEST(NiffTimingTest, RatiosAddOverTheCommonMultipleAndCompareExactly) {
    EXPECT_EQ(Text(CRatio(0, 1) + CRatio(0, 4)), "0/4");
    EXPECT_EQ(Text(CRatio(1, 4) + CRatio(1, 4)), "2/4");
    EXPECT_EQ(Text(CRatio(1, 6) + CRatio(1, 4)), "5/12");
    EXPECT_EQ(Text(CRatio(6, 8).Reduced()), "3/4");
    EXPECT_TRUE(CRatio(1, 8) < CRatio(1, 4));
    EXPECT_TRUE(CRatio(2, 4) == CRatio(1, 2));
    EXPECT_TRUE(CRatio(4, 4) < CRatio::Infinite());
    EXPECT_EQ(Text(CRatio(3, 4).Times(-2)), "0/4"); // a negative measure difference counts as 0
    // Large values stay exact: no 32-bit overflow in sums or comparisons.
    EXPECT_TRUE(CRatio(0xFFFFFFFFull, 0xFFFFFFFEull) > CRatio(1, 1));
    EXPECT_EQ(Text(CRatio(1, 65536) + CRatio(1, 65536)), "2/65536");
}

TEST(NiffTimingTest, ChordDurationsFromNoteValuesDotsAndMeter) {
    struct Case {
        int code, dots;
        bool rest;
        CRatio meter;
        const char* expected;
    };
    const Case cases[] = {
        {4, 0, false, {4, 4}, "1/4"},  {5, 0, false, {4, 4}, "1/8"}, {4, 1, false, {4, 4}, "3/8"},
        {4, 2, false, {4, 4}, "7/16"}, {2, 0, false, {3, 4}, "1/1"}, {2, 0, true, {3, 4}, "3/4"},
        {1, 0, false, {3, 4}, "3/2"},  {3, 1, true, {4, 4}, "3/4"},  {9, 0, false, {4, 4}, "1/128"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(CZud_FIN::GetChordDuration(c.code, c.dots, c.rest, c.meter)), c.expected)
            << c.code << " dots " << c.dots << (c.rest ? " rest" : "");
}

TEST(NiffTimingTest, FirstLineOfQuartersInFourFour) {
    CStaffTiming timing;
    const auto slices =
        Walk(timing, {"|1", "e", "1/4", "e", "1/4", "e", "1/4", "e", "1/4", "|2", "e", "1/4"}, true);
    EXPECT_EQ(slices, (std::vector<std::string>{"1 0/4", "2 0/1", "2 1/4", "2 2/4", "2 3/4", "2 4/4", "1 4/4",
                                                "2 0/1"}));
}

TEST(NiffTimingTest, DurationsOfEventsWithSeveralVoicesFullMeasuresAndWholeRests) {
    {
        // A quarter and an eighth in another voice: the next event comes an eighth later.
        CStaffTiming timing;
        EXPECT_EQ(Walk(timing, {"|1", "e", "1/4", "1/8", "e"}, true).back(), "2 1/8");
        // Whichever voice comes first.
        CStaffTiming other;
        EXPECT_EQ(Walk(other, {"|1", "e", "1/8", "1/4", "e"}, true).back(), "2 1/8");
    }
    {
        // A note standing at the end of a full measure lasts nothing.
        CStaffTiming timing;
        Walk(timing, {"|1", "e", "1/2", "e", "1/2", "e"}, true);
        EXPECT_TRUE(timing.eventTime == CRatio(4, 4)) << Text(timing.eventTime);
        timing.AdvanceEvent(CRatio(1, 4));
        EXPECT_EQ(Text(timing.eventDuration), "0/1");
    }
    {
        // A whole rest in 3/4 advances three quarters.
        CStaffTiming timing;
        timing.meter = CRatio(3, 4);
        const CRatio rest = CZud_FIN::GetChordDuration(2, 0, true, timing.meter);
        const auto slices = Walk(timing, {"|1", "e", Text(rest), "e"}, true);
        EXPECT_EQ(slices.back(), "2 3/4");
    }
}

TEST(NiffTimingTest, BothEndingsStartTogetherAndTheBarAfterStartsAtTheLaterEnd) {
    // Measure 1, then ending 1 over measures 2 and 3, ending 2 over measure 4, then measure 5.
    CStaffTiming timing;
    const auto slices = Walk(timing, {"|1", "|2 1 0", "|3", "|4 2 1", "|5 0 1"}, true);
    std::vector<std::string> starts;
    for (const std::string& slice : slices) {
        if (slice[0] == '1')
            starts.push_back(slice.substr(2));
    }
    EXPECT_EQ(starts, (std::vector<std::string>{"0/4", "4/4", "8/4", "4/4", "12/4"}));
    // A longer second ending wins instead.
    CStaffTiming longer;
    const auto other = Walk(longer, {"|1", "|2 1 0", "|3 2 1", "|4", "|5 0 1"}, true);
    EXPECT_EQ(other.back(), "1 12/4");
}

TEST_F(NiffLayoutTest, StaffSlicesOfTheFirstLine) {
    AddPart(1, 2);
    AddQuarters(Measure(0, 0));
    AddQuarters(Measure(1, 0));
    LayOut();
    NiffBytes file(Export(false));
    ASSERT_EQ(result, CZud_FIN::kWritten) << message;
    ASSERT_TRUE(file.Ok()) << file.Error();
    const NiffChunk* staff = file.Find("data/page/syst/staf");
    ASSERT_NE(staff, nullptr);
    const auto slices = TimeSlices(file, *staff);
    ASSERT_EQ(slices.size(), 1u + 4 + 2 + 4 + 2);
    EXPECT_EQ(slices[0], "1 0/4");
    EXPECT_EQ(slices[5], "2 4/4");
    EXPECT_EQ(slices[6], "1 4/4");
    // Every slice sits on the bottom line; the measure-start slices move right with the barlines.
    const auto chunks = NiffBytes::Children(*staff, Fourcc("tmsl"));
    const int16_t height = file.FindTag(*file.Find("data/page/syst/staf/sthd"), 17)->Short(0);
    for (const NiffChunk* slice : chunks)
        EXPECT_EQ(file.FindTag(*slice, 1)->Short(2), height);
    EXPECT_EQ(file.FindTag(*chunks[0], 1)->Short(0), 0);
    EXPECT_GT(file.FindTag(*chunks[6], 1)->Short(0), 0);
    // The event times need the chord writer, which advances the events.
    if (file.FindAll("data/page/syst/staf/stem").empty())
        GTEST_SKIP() << "no chord writer in this build";
    EXPECT_EQ(std::vector<std::string>(slices.begin(), slices.begin() + 11),
              (std::vector<std::string>{"1 0/4", "2 0/1", "2 1/4", "2 2/4", "2 3/4", "2 4/4", "1 4/4",
                                        "2 0/1", "2 1/4", "2 2/4", "2 3/4"}));
}

TEST_F(NiffLayoutTest, StaffGroupsOnlyForSystemsWithBracketBits) {
    AddPart(2, 1);
    LayOut();
    NiffBytes plain(Export(false));
    ASSERT_TRUE(plain.Ok()) << plain.Error();
    EXPECT_FALSE(plain.FindAll("data/page/syst").empty());
    EXPECT_TRUE(plain.FindAll("data/page/syst/grup").empty());

    CSystemManager* grid = document.Grid();
    grid->GetStaff(0)->SetGroupFlags(CStaff::GroupDefault | CStaff::GroupBrace | CStaff::GroupBraceStart);
    grid->GetStaff(1)->SetGroupFlags(CStaff::GroupDefault | CStaff::GroupBrace | CStaff::GroupBraceEnd);
    LayOut();
    NiffBytes braced(Export(false));
    const auto groups = braced.FindAll("data/page/syst/grup/stfg");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(braced.Body(*groups[0]), (std::vector<uint8_t>{2, 0, 0, 0, 1}));
    // The system list holds its header, then the groups, then the staves.
    const NiffChunk* system = braced.Find("data/page/syst");
    ASSERT_GE(system->children.size(), 4u);
    EXPECT_EQ(FourccText(system->children[0].Name()), "syhd");
    EXPECT_EQ(FourccText(system->children[1].Name()), "grup");
    EXPECT_EQ(FourccText(system->children[2].Name()), "staf");
    // The Sibelius arrangement writes no groups.
    NiffBytes sibelius(Export(true, true));
    EXPECT_TRUE(sibelius.FindAll("data/page/syst/grup").empty());
}

TEST_F(NiffLayoutTest, StaffHeadersCarryPlaceSizePartAndNumber) {
    AddPart(2, 1);
    document.Grid()->GetStaff(1)->SetInstrumentIndex(5);
    document.Grid()->GetStaff(1)->SetNameText("Left hand");
    LayOut();
    NiffBytes file(Export(false));
    ASSERT_TRUE(file.Ok()) << file.Error();
    const auto staves = file.FindAll("data/page/syst/staf");
    ASSERT_EQ(staves.size(), 2u);
    const NiffChunk& header = staves[1]->children[0];
    EXPECT_EQ(file.TagIds(header), (std::vector<uint8_t>{3, 1, 48, 17, 32, 18}));
    EXPECT_EQ(file.FindTag(header, 3)->Long(0), int32_t(Fourcc("pghd")));
    EXPECT_EQ(file.FindTag(header, 32)->Short(0), 5);
    EXPECT_EQ(file.FindTag(header, 18)->Short(0), 1);
    EXPECT_GT(file.FindTag(header, 48)->Short(0), 0);
    EXPECT_GT(file.FindTag(header, 17)->Short(0), 0);
    // The second staff lies below the first, both within the page.
    const NiffChunk& first = staves[0]->children[0];
    EXPECT_GT(file.FindTag(header, 1)->Short(2), file.FindTag(first, 1)->Short(2));
    const NiffChunk* page = file.Find("data/page/pghd");
    EXPECT_EQ(file.FindTag(*page, 48)->Short(0), 77724 * 300 / 9144);
    EXPECT_EQ(file.FindTag(*page, 17)->Short(0), 100584 * 300 / 9144);
    EXPECT_LT(file.FindTag(header, 1)->Short(2), file.FindTag(*page, 17)->Short(0));
    // The name follows as a staff-name text without place or font.
    const NiffChunk& name = staves[1]->children[1];
    EXPECT_EQ(FourccText(name.id), "text");
    EXPECT_EQ(file.String(file.Short(name, 0)), "Left hand");
    EXPECT_EQ(file.TagIds(name), (std::vector<uint8_t>{41}));
}

// Three staves, one column per system; the second system does not show the staff of the parameter. The
// Sibelius arrangement writes an empty staff in its place: where the printed staff that follows it stands,
// which moves down by the empty staff's height and gap, or below the last printed staff for a trailing one.
// The page grows by as much.
class NiffSibeliusTest : public CNiffExportTest, public ::testing::WithParamInterface<int> {};

TEST_P(NiffSibeliusTest, FillsAStaffTheSystemOmits) {
    const int hidden = GetParam();
    AddPart(3, 2, 50000);
    for (int row = 0; row < 3; ++row)
        document.Grid()->GetStaff(row)->SetInstrumentIndex(row);
    Measure(1, hidden)->SetVisibleDirect(false);
    LayOut();
    NiffBytes plain(Export(true));
    NiffBytes sibelius(Export(true, true));
    ASSERT_TRUE(plain.Ok()) << plain.Error();
    ASSERT_TRUE(sibelius.Ok()) << sibelius.Error();
    ASSERT_EQ(plain.FindAll("data/page").size(), 1u);
    const auto plainSystems = plain.FindAll("data/page/syst");
    const auto sibSystems = sibelius.FindAll("data/page/syst");
    ASSERT_EQ(plainSystems.size(), 2u);
    ASSERT_EQ(sibSystems.size(), 2u);
    auto staves = [](const NiffBytes& file, const NiffChunk* system) { return file.FindAll("staf", system); };
    auto top = [](const NiffBytes& file, const NiffChunk* staff) {
        return file.FindTag(staff->children[0], 1)->Short(2);
    };
    const auto printed = staves(plain, plainSystems[1]);
    const auto filled = staves(sibelius, sibSystems[1]);
    ASSERT_EQ(printed.size(), 2u);
    ASSERT_EQ(filled.size(), 3u);
    for (int16_t k = 0; k < 3; ++k)
        EXPECT_EQ(sibelius.FindTag(filled[size_t(k)]->children[0], 18)->Short(0), k);
    const NiffChunk* empty = filled[size_t(hidden)];
    EXPECT_EQ(sibelius.FindTag(empty->children[0], 32)->Short(0), hidden);
    // The empty staff has the measure structure and nothing else: no name, no symbols.
    for (const NiffChunk* chunk : NiffBytes::Children(*empty)) {
        const std::string kind = FourccText(chunk->id);
        EXPECT_TRUE(kind == "sthd" || kind == "tmsl" || kind == "barl") << kind;
    }
    EXPECT_EQ(TimeSlices(sibelius, *empty).size(), 3u); // opening start, closing event and start
    // Either way the second printed staff keeps its place and the third staff goes below it.
    const int16_t height = sibelius.FindTag(empty->children[0], 17)->Short(0);
    const int32_t gap = kSpace * 300 / 9144; // the space below the page's last staff
    EXPECT_EQ(top(sibelius, filled[0]), top(plain, printed[0]));
    EXPECT_EQ(top(sibelius, filled[1]), top(plain, printed[1]));
    EXPECT_EQ(top(sibelius, filled[2]), top(plain, printed[1]) + height + gap);
    const auto pageHeight = [](const NiffBytes& file) {
        return file.FindTag(*file.Find("data/page/pghd"), 17)->Short(0);
    };
    EXPECT_EQ(pageHeight(sibelius), pageHeight(plain) + height + gap);
    // The first system shows every staff and is unchanged.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(top(sibelius, staves(sibelius, sibSystems[0])[i]),
                  top(plain, staves(plain, plainSystems[0])[i]));
}

INSTANTIATE_TEST_SUITE_P(MiddleAndTrailing, NiffSibeliusTest, ::testing::Values(1, 2));
