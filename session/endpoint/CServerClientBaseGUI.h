#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "session/IEventHandler.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBase.h"
#include "session/endpoint/IDataTransceiverManagerGUI.h"
#include "session/endpoint/IOwnAccountSync.h"
#include "session/endpoint/SessionEndpointNeighbours.h"
#include "settings/records/MessageBoxHandler.h"

namespace klshared
{
class PartnerStreamSubscription;
}

namespace klmultimedia
{
class IRemoteAudioReceiver;
class IVoiceReceiver;
class MultiMediaChannels;
}  // namespace klmultimedia

namespace klgui
{

class IControl;

// One entry of the network side's bandwidth report of a session.
struct ClientCapacity
{
    klhelper::ParticipantIdentifier participant;
    std::uint32_t capacity = 0;
    std::int32_t secondValue = 0;
};

// The interface's base of the outgoing session controller and the incoming
// session: what both add to the shared session endpoint on the interface
// side. It listens on the event hub for the session's participant events,
// keeps the conference-call data of meetings, reads the network side's
// participant removals, bandwidth reports and inactivity ends, and keeps
// the session's message boxes (they close with the session).
//
// Created only as a shared object; the creator calls SetSelfReference at
// once, then SetPseudoSocket, StartParticipantManager and
// SetParticipantManagerEvents.
//
// Threads: HandleEvent runs on the thread that raised the event; the command
// hooks on the IPC thread or the session's command thread; the getters on
// any thread. The conference mutex guards the conference fields of the
// connect parameters and is never held while an event is raised or a
// command handed on. No operation may destroy the session from a callback
// of its own (the hub holds the handler weakly).
class CServerClientBaseGUI : public klshared::CServerClientBase,
                             public klshared::IEventHandler,
                             public klshared::CKLMessageBoxHandler
{
public:
    // What a session reads from the connect parameters' conference fields
    // without connect parameters.
    static constexpr std::int32_t kNoConferenceValue = 4;

    explicit CServerClientBaseGUI(std::shared_ptr<klshared::CConnectParam> connectParam);
    ~CServerClientBaseGUI() override;

    // Keeps the weak self reference (callbacks are bound to it) and
    // registers the session's events with the hub, in the order 1006, 1017,
    // 1024, 1013, 1000, 1001, 1027, 1062. Call once, right after creation.
    virtual void SetSelfReference(const std::weak_ptr<CServerClientBaseGUI>& self);
    std::weak_ptr<CServerClientBaseGUI> GetSelfReference() const { return m_self; }

    // The base's start-up, then the session's own-account sync from the
    // installed factory, over the participant manager of the connect
    // parameters, and the subscription of the partners' chat streams; a
    // second start-up replaces the previous sync and subscription.
    void StartParticipantManager() override;
    // Empty before the start-up and without an installed factory.
    std::shared_ptr<IOwnAccountSync> GetOwnAccountSync() const;

    // 2 on the outgoing side, 1 on the incoming side.
    virtual int GetEndpointSide() const = 0;
    // A copy of the session's effective access control.
    virtual klclientbase::RCAccessControl GetAccessControl() const = 0;
    // The participant lists re-read everything: their widgets live above
    // this layer, so the outgoing and the incoming session tell them.
    virtual void RefreshSessionListWidget() {}
    // This computer's screen as an incoming session shows it (width,
    // height, bits per pixel); false where the session shows none of its
    // own (the outgoing side).
    virtual bool GetOwnScreen(std::uint32_t& /*width*/, std::uint32_t& /*height*/,
                              std::uint32_t& /*bitsPerPixel*/) const
    {
        return false;
    }

    // Event 1062 (this side's voice sender transmits) for every session;
    // every other event only when its key 1000 names this session: a new
    // participant (1000) other than this side gets its media entry.
    // Raising thread.
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // The network side removed a participant: checks the error code of
    // parameter 4 and the participant of 101 (else 1).
    void Received_MeetingRemoveParticipant(
        const std::shared_ptr<klhelper::BCommand>& command) override;
    // Reason 28 in parameter 7 (inactive too long) shows the time-out notice.
    void HandleSessionTerminate(const std::shared_ptr<klhelper::BCommand>& command) override;
    // Conference-call data of a meeting: parameters 1 to 5 each replace their
    // field when present; a malformed telephone list is logged and leaves
    // the list. Raises event 1025 afterwards.
    virtual void Received_ConferenceInfo(const std::shared_ptr<klhelper::BCommand>& command);

    std::wstring GetConferenceSessionNumber() const;
    std::vector<klshared::ConferencePhoneNumber> GetConferencePhoneList() const;
    std::int32_t GetConferenceValue() const;
    std::wstring GetConferenceText() const;
    // The conference call the audio-conference widget chose: its type and
    // text, kept in the connect parameters (nothing without them).
    void SetConferenceCall(std::int32_t type, const std::wstring& text);

    // Stores the flag and tells OnLocalVideoSendingChanged, only on a change.
    void SetLocalVideoSending(bool sending);
    bool GetLocalVideoSending() const;
    // The session's media channels (1 audio, 2 video): those open and those
    // this side allows (both by default), kept in its MultiMediaChannels
    // (made on the first write). The active value read is masked by the
    // allowed one; the raw value is not. Opening video resets the quality
    // tracker's measurements.
    void SetActiveAVChannels(std::uint32_t channels);
    void SetAllowedAVChannels(std::uint32_t channels);
    std::uint32_t GetActiveAVChannels() const;
    std::uint32_t GetRawActiveAVChannels() const;
    std::uint32_t GetAllowedAVChannels() const;
    // The session's control panel (held weakly); empty when it has none.
    void SetControlPanel(const std::weak_ptr<IControl>& panel);
    std::shared_ptr<IControl> GetControlPanel() const;

    bool GetIncomingFlag() const { return m_incomingFlag; }
    void SetIncomingFlag(bool flag) { m_incomingFlag = flag; }

    // Forgets the presenter nomination and the direction-change starter in
    // the settings when they name a participant of this session.
    void ClearPresenterSettings();
    // The smallest capacity and second value over the entries with a
    // capacity and a positive second value (starting from the largest
    // values), stored in the connect parameters; event 1040 when the second
    // value is 2 or more.
    void HandleBandwidthReport(const std::vector<ClientCapacity>& capacities);

    // This side's voice sender changed its activity: while it transmits
    // (status 4), outside the all-capabilities mode, the session's voice
    // widget comes forward on the main thread.
    void OnVoiceSenderActivity(std::int32_t status);

    // The localised "IDS_SESSION_TIMEOUT_TIMED_OUT" with the partner's name;
    // empty when the text cannot be formed.
    std::wstring SessionTimeoutNoticeText() const;
    void ShowSessionTimeoutNotice();

    // --- Media and recording-permission commands of the partner.
    // A session command the derived session does not handle itself: the
    // media commands, then the classic file-transfer commands (200 and
    // above, to the data transceiver), then the cloud-storage file notice
    // (88, handed to the main thread). True when handled. The session's
    // command thread.
    bool HandleReceivedCommand(const std::shared_ptr<klhelper::BCommand>& command);
    // The pseudo socket's direct receive handler: media commands (class 4)
    // as they arrive, before they would be queued; a handled one reaches
    // OnMediaCommandHandled outside session playback. The link's thread.
    bool HandleDirectCommand(const std::shared_ptr<klhelper::BCommand>& command);
    // Types 41 to 46, 50, 54, 70, 81 and 84 to 87, after their handlers;
    // false for every other type.
    bool HandleMediaCommand(const std::shared_ptr<klhelper::BCommand>& command);
    // Types 11 and 61 to 63, to the data transceiver's ProcessCommand; false
    // for other types and without a data transceiver.
    bool ForwardDataTransceiverCommand(const std::shared_ptr<klhelper::BCommand>& command);
    // Types 200 and above, to the data transceiver with the endpoint's role
    // as the side; false without one.
    bool ForwardClassicFileTransferCommand(const std::shared_ptr<klhelper::BCommand>& command);
    // Answers a participant's question whether it may record this side's
    // video and voice (81: 0 the recording, 1 the answer).
    void SendRecordingPermissionAnswer(const klhelper::ParticipantIdentifier& participant,
                                       const std::wstring& recordingID, bool allowed);

    // The endpoint's attachment to its session: makes the session's data
    // transceiver through the installed factory when it has none yet (the
    // client kind on the outgoing side, the server kind on the incoming
    // side) and initialises it with the session's participant manager, the
    // user settings, the connect parameters and the pseudo socket, unless
    // the session is a session player's. Without a factory the session has
    // none.
    void AttachDataTransceiverManager();
    // The endpoint's role towards its data transceiver: the client of an
    // outgoing session or the served side of an incoming one.
    std::uint32_t GetDataTransceiverRole() const;
    std::shared_ptr<IDataTransceiverManagerGUI> GetDataTransceiverManagerPtr() const;
    // Attaches the session's file-share widget to the session's file sharing
    // (its data transceiver's file-box and cloud-storage controllers); the
    // widget asks for it when the session is added to it. Nothing without
    // a data transceiver or a live self reference.
    void ConnectFileSharingToWidgets();
    // Sets up the session's file sharing and cloud storage in its data
    // transceiver (the file box over the session's socket, the controllers
    // joined to the session's widgets); again does no harm. Nothing without
    // a data transceiver or a live self reference.
    void CompleteFileSharingSetup();
    // Once the participant manager is synchronised: hands the data
    // transceiver every participant, in display order, with the session's
    // access control (on the synchronisation and whenever a participant
    // comes or leaves).
    void RefreshDataTransceiverParticipants();
    // Clipboard synchronisation on or off with every participant (in display
    // order) or with one, under the session's access control; switching on
    // is subject to it. Nothing without a data transceiver.
    void SetClipboardSyncEnabled(bool enabled);
    void SetClipboardSyncEnabledFor(const klhelper::ParticipantIdentifier& participant,
                                    bool enabled);
    // A participant's access-control record for the data transceiver.
    void ApplyParticipantAccessControl(const klhelper::ParticipantIdentifier& participant,
                                       const klclientbase::RCAccessControl& access);
    // The session's media channels, kept in the connect parameters; with
    // `create` made on first use. Empty without connect parameters.
    std::shared_ptr<klmultimedia::MultiMediaChannels> GetMultiMediaChannels(bool create) const;
    // The session's receiver of the partner's computer audio; may be empty.
    std::shared_ptr<klmultimedia::IRemoteAudioReceiver> GetRemoteAudioReceiver() const;
    void SetRemoteAudioReceiver(std::shared_ptr<klmultimedia::IRemoteAudioReceiver> receiver);
    // Whether the first media parameters of the participant arrived.
    bool HasMediaStarted(const klhelper::ParticipantIdentifier& participant) const;
    // Raises event 1028 for the first media parameters of a participant (also
    // the voice reader's notice that a partner sends audio). Any thread.
    void MarkMediaStarted(const klhelper::ParticipantIdentifier& participant);

protected:
    // After a directly handled media command (not in session playback).
    virtual void OnMediaCommandHandled(const std::shared_ptr<klhelper::BCommand>&) {}
    // The recorder that answers for a recording ID; the incoming side's
    // recorder, none on the outgoing side.
    virtual std::shared_ptr<IRecordingConsent> GetRecorderForRecording(const std::wstring&) const
    {
        return nullptr;
    }
    // Voice decoder parameters arrived: the derived sessions bring their
    // audio-conference widget forward. Not in session playback.
    virtual void ShowMediaWidget() {}

    // The session's audio-conference widget comes forward (without telling
    // the partner anything). Main thread.
    virtual void ShowVoiceWidget() {}

    virtual void OnLocalAudioSendingChanged(bool) {}
    virtual void OnLocalVideoSendingChanged(bool) {}
    virtual void HandleNewRemoteFileInFileShareWidget() {}

private:
    void RegisterSessionEvents();
    // Once the participants are synchronised (1013): the living voice
    // sender's activity reaches OnVoiceSenderActivity while this session
    // lives. Nothing without a sender.
    void SubscribeVoiceSenderActivity();
    void HandleDecoderParameters(const klhelper::BCommand& command);
    void HandleMediaChannelReset(const klhelper::BCommand& command);
    void HandleVideoFrame(const klhelper::BCommand& command);
    void HandleVideoFrameAck(const klhelper::BCommand& command);
    void HandleAudioActive(const klhelper::BCommand& command);
    void HandleRecordingPermission(const klhelper::BCommand& command);
    void ForwardToVoiceReceiver(const std::shared_ptr<klhelper::BCommand>& command);
    bool PostCloudStorageFileNotice(const std::shared_ptr<klhelper::BCommand>& command);
    void ShowMediaWidgetOutsidePlayback(
        const std::shared_ptr<klshared::CConnectParam>& connectParam);

    std::weak_ptr<CServerClientBaseGUI> m_self;
    mutable std::mutex m_conferenceMutex;
    mutable std::mutex m_videoMutex;
    bool m_localVideoSending = false;
    bool m_incomingFlag = false;
    mutable std::mutex m_startedMediaMutex;
    std::set<klhelper::ParticipantIdentifier> m_startedMedia;
    // The voice receiver, the data transceiver and the lazily made media
    // channels of the connect parameters.
    mutable std::mutex m_mediaMutex;
    std::shared_ptr<klmultimedia::IVoiceReceiver> m_voiceReceiver;
    std::shared_ptr<IDataTransceiverManagerGUI> m_dataTransceiver;
    std::shared_ptr<klmultimedia::IRemoteAudioReceiver> m_remoteAudio;
    mutable std::mutex m_controlPanelMutex;
    std::weak_ptr<IControl> m_controlPanel;
    mutable std::mutex m_ownAccountMutex;
    std::shared_ptr<IOwnAccountSync> m_ownAccountSync;
    // The partners' chat and screen streams, subscribed from the start-up
    // on (under the own-account mutex).
    std::shared_ptr<klshared::PartnerStreamSubscription> m_partnerStreams;
    // The machine stays awake while the session exists.
    const std::shared_ptr<void> m_keepAwake;
};

}  // namespace klgui
