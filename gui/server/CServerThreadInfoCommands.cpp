// The incoming session's handling of its partner's session commands.

#include <exception>
#include <utility>
#include <vector>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/session/FeatureNotSupportedCommand.h"
#include "core/wire/session/RemoteActionCommands.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/incoming/IncomingCommands.h"
#include "gui/server/recording/IServerSessionRecorder.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "participants/AccessControlCommandHelpers.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/channel/CPseudoSocket.h"
#include "session/helpers/WindowsSessionStateManager.h"
#include "session/partner/InfoCommandHandlerBase.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
using namespace incoming;

namespace
{

using klclientbase::RCAccessControl;
using klhelper::BCommand;

enum PartnerCommandType : std::uint8_t
{
    TypeDisplayParams = 1,
    TypeRecordedOnly2 = 2,
    TypeChat = 6,
    TypeConnectionInfo = 7,
    TypeDataTransceiver = 11,
    TypeRecordedOnly12 = 12,
    TypePointer = 15,
    TypeAccessControl = 23,
    TypeConfirmRemoteControl = 28,
    TypeConfirmFileTransfer = 29,
    TypeConfirmThird = 30,
    TypeRecordedOnly35 = 35,
    TypeRecordedOnly36 = 36,
    TypeFeatureNotSupported = klhelper::featurenotsupported::kType,
    TypeAudioConference = 48,
    TypeSessionState = 55,
    TypeWhiteboard = 60,
    TypeDataTransceiver61 = 61,
    TypeDataTransceiver62 = 62,
    TypeDataTransceiver63 = 63,
    TypeClientUp = 65,
    TypeRecordedOnly68 = 68,
    TypeCombinedCommands = 75
};

// The partner's Init of the file box (kind 1 in parameter 2).
bool IsFileBoxInit(const BCommand& command)
{
    const klhelper::ByteArrayTuple kind =
        command.GetParam(kldatatransceiver::DataTransceiverInit::kParamInstanceClass);
    return kind.Length() != 0 && kind.Data()[0] == 1;
}

// The meeting and media commands of the session's media side: they pass the
// session's own dispatch and are only recorded.
bool IsMediaCommand(std::uint8_t type)
{
    return (type >= 41 && type <= 46) || type == 50 || type == 54 || type == 70 || type == 81 ||
           (type >= 84 && type <= 88);
}

constexpr std::uint8_t kParamCombinedList = 1;
constexpr std::uint8_t kParamConfirmationTimeout = 0;
constexpr std::uint8_t kParamConnectionValue = 26;
constexpr std::uint8_t kParamSessionFlag = 34;
constexpr std::uint32_t kLockedSessionState = 7;
// The partner takes this computer's sound.
constexpr std::uint32_t kRemoteAudioCapabilityBit = 0x20;

std::uint32_t ConfirmationTimeout(const BCommand& command)
{
    const auto timeout = command.GetParamUInt(kParamConfirmationTimeout);
    if (timeout.first != 0)
    {
        return timeout.second;
    }
    const auto settings = klshared::GetUserSettings();
    return settings ? static_cast<std::uint32_t>(settings->GetInt(L"MsgBoxDefaultTimeout")) : 0;
}

}  // namespace

void CServerThreadInfo::Received_KLCommand(const std::shared_ptr<BCommand>& command)
{
    ReceivedCommand(command, 0);
}

void CServerThreadInfo::ReceivedCommand(const std::shared_ptr<BCommand>& command, int depth)
{
    if (!command)
    {
        return;
    }
    const std::uint8_t type = command->GetCommandType();
    if (IsMediaCommand(type))
    {
        // The session base's media handling: among others the participants'
        // answers to the recording question, which reach the recorder, and
        // the first media of a participant, which it asks consent for. A
        // media service this build lacks is warned about there.
        HandleReceivedCommand(command);
    }
    else
    {
        const auto param = GetConnectParam();
        if (param && param->ignoreCommands)
        {
            return;
        }
        Dispatch(command, depth);
    }
    if (m_recorder)
    {
        m_recorder->RecordCommand(*command);
    }
}

void CServerThreadInfo::Dispatch(const std::shared_ptr<BCommand>& command, int depth)
{
    const std::uint8_t type = command->GetCommandType();
    switch (type)
    {
        case TypeDisplayParams:
            Received_DisplayParams(*command);
            break;
        case TypeRecordedOnly2:
        case TypeRecordedOnly12:
        case TypeRecordedOnly35:
        case TypeRecordedOnly36:
        case TypeRecordedOnly68:
            break;
        case TypeConnectionInfo:
            ReceivedConnectionInfo(*command);
            break;
        case TypeDataTransceiver:
        case TypeDataTransceiver61:
        case TypeDataTransceiver62:
        case TypeDataTransceiver63:
            if (!ForwardDataTransceiverCommand(command))
            {
                klhelper::Log(
                    L"CServerThreadInfo::Received_KLCommand: "
                    L"GetDataTransceiverManagerPtr returned null",
                    klhelper::LogLevelError);
            }
            else if (type == TypeDataTransceiver61 && IsFileBoxInit(*command))
            {
                CompleteFileSharingSetup();
            }
            break;
        case TypeAccessControl:
            Received_AccessControlSettings(*command);
            break;
        case TypeConfirmRemoteControl:
        case TypeConfirmFileTransfer:
        case TypeConfirmThird:
            PostConfirmationRequest(type - TypeConfirmRemoteControl + 1u,
                                    command->GetParticipantIdentifier(),
                                    ConfirmationTimeout(*command));
            break;
        case TypeWhiteboard:
            Received_WhiteboardCommand(*command);
            break;
        case TypeChat:
            Received_ChatMessage(*command);
            break;
        case TypeAudioConference:
            Received_AudioConference(*command);
            break;
        case TypePointer:
            Received_RemotePointer(*command);
            break;
        case TypeFeatureNotSupported:
            // The session's notice window is not part of this build.
            klhelper::Log(klhelper::LogFormat(L"CServerThreadInfo: no window for command %1% of "
                                              L"the partner") %
                              static_cast<int>(type),
                          klhelper::LogLevelWarning);
            break;
        case TypeClientUp:
            RaiseSessionEvent1020(*command);
            break;
        case TypeCombinedCommands:
            ReceivedCombinedCommands(*command, depth);
            break;
        default:
            // The classic file transfer's commands: this computer serves them.
            if (kldatatransceiver::DataTransceiverManager::IsClassicalFileTransferCommand(command))
            {
                ForwardClassicFileTransferCommand(command);
                break;
            }
            klhelper::Log(klhelper::LogFormat(L"CServerThreadInfo unknown commandtype=%1%") %
                              static_cast<int>(type),
                          klhelper::LogLevelInfo);
            break;
    }
}

void CServerThreadInfo::ReceivedCombinedCommands(const BCommand& command, int depth)
{
    if (depth >= kMaxCombinedDepth)
    {
        klhelper::Log(klhelper::LogFormat(L"CServerThreadInfo::Received_KLCommand "
                                          L"KLCmdCombinedCommands: nested deeper than %1% "
                                          L"levels, dropped") %
                          kMaxCombinedDepth,
                      klhelper::LogLevelWarning);
        return;
    }
    const auto streamType = command.GetParamUInt(BCommand::kParamStreamType);
    try
    {
        // The whole list is read before any element is handled, so a list
        // with a bad length handles nothing.
        const auto elements =
            command
                .GetParamVector(
                    kParamCombinedList,
                    [](const klhelper::ByteArrayTuple& bytes)
                    {
                        auto element = std::make_shared<BCommand>();
                        const auto length = static_cast<std::int32_t>(bytes.Length());
                        if (length == 0 || element->Parse(bytes.Data(), length) != length)
                        {
                            element.reset();
                        }
                        return element;
                    })
                .second;
        for (const auto& element : elements)
        {
            if (!element)
            {
                continue;
            }
            if (streamType.first != 0)
            {
                element->AddParamUInt(BCommand::kParamStreamType, streamType.second);
            }
            ReceivedCommand(element, depth + 1);
        }
    }
    catch (const klhelper::CException& error)
    {
        klhelper::Log(klhelper::LogFormat(L"CServerThreadInfo::Received_KLCommand "
                                          L"KLCmdCombinedCommands, exception when reading "
                                          L"vector: %1%") %
                          error.what(),
                      klhelper::LogLevelError);
    }
}

bool CServerThreadInfo::Received_DisplayParams(const BCommand& command)
{
    namespace displayfields = klshared::remotescreen::display;
    const auto width = command.GetParamUInt(displayfields::kParamWidth);
    const auto height = command.GetParamUInt(displayfields::kParamHeight);
    const auto bitsPerPixel = command.GetParamUInt(displayfields::kParamColourDepth);
    const bool complete = width.first != 0 && height.first != 0 && bitsPerPixel.first != 0;
    if (complete)
    {
        m_screenWidth = width.second;
        m_screenHeight = height.second;
        m_screenBitsPerPixel = bitsPerPixel.second;
        klhelper::Log(klhelper::LogFormat(L"Display buffers allocated: width = %1%, height = %2%, "
                                          L"bpp = %3%") %
                          width.second % height.second % bitsPerPixel.second,
                      klhelper::LogLevelInfo);
    }
    else
    {
        // A partial set would describe no screen: all or none.
        m_screenWidth = 0;
        m_screenHeight = 0;
        m_screenBitsPerPixel = 0;
        klhelper::Log(L"Received_DisplayParams: Parameter(s) missing or widget not available.",
                      klhelper::LogLevelCritical);
    }
    StartRemoteControlAudio();
    klshared::TQualitySettingsStruct quality = GetQualitySettings();
    quality.ReadFromDisplayCommand(command);
    SetQualitySettings(quality);
    return complete;
}

bool CServerThreadInfo::ReceivedConnectionInfo(const BCommand& command)
{
    if (const auto information = GetPartnerInformation())
    {
        information->ProcessInfoCommand(command);
    }
    // With the partner's information the session is settled: the commands
    // to all running incoming sessions reach it from now on.
    SetActive(true);
    RecordConnection(command);
    if (const auto transceiver = GetDataTransceiverManagerPtr())
    {
        transceiver->ReceivedPartnerInformation(command, GetAccessControl());
    }
    // The partner's display parameters of a remote-control session go to
    // the desktop process, which shows the screen; this side hears of the
    // partner through its connection information, and offers it this
    // computer's sound from then on.
    StartRemoteControlAudio();

    CWidgetManager::GetInstance()->NotifySessionChanged(m_weakSelf);
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(GetSessionID()));
    properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID,
                         command.GetParticipantIdentifier().ToInt64());
    GetHub()->RaiseEvent(klshared::EVENT_CLIENT_INFO_RECEIVED, properties);
    return true;
}

void CServerThreadInfo::StartRemoteControlAudio()
{
    const auto param = GetConnectParam();
    if (param && param->connectionMode == kRemoteControlMode &&
        (param->incomingSession.partnerCapabilities & kRemoteAudioCapabilityBit) != 0 &&
        !IsRemoteAudioRunning())
    {
        StartRemoteAudio();
    }
}

void CServerThreadInfo::RecordConnection(const BCommand& command)
{
    const auto param = GetConnectParam();
    const std::uint32_t partnerID = param ? param->partnerID : 0;
    const auto history = CConnectionHistoryManager::GetInstance();
    history->AddConnection(
        partnerID, param ? param->historyValue1 : 0, param ? param->historyValue2 : 0,
        command.GetParamUInt(kParamConnectionValue).second,
        param ? param->partnerName : std::wstring(), GetPartnerText27(), GetPartnerText28());
    history->SetEntryPartnerCode(partnerID, param && param->HasPartnerCode());
    klhelper::Log(klhelper::LogFormat(L"ServerThreadInfo connected to %1%, client version is "
                                      L"%2%, OS=%3%") %
                      partnerID % GetPartnerVersion() % GetPartnerOS(),
                  klhelper::LogLevelInfo);

    const auto socket = GetPseudoSocket();
    const auto sessionFlag = command.GetParamBool(kParamSessionFlag);
    if (socket && sessionFlag.first != 0 && sessionFlag.second)
    {
        socket->SetSessionFlag(true);
    }

    BCommand state(TypeSessionState, 2u);
    if (klshared::WindowsSessionStateManager::Instance().getWindowsSessionLocked() == 1)
    {
        state.AddParamUInt(klshared::remoteaction::sessionstate::kParamEvent, kLockedSessionState);
    }
    state.AddParamUInt(klshared::remoteaction::sessionstate::kParamAltDeleteDisabled, 1);
    SendToPartner(state);

    if (param && param->connectionMode == kRemoteControlMode)
    {
        klshared::TQualitySettingsStruct quality = GetQualitySettings();
        quality.ReadFromInfoCommand(command);
        SetQualitySettings(quality);
    }
}

void CServerThreadInfo::Received_AccessControlSettings(const BCommand& command)
{
    RCAccessControl received(RCAccessControl::kFullAccessProfile);
    const auto profile =
        klclientbase::KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand(received,
                                                                                    command);
    RCAccessControl connectAccess;
    {
        std::lock_guard<std::mutex> lock(m_accessMutex);
        const auto param = GetConnectParam();
        if (profile != RCAccessControl::kUndefinedProfile && param)
        {
            // The partner's record can narrow what this computer allows,
            // never widen it.
            param->accessControl = m_localAccess.Restrict(received);
        }
        connectAccess = param ? param->accessControl : m_localAccess;
        if (!(profile == RCAccessControl::kUndefinedProfile &&
              m_appliedAccess.GetProfile() != RCAccessControl::kUndefinedProfile))
        {
            m_appliedAccess = connectAccess;
        }
    }
    if (GetConnectionMode() == static_cast<int>(kRemoteControlMode))
    {
        NoteFileSharing(connectAccess);
    }
    if (connectAccess.GetRemoteControl() != 0)
    {
        SetRemoteControlRestricted(true);
    }
    if (const auto transceiver = GetDataTransceiverManager())
    {
        transceiver->UpdateParticipantAccess(command.GetParticipantIdentifier(), connectAccess);
    }
    klhelper::Log(klhelper::LogFormat(L"CServerThreadInfo::Received_AccessControlSettings: %1%") %
                      connectAccess.ToString(),
                  klhelper::LogLevelInfo);
}

void CServerThreadInfo::NoteFileSharing(const RCAccessControl& access)
{
    const bool sharingAllowed = access.GetShareMyFiles() == klclientbase::AccessAllowed ||
                                access.GetShareFilesWithMe() == klclientbase::AccessAllowed;
    if (!sharingAllowed || !IsPartnerCapability47())
    {
        return;
    }
    if (const auto control = m_control.lock())
    {
        control->SetWidgetState(kWidgetTypeFileShare, 1);
    }
}

}  // namespace klgui
