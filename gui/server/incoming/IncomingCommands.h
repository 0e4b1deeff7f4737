#pragma once

#include <cstdint>

namespace klhelper
{
class BCommand;
}

namespace klgui
{
namespace incoming
{

// Command classes on the service link: 1 the service's own commands to the
// interface and back, 2 session commands of the service.
constexpr std::uint8_t kServiceToInterfaceClass = 1;
constexpr std::uint8_t kServiceClass = 2;

// Connection modes.
constexpr std::uint32_t kRemoteControlMode = 1;
constexpr std::uint32_t kMeetingMode = 9;
constexpr std::uint32_t kRemoteSupportMode = 10;

// Sends a command to the processes of `mask` over the process-wide service
// link; without a link the command is logged as not sent. Any thread.
void SendToService(const klhelper::BCommand& command, std::uint32_t mask);

}  // namespace incoming
}  // namespace klgui
