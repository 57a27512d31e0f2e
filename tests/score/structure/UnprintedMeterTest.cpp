// The meter of a recognised part whose page prints none: finishing the recognised score reads it from the
// lengths and the grouping of the measures, gives the first column a hidden time signature with it, and
// leaves the score alone where the measures do not agree.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/RestChunk.h"
#include "score/structure/MeterEvidence.h"
#include "score/structure/RecognitionFinish.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

constexpr int32_t kWhole = CTimeSignatureChunk::kWholeNote;

// A part of one staff whose measures hold the rhythms given, one measure per column and no time signature.
// A rhythm is a list of words: q, e, h, w (quarter, eighth, half, whole), a trailing dot for a dotted value,
// a leading r for a rest; '[' opens a beam before a word and ']' closes it after one.
class UnprintedMeter : public ::testing::Test {
protected:
    void Build(const std::vector<std::string>& measures) {
        document.AddPart(1, 1, int(measures.size()));
        for (size_t column = 0; column < measures.size(); ++column)
            Fill(*document.Measure(int(column), 0), measures[column]);
    }

    void Fill(CMeasure& measure, const std::string& rhythm) {
        std::istringstream words(rhythm);
        std::string word;
        CBeamChunkData* beam = nullptr;
        int32_t position = 0x400;
        while (words >> word) {
            if (word.front() == '[') {
                beam = new CBeamChunkData(TakeNextObjectId(&document.counter));
                beam->SetStaff(measure.GetStaff());
                word.erase(0, 1);
            }
            const bool closes = word.back() == ']';
            if (closes)
                word.pop_back();
            const bool rest = word.front() == 'r';
            if (rest)
                word.erase(0, 1);
            const int dots = word.size() > 1 && word.back() == '.' ? 1 : 0;
            const std::string values = "whqe";
            const int value = CDurationChunk::kWhole + int(values.find(word.front()));
            auto event = std::make_unique<CVerticalEventChunk>(TakeNextObjectId(&document.counter));
            event->SetMeasurePosition(position += 0x400);
            ASSERT_TRUE(event->AttachToMeasure(&measure));
            CVerticalEventChunk* added = event.release();
            const int32_t id = TakeNextObjectId(&document.counter);
            std::unique_ptr<CDurationChunk> chunk;
            if (rest)
                chunk = std::make_unique<CRestChunk>(id, value, dots);
            else
                chunk = std::make_unique<CStemChunk>(id, value, dots);
            ASSERT_TRUE(chunk->AttachToVerticalEvent(added));
            CDurationChunk* placed = chunk.release();
            if (beam) {
                ASSERT_TRUE(beam->AddStem(placed));
            }
            if (closes)
                beam = nullptr;
        }
    }

    void Finish() { document.score->FinishRecognition(TRecognitionFinish{}, nullptr); }
    CSystemManager& Grid() { return *document.Grid(); }

    CGridTestDocument document;
};

TEST_F(UnprintedMeter, TheMeasuresGiveTheMeterOrLeaveNone) {
    struct Case {
        const char* name;
        std::vector<std::string> measures;
        int32_t numerator; // 0: the evidence is not clear and no meter is given
        int32_t denominator;
    };
    const Case cases[] = {
        {"three quarters", {"q q q", "[e e] q q", "h q", "q h", "rw"}, 3, 4},
        {"two dotted quarters", {"[e e e] q.", "q e [e e e]", "q. q.", "[e e e] [e e e]", "rw"}, 6, 8},
        {"two quarters", {"q q", "[e e] q", "h", "q rq"}, 2, 4},
        {"four quarters, one bar a whole rest", {"w", "rw", "h h", "q q h"}, 4, 4},
        {"one dotted quarter", {"[e e e]", "q e", "q.", "e q"}, 3, 8},
        {"a bar one beat short stays a minority", {"q q q", "q q", "h q", "q q q", "[e e] h"}, 3, 4},
        {"lengths that disagree", {"q q q", "q q", "h h", "q q q", "q", "w"}, 0, 0},
        {"one bar is too few", {"q q q"}, 0, 0},
        // Where the grouping does not tell, the bars still have their length: the simple meter holds it.
        {"three beats that do not show their grouping", {"h.", "h.", "h.", "h.", "rw"}, 3, 4},
        {"a few compound-looking cues do not make 6/8", {"e q e q", "e q e q", "e q e q"}, 3, 4},
        {"three closing bars of quarter, eighth, dotted quarter", {"q e q.", "q e q.", "q e q.", "rw"}, 3, 4},
        {"six quarters are not read simply", {"h h h", "h. h.", "q q q q q q"}, 0, 0},
        {"five eighths fit no plain meter", {"q q e", "h e", "q. q", "q q e"}, 0, 0},
        {"only rests", {"rw", "rw", "rh", "rw"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document.score = std::make_unique<CScore>();
        document.score->SetDocument(&document);
        Build(c.measures);
        Finish();
        const int columns = Grid().GetSystemCount();
        const CTimeSignatureChunk* time = Grid().GetSystem(0)->GetTimeSignature();
        if (c.numerator == 0) {
            for (int column = 0; column < columns; ++column)
                EXPECT_EQ(Grid().GetSystem(column)->GetTimeSignature(), nullptr);
            continue;
        }
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->GetNumerator(), c.numerator);
        EXPECT_EQ(time->GetDenominator(), c.denominator);
        // The page shows no time signature: neither does the score, nor a courtesy one anywhere.
        EXPECT_TRUE(time->IsHidden());
        EXPECT_EQ(time->GetDisplayStyle(), 0);
        EXPECT_EQ(time->GetSystems().size(), size_t(columns));
        // Every measure takes the meter's length; a whole rest fills it.
        const int64_t length = int64_t(kWhole) * c.numerator / c.denominator;
        for (int column = 0; column < columns; ++column)
            EXPECT_EQ(document.Measure(column, 0)->GetMeasureDuration(), length) << column;
        if (c.measures.back() == "rw") {
            const CMeasure* rest = document.Measure(columns - 1, 0);
            EXPECT_EQ(rest->GetFilledDuration(), length);
            EXPECT_FALSE(rest->HasDurationError());
        }
    }
}

// A printed meter stays, and only the columns before a part's first time signature give evidence: the bars
// after a recognised 2/4 do not outvote the 3/4 bars before it, and keep their meter.
TEST_F(UnprintedMeter, OnlyColumnsWithoutAMeterCount) {
    Build({"q q q", "q h", "[e e] q q", "q q", "q q", "q q", "q q", "q q"});
    COperationTransaction direct(&document, nullptr, &document.counter);
    const CTimeSignatureChunk* printed = Grid().GetSystem(3)->SetTimeSignature(&direct, 2, 4);
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(CMeterEvidence(Grid()).GetVotingColumns(), 3);
    Finish();
    const CTimeSignatureChunk* time = Grid().GetSystem(0)->GetTimeSignature();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetNumerator(), 3);
    EXPECT_EQ(time->GetSystems().size(), 3u);
    EXPECT_EQ(Grid().GetSystem(3)->GetTimeSignature(), printed);
    EXPECT_FALSE(printed->IsHidden());

    document.score = std::make_unique<CScore>();
    document.score->SetDocument(&document);
    Build({"q q", "q q q", "q q q", "q q q", "q q q"});
    ASSERT_NE(Grid().GetSystem(0)->SetTimeSignature(&direct, 2, 4), nullptr);
    Finish();
    time = Grid().GetSystem(0)->GetTimeSignature();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetNumerator(), 2);
    EXPECT_FALSE(time->IsHidden());
    EXPECT_EQ(time->GetSystems().size(), 5u);
}

// Two staves: a column's length is the one most of its measures fill, so a bass of dotted quarters and a
// melody of beamed eighths give 6/8 together.
TEST_F(UnprintedMeter, StavesOfAColumnVoteTogether) {
    document.AddPart(1, 2, 4);
    const char* upper[] = {"[e e e] [e e e]", "q e [e e e]", "[e e e] q.", "q. q."};
    for (int column = 0; column < 4; ++column) {
        Fill(*document.Measure(column, 0), upper[column]);
        Fill(*document.Measure(column, 1), "q. q.");
    }
    Finish();
    const CTimeSignatureChunk* time = Grid().GetSystem(0)->GetTimeSignature();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetNumerator(), 6);
    EXPECT_EQ(time->GetDenominator(), 8);
}

// A page of one or two bars has too few columns for a majority, yet several staves that fill one length
// together say as much: a lone column decides where nearly all of its staves agree, and not where only some
// do. Each case lists its columns, each column its staves' rhythms ("" for an empty measure).
TEST_F(UnprintedMeter, ALoneColumnDecidesWhereItsStavesAgree) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> columns;
        int32_t numerator; // 0: nothing is decided
    };
    const Case cases[] = {
        {"four staves of three quarters", {{"q q q", "[e e] q q", "h q", "q h"}}, 3},
        {"four of five staves, the next column misread",
         {{"q q q", "[e e] q q", "h q", "q h", "q q q q"}, {"q q q", "w", "h", "q q q q", "h h."}},
         3},
        {"two staves are too few", {{"q q q", "h q"}}, 0},
        {"three of five staves are no clear majority", {{"q q q", "h q", "q h", "h h", "q q"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document.score = std::make_unique<CScore>();
        document.score->SetDocument(&document);
        const int staves = int(c.columns.front().size());
        document.AddPart(1, staves, int(c.columns.size()));
        for (size_t column = 0; column < c.columns.size(); ++column) {
            for (int staff = 0; staff < staves; ++staff)
                Fill(*document.Measure(int(column), staff), c.columns[column][size_t(staff)]);
        }
        Finish();
        const CTimeSignatureChunk* time = Grid().GetSystem(0)->GetTimeSignature();
        if (c.numerator == 0) {
            EXPECT_EQ(time, nullptr);
            continue;
        }
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->GetNumerator(), c.numerator);
        EXPECT_EQ(time->GetDenominator(), 4);
        EXPECT_TRUE(time->IsHidden());
    }
}

} // namespace
