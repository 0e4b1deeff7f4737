#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/video/capture/CameraCapture.h"
#include "media/video/capture/CameraFrameProcessing.h"
#include "platform/video/CameraTestPattern.h"
#include "platform/video/HeadlessCameraHardware.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"

namespace
{

using klmultimedia::CameraCapture;
using klmultimedia::CameraImageBuffer;
using klplatform::HeadlessCameraHardware;

constexpr const char* kCaptureStandinId = HeadlessCameraHardware::kCameraUniqueId;
constexpr const char* kCaptureSecondCameraId = "kl-second-camera";

// What the capture handed over, call by call.
class CaptureRecordingProcessor : public klmultimedia::ICameraFrameProcessing
{
public:
    struct Call
    {
        bool process;  // ProcessVideoFrame (else UpdateVideoFormat)
        std::uint32_t pixelFormat;
        int width;
        int height;
        std::size_t bytesPerRow;
        std::vector<std::uint8_t> bytes;
    };

    void UpdateVideoFormat(const CameraImageBuffer& buffer) override { Record(false, buffer); }
    void ProcessVideoFrame(const CameraImageBuffer& buffer) override { Record(true, buffer); }

    std::vector<Call> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_calls);
    }

private:
    void Record(bool process, const CameraImageBuffer& buffer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(
            {process, buffer.pixelFormat, buffer.width, buffer.height, buffer.bytesPerRow,
             std::vector<std::uint8_t>(buffer.baseAddress,
                                       buffer.baseAddress + buffer.bytesPerRow * buffer.height)});
    }

    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

class CameraCaptureTest : public ::testing::Test
{
protected:
    CameraCaptureTest() { hardware.SetPacing(HeadlessCameraHardware::Pacing::Stepped); }

    std::unique_ptr<CameraCapture> MakeCapture()
    {
        auto capture = std::make_unique<CameraCapture>(hardware);
        capture->SetFrameProcessor(processor);
        return capture;
    }

    // One frame from the device the capture has open, and what it led to.
    std::vector<CaptureRecordingProcessor::Call> StepActive(const std::string& uniqueId)
    {
        hardware.StepStream(uniqueId);
        return processor->Take();
    }

    HeadlessCameraHardware hardware;
    const std::shared_ptr<CaptureRecordingProcessor> processor =
        std::make_shared<CaptureRecordingProcessor>();
};

TEST_F(CameraCaptureTest, QualityChoosesTheCaptureSizeAndTheDeviceDeliversIt)
{
    struct QualityCase
    {
        int quality;
        int width;
        int height;
        int deliveredWidth;  // 0 × 0 asks for the camera's own size
    };
    const QualityCase cases[] = {
        {0, 640, 480, 640}, {1, 640, 480, 640}, {2, 320, 240, 320}, {3, 0, 0, 640}, {-1, 0, 0, 640},
    };
    auto capture = MakeCapture();
    capture->Start();
    for (const QualityCase& qualityCase : cases)
    {
        SCOPED_TRACE(qualityCase.quality);
        capture->SetQuality(qualityCase.quality);
        EXPECT_EQ(capture->Width(), qualityCase.width);
        EXPECT_EQ(capture->Height(), qualityCase.height);
        const auto calls = StepActive(kCaptureStandinId);
        ASSERT_EQ(calls.size(), 1U);
        EXPECT_EQ(calls[0].width, qualityCase.deliveredWidth);
        EXPECT_EQ(calls[0].height, qualityCase.deliveredWidth * 3 / 4);
        // The first of the formats asked for: 'yuvs'.
        EXPECT_EQ(calls[0].pixelFormat, klplatform::kCameraPixelFormatYuvs);
        EXPECT_EQ(calls[0].bytesPerRow, static_cast<std::size_t>(calls[0].width) * 2);
    }
}

TEST_F(CameraCaptureTest, FramesReachTheProcessorWhileRunningAndAreProcessedOnlyWhileSending)
{
    auto capture = MakeCapture();
    capture->SetQuality(2);
    EXPECT_EQ(capture->ActiveDevice(), std::nullopt);
    EXPECT_FALSE(hardware.IsInUse(kCaptureStandinId));

    capture->Start();
    EXPECT_TRUE(capture->IsRunning());
    EXPECT_EQ(capture->ActiveDevice()->uniqueId, kCaptureStandinId);
    EXPECT_TRUE(hardware.IsInUse(kCaptureStandinId));
    EXPECT_FALSE(capture->CapturedFirstFrame());
    auto calls = StepActive(kCaptureStandinId);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_FALSE(calls[0].process);
    EXPECT_TRUE(capture->CapturedFirstFrame());
    // The picture as the camera drew it: frame 0.
    std::vector<std::uint8_t> expected(320 * 240 * 2);
    klplatform::CameraTestPattern::Render(0, klplatform::kCameraPixelFormatYuvs, 320, 240,
                                          expected.data(), 640);
    EXPECT_EQ(calls[0].bytes, expected);

    capture->SetSending(true);
    calls = StepActive(kCaptureStandinId);
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_FALSE(calls[0].process);
    EXPECT_TRUE(calls[1].process);
    EXPECT_EQ(calls[0].bytes, calls[1].bytes);

    // Stop closes the device; nothing more arrives.
    capture->Stop();
    EXPECT_FALSE(capture->IsRunning());
    EXPECT_FALSE(hardware.IsInUse(kCaptureStandinId));
    EXPECT_FALSE(capture->CapturedFirstFrame());
    EXPECT_TRUE(StepActive(kCaptureStandinId).empty());

    // Sending starts the session again.
    capture->SetSending(false);
    capture->SetSending(true);
    EXPECT_TRUE(capture->IsRunning());
    EXPECT_EQ(StepActive(kCaptureStandinId).size(), 2U);

    // Without a processor frames still arrive, unseen.
    capture->SetFrameProcessor(nullptr);
    EXPECT_TRUE(hardware.StepStream(kCaptureStandinId));
    EXPECT_TRUE(processor->Take().empty());

    // The destructor closes the device.
    capture.reset();
    EXPECT_FALSE(hardware.IsInUse(kCaptureStandinId));
}

// The first picture of every opening is told once to each listener, on
// the thread that delivered it; a removed listener hears nothing more.
TEST_F(CameraCaptureTest, FirstFrameListenersHearTheFirstPictureOfEachOpening)
{
    auto capture = MakeCapture();
    int first = 0;
    int second = 0;
    bool onDeliveringThread = true;
    const std::thread::id stepper = std::this_thread::get_id();
    capture->AddFirstFrameListener(
        [&]
        {
            ++first;
            onDeliveringThread = onDeliveringThread && std::this_thread::get_id() == stepper;
        });
    const std::uint64_t token = capture->AddFirstFrameListener([&] { ++second; });
    capture->Start();
    EXPECT_EQ(first, 0) << "opening is no picture";
    StepActive(kCaptureStandinId);
    StepActive(kCaptureStandinId);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(onDeliveringThread);

    capture->RemoveFirstFrameListener(token);
    capture->Stop();
    capture->Start();
    StepActive(kCaptureStandinId);
    EXPECT_EQ(first, 2) << "a new opening has a first picture of its own";
    EXPECT_EQ(second, 1);
}

TEST_F(CameraCaptureTest, FollowsCamerasPluggedInAndOut)
{
    auto capture = MakeCapture();
    capture->Start();
    ASSERT_EQ(capture->ActiveDevice()->uniqueId, kCaptureStandinId);

    // A second camera while one is active: listed, not taken.
    hardware.PlugIn({kCaptureSecondCameraId, "Second", true});
    hardware.PlugIn({"kl-headset", "Headset", false});
    ASSERT_EQ(capture->Devices().size(), 2U);
    EXPECT_EQ(capture->Devices()[1].uniqueId, kCaptureSecondCameraId);
    EXPECT_EQ(capture->ActiveDevice()->uniqueId, kCaptureStandinId);

    // The active camera goes: the default one (now the second) takes over.
    hardware.Unplug(kCaptureStandinId);
    EXPECT_EQ(capture->ActiveDevice()->uniqueId, kCaptureSecondCameraId);
    EXPECT_TRUE(hardware.IsInUse(kCaptureSecondCameraId));
    EXPECT_EQ(StepActive(kCaptureSecondCameraId).size(), 1U);

    // Another camera going changes nothing.
    hardware.Unplug("kl-headset");
    EXPECT_EQ(capture->ActiveDevice()->uniqueId, kCaptureSecondCameraId);

    // The last one goes: none active, nothing open.
    hardware.Unplug(kCaptureSecondCameraId);
    EXPECT_EQ(capture->ActiveDevice(), std::nullopt);
    EXPECT_TRUE(capture->Devices().empty());
    EXPECT_FALSE(hardware.IsInUse(kCaptureSecondCameraId));

    // A camera arrives while none is active: it becomes active and opens.
    hardware.PlugIn({kCaptureStandinId, HeadlessCameraHardware::kCameraName, true});
    EXPECT_EQ(capture->ActiveDevice()->uniqueId, kCaptureStandinId);
    EXPECT_TRUE(hardware.IsInUse(kCaptureStandinId));
    EXPECT_EQ(StepActive(kCaptureStandinId).size(), 1U);
}

TEST_F(CameraCaptureTest, ActiveDeviceChosenByUniqueIdOrElseTheDefault)
{
    hardware.PlugIn({kCaptureSecondCameraId, "Second", true});
    auto capture = MakeCapture();
    capture->SetActiveDeviceWithUniqueID(kCaptureSecondCameraId);
    EXPECT_EQ(capture->ActiveDevice()->uniqueId, kCaptureSecondCameraId);
    // Not open before the session runs.
    EXPECT_FALSE(hardware.IsInUse(kCaptureSecondCameraId));
    capture->Start();
    EXPECT_TRUE(hardware.IsInUse(kCaptureSecondCameraId));
    EXPECT_EQ(StepActive(kCaptureSecondCameraId).size(), 1U);

    capture->SetActiveDeviceWithUniqueID("no-such-camera");
    EXPECT_EQ(capture->ActiveDevice()->uniqueId, kCaptureStandinId);
    EXPECT_FALSE(hardware.IsInUse(kCaptureSecondCameraId));
    EXPECT_TRUE(hardware.IsInUse(kCaptureStandinId));
}

TEST_F(CameraCaptureTest, DeviceThatCannotBeOpenedLeavesTheSessionWithoutInputAndLogsWhy)
{
    struct FailureCase
    {
        const char* name;
        void (*arrange)(HeadlessCameraHardware&);
        std::string logged;
    };
    const std::string name = HeadlessCameraHardware::kCameraName;
    const FailureCase cases[] = {
        {"held by another program",
         [](HeadlessCameraHardware& h) { h.SetInUseByAnotherProgram(kCaptureStandinId, true); },
         "[CameraMac updateCaptureSession] QTCaptureDevice '" + name +
             "' isInUseByAnotherApplication"},
        {"fails to open",
         [](HeadlessCameraHardware& h) { h.SetOpenFailure(kCaptureStandinId, EIO); },
         "[CameraMac updateCaptureSession] QTCaptureDevice '" + name +
             "' could not be opened. error: " + std::to_string(EIO)},
    };
    for (const FailureCase& failure : cases)
    {
        SCOPED_TRACE(failure.name);
        const kltest::LogFileCapture log;
        hardware.Restore();
        hardware.SetPacing(HeadlessCameraHardware::Pacing::Stepped);
        failure.arrange(hardware);
        auto capture = MakeCapture();
        capture->Start();
        EXPECT_TRUE(log.Contains(failure.logged)) << log.Text();
        EXPECT_EQ(capture->ActiveDevice()->uniqueId, kCaptureStandinId);
        EXPECT_FALSE(hardware.StepStream(kCaptureStandinId));
        // Once the device is free, choosing it again opens it.
        hardware.Restore();
        hardware.SetPacing(HeadlessCameraHardware::Pacing::Stepped);
        capture->SetActiveDeviceWithUniqueID(kCaptureStandinId);
        EXPECT_EQ(StepActive(kCaptureStandinId).size(), 1U);
    }

    // A second capture in the process finds the camera in use.
    const kltest::LogFileCapture log;
    auto first = MakeCapture();
    first->Start();
    auto second = MakeCapture();
    second->Start();
    EXPECT_TRUE(log.Contains("QTCaptureDevice '" + name + "' isInUseByAnotherApplication"));
    EXPECT_EQ(StepActive(kCaptureStandinId).size(), 1U);
}

TEST_F(CameraCaptureTest, ClassLookupsSeeOnlyVideoDevices)
{
    EXPECT_EQ(CameraCapture::NumberOfDevices(hardware), 1U);
    EXPECT_EQ(CameraCapture::DefaultDevice(hardware)->uniqueId, kCaptureStandinId);
    hardware.PlugIn({"kl-headset", "Headset", false});
    hardware.PlugIn({kCaptureSecondCameraId, "Second", true});
    EXPECT_EQ(CameraCapture::NumberOfDevices(hardware), 2U);
    EXPECT_TRUE(CameraCapture::IsDeviceAvailable(kCaptureSecondCameraId, hardware));
    EXPECT_FALSE(CameraCapture::IsDeviceAvailable("kl-headset", hardware));
    EXPECT_EQ(CameraCapture::DeviceWithUniqueID(kCaptureSecondCameraId, hardware)->name, "Second");
    EXPECT_FALSE(CameraCapture::DeviceWithUniqueID("kl-headset", hardware).has_value());
    hardware.Unplug(kCaptureStandinId);
    EXPECT_EQ(CameraCapture::DefaultDevice(hardware)->uniqueId, kCaptureSecondCameraId);
    hardware.Unplug(kCaptureSecondCameraId);
    EXPECT_EQ(CameraCapture::NumberOfDevices(hardware), 0U);
    EXPECT_FALSE(CameraCapture::DefaultDevice(hardware).has_value());
    // The process's own cameras: the stand-in.
    EXPECT_EQ(CameraCapture::DefaultDevice()->uniqueId, kCaptureStandinId);
}

// On the camera's own clock the capture hands frames over from the
// camera's thread until Stop, and not after it.
TEST_F(CameraCaptureTest, RealTimeCameraDeliversUntilStop)
{
    hardware.SetPacing(HeadlessCameraHardware::Pacing::RealTime);
    auto capture = MakeCapture();
    capture->SetQuality(2);
    capture->SetSending(true);
    std::size_t processed = 0;
    EXPECT_TRUE(kltest::WaitUntil(
        [&]
        {
            for (const auto& call : processor->Take())
            {
                processed += call.process ? 1 : 0;
            }
            return processed >= 3;
        }))
        << processed << " frames processed";
    capture->Stop();
    processor->Take();
    // Stop closed the stream, the only source of frames: nothing is left to
    // deliver one.
    EXPECT_FALSE(hardware.StepStream(kCaptureStandinId)) << "the camera's stream is still open";
    EXPECT_TRUE(processor->Take().empty());
}

}  // namespace
