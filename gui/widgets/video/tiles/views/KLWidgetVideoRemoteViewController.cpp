#include "gui/widgets/video/tiles/views/KLWidgetVideoRemoteViewController.h"

#include "gui/widgets/video/frame/KLVideoFrame.h"
#include "gui/widgets/video/frame/KLVideoView.h"
#include "gui/widgets/video/tiles/KLWidgetVideoRemote.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace video_remote_tile_view
{

// A tile's first size, until its container lays it out.
constexpr klplatform::WindowFrame kInitialVideoFrame{0, 0, 160, 120};

}  // namespace video_remote_tile_view

std::shared_ptr<KLWidgetVideoRemoteViewController> KLWidgetVideoRemoteViewController::Create()
{
    std::shared_ptr<KLWidgetVideoRemoteViewController> controller(
        new KLWidgetVideoRemoteViewController());
    controller->SetContentView(controller->m_videoView);
    return controller;
}

KLWidgetVideoRemoteViewController::KLWidgetVideoRemoteViewController()
    : m_videoView(KLVideoView::Create(video_remote_tile_view::kInitialVideoFrame))
{
}

KLWidgetVideoRemoteViewController::~KLWidgetVideoRemoteViewController() = default;

std::shared_ptr<KLWidgetVideoRemote> KLWidgetVideoRemoteViewController::GetRemoteVideo() const
{
    return std::dynamic_pointer_cast<KLWidgetVideoRemote>(GetVideoBase());
}

double KLWidgetVideoRemoteViewController::MaximumContentHeight() const
{
    const auto remote = GetRemoteVideo();
    return !remote || remote->IsVideoStopped()
               ? PlaceholderHeight()
               : KLWidgetVideoBaseViewController::MaximumContentHeight();
}

std::string KLWidgetVideoRemoteViewController::StateText() const
{
    const auto remote = GetRemoteVideo();
    std::string text = !remote || remote->IsVideoStopped() ? "camera off" : "camera on";
    if (remote && !remote->IsMiniaturized())
    {
        text += ", maximized";
    }
    return text;
}

KLWidgetVideoBaseViewController::StateIcon KLWidgetVideoRemoteViewController::CurrentStateIcon()
    const
{
    const auto remote = GetRemoteVideo();
    if (!remote || remote->IsVideoStopped())
    {
        return {"widget_video_controls_video_off", "Camera off"};
    }
    return {};
}

std::shared_ptr<const klshared::CBitmapBuffer> KLWidgetVideoRemoteViewController::CurrentPicture()
    const
{
    const auto remote = GetRemoteVideo();
    if (!remote || remote->IsVideoStopped())
    {
        return nullptr;
    }
    return m_videoView->GetOpenGLLayer()->GetDrawnBitmap();
}

void KLWidgetVideoRemoteViewController::RepresentedObjectChanged(
    const std::shared_ptr<KLWidgetVideoBase>& previous,
    const std::shared_ptr<KLWidgetVideoBase>& model)
{
    ShowStopped();
    NewFrameAvailable();
    KLWidgetVideoBaseViewController::RepresentedObjectChanged(previous, model);
}

void KLWidgetVideoRemoteViewController::ModelPropertyChanged(KLWidgetVideoProperty property)
{
    if (property == KLWidgetVideoProperty::VideoStopped)
    {
        ShowStopped();
    }
    else if (property == KLWidgetVideoProperty::NewFrameAvailable)
    {
        NewFrameAvailable();
    }
    KLWidgetVideoBaseViewController::ModelPropertyChanged(property);
}

void KLWidgetVideoRemoteViewController::ShowStopped()
{
    const auto remote = GetRemoteVideo();
    const bool stopped = !remote || remote->IsVideoStopped();
    GetBackgroundImageView()->SetHidden(!stopped);
    m_videoView->SetHidden(stopped);
}

void KLWidgetVideoRemoteViewController::NewFrameAvailable()
{
    const auto remote = GetRemoteVideo();
    if (remote && remote->GetCurrentFrame())
    {
        // Held for the call: the model may take the next frame meanwhile.
        const auto frame = remote->GetCurrentFrame();
        m_videoView->NewFrame(*frame);
    }
}

}  // namespace klgui
