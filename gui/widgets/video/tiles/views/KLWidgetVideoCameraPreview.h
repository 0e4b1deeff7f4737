#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "gui/widgets/video/frame/ConvertedFramePool.h"
#include "media/video/capture/CameraFrameProcessing.h"

namespace klgui
{

class KLVideoFrame;

// Stands between the own camera's capture and its frame processor: every
// picture goes on to the processor as before, and the tile's live preview
// gets a copy of its own (4:2:0, which a video view shows) on the main
// thread. While one copy waits for the main thread, the pictures that
// come meanwhile are not copied: the preview shows the newest picture the
// main thread can take, and a slow main thread never holds up the capture.
// The copies are converted into frames kept from picture to picture.
//
// Threads: UpdateVideoFormat and ProcessVideoFrame on the camera's delivery
// thread; `show` on the main thread, never after the preview is gone.
class KLWidgetVideoCameraPreview : public klmultimedia::ICameraFrameProcessing,
                                   public std::enable_shared_from_this<KLWidgetVideoCameraPreview>
{
public:
    using Show = std::function<void(std::shared_ptr<KLVideoFrame> picture)>;

    // `processor` may be empty (no camera object: nothing is sent).
    static std::shared_ptr<KLWidgetVideoCameraPreview> Create(
        std::shared_ptr<klmultimedia::ICameraFrameProcessing> processor, Show show);

    void UpdateVideoFormat(const klmultimedia::CameraImageBuffer& buffer) override;
    void ProcessVideoFrame(const klmultimedia::CameraImageBuffer& buffer) override;

    // The picture as the preview keeps it, converted into a frame of
    // `targets`; none for a layout it cannot read. Any thread, one at a
    // time per pool.
    static std::shared_ptr<KLVideoFrame> CopyPicture(const klmultimedia::CameraImageBuffer& buffer,
                                                     ConvertedFramePool& targets);

private:
    KLWidgetVideoCameraPreview(std::shared_ptr<klmultimedia::ICameraFrameProcessing> processor,
                               Show show);

    const std::shared_ptr<klmultimedia::ICameraFrameProcessing> m_processor;
    const Show m_show;
    std::atomic<bool> m_waiting{false};
    // Only the delivery that set m_waiting takes from it.
    ConvertedFramePool m_targets;
};

}  // namespace klgui
