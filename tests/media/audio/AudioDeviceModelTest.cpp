#include "media/audio/devices/AudioDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/events/NotificationCenter.h"

#include "platform/audio/HeadlessAudioHardware.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/support/QueueExecutor.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klmultimedia::AudioDevice;
using klplatform::AudioDeviceInfo;
using klplatform::AudioDirection;
using klplatform::HeadlessAudioHardware;
using Entry = AudioDevice::Entry;

constexpr std::uint32_t kUsbMicrophoneId = 50;
constexpr const char* kUsbMicrophoneUid = "usb-microphone";

// The user settings behind the user defaults, the stand-in hardware as the
// machine starts, and a main thread whose work runs when the test says.
class AudioDeviceModelFixture : public ::testing::Test
{
protected:
    AudioDeviceModelFixture()
    {
        klshared::SetUserSettings(settings);
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
        hardware.Restore();
    }
    ~AudioDeviceModelFixture() override
    {
        hardware.Restore();
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
    }

    // What the audio preferences page does when the user picks a device.
    void StoreRecordingDevice(const std::string& uid)
    {
        ::KLUserDefaults::GetKLUserDefaults()->SetObjectForKey(
            klhelper::PropertyValue(std::wstring(uid.begin(), uid.end())),
            klshared::UserSettingsKeys::MultiMedia_RecordingDeviceMac);
    }
    void PlugInUsbMicrophone(std::vector<std::uint32_t> volumes = {0})
    {
        hardware.PlugIn({kUsbMicrophoneId, kUsbMicrophoneUid, "USB microphone", false, 1, 0},
                        std::move(volumes), false);
    }

    kltest::ScopedIpcEndpoint cleanup{nullptr};
    kltest::SettingsTestHome home;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    HeadlessAudioHardware& hardware = HeadlessAudioHardware::Standin();
    kltest::QueueExecutor mainThread;
};

TEST_F(AudioDeviceModelFixture, ListsTheStandardEntryFirstThenTheDevicesOfItsDirection)
{
    // Neither an aggregate nor a device without input streams is offered.
    hardware.PlugIn({60, "aggregate", "Aggregate", true, 2, 2}, {0}, false);
    hardware.PlugIn({61, "hdmi", "HDMI output", false, 0, 1}, {0}, false);
    const struct
    {
        AudioDevice::Scope scope;
        std::vector<Entry> devices;
        std::wstring standardName;
    } cases[] = {
        {AudioDevice::Scope::Input,
         {{"DefaultInputDevice", L"IDS_STANDARD_RECORDING_DEV",
           HeadlessAudioHardware::kMicrophoneId},
          {HeadlessAudioHardware::kMicrophoneUid, L"Stand-in microphone",
           HeadlessAudioHardware::kMicrophoneId}},
         L"IDS_STANDARD_RECORDING_DEV"},
        {AudioDevice::Scope::Output,
         {{"DefaultOutputDevice", L"IDS_STANDARD_PLAYBACK_DEV", HeadlessAudioHardware::kSpeakerId},
          {HeadlessAudioHardware::kSpeakerUid, L"Stand-in speaker",
           HeadlessAudioHardware::kSpeakerId},
          {"hdmi", L"HDMI output", 61}},
         L"IDS_STANDARD_PLAYBACK_DEV"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.standardName);
        const auto device = c.scope == AudioDevice::Scope::Input
                                ? AudioDevice::CurrentInputDevice()
                                : AudioDevice::CurrentOutputDevice();
        ASSERT_TRUE(device->GetDevices());
        EXPECT_EQ(c.devices, *device->GetDevices());
        // No stored value: the standard entry, named by its text.
        EXPECT_EQ(c.devices[0].deviceUUID, device->GetSelectedDeviceUUID());
        EXPECT_EQ(c.standardName, device->GetSelectedDeviceName());
        EXPECT_EQ(c.devices[0].audioDeviceID, device->GetSelectedDeviceID());
        EXPECT_EQ(0.0F, device->GetSelectedDeviceLevel());
    }

    // A list that cannot be read leaves nothing to select.
    hardware.SetListUnreadable(true);
    const auto device = AudioDevice::CurrentInputDevice();
    EXPECT_FALSE(device->GetDevices());
    EXPECT_TRUE(device->GetDeviceNames().empty());
    EXPECT_EQ("", device->GetSelectedDeviceUUID());
    EXPECT_EQ(0u, device->GetSelectedDeviceID());
}

TEST_F(AudioDeviceModelFixture, SelectionIsTheStoredDeviceOrTheStandardEntry)
{
    PlugInUsbMicrophone();
    const struct
    {
        const char* stored;
        const char* selected;
    } cases[] = {
        {kUsbMicrophoneUid, kUsbMicrophoneUid},
        // The current default's own UID finds the standard entry first.
        {HeadlessAudioHardware::kMicrophoneUid, "DefaultInputDevice"},
        {"unplugged-long-ago", "DefaultInputDevice"},
        {"DefaultInputDevice", "DefaultInputDevice"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        StoreRecordingDevice(c.stored);
        EXPECT_EQ(c.selected, AudioDevice::CurrentInputDevice()->GetSelectedDeviceUUID());
    }

    // A living instance follows the stored value as it changes.
    const auto device = AudioDevice::InputDevice(mainThread.Executor());
    std::vector<std::string> changes;
    device->AddObserver([&](const std::string& property) { changes.push_back(property); });
    StoreRecordingDevice(kUsbMicrophoneUid);
    EXPECT_EQ(kUsbMicrophoneUid, device->GetSelectedDeviceUUID());
    EXPECT_EQ(L"USB microphone", device->GetSelectedDeviceName());
    EXPECT_EQ(kUsbMicrophoneId, device->GetListenedDeviceID());
    EXPECT_NE(changes.end(), std::find(changes.begin(), changes.end(), "selectedDeviceUUID"));

    // Unplugged: the list reloads on the main thread and the selection
    // falls back; plugged in again, it stays on the standard entry until
    // the stored value changes again.
    hardware.Unplug(kUsbMicrophoneId);
    EXPECT_EQ(kUsbMicrophoneUid, device->GetSelectedDeviceUUID());
    mainThread.RunAll();
    EXPECT_EQ("DefaultInputDevice", device->GetSelectedDeviceUUID());
    PlugInUsbMicrophone();
    mainThread.RunAll();
    EXPECT_EQ(3u, device->GetDevices()->size());
    EXPECT_EQ("DefaultInputDevice", device->GetSelectedDeviceUUID());
    StoreRecordingDevice("DefaultInputDevice");
    StoreRecordingDevice(kUsbMicrophoneUid);
    EXPECT_EQ(kUsbMicrophoneUid, device->GetSelectedDeviceUUID());

    // The selection is the user's: the model never writes it.
    device->SetSelectedDeviceName(L"IDS_STANDARD_RECORDING_DEV");
    EXPECT_EQ("DefaultInputDevice", device->GetSelectedDeviceUUID());
    EXPECT_EQ(std::wstring(L"usb-microphone"),
              ::KLUserDefaults::GetKLUserDefaults()
                  ->StringForKey(klshared::UserSettingsKeys::MultiMedia_RecordingDeviceMac)
                  .value_or(L""));
}

TEST_F(AudioDeviceModelFixture, StandardEntryFollowsTheSystemDefault)
{
    PlugInUsbMicrophone();
    hardware.SetVolume(kUsbMicrophoneId, AudioDirection::Input, 0, 0.3F);
    const auto device = AudioDevice::InputDevice(mainThread.Executor());
    ASSERT_EQ("DefaultInputDevice", device->GetSelectedDeviceUUID());
    EXPECT_EQ(HeadlessAudioHardware::kMicrophoneId, device->GetListenedDeviceID());
    EXPECT_FLOAT_EQ(1.0F, device->GetSelectedDeviceVolume());

    hardware.SetDefaultDevice(AudioDirection::Input, kUsbMicrophoneId);
    EXPECT_EQ(HeadlessAudioHardware::kMicrophoneId,
              device->GetListenedDeviceID());  // on the main thread
    mainThread.RunAll();
    EXPECT_EQ("DefaultInputDevice", device->GetSelectedDeviceUUID());
    EXPECT_EQ(kUsbMicrophoneId, device->GetSelectedDeviceID());
    EXPECT_EQ(kUsbMicrophoneId, device->GetListenedDeviceID());
    EXPECT_FLOAT_EQ(0.3F, device->GetSelectedDeviceVolume());
    EXPECT_EQ(kUsbMicrophoneId, (*device->GetDevices())[0].audioDeviceID);

    // A device the user chose stays chosen when the default moves; a
    // current-device instance listens to nothing and keeps what it read.
    hardware.SetDefaultDevice(AudioDirection::Input, HeadlessAudioHardware::kMicrophoneId);
    mainThread.RunAll();
    EXPECT_EQ(HeadlessAudioHardware::kMicrophoneId, device->GetListenedDeviceID());
    const auto current = AudioDevice::CurrentInputDevice();
    StoreRecordingDevice(kUsbMicrophoneUid);
    ASSERT_EQ(kUsbMicrophoneUid, device->GetSelectedDeviceUUID());
    hardware.SetDefaultDevice(AudioDirection::Input, kUsbMicrophoneId);
    mainThread.RunAll();
    EXPECT_EQ(kUsbMicrophoneUid, device->GetSelectedDeviceUUID());
    EXPECT_EQ(kUsbMicrophoneId, device->GetListenedDeviceID());
    EXPECT_EQ(HeadlessAudioHardware::kMicrophoneId, (*current->GetDevices())[0].audioDeviceID);
}

TEST_F(AudioDeviceModelFixture, VolumeAndMuteFollowTheHardwareBothWays)
{
    // Only channel volumes, 0.4 and 0.7: the larger is the device's volume.
    PlugInUsbMicrophone({1, 2});
    hardware.SetVolume(kUsbMicrophoneId, AudioDirection::Input, 1, 0.4F);
    hardware.SetVolume(kUsbMicrophoneId, AudioDirection::Input, 2, 0.7F);
    StoreRecordingDevice(kUsbMicrophoneUid);
    const auto input = AudioDevice::InputDevice(mainThread.Executor());
    EXPECT_FLOAT_EQ(0.7F, input->GetSelectedDeviceVolume());
    float one = 0;
    float two = 0;
    ASSERT_TRUE(hardware.GetVolume(kUsbMicrophoneId, AudioDirection::Input, 1, one));
    EXPECT_FLOAT_EQ(0.4F, one);

    int writes = 0;
    const auto token =
        hardware.AddListener([&](auto change, auto, auto, auto)
                             { writes += change == klplatform::AudioHardware::Change::Volume; });
    input->SetSelectedDeviceVolume(0.5F);
    hardware.GetVolume(kUsbMicrophoneId, AudioDirection::Input, 1, one);
    hardware.GetVolume(kUsbMicrophoneId, AudioDirection::Input, 2, two);
    EXPECT_FLOAT_EQ(0.5F, one);
    EXPECT_FLOAT_EQ(0.5F, two);
    EXPECT_EQ(2, writes);
    input->SetSelectedDeviceVolume(0.5F + 1e-8F);
    EXPECT_EQ(2, writes);

    // A change at the device shows in the model.
    hardware.SetVolume(kUsbMicrophoneId, AudioDirection::Input, 2, 0.9F);
    EXPECT_FLOAT_EQ(0.9F, input->GetSelectedDeviceVolume());
    hardware.RemoveListener(token);

    // Muting an input changes the property only; an output's mute is the device's.
    input->SetSelectedDeviceVolumeMute(true);
    EXPECT_TRUE(input->GetSelectedDeviceVolumeMute());
    const auto output = AudioDevice::OutputDevice(mainThread.Executor());
    EXPECT_FALSE(output->GetSelectedDeviceVolumeMute());
    output->SetSelectedDeviceVolumeMute(true);
    bool mute = false;
    ASSERT_TRUE(hardware.GetMute(HeadlessAudioHardware::kSpeakerId, AudioDirection::Output, mute));
    EXPECT_TRUE(mute);
    hardware.SetMute(HeadlessAudioHardware::kSpeakerId, AudioDirection::Output, false);
    EXPECT_FALSE(output->GetSelectedDeviceVolumeMute());
    output->SetSelectedDeviceVolume(0.25F);
    float master = 0;
    hardware.GetVolume(HeadlessAudioHardware::kSpeakerId, AudioDirection::Output, 0, master);
    EXPECT_FLOAT_EQ(0.25F, master);

    output->InputLevelChanged(0.6F);
    EXPECT_FLOAT_EQ(0.6F, output->GetSelectedDeviceLevel());
    EXPECT_STREQ("AudioDeviceOutputLevelChangedNotification", output->GetLevelNotificationName());
    EXPECT_STREQ("AudioDeviceInputLevelChangedNotification", input->GetLevelNotificationName());
}

// Each model takes the level notification of its direction, from any
// poster and on the poster's thread: a float under the level key sets its
// level and tells its observers; the other direction's notification, one
// without the key or with a value of another type changes nothing; once
// the model is gone a notification reaches nothing.
TEST_F(AudioDeviceModelFixture, LevelsFollowTheNotificationsOfTheirDirection)
{
    auto& center = klgui::NotificationCenter::DefaultCenter();
    auto input = AudioDevice::InputDevice(mainThread.Executor());
    auto output = AudioDevice::OutputDevice(mainThread.Executor());
    std::vector<std::string> inputChanges;
    input->AddObserver([&](const std::string& property) { inputChanges.push_back(property); });

    struct Posted
    {
        const char* name;
        klgui::NotificationUserInfo userInfo;
        float input;
        float output;
    };
    const Posted cases[] = {
        {AudioDevice::kInputLevelNotification, {{AudioDevice::kLevelKey, 0.5F}}, 0.5F, 0.0F},
        {AudioDevice::kOutputLevelNotification, {{AudioDevice::kLevelKey, 0.25F}}, 0.5F, 0.25F},
        {AudioDevice::kInputLevelNotification, {}, 0.5F, 0.25F},
        {AudioDevice::kInputLevelNotification, {{AudioDevice::kLevelKey, 0.9}}, 0.5F, 0.25F},
        {AudioDevice::kInputLevelNotification, {{"level", 0.9F}}, 0.5F, 0.25F},
        {AudioDevice::kInputLevelNotification, {{AudioDevice::kLevelKey, 0.0F}}, 0.0F, 0.25F},
    };
    for (const Posted& posted : cases)
    {
        center.Post(posted.name, posted.userInfo);
        EXPECT_FLOAT_EQ(posted.input, input->GetSelectedDeviceLevel()) << posted.name;
        EXPECT_FLOAT_EQ(posted.output, output->GetSelectedDeviceLevel()) << posted.name;
    }
    EXPECT_EQ(2, std::count(inputChanges.begin(), inputChanges.end(), "selectedDeviceLevel"));

    // The voice receiver posts the output level on its own thread.
    std::thread receiver(
        [&center] {
            center.Post(AudioDevice::kOutputLevelNotification, {{AudioDevice::kLevelKey, 0.75F}});
        });
    receiver.join();
    EXPECT_FLOAT_EQ(0.75F, output->GetSelectedDeviceLevel());

    input.reset();
    output.reset();
    center.Post(AudioDevice::kInputLevelNotification, {{AudioDevice::kLevelKey, 0.5F}});
    center.Post(AudioDevice::kOutputLevelNotification, {{AudioDevice::kLevelKey, 0.5F}});
}

// The selected speaker unplugged: the model falls back to the standard
// entry and reads the mute of the device it listens to now.
TEST_F(AudioDeviceModelFixture, MuteIsReadFromTheDeviceThatReplacesAnUnpluggedOne)
{
    constexpr std::uint32_t kUsbSpeakerId = 51;
    hardware.PlugIn({kUsbSpeakerId, "usb-speaker", "USB speaker", false, 0, 1}, {0}, true);
    hardware.SetMute(kUsbSpeakerId, AudioDirection::Output, false);
    hardware.SetMute(HeadlessAudioHardware::kSpeakerId, AudioDirection::Output, true);
    ::KLUserDefaults::GetKLUserDefaults()->SetObjectForKey(
        klhelper::PropertyValue(std::wstring(L"usb-speaker")),
        klshared::UserSettingsKeys::MultiMedia_PlayDeviceMac);
    const auto output = AudioDevice::OutputDevice(mainThread.Executor());
    ASSERT_EQ(kUsbSpeakerId, output->GetListenedDeviceID());
    EXPECT_FALSE(output->GetSelectedDeviceVolumeMute());

    hardware.Unplug(kUsbSpeakerId);
    mainThread.RunAll();
    ASSERT_EQ(HeadlessAudioHardware::kSpeakerId, output->GetListenedDeviceID());
    EXPECT_TRUE(output->GetSelectedDeviceVolumeMute());
}

}  // namespace
