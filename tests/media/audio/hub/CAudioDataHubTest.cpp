/*
 * Checks how CAudioDataHub mixes its players into one request, which players it refuses, and when
 * its output starts and goes away. Most tests call the hub directly on a vector of samples; one
 * goes through CAudioDriver and a headless queue that plays a buffer when told to. The fixture
 * supplies a main thread whose work waits in a QueueExecutor until RunAll(), so starts and stops
 * happen at a known point. The fake players write one constant value, which makes every expected
 * mix a number that can be worked out by hand.
 */
#include "media/audio/hub/CAudioDataHub.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/audio/CMediaCallbackHandle.h"
#include "media/audio/devices/CAudioBuffer.h"
#include "media/audio/hub/CAudioDriver.h"
#include "platform/audio/HeadlessOutputQueue.h"
#include "tests/media/audio/AudioDriverTestSupport.h"
#include "tests/support/QueueExecutor.h"

namespace
{

using klmultimedia::AudioDeviceFormat;
using klmultimedia::AudioDeviceIdentifier;
using klmultimedia::AudioPlaybackRequest;
using klmultimedia::CAudioDataHub;
using klmultimedia::CAudioDriver;
using klplatform::HeadlessOutputQueue;

const AudioDeviceFormat kHubFormat(16000, 16, 1);
// 16000 samples per second × 0.02 s = 320 samples of 2 bytes each.
constexpr std::uint32_t kHubBufferBytes = 640;  // 20 ms

// A player that fills every request with one value and then spoils its own
// copy of the request (which must not reach the hub's).
class ConstantPlayer : public klmultimedia::IAudioPlaybackInstance
{
public:
    explicit ConstantPlayer(std::int16_t value) : m_value(value) {}
    void GetAudioData(AudioPlaybackRequest& request) override
    {
        ++requests;
        // The hub has to enter the player it is asking into the request, so each player must find
        // itself here.
        EXPECT_EQ(this, request.instance);
        auto* samples = static_cast<std::int16_t*>(request.samples);
        for (std::uint32_t i = 0; i < request.byteSize / 2; ++i)
        {
            samples[i] = m_value;
        }
        // If the players shared one request, this would show at once: with 2 bytes left the next
        // player would fill a single sample, and the level -1 would reach the caller.
        request.byteSize = 2;
        request.outputLevel = -1;
    }
    void Reset() override { ++resets; }
    int requests = 0;
    int resets = 0;

private:
    std::int16_t m_value;
};

// Holds the hub's source lock from inside Reset until released.
class StuckPlayer : public ConstantPlayer
{
public:
    StuckPlayer() : ConstantPlayer(1) {}
    // The wait gives up m_mutex while it sleeps, so WaitInside() and Release() can take it, while
    // the hub's own lock stays held. Both flags stay set once set, so a notification that comes
    // before the other side waits is not lost.
    void Reset() override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }
    void WaitInside()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_inside; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inside = false;
    bool m_released = false;
};

class RecordingListener : public klmultimedia::IAudioPlaybackListener
{
public:
    void OnPlaybackData(const AudioPlaybackRequest& request,
                        const AudioDeviceFormat& format) override
    {
        levels.push_back(request.outputLevel);
        // One sample stands for the whole buffer, since the players write constants.
        first.push_back(*static_cast<const std::int16_t*>(request.samples));
        EXPECT_EQ(kHubFormat, format);
    }
    std::vector<int> levels;
    std::vector<int> first;
};

// A request of one block over `samples`, as the output queue makes it.
AudioPlaybackRequest OneBlockRequest(std::vector<std::int16_t>& samples)
{
    // The request points into the vector, which must therefore outlive it and keep its size.
    // Fields not set here, such as blockCount, keep their defaults.
    AudioPlaybackRequest request;
    request.samples = samples.data();
    request.byteSize = static_cast<std::uint32_t>(samples.size() * 2);
    return request;
}

TEST(AudioMixTest, SamplesOfOneSignAddBelowTheirSumAndClipNeverWrap)
{
    // Two samples of one sign give a + b − a × b / 32767, with the quotient cut to a whole number:
    // 20000 twice is 40000 − 12207 = 27793. Negative samples mirror this, so -32768 twice is
    // -65536 + 32769 = -32767, one short of the lowest value.
    const struct
    {
        std::int16_t a;
        std::int16_t b;
        std::int16_t mixed;
    } cases[] = {
        {1000, 2000, 2939},  // 3000 − 2000000 / 32767 (61)
        {32767, 32767, 32767},
        {0, 0, 0},
        {0, 12345, 12345},
        {0, -12345, -12345},
        {0, -32768, -32768},
        {0, 32767, 32767},
        {20000, 20000, 27793},
        // The mirror for two negative samples: never a flip of sign.
        {-1000, -2000, -2939},
        {-20000, -20000, -27793},
        {-32768, -32768, -32767},
        {-32767, -32767, -32767},
        // Opposite signs add plainly.
        {30000, -30000, 0},
        {32767, -32768, -1},
        {-32768, 32767, -1},
        {100, -300, -200},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
        EXPECT_EQ(c.mixed, CAudioDataHub::MixSamples(c.a, c.b));
        // Both orders are tried because the mix of two players must not depend on which of them
        // registered first.
        EXPECT_EQ(c.mixed, CAudioDataHub::MixSamples(c.b, c.a));
    }
}

// A hub whose outputs start and stop on the test thread when it says.
class AudioDataHubFixture : public ::testing::Test
{
protected:
    AudioDataHubFixture()
    {
        // The default pacing is shared by the whole process, so the destructor has to set it back
        // or later tests would get queues that wait to be stepped.
        HeadlessOutputQueue::SetDefaultPacing(HeadlessOutputQueue::Pacing::Stepped);
    }
    ~AudioDataHubFixture() override
    {
        HeadlessOutputQueue::SetDefaultPacing(HeadlessOutputQueue::Pacing::RealTime);
    }
    // Pairs an executor that only queues its tasks with a check for being on the main thread. The
    // thread that builds the fixture plays that part, so work meant for the main thread runs when
    // the test calls RunAll().
    klmultimedia::CAudioOSX::MainThread MainThread()
    {
        return {mainThread.Executor(), [this] { return std::this_thread::get_id() == testThread; }};
    }
    bool Add(CAudioDataHub& target, ConstantPlayer& player, std::uint32_t bytes = kHubBufferBytes,
             const AudioDeviceIdentifier& device = AudioDeviceIdentifier::DefaultOutputDevice())
    {
        return target.AddSource(device, &player, kHubFormat, bytes);
    }

    kltest::AudioDeviceChoice choice;
    kltest::QueueExecutor mainThread;
    std::thread::id testThread = std::this_thread::get_id();
    // Declared last because its initialiser calls MainThread(), which needs mainThread to exist
    // already. It is also destroyed first, before the members its callbacks use.
    CAudioDataHub hub{kHubFormat, MainThread()};
};

TEST_F(AudioDataHubFixture, MixesEveryPlayerIntoTheRequest)
{
    ConstantPlayer first(1000);
    ConstantPlayer second(2000);
    std::vector<std::int16_t> samples(320, 7);

    // Nothing asked, or nobody to ask: the area stays as it was.
    AudioPlaybackRequest empty = OneBlockRequest(samples);
    empty.blockCount = 0;
    hub.GetAudioData(empty);
    AudioPlaybackRequest request = OneBlockRequest(samples);
    hub.GetAudioData(request);
    EXPECT_EQ(std::vector<std::int16_t>(320, 7), samples);

    ASSERT_TRUE(Add(hub, first));
    request = OneBlockRequest(samples);
    hub.GetAudioData(request);
    EXPECT_EQ(std::vector<std::int16_t>(320, 1000), samples);

    ASSERT_TRUE(Add(hub, second));
    request = OneBlockRequest(samples);
    hub.GetAudioData(request);
    EXPECT_EQ(std::vector<std::int16_t>(320, 2939), samples);
    // What the players did to their copies stays with them.
    EXPECT_EQ(640u, request.byteSize);
    // 9 is the hub's level as long as SetOutputLevel() has not been called. The -1 the players
    // wrote must not arrive here.
    EXPECT_EQ(9, request.outputLevel);

    // Twice registered, mixed twice: 2939 with 1000 more.
    ASSERT_TRUE(Add(hub, first));
    // 2939 × 1000 / 32767 is 89.7 and loses its fraction, so the mix is 3939 − 89 = 3850. The
    // request can be used again because its byteSize is still 640.
    hub.GetAudioData(request);
    EXPECT_EQ(std::vector<std::int16_t>(320, 3850), samples);
    // One call alone, one beside the second player and two when registered twice make 4. Reset()
    // below goes by registration too, hence 2 resets against 1.
    EXPECT_EQ(4, first.requests);
    EXPECT_EQ(2, second.requests);

    hub.Reset();
    EXPECT_EQ(2, first.resets);
    EXPECT_EQ(1, second.resets);
}

TEST_F(AudioDataHubFixture, ListenersSeeTheMixWithTheHubsOutputLevel)
{
    ConstantPlayer first(1000);
    ConstantPlayer second(2000);
    auto listener = std::make_shared<RecordingListener>();
    hub.AddListener(listener);
    // A listener added twice is told once, unlike a player, which is mixed once for each
    // registration.
    hub.AddListener(listener);
    ASSERT_TRUE(Add(hub, first));
    ASSERT_TRUE(Add(hub, second));
    hub.SetOutputLevel(5);
    std::vector<std::int16_t> samples(320);
    AudioPlaybackRequest request = OneBlockRequest(samples);
    hub.GetAudioData(request);
    EXPECT_EQ(std::vector<int>{5}, listener->levels);
    EXPECT_EQ(std::vector<int>{2939}, listener->first);
    EXPECT_EQ(5, request.outputLevel);
}

TEST_F(AudioDataHubFixture, ABusySourceLockGivesOneSilentBuffer)
{
    StuckPlayer stuck;
    ASSERT_TRUE(Add(hub, stuck));
    std::thread resetting([this] { hub.Reset(); });
    // Without this wait GetAudioData() could get in before Reset() holds the source lock, and the
    // player would be asked. GetAudioData() must also return without waiting for that lock:
    // Release() comes after it, so a blocking call would hang the test.
    stuck.WaitInside();
    std::vector<std::int16_t> samples(330, 7);
    AudioPlaybackRequest request = OneBlockRequest(samples);
    // The vector holds 330 samples, but 640 bytes cover only 320. The last 10 keep their 7 and
    // show any write past the end.
    request.byteSize = 640;
    hub.GetAudioData(request);
    stuck.Release();
    resetting.join();
    // The request's bytes are silence, and nothing beyond them is touched.
    EXPECT_EQ(std::vector<std::int16_t>(320, 0),
              std::vector<std::int16_t>(samples.begin(), samples.begin() + 320));
    EXPECT_EQ(std::vector<std::int16_t>(10, 7),
              std::vector<std::int16_t>(samples.begin() + 320, samples.end()));
    EXPECT_EQ(0, stuck.requests);
    // Once free, the player is asked again.
    hub.GetAudioData(request);
    EXPECT_EQ(1, samples[0]);
}

TEST_F(AudioDataHubFixture, RefusedPlayersLeaveNoTrace)
{
    ConstantPlayer player(1000);
    // Each case breaks one condition. 1020 is 8 × 127 + 4, while the 1024 of the other cases is 8
    // × 128 and cannot be their reason. All cases share one hub and one player, so an entry left
    // behind by one would show in the next.
    const struct
    {
        const char* what;
        AudioDeviceFormat format;
        std::uint32_t bytes;
        AudioDeviceIdentifier device;
    } refusals[] = {
        {"buffer not a multiple of 8", kHubFormat, 1020,
         AudioDeviceIdentifier::DefaultOutputDevice()},
        {"other rate", AudioDeviceFormat(48000, 16, 1), 1024,
         AudioDeviceIdentifier::DefaultOutputDevice()},
        {"other bits", AudioDeviceFormat(16000, 32, 1), 1024,
         AudioDeviceIdentifier::DefaultOutputDevice()},
        {"other channels", AudioDeviceFormat(16000, 16, 2), 1024,
         AudioDeviceIdentifier::DefaultOutputDevice()},
        {"other group", AudioDeviceFormat(16000, 16, 1, 2), 1024,
         AudioDeviceIdentifier::DefaultOutputDevice()},
        {"invalid device", kHubFormat, 1024, AudioDeviceIdentifier::InvalidDevice()},
    };
    for (const auto& c : refusals)
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(hub.AddSource(c.device, &player, c.format, c.bytes));
        EXPECT_FALSE(hub.IsOnlySource(&player));
        std::vector<std::int16_t> samples(320, 7);
        AudioPlaybackRequest request = OneBlockRequest(samples);
        hub.GetAudioData(request);
        EXPECT_EQ(0, player.requests);
    }
    // The invalid device leaves the hub without an output.
    EXPECT_EQ(nullptr, hub.GetOutput());
    EXPECT_EQ(AudioDeviceIdentifier::InvalidDevice(), hub.GetOutputDevice());

    // The same player on the same hub is accepted now, so earlier refusals do not count against a
    // later valid call.
    EXPECT_TRUE(Add(hub, player, 1024));
    EXPECT_TRUE(hub.IsOnlySource(&player));
    ASSERT_NE(nullptr, hub.GetOutput());
    EXPECT_EQ(AudioDeviceIdentifier::DefaultOutputDevice(), hub.GetOutputDevice());
}

// Records the media events of a kind (the hub publishes through the
// process-wide media manager).
class MediaEventLog
{
public:
    explicit MediaEventLog(std::int32_t kind)
    {
        m_handle.SetCallback(
            [this, kind](const klmultimedia::CallbackDescriptor& descriptor)
            {
                if (descriptor.kind == kind)
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_values.push_back(descriptor.intValue);
                }
            });
    }
    // The callback has to go first. Members are destroyed in reverse order, so m_values and
    // m_mutex die before m_handle, and an event arriving in between would touch them after their
    // end.
    ~MediaEventLog() { m_handle.SetCallback(nullptr); }
    std::vector<int> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Moving the list out leaves it empty, so each call returns just the events since the call
        // before.
        return std::move(m_values);
    }

private:
    klmultimedia::CMediaCallbackHandle m_handle{klmultimedia::CMediaManager::GetInstance()};
    std::mutex m_mutex;
    std::vector<int> m_values;
};

// Two players of one format through the driver: one hub, one output queue
// that plays their mix, until the last player goes.
TEST_F(AudioDataHubFixture, TwoPlayersSoundThroughOneHubUntilTheLastGoes)
{
    MediaEventLog outputLevel(klmultimedia::CallbackDescriptor::KindOutputLevel);
    MediaEventLog stopped(klmultimedia::CallbackDescriptor::KindRemoteAudioLevel);
    CAudioDriver driver(MainThread());
    ConstantPlayer voice(1000);
    ConstantPlayer remoteSound(2000);
    ASSERT_TRUE(driver.AddSource(&voice, kHubFormat, kHubBufferBytes,
                                 AudioDeviceIdentifier::DefaultOutputDevice()));
    ASSERT_TRUE(driver.AddSource(&remoteSound, kHubFormat, kHubBufferBytes,
                                 AudioDeviceIdentifier::DefaultOutputDevice()));
    // Two players but one event: the second joins the hub that is already there, and the level is
    // not published again.
    EXPECT_EQ(std::vector<int>{9}, outputLevel.Take());
    // A format of group 0 cannot be played.
    ConstantPlayer unplayable(5);
    EXPECT_FALSE(driver.AddSource(&unplayable, AudioDeviceFormat(16000, 16, 1, 0), kHubBufferBytes,
                                  AudioDeviceIdentifier::DefaultOutputDevice()));

    const auto hub = driver.GetHub(kHubFormat);
    ASSERT_NE(nullptr, hub);
    auto output = hub->GetOutput();
    ASSERT_NE(nullptr, output);
    // Not started by adding; started once by either player.
    EXPECT_EQ(0u, mainThread.Pending());
    driver.StartSource(&voice);
    driver.StartSource(&remoteSound);
    EXPECT_EQ(1, mainThread.RunAll());
    auto* queue = dynamic_cast<HeadlessOutputQueue*>(output->GetQueue());
    ASSERT_NE(nullptr, queue);
    ASSERT_TRUE(queue->IsRunning());
    // The five primed buffers are silence; the sixth is the first mix.
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE(queue->PlayNext());
    }
    auto played = queue->Played();
    ASSERT_EQ(6u * 320, played.size());
    // A buffer holds 320 samples, so index 5 × 320 is the start of the sixth. The queue keeps
    // samples as floats, here 2939 / 32768, about 0.0897.
    EXPECT_FLOAT_EQ(2939 / 32768.0F, played[5 * 320]);
    EXPECT_FLOAT_EQ(2939 / 32768.0F, played.back());

    driver.RemoveSource(&remoteSound);
    // The five buffers in circulation were filled before; then the one left.
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE(queue->PlayNext());
    }
    // Buffers 7 to 11 were filled while both players were registered. Index 10 × 320 is the start
    // of the eleventh, the last with the old mix; the twelfth is the first one filled after the
    // removal.
    EXPECT_FLOAT_EQ(2939 / 32768.0F, queue->Played()[10 * 320]);
    EXPECT_FLOAT_EQ(1000 / 32768.0F, queue->Played().back());
    EXPECT_EQ(std::vector<int>{}, stopped.Take());

    driver.RemoveSource(&voice);
    // The stop waits for the main thread, and the output with it.
    EXPECT_EQ(1u, mainThread.Pending());
    // The test's own pointer would keep the output and its queue alive, and the check for an empty
    // queue list at the end would fail.
    output.reset();
    mainThread.RunAll();
    EXPECT_EQ(nullptr, hub->GetOutput());
    EXPECT_EQ(nullptr, driver.GetHub(kHubFormat));
    EXPECT_EQ(std::vector<int>{0}, stopped.Take());
    EXPECT_TRUE(HeadlessOutputQueue::Queues().empty());
}

TEST_F(AudioDataHubFixture, RemovingAPlayerTakesEveryEntryOfIt)
{
    ConstantPlayer twice(1000);
    ConstantPlayer other(2000);
    ASSERT_TRUE(Add(hub, twice));
    ASSERT_TRUE(Add(hub, other));
    ASSERT_TRUE(Add(hub, twice));
    hub.RemoveSource(&twice);
    EXPECT_TRUE(hub.IsOnlySource(&other));
    // A null player stands for all of them: the other player goes too, and the output with it.
    // Nothing was started here, so the output is gone without a RunAll().
    hub.RemoveSource(nullptr);
    EXPECT_FALSE(hub.IsOnlySource(&other));
    EXPECT_EQ(nullptr, hub.GetOutput());
}

}  // namespace
