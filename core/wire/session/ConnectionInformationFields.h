#pragma once

#include <cstdint>

namespace klshared
{
// The fields of a session's connection information (session command
// type 7), which each side sends its partner about itself, and which the
// network side reads on its way to the interface. Where the
// partner's meaning is not known here, a field is named by what this side
// does with it: a capability this side always sends with the same value,
// or a flag or value the partner's controller only keeps.
namespace connectioninfo
{
constexpr std::uint8_t kType = 7;

// Identity and state of the installation.
constexpr std::uint8_t kParamClientId = 0;
constexpr std::uint8_t kParamUserName = 5;
// The partner's display name; when present it names the partner instead of
// kParamUserName.
constexpr std::uint8_t kParamDisplayName = 28;
constexpr std::uint8_t kParamVersion = 13;
constexpr std::uint8_t kParamPlatform = 19;
// The identity record of the session's connect parameters and connection:
// its two texts, its number and its byte (the socket's flag).
constexpr std::uint8_t kParamSecondText = 38;
constexpr std::uint8_t kParamFirstText = 39;
constexpr std::uint8_t kParamRecordNumber = 43;
constexpr std::uint8_t kParamSocketFlag = 34;
// The console's logon state (1 or 2) and the session's lock state (0
// unknown, 1 locked, 2 unlocked).
constexpr std::uint8_t kParamConsoleLogonState = 41;
constexpr std::uint8_t kParamSessionLockState = 42;
constexpr std::uint8_t kParamServerClientId = 45;
constexpr std::uint8_t kParamMultiUserSupport = 46;
// The first of the update versions, when there is one.
constexpr std::uint8_t kParamUpdateVersion = 72;
// Why a desktop shows its partner the pattern screen instead of itself (a
// text); the partner's remote-control window names it in its title. Older
// partners skip a field they do not know. The desktop process's session
// information (type 5) to the interface carries it in the same field.
constexpr std::uint8_t kParamPatternScreenNotice = 160;

// What the installation supports.
constexpr std::uint8_t kParamCtrlAltDeleteSupported = 8;
constexpr std::uint8_t kParamAccessControlSupported = 15;
constexpr std::uint8_t kParamRemoteRebootSupported = 16;
constexpr std::uint8_t kParamRemoteSafeRebootSupported = 17;
constexpr std::uint8_t kParamRemoteLogOffSupported = 18;
constexpr std::uint8_t kParamAccessControl2Supported = 20;
constexpr std::uint8_t kParamRemoteUpdateSupported = 21;
constexpr std::uint8_t kParamLockWorkstationSupported = 44;
constexpr std::uint8_t kParamAutoLockOnSessionEnd = 65;
constexpr std::uint8_t kParamWinEventUIControlEvents = 66;
// This side sends its computer's sound.
constexpr std::uint8_t kParamSendsRemoteAudio = 68;
constexpr std::uint8_t kParamWhiteboardRemoteControlSupported = 73;
constexpr std::uint8_t kParamSessionRecordingDisabled = 35;
// Capabilities this side always sends with one value: 14 is 0 from an
// interface, 29 and 47 are 1, 30 and 31 are 1 outside one edition, 58 is
// 0, 71 and 74 are 1.
constexpr std::uint8_t kParamCapability14 = 14;
constexpr std::uint8_t kParamCapability29 = 29;
constexpr std::uint8_t kParamCapability30 = 30;
constexpr std::uint8_t kParamCapability31 = 31;
constexpr std::uint8_t kParamCapability47 = 47;
constexpr std::uint8_t kParamCapability58 = 58;
constexpr std::uint8_t kParamCapability71 = 71;
constexpr std::uint8_t kParamCapability74 = 74;

// The partner's state as its controller keeps it.
constexpr std::uint8_t kParamInputState = 9;
// The partner's value for changing its screen resolution (kept; it also
// decides the default of field 60).
constexpr std::uint8_t kParamScreenResolutionValue = 25;
// The partner's value for the connection history.
constexpr std::uint8_t kParamHistoryValue = 26;
// The partner removes its wallpaper during the session.
constexpr std::uint8_t kParamRemovesWallpaper = 36;
// Flags and values the controller keeps without reading them further.
constexpr std::uint8_t kParamKeptFlag7 = 7;
constexpr std::uint8_t kParamKeptFlag23 = 23;
constexpr std::uint8_t kParamKeptFlag37 = 37;
// Also decides whether an input state refresh is sent.
constexpr std::uint8_t kParamKeptFlag40 = 40;
constexpr std::uint8_t kParamKeptFlag50 = 50;
constexpr std::uint8_t kParamKeptFlag57 = 57;
constexpr std::uint8_t kParamKeptFlag64 = 64;
constexpr std::uint8_t kParamKeptFlag70 = 70;
constexpr std::uint8_t kParamKeptValue60 = 60;
constexpr std::uint8_t kParamKeptValue69 = 69;

// The interface's view of the session, sent by the connecting side.
constexpr std::uint8_t kParamRemoteCursor = 6;
constexpr std::uint8_t kParamOwnParticipant = 48;
constexpr std::uint8_t kParamResolutionMode = 52;
constexpr std::uint8_t kParamMonitor = 53;
constexpr std::uint8_t kParamInputMode = 54;
constexpr std::uint8_t kParamWidth = 55;
constexpr std::uint8_t kParamHeight = 56;
constexpr std::uint8_t kParamViewWidth = 77;
constexpr std::uint8_t kParamViewHeight = 78;
}  // namespace connectioninfo
}  // namespace klshared
