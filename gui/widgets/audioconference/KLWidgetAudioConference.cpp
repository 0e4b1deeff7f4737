#include "gui/widgets/audioconference/KLWidgetAudioConference.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "gui/widgets/audioconference/ConferenceSessionHelpers.h"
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
using conferencesession::ConferenceParticipants;
using conferencesession::ConferenceSessionId;
using conferencesession::IsConferenceInMeeting;

// The sender and receiver reports the indicators follow.
constexpr int kSenderInactive = klmultimedia::VoiceSenderActivityInactive;
constexpr int kSenderTransmitting = klmultimedia::VoiceSenderActivityTransmitting;
// Socket parameter of a session that is added to the voice sender.
constexpr std::uint32_t kSocketParameterVoiceSending = 64;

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
    CreateRequestLogics(weak);
    ConnectModel(weak);
    m_model->SetMainMode(0, true);
    m_model->SetSelection(2, true);
}

void KLWidgetAudioConference::CreateRequestLogics(
    const std::weak_ptr<KLWidgetAudioConference>& weak)
{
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
}

void KLWidgetAudioConference::ConnectModel(const std::weak_ptr<KLWidgetAudioConference>& weak)
{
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

}  // namespace klgui
