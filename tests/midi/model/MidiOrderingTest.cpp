// The ordering rules of events, measures, instruments and groups, and the sorts built on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "MidiModelFixture.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"

namespace {

using MidiOrdering = MidiModelTest;

// Builds one unattached event from a short kind name, so the tests can write their cases as
// strings. A kind that matches none of the branches gives a text event instead of failing, so a
// misspelt name would be tested as text.
std::unique_ptr<CMidiTrackEvent> MakeEvent(const std::string& kind, int32_t id, int32_t time) {
    std::unique_ptr<CMidiTrackEvent> event;
    if (kind == "on") {
        event = std::make_unique<CMidiNote>(id, 60, 80, time, 0);
    } else if (kind == "off") {
        // The end event gets a null note, so the orderings have to place it without a note to look
        // at.
        event = std::make_unique<CMidiDurationEndEvent>(id, nullptr);
    } else if (kind == "program") {
        event = std::make_unique<CMidiProgramChange>(id);
    } else if (kind == "eot") {
        event = std::make_unique<CMidiMetaEOT>(id);
    } else if (kind.rfind("sustain", 0) == 0) {
        // The digits after the seven letters of "sustain" are the controller value: "sustain64"
        // gives 64. A bare "sustain" would make std::stoi throw.
        auto control = std::make_unique<CMidiControlEvent>(id);
        // In MIDI, controller 64 is the sustain pedal and controller 7 the channel volume, which
        // sets these events apart from the "volume" kind.
        control->SetPrimaryValue(64);
        control->SetValue(std::stoi(kind.substr(7)));
        event = std::move(control);
    } else if (kind == "volume") {
        auto control = std::make_unique<CMidiControlEvent>(id);
        control->SetPrimaryValue(7);
        control->SetValue(100);
        event = std::move(control);
    } else {
        event = std::make_unique<CMidiMetaText>(id, 1);
    }
    // Both times get the same value, so the notated and the performed ordering can be held to the
    // same expectations.
    event->SetTimes(time, time);
    return event;
}

// Two kinds and the expected answer of the comparison in each direction. Both flags false means a
// tie; both true could never hold in a strict weak order.
struct PairCase {
    const char* a;
    const char* b;
    bool aBefore;
    bool bBefore;
};

} // namespace

TEST_F(MidiOrdering, EventPairsAtOneTick) {
    const PairCase cases[] = {
        {"off", "on", true, false},
        {"program", "on", true, false},
        {"off", "program", true, false},
        {"sustain0", "sustain127", true, false},
        {"sustain127", "sustain0", false, true},
        {"on", "eot", true, false},
        {"off", "eot", true, false},
        {"volume", "eot", true, false},
        // Stored order is kept: neither comes first.
        {"off", "off", false, false},
        {"on", "volume", false, false},
    };
    // The first event is asked about in both directions, because a false answer alone does not
    // tell a tie from the reverse order. The performed comparison is held to the same a-before-b
    // result.
    for (const PairCase& c : cases) {
        auto a = MakeEvent(c.a, 1, 0);
        auto b = MakeEvent(c.b, 2, 0);
        EXPECT_EQ(MidiEventBefore(a.get(), b.get()), c.aBefore) << c.a << " " << c.b;
        EXPECT_EQ(MidiEventBefore(b.get(), a.get()), c.bBefore) << c.b << " " << c.a;
        EXPECT_EQ(MidiEventBeforePerformed(a.get(), b.get()), c.aBefore) << c.a << " " << c.b;
    }
    // Time outranks kind: at one tick "off" precedes "eot", but an "eot" at tick 0 still precedes
    // an "off" at tick 1.
    auto early = MakeEvent("eot", 1, 0);
    auto late = MakeEvent("off", 2, 1);
    EXPECT_TRUE(MidiEventBefore(early.get(), late.get()));
}

TEST_F(MidiOrdering, SequenceOrderArpeggioNotesAndMeasures) {
    auto early = std::make_unique<CMidiNote>(document.midi.NewObjectId(), 64, 80, 400, 10);
    auto later = std::make_unique<CMidiNote>(document.midi.NewObjectId(), 60, 80, 0, 10);
    auto same = std::make_unique<CMidiNote>(document.midi.NewObjectId(), 64, 80, 10, 10);
    // Plain pointers are taken before the moves below hand the notes over to their measures.
    CMidiNote* a = early.get();
    CMidiNote* b = later.get();
    CMidiNote* c = same.get();
    Measure(1, 0)->AddEvent(std::move(early));
    Measure(1, 1)->AddEvent(std::move(later));
    Measure(2, 1)->AddEvent(std::move(same));
    // The measure decides before the time: the first note is made with time 400 and the second
    // with 0, yet the first comes earlier because its measure does.
    EXPECT_TRUE(MidiEventBeforeInSequence(a, b));
    EXPECT_FALSE(MidiEventBeforeInSequence(b, a));
    // Null sorts after every event and is not before another null, which keeps the comparison
    // irreflexive.
    EXPECT_FALSE(MidiEventBeforeInSequence(nullptr, a));
    EXPECT_TRUE(MidiEventBeforeInSequence(a, nullptr));
    EXPECT_FALSE(MidiEventBeforeInSequence(nullptr, nullptr));
    // The lower key comes first, 60 before 64, although its measure is later. With equal keys the
    // sequence position decides, so the note in the earlier measure precedes the one in the later
    // measure despite the times 400 and 10.
    EXPECT_TRUE(ArpeggioNoteBefore(b, a));
    EXPECT_TRUE(ArpeggioNoteBefore(a, c));
    EXPECT_FALSE(ArpeggioNoteBefore(c, a));

    // The second index decides first. Where it is equal, the larger first index comes first: (2,
    // 1) precedes (1, 1).
    EXPECT_TRUE(MidiMeasureBefore(Measure(2, 0), Measure(0, 1)));
    EXPECT_TRUE(MidiMeasureBefore(Measure(2, 1), Measure(1, 1)));
    EXPECT_FALSE(MidiMeasureBefore(Measure(0, 1), Measure(2, 1)));
}

TEST_F(MidiOrdering, InstrumentsAndGroups) {
    // The staves are declared before the instruments linked to them, so they are destroyed after
    // them.
    auto upper = std::make_unique<CStaff>(901);
    auto lower = std::make_unique<CStaff>(902);
    CMidiInstrument linkedHigh;
    CMidiInstrument linkedLow;
    CMidiInstrument linkedVoice1;
    linkedHigh.LinkToStaff(upper.get(), 0);
    linkedVoice1.LinkToStaff(upper.get(), 1);
    linkedLow.LinkToStaff(lower.get(), 0);
    CMidiInstrument deviceZero;
    deviceZero.SetChannel(5);
    CMidiInstrument deviceOne;
    deviceOne.SetDevice(1);
    deviceOne.SetChannel(0);
    CMidiInstrument channelTwo;
    channelTwo.SetChannel(2);
    // A linked instrument precedes an unlinked one, and on one staff the lower voice comes first.
    // Among unlinked ones the device outranks the channel: channel 5 on the default device still
    // precedes channel 0 on device 1.
    EXPECT_TRUE(MidiInstrumentBefore(&linkedHigh, &deviceZero));
    EXPECT_FALSE(MidiInstrumentBefore(&deviceZero, &linkedHigh));
    EXPECT_TRUE(MidiInstrumentBefore(&linkedHigh, &linkedVoice1));
    EXPECT_TRUE(MidiInstrumentBefore(&deviceZero, &deviceOne));
    EXPECT_TRUE(MidiInstrumentBefore(&channelTwo, &deviceZero));
    EXPECT_FALSE(MidiInstrumentBefore(&deviceZero, &deviceZero));

    // Apply does nothing here, since the comparison and the sort need only the group's attributes.
    struct Group : CMidiNoteGroup {
        using CMidiNoteGroup::CMidiNoteGroup;
        void Apply(CMidiMeasure*) override {}
    };
    Group trill(CMidiNoteGroup::KindTrill, 1);
    Group accent(CMidiNoteGroup::KindAccentFirst, 2);
    EXPECT_TRUE(NoteGroupBefore(&accent, &trill));
    EXPECT_FALSE(NoteGroupBefore(&trill, &accent));
    EXPECT_FALSE(NoteGroupBefore(&trill, &trill));

    // Sorting keeps equal kinds in the order they joined: a group appended to a sorted list sorts in after
    // its equals.
    Group secondTrill(CMidiNoteGroup::KindTrill, 3);
    Group secondAccent(CMidiNoteGroup::KindAccentFirst, 4);
    std::vector<CMidiNoteGroup*> groups{&trill, &accent, &secondTrill};
    SortNoteGroups(groups);
    EXPECT_EQ(groups, (std::vector<CMidiNoteGroup*>{&accent, &trill, &secondTrill}));
    // The new accent is appended behind both trills and must move ahead of them, but stop behind
    // the accent already there.
    groups.push_back(&secondAccent);
    SortNoteGroups(groups);
    EXPECT_EQ(groups, (std::vector<CMidiNoteGroup*>{&accent, &secondAccent, &trill, &secondTrill}));
}

// Group lists of every length from one to beyond the measure's usual few (those kept on the stack and sorted
// by insertion) to long ones, with kinds and start times drawn from small ranges so that equal keys are
// common: the sort gives the order of a stable sort by NoteGroupBefore.
TEST_F(MidiOrdering, GroupListsOfAnyLengthSortAsAStableSortByKindAndStart) {
    // Returns a start time chosen by the test, so the second sort key can vary without any notes
    // in the group.
    struct TimedGroup : CMidiNoteGroup {
        TimedGroup(int32_t kind, int32_t start) : CMidiNoteGroup(kind, -1), start(start) {}
        void Apply(CMidiMeasure*) override {}
        int32_t GetStartTime() const override { return start; }
        int32_t start;
    };
    std::mt19937 random(99);
    for (size_t count = 1; count <= 80; ++count) {
        std::vector<std::unique_ptr<TimedGroup>> owned;
        std::vector<CMidiNoteGroup*> groups;
        for (size_t i = 0; i < count; ++i) {
            // Five kinds (0, 4, 8, 12, 16) and six starts make 30 different keys, so a list of
            // more than 30 groups must contain equal ones.
            owned.push_back(std::make_unique<TimedGroup>(int32_t(random() % 5) * 4, int32_t(random() % 6)));
            groups.push_back(owned.back().get());
        }
        // The lists hold pointers, so comparing them also catches two groups with equal keys that
        // have changed places.
        std::vector<CMidiNoteGroup*> expected = groups;
        std::stable_sort(expected.begin(), expected.end(), NoteGroupBefore);
        SortNoteGroups(groups);
        EXPECT_EQ(groups, expected) << count << " groups";
    }
}

// Random lists of one tick, sorted from both orders: the tiers hold, the sustain values rise, equal input
// gives equal output, and the sort never asks a comparator that is not a strict weak order (the standard
// library's debug checks and the sanitizers would catch it).
TEST_F(MidiOrdering, RandomListsOfOneTickSortIntoTheTiers) {
    std::mt19937 random(1234);
    const char* kinds[] = {"on",        "off",        "program", "eot", "sustain0",
                           "sustain64", "sustain127", "volume",  "text"};
    for (int round = 0; round < 200; ++round) {
        std::vector<std::unique_ptr<CMidiTrackEvent>> owned;
        int count = 1 + int(random() % 12);
        for (int i = 0; i < count; ++i)
            owned.push_back(MakeEvent(kinds[random() % 9], i + 1, 0));
        std::vector<CMidiTrackEvent*> forward;
        for (auto& event : owned)
            forward.push_back(event.get());
        // The reversed list is only checked against the rules and not against the forward one:
        // tied events such as "on" and "volume" keep their input order, so the two results may
        // differ.
        std::vector<CMidiTrackEvent*> backward(forward.rbegin(), forward.rend());
        SortMidiEvents(forward, false);
        SortMidiEvents(backward, false);
        for (const auto* list : {&forward, &backward}) {
            for (size_t i = 1; i < list->size(); ++i) {
                EXPECT_LE(MidiEventTier((*list)[i - 1]), MidiEventTier((*list)[i]));
                // The tier check alone would miss sustain values out of order within a tier;
                // asking whether the later event belongs before its neighbour catches them.
                EXPECT_FALSE(MidiEventBefore((*list)[i], (*list)[i - 1]));
            }
        }
        // Two lists start in the same stored order and are sorted separately, so ties must be
        // resolved alike both times.
        std::vector<CMidiTrackEvent*> again;
        for (auto& event : owned)
            again.push_back(event.get());
        SortMidiEvents(again, false);
        std::vector<CMidiTrackEvent*> once;
        for (auto& event : owned)
            once.push_back(event.get());
        SortMidiEvents(once, false);
        EXPECT_EQ(again, once);
    }
}

TEST_F(MidiOrdering, AListCountsAsInOrderExactlyWhenSortingLeavesItAlone) {
    // Random lists over two ticks: tier and sustain-value inversions at one tick, and times out of order.
    std::mt19937 random(4321);
    const char* kinds[] = {"on", "off", "program", "eot", "sustain0", "sustain64", "sustain127", "volume"};
    int inOrder = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::unique_ptr<CMidiTrackEvent>> owned;
        int count = 1 + int(random() % 6);
        for (int i = 0; i < count; ++i)
            owned.push_back(MakeEvent(kinds[random() % 8], i + 1, int32_t(random() % 2) * 10));
        for (bool notated : {false, true}) {
            std::vector<CMidiTrackEvent*> stored;
            for (auto& event : owned)
                stored.push_back(event.get());
            std::vector<CMidiTrackEvent*> sorted = stored;
            SortMidiEvents(sorted, notated);
            // This equivalence relies on the sort being stable: tied events stay put, so the list
            // changes only if some event really belongs before an earlier one.
            EXPECT_EQ(IsInMidiEventOrder(owned, notated), sorted == stored) << "round " << round;
            inOrder += sorted == stored ? 1 : 0;
        }
    }
    // Both answers occur.
    EXPECT_GT(inOrder, 0);
    // 400 rounds with two values of notated make 800 answers, so staying below that means at least
    // one list was out of order.
    EXPECT_LT(inOrder, 800);
}

TEST_F(MidiOrdering, AMeasureKeepsItsListInTheEventOrder) {
    CMidiMeasure* measure = Measure(1, 0);
    const char* kinds[] = {"sustain127", "on", "eot", "program", "sustain0", "volume", "sustain64"};
    int32_t id = 1000;
    // The events go in one by one in a mixed order, so the measure has to place each of them
    // itself; the end-of-track event, for one, is added third and must end up last.
    for (const char* kind : kinds)
        measure->AddEvent(MakeEvent(kind, ++id, 0));
    // The note's end marker (length 0) first, then the program change.
    EXPECT_TRUE(measure->GetEvent(0)->IsNoteOff());
    EXPECT_EQ(measure->GetEvent(1)->GetStatusValue(), 0xC0u);
    EXPECT_TRUE(measure->GetEvent(measure->GetEventCount() - 1)->IsEndOfTrack());
    std::vector<int32_t> sustain;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        // The test for a sustain event must come before the static_cast, as the list also holds
        // events that are not control events.
        if (measure->GetEvent(i)->IsSustainEvent())
            sustain.push_back(static_cast<CMidiControlEvent*>(measure->GetEvent(i))->GetValue());
    }
    // The values were added as 127, 0, 64.
    EXPECT_EQ(sustain, (std::vector<int32_t>{0, 64, 127}));
    // The list goes through the notated order and back to the time order before the model is
    // checked for consistency.
    measure->SortByNotatedTime();
    measure->SortByTime();
    EXPECT_CONSISTENT(document.midi);
}
