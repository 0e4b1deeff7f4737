/*
 * Drives the simulated camera through its whole life: listing and plugging, opening, configuring,
 * starting, delivering pictures and stopping. Most stream tests use stepped pacing, where Step and
 * StepAt deliver pictures at moments the test picks, so frame numbers and bytes can be checked
 * exactly. The last two leave the stream on its own clock, where the handler runs on another
 * thread and what it shares with the test needs a lock or an atomic. Delivered bytes are compared
 * with the pattern rendered directly or with ffmpeg's conversion.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/CameraTestPattern.h"
#include "platform/video/HeadlessCameraHardware.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

using klplatform::CameraDeviceInfo;
using klplatform::CameraFrame;
using klplatform::CameraHardware;
using klplatform::CameraTestPattern;
using klplatform::HeadlessCameraHardware;
using klplatform::HeadlessCameraStream;

constexpr const char* kCameraStandinId = HeadlessCameraHardware::kCameraUniqueId;

struct CameraNotice
{
    CameraHardware::Change change;
    std::string uniqueId;
};

// Opens a stream whose pictures come only when the test asks for them; the pacing is set before
// the stream exists. The cast gives access to Step and StepAt, which the general stream type
// returned by Open lacks, and release hands the ownership over to the new pointer. When opening
// fails, the check is recorded and the caller gets null.
std::unique_ptr<HeadlessCameraStream> OpenSteppedCamera(
    HeadlessCameraHardware& hardware, const std::string& uniqueId = kCameraStandinId)
{
    hardware.SetPacing(HeadlessCameraHardware::Pacing::Stepped);
    int error = -1;
    // Starting from -1 shows that Open itself writes the 0 on success.
    auto stream = hardware.Open(uniqueId, &error);
    EXPECT_EQ(error, 0);
    return std::unique_ptr<HeadlessCameraStream>(
        static_cast<HeadlessCameraStream*>(stream.release()));
}

// What a frame handler saw: one copy of each picture.
struct ReceivedCameraFrames
{
    std::vector<CameraFrame> frames;
    std::vector<std::vector<std::uint8_t>> pictures;

    // The handler keeps a pointer to this object, which must therefore stay in place while the
    // stream can deliver. It takes no lock and so suits stepped streams only.
    klplatform::CameraStream::FrameHandler Handler()
    {
        return [this](const CameraFrame& frame)
        {
            frames.push_back(frame);
            // The frame copied above holds only a pointer to the pixels. The tests look at the
            // bytes after the handler has returned, so these are copied out here.
            pictures.emplace_back(frame.data, frame.data + frame.bytesPerRow * frame.height);
        };
    }
};

TEST(HeadlessCameraHardwareTest, ListsTheStandinAndReportsCamerasPluggedInAndOut)
{
    HeadlessCameraHardware hardware;
    ASSERT_EQ(hardware.Devices().size(), 1U);
    EXPECT_EQ(hardware.DefaultDevice()->uniqueId, kCameraStandinId);
    EXPECT_EQ(hardware.DeviceWithUniqueId(kCameraStandinId)->name,
              HeadlessCameraHardware::kCameraName);
    EXPECT_FALSE(hardware.DeviceWithUniqueId("no-such-camera").has_value());

    std::vector<CameraNotice> notices;
    const auto token = hardware.AddListener(
        [&](CameraHardware::Change change, const CameraDeviceInfo& device) {
            notices.push_back({change, device.uniqueId});
        });

    // A device without video is listed but never the default.
    hardware.Unplug(kCameraStandinId);
    hardware.PlugIn({"kl-microphone-only", "Microphone", false});
    EXPECT_FALSE(hardware.DefaultDevice().has_value());
    hardware.PlugIn({"kl-second-camera", "Second", true});
    EXPECT_EQ(hardware.DefaultDevice()->uniqueId, "kl-second-camera");
    // An id that is not plugged in causes no notice, as the expected list shows.
    hardware.Unplug("not-plugged");
    // Restoring is reported like real plugging: the two added devices go first, in the order they
    // came, and then the built-in camera returns.
    hardware.Restore();
    hardware.RemoveListener(token);
    // The listener is gone by now, so this unplugging must not appear as a seventh notice.
    hardware.Unplug(kCameraStandinId);

    const std::vector<std::pair<CameraHardware::Change, std::string>> expected = {
        {CameraHardware::Change::Disconnected, kCameraStandinId},
        {CameraHardware::Change::Connected, "kl-microphone-only"},
        {CameraHardware::Change::Connected, "kl-second-camera"},
        {CameraHardware::Change::Disconnected, "kl-microphone-only"},
        {CameraHardware::Change::Disconnected, "kl-second-camera"},
        {CameraHardware::Change::Connected, kCameraStandinId},
    };
    // Stops the test on a wrong count, since the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(notices.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(notices[i].change, expected[i].first);
        EXPECT_EQ(notices[i].uniqueId, expected[i].second);
    }
}

TEST(HeadlessCameraHardwareTest, OneOpenerAtATimeAndOpeningFailuresCarryTheirCodes)
{
    HeadlessCameraHardware hardware;
    EXPECT_FALSE(hardware.IsInUse(kCameraStandinId));
    int error = -1;
    auto first = hardware.Open(kCameraStandinId, &error);
    ASSERT_TRUE(first);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(hardware.IsInUse(kCameraStandinId));
    EXPECT_EQ(hardware.Open(kCameraStandinId, &error), nullptr);
    EXPECT_EQ(error, EBUSY);
    // Destroying the stream is what gives the camera back; there is no separate close.
    first.reset();
    EXPECT_FALSE(hardware.IsInUse(kCameraStandinId));

    struct OpenCase
    {
        const char* name;
        void (*arrange)(HeadlessCameraHardware&);
        int error;
    };
    const OpenCase cases[] = {
        {"held by another program",
         [](HeadlessCameraHardware& h) { h.SetInUseByAnotherProgram(kCameraStandinId, true); },
         EBUSY},
        {"unplugged", [](HeadlessCameraHardware& h) { h.Unplug(kCameraStandinId); }, ENODEV},
        {"no video",
         [](HeadlessCameraHardware& h) {
             // Plugging in a known id replaces its entry, so the same camera is now one without
             // video and opening it fails as if it were absent.
             h.PlugIn({kCameraStandinId, "Audio", false});
         },
         ENODEV},
        {"device failure",
         [](HeadlessCameraHardware& h) { h.SetOpenFailure(kCameraStandinId, EIO); }, EIO},
    };
    for (const OpenCase& openCase : cases)
    {
        SCOPED_TRACE(openCase.name);
        // Each case starts from the built-in state. The second Restore, after the check, shows
        // that the arranged obstacle is cleared too, because opening then succeeds.
        hardware.Restore();
        openCase.arrange(hardware);
        EXPECT_EQ(hardware.Open(kCameraStandinId, &error), nullptr);
        EXPECT_EQ(error, openCase.error);
        hardware.Restore();
        // The stream opened here is a temporary that closes with this statement, so the next case
        // does not find the camera in use by this one.
        EXPECT_TRUE(hardware.Open(kCameraStandinId, &error));
    }
    // A stream may outlive its hardware object.
    auto* kept = new HeadlessCameraHardware;
    // The error pointer may be null when the caller does not want the code.
    auto orphan = kept->Open(kCameraStandinId, nullptr);
    delete kept;
    orphan.reset();
}

struct CameraFormatCase
{
    std::uint32_t pixelFormat;
    const char* ffmpegFormat;  // how ffmpeg names the same layout
    int bytesPerPixel;
};

constexpr CameraFormatCase kCameraFormatCases[] = {
    // 32BGRA first: the others are compared with ffmpeg's conversion of it.
    {klplatform::kCameraPixelFormatBgra, "bgra", 4},
    {klplatform::kCameraPixelFormatYuvs, "yuyv422", 2},
    {klplatform::kCameraPixelFormat2vuy, "uyvy422", 2},
};

// Each format's bytes beside ffmpeg's conversion of the same picture (from
// 32BGRA, in studio-range BT.601), and the counter cells' exact values.
TEST(HeadlessCameraHardwareTest, DeliversThePatternInEachFormatAndSizeAsFfmpegConvertsIt)
{
    // Without ffmpeg the sizes, timing and cell values are still checked; only the comparison is
    // left out, and the test reports itself as skipped at its end.
    const bool ffmpeg = kltest::ToolAvailable("ffmpeg");
    const kltest::TempDir folder;
    HeadlessCameraHardware hardware;
    // The pair of zeros asks for the camera's own size, 640 by 480.
    for (const auto& size : {std::pair<int, int>{320, 240}, {640, 480}, {0, 0}})
    {
        // Filled by the first format of the table and then used as ffmpeg's input for the others,
        // so it has to live across the inner loop.
        std::vector<std::uint8_t> bgra;
        for (const CameraFormatCase& format : kCameraFormatCases)
        {
            SCOPED_TRACE(std::string(format.ffmpegFormat) + " " + std::to_string(size.first));
            auto stream = OpenSteppedCamera(hardware);
            // The formats are a list in order of preference. The first entry is one the camera
            // does not have, so it must pass on to the second instead of refusing.
            ASSERT_TRUE(
                stream->Configure({{0x31323334, format.pixelFormat}, size.first, size.second}));
            ReceivedCameraFrames received;
            ASSERT_TRUE(stream->Start(received.Handler()));
            ASSERT_TRUE(stream->Step());
            ASSERT_TRUE(stream->Step());
            stream->Stop();
            EXPECT_FALSE(stream->Step());
            ASSERT_EQ(received.frames.size(), 2U);
            const CameraFrame& frame = received.frames[1];
            const int width = size.first == 0 ? 640 : size.first;
            const int height = size.second == 0 ? 480 : size.second;
            EXPECT_EQ(frame.pixelFormat, format.pixelFormat);
            EXPECT_EQ(frame.width, width);
            EXPECT_EQ(frame.height, height);
            // Numbers start at 0, so the second picture carries 1.
            EXPECT_EQ(frame.frameNumber, 1U);
            EXPECT_EQ(frame.bytesPerRow, static_cast<std::size_t>(width) * format.bytesPerPixel);
            EXPECT_EQ(received.frames[1].captureTimeMicroseconds -
                          received.frames[0].captureTimeMicroseconds,
                      HeadlessCameraHardware::kFrameIntervalMicroseconds);
            const std::vector<std::uint8_t>& picture = received.pictures[1];

            // The first counter cell is white, the second black.
            const int unit = width / 320;
            const std::size_t row = static_cast<std::size_t>(184 * unit + 4) * frame.bytesPerRow;
            const std::size_t white = row + 2 * format.bytesPerPixel;
            const std::size_t black = row + (16 * unit + 2) * format.bytesPerPixel;
            if (format.pixelFormat == klplatform::kCameraPixelFormatBgra)
            {
                EXPECT_EQ(std::vector<std::uint8_t>(&picture[white], &picture[white] + 4),
                          (std::vector<std::uint8_t>{255, 255, 255, 255}));
                EXPECT_EQ(std::vector<std::uint8_t>(&picture[black], &picture[black] + 4),
                          (std::vector<std::uint8_t>{0, 0, 0, 255}));
                bgra = picture;
            }
            else
            {
                // Both packed formats use two bytes for each pixel and differ in their order:
                // 'yuvs' has the luma first, '2vuy' the chroma. In studio range white has luma 235
                // and black 16, and a chroma of 128 means no colour.
                const int luma = format.pixelFormat == klplatform::kCameraPixelFormatYuvs ? 0 : 1;
                EXPECT_EQ(picture[white + luma], 235);
                EXPECT_EQ(picture[white + 1 - luma], 128);
                EXPECT_EQ(picture[black + luma], 16);
                EXPECT_EQ(picture[black + 1 - luma], 128);
            }
            if (!ffmpeg || bgra.empty())
            {
                continue;
            }
            const std::string in = folder.File("in.bgra");
            const std::string out = folder.File("out.raw");
            // The unnamed stream closes at the end of the statement, which puts all bytes into the
            // file before ffmpeg reads it.
            std::ofstream(in, std::ios::binary)
                .write(reinterpret_cast<const char*>(bgra.data()),
                       static_cast<std::streamsize>(bgra.size()));
            const auto run = kltest::RunProcess(
                {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                 std::to_string(width) + "x" + std::to_string(height), "-i", in, "-sws_flags",
                 "neighbor+accurate_rnd", "-f", "rawvideo", "-pix_fmt", format.ffmpegFormat, out},
                kltest::ErrorOutput::Capture);
            ASSERT_EQ(run.exitStatus, 0) << run.output;
            std::ifstream file(out, std::ios::binary);
            const std::vector<std::uint8_t> reference{std::istreambuf_iterator<char>(file), {}};
            ASSERT_EQ(reference.size(), picture.size());
            int worst = 0;
            for (std::size_t i = 0; i < picture.size(); ++i)
            {
                // The bytes are widened to int before the subtraction, so a negative difference
                // survives until abs.
                worst = std::max(worst, std::abs(picture[i] - reference[i]));
            }
            // ffmpeg rounds its fixed-point sums once; ours round exactly.
            EXPECT_LE(worst, 1);
        }
    }
    if (!ffmpeg)
    {
        GTEST_SKIP() << "no ffmpeg: the conversions were not compared";
    }
}

TEST(HeadlessCameraHardwareTest, PatternLabelComesFromItsSettingOrTheEnvironmentText)
{
    // Only a single digit from 0 to 7 is a label, one for each bar. Anything else, null and empty
    // text included, gives no value instead of being wrapped or cut short.
    const std::pair<const char*, std::optional<int>> texts[] = {
        {"0", 0},
        {"7", 7},
        {"3", 3},
        {"8", std::nullopt},
        {"", std::nullopt},
        {"12", std::nullopt},
        {"-1", std::nullopt},
        {"a", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& [text, label] : texts)
    {
        SCOPED_TRACE(text ? text : "(null)");
        EXPECT_EQ(HeadlessCameraHardware::ParsePatternLabel(text), label);
    }

    HeadlessCameraHardware hardware;
    hardware.SetPatternLabel(6);
    // Restore brings back the devices but leaves the label as it was set.
    hardware.Restore();
    EXPECT_EQ(hardware.PatternLabel(), 6);
    auto stream = OpenSteppedCamera(hardware);
    ASSERT_TRUE(stream->Configure({{klplatform::kCameraPixelFormatBgra}, 320, 240}));
    ReceivedCameraFrames received;
    ASSERT_TRUE(stream->Start(received.Handler()));
    ASSERT_TRUE(stream->Step());
    std::vector<std::uint8_t> expected(320 * 240 * 4);
    // The first delivered picture has number 0, so frame 0 drawn with label 6 must match it byte
    // for byte.
    ASSERT_TRUE(CameraTestPattern::Render(0, klplatform::kCameraPixelFormatBgra, 320, 240,
                                          expected.data(), 320 * 4, 6));
    EXPECT_EQ(received.pictures.at(0), expected);
}

TEST(HeadlessCameraHardwareTest, RefusesFormatsAndSizesItDoesNotHave)
{
    HeadlessCameraHardware hardware;
    auto stream = OpenSteppedCamera(hardware);
    // An empty format list is refused and does not stand for a default.
    EXPECT_FALSE(stream->Configure({{}, 320, 240}));
    EXPECT_FALSE(stream->Configure({{0x49343230}, 320, 240}));
    EXPECT_FALSE(stream->Configure({{klplatform::kCameraPixelFormatBgra}, 800, 600}));
    // Zero means the camera's own size only when both sides are zero.
    EXPECT_FALSE(stream->Configure({{klplatform::kCameraPixelFormatBgra}, 320, 0}));
    // The settings stay as they were: 'yuvs' at the camera's own size.
    EXPECT_EQ(stream->PixelFormat(), klplatform::kCameraPixelFormatYuvs);
    EXPECT_EQ(stream->Width(), 640);
    EXPECT_FALSE(stream->Start(nullptr));
}

// Pictures that come due while the consumer is busy are skipped, never
// queued: the next delivery is the one due now.
TEST(HeadlessCameraHardwareTest, FramesThatCameDueMeanwhileAreDroppedNotQueued)
{
    HeadlessCameraHardware hardware;
    auto stream = OpenSteppedCamera(hardware);
    ASSERT_TRUE(stream->Configure({{klplatform::kCameraPixelFormatYuvs}, 320, 240}));
    ReceivedCameraFrames received;
    ASSERT_TRUE(stream->Start(received.Handler()));
    // The picture due at a time is that time divided by the interval, rounded down. At 5 *
    // kInterval + 10 this is 5; as 1 was the last one delivered, 2, 3 and 4 count as dropped.
    constexpr std::uint64_t kInterval = HeadlessCameraHardware::kFrameIntervalMicroseconds;
    EXPECT_TRUE(stream->StepAt(0));
    EXPECT_FALSE(stream->StepAt(kInterval - 1));  // nothing new due
    EXPECT_TRUE(stream->StepAt(kInterval));
    EXPECT_TRUE(stream->StepAt(5 * kInterval + 10));  // 2, 3 and 4 came and went
    EXPECT_FALSE(stream->StepAt(5 * kInterval + 20));
    ASSERT_EQ(received.frames.size(), 3U);
    EXPECT_EQ(received.frames[2].frameNumber, 5U);
    EXPECT_EQ(stream->DeliveredFrames(), 3U);
    EXPECT_EQ(stream->DroppedFrames(), 3U);
    // The picture shows its own frame number.
    const auto rgb = CameraTestPattern::RenderRgb(5, 320, 240);
    EXPECT_EQ(CameraTestPattern::ReadCounter(rgb.data(), 320, 240, 320 * 3), 5U);
    std::vector<std::uint8_t> yuvs(320 * 240 * 2);
    ASSERT_TRUE(CameraTestPattern::Render(5, klplatform::kCameraPixelFormatYuvs, 320, 240,
                                          yuvs.data(), 640));
    EXPECT_EQ(received.pictures[2], yuvs);

    // An unplugged camera delivers nothing more.
    hardware.Unplug(kCameraStandinId);
    EXPECT_FALSE(stream->Step());
    // Even a time at which a picture would long be due brings none.
    EXPECT_FALSE(stream->StepAt(100 * kInterval));
}

// On its own clock a slow consumer gets the frames due when it is ready:
// the frame numbers jump, none arrives twice, no backlog follows.
TEST(HeadlessCameraHardwareTest, RealTimeClockSkipsFramesForASlowConsumer)
{
    HeadlessCameraHardware hardware;
    int error = -1;
    auto stream = hardware.Open(kCameraStandinId, &error);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->Configure({{klplatform::kCameraPixelFormatBgra}, 320, 240}));
    // The handler runs on the stream's own thread, so the numbers are read and written under this
    // lock while the stream runs.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::uint64_t> numbers;
    ASSERT_TRUE(stream->Start(
        [&](const CameraFrame& frame)
        {
            bool slow = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                numbers.push_back(frame.frameNumber);
                // Only the second picture is slow. The flag is taken under the lock, but the sleep
                // comes after its release, so the waiting test can go on looking at the numbers.
                slow = numbers.size() == 2;
            }
            arrived.notify_all();
            if (slow)
            {
                // Busy for over three frame intervals.
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        }));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(
            arrived.wait_for(lock, std::chrono::seconds(10), [&] { return numbers.size() >= 5; }));
    }
    // Stop is called with the lock released, as a handler may still need it to finish. The count
    // after it is read without the lock and so relies on no handler running once Stop has
    // returned.
    stream->Stop();
    const std::size_t count = numbers.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(numbers.size(), count);  // nothing after Stop
    for (std::size_t i = 1; i < numbers.size(); ++i)
    {
        EXPECT_GT(numbers[i], numbers[i - 1]);
    }
    // After the busy frame, the next one is the one due then (at least 3
    // further on), delivered at once, not the one after it.
    EXPECT_GE(numbers[2] - numbers[1], 3U);
    // A jump of at least 3 leaves at least two numbers in between, and these are counted as
    // dropped.
    EXPECT_GE(stream->DroppedFrames(), 2U);
}

// A handler that stops its own stream ends the clock after it returns,
// instead of the thread waiting for itself.
TEST(HeadlessCameraHardwareTest, HandlerThatStopsItsOwnStreamEndsTheClock)
{
    HeadlessCameraHardware hardware;
    auto stream = hardware.Open(kCameraStandinId, nullptr);
    ASSERT_TRUE(stream);
    // Counted on the stream's thread and read on the test's, hence atomic.
    std::atomic<int> frames{0};
    ASSERT_TRUE(stream->Start(
        [&](const CameraFrame&)
        {
            ++frames;
            stream->Stop();
        }));
    // The clock ends only some time after the handler has returned, so the test polls for it; the
    // deadline turns a clock that never ends into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stream->IsRunning() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(stream->IsRunning());
    // The handler refers to frames, which would be destroyed before stream at the end of the test.
    // Ending the stream first also means that the count checked next is final.
    stream.reset();
    EXPECT_EQ(frames, 1);
}

}  // namespace
