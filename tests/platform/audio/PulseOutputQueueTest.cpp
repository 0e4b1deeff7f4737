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
    // The stream holds about one buffer ahead of the sink, so a main loop
    // held up past it (a machine loaded many times over) plays a moment of
    // silence, which the span between sign changes passes over.
    EXPECT_NEAR(kltest::ToneFrequencyAcrossGaps(samples, kQueueTestRate, std::int16_t{2000}), 600.0,
                6.0);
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
    // And the server holds about the one buffer asked for, not the most it
    // may hold (100 ms): sound written now plays within that, a buffer more
    // and what the sink holds, 33 ms measured here (with room for a stream
    // that ran dry once or twice on a loaded machine).
    std::vector<int> latencies;
    for (int i = 0; i < 10; ++i)
    {
        latencies.push_back(static_cast<int>(playing.Latency().count() / 1000));
    }
    EXPECT_LT(*std::max_element(latencies.begin(), latencies.end()), 80)
        << "milliseconds from writing to the sink: " << testing::PrintToString(latencies);
    playing.Stop(true);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), std::size_t{0}),
              static_cast<std::ptrdiff_t>(waiting.size()))
        << "filled buffers waiting at each hand-back: " << testing::PrintToString(waiting);
}

// The lines the queue logs while the object lives (its sink, installed over
// whatever was kept before there was one, removed however the test ends).
class QueueLogLines
{
public:
    QueueLogLines()
    {
        klplatform::SetDesktopLogSink(
            [this](klplatform::DesktopLogLevel, const std::string& line)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lines.push_back(line);
            });
        // What other tests of the process wrote before there was a sink.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }
    ~QueueLogLines() { klplatform::SetDesktopLogSink(nullptr); }
    QueueLogLines(const QueueLogLines&) = delete;
    QueueLogLines& operator=(const QueueLogLines&) = delete;

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    // The holds the lines that start with `why` report, in milliseconds.
    std::vector<int> Holds(const std::string& why) const
    {
        const std::string prefix = why + ": the sound server now holds ";
        std::vector<int> holds;
        for (const std::string& line : Lines())
        {
            if (line.rfind(prefix, 0) == 0)
            {
                holds.push_back(std::stoi(line.substr(prefix.size())));
            }
        }
        return holds;
    }

    // What the last line of any cause reported; -1 without one.
    int LastHold() const
    {
        constexpr const char* kHolds = ": the sound server now holds ";
        const std::vector<std::string> lines = Lines();
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        {
            if (const std::size_t at = line->find(kHolds); at != std::string::npos)
            {
                return std::stoi(line->substr(at + std::strlen(kHolds)));
            }
        }
        return -1;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

constexpr const char* kRanDry = "The sound played ran dry";
constexpr const char* kSteppedDown = "The sound played has not run dry for a while";

// An owner that refills each buffer handed back, held up far longer than the
// server holds on the server's own thread (as a busy machine holds it up) at
// each tenth buffer, `stalls` times.
struct StallingOwner
{
    explicit StallingOwner(int stallCount) : stalls(stallCount) {}

    OutputQueue::OutputCallback Callback(PulseOutputQueue*& queue)
    {
        return [this, &queue](OutputQueue::Buffer* buffer)
        {
            if (++handedBack % 10 == 0 && stalls > 0)
            {
                --stalls;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            queue->Enqueue(buffer);
        };
    }
    void Start(PulseOutputQueue& queue, std::uint32_t bufferBytes)
    {
        for (int i = 0; i < 3; ++i)
        {
            OutputQueue::Buffer* buffer = nullptr;
            ASSERT_EQ(queue.AllocateBuffer(bufferBytes, buffer), 0);
            buffer->byteSize = bufferBytes;
            ASSERT_EQ(queue.Enqueue(buffer), 0);
        }
        ASSERT_EQ(queue.Start(), 0);
    }

    // Written on the server's thread, read on the test's.
    std::atomic<int> handedBack{0};
    std::atomic<int> stalls;
};

int Milliseconds(std::chrono::microseconds duration)
{
    return static_cast<int>((duration.count() + 500) / 1000);
}

// A machine too busy to refill in time lets the stream run dry: from then on
// the server holds a buffer more, up to five, and the sound goes on; the log
// says what the server granted. The owner's buffers are the unit, whatever
// their length.
TEST_F(PulseOutputQueueTest, AStreamThatRanDryHoldsABufferMoreUpToAMost)
{
    for (const std::uint32_t bufferMilliseconds : {20U, 10U})
    {
        SCOPED_TRACE(std::to_string(bufferMilliseconds) + " ms buffers");
        constexpr int kStalls = 5;
        QueueLogLines log;
        StallingOwner owner(kStalls);
        PulseOutputQueue* queue = nullptr;
        PulseOutputQueue playing(*hardware, {kQueueTestRate, 2, 16}, owner.Callback(queue));
        queue = &playing;
        owner.Start(playing, kQueueTestRate / 1000 * bufferMilliseconds * 4);
        ASSERT_TRUE(kltest::WaitUntil([&] { return playing.HeldAhead().count() > 0; }));
        const int first = Milliseconds(playing.HeldAhead());
        // Ten buffers after the last stall the sound still goes on.
        EXPECT_TRUE(kltest::WaitUntil([&] { return owner.handedBack >= 10 * kStalls + 10; },
                                      std::chrono::seconds(20)));
        const int last = Milliseconds(playing.HeldAhead());
        playing.Stop(true);
        const std::vector<int> holds = log.Holds(kRanDry);
        ASSERT_EQ(holds.size(), 4U) << testing::PrintToString(log.Lines());
        // What the server granted: a buffer more asked each time, never more
        // than that (the server fits what it holds in the stream to what its
        // sink holds as well, so it grants less).
        EXPECT_LT(first, holds.front()) << testing::PrintToString(log.Lines());
        for (std::size_t i = 0; i < holds.size(); ++i)
        {
            SCOPED_TRACE(testing::PrintToString(log.Lines()));
            EXPECT_LE(holds[i], static_cast<int>((i + 2) * bufferMilliseconds));
            if (i > 0)
            {
                EXPECT_LT(holds[i - 1], holds[i]);
            }
        }
        EXPECT_LE(first, static_cast<int>(bufferMilliseconds));
        EXPECT_LE(last, static_cast<int>(5 * bufferMilliseconds));
        // The log told what the server holds.
        EXPECT_EQ(log.LastHold(), last) << testing::PrintToString(log.Lines());
    }
}

// A stream that ran dry once steps back down a buffer after a quiet period:
// one busy moment does not delay all later sound.
TEST_F(PulseOutputQueueTest, AHoldStepsBackDownAfterAQuietPeriod)
{
    QueueLogLines log;
    StallingOwner owner(1);
    PulseOutputQueue* queue = nullptr;
    PulseOutputQueue playing(*hardware, {kQueueTestRate, 2, 16}, owner.Callback(queue),
                             std::chrono::milliseconds(400));
    queue = &playing;
    owner.Start(playing, kQueueTestBufferFrames * 4);
    ASSERT_TRUE(kltest::WaitUntil([&] { return playing.HeldAhead().count() > 0; }));
    const int first = Milliseconds(playing.HeldAhead());
    ASSERT_TRUE(kltest::WaitUntil([&] { return !log.Holds(kSteppedDown).empty(); },
                                  std::chrono::seconds(10)))
        << testing::PrintToString(log.Lines());
    const int held = Milliseconds(playing.HeldAhead());
    playing.Stop(true);
    // The owner's one stall ran the stream dry before the step down, and
    // the server held a buffer more from then on; a busy machine may run it
    // dry again, before the step down or after it, a buffer more each time.
    // The step down gives back the last of them.
    const std::vector<std::string> lines = log.Lines();
    const auto startsWith = [](const char* why)
    { return [why](const std::string& line) { return line.rfind(why, 0) == 0; }; };
    const auto steppedDown = std::find_if(lines.begin(), lines.end(), startsWith(kSteppedDown));
    ASSERT_NE(steppedDown, lines.end());
    const auto dryBefore = std::count_if(lines.begin(), steppedDown, startsWith(kRanDry));
    ASSERT_GE(dryBefore, 1) << testing::PrintToString(lines);
    // What the server held after each running dry before the step down,
    // from the start's hold on.
    std::vector<int> grown{first};
    const std::vector<int> dryHolds = log.Holds(kRanDry);
    ASSERT_GE(dryHolds.size(), static_cast<std::size_t>(dryBefore))
        << testing::PrintToString(lines);
    grown.insert(grown.end(), dryHolds.begin(), dryHolds.begin() + dryBefore);
    const int steppedTo = grown[grown.size() - 2];
    if (std::none_of(steppedDown, lines.end(), startsWith(kRanDry)))
    {
        EXPECT_EQ(held, steppedTo) << testing::PrintToString(lines);
    }
    EXPECT_EQ(log.Holds(kSteppedDown).front(), steppedTo) << testing::PrintToString(lines);
}

// A stop that is not immediate plays out what is enqueued and then hands
// every buffer back once, but refills none on the stopping thread (the owner
// may hold there the lock its callback takes).
TEST_F(PulseOutputQueueTest, AStopThatIsNotImmediateRefillsNothing)
{
    constexpr int kCirculating = 5;
    std::mutex mutex;
    std::condition_variable handed;
    int handedBack = 0;
    bool keep = false;  // the owner stopped refilling: the test stops the queue
    const std::thread::id stopping = std::this_thread::get_id();
    int whileRunningOnStoppingThread = 0;
    std::vector<OutputQueue::Buffer*> backOnStoppingThread;
    PulseOutputQueue* queue = nullptr;
    PulseOutputQueue playing(*hardware, {kQueueTestRate, 2, 16},
                             [&](OutputQueue::Buffer* buffer)
                             {
                                 std::lock_guard<std::mutex> lock(mutex);
                                 if (std::this_thread::get_id() == stopping)
                                 {
                                     whileRunningOnStoppingThread += queue->IsRunning() ? 1 : 0;
                                     backOnStoppingThread.push_back(buffer);
                                     return;
                                 }
                                 // The server wants sound the owner does not
                                 // give any more.
                                 keep = keep || ++handedBack >= 10;
                                 handed.notify_all();
                                 if (!keep)
                                 {
                                     queue->Enqueue(buffer);
                                 }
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
        ASSERT_TRUE(handed.wait_for(lock, std::chrono::seconds(10), [&] { return keep; }));
    }
    ASSERT_EQ(playing.Stop(false), 0);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(whileRunningOnStoppingThread, 0);
    std::vector<OutputQueue::Buffer*> distinct = backOnStoppingThread;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), backOnStoppingThread.size());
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
