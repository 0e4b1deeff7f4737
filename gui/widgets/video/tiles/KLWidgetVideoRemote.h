#pragma once

#include <memory>

#include "gui/widgets/video/tiles/KLWidgetVideoBase.h"

namespace klgui
{

class KLVideoFrame;

// The tile of a remote participant's video: the newest frame, whether one
// arrived that the tile's view has not drawn, and whether the video is
// stopped (it starts stopped; the widget's view controller clears it with
// each frame). Its aspect ratio is the frame's unless stopped, then 1. The
// account picture data are asked of the mediator with the name.
//
// Threads: the main thread, as every tile.
class KLWidgetVideoRemote : public KLWidgetVideoBase
{
public:
    // `frame` may be none (the tile is made before the first frame).
    static std::shared_ptr<KLWidgetVideoRemote> Create(
        std::weak_ptr<KLWidgetVideoMediator> mediator, klhelper::ParticipantIdentifier participant,
        std::shared_ptr<KLVideoFrame> frame);
    ~KLWidgetVideoRemote() override;

    Kind GetKind() const override { return Kind::Remote; }

    bool IsVideoStopped() const { return m_videoStopped; }
    void SetVideoStopped(bool stopped);
    // Heard as NewFrameAvailable on each set to true, also when it was true
    // already: every frame is news to the view.
    bool IsNewFrameAvailable() const { return m_newFrameAvailable; }
    void SetNewFrameAvailable(bool available);
    const std::shared_ptr<KLVideoFrame>& GetCurrentFrame() const { return m_currentFrame; }
    void SetCurrentFrame(std::shared_ptr<KLVideoFrame> frame);

    int GetWidth() const override;
    int GetHeight() const override;
    float GetAspectRatio() const override;
    void MeetingPropertiesDidChange() override;

private:
    KLWidgetVideoRemote(std::weak_ptr<KLWidgetVideoMediator> mediator,
                        klhelper::ParticipantIdentifier participant,
                        std::shared_ptr<KLVideoFrame> frame);

    bool m_videoStopped = true;
    bool m_newFrameAvailable = false;
    std::shared_ptr<KLVideoFrame> m_currentFrame;
};

}  // namespace klgui
