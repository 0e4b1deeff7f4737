#pragma once

#include <memory>
#include <string>

#include "gui/widgets/video/tiles/views/KLWidgetVideoBaseViewController.h"

namespace klgui
{

class KLVideoView;
class KLWidgetVideoRemote;

// A remote participant's tile: the participant's video in a video view
// (the live picture) while it runs, the participant's picture while it is
// stopped; each new frame of the model goes to the video view.
//
// The state of its line: "camera on|off[, maximized]".
//
// Threads: the main thread.
class KLWidgetVideoRemoteViewController : public KLWidgetVideoBaseViewController
{
public:
    static std::shared_ptr<KLWidgetVideoRemoteViewController> Create();
    ~KLWidgetVideoRemoteViewController() override;

    std::shared_ptr<KLWidgetVideoRemote> GetRemoteVideo() const;
    const std::shared_ptr<KLVideoView>& GetVideoView() const { return m_videoView; }

    double MaximumContentHeight() const override;
    std::string StateText() const override;
    StateIcon CurrentStateIcon() const override;
    std::shared_ptr<const klshared::CBitmapBuffer> CurrentPicture() const override;

protected:
    void RepresentedObjectChanged(const std::shared_ptr<KLWidgetVideoBase>& previous,
                                  const std::shared_ptr<KLWidgetVideoBase>& model) override;
    void ModelPropertyChanged(KLWidgetVideoProperty property) override;

private:
    KLWidgetVideoRemoteViewController();
    void ShowStopped();
    void NewFrameAvailable();

    const std::shared_ptr<KLVideoView> m_videoView;
};

}  // namespace klgui
