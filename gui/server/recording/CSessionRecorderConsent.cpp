/*
 * Tracks which participants agreed to be recorded and feeds this side's own voice and video into
 * the recording. Consent lives in m_consent: a sent request stores state 0,
 * SetParticipantRecording stores 1 or 2, and IsParticipantRecorded lets only state 1 through. Own
 * voice arrives through a listener and own pictures through the media subscription; both are
 * marked with the local participant identifier before they are recorded. The callbacks hold the
 * recorder by weak pointer and do nothing once it is gone. Commands are handed on only after the
 * locks guarding this state are released.
 */
#include "gui/server/recording/CSessionRecorder.h"

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/MediaSessionCommands.h"
#include "media/audio/CMediaCallbackHandle.h"
#include "media/audio/CMediaManager.h"
#include "media/video/CVideoFrame.h"
#include "media/voip/VoIPManager.h"
#include "media/voip/sender/VoiceSender.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"

// The participants' consent to the recording, and the recording of this
// side's own voice and video.

namespace klgui
{
namespace
{

constexpr std::uint32_t kConfirmationFlags = 136;

}  // namespace

// --- Consent.

void CSessionRecorder::SetParticipantRecording(const klhelper::ParticipantIdentifier& participant,
                                               bool record)
{
    // The decision is stored first, then an enabled participant's known media and voice setups go
    // into the block at once. Without that they would first appear at the next key frame, where
    // AddCommandToBuffer repeats them for participants in state 1. Disabling writes nothing; later
    // key frames leave the setups out. A decision made while nothing is being recorded still
    // counts: AddCommandToBuffer drops the commands, but the entry in m_consent stays.
    klhelper::Log(klhelper::LogFormat(L"SessionRecorder: recording of participant %1% was %2%") %
                      participant.ToInt64() % (record ? L"enabled" : L"disabled"),
                  klhelper::LogLevelInfo);
    {
        std::unique_lock<std::shared_mutex> lock(m_consentMutex);
        // This replaces a pending request as a whole. Since the state is no longer 0, later rounds
        // of SendRecordingConfirmationRequests pass this participant over while the entry stands.
        m_consent[participant] = ParticipantConsent{record ? 1 : 2, Now(), 0};
    }
    if (!record)
    {
        return;
    }
    // The setups are collected under their mutexes and added with neither held. At a key frame
    // AddCommandToBuffer takes m_mediaSetupMutex and m_voiceMutex while it owns m_stateMutex;
    // calling it from inside these locks would reverse that order and could deadlock.
    std::vector<klhelper::ByteArrayTuple> setups;
    {
        std::lock_guard<std::mutex> lock(m_mediaSetupMutex);
        for (const auto& [key, setup] : m_mediaSetups)
        {
            if (key.first == participant)
            {
                setups.push_back(setup);
            }
        }
    }
    VoIPChannelInitialization voice;
    {
        std::lock_guard<std::mutex> lock(m_voiceMutex);
        const auto found = m_voiceChannels.find(participant);
        if (found != m_voiceChannels.end())
        {
            voice = found->second;
        }
    }
    for (const klhelper::ByteArrayTuple& setup : setups)
    {
        AddCommandToBuffer(setup.Data(), setup.Length(), true);
    }
    // The init command goes in ahead of the complete command, the same order a key frame uses. A
    // participant without a voice channel leaves both empty and adds nothing.
    if (!voice.init.Empty())
    {
        AddCommandToBuffer(voice.init.Data(), voice.init.Length(), true);
    }
    if (!voice.complete.Empty())
    {
        AddCommandToBuffer(voice.complete.Data(), voice.complete.Length(), false);
    }
}

// No entry, a request still open (0) and a refusal (2) all count as not recorded.
bool CSessionRecorder::IsParticipantRecorded(
    const klhelper::ParticipantIdentifier& participant) const
{
    std::shared_lock<std::shared_mutex> lock(m_consentMutex);
    const auto found = m_consent.find(participant);
    return found != m_consent.end() && found->second.state == 1;
}

// Asks only in connection modes 9 and 1, each governed by its own setting. With delayed set, mode
// and setting are checked now and not again when the scheduled call runs; that call only needs the
// recorder and the session to be still there.
void CSessionRecorder::RequestRecordingConfirmation(bool delayed)
{
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return;
    }
    const int mode = session->GetConnectionMode();
    if (mode != 9 && mode != 1)
    {
        return;
    }
    const RecorderSettings settings = m_environment.settings();
    if (!(mode == 9 ? settings.confirmRecordingMeeting : settings.confirmRecordingRemoteControl))
    {
        return;
    }
    if (!delayed)
    {
        SendRecordingConfirmationRequests();
        return;
    }
    // A weak pointer keeps the scheduled call from prolonging the recorder's life.
    const std::weak_ptr<CSessionRecorder> weak = weak_from_this();
    m_environment.schedule(kConfirmationDelay,
                           [weak]
                           {
                               if (const std::shared_ptr<CSessionRecorder> self = weak.lock())
                               {
                                   self->SendRecordingConfirmationRequests();
                               }
                           });
}

// Runs one round over the participants and asks those who have no entry or whose request timed
// out. It sets no timer of its own, so a repeat happens only when the method is called again.
void CSessionRecorder::SendRecordingConfirmationRequests()
{
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return;
    }
    const klhelper::ParticipantIdentifier own = GetLocalParticipantIdentifier();
    // Sent as the recording id when the remote desktop is already gone.
    std::wstring text = L"-";
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        if (const std::shared_ptr<IRecordedRemoteDesktop> desktop = m_remoteDesktop.lock())
        {
            text = desktop->GetText();
        }
    }
    const std::uint32_t timeout = m_environment.settings().msgBoxDefaultTimeout;
    std::vector<klhelper::ParticipantIdentifier> asked;
    {
        // The exclusive lock spans lookup and update, so a decision coming in through
        // SetParticipantRecording cannot land between them and be overwritten with state 0.
        std::unique_lock<std::shared_mutex> lock(m_consentMutex);
        const std::uint64_t now = Now();
        for (const RecordedParticipant& participant : session->GetParticipants())
        {
            if (participant.identifier == own || !participant.hasMediaSource)
            {
                continue;
            }
            const std::int64_t id = participant.identifier.ToInt64();
            int retries = 0;
            const auto found = m_consent.find(participant.identifier);
            if (found != m_consent.end())
            {
                ParticipantConsent& entry = found->second;
                // Answered participants are left alone, and so are requests still in time; a wait
                // of exactly kConfirmationTimeout is not yet a timeout.
                if (entry.state != 0 || now - entry.tick <= kConfirmationTimeout)
                {
                    continue;
                }
                // The first request stores retries 0, and timed-out rounds then store 1, 2 and 3.
                // An entry with 3 is passed over, so a participant gets at most four requests in
                // this sequence. The entry stays in state 0, and a late answer can still change
                // it.
                if (entry.retries > 2)
                {
                    klhelper::Log(klhelper::LogFormat(
                                      L"SessionRecorder: recording confirmation request for "
                                      L"participant %1% timed out, retried %2% times, ignoring "
                                      L"participant now (probably older KL version)") %
                                      id % entry.retries,
                                  klhelper::LogLevelInfo);
                    continue;
                }
                klhelper::Log(klhelper::LogFormat(L"SessionRecorder: recording confirmation "
                                                  L"request for participant %1% timed out, "
                                                  L"asking for confirmation again") %
                                  id,
                              klhelper::LogLevelInfo);
                retries = entry.retries + 1;
            }
            m_consent[participant.identifier] = ParticipantConsent{0, now, retries};
            klhelper::Log(klhelper::LogFormat(L"SessionRecorder: sending recording confirmation "
                                              L"request to participant %1%") %
                              id,
                          klhelper::LogLevelInfo);
            asked.push_back(participant.identifier);
        }
    }
    // Sending waits until m_consentMutex is free, so whatever SendCommand sets off does not run
    // under it.
    for (const klhelper::ParticipantIdentifier& participant : asked)
    {
        namespace permission = klshared::mediacommand::recordingpermission;
        klhelper::BCommand request(permission::kType, participant);
        request.AddParam(permission::kParamRecordingId, text);
        request.AddParamUInt(permission::kParamTimeout, timeout);
        session->SendCommand(request, kConfirmationFlags);
    }
}

// --- Own media.

klhelper::ParticipantIdentifier CSessionRecorder::GetLocalParticipantIdentifier()
{
    // The identifier is fetched once and cached. While it is still invalid each call asks the
    // session again; once valid it stays available after the session has ended.
    std::lock_guard<std::mutex> lock(m_ownParticipantMutex);
    if (m_ownParticipant == klhelper::InvalidParticipantIdentifier)
    {
        if (const std::shared_ptr<IRecordedSession> session = LockSession())
        {
            m_ownParticipant = session->GetOwnParticipantIdentifier();
        }
    }
    return m_ownParticipant;
}

// Without a local identifier the call changes nothing, not even m_ownAudio. With record false,
// listener stays empty and the swap below removes the current one.
void CSessionRecorder::SetOwnAudioRecording(bool record)
{
    if (GetLocalParticipantIdentifier() == klhelper::InvalidParticipantIdentifier)
    {
        return;
    }
    const auto session = m_session.lock();
    std::shared_ptr<void> listener;
    if (record && session && m_environment.listenToOwnVoice)
    {
        const std::weak_ptr<CSessionRecorder> weak = weak_from_this();
        listener = m_environment.listenToOwnVoice(
            session->GetSessionID(),
            [weak](const klhelper::BCommand& command)
            {
                const auto recorder = weak.lock();
                // The listener may be called before m_ownAudio is set below, or after recording
                // has paused or stopped, so state and flag are checked for each command.
                if (recorder && recorder->m_state == StateRecording && recorder->RecordsOwnAudio())
                {
                    recorder->RecordOwnVoiceCommand(command);
                }
            });
    }
    std::shared_ptr<void> replaced;
    {
        std::lock_guard<std::mutex> lock(m_ownMediaMutex);
        m_ownAudio = record;
        replaced = std::move(m_ownVoiceListener);
        m_ownVoiceListener = std::move(listener);
    }
    // Let go of outside the lock: the listener's end may wait for the
    // sender, whose thread may be inside the listener.
    replaced.reset();
}

bool CSessionRecorder::RecordsOwnAudio()
{
    std::lock_guard<std::mutex> lock(m_ownMediaMutex);
    return m_ownAudio;
}

// Switching on makes the encoder if there is none and records its setup command; switching on
// again reuses the encoder and records the setup once more. Switching off drops the encoder and
// records a reset command that marks the video as stopped.
void CSessionRecorder::SetOwnVideoRecording(bool record)
{
    const klhelper::ParticipantIdentifier own = GetLocalParticipantIdentifier();
    std::optional<klhelper::BCommand> recorded;
    {
        std::lock_guard<std::mutex> lock(m_ownMediaMutex);
        // Set before the identifier is checked, so a choice made too early is kept; OnMediaEvent
        // then makes the encoder when the first picture arrives.
        m_ownVideo = record;
        if (own == klhelper::InvalidParticipantIdentifier)
        {
            return;
        }
        if (record)
        {
            if (!m_ownVideoEncoder && m_environment.makeOwnVideoEncoder)
            {
                m_ownVideoEncoder =
                    m_environment.makeOwnVideoEncoder(m_environment.settings().videoCodec);
            }
            if (m_ownVideoEncoder)
            {
                recorded = m_ownVideoEncoder->GetSetupCommand();
            }
        }
        else
        {
            m_ownVideoEncoder.reset();
            namespace videoreset = klshared::mediacommand::reset;
            klhelper::BCommand stopped(videoreset::kType, klshared::mediacommand::kVideoRouting);
            const std::uint8_t ended = videoreset::kResetStopped;
            stopped.AddParam(videoreset::kParamFlags, &ended, 1);
            recorded = stopped;
        }
    }
    if (recorded)
    {
        recorded->SetParticipantIdentifier(own);
        RecordCommand(*recorded);
    }
}

void CSessionRecorder::SubscribeToMediaEvents()
{
    m_mediaSubscription = std::make_unique<klmultimedia::CMediaCallbackHandle>(
        klmultimedia::CMediaManager::GetInstance());
    // weak_from_this gives an empty pointer until a shared_ptr owns the recorder, and the callback
    // would then ignore every event. Subscribe only after that, not from the constructor.
    const std::weak_ptr<CSessionRecorder> weak = weak_from_this();
    m_mediaSubscription->SetCallback(
        [weak](const klmultimedia::CallbackDescriptor& event)
        {
            const auto recorder = weak.lock();
            if (!recorder)
            {
                return;
            }
            // The own picture travels as the camera's frame; its encoder
            // takes the picture's bytes. Every preview picture passes here
            // on the camera's thread: it is copied only when a recording
            // takes the own video.
            std::vector<std::uint8_t> bytes;
            if (event.kind == klmultimedia::CallbackDescriptor::KindPreviewPicture)
            {
                if (!recorder->RecordsOwnVideo())
                {
                    return;
                }
                if (event.payload && event.payload->GetBuffer())
                {
                    const std::uint8_t* picture = event.payload->GetBuffer();
                    bytes.assign(picture, picture + event.payload->GetBufferSize());
                }
            }
            recorder->OnMediaEvent(event.kind, bytes);
        });
}

bool CSessionRecorder::RecordsOwnVideo()
{
    if (m_state != StateRecording)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_ownMediaMutex);
    return m_ownVideo;
}

// Only event 258 with own video switched on leads to a recorded command.
void CSessionRecorder::OnMediaEvent(int eventType, const std::vector<std::uint8_t>& frame)
{
    const klhelper::ParticipantIdentifier own = GetLocalParticipantIdentifier();
    if (own == klhelper::InvalidParticipantIdentifier || m_state != StateRecording)
    {
        return;
    }
    bool ownVideo = false;
    bool haveEncoder = false;
    {
        // Both values are read in a short lock of their own, because SetOwnVideoRecording below
        // takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_ownMediaMutex);
        ownVideo = m_ownVideo;
        haveEncoder = m_ownVideoEncoder != nullptr;
    }
    std::optional<klhelper::BCommand> recorded;
    if (eventType == 258 && ownVideo)
    {
        if (!haveEncoder)
        {
            // Makes the missing encoder and records its setup command ahead of the first frame.
            SetOwnVideoRecording(true);
        }
        std::vector<std::uint8_t> encoded;
        {
            std::lock_guard<std::mutex> lock(m_ownMediaMutex);
            // The encoder is checked again under the lock: making it may have failed, or another
            // thread may have switched own video off in between. A picture that cannot be encoded
            // is skipped.
            if (!m_ownVideoEncoder || !m_ownVideoEncoder->Encode(frame, encoded))
            {
                return;
            }
        }
        recorded.emplace(klshared::mediacommand::videoframe::kType,
                         klshared::mediacommand::kVideoRouting);
        recorded->AddParam(klshared::mediacommand::videoframe::kParamFrame, encoded.data(),
                           static_cast<std::int32_t>(encoded.size()));
    }
    if (recorded)
    {
        recorded->SetParticipantIdentifier(own);
        RecordCommand(*recorded);
    }
}

// Taken by value because the identifier is written into the command, while the listener only gets
// a const reference.
void CSessionRecorder::RecordOwnVoiceCommand(klhelper::BCommand command)
{
    command.SetParticipantIdentifier(GetLocalParticipantIdentifier());
    RecordVoiceCommand(command);
}

}  // namespace klgui
