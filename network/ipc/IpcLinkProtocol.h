#pragma once

#include <cstdint>
#include <string>

namespace klnetwork
{

// The vocabulary of the local IPC link as the network side speaks it: the
// process-type bits, the reserved parameters, the control types and the
// reasons of Control_DisconnectIPC. The interface's end keeps its own copy
// in the IPC layer, which lies above this one; the values are the wire
// format and must not change.
namespace IpcLink
{

// Process types (single bits; sets of them are 12-bit masks).
constexpr std::uint32_t kTypeNetwork = 1;
constexpr std::uint32_t kTypeInterface = 2;
constexpr std::uint32_t kTypeDesktop = 4;
constexpr std::uint32_t kTypeExternalApi = 16;
// Every process type but the network side's.
constexpr std::uint32_t kAllProcessesMask = 0xffe;
// The bits that routing forwards to local processes.
constexpr std::uint32_t kForwardMask = 0x3e;

// Reserved parameters.
constexpr std::uint8_t kParamTargetMask = 253;
constexpr std::uint8_t kParamSenderType = 243;
constexpr std::uint8_t kParamSessionId = 252;
constexpr std::uint8_t kParamDispatchToClass = 240;
constexpr std::uint8_t kParamOsSession = 108;

// Command classes.
constexpr std::uint8_t kClassControl = 1;
constexpr std::uint8_t kClassSessionManager = 2;
constexpr std::uint8_t kClassAccount = 3;
constexpr std::uint8_t kClassSession = 4;
constexpr std::uint8_t kClassMeeting = 6;
constexpr std::uint8_t kClassEight = 8;
constexpr std::uint8_t kClassSessionSecond = 12;
constexpr std::uint8_t kClassWakeUp = 13;

// Control types.
enum ControlType : std::uint8_t
{
    Control_InitIPC = 1,
    Control_InitIPC_Response = 2,
    Control_Setting = 3,
    Control_MessageBox = 4,
    Control_RemovePartnerText = 11,
    Control_TerminateProcess = 12,
    Control_ProxyCredentials = 14,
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
    Control_SessionCount = 64,
    Control_ProviderRegistration = 72,
    Control_ProviderRegistrationAnswer = 73,
    Control_RelaySend = 75,
    Control_RelayRegister = 78,
    Control_RelayUnregister = 79,
    Control_RelayReply = 81,
    Control_SubscribeRouterTime = 106,
    Control_RouterTime = 107,
    Control_InterfaceNotice = 109,
    Control_RunInstaller = 113,
    Control_WriteFile = 115
};

// Reasons of Control_DisconnectIPC.
enum DisconnectReason : std::uint32_t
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

// The name that parameter 7 carries; empty for 13 and above (sent without
// parameter 7).
std::wstring DisconnectReasonName(std::uint32_t reason);

// The program's version strings, which both ends of the link must share.
constexpr const wchar_t* kVersionMajor = L"10";
constexpr const wchar_t* kVersionMinor = L"0";
constexpr const wchar_t* kVersionBuild = L"41404";
// The link's protocol revision carried in parameter 6 of the answers.
constexpr std::uint32_t kProtocolRevision = 2;
// The external-API revision that the network side accepts.
constexpr std::uint32_t kExternalApiRevision = 2;

}  // namespace IpcLink
}  // namespace klnetwork
