#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
namespace klmultimedia
{
struct CameraImageBuffer
{                                   // one captured frame, valid during the call only
    std::uint32_t pixelFormat = 0;  // four-character code: 'yuvs', '2vuy', 'BGRA' (32BGRA)
    int width = 0, height = 0;
    std::size_t bytesPerRow = 0;
    const std::uint8_t* baseAddress = nullptr;  // bytesPerRow * height bytes
    std::uint64_t captureTimeMicroseconds = 0;
};
class ICameraFrameProcessing
{
public:
    virtual ~ICameraFrameProcessing() = default;
    virtual void UpdateVideoFormat(
        const CameraImageBuffer& buffer) = 0;  // every frame, before ProcessVideoFrame
    virtual void ProcessVideoFrame(const CameraImageBuffer& buffer) = 0;  // only while sending
};
}  // namespace klmultimedia
