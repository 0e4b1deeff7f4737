// The partner's session information and this side's own, with the display
// quality that the own information carries.
#include <algorithm>
#include <cmath>

#include "app/observers/CActivityObserver.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/ConnectionInformationFields.h"
#include "gui/client/controller/AccessSubjects.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientRemoteState.h"
#include "gui/client/controller/ClientSessionHistory.h"
#include "gui/client/controller/ClientWindowValues.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/connect/CConnectionSettings.h"
#include "session/endpoint/IDataTransceiverManagerGUI.h"
#include "session/helpers/ClientInformation.h"
#include "session/partner/InfoCommandHandlerBase.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/TQualitySettingsStruct.h"

namespace klgui
{

namespace
{
using klhelper::BCommand;

namespace connectioninfo = klshared::connectioninfo;
constexpr std::uint32_t kQualityModeValue = 57;
constexpr std::uint32_t kRemoteControlMode = 1;
// Room the menu bar takes at the top of the local screen.
constexpr std::int32_t kMenuBarHeight = 24;
constexpr std::int32_t kAdaptToLocalScreen = 2;
constexpr std::uint32_t kFullColors = 32;
constexpr std::uint32_t kReducedColors = 8;
constexpr std::uint32_t kDefaultCompression = 95;
// Partners before this major version predate parameter 60.
constexpr std::int32_t kValue60SinceMajor = 7;
// The partner's input states: enabled, and disabled with a black screen.
constexpr std::int32_t kPartnerInputEnabled = 0;
constexpr std::int32_t kPartnerInputBlackScreen = 2;

bool IsDisplayMode(std::uint32_t mode)
{
    return mode == 1 || mode == 9 || mode == 10;
}

void ReadFlag(const BCommand& command, std::uint8_t number, std::atomic<bool>& flag)
{
    const auto value = command.GetParamBool(number);
    if (value.first != 0)
    {
        flag = value.second;
    }
}

void ReadValue(const BCommand& command, std::uint8_t number, std::atomic<std::uint32_t>& value)
{
    const auto read = command.GetParamUInt(number);
    if (read.first != 0)
    {
        value = read.second;
    }
}

void ReadState(const BCommand& command, std::uint8_t number, ObservableValue<bool>& value)
{
    const auto read = command.GetParamBool(number);
    if (read.first != 0)
    {
        value.Set(read.second);
    }
}

void ReadState(const BCommand& command, std::uint8_t number, ObservableValue<std::int32_t>& value)
{
    const auto read = command.GetParamUInt(number);
    if (read.first != 0)
    {
        value.Set(static_cast<std::int32_t>(read.second));
    }
}

// The partner's connection information as far as the remote state keeps it.
void ReadRemoteState(const BCommand& command, ClientRemoteState& state)
{
    struct FlagParameter
    {
        std::uint8_t number;
        ObservableValue<bool>& (ClientRemoteState::*value)();
    };
    const FlagParameter flags[] = {
        {connectioninfo::kParamRemoteUpdateSupported, &ClientRemoteState::remoteUpdateSupported},
        {connectioninfo::kParamCtrlAltDeleteSupported, &ClientRemoteState::ctrlAltDeleteSupported},
        {connectioninfo::kParamLockWorkstationSupported,
         &ClientRemoteState::lockWorkstationSupported},
        {connectioninfo::kParamRemoteRebootSupported, &ClientRemoteState::remoteRebootSupported},
        {connectioninfo::kParamRemoteSafeRebootSupported,
         &ClientRemoteState::remoteSafeRebootSupported},
        {connectioninfo::kParamRemoteLogOffSupported, &ClientRemoteState::remoteLogOffSupported},
        {connectioninfo::kParamSendsRemoteAudio, &ClientRemoteState::remoteAudioSupported},
        {connectioninfo::kParamWhiteboardRemoteControlSupported,
         &ClientRemoteState::whiteboardRemoteControlSupported},
        {connectioninfo::kParamAccessControlSupported,
         &ClientRemoteState::remoteAccessControlSupported},
        {connectioninfo::kParamAccessControl2Supported,
         &ClientRemoteState::remoteAccessControl2Supported},
        {connectioninfo::kParamSessionRecordingDisabled,
         &ClientRemoteState::sessionRecordingDisabled},
    };
    for (const FlagParameter& flag : flags)
    {
        ReadState(command, flag.number, (state.*flag.value)());
    }
    ReadState(command, connectioninfo::kParamWinEventUIControlEvents,
              state.remoteWinEventUIControlEvents());
    ReadState(command, connectioninfo::kParamScreenResolutionValue,
              state.canChangeScreenResolution());
    if (command.HasParam(connectioninfo::kParamAutoLockOnSessionEnd))
    {
        ReadState(command, connectioninfo::kParamAutoLockOnSessionEnd,
                  state.autoLockOnSessionEnd());
        state.autoLockWorkstationSupported().Set(true);
    }
}

}  // namespace

void CClient::ReceivedConnectionInfo(const BCommand& command)
{
    const auto connectParam = GetConnectParam();
    const std::uint32_t mode = connectParam ? connectParam->GetConnectionMode() : 0;
    const auto sender = klhelper::DeserializeParticipantIdentifier(
        command.GetParam(klhelper::BCommand::kParamParticipant));
    if (sender != klhelper::InvalidParticipantIdentifier)
    {
        SetParticipantIdentifier(sender);
    }
    if (const auto information = GetPartnerInformation())
    {
        information->ProcessInfoCommand(command);
    }
    if (const auto transceiver = GetDataTransceiverManagerPtr())
    {
        transceiver->ReceivedPartnerInformation(command, GetAccessControl());
    }
    ReadRemoteState(command, *m_remoteState);
    // A partner that no longer sends its computer's sound: what this side
    // played of it stops.
    if (!m_remoteState->remoteAudioSupported().Get() && IsRemoteAudioEnabled())
    {
        DisableRemoteAudio();
    }
    ReadFlag(command, connectioninfo::kParamKeptFlag7, m_partnerFlag7);
    ReadFlag(command, connectioninfo::kParamCapability14, m_partnerFlag14);
    ReadFlag(command, connectioninfo::kParamKeptFlag23, m_partnerFlag23);
    ReadFlag(command, connectioninfo::kParamKeptFlag37, m_partnerFlag37);
    ReadFlag(command, connectioninfo::kParamKeptFlag40, m_partnerFlag40);
    ReadFlag(command, connectioninfo::kParamRemovesWallpaper, m_partnerRemovesWallpaper);
    ReadFlag(command, connectioninfo::kParamKeptFlag50, m_partnerFlag50);
    ReadFlag(command, connectioninfo::kParamKeptFlag57, m_partnerFlag57);
    ReadFlag(command, connectioninfo::kParamKeptFlag64, m_partnerFlag64);
    ReadFlag(command, connectioninfo::kParamKeptFlag70, m_partnerFlag70);
    ReadValue(command, connectioninfo::kParamKeptValue69, m_partnerValue69);
    {
        // Each information names the stand-in anew: one without it shows
        // the partner's desktop.
        const auto patternScreen =
            command.GetParamString(klshared::connectioninfo::kParamPatternScreenNotice);
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_partnerPatternScreen = patternScreen.first != 0 ? patternScreen.second : L"";
    }
    const auto value60 = command.GetParamUInt(connectioninfo::kParamKeptValue60);
    if (value60.first != 0)
    {
        m_partnerValue60 = value60.second;
    }
    else if (m_partnerValue60 == 0)
    {
        // Partners that do not send the value: 1 while the partner's value
        // 25 is set or it is older than version 7, else 5.
        const bool oldPartner =
            m_remoteState->canChangeScreenResolution().Get() != 0 ||
            (connectParam && connectParam->partnerVersionMajor < kValue60SinceMajor);
        m_partnerValue60 = oldPartner ? 1 : 5;
    }
    const auto inputState = command.GetParamUInt(connectioninfo::kParamInputState);
    if (inputState.first != 0)
    {
        SetPartnerInputState(static_cast<std::int32_t>(inputState.second));
        m_remoteState->remotePartnerInputSwitchable().Set(true);
    }
    ReceivedAccessControlSupport(command);

    klhelper::Log(klhelper::LogFormat(
                      L"Client connection to %1%, server version is %2%, OS=%3% Participant=%4%") %
                      (connectParam ? connectParam->partnerID : 0) % GetPartnerVersion() %
                      GetPartnerOS() % GetParticipantIdentifier().ToInt64(),
                  klhelper::LogLevelInfo);
    if (connectParam)
    {
        ClientSessionHistory::RecordConnectionInformation(
            *connectParam, command.GetParamUInt(connectioninfo::kParamHistoryValue).second,
            GetPartnerText27(), GetPartnerText28());
    }

    const bool first = !m_connectionInfoArrived.exchange(true);
    if (first)
    {
        if (const auto observer = GetActivityObserver())
        {
            observer->FinishActivity(kActivityInitSession);
            if (IsDisplayMode(mode))
            {
                observer->StartActivity(kActivityDisplayParameters, L"IDS_ACTIVITY_DISPLAYPARAMS",
                                        boost::posix_time::microseconds(2000000));
            }
        }
    }

    klshared::TQualitySettingsStruct quality = GetQualitySettings();
    if (!m_partnerRemovesWallpaper && quality.RemoveWallpaper)
    {
        quality.RemoveWallpaper = false;
        SetQualitySettings(quality);
        RefreshViews();
    }
    else if (IsDisplayMode(mode))
    {
        RefreshViews();
    }

    if (const auto self = GetSelfReference().lock())
    {
        CWidgetManager::GetInstance()->NotifySessionChanged(self);
    }

    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(GetSessionID()));
    properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, GetParticipantIdentifier().ToInt64());
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_SERVER_INFO_RECEIVED,
                                                   properties);
}

std::wstring CClient::GetPartnerPatternScreenNotice() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_partnerPatternScreen;
}

void CClient::ReceivedAccessControlSupport(const BCommand& command)
{
    ClientRemoteState& state = *m_remoteState;
    // A partner without these parameters predates the access-control
    // handshake: the user hears once that it is old.
    if (!command.HasParam(connectioninfo::kParamAccessControlSupported))
    {
        if (state.remoteAccessControlSupported().Get())
        {
            ShowPartnerNotice(L"IDS_PARTNER_HAS_OLD_VERSION_CAPTION",
                              L"IDS_REMOTESUPPORT_PARTNER_OLD_VERSION");
        }
        state.remoteAccessControlSupported().Set(false);
        state.remoteAccessControl2Supported().Set(false);
    }
    klclientbase::RCAccessControl own;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        own = m_ownAccess;
    }
    if (!state.remoteAccessControlSupported().Get())
    {
        // Nothing to agree on with the partner: the own record decides.
        m_inputAllowed = own.GetRemoteControl() == klclientbase::AccessAllowed;
        if (own.GetAllowDisableRemoteInput() == klclientbase::AccessAllowed && own.GetFlag())
        {
            DisableServerInput(InputDisabled);
        }
        SetConnectionAccess(own);
        return;
    }
    if (command.HasParam(connectioninfo::kParamAccessControl2Supported))
    {
        return;
    }
    const auto connectParam = GetConnectParam();
    if (state.remoteAccessControl2Supported().Get() &&
        own.GetAllowPartnerViewDesktop() == klclientbase::AccessAfterConfirmation && connectParam &&
        connectParam->GetConnectionMode() == kRemoteControlMode &&
        connectParam->directionChanged != kDirectionChangedMark)
    {
        AskToViewWithoutConfirmation();
    }
    state.remoteAccessControl2Supported().Set(false);
}

void CClient::AskToViewWithoutConfirmation()
{
    SetAccessPending(SubjectViewDesktop, true);
    const std::weak_ptr<CServerClientBaseGUI> weak = GetSelfReference();
    auto box = klshared::CIPCMessageBox::Create(L"IDS_PARTNER_HAS_OLD_VERSION_CAPTION",
                                                L"IDS_ACCESS_PARTNER_NOT_SUPPORTS_VIEWDESKTOP", 0,
                                                0, 0, 0, 0, klshared::IMessageBox::kNoAnswer);
    box->SetButton1ID(L"IDS_CONTINUE",
                      [weak]
                      {
                          const auto self = std::dynamic_pointer_cast<CClient>(weak.lock());
                          if (!self)
                          {
                              return;
                          }
                          self->SetAccessPending(SubjectViewDesktop, false);
                          klclientbase::RCAccessControl record = self->GetAccessControl();
                          record.SetProfile(klclientbase::RCAccessControl::kCustomProfile);
                          record.SetAllowPartnerViewDesktop(klclientbase::AccessAllowed);
                          self->SetConnectionAccess(record);
                          self->RefreshViews();
                      });
    box->SetButton2ID(L"IDS_CANCEL",
                      [weak]
                      {
                          const auto self = std::dynamic_pointer_cast<CClient>(weak.lock());
                          if (!self)
                          {
                              return;
                          }
                          self->SetAccessPending(SubjectViewDesktop, false);
                          if (const auto socket = self->GetPseudoSocket())
                          {
                              socket->Close(false);
                          }
                      });
    AddMessageBox(box);
    box->Show();
}

bool CClient::GetPartnerInfoFlag(std::uint8_t number) const
{
    switch (number)
    {
        case 7:
            return m_partnerFlag7;
        case 14:
            return m_partnerFlag14;
        case 37:
            return m_partnerFlag37;
        case 50:
            return m_partnerFlag50;
        case 70:
            return m_partnerFlag70;
        default:
            return false;
    }
}

void CClient::SetPartnerInputState(std::int32_t state)
{
    // Processes share the partner's black screen: switching it off from 2
    // takes one round of disabling it again and enabling it, every other
    // time.
    static std::atomic<bool> s_blackScreenToggle{false};
    const std::int32_t previous = m_remoteState->remotePartnerInputState().Get();
    if (!m_partnerFlag40 && !m_permissionSent && previous == kPartnerInputBlackScreen &&
        state == kPartnerInputEnabled)
    {
        if (!s_blackScreenToggle.load())
        {
            DisableServerInput(InputDisabledBlackScreen);
            DisableServerInput(InputEnabled);
        }
        s_blackScreenToggle = !s_blackScreenToggle.load();
    }
    m_permissionSent = false;
    m_remoteState->remotePartnerInputState().Set(state);
    m_windowValues->blackScreenOnDisableInput.Set(state == kPartnerInputBlackScreen);
}

void CClient::SetQualityMode(const QualityRequest& request, bool sendInfo)
{
    klshared::TQualitySettingsStruct settings = GetQualitySettings();
    settings.QualityMode = request.mode;
    settings.UseHooks = request.useHooks;
    settings.UseAeroGlass = request.useAeroGlass;
    settings.DisableGuiAnimations = request.disableAnimations;
    settings.UseVideoCodec = request.useVideoCodec;
    switch (request.mode)
    {
        case 1:
            settings.Colors = kFullColors;
            settings.Compression = kDefaultCompression;
            break;
        case 3:
            settings.Colors =
                request.colors != 0 ? static_cast<std::uint32_t>(request.colors) : kReducedColors;
            settings.Compression = request.compression != 0
                                       ? static_cast<std::uint32_t>(request.compression)
                                       : kDefaultCompression;
            break;
        case 0:
        case 2:
        case 4:
            settings.Colors = kReducedColors;
            break;
        default:
            klhelper::Log(klhelper::LogFormat(L"Unknown QualityMode: %1%") % request.mode,
                          klhelper::LogLevelError);
            settings.Colors = kReducedColors;
            break;
    }
    settings.RemoveWallpaper =
        (!m_connectionInfoArrived || m_partnerRemovesWallpaper) && request.removeWallpaper;
    if (request.remoteCursor == IsRemoteCursorShown() && settings == GetQualitySettings())
    {
        return;
    }
    SetQualitySettings(settings);
    m_windowValues->remoteCursorShown.Set(request.remoteCursor);
    if (sendInfo)
    {
        SendInfo();
    }
    RefreshViews();
}

void CClient::AddIdentityInfo(BCommand& info)
{
    // Who this side is: its capabilities and identity, among them its ID and
    // the user's name, which the partner keeps in its log of incoming
    // connections.
    klshared::AddClientCapabilities(info);
    if (const auto userSettings = klshared::GetUserSettings())
    {
        klshared::ClientIdentityRecord identity;
        if (const auto socket = GetPseudoSocket())
        {
            identity.byte = socket->GetSessionFlag() ? 1 : 0;
        }
        klshared::AddClientIdentityInfo(info, identity, *userSettings);
    }
}

void CClient::AddQualityInfo(BCommand& info)
{
    const klshared::TQualitySettingsStruct quality = GetQualitySettings();
    quality.WriteToInfoCommand(info);
    const std::uint8_t cursor = IsRemoteCursorShown() ? 1 : 0;
    info.AddParam(connectioninfo::kParamRemoteCursor, &cursor, 1);
    if (const auto socket = GetPseudoSocket())
    {
        socket->SetSessionValue(kQualityModeValue, quality.QualityMode);
    }
}

CClient::ViewSize CClient::LocalScreenSize() const
{
    LocalScreenSource screen;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        screen = m_localScreen;
    }
    return screen ? screen() : ViewSize();
}

bool CClient::SendInfo()
{
    const auto connectParam = GetConnectParam();
    if (!connectParam)
    {
        return false;
    }
    const std::uint32_t mode = connectParam->GetConnectionMode();
    BCommand info(connectioninfo::kType, GetParticipantIdentifier());
    AddIdentityInfo(info);
    if (mode == kRemoteControlMode)
    {
        AddQualityInfo(info);
    }
    info.AddParam(connectioninfo::kParamOwnParticipant,
                  klhelper::SerializeParticipantIdentifier(GetMyParticipantIdentifier()));
    const auto settings = connectParam->GetConnectionSettings();
    const std::int32_t resolution = settings ? settings->GetDisplayValue52() : 1;
    info.AddParamUInt(connectioninfo::kParamResolutionMode, static_cast<std::uint32_t>(resolution));
    info.AddParamUInt(connectioninfo::kParamMonitor,
                      static_cast<std::uint32_t>(settings ? settings->GetDisplayValue53() : 0));
    info.AddParamUInt(connectioninfo::kParamInputMode,
                      static_cast<std::uint32_t>(settings ? settings->GetDisplayValue54() : 0));

    const ViewSize requested = resolution == kAdaptToLocalScreen ? LocalScreenSize() : ViewSize();
    klhelper::Log(klhelper::LogFormat(L"Client::SendInfo, resolution settings: mode = %1%, "
                                      L"width = %2%, height = %3%, selected monitor = %4%") %
                      resolution % requested.width % requested.height %
                      (settings ? settings->GetDisplayValue53() : 0),
                  klhelper::LogLevelInfo);
    info.AddParamUInt(connectioninfo::kParamWidth, static_cast<std::uint32_t>(requested.width));
    info.AddParamUInt(connectioninfo::kParamHeight, static_cast<std::uint32_t>(requested.height));

    ViewSize view = requested;
    if (view.width <= 0 || view.height <= 0)
    {
        view = ViewSize();
        const auto information = GetPartnerInformation();
        const auto partnerSize = information ? information->GetSize() : std::make_pair(0, 0);
        if (partnerSize.first > 0 && partnerSize.second > 0)
        {
            view = FitToLocalScreen(settings ? settings->GetScalingMode() : 0,
                                    ViewSize{partnerSize.first, partnerSize.second});
        }
    }
    if (IsDisplayMode(mode) && view.width > 0 && view.height > 0)
    {
        info.AddParamUInt(connectioninfo::kParamViewWidth, static_cast<std::uint32_t>(view.width));
        info.AddParamUInt(connectioninfo::kParamViewHeight,
                          static_cast<std::uint32_t>(view.height));
    }
    return SendCommand(info);
}

double CClient::ScaleRatio(std::int32_t mode, ViewSize a, ViewSize b, ViewSize size)
{
    if (size.width <= 0 || size.height <= 0)
    {
        return 1.0;
    }
    const double w = size.width;
    const double h = size.height;
    if (mode == 0)
    {
        return std::min({a.height / h, b.height / h, a.width / w, b.width / w});
    }
    if (mode == 1 || mode == 3)
    {
        return std::min(a.height / h, a.width / w);
    }
    return 1.0;
}

CClient::ViewSize CClient::FitToLocalScreen(std::int32_t mode, ViewSize size) const
{
    LocalScreenSource screen;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        screen = m_localScreen;
    }
    const ViewSize frame = screen ? screen() : ViewSize();
    if (frame.width <= 0 || frame.height <= 0)
    {
        return size;
    }
    const ViewSize area{frame.width, frame.height - kMenuBarHeight};
    // The size itself is the second bound, so mode 0 never enlarges.
    const double ratio = ScaleRatio(mode, area, size, size);
    return ViewSize{static_cast<std::int32_t>(size.width * ratio + 0.5),
                    static_cast<std::int32_t>(size.height * ratio + 0.5)};
}

void CClient::SetLocalScreenSource(LocalScreenSource source)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_localScreen = std::move(source);
}

}  // namespace klgui
