#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "gui/widgets/MacWidget.h"
#include "gui/widgets/video/KLWidgetVideoViewController.h"
#include "gui/widgets/video/frame/ConvertedFramePool.h"
#include "gui/widgets/video/tiles/KLWidgetVideoAccountPictureData.h"

namespace klmultimedia
{
class CameraFrameProcessor;
class CVideoFrame;
class IVideoCodec;
}  // namespace klmultimedia

namespace klplatform
{
class HeadlessView;
}

namespace klgui
{

class CKLWidgetVideoMac;
class KLWidgetVideoAudioAdapterOSX;
struct VideoInviteeContact;

// Couples the video widget with its box: carries the tile changes and the
// pictures to the view controller (KLWidgetVideoViewController) on the main
// thread, answers the tile models' questions (names, account pictures, the
// local participant) and carries out the box's buttons and invitations.
//
// The mediator holds the widget weakly; every method that needs the widget
// does nothing (answers empty, false or 0) when it has gone or has no
// session.
//
// Threads: the tile operations and NewFrame may be called from any thread
// except the main thread's own waits; they run the view controller's
// operation on the main thread and wait for it (inline there). Everything
// else runs on the main thread. The camera frame processor is made once
// under the mediator's own mutex.
class KLWidgetVideoMediator : public MacWidgetMediator<KLWidgetVideoViewController>
{
public:
    using NameCallback = std::function<void(const std::wstring& name)>;

    static constexpr const char* kVideoChatInviteNotification =
        "KLWidgetVideoChatInviteNotification";
    static constexpr const char* kVideoChatInviteMeetingIdKey =
        "KLWidgetVideoChatInviteNotificationMeetingIdKey";
    static constexpr const char* kVideoChatInviteMeetingPasswordKey =
        "KLWidgetVideoChatInviteNotificationMeetingPasswordKey";
    static constexpr const char* kVideoChatInviteCallbackKey =
        "KLWidgetVideoChatInviteNotificationCallbackKey";

    // Called by the observer of the invite notification with the person's
    // choice: accepted, the request ID and the chosen entry.
    using InviteCallback =
        std::function<void(bool accepted, std::int32_t requestID, const VideoInviteeContact&)>;

    explicit KLWidgetVideoMediator(std::weak_ptr<IKLWidgetViewMac> widgetView);
    ~KLWidgetVideoMediator() override;

    // The widget behind the view; empty when it is gone (or another).
    std::shared_ptr<CKLWidgetVideoMac> VideoWidgetPtr() const;
    std::shared_ptr<KLWidgetVideoViewController> VideoViewController() const;

    // --- Questions of the tile models (main thread).
    // The participant's account picture; none without an account ID.
    std::optional<KLWidgetVideoAccountPictureData> AccountPictureDataForParticipantIdentifier(
        const klhelper::ParticipantIdentifier& participant) const;
    // The participant's name: the contact list's name of its account, its
    // own name, or the session's name for it; `callback` gets it at once.
    void NameForParticipantIdentifier(const klhelper::ParticipantIdentifier& participant,
                                      const NameCallback& callback) const;
    // The local participant of the first session; 0 without one.
    klhelper::ParticipantIdentifier LocalParticipantIdentifier() const;
    // The audio adapter of the own tile, wrapped for the tile's controls;
    // empty without the widget.
    std::shared_ptr<KLWidgetVideoAudioAdapterOSX> NewVideoAudioAdapter() const;
    // The frame processor of the own tile's capture, made once. It feeds
    // the process's camera of each frame's time: the widget makes its
    // camera only when own video is switched on, after the tile's capture
    // has long been running for its preview.
    std::shared_ptr<klmultimedia::CameraFrameProcessor> CameraFrameProcessor();
    // The first session's participants run in the all-capabilities mode.
    bool IsVideoChat() const;

    // --- Tiles (any thread; waits for the main thread).
    bool HasRemoteParticipants() const;
    void NewFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                  const std::shared_ptr<klmultimedia::IVideoCodec>& codec,
                  const klhelper::ParticipantIdentifier& participant) const;
    void AddVideoOfPendingParticipant(const std::wstring& name,
                                      const std::vector<std::uint32_t>& partnerIDs,
                                      std::int32_t requestID,
                                      std::optional<std::uint32_t> accountID,
                                      const std::string& pictureBaseURL) const;
    void RemoveVideoOfPendingParticipant(std::uint32_t partnerID) const;
    // The participant's partner ID (its high word) goes with it, so that the
    // view controller replaces that partner's pending tile.
    void AddVideoOfParticipant(const klhelper::ParticipantIdentifier& participant) const;
    void RemoveVideoOfParticipant(const klhelper::ParticipantIdentifier& participant) const;
    void StopVideoOfParticipant(const klhelper::ParticipantIdentifier& participant) const;
    // Shows the panel when the widget is docked in a hidden one.
    void ShowControl() const;

    // --- Buttons (main thread).
    // The view controller's "sending" changed: own video follows it.
    void SendingStateChanged();
    void ShareScreen();
    void OpenChat();
    void OpenFileBox();
    void ShowPhoneConferenceInformation();
    // Removes the pending tiles of the partners (also when the widget has
    // gone), then withdraws the request for each.
    void CancelInvitationRequest(std::int32_t requestID,
                                 const std::vector<std::uint32_t>& partnerIDs);
    // The mail of an invitation into the first session's meeting, or its
    // copy on the clipboard.
    void ComposeInvitation(bool copyToClipboard);
    void SendMail() { ComposeInvitation(false); }
    void CopyToClipboard() { ComposeInvitation(true); }
    // Shows the invitation popover at `anchor` (the invite tile's button).
    void InviteParticipant(const std::shared_ptr<klplatform::HeadlessView>& anchor);
    // Whether the contact list is signed in (the invite popover's state).
    bool IsLoggedIn() const;
    // Asks an observer of the invite notification to let the person choose
    // contacts (the video chat's, or the participant list's notification).
    void InviteContact();

private:
    // A participant's decoded pictures are converted into frames its pool
    // keeps (no allocation per picture); its lock serialises the pool's
    // takes, which a participant's decoder makes one after another anyway.
    struct PicturePool
    {
        PicturePool();
        std::mutex mutex;
        ConvertedFramePool frames;
    };
    std::shared_ptr<PicturePool> PicturePoolOf(
        const klhelper::ParticipantIdentifier& participant) const;

    mutable std::atomic<bool> m_unconvertibleLogged{false};
    // Guards the map; a pool goes with its participant's video.
    mutable std::mutex m_picturePoolsMutex;
    mutable std::map<klhelper::ParticipantIdentifier, std::shared_ptr<PicturePool>> m_picturePools;
    mutable std::mutex m_frameProcessorMutex;
    std::shared_ptr<klmultimedia::CameraFrameProcessor> m_internalCameraFrameProcessor;
};

}  // namespace klgui
