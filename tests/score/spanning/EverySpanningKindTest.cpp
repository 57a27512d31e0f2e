// A score holding one of every spanning kind: deleting each with undo and undoing gives back the same
// symbols, and the score saves and reloads with equal structure, links and values.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/OssiaChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

// Where a chunk stands: measure index in its staff and position; loading gives the objects new ids.
std::string PlaceOf(const CMeasureChunk* chunk) {
    if (!chunk)
        return "-";
    std::ostringstream out;
    out << (chunk->GetMeasure() ? chunk->GetMeasure()->GetIndexInStaff() : -1) << "@" << chunk->GetPosition();
    return out.str();
}

std::string PlaceOf(const CDurationChunk* chord) {
    if (!chord)
        return "-";
    std::ostringstream out;
    out << PlaceOf(chord->GetVerticalEvent()) << "v" << chord->GetVoice();
    return out.str();
}

std::string PlaceOf(const CNoteChunk* head) {
    if (!head)
        return "-";
    std::ostringstream out;
    out << PlaceOf(head->GetStem()) << "p" << head->GetPositionWord();
    return out.str();
}

// One line per spanning symbol of the staff: its tag, values, pieces and anchors, sorted.
std::vector<std::string> Dump(const CStaff* staff) {
    std::vector<std::string> lines;
    for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
        const CLongChunkData* data = staff->GetLongChunk(i);
        std::ostringstream out;
        const uint32_t tag = data->GetTag();
        out << char(tag >> 24) << char(tag >> 16) << char(tag >> 8) << char(tag) << " type "
            << data->GetType() << " hidden " << data->IsHidden() << " voice " << data->GetVoice() << " base "
            << data->GetBasePitch() << " main " << data->GetMainProperty() << " p1 " << data->GetProperty(1)
            << " p2 " << data->GetProperty(2) << " name '" << data->GetUncommonName() << "' pieces "
            << data->GetPieceList().size() << " from " << PlaceOf(data->GetStart()) << " to "
            << PlaceOf(data->GetEnd()) << " anchors";
        std::vector<std::string> anchors;
        if (auto* beam = dynamic_cast<const CBeamChunkData*>(data))
            for (const CDurationChunk* chord : beam->GetStems())
                anchors.push_back(PlaceOf(chord));
        if (auto* tuplet = dynamic_cast<const CTupletChunkData*>(data))
            for (const CDurationChunk* chunk : tuplet->GetChunks())
                anchors.push_back(PlaceOf(chunk));
        if (auto* slur = dynamic_cast<const CSlurChunkData*>(data))
            for (const CDurationChunk* chord : slur->GetChords())
                anchors.push_back(PlaceOf(chord));
        if (auto* trill = dynamic_cast<const CTrillChunkData*>(data))
            for (const CDurationChunk* chord : trill->GetChords())
                anchors.push_back(PlaceOf(chord));
        if (auto* octave = dynamic_cast<const CAll8ChunkData*>(data))
            for (const CDurationChunk* chord : octave->GetChords())
                anchors.push_back(PlaceOf(chord));
        if (auto* tie = dynamic_cast<const CTieChunkData*>(data))
            anchors = {PlaceOf(tie->GetStartNote()), PlaceOf(tie->GetEndNote())};
        if (auto* glissando = dynamic_cast<const CGlissChunkData*>(data))
            anchors = {PlaceOf(glissando->GetStartNote()), PlaceOf(glissando->GetEndNote())};
        if (auto* pedal = dynamic_cast<const CLongPedalChunkData*>(data))
            for (const CLongPedalStepChunk* step : pedal->GetSteps())
                anchors.push_back(PlaceOf(step));
        if (auto* tremolo = dynamic_cast<const CLongTremoloChunkData*>(data)) {
            anchors = {PlaceOf(tremolo->GetFirstChord()), PlaceOf(tremolo->GetSecondChord())};
            for (const CStemChunk* chord : {tremolo->GetFirstChord(), tremolo->GetSecondChord()})
                anchors.push_back(chord && chord->GetTremolo() == tremolo ? "linked" : "unlinked");
        }
        for (const std::string& anchor : anchors)
            out << " " << anchor;
        lines.push_back(out.str());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class EverySpanningKind : public CSpanningTestScore {
protected:
    void SetUp() override {
        BuildGrid(4);
        history.SetOwner(&document);
        // Measure 0: two beamed eighths under a tuplet, two tied quarters; measure 1: a glissando between two
        // quarters; measure 2: two half notes in a tremolo; markers over all four.
        CStemChunk* e1 = AddChord(AddEvent(Measure(0), 0x1000), 0, 5);
        CStemChunk* e2 = AddChord(AddEvent(Measure(0), 0x2000), 0, 5);
        CBeamChunkData* beam = CreateBeamChunkData(nullptr, staff);
        ASSERT_TRUE(beam->AddStem(e1));
        ASSERT_TRUE(beam->AddStem(e2));
        ASSERT_NE(CreateTuplet(nullptr, Measure(0), 0x0800, Measure(0), 0x2800), nullptr);
        CStemChunk* q1 = AddChord(AddEvent(Measure(0), 0x4000), 0, 4);
        CStemChunk* q2 = AddChord(AddEvent(Measure(0), 0x6000), 0, 4);
        ASSERT_NE(CreateTie(nullptr, q1->GetNoteAt(0), q2->GetNoteAt(0)), nullptr);
        CStemChunk* g1 = AddChord(AddEvent(Measure(1), 0x1000), 0, 4, 0, 2);
        CStemChunk* g2 = AddChord(AddEvent(Measure(1), 0x3000), 0, 4, 0, 7);
        ASSERT_NE(CreateGlissando(nullptr, g1->GetNoteAt(0), g2->GetNoteAt(0)), nullptr);
        CStemChunk* h1 = AddChord(AddEvent(Measure(2), 0x1000), 0, 3);
        CStemChunk* h2 = AddChord(AddEvent(Measure(2), 0x5000), 0, 3);
        CLongTremoloChunkData* tremolo = CreateTremolo(nullptr, h1, h2);
        ASSERT_NE(tremolo, nullptr);
        tremolo->SetProperty(CLongTremoloChunkData::kStrokesIndex, 3);

        ASSERT_NE(CreateSlurWithUndo(nullptr, Measure(0), 0x1000, Measure(1), 0x3000), nullptr);
        ASSERT_NE(CreateTrill(nullptr, Measure(1), 0x1000, Measure(1), 0x4000), nullptr);
        CAccelerandoChunkData* ritenuto = CreateAccelerando(nullptr, Measure(0), 0x0800, Measure(2), 0x2000,
                                                            CAccelerandoChunkData::kTypeRitenuto);
        ASSERT_NE(ritenuto, nullptr);
        ritenuto->SetUncommonName("poco rit.");
        ASSERT_NE(CreateHairpin(nullptr, Measure(1), 0x2000, Measure(3), 0x1000, 1), nullptr);
        ASSERT_NE(CreateCrescendo(nullptr, Measure(2), 0x1000, Measure(3), 0x6000, 2), nullptr);
        CAll8ChunkData* octave =
            CreateOctaveLine(nullptr, Measure(0), 0x0800, Measure(1), 0x2000, CAll8ChunkData::kTypeAlta);
        ASSERT_NE(octave, nullptr);
        octave->SetVoice(0);
        ASSERT_NE(CreateOssia(nullptr, Measure(3), 0, Measure(3), 0x7FFF), nullptr);
        CLongPedalChunkData* pedal = CreateLongPedal(nullptr, 8, Measure(0), 0x1000, Measure(3), 0x4000);
        ASSERT_NE(pedal, nullptr);
        ASSERT_NE(CreateStepWithUndo(nullptr, Measure(1), 0x2000, pedal), nullptr);
        pedal->SetMainProperty(2048);
        pedal->SetHidden(true);
    }
    std::vector<uint8_t> Saved() {
        CZudWriter writer;
        EXPECT_TRUE(CScoreFile::SaveZud(*document.score, writer, false));
        return WrittenBytes(writer);
    }
    std::vector<std::string> Reloaded(const std::vector<uint8_t>& bytes) {
        CZudWriter stream;
        for (uint8_t byte : bytes)
            stream.WriteU8(byte);
        CGridTestDocument target;
        CZudReader reader(stream, &target);
        CScore loaded;
        EXPECT_TRUE(CScoreFile::LoadZud(loaded, &target, reader).ok);
        return Dump(loaded.GetPart(0)->GetSystemManager()->GetStaff(0));
    }

    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

TEST_F(EverySpanningKind, DeletedOneByOneWithUndoThenSavedAndReloaded) {
    const std::vector<std::string> original = Dump(staff);
    ASSERT_EQ(original.size(), 13u);
    for (const char* tag : {"acc-", "al8-", "bea-", "cre-", "dyn-", "gli-", "oss-", "ped-", "slu-", "tie-",
                            "tre-", "tri-", "tup-"}) {
        EXPECT_TRUE(std::any_of(original.begin(), original.end(), [tag](const std::string& line) {
            return line.rfind(tag, 0) == 0;
        })) << tag;
    }
    const std::vector<uint8_t> saved = Saved();
    EXPECT_EQ(Reloaded(saved), original);

    // Every symbol deleted in its own undo step; undoing them all gives back every symbol as it was.
    int steps = 0;
    while (staff->GetLongChunkCount() > 0 && steps < 20) {
        transaction.Begin(0);
        staff->GetLongChunk(0)->DeleteWithUndo(&transaction);
        transaction.End();
        ++steps;
    }
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    for (int i = 0; i < steps; ++i)
        history.Undo();
    EXPECT_EQ(Dump(staff), original);
    EXPECT_EQ(Reloaded(Saved()), original);
    // Redone and undone once more, the symbols survive a second round.
    for (int i = 0; i < steps; ++i)
        history.Redo();
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    for (int i = 0; i < steps; ++i)
        history.Undo();
    EXPECT_EQ(Dump(staff), original);
}

} // namespace
