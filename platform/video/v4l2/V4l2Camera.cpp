/*
 * Talks to a Linux video node through V4L2 ioctls, to learn what it offers and to stream pictures
 * from it. DescribeV4l2Device walks the driver's formats and gathers the sizes of the two that
 * ConvertV4l2Buffer can turn into frames. V4l2Capture::Start settles a format, then maps and
 * queues the driver's buffers; Next takes one filled buffer, converts it, calls the handler and
 * queues it again. Stop undoes as much of Start as was reached, so Start's failures, a restart and
 * the destructor share it.
 */
#include "platform/video/v4l2/V4l2Camera.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/video/CameraTestPattern.h"
#include "platform/video/v4l2/MjpegPicture.h"
#include "platform/video/v4l2/V4l2Io.h"

namespace klplatform
{

namespace
{

// A driver that never ends a list is read no further.
constexpr std::uint32_t kMaxListedEntries = 64;
// Larger pictures than this are no camera's: refused as nonsense.
constexpr int kMaxSide = 8192;
// Enough buffers for the driver to fill one while we read another and one
// waits, without holding much memory.
constexpr std::uint32_t kCaptureBuffers = 4;
// The sizes offered from a stepwise or continuous range, where they fit.
constexpr V4l2FrameSize kRangeSizes[] = {
    {0, 320, 240}, {0, 640, 480}, {0, 1280, 720}, {0, 1920, 1080}};

// The V4L2 name fields are fixed arrays. With no zero inside, memchr gives null and the whole
// capacity is taken: a 32-byte card name without a terminator becomes 32 characters, and nothing
// beyond the field is read.
std::string BoundedText(const std::uint8_t* text, std::size_t capacity)
{
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(text, 0, capacity));
    return std::string(reinterpret_cast<const char*>(text),
                       end ? static_cast<std::size_t>(end - text) : capacity);
}

bool TakenFormat(std::uint32_t pixelFormat)
{
    return pixelFormat == V4L2_PIX_FMT_MJPEG || pixelFormat == V4L2_PIX_FMT_YUYV;
}

// Zero is refused as well as too much. The sides are unsigned here, so a negative int cast by
// ConvertV4l2Buffer turns into a huge number and fails the upper limit; sides that pass also fit
// an int.
bool PlausibleSize(std::uint32_t width, std::uint32_t height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

// Keeps each size once and in the order found, which matters: ChooseFormat may fall back to the
// first size offered for a format.
void AddSize(std::vector<V4l2FrameSize>& sizes, V4l2FrameSize size)
{
    if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
    {
        sizes.push_back(size);
    }
}

void ListSizes(V4l2Io& io, int fd, std::uint32_t pixelFormat, std::vector<V4l2FrameSize>& sizes)
{
    for (std::uint32_t index = 0; index < kMaxListedEntries; ++index)
    {
        v4l2_frmsizeenum entry{};
        entry.index = index;
        entry.pixel_format = pixelFormat;
        // Any failure ends the list, since a driver answers an index past its last entry with an
        // error. Sizes already added stay.
        if (io.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &entry) != 0)
        {
            return;
        }
        if (entry.type == V4L2_FRMSIZE_TYPE_DISCRETE)
        {
            if (PlausibleSize(entry.discrete.width, entry.discrete.height))
            {
                AddSize(sizes, {pixelFormat, static_cast<int>(entry.discrete.width),
                                static_cast<int>(entry.discrete.height)});
            }
            continue;
        }
        // A range is one answer (index 0): the usual sizes within it and
        // on its steps, and its largest.
        const auto& range = entry.stepwise;
        // A step of 0 would divide by zero in the remainders below, so it counts as 1.
        const std::uint32_t stepX = std::max<std::uint32_t>(range.step_width, 1);
        const std::uint32_t stepY = std::max<std::uint32_t>(range.step_height, 1);
        for (V4l2FrameSize size : kRangeSizes)
        {
            const auto width = static_cast<std::uint32_t>(size.width);
            const auto height = static_cast<std::uint32_t>(size.height);
            // Steps count from the minimum, not from zero. With heights from 120 in steps of 16,
            // 240 is left out, because 240 - 120 = 120 leaves 8 over; from 112 it would fit, as
            // 128 is 8 steps.
            if (width >= range.min_width && width <= range.max_width &&
                height >= range.min_height && height <= range.max_height &&
                (width - range.min_width) % stepX == 0 && (height - range.min_height) % stepY == 0)
            {
                size.pixelFormat = pixelFormat;
                AddSize(sizes, size);
            }
        }
        if (PlausibleSize(range.max_width, range.max_height))
        {
            AddSize(sizes, {pixelFormat, static_cast<int>(range.max_width),
                            static_cast<int>(range.max_height)});
        }
        return;
    }
}

}  // namespace

bool operator==(const V4l2FrameSize& left, const V4l2FrameSize& right)
{
    return left.pixelFormat == right.pixelFormat && left.width == right.width &&
           left.height == right.height;
}

std::optional<V4l2DeviceDescription> DescribeV4l2Device(V4l2Io& io, int fd)
{
    v4l2_capability capability{};
    if (io.Ioctl(fd, VIDIOC_QUERYCAP, &capability) != 0)
    {
        return std::nullopt;
    }
    // A driver that serves several nodes says what this one does.
    const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                   ? capability.device_caps
                                   : capability.capabilities;
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0)
    {
        return std::nullopt;
    }
    V4l2DeviceDescription description;
    description.name = BoundedText(capability.card, sizeof capability.card);
    description.busInfo = BoundedText(capability.bus_info, sizeof capability.bus_info);
    for (std::uint32_t index = 0; index < kMaxListedEntries; ++index)
    {
        v4l2_fmtdesc format{};
        format.index = index;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.Ioctl(fd, VIDIOC_ENUM_FMT, &format) != 0)
        {
            break;
        }
        if (TakenFormat(format.pixelformat))
        {
            ListSizes(io, fd, format.pixelformat, description.sizes);
        }
    }
    if (description.sizes.empty())
    {
        return std::nullopt;
    }
    return description;
}

bool ConvertV4l2Buffer(std::uint32_t pixelFormat, int width, int height, std::size_t bytesPerLine,
                       const std::uint8_t* data, std::size_t bytes,
                       std::vector<std::uint8_t>& scratch, CameraFrame& frame)
{
    if (!data ||
        !PlausibleSize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)))
    {
        return false;
    }
    frame.width = width;
    frame.height = height;
    if (pixelFormat == V4L2_PIX_FMT_YUYV)
    {
        // Two bytes a pixel, in pairs; the driver may pad its lines.
        const auto rowBytes = static_cast<std::size_t>(width) * 2;
        // Pixels share their colour in pairs, so an odd width is refused. The last line need not
        // carry its padding: at 640×480 with 1344 bytes a line, 479 × 1344 + 1280 = 645056 bytes
        // are enough.
        if (width % 2 != 0 || bytesPerLine < rowBytes ||
            bytes < bytesPerLine * static_cast<std::size_t>(height - 1) + rowBytes)
        {
            return false;
        }
        frame.pixelFormat = kCameraPixelFormatYuvs;
        frame.bytesPerRow = bytesPerLine;
        frame.data = data;
        return true;
    }
    if (pixelFormat != V4L2_PIX_FMT_MJPEG)
    {
        return false;
    }
    if (!DecodeMjpegPicture(data, bytes, width, height, scratch))
    {
        return false;
    }
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    frame.pixelFormat = kCameraPixelFormatBgra;
    frame.bytesPerRow = rowBytes;
    // Taken after decoding, since filling scratch may move its storage. The next picture decoded
    // into the same vector overwrites this one.
    frame.data = scratch.data();
    return true;
}

V4l2Capture::V4l2Capture(V4l2Io& io, int fd) : m_io(io), m_fd(fd) {}

V4l2Capture::~V4l2Capture()
{
    Stop();
}

int V4l2Capture::Start(std::uint32_t pixelFormat, int width, int height, int framesPerSecond)
{
    // A restart lets go of the old buffers first: drivers refuse a new format with -EBUSY while
    // buffers are allocated.
    Stop();
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<std::uint32_t>(width);
    format.fmt.pix.height = static_cast<std::uint32_t>(height);
    format.fmt.pix.pixelformat = pixelFormat;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (const int failed = m_io.Ioctl(m_fd, VIDIOC_S_FMT, &format))
    {
        return failed;
    }
    // The driver answers what it set, which may be another size.
    if (format.fmt.pix.pixelformat != pixelFormat ||
        !PlausibleSize(format.fmt.pix.width, format.fmt.pix.height))
    {
        return -EINVAL;
    }
    // From here on the driver's own figures count: asked for 1000×700 it may set 960×720, and Next
    // then converts by 960×720.
    m_pixelFormat = pixelFormat;
    m_width = static_cast<int>(format.fmt.pix.width);
    m_height = static_cast<int>(format.fmt.pix.height);
    m_bytesPerLine = format.fmt.pix.bytesperline;
    if (framesPerSecond > 0)
    {
        // A driver without frame-rate control keeps its own: not a failure.
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // V4L2 takes the time between frames, not the rate: 15 frames a second is 1/15 of a
        // second.
        parameters.parm.capture.timeperframe.numerator = 1;
        parameters.parm.capture.timeperframe.denominator =
            static_cast<std::uint32_t>(framesPerSecond);
        m_io.Ioctl(m_fd, VIDIOC_S_PARM, &parameters);
    }
    v4l2_requestbuffers request{};
    request.count = kCaptureBuffers;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (const int failed = m_io.Ioctl(m_fd, VIDIOC_REQBUFS, &request))
    {
        return failed;
    }
    // Set before the count is looked at, so that Stop hands the buffers back on each failure from
    // here on.
    m_requested = true;
    if (request.count == 0 || request.count > kMaxListedEntries)
    {
        Stop();
        return -ENOMEM;
    }
    // Entries start with a null address, by which Stop knows the ones not mapped yet when the loop
    // fails halfway.
    m_buffers.resize(request.count);
    for (std::uint32_t index = 0; index < request.count; ++index)
    {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (const int failed = m_io.Ioctl(m_fd, VIDIOC_QUERYBUF, &buffer))
        {
            Stop();
            return failed;
        }
        const std::uint8_t* address = m_io.Map(m_fd, buffer.length, buffer.m.offset);
        if (!address)
        {
            Stop();
            return -ENOMEM;
        }
        // Recorded before queueing, so that a refused VIDIOC_QBUF still gets this mapping undone.
        m_buffers[index] = {address, buffer.length};
        if (const int failed = m_io.Ioctl(m_fd, VIDIOC_QBUF, &buffer))
        {
            Stop();
            return failed;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int failed = m_io.Ioctl(m_fd, VIDIOC_STREAMON, &type))
    {
        Stop();
        return failed;
    }
    m_streaming = true;
    return 0;
}

// Takes one buffer out of the driver's queue, lends it to the handler and puts it back. The
// frame's data lies in the mapping or in m_scratch, so a handler that needs the picture after it
// returns must copy it.
int V4l2Capture::Next(int timeoutMilliseconds, const FrameHandler& handler)
{
    if (!m_streaming)
    {
        return -EINVAL;
    }
    const int ready = m_io.WaitReadable(m_fd, timeoutMilliseconds);
    if (ready <= 0)
    {
        return ready;
    }
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (const int failed = m_io.Ioctl(m_fd, VIDIOC_DQBUF, &buffer))
    {
        return failed == -EAGAIN ? 0 : failed;
    }
    if (buffer.index >= m_buffers.size())
    {
        return -EINVAL;
    }
    const Mapping& mapping = m_buffers[buffer.index];
    int delivered = 0;
    CameraFrame frame;
    // A broken or undecodable picture skips the handler but not the queueing below; otherwise each
    // would cost a buffer until the driver had none left to fill. bytesused is cut to the
    // mapping's length, so conversion is never told of more bytes than are mapped.
    if ((buffer.flags & V4L2_BUF_FLAG_ERROR) == 0 &&
        ConvertV4l2Buffer(m_pixelFormat, m_width, m_height, m_bytesPerLine, mapping.address,
                          std::min<std::size_t>(buffer.bytesused, mapping.length), m_scratch,
                          frame))
    {
        frame.frameNumber = buffer.sequence;
        // Seconds and microseconds in one number: 12 s and 345678 µs give 12345678.
        frame.captureTimeMicroseconds =
            static_cast<std::uint64_t>(buffer.timestamp.tv_sec) * 1000000u +
            static_cast<std::uint64_t>(buffer.timestamp.tv_usec);
        handler(frame);
        delivered = 1;
    }
    // Back to the driver, to be filled again.
    if (const int failed = m_io.Ioctl(m_fd, VIDIOC_QBUF, &buffer))
    {
        return failed;
    }
    return delivered;
}

// May be called at any stage and again: the two flags and the list of mappings tell what is left
// to undo. The order is that of Start backwards: the stream ends before its memory is unmapped,
// and the buffers are released last.
void V4l2Capture::Stop()
{
    if (m_streaming)
    {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        m_io.Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
        m_streaming = false;
    }
    for (const Mapping& mapping : m_buffers)
    {
        if (mapping.address)
        {
            m_io.Unmap(mapping.address, mapping.length);
        }
    }
    m_buffers.clear();
    if (m_requested)
    {
        // Frees the driver's buffers, so that another program may stream.
        v4l2_requestbuffers request{};
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        m_io.Ioctl(m_fd, VIDIOC_REQBUFS, &request);
        m_requested = false;
    }
}

}  // namespace klplatform
