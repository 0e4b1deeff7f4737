#include "gui/widgets/audio/AudioWindowController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "app/events/NotificationCenter.h"
#include "core/text/LocalisedText.h"
#include "core/text/TextConversion.h"
#include "media/audio/CMediaCallbackHandle.h"
#include "media/audio/CMediaManager.h"
#include "media/audio/capture/VoiceCaptureUnit.h"
#include "media/audio/devices/AudioDevice.h"
#include "media/audio/devices/KLAudioUnit.h"
#include "media/voip/sender/VoiceSender.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/audio/HeadlessVoiceDevice.h"
#include "platform/audio/pulse/SoundServerChoice.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klgui
{
namespace
{

using klmultimedia::CallbackDescriptor;
using klplatform::HeadlessAudioHardware;

constexpr std::uint32_t kAudioWindowUsbId = 50;
constexpr std::uint32_t kAudioWindowTwinId = 51;

// The standard entries' names as this process's resources give them.
std::string StandardEntryName(const wchar_t* text)
{
    return klhelper::WStringToUtf8(klhelper::LocalisedText(text));
}

// A home with user settings behind the user defaults, the stand-in hardware
// as the machine starts, a main thread of the test's own that the media
// manager posts to, and the stand-in microphone on its real-time clock
// playing a tone behind a voice unit of the test's.
class AudioWindowControllerTest : public ::testing::Test
{
protected:
    AudioWindowControllerTest()
    {
        klshared::SetUserSettings(settings);
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
        hardware.Restore();
        SetMainThreadCall(main.call);
        device->SetMicrophoneTone(440, 0.5F);
    }
    ~AudioWindowControllerTest() override
    {
        // The window's models and chain go before what they stand on.
        controller.reset();
        // Posted work that holds the manager or the window runs out.
        RunLoop(std::chrono::milliseconds(20));
        SetMainThreadCall(nullptr);
        hardware.Restore();
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
        klshared::SetUserSettings(nullptr);
    }

    AudioWindowServices Services()
    {
        AudioWindowServices services;
        services.post = [loop = main.loop.get()](std::function<void()> work)
        { loop->Post(std::move(work)); };
        services.mediaManager = [] { return klmultimedia::CMediaManager::GetInstance(); };
        // A sender of its own over the stand-in device, as the process's
        // voice manager makes one; device choices reach the last one made.
        services.voiceSender = [this]
        {
            klmultimedia::VoiceSenderEnvironment environment;
            environment.unit = [unit = unit] { return klmultimedia::MakeVoiceCaptureUnit(unit); };
            auto sender = klmultimedia::VoiceSender::Create(environment);
            lastSender = sender;
            return sender;
        };
        services.selectDevices = [this](const klmultimedia::AudioDeviceIdentifier& input,
                                        const klmultimedia::AudioDeviceIdentifier& output)
        {
            chosenDevices.emplace_back(input.Text(), output.Text());
            if (const auto sender = lastSender.lock())
            {
                sender->SetAudioDevices(input, output);
            }
        };
        return services;
    }

    void RunLoop(std::chrono::milliseconds time)
    {
        main.loop->PostDelayed(time, [this] { main.loop->Stop(); });
        main.loop->Run();
    }

    // The printed line of that name ("Name: value") of the shown window.
    std::string Line(const std::string& name)
    {
        const auto window = klplatform::HeadlessWindow::Find(AudioWindowController::kTitle);
        if (!window || !window->IsVisible())
        {
            return "(not shown)";
        }
        testing::internal::CaptureStdout();
        window->Print();
        const std::string printed = testing::internal::GetCapturedStdout();
        const std::string start = "  " + name + ": ";
        for (std::size_t at = printed.find(start); at != std::string::npos;
             at = printed.find(start, at + 1))
        {
            if (at == 0 || printed[at - 1] == '\n')
            {
                const std::size_t end = printed.find('\n', at);
                return printed.substr(at + start.size(), end - at - start.size());
            }
        }
        return "(no line " + name + " in:\n" + printed + ")";
    }

    // Turns the loop until the stand-in device runs or stops (the sender
    // starts and ends its capture on its own thread).
    bool DeviceRunsWithin(bool running)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (device->IsRunning() != running || (!running && !lastSender.expired()))
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                return false;
            }
            RunLoop(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Turns the loop until the line shows `value` (or a while has passed).
    bool ShowsWithin(const std::string& name, const std::function<bool(const std::string&)>& value)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!value(Line(name)))
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                return false;
            }
            RunLoop(std::chrono::milliseconds(20));
        }
        return true;
    }

    static int Percent(const std::string& line)
    {
        return line.empty() || line.back() != '%' ? -1 : std::stoi(line);
    }

    static std::string StoredRecordingDevice()
    {
        return klhelper::WStringToUtf8(
            ::KLUserDefaults::GetKLUserDefaults()
                ->StringForKey(klshared::UserSettingsKeys::MultiMedia_RecordingDeviceMac)
                .value_or(L"(none)"));
    }

    kltest::ScopedIpcEndpoint cleanup{nullptr};
    kltest::SettingsTestHome home;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    HeadlessAudioHardware& hardware = HeadlessAudioHardware::Standin();
    kltest::MainThreadTestLoop main;
    std::shared_ptr<klplatform::HeadlessVoiceDevice> device =
        std::make_shared<klplatform::HeadlessVoiceDevice>();
    std::shared_ptr<klmultimedia::KLAudioUnit> unit =
        std::make_shared<klmultimedia::KLAudioUnit>(device);
    std::weak_ptr<klmultimedia::VoiceSender> lastSender;
    std::vector<std::pair<std::string, std::string>> chosenDevices;
    std::shared_ptr<AudioWindowController> controller;
};

// The window lists each direction's devices, the standard entry first, with
// the chosen one; a `set` line chooses a device by its name through the
// model, and the choice lands in the user defaults, where the model reads it
// (the default device's own entry is the standard entry). The pop-ups follow
// what changes elsewhere: a device unplugged, a selection stored by another,
// a device list that cannot be read.
TEST_F(AudioWindowControllerTest, ItListsTheDevicesAndAChoiceLandsInTheUserDefaults)
{
    hardware.PlugIn({kAudioWindowUsbId, "usb-microphone", "USB microphone", false, 1, 0}, {0},
                    false);
    controller = AudioWindowController::Create(Services());
    controller->ShowWindow();
    const std::string standardInput = StandardEntryName(L"IDS_STANDARD_RECORDING_DEV");
    const std::string standardOutput = StandardEntryName(L"IDS_STANDARD_PLAYBACK_DEV");
    const std::string microphones =
        " \xe2\x96\xbe; devices: " + standardInput + ", Stand-in microphone, USB microphone";
    EXPECT_EQ(standardInput + microphones, Line("Microphone"));
    EXPECT_EQ(standardOutput + " \xe2\x96\xbe; devices: " + standardOutput + ", Stand-in speaker",
              Line("Speaker"));

    struct Choice
    {
        std::string line;
        bool acted;
        std::string shown;
        std::string stored;
    };
    const std::vector<Choice> choices = {
        {"set Audio Microphone USB microphone", true, "USB microphone", "usb-microphone"},
        {"set Audio Microphone Headset", false, "USB microphone", "usb-microphone"},
        {"set Audio Microphone " + standardInput, true, standardInput, "DefaultInputDevice"},
        {"set Audio Microphone Stand-in microphone", true, standardInput, "kl-standin-microphone"},
    };
    for (const Choice& choice : choices)
    {
        SCOPED_TRACE(choice.line);
        EXPECT_EQ(choice.acted,
                  static_cast<bool>(klplatform::HandleWindowCommandLine(choice.line)));
        RunLoop(std::chrono::milliseconds(10));
        EXPECT_EQ(choice.shown + microphones, Line("Microphone"));
        EXPECT_EQ(choice.stored, StoredRecordingDevice());
    }
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("set Audio Speaker Stand-in speaker"));
    EXPECT_EQ(L"kl-standin-speaker",
              ::KLUserDefaults::GetKLUserDefaults()
                  ->StringForKey(klshared::UserSettingsKeys::MultiMedia_PlayDeviceMac)
                  .value_or(L""));
    // Each choice went to the process's audio, both directions at once (the
    // standard entry stands for the current default device).
    ASSERT_EQ(chosenDevices.size(), 4u);
    EXPECT_EQ(chosenDevices.front(),
              std::make_pair(std::string("usb-microphone"), std::string("DefaultOutputDevice")));
    EXPECT_EQ(chosenDevices.back(), std::make_pair(std::string("DefaultInputDevice"),
                                                   std::string("DefaultOutputDevice")));

    // Chosen elsewhere, then unplugged: the pop-up follows both.
    ::KLUserDefaults::GetKLUserDefaults()->SetObjectForKey(
        klhelper::PropertyValue(std::wstring(L"usb-microphone")),
        klshared::UserSettingsKeys::MultiMedia_RecordingDeviceMac);
    EXPECT_TRUE(ShowsWithin("Microphone", [&](const std::string& line)
                            { return line == "USB microphone" + microphones; }));
    hardware.Unplug(kAudioWindowUsbId);
    EXPECT_TRUE(ShowsWithin("Microphone",
                            [&](const std::string& line)
                            {
                                return line == standardInput +
                                                   " \xe2\x96\xbe; devices: " + standardInput +
                                                   ", Stand-in microphone";
                            }));

    // A list that cannot be read offers nothing to choose.
    hardware.SetListUnreadable(true);
    hardware.PlugIn({kAudioWindowUsbId, "usb-microphone", "USB microphone", false, 1, 0}, {0},
                    false);
    EXPECT_TRUE(ShowsWithin("Microphone", [](const std::string& line)
                            { return line == "(none) \xe2\x96\xbe; devices: none"; }));
    EXPECT_FALSE(klplatform::HandleWindowCommandLine("set Audio Microphone USB microphone"));
    hardware.SetListUnreadable(false);
}

// While the window is shown the stand-in tone's level rises on the meter,
// and the threshold follows the chain's event 265; the speaker's
// meter shows the output level its model has. Closed, the window stops the
// microphone: the device stops and no level is posted any more; shown
// again, it measures again.
TEST_F(AudioWindowControllerTest, TheMicrophoneLevelRisesWhileShownAndStopsWhenClosed)
{
    const auto manager = klmultimedia::CMediaManager::GetInstance();
    std::vector<int> inputLevels;
    klmultimedia::CMediaCallbackHandle levels(manager);
    levels.SetCallback(
        [&inputLevels](const CallbackDescriptor& descriptor)
        {
            if (descriptor.kind == CallbackDescriptor::KindInputLevel)
            {
                inputLevels.push_back(static_cast<int>(descriptor.floatValue * 100));
            }
        });

    controller = AudioWindowController::Create(Services());
    EXPECT_FALSE(controller->IsMeasuring());
    controller->ShowWindow();
    EXPECT_TRUE(controller->IsMeasuring());
    EXPECT_EQ("0%", Line("Microphone level"));
    EXPECT_TRUE(DeviceRunsWithin(true));
    // 20 × log10(2 × 0.5 × 32767 / π) dB of the meter: 83 % on its scale.
    EXPECT_TRUE(ShowsWithin("Microphone level", [](const std::string& line)
                            { return Percent(line) >= 81 && Percent(line) <= 85; }))
        << Line("Microphone level");
    EXPECT_TRUE(
        ShowsWithin("Threshold", [](const std::string& line) { return Percent(line) >= 5; }))
        << Line("Threshold");

    // The output level from the voice receiver's thread.
    EXPECT_EQ("0%", Line("Speaker level"));
    std::thread receiver(
        []
        {
            klgui::NotificationCenter::DefaultCenter().Post(
                klmultimedia::AudioDevice::kOutputLevelNotification,
                {{klmultimedia::AudioDevice::kLevelKey, 0.3F}});
        });
    receiver.join();
    EXPECT_TRUE(
        ShowsWithin("Speaker level", [](const std::string& line) { return line == "30%"; }));

    EXPECT_TRUE(klplatform::HandleWindowCommandLine("close Audio"));
    EXPECT_FALSE(controller->IsMeasuring());
    EXPECT_TRUE(DeviceRunsWithin(false));
    RunLoop(std::chrono::milliseconds(50));
    const std::size_t posted = inputLevels.size();
    RunLoop(std::chrono::milliseconds(300));
    EXPECT_EQ(posted, inputLevels.size());

    controller->ShowWindow();
    EXPECT_TRUE(controller->IsMeasuring());
    EXPECT_TRUE(DeviceRunsWithin(true));
    RunLoop(std::chrono::milliseconds(300));
    EXPECT_GT(inputLevels.size(), posted);
}

// Two devices of one name: the one chosen is the one stored, by its place in
// the pop-up, not the first of that name.
TEST_F(AudioWindowControllerTest, OfTwoDevicesWithOneNameTheChosenOneIsKept)
{
    hardware.PlugIn({kAudioWindowUsbId, "usb-left", "USB microphone", false, 1, 0}, {0}, false);
    hardware.PlugIn({kAudioWindowTwinId, "usb-right", "USB microphone", false, 1, 0}, {0}, false);
    controller = AudioWindowController::Create(Services());
    controller->ShowWindow();
    const auto window = klplatform::HeadlessWindow::Find(AudioWindowController::kTitle);
    ASSERT_NE(nullptr, window);
    const auto popUp = klplatform::FindPopUp(window->GetContentView(), "Microphone");
    ASSERT_NE(nullptr, popUp);
    ASSERT_EQ(4U, popUp->GetItems().size());
    for (const auto& chosen : {std::pair<int, std::string>{3, "usb-right"}, {2, "usb-left"}})
    {
        const int index = chosen.first;
        const std::string& uid = chosen.second;
        SCOPED_TRACE(uid);
        klplatform::ViewAction choose;
        choose.kind = klplatform::ViewAction::Kind::Choose;
        choose.index = index;
        EXPECT_TRUE(window->ActOnView(popUp->GetID(), choose));
        RunLoop(std::chrono::milliseconds(10));
        EXPECT_EQ(uid, StoredRecordingDevice());
        EXPECT_EQ(index, popUp->GetSelected());
    }
}

// While the stand-in devices are in use the window says why, in the words of
// the process's choice (this test binary chose them); with the machine's own
// devices it shows no such line.
TEST_F(AudioWindowControllerTest, TheStandInDevicesInUseAreSaidBelowTheLevels)
{
    const std::string chosen = klplatform::StandInAudioReason();
    EXPECT_EQ("The stand-in microphone and speaker are in use, as chosen", chosen);
    for (const std::string& reason : {chosen, std::string()})
    {
        SCOPED_TRACE(reason);
        AudioWindowServices services = Services();
        services.standInReason = [reason] { return reason; };
        controller = AudioWindowController::Create(services);
        controller->ShowWindow();
        EXPECT_EQ(reason.empty() ? "(no line" : reason,
                  Line("Stand-in devices").substr(0, reason.empty() ? 8 : std::string::npos));
        controller->Close();
        controller.reset();
        RunLoop(std::chrono::milliseconds(10));
    }
}

// The threshold shows event 265 from any producer, in the percent the
// desktop's meter shows; a window whose microphone does not start measures
// nothing that could replace it.
TEST_F(AudioWindowControllerTest, TheThresholdShowsADispatchedEvent)
{
    AudioWindowServices services = Services();
    services.voiceSender = [] { return nullptr; };
    controller = AudioWindowController::Create(services);
    controller->ShowWindow();
    EXPECT_FALSE(controller->IsMeasuring());
    const auto manager = klmultimedia::CMediaManager::GetInstance();
    for (const auto& dispatched :
         {std::pair<float, std::string>{0.4F, "40%"}, {0.57F, "57%"}, {0.29F, "29%"}})
    {
        const std::string& shown = dispatched.second;
        SCOPED_TRACE(shown);
        manager->DispatchCallback(
            {CallbackDescriptor::KindNoiseGateThreshold, dispatched.first, 0, nullptr});
        EXPECT_TRUE(
            ShowsWithin("Threshold", [&](const std::string& line) { return line == shown; }))
            << Line("Threshold");
    }
}

// A level posted on another thread reaches the window only on the main
// thread: released there while the poster's thread is still handing the
// level on, the window goes at once, on the main thread.
TEST_F(AudioWindowControllerTest, AWindowReleasedWhileALevelIsHandedOnGoesOnTheMainThread)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    std::promise<void> handing;
    std::promise<void> released;
    std::shared_future<void> releasedNow = released.get_future().share();
    bool first = true;
    AudioWindowServices services = Services();
    services.voiceSender = [] { return nullptr; };
    services.post = [inner = services.post, mainThread, &handing, releasedNow,
                     &first](std::function<void()> work)
    {
        if (std::this_thread::get_id() != mainThread && first)
        {
            first = false;
            handing.set_value();
            releasedNow.wait_for(std::chrono::seconds(5));
        }
        inner(std::move(work));
    };
    controller = AudioWindowController::Create(services);
    const std::weak_ptr<AudioWindowController> weak = controller;
    std::thread receiver(
        []
        {
            klgui::NotificationCenter::DefaultCenter().Post(
                klmultimedia::AudioDevice::kOutputLevelNotification,
                {{klmultimedia::AudioDevice::kLevelKey, 0.3F}});
        });
    ASSERT_EQ(std::future_status::ready, handing.get_future().wait_for(std::chrono::seconds(5)));
    controller.reset();
    EXPECT_TRUE(weak.expired());
    released.set_value();
    receiver.join();
    RunLoop(std::chrono::milliseconds(10));
}

}  // namespace
}  // namespace klgui
