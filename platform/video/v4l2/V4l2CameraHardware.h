#pragma once

#include <memory>
#include <string>

#include "platform/video/CameraHardware.h"

namespace klplatform
{

class V4l2Io;
class DeviceFolderWatch;

// The machine's cameras from V4L2: the capture nodes "video<N>" of a folder
// (/dev) that stream MJPEG or YUYV, each by its name and, as its unique ID,
// the place it is plugged in (bus information), so that it keeps its ID
// across runs and across a new node number. A node made, removed or opened
// to the user in the folder (inotify) lists the nodes anew and reports each
// camera that came or went. A camera that another program streams from is
// in use (the driver refuses its buffers to a second owner); one opened by
// a stream here is in use as well.
//
// Streams deliver 'yuvs' (the camera's YUYV as it lies) or 32BGRA (its MJPEG
// decoded), at the size asked when the camera offers it (its own size for
// 0 × 0: 640 × 480 where it has that, else its first), 15 pictures a second
// where the driver lets the rate be set; a thread of the stream reads the
// driver's buffers. A camera unplugged while streaming ends its stream with
// a line in the window log.
//
// Threads: as CameraHardware; listeners are called on the folder watch's
// thread. Streams may outlive the hardware object.
class V4l2CameraHardware : public CameraHardware
{
public:
    V4l2CameraHardware(V4l2Io& io, const std::string& folder);
    ~V4l2CameraHardware() override;
    V4l2CameraHardware(const V4l2CameraHardware&) = delete;
    V4l2CameraHardware& operator=(const V4l2CameraHardware&) = delete;

    // Lists the nodes anew now (as a change in the folder does).
    void Rescan();

    std::vector<CameraDeviceInfo> Devices() const override;
    std::optional<CameraDeviceInfo> DefaultDevice() const override;
    bool IsInUse(const std::string& uniqueId) const override;
    std::unique_ptr<CameraStream> Open(const std::string& uniqueId, int* error) override;

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<DeviceFolderWatch> m_watch;
};

}  // namespace klplatform
