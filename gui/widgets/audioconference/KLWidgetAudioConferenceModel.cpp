#include "gui/widgets/audioconference/KLWidgetAudioConferenceModel.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <boost/signals2/signal.hpp>

#include "app/text/TranslateStringID.h"
#include "core/text/dates/DateTime.h"
#include "gui/widgets/audioconference/DialInCountryNames.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/helpers/ConferenceCallType.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{

using Model = KLWidgetAudioConferenceModel;

// Event properties of the participant events the model hears.
constexpr std::int32_t kPropertyParticipant = 1001;
constexpr std::int32_t kPropertyRightSubject = 1005;
// The rights subject of sending audio.
constexpr std::int32_t kRightSubjectAudio = 3;
constexpr std::int32_t kSessionSideOutgoing = 2;

const klshared::eEventType kModelEvents[] = {klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT,
                                             klshared::EVENT_MEETING_MODIFY_GENERAL_RIGHT};

bool IsLanOnly()
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->GetBool(L"LanOnly");
}

std::shared_ptr<klshared::CParticipantManager> ParticipantsOf(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    if (!session)
    {
        return nullptr;
    }
    const auto parameters = session->GetConnectParam();
    return parameters ? parameters->GetParticipantManager() : nullptr;
}

klshared::TConnectionMode ConnectionModeOf(const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const auto parameters = session ? session->GetConnectParam() : nullptr;
    return parameters ? parameters->GetConnectionMode() : klshared::TConnectionMode{};
}

}  // namespace

struct KLWidgetAudioConferenceModel::Signals
{
    boost::signals2::signal<void()> organizerChanged;
    boost::signals2::signal<void()> sessionNumberChanged;
    boost::signals2::signal<void()> telephoneListChanged;
    boost::signals2::signal<void()> phoneNumberChanged;
    boost::signals2::signal<void()> phoneCostChanged;
    boost::signals2::signal<void()> selectedIndexChanged;
    boost::signals2::signal<void()> customConferenceTextChanged;
    boost::signals2::signal<void()> conferenceTextChanged;
    boost::signals2::signal<void()> modeChanged;
    boost::signals2::signal<void(AudioState)> microphoneStateChanged;
    boost::signals2::signal<void(AudioState)> speakerStateChanged;
    boost::signals2::signal<void(bool)> voipModeChanged;

    void DisconnectAll()
    {
        organizerChanged.disconnect_all_slots();
        sessionNumberChanged.disconnect_all_slots();
        telephoneListChanged.disconnect_all_slots();
        phoneNumberChanged.disconnect_all_slots();
        phoneCostChanged.disconnect_all_slots();
        selectedIndexChanged.disconnect_all_slots();
        customConferenceTextChanged.disconnect_all_slots();
        conferenceTextChanged.disconnect_all_slots();
        modeChanged.disconnect_all_slots();
        microphoneStateChanged.disconnect_all_slots();
        speakerStateChanged.disconnect_all_slots();
        voipModeChanged.disconnect_all_slots();
    }
};

std::shared_ptr<Model> KLWidgetAudioConferenceModel::Create(Clock clock)
{
    auto model = std::make_shared<Model>(PrivateTag{}, std::move(clock));
    for (const klshared::eEventType type : kModelEvents)
    {
        if (!model->GetHub()->IsRegistered(type, model.get()))
        {
            model->GetHub()->RegisterEvent(type, model);
        }
    }
    return model;
}

KLWidgetAudioConferenceModel::KLWidgetAudioConferenceModel(PrivateTag, Clock clock)
    : m_clock(std::move(clock)),
      m_countryNames(LocalisedDialInCountryNames()),
      m_signals(std::make_unique<Signals>())
{
    // The derived values follow their sources inside the model. These
    // connections live as long as the signals: they hold no reference.
    m_signals->selectedIndexChanged.connect([this] { UpdatePhoneNumberAndCost(); });
    m_signals->customConferenceTextChanged.connect([this] { UpdateConferenceText(); });
    m_signals->modeChanged.connect(
        [this]
        {
            UpdateConferenceText();
            UpdateVoIPMode();
        });
}

KLWidgetAudioConferenceModel::~KLWidgetAudioConferenceModel()
{
    Detach();
}

void KLWidgetAudioConferenceModel::Detach()
{
    for (const klshared::eEventType type : kModelEvents)
    {
        GetHub()->TryUnregisterEvent(type, this);
    }
    m_signals->DisconnectAll();
}

std::uint64_t KLWidgetAudioConferenceModel::Now() const
{
    return m_clock ? m_clock() : klhelper::GetTickCountSec();
}

void KLWidgetAudioConferenceModel::SetSession(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_session = session;
    }
    m_signals->organizerChanged();
}

std::shared_ptr<CServerClientBaseGUI> KLWidgetAudioConferenceModel::GetSession() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_session.lock();
}

bool KLWidgetAudioConferenceModel::IsOrganizer() const
{
    const auto session = GetSession();
    if (!session)
    {
        return true;
    }
    if (ConnectionModeOf(session) == klshared::kRemoteControlConnection)
    {
        return session->GetEndpointSide() == kSessionSideOutgoing;
    }
    const auto participants = ParticipantsOf(session);
    return !participants || participants->AmIOrganizer();
}

bool KLWidgetAudioConferenceModel::IsMeetingWithOtherParticipants() const
{
    const auto session = GetSession();
    if (ConnectionModeOf(session) != klshared::kMeetingConnection)
    {
        return false;
    }
    const auto participants = ParticipantsOf(session);
    return participants && participants->GetParticipantCount() > 1;
}

boost::signals2::connection KLWidgetAudioConferenceModel::ConnectOrganizerChanged(const Slot& slot)
{
    return m_signals->organizerChanged.connect(slot);
}

void KLWidgetAudioConferenceModel::SetPartnerConferenceFlag(bool flag)
{
    if (m_partnerConferenceFlag.exchange(flag) != flag)
    {
        m_signals->organizerChanged();
    }
}

bool KLWidgetAudioConferenceModel::HasSessionNumber() const
{
    std::lock_guard<std::mutex> lock(m_flagMutex);
    return m_hasSessionNumber;
}

bool KLWidgetAudioConferenceModel::WaitForSessionNumber(int milliseconds)
{
    // One wait without a predicate, as its callers loop themselves: a
    // wake-up by SetSessionNumber counts even when the number is empty.
    std::unique_lock<std::mutex> lock(m_flagMutex);
    return m_sessionNumberCondition.wait_for(lock, std::chrono::milliseconds(milliseconds)) ==
           std::cv_status::no_timeout;
}

void KLWidgetAudioConferenceModel::SetSessionNumber(const std::wstring& number)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_sessionNumber = number;
    }
    {
        std::lock_guard<std::mutex> lock(m_flagMutex);
        m_hasSessionNumber = !number.empty();
    }
    m_sessionNumberCondition.notify_all();
    m_signals->sessionNumberChanged();
}

std::wstring KLWidgetAudioConferenceModel::GetSessionNumber() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_sessionNumber;
}

boost::signals2::connection KLWidgetAudioConferenceModel::ConnectSessionNumberChanged(
    const Slot& slot)
{
    return m_signals->sessionNumberChanged.connect(slot);
}

bool KLWidgetAudioConferenceModel::IsTelephoneListValid() const
{
    const std::uint64_t now = Now();
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return !m_telephoneList.empty() && m_listTimestamp != 0 && now >= m_listTimestamp &&
           now - m_listTimestamp <= kTelephoneListLifetimeSeconds;
}

void KLWidgetAudioConferenceModel::SetTelephoneList(const TelephoneList& list)
{
    const std::uint64_t now = Now();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_telephoneList = list;
        m_listTimestamp = now;
    }
    m_signals->telephoneListChanged();
    UpdatePhoneNumberAndCost();
}

Model::TelephoneList KLWidgetAudioConferenceModel::GetTelephoneList() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_telephoneList;
}

boost::signals2::connection KLWidgetAudioConferenceModel::ConnectTelephoneListChanged(
    const Slot& slot)
{
    return m_signals->telephoneListChanged.connect(slot);
}

void KLWidgetAudioConferenceModel::SetPhoneNumber(const std::wstring& number)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_phoneNumber = number;
    }
    m_signals->phoneNumberChanged();
}

std::wstring KLWidgetAudioConferenceModel::GetPhoneNumber() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_phoneNumber;
}

boost::signals2::connection KLWidgetAudioConferenceModel::ConnectPhoneNumberChanged(
    const Slot& slot)
{
    return m_signals->phoneNumberChanged.connect(slot);
}

void KLWidgetAudioConferenceModel::SetPhoneCost(const std::wstring& cost)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_phoneCost = cost;
    }
    m_signals->phoneCostChanged();
}

std::wstring KLWidgetAudioConferenceModel::GetPhoneCost() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_phoneCost;
}

boost::signals2::connection KLWidgetAudioConferenceModel::ConnectPhoneCostChanged(const Slot& slot)
{
    return m_signals->phoneCostChanged.connect(slot);
}

void KLWidgetAudioConferenceModel::SetSelectedIndex(std::int32_t index)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_selectedIndex = index;
    }
    m_signals->selectedIndexChanged();
}

std::int32_t KLWidgetAudioConferenceModel::GetSelectedIndex() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_selectedIndex;
}

boost::signals2::connection KLWidgetAudioConferenceModel::ConnectSelectedIndexChanged(
    const Slot& slot)
{
    return m_signals->selectedIndexChanged.connect(slot);
}

void KLWidgetAudioConferenceModel::SetCustomConferenceText(const std::wstring& text)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_customConferenceText = text;
    }
    m_signals->customConferenceTextChanged();
}

std::wstring KLWidgetAudioConferenceModel::GetCustomConferenceText() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_customConferenceText;
}

boost::signals2::connection KLWidgetAudioConferenceModel::ConnectCustomConferenceTextChanged(
    const Slot& slot)
{
    return m_signals->customConferenceTextChanged.connect(slot);
}

std::wstring KLWidgetAudioConferenceModel::GetConferenceText() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_conferenceText;
}

boost::signals2::connection KLWidgetAudioConferenceModel::ConnectConferenceTextChanged(
    const Slot& slot)
{
    return m_signals->conferenceTextChanged.connect(slot);
}

void KLWidgetAudioConferenceModel::SetExtendedMode(std::int32_t mode, bool keepCurrent)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        std::int32_t effective = mode;
        if (keepCurrent)
        {
            effective = m_extendedMode;
        }
        else if (mode == kModeOther)
        {
            effective = AmIAllowedToSpeak() ? kModeVoIP : kModeNone;
        }
        m_extendedMode = effective;
        std::int32_t mainMode = m_mainMode;
        std::int32_t selection = klshared::DecodeConferenceCallType(effective, mainMode);
        // The request decides selection and main mode; a mode outside the
        // table keeps what the effective mode gave.
        switch (mode)
        {
            case kModeNone:
                selection = 0;
                mainMode = 0;
                break;
            case kModeVoIP:
                mainMode = 2;
                break;
            case kModeTelephone:
                selection = 1;
                mainMode = 1;
                break;
            case kModeCustomText:
                selection = 2;
                mainMode = 1;
                break;
            case kModeOther:
                selection = 3;
                mainMode = 1;
                break;
            default:
                break;
        }
        m_selection = selection;
        m_mainMode = mainMode;
    }
    m_signals->modeChanged();
}

std::int32_t KLWidgetAudioConferenceModel::GetExtendedMode() const
{
    std::int32_t mode;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        mode = m_extendedMode;
    }
    return mode == kModeTelephone && IsLanOnly() ? kModeNone : mode;
}

void KLWidgetAudioConferenceModel::SetSelection(std::int32_t selection, bool notify)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_selection = selection;
        m_extendedMode = klshared::EncodeConferenceCallType(m_selection, m_mainMode);
    }
    if (notify)
    {
        m_signals->modeChanged();
    }
}

std::int32_t KLWidgetAudioConferenceModel::GetSelection() const
{
    std::int32_t selection;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        selection = m_selection;
    }
    return selection == 1 && IsLanOnly() ? 0 : selection;
}

void KLWidgetAudioConferenceModel::SetMainMode(std::int32_t mode, bool notify)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_mainMode = mode;
        m_extendedMode = klshared::EncodeConferenceCallType(m_selection, m_mainMode);
    }
    if (notify)
    {
        m_signals->modeChanged();
    }
}

std::int32_t KLWidgetAudioConferenceModel::GetMainMode() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_mainMode;
}

boost::signals2::connection KLWidgetAudioConferenceModel::ConnectModeChanged(const Slot& slot)
{
    return m_signals->modeChanged.connect(slot);
}

void KLWidgetAudioConferenceModel::SetSpeakingAllowed(bool allowed)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_speakingAllowed = allowed;
}

bool KLWidgetAudioConferenceModel::IsSpeakingAllowed() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_speakingAllowed;
}

void KLWidgetAudioConferenceModel::SetSending(bool sending)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_sending = sending;
}

bool KLWidgetAudioConferenceModel::IsSending() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_sending;
}

void KLWidgetAudioConferenceModel::SetMicOnWhenSessionAttached(bool on)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_micOnWhenSessionAttached = on;
}

bool KLWidgetAudioConferenceModel::IsMicOnWhenSessionAttached() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_micOnWhenSessionAttached;
}

void KLWidgetAudioConferenceModel::SetMicOnWhenAllowed(bool on)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_micOnWhenAllowed = on;
}

bool KLWidgetAudioConferenceModel::IsMicOnWhenAllowed() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_micOnWhenAllowed;
}

void KLWidgetAudioConferenceModel::SetMicrophoneState(AudioState state)
{
    AudioState previous;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        previous = m_microphoneState;
        if (previous == state)
        {
            return;
        }
        m_microphoneState = state;
    }
    m_signals->microphoneStateChanged(previous);
}

Model::AudioState KLWidgetAudioConferenceModel::GetMicrophoneState() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_microphoneState;
}

boost::signals2::connection KLWidgetAudioConferenceModel::ConnectMicrophoneStateChanged(
    const AudioStateSlot& slot)
{
    return m_signals->microphoneStateChanged.connect(slot);
}

void KLWidgetAudioConferenceModel::SetSpeakerState(AudioState state)
{
    AudioState previous;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        previous = m_speakerState;
        if (previous == state)
        {
            return;
        }
        m_speakerState = state;
    }
    m_signals->speakerStateChanged(previous);
}

Model::AudioState KLWidgetAudioConferenceModel::GetSpeakerState() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_speakerState;
}

boost::signals2::connection KLWidgetAudioConferenceModel::ConnectSpeakerStateChanged(
    const AudioStateSlot& slot)
{
    return m_signals->speakerStateChanged.connect(slot);
}

std::wstring KLWidgetAudioConferenceModel::GetCountryName(const TelephoneEntry& entry) const
{
    const auto found = m_countryNames.find(entry.texts[TelephoneEntry::kDialCode]);
    return found != m_countryNames.end() ? found->second
                                         : entry.texts[TelephoneEntry::kCountryName];
}

boost::signals2::connection KLWidgetAudioConferenceModel::ConnectVoIPModeChanged(
    const VoIPModeSlot& slot)
{
    boost::signals2::connection connection = m_signals->voipModeChanged.connect(slot);
    UpdateVoIPMode();
    return connection;
}

void KLWidgetAudioConferenceModel::HandleEvent(
    klshared::eEventType type, std::shared_ptr<klshared::CEventProperties> properties)
{
    if (!properties || (type != klshared::EVENT_MEETING_MODIFY_GENERAL_RIGHT &&
                        type != klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT))
    {
        return;
    }
    const auto session = GetSession();
    const auto participants = ParticipantsOf(session);
    if (!participants || properties->GetInt64(kPropertyParticipant) !=
                             participants->GetMyParticipantIdentifier().ToInt64())
    {
        return;
    }
    if (type == klshared::EVENT_MEETING_MODIFY_GENERAL_RIGHT)
    {
        m_signals->organizerChanged();
        return;
    }
    if (properties->GetInt(kPropertyRightSubject) != kRightSubjectAudio)
    {
        return;
    }
    const bool allowed = participants->AmIAllowedRight3();
    if (allowed == IsSpeakingAllowed())
    {
        return;
    }
    // A microphone that was on is muted while the right changes; one that
    // waited for the right comes on once it is given.
    if (GetMicrophoneState() == On)
    {
        SetMicrophoneState(Muted);
    }
    bool switchOn = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_micOnWhenAllowed && allowed)
        {
            m_micOnWhenAllowed = false;
            switchOn = true;
        }
    }
    if (switchOn)
    {
        SetMicrophoneState(On);
    }
    SetSpeakingAllowed(allowed);
}

void KLWidgetAudioConferenceModel::UpdatePhoneNumberAndCost()
{
    std::int32_t index;
    TelephoneList list;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        index = m_selectedIndex;
        list = m_telephoneList;
    }
    index = std::min<std::int32_t>(index, static_cast<std::int32_t>(list.size()) - 1);
    if (index < 0)
    {
        SetPhoneCost(std::wstring());
        SetPhoneNumber(std::wstring());
        return;
    }
    const TelephoneEntry& entry = list[static_cast<std::size_t>(index)];
    SetPhoneNumber(entry.texts[TelephoneEntry::kTelephoneNumber]);
    SetPhoneCost(L"(" + entry.texts[TelephoneEntry::kNote] + L")");
    const auto participants = ParticipantsOf(GetSession());
    if (participants && (participants->AmIPresenter() || participants->AmIOrganizer()))
    {
        if (const auto settings = klshared::GetUserSettings())
        {
            settings->SetProperty(klshared::UserSettingsKeys::Last_Tel_Conf_Country,
                                  klhelper::PropertyValue(entry.number), false,
                                  klhelper::ChangedByLogic);
        }
    }
}

void KLWidgetAudioConferenceModel::UpdateConferenceText()
{
    std::int32_t mode;
    std::wstring text;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        mode = m_extendedMode;
        text = m_customConferenceText;
    }
    if (mode == kModeNone)
    {
        text = TranslateStringID(IsOrganizer() ? L"IDS_CONFERENCE_NOCALLSELECTED"
                                               : L"IDS_CONFERENCE_NO_CONFERENCE_AVAILABLE");
    }
    else if (mode != kModeCustomText)
    {
        text.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_conferenceText = text;
    }
    m_signals->conferenceTextChanged();
}

void KLWidgetAudioConferenceModel::UpdateVoIPMode()
{
    std::int32_t mode;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        mode = m_extendedMode;
    }
    const bool active = mode == kModeVoIP;
    if (m_voipActive.exchange(active) != active)
    {
        m_signals->voipModeChanged(active);
    }
}

bool KLWidgetAudioConferenceModel::AmIAllowedToSpeak() const
{
    // Called under the state mutex: the session is read directly.
    const auto participants = ParticipantsOf(m_session.lock());
    return participants && participants->AmIAllowedRight3();
}

}  // namespace klgui
