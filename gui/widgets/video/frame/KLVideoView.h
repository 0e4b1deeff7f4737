#pragma once

#include <memory>

#include "gui/mainwindow/controls/KLOpenGLLayer.h"
#include "gui/widgets/video/frame/ConvertedFramePool.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessView.h"

namespace klgui
{

class KLVideoFrameContainer;

// The view of one video: always backed by a video layer (KLOpenGLLayer) of
// its own bounds, which draws every pixel; the view itself draws nothing and
// prints nothing of its own (the layer prints its "Video" line, and the
// window's "snapshot" writes the layer's picture).
//
// NewFrame hands the picture's buffer to the layer, which keeps only the
// newest buffer not yet drawn: pictures that arrive faster than the loop
// passes replace one another and only the newest is drawn; no picture is
// drawn twice except after a resize. A picture that cannot be converted
// leaves the one shown before. Pictures that need converting are converted
// into frames the view keeps: no allocation per picture.
//
// Threads: main thread (the layer draws on the passes of the view's loop).
class KLVideoView : public klplatform::HeadlessView
{
public:
    // A view of `frame`'s size whose layer draws on the passes of `loop`.
    static std::shared_ptr<KLVideoView> Create(
        const klplatform::WindowFrame& frame,
        klplatform::MainLoop& loop = klplatform::MainLoop::Instance());

    KLVideoView(const klplatform::WindowFrame& frame, klplatform::MainLoop& loop);
    ~KLVideoView() override;

    // Shows `frame` from the next pass on.
    void NewFrame(const KLVideoFrameContainer& frame);
    const std::shared_ptr<KLOpenGLLayer>& GetOpenGLLayer() const { return m_layer; }

    // The layer redoes its geometry at the next pass (the view's size
    // changed).
    void OnResize();
    // The layer rebuilds its drawing context before its next drawing (the
    // view's screen or the display's colour profile changed).
    void DisplayProfileChanged();

    // Resizes the layer with the view.
    void SetFrame(const klplatform::WindowFrame& frame) override;

private:
    std::shared_ptr<KLOpenGLLayer> MakeBackingLayer(const klplatform::WindowFrame& frame);

    klplatform::MainLoop& m_loop;
    std::shared_ptr<KLOpenGLLayer> m_layer;
    ConvertedFramePool m_targets;
};

}  // namespace klgui
