#include "media/voip/playout/AudioSinkFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/io/IOStrand.h"
#include "media/audio/devices/IPipelineSinkBuffer.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/playout/PlaybackBufferSizeEstimator.h"
#include "tests/media/audio/AudioDriverTestSupport.h"
#include "tests/support/Polling.h"

namespace
{

using klmultimedia::AudioDeviceIdentifier;
using klmultimedia::AudioSinkFilter;
using klmultimedia::AudioSinkState;
using klmultimedia::DataTypeAudioFramePCM;

constexpr std::uint32_t kSinkFrame = 320;  // 20 ms at 16 kHz

// A playback buffer that does what the test sets and writes down every call
// the sink makes, in order, as one line each.
class ScriptedSinkBuffer : public klmultimedia::IPipelineSinkBuffer
{
public:
    bool Start(const AudioDeviceIdentifier& output, const AudioDeviceIdentifier& input) override
    {
        Note("Start " + output.Text() + " " + input.Text() + (clockSet ? " clocked" : ""));
        return startSucceeds;
    }
    std::uint32_t GetBufferedSampleCount() override { return buffered; }
    int GetState() override { return 0; }
    bool Push(const std::int16_t* samples, std::uint32_t count) override
    {
        Note("Push " + std::to_string(count));
        pushed.insert(pushed.end(), samples, samples + count);
        return pushSucceeds;
    }
    void SetClock(const std::shared_ptr<MultimediaPipeline::Clock>& clock) override
    {
        clockSet = clock != nullptr;
    }
    void SetPlaying(bool playing) override { Note("Playing " + std::to_string(playing)); }
    void SetSenderActive(bool active) override { Note("Sender " + std::to_string(active)); }
    void SetControlValue(int value) override { Note("Volume " + std::to_string(value)); }
    std::uint32_t GetUnderrunCount() override { return underruns; }
    bool CreateBuffer(std::uint32_t bytes) override
    {
        Note("Create " + std::to_string(bytes));
        // A re-made store holds nothing.
        buffered = 0;
        return true;
    }
    void SetLogPrefix(const std::wstring&) override {}
    void SetControlValueCallback(ControlValueCallback callback) override
    {
        volumeCallback = std::move(callback);
    }

    std::vector<std::string> TakeCalls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(calls);
    }

    bool startSucceeds = true;
    bool pushSucceeds = true;
    std::uint32_t buffered = 640;
    std::uint32_t underruns = 0;
    bool clockSet = false;
    std::vector<std::int16_t> pushed;
    ControlValueCallback volumeCallback;
    // When set, each call notes whether it ran on this strand.
    klhelper::IOStrand* strand = nullptr;
    std::atomic<int> offStrandCalls{0};

private:
    void Note(std::string call)
    {
        if (strand && !strand->RunningInThisThread())
        {
            ++offStrandCalls;
        }
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
    }

    std::mutex mutex;
    std::vector<std::string> calls;
};

DataTypeAudioFramePCM SinkVoiceFormat()
{
    return DataTypeAudioFramePCM::Create(klmultimedia::AudioDeviceFormat(16000, 16, 1), 20.0);
}

std::shared_ptr<klmultimedia::AudioFrameMonoPCMInt16> SinkTestFrame(std::int32_t samples,
                                                                    std::int16_t first = 1)
{
    auto frame = std::make_shared<klmultimedia::AudioFrameMonoPCMInt16>(16000, samples);
    for (std::int32_t i = 0; i < samples; ++i)
    {
        frame->GetSamples()[i] = static_cast<std::int16_t>(first + i);
    }
    return frame;
}

std::shared_ptr<MultimediaPipeline::ControlDataSenderStatus> SinkSenderStatus(bool active)
{
    auto status = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    status->SetStatus(active);
    return status;
}

// A sink without a strand over scripted buffers: each set-up takes the next
// one (a fresh buffer when the script has run out), and the observers'
// values are kept.
class PlayoutSinkFixture : public ::testing::Test
{
protected:
    std::shared_ptr<AudioSinkFilter> MakeSink(std::shared_ptr<klhelper::IOStrand> strand = nullptr)
    {
        auto sink = AudioSinkFilter::Create(
            clock, SinkVoiceFormat(), std::move(strand),
            [this](const klmultimedia::AudioDeviceFormat& format, double milliseconds)
            {
                EXPECT_EQ(klmultimedia::AudioDeviceFormat(16000, 16, 1), format);
                EXPECT_EQ(20.0, milliseconds);
                if (made == buffers.size())
                {
                    buffers.push_back(std::make_shared<ScriptedSinkBuffer>());
                }
                return buffers[made++];
            });
        sink->ConnectStateObserver(
            [this](AudioSinkState state)
            {
                std::lock_guard<std::mutex> lock(observed);
                states.push_back(static_cast<int>(state));
            });
        sink->ConnectVolumeObserver(
            [this](int volume)
            {
                std::lock_guard<std::mutex> lock(observed);
                volumes.push_back(volume);
            });
        return sink;
    }
    ScriptedSinkBuffer& Script(std::size_t index)
    {
        while (buffers.size() <= index)
        {
            buffers.push_back(std::make_shared<ScriptedSinkBuffer>());
        }
        return *buffers[index];
    }
    std::vector<int> TakeStates()
    {
        std::lock_guard<std::mutex> lock(observed);
        return std::move(states);
    }
    std::vector<int> TakeVolumes()
    {
        std::lock_guard<std::mutex> lock(observed);
        return std::move(volumes);
    }
    // Enabled and playing, with the set-up's calls and reports forgotten.
    std::shared_ptr<AudioSinkFilter> PlayingSink()
    {
        auto sink = MakeSink();
        sink->SetPlay(true);
        sink->SetEnabled(true);
        Script(0).TakeCalls();
        TakeStates();
        return sink;
    }

    kltest::AudioDeviceChoice choice;
    std::shared_ptr<MultimediaPipeline::Clock> clock =
        std::make_shared<MultimediaPipeline::Clock>(nullptr, nullptr, false);
    std::vector<std::shared_ptr<ScriptedSinkBuffer>> buffers;
    std::size_t made = 0;
    std::mutex observed;
    std::vector<int> states;
    std::vector<int> volumes;
};

using BufferCalls = std::vector<std::string>;
using ObservedValues = std::vector<int>;

TEST_F(PlayoutSinkFixture, SetUpStartsABufferOnTheChosenDevicesThenAppliesPlayAndVolume)
{
    choice.Hardware().PlugIn({61, "usb-headset", "USB headset", false, 0, 1}, {0}, false);
    choice.ChooseOutputDevice("usb-headset");
    auto sink = MakeSink();
    // A new observer learns the present state and volume at once.
    EXPECT_EQ(ObservedValues{0}, TakeStates());
    EXPECT_EQ(ObservedValues{0}, TakeVolumes());

    // Before enabling, only stored.
    sink->SetPlay(true);
    sink->SetVolume(9);
    EXPECT_EQ(0u, made);
    EXPECT_EQ(ObservedValues{}, TakeStates());

    sink->SetEnabled(true);
    // The devices the user chose when the sink was made, the clock first.
    EXPECT_EQ((BufferCalls{"Start usb-headset DefaultInputDevice clocked", "Sender 0", "Playing 0",
                           "Playing 1", "Volume 9"}),
              Script(0).TakeCalls());
    EXPECT_EQ((ObservedValues{2, 3}), TakeStates());
    EXPECT_EQ(ObservedValues{9}, TakeVolumes());

    // Enabling again sets nothing up; disabling only stores the flag.
    sink->SetEnabled(true);
    sink->SetEnabled(false);
    sink->SetPlay(false);
    EXPECT_EQ(BufferCalls{}, Script(0).TakeCalls());
    EXPECT_EQ(1u, made);

    // Re-enabled: a new buffer, still stopped as last asked.
    sink->SetEnabled(true);
    EXPECT_EQ((BufferCalls{"Sender 0", "Playing 0"}), Script(0).TakeCalls());
    EXPECT_EQ((BufferCalls{"Start usb-headset DefaultInputDevice clocked", "Sender 0", "Playing 0",
                           "Volume 9"}),
              Script(1).TakeCalls());
    EXPECT_EQ(ObservedValues{2}, TakeStates());

    sink->SetPlay(true);
    sink->SetPlay(true);
    sink->SetPlay(false);
    EXPECT_EQ((ObservedValues{3, 2}), TakeStates());
    EXPECT_EQ((BufferCalls{"Playing 1", "Playing 0"}), Script(1).TakeCalls());

    // The destructor stops the buffer it holds.
    sink.reset();
    EXPECT_EQ(BufferCalls{"Playing 0"}, Script(1).TakeCalls());
}

TEST_F(PlayoutSinkFixture, AFailedStartIsAnErrorUntilTheNextDeviceChange)
{
    Script(0).startSucceeds = false;
    auto sink = MakeSink();
    TakeStates();
    sink->SetVolume(5);
    sink->SetPlay(true);
    sink->SetEnabled(true);
    EXPECT_EQ(ObservedValues{1}, TakeStates());
    // In error neither play nor volume reaches anything.
    sink->SetPlay(false);
    sink->SetPlay(true);
    sink->SetVolume(7);
    EXPECT_EQ(ObservedValues{}, TakeStates());
    EXPECT_EQ(ObservedValues{0}, TakeVolumes());
    sink->Process(SinkTestFrame(kSinkFrame));
    EXPECT_EQ(BufferCalls{"Start DefaultOutputDevice DefaultInputDevice clocked"},
              Script(0).TakeCalls());

    const AudioDeviceIdentifier speaker(klplatform::HeadlessAudioHardware::kSpeakerUid);
    const AudioDeviceIdentifier microphone(klplatform::HeadlessAudioHardware::kMicrophoneUid);
    sink->SetDevices(speaker, microphone);
    EXPECT_EQ((BufferCalls{"Start kl-standin-speaker kl-standin-microphone clocked", "Sender 0",
                           "Playing 0", "Playing 1", "Volume 7"}),
              Script(1).TakeCalls());
    EXPECT_EQ((ObservedValues{2, 3}), TakeStates());
    EXPECT_EQ(ObservedValues{7}, TakeVolumes());

    // A device change while playing moves playback to the new buffer.
    sink->SetDevices(AudioDeviceIdentifier::DefaultOutputDevice(), microphone);
    EXPECT_EQ((BufferCalls{"Sender 0", "Playing 0"}), Script(1).TakeCalls());
    EXPECT_EQ((BufferCalls{"Start DefaultOutputDevice kl-standin-microphone clocked", "Sender 0",
                           "Playing 0", "Playing 1", "Volume 7"}),
              Script(2).TakeCalls());
}

TEST_F(PlayoutSinkFixture, VolumeReachesBufferAndObserversWhileEnabled)
{
    auto sink = PlayingSink();
    TakeVolumes();
    sink->SetVolume(4);
    sink->SetVolume(4);
    EXPECT_EQ(BufferCalls{"Volume 4"}, Script(0).TakeCalls());
    EXPECT_EQ(ObservedValues{4}, TakeVolumes());

    // The buffer's own report is stored and told, not sent back.
    Script(0).volumeCallback(6);
    EXPECT_EQ(ObservedValues{6}, TakeVolumes());
    EXPECT_EQ(BufferCalls{}, Script(0).TakeCalls());
    sink->SetVolume(6);
    EXPECT_EQ(ObservedValues{}, TakeVolumes());

    sink->SetEnabled(false);
    Script(0).volumeCallback(8);
    sink->SetVolume(3);
    EXPECT_EQ(ObservedValues{}, TakeVolumes());
    EXPECT_EQ(BufferCalls{}, Script(0).TakeCalls());
}

TEST_F(PlayoutSinkFixture, WritesMonoFramesOnlyWhilePlaying)
{
    auto sink = MakeSink();
    sink->SetEnabled(true);
    Script(0).TakeCalls();
    sink->Process(SinkTestFrame(kSinkFrame));
    sink->Process(SinkSenderStatus(true));
    EXPECT_EQ(BufferCalls{}, Script(0).TakeCalls());

    sink->SetPlay(true);
    Script(0).TakeCalls();
    TakeStates();
    sink->Process(SinkTestFrame(kSinkFrame, 100));
    // Anything but mono frames and the sender's status is not for the sink.
    sink->Process(std::make_shared<klmultimedia::AudioFramePCMInt16>(
        DataTypeAudioFramePCM::Create(klmultimedia::AudioDeviceFormat(16000, 16, 2), 20.0)));
    sink->Process(std::make_shared<MultimediaPipeline::ControlDataEndOfStream>());
    sink->Process(nullptr);
    EXPECT_EQ(BufferCalls{"Push 320"}, Script(0).TakeCalls());
    ASSERT_EQ(kSinkFrame, Script(0).pushed.size());
    EXPECT_EQ(100, Script(0).pushed.front());
    EXPECT_EQ(419, Script(0).pushed.back());

    // A refused write is an error, and nothing is written after it.
    Script(0).pushSucceeds = false;
    sink->Process(SinkTestFrame(kSinkFrame));
    sink->Process(SinkTestFrame(kSinkFrame));
    EXPECT_EQ((BufferCalls{"Push 320", "Playing 0"}), Script(0).TakeCalls());
    EXPECT_EQ(ObservedValues{1}, TakeStates());
}

// Measured when the sender starts (and after underruns): one frame either
// way is tolerated; below one frame or further off, the store is re-made at
// the target (640 samples, 1280 bytes, at first).
TEST_F(PlayoutSinkFixture, BufferIsReMadeWhenItsFillStraysFromTheTarget)
{
    const struct
    {
        std::uint32_t buffered;
        BufferCalls calls;
    } cases[] = {
        {640, {"Sender 1"}},
        {950, {"Sender 1"}},
        {960, {"Sender 1"}},
        {1000, {"Create 1280", "Sender 1"}},
        {319, {"Create 1280", "Sender 1"}},
        {320, {"Sender 1"}},
        {0, {"Create 1280", "Sender 1"}},
    };
    auto sink = PlayingSink();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.buffered);
        Script(0).buffered = c.buffered;
        sink->Process(SinkSenderStatus(true));
        EXPECT_EQ(c.calls, Script(0).TakeCalls());
    }
    // The sender's stop is passed on without measuring.
    Script(0).buffered = 0;
    sink->Process(SinkSenderStatus(false));
    EXPECT_EQ(BufferCalls{"Sender 0"}, Script(0).TakeCalls());
    // The status seen last reaches the next buffer.
    sink->Process(SinkSenderStatus(true));
    sink->SetDevices(AudioDeviceIdentifier::DefaultOutputDevice(),
                     AudioDeviceIdentifier::DefaultInputDevice());
    const BufferCalls next = Script(1).TakeCalls();
    ASSERT_LE(2u, next.size());
    EXPECT_EQ("Sender 1", next[1]);
}

// An underrun writes the frame twice (the buffer gains a frame) and grows
// the target when the last one was close; the re-made store follows it.
TEST_F(PlayoutSinkFixture, UnderrunsWriteTheFrameTwiceAndGrowTheBuffer)
{
    auto sink = PlayingSink();
    Script(0).buffered = 700;
    Script(0).underruns = 1;
    sink->Process(SinkTestFrame(kSinkFrame));
    // Target 960 now; 700 + 320 ≥ 960, so the store stays.
    EXPECT_EQ((BufferCalls{"Push 320", "Push 320"}), Script(0).TakeCalls());
    sink->Process(SinkTestFrame(kSinkFrame));
    // Target 1280: 700 + 320 < 1280.
    EXPECT_EQ((BufferCalls{"Push 320", "Create 2560", "Push 320"}), Script(0).TakeCalls());

    // A frame shorter than the format's is never read beyond its end.
    sink->Process(SinkTestFrame(100));
    EXPECT_EQ((BufferCalls{"Push 100", "Create 3200", "Push 100"}), Script(0).TakeCalls());
}

TEST(PlaybackBufferSizeEstimatorTest, GrowsOnCloseUnderrunsAndShrinksAfterAQuietPeriod)
{
    klmultimedia::PlaybackBufferSizeEstimator estimator(kSinkFrame);
    ASSERT_EQ(640u, estimator.GetSize());
    const auto quiet = [&estimator](int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            estimator.Update(false);
        }
    };
    // Underruns 500 frames apart: one step each.
    for (const std::uint32_t expected : {960u, 1280u, 1600u})
    {
        quiet(500);
        EXPECT_TRUE(estimator.Update(true));
        EXPECT_EQ(expected, estimator.GetSize());
    }
    // 1500 frames after the last: an isolated underrun only restarts the count.
    quiet(1500);
    EXPECT_FALSE(estimator.Update(true));
    EXPECT_EQ(1600u, estimator.GetSize());
    // 999 frames apart still counts as close.
    quiet(999);
    EXPECT_TRUE(estimator.Update(true));
    EXPECT_EQ(1920u, estimator.GetSize());

    // 5001 quiet frames, then the next shrinks by one step and counts anew.
    quiet(5001);
    EXPECT_EQ(1920u, estimator.GetSize());
    EXPECT_TRUE(estimator.Update(false));
    EXPECT_EQ(1600u, estimator.GetSize());
    quiet(5000);
    EXPECT_EQ(1600u, estimator.GetSize());
    EXPECT_TRUE(estimator.Update(false));
    EXPECT_EQ(1280u, estimator.GetSize());
}

TEST(PlaybackBufferSizeEstimatorTest, NeverLeavesTwentyToFourHundredMilliseconds)
{
    klmultimedia::PlaybackBufferSizeEstimator growing(kSinkFrame);
    for (int i = 0; i < 100; ++i)
    {
        growing.Update(true);
    }
    EXPECT_EQ(6400u, growing.GetSize());
    klmultimedia::PlaybackBufferSizeEstimator shrinking(kSinkFrame);
    for (int i = 0; i < 6 * 5002; ++i)
    {
        shrinking.Update(false);
    }
    EXPECT_EQ(320u, shrinking.GetSize());
    // A frame size outside the range is clamped at the first update.
    klmultimedia::PlaybackBufferSizeEstimator large(4000);
    EXPECT_TRUE(large.Update(false));
    EXPECT_EQ(6400u, large.GetSize());
}

// The receiver sets the sink from its own thread while the pipeline
// delivers frames on the strand: every buffer call must come from the
// strand, whoever called the sink.
TEST_F(PlayoutSinkFixture, SettersRunOnTheStrandThatDeliversFrames)
{
    auto pool = MultimediaPipeline::ThreadPool::Create(2, L"PlayoutTest");
    std::shared_ptr<klhelper::IOStrand> strand =
        klmultimedia::PipelineFactory(pool, false).CreateStrand();
    for (int i = 0; i < 3; ++i)
    {
        Script(static_cast<std::size_t>(i)).strand = strand.get();
    }
    auto sink = MakeSink(strand);
    std::atomic<bool> stop{false};
    std::thread delivery(
        [&]
        {
            while (!stop)
            {
                strand->Post([&sink] { sink->Process(SinkTestFrame(kSinkFrame)); });
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    sink->SetEnabled(true);
    for (int i = 0; i < 200; ++i)
    {
        sink->SetPlay(i % 2 == 0);
        sink->SetVolume(i);
        if (i == 100)
        {
            sink->SetDevices(AudioDeviceIdentifier::DefaultOutputDevice(),
                             AudioDeviceIdentifier::DefaultInputDevice());
        }
    }
    sink->SetPlay(true);
    stop = true;
    delivery.join();
    std::atomic<bool> drained{false};
    strand->Post([&drained] { drained = true; });
    ASSERT_TRUE(kltest::WaitUntil([&] { return drained.load(); }, std::chrono::seconds(5)));
    EXPECT_EQ(2u, made);
    EXPECT_EQ(0, Script(0).offStrandCalls.load());
    EXPECT_EQ(0, Script(1).offStrandCalls.load());
    // Destruction is the one call from elsewhere: nothing runs on the strand any more.
    sink.reset();
    pool->StopThreads();
    const auto states = TakeStates();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(3, states.back());
    EXPECT_EQ(199, TakeVolumes().back());
}

}  // namespace
