#pragma once

#include <string>

namespace klplatform
{

// Which cameras the process uses, decided once at the first use of a
// camera: the machine's (V4L2, following cameras plugged in and out), or
// the stand-in camera (platform/video/HeadlessCameraHardware.h) when it was
// chosen (the user setting, or a test that needs the known pattern). A
// machine without a camera then shows the stand-in until its first camera
// is plugged in (StandInUntilFirstCamera). The stand-in in use is said once
// in the window log. Any thread.
enum class CameraChoice
{
    Machine,
    StandIn,
};

// Before the first use of a camera; once it was decided, a call changes
// nothing. Without a call, the machine's.
void ChooseCameras(CameraChoice choice);

// Why the stand-in camera is in use, as the window says it; empty while the
// machine's cameras are (it changes when a first camera is plugged in).
std::string StandInCameraReason();

}  // namespace klplatform
