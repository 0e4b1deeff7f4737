#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/text/dates/TimeMicroseconds.h"
#include "media/audio/devices/CoreAudioPushAudioBuffer.h"
#include "media/audio/devices/KLAudioUnit.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/audio/HeadlessVoiceDevice.h"
#include "tests/media/voip/codecs/CodecTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klmultimedia::AudioDeviceIdentifier;
using klmultimedia::KLAudioUnit;
using klplatform::HeadlessAudioHardware;
using klplatform::HeadlessVoiceDevice;
using klplatform::VoiceDevice;

// A device the test drives by hand: it keeps the unit's handlers, lets the
// test render one block and inspect it, and feeds chosen input samples.
class HandDrivenVoiceDevice : public VoiceDevice
{
public:
    bool SetBufferFrameSize(std::uint32_t inputDeviceId, std::uint32_t frames) override
    {
        bufferFrames = frames;
        return inputDeviceId != 0;
    }
    bool Open(std::uint32_t outputDeviceId, std::uint32_t inputDeviceId,
              RenderHandler renderHandler, InputHandler inputHandler) override
    {
        render = std::move(renderHandler);
        input = std::move(inputHandler);
        return outputDeviceId != 0 && inputDeviceId != 0;
    }
    bool Start() override { return m_running = true; }
    void Stop() override { m_running = false; }
    void Close() override { m_running = false; }
    bool RenderInput(float* into, std::uint32_t frames) override
    {
        if (failRender || frames > capture.size())
        {
            return false;
        }
        std::memcpy(into, capture.data(), frames * sizeof(float));
        return true;
    }

    void PlaybackReady() override { ++readyCalls; }

    // One block as the device's own (`request`) or as a call between blocks.
    RenderBlock Render(std::uint32_t frames, bool request = true)
    {
        played.assign(frames, -9.0F);
        RenderBlock block{played.data(), frames, frames, false, request};
        render(block);
        return block;
    }
    void Capture(std::vector<float> samples)
    {
        capture = std::move(samples);
        input(static_cast<std::uint32_t>(capture.size()));
    }

    std::uint32_t bufferFrames = 0;
    bool failRender = false;
    int readyCalls = 0;
    RenderHandler render;
    InputHandler input;
    std::vector<float> played;
    std::vector<float> capture;
};

class VoiceUnitFixture : public ::testing::Test
{
protected:
    VoiceUnitFixture()
    {
        HeadlessAudioHardware::Standin().Restore();
        unit->SetFormat(klmultimedia::AudioFormat(16000, 16, 1));
        unit->SetChunkSize(320);  // 160 samples, 10 ms
    }
    ~VoiceUnitFixture() override { HeadlessAudioHardware::Standin().Restore(); }

    std::shared_ptr<HandDrivenVoiceDevice> device = std::make_shared<HandDrivenVoiceDevice>();
    std::shared_ptr<KLAudioUnit> unit = std::make_shared<KLAudioUnit>(device);
};

TEST_F(VoiceUnitFixture, RenderDeliversWhatIsBufferedAndMarksSilence)
{
    std::vector<std::uint32_t> requests;
    unit->SetDataRequestCallback([&](std::uint32_t bytes) { requests.push_back(bytes); });
    ASSERT_TRUE(unit->StartOutput());

    // Without a playback buffer: silence, and no request. A block of silence
    // holds no frames: a device that plays between its blocks writes nothing
    // where samples may still come.
    auto block = device->Render(256);
    EXPECT_TRUE(block.silence);
    EXPECT_EQ(0u, block.frames);
    EXPECT_EQ(std::vector<float>(256, 0.0F), device->played);
    EXPECT_TRUE(requests.empty());

    ASSERT_TRUE(unit->CreatePlaybackBuffer(4096));
    std::vector<std::int16_t> samples(100);
    for (int i = 0; i < 100; ++i)
    {
        samples[i] = static_cast<std::int16_t>(i * 300 - 15000);
    }
    samples[0] = 32767;
    samples[1] = -32767;
    ASSERT_TRUE(unit->PushPlaybackSamples(samples.data(), 100));
    block = device->Render(256);
    EXPECT_FALSE(block.silence);
    EXPECT_EQ(100u, block.frames);
    EXPECT_EQ(1.0F, device->played[0]);
    EXPECT_EQ(-1.0F, device->played[1]);
    for (int i = 2; i < 100; ++i)
    {
        EXPECT_FLOAT_EQ(samples[i] / 32767.0F, device->played[i]) << i;
    }
    EXPECT_EQ(0u, unit->GetPlaybackFill());

    block = device->Render(256);
    EXPECT_TRUE(block.silence);
    EXPECT_EQ(0u, block.frames);
    EXPECT_EQ(0.0F, device->played[255]);
    EXPECT_EQ((std::vector<std::uint32_t>{512, 512}), requests);
}

// The pipeline answers a request from its own thread: its push tells the
// device, whose call between the blocks takes what came and asks for no
// more (a request there would tick the pipeline twice for one block).
TEST_F(VoiceUnitFixture, ACallBetweenTheBlocksTakesWhatCameAndAsksForNothing)
{
    int requests = 0;
    unit->SetDataRequestCallback([&](std::uint32_t) { ++requests; });
    ASSERT_TRUE(unit->CreatePlaybackBuffer(4096));
    ASSERT_TRUE(unit->StartOutput());
    auto block = device->Render(160);
    EXPECT_EQ(1, requests);
    EXPECT_EQ(0u, block.frames);

    const std::vector<std::int16_t> chunk(160, 16384);
    ASSERT_TRUE(unit->PushPlaybackSamples(chunk.data(), 160));
    unit->PlaybackReady();
    EXPECT_EQ(1, device->readyCalls);
    block = device->Render(160, false);
    EXPECT_EQ(1, requests);
    EXPECT_FALSE(block.silence);
    ASSERT_EQ(160u, block.frames);
    EXPECT_FLOAT_EQ(16384 / 32767.0F, device->played[159]);
    // Nothing more came: the next call gets nothing, and still asks for none.
    block = device->Render(160, false);
    EXPECT_EQ(0u, block.frames);
    EXPECT_EQ(1, requests);
}

// The playback pipeline's push buffer over the unit: a push whose samples
// the ring took tells the device once, so that it plays them between its
// blocks; a push that fails (no ring) or whose frame was dropped (a full
// ring) tells it nothing, as nothing new waits.
TEST_F(VoiceUnitFixture, APushThatTheRingTookTellsTheDeviceOnce)
{
    auto buffer = klmultimedia::CoreAudioPushAudioBuffer::Create(
        klmultimedia::AudioFormat(16000, 16, 1), 20, unit);
    ASSERT_TRUE(buffer->Start(AudioDeviceIdentifier::DefaultOutputDevice(),
                              AudioDeviceIdentifier::DefaultInputDevice()));
    ASSERT_TRUE(device->IsRunning());
    const std::vector<std::int16_t> chunk(320, 8192);
    EXPECT_FALSE(buffer->Push(chunk.data(), 320));
    EXPECT_EQ(0, device->readyCalls);

    ASSERT_TRUE(buffer->CreateBuffer(2 * 640));
    ASSERT_TRUE(buffer->Push(chunk.data(), 320));
    EXPECT_EQ(1, device->readyCalls);
    auto block = device->Render(320, false);
    EXPECT_EQ(320u, block.frames);
    EXPECT_FLOAT_EQ(8192 / 32767.0F, device->played[319]);

    int taken = 1;
    while (buffer->GetDroppedFrameCount() == 0 && taken < 100)
    {
        ASSERT_TRUE(buffer->Push(chunk.data(), 320));
        taken += buffer->GetDroppedFrameCount() == 0 ? 1 : 0;
    }
    ASSERT_EQ(1u, buffer->GetDroppedFrameCount());
    EXPECT_EQ(taken, device->readyCalls);
}

// Blocks read across the end of the ring's pages come out whole and in order
// (the second mapping continues the first).
TEST_F(VoiceUnitFixture, RenderingAcrossTheRingsWrapKeepsTheSamples)
{
    ASSERT_TRUE(unit->CreatePlaybackBuffer(1));  // one page
    const std::uint32_t capacity = static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE)) / 2;
    ASSERT_TRUE(unit->StartOutput());
    std::vector<std::int16_t> pushed;
    auto push = [&](std::uint32_t count)
    {
        std::vector<std::int16_t> block(count);
        for (auto& sample : block)
        {
            sample = static_cast<std::int16_t>(pushed.size() % 30000 + 1);
            pushed.push_back(sample);
        }
        return unit->PushPlaybackSamples(block.data(), count);
    };
    std::vector<float> heard;
    auto render = [&](std::uint32_t frames)
    {
        const auto block = device->Render(frames);
        if (!block.silence)
        {
            heard.insert(heard.end(), device->played.begin(),
                         device->played.begin() + block.frames);
        }
    };
    ASSERT_TRUE(push(capacity * 3 / 4));
    render(capacity / 2);
    // This push wraps past the end of the pages; the next render reads
    // straight across it.
    ASSERT_TRUE(push(capacity * 3 / 4));
    EXPECT_FALSE(push(1 + capacity / 4));
    pushed.resize(capacity * 3 / 2);
    render(capacity);
    render(capacity);
    ASSERT_EQ(pushed.size(), heard.size());
    for (std::size_t i = 0; i < pushed.size(); ++i)
    {
        ASSERT_FLOAT_EQ(pushed[i] / 32767.0F, heard[i]) << i;
    }
}

// The request runs before the block is taken: what it pushes plays at once.
TEST_F(VoiceUnitFixture, SamplesPushedByTheRequestPlayInTheSameBlock)
{
    ASSERT_TRUE(unit->CreatePlaybackBuffer(640));
    const std::vector<std::int16_t> chunk(160, 16384);
    unit->SetDataRequestCallback([&](std::uint32_t)
                                 { unit->PushPlaybackSamples(chunk.data(), 160); });
    ASSERT_TRUE(unit->StartOutput());
    const auto block = device->Render(160);
    EXPECT_FALSE(block.silence);
    EXPECT_EQ(160u, block.frames);
}

TEST_F(VoiceUnitFixture, FullPlaybackRingRefusesPushes)
{
    std::vector<std::int16_t> samples(4096, 7);
    EXPECT_FALSE(unit->PushPlaybackSamples(samples.data(), 1));  // no buffer yet
    ASSERT_TRUE(unit->CreatePlaybackBuffer(1));                  // one page
    const std::uint32_t capacity = static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE)) / 2;
    EXPECT_FALSE(unit->PushPlaybackSamples(samples.data(), capacity + 1));
    EXPECT_EQ(0u, unit->GetPlaybackFill());
    ASSERT_TRUE(unit->PushPlaybackSamples(samples.data(), capacity - 3));
    EXPECT_FALSE(unit->PushPlaybackSamples(samples.data(), 4));
    EXPECT_EQ(2 * (capacity - 3), unit->GetPlaybackFill());
    EXPECT_TRUE(unit->PushPlaybackSamples(samples.data(), 3));
    EXPECT_FALSE(unit->PushPlaybackSamples(samples.data(), 1));
    EXPECT_EQ(2 * capacity, unit->GetPlaybackFill());
}

// The capture buffer is asked for three chunks (and gets a page); each whole
// chunk leaves as one frame of the unit's format, floats truncated toward
// zero; a block that does not fit is dropped whole.
TEST_F(VoiceUnitFixture, CaptureLeavesInWholeChunks)
{
    std::vector<std::shared_ptr<klmultimedia::AudioFrameMonoPCMInt16>> frames;
    unit->SetCaptureCallback([&](const auto& frame) { frames.push_back(frame); });
    const auto before = klhelper::GetTimeMicroseconds();
    ASSERT_TRUE(unit->StartInput());
    EXPECT_EQ(160u, device->bufferFrames);

    std::vector<float> block(100, 0.25F);
    block[0] = 0.99999F;  // 32766.67 → 32766
    block[1] = -0.5F;     // -16383.5 → -16383
    block[2] = 1.5F;      // out of range: clipped
    device->Capture(block);
    EXPECT_TRUE(frames.empty());
    device->Capture(std::vector<float>(100, -0.25F));
    ASSERT_EQ(1u, frames.size());
    const auto& frame = *frames[0];
    EXPECT_EQ(160, frame.GetSampleCount());
    EXPECT_EQ(16000u, frame.GetSampleRate());
    EXPECT_GE(frame.GetTimeStamp(), before);
    EXPECT_EQ(32766, frame.GetSamples()[0]);
    EXPECT_EQ(-16383, frame.GetSamples()[1]);
    EXPECT_EQ(32767, frame.GetSamples()[2]);
    EXPECT_EQ(8191, frame.GetSamples()[99]);
    EXPECT_EQ(-8191, frame.GetSamples()[100]);

    // 40 samples wait; 2100 more do not fit in the page beside them: dropped.
    device->Capture(std::vector<float>(2100, 0.1F));
    EXPECT_EQ(1u, frames.size());
    device->Capture(std::vector<float>(280, 0.1F));
    EXPECT_EQ(3u, frames.size());
    EXPECT_EQ(-8191, frames[1]->GetSamples()[39]);
    EXPECT_EQ(3276, frames[1]->GetSamples()[40]);

    // A failed input render captures silence.
    device->failRender = true;
    device->Capture(std::vector<float>(160, 0.5F));
    ASSERT_EQ(4u, frames.size());
    EXPECT_EQ(0, frames[3]->GetSamples()[0]);
}

TEST_F(VoiceUnitFixture, DeviceIdentifiersResolve)
{
    const struct
    {
        AudioDeviceIdentifier identifier;
        std::uint32_t id;
    } cases[] = {
        {AudioDeviceIdentifier::DefaultInputDevice(), HeadlessAudioHardware::kMicrophoneId},
        {AudioDeviceIdentifier::DefaultOutputDevice(), HeadlessAudioHardware::kSpeakerId},
        {AudioDeviceIdentifier::UnknownDevice(), 0},
        {AudioDeviceIdentifier::InvalidDevice(), 0},
        {AudioDeviceIdentifier(), 0},
        {AudioDeviceIdentifier(HeadlessAudioHardware::kSpeakerUid),
         HeadlessAudioHardware::kSpeakerId},
        {AudioDeviceIdentifier("KL-STANDIN-SPEAKER"), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.identifier.Text());
        EXPECT_EQ(c.id, KLAudioUnit::GetDeviceId(c.identifier));
    }
    HeadlessAudioHardware::Standin().SetDefaultDevice(klplatform::AudioDirection::Output, 0);
    EXPECT_EQ(0u, KLAudioUnit::GetDeviceId(AudioDeviceIdentifier::DefaultOutputDevice()));

    // Equal texts in two objects are equal; null equals only null.
    EXPECT_EQ(AudioDeviceIdentifier("a"), AudioDeviceIdentifier(std::string("a")));
    EXPECT_NE(AudioDeviceIdentifier("a"), AudioDeviceIdentifier("A"));
    EXPECT_EQ(AudioDeviceIdentifier(), AudioDeviceIdentifier());
    EXPECT_NE(AudioDeviceIdentifier(), AudioDeviceIdentifier(""));
}

TEST_F(VoiceUnitFixture, StartWithAnUnknownInputFailsAtTheBlockSize)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    unit->SetInputDevice(AudioDeviceIdentifier::UnknownDevice());
    EXPECT_FALSE(unit->StartInput());
    EXPECT_FALSE(unit->IsInputRunning());
    EXPECT_TRUE(
        log.WaitForLine("AudioObjectSetPropertyData() kAudioDevicePropertyBufferFrameSize - "
                        "kAudioHardwareBadDeviceError"));
    unit->SetInputDevice(AudioDeviceIdentifier::DefaultInputDevice());
    EXPECT_TRUE(unit->StartInput());
    EXPECT_TRUE(unit->IsOutputRunning());
    // One unit: stopping input stops output too.
    EXPECT_TRUE(unit->StopInput());
    EXPECT_FALSE(unit->IsOutputRunning());
}

TEST(VoiceUnitInstanceTest, ProcessWideUnitLivesWithItsUsers)
{
    auto first = KLAudioUnit::GetInstance();
    EXPECT_EQ(first, KLAudioUnit::GetInstance());
    std::weak_ptr<KLAudioUnit> gone = first;
    first.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_NE(nullptr, KLAudioUnit::GetInstance());
}

// The process-wide unit's stand-in microphone plays what the user settings
// name; a source it cannot play is logged and leaves it silent.
TEST(VoiceUnitInstanceTest, StandInMicrophonePlaysTheSettingsSource)
{
    HeadlessAudioHardware::Standin().Restore();
    kltest::ScopedIpcEndpoint cleanup(nullptr);
    kltest::SettingsTestHome home;
    auto settings = std::make_shared<kltest::TestUserSettings>();
    klshared::SetUserSettings(settings);
    const struct
    {
        const wchar_t* source;
        double frequency;
        const char* logged;
    } cases[] = {
        {L"tone:1000", 1000, nullptr},
        {L"tone:loud", 0, "KLAudioUnit: the stand-in microphone cannot play tone:loud: a tone is"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frequency);
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        settings->SetProperty(klshared::UserSettingsKeys::MultiMedia_StandInMicrophone,
                              klhelper::PropertyValue(c.source), true, klhelper::ChangedByLogic);
        auto unit = KLAudioUnit::GetInstance();
        auto& device = dynamic_cast<HeadlessVoiceDevice&>(*unit->GetDevice());
        device.SetPacing(HeadlessVoiceDevice::Pacing::Stepped);
        std::vector<std::int16_t> captured;
        unit->SetCaptureCallback(
            [&](const std::shared_ptr<klmultimedia::AudioFrameMonoPCMInt16>& frame) {
                captured.assign(frame->GetSamples(), frame->GetSamples() + frame->GetSampleCount());
            });
        unit->SetFormat(klmultimedia::AudioFormat(16000, 16, 1));
        unit->SetChunkSize(320);
        ASSERT_TRUE(unit->StartInput());
        ASSERT_TRUE(device.Step());
        ASSERT_EQ(160u, captured.size());
        for (std::size_t i = 0; i < captured.size(); ++i)
        {
            const double expected = 0.5 * std::sin(2 * M_PI * c.frequency * i / 16000.0) * 32767;
            ASSERT_NEAR(expected, captured[i], 1.0) << i;
        }
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
        unit->StopInput();
    }
}

// The push buffer over the process-wide unit: each block the stand-in
// device plays requests its bytes, which tick the clock once per whole
// chunk; the pushed samples come out of the speaker.
TEST(VoicePushBufferTest, DeviceDemandTicksTheClockOncePerChunk)
{
    HeadlessAudioHardware::Standin().Restore();
    auto unit = KLAudioUnit::GetInstance();
    auto& device = dynamic_cast<HeadlessVoiceDevice&>(*unit->GetDevice());
    device.SetPacing(HeadlessVoiceDevice::Pacing::Stepped);

    auto buffer = klmultimedia::CoreAudioPushAudioBuffer::Create(
        klmultimedia::AudioFormat(16000, 16, 1), 20.9);
    EXPECT_EQ(20, buffer->GetChunkMilliseconds());
    EXPECT_EQ(320u, buffer->GetChunkFrames());
    EXPECT_EQ(640u, buffer->GetChunkBytes());
    buffer->SetLogPrefix(L"[7] ");
    EXPECT_EQ(L"[7] Playback buffer: ", buffer->GetLogHeader());
    EXPECT_EQ(0u, buffer->GetBufferedSampleCount());
    EXPECT_FALSE(buffer->Push(nullptr, 0));
    EXPECT_FALSE(buffer->CreateBuffer(640));

    auto clock = std::make_shared<MultimediaPipeline::Clock>(nullptr, nullptr, false);
    std::vector<std::uint32_t> ticks;
    clock->Connect([&](std::uint32_t tick, bool) { ticks.push_back(tick); });
    buffer->SetClock(clock);

    // The arithmetic alone: 1024 bytes give one chunk and 384 pending, the
    // next 1024 two chunks and 128 pending.
    buffer->OnDataRequest(1024);
    EXPECT_EQ(1u, ticks.size());
    EXPECT_EQ(384u, buffer->GetPendingBytes());
    buffer->OnDataRequest(1024);
    EXPECT_EQ(3u, ticks.size());
    EXPECT_EQ(128u, buffer->GetPendingBytes());
    buffer->OnDataRequest(512);
    EXPECT_EQ(4u, ticks.size());
    EXPECT_EQ(0u, buffer->GetPendingBytes());

    ASSERT_TRUE(buffer->Start(AudioDeviceIdentifier::DefaultOutputDevice(),
                              AudioDeviceIdentifier::DefaultInputDevice()));
    ASSERT_TRUE(buffer->CreateBuffer(2 * 640));
    std::vector<std::int16_t> chunk(320, 8192);
    ASSERT_TRUE(buffer->Push(chunk.data(), 320));
    EXPECT_EQ(320u, buffer->GetBufferedSampleCount());
    // A full ring drops what does not fit and keeps what it holds; a frame
    // larger than the whole ring can never be written.
    std::uint32_t held = 320;
    while (buffer->GetDroppedFrameCount() == 0 && held < 100000)
    {
        ASSERT_TRUE(buffer->Push(chunk.data(), 320));
        held = buffer->GetBufferedSampleCount();
    }
    ASSERT_EQ(1u, buffer->GetDroppedFrameCount());
    EXPECT_TRUE(buffer->Push(chunk.data(), 320));
    EXPECT_EQ(2u, buffer->GetDroppedFrameCount());
    EXPECT_EQ(held, buffer->GetBufferedSampleCount());
    ASSERT_TRUE(buffer->CreateBuffer(2 * 640));
    EXPECT_FALSE(buffer->Push(std::vector<std::int16_t>(held + 320).data(), held + 320));
    ASSERT_TRUE(buffer->Push(chunk.data(), 320));
    ticks.clear();
    for (int step = 0; step < 3; ++step)
    {
        ASSERT_TRUE(device.Step());
    }
    EXPECT_EQ((std::vector<std::uint32_t>{4, 5, 6}), ticks);
    const auto played = device.Played();
    ASSERT_EQ(960u, played.size());
    EXPECT_FLOAT_EQ(8192 / 32767.0F, played[319]);
    EXPECT_EQ(0.0F, played[320]);

    buffer.reset();  // stops the unit's output
    EXPECT_FALSE(unit->IsOutputRunning());
}

// The pipeline lets go of its push buffer while the device's thread is in
// the buffer's data request: the buffer, the process-wide unit and the
// device all end there, on the device's own thread, which stops and closes
// itself instead of waiting for itself.
TEST(VoicePushBufferTest, LastReferenceDroppedOnTheDeviceThread)
{
    for (const auto pacing :
         {HeadlessVoiceDevice::Pacing::Stepped, HeadlessVoiceDevice::Pacing::RealTime})
    {
        SCOPED_TRACE(pacing == HeadlessVoiceDevice::Pacing::Stepped ? "stepped" : "real time");
        HeadlessAudioHardware::Standin().Restore();
        auto unit = KLAudioUnit::GetInstance();
        auto device = std::dynamic_pointer_cast<HeadlessVoiceDevice>(unit->GetDevice());
        ASSERT_NE(nullptr, device);
        device->SetPacing(pacing);
        auto buffer = klmultimedia::CoreAudioPushAudioBuffer::Create(
            klmultimedia::AudioFormat(16000, 16, 1), 20);
        auto clock = std::make_shared<MultimediaPipeline::Clock>(nullptr, nullptr, false);
        std::mutex ownerMutex;
        std::shared_ptr<klmultimedia::CoreAudioPushAudioBuffer> owner = buffer;
        clock->Connect(
            [&](std::uint32_t, bool)
            {
                std::lock_guard<std::mutex> lock(ownerMutex);
                owner.reset();
            });
        buffer->SetClock(clock);
        ASSERT_TRUE(buffer->Start(AudioDeviceIdentifier::DefaultOutputDevice(),
                                  AudioDeviceIdentifier::DefaultInputDevice()));
        ASSERT_TRUE(buffer->CreateBuffer(2 * 640));
        const std::weak_ptr<klmultimedia::CoreAudioPushAudioBuffer> bufferGone = buffer;
        const std::weak_ptr<KLAudioUnit> unitGone = unit;
        const std::weak_ptr<HeadlessVoiceDevice> deviceGone = device;
        buffer.reset();
        unit.reset();
        if (pacing == HeadlessVoiceDevice::Pacing::Stepped)
        {
            ASSERT_TRUE(device->Step());
            EXPECT_FALSE(device->IsRunning());
            EXPECT_FALSE(device->Step());
            device.reset();
        }
        else
        {
            device.reset();
        }
        EXPECT_TRUE(kltest::WaitUntil([&] { return deviceGone.expired(); }));
        EXPECT_TRUE(bufferGone.expired());
        EXPECT_TRUE(unitGone.expired());
    }
    HeadlessAudioHardware::Standin().Restore();
}

// The playback ring between the pipeline's thread and the device's real-time
// thread, no lock: what one pushes the other plays whole and in order.
TEST(VoiceUnitThreadsTest, PushedSamplesPlayInOrderOnTheDeviceThread)
{
    HeadlessAudioHardware::Standin().Restore();
    auto device = std::make_shared<HeadlessVoiceDevice>();
    auto unit = std::make_shared<KLAudioUnit>(device);
    unit->SetFormat(klmultimedia::AudioFormat(16000, 16, 1));
    unit->SetChunkSize(160);  // 80 samples, 5 ms
    ASSERT_TRUE(unit->CreatePlaybackBuffer(400));
    ASSERT_TRUE(unit->StartOutput());
    constexpr int kSamples = 6000;
    std::thread producer(
        [&]
        {
            std::int16_t next = 1;
            while (next <= kSamples)
            {
                std::int16_t block[37];
                const int count = std::min<int>(37, kSamples - next + 1);
                for (int i = 0; i < count; ++i)
                {
                    block[i] = static_cast<std::int16_t>(next + i);
                }
                if (unit->PushPlaybackSamples(block, static_cast<std::uint32_t>(count)))
                {
                    next = static_cast<std::int16_t>(next + count);
                }
                else
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    producer.join();
    ASSERT_TRUE(kltest::WaitUntil([&] { return unit->GetPlaybackFill() == 0; }));
    unit->StopOutput();
    std::vector<int> heard;
    for (const float sample : device->Played())
    {
        if (sample != 0.0F)
        {
            heard.push_back(static_cast<int>(std::lround(sample * 32767)));
        }
    }
    ASSERT_EQ(static_cast<std::size_t>(kSamples), heard.size());
    for (int i = 0; i < kSamples; ++i)
    {
        ASSERT_EQ(i + 1, heard[i]) << i;
    }
}

// Ring buffers replaced while the device's thread plays and captures: the
// swap never pulls a ring from under the device (unmapped pages would fault).
TEST(VoiceUnitThreadsTest, RingsCanBeReplacedWhileTheDeviceRuns)
{
    HeadlessAudioHardware::Standin().Restore();
    auto device = std::make_shared<HeadlessVoiceDevice>();
    device->SetMicrophoneTone(440, 0.5F);
    auto unit = std::make_shared<KLAudioUnit>(device);
    unit->SetFormat(klmultimedia::AudioFormat(16000, 16, 1));
    unit->SetChunkSize(32);  // 16 samples, 1 ms: many blocks meet a swap
    std::atomic<int> frames{0};
    unit->SetCaptureCallback([&](const auto&) { ++frames; });
    ASSERT_TRUE(unit->StartInput());
    const std::vector<std::int16_t> samples(64, 1000);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < until)
    {
        ASSERT_TRUE(unit->CreatePlaybackBuffer(128));
        unit->PushPlaybackSamples(samples.data(), 64);
        ASSERT_TRUE(unit->CreateCaptureBuffer(96));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    unit->StopInput();
    EXPECT_GT(frames.load(), 0);
}

// Callbacks replaced while the device's thread calls them (the unit is
// shared: a push buffer comes and goes while capture runs): the call in
// progress keeps the function it began with. Each callback holds heap
// memory that it reads, so a function destroyed mid-call shows under the
// address sanitizer.
TEST(VoiceUnitThreadsTest, CallbacksCanBeReplacedWhileTheDeviceRuns)
{
    HeadlessAudioHardware::Standin().Restore();
    auto device = std::make_shared<HeadlessVoiceDevice>();
    device->SetMicrophoneTone(440, 0.5F);
    auto unit = std::make_shared<KLAudioUnit>(device);
    unit->SetFormat(klmultimedia::AudioFormat(16000, 16, 1));
    unit->SetChunkSize(32);  // 16 samples, 1 ms
    ASSERT_TRUE(unit->CreatePlaybackBuffer(128));
    std::atomic<long> requests{0};
    std::atomic<long> frames{0};
    auto replace = [&]
    {
        auto held = std::make_shared<std::vector<long>>(64, 1);
        unit->SetDataRequestCallback(
            [held, &requests](std::uint32_t)
            {
                std::this_thread::yield();
                requests += (*held)[0] + (*held)[63] - 1;
            });
        unit->SetCaptureCallback(
            [held, &frames](const auto&)
            {
                std::this_thread::yield();
                frames += (*held)[0] + (*held)[63] - 1;
            });
    };
    replace();
    ASSERT_TRUE(unit->StartInput());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < until)
    {
        replace();
    }
    unit->StopInput();
    EXPECT_GT(requests.load(), 0);
    EXPECT_GT(frames.load(), 0);
}

// A tone made by sox plays through the stand-in microphone and comes out of
// the capture callback at its frequency; a tone pushed for playback comes out
// of the speaker's WAV file at its frequency, as sox reads it.
TEST(VoiceUnitSignalTest, ToneThroughMicrophoneAndSpeakerKeepsItsFrequency)
{
    if (!kltest::ToolAvailable("sox") || !kltest::PythonAvailable())
    {
        GTEST_SKIP() << "sox or python3 is not installed";
    }
    HeadlessAudioHardware::Standin().Restore();
    kltest::TempDir folder;
    const std::string tone = folder.File("tone.wav");
    ASSERT_EQ(0, kltest::RunProcess({"sox", "-D", "-n", "-r", "16000", "-c", "1", "-b", "16", tone,
                                     "synth", "1", "sine", "440", "vol", "0.5"})
                     .exitStatus);

    auto device = std::make_shared<HeadlessVoiceDevice>();
    device->SetPacing(HeadlessVoiceDevice::Pacing::Stepped);
    std::string error;
    ASSERT_TRUE(device->SetMicrophoneFile(tone, &error)) << error;
    auto unit = std::make_shared<KLAudioUnit>(device);
    unit->SetFormat(klmultimedia::AudioFormat(16000, 16, 1));
    unit->SetChunkSize(640);
    std::vector<std::int16_t> captured;
    unit->SetCaptureCallback(
        [&](const std::shared_ptr<klmultimedia::AudioFrameMonoPCMInt16>& frame)
        {
            captured.insert(captured.end(), frame->GetSamples(),
                            frame->GetSamples() + frame->GetSampleCount());
        });
    ASSERT_TRUE(unit->CreatePlaybackBuffer(16000 * 2));
    const auto playback = kltest::Sine(16000, 16000, 1000);
    ASSERT_TRUE(
        unit->PushPlaybackSamples(playback.data(), static_cast<std::uint32_t>(playback.size())));
    ASSERT_TRUE(unit->StartInput());
    for (int step = 0; step < 50; ++step)
    {
        ASSERT_TRUE(device->Step());
    }
    unit->StopInput();

    ASSERT_EQ(16000u, captured.size());
    const std::string capturedPath = folder.File("captured.raw");
    kltest::WriteSamples(capturedPath, captured);
    const auto heard = kltest::AnalyseTone(capturedPath, 16000, 0);
    ASSERT_TRUE(heard);
    EXPECT_NEAR(440, heard->frequency, 1);
    EXPECT_GT(heard->snrDb, 40);

    const std::string speaker = folder.File("speaker.wav");
    ASSERT_TRUE(device->WritePlayed(speaker, &error)) << error;
    const auto info = kltest::RunProcess({"sox", "--i", "-r", speaker});
    EXPECT_EQ("16000\n", info.output);
    const std::string speakerRaw = folder.File("speaker.raw");
    ASSERT_EQ(0, kltest::RunProcess({"sox", "-D", speaker, "-t", "raw", "-e", "signed-integer",
                                     "-b", "16", speakerRaw})
                     .exitStatus);
    const auto played = kltest::AnalyseTone(speakerRaw, 16000, 0);
    ASSERT_TRUE(played);
    EXPECT_NEAR(1000, played->frequency, 1);
    EXPECT_GT(played->snrDb, 40);
    EXPECT_EQ(16000u, kltest::ReadSamples(speakerRaw).size());
}

}  // namespace
