// Every edit that takes staff rows out of a part (a staff's own deletion, clearing a part, deleting a part, a
// selection that empties a part) gives the rows back whole on undo: the saved file after the undo holds the
// same bytes as before the edit, names, group words, instrument entries and voice settings included, and the
// redo gives the file of the edit again.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GridTestDocument.h"
#include "midi/model/MidiInstrument.h"
#include "score/spanning/SlurChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// What one row of the edited part holds beyond its measures.
struct SRowValues {
    const char* name;
    const char* abbreviation;
    uint32_t groupFlags;
    int32_t instrumentIndex;
    uint8_t program; // voice 0's own program
    int clefKind;
};

// A score of two parts; the second, which the edits take rows from, has three staves of two columns whose
// rows carry their own names, group words, instrument entries, voice programs, drum kits, clefs, notes and
// slurs, and one voice with its own output and mix.
struct SRowFixture {
    static constexpr int32_t kEditedPart = 2;

    SRowFixture() {
        history.SetOwner(&document);
        // A part before the edited one, so that the edited part is not the score's first.
        document.AddPart(1, 1, 2);
        CPart* part = document.AddPart(kEditedPart, 3, 2);
        CSystemManager* grid = part->GetSystemManager();
        const SRowValues rows[] = {
            {"Soprano", "S.", 0x343, 2, 52, CClefChunk::KindTreble},
            {"Alto", "A.", 0x107, 3, 53, CClefChunk::KindTreble},
            {"Bass", "B.", 0x507, 7, 70, CClefChunk::KindBass},
        };
        COperationTransaction direct(&document, nullptr, &document.counter);
        for (int row = 0; row < 3; ++row) {
            CStaff* staff = grid->GetStaff(row);
            const SRowValues& values = rows[row];
            staff->SetNameText(values.name);
            staff->SetAbbreviationText(values.abbreviation);
            staff->SetGroupFlags(values.groupFlags);
            staff->SetInstrumentIndex(values.instrumentIndex);
            staff->SetVoiceProgramValue(0, values.program);
            staff->GetDrumKits().PlaceDrumNote(5, 3, 40 + row);
            AddClef(*grid->GetSystem(0)->GetMeasure(row), TakeNextObjectId(&document.counter), 0,
                    values.clefKind);
            for (int column = 0; column < 2; ++column) {
                CMeasure* measure = grid->GetSystem(column)->GetMeasure(row);
                EXPECT_NE(measure->InsertNoteAt(&direct, 55 + 4 * row + column, 0.0, 0, 0), nullptr);
                EXPECT_NE(measure->InsertNoteAt(&direct, 62 + row, 0.5, 0, 1), nullptr);
            }
        }
        // Spanning symbols, whose order the staff record keeps.
        for (int row = 1; row < 3; ++row) {
            CMeasure* first = grid->GetSystem(0)->GetMeasure(row);
            CMeasure* second = grid->GetSystem(1)->GetMeasure(row);
            EXPECT_NE(CreateSlurWithUndo(nullptr, first, 0x1000, first, 0x3000), nullptr);
            EXPECT_NE(CreateSlurWithUndo(nullptr, first, 0x2000, second, 0x2000), nullptr);
        }
        // The output and mix of the middle row's second voice: everything a voice record holds.
        CMidiInstrument* voice = grid->GetStaff(1)->GetVoiceInstrument(1, &document);
        voice->SetDevice(2);
        voice->SetChannel(9);
        voice->SetUseNativePlayer(true);
        voice->SetTransposition(-12);
        voice->SetVolume(90);
        voice->SetPan(20);
        voice->SetMute(true);
        grid->GetStaff(2)->GetVoiceInstrument(0, &document)->SetPan(100);
        EXPECT_TRUE(part->GridIsComplete());
        // Laid out as an open document is: the slurs' lengths come from the layout.
        document.score->Relayout(nullptr);
    }

    CPart* EditedPart() const { return document.score->FindPartById(kEditedPart); }

    // The file's bytes. Restored notes get their pitch context from the measures' own refresh, which the
    // edits do not run yet: it is refreshed here before every save, so that the comparison sees the rows.
    std::vector<uint8_t> SavedBytes() {
        for (int p = 0; p < document.score->GetPartCount(); ++p) {
            const CSystemManager* grid = document.score->GetPart(p)->GetSystemManager();
            for (int row = 0; row < grid->GetStaffCount(); ++row)
                grid->GetStaff(row)->UpdatePitchContext();
        }
        CZudWriter writer;
        EXPECT_TRUE(CScoreFile::SaveZud(*document.score, writer, false));
        return WrittenBytes(writer);
    }

    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

constexpr uint32_t kTestGroup = 1;

// Where two files first differ: the offset, the next bytes of both files (first/second), and the record (tag
// and id) of the first file that holds the differing byte with the byte's offset in it; empty when the files
// are equal. The header is 6 bytes; each record starts with its tag, its whole length (u16) and its id.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a == b)
        return {};
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    std::string where =
        "at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size());
    for (size_t k = at; k < at + 24 && k < a.size() && k < b.size(); ++k)
        where += " " + std::to_string(a[k]) + "/" + std::to_string(b[k]);
    for (size_t record = 6; record + 10 <= a.size();) {
        const size_t length = size_t(a[record + 4]) << 8 | a[record + 5];
        if (length < 10)
            break;
        if (at < record + length) {
            const uint32_t id = uint32_t(a[record + 6]) << 24 | uint32_t(a[record + 7]) << 16 |
                                uint32_t(a[record + 8]) << 8 | a[record + 9];
            return where + ", record '" +
                   std::string(a.begin() + long(record), a.begin() + long(record) + 4) + "' id " +
                   std::to_string(id) + " byte " + std::to_string(at - record);
        }
        record += length;
    }
    return where;
}

} // namespace

TEST(RowRemovalUndo, UndoGivesTheSavedFileBackByteForByteOnEveryPath) {
    struct SPath {
        const char* name;
        // Runs the edit in one undo group; false when the edit failed.
        std::function<bool(SRowFixture&)> edit;
        // Staves the edited part keeps (-1: the part is gone).
        int stavesLeft;
    };
    const SPath paths[] = {
        {"staff delete",
         [](SRowFixture& t) {
             t.transaction.Begin(kTestGroup);
             const bool deleted = t.EditedPart()->GetSystemManager()->GetStaff(1)->Delete(&t.transaction);
             t.transaction.End();
             return deleted;
         },
         2},
        {"clear all",
         [](SRowFixture& t) {
             t.transaction.Begin(kTestGroup);
             const bool cleared = t.EditedPart()->GetSystemManager()->ClearAll(&t.transaction);
             t.transaction.End();
             return cleared;
         },
         1},
        // The part's own deletion closes the group its caller opened.
        {"part delete",
         [](SRowFixture& t) {
             t.transaction.Begin(kTestGroup);
             return t.EditedPart()->Delete(&t.transaction);
         },
         -1},
        {"score deletes part",
         [](SRowFixture& t) { return t.document.score->DeletePart(t.EditedPart(), &t.transaction); }, -1},
        {"selection empties the part",
         [](SRowFixture& t) {
             const CSystemManager* grid = t.EditedPart()->GetSystemManager();
             for (int column = 0; column < grid->GetSystemCount(); ++column)
                 for (int row = 0; row < grid->GetStaffCount(); ++row)
                     grid->GetSystem(column)->GetMeasure(row)->SelectMeasure();
             t.document.score->DeleteSelection(&t.transaction);
             return true;
         },
         1},
    };
    for (const SPath& path : paths) {
        SCOPED_TRACE(path.name);
        SRowFixture fixture;
        const std::vector<uint8_t> before = fixture.SavedBytes();
        ASSERT_TRUE(path.edit(fixture));
        EXPECT_EQ(fixture.transaction.GetDepth(), 0);
        ASSERT_EQ(fixture.history.CountUndoable(), 1);
        const CPart* edited = fixture.EditedPart();
        EXPECT_EQ(edited ? edited->GetSystemManager()->GetStaffCount() : -1, path.stavesLeft);
        const std::vector<uint8_t> after = fixture.SavedBytes();
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            ASSERT_EQ(fixture.history.Undo(), 1);
            EXPECT_EQ(FirstDifference(fixture.SavedBytes(), before), "");
            const CSystemManager* grid = fixture.EditedPart()->GetSystemManager();
            ASSERT_EQ(grid->GetStaffCount(), 3);
            EXPECT_EQ(grid->GetStaff(2)->GetOwnName(), "Bass");
            EXPECT_EQ(grid->GetStaff(1)->GetGroupFlags(), 0x107u);
            EXPECT_EQ(grid->GetStaff(0)->GetGroupFlags(), 0x343u);
            EXPECT_EQ(grid->GetStaff(0)->GetInstrumentIndex(), 2);
            EXPECT_EQ(grid->GetStaff(1)->GetInstrumentIndex(), 3);
            ASSERT_EQ(fixture.history.Redo(), 1);
            EXPECT_EQ(FirstDifference(fixture.SavedBytes(), after), "");
        }
    }
}
