// Ties: the curve's height and shape, the pieces between the two heads, the heads' links, creating, deleting,
// moving and pasting with undo, and whole-file round trips with damaged and short records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/spanning/TieChunk.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/OpLongChunkAssociate.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

// Every tie of every staff agrees with its heads and pieces: each head names the tie on its side.
void ExpectConsistentTies(const CScore& score) {
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* grid = score.GetPart(p)->GetSystemManager();
        for (int row = 0; row < grid->GetStaffCount(); ++row) {
            const CStaff* staff = grid->GetStaff(row);
            for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
                const auto* tie = dynamic_cast<const CTieChunkData*>(staff->GetLongChunk(i));
                if (!tie)
                    continue;
                EXPECT_EQ(tie->GetStaff(), staff);
                if (tie->GetStartNote()) {
                    EXPECT_EQ(tie->GetStartNote()->GetTie(1), tie);
                }
                if (tie->GetEndNote()) {
                    EXPECT_EQ(tie->GetEndNote()->GetTie(0), tie);
                }
                for (const CLongChunk* piece : tie->GetPieceList()) {
                    EXPECT_EQ(piece->GetData(), tie);
                    EXPECT_NE(piece->GetMeasure(), nullptr);
                }
            }
        }
    }
}

// Where the first tie record at or after from starts (npos when there is none): the tag followed by the
// length of a whole tie record, so that the tag table of the stream's head is passed over.
size_t FindTieRecord(const std::vector<uint8_t>& bytes, size_t from = 0) {
    const uint32_t tag = CTieChunkData::kTag;
    const uint8_t key[] = {uint8_t(tag >> 24), uint8_t(tag >> 16), uint8_t(tag >> 8), uint8_t(tag), 0, 64};
    auto found =
        std::search(bytes.begin() + std::ptrdiff_t(from), bytes.end(), std::begin(key), std::end(key));
    return found == bytes.end() ? std::string::npos : size_t(found - bytes.begin());
}

void PatchU32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(uint32_t(value) >> (24 - 8 * i));
}

class Ties : public CSpanningEditScore {
protected:
    CTieChunkData* Tie(CNoteChunk* start, CNoteChunk* end) {
        CTieChunkData* tie = CreateTie(nullptr, start, end);
        EXPECT_NE(tie, nullptr);
        return tie;
    }
    int Pieces() const {
        int count = 0;
        for (int column = 0; column < 3; ++column)
            count += CountTagged(Measure(column), CTieChunkData::kPieceTag);
        return count;
    }
};

TEST_F(Ties, CurveHeightByLengthInStaffSizes) {
    CTieChunkData tie(1);
    const int32_t s = 600;
    struct tagCase {
        int32_t length, height;
    };
    for (const tagCase& entry :
         {tagCase{s - 1, 48}, tagCase{s, 128}, tagCase{3 * s, 128}, tagCase{4 * s, 256}, tagCase{8 * s, 256},
          tagCase{10 * s, 512}, tagCase{16 * s, 512}, tagCase{17 * s, 768}}) {
        SCOPED_TRACE(entry.length);
        tie.SetBelow(false);
        EXPECT_EQ(tie.CurveHeight(s, entry.length), entry.height);
        tie.SetBelow(true);
        EXPECT_EQ(tie.CurveHeight(s, entry.length), -entry.height);
    }
    // Lengths far beyond 16 staff sizes do not overflow.
    EXPECT_EQ(tie.CurveHeight(0x7FFFFFFF, 0x7FFFFFFF), -128);
}

TEST_F(Ties, PiecesRunFromTheStartChordToTheEndChordAndShapeTheCurve) {
    CNoteChunk* a = Head(Measure(0), 0x4000, 4);
    CNoteChunk* b = Head(Measure(2), 0x2000, 4);
    CTieChunkData* tie = Tie(a, b);
    ASSERT_TRUE(tie->IsComplete());
    EXPECT_EQ(a->GetTie(1), tie);
    EXPECT_EQ(b->GetTie(0), tie);
    ASSERT_EQ(tie->GetPieceList().size(), 3u);
    EXPECT_EQ(Pieces(), 3);
    const CLongChunk* first = tie->GetFirstPiece();
    const CLongChunk* last = tie->GetLastPiece();
    EXPECT_EQ(first->GetMeasure(), Measure(0));
    EXPECT_EQ(last->GetMeasure(), Measure(2));
    EXPECT_EQ(first->GetStartX(), a->GetStem()->GetVerticalEvent()->GetX());
    EXPECT_EQ(first->GetEndX(), Measure(0)->GetWidth());
    EXPECT_EQ(last->GetStartX(), 0);
    EXPECT_EQ(last->GetEndX(), b->GetStem()->GetVerticalEvent()->GetX());
    int64_t total = 0;
    for (const CLongChunk* piece : tie->GetPieceList())
        total += piece->GetEndX() - piece->GetStartX();
    const auto& points = tie->GetPoints();
    EXPECT_EQ(points[6], std::max<int64_t>(total, 1));
    EXPECT_EQ(points[2], points[6] / 3);
    EXPECT_EQ(points[4], points[6] / 3);
    // Below: the heights lie 288 under the heads' position words, the curve bends down.
    EXPECT_EQ(points[1], OwnStep(4) * 256 - 288);
    EXPECT_EQ(points[7], OwnStep(4) * 256 - 288);
    EXPECT_EQ(points[3], tie->CurveHeight(CMeasure::kDefaultLineSpacing, points[6]));
    EXPECT_LT(points[3], 0);
    EXPECT_EQ(points[5], points[3]);
    // Heads on the left of their chords: small gap at the start, large at the end.
    EXPECT_DOUBLE_EQ(tie->GetStartGap(), 0.2);
    EXPECT_DOUBLE_EQ(tie->GetEndGap(), 1.2);

    tie->SetProperty(CTieChunkData::kPropertyBelow, 7);
    EXPECT_EQ(tie->GetProperty(CTieChunkData::kPropertyBelow), 1);
    tie->SetProperty(CTieChunkData::kPropertyBelow, 0);
    EXPECT_EQ(tie->GetProperty(CTieChunkData::kPropertyBelow), 0);
    EXPECT_EQ(tie->GetProperty(0), 0);
    tie->UpdatePieceExtents();
    EXPECT_EQ(tie->GetPoints()[1], OwnStep(4) * 256 + 288);
    EXPECT_GT(tie->GetPoints()[3], 0);

    // The hit rectangle spans the piece and the curve's heights; the lengths before and after are unknown.
    CChunkHitRectPool& hits = document.score->GetHitRectPool();
    std::vector<int32_t> rects;
    tie->GetFirstPiece()->BuildHitRects(hits, 100, 800, rects);
    ASSERT_EQ(rects.size(), 1u);
    const CChunkHitRect* rect = hits.GetRecord(rects[0]);
    EXPECT_EQ(rect->GetX1(), first->GetStartX() + 100);
    EXPECT_EQ(rect->GetX2(), first->GetEndX() + 100);
    // Above now: from the head's height up to the control height.
    EXPECT_EQ(rect->GetY1(), points[1]);
    EXPECT_EQ(rect->GetY2(), points[1] + points[3]);
    EXPECT_EQ(rect->GetExtra1(), -1);
    EXPECT_EQ(rect->GetExtra2(), -1);

    // A piece forwards its voice and deletion to the tie but keeps its own selection.
    auto* piece = dynamic_cast<CTieChunk*>(tie->GetFirstPiece());
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetVoice(), 0);
    piece->Select();
    EXPECT_FALSE(tie->IsSelected());
    EXPECT_EQ(piece->GetSymbolId(), tie->GetId());
    EXPECT_FALSE(piece->MatchesCommand(nullptr, 0xFFFFFFFF, 0, 1));

    // Losing a head takes every piece; the tie is then hidden and removed as empty.
    tie->RemoveNote(b);
    EXPECT_EQ(b->GetTie(0), nullptr);
    tie->RebuildPieces();
    EXPECT_EQ(Pieces(), 0);
    EXPECT_TRUE(tie->IsHidden());
    EXPECT_TRUE(tie->RemoveIfEmpty(nullptr));
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    EXPECT_EQ(a->GetTie(1), nullptr);
}

TEST_F(Ties, VisibilityVoiceAndSelectionFollowTheHeads) {
    CNoteChunk* a = Head(Measure(0), 0x2000);
    CNoteChunk* b = Head(Measure(0), 0x6000);
    CTieChunkData* tie = Tie(a, b);
    EXPECT_FALSE(tie->IsHidden());
    // A head is hidden with its chord.
    b->GetStem()->SetHidden(true);
    EXPECT_TRUE(tie->IsHidden());
    b->GetStem()->SetHidden(false);
    tie->SetHidden(true);
    EXPECT_TRUE(tie->IsHidden());
    tie->SetHidden(false);
    EXPECT_FALSE(tie->IsInSelection());
    a->SetInSelection(true);
    EXPECT_FALSE(tie->IsInSelection());
    b->SetInSelection(true);
    EXPECT_TRUE(tie->IsInSelection());
    EXPECT_FALSE(tie->RemoveIfEmpty(nullptr));
    // A head already tied on that side cannot start or end a second tie.
    EXPECT_EQ(CreateTie(nullptr, a, Head(Measure(1), 0x1000)), nullptr);
    EXPECT_EQ(CreateTie(nullptr, a, a), nullptr);
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
}

// ---- Editing with undo
// ----------------------------------------------------------------------------------------

TEST_F(Ties, CreatingDeletingUndoingAndRedoing) {
    CNoteChunk* a = Head(Measure(0), 0x4000);
    CNoteChunk* b = Head(Measure(1), 0x2000);
    transaction.Begin(44051);
    CTieChunkData* tie = CreateTie(&transaction, a, b);
    transaction.End();
    ASSERT_NE(tie, nullptr);
    const int32_t id = tie->GetId();
    EXPECT_EQ(a->GetTie(1), tie);
    EXPECT_EQ(b->GetTie(0), tie);
    EXPECT_EQ(Pieces(), 2);
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    EXPECT_EQ(a->GetTie(1), nullptr);
    EXPECT_EQ(b->GetTie(0), nullptr);
    EXPECT_EQ(Pieces(), 0);
    history.Redo();
    ASSERT_EQ(staff->GetLongChunkCount(), 1);
    tie = dynamic_cast<CTieChunkData*>(staff->GetLongChunk(0));
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(tie->GetId(), id);
    EXPECT_EQ(tie->GetStartNote(), a);
    EXPECT_EQ(tie->GetEndNote(), b);

    // Delete through a piece, with the tie above and hidden: undo gives all of it back.
    tie->SetBelow(false);
    tie->SetHidden(true);
    auto state = [&] {
        auto* current = dynamic_cast<CTieChunkData*>(staff->GetLongChunk(0));
        return std::vector<int64_t>{staff->GetLongChunkCount(),
                                    current ? current->GetId() : 0,
                                    current ? current->GetBelow() : -1,
                                    current ? current->CLongChunkData::IsHidden() : -1,
                                    current && current->GetStartNote() == a,
                                    current && current->GetEndNote() == b,
                                    current && a->GetTie(1) == current,
                                    current && b->GetTie(0) == current,
                                    a->GetTie(1) != nullptr,
                                    b->GetTie(0) != nullptr,
                                    Pieces()};
    };
    const std::vector<int64_t> before = state();
    const std::vector<int64_t> deleted{0, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(tie->GetLastPiece()->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(state(), deleted);
    history.Undo();
    EXPECT_EQ(state(), before);
    ExpectConsistentTies(*document.score);
    history.Redo();
    EXPECT_EQ(state(), deleted);
    history.Undo();
    EXPECT_EQ(state(), before);

    // A tie takes heads: an association with a chord fails and changes nothing.
    tie = dynamic_cast<CTieChunkData*>(staff->GetLongChunk(0));
    COpLongChunkAssociate wrong(tie, b->GetStem());
    wrong.SetScore(document.score.get());
    EXPECT_FALSE(wrong.Execute());
    EXPECT_EQ(tie->GetEndNote(), b);
}

TEST_F(Ties, AHeadTiesToItsTargetWithTheBelowFlagFromItsStepAndTakesItsTiesAlongWhenDeleted) {
    struct tagCase {
        int32_t step;
        uint8_t below;
    };
    for (const tagCase& entry : {tagCase{4, 1}, tagCase{5, 0}, tagCase{-2, 1}}) {
        SCOPED_TRACE(entry.step);
        CNoteChunk* a = Head(Measure(0), 0x2000, entry.step);
        CNoteChunk* b = Head(Measure(1), 0x2000, entry.step);
        transaction.Begin(0);
        CTieChunkData* tie = a->TieWithUndo(&transaction, b, true);
        transaction.End();
        ASSERT_NE(tie, nullptr);
        EXPECT_EQ(tie->GetBelow(), entry.below);
        EXPECT_TRUE(tie->CLongChunkData::IsHidden());
        EXPECT_EQ(tie->GetPieceList().size(), 2u);
        // Tied already on both sides.
        EXPECT_EQ(a->TieWithUndo(&transaction, b, false), nullptr);
        history.Undo();
        EXPECT_EQ(a->GetTie(1), nullptr);
        EXPECT_EQ(b->GetTie(0), nullptr);
        history.Redo();
        ASSERT_NE(a->GetTie(1), nullptr);
        EXPECT_EQ(a->GetTie(1)->GetBelow(), entry.below);
        EXPECT_EQ(b->GetTiedFromHead(), a);
    }
    ASSERT_EQ(staff->GetLongChunkCount(), 3);
    // Only note heads are tied.
    CNoteChunk* free = Head(Measure(2), 0x6000);
    EXPECT_EQ(free->CreateTieWithUndo(&transaction, nullptr, false, true), nullptr);

    // A head in the middle of a chain a - b - c is deleted: both ties go, and undo gives them back.
    CNoteChunk* a = Head(Measure(0), 0x5000);
    CNoteChunk* b = Head(Measure(1), 0x5000);
    CNoteChunk* c = Head(Measure(2), 0x5000);
    ASSERT_NE(a->TieWithUndo(nullptr, b, false), nullptr);
    ASSERT_NE(b->TieWithUndo(nullptr, c, false), nullptr);
    const int32_t bId = b->GetId();
    CStemChunk* chord = dynamic_cast<CStemChunk*>(b->GetStem());
    ASSERT_TRUE(b->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(staff->GetLongChunkCount(), 3);
    EXPECT_EQ(a->GetTie(1), nullptr);
    EXPECT_EQ(c->GetTie(0), nullptr);
    history.Undo();
    ASSERT_EQ(staff->GetLongChunkCount(), 5);
    CNoteChunk* restored = chord->GetNoteAt(0);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetId(), bId);
    EXPECT_EQ(restored->GetTiedFromHead(), a);
    EXPECT_EQ(restored->GetTiedToHead(), c);
    EXPECT_EQ(c->GetTieChainStart(), a);
    ExpectConsistentTies(*document.score);
    history.Redo();
    EXPECT_EQ(staff->GetLongChunkCount(), 3);
    EXPECT_EQ(a->GetTie(1), nullptr);
}

TEST_F(Ties, DeletingWithoutHistoryReleasesTheHeadsAtOnce) {
    CNoteChunk* a = Head(Measure(0), 0x4000);
    CNoteChunk* b = Head(Measure(1), 0x2000);
    CTieChunkData* tie = Tie(a, b);
    ASSERT_TRUE(tie->DeleteWithUndo(nullptr));
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    EXPECT_EQ(a->GetTie(1), nullptr);
    EXPECT_EQ(b->GetTie(0), nullptr);
    EXPECT_EQ(Pieces(), 0);
}

TEST_F(Ties, PastingTakesTheCopiesOfTheHeadsTheMapHolds) {
    CNoteChunk* a = Head(Measure(0), 0x4000);
    CNoteChunk* b = Head(Measure(1), 0x2000);
    CTieChunkData* source = Tie(a, b);
    CNoteChunk* copyA = Head(Measure(1), 0x6000);
    CNoteChunk* copyB = Head(Measure(2), 0x1000);

    CPasteAssociationsMap both;
    both.Associate(a->GetId(), copyA);
    both.Associate(b->GetId(), copyB);
    transaction.Begin(44001);
    source->PasteCopy(staff, &transaction, both, 0);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 2);
    auto* copy = dynamic_cast<CTieChunkData*>(staff->GetLongChunk(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetStartNote(), copyA);
    EXPECT_EQ(copy->GetEndNote(), copyB);
    EXPECT_EQ(copyA->GetTie(1), copy);
    EXPECT_EQ(copy->GetPieceList().size(), 2u);
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
    EXPECT_EQ(copyA->GetTie(1), nullptr);
    EXPECT_EQ(copyB->GetTie(0), nullptr);

    // Only the end head was pasted: it becomes the copy's start head; the copy is hidden and removed as
    // empty.
    CPasteAssociationsMap endOnly;
    endOnly.Associate(b->GetId(), copyB);
    transaction.Begin(44001);
    source->PasteCopy(staff, &transaction, endOnly, 0);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 2);
    copy = dynamic_cast<CTieChunkData*>(staff->GetLongChunk(1));
    EXPECT_EQ(copy->GetStartNote(), copyB);
    EXPECT_EQ(copy->GetEndNote(), nullptr);
    EXPECT_TRUE(copy->IsHidden());
    EXPECT_TRUE(copy->GetPieceList().empty());
    EXPECT_TRUE(copy->RemoveIfEmpty(nullptr));
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
    EXPECT_EQ(copyB->GetTie(1), nullptr);
}

class TieStaves : public Ties {
protected:
    void SetUp() override {
        document.AddPart(90000, 2, 2);
        staff = document.Grid()->GetStaff(0);
        lower = document.Grid()->GetStaff(1);
        history.SetOwner(&document);
    }
    CStaff* lower = nullptr;
};

TEST_F(TieStaves, MovingToTheHeadsStaffOrDeletingWhenTheyPartWays) {
    CNoteChunk* a = Head(document.Measure(0, 1), 0x4000);
    CNoteChunk* b = Head(document.Measure(1, 1), 0x2000);
    // The tie stands in the upper staff's list while both heads lie in the lower staff.
    CTieChunkData* tie = Tie(a, b);
    ASSERT_TRUE(tie->SetStaff(staff));
    transaction.Begin(0);
    tie->MoveToEndsStaff(&transaction);
    transaction.End();
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    ASSERT_EQ(lower->GetLongChunkCount(), 1);
    EXPECT_EQ(lower->GetLongChunk(0), tie);
    EXPECT_EQ(tie->GetPieceList().size(), 2u);
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
    EXPECT_EQ(lower->GetLongChunkCount(), 0);
    history.Redo();
    EXPECT_EQ(lower->GetLongChunkCount(), 1);

    // Heads in two staves: the tie goes.
    CNoteChunk* upper = Head(document.Measure(0, 0), 0x6000);
    CTieChunkData* across = Tie(upper, Head(document.Measure(1, 1), 0x5000));
    ASSERT_NE(across, nullptr);
    transaction.Begin(0);
    across->MoveToEndsStaff(&transaction);
    transaction.End();
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    EXPECT_EQ(upper->GetTie(1), nullptr);
    history.Undo();
    ASSERT_EQ(staff->GetLongChunkCount(), 1);
    // Both heads come back, the one in the other staff too.
    auto* restored = dynamic_cast<CTieChunkData*>(staff->GetLongChunk(0));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(upper->GetTie(1), restored);
    ASSERT_NE(restored->GetEndNote(), nullptr);
    EXPECT_EQ(restored->GetEndNote()->GetTie(0), restored);
}

// ---- Whole files
// ----------------------------------------------------------------------------------------------

class TieFiles : public Ties {
protected:
    // Two ties: a to b across a measure (above) and c to d inside the last measure (below).
    void BuildScore() {
        a = Head(Measure(0), 0x4000, 5);
        b = Head(Measure(1), 0x2000, 5);
        c = Head(Measure(2), 0x1000, 2);
        d = Head(Measure(2), 0x5000, 2);
        first = Tie(a, b);
        first->SetBelow(false);
        first->UpdatePieceExtents();
        second = Tie(c, d);
        for (int column = 0; column < 3; ++column)
            Measure(column)->ComputeEventTimes(false);
    }
    std::unique_ptr<CScore> Load(const std::vector<uint8_t>& bytes) {
        std::unique_ptr<CScore> score = LoadScore(bytes, target);
        if (score)
            ExpectConsistentTies(*score);
        return score;
    }
    static CNoteChunk* HeadAt(CStaff* staff, int column, int event) {
        const CMeasure* measure = staff->GetMeasure(column);
        int seen = 0;
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            auto* vertical = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
            if (vertical && seen++ == event) {
                auto* chord = dynamic_cast<CStemChunk*>(vertical->GetVoiceChunk(0));
                return chord ? chord->GetNoteAt(0) : nullptr;
            }
        }
        return nullptr;
    }

    CNoteChunk *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    CTieChunkData *first = nullptr, *second = nullptr;
    CGridTestDocument target;
};

TEST_F(TieFiles, SaveThenLoadKeepsTheTiesAndTheirHeads) {
    BuildScore();
    std::unique_ptr<CScore> loaded = Load(Saved());
    ASSERT_NE(loaded, nullptr);
    CStaff* loadedStaff = StaffOf(*loaded);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 2);
    auto* one = dynamic_cast<CTieChunkData*>(loadedStaff->GetLongChunk(0));
    auto* two = dynamic_cast<CTieChunkData*>(loadedStaff->GetLongChunk(1));
    ASSERT_TRUE(one && two);
    CNoteChunk* la = HeadAt(loadedStaff, 0, 0);
    CNoteChunk* lb = HeadAt(loadedStaff, 1, 0);
    CNoteChunk* lc = HeadAt(loadedStaff, 2, 0);
    CNoteChunk* ld = HeadAt(loadedStaff, 2, 1);
    ASSERT_TRUE(la && lb && lc && ld);
    EXPECT_EQ(one->GetStartNote(), la);
    EXPECT_EQ(one->GetEndNote(), lb);
    EXPECT_EQ(la->GetTie(1), one);
    EXPECT_EQ(lb->GetTie(0), one);
    EXPECT_EQ(lb->GetTiedFromHead(), la);
    EXPECT_EQ(two->GetStartNote(), lc);
    EXPECT_EQ(two->GetEndNote(), ld);
    EXPECT_EQ(ld->GetTiedFromHead(), lc);
    EXPECT_EQ(one->GetBelow(), 0);
    EXPECT_EQ(two->GetBelow(), 1);
    EXPECT_EQ(one->GetPieceList().size(), 2u);
    EXPECT_EQ(two->GetPieceList().size(), 1u);
    // Saved again, each tie record is the same but for the ids the load gave out anew.
    for (auto [original, copy] : {std::pair{first, one}, std::pair{second, two}}) {
        CZudWriter before, after;
        original->Save(before);
        copy->Save(after);
        std::vector<uint8_t> expected = WrittenBytes(before);
        std::vector<uint8_t> written = WrittenBytes(after);
        ASSERT_EQ(written.size(), 64u);
        ASSERT_EQ(expected.size(), 64u);
        EXPECT_TRUE(
            std::equal(expected.begin() + 10 + 12, expected.begin() + 10 + 45, written.begin() + 10 + 12));
        EXPECT_EQ(expected.back(), written.back());
    }
}

TEST_F(TieFiles, RecordsNamingTheWrongObjectsOrTiedHeadsLoadWithoutThem) {
    BuildScore();
    const std::vector<uint8_t> original = Saved();
    const size_t at = FindTieRecord(original);
    ASSERT_NE(at, std::string::npos);
    const size_t next = FindTieRecord(original, at + 4);
    ASSERT_NE(next, std::string::npos);
    const size_t heads = 10 + 13 + 32;

    // The first tie names a chord and a vertical event instead of its heads: it finds no head, and a tie
    // without both heads leaves the score at the end of the load.
    std::vector<uint8_t> bytes = original;
    PatchU32(bytes, at + heads, a->GetStem()->GetId());
    PatchU32(bytes, at + heads + 4, b->GetStem()->GetVerticalEvent()->GetId());
    std::unique_ptr<CScore> loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    CStaff* loadedStaff = StaffOf(*loaded);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 1);
    auto* kept = dynamic_cast<CTieChunkData*>(loadedStaff->GetLongChunk(0));
    EXPECT_EQ(kept->GetStartNote(), HeadAt(loadedStaff, 2, 0));
    EXPECT_EQ(kept->GetEndNote(), HeadAt(loadedStaff, 2, 1));
    EXPECT_EQ(HeadAt(loadedStaff, 0, 0)->GetTie(1), nullptr);
    EXPECT_EQ(HeadAt(loadedStaff, 1, 0)->GetTie(0), nullptr);

    // The second tie names the first tie's heads: they stay with the first tie, whose records they name,
    // and the second tie, left without heads, goes.
    bytes = original;
    PatchU32(bytes, next + heads, a->GetId());
    PatchU32(bytes, next + heads + 4, b->GetId());
    loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    loadedStaff = StaffOf(*loaded);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 1);
    kept = dynamic_cast<CTieChunkData*>(loadedStaff->GetLongChunk(0));
    EXPECT_EQ(kept->GetStartNote(), HeadAt(loadedStaff, 0, 0));
    EXPECT_EQ(kept->GetEndNote(), HeadAt(loadedStaff, 1, 0));
    EXPECT_EQ(kept->GetBelow(), 0);
    EXPECT_EQ(HeadAt(loadedStaff, 2, 0)->GetTie(1), nullptr);
    EXPECT_EQ(HeadAt(loadedStaff, 2, 1)->GetTie(0), nullptr);

    // A head whose record names the tie on the wrong side is not taken either.
    bytes = original;
    PatchU32(bytes, at + heads, b->GetId());
    PatchU32(bytes, at + heads + 4, a->GetId());
    loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    loadedStaff = StaffOf(*loaded);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 1);
    EXPECT_EQ(HeadAt(loadedStaff, 0, 0)->GetTie(1), nullptr);
    EXPECT_EQ(HeadAt(loadedStaff, 1, 0)->GetTie(0), nullptr);
}

TEST_F(TieFiles, EveryTruncationOfATieRecordLoads) {
    BuildScore();
    const std::vector<uint8_t> original = Saved();
    const size_t at = FindTieRecord(original);
    ASSERT_NE(at, std::string::npos);
    const size_t length = (size_t(original[at + 4]) << 8) | original[at + 5];
    ASSERT_EQ(length, 64u);
    for (size_t body = 0; body + 10 <= length; ++body) {
        std::vector<uint8_t> bytes(original.begin(), original.begin() + std::ptrdiff_t(at));
        CRecordBytes header = CRecordBytes().Tag("tie-").U16(uint32_t(10 + body));
        bytes.insert(bytes.end(), header.bytes.begin(), header.bytes.end());
        bytes.insert(bytes.end(), original.begin() + std::ptrdiff_t(at + 6),
                     original.begin() + std::ptrdiff_t(at + 10 + body));
        bytes.insert(bytes.end(), original.begin() + std::ptrdiff_t(at + length), original.end());
        std::unique_ptr<CScore> loaded = Load(bytes);
        ASSERT_NE(loaded, nullptr) << body;
        CStaff* loadedStaff = StaffOf(*loaded);
        // The start head is taken once its id is whole (body 49), the end head once its id is (body 53); a
        // tie left without both leaves the score at the end of the load, its heads free. The below flag keeps
        // its default until the last byte. The other tie always loads whole.
        const bool complete = body >= 53;
        ASSERT_EQ(loadedStaff->GetLongChunkCount(), complete ? 2 : 1) << body;
        const auto* other = dynamic_cast<const CTieChunkData*>(loadedStaff->GetLongChunk(complete ? 1 : 0));
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(other->IsComplete()) << body;
        CNoteChunk* la = HeadAt(loadedStaff, 0, 0);
        CNoteChunk* lb = HeadAt(loadedStaff, 1, 0);
        EXPECT_EQ(la->GetTie(1) != nullptr, complete) << body;
        EXPECT_EQ(lb->GetTiedFromHead() == la, complete) << body;
        if (complete) {
            const auto* cut = dynamic_cast<const CTieChunkData*>(loadedStaff->GetLongChunk(0));
            EXPECT_EQ(cut->GetBelow(), body < 54 ? 1 : 0) << body;
        }
    }
}

TEST_F(TieFiles, OnlyHeadsOnOneWordAreTiedAndARefusalChangesNothing) {
    // A key change of one flat at column 2: a tie into it joins the same written step.
    Measure(2)->SetKeySignature(nullptr, 1, CKeySignatureChunk::kFlats, false);
    staff->LinkKeySignatures();
    constexpr int32_t kBelowStaff = 0x18000; // step 0 of the staff below
    struct tagCase {
        const char* what;
        int startColumn;
        int32_t startWord;
        uint8_t startAccidental;
        int endColumn;
        int32_t endWord;
        uint8_t endAccidental;
        bool tied;
    };
    const std::vector<tagCase> cases{
        tagCase{"one step in one measure", 0, OwnStep(4), 0, 0, OwnStep(4), 0, true},
        tagCase{"one step across a barline", 0, OwnStep(2), 0, 1, OwnStep(2), 0, true},
        tagCase{"a sharp carried over the barline", 0, OwnStep(1), CNoteChunk::kSharp, 1, OwnStep(1), 0,
                true},
        tagCase{"a flat shown again on the tied head", 0, OwnStep(6), CNoteChunk::kFlat, 1, OwnStep(6),
                CNoteChunk::kFlat, true},
        tagCase{"into a new key", 1, OwnStep(4), 0, 2, OwnStep(4), 0, true},
        tagCase{"one step higher", 0, OwnStep(4), 0, 1, OwnStep(5), 0, false},
        tagCase{"a natural to the next step down", 1, OwnStep(3), CNoteChunk::kNatural, 2, OwnStep(2),
                CNoteChunk::kSharp, false},
        tagCase{"the same step on the staff below", 0, OwnStep(3), 0, 1, kBelowStaff + 3, 0, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const tagCase& entry = cases[i];
        SCOPED_TRACE(entry.what);
        // Each case has heads of its own, later in their measures than those of the cases before.
        const int32_t position = 0x0800 * int32_t(i + 1);
        CNoteChunk* start = Head(Measure(entry.startColumn), position);
        CNoteChunk* end = Head(Measure(entry.endColumn), position + 0x0400);
        start->SetPosition(entry.startWord, true);
        start->SetAccidentalFlags(entry.startAccidental);
        end->SetPosition(entry.endWord, true);
        end->SetAccidentalFlags(entry.endAccidental);
        for (int column = 0; column < 3; ++column)
            Measure(column)->UpdatePitchContext();
        const std::vector<uint8_t> before = Saved();
        const int32_t nextId = document.counter.load();
        const int undoable = history.CountUndoable();

        if (entry.tied) {
            CTieChunkData* tie = start->CreateTieWithUndo(&transaction, end, false, true);
            ASSERT_NE(tie, nullptr);
            EXPECT_EQ(end->GetTiedFromHead(), start);
            EXPECT_EQ(history.CountUndoable(), undoable + 1);
            // The tied head sounds the pitch the tie starts on, whatever it shows.
            EXPECT_EQ(end->GetMidiPitch(false), start->GetMidiPitch(false));
            continue;
        }
        // Every way of making a tie refuses the pair: no tie, no operation, no id taken, the file unchanged.
        EXPECT_EQ(CreateTie(nullptr, start, end), nullptr);
        transaction.Begin(CNoteChunk::kLabelInsertTie);
        EXPECT_EQ(CreateTie(&transaction, start, end), nullptr);
        transaction.End();
        EXPECT_EQ(start->CreateTieWithUndo(&transaction, end, false, true), nullptr);
        EXPECT_EQ(start->TieWithUndo(&transaction, end, false), nullptr);
        EXPECT_EQ(start->GetTie(1), nullptr);
        EXPECT_EQ(end->GetTie(0), nullptr);
        EXPECT_EQ(history.CountUndoable(), undoable);
        EXPECT_EQ(document.counter.load(), nextId);
        EXPECT_EQ(Saved(), before);
    }
}

} // namespace
