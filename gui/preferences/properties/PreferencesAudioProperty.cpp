#include "gui/preferences/properties/PreferencesAudioProperty.h"

#include "core/text/TextConversion.h"
#include "media/audio/devices/AudioDevice.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

PreferencesAudioProperty::PreferencesAudioProperty(
    std::wstring defaultsKey, std::shared_ptr<klmultimedia::AudioDevice> audioDevice,
    std::shared_ptr<KLUserDefaults> defaults)
    : PreferencesBaseProperty({}, kDefaultPriority, false, std::move(defaults)),
      m_defaultsKey(std::move(defaultsKey)),
      m_audioDevice(std::move(audioDevice))
{
    ObserveEnforcement(m_defaultsKey);
}

void PreferencesAudioProperty::Reload()
{
    const std::string stored =
        klhelper::WStringToUtf8(Defaults().StringForKey(m_defaultsKey).value_or(std::wstring()));
    std::wstring name = m_audioDevice->AudioDeviceNameForAudioDeviceUUID(stored);
    if (name.empty())
    {
        // No such device any more, or none stored: the default one, stored
        // at once so that it does not count as an edit.
        name = m_audioDevice->DefaultDeviceName();
        const std::string uuid = m_audioDevice->AudioDeviceUUIDForAudioDeviceName(name);
        if (!uuid.empty())
        {
            Defaults().SetObjectForKey(klhelper::PropertyValue(klhelper::Utf8ToWString(uuid)),
                                       m_defaultsKey);
        }
    }
    m_originalValue = name;
    m_propertyValue = name;
    Changed();
}

void PreferencesAudioProperty::Commit()
{
    const std::string uuid = m_audioDevice->AudioDeviceUUIDForAudioDeviceName(m_propertyValue);
    if (!uuid.empty())
    {
        Defaults().SetObjectForKey(klhelper::PropertyValue(klhelper::Utf8ToWString(uuid)),
                                   m_defaultsKey);
    }
    Reload();
}

bool PreferencesAudioProperty::IsModified() const
{
    return m_originalValue != m_propertyValue;
}

bool PreferencesAudioProperty::IsEnforced() const
{
    return Defaults().IsEnforcedForKey(m_defaultsKey);
}

void PreferencesAudioProperty::SetPropertyValue(std::wstring name)
{
    if (name == m_propertyValue)
    {
        return;
    }
    m_propertyValue = std::move(name);
    Changed();
}
