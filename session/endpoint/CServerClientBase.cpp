#include "session/endpoint/CServerClientBase.h"

#include <boost/signals2/connection.hpp>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/session/AskConfirmationCommand.h"
#include "core/wire/session/SessionDirectionCommands.h"
#include "session/CEventHub.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "session/partner/InfoCommandHandlerBase.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klshared
{

namespace
{
namespace askconfirmation = klhelper::askconfirmation;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

constexpr std::uint8_t kStartVpnType = 8;
constexpr std::uint8_t kEndOfSessionType = 4;
constexpr std::uint8_t kPartnerClass = 1;
constexpr std::uint8_t kNetworkClass = 2;
constexpr std::uint8_t kMeetingClass = 6;
constexpr std::uint8_t kRemoveParticipantType = 5;
constexpr std::uint8_t kSwitchPresenterType = 6;
constexpr std::uint8_t kRequestHandoverType = 18;
constexpr std::uint8_t kParamKind = 1;
constexpr std::uint8_t kParamRemoveError = 4;
constexpr std::uint8_t kParamForceEnd = 100;
constexpr std::uint8_t kParamVictim = 101;
constexpr std::uint32_t kVpnSubject = 7;
constexpr std::uint8_t kParamSessionEvent = 1;
// A meeting's session has no one partner whose information announces the
// capabilities the meeting has: those of a meeting hold there.
constexpr std::uint32_t kCapabilityMeetingMode = 9;

BCommand AnswerCommand(std::uint8_t commandClass, std::uint32_t kind, bool granted)
{
    BCommand answer(askconfirmation::kType, commandClass, nullptr);
    answer.AddParamUInt(askconfirmation::kParamSubject, kind);
    const std::uint8_t byte = granted ? 1 : 0;
    answer.AddParam(askconfirmation::kParamGranted, &byte, 1);
    if (!granted)
    {
        answer.AddParamUInt(askconfirmation::kParamReason, 0);
    }
    return answer;
}

void AddParticipant(BCommand& command, std::uint8_t number, const ParticipantIdentifier& id)
{
    command.AddParam(number, klhelper::SerializeParticipantIdentifier(id));
}

// The subscribers of a participant's VPN stream; empty when it has none.
std::set<ParticipantIdentifier> VpnSubscribers(const CParticipantManager& manager,
                                               const ParticipantIdentifier& source)
{
    std::set<ParticipantIdentifier> subscribers;
    manager.GetStreamSubscribers(manager.FindStreamId(source, kVpnSubject), subscribers);
    return subscribers;
}
}  // namespace

CServerClientBase::CServerClientBase(std::shared_ptr<CConnectParam> connectParam)
    : CConnectionHandler(std::move(connectParam))
{
}

CServerClientBase::~CServerClientBase() = default;

int CServerClientBase::StartDirectionChange(bool, std::uint64_t)
{
    return 0;
}

std::wstring CServerClientBase::GetSessionName() const
{
    return std::wstring();
}

bool CServerClientBase::SendToPartnerSide(BCommand& command)
{
    const std::shared_ptr<CPseudoSocket> socket = GetPseudoSocket();
    if (!socket)
    {
        klhelper::Log(
            klhelper::LogFormat(L"SCB: no pseudo socket, %1% not sent") % command.ToString(),
            klhelper::LogLevelWarning);
        return false;
    }
    if (!socket->IsEnabled())
    {
        klhelper::Log(L"ServerClientBase send answer with disabled socket",
                      klhelper::LogLevelWarning);
    }
    return socket->Send(command, kAnswerFlags, kNetworkSideMask, nullptr, 0);
}

void CServerClientBase::NoteHandoverAnswer(std::uint32_t kind, bool granted)
{
    if (kind == kHandoverRequest)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handoverAnswer = granted;
    }
}

void CServerClientBase::SendServiceAnswer(std::uint32_t kind, bool granted)
{
    BCommand answer = AnswerCommand(kNetworkClass, kind, granted);
    SendToPartnerSide(answer);
}

void CServerClientBase::SendParticipantAnswer(std::uint32_t kind, bool granted,
                                              const ParticipantIdentifier& participant)
{
    NoteHandoverAnswer(kind, granted);
    BCommand answer = AnswerCommand(kPartnerClass, kind, granted);
    AddParticipant(answer, klhelper::BCommand::kParamTargetParticipant, participant);
    SendToPartnerSide(answer);
}

void CServerClientBase::SendParticipantAnswerTo(std::uint32_t kind, bool granted,
                                                const ParticipantIdentifier& participant,
                                                const ParticipantIdentifier& target)
{
    NoteHandoverAnswer(kind, granted);
    BCommand answer = AnswerCommand(kPartnerClass, kind, granted);
    AddParticipant(answer, klhelper::BCommand::kParamTargetParticipant, participant);
    AddParticipant(answer, askconfirmation::kParamTarget, target);
    SendToPartnerSide(answer);
}

void CServerClientBase::SendAnswer(std::uint32_t kind, bool granted,
                                   const ParticipantIdentifier& source,
                                   const ParticipantIdentifier& target,
                                   const std::optional<std::uint8_t>& handoverValue)
{
    const std::shared_ptr<CParticipantManager> manager = GetParticipantManager();
    NoteHandoverAnswer(kind, granted);
    if (kind == kHandoverRequest && handoverValue)
    {
        SetHandoverAnswerValue(*handoverValue);
        if (manager)
        {
            manager->SetParticipantParam104(manager->GetMyParticipantIdentifier(), *handoverValue);
        }
    }
    BCommand answer = AnswerCommand(kPartnerClass, kind, granted);
    AddParticipant(answer, klhelper::BCommand::kParamTargetParticipant, source);
    AddParticipant(answer, askconfirmation::kParamTarget, target);
    if (!SendToPartnerSide(answer))
    {
        return;
    }
    if (source != target)
    {
        // Both ends of the request hear the answer.
        AddParticipant(answer, klhelper::BCommand::kParamTargetParticipant, target);
        SendToPartnerSide(answer);
    }
    if (granted && manager && manager->GetPresenter() == klhelper::InvalidParticipantIdentifier)
    {
        // The network side appoints this side the presenter.
        namespace direction = klhelper::sessiondirection::change;
        BCommand appoint(direction::kType, direction::kClass, nullptr);
        appoint.AddParamUInt(direction::kParamKind, direction::kKindPresent);
        SendToPartnerSide(appoint);
    }
}

void CServerClientBase::SetQualitySettings(const TQualitySettingsStruct& settings)
{
    if (const std::shared_ptr<CConnectParam> connectParam = GetConnectParam())
    {
        connectParam->SetQualitySettings(settings);
    }
}

TQualitySettingsStruct CServerClientBase::GetQualitySettings() const
{
    const std::shared_ptr<CConnectParam> connectParam = GetConnectParam();
    return connectParam ? connectParam->GetQualitySettings() : TQualitySettingsStruct();
}

boost::signals2::connection CServerClientBase::ConnectQualityChanged(QualityChangedSlot slot)
{
    const std::shared_ptr<CConnectParam> connectParam = GetConnectParam();
    return connectParam ? connectParam->ConnectQualityChanged(std::move(slot))
                        : boost::signals2::connection();
}

bool CServerClientBase::HandleIpcCommand(const std::shared_ptr<BCommand>& command)
{
    if (!command)
    {
        return false;
    }
    const std::uint8_t commandClass = command->GetParamUChar(BCommand::kParamCommandClass).second;
    if (commandClass == kMeetingClass)
    {
        const std::shared_ptr<CParticipantManager> manager = GetParticipantManager();
        if (!manager)
        {
            klhelper::Log(L"SCB::HandleIpcCommand: meeting command without participant manager",
                          klhelper::LogLevelWarning);
            return true;
        }
        if (manager->Received_MeetingCommand(command) != 2)
        {
            return true;
        }
        switch (command->GetCommandType())
        {
            case kRemoveParticipantType:
                Received_MeetingRemoveParticipant(command);
                break;
            case kSwitchPresenterType:
                Received_SwitchPresenter(command);
                break;
            case kRequestHandoverType:
                Received_MeetingRequestPresenterHandover(command);
                break;
            default:
                break;
        }
        return true;
    }
    if (commandClass == kNetworkClass && command->GetCommandType() == kEndOfSessionType)
    {
        HandleSessionTerminate(command);
        return true;
    }
    return false;
}

void CServerClientBase::Received_MeetingRemoveParticipant(const std::shared_ptr<BCommand>&) {}

void CServerClientBase::Received_SwitchPresenter(const std::shared_ptr<BCommand>&) {}

void CServerClientBase::Received_MeetingRequestPresenterHandover(const std::shared_ptr<BCommand>&)
{
}

void CServerClientBase::HandleSessionTerminate(const std::shared_ptr<BCommand>&) {}

std::wstring CServerClientBase::GetParticipantName(const ParticipantIdentifier& identifier,
                                                   std::uint32_t flags) const
{
    const std::shared_ptr<CParticipantManager> manager = GetParticipantManager();
    return manager ? manager->GetParticipantDisplayName(identifier, flags)
                   : TranslateStringID(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
}

std::wstring CServerClientBase::GetPartnerName(std::uint32_t flags) const
{
    const std::shared_ptr<CParticipantManager> manager = GetParticipantManager();
    return manager ? manager->GetPartnerDisplayName(flags)
                   : TranslateStringID(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
}

std::uint64_t CServerClientBase::GetTrafficIn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trafficIn;
}

std::uint64_t CServerClientBase::GetTrafficOut() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trafficOut;
}

std::wstring CServerClientBase::GetSessionInfoText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_infoText;
}

void CServerClientBase::SetSessionInfo(std::uint64_t trafficIn, std::uint64_t trafficOut,
                                       const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trafficIn = trafficIn;
    m_trafficOut = trafficOut;
    m_infoText = text;
}

void CServerClientBase::SetNetworkFlag(bool flag)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_networkFlag = flag;
}

bool CServerClientBase::GetNetworkFlag() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_networkFlag;
}

bool CServerClientBase::IsActive() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_active;
}

void CServerClientBase::SetActive(bool active)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_active = active;
}

bool CServerClientBase::GetHandoverAnswer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handoverAnswer;
}

std::uint8_t CServerClientBase::GetHandoverAnswerValue() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handoverAnswerValue;
}

void CServerClientBase::SetHandoverAnswerValue(std::uint8_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handoverAnswerValue = value;
}

klclientbase::RCAccessControl CServerClientBase::MakeIncomingAccessControl(
    const klclientbase::RCAccessControl& record)
{
    klclientbase::RCAccessControl incoming = record;
    incoming.SetProfile(klclientbase::RCAccessControl::kCustomProfile);
    int changeSides = klclientbase::AccessDenied;
    const std::shared_ptr<UserSettings> settings = GetUserSettings();
    if (settings && settings->GetBool(L"AccessControl\\AC_AllowOutgoingConnections"))
    {
        changeSides = klclientbase::RCAccessControlSettings::Load(
                          klclientbase::RCAccessControlSettings::Client, settings.get())
                          .GetAllowPartnerViewDesktop();
    }
    incoming.SetSwitchSides(changeSides);
    return incoming;
}

void CServerClientBase::SendRemoveParticipant(bool forceEndMeeting,
                                              const ParticipantIdentifier& victim)
{
    BCommand command(kRemoveParticipantType, kMeetingClass, nullptr);
    command.AddParamUInt(kParamRemoveError, 0);
    if (forceEndMeeting)
    {
        const std::uint8_t force = 1;
        command.AddParam(kParamForceEnd, &force, 1);
    }
    if (!GetPseudoSocket())
    {
        return;
    }
    if (victim != klhelper::InvalidParticipantIdentifier)
    {
        AddParticipant(command, kParamVictim, victim);
    }
    klhelper::Log(
        klhelper::LogFormat(L"SCB::SendRemoveParticipant: victim=%1%, forceEndMeeting=%2%") %
            victim.ToInt64() % forceEndMeeting,
        klhelper::LogLevelVerbose);
    SendToPartnerSide(command);
}

void CServerClientBase::AddVpnWaitingParticipant(const ParticipantIdentifier& participant)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vpnWaiting.insert(participant);
}

void CServerClientBase::SendStartVpnIfAvailable()
{
    const std::shared_ptr<CParticipantManager> manager = GetParticipantManager();
    if (!manager)
    {
        return;
    }
    const ParticipantIdentifier own = manager->GetMyParticipantIdentifier();
    const std::set<ParticipantIdentifier> ownSubscribers = VpnSubscribers(*manager, own);
    std::set<ParticipantIdentifier> waiting;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        waiting = m_vpnWaiting;
    }
    for (const ParticipantIdentifier& participant : waiting)
    {
        const bool ready = ownSubscribers.count(participant) != 0 &&
                           VpnSubscribers(*manager, participant).count(own) != 0;
        if (!ready)
        {
            klhelper::Log(klhelper::LogFormat(L"CServerClientBase::SendStartVpnIfAvailable command "
                                              L"not send for %1%, connection not ready") %
                              participant.ToInt64(),
                          klhelper::LogLevelInfo);
            continue;
        }
        klhelper::Log(
            klhelper::LogFormat(L"CServerClientBase::SendStartVpnIfAvailable command send "
                                L"for partner %1%") %
                participant.ToInt64(),
            klhelper::LogLevelInfo);
        BCommand start(kStartVpnType, kNetworkClass, nullptr);
        start.AddParamUInt(kParamKind, 1);
        const std::shared_ptr<CPseudoSocket> socket = GetPseudoSocket();
        start.AddParamUInt(klhelper::ipclink::ParamSessionId,
                           socket ? socket->GetSocketID() : GetSessionID());
        if (const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint())
        {
            endpoint->SendCommand(start, kNetworkSideMask);
        }
        else
        {
            klhelper::Log(L"CServerClientBase::SendStartVpnIfAvailable: no IPC link",
                          klhelper::LogLevelWarning);
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vpnWaiting.erase(participant);
    }
}

void CServerClientBase::RaiseSessionEvent1020(const BCommand& command)
{
    auto properties = std::make_shared<CEventProperties>();
    properties->SetInt(PROPERTY_SESSION_ID, static_cast<std::int32_t>(GetSessionID()));
    properties->SetInt64(PROPERTY_PARTICIPANT_ID,
                         command.GetParamINT64(klhelper::BCommand::kParamParticipant).second);
    CEventHub::GetInstance()->RaiseEvent(EVENT_NEW_CLIENT_UP_AND_RUNNING, properties);
}

std::shared_ptr<InfoCommandHandlerBase> CServerClientBase::GetPartnerInformation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_partnerInformation;
}

void CServerClientBase::SetPartnerInformation(
    const std::shared_ptr<InfoCommandHandlerBase>& information)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_partnerInformation = information;
}

bool CServerClientBase::ReceivedInfoCommand(const BCommand& command)
{
    const auto event = command.GetParamInt(kParamSessionEvent);
    const auto information = GetPartnerInformation();
    if (event.first != 0 && information)
    {
        information->SetPartnerSessionEvent(event.second);
    }
    return false;
}

std::int32_t CServerClientBase::GetPartnerOS() const
{
    const auto information = GetPartnerInformation();
    return information ? information->GetOS() : InfoCommandHandlerBase::kUnknownOS;
}

std::wstring CServerClientBase::GetPartnerVersion() const
{
    const auto information = GetPartnerInformation();
    return information ? information->GetVersion() : std::wstring();
}

std::wstring CServerClientBase::GetPartnerText27() const
{
    const auto information = GetPartnerInformation();
    return information ? information->GetText27() : std::wstring();
}

std::wstring CServerClientBase::GetPartnerText28() const
{
    const auto information = GetPartnerInformation();
    return information ? information->GetText28() : std::wstring();
}

std::int32_t CServerClientBase::GetPartnerLogonState() const
{
    const auto information = GetPartnerInformation();
    return information ? information->GetLogonState() : windowssessionevent::Unknown;
}

std::int32_t CServerClientBase::GetPartnerLockState() const
{
    const auto information = GetPartnerInformation();
    return information ? information->GetLockState() : windowssessionevent::Unknown;
}

bool CServerClientBase::PartnerCapability(bool (InfoCommandHandlerBase::*has)() const) const
{
    if (const auto information = GetPartnerInformation())
    {
        return ((*information).*has)();
    }
    const auto manager = GetParticipantManager();
    return manager && manager->IsAllCapabilitiesMode();
}

bool CServerClientBase::IsPartnerCapability29() const
{
    return PartnerCapability(&InfoCommandHandlerBase::HasCapability29);
}

bool CServerClientBase::IsMeeting() const
{
    const auto connectParam = GetConnectParam();
    return connectParam && connectParam->GetConnectionMode() == kCapabilityMeetingMode;
}

bool CServerClientBase::IsPartnerCapability30() const
{
    return IsMeeting() || PartnerCapability(&InfoCommandHandlerBase::HasCapability30);
}

bool CServerClientBase::IsPartnerCapability31() const
{
    // Video: every participant of a meeting may watch the own camera, which
    // goes to those that subscribe to its stream.
    return IsMeeting() || PartnerCapability(&InfoCommandHandlerBase::HasCapability31);
}

bool CServerClientBase::IsPartnerCapability47() const
{
    return PartnerCapability(&InfoCommandHandlerBase::HasCapability47);
}

}  // namespace klshared
