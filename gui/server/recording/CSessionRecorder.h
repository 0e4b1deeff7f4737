#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/ParticipantIdentifier.h"
#include "gui/server/recording/CDataBuffer.h"
#include "gui/server/recording/IRecordedSession.h"
#include "gui/server/recording/SessionRecordingFile.h"
#include "gui/server/recording/StoreSessionFileHelper.h"
#include "session/IEventHandler.h"
#include "session/channel/CGeneralSocket.h"

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klmultimedia
{
class CMediaCallbackHandle;
}

namespace klgui
{

// The settings a recorder reads.
struct RecorderSettings
{
    std::wstring version;                        // "Version"
    std::wstring gatewayName;                    // "Gatewayname"
    std::int64_t clientIdOfSession = 0;          // "ClientIdOfSession"
    bool confirmRecordingMeeting = false;        // "ConfirmRecordingMeeting"
    bool confirmRecordingRemoteControl = false;  // "ConfirmRecordingRemoteControl"
    std::uint32_t msgBoxDefaultTimeout = 0;      // "MsgBoxDefaultTimeout"
    std::int32_t videoCodec = 0;                 // "MultiMedia\VideoCodec"
    bool autorecordPresentation = false;         // "AutorecordPresentation"
    std::wstring sessionRecorderDirectory;       // "SessionRecorderDirectory"
};

RecorderSettings ReadRecorderSettings(klhelper::ISettings& settings);

// What a recorder takes from its surroundings; tests replace every part.
struct RecorderEnvironment
{
    // Monotonic milliseconds (klhelper::GetTickCount).
    std::function<std::uint64_t()> tickCount;
    // The local wall-clock time for file names and the header.
    std::function<std::tm()> localTime;
    // Runs work on the main thread (inline when already there).
    std::function<void(std::function<void()>)> postToMainThread;
    // Runs work after a delay in milliseconds (the confirmation timer).
    std::function<void(std::uint32_t, std::function<void()>)> schedule;
    // The folder of the temporary files (the user's private temporary folder).
    std::function<std::string()> temporaryFolder;
    std::function<RecorderSettings()> settings;
    // The own camera's encoder for a codec; null while no camera captures.
    std::function<std::unique_ptr<IOwnVideoEncoder>(std::int32_t codec)> makeOwnVideoEncoder;
    // Stores a finished recording (on the main thread).
    std::function<void(int storeMode, const StoreSessionFileHelper::Parameters&)> store;
    // Hands `listener` every voice command the own microphone sends in the
    // session, until the returned holder goes; may return none (no voice).
    std::function<std::shared_ptr<void>(std::uint32_t sessionID,
                                        std::function<void(const klhelper::BCommand&)> listener)>
        listenToOwnVoice;

    // The process's: tick count, local time, the main-thread dispatcher, the
    // user's private temporary folder, the silent and dialog storing, the
    // meeting voice sender's per-session listener.
    static RecorderEnvironment Default();
};

// Records one session into a recording file: the commands the session
// receives (RecordCommand), the screen updates its screen side re-encodes
// and hands in through the socket side (Send), and the own media. Keeps the
// state commands so that every block opens with a complete key frame, asks
// the other participants for their consent, and on stop finishes the file
// and hands it to the storing step. Abstract: the screen side comes from
// the concrete recorder.
//
// Threads: StartRecording, Execute and the posted start, stop, pause and
// resume belong to the main thread; RecordCommand and Send to the session's
// thread; media events and answers come from the media side's threads. The
// state lock (recursive) guards state and file and is taken before the
// buffer lock; start and pause requests only try it and are refused while
// it is busy, a stop request waits for it so that it is never lost. Event
// 1052 is raised on the thread that changed the state, without a lock held.
// Held by shared pointer; it never holds its session strongly.
class CSessionRecorder : public klshared::CGeneralSocket,
                         public klshared::IEventHandler,
                         public std::enable_shared_from_this<CSessionRecorder>
{
public:
    enum State : unsigned int
    {
        StateRecording = 1,
        StatePaused = 2,
        StateStopped = 3,
        StateStarting = 4
    };
    enum Request : int
    {
        RequestStart = 1,
        RequestPause = 2,
        RequestStop = 3
    };
    enum StoreMode : int
    {
        StoreSilently = 1,
        StoreWithDialog = 2
    };

    static constexpr std::uint32_t kKeyFrameInterval = 10000;
    static constexpr std::uint32_t kConfirmationDelay = 5000;
    static constexpr std::uint64_t kConfirmationTimeout = 30000;

    ~CSessionRecorder() override;
    CSessionRecorder(const CSessionRecorder&) = delete;
    CSessionRecorder& operator=(const CSessionRecorder&) = delete;

    // --- Control (main thread).
    bool StartRecording(int storeMode, const std::wstring& targetDirectory);
    bool Execute(int request);
    bool StopRecording() { return Execute(RequestStop); }
    bool PauseRecording() { return Execute(RequestPause); }
    bool IsRecording() const { return GetState() == StateRecording; }
    bool IsPaused() const { return GetState() == StatePaused; }
    bool IsStopping() const { return GetState() == StateStopped; }
    bool IsStarting() const { return GetState() == StateStarting; }
    unsigned int GetState() const { return m_state.load(); }

    // --- Links.
    void SetServerClientBase(const std::shared_ptr<IRecordedSession>& session);
    void SetRemoteDesktop(const std::shared_ptr<IRecordedRemoteDesktop>& remoteDesktop);
    bool IsServerClientBase(const IRecordedSession* session) const;
    void ResetServerClientBase();

    // --- Feeding.
    // Every command the session receives from its partner.
    void RecordCommand(const klhelper::BCommand& command);
    bool IsKeyFrameDue();
    void KeyFrameReady();

    // --- Consent and own media.
    void SetParticipantRecording(const klhelper::ParticipantIdentifier& participant, bool record);
    bool IsParticipantRecorded(const klhelper::ParticipantIdentifier& participant) const;
    void RequestRecordingConfirmation(bool delayed);
    void SetOwnVideoRecording(bool record);
    void SetOwnAudioRecording(bool record);
    // Media events of the own side: 258 video frame (the own voice comes
    // from the voice sender's listener).
    void OnMediaEvent(int eventType, const std::vector<std::uint8_t>& frame);
    // Registers with the media manager; its events reach OnMediaEvent on
    // their producer's thread while the recorder lives.
    void SubscribeToMediaEvents();
    void RecordOwnVoiceCommand(klhelper::BCommand command);
    klhelper::ParticipantIdentifier GetLocalParticipantIdentifier();

    // The stored name: partner, "_", the date, the counter slot when silent,
    // ".kls"; one path component.
    std::wstring GenerateDestinationFileName(bool silent) const;
    // The temporary file of the running recording (tests, diagnostics).
    std::string GetTemporaryPath() const;

    // --- Socket side (the screen side hands in updates of types 2 and 25).
    int Receive(std::shared_ptr<klhelper::BCommand>& out, bool wait) override;
    bool Send(klhelper::BCommand& command, std::uint32_t flags, std::uint32_t destinationMask,
              ResponseCallback callback, std::uint32_t timeoutSeconds) override;
    bool Close(bool handover) override;
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool IsEnabled() const override { return m_enabled; }
    std::uint32_t GetSocketID() const override;
    bool GetHandoverFlag() const override { return false; }
    std::wstring GetName() const override { return L"SessionRecorder"; }
    void SetStartTime(std::uint32_t tick) override { m_socketStartTime = tick; }
    std::uint32_t GetStartTime() const override { return m_socketStartTime; }
    bool IsClosed() const override { return m_socketClosed; }
    void SetSessionFlag(bool flag) override { m_sessionFlag = flag; }
    bool GetSessionFlag() const override { return m_sessionFlag; }
    void SetSessionValue(std::uint32_t, std::int64_t) override {}
    void SetSessionText(std::uint32_t, const std::wstring&) override {}
    boost::signals2::connection ConnectCommandHandler(CommandHandler handler,
                                                      std::weak_ptr<void> tracked) override;
    boost::signals2::connection ConnectNotify(NotifyCallback callback,
                                              std::weak_ptr<void> tracked) override;

    // True unless the event's property 1000 is the linked session's ID.
    bool IsEventForOtherSession(const klshared::CEventProperties& properties) const;

protected:
    explicit CSessionRecorder(RecorderEnvironment environment);

    // --- The screen side.
    // A region of the recorder's screen copy (right and bottom exclusive).
    virtual void RecordRegionFromBuffer(std::int32_t left, std::int32_t top, std::int32_t right,
                                        std::int32_t bottom) = 0;
    // A screen update in the recording's own encoding.
    virtual bool SerializeScreenUpdate(const klhelper::BCommand& command,
                                       klhelper::ByteArrayTuple& out) = 0;
    virtual void RecordTileCacheRestore(const klhelper::BCommand& command) = 0;
    virtual void ResetTileReencoder() {}
    virtual void NotifyBackMonitor() {}
    virtual void ReleaseScreenBuffers() {}
    virtual void OnVoiceData(const klhelper::BCommand&) {}

    // Adds serialised bytes with their time stamp (states 1 and 2 only).
    void AddCommandToBuffer(const std::uint8_t* bytes, std::uint32_t length, bool marker);
    void AddSerializedCommand(const klhelper::BCommand& command, bool marker);
    std::shared_ptr<IRecordedSession> LockSession() const;
    const RecorderEnvironment& Environment() const { return m_environment; }

    // The main-thread operations that Execute posts; the concrete recorder
    // adds its screen side around the core's steps. InternalRecordStart and
    // KeyFrameReady run under the state lock.
    virtual bool InternalRecordStart();
    virtual void RecordStop();
    virtual void RecordPause();
    virtual void RecordResume();
    // The per-type rules of the session's screen commands (types 1, 2, 36).
    virtual void RecordDisplayParameters(const klhelper::BCommand& command);
    virtual void RecordScreenUpdate(const klhelper::BCommand& command);
    virtual void RecordCacheSettings(const klhelper::BCommand& command);

private:
    // Whether a recording runs that takes the own video (the cheap test
    // before a preview picture is copied).
    bool RecordsOwnVideo();
    bool RecordsOwnAudio();
    struct VoIPChannelInitialization
    {
        klhelper::ByteArrayTuple init;      // type 84
        klhelper::ByteArrayTuple complete;  // type 87, once received
    };
    struct ParticipantConsent
    {
        int state = 0;  // 0 pending, 1 recorded, 2 not recorded
        std::uint64_t tick = 0;
        int retries = 0;
    };

    std::uint64_t Now() const { return m_environment.tickCount(); }
    void Post(std::function<void()> work);
    void SetNewStateAndTriggerEvent(unsigned int state);
    void ResetRecording();
    bool FinalizeAndCloseTempFile();
    // What the session tells about itself, kept while it lives, so that a
    // recording that ends with its session still gets its header and name.
    void RememberSession(const IRecordedSession& session);
    bool WriteCompressedBlock();
    bool WriteFileHeader();
    void UpdateMetadataParticipants();
    void ProcessStagedCommand();
    void FinishKeyFrame();
    void AppendTimeStamp(std::uint32_t stamp);
    void SendRecordingConfirmationRequests();

    void RecordCommand12(const klhelper::BCommand& command);
    void RecordMediaSetup(const klhelper::BCommand& command);
    void RecordCommand74(const klhelper::BCommand& command);
    void RecordCommand73(const klhelper::BCommand& command);
    void RecordVoiceCommand(const klhelper::BCommand& command);
    bool ShouldRecordScreenUpdate(const klhelper::BCommand& command) const;
    void UpdateOverlay(const klhelper::BCommand& command);

    RecorderEnvironment m_environment;

    mutable std::recursive_mutex m_stateMutex;
    std::atomic<unsigned int> m_state{StateStopped};
    RecordingFileWriter m_file;
    std::string m_temporaryPath;
    std::wstring m_recordingDate;
    int m_storeMode = StoreWithDialog;
    std::wstring m_targetDirectory;

    mutable std::mutex m_linkMutex;
    std::weak_ptr<IRecordedSession> m_session;
    // The voice sender's listener while the own voice is recorded; guarded
    // by the own-media mutex.
    std::shared_ptr<void> m_ownVoiceListener;
    std::weak_ptr<IRecordedRemoteDesktop> m_remoteDesktop;

    mutable std::recursive_mutex m_bufferMutex;
    CDataBuffer m_block;
    CDataBuffer m_staging;
    int m_keyFrameCounter = 0;
    bool m_blockHasKeyFrame = false;
    std::mutex m_headerMutex;
    bool m_headerWritten = false;
    bool m_waitingForKeyFrame = true;

    std::uint64_t m_startTick = 0;
    std::uint64_t m_pauseTick = 0;
    std::uint64_t m_lastKeyFrameRequest = 0;
    bool m_keyFrameDue = false;

    klhelper::ByteArrayTuple m_displayParameters;
    std::uint32_t m_displayStream14 = 0;
    std::uint32_t m_displayStream246 = 0;
    klhelper::ByteArrayTuple m_command12;
    klhelper::ByteArrayTuple m_command74;
    std::mutex m_mediaSetupMutex;
    std::map<std::pair<klhelper::ParticipantIdentifier, std::uint32_t>, klhelper::ByteArrayTuple>
        m_mediaSetups;
    std::mutex m_voiceMutex;
    std::map<klhelper::ParticipantIdentifier, VoIPChannelInitialization> m_voiceChannels;

    // The last overlay update (type 2 with parameter 20) per screen stream.
    std::optional<klhelper::ByteArrayTuple> m_overlay14;
    std::optional<klhelper::ByteArrayTuple> m_overlay246;
    bool m_videoKeyFrame = false;
    std::uint32_t m_frameNumberBase = 0;
    int m_videoKeyFrameBlock = -1;

    bool m_type73Recorded = false;
    RecordingMetadata m_metadata;
    klhelper::ByteArrayTuple m_stateMarker;

    // The session as last seen alive (RememberSession); under the link lock.
    bool m_sessionRemembered = false;
    RecordingHeader m_rememberedHeader;

    mutable std::shared_mutex m_consentMutex;
    std::map<klhelper::ParticipantIdentifier, ParticipantConsent> m_consent;
    std::mutex m_ownParticipantMutex;
    klhelper::ParticipantIdentifier m_ownParticipant;
    std::mutex m_ownMediaMutex;
    bool m_ownAudio = false;
    bool m_ownVideo = false;
    std::unique_ptr<IOwnVideoEncoder> m_ownVideoEncoder;
    // The own media events from the process's media manager, made by the
    // first start; under the state lock.
    std::unique_ptr<klmultimedia::CMediaCallbackHandle> m_mediaSubscription;

    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_socketClosed{false};
    std::atomic<bool> m_sessionFlag{false};
    std::atomic<std::uint32_t> m_socketStartTime{0};
};

}  // namespace klgui
