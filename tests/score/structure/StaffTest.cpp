// Staves: ossia runs, brace groups, names, measure slots, chunk walks across measures, links kept along the
// row, and the 'staf' record with its voice records by version.
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "midi/model/MidiInstrument.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

TEST(StaffStructure, OssiaRunsBelongToTheirRegularStaff) {
    CGridTestDocument document;
    // The arguments are the part's id, its staves and its columns, so this grid has five rows of
    // one measure each.
    CSystemManager* grid = document.AddPart(1, 5, 1)->GetSystemManager();
    // A, below-A ossia, above-B ossia, B, below-B ossia.
    const int32_t kinds[] = {0, 2, 1, 0, 2};
    // Kind 0 is a regular staff, kind 1 an ossia that belongs to the next regular staff below it,
    // and kind 2 one that belongs to the nearest regular staff above it. Two neighbouring ossias,
    // as in rows 1 and 2, can therefore belong to different staves.
    for (int row = 0; row < 5; ++row)
        grid->GetStaff(row)->SetOssiaKind(kinds[row]);
    CStaff* a = grid->GetStaff(0);
    CStaff* b = grid->GetStaff(3);
    EXPECT_EQ(a->CountOssiaAbove(), 0);
    EXPECT_EQ(a->CountOssiaBelow(), 1);
    EXPECT_EQ(b->CountOssiaAbove(), 1); // the kind-2 staff above belongs to A
    EXPECT_EQ(b->CountOssiaBelow(), 1);
    EXPECT_EQ(b->GetOssiaAbove(0), grid->GetStaff(2));
    EXPECT_EQ(b->GetOssiaAbove(1), nullptr);
    EXPECT_EQ(b->GetOssiaBelow(0), grid->GetStaff(4));
    // An ossia has no ossias of its own. Its count is -1, which tells it from a regular staff
    // without any, whose count is 0 as for A above.
    EXPECT_EQ(grid->GetStaff(1)->CountOssiaAbove(), -1);
    EXPECT_EQ(grid->GetStaff(1)->GetOssiaBelow(0), nullptr);
    // The regular index passes over ossias: B stands in row 3, but only A comes before it, hence
    // 1. GetPrev and GetNext, by contrast, step through the raw rows and stop on ossias too.
    EXPECT_EQ(b->GetRegularIndex(), 1);
    EXPECT_EQ(grid->GetStaff(2)->GetRegularIndex(), -1);
    EXPECT_EQ(b->GetPrev(), grid->GetStaff(2));
    EXPECT_EQ(grid->GetStaff(4)->GetNext(), nullptr);
    EXPECT_TRUE(document.Measure(0, 1)->IsOnOssiaStaff());
    EXPECT_EQ(document.Measure(0, 3)->CountOssiaAbove(), 1);
}

TEST(StaffStructure, BraceGroups) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 4, 1)->GetSystemManager();
    // All four words share the low bits 0x7. On top of them 0x100 marks a row inside a brace,
    // 0x200 the row that opens it and 0x400 the row that closes it, so rows 0 to 2 form one brace
    // and row 3 stands alone.
    const uint32_t flags[] = {0x307, 0x107, 0x507, 0x007};
    for (int row = 0; row < 4; ++row)
        grid->GetStaff(row)->SetGroupFlags(flags[row]);
    CStaff* s[4];
    for (int row = 0; row < 4; ++row)
        s[row] = grid->GetStaff(row);
    EXPECT_TRUE(s[0]->IsInSameBrace(s[2]));
    EXPECT_TRUE(s[0]->IsInSameBrace(s[1]));
    EXPECT_FALSE(s[0]->IsInSameBrace(s[3]));
    EXPECT_FALSE(s[2]->IsInSameBrace(s[3])); // s2 ends the brace
    EXPECT_TRUE(s[1]->IsInSameBrace(s[1]));
    EXPECT_TRUE(s[2]->IsInSameBrace(s[0]));
    EXPECT_FALSE(s[0]->IsInSameBrace(s[0]->GetPrev()));
    EXPECT_FALSE(s[3]->IsInSameBrace(s[2]));
    EXPECT_EQ(CStaff(9).GetGroupFlags(), 7u);
}

TEST(StaffStructure, OssiaStavesAreNamedByTheirSide) {
    CStaff staff(1);
    staff.SetNameText("Flute");
    staff.SetAbbreviationText("Fl.");
    EXPECT_EQ(staff.GetName(), "Flute");
    EXPECT_EQ(staff.GetAbbreviation(), "Fl.");
    // From here on the kind decides the name. The stored text is hidden, not replaced, which
    // GetOwnName shows at the end, and the abbreviation of an ossia is empty.
    staff.SetOssiaKind(1);
    EXPECT_EQ(staff.GetName(), "Ossia (top)");
    EXPECT_EQ(staff.GetAbbreviation(), "");
    staff.SetOssiaKind(2);
    EXPECT_EQ(staff.GetName(), "Ossia (bottom)");
    EXPECT_EQ(staff.GetOwnName(), "Flute");
}

TEST(StaffStructure, RemovingASlotWithoutKeepingItDropsEveryEmptySlot) {
    CStaff staff(1);
    CMeasure m0(10), m2(12), m4(14);
    // Setting a slot beyond the end grows the row and leaves the skipped slots null: slots 1 and 3
    // are empty here, and the count of 5 includes them.
    staff.SetMeasure(0, &m0);
    staff.SetMeasure(2, &m2);
    staff.SetMeasure(4, &m4);
    EXPECT_EQ(staff.GetMeasureCount(), 5);
    // With false the slot is not kept, and the two null slots go with it. Of the five slots only
    // those of m0 and m4 remain, so m4 moves from slot 4 to slot 1.
    EXPECT_EQ(staff.RemoveMeasureAt(2, false), &m2);
    ASSERT_EQ(staff.GetMeasureCount(), 2);
    EXPECT_EQ(staff.GetMeasure(1), &m4); // shifted by three
    EXPECT_EQ(staff.GetNextMeasure(nullptr), &m0);
    EXPECT_EQ(staff.GetNextMeasure(&m0), &m4);
    EXPECT_EQ(staff.GetNextMeasure(&m4), nullptr);
    staff.InsertMeasureAt(99, &m2);
    EXPECT_EQ(staff.GetMeasure(2), &m2);
    EXPECT_EQ(staff.IndexOfMeasure(&m2), 2);
    // The measures die before the staff here: every slot must be released first.
    while (staff.GetMeasureCount() > 0)
        staff.RemoveMeasureSlot(0);
}

TEST(StaffChunks, WalksContinueIntoTheFollowingMeasures) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 1, 3)->GetSystemManager();
    const uint32_t vert = MakeTag("vert");
    CMeasureChunk* first = AddTagged(*document.Measure(0, 0), vert, 101, 0x100);
    CMeasureChunk* text = AddTagged(*document.Measure(1, 0), MakeTag("text"), 102, 0x100);
    CMeasureChunk* last = AddTagged(*document.Measure(2, 0), vert, 103, 0x100);
    CStaff* staff = grid->GetStaff(0);
    EXPECT_EQ(staff->FindNextChunk(nullptr, 0), first);
    EXPECT_EQ(staff->FindNextChunk(first, 0), text);
    // The search for verticals passes over the text in the middle measure and goes from measure 0
    // straight to measure 2.
    EXPECT_EQ(staff->FindNextVertical(first), last);
    EXPECT_EQ(staff->FindNextVertical(last), nullptr);
    EXPECT_EQ(staff->FindPrevVertical(last), first);
    EXPECT_EQ(staff->FindPrevVertical(first), nullptr);
    EXPECT_TRUE(staff->ContainsChunkTag(MakeTag("text")));
    EXPECT_FALSE(staff->ContainsChunkTag(MakeTag("dyns")));
}

TEST(StaffLinks, KeySignaturesAreChainedAlongTheRow) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 1, 4)->GetSystemManager();
    CKeySignatureChunk* first =
        document.Measure(0, 0)->SetKeySignature(nullptr, 1, CKeySignatureChunk::kSharps, false);
    CKeySignatureChunk* second =
        document.Measure(2, 0)->SetKeySignature(nullptr, 2, CKeySignatureChunk::kFlats, false);
    // After this pass along the row each key knows its neighbours, and a measure that starts no
    // key links the one carried to it: measure 1 has the sharp, measure 3 the two flats.
    grid->GetStaff(0)->LinkKeySignatures();
    EXPECT_EQ(first->GetPrevious(), nullptr);
    EXPECT_EQ(first->GetNext(), second);
    EXPECT_EQ(second->GetPrevious(), first);
    EXPECT_EQ(second->GetNext(), nullptr);
    EXPECT_EQ(document.Measure(1, 0)->GetKeySignature(), first);
    EXPECT_EQ(document.Measure(3, 0)->GetKeySignature(), second);
    // The width counts the naturals that cancel the sharp.
    EXPECT_EQ(document.Measure(2, 0)->GetKeySignatureWidth(10, false), 35);
    // Measure 3 only continues the flats, so its width is 0. With true the key is measured all the
    // same, but without naturals: 25 for two flats, 10 less than the 35 that includes one natural.
    EXPECT_EQ(document.Measure(3, 0)->GetKeySignatureWidth(10, false), 0);
    EXPECT_EQ(document.Measure(3, 0)->GetKeySignatureWidth(10, true), 25);
}

TEST(StaffLifecycle, UpdateRepairsEmptySlotsAndRemoveDirectEmptiesTheRow) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 2, 3)->GetSystemManager();
    CStaff* staff = grid->GetStaff(1);
    CMeasure* kept = document.Measure(1, 1);
    // With true the slot stays and becomes null, while the system in column 1 still holds the
    // measure. That is where Update finds it again.
    staff->RemoveMeasureAt(1, true);
    // Destroying the measure taken from its system also clears slot 2 of the staff, as the next
    // line checks. Update now faces both a lost link and a measure that is gone.
    grid->GetSystem(2)->TakeMeasure(1).reset();
    ASSERT_EQ(staff->GetMeasure(2), nullptr);
    staff->Update();
    EXPECT_EQ(staff->GetMeasure(1), kept);    // taken back from its system
    ASSERT_NE(staff->GetMeasure(2), nullptr); // made new in the system without one
    EXPECT_EQ(staff->GetMeasure(2), grid->GetSystem(2)->GetMeasure(1));
    // The update also gave the staff its track-name event, in its first measure.
    ASSERT_NE(staff->FindTrackNameEvent(), nullptr);
    EXPECT_EQ(staff->FindTrackNameEvent()->GetMeasure(), staff->GetMeasure(0));

    AddTagged(*kept, MakeTag("text"), 500, 0);
    // The text just added keeps the row from counting as empty. The cast gives the null a type, so
    // that the form taking a list of removed objects is called.
    EXPECT_FALSE(staff->RemoveIfEmpty(static_cast<RemovedObjectList*>(nullptr)));
    RemovedObjectList removed;
    staff->RemoveDirect(&removed);
    EXPECT_EQ(removed.size(), 1u + 1u + 3u + 1u); // the text, the track-name event, three measures, the staff
    EXPECT_EQ(grid->GetStaffCount(), 1);
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(grid->GetSystem(column)->GetMeasureCount(), 1);
}

// ---- The 'staf' record
// ----------------------------------------------------------------------------------------

// A voice record as the writer stores it (version 585).
CRecordBytes& Voice(CRecordBytes& bytes, uint32_t device, uint8_t channel, uint8_t native,
                    int32_t transposition, uint8_t program, int volume, int pan, uint8_t muted,
                    uint8_t solo) {
    bytes.U32(device).U8(channel).U8(native).U32(uint32_t(transposition)).U8(program);
    // The presence byte has bit 0 for a volume and bit 1 for a pan, and a value follows only if
    // its bit is set; -1 stands for not set. Volume 90 with pan -1 gives the bytes 1, 90, and
    // volume -1 with pan 10 gives 2, 10.
    bytes.U8((volume >= 0 ? 1 : 0) | (pan >= 0 ? 2 : 0));
    if (volume >= 0)
        bytes.U8(uint32_t(volume));
    if (pan >= 0)
        bytes.U8(uint32_t(pan));
    return bytes.U8(muted).U8(solo);
}

// The drum kits of a new staff as the drum-kit table gives them: kits 1 to 5, 25 MIDI notes each, for the
// staff steps -8 to +16.
constexpr uint8_t kDefaultKits[5][25] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 46, 44, 45, 69, 49, 51, 53, 74, 54, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 35, 37, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 76, 57, 0, 0, 0, 0},
    {0, 0, 60, 63, 35, 37, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 76, 57, 75, 59, 0, 0},
    {36, 61, 60, 63, 35, 37, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 76, 57, 75, 59, 79, 81},
};

// The 125 kit bytes, kit 1 entry 0 first, with kit 5 entry 0 (step -8) changed to the note.
std::vector<uint8_t> KitBytesWithLowestFifthKitNote(uint8_t note) {
    std::vector<uint8_t> bytes;
    for (const auto& kit : kDefaultKits)
        bytes.insert(bytes.end(), std::begin(kit), std::end(kit));
    // Each kit takes 25 bytes, so the first four fill bytes 0 to 99 and the fifth starts at byte
    // 100.
    bytes[4 * 25] = note;
    return bytes;
}

TEST(StaffRecord, WritesTheBodyOfTheRecordTable) {
    CGridTestDocument document;
    CSystemManager* grid = document.AddPart(1, 1, 3)->GetSystemManager();
    CStaff* staff = grid->GetStaff(0);
    staff->SetNameText("Violin");
    staff->SetAbbreviationText("Vl.");
    staff->SetGroupFlags(0x127);
    staff->SetInstrumentIndex(7);
    // Voice 0 gets a volume but no pan and voice 1 a pan but no volume, so their presence bytes
    // below are 1 and 2. Voices 2 and 3 stay untouched and get 0.
    CMidiInstrument* voice0 = staff->GetVoiceInstrument(0, nullptr);
    voice0->SetDevice(2);
    voice0->SetChannel(9);
    voice0->SetUseNativePlayer(true);
    voice0->SetTransposition(-12);
    voice0->SetProgram(40);
    voice0->SetVolume(90);
    staff->GetVoiceInstrument(1, nullptr)->SetPan(10);
    // 0x87FF8 is eight below 0x88000, which is step 0, so this changes entry 0 of kit 5 from 36 to
    // 35. The expected bytes get the same change from KitBytesWithLowestFifthKitNote.
    staff->GetDrumKits().SetDrumNote(5, 0x87FF8, 35);

    CZudWriter writer;
    staff->Save(writer, false);

    CRecordBytes body;
    body.U32(1).U32(0).Text("Violin").Text("Vl.").U32(0x127).U32(7).U8(0);
    Voice(body, 2, 9, 1, -12, 40, 90, -1, 0, 0);
    // A voice with no transposition or program of its own is still written, with 100 and 255 in
    // those fields.
    Voice(body, 0, 0, 0, 100, 255, -1, 10, 0, 0);
    Voice(body, 0, 0, 0, 100, 255, -1, -1, 0, 0);
    Voice(body, 0, 0, 0, 100, 255, -1, -1, 0, 0);
    body.Raw(KitBytesWithLowestFifthKitNote(35));
    body.U16(3);
    for (int column = 0; column < 3; ++column)
        body.U32(uint32_t(document.Measure(column, 0)->GetId()));
    body.U16(0);
    EXPECT_EQ(WrittenBytes(writer), CRecordBytes::Record("staf", staff->GetId(), body).bytes);

    // Read back into a staff of another document: every field returns.
    CGridTestDocument other;
    CStaff loaded(staff->GetId());
    CZudReader reader(writer, &other);
    // The record has ten bytes in front of its body, and Read has to start at the body.
    reader.Skip(10);
    loaded.Read(reader);
    EXPECT_FALSE(reader.Overrun());
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(loaded.GetOwnName(), "Violin");
    EXPECT_EQ(loaded.GetOwnAbbreviation(), "Vl.");
    EXPECT_EQ(loaded.GetGroupFlags(), 0x127u);
    EXPECT_EQ(loaded.GetInstrumentIndex(), 7);
    EXPECT_EQ(loaded.GetDrumKits(), staff->GetDrumKits());
    EXPECT_EQ(loaded.GetDrumKits().GetDrumNote(5, 0x87FF8), 35);
    const CMidiInstrument* read0 = loaded.GetVoiceInstrumentSlot(0);
    ASSERT_NE(read0, nullptr);
    // The instruments join the list of the document given to the reader, not that of the document
    // the staff was saved from.
    EXPECT_EQ(read0->GetList(), &other.instruments);
    EXPECT_EQ(read0->GetDevice(), 2);
    EXPECT_EQ(read0->GetChannel(), 9);
    EXPECT_TRUE(read0->GetUseNativePlayer());
    EXPECT_EQ(read0->GetOwnTransposition(), -12);
    EXPECT_EQ(read0->GetOwnProgram(), 40);
    EXPECT_EQ(read0->GetVolume(), 90);
    EXPECT_TRUE(read0->IsVolumeSetByHand());
    EXPECT_FALSE(read0->IsPanSetByHand());
    EXPECT_TRUE(loaded.GetVoiceInstrumentSlot(1)->IsPanSetByHand());
    EXPECT_EQ(loaded.GetVoiceInstrumentSlot(1)->GetPan(), 10);
    EXPECT_FALSE(loaded.GetVoiceInstrumentSlot(2)->HasOwnProgram());
    // References are kept as ids at this stage: the 1 at the head of the body and the three
    // measure ids. The measure count is already 3, though no part was added to the other document.
    EXPECT_EQ(loaded.PendingReferences()[0], std::vector<int32_t>{1});
    EXPECT_EQ(loaded.PendingReferences()[1].size(), 3u);
    EXPECT_EQ(loaded.GetMeasureCount(), 3);
}

// The fields of a staff record before the voice records, and after the drum kits. Streams before 583 store
// their strings without the kind byte.
CRecordBytes StaffHead(uint16_t version = 585) {
    CRecordBytes bytes;
    bytes.U32(1).U32(0);
    if (version >= CZudReader::kFirstVersionWithStringKind)
        bytes.Text("").Text("");
    else
        bytes.U16(0).U16(0);
    return bytes.U32(7).U32(0).U8(0);
}

CRecordBytes& StaffTail(CRecordBytes& bytes) {
    return bytes.U16(2).U32(11).U32(12).U16(0);
}

TEST(StaffRecord, VoiceRecordsFollowTheirVersionGates) {
    struct Case {
        uint16_t version;
        bool voices, mix, presence;
    };
    // Each version adds one thing: 520 has no voice records, 526 has short ones, 528 adds volume,
    // pan, mute and solo, all stored without condition, and 530 puts a presence byte before them
    // so that unset values can be left out.
    for (const Case& c : {Case{520, false, false, false}, Case{526, true, false, false},
                          Case{528, true, true, false}, Case{530, true, true, true}}) {
        CRecordBytes body = StaffHead(c.version);
        for (int voice = 0; voice < 4 && c.voices; ++voice) {
            // The values differ by voice so that a shifted read shows. Voice 3, checked at the
            // end, gets channel 5, program 13 and, where a mix is stored, volume 63.
            body.U32(1).U8(uint32_t(voice + 2)).U8(0).U32(100).U8(uint32_t(10 + voice));
            if (c.presence)
                body.U8(1); // volume only
            if (c.mix) {
                body.U8(uint32_t(60 + voice));
                if (!c.presence)
                    body.U8(uint32_t(20 + voice));
                body.U8(0).U8(0);
            }
        }
        StaffTail(body); // below 576: no drum kits in the record
        CGridTestDocument document;
        CRecordReader reader(c.version, CRecordBytes::Record("staf", 9, body).bytes, &document);
        // The reader supplies the drum kits when the record has none. One note is changed first,
        // so that the comparison below fails if the staff merely keeps its defaults.
        reader->GetDrumKits().SetDrumNote(5, 0x87FF9, 44);
        CStaff staff(9);
        staff.Read(*reader);
        EXPECT_TRUE(reader->AtEnd()) << c.version;
        EXPECT_FALSE(reader->Overrun()) << c.version;
        EXPECT_EQ(staff.PendingReferences()[1], (std::vector<int32_t>{11, 12})) << c.version;
        EXPECT_EQ(staff.GetDrumKits(), reader->GetDrumKits()) << c.version;
        // A file without voice records leaves the voices their default instruments.
        const CMidiInstrument* voice3 = staff.GetVoiceInstrument(3, &document);
        ASSERT_NE(voice3, nullptr);
        EXPECT_EQ(voice3->GetChannel(), c.voices ? 5 : 0) << c.version;
        EXPECT_EQ(voice3->GetOwnProgram(), c.voices ? 13 : 255) << c.version;
        EXPECT_EQ(voice3->IsVolumeSetByHand(), c.mix) << c.version;
        EXPECT_EQ(voice3->GetVolume(), c.mix ? 63 : 100) << c.version;
        // Pan counts as set by hand only for 528: 520 and 526 store no mix, and the presence byte
        // 1 of 530 stands for volume alone.
        EXPECT_EQ(voice3->IsPanSetByHand(), c.mix && !c.presence) << c.version;
    }
}

TEST(StaffRecord, SoloStoresTheOtherVoicesAsMutedAndReadsThemBackMuted) {
    CGridTestDocument document;
    CStaff* staff = document.AddPart(1, 1, 1)->GetSystemManager()->GetStaff(0);
    staff->GetVoiceInstrument(1, nullptr)->SetChannel(3);
    // No voice is muted by hand here. Save writes the other three as muted because voice 1 plays
    // solo, so after loading they carry a mute of their own.
    staff->GetVoiceInstrument(1, nullptr)->SetSolo(true);
    CZudWriter writer;
    staff->Save(writer, false);

    CGridTestDocument other;
    CStaff loaded(1);
    CZudReader reader(writer, &other);
    reader.Skip(10);
    loaded.Read(reader);
    for (int voice : {0, 2, 3}) {
        EXPECT_TRUE(loaded.GetVoiceInstrumentSlot(voice)->GetOwnMute()) << voice;
        EXPECT_TRUE(loaded.GetVoiceInstrumentSlot(voice)->IsMuted()) << voice;
    }
    EXPECT_FALSE(loaded.GetVoiceInstrumentSlot(1)->GetOwnMute());
    EXPECT_TRUE(loaded.GetVoiceInstrumentSlot(1)->IsSolo());
    EXPECT_EQ(other.instruments.GetSolo(), loaded.GetVoiceInstrumentSlot(1));
}

TEST(StaffRecord, OutOfRangeValuesReadAsDefaults) {
    CRecordBytes body;
    body.U32(1).U32(0).Text("").Text("").U32(7).U32(999).U8(7);
    // Device 500, channel 20, transposition 1000, program 200, volume 200 and pan 128 are all
    // refused, yet each must still be consumed at its full size, or the drum kits and measure ids
    // after them would be read from the wrong place.
    for (int voice = 0; voice < 4; ++voice)
        Voice(body, 500, 20, 1, 1000, 200, 200, 128, 0, 0);
    body.Raw(std::vector<uint8_t>(125, 0));
    StaffTail(body);
    CGridTestDocument document;
    CRecordReader reader(585, CRecordBytes::Record("staf", 9, body).bytes, &document);
    CStaff staff(9);
    staff.Read(*reader);
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_EQ(staff.GetInstrumentIndex(), 0);
    EXPECT_EQ(staff.GetOssiaKind(), 0);
    const CMidiInstrument* voice = staff.GetVoiceInstrumentSlot(0);
    EXPECT_EQ(voice->GetDevice(), 0);
    EXPECT_EQ(voice->GetChannel(), 0);
    EXPECT_FALSE(voice->HasOwnTransposition());
    EXPECT_FALSE(voice->HasOwnProgram());
    EXPECT_FALSE(voice->IsVolumeSetByHand());
    EXPECT_FALSE(voice->IsPanSetByHand());
    EXPECT_EQ(staff.GetMeasureCount(), 2);

    // A record cut short leaves the reader's overrun flag for the loader to see; nothing is read past it.
    CRecordBytes cut = StaffHead();
    // The body ends after the ossia kind, so reading the first voice record already runs past the
    // end. The field with the number of measures does not exist, and the count stays 0.
    CRecordReader shortReader(585, CRecordBytes::Record("staf", 9, cut).bytes, &document);
    CStaff truncated(9);
    truncated.Read(*shortReader);
    EXPECT_TRUE(shortReader->Overrun());
    EXPECT_EQ(truncated.GetMeasureCount(), 0);
}

} // namespace
