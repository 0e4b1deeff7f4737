#include "platform/audio/pulse/PulseOutputQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/pulse/PulseAudioHardware.h"
#include "platform/machine/DesktopLog.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/Polling.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/ToneFrequency.h"

namespace
{

using klplatform::OutputQueue;
using klplatform::PulseAudioHardware;
using klplatform::PulseOutputQueue;
using kltest::PrivateSoundServer;

constexpr double kQueueTestPi = 3.14159265358979323846;
constexpr std::uint32_t kQueueTestRate = 48000;
constexpr std::uint32_t kQueueTestBufferFrames = kQueueTestRate / 50;  // 20 ms

// A private sound server and the hardware connected to it, for each test.
class PulseOutputQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!server.Started() || !kltest::ToolAvailable("parecord"))
        {
            GTEST_SKIP() << "no private sound server with parecord: " << server.Error();
        }
        std::string error;
        hardware = PulseAudioHardware::Connect(server.Server(), error);
        ASSERT_NE(hardware, nullptr) << error;
    }

    PrivateSoundServer server;
    std::unique_ptr<PulseAudioHardware> hardware;
};

TEST_F(PulseOutputQueueTest, WhatTheOwnerEnqueuesIsRecordedAtTheChosenSpeakers)
{
    // Recorded from the speaker sink's monitor, while the queue plays to it
    // (not the default: the microphone's sink is made the default here).
    ASSERT_EQ(server.Control({"set-default-sink", PrivateSoundServer::kMicrophoneSink}).exitStatus,
              0);
    const std::string recording = server.Folder() + "/played.raw";
    kltest::BackgroundProcess recorder(server.ClientCommand(
        "parecord",
        {"--device", std::string(PrivateSoundServer::kSpeakerSink) + ".monitor", "--raw",
         "--latency-msec=20", "--format=s16le", "--rate=48000", "--channels=1", recording}));
    ASSERT_TRUE(recorder.Started());

    // The owner refills each buffer handed back with the next 20 ms of a
    // 600-Hz tone on the left and silence on the right.
    std::uint64_t frame = 0;
    std::atomic<int> handedBack{0};
    PulseOutputQueue* queue = nullptr;
    const auto fill = [&](OutputQueue::Buffer* buffer)
    {
        auto* samples = reinterpret_cast<std::int16_t*>(buffer->data.data());
        for (std::uint32_t i = 0; i < kQueueTestBufferFrames; ++i, ++frame)
        {
            samples[2 * i] = static_cast<std::int16_t>(
                16000 *
                std::sin(2 * kQueueTestPi * 600 * static_cast<double>(frame) / kQueueTestRate));
            samples[2 * i + 1] = 0;
        }
        buffer->byteSize = kQueueTestBufferFrames * 4;
    };
    PulseOutputQueue playing(*hardware, {kQueueTestRate, 2, 16},
                             [&](OutputQueue::Buffer* buffer)
                             {
                                 ++handedBack;
                                 fill(buffer);
                                 queue->Enqueue(buffer);
                             });
    queue = &playing;
    EXPECT_EQ(playing.SetCurrentDevice("no-such-sink"), OutputQueue::kStatusInvalidDevice);
    EXPECT_EQ(playing.SetCurrentDevice(PrivateSoundServer::kMicrophoneSource),
              OutputQueue::kStatusInvalidDevice);
    ASSERT_EQ(playing.SetCurrentDevice(PrivateSoundServer::kSpeakerSink), 0);
    EXPECT_EQ(playing.SetVolume(1.5F), OutputQueue::kStatusInvalidParameter);
    std::vector<OutputQueue::ChannelLevel> levels;
    EXPECT_EQ(playing.GetLevelMeter(levels), OutputQueue::kStatusInvalidParameter);
    ASSERT_EQ(playing.EnableLevelMetering(true), 0);
    for (int i = 0; i < 3; ++i)
    {
        OutputQueue::Buffer* buffer = nullptr;
        ASSERT_EQ(playing.AllocateBuffer(kQueueTestBufferFrames * 4, buffer), 0);
        fill(buffer);
        ASSERT_EQ(playing.Enqueue(buffer), 0);
    }
    OutputQueue::Buffer foreign;
    EXPECT_EQ(playing.Enqueue(&foreign), OutputQueue::kStatusInvalidBuffer);
    ASSERT_EQ(playing.Prime(), 0);
    ASSERT_EQ(playing.Start(), 0);
    EXPECT_TRUE(playing.IsRunning());

    std::vector<std::int16_t> samples;
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            std::ifstream in(recording, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
            samples.resize(bytes.size() / 2);
            std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
            return kltest::ToneFrequency(samples, kQueueTestRate, std::int16_t{2000}) > 0;
        }))
        << samples.size() << " samples recorded";
    ASSERT_EQ(playing.Stop(true), 0);
    EXPECT_FALSE(playing.IsRunning());
    const int afterStop = handedBack;
    // The recorder mixes both channels to its mono: half the left's level.
    EXPECT_NEAR(kltest::ToneFrequency(samples, kQueueTestRate, std::int16_t{2000}), 600.0, 6.0);
    ASSERT_EQ(playing.GetLevelMeter(levels), 0);
    ASSERT_EQ(levels.size(), 2U);
    EXPECT_NEAR(levels[0].peakPower, 16000 / 32768.0, 0.01);
    EXPECT_NEAR(levels[0].averagePower, 16000 / 32768.0 / std::sqrt(2.0), 0.02);
    EXPECT_EQ(levels[1].peakPower, 0.0F);
    // Nothing is handed back once Stop returned.
    EXPECT_EQ(handedBack, afterStop);
}

TEST_F(PulseOutputQueueTest, AStopThatIsNotImmediatePlaysWhatWasEnqueuedFirst)
{
    // An owner that refills every buffer: the stop still ends.
    int handedBack = 0;
    PulseOutputQueue* queue = nullptr;
    PulseOutputQueue playing(*hardware, {kQueueTestRate, 2, 16},
                             [&](OutputQueue::Buffer* buffer)
                             {
                                 ++handedBack;
                                 queue->Enqueue(buffer);
                             });
    queue = &playing;
    constexpr int kBuffers = 10;
    for (int i = 0; i < kBuffers; ++i)
    {
        OutputQueue::Buffer* buffer = nullptr;
        ASSERT_EQ(playing.AllocateBuffer(kQueueTestBufferFrames * 4, buffer), 0);
        buffer->byteSize = kQueueTestBufferFrames * 4;
        ASSERT_EQ(playing.Enqueue(buffer), 0);
    }
    ASSERT_EQ(playing.Start(), 0);
    ASSERT_EQ(playing.Stop(false), 0);
    EXPECT_FALSE(playing.IsRunning());
    EXPECT_GE(handedBack, kBuffers);
}

// The process's audio buffer keeps five buffers of 20 ms in circulation and
// fills each as it comes back: were they handed back as soon as the server
// took their sound, four filled buffers would wait in the queue, 80 ms
// before the server even got them, on top of what the server holds. Once
// the silence the owner started with is written, a buffer comes back only
// when nothing filled waits, so what the owner fills is written at once.
TEST_F(PulseOutputQueueTest, ABufferComesBackOnlyWhenNothingFilledWaits)
{
    constexpr int kCirculating = 5;
    constexpr int kWatched = 30;
    std::mutex mutex;
    std::condition_variable handed;
    std::vector<std::size_t> waiting;
    PulseOutputQueue* queue = nullptr;
    PulseOutputQueue playing(*hardware, {kQueueTestRate, 2, 16},
                             [&](OutputQueue::Buffer* buffer)
                             {
                                 std::lock_guard<std::mutex> lock(mutex);
                                 waiting.push_back(queue->EnqueuedCount());
                                 handed.notify_all();
                                 queue->Enqueue(buffer);
                             });
    queue = &playing;
    for (int i = 0; i < kCirculating; ++i)
    {
        OutputQueue::Buffer* buffer = nullptr;
        ASSERT_EQ(playing.AllocateBuffer(kQueueTestBufferFrames * 4, buffer), 0);
        buffer->byteSize = kQueueTestBufferFrames * 4;
        ASSERT_EQ(playing.Enqueue(buffer), 0);
    }
    ASSERT_EQ(playing.Start(), 0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(handed.wait_for(lock, std::chrono::seconds(10),
                                    [&] { return waiting.size() >= kWatched; }));
    }
    playing.Stop(true);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), std::size_t{0}),
              static_cast<std::ptrdiff_t>(waiting.size()))
        << "filled buffers waiting at each hand-back: " << testing::PrintToString(waiting);
}

// A machine too busy to refill in time lets the stream run dry: from then on
// the server holds a buffer more, up to 100 ms, and the sound goes on.
TEST_F(PulseOutputQueueTest, AStreamThatRanDryHoldsABufferMoreUpToAMost)
{
    constexpr int kStalls = 5;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    klplatform::SetDesktopLogSink(
        [&](klplatform::DesktopLogLevel, const std::string& line)
        {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
            changed.notify_all();
        });
    {
        // What other tests of the process wrote before there was a sink.
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }
    int handedBack = 0;
    int stalls = 0;
    PulseOutputQueue* queue = nullptr;
    PulseOutputQueue playing(*hardware, {kQueueTestRate, 2, 16},
                             [&](OutputQueue::Buffer* buffer)
                             {
                                 // Every tenth buffer the owner is held up
                                 // far longer than the server holds, on the
                                 // server's own thread, as a busy machine
                                 // holds it up.
                                 if (++handedBack % 10 == 0 && stalls < kStalls)
                                 {
                                     ++stalls;
                                     std::this_thread::sleep_for(std::chrono::milliseconds(250));
                                 }
                                 queue->Enqueue(buffer);
                                 std::lock_guard<std::mutex> lock(mutex);
                                 changed.notify_all();
                             });
    queue = &playing;
    for (int i = 0; i < 3; ++i)
    {
        OutputQueue::Buffer* buffer = nullptr;
        ASSERT_EQ(playing.AllocateBuffer(kQueueTestBufferFrames * 4, buffer), 0);
        buffer->byteSize = kQueueTestBufferFrames * 4;
        ASSERT_EQ(playing.Enqueue(buffer), 0);
    }
    ASSERT_EQ(playing.Start(), 0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Ten buffers after the last stall the sound still goes on.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20),
                                     [&] { return handedBack >= 10 * kStalls + 10; }));
    }
    playing.Stop(true);
    klplatform::SetDesktopLogSink(nullptr);
    const std::string prefix = "The sound played ran dry: the sound server now holds ";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         prefix + "40 ms of it ahead", prefix + "60 ms of it ahead",
                         prefix + "80 ms of it ahead", prefix + "100 ms of it ahead"}));
}

// An owner that starts its queue and enqueues while it holds the lock its
// callback takes (as the process's audio buffer does) goes on: the buffers
// come back on the sound server's thread, never on the thread that starts
// or enqueues.
TEST_F(PulseOutputQueueTest, BuffersComeBackOnTheServersThreadNotTheOwners)
{
    std::mutex owner;
    std::condition_variable handed;
    std::vector<std::thread::id> threads;
    PulseOutputQueue* queue = nullptr;
    PulseOutputQueue playing(*hardware, {kQueueTestRate, 2, 16},
                             [&](OutputQueue::Buffer* buffer)
                             {
                                 // A timed lock: a callback on the owner's
                                 // own thread fails here instead of hanging.
                                 std::unique_lock<std::mutex> lock(owner, std::defer_lock);
                                 for (int tries = 0; tries < 200 && !lock.try_lock(); ++tries)
                                 {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                 }
                                 threads.push_back(std::this_thread::get_id());
                                 handed.notify_all();
                                 if (threads.size() < 20)
                                 {
                                     queue->Enqueue(buffer);
                                 }
                             });
    queue = &playing;
    {
        std::lock_guard<std::mutex> lock(owner);
        for (int i = 0; i < 3; ++i)
        {
            OutputQueue::Buffer* buffer = nullptr;
            ASSERT_EQ(playing.AllocateBuffer(kQueueTestBufferFrames * 4, buffer), 0);
            buffer->byteSize = kQueueTestBufferFrames * 4;
            ASSERT_EQ(playing.Enqueue(buffer), 0);
        }
        ASSERT_EQ(playing.Start(), 0);
    }
    {
        std::unique_lock<std::mutex> lock(owner);
        ASSERT_TRUE(
            handed.wait_for(lock, std::chrono::seconds(10), [&] { return threads.size() >= 20; }));
        for (const std::thread::id thread : threads)
        {
            EXPECT_NE(std::this_thread::get_id(), thread);
        }
    }
    playing.Stop(true);
}

}  // namespace
