#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/ListenerRegistry.h"

namespace klplatform
{

// One camera as the machine lists it.
struct CameraDeviceInfo
{
    std::string uniqueId;  // stable across runs and plugs
    std::string name;
    bool hasVideo = true;  // a device of the video media type
};

bool operator==(const CameraDeviceInfo& left, const CameraDeviceInfo& right);

// One decompressed picture of an opened camera; its bytes are valid during
// the frame handler's call only.
struct CameraFrame
{
    std::uint32_t pixelFormat = 0;  // four-character code (platform/video/CameraTestPattern.h)
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    const std::uint8_t* data = nullptr;  // bytesPerRow × height bytes
    std::uint64_t frameNumber = 0;       // the camera's count since Start, gaps where it dropped
    std::uint64_t captureTimeMicroseconds = 0;
};

// What a stream delivers: the pixel formats it may choose from (in the order
// of preference) and the size (0 × 0: the device's own size).
struct CameraOutputSettings
{
    std::vector<std::uint32_t> pixelFormats;
    int width = 0;
    int height = 0;
};

// An opened camera. While started it delivers its pictures to the frame
// handler at its frame interval; a picture due while the handler still
// works on the last one is dropped, never queued.
//
// Threads: Configure, Start, Stop on any thread, serialised by the caller.
// The handler runs on the stream's own thread (or the thread that steps a
// stepped stream); it must not start, stop or destroy its stream (hand such
// work to another thread). Nothing calls the handler after Stop returned.
class CameraStream
{
public:
    using FrameHandler = std::function<void(const CameraFrame& frame)>;

    virtual ~CameraStream() = default;

    virtual const CameraDeviceInfo& Device() const = 0;
    // False, the settings unchanged, when the device offers none of the
    // formats or not that size.
    virtual bool Configure(const CameraOutputSettings& settings) = 0;
    virtual bool Start(FrameHandler handler) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    // Pictures delivered and dropped since the stream was opened.
    virtual std::uint64_t DeliveredFrames() const = 0;
    virtual std::uint64_t DroppedFrames() const = 0;
};

// The machine's cameras: the list, the default camera, lookup by unique ID,
// opening (one opener at a time), and the notices of cameras connected and
// disconnected.
//
// Threads: any; the object locks itself. Listeners are called on the thread
// that made the change, outside the lock; a listener may read the hardware
// and open or close cameras, but must not remove itself.
class CameraHardware
{
public:
    enum class Change
    {
        Connected,
        Disconnected,
    };
    using Listener = std::function<void(Change change, const CameraDeviceInfo& device)>;

    CameraHardware() = default;
    virtual ~CameraHardware() = default;
    CameraHardware(const CameraHardware&) = delete;
    CameraHardware& operator=(const CameraHardware&) = delete;

    // Every connected device, video or not, in the order they came.
    virtual std::vector<CameraDeviceInfo> Devices() const = 0;
    // The first connected video device; none without one.
    virtual std::optional<CameraDeviceInfo> DefaultDevice() const = 0;
    // The device of that unique ID in the list Devices gives.
    std::optional<CameraDeviceInfo> DeviceWithUniqueId(const std::string& uniqueId) const
    {
        for (auto& device : Devices())
        {
            if (device.uniqueId == uniqueId)
            {
                return std::move(device);
            }
        }
        return std::nullopt;
    }
    // True while another opener (another program, or another stream of this
    // one) holds the device.
    virtual bool IsInUse(const std::string& uniqueId) const = 0;
    // The device opened for this caller; none, with an error code (ENODEV
    // unknown or gone, EBUSY in use, or the device's own failure), when it
    // cannot be. The stream closes the device when it is destroyed.
    virtual std::unique_ptr<CameraStream> Open(const std::string& uniqueId, int* error) = 0;

    // Every connect and disconnect reaches every listener; the token removes it.
    std::uint64_t AddListener(Listener listener) { return m_listeners.Add(std::move(listener)); }
    void RemoveListener(std::uint64_t token) { m_listeners.Remove(token); }

    // The machine's cameras from V4L2, or the stand-in camera
    // (platform/video/CameraChoice.h).
    static CameraHardware& Instance();

protected:
    // Calls every listener with one change; the caller holds none of its own
    // locks.
    void Report(Change change, const CameraDeviceInfo& device) const
    {
        for (const auto& listener : m_listeners.Snapshot())
        {
            (*listener)(change, device);
        }
    }

private:
    ListenerRegistry<Listener> m_listeners;
};

}  // namespace klplatform
