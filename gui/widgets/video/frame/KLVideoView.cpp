#include "gui/widgets/video/frame/KLVideoView.h"

#include "gui/widgets/video/frame/KLVideoFrame.h"

namespace klgui
{
namespace
{

// Pictures are shown at full size, never halved.
constexpr std::int32_t kViewedUnhalved = 1;

}  // namespace

std::shared_ptr<KLVideoView> KLVideoView::Create(const klplatform::WindowFrame& frame,
                                                 klplatform::MainLoop& loop)
{
    auto view = std::make_shared<KLVideoView>(frame, loop);
    view->AddSubview(view->m_layer);
    return view;
}

KLVideoView::KLVideoView(const klplatform::WindowFrame& frame, klplatform::MainLoop& loop)
    : HeadlessView("VideoView"),
      m_loop(loop),
      m_layer(MakeBackingLayer(frame)),
      m_targets(klmultimedia::KLC_YUY2, kViewedUnhalved)
{
    HeadlessView::SetFrame(frame);
}

KLVideoView::~KLVideoView() = default;

std::shared_ptr<KLOpenGLLayer> KLVideoView::MakeBackingLayer(const klplatform::WindowFrame& frame)
{
    auto layer = KLOpenGLLayer::Create({0, 0, frame.width, frame.height}, m_loop);
    layer->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    return layer;
}

void KLVideoView::NewFrame(const KLVideoFrameContainer& frame)
{
    // The layer keeps the buffer until it is drawn or replaced; a picture
    // that cannot be converted leaves the one shown.
    if (VideoPixelBuffer buffer = frame.ConvertVideoFrameBuffer(m_targets))
    {
        m_layer->SetNextPixelBuffer(std::move(buffer));
    }
}

void KLVideoView::OnResize()
{
    m_layer->SetNeedsReshape();
}

void KLVideoView::DisplayProfileChanged()
{
    m_layer->SetNeedsContextReset();
}

void KLVideoView::SetFrame(const klplatform::WindowFrame& frame)
{
    HeadlessView::SetFrame(frame);
    // The layer fills the view.
    m_layer->SetFrame({0, 0, frame.width, frame.height});
    OnResize();
}

}  // namespace klgui
