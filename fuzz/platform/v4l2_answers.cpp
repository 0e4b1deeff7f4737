// What a video device's driver answers the camera reader: the structures of
// its capability, format and size lists, and the bytes of the pictures it
// fills (MJPEG from the camera's own encoder, YUYV). A description names a
// camera only with a bounded name and plausible sizes; a picture handed on
// lies wholly inside the buffer or the decoded picture.
#include <linux/videodev2.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/video/v4l2/V4l2Camera.h"
#include "platform/video/v4l2/V4l2Io.h"

namespace
{

// Every request is answered from the input: a byte that says whether it
// fails, then the structure's bytes.
class FuzzV4l2Io : public klplatform::V4l2Io
{
public:
    explicit FuzzV4l2Io(klfuzz::FuzzInput& input) : m_input(input) {}

    int Open(const std::string&) override { return 3; }
    void Close(int) override {}
    int Ioctl(int, unsigned long request, void* argument) override
    {
        if (m_input.Left() == 0 || (m_input.TakeByte() & 1) != 0)
        {
            return -22;
        }
        const std::vector<std::uint8_t> answer = m_input.TakeBytes(_IOC_SIZE(request));
        std::memcpy(argument, answer.data(), answer.size());
        return 0;
    }
    const std::uint8_t* Map(int, std::size_t, std::uint32_t) override { return nullptr; }
    void Unmap(const std::uint8_t*, std::size_t) override {}
    int WaitReadable(int, int) override { return 0; }

private:
    klfuzz::FuzzInput& m_input;
};

void DescribeFromAnswers(klfuzz::FuzzInput& input)
{
    FuzzV4l2Io io(input);
    const auto description = klplatform::DescribeV4l2Device(io, 3);
    if (!description)
    {
        return;
    }
    klfuzz::Require(description->name.size() <= sizeof(v4l2_capability::card));
    klfuzz::Require(description->busInfo.size() <= sizeof(v4l2_capability::bus_info));
    klfuzz::Require(!description->sizes.empty());
    for (const auto& size : description->sizes)
    {
        klfuzz::Require(size.pixelFormat == V4L2_PIX_FMT_MJPEG ||
                        size.pixelFormat == V4L2_PIX_FMT_YUYV);
        klfuzz::Require(size.width > 0 && size.width <= 8192 && size.height > 0 &&
                        size.height <= 8192);
    }
}

void ConvertPicture(klfuzz::FuzzInput& input)
{
    const std::uint8_t kind = input.TakeByte();
    const std::uint32_t format = (kind & 1) != 0 ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
    // Small sizes: the decoded picture is made at the size asked.
    const int width = static_cast<int>(input.TakeByte()) * 4 + (kind >> 6);
    const int height = static_cast<int>(input.TakeByte()) * 4;
    const std::size_t bytesPerLine = input.TakeUInt32() % (1u << 16);
    const std::vector<std::uint8_t> buffer = input.TakeRest();
    std::vector<std::uint8_t> scratch;
    klplatform::CameraFrame frame;
    if (!klplatform::ConvertV4l2Buffer(format, width, height, bytesPerLine, buffer.data(),
                                       buffer.size(), scratch, frame))
    {
        return;
    }
    klfuzz::Require(frame.width == width && frame.height == height);
    const std::uint8_t* begin = frame.data;
    const std::size_t rowBytes =
        static_cast<std::size_t>(width) * (format == V4L2_PIX_FMT_YUYV ? 2 : 4);
    const std::uint8_t* end = begin + frame.bytesPerRow * (height - 1) + rowBytes;
    const bool inBuffer = begin >= buffer.data() && end <= buffer.data() + buffer.size();
    const bool inScratch = begin >= scratch.data() && end <= scratch.data() + scratch.size();
    klfuzz::Require(format == V4L2_PIX_FMT_YUYV ? inBuffer : inScratch);
    // Every byte handed on can be read.
    std::uint32_t sum = 0;
    for (const std::uint8_t* at = begin; at < end; ++at)
    {
        sum += *at;
    }
    klfuzz::Require(sum <= 255u * static_cast<std::uint32_t>(end - begin));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    if ((input.TakeByte() & 1) == 0)
    {
        DescribeFromAnswers(input);
    }
    else
    {
        ConvertPicture(input);
    }
    return 0;
}
