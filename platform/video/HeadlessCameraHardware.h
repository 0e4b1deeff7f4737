#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/video/CameraHardware.h"

namespace klplatform
{

// The stand-in cameras of a machine without one: at first the one stand-in
// camera, which shows CameraTestPattern in 'yuvs', '2vuy' or 32BGRA at
// 320 × 240 or 640 × 480 (its own size), one picture every 1/15 s. Tests
// plug cameras in and out, let another program hold one or make its opening
// fail, as a user at the machine would; each plug reaches the listeners.
//
// Streams are paced by a real-time clock (a thread of the stream, joined at
// Stop) or, when stepped, only by the stepping calls of HeadlessCameraStream.
class HeadlessCameraHardware : public CameraHardware
{
public:
    enum class Pacing
    {
        RealTime,
        Stepped,
    };

    static constexpr const char* kCameraUniqueId = "kl-standin-camera";
    static constexpr const char* kCameraName = "Stand-in camera";
    // The minimum frame interval: 1/15 s.
    static constexpr std::uint64_t kFrameIntervalMicroseconds = 1000000 / 15;
    static constexpr int kNativeWidth = 640;
    static constexpr int kNativeHeight = 480;
    // The environment variable that gives the process's stand-in its
    // pattern label (0 to 7), so that the cameras of several instances on
    // one machine show apart.
    static constexpr const char* kLabelVariable = "KL_STANDIN_CAMERA_LABEL";
    // The name of a real-time stream's thread (as /proc shows it).
    static constexpr const char* kClockThreadName = "kl-camera-clock";

    HeadlessCameraHardware();
    ~HeadlessCameraHardware() override;
    HeadlessCameraHardware(const HeadlessCameraHardware&) = delete;
    HeadlessCameraHardware& operator=(const HeadlessCameraHardware&) = delete;

    // The process's stand-in (the object behind CameraHardware::Instance),
    // its label from kLabelVariable (a value outside 0 to 7 is ignored).
    static HeadlessCameraHardware& Standin();
    // "0" to "7"; none for anything else (also none for a null text).
    static std::optional<int> ParsePatternLabel(const char* text);

    // Back to the one stand-in camera, free and working, on the real-time
    // clock; the listeners and the label stay.
    void Restore();
    // A device (replacing one of that unique ID); reports it connected.
    void PlugIn(const CameraDeviceInfo& device);
    // Reports it disconnected; an open stream of it delivers nothing more.
    void Unplug(const std::string& uniqueId);
    // Another program holds the device (or lets it go).
    void SetInUseByAnotherProgram(const std::string& uniqueId, bool inUse);
    // Opening the device fails with `error` (0: it works again).
    void SetOpenFailure(const std::string& uniqueId, int error);
    // For streams opened from now on.
    void SetPacing(Pacing pacing);
    // The pattern's label (CameraTestPattern), from the next picture on;
    // Restore keeps it.
    void SetPatternLabel(int label);
    int PatternLabel() const;
    // Steps the open stream of that device (HeadlessCameraStream::Step), as
    // a test does whose stream another object opened; false without one or
    // when it delivered nothing. Not from inside a frame handler.
    bool StepStream(const std::string& uniqueId);

    std::vector<CameraDeviceInfo> Devices() const override;
    std::optional<CameraDeviceInfo> DefaultDevice() const override;
    bool IsInUse(const std::string& uniqueId) const override;
    // A HeadlessCameraStream.
    std::unique_ptr<CameraStream> Open(const std::string& uniqueId, int* error) override;

    struct State;

private:
    // Shared with the streams, which may outlive the hardware object.
    std::shared_ptr<State> m_state;
};

// A stand-in camera opened. Besides the clock it can be stepped (also while
// a real-time clock runs, serialised with it), which is how tests and
// benchmarks drive it without waiting.
class HeadlessCameraStream : public CameraStream
{
public:
    HeadlessCameraStream(std::shared_ptr<HeadlessCameraHardware::State> state,
                         CameraDeviceInfo device, HeadlessCameraHardware::Pacing pacing);
    ~HeadlessCameraStream() override;
    HeadlessCameraStream(const HeadlessCameraStream&) = delete;
    HeadlessCameraStream& operator=(const HeadlessCameraStream&) = delete;

    const CameraDeviceInfo& Device() const override;
    bool Configure(const CameraOutputSettings& settings) override;
    bool Start(FrameHandler handler) override;
    void Stop() override;
    bool IsRunning() const override;
    std::uint64_t DeliveredFrames() const override;
    std::uint64_t DroppedFrames() const override;

    // The settings chosen: the first of the requested formats the camera has,
    // and the size (its own size for 0 × 0).
    std::uint32_t PixelFormat() const;
    int Width() const;
    int Height() const;

    // While started: delivers the picture due `elapsedMicroseconds` after
    // Start (frame number elapsed / interval) unless it was delivered
    // already; the frames due before it that were never delivered count as
    // dropped. False when nothing was delivered.
    bool StepAt(std::uint64_t elapsedMicroseconds);
    // While started: delivers the next frame number, dropping none.
    bool Step();

private:
    struct Clock;

    bool Deliver(std::uint64_t frameNumber, std::uint64_t elapsedMicroseconds);
    void ClockThread();

    std::shared_ptr<HeadlessCameraHardware::State> m_state;
    const CameraDeviceInfo m_device;
    const HeadlessCameraHardware::Pacing m_pacing;
    std::unique_ptr<Clock> m_clock;
};

}  // namespace klplatform
