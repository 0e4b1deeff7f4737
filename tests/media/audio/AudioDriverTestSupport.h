#pragma once

#include <memory>
#include <string>

#include "platform/audio/HeadlessAudioHardware.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

// What the driver, hub and sink tests share: the user's device choice as the
// device model reads it, over the stand-in hardware as the machine starts.
namespace kltest
{

class AudioDeviceChoice
{
public:
    AudioDeviceChoice()
    {
        klshared::SetUserSettings(m_settings);
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
        Hardware().Restore();
    }
    ~AudioDeviceChoice()
    {
        Hardware().Restore();
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
    }
    AudioDeviceChoice(const AudioDeviceChoice&) = delete;
    AudioDeviceChoice& operator=(const AudioDeviceChoice&) = delete;

    static klplatform::HeadlessAudioHardware& Hardware()
    {
        return klplatform::HeadlessAudioHardware::Standin();
    }
    // What the audio preferences do when the user picks a device (a UID, or
    // the standard entry's "DefaultOutputDevice").
    void ChooseOutputDevice(const std::string& uid)
    {
        Choose(uid, klshared::UserSettingsKeys::MultiMedia_PlayDeviceMac);
    }
    void ChooseInputDevice(const std::string& uid)
    {
        Choose(uid, klshared::UserSettingsKeys::MultiMedia_RecordingDeviceMac);
    }

private:
    static void Choose(const std::string& uid, const std::wstring& key)
    {
        ::KLUserDefaults::GetKLUserDefaults()->SetObjectForKey(
            klhelper::PropertyValue(std::wstring(uid.begin(), uid.end())), key);
    }

    ScopedIpcEndpoint m_cleanup{nullptr};
    SettingsTestHome m_home;
    std::shared_ptr<TestUserSettings> m_settings = std::make_shared<TestUserSettings>();
};

}  // namespace kltest
