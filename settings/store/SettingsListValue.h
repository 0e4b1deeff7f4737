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

// The setting's list of byte arrays when its value is of that kind; empty
// for a setting of another kind or an unregistered key. Any thread.
std::vector<klhelper::ByteArrayTuple> GetSettingVectorOfByteArray(klhelper::ISettings& settings,
                                                                  const std::wstring& key);

}  // namespace klshared
