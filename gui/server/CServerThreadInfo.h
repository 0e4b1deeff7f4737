#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/server/SessionWidgetStates.h"
#include "gui/server/recording/IRecordedSession.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klshared
{
class CPseudoSocket;
}

namespace klmultimedia
{
class CRemoteAudioSender;
}

namespace klgui
{

class DataTransceiverManagerGUI;

class CServerControl;
class IKLWidget;
class IServerSessionRecorder;

// The interface's object of one incoming session: one partner connected to
// this computer under one session ID. It reads the partner's commands from
// the session's pseudo socket and dispatches them (display parameters,
// connection information, access control, confirmation requests, file
// transfer, combined commands), hands every handled command to the
// session's recorder, takes the service's per-session commands and ends
// itself through the incoming-session manager when the socket closes.
//
// Created only through CreateForSessionID or CreateForSocket (a shared
// object with its self reference); owned by the incoming-session manager's
// map and by the tasks it posts.
//
// Threads: NewSocketData and Received_KLCommand run on the thread that
// delivers commands into the pseudo socket (the service link's receive
// side); HandleIpcCommand on the service link's thread; confirmation
// requests and the panel's mode are posted to the main thread holding the
// session. The flags are atomic; the access-control records sit under one
// mutex that is never held while a command is sent or another object is
// called. No callback of this class may destroy the session: NewSocketData
// holds a reference of its own while it ends the session.
class CServerThreadInfo : public CServerClientBaseGUI, public IRecordedSession
{
public:
    // Combined commands are unpacked at most this many levels deep, so that
    // a partner's nesting cannot exhaust the delivering thread's stack.
    static constexpr int kMaxCombinedDepth = 8;
    // How commands to the partner leave the pseudo socket.
    static constexpr std::uint32_t kPartnerSendFlags = 136;
    static constexpr std::uint32_t kPartnerDestination = 1;

    static std::shared_ptr<CServerThreadInfo> CreateForSessionID(
        std::shared_ptr<klshared::CConnectParam> connectParam, std::uint32_t sessionID);
    static std::shared_ptr<CServerThreadInfo> CreateForSocket(
        std::shared_ptr<klshared::CConnectParam> connectParam,
        const std::shared_ptr<klshared::CPseudoSocket>& socket);
    ~CServerThreadInfo() override;

    int GetEndpointSide() const override { return 1; }
    // A copy of the connect parameters' access control.
    klclientbase::RCAccessControl GetAccessControl() const override;
    void RefreshSessionListWidget() override;
    bool GetOwnScreen(std::uint32_t& width, std::uint32_t& height,
                      std::uint32_t& bitsPerPixel) const override
    {
        width = m_screenWidth;
        height = m_screenHeight;
        bitsPerPixel = m_screenBitsPerPixel;
        return true;
    }
    // The rules this computer applies to the partner, and the last rules
    // taken over from the partner's access-control settings.
    klclientbase::RCAccessControl GetLocalAccessControl() const;
    klclientbase::RCAccessControl GetAppliedAccessControl() const;

    // The widget kind bit of a connection mode: 1 gives 2, 5 gives 4, 6
    // gives 8, 9 gives 1, any other 0.
    static int GetSessionKindBit(std::uint32_t connectionMode);
    int GetSessionKindBit() const;

    // The pseudo socket signalled new data: takes every queued command, asks
    // the recorder for key frames between them, and ends the session when
    // the socket closed.
    void NewSocketData();
    // A class-4 command of the partner.
    void Received_KLCommand(const std::shared_ptr<klhelper::BCommand>& command);
    // The service's per-session commands (class 2: 14, 15, 25, 29); the
    // rest goes to the base. True when handled.
    bool HandleIpcCommand(const std::shared_ptr<klhelper::BCommand>& command) override;

    // Applies the quality settings, then the remote audio's quality.
    void SetQualitySettings(const klshared::TQualitySettingsStruct& settings) override;

    void SetRemoteControlRestricted(bool restricted);
    bool IsRemoteControlRestricted() const { return m_remoteControlRestricted; }
    // The session list's request to allow or refuse remote control.
    void RequestRemoteControlChange(bool restrict, std::uint32_t sessionID);
    void AnswerAccessRequest(std::uint32_t kind, bool granted);

    std::uint32_t GetScreenWidth() const { return m_screenWidth; }
    std::uint32_t GetScreenHeight() const { return m_screenHeight; }
    std::uint32_t GetScreenBitsPerPixel() const { return m_screenBitsPerPixel; }

    std::shared_ptr<IServerSessionRecorder> GetSessionRecorder() const { return m_recorder; }
    void StopSessionRecorder();
    // The session's data transceiver as the interface's manager; empty when
    // the session has none.
    std::shared_ptr<DataTransceiverManagerGUI> GetDataTransceiverManager() const;
    bool IsFileTransferRunning() const;
    // Stops the session's file transfers; `sessionEnds` when the session
    // ends with them.
    void StopDataTransceiver(bool sessionEnds);

    void SetStoppedOnDirectionChange(bool stopped) { m_stoppedOnDirectionChange = stopped; }
    bool IsStoppedOnDirectionChange() const { return m_stoppedOnDirectionChange; }

    // Asks the participant `first` to confirm a request of `kind` (the
    // presenter handover) about `second` when that is valid; a running
    // recording of this session stops first. The send result.
    bool AskForConfirmation(const klhelper::ParticipantIdentifier& first, std::uint32_t kind,
                            const klhelper::ParticipantIdentifier& second);

    // --- What the recorder asks (IRecordedSession).
    std::uint32_t GetSessionID() const override { return CConnectionHandler::GetSessionID(); }
    int GetConnectionMode() const override;
    using CServerClientBase::GetPartnerName;
    std::wstring GetPartnerName() const override;
    std::wstring GetGuidText() const override;
    klhelper::ParticipantIdentifier GetOwnParticipantIdentifier() const override;
    klhelper::ParticipantIdentifier GetPartnerParticipantIdentifier() const override;
    bool HasParticipantManager() const override;
    std::vector<RecordedParticipant> GetParticipants() const override;
    bool SendCommand(klhelper::BCommand& command, std::uint32_t flags) override;
    bool HasConnectParameters() const override { return static_cast<bool>(GetConnectParam()); }
    RecordedScreenSize GetScreenSize() const override;
    bool IsOwnParticipantPresenter() const override;
    bool SetSessionValue(std::uint32_t key, std::int64_t value) override;

    // --- Widgets, presenter handover and remote audio
    // (CServerThreadInfoWidgets.cpp). The widget handlers run on the
    // session's command thread; the widget manager makes widgets in the
    // session's control panel.
    // The widget-state record of this session, then its widgets in their
    // order; the panel takes the record. After participant synchronisation.
    void RestoreWidgets();
    // Widgets of another session move to this one: each must serve exactly
    // one live session, else the rest are skipped (logged); then the back
    // monitor (meetings) and the session list are made.
    void RestoreClientWidgets(const std::vector<std::shared_ptr<IKLWidget>>& widgets);
    // A meeting this side presents to goes on in the panel of the outgoing
    // session that joined it: the whiteboard there takes the partners'
    // drawings, made in that panel when it has none.
    void SetMeetingPanelSession(std::weak_ptr<CServerClientBaseGUI> session);
    // The audio-conference widget, made only on the first call.
    std::shared_ptr<IKLWidget> CreateAudioConferenceWidgetOnce();
    void Received_SwitchPresenter(const std::shared_ptr<klhelper::BCommand>& command) override;
    void Received_MeetingRequestPresenterHandover(
        const std::shared_ptr<klhelper::BCommand>& command) override;
    void HandleNewRemoteFileInFileShareWidget() override;

    // With the partner's remote-audio capability (bit 0x20) the sender is
    // made when missing and started; without it the feature-not-available
    // box is shown modally.
    virtual void StartRemoteAudio();
    virtual void StopRemoteAudio();
    virtual bool IsRemoteAudioRunning() const;
    // Meetings whose partner takes remote audio, when sending it is on.
    virtual void StartMeetingRemoteAudio();
    // The sender's quality value of the quality mode (1 quality 125000, 2
    // speed 32000, every other 0: automatic by capacity), given to the
    // sender when there is one; returned.
    std::uint32_t ApplyRemoteAudioQuality(const klshared::TQualitySettingsStruct& settings);
    // The recorder's access: the sender, made (not started) when missing.
    std::shared_ptr<klmultimedia::CRemoteAudioSender> GetRemoteAudioSource();
    // The recorder's request to the sender, when there is one; false without.
    bool ForwardToRemoteAudio(
        const std::function<void(klmultimedia::CRemoteAudioSender&)>& request);
    std::shared_ptr<klmultimedia::CRemoteAudioSender> GetRemoteAudioSender() const;

    // Once the session's participants are known, the file box starts (the
    // side that makes its ID sends its Init then).
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

protected:
    CServerThreadInfo(std::shared_ptr<klshared::CConnectParam> connectParam,
                      std::shared_ptr<klshared::CPseudoSocket> socket);

    // The partner's commands by type; each returns whether it was handled
    // completely (true) or logged a problem.
    bool Received_DisplayParams(const klhelper::BCommand& command);
    bool ReceivedConnectionInfo(const klhelper::BCommand& command);
    // The partner's access rules, narrowed by this computer's; in remote
    // control, rules that allow sharing files with a partner that can do it
    // light the panel's file-share button.
    void Received_AccessControlSettings(const klhelper::BCommand& command);
    void NoteFileSharing(const klclientbase::RCAccessControl& access);
    // The service's commands of the table.
    void Received_SessionStateEvent(const klhelper::BCommand& command);
    void Received_RemoteControlAllowed(const klhelper::BCommand& command);
    void Received_LegacyFileTransfer(const std::shared_ptr<klhelper::BCommand>& command);
    void Received_RecorderScreenImage(const std::shared_ptr<klhelper::BCommand>& command);
    // The participants' answers to the recording confirmation go to the
    // session's recorder.
    std::shared_ptr<IRecordingConsent> GetRecorderForRecording(
        const std::wstring& recordingID) const override;
    // The recorder hears this computer's sound through the session's
    // remote-audio sender.
    std::shared_ptr<IRecordedSubscription> ConnectRemoteAudio(
        std::function<void(const klhelper::BCommand&)> slot) override;
    // The partner's widget commands.
    void Received_ChatMessage(const klhelper::BCommand& command);
    void Received_AudioConference(const klhelper::BCommand& command);
    void Received_WhiteboardCommand(const klhelper::BCommand& command);
    // Shows the participant's pointer marker at the pointed position.
    void Received_RemotePointer(const klhelper::BCommand& command);

private:
    // How a widget of this session is asked of the widget manager.
    struct WidgetRequest
    {
        bool flash = false;
        bool collapsed = false;
        // A widget of the type that serves incoming sessions is reused.
        bool reuse = true;
        bool atFront = false;
        // The incoming sessions a reused widget is attached to
        // (SessionManagerServer::AttachWidget).
        int sessionMask = -1;
        bool hide = false;
    };
    // A widget the partner's command asks for: flashing, reused, attached
    // to every incoming session.
    static WidgetRequest CommandWidgetRequest();
    std::shared_ptr<IKLWidget> CreatePanelWidget(WidgetType type, const WidgetRequest& request);
    void CreateWidgetFromState(WidgetType type, const SessionWidgetStates::State& state);
    std::shared_ptr<klmultimedia::CRemoteAudioSender> GetOrCreateRemoteAudioSender();
    bool PartnerTakesRemoteAudio() const;
    void ShowRemoteAudioNotAvailable();

    void Init();
    void FinishCreation(const std::shared_ptr<CServerThreadInfo>& self);
    static std::shared_ptr<CServerThreadInfo> Finish(std::shared_ptr<CServerThreadInfo> session);

    void ReceivedCommand(const std::shared_ptr<klhelper::BCommand>& command, int depth);
    void Dispatch(const std::shared_ptr<klhelper::BCommand>& command, int depth);
    void ReceivedCombinedCommands(const klhelper::BCommand& command, int depth);
    void RecordConnection(const klhelper::BCommand& command);
    // A remote-control session whose partner takes this computer's sound
    // starts sending it, once.
    void StartRemoteControlAudio();
    void PostConfirmationRequest(std::uint32_t kind,
                                 const klhelper::ParticipantIdentifier& participant,
                                 std::uint32_t timeout);
    void SendConfirmationRequest(std::uint32_t kind);
    void EndOnSocketClose();
    void SetConnectAccessControl(const klclientbase::RCAccessControl& access);
    bool SendToPartner(klhelper::BCommand& command);

    std::weak_ptr<CServerThreadInfo> m_weakSelf;
    std::atomic<bool> m_remoteControlRestricted{false};
    std::atomic<bool> m_stoppedOnDirectionChange{false};
    std::atomic<std::uint32_t> m_screenWidth{0};
    std::atomic<std::uint32_t> m_screenHeight{0};
    std::atomic<std::uint32_t> m_screenBitsPerPixel{0};

    mutable std::mutex m_accessMutex;  // both records and the connect parameters' one
    klclientbase::RCAccessControl m_localAccess{klclientbase::RCAccessControl::kFullAccessProfile};
    klclientbase::RCAccessControl m_appliedAccess{
        klclientbase::RCAccessControl::kFullAccessProfile};

    std::weak_ptr<CServerControl> m_control;
    std::shared_ptr<IServerSessionRecorder> m_recorder;
    std::vector<boost::signals2::scoped_connection> m_socketConnections;

    std::atomic<bool> m_audioConferenceWidgetCreated{false};
    // The whiteboard widget and the remote-audio sender.
    mutable std::mutex m_widgetMutex;
    std::weak_ptr<IKLWidget> m_whiteboard;
    std::weak_ptr<CServerClientBaseGUI> m_meetingPanelSession;
    std::shared_ptr<klmultimedia::CRemoteAudioSender> m_remoteAudio;
};

}  // namespace klgui
