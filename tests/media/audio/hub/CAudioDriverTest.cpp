#include "media/audio/hub/CAudioDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/audio/devices/CAudioBuffer.h"
#include "media/audio/hub/CAudioDataHub.h"
#include "platform/audio/HeadlessOutputQueue.h"
#include "tests/media/audio/AudioDriverTestSupport.h"
#include "tests/support/QueueExecutor.h"

namespace
{

using klmultimedia::AudioDeviceFormat;
using klmultimedia::AudioDeviceIdentifier;
using klmultimedia::CAudioDriver;
using klplatform::AudioDirection;
using klplatform::HeadlessOutputQueue;

const AudioDeviceFormat kDriverVoiceFormat(16000, 16, 1);
const AudioDeviceFormat kDriverMusicFormat(48000, 16, 2);
const AudioDeviceFormat kDriverOtherGroupFormat(16000, 16, 1, 2);
constexpr std::uint32_t kHeadsetId = 61;
constexpr const char* kHeadsetUid = "usb-headset";

class SilentPlayer : public klmultimedia::IAudioPlaybackInstance
{
public:
    void GetAudioData(klmultimedia::AudioPlaybackRequest& request) override
    {
        std::fill_n(static_cast<std::uint8_t*>(request.samples), request.byteSize, 0);
    }
    void Reset() override {}
};

// A driver of its own over the stand-in hardware with a USB headset plugged
// in; its outputs start on the test thread when it says. What the driver
// tells the voice sender and the selection's observers is written down as
// "input output" and "output input".
class AudioDriverFixture : public ::testing::Test
{
protected:
    AudioDriverFixture()
    {
        HeadlessOutputQueue::SetDefaultPacing(HeadlessOutputQueue::Pacing::Stepped);
        choice.Hardware().PlugIn({kHeadsetId, kHeadsetUid, "USB headset", false, 0, 1}, {0}, false);
        driver.SetVoiceSenderDevices(
            [this](const AudioDeviceIdentifier& input, const AudioDeviceIdentifier& output)
            { toldSender.push_back(input.Text() + " " + output.Text()); });
        driver.ConnectDevicesSelected(
            [this](const AudioDeviceIdentifier& output, const AudioDeviceIdentifier& input)
            { selected.push_back(output.Text() + " " + input.Text()); });
    }
    ~AudioDriverFixture() override
    {
        for (auto& player : players)
        {
            driver.RemoveSource(&player);
        }
        mainThread.RunAll();
        HeadlessOutputQueue::SetDefaultPacing(HeadlessOutputQueue::Pacing::RealTime);
    }

    klmultimedia::CAudioOSX::MainThread MainThread()
    {
        return {mainThread.Executor(), [this] { return std::this_thread::get_id() == testThread; }};
    }
    // What the audio widget does when the user's choice changed.
    void ApplyChoice()
    {
        driver.SelectDevices(driver.GetCurrentInputDevice(), driver.GetCurrentOutputDevice(), 1);
    }
    HeadlessOutputQueue* QueueOf(const AudioDeviceFormat& format)
    {
        const auto output = driver.GetHub(format)->GetOutput();
        return output ? dynamic_cast<HeadlessOutputQueue*>(output->GetQueue()) : nullptr;
    }
    std::vector<std::string> Take(std::vector<std::string>& what) { return std::move(what); }

    kltest::AudioDeviceChoice choice;
    kltest::QueueExecutor mainThread;
    std::thread::id testThread = std::this_thread::get_id();
    CAudioDriver driver{MainThread()};
    SilentPlayer players[3];
    std::vector<std::string> toldSender;
    std::vector<std::string> selected;
};

using SelectionLines = std::vector<std::string>;

TEST_F(AudioDriverFixture, PlaysOnTheChosenDeviceAndTheStandardEntryFollowsTheDefault)
{
    // No choice yet: the standard entry, which the queue leaves to the system.
    ASSERT_TRUE(driver.AddSource(&players[0], kDriverVoiceFormat, 640,
                                 AudioDeviceIdentifier::UnknownDevice()));
    const auto hub = driver.GetHub(kDriverVoiceFormat);
    EXPECT_EQ(AudioDeviceIdentifier::DefaultOutputDevice(), hub->GetOutputDevice());
    driver.StartSource(&players[0]);
    mainThread.RunAll();
    ASSERT_NE(nullptr, QueueOf(kDriverVoiceFormat));
    EXPECT_TRUE(QueueOf(kDriverVoiceFormat)->IsRunning());
    EXPECT_EQ("", QueueOf(kDriverVoiceFormat)->CurrentDevice());

    // The system default moves to the headset: the queue follows by itself,
    // and the unchanged choice moves nothing.
    choice.Hardware().SetDefaultDevice(AudioDirection::Output, kHeadsetId);
    const auto output = hub->GetOutput();
    ApplyChoice();
    EXPECT_EQ(output, hub->GetOutput());
    EXPECT_EQ(SelectionLines{}, Take(toldSender));
    EXPECT_EQ(SelectionLines{"DefaultOutputDevice DefaultInputDevice"}, Take(selected));

    // The user picks the speaker: a new output on it, running as the old one
    // was, and the voice sender follows.
    choice.ChooseOutputDevice(klplatform::HeadlessAudioHardware::kSpeakerUid);
    ApplyChoice();
    EXPECT_NE(output, hub->GetOutput());
    mainThread.RunAll();
    ASSERT_NE(nullptr, QueueOf(kDriverVoiceFormat));
    EXPECT_TRUE(QueueOf(kDriverVoiceFormat)->IsRunning());
    EXPECT_EQ(klplatform::HeadlessAudioHardware::kSpeakerUid,
              QueueOf(kDriverVoiceFormat)->CurrentDevice());
    EXPECT_EQ(SelectionLines{"DefaultInputDevice kl-standin-speaker"}, Take(toldSender));

    // A later player asking for no device in particular gets the choice.
    ASSERT_TRUE(driver.AddSource(&players[1], kDriverMusicFormat, 640,
                                 AudioDeviceIdentifier::UnknownDevice()));
    EXPECT_EQ(AudioDeviceIdentifier(klplatform::HeadlessAudioHardware::kSpeakerUid),
              driver.GetHub(kDriverMusicFormat)->GetOutputDevice());
}

TEST_F(AudioDriverFixture, APlayerIsRefusedWhenTheModelNamesNoOutputDevice)
{
    choice.Hardware().SetListUnreadable(true);
    EXPECT_EQ(AudioDeviceIdentifier::InvalidDevice(), driver.GetCurrentOutputDevice());
    EXPECT_TRUE(driver.GetCurrentInputDevice().IsNull());
    EXPECT_FALSE(driver.AddSource(&players[0], kDriverVoiceFormat, 640,
                                  AudioDeviceIdentifier::UnknownDevice()));
    EXPECT_EQ(nullptr, driver.GetHub(kDriverVoiceFormat)->GetOutput());
    EXPECT_FALSE(driver.GetHub(kDriverVoiceFormat)->IsOnlySource(&players[0]));
}

// Hubs are walked by group, then rate: the voice hub before the music hub.
// Once one differs from the selection, it and every later hub of the group
// move; a hub of another group never does.
TEST_F(AudioDriverFixture, SelectionMovesTheHubsFromTheFirstThatDiffers)
{
    const AudioDeviceIdentifier headset(kHeadsetUid);
    const AudioDeviceIdentifier speaker(klplatform::HeadlessAudioHardware::kSpeakerUid);
    const AudioDeviceIdentifier defaultInput = AudioDeviceIdentifier::DefaultInputDevice();
    // No hubs at all: the sender is told in any case.
    driver.SelectDevices(defaultInput, speaker, 1);
    EXPECT_EQ(SelectionLines{"DefaultInputDevice kl-standin-speaker"}, Take(toldSender));
    EXPECT_EQ(SelectionLines{"kl-standin-speaker DefaultInputDevice"}, Take(selected));

    ASSERT_TRUE(driver.AddSource(&players[0], kDriverVoiceFormat, 640, speaker));
    ASSERT_TRUE(driver.AddSource(&players[1], kDriverMusicFormat, 640, headset));
    ASSERT_TRUE(driver.AddSource(&players[2], kDriverOtherGroupFormat, 640, headset));
    const auto voice = driver.GetHub(kDriverVoiceFormat);
    const auto music = driver.GetHub(kDriverMusicFormat);
    const auto other = driver.GetHub(kDriverOtherGroupFormat);
    const auto outputs = [&] {
        return std::vector{voice->GetOutput(), music->GetOutput(), other->GetOutput()};
    };

    // The voice hub uses the speaker already; only the music hub moves.
    auto before = outputs();
    driver.SelectDevices(defaultInput, speaker, 1);
    auto after = outputs();
    EXPECT_EQ(before[0], after[0]);
    EXPECT_NE(before[1], after[1]);
    EXPECT_EQ(before[2], after[2]);
    EXPECT_EQ(speaker, music->GetOutputDevice());
    EXPECT_EQ(headset, other->GetOutputDevice());
    EXPECT_EQ(SelectionLines{"DefaultInputDevice kl-standin-speaker"}, Take(toldSender));

    // The same devices again: nothing moves and the sender hears nothing.
    before = outputs();
    driver.SelectDevices(defaultInput, speaker, 1);
    EXPECT_EQ(before, outputs());
    EXPECT_EQ(SelectionLines{}, Take(toldSender));

    // Only the input differs, at the first hub: both hubs of the group get
    // new outputs and the new input.
    const AudioDeviceIdentifier microphone(klplatform::HeadlessAudioHardware::kMicrophoneUid);
    driver.SelectDevices(microphone, speaker, 1);
    after = outputs();
    EXPECT_NE(before[0], after[0]);
    EXPECT_NE(before[1], after[1]);
    EXPECT_EQ(before[2], after[2]);
    EXPECT_EQ(microphone, voice->GetInputDevice());
    EXPECT_EQ(microphone, music->GetInputDevice());
    EXPECT_EQ(defaultInput, other->GetInputDevice());
    EXPECT_EQ(SelectionLines{"kl-standin-microphone kl-standin-speaker"}, Take(toldSender));

    // Selection in the other group touches only its hub.
    before = outputs();
    driver.SelectDevices(microphone, speaker, 2);
    after = outputs();
    EXPECT_EQ(before[0], after[0]);
    EXPECT_EQ(before[1], after[1]);
    EXPECT_NE(before[2], after[2]);
    EXPECT_EQ(speaker, other->GetOutputDevice());

    // The first hub differs, the later one does not: it moves all the same.
    voice->SetOutputDevice(headset);
    before = outputs();
    driver.SelectDevices(microphone, speaker, 1);
    after = outputs();
    EXPECT_NE(before[0], after[0]);
    EXPECT_NE(before[1], after[1]);
    EXPECT_EQ(speaker, voice->GetOutputDevice());
}

}  // namespace
