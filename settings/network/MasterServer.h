#pragma once

#include <string>

namespace klhelper
{

class ISettings;

// The master host of this process, from the process-wide master server list
// (core/MasterServerList.h) whose random draw uses the auto-seeded random
// pool. Callers pass the machine's numeric ID ("ClientID") as the hint, the
// value of "Gatewayname" as the configured server and false.
//
// The list is built on the first call of either form: the settings form takes
// the built-in master host from the setting "BuiltInMasterServer" of the
// given settings, the other form takes that setting's default. Any thread.
std::wstring GetMasterServer(int hint, const std::wstring& configuredServer, bool useList);
std::wstring GetMasterServer(ISettings& settings, int hint, const std::wstring& configuredServer,
                             bool useList);

// The defaults of the settings "BuiltInMasterServer" (three labels) and
// "BuiltInMasterServerEarlier" (the master host of the product's earlier
// name, only compared against).
std::wstring DefaultBuiltInMasterServer();
std::wstring DefaultBuiltInMasterServerEarlier();

}  // namespace klhelper
