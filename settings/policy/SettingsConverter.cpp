#include "settings/policy/SettingsConverter.h"

#include "core/text/TextConversion.h"
#include "settings/store/SettingsKeys.h"

namespace klhelper
{

SettingsConverterBase::~SettingsConverterBase() = default;

void SettingsConverterBase::AddMapping(const std::string& policyName,
                                       const std::wstring& settingsKey)
{
    m_mapping[Utf8ToWString(policyName)] = settingsKey;
}

std::vector<ConvertedSetting> SettingsConverterBase::Convert(const std::wstring& policyName,
                                                             const PropertyValue& value,
                                                             const bool& enforce)
{
    const auto found = m_mapping.find(policyName);
    if (found == m_mapping.end())
    {
        return {};
    }
    return {ConvertedSetting{found->second, value, enforce}};
}

SettingsConverter::SettingsConverter()
{
    AddMapping(PolicyKeyTable::EnableLogging, BaseSettingsKeys::Logging);
}

}  // namespace klhelper
