/*
 * Drives CAudioBuffer over the headless output queue and checks how its five buffers circulate,
 * when it starts and stops, and what level it reports. Start and Stop only post work to a
 * QueueExecutor that plays the main thread, so nothing changes until the test runs that executor.
 * In the stepped tests each PlayNext plays one buffer and hands it back, the player has the hub
 * fill it again, and a level goes out as a notification that QueueOutputLevelWatch collects. The
 * last test repeats the circulation on the queue's real-time clock.
 */
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "media/audio/devices/CAudioBuffer.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/audio/HeadlessOutputQueue.h"
#include "platform/audio/WavFile.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/QueueExecutor.h"
#include "tests/support/TempDir.h"

namespace
{

using klmultimedia::AudioDeviceIdentifier;
using klmultimedia::CAudioBuffer;
using klplatform::HeadlessOutputQueue;

// A hub that plays a 1-kHz tone at half scale, 16-bit mono at 16 kHz.
// The output levels the default notification centre heard while it lives,
// as the audio widgets read them (the float under the level key).
class QueueOutputLevelWatch
{
public:
    QueueOutputLevelWatch()
        : m_id(klgui::NotificationCenter::DefaultCenter().AddObserver(
              "AudioDeviceOutputLevelChangedNotification",
              [this](const klgui::Notification& notification)
              {
                  const auto found = notification.userInfo.find("AudioDeviceLevelChangedKey");
                  std::lock_guard<std::mutex> lock(m_mutex);
                  // A missing key, or a value that is not exactly a float, is recorded as -1
                  // instead of being skipped, so the list keeps one entry per notification. A root
                  // mean square is never negative, so -1 cannot pass for a level.
                  m_levels.push_back(found != notification.userInfo.end() &&
                                             found->second.type() == typeid(float)
                                         ? std::any_cast<float>(found->second)
                                         : -1.0F);
              }))
    {
    }
    // Without the removal the centre would go on calling a lambda whose this no longer exists.
    ~QueueOutputLevelWatch() { klgui::NotificationCenter::DefaultCenter().RemoveObserver(m_id); }
    QueueOutputLevelWatch(const QueueOutputLevelWatch&) = delete;
    QueueOutputLevelWatch& operator=(const QueueOutputLevelWatch&) = delete;

    // Returns a copy taken under the lock, so a test can walk it while further levels are being
    // added.
    std::vector<float> Levels() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_levels;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<float> m_levels;
    // Declared last because its initialiser registers the observer: the mutex and the vector
    // already exist if a notification arrives at once.
    const klgui::NotificationCenter::ObserverId m_id;
};

// Writes a 1-kHz sine at half scale into each request and counts the requests. The position runs
// on from one request to the next, so the tone has no phase jump between buffers; one period is 16
// samples at 16 kHz.
class TonePlaybackHub : public klmultimedia::IAudioPlaybackInstance
{
public:
    void GetAudioData(klmultimedia::AudioPlaybackRequest& request) override
    {
        ++requests;
        EXPECT_EQ(this, request.instance);
        EXPECT_EQ(9, request.outputLevel);
        auto* samples = static_cast<std::int16_t*>(request.samples);
        // The size is in bytes and a 16-bit mono sample takes two, so 640 bytes give 320 samples.
        const std::uint32_t count = request.byteSize / 2;
        for (std::uint32_t i = 0; i < count; ++i, ++position)
        {
            samples[i] = static_cast<std::int16_t>(
                std::lround(16384 * std::sin(2 * M_PI * 1000 * position / 16000.0)));
        }
    }
    void Reset() override { position = 0; }
    int requests = 0;
    std::uint64_t position = 0;
};

class OutputQueuePlayerFixture : public ::testing::Test
{
protected:
    OutputQueuePlayerFixture()
    {
        klplatform::HeadlessAudioHardware::Standin().Restore();
        // The default is static, shared by all queues, so it must be set before a player makes its
        // queue. The destructor puts real time back, which the clock test relies on.
        HeadlessOutputQueue::SetDefaultPacing(HeadlessOutputQueue::Pacing::Stepped);
    }
    ~OutputQueuePlayerFixture() override
    {
        HeadlessOutputQueue::SetDefaultPacing(HeadlessOutputQueue::Pacing::RealTime);
    }

    // The player gets a plain pointer to the hub, so the hub must outlive it; as a fixture member
    // it outlives the players local to a test. The thread check compares with the test's own
    // thread, so a call from another thread counts as off the main thread.
    std::shared_ptr<CAudioBuffer> MakePlayer(AudioDeviceIdentifier device)
    {
        return std::make_shared<CAudioBuffer>(
            &hub, std::move(device), klmultimedia::AudioFormat(16000, 16, 1), 640,
            CAudioBuffer::MainThread{mainThread.Executor(),
                                     [this] { return std::this_thread::get_id() == testThread; }});
    }
    // Gives null when the player's queue is null or of another kind.
    HeadlessOutputQueue* QueueOf(const CAudioBuffer& player)
    {
        return dynamic_cast<HeadlessOutputQueue*>(player.GetQueue());
    }

    TonePlaybackHub hub;
    kltest::QueueExecutor mainThread;
    std::thread::id testThread = std::this_thread::get_id();
};

TEST_F(OutputQueuePlayerFixture, StartAndStopRunOnTheMainThreadOnce)
{
    auto player = MakePlayer(AudioDeviceIdentifier::DefaultOutputDevice());
    player->Start();
    player->Stop();   // before the start ran: nothing
    player->Start();  // still starting: nothing
    EXPECT_FALSE(player->IsRunning());
    // One task ran for three calls: while a start is pending, neither Stop nor a second Start
    // posts anything.
    EXPECT_EQ(1, mainThread.RunAll());
    EXPECT_TRUE(player->IsRunning());
    auto* queue = QueueOf(*player);
    ASSERT_NE(nullptr, queue);
    EXPECT_TRUE(queue->IsRunning());
    EXPECT_TRUE(queue->IsPrimed());
    EXPECT_EQ(5u, queue->AllocatedCount());
    EXPECT_EQ(5u, queue->EnqueuedCount());
    EXPECT_EQ(1.0F, queue->Volume());
    EXPECT_EQ("", queue->CurrentDevice());  // follows the system default
    EXPECT_EQ(std::vector<float>(), queue->Played());

    // The primed buffers are silence; each played buffer comes back full.
    for (int i = 0; i < 7; ++i)
    {
        // Seven plays over five buffers: plays 1 to 5 give the primed silence, plays 6 and 7 the
        // first two buffers the hub filled.
        ASSERT_TRUE(queue->PlayNext());
    }
    EXPECT_EQ(7, hub.requests);
    EXPECT_EQ(5u, queue->EnqueuedCount());
    const auto played = queue->Played();
    ASSERT_EQ(7u * 320, played.size());
    EXPECT_EQ(std::vector<float>(5 * 320, 0.0F),
              std::vector<float>(played.begin(), played.begin() + 5 * 320));
    // Index 1601 is the tone's second sample, since the first is sin(0) = 0 and looks like
    // silence: 0.5 * sin(2 pi / 16) is about 0.191.
    EXPECT_NEAR(0.5 * std::sin(2 * M_PI * 1000 * 1 / 16000.0), played[5 * 320 + 1], 1e-4);

    player->Start();
    EXPECT_EQ(0, mainThread.RunAll());
    player->Stop();
    player->Stop();
    // True from the call to Stop until the posted stop has run on the main thread.
    EXPECT_TRUE(player->IsStopping());
    mainThread.RunAll();
    EXPECT_FALSE(player->IsRunning());
    EXPECT_FALSE(player->IsStopping());
    EXPECT_FALSE(queue->IsRunning());

    // A player not owned by a shared pointer cannot post itself.
    CAudioBuffer loose(&hub, AudioDeviceIdentifier::DefaultOutputDevice(),
                       klmultimedia::AudioFormat(16000, 16, 1), 640,
                       CAudioBuffer::MainThread{mainThread.Executor(), [] { return true; }});
    EXPECT_THROW(loose.Start(), std::bad_weak_ptr);
}

// The meter's level is the root mean square of what played, as sox measures it.
TEST_F(OutputQueuePlayerFixture, LevelIsTheMeteredPowerOfWhatPlayed)
{
    if (!kltest::ToolAvailable("sox"))
    {
        GTEST_SKIP() << "sox is not installed";
    }
    auto player = MakePlayer(AudioDeviceIdentifier(klplatform::HeadlessAudioHardware::kSpeakerUid));
    QueueOutputLevelWatch watch;
    player->Start();
    mainThread.RunAll();
    auto* queue = QueueOf(*player);
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ(klplatform::HeadlessAudioHardware::kSpeakerUid, queue->CurrentDevice());
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE(queue->PlayNext());
    }
    const auto levels = watch.Levels();
    ASSERT_EQ(6u, levels.size());
    EXPECT_EQ(0.0F, levels[0]);
    // The sixth buffer is the first that held the tone.
    kltest::TempDir folder;
    const auto played = queue->Played();
    const std::vector<float> last(played.end() - 320, played.end());
    const std::string path = folder.File("last.wav");
    ASSERT_TRUE(klplatform::WriteWavFile(path, 16000, 1, last));
    // sox writes its stat report to standard error, so that stream must be captured.
    const auto stat = kltest::RunProcess({"sox", path, "-n", "stat"}, kltest::ErrorOutput::Capture);
    const auto at = stat.output.find("RMS     amplitude:");
    ASSERT_NE(std::string::npos, at) << stat.output;
    // The label searched for is 18 characters long, and stod skips the spaces between it and the
    // number.
    const double rms = std::stod(stat.output.substr(at + 18));
    EXPECT_NEAR(rms, levels[5], 2e-4);
    // A buffer of 320 samples holds 20 whole periods, so its root mean square is that of a full
    // sine: 0.5 / sqrt(2), about 0.3536.
    EXPECT_NEAR(0.5 / std::sqrt(2.0), levels[5], 1e-3);
}

// An identifier the hardware does not know gives a queue that fails on its device property and
// logs the error; an empty one gives a queue without buffers. Either way the start task runs and
// the player still does not.
TEST_F(OutputQueuePlayerFixture, DeviceChoiceDecidesWhetherTheQueueStarts)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    auto unknown = MakePlayer(AudioDeviceIdentifier("unplugged-speaker"));
    unknown->Start();
    mainThread.RunAll();
    ASSERT_NE(nullptr, QueueOf(*unknown));
    EXPECT_FALSE(QueueOf(*unknown)->IsRunning());
    EXPECT_FALSE(unknown->IsRunning());
    EXPECT_TRUE(
        log.WaitForLine("CAudioBuffer::initAudioQueue() AudioQueueSetProperty failed -66683"));

    // No device at all: the queue exists and never starts, silently.
    auto none = MakePlayer(AudioDeviceIdentifier());
    none->Start();
    mainThread.RunAll();
    ASSERT_NE(nullptr, QueueOf(*none));
    EXPECT_FALSE(QueueOf(*none)->IsRunning());
    EXPECT_FALSE(none->IsRunning());
    EXPECT_EQ(0u, QueueOf(*none)->AllocatedCount());
}

// A player whose queue hands a buffer back before the start has returned,
// as a real-time queue does when the main thread is slow.
class EarlyReturnPlayer : public CAudioBuffer
{
public:
    using CAudioBuffer::CAudioBuffer;

protected:
    // Playing one buffer straight after the base call brings it back while the start task is still
    // in progress. The cast is to a reference, so a queue of another kind throws instead of giving
    // null.
    void StartAudioQueue() override
    {
        CAudioBuffer::StartAudioQueue();
        dynamic_cast<HeadlessOutputQueue&>(*GetQueue()).PlayNext();
    }
};

// The early buffer must be refilled like any other: one request to the hub and still five buffers
// queued. Treated as coming back to a player that is not running, it would drop out, leave four
// and write the log line.
TEST_F(OutputQueuePlayerFixture, BufferBackDuringTheStartStaysInCirculation)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    auto player = std::make_shared<EarlyReturnPlayer>(
        &hub, AudioDeviceIdentifier::DefaultOutputDevice(), klmultimedia::AudioFormat(16000, 16, 1),
        640, CAudioBuffer::MainThread{mainThread.Executor(), [] { return true; }});
    player->Start();
    mainThread.RunAll();
    ASSERT_TRUE(player->IsRunning());
    EXPECT_EQ(1, hub.requests);
    EXPECT_EQ(5u, QueueOf(*player)->EnqueuedCount());
    EXPECT_EQ(0u, log.CountContaining("CAudioBuffer::process wenn not Running"));
}

// Buffers that come back while the player stops leave circulation.
TEST_F(OutputQueuePlayerFixture, BuffersLeaveCirculationWhileStopping)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    auto player = MakePlayer(AudioDeviceIdentifier::DefaultOutputDevice());
    player->Start();
    mainThread.RunAll();
    auto* queue = QueueOf(*player);
    ASSERT_NE(nullptr, queue);
    player->Stop();  // posted, not yet run
    ASSERT_TRUE(queue->PlayNext());
    ASSERT_TRUE(queue->PlayNext());
    // 5 - 2 = 3: each returned buffer is logged and kept out instead of being refilled, so the hub
    // gets no request.
    EXPECT_EQ(3u, queue->EnqueuedCount());
    EXPECT_EQ(0, hub.requests);
    EXPECT_EQ(2u, log.CountContaining("CAudioBuffer::process wenn not Running"));
    mainThread.RunAll();
}

// Destroyed on another thread, a running player stops and disposes of its
// queue on the main thread before the destructor returns.
TEST_F(OutputQueuePlayerFixture, DestructionOffTheMainThreadDisposesOnIt)
{
    auto player = MakePlayer(AudioDeviceIdentifier::DefaultOutputDevice());
    player->Start();
    mainThread.RunAll();
    ASSERT_TRUE(player->IsRunning());
    const auto before = HeadlessOutputQueue::Queues().size();
    std::atomic<bool> destroyed{false};
    std::thread other(
        [&]
        {
            player.reset();
            destroyed = true;
        });
    // The destructor on the other thread waits for the task it posted here, so the task must run
    // before the join; joining first would block both threads.
    ASSERT_TRUE(mainThread.RunNext(std::chrono::seconds(10)));
    other.join();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(before - 1, HeadlessOutputQueue::Queues().size());
}

}  // namespace

namespace
{

// On the real-time clock the five buffers keep circulating: every buffer that
// came back was refilled (none left circulation at the start), until Stop.
TEST(OutputQueuePlayerClockTest, BuffersCirculateInRealTime)
{
    klplatform::HeadlessAudioHardware::Standin().Restore();
    kltest::LogFileCapture log(klhelper::LogLevelError);
    TonePlaybackHub hub;
    kltest::QueueExecutor mainThread;
    // 160 bytes are 80 samples, or 5 ms, so the 20 levels awaited below take about a tenth of a
    // second. No fixture sets the pacing here, so the queue runs at the default.
    auto player = std::make_shared<CAudioBuffer>(
        &hub, AudioDeviceIdentifier::DefaultOutputDevice(), klmultimedia::AudioFormat(16000, 16, 1),
        160, CAudioBuffer::MainThread{mainThread.Executor(), [] { return true; }});
    QueueOutputLevelWatch watch;
    player->Start();
    mainThread.RunAll();
    auto* queue = dynamic_cast<HeadlessOutputQueue*>(player->GetQueue());
    ASSERT_NE(nullptr, queue);
    ASSERT_TRUE(kltest::WaitUntil([&] { return watch.Levels().size() >= 20; }));
    EXPECT_EQ(0u, log.CountContaining("CAudioBuffer::process wenn not Running"));
    player->Stop();
    mainThread.RunAll();
    EXPECT_FALSE(queue->IsRunning());
    // The count is a plain int raised in GetAudioData, so it is read only after the stop has run.
    EXPECT_GE(hub.requests, 20);
}

}  // namespace
