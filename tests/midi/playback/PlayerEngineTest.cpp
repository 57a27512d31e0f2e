/*
 * Drives the player engine with in-process plug-ins, a virtual clock and a wave sink under the
 * test's control, so no audio hardware or real time is involved. A test queues messages and then
 * has a block rendered, either directly on its own thread or by the engine's render thread,
 * through a request or a tick of the timer. The plug-ins record what reached them and the tests
 * read those records. Where the render thread is used, a test waits for it to be idle before
 * reading, because the records have no lock of their own.
 */
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/sampler/PlayerEngine.h"
#include "midi/playback/sampler/VstHost.h"
#include "midi/playback/sampler/WaveDevice.h"
#include "tests/midi/playback/HeldWaveSink.h"

namespace {

// What one in-process plug-in saw of a block: the events' offsets and status bytes.
struct SSeenEvent {
    // Counted in frames from the start of the block.
    int32_t deltaFrames = 0;
    uint8_t status = 0;
};

// An in-process plug-in: two inputs and two outputs, every output sample set to `level`; it records the
// events and frame counts it is given and runs an optional hook while it processes.
struct SFakePlugin {
    vst::AEffect effect;
    float level = 1.0f;
    std::vector<std::vector<SSeenEvent>> eventLists;
    std::vector<int32_t> blockFrames;
    std::function<void()> duringProcess;

    // The effect points back at this object, which is how the static callbacks find their plug-in.
    // The object must therefore keep its address, and the fixture holds each one by unique_ptr.
    SFakePlugin() {
        effect.magic = vst::kEffectMagic;
        effect.numInputs = 2;
        effect.numOutputs = 2;
        effect.flags = vst::kFlagCanReplacing;
        effect.object = this;
        effect.dispatcher = &Dispatcher;
        effect.processReplacing = &ProcessReplacing;
    }
    static SFakePlugin& Of(vst::AEffect* effect) { return *static_cast<SFakePlugin*>(effect->object); }
    static intptr_t Dispatcher(vst::AEffect* effect, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
        // Only event lists are recorded and answered with 1. Every other opcode gets 0.
        if (opcode == vst::effProcessEvents && ptr) {
            const auto* list = static_cast<const vst::VstEvents*>(ptr);
            std::vector<SSeenEvent> seen;
            for (int32_t index = 0; index < list->numEvents; ++index) {
                // Each entry is read as a MIDI event without a look at its type, so this plug-in
                // suits only lists that hold nothing else. The cast to an unsigned byte keeps 0x90
                // from turning negative where char is signed.
                const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(list->events[index]);
                seen.push_back({midi->deltaFrames, static_cast<uint8_t>(midi->midiData[0])});
            }
            Of(effect).eventLists.push_back(std::move(seen));
            return 1;
        }
        return 0;
    }
    // Overwrites the outputs and ignores the inputs, so in a chain the last plug-in that ran
    // decides the level.
    static void ProcessReplacing(vst::AEffect* effect, float**, float** outputs, int32_t frames) {
        SFakePlugin& plugin = Of(effect);
        plugin.blockFrames.push_back(frames);
        for (int channel = 0; channel < 2; ++channel) {
            for (int32_t frame = 0; frame < frames; ++frame) {
                outputs[channel][frame] = plugin.level;
            }
        }
        // The hook runs last, on whichever thread renders. By then the block's size is recorded
        // and its output is written.
        if (plugin.duringProcess) {
            plugin.duringProcess();
        }
    }
};

class CTestHost final : public CVstHost {
public:
    // Nothing is loaded from disk. The chain is what StartChain appends.
    bool LoadPlugins() override { return true; }
};

class PlayerEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock and the sink factory are in place before any host exists, so the engine finds
        // them when it starts.
        SetPlayerEngineClock(m_clock);
        SetWaveSinkFactory([shared = m_sink] { return std::make_unique<CHeldSink>(shared); });
    }
    void TearDown() override {
        // Held wave blocks are flushed first, then the host goes with its engine, and only then
        // are the clock and the factory taken away. The engine thus never outlives what it was
        // started with.
        CHeldSink::Flush(*m_sink);
        m_host.reset();
        SetWaveSinkFactory(nullptr);
        SetPlayerEngineClock(nullptr);
    }
    // A host with a chain of in-process plug-ins, its engine started and ticking on the virtual clock.
    CPlayerEngine& StartChain(size_t plugins) {
        m_host = std::make_unique<CTestHost>();
        for (size_t index = 0; index < plugins; ++index) {
            // Plug-ins are added to those already there, so a test that starts a second chain has
            // to clear the list first. Growth of the vector moves the pointers only, not the
            // effects that are attached.
            m_plugins.push_back(std::make_unique<SFakePlugin>());
            auto plugin = std::make_unique<CVstPlugin>();
            EXPECT_TRUE(plugin->GetEffect().Attach(&m_plugins.back()->effect));
            m_host->AppendPlugin(std::move(plugin));
        }
        CPlayerEngine& engine = m_host->GetEngine();
        EXPECT_TRUE(engine.Start(m_host.get()));
        EXPECT_TRUE(engine.StartTimer());
        return engine;
    }
    // One block rendered on the test's thread.
    void RenderBlock(CPlayerEngine& engine, uint32_t time, uint32_t frames = 882) {
        // Both channels read the same silent buffer, so a block may have at most its 4410 frames.
        // The default of 882 is 20 ms at 44,100 frames a second.
        float* inputs[2] = {m_silence.data(), m_silence.data()};
        engine.Render(inputs, frames, 2, time);
        CHeldSink::Flush(*m_sink);
    }

    std::shared_ptr<CVirtualEngineClock> m_clock = std::make_shared<CVirtualEngineClock>();
    std::shared_ptr<CHeldSink::SShared> m_sink = std::make_shared<CHeldSink::SShared>();
    // Declared before the host and so destroyed after it, as the host's chain refers to the
    // effects in here.
    std::vector<std::unique_ptr<SFakePlugin>> m_plugins;
    std::unique_ptr<CTestHost> m_host;
    std::vector<float> m_silence = std::vector<float>(4410, 0.0f);
};

TEST_F(PlayerEngineTest, TenWaveBuffersGiveTwentyMillisecondPeriodAndBlocks) {
    CPlayerEngine& engine = StartChain(1);
    ASSERT_EQ(engine.GetWaveDevice().GetBufferCount(), 10u);
    EXPECT_EQ(engine.GetTimer().GetPeriod(), 20u);
    EXPECT_EQ(engine.GetTimer().GetDelay(), 2u);
    EXPECT_EQ(engine.GetTimer().GetResolution(), 1u);

    // Period to frames, truncated: the thread renders what the request asks.
    for (auto [period, frames] : {std::pair{20u, 882}, {10u, 441}}) {
        // At 44.1 frames a millisecond, 20 ms give 882 frames and 10 ms give 441.
        ASSERT_TRUE(engine.RenderRequest(period, 0));
        ASSERT_TRUE(engine.GetThread().WaitUntilIdle(5000));
        CHeldSink::Flush(*m_sink);
        EXPECT_EQ(m_plugins[0]->blockFrames.back(), frames) << period;
    }
}

TEST_F(PlayerEngineTest, TimerRequestsOneBlockPerPeriodWithTheRemainderCarried) {
    CPlayerEngine& engine = StartChain(1);
    // Ticks every 2 ms; a request once more than 20 ms have gathered, the excess carried: at 22, 42, 62, 82.
    for (int step = 0; step < 50; ++step) {
        // Fifty steps of 2 ms make 100 ms. At 20 ms the sum is not yet more than the period; at 22
        // it is, and 2 ms are carried on. The fifth request would come at 102, so four blocks are
        // right.
        m_clock->AdvanceBy(2000);
        // A request that met a busy thread would be dropped, so every step lets the thread finish
        // first.
        ASSERT_TRUE(engine.GetThread().WaitUntilIdle(5000));
        CHeldSink::Flush(*m_sink);
    }
    EXPECT_EQ(m_plugins[0]->blockFrames, std::vector<int32_t>(4, 882));
    EXPECT_EQ(engine.GetThread().GetDroppedCount(), 0u);

    // Stopped, the timer asks for nothing more.
    EXPECT_TRUE(engine.StopTimer());
    // Five more periods pass without a block.
    m_clock->AdvanceBy(100'000);
    EXPECT_EQ(m_plugins[0]->blockFrames.size(), 4u);
}

TEST_F(PlayerEngineTest, BlockWithoutMessagesRendersWithAnEmptyEventList) {
    CPlayerEngine& engine = StartChain(1);
    RenderBlock(engine, 0);
    // The plug-in is handed a list even when there is nothing to play. It is empty, not left out.
    ASSERT_EQ(m_plugins[0]->eventLists.size(), 1u);
    EXPECT_TRUE(m_plugins[0]->eventLists[0].empty());
    EXPECT_EQ(m_plugins[0]->blockFrames, std::vector<int32_t>{882});
    EXPECT_EQ(m_sink->written, 1u);
}

TEST_F(PlayerEngineTest, QueueHoldsAThousandPairsAndRefusesTheNext) {
    CPlayerEngine& engine = StartChain(1);
    for (int pair = 0; pair < 1000; ++pair) {
        ASSERT_TRUE(engine.QueueMessage(0x403C90)) << pair;
    }
    // The refused message leaves nothing behind. Each message takes two values, so the count stays
    // at 2 × 1000.
    EXPECT_FALSE(engine.QueueMessage(0x403C90));
    EXPECT_EQ(engine.GetQueuedValueCount(), 2000u);

    // The block takes them all and the queue takes messages again.
    RenderBlock(engine, 0);
    EXPECT_EQ(m_plugins[0]->eventLists.back().size(), 1000u);
    EXPECT_EQ(engine.GetQueuedValueCount(), 0u);
    EXPECT_TRUE(engine.QueueMessage(0x403C90));
}

TEST_F(PlayerEngineTest, EventOffsetsInsideTheBlock) {
    CPlayerEngine& engine = StartChain(1);
    m_clock->AdvanceBy(100'000); // engine time 100 ms
    ASSERT_TRUE(engine.GetThread().WaitUntilIdle(5000));
    CHeldSink::Flush(*m_sink);
    // The jump of the clock may have rendered timer blocks, so the three blocks of this test are
    // counted from here.
    const size_t before = m_plugins[0]->eventLists.size();

    // The lowest byte is the status, then come key and velocity: 0x403C90 is a note-on for key 60
    // with velocity 64.
    ASSERT_TRUE(engine.QueueMessage(0x403C90));
    ASSERT_TRUE(engine.QueueMessage(0x003C80));
    struct SCase {
        uint32_t blockTime;
        int32_t deltaFrames;
    };
    // Stamped at 100 ms: 5 ms into a block at 95 gives 220 frames; 3 ms before a block at 103, or past
    // the end of a short block, gives the last frame.
    const SCase cases[] = {{95, 220}, {103, 881}, {50, 881}};
    for (const SCase& c : cases) {
        // The queue empties with each block, so each case queues anew.
        if (engine.GetQueuedValueCount() == 0) {
            // The clock stands still during the loop, so these messages are stamped at 100 ms like
            // the first two.
            ASSERT_TRUE(engine.QueueMessage(0x403C90));
            ASSERT_TRUE(engine.QueueMessage(0x003C80));
        }
        RenderBlock(engine, c.blockTime);
        const auto& seen = m_plugins[0]->eventLists.back();
        ASSERT_EQ(seen.size(), 2u) << c.blockTime;
        EXPECT_EQ(seen[0].deltaFrames, c.deltaFrames) << c.blockTime;
        EXPECT_EQ(seen[0].status, 0x90);
        EXPECT_EQ(seen[1].status, 0x80);
    }
    EXPECT_EQ(m_plugins[0]->eventLists.size(), before + 3);
}

TEST_F(PlayerEngineTest, MessageQueuedWhileABlockRendersWaitsForTheNextBlock) {
    CPlayerEngine& engine = StartChain(1);
    ASSERT_TRUE(engine.QueueMessage(0x403C90));
    bool queued = false;
    // The hook runs on the thread that is inside Render, so QueueMessage must not wait for a lock
    // that Render holds while a plug-in processes. The flag keeps the second block from queueing
    // once more.
    m_plugins[0]->duringProcess = [&] {
        if (!queued) {
            queued = engine.QueueMessage(0x003C80);
        }
    };
    RenderBlock(engine, 0);
    ASSERT_TRUE(queued);
    ASSERT_EQ(m_plugins[0]->eventLists.back().size(), 1u);
    EXPECT_EQ(m_plugins[0]->eventLists.back()[0].status, 0x90);
    // Two values are one message: the note-off queued during the block survived the emptying of
    // the queue.
    EXPECT_EQ(engine.GetQueuedValueCount(), 2u);

    RenderBlock(engine, 0);
    ASSERT_EQ(m_plugins[0]->eventLists.back().size(), 1u);
    EXPECT_EQ(m_plugins[0]->eventLists.back()[0].status, 0x80);
    EXPECT_EQ(engine.GetQueuedValueCount(), 0u);
}

TEST_F(PlayerEngineTest, ChainGainIsTheRootOfOneOverTheEffectCount) {
    // Stands for a chain with no plug-in bypassed, as it can never be a position.
    constexpr size_t kNone = SIZE_MAX;
    struct SCase {
        size_t plugins;
        size_t bypassed; // chain position skipped
        float output;    // gain × the level of the last plug-in that processed
    };
    // Plug-in k writes 0.25 × (k + 1). The gain counts every effect of the chain, bypassed ones too; a chain
    // whose only plug-in is bypassed is silent.
    const SCase cases[] = {{1, kNone, 0.25f},
                           {2, kNone, 0.70710677f * 0.5f},
                           {4, kNone, 0.5f * 1.0f},
                           {4, 3, 0.5f * 0.75f},
                           {1, 0, 0.0f}};
    for (const SCase& c : cases) {
        // The old host goes before the plug-ins, because its chain still refers to their effects.
        m_host.reset();
        m_plugins.clear();
        CPlayerEngine& engine = StartChain(c.plugins);
        for (size_t index = 0; index < c.plugins; ++index) {
            m_plugins[index]->level = 0.25f * static_cast<float>(index + 1);
        }
        if (c.bypassed != kNone) {
            m_host->GetPlugin(c.bypassed)->GetEffect().SetBypassed(true);
        }
        RenderBlock(engine, 0);
        for (int channel = 0; channel < 2; ++channel) {
            // The first frame and the last, 881, are both checked, so the gain must cover the
            // whole block.
            EXPECT_FLOAT_EQ(engine.GetOutput(channel)[0], c.output) << c.plugins << " " << c.bypassed;
            EXPECT_FLOAT_EQ(engine.GetOutput(channel)[881], c.output) << c.plugins << " " << c.bypassed;
        }
        if (c.bypassed != kNone) {
            // A bypassed plug-in is not called at all, rather than called with its output thrown
            // away.
            EXPECT_TRUE(m_plugins[c.bypassed]->blockFrames.empty());
        }
    }
}

TEST_F(PlayerEngineTest, RequestArrivingWhileABlockRendersIsDroppedAndCounted) {
    CPlayerEngine& engine = StartChain(1);
    std::mutex mutex;
    std::condition_variable signal;
    bool rendering = false;
    bool release = false;
    // Holds the render thread inside the block until the test allows it to go on. The hook refers
    // to locals of this test, so it must not run after the test's end.
    m_plugins[0]->duringProcess = [&] {
        std::unique_lock lock(mutex);
        rendering = true;
        signal.notify_all();
        signal.wait(lock, [&] { return release; });
    };
    ASSERT_TRUE(engine.RenderRequest(20, 0));
    {
        std::unique_lock lock(mutex);
        // Waits until the plug-in is really processing. Without this the second request could
        // arrive before the thread was busy.
        signal.wait(lock, [&] { return rendering; });
    }
    EXPECT_TRUE(engine.GetThread().IsBusy());
    EXPECT_FALSE(engine.RenderRequest(20, 20));
    EXPECT_EQ(engine.GetThread().GetDroppedCount(), 1u);
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so the change cannot slip in between the hook's check of the flag
        // and its going to sleep.
        release = true;
    }
    signal.notify_all();
    ASSERT_TRUE(engine.GetThread().WaitUntilIdle(5000));
    // Still one block: the refused request was not kept for later.
    EXPECT_EQ(m_plugins[0]->blockFrames.size(), 1u);

    // Idle again, the next request renders.
    m_plugins[0]->duringProcess = nullptr;
    EXPECT_TRUE(engine.RenderRequest(20, 40));
    ASSERT_TRUE(engine.GetThread().WaitUntilIdle(5000));
    EXPECT_EQ(m_plugins[0]->blockFrames.size(), 2u);
}

TEST_F(PlayerEngineTest, DelayedMessagesJoinTheQueueOnceDue) {
    CPlayerEngine& engine = StartChain(1);
    // The delays count from now, engine time 0, so the messages are due at 10 and 30 ms.
    engine.QueueDelayedMessage(0x403C90, 10);
    engine.QueueDelayedMessage(0x003C80, 30);
    RenderBlock(engine, 0);
    EXPECT_TRUE(m_plugins[0]->eventLists.back().empty());

    // 15 ms is short of the timer's first request at 22, so the note-on is left for the block
    // rendered by hand.
    m_clock->AdvanceBy(15'000);
    ASSERT_TRUE(engine.GetThread().WaitUntilIdle(5000));
    RenderBlock(engine, 15);
    ASSERT_EQ(m_plugins[0]->eventLists.back().size(), 1u);
    EXPECT_EQ(m_plugins[0]->eventLists.back()[0].status, 0x90);

    // This step passes 22 ms, so the timer may render a block on the engine's thread. It has to be
    // finished before the test renders its own.
    m_clock->AdvanceBy(15'000);
    ASSERT_TRUE(engine.GetThread().WaitUntilIdle(5000));
    CHeldSink::Flush(*m_sink);
    RenderBlock(engine, 30);
    // The 30 ms message came either with a timer block or with this one, exactly once.
    size_t noteOffs = 0;
    // All blocks are searched, since either could have taken the message. A sum of 2 would mean
    // that it stayed among the delayed ones after being handed over.
    for (const auto& list : m_plugins[0]->eventLists) {
        for (const SSeenEvent& event : list) {
            noteOffs += event.status == 0x80 ? 1 : 0;
        }
    }
    EXPECT_EQ(noteOffs, 1u);
}

TEST_F(PlayerEngineTest, StartFailsAndReleasesOnAChainEntryWithoutAnInstance) {
    m_host = std::make_unique<CTestHost>();
    // A plug-in entry to which no effect was attached.
    m_host->AppendPlugin(std::make_unique<CVstPlugin>());
    CPlayerEngine& engine = m_host->GetEngine();
    EXPECT_FALSE(engine.Start(m_host.get()));
    // The failed start leaves no half-built state: no render list, no open device and a queue that
    // refuses messages.
    EXPECT_TRUE(engine.GetRenderList().empty());
    EXPECT_FALSE(engine.GetWaveDevice().IsOpen());
    EXPECT_FALSE(engine.QueueMessage(0x403C90));
}

} // namespace
