#pragma once

#include <string>

namespace klhelper
{

// Names of route kinds and carrier kinds for log and status texts; an
// unknown kind gives "???".
std::wstring RouteTypeToString(unsigned routeType);
std::wstring CarrierTypeToString(unsigned carrierType);

}  // namespace klhelper
