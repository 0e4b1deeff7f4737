#pragma once

#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
class ISettings;
}

namespace klshared
{

// The setting's list of texts; empty for a setting of another kind or none.
std::vector<std::wstring> GetStringListSetting(klhelper::ISettings& settings,
                                               const std::wstring& key);
// The setting's list of byte arrays; empty for another kind or none.
std::vector<klhelper::ByteArrayTuple> GetSettingVectorOfByteArray(klhelper::ISettings& settings,
                                                                  const std::wstring& key);
// Whether "MultiPwdMgmtPwdData" holds at least one additional password.
bool HasMultiPasswordData(klhelper::ISettings& settings);

}  // namespace klshared
