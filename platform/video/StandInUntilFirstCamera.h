#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/video/CameraHardware.h"

namespace klplatform
{

// The machine's cameras for a process that started without one: the
// stand-in camera takes their place until the machine lists its first
// camera, and from then on the machine's are the cameras, as for a process
// that started with one (a camera unplugged later leaves an empty list, not
// the pattern). The switch reaches the listeners as the stand-in
// disconnected and each camera of the machine connected, so that the
// camera lists and the streams that follow notices move to the camera
// plugged in; it is said once in the window log.
//
// Threads: as CameraHardware; listeners are called on the thread of the
// machine's notice (its folder watch) or of the stand-in's.
class StandInUntilFirstCamera : public CameraHardware
{
public:
    // `machine` watches for cameras already; both outlive nothing here but
    // this object's listeners on them, removed by the destructor.
    StandInUntilFirstCamera(std::unique_ptr<CameraHardware> machine, CameraHardware& standIn);
    ~StandInUntilFirstCamera() override;
    StandInUntilFirstCamera(const StandInUntilFirstCamera&) = delete;
    StandInUntilFirstCamera& operator=(const StandInUntilFirstCamera&) = delete;

    // Why the stand-in is in use; empty once the machine's cameras are.
    std::string StandInReason() const;

    std::vector<CameraDeviceInfo> Devices() const override;
    std::optional<CameraDeviceInfo> DefaultDevice() const override;
    bool IsInUse(const std::string& uniqueId) const override;
    std::unique_ptr<CameraStream> Open(const std::string& uniqueId, int* error) override;

    static constexpr const char* kNoCameraReason =
        "No camera is connected: the stand-in camera is in use";

private:
    CameraHardware& Current() const;
    void MachineChanged(Change change, const CameraDeviceInfo& device);
    void StandInChanged(Change change, const CameraDeviceInfo& device);

    CameraHardware& m_standIn;
    mutable std::mutex m_mutex;
    bool m_machineCameras = false;
    std::uint64_t m_machineToken = 0;
    std::uint64_t m_standInToken = 0;
    // Last, so that it goes first: a notice of the machine's that started
    // before the destructor removed the listener still runs MachineChanged on
    // the machine's thread, which the machine's destructor joins while the
    // members above are whole.
    const std::unique_ptr<CameraHardware> m_machine;
};

}  // namespace klplatform
