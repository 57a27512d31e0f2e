// Systems: widths and properties, the playback flag, the time signature in force, neighbours through the
// barlines, and the 'syst' record.
#include <gtest/gtest.h>

#include "tests/score/structure/GridTestDocument.h"

namespace {

// Covers a system without a manager: the limits on its width, and which property indexes accept
// which values.
TEST(SystemValues, WidthsAndProperties) {
    CSystem system(1, 2, nullptr, 0);
    EXPECT_EQ(system.GetStoredWidth(), 10668);
    // A width of 0 is raised to 1, and setting the width also resets the laid-out width to the
    // same value.
    system.SetWidthValue(0);
    EXPECT_EQ(system.GetStoredWidth(), 1);
    EXPECT_EQ(system.GetLaidOutWidth(), 1);
    system.SetWidthValue(2000);
    // Scaling works on the laid-out width alone: 2000 * 1.5 gives 3000, while the stored 2000
    // stays available for the next layout.
    system.ScaleLaidOutWidth(1.5);
    EXPECT_EQ(system.GetLaidOutWidth(), 3000);
    EXPECT_EQ(system.GetStoredWidth(), 2000);

    EXPECT_EQ(system.GetProperty(CSystem::PropertyFollowsMeter), 1);
    for (int i = 0; i < 5; ++i)
        system.SetPropertyValue(i, 100 + i);
    // This property is a flag, so any nonzero value reads back as 1, unlike the five before it,
    // which keep the number they are given.
    system.SetPropertyValue(CSystem::PropertyFollowsMeter, 7);
    system.SetPropertyValue(6, 9); // ignored
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(system.GetProperty(i), 100 + i);
    EXPECT_EQ(system.GetProperty(CSystem::PropertyFollowsMeter), 1);
    // Reading an index past the last property gives 0 instead of failing, to match the ignored
    // write above.
    EXPECT_EQ(system.GetProperty(6), 0);
    EXPECT_TRUE(system.GetPlaybackFlag());
}

TEST(SystemValues, PlayingAllMeasuresAsWrittenClearsEveryPlaybackFlag) {
    CGridTestDocument document;
    // The second and third arguments of AddPart are staves and columns, so this grid has one staff
    // and two systems.
    CSystemManager* grid = document.AddPart(1, 1, 2)->GetSystemManager();
    EXPECT_TRUE(grid->GetSystem(0)->GetPlaybackFlag());
    // No system is touched here. The answers below change only because GetPlaybackFlag looks at
    // the preference when it is asked, so a cached flag would break this.
    document.settings.SetPreferenceInt(CSystem::kPreferencePlayAsWritten, 1);
    EXPECT_FALSE(grid->GetSystem(0)->GetPlaybackFlag());
    EXPECT_FALSE(grid->GetSystem(1)->GetPlaybackFlag());
    // The stored property is unchanged and is what a save writes.
    EXPECT_EQ(grid->GetSystem(0)->GetProperty(CSystem::PropertyFollowsMeter), 1);
}

TEST(SystemValues, AStaffCountOfZeroGivesNoSlotsUntilReordered) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 3, 1)->GetSystemManager();
    CSystem system(99, 0, grid, -1);
    EXPECT_EQ(system.GetMeasureCount(), 0);
    // The slots are sized from the grid's staff list, three here, but stay null because no measure
    // was ever made for this system.
    system.ReorderMeasures(grid->GetStaves());
    EXPECT_EQ(system.GetMeasureCount(), 3);
    EXPECT_EQ(system.GetMeasure(0), nullptr);
    // The local system is destroyed before the document. Clearing its manager first means that its
    // destruction cannot reach the grid through that pointer.
    system.SetSystemManager(nullptr);
}

TEST(SystemMeter, SetTimeSignatureInsertsAnOwnOneOnlyWhenTheMeterChanges) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 1, 4)->GetSystemManager();
    // The call returns the time signature in force afterwards, which is a new object only if the
    // meter differs from the one already holding.
    CTimeSignatureChunk* common = grid->GetSystem(0)->SetTimeSignature(nullptr, 3, 4);
    ASSERT_NE(common, nullptr);
    // The new meter holds for the columns that followed without one, and for a column inserted after it.
    for (int column = 1; column < 4; ++column)
        EXPECT_EQ(grid->GetSystem(column)->GetTimeSignature(), common);
    // The new system takes index 1 and moves the later ones up by one, so the indexes from here on
    // refer to a grid of five columns.
    grid->CreateSystem(60, 61, 1, false);
    EXPECT_EQ(grid->GetSystem(1)->GetTimeSignature(), common);
    EXPECT_TRUE(common->IsFirstMeasure(grid->GetSystem(0)));

    const int32_t before = document.counter;
    EXPECT_EQ(grid->GetSystem(0)->SetTimeSignature(nullptr, 3, 4), common);
    EXPECT_EQ(document.counter, before); // nothing new for the meter in force

    // Column 1 only inherited the 3/4, so it must get an object of its own. Changing the shared
    // one would turn column 0 into 6/8 as well.
    CTimeSignatureChunk* own = grid->GetSystem(1)->SetTimeSignature(nullptr, 6, 8);
    ASSERT_NE(own, common);
    EXPECT_TRUE(grid->GetSystem(1)->OwnsTimeSignature());
    EXPECT_EQ(grid->GetSystem(0)->GetTimeSignature(), common);
    EXPECT_EQ(common->GetNumerator(), 3);
    EXPECT_EQ(own->GetNumerator(), 6);
    // Six eighths last as long as three quarters, 3 * 43008 = 129024, so this checks the length in
    // force in column 2 and would hold for the 3/4 too.
    EXPECT_EQ(document.Measure(2, 0)->GetDuration(), 129024);
    // Only the system that owns a time signature reserves room for it, here twice the argument;
    // column 2 inherits the meter and needs none.
    EXPECT_EQ(grid->GetSystem(1)->TimeSignatureSpace(30), 60);
    EXPECT_EQ(grid->GetSystem(2)->TimeSignatureSpace(30), 0);

    // Normalising writes out a symbol meter's denominator.
    CTimeSignatureChunk* symbol = grid->GetSystem(3)->SetTimeSignature(nullptr, 2, 0);
    // A denominator of 0 marks a meter shown as a symbol. The same object is changed in place, so
    // the pointer taken before the call sees 2/2 afterwards.
    grid->GetSystem(3)->NormalizeTimeSignature(nullptr);
    EXPECT_EQ(symbol->GetDenominator(), 2);
}

TEST(SystemStructure, NeighboursAndNumbersComeFromTheBarlines) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 2, 3)->GetSystemManager();
    CSystem* middle = grid->GetSystem(1);
    EXPECT_EQ(middle->GetPrev(), grid->GetSystem(0));
    EXPECT_EQ(middle->GetNext(), grid->GetSystem(2));
    EXPECT_EQ(grid->GetSystem(0)->GetPrev(), nullptr);
    EXPECT_EQ(grid->GetSystem(2)->GetNext(), nullptr);
    // Adjacent systems share one barline object: the right one of column 0 is the left one of
    // column 1. Links between systems run through it, so a barline belonging to one side only
    // would cut the chain.
    EXPECT_EQ(middle->GetLeftBarline(), grid->GetSystem(0)->GetRightBarline());
    // Measure numbers count from 1, indexes from 0.
    EXPECT_EQ(middle->GetMeasureNumber(), 2);
    // The mark sits on the barline, and a value of 1 means a page break. One parameter holds the
    // layout mark, so the same barline cannot also keep the line together.
    middle->GetLeftBarline()->SetParam(CBarlineChunk::ParamLayoutMark, 1);
    EXPECT_TRUE(middle->LeftBarlineBreaksPage());
    EXPECT_FALSE(middle->LeftBarlineKeepsLine());
    EXPECT_EQ(document.Measure(1, 1)->GetMeasureAbove(false), document.Measure(1, 0));
    document.Measure(1, 0)->SetStaffShown(false);
    // With true, staves that are not shown are passed over. Staff 0 was the only one above, so
    // nothing is left and the result is null.
    EXPECT_EQ(document.Measure(1, 1)->GetMeasureAbove(true), nullptr);
    EXPECT_EQ(document.Measure(1, 0)->GetBarline(true), middle->GetLeftBarline());
}

TEST(SystemStructure, VisibilityQueriesAndPasses) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 3, 1)->GetSystemManager();
    // An ossia staff is not regular. With the middle one of three marked, two regular measures
    // remain, and regular index 1 refers to staff 2.
    grid->GetStaff(1)->SetOssiaKind(2);
    CSystem* system = grid->GetSystem(0);
    EXPECT_EQ(system->CountVisibleRegularMeasures(), 2);
    EXPECT_EQ(system->GetRegularMeasure(1), document.Measure(0, 2));
    document.Measure(0, 0)->SetVisibleDirect(false);
    document.Measure(0, 2)->SetVisibleDirect(false);
    // Both regular measures are hidden now, so the ossia measure is first and last at once: these
    // two queries do not leave ossias out.
    EXPECT_EQ(system->GetFirstVisibleMeasure(), document.Measure(0, 1));
    EXPECT_EQ(system->GetLastVisibleMeasure(), document.Measure(0, 1));
    EXPECT_FALSE(system->HasVisibleMeasureFrom(2));
    std::vector<bool> bits{true, false, false};
    // Bits are only ever set, not cleared: staff 0 keeps its true although its measure is hidden,
    // and staff 1 gains one. The same vector can therefore collect the staves of several systems.
    system->MarkVisibleStaves(bits);
    EXPECT_EQ(bits, (std::vector<bool>{true, true, false}));
    system->ShowRegularMeasures(nullptr);
    EXPECT_TRUE(document.Measure(0, 0)->IsVisible());
    EXPECT_TRUE(document.Measure(0, 2)->IsVisible());

    tagRecogRect rect;
    rect.Set(2, 1, 1, 5, 5);
    document.Measure(0, 0)->SetRecognitionRectDirect(rect);
    // The first number given to Set is the page, so 2 becomes 5. A measure without a rectangle has
    // page -1 and must keep it; adding 3 would make it look like a real page 2.
    system->ShiftRecognitionPages(3);
    EXPECT_EQ(document.Measure(0, 0)->GetRecognitionRect().page, 5);
    EXPECT_EQ(document.Measure(0, 1)->GetRecognitionRect().page, -1);
    document.Measure(0, 1)->SetFilledDuration(500);
    // One measure with a filled duration is enough to give the system its length. That duration is
    // not content, so the system still counts as empty.
    system->ComputeActualLength();
    EXPECT_EQ(system->GetActualLength(), 500);
    EXPECT_TRUE(system->IsEmpty());
    EXPECT_TRUE(system->IsEmptyToEnd());
}

// ---- The 'syst' record
// ----------------------------------------------------------------------------------------

TEST(SystemRecord, WritesTheBodyOfTheRecordTable) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 2, 2)->GetSystemManager();
    CSystem* system = grid->GetSystem(1);
    system->SetWidthValue(5000);
    system->SetMultiRestCount(4);
    // Property 0 is written in 16 bits, the next four in 32. As 16 bits, -300 is 65236, and
    // reading has to extend the sign to get -300 back.
    system->SetPropertyValue(0, -300);
    system->SetPropertyValue(1, 11);
    system->SetPropertyValue(2, 22);
    system->SetPropertyValue(3, -2286);
    system->SetPropertyValue(4, 44);
    system->SetPropertyValue(5, 0);

    CZudWriter writer;
    system->Save(writer, false);
    CRecordBytes body;
    body.U32(1)
        .U32(uint32_t(system->GetLeftBarline()->GetId()))
        .U32(uint32_t(system->GetRightBarline()->GetId()));
    // The 0 stands where the time signature's id goes, as no meter was set. Then come the
    // multi-rest count 4 and a 16-bit count of the measure ids that follow.
    body.U32(0).U32(4).U16(2).U32(uint32_t(document.Measure(1, 0)->GetId()));
    body.U32(uint32_t(document.Measure(1, 1)->GetId()));
    body.U32(5000).U16(uint32_t(-300) & 0xFFFF).U32(11).U32(22).U32(uint32_t(-2286)).U32(44).U8(0);
    const std::vector<uint8_t> written = WrittenBytes(writer);
    const std::vector<uint8_t> expected = CRecordBytes::Record("syst", system->GetId(), body).bytes;
    // The measure records follow the system's own.
    ASSERT_GT(written.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + std::ptrdiff_t(expected.size())),
              expected);
    // The fourth letter tells the two tags apart: 'syst' has a t there.
    EXPECT_EQ(written[expected.size() + 3], 's'); // 'meas'

    // Created with no staves, so the measure count of 2 checked below can only come from the
    // record.
    CSystem loaded(system->GetId(), 0, nullptr, -1);
    CZudReader reader(writer, &document);
    // Read starts at the body; the ten bytes in front of it must already be consumed.
    reader.Skip(10);
    loaded.Read(reader);
    // Reading must stop exactly at the end of this record, since the measure records come next in
    // the same stream.
    EXPECT_EQ(reader.GetPosition(), expected.size());
    EXPECT_EQ(loaded.GetStoredWidth(), 5000);
    EXPECT_EQ(loaded.GetMultiRestCount(), 4);
    for (int i = 0; i < CSystem::PropertyCount; ++i)
        EXPECT_EQ(loaded.GetProperty(i), system->GetProperty(i)) << i;
    EXPECT_EQ(loaded.GetMeasureCount(), 2);
    // Read keeps the ids as plain numbers in rows: the first body field in row 1 and both barline
    // ids in row 2.
    const auto& rows = loaded.PendingReferences();
    EXPECT_EQ(rows[1], std::vector<int32_t>{1});
    EXPECT_EQ(rows[2],
              (std::vector<int32_t>{system->GetLeftBarline()->GetId(), system->GetRightBarline()->GetId()}));
    EXPECT_FALSE(loaded.HasTimeSignatureRef());
}

TEST(SystemRecord, NamesTheMeterInForceAndWritesItOnlyWithItsOwner) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 1, 2)->GetSystemManager();
    CTimeSignatureChunk* meter = grid->GetSystem(0)->SetTimeSignature(nullptr, 3, 4);
    ASSERT_NE(meter, nullptr);
    // Column 0 owns the meter and column 1 inherits it. Both records carry the same meter id, so a
    // reader can find the meter in force without walking back through the systems.
    for (int column : {0, 1}) {
        SCOPED_TRACE(column);
        CSystem* system = grid->GetSystem(column);
        ASSERT_EQ(system->GetTimeSignature(), meter);
        CZudWriter writer;
        system->Save(writer, false);
        CRecordBytes body;
        body.U32(1)
            .U32(uint32_t(system->GetLeftBarline()->GetId()))
            .U32(uint32_t(system->GetRightBarline()->GetId()));
        body.U32(uint32_t(meter->GetId())).U32(0).U16(1).U32(uint32_t(document.Measure(column, 0)->GetId()));
        body.U32(uint32_t(system->GetStoredWidth())).U16(0).U32(0).U32(0).U32(0).U32(0).U8(1);
        const std::vector<uint8_t> expected = CRecordBytes::Record("syst", system->GetId(), body).bytes;
        const std::vector<uint8_t> written = WrittenBytes(writer);
        ASSERT_GE(written.size(), expected.size());
        EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + std::ptrdiff_t(expected.size())),
                  expected);
        // Then the measure's record (no rectangle, no chunks: 54 bytes), and the meter's only from its owner.
        const size_t measureEnd = expected.size() + 54;
        if (column == 0) {
            EXPECT_GT(written.size(), measureEnd);
        } else {
            // An exact size here proves that the inheriting system adds nothing after its measure;
            // otherwise the meter's record would appear in the output twice.
            EXPECT_EQ(written.size(), measureEnd);
        }
    }
}

TEST(SystemRecord, SpacingOutsideSixteenBitsDoesNotSurvive) {
    struct Case {
        int32_t stored, read;
    };
    // 32767 and -32768 are the last values that fit. 40000 loses its upper half and comes back as
    // -25536, and -40000 comes back as 25536.
    for (const Case& c : {Case{32767, 32767}, Case{-32768, -32768}, Case{40000, 40000 - 65536},
                          Case{-40000, -40000 + 65536}}) {
        CSystem system(5, 0, nullptr, 0);
        system.SetPropertyValue(0, c.stored);
        CZudWriter writer;
        system.Save(writer, false);
        CSystem loaded(5, 0, nullptr, -1);
        CZudReader reader(writer, nullptr);
        reader.Skip(10);
        loaded.Read(reader);
        EXPECT_EQ(loaded.GetProperty(0), c.read) << c.stored;
    }
}

TEST(SystemRecord, BadCountsAndWidthsAreBroughtIntoRange) {
    CRecordBytes body;
    // The count 0xFFFFFFFF reads as -1 and becomes 0, the width 0 becomes 1, and the flag byte 9
    // becomes 1.
    body.U32(1).U32(2).U32(3).U32(0).U32(0xFFFFFFFF).U16(0).U32(0).U16(0).U32(0).U32(0).U32(0).U32(0).U8(9);
    CSystem system(5, 0, nullptr, -1);
    CRecordReader reader(585, CRecordBytes::Record("syst", 5, body).bytes, nullptr);
    system.Read(*reader);
    // Corrected values still use up their full size in the data, so the reader ends exactly behind
    // the record.
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_EQ(system.GetMultiRestCount(), 0);
    EXPECT_EQ(system.GetStoredWidth(), 1);
    EXPECT_EQ(system.GetProperty(CSystem::PropertyFollowsMeter), 1);

    // A measure count that runs past the data allocates nothing and reports the overrun.
    CRecordBytes cut;
    // 0xFFFF announces 65535 ids, or 262140 bytes, but only one id of four bytes follows.
    cut.U32(1).U32(2).U32(3).U32(0).U32(0).U16(0xFFFF).U32(7);
    CSystem truncated(6, 0, nullptr, -1);
    CRecordReader shortReader(585, CRecordBytes::Record("syst", 6, cut).bytes, nullptr);
    truncated.Read(*shortReader);
    EXPECT_TRUE(shortReader->Overrun());
    EXPECT_EQ(truncated.GetMeasureCount(), 0);
}

TEST(SystemRecord, AnIdListTooLongForItsCountFailsTheStream) {
    // 0x10000 is 65536, one more than the 16-bit measure count can hold. Cut to 16 bits it would
    // be 0, followed by ids that a reader would take for the next fields, so the writer must fail.
    CSystem system(5, 0x10000, nullptr, 0);
    CZudWriter writer;
    system.Save(writer, false);
    EXPECT_TRUE(writer.Failed());
}

} // namespace
