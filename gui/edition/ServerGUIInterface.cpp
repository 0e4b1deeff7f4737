#include "gui/edition/ServerGUIInterface.h"

#include "app/text/TranslateStringID.h"
#include "app/utilities/system/CGUIStateBeacon.h"
#include "core/identity/Int64Id.h"
#include "core/identity/SessionIdentifier.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerGUI.h"
#include "gui/server/SessionManagerServer.h"
#include "network/instantsupport/InstantSupportServiceCommands.h"
#include "session/connect/CConnectParam.h"
#include "session/helpers/WindowsSessionStateManager.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace
{

// The connection mode of a meeting.
constexpr int kMeetingMode = 9;

std::int64_t WindowId(int windowNumber)
{
    return klhelper::Int64Id::FromInt(windowNumber).ToInt64();
}

constexpr std::uint32_t kRemoteSupportMode = 1;
// The beacon's state while an instant-support session starts.
constexpr std::int32_t kInstantSupportBeaconState = 9;
// Instant-support flags of the connect parameters.
constexpr std::uint32_t kWithPassword = 1;
constexpr std::uint32_t kWithoutPassword = 2;
constexpr std::uint32_t kShowWaitingRoom = 4;
// The provider registration: an IPC control command for the network side's
// instant-support service (17), carrying the service's message (class 21,
// type 1) with the session number.
constexpr std::uint8_t kIpcControlCommand = 72;
constexpr std::uint8_t kIpcControlClass = 1;
constexpr std::uint32_t kInstantSupportService = 17;
constexpr std::uint8_t kProviderRegistration = 1;
constexpr std::uint8_t kInstantSupportMessageClass = 21;

void AddClass(klhelper::BCommand& command, std::uint8_t commandClass)
{
    command.AddParam(klhelper::BCommand::kParamCommandClass, &commandClass, 1);
}

klhelper::BCommand ProviderRegistration(std::uint32_t sessionNumber)
{
    klhelper::BCommand inner(kProviderRegistration);
    AddClass(inner, kInstantSupportMessageClass);
    namespace service = klnetwork::instantsupportservice;
    inner.AddParamUInt(service::registration::kParamNumber, sessionNumber);
    klhelper::BCommand outer(kIpcControlCommand);
    AddClass(outer, kIpcControlClass);
    outer.AddParamUInt(service::registrationrequest::kParamAlwaysZero, 0);
    outer.AddParamUInt(service::registrationrequest::kParamServiceId, kInstantSupportService);
    outer.AddParam(service::registrationrequest::kParamRegistration, inner.Serialize());
    return outer;
}

bool FailInstantSupport(std::optional<klgui::InterfaceError>* error, int code)
{
    if (error != nullptr)
    {
        klgui::InterfaceError failure;
        failure.domain = ServerGUIInterface::kInstantSupportErrorDomain;
        failure.code = code;
        failure.description = TranslateStringID(L"IDS_INSTANTSUPPORT_CAPTION");
        failure.recoverySuggestion =
            TranslateStringID(L"IDS_CPH_REQUEST_INSTANTSUPPORT_SESSION_FAILED");
        *error = failure;
    }
    return false;
}

bool ServesMeeting()
{
    const auto control = klgui::CServerControl::GetInstance();
    return control && control->GetConnectionMode() == kMeetingMode;
}

}  // namespace

void ServerGUIInterface::BlockKolmarinthWindowForRemoteInput(int windowNumber)
{
    if (const auto server = klgui::GetServerGUI())
    {
        server->BlockWindowForRemoteInput(WindowId(windowNumber));
    }
}

void ServerGUIInterface::AddWindowToMeetingBlacklist(int windowNumber)
{
    const auto server = klgui::GetServerGUI();
    if (server && ServesMeeting())
    {
        server->AddWindowToMeetingBlacklist(WindowId(windowNumber));
    }
}

void ServerGUIInterface::RemoveWindowFromMeetingBlacklist(int windowNumber)
{
    const auto server = klgui::GetServerGUI();
    if (server && ServesMeeting())
    {
        server->RemoveWindowFromMeetingBlacklist(WindowId(windowNumber));
    }
}

void ServerGUIInterface::EnforcePasswordSecurity(int level)
{
    if (const auto server = klgui::GetServerGUI())
    {
        server->EnforcePasswordSecurity(level);
    }
}

void ServerGUIInterface::GenerateNewSessionPassword(bool flag)
{
    if (const auto server = klgui::GetServerGUI())
    {
        server->GenerateNewSessionPassword(flag ? 1 : 0);
    }
}

void ServerGUIInterface::RemoveAllServerThreads()
{
    if (const auto manager = klgui::SessionManagerServer::Peek())
    {
        // Running file transfers end first, while their sessions' channels
        // still carry the partner's end of session.
        manager->StopFileTransfers(true);
        manager->RemoveAllServerThreads(0);
    }
}

void ServerGUIInterface::ScreenLocked()
{
    klshared::WindowsSessionStateManager::Instance().setLocalWindowsSessionInfo(7);
}

void ServerGUIInterface::ScreenUnlocked()
{
    klshared::WindowsSessionStateManager::Instance().setLocalWindowsSessionInfo(8);
}

bool ServerGUIInterface::AnyOutgoingConnections()
{
    const auto manager = klgui::SessionManagerClient::Peek();
    return manager && manager->AnyOutgoingConnections();
}

bool ServerGUIInterface::StartInstantSupportSession(const std::wstring& sessionCode,
                                                    const std::optional<std::wstring>& password,
                                                    bool showWaitingRoom,
                                                    std::optional<klgui::InterfaceError>* error)
{
    const wchar_t* const method =
        L"ServerGUIInterface startInstantSupportSession:password:showWaitingRoom:error: ";
    const klhelper::SupportSessionIdentifier identifier(sessionCode);
    if (identifier.GetNumber() == 0)
    {
        klhelper::Log(method + std::wstring(L"invalid sessionId ") + sessionCode,
                      klhelper::LogLevelError);
        return FailInstantSupport(error, kInvalidSessionCode);
    }
    const auto manager = klgui::SessionManagerClient::Peek();
    if (!manager)
    {
        // Nothing can start the session: saying so beats a success that
        // leaves the customer waiting for a registration never sent.
        klhelper::Log(method + std::wstring(L"no outgoing-session manager"),
                      klhelper::LogLevelError);
        return FailInstantSupport(error, kSessionNotStarted);
    }
    const auto param = klshared::CreateConnectParamForMode(identifier.ToString(),
                                                           kRemoteSupportMode, manager.get());
    param->supportSession = identifier;
    param->outgoing.instantSupportFlags = password ? kWithPassword : kWithoutPassword;
    param->password = password.value_or(std::wstring());
    const auto beacon = std::make_shared<klshared::CGUIStateBeaconCommon>(
        kInstantSupportBeaconState,
        klclientbase::CGUIStateBeacon::GetSBPConnectingDetail(
            static_cast<std::int32_t>(param->GetConnectionMode())),
        true);
    if (showWaitingRoom)
    {
        param->outgoing.instantSupportFlags += kShowWaitingRoom;
    }
    if (!password)
    {
        const auto endpoint = klshared::GetSettingsIpcEndpoint();
        if (!endpoint)
        {
            klhelper::Log(method + std::wstring(L"no IPC link for the provider registration"),
                          klhelper::LogLevelError);
            return FailInstantSupport(error, kSessionNotStarted);
        }
        endpoint->SendCommand(
            ProviderRegistration(static_cast<std::uint32_t>(identifier.GetNumber())),
            klshared::ISettingsIpcEndpoint::kServiceProcessType);
        return true;
    }
    if (!manager->StartLogin(param, beacon, nullptr))
    {
        klhelper::Log(method + std::wstring(L"serverGUI->CreateLogin"), klhelper::LogLevelError);
        return FailInstantSupport(error, kSessionNotStarted);
    }
    return true;
}
