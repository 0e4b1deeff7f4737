#pragma once

#include <cstdint>

// The frame rates that the camera's sending (CCamera.cpp) and its
// adaptation (CCameraAdaptation.cpp) reckon with.
namespace klmultimedia
{
namespace camerarates
{

// The frame rate the camera reckons with is 25 / divisor.
constexpr int kCameraNominalFps = 25;
constexpr std::uint32_t kCameraUnlimitedFps = 26;

}  // namespace camerarates
}  // namespace klmultimedia
