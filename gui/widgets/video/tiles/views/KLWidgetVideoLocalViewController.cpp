/*
 * Drives the own camera's tile: it swaps between placeholder and live preview, keeps the controls
 * over the picture up to date and carries out their clicks on the model. Changes arrive as model
 * properties, as notices from the audio adapter and as the capture's first-frame notice, which is
 * moved to the main thread. They end in a few refresh functions that read the model again, so a
 * click does not set the button itself. When the represented model changes, the observers are
 * moved over and the same refresh functions run once for the new model.
 */
#include "gui/widgets/video/tiles/views/KLWidgetVideoLocalViewController.h"

#include <utility>

#include "app/events/NotificationCenter.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/video/KLWidgetVideoAudioAdapterOSX.h"
#include "gui/widgets/video/frame/KLVideoFrame.h"
#include "gui/widgets/video/frame/KLVideoView.h"
#include "gui/widgets/video/tiles/KLWidgetVideoLocal.h"
#include "gui/widgets/video/tiles/VideoTileServices.h"
#include "media/video/capture/CameraCapture.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace video_local_tile_view
{

// A tile's first size, until its container lays it out.
constexpr klplatform::WindowFrame kInitialCaptureFrame{0, 0, 160, 120};

// Any number other than 0 and 1 reads as unavailable, not just -1.
const char* StateWord(int state)
{
    switch (state)
    {
        case 1:
            return "on";
        case 0:
            return "off";
        default:
            return "unavailable";
    }
}

}  // namespace video_local_tile_view

using namespace video_local_tile_view;

std::shared_ptr<KLWidgetVideoLocalViewController> KLWidgetVideoLocalViewController::Create()
{
    std::shared_ptr<KLWidgetVideoLocalViewController> controller(
        new KLWidgetVideoLocalViewController());
    controller->SetContentView(controller->m_captureView);
    // There is no model yet, so this hides the capture view and leaves the background picture
    // showing.
    controller->ShowPreviewWhileSending();
    return controller;
}

KLWidgetVideoLocalViewController::KLWidgetVideoLocalViewController()
    : m_captureView(KLVideoView::Create(kInitialCaptureFrame))
{
}

KLWidgetVideoLocalViewController::~KLWidgetVideoLocalViewController()
{
    StopObservingFirstFrame();
    StopObservingAdapter();
}

void KLWidgetVideoLocalViewController::ObserveFirstFrame()
{
    // Drops the earlier listener first, so repeated calls leave at most one registered. With no
    // camera in the model the tile then listens to none.
    StopObservingFirstFrame();
    const auto local = GetLocalVideo();
    if (!local || !local->GetCameraCapture())
    {
        return;
    }
    // The capture tells on its delivery thread; the tile looks on the main
    // thread's next turn, whatever the thread the picture came on.
    const std::weak_ptr<KLWidgetVideoBaseViewController> weakSelf = weak_from_this();
    // The capture is remembered beside the token because the listener must be removed from this
    // very object, even when the model has since been replaced.
    m_observedCapture = local->GetCameraCapture();
    m_firstFrameToken = m_observedCapture->AddFirstFrameListener(
        [weakSelf]
        {
            // Just the weak pointer crosses threads. It is locked on the main thread, so the
            // delivery thread never holds the tile and cannot be the one to destroy it here.
            PostToWidgetMainThread(
                [weakSelf]
                {
                    if (const auto self =
                            std::static_pointer_cast<KLWidgetVideoLocalViewController>(
                                weakSelf.lock()))
                    {
                        self->CapturedFirstFrameChanged();
                    }
                });
        });
}

void KLWidgetVideoLocalViewController::StopObservingFirstFrame()
{
    // A notice already posted may still arrive after the removal; CapturedFirstFrameChanged then
    // checks the model of that moment, not the old capture.
    if (m_observedCapture)
    {
        m_observedCapture->RemoveFirstFrameListener(m_firstFrameToken);
        m_observedCapture.reset();
    }
}

std::shared_ptr<KLWidgetVideoLocal> KLWidgetVideoLocalViewController::GetLocalVideo() const
{
    // Gives null both without a model and for a model of another type, so the callers need just
    // one check.
    return std::dynamic_pointer_cast<KLWidgetVideoLocal>(GetVideoBase());
}

double KLWidgetVideoLocalViewController::MaximumContentHeight() const
{
    const auto local = GetLocalVideo();
    // Only a sending camera gets the base class's full height; otherwise the tile is limited to
    // what the placeholder needs.
    return local && local->IsCameraSending()
               ? KLWidgetVideoBaseViewController::MaximumContentHeight()
               : PlaceholderHeight();
}

std::string KLWidgetVideoLocalViewController::StateText() const
{
    // Composes for example "camera on, microphone off, speaker unavailable, maximized". The camera
    // word comes from m_videoState as CaptureSendingChanged last set it, the other two straight
    // from the adapter.
    std::string text = std::string("camera ") + StateWord(m_videoState);
    const auto local = GetLocalVideo();
    const auto adapter = local ? local->GetVideoAudioAdapter() : nullptr;
    text += std::string(", microphone ") + StateWord(adapter ? adapter->GetMicrophoneState() : -1);
    text += std::string(", speaker ") + StateWord(adapter ? adapter->GetSpeakerState() : -1);
    if (local && !local->IsMiniaturized())
    {
        text += ", maximized";
    }
    return text;
}

std::shared_ptr<const klshared::CBitmapBuffer> KLWidgetVideoLocalViewController::CurrentPicture()
    const
{
    const auto local = GetLocalVideo();
    // Sending alone is not enough: until the first preview frame is there, the capture view has
    // nothing of this model to give, and the base class's picture is used.
    if (local && local->IsCameraSending() && local->GetPreviewFrame())
    {
        return m_captureView->GetOpenGLLayer()->GetDrawnBitmap();
    }
    return KLWidgetVideoBaseViewController::CurrentPicture();
}

void KLWidgetVideoLocalViewController::ShowPreviewWhileSending()
{
    const auto local = GetLocalVideo();
    const bool sending = local && local->IsCameraSending();
    // The two views are switched as a pair, so exactly one is visible; a missing model counts as
    // not sending.
    GetBackgroundImageView()->SetHidden(sending);
    m_captureView->SetHidden(!sending);
}

void KLWidgetVideoLocalViewController::PreviewFrameChanged()
{
    const auto local = GetLocalVideo();
    if (local && local->IsCameraSending() && local->GetPreviewFrame())
    {
        // Held for the call: the model may take the next picture meanwhile.
        const auto picture = local->GetPreviewFrame();
        m_captureView->NewFrame(*picture);
    }
}

void KLWidgetVideoLocalViewController::ChangeVideoState()
{
    const auto local = GetLocalVideo();
    // The missing camera is checked before the permission, so a user without a camera is asked to
    // connect one even when sending is not allowed either.
    if (!local || !local->GetCameraCapture())
    {
        ShowVideoTileMessage(L"IDS_VIDEO_PLEASE_CONNECT_CAMERA", kVideoPreferencesTab);
        return;
    }
    if (!local->IsCapturingAllowed())
    {
        ShowVideoTileMessage(L"IDS_VIDEO_NOT_ALLOWED_TO_SEND", nullptr);
        return;
    }
    // Just the model is changed. The button and the preview follow when the model reports
    // CameraSending to ModelPropertyChanged.
    local->SetCameraSending(!local->IsCameraSending());
}

void KLWidgetVideoLocalViewController::ChangeMicrophoneState()
{
    const auto local = GetLocalVideo();
    const auto adapter = local ? local->GetVideoAudioAdapter() : nullptr;
    const int state = adapter ? adapter->GetMicrophoneState() : -1;
    // No model or no adapter also counts as -1, so `adapter` is set whenever the other branch uses
    // it.
    if (state == -1)
    {
        ShowVideoTileMessage(L"IDS_VIDEO_MICROPHONE_DISABLED_ERROR_MESSAGE", kAudioPreferencesTab);
    }
    else if (state == 0 || state == 1)
    {
        // Swaps the two states: 1 - 0 gives 1 and 1 - 1 gives 0. Other numbers are ignored.
        adapter->SetMicrophoneState(1 - state);
    }
}

void KLWidgetVideoLocalViewController::ChangeSpeakerState()
{
    const auto local = GetLocalVideo();
    const auto adapter = local ? local->GetVideoAudioAdapter() : nullptr;
    const int state = adapter ? adapter->GetSpeakerState() : -1;
    if (state == -1)
    {
        ShowVideoTileMessage(L"IDS_VIDEO_SPEAKER_DISABLED_ERROR_MESSAGE", kAudioPreferencesTab);
    }
    else if (state == 0 || state == 1)
    {
        adapter->SetSpeakerState(1 - state);
    }
}

void KLWidgetVideoLocalViewController::MouseEntered()
{
    if (IsControlsHidden())
    {
        SetHideControls(false);
    }
}

void KLWidgetVideoLocalViewController::MouseExited()
{
    // Controls that show something off or unavailable may have to stay, so CanHide is asked anew
    // each time the pointer leaves.
    if (!IsControlsHidden() && m_localControls && m_localControls->CanHide())
    {
        SetHideControls(true);
    }
}

void KLWidgetVideoLocalViewController::CapturedFirstFrameChanged()
{
    const auto local = GetLocalVideo();
    // Makes up for the notification that CaptureSendingChanged held back for lack of a picture.
    // The flag's name speaks of sending, but it just delays this post.
    if (local && local->HasCapturedFirstFrame() && m_triggerSendingAfterFirstFrameWasCaptured)
    {
        // Cleared before the post, so an observer that leads back here does not cause a second
        // notification.
        m_triggerSendingAfterFirstFrameWasCaptured = false;
        NotificationCenter::DefaultCenter().Post(
            kCaptureChangedNotification,
            {{kNotificationObjectKey, std::static_pointer_cast<KLWidgetVideoBase>(local)}});
    }
}

void KLWidgetVideoLocalViewController::RepresentedObjectChanged(
    const std::shared_ptr<KLWidgetVideoBase>& previous,
    const std::shared_ptr<KLWidgetVideoBase>& model)
{
    // The old adapter is released before a new one is observed, since there is room for one token.
    // From here on the model is read through GetLocalVideo, so GetVideoBase must already return
    // the new one.
    StopObservingAdapter();
    ObserveFirstFrame();
    const auto local = GetLocalVideo();
    if (local && local->GetVideoAudioAdapter())
    {
        const auto& adapter = local->GetVideoAudioAdapter();
        const std::weak_ptr<KLWidgetVideoBaseViewController> weakSelf = weak_from_this();
        // The key is ignored: any change in the adapter reads both audio states again. The weak
        // pointer keeps the adapter from holding the tile alive.
        m_adapterToken = adapter->AddObserver(
            [weakSelf](const std::string& /*key*/)
            {
                if (const auto self =
                        std::static_pointer_cast<KLWidgetVideoLocalViewController>(weakSelf.lock()))
                {
                    self->RefreshControls();
                }
            });
        m_observedAdapter = adapter;
    }
    // As the first notice of the details and of the capture's sending.
    DetailsShownChanged(model && model->AreDetailsShown());
    // Comes after DetailsShownChanged, which creates the controls that this call then fills with
    // the camera's state.
    CaptureSendingChanged();
    PreviewFrameChanged();
    // Covers a first picture that came before the listener was added. If CaptureSendingChanged has
    // just posted and no earlier request is open, this does nothing.
    CapturedFirstFrameChanged();
    KLWidgetVideoBaseViewController::RepresentedObjectChanged(previous, model);
}

void KLWidgetVideoLocalViewController::ModelPropertyChanged(KLWidgetVideoProperty property)
{
    if (property == KLWidgetVideoProperty::DetailsShown)
    {
        const auto model = GetVideoBase();
        DetailsShownChanged(model && model->AreDetailsShown());
    }
    else if (property == KLWidgetVideoProperty::CameraSending)
    {
        CaptureSendingChanged();
    }
    else if (property == KLWidgetVideoProperty::PreviewFrame)
    {
        PreviewFrameChanged();
    }
    // The base class hears of each property, including those handled above, and does so after the
    // tile has updated itself.
    KLWidgetVideoBaseViewController::ModelPropertyChanged(property);
}

void KLWidgetVideoLocalViewController::DetailsShownChanged(bool shown)
{
    // Docked controls without details, undocked ones with them; the same
    // value again keeps the controls.
    if (m_localControls && m_localControls->IsDocked() == !shown)
    {
        return;
    }
    if (m_localControls)
    {
        // The old buttons may still exist in a view for a while; without a delegate their clicks
        // no longer reach the tile.
        m_localControls->SetDelegate({});
    }
    m_localControls = std::make_shared<KLWidgetVideoLocalControlsViewController>(!shown);
    // Needs a shared_ptr that already owns the tile, so this function cannot be called from the
    // constructor.
    m_localControls->SetDelegate(std::static_pointer_cast<KLWidgetVideoLocalViewController>(
        std::shared_ptr<KLWidgetVideoBaseViewController>(shared_from_this())));
    SetControlsView(m_localControls->GetView());
    // New controls start with all three states at -1 and would show everything as unavailable
    // without this.
    RefreshControls();
}

void KLWidgetVideoLocalViewController::CaptureSendingChanged()
{
    const auto local = GetLocalVideo();
    if (local && local->GetCameraCapture())
    {
        // Observers hear of the capture once it has a picture. Before that the request is just
        // noted, and CapturedFirstFrameChanged posts it later. This runs when sending stops as
        // well as when it starts.
        if (local->HasCapturedFirstFrame())
        {
            NotificationCenter::DefaultCenter().Post(
                kCaptureChangedNotification,
                {{kNotificationObjectKey, std::static_pointer_cast<KLWidgetVideoBase>(local)}});
        }
        else
        {
            m_triggerSendingAfterFirstFrameWasCaptured = true;
        }
    }
    // No model or no camera gives -1, a camera at rest 0 and a sending one 1. It has to be set
    // before RefreshControls, which copies it to the button.
    m_videoState = !local || !local->GetCameraCapture() ? -1 : (local->IsCameraSending() ? 1 : 0);
    ShowPreviewWhileSending();
    RefreshControls();
}

void KLWidgetVideoLocalViewController::RefreshControls()
{
    if (m_localControls)
    {
        const auto local = GetLocalVideo();
        const auto adapter = local ? local->GetVideoAudioAdapter() : nullptr;
        // The states are set before CanHide is asked, because its answer depends on them: a
        // microphone going from 1 to 0 brings hidden undocked controls back.
        m_localControls->SetMicrophoneButtonState(adapter ? adapter->GetMicrophoneState() : -1);
        m_localControls->SetSpeakerButtonState(adapter ? adapter->GetSpeakerState() : -1);
        m_localControls->SetVideoButtonState(m_videoState);
        // Hidden controls come back only when the pointer enters the tile:
        // shown controls that may hide wait for it to leave.
        if (!m_localControls->CanHide())
        {
            SetHideControls(false);
        }
    }
    // Runs without controls too, as the line's text also depends on the states.
    RefreshLine();
}

void KLWidgetVideoLocalViewController::StopObservingAdapter()
{
    // The adapter is held weakly; if it is already gone, there is nothing to remove the observer
    // from. Resetting both fields makes a second call do nothing.
    if (const auto adapter =
            std::static_pointer_cast<KLWidgetVideoAudioAdapterOSX>(m_observedAdapter.lock()))
    {
        adapter->RemoveObserver(m_adapterToken);
    }
    m_observedAdapter.reset();
    m_adapterToken = 0;
}

}  // namespace klgui
