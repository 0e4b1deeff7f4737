#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/preferences/properties/PreferencesBaseProperty.h"
#include "settings/records/TQualitySettingsStruct.h"

// The display quality of one kind of session, edited as one quality record
// assembled from five defaults keys: the mode, the bits per pixel, the
// compression (the record's quality), whether hooks and whether aero are
// used. The record's other fields keep a new record's values. It is
// enforced as soon as one of the five keys is. Unlike the object kind it
// does not read its keys again when they change elsewhere: a pending edit
// stays. Main thread.
class PreferencesQualityProperty : public PreferencesBaseProperty
{
public:
    using Record = klshared::TQualitySettingsStruct;

    // The keys in this order; priority 50, no restart, no identifier.
    PreferencesQualityProperty(std::wstring qualityModeDefaultsKey,
                               std::wstring bitsPerPixelDefaultsKey,
                               std::wstring compressionDefaultsKey,
                               std::wstring useHooksDefaultsKey, std::wstring useAeroDefaultsKey,
                               std::shared_ptr<KLUserDefaults> defaults = nullptr);

    // Reads the five keys into a new record, the edited value; the value
    // read is a copy of it.
    void Reload() override;
    // Writes mode, bits per pixel, compression, aero and hooks, in that
    // order, then reads again.
    void Commit() override;
    bool IsModified() const override;
    // Asked in the order mode, bits per pixel, compression, hooks, aero.
    bool IsEnforced() const override;

    const Record& OriginalValue() const { return m_originalValue; }
    const Record& PropertyValue() const { return m_propertyValue; }
    void SetPropertyValue(const Record& value);
    // The edited record's mode alone (the mode menus change it so).
    void SetMode(std::uint32_t mode);

private:
    std::wstring m_qualityModeKey;
    std::wstring m_bitsPerPixelKey;
    std::wstring m_compressionKey;
    std::wstring m_useHooksKey;
    std::wstring m_useAeroKey;
    Record m_propertyValue;
    Record m_originalValue;
};
