#include "media/audio/MicrophoneLevelChain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/audio/KLAudioUnit.h"
#include "media/audio/VoiceCaptureUnit.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/audio/HeadlessVoiceDevice.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klmultimedia::CallbackDescriptor;
using klmultimedia::MicrophoneLevelChain;

// The threads of this process that run a stand-in device's real-time clock,
// found by their name: no other thread, of this test or not, is counted.
std::size_t ChainTestClockThreads()
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == klplatform::HeadlessVoiceDevice::kClockThreadName)
        {
            ++count;
        }
    }
    return count;
}

// A home with user settings (the gate reads them) and the stand-in
// microphone on its real-time clock behind a voice unit of the test's own.
class MicrophoneLevelChainTest : public ::testing::Test
{
protected:
    MicrophoneLevelChainTest()
    {
        klshared::SetUserSettings(settings);
        klplatform::HeadlessAudioHardware::Standin().Restore();
    }
    ~MicrophoneLevelChainTest() override
    {
        chain.reset();
        klplatform::HeadlessAudioHardware::Standin().Restore();
    }

    kltest::ScopedIpcEndpoint cleanup{nullptr};
    kltest::SettingsTestHome home;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    std::shared_ptr<klplatform::HeadlessVoiceDevice> device =
        std::make_shared<klplatform::HeadlessVoiceDevice>();
    std::shared_ptr<klmultimedia::KLAudioUnit> unit =
        std::make_shared<klmultimedia::KLAudioUnit>(device);
    std::shared_ptr<kltest::RecordingMediaPoster> recorder =
        std::make_shared<kltest::RecordingMediaPoster>();
    std::unique_ptr<MicrophoneLevelChain> chain = std::make_unique<MicrophoneLevelChain>(
        recorder, [this] { return klmultimedia::MakeVoiceCaptureUnit(unit); });
};

// What the microphone plays shows as the meter's level: silence 0, a tone of
// amplitude a (of full scale) 20 × log10(2 × a × 32767 / π) dB of the
// meter, on its scale (dB / 55 − 0.63). Every tick posts the threshold, then
// the level; the threshold indicator is never below 0.05.
TEST_F(MicrophoneLevelChainTest, TheGatesLevelOfWhatTheMicrophonePlaysIsPosted)
{
    struct Played
    {
        float amplitude;
        float level;
    };
    const auto meterLevel = [](float amplitude)
    { return static_cast<float>(20 * std::log10(2 * amplitude * 32767 / M_PI) / 55 - 0.63); };
    for (const Played& played :
         {Played{0.0F, 0.0F}, Played{0.5F, meterLevel(0.5F)}, Played{0.1F, meterLevel(0.1F)}})
    {
        SCOPED_TRACE(played.amplitude);
        device->SetMicrophoneTone(440, played.amplitude);
        ASSERT_TRUE(chain->Start(klmultimedia::AudioDeviceIdentifier::DefaultInputDevice()));
        EXPECT_TRUE(device->IsRunning());
        // A second of sound fills the meter's window many times over.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ASSERT_TRUE(kltest::WaitUntil([&] { return recorder->Posted().size() >= 6; }));
        EXPECT_NEAR(played.level, recorder->LastValue(CallbackDescriptor::KindInputLevel), 0.02F);
        chain->Stop();
        EXPECT_FALSE(device->IsRunning());
        const auto posted = recorder->Posted();
        for (std::size_t index = 0; index < posted.size(); ++index)
        {
            EXPECT_EQ(index % 2 == 0 ? 265 : 255, posted[index].kind) << index;
            if (posted[index].kind == CallbackDescriptor::KindNoiseGateThreshold)
            {
                EXPECT_GE(posted[index].floatValue, 0.05F);
            }
        }
        recorder = std::make_shared<kltest::RecordingMediaPoster>();
        chain = std::make_unique<MicrophoneLevelChain>(
            recorder, [this] { return klmultimedia::MakeVoiceCaptureUnit(unit); });
    }
}

// Stopped, the chain leaves nothing running: the device is stopped, no tick
// posts any more and the device's clock thread has ended. Started again it
// runs again; a unit that does not start leaves it stopped.
TEST_F(MicrophoneLevelChainTest, StopLeavesNoThreadOrTimerBehind)
{
    device->SetMicrophoneTone(440, 0.5F);
    const std::size_t clocksBefore = ChainTestClockThreads();
    ASSERT_TRUE(chain->Start(klmultimedia::AudioDeviceIdentifier::DefaultInputDevice()));
    ASSERT_TRUE(kltest::WaitUntil([&] { return !recorder->Posted().empty(); }));
    chain->Stop();

    ASSERT_TRUE(chain->Start(klmultimedia::AudioDeviceIdentifier::DefaultInputDevice()));
    EXPECT_TRUE(chain->IsRunning());
    EXPECT_TRUE(kltest::WaitUntil([&] { return ChainTestClockThreads() == clocksBefore + 1; }));
    const auto posted = recorder->Posted().size();
    ASSERT_TRUE(kltest::WaitUntil([&] { return recorder->Posted().size() >= posted + 4; }));
    chain->Stop();
    EXPECT_FALSE(chain->IsRunning());
    EXPECT_EQ(nullptr, chain->GetNoiseGate());
    EXPECT_FALSE(device->IsRunning());
    const auto settled = recorder->Posted().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(settled, recorder->Posted().size());
    EXPECT_TRUE(kltest::WaitUntil([&] { return ChainTestClockThreads() == clocksBefore; }));

    MicrophoneLevelChain withoutUnit(recorder, [] { return nullptr; });
    EXPECT_FALSE(withoutUnit.Start(klmultimedia::AudioDeviceIdentifier::DefaultInputDevice()));
    EXPECT_FALSE(withoutUnit.IsRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(settled, recorder->Posted().size());
}

}  // namespace
