#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/wire/session/MediaSessionCommands.h"
#include "gui/widgets/MacWidget.h"
#include "gui/widgets/video/IKLWidgetVideo.h"
#include "gui/widgets/video/KLWidgetVideoMediator.h"

namespace klmultimedia
{
class CAudioVideoQoS;
class CMediaCallbackHandle;
struct CallbackDescriptor;
}  // namespace klmultimedia

namespace klgui
{

// The video widget (type 8) of this program: the platform part of
// IKLWidgetVideo over its box (KLWidgetVideoViewController, one tile per
// participant). It hands tile changes and pictures to its mediator on the
// main thread, learns the camera's state from media event 260 and decides
// per session whether the own camera video is sent: own video is switched
// on and off in every attached session (all incoming sessions on the
// incoming side) through the session's video-sending flag, its own-video
// channel bit and, when switched off, the stop-video command (type 42).
//
// Threads: tile changes come from any thread and wait for the main thread;
// NewFrame runs on a media-pipeline thread and waits while the main thread
// applies the picture (it must not be called from the main thread's own
// waits). The sending properties live on the view controller (main thread);
// the setters queue, the getters read them in the calling thread. The media
// callback arrives where the media manager dispatches (the main thread for
// posted events).
class CKLWidgetVideoMac : public MacWidget<IKLWidgetVideo, KLWidgetVideoMediator>
{
public:
    static constexpr int kResizeMode = 3;
    // The own-video bit of a session's channel bits.
    static constexpr std::uint32_t kOwnVideoChannel = 2;
    // The stop-video command: type 42, class 4, parameter 245 = 5,
    // parameter 1 = one byte 2, sent with these channel flags.
    static constexpr std::uint8_t kStopVideoCommandType = klshared::mediacommand::reset::kType;
    static constexpr std::uint8_t kStopVideoCommandClass = 4;
    static constexpr std::uint32_t kStopVideoSubCommand = klshared::mediacommand::kVideoRouting;
    static constexpr std::uint8_t kStopVideoValue = klshared::mediacommand::reset::kResetStopped;
    static constexpr std::uint32_t kStopVideoChannelFlags = 136;
    // The session value that tells the service the session sends video.
    static constexpr std::uint32_t kVideoSessionValue = 65;

    CKLWidgetVideoMac(std::weak_ptr<IControl> control, bool collapsed);
    ~CKLWidgetVideoMac() override;

    // --- The view side.
    void CreateMediator(bool resizable, bool collapsed) override;
    // The media callback, and a living camera asked to announce its state;
    // then the base marks the content initialised.
    void InitContent() override;
    // Hiding leaves own video as it was.
    void Hide(bool remember) override;

    // --- IKLWidget.
    void OnConnectionClosing(bool closing) override;
    void OnSessionChanged(const std::weak_ptr<CServerClientBaseGUI>& session) override;
    void OrderWindowFront() override { BringToFront(); }
    // The header menu is the box's: columns and the own camera.
    std::vector<WidgetMenuEntry> GetMenuItems() const override;
    void OnWidgetMenuItem(std::uint32_t identifier) override;

    // --- IKLWidgetVideo.
    void AddParticipant(const klhelper::ParticipantIdentifier& participant) override;
    void NewFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                  const std::shared_ptr<klmultimedia::IVideoCodec>& codec,
                  const std::weak_ptr<CServerClientBaseGUI>& session,
                  klhelper::ParticipantIdentifier participant) override;
    void StopVideoOfParticipant(const klhelper::ParticipantIdentifier& participant) override;
    bool HasRemoteParticipants() override;
    void RemovePendingParticipant(std::uint32_t partnerID) override;
    void BringToFront() override;
    void EnforceSendingAllowed(bool allowed) override;
    void AddVideoOfParticipant(klhelper::ParticipantIdentifier participant) override;
    void RemoveVideoOfParticipant(klhelper::ParticipantIdentifier participant) override;
    void AddVideoOfPendingParticipant(const std::vector<std::uint32_t>& partnerIDs,
                                      const std::wstring& name, std::int32_t requestID,
                                      std::optional<std::uint32_t> accountID,
                                      const std::string& pictureBaseURL) override;
    void OnParticipantDataChanged() override {}
    void UpdatePresenterOrganizer() override;
    bool IsSending() const override;
    void SetSending(bool sending) override;
    bool IsSendingAllowed() const override;
    void SetSendingAllowed(bool allowed) override;
    bool IsSendingTriggered() const override;
    void SetSendingTriggered(bool triggered) override;

    // --- Its own.
    // Media events: only the camera's state (260), once the view controller
    // exists.
    void OnMediaCallback(const klmultimedia::CallbackDescriptor& descriptor);
    // Camera flags: 1 initialised, 2 failed, 4 no capture device.
    void OnCameraState(int flags);
    // The message presentation with that text (queued).
    void ReportMessage(const std::wstring& text);

    // Whether own video is sent: on the incoming side in any incoming
    // session, else in the first session.
    bool IsVideoSending() const;
    // Own video on or off in every attached session; on only while sending
    // is allowed. The widget holds the camera while own video is on.
    void SetVideoSending(bool on);
    void ToggleVideoSending() { SetVideoSending(!IsVideoSending()); }
    // Own video of `session` (of every incoming session on the incoming
    // side) on or off.
    void ApplyVideoSending(const std::shared_ptr<CServerClientBaseGUI>& session, bool on);
    void StartVideoForScb(const std::shared_ptr<CServerClientBaseGUI>& session);
    void StopVideoForScb(const std::shared_ptr<CServerClientBaseGUI>& session);

    std::shared_ptr<KLWidgetVideoMediator> VideoMediator() const;

protected:
    void OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session) override;

private:
    std::shared_ptr<CKLWidgetVideoMac> SharedSelf() const;
    // Runs `work` with the mediator on the main thread and waits for it;
    // nothing when the widget or mediator has gone.
    void RunWithMediator(const std::function<void(KLWidgetVideoMediator&)>& work) const;
    // Queues `work` with the view controller on the main thread.
    void PostToViewController(std::function<void(KLWidgetVideoViewController&)> work) const;
    bool ReadViewController(bool (KLWidgetVideoViewController::*query)() const) const;
    std::vector<std::shared_ptr<CServerClientBaseGUI>> IncomingSessions() const;

    const std::unique_ptr<klmultimedia::CMediaCallbackHandle> m_mediaCallback;
    const std::unique_ptr<klmultimedia::CAudioVideoQoS> m_qualityTracker;
};

}  // namespace klgui
