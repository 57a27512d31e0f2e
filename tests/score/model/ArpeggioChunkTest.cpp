// Arpeggios: the record and its golden bytes, the notes they cover alone and in a chain across two staves,
// the end drags, the roll length along the chain, deletion, connection and paste with undo, the events of a
// chain moving together, the hit box, and loading with links that do not agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/OpArpeggio.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

constexpr int32_t OwnStep(int32_t step) {
    return 0x88000 + step;
}

std::vector<uint8_t> Bytes(const CZudWriter& writer) {
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

std::vector<uint8_t> RecordOf(CChunk& chunk) {
    CZudWriter writer;
    chunk.Save(writer, false);
    return Bytes(writer);
}

std::vector<int32_t> Words(const std::vector<CNoteChunk*>& notes) {
    std::vector<int32_t> words;
    for (const CNoteChunk* note : notes)
        words.push_back(note->GetPositionWord());
    std::sort(words.begin(), words.end());
    return words;
}

// Two staves (treble above bass) in two systems; events with chords are added to their measures.
class Arpeggios : public ::testing::Test {
protected:
    Arpeggios() {
        document.AddPart(90000, 2, 2);
        history.SetOwner(&document);
    }

    CVerticalEventChunk* AddEvent(int column, int row, int32_t position) {
        auto event = std::make_unique<CVerticalEventChunk>(++document.counter);
        event->SetMeasurePosition(position);
        CVerticalEventChunk* added = event.get();
        EXPECT_TRUE(document.Measure(column, row)->AddChunk(event.release()));
        return added;
    }
    // A chord with a head on each staff step.
    CStemChunk* AddChord(CVerticalEventChunk* event, std::initializer_list<int32_t> steps) {
        auto chord = std::make_unique<CStemChunk>(++document.counter, 4, 0);
        for (int32_t step : steps)
            chord->CreateNote(++document.counter)->SetPosition(OwnStep(step), true);
        chord->SortNotes();
        CStemChunk* added = chord.get();
        int32_t voice = -1;
        EXPECT_TRUE(event->TakeVoiceChunk(chord.release(), voice));
        return added;
    }
    // An event with a chord at the same position on both staves of a column, each with an arpeggio, the
    // treble one linked above the bass one.
    void BuildChain(int column = 0) {
        treble = AddEvent(column, 0, 0x2000);
        AddChord(treble, {2, 4, 6});
        bass = AddEvent(column, 1, 0x2000);
        AddChord(bass, {0, 3, 5});
        transaction.Begin(44118);
        upper = CArpeggioChunk::InsertArpeggio(&transaction, treble, 0);
        lower = CArpeggioChunk::InsertArpeggio(&transaction, bass, 0);
        ASSERT_NE(upper, nullptr);
        ASSERT_NE(lower, nullptr);
        upper->SetRangeWithUndo(&transaction, OwnStep(6), OwnStep(4));
        lower->SetRangeWithUndo(&transaction, OwnStep(3), OwnStep(0));
        EXPECT_TRUE(upper->ConnectWithUndo(&transaction, lower));
        transaction.End();
    }

    // The layout pools outlive the symbols, which give their records back when they die.
    CChunkHitRectPool hits;
    CChunkPlacementPool placements;
    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    CVerticalEventChunk* treble = nullptr;
    CVerticalEventChunk* bass = nullptr;
    CArpeggioChunk* upper = nullptr;
    CArpeggioChunk* lower = nullptr;
};

} // namespace

TEST(ArpeggioRecord, NewArpeggioMatchesTheGoldenBytesAndReadsBack) {
    CVerticalEventChunk event(7);
    ASSERT_TRUE(CreateArpeggio(&event, 20, 0));
    CArpeggioChunk* arpeggio = event.GetArpeggio();
    ASSERT_NE(arpeggio, nullptr);
    EXPECT_EQ(event.FindChildById(20), arpeggio);
    const std::vector<uint8_t> golden = {0x61, 0x72, 0x70, 0x67, 0x00, 0x20, 0x00, 0x00, 0x00, 0x14, 0x00,
                                         0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x20};
    EXPECT_EQ(RecordOf(*arpeggio), golden);
    // A second arpeggio is refused: the event holds one.
    EXPECT_FALSE(CreateArpeggio(&event, 21, 1));

    // Direction, limits and a roll length of 128 come back from the record.
    arpeggio->SetRange(OwnStep(9), OwnStep(-2));
    arpeggio->SetRollLength(128);
    std::vector<uint8_t> record = RecordOf(*arpeggio);
    CZudWriter stream;
    stream.WriteU32(CScoreFile::kMagic);
    stream.WriteU16(CScoreFile::kVersion);
    for (uint8_t byte : record)
        stream.WriteU8(byte);
    CZudReader reader(stream, nullptr);
    reader.ReadHeader();
    ScoreObjectList list;
    ASSERT_TRUE(ReadScoreObjectList(list, reader));
    ASSERT_EQ(list.size(), 1u);
    std::unique_ptr<CArpeggioChunk> back(dynamic_cast<CArpeggioChunk*>(list.front()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetRollLength(), 128);
    EXPECT_EQ(back->GetTop(), OwnStep(9));
    EXPECT_EQ(back->GetBottom(), OwnStep(-2));
    EXPECT_EQ(back->GetPendingOwnerId(), 7);
    EXPECT_EQ(back->GetOwner(), nullptr);
}

TEST(ArpeggioChain, ALoopEndsEveryWalkAndIsCutAfterLoading) {
    CArpeggioChunk a(1);
    CArpeggioChunk b(2);
    // Links as a corrupt file could leave them: each is the other's upper and lower neighbour.
    a.ConnectTo(&b, false);
    a.SetUpper(&b, false);
    b.ConnectTo(&a, false);
    b.SetUpper(&a, false);
    EXPECT_EQ(a.GetChain().size(), 2u);
    b.SetRollLength(64);
    EXPECT_EQ(a.GetRollLength(), 64);
    a.Select();
    EXPECT_TRUE(b.IsSelected());
    a.Update();
    EXPECT_EQ(a.GetUpper(), nullptr);
    EXPECT_EQ(b.GetLower(), nullptr);
    EXPECT_EQ(a.GetChainFirst(), &a);
    EXPECT_EQ(a.GetChainLast(), &b);
}

TEST_F(Arpeggios, CoverEveryNoteThenTheirRangeAndAChainItsStaves) {
    CVerticalEventChunk* event = AddEvent(0, 0, 0x2000);
    AddChord(event, {0, 2, 4});
    AddChord(event, {7, 9});
    CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(&transaction, event, 0);
    ASSERT_NE(arpeggio, nullptr);
    EXPECT_EQ(Words(arpeggio->GetCoveredNotes()),
              (std::vector<int32_t>{OwnStep(0), OwnStep(2), OwnStep(4), OwnStep(7), OwnStep(9)}));
    EXPECT_EQ(arpeggio->GetEffectiveTop(), OwnStep(9));
    EXPECT_EQ(arpeggio->GetEffectiveBottom(), OwnStep(0));
    arpeggio->SetRange(OwnStep(7), OwnStep(2));
    EXPECT_EQ(Words(arpeggio->GetCoveredNotes()), (std::vector<int32_t>{OwnStep(2), OwnStep(4), OwnStep(7)}));
    EXPECT_EQ(arpeggio->GetChainTopNote()->GetPositionWord(), OwnStep(9));
    EXPECT_EQ(arpeggio->GetChainBottomNote()->GetPositionWord(), OwnStep(0));

    // In a chain the upper member covers down to its staff's bottom and the lower from its staff's top.
    BuildChain(1);
    EXPECT_EQ(Words(upper->GetCoveredNotes()), (std::vector<int32_t>{OwnStep(2), OwnStep(4), OwnStep(6)}));
    EXPECT_EQ(Words(lower->GetCoveredNotes()), (std::vector<int32_t>{OwnStep(0), OwnStep(3), OwnStep(5)}));
    EXPECT_EQ(upper->GetChainLast(), lower);
    EXPECT_EQ(lower->GetChainFirst(), upper);
    EXPECT_EQ(lower->GetChainTopNote()->GetPositionWord(), OwnStep(6));
    EXPECT_EQ(upper->GetChainBottomNote()->GetPositionWord(), OwnStep(0));
}

TEST_F(Arpeggios, LowestAndHighestArpeggiatedNotesOfAChord) {
    CVerticalEventChunk* event = AddEvent(0, 0, 0x2000);
    CStemChunk* low = AddChord(event, {0, 2, 4});
    CStemChunk* high = AddChord(event, {7, 9});
    // No arpeggio, no arpeggiated note.
    EXPECT_EQ(low->GetLowestArpeggiatedNote(), nullptr);
    EXPECT_EQ(low->GetHighestArpeggiatedNote(), nullptr);
    CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(&transaction, event, 0);
    ASSERT_NE(arpeggio, nullptr);
    auto word = [](const CNoteChunk* head) { return head ? head->GetPositionWord() : -1; };
    // Open limits: every head of each chord.
    EXPECT_EQ(word(low->GetLowestArpeggiatedNote()), OwnStep(0));
    EXPECT_EQ(word(low->GetHighestArpeggiatedNote()), OwnStep(4));
    EXPECT_EQ(word(high->GetLowestArpeggiatedNote()), OwnStep(7));
    EXPECT_EQ(word(high->GetHighestArpeggiatedNote()), OwnStep(9));
    // Limits on the heads themselves count as inside; a chord with no head inside answers null.
    arpeggio->SetRange(OwnStep(4), OwnStep(2));
    EXPECT_EQ(word(low->GetLowestArpeggiatedNote()), OwnStep(2));
    EXPECT_EQ(word(low->GetHighestArpeggiatedNote()), OwnStep(4));
    EXPECT_EQ(high->GetLowestArpeggiatedNote(), nullptr);
    EXPECT_EQ(high->GetHighestArpeggiatedNote(), nullptr);
    // A chord in no event has no arpeggio.
    CStemChunk loose(++document.counter, 4, 0);
    loose.CreateNote(++document.counter)->SetPosition(OwnStep(3), true);
    EXPECT_EQ(loose.GetLowestArpeggiatedNote(), nullptr);
}

TEST_F(Arpeggios, EndDragsAndTheRollLengthAlongTheChain) {
    BuildChain();
    std::vector<int32_t> records;
    upper->BuildHitRect(hits, 5000, 609, records);
    std::vector<int32_t> handles;
    upper->PlaceInStaffLine(placements, handles, hits.GetRecord(records[0]));
    // The first member has only the top handle, the last only the bottom one.
    ASSERT_EQ(handles.size(), 1u);
    CChunkPlacement* top = placements.GetRecord(handles[0]);
    EXPECT_EQ(top->GetPoint(), CArpeggioChunk::kHandleTop);
    EXPECT_EQ(top->GetY(), OwnStep(6) * 256);

    // Dragging the top end below the bottom end makes both ends the dragged position.
    transaction.Begin(0);
    upper->HandleEditAction(top, 0, OwnStep(1) << 8, &transaction);
    transaction.End();
    EXPECT_EQ(upper->GetTop(), OwnStep(1));
    EXPECT_EQ(upper->GetBottom(), OwnStep(1));
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(upper->GetTop(), OwnStep(6));
    EXPECT_EQ(upper->GetBottom(), OwnStep(4));

    transaction.Begin(0);
    lower->SetPropertyWithUndo(&transaction, 96);
    transaction.End();
    EXPECT_EQ(upper->GetRollLength(), 96);
    EXPECT_EQ(lower->GetRollLength(), 96);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(upper->GetRollLength(), CArpeggioChunk::kDefaultRollLength);
}

TEST_F(Arpeggios, DeletingOneMemberDeletesTheChainAndUndoRestoresIt) {
    BuildChain();
    const int32_t upperId = upper->GetId();
    const int32_t lowerId = lower->GetId();
    transaction.Begin(0);
    lower->SetPropertyWithUndo(&transaction, 128);
    transaction.End();

    EXPECT_TRUE(lower->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(treble->GetArpeggio(), nullptr);
    EXPECT_EQ(bass->GetArpeggio(), nullptr);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(history.Undo(), 1);
        CArpeggioChunk* a = treble->GetArpeggio();
        CArpeggioChunk* b = bass->GetArpeggio();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->GetId(), upperId);
        EXPECT_EQ(b->GetId(), lowerId);
        EXPECT_EQ(a->GetLower(), b);
        EXPECT_EQ(b->GetUpper(), a);
        EXPECT_EQ(a->GetTop(), OwnStep(6));
        EXPECT_EQ(a->GetBottom(), OwnStep(4));
        EXPECT_EQ(b->GetTop(), OwnStep(3));
        EXPECT_EQ(b->GetBottom(), OwnStep(0));
        EXPECT_EQ(a->GetRollLength(), 128);
        EXPECT_EQ(b->GetRollLength(), 128);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(treble->GetArpeggio(), nullptr);
        EXPECT_EQ(bass->GetArpeggio(), nullptr);
    }
}

TEST_F(Arpeggios, ConnectingAcrossSystemsFailsAndUndoingAConnectUnlinksBoth) {
    BuildChain();
    CVerticalEventChunk* other = AddEvent(1, 1, 0x2000);
    AddChord(other, {4});
    CArpeggioChunk* far = CArpeggioChunk::InsertArpeggio(&transaction, other, 1);
    ASSERT_NE(far, nullptr);
    transaction.Begin(0);
    lower->DisconnectWithUndo(&transaction, upper);
    EXPECT_FALSE(upper->ConnectWithUndo(&transaction, far));
    transaction.End();
    EXPECT_EQ(upper->GetLower(), nullptr);
    EXPECT_EQ(far->GetUpper(), nullptr);
    EXPECT_EQ(lower->GetUpper(), nullptr);
    // Without a history the plain path refuses in the same way.
    EXPECT_FALSE(ConnectArpeggios(upper, far, true));

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(upper->GetLower(), lower);
    EXPECT_EQ(lower->GetUpper(), upper);
    // The inverse of a connect unlinks both sides.
    COpArpeggioConnect connect(upper, lower, true);
    connect.SetDocument(&document);
    std::unique_ptr<COperation> inverse = connect.CreateInverse();
    ASSERT_TRUE(inverse->Execute());
    EXPECT_EQ(upper->GetLower(), nullptr);
    EXPECT_EQ(lower->GetUpper(), nullptr);
}

TEST_F(Arpeggios, TheEventsOfAChainMoveTogether) {
    BuildChain();
    // A neighbour close to the right of the bass event limits the whole chain.
    CVerticalEventChunk* next = AddEvent(0, 1, 0x2400);
    AddChord(next, {2});
    int32_t adjusted = 0;
    EXPECT_FALSE(treble->CheckPosition(0x2600, adjusted));
    EXPECT_EQ(adjusted, 0x2000);
    EXPECT_TRUE(treble->CheckPosition(0x1800, adjusted));

    transaction.Begin(0);
    treble->SetPositionWithUndo(&transaction, 0x1800);
    transaction.End();
    EXPECT_EQ(treble->GetPosition(), 0x1800);
    EXPECT_EQ(bass->GetPosition(), 0x1800);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(treble->GetPosition(), 0x2000);
    EXPECT_EQ(bass->GetPosition(), 0x2000);
}

TEST_F(Arpeggios, HitBoxStandsLeftOfTheEventPastItsAccidentals) {
    BuildChain();
    CChunkHitRectPool& pool = hits;
    std::vector<int32_t> records;
    lower->BuildHitRect(pool, 5000, 609, records);
    ASSERT_EQ(records.size(), 1u);
    const CChunkHitRect* box = pool.GetRecord(records[0]);
    // w = 609 × 9 / 8 = 685; without accidentals d = 2 and the box moves w × 2 / 4 = 342 left.
    EXPECT_EQ(box->GetX2(), 5000 - 342);
    EXPECT_EQ(box->GetX1(), 5000 - 342 - 685);
    EXPECT_EQ(box->GetAnchor(), 5000 - 342);
    EXPECT_EQ(box->GetY1(), (OwnStep(0) - 1) * 256);
    EXPECT_EQ(box->GetY2(), (OwnStep(3) + 1) * 256);

    // An arpeggio without limits and a top of 0x7FFFFFFF stands at its notes; no product overflows.
    CVerticalEventChunk* event = AddEvent(1, 0, 0x3000);
    AddChord(event, {1, 5});
    CArpeggioChunk* open = CArpeggioChunk::InsertArpeggio(&transaction, event, 0);
    ASSERT_NE(open, nullptr);
    records.clear();
    open->BuildHitRect(pool, 0, 609, records);
    box = pool.GetRecord(records[0]);
    EXPECT_EQ(box->GetY1(), (OwnStep(1) - 1) * 256);
    EXPECT_EQ(box->GetY2(), (OwnStep(5) + 1) * 256);
}

TEST_F(Arpeggios, PastedChainKeepsRangeRollLengthAndLink) {
    BuildChain();
    CVerticalEventChunk* targetTreble = AddEvent(1, 0, 0x2000);
    CVerticalEventChunk* targetBass = AddEvent(1, 1, 0x2000);
    PasteMap pasteMap;
    transaction.Begin(0);
    upper->PasteCopy(targetTreble, &transaction, pasteMap);
    lower->PasteCopy(targetBass, &transaction, pasteMap);
    transaction.End();
    CArpeggioChunk* a = targetTreble->GetArpeggio();
    CArpeggioChunk* b = targetBass->GetArpeggio();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pasteMap.FindCopy(upper->GetId()), a);
    EXPECT_EQ(a->GetLower(), b);
    EXPECT_EQ(a->GetTop(), OwnStep(6));
    EXPECT_EQ(b->GetBottom(), OwnStep(0));
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(targetTreble->GetArpeggio(), nullptr);
    EXPECT_EQ(targetBass->GetArpeggio(), nullptr);
}

TEST_F(Arpeggios, ScoreRoundTripIsByteExactAndKeepsOnlyAgreeingLinks) {
    BuildChain();
    CZudWriter writer;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, writer, false));
    const std::vector<uint8_t> saved = Bytes(writer);

    auto load = [](const std::vector<uint8_t>& bytes, CGridTestDocument& target, CScore& loaded) {
        CZudWriter stream;
        for (uint8_t byte : bytes)
            stream.WriteU8(byte);
        CZudReader reader(stream, &target);
        return CScoreFile::LoadZud(loaded, &target, reader).ok;
    };
    auto arpeggioOf = [](CScore& score, int row) -> CArpeggioChunk* {
        CMeasure* measure = score.GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasure(row);
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i)))
                return event->GetArpeggio();
        }
        return nullptr;
    };
    {
        CGridTestDocument target;
        CScore loaded;
        ASSERT_TRUE(load(saved, target, loaded));
        CArpeggioChunk* a = arpeggioOf(loaded, 0);
        CArpeggioChunk* b = arpeggioOf(loaded, 1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->GetLower(), b);
        EXPECT_EQ(b->GetUpper(), a);
        EXPECT_EQ(a->GetTop(), OwnStep(6));
        CZudWriter again;
        ASSERT_TRUE(CScoreFile::SaveZud(loaded, again, false));
        CGridTestDocument second;
        CScore reloaded;
        ASSERT_TRUE(load(Bytes(again), second, reloaded));
        CZudWriter third;
        ASSERT_TRUE(CScoreFile::SaveZud(reloaded, third, false));
        EXPECT_EQ(Bytes(third), Bytes(again));
    }

    // Corrupt the links: the lower record names a stranger as upper, so neither side keeps the link; then
    // the upper names itself and its owner names another event, so no event takes it.
    auto find = [&saved](uint32_t id) {
        const uint8_t tag[] = {'a', 'r', 'p', 'g'};
        for (size_t i = 0; i + 14 < saved.size(); ++i) {
            if (std::equal(tag, tag + 4, saved.begin() + std::ptrdiff_t(i)) &&
                ((uint32_t(saved[i + 6]) << 24) | (uint32_t(saved[i + 7]) << 16) |
                 (uint32_t(saved[i + 8]) << 8) | saved[i + 9]) == id)
                return i;
        }
        return size_t(0);
    };
    const size_t upperAt = find(uint32_t(upper->GetId()));
    const size_t lowerAt = find(uint32_t(lower->GetId()));
    ASSERT_NE(upperAt, 0u);
    ASSERT_NE(lowerAt, 0u);
    std::vector<uint8_t> broken = saved;
    broken[lowerAt + 17] ^= 0x55; // the lower record's upper id
    {
        CGridTestDocument target;
        CScore loaded;
        ASSERT_TRUE(load(broken, target, loaded));
        CArpeggioChunk* a = arpeggioOf(loaded, 0);
        CArpeggioChunk* b = arpeggioOf(loaded, 1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->GetLower(), nullptr);
        EXPECT_EQ(b->GetUpper(), nullptr);
    }
    broken = saved;
    for (int k = 0; k < 4; ++k) {
        broken[upperAt + 14 + size_t(k)] = broken[upperAt + 6 + size_t(k)]; // upper id := own id
        broken[upperAt + 10 + size_t(k)] ^= 0x11;                           // owner id of nobody
    }
    {
        CGridTestDocument target;
        CScore loaded;
        ASSERT_TRUE(load(broken, target, loaded));
        EXPECT_EQ(arpeggioOf(loaded, 0), nullptr);
        CArpeggioChunk* b = arpeggioOf(loaded, 1);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetUpper(), nullptr);
    }
}
