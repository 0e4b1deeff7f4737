/*
 * Presents the V4L2 capture nodes of one folder as cameras and opens streams on them. A rescan,
 * run at construction and by the folder watch, lists the nodes, updates the remembered list and
 * reports what came and went. Open claims a camera's id, opens its node and gives a stream, which
 * reads frames on its own thread and drops the claim when destroyed. The list and the claims sit
 * in a State shared with the streams and guarded by its mutex; a rescan takes rescanMutex before
 * that one.
 */
#include "platform/video/v4l2/V4l2CameraHardware.h"

#include <dirent.h>
#include <linux/videodev2.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/machine/DesktopLog.h"
#include "platform/video/CameraTestPattern.h"
#include "platform/video/v4l2/DeviceFolderWatch.h"
#include "platform/video/v4l2/V4l2Camera.h"
#include "platform/video/v4l2/V4l2Io.h"

namespace klplatform
{

namespace
{

constexpr const char* kNodePrefix = "video";
constexpr const char* kUniqueIdPrefix = "v4l2:";
constexpr int kCameraFramesPerSecond = 15;
// How long a read waits before it looks whether the stream was stopped.
constexpr int kCameraReadWaitMilliseconds = 100;
// The name of a stream's reading thread (as /proc shows it).
constexpr const char* kCameraThreadName = "kl-camera-v4l2";

// uniqueId identifies the camera across rescans, while path may change; sizes is not empty, as
// DescribeV4l2Device gives no description without one.
struct CameraNode
{
    CameraDeviceInfo info;
    std::string path;
    std::vector<V4l2FrameSize> sizes;
};

// "video12" → 12; none for any other name.
std::optional<int> NodeNumber(const std::string& name)
{
    const std::size_t prefix = std::strlen(kNodePrefix);
    // One to four characters must follow the prefix, so "video" and "video12345" are refused and
    // the number below cannot overflow an int.
    if (name.size() <= prefix || name.size() > prefix + 4 || name.compare(0, prefix, kNodePrefix))
    {
        return std::nullopt;
    }
    int number = 0;
    for (std::size_t at = prefix; at < name.size(); ++at)
    {
        if (name[at] < '0' || name[at] > '9')
        {
            return std::nullopt;
        }
        number = number * 10 + (name[at] - '0');
    }
    return number;
}

// A node of the camera: closed when it goes.
class OpenNode
{
public:
    OpenNode(V4l2Io& io, const std::string& path) : m_io(io), m_fd(io.Open(path)) {}
    ~OpenNode()
    {
        if (m_fd >= 0)
        {
            m_io.Close(m_fd);
        }
    }
    OpenNode(const OpenNode&) = delete;
    OpenNode& operator=(const OpenNode&) = delete;

    int Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

private:
    V4l2Io& m_io;
    const int m_fd;
};

// Whether another file handle owns the node's buffers: the driver refuses
// a request of none to any other.
bool HeldElsewhere(V4l2Io& io, int fd)
{
    // count stays 0, so the question reserves no buffers. It must go through a handle that owns
    // none: for the owner, the same request frees them.
    v4l2_requestbuffers request{};
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    return io.Ioctl(fd, VIDIOC_REQBUFS, &request) == -EBUSY;
}

}  // namespace

// Held by shared pointer in V4l2CameraHardware and in each stream, so a stream can still drop its
// claim after the hardware object is gone. io is a reference only and has to outlive them all.
struct V4l2CameraHardware::State
{
    explicit State(V4l2Io& streamIo) : io(streamIo) {}

    V4l2Io& io;
    std::string folder;
    mutable std::mutex mutex;       // what follows
    std::vector<CameraNode> nodes;  // in the order they came
    std::set<std::string> openedHere;
    // Serialises whole rescans, their reports included (the watch's thread
    // against a caller's); taken by V4l2CameraHardware::Rescan.
    std::mutex rescanMutex;

    // The pointer is good only while the caller holds mutex, as a rescan replaces the vector;
    // callers copy what they need before unlocking.
    const CameraNode* FindLocked(const std::string& uniqueId) const
    {
        const auto found =
            std::find_if(nodes.begin(), nodes.end(),
                         [&](const CameraNode& node) { return node.info.uniqueId == uniqueId; });
        return found == nodes.end() ? nullptr : &*found;
    }

    // Runs without mutex, so that a slow device holds up no one who asks for the list. A folder
    // that cannot be opened gives an empty list, and so a Disconnected report for each known
    // camera.
    std::vector<CameraNode> ListNodes() const
    {
        std::vector<std::pair<int, std::string>> names;
        if (DIR* directory = ::opendir(folder.c_str()))
        {
            while (const dirent* entry = ::readdir(directory))
            {
                if (const auto number = NodeNumber(entry->d_name))
                {
                    names.emplace_back(*number, entry->d_name);
                }
            }
            ::closedir(directory);
        }
        // readdir promises no order. Sorting by number puts video2 before video10, which sorting
        // by name would not.
        std::sort(names.begin(), names.end());
        std::vector<CameraNode> listed;
        for (const auto& name : names)
        {
            CameraNode node;
            node.path = folder + "/" + name.second;
            const OpenNode open(io, node.path);
            if (!open.IsOpen())
            {
                continue;  // not (yet) the user's: a change of its rights comes
            }
            const auto description = DescribeV4l2Device(io, open.Fd());
            if (!description)
            {
                continue;
            }
            node.info.uniqueId =
                kUniqueIdPrefix + (description->busInfo.empty() ? node.path : description->busInfo);
            node.info.name = description->name.empty() ? name.second : description->name;
            node.sizes = description->sizes;
            // Two capture nodes at one place are told apart by their node.
            const bool taken = std::any_of(listed.begin(), listed.end(),
                                           [&](const CameraNode& other)
                                           { return other.info.uniqueId == node.info.uniqueId; });
            if (taken)
            {
                // With video0 and video2 both at usb-1, the first is v4l2:usb-1 and the second
                // v4l2:usb-1#video2.
                node.info.uniqueId += "#" + name.second;
            }
            listed.push_back(std::move(node));
        }
        return listed;
    }

    // Lists the nodes anew and gives the cameras that came or went; the
    // caller holds rescanMutex.
    std::vector<std::pair<Change, CameraDeviceInfo>> Rescan()
    {
        const std::vector<CameraNode> listed = ListNodes();
        std::vector<std::pair<Change, CameraDeviceInfo>> changes;
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::vector<CameraNode> kept;
            // Known cameras keep their order and newcomers go to the end. With A, B remembered and
            // B, C listed, A is reported as disconnected and C as connected, and the list becomes
            // B, C.
            for (const CameraNode& node : nodes)
            {
                const auto still = std::find_if(
                    listed.begin(), listed.end(),
                    [&](const CameraNode& now) { return now.info.uniqueId == node.info.uniqueId; });
                if (still == listed.end())
                {
                    changes.emplace_back(Change::Disconnected, node.info);
                }
                else
                {
                    kept.push_back(*still);  // its node number may be new
                }
            }
            for (const CameraNode& now : listed)
            {
                const bool known = std::any_of(kept.begin(), kept.end(),
                                               [&](const CameraNode& node)
                                               { return node.info.uniqueId == now.info.uniqueId; });
                if (!known)
                {
                    kept.push_back(now);
                    changes.emplace_back(Change::Connected, now.info);
                }
            }
            nodes = std::move(kept);
        }
        return changes;
    }
};

namespace
{

// The driver's format and size for what a stream asks, in the order of
// its preference; none when the camera offers none of it.
std::optional<V4l2FrameSize> ChooseFormat(const std::vector<V4l2FrameSize>& sizes,
                                          const CameraOutputSettings& settings)
{
    // The first wanted format with a fitting size wins. With YUYV at 640×480 and MJPEG at
    // 1280×720, asking for yuvs, then BGRA, at 1280×720 passes over YUYV and gives MJPEG.
    for (const std::uint32_t wanted : settings.pixelFormats)
    {
        // BGRA leads to MJPEG, since ConvertV4l2Buffer decodes to it. Any other format becomes 0,
        // which no listed size carries, and is passed over.
        const std::uint32_t driverFormat = wanted == kCameraPixelFormatYuvs   ? V4L2_PIX_FMT_YUYV
                                           : wanted == kCameraPixelFormatBgra ? V4L2_PIX_FMT_MJPEG
                                                                              : 0;
        std::vector<V4l2FrameSize> offered;
        std::copy_if(sizes.begin(), sizes.end(), std::back_inserter(offered),
                     [&](const V4l2FrameSize& size) { return size.pixelFormat == driverFormat; });
        if (offered.empty())
        {
            continue;
        }
        const V4l2FrameSize own = {driverFormat, 640, 480};
        // Both sides 0 mean no wish: 640×480 if offered, or else the first size listed. With only
        // one side 0 the exact match below fails, as sizes of 0 are never listed.
        if (settings.width == 0 && settings.height == 0)
        {
            return std::find(offered.begin(), offered.end(), own) != offered.end() ? own
                                                                                   : offered[0];
        }
        const V4l2FrameSize asked = {driverFormat, settings.width, settings.height};
        if (std::find(offered.begin(), offered.end(), asked) != offered.end())
        {
            return asked;
        }
    }
    return std::nullopt;
}

class V4l2CameraStream : public CameraStream
{
public:
    // Takes over fd, already open and claimed. The initialisers read m_state and m_node, not the
    // moved-from parameters, and so depend on the members' order below. front() is evaluated even
    // when a format was chosen, so sizes must not be empty.
    V4l2CameraStream(std::shared_ptr<V4l2CameraHardware::State> state, CameraNode node, int fd)
        : m_state(std::move(state)),
          m_node(std::move(node)),
          m_fd(fd),
          m_capture(m_state->io, fd),
          m_format(
              ChooseFormat(m_node.sizes, {{kCameraPixelFormatYuvs, kCameraPixelFormatBgra}, 0, 0})
                  .value_or(m_node.sizes.front()))
    {
    }

    ~V4l2CameraStream() override
    {
        // The thread must be gone and the buffers released before fd is closed, as both work on
        // it. The claim goes last, so that Open lets no other stream in while this one still holds
        // the node.
        Stop();
        m_capture.Stop();
        m_state->io.Close(m_fd);
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->openedHere.erase(m_node.info.uniqueId);
    }

    const CameraDeviceInfo& Device() const override { return m_node.info; }

    bool Configure(const CameraOutputSettings& settings) override
    {
        const auto chosen = ChooseFormat(m_node.sizes, settings);
        if (!chosen)
        {
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Kept for the next Start; a stream already running goes on with its format.
        m_format = *chosen;
        return true;
    }

    bool Start(FrameHandler handler) override
    {
        if (!handler || m_running)
        {
            return m_running;
        }
        // Assigning to a std::thread that is still joinable would end the program, so a finished
        // one is joined first.
        if (m_thread.joinable())
        {
            m_thread.join();  // ended by itself: its camera failed
        }
        V4l2FrameSize format;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            format = m_format;
        }
        const int failed = m_capture.Start(format.pixelFormat, format.width, format.height,
                                           kCameraFramesPerSecond);
        if (failed != 0)
        {
            WriteDesktopLog(
                DesktopLogLevel::Warning,
                "The camera " + m_node.info.name + " cannot start: " + std::strerror(-failed));
            return false;
        }
        m_stop = false;
        // Set before the thread exists: if the camera fails at once, Read clears m_running, and
        // setting it afterwards would leave an ended stream marked as running.
        m_running = true;
        m_thread = std::thread([this, handler = std::move(handler)] { Read(handler); });
        return true;
    }

    void Stop() override
    {
        // Read sees m_stop after one wait, 100 ms at most, plus the handler's own time. m_capture
        // is touched only after the join, since it takes one thread at a time. The handler must
        // not call Stop, as a thread cannot join itself.
        m_stop = true;
        if (m_thread.joinable())
        {
            m_thread.join();
        }
        m_running = false;
        m_capture.Stop();
    }

    bool IsRunning() const override { return m_running; }
    std::uint64_t DeliveredFrames() const override { return m_delivered; }
    std::uint64_t DroppedFrames() const override { return m_dropped; }

private:
    void Read(const FrameHandler& handler)
    {
        pthread_setname_np(pthread_self(), kCameraThreadName);
        // Begins empty with each Start, so the time between two runs is not counted as lost
        // frames.
        std::optional<std::uint64_t> last;
        while (!m_stop)
        {
            const int got = m_capture.Next(kCameraReadWaitMilliseconds,
                                           [&](const CameraFrame& frame)
                                           {
                                               // A gap in the driver's numbers is what never
                                               // reached the handler: 10 after 7 adds 2, for 8 and
                                               // 9. Pictures that Next passed over as broken leave
                                               // such a gap too.
                                               if (last && frame.frameNumber > *last + 1)
                                               {
                                                   m_dropped += frame.frameNumber - *last - 1;
                                               }
                                               last = frame.frameNumber;
                                               ++m_delivered;
                                               handler(frame);
                                           });
            if (got < 0)
            {
                WriteDesktopLog(DesktopLogLevel::Warning, "The camera " + m_node.info.name +
                                                              " stopped: " + std::strerror(-got));
                break;
            }
        }
        // Lets IsRunning tell that the camera failed without a Stop; the thread stays joinable
        // until the next Start or Stop.
        m_running = false;
    }

    const std::shared_ptr<V4l2CameraHardware::State> m_state;
    const CameraNode m_node;
    const int m_fd;
    V4l2Capture m_capture;  // the reading thread's while it runs
    std::mutex m_mutex;
    V4l2FrameSize m_format;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_delivered{0};
    std::atomic<std::uint64_t> m_dropped{0};
    std::thread m_thread;
};

}  // namespace

V4l2CameraHardware::V4l2CameraHardware(V4l2Io& io, const std::string& folder)
    : m_state(std::make_shared<State>(io))
{
    m_state->folder = folder;
    Rescan();
    // The destructor stops the watch, joining its thread, before anything
    // else of this object goes.
    m_watch = std::make_unique<DeviceFolderWatch>(folder, kNodePrefix, [this] { Rescan(); });
}

V4l2CameraHardware::~V4l2CameraHardware()
{
    m_watch.reset();
}

void V4l2CameraHardware::Rescan()
{
    // The reports under the rescan's lock, so that listeners hear a camera's
    // comings and goings in the order they were found.
    std::lock_guard<std::mutex> rescan(m_state->rescanMutex);
    // State::Rescan has let go of mutex when the reports go out, so a listener may call Devices.
    // It must not call Rescan, as this thread still holds rescanMutex.
    for (const auto& change : m_state->Rescan())
    {
        Report(change.first, change.second);
    }
}

std::vector<CameraDeviceInfo> V4l2CameraHardware::Devices() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::vector<CameraDeviceInfo> devices;
    for (const CameraNode& node : m_state->nodes)
    {
        devices.push_back(node.info);
    }
    return devices;
}

std::optional<CameraDeviceInfo> V4l2CameraHardware::DefaultDevice() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->nodes.empty())
    {
        return std::nullopt;
    }
    return m_state->nodes.front().info;
}

bool V4l2CameraHardware::IsInUse(const std::string& uniqueId) const
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        const CameraNode* node = m_state->FindLocked(uniqueId);
        if (!node)
        {
            return false;
        }
        // A stream opened here but not started owns no driver buffers, so the question to the
        // driver below would miss it.
        if (m_state->openedHere.count(uniqueId) != 0)
        {
            return true;
        }
        path = node->path;
    }
    const OpenNode open(m_state->io, path);
    return open.IsOpen() && HeldElsewhere(m_state->io, open.Fd());
}

std::unique_ptr<CameraStream> V4l2CameraHardware::Open(const std::string& uniqueId, int* error)
{
    const auto fail = [error](int code) -> std::unique_ptr<CameraStream>
    {
        if (error)
        {
            *error = code;
        }
        return nullptr;
    };
    CameraNode node;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        const CameraNode* found = m_state->FindLocked(uniqueId);
        if (!found)
        {
            return fail(ENODEV);
        }
        // Claiming the id under the same lock as the lookup lets one of two simultaneous calls
        // through; the other gets EBUSY. A failure after this has to erase the claim.
        if (!m_state->openedHere.insert(uniqueId).second)
        {
            return fail(EBUSY);
        }
        node = *found;
    }
    const int fd = m_state->io.Open(node.path);
    const int failure = fd < 0 ? -fd : HeldElsewhere(m_state->io, fd) ? EBUSY : 0;
    if (failure != 0)
    {
        if (fd >= 0)
        {
            m_state->io.Close(fd);
        }
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->openedHere.erase(uniqueId);
        // A node gone since the last scan means an unplugged camera, so ENOENT is reported as
        // ENODEV.
        return fail(failure == ENOENT ? ENODEV : failure);
    }
    if (error)
    {
        *error = 0;
    }
    return std::make_unique<V4l2CameraStream>(m_state, std::move(node), fd);
}

}  // namespace klplatform
