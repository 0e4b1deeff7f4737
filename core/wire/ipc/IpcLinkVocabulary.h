#pragma once

#include <cstdint>

namespace klhelper
{

// The vocabulary of the local IPC link, spoken by both of its ends (the
// network side's IPC server and the endpoints of the other processes): the
// process-type bits, the command classes, the reserved parameters, the
// control types and the reasons of Control_DisconnectIPC. The values are the
// wire format and must not change.
namespace ipclink
{

// Process types: single bits, sets of them are masks over the low twelve
// bits.
enum ProcessType : std::uint32_t
{
    ProcessTypeNetwork = 1,  // the service, or the network side in this process
    ProcessTypeInterface = 2,
    ProcessTypeDesktop = 4,
    ProcessTypeExternalApi = 16,
    ProcessTypeMonitoring = 512
};
constexpr std::uint32_t kAllProcessTypes = 0xfff;
// Every process type but the network side's.
constexpr std::uint32_t kAllProcessesMask = 0xffe;
// The bits that the network side's routing forwards to local processes.
constexpr std::uint32_t kForwardMask = 0x3e;

// Command classes (parameter 254).
enum CommandClass : std::uint8_t
{
    ClassControl = 1,
    ClassSessionManager = 2,
    ClassBuddy = 3,  // account and contact list
    ClassSession = 4,
    ClassMeeting = 6,
    ClassSessionEight = 8,
    ClassSessionSecond = 12,  // per-session commands beside class 4
    ClassWakeup = 13
};

// Reserved parameters of link commands beyond those of every command record.
enum LinkParameter : std::uint8_t
{
    ParamOsSession = 108,         // in Control_InitIPC: the sender's OS session
    ParamDispatchReplyToo = 240,  // bool on a reply: also dispatch it to its class
    ParamRouteAnswer = 241,       // byte 1: the answer is routed back to the sending user
    ParamUserId = 242,            // u32: the sending process's user
    ParamSenderType = 243,
    ParamEncryptionMode = 249,  // i32: how the network side encrypts the command
    ParamSendFlags = 251,       // u32: the send flags of a session command
    ParamSessionId = 252,       // u32: the session (pseudo-socket) ID
    ParamTargetMask = 253
};

// Session-manager commands (class 2) that more than one handler names.
enum SessionManagerType : std::uint8_t
{
    TypeConferenceInfo = 21  // a session's conference-call data
};

// Control commands (class 1).
enum ControlType : std::uint8_t
{
    Control_InitIPC = 1,
    Control_InitIPC_Response = 2,
    Control_Setting = 3,
    Control_MessageBox = 4,
    Control_RemovePartnerText = 11,
    Control_TerminateProcess = 12,
    Control_ProxyPassword = 14,
    Control_ProxySettings = 15,
    Control_OSSessionValue = 17,
    Control_DisconnectIPC = 22,
    Control_StatisticsValue = 23,
    Control_NewMasterLogin = 30,
    Control_SettingsReload = 35,
    Control_PingClient = 36,
    Control_MainWindowCreated = 44,
    Control_IPCAuth = 45,
    Control_BlockInformation = 46,
    Control_ProxyInformation = 47,
    Control_Echo = 53,
    Control_DataForPartner = 58,
    Control_IPC_Connected = 60,
    Control_NameCacheRequest = 62,
    Control_NameCachePush = 63,
    Control_SessionCount = 64,
    Control_ManagedDevice = 71,
    Control_ProviderRegistration = 72,
    Control_ProviderRegistrationAnswer = 73,
    Control_SecureNetworkSend = 75,
    Control_SecureNetworkAcknowledge = 76,
    Control_SecureNetworkRegister = 78,
    Control_SecureNetworkUnregister = 79,
    Control_SecureNetworkData = 80,
    Control_SecureNetworkDataReply = 81,
    Control_SubscribeRouterTime = 106,
    Control_RouterTime = 107,
    Control_InterfaceNotice = 109,
    Control_RunInstaller = 113,
    Control_LockScreen = 114,
    Control_WriteFile = 115
};

// Parameters of the authentication messages.
constexpr std::uint8_t kParamChallenge = 9;
constexpr std::uint8_t kParamDigest = 10;
constexpr std::uint32_t kChallengeLength = 16;

// The link's protocol revision carried in parameter 6 of the answers.
constexpr std::uint32_t kProtocolRevision = 2;
// The external-API revision that the network side accepts.
constexpr std::uint32_t kExternalApiRevision = 2;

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
    ReasonAuthenticationFailed = 11,
    ReasonOtherGUIProcessRunning = 12
};
constexpr int kNamedReasonCount = 13;

// The name of a reason below 13; null for any other value (sent without
// parameter 7).
const wchar_t* GetDisconnectReasonName(int reason);

}  // namespace ipclink
}  // namespace klhelper
