#include "platform/video/CameraChoice.h"

#include <atomic>
#include <memory>

#include "platform/machine/DesktopLog.h"
#include "platform/video/CameraHardware.h"
#include "platform/video/HeadlessCameraHardware.h"
#include "platform/video/StandInUntilFirstCamera.h"
#include "platform/video/v4l2/V4l2CameraHardware.h"
#include "platform/video/v4l2/V4l2Io.h"

namespace klplatform
{

namespace
{

constexpr const char* kDeviceFolder = "/dev";

std::atomic<CameraChoice>& ChosenCameras()
{
    static std::atomic<CameraChoice> choice{CameraChoice::Machine};
    return choice;
}

struct ProcessCameras
{
    CameraHardware* hardware = nullptr;
    // The stand-in as chosen; empty otherwise.
    std::string standInReason;
    // Set while a machine without a camera waits for one.
    const StandInUntilFirstCamera* waiting = nullptr;
};

ProcessCameras DecideCamerasOnce()
{
    ProcessCameras cameras;
    if (ChosenCameras().load() == CameraChoice::StandIn)
    {
        cameras.standInReason = "The stand-in camera is in use, as chosen";
        WriteDesktopLog(DesktopLogLevel::Info, cameras.standInReason);
        cameras.hardware = &HeadlessCameraHardware::Standin();
        return cameras;
    }
    auto machine = std::make_unique<V4l2CameraHardware>(V4l2Io::System(), kDeviceFolder);
    if (machine->Devices().empty())
    {
        WriteDesktopLog(DesktopLogLevel::Info, StandInUntilFirstCamera::kNoCameraReason);
        // Never destroyed either: its watch goes on for a camera plugged in.
        auto* waiting =
            new StandInUntilFirstCamera(std::move(machine), HeadlessCameraHardware::Standin());
        cameras.waiting = waiting;
        cameras.hardware = waiting;
        return cameras;
    }
    // Never destroyed, as the stand-in: owners that static objects release
    // at exit still remove their listeners from it.
    cameras.hardware = machine.release();
    return cameras;
}

const ProcessCameras& TheProcessCameras()
{
    static const ProcessCameras cameras = DecideCamerasOnce();
    return cameras;
}

}  // namespace

void ChooseCameras(CameraChoice choice)
{
    ChosenCameras() = choice;
}

std::string StandInCameraReason()
{
    const ProcessCameras& cameras = TheProcessCameras();
    return cameras.waiting ? cameras.waiting->StandInReason() : cameras.standInReason;
}

CameraHardware& CameraHardware::Instance()
{
    return *TheProcessCameras().hardware;
}

}  // namespace klplatform
