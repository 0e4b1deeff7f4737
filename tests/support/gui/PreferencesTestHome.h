#pragma once

#include <memory>
#include <set>
#include <string>

#include "core/bytes/PropertyValue.h"
#include "gui/preferences/properties/PreferencesBaseProperty.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/video/HeadlessCameraHardware.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/PropertyHandler.h"
#include "settings/store/Settings.h"
#include "settings/store/SettingsDomainBase.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/support/SettingsTestHome.h"

namespace kltest
{

// The process's user defaults over settings of the test's own that know
// the options' keys with their registered defaults; keys enforced by a
// policy domain on request; the user an administrator or not; the stand-in
// audio devices and cameras at their start. Undone at the end.
class PreferencesTestHome
{
public:
    PreferencesTestHome()
    {
        using namespace klshared::UserSettingsKeys;
        Register(L"Security_Adminrights", false, 0x10);
        Register(L"Logging", true, 0x10);
        Register(L"OptionsPasswordAES", std::wstring(), 0x08);
        Register(L"OwningManagerAccountName", std::wstring(L"Example IT"), 0x08);
        Register(AudioConference_MainMode, 2, 0x02);
        Register(ConferenceSelection, 0, 0x02);
        Register(CustomConferenceText, std::wstring(), 0x08);
        Register(MultiMedia_NoiseGateThresholdV3, 50, 0x02);
        Register(MultiMedia_AudioAutoNoisegate, false, 0x10);
        Register(MultiMedia_RecordingDeviceMac, std::wstring(), 0x08);
        Register(MultiMedia_PlayDeviceMac, std::wstring(), 0x08);
        Register(MultiMedia_RemoteVideoQuality, 0, 0x02);
        Register(MultiMedia_VideoSrc_Mac, std::wstring(), 0x08);
        Register(L"Remote_QualityMode", 0, 0x02);
        Register(L"Remote_Colors", 8, 0x02);
        Register(L"Remote_Compression", 80, 0x02);
        Register(L"Remote_UseHooks", true, 0x10);
        Register(L"Remote_UseAeroGlass", false, 0x10);
        Register(L"TestNumber", 7, 0x02);
        Register(L"TestText", std::wstring(L"plain"), 0x08);
        const auto settings = m_settings;
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [settings] { return std::make_shared<Resolver>(settings); });
        ::KLUserDefaults::ResetKLUserDefaults();
        SetPreferencesAdministratorCheck([this] { return administrator; });
        klplatform::HeadlessAudioHardware::Standin().Restore();
        klplatform::HeadlessCameraHardware::Standin().Restore();
    }

    ~PreferencesTestHome()
    {
        SetPreferencesAdministratorCheck(nullptr);
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
        klplatform::HeadlessAudioHardware::Standin().Restore();
        klplatform::HeadlessCameraHardware::Standin().Restore();
    }

    PreferencesTestHome(const PreferencesTestHome&) = delete;
    PreferencesTestHome& operator=(const PreferencesTestHome&) = delete;

    std::shared_ptr<::KLUserDefaults> Defaults() const
    {
        return ::KLUserDefaults::GetKLUserDefaults();
    }

    // A policy holds the key at that value from now on; the enforced
    // handler announces it, as the settings' flag change does.
    void Enforce(const std::wstring& key, const klhelper::PropertyValue& value)
    {
        if (!m_policy)
        {
            m_policy = std::make_shared<klhelper::SettingsDomainBase>(
                klhelper::Enforced, "Policy", 1, klhelper::SettingsDomainUUID{});
            m_settings->GetPropertyHandler()->AddEnforcedDomain(m_policy);
        }
        m_policy->SetValue(key, value);
        Defaults()->Enforced().DidChangeValueForKey(key);
    }

    // Whether the user counts as an administrator.
    bool administrator = false;

private:
    class Resolver : public KLUserDefaultsSettingsResolving
    {
    public:
        explicit Resolver(std::shared_ptr<klhelper::Settings> settings)
            : m_resolved(std::move(settings))
        {
        }
        std::shared_ptr<klhelper::ISettings> SettingsForProperty(const std::wstring& key,
                                                                 std::uint64_t* type) override
        {
            if (!m_resolved->IsPropertyRegistered(key))
            {
                return nullptr;
            }
            if (type)
            {
                *type = m_resolved->GetPropertyFlags(key).ToUInt64();
            }
            return m_resolved;
        }
        std::set<std::wstring> KnownProperies() override
        {
            std::set<std::wstring> keys;
            m_resolved->ForEachProperty([&keys](const std::wstring& key, const auto&, const auto&)
                                        { keys.insert(key); },
                                        false);
            return keys;
        }

    private:
        std::shared_ptr<klhelper::Settings> m_resolved;
    };

    template <typename Value>
    void Register(const std::wstring& key, Value value, std::uint32_t type)
    {
        m_settings->RegisterProperty(key, value, 0x40000012, type);
    }

    SettingsTestHome m_home;
    std::shared_ptr<klhelper::Settings> m_settings = std::make_shared<klhelper::Settings>(
        klhelper::kUserSettingsKind, std::vector<std::shared_ptr<klhelper::ISettingsConverter>>());
    std::shared_ptr<klhelper::SettingsDomainBase> m_policy;
};

}  // namespace kltest
