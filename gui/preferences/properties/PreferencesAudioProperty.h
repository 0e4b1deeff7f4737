#pragma once

#include <memory>
#include <string>

#include "gui/preferences/properties/PreferencesBaseProperty.h"

namespace klmultimedia
{
class AudioDevice;
}

// The audio device of one direction, edited by its name; its UID is
// stored. A stored UID that names no present device (or none stored) gives
// way to the default device, whose UID is written at once, so the property
// is not modified by it. Main thread.
class PreferencesAudioProperty : public PreferencesBaseProperty
{
public:
    PreferencesAudioProperty(std::wstring defaultsKey,
                             std::shared_ptr<klmultimedia::AudioDevice> audioDevice,
                             std::shared_ptr<KLUserDefaults> defaults = nullptr);

    void Reload() override;
    // Writes the UID of the edited name, then reads again.
    void Commit() override;
    bool IsModified() const override;
    bool IsEnforced() const override;

    const std::wstring& DefaultsKey() const { return m_defaultsKey; }
    const std::wstring& OriginalValue() const { return m_originalValue; }
    const std::wstring& PropertyValue() const { return m_propertyValue; }
    void SetPropertyValue(std::wstring name);
    const std::shared_ptr<klmultimedia::AudioDevice>& AudioDevice() const { return m_audioDevice; }

private:
    std::wstring m_defaultsKey;
    std::shared_ptr<klmultimedia::AudioDevice> m_audioDevice;
    std::wstring m_originalValue;
    std::wstring m_propertyValue;
};
