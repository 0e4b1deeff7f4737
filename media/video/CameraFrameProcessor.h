#pragma once

#include <atomic>
#include <memory>

#include "media/video/capture/CameraFrameProcessing.h"

namespace klmultimedia
{

class CCamera;

// Between the capture source and the camera: hands each frame's geometry
// to the camera and, while the camera is ready and some session has video
// open, the frame itself, wrapped without a copy in the camera's format.
// Holds the camera weakly, or follows the process's camera, whichever lives
// at each frame: a capture that runs before the camera is made (the video
// widget's own tile previews before own video is switched on) feeds the
// camera made later.
//
// Threads: the capture source's delivery thread.
class CameraFrameProcessor : public ICameraFrameProcessing
{
public:
    explicit CameraFrameProcessor(std::weak_ptr<CCamera> camera);
    // Follows the process's camera (CCamera::GetInstance).
    static std::shared_ptr<CameraFrameProcessor> ForProcessCamera();

    void UpdateVideoFormat(const CameraImageBuffer& buffer) override;
    // A frame whose bytes do not match the camera format (rows with
    // padding, a layout the format does not describe) is dropped; the first
    // such frame is logged.
    void ProcessVideoFrame(const CameraImageBuffer& buffer) override;

private:
    struct ProcessCamera
    {
    };
    explicit CameraFrameProcessor(ProcessCamera);
    std::shared_ptr<CCamera> Camera() const;

    const bool m_followsProcess = false;
    const std::weak_ptr<CCamera> m_camera;
    std::atomic<bool> m_saidMismatch{false};
};

}  // namespace klmultimedia
