#include "gui/server/recording/CServerSessionRecorder.h"

#include <exception>
#include <new>
#include <utility>

#include "codec/bitmap/CBitmapBuffer.h"

#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/recording/AutoRecordingSettings.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"

#include "gui/server/incoming/IncomingCommands.h"

namespace klgui
{

namespace
{

using klhelper::BCommand;
using klshared::CBitmapBuffer;

constexpr std::uint32_t kRecorderServiceMask = 4;
namespace recordingstate = klhelper::incomingservice::recordingstate;
namespace imagerequest = klhelper::incomingservice::imagerequest;

const klshared::eEventType kRecorderEvents[] = {
    klshared::EVENT_NEW_CLIENT_UP_AND_RUNNING, klshared::EVENT_SESSION_END,
    klshared::EVENT_MEETING_NEW_PARTICIPANT, klshared::EVENT_AUDIO_VIDEO_SOURCE_ADDED};
}  // namespace

std::shared_ptr<CServerSessionRecorder> CServerSessionRecorder::Create(
    RecorderEnvironment environment)
{
    return std::shared_ptr<CServerSessionRecorder>(
        new CServerSessionRecorder(std::move(environment)));
}

CServerSessionRecorder::CServerSessionRecorder(RecorderEnvironment environment)
    : CSessionRecorder(std::move(environment))
{
    const auto tickCount = Environment().tickCount;
    m_decoder = std::make_unique<klshared::CScreenUpdateDecoder>(
        [tickCount] { return static_cast<std::uint32_t>(tickCount()); });
}

CServerSessionRecorder::~CServerSessionRecorder()
{
    if (m_eventsRegistered)
    {
        UnregisterEvents();
    }
}

// --- Links and events.

void CServerSessionRecorder::Attach(const std::weak_ptr<IRecordedSession>& session)
{
    if (const std::shared_ptr<IRecordedSession> live = session.lock())
    {
        const RecordedScreenSize size = live->GetScreenSize();
        {
            std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
            if (m_decodedScreen && (m_decodedScreen->GetWidth() != size.width ||
                                    m_decodedScreen->GetHeight() != size.height ||
                                    m_decodedScreen->GetBitsPerPixel() != size.bitsPerPixel))
            {
                ReleaseBitmaps();
            }
        }
        SetServerClientBase(live);
    }
    RegisterEvents();
}

void CServerSessionRecorder::RegisterEvents()
{
    const std::shared_ptr<klshared::IEventHandler> self = shared_from_this();
    for (const klshared::eEventType type : kRecorderEvents)
    {
        klshared::CEventHub::GetInstance()->RegisterEvent(type, self);
    }
    m_eventsRegistered = true;
}

void CServerSessionRecorder::UnregisterEvents()
{
    for (const klshared::eEventType type : kRecorderEvents)
    {
        klshared::CEventHub::GetInstance()->TryUnregisterEvent(
            type, static_cast<klshared::IEventHandler*>(this));
    }
    m_eventsRegistered = false;
}

void CServerSessionRecorder::HandleEvent(klshared::eEventType type,
                                         std::shared_ptr<klshared::CEventProperties> properties)
{
    if (!properties || IsEventForOtherSession(*properties))
    {
        return;
    }
    switch (type)
    {
        case klshared::EVENT_NEW_CLIENT_UP_AND_RUNNING:
            AutoStart();
            break;
        case klshared::EVENT_SESSION_END:
            m_sessionEnded = true;
            StopRecording();
            break;
        case klshared::EVENT_MEETING_NEW_PARTICIPANT:
            if (IsRecording())
            {
                RequestRecordingConfirmation(true);
            }
            break;
        case klshared::EVENT_AUDIO_VIDEO_SOURCE_ADDED:
            if (IsRecording())
            {
                RequestRecordingConfirmation(false);
            }
            break;
        default:
            break;
    }
}

void CServerSessionRecorder::OnSessionEnded()
{
    // The session is going: nothing more goes to the service for it, and a
    // running recording is finished from what the session told while it
    // lived instead of being dropped with it.
    m_sessionEnded = true;
    UnregisterEvents();
    StopRecording();
}

// --- Automatic start.

const wchar_t* CServerSessionRecorder::MeetingRecordingRefusal(const IRecordedSession& session,
                                                               std::wstring& directory)
{
    const RecorderSettings settings = Environment().settings();
    klshared::AutoRecordingSettings::Presentation::Settings reader;
    reader.autorecordPresentation = [&settings] { return settings.autorecordPresentation; };
    reader.sessionRecorderDirectory = [&settings] { return settings.sessionRecorderDirectory; };
    if (!klshared::AutoRecordingSettings::Presentation::IsEnabled(directory, reader))
    {
        return L"auto recording of Meeting not activated";
    }
    if (!session.IsOwnParticipantPresenter())
    {
        return L"no presenter";
    }
    if (session.GetParticipants().size() < 2)
    {
        return L"only presenter available";
    }
    return nullptr;
}

void CServerSessionRecorder::AutoStart()
{
    if (IsStarting() || IsRecording())
    {
        return;
    }
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        klhelper::Log(L"CServerSessionRecorder::AutoStart: SCB is null", klhelper::LogLevelError);
        return;
    }
    if (!session->HasConnectParameters())
    {
        klhelper::Log(L"CServerSessionRecorder::AutoStart: ConnectParam() of SCB is null",
                      klhelper::LogLevelError);
        return;
    }
    std::wstring line = L"CServerSessionRecorder::AutoStart: AutoStart recording function called";
    bool activated = false;
    int storeMode = StoreWithDialog;
    std::wstring directory;
    const wchar_t* reason = L"unsupported connection mode";
    switch (session->GetConnectionMode())
    {
        case static_cast<int>(incoming::kMeetingMode):
            reason = MeetingRecordingRefusal(*session, directory);
            activated = reason == nullptr;
            break;
        case static_cast<int>(incoming::kRemoteControlMode):
        {
            bool confirm = false;
            if (klshared::AutoRecordingSettings::RemoteControl::IsEnabledForIncoming(confirm,
                                                                                     directory))
            {
                activated = true;
                storeMode = StoreSilently;
            }
            else
            {
                reason = L"auto recording of incoming RemoteControl not activated";
            }
            break;
        }
        default:
            break;
    }
    if (!activated)
    {
        klhelper::Log(line + L" and not activated (" + reason + L")", klhelper::LogLevelInfo);
        return;
    }
    line += L" and activated";
    if (storeMode == StoreSilently)
    {
        line += L" (recording will be stored silently without user interaction)";
    }
    klhelper::Log(line, klhelper::LogLevelInfo);
    StartRecording(storeMode, directory);
    if (!session->SetSessionValue(kRecordingSessionValue, 1))
    {
        klhelper::Log(L"CServerSessionRecorder::AutoStart: Socket is NULL",
                      klhelper::LogLevelCritical);
    }
}

// --- Start, stop, pause and resume (main thread).

bool CServerSessionRecorder::InternalRecordStart()
{
    // The copy of the screen is stale after a time without recording; the
    // service sends the screen anew once it hears that recording runs.
    ReleaseBitmaps();
    ConnectRemoteAudio();
    const bool started = CSessionRecorder::InternalRecordStart();
    if (started)
    {
        SendRecordingState(true);
    }
    return started;
}

void CServerSessionRecorder::RecordResume()
{
    ConnectRemoteAudio();
    CSessionRecorder::RecordResume();
    SendRecordingState(true);
}

void CServerSessionRecorder::RecordStop()
{
    // The session's end and its end event may both ask for the stop before
    // the first one ran; the later one finds nothing left to finish.
    if (IsStopping())
    {
        klhelper::Log(L"CServerSessionRecorder: recording already stopped",
                      klhelper::LogLevelVerbose);
        return;
    }
    if (!IsPaused())
    {
        StopScreenRecording();
    }
    CSessionRecorder::RecordStop();
}

void CServerSessionRecorder::RecordPause()
{
    StopScreenRecording();
    CSessionRecorder::RecordPause();
}

void CServerSessionRecorder::StopScreenRecording()
{
    SendRecordingState(false);
    bool hadScreen = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        hadScreen = static_cast<bool>(m_decodedScreen);
    }
    if (hadScreen)
    {
        NotifyBackMonitorSize();
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        ReleaseBitmaps();
        m_decoder->GetCacheManager().Reset();
    }
    else
    {
        klhelper::Log(L"CServerSessionRecorder: desktop buffer missing", klhelper::LogLevelError);
    }
    std::lock_guard<std::mutex> lock(m_remoteAudioMutex);
    m_remoteAudio.reset();
}

void CServerSessionRecorder::ConnectRemoteAudio()
{
    std::lock_guard<std::mutex> lock(m_remoteAudioMutex);
    if (m_remoteAudio && m_remoteAudio->IsConnected())
    {
        return;
    }
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return;
    }
    const std::weak_ptr<CSessionRecorder> weak = weak_from_this();
    m_remoteAudio = session->ConnectRemoteAudio(
        [weak](const BCommand& command)
        {
            if (const std::shared_ptr<CSessionRecorder> self = weak.lock())
            {
                self->RecordCommand(command);
            }
        });
    if (!m_remoteAudio && !m_remoteAudioMissingLogged.exchange(true))
    {
        klhelper::Log(
            L"CServerSessionRecorder: the session sends no remote audio, the shared "
            L"computer's sound is not recorded",
            klhelper::LogLevelWarning);
    }
}

void CServerSessionRecorder::SendRecordingState(bool recording)
{
    if (m_sessionEnded)
    {
        return;
    }
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return;
    }
    BCommand state(recordingstate::kType, incoming::kServiceClass, nullptr);
    const std::uint8_t running = recording ? 1 : 0;
    state.AddParam(recordingstate::kRunning, &running, 1);
    state.AddParamUInt(klhelper::ipclink::ParamSessionId, session->GetSessionID());
    incoming::SendToService(state, kRecorderServiceMask);
    if (!recording)
    {
        return;
    }
    BCommand request(imagerequest::kType, incoming::kServiceClass, nullptr);
    const std::uint8_t noImages = 0;
    request.AddParam(imagerequest::kWanted, &noImages, 1);
    request.AddParamUInt(klhelper::ipclink::ParamSessionId, session->GetSessionID());
    incoming::SendToService(request, kRecorderServiceMask);
}

}  // namespace klgui
