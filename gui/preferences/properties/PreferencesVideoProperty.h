#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gui/preferences/properties/PreferencesBaseProperty.h"
#include "platform/video/CameraHardware.h"

// The camera, edited as a device; its unique ID is stored. A stored ID of
// no present camera gives way to the default one, whose ID is written at
// once; without a camera the property holds none and is not modified.
// Main thread.
class PreferencesVideoProperty : public PreferencesBaseProperty
{
public:
    using Device = std::optional<klplatform::CameraDeviceInfo>;

    // `hardware` null: the machine's cameras.
    explicit PreferencesVideoProperty(std::wstring defaultsKey,
                                      std::shared_ptr<KLUserDefaults> defaults = nullptr,
                                      klplatform::CameraHardware* hardware = nullptr);

    void Reload() override;
    // Writes the edited device's unique ID (nothing without one), then
    // reads again.
    void Commit() override;
    bool IsModified() const override;
    bool IsEnforced() const override;

    const std::wstring& DefaultsKey() const { return m_defaultsKey; }
    const Device& OriginalValue() const { return m_originalValue; }
    const Device& PropertyValue() const { return m_propertyValue; }
    void SetPropertyValue(Device device);

private:
    klplatform::CameraHardware& Hardware() const;

    std::wstring m_defaultsKey;
    klplatform::CameraHardware* m_hardware;
    Device m_originalValue;
    Device m_propertyValue;
};
