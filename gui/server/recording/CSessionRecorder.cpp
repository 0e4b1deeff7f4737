#include "gui/server/recording/CSessionRecorder.h"

#include <cwchar>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/server/CServerGUI.h"
#include "gui/server/recording/StoreSessionFileDialogs.h"
#include "media/audio/CMediaCallbackHandle.h"
#include "media/voip/VoIPManager.h"
#include "media/voip/sender/VoiceSender.h"
#include "platform/files/PrivateFolders.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace
{

std::wstring FormatTime(const std::tm& time, const wchar_t* format)
{
    wchar_t text[31] = {};
    if (std::wcsftime(text, 30, format, &time) == 0)
    {
        return std::wstring();
    }
    return text;
}

}  // namespace

RecorderSettings ReadRecorderSettings(klhelper::ISettings& settings)
{
    RecorderSettings result;
    // Each value on its own: a key this build's settings do not hold leaves
    // its default and the others are still read.
    const auto read = [](const wchar_t* key, auto reader)
    {
        try
        {
            reader();
        }
        catch (const std::exception& error)
        {
            klhelper::Log(klhelper::LogFormat(L"SessionRecorder: setting %1% not readable: %2%") %
                              key % error.what(),
                          klhelper::LogLevelWarning);
        }
    };
    read(L"Version", [&] { result.version = settings.GetString(L"Version"); });
    read(L"Gatewayname", [&] { result.gatewayName = settings.GetString(L"Gatewayname"); });
    read(L"ClientIdOfSession",
         [&] { result.clientIdOfSession = settings.GetInt(L"ClientIdOfSession"); });
    read(L"ConfirmRecordingMeeting",
         [&] { result.confirmRecordingMeeting = settings.GetBool(L"ConfirmRecordingMeeting"); });
    read(L"ConfirmRecordingRemoteControl",
         [&] {
             result.confirmRecordingRemoteControl =
                 settings.GetBool(L"ConfirmRecordingRemoteControl");
         });
    read(L"MsgBoxDefaultTimeout",
         [&] { result.msgBoxDefaultTimeout = settings.GetUInt(L"MsgBoxDefaultTimeout"); });
    read(L"MultiMedia\\VideoCodec",
         [&] { result.videoCodec = settings.GetInt(L"MultiMedia\\VideoCodec"); });
    read(L"AutorecordPresentation",
         [&] { result.autorecordPresentation = settings.GetBool(L"AutorecordPresentation"); });
    read(L"SessionRecorderDirectory", [&]
         { result.sessionRecorderDirectory = settings.GetString(L"SessionRecorderDirectory"); });
    return result;
}

RecorderEnvironment RecorderEnvironment::Default()
{
    RecorderEnvironment environment;
    environment.tickCount = [] { return klhelper::GetTickCount(); };
    environment.localTime = []
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local;
    };
    environment.postToMainThread = [](std::function<void()> work)
    {
        const std::shared_ptr<MainThreadCall> main = GetMainThreadCall();
        if (main)
        {
            main->Post(work);
            return;
        }
        klhelper::Log(L"SessionRecorder: no main-thread dispatcher, request dropped",
                      klhelper::LogLevelWarning);
    };
    environment.schedule = [](std::uint32_t delay, std::function<void()> work)
    {
        const std::shared_ptr<MainThreadCall> main = GetMainThreadCall();
        if (main)
        {
            main->PostDelayed(work, static_cast<std::int32_t>(delay));
            return;
        }
        klhelper::Log(L"SessionRecorder: no main-thread dispatcher, confirmation not scheduled",
                      klhelper::LogLevelWarning);
    };
    environment.temporaryFolder = []
    {
        int error = 0;
        return klplatform::PerUserTemporaryFolder(error);
    };
    environment.settings = []
    {
        klhelper::Log(L"SessionRecorder: no settings linked, recording with empty header values",
                      klhelper::LogLevelWarning);
        return RecorderSettings();
    };
    environment.store = [](int storeMode, const StoreSessionFileHelper::Parameters& parameters)
    {
        if (storeMode == CSessionRecorder::StoreSilently)
        {
            StoreSessionFileHelper::StoreSessionFileSilently(parameters);
        }
        else
        {
            StoreSessionFileDialogs dialogs;
            StoreSessionFileHelper::StoreSessionFileWithDialog(parameters, dialogs);
        }
    };
    environment.listenToOwnVoice =
        [](std::uint32_t sessionID,
           std::function<void(const klhelper::BCommand&)> listener) -> std::shared_ptr<void>
    {
        const auto server = GetServerGUI();
        const auto sender = server ? server->GetMediaContext()->GetOrCreateVoiceSender() : nullptr;
        if (!sender)
        {
            return nullptr;
        }
        const auto session = static_cast<std::int32_t>(sessionID);
        sender->AddSessionListener(std::move(listener), session);
        // The holder keeps the sender while it listens.
        return std::shared_ptr<void>(
            nullptr, [sender, session](void*) { sender->RemoveSessionListener(session); });
    };
    return environment;
}

CSessionRecorder::CSessionRecorder(RecorderEnvironment environment)
    : m_environment(std::move(environment))
{
    const RecorderEnvironment defaults = RecorderEnvironment::Default();
    if (!m_environment.tickCount)
        m_environment.tickCount = defaults.tickCount;
    if (!m_environment.localTime)
        m_environment.localTime = defaults.localTime;
    if (!m_environment.postToMainThread)
        m_environment.postToMainThread = defaults.postToMainThread;
    if (!m_environment.schedule)
        m_environment.schedule = defaults.schedule;
    if (!m_environment.temporaryFolder)
        m_environment.temporaryFolder = defaults.temporaryFolder;
    if (!m_environment.settings)
        m_environment.settings = defaults.settings;
    if (!m_environment.store)
        m_environment.store = defaults.store;
    klhelper::BCommand marker(79, 4, nullptr);
    m_stateMarker = marker.Serialize();
    m_block.Reset(CDataBuffer::kGrowthStep);
}

CSessionRecorder::~CSessionRecorder()
{
    // A recording not stopped before is neither finalised nor stored.
    m_file.Abandon();
}

// --- Control.

void CSessionRecorder::Post(std::function<void()> work)
{
    m_environment.postToMainThread(std::move(work));
}

bool CSessionRecorder::StartRecording(int storeMode, const std::wstring& targetDirectory)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    const unsigned int before = m_state;
    // Stored before the start runs, so that a start run at once sees them.
    const int oldMode = m_storeMode;
    const std::wstring oldDirectory = m_targetDirectory;
    if (before == StateStopped)
    {
        m_storeMode = storeMode;
        m_targetDirectory = targetDirectory;
    }
    const bool accepted = Execute(RequestStart);
    if (before == StateStopped && !accepted)
    {
        m_storeMode = oldMode;
        m_targetDirectory = oldDirectory;
    }
    return accepted;
}

bool CSessionRecorder::Execute(int request)
{
    std::unique_lock<std::recursive_mutex> lock(m_stateMutex, std::defer_lock);
    if (request == RequestStop)
    {
        // A stop must never be lost: wait for the recorder to be free.
        lock.lock();
    }
    else if (!lock.try_lock())
    {
        return false;
    }
    const unsigned int state = m_state;
    lock.unlock();

    const std::shared_ptr<CSessionRecorder> self = shared_from_this();
    switch (request)
    {
        case RequestStart:
            if (state == StateStopped || state == StateStarting)
            {
                Post([self] { self->InternalRecordStart(); });
                return true;
            }
            if (state == StatePaused)
            {
                Post([self] { self->RecordResume(); });
                return true;
            }
            return false;
        case RequestPause:
            if (state == StateRecording)
            {
                Post([self] { self->RecordPause(); });
                return true;
            }
            return false;
        case RequestStop:
            if (state == StateStopped)
            {
                return false;
            }
            {
                const std::shared_ptr<MainThreadCall> main = GetMainThreadCall();
                if (main && !main->IsMainThread())
                {
                    klhelper::Log(L"SessionRecorder: Execute stop recording, NOT in main thread",
                                  klhelper::LogLevelInfo);
                }
            }
            Post([self] { self->RecordStop(); });
            return true;
        default:
            klhelper::Log(klhelper::LogFormat(L"SessionRecorder: invalid state %1%") % request,
                          klhelper::LogLevelError);
            return false;
    }
}

void CSessionRecorder::SetNewStateAndTriggerEvent(unsigned int state)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        const unsigned int old = m_state;
        if (old == state)
        {
            return;
        }
        klhelper::Log(klhelper::LogFormat(L"CSessionRecorder::SetNewStateAndTriggerEvent: State "
                                          L"changed from %1% to %2%") %
                          old % state,
                      klhelper::LogLevelVerbose);
        m_state = state;
    }
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return;
    }
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetUInt(klshared::PROPERTY_SESSION_ID, session->GetSessionID());
    properties->SetUInt(klshared::PROPERTY_SESSION_RECORDER_STATE, state);
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_SESSION_RECORDER_STATE_CHANGED,
                                                   properties);
}

void CSessionRecorder::ResetRecording()
{
    std::lock_guard<std::recursive_mutex> stateLock(m_stateMutex);
    {
        std::lock_guard<std::recursive_mutex> bufferLock(m_bufferMutex);
        m_block.Reset(CDataBuffer::kGrowthStep);
        m_staging.Reset();
        m_blockHasKeyFrame = false;
    }
    m_file.Abandon();
    m_temporaryPath.clear();
    SetNewStateAndTriggerEvent(StateStopped);
    m_lastKeyFrameRequest = 0;
    m_recordingDate.clear();
    {
        std::lock_guard<std::mutex> headerLock(m_headerMutex);
        m_headerWritten = false;
    }
    m_waitingForKeyFrame = true;
    m_keyFrameCounter = 0;
    m_videoKeyFrameBlock = -1;
    m_keyFrameDue = false;
    ResetTileReencoder();
    m_videoKeyFrame = false;
    m_frameNumberBase = 0;
    m_type73Recorded = false;
    m_metadata = RecordingMetadata();
    m_storeMode = StoreWithDialog;
    m_targetDirectory.clear();
}

bool CSessionRecorder::InternalRecordStart()
{
    std::unique_lock<std::recursive_mutex> lock(m_stateMutex);
    if (!m_mediaSubscription)
    {
        SubscribeToMediaEvents();
    }
    if (m_waitingForKeyFrame)
    {
        klhelper::Log(L"SessionRecorder: Start recording, waiting for keyframe",
                      klhelper::LogLevelInfo);
        SetNewStateAndTriggerEvent(StateStarting);
        return true;
    }
    if (m_file.IsOpen())
    {
        return false;
    }
    klhelper::Log(L"SessionRecorder: Execute start recording", klhelper::LogLevelInfo);
    if (const std::shared_ptr<IRecordedSession> session = LockSession())
    {
        const klhelper::ParticipantIdentifier own = GetLocalParticipantIdentifier();
        if (own != klhelper::InvalidParticipantIdentifier)
        {
            SetParticipantRecording(own, true);
        }
    }
    RequestRecordingConfirmation(false);
    const std::tm now = m_environment.localTime();
    const std::wstring fileDate = FormatTime(now, L"%Y-%m-%d %H.%M.%S");
    m_recordingDate = FormatTime(now, L"%Y-%m-%d %H.%M");
    std::string folder = m_environment.temporaryFolder();
    if (folder.empty())
    {
        klhelper::Log(L"Could not create temporary file: no private temporary folder",
                      klhelper::LogLevelError);
        return false;
    }
    const std::string path =
        folder + "/" + klhelper::WStringToUtf8(L"KolmarinthSession " + fileDate + L".tmp.kls");
    int error = 0;
    if (!m_file.Create(path, error))
    {
        klhelper::Log(klhelper::LogFormat(L"Could not create temporary file: %1% (errno %2%)") %
                          klhelper::Utf8ToWString(path) % error,
                      klhelper::LogLevelError);
        return false;
    }
    m_temporaryPath = path;
    if (const std::shared_ptr<IRecordedSession> session = LockSession())
    {
        RememberSession(*session);
    }
    SetNewStateAndTriggerEvent(StateRecording);
    m_startTick = Now();
    lock.unlock();
    NotifyBackMonitor();
    bool ownVideo = false;
    {
        std::lock_guard<std::mutex> mediaLock(m_ownMediaMutex);
        ownVideo = m_ownVideo;
    }
    SetOwnVideoRecording(ownVideo);
    return true;
}

void CSessionRecorder::RecordPause()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    klhelper::Log(L"Sessionrecorder: Execute pause recording", klhelper::LogLevelInfo);
    m_videoKeyFrame = false;
    SetNewStateAndTriggerEvent(StatePaused);
    m_pauseTick = Now();
    NotifyBackMonitor();
}

void CSessionRecorder::RecordResume()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    klhelper::Log(L"Sessionrecorder: Execute resume recording ", klhelper::LogLevelInfo);
    SetNewStateAndTriggerEvent(StateRecording);
    m_startTick += Now() - m_pauseTick;
    m_lastKeyFrameRequest -= kKeyFrameInterval;
    NotifyBackMonitor();
}

void CSessionRecorder::RecordStop()
{
    std::unique_lock<std::recursive_mutex> lock(m_stateMutex);
    const bool hadFile = m_state == StateRecording || m_state == StatePaused;
    if (!FinalizeAndCloseTempFile())
    {
        klhelper::Log(L"CSessionRecorder::RecordStop: Couldn't finalize and close the temp file.",
                      klhelper::LogLevelError);
        if (hadFile)
        {
            // Nothing is stored; the temporary file stays for whoever can
            // save what it holds.
            klhelper::Log(klhelper::LogFormat(L"SessionRecorder: the unfinished recording stays "
                                              L"in \"%1%\"") %
                              klhelper::Utf8ToWString(m_temporaryPath),
                          klhelper::LogLevelError);
            ResetRecording();
            lock.unlock();
            NotifyBackMonitor();
        }
        return;
    }
    StoreSessionFileHelper::Parameters parameters;
    parameters.temporaryPath = klhelper::Utf8ToWString(m_temporaryPath);
    parameters.fileName = GenerateDestinationFileName(m_storeMode == StoreSilently);
    parameters.targetDirectory = m_targetDirectory;
    const int storeMode = m_storeMode;
    const auto store = m_environment.store;
    Post([store, storeMode, parameters] { store(storeMode, parameters); });
    ReleaseScreenBuffers();
    ResetRecording();
    lock.unlock();
    NotifyBackMonitor();
}

bool CSessionRecorder::FinalizeAndCloseTempFile()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    const unsigned int state = m_state;
    if (state == StateStarting)
    {
        ResetRecording();
        return false;
    }
    if (state != StateRecording && state != StatePaused)
    {
        return false;
    }
    klhelper::Log(klhelper::LogFormat(L"CSessionRecorder::FinalizeAndCloseTempFile: Adding final "
                                      L"command to buffer, %1% keyframes generated.") %
                      m_keyFrameCounter,
                  klhelper::LogLevelInfo);
    const std::uint8_t finalCommand[2] = {0, 0};
    AddCommandToBuffer(finalCommand, 2, false);
    SetNewStateAndTriggerEvent(StateStopped);
    // The state lock stays held: no update of the screen side may write a
    // block between the last block and the end of the file.
    bool written = true;
    {
        std::lock_guard<std::recursive_mutex> bufferLock(m_bufferMutex);
        if (!m_block.Empty())
        {
            written = WriteCompressedBlock();
        }
    }
    written = written && m_file.WriteEnd(m_metadata);
    const bool closed = m_file.Close();
    return written && closed;
}

// --- Links.

void CSessionRecorder::SetServerClientBase(const std::shared_ptr<IRecordedSession>& session)
{
    std::lock_guard<std::mutex> lock(m_linkMutex);
    if (!m_session.expired())
    {
        return;
    }
    m_session = session;
}

void CSessionRecorder::SetRemoteDesktop(
    const std::shared_ptr<IRecordedRemoteDesktop>& remoteDesktop)
{
    std::lock_guard<std::mutex> lock(m_linkMutex);
    m_remoteDesktop = remoteDesktop;
}

bool CSessionRecorder::IsServerClientBase(const IRecordedSession* session) const
{
    const std::shared_ptr<IRecordedSession> linked = LockSession();
    return linked && linked.get() == session;
}

void CSessionRecorder::ResetServerClientBase()
{
    std::lock_guard<std::mutex> lock(m_linkMutex);
    m_session.reset();
}

std::shared_ptr<IRecordedSession> CSessionRecorder::LockSession() const
{
    std::lock_guard<std::mutex> lock(m_linkMutex);
    return m_session.lock();
}

bool CSessionRecorder::IsEventForOtherSession(const klshared::CEventProperties& properties) const
{
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session || !properties.HasValue(klshared::PROPERTY_SESSION_ID))
    {
        return true;
    }
    // The sessions raise their events with the ID as a signed value, the
    // recorder its own with an unsigned one; either names the session.
    std::uint32_t sessionID = properties.GetUInt(klshared::PROPERTY_SESSION_ID);
    if (sessionID == 0)
    {
        sessionID = static_cast<std::uint32_t>(properties.GetInt(klshared::PROPERTY_SESSION_ID));
    }
    return sessionID != session->GetSessionID();
}

std::string CSessionRecorder::GetTemporaryPath() const
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    return m_temporaryPath;
}

std::wstring CSessionRecorder::GenerateDestinationFileName(bool silent) const
{
    std::wstring partner;
    if (const std::shared_ptr<IRecordedSession> session = LockSession())
    {
        partner = session->GetPartnerName();
    }
    else
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        partner = m_sessionRemembered ? m_rememberedHeader.partnerName
                                      : TranslateStringID(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
    }
    std::wstring date;
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        date = m_recordingDate;
    }
    // The counter slot is added after the name was made one path component,
    // so that only the slot the storing fills is left.
    std::wstring name = StoreSessionFileHelper::ToPathComponent(partner + L"_" + date);
    if (silent)
    {
        name += L"%1%";
    }
    return name + L".kls";
}

}  // namespace klgui
