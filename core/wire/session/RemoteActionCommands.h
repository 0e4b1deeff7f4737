#pragma once

#include <cstdint>

// The session commands (class 4) about the partner's machine beside its
// screen: the actions the viewer asks of the desktop side, and the notices
// the desktop side sends the viewer about its state. One home for the
// numbers: both sides and their tests use these names. The values are the
// wire format and must not change.
namespace klshared::remoteaction
{

// A reboot (type 28), logoff (29) or reboot in safe mode (30), confirmed
// by the user: u32, the seconds the partner's user has to object.
namespace confirmed
{
constexpr std::uint8_t kRebootType = 28;
constexpr std::uint8_t kLogoffType = 29;
constexpr std::uint8_t kSafeRebootType = 30;
constexpr std::uint8_t kParamCountDown = 0;
}  // namespace confirmed

// Type 17: switch the partner's own input off (1), off with its screen
// black (2), or on again (0).
namespace inputpermission
{
constexpr std::uint8_t kType = 17;
constexpr std::uint8_t kParamState = 0;
}  // namespace inputpermission

// Type 35: update the partner's program, to the viewer's version when it
// names one (text).
namespace update
{
constexpr std::uint8_t kType = 35;
constexpr std::uint8_t kParamVersion = 1;
}  // namespace update

// Type 78: a user-interface event of the partner's system (u32).
namespace uievent
{
constexpr std::uint8_t kType = 78;
constexpr std::uint8_t kParamEvent = 1;
}  // namespace uievent

// Type 80 both ways: the viewer asks the partner to lock its machine at the
// session's end (one byte); the partner tells whether it does, and whether
// it can lock its workstation at all (one byte each).
namespace lockoptions
{
constexpr std::uint8_t kType = 80;
constexpr std::uint8_t kParamAutoLock = 0;
constexpr std::uint8_t kParamLockSupported = 1;
}  // namespace lockoptions

// Type 20, from the desktop side: its secure desktop (a login or lock
// screen) came (one byte set) or went.
namespace securedesktop
{
constexpr std::uint8_t kType = 20;
constexpr std::uint8_t kParamStarted = 0;
}  // namespace securedesktop

// Type 55, from the desktop side: the state of its OS session (u32, an
// event of the OS session's table) and whether Ctrl-Alt-Del is refused
// there (u32, 1).
namespace sessionstate
{
constexpr std::uint8_t kType = 55;
constexpr std::uint8_t kParamEvent = 1;
constexpr std::uint8_t kParamAltDeleteDisabled = 2;
}  // namespace sessionstate

// Type 56, from the desktop side: a notice about its screen capture (u32).
namespace capturenotice
{
constexpr std::uint8_t kType = 56;
constexpr std::uint8_t kParamCode = 1;
}  // namespace capturenotice

// Type 58, from the desktop side: the partner asks to be reconnected once it
// is online again: its flags and restore value (u32 each) and the partner
// it names (u32).
namespace restorerequest
{
constexpr std::uint8_t kType = 58;
constexpr std::uint8_t kParamFlags = 1;
constexpr std::uint8_t kParamRestoreValue = 2;
constexpr std::uint8_t kParamPartner = 3;
}  // namespace restorerequest

}  // namespace klshared::remoteaction
