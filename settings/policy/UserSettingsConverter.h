#pragma once

#include "settings/policy/SettingsConverter.h"

namespace klshared
{

// Translates settings-policy entries into user settings: most policy names
// are renamed to one user setting with the value unchanged; nine carry a
// value (mostly a JSON text) that expands into several settings. Every
// produced entry keeps the policy entry's enforce flag.
//
// A JSON text that does not parse or is not an object yields no entries, so
// that a broken policy never enforces defaults; a value of another kind than
// the policy name takes is logged and yields no entries.
//
// Read-only after construction; Convert may run on several threads at once.
class UserSettingsConverter : public klhelper::SettingsConverterBase
{
public:
    UserSettingsConverter();
    ~UserSettingsConverter() override;

    std::vector<klhelper::ConvertedSetting> Convert(const std::wstring& policyName,
                                                    const klhelper::PropertyValue& value,
                                                    const bool& enforce) override;
};

}  // namespace klshared
