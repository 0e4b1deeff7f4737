#include "platform/video/v4l2/V4l2CameraHardware.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/video/CameraTestPattern.h"
#include "platform/video/HeadlessCameraHardware.h"
#include "platform/video/StandInUntilFirstCamera.h"
#include "platform/video/v4l2/V4l2Io.h"
#include "tests/platform/video/RecordedV4l2Io.h"
#include "tests/support/TempDir.h"

namespace klplatform
{
namespace
{

using kltest::RecordedV4l2Io;

std::shared_ptr<RecordedV4l2Io> CameraNode(const char* card, const char* bus)
{
    auto node = std::make_shared<RecordedV4l2Io>();
    std::strcpy(reinterpret_cast<char*>(node->capability.card), card);
    std::strcpy(reinterpret_cast<char*>(node->capability.bus_info), bus);
    node->formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG};
    node->sizes[V4L2_PIX_FMT_YUYV] = {RecordedV4l2Io::Discrete(320, 240)};
    node->sizes[V4L2_PIX_FMT_MJPEG] = {RecordedV4l2Io::Discrete(1280, 720),
                                       RecordedV4l2Io::Discrete(640, 480)};
    return node;
}

// The notices the listener heard, waited for as the watch's thread sends
// them.
class Notices
{
public:
    void Add(CameraHardware::Change change, const CameraDeviceInfo& device)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_heard.push_back((change == CameraHardware::Change::Connected ? "+" : "-") +
                              device.uniqueId);
        }
        m_changed.notify_all();
    }

    // True once `count` notices came (within a few seconds).
    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5),
                                  [&] { return m_heard.size() >= count; });
    }

    std::vector<std::string> Heard()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heard;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_heard;
};

void MakeNodeFile(const std::string& path, mode_t mode = 0600)
{
    std::ofstream(path).put('\0');
    ::chmod(path.c_str(), mode);
}

std::vector<std::string> Ids(const std::vector<CameraDeviceInfo>& devices)
{
    std::vector<std::string> ids;
    for (const auto& device : devices)
    {
        ids.push_back(device.uniqueId + " " + device.name);
    }
    return ids;
}

// The cameras are the folder's capture nodes "video<N>" in number order,
// each named by its card and known by where it is plugged in; a metadata
// node and other names are none. A node made in the folder, one opened to
// the user later (its rights changed) and one removed reach the listener
// as a camera connected or disconnected, through the folder's own changes.
TEST(V4l2CameraHardwareTest, TheFoldersCaptureNodesAreTheCamerasAndFollowItsChanges)
{
    kltest::TempDir folder;
    kltest::RecordedV4l2Machine machine;
    machine.SetNode(folder.File("video10"), CameraNode("Second", "usb-2"));
    machine.SetNode(folder.File("video0"), CameraNode("USB Camera", "usb-1"));
    auto metadata = CameraNode("USB Camera", "usb-1");
    metadata->capability.device_caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    machine.SetNode(folder.File("video1"), metadata);
    machine.SetNode(folder.File("vbi0"), CameraNode("Teletext", "pci-1"));
    for (const char* name : {"video10", "video0", "video1", "vbi0", "video"})
    {
        MakeNodeFile(folder.File(name));
    }

    V4l2CameraHardware hardware(machine, folder.Path());
    EXPECT_EQ((std::vector<std::string>{"v4l2:usb-1 USB Camera", "v4l2:usb-2 Second"}),
              Ids(hardware.Devices()));
    ASSERT_TRUE(hardware.DefaultDevice());
    EXPECT_EQ("v4l2:usb-1", hardware.DefaultDevice()->uniqueId);
    EXPECT_EQ("Second", hardware.DeviceWithUniqueId("v4l2:usb-2")->name);
    EXPECT_FALSE(hardware.DeviceWithUniqueId("v4l2:usb-9"));
    EXPECT_EQ(0, machine.OpenDescriptors());

    Notices notices;
    hardware.AddListener([&](CameraHardware::Change change, const CameraDeviceInfo& device)
                         { notices.Add(change, device); });
    // Plugged in: udev makes the node before the driver answers on it for
    // the user; it counts once it answers.
    MakeNodeFile(folder.File("video2"));
    machine.SetNode(folder.File("video2"), CameraNode("Third", "usb-3"));
    ::chmod(folder.File("video2").c_str(), 0660);
    ASSERT_TRUE(notices.WaitFor(1));
    EXPECT_EQ(std::vector<std::string>{"+v4l2:usb-3"}, notices.Heard());
    EXPECT_EQ("v4l2:usb-3 Third", Ids(hardware.Devices()).back());

    std::remove(folder.File("video0").c_str());
    machine.SetNode(folder.File("video0"), nullptr);
    ASSERT_TRUE(notices.WaitFor(2));
    EXPECT_EQ((std::vector<std::string>{"+v4l2:usb-3", "-v4l2:usb-1"}), notices.Heard());
    EXPECT_EQ((std::vector<std::string>{"v4l2:usb-2 Second", "v4l2:usb-3 Third"}),
              Ids(hardware.Devices()));
    EXPECT_EQ(0, machine.OpenDescriptors());
}

// A stream of a camera: it delivers what the driver fills at the format and
// size chosen (the first asked for that the camera has), counts the
// pictures it never saw as dropped, and ends with its camera unplugged. A
// camera another program streams from, or a stream here holds, is in use
// and does not open again; a stream gone gives its node back.
TEST(V4l2CameraHardwareTest, AStreamDeliversThePicturesAndACameraHeldIsInUse)
{
    kltest::TempDir folder;
    kltest::RecordedV4l2Machine machine;
    const auto node = CameraNode("USB Camera", "usb-1");
    machine.SetNode(folder.File("video0"), node);
    MakeNodeFile(folder.File("video0"));
    V4l2CameraHardware hardware(machine, folder.Path());
    const std::string id = "v4l2:usb-1";

    EXPECT_FALSE(hardware.IsInUse(id));
    node->Fail(VIDIOC_REQBUFS, EBUSY);
    EXPECT_TRUE(hardware.IsInUse(id));
    int error = 0;
    EXPECT_EQ(nullptr, hardware.Open(id, &error));
    EXPECT_EQ(EBUSY, error);
    node->Fail(VIDIOC_REQBUFS, 0);
    EXPECT_EQ(nullptr, hardware.Open("v4l2:usb-9", &error));
    EXPECT_EQ(ENODEV, error);
    EXPECT_EQ(0, machine.OpenDescriptors());

    auto stream = hardware.Open(id, &error);
    ASSERT_NE(nullptr, stream);
    EXPECT_TRUE(hardware.IsInUse(id));
    EXPECT_EQ(nullptr, hardware.Open(id, &error));
    EXPECT_EQ(EBUSY, error);

    struct Choice
    {
        CameraOutputSettings settings;
        bool offered;
    };
    const Choice choices[] = {
        {{{kCameraPixelFormatYuvs}, 1280, 720}, false},
        {{{kCameraPixelFormat2vuy}, 0, 0}, false},
        {{{kCameraPixelFormatBgra}, 640, 480}, true},
        {{{kCameraPixelFormatYuvs, kCameraPixelFormatBgra}, 320, 240}, true},
    };
    for (const Choice& choice : choices)
    {
        EXPECT_EQ(choice.offered, stream->Configure(choice.settings))
            << choice.settings.width << "x" << choice.settings.height;
    }

    const std::vector<std::uint8_t> picture(320 * 240 * 2, 0x80);
    std::mutex mutex;
    std::condition_variable delivered;
    std::vector<std::uint64_t> numbers;
    ASSERT_TRUE(stream->Start(
        [&](const CameraFrame& frame)
        {
            EXPECT_EQ(kCameraPixelFormatYuvs, frame.pixelFormat);
            EXPECT_EQ(320, frame.width);
            {
                std::lock_guard<std::mutex> lock(mutex);
                numbers.push_back(frame.frameNumber);
            }
            delivered.notify_all();
        }));
    for (const std::uint32_t sequence : {5u, 6u, 9u})
    {
        node->Push({picture, 0, sequence, sequence % 4});
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(
            delivered.wait_for(lock, std::chrono::seconds(5), [&] { return numbers.size() == 3; }));
        EXPECT_EQ((std::vector<std::uint64_t>{5, 6, 9}), numbers);
    }
    EXPECT_EQ(3u, stream->DeliveredFrames());
    EXPECT_EQ(2u, stream->DroppedFrames());
    EXPECT_TRUE(stream->IsRunning());

    node->waitAnswer = -ENODEV;
    node->Wake();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (stream->IsRunning() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(stream->IsRunning());
    stream.reset();
    EXPECT_FALSE(hardware.IsInUse(id));
    EXPECT_EQ(0u, node->mapped);
    EXPECT_EQ(0, machine.OpenDescriptors());
}

// Where the machine has a camera, its first picture arrives through the
// system's own calls at the size and format chosen; elsewhere (no camera,
// or another program holds it) there is nothing to look at.
TEST(V4l2CameraHardwareTest, TheMachinesOwnCameraDeliversAPicture)
{
    V4l2CameraHardware hardware(V4l2Io::System(), "/dev");
    const auto camera = hardware.DefaultDevice();
    if (!camera)
    {
        GTEST_SKIP() << "this machine has no camera";
    }
    if (hardware.IsInUse(camera->uniqueId))
    {
        GTEST_SKIP() << camera->name << " is held by another program";
    }
    int error = 0;
    auto stream = hardware.Open(camera->uniqueId, &error);
    ASSERT_NE(nullptr, stream) << camera->name << ": " << std::strerror(error);
    ASSERT_TRUE(stream->Configure({{kCameraPixelFormatYuvs, kCameraPixelFormatBgra}, 0, 0}));
    std::mutex mutex;
    std::condition_variable arrived;
    CameraFrame first;
    bool got = false;
    ASSERT_TRUE(stream->Start(
        [&](const CameraFrame& frame)
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!got)
            {
                first = frame;
                first.data = nullptr;  // valid during the call only
                got = true;
                arrived.notify_all();
            }
        }));
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return got; }))
        << camera->name << " sent no picture";
    EXPECT_GT(first.width, 0);
    EXPECT_GT(first.height, 0);
    EXPECT_TRUE(first.pixelFormat == kCameraPixelFormatYuvs ||
                first.pixelFormat == kCameraPixelFormatBgra);
}

// A machine that starts without a camera shows the stand-in until a camera
// is plugged in: then the listeners hear the stand-in go and the camera
// come, the list, the default and opening are the camera's, and the reason
// for the stand-in is gone. The machine's cameras stay from then on, also
// once the camera is unplugged again, and the stand-in's own notices no
// longer reach the listeners.
TEST(V4l2CameraHardwareTest, TheStandInGivesWayToTheFirstCameraPluggedIn)
{
    kltest::TempDir folder;
    kltest::RecordedV4l2Machine machine;
    HeadlessCameraHardware standIn;
    StandInUntilFirstCamera cameras(std::make_unique<V4l2CameraHardware>(machine, folder.Path()),
                                    standIn);
    const std::string standInId = HeadlessCameraHardware::kCameraUniqueId;
    EXPECT_EQ(std::vector<std::string>{standInId + " " + HeadlessCameraHardware::kCameraName},
              Ids(cameras.Devices()));
    EXPECT_EQ(StandInUntilFirstCamera::kNoCameraReason, cameras.StandInReason());
    int error = 0;
    EXPECT_NE(nullptr, cameras.Open(standInId, &error));

    Notices notices;
    cameras.AddListener([&](CameraHardware::Change change, const CameraDeviceInfo& device)
                        { notices.Add(change, device); });
    machine.SetNode(folder.File("video0"), CameraNode("USB Camera", "usb-1"));
    MakeNodeFile(folder.File("video0"));
    ASSERT_TRUE(notices.WaitFor(2));
    EXPECT_EQ((std::vector<std::string>{"-" + standInId, "+v4l2:usb-1"}), notices.Heard());
    EXPECT_EQ(std::vector<std::string>{"v4l2:usb-1 USB Camera"}, Ids(cameras.Devices()));
    ASSERT_TRUE(cameras.DefaultDevice());
    EXPECT_EQ("v4l2:usb-1", cameras.DefaultDevice()->uniqueId);
    EXPECT_FALSE(cameras.DeviceWithUniqueId(standInId));
    EXPECT_EQ("", cameras.StandInReason());
    EXPECT_EQ(nullptr, cameras.Open(standInId, &error));
    EXPECT_EQ(ENODEV, error);
    EXPECT_NE(nullptr, cameras.Open("v4l2:usb-1", &error));

    standIn.Unplug(standInId);
    std::remove(folder.File("video0").c_str());
    machine.SetNode(folder.File("video0"), nullptr);
    ASSERT_TRUE(notices.WaitFor(3));
    EXPECT_EQ((std::vector<std::string>{"-" + standInId, "+v4l2:usb-1", "-v4l2:usb-1"}),
              notices.Heard());
    EXPECT_TRUE(cameras.Devices().empty());
    EXPECT_EQ("", cameras.StandInReason());
}

}  // namespace
}  // namespace klplatform
