#include "gui/server/CServerGUI.h"

#include "core/wire/ipc/IncomingServiceCommands.h"

#include "core/wire/session/RemoteActionCommands.h"

#include <optional>
#include <vector>

#include "app/mainwindow/IMainWindow.h"
#include "app/text/RandomPassword.h"

#include "core/logging/Logging.h"

#include "gui/client/controller/CClient.h"
#include "gui/client/manager/ClientSessions.h"
#include "gui/client/manager/MeetingWindowController.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/client/manager/SessionManagerMeetingClient.h"
#include "gui/mainwindow/CScheduledMeeting.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/ManagementQueriesLink.h"
#include "gui/server/MultipleSessionManager.h"
#include "gui/server/ServerMainThread.h"
#include "gui/server/SessionManagerServer.h"
#include "gui/server/incoming/IncomingCommands.h"
#include "gui/server/incoming/IncomingLoginHandler.h"
#include "gui/server/panel/CMarker.h"
#include "gui/widgets/WidgetCommands.h"
#include "gui/widgets/audio/AudioWindowController.h"

#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/sessionlist/CKLWidgetSessionList.h"
#include "ipc/InterProcessBase.h"
#include "media/voip/VoIPManager.h"

#include "session/helpers/WindowsSessionStateManager.h"
#include "session/login/LoginManager.h"

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/SRPPasswordHelper.h"

namespace klgui
{
using namespace incoming;

namespace
{

using klhelper::BCommand;

klplatform::SharedSlot<CServerGUI> g_serverGUI;

// The service, which shows confirmations and keeps windows from the
// partner's input.
constexpr std::uint32_t kServiceProcess = 4;
constexpr std::uint32_t kSessionClosedMask = 5;
namespace service = klhelper::incomingservice;
constexpr std::uint8_t kSessionClosedType = service::sessionclosed::kType;
constexpr std::uint8_t kBlockedWindowsType = service::blockedwindows::kType;
constexpr std::uint8_t kMeetingBlacklistType = service::meetingblacklist::kType;
constexpr std::uint8_t kSessionStateType = klshared::remoteaction::sessionstate::kType;

enum ServiceCommandType : std::uint8_t
{
    ServiceWhiteboard = 18,
    ServiceAccepted19 = 19,
    ServiceSessionList = service::sessionlistnotice::kType,
    ServiceLocalSessionState = service::localsessionstate::kType,
    ServiceAccepted69 = 69
};

const wchar_t* const kPasswordStrengthKey = L"Security_PasswordStrength";
const wchar_t* const kPresentationRunningKey = L"PresentationRunning";

template <typename Manager>
void StopManager()
{
    if (const auto manager = Manager::Peek())
    {
        manager->StopAll();
    }
}

void AppendLittleEndian(std::vector<std::uint8_t>& bytes, std::int64_t value)
{
    for (std::size_t byte = 0; byte < sizeof(value); ++byte)
    {
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * byte)));
    }
}

}  // namespace

namespace
{

// Where the voice sender finds the sessions of both directions when it is
// told to take them all.
klmultimedia::VoiceSenderEnvironment VoiceSenderEnvironmentOfSessions()
{
    klmultimedia::VoiceSenderEnvironment environment;
    environment.sessions = []() -> std::optional<std::vector<std::uint32_t>>
    {
        std::vector<std::uint32_t> sessions;
        if (const auto incoming = SessionManagerServer::GetInstance())
        {
            for (const auto& session : incoming->GetAllServerThreadInfos())
            {
                sessions.push_back(session->GetSessionID());
            }
        }
        if (const auto outgoing = ClientSessions::Peek())
        {
            for (const auto& session : outgoing->GetSessions())
            {
                sessions.push_back(session->GetSessionID());
            }
        }
        return sessions;
    };
    return environment;
}

}  // namespace

CServerGUI::CServerGUI()
    : m_mediaContext(
          std::make_shared<klmultimedia::VoIPManager>(VoiceSenderEnvironmentOfSessions()))
{
    klshared::WindowsSessionStateManager::Instance().SetLogonState(1);
}

CServerGUI::~CServerGUI() = default;

std::shared_ptr<CServerGUI> CServerGUI::Create()
{
    return std::make_shared<CServerGUI>();
}

void CServerGUI::RegisterCommandHandler()
{
    klhelper::Log(L"CServerGUI::RegisterCommandHandler()", klhelper::LogLevelVerbose);
    const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint();
    if (!endpoint || m_loginHandler)
    {
        return;
    }
    klshared::SetManagementQueries(std::make_shared<ManagementQueriesLink>());
    m_loginHandler = std::make_shared<IncomingLoginHandler>();
    klinterprocessbase::IpcCommandHandlerBase::RegisterForCommands(m_loginHandler, endpoint);
    klinterprocessbase::IpcCommandHandlerBase::RegisterForCommands(weak_from_this(), endpoint);
}

void CServerGUI::Initialize()
{
    const std::weak_ptr<CServerGUI> weak = weak_from_this();
    if (const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint())
    {
        m_hooks.emplace_back(endpoint->OnLinkUp(
            [weak]
            {
                if (const auto self = weak.lock())
                {
                    self->OnIpcStateChanged(4);
                }
            }));
    }
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        klhelper::Log(L"CServerGUI::Initialize(): no settings, the password hooks are missing",
                      klhelper::LogLevelWarning);
        return;
    }
    m_presentationRunning = settings->GetBool(kPresentationRunningKey);
    m_hooks.emplace_back(settings->ConnectBoolChanged(
        kPresentationRunningKey,
        [weak, settings](const std::wstring& key, bool)
        {
            if (const auto self = weak.lock())
            {
                self->OnPresentationRunningChanged(settings->GetBool(key));
            }
        }));
    m_hooks.emplace_back(settings->ConnectModifySetFunction(
        kPasswordStrengthKey,
        [weak](const std::wstring& key, const klhelper::PropertyValue& value,
               const klhelper::SetContinuation& setter)
        {
            const auto self = weak.lock();
            return self ? self->ModifyPasswordStrength(key, value, setter) : true;
        }));
    m_hooks.emplace_back(settings->ConnectIntChanged(kPasswordStrengthKey,
                                                     [weak](const std::wstring&, int)
                                                     {
                                                         if (const auto self = weak.lock())
                                                         {
                                                             self->OnPasswordStrengthChanged();
                                                         }
                                                     }));
}

void CServerGUI::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[kServiceToInterfaceClass][klinterprocessbase::PriorityIncomingSessions] = {
        ServiceWhiteboard, ServiceAccepted19, ServiceSessionList, ServiceLocalSessionState,
        ServiceAccepted69};
}

bool CServerGUI::HandleCommand(const std::shared_ptr<BCommand>& command)
{
    return HandleIpcCommand(command);
}

bool CServerGUI::HandleIpcCommand(const std::shared_ptr<BCommand>& command)
{
    if (!command ||
        command->GetParamUChar(BCommand::kParamCommandClass).second != kServiceToInterfaceClass)
    {
        return false;
    }
    switch (command->GetCommandType())
    {
        case ServiceWhiteboard:
        {
            const auto whiteboard =
                CWidgetManager::GetInstance()->GetWidget(kWidgetTypeWhiteboard, nullptr);
            if (whiteboard)
            {
                DeliverScreenshotCommand(*whiteboard, command);
            }
            return true;
        }
        case ServiceAccepted19:
        case ServiceAccepted69:
            return true;
        case ServiceSessionList:
        {
            const auto value = command->GetParamInt(service::sessionlistnotice::kBox);
            if (value.first != 0)
            {
                // The entries close their boxes of that number.
                const auto list = std::dynamic_pointer_cast<CKLWidgetSessionList>(
                    CWidgetManager::GetInstance()->GetWidget(kWidgetTypeSessionList, nullptr));
                if (list)
                {
                    list->NotifyEntries(value.second);
                }
            }
            return true;
        }
        case ServiceLocalSessionState:
        {
            const auto value = command->GetParamInt(service::localsessionstate::kState);
            if (value.first != 0)
            {
                SetLocalWindowsSessionInfo(value.second);
            }
            return true;
        }
        default:
            return false;
    }
}

void CServerGUI::EnforcePasswordSecurity(int level)
{
    m_passwordSecurity = level;
    klhelper::Log(klhelper::LogFormat(L"CServerGUI::EnforcePasswordSecurity(%1%)") % level,
                  klhelper::LogLevelInfo);
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        klhelper::Log(L"CServerGUI::EnforcePasswordSecurity(): no settings",
                      klhelper::LogLevelWarning);
        return;
    }
    if (settings->GetInt(kPasswordStrengthKey) == level)
    {
        GenerateNewSessionPassword(1);
        if (const auto endpoint = klshared::GetSettingsIpcEndpoint())
        {
            klshared::SendInfoValue(*endpoint, kPasswordStrengthInfo, level);
        }
        return;
    }
    // Storing runs the strength hooks, which come back here with the level.
    settings->SetProperty(kPasswordStrengthKey, klhelper::PropertyValue(level), false,
                          klhelper::ChangedByLogic);
}

bool CServerGUI::ModifyPasswordStrength(
    const std::wstring& key, const klhelper::PropertyValue& value,
    const std::function<void(const std::wstring&, const klhelper::PropertyValue&)>& setter)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return true;
    }
    int level = 0;
    try
    {
        level = boost::get<int>(value);
    }
    catch (const boost::bad_get& error)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CServerGUI::ModifyPasswordStrength: %1%") % error.what(),
            klhelper::LogLevelError);
        return false;
    }
    // A computer that is always reachable never runs without a password.
    if (level == 0 && settings->GetBool(L"Always_Online"))
    {
        level = 1;
    }
    const int before = settings->GetInt(key);
    setter(key, klhelper::PropertyValue(level));
    if (before != level)
    {
        EnforcePasswordSecurity(level);
    }
    return false;
}

void CServerGUI::OnPasswordStrengthChanged()
{
    if (const auto settings = klshared::GetUserSettings())
    {
        EnforcePasswordSecurity(settings->GetInt(kPasswordStrengthKey));
    }
}

void CServerGUI::GenerateNewSessionPassword(int forceNew)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        klhelper::Log(L"CServerGUI::GenerateNewSessionPassword(): no settings, no password",
                      klhelper::LogLevelWarning);
        return;
    }
    const std::wstring demo = settings->GetString(L"Demo_Password");
    if (!demo.empty())
    {
        settings->SetProperty(klshared::UserSettingsKeys::SessionPasswordData,
                              klhelper::PropertyValue(
                                  klshared::CSRPPasswordHelper::CreateSRPPassword(demo, *settings)),
                              false, klhelper::ChangedByLogic);
        return;
    }
    UpdateSessionPassword(forceNew != 0);
}

void CServerGUI::UpdateSessionPassword(bool forceNew)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return;
    }
    std::wstring text = forceNew
                            ? std::wstring()
                            : settings->GetString(klshared::UserSettingsKeys::SessionPasswordText);
    const int level = settings->GetInt(kPasswordStrengthKey);
    if (text.empty() && level != kNoRandomPasswordLevel)
    {
        text = klclientbase::GenerateRandomPassword(level);
    }
    settings->SetProperty(klshared::UserSettingsKeys::SessionPasswordText,
                          klhelper::PropertyValue(text), false, klhelper::ChangedByLogic);
    const klhelper::ByteArrayTuple verifier =
        text.empty() ? klhelper::ByteArrayTuple()
                     : klshared::CSRPPasswordHelper::CreateSRPPassword(text, *settings);
    settings->SetProperty(klshared::UserSettingsKeys::SessionPasswordData,
                          klhelper::PropertyValue(verifier), false, klhelper::ChangedByLogic);
}

void CServerGUI::BlockWindowForRemoteInput(std::int64_t windowId)
{
    {
        std::lock_guard<std::mutex> lock(m_blockedMutex);
        if (!m_blockedWindows.insert(windowId).second)
        {
            return;
        }
    }
    SendBlockedWindows();
}

void CServerGUI::SendBlockedWindows()
{
    if (!klshared::GetSettingsIpcEndpoint())
    {
        return;
    }
    std::vector<std::uint8_t> identifiers;
    {
        std::lock_guard<std::mutex> lock(m_blockedMutex);
        if (m_blockedWindows.empty())
        {
            return;
        }
        for (const std::int64_t id : m_blockedWindows)
        {
            AppendLittleEndian(identifiers, id);
        }
    }
    BCommand command(kBlockedWindowsType, kServiceToInterfaceClass, nullptr);
    command.AddParam(service::blockedwindows::kWindows, identifiers.data(),
                     static_cast<std::int32_t>(identifiers.size()));
    SendToService(command, kServiceProcess);
}

void CServerGUI::AddWindowToMeetingBlacklist(std::int64_t windowId)
{
    SendMeetingBlacklist(windowId, service::meetingblacklist::kAdd);
}

void CServerGUI::RemoveWindowFromMeetingBlacklist(std::int64_t windowId)
{
    SendMeetingBlacklist(windowId, service::meetingblacklist::kRemove);
}

void CServerGUI::SendMeetingBlacklist(std::int64_t windowId, std::uint32_t operation)
{
    std::vector<std::uint8_t> identifier;
    AppendLittleEndian(identifier, windowId);
    BCommand command(kMeetingBlacklistType, kServiceToInterfaceClass, nullptr);
    command.AddParam(service::meetingblacklist::kWindow, identifier.data(),
                     static_cast<std::int32_t>(identifier.size()));
    command.AddParamUInt(service::meetingblacklist::kOperation, operation);
    SendToService(command, kServiceProcess);
}

void CServerGUI::SetLocalWindowsSessionInfo(int value)
{
    klshared::WindowsSessionStateManager::Instance().setLocalWindowsSessionInfo(value);
    BCommand command(kSessionStateType, 2u);
    command.AddParamUInt(klshared::remoteaction::sessionstate::kParamEvent,
                         static_cast<std::uint32_t>(value));
    MultipleSessionManager::GetInstance()->BroadcastCommand(command);
}

void CServerGUI::RemoveServerSession(std::uint32_t sessionID, bool handedOver)
{
    const auto manager = SessionManagerServer::Peek();
    const bool remaining = manager && manager->RemoveSession(sessionID);
    CWidgetManager::GetInstance()->NotifyWidgetViewsOfType(kWidgetTypeSessionList, -1);
    if (!remaining)
    {
        if (const auto control = CServerControl::GetInstance())
        {
            control->NoSession(0);
        }
    }
    if (!handedOver)
    {
        BCommand command(kSessionClosedType, kServiceClass, nullptr);
        command.AddParamUInt(klhelper::ipclink::ParamSessionId, sessionID);
        SendToService(command, kSessionClosedMask);
    }
}

void CServerGUI::DetachSessionFromWidgets(std::uint32_t sessionID)
{
    const auto manager = SessionManagerServer::Peek();
    if (const auto session = manager ? manager->FindServerThreadInfo(sessionID) : nullptr)
    {
        CWidgetManager::GetInstance()->RemoveSessionFromWidgets(kAllWidgetTypes, session);
    }
}

void CServerGUI::OnPresentationRunningChanged(bool running)
{
    if (m_presentationRunning.exchange(running) == running)
    {
        return;
    }
    if (!running)
    {
        CWidgetManager::GetInstance()->NotifyWidgetViewsOfType(kWidgetTypeSessionList, -1);
        return;
    }
    const std::weak_ptr<CServerGUI> weak = weak_from_this();
    PostToServerMainThread(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->MoveClientWidgetsToServerSessions();
            }
        });
}

void CServerGUI::OnIpcStateChanged(int state)
{
    if (state == 4)
    {
        CServerControl::GetOrCreateInstance();
    }
}

void CServerGUI::RestoreMainWindow()
{
    if (const auto mainWindow = GetMainWindow())
    {
        PostToServerMainThread([mainWindow] { mainWindow->Restore(); });
    }
}

std::shared_ptr<CMarker> CServerGUI::GetMarker(const klhelper::ParticipantIdentifier& participant)
{
    const auto control = CServerControl::GetInstance();
    return control ? control->GetOrCreateMarker(participant) : nullptr;
}

void CServerGUI::SetAllMarkersHidden(bool hidden)
{
    if (const auto control = CServerControl::GetInstance())
    {
        for (const auto& marker : control->GetMarkers())
        {
            marker->SetHidden(hidden);
        }
    }
}

void CServerGUI::Shutdown()
{
    if (m_shutDown.exchange(true))
    {
        return;
    }
    m_hooks.clear();
    klshared::LoginManager::GetInstance()->EndAllLogins();
    if (const auto directions = MultipleSessionManager::Peek())
    {
        directions->Shutdown();
    }
    StopManager<SessionManagerMeetingClient>();
    SessionManagerMeetingClient::ReleaseInstance();
    MeetingWindowController::ReleaseShared();
    AudioWindowController::ReleaseShared();
    StopManager<SessionManagerClient>();
    if (const auto incoming = SessionManagerServer::Peek())
    {
        incoming->Shutdown();
    }
    // The panel goes with the sessions it served.
    CServerControl::SetInstance(nullptr);
    klhelper::Log(L"CServerGUI::Shutdown()", klhelper::LogLevelInfo);
}

void CServerGUI::PostMeetingPresentationState(std::uint32_t sessionID, int state)
{
    const std::weak_ptr<CServerGUI> weak = weak_from_this();
    PostToServerMainThread(
        [weak, sessionID, state]
        {
            if (const auto self = weak.lock())
            {
                self->ApplyMeetingPresentationState(sessionID, state);
            }
        });
}

void CServerGUI::ApplyMeetingPresentationState(std::uint32_t sessionID, int state)
{
    const auto outgoing = ClientSessions::Peek();
    const auto client = outgoing ? outgoing->FindSession(sessionID) : nullptr;
    const auto param = client ? client->GetConnectParam() : nullptr;
    if (param && param->connectionMode == kMeetingMode)
    {
        client->SetPresentationState(state);
        switch (state)
        {
            case 0:
                client->SetTabViewsVisible(true);
                break;
            case 1:
                client->SetTabViewsVisible(m_showClientOnNextPresentation);
                break;
            case 2:
                client->SetTabViewsVisible(false);
                break;
            default:
                break;
        }
    }
    m_showClientOnNextPresentation = false;
}

void CServerGUI::MoveClientWidgetsToServerSessions()
{
    const auto incoming = SessionManagerServer::Peek();
    const auto outgoing = ClientSessions::Peek();
    const auto control = CServerControl::GetInstance();
    if (incoming && outgoing)
    {
        for (const auto& session : incoming->GetAllServerThreadInfos())
        {
            const auto client = session ? outgoing->FindSession(session->GetSessionID()) : nullptr;
            if (!client)
            {
                continue;
            }
            const auto clientControl = client->GetControl();
            const std::vector<std::shared_ptr<IKLWidgetView>> handed =
                clientControl ? clientControl->GetWidgetViews()
                              : std::vector<std::shared_ptr<IKLWidgetView>>();
            session->RestoreClientWidgets(
                CWidgetManager::GetInstance()->GetWidgetsOfSession(client, kAllWidgetTypes));
            client->ReleaseWidgets();
            outgoing->Remove(client);
            if (control)
            {
                for (const auto& view : handed)
                {
                    control->AddWidgetView(view, false);
                }
            }
        }
    }
    if (control)
    {
        control->Show();
    }
}

std::shared_ptr<CScheduledMeeting> CServerGUI::GetScheduledMeeting(std::uint32_t meetingID)
{
    std::lock_guard<std::mutex> lock(m_meetingsMutex);
    const auto found = m_scheduledMeetings.find(meetingID);
    return found != m_scheduledMeetings.end() ? found->second : CScheduledMeeting::Create();
}

void CServerGUI::StoreScheduledMeeting(std::uint32_t meetingID,
                                       std::shared_ptr<CScheduledMeeting> meeting)
{
    std::lock_guard<std::mutex> lock(m_meetingsMutex);
    m_scheduledMeetings[meetingID] = std::move(meeting);
}

std::shared_ptr<CServerGUI> GetServerGUI()
{
    return g_serverGUI.Get();
}

void SetServerGUI(std::shared_ptr<CServerGUI> server)
{
    g_serverGUI.Set(std::move(server));
}

}  // namespace klgui
