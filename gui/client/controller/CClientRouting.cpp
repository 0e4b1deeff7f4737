// The routing of the partner's session commands on the client thread, and
// the inline handlers of the controller.
#include <algorithm>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/AskConfirmationCommand.h"
#include "core/wire/session/FeatureNotSupportedCommand.h"
#include "core/wire/session/RemoteActionCommands.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "core/wire/session/SessionDirectionCommands.h"
#include "gui/client/controller/AccessSubjects.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientSessionHistory.h"
#include "participants/CParticipant.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/login/CBlackWhitelistCheckRemote.h"
#include "session/login/LoginCommands.h"
#include "session/participants/CParticipantManager.h"
#include "session/partner/InfoCommandHandlerBase.h"

namespace klgui
{

namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

constexpr std::uint8_t kParamCombinedList = 1;
constexpr std::uint8_t kParamDirectionAnswer = 0;
constexpr std::uint8_t kParamDirectionRequest = 1;
constexpr std::uint8_t kParamDirectionRestriction = 2;
constexpr std::uint8_t kParamFlushInterval = 2;
constexpr std::uint8_t kParamEcho = 1;
constexpr std::uint32_t kAnswerRefused = 0;
// The data-transceiver feature of the clipboard's transfers.
constexpr std::uint32_t kFeatureClipboardTransfer = 4;

enum RoutedType : std::uint8_t
{
    TypeDisplayParameters = klshared::remotescreen::display::kType,
    TypeScreenUpdate = 2,
    TypeChat = 6,
    TypeDataTransceiver11 = 11,
    TypeRebootNoUser = 31,
    TypeRebootNoPrivilege = 32,
    TypeFeatureNotSupported = klhelper::featurenotsupported::kType,
    TypeTelephoneConference = 48,
    TypeDataTransceiverInit = 61,
    TypeDataTransceiver62 = 62,
    TypeDataTransceiver63 = 63,
    TypeClientControl = 64,
    TypeRemoteAudioData = 73,
    TypeRemoteAudioSetUp = 74,
    TypeListCheckAnswer = klshared::login::listcheck::kAnswerType,
    TypeConnectionInfo = 7,
    TypeKey = 8,
    TypeDirectionChange = 9,
    TypeCursor = 12,
    TypeRemoteControlState = klhelper::sessiondirection::remotecontrol::kType,
    TypeSecureDesktop = klshared::remoteaction::securedesktop::kType,
    TypeFlushInterval = 21,
    TypeAskConfirmation = klhelper::askconfirmation::kType,
    TypeAccessControl = 23,
    TypeScreenUpdate25 = 25,
    TypeDisplayParameters26 = 26,
    TypeIgnored27 = 27,
    TypeCacheSettings = 36,
    TypeInputOptions = 51,
    TypePartnerSessionState = klshared::remoteaction::sessionstate::kType,
    TypePartnerStarted = 65,
    TypeScreenCaptureNotice = klshared::remoteaction::capturenotice::kType,
    TypeRestoreRequest = klshared::remoteaction::restorerequest::kType,
    TypeWhiteboard = 60,
    TypeIgnored68 = 68,
    TypeCombined = 75,
    TypeLockOptions = klshared::remoteaction::lockoptions::kType,
};

ParticipantIdentifier RoutedSender(const BCommand& command)
{
    return klhelper::DeserializeParticipantIdentifier(
        command.GetParam(klhelper::BCommand::kParamParticipant));
}

}  // namespace

void CClient::Received_KLCommand(const std::shared_ptr<BCommand>& command)
{
    Route(command, 0);
}

void CClient::Route(const std::shared_ptr<BCommand>& command, int depth)
{
    if (!command)
    {
        return;
    }
    // The session base takes the media, recording-permission and
    // file-transfer commands first.
    if (HandleReceivedCommand(command))
    {
        return;
    }
    switch (command->GetCommandType())
    {
        case TypeDisplayParameters:
        case TypeDisplayParameters26:
        case TypeScreenUpdate:
        case TypeScreenUpdate25:
        case TypeCacheSettings:
        case TypeKey:
        case TypeCursor:
            ToScreens(command);
            break;
        case TypeConnectionInfo:
            // The partner described itself: this side answers in kind.
            ReceivedConnectionInfo(*command);
            SendInfo();
            OpenFileTransferAfterConnectionInfo();
            break;
        case TypeDirectionChange:
            if (Received_DirectionChange(*command))
            {
                SetLeaveThread(true);
            }
            break;
        case TypeAskConfirmation:
            ReceivedAskConfirmation(*command);
            break;
        case TypeAccessControl:
            ReceivedAccessControlSettings(*command);
            break;
        case TypeRemoteControlState:
            ReceivedRemoteControlState(*command);
            break;
        case TypeFlushInterval:
            ReceivedFlushIntervalOrEcho(*command);
            break;
        case TypeInputOptions:
            ReceivedInputOptions(*command);
            break;
        case TypePartnerSessionState:
            ReceivedPartnerSessionState(*command);
            break;
        case TypeLockOptions:
            ReceivedLockOptions(*command);
            break;
        case TypeWhiteboard:
            ForwardWhiteboardCommand(*command);
            break;
        case TypeRestoreRequest:
            ReceivedRestoreRequest(*command);
            break;
        case TypeTelephoneConference:
            ReceivedTelephoneConferenceCommand(*command);
            break;
        case TypeScreenCaptureNotice:
            ReceivedScreenCaptureNotice(*command);
            break;
        case TypeSecureDesktop:
            ReceivedSecureDesktop(*command);
            break;
        case TypePartnerStarted:
            RaiseSessionEvent1020(*command);
            break;
        case TypeCombined:
            RouteCombined(*command, depth);
            break;
        case TypeChat:
            ReceivedChatMessage(command);
            break;
        case TypeDataTransceiver11:
        case TypeDataTransceiverInit:
        case TypeDataTransceiver62:
        case TypeDataTransceiver63:
            ForwardToDataTransceiver(command);
            if (command->GetCommandType() == TypeDataTransceiverInit)
            {
                OnDataTransceiverInit(*command);
            }
            break;
        case TypeRebootNoUser:
            ShowPartnerNotice(L"IDS_REMOTE_REBOOT", L"IDS_NO_USER_LOGGED_IN");
            break;
        case TypeRebootNoPrivilege:
            ShowPartnerNotice(L"IDS_REMOTE_REBOOT", L"IDS_NO_SHUTDOWN_PRIVILEGE");
            break;
        case TypeFeatureNotSupported:
            ShowPartnerNotice(L"IDS_FEATURE_NOT_SUPPORTED_CAPTION",
                              L"IDS_FEATURE_NOT_SUPPORTED_BY_PARTNER");
            break;
        case TypeClientControl:
            ForwardClientControl(*command);
            break;
        case TypeRemoteAudioData:
        case TypeRemoteAudioSetUp:
            ForwardRemoteAudio(*command);
            break;
        case TypeListCheckAnswer:
            CBlackWhitelistCheckRemote::Internal::Instance().ReceivedResponse(*command);
            break;
        case TypeIgnored27:
        case TypeIgnored68:
            break;
        default:
            klhelper::Log(klhelper::LogFormat(L"CClient: Unknown commandtype %1%") %
                              static_cast<int>(command->GetCommandType()),
                          klhelper::LogLevelInfo);
            break;
    }
}

void CClient::RouteCombined(const BCommand& command, int depth)
{
    if (depth >= kMaxCombinedDepth)
    {
        klhelper::Log(klhelper::LogFormat(L"Client.Received_KLCommand KLCmdCombinedCommands: "
                                          L"nested deeper than %1% levels, dropped") %
                          kMaxCombinedDepth,
                      klhelper::LogLevelWarning);
        return;
    }
    std::vector<std::shared_ptr<BCommand>> inner;
    try
    {
        inner = command
                    .GetParamVector(kParamCombinedList,
                                    [](const klhelper::ByteArrayTuple& item)
                                    {
                                        auto parsed = std::make_shared<BCommand>();
                                        if (item.Length() == 0 ||
                                            parsed->Parse(item.Data(), static_cast<std::int32_t>(
                                                                           item.Length())) <= 0)
                                        {
                                            parsed.reset();
                                        }
                                        return parsed;
                                    })
                    .second;
    }
    catch (const std::exception& error)
    {
        klhelper::Log(klhelper::LogFormat(L"Client.Received_KLCommand KLCmdCombinedCommands %1%") %
                          error.what(),
                      klhelper::LogLevelError);
        return;
    }
    const std::uint32_t streamID =
        command.GetParamUInt(klhelper::BCommand::kParamStreamType).second;
    const ParticipantIdentifier sender = RoutedSender(command);
    for (const auto& each : inner)
    {
        if (!each)
        {
            continue;
        }
        if (streamID != 0)
        {
            each->RemoveParam(klhelper::BCommand::kParamStreamType);
            each->AddParamUInt(klhelper::BCommand::kParamStreamType, streamID);
        }
        if (sender != klhelper::InvalidParticipantIdentifier)
        {
            each->RemoveParam(klhelper::BCommand::kParamParticipant);
            each->AddParam(klhelper::BCommand::kParamParticipant,
                           klhelper::SerializeParticipantIdentifier(sender));
        }
        Route(each, depth + 1);
    }
}

void CClient::ReceivedRemoteControlState(const BCommand& command)
{
    const bool withdrawn =
        command.GetParamBool(klhelper::sessiondirection::remotecontrol::kParamWithdrawn).second;
    if (withdrawn)
    {
        klclientbase::RCAccessControl restricted;
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            restricted = m_ownAccess.Restrict(m_partnerAccess);
        }
        if (restricted.GetRemoteControl() != klclientbase::AccessAfterConfirmation)
        {
            m_inputAllowed = false;
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_effectiveAccess =
            klclientbase::RCAccessControl(klclientbase::RCAccessControl::kCustomProfile);
        m_effectiveAccess.SetRemoteControl(withdrawn ? klclientbase::AccessAfterConfirmation
                                                     : klclientbase::AccessAllowed);
    }
    RefreshViews();
    m_inputAllowed = !withdrawn;
}

void CClient::ReceivedFlushIntervalOrEcho(const BCommand& command)
{
    const auto interval = command.GetParamUInt(kParamFlushInterval);
    if (interval.first != 0)
    {
        SetMouseFlushInterval(static_cast<int>(interval.second));
        return;
    }
    BCommand echo(TypeFlushInterval, RoutedSender(command));
    echo.AddParamUInt(kParamEcho, command.GetParamUInt(kParamEcho).second);
    SendCommand(echo);
}

void CClient::ReceivedInputOptions(const BCommand& command)
{
    for (int number = 1; number <= 5; ++number)
    {
        const auto option = command.GetParamBool(static_cast<std::uint8_t>(number));
        if (option.first != 0)
        {
            m_inputOptions[number - 1] = option.second;
        }
    }
}

bool CClient::GetInputOption(int number) const
{
    return number >= 1 && number <= 5 && m_inputOptions[number - 1];
}

void CClient::NoteAccessGranted(std::uint32_t subject)
{
    if (subject < 32)
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_grantedSubjects |= 1u << subject;
    }
}

bool CClient::IsAccessGranted(std::uint32_t subject) const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return subject < 32 && (m_grantedSubjects & (1u << subject)) != 0;
}

bool CClient::MayPartnerChangeSides() const
{
    const auto connectParam = GetConnectParam();
    if (!connectParam)
    {
        return false;
    }
    const int value = connectParam->accessControl.GetSwitchSides();
    return value == klclientbase::AccessAllowed ||
           (value == klclientbase::AccessAfterConfirmation && IsAccessGranted(SubjectChangeSides));
}

bool CClient::CanStartDirectionChange()
{
    const wchar_t* runningText = nullptr;
    if (IsFileTransferRunning())
    {
        runningText = L"IDS_FILETRANSFERISRUNNING";
    }
    else if (const auto transceiver = GetDataTransceiverManagerPtr();
             transceiver &&
             transceiver->IsFeatureRunning(kFeatureClipboardTransfer, GetParticipantIdentifier()))
    {
        runningText = L"IDS_CLIPBOARD_TRANSFER_RUNNING";
    }
    if (runningText != nullptr)
    {
        auto box = klshared::CIPCMessageBox::Create(L"IDS_SWITCH_SIDES_CAPTION", runningText, 0, 0,
                                                    0, 0, 0, 0);
        box->SetButton1ID(L"IDS_OK", nullptr);
        box->SetIcon(3);
        box->ShowModal();
        return false;
    }
    const auto connectParam = GetConnectParam();
    if (connectParam && connectParam->IsPartnerVersionOld())
    {
        auto box = klshared::CIPCMessageBox::Create(L"IDS_PARTNER_HAS_OLD_VERSION_CAPTION",
                                                    L"IDS_REMOTESUPPORT_PARTNER_OLD_VERSION", 0, 0,
                                                    0, 0, 0, 0);
        box->SetButton1ID(L"IDS_OK", nullptr);
        box->SetIcon(3);
        box->ShowModal();
        return false;
    }
    return true;
}

int CClient::StartDirectionChange(bool checkFirst, std::uint64_t participant)
{
    if (checkFirst && !CanStartDirectionChange())
    {
        return 0;
    }
    klhelper::Log(L"DC: Client: starting direction change", klhelper::LogLevelInfo);
    BCommand request(TypeDirectionChange,
                     ParticipantIdentifier(static_cast<std::int64_t>(participant)));
    if (!m_directionChangePending)
    {
        request.AddParamUInt(kParamDirectionAnswer, 1);
        const std::uint8_t one = 1;
        request.AddParam(kParamDirectionRequest, &one, 1);
    }
    m_inputAllowed = false;
    m_directionChangePending = true;
    SendCommand(request);
    if (const auto socket = GetPseudoSocket())
    {
        socket->SetEnabled(false);
    }
    return 1;
}

void CClient::RefuseDirectionChange(const ParticipantIdentifier& partner)
{
    BCommand refusal(TypeDirectionChange, partner);
    refusal.AddParamUInt(kParamDirectionAnswer, kAnswerRefused);
    SendCommand(refusal);
}

bool CClient::Received_DirectionChange(const BCommand& command)
{
    const auto connectParam = GetConnectParam();
    const std::uint32_t partnerID = connectParam ? connectParam->partnerID : 0;
    if (m_directionChangePending)
    {
        ClientSessionHistory::RecordDirectionChange(partnerID, true);
        if (command.GetParamUInt(kParamDirectionAnswer).second == kAnswerRefused)
        {
            if (command.GetParamUInt(kParamDirectionRestriction).second == 1)
            {
                auto box = klshared::CIPCMessageBox::Create(
                    L"IDS_PRESENTER_HANDOVER_CONFIRM",
                    L"IDS_PRESENTER_HANDOVER_PARTNER_RESTRICTION_MEETING", 0, 0, 0, 0, 0, 0);
                box->SetButton1ID(L"IDS_OK", nullptr);
                AddMessageBox(box);
                box->Show();
            }
            if (const auto socket = GetPseudoSocket())
            {
                socket->SetEnabled(true);
            }
            m_directionChangePending = false;
            return false;
        }
    }
    else
    {
        klhelper::Log(L"Client: received direction change request", klhelper::LogLevelInfo);
        ClientSessionHistory::RecordDirectionChange(partnerID, false);
        // The partner would make this computer's screen the shown one: only
        // when this session's record lets the partner change sides, or the
        // local user confirmed it in this session.
        if (!MayPartnerChangeSides())
        {
            klhelper::Log(
                L"Client: direction change request refused: changing sides is not "
                L"allowed in this session",
                klhelper::LogLevelWarning);
            RefuseDirectionChange(RoutedSender(command));
            return false;
        }
        StartDirectionChange(false, static_cast<std::uint64_t>(RoutedSender(command).ToInt64()));
    }
    if (const auto manager = GetParticipantManager())
    {
        klhelper::CParticipant own = manager->GetMyParticipant();
        own.SetPresenter(true);
        own.SetOrganizer(false);
        manager->SetParticipantRole(own.GetParticipantIdentifier(), own.GetRoles());
    }
    return true;
}

}  // namespace klgui
