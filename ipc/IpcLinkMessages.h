#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{
class BCommand;
}

namespace klinterprocessbase
{

// Process types of the link: single bits, sets of them are masks over the
// low twelve bits.
enum ProcessType : std::uint32_t
{
    ProcessTypeNetwork = 1,  // the service, or the network side in this process
    ProcessTypeInterface = 2,
    ProcessTypeDesktop = 4,
    ProcessTypeExternalApi = 16,
    ProcessTypeMonitoring = 512
};
constexpr std::uint32_t kAllProcessTypes = 0xfff;

// Command classes (parameter 254).
enum CommandClass : std::uint8_t
{
    ClassControl = 1,
    ClassSessionManager = 2,
    ClassBuddy = 3,
    ClassSession = 4,
    ClassMeeting = 6,
    ClassRemoteSupport = 12,
    ClassWakeup = 13
};

// Control commands (class 1) that the endpoint itself reads or writes.
enum ControlType : std::uint8_t
{
    Control_InitIPC = 1,
    Control_InitIPC_Response = 2,
    Control_Setting = 3,
    Control_TerminateProcess = 12,
    Control_ProxyList = 15,
    Control_DisconnectIPC = 22,
    Control_InfoValue = 23,
    Control_IPCAuth = 45,
    Control_Echo = 53,
    Control_IPC_Connected = 60,
    Control_ManagedDevice = 71,
    Control_SecureNetworkAcknowledge = 76,
    Control_RouterTime = 107
};

// Reserved parameters of link commands beyond those of every command record.
enum LinkParameter : std::uint8_t
{
    ParamDispatchReplyToo = 240,  // bool on a reply: also dispatch it to its class
    ParamSenderType = 243,
    ParamSessionId = 252,
    ParamTargetMask = 253
};

// Parameters of the authentication messages.
constexpr std::uint8_t kParamChallenge = 9;
constexpr std::uint8_t kParamDigest = 10;
constexpr std::uint32_t kChallengeLength = 16;

// Why a link ended; the names travel in parameter 7 of Control_DisconnectIPC.
enum DisconnectReason : int
{
    ReasonInvalid = 0,
    ReasonUserEnd = 1,
    ReasonLogoff = 2,
    ReasonSystemShutdown = 3,
    ReasonTerminatedByNetwork = 4,
    ReasonConnectionClosed = 5,
    ReasonReadFailed = 6,
    ReasonExternalAPITooOld = 7,
    ReasonIncompatibleVersion = 8,
    ReasonExternalAPITooNew = 9,
    ReasonMaintenance = 10,
    ReasonAuthentificationFailed = 11,
    ReasonOtherGUIProcessRunning = 12
};
constexpr int kNamedReasonCount = 13;

// The name of a reason below 13; null for any other value.
const wchar_t* GetDisconnectReasonName(int reason);

// The command's class (parameter 254); 0 when absent.
std::uint8_t GetCommandClass(const klhelper::BCommand& command);
// The control commands that are processed even while processing is held back
// or the link is not complete: the handshake, settings, termination and
// disconnection, and two types the service uses while a link forms (96, 103).
bool IsExemptFromHolding(const klhelper::BCommand& command);
// Voice commands of a session (class 4: 41 to 45, 50, 54, 84 to 87) run on a
// strand of their own so that they never wait behind other commands.
bool IsVoiceCommand(const klhelper::BCommand& command);

}  // namespace klinterprocessbase
