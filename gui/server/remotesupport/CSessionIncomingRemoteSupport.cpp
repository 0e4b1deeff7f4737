#include "gui/server/remotesupport/CSessionIncomingRemoteSupport.h"

#include <algorithm>

#include <boost/signals2/connection.hpp>

#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/master/RSCmdType.h"
#include "core/master/RSCommandFields.h"
#include "core/net/DataStream.h"
#include "gui/server/remotesupport/RSModuleManager_Server.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klremotesupport
{
namespace
{

constexpr std::uint8_t kIncomingRSClass = klhelper::rscommand::kClass;
namespace requestsession = klhelper::rscommand::requestsession;
namespace askconfirmation = klhelper::rscommand::askconfirmation;
constexpr std::uint64_t kLoginFlagsReplaceRequest = 4;
constexpr std::uint32_t kNegotiableFlags = 0x1F;
constexpr std::uint32_t kViewDesktopConfirmation = 6;
constexpr std::uint32_t kNoConfirmationKind = 0xFFFFFFFFu;
constexpr std::uint32_t kIncomingPartnerNameOptions = 44;
constexpr std::uint32_t kUserConnectedKind = 4;
constexpr std::uint32_t kStateMaskSetup = RSStateSetup;
constexpr std::uint32_t kStateMaskSetupOrRunning = RSStateSetup | RSStateRunning;
constexpr std::uint32_t kStateMaskRunningOrTeardown = RSStateRunning | RSStateTeardown;
constexpr std::uint32_t kStateMaskModules = RSStateSetup | RSStateRunning | RSStateTeardown;

// This side's rules for incoming sessions, as the connect parameters carry
// them once the session manager loaded them; the settings otherwise.
klclientbase::RCAccessControl IncomingAccessControls(const klshared::CConnectParam* param)
{
    if (param &&
        param->accessControl.GetProfile() != klclientbase::RCAccessControl::kUndefinedProfile)
    {
        return param->accessControl;
    }
    return klclientbase::RCAccessControlSettings::Load(
        klclientbase::RCAccessControlSettings::Server, klshared::GetUserSettings().get());
}

}  // namespace

std::shared_ptr<CSessionIncomingRemoteSupport> CSessionIncomingRemoteSupport::Create(
    const std::shared_ptr<klshared::CPseudoSocket>& socket,
    const std::shared_ptr<klshared::CConnectParam>& connectParam,
    const std::shared_ptr<IRSModuleFactory>& moduleFactory, RemoteSupportEnvironment environment)
{
    std::shared_ptr<CSessionIncomingRemoteSupport> session(new CSessionIncomingRemoteSupport(
        socket, connectParam, moduleFactory, std::move(environment)));
    session->StartSetupTimeoutTimer();
    session->m_moduleManager->SetSession(session);
    if (socket)
    {
        const std::weak_ptr<CSessionIncomingRemoteSupport> weak = session;
        socket->ConnectCommandHandler(
            [weak](const std::shared_ptr<klhelper::BCommand>& command)
            {
                const auto self = weak.lock();
                return self && self->TakeSocketCommand(command);
            },
            session);
        socket->ConnectNotify(
            [weak]
            {
                if (const auto self = weak.lock())
                {
                    self->NewSocketData();
                }
            },
            session);
    }
    return session;
}

CSessionIncomingRemoteSupport::CSessionIncomingRemoteSupport(
    const std::shared_ptr<klshared::CPseudoSocket>& socket,
    const std::shared_ptr<klshared::CConnectParam>& connectParam,
    const std::shared_ptr<IRSModuleFactory>& moduleFactory, RemoteSupportEnvironment environment)
    : CRemoteSupportSession(socket, connectParam, moduleFactory, std::move(environment)),
      m_moduleManager(RSModuleManager_Server::GetOrCreateForSession(
          static_cast<std::int32_t>(connectParam ? connectParam->sessionID : 0)))
{
    m_localAccess = IncomingAccessControls(connectParam.get());
    m_effectiveAccess = m_localAccess;
}

std::uint32_t CSessionIncomingRemoteSupport::EditionCode()
{
    if (klhelper::IsEditionModule25())
    {
        return 2;
    }
    if (klhelper::IsEditionModule21())
    {
        return 1;
    }
    if (klhelper::IsEditionFullClient())
    {
        return 3;
    }
    if (klhelper::IsEditionPockethelp())
    {
        return 4;
    }
    if (klhelper::IsEditionUnattended())
    {
        return 5;
    }
    return 0;
}

std::shared_ptr<RSModuleManager_Base> CSessionIncomingRemoteSupport::GetModuleManager() const
{
    return m_moduleManager;
}

std::optional<std::chrono::system_clock::time_point>
CSessionIncomingRemoteSupport::GetSessionStartTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_startTime;
}

bool CSessionIncomingRemoteSupport::ProcessRSCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    if (CRemoteSupportSession::ProcessRSCommand(command))
    {
        return true;
    }
    bool handled = true;
    switch (command->GetCommandType())
    {
        case klhelper::RSCmdRequestSession:
            Received_RequestSession(*command);
            break;
        case klhelper::RSCmdDiscoverModules:
            handled = Received_DiscoverModules(command);
            break;
        case klhelper::RSCmdSetupCompleteResponse:
            handled = Received_SetupCompleteResponse(*command);
            break;
        case klhelper::RSCmdSubscribeModules:
            klhelper::Log(L"CSessionIncomingRemoteSupport::Received_SubscribeModule",
                          klhelper::LogLevelVerbose);
            handled = ForwardToModuleManager(command, kStateMaskModules);
            break;
        case klhelper::RSCmdSubscribeModulesConfirmed:
            klhelper::Log(L"CSessionIncomingRemoteSupport::Received_SubscribeModuleConfirmed",
                          klhelper::LogLevelVerbose);
            handled = ForwardToModuleManager(command, kStateMaskModules);
            break;
        case klhelper::RSCmdUnsubscribeModules:
            klhelper::Log(L"CSessionIncomingRemoteSupport::Received_UnsubscribeModule",
                          klhelper::LogLevelVerbose);
            handled = ForwardToModuleManager(command, kStateMaskModules);
            break;
        case klhelper::RSCmdDiscoverProvidedFeatures:
            handled = ForwardToModuleManager(command, kStateMaskSetupOrRunning);
            break;
        case klhelper::RSCmdSendAccessControls:
            Received_SendAccessControls(*command);
            break;
        case klhelper::RSCmdAskConfirmation:
            Received_AskForConfirmation(*command);
            break;
        default:
            handled = ForwardToModuleManager(command, kStateMaskRunningOrTeardown);
            break;
    }
    if (!handled)
    {
        klhelper::Log(klhelper::LogFormat(L"CSessionIncomingRemoteSupport::ProcessRSCommand: "
                                          L"Command: %1% for module %2% was not handled!") %
                          static_cast<int>(command->GetCommandType()) %
                          command->GetParamUInt(klhelper::rscommand::kParamModule).second,
                      klhelper::LogLevelWarning);
    }
    return handled;
}

void CSessionIncomingRemoteSupport::Received_RequestSession(const klhelper::BCommand& command)
{
    UpdatePartnerState(RSStateSetup);
    const std::uint32_t state = GetState();
    if (state != RSStateSetup)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CSessionIncomingRemoteSupport::Received_RequestSession: "
                                L"received unexpected command during session state "
                                L"'%1%'") %
                state,
            klhelper::LogLevelError);
        return;
    }
    const auto [versionLength, partnerVersion] =
        command.GetParamUInt(requestsession::kParamVersion);
    const auto param = GetConnectParam();
    std::uint64_t flags = 0;
    if (param && (param->remoteSupportFlags & kLoginFlagsReplaceRequest) != 0)
    {
        flags = param->remoteSupportFlags;
    }
    else
    {
        const auto [flagsLength, requested] = command.GetParamUINT64(requestsession::kParamFlags);
        if (flagsLength == 0)
        {
            return;
        }
        flags = requested;
    }
    if (versionLength == 0)
    {
        return;
    }
    m_negotiatedVersion = std::min(partnerVersion, kHighestVersion);
    if (partnerVersion >= 2)
    {
        flags |= kFlagVersion2;
    }
    m_negotiatedFlags = static_cast<std::uint32_t>(flags) & kNegotiableFlags;
    klhelper::Log(klhelper::LogFormat(L"CSessionIncomingRemoteSupport::Received_RequestSession: "
                                      L"Partner protocol version: %1% flags: %2%") %
                      partnerVersion % flags,
                  klhelper::LogLevelInfo);
    klhelper::Log(klhelper::LogFormat(L"CSessionIncomingRemoteSupport::Received_RequestSession: "
                                      L"Negotiated protocol version: %1% flags: %2%") %
                      m_negotiatedVersion % m_negotiatedFlags,
                  klhelper::LogLevelInfo);
    klhelper::BCommand answer(klhelper::RSCmdRequestSessionResponse, kIncomingRSClass, nullptr);
    answer.AddParamUInt(requestsession::kParamVersion, kHighestVersion);
    answer.AddParamUInt(requestsession::kParamNegotiatedVersion, m_negotiatedVersion);
    const std::uint64_t negotiated = m_negotiatedFlags;
    answer.AddParam(requestsession::kParamFlags, &negotiated, sizeof(negotiated));
    const bool withCode = (m_negotiatedFlags & kFlagEditionCode) != 0;
    const std::uint32_t code = withCode ? EditionCode() : kNoEditionCode;
    const bool anyModule = m_moduleManager->InitSupportedModules(code);
    if (code == 0 || !anyModule)
    {
        // In setup this only logs; no answer goes out and the setup
        // watchdog ends the session.
        TeardownSession();
        return;
    }
    if (withCode)
    {
        answer.AddParamUInt(requestsession::kParamEditionCode, code);
    }
    if (IsStreamRegistered(kMainStreamType))
    {
        SendCommandOnStream(answer, kMainStreamType);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CSessionIncomingRemoteSupport::Received_RequestSession: "
                                      L"deferring response: %1%") %
                      answer.ToString(),
                  klhelper::LogLevelInfo);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deferred = true;
    m_deferredResponse = answer;
}

void CSessionIncomingRemoteSupport::RemoteSupportStreamSubscribed(
    const klhelper::DataStream& stream, const klhelper::ParticipantIdentifier& subscriber,
    bool subscribed)
{
    CRemoteSupportSession::RemoteSupportStreamSubscribed(stream, subscriber, subscribed);
    if (!subscribed || subscriber == GetMyParticipantIdentifier() ||
        stream.streamType != kMainStreamType)
    {
        return;
    }
    klhelper::BCommand deferred;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_deferred)
        {
            return;
        }
        deferred = m_deferredResponse;
    }
    klhelper::Log(klhelper::LogFormat(L"CSessionIncomingRemoteSupport::RemoteSupportStream"
                                      L"Subscribed: sending previously deferred (cached) "
                                      L"response: %1%") %
                      deferred.ToString(),
                  klhelper::LogLevelInfo);
    // As it was stored: the partner that subscribed the stream takes the
    // answer without a stream ID.
    SendRaw(deferred);
}

bool CSessionIncomingRemoteSupport::Received_DiscoverModules(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    klhelper::Log(L"CSessionIncomingRemoteSupport::Received_DiscoverModules",
                  klhelper::LogLevelVerbose);
    const bool forwarded = ForwardToModuleManager(command, kStateMaskSetup);
    if ((m_negotiatedFlags & kFlagVersion2) == 0)
    {
        // Version 1 exchanges no access controls: the local ones apply now.
        m_moduleManager->ApplyAccessControls(m_effectiveAccess, GetPartnerCapabilities(),
                                             GetModuleFactory());
    }
    if (forwarded)
    {
        m_modulesDiscovered = true;
        SendDeviceInfo();
        TrySendSetupComplete();
    }
    return forwarded;
}

void CSessionIncomingRemoteSupport::Received_SendAccessControls(const klhelper::BCommand& command)
{
    klhelper::Log(L"CSessionIncomingRemoteSupport::Received_SendAccessControls",
                  klhelper::LogLevelVerbose);
    if ((m_negotiatedFlags & kFlagVersion2) == 0)
    {
        return;
    }
    if (ApplyRemoteAccessControls(command))
    {
        SendAccessControls(false);
        TrySendSetupComplete();
    }
}

bool CSessionIncomingRemoteSupport::TrySendSetupComplete()
{
    klhelper::Log(L"CSessionIncomingRemoteSupport::TrySendSetupComplete",
                  klhelper::LogLevelVerbose);
    bool ready = m_modulesDiscovered;
    if ((m_negotiatedFlags & kFlagVersion2) != 0)
    {
        ready = ready && m_accessControlsApplied;
    }
    if (ready)
    {
        klhelper::BCommand complete(klhelper::RSCmdSetupComplete, kIncomingRSClass, nullptr);
        SendCommandOnStream(complete, kMainStreamType);
    }
    return ready;
}

void CSessionIncomingRemoteSupport::SendDeviceInfo()
{
    klhelper::Log(L"CSessionIncomingRemoteSupport::SendDeviceInfo", klhelper::LogLevelVerbose);
    klhelper::BCommand info(klhelper::RSCmdDeviceInfo, kIncomingRSClass, nullptr);
    SendCommandOnStream(info, kMainStreamType);
}

bool CSessionIncomingRemoteSupport::Received_SetupCompleteResponse(
    const klhelper::BCommand& command)
{
    klhelper::Log(L"CSessionIncomingRemoteSupport::Received_SetupCompleteResponse",
                  klhelper::LogLevelVerbose);
    UpdatePartnerState(RSStateRunning);
    if (GetState() != RSStateSetup)
    {
        klhelper::Log(L"CSessionIncomingRemoteSupport::Received_SetupCompleteResponse: wrong state",
                      klhelper::LogLevelError);
        return false;
    }
    setState(RSStateRunning);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_startTime = std::chrono::system_clock::now();
    }
    const auto participants = GetParticipantManager();
    const std::wstring partner =
        participants ? participants->GetParticipantDisplayName(command.GetParticipantIdentifier(),
                                                               kIncomingPartnerNameOptions)
                     : GetEnvironment().translate(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
    const std::wstring text =
        (klhelper::LogFormat(GetEnvironment().translate(L"IDS_USER_CONNECTED")) % partner).Str();
    if (const auto& hub = GetEnvironment().eventHub)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetString(klshared::PROPERTY_SESSION_MESSAGE_TEXT, text);
        properties->SetInt(klshared::PROPERTY_SESSION_ID,
                           static_cast<std::int32_t>(GetSessionID()));
        properties->SetInt(klshared::PROPERTY_SESSION_MESSAGE_KIND, kUserConnectedKind);
        properties->SetString(klshared::PROPERTY_SESSION_MESSAGE_TEXT2, L"");
        hub->RaiseEvent(klshared::EVENT_SESSION_MESSAGE, properties);
    }
    return true;
}

void CSessionIncomingRemoteSupport::Received_AskForConfirmation(const klhelper::BCommand& command)
{
    klhelper::Log(L"CSessionIncomingRemoteSupport::Received_AskForConfirmation",
                  klhelper::LogLevelVerbose);
    const auto [length, kind] = command.GetParamUInt(askconfirmation::kParamKind);
    klhelper::BCommand answer(klhelper::RSCmdAskConfirmationResponse, kIncomingRSClass, nullptr);
    answer.AddParamUInt(askconfirmation::kParamKind, length != 0 ? kind : kNoConfirmationKind);
    if (length == 0 || kind != kViewDesktopConfirmation)
    {
        AnswerConfirmation(answer, false);
        return;
    }
    // The partner never raises this side's rights itself: the local rule
    // for viewing the desktop decides, asking the user when it says so.
    switch (m_localAccess.GetAllowPartnerViewDesktop())
    {
        case klclientbase::AccessAllowed:
            AnswerConfirmation(answer, true);
            break;
        case klclientbase::AccessAfterConfirmation:
        {
            const std::weak_ptr<CRemoteSupportSession> weak = weak_from_this();
            const auto box = klshared::CIPCMessageBox::Create(
                L"IDS_REMOTESUPPORT_CAPTION", L"IDS_REMOTESUPPORT_CONFIRM_VIEW_DESKTOP", 1, 2, 0, 0,
                0, 0);
            box->ShowModalAsync(
                [weak, answer](klshared::IMessageBox::MessageBoxButton button, bool)
                {
                    const auto self =
                        std::static_pointer_cast<CSessionIncomingRemoteSupport>(weak.lock());
                    if (self)
                    {
                        self->AnswerConfirmation(answer, button == 0);
                    }
                });
            break;
        }
        default:
            AnswerConfirmation(answer, false);
            break;
    }
}

void CSessionIncomingRemoteSupport::AnswerConfirmation(const klhelper::BCommand& answerBase,
                                                       bool granted)
{
    klhelper::BCommand answer = answerBase;
    const std::uint8_t grantedByte = granted ? 1 : 0;
    answer.AddParam(askconfirmation::kParamGranted, &grantedByte, 1);
    if (!granted)
    {
        answer.AddParamUInt(askconfirmation::kParamRefused, 1);
    }
    else if (const auto param = GetConnectParam())
    {
        param->accessControl.SetProfile(klclientbase::RCAccessControl::kCustomProfile);
        param->accessControl.SetAllowPartnerViewDesktop(klclientbase::AccessAllowed);
    }
    SendCommandOnStream(answer, kMainStreamType);
}

bool CSessionIncomingRemoteSupport::DestroySession()
{
    klhelper::Log(L"CSessionIncomingRemoteSupport::DestroySession", klhelper::LogLevelVerbose);
    const auto self = shared_from_this();
    RSModuleManager_Server::RemoveForSession(m_moduleManager->GetSessionID());
    return CRemoteSupportSession::DestroySession();
}

}  // namespace klremotesupport
