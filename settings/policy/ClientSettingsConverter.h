#pragma once

#include "settings/policy/SettingsConverter.h"

namespace klclientbase
{

// The converter of the client settings: eight policy names that are renamed
// to their settings keys, and seven structured policies (small integers with
// a numbering of their own, and JSON texts) that become one or more settings.
//
// A policy whose value is of another kind than its policy expects, a JSON
// text that does not parse or is not an object, and values outside a
// policy's numbering are not handled (empty result); a wrong kind is logged.
// Nothing throws. Stateless after construction; any thread.
class ClientSettingsConverter : public klhelper::SettingsConverterBase
{
public:
    ClientSettingsConverter();

    std::vector<klhelper::ConvertedSetting> Convert(const std::wstring& policyName,
                                                    const klhelper::PropertyValue& value,
                                                    const bool& enforce) override;
};

}  // namespace klclientbase
