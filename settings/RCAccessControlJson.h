#pragma once

#include <string>

#include "settings/RCAccessControl.h"

namespace klshared
{

// Fills an access profile from a policy's JSON text. "AccessType" 0, 1 or 2
// replaces the record by that preset, 3 switches it to custom keeping its
// items, any other integer denies everything; in the custom profile the item
// members are taken when they hold one of their listed integers. False, with
// the record unchanged, when the text is no JSON object or has no integer
// "AccessType" (an "AccessType" of another kind is logged).
bool ReadRCAccessControlFromJson(const std::wstring& text, klclientbase::RCAccessControl& record);

}  // namespace klshared
