#include "gui/widgets/audioconference/KLWidgetAudioConference.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "gui/widgets/audioconference/DialInText.h"
#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireSessionNumberLogic.h"
#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireTelephoneListLogic.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "media/voip/VoIPManager.h"
#include "media/voip/playout/AudioSinkFilter.h"
#include "media/voip/receiver/VoiceReceiver.h"
#include "media/voip/sender/VoiceSender.h"
#include "session/channel/CPseudoSocket.h"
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

// The sender and receiver reports the indicators follow.
constexpr int kSenderInactive = klmultimedia::VoiceSenderActivityInactive;
constexpr int kSenderTransmitting = klmultimedia::VoiceSenderActivityTransmitting;
// Socket parameter of a session that is added to the voice sender.
constexpr std::uint32_t kSocketParameterVoiceSending = 64;
// The set-right command for the telephone-conference right.
constexpr std::uint32_t kConferenceRightSetting = 4;
// The conference call to the service (class 8, type 6) with its embedded
// command (class 16, type 2).
constexpr std::uint8_t kServiceConferenceType = 6;
constexpr std::uint8_t kServiceConferenceClass = 8;
constexpr std::uint8_t kEmbeddedConferenceType = 2;
constexpr std::uint8_t kEmbeddedConferenceClass = 16;
constexpr std::uint8_t kParamServiceSession = 252;
constexpr std::uint8_t kParamServiceSelection = 100;
constexpr std::uint8_t kParamServiceText = 101;
constexpr std::uint8_t kParamServiceEmbedded = 102;
// The embedded command's one field: the conference call's type (u32).
constexpr std::uint8_t kParamEmbeddedCallType = 1;
// The conference-info command a session stored.
constexpr std::uint8_t kInfoParamType = 1;
constexpr std::uint8_t kInfoParamSessionNumber = 3;
constexpr std::uint8_t kInfoParamText = 4;
constexpr std::uint8_t kInfoParamFlag = 5;
// The voice-capability flag.
constexpr std::uint8_t kParamVoiceCapability = 9;

std::shared_ptr<klshared::CParticipantManager> ConferenceParticipants(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    return session ? session->GetParticipantManager() : nullptr;
}

bool IsConferenceInMeeting(const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const auto parameters = session ? session->GetConnectParam() : nullptr;
    return parameters && parameters->GetConnectionMode() == klshared::kMeetingConnection;
}

bool IsConferenceInRemoteControl(const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const auto parameters = session ? session->GetConnectParam() : nullptr;
    return parameters && parameters->GetConnectionMode() == klshared::kRemoteControlConnection;
}

std::uint32_t ConferenceSessionId(const CServerClientBaseGUI& session)
{
    return session.GetSessionID();
}

bool SendIntoConferenceSession(CServerClientBaseGUI& session, klhelper::BCommand& command)
{
    const auto socket = session.GetPseudoSocket();
    return socket && socket->Send(command, conference_command::kChannelFlags,
                                  klshared::CServerClientBase::kNetworkSideMask, nullptr, 0);
}

void StoreConferenceSetting(const wchar_t* key, const klhelper::PropertyValue& value)
{
    if (const auto settings = klshared::GetUserSettings())
    {
        settings->SetProperty(key, value, false, klhelper::ChangedByUser);
    }
}

}  // namespace

KLWidgetAudioConference::KLWidgetAudioConference() : m_model(KLWidgetAudioConferenceModel::Create())
{
}

KLWidgetAudioConference::~KLWidgetAudioConference()
{
    for (auto& connection : m_modelConnections)
    {
        connection.disconnect();
    }
    m_model->Detach();
    klhelper::Log(L"AudioConference Widget Closed", klhelper::LogLevelInfo);
    StopSending();
    std::lock_guard<std::mutex> lock(m_voiceMutex);
    m_voiceSender.reset();
    m_voiceReceiver.reset();
}

std::shared_ptr<KLWidgetAudioConference> KLWidgetAudioConference::SharedSelf() const
{
    return std::dynamic_pointer_cast<KLWidgetAudioConference>(GetSelfWeak().lock());
}

void KLWidgetAudioConference::InitWidget()
{
    const auto self = SharedSelf();
    if (!self)
    {
        return;
    }
    const std::weak_ptr<KLWidgetAudioConference> weak = self;
    m_sessionNumberLogic = KLWidgetAudioConferenceAcquireSessionNumberLogic::Create(
        [weak](bool error, bool interactive, const std::wstring& number)
        {
            const auto widget = weak.lock();
            if (!widget)
            {
                return;
            }
            if (error && interactive)
            {
                widget->ShowSessionNumberError(error, interactive, number);
            }
            else
            {
                widget->m_model->SetSessionNumber(number);
            }
        });
    m_telephoneListLogic = KLWidgetAudioConferenceAcquireTelephoneListLogic::Create(
        [weak](bool error, bool interactive, const TelephoneList& list)
        {
            const auto widget = weak.lock();
            if (!widget)
            {
                return;
            }
            widget->m_model->SetTelephoneList(list);
            if (error && interactive)
            {
                PostToWidgetMainThread(
                    [weak]
                    {
                        if (const auto shown = weak.lock())
                        {
                            shown->ShowTelephoneListError();
                        }
                    });
            }
        });
    const auto onMain = [weak](void (KLWidgetAudioConference::*operation)())
    {
        return [weak, operation]
        {
            PostToWidgetMainThread(
                [weak, operation]
                {
                    if (const auto widget = weak.lock())
                    {
                        (widget.get()->*operation)();
                    }
                });
        };
    };
    m_modelConnections.push_back(m_model->ConnectSessionNumberChanged(
        onMain(&KLWidgetAudioConference::OnSessionNumberChanged)));
    m_modelConnections.push_back(m_model->ConnectTelephoneListChanged(
        [weak]
        {
            if (const auto widget = weak.lock())
            {
                widget->OnTelephoneListChanged();
            }
        }));
    // A state change reaches the view through the checks of the
    // ...DidChanged operations, on the main thread.
    const auto followState = [weak](bool microphone)
    {
        return [weak, microphone](AudioState previous)
        {
            const auto widget = weak.lock();
            if (!widget)
            {
                return;
            }
            const AudioState now = microphone ? widget->m_model->GetMicrophoneState()
                                              : widget->m_model->GetSpeakerState();
            if (previous == now)
            {
                return;
            }
            PostToWidgetMainThread(
                [weak, microphone]
                {
                    if (const auto shown = weak.lock())
                    {
                        if (microphone)
                        {
                            shown->MicrophoneStateDidChanged();
                        }
                        else
                        {
                            shown->SpeakerStateDidChanged();
                        }
                        shown->RefreshView();
                    }
                });
        };
    };
    m_modelConnections.push_back(m_model->ConnectMicrophoneStateChanged(followState(true)));
    m_modelConnections.push_back(m_model->ConnectSpeakerStateChanged(followState(false)));
    m_modelConnections.push_back(m_model->ConnectVoIPModeChanged(
        [weak](bool active)
        {
            if (const auto widget = weak.lock())
            {
                widget->OnVoiceActivation(active);
            }
        }));
    m_model->SetMainMode(0, true);
    m_model->SetSelection(2, true);
}

void KLWidgetAudioConference::UnregisterEvents(bool /*unregister*/)
{
    m_model->Detach();
}

bool KLWidgetAudioConference::GetVoiceCapability() const
{
    return m_model->IsAudioEnabled();
}

std::int32_t KLWidgetAudioConference::GetConferenceCallType() const
{
    return m_model->GetExtendedMode();
}

// --- Voice.

void KLWidgetAudioConference::OnVoiceActivation(bool active)
{
    if (active)
    {
        EnsureAudioObjects();
    }
    std::shared_ptr<klmultimedia::VoiceSender> sender;
    std::shared_ptr<klmultimedia::VoiceReceiver> receiver;
    {
        std::lock_guard<std::mutex> lock(m_voiceMutex);
        sender = m_voiceSender;
        receiver = m_voiceReceiver;
    }
    if (receiver)
    {
        receiver->SetPlaybackState(active);
    }
    if (sender && active)
    {
        sender->EnableSessions(true);
    }
    const std::weak_ptr<KLWidgetAudioConference> weak = SharedSelf();
    PostToWidgetMainThread(
        [weak, active]
        {
            if (const auto widget = weak.lock())
            {
                widget->m_model->SetSpeakerState(active ? Model::On : Model::Off);
            }
        });
    if (!active)
    {
        RefreshTelephoneListIfPhoneConference();
    }
}

void KLWidgetAudioConference::EnsureAudioObjects()
{
    {
        std::lock_guard<std::mutex> lock(m_voiceMutex);
        if (m_voiceReceiver)
        {
            return;
        }
    }
    const auto provider = GetAudioConferenceServices().voipManager;
    const auto voip = provider ? provider() : nullptr;
    if (!voip)
    {
        klhelper::Log(L"KLWidgetAudioConference: no voice on this side yet",
                      klhelper::LogLevelWarning);
        return;
    }
    auto sender = voip->GetOrCreateVoiceSender();
    const bool newReceiver = !voip->GetVoiceReceiver();
    auto receiver = voip->GetOrCreateVoiceReceiver();
    if (receiver && newReceiver)
    {
        receiver->SetPlaybackState(true);
    }
    std::lock_guard<std::mutex> lock(m_voiceMutex);
    m_voiceSender = std::move(sender);
    m_voiceReceiver = std::move(receiver);
}

void KLWidgetAudioConference::SubscribeAudioStatus()
{
    std::shared_ptr<klmultimedia::VoiceSender> sender;
    std::shared_ptr<klmultimedia::VoiceReceiver> receiver;
    {
        std::lock_guard<std::mutex> lock(m_voiceMutex);
        sender = m_voiceSender;
        receiver = m_voiceReceiver;
    }
    const std::weak_ptr<KLWidgetAudioConference> weak = SharedSelf();
    if (sender)
    {
        sender->SubscribeActivityStatus(
            [weak](klmultimedia::VoiceSenderActivityStatus status)
            {
                if (const auto widget = weak.lock())
                {
                    widget->OnSenderActivity(status);
                }
            });
        for (const auto& session : GetLiveSessions())
        {
            sender->SubscribeTransmissionState(
                static_cast<std::int32_t>(ConferenceSessionId(*session)),
                [weak](bool flag)
                {
                    if (const auto widget = weak.lock())
                    {
                        widget->OnSessionVoiceFlag(flag);
                    }
                });
        }
    }
    if (receiver)
    {
        receiver->ConnectStateObserver(
            [weak](klmultimedia::AudioSinkState state)
            {
                if (const auto widget = weak.lock())
                {
                    widget->OnReceivingStatus(static_cast<int>(state));
                }
            });
    }
}

void KLWidgetAudioConference::OnSenderActivity(int status)
{
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        m_senderActivity = status;
    }
    ShowSendingIndicator();
}

void KLWidgetAudioConference::OnSessionVoiceFlag(bool flag)
{
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        m_sessionVoiceFlag = flag;
    }
    ShowSendingIndicator();
}

void KLWidgetAudioConference::ShowSendingIndicator()
{
    int indicator;
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        if (m_senderActivity == kSenderTransmitting && m_sessionVoiceFlag)
        {
            indicator = 1;
        }
        else if (m_senderActivity == kSenderInactive)
        {
            indicator = 0;
        }
        else
        {
            indicator = 2;
        }
    }
    const std::weak_ptr<KLWidgetAudioConference> weak = SharedSelf();
    PostToWidgetMainThread(
        [weak, indicator]
        {
            if (const auto widget = weak.lock())
            {
                widget->ShowSendingStatus(indicator);
            }
        });
}

void KLWidgetAudioConference::OnReceivingStatus(int status)
{
    klhelper::Log(klhelper::LogFormat(L"VoIP: VoiceReceivingStatusSlot %1%") % status,
                  klhelper::LogLevelVerbose);
    const int shown = status == static_cast<int>(klmultimedia::AudioSinkState::Playing)   ? 1
                      : status == static_cast<int>(klmultimedia::AudioSinkState::Stopped) ? 2
                                                                                          : 0;
    const std::weak_ptr<KLWidgetAudioConference> weak = SharedSelf();
    PostToWidgetMainThread(
        [weak, shown]
        {
            if (const auto widget = weak.lock())
            {
                widget->ShowReceivingStatus(shown);
            }
        });
}

bool KLWidgetAudioConference::MicrophoneStateDidChanged()
{
    const AudioState state = m_model->GetMicrophoneState();
    if (state == Model::On)
    {
        if (GetAudioSupportState() == 0)
        {
            klhelper::Log(
                L"KLWidgetAudioConference::MicrophoneStateDidChanged: partner does not "
                L"support audio",
                klhelper::LogLevelWarning);
            ShowMessage(L"IDS_WIDGETS_FEATURE_NOT_AVAILABLE", L"IDS_BUDDY_OLDVERSION");
            m_model->SetMicrophoneState(Model::Off);
            return false;
        }
        if (!m_model->IsSpeakingAllowed())
        {
            ShowMessage(L"IDS_AUDIO_DENIED_MESSAGE", L"IDS_AUDIO_DENIED_TITLE");
            m_model->SetMicrophoneState(Model::Off);
            return false;
        }
    }
    if (m_model->IsSending())
    {
        if (state != Model::On)
        {
            klhelper::Log(L"Send audio stopped", klhelper::LogLevelInfo);
            StopSending();
        }
    }
    else if (state == Model::On)
    {
        klhelper::Log(L"Send audio start", klhelper::LogLevelInfo);
        StartSending();
    }
    return true;
}

bool KLWidgetAudioConference::SpeakerStateDidChanged()
{
    std::shared_ptr<klmultimedia::VoiceReceiver> receiver;
    {
        std::lock_guard<std::mutex> lock(m_voiceMutex);
        receiver = m_voiceReceiver;
    }
    if (receiver)
    {
        receiver->SetPlaybackEnabled(m_model->GetSpeakerState() == Model::On);
    }
    return true;
}

void KLWidgetAudioConference::StartSending()
{
    EnsureAudioObjects();
    std::shared_ptr<klmultimedia::VoiceSender> sender;
    {
        std::lock_guard<std::mutex> lock(m_voiceMutex);
        sender = m_voiceSender;
    }
    if (sender)
    {
        sender->EnableSessions(true);
    }
    for (const auto& session : GetLiveSessions())
    {
        if (!IsConferenceInMeeting(session) && !session->IsPartnerCapability30())
        {
            continue;
        }
        if (sender)
        {
            sender->StartTransmission(static_cast<std::int32_t>(ConferenceSessionId(*session)));
        }
        if (const auto socket = session->GetPseudoSocket())
        {
            socket->SetSessionValue(kSocketParameterVoiceSending, 1);
        }
    }
    m_model->SetSending(true);
}

void KLWidgetAudioConference::StopSending()
{
    std::shared_ptr<klmultimedia::VoiceSender> sender;
    {
        std::lock_guard<std::mutex> lock(m_voiceMutex);
        sender = m_voiceSender;
    }
    if (sender)
    {
        for (const auto& session : GetLiveSessions())
        {
            sender->StopTransmission(static_cast<std::int32_t>(ConferenceSessionId(*session)));
        }
    }
    m_model->SetSending(false);
}

// --- Sessions.

void KLWidgetAudioConference::OnSessionChanged(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    if (!session.lock())
    {
        klhelper::Log(L"SCB pointer not available. No notification sent to widget.",
                      klhelper::LogLevelInfo);
        return;
    }
    if (m_model->IsMicOnWhenSessionAttached())
    {
        m_model->SetMicOnWhenSessionAttached(false);
        m_model->SetMicrophoneState(Model::On);
    }
}

void KLWidgetAudioConference::OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& weakSession)
{
    m_model->SetSession(weakSession);
    if (const auto session = weakSession.lock())
    {
        std::shared_ptr<klmultimedia::VoiceSender> sender;
        {
            std::lock_guard<std::mutex> lock(m_voiceMutex);
            sender = m_voiceSender;
        }
        if (sender)
        {
            const std::weak_ptr<KLWidgetAudioConference> weak = SharedSelf();
            sender->SubscribeTransmissionState(
                static_cast<std::int32_t>(ConferenceSessionId(*session)),
                [weak](bool flag)
                {
                    if (const auto widget = weak.lock())
                    {
                        widget->OnSessionVoiceFlag(flag);
                    }
                });
        }
        ApplySessionConferenceSettings(session);
        const auto participants = ConferenceParticipants(session);
        const bool allowed = IsConferenceInMeeting(session)
                                 ? participants && participants->AmIAllowedRight3()
                                 : true;
        m_model->SetSpeakingAllowed(allowed);
        RefreshTelephoneListIfPhoneConference();
    }
    RefreshView();
}

void KLWidgetAudioConference::OnSessionRemoved(
    const std::weak_ptr<CServerClientBaseGUI>& weakSession)
{
    const auto session = weakSession.lock();
    std::shared_ptr<klmultimedia::VoiceSender> sender;
    {
        std::lock_guard<std::mutex> lock(m_voiceMutex);
        sender = m_voiceSender;
    }
    if (session && sender)
    {
        sender->UnsubscribeTransmissionState(
            static_cast<std::int32_t>(ConferenceSessionId(*session)));
    }
}

// --- The conference call.

void KLWidgetAudioConference::ApplySessionConferenceSettings(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const std::int32_t sessionType = session->GetConferenceValue();
    if (sessionType != Model::kModeOther)
    {
        std::int32_t mode = 0;
        const std::int32_t selection = klshared::DecodeConferenceCallType(sessionType, mode);
        SetConferenceCall(mode, selection, session->GetConferenceText());
        m_model->SetSessionNumber(session->GetConferenceSessionNumber());
    }
    else
    {
        const auto participants = ConferenceParticipants(session);
        const std::int32_t mode =
            participants && participants->IsAllCapabilitiesMode()
                ? 2
                : klshared::GetUserSettingInt(KLWidgetAudioConference::kSettingMainMode, 0);
        const std::int32_t selection =
            klshared::GetUserSettingInt(KLWidgetAudioConference::kSettingSelection, 0);
        const auto settings = klshared::GetUserSettings();
        const std::wstring text =
            settings ? settings->GetString(KLWidgetAudioConference::kSettingCustomText) : L"";
        SetConferenceCall(mode, selection, text);
    }
    if (const auto participants = ConferenceParticipants(session))
    {
        const std::int32_t type = GetConferenceCallType();
        if (type != Model::kModeNone && type != Model::kModeVoIP)
        {
            participants->SetMeetingSetting(kConferenceRightSetting, true);
        }
    }
}

bool KLWidgetAudioConference::MayConfigureConferenceCall() const
{
    const auto session = GetSession();
    if (!session)
    {
        return true;
    }
    if (IsConferenceInRemoteControl(session))
    {
        return session->GetEndpointSide() == kSessionKindOutgoing;
    }
    const auto participants = ConferenceParticipants(session);
    return !participants || participants->AmIOrganizer();
}

void KLWidgetAudioConference::ChangeConferenceCall(std::int32_t mode, std::int32_t selection,
                                                   const std::wstring& text)
{
    const bool sameMode = mode == m_model->GetMainMode();
    const bool sameSelection = selection == m_model->GetSelection();
    const bool sameText = text == m_model->GetCustomConferenceText();
    if (sameMode && sameSelection && sameText)
    {
        RefreshTelephoneListIfPhoneConference();
        return;
    }
    if (m_model->IsMeetingWithOtherParticipants() && MayConfigureConferenceCall() &&
        !ConfirmConferenceModeChange())
    {
        RefreshTelephoneListIfPhoneConference();
        return;
    }
    if (!sameMode)
    {
        StoreConferenceSetting(kSettingMainMode, klhelper::PropertyValue(mode));
    }
    if (!sameSelection)
    {
        StoreConferenceSetting(kSettingSelection, klhelper::PropertyValue(selection));
    }
    if (!sameText)
    {
        StoreConferenceSetting(kSettingCustomText, klhelper::PropertyValue(text));
    }
    SetConferenceCall(mode, selection, text);
    RefreshTelephoneListIfPhoneConference();
}

void KLWidgetAudioConference::SetConferenceCall(std::int32_t mode, std::int32_t selection,
                                                const std::wstring& text)
{
    m_model->SetMainMode(mode, true);
    m_model->SetSelection(selection, true);
    m_model->SetCustomConferenceText(text);
    const auto session = GetSession();
    if (!session)
    {
        return;
    }
    session->SetConferenceCall(klshared::EncodeConferenceCallType(selection, mode), text);
    if (!MayConfigureConferenceCall())
    {
        return;
    }
    if (IsConferenceInMeeting(session))
    {
        SendConferenceCallToService();
    }
    else
    {
        SendConferenceCallToPartners();
    }
}

void KLWidgetAudioConference::SendConferenceCallToPartners()
{
    std::int32_t mode = 0;
    const std::int32_t type = m_model->GetExtendedMode();
    const std::int32_t selection = klshared::DecodeConferenceCallType(type, mode);
    for (const auto& session : GetLiveSessions())
    {
        const auto participants = ConferenceParticipants(session);
        const klhelper::ParticipantIdentifier presenter =
            participants ? participants->GetPresenter() : klhelper::ParticipantIdentifier();
        if (presenter == klhelper::InvalidParticipantIdentifier)
        {
            continue;
        }
        klhelper::BCommand command(conference_command::kType, presenter);
        command.AddParamUInt(klhelper::BCommand::kParamRouting, conference_command::kRouting);
        command.AddParamUInt(conference_command::kParamSelection,
                             static_cast<std::uint32_t>(selection));
        command.AddParamUInt(conference_command::kParamMainMode, static_cast<std::uint32_t>(mode));
        if (type == Model::kModeCustomText)
        {
            command.AddParam(conference_command::kParamCustomText,
                             m_model->GetCustomConferenceText());
        }
        SendIntoConferenceSession(*session, command);
    }
}

void KLWidgetAudioConference::SendConferenceCallToService()
{
    const auto session = GetSession();
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!session || !endpoint)
    {
        return;
    }
    std::int32_t mode = 0;
    const std::int32_t type = m_model->GetExtendedMode();
    const std::int32_t selection = klshared::DecodeConferenceCallType(type, mode);
    klhelper::BCommand embedded(kEmbeddedConferenceType, kEmbeddedConferenceClass, nullptr);
    embedded.AddParamUInt(kParamEmbeddedCallType, static_cast<std::uint32_t>(type));
    klhelper::BCommand command(kServiceConferenceType, kServiceConferenceClass, nullptr);
    command.AddParamUInt(kParamServiceSession, ConferenceSessionId(*session));
    command.AddParamUInt(kParamServiceSelection, static_cast<std::uint32_t>(selection));
    command.AddParam(kParamServiceEmbedded, klhelper::SerializeBCommand(embedded));
    if (type == Model::kModeCustomText)
    {
        command.AddParam(kParamServiceText, m_model->GetCustomConferenceText());
    }
    endpoint->SendCommand(command, klshared::ISettingsIpcEndpoint::kServiceProcessType);
}

void KLWidgetAudioConference::SetConferenceCallType(std::int32_t type)
{
    const std::int32_t before = m_model->GetExtendedMode();
    m_model->SetExtendedMode(type, false);
    if (const auto session = GetSession())
    {
        session->SetConferenceCall(type, session->GetConferenceText());
    }
    if (m_model->GetExtendedMode() != before)
    {
        ShowInPanel(kShowFlagsExpandAndFlash);
    }
}

void KLWidgetAudioConference::SetCustomConferenceText(const std::wstring& text)
{
    const bool changed = text != m_model->GetCustomConferenceText();
    m_model->SetCustomConferenceText(text);
    if (const auto session = GetSession())
    {
        session->SetConferenceCall(session->GetConferenceValue(), text);
    }
    if (changed)
    {
        ShowInPanel(kShowFlagsExpandAndFlash);
    }
}

void KLWidgetAudioConference::RefreshTelephoneListIfPhoneConference()
{
    if (GetSessionKind() != kSessionKindUnset && GetConferenceCallType() == Model::kModeTelephone)
    {
        RequestTelephoneList(true);
    }
}

void KLWidgetAudioConference::RequestTelephoneList(bool interactive)
{
    if (m_model->IsTelephoneListValid())
    {
        KLWidgetAudioConferenceAcquireTelephoneListLogic::SendTelephoneListToPartners(
            m_model->GetTelephoneList());
        return;
    }
    if (m_telephoneListLogic)
    {
        m_telephoneListLogic->RequestTelephoneList(GetSession(), interactive);
    }
}

void KLWidgetAudioConference::RequestSessionNumber(bool interactive)
{
    if (m_model->HasSessionNumber())
    {
        KLWidgetAudioConferenceAcquireSessionNumberLogic::SendSessionNumber(
            m_model->GetSessionNumber());
        return;
    }
    if (m_sessionNumberLogic)
    {
        m_sessionNumberLogic->Acquire(GetSession(), interactive);
    }
}

void KLWidgetAudioConference::OnPhoneViewShown()
{
    if (GetConferenceCallType() != Model::kModeTelephone)
    {
        return;
    }
    if (!m_model->IsTelephoneListValid())
    {
        RequestTelephoneList(true);
        return;
    }
    OnTelephoneListChanged();
    if (m_model->HasSessionNumber())
    {
        OnSessionNumberChanged();
    }
}

void KLWidgetAudioConference::OnTelephoneListChanged()
{
    if (!IsWidgetMainThread())
    {
        const std::weak_ptr<KLWidgetAudioConference> weak = SharedSelf();
        PostToWidgetMainThread(
            [weak]
            {
                if (const auto widget = weak.lock())
                {
                    widget->OnTelephoneListChanged();
                }
            });
        return;
    }
    const TelephoneList list = m_model->GetTelephoneList();
    if (!list.empty())
    {
        ShowTelephoneList(list);
        RefreshView();
    }
}

std::wstring KLWidgetAudioConference::GetConferenceText() const
{
    const std::int32_t type = GetConferenceCallType();
    if (type == Model::kModeCustomText)
    {
        return m_model->GetCustomConferenceText();
    }
    if (type == Model::kModeTelephone)
    {
        return BuildDialInText(m_model->GetPhoneCost(), m_model->GetPhoneNumber(),
                               m_model->GetSessionNumber());
    }
    return std::wstring();
}

std::wstring KLWidgetAudioConference::GetConferenceTextWaiting()
{
    if (GetConferenceCallType() == Model::kModeTelephone && !m_model->HasSessionNumber())
    {
        RequestSessionNumber(true);
        // Each wake-up without a number waits again; a step without one
        // ends the wait.
        while (!m_model->HasSessionNumber() &&
               m_model->WaitForSessionNumber(kSessionNumberWaitStepMilliseconds))
        {
        }
    }
    return GetConferenceText();
}

void KLWidgetAudioConference::SendVoiceCapability()
{
    for (const auto& session : GetLiveSessions())
    {
        klhelper::BCommand command(kVoiceCapabilityCommandType, conference_command::kRouting);
        const std::uint8_t flag = GetVoiceCapability() ? 1 : 0;
        command.AddParam(kParamVoiceCapability, &flag, 1);
        SendIntoConferenceSession(*session, command);
    }
}

void KLWidgetAudioConference::HandleConferenceCallCommand(const klhelper::BCommand& command)
{
    const ConferenceCallCommand read = ReadConferenceCallCommand(command);
    if (read.askSessionNumber)
    {
        RequestSessionNumber(false);
    }
    if (read.askTelephoneList)
    {
        RequestTelephoneList(false);
    }
    const std::int32_t type =
        klshared::EncodeConferenceCallType(static_cast<std::int32_t>(read.selection.value_or(3)),
                                           static_cast<std::int32_t>(read.mainMode.value_or(0)));
    if (type != Model::kModeNone && type != Model::kModeOther)
    {
        SetConferenceCallType(type);
    }
    if (type == Model::kModeCustomText && read.customText &&
        *read.customText != m_model->GetCustomConferenceText())
    {
        SetCustomConferenceText(*read.customText);
    }
    if (type == Model::kModeTelephone && read.sessionNumber &&
        *read.sessionNumber != m_model->GetSessionNumber())
    {
        m_model->SetSessionNumber(*read.sessionNumber);
        KLWidgetAudioConferenceAcquireSessionNumberLogic::SendSessionNumber(*read.sessionNumber);
    }
    ShowInPanel(kShowFlagsExpandAndFlash);
}

void KLWidgetAudioConference::ApplyConferenceInfo(const klhelper::BCommand& command)
{
    const auto flag = command.GetParamBool(kInfoParamFlag);
    m_model->SetPartnerConferenceFlag(flag.first != 0 && flag.second);
    const auto typeParam = command.GetParamUInt(kInfoParamType);
    const std::int32_t current = GetConferenceCallType();
    if (typeParam.first != 0 && typeParam.second <= Model::kModeCustomText &&
        static_cast<std::int32_t>(typeParam.second) != current)
    {
        SetConferenceCallType(static_cast<std::int32_t>(typeParam.second));
    }
    const std::int32_t type = GetConferenceCallType();
    if (type == Model::kModeCustomText && command.HasParam(kInfoParamText))
    {
        const std::wstring text = command.GetParamString(kInfoParamText).second;
        if (text != m_model->GetCustomConferenceText())
        {
            SetCustomConferenceText(text);
        }
    }
    if (type == Model::kModeTelephone && command.HasParam(kInfoParamSessionNumber))
    {
        const std::wstring number = command.GetParamString(kInfoParamSessionNumber).second;
        if (number != m_model->GetSessionNumber())
        {
            m_model->SetSessionNumber(number);
            KLWidgetAudioConferenceAcquireSessionNumberLogic::SendSessionNumber(number);
        }
    }
    RefreshTelephoneListIfPhoneConference();
    ShowInPanel(kShowFlagsExpandAndFlash);
}

// --- The outgoing session's entry points.

void KLWidgetAudioConference::OnSessionNumberRequestFailed()
{
    ShowSessionNumberError(true, true, std::wstring());
    if (m_sessionNumberLogic)
    {
        m_sessionNumberLogic->OnPartnerFailed();
    }
}

void KLWidgetAudioConference::OnTelephoneListRequestFailed()
{
    if (m_telephoneListLogic && m_telephoneListLogic->IsRequestPending())
    {
        ShowTelephoneListError();
        m_telephoneListLogic->ResetRequest();
    }
}

void KLWidgetAudioConference::StoreSessionNumber(const std::wstring& number)
{
    if (m_sessionNumberLogic)
    {
        m_sessionNumberLogic->OnPartnerAnswered();
    }
    m_model->SetSessionNumber(number);
}

void KLWidgetAudioConference::StoreTelephoneList(const TelephoneList& list)
{
    if (m_telephoneListLogic && m_telephoneListLogic->IsRequestPending())
    {
        m_model->SetTelephoneList(list);
        m_telephoneListLogic->ResetRequest();
    }
}

void KLWidgetAudioConference::ApplyConferenceCallType(std::int32_t type)
{
    SetConferenceCallType(type);
    if (type == Model::kModeTelephone)
    {
        RequestTelephoneList(true);
    }
}

void KLWidgetAudioConference::ShowInPanel(int flags)
{
    const auto self = GetSelfWeak().lock();
    if (self && GetView())
    {
        CWidgetManager::GetInstance()->ShowWidget(self, flags);
    }
}

}  // namespace klgui
