#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/bytes/PropertyValue.h"

namespace klhelper
{

// One setting produced from a policy setting.
struct ConvertedSetting
{
    std::wstring key;
    PropertyValue value;
    bool enforce = false;
};

// Translates one policy setting (name, value, enforce flag) into settings;
// an empty result means the converter does not handle the name.
class ISettingsConverter
{
public:
    virtual ~ISettingsConverter() = default;
    virtual std::vector<ConvertedSetting> Convert(const std::wstring& policyName,
                                                  const PropertyValue& value,
                                                  const bool& enforce) = 0;
};

// A converter by an exact, case-sensitive map from policy name to settings
// key; the value and the flag pass unchanged.
class SettingsConverterBase : public ISettingsConverter
{
public:
    ~SettingsConverterBase() override;

    std::vector<ConvertedSetting> Convert(const std::wstring& policyName,
                                          const PropertyValue& value, const bool& enforce) override;

protected:
    // The policy name is UTF-8; a repeated name replaces the earlier mapping.
    void AddMapping(const std::string& policyName, const std::wstring& settingsKey);

private:
    std::map<std::wstring, std::wstring> m_mapping;
};

// The converter of the base settings: "EnableLogging" to "Logging".
class SettingsConverter : public SettingsConverterBase
{
public:
    SettingsConverter();
};

}  // namespace klhelper
