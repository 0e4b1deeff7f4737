#include "gui/client/ipc/IpcClientCommandHandler.h"

#include "core/identity/ParticipantIdentifier.h"
#include "core/identity/SessionIdentifier.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/ReconnectStateNotice.h"
#include "core/wire/ipc/SessionFigureNotices.h"
#include "core/wire/ipc/SessionStartNotice.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/login/CLoginClient.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "media/video/CCamera.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/SessionEvents.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/login/CLoginServer.h"
#include "session/login/LoginManager.h"
#include "session/participants/CParticipantManager.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using namespace klhelper::ipclink;

constexpr std::uint8_t kConnectionIncomingType = klhelper::sessionstart::kType;
constexpr std::uint8_t kSessionChangeModeType = klhelper::sessiondescription::kType;
constexpr std::uint8_t kSessionInfoType = klhelper::sessiontraffic::kType;
constexpr std::uint8_t kPartnerReconnectingType = klhelper::reconnectstate::kType;
constexpr std::uint8_t kSkipSynchronisationType = 17;
// State of the session-mode event for a session the network side started.
constexpr std::int32_t kSessionModeStarted = 2;

std::uint32_t SessionIDOf(const BCommand& command)
{
    return command.GetParamUInt(ParamSessionId).second;
}

}  // namespace

IpcClientCommandHandlerImpl::IpcClientCommandHandlerImpl(
    const std::shared_ptr<SessionManagerClient>& manager, SessionHandlerEnvironment environment)
    : IpcClientServerBaseCommandHandlerImpl(manager, std::move(environment)), m_manager(manager)
{
}

void IpcClientCommandHandlerImpl::SessionChangeMode(const BCommand& command)
{
    const auto sessionID = command.GetParamUInt(ParamSessionId);
    if (sessionID.first == 0)
    {
        klhelper::Log(L"SessionManagerClient::SessionChangeMode: no SessionID in bcmd - failed!",
                      klhelper::LogLevelError);
        return;
    }
    const auto socket = klshared::CPseudoSocket::GetOrCreate(sessionID.second);
    const std::shared_ptr<SessionManagerClient> manager = m_manager.lock();
    if (!manager)
    {
        return;
    }
    std::shared_ptr<klshared::CConnectParam> param;
    if (const auto session = manager->FindSessionByID(sessionID.second))
    {
        param = session->GetConnectParam();
    }
    // A meeting this interface asked for keeps the parameters its login and
    // its window hold, participant manager and mode: the session the network
    // side starts for it is that meeting, whatever mode its start names.
    bool askedMeeting = false;
    if (!param)
    {
        const auto login = std::dynamic_pointer_cast<CLoginClient>(
            klshared::LoginManager::GetInstance()->FindLogin(sessionID.second));
        const auto asked = login ? login->GetConnectParam() : nullptr;
        if (asked && asked->connectionMode == klshared::kMeetingConnection)
        {
            param = asked;
            askedMeeting = true;
            login->HandOverToMeetingSession();
        }
    }
    if (!param)
    {
        param = klshared::CreateConnectParam(manager.get(), false);
        param->createdByInterface = true;
    }
    param->sessionID = sessionID.second;
    if (!askedMeeting)
    {
        param->SetConnectionMode(command.GetParamUInt(klhelper::sessiondescription::kMode).second);
    }
    param->partnerID = command.GetParamUInt(klhelper::sessiondescription::kPartner).second;
    param->partnerCodes[0] =
        command.GetParamUInt(klhelper::sessiondescription::kPartnerCodeFirst).second;
    param->partnerCodes[1] =
        command.GetParamUInt(klhelper::sessiondescription::kPartnerCodeSecond).second;
    param->partnerCodes[2] =
        command.GetParamUInt(klhelper::sessiondescription::kPartnerCodeThird).second;
    // Unlike the session information, a start says the whole truth: a
    // missing flag is a connection by ID.
    param->lanConnection = command.GetParamBool(klhelper::sessiondescription::kLan).second;
    param->GetParticipantManager()->SetMyParticipantIdentifier(
        OwnParticipantOfSession(*param, Environment()));
    param->partnerValue9 = command.GetParamUInt(klhelper::sessiondescription::kMaxDuration).second;
    param->clientGUID = command.GetParamString(klhelper::sessiondescription::kSessionGuid).second;
    param->partnerInfoText12 =
        command.GetParamString(klhelper::sessiondescription::kRouteText).second;
    param->partnerFlag13 = command.GetParamBool(klhelper::sessiondescription::kFlagByte).second;
    param->partnerFlag14 =
        command.GetParamBool(klhelper::sessiondescription::kMeetingParticipant).second;
    if (!askedMeeting || command.HasParam(klhelper::sessiondescription::kMeetingIdentifier))
    {
        param->meetingIdentifier = klhelper::MeetingIdentifier(
            command.GetParamString(klhelper::sessiondescription::kMeetingIdentifier).second);
    }
    if (!askedMeeting || command.HasParam(klhelper::sessiondescription::kMeetingPassword))
    {
        param->meetingPassword =
            command.GetParamString(klhelper::sessiondescription::kMeetingPassword).second;
    }
    param->meetingOptionBits =
        command.GetParamUInt(klhelper::sessiondescription::kMeetingOptions).second;
    param->SetModeChangedFlag(
        command.GetParamBool(klhelper::sessiondescription::kModeChanged).second);

    manager->CreateClientSession(socket, param, false);
    RaiseSessionModeEvent(static_cast<std::int32_t>(sessionID.second),
                          static_cast<std::int32_t>(param->GetConnectionMode()),
                          kSessionModeStarted, false);
}

void IpcClientCommandHandlerImpl::ConnectionIncoming(const BCommand& command)
{
    const std::shared_ptr<SessionManagerClient> manager = m_manager.lock();
    if (!manager)
    {
        return;
    }
    const std::uint32_t sessionID = SessionIDOf(command);
    klhelper::Log(klhelper::LogFormat(L"Connection incoming, sessionID = %1%") % sessionID,
                  klhelper::LogLevelInfo);
    const std::shared_ptr<klshared::LoginManager> registry = klshared::LoginManager::GetInstance();
    if (!registry || registry->IsShuttingDown())
    {
        return;
    }
    if (command.GetParamBool(klhelper::sessionstart::kLoginInInterface).second)
    {
        if (registry->FindLogin(sessionID))
        {
            return;
        }
        std::shared_ptr<klhelper::ISettings> settings = Environment().settings();
        const auto login = klshared::CLoginServer::Create(manager, settings);
        // Listed before its thread runs, so that the end of a short login
        // finds it in the registry to remove.
        registry->AddLogin(login);
        login->Start(command, sessionID);
        return;
    }
    if (command.GetParamUInt(klhelper::sessionstart::kInstantSupportFlags).second != 0)
    {
        if (const auto login =
                std::dynamic_pointer_cast<CLoginClient>(registry->FindLogin(sessionID)))
        {
            login->CancelWaitingRoomTimer();
        }
    }
}

void IpcClientCommandHandlerImpl::PartnerReconnecting(const BCommand& command)
{
    const auto sessionID = command.GetParamUInt(ParamSessionId);
    const auto reconnecting = command.GetParamBool(klhelper::reconnectstate::kParamReconnecting);
    if (sessionID.first == 0 || reconnecting.first == 0)
    {
        return;
    }
    const std::shared_ptr<SessionManagerClient> manager = m_manager.lock();
    if (!manager)
    {
        return;
    }
    const klhelper::ParticipantIdentifier participant(
        command.GetParamINT64(klhelper::reconnectstate::kParamParticipant).second);
    if (const auto session = manager->FindSessionByID(sessionID.second))
    {
        if (reconnecting.second)
        {
            session->SetReconnecting(participant);
        }
        else
        {
            session->SetReconnected();
        }
    }
    else
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID,
                           static_cast<std::int32_t>(sessionID.second));
        klshared::CEventHub::GetInstance()->RaiseEvent(
            reconnecting.second ? klshared::EVENT_SESSION_RECONNECTING
                                : klshared::EVENT_SESSION_RECONNECT_ENDED,
            properties);
    }
    if (const auto camera = klmultimedia::CCamera::GetInstance())
    {
        camera->IgnoreParticipant(participant, reconnecting.second);
    }
}

void IpcClientCommandHandlerImpl::SkipParticipantSynchronisation(const BCommand& command)
{
    const std::shared_ptr<SessionManagerClient> manager = m_manager.lock();
    if (!manager)
    {
        return;
    }
    if (const auto param = manager->GetConnectParam(SessionIDOf(command)))
    {
        param->GetParticipantManager()->SetSynchronisationRunning();
    }
}

std::shared_ptr<IpcClientCommandHandler> IpcClientCommandHandler::Create(
    const std::shared_ptr<SessionManagerClient>& manager,
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
    SessionHandlerEnvironment environment)
{
    auto handler = std::make_shared<IpcClientCommandHandler>(
        std::make_shared<IpcClientCommandHandlerImpl>(manager, std::move(environment)));
    RegisterForCommands(handler, endpoint);
    return handler;
}

IpcClientCommandHandler::IpcClientCommandHandler(std::shared_ptr<IpcClientCommandHandlerImpl> impl)
    : m_impl(std::move(impl))
{
}

void IpcClientCommandHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[ClassSessionManager][klinterprocessbase::PriorityDefault] = {
        kConnectionIncomingType, kSessionChangeModeType, kSessionInfoType, kPartnerReconnectingType,
        kSkipSynchronisationType};
}

bool IpcClientCommandHandler::HandleCommand(const std::shared_ptr<BCommand>& command)
{
    if (command->GetParamUChar(BCommand::kParamCommandClass).second != ClassSessionManager)
    {
        return false;
    }
    switch (command->GetCommandType())
    {
        case kConnectionIncomingType:
            m_impl->ConnectionIncoming(*command);
            return true;
        case kSessionChangeModeType:
            m_impl->SessionChangeMode(*command);
            return true;
        case kSessionInfoType:
            return m_impl->UpdateSessionInfo(*command);
        case kPartnerReconnectingType:
            m_impl->PartnerReconnecting(*command);
            return true;
        case kSkipSynchronisationType:
            m_impl->SkipParticipantSynchronisation(*command);
            return true;
        default:
            return false;
    }
}

}  // namespace klgui
