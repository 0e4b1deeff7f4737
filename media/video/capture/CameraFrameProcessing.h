#pragma once

#include <cstddef>
#include <cstdint>

namespace klmultimedia
{

// One captured frame, valid during the call only.
struct CameraImageBuffer
{
    std::uint32_t pixelFormat = 0;  // four-character code: 'yuvs', '2vuy', 'BGRA' (32BGRA)
    int width = 0, height = 0;
    std::size_t bytesPerRow = 0;
    const std::uint8_t* baseAddress = nullptr;  // bytesPerRow * height bytes
    std::uint64_t captureTimeMicroseconds = 0;
};

// What CameraCapture hands each captured frame to. Both calls run on the
// camera's delivery thread, one frame at a time; they must not block (a
// frame that meets a busy lock is skipped) and must not start, stop or
// destroy the capture.
class ICameraFrameProcessing
{
public:
    virtual ~ICameraFrameProcessing() = default;
    // Every frame, before ProcessVideoFrame.
    virtual void UpdateVideoFormat(const CameraImageBuffer& buffer) = 0;
    // Only while sending.
    virtual void ProcessVideoFrame(const CameraImageBuffer& buffer) = 0;
};

}  // namespace klmultimedia
