#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klshared
{

// What the caller takes from the session's connect parameters and
// connection for the identity part of the information command
// (ConnectionInformationFields.h names where each goes).
struct ClientIdentityRecord
{
    std::wstring firstText;
    std::wstring secondText;
    std::uint32_t number = 0;
    std::uint8_t byte = 0;
};

// The parameters an outgoing session's information command (session command
// type 7) carries about this installation. They only add parameters to the
// given command; any thread.
void AddCommonCapabilities(klhelper::BCommand& command);
// The common ones and capability 14 = 0.
void AddClientCapabilities(klhelper::BCommand& command);
// Identity, version and the local session state, from the settings.
void AddClientIdentityInfo(klhelper::BCommand& command, const ClientIdentityRecord& record,
                           klhelper::ISettings& settings);

}  // namespace klshared
