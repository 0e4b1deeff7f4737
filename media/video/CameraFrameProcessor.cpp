#include "media/video/CameraFrameProcessor.h"

#include <limits>

#include "core/logging/Logging.h"
#include "media/audio/CMediaManager.h"
#include "media/video/CCamera.h"
#include "media/video/CVideoFormatException.h"
#include "media/video/CVideoFrame.h"

namespace klmultimedia
{

namespace
{
constexpr std::uint32_t kProcessorVideoChannel = 2;
}  // namespace

CameraFrameProcessor::CameraFrameProcessor(std::weak_ptr<CCamera> camera)
    : m_camera(std::move(camera))
{
}

CameraFrameProcessor::CameraFrameProcessor(ProcessCamera) : m_followsProcess(true) {}

std::shared_ptr<CameraFrameProcessor> CameraFrameProcessor::ForProcessCamera()
{
    return std::shared_ptr<CameraFrameProcessor>(new CameraFrameProcessor(ProcessCamera{}));
}

std::shared_ptr<CCamera> CameraFrameProcessor::Camera() const
{
    return m_followsProcess ? CCamera::GetInstance() : m_camera.lock();
}

void CameraFrameProcessor::UpdateVideoFormat(const CameraImageBuffer& buffer)
{
    const auto camera = Camera();
    if (!camera || buffer.width <= 0 || buffer.height <= 0)
    {
        return;
    }
    const auto bitCount =
        static_cast<std::uint32_t>(buffer.bytesPerRow * 8 / static_cast<std::size_t>(buffer.width));
    camera->SetCaptureFormat(buffer.width, buffer.height, buffer.pixelFormat, bitCount);
}

void CameraFrameProcessor::ProcessVideoFrame(const CameraImageBuffer& buffer)
{
    const auto camera = Camera();
    if (!camera || buffer.baseAddress == nullptr || buffer.height <= 0 || !camera->IsReady() ||
        !CMediaManager::IsChannelActiveInAnySession(kProcessorVideoChannel))
    {
        return;
    }
    const VideoFormat format = camera->GetCameraFormat();
    const std::size_t size = buffer.bytesPerRow * static_cast<std::size_t>(buffer.height);
    if (format.width != static_cast<std::uint32_t>(buffer.width) ||
        format.height != static_cast<std::uint32_t>(buffer.height) ||
        size > std::numeric_limits<std::uint32_t>::max())
    {
        return;
    }
    std::shared_ptr<CVideoFrame> frame;
    try
    {
        // Only read: the camera crops and converts into buffers of its own.
        frame = std::make_shared<CVideoFrame>(format, const_cast<std::uint8_t*>(buffer.baseAddress),
                                              static_cast<std::uint32_t>(size), false);
    }
    catch (const CVideoFormatException& error)
    {
        if (!m_saidMismatch.exchange(true))
        {
            klhelper::LogException(L"Camera: captured frame does not match the camera format",
                                   error);
        }
        return;
    }
    camera->OnCapturedFrame(frame);
}

}  // namespace klmultimedia
