// Chunks, tags, lists and the container: lengths kept current as things are added, the bytes written, the
// page, system and staff lists and the factories' out-of-memory path.

#include "exchange/niff/format/FinScore.h"
#include "tests/exchange/niff/format/NiffTestBytes.h"

using namespace niff_format_test;

namespace {

// Builds small chunk trees through a finscore's factories and compares lengths, fields and written
// bytes with values worked out by hand. Adding a chunk or tag is expected to update the lengths of
// the lists above it at once, so a list can be measured or written at any point. An odd chunk body
// gets a pad byte that its own length leaves out but its parent counts, while a tag's pad counts
// in the chunk that holds it. Factories called without a list add to the current page, system or
// staff, so those must be made first, and a refused call answers null.
TEST(NiffContainerTest, NewContainerIsRifxWithEmptySetupAndDataLists) {
    for (const char* form : {"NIFF", "FFIN"}) {
        const finscore score(form[0] == 'N' ? finscore::kFormNiff : finscore::kFormFfin);
        CByteBuilder expected;
        // 0x1C is 28: 4 bytes for the form and 12 for each of the two empty lists (8 of header, 4
        // of list type). The 8 bytes of the RIFX header itself are not counted.
        expected << "RIFX" << std::initializer_list<int>{0, 0, 0, 0x1C} << form;
        expected << "LIST" << std::initializer_list<int>{0, 0, 0, 4} << "setp";
        expected << "LIST" << std::initializer_list<int>{0, 0, 0, 4} << "data";
        EXPECT_EQ(score.GetBytes(), expected.Get()) << form;
    }
}

TEST(NiffChunkTest, FixedSizeThreeWithATagOfSizeOneHasLengthSevenAndIsPadded) {
    finscore score(finscore::kFormNiff);
    finlist* list = score.NewList(score.GetSetup(), MakeFourCC("test"));
    chk_Clef* clef = score.NewClef(list);
    ASSERT_NE(clef, nullptr);
    clef->SetShape(1);
    clef->SetStaffStep(2);
    clef->SetOctave(-1);
    tag_NumFlags* flags = score.NewTag_NumFlags(clef);
    ASSERT_NE(flags, nullptr);
    flags->SetCount(9);

    // 3 fixed bytes, 2 for the tag's number and size, 1 of value and 1 of tag pad make 7.
    EXPECT_EQ(clef->GetLength(), 7u);
    std::vector<uint8_t> written;
    clef->Write(written);
    CByteBuilder expected;
    // The octave -1 is stored as 0xFF. After the tag (27, size 1, value 9) come two zeros with
    // different owners: the first is the tag's pad and lies inside the length 7, the second is the
    // chunk's pad and lies outside it.
    expected << "clef" << std::initializer_list<int>{0, 0, 0, 7, 1, 2, 0xFF, 27, 1, 9, 0, 0};
    EXPECT_EQ(written, expected.Get());
    // The list type takes 4 bytes and the clef 16: 8 of header, 7 of body and the pad byte.
    EXPECT_EQ(list->GetLength(), 4u + 16u);
}

TEST(NiffChunkTest, TagsTakeTheirSizePlusTwoPlusAPadWhenOdd) {
    finscore score(finscore::kFormNiff);
    score.NewPage();
    score.NewSystem();
    finlist* staff = score.NewStaff();
    chk_Stem* stem = score.NewStem();
    ASSERT_NE(stem, nullptr);
    ASSERT_EQ(stem->GetParent(), staff);
    // Taken after the empty stem was added, so its 8 header bytes are already in and only the tags
    // can change the length from here on.
    const uint32_t fileLength = score.GetLength();

    ASSERT_NE(score.NewTag_Invisible(stem), nullptr); // size 0: 2 bytes
    EXPECT_EQ(stem->GetLength(), 2u);
    tag_LogPlace* place = score.NewTag_LogPlace(stem); // size 3: 6 bytes
    ASSERT_NE(place, nullptr);
    place->SetPlace(1, 2);
    EXPECT_EQ(stem->GetLength(), 8u);
    tag_TupletDes* tuplet = score.NewTag_TupletDes(stem); // size 10: 12 bytes
    ASSERT_NE(tuplet, nullptr);
    // 2 + 6 + 12: a value of 10 bytes is even, so this tag adds only its 2 bytes of number and
    // size.
    EXPECT_EQ(stem->GetLength(), 20u);
    // Every ancestor up to the container took the same 20 bytes.
    EXPECT_EQ(staff->GetLength(), 4u + 8u + 20u);
    EXPECT_EQ(score.GetLength(), fileLength + 20u);

    std::vector<uint8_t> written;
    stem->Write(written);
    CByteBuilder expected;
    // Tag 19 has size 0 and no value. Tag 22 has size 3, of which SetPlace fills two bytes; the
    // third stays zero and the last zero is the pad. Tag 45 announces the ten value bytes of the
    // next line, all zero because nothing sets them.
    expected << "stem" << std::initializer_list<int>{0, 0, 0, 20, 19, 0, 22, 3, 1, 2, 0, 0, 45, 10};
    expected << std::initializer_list<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(written, expected.Get());
}

TEST(NiffChunkTest, FixedSizeOneWithoutTagsIsNineBytesAndAPadAndGrowsItsListByTen) {
    finscore score(finscore::kFormNiff);
    score.NewPage();
    score.NewSystem();
    finlist* staff = score.NewStaff();
    const uint32_t before = staff->GetLength();
    chk_KeySgn* key = score.NewKeySgn();
    ASSERT_NE(key, nullptr);
    key->SetCode(9);
    // The list grows by 8 of header, 1 of body and 1 of pad, although the chunk's own length field
    // says 1.
    EXPECT_EQ(staff->GetLength(), before + 10u);

    std::vector<uint8_t> written;
    key->Write(written);
    CByteBuilder expected;
    expected << "keys" << std::initializer_list<int>{0, 0, 0, 1, 9, 0};
    EXPECT_EQ(written, expected.Get());
}

TEST(NiffChunkTest, SettersStoreBigEndianFieldsAtTheirOffsetsAndNeverChangeALength) {
    finscore score(finscore::kFormNiff);
    finlist* list = score.NewList(score.GetSetup(), MakeFourCC("test"));
    // Copies the fixed part out of its span so that it can be compared with a hand-written byte
    // vector; tags are not part of it.
    auto body = [](const finchunkbase& c) {
        const std::span<const uint8_t> fixed = c.GetFixedPart();
        return Bytes(fixed.begin(), fixed.end());
    };

    chk_FFINInfo* info = score.NewFFINInfo(list);
    info->SetVersion("6b");
    info->SetProgramType(2);
    info->SetStandardUnits(1);
    info->SetAbsoluteUnits(300);
    info->SetMidiClocks(-1);
    // The version fills the first 8 bytes, with zeros after a short text. 300 is 0x012C, high byte
    // first, and -1 in a two-byte field is FF FF.
    EXPECT_EQ(body(*info), (Bytes{'6', 'b', 0, 0, 0, 0, 0, 0, 2, 1, 0x01, 0x2C, 0xFF, 0xFF}));
    info->SetVersion("123456789"); // the field holds 8 bytes
    // The ninth character is dropped and no terminating zero is kept. The 2 after the text shows
    // that the neighbouring program type was not overwritten.
    EXPECT_EQ(body(*info), (Bytes{'1', '2', '3', '4', '5', '6', '7', '8', 2, 1, 0x01, 0x2C, 0xFF, 0xFF}));

    chk_PartDescr* part = score.NewPartDescr(list);
    part->SetPartID(0x0102);
    part->SetName(-1);
    part->SetAbbreviation(0x0304);
    part->SetNumStaves(2);
    part->SetMidiChannel(-1);
    part->SetMidiCable(-1);
    part->SetTranspose(-2);
    // Three two-byte fields and four single bytes make 10. Transposition is signed, so -2 is
    // stored as 0xFE.
    EXPECT_EQ(body(*part), (Bytes{1, 2, 0xFF, 0xFF, 3, 4, 2, 0xFF, 0xFF, 0xFE}));
    chk_lPartDescr* lpart = score.NewlPartDescr(list);
    lpart->SetPartID(7);
    lpart->SetName(0x01020304);
    lpart->SetAbbreviation(-1);
    lpart->SetNumStaves(1);
    lpart->SetMidiChannel(-1);
    lpart->SetMidiCable(-1);
    lpart->SetTranspose(3);
    // The long layout widens only the name and the abbreviation to four bytes, which turns 10
    // bytes into 14; -1 must then fill all four bytes.
    EXPECT_EQ(body(*lpart), (Bytes{0, 7, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0xFF, 0xFF, 3}));

    chk_lFontDescr* font = score.NewlFontDescr(list);
    font->SetFontName(5);
    font->SetSize(-240);
    font->SetSpaceHeight(0);
    font->SetWhereUsed(-1);
    font->SetStyle(3);
    // -240 is 0x10000 - 0xF0 = 0xFF10 in two bytes.
    EXPECT_EQ(body(*font), (Bytes{0, 0, 0, 5, 0xFF, 0x10, 0, 0, 0xFF, 0xFF, 3}));

    chk_TimeSlice* slice = score.NewTimeSlice(list);
    slice->SetType(2);
    slice->SetStartTime(3, 4);
    EXPECT_EQ(body(*slice), (Bytes{2, 0, 3, 0, 4}));

    chk_Tempo* tempo = score.NewTempo(list);
    tempo->SetText(-1);
    tempo->SetBeatUnit(1, 4);
    tempo->SetBeatsPerMinute(120);
    EXPECT_EQ(body(*tempo), (Bytes{0xFF, 0xFF, 0, 1, 0, 4, 0, 120}));
    chk_lTempo* ltempo = score.NewlTempo(list);
    // The smallest offset that needs more than two bytes, so a setter that cut it to 16 bits would
    // store zeros only.
    ltempo->SetText(0x00010000);
    ltempo->SetBeatUnit(0, 0);
    ltempo->SetBeatsPerMinute(0);
    EXPECT_EQ(body(*ltempo), (Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));

    chk_lOctaveSign* octave = score.NewlOctaveSign(list);
    octave->SetNumOctaves(1);
    octave->SetDirection(2);
    octave->SetKind(1);
    octave->SetText(9);
    EXPECT_EQ(body(*octave), (Bytes{1, 2, 1, 0, 0, 0, 9}));

    chk_lLyric* lyric = score.NewlLyric(list);
    lyric->SetText(-1);
    lyric->SetVerse(1);
    EXPECT_EQ(body(*lyric), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1}));

    chk_RepeatSign* repeat = score.NewRepeatSign(list);
    // Two different bytes, so that a swapped byte order would show.
    repeat->SetGraphicalCode(0x1234);
    repeat->SetLogicalCode(6);
    EXPECT_EQ(body(*repeat), (Bytes{0x12, 0x34, 6}));

    // A chunk nobody sets writes zeros (the writer leaves the arpeggio's byte alone).
    EXPECT_EQ(body(*score.NewArpeggio(list)), (Bytes{0}));

    tag_SPartID* spart = score.NewTag_SPartID(score.NewPageHdr(list));
    spart->SetIndex(2);
    spart->SetName(-1);
    EXPECT_EQ(Bytes(spart->GetValue().begin(), spart->GetValue().end()), (Bytes{0, 2, 0xFF, 0xFF}));
    tag_lSPartID* lspart = score.NewTag_lSPartID(score.NewPageHdr(list));
    lspart->SetIndex(1);
    lspart->SetName(0x10000);
    EXPECT_EQ(Bytes(lspart->GetValue().begin(), lspart->GetValue().end()), (Bytes{0, 1, 0, 1, 0, 0}));
    tag_TupletDes* tuplet = score.NewTag_TupletDes(score.NewTuplet(list));
    tuplet->SetFirst(3, 1);
    tuplet->SetSecond(2, 1);
    tuplet->SetBytes(0, 0);
    EXPECT_EQ(Bytes(tuplet->GetValue().begin(), tuplet->GetValue().end()),
              (Bytes{0, 3, 0, 1, 0, 2, 0, 1, 0, 0}));
    // The tag goes onto a chunk that already has others after it in the list, so the list must
    // grow by 2 + 3 + 1 = 6 even though the chunk is not the last one.
    tag_LyricVOff* verse = score.NewTag_LyricVOff(part);
    verse->SetVerse(4);
    verse->SetOffset(30);
    EXPECT_EQ(Bytes(verse->GetValue().begin(), verse->GetValue().end()), (Bytes{4, 0, 30}));
    // The lyric chunk grows from 5 to 11 bytes. It is odd before and after, so the list must gain
    // exactly 6 and keep counting a single pad byte.
    tag_AnchorOvr* anchor = score.NewTag_AnchorOvr(lyric);
    anchor->SetAnchor(MakeFourCC("tmsl"));
    EXPECT_EQ(Bytes(anchor->GetValue().begin(), anchor->GetValue().end()), (Bytes{'t', 'm', 's', 'l'}));

    // The list counts exactly what the chunks write.
    std::vector<uint8_t> written;
    list->Write(written);
    // The 8 bytes are the list's own header, which its length leaves out.
    EXPECT_EQ(written.size(), 8u + list->GetLength());
    EXPECT_EQ(WalkChunk(written, 0, written.size()), written.size());
    EXPECT_FALSE(score.HasError());
}

TEST(NiffContainerTest, PagesSystemsAndStavesFollowTheCurrentOnes) {
    finscore score(finscore::kFormNiff);
    // -1 means that there is no current page yet.
    EXPECT_EQ(score.GetCurrentPage(), -1);
    // Nothing to add to before the first page, system and staff.
    EXPECT_EQ(score.NewSystem(), nullptr);
    EXPECT_EQ(score.NewTimeSlice(), nullptr);
    EXPECT_TRUE(score.HasError());

    // A second container is used because the first one's error flag is already set; the flag
    // checked below can then come only from calls on this one.
    finscore tree(finscore::kFormNiff);
    finlist* page0 = tree.NewPage();
    finlist* system0 = tree.NewSystem();
    finlist* staff0 = tree.NewStaff();
    finlist* staff1 = tree.NewStaff();
    EXPECT_EQ(tree.GetCurrentStaff(), 1);
    EXPECT_EQ(tree.NewRest()->GetParent(), staff1);

    // A staff added to the first staff's system by index again becomes the current staff.
    finlist* system1 = tree.NewSystem();
    // A new system has no staves, so the current staff falls back to none and the rest below has
    // no list to go to.
    EXPECT_EQ(tree.GetCurrentStaff(), -1);
    EXPECT_EQ(tree.NewRest(), nullptr);
    EXPECT_TRUE(tree.HasError());
    // Naming system 0 of page 0 also moves the current system back from 1 to 0. The staff is the
    // third there, hence index 2.
    finlist* staff2 = tree.NewStaff(0, 0);
    EXPECT_EQ(tree.GetCurrentSystem(), 0);
    EXPECT_EQ(tree.GetCurrentStaff(), 2);
    EXPECT_EQ(tree.NewRest()->GetParent(), staff2);

    finlist* page1 = tree.NewPage();
    // A new page clears the current system too, which is why the staff below is refused until a
    // system has been made.
    EXPECT_EQ(tree.GetCurrentSystem(), -1);
    EXPECT_EQ(tree.NewStaff(), nullptr);
    finlist* system2 = tree.NewSystem();
    EXPECT_EQ(tree.GetPageCount(), 2);
    EXPECT_EQ(tree.GetSystemCount(0), 2);
    EXPECT_EQ(tree.GetStaffCount(0, 0), 3);
    EXPECT_EQ(tree.GetStaffCount(1, 0), 0);
    EXPECT_EQ(tree.GetPageList(0), page0);
    EXPECT_EQ(tree.GetPageList(), page1);
    // The innermost index comes first: this is system 1 of page 0. Read the other way round it
    // would be system 0 of page 1, which is system2.
    EXPECT_EQ(tree.GetSystemList(1, 0), system1);
    EXPECT_EQ(tree.GetSystemList(), system2);
    EXPECT_EQ(tree.GetStaffList(0, 0, 0), staff0);
    EXPECT_EQ(tree.GetStaffList(5, 0, 0), nullptr);
    EXPECT_EQ(tree.GetPageList(7), nullptr);
    // Two staves from the start and the one added later by index.
    EXPECT_EQ(system0->GetChildCount(), 3u);
    EXPECT_EQ(page0->GetChildCount(), 2u);
    EXPECT_EQ(page0->GetListType(), MakeFourCC("page"));
    EXPECT_EQ(system2->GetListType(), MakeFourCC("syst"));
    EXPECT_EQ(staff0->GetListType(), MakeFourCC("staf"));
    EXPECT_EQ(tree.NewSystem(5), nullptr); // no such page
}

// A file with everything the writer puts in: every list's length must match its children when read back.
TEST(NiffContainerTest, AFullTreeIsWrittenWithEveryLengthMatchingItsChildren) {
    finscore score(finscore::kFormNiff);
    finlist* setup = score.GetSetup();
    ASSERT_NE(score.NewlLengthTbl(setup), nullptr);
    chk_FFINInfo* info = score.NewFFINInfo(setup);
    info->SetVersion("6b");
    score.NewTag_MultiSPart(info)->SetCount(2);
    finlist* parts = score.NewList(setup, MakeFourCC("prts"));
    chk_StringTbl* strings = score.NewStringTbl(setup);
    for (const char* name : {"Piano", "Pno.", "Flute"}) {
        chk_lPartDescr* part = score.NewlPartDescr(parts);
        // With true the text may lie at an offset that needs four bytes, as the long part layout
        // can store; false asks for one that fits two.
        part->SetName(strings->AddString(name, true));
        for (int verse = 1; verse <= 4; ++verse)
            score.NewTag_LyricVOff(part)->SetVerse(uint8_t(verse));
    }
    finlist* fonts = score.NewList(setup, MakeFourCC("fnts"));
    score.NewlFontDescr(fonts)->SetFontName(strings->AddString("Times", true));
    finlist* infoList = score.NewList(setup, MakeFourCC("INFO"));
    // The texts are stored with a terminating zero, so these three chunks have lengths 5, 2 and 1:
    // two with a pad byte and one without.
    score.NewICOP(infoList)->SetText("conv");
    score.NewIENG(infoList)->SetText("x");
    score.NewISFT(infoList)->SetText("");
    for (int p = 0; p < 2; ++p) {
        finlist* page = score.NewPage();
        score.NewTag_Width(score.NewPageHdr(page))->SetWidth(2550);
        for (int s = 0; s < 2; ++s) {
            finlist* system = score.NewSystem();
            score.NewTag_AbsPlace(score.NewSystemHdr(system))->SetPlace(10, 20);
            // The group list stands beside the staves, not around them: NewStaff below adds to the
            // current system.
            finlist* group = score.NewList(system, MakeFourCC("grup"));
            score.NewStaffGrp(group)->SetKind(2);
            for (int t = 0; t < 2; ++t) {
                finlist* staff = score.NewStaff();
                score.NewTag_ID(score.NewStaffHdr(staff))->SetID(int16_t(t));
                chk_Text* name = score.NewText();
                score.NewTag_StaffName(name);
                // The table already holds 23 bytes, so "odd" gets offset 23 and "even!" 27, both
                // within int16_t. Later staves find their text present and reuse its offset. The
                // table ends at 33 bytes, which is odd, so its pad byte is tested as well.
                name->SetText(int16_t(strings->AddString(t == 0 ? "odd" : "even!", false)));
                score.NewTimeSlice()->SetType(1);
                chk_Notehead* note = score.NewNotehead();
                score.NewTag_LogPlace(note);
                score.NewAugmnDot();
                score.NewDynamic();
                score.NewTag_Invisible(score.NewHairpin());
            }
        }
    }
    ASSERT_FALSE(score.HasError());
    const std::vector<uint8_t> bytes = score.GetBytes();
    EXPECT_EQ(bytes.size(), 8u + score.GetLength());
    // The walk descends into the nested lists, so a wrong length deep in the tree is found even
    // when the total is right.
    EXPECT_EQ(WalkChunk(bytes, 0, bytes.size()), bytes.size());
}

TEST(NiffContainerTest, AFactoryThatRunsOutOfMemorySetsTheErrorFlagAndChangesNothing) {
    finscore score(finscore::kFormNiff);
    score.NewPage();
    score.NewSystem();
    score.NewStaff();
    chk_Notehead* note = score.NewNotehead();
    // Snapshot of the whole file, against which the failed calls are compared.
    const std::vector<uint8_t> before = score.GetBytes();
    ASSERT_FALSE(score.HasError());

    // Each kind of factory in turn fails as if memory had run out.
    score.FailAllocationAfter(0);
    EXPECT_EQ(score.NewTag_LogPlace(note), nullptr);
    // The hook is armed again before each factory so that the very next call is the one that
    // fails.
    score.FailAllocationAfter(0);
    EXPECT_EQ(score.NewClef(), nullptr);
    score.FailAllocationAfter(0);
    EXPECT_EQ(score.NewStaff(), nullptr);
    score.FailAllocationAfter(0);
    EXPECT_EQ(score.NewSystem(), nullptr);
    score.FailAllocationAfter(0);
    EXPECT_EQ(score.NewPage(), nullptr);
    score.FailAllocationAfter(0);
    EXPECT_EQ(score.NewList(score.GetSetup(), MakeFourCC("INFO")), nullptr);
    EXPECT_TRUE(score.HasError());
    // A length raised or a child linked before the failure would show up here.
    EXPECT_EQ(score.GetBytes(), before);
    EXPECT_EQ(score.GetPageCount(), 1);
    EXPECT_EQ(score.GetSystemCount(0), 1);
    EXPECT_EQ(score.GetStaffCount(0, 0), 1);
    // The current indexes are not in the bytes, so they are checked separately: a failed NewSystem
    // that had already reset the staff would leave -1.
    EXPECT_EQ(score.GetCurrentStaff(), 0);

    // The hook counts successful calls before the failing one.
    score.FailAllocationAfter(2);
    // The error flag is still set from the failures above, yet it does not stop later factories
    // from working.
    EXPECT_NE(score.NewRest(), nullptr);
    EXPECT_NE(score.NewRest(), nullptr);
    EXPECT_EQ(score.NewRest(), nullptr);
    // The notehead and the two rests that succeeded; the third rest left nothing behind.
    EXPECT_EQ(score.GetStaffList()->GetChildCount(), 3u);
}

} // namespace
