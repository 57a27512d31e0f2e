// Odd content, made at random from a fixed seed: every export either writes a valid file or fails with a
// message, and never crashes or hangs.

#include <random>

#include "score/model/ArpeggioChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/TextChunk.h"
#include "score/model/VeLyric.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "tests/exchange/musicxml/MusicXmlTestSupport.h"

using namespace musicxml_test;

namespace {

// It adds nothing to the shared fixture; the separate name only puts the random scores in a test
// group of their own.
class MusicXmlOddContentTest : public CMusicXmlFixture {};

TEST_F(MusicXmlOddContentTest, RandomScoresGiveValidFilesOrMessages) {
    // Random timing overfills measures, which the peer reader cannot lay out; validity is what counts here.
    checkWithPeerReader = false;
    // Failing with a message is allowed for a single score, so this count keeps the test from
    // passing when nearly all exports fail.
    int written = 0;
    // The seed is put in the trace so that a failure names the score that caused it, and running
    // that seed alone builds the same score again.
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CGridTestDocument fresh;
        // Each seed works on its own score, placed in the fixture's document because the helpers
        // and Export() use that one.
        std::swap(document.score, fresh.score);
        document.score->SetDocument(&document);
        std::mt19937 random(seed);
        // Both bounds are included. Draws come from one sequence, so adding or removing a pick
        // changes everything after it for that seed. The distribution's algorithm is left to the
        // standard library, so the same seed may build different scores on different platforms.
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

        const int staves = pick(1, 3);
        const int systems = pick(1, 4);
        BuildPart(staves, systems);
        for (int row = 1; row < staves; ++row)
            document.Grid()->GetStaff(row)->SetGroupFlags(pick(0, 1) ? 0x100 : 0);
        for (int column = 0; column < systems; ++column) {
            CSystem* system = document.Grid()->GetSystem(column);
            // One system in three gets a signature, with 0 to 7 beats over 0, 1, 2, 4, 8 or 16.
            // Zero beats and a zero unit are wanted here as odd input.
            if (pick(0, 2) == 0)
                system->SetTimeSignature(nullptr, pick(0, 7), pick(0, 1) ? 0 : 1 << pick(0, 4));
            system->GetRightBarline()->SetParam(CBarlineChunk::ParamType, pick(1, 9));
            // The mask runs over the non-empty combinations of three bits. Ending starts and ends
            // are drawn independently, so an end may come without a start.
            if (pick(0, 3) == 0)
                system->GetLeftBarline()->SetEndingMask(pick(1, 7));
            system->GetRightBarline()->SetEndingEnd(pick(0, 3) == 0);
            if (pick(0, 3) == 0)
                (new CJumpChunk(++document.counter, pick(1, 12)))->AttachToBarline(system->GetRightBarline());
            for (int row = 0; row < staves; ++row) {
                CMeasure* measure = Measure(column, row);
                if (pick(0, 4) == 0)
                    measure->SetKeySignature(
                        nullptr, pick(0, 7),
                        pick(0, 1) ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats, false);
                measure->SetVisibleDirect(pick(0, 5) != 0);
                measure->SetRepeatLast(pick(0, 7) == 0);
                std::vector<CStemChunk*> chords;
                const int events = pick(0, 6);
                for (int e = 0; e < events; ++e) {
                    // Events stand 2000 apart from 500 whatever the lengths of their notes, so a
                    // bar may be overfull or nearly empty.
                    CVerticalEventChunk* event = AddEvent(measure, 500 + 2000 * e);
                    event->SetGrace(pick(0, 6) == 0);
                    if (pick(0, 2) == 0)
                        event->SetLyric(CVeLyric(pick(0, 1) ? "la" : "_", pick(0, 1) ? '-' : ' ', 0), 0);
                    const int voices = pick(1, 3);
                    // One voice in five is a rest. It skips the chord code below, so an event can
                    // consist of rests alone.
                    for (int v = 0; v < voices; ++v) {
                        if (pick(0, 4) == 0) {
                            AddRest(event, v, pick(1, 9), pick(0, 2));
                            continue;
                        }
                        std::vector<int32_t> steps;
                        // The number of heads is drawn once, in the loop's start. Steps are drawn
                        // independently, so a chord may hold the same pitch twice or be out of
                        // order.
                        for (int h = pick(1, 3); h > 0; --h)
                            steps.push_back(pick(-12, 14));
                        CStemChunk* chord = AddChord(event, v, pick(1, 9), steps, pick(0, 2));
                        CStemArticulations marks = chord->GetArticulations();
                        // About one field in ten is set, to any byte value. Tremolo strokes stop
                        // at 6 because seven marks make an export fail, which would use up the few
                        // failures allowed at the end.
                        for (int field = 0; field < CStemArticulations::FieldCount; ++field) {
                            if (pick(0, 9) == 0)
                                marks.Set(field, uint8_t(field == CStemArticulations::TremoloStrokes
                                                             ? pick(0, 6)
                                                             : pick(0, 255)));
                        }
                        chord->SetArticulations(marks);
                        chord->GetNoteAt(0)->SetAccidentalFlags(uint8_t(pick(0, 255)));
                        // Only chords of the first voice are kept, in event order, so chords[0]
                        // always lies before chords[1]. Rests are not listed, so the two need not
                        // be in neighbouring events.
                        if (v == 0)
                            chords.push_back(chord);
                    }
                }
                if (chords.size() >= 2 && pick(0, 1)) {
                    // A tie joins heads of one staff position: the later head takes the earlier one's.
                    CNoteChunk* from = chords[0]->GetNoteAt(0);
                    CNoteChunk* to = chords[1]->GetNoteAt(0);
                    to->SetPosition(from->GetPositionWord(), true);
                    CreateTie(nullptr, from, to);
                }
                // The slur ends 100 after the last event: with three events it runs from 100 to
                // 4600.
                if (events >= 2 && pick(0, 1))
                    CreateSlurWithUndo(nullptr, measure, 100, measure, 500 + 2000 * (events - 1) + 100);
                // The range from 100 to 4600 takes in the first three events, at 500, 2500 and
                // 4500, which is why three are required.
                if (events >= 3 && pick(0, 1))
                    CreateTuplet(nullptr, measure, 100, measure, 4600);
                if (chords.size() >= 2 && pick(0, 2) == 0)
                    CreateGlissando(nullptr, chords[0]->GetNoteAt(0), chords[1]->GetNoteAt(0));
                if (chords.size() >= 2 && pick(0, 2) == 0)
                    CreateTremolo(nullptr, chords[0], chords[1]);
                if (!chords.empty() && pick(0, 2) == 0) {
                    // The pointer is released only when the event has accepted the arpeggio and so
                    // owns it; otherwise it is deleted at the end of the block.
                    auto arpeggio = std::make_unique<CArpeggioChunk>(++document.counter, pick(0, 1));
                    if (arpeggio->AttachToVe(chords[0]->GetVerticalEvent()))
                        arpeggio.release();
                }
                // Spanning lines may run on into a later measure of the staff.
                CMeasure* end = Measure(pick(column, systems - 1), row);
                // The end measure is this one or a later one, but the two positions are drawn
                // independently. Within one measure a line can therefore end before it starts, or
                // have no length.
                if (pick(0, 2) == 0)
                    CreateHairpin(nullptr, measure, pick(0, 0x7FFF), end, pick(0, 0x7FFF), pick(1, 2));
                if (pick(0, 2) == 0)
                    CreateCrescendo(nullptr, measure, pick(0, 0x7FFF), end, pick(0, 0x7FFF), pick(1, 2));
                if (pick(0, 2) == 0)
                    CreateOctaveLine(nullptr, measure, pick(0, 0x7FFF), end, pick(0, 0x7FFF), pick(5, 6));
                if (pick(0, 2) == 0)
                    CreateAccelerando(nullptr, measure, pick(0, 0x7FFF), end, pick(0, 0x7FFF), pick(2, 9));
                if (pick(0, 2) == 0) {
                    auto* text = new CTextChunk(++document.counter);
                    // The text may be empty or hold an ampersand, which XML needs escaped.
                    text->SetTextData(CTextData(pick(0, 1) ? "a & b" : "", pick(0, 8)));
                    text->SetPitch(0x08800000 + pick(-20, 30) * 256);
                    text->SetMeasurePosition(pick(0, 0x7FFF));
                    // The measure owns the text once AddChunk() succeeds; when it refuses, the
                    // text must be deleted here.
                    if (!measure->AddChunk(text))
                        delete text;
                }
            }
        }
        auto root = Export();
        // A null root is an accepted result here, so it is not asserted as in the other tests; it
        // only has to come with a reason.
        if (root)
            ++written;
        else
            EXPECT_FALSE(message.empty()) << "an export that fails says why";
        // The scores are swapped back before fresh goes out of scope, so the random score is
        // destroyed with it and the fixture keeps its own.
        std::swap(document.score, fresh.score);
    }
    // Most random scores hold nothing MusicXML cannot say.
    EXPECT_GE(written, 6);
}

} // namespace
