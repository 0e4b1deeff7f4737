#include "gui/preferences/properties/PreferencesVideoProperty.h"

#include "core/text/TextConversion.h"
#include "media/video/capture/CameraCapture.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

PreferencesVideoProperty::PreferencesVideoProperty(std::wstring defaultsKey,
                                                   std::shared_ptr<KLUserDefaults> defaults,
                                                   klplatform::CameraHardware* hardware)
    : PreferencesBaseProperty({}, kDefaultPriority, false, std::move(defaults)),
      m_defaultsKey(std::move(defaultsKey)),
      m_hardware(hardware)
{
    ObserveEnforcement(m_defaultsKey);
}

klplatform::CameraHardware& PreferencesVideoProperty::Hardware() const
{
    return m_hardware != nullptr ? *m_hardware : klplatform::CameraHardware::Instance();
}

void PreferencesVideoProperty::Reload()
{
    const std::string stored =
        klhelper::WStringToUtf8(Defaults().StringForKey(m_defaultsKey).value_or(std::wstring()));
    Device device = klmultimedia::CameraCapture::DeviceWithUniqueID(stored, Hardware());
    if (!device)
    {
        device = klmultimedia::CameraCapture::DefaultDevice(Hardware());
        if (device)
        {
            Defaults().SetObjectForKey(
                klhelper::PropertyValue(klhelper::Utf8ToWString(device->uniqueId)), m_defaultsKey);
        }
    }
    m_originalValue = device;
    m_propertyValue = device;
    Changed();
}

void PreferencesVideoProperty::Commit()
{
    if (m_propertyValue)
    {
        Defaults().SetObjectForKey(
            klhelper::PropertyValue(klhelper::Utf8ToWString(m_propertyValue->uniqueId)),
            m_defaultsKey);
    }
    Reload();
}

bool PreferencesVideoProperty::IsModified() const
{
    return !(m_originalValue == m_propertyValue);
}

bool PreferencesVideoProperty::IsEnforced() const
{
    return Defaults().IsEnforcedForKey(m_defaultsKey);
}

void PreferencesVideoProperty::SetPropertyValue(Device device)
{
    if (device == m_propertyValue)
    {
        return;
    }
    m_propertyValue = std::move(device);
    Changed();
}
