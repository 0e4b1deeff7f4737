#pragma once

#include <cstdint>

// The fields of the commands between the service and the interface's side of
// incoming sessions, on the service link: class 1 for the service's own
// commands, class 2 for those of one session, which carry its session ID in
// the link's session-ID field. The desktop process, the incoming-session
// manager, the incoming-side object, the session objects, the recorder and
// the back monitor write and read them by these names, as their tests do.
// The values are the wire format and must not change.
namespace klhelper::incomingservice
{

// Class 2, type 5: the session information that the service or the desktop
// process sends the interface about an incoming session; the interface's
// incoming-session manager creates the session from the first one and
// refreshes the partner from each later one. Every field is optional.
namespace sessioninformation
{
constexpr std::uint8_t kType = 5;
constexpr std::uint8_t kClass = 2;

// The partner's numeric ID (u32) and its name (a text).
constexpr std::uint8_t kPartnerId = 1;
constexpr std::uint8_t kPartnerName = 2;
// The connection mode (u32): 1 remote control, 5 file transfer, 6 VPN,
// 9 meeting, 10 remote support.
constexpr std::uint8_t kConnectionMode = 3;
// The partner's participant identifier (8 bytes); ignored in a meeting.
constexpr std::uint8_t kPartnerParticipant = 4;
// The partner's three codes (u32 each).
constexpr std::uint8_t kPartnerCodeFirst = 5;
constexpr std::uint8_t kPartnerCodeSecond = 6;
constexpr std::uint8_t kPartnerCodeThird = 16;
// Bool: the partner came over the LAN (it then has no ID).
constexpr std::uint8_t kLan = 7;
// Values and a flag the interface keeps unchanged in the connect parameters.
constexpr std::uint8_t kKeptValue8 = 8;
constexpr std::uint8_t kKeptValue12 = 12;
constexpr std::uint8_t kKeptValue18 = 18;
constexpr std::uint8_t kKeptFlag10 = 10;
// Bool: the session ignores the partner's commands.
constexpr std::uint8_t kIgnoreCommands = 9;
// The meeting's identifier and password (texts).
constexpr std::uint8_t kMeetingIdentifier = 13;
constexpr std::uint8_t kMeetingPassword = 15;
// Bool: a participant-synchronised session.
constexpr std::uint8_t kParticipantSynchronisation = 14;
// The partner's capability bits (u32; 0x20: the partner takes this
// computer's sound), the value the partner's login sent as its field 12.
constexpr std::uint8_t kPartnerCapabilities = 17;
// The support session's identifier (a text) and the instant-support flags
// (u32, 0 for an ordinary session).
constexpr std::uint8_t kSupportSession = 19;
constexpr std::uint8_t kInstantSupportFlags = 20;
}  // namespace sessioninformation

// Class 2, type 21: the conference information of an incoming session,
// which the interface keeps until the session's next session information.
namespace conferenceinformation
{
constexpr std::uint8_t kType = 21;
constexpr std::uint8_t kClass = 2;
}  // namespace conferenceinformation

// Class 2, type 4: the interface ended a session that was not handed over.
namespace sessionclosed
{
constexpr std::uint8_t kType = 4;
}  // namespace sessionclosed

// Class 2, type 11: the local user changes whether the partner may control
// this computer.
namespace remotecontrolchange
{
constexpr std::uint8_t kType = 11;
// u32: 0 allowed, 1 allowed once this computer confirms, 2 restricted.
constexpr std::uint8_t kRestriction = 1;
}  // namespace remotecontrolchange

// Class 2, type 14: an event of the partner's session (i32).
namespace sessionstateevent
{
constexpr std::uint8_t kType = 14;
constexpr std::uint8_t kEvent = 1;
}  // namespace sessionstateevent

// Class 2, type 15: whether the partner may control this computer (bool).
namespace remotecontrolallowed
{
constexpr std::uint8_t kType = 15;
constexpr std::uint8_t kAllowed = 1;
}  // namespace remotecontrolallowed

// Class 2, type 24: a request for images of this computer's screen; the
// recorder sends it without a size and with kWanted 0, the back monitor with
// 1 and the size it wants them in (u32 each).
namespace imagerequest
{
constexpr std::uint8_t kType = 24;
constexpr std::uint8_t kWidth = 1;
constexpr std::uint8_t kHeight = 2;
// One byte: 1 images are wanted, 0 not.
constexpr std::uint8_t kWanted = 3;
}  // namespace imagerequest

// Class 2, type 25: an image of this computer's screen for the back monitor:
// its changed rectangle, its pixels, and its size and depth (u32 each).
namespace screenimage
{
constexpr std::uint8_t kType = 25;
constexpr std::uint8_t kRect = 1;
constexpr std::uint8_t kPixels = 2;
constexpr std::uint8_t kWidth = 3;
constexpr std::uint8_t kHeight = 4;
constexpr std::uint8_t kDepth = 5;
}  // namespace screenimage

// Class 2, type 30: whether a recording of the session runs (one byte).
namespace recordingstate
{
constexpr std::uint8_t kType = 30;
constexpr std::uint8_t kRunning = 1;
}  // namespace recordingstate

// Class 1, type 9: the interface asks the service to confirm a partner's
// request of a kind (u32) with this computer's user, named in kUserName.
namespace confirmationrequest
{
constexpr std::uint8_t kType = 9;
constexpr std::uint8_t kKind = 1;
constexpr std::uint8_t kUserName = 6;
}  // namespace confirmationrequest

// Class 1, type 16: the quality settings the desktop process applies to the
// shared screen (u32, or one byte for a flag), or, alone, the sharing's new
// state (u32).
namespace desktopsettings
{
constexpr std::uint8_t kType = 16;
constexpr std::uint8_t kQualityMode = 1;
constexpr std::uint8_t kColours = 2;
constexpr std::uint8_t kCompression = 3;
constexpr std::uint8_t kUseHooks = 4;
constexpr std::uint8_t kUseAeroGlass = 5;
constexpr std::uint8_t kSharingState = 6;
constexpr std::uint8_t kRemoveWallpaper = 7;
constexpr std::uint8_t kDisableGuiAnimations = 8;
}  // namespace desktopsettings

// Class 1, type 20: a window the meeting does not show, added (kAdd) or
// taken off (kRemove), by its number (8 bytes, little-endian).
namespace meetingblacklist
{
constexpr std::uint8_t kType = 20;
constexpr std::uint8_t kWindow = 2;
constexpr std::uint8_t kOperation = 4;
constexpr std::uint32_t kAdd = 20;
constexpr std::uint32_t kRemove = 21;
}  // namespace meetingblacklist

// Class 1, type 24: every window the meeting does not show, their numbers
// in ascending order, 8 bytes each (little-endian).
namespace blockedwindows
{
constexpr std::uint8_t kType = 24;
constexpr std::uint8_t kWindows = 1;
}  // namespace blockedwindows

// Class 1, type 32: the session list's entries close their boxes of a
// number (i32).
namespace sessionlistnotice
{
constexpr std::uint8_t kType = 32;
constexpr std::uint8_t kBox = 1;
}  // namespace sessionlistnotice

// Class 1, type 38: a message box asks the service to block the partner's
// input while it is open (one byte, 1 block, 0 release) in the window of
// the number it names (u32).
namespace blockremoteinput
{
constexpr std::uint8_t kType = 38;
constexpr std::uint8_t kBlock = 1;
constexpr std::uint8_t kWindow = 2;
}  // namespace blockremoteinput

// Class 1, type 39: the local OS session's state (i32), which the interface
// also sends every partner.
namespace localsessionstate
{
constexpr std::uint8_t kType = 39;
constexpr std::uint8_t kState = 1;
}  // namespace localsessionstate

}  // namespace klhelper::incomingservice
