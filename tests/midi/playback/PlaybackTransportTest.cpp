// The transport and the event feeder against the stand-in engine.

#include "PlaybackFixture.h"

#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiMetaEvents.h"

namespace {
// Counts exact pairs of status byte and key. The status holds the channel too, so 0x90 and 0x91
// for one key are counted apart.
size_t CountNotes(const std::vector<std::pair<uint32_t, uint32_t>>& notes, uint32_t status, uint32_t key) {
    return size_t(std::count(notes.begin(), notes.end(), std::make_pair(status, key)));
}
} // namespace

// Measures are 480 ticks long here, so a range of measure 1 alone covers 480 to 960. Of the three
// notes only key 62 lies inside it.
TEST_F(PlaybackTest, ReachingTheRangeEndStopsAndRewindsToTheRangeStart) {
    Note(1, 0, 0, 120, 60, first);
    Note(1, 1, 0, 120, 62, first);
    Note(1, 2, 0, 120, 64, first);
    Midi().SetPlayRange(1, 1, false, false);
    Midi().Play();
    // The timer is started one tick before the range: 480 - 1 = 479.
    EXPECT_EQ(Engine().FindCall("StartTimer")->args[4], 479);
    // The note of the range sounds; the next measure's is not put.
    PlayTo(500);
    const std::vector<std::pair<uint32_t, uint32_t>> notes{{0x90, 62}};
    // The note lasts from 480 to 600, so at 500 its note-on has sounded and its note-off has not.
    EXPECT_EQ(PlayedNotes(), notes);
    EXPECT_EQ(Engine().buffer.size(), 1u);
    EXPECT_TRUE(Midi().IsPlaying());
    // 961 is past the range end at 960. The stop and the rewind come from handling this period
    // message, which is why playback still counted as running just before it.
    window->PostMessage(WM_PERIOD, 0, 961);
    window->DeliverPosted();
    EXPECT_FALSE(Midi().IsPlaying());
    EXPECT_TRUE(Transport()->IsRewound());
    EXPECT_EQ(Transport()->GetPosition(), 480);
}

// The second part is shorter than the first, so it runs out while playback goes on. Its position
// then turns into a marker instead of a tick.
TEST_F(PlaybackTest, APartPastItsPlayedLengthShowsMinusTwoAndStaysThere) {
    document.AddPart(2, 1);
    Note(1, 3, 0, 120, 60, first);
    Midi().Play();
    ASSERT_EQ(Transport()->GetPartEnds().size(), 2u);
    // One measure of 480 ticks plus one.
    EXPECT_EQ(Transport()->GetPartEnds()[1], 481);
    window->PostMessage(WM_PERIOD, 0, 300);
    window->DeliverPosted();
    EXPECT_EQ(Transport()->GetPartPositions()[1], 300);
    // Both times are past 481. The first turns the short part's position to -2 and the second must
    // leave it so, while the other part moves on to 700.
    window->PostMessage(WM_PERIOD, 0, 600);
    window->PostMessage(WM_PERIOD, 0, 700);
    window->DeliverPosted();
    EXPECT_EQ(Transport()->GetPartPositions()[1], -2);
    EXPECT_EQ(Transport()->GetPartPositions()[0], 700);
    ASSERT_FALSE(document.timeHints.empty());
    EXPECT_EQ(document.timeHints.back().GetPartPosition(1), -2);
    // There are only the parts 0 and 1. An index without a part answers -1, which keeps it apart
    // from a part that has ended.
    EXPECT_EQ(document.timeHints.back().GetPartPosition(2), -1);
    EXPECT_TRUE(document.timeHints.back().playing);
}

TEST_F(PlaybackTest, LocatingWhilePlayingRestartsThereAndKeepsAHandSetTempo) {
    Note(1, 0, 0, 120, 60, first);
    Note(1, 3, 0, 120, 64, first);
    Midi().Play();
    Transport()->SetTempoByHand(60);
    // Emptied so that the checks below see only what Locate causes, not the first start.
    Engine().calls.clear();
    Engine().words.clear();
    Transport()->Locate(960);
    EXPECT_TRUE(Midi().IsPlaying());
    const SFakeTimerEngine::SCall* start = Engine().FindCall("StartTimer");
    ASSERT_NE(start, nullptr);
    // The restart follows the same rule as a first start: one tick before the target, 960 - 1.
    EXPECT_EQ(start->args[4], 959);
    EXPECT_TRUE(Transport()->IsTempoByHand());
    // Tempo is kept in microseconds per quarter: 60,000,000 / 60 = 1,000,000.
    EXPECT_EQ(Transport()->GetTempo(), 1000000);
    // The search runs from the back, so it finds the tempo word that was sent last and is
    // therefore in force.
    const auto tempo = std::find_if(Engine().words.rbegin(), Engine().words.rend(),
                                    [](const auto& word) { return word.first >> 24 == 0x89; });
    ASSERT_NE(tempo, Engine().words.rend());
    // The top byte 0x89 marks a tempo word and the lower 24 bits carry the tempo: 0x0F4240 is
    // 1,000,000.
    EXPECT_EQ(tempo->first, 0x890F4240u);
    EXPECT_EQ(tempo->second, 0xFFFFFFFFu);
    PlayAll();
    // Key 60 at tick 0 lies before the new position and stays silent. Key 64 starts at 3 × 480 =
    // 1440 and is played in full.
    const std::vector<std::pair<uint32_t, uint32_t>> notes{{0x90, 64}, {0x80, 64}};
    EXPECT_EQ(PlayedNotes(), notes);
}

TEST_F(PlaybackTest, TempoWordsAreClampedIntoTheEngineRange) {
    // A tempo of 0 has no finite length of a quarter and ends up at the lower bound, 1. A tempo of
    // 1 is too long for the field and ends up at the upper bound, 0xFFFFFF or 16,777,215.
    Transport()->SetTempoByHand(0);
    Transport()->SendTempo();
    Transport()->SetTempoByHand(1);
    Transport()->SendTempo();
    // Must hold before the next line, which indexes the last but one word.
    ASSERT_EQ(Engine().words.size() >= 2, true);
    EXPECT_EQ(Engine().words[Engine().words.size() - 2].first, 0x89000001u);
    // 60,000,000 microseconds per quarter do not fit 24 bits.
    EXPECT_EQ(Engine().words.back().first, 0x89FFFFFFu);
}

TEST_F(PlaybackTest, MoveByMeasuresPastTheLastSystemKeepsCountingSystemLengths) {
    CMidiTransport* transport = Transport();
    // Time goes on at 480 ticks a measure beyond the systems that exist: 5 × 480 = 2400, then 2880
    // after one more.
    transport->MoveByMeasures(5);
    EXPECT_EQ(transport->GetTime(), 2400);
    EXPECT_EQ(transport->GetSystemRepeat(), 2);
    transport->MoveByMeasures(1);
    EXPECT_EQ(transport->GetTime(), 2880);
    transport->MoveByMeasures(-2);
    EXPECT_EQ(transport->GetTime(), 1920);
    // From 1920 only four measures lead back to the start, so a move of nine stops at 0 instead of
    // going negative.
    transport->MoveByMeasures(-9);
    EXPECT_EQ(transport->GetTime(), 0);
    EXPECT_FALSE(Midi().IsPlaying());
}

// On key 60 the notes last from 0 to 240 and from 120 to 360. A note-off at 240 would silence the
// second note too, so it is left out. Both note-ons are still sent.
TEST_F(PlaybackTest, OverlappingNotesOnOneKeyAndChannelSendOnlyTheLaterNoteOff) {
    Note(1, 0, 0, 240, 60, first);
    Note(2, 0, 120, 240, 60, first);
    // The same key on another channel is not cut and not held.
    Note(1, 1, 0, 240, 62, first);
    Note(2, 1, 120, 60, 62, second);
    Midi().Play();
    PlayAll();
    const std::vector<std::pair<uint32_t, uint32_t>> notes = PlayedNotes();
    EXPECT_EQ(CountNotes(notes, 0x90, 60), 2u);
    EXPECT_EQ(CountNotes(notes, 0x80, 60), 1u);
    EXPECT_EQ(CountNotes(notes, 0x90, 62), 1u);
    EXPECT_EQ(CountNotes(notes, 0x91, 62), 1u);
    EXPECT_EQ(CountNotes(notes, 0x80, 62), 1u);
    EXPECT_EQ(CountNotes(notes, 0x81, 62), 1u);
    // The note-off sent is the later one, at 360.
    const auto off =
        std::find_if(Engine().played.begin(), Engine().played.end(),
                     [](const STimerRecord& record) { return (record.word & 0xFFFF) == 0x3C80; });
    // The mask keeps the status and the key, so 0x3C80 is the note-off of key 60 on the first
    // channel. The count above proved that there is only one, so the first match is the right one.
    ASSERT_NE(off, Engine().played.end());
    EXPECT_EQ(off->time, 360u);
}

TEST_F(PlaybackTest, AFullBufferResumesAtTheNextMessage) {
    // Notes 0 to 3 fill the first measure at 0, 120, 240 and 360; notes 4 and 5 fall into the
    // second at 480 and 600.
    for (int i = 0; i < 6; ++i)
        Note(1, i / 4, (i % 4) * 120, 60, 60 + i, first);
    // Twelve note messages cannot fit into three places, so feeding has to pause and go on several
    // times before the end.
    Engine().capacity = 3;
    Midi().Play();
    EXPECT_EQ(Engine().buffer.size(), 3u);
    PlayAll();
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    // Each note lasts 60 ticks and the next starts 120 after it, so every note-off comes before
    // the following note-on. A message lost or repeated at a pause would break this list.
    for (uint32_t i = 0; i < 6; ++i) {
        expected.emplace_back(0x90, 60 + i);
        expected.emplace_back(0x80, 60 + i);
    }
    EXPECT_EQ(PlayedNotes(), expected);
    EXPECT_FALSE(Midi().IsPlaying());
}

TEST_F(PlaybackTest, LoopOnJumpsBackOnceAndGoesOnFromTheRangeStart) {
    Note(1, 0, 0, 120, 60, first);
    Note(1, 1, 0, 120, 62, first);
    Midi().SetPlayRange(0, 0, false, true);
    // Room for eight records, of which four are used. That shows the feeder stopping at the jump
    // by itself and not because the buffer was full.
    Engine().capacity = 8;
    Midi().Play();
    std::vector<uint32_t> words;
    for (const STimerRecord& record : Engine().buffer)
        words.push_back(record.word);
    // Start marker, note-on, note-off, then one jump back to time 0 at the range end; the note of the next
    // measure is not started.
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0], 0u);
    // The mask drops the channel in the low four bits and the velocity above the key. What is left
    // is the kind of message and key 0x3C, which is 60.
    EXPECT_EQ(words[1] & 0xFFF0, 0x3C90u);
    EXPECT_EQ(words[2] & 0xFFF0, 0x3C80u);
    EXPECT_EQ(words[3], 0x96000000u);
    EXPECT_EQ(Engine().buffer.back().time, 480u);
    PlayTo(480);
    // The range again, from its start.
    EXPECT_TRUE(Midi().IsPlaying());
    // Playing the jump at 480 makes the feeder fill the buffer again. Its times start from 0, as
    // in the first round.
    ASSERT_FALSE(Engine().buffer.empty());
    EXPECT_EQ(Engine().buffer.front().word & 0xFFF0, 0x3C90u);
    EXPECT_EQ(Engine().buffer.front().time, 0u);
    // The loop is still on, so the test has to end playback itself.
    Midi().Stop();
}

TEST_F(PlaybackTest, HighlightsComeOnAndOffPerNoteAndResetSwitchesLitNotesOff) {
    CMidiNote* a = Note(1, 0, 0, 120, 60, first);
    CMidiNote* b = Note(2, 0, 0, 240, 64, second);
    Midi().Play();
    PlayTo(0);
    // Both notes start at 0 and give one highlight each. At 120 only the first has ended, as the
    // second lasts until 240.
    ASSERT_EQ(document.highlights.size(), 2u);
    EXPECT_TRUE(document.highlights[0].on && document.highlights[1].on);
    PlayTo(120);
    ASSERT_EQ(document.highlights.size(), 3u);
    EXPECT_EQ(document.highlights[2].event, a);
    EXPECT_FALSE(document.highlights[2].on);
    // Stopping resets the feeder: the note still lit goes off.
    Midi().Stop();
    ASSERT_EQ(document.highlights.size(), 4u);
    EXPECT_EQ(document.highlights[3].event, b);
    EXPECT_FALSE(document.highlights[3].on);
    // The highlight taken back by the reset carries no object, only the event.
    EXPECT_EQ(document.highlights[3].object, nullptr);
}

TEST_F(PlaybackTest, DeletingATrackDuringPlaybackStopsFirst) {
    for (int i = 0; i < 4; ++i) {
        Note(1, i, 0, 120, 60, first);
        // The second track's notes start 60 ticks later, so at 100 a note of each track is
        // sounding when the track is removed.
        Note(2, i, 60, 120, 64, second);
    }
    Midi().Play();
    PlayTo(100);
    ASSERT_TRUE(Midi().IsPlaying());
    // RemoveTrack hands over the track and reset destroys it at once with its notes. Playback must
    // have let go of them by then.
    part->RemoveTrack(part->GetTrack(2)).reset();
    EXPECT_FALSE(Midi().IsPlaying());
    // Messages the engine posted before the stop find nothing of the track.
    window->PostMessage(WM_TAKENEVENT, 100, 5);
    window->PostMessage(WM_PLAYEND, 0, 0);
    window->DeliverPosted();
    // Emptied so that the counts cover the second run only: four notes of the track that stayed
    // and none of the removed one.
    Engine().played.clear();
    Midi().Play();
    PlayAll();
    const std::vector<std::pair<uint32_t, uint32_t>> notes = PlayedNotes();
    EXPECT_EQ(CountNotes(notes, 0x90, 60), 4u);
    EXPECT_EQ(CountNotes(notes, 0x91, 64), 0u);
}

TEST_F(PlaybackTest, TheSequenceGoingAwayWhilePlayingStopsAndFreesItsTransport) {
    auto doc = std::make_unique<CPlaybackDocument>();
    doc->instruments.SetDocument(doc.get());
    CMidiPart* other = doc->AddPart(2, 1);
    auto created = std::make_unique<CMidiNote>(doc->midi.NewObjectId(), 60, 80, 0, 120);
    // The raw pointer is taken before the measure becomes the owner, as the instrument is set only
    // after the note has been added.
    CMidiNote* note = created.get();
    other->GetSystem(0)->GetMeasure(1)->AddEvent(std::move(created));
    CMidiInstrument* instrument = doc->instruments.CreateInstrument();
    note->SetInstrument(instrument);
    doc->midi.Play();
    PlayTo(0);
    ASSERT_TRUE(doc->midi.IsPlaying());
    // Destroys the sequence in the middle of playing. The playback object outlives it and must
    // hold no pointer to its transport afterwards.
    doc.reset();
    EXPECT_FALSE(playback->IsPlaying());
    EXPECT_EQ(playback->GetTransport(), nullptr);
    // Messages posted during playback may still be waiting and are now handled without a
    // transport.
    window->DeliverPosted();
}

namespace {
// A volume change that sends its coarse and its fine message (controllers 7 and 39). Every event kind of the
// model sends at most one short message, so the test makes the smallest event that sends two.
class CTwoMessageControl : public CMidiControlEvent {
public:
    using CMidiControlEvent::CMidiControlEvent;
    int GetMessageCount() const override { return 2; }
};
} // namespace

TEST_F(PlaybackTest, ABufferFullInsideAnEventResumesAtItsNextMessage) {
    auto created = std::make_unique<CTwoMessageControl>(document.midi.NewObjectId());
    CTwoMessageControl* control = created.get();
    control->SetPrimaryValue(7);
    // The 14-bit value splits into two groups of seven bits: 0x1234 is 36 × 128 + 52, so coarse is
    // 0x24 and fine is 0x34.
    control->SetValue(0x1234);
    control->SetTime(0);
    part->GetSystem(0)->GetMeasure(1)->AddEvent(std::move(created));
    control->SetInstrument(first);
    Note(1, 0, 0, 120, 60, first);
    // Messages of an event are numbered from 1.
    const uint32_t coarse = control->GetMessage(1), fine = control->GetMessage(2);
    // Above the status byte sit the controller and then the value: 0x24 for controller 7 here, and
    // 0x34 for controller 39 (0x27) in the next line.
    ASSERT_EQ(coarse >> 8, 0x2407u);
    ASSERT_EQ(fine >> 8, 0x3427u);
    // Small buffers fill before, between and after the event's two messages; each is put once, in order.
    for (uint32_t capacity = 1; capacity <= 6; ++capacity) {
        SCOPED_TRACE(capacity);
        Engine().capacity = capacity;
        // Each round plays the same score to its end, so records of the round before would double
        // the counts.
        Engine().played.clear();
        Midi().Play();
        PlayAll();
        std::vector<uint32_t> sent;
        for (uint32_t message : Engine().PlayedMessages())
            if (message == coarse || message == fine)
                sent.push_back(message);
        // Starting over at the event's first message after a pause would send coarse twice;
        // skipping to the next event would lose fine.
        EXPECT_EQ(sent, (std::vector<uint32_t>{coarse, fine}));
        EXPECT_EQ(CountNotes(PlayedNotes(), 0x90, 60), 1u);
        EXPECT_FALSE(Midi().IsPlaying());
    }
}

// The range starts at measure 1, so the first highlight must belong to key 62 and not to the note
// at the start of the score.
TEST_F(PlaybackTest, NotesOfAPlayRangeLightUp) {
    Note(1, 0, 0, 120, 60, first);
    CMidiNote* inRange = Note(1, 1, 0, 120, 62, first);
    Note(1, 2, 0, 120, 64, first);
    Midi().SetPlayRange(1, 1, false, true);
    Midi().Play();
    PlayTo(500);
    ASSERT_FALSE(document.highlights.empty());
    EXPECT_EQ(document.highlights[0].event, inRange);
    EXPECT_TRUE(document.highlights[0].on);
    Midi().Stop();
}
