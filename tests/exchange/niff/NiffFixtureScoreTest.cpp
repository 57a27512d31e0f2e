// The NIFF fixture score itself: what it holds, that every measure is full, and that it is laid out with the
// line break where the tie and the slur cross it.

#include <gtest/gtest.h>

#include <string>

#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/TextChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "tests/exchange/niff/NiffFixtureScore.h"

namespace {

// Finds the printed line through the measure's column. A null argument gives nullptr, so a
// comparison with a real line fails as an expectation instead of crashing the test.
const CSystemLine* LineOf(const CPart* part, const CMeasure* measure) {
    return measure ? part->FindPrintedSystemOf(measure->GetSystem()) : nullptr;
}
const CSystemLine* LineOf(const CPart* part, const CMeasureChunk* chunk) {
    return chunk ? LineOf(part, chunk->GetMeasure()) : nullptr;
}
// A note reaches its measure through its stem, so a note without a stem also gives nullptr.
const CSystemLine* LineOf(const CPart* part, const CNoteChunk* note) {
    return note && note->GetStem() ? LineOf(part, note->GetStem()->GetMeasure()) : nullptr;
}

// Prints the stored numbers unchanged, so the C sign reads "4/0" and cut time "2/0", distinct from
// the written-out "4/4".
std::string MeterText(const CSystem* system) {
    const CTimeSignatureChunk* time = system->GetTimeSignature();
    if (!time)
        return "none";
    return std::to_string(time->GetNumerator()) + "/" + std::to_string(time->GetDenominator());
}

class NiffFixtureScoreTest : public ::testing::Test {
protected:
    CNiffFixtureScore fixture;
    // Bound to the member above, so it must stay declared after it. gtest makes a new fixture
    // object per test, so each test gets a freshly built score.
    const CNiffFixtureHandles& h = fixture.handles;
};

TEST_F(NiffFixtureScoreTest, HoldsAGrandStaffPartAndAOneStaffPart) {
    // The counts are asserted, not just expected, because the lines below index staves and columns
    // by number.
    ASSERT_EQ(fixture.score->GetPartCount(), 2);
    const CSystemManager* piano = h.piano->GetSystemManager();
    const CSystemManager* voice = h.voice->GetSystemManager();
    ASSERT_EQ(piano->GetStaffCount(), 2);
    ASSERT_EQ(voice->GetStaffCount(), 1);
    EXPECT_EQ(piano->GetSystemCount(), CNiffFixtureScore::kPianoColumns);
    EXPECT_EQ(voice->GetSystemCount(), CNiffFixtureScore::kVoiceColumns);
    EXPECT_TRUE(piano->GetStaff(0)->GetGroupFlags() & CStaff::GroupBraceStart);
    EXPECT_TRUE(piano->GetStaff(1)->GetGroupFlags() & CStaff::GroupBraceEnd);
    EXPECT_EQ(piano->GetStaff(0)->GetInstrumentIndex(), 0);
    EXPECT_EQ(piano->GetStaff(1)->GetInstrumentIndex(), 0);
    EXPECT_EQ(voice->GetStaff(0)->GetInstrumentIndex(), 1);
    EXPECT_EQ(fixture.score->GetInstrumentTable().GetCount(), 2);

    // A star marks a column that owns its signature; the others show a propagated one. Columns 0,
    // 3 and 5 have stars, and each entry ends in a space, the last one included.
    std::string meters;
    for (int c = 0; c < piano->GetSystemCount(); ++c)
        meters +=
            MeterText(piano->GetSystem(c)) + (piano->GetSystem(c)->OwnsTimeSignature() ? "*" : "") + " ";
    EXPECT_EQ(meters, "4/0* 4/0 4/0 3/4* 3/4 2/0* 2/0 2/0 ");
    EXPECT_EQ(MeterText(voice->GetSystem(0)), "4/4");
    EXPECT_EQ(MeterText(voice->GetSystem(1)), "4/4");
    ASSERT_NE(h.keyChange, nullptr);
    EXPECT_EQ(h.keyChange->GetCount(), 1);
    EXPECT_EQ(h.keyChange->GetKind(), CKeySignatureChunk::kSharps);
    ASSERT_NE(h.clefChange, nullptr);
    EXPECT_EQ(h.clefChange->GetPosition(), CNiffFixtureScore::kClefChangePosition);
}

TEST_F(NiffFixtureScoreTest, HoldsTheNotableSymbols) {
    EXPECT_EQ(h.dottedChord->GetNoteCount(), 2);
    EXPECT_EQ(h.dottedChord->GetDots(), 1);
    EXPECT_FALSE(h.sixteenthUp->IsBeamed());
    EXPECT_FALSE(h.sixteenthUp->IsStemDown());
    EXPECT_TRUE(h.sixteenthDown->IsStemDown());
    EXPECT_EQ(h.sixteenthBeam->GetStems().size(), 2u);
    EXPECT_EQ(h.eighthBeam->GetStems().size(), 4u);
    ASSERT_NE(h.triplet, nullptr);
    // Three chunks show that the tuplet's position range caught its own eighths and neither the
    // beamed notes before it nor the graces after it.
    EXPECT_EQ(h.triplet->GetChunks().size(), 3u);
    EXPECT_TRUE(h.graces[0]->GetVerticalEvent()->IsGrace());
    EXPECT_TRUE(h.graces[1]->GetVerticalEvent()->IsGrace());
    EXPECT_FALSE(h.graceMain->GetVerticalEvent()->IsGrace());
    EXPECT_EQ(h.wholeChord->GetNoteCount(), 2);
    EXPECT_EQ(h.parenthesisedSharp->GetAccidentalFlags(), 0x84);
    EXPECT_EQ(h.tieWithinSystem->GetStartNote(), h.firstQuarters[2]->GetNoteAt(0));
    EXPECT_EQ(h.tieWithinSystem->GetEndNote(), h.firstQuarters[3]->GetNoteAt(0));
    for (int i = 0; i < 4; ++i) {
        const CVeLyric lyric = h.lyricEvents[size_t(i)]->GetLyric(0);
        EXPECT_EQ(lyric.GetText(), CNiffFixtureScore::kSyllables[i]);
        EXPECT_EQ(lyric.GetSeparator(), i < 3 ? '-' : ' ');
    }
    ASSERT_NE(h.threeLineText, nullptr);
    EXPECT_EQ(h.threeLineText->GetTextData().GetLineCount(), 3);
    EXPECT_EQ(h.fingering->GetTag(), MakeTag("fing"));
    // The handles have unrelated types, so they are gathered as untyped pointers; only their
    // presence is checked.
    const void* marks[] = {h.hairpin,  h.octaveLine, h.trill,   h.writtenCrescendo, h.accelerando,
                           h.dynamicP, h.sfz,        h.allegro, h.metronome,        h.pedal,
                           h.breath,   h.segno,      h.daCapo};
    for (const void* mark : marks)
        EXPECT_NE(mark, nullptr);
    EXPECT_EQ(h.firstEndingStart->GetEndingMask(), 1);
    // Mask 2 is the bit for the second ending. The next line checks that this same barline also
    // ends the first.
    EXPECT_EQ(h.secondEndingStart->GetEndingMask(), 2);
    EXPECT_TRUE(h.secondEndingStart->GetEndingEnd());
    EXPECT_TRUE(h.secondEndingEnd->GetEndingEnd());
}

// Voice 0 of each measure ends where its meter does: every event starts where the one before it ends (grace
// notes take their time from the chord after them) and a lone whole rest fills its measure.
TEST_F(NiffFixtureScoreTest, EveryVoiceFillsItsMeasure) {
    for (const CPart* part : {h.piano, h.voice}) {
        const CSystemManager* grid = part->GetSystemManager();
        for (int c = 0; c < grid->GetSystemCount(); ++c) {
            // Taken from the column's signature, propagated or owned, and shared by all staves of
            // that column.
            const int32_t length = grid->GetSystem(c)->GetTimeSignature()->GetMeasureDuration();
            for (int s = 0; s < grid->GetStaffCount(); ++s) {
                // Names part, column and staff in failure messages, which would otherwise look the
                // same for each pass through the loops.
                SCOPED_TRACE("part " + part->GetName() + " column " + std::to_string(c) + " staff " +
                             std::to_string(s));
                const CMeasure* measure = grid->GetSystem(c)->GetMeasure(s);
                int32_t end = 0;
                int events = 0;
                // Set by a grace event and cleared by the next full one. That event's onset is not
                // compared with the running end, because the graces before it take their time from
                // it.
                bool afterGrace = false;
                for (int i = 0; i < measure->GetChunkCount(); ++i) {
                    // A measure also holds chunks that are not events, such as the clef change or
                    // marks; the cast skips them, and events with nothing in voice 0 are skipped
                    // as well.
                    const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
                    const CDurationChunk* chunk = event ? event->GetVoiceChunk(0) : nullptr;
                    if (!chunk)
                        continue;
                    if (event->IsGrace()) {
                        afterGrace = true;
                        continue;
                    }
                    if (!afterGrace) {
                        EXPECT_EQ(event->GetOnset(), end);
                    }
                    afterGrace = false;
                    ++events;
                    const bool wholeRest =
                        chunk->GetTag() == MakeTag("rest") && chunk->GetNoteValue() == CDurationChunk::kWhole;
                    // A whole rest that comes first counts as the full measure, so in column 3 it
                    // ends at the 3/4 length and not at a whole note's. Otherwise the end is onset
                    // plus duration: in column 7 the half ends where the half rest must start.
                    end = wholeRest && events == 1 ? length : event->GetOnset() + chunk->GetDuration(false);
                }
                // Also catches a measure with no event in voice 0, since the end would still be 0.
                EXPECT_EQ(end, length);
            }
        }
    }
}

TEST_F(NiffFixtureScoreTest, IsLaidOutWithTheTieAndTheSlurAcrossTheLineBreak) {
    // Page and line counts are asserted first because the pointers taken below depend on them.
    // Eight columns at four per line give the two piano lines; the voice's two columns fit on one.
    ASSERT_EQ(h.piano->GetPageCount(), 1);
    const CScorePage* page = h.piano->GetPage(0);
    ASSERT_EQ(page->GetLineCount(), 2);
    EXPECT_EQ(page->GetLine(0)->GetColumnCount(), CNiffFixtureScore::kColumnsPerLine);
    EXPECT_EQ(page->GetLine(1)->GetColumnCount(), CNiffFixtureScore::kColumnsPerLine);
    EXPECT_EQ(page->GetLine(0)->GetStaffLineCount(), 2);
    ASSERT_EQ(h.voice->GetPageCount(), 1);
    EXPECT_EQ(h.voice->GetPage(0)->GetLineCount(), 1);

    const CSystemLine* first = page->GetLine(0);
    const CSystemLine* second = page->GetLine(1);
    // The tie inside column 0 is the control case: both its notes must be on the first line, while
    // the next tie starts there and ends on the second.
    EXPECT_EQ(LineOf(h.piano, h.tieWithinSystem->GetStartNote()), first);
    EXPECT_EQ(LineOf(h.piano, h.tieWithinSystem->GetEndNote()), first);
    EXPECT_EQ(LineOf(h.piano, h.tieAcrossBreak->GetStartNote()), first);
    EXPECT_EQ(LineOf(h.piano, h.tieAcrossBreak->GetEndNote()), second);
    // The slur's ends come from positions in columns 3 and 4, so this also shows that they were
    // attached on either side of the break.
    EXPECT_EQ(LineOf(h.piano, h.slurAcrossBreak->GetStart()), first);
    EXPECT_EQ(LineOf(h.piano, h.slurAcrossBreak->GetEnd()), second);
    // The writer tells a tie across a break by its notes' hit records on different staff lines.
    const CChunkHitRect* tieStart = h.tieAcrossBreak->GetStartNote()->GetFirstHitRect();
    // Only the presence of the hit records is checked here; that the two notes are on different
    // lines was compared above.
    const CChunkHitRect* tieEnd = h.tieAcrossBreak->GetEndNote()->GetFirstHitRect();
    ASSERT_NE(tieStart, nullptr);
    ASSERT_NE(tieEnd, nullptr);
}

} // namespace
