#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "gui/widgets/base/IKLWidget.h"
#include "session/IEventHandler.h"

namespace klmultimedia
{
class CCamera;
class CMediaManager;
class CVideoFrame;
class IVideoCodec;
}  // namespace klmultimedia

namespace klgui
{

class CServerClientBaseGUI;
class KLWidgetVideoAudioAdapter;
class SessionVideoStreams;
struct VideoInviteeContact;

// The platform-neutral part of the video widget (type 8): it follows the
// participants of the sessions it is attached to and tells its platform
// part (CKLWidgetVideoMac) which tiles exist: one per remote participant and
// a pending tile for every partner invited into the session. It is the
// entry point of the remote participants' decoded pictures (behind a
// key-frame gate per participant), holds the camera and the audio adapter
// of the own tile, and carries out the actions of the widget's buttons.
// While a session is attached, the widget follows its video streams
// (SessionVideoStreams): it subscribes the partners' cameras and hands the
// camera's encoder parameters to each new watcher of the own video.
//
// Threads: Initialize, OnSessionAdded, OnSessionRemoved and the button
// actions run on the main thread. HandleEvent runs on the raising thread
// and moves every tile change to the main thread (posted work holds the
// widget); the reaction to a rights change (1006) is queued there too, in
// the order SetSendingAllowed, then EnforceSendingAllowed with the value the
// event carried. NewFrame runs on a media-pipeline thread; the gate set has
// its own mutex.
class IKLWidgetVideo : public IKLWidget, public klshared::IEventHandler
{
public:
    // The hub events the widget follows, in the order it registers them.
    static constexpr int kEventParticipantPropertiesChanged = 1018;
    static constexpr int kEventParticipantRightChanged = 1006;
    static constexpr int kEventParticipantAdded = 1000;
    static constexpr int kEventParticipantRemoved = 1001;
    static constexpr int kEventAccountPictureChanged = 1060;
    // The right that lets the own participant send video.
    static constexpr int kVideoSendRight = 4;

    IKLWidgetVideo();
    ~IKLWidgetVideo() override;

    WidgetType GetType() const override { return kWidgetTypeVideo; }
    // Makes the audio adapter, registers for the hub events and posts the
    // tiles of every remote participant of the attached sessions.
    virtual void Initialize();
    void InitWidget() override { Initialize(); }

    // --- Called by the video frame sink of the media pipeline.
    // A remote participant's video stream begins.
    virtual void AddParticipant(const klhelper::ParticipantIdentifier& participant) = 0;
    // One decoded picture of the participant. The picture is valid only
    // during the call (the decoder reuses its planes); the widget copies or
    // converts what it keeps. A media-pipeline thread.
    virtual void NewFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                          const std::shared_ptr<klmultimedia::IVideoCodec>& codec,
                          const std::weak_ptr<CServerClientBaseGUI>& session,
                          klhelper::ParticipantIdentifier participant) = 0;
    // The participant's video stream ended: its tile shows it stopped.
    virtual void StopVideoOfParticipant(const klhelper::ParticipantIdentifier& participant) = 0;

    // --- Called by the invitation service.
    virtual bool HasRemoteParticipants() = 0;
    virtual void RemovePendingParticipant(std::uint32_t partnerID) = 0;
    // Whether this widget holds a video chat: its first session's
    // participants run in the all-capabilities mode. Any thread.
    bool IsVideoChatRunning() const;

    // --- Tiles and the own video, done by the platform part.
    virtual void OnParticipantPropertiesChanged() {}
    virtual void BringToFront() = 0;
    // With `allowed` false and own video running, switches it off.
    virtual void EnforceSendingAllowed(bool allowed) = 0;
    virtual void AddVideoOfParticipant(klhelper::ParticipantIdentifier participant) = 0;
    virtual void RemoveVideoOfParticipant(klhelper::ParticipantIdentifier participant) = 0;
    virtual void AddVideoOfPendingParticipant(const std::vector<std::uint32_t>& partnerIDs,
                                              const std::wstring& name, std::int32_t requestID,
                                              std::optional<std::uint32_t> accountID,
                                              const std::string& pictureBaseURL) = 0;
    virtual void OnParticipantDataChanged() = 0;
    virtual void UpdatePresenterOrganizer() = 0;
    virtual bool IsSending() const = 0;
    virtual void SetSending(bool sending) = 0;
    virtual bool IsSendingAllowed() const = 0;
    virtual void SetSendingAllowed(bool allowed) = 0;
    virtual bool IsSendingTriggered() const = 0;
    virtual void SetSendingTriggered(bool triggered) = 0;

    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // --- Button actions (main thread).
    // Empty before Initialize.
    std::shared_ptr<KLWidgetVideoAudioAdapter> GetAudioAdapter() const;
    // Opens (making it when missing) the first session's widget of `type`.
    void OpenSessionWidget(WidgetType type);
    void OpenFileBox();
    void OpenChat();
    void ShowConferenceInformation();
    // The own participant, organizer but not presenter, nominates itself.
    void ShareScreen();
    // The pending tile of a contact (kind 4) or computer (kind 8) the
    // invitation dialog chose; another kind is logged and ignored.
    void InviteContact(const VideoInviteeContact& contact, std::int32_t requestID);
    // Invites the partner into the first session's meeting and adds its
    // pending tile; nothing without a session or its connect parameters.
    void InviteByPartnerId(std::uint32_t partnerID, bool flag);
    void CancelInvitationRequests(const std::vector<std::uint32_t>& partnerIDs,
                                  std::int32_t requestID);

    // Whether the participant's pictures pass the key-frame gate: the first
    // picture that carries the key-frame mark opens it for that participant
    // for the rest of the widget's life. Any thread.
    bool PassKeyFrameGate(const klhelper::ParticipantIdentifier& participant, bool keyFrame);

    // The process's camera while one lives. The widget holds it only while
    // it sends own video (SetCamera): a camera nobody sends from ends, and
    // its end tells the partners that the video stopped.
    std::shared_ptr<klmultimedia::CCamera> GetCamera() const;

protected:
    void OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session) override;
    void OnSessionRemoved(const std::weak_ptr<CServerClientBaseGUI>& session) override;

    // Holds the camera (empty lets it go).
    void SetCamera(std::shared_ptr<klmultimedia::CCamera> camera);
    const std::shared_ptr<klmultimedia::CMediaManager>& GetMediaManager() const
    {
        return m_mediaManager;
    }
    std::shared_ptr<IKLWidgetVideo> SharedVideoWidget() const;

private:
    void RegisterEvents();
    void UnregisterEventTypes();

    const std::shared_ptr<klmultimedia::CMediaManager> m_mediaManager;
    mutable std::mutex m_gateMutex;
    // The participants whose key frame has arrived.
    std::set<klhelper::ParticipantIdentifier> m_openGates;
    mutable std::mutex m_partsMutex;
    std::shared_ptr<klmultimedia::CCamera> m_camera;
    std::shared_ptr<KLWidgetVideoAudioAdapter> m_audioAdapter;
    // The video streams of each attached session; main thread.
    std::map<std::weak_ptr<CServerClientBaseGUI>, std::unique_ptr<SessionVideoStreams>,
             std::owner_less<std::weak_ptr<CServerClientBaseGUI>>>
        m_videoStreams;
};

}  // namespace klgui
