/*
 * Tests which MIDI devices are chosen, how instruments get and keep channels on them, and which
 * words go to the playback engine. A place is written as a pair of output index and channel: index
 * 0 is the Mapper (id -1), index i is device id i - 1, and bit i of the output mask makes it
 * active. One fixture runs the manager on hand-made device lists, where its bookkeeping shows;
 * another puts recording functions behind the timer library and compares the words sent. Profile,
 * input source, library loader, program settings and the manager are process-wide, so the tests
 * clear what they install.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GridTestDocument.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiParams.h"
#include "midi/playback/MidiDeviceManager.h"
#include "platform/MemoryProfileStore.h"
#include "platform/NamedSettings.h"
#include "platform/PumpMessageTarget.h"
#include "score/model/DocumentContext.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"

namespace {

// Output devices by name after the Mapper (ids 0..).
std::vector<CMidiOutDevice> Outputs(std::initializer_list<const char*> names) {
    // With the Mapper in front, a name's index is its id plus 1: Outputs({"Port A"}) has Port A at
    // index 1, which the mask 0b10 makes active.
    std::vector<CMidiOutDevice> devices{CMidiOutDevice(-1)};
    int32_t id = 0;
    for (const char* name : names)
        devices.emplace_back(id++, name);
    return devices;
}

std::vector<CMidiInDevice> Inputs(std::initializer_list<const char*> names) {
    // There is no Mapper among the inputs, so here index and id are the same. The mask bit is
    // still id + 1, which leaves bit 0 unused.
    std::vector<CMidiInDevice> devices;
    int32_t id = 0;
    for (const char* name : names)
        devices.emplace_back(id++, name);
    return devices;
}

void Store(CMemoryProfileStore& profile, const char* value, const std::string& text) {
    profile.WriteString(kMidiDevsSection, value, text);
}

// A document with its own instrument list and sequence.
class CInstrumentDocument : public CDocumentContext {
public:
    // The list receives the address of the counter, which is why counter is declared before it:
    // members are built in that order and destroyed in reverse.
    CInstrumentDocument() : instruments(&counter) {
        instruments.SetDocument(this);
        midi.SetDocument(this);
    }
    CMidi* GetMidi() override { return &midi; }
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    // An instrument with events (and notes when notes is set).
    CMidiInstrument* Add(uint8_t program, bool drum = false, bool notes = true) {
        CMidiInstrument* instrument = instruments.CreateInstrument();
        instrument->SetProgram(program);
        instrument->SetPercussion(drum);
        // 0xFF stands for no channel yet, so an instrument that the assignment passes over can be
        // told by it afterwards.
        instrument->SetChannel(0xFF);
        // The use counts steer the assignment: an instrument without events is left alone, and one
        // with events but no notes may have to share a channel.
        instrument->AddEventUse();
        if (notes)
            instrument->AddNoteUse();
        return instrument;
    }

    ObjectIdCounter counter{0};
    CMidiInstrumentList instruments;
    CMidi midi;
};

using Pair = std::pair<int32_t, int32_t>;

// The device here is the index in the manager's output list and not the device id.
Pair Where(const CMidiInstrument* instrument) {
    return {instrument->GetDevice(), instrument->GetChannel()};
}

// A manager with the given outputs, all active.
struct ManagerFixture : ::testing::Test {
    void SetUp() override {
        DeleteMidiDeviceManager();
        SetAppProfile(nullptr);
    }
    // Replaces list and mask together, since the bits have a meaning only for the list they come
    // with.
    void Activate(std::vector<CMidiOutDevice> devices, uint32_t mask) {
        manager.SetOutputDevices(std::move(devices), mask);
    }
    CMidiDeviceManager manager;
};

} // namespace

TEST(MidiDevices, MaskBitsAndTheMappersFixedCapabilities) {
    EXPECT_EQ(DeviceMaskBit(-1), 1u);
    EXPECT_EQ(DeviceMaskBit(0), 2u);
    EXPECT_EQ(DeviceMaskBit(30), 0x80000000u);
    // Id 31 wraps round to the Mapper's bit, (31 + 1) mod 32 = 0. Device lists therefore have to
    // stop at id 30, which has the top bit.
    EXPECT_EQ(DeviceMaskBit(31), 1u) << "bit (id + 1) mod 32";
    EXPECT_TRUE(IsDeviceInMask(1, 4u));
    EXPECT_FALSE(IsDeviceInMask(-1, 4u));

    const CMidiOutDevice mapper(-1);
    EXPECT_EQ(mapper.GetName(), "MIDI Mapper");
    EXPECT_EQ(mapper.GetCaps().technology, 5);
    EXPECT_EQ(mapper.GetCaps().voices, 16);
    EXPECT_EQ(mapper.GetCaps().channelMask, 0xFFFF);
    EXPECT_EQ(mapper.GetCaps().support, 2u);
    EXPECT_EQ(mapper.GetIndex(), 0);
    EXPECT_EQ(mapper.GetLeftVolume(), 0xFFFFu);
    ASSERT_EQ(mapper.GetInstrumentMaps().size(), 1u);
    // The third value is a mask of percussion channels: 0x200 is bit 9, so channel 9 is the drum
    // channel.
    EXPECT_EQ(mapper.GetInstrumentMaps()[0], (SInstrumentMap{0, 6, 0x200}));
    EXPECT_EQ(mapper.GetChannel(3), MidiChannelSettings{});
    // Program 255 marks a channel on which nothing is open.
    EXPECT_EQ(mapper.GetChannel(3).program, 255);
}

TEST(MidiDevices, PercussionChannelsFollowTheSelectedMapAndABadMapIndexReadsMapZero) {
    CMidiOutDevice device(0, "Synth");
    EXPECT_TRUE(device.IsPercussionChannel(9));
    EXPECT_FALSE(device.IsPercussionChannel(0));
    EXPECT_FALSE(device.IsPercussionChannel(16));
    EXPECT_FALSE(device.IsPercussionChannel(-1));
    // This map has bit 0 set, so channel 0 becomes percussion once it selects the map, and channel
    // 9 stops being so when it does the same. Each channel chooses its map for itself.
    device.GetInstrumentMaps().push_back({1, 7, 0x0001});
    device.GetChannel(0).mapIndex = 1;
    EXPECT_TRUE(device.IsPercussionChannel(0));
    device.GetChannel(9).mapIndex = 1;
    EXPECT_FALSE(device.IsPercussionChannel(9));
    device.GetChannel(9).mapIndex = 40; // beyond the maps: map 0
    EXPECT_TRUE(device.IsPercussionChannel(9));
}

TEST(MidiDevices, StoredOutputNamesAreMatchedExactlyAndUnknownOnesDropped) {
    // The custom output has id 2 here, so its bit is 8; the other list holds one name twice to
    // show which of the two is taken.
    const std::vector<CMidiOutDevice> withPlayer = Outputs({"Port A", "Port B", "VST plugins"});
    const std::vector<CMidiOutDevice> withoutPlayer = Outputs({"Port A", "Port B", "Port A"});
    struct Case {
        const char* what;
        const std::vector<CMidiOutDevice>& devices;
        bool stored;
        std::string value;
        uint32_t mask;
    };
    const Case cases[] = {
        {"first start with the custom output", withPlayer, false, "", DeviceMaskBit(2)},
        {"first start without it", withoutPlayer, false, "", 1u},
        {"empty value", withPlayer, true, "", DeviceMaskBit(2)},
        {"the Mapper and a device that is gone", withPlayer, true, "MIDI Mapper\nGone away\n", 1u},
        {"letter case differs", withoutPlayer, true, "port b\n", 1u},
        {"two devices of one name: the first", withoutPlayer, true, "Port A\n", DeviceMaskBit(0)},
        {"two names in any order", withoutPlayer, true, "Port B\nMIDI Mapper\n", 1u | DeviceMaskBit(1)},
        {"without the last newline", withoutPlayer, true, "Port B", DeviceMaskBit(1)},
        {"damaged bytes", withoutPlayer, true, std::string("\n\n\xff\x01Port", 6), 1u},
        {"a name with trailing space", withoutPlayer, true, "Port B \n", 1u},
    };
    // With nothing stored, or an empty value, the custom output alone is chosen if the list has
    // it, and the Mapper otherwise. Names that match nothing are dropped, and when none is left
    // the Mapper's bit is set, so the mask does not become 0.
    for (const Case& c : cases) {
        CMemoryProfileStore profile;
        if (c.stored)
            profile.WriteString(kMidiDevsSection, kOutDevNamesValue, c.value);
        EXPECT_EQ(RestoreMidiOutSelection(c.devices, &profile), c.mask) << c.what;
    }
    EXPECT_EQ(RestoreMidiOutSelection(withoutPlayer, nullptr), 1u) << "no profile";
}

TEST(MidiDevices, StoredInputNamesGiveTheFirstInputOrNoneWithoutInputs) {
    const std::vector<CMidiInDevice> inputs = Inputs({"Keys", "Pads"});
    // Unlike the outputs, which fall back on the Mapper, the inputs have nothing to fall back on,
    // so the mask is 0 here.
    EXPECT_EQ(RestoreMidiInSelection({}, nullptr), 0u) << "no input device";
    CMemoryProfileStore stored;
    Store(stored, kInpDevNamesValue, "Pads\n");
    EXPECT_EQ(RestoreMidiInSelection({}, &stored), 0u);
    // Input 0 is the default and has the bit 1 << (0 + 1) = 2; "Pads" is input 1 and has 4.
    EXPECT_EQ(RestoreMidiInSelection(inputs, nullptr), 2u) << "input 0";
    EXPECT_EQ(RestoreMidiInSelection(inputs, &stored), 4u);
    CMemoryProfileStore player;
    Store(player, kInpDevNamesValue, "");
    EXPECT_EQ(RestoreMidiInSelection(Inputs({"VST plugins", "Keys"}), &player), 2u)
        << "the custom-output rule is the outputs' alone";
}

TEST(MidiDevices, AtMostThirtyOneInputsAreListed) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("In " + std::to_string(i));
    // The lambda keeps its own copy of the names, so the source does not depend on the local
    // vector.
    SetMidiInputSource([names] { return names; });
    const std::vector<CMidiInDevice> inputs = EnumerateMidiInDevices();
    ASSERT_EQ(inputs.size(), 31u);
    EXPECT_EQ(inputs[30].GetName(), "In 30");
    // Ids 0 to 30 use bits 1 to 31. A further input would wrap round to bit 0, which is why the
    // list ends at 31 entries.
    EXPECT_EQ(inputs[30].GetMaskBit(), 0x80000000u);
    SetMidiInputSource({});
}

TEST(MidiDevices, TheManagerRestoresTheProfilesChoiceAndNeverHasAnEmptyOutputMask) {
    DeleteMidiDeviceManager();
    SetMidiInputSource([] { return std::vector<std::string>{"Keys", "Pads"}; });
    CMemoryProfileStore profile;
    profile.WriteString(kMidiDevsSection, kOutDevNamesValue, "Nothing here\n");
    profile.WriteString(kMidiDevsSection, kInpDevNamesValue, "Pads\nKeys\n");
    // Installed before the manager is made, because the manager reads its choice while it is being
    // built.
    SetAppProfile(&profile);
    {
        CMidiDeviceManager manager;
        EXPECT_EQ(GetMidiDeviceManagerIfAny(), &manager);
        ASSERT_FALSE(manager.GetOutputDevices().empty());
        EXPECT_EQ(manager.GetOutputDevices()[0].GetName(), "MIDI Mapper");
        // The stored output name matches no device, so the choice falls back on the Mapper.
        EXPECT_EQ(manager.GetOutputMask(), 1u);
        EXPECT_EQ(manager.GetInputDevices().size(), 2u);
        // Both inputs are stored, in reverse order: 4 for "Pads" and 2 for "Keys" make 6.
        EXPECT_EQ(manager.GetInputMask(), 6u);
        EXPECT_EQ(manager.GetFirstActiveDevice(), 0);
    }
    // A manager made on the stack is the process-wide one while it lives, and withdraws itself
    // when destroyed.
    EXPECT_EQ(GetMidiDeviceManagerIfAny(), nullptr);
    // The second manager must start without a profile, and the pointer must not outlive the local
    // store.
    SetAppProfile(nullptr);
    SetMidiInputSource([] { return std::vector<std::string>{}; });
    {
        CMidiDeviceManager manager;
        EXPECT_EQ(manager.GetInputMask(), 0u) << "no input device";
        // Replaces the list by name without asking the input source; ids count from 0 again, so
        // "Keys" has bit 2.
        manager.SetInputDeviceNames({"Keys"});
        EXPECT_EQ(manager.GetInputDeviceNames(), std::vector<std::string>{"Keys"});
        EXPECT_EQ(manager.GetInputDevices()[0].GetMaskBit(), 2u);
    }
    SetMidiInputSource({});
}

TEST_F(ManagerFixture, AnInstrumentAddedTwiceStaysOpenUntilItsSecondRemoval) {
    Activate(Outputs({"Port A"}), 0b10);
    CMidiInstrument violin;
    violin.SetProgram(40);
    EXPECT_TRUE(manager.AddInstrument(&violin));
    EXPECT_EQ(Where(&violin), Pair(1, 0)) << "the first free non-percussion channel";
    EXPECT_EQ(manager.GetOutputDevices()[1].GetChannel(0).program, 40);
    EXPECT_TRUE(manager.AddInstrument(&violin));
    // The second add raises the count and leaves the instrument on the channel it has, so each add
    // needs its own removal.
    EXPECT_EQ(manager.GetReferenceCount(&violin), 2);

    CMidiInstrument drums;
    drums.SetPercussion(true);
    manager.AddInstrument(&drums);
    EXPECT_EQ(Where(&drums), Pair(1, 9));
    CMidiInstrument viola;
    manager.AddInstrument(&viola);
    EXPECT_EQ(Where(&viola), Pair(1, 1)) << "channel 0 is taken";

    // This removal just lowers the count from 2 to 1, so the channel keeps program 40. The next
    // one reaches 0 and closes it, after which the channel shows 255.
    manager.RemoveInstrument(&violin);
    EXPECT_TRUE(manager.IsRegistered(&violin));
    EXPECT_EQ(manager.GetOutputDevices()[1].GetChannel(0).program, 40);
    manager.RemoveInstrument(&violin);
    EXPECT_FALSE(manager.IsRegistered(&violin));
    EXPECT_EQ(manager.GetOutputDevices()[1].GetChannel(0).program, 255) << "the channel is free again";
    manager.RemoveInstrument(&violin); // unregistered: nothing
    // The drums and the viola are left, one entry each.
    EXPECT_EQ(manager.GetChannelUsers().size(), 2u);

    // A fixed instrument opens its own channel even where another one sounds.
    CMidiInstrument fixed;
    // The lock makes the manager take the place set by hand, here the viola's, instead of
    // searching for a free one.
    fixed.SetChannelLock(true);
    fixed.SetDevice(1);
    fixed.SetChannel(1);
    manager.AddInstrument(&fixed);
    // The users are a multimap keyed by device and channel, so two instruments on one channel are
    // two entries.
    EXPECT_EQ(manager.GetChannelUsers().count({1, 1}), 2u);
    manager.RemoveInstrument(&fixed);
    // Closing one of two users must not clear the channel: it still shows the viola's program 0
    // and not 255.
    EXPECT_EQ(manager.GetOutputDevices()[1].GetChannel(1).program, 0) << "viola still sounds there";
    manager.RemoveInstrument(&viola);
    manager.RemoveInstrument(&drums);
}

TEST_F(ManagerFixture, AnInstrumentDeletedWithItsChannelOpenLeavesTheManager) {
    Activate(Outputs({"Port A"}), 0b10);
    CMidiInstrument kept;
    {
        // The inner block destroys an instrument that was added twice. Its end has to drop the
        // registration whatever the count, or the manager would be left with a dangling pointer.
        CMidiInstrument gone;
        manager.AddInstrument(&gone);
        manager.AddInstrument(&gone);
        // OpenChannel takes the place it is given, so kept joins gone on channel 0 without a
        // search.
        manager.OpenChannel(1, 0, &kept);
    }
    EXPECT_EQ(manager.GetChannelUsers().size(), 1u);
    kept.SetVolume(12); // reloads every instrument on the channel: only the one still there
    EXPECT_EQ(kept.GetVolume(), 12);
    manager.RemoveInstrument(&kept);
    EXPECT_EQ(manager.GetOutputDevices()[1].GetChannel(0).program, 255);
}

TEST_F(ManagerFixture, ChannelSettingsReachEveryInstrumentOnTheChannelOnlyWhenRegistered) {
    Activate(Outputs({"Port A"}), 0b11);
    CMidiInstrument first;
    CMidiInstrument second;
    // An unregistered instrument has no open channel to change, so each call answers false. The
    // default place (0, 0) is looked at below because the instrument still points there.
    EXPECT_FALSE(manager.SetChannelVolume(20, &first)) << "unregistered";
    EXPECT_FALSE(manager.SetChannelPan(20, &first));
    EXPECT_FALSE(manager.SetChannelTransposition(2, &first));
    EXPECT_EQ(manager.GetOutputDevices()[0].GetChannel(0).volume, 100) << "nothing changed";

    // Both are opened on the same channel, so they have to share volume, pan, transposition and
    // program from here on.
    manager.OpenChannel(1, 4, &first);
    manager.OpenChannel(1, 4, &second);
    // The instrument's own setter goes through the manager; the other instrument on the channel follows.
    first.SetVolume(30);
    EXPECT_EQ(manager.GetOutputDevices()[1].GetChannel(4).volume, 30);
    EXPECT_EQ(second.GetVolume(), 30);
    // The change works from either side: second was merely a follower for the volume and now leads
    // for the pan.
    second.SetPan(10);
    EXPECT_EQ(first.GetPan(), 10);
    first.SetTransposition(-5);
    EXPECT_EQ(manager.GetOutputDevices()[1].GetChannel(4).transposition, -5);
    EXPECT_EQ(second.GetTransposition(), -5);
    first.SetCurrentProgram(33);
    EXPECT_EQ(manager.GetOutputDevices()[1].GetChannel(4).program, 33);
    EXPECT_EQ(second.GetCurrentProgram(), 33);
    manager.RemoveInstrument(&first);
    manager.RemoveInstrument(&second);
}

TEST_F(ManagerFixture, MoveChannelRejectsBadTargetsAndTakesThePercussionFlagOfTheTarget) {
    Activate(Outputs({"Port A"}), 0b11);
    CMidiInstrument instrument;
    // Four targets are refused: no instrument, a negative device, an index past the two outputs,
    // and a channel past 15. The instrument must keep its place after each.
    EXPECT_FALSE(manager.MoveChannel(nullptr, 0, 0));
    EXPECT_FALSE(manager.MoveChannel(&instrument, -1, 0));
    EXPECT_FALSE(manager.MoveChannel(&instrument, 2, 0)) << "beyond the list";
    EXPECT_FALSE(manager.MoveChannel(&instrument, 1, 16));
    EXPECT_EQ(Where(&instrument), Pair(0, 0));

    manager.AddInstrument(&instrument);
    // Channel 9 is the percussion channel of the device's map, so the move sets the flag on an
    // instrument that was melodic.
    EXPECT_TRUE(manager.MoveChannel(&instrument, 1, 9));
    EXPECT_TRUE(instrument.IsPercussion());
    EXPECT_EQ(Where(&instrument), Pair(1, 9));
    EXPECT_EQ(manager.GetChannelUsers().count({1, 9}), 1u);
    // The old entry went with the move; a leftover would make this 2.
    EXPECT_EQ(manager.GetChannelUsers().size(), 1u);
    EXPECT_TRUE(manager.MoveChannel(&instrument, 1, 9)) << "to the same place";
    EXPECT_EQ(manager.GetChannelUsers().size(), 1u);
    manager.RemoveInstrument(&instrument);
}

TEST_F(ManagerFixture, ChannelSearchesWalkTheActiveDevicesAndSkipTheFixedSet) {
    Activate(Outputs({"Port A", "Port B"}), 0b101); // the Mapper and Port B
    // Two active devices with 15 melodic channels and one percussion channel each.
    EXPECT_EQ(manager.CountChannels(), std::make_pair(30, 2));
    int32_t device = -5, channel = -5;
    EXPECT_TRUE(manager.FindFirstPercussionChannel(device, channel));
    EXPECT_EQ(Pair(device, channel), Pair(0, 9));
    // The two variables are input and output: the search goes on after the place they hold and
    // writes the next one back. When nothing is left it answers false and sets both to 0.
    EXPECT_TRUE(manager.FindNextUnreservedChannel(device, channel, true, {}));
    EXPECT_EQ(Pair(device, channel), Pair(2, 9)) << "Port A is inactive";
    EXPECT_FALSE(manager.FindNextUnreservedChannel(device, channel, true, {}));
    EXPECT_EQ(Pair(device, channel), Pair(0, 0));

    CMidiInstrument fixed;
    // The keys are places already promised to fixed instruments. The search must pass over them
    // even though nothing is open there.
    MidiChannelMultimap reserved{{{0, 0}, &fixed}, {{0, 1}, &fixed}};
    EXPECT_TRUE(manager.FindFirstUnreservedChannel(false, reserved, device, channel));
    EXPECT_EQ(Pair(device, channel), Pair(0, 2));
    // Starting from the last channel of the Mapper shows the step to the next device: index 1 is
    // inactive, so the search lands on channel 0 of index 2.
    device = 0;
    channel = 15;
    EXPECT_TRUE(manager.FindNextUnreservedChannel(device, channel, false, reserved));
    EXPECT_EQ(Pair(device, channel), Pair(2, 0)) << "on to the next active device";
}

TEST_F(ManagerFixture, AssignmentGivesOneChannelEachAndDrumsThePercussionChannel) {
    Activate(Outputs({"Port A"}), 0b10);
    CInstrumentDocument document;
    CMidiInstrument* a = document.Add(0);
    // Placed between melodic instruments on purpose: it goes to channel 9 and uses up none of the
    // channels that a, b and c count through.
    CMidiInstrument* drum = document.Add(0, true);
    CMidiInstrument* b = document.Add(10);
    CMidiInstrument* c = document.Add(20);
    // Takes back the one event use that Add gave, so the instrument has neither events nor notes
    // and must keep 0xFF.
    document.Add(30, false, false)->RemoveEventUse(); // no events: left alone
    EXPECT_TRUE(manager.AssignChannels(&document.midi));
    EXPECT_EQ(Where(a), Pair(1, 0));
    EXPECT_EQ(Where(b), Pair(1, 1));
    EXPECT_EQ(Where(c), Pair(1, 2));
    EXPECT_EQ(Where(drum), Pair(1, 9));
    EXPECT_EQ(document.instruments.GetAt(4)->GetChannel(), 0xFF);
}

TEST_F(ManagerFixture, AFixedInstrumentKeepsItsChannelAndAnInactiveDeviceMovesToTheFirstActiveOne) {
    // Just bit 2 is set, so Port B at index 2 is the one active output.
    Activate(Outputs({"Port A", "Port B"}), 0b100);
    CInstrumentDocument document;
    CMidiInstrument* a = document.Add(0);
    CMidiInstrument* fixed = document.Add(5);
    fixed->SetChannelLock(true);
    fixed->SetDevice(2);
    fixed->SetChannel(3);
    // Its device is inactive, so the device changes to the first active one while the chosen
    // channel 7 is kept.
    CMidiInstrument* moved = document.Add(6);
    moved->SetChannelLock(true);
    moved->SetDevice(1); // inactive
    moved->SetChannel(7);
    // Neither device nor channel can be used, so this one gets both chosen for it. It takes
    // channel 0 although a stands before it in the list, because fixed instruments are placed
    // first.
    CMidiInstrument* gone = document.Add(7);
    gone->SetChannelLock(true);
    gone->SetDevice(9);   // beyond the list
    gone->SetChannel(20); // no channel chosen
    CMidiInstrument* b = document.Add(1);
    CMidiInstrument* c = document.Add(2);
    CMidiInstrument* d = document.Add(3);
    EXPECT_TRUE(manager.AssignChannels(&document.midi));
    // Channels 3, 7 and 0 are reserved by the fixed instruments, so a, b, c and d count through
    // the rest as 1, 2, 4 and 5.
    EXPECT_EQ(Where(fixed), Pair(2, 3));
    EXPECT_EQ(Where(moved), Pair(2, 7));
    EXPECT_EQ(Where(gone), Pair(2, 0)) << "the first non-percussion channel of the first active device";
    EXPECT_EQ(Where(a), Pair(2, 1)) << "channel 0 is reserved";
    EXPECT_EQ(Where(b), Pair(2, 2));
    EXPECT_EQ(Where(c), Pair(2, 4)) << "channel 3 is reserved";
    EXPECT_EQ(Where(d), Pair(2, 5));
}

TEST_F(ManagerFixture, InstrumentsWithoutNotesShareTheChannelAfterTheLastSoundingOneWhenChannelsAreShort) {
    // There are 17 instruments for 15 channels, but just 13 of them have notes.
    Activate(Outputs({}), 0b1); // the Mapper alone: 15 melodic channels
    CInstrumentDocument document;
    std::vector<CMidiInstrument*> sounding;
    for (int i = 0; i < 13; ++i)
        sounding.push_back(document.Add(uint8_t(i)));
    std::vector<CMidiInstrument*> silent;
    for (int i = 0; i < 4; ++i)
        silent.push_back(document.Add(uint8_t(50 + i), false, false));
    EXPECT_TRUE(manager.AssignChannels(&document.midi));
    // Thirteen instruments take channels 0 to 8 and then 10 to 13, since 9 is for percussion.
    // Channel 14 is the next, and the four silent ones share it.
    EXPECT_EQ(Where(sounding[12]), Pair(0, 13));
    for (CMidiInstrument* instrument : silent)
        EXPECT_EQ(Where(instrument), Pair(0, 14));

    // With channels enough each has its own.
    CInstrumentDocument few;
    CMidiInstrument* one = few.Add(1);
    CMidiInstrument* quiet = few.Add(2, false, false);
    CMidiInstrument* other = few.Add(3, false, false);
    EXPECT_TRUE(manager.AssignChannels(&few.midi));
    EXPECT_EQ(Where(one), Pair(0, 0));
    EXPECT_EQ(Where(quiet), Pair(0, 1));
    EXPECT_EQ(Where(other), Pair(0, 2));
}

TEST_F(ManagerFixture, SixteenMelodicInstrumentsOnFifteenChannelsShareByProgramAndTransposition) {
    // Sixteen instruments with notes are one too many for a channel each, so instruments with
    // equal program and transposition have to share.
    Activate(Outputs({}), 0b1);
    CInstrumentDocument document;
    // Programs 0..14 with program 3 twice: 15 distinct keys.
    std::vector<CMidiInstrument*> instruments;
    // Programs go downwards, 14 to 0, and the last instrument repeats program 3. List order and
    // key order thus differ, and the result shows which one counts.
    for (int i = 0; i < 16; ++i)
        instruments.push_back(document.Add(uint8_t(i == 15 ? 3 : 14 - i)));
    CMidiInstrument* silent = document.Add(90, false, false);
    EXPECT_TRUE(manager.AssignChannels(&document.midi));
    // Key order: program 0 first.
    EXPECT_EQ(Where(instruments[14]), Pair(0, 0)) << "program 0";
    // Fifteen keys fill all melodic channels: programs 0 to 8 get the channel of the same number,
    // and from 9 on it is one higher, so 14 gets 15.
    EXPECT_EQ(Where(instruments[0]), Pair(0, 15)) << "program 14, the last; channel 9 is skipped";
    EXPECT_EQ(Where(instruments[11]), Where(instruments[15])) << "both program 3";
    EXPECT_EQ(Where(instruments[11]), Pair(0, 3));
    EXPECT_EQ(Where(silent), Pair(0, 0)) << "no channel after the last: (0, 0)";

    // 16 distinct programs and transpositions cannot share: false, and all are still assigned.
    CInstrumentDocument crowded;
    for (int i = 0; i < 16; ++i)
        crowded.Add(uint8_t(i));
    // The result says whether the channels sufficed. A caller that gets false still has usable
    // places, though some instruments share a channel without matching.
    EXPECT_FALSE(manager.AssignChannels(&crowded.midi));
}

TEST_F(ManagerFixture, TheListAssignsOnlyWhileNoInstrumentIsRegistered) {
    Activate(Outputs({"Port A"}), 0b10);
    CInstrumentDocument document;
    CMidiInstrument* a = document.Add(0);
    CMidiInstrument* b = document.Add(1);
    // Goes through the sequence instead of calling the manager directly; nothing is registered
    // yet, so the assignment runs.
    EXPECT_TRUE(document.midi.UpdateChannelAssignment());
    EXPECT_EQ(Where(a), Pair(1, 0));
    EXPECT_EQ(Where(b), Pair(1, 1));
    EXPECT_TRUE(manager.OpenAllChannels(&document.midi));
    EXPECT_TRUE(manager.IsRegistered(a));
    EXPECT_EQ(manager.GetOutputDevices()[1].GetChannel(1).program, 1);
    // Even with b marked as changed the update is refused: giving out new places now would leave
    // the open channels registered under the old ones.
    b->SetChanged(true);
    EXPECT_FALSE(document.midi.UpdateChannelAssignment()) << "a channel is open";
    manager.RemoveAllInstruments(&document.midi);
    EXPECT_TRUE(manager.GetChannelUsers().empty());
    EXPECT_EQ(manager.GetOutputDevices()[1].GetChannel(1).program, 255);
}

TEST_F(ManagerFixture, ColoursComeFromTheChannelWithoutStaffAndFromTheManagerOnly) {
    CMidiInstrument instrument;
    // Colours go by channel modulo 16: 17 gives the colour of channel 1.
    instrument.SetChannel(17);
    EXPECT_EQ(instrument.GetColor(), DefaultChannelColor(1));
    EXPECT_EQ(manager.GetChannelColor(1), DefaultChannelColor(1));
    IPropertiesOwner settings;
    settings.CreatePreferenceSet(false);
    // This setting belongs to channel 1 and takes the place of the default colour once a store is
    // installed.
    settings.AddDword(1285, false, 0x123456);
    SetMidiProgramSettings(&settings);
    EXPECT_EQ(instrument.GetColor(), 0x123456u);
    SetMidiProgramSettings(nullptr);
}

TEST(MidiDevices, WithoutAManagerAnInstrumentHasNoColourAndSendsNothing) {
    DeleteMidiDeviceManager();
    ASSERT_EQ(GetMidiDeviceManagerIfAny(), nullptr);
    CMidiInstrument instrument;
    EXPECT_EQ(instrument.GetColor(), 0u);
    // The value is kept in the instrument itself; there is no manager to pass it to the channel.
    instrument.SetVolume(20);
    instrument.SendSetup();
    EXPECT_EQ(instrument.GetVolume(), 20);
    EXPECT_EQ(GetMidiDeviceManagerIfAny(), nullptr) << "no manager is made on the way";
}

// ---- With an engine that records what it is sent

namespace {

// A stand-in engine: a few outputs by name, every MidiMessage word kept.
struct SFakeEngine {
    std::vector<std::string> outputs;
    std::vector<std::pair<uint32_t, uint32_t>> words;
    uint32_t enabledMask = 0;
    // Set to false to make StopEcho fail, which lets a test see a change of devices refused.
    bool echoStops = true;
};
// The exports are plain functions without a context argument, so they reach the test's engine
// through this pointer. It must be set whenever one of them can run.
SFakeEngine* g_engine = nullptr;

uint32_t FakeInitialize(CMessageTarget*) {
    return 1;
}
uint32_t FakeMidiMessage(uint32_t word, uint32_t second) {
    g_engine->words.emplace_back(word, second);
    return 0;
}
// The Mapper is not counted: the enumeration puts it in front by itself.
uint32_t FakeGetNumDevs() {
    return uint32_t(g_engine->outputs.size());
}
uint32_t FakeGetDevCaps(uint32_t id, SMidiOutCaps* caps, uint32_t) {
    // An id past the list gets an error code and the record is not touched. The id is unsigned, so
    // a negative one would arrive as a huge number and end here too.
    if (id >= g_engine->outputs.size())
        return 2;
    // Cuts a name that is too long to the size of the field and still ends it with a zero.
    std::snprintf(caps->name, sizeof caps->name, "%s", g_engine->outputs[id].c_str());
    caps->technology = 1;
    return 0;
}
uint32_t FakeEnableSound(uint32_t mask) {
    g_engine->enabledMask = mask;
    return 0;
}
uint32_t FakeStopEcho() {
    return g_engine->echoStops ? 1 : 0;
}
uint32_t FakeStartEcho(uint32_t, uint32_t) {
    return 1;
}

TimerExport Export(std::string_view name) {
    if (name == "InitializeDll")
        return reinterpret_cast<TimerExport>(&FakeInitialize);
    if (name == "MidiMessage")
        return reinterpret_cast<TimerExport>(&FakeMidiMessage);
    if (name == "MidiOutGetNumDevs")
        return reinterpret_cast<TimerExport>(&FakeGetNumDevs);
    if (name == "MidiOutGetDevCapsA")
        return reinterpret_cast<TimerExport>(&FakeGetDevCaps);
    if (name == "EnableSound")
        return reinterpret_cast<TimerExport>(&FakeEnableSound);
    if (name == "StopEcho")
        return reinterpret_cast<TimerExport>(&FakeStopEcho);
    if (name == "StartEcho")
        return reinterpret_cast<TimerExport>(&FakeStartEcho);
    // Exports not listed above are reported as missing, so the code under test has to get along
    // without them.
    return nullptr;
}

struct EngineFixture : ::testing::Test {
    void SetUp() override {
        DeleteMidiDeviceManager();
        SetAppProfile(nullptr);
        // Engine and loader are in place before the library is loaded, because from then on the
        // functions above can be called.
        g_engine = &engine;
        SetTimerLibraryLoader([](std::string_view) { return TimerExportLookup(&Export); });
        ASSERT_TRUE(LoadTimerLibrary(&window));
    }
    void TearDown() override {
        // The library is freed while g_engine still points at the engine, in case a call comes
        // during unloading.
        FreeTimerLibrary();
        SetTimerLibraryLoader({});
        g_engine = nullptr;
        // The dialog functions installed by a test capture its locals, so they must not survive
        // it.
        GetMidiDeviceUi() = {};
    }
    // The words sent since the last call.
    std::vector<uint32_t> Words() {
        // Gives the first argument of each call and empties the record, so that the next
        // comparison starts from here.
        std::vector<uint32_t> words;
        for (const auto& [word, second] : engine.words)
            words.push_back(word);
        engine.words.clear();
        return words;
    }
    SFakeEngine engine;
    CPumpMessageTarget window;
};

} // namespace

// The Mapper and 31 ports use all 32 bits of the mask, so the rest of the 40 names is cut off: the
// last one listed has index 31 and id 30.
TEST_F(EngineFixture, OutputsAreTheMapperThenTheEnginesAtMostThirtyOneAndTheChoiceIsEnabled) {
    for (int i = 0; i < 40; ++i)
        engine.outputs.push_back(i == 1 ? "VST plugins" : "Port " + std::to_string(i));
    const std::vector<CMidiOutDevice> devices = EnumerateMidiOutDevices();
    ASSERT_EQ(devices.size(), 32u) << "the Mapper and 31 engine outputs";
    EXPECT_EQ(devices[1].GetName(), "Port 0");
    EXPECT_EQ(devices[1].GetCaps().technology, 1);
    EXPECT_EQ(devices[31].GetName(), "Port 30");
    // The engine knows 40 outputs, so it answers id 45 with an error.
    const CMidiOutDevice missing(45);
    EXPECT_EQ(missing.GetName(), "") << "capabilities that cannot be read are zeroed";

    CMidiDeviceManager manager;
    // SetUp cleared the profile, so nothing is stored. The custom output has id 1 and its bit is
    // 4; the manager passes that mask to the engine while it is being built.
    EXPECT_EQ(manager.GetOutputMask(), DeviceMaskBit(1)) << "a first start chooses the custom output alone";
    EXPECT_EQ(engine.enabledMask, DeviceMaskBit(1));
}

TEST_F(EngineFixture, SendVolumeSendsLeftRightAndTheirLargerShareInPercent) {
    CMidiOutDevice mapper(-1);
    mapper.SetRightVolume(0x8000);
    mapper.SendVolume();
    // The top byte says left (0x83), right (0x84) or share (0x85), the next one is the device
    // index and the low half the value. The larger side is 0xFFFF, so the share is 0x64, or 100
    // percent.
    EXPECT_EQ(Words(), (std::vector<uint32_t>{0x8300FFFF, 0x84008000, 0x85000064}));
    // Id 2 gives index 3, which is the 03 in the words below.
    CMidiOutDevice port(2, "Port");
    port.SetLeftVolume(0);
    port.SetRightVolume(0);
    port.SendVolume();
    EXPECT_EQ(Words(), (std::vector<uint32_t>{0x83030000, 0x84030000, 0x85030000}));
}

TEST_F(EngineFixture, MovingARegisteredInstrumentInPlaceSilencesAndResendsItsSetupWithoutAMoveWord) {
    engine.outputs = {"Port A"};
    CMidiDeviceManager manager;
    manager.SetOutputDevices(EnumerateMidiOutDevices(), 0b10);
    CMidiInstrument instrument;
    instrument.SetProgram(19);
    instrument.SetDevice(1);
    instrument.SetChannel(0);
    // Keeps the place set by hand, so that the words below have a known device and channel.
    instrument.SetChannelLock(true);
    ASSERT_TRUE(manager.AddInstrument(&instrument));
    // In 0x010013C0 the top byte is device index 1, 0x13 the program 19, and C0 a program change
    // on channel 0. Controllers 0x79, 0x0A and 0x07 are reset, pan (0x40 = 64) and volume (0x64 =
    // 100).
    const std::vector<uint32_t> setup = {0x010079B0, 0x010013C0, 0x82010000,
                                         0x01400AB0, 0x016407B0, 0x81010000};
    EXPECT_EQ(Words(), setup) << "reset controllers, program, transposition, pan, volume, mute state";

    ASSERT_TRUE(manager.MoveChannel(&instrument, 1, 0));
    // Controller 0x7B is all notes off. It comes before the set-up so that no note hangs on when
    // the channel is loaded again.
    std::vector<uint32_t> expected = {0x01007BB0};
    expected.insert(expected.end(), setup.begin(), setup.end());
    EXPECT_EQ(Words(), expected) << "no 0x9C word";

    ASSERT_TRUE(manager.MoveChannel(&instrument, 1, 3));
    const std::vector<uint32_t> moved = Words();
    // One word for the move, one to silence the old channel and the six of the set-up. Silencing
    // must still go to channel 0, since the notes sound there.
    ASSERT_EQ(moved.size(), 8u);
    EXPECT_EQ(moved[0], 0x9C010013u);
    EXPECT_EQ(moved[1], 0x01007BB0u) << "silenced on its old channel";
    EXPECT_EQ(moved[3], 0x010013C3u) << "the set-up on the new one";

    // A hand-set volume is told to the engine with the mute state.
    instrument.SetVolume(90);
    instrument.SendMuteSolo();
    // The 3 is the new channel and bit 1 marks the volume set by hand. Muting adds 0x80, which
    // turns 02 into 82.
    EXPECT_EQ(Words().back(), 0x81013002u);
    instrument.SetMute(true);
    instrument.SendMuteSolo();
    EXPECT_EQ(Words().back(), 0x81013082u);
    instrument.SendSustainOff();
    // Controller 0x40 is the sustain pedal, sent with value 0 on channel 3.
    EXPECT_EQ(Words(), (std::vector<uint32_t>{0x010040B3}));
    manager.RemoveInstrument(&instrument);
}

TEST_F(EngineFixture, TheDeviceDialogsChoiceIsTakenOverOnlyAfterOkAndWhenEchoStops) {
    engine.outputs = {"Port A", "Port B"};
    CMidiDeviceManager manager;
    EXPECT_FALSE(manager.EditDevices()) << "no dialog installed";
    int reopened = 0;
    bool answer = false;
    // The dialog edits a copy of the manager's choice and writes into it even on Cancel, so the
    // test can see that the answer decides.
    GetMidiDeviceUi().runDeviceDialog = [&](SMidiDeviceChoice& choice, QWidget*) {
        EXPECT_EQ(choice.outputs.size(), 3u);
        choice.outputMask = 0b110;
        choice.outputs[2].GetInstrumentMaps() = {{2, 8, 0x1}};
        return answer;
    };
    GetMidiDeviceUi().reopenConsole = [&] { ++reopened; };
    EXPECT_FALSE(manager.EditDevices()) << "Cancel";
    EXPECT_EQ(manager.GetOutputMask(), 1u);

    answer = true;
    // OK alone is not enough: echo has to stop before the devices may change, and when it does not
    // the call answers false and the old mask stays in force.
    engine.echoStops = false;
    EXPECT_FALSE(manager.EditDevices());
    EXPECT_EQ(manager.GetOutputMask(), 1u) << "echo did not stop: the masks stay";

    engine.echoStops = true;
    // Now mask, instrument maps and the engine's enabled outputs change together. The console is
    // reopened for this call alone; the refused ones do not count.
    EXPECT_TRUE(manager.EditDevices());
    EXPECT_EQ(manager.GetOutputMask(), 0b110u);
    EXPECT_EQ(engine.enabledMask, 0b110u);
    EXPECT_EQ(manager.GetOutputDevices()[2].GetInstrumentMaps(), (std::vector<SInstrumentMap>{{2, 8, 0x1}}));
    EXPECT_EQ(reopened, 1);
}

TEST_F(EngineFixture, InstrumentSettingsTakeOverOnlyTheEditedMaps) {
    engine.outputs = {"Port A"};
    CMidiDeviceManager manager;
    EXPECT_FALSE(manager.EditInstrumentSettings()) << "no dialog installed";
    GetMidiDeviceUi().runInstrumentSettings = [](std::vector<CMidiOutDevice>& records, uint32_t mask,
                                                 QWidget*) {
        // The dialog is told the current mask, which is the Mapper's bit, since there is neither a
        // profile nor a custom output.
        EXPECT_EQ(mask, 1u);
        records[1].GetInstrumentMaps() = {{1, 7, 0x8000}, {2, 8, 0}};
        // Changed on purpose along with the maps, to show that the manager copies back the maps
        // and ignores the rest of the record.
        records[1].SetLeftVolume(5);
        return true;
    };
    EXPECT_TRUE(manager.EditInstrumentSettings());
    EXPECT_EQ(manager.GetOutputDevices()[1].GetInstrumentMaps().size(), 2u);
    EXPECT_EQ(manager.GetOutputDevices()[1].GetLeftVolume(), 0xFFFFu) << "nothing else is taken over";
}

// ---- A sequence linked to a score

namespace {

// A score document with 16 staves in one part whose sequence is linked to the score.
struct SLinkedDocument : CGridTestDocument {
    SLinkedDocument() {
        instruments.SetDocument(this);
        midi.SetDocument(this);
        // Sixteen staves are one more than the melodic channels of a single device.
        AddPart(1, 16, 1);
        midi.SetCounterpart(score.get());
    }
    // Undoes the link while both sequence and score still exist; the score belongs to the base
    // class and goes later.
    ~SLinkedDocument() override { midi.SetCounterpart(nullptr); }
    CMidi* GetMidi() override { return &midi; }
    // An instrument with notes on voice 0 of staff row.
    CMidiInstrument* AddOnStaff(int row, uint8_t program) {
        CMidiInstrument* instrument = instruments.CreateInstrument();
        // The link to the staff is what lets colour and channel depend on the score and not just
        // on the instrument.
        instrument->LinkToStaff(Grid()->GetStaff(row), 0);
        instrument->SetProgram(program);
        instrument->AddEventUse();
        instrument->AddNoteUse();
        return instrument;
    }
    CMidi midi;
};

} // namespace

TEST_F(ManagerFixture, OnALinkedScoreOfSixteenStavesTheStaffKeyFailsAndProgramsShareChannels) {
    Activate(Outputs({}), 0b1);
    SLinkedDocument document;
    // Makes sure that the link is in place; otherwise the test would merely repeat the one for
    // unlinked sequences.
    ASSERT_EQ(document.midi.GetScore(), document.score.get());
    std::vector<CMidiInstrument*> staves;
    for (int row = 0; row < 16; ++row)
        staves.push_back(document.AddOnStaff(row, uint8_t(row == 15 ? 0 : 15 - row))); // programs 15..1, 0, 0
    // Row 14 got program 1 in the loop. Changing it to 0 makes it equal to row 15 and brings the
    // number of keys down to 15.
    staves[14]->SetProgram(0);
    // Programs: rows 0..13 have 15..2, rows 14 and 15 have 0: 15 distinct (program, transposition) keys.
    EXPECT_TRUE(manager.AssignChannels(&document.midi));
    EXPECT_EQ(Where(staves[14]), Pair(0, 0)) << "program 0 first, in list order";
    EXPECT_EQ(Where(staves[15]), Pair(0, 0));
    EXPECT_EQ(Where(staves[13]), Pair(0, 1)) << "program 2";
    // Key 0 is program 0 and keys 1 to 14 are programs 2 to 15. The last key would be channel 14,
    // but from the tenth key on channel 9 is passed over, which makes it 15.
    EXPECT_EQ(Where(staves[0]), Pair(0, 15)) << "program 15; channel 9 skipped";
}

TEST_F(ManagerFixture, ALinkedInstrumentsColourFollowsSetting160AndTheListNamesTheScoresSet) {
    SLinkedDocument document;
    CMidiInstrument* instrument = document.AddOnStaff(2, 0);
    document.score->GetInstrumentTable().SetColour(0, 0x00ABCDEF);
    // The list has no set of its own here: it answers the one stored with the linked score.
    document.score->GetInstrumentTable().SetInstrumentSet(4);
    EXPECT_EQ(document.instruments.GetNameSet(), 4);

    IPropertiesOwner settings;
    settings.CreatePreferenceSet(false);
    settings.CreateSettingSet(false);
    // Setting 160 chooses where the colour comes from: 1 takes the colour of the voice, 2 the one
    // in the score's instrument table, and 3 gives 0. Each change takes effect on the next
    // GetColor call.
    settings.AddDword(160, false, 1);
    SetMidiProgramSettings(&settings);
    EXPECT_EQ(instrument->GetColor(), GetVoiceColor(&settings, 0));
    settings.SetSettingDword(160, 2);
    EXPECT_EQ(instrument->GetColor(), document.score->GetInstrumentTable().GetColour(0));
    settings.SetSettingDword(160, 3);
    EXPECT_EQ(instrument->GetColor(), 0u);
    // The store is local to the test, so the global pointer must be cleared before it goes.
    SetMidiProgramSettings(nullptr);
}
