#include "session/endpoint/CServerClientBaseGUI.h"

#include <limits>
#include <utility>

#include <boost/format.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/MeetingLoginNotices.h"
#include "session/CEventProperties.h"
#include "session/connect/ConferencePhoneNumberWire.h"
#include "session/endpoint/SessionKeepAwake.h"
#include "session/media/SessionMedia.h"
#include "session/participants/CParticipantManager.h"
#include "session/participants/PartnerStreamSubscription.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using klshared::eEventType;

constexpr std::uint8_t kParamTerminateReason = 7;
constexpr std::uint32_t kInactiveTimeoutReason = 28;
constexpr std::uint8_t kParamRemovalError = 4;
constexpr std::uint8_t kParamRemovedParticipant = 101;
constexpr std::uint8_t kParamRemovalSource = 1;
namespace conference = klhelper::meetinglogin::conferenceinfo;
constexpr std::int32_t kPropertySmallestCapacity = 1026;
// The voice sender's activity status while it transmits.
constexpr std::int32_t kVoiceSenderTransmitting = 4;
// Below two limiting participants a report says nothing about a bottleneck.
constexpr std::int32_t kReportedSecondValue = 2;

// In the order the hub learns them.
constexpr eEventType kSessionEvents[] = {
    klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT,
    klshared::EVENT_MEETING_SETTINGS_CHANGE,
    klshared::EVENT_DATATRANSCEIVER_INFOS_RECEIVED,
    klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED,
    klshared::EVENT_MEETING_NEW_PARTICIPANT,
    klshared::EVENT_MEETING_REMOVED_PARTICIPANT,
    klshared::EVENT_SERVER_INFO_RECEIVED,
    klshared::EVENT_VOICE_SENDER_ACTIVITY,
};

}  // namespace

CServerClientBaseGUI::CServerClientBaseGUI(std::shared_ptr<klshared::CConnectParam> connectParam)
    : CServerClientBase(std::move(connectParam)), m_keepAwake(HoldSessionKeepAwake())
{
}

CServerClientBaseGUI::~CServerClientBaseGUI()
{
    for (const eEventType type : kSessionEvents)
    {
        GetHub()->TryUnregisterEvent(type, this);
    }
}

void CServerClientBaseGUI::StartParticipantManager()
{
    CServerClientBase::StartParticipantManager();
    std::shared_ptr<IOwnAccountSync> sync = IOwnAccountSync::CreateInstalled(
        std::weak_ptr<klclientbase::CParticipantManagerBase>(GetParticipantManager()));
    auto partnerStreams =
        std::make_shared<klshared::PartnerStreamSubscription>(GetParticipantManager());
    std::shared_ptr<IOwnAccountSync> previous;
    std::shared_ptr<klshared::PartnerStreamSubscription> previousPartnerStreams;
    {
        std::lock_guard<std::mutex> lock(m_ownAccountMutex);
        previous = std::exchange(m_ownAccountSync, std::move(sync));
        previousPartnerStreams = std::exchange(m_partnerStreams, std::move(partnerStreams));
    }
    // The previous sync goes outside the lock: its destructor cuts its
    // connections and may wait for an update under way.
}

std::shared_ptr<IOwnAccountSync> CServerClientBaseGUI::GetOwnAccountSync() const
{
    std::lock_guard<std::mutex> lock(m_ownAccountMutex);
    return m_ownAccountSync;
}

void CServerClientBaseGUI::SetSelfReference(const std::weak_ptr<CServerClientBaseGUI>& self)
{
    const std::shared_ptr<CServerClientBaseGUI> alive = self.lock();
    m_self = self;
    if (alive)
    {
        RegisterSessionEvents();
    }
}

void CServerClientBaseGUI::RegisterSessionEvents()
{
    const std::shared_ptr<CServerClientBaseGUI> alive = m_self.lock();
    for (const eEventType type : kSessionEvents)
    {
        GetHub()->RegisterEvent(type, alive);
    }
}

void CServerClientBaseGUI::HandleEvent(eEventType type,
                                       std::shared_ptr<klshared::CEventProperties> properties)
{
    if (type == klshared::EVENT_VOICE_SENDER_ACTIVITY)
    {
        // The voice sender is process-wide: its activity concerns every
        // session, so no session key is asked for. It is raised when the
        // sender starts transmitting.
        OnVoiceSenderActivity(kVoiceSenderTransmitting);
        return;
    }
    if (!properties || !properties->HasValue(klshared::PROPERTY_SESSION_ID) ||
        static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_SESSION_ID)) !=
            GetSessionID())
    {
        return;
    }
    if (type == klshared::EVENT_DATATRANSCEIVER_INFOS_RECEIVED)
    {
        HandleNewRemoteFileInFileShareWidget();
    }
    else if (type == klshared::EVENT_MEETING_NEW_PARTICIPANT)
    {
        // Another participant's media get their entry in the session.
        const ParticipantIdentifier participant(
            properties->GetInt64(klshared::PROPERTY_PARTICIPANT_ID));
        if (properties->HasValue(klshared::PROPERTY_PARTICIPANT_ID) &&
            participant != klhelper::InvalidParticipantIdentifier &&
            participant != GetMyParticipantIdentifier())
        {
            if (const auto channels = GetMultiMediaChannels(true))
            {
                channels->EnsureChannel(participant);
            }
        }
        RefreshDataTransceiverParticipants();
    }
    else if (type == klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED)
    {
        RefreshDataTransceiverParticipants();
        // A partner that announced it before the login (the flag came with
        // the session's start) shares files once the participants are known.
        const auto connectParam = GetConnectParam();
        if (connectParam && connectParam->partnerFlag14)
        {
            CompleteFileSharingSetup();
        }
        SubscribeVoiceSenderActivity();
    }
    else if (type == klshared::EVENT_MEETING_REMOVED_PARTICIPANT)
    {
        RefreshDataTransceiverParticipants();
    }
}

void CServerClientBaseGUI::SubscribeVoiceSenderActivity()
{
    const auto voip = klmultimedia::GetMediaServices().voip;
    if (!voip)
    {
        return;
    }
    // The sender outlives sessions: its calls reach this one only while it
    // lives.
    const std::weak_ptr<CServerClientBaseGUI> weak = m_self;
    voip->SubscribeVoiceSenderActivity(
        [weak](std::int32_t status)
        {
            if (const auto self = weak.lock())
            {
                self->OnVoiceSenderActivity(status);
            }
        });
}

void CServerClientBaseGUI::OnVoiceSenderActivity(std::int32_t status)
{
    if (status != kVoiceSenderTransmitting)
    {
        return;
    }
    const auto self = m_self.lock();
    const auto mainThread = GetMainThreadCall();
    if (!self || !mainThread)
    {
        return;
    }
    // The widgets live on the main thread.
    mainThread->Post(
        [self]
        {
            const auto manager = self->GetParticipantManager();
            if (manager && !manager->IsAllCapabilitiesMode())
            {
                self->ShowVoiceWidget();
            }
        });
}

void CServerClientBaseGUI::Received_MeetingRemoveParticipant(
    const std::shared_ptr<BCommand>& command)
{
    CServerClientBase::Received_MeetingRemoveParticipant(command);
    if (!command)
    {
        return;
    }
    const auto error = command->GetParamUInt(kParamRemovalError);
    if (error.first == 0)
    {
        klhelper::Log(
            L"CServerClientBaseGUI::Received_MeetingRemoveParticipant(): Parameter missing.",
            klhelper::LogLevelWarning);
        return;
    }
    if (error.second != 0)
    {
        return;
    }
    if (!command->HasParam(kParamRemovedParticipant) && !command->HasParam(kParamRemovalSource))
    {
        klhelper::Log(
            L"CServerClientBaseGUI::Received_MeetingRemoveParticipant(): Parameter "
            L"missing (VictimParticipant or SourceParticipant).",
            klhelper::LogLevelWarning);
        return;
    }
    const std::uint8_t named = command->HasParam(kParamRemovedParticipant)
                                   ? kParamRemovedParticipant
                                   : kParamRemovalSource;
    if (const auto channels = GetMultiMediaChannels(false))
    {
        channels->RemoveChannel(
            klhelper::DeserializeParticipantIdentifier(command->GetParam(named)));
    }
}

void CServerClientBaseGUI::HandleSessionTerminate(const std::shared_ptr<BCommand>& command)
{
    if (command && command->GetParamUInt(kParamTerminateReason).second == kInactiveTimeoutReason)
    {
        klhelper::Log(
            L"CServerClientBaseGUI::HandleSessionTerminate: Inactive session has timed out",
            klhelper::LogLevelInfo);
        ShowSessionTimeoutNotice();
    }
}

std::wstring CServerClientBaseGUI::SessionTimeoutNoticeText() const
{
    const std::wstring name = GetParticipantManager()
                                  ? GetPartnerName(0)
                                  : TranslateStringID(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
    try
    {
        return (boost::wformat(TranslateStringID(L"IDS_SESSION_TIMEOUT_TIMED_OUT")) % name).str();
    }
    catch (const boost::io::format_error&)
    {
        return std::wstring();
    }
}

void CServerClientBaseGUI::ShowSessionTimeoutNotice()
{
    const std::wstring text = SessionTimeoutNoticeText();
    if (!text.empty())
    {
        // No tray of notifications exists in this interface yet: the notice
        // goes to the log so that it is not lost.
        klhelper::Log(klhelper::LogFormat(L"Session notice (no tray to show it): %1%") % text,
                      klhelper::LogLevelWarning);
    }
}

void CServerClientBaseGUI::Received_ConferenceInfo(const std::shared_ptr<BCommand>& command)
{
    const std::shared_ptr<klshared::CConnectParam> connectParam = GetConnectParam();
    if (!command || !connectParam)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_conferenceMutex);
        const auto value = command->GetParamInt(conference::kParamCallType);
        if (value.first != 0)
        {
            connectParam->conferenceCallType = value.second;
        }
        if (command->HasParam(conference::kParamPhoneNumbers))
        {
            try
            {
                connectParam->conferencePhoneNumbers =
                    command
                        ->GetParamVector(conference::kParamPhoneNumbers,
                                         [](const klhelper::ByteArrayTuple& item) {
                                             return klshared::ReadConferencePhoneNumber(
                                                 item.Data(), item.Length());
                                         })
                        .second;
            }
            catch (const std::exception& error)
            {
                klhelper::Log(
                    L"CServerClientBaseGUI::Received_ConferenceInfo: exception when "
                    L"deserializing phone numbers: " +
                        klhelper::Utf8ToWString(error.what()),
                    klhelper::LogLevelError);
            }
        }
        const auto number = command->GetParamString(conference::kParamSessionNumber);
        if (command->HasParam(conference::kParamSessionNumber))
        {
            connectParam->conferenceSessionNumber = number.second;
        }
        const auto text = command->GetParamString(conference::kParamText);
        if (command->HasParam(conference::kParamText))
        {
            connectParam->conferenceText = text.second;
        }
        const auto flag = command->GetParamBool(conference::kParamWithoutInner);
        if (flag.first != 0)
        {
            connectParam->conferenceFlag5 = flag.second;
        }
    }
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(GetSessionID()));
    GetHub()->RaiseEvent(klshared::EVENT_PHONE_CONFERENCE_DATA_CHANGED, properties);
}

std::wstring CServerClientBaseGUI::GetConferenceSessionNumber() const
{
    const auto connectParam = GetConnectParam();
    std::lock_guard<std::mutex> lock(m_conferenceMutex);
    return connectParam ? connectParam->conferenceSessionNumber : std::wstring();
}

std::vector<klshared::ConferencePhoneNumber> CServerClientBaseGUI::GetConferencePhoneList() const
{
    const auto connectParam = GetConnectParam();
    std::lock_guard<std::mutex> lock(m_conferenceMutex);
    return connectParam ? connectParam->conferencePhoneNumbers
                        : std::vector<klshared::ConferencePhoneNumber>();
}

std::int32_t CServerClientBaseGUI::GetConferenceValue() const
{
    const auto connectParam = GetConnectParam();
    std::lock_guard<std::mutex> lock(m_conferenceMutex);
    return connectParam ? connectParam->conferenceCallType : kNoConferenceValue;
}

std::wstring CServerClientBaseGUI::GetConferenceText() const
{
    const auto connectParam = GetConnectParam();
    std::lock_guard<std::mutex> lock(m_conferenceMutex);
    return connectParam ? connectParam->conferenceText : std::wstring();
}

void CServerClientBaseGUI::SetConferenceCall(std::int32_t type, const std::wstring& text)
{
    const auto connectParam = GetConnectParam();
    if (!connectParam)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_conferenceMutex);
    connectParam->conferenceCallType = type;
    connectParam->conferenceText = text;
}

void CServerClientBaseGUI::SetLocalVideoSending(bool sending)
{
    {
        std::lock_guard<std::mutex> lock(m_videoMutex);
        if (m_localVideoSending == sending)
        {
            return;
        }
        m_localVideoSending = sending;
    }
    OnLocalVideoSendingChanged(sending);
}

bool CServerClientBaseGUI::GetLocalVideoSending() const
{
    std::lock_guard<std::mutex> lock(m_videoMutex);
    return m_localVideoSending;
}

void CServerClientBaseGUI::SetActiveAVChannels(std::uint32_t channels)
{
    if (const auto media = GetMultiMediaChannels(true))
    {
        media->SetActiveChannels(channels, m_self);
        return;
    }
    klhelper::Log(
        L"CServerClientBaseGUI::SetActiveAVChannels: the session has no connect "
        L"parameters to keep its media channels",
        klhelper::LogLevelWarning);
}

void CServerClientBaseGUI::SetAllowedAVChannels(std::uint32_t channels)
{
    if (const auto media = GetMultiMediaChannels(true))
    {
        media->SetAllowedChannels(channels);
        return;
    }
    klhelper::Log(
        L"CServerClientBaseGUI::SetAllowedAVChannels: the session has no connect "
        L"parameters to keep its media channels",
        klhelper::LogLevelWarning);
}

// Without connect parameters the session has the channels' first state:
// none open, both allowed.
std::uint32_t CServerClientBaseGUI::GetActiveAVChannels() const
{
    const auto media = GetMultiMediaChannels(false);
    return media ? media->GetActiveChannels() : 0;
}

std::uint32_t CServerClientBaseGUI::GetRawActiveAVChannels() const
{
    const auto media = GetMultiMediaChannels(false);
    return media ? media->GetActiveChannelsRaw() : 0;
}

std::uint32_t CServerClientBaseGUI::GetAllowedAVChannels() const
{
    const auto media = GetMultiMediaChannels(false);
    return media ? media->GetAllowedChannels()
                 : klmultimedia::MultiMediaChannels::kAudio |
                       klmultimedia::MultiMediaChannels::kVideo;
}

void CServerClientBaseGUI::SetControlPanel(const std::weak_ptr<IControl>& panel)
{
    std::lock_guard<std::mutex> lock(m_controlPanelMutex);
    m_controlPanel = panel;
}

std::shared_ptr<IControl> CServerClientBaseGUI::GetControlPanel() const
{
    std::lock_guard<std::mutex> lock(m_controlPanelMutex);
    return m_controlPanel.lock();
}

void CServerClientBaseGUI::ClearPresenterSettings()
{
    const auto manager = GetParticipantManager();
    const std::shared_ptr<klshared::UserSettings> settings = klshared::GetUserSettings();
    if (!manager || !settings)
    {
        return;
    }
    for (const wchar_t* key : {klshared::UserSettingsKeys::ParticipantNominatedAsPresenter,
                               klshared::UserSettingsKeys::ParticipantStartedDirectionChange})
    {
        const ParticipantIdentifier stored(settings->GetInt64(key));
        if (manager->HasParticipant(stored))
        {
            settings->SetProperty(
                key, klhelper::PropertyValue(klhelper::InvalidParticipantIdentifier.ToInt64()),
                false, klhelper::ChangedByLogic);
        }
    }
}

void CServerClientBaseGUI::HandleBandwidthReport(const std::vector<ClientCapacity>& capacities)
{
    klshared::BandwidthRecord record;
    record.valid = true;
    record.smallestCapacity = std::numeric_limits<std::uint32_t>::max();
    record.smallestSecondValue = std::numeric_limits<std::int32_t>::max();
    for (const ClientCapacity& entry : capacities)
    {
        if (entry.capacity == 0 || entry.secondValue <= 0)
        {
            continue;
        }
        record.smallestCapacity = std::min(record.smallestCapacity, entry.capacity);
        record.smallestSecondValue = std::min(record.smallestSecondValue, entry.secondValue);
    }
    if (const auto connectParam = GetConnectParam())
    {
        connectParam->SetBandwidthRecord(record);
    }
    if (record.smallestSecondValue >= kReportedSecondValue)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID,
                           static_cast<std::int32_t>(GetSessionID()));
        properties->SetUInt(kPropertySmallestCapacity, record.smallestCapacity);
        GetHub()->RaiseEvent(klshared::EVENT_MINIMUM_CAPACITY_CHANGED, properties);
    }
}

}  // namespace klgui
