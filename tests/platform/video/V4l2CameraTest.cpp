/*
 * Checks how a V4L2 camera is described and captured, with RecordedV4l2Io in the driver's place. A
 * case scripts that object first (formats, sizes, frames or failures), passes it with kFd to
 * DescribeV4l2Device or V4l2Capture, and then reads back its call list and its count of mapped
 * buffers, so the order of driver calls is tested along with the results. The ffmpeg tool makes
 * the pictures and the reference decode; the two capture tests skip where it is not installed.
 */
#include "platform/video/v4l2/V4l2Camera.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/video/CameraTestPattern.h"
#include "platform/video/v4l2/V4l2Io.h"
#include "tests/platform/video/RecordedV4l2Io.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace klplatform
{
namespace
{

using kltest::RecordedFrame;
using kltest::RecordedV4l2Io;
constexpr int kFd = RecordedV4l2Io::kFd;

// A picture of ffmpeg's test source in the form `format` names to ffmpeg:
// "mjpeg" (one JPEG as a camera sends it), "yuyv422" or "bgra" (raw).
std::vector<std::uint8_t> FfmpegPicture(const kltest::TempDir& dir, const std::string& format,
                                        int width, int height)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Format and size are both part of the file name, so pictures made in one directory do not
    // overwrite each other: mjpeg320x240.out and mjpeg160x120.out lie side by side.
    const std::string file = dir.File(format + size + ".out");
    // testsrc has no end of its own; -frames:v 1 is what makes ffmpeg stop after one picture.
    std::vector<std::string> command = {
        "ffmpeg",    "-loglevel", "error", "-y",
        "-f",        "lavfi",     "-i",    "testsrc=size=" + size + ":rate=1",
        "-frames:v", "1"};
    if (format == "mjpeg")
    {
        command.insert(command.end(), {"-f", "mjpeg", "-pix_fmt", "yuvj422p", "-q:v", "3"});
    }
    else
    {
        command.insert(command.end(), {"-f", "rawvideo", "-pix_fmt", format});
    }
    command.push_back(file);
    // A fatal ASSERT cannot stand in a function that returns a value, so a failed run is only
    // recorded and the file is still read.
    EXPECT_EQ(0, kltest::RunProcess(command).exitStatus) << format;
    return kltest::ReadFile(file);
}

// ffmpeg's own decode of a JPEG to BGRA: the picture the reader must give.
std::vector<std::uint8_t> FfmpegDecoded(const kltest::TempDir& dir,
                                        const std::vector<std::uint8_t>& jpeg)
{
    const std::string in = dir.File("decode.jpg");
    const std::string out = dir.File("decode.bgra");
    kltest::WriteFile(in, jpeg);
    EXPECT_EQ(0, kltest::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-i", in, "-f",
                                     "rawvideo", "-pix_fmt", "bgra", out})
                     .exitStatus);
    return kltest::ReadFile(out);
}

// Averages the absolute difference of the colour bytes of two BGRA pictures. The length comes from
// b alone, so a must point to at least b.size() bytes, with no padding between its rows. One pixel
// of 10, 20, 30, 255 against 13, 20, 33, 0 gives (3 + 0 + 3) / 3 = 2.
double MeanDifference(const std::uint8_t* a, const std::vector<std::uint8_t>& b)
{
    double sum = 0;
    std::size_t counted = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
    {
        if (i % 4 != 3)  // alpha
        {
            sum += std::abs(int(a[i]) - int(b[i]));
            ++counted;
        }
    }
    // With an empty b the division would be 0 / 0; the huge value makes a comparison with nothing
    // fail the caller's limit.
    return counted ? sum / counted : 1e9;
}

// The nodes a machine shows: a camera's capture node lists its MJPEG and
// YUYV sizes (not its H.264 ones), its metadata sibling and a node that
// streams nothing are no cameras, a range gives the usual sizes on its
// steps, a card name filling its field is taken whole and no further, and a
// driver whose list never ends is read only so far.
TEST(V4l2CameraTest, ADeviceIsDescribedFromTheDriversAnswers)
{
    using Sizes = std::vector<V4l2FrameSize>;
    struct Case
    {
        const char* name;
        void (*prepare)(RecordedV4l2Io& io);
        bool camera;
        std::string card;
        Sizes sizes;
    };
    const auto camera = [](RecordedV4l2Io& io)
    {
        io.formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_H264, V4L2_PIX_FMT_MJPEG};
        io.sizes[V4L2_PIX_FMT_YUYV] = {RecordedV4l2Io::Discrete(640, 480),
                                       RecordedV4l2Io::Discrete(320, 240)};
        io.sizes[V4L2_PIX_FMT_H264] = {RecordedV4l2Io::Discrete(1920, 1080)};
        // Only 1280 by 720 is expected from these three: a size with a zero side and one of 100000
        // by 100000 are left out of the description.
        io.sizes[V4L2_PIX_FMT_MJPEG] = {RecordedV4l2Io::Discrete(1280, 720),
                                        RecordedV4l2Io::Discrete(0, 480),
                                        RecordedV4l2Io::Discrete(100000, 100000)};
    };
    const Case cases[] = {
        {"a camera", camera, true, "USB Camera",
         Sizes{{V4L2_PIX_FMT_YUYV, 640, 480},
               {V4L2_PIX_FMT_YUYV, 320, 240},
               {V4L2_PIX_FMT_MJPEG, 1280, 720}}},
        {"its metadata node",
         [](RecordedV4l2Io& io)
         {
             io.formats = {V4L2_PIX_FMT_YUYV};
             io.sizes[V4L2_PIX_FMT_YUYV] = {RecordedV4l2Io::Discrete(640, 480)};
             // The bits are replaced as a whole, so video capture is gone while the format and
             // size lists still look like a camera's.
             io.capability.device_caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
         },
         false,
         "",
         {}},
        {"a node that reads but does not stream",
         [](RecordedV4l2Io& io)
         {
             io.formats = {V4L2_PIX_FMT_YUYV};
             io.sizes[V4L2_PIX_FMT_YUYV] = {RecordedV4l2Io::Discrete(640, 480)};
             io.capability.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE;
         },
         false,
         "",
         {}},
        {"H.264 only",
         [](RecordedV4l2Io& io)
         {
             io.formats = {V4L2_PIX_FMT_H264};
             io.sizes[V4L2_PIX_FMT_H264] = {RecordedV4l2Io::Discrete(640, 480)};
         },
         false,
         "",
         {}},
        {"a stepwise range",
         [](RecordedV4l2Io& io)
         {
             io.formats = {V4L2_PIX_FMT_YUYV};
             v4l2_frmsizeenum range{};
             range.type = V4L2_FRMSIZE_TYPE_STEPWISE;
             // Minimum, maximum and step, first for the width and then for the height. 640 by 480
             // lies on the grid because 160 + 3 * 160 = 640 and 120 + 3 * 120 = 480; 1280 by 720
             // is the upper end of both.
             range.stepwise = {160, 1280, 160, 120, 720, 120};
             io.sizes[V4L2_PIX_FMT_YUYV] = {range};
         },
         true, "USB Camera",
         Sizes{{V4L2_PIX_FMT_YUYV, 320, 240},
               {V4L2_PIX_FMT_YUYV, 640, 480},
               {V4L2_PIX_FMT_YUYV, 1280, 720}}},
        {"a name that fills its field",
         [](RecordedV4l2Io& io)
         {
             // Leaves no closing zero byte. bus_info follows card in the struct, so a read up to
             // the next zero would run on into the bus name.
             std::memset(io.capability.card, 'C', sizeof io.capability.card);
             io.formats = {V4L2_PIX_FMT_MJPEG};
             io.sizes[V4L2_PIX_FMT_MJPEG] = {RecordedV4l2Io::Discrete(640, 480)};
         },
         true, std::string(sizeof(v4l2_capability::card), 'C'),
         Sizes{{V4L2_PIX_FMT_MJPEG, 640, 480}}},
        {"a list that never ends",
         [](RecordedV4l2Io& io)
         {
             io.formats.assign(1000, V4L2_PIX_FMT_YUYV);
             io.sizes[V4L2_PIX_FMT_YUYV].assign(1000, RecordedV4l2Io::Discrete(640, 480));
         },
         true, "USB Camera", Sizes{{V4L2_PIX_FMT_YUYV, 640, 480}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordedV4l2Io io;
        c.prepare(io);
        const auto description = DescribeV4l2Device(io, kFd);
        ASSERT_EQ(c.camera, description.has_value());
        if (description)
        {
            EXPECT_EQ(c.card, description->name);
            EXPECT_EQ("usb-0000:00:14.0-2", description->busInfo);
            EXPECT_EQ(c.sizes, description->sizes);
        }
        // The limit is 4162 calls, where asking for every entry of the endless case would take
        // over a million. That case also expects its equal entries to come down to one size.
        EXPECT_LE(io.calls.size(), 2u + 64u * 65u);
    }
}

// A capture started on the driver's buffers hands on ffmpeg's pictures as
// the driver filled them: YUYV as 'yuvs' where it lies, MJPEG decoded as
// ffmpeg decodes it; each buffer goes back to the driver, and the stop
// gives them all back.
TEST(V4l2CameraTest, CapturedFfmpegPicturesArriveAsTheyWereMade)
{
    if (!kltest::ToolAvailable("ffmpeg"))
    {
        GTEST_SKIP() << "no ffmpeg";
    }
    kltest::TempDir dir;
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    const auto yuyv = FfmpegPicture(dir, "yuyv422", kWidth, kHeight);
    const auto jpeg = FfmpegPicture(dir, "mjpeg", kWidth, kHeight);
    // YUYV takes two bytes a pixel, 320 * 240 * 2 = 153600, and BGRA four, 307200. ASSERT ends the
    // test before a short or empty reference is used; memcmp with a length of zero would report a
    // match.
    ASSERT_EQ(std::size_t{kWidth * kHeight * 2}, yuyv.size());
    const auto decoded = FfmpegDecoded(dir, jpeg);
    ASSERT_EQ(std::size_t{kWidth * kHeight * 4}, decoded.size());

    for (const std::uint32_t format : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG})
    {
        SCOPED_TRACE(format == V4L2_PIX_FMT_YUYV ? "YUYV" : "MJPEG");
        RecordedV4l2Io io;
        const auto& picture = format == V4L2_PIX_FMT_YUYV ? yuyv : jpeg;
        // The last two numbers are the frame number and the buffer index. The buffers come back as
        // 2 and then 0, so the capture must go by the index it is given, and the gap between 41
        // and 43 must reach the handler unchanged.
        io.frames = {{picture, 0, 41, 2}, {picture, 0, 43, 0}};
        V4l2Capture capture(io, kFd);
        ASSERT_EQ(0, capture.Start(format, kWidth, kHeight, 15));
        EXPECT_EQ(4u, io.mapped);
        // Each buffer is queried and queued in turn, and STREAMON comes only after all four are
        // with the driver, so there is somewhere to put the first picture.
        EXPECT_EQ(
            (std::vector<std::string>{"S_FMT", "S_PARM", "REQBUFS", "QUERYBUF", "QBUF", "QUERYBUF",
                                      "QBUF", "QUERYBUF", "QBUF", "QUERYBUF", "QBUF", "STREAMON"}),
            io.calls);
        std::vector<std::uint64_t> numbers;
        for (int i = 0; i < 2; ++i)
        {
            io.calls.clear();
            const int got = capture.Next(
                100,
                [&](const CameraFrame& frame)
                {
                    numbers.push_back(frame.frameNumber);
                    EXPECT_EQ(kWidth, frame.width);
                    EXPECT_EQ(kHeight, frame.height);
                    EXPECT_EQ(12345678u, frame.captureTimeMicroseconds);
                    if (format == V4L2_PIX_FMT_YUYV)
                    {
                        EXPECT_EQ(kCameraPixelFormatYuvs, frame.pixelFormat);
                        EXPECT_EQ(0, std::memcmp(frame.data, yuyv.data(), yuyv.size()));
                    }
                    else
                    {
                        EXPECT_EQ(kCameraPixelFormatBgra, frame.pixelFormat);
                        EXPECT_EQ(std::size_t{kWidth * 4}, frame.bytesPerRow);
                        // JPEG decoders may round differently, so a mean difference below 2 is
                        // allowed here, while YUYV needs no decoding and has to match byte for
                        // byte.
                        EXPECT_LT(MeanDifference(frame.data, decoded), 2.0);
                    }
                });
            EXPECT_EQ(1, got);
            EXPECT_EQ((std::vector<std::string>{"DQBUF", "QBUF"}), io.calls);
        }
        EXPECT_EQ((std::vector<std::uint64_t>{41, 43}), numbers);
        io.calls.clear();
        capture.Stop();
        EXPECT_EQ((std::vector<std::string>{"STREAMOFF", "REQBUFS"}), io.calls);
        EXPECT_EQ(0u, io.mapped);
    }
}

// What goes wrong at a camera: another program streams from it, the driver
// sets another format, a buffer arrives broken, cut short or of another
// size, the camera is unplugged, the driver names a buffer it never had.
// A start that fails holds nothing of the driver's; a picture that cannot be
// shown is skipped and its buffer still goes back.
TEST(V4l2CameraTest, FailuresAreSaidAndNothingIsHeld)
{
    if (!kltest::ToolAvailable("ffmpeg"))
    {
        GTEST_SKIP() << "no ffmpeg";
    }
    kltest::TempDir dir;
    const auto jpeg = FfmpegPicture(dir, "mjpeg", 320, 240);
    const auto other = FfmpegPicture(dir, "mjpeg", 160, 120);

    struct StartCase
    {
        const char* name;
        void (*prepare)(RecordedV4l2Io& io);
        int answer;
    };
    // Two of these involve no failing call: the driver accepts S_FMT but sets another format,
    // which gives -EINVAL, or grants zero buffers, which gives -ENOMEM. STREAMON fails when the
    // buffers are already queued, so that case shows Start undoing its earlier steps.
    const StartCase starts[] = {
        {"another program streams", [](RecordedV4l2Io& io) { io.failures[VIDIOC_REQBUFS] = EBUSY; },
         -EBUSY},
        {"the format is taken", [](RecordedV4l2Io& io) { io.failures[VIDIOC_S_FMT] = EBUSY; },
         -EBUSY},
        {"another format is set",
         [](RecordedV4l2Io& io) { io.setsPixelFormat = V4L2_PIX_FMT_H264; }, -EINVAL},
        {"no buffers", [](RecordedV4l2Io& io) { io.bufferCount = 0; }, -ENOMEM},
        {"the stream does not start",
         [](RecordedV4l2Io& io) { io.failures[VIDIOC_STREAMON] = EIO; }, -EIO},
    };
    for (const StartCase& c : starts)
    {
        SCOPED_TRACE(c.name);
        RecordedV4l2Io io;
        c.prepare(io);
        V4l2Capture capture(io, kFd);
        EXPECT_EQ(c.answer, capture.Start(V4L2_PIX_FMT_MJPEG, 320, 240, 15));
        // Checked while capture still exists, so Start itself has to unmap; the destructor cannot
        // be what brings the count to zero.
        EXPECT_EQ(0u, io.mapped);
    }

    struct FrameCase
    {
        const char* name;
        RecordedFrame frame;
        int waitAnswer;
        int answer;
        std::vector<std::string> calls;
    };
    const std::vector<std::uint8_t> half(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    // The first four answer 0 like a wait that ran out, but DQBUF and QBUF show the buffer taken
    // and returned; without the QBUF, bad pictures would use up the driver's buffers. Index 9 lies
    // beyond the buffers in use, so Next fails and queues nothing. When the wait gives 0 or
    // -ENODEV, not even DQBUF is called.
    const FrameCase frames[] = {
        {"a broken buffer", {jpeg, V4L2_BUF_FLAG_ERROR, 1, 0}, 1, 0, {"DQBUF", "QBUF"}},
        {"a picture cut short", {half, 0, 1, 0}, 1, 0, {"DQBUF", "QBUF"}},
        {"a picture of another size", {other, 0, 1, 0}, 1, 0, {"DQBUF", "QBUF"}},
        {"bytes that are no picture",
         {std::vector<std::uint8_t>(5000, 0xff), 0, 1, 0},
         1,
         0,
         {"DQBUF", "QBUF"}},
        {"a buffer it never had", {jpeg, 0, 1, 9}, 1, -EINVAL, {"DQBUF"}},
        {"nothing in time", {jpeg, 0, 1, 0}, 0, 0, {}},
        {"unplugged", {jpeg, 0, 1, 0}, -ENODEV, -ENODEV, {}},
    };
    for (const FrameCase& c : frames)
    {
        SCOPED_TRACE(c.name);
        RecordedV4l2Io io;
        io.frames = {c.frame};
        io.waitAnswer = c.waitAnswer;
        V4l2Capture capture(io, kFd);
        ASSERT_EQ(0, capture.Start(V4L2_PIX_FMT_MJPEG, 320, 240, 15));
        io.calls.clear();
        bool handed = false;
        EXPECT_EQ(c.answer, capture.Next(100, [&](const CameraFrame&) { handed = true; }));
        EXPECT_FALSE(handed);
        EXPECT_EQ(c.calls, io.calls);
    }
}

}  // namespace
}  // namespace klplatform
