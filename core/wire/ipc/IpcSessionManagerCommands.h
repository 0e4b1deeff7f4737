#pragma once

#include <cstdint>

namespace klhelper
{
// Session-manager commands (class 2) that the network side's IPC server
// serves itself rather than routing them on.
namespace ipcsessionmanager
{
// The interface asks to move the desktop process to another OS session.
namespace switchdesktop
{
constexpr std::uint8_t kType = 31;
constexpr std::uint8_t kOsSession = 1;
}  // namespace switchdesktop

// The login tells whether the screen saver was active when the partner
// logged in; with a single remote-control session the network side locks
// the screen again at the session's end when it was.
namespace autolock
{
constexpr std::uint8_t kType = 27;
constexpr std::uint8_t kLockOnSessionEnd = 1;
}  // namespace autolock
}  // namespace ipcsessionmanager
}  // namespace klhelper
