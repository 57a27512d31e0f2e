// Jump symbols: the kinds' texts and palette entries, hit records, drags, insertion and deletion with undo,
// the barline's ownership of its jumps, and whole score files that keep the jumps on their barlines.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "GridTestDocument.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/JumpChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {
namespace fs = std::filesystem;

// The raw new is deliberate: attaching hands the jump to the barline, which destroys the jumps
// still in its list. The returned pointer is therefore borrowed and ends with the barline, or with
// an earlier delete, which takes the jump out of the list. No history step is recorded, so undo
// does not remove a jump added this way.
CJumpChunk* AddJump(CBarlineChunk* barline, int32_t id, int32_t kind) {
    auto* jump = new CJumpChunk(id, kind);
    jump->AttachToBarline(barline);
    return jump;
}

// Jump tests on a real grid of two staves and three columns. The transaction is declared last
// because it holds the addresses of the document, the history and the counter, and so must be
// destroyed before them. The grid's own ids start low, so the tests name their jumps 700 and up to
// stay clear of them.
class JumpSymbols : public ::testing::Test {
protected:
    void SetUp() override {
        document.AddPart(9000, 2, 3);
        history.SetOwner(&document);
    }
    // Takes columns 0 to 2; the system is used without a null check.
    CBarlineChunk* Barline(int column) const { return document.Grid()->GetSystem(column)->GetRightBarline(); }

    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

} // namespace

TEST(JumpKinds, TextsFormsAndPaletteCommands) {
    struct tagCase {
        int32_t kind;
        const char* text;
        CJumpChunk::DrawnForm form;
        uint32_t command;
    };
    // Kinds 0, 13, 255 and -1 stand for values outside the table: no text, nothing drawn, and the
    // command that kind 6 also has. Kind 10 draws nothing either but keeps a command of its own.
    // The commands do not follow the order of the kinds, for example kind 2 gives 16464 and kind 3
    // gives 16463, so they cannot be computed from the kind by an offset.
    const tagCase cases[] = {
        {1, "d.c. al coda", CJumpChunk::FormText, 16462}, {2, "d.s. al coda", CJumpChunk::FormText, 16464},
        {3, "d.c. al fine", CJumpChunk::FormText, 16463}, {4, "d.c. al segno", CJumpChunk::FormText, 16465},
        {5, "Fine", CJumpChunk::FormText, 16466},         {6, "", CJumpChunk::FormSegnoSign, 16467},
        {7, "d.s. al fine", CJumpChunk::FormText, 16470}, {8, "", CJumpChunk::FormCodaSign, 16471},
        {9, "To Coda", CJumpChunk::FormText, 16472},      {10, "", CJumpChunk::FormNothing, 16473},
        {11, "D.C.", CJumpChunk::FormText, 16559},        {12, "D.S.", CJumpChunk::FormText, 16560},
        {0, "", CJumpChunk::FormNothing, 16467},          {13, "", CJumpChunk::FormNothing, 16467},
        {255, "", CJumpChunk::FormNothing, 16467},        {-1, "", CJumpChunk::FormNothing, 16467},
    };
    for (const tagCase& c : cases) {
        EXPECT_EQ(CJumpChunk::GetKindText(c.kind), c.text) << c.kind;
        EXPECT_EQ(CJumpChunk::GetDrawnForm(c.kind), c.form) << c.kind;
        // The temporary jump has no barline, so the command has to come from the kind alone.
        EXPECT_EQ(CJumpChunk(1, c.kind).GetPaletteCommandId(), c.command) << c.kind;
    }
}

TEST(JumpKinds, ToolFilter) {
    const CJumpChunk jump(1, CJumpChunk::KindFine);
    struct tagCase {
        uint32_t mode;
        uint32_t command;
        uint32_t extra;
        bool matches;
    };
    // The filter asks whether a jump symbol is meant, not whether it is this one: the jump is a
    // Fine, whose command is 16466, yet 16462 and 16559 match it too. With mode 0x10 the extra bit
    // 0x10000 is needed and the command must be 0; adding 16466 makes the match fail. The first
    // row matches through the extra argument alone, with mode and command both 0.
    const tagCase cases[] = {
        {0, 0, 1, true},
        {0x40, 0, 0, true},
        {0x40, 16462, 0, true},
        {0x40, 16467, 0, true},
        {0x40, 16468, 0, false},
        {0x40, 16469, 0, false},
        {0x40, 16470, 0, true},
        {0x40, 16472, 0, true},
        {0x40, 16473, 0, false},
        {0x40, 16559, 0, true},
        {0x40, 16560, 0, true},
        {0x40, 16456, 0, false},
        {0x10 | 0x10000, 0, 0, true},
        {0x10, 0, 0, false},
        {0x10 | 0x10000, 16466, 0, false},
        {0x100, 0, 0, false},
        {0x100000, 0, 0, false},
        {0x1000, 0, 0, false},
    };
    // The mode is a bit mask and is printed in hex; the command goes back to decimal so that it
    // can be found in the table.
    for (const tagCase& c : cases)
        EXPECT_EQ(jump.MatchesCommand(nullptr, c.mode, c.command, c.extra), c.matches)
            << std::hex << c.mode << ' ' << std::dec << c.command << ' ' << c.extra;
}

TEST(JumpHitRects, ExtentsByKindAndNoneAtTheLineStartOrEndTheyDoNotBelongTo) {
    constexpr int32_t kUnit = 10;
    constexpr int32_t kBarlineX = 1000;
    constexpr int32_t kOffset = -40;
    constexpr int32_t kWord = 0x8800E00;
    struct tagCase {
        int32_t kind;
        int32_t left; // in units from c
        int32_t right;
        bool atLineStart;
        bool atLineEnd;
    };
    // The columns left and right are multiples of the unit around the centre, 1000 - 40 = 960.
    // Kind 1 thus reaches from 960 - 90 = 870 to 960 + 10 = 970. The two drawn signs, 6 and 8,
    // stay at a line start and drop out at a line end, the texts do the opposite, and the kinds
    // that draw nothing give a record in both places.
    const tagCase cases[] = {
        {1, -9, 1, false, true}, {2, -9, 1, false, true}, {3, -9, 1, false, true},  {4, -9, 1, false, true},
        {5, -2, 2, false, true}, {6, -1, 1, true, false}, {7, -9, 1, false, true},  {8, -1, 1, true, false},
        {9, -7, 3, false, true}, {10, -1, 1, true, true}, {11, -2, 2, false, true}, {12, -2, 2, false, true},
        {0, -1, 1, true, true},
    };
    CChunkHitRectPool pool;
    for (const tagCase& c : cases) {
        CJumpChunk jump(1, c.kind);
        jump.SetPosition(kWord, kOffset);
        std::vector<int32_t> records;
        // The vector receives indexes into the pool, not records, so each record has to be fetched
        // through the pool. With both line flags false, each kind in the table gives exactly one.
        jump.BuildHitRect(pool, kBarlineX, records, kUnit, false, false);
        ASSERT_EQ(records.size(), 1u) << c.kind;
        const CChunkHitRect* record = pool.GetRecord(records[0]);
        const int32_t centre = kBarlineX + kOffset;
        EXPECT_EQ(record->GetChunk(), &jump);
        EXPECT_EQ(record->GetX1(), centre + c.left * kUnit) << c.kind;
        EXPECT_EQ(record->GetX2(), centre + c.right * kUnit) << c.kind;
        // The vertical extent is the same for all kinds: 256 below the position word's value and
        // 1024 above it, whatever the unit.
        EXPECT_EQ(record->GetY1(), kWord - 256);
        EXPECT_EQ(record->GetY2(), kWord + 1024);
        EXPECT_EQ(record->GetAnchor(), centre);

        // A new vector for each call lets its size tell whether that call made a record.
        std::vector<int32_t> atStart;
        jump.BuildHitRect(pool, kBarlineX, atStart, kUnit, true, false);
        EXPECT_EQ(atStart.size(), c.atLineStart ? 1u : 0u) << c.kind;
        std::vector<int32_t> atEnd;
        jump.BuildHitRect(pool, kBarlineX, atEnd, kUnit, false, true);
        EXPECT_EQ(atEnd.size(), c.atLineEnd ? 1u : 0u) << c.kind;
    }
}

TEST(JumpHitRects, FarOffsetsClampInsteadOfWrapping) {
    CChunkHitRectPool pool;
    CJumpChunk jump(1, CJumpChunk::KindDaCapoAlCoda);
    // Barline x plus offset is twice INT32_MAX, which does not fit in 32 bits, and the position
    // word plus 1024 overflows as well. The sums must be formed in a wider type and then clamped.
    jump.SetPosition(INT32_MAX, INT32_MAX);
    std::vector<int32_t> records;
    jump.BuildHitRect(pool, INT32_MAX, records, 1000, false, false);
    ASSERT_EQ(records.size(), 1u);
    const CChunkHitRect* record = pool.GetRecord(records[0]);
    EXPECT_EQ(record->GetX2(), INT32_MAX);
    EXPECT_EQ(record->GetY2(), INT32_MAX);
    // The left edge may clamp to the same value as the right one, so equality is allowed. A
    // wrapped edge could put the rectangle the wrong way round.
    EXPECT_LE(record->GetX1(), record->GetX2());
}

TEST(JumpOwnership, BarlineQueriesAndDestructionTakeTheJumpsWithIt) {
    auto* barline = new CBarlineChunk(1);
    CJumpChunk* fine = AddJump(barline, 2, CJumpChunk::KindFine);
    CJumpChunk* coda = AddJump(barline, 3, CJumpChunk::KindCoda);
    // This jump counts in the list like the others, but marking the kinds has to skip it, since 40
    // must not be used as an index into an array of kKindCount entries.
    AddJump(barline, 4, 40); // a kind outside any table
    EXPECT_EQ(barline->GetJumpCount(), 3);
    EXPECT_EQ(barline->GetJumpAt(1), coda);
    EXPECT_EQ(barline->GetJumpAt(3), nullptr);
    EXPECT_EQ(barline->FindJumpById(2), fine);
    EXPECT_EQ(barline->FindJumpOfKind(CJumpChunk::KindCoda), coda);
    EXPECT_FALSE(barline->HasJumpOfKind(CJumpChunk::KindSegno));
    std::array<uint8_t, CJumpChunk::kKindCount> kinds{};
    barline->MarkJumpKinds(kinds);
    for (int32_t kind = 0; kind < CJumpChunk::kKindCount; ++kind)
        EXPECT_EQ(kinds[size_t(kind)], kind == 5 || kind == 8 ? 1 : 0) << kind;

    std::vector<CScoreObject*> objects;
    barline->CollectObjects(objects);
    // Three jumps and the barline. The barline comes last, after the objects it owns.
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects.back(), barline);

    // A jump moved to another barline leaves the first; a destroyed jump leaves its list.
    CBarlineChunk other(5);
    // Attaching moves the ownership: the jump must leave the old list in the same call, or both
    // barlines would destroy it.
    coda->AttachToBarline(&other);
    EXPECT_EQ(barline->GetJumpCount(), 2);
    EXPECT_EQ(coda->GetBarline(), &other);
    // The jump's destructor takes it off its barline's list. Otherwise the local barline would
    // destroy it a second time at the end of the scope.
    delete coda;
    EXPECT_EQ(other.GetJumpCount(), 0);

    // The barline destroys the jumps it still owns (the sanitizer reports a leak or a double free).
    delete barline;
}

TEST_F(JumpSymbols, ReleasedBarlineReportsItsJumpsAmongTheRemovedObjects) {
    auto* barline = new CBarlineChunk(700);
    CSystem* system = document.Grid()->GetSystem(0);
    // Not attached to a system: a lone barline given one system and then released by it.
    barline->AttachToSystem(system, CBarlineChunk::SideRight);
    CJumpChunk* jump = AddJump(barline, 701, CJumpChunk::KindSegno);
    RemovedObjectList removed;
    EXPECT_TRUE(barline->ReleaseFromSystem(system, &removed));
    // Here the barline comes before its jump, the reverse of the order in which CollectObjects
    // lists them. The comparison is by pointer value, so it does not read the objects after the
    // release.
    EXPECT_EQ(removed, (RemovedObjectList{barline, jump}));
}

TEST_F(JumpSymbols, DragMovesInOneUndoableStepThatFoldsTheSteps) {
    CJumpChunk* jump = AddJump(Barline(0), 800, CJumpChunk::KindToCoda);
    jump->SetPosition(0x8800E00, 5);
    CChunkPlacementPool placements;
    std::vector<int32_t> handles;
    CChunkHitRect item{};
    // The last argument is the anchor, and the handle takes its x from it, while its y is the
    // jump's own position word.
    item.Set(nullptr, 0, 0, 0, 0, 400);
    jump->PlaceInStaffLine(placements, handles, &item);
    ASSERT_EQ(handles.size(), 1u);
    CChunkPlacement* handle = placements.GetRecord(handles[0]);
    EXPECT_EQ(handle->GetX(), 400);
    EXPECT_EQ(handle->GetY(), 0x8800E00);
    EXPECT_EQ(handle->GetKind(), 3);
    EXPECT_EQ(handle->GetFlags(), CChunkPlacement::kFlagLineX);

    // Two steps of one drag: 10 then 30 units right of the grab, two steps up at the end.
    transaction.Begin(0);
    jump->HandleEditAction(handle, 410, 0x8800E00, &transaction);
    jump->HandleEditAction(handle, 430, 0x8801000, &transaction);
    transaction.End();
    // The handle stays at x 400 during the drag, so each step adds its distance from 400 to the
    // current offset: 5 + 10 = 15, then 15 + 30 = 45. The position word is not added up; the last
    // y given replaces it.
    EXPECT_EQ(jump->GetXOffset(), 5 + 10 + 30);
    EXPECT_EQ(jump->GetPositionWord(), 0x8801000);
    // A second Begin and End pair makes a second history step, again with two changes folded into
    // one.
    transaction.Begin(0);
    jump->SetPositionWithUndo(&transaction, 0x8801000, 35);
    jump->SetPositionWithUndo(&transaction, 0x8801100, 36);
    transaction.End();
    EXPECT_EQ(jump->GetXOffset(), 36);

    // One undo goes from 36 straight back to 45, the value before the second step; the
    // intermediate 35 is never restored. The next undo passes over 15 in the same way and gives 5.
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(jump->GetXOffset(), 45);
    EXPECT_EQ(jump->GetPositionWord(), 0x8801000);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(jump->GetXOffset(), 5);
    EXPECT_EQ(jump->GetPositionWord(), 0x8800E00);
    // Redo brings back just the first of the two undone steps, so the offset is 45 and not 36.
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(jump->GetXOffset(), 45);
    // The placement belongs to the pool and is returned by index. Unlink comes first because it
    // works on the record that Release gives up.
    placements.GetRecord(handles[0])->Unlink();
    placements.Release(handles[0]);
}

TEST_F(JumpSymbols, CopyInsertsWithDefaultPlaceAndOwnHiddenFlagAndUndoRedo) {
    CJumpChunk* source = AddJump(Barline(0), 800, CJumpChunk::KindDaCapoAlFine);
    // Place and hidden flag both differ from the defaults, so the checks below can tell what the
    // copy takes over (kind and hidden flag) from what it resets (position word and offset).
    source->SetPosition(0x8801200, -25);
    source->SetHidden(true);
    CPasteAssociationsMap pasteMap;
    // There is no Begin and End around this call, and yet insertion and hidden flag form one
    // history step: a single undo removes the copy and a single redo brings it back hidden.
    CJumpChunk* copy = source->CopyToBarline(Barline(1), &transaction, &pasteMap);
    ASSERT_NE(copy, nullptr);
    // Saved now because the copy pointer must not be used after the undo; the redone jump is
    // looked up by this id instead.
    const int32_t copyId = copy->GetId();
    EXPECT_NE(copyId, source->GetId());
    EXPECT_EQ(copy->GetBarline(), Barline(1));
    EXPECT_EQ(copy->GetKind(), CJumpChunk::KindDaCapoAlFine);
    EXPECT_EQ(copy->GetPositionWord(), 0x8800E00);
    EXPECT_EQ(copy->GetXOffset(), 0);
    EXPECT_TRUE(copy->IsHidden());
    // The map is keyed by the id of the source, not by that of the copy.
    EXPECT_EQ(pasteMap.FindCopy(800), copy);

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Barline(1)->GetJumpCount(), 0);
    ASSERT_EQ(history.Redo(), 1);
    CJumpChunk* again = Barline(1)->FindJumpById(copyId);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsHidden());
    EXPECT_EQ(again->GetKind(), CJumpChunk::KindDaCapoAlFine);

    // Without a barline or without a transaction nothing is copied and null comes back. The paste
    // map can be left out.
    EXPECT_EQ(source->CopyToBarline(nullptr, &transaction), nullptr);
    EXPECT_EQ(source->CopyToBarline(Barline(1), nullptr), nullptr);
}

TEST_F(JumpSymbols, DeleteWithUndoRestoresPlaceAndHiddenFlag) {
    CJumpChunk* jump = AddJump(Barline(1), 800, CJumpChunk::KindSegno);
    // A second jump on the same barline shows that the deletion takes just the one asked for.
    AddJump(Barline(1), 801, CJumpChunk::KindFine);
    jump->SetPosition(0x8801400, 17);
    jump->SetHidden(true);
    EXPECT_TRUE(jump->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(Barline(1)->FindJumpById(800), nullptr);
    EXPECT_EQ(Barline(1)->GetJumpCount(), 1);

    ASSERT_EQ(history.Undo(), 1);
    // The jump pointer is stale after the deletion, so the restored jump is found by its id, which
    // undo has to keep.
    CJumpChunk* back = Barline(1)->FindJumpById(800);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetKind(), CJumpChunk::KindSegno);
    EXPECT_EQ(back->GetPositionWord(), 0x8801400);
    EXPECT_EQ(back->GetXOffset(), 17);
    EXPECT_TRUE(back->IsHidden());
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(Barline(1)->FindJumpById(800), nullptr);

    // All jumps of a barline at once, and without a history.
    Barline(1)->DeleteJumpsWithUndo(&transaction);
    EXPECT_EQ(Barline(1)->GetJumpCount(), 0);
    // Jump 800 is already deleted by the redo above, so this step held only jump 801 and the undo
    // brings the count to 1, not 2.
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Barline(1)->GetJumpCount(), 1);
    // With a null history the deletion still takes place but leaves nothing to undo.
    COperationTransaction direct{&document, nullptr, &document.counter};
    Barline(1)->DeleteJumpsWithUndo(&direct);
    EXPECT_EQ(Barline(1)->GetJumpCount(), 0);

    // A jump without a barline has no list to be removed from, so the call returns false. It lives
    // on the stack and must not be destroyed by the call.
    CJumpChunk detached(900, CJumpChunk::KindFine);
    EXPECT_FALSE(detached.DeleteWithUndo(&transaction, 0));
}

TEST_F(JumpSymbols, OperationsOnAJumpThatIsGoneFailWithoutChange) {
    CJumpChunk* jump = AddJump(Barline(0), 800, CJumpChunk::KindCoda);
    transaction.Begin(0);
    // Records a step that refers to jump 800. The delete below goes past the history, so the step
    // outlives its jump.
    EXPECT_TRUE(jump->SetHiddenWithUndo(&transaction, true));
    transaction.End();
    delete jump;
    // Undo finds no jump 800 on the barline: the step fails and nothing is created.
    history.Undo();
    EXPECT_EQ(Barline(0)->GetJumpCount(), 0);
}

// ---- Files

namespace {

// The jumps of every barline of the first part, as text.
std::string DescribeJumps(const CScore& score) {
    // Ids are left out, so two scores compare equal when their jumps agree in order, kind, place
    // and hidden flag. A hidden Fine at the default place with offset 7 reads "5/142609920/7h".
    // The score needs a first part, and each of its columns a right barline, as neither is checked
    // for null.
    std::string text;
    const CSystemManager* grid = score.GetPart(0)->GetSystemManager();
    for (int column = 0; column < grid->GetSystemCount(); ++column) {
        const CBarlineChunk* barline = grid->GetSystem(column)->GetRightBarline();
        text += "barline " + std::to_string(column) + ':';
        for (int32_t i = 0; i < barline->GetJumpCount(); ++i) {
            const CJumpChunk* jump = barline->GetJumpAt(i);
            text += ' ' + std::to_string(jump->GetKind()) + '/' + std::to_string(jump->GetPositionWord()) +
                    '/' + std::to_string(jump->GetXOffset()) + (jump->IsHidden() ? "h" : "");
            // The mark shows a jump whose link back names another barline than the one that lists
            // it, so a one-sided link after loading makes the texts differ.
            if (jump->GetBarline() != barline)
                text += "!";
        }
        text += '\n';
    }
    return text;
}

} // namespace

TEST_F(JumpSymbols, WholeScoreSavedAndLoadedKeepsTheJumpsOnTheirBarlines) {
    AddJump(Barline(0), 800, CJumpChunk::KindSegno)->SetPosition(0x8800C00, -12);
    CJumpChunk* fine = AddJump(Barline(1), 801, CJumpChunk::KindFine);
    // This jump keeps its default place, so the file holds both moved and unmoved jumps, hidden
    // and shown.
    fine->SetHidden(true);
    AddJump(Barline(1), 802, CJumpChunk::KindDalSegnoAlFine)->SetPosition(0x8801000, 30);
    const std::string before = DescribeJumps(*document.score);

    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("jumps-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path path = folder / "jumps.zud";
    ASSERT_TRUE(CScoreFile::SaveFile(*document.score, path).ok);
    // Loading into a second document keeps the loaded score apart from the saved one. It is
    // declared before the loaded score and so outlives it.
    CGridTestDocument target;
    CScoreFile::SResult result;
    std::unique_ptr<CScore> loaded = CScoreFile::LoadFile(&target, path, result);
    // Removed before the load is asserted, so that a failed load does not leave the folder behind.
    fs::remove_all(folder);
    ASSERT_TRUE(loaded) << result.message;
    EXPECT_EQ(DescribeJumps(*loaded), before);
    EXPECT_TRUE(loaded->GridIsComplete());

    // Every cut of the stream loads or fails cleanly (the sanitizer watches for leaks and bad reads).
    CZudWriter whole;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, whole, false));
    const std::vector<uint8_t> bytes = WrittenBytes(whole);
    // Runs from the empty stream to one byte short of the whole; the complete stream was covered
    // by the file above. The cost grows with the square of the stream's length, so the score
    // should stay small.
    for (size_t length = 0; length < bytes.size(); ++length) {
        CGridTestDocument cutDocument;
        CZudWriter stream;
        for (size_t i = 0; i < length; ++i)
            stream.WriteU8(bytes[i]);
        CZudReader reader(stream, &cutDocument);
        CScore score;
        const CScoreFile::SResult cut = CScoreFile::LoadZud(score, &cutDocument, reader);
        if (!cut.ok) {
            // A failed load must not leave a half-built score behind. A cut that still loads is
            // accepted without further checks.
            EXPECT_EQ(score.GetPartCount(), 0) << length;
        }
    }
}

namespace {

// Reads the records and resolves their references as a load does; the objects read, in record order.
ScoreObjectList LoadRecords(const CRecordBytes& records) {
    // The bytes are bare records without the stream header that CRecordReader writes. The order
    // matters: the id map needs all objects read, and the references can be resolved only through
    // the map. The caller owns the objects and ends with FreeUnclaimedObjects followed by
    // DeleteScoreObjectList.
    CZudWriter stream;
    for (uint8_t byte : records.bytes)
        stream.WriteU8(byte);
    CZudReader reader(stream, nullptr);
    ScoreObjectList list;
    ReadScoreObjectList(list, reader);
    ScoreObjectIdMap idMap;
    BuildObjectIdMap(list, idMap);
    ResolveObjectReferences(list, idMap);
    return list;
}

CRecordBytes BarlineBody(std::initializer_list<uint32_t> jumpIds) {
    CRecordBytes body;
    // The 16-bit count must equal the number of ids that follow, because the fixed tail comes
    // directly after them. Five ids give a body of 16 + 2 + 20 + 8 = 46 bytes.
    body.U32(1).U32(0).U32(0).U32(0).U16(uint32_t(jumpIds.size()));
    for (uint32_t id : jumpIds)
        body.U32(id);
    return body.U32(0).U8(0).U8(2).U8(0).U8(0);
}

CRecordBytes JumpBody(uint32_t kind, uint32_t barlineId) {
    // The byte offsets matter to the cut test: kind in byte 0, barline id in bytes 1 to 4, x
    // offset 7 in bytes 5 to 8, position word in bytes 9 to 12 and one last byte, 14 in all.
    return CRecordBytes().U8(kind).U32(barlineId).U32(7).U32(0x8800E00).U8(0);
}

} // namespace

TEST(JumpLoading, ABarlineTakesOnlyTheJumpsThatNameItAndTheFirstClaimWins) {
    CRecordBytes records;
    // A link needs both sides to agree. Barline 10 lists five ids but gets only jump 20: 21 names
    // barline 11, 22 names a missing id, 23 names id 30, which is no barline, and 30 itself is no
    // jump. Barline 11 lists 20 as well but gets only 21.
    records.Raw(CRecordBytes::Record("brln", 10, BarlineBody({20, 21, 22, 23, 30})).bytes)
        .Raw(CRecordBytes::Record("brln", 11, BarlineBody({20, 21})).bytes)
        .Raw(CRecordBytes::Record("repe", 20, JumpBody(5, 10)).bytes) // names barline 10
        .Raw(CRecordBytes::Record("repe", 21, JumpBody(6, 11)).bytes) // names barline 11
        .Raw(CRecordBytes::Record("repe", 22, JumpBody(8, 12)).bytes) // names a barline that is not there
        .Raw(CRecordBytes::Record("repe", 23, JumpBody(9, 30)).bytes) // names a jump as its barline
        .Raw(CRecordBytes::Record("meas", 30, CRecordBytes()).bytes); // a jump id that is a measure
    ScoreObjectList list = LoadRecords(records);
    // The objects stay in record order, also those whose links failed, so the indexes below follow
    // the order of the records above.
    ASSERT_EQ(list.size(), 7u);
    auto* first = dynamic_cast<CBarlineChunk*>(list[0]);
    auto* second = dynamic_cast<CBarlineChunk*>(list[1]);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->GetJumpCount(), 1);
    EXPECT_EQ(first->GetJumpAt(0)->GetId(), 20);
    ASSERT_EQ(second->GetJumpCount(), 1);
    EXPECT_EQ(second->GetJumpAt(0)->GetId(), 21);
    EXPECT_EQ(dynamic_cast<CJumpChunk*>(list[4])->GetBarline(), nullptr);
    EXPECT_EQ(dynamic_cast<CJumpChunk*>(list[5])->GetBarline(), nullptr);
    // A linked jump counts as claimed because its barline holds it; jump 22 found no barline and
    // stays unclaimed. The clean-up relies on this difference to free each object once.
    EXPECT_TRUE(list[2]->IsClaimed());
    EXPECT_FALSE(list[4]->IsClaimed());
    // Nothing here is held by a system: everything goes, the jumps with their barlines.
    FreeUnclaimedObjects(list);
    DeleteScoreObjectList(list);
}

TEST(JumpLoading, EveryCutOfAJumpRecordReadsWithoutHarm) {
    const CRecordBytes body = JumpBody(9, 10);
    // The upper limit is included, so the last round reads the complete body.
    for (size_t cut = 0; cut <= body.bytes.size(); ++cut) {
        CRecordBytes records;
        records.Raw(CRecordBytes::Record("brln", 10, BarlineBody({20})).bytes);
        // Record computes the length from the shortened body, so the header agrees with the bytes
        // present. At a cut of 5 the length is 15 and the body holds just the kind and the barline
        // id. Fields past the end must keep their defaults.
        records.Raw(CRecordBytes::Record("repe", 20,
                                         CRecordBytes().Raw(std::vector<uint8_t>(body.bytes.begin(),
                                                                                 body.bytes.begin() + cut)))
                        .bytes);
        ScoreObjectList list = LoadRecords(records);
        ASSERT_EQ(list.size(), 2u);
        auto* jump = dynamic_cast<CJumpChunk*>(list[1]);
        ASSERT_NE(jump, nullptr);
        // The jump joins its barline only when the record reached the whole barline id.
        EXPECT_EQ(jump->GetBarline() != nullptr, cut >= 5) << cut;
        EXPECT_EQ(jump->GetPositionWord(), cut >= 13 ? 0x8800E00 : CJumpChunk::kDefaultPositionWord);
        // A field counts only when all four of its bytes are there: cuts of 5 to 8 reach into the
        // offset but still give 0.
        EXPECT_EQ(jump->GetXOffset(), cut >= 9 ? 7 : 0) << cut;
        FreeUnclaimedObjects(list);
        DeleteScoreObjectList(list);
    }
}

TEST(JumpLoading, ASecondBarlineOfTheSameIdFindsTheJumpTakenAndImportersLinkByPendingIds) {
    CRecordBytes records;
    // Both barlines list jump 20 and the jump names id 10, which fits either of them. The first in
    // record order takes it, and the second must find it taken, or two barlines would own one
    // jump.
    records.Raw(CRecordBytes::Record("brln", 10, BarlineBody({20})).bytes)
        .Raw(CRecordBytes::Record("brln", 10, BarlineBody({20})).bytes)
        .Raw(CRecordBytes::Record("repe", 20, JumpBody(5, 10)).bytes);
    ScoreObjectList list = LoadRecords(records);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(dynamic_cast<CBarlineChunk*>(list[0])->GetJumpCount(), 1);
    EXPECT_EQ(dynamic_cast<CBarlineChunk*>(list[1])->GetJumpCount(), 0);
    FreeUnclaimedObjects(list);
    DeleteScoreObjectList(list);

    // Built by an importer: both sides name each other before the references are resolved.
    ScoreObjectList built{new CBarlineChunk(40), new CJumpChunk(41, CJumpChunk::KindToCoda)};
    // Both pending ids are needed, since a barline takes only a jump that names it in return. They
    // must be set before the references are resolved, as that is the step which turns ids into
    // links.
    static_cast<CBarlineChunk*>(built[0])->AddPendingJumpId(41);
    static_cast<CJumpChunk*>(built[1])->SetPendingBarlineId(40);
    ScoreObjectIdMap idMap;
    BuildObjectIdMap(built, idMap);
    ResolveObjectReferences(built, idMap);
    EXPECT_EQ(static_cast<CJumpChunk*>(built[1])->GetBarline(), built[0]);
    FreeUnclaimedObjects(built);
    DeleteScoreObjectList(built);
}
