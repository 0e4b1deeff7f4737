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
// connection for the identity part of the information command.
struct ClientIdentityRecord
{
    std::wstring firstText;    // parameter 39
    std::wstring secondText;   // parameter 38
    std::uint32_t number = 0;  // parameter 43
    std::uint8_t byte = 0;     // parameter 34
};

// A desktop that shows its partner the pattern screen instead of itself
// says why in this parameter of its information command (a text); the
// partner's remote-control window names it in its title. Older partners
// skip a parameter they do not know.
constexpr std::uint8_t kPatternScreenNoticeParameter = 160;

// The parameters an outgoing session's information command (session command
// type 7) carries about this installation. They only add parameters to the
// given command; any thread.
void AddCommonCapabilities(klhelper::BCommand& command);
// The common ones and parameter 14 = 0.
void AddClientCapabilities(klhelper::BCommand& command);
// Identity, version and the local session state, from the settings.
void AddClientIdentityInfo(klhelper::BCommand& command, const ClientIdentityRecord& record,
                           klhelper::ISettings& settings);

}  // namespace klshared
