#include "gui/server/recording/CSessionRecorder.h"

#include <cwchar>
#include <utility>

#include <boost/signals2/connection.hpp>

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
#include "media/audio/CMediaManager.h"
#include "media/video/CVideoFrame.h"
#include "media/voip/VoIPManager.h"
#include "media/voip/sender/VoiceSender.h"
#include "platform/files/PrivateFolders.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kRecorderSocketID = 0;
constexpr std::uint32_t kConfirmationFlags = 136;

// A small unsigned parameter of 1, 2 or 4 bytes.
std::uint32_t SmallUInt(const klhelper::BCommand& command, std::uint8_t number)
{
    const klhelper::ByteArrayTuple bytes = command.GetParam(number);
    std::uint32_t value = 0;
    const std::uint32_t length = bytes.Length() < 4 ? bytes.Length() : 4;
    for (std::uint32_t i = 0; i < length; ++i)
    {
        value |= static_cast<std::uint32_t>(bytes.Data()[i]) << (8 * i);
    }
    return value;
}

std::int32_t ReadI32(const std::uint8_t* bytes)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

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

// --- Key frames and the socket side.

bool CSessionRecorder::IsKeyFrameDue()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (m_state == StateRecording || m_state == StateStarting)
    {
        const std::uint64_t now = Now();
        if (!m_keyFrameDue &&
            static_cast<std::uint32_t>(now - m_lastKeyFrameRequest) > kKeyFrameInterval)
        {
            m_lastKeyFrameRequest = now;
            m_keyFrameDue = true;
        }
        return m_keyFrameDue;
    }
    m_keyFrameDue = false;
    return false;
}

void CSessionRecorder::KeyFrameReady()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (m_state == StateStarting)
    {
        m_waitingForKeyFrame = false;
        InternalRecordStart();
    }
    m_keyFrameDue = false;
}

int CSessionRecorder::Receive(std::shared_ptr<klhelper::BCommand>& out, bool)
{
    out.reset();
    return ReceiveClosed;
}

bool CSessionRecorder::Send(klhelper::BCommand& command, std::uint32_t, std::uint32_t,
                            ResponseCallback, std::uint32_t)
{
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    std::scoped_lock lock(m_bufferMutex, m_stateMutex);
    if (!m_staging.Append(bytes.Data(), bytes.Length()))
    {
        return false;
    }
    ProcessStagedCommand();
    return true;
}

bool CSessionRecorder::Close(bool)
{
    m_socketClosed = true;
    return true;
}

std::uint32_t CSessionRecorder::GetSocketID() const
{
    const std::shared_ptr<IRecordedSession> session = LockSession();
    return session ? session->GetSessionID() : kRecorderSocketID;
}

boost::signals2::connection CSessionRecorder::ConnectCommandHandler(CommandHandler,
                                                                    std::weak_ptr<void>)
{
    // Nothing is ever received.
    return boost::signals2::connection();
}

boost::signals2::connection CSessionRecorder::ConnectNotify(NotifyCallback, std::weak_ptr<void>)
{
    return boost::signals2::connection();
}

void CSessionRecorder::ProcessStagedCommand()
{
    std::lock_guard<std::recursive_mutex> lock(m_bufferMutex);
    if (m_staging.Empty())
    {
        return;
    }
    const std::uint8_t type = m_staging.At(0);
    if (type == 2)
    {
        AddCommandToBuffer(m_staging.Data(), m_staging.Size(), false);
        m_staging.Reset();
    }
    else if (type == 25)
    {
        FinishKeyFrame();
        m_blockHasKeyFrame = true;
    }
    else
    {
        // Only screen updates come this way; anything else would block every
        // later update behind it.
        klhelper::Log(klhelper::LogFormat(L"SessionRecorder: dropped a command of type %1% handed "
                                          L"to the recorder") %
                          static_cast<unsigned int>(type),
                      klhelper::LogLevelWarning);
        m_staging.Reset();
    }
}

void CSessionRecorder::FinishKeyFrame()
{
    std::scoped_lock lock(m_stateMutex, m_bufferMutex);
    if (!m_block.Empty() && m_blockHasKeyFrame && m_state != StateStopped)
    {
        WriteCompressedBlock();
    }
    m_blockHasKeyFrame = false;
    AddCommandToBuffer(m_staging.Data(), m_staging.Size(), false);
    m_staging.Reset();
    ++m_keyFrameCounter;
}

void CSessionRecorder::AppendTimeStamp(std::uint32_t stamp)
{
    const std::uint8_t bytes[8] = {0x0D,
                                   0x0A,
                                   static_cast<std::uint8_t>(stamp),
                                   static_cast<std::uint8_t>(stamp >> 8),
                                   static_cast<std::uint8_t>(stamp >> 16),
                                   static_cast<std::uint8_t>(stamp >> 24),
                                   0x0D,
                                   0x0A};
    m_block.Append(bytes, sizeof(bytes));
}

void CSessionRecorder::AddSerializedCommand(const klhelper::BCommand& command, bool marker)
{
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    AddCommandToBuffer(bytes.Data(), bytes.Length(), marker);
}

void CSessionRecorder::AddCommandToBuffer(const std::uint8_t* bytes, std::uint32_t length,
                                          bool marker)
{
    std::lock_guard<std::recursive_mutex> stateLock(m_stateMutex);
    const unsigned int state = m_state;
    if (state == StateStarting)
    {
        return;
    }
    if (state != StateRecording && state != StatePaused)
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"SessionRecorder: Command not added to buffer due to recorder state %1%") %
                state,
            klhelper::LogLevelInfo);
        return;
    }
    if (length == 0)
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> bufferLock(m_bufferMutex);
    const std::uint32_t stamp = static_cast<std::uint32_t>(Now() - m_startTick);
    if (bytes[0] == 25)
    {
        m_block.Reset(m_block.Capacity());
        ResetTileReencoder();
        const auto append = [this, stamp](const klhelper::ByteArrayTuple& cached)
        {
            if (!cached.Empty())
            {
                AppendTimeStamp(stamp);
                m_block.Append(cached.Data(), cached.Length());
            }
        };
        if (m_videoKeyFrame)
        {
            klhelper::BCommand blockMarker(77, 4, nullptr);
            blockMarker.AddParamUInt(1, static_cast<std::uint32_t>(m_videoKeyFrameBlock));
            append(blockMarker.Serialize());
        }
        append(m_displayParameters);
        append(m_command12);
        {
            std::lock_guard<std::mutex> lock(m_mediaSetupMutex);
            for (const auto& [key, setup] : m_mediaSetups)
            {
                if (IsParticipantRecorded(key.first))
                {
                    append(setup);
                }
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_voiceMutex);
            for (const auto& [participant, channel] : m_voiceChannels)
            {
                if (IsParticipantRecorded(participant))
                {
                    append(channel.init);
                    append(channel.complete);
                }
            }
        }
        append(m_command74);
        UpdateMetadataParticipants();
    }
    if (marker)
    {
        AppendTimeStamp(stamp);
        m_block.Append(m_stateMarker.Data(), m_stateMarker.Length());
    }
    AppendTimeStamp(stamp);
    m_block.Append(bytes, length);
}

void CSessionRecorder::RememberSession(const IRecordedSession& session)
{
    RecordingHeader header;
    header.partnerName = session.GetPartnerName();
    header.localParticipant = GetLocalParticipantIdentifier();
    header.guid = session.GetGuidText();
    header.hasParticipantManager = session.HasParticipantManager();
    if (header.hasParticipantManager)
    {
        const std::vector<RecordedParticipant> participants = session.GetParticipants();
        const klhelper::ParticipantIdentifier partner = session.GetPartnerParticipantIdentifier();
        std::uint32_t own = 0;
        std::uint32_t other = 0;
        for (const RecordedParticipant& participant : participants)
        {
            if (participant.identifier == header.localParticipant)
            {
                own = participant.featureWord2;
            }
            if (participant.identifier == partner)
            {
                other = participant.featureWord2;
            }
        }
        std::uint32_t features = own & 0xF;
        if (session.GetConnectionMode() == 1)
        {
            features &= other;
        }
        header.screenFeatures = features;
    }
    std::lock_guard<std::mutex> lock(m_linkMutex);
    m_rememberedHeader = header;
    m_sessionRemembered = true;
}

bool CSessionRecorder::WriteFileHeader()
{
    // A session that ended before the first block was written still gets
    // its header from what it said while it lived: the recording is not
    // lost with it.
    if (const std::shared_ptr<IRecordedSession> session = LockSession())
    {
        RememberSession(*session);
    }
    RecordingHeader header;
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        if (!m_sessionRemembered)
        {
            klhelper::Log(L"SessionRecorder: session gone, no header written",
                          klhelper::LogLevelError);
            return false;
        }
        header = m_rememberedHeader;
    }
    const RecorderSettings settings = m_environment.settings();
    header.productVersion = settings.version;
    header.date = m_recordingDate;
    header.server = settings.gatewayName;
    header.clientID = settings.clientIdOfSession;
    if (!m_file.WriteHeader(BuildRecordingHeader(header)))
    {
        return false;
    }
    m_headerWritten = true;
    return true;
}

bool CSessionRecorder::WriteCompressedBlock()
{
    std::lock_guard<std::mutex> headerLock(m_headerMutex);
    if (!m_headerWritten && !WriteFileHeader())
    {
        std::lock_guard<std::recursive_mutex> bufferLock(m_bufferMutex);
        m_block.Reset(m_block.Capacity());
        return false;
    }
    std::lock_guard<std::recursive_mutex> bufferLock(m_bufferMutex);
    const bool written = m_file.WriteBlock(m_block.Data(), m_block.Size());
    m_block.Reset(m_block.Capacity());
    return written;
}

void CSessionRecorder::UpdateMetadataParticipants()
{
    if (m_type73Recorded)
    {
        m_metadata.hasRemoteAudio = true;
    }
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return;
    }
    RememberSession(*session);
    if (!session->HasParticipantManager())
    {
        return;
    }
    for (const RecordedParticipant& participant : session->GetParticipants())
    {
        RecordingParticipantEntry& entry = m_metadata.participants[participant.identifier];
        entry.name = participant.name;
        if (IsParticipantRecorded(participant.identifier))
        {
            std::lock_guard<std::mutex> lock(m_mediaSetupMutex);
            if (!entry.hasVideo)
            {
                entry.hasVideo = m_mediaSetups.count({participant.identifier, 4}) != 0;
            }
            if (!entry.hasAudio)
            {
                entry.hasAudio = m_mediaSetups.count({participant.identifier, 1}) != 0;
            }
        }
    }
}

// --- Received commands.

void CSessionRecorder::RecordCommand(const klhelper::BCommand& command)
{
    switch (command.GetCommandType())
    {
        case 0:
        case 25:
        case 54:
            if (m_state == StateRecording)
            {
                AddSerializedCommand(command, false);
            }
            break;
        case 42:
        case 43:
        case 44:
            if (m_state == StateRecording &&
                IsParticipantRecorded(command.GetParticipantIdentifier()))
            {
                AddSerializedCommand(command, false);
            }
            break;
        case 1:
            RecordDisplayParameters(command);
            break;
        case 2:
            RecordScreenUpdate(command);
            break;
        case 12:
            RecordCommand12(command);
            break;
        case 36:
            RecordCacheSettings(command);
            break;
        case 41:
            RecordMediaSetup(command);
            break;
        case 73:
            RecordCommand73(command);
            break;
        case 74:
            RecordCommand74(command);
            break;
        case 84:
        case 85:
        case 87:
            RecordVoiceCommand(command);
            break;
        default:
            break;
    }
}

void CSessionRecorder::RecordDisplayParameters(const klhelper::BCommand& command)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    m_displayParameters = command.Serialize();
    m_displayStream14 = SmallUInt(command, 14);
    m_displayStream246 = SmallUInt(command, 246);
    m_videoKeyFrame = false;
    if (m_state == StateRecording)
    {
        AddCommandToBuffer(m_displayParameters.Data(), m_displayParameters.Length(), true);
    }
}

void CSessionRecorder::RecordCommand12(const klhelper::BCommand& command)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    const bool cached = command.HasParam(4);
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    if (cached)
    {
        m_command12 = bytes;
    }
    if (m_state == StateRecording)
    {
        AddCommandToBuffer(bytes.Data(), bytes.Length(), cached);
    }
}

void CSessionRecorder::RecordMediaSetup(const klhelper::BCommand& command)
{
    const klhelper::ParticipantIdentifier participant = command.GetParticipantIdentifier();
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    {
        std::lock_guard<std::mutex> lock(m_mediaSetupMutex);
        m_mediaSetups[{participant, SmallUInt(command, 1)}] = bytes;
    }
    if (m_state == StateRecording && IsParticipantRecorded(participant))
    {
        AddCommandToBuffer(bytes.Data(), bytes.Length(), true);
    }
}

void CSessionRecorder::RecordCommand74(const klhelper::BCommand& command)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    m_command74 = command.Serialize();
    if (m_state == StateRecording)
    {
        AddCommandToBuffer(m_command74.Data(), m_command74.Length(), true);
    }
}

void CSessionRecorder::RecordCommand73(const klhelper::BCommand& command)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (m_state == StateRecording)
    {
        m_type73Recorded = true;
        AddSerializedCommand(command, false);
    }
}

void CSessionRecorder::RecordVoiceCommand(const klhelper::BCommand& command)
{
    const klhelper::ParticipantIdentifier participant = command.GetParticipantIdentifier();
    switch (command.GetCommandType())
    {
        case 84:
        {
            klhelper::Log(klhelper::LogFormat(L"CSessionRecorder::Received_VoIPInitReceiver %1%") %
                              participant.ToInt64(),
                          klhelper::LogLevelInfo);
            std::lock_guard<std::mutex> lock(m_voiceMutex);
            m_voiceChannels[participant] = VoIPChannelInitialization{command.Serialize(), {}};
            break;
        }
        case 85:
            OnVoiceData(command);
            break;
        case 87:
        {
            std::lock_guard<std::mutex> lock(m_voiceMutex);
            const auto found = m_voiceChannels.find(participant);
            if (found != m_voiceChannels.end())
            {
                found->second.complete = command.Serialize();
            }
            break;
        }
        default:
            break;
    }
    if (IsParticipantRecorded(participant))
    {
        AddSerializedCommand(command, false);
    }
}

void CSessionRecorder::RecordCacheSettings(const klhelper::BCommand& command)
{
    if (m_state != StateRecording)
    {
        return;
    }
    const std::int64_t identifier = static_cast<std::int32_t>(SmallUInt(command, 6));
    const auto [length, fullScreen] = command.GetParamBool(5);
    if (identifier == 0 || !((length != 0 && fullScreen) || command.HasParam(9)))
    {
        return;
    }
    std::int32_t rectangle[4] = {0, 0, -1, -1};
    const klhelper::ByteArrayTuple bytes = command.GetParam(7);
    if (bytes.Length() == 16)
    {
        for (int i = 0; i < 4; ++i)
        {
            rectangle[i] = ReadI32(bytes.Data() + 4 * i);
        }
    }
    RecordRegionFromBuffer(rectangle[0], rectangle[1], rectangle[2] + 1, rectangle[3] + 1);
}

void CSessionRecorder::UpdateOverlay(const klhelper::BCommand& command)
{
    const std::uint8_t kind = static_cast<std::uint8_t>(SmallUInt(command, 20));
    const std::uint32_t stream = SmallUInt(command, 246);
    std::optional<klhelper::ByteArrayTuple>* entry = nullptr;
    if (stream == m_displayStream246)
    {
        entry = &m_overlay246;
    }
    else if (stream == m_displayStream14)
    {
        entry = &m_overlay14;
    }
    if (entry == nullptr)
    {
        return;
    }
    if (kind == 4 || kind == 6)
    {
        entry->reset();
        m_videoKeyFrame = false;
        return;
    }
    klhelper::BCommand copy(command);
    if (kind == 3)
    {
        std::uint8_t replaced = 2;
        if (*entry)
        {
            const klhelper::BCommand old = klhelper::BCommand::FromBuffer(**entry);
            replaced = static_cast<std::uint8_t>(SmallUInt(old, 20));
        }
        copy.AddParam(20, &replaced, 1);
    }
    *entry = copy.Serialize();
}

bool CSessionRecorder::ShouldRecordScreenUpdate(const klhelper::BCommand& command) const
{
    if (command.HasParam(15))
    {
        return false;
    }
    switch (SmallUInt(command, 0))
    {
        case 19:
            return m_videoKeyFrame || (SmallUInt(command, 34) & 1) != 0 || command.HasParam(20);
        case 14:
        case 15:
            return false;
        default:
            return true;
    }
}

void CSessionRecorder::RecordScreenUpdate(const klhelper::BCommand& command)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (command.HasParam(20))
    {
        UpdateOverlay(command);
    }
    if (m_state != StateRecording || !ShouldRecordScreenUpdate(command))
    {
        return;
    }
    const std::uint32_t encoding = SmallUInt(command, 0);
    if (encoding == 16)
    {
        RecordTileCacheRestore(command);
        return;
    }
    if (encoding == 19 && !command.HasParam(20))
    {
        const std::uint32_t frameNumber = SmallUInt(command, 21);
        if ((SmallUInt(command, 34) & 1) != 0 && m_overlay14)
        {
            m_videoKeyFrame = true;
            m_frameNumberBase = frameNumber;
            m_videoKeyFrameBlock = m_keyFrameCounter - 1;
            AddCommandToBuffer(m_overlay14->Data(), m_overlay14->Length(), false);
            if (m_overlay246)
            {
                AddCommandToBuffer(m_overlay246->Data(), m_overlay246->Length(), false);
            }
        }
        if (frameNumber != 0)
        {
            klhelper::BCommand copy(command);
            copy.AddParamUInt(21, frameNumber - m_frameNumberBase);
            AddSerializedCommand(copy, false);
        }
        else
        {
            AddSerializedCommand(command, false);
        }
        return;
    }
    klhelper::ByteArrayTuple serialized;
    if (SerializeScreenUpdate(command, serialized) && !serialized.Empty())
    {
        AddCommandToBuffer(serialized.Data(), serialized.Length(), false);
    }
}

// --- Consent.

void CSessionRecorder::SetParticipantRecording(const klhelper::ParticipantIdentifier& participant,
                                               bool record)
{
    klhelper::Log(klhelper::LogFormat(L"SessionRecorder: recording of participant %1% was %2%") %
                      participant.ToInt64() % (record ? L"enabled" : L"disabled"),
                  klhelper::LogLevelInfo);
    {
        std::unique_lock<std::shared_mutex> lock(m_consentMutex);
        m_consent[participant] = ParticipantConsent{record ? 1 : 2, Now(), 0};
    }
    if (!record)
    {
        return;
    }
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
    if (!voice.init.Empty())
    {
        AddCommandToBuffer(voice.init.Data(), voice.init.Length(), true);
    }
    if (!voice.complete.Empty())
    {
        AddCommandToBuffer(voice.complete.Data(), voice.complete.Length(), false);
    }
}

bool CSessionRecorder::IsParticipantRecorded(
    const klhelper::ParticipantIdentifier& participant) const
{
    std::shared_lock<std::shared_mutex> lock(m_consentMutex);
    const auto found = m_consent.find(participant);
    return found != m_consent.end() && found->second.state == 1;
}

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

void CSessionRecorder::SendRecordingConfirmationRequests()
{
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return;
    }
    const klhelper::ParticipantIdentifier own = GetLocalParticipantIdentifier();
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
                if (entry.state != 0 || now - entry.tick <= kConfirmationTimeout)
                {
                    continue;
                }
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
    for (const klhelper::ParticipantIdentifier& participant : asked)
    {
        klhelper::BCommand request(81, participant);
        request.AddParam(0, text);
        request.AddParamUInt(2, timeout);
        session->SendCommand(request, kConfirmationFlags);
    }
}

// --- Own media.

klhelper::ParticipantIdentifier CSessionRecorder::GetLocalParticipantIdentifier()
{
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

void CSessionRecorder::SetOwnVideoRecording(bool record)
{
    const klhelper::ParticipantIdentifier own = GetLocalParticipantIdentifier();
    std::optional<klhelper::BCommand> recorded;
    {
        std::lock_guard<std::mutex> lock(m_ownMediaMutex);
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
            klhelper::BCommand stopped(42, 5u);
            const std::uint8_t ended = 2;
            stopped.AddParam(1, &ended, 1);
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
        std::lock_guard<std::mutex> lock(m_ownMediaMutex);
        ownVideo = m_ownVideo;
        haveEncoder = m_ownVideoEncoder != nullptr;
    }
    std::optional<klhelper::BCommand> recorded;
    if (eventType == 258 && ownVideo)
    {
        if (!haveEncoder)
        {
            SetOwnVideoRecording(true);
        }
        std::vector<std::uint8_t> encoded;
        {
            std::lock_guard<std::mutex> lock(m_ownMediaMutex);
            if (!m_ownVideoEncoder || !m_ownVideoEncoder->Encode(frame, encoded))
            {
                return;
            }
        }
        recorded.emplace(44, 5u);
        recorded->AddParam(1, encoded.data(), static_cast<std::int32_t>(encoded.size()));
    }
    if (recorded)
    {
        recorded->SetParticipantIdentifier(own);
        RecordCommand(*recorded);
    }
}

void CSessionRecorder::RecordOwnVoiceCommand(klhelper::BCommand command)
{
    command.SetParticipantIdentifier(GetLocalParticipantIdentifier());
    RecordVoiceCommand(command);
}

}  // namespace klgui
