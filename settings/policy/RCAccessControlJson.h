#pragma once

#include <string>

#include "settings/records/RCAccessControl.h"

namespace klclientbase
{

// Fills an incoming access profile from a policy's JSON text (UTF-8, comments
// allowed). True when the text is a JSON object with an integer "AccessType";
// otherwise false and the profile is left unchanged. "AccessType" 0, 1 or 2
// gives a fresh profile of that number, 3 makes the profile custom and keeps
// its values, any other integer gives the deny-all profile. Only a custom
// profile takes the item members, each only when it holds one of its valid
// integers. Nothing throws.
bool ReadRCAccessControlFromJson(const std::wstring& text, RCAccessControl& control);

}  // namespace klclientbase
