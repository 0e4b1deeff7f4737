#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/video/CameraHardware.h"

namespace klplatform
{

class V4l2Io;

// One pixel format and size a device offers, in the driver's own codes
// (V4L2_PIX_FMT_MJPEG or V4L2_PIX_FMT_YUYV: the two the reader takes).
struct V4l2FrameSize
{
    std::uint32_t pixelFormat = 0;
    int width = 0;
    int height = 0;
};

bool operator==(const V4l2FrameSize& left, const V4l2FrameSize& right);

// What a capture node says of itself (VIDIOC_QUERYCAP, VIDIOC_ENUM_FMT,
// VIDIOC_ENUM_FRAMESIZES).
struct V4l2DeviceDescription
{
    std::string name;     // the card's name, as the user sees it
    std::string busInfo;  // where it is plugged in: stable across runs
    std::vector<V4l2FrameSize> sizes;
};

// The description of the node at `fd`; none for a node that cannot capture
// video by streaming (a metadata node, an output device) or that offers
// neither MJPEG nor YUYV at any size. Answers the driver gives are checked:
// names are bounded, counts and sizes limited.
std::optional<V4l2DeviceDescription> DescribeV4l2Device(V4l2Io& io, int fd);

// One captured buffer as the frame the camera stream hands on: YUYV as
// 'yuvs' where it lies (no copy), MJPEG decoded to 32BGRA into `scratch`.
// False for a buffer shorter than its picture, or a picture that does not
// decode at the size the driver set.
bool ConvertV4l2Buffer(std::uint32_t pixelFormat, int width, int height, std::size_t bytesPerLine,
                       const std::uint8_t* data, std::size_t bytes,
                       std::vector<std::uint8_t>& scratch, CameraFrame& frame);

// Capture from one node by memory-mapped streaming. The node stays the
// caller's; Stop (or destruction) gives the buffers back.
//
// Threads: one at a time; Next blocks at most its time-out.
class V4l2Capture
{
public:
    using FrameHandler = std::function<void(const CameraFrame& frame)>;

    V4l2Capture(V4l2Io& io, int fd);
    ~V4l2Capture();
    V4l2Capture(const V4l2Capture&) = delete;
    V4l2Capture& operator=(const V4l2Capture&) = delete;

    // Sets the format and the frame rate, maps the driver's buffers, queues
    // them and starts the stream: 0, or -errno (-EBUSY while another program
    // streams from the device, -EINVAL when the driver sets another format).
    int Start(std::uint32_t pixelFormat, int width, int height, int framesPerSecond);
    // Waits at most the time-out for the next buffer and hands it to the
    // handler: 1 when it did, 0 for none (the time-out, a buffer the driver
    // marked broken, a picture that does not decode), -errno when the device
    // failed (-ENODEV: unplugged).
    int Next(int timeoutMilliseconds, const FrameHandler& handler);
    void Stop();

    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    struct Mapping
    {
        const std::uint8_t* address = nullptr;
        std::size_t length = 0;
    };

    V4l2Io& m_io;
    const int m_fd;
    bool m_streaming = false;
    bool m_requested = false;  // the driver holds buffers for us
    std::uint32_t m_pixelFormat = 0;
    int m_width = 0;
    int m_height = 0;
    std::size_t m_bytesPerLine = 0;
    std::vector<Mapping> m_buffers;
    std::vector<std::uint8_t> m_scratch;
};

}  // namespace klplatform
