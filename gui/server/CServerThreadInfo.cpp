#include "gui/server/CServerThreadInfo.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/session/AskConfirmationCommand.h"
#include "core/wire/session/ClassicFileTransferVocabulary.h"
#include "core/wire/session/SessionDirectionCommands.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "gui/mainwindow/ads/CAdHandler.h"
#include "gui/server/CServerControl.h"
#include "gui/server/ServerMainThread.h"
#include "gui/server/SessionManagerServer.h"
#include "gui/server/incoming/IncomingCommands.h"
#include "gui/server/incoming/IncomingSettings.h"
#include "gui/server/recording/IServerSessionRecorder.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "participants/CParticipant.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/participants/CParticipantManager.h"
#include "session/partner/InfoCommandHandlerBase.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/TQualitySettingsStruct.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
using namespace incoming;

namespace
{

using klclientbase::RCAccessControl;
using klhelper::BCommand;

constexpr std::uint32_t kServiceMask = 4;
constexpr std::uint32_t kNetworkSideMask = 1;

// The service's per-session commands.
namespace service = klhelper::incomingservice;
constexpr std::uint8_t kSessionStateEventType = service::sessionstateevent::kType;
constexpr std::uint8_t kRemoteControlAllowedType = service::remotecontrolallowed::kType;
constexpr std::uint8_t kRecorderScreenImageType = service::screenimage::kType;
constexpr std::uint8_t kLegacyFileTransferType = 29;
// What goes to the service.
constexpr std::uint8_t kConfirmationRequestType = service::confirmationrequest::kType;
constexpr std::uint8_t kRemoteControlChangeType = service::remotecontrolchange::kType;

// The clipboard follows remote control: without it the partners leave the
// clipboard feature's recipients.
constexpr std::uint32_t kRemoteControlFeature =
    kldatatransceiver::DataTransceiverManager::kFeatureCodeClipboard;

}  // namespace

std::shared_ptr<CServerThreadInfo> CServerThreadInfo::CreateForSessionID(
    std::shared_ptr<klshared::CConnectParam> connectParam, std::uint32_t sessionID)
{
    CServerControl::GetOrCreateInstance();
    auto socket = klshared::CPseudoSocket::GetOrCreate(sessionID);
    return Finish(std::shared_ptr<CServerThreadInfo>(
        new CServerThreadInfo(std::move(connectParam), std::move(socket))));
}

std::shared_ptr<CServerThreadInfo> CServerThreadInfo::CreateForSocket(
    std::shared_ptr<klshared::CConnectParam> connectParam,
    const std::shared_ptr<klshared::CPseudoSocket>& socket)
{
    CServerControl::GetOrCreateInstance();
    if (socket)
    {
        socket->SetEnabled(true);
    }
    return Finish(
        std::shared_ptr<CServerThreadInfo>(new CServerThreadInfo(std::move(connectParam), socket)));
}

std::shared_ptr<CServerThreadInfo> CServerThreadInfo::Finish(
    std::shared_ptr<CServerThreadInfo> session)
{
    session->FinishCreation(session);
    return session;
}

CServerThreadInfo::CServerThreadInfo(std::shared_ptr<klshared::CConnectParam> connectParam,
                                     std::shared_ptr<klshared::CPseudoSocket> socket)
    : CServerClientBaseGUI(std::move(connectParam))
{
    CConnectionHandler::SetPseudoSocket(socket);
    Init();
}

void CServerThreadInfo::Init()
{
    const auto param = GetConnectParam();
    const auto socket = GetPseudoSocket();
    m_stoppedOnDirectionChange = false;
    if (socket)
    {
        socket->SetStartTime(static_cast<std::uint32_t>(klhelper::GetTickCount()));
    }
    m_screenWidth = 0;
    m_screenHeight = 0;
    m_screenBitsPerPixel = 0;

    const std::uint32_t mode = param ? param->connectionMode : 0;
    // In a meeting nobody controls this computer until it is allowed, unless
    // this side set the meeting up itself (a meeting session that changed
    // direction to here).
    SetRemoteControlRestricted(mode == kMeetingMode && !param->meetingSession);

    RCAccessControl local;
    if (mode == kMeetingMode)
    {
        local = RCAccessControl(4);
        if (!ReadBoolSetting(L"AccessControl\\AC_Pres_ChangeDir", true))
        {
            local.SetProfile(RCAccessControl::kCustomProfile);
            local.SetSwitchSides(2);
        }
    }
    else if (ReadBoolSetting(L"ACFullAccessOnLoginScreen", false))
    {
        local = RCAccessControl(RCAccessControl::kFullAccessProfile);
    }
    else
    {
        local = MakeIncomingAccessControl(klclientbase::RCAccessControlSettings::Load(
            klclientbase::RCAccessControlSettings::Server, klshared::GetUserSettings().get()));
    }
    {
        std::lock_guard<std::mutex> lock(m_accessMutex);
        m_localAccess = local;
        m_appliedAccess = RCAccessControl(RCAccessControl::kUndefinedProfile);
        if (param)
        {
            param->accessControl = local;
        }
    }

    const auto control = CServerControl::GetInstance();
    m_control = control;
    SetControlPanel(control);
    if (param && control)
    {
        PostToServerMainThread([control, mode] { control->SetConnectionMode(mode); });
    }

    auto information = std::make_shared<klshared::InfoCommandHandlerBase>(param);
    information->SetPseudoSocket(socket);
    SetPartnerInformation(information);
    // The served side's features exist from the attachment on (none for a
    // session player).
    AttachDataTransceiverManager();
}

void CServerThreadInfo::FinishCreation(const std::shared_ptr<CServerThreadInfo>& self)
{
    m_weakSelf = self;
    SetSelfReference(self);

    m_recorder = CreateServerSessionRecorder();
    if (m_recorder)
    {
        m_recorder->Attach(std::weak_ptr<IRecordedSession>(self));
    }
    const auto param = GetConnectParam();
    if (param && param->connectionMode == kMeetingMode)
    {
        const auto settings = klshared::GetUserSettings();
        if (settings)
        {
            SetQualitySettings(klshared::LoadQualitySettings(
                *settings, klshared::TQualitySettingsKeys::Presentation()));
        }
    }
    else if (m_recorder)
    {
        m_recorder->AutoStart();
    }

    const auto socket = GetPseudoSocket();
    if (socket)
    {
        // The slot holds the session only while it runs: the socket belongs
        // to the session, so a lasting reference would keep both alive.
        std::weak_ptr<CServerThreadInfo> weak = self;
        m_socketConnections.emplace_back(socket->ConnectNotify(
            [weak]
            {
                if (const auto session = weak.lock())
                {
                    session->NewSocketData();
                }
            },
            std::weak_ptr<void>(self)));
    }
}

CServerThreadInfo::~CServerThreadInfo()
{
    for (auto& connection : m_socketConnections)
    {
        connection.disconnect();
    }
    SetRemoteControlRestricted(true);
    const auto socket = GetPseudoSocket();
    const auto param = GetConnectParam();
    const bool closedByHandover = socket && socket->GetHandoverFlag();
    if (!closedByHandover && !m_stoppedOnDirectionChange)
    {
        CConnectionHistoryManager::GetInstance()->OnSessionEnded(param ? param->partnerID : 0,
                                                                 param);
    }
    if (m_stoppedOnDirectionChange)
    {
        klhelper::Log(L"DC: ServerThreadInfo stopped on direction change", klhelper::LogLevelInfo);
        // Direction change finished: the old session object ended.
        BCommand command(klhelper::sessiondirection::change::kType, kServiceClass, nullptr);
        command.AddParamUInt(klhelper::ipclink::ParamSessionId,
                             socket ? socket->GetSocketID() : GetSessionID());
        command.AddParamUInt(klhelper::sessiondirection::change::kParamKind,
                             klhelper::sessiondirection::change::kKindEnded);
        SendToService(command, kNetworkSideMask);
    }
    if (m_recorder)
    {
        m_recorder->OnSessionEnded();
    }
}

RCAccessControl CServerThreadInfo::GetAccessControl() const
{
    std::lock_guard<std::mutex> lock(m_accessMutex);
    const auto param = GetConnectParam();
    return param ? param->accessControl : m_localAccess;
}

RCAccessControl CServerThreadInfo::GetLocalAccessControl() const
{
    std::lock_guard<std::mutex> lock(m_accessMutex);
    return m_localAccess;
}

RCAccessControl CServerThreadInfo::GetAppliedAccessControl() const
{
    std::lock_guard<std::mutex> lock(m_accessMutex);
    return m_appliedAccess;
}

void CServerThreadInfo::SetConnectAccessControl(const RCAccessControl& access)
{
    std::lock_guard<std::mutex> lock(m_accessMutex);
    if (const auto param = GetConnectParam())
    {
        param->accessControl = access;
    }
}

int CServerThreadInfo::GetSessionKindBit(std::uint32_t connectionMode)
{
    switch (connectionMode)
    {
        case 1:
            return 2;
        case 5:
            return 4;
        case 6:
            return 8;
        case 9:
            return 1;
        default:
            return 0;
    }
}

int CServerThreadInfo::GetSessionKindBit() const
{
    return GetSessionKindBit(static_cast<std::uint32_t>(GetConnectionMode()));
}

int CServerThreadInfo::GetConnectionMode() const
{
    const auto param = GetConnectParam();
    return param ? static_cast<int>(param->connectionMode) : 0;
}

void CServerThreadInfo::NewSocketData()
{
    const auto socket = GetPseudoSocket();
    if (!socket)
    {
        return;
    }
    for (;;)
    {
        if (m_recorder)
        {
            // Both questions every pass: the due check also advances the
            // recorder's key-frame clock.
            const bool canCreate = m_recorder->CanCreateKeyFrame();
            const bool due = m_recorder->IsKeyFrameDue();
            if (canCreate && due)
            {
                m_recorder->CreateKeyFrame();
            }
        }
        std::shared_ptr<BCommand> command;
        const int status = socket->Receive(command, false);
        if (status == klshared::CGeneralSocket::ReceiveCommand)
        {
            if (!command)
            {
                continue;
            }
            const std::uint8_t commandClass =
                command->GetParamUChar(BCommand::kParamCommandClass).second;
            if (commandClass == 6)
            {
                CServerClientBase::HandleIpcCommand(command);
            }
            else if (commandClass == 4)
            {
                Received_KLCommand(command);
            }
            continue;
        }
        if (status == klshared::CGeneralSocket::ReceiveClosing)
        {
            EndOnSocketClose();
            return;
        }
        if (status != klshared::CGeneralSocket::ReceiveNothing)
        {
            klhelper::Log(
                klhelper::LogFormat(L"CServerThreadInfo::NewSocketData() status=%1%") % status,
                klhelper::LogLevelError);
        }
        return;
    }
}

void CServerThreadInfo::EndOnSocketClose()
{
    // Ending removes the session from the manager; it must outlive this call.
    const auto self = m_weakSelf.lock();
    const auto socket = GetPseudoSocket();
    const auto param = GetConnectParam();
    const std::uint64_t seconds =
        (klhelper::GetTickCount() - (socket ? socket->GetStartTime() : 0)) / 1000;
    CAdHandler::GetInstance()->SetConnectionTrigger(seconds, param ? param->connectionStartType : 0,
                                                    param ? param->connectionMode : 0);
    StopDataTransceiver(true);
    StopRemoteAudio();
    // The service closed the session itself, so it is not told again.
    if (const auto manager = SessionManagerServer::Peek())
    {
        manager->EndServerThread(socket ? socket->GetSocketID() : GetSessionID(), true, 0);
    }
}

bool CServerThreadInfo::HandleIpcCommand(const std::shared_ptr<BCommand>& command)
{
    if (!command)
    {
        return false;
    }
    if (command->GetParamUChar(BCommand::kParamCommandClass).second == kServiceClass)
    {
        switch (command->GetCommandType())
        {
            case kSessionStateEventType:
                Received_SessionStateEvent(*command);
                return true;
            case kRemoteControlAllowedType:
                Received_RemoteControlAllowed(*command);
                return true;
            case kRecorderScreenImageType:
                Received_RecorderScreenImage(command);
                return true;
            case kLegacyFileTransferType:
                Received_LegacyFileTransfer(command);
                return true;
            default:
                break;
        }
    }
    return CServerClientBase::HandleIpcCommand(command);
}

void CServerThreadInfo::Received_SessionStateEvent(const BCommand& command)
{
    const auto event = command.GetParamInt(service::sessionstateevent::kEvent);
    if (event.first == 0)
    {
        return;
    }
    if (const auto information = GetPartnerInformation())
    {
        information->SetPartnerSessionEvent(event.second);
    }
}

void CServerThreadInfo::Received_RemoteControlAllowed(const BCommand& command)
{
    const auto allowed = command.GetParamBool(service::remotecontrolallowed::kAllowed);
    if (allowed.first != 0)
    {
        SetRemoteControlRestricted(!allowed.second);
    }
}

void CServerThreadInfo::Received_RecorderScreenImage(const std::shared_ptr<BCommand>& command)
{
    const auto recorder = m_recorder;
    if (!recorder || recorder->IsRecording() || recorder->IsStarting())
    {
        return;
    }
    PostToServerMainThread([recorder, command] { recorder->ReceivedScreenImage(command); });
}

void CServerThreadInfo::HandleEvent(klshared::eEventType type,
                                    std::shared_ptr<klshared::CEventProperties> properties)
{
    const bool ours = properties && properties->HasValue(klshared::PROPERTY_SESSION_ID) &&
                      static_cast<std::uint32_t>(
                          properties->GetInt(klshared::PROPERTY_SESSION_ID)) == GetSessionID();
    CServerClientBaseGUI::HandleEvent(type, std::move(properties));
    // The served side shares files once its participants are known, whatever
    // the partner announced; again after the partner's Init of the file box
    // (it may bring the ID).
    if (ours && type == klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED)
    {
        CompleteFileSharingSetup();
    }
}

void CServerThreadInfo::Received_LegacyFileTransfer(const std::shared_ptr<BCommand>& command)
{
    const auto manager = GetDataTransceiverManagerPtr();
    if (command->GetParamBool(kldatatransceiver::classic::confirmation::kParamGranted).first == 0 ||
        !manager)
    {
        return;
    }
    manager->ForwardLegacyFileTransferCommand(command, 0);
}

void CServerThreadInfo::SetQualitySettings(const klshared::TQualitySettingsStruct& settings)
{
    CServerClientBase::SetQualitySettings(settings);
    ApplyRemoteAudioQuality(settings);
}

void CServerThreadInfo::SetRemoteControlRestricted(bool restricted)
{
    m_remoteControlRestricted = restricted;
    if (const auto transceiver = GetDataTransceiverManager())
    {
        if (const auto manager = GetParticipantManager())
        {
            const RCAccessControl access = GetAccessControl();
            for (const auto& participant : manager->GetParticipantIdentifiersSorted())
            {
                transceiver->SetFeatureEnabled(participant, kRemoteControlFeature, !restricted,
                                               access);
            }
        }
    }
    RefreshSessionListWidget();
}

void CServerThreadInfo::RefreshSessionListWidget()
{
    CWidgetManager::GetInstance()->NotifyWidgetViewsOfType(kWidgetTypeSessionList, -1);
}

void CServerThreadInfo::RequestRemoteControlChange(bool restrict, std::uint32_t sessionID)
{
    const RCAccessControl stricter = GetLocalAccessControl().Restrict(GetAppliedAccessControl());
    BCommand command(kRemoteControlChangeType, kServiceClass, nullptr);
    command.AddParamUInt(klhelper::ipclink::ParamSessionId, sessionID);
    if (stricter.GetRemoteControl() != 1 || restrict)
    {
        SetRemoteControlRestricted(restrict);
        command.AddParamUInt(service::remotecontrolchange::kRestriction, restrict ? 2u : 0u);
    }
    else
    {
        // Remote control needs this computer's confirmation: the service
        // asks for it and answers with the allowed command.
        command.AddParamUInt(service::remotecontrolchange::kRestriction, 1);
    }
    SendToService(command, kServiceMask);
}

void CServerThreadInfo::AnswerAccessRequest(std::uint32_t kind, bool granted)
{
    SendServiceAnswer(kind, granted);
    if (kind == 1 && granted)
    {
        RefreshSessionListWidget();
    }
}

void CServerThreadInfo::StopSessionRecorder()
{
    if (m_recorder)
    {
        m_recorder->StopRecording();
    }
}

std::shared_ptr<DataTransceiverManagerGUI> CServerThreadInfo::GetDataTransceiverManager() const
{
    return std::dynamic_pointer_cast<DataTransceiverManagerGUI>(GetDataTransceiverManagerPtr());
}

bool CServerThreadInfo::IsFileTransferRunning() const
{
    const auto manager = GetDataTransceiverManagerPtr();
    return manager && manager->IsTransferRunning(klhelper::InvalidParticipantIdentifier);
}

void CServerThreadInfo::StopDataTransceiver(bool sessionEnds)
{
    if (const auto manager = GetDataTransceiverManagerPtr())
    {
        manager->StopTransfers(sessionEnds);
    }
}

bool CServerThreadInfo::AskForConfirmation(const klhelper::ParticipantIdentifier& first,
                                           std::uint32_t kind,
                                           const klhelper::ParticipantIdentifier& second)
{
    if (m_recorder && m_recorder->IsRecording())
    {
        m_recorder->StopRecording();
    }
    if (const auto settings = klshared::GetUserSettings())
    {
        try
        {
            settings->SetProperty(L"ParticipantNominatedAsPresenter",
                                  klhelper::PropertyValue(first.ToInt64()), false,
                                  klhelper::ChangedByLogic);
        }
        catch (const std::exception& error)
        {
            klhelper::Log(
                klhelper::LogFormat(L"CServerThreadInfo::AskForConfirmation: %1%") % error.what(),
                klhelper::LogLevelWarning);
        }
    }
    BCommand command(klhelper::askconfirmation::kType, first);
    command.AddParamUInt(BCommand::kParamRouting, 1);
    command.AddParamUInt(klhelper::askconfirmation::kParamSubject, kind);
    command.AddParamUInt(klhelper::askconfirmation::kParamCountDown,
                         static_cast<std::uint32_t>(ReadIntSetting(L"MsgBoxDefaultTimeout", 0)));
    if (second != klhelper::InvalidParticipantIdentifier)
    {
        command.AddParam(klhelper::askconfirmation::kParamTarget,
                         klhelper::SerializeParticipantIdentifier(second));
    }
    const auto socket = GetPseudoSocket();
    if (socket && !socket->IsEnabled())
    {
        klhelper::Log(L"ServerThreadInfo: Ask for confirmation with disabled socket",
                      klhelper::LogLevelWarning);
    }
    return SendToPartner(command);
}

bool CServerThreadInfo::SendToPartner(BCommand& command)
{
    const auto socket = GetPseudoSocket();
    return socket && socket->Send(command, kPartnerSendFlags, kPartnerDestination, nullptr, 0);
}

void CServerThreadInfo::PostConfirmationRequest(std::uint32_t kind,
                                                const klhelper::ParticipantIdentifier& participant,
                                                std::uint32_t timeout)
{
    // The participant and the time-out travel with the request; the
    // service's confirmation knows both from its own session.
    (void)participant;
    (void)timeout;
    const auto self = m_weakSelf.lock();
    PostToServerMainThread(
        [self, kind]
        {
            if (self)
            {
                self->SendConfirmationRequest(kind);
            }
        });
}

void CServerThreadInfo::SendConfirmationRequest(std::uint32_t kind)
{
    BCommand command(kConfirmationRequestType, kServiceToInterfaceClass, nullptr);
    command.AddParamUInt(service::confirmationrequest::kKind, kind);
    command.AddParam(service::confirmationrequest::kUserName,
                     ReadTextSetting(L"UsernameOfSession"));
    SendToService(command, kServiceMask);
}

// --- What the recorder asks.

std::wstring CServerThreadInfo::GetPartnerName() const
{
    return CServerClientBase::GetPartnerName(60);
}

std::wstring CServerThreadInfo::GetGuidText() const
{
    const auto param = GetConnectParam();
    return param ? param->clientGUID : std::wstring();
}

klhelper::ParticipantIdentifier CServerThreadInfo::GetOwnParticipantIdentifier() const
{
    return GetMyParticipantIdentifier();
}

klhelper::ParticipantIdentifier CServerThreadInfo::GetPartnerParticipantIdentifier() const
{
    const auto manager = GetParticipantManager();
    if (!manager || GetConnectionMode() != static_cast<int>(kRemoteControlMode))
    {
        return klhelper::InvalidParticipantIdentifier;
    }
    return manager->GetPartnerParticipantIdentifier();
}

bool CServerThreadInfo::HasParticipantManager() const
{
    return static_cast<bool>(GetParticipantManager());
}

std::vector<RecordedParticipant> CServerThreadInfo::GetParticipants() const
{
    std::vector<RecordedParticipant> participants;
    const auto manager = GetParticipantManager();
    if (!manager)
    {
        return participants;
    }
    for (const auto& identifier : manager->GetParticipantIdentifiers())
    {
        RecordedParticipant participant;
        participant.identifier = identifier;
        participant.name = manager->GetParticipantDisplayName(identifier, 60);
        participant.featureWord2 =
            static_cast<std::uint32_t>(manager->GetParticipant(identifier).GetCapabilityWord(2));
        participant.hasMediaSource = HasMediaStarted(identifier);
        participants.push_back(std::move(participant));
    }
    return participants;
}

bool CServerThreadInfo::SendCommand(BCommand& command, std::uint32_t flags)
{
    const auto socket = GetPseudoSocket();
    return socket && socket->Send(command, flags, kPartnerDestination, nullptr, 0);
}

RecordedScreenSize CServerThreadInfo::GetScreenSize() const
{
    return RecordedScreenSize{m_screenWidth, m_screenHeight, m_screenBitsPerPixel};
}

bool CServerThreadInfo::IsOwnParticipantPresenter() const
{
    const auto manager = GetParticipantManager();
    return manager && manager->AmIPresenter();
}

bool CServerThreadInfo::SetSessionValue(std::uint32_t key, std::int64_t value)
{
    const auto socket = GetPseudoSocket();
    if (!socket)
    {
        return false;
    }
    socket->SetSessionValue(key, value);
    return true;
}

std::shared_ptr<IRecordingConsent> CServerThreadInfo::GetRecorderForRecording(
    const std::wstring&) const
{
    return std::dynamic_pointer_cast<IRecordingConsent>(m_recorder);
}

}  // namespace klgui
