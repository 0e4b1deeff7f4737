#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/widgets/video/tiles/views/KLWidgetVideoBaseViewController.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoLocalControlsViewController.h"

namespace klmultimedia
{
class CameraCapture;
}

namespace klgui
{

class KLVideoView;
class KLWidgetVideoLocal;

// The own camera's tile: the participant's picture while the camera does
// not send, the camera's live preview while it sends (the capture view, a
// video view of the model's newest picture), and the buttons for
// microphone, speaker and video (docked controls while the details are not
// shown, undocked ones otherwise). The video state is -1 without camera, 0
// while it does not send, 1 while it sends. When the camera starts sending,
// "captureChanged" (userInfo "object": the tile's model) is posted once the
// capture delivered its first picture: at once when it has one already,
// else on the main thread's turn after the capture told of its first one.
//
// The state of its line: "camera on|off|unavailable, microphone …, speaker
// …".
//
// Threads: the main thread.
class KLWidgetVideoLocalViewController : public KLWidgetVideoBaseViewController,
                                         public KLWidgetVideoLocalControlsViewDelegate
{
public:
    static constexpr const char* kCaptureChangedNotification = "captureChanged";
    static constexpr const char* kVideoPreferencesTab = "PreferenceTabVideo";
    static constexpr const char* kAudioPreferencesTab = "PreferenceTabAudioConferencing";

    static std::shared_ptr<KLWidgetVideoLocalViewController> Create();
    ~KLWidgetVideoLocalViewController() override;

    std::shared_ptr<KLWidgetVideoLocal> GetLocalVideo() const;
    int GetVideoState() const { return m_videoState; }
    const std::shared_ptr<KLWidgetVideoLocalControlsViewController>& GetLocalControls() const
    {
        return m_localControls;
    }

    double MaximumContentHeight() const override;
    std::string StateText() const override;
    // The preview's picture while the camera sends, else the participant's.
    std::shared_ptr<const klshared::CBitmapBuffer> CurrentPicture() const override;
    const std::shared_ptr<KLVideoView>& GetCaptureView() const { return m_captureView; }

    // The buttons.
    void ChangeVideoState() override;
    void ChangeMicrophoneState() override;
    void ChangeSpeakerState() override;
    // The pointer shows the controls; leaving hides them when they can.
    void MouseEntered() override;
    void MouseExited() override;
    // The capture's first picture arrived.
    void CapturedFirstFrameChanged();

protected:
    void RepresentedObjectChanged(const std::shared_ptr<KLWidgetVideoBase>& previous,
                                  const std::shared_ptr<KLWidgetVideoBase>& model) override;
    void ModelPropertyChanged(KLWidgetVideoProperty property) override;

private:
    KLWidgetVideoLocalViewController();
    void DetailsShownChanged(bool shown);
    // The preview or the participant's picture, by the camera's sending.
    void ShowPreviewWhileSending();
    void PreviewFrameChanged();
    void CaptureSendingChanged();
    void RefreshControls();
    void StopObservingAdapter();
    void ObserveFirstFrame();
    void StopObservingFirstFrame();

    const std::shared_ptr<KLVideoView> m_captureView;
    std::shared_ptr<KLWidgetVideoLocalControlsViewController> m_localControls;
    bool m_triggerSendingAfterFirstFrameWasCaptured = false;
    int m_videoState = -1;
    std::uint64_t m_adapterToken = 0;
    std::weak_ptr<void> m_observedAdapter;
    std::shared_ptr<klmultimedia::CameraCapture> m_observedCapture;
    std::uint64_t m_firstFrameToken = 0;
};

}  // namespace klgui
